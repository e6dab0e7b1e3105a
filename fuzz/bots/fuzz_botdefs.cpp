// Feeds arbitrary bytes to the bot definition reader as the definition file's text. Bad text must
// end in a script error, never a crash, a hang or a read past the text; the definitions read are
// then looked up and freed.

#include <stddef.h>
#include <stdint.h>
#include "b_bot.h"
#include "engineerrors.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	FString text(reinterpret_cast<const char *>(data), size);
	try
	{
		bglobal.LoadBotsFrom("bots.cfg", text);
	}
	catch (CRecoverableError &)
	{
	}
	int count = bglobal.DefinitionCount();
	for (int i = 0; i < count; ++i)
	{
		botinfo_t *bot = bglobal.DefinitionAt(i);
		if (bot == nullptr || bot->info == nullptr)
		{
			__builtin_trap();
		}
	}
	bglobal.ForgetBots();
	return 0;
}

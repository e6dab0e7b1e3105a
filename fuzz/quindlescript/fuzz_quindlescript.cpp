// Feeds arbitrary bytes to the simple level scripts as a map's level script: preprocessed, its top
// level run, then every numbered script it defined started and the script thinker ticked a few
// times, so the tokenizer, preprocessor, evaluator, statements, built-ins and waits all see the
// text. Bad text must end in a script error, never a crash, hang or read outside the text.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "engineerrors.h"
#include "dobjgc.h"
#include "dobjtype.h"
#include "t_load.h"
#include "t_script.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	PClass::StaticInit();
	T_Init();

	std::string text((const char *)data, size);
	DQuindleThinker *thinker = new DQuindleThinker;
	thinker->levelScript->SetText(text.c_str(), text.size());
	T_PreprocessScripts();

	DQsScript *level = thinker->levelScript;
	for (int i = 0; i < MAXSCRIPTS; i++)
	{
		if (level != nullptr && level->childScripts[i] != nullptr)
		{
			RunScript(i, nullptr);
		}
	}
	for (int tic = 0; tic < 4 && !(thinker->ObjectFlags & OF_EuthanizeMe); tic++)
	{
		try
		{
			thinker->Tick();
		}
		catch (CRecoverableError &)
		{
			// Engine errors of the built-ins (startskill) end the tic as they would the game's.
		}
	}
	thinker->Destroy();
	GC::FullGC();
	return 0;
}

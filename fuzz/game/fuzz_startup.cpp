// Feeds arbitrary bytes to the start-up's parsers of add-on and engine text: the first byte picks
// GAMEINFO, CVARINFO (through the lump directory) or IWADINFO, the rest is the lump. Bad text must
// end in a script error, never a crash, hang or read past the lump.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>

#include "c_cvars.h"
#include "d_iwad.h"
#include "d_main.h"
#include "engineerrors.h"
#include "w_wad.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size == 0)
	{
		return 0;
	}
	const char *text = (const char *)data + 1;
	int len = int(size - 1);
	try
	{
		switch (data[0] % 3)
		{
		case 0:
		{
			TArray<FString> pwads;
			ParseGameInfo(pwads, "/nonexistent/folder/mod.wad", text, len);
			break;
		}
		case 1:
		{
			fuzz::MountOneLump("CVARINFO", data + 1, size_t(len));
			ParseCVarInfo();
			break;
		}
		default:
		{
			FIWadManager manager;
			manager.ParseIWadInfo("fuzz", text, len);
			break;
		}
		}
	}
	catch (CRecoverableError &)
	{
	}
	DestroyCVarsFlagged(CVF_MOD);
	Wads.DeleteAll();
	return 0;
}

// Feeds arbitrary bytes to the status bar script parser as one SBARINFO lump, then makes the
// scripted bar of what parsed and runs its tic and frame over every block. Bad text must end in a
// script error, never a crash, a hang or a read past the lump.

#include <stddef.h>
#include <stdint.h>
#include "engineerrors.h"
#include "dobjtype.h"
#include "fuzz_support.h"
#include "sbarinfo.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool started = [] { PClass::StaticInit(); fuzz::QuietConsole(); return true; }();
	(void)started;
	fuzz::MountOneLump("SBARINFO", data, size);
	try
	{
		SBarInfo::Load();
		if (SBarInfoScript[0] != nullptr)
		{
			DSBarInfo *bar = CreateCustomStatusBar(0);
			for (int i = 0; i < 4; ++i)
			{
				bar->ShowPop(i);
				bar->Tick();
				bar->Draw(EHudState(i));
			}
			bar->Destroy();
		}
	}
	catch (CRecoverableError &)
	{
	}
	FreeSBarInfoScript();
	ClearMugShotStates();
	Wads.DeleteAll();
	return 0;
}

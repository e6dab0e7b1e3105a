// Feeds arbitrary bytes to the simple level scripts' map header as the global script lump: the
// "[level info]" settings, the console commands it may run and the "[scripts]" section handed on to
// a script thinker. Bad lines must be passed over, never crash, hang or reach the file system.

#include <stddef.h>
#include <stdint.h>

#include "dobjgc.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "engineerrors.h"
#include "fuzz_support.h"
#include "g_level.h"
#include "t_load.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static const bool started = [] { PClass::StaticInit(); return true; }();
	(void)started;
	fuzz::MountOneLump("QSGLOBAL", data, size);
	try
	{
		T_LoadScripts(nullptr);
	}
	catch (CRecoverableError &)
	{
	}
	DThinker::DestroyAllThinkers();
	GC::FullGC();
	Wads.DeleteAll();
	return 0;
}

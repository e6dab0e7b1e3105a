// Feeds arbitrary bytes to the menu definition parser as one MENUDEF lump, then builds the
// generated menus from it. Bad text must end in a script error, never a crash, a hang or a read
// past the lump.

#include <stddef.h>
#include <stdint.h>
#include "engineerrors.h"
#include "dobjtype.h"
#include "fuzz_support.h"
#include "menu.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool started = [] { PClass::StaticInit(); fuzz::QuietConsole(); return true; }();
	(void)started;
	fuzz::MountOneLump("MENUDEF", data, size);
	try
	{
		M_ParseMenuDefs();
		M_CreateMenus();
		FGameStartup gs = { nullptr, 0, -1 };
		M_StartupSkillMenu(&gs);
	}
	catch (CRecoverableError &)
	{
	}
	DeinitMenus();
	Wads.DeleteAll();
	return 0;
}

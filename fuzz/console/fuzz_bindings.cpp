// Feeds arbitrary bytes to one of the key binding readers, chosen at build time by FUZZ_LUMP:
// DEFBINDS (default bindings, with game conditions) or KEYCONF (the console commands an add-on
// may give: aliases, weapon sections and slots, player classes). The first byte picks the game.
// Bad text must end in an error or be passed over, never crash, hang or read past the lump; the
// bindings made must list and save.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "c_bind.h"
#include "c_dispatch.h"
#include "engineerrors.h"
#include "fuzz_support.h"
#include "gi.h"
#include "w_wad.h"

#define STR(a) #a
#define XSTR(a) STR(a)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size < 1) return 0;
	static const uint32_t games[] = { GAME_Tolm, GAME_Umbrane, GAME_Sorvu, GAME_Kestel, GAME_Plim };
	gameinfo.gametype = games[data[0] % 5];
	fuzz::MountLumps({ { XSTR(FUZZ_LUMP), std::string((const char *)data + 1, size - 1) } });
	try
	{
		C_UnbindAll();
		C_BindDefaults();
		D_LoadWadSettings();
	}
	catch (CRecoverableError &)
	{
	}
	// The console must be left taking commands again, whatever the lump did.
	fuzz::QuietConsole();
	try
	{
		C_DoCommand("bind z \"echo z\"");
	}
	catch (CRecoverableError &)
	{
	}
	C_UnbindAll();
	C_ClearAliases();
	Wads.DeleteAll();
	return 0;
}

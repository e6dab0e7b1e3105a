// Feeds arbitrary bytes to the S_SKIN reader as the text of one skin lump, followed by a few
// pictures and the lumps that may not hold a skin, under the conditions of each game. The first
// byte picks the game.

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <utility>
#include <vector>

#include "doomerrors.h"
#include "gi.h"
#include "r_data/skins.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (1u << 16)) return 0;
	static bool quiet = (fuzz::QuietConsole(), true);
	(void)quiet;
	fuzz::Input in(data, size);
	static const uint32_t games[] = { GAME_Tolm, GAME_Umbrane, GAME_Sorvu, GAME_Kestel, GAME_Plim };
	gameinfo.gametype = games[in.Byte() % 5];

	std::vector<std::pair<std::string, std::string>> lumps;
	lumps.push_back({ "S_SKIN", in.Rest() });
	lumps.push_back({ "SKINA0", std::string(12, '\0') });
	lumps.push_back({ "SKINB0", std::string(12, '\0') });
	lumps.push_back({ "DSPLPAIN", "x" });
	for (int i = 0; i < 24; ++i) lumps.push_back({ "FILL" + std::to_string(i), "x" });
	fuzz::MountLumps(lumps);
	try
	{
		R_AllocateSkins();
		R_InitSkins();
		R_FindSkin("base", 0);
	}
	catch (CRecoverableError &)
	{
	}
	R_DeinitSkins();
	return 0;
}

// The third game's data in the engine's archive: its locks open with its keys and no other, its
// default keys bind the artifacts, flying and jumping beside the common controls, and its sound
// names lead the engine's pickup names to the game's.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/gamelocks.h"
#include "support/gamemapinfo.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/tempfile.h"

#include "a_keys.h"
#include "actor.h"
#include "c_bind.h"
#include "engineerrors.h"
#include "dthinker.h"
#include "gi.h"
#include "info.h"
#include "sc_man.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{


// Each row: a lock number of the third game's maps, the keys held, and whether the lock opens.
const LockCase LockCases[] = {
	{ 1, { "KeySteel" }, true }, { 1, { "KeyCave" }, false }, { 1, {}, false },
	{ 2, { "KeyCave" }, true }, { 3, { "KeyAxe" }, true }, { 4, { "KeyFire" }, true },
	{ 5, { "KeyEmerald" }, true }, { 6, { "KeyDungeon" }, true }, { 7, { "KeySilver" }, true },
	{ 8, { "KeyRusted" }, true }, { 9, { "KeyHorn" }, true }, { 10, { "KeySwamp" }, true },
	{ 11, { "KeyCastle" }, true }, { 11, { "KeySwamp" }, false },
	// The first game's cards open nothing here.
	{ 1, { "RedCard" }, false },
	{ 100, { "KeyHorn" }, true },
};

}

// The engine's lock definitions, with the third game's own, open its locks with its keys.
TEST(SorvuLocks, TheGamesKeysOpenItsLocks)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	uint32_t savedgame = gameinfo.gametype;
	gameinfo.gametype = GAME_Sorvu;
	{
		PlayLevel room(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room.ok);
		ASSERT_EQ(ReadLockResources({ "lockdefs.txt", "filter/game-Sorvu/lockdefs.txt" }), "");
		ExpectLockCases("PlayerPawn", LockCases);
		ClearLocks();
		DThinker::DestroyAllThinkers();
	}
	gameinfo.gametype = savedgame;
}

// The third game's default keys: every key name is one the engine knows, the common controls are
// there, and the artifact, flying and jumping keys do what the game's players expect.
TEST(SorvuKeys, DefaultBindingsOfTheGame)
{
	std::string text = ReadResource("filter/game-Sorvu/defbinds.txt");
	ASSERT_FALSE(text.empty());
	TempDir dir;
	LoadWads(dir, { { { "DEFBINDS", text } } });
	C_UnbindAll();
	C_BindDefaults();
	EXPECT_STREQ(Bindings.GetBinding(0).GetChars(), "") << "a key name the engine does not know";
	struct Case
	{
		const char *key;
		const char *command;
		bool automap;
	};
	const Case cases[] = {
		{ "uparrow", "+forward", false }, { "ctrl", "+attack", false }, { "space", "+use", false },
		{ "1", "slot 1", false }, { "4", "slot 4", false }, { "[", "invprev", false }, { "enter", "invuse", false },
		{ "/", "+jump", false }, { "pgup", "+moveup", false }, { "ins", "+movedown", false }, { "home", "land", false },
		{ "\\", "use ArtiHealth", false }, { "0", "useflechette", false }, { "9", "use ArtiBlastRadius", false },
		{ "7", "use ArtiTeleportOther", false }, { "5", "use ArtiInvulnerability2", false },
		{ "scroll", "+showscores", false }, { "f", "am_togglefollow", true },
	};
	for (const Case &c : cases)
	{
		const FKeyBindings &b = c.automap ? AutomapBindings : Bindings;
		EXPECT_STREQ(b.GetBinding(GetConfigKeyFromName(c.key)).GetChars(), c.command) << c.key;
	}
	C_UnbindAll();
	Wads.DeleteAll();
}

#include "s_sound.h"
#include "support/sounddefs.h"

// The engine's pickup names lead to the game's own pickup sounds, which the game's sound
// definitions name, and the pig's idle grunt is one of its two.
TEST(SorvuSounds, PickupAndPigNamesLeadToTheGamesSounds)
{
	std::string own = ReadResource("filter/game-Sorvu/sndinfo.items");
	ASSERT_FALSE(own.empty());
	// Stands in for the game's own definitions.
	const std::string game = "PickupArtifact PARTI\nPickupItem PITEM\nPickupKey PKEY\nPickupWeapon PWEAP\n"
		"PigActive1 PIG1\nPigActive2 PIG2\n";
	std::vector<ArchiveEntry> lumps = { { "PARTI", "x" }, { "PITEM", "x" }, { "PKEY", "x" }, { "PWEAP", "x" },
		{ "PIG1", "x" }, { "PIG2", "x" }, { "SNDINFO", game + own } };
	TempDir dir;
	SoundDefsResult result = LoadSoundDefs(dir, lumps);
	EXPECT_EQ(result.error, "");
	EXPECT_EQ(result.printed.find("rror"), std::string::npos) << result.printed;
	struct Case
	{
		const char *sound, *target;
	};
	const Case cases[] = {
		{ "misc/p_pkup", "PickupArtifact" }, { "misc/i_pkup", "PickupItem" }, { "misc/k_pkup", "PickupKey" },
		{ "misc/w_pkup", "PickupWeapon" },
	};
	for (const Case &c : cases)
	{
		int id = S_FindSound(c.sound);
		ASSERT_NE(id, 0) << c.sound;
		ASSERT_TRUE(S_sfx[id].HasLink()) << c.sound;
		EXPECT_EQ(int(S_sfx[id].Link), S_FindSound(c.target)) << c.sound;
	}
	int pig = S_FindSound("PigActive");
	ASSERT_NE(pig, 0);
	EXPECT_TRUE(S_sfx[pig].IsRandom);
	UnloadSoundDefs();
}

#include <filesystem>

#include "g_level.h"
#include "p_things.h"
#include "support/consolecapture.h"
#include "tarray.h"

// The game's MAPINFO as the engine's archive holds it: every map lies in its hub, each hub keeps
// its maps (a hub cluster), every editor and spawn number names a class, and the last map ends the
// game's chain.
TEST(SorvuMapInfo, HubsAndNumbers)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	TempDir dir;
	std::string out = ReadGameMapInfo(dir, "mapinfo/sorvu.txt");
	EXPECT_EQ(out.find("Unknown actor class"), std::string::npos) << out;

	static const struct
	{
		int cluster;
		std::vector<int> maps;
	} hubs[] = {
		{ 1, { 1 } },
		{ 2, { 2, 3, 4, 5, 6 } },
		{ 3, { 13, 8, 9, 10, 11, 12 } },
		{ 4, { 27, 28, 30, 31, 32, 33, 34 } },
		{ 5, { 21, 22, 23, 24, 25, 26 } },
		{ 6, { 35, 36, 37, 38, 39 } },
		{ 7, { 40 } },
	};
	for (const auto &hub : hubs)
	{
		cluster_info_t *cluster = FindClusterInfo(hub.cluster);
		ASSERT_NE(cluster, nullptr) << hub.cluster;
		EXPECT_TRUE(cluster->flags & CLUSTER_HUB) << hub.cluster;
		for (int map : hub.maps)
		{
			char name[8];
			snprintf(name, sizeof(name), "MAP%02d", map);
			level_info_t *info = FindLevelInfo(name, false);
			ASSERT_NE(info, nullptr) << name;
			EXPECT_EQ(info->cluster, hub.cluster) << name;
		}
	}
	// Exits name maps by their warp numbers: the hall leads to the portals, the second hub to the
	// wood, the seminary's hub to the castle.
	static const struct
	{
		const char *from, *to;
	} exits[] = { { "MAP01", "MAP02" }, { "MAP06", "MAP13" }, { "MAP12", "MAP27" }, { "MAP39", "MAP40" } };
	for (const auto &e : exits)
	{
		FString next = FindLevelInfo(e.from, false)->NextMap;
		EXPECT_TRUE(CheckWarpTransMap(next, true)) << e.from;
		EXPECT_STREQ(next.GetChars(), e.to) << e.from;
	}
	ResetMapInfoState();
	Wads.DeleteAll();
}

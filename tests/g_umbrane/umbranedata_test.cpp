// The second game's data in the engine's archive: every editor number of its items, weapons, keys
// and plain decorations spawns its class; the player starts with the game's items; each weapon and
// its powered sister point at each other; the translator turns the game's line and sector types
// into the engine's; its keys open its locks in the status bar's order; its sound names reach
// their lumps; its default keys fly; and its weapons' random streams exist once each.

#include <gtest/gtest.h>

#include <string.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/ednumthings.h"
#include "support/definitions.h"
#include "support/gamelocks.h"
#include "support/gamemapinfo.h"
#include "support/mapinfo.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/sounddefs.h"
#include "support/tempfile.h"
#include "support/translator.h"

#include "a_keys.h"
#include "a_pickups.h"
#include "actor.h"
#include "c_bind.h"
#include "c_cvars.h"
#include "d_player.h"
#include "mapdata.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "g_mapinfo.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include "m_swap.h"
#include "p_mapthings.h"
#include "p_things.h"
#include "r_defs.h"
#include "r_main.h"
#include "s_sound.h"
#include "sbarinfo_commands.h"
#include "sc_man.h"
#include "w_wad.h"
#include "xlat.h"

using namespace testsupport;

namespace
{


// The published editor numbers of the second game's items, weapons, keys and plain decorations.
struct EdNumCase { int ednum; const char *cls; };
const EdNumCase EdNums[] = {
	{ 2001, "Crossbow" }, { 2002, "Mace" }, { 2003, "PhoenixRod" }, { 2004, "SkullRod" }, { 2005, "Gauntlets" },
	{ 53, "Blaster" }, { 10, "GoldWandAmmo" }, { 12, "GoldWandHefty" }, { 18, "CrossbowAmmo" },
	{ 19, "CrossbowHefty" }, { 13, "MaceAmmo" }, { 16, "MaceHefty" }, { 54, "BlasterAmmo" }, { 55, "BlasterHefty" },
	{ 20, "SkullRodAmmo" }, { 21, "SkullRodHefty" }, { 22, "PhoenixRodAmmo" }, { 23, "PhoenixRodHefty" },
	{ 8, "BagOfHolding" }, { 81, "CrystalVial" }, { 82, "ArtiHealth" }, { 32, "ArtiSuperHealth" },
	{ 85, "SilverShield" }, { 31, "EnchantedShield" }, { 83, "ArtiFly" }, { 84, "ArtiInvulnerability" },
	{ 75, "ArtiInvisibility" }, { 33, "ArtiTorch" }, { 30, "ArtiEgg" }, { 34, "ArtiTimeBomb" }, { 35, "SuperMap" }, { 36, "ArtiTeleport" },
	{ 86, "ArtiTomeOfPower" }, { 73, "KeyGreen" }, { 79, "KeyBlue" }, { 80, "KeyYellow" }, { 94, "KeyGizmoBlue" },
	{ 95, "KeyGizmoGreen" }, { 96, "KeyGizmoYellow" }, { 17, "SkullHang70" }, { 24, "SkullHang60" },
	{ 25, "SkullHang45" }, { 26, "SkullHang35" }, { 28, "Chandelier" }, { 27, "SerpentTorch" },
	{ 29, "SmallPillar" }, { 37, "StalagmiteSmall" }, { 38, "StalagmiteLarge" }, { 39, "StalactiteSmall" },
	{ 40, "StalactiteLarge" }, { 76, "FireBrazier" }, { 44, "Barrel" }, { 47, "BrownPillar" }, { 48, "Moss1" },
	{ 49, "Moss2" }, { 50, "WallTorch" }, { 51, "HangingCorpse" },
};

class UmbraneData : public ::testing::Test
{
protected:
	void SetUp() override
	{
		gameinfo.DefInventoryMaxAmount = 16;
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		// The second game's definitions read without a complaint.
		for (const char *file : { "umbraneweapons", "umbraneammo", "umbraneartifacts", "umbranekeys",
			"umbranedecorations", "umbraneplayer" })
		{
			EXPECT_EQ(loaded.printed.find(std::string("actors/umbrane/") + file), std::string::npos) << loaded.printed;
		}
		std::string out = ReadGameMapInfo(dir, "mapinfo/umbrane.txt");
		EXPECT_EQ(out.find("Unknown actor class"), std::string::npos) << out;
		R_InitTables();
		UCVarValue v;
		v.Int = 2;
		FindCVar("skill", nullptr)->ForceSet(v, CVT_Int);
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		DThinker::DestroyAllThinkers();
		room.reset();
		TolmEdMap.Clear();
		SpawnableThings.Clear();
		ResetMapInfoState();
		AllSkills.Clear();
	}
	TempDir dir;
	std::unique_ptr<PlayLevel> room;
};

// A map with one thing of every number: each spawns its own class, and nothing is unknown.
TEST_F(UmbraneData, EveryEditorNumberSpawnsItsClass)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 4096));
	ASSERT_TRUE(room->ok);
	ExpectEditorNumbersSpawnTheirClasses(EdNums);
}

// The elf starts with the staff, the wand and fifty wand crystals, brings the wand up, and carries
// the game's weapons in its slots.
TEST_F(UmbraneData, PlayerClassStartsWithTheGamesItems)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 512));
	ASSERT_TRUE(room->ok);
	players[0] = player_t();
	playeringame[0] = true;
	APlayerPawn *body = static_cast<APlayerPawn *>(
		AActor::StaticSpawn(Class("UmbranePlayer"), 256 * FRACUNIT, 256 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE));
	ASSERT_NE(body, nullptr);
	body->player = &players[0];
	players[0].mo = body;
	players[0].health = body->health;
	players[0].playerState = PST_LIVE;
	players[0].nextWeapon = WP_NOCHANGE;
	body->GiveDefaultInventory();
	EXPECT_EQ(body->health, 100);
	ASSERT_NE(body->FindInventory(Class("Staff")), nullptr);
	ASSERT_NE(body->FindInventory(Class("GoldWand")), nullptr);
	ASSERT_NE(body->FindInventory(Class("GoldWandAmmo")), nullptr);
	EXPECT_EQ(body->FindInventory(Class("GoldWandAmmo"))->Amount, 50);
	EXPECT_EQ(players[0].nextWeapon, body->FindInventory(Class("GoldWand"))) << "the wand comes up first";

	struct Case { const char *weapon; int slot; int index; };
	const Case cases[] = {
		{ "Staff", 1, 0 }, { "Gauntlets", 1, 1 }, { "GoldWand", 2, 0 }, { "Crossbow", 3, 0 }, { "Blaster", 4, 0 },
		{ "SkullRod", 5, 0 }, { "PhoenixRod", 6, 0 }, { "Mace", 7, 0 },
	};
	players[0].weapons.StandardSetup(Class("UmbranePlayer"));
	for (const Case &c : cases)
	{
		int slot = -1, index = -1;
		EXPECT_TRUE(players[0].weapons.LocateWeapon(Class(c.weapon), &slot, &index)) << c.weapon;
		EXPECT_EQ(slot, c.slot) << c.weapon;
		EXPECT_EQ(index, c.index) << c.weapon;
	}
	players[0].mo = nullptr;
	body->player = nullptr;
}

// Each weapon and its powered form name each other, only the powered one is marked so, and both
// spend the same ammunition.
TEST_F(UmbraneData, WeaponsAndTheirPoweredSisters)
{
	for (const char *name : { "Staff", "Gauntlets", "GoldWand", "Crossbow", "Blaster", "SkullRod", "PhoenixRod", "Mace" })
	{
		AWeapon *plain = static_cast<AWeapon *>(Defaults(name));
		ASSERT_NE(plain, nullptr) << name;
		ASSERT_NE(plain->SisterWeaponType, nullptr) << name;
		EXPECT_STREQ(plain->SisterWeaponType->TypeName.GetChars(), (std::string(name) + "Powered").c_str());
		AWeapon *powered = static_cast<AWeapon *>(GetDefaultByType(plain->SisterWeaponType));
		EXPECT_EQ(powered->SisterWeaponType, Class(name)) << name;
		EXPECT_FALSE(plain->WeaponFlags & WIF_POWERED_UP) << name;
		EXPECT_TRUE(powered->WeaponFlags & WIF_POWERED_UP) << name;
		EXPECT_EQ(powered->AmmoType1, plain->AmmoType1) << name;
	}
}

}

//==========================================================================
//
// The translator
//
//==========================================================================

namespace
{

struct Translated
{
	int special;
	DWORD activation;
	int args[5];
};

Translated Translate(int special, int tag)
{
	maplinedef_t mld;
	memset(&mld, 0, sizeof(mld));
	mld.special = LittleShort(SWORD(special));
	mld.tag = LittleShort(SWORD(tag));
	line_t line;
	memset((void *)&line, 0, sizeof(line));
	line.Alpha = FRACUNIT;
	CaptureConsole([&] { P_TranslateLineDef(&line, &mld, -1); });
	Translated out;
	out.special = line.special;
	out.activation = line.activation;
	memcpy(out.args, line.args, sizeof(out.args));
	return out;
}

// Each row: a classic line type of the second game with tag 5, the engine special it becomes and
// the arguments that matter.
struct LineCase { int type; int special; std::vector<int> args; };

TEST(UmbraneTranslator, LineAndSectorTypes)
{
	TempDir dir;
	std::vector<ArchiveEntry> lumps = TranslatorResources(ResourcesPath());
	for (size_t i = 0; i < lumps.size(); i++)
	{
		if (lumps[i].name == "xlat/umbrane.txt") std::swap(lumps[0], lumps[i]);
	}
	ASSERT_EQ(lumps[0].name, "xlat/umbrane.txt");
	EXPECT_EQ(LoadTestTranslator(dir, lumps), "");

	// The engine's numbers of the specials: the door types, stairs, exits and scrollers.
	const int Door_Raise = 12, Door_LockedRaise = 13, Stairs_BuildUpTolm = 217, Exit_Secret = 244,
		Scroll_Texture_Right = 101, Teleport = 70;
	const LineCase cases[] = {
		{ 1, Door_Raise, { 0, 16, 150 } },
		{ 26, Door_LockedRaise, { 0, 16, 150, 2 } },		// blue
		{ 27, Door_LockedRaise, { 0, 16, 150, 3 } },		// yellow
		{ 28, Door_LockedRaise, { 0, 16, 150, 1 } },		// green
		{ 32, Door_LockedRaise, { 0, 16, 0, 2 } },
		{ 33, Door_LockedRaise, { 0, 16, 0, 1 } },
		{ 34, Door_LockedRaise, { 0, 16, 0, 3 } },
		{ 7, Stairs_BuildUpTolm, { 5, 8, 8 } },
		{ 8, Stairs_BuildUpTolm, { 5, 8, 8 } },
		{ 106, Stairs_BuildUpTolm, { 5, 8, 16 } },
		{ 107, Stairs_BuildUpTolm, { 5, 8, 16 } },
		{ 100, Door_Raise, { 5, 48, 150 } },
		{ 105, Exit_Secret, { 0 } },
		{ 99, Scroll_Texture_Right, { 64 } },
		{ 97, Teleport, { 0, 5 } },
	};
	for (const LineCase &c : cases)
	{
		Translated t = Translate(c.type, 5);
		EXPECT_EQ(t.special, c.special) << "type " << c.type;
		for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(t.args[i], c.args[i]) << "type " << c.type << " arg " << i;
	}
	// The first game's extended types mean nothing here.
	EXPECT_EQ(Translate(127, 5).special, 0);
	EXPECT_EQ(Translate(0x3DAB, 5).special, 0);

	struct SectorCase { int classic; int engine; };
	const SectorCase sectors[] = {
		{ 0, 0 }, { 1, 65 }, { 4, 84 }, { 5, 82 }, { 7, 85 }, { 9, 1024 }, { 15, 79 }, { 16, 83 },
		{ 20, 225 }, { 24, 229 }, { 25, 230 }, { 39, 244 }, { 40, 40 }, { 45, 45 }, { 51, 51 },
	};
	for (const SectorCase &s : sectors)
	{
		EXPECT_EQ(P_TranslateSectorSpecial(s.classic), s.engine) << "type " << s.classic;
	}
	P_ClearTranslator();
	Wads.DeleteAll();
}

// Each row: a lock number of the second game's maps, the keys held, and whether the lock opens.
const LockCase LockCases[] = {
	{ 1, { "KeyGreen" }, true }, { 1, { "KeyBlue", "KeyYellow" }, false }, { 2, { "KeyBlue" }, true },
	{ 3, { "KeyYellow" }, true }, { 3, { "KeyGreen" }, false }, { 100, {}, false }, { 100, { "KeyBlue" }, true },
};

// The engine's lock definitions open the second game's locks with its keys, and number the keys
// as the status bar's key slots expect: green 1, blue 2, yellow 3, each slot showing the icon of
// its key's colour.
TEST(UmbraneLocks, TheGamesKeysOpenItsLocks)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	uint32_t savedgame = gameinfo.gametype;
	gameinfo.gametype = GAME_Umbrane;
	{
		PlayLevel room(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room.ok);
		ASSERT_EQ(ReadLockResources({ "lockdefs.txt" }), "");
		ExpectLockCases("UmbranePlayer", LockCases);
		struct Order { const char *key; int order; };
		for (const Order &o : { Order{ "KeyGreen", 1 }, Order{ "KeyBlue", 2 }, Order{ "KeyYellow", 3 } })
		{
			EXPECT_EQ(static_cast<AKey *>(Defaults(o.key))->KeyOrder, o.order) << o.key;
		}
		// The status bar's key slots show the key of their icon's colour.
		std::string bar = ReadResource("sbarinfo/umbrane.txt");
		std::istringstream lines(bar);
		std::string line;
		int slots = 0;
		while (std::getline(lines, line))
		{
			size_t at = line.find("drawswitchableimage keyslot ");
			if (at == std::string::npos) continue;
			int slot = atoi(line.c_str() + at + strlen("drawswitchableimage keyslot "));
			size_t icon = line.find("KEYICON");
			ASSERT_NE(icon, std::string::npos) << line;
			const char *want = line[icon - 1] == 'Y' ? "KeyYellow" : line[icon - 1] == 'G' ? "KeyGreen" : "KeyBlue";
			EXPECT_STREQ(CommandDrawSwitchableImage::LookupKeySpecies(slot).GetChars(), want) << line;
			++slots;
		}
		EXPECT_EQ(slots, 3);
		ClearLocks();
		DThinker::DestroyAllThinkers();
	}
	gameinfo.gametype = savedgame;
}

// The second game's sound names read without complaint, and the names its weapons and items play
// reach the game's lumps.
TEST(UmbraneSounds, WeaponAndItemSoundsReachTheirLumps)
{
	std::string text = ReadResource("filter/game-Umbrane/sndinfo.txt");
	ASSERT_FALSE(text.empty());
	std::vector<ArchiveEntry> lumps;
	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line))
	{
		std::istringstream words(line);
		std::vector<std::string> w;
		std::string word;
		while (words >> word) w.push_back(word);
		std::string lump;
		if (w.size() == 2 && w[0][0] != '$' && w[0][0] != '/') lump = w[1];
		else if (w.size() == 5 && w[0] == "$playersound") lump = w[4];
		if (lump.empty() || lump[0] == '*') continue;
		for (char &ch : lump) ch = char(toupper(ch));
		bool have = false;
		for (const ArchiveEntry &e : lumps) have = have || e.name == lump;
		if (!have) lumps.push_back({ lump, "x" });
	}
	lumps.push_back({ "SNDINFO", text });
	TempDir dir;
	SoundDefsResult result = LoadSoundDefs(dir, lumps);
	EXPECT_EQ(result.error, "");
	EXPECT_EQ(result.printed.find("rror"), std::string::npos) << result.printed;
	struct Case { const char *sound; const char *lump; };
	const Case cases[] = {
		{ "weapons/staffhit", "STFHIT" }, { "weapons/wandhit", "GLDHIT" }, { "weapons/bowshoot", "BOWSHT" },
		{ "weapons/gauntletson", "GNTFUL" }, { "weapons/gauntletspowhit", "GNTPOW" }, { "weapons/maceshoot", "LOBSHT" },
		{ "weapons/macebounce", "BOUNCE" }, { "weapons/blastershoot", "BLSSHT" }, { "weapons/hornrodpowshoot", "HRNPOW" },
		{ "weapons/phoenixpowshoot", "PHOPOW" }, { "misc/rain", "RAMRAIN" }, { "misc/p_pkup", "ARTIUP" },
		{ "misc/k_pkup", "KEYUP" }, { "misc/w_pkup", "WPNUP" }, { "misc/invuse", "ARTIUSE" },
		{ "switches/normbutn", "SWITCH" }, { "switches/exitbutn", "SWITCH" },
	};
	for (const Case &c : cases)
	{
		int id = S_FindSound(c.sound);
		ASSERT_NE(id, 0) << c.sound;
		EXPECT_EQ(S_sfx[id].LumpNum, Wads.CheckNumForName(c.lump)) << c.sound;
	}
	UnloadSoundDefs();
}

// The second game's default keys: every key name is one the engine knows, and beside the common
// keys the player flies up, down and lands, and looks up and down.
TEST(UmbraneKeys, DefaultBindingsOfTheGame)
{
	std::string text = ReadResource("filter/game-Umbrane/defbinds.txt");
	ASSERT_FALSE(text.empty());
	TempDir dir;
	LoadWads(dir, { { { "DEFBINDS", text } } });
	C_UnbindAll();
	C_BindDefaults();
	EXPECT_STREQ(Bindings.GetBinding(0).GetChars(), "") << "a key name the engine does not know";
	struct Case { const char *key; const char *command; };
	const Case cases[] = {
		{ "uparrow", "+forward" }, { "ctrl", "+attack" }, { "space", "+use" }, { "1", "slot 1" }, { "7", "slot 7" },
		{ "pgup", "+moveup" }, { "ins", "+movedown" }, { "home", "land" }, { "pgdn", "+lookup" },
		{ "del", "+lookdown" }, { "end", "centerview" }, { "[", "invprev" }, { "]", "invnext" }, { "enter", "invuse" },
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(Bindings.GetBinding(GetConfigKeyFromName(c.key)).GetChars(), c.command) << c.key;
	}
	C_UnbindAll();
	Wads.DeleteAll();
}

// Every named stream of the second game's weapons, including those nothing draws from any more,
// is created once, so savegames and network checks see each by its name.
TEST(UmbraneStreams, EachStreamExistsOnce)
{
	const char *names[] = {
		"StaffAtkPL1", "StaffAtkPL2", "FireWandPL1", "FireWandPL2", "BoltSpark", "MaceRespawn", "FireMacePL1",
		"GauntletAttack", "BlasterFX1", "RipperD", "FireBlasterPL1", "BlasterFX1Tick", "HornRodFX2", "RainPillar",
		"FireSkullRodPL1", "SkullRodStorm", "RainImpact", "PhoenixFX1", "PhoenixFX2", "FirePhoenixPL2",
	};
	std::string seeds = FRandom::StaticSeedsText().GetChars();
	for (const char *name : names)
	{
		int count = 0;
		std::istringstream lines(seeds);
		std::string line;
		while (std::getline(lines, line))
		{
			if (line.compare(0, strlen(name) + 1, std::string(name) + ":") == 0) ++count;
		}
		EXPECT_EQ(count, 1) << name;
	}
}

}

#include "p_mover.h"
#include "r_state.h"
#include "s_sndseq.h"
#include "support/recordingsound.h"
#include "support/soundlevel.h"

namespace
{

// The second game's doors sound their opening and closing by mode, and its lifts their start and
// stop, with the game's own sounds.
TEST(UmbraneSequences, DoorsAndLiftsSoundTheirSequences)
{
	SoundLevel snd(ResourcesPath(), { "DOROPN", "DORCLS", "PSTART", "PSTOP", "STNMOV" },
		ReadResource("filter/game-Umbrane/sndinfo.txt"), ReadResource("filter/game-Umbrane/sndseq.txt"), 3, 1);
	ASSERT_TRUE(snd.ok) << snd.error;
	for (const char *name : { "UmbraneDoor", "Platform", "Floor", "CeilingNormal", "CeilingSemiSilent", "Silence" })
	{
		EXPECT_GE(FindSequence(name), 0) << name;
	}
	struct Case { int mode; const char *sound; };
	const Case doors[] = { { 0, "DOROPN" }, { 1, "DORCLS" }, { 2, "DOROPN" }, { 3, "DORCLS" } };
	for (const Case &c : doors)
	{
		snd.out->calls.clear();
		SN_StartSequence(&sectors[0], CHAN_CEILING, "UmbraneDoor", c.mode);
		snd.Tic();
		ASSERT_EQ(snd.Started().size(), 1u) << c.mode;
		EXPECT_EQ(snd.Started()[0], c.sound) << c.mode;
		SN_StopSequence(&sectors[0], CHAN_CEILING);
	}
	snd.out->calls.clear();
	SN_StartSequence(&sectors[1], CHAN_FLOOR, "Platform", 0);
	snd.Tic();
	SN_StopSequence(&sectors[1], CHAN_FLOOR);
	EXPECT_EQ(snd.Started(), (std::vector<std::string>{ "PSTART", "PSTOP" }));
}

}

// The fourth game's data in the engine's archive: every editor number of its gold, story items,
// keys and the things to blow up spawns its class; the translator turns the game's line types,
// line flags and sector types into the engine's; its keys open their locks; its sound names reach
// their lumps; its default keys jump and work the inventory; its random streams exist once each.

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
#include "support/kesteldata.h"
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
#include "intermission.h"
#include "m_random.h"
#include "m_swap.h"
#include "p_mapthings.h"
#include "p_things.h"
#include "r_defs.h"
#include "r_main.h"
#include "s_sound.h"
#include "sc_man.h"
#include "w_wad.h"
#include "xlat.h"

using namespace testsupport;

namespace
{


// The published editor numbers of the fourth game's gold, story items, keys and the things meant
// to be destroyed.
struct EdNumCase { int ednum; const char *cls; };
const EdNumCase EdNums[] = {
	{ 10, "TeleporterBeacon" }, { 24, "KlaxonWarningLight" }, { 25, "ForceFieldGuard" }, { 59, "DegninOre" },
	{ 93, "Coin" }, { 138, "Gold10" }, { 139, "Gold25" }, { 140, "Gold50" }, { 220, "PowerCoupling" },
	{ 2027, "Scanner" }, { 13, "IDCard" }, { 38, "SilverKey" }, { 39, "BrassKey" }, { 40, "GoldKey" },
	{ 184, "IDBadge" }, { 230, "BaseKey" }, { 185, "Passcard" }, { 233, "MaulerKey" }, { 234, "FactoryKey" }, { 235, "MineKey" },
	{ 83, "SurgeryKit" }, { 207, "Targeter" }, { 2011, "MedPatch" }, { 2012, "MedicalKit" }, { 2018, "LeatherArmor" },
	{ 2019, "MetalArmor" }, { 2025, "EnvironmentalSuit" },
};

class KestelData : public KestelDataTest
{
protected:
	void SetUp() override
	{
		LoadKestelData({ "kestelcoins", "kestelquestitems", "kestelstuff", "kestelkeys", "kestelhealth" });
	}
};

// A map with one thing of every number: each spawns its own class, and nothing is unknown.
TEST_F(KestelData, EveryEditorNumberSpawnsItsClass)
{
	room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 4096));
	ASSERT_TRUE(room->ok);
	ExpectEditorNumbersSpawnTheirClasses(EdNums);
}

// The gold piles' amounts and the items the dialogues find by name.
TEST_F(KestelData, GoldAndTheClassesDialoguesUse)
{
	struct Case { const char *cls; int amount; };
	for (const Case &c : { Case{ "Coin", 1 }, Case{ "Gold10", 10 }, Case{ "Gold25", 25 }, Case{ "Gold50", 50 }, Case{ "Gold300", 300 } })
	{
		AInventory *def = static_cast<AInventory *>(Defaults(c.cls));
		ASSERT_NE(def, nullptr) << c.cls;
		EXPECT_EQ(def->Amount, c.amount) << c.cls;
		EXPECT_TRUE(Class(c.cls)->IsDescendantOf(Class("Coin"))) << c.cls;
	}
	EXPECT_EQ(static_cast<AInventory *>(Defaults("Coin"))->MaxAmount, 0x7fffffff);
	for (const char *cls : { "QuestItem", "SlideshowStarter", "DummyKestelItem", "RaiseAlarm", "OpenDoor222",
		"CloseDoor222", "OpenDoor224", "AmmoFillup", "HealthFillup", "UpgradeStamina", "UpgradeAccuracy" })
	{
		ASSERT_NE(Class(cls), nullptr) << cls;
		EXPECT_TRUE(Class(cls)->IsDescendantOf(RUNTIME_CLASS(AInventory))) << cls;
	}
	EXPECT_EQ(static_cast<AInventory *>(Defaults("UpgradeStamina"))->Amount, 10);
	EXPECT_EQ(static_cast<AInventory *>(Defaults("UpgradeStamina"))->MaxAmount, 100);
}

// The slideshow starters of the third and tenth maps find their slideshows, and the end sequence
// finds both endings.
TEST_F(KestelData, SlideshowsAndEndings)
{
	struct Case { const char *map; const char *show; };
	for (const Case &c : { Case{ "MAP03", "Inter_Kestel_MAP03" }, Case{ "MAP10", "Inter_Kestel_MAP10" } })
	{
		level_info_t *info = FindLevelInfo(c.map, false);
		ASSERT_NE(info, nullptr) << c.map;
		EXPECT_EQ(info->slideshow, FName(c.show)) << c.map;
	}
	for (const char *name : { "Inter_Kestel_MAP03", "Inter_Kestel_MAP10", "Inter_Kestel_Good", "Inter_Kestel_Sad", "Inter_Kestel_Bad" })
	{
		FIntermissionDescriptor **desc = IntermissionDescriptors.CheckKey(FName(name));
		ASSERT_NE(desc, nullptr) << name;
		EXPECT_GE((*desc)->actions.Size(), 3u) << name;
	}
	EXPECT_EQ(gameinfo.DefaultEndSequence, FName("Inter_Kestel"));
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
	DWORD flags;
	DWORD activation;
	int args[5];
	fixed_t alpha;
};

Translated Translate(int special, int tag, int flags = 0)
{
	maplinedef_t mld;
	memset(&mld, 0, sizeof(mld));
	mld.special = LittleShort(SWORD(special));
	mld.tag = LittleShort(SWORD(tag));
	mld.flags = LittleShort(SWORD(flags));
	line_t line;
	memset((void *)&line, 0, sizeof(line));
	line.Alpha = FRACUNIT;
	CaptureConsole([&] { P_TranslateLineDef(&line, &mld, -1); });
	Translated out;
	out.special = line.special;
	out.flags = line.flags;
	out.activation = line.activation;
	out.alpha = line.Alpha;
	memcpy(out.args, line.args, sizeof(out.args));
	return out;
}

struct LineCase { int type; int special; std::vector<int> args; };

TEST(KestelTranslator, LineTypesFlagsAndSectorTypes)
{
	TempDir dir;
	std::vector<ArchiveEntry> lumps = TranslatorResources(ResourcesPath());
	for (size_t i = 0; i < lumps.size(); i++)
	{
		if (lumps[i].name == "xlat/kestel.txt") std::swap(lumps[0], lumps[i]);
	}
	ASSERT_EQ(lumps[0].name, "xlat/kestel.txt");
	EXPECT_EQ(LoadTestTranslator(dir, lumps), "");

	const int Door_Raise = 12, Door_Open = 11, Exit_Normal = 243, Teleport = 70, Floor_LowerToLowest = 21;
	const LineCase cases[] = {
		{ 1, Door_Raise, { 0, 16, 150 } },
		{ 2, Door_Open, { 5, 16 } },
		{ 11, Exit_Normal, { 0 } },
		{ 97, Teleport, { 0, 5 } },
		{ 38, Floor_LowerToLowest, { 5, 8 } },
		{ 117, Door_Raise, { 0, 64, 150 } },
	};
	for (const LineCase &c : cases)
	{
		Translated t = Translate(c.type, 5);
		EXPECT_EQ(t.special, c.special) << "type " << c.type;
		for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(t.args[i], c.args[i]) << "type " << c.type << " arg " << i;
	}
	// The first game's keyed doors and its extended types mean nothing here.
	for (int type : { 26, 28, 133, 142, 272 })
	{
		EXPECT_EQ(Translate(type, 5).special, 0) << type;
	}

	// Railings, lines that block floaters, and the two degrees of translucency.
	EXPECT_TRUE(Translate(0, 0, 0x0200).flags & ML_RAILING);
	EXPECT_TRUE(Translate(0, 0, 0x0400).flags & ML_BLOCK_FLOATERS);
	EXPECT_EQ(Translate(0, 0, 0x0800).alpha, FRACUNIT * 3 / 4);
	EXPECT_EQ(Translate(0, 0, 0x1000).alpha, FRACUNIT / 4);
	EXPECT_EQ(Translate(0, 0, 0x0001).flags & ML_BLOCKING, DWORD(ML_BLOCKING));

	struct SectorCase { int classic; int engine; };
	const SectorCase sectors[] = {
		{ 0, 0 }, { 1, 65 }, { 4, 104 }, { 5, 105 }, { 7, 71 }, { 8, 72 }, { 15, 115 }, { 16, 116 }, { 17, 81 }, { 18, 118 },
	};
	for (const SectorCase &s : sectors)
	{
		EXPECT_EQ(P_TranslateSectorSpecial(s.classic), s.engine) << "type " << s.classic;
	}
	P_ClearTranslator();
	Wads.DeleteAll();

	// Text maps of the game's namespace read the same translator.
	TempDir dir2;
	for (size_t i = 0; i < lumps.size(); i++)
	{
		if (lumps[i].name == "xlat/kestel_base.txt") std::swap(lumps[0], lumps[i]);
	}
	ASSERT_EQ(lumps[0].name, "xlat/kestel_base.txt");
	EXPECT_EQ(LoadTestTranslator(dir2, lumps), "");
	EXPECT_EQ(Translate(97, 5).special, 70);
	EXPECT_EQ(P_TranslateSectorSpecial(18), 118);
	P_ClearTranslator();
	Wads.DeleteAll();
}

// Each row: a lock number of the fourth game's maps, the keys held, and whether the lock opens.
const LockCase LockCases[] = {
	{ 1, { "BaseKey" }, true }, { 1, { "GovsKey" }, false }, { 2, { "GovsKey" }, true }, { 5, { "PrisonKey" }, true },
	{ 6, { "SeveredHand" }, true }, { 17, { "BrassKey" }, true }, { 12, { "BrassKey" }, false },
	{ 27, { "NewKey5" }, true }, { 50, { "PrisonPass" }, true }, { 50, { "PrisonKey" }, false },
	{ 100, {}, false }, { 100, { "GoldKey" }, true },
};

TEST(KestelLocks, TheGamesKeysOpenItsLocks)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	uint32_t savedgame = gameinfo.gametype;
	gameinfo.gametype = GAME_Kestel;
	{
		PlayLevel room(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room.ok);
		ASSERT_EQ(ReadLockResources({ "lockdefs.txt" }), "");
		ExpectLockCases("Inventory", LockCases);
		// The keys are numbered in the order of their locks.
		EXPECT_EQ(static_cast<AKey *>(Defaults("BaseKey"))->KeyOrder, 1);
		EXPECT_EQ(static_cast<AKey *>(Defaults("NewKey5"))->KeyOrder, 27);
		ClearLocks();
		DThinker::DestroyAllThinkers();
	}
	gameinfo.gametype = savedgame;
}

// The sound names of the game's items read without complaint and reach their lumps.
TEST(KestelSounds, ItemSoundsReachTheirLumps)
{
	std::string text = ReadResource("filter/game-Kestel/sndinfo.items");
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
		if (w.size() != 2 || w[0][0] == '/') continue;
		std::string lump = w[1];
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
		{ "misc/alarm", "DSALARM" }, { "human/imonfire", "DSBURNME" }, { "ore/explode", "DSEXPLOD" },
		{ "kvox/voc13", "VOC13" }, { "misc/i_pkup", "DSITEMUP" },
	};
	for (const Case &c : cases)
	{
		int id = S_FindSound(c.sound);
		ASSERT_NE(id, 0) << c.sound;
		EXPECT_EQ(S_sfx[id].LumpNum, Wads.CheckNumForName(c.lump)) << c.sound;
	}
	UnloadSoundDefs();
}

// The game's default keys: every key name is one the engine knows; beside the common keys the
// player jumps, looks up and down, works the inventory and opens the pop-ups.
TEST(KestelKeys, DefaultBindingsOfTheGame)
{
	std::string text = ReadResource("filter/game-Kestel/defbinds.txt");
	ASSERT_FALSE(text.empty());
	TempDir dir;
	LoadWads(dir, { { { "DEFBINDS", text } } });
	C_UnbindAll();
	C_BindDefaults();
	EXPECT_STREQ(Bindings.GetBinding(0).GetChars(), "") << "a key name the engine does not know";
	struct Case { const char *key; const char *command; };
	const Case cases[] = {
		{ "uparrow", "+forward" }, { "ctrl", "+attack" }, { "space", "+use" }, { "1", "slot 1" }, { "8", "slot 8" },
		{ "a", "+jump" }, { "pgup", "+lookup" }, { "pgdn", "+lookdown" }, { "home", "invuseall" },
		{ "ins", "invquery" }, { "w", "showpop 1" }, { "z", "showpop 2" }, { "k", "showpop 3" },
		{ "[", "invprev" }, { "]", "invnext" }, { "enter", "invuse" }, { "backspace", "invdrop" },
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(Bindings.GetBinding(GetConfigKeyFromName(c.key)).GetChars(), c.command) << c.key;
	}
	C_UnbindAll();
	Wads.DeleteAll();
}

// Every named stream of the game's quest and blow-up actions is created once.
TEST(KestelStreams, EachStreamExistsOnce)
{
	std::string seeds = FRandom::StaticSeedsText().GetChars();
	for (const char *name : { "LightOut", "Bang4Cloud", "GibTosser", "HurtMe!" })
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

// The fourth game's doors sound by their material, each opening and closing by mode, and its lifts
// sound their start and stop, with the game's own sounds.
TEST(KestelSequences, DoorsOfEachMaterialAndLiftsSoundTheirSequences)
{
	SoundLevel snd(ResourcesPath(),
		{ "DSDRSMTO", "DSDRSMTC", "DSDRLMTO", "DSDRLMTC", "DSDRSWUD", "DSDRLWUD", "DSDRSTON", "DSPSTART", "DSPSTOP", "DSSTNMOV" },
		ReadResource("filter/game-Kestel/sndinfo.movers"), ReadResource("filter/game-Kestel/sndseq.txt"), 3, 1);
	ASSERT_TRUE(snd.ok) << snd.error;
	// Every sequence the door and mover code asks for in this game exists.
	for (const char *name : { "DoorSmallMetal", "DoorLargeMetal", "DoorSmallWood", "DoorLargeWood", "DoorStone",
		"Platform", "Floor", "CeilingNormal", "CeilingSemiSilent", "Silence" })
	{
		EXPECT_GE(FindSequence(name), 0) << name;
	}
	struct Case { const char *door; int mode; const char *sound; };
	const Case doors[] = {
		{ "DoorSmallMetal", 0, "DSDRSMTO" }, { "DoorSmallMetal", 1, "DSDRSMTC" },
		{ "DoorSmallMetal", 2, "DSDRSMTO" }, { "DoorSmallMetal", 3, "DSDRSMTC" },
		{ "DoorLargeMetal", 0, "DSDRLMTO" }, { "DoorLargeMetal", 1, "DSDRLMTC" },
		{ "DoorLargeMetal", 2, "DSDRLMTO" }, { "DoorLargeMetal", 3, "DSDRLMTC" },
		{ "DoorSmallWood", 0, "DSDRSWUD" }, { "DoorSmallWood", 1, "DSDRSWUD" },
		{ "DoorLargeWood", 0, "DSDRLWUD" }, { "DoorLargeWood", 3, "DSDRLWUD" },
		{ "DoorStone", 0, "DSDRSTON" }, { "DoorStone", 1, "DSDRSTON" },
	};
	for (const Case &c : doors)
	{
		snd.out->calls.clear();
		SN_StartSequence(&sectors[0], CHAN_CEILING, c.door, c.mode);
		snd.Tic();
		ASSERT_EQ(snd.Started().size(), 1u) << c.door << " " << c.mode;
		EXPECT_EQ(snd.Started()[0], c.sound) << c.door << " " << c.mode;
		SN_StopSequence(&sectors[0], CHAN_CEILING);
	}
	snd.out->calls.clear();
	SN_StartSequence(&sectors[1], CHAN_FLOOR, "Platform", 0);
	snd.Tic();
	SN_StopSequence(&sectors[1], CHAN_FLOOR);
	EXPECT_EQ(snd.Started(), (std::vector<std::string>{ "DSPSTART", "DSPSTOP" }));
}

}

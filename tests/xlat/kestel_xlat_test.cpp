// The fourth game's translator: its own line types become the engine's specials with the right
// arguments, activation and flags, its sector types the engine's types; and a classic map set up
// through it plays as the game does: a door that wants the Oracle's pass, glass that breaks, a
// voice on the communicator, a force field that hurts until a switch clears it, and ways to other
// maps that work from the back of a line unless they are front-side only.

#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/recordingsound.h"
#include "support/texturefixture.h"
#include "support/tempfile.h"
#include "support/translator.h"
#include "support/wadbuilder.h"

#include "a_keys.h"
#include "actor.h"
#include "d_player.h"
#include "mapdata.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "g_levelexit.h"
#include "gi.h"
#include "m_swap.h"
#include "p_lnspec.h"
#include "p_spec.h"
#include "r_defs.h"
#include "p_movers.h"
#include "r_state.h"
#include "s_sndinfo.h"
#include "s_sound.h"
#include "sc_man.h"
#include "textures.h"
#include "gstrings.h"
#include "w_wad.h"
#include "xlat.h"

using namespace testsupport;

namespace
{


// The translator lumps with the fourth game's file first, the one the loader reads.
std::vector<ArchiveEntry> KestelTranslatorFirst()
{
	std::vector<ArchiveEntry> lumps = TranslatorResources(ResourcesPath());
	auto it = std::find_if(lumps.begin(), lumps.end(), [](const ArchiveEntry &e) { return e.name == "xlat/kestel.txt"; });
	if (it != lumps.end())
	{
		std::iter_swap(lumps.begin(), it);
	}
	return lumps;
}

struct Translated
{
	int special;
	DWORD flags;
	DWORD activation;
	std::string args;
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
	Translated out{ line.special, line.flags, line.activation, "" };
	for (int i = 0; i < 5; i++) out.args += (i ? "," : "") + std::to_string(line.args[i]);
	return out;
}

//==========================================================================
//
// The table of the game's own line types
//
//==========================================================================

TEST(KestelLineTypes, TheGamesOwnTypesBecomeEngineSpecials)
{
	TempDir dir;
	std::vector<ArchiveEntry> lumps = KestelTranslatorFirst();
	ASSERT_EQ(lumps[0].name, "xlat/kestel.txt");
	EXPECT_EQ(LoadTestTranslator(dir, lumps), "");
	EXPECT_EQ(SimpleLineTranslations.Size(), 233u);

	const DWORD R = ML_REPEAT_SPECIAL, M = ML_MONSTERSCANACTIVATE, F = ML_FIRSTSIDEONLY;
	struct Row { int type; int special; const char *args; DWORD activation; DWORD flags; };
	// Every line carries tag 1203: map 12, start spot 3 for the ways to other maps.
	const Row rows[] = {
		// Sliding doors: by hand (the door behind the line), and remote.
		{ 144, Door_Animated, "0,4,105,0,0", SPAC_Use, R | M },
		{ 207, Door_Animated, "1203,4,105,0,0", SPAC_Use, R },
		// Doors by hand that want a key, the hand print or the Oracle's pass; one that never opens.
		{ 156, Door_LockedRaise, "0,16,150,17,0", SPAC_Use, R },
		{ 161, Door_LockedRaise, "0,16,150,22,0", SPAC_Use, R },
		{ 166, Door_LockedRaise, "0,16,150,6,0", SPAC_Use, R },
		{ 169, Door_LockedRaise, "0,16,150,1,0", SPAC_Use, R },
		{ 170, Door_LockedRaise, "0,16,150,2,0", SPAC_Use, R },
		{ 190, Door_LockedRaise, "0,16,150,15,0", SPAC_Use, R },
		{ 225, Door_LockedRaise, "0,16,150,26,0", SPAC_Use, R },
		{ 232, Door_LockedRaise, "0,16,150,51,0", SPAC_Use, R },
		{ 165, Door_LockedRaise, "0,16,150,254,0", SPAC_Use, R },
		{ 213, Door_LockedRaise, "0,16,150,52,0", SPAC_Use, R },		// the Offering Chalice
		{ 194, Door_Open, "1203,16,0,0,0", SPAC_Use, 0 },
		// Force fields and the switch that clears them; glass.
		{ 148, ForceField, "0,0,0,0,0", SPAC_Push, R },
		{ 147, ClearForceField, "1203,0,0,0,0", SPAC_Use, 0 },
		{ 182, GlassBreak, "0,0,0,0,0", SPAC_Impact | SPAC_PCross, 0 },
		// Voices: message number, front side only, text number, leave the log alone.
		{ 201, SendToCommunicator, "1203,0,0,0,0", SPAC_Cross, 0 },
		{ 202, SendToCommunicator, "1203,1,0,0,0", SPAC_Cross, 0 },
		{ 210, SendToCommunicator, "1203,0,1,0,0", SPAC_Cross, 0 },
		// Ways to other maps: level number, start spot, keep facing.
		{ 145, Teleport_NewMap, "12,3,1,0,0", SPAC_Cross, R },
		{ 186, Teleport_NewMap, "12,3,1,0,0", SPAC_Cross, R | F },
		// Alarms, stairs and ceilings.
		{ 150, NoiseAlert, "0,0,0,0,0", SPAC_Cross, R },
		{ 175, NoiseAlert, "0,0,0,0,0", SPAC_Cross, R },
		{ 178, Stairs_BuildDown, "1203,2,16,0,0", SPAC_Cross, 0 },
		{ 179, Ceiling_LowerToFloor, "1203,8,0,0,0", SPAC_Cross, 0 },
		// Lifts (up to the next floor, or down for half a minute) and the floor that toggles.
		{ 184, Plat_UpNearestWaitDownStay, "1203,32,105,0,0", SPAC_Use, R },
		{ 214, Plat_DownWaitUpStayLip, "1203,32,1050,0,0", SPAC_Use, R },
		{ 211, Plat_ToggleCeiling, "1203,0,0,0,0", SPAC_Use, R },
		// A type the game shares with the first one still reads the same.
		{ 1, Door_Raise, "0,16,150,0,0", SPAC_Use, R | M },
	};
	for (const Row &r : rows)
	{
		Translated t = Translate(r.type, 1203);
		std::string row = "type " + std::to_string(r.type);
		EXPECT_EQ(t.special, r.special) << row;
		EXPECT_EQ(t.args, r.args) << row;
		EXPECT_EQ(t.activation, r.activation) << row;
		EXPECT_EQ(t.flags, r.flags) << row;
	}
	// A tag below 100 leads to the start spot of the map with level number 0 (this map's level
	// number is never 0, so no map is found and nothing happens).
	EXPECT_EQ(Translate(145, 42).args, "0,42,1,0,0");
	// Types of the game that are not translated give no special.
	for (int type : { 142, 143, 149, 231, 233 })
	{
		EXPECT_EQ(Translate(type, 5).special, 0) << type;
	}
	P_ClearTranslator();
	Wads.DeleteAll();
}

TEST(KestelLineTypes, SectorTypesOfTheGame)
{
	TempDir dir;
	EXPECT_EQ(LoadTestTranslator(dir, KestelTranslatorFirst()), "");
	struct Row { int classic; int engine; };
	const Row rows[] = {
		{ 0, 0 }, { 1, 65 }, { 2, 66 }, { 3, 67 },
		{ 4, 104 },		// blinks, 5 damage every 32 tics
		{ 5, 105 },		// slime the player gathers damage from, by 2
		{ 7, 71 }, { 8, 72 },
		{ 9, 0x400 },	// secret
		{ 10, 74 }, { 12, 76 }, { 13, 77 }, { 14, 78 },
		{ 15, 115 },	// death at once
		{ 16, 116 },	// thick slime, by 4
		{ 17, 81 }, { 18, 118 },
	};
	for (const Row &r : rows)
	{
		EXPECT_EQ(P_TranslateSectorSpecial(r.classic), r.engine) << "type " << r.classic;
	}
	P_ClearTranslator();
	Wads.DeleteAll();
}

//==========================================================================
//
// A classic map of the fourth game, set up through its translator
//
//==========================================================================

// The map's lines, by their index in the two rooms joined by a door.
enum
{
	ClearSwitch = 0,		// 147: clears the force fields around the door sector (tag 5)
	VoiceLine = 1,			// 201: message 12
	GlassLine = 2,			// 182
	BothSidesExit = 3,		// 145: map 12, spot 3
	OracleDoor = DoorLineA,	// 232: opens with the Oracle's pass
	ForceFieldLine = DoorLineB,	// 148
	FrontSideExit = 6,		// 186: map 12, spot 3
};
// Room B lies 64 units below the door sector's floor and carries this tag.
enum { RoomB = 2, RoomBTag = 7 };

// Whether the engine's definitions carry a class of that name.
bool DefinedInResources(const char *name)
{
	std::string needle = std::string("actor ") + name;
	std::transform(needle.begin(), needle.end(), needle.begin(), ::tolower);
	for (const auto &entry : std::filesystem::recursive_directory_iterator(ResourcesPath() + "/actors"))
	{
		if (!entry.is_regular_file()) continue;
		std::ifstream in(entry.path(), std::ios::binary);
		std::string line;
		while (std::getline(in, line))
		{
			std::transform(line.begin(), line.end(), line.begin(), ::tolower);
			size_t at = line.find(needle);
			if (at != std::string::npos && at + needle.size() <= line.size()
				&& (at + needle.size() == line.size() || !isalnum((unsigned char)line[at + needle.size()])))
			{
				return true;
			}
		}
	}
	return false;
}

// A language string of the engine's text file, or "" when the file lacks it.
std::string LanguageString(const char *file, const char *key)
{
	std::string text = ReadResource(file);
	std::string needle = std::string(key) + " = \"";
	size_t at = text.find(needle);
	if (at == std::string::npos) return "";
	at += needle.size();
	return text.substr(at, text.find('"', at) - at);
}

class KestelMap : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string decorate = "actor KestelMapPlayer : PlayerPawn { Height 56 Radius 16 Health 100 }\n";
		if (!DefinedInResources("Communicator"))
		{
			decorate += "actor Communicator : Inventory {}\n";
		}
		game = std::make_unique<GameLevel>(ResourcesPath(), decorate, "KestelMapPlayer");
		ASSERT_TRUE(game->ok) << game->error;
		gameinfo.gametype = GAME_Kestel;
		savedTranslator = gameinfo.Translator;
		gameinfo.Translator = "xlat/kestel.txt";

		MapBuilder map = TwoRoomsWithDoor();
		map.Sectors[RoomB].floor = -64;
		map.Sectors[RoomB].tag = RoomBTag;
		auto set = [&](int line, int special, int tag) {
			map.Lines[line].special = special;
			map.Lines[line].tag = tag;
		};
		set(ClearSwitch, 147, 5);
		set(VoiceLine, 201, 12);
		set(GlassLine, 182, 0);
		set(BothSidesExit, 145, 1203);
		set(OracleDoor, 232, 0);
		set(ForceFieldLine, 148, 0);
		map.Lines[ForceFieldLine].flags = ML_BLOCKING | ML_TWOSIDED;
		set(FrontSideExit, 186, 1203);
		// The voice of message 12, its lump filled with its own name.
		// The game's own animation and switch table comes with them.
		std::string voices = BuildWad({ { "VOC12", "VOC12..........." }, { "SNDINFO", "kvox/voc12 VOC12\n" },
			{ "ANIMDEFS", ReadResource("filter/game-Kestel/animdefs.txt") } });
		ASSERT_EQ(game->Setup({ map.Wad("MAP01"), voices }), "") << game->output;
		ASSERT_NE(players[0].mo, nullptr);
		body = players[0].mo;

		std::string text = ReadResource("lockdefs.txt");
		ClearLocks();
		FScanner sc;
		sc.OpenString("LOCKDEFS", text.c_str());
		P_ParseLockDefs(sc);

		for (const char *key : { "TXT_COMM0", "TXT_COMM1", "TXT_NEEDCHALICE" })
		{
			GStrings.SetString(key, LanguageString("language.kestel_lines", key).c_str());
		}
		level_info_t twelve;
		twelve.MapName = "MAP12";
		twelve.levelnum = 12;
		wadlevelinfos.Push(twelve);
		gameaction = ga_nothing;
	}
	void TearDown() override
	{
		for (const char *key : { "TXT_COMM0", "TXT_COMM1", "TXT_NEEDCHALICE" })
		{
			GStrings.SetString(key, nullptr);
		}
		ClearLocks();
		DThinker::DestroyAllThinkers();
		wadlevelinfos.Clear();
		gameaction = ga_nothing;
		nextlevel = "";
		gameinfo.Translator = savedTranslator;
		game.reset();
		gameinfo.gametype = 0;
	}
	bool Activate(int line, int kind, int side = 0)
	{
		bool done = false;
		lastOutput = CaptureConsole([&] { done = P_ActivateLine(&lines[line], body, side, kind); });
		return done;
	}
	void Tics(int n)
	{
		for (int i = 0; i < n; ++i) DThinker::RunThinkers();
	}
	// Gives a line of the loaded map another of the game's line types, as the map loader would.
	void Retranslate(int line, int type, int tag, int flags)
	{
		maplinedef_t mld;
		memset(&mld, 0, sizeof(mld));
		mld.special = LittleShort(SWORD(type));
		mld.tag = LittleShort(SWORD(tag));
		mld.flags = LittleShort(SWORD(flags));
		P_TranslateLineDef(&lines[line], &mld, -1);
	}
	fixed_t RoomBFloor() const
	{
		return sectors[RoomB].floorplane.ZatPoint(416 * FRACUNIT, 128 * FRACUNIT);
	}

	std::unique_ptr<GameLevel> game;
	AActor *body = nullptr;
	FString savedTranslator;
	std::string lastOutput;
};

// The door wants the Oracle's pass: without it the door stays shut; with it, it opens.
TEST_F(KestelMap, TheOraclesDoorOpensOnlyWithThePass)
{
	sector_t *door = lines[OracleDoor].backsector;
	ASSERT_NE(door, nullptr);
	EXPECT_EQ(lines[OracleDoor].special, Door_LockedRaise);
	EXPECT_EQ(lines[OracleDoor].args[3], 51);

	Activate(OracleDoor, SPAC_Use);
	EXPECT_EQ(door->ceilingdata, nullptr);
	Tics(20);
	EXPECT_EQ(door->ceilingplane.ZatPoint(272 * FRACUNIT, 128 * FRACUNIT), 0);

	ASSERT_NE(body->GiveInventoryType(Class("OraclePass")), nullptr);
	Activate(OracleDoor, SPAC_Use);
	EXPECT_NE(door->ceilingdata, nullptr);
	Tics(20);
	EXPECT_GT(door->ceilingplane.ZatPoint(272 * FRACUNIT, 128 * FRACUNIT), 0);
	// A door by hand keeps its special for the next time.
	EXPECT_EQ(lines[OracleDoor].special, Door_LockedRaise);
}

// A sliding door by hand: the door's picture plays its frames while the door opens, the way
// through stays shut until the last frame, and after its wait the door slides shut again.
TEST_F(KestelMap, ASlidingDoorPlaysItsPicturesAndShutsAgain)
{
	// The stone door's closed picture and the seven of it opening, in the game's texture order.
	FTextureID first;
	for (int i = 1; i <= 8; ++i)
	{
		char name[9];
		snprintf(name, sizeof(name), "DORSTN%02d", i);
		FTextureID id = TexMan.AddTexture(NewSolidTexture(name, TEXUSE_Wall, 64, 72, BYTE(i)));
		if (i == 1) first = id;
	}
	std::string printed = CaptureConsole([] { TexMan.InitAnimDefs(); });
	EXPECT_EQ(printed.find("rror"), std::string::npos) << printed;
	ASSERT_NE(TexMan.FindAnimatedDoor(first), nullptr);

	// The door face of room A becomes the game's sliding door.
	maplinedef_t mld;
	memset(&mld, 0, sizeof(mld));
	mld.special = LittleShort(SWORD(144));
	mld.flags = LittleShort(SWORD(ML_TWOSIDED));
	line_t &face = lines[OracleDoor];
	P_TranslateLineDef(&face, &mld, -1);
	face.sidedef[0]->SetTexture(side_t::top, first);
	sector_t *door = face.backsector;

	EXPECT_TRUE(Activate(OracleDoor, SPAC_Use));
	ASSERT_NE(door->ceilingdata, nullptr);
	EXPECT_TRUE(door->ceilingdata->IsKindOf(RUNTIME_CLASS(DAnimatedDoor)));
	EXPECT_EQ(door->ceilingplane.ZatPoint(272 * FRACUNIT, 128 * FRACUNIT), 72 * FRACUNIT);	// open at once
	EXPECT_TRUE(face.flags & ML_BLOCKING);		// but not passable while it slides
	Tics(5);
	EXPECT_EQ(face.sidedef[0]->GetTexture(side_t::mid), first + 1);
	Tics(55);
	EXPECT_FALSE(face.flags & ML_BLOCKING);
	EXPECT_EQ(face.special, Door_Animated);		// a door by hand works again

	// It waits three seconds, then slides shut frame by frame.
	Tics(105 + 60);
	EXPECT_EQ(door->ceilingdata, nullptr);
	EXPECT_EQ(door->ceilingplane.ZatPoint(272 * FRACUNIT, 128 * FRACUNIT), 0);
}

// A shot breaks the glass: the line no longer blocks and its special is spent.
TEST_F(KestelMap, GlassBreaksWhenShot)
{
	line_t &glass = lines[GlassLine];
	EXPECT_EQ(glass.special, GlassBreak);
	EXPECT_TRUE(glass.flags & ML_BLOCKING);
	// Walking up to it or using it does nothing.
	EXPECT_FALSE(Activate(GlassLine, SPAC_Use));
	EXPECT_FALSE(Activate(GlassLine, SPAC_Cross));
	EXPECT_EQ(glass.special, GlassBreak);

	EXPECT_TRUE(Activate(GlassLine, SPAC_Impact));
	EXPECT_FALSE(glass.flags & ML_BLOCKING);
	EXPECT_EQ(glass.special, 0);
}

// A voice line needs the communicator; then the message becomes the log, the text says who
// speaks, and the line is spent.
TEST_F(KestelMap, AVoiceLineSpeaksOnTheCommunicator)
{
	player_t *player = body->player;
	player->logNumber = 0;
	EXPECT_TRUE(Activate(VoiceLine, SPAC_Cross));
	EXPECT_EQ(player->logNumber, 0);
	EXPECT_EQ(lines[VoiceLine].special, SendToCommunicator);		// still there for later

	RecordingOutput out;
	CaptureConsole([] { S_ParseSndInfo(false); });
	ASSERT_NE(S_FindSound("kvox/voc12"), 0);
	players[consoleplayer].camera = body;
	ASSERT_NE(body->GiveInventoryType(Class("Communicator")), nullptr);
	EXPECT_TRUE(Activate(VoiceLine, SPAC_Cross));
	EXPECT_EQ(player->logNumber, 12);
	EXPECT_NE(lastOutput.find("Incoming Message..."), std::string::npos) << lastOutput;
	EXPECT_EQ(lines[VoiceLine].special, 0);
	// The voice of the message plays.
	std::vector<RecordedCall> started = out.Calls("StartSound3D");
	ASSERT_EQ(started.size(), 1u);
	bool voc12 = false;
	for (const RecordedSample &sample : out.samples)
	{
		voc12 = voc12 || (sample.id == started[0].sample && sample.firstBytes.compare(0, 5, "VOC12") == 0);
	}
	EXPECT_TRUE(voc12);
	S_StopAllChannels();
	S_ClearSoundData();
}

// The force field hurts and throws back whoever walks into it, every time, until the switch
// clears it; then it lets everyone through.
TEST_F(KestelMap, AForceFieldHurtsUntilTheSwitchClearsIt)
{
	line_t &field = lines[ForceFieldLine];
	EXPECT_EQ(field.special, ForceField);
	body->angle = 0;		// walking east into the field
	body->velx = body->vely = 0;
	int health = body->health;

	Activate(ForceFieldLine, SPAC_Push);
	EXPECT_EQ(body->health, health - 16);
	EXPECT_LT(body->velx, 0);		// thrown back west
	Activate(ForceFieldLine, SPAC_Push);
	EXPECT_EQ(body->health, health - 32);
	EXPECT_EQ(field.special, ForceField);

	EXPECT_TRUE(Activate(ClearSwitch, SPAC_Use));
	EXPECT_EQ(field.special, 0);
	EXPECT_FALSE(field.flags & ML_BLOCKING);
	EXPECT_EQ(lines[ClearSwitch].special, 0);		// a switch used once

	health = body->health;
	Activate(ForceFieldLine, SPAC_Push);
	EXPECT_EQ(body->health, health);
}

// In this game a way to another map works from the back of its line too, unless the line is
// marked for its front side only.
TEST_F(KestelMap, WaysToOtherMapsWorkFromTheBackUnlessFrontSideOnly)
{
	EXPECT_FALSE(Activate(FrontSideExit, SPAC_Cross, 1));
	EXPECT_EQ(gameaction, ga_nothing);

	EXPECT_TRUE(Activate(BothSidesExit, SPAC_Cross, 1));
	EXPECT_EQ(gameaction, ga_completed);
	EXPECT_STREQ(nextlevel.GetChars(), "MAP12");
	EXPECT_EQ(lines[BothSidesExit].special, Teleport_NewMap);		// repeatable: the way back stays

	gameaction = ga_nothing;
	nextlevel = "";
	EXPECT_TRUE(Activate(FrontSideExit, SPAC_Cross, 0));
	EXPECT_EQ(gameaction, ga_completed);
	EXPECT_STREQ(nextlevel.GetChars(), "MAP12");
}

// The chalice door wants the Offering Chalice and says so; another quest item will not do.
TEST_F(KestelMap, TheChaliceDoorOpensOnlyWithTheChalice)
{
	Retranslate(OracleDoor, 213, 0, ML_TWOSIDED);
	sector_t *door = lines[OracleDoor].backsector;
	ASSERT_NE(door, nullptr);

	// The lock's message, shown in the middle of the screen when the door refuses.
	std::string lockdefs = ReadResource("lockdefs.txt");
	size_t lock = lockdefs.find("Lock 52 Kestel");
	ASSERT_NE(lock, std::string::npos);
	std::string block = lockdefs.substr(lock, lockdefs.find('}', lock) - lock);
	EXPECT_NE(block.find("OfferingChalice"), std::string::npos) << block;
	EXPECT_NE(block.find("Message \"$TXT_NEEDCHALICE\""), std::string::npos) << block;
	EXPECT_EQ(LanguageString("language.kestel_lines", "TXT_NEEDCHALICE"), "You need the chalice!");

	Activate(OracleDoor, SPAC_Use);
	EXPECT_EQ(door->ceilingdata, nullptr);
	ASSERT_NE(body->GiveInventoryType(Class("OraclePass")), nullptr);
	Activate(OracleDoor, SPAC_Use);
	EXPECT_EQ(door->ceilingdata, nullptr);
	Tics(20);
	EXPECT_EQ(door->ceilingplane.ZatPoint(272 * FRACUNIT, 128 * FRACUNIT), 0);

	ASSERT_NE(body->GiveInventoryType(Class("OfferingChalice")), nullptr);
	Activate(OracleDoor, SPAC_Use);
	EXPECT_NE(door->ceilingdata, nullptr);
	Tics(20);
	EXPECT_GT(door->ceilingplane.ZatPoint(272 * FRACUNIT, 128 * FRACUNIT), 0);
	EXPECT_NE(body->FindInventory(Class("OfferingChalice")), nullptr);	// the door takes nothing
}

// The lift rises from room B's floor to the next floor up (the door sector's, 64 units higher),
// waits three seconds there and comes back down; its switch works again and again.
TEST_F(KestelMap, ALiftRisesToTheNextFloorWaitsAndComesBack)
{
	Retranslate(ClearSwitch, 184, RoomBTag, ML_BLOCKING);
	ASSERT_EQ(RoomBFloor(), -64 * FRACUNIT);
	EXPECT_TRUE(Activate(ClearSwitch, SPAC_Use));
	Tics(17);		// 64 units at 4 a tic
	EXPECT_EQ(RoomBFloor(), 0);
	Tics(100);
	EXPECT_EQ(RoomBFloor(), 0);
	Tics(5 + 17 + 2);
	EXPECT_EQ(RoomBFloor(), -64 * FRACUNIT);
	EXPECT_EQ(sectors[RoomB].floordata, nullptr);
	EXPECT_EQ(lines[ClearSwitch].special, Plat_UpNearestWaitDownStay);
	EXPECT_TRUE(Activate(ClearSwitch, SPAC_Use));
	Tics(17);
	EXPECT_EQ(RoomBFloor(), 0);
}

// The toggling floor jumps up to its ceiling at once and stays there, shutting the room; the
// switch used again drops it back to where it was.
TEST_F(KestelMap, AToggledFloorShutsTheRoomAndOpensItAgain)
{
	Retranslate(ClearSwitch, 211, RoomBTag, ML_BLOCKING);
	EXPECT_TRUE(Activate(ClearSwitch, SPAC_Use));
	Tics(2);
	EXPECT_EQ(RoomBFloor(), 128 * FRACUNIT);
	Tics(35 * 10);
	EXPECT_EQ(RoomBFloor(), 128 * FRACUNIT);

	EXPECT_TRUE(Activate(ClearSwitch, SPAC_Use));
	Tics(2);
	EXPECT_EQ(RoomBFloor(), -64 * FRACUNIT);
	Tics(35);
	EXPECT_EQ(RoomBFloor(), -64 * FRACUNIT);
	EXPECT_EQ(lines[ClearSwitch].special, Plat_ToggleCeiling);

	EXPECT_TRUE(Activate(ClearSwitch, SPAC_Use));
	Tics(2);
	EXPECT_EQ(RoomBFloor(), 128 * FRACUNIT);
}

}

// Tests of the per-map compatibility settings: the grammar of "compatibility.txt", the choice of a
// map's flags by its checksum and its origin, the edits, and the two console commands.
#include <gtest/gtest.h>
#include <ctype.h>
#include <stdio.h>
#include <memory>
#include <string>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "compatibility.h"
#include "gamestat.h"
#include "engineerrors.h"
#include "g_level.h"
#include "gi.h"
#include "p_setup.h"
#include "p_tags.h"
#include "r_state.h"
#include "sc_man.h"
#include "textures.h"
#include "version.h"
#include "w_wad.h"
#include "support/texturefixture.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/zipbuilder.h"

using namespace testsupport;

EXTERN_CVAR(Int, compatflags);
EXTERN_CVAR(Int, compatflags2);

namespace
{

// Parses the text as the compatibility lump; the script error's message, or "(none)".
std::string Parse(const std::string &text)
{
	FScanner sc;
	sc.OpenString("compatibility.txt", text.c_str());
	try
	{
		ParseCompatibility(sc);
	}
	catch (CRecoverableError &err)
	{
		// The message may be null. The empty string still differs from "(none)", so a caller can
		// see that an error was thrown.
		return err.GetMessage() ? err.GetMessage() : "";
	}
	return "(none)";
}

// Turns two digits at a time into one byte, so "0123..." gives 0x01, 0x23. Either letter case
// works. The text must have at least 32 digits, as the length is not checked.
FMD5Holder Key(const char *hex)
{
	FMD5Holder md5;
	for (int i = 0; i < 16; i++)
	{
		unsigned v;
		sscanf(hex + i * 2, "%2x", &v);
		md5.Bytes[i] = BYTE(v);
	}
	return md5;
}

// Lower-case and upper-case digits are mixed so that the parser has to take both.
const char *const KeyA = "0123456789abcdef0123456789ABCDEF";
const char *const KeyB = "ffeeddccbbaa99887766554433221100";

// The code under test works on globals, so SetUp puts them into a known state and TearDown undoes
// what a test did to them. A test that changes a further global must have it reset here too, or
// the next test inherits it.
class CompatibilityTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		gameinfo.gametype = GAME_Tolm;
		gameinfo.flags = 0;
		level = FLevelLocals();
		TexMan.Init();
		TexMan.AddTexture(testsupport::NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		gamestate = GS_FULLCONSOLE;		// commands run at once, not deferred as at start-up
	}

	void TearDown() override
	{
		// The map is closed before the WADs it was opened from are removed; ChecksumOf keeps the
		// same order.
		map.reset();
		P_FreeLevelData();
		Wads.DeleteAll();
		TexMan.DeleteAll();
		BCompatMap.Clear();
		CompatParams.Clear();
		ii_compatflags = ii_compatflags2 = ib_compatflags = 0;
		// -1 stands for "no edits", since 0 is a valid index into CompatParams.
		ii_compatparams = -1;
		gameinfo.flags = 0;
		developer = false;
		level = FLevelLocals();
		// Must come before the two settings below: in GS_STARTUP a setting changes at once instead
		// of going through the network.
		gamestate = GS_STARTUP;
		compatflags = 0;
		compatflags2 = 0;
	}

	// The checksum of MAP01 in a WAD image, or of a built map, as 32 hexadecimal digits.
	std::string ChecksumOf(const MapBuilder &mb) { return ChecksumOf(mb.Wad("MAP01")); }
	std::string ChecksumOf(const std::string &image)
	{
		// A directory of its own, and the WADs are removed again before returning, so a test can
		// call this first and then mount its own images.
		TempDir local;
		MountWads(local, { image });
		std::unique_ptr<MapData> m(P_OpenMapData("MAP01", true));
		BYTE sum[16];
		m->GetChecksum(sum);
		m.reset();
		Wads.DeleteAll();
		// 32 digits and the closing null. Each snprintf writes two digits and a null, which the
		// next pair overwrites. The digits come out in lower case.
		char hex[33];
		for (int i = 0; i < 16; i++) snprintf(hex + i * 2, 3, "%02x", sum[i]);
		return hex;
	}

	// Mounts the images and loads MAP01 from the last one.
	void Load(const std::vector<std::string> &images)
	{
		MountWads(dir, images);
		map.reset(P_OpenMapData("MAP01", false));
		// A failed ASSERT leaves only this helper, not the test that called it.
		ASSERT_NE(map, nullptr);
		P_LoadBinaryMap(map.get());
	}

	// Declared before the map so that it is destroyed after it.
	TempDir dir;
	std::unique_ptr<MapData> map;
};

}

//==========================================================================
//
// The lump's grammar
//
//==========================================================================

TEST_F(CompatibilityTest, TwoKeysShareOneBlock)
{
	// RebuildNodes is written in mixed case to show that keywords ignore case.
	std::string text = std::string(KeyA) + "\n" + KeyB + "\n{\n shorttex RebuildNodes badangles\n"
		" setlineflags 3 0x200\n clearlinespecial 4\n}\n";
	ASSERT_EQ(Parse(text), "(none)");
	for (const char *k : { KeyA, KeyB })
	{
		FCompatValues *v = BCompatMap.CheckKey(Key(k));
		ASSERT_NE(v, nullptr) << k;
		// Each of the three keywords sets a bit in a different word. On loading a map, word 0 goes
		// to ii_compatflags, word 1 to ii_compatflags2 and word 2 to ib_compatflags.
		EXPECT_EQ(v->CompatFlags[0], 0x1);
		EXPECT_EQ(v->CompatFlags[1], 0x1);
		EXPECT_EQ(v->CompatFlags[2], BCOMPATF_REBUILDNODES);
		// Both keys point at the same index, so the block's commands are stored just once.
		EXPECT_EQ(v->ExtCommandIndex, 0u);
	}
	// setlineflags 3 0x200, clearlinespecial 4, end.
	const int expected[] = { 2, 3, 0x200, 4, 4, 0 };
	ASSERT_EQ(CompatParams.Size(), 6u);
	for (int i = 0; i < 6; i++) EXPECT_EQ(CompatParams[i], expected[i]) << "word " << i;
}

TEST_F(CompatibilityTest, FlagsOnlyBlockHasNoCommands)
{
	ASSERT_EQ(Parse(std::string(KeyA) + " { polyobj maskedmidtex floatbob }"), "(none)");
	FCompatValues *v = BCompatMap.CheckKey(Key(KeyA));
	ASSERT_NE(v, nullptr);
	// ~0u marks a block without commands; 0 would mean the commands at the start of CompatParams.
	EXPECT_EQ(v->ExtCommandIndex, ~0u);
	// Two of the keywords set bits 30 and 31. Bit 31 makes the int negative, hence the cast.
	EXPECT_EQ(unsigned(v->CompatFlags[0]), 0xC0000000u);
	EXPECT_EQ(v->CompatFlags[2], BCOMPATF_FLOATBOB);
	EXPECT_EQ(CompatParams.Size(), 0u);
}

TEST_F(CompatibilityTest, LaterListingWins)
{
	// The second entry replaces the first. As stairs is 0x2 and trace 0x2000, merging them would
	// give 0x2002.
	ASSERT_EQ(Parse(std::string(KeyA) + " { stairs } " + KeyA + " { trace }"), "(none)");
	EXPECT_EQ(BCompatMap.CheckKey(Key(KeyA))->CompatFlags[0], 0x2000);
}

// Each row: a command as written, and the words it stores.
TEST_F(CompatibilityTest, EditCommandEncoding)
{
	// Fractions are stored as 16.16 fixed point: -8.5 * 65536 = -557056 and 2.25 * 65536 = 147456.
	// 12.000008 gives 786432.52 and is stored as 786433, so the value is rounded, not cut off. An
	// unknown special name becomes 0 without an error. For setwallyscale, "back" is stored as 1
	// and "bot" as 2.
	static const struct { const char *text; std::vector<int> words; } cases[] = {
		{ "clearlineflags 1 4", { 1, 1, 4 } },
		{ "setlinespecial 2 Door_Open 1 2 3 4 5", { 3, 2, 11, 1, 2, 3, 4, 5 } },
		{ "setlinespecial 2 No_Such_Special 1 2 3 4 5", { 3, 2, 0, 1, 2, 3, 4, 5 } },
		{ "setactivation 6 16", { 5, 6, 16 } },
		{ "sectorflooroffset 3 -8.5", { 6, 3, -557056 } },
		{ "setwallyscale 7 back bot 2.25", { 7, 7, 1, 2, 147456 } },
		{ "setthingz 5 12.000008", { 8, 5, 786433 } },
		{ "setsectortag 1 99", { 9, 1, 99 } },
		{ "setthingflags 0 0x2000", { 10, 0, 0x2000 } },
	};
	for (const auto &c : cases)
	{
		// All rows use one fixture, so the exact comparison below also requires each parse to
		// start with an empty CompatParams.
		ASSERT_EQ(Parse(std::string(KeyA) + " { " + c.text + " }"), "(none)") << c.text;
		std::vector<int> words(CompatParams.Size());
		for (unsigned i = 0; i < CompatParams.Size(); i++) words[i] = CompatParams[i];
		std::vector<int> expected = c.words;
		expected.push_back(0);
		EXPECT_EQ(words, expected) << c.text;
	}
}

// Each row: a broken lump and the message of its error.
TEST_F(CompatibilityTest, ParseErrors)
{
	// The first key has 31 digits, the second ends in 'g', the third row never closes its block,
	// and the last has a word where a line number belongs. An empty message is found in any
	// string, so those rows check only the common prefix.
	static const struct { std::string text; const char *message; } cases[] = {
		{ "0123456789abcdef0123456789abcde { }", "MD5 signature must be exactly 32 characters long" },
		{ "0123456789abcdef0123456789abcdeg { }", "MD5 signature must be a hexadecimal value" },
		{ std::string(KeyA) + " { stairs ", "" },
		{ std::string(KeyA) + " { setwallyscale 1 Middle Top 1.0 }", "Unknown keyword 'Middle'" },
		{ std::string(KeyA) + " { setlineflags x 1 }", "" },
	};
	for (const auto &c : cases)
	{
		std::string error = Parse(c.text);
		EXPECT_NE(error, "(none)") << c.text;
		// Searching backwards from position 0 can match only there, so this tests that the error
		// starts with the prefix.
		EXPECT_EQ(error.rfind("Script error, \"compatibility.txt\" line ", 0), 0u) << error;
		EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
	}
}

TEST_F(CompatibilityTest, ParsesTheResourceLump)
{
	std::string pk3 = BuildZip({ MakeZipEntry("compatibility.txt", std::string(KeyB) + " { vileghosts }") });
	MountWads(dir, { pk3 });
	ParseCompatibility();
	ASSERT_NE(BCompatMap.CheckKey(Key(KeyB)), nullptr);
	EXPECT_EQ(BCompatMap.CheckKey(Key(KeyB))->CompatFlags[2], BCOMPATF_VILEGHOSTS);
	// The archive has to go first, or its lump would still be found by the second call.
	Wads.DeleteAll();
	MountWads(dir, { SquareRoom().Wad("MAP01") });
	std::string error;
	try
	{
		ParseCompatibility();
	}
	catch (CRecoverableError &err)
	{
		error = err.GetMessage();
	}
	EXPECT_EQ(error, "GetNumForFullName: compatibility.txt not found!");
}

//==========================================================================
//
// Applying to maps
//
//==========================================================================

TEST_F(CompatibilityTest, ListedMapGetsFlagsAndEdits)
{
	MapBuilder mb = TwoRoomsWithDoor(true);
	// The checksum is the key of the entry, so it is needed before the text can be written. Load
	// then mounts the same image and arrives at the same sum.
	std::string sum = ChecksumOf(mb);
	std::string text = sum + " {\n"
		" trace rebuildnodes\n"
		" clearlineflags 0 1\n"
		" setlineflags 1 0x40\n"
		" setlinespecial 2 Door_Open 1 2 3 4 5\n"
		" clearlinespecial 4\n"
		" setactivation 5 16\n"
		" sectorflooroffset 2 -8.5\n"
		" setwallyscale 4 Back Bot 2.0\n"
		" setwallyscale 0 Back Mid 3.0\n"
		" setthingz 0 12\n"
		" setthingz 5000 99\n"
		" setthingflags 0 0x2000\n"
		" setsectortag 1 77\n"
		" setsectortag 999 77\n"
		" clearlineflags 14000 1\n"
		"}\n";
	ASSERT_EQ(Parse(text), "(none)");
	Load({ mb.Wad("MAP01") });

	EXPECT_EQ(ii_compatflags, 0x2000);
	EXPECT_EQ(ib_compatflags, BCOMPATF_REBUILDNODES);
	// The effective flags equal the map's own here because the player's settings are 0.
	EXPECT_EQ(i_compatflags, 0x2000);
	EXPECT_EQ(ii_compatparams, 0);
	EXPECT_EQ(lines[0].flags & ML_BLOCKING, 0u);
	EXPECT_TRUE(lines[1].flags & 0x40);
	EXPECT_EQ(lines[2].special, 11);
	EXPECT_EQ(lines[2].args[4], 5);
	EXPECT_EQ(lines[4].special, 0);
	EXPECT_EQ(lines[4].args[1], 0);
	EXPECT_EQ(lines[5].activation, 16u);
	// The floor plane and the height of its texture must move together, both to -8.5.
	EXPECT_EQ(sectors[2].floorplane.ZatPoint(0, 0), -8 * FRACUNIT - FRACUNIT / 2);
	EXPECT_EQ(sectors[2].GetPlaneTexZ(sector_t::floor), -8 * FRACUNIT - FRACUNIT / 2);
	EXPECT_EQ(lines[4].sidedef[1]->GetTextureYScale(side_t::bottom), 2 * FRACUNIT);
	EXPECT_EQ(MapThingsConverted[0].z, 12 * FRACUNIT);
	EXPECT_EQ(MapThingsConverted[0].flags, 0x2000u);
	// The new tag is added to the sector; its old tag 5 stays.
	EXPECT_TRUE(tagManager.SectorHasTag(1, 77));
	EXPECT_TRUE(tagManager.SectorHasTag(1, 5));

	// The words are ii_compatflags, ii_compatflags2 and ib_compatflags, in hexadecimal.
	EXPECT_EQ(RunConsole("hiddencompatflags"), "00002000 00000000 00000020\n");
}

TEST_F(CompatibilityTest, UnlistedMapGetsNothing)
{
	// KeyA is not this map's checksum. The entry has both a flag and an edit, so a wrong match
	// would show in either.
	ASSERT_EQ(Parse(std::string(KeyA) + " { trace setthingz 0 50 }"), "(none)");
	Load({ SquareRoom().Wad("MAP01") });
	EXPECT_EQ(ii_compatflags, 0);
	EXPECT_EQ(ii_compatparams, -1);
	EXPECT_EQ(MapThingsConverted[0].z, 0);
}

TEST_F(CompatibilityTest, GameDataMapsGetForcedFlags)
{
	MapBuilder mb = SquareRoom();
	ASSERT_EQ(Parse(ChecksumOf(mb) + " { trace setthingz 0 50 }"), "(none)");
	// Each row: the game data's compatibility keys, the file the map is in, and the flags.
	static const struct { uint32_t giflags; bool infile1; int flags; } cases[] = {
		{ 0x10, true, 0x20000001 },
		{ 0x30, true, 0x20000003 },
		{ 0x10, false, 0x2000 },
		{ 0x00, true, 0x2000 },
	};
	for (const auto &c : cases)
	{
		gameinfo.flags = c.giflags;
		TempDir local;
		// Images are mounted in order, so one dummy puts the map into file 1 and a second one
		// moves it on to file 2.
		std::vector<std::string> images = { BuildWad({ { "DUMMY", "x" } }) };
		if (!c.infile1) images.push_back(BuildWad({ { "DUMMY2", "y" } }));
		images.push_back(mb.Wad("MAP01"));
		MountWads(local, images);
		std::unique_ptr<MapData> m(P_OpenMapData("MAP01", false));
		P_LoadBinaryMap(m.get());
		EXPECT_EQ(ii_compatflags, c.flags) << c.giflags << " " << c.infile1;
		// The edits of the listed map apply either way.
		EXPECT_EQ(MapThingsConverted[0].z, 50 * FRACUNIT);
		// Everything is unloaded so that the next row starts with a thing that has not been raised
		// yet.
		m.reset();
		P_FreeLevelData();
		Wads.DeleteAll();
	}
}

// A setting changed while a game data map with forced flags is loaded keeps the map's part.
TEST_F(CompatibilityTest, SettingChangedOnAForcedMapKeepsTheMapsPart)
{
	gameinfo.flags = 0x10;
	Load({ BuildWad({ { "DUMMY", "x" } }), SquareRoom().Wad("MAP01") });
	ASSERT_EQ(ii_compatflags, 0x20000001);
	// The effective flags are recomputed by the setting's callback, so without this the
	// assignments below would leave i_compatflags as it was. They are switched off again before
	// TearDown resets the settings.
	FBaseCVar::EnableCallbacks();
	gamestate = GS_STARTUP;		// the setting changes at once, not through the network
	compatflags = 0x4;
	// 0x20000001 from the map and 0x4 from the setting. Clearing the setting must remove only the
	// 0x4.
	EXPECT_EQ(i_compatflags, 0x20000005);
	compatflags = 0;
	EXPECT_EQ(i_compatflags, 0x20000001);
	FBaseCVar::DisableCallbacks();
}

// The player's own settings stay in the effective flags beside a map's listed ones, and a map that
// is not listed leaves only the settings.
TEST_F(CompatibilityTest, EffectiveFlagsKeepTheSettings)
{
	MapBuilder mb = SquareRoom();
	ASSERT_EQ(Parse(ChecksumOf(mb) + " { trace pointonline }"), "(none)");
	gamestate = GS_STARTUP;		// the settings change at once, not through the network
	compatflags = 0x4;
	compatflags2 = 0x1;
	gamestate = GS_FULLCONSOLE;
	// This test enables no callbacks, so it is loading the map that has to combine the settings
	// with the map's flags.
	Load({ mb.Wad("MAP01") });
	EXPECT_EQ(i_compatflags, 0x2004);
	// pointonline gives 0x8 in the second word, beside the 0x1 of the setting.
	EXPECT_EQ(i_compatflags2, 0x9);
	map.reset();
	P_FreeLevelData();
	Wads.DeleteAll();

	// This variant of the room must have another checksum than the listed one. The first map's
	// 0x2000 and 0x8 must be gone after it loads.
	Load({ SquareRoom(true).Wad("MAP01") });
	EXPECT_EQ(i_compatflags, 0x4);
	EXPECT_EQ(i_compatflags2, 0x1);
}

// A text map's lines, sectors and things are numbered by its own text, so a listed text map gets
// the flags of its entry but none of the edits.
TEST_F(CompatibilityTest, TextMapsGetFlagsButNoEdits)
{
	std::string text = "namespace = \"Mirsk\";\n"
		"vertex { x = 0; y = 0; }\nvertex { x = 0; y = 256; }\nvertex { x = 256; y = 256; }\nvertex { x = 256; y = 0; }\n"
		"sector { heightfloor = 0; heightceiling = 128; texturefloor = \"WALL0\"; textureceiling = \"WALL0\"; }\n";
	for (int i = 0; i < 4; i++)
	{
		text += "sidedef { sector = 0; texturemiddle = \"WALL0\"; }\n";
		text += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			"; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
	}
	text += "thing { x = 128; y = 128; type = 1; }\n";
	std::string image = BuildWad({ { "MAP01", "" }, { "TEXTMAP", text }, { "ENDMAP", "" } });
	// Each edit would change something checked below: the thing's height, the blocking flag that
	// all four lines have, and the floor at 0.
	ASSERT_EQ(Parse(ChecksumOf(image) + " { trace setthingz 0 50 clearlineflags 0 1 sectorflooroffset 0 8 }"), "(none)");

	MountWads(dir, { image });
	map.reset(P_OpenMapData("MAP01", false));
	ASSERT_NE(map, nullptr);
	ASSERT_TRUE(map->isText);
	P_LoadTextMap(map.get());
	EXPECT_EQ(ii_compatflags, 0x2000);
	EXPECT_EQ(i_compatflags, 0x2000);
	EXPECT_EQ(MapThingsConverted[0].z, 0);
	EXPECT_TRUE(lines[0].flags & ML_BLOCKING);
	EXPECT_EQ(sectors[0].floorplane.ZatPoint(0, 0), 0);
}

TEST_F(CompatibilityTest, NumberedThirdGameMapsFloat)
{
	// Set before loading, because the flags are worked out while the map loads. No entry is parsed
	// here, so the result comes from the level flag alone.
	level.flags2 = LEVEL2_SORVUMAPNUMBERED;
	Load({ SquareRoom(true).Wad("MAP01") });
	EXPECT_EQ(ib_compatflags, BCOMPATF_FLOATBOB);
}

TEST_F(CompatibilityTest, DeveloperSeesTheChecksum)
{
	MapBuilder mb = SquareRoom();
	std::string sum = ChecksumOf(mb);
	ASSERT_EQ(Parse(sum + " { stairs ignoreteleporttags }"), "(none)");
	developer = true;
	MountWads(dir, { mb.Wad("MAP01") });
	map.reset(P_OpenMapData("MAP01", false));
	level.maptype = MAPTYPE_TOLM;
	// Called directly, without loading the level, so that only the line with the checksum is
	// captured.
	std::string out = CaptureConsole([&] { CheckCompatibility(map.get()); });
	std::string upper = sum;
	for (char &ch : upper) ch = char(toupper((unsigned char)ch));
	// stairs shows up as 0x2 in cflags and ignoreteleporttags as 0x8 in bflags.
	EXPECT_EQ(out, "MD5 = " + upper + ", cflags = 00000002, cflags2 = 00000000, bflags = 00000008\n");
}

TEST_F(CompatibilityTest, MapChecksumCommand)
{
	MapBuilder mb = SquareRoom();
	std::string sum = ChecksumOf(mb);
	for (char &ch : sum) ch = char(toupper((unsigned char)ch));
	MountWads(dir, { mb.Wad("MAP01") });
	EXPECT_EQ(RunConsole("mapchecksum"), "Usage: mapchecksum <map> ...\n");
	// Each name gets a line of its own, either the sum with its file and map or an error. The sum
	// is in upper case, in a form that can be pasted into the lump as a key.
	EXPECT_EQ(RunConsole("mapchecksum MAP01 NOMAP"),
		sum + " // map0.wad MAP01\nCannot load NOMAP as a map\n");
}

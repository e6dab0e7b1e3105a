// Tests of the dumpmap command: the WAD layout, the records it writes, the round trip through the
// loader, and its messages.
#include <gtest/gtest.h>
#include <unistd.h>
#include <memory>
#include <string>

#include "actor.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "dobjgc.h"
#include "p_acs.h"
#include "gamestat.h"
#include "g_level.h"
#include "gi.h"
#include "p_setup.h"
#include "p_tags.h"
#include "r_state.h"
#include "textures.h"
#include "w_wad.h"
#include "support/acsassembler.h"
#include "support/texturefixture.h"
#include "support/consolecapture.h"
#include "support/filesizelimit.h"
#include "support/definitions.h"
#include "support/mapbuilder.h"
#include "support/mapgen.h"
#include "support/tempfile.h"

using namespace testsupport;

namespace
{

class MapDumpTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		gameinfo.gametype = GAME_Tolm;
		gameinfo.flags = GI_MAPxx;
		level = FLevelLocals();
		TexMan.Init();
		TexMan.AddTexture(testsupport::NewSolidTexture("FLOOR0", TEXUSE_Flat, 64, 64));
		TexMan.AddTexture(testsupport::NewSolidTexture("CEIL0", TEXUSE_Flat, 64, 64));
		TexMan.AddTexture(testsupport::NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		TexMan.AddTexture(testsupport::NewSolidTexture("DOOR0", TEXUSE_Wall, 64, 72));
		TexMan.AddTexture(testsupport::NewSolidTexture("FRAME0", TEXUSE_Wall, 64, 32));
		gamestate = GS_LEVEL;
	}

	void TearDown() override
	{
		Unload();
		TexMan.DeleteAll();
		gamestate = GS_STARTUP;
		gameinfo.flags = 0;
		gameinfo.gametype = 0;
	}

	void Unload()
	{
		map.reset();
		P_FreeLevelData();
		Wads.DeleteAll();
	}

	void Load(const std::string &image, const char *name)
	{
		MountWads(dir, { image });
		map.reset(P_OpenMapData(name, false));
		ASSERT_NE(map, nullptr);
		P_LoadBinaryMap(map.get());
	}

	TempDir dir;
	std::unique_ptr<MapData> map;
};

uint32_t LE32(const std::string &s, size_t at)
{
	return GetLE32(s, at);
}

int LE16(const std::string &s, size_t at)
{
	return int16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8));
}

}

TEST_F(MapDumpTest, WadLayout)
{
	MapBuilder mb = TwoRoomsWithDoor(true);
	mb.Lines[0].args[3] = 44;
	Load(mb.Wad("MAP07"), "MAP07");
	lines[0].args[3] = 300;		// written modulo 256
	std::string path = dir.Join("dump.wad");
	std::string out = RunConsole("dumpmap " + path + " averylongname");
	EXPECT_EQ(out, "");
	std::string wad = ReadWholeFile(path);
	ASSERT_GE(wad.size(), 12u);
	EXPECT_EQ(wad.substr(0, 4), "PWAD");
	EXPECT_EQ(LE32(wad, 4), 12u);
	uint32_t dirpos = LE32(wad, 8);
	ASSERT_EQ(wad.size(), dirpos + 12 * 16);

	static const char *names[12] = { "AVERYLON", "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
		"SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP", "BEHAVIOR" };
	const uint32_t sizes[12] = { 0, 20, 14 * 16, 16 * 30, uint32_t(numvertexes) * 4, 0, 0, 0, 3 * 26, 0, 0, 32 };
	uint32_t expectpos = 12;
	for (int i = 0; i < 12; i++)
	{
		size_t e = dirpos + i * 16;
		EXPECT_EQ(LE32(wad, e), expectpos) << names[i];
		EXPECT_EQ(LE32(wad, e + 4), sizes[i]) << names[i];
		std::string name = wad.substr(e + 8, 8);
		EXPECT_EQ(name.substr(0, name.find('\0')), names[i]);
		expectpos += sizes[i];
	}

	// The behaviour lump is the empty script module: "ACS", 0, directory at 8, no scripts, no
	// strings, padded with zeros to the 32 bytes the loader takes. It marks the map as extended.
	std::string module = wad.substr(dirpos - 32, 32);
	EXPECT_EQ(module, std::string("ACS\0\x08", 5) + std::string(27, '\0'));
	std::vector<uint8_t> bytes(module.begin(), module.end());
	FBehavior *loaded = LoadAcsModule(bytes);
	ASSERT_NE(loaded, nullptr) << "the script loader takes the dumped module";
	EXPECT_EQ(loaded->GetScriptCount(), 0);
	FBehavior::StaticUnloadModules();
	// The thing: a player 1 start (at the origin without a body), every skill and class, single player.
	EXPECT_EQ(LE16(wad, 12 + 10), 1);
	EXPECT_EQ(LE16(wad, 12 + 12), 0x1E7);
	// Line 0: one-sided (back 0xFFFF), its fourth argument 300 & 255.
	size_t line0 = 12 + 20;
	EXPECT_EQ(uint8_t(wad[line0 + 7 + 3]), 300 & 255);
	EXPECT_EQ(uint16_t(LE16(wad, line0 + 14)), 0xFFFFu);
}

TEST_F(MapDumpTest, DumpedMapLoadsWithTheSameLevel)
{
	for (bool extended : { false, true })
	{
		SCOPED_TRACE(extended ? "extended" : "classic");
		Load(TwoRoomsWithDoor(extended).Wad("MAP01"), "MAP01");
		tagManager.AddSectorTag(1, 9);		// a second tag is not written
		int nv = numvertexes, ns = numsectors, nl = numlines, nsd = numsides;
		int specials[14];
		for (int i = 0; i < nl; i++) specials[i] = lines[i].special;
		std::string path = dir.Join(extended ? "ext.wad" : "classic.wad");
		RunConsole("dumpmap " + path);
		Unload();

		Load(ReadWholeFile(path), "MAP01");
		EXPECT_TRUE(map->HasBehavior);
		EXPECT_EQ(map->Size(ML_NODES), 0u);
		EXPECT_EQ(numvertexes, nv);
		EXPECT_EQ(numsectors, ns);
		EXPECT_EQ(numlines, nl);
		EXPECT_EQ(numsides, nsd);
		for (int i = 0; i < nl; i++)
		{
			EXPECT_EQ(lines[i].special, specials[i]) << "line " << i;
		}
		EXPECT_TRUE(tagManager.SectorHasTag(1, 5));
		EXPECT_FALSE(tagManager.SectorHasTag(1, 9));
		EXPECT_EQ(lines[DoorLineA].backsector, &sectors[1]);
		EXPECT_EQ(sides[0].GetTexture(side_t::mid), TexMan.CheckForTexture("WALL0", TEXUSE_Wall));
		EXPECT_EQ(sectors[1].GetPlaneTexZ(sector_t::ceiling), 0);
		EXPECT_EQ(MapThingsConverted.Size(), 1u);
		Unload();
	}
}

// The activation bits are not written, so a loaded flag that shares them (additive translucency
// is 0x400) does not come back as an activation type; a negative sector tag is kept.
TEST_F(MapDumpTest, LineFlagsWithoutActivationAndNegativeTags)
{
	Load(TwoRoomsWithDoor(true).Wad("MAP01"), "MAP01");
	DWORD activation = lines[0].activation;
	lines[0].flags |= ML_ADDTRANS | 0x1800;
	tagManager.RemoveSectorTags(0);
	tagManager.AddSectorTag(0, -3);
	tagManager.RemoveSectorTags(2);
	uint32_t lowflags = lines[0].flags & 0xFFFF & ~0x1C00;
	std::string path = dir.Join("flags.wad");
	RunConsole("dumpmap " + path);
	std::string wad = ReadWholeFile(path);
	size_t line0 = 12 + 20;
	EXPECT_EQ(uint32_t(uint16_t(LE16(wad, line0 + 4))), lowflags);
	size_t sectors = LE32(wad, LE32(wad, 8) + 8 * 16);
	EXPECT_EQ(LE16(wad, sectors + 24), -3);
	EXPECT_EQ(LE16(wad, sectors + 2 * 26 + 24), 0);

	Unload();
	Load(wad, "MAP01");
	EXPECT_EQ(lines[0].activation, activation);
	EXPECT_TRUE(tagManager.SectorHasTag(0, -3));
}

TEST_F(MapDumpTest, Messages)
{
	Load(SquareRoom().Wad("MAP01"), "MAP01");
	EXPECT_EQ(RunConsole("dumpmap"), "Usage: dumpmap <wadname> [mapname]\n");
	std::string nowhere = dir.Join("no/such/folder/x.wad");
	EXPECT_EQ(RunConsole("dumpmap " + nowhere), "Cannot write " + nowhere + "\n");
	// A device that takes no bytes: the write errors are reported.
	EXPECT_EQ(RunConsole("dumpmap /dev/full"), "Cannot write /dev/full\n");
	// A dump that runs out of room keeps the file that had the name, and leaves nothing beside it.
	std::string kept = dir.Join("kept.wad");
	ASSERT_TRUE(WriteWholeFile(kept, "the user's own file"));
	std::string printed;
	WithFileSizeLimit(100, [&] { printed = RunConsole("dumpmap " + kept); });
	EXPECT_EQ(printed, "Cannot write " + kept + "\n");
	EXPECT_EQ(ReadWholeFile(kept), "the user's own file");
	EXPECT_EQ(access((kept + ".tmp").c_str(), F_OK), -1);
	// A whole one replaces it.
	EXPECT_EQ(RunConsole("dumpmap " + kept), "");
	EXPECT_EQ(ReadWholeFile(kept).compare(0, 4, "PWAD"), 0);
	gamestate = GS_FULLCONSOLE;
	EXPECT_EQ(RunConsole("dumpmap " + dir.Join("y.wad")), "You can only dump a map when inside a level.\n");
}

// A level larger than the binary records can number (a text map can be) is not dumped: a line
// or side index cut to 16 bits would name another record. Each row: the level and what is named.
struct OverflowCase
{
	const char *name;
	void (*build)(FTestLevel &level);
	const char *message;	// after the file name; "" when the dump is written
};

static const OverflowCase overflowCases[] = {
	{ "65536 sides", [](FTestLevel &l) {
		int front = l.Sector(), back = l.Sector();
		for (int i = 0; i < 0x8000; i++) l.Line(i, 0, i, 1, front, back);
	}, ": the level has more sides than a binary map can hold\n" },
	{ "a side of sector 32768", [](FTestLevel &l) {
		for (int i = 0; i <= 0x8000; i++) l.Sector();
		l.Line(0, 0, 0, 1, 0x8000);
	}, ": the level has more sectors than a binary map can hold\n" },
	{ "a line to vertex 65536", [](FTestLevel &l) {
		int sec = l.Sector();
		for (int i = 0; i <= 0x10000; i++) l.SeparateVertex(0, i);
		l.LineByVertex(0, 0x10000, sec);
	}, ": the level has more vertexes than a binary map can hold\n" },
	{ "the largest indices that fit", [](FTestLevel &l) {
		for (int i = 0; i < 0x8000; i++) l.Sector();
		for (int i = 0; i <= 0xFFFF; i++) l.SeparateVertex(0, i);
		l.LineByVertex(0, 0xFFFF, 0x7FFF);
	}, "" },
};

TEST_F(MapDumpTest, LevelsBeyondTheRecordsAreRefused)
{
	for (const OverflowCase &c : overflowCases)
	{
		FTestLevel level;
		c.build(level);
		level.Finish();
		vertexes = level.Vertices.get();
		numvertexes = int(level.VertexList.size());
		level.SetLevelGlobals();

		std::string path = dir.Join("big.wad");
		std::string out = RunConsole("dumpmap " + path);
		std::string wad = ReadWholeFile(path);
		unlink(path.c_str());
		vertexes = nullptr;
		sectors = nullptr;
		sides = nullptr;
		lines = nullptr;
		numvertexes = numsectors = numsides = numlines = 0;

		if (*c.message != 0)
		{
			EXPECT_EQ(out, "Cannot write " + path + c.message) << c.name;
			EXPECT_TRUE(wad.empty()) << c.name << ": nothing is written";
			continue;
		}
		EXPECT_EQ(out, "") << c.name;
		ASSERT_GE(wad.size(), 12u) << c.name;
		size_t linedefs = LE32(wad, LE32(wad, 8) + 2 * 16);
		size_t sidedefs = LE32(wad, LE32(wad, 8) + 3 * 16);
		EXPECT_EQ(uint16_t(LE16(wad, linedefs + 2)), 0xFFFFu) << c.name;
		EXPECT_EQ(LE16(wad, sidedefs + 28), 0x7FFF) << c.name;
	}
}

TEST_F(MapDumpTest, DefaultMapName)
{
	Load(SquareRoom().Wad("MAP01"), "MAP01");
	gameinfo.flags = 0;
	std::string path = dir.Join("e.wad");
	RunConsole("dumpmap " + path);
	std::string wad = ReadWholeFile(path);
	ASSERT_GE(wad.size(), 12u);
	EXPECT_EQ(wad.substr(LE32(wad, 8) + 8, 5), std::string("E1M1\0", 5));
}

// The one thing written is a player 1 start where the console player's body stands, facing its
// way in whole degrees; without a body it is at the origin, facing east.
TEST_F(MapDumpTest, PlayerStartIsTheConsolePlayersSpot)
{
	LoadedDefinitions loaded = LoadDefinitions(std::string("actor DumpBody : PlayerPawn {}\n"));
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	// Placed by hand: the map below is loaded without nodes, so nothing can be linked into it.
	AActor *body = Spawn("DumpBody");
	Load(SquareRoom().Wad("MAP01"), "MAP01");
	struct Case { bool body; fixed_t x, y; angle_t angle; int wx, wy, wangle; };
	const Case cases[] = {
		{ true, 96 * FRACUNIT + FRACUNIT / 2, -40 * FRACUNIT, ANGLE_180 + ANGLE_45, 96, -40, 225 },
		{ true, 0, 128 * FRACUNIT, ANGLE_90, 0, 128, 90 },
		{ false, 0, 0, 0, 0, 0, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(int(&c - cases));
		body->x = c.x;
		body->y = c.y;
		body->angle = c.angle;
		players[consoleplayer].mo = c.body ? static_cast<APlayerPawn *>(body) : nullptr;
		std::string path = dir.Join("spot.wad");
		RunConsole("dumpmap " + path);
		players[consoleplayer].mo = nullptr;
		std::string wad = ReadWholeFile(path);
		ASSERT_GE(wad.size(), 32u);
		EXPECT_EQ(LE16(wad, 12 + 2), c.wx);
		EXPECT_EQ(LE16(wad, 12 + 4), c.wy);
		EXPECT_EQ(LE16(wad, 12 + 8), c.wangle);
		EXPECT_EQ(LE16(wad, 12 + 10), 1);
	}
	body->Destroy();
	// Freed while its class still exists: the next test's definitions replace it.
	GC::FullGC();
}

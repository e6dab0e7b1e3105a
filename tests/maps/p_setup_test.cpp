// Tests of map loading: finding a map's lumps and its checksum, the binary records of vertices,
// sectors, sides, lines and things in both formats, the side texture rules, damaged maps, sound
// zones, the script lump and the polyobject spots.
#include <gtest/gtest.h>
#include <limits.h>
#include <memory>
#include <string>
#include <vector>

#include "p_nodecheck.h"
#include "engineerrors.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_acs.h"
#include "p_lnspec.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "p_tags.h"
#include "colormaps.h"
#include "r_sky.h"
#include "r_state.h"
#include "s_environment.h"
#include "skins.h"
#include "sprites.h"
#include "textures.h"
#include "v_palette.h"
#include "w_wad.h"
#include "support/texturefixture.h"
#include "support/testpalette.h"
#include "support/consolecapture.h"
#include "support/levelloader.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/zipbuilder.h"
#include "support/definitions.h"
#include "support/soundlevel.h"
#include "s_sndseq.h"

using namespace testsupport;

namespace
{

// Loads built maps into the lump directory and the level, with a few textures known.
class MapLoadTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		gameinfo.gametype = GAME_Tolm;
		gameinfo.flags = 0;
		level = FLevelLocals();
		TexMan.Init();
		for (const char *flat : { "FLOOR0", "CEIL0" })
		{
			TexMan.AddTexture(testsupport::NewSolidTexture(flat, TEXUSE_Flat, 64, 64));
		}
		TexMan.AddTexture(testsupport::NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		TexMan.AddTexture(testsupport::NewSolidTexture("DOOR0", TEXUSE_Wall, 64, 72));
		TexMan.AddTexture(testsupport::NewSolidTexture("FRAME0", TEXUSE_Wall, 64, 32));
		TexMan.AddTexture(testsupport::NewSolidTexture("POLY0", TEXUSE_Wall, 64, 64));
		ForceNodeBuild = false;
	}

	void TearDown() override
	{
		Unload();
		TexMan.DeleteAll();
		TolmEdMap.Clear();
		gameinfo.gametype = 0;
		level = FLevelLocals();
	}

	// Closes the map before the files its lumps come from.
	void Unload()
	{
		map.reset();
		P_FreeLevelData();
		Wads.DeleteAll();
	}

	void Mount(const std::vector<std::string> &images)
	{
		MountWads(dir, images);
	}

	// Mounts the image and loads its map MAP01 into the level.
	void Load(const std::string &image, const char *name = "MAP01")
	{
		Mount({ image });
		map.reset(P_OpenMapData(name, false));
		ASSERT_NE(map, nullptr);
		P_LoadBinaryMap(map.get());
	}

	// The message of the recoverable error that f raises, or "(none)".
	template<class F> static std::string ErrorOf(F f)
	{
		try
		{
			f();
		}
		catch (CRecoverableError &err)
		{
			return err.GetMessage() ? err.GetMessage() : "";
		}
		return "(none)";
	}

	TempDir dir;
	std::unique_ptr<MapData> map;
};

// Line lists of sectors as line grouping builds them, for the zone flood.
struct LineLists
{
	std::vector<std::vector<line_t *>> lists;

	LineLists()
	{
		lists.resize(numsectors);
		for (int i = 0; i < numlines; i++)
		{
			line_t *l = &lines[i];
			if (l->frontsector) lists[l->frontsector - sectors].push_back(l);
			if (l->backsector && l->backsector != l->frontsector) lists[l->backsector - sectors].push_back(l);
		}
		for (int i = 0; i < numsectors; i++)
		{
			sectors[i].linecount = short(lists[i].size());
			sectors[i].lines = lists[i].empty() ? nullptr : lists[i].data();
		}
	}
};

std::string Lump(const std::vector<ArchiveEntry> &lumps, const std::string &name)
{
	for (auto &l : lumps)
	{
		if (l.name == name) return l.data;
	}
	return "";
}

void SetLump(std::vector<ArchiveEntry> &lumps, const std::string &name, const std::string &data)
{
	for (auto &l : lumps)
	{
		if (l.name == name) l.data = data;
	}
}

}

//==========================================================================
//
// Geometry
//
//==========================================================================

TEST_F(MapLoadTest, SquareRoomInBothFormats)
{
	for (bool extended : { false, true })
	{
		SCOPED_TRACE(extended ? "extended" : "classic");
		Load(SquareRoom(extended).Wad("MAP01"));
		EXPECT_EQ(map->HasBehavior, extended);
		EXPECT_EQ(level.maptype, extended ? MAPTYPE_SORVU : MAPTYPE_TOLM);
		ASSERT_EQ(numvertexes, 4);
		ASSERT_EQ(numsectors, 1);
		ASSERT_EQ(numlines, 4);
		ASSERT_EQ(numsides, 4);
		for (int i = 0; i < numlines; i++)
		{
			line_t *ld = &lines[i];
			EXPECT_EQ(ld->frontsector, &sectors[0]) << "line " << i;
			EXPECT_EQ(ld->backsector, nullptr) << "line " << i;
			ASSERT_NE(ld->sidedef[0], nullptr);
			EXPECT_EQ(ld->sidedef[0]->linedef, ld);
			EXPECT_EQ(ld->sidedef[0]->TexelLength, 256);
			EXPECT_EQ(ld->sidedef[0]->sector, &sectors[0]);
			EXPECT_EQ(ld->Alpha, FRACUNIT);
			EXPECT_EQ(ld->dx, ld->v2->x - ld->v1->x);
		}
		// Line 0 runs from (0, 0) to (0, 256).
		EXPECT_EQ(lines[0].bbox[BOXTOP], 256 * FRACUNIT);
		EXPECT_EQ(lines[0].bbox[BOXBOTTOM], 0);
		EXPECT_EQ(lines[0].bbox[BOXLEFT], 0);
		EXPECT_EQ(lines[0].bbox[BOXRIGHT], 0);
		EXPECT_EQ(sides[0].GetTexture(side_t::mid), TexMan.CheckForTexture("WALL0", TEXUSE_Wall));
		EXPECT_EQ(sides[0].GetTextureXScale(side_t::top), FRACUNIT);

		sector_t &sec = sectors[0];
		EXPECT_EQ(sec.floorplane.d, 0);
		EXPECT_EQ(sec.floorplane.c, FRACUNIT);
		EXPECT_EQ(sec.floorplane.ic, FRACUNIT);
		EXPECT_EQ(sec.ceilingplane.d, 128 * FRACUNIT);
		EXPECT_EQ(sec.ceilingplane.c, -FRACUNIT);
		EXPECT_EQ(sec.ceilingplane.ZatPoint(5 * FRACUNIT, 9 * FRACUNIT), 128 * FRACUNIT);
		EXPECT_EQ(sec.GetPlaneTexZ(sector_t::ceiling), 128 * FRACUNIT);
		EXPECT_EQ(sec.lightlevel, 160);
		EXPECT_EQ(sec.friction, 0xE800);
		EXPECT_EQ(sec.movefactor, 2048);
		EXPECT_EQ(sec.ZoneNumber, 0xFFFF);
		EXPECT_EQ(sec.seqType, -1);
		EXPECT_EQ(sec.prevsec, -1);
		EXPECT_EQ(sec.terrainnum[0], -1);
		EXPECT_EQ(sec.gravity, 1.f);
		EXPECT_EQ(sec.sectornum, 0);
		EXPECT_EQ(sec.GetXScale(sector_t::floor), FRACUNIT);
		EXPECT_EQ(sec.GetAlpha(sector_t::ceiling), FRACUNIT);
		EXPECT_EQ(sec.e, &sectors[0].e[0]);
		EXPECT_EQ(!!(sec.Flags & SECF_FLOORDROP), !extended);
		ASSERT_NE(sec.ColorMap, nullptr);
		EXPECT_EQ(sec.ColorMap->Color.d, 0xffffffu);
		EXPECT_EQ(sec.GetTexture(sector_t::floor), TexMan.CheckForTexture("FLOOR0", TEXUSE_Flat));

		ASSERT_EQ(MapThingsConverted.Size(), 1u);
		EXPECT_EQ(MapThingsConverted[0].x, 128 * FRACUNIT);
		EXPECT_EQ(MapThingsConverted[0].EdNum, 1);
		Unload();
	}
}

TEST_F(MapLoadTest, TwoRoomsWithDoorLinksTheDoorLines)
{
	for (bool extended : { false, true })
	{
		SCOPED_TRACE(extended ? "extended" : "classic");
		Load(TwoRoomsWithDoor(extended).Wad("MAP01"));
		ASSERT_EQ(numsectors, 3);
		ASSERT_EQ(numlines, 14);
		EXPECT_EQ(numsides, 16);
		for (int i : { int(DoorLineA), int(DoorLineB) })
		{
			line_t &door = lines[i];
			EXPECT_EQ(door.backsector, &sectors[1]) << "line " << i;
			EXPECT_NE(door.sidedef[1], nullptr);
			EXPECT_EQ(door.sidedef[1]->linedef, &door);
			EXPECT_TRUE(door.flags & ML_TWOSIDED);
			EXPECT_EQ(door.sidedef[0]->GetTexture(side_t::top), TexMan.CheckForTexture("DOOR0", TEXUSE_Wall));
		}
		EXPECT_EQ(lines[DoorLineA].frontsector, &sectors[0]);
		EXPECT_EQ(lines[DoorLineB].frontsector, &sectors[2]);
		EXPECT_TRUE(tagManager.SectorHasTag(1, 5));
		if (extended)
		{
			EXPECT_EQ(lines[DoorLineA].special, 12);
			EXPECT_EQ(lines[DoorLineA].args[1], 16);
			EXPECT_EQ(lines[DoorLineA].args[2], 150);
			EXPECT_EQ(lines[DoorLineA].activation, DWORD(SPAC_Use));
			EXPECT_EQ(lines[DoorLineA].flags & ML_SPAC_MASK, 0u);
			EXPECT_TRUE(lines[DoorLineA].flags & ML_REPEAT_SPECIAL);
		}
		Unload();
	}
}

// Each row: the activation kind in the extended flags and the activation it becomes.
TEST_F(MapLoadTest, ExtendedActivationKinds)
{
	static const struct { int spac; DWORD activation; } cases[] = {
		{ 0, SPAC_Cross }, { 1, SPAC_Use }, { 2, SPAC_MCross }, { 3, SPAC_Impact | SPAC_PCross },
		{ 4, SPAC_Push }, { 5, SPAC_PCross }, { 6, SPAC_UseThrough }, { 7, SPAC_Impact | SPAC_PCross },
	};
	MapBuilder mb = SquareRoom(true);
	for (size_t i = 0; i < 4; i++) mb.Lines[i].Activation(cases[i].spac);
	for (size_t i = 4; i < 8; i++)
	{
		int x = int(i) * 16;
		mb.Lines.push_back(mb.Lines[0]);
		mb.Lines.back().v1 = mb.VertexAt(x, 300);
		mb.Lines.back().v2 = mb.VertexAt(x + 8, 300);
		mb.Lines.back().front = mb.Side(mb.Sides[0]);
		mb.Lines.back().Activation(cases[i].spac);
	}
	Load(mb.Wad("MAP01"));
	for (size_t i = 0; i < 8; i++)
	{
		EXPECT_EQ(lines[i].activation, cases[i].activation) << "kind " << cases[i].spac;
		EXPECT_EQ(lines[i].flags & ML_SPAC_MASK, 0u) << "kind " << cases[i].spac;
	}
}

TEST_F(MapLoadTest, LineIdsFromSpecials)
{
	MapBuilder mb = SquareRoom(true);
	// Line_SetIdentification (7 + 256 * 1, flags 0x02 << 16), TranslucentLine id 9, Plane_Align
	// id in arg 2, Polyobj_StartLine id in arg 3.
	int specials[4][6] = {
		{ 121, 7, 2, 0, 0, 1 }, { 208, 9, 255, 0, 0, 0 }, { 181, 0, 0, 11, 0, 0 }, { 1, 1, 0, 0, 12, 0 },
	};
	for (int i = 0; i < 4; i++)
	{
		mb.Lines[i].special = specials[i][0];
		for (int j = 0; j < 5; j++) mb.Lines[i].args[j] = specials[i][j + 1];
	}
	Load(mb.Wad("MAP01"));
	EXPECT_TRUE(tagManager.LineHasID(0, 263));
	EXPECT_EQ(lines[0].special, 0);
	EXPECT_TRUE(lines[0].flags & 0x20000);
	EXPECT_TRUE(tagManager.LineHasID(1, 9));
	EXPECT_TRUE(tagManager.LineHasID(2, 11));
	EXPECT_TRUE(tagManager.LineHasID(3, 12));
}

TEST_F(MapLoadTest, MapOptionsAddLineFlags)
{
	level.flags2 = LEVEL2_CLIPMIDTEX | LEVEL2_WRAPMIDTEX | LEVEL2_CHECKSWITCHRANGE;
	Load(SquareRoom().Wad("MAP01"));
	EXPECT_EQ(lines[0].flags & (ML_CLIP_MIDTEX | ML_WRAP_MIDTEX | ML_CHECKSWITCHRANGE),
		DWORD(ML_CLIP_MIDTEX | ML_WRAP_MIDTEX | ML_CHECKSWITCHRANGE));
}

TEST_F(MapLoadTest, SharedSidedefRecordMakesIndependentSides)
{
	MapBuilder mb = SquareRoom();
	mb.Lines[1].front = 0;		// lines 0 and 1 share record 0
	mb.Side(mb.Sides[0]);		// five records for four line sides
	std::string out = CaptureConsole([&] { Load(mb.Wad("MAP01")); });
	EXPECT_NE(out.find("Map has 1 unused sidedefs\n"), std::string::npos) << out;
	ASSERT_EQ(numsides, 4);
	EXPECT_NE(lines[0].sidedef[0], lines[1].sidedef[0]);
	lines[0].sidedef[0]->SetTextureXOffset(side_t::mid, 5 * FRACUNIT);
	EXPECT_EQ(lines[1].sidedef[0]->GetTextureXOffset(side_t::mid), 0);
}

TEST_F(MapLoadTest, ZeroLengthLinesAreRemoved)
{
	MapBuilder mb = SquareRoom();
	// A line whose two vertices coincide, between lines 0 and 1, and one with equal indices.
	int dup = mb.Vertex(0, 256);
	MapLine zero = mb.Lines[0];
	zero.v1 = 1;
	zero.v2 = dup;
	zero.front = mb.Side(mb.Sides[0]);
	mb.Lines.insert(mb.Lines.begin() + 1, zero);
	MapLine same = zero;
	same.v2 = 1;
	same.front = mb.Side(mb.Sides[0]);
	mb.Lines.push_back(same);
	std::string out = CaptureConsole([&] { Load(mb.Wad("MAP01")); });
	EXPECT_NE(out.find("Removing 0-length line 1\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Removing 0-length line 5\n"), std::string::npos) << out;
	EXPECT_EQ(numlines, 4);
	EXPECT_TRUE(ForceNodeBuild);
	ASSERT_EQ(linemap.Size(), 4u);
	EXPECT_EQ(linemap[0], 0);
	EXPECT_EQ(linemap[1], 2);
	EXPECT_EQ(linemap[3], 4);
	// The records after the removed one moved down: line 1 is the room's second wall.
	EXPECT_EQ(lines[1].v1->y, 256 * FRACUNIT);
	EXPECT_EQ(lines[1].v2->x, 256 * FRACUNIT);
}

// After a 0-length line is removed, a line without a first side is named by its new index, and
// one without a front sector by its number in the lump.
TEST_F(MapLoadTest, MessagesAfterARemovedLineNumberLinesTheirWay)
{
	MapBuilder mb = SquareRoom();
	MapLine zero = mb.Lines[0];
	zero.v2 = zero.v1;
	zero.front = mb.Side(mb.Sides[0]);
	mb.Lines.insert(mb.Lines.begin(), zero);	// lump line 0, removed
	mb.Lines[2].front = -1;						// lump line 2, line 1
	mb.Sides[mb.Lines[4].front].sector = 9;		// lump line 4, line 3
	std::string out = CaptureConsole([&] { Load(mb.Wad("MAP01")); });
	EXPECT_NE(out.find("Removing 0-length line 0\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Line 1 has no first side.\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Line 4 has no front sector\n"), std::string::npos) << out;
	ASSERT_EQ(numlines, 4);
	EXPECT_EQ(lines[3].frontsector, nullptr);
}

// A level that asks for no automatic sound sequences gives every sector sequence type 0.
TEST_F(MapLoadTest, NoAutoSequencesSetsSequenceTypeZero)
{
	level.flags = LEVEL_SNDSEQTOTALCTRL;
	Load(SquareRoom().Wad("MAP01"));
	EXPECT_EQ(sectors[0].seqType, 0);
}

TEST_F(MapLoadTest, LineWithoutFirstSideGetsSideZero)
{
	MapBuilder mb = SquareRoom();
	mb.Lines[2].front = -1;
	std::string out = CaptureConsole([&] { Load(mb.Wad("MAP01")); });
	EXPECT_NE(out.find("Line 2 has no first side.\n"), std::string::npos) << out;
	ASSERT_NE(lines[2].sidedef[0], nullptr);
	EXPECT_EQ(lines[2].frontsector, &sectors[0]);
}

TEST_F(MapLoadTest, SideWithBadSectorHasNone)
{
	MapBuilder mb = SquareRoom();
	mb.Sides[3].sector = 7;
	std::string out = CaptureConsole([&] { Load(mb.Wad("MAP01")); });
	EXPECT_NE(out.find("Sidedef 3 has a bad sector\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Line 3 has no front sector\n"), std::string::npos) << out;
	EXPECT_EQ(sides[3].sector, nullptr);
	EXPECT_EQ(lines[3].frontsector, nullptr);
}

TEST_F(MapLoadTest, TrailingBytesAreIgnored)
{
	std::vector<ArchiveEntry> lumps = SquareRoom().Lumps("MAP01");
	SetLump(lumps, "VERTEXES", Lump(lumps, "VERTEXES") + "xyz");
	SetLump(lumps, "LINEDEFS", Lump(lumps, "LINEDEFS") + "abcdefghijklm");
	SetLump(lumps, "THINGS", Lump(lumps, "THINGS") + "123456789");
	Load(BuildWad(lumps));
	EXPECT_EQ(numvertexes, 4);
	EXPECT_EQ(numlines, 4);
	EXPECT_EQ(MapThingsConverted.Size(), 1u);
}

// Each row: how the map is damaged and the error that loading it raises.
TEST_F(MapLoadTest, DamagedMapsGiveClearErrors)
{
	struct Case
	{
		const char *what;
		void (*damage)(MapBuilder &mb, std::vector<ArchiveEntry> &lumps);
		const char *error;
	};
	static const Case cases[] = {
		{ "no vertices", [](MapBuilder &, std::vector<ArchiveEntry> &l) { SetLump(l, "VERTEXES", "abc"); },
			"Map has no vertices.\n" },
		{ "no sectors", [](MapBuilder &, std::vector<ArchiveEntry> &l) { SetLump(l, "SECTORS", ""); },
			"Map has no sectors.\n" },
		{ "vertex index", [](MapBuilder &mb, std::vector<ArchiveEntry> &l) {
			mb.Lines[2].v2 = 99; SetLump(l, "LINEDEFS", mb.LinedefsLump()); },
			"Line 2 has invalid vertices: 2 and/or 99.\nThe map only contains 4 vertices." },
		{ "vertex index 0xFFFE", [](MapBuilder &mb, std::vector<ArchiveEntry> &l) {
			mb.Lines[0].v1 = 0xFFFE; SetLump(l, "LINEDEFS", mb.LinedefsLump()); },
			"Line 0 has invalid vertices: 65534 and/or 1.\nThe map only contains 4 vertices." },
		{ "front sidedef index", [](MapBuilder &mb, std::vector<ArchiveEntry> &l) {
			mb.Lines[1].front = 40; SetLump(l, "LINEDEFS", mb.LinedefsLump()); },
			"Line 1 has invalid sidedefs: 40 and/or -1.\nThe map only contains 4 sidedefs." },
		{ "back sidedef index", [](MapBuilder &mb, std::vector<ArchiveEntry> &l) {
			mb.Lines[3].back = 4; SetLump(l, "LINEDEFS", mb.LinedefsLump()); },
			"Line 3 has invalid sidedefs: 3 and/or 4.\nThe map only contains 4 sidedefs." },
		{ "sides cut off", [](MapBuilder &mb, std::vector<ArchiveEntry> &l) {
			SetLump(l, "SIDEDEFS", mb.SidedefsLump().substr(0, 30 * 3 + 12)); },
			"Line 3 has invalid sidedefs: 3 and/or -1.\nThe map only contains 3 sidedefs." },
	};
	for (const Case &c : cases)
	{
		MapBuilder mb = SquareRoom();
		std::vector<ArchiveEntry> lumps = mb.Lumps("MAP01");
		c.damage(mb, lumps);
		TempDir local;
		MountWads(local, { BuildWad(lumps) });
		std::unique_ptr<MapData> m(P_OpenMapData("MAP01", false));
		ASSERT_NE(m, nullptr) << c.what;
		std::string error;
		CaptureConsole([&] { error = ErrorOf([&] { P_LoadBinaryMap(m.get()); }); });
		EXPECT_EQ(error, c.error) << c.what;
		m.reset();
		P_FreeLevelData();
		Wads.DeleteAll();
	}
}

//==========================================================================
//
// Textures
//
//==========================================================================

TEST_F(MapLoadTest, MissingFlatIsReportedTwentyTimesThenSummarised)
{
	MapBuilder mb = SquareRoom();
	mb.Sectors[0].floorpic = "NOPE";
	for (int i = 0; i < 24; i++)
	{
		MapSector extra;
		extra.floorpic = "NOPE";
		mb.Sector(extra);
	}
	std::string out = CaptureConsole([&] { Load(mb.Wad("MAP01")); });
	size_t count = 0;
	for (size_t pos = 0; (pos = out.find("Unknown floor texture 'NOPE' in sector ", pos)) != std::string::npos; pos++) count++;
	EXPECT_EQ(count, 20u) << out;
	EXPECT_NE(out.find("Unknown floor texture 'NOPE' in sector 19\n"), std::string::npos);
	EXPECT_EQ(out.find("in sector 20\n"), std::string::npos);
	EXPECT_NE(out.find("Missing texture 'NOPE' is used 5 more times\n"), std::string::npos) << out;
	EXPECT_EQ(sectors[24].GetTexture(sector_t::floor), TexMan.GetDefaultTexture());
}

TEST_F(MapLoadTest, MissingWallTextureNamesEveryLineSide)
{
	MapBuilder mb = SquareRoom();
	mb.Sides[2].mid = "GONE";
	mb.Lines[3].back = 2;		// record 2 is also the back of line 3, as its own side
	mb.Lines[3].flags = 4;
	std::string out = CaptureConsole([&] { Load(mb.Wad("MAP01")); });
	EXPECT_NE(out.find("Unknown middle texture 'GONE' on first side of linedef 2\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Unknown middle texture 'GONE' on second side of linedef 3\n"), std::string::npos) << out;
}

TEST_F(MapLoadTest, StaticInitColours)
{
	// Each row: bottom (fog) and top (light) names, and the resulting light and fade colours.
	static const struct { const char *fog, *light; uint32_t color, fade; } cases[] = {
		{ "00FF00", "-", 0xffffff, 0x00ff00 },
		{ "-", "#FF0000", 0xffffff, 0x000000 },		// no intensity letter: no light colour
		{ "-", "#FF0000M", 0xff0000, 0x000000 },
		{ "#0000FFZ", "#00FF00A", 0xffffff, 0x0000ff },
		{ "1", "-", 0xffffff, 0x000000 },				// one digit is not a colour
		{ "WALL0", "#X0X0X0C", 0x000000, 0x000000 },	// non-digits count as 0
	};
	for (const auto &c : cases)
	{
		MapBuilder mb = SquareRoom(true);
		mb.Sectors[0].tag = 3;
		mb.Lines[0].special = 190;
		mb.Lines[0].args[0] = 3;
		mb.Lines[0].args[1] = 1;
		mb.Sides[0].bottom = c.fog;
		mb.Sides[0].top = c.light;
		TempDir local;
		MountWads(local, { mb.Wad("MAP01") });
		std::unique_ptr<MapData> m(P_OpenMapData("MAP01", false));
		P_LoadBinaryMap(m.get());
		EXPECT_EQ(sectors[0].ColorMap->Color.d & 0xffffff, c.color) << c.fog << " " << c.light;
		EXPECT_EQ(sectors[0].ColorMap->Fade.d & 0xffffff, c.fade) << c.fog << " " << c.light;
		m.reset();
		P_FreeLevelData();
		Wads.DeleteAll();
	}
}

TEST_F(MapLoadTest, StaticInitLightIntensityGoesToAlpha)
{
	MapBuilder mb = SquareRoom(true);
	mb.Sectors[0].tag = 3;
	mb.Lines[0].special = 190;
	mb.Lines[0].args[0] = 3;
	mb.Lines[0].args[1] = 1;
	mb.Sides[0].top = "#FF0000M";
	Load(mb.Wad("MAP01"));
	// The colour map holds the RGB part; the letter M (12) is intensity 12 × 255 / 25.
	EXPECT_EQ(sectors[0].ColorMap->Color.d & 0xffffff, 0xff0000u);
	EXPECT_EQ(sides[0].GetTexture(side_t::top), FNullTextureID());
}

TEST_F(MapLoadTest, TransferHeightsColourMaps)
{
	MapBuilder mb = SquareRoom(true);
	mb.Lines[0].special = 209;
	mb.Sides[0].bottom = "WATERMAP";
	mb.Sides[0].mid = "WALL0";
	mb.Sides[0].top = "FF8000";
	Load(mb.Wad("MAP01"));
	EXPECT_EQ(sectors[0].bottommap, 0x80004FA5u);
	EXPECT_EQ(sectors[0].midmap, 0u);
	EXPECT_EQ(sectors[0].topmap, 0xFF8000u);
	EXPECT_EQ(sides[0].GetTexture(side_t::mid), TexMan.CheckForTexture("WALL0", TEXUSE_Wall));
	EXPECT_EQ(sides[0].GetTexture(side_t::bottom), FNullTextureID());
}

TEST_F(MapLoadTest, ThreeDFloorAlphaInTopTexture)
{
	MapBuilder mb = SquareRoom(true);
	mb.Lines[0].special = 160;
	mb.Sides[0].top = "#128";
	Load(mb.Wad("MAP01"));
	EXPECT_EQ(sides[0].GetTexture(side_t::top).GetIndex(), -128);
}

TEST_F(MapLoadTest, TranslucentLineAlpha)
{
	MapBuilder mb = SquareRoom(true);
	// Line 0 makes itself half translucent and additive; line 1 gives lines with id 5 alpha 51
	// (its own first argument gives it that id too); line 2 carries id 5, line 3 none.
	mb.Lines[0].special = 208;
	mb.Lines[0].args[1] = 128;
	mb.Lines[0].args[2] = 1;
	mb.Lines[1].special = 208;
	mb.Lines[1].args[0] = 5;
	mb.Lines[1].args[1] = 51;
	mb.Lines[2].special = 121;
	mb.Lines[2].args[0] = 5;
	Load(mb.Wad("MAP01"));
	EXPECT_EQ(lines[0].Alpha, 128 * FRACUNIT / 255);
	EXPECT_TRUE(lines[0].flags & ML_ADDTRANS);
	EXPECT_EQ(lines[0].special, 0);
	EXPECT_EQ(lines[1].Alpha, 51 * FRACUNIT / 255);
	EXPECT_EQ(lines[2].Alpha, 51 * FRACUNIT / 255);
	EXPECT_EQ(lines[3].Alpha, FRACUNIT);
	EXPECT_FALSE(lines[2].flags & ML_ADDTRANS);
}

// A map without a script lump takes a translucent line's amount from a 65536-byte table named by
// the middle texture: the colour the table gives black over white, additive when white over black
// stays full red. Each row: whether the map has a script lump, the middle name, and the texture,
// alpha and additive flag that result (the translated line asks for 168 of its own).
TEST_F(MapLoadTest, TranslucentLineTables)
{
	const FPalette savedpalette = GPalette;
	UseDistinctPalette();		// entry i has red i
	const int white = GPalette.NearestWhite, black = GPalette.NearestBlack;
	ASSERT_NE(white, black);
	auto table = [&](int overwhite, int overblack) {
		std::string t(65536, '\x01');
		t[black * 256 + white] = char(overwhite);
		t[white * 256 + black] = char(overblack);
		return t;
	};
	std::vector<ArchiveEntry> lumps = SquareRoom().Lumps("MAP01");
	lumps.push_back({ "TRANS40", table(102, 200) });
	lumps.push_back({ "ADDTAB", table(96, 255) });
	lumps.push_back({ "SHORTTAB", std::string(65535, '\x01') });
	Mount({ BuildWad(lumps) });
	map.reset(P_OpenMapData("MAP01", false));
	ASSERT_NE(map, nullptr);
	CaptureConsole([&] { P_LoadBinaryMap(map.get()); });

	const FTextureID none = FNullTextureID(), unknown = TexMan.GetDefaultTexture();
	const struct { bool script; const char *mid; FTextureID tex; int alpha; bool additive; } cases[] = {
		{ false, "tranmap", none, 168, false },
		{ false, "TRANS40", none, 102, false },
		{ false, "ADDTAB", none, 96, true },
		{ false, "SHORTTAB", unknown, 168, false },	// not a table: a texture, and unknown
		{ true, "TRANS40", unknown, 168, false },		// a script map has no tables
		{ false, "WALL0", TexMan.CheckForTexture("WALL0", TEXUSE_Wall), 168, false },
	};
	for (const auto &c : cases)
	{
		line_t &ld = lines[0];
		ld.special = TranslucentLine;
		ld.args[0] = 0;
		ld.args[1] = 168;
		ld.args[2] = 0;
		ld.Alpha = FRACUNIT;
		ld.flags &= ~ML_ADDTRANS;
		intmapsidedef_t msd;
		msd.toptexture = msd.bottomtexture = "-";
		msd.midtexture = c.mid;
		short alpha = SHRT_MIN;
		FMissingTextureTracker missing;
		CaptureConsole([&] {
			P_ProcessSideTextures(!c.script, ld.sidedef[0], ld.frontsector, &msd, TranslucentLine, 0, &alpha, missing);
			P_FinishLoadingLineDef(&ld, alpha);
		});
		EXPECT_EQ(ld.sidedef[0]->GetTexture(side_t::mid), c.tex) << c.mid;
		EXPECT_EQ(ld.Alpha, c.alpha * FRACUNIT / 255) << c.mid;
		EXPECT_EQ(!!(ld.flags & ML_ADDTRANS), c.additive) << c.mid;
		EXPECT_EQ(ld.special, 0) << c.mid;
	}
	GPalette = savedpalette;
}

TEST_F(MapLoadTest, KestelLaserWallsAreRaisedPerSide)
{
	gameinfo.gametype = GAME_Kestel;
	MapBuilder mb = SquareRoom();
	mb.Sides[0].mid = "LASERB01";
	mb.Sides[0].yoff = 10;
	mb.Lines[1].front = 0;
	Load(mb.Wad("MAP01"));
	EXPECT_EQ(lines[0].sidedef[0]->GetTextureYOffset(side_t::mid), 112 * FRACUNIT);
	EXPECT_EQ(lines[1].sidedef[0]->GetTextureYOffset(side_t::mid), 214 * FRACUNIT);
}

//==========================================================================
//
// Things
//
//==========================================================================

// Each row: the game, the classic options, and the skill filter and flags that result.
TEST_F(MapLoadTest, ClassicThingOptions)
{
	static const struct { int game; int options; WORD skills; DWORD flags; } cases[] = {
		{ GAME_Tolm, 0x7, 0x1F, 0x7E0 },
		{ GAME_Tolm, 0x0, 0x00, 0x7E0 },
		{ GAME_Tolm, 0x1, 0x03, 0x7E0 },
		{ GAME_Tolm, 0x2, 0x04, 0x7E0 },
		{ GAME_Tolm, 0x4, 0x18, 0x7E0 },
		{ GAME_Tolm, 0x8, 0x00, 0x7E8 },
		{ GAME_Tolm, 0x10, 0x00, 0x6E0 },
		{ GAME_Tolm, 0x20, 0x00, 0x3E0 },
		{ GAME_Tolm, 0x40, 0x00, 0x5E0 },
		{ GAME_Tolm, 0x80, 0x00, 0x27E0 },
		{ GAME_Tolm, 0x1E7, 0x1F, 0x7E0 },
		{ GAME_Kestel, 0x20, 0x00, 0x7E8 },
		{ GAME_Kestel, 0x8, 0x00, 0x47E0 },
		{ GAME_Kestel, 0x340, 0x00, 0x3FE0 },
	};
	for (const auto &c : cases)
	{
		gameinfo.gametype = c.game;
		MapBuilder mb = SquareRoom();
		mb.Things[0].flags = c.options;
		TempDir local;
		MountWads(local, { mb.Wad("MAP01") });
		std::unique_ptr<MapData> m(P_OpenMapData("MAP01", false));
		P_LoadBinaryMap(m.get());
		ASSERT_EQ(MapThingsConverted.Size(), 1u);
		const FMapThing &mt = MapThingsConverted[0];
		EXPECT_EQ(mt.SkillFilter, c.skills) << "game " << c.game << " options " << c.options;
		EXPECT_EQ(mt.flags, c.flags) << "game " << c.game << " options " << c.options;
		EXPECT_EQ(mt.ClassFilter, 0xFFFF);
		EXPECT_EQ(mt.RenderStyle, 14u);
		EXPECT_EQ(mt.alpha, -1);
		EXPECT_EQ(mt.health, 1);
		EXPECT_EQ(mt.gravity, FRACUNIT);
		EXPECT_EQ(mt.FloatbobPhase, -1);
		m.reset();
		P_FreeLevelData();
		Wads.DeleteAll();
	}
}

TEST_F(MapLoadTest, ExtendedThingRecord)
{
	TolmEdMap[3001] = FTolmEdEntry{ nullptr, 5, 0, { 0, 0, 0, 0, 0 } };
	MapBuilder mb = SquareRoom(true);
	MapThing t;
	t.tid = 17;
	t.x = -64;
	t.y = 32;
	t.z = 24;
	t.angle = 270;
	t.type = 3001;
	t.flags = 0x2 | 0x40 | 0x8 | 0x10 | 0x200;	// middle skill, class 2, ambush, dormant, coop
	t.special = 80;
	t.args[0] = 1;
	t.args[4] = 200;
	mb.Thing(t);
	Load(mb.Wad("MAP01"));
	ASSERT_EQ(MapThingsConverted.Size(), 2u);
	const FMapThing &mt = MapThingsConverted[1];
	EXPECT_EQ(mt.thingid, 17);
	EXPECT_EQ(mt.x, -64 * FRACUNIT);
	EXPECT_EQ(mt.z, 24 * FRACUNIT);
	EXPECT_EQ(mt.angle, 270);
	EXPECT_EQ(mt.SkillFilter, 4);
	EXPECT_EQ(mt.ClassFilter, 2);
	EXPECT_EQ(mt.flags, DWORD(0x8 | 0x10 | 0x200));
	EXPECT_EQ(mt.special, 80);
	EXPECT_EQ(mt.args[4], 200);
	EXPECT_EQ(mt.info, TolmEdMap.CheckKey(3001));
	EXPECT_EQ(MapThingsConverted[0].info, nullptr);
}

// The extended record's flags are 16 bits: its top bit stays bit 15 and sets none of the loaded
// flags above it (0x80000 would make the thing count as a secret).
TEST_F(MapLoadTest, ExtendedThingFlagsStayInSixteenBits)
{
	MapBuilder mb = SquareRoom(true);
	MapThing t;
	t.type = 3001;
	t.flags = 0x8000 | 0x4000 | 0x7;
	mb.Thing(t);
	Load(mb.Wad("MAP01"));
	ASSERT_EQ(MapThingsConverted.Size(), 2u);
	const FMapThing &mt = MapThingsConverted[1];
	EXPECT_EQ(mt.flags, DWORD(0x8000 | MTF_STANDSTILL));
	EXPECT_EQ(mt.flags & MTF_SECRET, 0u);
	EXPECT_EQ(mt.SkillFilter, 0x1F);
}

// A sector under the sky, or one whose special's low byte is Sector_Outside, takes the level's
// outside fog, but only when the level has one; every other sector the level's fade. Each row: the
// outside fog, the ceiling flat, the special, and whether the outside fog map results.
TEST_F(MapLoadTest, OutsideSectorsTakeTheOutsideFog)
{
	const FTextureID savedsky = skyflatnum;
	TexMan.AddTexture(testsupport::NewSolidTexture("F_SKY1", TEXUSE_Flat, 64, 64));
	skyflatnum = TexMan.CheckForTexture("F_SKY1", TEXUSE_Flat);
	const DWORD nofog = 0xff000000, fog = 0x203040, fade = 0x101010;
	const struct { DWORD outsidefog; const char *ceiling; int special; bool outside; } cases[] = {
		{ fog, "F_SKY1", 0, true },
		{ nofog, "F_SKY1", 0, false },
		{ fog, "CEIL0", 0, false },
		{ fog, "CEIL0", Sector_Outside, true },
		{ fog, "CEIL0", Sector_Outside + 256, true },
		{ nofog, "CEIL0", Sector_Outside, false },
	};
	for (const auto &c : cases)
	{
		level.outsidefog = c.outsidefog;
		level.fadeto = fade;
		MapBuilder mb = SquareRoom(true);
		mb.Sectors[0].ceilingpic = c.ceiling;
		mb.Sectors[0].special = c.special;
		Load(mb.Wad("MAP01"));
		const FDynamicColormap *cm = sectors[0].ColorMap;
		ASSERT_NE(cm, nullptr);
		EXPECT_EQ(cm->Color.d & 0xffffff, 0xffffffu) << c.ceiling << " " << c.special;
		EXPECT_EQ(cm->Fade.d & 0xffffff, c.outside ? fog : fade) << c.ceiling << " " << c.special;
		Unload();
	}
	skyflatnum = savedsky;
}

// A third-game map definition given by number keeps only the thing flags that game knew
// (0x718) and reads a line's ID from its first argument alone, without flags.
TEST_F(MapLoadTest, NumberedThirdGameMapsKeepTheirOwnBits)
{
	level.flags2 = LEVEL2_SORVUMAPNUMBERED;
	MapBuilder mb = SquareRoom(true);
	MapThing t;
	t.type = 3001;
	t.flags = 0x1 | 0x20 | 0x8 | 0x10 | 0x100 | 0x200 | 0x400 | 0x800 | 0x2000;
	mb.Thing(t);
	mb.Lines[0].special = 121;
	mb.Lines[0].args[0] = 7;
	mb.Lines[0].args[1] = 2;
	mb.Lines[0].args[4] = 1;
	Load(mb.Wad("MAP01"));
	ASSERT_EQ(MapThingsConverted.Size(), 2u);
	const FMapThing &mt = MapThingsConverted[1];
	EXPECT_EQ(mt.flags, DWORD(0x718));
	EXPECT_EQ(mt.SkillFilter, 0x3);
	EXPECT_EQ(mt.ClassFilter, 0x1);
	EXPECT_TRUE(tagManager.LineHasID(0, 7));
	EXPECT_FALSE(tagManager.LineHasID(0, 263));
	EXPECT_EQ(lines[0].flags & 0xff0000, 0u);
	EXPECT_EQ(lines[0].special, 0);
}

//==========================================================================
//
// The lump set
//
//==========================================================================

TEST_F(MapLoadTest, LumpSlotsAndNextLabel)
{
	std::vector<ArchiveEntry> lumps = SquareRoom().Lumps("MAP01", false);
	for (auto &l : TwoRoomsWithDoor(true).Lumps("MAP02")) lumps.push_back(l);
	Mount({ BuildWad(lumps) });

	std::unique_ptr<MapData> m1(P_OpenMapData("MAP01", true));
	ASSERT_NE(m1, nullptr);
	EXPECT_TRUE(m1->InWad);
	EXPECT_FALSE(m1->HasBehavior);
	EXPECT_EQ(m1->Size(ML_VERTEXES), 16u);
	EXPECT_EQ(m1->Size(ML_NODES), 0u);
	EXPECT_EQ(m1->Size(ML_BEHAVIOR), 0u);
	EXPECT_EQ(m1->Size(13), 0u);
	EXPECT_EQ(std::string(m1->MapLumps[ML_SECTORS].Name, 7), "SECTORS");
	EXPECT_EQ(m1->lumpnum, Wads.CheckNumForName("MAP01"));

	std::unique_ptr<MapData> m2(P_OpenMapData("MAP02", true));
	ASSERT_NE(m2, nullptr);
	EXPECT_TRUE(m2->HasBehavior);
	EXPECT_EQ(m2->Size(ML_BEHAVIOR), 32u);
	EXPECT_FALSE(P_CheckMapData("MAP03"));
	EXPECT_TRUE(P_CheckMapData("map02"));
}

TEST_F(MapLoadTest, MissingRequiredLump)
{
	std::vector<ArchiveEntry> lumps = SquareRoom().Lumps("MAP01");
	lumps.erase(lumps.begin() + 3);		// SIDEDEFS
	Mount({ BuildWad(lumps) });
	EXPECT_EQ(P_OpenMapData("MAP01", true), nullptr);
	EXPECT_EQ(ErrorOf([] { delete P_OpenMapData("MAP01", false); }), "'SIDEDEFS' not found in MAP01\n");
}

// Lumps that run out before every required one was seen leave the map incomplete, wherever the
// map is kept: plain lumps at the end of the directory, a "maps/" WAD, a "file:" WAD.
TEST_F(MapLoadTest, LumpsEndingBeforeARequiredOne)
{
	std::vector<ArchiveEntry> lumps = SquareRoom().Lumps("MAP01");
	std::vector<ArchiveEntry> short3(lumps.begin(), lumps.begin() + 3);		// label THINGS LINEDEFS
	std::vector<ArchiveEntry> labelonly(lumps.begin(), lumps.begin() + 1);
	struct Case
	{
		std::string image;		// the file mounted
		std::string mapname;
		const char *error;
	};
	std::string single = dir.AddFile("labelonly.wad", BuildWad(labelonly));
	const Case cases[] = {
		{ BuildWad(short3), "MAP01", "'SIDEDEFS' not found in MAP01\n" },
		{ BuildZip({ MakeZipEntry("maps/map01.wad", BuildWad(short3)) }), "MAP01", "'SIDEDEFS' not found in MAP01\n" },
		{ BuildWad({ { "OTHER", "x" } }), "file:" + single, "'THINGS' not found in MAP01\n" },
	};
	for (const Case &c : cases)
	{
		TempDir mounted;
		MountWads(mounted, { c.image });
		const char *name = c.mapname.c_str();
		P_AllowFileMap(name);
		EXPECT_EQ(P_OpenMapData(name, true), nullptr) << name;
		EXPECT_FALSE(P_CheckMapData(name)) << name;
		EXPECT_EQ(ErrorOf([name] { delete P_OpenMapData(name, false); }), c.error) << name;
		Wads.DeleteAll();
	}
}

TEST_F(MapLoadTest, EmptyBehaviorStillMeansExtended)
{
	std::vector<ArchiveEntry> lumps = SquareRoom().Lumps("MAP01");
	lumps.push_back({ "BEHAVIOR", "" });
	Mount({ BuildWad(lumps) });
	std::unique_ptr<MapData> m(P_OpenMapData("MAP01", true));
	ASSERT_NE(m, nullptr);
	EXPECT_TRUE(m->HasBehavior);
}

TEST_F(MapLoadTest, TextMapLumps)
{
	Mount({ BuildWad({ { "MAP01", "" }, { "TEXTMAP", "namespace = \"x\";" }, { "ZNODES", "Z" },
		{ "UNKNOWN", "?" }, { "BEHAVIOR", "B" }, { "ENDMAP", "" }, { "MAP02", "" }, { "TEXTMAP", "" } }) });
	std::unique_ptr<MapData> m(P_OpenMapData("MAP01", true));
	ASSERT_NE(m, nullptr);
	EXPECT_TRUE(m->isText);
	EXPECT_TRUE(m->HasBehavior);
	EXPECT_EQ(m->Size(ML_TEXTMAP), 16u);
	EXPECT_EQ(m->Size(ML_GLZNODES), 1u);
	EXPECT_EQ(ErrorOf([] { delete P_OpenMapData("MAP02", true); }), "Invalid map definition for MAP02");
}

TEST_F(MapLoadTest, MapsInsideArchivesAndFiles)
{
	std::string inner = TwoRoomsWithDoor(true).Wad("MAP01");
	std::string pk3 = BuildZip({ MakeZipEntry("maps/map01.wad", inner), MakeZipEntry("maps/longmapname.wad", inner) });
	// The pk3 is loaded after the plain map, so its copy wins; loaded before, the plain one does.
	Mount({ SquareRoom().Wad("MAP01"), pk3 });
	std::unique_ptr<MapData> m(P_OpenMapData("MAP01", true));
	ASSERT_NE(m, nullptr);
	EXPECT_FALSE(m->InWad);
	EXPECT_TRUE(m->HasBehavior);
	m.reset(P_OpenMapData("longmapname", true));
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(std::string(m->MapLumps[0].Name, 5), "MAP01");
	m.reset();
	Wads.DeleteAll();

	TempDir other;
	MountWads(other, { pk3, SquareRoom().Wad("MAP01") });
	m.reset(P_OpenMapData("MAP01", true));
	ASSERT_NE(m, nullptr);
	EXPECT_TRUE(m->InWad);
	EXPECT_FALSE(m->HasBehavior);

	// A map file on disk opens only once the user has named it.
	std::string path = dir.AddFile("single.wad", inner);
	const std::string filemap = "file:" + path;
	std::string refused = CaptureConsole([&] { EXPECT_EQ(P_OpenMapData(filemap.c_str(), false), nullptr); });
	EXPECT_EQ(refused, "Refused to open " + filemap + ": only the user may name a map file on disk\n");
	EXPECT_FALSE(P_CheckMapData(filemap.c_str()));
	P_AllowFileMap(filemap.c_str());
	m.reset(P_OpenMapData(filemap.c_str(), true));
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->lumpnum, -1);
	EXPECT_EQ(m->Size(ML_LINEDEFS), 14u * 16u);
	P_AllowFileMap("file:/no/such/file.wad");
	EXPECT_EQ(P_OpenMapData("file:/no/such/file.wad", true), nullptr);
}

TEST_F(MapLoadTest, ChecksumIgnoresVerticesAndNodes)
{
	MapBuilder a = SquareRoom();
	MapBuilder b = SquareRoom();
	b.Vertices[2].x = 300;
	MapBuilder c = SquareRoom();
	c.Things[0].x = 100;
	Mount({ a.Wad("MAP01"), b.Wad("MAP02"), c.Wad("MAP03") });
	BYTE sum[3][16];
	const char *names[3] = { "MAP01", "MAP02", "MAP03" };
	for (int i = 0; i < 3; i++)
	{
		std::unique_ptr<MapData> m(P_OpenMapData(names[i], true));
		ASSERT_NE(m, nullptr);
		m->GetChecksum(sum[i]);
	}
	// The label's name is not hashed (its lump is empty), so the first two agree.
	EXPECT_EQ(memcmp(sum[0], sum[1], 16), 0);
	EXPECT_NE(memcmp(sum[0], sum[2], 16), 0);
}

//==========================================================================
//
// Zones, script lump, polyobject spots
//
//==========================================================================

TEST_F(MapLoadTest, SoundZonesStopAtBoundaryLines)
{
	// Each row: which door lines are zone boundaries, and the zone count.
	static const struct { bool a, b; int zones; } cases[] = {
		{ false, false, 1 }, { true, false, 2 }, { true, true, 3 },
	};
	for (const auto &c : cases)
	{
		MapBuilder mb = TwoRoomsWithDoor(true);
		TempDir local;
		MountWads(local, { mb.Wad("MAP01") });
		std::unique_ptr<MapData> m(P_OpenMapData("MAP01", false));
		P_LoadBinaryMap(m.get());
		// The extended flags have only 16 bits; the boundary flag is set after loading.
		if (c.a) lines[DoorLineA].flags |= ML_ZONEBOUNDARY;
		if (c.b) lines[DoorLineB].flags |= ML_ZONEBOUNDARY;
		LineLists grouped;
		P_FloodZones();
		EXPECT_EQ(numzones, c.zones) << c.a << c.b;
		EXPECT_EQ(sectors[0].ZoneNumber, 0);
		EXPECT_EQ(sectors[2].ZoneNumber, c.zones - 1);
		EXPECT_EQ(zones[0], DefaultEnvironments[0]);
		m.reset();
		P_FreeLevelData();
		Wads.DeleteAll();
	}
}

// Zone numbers are 16 bits with 0xFFFF for none: a level with more separate areas than that
// gives the areas past the last number that number, and the flood ends.
TEST_F(MapLoadTest, SoundZoneNumbersStopAtTheLastOne)
{
	const int count = 0x10000 + 2;
	std::vector<sector_t> many(count);
	memset((void *)many.data(), 0, sizeof(sector_t) * count);
	for (sector_t &sec : many) sec.ZoneNumber = 0xFFFF;
	// The last two sectors are one area, joined by a two-sided line.
	side_t sidepair[2];
	memset((void *)sidepair, 0, sizeof(sidepair));
	line_t joint;
	memset((void *)&joint, 0, sizeof(joint));
	joint.sidedef[0] = &sidepair[0];
	joint.sidedef[1] = &sidepair[1];
	joint.frontsector = &many[count - 2];
	joint.backsector = &many[count - 1];
	line_t *list[1] = { &joint };
	for (int i = count - 2; i < count; i++)
	{
		many[i].linecount = 1;
		many[i].lines = list;
	}
	sectors = many.data();
	numsectors = count;
	P_FloodZones();
	sectors = nullptr;
	numsectors = 0;
	EXPECT_EQ(numzones, 0xFFFF);
	EXPECT_EQ(many[0].ZoneNumber, 0);
	EXPECT_EQ(many[0xFFFD].ZoneNumber, 0xFFFD);
	for (int i = 0xFFFE; i < count; i++) EXPECT_EQ(many[i].ZoneNumber, 0xFFFE) << i;
}

TEST_F(MapLoadTest, UnknownSoundEnvironmentFallsBack)
{
	level.DefaultEnvironment = 0x0102;
	Load(SquareRoom().Wad("MAP01"));
	LineLists grouped;
	std::string out = CaptureConsole([] { P_FloodZones(); });
	EXPECT_EQ(out, "Sound environment 1, 2 not found\n");
	EXPECT_EQ(numzones, 1);
	EXPECT_EQ(zones[0], DefaultEnvironments[0]);
}

TEST_F(MapLoadTest, ScriptLumpLoadsOrUnloadsAll)
{
	Load(SquareRoom(true).Wad("MAP01"));
	P_LoadBehavior(map.get());
	EXPECT_EQ(FBehavior::StaticModuleCount(), 1);
	Unload();

	std::vector<ArchiveEntry> lumps = SquareRoom(true).Lumps("MAP01");
	// Too short to be a module: refused at once, and the map runs without scripts.
	SetLump(lumps, "BEHAVIOR", std::string("ACS\0junk", 8));
	TempDir local;
	MountWads(local, { BuildWad(lumps) });
	std::unique_ptr<MapData> m(P_OpenMapData("MAP01", false));
	std::string out = CaptureConsole([&] { P_LoadBehavior(m.get()); });
	EXPECT_EQ(out, "BEHAVIOR: invalid ACS module\n");
	EXPECT_EQ(FBehavior::StaticModuleCount(), 0);
	m.reset();
	Unload();

	// A module whose header is good but whose directory lies outside it: all modules go.
	std::string damaged(32, '\0');
	damaged[0] = 'A', damaged[1] = 'C', damaged[2] = 'S', damaged[4] = 0x40;
	lumps = SquareRoom(true).Lumps("MAP01");
	SetLump(lumps, "BEHAVIOR", damaged);
	TempDir other;
	MountWads(other, { BuildWad(lumps) });
	m.reset(P_OpenMapData("MAP01", false));
	out = CaptureConsole([&] { P_LoadBehavior(m.get()); });
	EXPECT_EQ(out, "BEHAVIOR: damaged ACS module: the script directory lies outside the module\nACS scripts unloaded.\n");
	EXPECT_EQ(FBehavior::StaticModuleCount(), 0);
}

TEST_F(MapLoadTest, PolyobjectSpots)
{
	TolmEdMap[9300] = FTolmEdEntry{ nullptr, SMT_PolyAnchor, 0, { 0, 0, 0, 0, 0 } };
	TolmEdMap[9301] = FTolmEdEntry{ nullptr, SMT_PolySpawn, 0, { 0, 0, 0, 0, 0 } };
	// Both harmful spawn kinds are start spots too; a sequence override is no spot.
	TolmEdMap[9302] = FTolmEdEntry{ nullptr, SMT_PolySpawnCrush, 0, { 0, 0, 0, 0, 0 } };
	TolmEdMap[9303] = FTolmEdEntry{ nullptr, SMT_PolySpawnHurt, 0, { 0, 0, 0, 0, 0 } };
	TolmEdMap[9304] = FTolmEdEntry{ nullptr, SMT_SSeqOverride, 0, { 0, 0, 0, 0, 0 } };
	MapBuilder extended = PolyobjectMap();
	for (int type : { 9302, 9303, 9304 })
	{
		MapThing t;
		t.type = type;
		t.x = t.y = 32 * (type - 9300);
		t.angle = type - 9300;
		t.flags = 0x7E7;
		extended.Thing(t);
	}
	Load(extended.Wad("MAP01"));
	TArray<FNodeBuilder::FPolyStart> spots, anchors;
	P_GetPolySpots(map.get(), spots, anchors);
	ASSERT_EQ(anchors.Size(), 1u);
	ASSERT_EQ(spots.Size(), 3u);
	EXPECT_EQ(anchors[0].polynum, 1);
	EXPECT_EQ(anchors[0].x, 1056 * FRACUNIT);
	EXPECT_EQ(spots[0].x, 256 * FRACUNIT);
	EXPECT_EQ(spots[1].polynum, 2);
	EXPECT_EQ(spots[1].x, 64 * FRACUNIT);
	EXPECT_EQ(spots[2].polynum, 3);
	EXPECT_EQ(spots[2].y, 96 * FRACUNIT);
	EXPECT_TRUE(tagManager.LineHasID(4, 0));

	// The same things in a classic map give no spots.
	MapBuilder classic = PolyobjectMap();
	classic.Extended = false;
	Unload();
	TempDir local;
	MountWads(local, { classic.Wad("MAP01") });
	std::unique_ptr<MapData> m(P_OpenMapData("MAP01", false));
	P_LoadBinaryMap(m.get());
	spots.Clear();
	anchors.Clear();
	P_GetPolySpots(m.get(), spots, anchors);
	EXPECT_EQ(spots.Size() + anchors.Size(), 0u);
}

TEST_F(MapLoadTest, PointInSectorAfterBuildingNodes)
{
	Load(TwoRoomsWithDoor().Wad("MAP01"));
	FNodeBuilder::FLevel lev = { vertexes, numvertexes, sides, numsides, lines, numlines, 0, 0, 0, 0 };
	lev.FindMapBounds();
	TArray<FNodeBuilder::FPolyStart> spots, anchors;
	{
		FNodeBuilder builder(lev, spots, anchors, false);
		delete[] vertexes;
		vertexes = nullptr;
		builder.Extract(nodes, numnodes, segs, glsegextras, numsegs, subsectors, numsubsectors, vertexes, numvertexes);
	}
	gamenodes = nodes;
	numgamenodes = numnodes;
	P_ResetPointLocator();
	gamesubsectors = subsectors;
	numgamesubsectors = numsubsectors;
	P_GroupLines(false);

	// Each row: a point and the sector holding it.
	static const struct { int x, y, sector; } cases[] = {
		{ 128, 128, 0 }, { 10, 250, 0 }, { 270, 128, 1 }, { 400, 128, 2 }, { 540, 5, 2 },
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(P_PointInSector(c.x * FRACUNIT, c.y * FRACUNIT), &sectors[c.sector]) << c.x << "," << c.y;
	}
}

TEST_F(MapLoadTest, FreeLevelDataEmptiesEverything)
{
	Load(TwoRoomsWithDoor().Wad("MAP01"));
	P_FreeLevelData();
	EXPECT_EQ(sectors, nullptr);
	EXPECT_EQ(lines, nullptr);
	EXPECT_EQ(sides, nullptr);
	EXPECT_EQ(vertexes, nullptr);
	EXPECT_EQ(numsectors + numlines + numsides + numvertexes, 0);
	P_FreeLevelData();
}

// A sound sequence still running when its level goes names a sector that no longer exists; the
// freeing stops every sequence, without its stop sound.
TEST(FreeLevelData, StopsTheSoundSequences)
{
	SoundLevel snd(ResourcesPath(), { "DSHUM", "DSSTOP" }, "hum dshum\nstop dsstop\n",
		":Hum\n playrepeat hum\n stopsound stop\nend\n");
	ASSERT_TRUE(snd.ok) << snd.error;
	ASSERT_NE(SN_StartSequence(&sectors[0], 1, "Hum", 0), nullptr);
	snd.Tic();
	ASSERT_EQ(ActiveSequences, 1);
	size_t started = snd.Started().size();
	P_FreeLevelData();
	EXPECT_EQ(DSeqNode::FirstSequence(), nullptr);
	EXPECT_EQ(ActiveSequences, 0);
	snd.Tic();
	EXPECT_EQ(snd.Started().size(), started) << "no stop sound";
}

// The shutdown of the play code also lets go of the sprite frames and the skins that the start-up
// built for it, so that nothing of them outlives the data they came from.
TEST_F(MapLoadTest, ShutdownFreesTheSpriteFramesAndSkins)
{
	Load(TwoRoomsWithDoor().Wad("MAP01"));
	SpriteFrames.Resize(3);
	skins.Resize(2);
	numskins = 2;
	P_Shutdown();
	EXPECT_EQ(sectors, nullptr);
	EXPECT_EQ(SpriteFrames.Size(), 0u);
	EXPECT_EQ(skins.Size(), 0u);
	EXPECT_EQ(numskins, 0u);
}

// GL nodes after a marker in the map's WAD spare the build whatever asked for one: here the
// build is asked for before the map's own node lumps are read, as gennodes and the map's
// compatibility settings do. The GL tree is one closed leaf of the room's four walls under a node
// whose two children are that leaf; a build of the room gives the leaf alone, without a node.
TEST_F(MapLoadTest, GLNodesSpareABuildAskedForInAdvance)
{
	LumpBytes glsegs, glnodes;
	for (int i = 0; i < 4; i++) glsegs.U16(i).U16((i + 1) % 4).U16(i).U16(0).U16(0xFFFF);
	glnodes.U16(0).U16(0).U16(0).U16(256);
	for (int box = 0; box < 2; box++) glnodes.U16(256).U16(0).U16(0).U16(256);
	glnodes.U16(0x8000).U16(0x8000);
	const std::vector<ArchiveEntry> gl = { { "GL_MAP01", "" }, { "GL_VERT", "gNd2" }, { "GL_SEGS", glsegs },
		{ "GL_SSECT", LumpBytes().U16(4).U16(0) }, { "GL_NODES", glnodes } };

	// Each row: whether the WAD has the GL lumps, and the node count that results.
	struct Case { bool withGL; int nodes; };
	const Case cases[] = { { true, 1 }, { false, 0 } };
	for (const Case &c : cases)
	{
		std::vector<ArchiveEntry> lumps = SquareRoom().Lumps("MAP01");
		if (c.withGL) lumps.insert(lumps.end(), gl.begin(), gl.end());
		Load(BuildWad(lumps));
		ForceNodeBuild = true;
		cycle_t times[20];
		int *oldvertextable = nullptr;
		EXPECT_TRUE(P_SetupLevelNodes(map.get(), false, false, times, &oldvertextable)) << c.withGL;
		delete[] oldvertextable;
		EXPECT_EQ(ForceNodeBuild, !c.withGL);
		EXPECT_EQ(numnodes, c.nodes) << c.withGL;
		EXPECT_EQ(numsegs, 4) << c.withGL;
		EXPECT_EQ(numgamenodes, c.nodes) << c.withGL;
		Unload();
	}
	ForceNodeBuild = false;
}

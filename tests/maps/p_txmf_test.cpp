// Tests of text maps: values and their checks, namespaces, every block kind, joining lines to
// their vertices and sides, the errors that stop a load, and custom values.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

#include "colormaps.h"
#include "engineerrors.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_lnspec.h"
#include "p_setup.h"
#include "p_tags.h"
#include "p_txmf.h"
#include "r_state.h"
#include "textures.h"
#include "w_wad.h"
#include "xs_Float.h"
#include "xlat.h"
#include "support/consolecapture.h"
#include "support/texturefixture.h"
#include "support/levelloader.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/translator.h"
#include "support/zipbuilder.h"

using namespace testsupport;

namespace
{

const std::string ResourcesDir = TARVEL_TEST_DATA "/../../resources";

// The square room of the map builder, written as a text map: four vertices, one sector, four
// sides and four lines. extra is added after the blocks.
std::string RoomText(const std::string &ns, const std::string &extra = "", const std::string &linekeys = "",
	const std::string &sectorkeys = "", const std::string &sidekeys = "")
{
	std::string t = "namespace = \"" + ns + "\";\n";
	t += "vertex { x = 0; y = 0; }\nvertex { x = 0; y = 256; }\nvertex { x = 256; y = 256; }\nvertex { x = 256; y = 0; }\n";
	t += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0\"; textureceiling = \"CEIL0\"; lightlevel = 160; " + sectorkeys + " }\n";
	for (int i = 0; i < 4; i++)
	{
		t += "sidedef { sector = 0; texturemiddle = \"WALL0\"; " + sidekeys + " }\n";
	}
	for (int i = 0; i < 4; i++)
	{
		t += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			"; sidefront = " + std::to_string(i) + "; blocking = true; " + (i == 0 ? linekeys : "") + " }\n";
	}
	t += "thing { x = 128; y = 128; type = 1; skill1 = true; skill2 = true; skill3 = true; single = true; }\n";
	return t + extra;
}

std::string MapWad(const std::string &text)
{
	return BuildWad({ { "MAP01", "" }, { "TEXTMAP", text }, { "ENDMAP", "" } });
}

class TextMapTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		gameinfo.gametype = GAME_Tolm;
		level = FLevelLocals();
		TexMan.Init();
		for (const char *flat : { "FLOOR0", "CEIL0" })
		{
			TexMan.AddTexture(NewSolidTexture(flat, TEXUSE_Flat, 64, 64));
		}
		TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		ForceNodeBuild = false;
	}

	void TearDown() override
	{
		Unload();
		TexMan.DeleteAll();
		gameinfo.gametype = 0;
		level = FLevelLocals();
	}

	void Unload()
	{
		delete map;
		map = nullptr;
		FreeTestLevel();
		P_ClearTXMFKeys();
		Wads.DeleteAll();
	}

	// Mounts the images and loads MAP01 through the text map reader, after the given translator
	// when there is one (as the level set-up loads the game's for a map without scripts). Returns
	// the recoverable error the load raised ("" when none); the console output lands in output.
	std::string Load(const std::vector<std::string> &images, const char *translator = nullptr)
	{
		Unload();
		// The translator is kept by name; every test mounts its own files.
		P_ClearTranslator();
		MountWads(dir, images);
		if (translator != nullptr)
		{
			P_LoadTranslator(translator);
		}
		std::string error;
		output = CaptureConsole([&] {
			try
			{
				map = P_OpenMapData("MAP01", false);
				if (map->isText)
				{
					P_LoadTextMap(map);
				}
				else
				{
					P_LoadBinaryMap(map);
				}
			}
			catch (CRecoverableError &err)
			{
				error = err.GetMessage() ? err.GetMessage() : "";
			}
		});
		return error;
	}

	std::string LoadText(const std::string &text)
	{
		return Load({ MapWad(text) });
	}

	// With the engine's translators, which the namespaces of the classic games load; translator
	// names one to load before the map.
	std::string LoadWithTranslators(const std::string &text, const char *translator = nullptr)
	{
		std::vector<ZipEntry> files;
		for (const ArchiveEntry &lump : TranslatorResources(ResourcesDir))
		{
			files.push_back(MakeZipEntry(lump.name, lump.data));
		}
		return Load({ BuildZip(files), MapWad(text) }, translator);
	}

	TempDir dir;
	MapData *map = nullptr;
	std::string output;
};

TEST_F(TextMapTest, RoomLoadsLikeTheBinaryRoom)
{
	// The same room, once binary and once as text: the geometry must agree field by field.
	ASSERT_EQ(Load({ SquareRoom().Wad("MAP01") }), "");
	struct LineGeo { fixed_t x1, y1, x2, y2; DWORD flags; int sector; FTextureID mid; };
	std::vector<LineGeo> binary;
	for (int i = 0; i < numlines; i++)
	{
		binary.push_back({ lines[i].v1->x, lines[i].v1->y, lines[i].v2->x, lines[i].v2->y, lines[i].flags,
			int(lines[i].frontsector - sectors), lines[i].sidedef[0]->GetTexture(side_t::mid) });
	}
	int binsectors = numsectors;
	fixed_t floorz = sectors[0].GetPlaneTexZ(sector_t::floor), ceilz = sectors[0].GetPlaneTexZ(sector_t::ceiling);
	FTextureID floorpic = sectors[0].GetTexture(sector_t::floor);
	unsigned things = MapThingsConverted.Size();

	ASSERT_EQ(LoadWithTranslators(RoomText("Tolm")), "") << output;
	ASSERT_EQ(numlines, int(binary.size()));
	ASSERT_EQ(numsectors, binsectors);
	EXPECT_EQ(numsides, 4);
	for (int i = 0; i < numlines; i++)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(lines[i].v1->x, binary[i].x1);
		EXPECT_EQ(lines[i].v1->y, binary[i].y1);
		EXPECT_EQ(lines[i].v2->x, binary[i].x2);
		EXPECT_EQ(lines[i].v2->y, binary[i].y2);
		EXPECT_EQ(lines[i].flags & ML_BLOCKING, binary[i].flags & ML_BLOCKING);
		EXPECT_EQ(int(lines[i].frontsector - sectors), binary[i].sector);
		EXPECT_EQ(lines[i].sidedef[0]->GetTexture(side_t::mid), binary[i].mid);
		EXPECT_EQ(lines[i].sidedef[0]->linedef, &lines[i]);
		EXPECT_EQ(lines[i].backsector, nullptr);
	}
	EXPECT_EQ(sectors[0].GetPlaneTexZ(sector_t::floor), floorz);
	EXPECT_EQ(sectors[0].GetPlaneTexZ(sector_t::ceiling), ceilz);
	EXPECT_EQ(sectors[0].floorplane.d, -floorz);
	EXPECT_EQ(sectors[0].ceilingplane.d, ceilz);
	EXPECT_EQ(sectors[0].GetTexture(sector_t::floor), floorpic);
	EXPECT_EQ(sectors[0].lightlevel, 160);
	EXPECT_TRUE(sectors[0].Flags & SECF_FLOORDROP);
	EXPECT_EQ(level.maptype, MAPTYPE_TXMF);
	ASSERT_EQ(MapThingsConverted.Size(), things);
	EXPECT_EQ(MapThingsConverted[0].x, 128 * FRACUNIT);
	EXPECT_EQ(MapThingsConverted[0].SkillFilter, 7);
	EXPECT_EQ(MapThingsConverted[0].flags, DWORD(MTF_SINGLE));
}

TEST_F(TextMapTest, ValueChecks)
{
	struct Case { const char *keys; fixed_t alpha; int lock; const char *message; } cases[] =
	{
		{ "alpha = - 0.5;", -FRACUNIT / 2, 0, nullptr },
		{ "alpha = 3;", 3 * FRACUNIT, 0, nullptr },
		{ "locknumber = 2.5;", FRACUNIT, 0, "Integer value expected for key 'locknumber'" },
		{ "locknumber = -7;", FRACUNIT, -7, nullptr },
		{ "alpha = \"x\";", 0, 0, "Floating point value expected for key 'alpha'" },
		{ "alpha = -\"x\";", 0, 0, "Numeric constant expected" },
		{ "blocking = 1;", FRACUNIT, 0, "Boolean value expected for key 'blocking'" },
		{ "renderstyle = \"glow\";", FRACUNIT, 0, "Unknown value \"glow\" for 'renderstyle'" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.keys);
		ASSERT_EQ(LoadText(RoomText("Mirsk", "", c.keys)), "");
		EXPECT_EQ(lines[0].Alpha, c.alpha);
		EXPECT_EQ(lines[0].locknumber, c.lock);
		if (c.message != nullptr)
		{
			EXPECT_NE(output.find(c.message), std::string::npos) << output;
		}
	}
}

// A bad value names the map and its text line, for a map of the lump directory and for one given
// by the path of its file.
TEST_F(TextMapTest, ValueErrorsNameTheMapAndLine)
{
	const std::string text = RoomText("Mirsk", "", "", "", "offsety = 1.5;");
	ASSERT_EQ(LoadText(text), "");
	EXPECT_NE(output.find("Script error, \"MAP01\" line 7:\nInteger value expected for key 'offsety'"), std::string::npos) << output;

	Unload();
	std::string path = dir.AddFile("lone.wad", MapWad(text));
	output = CaptureConsole([&] {
		P_AllowFileMap(("file:" + path).c_str());
		map = P_OpenMapData(("file:" + path).c_str(), false);
		ASSERT_NE(map, nullptr);
		P_LoadTextMap(map);
	});
	EXPECT_NE(output.find("Script error, \"" + path + "\" line 7:\nInteger value expected for key 'offsety'"), std::string::npos) << output;
}

TEST_F(TextMapTest, Namespaces)
{
	// A quoted namespace in any case; keys of other namespaces are ignored without a message.
	ASSERT_EQ(LoadText(RoomText("mIRSK", "", "alpha = 0.25; jumpover = true;")), "");
	EXPECT_EQ(lines[0].Alpha, FRACUNIT / 4);
	EXPECT_TRUE(lines[0].flags & ML_RAILING);
	ASSERT_EQ(LoadText(RoomText("Sorvu", "", "jumpover = true;")), "");
	EXPECT_FALSE(lines[0].flags & ML_RAILING);

	ASSERT_EQ(LoadText(RoomText("Kestel", "", "alpha = 0.25;")), "");
	EXPECT_EQ(lines[0].Alpha, FRACUNIT);

	// Sorvu drops specials outside the third game's set; Mirsk keeps them.
	ASSERT_EQ(LoadText(RoomText("Sorvu", "", "special = 9;")), "");
	EXPECT_EQ(lines[0].special, 0);
	ASSERT_EQ(LoadText(RoomText("Mirsk", "", "special = 9;")), "");
	EXPECT_EQ(lines[0].special, 9);

	ASSERT_EQ(LoadText(RoomText("Nowhere")), "");
	EXPECT_NE(output.find("Unknown namespace Nowhere. Using defaults for Tolm"), std::string::npos) << output;

	std::string text = RoomText("Mirsk");
	ASSERT_EQ(LoadText(text.substr(text.find('\n') + 1)), "");
	EXPECT_NE(output.find("Map does not define a namespace."), std::string::npos);
}

TEST_F(TextMapTest, TolmNamespaceTranslatesLinesAndDropsThingSpecials)
{
	ASSERT_EQ(LoadWithTranslators(RoomText("Tolm",
		"thing { x = 64; y = 64; type = 1; special = 80; arg0 = 3; }\n", "special = 1; passuse = true;")), "") << output;
	// Type 1 is the door raised by use: translated, and "passuse" turns the use into use-through.
	EXPECT_EQ(lines[0].special, Door_Raise);
	EXPECT_TRUE(lines[0].activation & SPAC_UseThrough);
	EXPECT_FALSE(lines[0].activation & SPAC_Use);
	EXPECT_EQ(MapThingsConverted[1].special, 0);
	EXPECT_EQ(MapThingsConverted[1].args[0], 0);
	EXPECT_TRUE(level.flags2 & 0x400000);
}

// In the MirskTranslated namespace a thing's special is a classic line type with its first
// argument as the tag, translated like a line's; a thing without a special keeps its arguments.
TEST_F(TextMapTest, MirskTranslatedThingSpecialsAreTranslated)
{
	ASSERT_EQ(LoadWithTranslators(RoomText("MirskTranslated",
		"thing { x = 64; y = 64; type = 1; special = 2; arg0 = 5; }\n"
		"thing { x = 32; y = 32; type = 1; arg0 = 7; arg1 = 8; }\n"), "xlat/tolm_base.txt"), "") << output;
	ASSERT_EQ(MapThingsConverted.Size(), 3u);
	const FMapThing &door = MapThingsConverted[1];
	EXPECT_EQ(door.special, Door_Open);
	EXPECT_EQ(door.args[0], 5);
	EXPECT_EQ(door.args[1], 16);
	const FMapThing &plain = MapThingsConverted[2];
	EXPECT_EQ(plain.special, 0);
	EXPECT_EQ(plain.args[0], 7);
	EXPECT_EQ(plain.args[1], 8);
}

TEST_F(TextMapTest, SkippedWordsAndBlocks)
{
	std::string text = RoomText("Mirsk");
	text.insert(text.find('\n') + 1, "somethingelse { a = 1; nested { b = 2; } }\nglobal = 5 + 3;\n");
	ASSERT_EQ(LoadText(text), "");
	EXPECT_EQ(numlines, 4);
	EXPECT_EQ(numvertexes, 4);
}

TEST_F(TextMapTest, ZeroLengthLinesAreRemovedAndIdsFollowTheirLines)
{
	// Line 4 runs from a vertex to another at the same place; the lines after it move down, and
	// their IDs and custom values with them.
	std::string extra =
		"vertex { x = 0; y = 0; }\n"
		"linedef { v1 = 0; v2 = 4; sidefront = 0; id = 11; user_mark = 1; }\n"
		"linedef { v1 = 0; v2 = 2; sidefront = 0; sideback = 1000; id = 12; moreids = \"5 0 7\"; user_mark = 2; }\n";
	ASSERT_EQ(LoadText(RoomText("Mirsk", extra)), "");
	EXPECT_NE(output.find("Removing 0-length line 4"), std::string::npos) << output;
	EXPECT_NE(output.find("Map had 1 invalid side references"), std::string::npos) << output;
	EXPECT_TRUE(ForceNodeBuild);
	ASSERT_EQ(numlines, 5);
	EXPECT_EQ(numsides, 5);
	EXPECT_EQ(lines[4].v2, &vertexes[2]);
	EXPECT_EQ(lines[4].sidedef[1], nullptr);
	for (int id : { 12, 5, 7 })
	{
		EXPECT_TRUE(tagManager.LineHasID(4, id)) << id;
	}
	EXPECT_FALSE(tagManager.LineHasID(4, 11));
	EXPECT_FALSE(tagManager.LineHasID(4, 0));
	EXPECT_EQ(GetTXMFInt(TXMF_Line, 4, "user_mark"), 2);
	EXPECT_EQ(GetTXMFInt(TXMF_Line, 5, "user_mark"), 0);
}

TEST_F(TextMapTest, LoadErrors)
{
	struct Case { std::string text; const char *error; } cases[] =
	{
		{ "namespace = \"Mirsk\"; vertex { x = 0; y = 0; } sector { }", "Map has no linedefs.\n" },
		{ "namespace = \"Mirsk\"; sector { }", "Map has no vertices.\n" },
		{ "namespace = \"Mirsk\"; vertex { x = 0; y = 0; }", "Map has no sectors. \n" },
		{ "namespace = \"Mirsk\"; vertex { x = 0; y = 0; } sector { } linedef { v1 = 0; v2 = 0; }", "Map has no sidedefs.\n" },
		{ RoomText("Mirsk", "linedef { v1 = 0; v2 = 9; sidefront = 0; }"),
			"Line 4 has invalid vertices: 0 and/or 9.\nThe map only contains 4 vertices." },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.error);
		EXPECT_EQ(LoadText(c.text), c.error);
	}
	// A missing ";" is a script error with the lump's name and line.
	std::string error = LoadText("namespace = \"Mirsk\";\nvertex { x = 0; y = 0; }\nsector { lightlevel = 5 }");
	EXPECT_NE(error.find("MAP01"), std::string::npos) << error;
	EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

TEST_F(TextMapTest, LinesWithoutFrontSideAndSidesWithBadSectors)
{
	std::string text = RoomText("Mirsk");
	text.erase(text.find("sidefront = 1;"), strlen("sidefront = 1;"));
	size_t third = text.find("sidedef {");
	third = text.find("sidedef {", third + 1);
	third = text.find("sidedef {", third + 1);
	text.replace(text.find("sector = 0;", third), 11, "sector = 40;");
	ASSERT_EQ(LoadText(text), "");
	EXPECT_NE(output.find("Line 1 has no first side."), std::string::npos) << output;
	EXPECT_NE(output.find("Sidedef 2 has a bad sector"), std::string::npos) << output;
	EXPECT_EQ(lines[1].sidedef[0]->sector, &sectors[0]);	// took sidedef 0
	EXPECT_EQ(lines[2].sidedef[0]->sector, nullptr);
}

TEST_F(TextMapTest, LineAfterSteps)
{
	struct Case { const char *keys; fixed_t alpha; int arg0; } cases[] =
	{
		{ "translucent = true; transparent = true;", FRACUNIT * 3 / 4, 0 },
		{ "translucent = true; transparent = true; alpha = 0.5;", FRACUNIT / 2, 0 },
		{ "transparent = true;", FRACUNIT / 4, 0 },
		{ "arg0str = \"Opener\";", FRACUNIT, -FName("Opener").GetIndex() },
		{ "special = 80; arg0str = \"Opener\";", FRACUNIT, -FName("Opener").GetIndex() },
		{ "special = 12; arg0 = 4; arg0str = \"Opener\";", FRACUNIT, 4 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.keys);
		ASSERT_EQ(LoadText(RoomText("Mirsk", "", c.keys)), "");
		EXPECT_EQ(lines[0].Alpha, c.alpha);
		EXPECT_EQ(lines[0].args[0], c.arg0);
	}
	ASSERT_EQ(LoadText(RoomText("Mirsk", "", "midtex3dimpassible = true;")), "");
	EXPECT_NE(output.find("Line 0 has midtex3dimpassible without midtex3d."), std::string::npos);
}

TEST_F(TextMapTest, SideOffsetsAndScales)
{
	ASSERT_EQ(LoadText(RoomText("Mirsk", "", "", "", "offsetx = 8; offsetx_mid = 2.5; scalex_top = 0; scaley_bottom = 2; nofakecontrast = true;")), "");
	side_t *sd = lines[0].sidedef[0];
	EXPECT_EQ(sd->GetTextureXOffset(side_t::mid), 10 * FRACUNIT + FRACUNIT / 2);
	EXPECT_EQ(sd->GetTextureXOffset(side_t::top), 8 * FRACUNIT);
	EXPECT_EQ(sd->GetTextureXOffset(side_t::bottom), 8 * FRACUNIT);
	EXPECT_EQ(sd->GetTextureXScale(side_t::top), FRACUNIT);
	EXPECT_EQ(sd->GetTextureYScale(side_t::bottom), 2 * FRACUNIT);
	EXPECT_TRUE(sd->Flags & WALLF_NOFAKECONTRAST);
}

TEST_F(TextMapTest, SectorKeys)
{
	ASSERT_EQ(LoadText(RoomText("Mirsk", "", "", "damageamount = 0; damagehazard = true; damageinterval = 0; "
		"floorplane_a = 0; floorplane_b = 0; floorplane_c = 1; "
		"ceilingplane_a = 0.6; ceilingplane_b = 0; ceilingplane_c = -0.8; ceilingplane_d = 100; "
		"id = 3; moreids = \"5 0 7\"; gravity = 0.5; lightlevel = 40000; rotationfloor = -90;")), "");
	sector_t &s = sectors[0];
	EXPECT_FALSE(s.Flags & SECF_HAZARD);
	EXPECT_EQ(s.damageinterval, 0);
	// Three of four floor values: flat.
	EXPECT_EQ(s.floorplane.c, FRACUNIT);
	EXPECT_EQ(s.floorplane.a, 0);
	EXPECT_EQ(s.floorplane.d, 0);
	// The ceiling's normal is already of length 1.
	EXPECT_EQ(s.ceilingplane.a, xs_Fix<16>::ToFix(0.6));
	EXPECT_EQ(s.ceilingplane.c, xs_Fix<16>::ToFix(-0.8));
	EXPECT_EQ(s.ceilingplane.d, 100 * FRACUNIT);
	// The inverse of c is L / c rounded, not the inverse of the rounded c.
	EXPECT_EQ(s.ceilingplane.ic, -FRACUNIT * 5 / 4);
	for (int tag : { 3, 5, 7 })
	{
		EXPECT_TRUE(tagManager.SectorHasTag(0, tag)) << tag;
	}
	EXPECT_FLOAT_EQ(s.gravity, 0.5f);
	EXPECT_EQ(s.lightlevel, 32767);
	EXPECT_EQ(s.GetAngle(sector_t::floor, false), angle_t(0xC0000000));

	// A plane with no vertical part has no heights: it stays flat, with a message.
	ASSERT_EQ(LoadText(RoomText("Mirsk", "", "", "floorplane_a = 1; floorplane_b = 0; floorplane_c = 0; floorplane_d = 0;")), "");
	EXPECT_EQ(sectors[0].floorplane.c, FRACUNIT);
	EXPECT_EQ(sectors[0].floorplane.ic, FRACUNIT);
	EXPECT_NE(output.find("plane without a vertical part"), std::string::npos) << output;
}

TEST_F(TextMapTest, ThingKeys)
{
	std::string extra =
		"thing { x = -16.5; y = 32; height = 8; angle = 90; type = 2; id = 9; special = 80; arg0str = \"Go\"; "
		"skill16 = true; class2 = true; ambush = true; dormant = true; friend = true; renderstyle = \"stencil\"; "
		"user_power = 4; user_name = 5; health = 3; scale = 2; }\n"
		"thing { x = 0; y = 0; type = 3; renderstyle = \"nothing\"; }\n";
	ASSERT_EQ(LoadText(RoomText("Mirsk", extra)), "");
	ASSERT_EQ(MapThingsConverted.Size(), 3u);
	const FMapThing &t = MapThingsConverted[1];
	EXPECT_EQ(t.x, -16 * FRACUNIT - FRACUNIT / 2);
	EXPECT_EQ(t.z, 8 * FRACUNIT);
	EXPECT_EQ(t.angle, 90);
	EXPECT_EQ(t.EdNum, 2);
	EXPECT_EQ(t.thingid, 9);
	EXPECT_EQ(t.special, 80);
	EXPECT_EQ(t.args[0], -FName("Go").GetIndex());
	EXPECT_EQ(t.SkillFilter, 0x8000);
	EXPECT_EQ(t.ClassFilter, 2);
	EXPECT_EQ(t.flags, DWORD(MTF_AMBUSH | MTF_DORMANT | MTF_FRIENDLY));
	EXPECT_EQ(t.RenderStyle, 5u);
	EXPECT_EQ(t.health, 3);
	EXPECT_EQ(t.scaleX, 2 * FRACUNIT);
	EXPECT_EQ(t.gravity, FRACUNIT);
	EXPECT_EQ(t.alpha, -1);
	EXPECT_EQ(MapThingsConverted[2].RenderStyle, 14u);

	unsigned *first = MapThingsUserDataIndex.CheckKey(1);
	ASSERT_NE(first, nullptr);
	ASSERT_EQ(MapThingsUserData.Size(), *first + 3);
	EXPECT_EQ(MapThingsUserData[*first].Property, FName("user_power"));
	EXPECT_EQ(MapThingsUserData[*first].Value, 4);
	EXPECT_EQ(MapThingsUserData[*first + 2].Property, NAME_None);
	EXPECT_EQ(MapThingsUserDataIndex.CheckKey(0), nullptr);
}

TEST_F(TextMapTest, Vertices)
{
	std::string text = RoomText("Mirsk");
	text.replace(text.find("vertex { x = 0; y = 0; }"), 24, "vertex { x = \"-8.5\"; y = 0; zfloor = 4; color = 2; }");
	ASSERT_EQ(LoadText(text), "");
	EXPECT_EQ(vertexes[0].x, -8 * FRACUNIT - FRACUNIT / 2);
	ASSERT_EQ(numvertexdatas, 4);
	EXPECT_EQ(vertexdatas[0].zFloor, 4 * FRACUNIT);
	EXPECT_EQ(vertexdatas[0].flags, DWORD(VERTEXFLAG_ZFloorEnabled));
	EXPECT_EQ(vertexdatas[1].flags, 0u);

	// Unquoted negative and exponent forms read whole: the sign is part of the value word.
	text = RoomText("Mirsk");
	text.replace(text.find("vertex { x = 0; y = 256; }"), 26, "vertex { x = -8.25; y = 2.56e2; }");
	ASSERT_EQ(LoadText(text), "") << output;
	EXPECT_EQ(vertexes[1].x, -8 * FRACUNIT - FRACUNIT / 4);
	EXPECT_EQ(vertexes[1].y, 256 * FRACUNIT);
}

TEST_F(TextMapTest, CustomValues)
{
	ASSERT_EQ(LoadText(RoomText("Mirsk", "",
		"user_z = 1; user_count = 5; user_count = 7; user_a = true;",
		"user_half = 2.5; user_off = false;",
		"user_text = \"12abc\"; user_big = \"99999999999\"; user_low = \"-0x100000000\";")), "");
	struct Case { int kind, index; const char *key; int i; fixed_t f; } cases[] =
	{
		{ TXMF_Line, 0, "user_count", 7, 7 * FRACUNIT },
		{ TXMF_Line, 0, "user_z", 1, FRACUNIT },
		{ TXMF_Line, 0, "user_a", 1, FRACUNIT },
		{ TXMF_Line, 0, "User_Count", 7, 7 * FRACUNIT },
		{ TXMF_Sector, 0, "user_half", 2, 0x28000 },
		{ TXMF_Sector, 0, "user_off", 0, 0 },
		{ TXMF_Side, 3, "user_text", 12, 12 * FRACUNIT },
		// Text beyond the integer range saturates instead of wrapping.
		{ TXMF_Side, 3, "user_big", INT32_MAX, FIXED_MAX },
		{ TXMF_Side, 3, "user_low", INT32_MIN, FIXED_MIN },
		{ TXMF_Line, 1, "user_count", 0, 0 },
		{ TXMF_Line, 0, "user_missing", 0, 0 },
		{ TXMF_Thing, 0, "user_count", 0, 0 },
		{ 7, 0, "user_count", 0, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.key);
		EXPECT_EQ(GetTXMFInt(c.kind, c.index, c.key), c.i);
		EXPECT_EQ(GetTXMFFixed(c.kind, c.index, c.key), c.f);
	}
	FTXMFKeys *keys = &P_TXMFKeysOf(TXMF_Line, 0);
	EXPECT_EQ(keys->Size(), 3u);

	// Sorvu maps have no custom values.
	ASSERT_EQ(LoadText(RoomText("Sorvu", "", "user_count = 5;")), "");
	EXPECT_EQ(GetTXMFInt(TXMF_Line, 0, "user_count"), 0);
}

TEST_F(TextMapTest, AnglesAndHugeValuesStayDefined)
{
	ASSERT_EQ(LoadText(RoomText("Mirsk", "", "alpha = 1e300;", "rotationceiling = 1e300; xpanningfloor = -1e30;")), "");
	EXPECT_EQ(lines[0].Alpha, FIXED_MAX);
	EXPECT_EQ(sectors[0].GetXOffset(sector_t::floor), FIXED_MIN);
	// A constant past the range of a double reads as infinite: such an angle has no direction.
	ASSERT_EQ(LoadText(RoomText("Mirsk", "", "", "rotationfloor = 1e999; rotationceiling = -1e999;")), "");
	EXPECT_EQ(sectors[0].GetAngle(sector_t::floor, false), 0u);
	EXPECT_EQ(sectors[0].GetAngle(sector_t::ceiling, false), 0u);
	// A side's light is 16 bits: a larger one stops at the end instead of wrapping round.
	for (const auto &c : { std::make_pair(70000, 32767), std::make_pair(-70000, -32768), std::make_pair(-40, -40) })
	{
		ASSERT_EQ(LoadText(RoomText("Mirsk", "", "", "", "light = " + std::to_string(c.first) + ";")), "");
		EXPECT_EQ(lines[0].sidedef[0]->Light, c.second) << c.first;
	}
}

// Numbers bound for fields narrower than 32 bits, or whole units that become fixed point, stop at
// the end of the field's range instead of wrapping round to an unrelated value: a thing type of
// 65537 must not become the first player's start, nor a floor 40000 units up one far below.
TEST_F(TextMapTest, NumbersPastTheirFieldsSaturate)
{
	std::string extra =
		"thing { x = 0; y = 0; type = 65537; angle = 70000; pitch = -70000; roll = 40000; }\n";
	ASSERT_EQ(LoadText(RoomText("Mirsk", extra, "",
		"heightfloor = -40000; heightceiling = 40000; special = 70000; leakiness = 70000; damageamount = 5; desaturation = 2; lightfloor = 2147483647;",
		"offsetx = 40000; offsety = -40000;")), "");
	const FMapThing &t = MapThingsConverted[1];
	EXPECT_EQ(t.EdNum, 32767);
	EXPECT_EQ(t.angle, 32767);
	EXPECT_EQ(t.pitch, -32768);
	EXPECT_EQ(t.roll, 32767);
	const sector_t &s = sectors[0];
	EXPECT_EQ(s.GetPlaneTexZ(sector_t::floor), FIXED_MIN);
	EXPECT_EQ(s.GetPlaneTexZ(sector_t::ceiling), 32767 * FRACUNIT);
	EXPECT_EQ(s.special, 32767);
	EXPECT_EQ(s.leakydamage, 32767);
	ASSERT_NE(s.ColorMap, nullptr);
	EXPECT_EQ(s.ColorMap->Desaturate, 255);
	// Added to the sector's light, the largest plane light still makes the brightest floor.
	EXPECT_EQ(s.GetFloorLight(), 32767);
	const side_t *sd = lines[0].sidedef[0];
	EXPECT_EQ(sd->GetTextureXOffset(side_t::mid), 32767 * FRACUNIT);
	EXPECT_EQ(sd->GetTextureYOffset(side_t::mid), FIXED_MIN);

	ASSERT_EQ(LoadText(RoomText("Mirsk", "", "", "desaturation = -1;")), "");
	EXPECT_EQ(sectors[0].ColorMap->Desaturate, 0);

	// A classic line type past 16 bits is no type the translator knows, where wrapped it was the
	// door of type 1; a tag that fits 16 bits keeps its bits as in a binary map.
	ASSERT_EQ(LoadWithTranslators(RoomText("Tolm", "", "special = 65537; arg0 = 3;")), "") << output;
	EXPECT_EQ(lines[0].special, 0);
	ASSERT_EQ(LoadWithTranslators(RoomText("Tolm", "", "special = -65535; arg0 = 3;")), "") << output;
	EXPECT_EQ(lines[0].special, 0);
}

// A translucent line's amount is 0 to 255: a larger one makes the line opaque, a negative one
// invisible, where the scaled value would overflow into either.
TEST_F(TextMapTest, TranslucentLineAmountIsKeptInRange)
{
	static const struct { int amount; fixed_t alpha; } cases[] = {
		{ 51, 51 * FRACUNIT / 255 }, { 256, FRACUNIT }, { 100000000, FRACUNIT }, { -100000000, 0 },
	};
	for (const auto &c : cases)
	{
		ASSERT_EQ(LoadText(RoomText("Mirsk", "", "special = 208; arg1 = " + std::to_string(c.amount) + ";")), "");
		EXPECT_EQ(lines[0].Alpha, c.alpha) << c.amount;
		EXPECT_EQ(lines[0].special, 0) << c.amount;
	}
}

// A 3D floor's top texture written "#N" keeps -N as the alpha the 3D floor code reads; a number
// past the 32-bit range saturates instead of wrapping into a texture number.
TEST_F(TextMapTest, ThreeDFloorAlphaBeyondTheRangeSaturates)
{
	ASSERT_EQ(LoadText(RoomText("Mirsk", "", "special = 160; arg0 = 1;", "", "texturetop = \"#3000000000\";")), "");
	EXPECT_EQ(lines[0].sidedef[0]->GetTexture(side_t::top).GetIndex(), -INT32_MAX);
}

}

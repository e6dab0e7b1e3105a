// Level set-up with map things: a map in either format loads through the whole set-up, its things
// spawn where the map says when the game's mode and skill let them, player starts are recorded and
// the players get their bodies; a second map frees the first.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor.h"
#include "a_pickups.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "gamestat.h"
#include "a_sectoraction.h"
#include "m_random.h"
#include "gi.h"
#include "d_netinf.h"
#include "gamedef.h"
#include "a_artifacts.h"
#include "info.h"
#include "p_blockmap.h"
#include "p_mapthings.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "p_tags.h"
#include "r_main.h"
#include "r_state.h"
#include "r_translate.h"
#include "textures.h"
#include "w_wad.h"
#include "warptexture.h"
#include "xlat.h"
#include "support/skintable.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/levelloader.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/playerroom.h"
#include "support/playmaps.h"
#include "support/wadbuilder.h"

EXTERN_CVAR(Bool, dumpspawnedthings);

using namespace testsupport;

EXTERN_CVAR(Bool, am_textured);
EXTERN_CVAR(Bool, gennodes);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Bool, chasedemo);

namespace
{

enum { MonsterNum = 3004, LampNum = 2028, BarrelNum = 2035 };

const char *const TestActors =
	"actor SetupPlayer : PlayerPawn {\n player.displayname \"Setup\"\n radius 16\n height 56\n states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor SetupPlayerTwo : PlayerPawn {\n radius 16\n height 56\n states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor SetupMonster 3004 {\n +ISMONSTER\n +COUNTKILL\n +SOLID\n radius 20\n height 56\n health 20\n"
	" states {\n Spawn:\n  POSS A -1\n  stop\n Death:\n  POSS H -1\n  stop\n }\n}\n"
	"actor SetupLamp 2028 {\n +SPAWNCEILING\n +NOGRAVITY\n radius 16\n height 16\n states {\n Spawn:\n  COLU A -1\n  stop\n }\n}\n"
	"actor SetupBarrel 2035 {\n +SOLID\n radius 10\n height 42\n health 20\n"
	" states {\n Spawn:\n  BAR1 A -1\n  stop\n Death:\n  BEXP A -1\n  stop\n }\n}\n"
	"actor SetupCounter 7001 {\n var int user_count;\n var int user_other;\n radius 8\n height 8\n"
	" states {\n Spawn:\n  BAR1 A -1\n  stop\n }\n}\n"
	"actor SetupTarget 7002 {\n +ISMONSTER\n +SHOOTABLE\n +SOLID\n radius 20\n height 56\n health 20\n"
	" states {\n Spawn:\n  POSS A -1\n  stop\n Death:\n  POSS H -1\n  stop\n }\n}\n";

struct Spawned
{
	std::string cls;
	int x, y, z;
	angle_t angle;
	int health;
};

class LevelSetup : public ::testing::Test
{
protected:
	void SetUp() override
	{
		game = std::make_unique<GameLevel>(ResourcesPath(), TestActors, "SetupPlayer");
		ASSERT_TRUE(game->ok) << game->error;
	}

	void TearDown() override
	{
		game.reset();
	}

	// Mounts the images and sets up MAP01 at the start position. Returns the recoverable error the
	// set-up raised ("" when none); the console output lands in output.
	std::string Setup(const std::vector<std::string> &images, const char *mapname = "MAP01", int position = 0)
	{
		std::string error = game->Setup(images, mapname, position);
		output = game->output;
		return error;
	}

	// Every actor of the level, in thinker order, by class and position in whole units.
	static std::vector<Spawned> Actors()
	{
		std::vector<Spawned> out;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			// Items a body carries (its start inventory) are not things of the map.
			if (mo->IsKindOf(RUNTIME_CLASS(AInventory)) && static_cast<AInventory *>(mo)->Owner != nullptr)
			{
				continue;
			}
			out.push_back({ mo->GetClass()->TypeName.GetChars(), mo->x >> FRACBITS, mo->y >> FRACBITS,
				mo->z >> FRACBITS, mo->angle, mo->health });
		}
		return out;
	}

	static const Spawned *Find(const std::vector<Spawned> &list, const char *cls, int x, int y)
	{
		for (const Spawned &s : list)
		{
			if (s.cls == cls && s.x == x && s.y == y)
			{
				return &s;
			}
		}
		return nullptr;
	}

	// Every vertex pointer of the level points into the current vertex array.
	static void ExpectVerticesInArray()
	{
		auto inside = [](const vertex_t *v) { return v >= vertexes && v < vertexes + numvertexes; };
		for (int i = 0; i < numlines; ++i)
		{
			EXPECT_TRUE(inside(lines[i].v1) && inside(lines[i].v2)) << "line " << i;
		}
		for (int i = 0; i < numsegs; ++i)
		{
			EXPECT_TRUE(inside(segs[i].v1) && inside(segs[i].v2)) << "seg " << i;
		}
	}

	std::unique_ptr<GameLevel> game;
	std::string output;
};

// The room of SquareRoom with things that test the filters: a monster for every skill, one for the
// hard skills only, one that is not in single player, a lamp hanging from the ceiling, a start
// for a second player and a deathmatch start.
MapBuilder RoomWithThings()
{
	MapBuilder map = SquareRoom();
	map.Thing({ 0, 64, 64, 0, 45, MonsterNum, 7 });
	map.Thing({ 0, 192, 64, 0, 0, MonsterNum, 4 });
	map.Thing({ 0, 64, 160, 0, 0, MonsterNum, 7 | 0x10 });
	map.Thing({ 0, 64, 192, 0, 0, LampNum, 7 });
	map.Thing({ 0, 32, 32, 0, 0, 2, 7 });
	map.Thing({ 0, 200, 200, 0, 0, 11, 7 });
	return map;
}

// The same room as a text map.
std::string RoomWithThingsText()
{
	std::string t = "namespace = \"Tolm\";\n";
	t += "vertex { x = 0; y = 0; }\nvertex { x = 0; y = 256; }\nvertex { x = 256; y = 256; }\nvertex { x = 256; y = 0; }\n";
	t += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0\"; textureceiling = \"CEIL0\"; lightlevel = 160; }\n";
	for (int i = 0; i < 4; i++)
	{
		t += "sidedef { sector = 0; texturemiddle = \"WALL0\"; }\n";
	}
	for (int i = 0; i < 4; i++)
	{
		t += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			"; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
	}
	const char *modes = "single = true; coop = true; dm = true;";
	t += std::string("thing { x = 128; y = 128; angle = 90; type = 1; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; ") + modes + " }\n";
	t += std::string("thing { x = 64; y = 64; angle = 45; type = 3004; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; ") + modes + " }\n";
	t += std::string("thing { x = 192; y = 64; type = 3004; skill4 = true; skill5 = true; ") + modes + " }\n";
	t += "thing { x = 64; y = 160; type = 3004; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; coop = true; dm = true; }\n";
	t += std::string("thing { x = 64; y = 192; type = 2028; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; ") + modes + " }\n";
	t += std::string("thing { x = 32; y = 32; type = 2; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; ") + modes + " }\n";
	t += std::string("thing { x = 200; y = 200; type = 11; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; ") + modes + " }\n";
	return t;
}

std::string TextMapWad(const char *label, const std::string &text)
{
	return BuildWad({ { label, "" }, { "TEXTMAP", text }, { "ENDMAP", "" } });
}

}

TEST_F(LevelSetup, ThingsSpawnWhereTheMapSaysAndStartsAreRecorded)
{
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01") }), "") << output;
	EXPECT_EQ(level.maptype, MAPTYPE_TOLM);
	// One convex room: one leaf and no partition.
	EXPECT_EQ(numsubsectors, 1);
	EXPECT_EQ(gamesubsectors, subsectors);
	EXPECT_EQ(gamenodes, nodes);
	EXPECT_NE(blockmaplump, nullptr);
	EXPECT_EQ(sidetemp, nullptr);
	EXPECT_EQ(MapThingsConverted.Size(), 0u);
	ExpectVerticesInArray();

	std::vector<Spawned> actors = Actors();
	const Spawned *monster = Find(actors, "SetupMonster", 64, 64);
	ASSERT_NE(monster, nullptr) << output;
	EXPECT_EQ(monster->z, 0);
	EXPECT_EQ(monster->angle, angle_t(0x20000000));
	// The hard-only monster and the one that is not in single player stay out.
	EXPECT_EQ(Find(actors, "SetupMonster", 192, 64), nullptr);
	EXPECT_EQ(Find(actors, "SetupMonster", 64, 160), nullptr);
	const Spawned *lamp = Find(actors, "SetupLamp", 64, 192);
	ASSERT_NE(lamp, nullptr);
	EXPECT_EQ(lamp->z, 128 - 16);

	// Player 1 got a body at the start, facing up; player 2 is not in the game, but the start of
	// each is recorded, and so is the deathmatch start.
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_EQ(players[0].mo->x, 128 * FRACUNIT);
	EXPECT_EQ(players[0].mo->y, 128 * FRACUNIT);
	EXPECT_EQ(players[0].mo->angle, angle_t(0x40000000));
	EXPECT_EQ(players[0].mo->player, &players[0]);
	EXPECT_EQ(players[0].camera, players[0].mo);
	EXPECT_EQ(players[0].playerState, PST_LIVE);
	EXPECT_EQ(players[0].health, players[0].mo->health);
	EXPECT_EQ(players[1].mo, nullptr);
	EXPECT_EQ(playerstarts[0].type, 1);
	EXPECT_EQ(playerstarts[1].type, 2);
	EXPECT_EQ(playerstarts[1].x, 32 * FRACUNIT);
	EXPECT_EQ(AllPlayerStarts.Size(), 2u);
	ASSERT_EQ(deathmatchstarts.Size(), 1u);
	EXPECT_EQ(deathmatchstarts[0].x, 200 * FRACUNIT);
	EXPECT_EQ(Find(actors, "SetupPlayer", 32, 32), nullptr);
}

// dumpspawnedthings lists each thing as it spawns: index, position in whole units, editor number,
// the flags as converted and the class made, or "(none)". The room's own player start comes first.
TEST_F(LevelSetup, DumpSpawnedThingsListsEachThing)
{
	dumpspawnedthings = true;
	std::string result = Setup({ RoomWithThings().Wad("MAP01") });
	dumpspawnedthings = false;
	ASSERT_EQ(result, "") << output;
	char line[160];
	snprintf(line, sizeof(line), "%5d: (%5d, %5d, %5d), tolmednum = %5d, flags = %04x, type = SetupMonster\n",
		1, 64, 64, 0, MonsterNum, 0x07e0);
	EXPECT_NE(output.find(line), std::string::npos) << output;
	EXPECT_NE(output.find("type = (none)\n"), std::string::npos) << "the monster of the hard skills only";
}

// A text map's custom thing values land in the actor's user variables of the same names; a name
// the class has no variable for changes nothing. A monster placed on the player's start, after
// it in the map, is telefragged once all things are in.
TEST_F(LevelSetup, CustomThingValuesAndTheStartSpotAfterAllThings)
{
	const char *all = "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; coop = true; dm = true;";
	// Custom values are a key of the engine's own text-map namespace.
	std::string text = RoomWithThingsText();
	text.replace(text.find("\"Tolm\""), 6, "\"Mirsk\"");
	text += std::string("thing { x = 100; y = 100; type = 7001; user_count = 5; user_nothing = 9; ") + all + " }\n";
	text += std::string("thing { x = 160; y = 100; type = 7001; ") + all + " }\n";
	text += std::string("thing { x = 128; y = 128; type = 7002; ") + all + " }\n";
	ASSERT_EQ(Setup({ TextMapWad("MAP01", text) }), "") << output;

	auto user = [](AActor *mo, const char *name) {
		PSymbol *sym = mo->GetClass()->Symbols.FindSymbol(FName(name), true);
		return *reinterpret_cast<int *>(reinterpret_cast<BYTE *>(mo) + static_cast<PSymbolVariable *>(sym)->offset);
	};
	std::vector<AActor *> counters;
	AActor *onstart = nullptr;
	TThinkerIterator<AActor> it;
	for (AActor *mo; (mo = it.Next()) != nullptr;)
	{
		if (mo->GetClass()->TypeName == FName("SetupCounter")) counters.push_back(mo);
		if (mo->GetClass()->TypeName == FName("SetupTarget") && mo->x == 128 * FRACUNIT && mo->y == 128 * FRACUNIT) onstart = mo;
	}
	ASSERT_EQ(counters.size(), 2u);
	for (AActor *mo : counters)
	{
		const bool given = mo->x == 100 * FRACUNIT;
		EXPECT_EQ(user(mo, "user_count"), given ? 5 : 0);
		EXPECT_EQ(user(mo, "user_other"), 0);
	}
	ASSERT_NE(onstart, nullptr);
	EXPECT_LE(onstart->health, 0) << "the monster on the start spot was telefragged";
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_GT(players[0].mo->health, 0);
}

TEST_F(LevelSetup, TheSameRoomAsTextLoadsTheSameLevel)
{
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01") }), "") << output;
	struct LineGeo { fixed_t x1, y1, x2, y2; int sector; };
	std::vector<LineGeo> binlines;
	for (int i = 0; i < numlines; i++)
	{
		binlines.push_back({ lines[i].v1->x, lines[i].v1->y, lines[i].v2->x, lines[i].v2->y,
			int(lines[i].frontsector - sectors) });
	}
	std::vector<Spawned> binactors = Actors();
	int binsubsectors = numsubsectors;

	ASSERT_EQ(Setup({ TextMapWad("MAP01", RoomWithThingsText()) }), "") << output;
	EXPECT_EQ(level.maptype, MAPTYPE_TXMF);
	ExpectVerticesInArray();
	ASSERT_EQ(numlines, int(binlines.size()));
	for (int i = 0; i < numlines; i++)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(lines[i].v1->x, binlines[i].x1);
		EXPECT_EQ(lines[i].v1->y, binlines[i].y1);
		EXPECT_EQ(lines[i].v2->x, binlines[i].x2);
		EXPECT_EQ(lines[i].v2->y, binlines[i].y2);
		EXPECT_EQ(int(lines[i].frontsector - sectors), binlines[i].sector);
	}
	EXPECT_EQ(numsubsectors, binsubsectors);
	std::vector<Spawned> textactors = Actors();
	ASSERT_EQ(textactors.size(), binactors.size());
	for (const Spawned &b : binactors)
	{
		const Spawned *t = Find(textactors, b.cls.c_str(), b.x, b.y);
		ASSERT_NE(t, nullptr) << b.cls << " at " << b.x << ", " << b.y;
		EXPECT_EQ(t->z, b.z);
		EXPECT_EQ(t->angle, b.angle);
	}
	EXPECT_EQ(AllPlayerStarts.Size(), 2u);
	EXPECT_EQ(deathmatchstarts.Size(), 1u);
}

TEST_F(LevelSetup, ASecondMapFreesTheFirst)
{
	MapBuilder second = SquareRoom();
	second.Thing({ 0, 100, 100, 0, 0, BarrelNum, 7 });
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01"), second.Wad("MAP02") }), "") << output;
	APlayerPawn *firstbody = players[0].mo;
	ASSERT_NE(firstbody, nullptr);
	players[0].playerState = PST_ENTER;
	// Freeing the level leaves no slot pointing at the freed body.
	P_FreeLevelData();
	EXPECT_EQ(players[0].camera, nullptr);

	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01"), second.Wad("MAP02") }, "MAP02"), "") << output;
	std::vector<Spawned> actors = Actors();
	// Only the second map's actors are left: its barrel and the new body.
	ASSERT_EQ(actors.size(), 2u);
	EXPECT_NE(Find(actors, "SetupBarrel", 100, 100), nullptr);
	EXPECT_NE(Find(actors, "SetupPlayer", 128, 128), nullptr);
	EXPECT_EQ(deathmatchstarts.Size(), 0u);
	EXPECT_EQ(AllPlayerStarts.Size(), 1u);
	ExpectVerticesInArray();
}

// A camera texture that a level pointed at one of its things goes back to its placeholder when the
// next level loads, instead of keeping the last picture of a level that is gone.
TEST_F(LevelSetup, ANewLevelForgetsTheCameraTextures)
{
	MapBuilder second = SquareRoom();
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01"), second.Wad("MAP02") }), "") << output;
	ASSERT_NE(players[0].mo, nullptr);
	FCanvasTexture *camtex = new FCanvasTexture("CAMTEX", 64, 64);
	FTextureID id = TexMan.AddTexture(camtex);
	camtex->GetPixels();
	FCanvasTextureInfo::Add(players[0].mo, id, 90);
	ASSERT_NE(camtex->GetCanvas(), nullptr);

	// Without precaching, which would unload every texture the new level does not use.
	precache = false;
	output = CaptureConsole([] { P_SetupLevel("MAP02", 0); });
	precache = true;
	EXPECT_EQ(camtex->GetCanvas(), nullptr) << output;
	FCanvasTextureInfo::EmptyList();
}

TEST_F(LevelSetup, NoPointerKeepsAFreedVertexWhateverTreeIsBuilt)
{
	// Built nodes replace the vertex array; with GL nodes wanted the tree gets minisegs too.
	for (bool gl : { false, true })
	{
		SCOPED_TRACE(gl ? "GL nodes" : "plain nodes");
		am_textured = gl;
		for (bool text : { false, true })
		{
			std::string wad = text ? TextMapWad("MAP01", RoomWithThingsText()) : TwoRoomsWithDoor().Wad("MAP01");
			ASSERT_EQ(Setup({ wad }), "") << output;
			if (gl)
			{
				EXPECT_TRUE(hasglnodes);
			}
			EXPECT_GT(numsubsectors, 0);
			ExpectVerticesInArray();
			for (int i = 0; i < numgamesubsectors; ++i)
			{
				EXPECT_NE(gamesubsectors[i].sector, nullptr);
			}
		}
	}
	am_textured = false;
}

TEST_F(LevelSetup, DamagedExtendedNodesAreBuiltAgain)
{
	std::vector<ArchiveEntry> lumps = RoomWithThings().Lumps("MAP01");
	ReplaceLump(lumps, "NODES", std::string("ZNOD") + std::string(8, '\xff'));
	ASSERT_EQ(Setup({ BuildWad(lumps) }), "") << output;
	EXPECT_NE(output.find("Error loading nodes: "), std::string::npos) << output;
	EXPECT_EQ(numsubsectors, 1);
	ExpectVerticesInArray();
	EXPECT_NE(players[0].mo, nullptr);
}

// Which maps get built nodes: the node lumps a map has and what their first bytes say decide,
// and a lump with an accepted signature that does not load is reported before the build.
TEST_F(LevelSetup, NodesAreBuiltWhenTheMapHasNoneItCanUse)
{
	auto withLump = [](std::vector<ArchiveEntry> lumps, const char *name, const std::string &data) {
		ReplaceLump(lumps, name, data);
		return BuildWad(lumps);
	};
	auto textWith = [](const std::string &znodes) {
		return BuildWad({ { "MAP01", "" }, { "TEXTMAP", RoomWithThingsText() }, { "ZNODES", znodes }, { "ENDMAP", "" } });
	};
	const std::string damaged(8, '\xff');
	// The room's own tree: one leaf of its four walls, which needs no node.
	std::vector<ArchiveEntry> withNodes = RoomWithThings().Lumps("MAP01");
	LumpBytes segs;
	for (int i = 0; i < 4; i++) segs.U16(i).U16((i + 1) % 4).U16(0).U16(i).U16(0).U16(0);
	ReplaceLump(withNodes, "SEGS", segs);
	ReplaceLump(withNodes, "SSECTORS", LumpBytes().U16(4).U16(0));
	struct Case { const char *name; std::string wad; bool gen, built, error; };
	const Case cases[] = {
		{ "classic map with its nodes", BuildWad(withNodes), false, false, false },
		{ "classic map with its nodes and gennodes on", BuildWad(withNodes), true, true, false },
		{ "classic map without node lumps", RoomWithThings().Wad("MAP01", false), false, true, false },
		{ "classic map without NODES", withLump(TwoRoomsWithDoor().Lumps("MAP01"), "NODES", ""), false, true, false },
		{ "damaged extended NODES", withLump(RoomWithThings().Lumps("MAP01"), "NODES", "ZNOD" + damaged), false, true, true },
		{ "text map without ZNODES", TextMapWad("MAP01", RoomWithThingsText()), false, true, false },
		{ "text map whose ZNODES are plain nodes", textWith("ZNOD" + damaged), false, true, false },
		{ "text map whose ZNODES are damaged GL nodes", textWith("XGLN" + damaged), false, true, true },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		gennodes = c.gen;
		ASSERT_EQ(Setup({ c.wad }), "") << output;
		EXPECT_EQ(ForceNodeBuild, c.built) << output;
		EXPECT_EQ(output.find("Error loading nodes: ") != std::string::npos, c.error) << output;
		EXPECT_GT(numsubsectors, 0);
		ExpectVerticesInArray();
	}
	gennodes = false;
}

TEST_F(LevelSetup, AMissingMapStopsTheSetup)
{
	EXPECT_EQ(Setup({ SquareRoom().Wad("MAP01") }, "MAP09"), "Unable to open map 'MAP09'\n");
}

TEST_F(LevelSetup, MapThingValuesSetTheActor)
{
	// Health: above 0 multiplies, 0 or below gives its negation, 0 spawns dead. Angles become
	// binary angles.
	struct Case { std::string keys; int health; angle_t angle; };
	const std::vector<Case> cases = {
		{ "health = 2;", 40, 0 },
		{ "health = -5;", 5, 0 },
		{ "health = 1; angle = 90;", 20, 0x40000000 },
		{ "angle = 10;", 20, angle_t((int64_t(10) << 32) / 360) },
		{ "health = 0;", 0, 0 },
	};
	std::string text = RoomWithThingsText();
	text = text.substr(0, text.find("thing {"));
	text += "thing { x = 128; y = 128; type = 1; skill3 = true; single = true; }\n";
	for (size_t i = 0; i < cases.size(); ++i)
	{
		text += "thing { x = " + std::to_string(16 + 16 * i) + "; y = 32; type = 2035; skill3 = true; single = true; " +
			cases[i].keys + " }\n";
	}
	ASSERT_EQ(Setup({ TextMapWad("MAP01", text) }), "") << output;
	std::vector<Spawned> actors = Actors();
	for (size_t i = 0; i < cases.size(); ++i)
	{
		SCOPED_TRACE(cases[i].keys);
		const Spawned *s = Find(actors, "SetupBarrel", int(16 + 16 * i), 32);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->health, cases[i].health);
		EXPECT_EQ(s->angle, cases[i].angle);
	}
}

// A monster placed with health 0 dies as a kill does: it is counted and becomes a corpse, rather
// than only showing its death frames.
TEST_F(LevelSetup, AMonsterPlacedDeadDies)
{
	std::string text = RoomWithThingsText();
	text = text.substr(0, text.find("thing {"));
	text += "thing { x = 128; y = 128; type = 1; skill3 = true; single = true; }\n";
	text += "thing { x = 64; y = 64; type = 3004; skill3 = true; single = true; health = 0; }\n";
	ASSERT_EQ(Setup({ TextMapWad("MAP01", text) }), "") << output;
	TThinkerIterator<AActor> it;
	AActor *mo, *monster = nullptr;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo->GetClass()->TypeName == FName("SetupMonster")) monster = mo;
	}
	ASSERT_NE(monster, nullptr);
	EXPECT_TRUE(monster->flags & MF_CORPSE);
	EXPECT_TRUE(monster->InStateSequence(monster->state, monster->FindState(NAME_Death)));
	EXPECT_EQ(level.killed_monsters, 1);
	EXPECT_EQ(level.total_monsters, 1);
}

// In single player a thing meant for other classes stays away: the class's spawn bits must share a
// bit with the thing's class bits, and a class without spawn bits takes everything.
TEST_F(LevelSetup, ThingsForOtherClassesDoNotSpawn)
{
	static const struct { int spawnmask; bool first, second; } rows[] = {
		{ 1, true, false }, { 2, false, true }, { 0, true, true },
	};
	std::string text = RoomWithThingsText();
	text = text.substr(0, text.find("thing {"));
	text.replace(text.find("\"Tolm\""), 6, "\"Mirsk\"");
	text += "thing { x = 128; y = 128; type = 1; skill3 = true; single = true; class1 = true; class2 = true; }\n";
	text += "thing { x = 32; y = 32; type = 2035; skill3 = true; single = true; class1 = true; }\n";
	text += "thing { x = 64; y = 32; type = 2035; skill3 = true; single = true; class2 = true; }\n";
	auto *body = static_cast<APlayerPawn *>(GetDefaultByType(PClass::FindClass("SetupPlayer")));
	const int oldmask = body->SpawnMask;
	for (const auto &row : rows)
	{
		body->SpawnMask = row.spawnmask;
		ASSERT_EQ(Setup({ TextMapWad("MAP01", text) }), "") << output;
		std::vector<Spawned> actors = Actors();
		EXPECT_EQ(Find(actors, "SetupBarrel", 32, 32) != nullptr, row.first) << row.spawnmask;
		EXPECT_EQ(Find(actors, "SetupBarrel", 64, 32) != nullptr, row.second) << row.spawnmask;
	}
	body->SpawnMask = oldmask;
}

// A body class is chosen once per life: the deathmatch player's own choice, else the slot's class
// of the game, unless the record already names one.
TEST_F(LevelSetup, TheBodyClassIsTheChosenOne)
{
	static const struct { bool dm; int userclass, singleclass; const char *preset, *expected; } rows[] = {
		{ true, 1, 0, nullptr, "SetupPlayerTwo" }, { true, 0, 1, nullptr, "SetupPlayer" },
		{ false, 0, 1, nullptr, "SetupPlayerTwo" }, { false, 1, 0, nullptr, "SetupPlayer" },
		{ false, 0, 0, "SetupPlayerTwo", "SetupPlayerTwo" },
	};
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01") }), "") << output;
	FPlayerClass second;
	second.Type = PClass::FindClass("SetupPlayerTwo");
	ASSERT_NE(second.Type, nullptr);
	PlayerClasses.Push(second);
	for (const auto &row : rows)
	{
		multiplayer = row.dm;
		deathmatch = row.dm;
		players[0].userinfo.PlayerClassNumChanged(row.userclass);
		SinglePlayerClass[0] = row.singleclass;
		players[0].bodyClass = row.preset != nullptr ? PClass::FindClass(row.preset) : nullptr;
		players[0].playerState = PST_ENTER;
		APlayerPawn *body = P_SpawnPlayer(&playerstarts[0], 0, 0);
		ASSERT_NE(body, nullptr);
		EXPECT_STREQ(body->GetClass()->TypeName.GetChars(), row.expected) << row.dm << row.userclass;
		EXPECT_EQ(players[0].bodyClass, body->GetClass());
	}
	PlayerClasses.Pop();
	multiplayer = false;
	deathmatch = 0;
	SinglePlayerClass[0] = 0;
	players[0].userinfo.PlayerClassNumChanged(0);
	players[0].bodyClass = nullptr;
}

// A player reborn after a death: what pointed at the corpse points at the new body, except the
// corpse queue and what only heard the corpse; with the same-spot rule a co-operative player killed
// by something comes back where he fell; with respawn protection he is invulnerable a while.
TEST_F(LevelSetup, ARebornPlayerTakesOverFromHisCorpse)
{
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01") }), "") << output;
	static const struct { int flags2; bool multi, samespot, protectedbody; } rows[] = {
		{ 0, false, false, false }, { DF2_SAME_SPAWN_SPOT, false, true, false },
		{ DF2_YES_RESPAWN_INVUL, true, false, true }, { DF2_YES_RESPAWN_INVUL, false, false, false },
	};
	const int oldflags2 = dmflags2;
	for (const auto &row : rows)
	{
		APlayerPawn *corpse = players[0].mo;
		ASSERT_NE(corpse, nullptr);
		corpse->SetOrigin(100 * FRACUNIT, 60 * FRACUNIT, 0);
		AActor *monster = Spawn("SetupMonster", 200 * FRACUNIT, 200 * FRACUNIT, 0, NO_REPLACE);
		monster->target = corpse;
		monster->heardActor = corpse;
		G_ResetBodyQueue();
		G_QueueBody(corpse);
		players[0].attacker = monster;
		players[0].playerState = PST_REBORN;
		dmflags2 = row.flags2;
		multiplayer = row.multi;
		APlayerPawn *body = P_SpawnPlayer(&playerstarts[0], 0, 0);
		ASSERT_NE(body, nullptr);
		SCOPED_TRACE(row.flags2);
		EXPECT_EQ(monster->target, body);
		EXPECT_EQ(monster->heardActor, nullptr);
		EXPECT_EQ(bodyque[0], corpse);
		EXPECT_EQ(body->x == 100 * FRACUNIT && body->y == 60 * FRACUNIT, row.samespot);
		AInventory *invul = body->FindInventory(RUNTIME_CLASS(APowerInvulnerable));
		EXPECT_EQ(invul != nullptr, row.protectedbody);
		if (invul != nullptr)
		{
			EXPECT_EQ(static_cast<APowerup *>(invul)->EffectTics, 105);
			EXPECT_TRUE(body->effects & FX_RESPAWNSHIMMER);
		}
		monster->Destroy();
	}
	dmflags2 = oldflags2;
	multiplayer = false;
}

// A demo watched with the chase camera shows each new body from behind; the body's other bits,
// which the recording had, stay as they were.
TEST_F(LevelSetup, AChaseDemoShowsEachNewBodyFromBehind)
{
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01") }), "") << output;
	static const struct { bool playback, chase, expected; } rows[] = {
		{ true, true, true }, { true, false, false }, { false, true, false },
	};
	for (const auto &row : rows)
	{
		SCOPED_TRACE(testing::Message() << "playback " << row.playback << ", chasedemo " << row.chase);
		players[0].cheatFlags = CF_INFINITEAMMO;
		players[0].playerState = PST_LIVE;
		demoplayback = row.playback;
		chasedemo = row.chase;
		APlayerPawn *body = P_SpawnPlayer(&playerstarts[0], 0, 0);
		demoplayback = false;
		chasedemo = false;
		ASSERT_NE(body, nullptr);
		EXPECT_EQ((players[0].cheatFlags & CF_CHASECAM) != 0, row.expected);
		EXPECT_TRUE(players[0].cheatFlags & CF_INFINITEAMMO);
	}
	players[0].cheatFlags = 0;
}

TEST_F(LevelSetup, PlayerStartsFollowTheEntryPosition)
{
	// A namespace whose things keep their arguments.
	std::string text = RoomWithThingsText();
	text = "namespace = \"Mirsk\";\n" + text.substr(text.find(';') + 2, text.find("thing {") - text.find(';') - 2);
	text += "thing { x = 64; y = 64; type = 1; skill3 = true; single = true; }\n";
	text += "thing { x = 192; y = 192; type = 1; arg0 = 2; skill3 = true; single = true; }\n";
	std::string wad = TextMapWad("MAP01", text);

	ASSERT_EQ(Setup({ wad }), "") << output;
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_EQ(players[0].mo->x, 64 * FRACUNIT);
	EXPECT_EQ(AllPlayerStarts.Size(), 1u);

	players[0].playerState = PST_ENTER;
	ASSERT_EQ(Setup({ wad }, "MAP01", 2), "") << output;
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_EQ(players[0].mo->x, 192 * FRACUNIT);
	EXPECT_EQ(playerstarts[0].x, 192 * FRACUNIT);
}

TEST_F(LevelSetup, DeathmatchPlacesThePlayersAtDeathmatchStarts)
{
	deathmatch = 1;
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01") }), "") << output;
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_EQ(players[0].mo->x, 200 * FRACUNIT);
	EXPECT_EQ(players[0].mo->y, 200 * FRACUNIT);
	// The monster that is not in single player is in deathmatch.
	EXPECT_NE(Find(Actors(), "SetupMonster", 64, 160), nullptr);

	EXPECT_EQ(Setup({ SquareRoom().Wad("MAP01") }), "No deathmatch starts");
}

TEST_F(LevelSetup, ABuildMapGetsNodesAndItsStart)
{
	// A Build map's one lump: version 7, start at (512, 512) on sector 0, one square sector.
	std::string b;
	auto put32 = [&b](int v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 255); };
	auto put16 = [&b](int v) { b += char(v & 255); b += char((v >> 8) & 255); };
	put32(7);
	put32(512); put32(512); put32(0); put16(0); put16(0);
	put16(1);
	// Sector: first wall 0, 4 walls, ceiling z -128*256, floor z 0, the rest zero.
	put16(0); put16(4); put32(-128 * 256 * 16); put32(0);
	b += std::string(40 - 12, '\0');
	put16(4);
	const int pts[4][2] = { { 0, 0 }, { 1024, 0 }, { 1024, 1024 }, { 0, 1024 } };
	for (int i = 0; i < 4; ++i)
	{
		put32(pts[i][0]); put32(pts[i][1]);
		put16((i + 1) % 4); put16(-1); put16(-1);
		b += std::string(32 - 14, '\0');
	}
	put16(0);
	ASSERT_EQ(Setup({ BuildWad({ { "MAP01", b } }) }), "") << output;
	EXPECT_EQ(level.maptype, MAPTYPE_BUILD);
	EXPECT_EQ(numsubsectors, 1);
	ExpectVerticesInArray();
	EXPECT_EQ(AllPlayerStarts.Size(), 1u);
	EXPECT_NE(players[0].mo, nullptr);
}

TEST_F(LevelSetup, ANewGameLoadsTheMapWithItsPlayer)
{
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01") }, "MAP01"), "") << output;
	playeringame[2] = true;
	players[0].cheatFlags = CF_CHASECAM;
	uint32_t seed = rngseed;

	G_DeferedInitNew("MAP01");
	EXPECT_EQ(gameaction, ga_newgame2);
	output = CaptureConsole([] { G_DoNewGame(); });
	EXPECT_EQ(gameaction, ga_nothing);
	EXPECT_EQ(gamestate, GS_LEVEL);
	EXPECT_STREQ(level.MapName.GetChars(), "MAP01");
	EXPECT_NE(output.find("map01 - "), std::string::npos) << output;
	EXPECT_EQ(rngseed, seed + 1);
	// The new game keeps only the console player's slot, with its chase camera.
	EXPECT_TRUE(playeringame[0]);
	EXPECT_FALSE(playeringame[2]);
	EXPECT_EQ(players[0].cheatFlags, CF_CHASECAM);
	ASSERT_NE(players[0].mo, nullptr);
	EXPECT_EQ(players[0].mo->x, 128 * FRACUNIT);
	EXPECT_NE(Find(Actors(), "SetupMonster", 64, 64), nullptr);

	// A load at position -1 reuses the last position.
	lastposition = 2;
	players[0].playerState = PST_DEAD;
	CaptureConsole([] { G_DoLoadLevel(-1, false); });
	EXPECT_EQ(lastposition, 2);
	// Entered at start spot 2, which this map lacks: no body, but the dead player enters anew.
	EXPECT_EQ(players[0].mo, nullptr);
	EXPECT_EQ(players[0].playerState, PST_ENTER);
}

// Each row: the game's rules and what a level load leaves of a player's frag count; the frags per
// opponent are cleared by every load.
TEST_F(LevelSetup, ALevelLoadKeepsFragsByTheGameRules)
{
	ASSERT_EQ(Setup({ RoomWithThings().Wad("MAP01") }), "") << output;
	enum { KEEPFRAGS = 0x2000 };
	static const struct { bool dm, always; int flags2, frags; } rows[] = {
		{ false, false, 0, 5 }, { false, true, 0, 0 }, { false, true, KEEPFRAGS, 5 }, { true, false, 0, 0 },
		{ true, true, KEEPFRAGS, 5 },
	};
	// The game rules are server settings: set at once here, not sent as a change to the game.
	auto force = [](const char *name, int value)
	{
		UCVarValue v;
		v.Int = value;
		FindCVar(name, nullptr)->ForceSet(v, CVT_Int);
	};
	const int oldflags2 = dmflags2;
	for (const auto &row : rows)
	{
		SCOPED_TRACE(testing::Message() << "deathmatch " << row.dm << " always " << row.always << " flags2 " << row.flags2);
		multiplayer = row.dm;
		force("deathmatch", row.dm);
		force("dmflags2", row.flags2);
		force("alwaysapplydmflags", row.always);
		players[0].fragCount = 5;
		players[0].frags[3] = 2;
		CaptureConsole([] { G_DoLoadLevel(0, false); });
		EXPECT_EQ(players[0].fragCount, row.frags);
		EXPECT_EQ(players[0].frags[3], 0);
	}
	force("alwaysapplydmflags", 0);
	force("dmflags2", oldflags2);
	force("deathmatch", 0);
	multiplayer = false;
}

TEST_F(LevelSetup, ANewGameOnAMissingMapIsARecoverableError)
{
	ASSERT_EQ(Setup({ SquareRoom().Wad("MAP01") }), "") << output;
	G_DeferedInitNew("MAP07");
	try
	{
		G_DoNewGame();
		ADD_FAILURE() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "Could not find map MAP07\n");
	}
}

TEST_F(LevelSetup, SectorActionThingsJoinTheirSectorsChain)
{
	std::string text = RoomWithThingsText();
	text.replace(text.find("\"Tolm\""), 6, "\"Mirsk\"");
	const char *all = "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true;";
	text += std::string("thing { x = 100; y = 100; type = 9998; special = 80; arg0 = 7; ") + all + " }\n";
	text += std::string("thing { x = 120; y = 100; type = 9995; special = 80; arg0 = 8; ") + all + " }\n";
	ASSERT_EQ(Setup({ TextMapWad("MAP01", text) }), "") << output;
	AActor *head = sectors[0].SecActTarget.Get();
	ASSERT_NE(head, nullptr);
	EXPECT_STREQ(head->GetClass()->TypeName.GetChars(), "SecActUse");
	EXPECT_EQ(head->args[0], 8);
	AActor *next = head->tracer;
	ASSERT_NE(next, nullptr);
	EXPECT_STREQ(next->GetClass()->TypeName.GetChars(), "SecActEnter");
	EXPECT_EQ(next->special, 80);
	EXPECT_EQ(next->args[0], 7);
	EXPECT_EQ(next->tracer, nullptr);
}

// A spawned body wears the player's skin when the class may use it and the class's own sprite when
// not; either way it takes the player's colours.
TEST_F(LevelSetup, ThePlayerBodyWearsItsSkin)
{
	struct Case
	{
		bool allowed;
		bool skinned;
	};
	for (const Case &c : { Case{ true, true }, Case{ false, false } })
	{
		const int basesprite = GetSpriteIndex("PLAY");
		const int skinsprite = MakeSkinTable(basesprite, GetSpriteIndex("SKNO")).sprite;
		PlayerClasses[0].Skins.Clear();
		PlayerClasses[0].Skins.Push(0);
		if (c.allowed) PlayerClasses[0].Skins.Push(1);
		players[0].playerState = PST_ENTER;
		players[0].userinfo.SkinNumChanged(1);

		ASSERT_EQ(Setup({ TextMapWad("MAP01", RoomWithThingsText()) }), "") << output;
		ASSERT_NE(players[0].mo, nullptr);
		EXPECT_EQ(players[0].userinfo.GetSkin(), c.skinned ? 1 : 0);
		EXPECT_EQ(players[0].mo->sprite, c.skinned ? skinsprite : basesprite);
		EXPECT_EQ(players[0].mo->Translation, DWORD(TRANSLATION(TRANSLATION_Players, 0)));
	}
	ClearSkinTable();
	PlayerClasses[0].Skins.Clear();
}

// A classic map marks a teleporter's destination with a thing, not a tagged sector: the things
// standing in untagged sectors get thing id 1 and the teleporters without a thing id of their own
// go to it. With every destination in a tagged sector, nothing is touched.
TEST(TeleportThings, TeleportersGoToTheMarkedDestinationsOnlyWhenOneStandsUntagged)
{
	struct Line { int special; int args[3]; int first; };
	const Line table[] = {
		{ 70, { 0, 0, 0 }, 1 },		// Teleport
		{ 70, { 0, 3, 0 }, 0 },		// Teleport to a tagged sector
		{ 39, { 0, 0, 0 }, 1 },		// Teleport_ZombieChanger
		{ 71, { 0, 7, 0 }, 1 },		// Teleport_NoFog: its third argument decides
		{ 71, { 0, 0, 4 }, 0 },
		{ 11, { 0, 0, 0 }, 0 },		// not a teleporter
	};
	for (bool tagged : { false, true })
	{
		SCOPED_TRACE(tagged ? "destination in a tagged sector" : "destination in an untagged sector");
		MapBuilder map = RoomGrid(2, 1, 256);
		PlayerRoom room(ResourcesPath(), &map);
		ASSERT_TRUE(room.ok) << room.error;
		ASSERT_GE(numlines, int(sizeof(table) / sizeof(table[0])));
		tagManager.Clear();
		if (tagged) tagManager.AddSectorTag(1, 5);
		AActor *dest = room.level->Place("TeleportDest", 384, 128);
		ASSERT_NE(dest, nullptr);
		for (size_t i = 0; i < sizeof(table) / sizeof(table[0]); i++)
		{
			lines[i].special = table[i].special;
			for (int a = 0; a < 5; a++) lines[i].args[a] = a < 3 ? table[i].args[a] : 0;
		}

		P_TranslateTeleportThings();

		EXPECT_EQ(dest->tid, tagged ? 0 : 1);
		FActorIterator it(1);
		EXPECT_EQ(it.Next(), tagged ? nullptr : dest);
		for (size_t i = 0; i < sizeof(table) / sizeof(table[0]); i++)
		{
			EXPECT_EQ(lines[i].args[0], tagged ? 0 : table[i].first) << "line " << i;
		}
		tagManager.Clear();
	}
}

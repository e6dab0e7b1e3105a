// 3D floors in line openings: a layer of the other side becomes the floor or the ceiling by where
// the actor's middle is, lifts that side's lowest floor within step reach, and a strict floor is
// taken only from below the actor's feet.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "actor.h"
#include "c_dispatch.h"
#include "d_main.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "gi.h"
#include "p_3dfloors.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_sight.h"
#include "p_spec.h"
#include "p_tags.h"
#include "a_sectoraction.h"
#include "p_tick.h"
#include "support/consolecapture.h"
#include "support/levelsetup.h"
#include "support/playmaps.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/texturefixture.h"
#include "support/xfloors.h"
#include "textures.h"

using namespace testsupport;

namespace
{

enum { MiddleLine = 3 };

// The renderer looks for 3D-floor sides only once the program has made a 3D floor, so every way
// of making one notes it, on the heap or as a plain object.
TEST(XFloorMade, EveryWayOfMakingOneIsNoted)
{
	P_Made3DFloors = false;
	{
		F3DFloor plain;
		(void)plain;
	}
	EXPECT_TRUE(P_Made3DFloors);
	P_Made3DFloors = false;
	std::unique_ptr<F3DFloor> heap(new F3DFloor());
	EXPECT_TRUE(P_Made3DFloors);
}

TEST(XFloorOpenings, LayersOfEitherSideNarrowTheOpening)
{
	LoadedDefinitions loaded = LoadDefinitions("actor Walker { Radius 20 Height 56 MaxStepHeight 24 }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	TexMan.Init();
	FTextureID layertex = TexMan.AddTexture(NewSolidTexture("LAYER", TEXUSE_Flat, 64, 64));

	// The west room's floor is at 0, the east room's at eastfloor; one layer stands in the room
	// named. The walker stands on the line at z.
	struct Case
	{
		const char *what;
		int eastfloor;
		int layersector, layerbottom, layertop;
		double z;
		int flags;
		bool withActor;
		int top, bottom, lowestFloor;
		bool layerFloor, layerCeiling;
	} cases[] = {
		{ "a low layer is the floor", 0, 1, -8, 16, 0, 0, true, 128, 16, 0, true, false },
		{ "from the front side too", 0, 0, -8, 16, 0, 0, true, 128, 16, 0, true, false },
		{ "a high layer is the ceiling", 0, 1, 40, 60, 0, 0, true, 40, 0, 0, false, true },
		{ "a strict floor must be under the feet", 0, 1, -8, 16, 0, FLOORCEIL_3DRESTRICT, true, 128, 0, 0, false, false },
		{ "which it is when standing on it", 0, 1, -8, 16, 16, FLOORCEIL_3DRESTRICT, true, 128, 16, 0, true, false },
		{ "a layer within a step fills a drop", -64, 1, -8, 0, 0, 0, true, 128, 0, 0, false, false },
		{ "a top out of step reach is a floor but fills no drop", -64, 1, -8, 30, 0, 0, true, 128, 30, -64, true, false },
		{ "no actor, no layers", 0, 1, -8, 16, 0, 0, false, 128, 0, 0, false, false },
		{ "only the layers with the planes ignored", 0, 1, 40, 60, 0, FLOORCEIL_3DONLY, true, 40, FIXED_MIN / 65536, 0, false, true },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(c.eastfloor));
		ASSERT_TRUE(level.ok);
		SolidLayer layer(&sectors[c.layersector], &sectors[1 - c.layersector], c.layerbottom, c.layertop, "LAYER");
		AActor *a = level.Place("Walker", 256, 128, c.z);
		FLineOpening open;
		P_LineOpening(open, c.withActor ? a : nullptr, &lines[MiddleLine], Units(256), Units(128), Units(256),
			Units(128), c.flags);
		EXPECT_EQ(open.top, Units(c.top)) << c.what;
		if (c.bottom == FIXED_MIN / 65536)
		{
			EXPECT_EQ(open.bottom, FIXED_MIN) << c.what;
		}
		else
		{
			EXPECT_EQ(open.bottom, Units(c.bottom)) << c.what;
		}
		EXPECT_EQ(open.lowestFloor, Units(c.lowestFloor)) << c.what;
		EXPECT_EQ(open.floorTexture.GetIndex() == layertex.GetIndex(), c.layerFloor) << c.what;
		EXPECT_EQ(open.ceilingTexture.GetIndex() == layertex.GetIndex(), c.layerCeiling) << c.what;
		a->Destroy();
	}

	// Asked for the layers alone, a one-sided wall has no other side to look into.
	PlayLevel level(TwoRooms(0));
	ASSERT_TRUE(level.ok);
	SolidLayer layer(&sectors[0], &sectors[1], -8, 16, "LAYER");
	AActor *a = level.Place("Walker", 20, 128);
	FLineOpening open;
	P_LineOpening(open, a, &lines[0], Units(0), Units(128), Units(20), Units(128), FLOORCEIL_3DONLY);
	EXPECT_EQ(open.top, FIXED_MAX);
	EXPECT_EQ(open.bottom, FIXED_MIN);
	EXPECT_FALSE(open.touchesMidTexture);
	a->Destroy();
}

}

// 3D floors built by the level set-up from the map's line specials, on maps made here: a row of
// rooms 256 units wide (floor 0, ceiling 256) and, apart from them, one control sector per layer
// whose first wall carries the special.
namespace
{

const char *const LayerActors =
	"actor LayerPlayer : PlayerPawn { Player.DisplayName \"Layer\" Height 56 Radius 16 }\n"
	"actor Crate { Radius 16 Height 32 MaxStepHeight 24 }\n"
	"actor TallCrate { Radius 16 Height 72 MaxStepHeight 24 }\n";

// One control sector: its floor and ceiling, its light, the special of its first wall and the
// arguments; upper: the upper texture of that wall.
struct Control
{
	int floor, ceiling, light;
	int special;
	int args[5];
	const char *upper = "-";
	int special2 = 0;				// the second wall's special and arguments
	int args2[5] = { 0, 0, 0, 0, 0 };
};

class LayerMap
{
public:
	// rooms: the row's room count; room r has tag 10 + r.
	LayerMap(int rooms, const std::vector<Control> &controls)
		: map(RoomGrid(rooms, 1, 256, [](int i) {
			MapSector s;
			s.ceiling = 256;
			s.tag = 10 + i;
			return s;
		}))
	{
		map.Extended = true;
		for (size_t i = 0; i < controls.size(); i++)
		{
			const Control &c = controls[i];
			MapSector sec;
			sec.floor = c.floor;
			sec.ceiling = c.ceiling;
			sec.light = c.light;
			int x = int(i) * 128, y = 1024;
			size_t first = map.Lines.size();
			map.Room({ { x, y }, { x, y + 64 }, { x + 64, y + 64 }, { x + 64, y } }, sec);
			MapLine &line = map.Lines[first];
			line.special = c.special;
			for (int a = 0; a < 5; a++) line.args[a] = c.args[a];
			map.Sides[line.front].top = c.upper;
			MapLine &second = map.Lines[first + 1];
			second.special = c.special2;
			for (int a = 0; a < 5; a++) second.args[a] = c.args2[a];
		}
	}
	MapBuilder map;
};

class MapLayers : public ::testing::Test
{
protected:
	void SetUp() override
	{
		game = std::make_unique<GameLevel>(ResourcesPath(), LayerActors, "LayerPlayer");
		ASSERT_TRUE(game->ok) << game->error;
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		game.reset();
	}
	// Sets the map up as the level and gets play going.
	void Load(const LayerMap &layers)
	{
		ASSERT_EQ(game->Setup({ layers.map.Wad("MAP01") }), "") << game->output;
		gamestate = GS_LEVEL;
		wipegamestate = GS_LEVEL;
		paused = 0;
		netgame = demoplayback = false;
		level.gravity = 800.f;
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		ASSERT_NE(players[0].mo, nullptr);
		players[0].health = players[0].mo->health = 100;
	}
	AActor *SpawnAt(const char *cls, double x, double y, double z)
	{
		AActor *mo = Spawn(cls, Units(x), Units(y), Units(z), NO_REPLACE);
		return mo;
	}
	// The sector index of control sector i (after the row's rooms).
	static int ControlSector(int rooms, int i)
	{
		return rooms + i;
	}
	static TArray<F3DFloor *> &Layers(int sector)
	{
		return sectors[sector].e->XFloor.ffloors;
	}
	static double Height(const secplane_t *plane, const sector_t &sec)
	{
		return ToUnits(plane->ZatPoint(sec.soundorg[0], sec.soundorg[1]));
	}
	std::unique_ptr<GameLevel> game;
};

// Rooms: 0 solid (64..80), 1 none, 2 water (0..96), 3 translucent solid (64..80, alpha 128), 4 a
// light-only layer under 128, 5 a layer of the other kind of control sector (its floor is the top)
// with contents of a type past the table, half translucent and not solid.
LayerMap KindsMap()
{
	return LayerMap(6, {
		{ 64, 80, 160, Sector_Set3DFloor, { 10, 1, 0, 255, 0 } },
		{ 0, 96, 160, Sector_Set3DFloor, { 12, 2, 0, 255, 0 } },
		{ 64, 80, 160, Sector_Set3DFloor, { 13, 1, 0, 128, 0 } },
		{ 0, 128, 64, ExtraFloor_LightOnly, { 14, 0, 0, 0, 0 } },
		{ 96, 0, 160, Sector_Set3DFloor, { 15, 0, 0, 0, 0 }, "-", Sector_SetContents, { 9, 50, 1, 0, 0 } },
	});
}

TEST_F(MapLayers, EachKindFromItsSpecial)
{
	ASSERT_NO_FATAL_FAILURE(Load(KindsMap()));
	const int rooms = 6;
	struct Case
	{
		const char *what;
		int room;
		unsigned layers;			// entries in the list, inside copies included
		DWORD flags;				// of the first
		int alpha;
		double top, bottom;
		unsigned bands;
	} cases[] = {
		{ "solid", 0, 1, F3D_Exists | F3D_Solid | F3D_RenderSides | F3D_RenderPlanes, 255, 80, 64, 2 },
		{ "none", 1, 0, 0, 0, 0, 0, 0 },
		{ "swimmable, with its inside copy", 2, 2,
			F3D_Exists | F3D_RenderSides | F3D_RenderPlanes | F3D_Swimmable | F3D_BothPlanes | F3D_AllSides
				| F3D_SeeThrough | F3D_ShootThrough, 255, 96, 0, 2 },
		{ "translucent", 3, 1, F3D_Exists | F3D_Solid | F3D_RenderSides | F3D_RenderPlanes | F3D_Translucent, 128, 80, 64, 2 },
		{ "light only", 4, 1, F3D_Exists | F3D_SeeThrough | F3D_ShootThrough | F3D_FadeWalls, 0, 128, 0, 2 },
		{ "contents: a translucent liquid, the model's floor on top", 5, 2,
			F3D_Exists | F3D_RenderSides | F3D_RenderPlanes | F3D_InvertSector | F3D_Translucent | F3D_Flood
				| F3D_AllSides | F3D_BothPlanes | F3D_Swimmable, 127, 96, 0, 2 },
	};
	for (const Case &c : cases)
	{
		TArray<F3DFloor *> &list = Layers(c.room);
		ASSERT_EQ(list.Size(), c.layers) << c.what;
		EXPECT_EQ(sectors[c.room].e->XFloor.lightlist.Size(), c.bands) << c.what;
		if (c.layers == 0) continue;
		F3DFloor *ff = list[0];
		EXPECT_EQ(ff->flags, c.flags) << c.what;
		EXPECT_EQ(ff->alpha, c.alpha) << c.what;
		EXPECT_EQ(Height(ff->top.plane, sectors[c.room]), c.top) << c.what;
		EXPECT_EQ(Height(ff->bottom.plane, sectors[c.room]), c.bottom) << c.what;
		EXPECT_EQ(ff->target, &sectors[c.room]) << c.what;
		ASSERT_NE(ff->master, nullptr) << c.what;
		// The special is used up; the control sector knows its target.
		EXPECT_EQ(ff->master->special, 0) << c.what;
		EXPECT_EQ(ff->model->e->XFloor.attached.Size(), 1u) << c.what;
		EXPECT_EQ(ff->model->e->XFloor.attached[0], &sectors[c.room]) << c.what;
	}
	// The inside copy of the water faces the other way and only draws its planes.
	F3DFloor *inside = Layers(2)[1];
	EXPECT_EQ(inside->flags, DWORD(F3D_Inside | F3D_ShootThrough | F3D_SeeThrough | F3D_NoShade | F3D_RenderPlanes | F3D_Exists));
	EXPECT_EQ(Height(inside->top.plane, sectors[2]), 0);
	EXPECT_EQ(Height(inside->bottom.plane, sectors[2]), 96);
	// Contents type 9 is past the table: its fade is the last type's.
	sector_t &contents = sectors[ControlSector(rooms, 4)];
	EXPECT_EQ(contents.ColorMap->Fade.d, 0x9680A080u);
	// The light-only layer's band below 128 has the control sector's light.
	lightlist_t &band = sectors[4].e->XFloor.lightlist[1];
	EXPECT_EQ(ToUnits(band.plane.ZatPoint(sectors[4].soundorg[0], sectors[4].soundorg[1])), 128);
	EXPECT_EQ(*band.p_lightlevel, 64);
	EXPECT_EQ(P_GetPlaneLight(&sectors[4], &sectors[4].floorplane, false), &band);
	EXPECT_EQ(P_GetPlaneLight(&sectors[4], &sectors[4].ceilingplane, true), &sectors[4].e->XFloor.lightlist[0]);
}

TEST_F(MapLayers, ActorsStandOnWalkUnderSwimInAndFallThrough)
{
	ASSERT_NO_FATAL_FAILURE(Load(KindsMap()));
	struct Case
	{
		const char *what;
		int room;
		double z;
		double restZ;
		int waterlevel;
	} cases[] = {
		{ "on the solid layer", 0, 150, 80, 0 },
		{ "under it", 0, 0, 0, 0 },
		{ "on the translucent one", 3, 150, 80, 0 },
		{ "down through the water", 2, 40, 0, 3 },
		{ "down through a light band", 4, 150, 0, 0 },
	};
	for (const Case &c : cases)
	{
		AActor *crate = SpawnAt("Crate", c.room * 256 + 128, 128, c.z);
		ASSERT_NE(crate, nullptr);
		for (int t = 0; t < 140; t++) P_Ticker();
		EXPECT_EQ(ToUnits(crate->Z()), c.restZ) << c.what;
		EXPECT_EQ(crate->waterlevel, c.waterlevel) << c.what;
		crate->Destroy();
	}

	// From the empty room 1 into room 0: a low crate walks under the layer, a tall one does not fit.
	AActor *low = SpawnAt("Crate", 300, 128, 0);
	EXPECT_TRUE(P_TryMove(low, Units(200), Units(128), 0));
	EXPECT_EQ(ToUnits(low->ceilingz), 64);
	AActor *tall = SpawnAt("TallCrate", 300, 64, 0);
	EXPECT_FALSE(P_TryMove(tall, Units(200), Units(64), 0));
	// Standing on the layer, the floor there is the layer's top, facing up.
	AActor *above = SpawnAt("Crate", 128, 200, 80);
	secplane_t floor = P_FindFloorPlane(&sectors[0], above->x, above->y, above->Z());
	EXPECT_GT(floor.c, 0);
	EXPECT_EQ(ToUnits(floor.ZatPoint(above->x, above->y)), 80);
}

TEST_F(MapLayers, SightPassesOnlyLayersThatLetItThrough)
{
	ASSERT_NO_FATAL_FAILURE(Load(KindsMap()));
	struct Case
	{
		const char *what;
		int room;
		bool sees;
		double z1, z2;
	} cases[] = {
		{ "a solid layer hides what is under it", 0, false, 0, 120 },
		{ "so does a translucent solid one", 3, false, 0, 120 },
		{ "an empty room does not", 1, true, 0, 120 },
		{ "swimmers see each other in the water", 2, true, 0, 0 },
		{ "and those on the surface", 2, true, 96, 96 },
		{ "a light band lets sight through", 4, true, 140, 140 },
	};
	for (const Case &c : cases)
	{
		AActor *below = SpawnAt("Crate", c.room * 256 + 64, 128, c.z1);
		AActor *overhead = SpawnAt("Crate", c.room * 256 + 192, 128, c.z2);
		EXPECT_EQ(P_CheckSight(below, overhead), c.sees) << c.what;
		EXPECT_EQ(P_CheckSight(overhead, below), c.sees) << c.what;
		below->Destroy();
		overhead->Destroy();
	}
}

TEST_F(MapLayers, FindingTheLayerAboveOrBelowAPoint)
{
	ASSERT_NO_FATAL_FAILURE(Load(KindsMap()));
	struct Case
	{
		double z;
		bool above, floor;
		int index;
		double found;
	} cases[] = {
		{ 100, false, true, -1, 80 },	// above every layer: none, the last height compared
		{ 70, false, true, 0, 80 },		// inside: the layer's top
		{ 70, false, false, 0, 80 },	// under its top, not under its underside
		{ 20, false, false, 0, 64 },	// under its underside
		{ 100, true, true, -1, 80 },	// above: the layer before the first whose top is under z
		{ 300, true, true, -1, 256 },	// at or above the ceiling
		{ -4, false, true, -1, 0 },		// at or below the floor
	};
	for (const Case &c : cases)
	{
		fixed_t found = 12345;
		int index = P_Find3DFloor(&sectors[0], Units(128), Units(128), Units(c.z), c.above, c.floor, found);
		EXPECT_EQ(index, c.index) << c.z << " " << c.above << " " << c.floor;
		EXPECT_EQ(ToUnits(found), c.found) << c.z << " " << c.above << " " << c.floor;
	}
	// Without a sector the point's own is taken.
	fixed_t found;
	EXPECT_EQ(P_Find3DFloor(nullptr, Units(128), Units(128), Units(70), false, true, found), 0);
}

TEST_F(MapLayers, LiquidOverlappingSolidIsSplitAndRestoredByEachRecalculation)
{
	// Room 0: water 0..128 and a solid layer 48..64. Room 1: water 32..64 inside a solid 0..128.
	// Room 2: two lines of one control sector give one layer only.
	LayerMap layers(3, {
		{ 0, 128, 160, Sector_Set3DFloor, { 10, 2, 0, 255, 0 } },
		{ 48, 64, 160, Sector_Set3DFloor, { 10, 1, 0, 255, 0 } },
		{ 0, 128, 160, Sector_Set3DFloor, { 11, 1, 0, 255, 0 } },
		{ 32, 64, 160, Sector_Set3DFloor, { 11, 3, 0, 128, 0 } },
		{ 16, 32, 160, Sector_Set3DFloor, { 12, 1, 0, 255, 0 } },
	});
	// The last control sector's second wall asks for a layer in room 2 again.
	MapLine &again = layers.map.Lines[layers.map.Lines.size() - 3];
	again.special = Sector_Set3DFloor;
	again.args[0] = 12;
	again.args[1] = 1;
	again.args[3] = 255;
	ASSERT_NO_FATAL_FAILURE(Load(layers));

	auto describe = [&](int room) {
		std::vector<std::string> out;
		for (F3DFloor *ff : Layers(room))
		{
			char buf[96];
			snprintf(buf, sizeof(buf), "%g..%g%s%s%s", Height(ff->bottom.plane, sectors[room]),
				Height(ff->top.plane, sectors[room]), (ff->flags & F3D_Exists) ? " exists" : "",
				(ff->flags & F3D_Dynamic) ? " piece" : "", (ff->flags & F3D_Clipped) ? " clipped" : "");
			out.push_back(buf);
		}
		return out;
	};
	const std::vector<std::string> split = {
		"0..128 clipped", "64..128 exists piece", "48..64 exists", "0..48 exists piece", "128..0 exists",
	};
	EXPECT_EQ(describe(0), split);
	const std::vector<std::string> hidden = { "0..128 exists", "32..64 clipped" };
	EXPECT_EQ(describe(1), hidden);
	EXPECT_EQ(Layers(2).Size(), 1u);

	// Each recalculation starts again from the map's layers: the same list, no pieces left over.
	for (int i = 0; i < 3; i++)
	{
		P_Recalculate3DFloors(&sectors[0]);
		P_Recalculate3DFloors(&sectors[1]);
	}
	EXPECT_EQ(describe(0), split);
	EXPECT_EQ(describe(1), hidden);

	// The solid layer's control sector rising moves the cut with it.
	sector_t &solid = sectors[3 + 1];
	solid.floorplane.ChangeHeight(Units(16));
	solid.ceilingplane.ChangeHeight(Units(16));
	P_RecalculateAttached3DFloors(&solid);
	const std::vector<std::string> moved = {
		"0..128 clipped", "80..128 exists piece", "64..80 exists", "0..64 exists piece", "128..0 exists",
	};
	EXPECT_EQ(describe(0), moved);

	// dump3df lists them; a number out of range prints nothing.
	std::string dump = CaptureConsole([] { C_DoCommand("dump3df 0"); });
	EXPECT_NE(dump.find("FFloor 1 @ top = 128.000000 (model = 3), bottom = 80.000000 (model = 4)"), std::string::npos) << dump;
	EXPECT_NE(dump.find("Exists Dynamic"), std::string::npos) << dump;
	// A number past the integer range is out of range too, not sector 0 by wrapping round.
	for (const char *command : { "dump3df 999", "dump3df 4294967296", "dump3df -4294967296", "dump3df" })
	{
		EXPECT_EQ(CaptureConsole([command] { C_DoCommand(command); }), "") << command;
	}
}

TEST_F(MapLayers, LightBandsOfShadowsAndResets)
{
	// Room 0 (light 160): a light-only layer under 200 of light 100 whose band may end at its
	// underside (100), by its flags argument; above it, a plain light layer under 220 of light 200.
	struct Case
	{
		const char *what;
		int flags;
		bool reset;						// reset light too (a flag binary maps cannot give)
		std::vector<int> lights;		// the light of each band, top down
	} cases[] = {
		{ "a plain band reaches the floor", 0, false, { 160, 200, 100 } },
		{ "a double shadow gives back the light above it", 2, false, { 160, 200, 100, 200 } },
		{ "with reset light the sector's own light comes back", 2, true, { 160, 200, 100, 160 } },
	};
	for (const Case &c : cases)
	{
		if (&c != cases)
		{
			TearDown();
			SetUp();
		}
		LayerMap layers(1, {
			{ 100, 200, 100, Sector_Set3DFloor, { 10, 3, c.flags, 0, 0 } },
			{ 0, 220, 200, ExtraFloor_LightOnly, { 10, 0, 0, 0, 0 } },
		});
		ASSERT_NO_FATAL_FAILURE(Load(layers));
		if (c.reset)
		{
			Layers(0)[1]->flags |= F3D_ResetLight;
			P_Recalculate3DFloors(&sectors[0]);
		}
		std::vector<int> lights;
		for (lightlist_t &band : sectors[0].e->XFloor.lightlist) lights.push_back(*band.p_lightlevel);
		EXPECT_EQ(lights, c.lights) << c.what;
	}
}

TEST_F(MapLayers, ALayerAboveTheCeilingStillResetsTheLight)
{
	// Room 0 (light 160, ceiling 256): a light layer of light 50 reaching through the ceiling
	// (240..400), one wholly above the ceiling (260..300) that resets the light, and below them a
	// double shadow (100..200, light 100). The reset above the ceiling still counts: under the
	// shadow the sector's own light comes back, not the light of the layer through the ceiling.
	LayerMap layers(1, {
		{ 240, 400, 50, ExtraFloor_LightOnly, { 10, 0, 0, 0, 0 } },
		{ 260, 300, 30, ExtraFloor_LightOnly, { 10, 0, 0, 0, 0 } },
		{ 100, 200, 100, Sector_Set3DFloor, { 10, 3, 2, 0, 0 } },
	});
	ASSERT_NO_FATAL_FAILURE(Load(layers));
	ASSERT_EQ(Layers(0).Size(), 3u);
	ASSERT_EQ(Height(Layers(0)[1]->top.plane, sectors[0]), 300);
	Layers(0)[1]->flags |= F3D_ResetLight;
	P_Recalculate3DFloors(&sectors[0]);
	std::vector<int> lights;
	for (lightlist_t &band : sectors[0].e->XFloor.lightlist) lights.push_back(*band.p_lightlevel);
	EXPECT_EQ(lights, std::vector<int>({ 50, 100, 160 }));
}

TEST_F(MapLayers, ColourChangesReachTheBands)
{
	ASSERT_NO_FATAL_FAILURE(Load(KindsMap()));
	// Room 4's light band comes from control sector 3 (sector 9), whose walls do not fade.
	sector_t &model = sectors[6 + 3];
	lightlist_t &band = sectors[4].e->XFloor.lightlist[1];
	EXPECT_EQ(band.extra_colormap, model.ColorMap);
	model.SetColor(255, 0, 0, 0);
	EXPECT_EQ(band.extra_colormap, model.ColorMap);
	EXPECT_EQ(band.extra_colormap->Color.d & 0xFFFFFF, 0xFF0000u);
	// The room's own band follows the room.
	sectors[4].SetFade(0, 0, 64);
	EXPECT_EQ(sectors[4].e->XFloor.lightlist[0].extra_colormap, sectors[4].ColorMap);
	// A water layer in a fog of another colour blends the model's fade over its band.
	sectors[6 + 1].SetFade(0, 64, 0);
	lightlist_t &water = sectors[2].e->XFloor.lightlist[1];
	EXPECT_EQ(water.blend.d & 0xFFFFFF, 0x004000u);
	EXPECT_EQ(water.extra_colormap->Fade.d & 0xFFFFFF, 0u);
}

TEST_F(MapLayers, TheLastArgumentIsALineIdOrTheTagsHighByte)
{
	// Room 0 is tagged 266 through the high byte; room 1's layer line gets the id 42.
	LayerMap layers(2, {
		{ 64, 80, 160, Sector_Set3DFloor, { 10, 1, 0, 255, 1 } },
		{ 64, 80, 160, Sector_Set3DFloor, { 11, 1 | 8, 0, 255, 42 } },
	});
	layers.map.Sectors[0].tag = 266;
	ASSERT_NO_FATAL_FAILURE(Load(layers));
	ASSERT_EQ(Layers(0).Size(), 1u);
	ASSERT_EQ(Layers(1).Size(), 1u);
	EXPECT_EQ(Layers(1)[0]->flags & F3D_Solid, DWORD(F3D_Solid));
	EXPECT_TRUE(tagManager.LineHasID(Layers(1)[0]->master, 42));
	FLineIdIterator it(42);
	EXPECT_EQ(it.Next(), int(Layers(1)[0]->master - lines));
	EXPECT_FALSE(tagManager.LineHasID(Layers(0)[0]->master, 1));
}

TEST_F(MapLayers, ASlopedLayerIsNeverAdditiveAndAlphaComesFromTheUpperTexture)
{
	LayerMap layers(2, {
		{ 64, 80, 160, Sector_Set3DFloor, { 10, 1, 64, 200, 0 }, "#90" },
		{ 64, 80, 160, Sector_Set3DFloor, { 11, 1, 64, 255, 0 }, "#90" },
	});
	ASSERT_NO_FATAL_FAILURE(Load(layers));
	// The upper texture's number is the alpha while the argument is below 255.
	F3DFloor *ff = Layers(0)[0];
	EXPECT_EQ(ff->alpha, 90);
	EXPECT_EQ(ff->flags & (F3D_Additive | F3D_Translucent), DWORD(F3D_Additive | F3D_Translucent));
	EXPECT_EQ(Layers(1)[0]->alpha, 255);
	// The number is used up: the line's upper texture is empty afterwards.
	EXPECT_EQ(ff->master->sidedef[0]->GetTexture(side_t::top).GetIndex(), 0);

	// A sloped control ceiling: the same layer made again is neither additive nor of an alpha.
	sector_t &control = sectors[2];
	control.ceilingplane.set(-2048, 0, -65504, 80 * FRACUNIT);
	control.e->XFloor.attached.Clear();
	P_Add3DFloor(&sectors[1], &control, ff->master, ff->flags, 90);
	F3DFloor *sloped = Layers(1).Last();
	EXPECT_EQ(sloped->alpha, 65536);
	EXPECT_EQ(sloped->flags & F3D_Additive, 0u);
}

TEST_F(MapLayers, LandingOnALayerRunsItsControlSectorsFloorAction)
{
	ASSERT_NO_FATAL_FAILURE(Load(KindsMap()));
	// A hit-floor action in the solid layer's control sector (sector 6) darkens room 0.
	AActor *action = Spawn("SecActHitFloor", Units(32), Units(1056), 0, NO_REPLACE);
	ASSERT_NE(action, nullptr);
	ASSERT_EQ(static_cast<AActor *>(sectors[6].SecActTarget.Get()), action);
	action->special = Light_ChangeToValue;
	action->args[0] = 10;
	action->args[1] = 40;
	AActor *body = players[0].mo;
	// A prediction replay triggers nothing.
	body->SetOrigin(Units(128), Units(128), Units(80));
	body->floorz = Units(80);
	players[0].cheatFlags |= CF_PREDICTING;
	EXPECT_FALSE(P_CheckFor3DFloorHit(body));
	players[0].cheatFlags &= ~CF_PREDICTING;
	EXPECT_EQ(sectors[0].lightlevel, 160);
	// Falling onto the layer does.
	body->SetOrigin(Units(128), Units(128), Units(150));
	for (int t = 0; t < 40; t++) P_Ticker();
	EXPECT_EQ(ToUnits(body->Z()), 80);
	EXPECT_EQ(sectors[0].lightlevel, 40);
	// Nothing has its underside at the ceiling of a body standing on the floor of room 1.
	body->SetOrigin(Units(300), Units(128), 0);
	EXPECT_FALSE(P_CheckFor3DCeilingHit(body));
}

TEST_F(MapLayers, APlayerOnADamagingLayerIsHurt)
{
	ASSERT_NO_FATAL_FAILURE(Load(KindsMap()));
	sector_t &model = sectors[6];
	P_SetupSectorDamage(&model, 10, 1, 0, NAME_None, 0);
	AActor *body = players[0].mo;
	struct Case
	{
		const char *what;
		double z;
		bool hurt;
	} cases[] = {
		{ "standing on it", 80, true },
		{ "above it", 90, false },
		{ "under it", 0, false },
	};
	for (const Case &c : cases)
	{
		players[0].health = body->health = 100;
		body->SetOrigin(Units(128), Units(128), Units(c.z));
		P_PlayerOnSpecial3DFloor(&players[0]);
		EXPECT_EQ(players[0].health < 100, c.hurt) << c.what;
	}
}

}

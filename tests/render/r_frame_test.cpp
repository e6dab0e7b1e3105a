// Golden frames of the renderer: small maps built here, textures drawn procedurally, a fixed
// camera, and the 8-bit frame compared with a committed reference of 160 x 100 pixels. A
// reference changes only with a reason. Set TARVEL_UPDATE_FRAMES=1 to write the references
// instead (and TARVEL_FRAME_PNG=dir to also write each frame as a picture to look at).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "d_player.h"
#include "r_translate.h"
#include "gi.h"
#include "c_dispatch.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "g_level.h"
#include "m_png.h"
#include "p_setup.h"
#include "r_bsp.h"
#include "r_draw.h"
#include "r_drawblend.h"
#include "a_decals.h"
#include "a_pickups.h"
#include "a_skies.h"
#include "r_plane.h"
#include "i_timer.h"
#include "r_segs.h"
#include "stats.h"
#include "r_3dfloors.h"
#include "p_3dfloors.h"
#include "p_maputl.h"
#include "p_tags.h"
#include "compatibility.h"
#include "gamedef.h"
#include "p_effect.h"
#include "r_main.h"
#include "r_renderer.h"
#include "r_sky.h"
#include "r_voxel.h"
#include "r_things.h"
#include "actor.h"
#include "warptexture.h"
#include "dobjgc.h"
#include "info.h"
#include "r_translate.h"
#include "sprites.h"
#include "voxels.h"
#include "r_state.h"
#include "textures.h"
#include "v_video.h"
#include "w_wad.h"
#include "support/skintable.h"
#include "support/consolecapture.h"
#include "support/fakescreen.h"
#include "support/definitions.h"
#include "support/kvxbuilder.h"
#include "support/levelloader.h"
#include "support/mapbuilder.h"
#include "support/playmaps.h"
#include "support/canvas2d.h"
#include "support/renderfixture.h"
#include "support/tempfile.h"
#include "p_blockmap.h"
#include "p_mapthings.h"
#include "p_nodes.h"
#include "po_man.h"
#include "p_portals.h"
#include "p_slopes.h"
#include "p_tags.h"
#include "info.h"
#include "mapdata.h"

using namespace testsupport;

EXTERN_CVAR(Bool, r_drawflat);
EXTERN_CVAR(Bool, st_scale);

namespace
{

const int FrameWidth = 160, FrameHeight = 100;

class RenderFrame : public ::testing::Test
{
protected:
	void SetUp() override
	{
		TexMan.Init();
		// Each texture's 32 colours are one ramp of the palette: walls in red, green, grey,
		// orange and magenta, flats in blue, yellow and cyan.
		TexMan.AddTexture(new FPatternTexture("WALL0", TEXUSE_Wall, 64, 128, 32));
		TexMan.AddTexture(new FPatternTexture("UPPER", TEXUSE_Wall, 64, 64, 64));
		TexMan.AddTexture(new FPatternTexture("LOWER", TEXUSE_Wall, 32, 32, 0));
		TexMan.AddTexture(new FPatternTexture("TALL96", TEXUSE_Wall, 64, 96, 224));
		TexMan.AddTexture(new FPatternTexture("ONEROW", TEXUSE_Wall, 64, 1, 192));
		TexMan.AddTexture(new FPatternTexture("FLOOR0", TEXUSE_Flat, 64, 64, 96));
		TexMan.AddTexture(new FPatternTexture("CEIL0", TEXUSE_Flat, 64, 64, 128));
		TexMan.AddTexture(new FPatternTexture("FLAT32", TEXUSE_Flat, 32, 32, 160));
		TexMan.AddTexture(new FPatternTexture("FLAT1", TEXUSE_Flat, 1, 1, 176));
		TexMan.AddTexture(new FPatternTexture("FLAT128", TEXUSE_Flat, 128, 128, 96));
	}

	void TearDown() override
	{
		map.reset();
		FreeTestLevel();
		R_FreePastViewers();
		r_drawflat = false;
		ViewCamera = FViewCamera();
	}

	void Load(const MapBuilder &builder)
	{
		MountWads(dir, { builder.Wad("MAP01") });
		SetRenderPalette();
		map.reset(P_OpenMapData("MAP01", false));
		ASSERT_NE(map, nullptr);
		CaptureConsole([&] { P_LoadBinaryMap(map.get()); });
		BuildRenderNodes();
	}

	// Renders the frame: FrameHeight rows of FrameWidth pixels.
	static std::string Render(const FTestCamera &cam)
	{
		FTestCanvas test(FrameWidth, FrameHeight);
		DSimpleCanvas &canvas = *test;
		EXPECT_TRUE(RenderTestFrame(canvas, cam));
		std::string frame;
		for (int y = 0; y < FrameHeight; ++y)
		{
			frame.append((const char *)canvas.GetBuffer() + y * canvas.GetPitch(), FrameWidth);
		}
		return frame;
	}

	// Renders the frame and compares it with the reference of that name.
	void Check(const char *name, const FTestCamera &cam)
	{
		std::string frame = Render(cam);
		if (const char *dir = getenv("TARVEL_FRAME_PNG"))
		{
			std::string path = std::string(dir) + "/" + name + ".png";
			if (FILE *f = fopen(path.c_str(), "wb"))
			{
				M_CreatePNG(f, (const BYTE *)frame.data(), GPalette.Entries, SS_PAL, FrameWidth, FrameHeight, FrameWidth);
				M_FinishPNG(f);
				fclose(f);
			}
		}

		std::string path = std::string(TARVEL_TEST_DATA) + "/render/" + name + ".frame";
		if (getenv("TARVEL_UPDATE_FRAMES") != nullptr)
		{
			FILE *f = fopen(path.c_str(), "wb");
			ASSERT_NE(f, nullptr) << path;
			fwrite(frame.data(), 1, frame.size(), f);
			fclose(f);
			return;
		}
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr) << "no reference " << path;
		std::string ref(frame.size() + 1, '\0');
		ref.resize(fread(&ref[0], 1, ref.size(), f));
		fclose(f);
		ASSERT_EQ(ref.size(), frame.size()) << name;
		int differ = 0, first = -1;
		for (size_t i = 0; i < frame.size(); ++i)
		{
			if (frame[i] != ref[i])
			{
				if (first < 0) first = int(i);
				differ++;
			}
		}
		EXPECT_EQ(differ, 0) << name << ": first difference at (" << first % FrameWidth << ", "
			<< first / FrameWidth << ")";
	}

	TempDir dir;
	std::unique_ptr<MapData> map;
};

// A square room of 256 units with a ceiling of 128.
MapBuilder Room()
{
	MapBuilder b(true);
	MapSector sec;
	sec.light = 192;
	b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, sec);
	b.Thing(MapThing());
	return b;
}

TEST_F(RenderFrame, SquareRoomWallsFloorAndCeiling)
{
	Load(Room());
	FTestCamera cam;
	cam.x = 128;
	cam.y = 40;
	cam.angle = ANG90;
	Check("room", cam);
	cam.angle = ANG45 + ANG90;
	cam.pitch = -ANGLE_1 * 20;
	Check("room_corner_lookup", cam);

	// A convex room needs no nodes: the walk draws its single subsector. Its walls close every
	// column, merging the clip ranges into one.
	EXPECT_EQ(numnodes, 0);
	EXPECT_EQ(newend - solidsegs, 1);
	EXPECT_EQ(solidsegs[0].first, -0x7FFF);
	EXPECT_EQ(solidsegs[0].last, 0x7FFF);
}

TEST_F(RenderFrame, FlatColourFramesShowTheGeometry)
{
	Load(Room());
	r_drawflat = true;
	FTestCamera cam;
	cam.x = 64;
	cam.y = 64;
	cam.angle = ANG45;
	Check("room_flat", cam);
}


// With the flat view on, and again off: whether each of the five drawers a frame uses is the
// one-colour fill.
TEST_F(RenderFrame, TheFlatViewSwitchesEveryDrawer)
{
	Load(Room());
	FTestCamera cam;
	cam.x = 64;
	cam.y = 64;
	for (bool flat : { true, false })
	{
		r_drawflat = flat;
		Render(cam);
		EXPECT_EQ(colfunc == R_FillColumnP, flat);
		EXPECT_EQ(spanfunc == R_FillSpan, flat);
		EXPECT_EQ(hcolfunc_pre == R_FillColumnHorizP, flat);
		EXPECT_EQ(hcolfunc_post1 == rt_copy1col_c, flat);
		EXPECT_EQ(hcolfunc_post4 == rt_copy4cols_c, flat);
	}
}

// A room A (floor 0, ceiling 128) looking through a two-sided line into a step B (floor 24,
// ceiling 96), so the line has an upper and a lower wall. A's left wall carries the lower
// unpegged flag and its right wall a y offset; B's far wall is 96 texels high (not a power of
// two) and its side walls one texel high. The four flats are 64, 128, 32 and 1 texels square.
MapBuilder Steps(int twosidedflags, int lightA = 192, int lightB = 144)
{
	MapBuilder b(true);
	MapSector a;
	a.light = lightA;
	a.ceilingpic = "FLAT128";
	int A = b.Sector(a);
	MapSector bs;
	bs.floor = 24;
	bs.ceiling = 96;
	bs.light = lightB;
	bs.floorpic = "FLAT32";
	bs.ceilingpic = "FLAT1";
	int B = b.Sector(bs);

	b.Wall(0, 0, 0, 256, A);
	b.Lines.back().flags |= 0x10;
	b.Wall(0, 256, 64, 256, A);
	int step = b.TwoSided(64, 256, 192, 256, A, B);
	b.Lines[step].flags |= twosidedflags;
	b.Sides[b.Lines[step].front].top = "UPPER";
	b.Sides[b.Lines[step].front].bottom = "LOWER";
	b.Wall(192, 256, 256, 256, A);
	b.Wall(256, 256, 256, 0, A);
	b.Sides[b.Lines.back().front].yoff = 16;
	b.Wall(256, 0, 0, 0, A);

	b.Wall(64, 256, 64, 384, B, "ONEROW");
	b.Wall(64, 384, 192, 384, B, "TALL96");
	b.Wall(192, 384, 192, 256, B, "ONEROW");
	b.Thing(MapThing());
	return b;
}

FTestCamera StepsCamera()
{
	FTestCamera cam;
	cam.x = 110;
	cam.y = 60;
	cam.angle = ANG90 - ANGLE_1 * 10;
	return cam;
}

// Upper and lower walls, pegged to the planes they hang from and stand on, and unpegged.
TEST_F(RenderFrame, TwoSidedLinesOfEveryPegging)
{
	Load(Steps(0));
	Check("steps_pegged", StepsCamera());
}

TEST_F(RenderFrame, TwoSidedLinesUnpegged)
{
	Load(Steps(0x8 | 0x10));
	Check("steps_unpegged", StepsCamera());
}

// Darker sectors, seen from further away: the light of walls and flats falls off with distance.
TEST_F(RenderFrame, LightLevelsAndDistance)
{
	Load(Steps(0, 128, 96));
	FTestCamera cam = StepsCamera();
	cam.y = 10;
	cam.x = 200;
	cam.angle = ANG90 + ANGLE_1 * 25;
	Check("steps_dark", cam);
}

// A fixed light level lights everything alike, at every distance.
TEST_F(RenderFrame, FixedLightLevel)
{
	Load(Steps(0, 128, 96));
	ViewCamera.player = &players[0];
	ViewCamera.fixedlightlevel = 0;
	Check("steps_fixedlight", StepsCamera());
}

// A level with a fade colour, or with a fade table of its own, is foggy everywhere: the
// viewer's extra light no longer brightens it.
TEST_F(RenderFrame, LevelFadeMakesEverySectorFoggy)
{
	Load(Steps(0, 128, 96));
	ViewCamera.player = &players[0];
	const DWORD savedfade = level.fadeto, savedflags = level.flags;
	// Frames without and with the viewer's extra light.
	auto pair = [&] {
		ViewCamera.extralight = 0;
		std::string plain = Render(StepsCamera());
		ViewCamera.extralight = 2;
		std::string lit = Render(StepsCamera());
		return std::make_pair(plain, lit);
	};
	auto clear = pair();
	EXPECT_NE(clear.first, clear.second) << "without fog the extra light shows";
	level.fadeto = 0x404040;
	auto faded = pair();
	EXPECT_EQ(faded.first, faded.second) << "a fade colour";
	level.fadeto = 0;
	level.flags |= LEVEL_HASFADETABLE;
	auto table = pair();
	EXPECT_EQ(table.first, table.second) << "a fade table";
	level.fadeto = savedfade;
	level.flags = savedflags;
}

// A fog boundary: the room is filled with a blue fog, the alcove beyond the step line is not;
// the opening shows the alcove through the room's fog, which thickens with distance.
TEST_F(RenderFrame, FogBoundaryOfATwoSidedLine)
{
	Load(Steps(0, 192, 192));
	sector_t *room = P_PointInSector(128 << FRACBITS, 100 << FRACBITS);
	sector_t *alcove = P_PointInSector(128 << FRACBITS, 320 << FRACBITS);
	room->ColorMap = GetSpecialLights(PalEntry(255, 255, 255), PalEntry(0, 0, 160), 0);
	alcove->ColorMap = &NormalLight;
	Check("fog_boundary", StepsCamera());
	C_DoCommand("r_fogboundary false");
	std::string off = Render(StepsCamera());
	C_DoCommand("r_fogboundary true");
	EXPECT_NE(off, Render(StepsCamera()));
}

TEST_F(RenderFrame, FlatColourSteps)
{
	Load(Steps(0));
	r_drawflat = true;
	Check("steps_flat", StepsCamera());
}

// Looking up and down far enough that the horizon leaves the view.
TEST_F(RenderFrame, FreelookFarUpAndDown)
{
	Load(Steps(0));
	FTestCamera cam = StepsCamera();
	cam.pitch = ANGLE_1 * 50;
	Check("steps_down", cam);
	cam.pitch = -ANGLE_1 * 50;
	Check("steps_up", cam);
}


// A mirror on the right-hand wall of the step room: the view reflected in it, with the step and
// the room behind the eye, is drawn inside the mirror's columns.
TEST_F(RenderFrame, Mirror)
{
	MapBuilder b = Steps(0);
	for (MapLine &line : b.Lines)
	{
		if (b.Vertices[line.v1].x == 256 && b.Vertices[line.v2].x == 256)
		{
			line.special = 182;
		}
	}
	Load(b);
	FTestCamera cam;
	cam.x = 96;
	cam.y = 96;
	cam.angle = ANGLE_1 * 35;
	Check("steps_mirror", cam);
	EXPECT_EQ(MirrorFlags, 1);
}


// A sloped floor (rising by 24 units toward the step's far wall) through the sloped-plane
// mapper and the sloped wall edges, and a flat turned by 30 degrees.
TEST_F(RenderFrame, SlopedAndRotatedFlats)
{
	Load(Steps(0));
	sectors[1].floorplane.set(0, -12078, 64414, 1546032);
	sectors[0].planes[sector_t::floor].angle = ANGLE_1 * 30;
	Check("steps_sloped", StepsCamera());
}

// 3D floors made by the map's own specials: three rooms in a row (256 units each, ceiling 192,
// light 192) with, in order, a solid slab from 48 to 64, translucent water up to 40 under a light
// band of 96 from 140 down, and a half translucent slab from 80 to 96. The control sectors lie
// apart; their first walls carry the specials and give the layers' sides the UPPER texture; tops
// show CEIL0, undersides FLAT32.
TEST_F(RenderFrame, ThreeDFloorsFromTheMapsSpecials)
{
	MapBuilder b = RoomGrid(3, 1, 256, [](int i) {
		MapSector s;
		s.ceiling = 192;
		s.light = 192;
		s.tag = 10 + i;
		return s;
	});
	b.Extended = true;
	struct Control
	{
		int floor, ceiling, light, special;
		int args[5];
	} controls[] = {
		{ 48, 64, 160, 160, { 10, 1, 0, 255, 0 } },
		{ 0, 40, 160, 160, { 11, 2, 0, 160, 0 } },
		{ 0, 140, 96, 50, { 11, 0, 0, 0, 0 } },
		{ 80, 96, 224, 160, { 12, 1, 0, 128, 0 } },
	};
	for (int i = 0; i < 4; i++)
	{
		const Control &c = controls[i];
		MapSector sec;
		sec.floor = c.floor;
		sec.ceiling = c.ceiling;
		sec.light = c.light;
		sec.floorpic = "FLAT32";
		sec.ceilingpic = "CEIL0";
		size_t first = b.Lines.size();
		b.Room({ { i * 128, 1024 }, { i * 128, 1088 }, { i * 128 + 64, 1088 }, { i * 128 + 64, 1024 } }, sec, "UPPER");
		b.Lines[first].special = c.special;
		for (int a = 0; a < 5; a++) b.Lines[first].args[a] = c.args[a];
	}
	Load(b);
	// The level set-up hashes the tags when it groups the lines, which this fixture leaves out.
	tagManager.HashTags();
	P_Spawn3DFloors();
	ASSERT_EQ(sectors[0].e->XFloor.ffloors.Size(), 1u);
	ASSERT_EQ(sectors[1].e->XFloor.ffloors.Size(), 3u);
	ASSERT_EQ(sectors[2].e->XFloor.ffloors.Size(), 1u);

	// Over the slab, looking down the row: the slab's top, the water with the dark band's walls
	// above it, the translucent slab.
	FTestCamera over;
	over.x = 40;
	over.y = 100;
	over.z = 110;
	over.angle = ANGLE_1 * 8;
	over.pitch = ANGLE_1 * 12;
	Check("xfloors_over", over);
	// Under the slab: its underside and the sides of the layers beyond.
	FTestCamera under = over;
	under.z = 30;
	under.pitch = -ANGLE_1 * 6;
	Check("xfloors_under", under);
	// Inside the water, through the surface from below.
	FTestCamera swimming;
	swimming.x = 300;
	swimming.y = 128;
	swimming.z = 20;
	swimming.pitch = -ANGLE_1 * 20;
	Check("xfloors_swimming", swimming);
	// From over the water looking back west: the slab's side at eye level, the water's surface.
	FTestCamera back;
	back.x = 480;
	back.y = 140;
	back.z = 56;
	back.angle = ANG180;
	Check("xfloors_side", back);
}


// Maps are outside data: heights beyond any sane range, ceilings under floors, steep slopes,
// any offsets and scales, lights out of range, and eyes outside the map or inside walls must
// draw without a fault (the sanitizer build checks every access).
TEST(RenderHostileGeometry, DrawsWithoutFault)
{
	FRenderGrid grid(6, 6, 192, 32);
	uint32_t seed = 12345;
	auto next = [&]() { seed = seed * 1664525u + 1013904223u; return seed; };
	auto pick = [&](int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); };

	for (int round = 0; round < 6; ++round)
	{
		for (int i = 0; i < numsectors; ++i)
		{
			sector_t &s = sectors[i];
			int floorz = pick(-32768, 32767), ceilz = pick(-32768, 32767);
			if (next() % 3 == 0)
			{
				// A slope: the normal's z at least a half.
				int a = pick(-30000, 30000), b = pick(-30000, 30000);
				int c = int(sqrt(double(FRACUNIT) * FRACUNIT - double(a) * a - double(b) * b));
				s.floorplane.set(a, b, c, -int(int64_t(c) * floorz));
			}
			else
			{
				s.floorplane.set(0, 0, FRACUNIT, -int(uint32_t(floorz) << FRACBITS));
			}
			s.ceilingplane.set(0, 0, -FRACUNIT, int(uint32_t(ceilz) << FRACBITS));
			s.planes[sector_t::floor].TexZ = int(next());
			s.planes[sector_t::ceiling].TexZ = int(next());
			for (int p = 0; p < 2; ++p)
			{
				s.planes[p].xoffs = int(next());
				s.planes[p].yoffs = int(next());
				s.planes[p].xscale = pick(-4, 4) << FRACBITS | 1;
				s.planes[p].yscale = int(next() | 1);
				s.planes[p].angle = next();
			}
			s.lightlevel = short(pick(-100, 400));
		}
		for (int i = 0; i < numsides; ++i)
		{
			side_t &sd = sides[i];
			for (int p = 0; p < 3; ++p)
			{
				sd.SetTextureXOffset(p, int(next()));
				sd.SetTextureYOffset(p, int(next()));
				sd.SetTextureXScale(p, next() % 4 == 0 ? int(next()) : pick(-3, 3) << FRACBITS);
				sd.SetTextureYScale(p, next() % 4 == 0 ? int(next()) : pick(-3, 3) << FRACBITS);
			}
			sd.TexelLength = WORD(next());
			sd.Light = SWORD(pick(-300, 300));
		}

		FTestCanvas canvas(round % 2 ? 97 : 160, round % 2 ? 61 : 100);
		for (int view = 0; view < 8; ++view)
		{
			FTestCamera cam;
			cam.x = view < 6 ? pick(-100, 1250) : pick(-30000, 30000);
			cam.y = view < 6 ? pick(-100, 1250) : pick(-30000, 30000);
			cam.z = pick(-2000, 2000);
			cam.angle = next();
			cam.pitch = int(next()) / 3;
			cam.fov = float(pick(1, 179));
			EXPECT_TRUE(RenderTestFrame(*canvas, cam));
		}
	}
}


// Whether the eye stands at least 2 units inside the walls of its subsector.
static bool EyeWellInside(const FTestCamera &cam)
{
	subsector_t *ss = R_PointInSubsector(cam.x << FRACBITS, cam.y << FRACBITS);
	for (DWORD k = 0; k < ss->numlines; ++k)
	{
		const seg_t &sg = ss->firstline[k];
		double dx = (sg.v2->x - sg.v1->x) / 65536.0, dy = (sg.v2->y - sg.v1->y) / 65536.0;
		double px = cam.x - sg.v1->x / 65536.0, py = cam.y - sg.v1->y / 65536.0;
		if ((dx * py - dy * px) / sqrt(dx * dx + dy * dy) > -2) return false;
	}
	return true;
}

// Draws the view over two clear colours and counts the pixels that keep both: drawn by nothing.
static int UndrawnPixels(FTestCanvas &a, FTestCanvas &b, const FTestCamera &cam)
{
	if (!RenderTestFrame(*a, cam, 0x11) || !RenderTestFrame(*b, cam, 0xEE)) return -1;
	int undrawn = 0;
	for (int y = 0; y < a->GetHeight(); ++y)
	{
		const BYTE *ra = a->GetBuffer() + y * a->GetPitch(), *rb = b->GetBuffer() + y * b->GetPitch();
		for (int x = 0; x < a->GetWidth(); ++x)
		{
			if (ra[x] == 0x11 && rb[x] == 0xEE) undrawn++;
		}
	}
	return undrawn;
}

// Every pixel of a closed level's view is drawn by a wall or a plane. Each view is drawn twice,
// over two clear colours: a pixel that keeps both was drawn by nothing. The generated rooms are
// cut by their diagonals, so the node builder splits many lines; the two segs of a split line
// must meet on the screen without a column between them.
TEST(RenderCoverage, NoColumnIsLeftUndrawn)
{
	struct Size { int columns, rows, cell, chamfer, warp; };
	const Size sizes[] = { { 8, 8, 192, 48, 13 }, { 9, 5, 256, 48, 15 }, { 5, 9, 320, 60, 19 }, { 10, 10, 160, 40, 11 },
		{ 3, 3, 1024, 200, 61 }, { 4, 4, 2048, 333, 97 }, { 2, 2, 8192, 1500, 301 } };
	const int widths[][2] = { { 160, 100 }, { 320, 200 }, { 97, 61 } };
	int views = 0, holes = 0, splits = 0;
	std::string first;
	for (const Size &size : sizes)
	{
		FRenderGrid grid(size.columns, size.rows, size.cell, size.chamfer, size.warp);
		splits += numvertexes - int(grid.level.VertexList.size());
		uint32_t seed = 777;
		auto next = [&]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
		for (const auto &wh : widths)
		{
			FTestCanvas a(wh[0], wh[1]), b(wh[0], wh[1]);
			for (int view = 0; view < 60; ++view)
			{
				FTestCamera cam;
				// Anywhere inside the rooms, at least 2 units from the walls of the eye's subsector.
				cam.x = int(next() % unsigned(size.columns * size.cell));
				cam.y = int(next() % unsigned(size.rows * size.cell));
				if (!EyeWellInside(cam)) continue;
				cam.z = 5 + int(next() % 150);
				cam.angle = angle_t(next()) << 8;
				cam.pitch = int(next() % (ANGLE_1 * 40)) - ANGLE_1 * 20;
				cam.fov = float(60 + int(next() % 61));
				int here = UndrawnPixels(a, b, cam);
				ASSERT_GE(here, 0);
				views++;
				if (here != 0 && first.empty())
				{
					first = "grid " + std::to_string(size.columns) + "x" + std::to_string(size.rows) + " of "
						+ std::to_string(size.cell) + ", " + std::to_string(wh[0]) + "x" + std::to_string(wh[1])
						+ " from (" + std::to_string(cam.x) + ", " + std::to_string(cam.y) + ", " + std::to_string(cam.z)
						+ ") angle " + std::to_string(cam.angle) + " pitch " + std::to_string(cam.pitch);
				}
				holes += here;
			}
		}
	}
	EXPECT_GT(views, 300);
	EXPECT_GT(splits, 100) << "vertices the node builder made";
	EXPECT_EQ(holes, 0) << "first in " << first;
}


// Where the node builder cut a wall between whole units, the two pieces of the wall meet at the
// cut on the screen without a column between them, also when the cut is rounded to whole units as
// the classic node format stores it, and when the tree's boxes are cut down to whole units as the
// extended formats and the node cache store them (the loaders grow them back over their walls). The eye stands in front of each cut and turns in steps of a
// fifth of a column over three columns, so that the cut falls at every position between two
// columns. Each view is drawn over two clear colours: a pixel that keeps both was drawn by nothing.
TEST(RenderCoverage, NoColumnIsLeftAtACutWall)
{
	struct Size { int columns, rows, cell, chamfer, warp; bool rounded, wholeboxes; };
	const Size sizes[] = { { 4, 4, 256, 48, 15, false, false }, { 3, 3, 1024, 200, 61, false, false },
		{ 6, 6, 192, 48, 13, true, false }, { 6, 6, 192, 48, 13, false, true } };
	const int width = 320, height = 200;
	int views = 0, holes = 0, cuts = 0;
	std::string first;
	for (const Size &size : sizes)
	{
		FRenderGrid grid(size.columns, size.rows, size.cell, size.chamfer, size.warp);
		const int original = int(grid.level.VertexList.size());
		if (size.rounded)
		{
			for (int v = original; v < numvertexes; ++v)
			{
				vertexes[v].x = (vertexes[v].x + FRACUNIT / 2) & ~(FRACUNIT - 1);
				vertexes[v].y = (vertexes[v].y + FRACUNIT / 2) & ~(FRACUNIT - 1);
			}
		}
		if (size.wholeboxes)
		{
			for (int n = 0; n < numnodes; ++n)
			{
				for (fixed_t &edge : nodes[n].bbox[0]) edge &= ~(FRACUNIT - 1);
				for (fixed_t &edge : nodes[n].bbox[1]) edge &= ~(FRACUNIT - 1);
			}
			P_GrowNodeBoxes();
		}
		FTestCanvas a(width, height), b(width, height);
		for (int i = 0; i < numsegs; ++i)
		{
			const seg_t &seg = segs[i];
			if (seg.linedef == nullptr || seg.backsector != nullptr || seg.v1 - vertexes < original) continue;
			// A cut one-sided wall: the eye stands in front of the cut, at distances and sideways
			// offsets that keep it inside the room.
			const double sx = seg.v1->x / 65536.0, sy = seg.v1->y / 65536.0;
			const double wx = seg.linedef->dx / 65536.0, wy = seg.linedef->dy / 65536.0;
			const double len = sqrt(wx * wx + wy * wy);
			const double ux = wx / len, uy = wy / len, nx = uy, ny = -ux;	// along the wall, and out of it
			cuts++;
			for (int dist : { 24, 61, 130 })
			{
				for (int side : { -40, -9, 17 })
				{
					FTestCamera cam;
					cam.x = int(lround(sx + nx * dist + ux * side));
					cam.y = int(lround(sy + ny * dist + uy * side));
					cam.z = 41;
					if (R_PointInSubsector(cam.x << FRACBITS, cam.y << FRACBITS)->sector != seg.frontsector
						|| !EyeWellInside(cam)) continue;
					const double toward = atan2(sy - cam.y, sx - cam.x);
					const angle_t center = angle_t(int64_t(toward / (2 * M_PI) * 4294967296.0));
					for (int step = -7; step <= 7; ++step)
					{
						cam.angle = center + angle_t(int64_t(step) * (ANGLE_90 / (width / 2) / 5));
						int here = UndrawnPixels(a, b, cam);
						ASSERT_GE(here, 0);
						views++;
						if (here != 0 && first.empty())
						{
							first = "seg " + std::to_string(i) + " from (" + std::to_string(cam.x) + ", " + std::to_string(cam.y)
								+ ") angle " + std::to_string(cam.angle);
						}
						holes += here;
					}
				}
			}
		}
	}
	RecordProperty("cuts", cuts);
	RecordProperty("views", views);
	EXPECT_GT(cuts, 30) << "cut walls";
	EXPECT_GT(views, 2000);
	EXPECT_EQ(holes, 0) << "first in " << first;
}


// Masked middle textures on every two-sided line of generated rooms, drawn four columns at a
// time and one at a time: the frames are the same, also where a masked column's one-row
// extension meets the next post of the column.
TEST(RenderCoverage, FourColumnMaskedWallsMatchSingleColumns)
{
	struct Size { int columns, rows, cell, chamfer, warp; };
	const Size sizes[] = { { 6, 6, 192, 48, 13 }, { 5, 4, 256, 48, 0 }, { 4, 4, 320, 60, 19 }, { 3, 3, 1024, 200, 61 } };
	const int widths[][2] = { { 160, 100 }, { 320, 200 }, { 97, 61 } };
	int frames = 0, differ = 0;
	std::string first;
	// One light for the whole view: a group of four columns is lit by one light map, the last
	// column's, where single columns each take their own.
	ViewCamera.player = &players[0];
	ViewCamera.fixedlightlevel = 0;
	for (const Size &size : sizes)
	{
		FRenderGrid grid(size.columns, size.rows, size.cell, size.chamfer, size.warp);
		// Columns of every kind in each group of four: clear ones, solid ones, and rows of 3
		// texels with gaps of 1, where a post's one-row extension can reach the next post.
		FTextureID grate = TexMan.AddTexture(new FPaintedTexture("GGRATE", TEXUSE_Wall, 36, 64,
			[](int x, int y) { return BYTE(x % 6 == 5 ? 0 : (x % 6 < 2 || y % 4 != 3) ? 192 + 8 + y / 8 : 0); }));
		for (int i = 0; i < numsides; ++i)
		{
			if (sides[i].linedef->sidedef[1] != nullptr) sides[i].SetTexture(side_t::mid, grate);
		}
		for (int i = 0; i < numlines; ++i)
		{
			if ((i % 3) == 0) lines[i].flags |= ML_WRAP_MIDTEX;
		}
		uint32_t seed = 4242;
		auto next = [&]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
		for (const auto &wh : widths)
		{
			FTestCanvas a(wh[0], wh[1]), b(wh[0], wh[1]);
			for (int view = 0; view < 52; ++view)
			{
				FTestCamera cam;
				int i = int(next() % unsigned(size.columns)), j = int(next() % unsigned(size.rows));
				cam.x = i * size.cell + size.cell / 4 + int(next() % unsigned(size.cell / 8));
				cam.y = j * size.cell + size.cell * 5 / 8 + int(next() % unsigned(size.cell / 8));
				cam.z = 20 + int(next() % 100);
				cam.angle = angle_t(next()) << 8;
				cam.pitch = int(next() % (ANGLE_1 * 40)) - ANGLE_1 * 20;
				C_DoCommand("r_columnmethod 1");
				ASSERT_TRUE(RenderTestFrame(*a, cam));
				C_DoCommand("r_columnmethod 0");
				ASSERT_TRUE(RenderTestFrame(*b, cam));
				C_DoCommand("r_columnmethod 1");
				frames++;
				bool same = true;
				for (int y = 0; y < wh[1] && same; ++y)
				{
					same = memcmp(a->GetBuffer() + y * a->GetPitch(), b->GetBuffer() + y * b->GetPitch(), wh[0]) == 0;
				}
				if (!same && differ++ == 0)
				{
					first = std::to_string(size.cell) + " from (" + std::to_string(cam.x) + ", " + std::to_string(cam.y)
						+ ") angle " + std::to_string(cam.angle);
				}
			}
		}
	}
	ViewCamera = FViewCamera();
	EXPECT_EQ(frames, 624);
	EXPECT_EQ(differ, 0) << "of " << frames << " frames; first " << first;
}


// The eye stays inside its sector: 2 units under the ceiling it is pushed down to 4 under it; in
// a gap of 6 units it ends 4 above the floor.
TEST_F(RenderFrame, EyeIsKeptInsideItsSector)
{
	Load(Room());
	FTestCanvas canvas(FrameWidth, FrameHeight);
	FTestCamera cam;
	cam.x = 128;
	cam.y = 128;
	cam.z = 126;
	RenderTestFrame(*canvas, cam);
	EXPECT_EQ(viewz, 124 << FRACBITS);
	sectors[0].ceilingplane.set(0, 0, -FRACUNIT, 6 << FRACBITS);
	RenderTestFrame(*canvas, cam);
	EXPECT_EQ(viewz, 4 << FRACBITS);
}

// With flat colours, every plane of the frame gets the next colour: 7, 11, 15...
TEST_F(RenderFrame, FlatColourPlanesTakeSuccessiveColours)
{
	Load(Steps(0));
	r_drawflat = true;
	FTestCanvas canvas(FrameWidth, FrameHeight);
	RenderTestFrame(*canvas, StepsCamera());
	std::set<int> colours;
	for (int i = 0; i < FrameWidth * FrameHeight; ++i)
	{
		int c = canvas->GetBuffer()[i];
		if (c % 4 == 3) colours.insert(c);
	}
	EXPECT_EQ(colours, (std::set<int>{ 7, 11, 15, 19 }));
}


// A room open to the sky: the sky texture wraps around the view at full brightness, whatever the
// sector's light; one of 256 columns repeats four times per turn.
class RenderSky : public RenderFrame
{
protected:
	void SetUp() override
	{
		RenderFrame::SetUp();
		savedflags = level.flags;
		TexMan.AddTexture(new FPatternTexture("F_SKY1", TEXUSE_Flat, 64, 64, 96));
		skyflatnum = TexMan.CheckForTexture("F_SKY1", TEXUSE_Flat);
		// Orange, and grey bands with holes between them for a front layer over it.
		sky1texture = TexMan.AddTexture(new FPatternTexture("SKY1", TEXUSE_Wall, 256, 128, 224));
		sky2texture = TexMan.AddTexture(new FPaintedTexture("SKY2", TEXUSE_Wall, 256, 128,
			[](int x, int y) { return BYTE(((x >> 4) & 1) ? 0 : 8 + y / 8); }));
	}
	void TearDown() override
	{
		level.flags = savedflags;
		sky1pos = sky2pos = 0;
		skyflatnum = FSetTextureID(-1);
		sky1texture = sky2texture = FTextureID();
		RenderFrame::TearDown();
	}
	MapBuilder SkyRoom(int light)
	{
		MapBuilder b(true);
		MapSector sec;
		sec.light = light;
		sec.ceilingpic = "F_SKY1";
		b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, sec);
		b.Thing(MapThing());
		return b;
	}
	FTestCamera SkyCamera()
	{
		FTestCamera cam;
		cam.x = 128;
		cam.y = 40;
		cam.angle = ANG90;
		cam.pitch = -ANGLE_1 * 25;
		return cam;
	}
	DWORD savedflags;
};

TEST_F(RenderSky, SkyAtFullBrightness)
{
	Load(SkyRoom(96));
	level.flags = 0;
	Check("sky", SkyCamera());
	// A quarter turn later the same sky columns come round again.
	FTestCamera cam = SkyCamera();
	sky1pos = 256.0 * 65536.0;
	Check("sky", cam);
}

// The second sky shows where the first has palette index 0; with a single sky a lightning flash
// shows the second sky instead of the first.
TEST_F(RenderSky, DoubleSkyAndLightningSwap)
{
	Load(SkyRoom(96));
	std::swap(sky1texture, sky2texture);
	level.flags = LEVEL_DOUBLESKY;
	R_InitSkyMap();
	Check("sky_double", SkyCamera());
	level.flags = LEVEL_SWAPSKIES;
	std::swap(sky1texture, sky2texture);
	R_InitSkyMap();
	Check("sky_swapped", SkyCamera());
}

// A sector may take its sky from the upper texture of a line's front side: with the line's third
// argument set it is drawn as the level's sky of that texture would be; without it, mirrored. While
// lightning swaps the skies, the side's lower texture is shown when it has one.
TEST_F(RenderSky, ASkyTakenFromALine)
{
	Load(SkyRoom(96));
	level.flags = 0;
	sky1pos = sky2pos = 0;
	const FTextureID other = TexMan.AddTexture(new FPatternTexture("SKYL", TEXUSE_Wall, 256, 128, 32));
	R_InitSkyMap();
	const std::string levelsky = Render(SkyCamera());

	sectors[0].sky = (0 + 1) | 0x40000000;
	side_t *side = lines[0].sidedef[0];
	side->SetTexture(side_t::top, sky1texture);
	lines[0].args[2] = 1;
	EXPECT_EQ(Render(SkyCamera()), levelsky) << "unmirrored";
	lines[0].args[2] = 0;
	const std::string mirrored = Render(SkyCamera());
	EXPECT_NE(mirrored, levelsky);

	side->SetTexture(side_t::bottom, other);
	EXPECT_EQ(Render(SkyCamera()), mirrored) << "the lower texture is for lightning only";
	level.flags = LEVEL_SWAPSKIES;
	EXPECT_NE(Render(SkyCamera()), mirrored) << "lightning shows the lower texture";
	side->SetTexture(side_t::bottom, FTextureID());
	EXPECT_EQ(Render(SkyCamera()), mirrored) << "lightning without a lower texture";
	level.flags = 0;

	// A line whose upper texture is missing leaves the level's sky.
	side->SetTexture(side_t::top, FTextureID());
	EXPECT_EQ(Render(SkyCamera()), levelsky);
	sectors[0].sky = 0;
}

// A sky whose height is not a power of two is drawn in bands of one repetition each.
TEST_F(RenderSky, StripedSkyOfOddHeight)
{
	sky1texture = TexMan.AddTexture(new FPatternTexture("SKY3", TEXUSE_Wall, 256, 96, 160));
	Load(SkyRoom(96));
	level.flags = 0;
	Check("sky_striped", SkyCamera());
}


// Things in the steps map: actors of the base class made here and put in their sectors' thing
// lists, as the world links them.
class RenderThings : public RenderFrame
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions("actor RenderTestThing {}\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		RenderFrame::SetUp();
		// A figure 32 wide and 64 high standing on its origin: a frame of orange, a cyan body
		// with two holes, and a rotation that shows which way it faces.
		auto figure = [](int base) {
			return [base](int x, int y) -> BYTE {
				if ((x >= 8 && x < 14 && y >= 16 && y < 24) || (x >= 18 && x < 24 && y >= 40 && y < 52)) return 0;
				if (x < 2 || x >= 30 || y < 2 || y >= 62) return BYTE(224 + 20);
				return BYTE(base + 8 + y / 4);
			};
		};
		TexMan.AddTexture(new FPaintedTexture("TSPRA1", TEXUSE_Sprite, 32, 64, figure(160), 16, 64));
		TexMan.AddTexture(new FPaintedTexture("TSPRA2A8", TEXUSE_Sprite, 32, 64, figure(64), 16, 64));
		TexMan.AddTexture(new FPaintedTexture("TSPRA3A7", TEXUSE_Sprite, 32, 64, figure(128), 16, 64));
		TexMan.AddTexture(new FPaintedTexture("TSPRA4A6", TEXUSE_Sprite, 32, 64, figure(32), 16, 64));
		TexMan.AddTexture(new FPaintedTexture("TSPRA5", TEXUSE_Sprite, 32, 64, figure(96), 16, 64));
		// A grate of magenta bars with square holes, for masked middle textures.
		TexMan.AddTexture(new FPaintedTexture("GRATE", TEXUSE_Wall, 32, 32,
			[](int x, int y) { return BYTE((x % 16 < 4 || y % 16 < 4) ? 192 + 12 + y / 4 : 0); }));
		InitSpriteList();
		sprite = GetSpriteIndex("TSPR");
		CaptureConsole([] { R_InitSprites(); });
		// The standard translations are matched to the palette of the frames.
		SetRenderPalette();
		R_InitTranslationTables();
		R_InitShadeMaps();
	}
	void TearDown() override
	{
		DestroyThings();
		// Free them now: the next test's definitions replace their class.
		GC::FullGC();
		R_DeinitTranslationTables();
		R_DeinitSpriteData();
		InitSpriteList();
		RenderFrame::TearDown();
	}
	// Destroys the test's things, unlinked from their sectors.
	void DestroyThings()
	{
		for (AActor *a : things)
		{
			a->Sector->thinglist = nullptr;
			a->Destroy();
		}
		things.clear();
	}
	// Frees the things and the level under them, so that another level can be loaded.
	void UnloadLevel()
	{
		DestroyThings();
		map.reset();
		FreeTestLevel();
	}
	// A thing of the test sprite at (x, y) on the floor of the sector there, facing angle.
	AActor *Thing(int x, int y, angle_t angle, int style = STYLE_Normal)
	{
		AActor *a = Spawn("RenderTestThing");
		a->x = x << FRACBITS;
		a->y = y << FRACBITS;
		a->angle = angle;
		a->sprite = WORD(sprite);
		a->frame = 0;
		a->scaleX = a->scaleY = FRACUNIT;
		a->RenderStyle = style;
		a->alpha = FRACUNIT;
		a->renderflags = 0;
		a->flags2 = 0;
		a->flags5 = 0;
		a->Translation = 0;
		a->floorclip = 0;
		a->fillcolor = 0;
		a->Sector = P_PointInSector(a->x, a->y);
		a->z = a->Sector->floorplane.ZatPoint(a->x, a->y);
		a->sectorNext = a->Sector->thinglist;
		a->Sector->thinglist = a;
		things.push_back(a);
		return a;
	}
	// The sky flat and the sky texture of the sky box tests.
	static void AddSkyTextures()
	{
		TexMan.AddTexture(new FPatternTexture("F_SKY1", TEXUSE_Flat, 64, 64, 96));
		skyflatnum = TexMan.CheckForTexture("F_SKY1", TEXUSE_Flat);
		sky1texture = TexMan.AddTexture(new FPatternTexture("SKY1", TEXUSE_Wall, 256, 128, 224));
	}
	// A square room under the sky at the map's origin.
	static void AddOpenSkyRoom(MapBuilder &b)
	{
		MapSector open;
		open.ceilingpic = "F_SKY1";
		open.light = 192;
		b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, open);
	}
	// The closed, brightly lit room far east of the others where the sky box viewpoints stand;
	// returns the index of its first line.
	static size_t AddSkyBoxRoom(MapBuilder &b)
	{
		size_t first = b.Lines.size();
		MapSector box;
		box.light = 224;
		box.ceiling = 256;
		b.Room({ { 1024, 0 }, { 1024, 512 }, { 1536, 512 }, { 1536, 0 } }, box, "TALL96");
		return first;
	}
	// A sky viewpoint without a thing id facing east at (x, y, z), begun as the map would begin it:
	// the first such one becomes the level's default sky box.
	AActor *SkyViewpointAt(int x, int y, int z)
	{
		AActor *eye = Spawn("SkyViewpoint");
		if (eye == nullptr) return nullptr;
		eye->x = x << FRACBITS;
		eye->y = y << FRACBITS;
		eye->z = z << FRACBITS;
		eye->angle = 0;
		eye->tid = 0;
		eye->args[0] = 0;
		eye->Sector = P_PointInSector(eye->x, eye->y);
		eye->BeginPlay();
		return eye;
	}
	// A solid slab of a 3D floor between the heights given, hung in the alcove of the steps after
	// model, a copy of the alcove that the caller keeps; its side shows the middle texture of the
	// alcove's back wall, its master line. The caller pops and deletes it.
	static F3DFloor *HangSlab(sector_t *alcove, sector_t &model, int bottom, int top)
	{
		model.floorplane.set(0, 0, FRACUNIT, -(bottom << FRACBITS));
		model.ceilingplane.set(0, 0, -FRACUNIT, top << FRACBITS);
		model.planes[sector_t::floor].TexZ = bottom << FRACBITS;
		model.planes[sector_t::ceiling].TexZ = top << FRACBITS;
		line_t *master = nullptr;
		for (int i = 0; i < numlines; ++i)
		{
			if (lines[i].sidedef[1] == nullptr && lines[i].frontsector == alcove && lines[i].dx != 0) master = &lines[i];
		}
		EXPECT_NE(master, nullptr);
		F3DFloor *slab = new F3DFloor();
		slab->top = { &model.ceilingplane, &model.planes[sector_t::ceiling].Texture, &model, 1 };
		slab->bottom = { &model.floorplane, &model.planes[sector_t::floor].Texture, &model, 0 };
		slab->model = &model;
		slab->target = alcove;
		slab->flags = F3D_Exists | F3D_Solid | F3D_RenderSides | F3D_RenderPlanes;
		slab->master = master;
		slab->alpha = 255;
		alcove->e->XFloor.ffloors.Push(slab);
		return slab;
	}
	int sprite = 0;
	std::vector<AActor *> things;
};

// One figure in the open in front of the step and one in the alcove behind it: the step's
// lower wall hides the feet of the far one and its upper wall the top of its head; the holes
// show what lies behind each. The near one faces the camera, the far one turns its side.
TEST_F(RenderThings, SpritesInFrontOfAndBehindWalls)
{
	Load(Steps(0));
	Thing(150, 150, ANG270);
	Thing(100, 330, 0);
	Check("things_steps", StepsCamera());
}

// Every legacy style side by side, and a translated figure; the far wall shows through the
// translucent ones.
TEST_F(RenderThings, EveryRenderStyleAndATranslation)
{
	Load(Steps(0));
	const int styles[] = { STYLE_Normal, STYLE_Fuzzy, STYLE_Translucent, STYLE_Add, STYLE_Subtract,
		STYLE_Stencil, STYLE_Shaded, STYLE_TranslucentStencil, STYLE_AddStencil, STYLE_AddShaded };
	int x = 20;
	for (int style : styles)
	{
		AActor *a = Thing(x, 200, ANG270, style);
		a->alpha = FRACUNIT * 2 / 3;
		a->fillcolor = 0xA0FFC000;
		x += 24;
	}
	Thing(128, 120, ANG270)->Translation = TRANSLATION(TRANSLATION_Standard, 7);
	FTestCamera cam;
	cam.x = 128;
	cam.y = 20;
	cam.angle = ANG90;
	// The fuzz pattern goes on from frame to frame; this frame starts it at the beginning.
	fuzzpos = 0;
	Check("things_styles", cam);

	// Drawn one column at a time, the frame is the same.
	fuzzpos = 0;
	std::string grouped = Render(cam);
	C_DoCommand("r_columnmethod 0");
	fuzzpos = 0;
	std::string single = Render(cam);
	C_DoCommand("r_columnmethod 1");
	EXPECT_EQ(single, grouped);
}


// A figure close enough that whole groups of four adjacent columns show alike posts is drawn
// by either way of drawing columns with the same pixels, translucent or not, in the open and
// where a wall cuts it.
TEST_F(RenderThings, NearFiguresByEitherColumnMethod)
{
	Load(Steps(0));
	const int styles[] = { STYLE_Translucent, STYLE_Normal };
	for (int style : styles)
	{
		AActor *open = Thing(118, 110, ANG270, style);
		open->alpha = FRACUNIT / 2;
		open->scaleX = FRACUNIT * 3;
		AActor *cut = Thing(100, 300, ANG270, style);
		cut->alpha = FRACUNIT / 2;
		cut->scaleX = cut->scaleY = FRACUNIT * 3;
		FTestCamera cam = StepsCamera();
		std::string grouped = Render(cam);
		C_DoCommand("r_columnmethod 0");
		std::string single = Render(cam);
		C_DoCommand("r_columnmethod 1");
		EXPECT_EQ(single, grouped) << style;
		for (AActor *a : { open, cut }) a->RenderStyle = STYLE_None;
	}
}

// Styles that change the light a figure is drawn with, in fog: inverting takes the inverse of the
// fog colour, fading goes to black (to white when inverted), and an additive figure is lit
// without the fog before it is added. Every pixel of a figure of one colour is the one its
// style's map gives, both where the figure takes the light of its own
// sector (at a fixed light row) and where it takes the light of a 3D floor's band (darkest row).
TEST_F(RenderThings, StylesThatInvertOrFadeTheLight)
{
	const BYTE colour = 224 + 16;
	TexMan.AddTexture(new FPaintedTexture("ONECOLR", TEXUSE_Graphic, 32, 64,
		[colour](int, int) { return colour; }, 16, 64));
	const PalEntry white(255, 255, 255), fogcolour(0, 0, 160);
	FRenderStyle normal = LegacyRenderStyles[STYLE_Normal], add = LegacyRenderStyles[STYLE_Add];
	auto with = [](FRenderStyle style, int flags) {
		style.Flags |= flags;
		return style;
	};
	struct Case
	{
		const char *name;
		FRenderStyle style;
		PalEntry fade;	// of the map the figure's colour is looked up in
		bool added;
	};
	const Case cases[] = {
		{ "plain", normal, fogcolour, false },
		{ "fade to black", with(normal, STYLEF_FadeToBlack), 0, false },
		{ "inverted", with(normal, STYLEF_InvertOverlay), fogcolour.InverseColor(), false },
		{ "inverted fade to white", with(normal, STYLEF_InvertOverlay | STYLEF_FadeToBlack), PalEntry(255, 255, 255), false },
		{ "additive", add, 0, true },
	};
	FTestCamera cam;
	cam.x = 128;
	cam.y = 20;
	cam.angle = ANG90;

	// Checks every case against the frame without the figure, at the light row given.
	auto check = [&](const char *where, int row) {
		const std::string empty = Render(cam);
		AActor *a = Thing(128, 150, ANG270);
		a->overrideTexture = TexMan.CheckForTexture("ONECOLR", TEXUSE_Graphic);
		// The figure's pixels: where a figure faded to black differs from the empty room.
		a->RenderStyle = with(normal, STYLEF_FadeToBlack);
		const std::string outline = Render(cam);
		std::vector<size_t> covered;
		for (size_t i = 0; i < empty.size(); ++i)
		{
			if (outline[i] != empty[i]) covered.push_back(i);
		}
		ASSERT_GT(covered.size(), 200u) << where;
		for (const Case &c : cases)
		{
			a->RenderStyle = c.style;
			const std::string frame = Render(cam);
			const BYTE lit = GetSpecialLights(white, c.fade, 0)->Maps[row * 256 + colour];
			int wrong = 0, first = -1;
			for (size_t i : covered)
			{
				BYTE want = c.added ? drawblend::PackAddClamp(Col2RGB8_LessPrecision[64][lit],
					Col2RGB8_LessPrecision[64][BYTE(empty[i])]) : lit;
				if (BYTE(frame[i]) != want)
				{
					if (first < 0) first = int(i);
					wrong++;
				}
			}
			EXPECT_EQ(wrong, 0) << where << ", " << c.name << ": first at (" << first % FrameWidth << ", "
				<< first / FrameWidth << ") is " << (first < 0 ? 0 : int(BYTE(frame[first]))) << ", not " << int(lit);
		}
		things.pop_back();
		a->Sector->thinglist = nullptr;
		a->Destroy();
	};

	// In a foggy room at a fixed light row.
	Load(Room());
	sectors[0].ColorMap = GetSpecialLights(white, fogcolour, 0);
	ViewCamera.player = &players[0];
	ViewCamera.fixedlightlevel = 12;
	check("fixed light row", 12);
	ViewCamera = FViewCamera();
	map.reset();
	FreeTestLevel();

	// Under a band of no light whose fog the figure's slice takes.
	MapBuilder b = Room();
	b.Sectors[0].tag = 7;
	MapSector control;
	control.floor = 0;
	control.ceiling = 100;
	control.light = 0;
	size_t first = b.Lines.size();
	b.Room({ { 512, 0 }, { 512, 64 }, { 576, 64 }, { 576, 0 } }, control);
	b.Lines[first].special = 50;		// ExtraFloor_LightOnly
	b.Lines[first].args[0] = 7;
	Load(b);
	tagManager.HashTags();
	P_PointInSector(540 << FRACBITS, 30 << FRACBITS)->ColorMap = GetSpecialLights(white, fogcolour, 0);
	P_Spawn3DFloors();
	ASSERT_EQ(sectors[0].e->XFloor.lightlist.Size(), 2u);
	check("light band", NUMCOLORMAPS - 1);
}

// A player's body in a skin at half scale whose colour range the player's blue recolours, beside
// a figure without a player; a crouching player without a crouch sprite is drawn squashed.
TEST_F(RenderThings, APlayerBodyInItsSkin)
{
	Load(Steps(0));
	FPlayerSkin &small = MakeSkinTable(sprite, sprite);
	small.ScaleX = small.ScaleY = FRACUNIT / 2;
	small.range0start = 168;
	small.range0end = 183;
	player_t saved[2] = { players[0], players[1] };
	uint32_t savedgame = gameinfo.gametype;
	gameinfo.gametype = GAME_Tolm;
	for (int i = 0; i < 2; ++i)
	{
		players[i].mo = nullptr;
		players[i].userinfo.SkinNumChanged(1);
		players[i].userinfo.ColorChanged(0x2060FF);
		players[i].playerState = PST_LIVE;
		R_BuildPlayerTranslation(i);
	}
	players[0].crouchFactor = FRACUNIT;
	players[1].crouchFactor = FRACUNIT / 2;
	FRemapTable *table = TranslationToTable(TRANSLATION(TRANSLATION_Players, 0));
	ASSERT_NE(table, nullptr);
	EXPECT_FALSE(table->Inert);
	EXPECT_NE(table->Remap[170], 170);

	AActor *standing = Thing(150, 150, ANG270);
	standing->player = &players[0];
	standing->Translation = TRANSLATION(TRANSLATION_Players, 0);
	AActor *crouching = Thing(190, 150, ANG270);
	crouching->player = &players[1];
	crouching->Translation = TRANSLATION(TRANSLATION_Players, 1);
	Thing(110, 150, ANG270);
	Check("things_skin", StepsCamera());

	standing->player = nullptr;
	crouching->player = nullptr;
	players[0] = saved[0];
	players[1] = saved[1];
	gameinfo.gametype = savedgame;
	ClearSkinTable();
}

// A grate as the step line's middle texture, one band hanging from the lower ceiling, with a
// figure in the alcove behind it and one in front of it; then the grate repeated over the whole
// opening at half translucency.
TEST_F(RenderThings, MaskedMiddleTextures)
{
	MapBuilder b = Steps(0);
	for (MapLine &l : b.Lines)
	{
		if (l.back >= 0) b.Sides[l.front].mid = "GRATE";
	}
	Load(b);
	Thing(100, 330, 0);
	Thing(150, 180, ANG270);
	Check("masked_band", StepsCamera());

	for (int i = 0; i < numlines; ++i)
	{
		if (lines[i].sidedef[1] != nullptr)
		{
			lines[i].flags |= ML_WRAP_MIDTEX;
			lines[i].Alpha = FRACUNIT / 2;
		}
	}
	Check("masked_wrapped", StepsCamera());
}


// The masked columns' texture positions and scales are whole ints in the pool of shorts: each
// starts on an int's boundary, whatever the lengths of the clip lists stored before it.
TEST_F(RenderThings, MaskedColumnDataIsAlignedInTheOpenings)
{
	MapBuilder b = Steps(0);
	for (MapLine &l : b.Lines)
	{
		if (l.back >= 0) b.Sides[l.front].mid = "GRATE";
	}
	Load(b);
	int masked = 0, odd = 0;
	for (int step = 0; step < 12; ++step)
	{
		FTestCamera cam = StepsCamera();
		cam.x = 70 + step * 7;
		cam.angle = ANG90 - ANGLE_1 * (step * 3 - 15);
		Render(cam);
		for (const drawseg_t *ds = drawsegs; ds < ds_p; ++ds)
		{
			if (ds->maskedcol == -1) continue;
			masked++;
			if ((ds->x2 - ds->x1) & 1) odd++;
			EXPECT_EQ(ds->maskedcol & 1, 0) << "step " << step;
			EXPECT_EQ(ds->maskedscale & 1, 0) << "step " << step;
			EXPECT_EQ(uintptr_t(openings + ds->maskedcol) % alignof(fixed_t), 0u);
		}
	}
	EXPECT_GT(masked, 0);
	EXPECT_GT(odd, 0) << "no masked range of odd width: the case is not reached";
}

// A texture that stands for another in its raw form, as a composite does for its patch.
class FRawFormTexture : public FPaintedTexture
{
public:
	FRawFormTexture(const char *name, FTexture *raw, const std::function<BYTE(int, int)> &paint)
		: FPaintedTexture(name, TEXUSE_Wall, 32, 32, paint), Raw(raw) {}
	FTexture *GetRawTexture() override { return Raw; }
	FTexture *Raw;
};

// With compat_maskedmidtex a masked middle texture is drawn in its raw form.
TEST_F(RenderThings, MaskedMiddleTexturesInTheirRawForm)
{
	FTexture *raw = TexMan[TexMan.CheckForTexture("GRATE", TEXUSE_Wall)];
	ASSERT_NE(raw, nullptr);
	TexMan.AddTexture(new FRawFormTexture("BARS", raw, [](int x, int) { return BYTE(x % 8 < 3 ? 100 : 0); }));
	MapBuilder b = Steps(0);
	for (MapLine &l : b.Lines)
	{
		if (l.back >= 0) b.Sides[l.front].mid = "GRATE";
	}
	Load(b);
	auto frame = [&](const char *mid) {
		FTextureID id = TexMan.CheckForTexture(mid, TEXUSE_Wall);
		for (int i = 0; i < numlines; ++i)
		{
			if (lines[i].sidedef[1] != nullptr) lines[i].sidedef[0]->SetTexture(side_t::mid, id);
		}
		return Render(StepsCamera());
	};
	const std::string grate = frame("GRATE"), bars = frame("BARS");
	ASSERT_NE(grate, bars);
	const int saved = i_compatflags;
	i_compatflags |= COMPATF_MASKEDMIDTEX;
	EXPECT_EQ(frame("BARS"), grate);
	i_compatflags = saved;
}

// Voxel models on the floor: an opaque one turned to show three faces, a translucent one
// drawn through the off-screen buffer and its coverage spans, a fuzzy one through the spans
// alone, and one in the alcove behind the step, whose lower wall hides its foot.
TEST_F(RenderThings, VoxelModels)
{
	// 24 x 24 x 40: a column of ramps with a lighter cap and a notch cut from one corner.
	std::string kvx = KvxLevel(24, 24, 40, 12, 12, 40, [](int x, int y, int z) {
		if (x >= 16 && y >= 16 && z < 20) return -1;
		if (z < 4) return 128 + 28;
		int base = x < 2 || x >= 22 ? 32 : y < 2 || y >= 22 ? 64 : 160;
		return base + 8 + z / 3;
	});
	// A second, smaller level for far views.
	kvx += KvxLevel(12, 12, 20, 6, 6, 20, [](int, int, int z) { return z < 2 ? 128 + 28 : 96 + 16; });
	kvx += KvxGamePalette();
	std::unique_ptr<FVoxel> model(R_LoadKVXData((const BYTE *)kvx.data(), int(kvx.size())));
	ASSERT_NE(model, nullptr);
	model->Remap();
	FVoxelDef def = { model.get(), 0, 0, FRACUNIT, 0 };
	VOX_AddVoxel(sprite, 0, &def);

	Load(Steps(0));
	Thing(90, 150, ANG45);
	Thing(150, 170, ANG90 + ANG45 / 2, STYLE_Translucent)->alpha = FRACUNIT / 2;
	Thing(40, 200, 0, STYLE_Fuzzy);
	Thing(130, 300, ANG45 / 3);
	fuzzpos = 0;
	Check("voxels", StepsCamera());
	// With r_drawvoxels off the frames carry their flat pictures again.
	fuzzpos = 0;
	std::string models = Render(StepsCamera());
	C_DoCommand("r_drawvoxels false");
	fuzzpos = 0;
	std::string flat = Render(StepsCamera());
	C_DoCommand("r_drawvoxels true");
	EXPECT_TRUE(flat != models);

	// From further back the farthest model is drawn from the second level.
	FTestCamera far;
	far.x = 128;
	far.y = 20;
	far.z = 60;
	far.angle = ANG90;
	for (AActor *a : things) a->RenderStyle = STYLE_Normal;
	Check("voxels_far", far);

	SpriteFrames[sprites[sprite].spriteframes].Voxel = nullptr;
}

// A spinning model turns by its spin times the time on the millisecond clock, in whole turns
// dropped, however fast an add-on spins it and however long the session has run.
uint32_t SpinClockNow;
uint32_t SpinClock()
{
	return SpinClockNow;
}

TEST_F(RenderThings, VoxelSpinAtAnyTimeAndSpeed)
{
	std::string kvx = KvxLevel(4, 4, 4, 2, 2, 4, [](int, int, int) { return 100; }) + KvxGamePalette();
	std::unique_ptr<FVoxel> model(R_LoadKVXData((const BYTE *)kvx.data(), int(kvx.size())));
	ASSERT_NE(model, nullptr);
	model->Remap();
	FVoxelDef def = { model.get(), 0, 0, FRACUNIT, ANG90 };
	VOX_AddVoxel(sprite, 0, &def);
	Load(Steps(0));
	AActor *figure = Thing(150, 150, ANG45);
	Render(StepsCamera());

	struct Case { uint32_t ms; int spin; };
	const Case cases[] = {
		{ 1000, 90 }, { 2500, -360 }, { 4000000000u, 1000000 }, { 4000000000u, INT_MAX }, { 4294967295u, INT_MIN },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.spin << " degrees a second at " << c.ms << " ms");
		SpriteFrames[sprites[sprite].spriteframes].Voxel->PlacedSpin = c.spin;
		SpinClockNow = c.ms;
		I_SetMSClock(SpinClock);
		R_ClearSprites();
		R_ProjectSprite(figure, 0, nullptr, nullptr);
		I_SetMSClock(nullptr);
		ASSERT_EQ(vissprite_p - firstvissprite, 1);
		// The turn worked out exactly; the engine's double keeps 53 bits of it, so the fastest
		// spins may differ in the angle's low bits.
		const __int128 units = __int128(c.ms) * c.spin * 11930465 / 1000;
		const angle_t expected = ANG45 + ANG90 - angle_t(uint64_t(units));
		const int off = int(expected - (*firstvissprite)->angle);
		EXPECT_LE(abs(off), 1 << 25) << "angle " << (*firstvissprite)->angle << ", expected " << expected;
	}
	SpriteFrames[sprites[sprite].spriteframes].Voxel = nullptr;
}

// A slab is drawn only from the sides its face bits name: with none it is never drawn, with all
// six from every side. A fuzzy model needs only the covered rows, no colour buffer; a
// translucent one draws through both.
TEST_F(RenderThings, VoxelFaceBitsAndOffscreenBuffers)
{
	std::string kvx = KvxLevel(8, 8, 16, 4, 4, 16, [](int, int, int z) { return 96 + z; }) + KvxGamePalette();
	std::unique_ptr<FVoxel> model(R_LoadKVXData((const BYTE *)kvx.data(), int(kvx.size())));
	ASSERT_NE(model, nullptr);
	model->Remap();
	FVoxelMipLevel &mip = model->Mips[0];
	auto setfaces = [&](BYTE faces) {
		for (size_t pos = 0; pos + 2 < mip.SlabBytes; pos += 3 + mip.SlabData[pos + 1]) mip.SlabData[pos + 2] = faces;
	};
	FVoxelDef def = { model.get(), 0, 0, FRACUNIT, 0 };
	VOX_AddVoxel(sprite, 0, &def);

	Load(Steps(0));
	const std::string empty = Render(StepsCamera());
	AActor *figure = Thing(128, 150, ANG45 / 2);
	const std::string shown = Render(StepsCamera());
	EXPECT_TRUE(shown != empty);
	setfaces(0);
	EXPECT_TRUE(Render(StepsCamera()) == empty) << "no face bits";
	setfaces(0x3F);
	EXPECT_TRUE(Render(StepsCamera()) == shown) << "all six face bits";

	struct Case
	{
		int style;
		bool colours;
	};
	const Case cases[] = { { STYLE_Fuzzy, false }, { STYLE_Translucent, true } };
	for (const Case &c : cases)
	{
		R_FreeOffscreenBuffers();
		figure->RenderStyle = c.style;
		figure->alpha = FRACUNIT / 2;
		fuzzpos = 0;
		EXPECT_TRUE(Render(StepsCamera()) != empty) << c.style;
		EXPECT_NE(OffscreenCoverageBuffer, nullptr) << c.style;
		EXPECT_EQ(OffscreenColorBuffer != nullptr, c.colours) << c.style;
	}
	R_FreeOffscreenBuffers();
	SpriteFrames[sprites[sprite].spriteframes].Voxel = nullptr;
}

// The viewing player's weapon over the view: the weapon layer bobbed up from its raised
// position, its flash at full brightness in the dark, and the targeter's side layers; then the
// weapon mirrored. The chase camera, the setting and a dead viewer with the death camera draw
// no weapon; a crosshair picture hides the targeter's centre.
TEST_F(RenderThings, PlayerWeaponSprites)
{
	// A gun 64 wide standing on the bottom of the 320 x 200 screen, its flash above it, and a
	// small targeter mark.
	TexMan.AddTexture(new FPaintedTexture("PWPNA0", TEXUSE_Sprite, 64, 40,
		[](int x, int y) -> BYTE { return (x < 24 && y < 8) ? 0 : BYTE(y < 3 ? 224 + 28 : 64 + 10 + x / 4); }, -128, -160 + 32));
	TexMan.AddTexture(new FPaintedTexture("PWPNB0", TEXUSE_Sprite, 24, 16,
		[](int x, int y) -> BYTE { return ((x + y) & 1) ? 0 : BYTE(128 + 20 + y); }, -148, -130 + 32));
	TexMan.AddTexture(new FPaintedTexture("PTRGA0", TEXUSE_Sprite, 8, 8,
		[](int x, int y) -> BYTE { return (x == 3 || x == 4 || y == 3 || y == 4) ? BYTE(192 + 30) : 0; }, -156, -96));
	int weapon = GetSpriteIndex("PWPN"), targeter = GetSpriteIndex("PTRG");
	CaptureConsole([] { R_InitSprites(); });

	Load(Steps(0, 96, 96));
	AActor *eye = Thing(128, 60, ANG90);
	player_t &player = players[consoleplayer];
	player = player_t();
	eye->player = &player;
	eye->health = 100;
	player.mo = nullptr;
	player.camera = eye;
	FState lit = {}, plain = {};
	lit.StateFlags = STF_FULLBRIGHT;
	player.psprites[PSPR_WEAPON].state = &plain;
	player.psprites[PSPR_WEAPON].sprite = weapon;
	player.psprites[PSPR_WEAPON].offsetY = 0x206000;
	player.psprites[PSPR_FLASH].state = &lit;
	player.psprites[PSPR_FLASH].sprite = weapon;
	player.psprites[PSPR_FLASH].frame = 1;
	player.psprites[PSPR_FLASH].offsetY = 0x206000;
	for (int i = 2; i < NUMPSPRITES; ++i)
	{
		player.psprites[i].state = &plain;
		player.psprites[i].sprite = targeter;
		player.psprites[i].offsetX = (i - 3) * (40 << FRACBITS);
	}
	FTestCamera cam;
	cam.x = 128;
	cam.y = 60;
	cam.z = 41;
	cam.angle = ANG90;
	cam.actor = eye;
	Check("weapon", cam);

	SpriteFrames[sprites[weapon].spriteframes].Flip |= 1;
	Check("weapon_mirrored", cam);
	SpriteFrames[sprites[weapon].spriteframes].Flip &= ~1;

	// A weapon with a vertical adjustment moves down by it in a view without a status bar: the
	// same picture as a layer that far lower.
	AWeapon *gun = static_cast<AWeapon *>(Spawn("Weapon"));
	ASSERT_NE(gun, nullptr);
	gun->YAdjust = 6 << FRACBITS;
	player.heldWeapon = gun;
	std::string adjusted = Render(cam);
	player.heldWeapon = nullptr;
	for (int i = PSPR_WEAPON; i <= PSPR_FLASH; ++i) player.psprites[i].offsetY += 6 << FRACBITS;
	EXPECT_TRUE(adjusted == Render(cam)) << "the adjustment moves the weapon and its flash";
	for (int i = PSPR_WEAPON; i <= PSPR_FLASH; ++i) player.psprites[i].offsetY -= 6 << FRACBITS;

	// On a wide screen with a view above the status bar: a bar drawn pixel for pixel, half of
	// whose height the screen leaves out, moves the weapon by half its adjustment; a scaled bar
	// stands where the sprites expect it and moves nothing.
	{
		ScopedScreen scr(640, 480);
		DBaseStatusBar *savedbar = StatusBar;
		StatusBar = new DBaseStatusBar(0);
		auto onscreen = [&](bool scaled, AWeapon *held, int down) {
			st_scale = scaled;
			StatusBar->BarDisplacement = FRACUNIT / 2;
			player.heldWeapon = held;
			for (int i = PSPR_WEAPON; i <= PSPR_FLASH; ++i) player.psprites[i].offsetY += down << FRACBITS;
			ViewCamera.actor = eye;
			ViewCamera.player = eye->player;
			ViewCamera.x = cam.x << FRACBITS;
			ViewCamera.y = cam.y << FRACBITS;
			ViewCamera.z = cam.z << FRACBITS;
			ViewCamera.angle = cam.angle;
			ViewCamera.pitch = 0;
			r_NoInterpolate = true;
			memset(scr->GetBuffer(), 0, size_t(scr->GetPitch()) * scr->GetHeight());
			EXPECT_TRUE(R_RenderViewToCanvas(eye, scr.Get(), 0, 0, 640, 400));
			for (int i = PSPR_WEAPON; i <= PSPR_FLASH; ++i) player.psprites[i].offsetY -= down << FRACBITS;
			player.heldWeapon = nullptr;
			return std::string((const char *)scr->GetBuffer(), size_t(scr->GetPitch()) * 400);
		};
		EXPECT_TRUE(onscreen(false, gun, 0) == onscreen(false, nullptr, 3)) << "half the adjustment";
		EXPECT_TRUE(onscreen(true, gun, 0) == onscreen(true, nullptr, 0)) << "no adjustment";
		st_scale = true;
		StatusBar->Destroy();
		StatusBar = savedbar;
	}
	gun->Destroy();

	// Items the viewer carries are asked about the weapon sprite down the whole chain; plain
	// items leave it as it is.
	AInventory *first = static_cast<AInventory *>(Spawn("Inventory"));
	AInventory *second = static_cast<AInventory *>(Spawn("Inventory"));
	ASSERT_NE(first, nullptr);
	first->Inventory = second;
	eye->Inventory = first;
	visstyle_t style = {};
	EXPECT_EQ(first->AlterWeaponSprite(&style), 0);
	Check("weapon", cam);
	eye->Inventory = nullptr;
	first->Inventory = nullptr;
	first->Destroy();
	second->Destroy();

	// No weapon: the same frame as without any layer.
	std::string withweapon = Render(cam);
	player_t saved = player;
	for (pspdef_t &psp : player.psprites) psp.state = nullptr;
	std::string bare = Render(cam);
	player = saved;
	EXPECT_NE(withweapon, bare);
	struct Case
	{
		const char *what;
		std::function<void()> set, reset;
	};
	const Case cases[] = {
		{ "chase camera", [&] { player.cheatFlags |= CF_CHASECAM; }, [&] { player.cheatFlags &= ~CF_CHASECAM; } },
		{ "r_drawplayersprites off", [] { C_DoCommand("r_drawplayersprites false"); },
			[] { C_DoCommand("r_drawplayersprites true"); } },
		{ "dead with r_deathcamera", [&] { eye->health = 0; C_DoCommand("r_deathcamera true"); },
			[&] { eye->health = 100; C_DoCommand("r_deathcamera false"); } },
	};
	// The chase and death cameras move the eye behind the body: compare with the same view
	// without weapon sprites.
	for (const Case &c : cases)
	{
		c.set();
		std::string frame = Render(cam);
		for (pspdef_t &psp : player.psprites) psp.state = nullptr;
		EXPECT_EQ(frame, Render(cam)) << c.what;
		player = saved;
		c.reset();
	}
	EXPECT_EQ(Render(cam), withweapon);
	eye->health = 0;
	EXPECT_EQ(Render(cam), withweapon) << "dead without the death camera";
	eye->health = 100;

	// A crosshair picture hides the targeter's centre layer only.
	CrosshairImage = TexMan["PTRGA0"];
	std::string crosshair = Render(cam);
	CrosshairImage = nullptr;
	player.psprites[2].state = nullptr;
	EXPECT_EQ(crosshair, Render(cam));
	player = saved;

	// A screen that draws its 2D layer itself: the view leaves the weapon layers to it, and the
	// renderer's last step draws them there as pictures, where the view would have drawn them.
	FakeScreen *fake = new FakeScreen(FrameWidth, FrameHeight);
	fake->ObjectFlags |= OF_Fixed;
	DFrameBuffer *savedscreen = screen;
	screen = fake;
	fake->Lock(true);
	FSoftwareRenderer renderer;
	auto onscreen = [&] {
		EXPECT_TRUE(RenderTestFrame(*fake, cam));
		// The screen's own window is the whole screen, as the view's was.
		R_SetWindow(12, FrameWidth, FrameHeight, FrameHeight);
		viewwindowx = viewwindowy = 0;
		std::string view((const char *)fake->GetBuffer(), size_t(FrameWidth) * FrameHeight);
		Renderer->DrawRemainingPlayerSprites();
		std::string after((const char *)fake->GetBuffer(), size_t(FrameWidth) * FrameHeight);
		return std::make_pair(view, after);
	};
	const auto direct = onscreen();
	EXPECT_TRUE(direct.first == withweapon) << "a plain screen gets the weapon in the view";
	EXPECT_TRUE(direct.second == withweapon) << "and nothing is left to draw after it";
	fake->Accel2D = true;
	const auto deferred = onscreen();
	EXPECT_TRUE(deferred.first == bare) << "the view is drawn without the weapon";
	// The same rows and columns are covered, give or take the pictures' rounding, by about as
	// many pixels (the flash's chequer is resampled differently).
	auto cover = [&](const std::string &frame) {
		std::vector<int> box = { FrameWidth, FrameHeight, -1, -1, 0 };
		for (size_t i = 0; i < bare.size(); ++i)
		{
			if (frame[i] == bare[i]) continue;
			const int x = int(i % FrameWidth), y = int(i / FrameWidth);
			box = { std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y), box[4] + 1 };
		}
		return box;
	};
	const std::vector<int> want = cover(withweapon), got = cover(deferred.second);
	ASSERT_GT(want[4], 100);
	for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1) << "edge " << i;
	EXPECT_NEAR(got[4], want[4], want[4] / 10) << "pixels covered";
	for (int i = 0; i < NUMPSPRITES; ++i) EXPECT_EQ(VisPSprites[i], nullptr) << "layer " << i;
	// A fuzzy weapon stays in the view, which is behind it (the targeter, always plain, is left
	// out here).
	for (int i = 2; i < NUMPSPRITES; ++i) player.psprites[i].state = nullptr;
	eye->RenderStyle = STYLE_Fuzzy;
	fuzzpos = 0;
	const auto fuzzy = onscreen();
	EXPECT_TRUE(fuzzy.first != bare);
	EXPECT_TRUE(fuzzy.first == fuzzy.second) << "nothing of it waits for the 2D layer";
	eye->RenderStyle = STYLE_Normal;
	player = saved;
	fake->Unlock();
	screen = savedscreen;
	fake->Destroy();
	fake->ObjectFlags |= OF_DeleteAllowed;
	delete fake;

	eye->player = nullptr;
	player = player_t();
}

// The weapon is lit by the band around the eye: under a 3D floor, by the floor's own sector;
// under one that casts a double shadow, by the sector again while the eye is below its bottom.
TEST_F(RenderThings, WeaponLightUnderA3DFloorsDoubleShadow)
{
	TexMan.AddTexture(new FPaintedTexture("PGUNA0", TEXUSE_Sprite, 64, 40,
		[](int x, int) -> BYTE { return BYTE(64 + 10 + x / 4); }, -128, -160 + 32));
	const int gunsprite = GetSpriteIndex("PGUN");
	CaptureConsole([] { R_InitSprites(); });

	player_t &player = players[consoleplayer];
	FState plain = {};
	FTestCamera cam;
	cam.x = 128;
	cam.y = 60;
	cam.z = 41;
	cam.angle = ANG90;
	// The frame with the weapon and the same frame without it.
	auto frames = [&](const MapBuilder &b, unsigned bands) {
		Load(b);
		if (bands != 0)
		{
			tagManager.HashTags();
			P_Spawn3DFloors();
			EXPECT_EQ(sectors[0].e->XFloor.lightlist.Size(), bands);
		}
		AActor *eye = Thing(128, 60, ANG90);
		player = player_t();
		eye->player = &player;
		eye->health = 100;
		player.camera = eye;
		player.psprites[PSPR_WEAPON].state = &plain;
		player.psprites[PSPR_WEAPON].sprite = gunsprite;
		player.psprites[PSPR_WEAPON].offsetY = 0x206000;
		cam.actor = eye;
		std::string with = Render(cam);
		player.psprites[PSPR_WEAPON].state = nullptr;
		std::string without = Render(cam);
		eye->player = nullptr;
		player = player_t();
		UnloadLevel();
		return std::make_pair(with, without);
	};
	// A dark solid floor between heights 64 and 80, above the eye, in the bright room.
	auto build = [](int flags) {
		MapBuilder b = Room();
		b.Sectors[0].tag = 7;
		MapSector control;
		control.floor = 64;
		control.ceiling = 80;
		control.light = 64;
		size_t first = b.Lines.size();
		b.Room({ { 512, 0 }, { 512, 64 }, { 576, 64 }, { 576, 0 } }, control);
		b.Lines[first].special = 160;		// Sector_Set3DFloor, solid
		b.Lines[first].args[0] = 7;
		b.Lines[first].args[1] = 1;
		b.Lines[first].args[2] = flags;
		b.Lines[first].args[3] = 255;
		return b;
	};

	const auto open = frames(Room(), 0);
	std::vector<size_t> gun;
	for (size_t i = 0; i < open.first.size(); ++i)
	{
		if (open.first[i] != open.second[i]) gun.push_back(i);
	}
	ASSERT_GT(gun.size(), 100u);
	auto weapon = [&](const std::string &frame) {
		std::string out;
		for (size_t i : gun) out += frame[i];
		return out;
	};
	const std::string roomlit = weapon(open.first);

	struct Case
	{
		const char *what;
		int flags;
		bool lit;		// lit like the room around the floor
	};
	const Case cases[] = {
		{ "under the floor", 0, false },
		{ "under a double shadow", 2, true },
	};
	for (const Case &c : cases)
	{
		const auto f = frames(build(c.flags), c.flags & 2 ? 3 : 2);
		EXPECT_EQ(weapon(f.first) == roomlit, c.lit) << c.what;
	}
}

// A slab of a 3D floor hanging in the alcove, between heights 50 and 60: its side stands on the
// step line, its underside and top are walked as planes of their own, and the figure in the
// alcove is drawn slice by slice around it, behind the side.
// Then the slab at half translucency, the figure showing through.
TEST_F(RenderThings, SidesOf3DFloorsCutTheMaskedPass)
{
	Load(Steps(0));
	sector_t *alcove = P_PointInSector(128 << FRACBITS, 320 << FRACBITS);
	sector_t model = *alcove;
	F3DFloor *slab = HangSlab(alcove, model, 50, 60);
	ASSERT_NE(slab->master, nullptr);
	// The slab's side shows the middle of the master line's texture.
	slab->master->sidedef[0]->SetTextureYOffset(side_t::mid, 48 << FRACBITS);

	// As tall as the figures: the one in the alcove reaches through the slab.
	Thing(128, 300, 0)->height = 64 << FRACBITS;
	Thing(90, 200, ANG270)->height = 64 << FRACBITS;
	Check("floor3d_side", StepsCamera());
	EXPECT_EQ(height_max, -1) << "the masked pass frees the heights it used";
	// From above, the slab's top shows its model's ceiling flat, and a figure standing on it is
	// cut at its feet by the slab.
	AActor *onslab = Thing(160, 330, 0);
	onslab->z = 60 << FRACBITS;
	onslab->height = 64 << FRACBITS;
	FTestCamera above = StepsCamera();
	above.z = 90;
	above.pitch = ANGLE_1 * 20;
	Check("floor3d_above", above);
	onslab->RenderStyle = STYLE_None;

	slab->alpha = 128;
	Check("floor3d_translucent", StepsCamera());

	// With r_3dfloors off the level is drawn as if it had none.
	C_DoCommand("r_3dfloors 0");
	std::string off = Render(StepsCamera());
	C_DoCommand("r_3dfloors 1");
	alcove->e->XFloor.ffloors.Pop();
	std::string none = Render(StepsCamera());
	delete slab;
	EXPECT_EQ(off, none);
}

// The side of a 3D floor takes its light from the band of its sector's light list that covers
// the slice, not from the wall of the line it stands at: a brighter band brightens the side and
// a darker one darkens it.
TEST_F(RenderThings, SidesOf3DFloorsTakeTheLightOfTheirBand)
{
	Load(Steps(0));
	sector_t *alcove = P_PointInSector(128 << FRACBITS, 320 << FRACBITS);
	const std::string bare = Render(StepsCamera());
	sector_t model = *alcove;
	F3DFloor *slab = HangSlab(alcove, model, 40, 70);
	const std::string withslab = Render(StepsCamera());

	// A band over the whole alcove, lit at the level given.
	auto withband = [&](short level) {
		lightlist_t band = {};
		band.plane.set(0, 0, -FRACUNIT, 1000 << FRACBITS);
		band.p_lightlevel = &level;
		band.extra_colormap = alcove->ColorMap;
		alcove->e->XFloor.lightlist.Push(band);
		std::string frame = Render(StepsCamera());
		alcove->e->XFloor.lightlist.Pop();
		return frame;
	};
	const std::string bright = withband(255), dark = withband(0);
	int side = 0, brighter = 0, darker = 0;
	for (size_t i = 0; i < bare.size(); ++i)
	{
		if (withslab[i] == bare[i]) continue;
		side++;
		// The palette's ramps run from dark to bright within 32 colours.
		brighter += (BYTE)bright[i] > (BYTE)withslab[i];
		darker += (BYTE)dark[i] < (BYTE)withslab[i];
	}
	EXPECT_GT(side, 200);
	EXPECT_GT(brighter, side / 2) << "of " << side;
	EXPECT_GT(darker, side / 2) << "of " << side;

	alcove->e->XFloor.ffloors.Pop();
	delete slab;
}

// A decal shot onto the side of a 3D floor (measured from the floor's own planes) shows on that
// side's band only: a bar much taller than the slab is cut at the slab's top and bottom, and the
// opening around the slab keeps the alcove behind it.
TEST_F(RenderThings, DecalsOnTheSideOfA3DFloor)
{
	TexMan.AddTexture(new FPaintedTexture("DBAR", TEXUSE_Decal, 32, 128,
		[](int, int y) -> BYTE { return BYTE(192 + 4 + y / 6); }, 16, 64));
	Load(Steps(0));
	sector_t *alcove = P_PointInSector(128 << FRACBITS, 320 << FRACBITS);
	sector_t model = *alcove;
	line_t *step = nullptr;
	for (int i = 0; i < numlines; ++i)
	{
		if (lines[i].sidedef[1] != nullptr && lines[i].v1->y == (256 << FRACBITS) && lines[i].v2->y == (256 << FRACBITS)) step = &lines[i];
	}
	ASSERT_NE(step, nullptr);
	const std::string bare = Render(StepsCamera());
	F3DFloor *slab = HangSlab(alcove, model, 40, 70);
	const std::string withslab = Render(StepsCamera());

	// The side of the step line that faces the room, where the camera is.
	side_t *side = step->sidedef[step->frontsector == alcove ? 1 : 0];
	DBaseDecal *decal = new DBaseDecal();
	decal->PicNum = TexMan.CheckForTexture("DBAR", TEXUSE_Decal);
	decal->RenderStyle = STYLE_Normal;
	decal->Z = -(15 << FRACBITS);		// 55, the middle of the slab
	decal->LeftDistance = 1u << 29;
	decal->RenderFlags = RF_RELMID | RF_CLIPMID;
	decal->Sector = &model;
	decal->WallNext = side->AttachedDecals;
	side->AttachedDecals = decal;
	const std::string withdecal = Render(StepsCamera());

	// Per column, the rows the slab's side covers.
	std::vector<int> top(FrameWidth, FrameHeight), bottom(FrameWidth, -1);
	for (size_t i = 0; i < bare.size(); ++i)
	{
		if (withslab[i] == bare[i]) continue;
		const int x = int(i % FrameWidth), y = int(i / FrameWidth);
		top[x] = std::min(top[x], y);
		bottom[x] = std::max(bottom[x], y);
	}
	int shown = 0, outside = 0;
	for (size_t i = 0; i < bare.size(); ++i)
	{
		if (withdecal[i] == withslab[i]) continue;
		const int x = int(i % FrameWidth), y = int(i / FrameWidth);
		// A row of slack: where the side's texture matches what was behind it, the slab leaves
		// no mark to tell its edge by.
		if (y < top[x] - 1 || y > bottom[x] + 1) outside++;
		else shown++;
	}
	EXPECT_GT(shown, 50) << "the decal shows on the slab's side";
	EXPECT_EQ(outside, 0) << "and nowhere else";

	// A short mark is placed by the slab's own planes: at 55, in the middle of the side (measured
	// from the room's ceiling it would hang above the slab, and show nowhere).
	TexMan.AddTexture(new FPaintedTexture("DDOT", TEXUSE_Decal, 32, 8, [](int, int) { return BYTE(192 + 20); }, 16, 4));
	decal->PicNum = TexMan.CheckForTexture("DDOT", TEXUSE_Decal);
	const std::string withdot = Render(StepsCamera());
	int dot = 0;
	for (size_t i = 0; i < bare.size(); ++i) dot += withdot[i] != withslab[i];
	EXPECT_GT(dot, 20) << "the mark shows";

	// A decal measured from another 3D floor is not drawn on this one's side.
	sector_t other = model;
	decal->Sector = &other;
	EXPECT_TRUE(Render(StepsCamera()) == withslab);

	side->AttachedDecals = nullptr;
	decal->Destroy();
	alcove->e->XFloor.ffloors.Pop();
	delete slab;
}

// A light-only 3D floor made by the map's special darkens the room under 24: the walls are split
// where the band begins, and a figure standing across it is drawn in two slices, lit by the band
// below and by the room above. With the band as bright as the room nothing shows the split.
TEST_F(RenderThings, ALightBandSplitsWallsAndFigures)
{
	auto build = [](int bandlight) {
		MapBuilder b = Room();
		b.Sectors[0].tag = 7;
		MapSector control;
		control.floor = 0;
		control.ceiling = 24;
		control.light = bandlight;
		size_t first = b.Lines.size();
		b.Room({ { 512, 0 }, { 512, 64 }, { 576, 64 }, { 576, 0 } }, control);
		b.Lines[first].special = 50;		// ExtraFloor_LightOnly
		b.Lines[first].args[0] = 7;
		return b;
	};
	FTestCamera cam;
	cam.x = 128;
	cam.y = 20;
	cam.angle = ANG90;
	std::string frames[2];
	for (int i = 0; i < 2; i++)
	{
		Load(build(i == 0 ? 64 : 192));
		tagManager.HashTags();
		P_Spawn3DFloors();
		ASSERT_EQ(sectors[0].e->XFloor.lightlist.Size(), 2u);
		Thing(100, 160, 0);
		Thing(170, 200, ANG180);
		if (i == 0)
		{
			Check("xfloors_lightband", cam);
		}
		frames[i] = Render(cam);
		UnloadLevel();
	}
	// The bright band draws the frame of a room without it.
	Load(Room());
	Thing(100, 160, 0);
	Thing(170, 200, ANG180);
	EXPECT_EQ(frames[1], Render(cam));
	EXPECT_NE(frames[0], frames[1]);
}

// Under 3D floors the band that holds the eye tints the view: a fade colour without strength of
// its own by half, a colour with one by that strength.
TEST_F(RenderFrame, TheLightBandAroundTheEyeTintsTheView)
{
	MapBuilder b = Room();
	b.Sectors[0].tag = 7;
	MapSector control;
	control.floor = 0;
	control.ceiling = 24;
	size_t first = b.Lines.size();
	b.Room({ { 512, 0 }, { 512, 64 }, { 576, 64 }, { 576, 0 } }, control);
	b.Lines[first].special = 50;		// ExtraFloor_LightOnly
	b.Lines[first].args[0] = 7;
	Load(b);
	tagManager.HashTags();
	P_Spawn3DFloors();
	TArray<lightlist_t> &bands = sectors[0].e->XFloor.lightlist;
	ASSERT_EQ(bands.Size(), 2u);
	bands[0].blend = 0x00FF0000;
	bands[1].blend = 0x400000FF;

	FTestCanvas canvas(FrameWidth, FrameHeight);
	FTestCamera cam;
	cam.x = 128;
	cam.y = 128;
	struct Case { int z; int r, g, b; float a; };
	const Case cases[] = {
		{ 41, 255, 0, 0, 0x80 / 255.f },		// above the band's plane
		{ 12, 0, 0, 255, 0x40 / 255.f },		// in the band below it
		{ 41, 255, 0, 0, 0x80 / 255.f },
	};
	R_OldBlend = -1;
	for (const Case &c : cases)
	{
		cam.z = c.z;
		RenderTestFrame(*canvas, cam);
		EXPECT_EQ(BaseBlendR, c.r) << c.z;
		EXPECT_EQ(BaseBlendG, c.g) << c.z;
		EXPECT_EQ(BaseBlendB, c.b) << c.z;
		EXPECT_FLOAT_EQ(BaseBlendA, c.a) << c.z;
	}
	R_OldBlend = -1;
	BaseBlendR = BaseBlendG = BaseBlendB = 0;
	BaseBlendA = 0;
}

// Wall sprites stand in the plane across their thing's facing: one square to the camera, one
// turned half way and mirrored, one in the alcove whose lower part the step hides, and one
// seen from behind, which is not drawn.
TEST_F(RenderThings, WallSprites)
{
	Load(Steps(0));
	const ActorRenderFlags wall = ActorRenderFlags::FromInt(RSF_WALLSPRITE);
	Thing(60, 160, ANG270)->renderflags = wall;
	Thing(170, 150, ANG270 + ANG45)->renderflags = wall | ActorRenderFlags::FromInt(RSF_XFLIP);
	Thing(110, 320, ANG270)->renderflags = wall;
	Thing(200, 200, ANG90)->renderflags = wall;
	Check("wallsprites", StepsCamera());
}

// A wall sprite standing beside the eye, its origin behind it, shows the part of its plane that
// runs out in front.
TEST_F(RenderThings, AWallSpriteWhoseOriginIsBehindTheEye)
{
	Load(Steps(0));
	FTestCamera cam = StepsCamera();
	const std::string empty = Render(cam);
	AActor *a = Thing(80, 50, 0);
	a->renderflags = ActorRenderFlags::FromInt(RSF_WALLSPRITE);
	a->scaleX = FRACUNIT * 4;
	const std::string frame = Render(cam);
	ASSERT_EQ(vissprite_p - firstvissprite, 1);
	EXPECT_LT((*firstvissprite)->depth, 0);
	EXPECT_NE(frame, empty);
}

// Decals on the walls in front of the camera: a ring on the right wall, a translucent one
// flipped both ways on the left wall, and on the step line a tall bar over the whole wall that
// shows only on the upper and lower walls, not in the opening; a decal clipped to the middle part
// of a two-sided line is left to the masked pass, so the wall pass draws nothing of it.
TEST_F(RenderThings, WallDecals)
{
	TexMan.AddTexture(new FPaintedTexture("DRING", TEXUSE_Decal, 24, 24,
		[](int x, int y) -> BYTE {
			int dx = x - 12, dy = y - 12, d = dx * dx + dy * dy;
			return (d < 144 && d >= 49) ? BYTE(160 + 12 + y / 2) : (x < 4 && y < 8 ? BYTE(128 + 28) : 0);
		}, 12, 12));
	TexMan.AddTexture(new FPaintedTexture("DBAR", TEXUSE_Decal, 8, 128,
		[](int, int y) -> BYTE { return BYTE(192 + 4 + y / 6); }, 4, 64));
	Load(Steps(0));

	std::vector<DBaseDecal *> decals;
	auto stick = [&](int x1, int y1, int x2, int y2, const char *pic, fixed_t z) {
		side_t *side = nullptr;
		for (int i = 0; i < numlines; ++i)
		{
			const line_t &l = lines[i];
			if (l.v1->x == (x1 << FRACBITS) && l.v1->y == (y1 << FRACBITS) && l.v2->x == (x2 << FRACBITS)
				&& l.v2->y == (y2 << FRACBITS)) side = l.sidedef[0];
			if (l.v2->x == (x1 << FRACBITS) && l.v2->y == (y1 << FRACBITS) && l.v1->x == (x2 << FRACBITS)
				&& l.v1->y == (y2 << FRACBITS)) side = l.sidedef[l.sidedef[1] != nullptr ? 1 : 0];
		}
		EXPECT_NE(side, nullptr);
		DBaseDecal *decal = new DBaseDecal();
		decal->PicNum = TexMan.CheckForTexture(pic, TEXUSE_Decal);
		decal->RenderStyle = STYLE_Normal;
		decal->Z = z;
		decal->LeftDistance = 1u << 29;
		decal->WallNext = side->AttachedDecals;
		side->AttachedDecals = decal;
		decals.push_back(decal);
		return decal;
	};
	stick(192, 256, 256, 256, "DRING", 64 << FRACBITS);
	DBaseDecal *ghost = stick(0, 256, 64, 256, "DRING", 40 << FRACBITS);
	ghost->RenderStyle = STYLE_Translucent;
	ghost->Alpha = FRACUNIT / 2;
	ghost->ScaleX = ghost->ScaleY = FRACUNIT * 3 / 2;
	ghost->RenderFlags = 1 | 2;
	DBaseDecal *bar = stick(64, 256, 192, 256, "DBAR", 64 << FRACBITS);
	DBaseDecal *hidden = stick(64, 256, 192, 256, "DRING", 60 << FRACBITS);
	hidden->LeftDistance = 1u << 28;
	hidden->RenderFlags = RF_CLIPMID;
	Check("decals", StepsCamera());

	// Hidden decals and the middle-clipped one draw nothing.
	for (DBaseDecal *d : decals) d->RenderFlags |= RF_INVISIBLE;
	std::string none = Render(StepsCamera());
	for (DBaseDecal *d : decals) d->RenderFlags &= ~RF_INVISIBLE;
	bar->RenderFlags |= RF_INVISIBLE;
	decals[0]->RenderFlags |= RF_INVISIBLE;
	ghost->RenderFlags |= RF_INVISIBLE;
	EXPECT_EQ(Render(StepsCamera()), none);

	for (int i = 0; i < numsides; ++i) sides[i].AttachedDecals = nullptr;
	for (DBaseDecal *d : decals) d->Destroy();
}

// The viewer's own body is not drawn in its view, even where it stands ahead of the eye (as it
// does between tics while running); its render flags are as before once the frame is done. A
// chase camera shows the body.
TEST_F(RenderThings, TheViewersBodyIsHiddenUnlessChased)
{
	Load(Steps(0));
	FTestCamera cam = StepsCamera();
	const std::string empty = Render(cam);
	AActor *body = Thing(cam.x, cam.y + 40, ANG90);
	body->renderflags = RF_FORCEYBILLBOARD;
	cam.actor = body;
	EXPECT_EQ(Render(cam), empty) << "the body was drawn";
	EXPECT_EQ(DWORD(body->renderflags), DWORD(RF_FORCEYBILLBOARD));
	EXPECT_FALSE(r_showviewer);

	// Another thing at the same place is drawn.
	AActor *other = Thing(cam.x + 20, cam.y + 40, ANG90);
	EXPECT_NE(Render(cam), empty);
	other->renderflags = RF_INVISIBLE;
	EXPECT_EQ(Render(cam), empty);

	// With the chase camera the eye moves behind the body, which is drawn.
	player_t saved = players[0];
	players[0].cheatFlags |= CF_CHASECAM;
	body->player = &players[0];
	body->height = 56 << FRACBITS;
	ViewCamera.player = &players[0];
	std::string chased = Render(cam);
	EXPECT_TRUE(r_showviewer);
	EXPECT_NE(chased, empty);
	EXPECT_EQ(DWORD(body->renderflags), DWORD(RF_FORCEYBILLBOARD));
	body->player = nullptr;
	players[0] = saved;
	ViewCamera.player = nullptr;
}

// A thing takes the light of the floor it stands on, or of the ceiling where that is the sky,
// not the average of the two.
TEST_F(RenderThings, ThingsTakeTheFloorsLightOrASkyCeilings)
{
	TexMan.AddTexture(new FPatternTexture("F_SKY1", TEXUSE_Flat, 64, 64, 96));
	Load(Room());
	AActor *figure = Thing(128, 128, ANG270);
	sector_t *room = figure->Sector;
	FTestCamera cam;
	cam.x = 128;
	cam.y = 20;
	cam.angle = ANG90;
	// The light row the figure was drawn with, for a room of the light given.
	auto row = [&](int light) {
		room->lightlevel = short(light);
		Render(cam);
		EXPECT_EQ(vissprite_p - firstvissprite, 1);
		return (*firstvissprite)->Style.colormap;
	};
	const BYTE *dim = row(96), *bright = row(224);
	ASSERT_NE(dim, bright);

	room->lightlevel = 96;
	room->planes[sector_t::ceiling].Light = 128;
	Render(cam);
	EXPECT_EQ((*firstvissprite)->Style.colormap, dim) << "the floor's light";

	FTextureID savedsky = skyflatnum;
	skyflatnum = TexMan.CheckForTexture("F_SKY1", TEXUSE_Flat);
	room->SetTexture(sector_t::ceiling, skyflatnum);
	Render(cam);
	EXPECT_EQ((*firstvissprite)->Style.colormap, bright) << "under a sky, the ceiling's light";
	skyflatnum = savedsky;
}

// Particles: an opaque red square, a half translucent blue one, a full-bright yellow one
// further away, and one behind the grate of the step line, which is drawn before it. One above the
// ceiling and one behind the eye are not drawn; nor, with r_particles off, are any.
TEST_F(RenderThings, ParticlesAreDrawnAsSquares)
{
	MapBuilder b = Steps(0);
	for (MapLine &l : b.Lines)
	{
		if (l.back >= 0) b.Sides[l.front].mid = "GRATE";
	}
	Load(b);
	P_InitParticles();
	auto spawn = [](int x, int y, int z, int r, int g, int bl, bool bright, int alpha, int size) {
		particle_t *p = P_SpawnParticle(x << FRACBITS, y << FRACBITS, z << FRACBITS, 0, 0, 0,
			uint32_t((r << 16) | (g << 8) | bl), bright, BYTE(alpha), 10, WORD(size), 0, 0, 0, 0);
		ASSERT_NE(p, nullptr);
	};
	spawn(100, 140, 40, 255, 0, 0, false, 255, 24);
	spawn(130, 150, 30, 0, 0, 255, false, 128, 48);
	spawn(160, 230, 60, 255, 255, 0, true, 255, 40);
	spawn(120, 320, 50, 0, 255, 0, false, 255, 40);
	spawn(120, 140, 200, 255, 255, 255, false, 255, 40);
	spawn(110, 20, 40, 255, 255, 255, false, 255, 40);
	Check("particles", StepsCamera());
	EXPECT_EQ(vissprite_p - firstvissprite, 4) << "the particles in view and below their ceilings";

	C_DoCommand("r_particles false");
	std::string without = Render(StepsCamera());
	C_DoCommand("r_particles true");
	P_ClearParticles();
	EXPECT_EQ(Render(StepsCamera()), without);
	P_DeinitParticles();
}

// In a frame with a voxel the masked pass sorts by distance on the map: a particle behind a
// figure sorts behind it, not in front of everything.
TEST_F(RenderThings, AParticleSortsByItsDistanceBesideAVoxel)
{
	Load(Steps(0));
	P_InitParticles();
	ASSERT_NE(P_SpawnParticle(120 << FRACBITS, 220 << FRACBITS, 40 << FRACBITS, 0, 0, 0, 0xFF0000, false, 255, 10,
		24, 0, 0, 0, 0), nullptr);
	Thing(115, 120, ANG270);
	Render(StepsCamera());
	ASSERT_EQ(vissprite_p - firstvissprite, 2);
	R_SortVisSprites(sv_compare2d, firstvissprite - vissprites);
	ASSERT_EQ(vsprcount, 2);
	EXPECT_NE(spritesorter[0]->pic, nullptr) << "the figure is the nearer";
	EXPECT_EQ(spritesorter[1]->pic, nullptr) << "the particle is the farther";
	P_DeinitParticles();
}

// A frame whose first two slots hold different pictures turns through sixteen rotations, one with
// alike first slots through eight: a thing turned 15 degrees from facing the eye shows slot 15 of
// sixteen but slot 0 of eight; turned 30 degrees the other way, slot 1 of sixteen, slot 2 of eight.
TEST_F(RenderThings, SixteenRotationsOnlyWhenTheFirstTwoSlotsDiffer)
{
	Load(Steps(0));
	FTextureID slot[16];
	for (int i = 0; i < 16; ++i)
	{
		char name[9];
		snprintf(name, sizeof(name), "ROT%d", i);
		slot[i] = TexMan.AddTexture(new FPaintedTexture(name, TEXUSE_Sprite, 32, 64, [i](int, int) { return BYTE(32 + i); },
			16, 64));
	}
	spriteframe_t &frame = SpriteFrames[sprites[sprite].spriteframes];
	const spriteframe_t saved = frame;
	AActor *figure = Thing(110, 160, ANG270);
	Render(StepsCamera());
	struct Case { bool sixteen; int turn; int expected; };
	const Case cases[] = {
		{ true, 0, 0 }, { true, 15, 15 }, { true, -15, 1 }, { true, -30, 1 },
		{ false, 0, 0 }, { false, 15, 0 }, { false, -15, 1 }, { false, -30, 2 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << (c.sixteen ? "sixteen" : "eight") << ", turned " << c.turn);
		for (int i = 0; i < 16; ++i) frame.Texture[i] = slot[c.sixteen ? i : i & ~1];
		frame.Flip = 0;
		figure->angle = ANG270 + angle_t(c.turn * int(ANGLE_1));
		R_ClearSprites();
		R_ProjectSprite(figure, 0, nullptr, nullptr);
		ASSERT_EQ(vissprite_p - firstvissprite, 1);
		EXPECT_EQ((*firstvissprite)->pic, TexMan[frame.Texture[c.expected]]);
	}
	frame = saved;
}

// A thing is drawn where it is between its last two tics, by the frame's tic fraction.
TEST_F(RenderThings, ThingsAreInterpolatedByTheTicFraction)
{
	Load(Steps(0));
	AActor *figure = Thing(150, 150, ANG270);
	figure->TicStartX = 110 << FRACBITS;
	figure->TicStartY = 130 << FRACBITS;
	figure->TicStartZ = figure->z - (8 << FRACBITS);
	Render(StepsCamera());
	ASSERT_EQ(vissprite_p - firstvissprite, 1);
	EXPECT_EQ((*firstvissprite)->worldx, figure->x) << "at the whole tic";

	struct Case { fixed_t frac; int x, y, dz; };
	const Case cases[] = { { 0, 110, 130, -8 }, { FRACUNIT / 4, 120, 135, -6 }, { FRACUNIT / 2, 130, 140, -4 } };
	for (const Case &c : cases)
	{
		R_ClearSprites();
		r_TicFrac = c.frac;
		R_ProjectSprite(figure, 0, nullptr, nullptr);
		ASSERT_EQ(vissprite_p - firstvissprite, 1) << c.frac;
		EXPECT_EQ((*firstvissprite)->worldx, c.x << FRACBITS) << c.frac;
		EXPECT_EQ((*firstvissprite)->worldy, c.y << FRACBITS) << c.frac;
		EXPECT_EQ((*firstvissprite)->worldz, figure->z + (c.dz << FRACBITS)) << c.frac;
	}
	r_TicFrac = FRACUNIT;
}

// The step room with a mirror on its right-hand wall.
MapBuilder MirrorSteps()
{
	MapBuilder b = Steps(0);
	for (MapLine &line : b.Lines)
	{
		if (b.Vertices[line.v1].x == 256 && b.Vertices[line.v2].x == 256) line.special = 182;
	}
	return b;
}

// Things behind the eye show in the mirror in front of it, drawn by the frame's one masked pass;
// a thing beside the mirror's columns is left out of them.
TEST_F(RenderThings, ThingsSeenInAMirror)
{
	Load(MirrorSteps());
	Thing(40, 60, 0);
	Thing(20, 180, ANG90);
	FTestCamera cam;
	cam.x = 120;
	cam.y = 128;
	cam.angle = 0;
	Check("mirror_things", cam);
	EXPECT_EQ(MirrorFlags, 1);
}

// A particle behind the eye shows in the mirror where a thing at its place shows.
TEST_F(RenderThings, ParticlesSeenInAMirror)
{
	Load(MirrorSteps());
	P_InitParticles();
	Thing(40, 100, 0);
	ASSERT_NE(P_SpawnParticle(40 << FRACBITS, 100 << FRACBITS, 32 << FRACBITS, 0, 0, 0, 0xFF0000, true, 255, 10, 40, 0, 0, 0, 0), nullptr);
	FTestCamera cam;
	cam.x = 120;
	cam.y = 128;
	cam.angle = 0;
	Render(cam);
	const vissprite_t *thing = nullptr, *particle = nullptr;
	for (vissprite_t **v = firstvissprite; v < vissprite_p; ++v)
	{
		((*v)->pic != nullptr ? thing : particle) = *v;
	}
	ASSERT_NE(thing, nullptr);
	ASSERT_NE(particle, nullptr);
	EXPECT_TRUE(particle->bInMirror);
	EXPECT_LE(abs((particle->x1 + particle->x2) - (thing->x1 + thing->x2)), 4)
		<< "particle " << particle->x1 << ".." << particle->x2 << ", thing " << thing->x1 << ".." << thing->x2;
	P_DeinitParticles();
}

// The sprite pool grows while a mirror collects the things it shows: none of it is lost or read
// from the old block, and the frame draws every one of them.
TEST_F(RenderThings, SpritePoolGrowsInsideAMirror)
{
	Load(MirrorSteps());
	// Behind the eye, so that only the mirror sees them: more than the pool's first block.
	for (int i = 0; i < 200; ++i)
	{
		Thing(8 + (i % 4) * 8, 8 + (i / 4) * 4, ANG90);
	}
	FTestCamera cam;
	cam.x = 120;
	cam.y = 128;
	cam.angle = 0;
	R_DeinitSprites();
	std::string frame = Render(cam);
	EXPECT_GE(MaxVisSprites, 200);
	EXPECT_GE(vissprite_p - vissprites, 200);
	EXPECT_LE(vissprite_p - vissprites, MaxVisSprites);
	// The pool kept from the first frame draws the same frame again.
	EXPECT_EQ(Render(cam), frame);
}

// A mirror that only a sky box's view sees is not entered after the sky box pass: its draw
// segment was given back with the sky view's and is no wall of the main view.
TEST_F(RenderThings, AMirrorSeenOnlyFromASkyBoxIsNotEnteredByTheMainView)
{
	AddSkyTextures();
	MapBuilder b(true);
	AddOpenSkyRoom(b);
	size_t first = AddSkyBoxRoom(b);
	for (size_t i = first; i < b.Lines.size(); ++i)
	{
		MapLine &line = b.Lines[i];
		if (b.Vertices[line.v1].x == 1536 && b.Vertices[line.v2].x == 1536) line.special = 182;
	}
	b.Thing(MapThing());
	Load(b);

	level.DefaultSkybox = nullptr;
	AActor *eye = SkyViewpointAt(1280, 100, 48);
	ASSERT_NE(eye, nullptr);
	FTestCamera cam;
	cam.x = 128;
	cam.y = 40;
	cam.angle = ANG90;
	cam.pitch = -ANGLE_1 * 25;
	const int before = CurrentMirror;
	Render(cam);
	EXPECT_EQ(numskyboxes, 1);
	EXPECT_EQ(CurrentMirror - before, 0);
	EXPECT_EQ(WallMirrors.Size(), 0u);
	eye->Destroy();
}

// A sky box: the room's sky ceiling shows the view from a viewpoint standing in a closed room
// elsewhere in the map, with the figure in it; the first viewpoint without a thing id becomes the
// level's default sky box. With r_skyboxes off, or without the viewpoint, the plain sky shows.
TEST_F(RenderThings, SkyBoxShowsTheViewpointsView)
{
	AddSkyTextures();
	MapBuilder b(true);
	AddOpenSkyRoom(b);
	AddSkyBoxRoom(b);
	b.Thing(MapThing());
	Load(b);
	Thing(1280, 400, ANG270);

	level.DefaultSkybox = nullptr;
	AActor *eye = SkyViewpointAt(1280, 100, 48);
	ASSERT_NE(eye, nullptr);
	ASSERT_TRUE(eye->IsKindOf(RUNTIME_CLASS(ASkyViewpoint)));
	EXPECT_EQ(level.DefaultSkybox, eye);

	FTestCamera cam;
	cam.x = 128;
	cam.y = 40;
	cam.angle = ANG90;
	cam.pitch = -ANGLE_1 * 25;
	Check("skybox", cam);
	FStat *stat = FStat::FindStat("skyboxes");
	ASSERT_NE(stat, nullptr);
	EXPECT_STREQ(stat->GetStats().GetChars(), "1 skybox planes");

	C_DoCommand("r_skyboxes false");
	std::string off = Render(cam);
	C_DoCommand("r_skyboxes true");
	eye->Destroy();
	EXPECT_EQ(level.DefaultSkybox, nullptr) << "a destroyed viewpoint is no sky box";
	EXPECT_EQ(Render(cam), off);
	EXPECT_EQ(CurrentSkybox, 0);

	skyflatnum = FSetTextureID(-1);
	sky1texture = FTextureID();
}

// The masked middle textures the main view found before its sky boxes were drawn stay listed for
// its masked pass: a particle in front of a grate under a sky-box ceiling is drawn whole, as it is
// under the plain sky, and not behind the grate's bars.
TEST_F(RenderThings, MaskedWallsOfTheMainViewOutlastItsSkyBoxes)
{
	AddSkyTextures();
	MapBuilder b = Steps(0);
	for (MapLine &l : b.Lines)
	{
		if (l.back >= 0) b.Sides[l.front].mid = "GRATE";
	}
	b.Sectors[0].ceilingpic = "F_SKY1";
	AddSkyBoxRoom(b);
	Load(b);
	P_InitParticles();
	ASSERT_NE(P_SpawnParticle(100 << FRACBITS, 230 << FRACBITS, 80 << FRACBITS, 0, 0, 0, 0xFF0000, false, 255, 10,
		24, 0, 0, 0, 0), nullptr);

	struct Seen
	{
		std::string frame;
		unsigned interesting;
		int x1, x2, y1, y2;
	};
	auto render = [&]() {
		Seen seen;
		seen.frame = Render(StepsCamera());
		seen.interesting = InterestingDrawsegs.Size();
		EXPECT_EQ(vissprite_p - firstvissprite, 1);
		const vissprite_t *vis = *firstvissprite;
		seen.x1 = vis->x1;
		seen.x2 = vis->x2;
		seen.y1 = vis->bottomz;
		seen.y2 = vis->topz;
		return seen;
	};
	auto expectSameParticle = [](const Seen &a, const Seen &b, const char *what) {
		ASSERT_EQ(a.x1, b.x1) << what;
		ASSERT_EQ(a.y1, b.y1) << what;
		for (int y = a.y1; y <= a.y2; ++y)
		{
			for (int x = a.x1; x < a.x2; ++x)
			{
				const int at = (y + viewwindowy) * FrameWidth + viewwindowx + x;
				ASSERT_EQ(a.frame[at], b.frame[at]) << what << " at " << x << ", " << y;
			}
		}
	};

	level.DefaultSkybox = nullptr;
	AActor *eye = SkyViewpointAt(1280, 100, 48);
	ASSERT_NE(eye, nullptr);
	const Seen viabox = render();
	EXPECT_EQ(numskyboxes, 1);
	C_DoCommand("r_skyboxes false");
	const Seen boxoff = render();
	C_DoCommand("r_skyboxes true");
	eye->Destroy();
	const Seen plain = render();

	EXPECT_GT(plain.interesting, 0u);
	EXPECT_EQ(viabox.interesting, plain.interesting) << "through the sky box";
	EXPECT_EQ(boxoff.interesting, plain.interesting) << "with r_skyboxes off";
	expectSameParticle(viabox, plain, "through the sky box");
	expectSameParticle(boxoff, plain, "with r_skyboxes off");

	P_DeinitParticles();
	skyflatnum = FSetTextureID(-1);
	sky1texture = FTextureID();
}

// A sky box's eye moves and turns with its viewpoint between tics, the short way round.
TEST_F(RenderThings, ASkyBoxEyeFollowsItsViewpointBetweenTics)
{
	Load(Room());
	AActor *sky = Spawn("SkyViewpoint");
	ASSERT_NE(sky, nullptr);
	sky->TicStartX = 100 << FRACBITS;
	sky->TicStartY = 40 << FRACBITS;
	sky->TicStartZ = 8 << FRACBITS;
	sky->x = 140 << FRACBITS;
	sky->y = 40 << FRACBITS;
	sky->z = 24 << FRACBITS;
	sky->TicStartAngle = 0xF0000000;		// turning left through angle 0
	sky->angle = 0x10000000;
	struct Case { fixed_t frac; int x, z; angle_t angle; };
	const Case cases[] = {
		{ 0, 100, 8, ANG90 + 0xF0000000 },
		{ FRACUNIT / 4, 110, 12, ANG90 + 0xF8000000 },
		{ FRACUNIT / 2, 120, 16, ANG90 },
		{ FRACUNIT, 140, 24, ANG90 + 0x10000000 },
	};
	for (const Case &c : cases)
	{
		fixed_t x, y, z;
		angle_t angle;
		R_SkyboxEye(sky, ANG90, c.frac, x, y, z, angle);
		EXPECT_EQ(x, c.x << FRACBITS) << c.frac;
		EXPECT_EQ(y, 40 << FRACBITS) << c.frac;
		EXPECT_EQ(z, c.z << FRACBITS) << c.frac;
		EXPECT_EQ(angle, c.angle) << c.frac;
	}
	sky->Destroy();
}

// A sky-box ceiling seen above a low block and again beyond it is marked twice in the same
// columns, which splits its plane in two: both pieces show the viewpoint's view, so the sky above
// the block looks as it does in the room without the block.
TEST_F(RenderThings, EveryPieceOfASkyBoxCeilingShowsTheViewpoint)
{
	TexMan.AddTexture(new FPatternTexture("F_SKY1", TEXUSE_Flat, 64, 64, 96));
	skyflatnum = TexMan.CheckForTexture("F_SKY1", TEXUSE_Flat);
	sky1texture = TexMan.AddTexture(new FPatternTexture("SKY1", TEXUSE_Wall, 256, 128, 32));
	auto build = [](bool block) {
		MapBuilder b(true);
		MapSector open;
		open.ceilingpic = "F_SKY1";
		open.light = 192;
		open.ceiling = 96;
		int A = b.Sector(open);
		b.Wall(0, 0, 0, 512, A);
		b.Wall(0, 512, 512, 512, A);
		b.Wall(512, 512, 512, 0, A);
		b.Wall(512, 0, 0, 0, A);
		if (block)
		{
			// A block lower than the eye whose faces have no upper texture.
			MapSector low;
			low.ceiling = 24;
			low.ceilingpic = "CEIL0";
			low.light = 192;
			int S = b.Sector(low);
			const int corners[5][2] = { { 224, 224 }, { 288, 224 }, { 288, 288 }, { 224, 288 }, { 224, 224 } };
			for (int i = 0; i < 4; ++i)
			{
				int line = b.TwoSided(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], A, S);
				b.Sides[b.Lines[line].front].top = "-";
				b.Sides[b.Lines[line].front].bottom = "-";
			}
		}
		AddSkyBoxRoom(b);
		b.Thing(MapThing());
		return b;
	};
	FTestCamera cam;
	cam.x = 256;
	cam.y = 20;
	cam.angle = ANG90;
	std::string frames[2];
	for (int i = 0; i < 2; ++i)
	{
		Load(build(i == 1));
		level.DefaultSkybox = nullptr;
		AActor *eye = SkyViewpointAt(1280, 100, 48);
		ASSERT_NE(eye, nullptr);
		ASSERT_EQ(level.DefaultSkybox, eye);
		frames[i] = Render(cam);
		if (i == 1)
		{
			EXPECT_GE(numskyboxes, 2) << "the ceiling was not split";
		}
		eye->Destroy();
		map.reset();
		FreeTestLevel();
	}
	// Above the block and the far wall the frame holds only the ceiling.
	int differ = 0;
	for (int y = 0; y < 40; ++y)
	{
		for (int x = 60; x < 100; ++x)
		{
			differ += frames[0][y * FrameWidth + x] != frames[1][y * FrameWidth + x];
		}
	}
	EXPECT_EQ(differ, 0);

	skyflatnum = FSetTextureID(-1);
	sky1texture = FTextureID();
}

// A stacked sector: the room's ceiling opens onto a second room elsewhere in the map, as if that
// room stood on top of it, seen through a pair of stack points; the figure in the upper room
// shows above the ceiling.
TEST_F(RenderThings, StackedSectorShowsTheRoomAbove)
{
	MapBuilder b(true);
	MapSector lower;
	lower.light = 192;
	b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, lower);
	MapSector upper;
	upper.light = 255;
	upper.floor = 128;
	upper.ceiling = 256;
	b.Room({ { 1024, 0 }, { 1024, 256 }, { 1280, 256 }, { 1280, 0 } }, upper, "UPPER");
	b.Thing(MapThing());
	Load(b);
	AActor *figure = Thing(1152, 200, ANG270);
	figure->z = 128 << FRACBITS;

	auto point = [](int x, int y, int z) {
		AActor *a = Spawn("UpperStackLookOnly");
		a->x = x << FRACBITS;
		a->y = y << FRACBITS;
		a->z = z << FRACBITS;
		a->angle = 0;
		a->tid = 1;
		a->Sector = P_PointInSector(a->x, a->y);
		a->BeginPlay();
		return static_cast<ASkyViewpoint *>(a);
	};
	level.DefaultSkybox = nullptr;
	ASkyViewpoint *here = point(128, 128, 128), *there = point(1152, 128, 128);
	ASSERT_TRUE(here->bAlways);
	EXPECT_EQ(level.DefaultSkybox, nullptr) << "a viewpoint with a thing id is no default sky box";
	there->Mate = here;
	here->Mate = there;
	sector_t *room = P_PointInSector(128 << FRACBITS, 128 << FRACBITS);
	room->SkyBoxes[sector_t::ceiling] = there;
	// The portal's own surface is clear; a translucent one would be drawn over the view.
	room->planes[sector_t::ceiling].alpha = 0;

	FTestCamera cam;
	cam.x = 128;
	cam.y = 20;
	cam.angle = ANG90;
	cam.pitch = -ANGLE_1 * 30;
	Check("stacked", cam);
	EXPECT_EQ(numskyboxes, 1);
	C_DoCommand("r_skyboxes false");
	std::string plain = Render(cam);
	C_DoCommand("r_skyboxes true");
	EXPECT_TRUE(plain != Render(cam)) << "the portal shows the other room";

	there->Destroy();
	EXPECT_EQ(room->SkyBoxes[sector_t::ceiling], nullptr) << "a destroyed point leaves the sector";
	here->Destroy();
}

// A camera texture on the walls of the room: painted from a thing's eye after the frame that
// read it, and only when something read it since. A texture that is not a canvas is refused.
TEST_F(RenderThings, CameraTextureIsPaintedFromItsViewpoint)
{
	FCanvasTexture *camtex = new FCanvasTexture("CAMTEX", 64, 64);
	FTextureID id = TexMan.AddTexture(camtex);
	Load(Steps(0));
	for (int i = 0; i < numsides; ++i)
	{
		if (sides[i].GetTexture(side_t::mid) == TexMan.CheckForTexture("WALL0", TEXUSE_Wall)) sides[i].SetTexture(side_t::mid, id);
	}
	AActor *eye = Thing(128, 300, ANG270);
	eye->z += 40 << FRACBITS;
	Thing(140, 120, ANG90);

	std::string out = CaptureConsole([&] { FCanvasTextureInfo::Add(eye, TexMan.CheckForTexture("FLOOR0", TEXUSE_Flat), 90); });
	EXPECT_NE(out.find("FLOOR0 is not a valid target for a camera"), std::string::npos) << out;

	FCanvasTextureInfo::Add(eye, id, 90);
	FSoftwareRenderer renderer;
	FRenderer *saved = Renderer;
	Renderer = &renderer;
	Check("camera_before", StepsCamera());	// reads the texture: a placeholder until painted
	EXPECT_TRUE(camtex->bNeedsRender);
	FCanvasTextureInfo::UpdateAll();
	EXPECT_FALSE(camtex->bNeedsRender);
	EXPECT_FALSE(camtex->bFirstRender);
	Check("camera_after", StepsCamera());

	// The eye stands at the height the viewpoint's class gives cameras above its feet.
	FMetaTable &meta = const_cast<PClass *>(eye->GetClass())->Meta;
	for (int height : { 0, 8, 16 })
	{
		meta.SetMetaFixed(AMETA_CameraHeight, height << FRACBITS);
		camtex->bNeedsRender = true;
		FCanvasTextureInfo::UpdateAll();
		EXPECT_EQ(viewz, eye->z + (height << FRACBITS)) << height;
	}
	meta.SetMetaFixed(AMETA_CameraHeight, 0);

	Renderer = saved;
	FCanvasTextureInfo::EmptyList();
}

}

// A thing with a picture of its own shows that picture instead of its sprite; a picture that
// belongs to a rotated sprite frame turns with the thing; a null picture draws nothing.
TEST_F(RenderThings, AThingsOwnPictureReplacesItsSprite)
{
	Load(Steps(0));
	FTestCamera cam = StepsCamera();
	const std::string empty = Render(cam);
	AActor *plain = Thing(150, 150, ANG270);
	const std::string asSprite = Render(cam);
	ASSERT_NE(asSprite, empty);

	// The sprite frame of rotation 5 (the back) as the thing's own picture, on a thing that
	// faces the camera: the frame's rotations still apply, so it shows the front.
	plain->overrideTexture = TexMan.CheckForTexture("TSPRA5", TEXUSE_Sprite);
	ASSERT_TRUE(plain->overrideTexture.isValid());
	EXPECT_EQ(Render(cam), asSprite);

	// A picture of no sprite frame shows as itself.
	TexMan.AddTexture(new FPaintedTexture("OWNPIC", TEXUSE_Graphic, 32, 64, [](int, int) { return BYTE(40); },
		16, 64));
	plain->overrideTexture = TexMan.CheckForTexture("OWNPIC", TEXUSE_Graphic);
	std::string own = Render(cam);
	EXPECT_NE(own, asSprite);
	EXPECT_NE(own.find(char(40)), std::string::npos) << "the picture's own colour is in the frame";

	// A sprite number outside the table no longer matters while the own picture is set.
	plain->sprite = 0xFFFF;
	EXPECT_EQ(Render(cam), own);
	plain->overrideTexture.SetNull();
	EXPECT_EQ(Render(cam), empty) << "the invalid sprite draws nothing once the picture is gone";
}

// A polyobject brought to its start spot in the middle of the room, drawn through the small
// trees of the subsectors it overlaps; then turned and moved, which marks those trees dirty and
// draws it where it went. Without its pieces the frame would show the bare room.
TEST_F(RenderFrame, PolyobjectsAreDrawnWhereTheyAre)
{
	TexMan.AddTexture(new FPatternTexture("POLY0", TEXUSE_Wall, 64, 128, 192));
	// The room of the polyobject map with its north part (from y = 416) a step of 16 higher.
	MapBuilder m = PolyobjectMap();
	MapSector north;
	north.floor = 16;
	const int raised = m.Sector(north);
	for (MapLine &l : m.Lines)
	{
		// The walls north of the step move to the new sector.
		const MapVertex &a = m.Vertices[l.v1], &b = m.Vertices[l.v2];
		if (a.x <= 512 && b.x <= 512 && a.y > 416 && b.y > 416) m.Sides[l.front].sector = raised;
	}
	// The west and east walls are cut at the step.
	for (int x : { 0, 512 })
	{
		for (MapLine &l : m.Lines)
		{
			const MapVertex a = m.Vertices[l.v1], b = m.Vertices[l.v2];
			if (a.x == x && b.x == x && std::min(a.y, b.y) < 416 && std::max(a.y, b.y) > 416)
			{
				MapLine upper = l;
				const int mid = m.VertexAt(x, 416);
				MapSide side = m.Sides[l.front];
				side.sector = raised;
				// The part north of the step gets a side in the raised sector.
				if (a.y < b.y)
				{
					l.v2 = mid;
					upper.v1 = mid;
				}
				else
				{
					upper.v2 = mid;
					l.v1 = mid;
				}
				upper.front = m.Side(side);
				m.Line(upper);
				break;
			}
		}
	}
	m.TwoSided(0, 416, 512, 416, raised, 0, "LOWER");
	Load(m);
	CaptureConsole([&] { P_LoadBlockMap(map.get()); });
	ASSERT_NE(blocklinks, nullptr);
	// The spots as the map-thing spawner leaves them: the anchor at the square, the start spot in
	// the room.
	for (int type : { SMT_PolyAnchor, SMT_PolySpawn })
	{
		FPolySpawn *spawn = new FPolySpawn;
		spawn->x = spawn->y = (type == SMT_PolyAnchor ? 1056 : 256) * FRACUNIT;
		spawn->angle = 1;
		spawn->type = type;
		spawn->next = polyspawns;
		polyspawns = spawn;
	}
	po_NumPolyobjs = 1;
	P_LoopSidedefs(false);
	PO_Init();
	FPolyObj *po = PO_GetPolyobj(1);
	ASSERT_NE(po, nullptr);

	FTestCamera cam;
	cam.x = 200;
	cam.y = 40;
	cam.angle = ANG90;
	Check("polyobject", cam);
	int withtrees = 0;
	for (int i = 0; i < numsubsectors; i++)
	{
		if (subsectors[i].polys == nullptr) continue;
		withtrees++;
		ASSERT_NE(subsectors[i].BSP, nullptr) << "the walk built the tree of subsector " << i;
		EXPECT_FALSE(subsectors[i].BSP->bDirty);
		for (const subsector_t &leaf : subsectors[i].BSP->Subsectors)
		{
			EXPECT_EQ(leaf.sector, subsectors[i].sector);
		}
		bool piece = false;
		for (const seg_t &seg : subsectors[i].BSP->Segs)
		{
			piece |= seg.sidedef != nullptr && (seg.sidedef->Flags & WALLF_POLYOBJ);
		}
		EXPECT_TRUE(piece) << "subsector " << i << " holds a piece of the polyobject";
	}
	EXPECT_GT(withtrees, 0);

	ASSERT_TRUE(po->RotatePolyobj(ANG45, true));
	ASSERT_TRUE(po->MovePolyobj(-48 * FRACUNIT, 96 * FRACUNIT, true));
	Check("polyobject_moved", cam);

	// Moved onto the line between the room's two halves, where a step rises: its pieces in the
	// subsectors on both sides, each drawn on its own floor.
	ASSERT_TRUE(po->MovePolyobj(0, 64 * FRACUNIT, true));
	int shared = 0;
	PO_LinkToSubsectors();
	for (int i = 0; i < numsubsectors; i++)
	{
		shared += subsectors[i].polys != nullptr;
	}
	EXPECT_GE(shared, 2);
	Check("polyobject_across", cam);
}

// The same stacked rooms as above, made by a map's portal lines: an anchor line in the lower room
// and its reference line in the upper room give the lower room's ceiling the pair of stack points,
// with the reference line's alpha (clear) on the ceiling.
TEST_F(RenderThings, PortalLinesShowTheRoomAbove)
{
	MapBuilder b(true);
	MapSector lower;
	lower.light = 192;
	lower.tag = 1;
	b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, lower);
	MapSector upper;
	upper.light = 255;
	upper.floor = 128;
	upper.ceiling = 256;
	b.Room({ { 1024, 0 }, { 1024, 256 }, { 1280, 256 }, { 1280, 0 } }, upper, "UPPER");
	// Line 0 is the lower room's west wall, line 4 the upper room's.
	const int anchor[5] = { 1, 0, 1, 0, 0 }, reference[5] = { 1, 0, 1, 1, 0 };
	b.Lines[0].special = b.Lines[4].special = 57;		// Sector_SetPortal
	for (int i = 0; i < 5; i++)
	{
		b.Lines[0].args[i] = anchor[i];
		b.Lines[4].args[i] = reference[i];
	}
	b.Thing(MapThing());
	Load(b);
	// What the level set-up does after the geometry: tags looked up, lines grouped by sector.
	tagManager.HashTags();
	CaptureConsole([] { P_GroupLines(false); });
	AActor *figure = Thing(1152, 200, ANG270);
	figure->z = 128 << FRACBITS;
	level.DefaultSkybox = nullptr;
	P_SpawnPortal(&lines[0], 1, 1, 0);
	sector_t *room = P_PointInSector(128 << FRACBITS, 128 << FRACBITS);
	ASkyViewpoint *portal = room->SkyBoxes[sector_t::ceiling];
	ASSERT_NE(portal, nullptr);
	ASSERT_NE(portal->Mate, nullptr);
	EXPECT_EQ(room->GetAlpha(sector_t::ceiling), 0);

	FTestCamera cam;
	cam.x = 128;
	cam.y = 20;
	cam.angle = ANG90;
	cam.pitch = -ANGLE_1 * 30;
	// The same picture as the pair of points placed by hand.
	Check("stacked", cam);
	EXPECT_GE(numskyboxes, 1);
	C_DoCommand("r_skyboxes false");
	std::string plain = Render(cam);
	C_DoCommand("r_skyboxes true");
	EXPECT_TRUE(plain != Render(cam)) << "the portal shows the other room";
	portal->Mate->Destroy();
	portal->Destroy();
}

// A sky camera given to a room's ceiling by a compatibility portal line: the ceiling becomes the
// sky flat and shows the camera's view.
TEST_F(RenderThings, PortalLineGivesASkyCamera)
{
	AddSkyTextures();
	MapBuilder b(true);
	MapSector open;
	open.light = 192;
	open.tag = 3;
	b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, open);
	AddSkyBoxRoom(b);
	// The sky box room's first wall names tag 3's ceiling.
	b.Lines[4].special = 57;		// Sector_SetPortal
	b.Lines[4].args[0] = 3;
	b.Lines[4].args[1] = 2;
	b.Lines[4].args[2] = 1;
	b.Thing(MapThing());
	Load(b);
	tagManager.HashTags();
	CaptureConsole([] { P_GroupLines(false); });
	Thing(1280, 400, ANG270);

	level.DefaultSkybox = nullptr;
	AActor *eye = Spawn("SkyCamCompat");
	ASSERT_NE(eye, nullptr);
	eye->x = 1280 << FRACBITS;
	eye->y = 100 << FRACBITS;
	eye->z = 48 << FRACBITS;
	eye->angle = 0;
	eye->Sector = nullptr;
	std::string out = CaptureConsole([&] { P_SpawnSkybox(static_cast<ASkyViewpoint *>(eye)); });
	EXPECT_EQ(out, "Sector not initialized for SkyCamCompat\n");
	sector_t *room = P_PointInSector(128 << FRACBITS, 128 << FRACBITS);
	EXPECT_EQ(room->SkyBoxes[sector_t::ceiling], eye);
	EXPECT_EQ(room->GetTexture(sector_t::ceiling), skyflatnum);

	FTestCamera cam;
	cam.x = 128;
	cam.y = 40;
	cam.angle = ANG90;
	cam.pitch = -ANGLE_1 * 25;
	// The same picture as the level's own sky viewpoint gives.
	Check("skybox", cam);
	EXPECT_EQ(numskyboxes, 1);
	eye->Destroy();
	skyflatnum = FSetTextureID(-1);
	sky1texture = FTextureID();
}

// Slope things of the map tilt the room's floor up toward the far wall and its ceiling down
// toward it, drawn through the sloped-plane mapper.
TEST_F(RenderFrame, SlopeThingsTiltTheRoom)
{
	MapBuilder b = Room();
	b.Sectors[0].ceiling = 192;
	Load(b);
	FTolmEdEntry floorslope{ nullptr, SMT_SetFloorSlope, 0, { 0, 0, 0, 0, 0 } };
	FTolmEdEntry ceilingslope{ nullptr, SMT_SlopeCeilingPointLine, 0, { 0, 0, 0, 0, 0 } };
	FMapThing things[2] = {};
	// The floor's normal turned south and raised 75 degrees: it climbs going north.
	things[0].x = things[0].y = 128 << FRACBITS;
	things[0].angle = 270;
	things[0].args[0] = 75;
	things[0].EdNum = 9502;
	things[0].info = &floorslope;
	// The ceiling through the south wall (id 5) and 96 below it at the north wall.
	things[1].x = 128 << FRACBITS;
	things[1].y = 250 << FRACBITS;
	things[1].z = -96 << FRACBITS;
	things[1].args[0] = 5;
	things[1].EdNum = 9501;
	things[1].info = &ceilingslope;
	const int south = 3;
	ASSERT_EQ(lines[south].v1->y, 0);
	ASSERT_EQ(lines[south].v2->y, 0);
	tagManager.Clear();
	tagManager.AddLineID(south, 5);
	tagManager.HashTags();
	P_SpawnSlopeMakers(things, things + 2, nullptr);
	EXPECT_EQ(things[0].EdNum, 0);
	EXPECT_EQ(things[1].EdNum, 0);
	const sector_t &sec = sectors[0];
	EXPECT_NEAR(sec.floorplane.ZatPoint(128 << FRACBITS, 160 << FRACBITS) / 65536.0, 8.6, 0.2);
	EXPECT_NEAR(sec.ceilingplane.ZatPoint(128 << FRACBITS, 0) / 65536.0, 192, 0.1);
	EXPECT_NEAR(sec.ceilingplane.ZatPoint(128 << FRACBITS, 250 << FRACBITS) / 65536.0, 96, 0.1);

	FTestCamera cam;
	cam.x = 128;
	cam.y = 20;
	cam.z = 40;
	cam.angle = ANG90;
	Check("slope_things", cam);
}

// Figures of an add-on's extreme scales and pictures, drawn flat, upside down and as wall
// sprites: none may stop the frame or read outside its picture, and one scaled to no height, or
// to less than a row, draws nothing.
TEST_F(RenderThings, ExtremeScalesAndPicturesAreDrawnSafely)
{
	Load(Steps(0));
	FTestCamera cam = StepsCamera();
	const std::string empty = Render(cam);
	struct Case
	{
		const char *name;
		fixed_t scalex, scaley;
		int height, leftoffset, topoffset;
		bool drawsnothing;
	};
	const Case cases[] = {
		{ "no height", FRACUNIT, 0, 64, 16, 64, true },
		{ "no width", 0, FRACUNIT, 64, 16, 64, true },
		{ "far below a row", FRACUNIT, 3, 64, 16, 64, true },
		{ "a tall picture at the least scale", FRACUNIT, 1, 65535, 16, 30000, true },
		{ "a tall picture squeezed", FRACUNIT, 40, 65535, 16, 30000, false },
		{ "the most negative scale", INT_MIN, INT_MIN, 64, 16, 64, true },
		{ "the greatest scale", INT_MAX, INT_MAX, 64, 16, 64, false },
		{ "a thousand times", FRACUNIT * 1000, FRACUNIT * 1000, 64, 16, 64, false },
		{ "the farthest offsets", FRACUNIT, FRACUNIT, 64, 32767, 32767, false },
		{ "the most negative offsets", FRACUNIT * 100, FRACUNIT * 100, 64, -32768, -32768, false },
	};
	const int flagsets[] = { 0, RSF_YFLIP, RSF_WALLSPRITE, RSF_WALLSPRITE | RSF_YFLIP };
	int n = 0;
	for (const Case &c : cases)
	{
		char name[9];
		snprintf(name, sizeof(name), "EXTRM%d", n++);
		TexMan.AddTexture(new FPaintedTexture(name, TEXUSE_Graphic, 32, c.height,
			[](int x, int y) { return BYTE(((x + y) & 1) ? 40 : 0); }, c.leftoffset, c.topoffset));
		AActor *a = Thing(150, 150, ANG270);
		a->overrideTexture = TexMan.CheckForTexture(name, TEXUSE_Graphic);
		a->scaleX = c.scalex;
		a->scaleY = c.scaley;
		for (int flags : flagsets)
		{
			SCOPED_TRACE(testing::Message() << c.name << ", render flags " << flags);
			a->renderflags = ActorRenderFlags::FromInt(flags);
			const std::string frame = Render(cam);
			if (c.drawsnothing) EXPECT_EQ(frame, empty);
		}
		a->RenderStyle = STYLE_None;
	}
}

// A mirror in a room with a 3D floor under the eye: the walk of the floor's top surface meets the
// mirror's seg again, but the mirror is entered once, through the draw segment that holds its
// clip lists.
TEST_F(RenderFrame, AMirrorBehindA3DFloorIsEnteredOnce)
{
	MapBuilder b(true);
	b.Extended = true;
	MapSector sec;
	sec.ceiling = 192;
	sec.light = 192;
	sec.tag = 10;
	b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, sec);
	for (MapLine &line : b.Lines)
	{
		if (b.Vertices[line.v1].x == 256 && b.Vertices[line.v2].x == 256) line.special = 182;
	}
	MapSector slab;
	slab.floor = 48;
	slab.ceiling = 64;
	slab.floorpic = "FLAT32";
	size_t first = b.Lines.size();
	b.Room({ { 0, 1024 }, { 0, 1088 }, { 64, 1088 }, { 64, 1024 } }, slab, "UPPER");
	b.Lines[first].special = 160;
	b.Lines[first].args[0] = 10;
	b.Lines[first].args[1] = 1;
	b.Lines[first].args[3] = 255;
	b.Thing(MapThing());
	Load(b);
	tagManager.HashTags();
	P_Spawn3DFloors();
	ASSERT_EQ(sectors[0].e->XFloor.ffloors.Size(), 1u);

	FTestCamera cam;
	cam.x = 96;
	cam.y = 96;
	cam.z = 110;
	cam.angle = ANGLE_1 * 35;
	cam.pitch = ANGLE_1 * 10;
	const int before = CurrentMirror;
	Render(cam);
	EXPECT_EQ(CurrentMirror - before, 1);
}

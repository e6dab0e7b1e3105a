// Tests of the visplanes and the flat mappers: sharing and splitting of records, the runs cut
// from a plane, the hash, the light of level rows and of sloped runs.
#include <gtest/gtest.h>
#include <algorithm>
#include <limits.h>
#include <vector>

#include "r_bsp.h"
#include "r_3dfloors.h"
#include "colormaps.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_segs.h"
#include "r_sky.h"
#include "tables.h"
#include "c_console.h"
#include "v_video.h"
#include "support/canvas2d.h"
#include "support/renderfixture.h"

using namespace testsupport;

namespace
{

class Visplanes : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetUpTestView(320, 200);
		R_ClearPlanes(true);
		basecolormap = &NormalLight;
		fake3D = 0;
	}

	static secplane_t Floor(int height)
	{
		secplane_t p;
		p.set(0, 0, FRACUNIT, -(height << FRACBITS));
		return p;
	}

	static visplane_t *Find(const secplane_t &p, int flat, int light)
	{
		return R_FindPlane(p, FSetTextureID(flat), light, FRACUNIT, false, 0, 0, FRACUNIT, FRACUNIT, 0, 0, nullptr);
	}
};

TEST_F(Visplanes, EqualSurfacesShareARecordAndColouredLightDoesNot)
{
	visplane_t *a = Find(Floor(0), 5, 160);
	EXPECT_EQ(Find(Floor(0), 5, 160), a);
	EXPECT_NE(Find(Floor(8), 5, 160), a);
	EXPECT_NE(Find(Floor(0), 5, 144), a);
	FDynamicColormap other = NormalLight;
	basecolormap = &other;
	EXPECT_NE(Find(Floor(0), 5, 160), a);
	EXPECT_EQ(a->left, viewwidth);
	EXPECT_EQ(a->right, 0);
}

TEST_F(Visplanes, FloorAndCeilingSkiesKeepApart)
{
	FTextureID saved = skyflatnum;
	skyflatnum = FSetTextureID(9);
	secplane_t ceiling;
	ceiling.set(0, 0, -FRACUNIT, 128 << FRACBITS);
	visplane_t *floorsky = Find(Floor(0), 9, 160);
	visplane_t *ceilingsky = Find(ceiling, 9, 200);
	EXPECT_NE(floorsky, ceilingsky);
	EXPECT_EQ(floorsky->lightlevel, 0);
	EXPECT_EQ(floorsky->height.d, 0);
	// Any height and light of the same sky direction is the same sky.
	EXPECT_EQ(Find(Floor(64), 9, 100), floorsky);
	skyflatnum = saved;
}

TEST_F(Visplanes, CheckPlaneGrowsBesideCoveredColumnsAndSplitsOverThem)
{
	visplane_t *pl = R_CheckPlane(Find(Floor(0), 5, 160), 10, 20);
	for (int x = 10; x < 20; ++x)
	{
		pl->top[x] = 150;
		pl->bottom[x] = 200;
	}
	EXPECT_EQ(R_CheckPlane(pl, 20, 30), pl);
	EXPECT_EQ(pl->left, 10);
	EXPECT_EQ(pl->right, 30);
	visplane_t *split = R_CheckPlane(pl, 19, 25);
	EXPECT_NE(split, pl);
	EXPECT_EQ(split->left, 19);
	EXPECT_EQ(split->right, 25);
	EXPECT_EQ(split->picnum, pl->picnum);
	EXPECT_EQ(split->top[19], 0x7FFF);
}

// The rows that a lowered console covers are closed before the walk, unless the view is drawn
// into a canvas or the screen draws the console over it with hardware (where it may show through).
TEST_F(Visplanes, ALoweredConsoleClosesTheRowsItCovers)
{
	ScopedScreen scr(320, 200);
	const int savedbottom = ConBottom, savedy = viewwindowy;
	struct Case { int conbottom, windowy; bool canvas, accel; int top; };
	const Case cases[] = {
		{ 0, 0, false, false, 0 },
		{ 100, 0, false, false, 100 },
		{ 100, 30, false, false, 70 },
		{ 20, 30, false, false, 0 },
		{ 400, 0, false, false, 200 },		// never below the view
		{ 100, 0, true, false, 0 },
		{ 100, 0, false, true, 0 },
	};
	for (const Case &c : cases)
	{
		ConBottom = c.conbottom;
		viewwindowy = c.windowy;
		bRenderingToCanvas = c.canvas;
		scr->Accel2D = c.accel;
		R_ClearPlanes(true);
		EXPECT_EQ(ceilingclip[0], c.top) << c.conbottom << " " << c.windowy;
		EXPECT_EQ(ceilingclip[viewwidth - 1], c.top) << c.conbottom << " " << c.windowy;
		EXPECT_EQ(floorclip[0], viewheight);
	}
	ConBottom = savedbottom;
	viewwindowy = savedy;
	bRenderingToCanvas = false;
	scr->Accel2D = false;
	R_ClearPlanes(true);
}

// The runs of a plane: each maximal horizontal run once, with its left end and, through
// spanend, its right end.
struct PlaneRun
{
	int y, x1, x2;
	bool operator==(const PlaneRun &o) const { return y == o.y && x1 == o.x1 && x2 == o.x2; }
};
std::vector<PlaneRun> Runs;
void Collect(int y, int x1)
{
	Runs.push_back({ y, x1, spanend[y] });
}

TEST_F(Visplanes, RunsOfAPlane)
{
	visplane_t *pl = R_CheckPlane(Find(Floor(0), 5, 160), 10, 13);
	// Column 10 covers rows 5-7, column 11 nothing, column 12 rows 6-8.
	pl->top[10] = 5; pl->bottom[10] = 8;
	pl->top[11] = 0x7FFF; pl->bottom[11] = 0;
	pl->top[12] = 6; pl->bottom[12] = 9;
	Runs.clear();
	R_MapVisPlane(pl, Collect);
	std::vector<PlaneRun> expect = { { 6, 12, 12 }, { 8, 12, 12 }, { 7, 12, 12 }, { 7, 10, 10 }, { 6, 10, 10 }, { 5, 10, 10 } };
	ASSERT_EQ(Runs.size(), expect.size());
	for (const PlaneRun &r : expect)
	{
		EXPECT_NE(std::find(Runs.begin(), Runs.end(), r), Runs.end()) << r.y << " " << r.x1;
	}

	// One column: one run per covered row, all ending at that column.
	visplane_t *one = R_CheckPlane(Find(Floor(4), 5, 160), 40, 41);
	one->top[40] = 20;
	one->bottom[40] = 24;
	Runs.clear();
	R_MapVisPlane(one, Collect);
	ASSERT_EQ(Runs.size(), 4u);
	for (const PlaneRun &r : Runs)
	{
		EXPECT_EQ(r.x1, 40);
		EXPECT_EQ(r.x2, 40);
	}
}

// A plane found again across the view: pieces with wide uncovered gaps between them, whose
// uncovered columns hold stale rows in bottom. Each run is every row's maximal stretch of
// covered columns, and starts with the texture origin of its first column.
struct PlaneRunFrom
{
	int y, x1, x2, xfrac, yfrac;
	bool operator<(const PlaneRunFrom &o) const { return y != o.y ? y < o.y : x1 < o.x1; }
	bool operator==(const PlaneRunFrom &o) const
	{
		return y == o.y && x1 == o.x1 && x2 == o.x2 && xfrac == o.xfrac && yfrac == o.yfrac;
	}
};
std::vector<PlaneRunFrom> RunsFrom;
void CollectFrom(int y, int x1)
{
	RunsFrom.push_back({ y, x1, spanend[y], basexfrac, baseyfrac });
}

TEST_F(Visplanes, RunsAcrossUncoveredGapsStartWithTheirColumnsOrigin)
{
	visplane_t *pl = R_CheckPlane(Find(Floor(0), 5, 160), 3, 300);
	for (int x = 3; x < 300; ++x)
	{
		pl->top[x] = 0x7FFF;
		pl->bottom[x] = (unsigned short)(x * 37 % 200);
	}
	// Pieces of one to a few columns, and one wide one, at offsets that do not fall on words.
	struct Piece { int x1, x2, top, bottom; };
	const Piece pieces[] = {
		{ 3, 4, 10, 20 }, { 9, 10, 12, 15 }, { 11, 14, 14, 30 }, { 40, 41, 0, 200 },
		{ 47, 120, 100, 110 }, { 121, 122, 105, 140 }, { 250, 251, 5, 6 }, { 298, 300, 190, 200 },
	};
	for (const Piece &p : pieces)
	{
		for (int x = p.x1; x < p.x2; ++x)
		{
			pl->top[x] = (unsigned short)p.top;
			pl->bottom[x] = (unsigned short)p.bottom;
		}
	}
	const int startx = 0x01234567, starty = int(0x89ABCDEFu), stepx = 0x00345678, stepy = -0x00765432;
	basexfrac = startx;
	baseyfrac = starty;
	xstepscale = stepx;
	ystepscale = stepy;
	RunsFrom.clear();
	R_MapVisPlane(pl, CollectFrom);

	std::vector<PlaneRunFrom> expect;
	for (int y = 0; y < viewheight; ++y)
	{
		for (int x = pl->left; x < pl->right; ++x)
		{
			auto covers = [&](int c) { return c < pl->right && pl->top[c] != 0x7FFF && pl->top[c] <= y && y < pl->bottom[c]; };
			if (!covers(x)) continue;
			int end = x;
			while (covers(end + 1)) ++end;
			// The origin steps back one column at a time from the plane's right end, wrapping.
			const unsigned back = unsigned(pl->right - 1 - x);
			expect.push_back({ y, x, end, int(unsigned(startx) - back * unsigned(stepx)), int(unsigned(starty) - back * unsigned(stepy)) });
			x = end;
		}
	}
	std::sort(RunsFrom.begin(), RunsFrom.end());
	ASSERT_EQ(RunsFrom.size(), expect.size());
	for (size_t i = 0; i < expect.size(); ++i)
	{
		EXPECT_TRUE(RunsFrom[i] == expect[i]) << "row " << expect[i].y << " from " << expect[i].x1 << ": got "
			<< RunsFrom[i].y << " " << RunsFrom[i].x1 << "-" << RunsFrom[i].x2 << " " << RunsFrom[i].xfrac;
	}
	EXPECT_EQ(basexfrac, int(unsigned(startx) - unsigned(pl->right - 1 - pl->left) * unsigned(stepx)));
}

// A record comes back from the free list with the rows of its last use; only the columns a
// plane grows over are made uncovered, the gaps between its pieces among them, and the columns
// outside it are never read.
TEST_F(Visplanes, ARecordGrowsUncoveredOverWhatItLastHeld)
{
	visplane_t *pl = Find(Floor(0), 5, 160);
	for (int x = 0; x < viewwidth; ++x)
	{
		pl->top[x] = 10;
		pl->bottom[x] = 20;
	}
	// Pieces to the right beyond a gap, to the left beyond a gap, and one inside.
	struct Piece { int x1, x2, left, right; };
	const Piece pieces[] = { { 40, 60, 40, 60 }, { 100, 120, 40, 120 }, { 10, 20, 10, 120 }, { 70, 90, 10, 120 } };
	for (const Piece &p : pieces)
	{
		ASSERT_EQ(R_CheckPlane(pl, p.x1, p.x2), pl) << p.x1;
		EXPECT_EQ(pl->left, p.left);
		EXPECT_EQ(pl->right, p.right);
	}
	for (int x = 10; x < 120; ++x) ASSERT_EQ(pl->top[x], 0x7FFF) << x;
	for (int x = 40; x < 60; ++x)
	{
		pl->top[x] = 30;
		pl->bottom[x] = 32;
	}
	RunsFrom.clear();
	R_MapVisPlane(pl, CollectFrom);
	ASSERT_EQ(RunsFrom.size(), 2u);
	std::sort(RunsFrom.begin(), RunsFrom.end());
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_EQ(RunsFrom[i].y, 30 + i);
		EXPECT_EQ(RunsFrom[i].x1, 40);
		EXPECT_EQ(RunsFrom[i].x2, 59);
	}
	EXPECT_NE(R_CheckPlane(pl, 50, 70), pl);
}

// Many planes, more than the buckets and keys hold apart: each is found again, and a plane split
// off another with the same attributes is the one found from then on.
TEST_F(Visplanes, EveryPlaneIsFoundAgainAndTheNewestOfEqualOnesFirst)
{
	std::vector<visplane_t *> found;
	for (int i = 0; i < 700; ++i)
	{
		found.push_back(Find(Floor(i % 37), 5 + i % 3, i / 111 * 16));
	}
	for (int i = 0; i < 700; ++i)
	{
		ASSERT_EQ(Find(Floor(i % 37), 5 + i % 3, i / 111 * 16), found[i]) << i;
	}
	visplane_t *pl = R_CheckPlane(found[0], 10, 20);
	for (int x = 10; x < 20; ++x)
	{
		pl->top[x] = 50;
		pl->bottom[x] = 60;
	}
	visplane_t *split = R_CheckPlane(pl, 15, 25);
	ASSERT_NE(split, pl);
	EXPECT_EQ(Find(Floor(0), 5, 0), split);
	EXPECT_EQ(Find(Floor(1), 6, 0), found[1]);
}

// A mirror's pass clears the ordinary planes and keeps those of 3D floors, which are found again.
TEST_F(Visplanes, PlanesOf3DFloorsAreFoundAgainAfterAMirrorClearsTheRest)
{
	fake3D = F3DPASS_FLOOR;
	visplane_t *layer = Find(Floor(32), 5, 160);
	fake3D = 0;
	visplane_t *plain = R_CheckPlane(Find(Floor(32), 5, 160), 0, 10);
	ASSERT_NE(layer, plain);
	ASSERT_LT(layer->sky, 0);
	R_ClearPlanes(false);
	fake3D = F3DPASS_FLOOR;
	EXPECT_EQ(Find(Floor(32), 5, 160), layer);
	fake3D = 0;
	// A record made anew (perhaps the cleared one again), and one of the buckets drawn.
	visplane_t *fresh = Find(Floor(32), 5, 160);
	EXPECT_NE(fresh, layer);
	EXPECT_EQ(fresh->sky, 0);
	EXPECT_EQ(fresh->left, viewwidth);
	EXPECT_EQ(fresh->right, 0);
	bool held = false;
	for (int i = 0; i < MAXVISPLANES; ++i)
	{
		for (visplane_t *p = visplanes[i]; p != nullptr; p = p->next) held = held || p == fresh;
	}
	EXPECT_TRUE(held);
	EXPECT_EQ(Find(Floor(32), 5, 160), fresh);
}

// The hash multiplies in unsigned arithmetic: large heights and texture numbers wrap.
// At shutdown every record goes, the planes of 3D floors and of sky boxes too, and no 3D-floor
// pass is left active.
TEST_F(Visplanes, ShutdownEmptiesEveryBucketAndEndsThe3DFloorPass)
{
	fake3D = F3DPASS_FLOOR;
	fakeAlpha = FRACUNIT / 2;
	visplane_t *floor3d = Find(Floor(16), 5, 160);
	fake3D = 0;
	ASSERT_LT(floor3d->sky, 0);
	Find(Floor(0), 5, 160);
	fakeActive = 1;
	R_DeinitPlanes();
	EXPECT_EQ(fakeActive, 0);
	for (int i = 0; i <= MAXVISPLANES; ++i) EXPECT_EQ(visplanes[i], nullptr) << "bucket " << i;
	// The planes can be taken again afterwards.
	visplane_t *again = Find(Floor(0), 5, 160);
	EXPECT_EQ(Find(Floor(0), 5, 160), again);
}

TEST(VisplaneHash, WrapsInsteadOfOverflowing)
{
	struct Case { int flat, light; fixed_t d; };
	const Case cases[] = { { 1, 160, 0 }, { 7, 255, INT_MAX }, { 0x7FFFFFFF, 0, INT_MIN }, { 3, -1, -65536 } };
	for (const Case &c : cases)
	{
		unsigned expect = (unsigned(c.flat) * 3u + unsigned(c.light) + unsigned(c.d) * 7u) & 127;
		EXPECT_EQ(R_PlaneHash(FSetTextureID(c.flat), c.light, c.d), expect) << c.flat;
	}
}

class FlatLight : public Visplanes
{
protected:
	void SetUp() override
	{
		Visplanes::SetUp();
		SetRenderPalette();
		basecolormap = &NormalLight;
	}
	int Level(BYTE *map) const { return int(map - NormalLight.Maps) / 256; }
};

// The light of a level row is computed in 64 bits and clamped: a plane right at the eye with
// the brightest light value must not wrap around to a dark one.
TEST_F(FlatLight, RowLightOfAPlaneAtTheEye)
{
	static BYTE canvas[320 * 200];
	dc_destorg = canvas;
	for (int i = 0; i < 200; ++i) ylookup[i] = i * 320;
	static BYTE flat[64 * 64];
	ds_source = flat;
	ds_xbits = ds_ybits = 6;
	spanfunc = R_DrawSpanP_C;
	plane_shade = true;
	planeshade = 0x3D0000 - 255 * 0x4000;
	planeheight = 1;
	xstepscale = ystepscale = basexfrac = baseyfrac = 0;
	for (fixed_t vis : { INT_MAX, 1 << 20 })
	{
		GlobVis = vis;
		spanend[199] = 10;
		R_MapPlane(199, 0);
		EXPECT_EQ(Level(ds_colormap), 0) << vis;
	}
}

// A row's distance is the plane height times the row's slope, formed in 64 bits and clamped:
// near the horizon a high plane would otherwise wrap to a negative distance and step its
// texture backwards.
TEST_F(FlatLight, RowDistanceNearTheHorizonIsClamped)
{
	static BYTE canvas[320 * 200];
	dc_destorg = canvas;
	for (int i = 0; i < 200; ++i) ylookup[i] = i * 320;
	static BYTE flat[64 * 64];
	ds_source = flat;
	ds_xbits = ds_ybits = 6;
	spanfunc = R_DrawSpanP_C;
	plane_shade = false;
	ds_colormap = NormalLight.Maps;
	xstepscale = FRACUNIT;
	ystepscale = -FRACUNIT;
	basexfrac = baseyfrac = 0;
	pviewx = pviewy = 0;
	const fixed_t savedslope = yslope[100];
	struct Case { fixed_t height, slope, distance; };
	const Case cases[] = {
		{ 64 << FRACBITS, 2 << FRACBITS, 128 << FRACBITS },
		{ 4000 << FRACBITS, 0x7FFFFFFF, 0x7FFFFFFF },
		{ 32767 << FRACBITS, 1 << 24, 0x7FFFFFFF },
		{ 1 << FRACBITS, 0x7FFFFFFF, 0x7FFFFFFF },
	};
	for (const Case &c : cases)
	{
		planeheight = c.height;
		yslope[100] = c.slope;
		spanend[100] = 10;
		R_MapPlane(100, 0);
		EXPECT_EQ(fixed_t(ds_xstep), c.distance) << c.height << " x " << c.slope;
		EXPECT_EQ(fixed_t(ds_ystep), -c.distance) << c.height << " x " << c.slope;
	}
	yslope[100] = savedslope;
}

// An added plane takes its share of the table by its alpha, and one over opaque adds as much as an
// opaque one: a script's or savegame's alpha may be larger than the table has rows for.
TEST_F(FlatLight, AnAddedPlaneOverOpaqueAddsAsAnOpaqueOne)
{
	visplane_t *pl = Find(Floor(0), 5, 160);
	struct Case { fixed_t alpha; int row; };
	const Case cases[] = { { FRACUNIT / 2, 32 }, { FRACUNIT, 64 }, { 2 * FRACUNIT, 64 }, { 0x7FFFFFFF, 64 } };
	for (const Case &c : cases)
	{
		spanfunc = R_DrawSpanP_C;
		dc_srcblend = nullptr;
		R_DrawNormalPlane(pl, c.alpha, true, false);
		EXPECT_EQ(dc_srcblend, Col2RGB8_LessPrecision[c.row]) << c.alpha;
		EXPECT_EQ(dc_destblend, Col2RGB8_LessPrecision[64]) << c.alpha;
	}
}

// Sloped runs: entries at or beyond the light limit take its level, the others step through the
// levels over the entries still left, ending on the far end's level.
TEST_F(FlatLight, SlopedRunLighting)
{
	planeshade = 20 << FRACBITS;
	// From beyond the limit (30.0) down to 4.0 over 26 entries.
	R_CalcTiltedLighting(30 << FRACBITS, 4 << FRACBITS, 26);
	int limit = Level(tiltlighting[0]);
	EXPECT_EQ(limit, 0);	// 20 - 24, clamped
	int i = 0;
	while (i <= 26 && Level(tiltlighting[i]) == limit) i++;
	EXPECT_GT(i, 0);
	EXPECT_LT(i, 26);
	for (int j = i; j <= 26; ++j)
	{
		EXPECT_GE(Level(tiltlighting[j]), Level(tiltlighting[j - 1])) << j;
	}
	EXPECT_EQ(Level(tiltlighting[26]), 16);	// 20 - 4

	// One light value across the run.
	R_CalcTiltedLighting(8 << FRACBITS, 8 << FRACBITS, 5);
	for (int j = 0; j <= 5; ++j) EXPECT_EQ(Level(tiltlighting[j]), 12) << j;
}


// A run whose near end sits just inside the light limit and whose far end lies beyond it: the far
// end's entries take the limit's level, and so does the near end, whose light differs from it by
// less than a level. Each row: the shade, the two light values and the width.
TEST_F(FlatLight, ASlopedRunAlmostAllBeyondTheLimitTakesTheLimitsLevel)
{
	struct Case { fixed_t shade, lval, lend; int width, level; };
	const Case cases[] = {
		{ 21 << FRACBITS, 0x17FFFF, 0x180002, 4, 0 },
		{ 30 << FRACBITS, 0x17FFFF, 0x180003, 3, 6 },
		{ 40 << FRACBITS, 0x17FFFE, 0x180004, 6, 16 },
	};
	for (const Case &c : cases)
	{
		planeshade = c.shade;
		R_CalcTiltedLighting(c.lval, c.lend, c.width);
		for (int j = 0; j <= c.width; ++j)
		{
			EXPECT_EQ(Level(tiltlighting[j]), c.level) << "shade " << (c.shade >> FRACBITS) << ", entry " << j;
		}
	}
}

// A fog boundary darkens the rows between its clip arrays by the wall's light; one whose light
// stays at level 0 draws nothing.
TEST_F(FlatLight, FogBoundary)
{
	static BYTE canvas[320 * 200];
	memset(canvas, 200, sizeof(canvas));
	dc_destorg = canvas;
	for (int i = 0; i < 200; ++i) ylookup[i] = i * 320;
	short uclip[MAXWIDTH], dclip[MAXWIDTH];
	for (int x = 0; x < 40; ++x)
	{
		uclip[x] = short(10 + x / 4);
		dclip[x] = short(50 - x / 4);
	}
	rw_lightstep = 0;
	rw_light = 0;
	wallshade = 0;		// level 0 everywhere
	R_DrawFogBoundary(0, 40, uclip, dclip);
	for (int i = 0; i < 320 * 200; ++i) ASSERT_EQ(canvas[i], 200) << i;

	wallshade = 16 << FRACBITS;		// level 16
	R_DrawFogBoundary(0, 40, uclip, dclip);
	BYTE dark = NormalLight.Maps[16 * 256 + 200];
	ASSERT_NE(dark, 200);
	for (int x = 0; x < 45; ++x)
	{
		for (int y = 0; y < 60; ++y)
		{
			bool inside = x < 40 && y >= uclip[x] && y < dclip[x];
			ASSERT_EQ(canvas[y * 320 + x], inside ? dark : 200) << x << ", " << y;
		}
	}
}

}

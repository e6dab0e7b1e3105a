// Tests of the wall routines: the edge rows of planes along a wall, the texture columns and
// their rounding at the wall's ends, and the column fetch of the wall drawers.
#include <gtest/gtest.h>
#include <algorithm>
#include <math.h>
#include <memory>
#include <string.h>

#include "r_3dfloors.h"
#include "r_bsp.h"
#include "r_3dfloors.h"
#include "r_main.h"
#include "r_segs.h"
#include "tables.h"
#include "c_cvars.h"
#include "support/renderfixture.h"

using namespace testsupport;

namespace
{

class WallRoutines : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetUpTestView(320, 200);
		viewz = 0;
		MirrorFlags = 0;
	}
	void TearDown() override
	{
		MirrorFlags = 0;
	}
	// Points the drawers at a 320 x 200 canvas of its own, drawn through the identity colour map.
	static BYTE *DrawIntoAPlainCanvas()
	{
		static BYTE canvas[320 * 200];
		dc_destorg = canvas;
		dc_pitch = 320;
		for (int i = 0; i < 200; ++i) ylookup[i] = i * 320;
		static BYTE identity[256];
		for (int i = 0; i < 256; ++i) identity[i] = BYTE(i);
		fixedcolormap = identity;
		dc_colormap = identity;
		return canvas;
	}

	// A wall over columns [x1, x2) whose ends lie at the given depths, straight ahead.
	static FWallCoords Wall(int x1, int x2, int depth1, int depth2)
	{
		FWallCoords wc = {};
		wc.sx1 = short(x1);
		wc.sx2 = short(x2);
		wc.depth1 = wc.clipDepth1 = depth1;
		wc.depth2 = wc.clipDepth2 = depth2;
		return wc;
	}
};

// A flat height through OWallMost; a plane above the whole view gives 0 there, -1 through the
// sloped-plane path of WallMost, and the view's height below it.
TEST_F(WallRoutines, EdgeRowsOfPlanesOutsideTheView)
{
	short rows[MAXWIDTH];
	FWallCoords wc = Wall(10, 20, 16 << 12, 16 << 12);	// 16 units away

	EXPECT_EQ(OWallMost(rows, 1000 << FRACBITS, &wc), 3);
	for (int x = 10; x < 20; ++x) EXPECT_EQ(rows[x], 0) << x;
	EXPECT_EQ(OWallMost(rows, -1000 << FRACBITS, &wc), 12);
	for (int x = 10; x < 20; ++x) EXPECT_EQ(rows[x], 200) << x;

	// A level plane at eye height meets the wall on the horizon row.
	EXPECT_EQ(OWallMost(rows, 0, &wc), 0);
	for (int x = 10; x < 20; ++x) EXPECT_EQ(rows[x], 100) << x;

	// A sloped ceiling far above: -1, not 0.
	vertex_t v1 = { 0, 0 }, v2 = { 64 << FRACBITS, 0 };
	seg_t seg = {};
	seg.v1 = &v1;
	seg.v2 = &v2;
	curline = &seg;
	secplane_t slope;
	slope.set(2048, 0, -65504, 1000 << FRACBITS);
	EXPECT_EQ(WallMost(rows, slope, &wc) & 3, 3);
	for (int x = 10; x < 20; ++x) EXPECT_EQ(rows[x], -1) << x;
	curline = nullptr;
}

// When one end of a wall is beyond the top or bottom of the view, the crossing can leave a
// single visible column, or none: no division by zero, and every row stays in the view.
TEST_F(WallRoutines, ClippedEndsLeavingOneColumnOrNone)
{
	short rows[MAXWIDTH];
	int cases = 0;
	for (int width = 1; width <= 3; ++width)
	{
		for (int d1 = 32; d1 < 6000; d1 = d1 * 3 / 2 + 7)
		{
			for (int d2 = 32; d2 < 6000; d2 = d2 * 3 / 2 + 7)
			{
				for (int z = -300; z <= 300; z += 37)
				{
					FWallCoords wc = Wall(100, 100 + width, d1, d2);
					OWallMost(rows, z << FRACBITS, &wc);
					for (int x = 100; x < 100 + width; ++x)
					{
						ASSERT_GE(rows[x], -1);
						ASSERT_LE(rows[x], 200 + 1);
					}
					cases++;
				}
			}
		}
	}
	EXPECT_GT(cases, 1000);
}

// Rounding may step a texture column out of the texture at either end of a wall: the left end
// is pulled back to 0 (unless the wall starts at the view's edge) and the right to the last
// column; a mirrored view exchanges the two.
TEST_F(WallRoutines, TextureColumnsStayInsideTheTexture)
{
	const fixed_t length = 64 << FRACBITS;
	// The position along the line goes from just before 0 at column 100 to just past 1 at
	// column 109.
	WallT.denOrigin = 1.f;
	WallT.denStep = 0.f;
	WallT.numStep = 1.02f / 9;
	WallT.numOrigin = (160 - 100) * WallT.numStep - 0.01f;
	fixed_t swall[MAXWIDTH], lwall[MAXWIDTH];
	PrepWall(swall, lwall, length, 100, 110);
	EXPECT_EQ(lwall[100], 0);
	EXPECT_EQ(lwall[109], length - 1);
	for (int x = 101; x < 109; ++x)
	{
		EXPECT_GT(lwall[x], lwall[x - 1]) << x;
		EXPECT_LT(lwall[x], length) << x;
	}

	MirrorFlags = 1;
	PrepLWall(lwall, length, 100, 110);
	EXPECT_EQ(lwall[100], length - 1);
	EXPECT_EQ(lwall[109], 0);
}

// The texture column and scale of every column, as the quotient along the wall gives them one
// column at a time: rounded down after adding a half, saturated where it leaves the range of a
// fixed_t, 0 where the denominator is 0, then pulled into the texture at the wall's ends. The
// cases cover both directions, even and odd widths, saturation at both ends and a denominator
// crossing 0.
TEST_F(WallRoutines, TextureColumnsMatchTheQuotientColumnByColumn)
{
	auto expected = [](fixed_t *sw, fixed_t *lw, fixed_t repeat, int x1, int x2)
	{
		auto sat = [](double v) -> fixed_t
		{
			v = floor(v);
			return v > 2147483647.0 ? 0x7FFFFFFF : v < -2147483648.0 ? INT32_MIN : fixed_t(v);
		};
		double length = fabs(double(repeat));
		float sstep = WallT.denStep * WallTMapScale2, sbase = -WallT.numStep * WallTMapScale2;
		double num = WallT.numOrigin + double(WallT.numStep) * (x1 - centerx);
		double den = WallT.denOrigin + double(WallT.denStep) * (x1 - centerx);
		for (int x = x1; x < x2; ++x)
		{
			double frac = den != 0 ? num / den : 0;
			lw[x] = sat((repeat < 0 ? length - frac * length : frac * length) + 0.5);
			sw[x] = sat(frac * sstep + sbase + 0.5);
			num += WallT.numStep;
			den += WallT.denStep;
		}
		uint32_t r = uint32_t(abs(repeat));
		if (x1 > 0)
		{
			for (int x = x1; x < x2 && uint32_t(lw[x]) >= r; ++x) lw[x] = 0;
		}
		for (int x = x2 - 1; x >= x1 && uint32_t(lw[x]) >= r; --x) lw[x] = fixed_t(r - 1);
	};
	struct Case { float numOrigin, numStep, denOrigin, denStep; fixed_t repeat; int x1, x2; };
	const Case cases[] = {
		{ 6000.f, -37.5f, 90000.f, 410.f, 128 << FRACBITS, 0, 320 },		// a wall across the view
		{ 6000.f, -37.5f, 90000.f, 410.f, -(96 << FRACBITS), 13, 200 },	// mirrored texture, odd start
		{ 1.f, 1e9f, 1.f, 0.f, 64 << FRACBITS, 150, 171 },				// far past the top: saturated
		{ -1.f, -1e9f, 1.f, 0.f, 64 << FRACBITS, 150, 170 },				// and past the bottom
		// A denominator of 1 at the view's left edge: column and scale saturated there.
		{ 1e6f, 0.f, 16000001.f, 1e5f, 64 << FRACBITS, 0, 40 },
		{ -1e6f, 0.f, 16000001.f, 1e5f, -(64 << FRACBITS), 0, 40 },
		{ 1e6f, 0.f, 16000001.f, 1e5f, -(64 << FRACBITS), 0, 41 },
		{ 5000.f, 3.f, 600.f, -4.f, 256 << FRACBITS, 1, 320 },			// the denominator crosses 0
		{ 123.f, 0.25f, 7.f, 0.5f, 1, 40, 41 },							// one column, a texture one unit wide
	};
	for (const Case &c : cases)
	{
		WallT.numOrigin = c.numOrigin;
		WallT.numStep = c.numStep;
		WallT.denOrigin = c.denOrigin;
		WallT.denStep = c.denStep;
		static fixed_t swall[MAXWIDTH], lwall[MAXWIDTH], swant[MAXWIDTH], lwant[MAXWIDTH];
		expected(swant, lwant, c.repeat, c.x1, c.x2);
		PrepWall(swall, lwall, c.repeat, c.x1, c.x2);
		for (int x = c.x1; x < c.x2; ++x)
		{
			ASSERT_EQ(lwall[x], lwant[x]) << c.numOrigin << " column " << x;
			ASSERT_EQ(swall[x], swant[x]) << c.numOrigin << " scale " << x;
		}
		fixed_t lonly[MAXWIDTH];
		PrepLWall(lonly, c.repeat, c.x1, c.x2);
		for (int x = c.x1; x < c.x2; ++x) ASSERT_EQ(lonly[x], lwant[x]) << c.numOrigin << " column " << x;
	}
}

// The rows between a wall's two ends step by delta one column at a time, the sums wrapping as
// ints do; fills write exactly count rows. Widths around the eight-row steps, and steps that
// wrap past the top of an int.
TEST(WallRows, InterpolationAndFillMatchOneRowAtATime)
{
	struct Case { int val, delta; };
	const Case cases[] = {
		{ 100 << FRACBITS, 3 * FRACUNIT / 7 },
		{ -(200 << FRACBITS), 5 << FRACBITS },
		{ 0x7FFF0000, 0x00018000 },				// wraps to the bottom after two rows
		{ int(0x80000000u), -0x00010001 },			// and to the top at once
	};
	for (const Case &c : cases)
	{
		for (int count : { 0, 1, 7, 8, 9, 15, 16, 17, 33 })
		{
			short got[48], want[48];
			for (int i = 0; i < 48; ++i) got[i] = want[i] = short(-7 - i);
			int val = c.val;
			for (int i = 0; i < count; ++i)
			{
				want[i + 2] = short(val >> FRACBITS);
				val = int(unsigned(val) + unsigned(c.delta));
			}
			qinterpolatedown16short(got + 2, count, c.val, c.delta);
			for (int i = 0; i < 48; ++i) ASSERT_EQ(got[i], want[i]) << c.val << " " << count << " row " << i;

			for (int i = 0; i < count; ++i) want[i + 2] = 1234;
			clearbufshort(got + 2, unsigned(count), 1234);
			for (int i = 0; i < 48; ++i) ASSERT_EQ(got[i], want[i]) << "fill " << count << " row " << i;
		}
	}
}

TEST(WallColumns, NegativeColumnsAndHeightBits)
{
	std::unique_ptr<FPatternTexture> odd(new FPatternTexture("ODD", TEXUSE_Wall, 100, 96, 0));
	std::unique_ptr<FPatternTexture> even(new FPatternTexture("EVEN", TEXUSE_Wall, 128, 1, 0));
	// Column 99 is the last, which comes as a copy (below).
	EXPECT_EQ(memcmp(R_GetColumn(odd.get(), -1), odd->GetColumn(99, nullptr), 96), 0);
	EXPECT_EQ(memcmp(R_GetColumn(odd.get(), -101), odd->GetColumn(99, nullptr), 96), 0);
	EXPECT_EQ(R_GetColumn(odd.get(), -2), odd->GetColumn(98, nullptr));
	EXPECT_EQ(R_GetColumn(even.get(), -1), even->GetColumn(127, nullptr));

	// Heights round up to the power of two the drawers wrap at.
	struct Case { int height, bits; };
	for (const Case &c : { Case{ 1, 0 }, Case{ 2, 1 }, Case{ 96, 7 }, Case{ 128, 7 }, Case{ 129, 8 }, Case{ 200, 8 } })
	{
		FPatternTexture tex("T", TEXUSE_Wall, 8, c.height, 0);
		EXPECT_EQ(R_WallHeightBits(&tex), c.bits) << c.height;
	}

	// The last column of a height that is no power of two comes with zeros down to the rows the
	// drawers may read, since the image ends below it; the others lie above their neighbours.
	const BYTE *last = R_GetColumn(odd.get(), 99);
	EXPECT_EQ(memcmp(last, odd->GetColumn(99, nullptr), 96), 0);
	for (int y = 96; y < 128; ++y) EXPECT_EQ(last[y], 0) << y;
	EXPECT_EQ(R_GetColumn(odd.get(), 98), odd->GetColumn(98, nullptr));
	EXPECT_EQ(R_GetColumn(even.get(), 127), even->GetColumn(127, nullptr));
}


// The masked scanner leaves the canvas alone where the texture is transparent (texel 0); the
// solid one draws every texel. Columns are drawn in groups of four where they overlap.
TEST_F(WallRoutines, MaskedAndSolidScans)
{
	BYTE *canvas = DrawIntoAPlainCanvas();

	// Texel 0 wherever the pattern is 0: rows 1-15 of even 8-column bands, except column 0.
	FPatternTexture tex("HOLES", TEXUSE_Wall, 16, 32, 0);
	tex.Masked = 1;
	rw_pic = &tex;
	rw_offset = 0;
	dc_texturemid = 0;
	short top[MAXWIDTH], bottom[MAXWIDTH];
	fixed_t scale[MAXWIDTH], column[MAXWIDTH];
	for (int x = 0; x < 16; ++x)
	{
		top[x] = short(100 + (x == 5));		// one column starts lower: no shared run for its group
		bottom[x] = 116;
		scale[x] = 4 << FRACBITS;			// a texel per row
		column[x] = x << FRACBITS;
	}
	centeryfrac = 101 << FRACBITS;		// row 100 samples texel 0 (rows sample their bottom edge)

	for (bool masked : { true, false })
	{
		memset(canvas, 255, 320 * 200);
		if (masked) maskwallscan(0, 16, top, bottom, scale, column, FRACUNIT, R_GetColumn);
		else wallscan(0, 16, top, bottom, scale, column, FRACUNIT, R_GetColumn);
		for (int x = 0; x < 16; ++x)
		{
			for (int y = 98; y < 118; ++y)
			{
				BYTE got = canvas[y * 320 + x];
				if (y < top[x] || y >= bottom[x])
				{
					ASSERT_EQ(got, 255) << masked << " " << x << ", " << y;
					continue;
				}
				BYTE texel = tex.GetColumn(x, nullptr)[y - 100];
				ASSERT_EQ(got, masked && texel == 0 ? 255 : texel) << masked << " " << x << ", " << y;
			}
		}
	}
	fixedcolormap = nullptr;
}

// The middle texture of a one-sided wall hangs from the ceiling or stands on the floor. A
// negative offset that wraps by the texture's height is an offset still, so a world-panned one is
// scaled with its wrap. Ceiling at 128, floor at 0, eye at 32; the texture is 64 high.
TEST_F(WallRoutines, MiddleTextureAnchors)
{
	struct Case
	{
		DWORD lineflags;
		int sidescaley;		// 16.16
		bool worldpanning;
		int yoffset;		// units
		int mid;			// units
	};
	static const Case cases[] = {
		{ 0, 2 * FRACUNIT, true, -8, 192 + 2 * 56 },	// wrapped to 56, then scaled
		{ 0, 2 * FRACUNIT, false, -8, 192 + 56 },
		{ 0, FRACUNIT, true, -8, 96 + 56 },
		{ 0, 2 * FRACUNIT, true, 8, 192 + 16 },
		{ ML_DONTPEGBOTTOM, 2 * FRACUNIT, true, -8, -64 + 64 - 16 },	// no wrap when standing
		{ 0, -2 * FRACUNIT, true, 8, -192 + 64 + 16 },	// flipped: offset negated, height added
	};

	TexMan.Init();
	FPatternTexture *tex = new FPatternTexture("ANCHOR", TEXUSE_Wall, 64, 64, 0);
	FTextureID id = TexMan.AddTexture(tex);

	sector_t sec = {};
	sec.floorplane.set(0, 0, FRACUNIT, 0);
	sec.ceilingplane.set(0, 0, -FRACUNIT, 128 << FRACBITS);
	sec.planes[sector_t::floor].TexZ = 0;
	sec.planes[sector_t::ceiling].TexZ = 128 << FRACBITS;
	side_t side;
	line_t line = {};
	seg_t seg = {};
	seg.sidedef = &side;
	seg.linedef = &line;
	line.sidedef[0] = &side;
	side.linedef = &line;
	side.SetTexture(side_t::mid, id);
	curline = &seg;
	frontsector = &sec;
	backsector = nullptr;
	viewx = viewy = 0;
	viewz = 32 << FRACBITS;
	r_dontmaplines = true;

	for (const Case &c : cases)
	{
		line.flags = c.lineflags;
		tex->WorldPanning = c.worldpanning;
		side.SetTextureXScale(side_t::mid, FRACUNIT);
		side.SetTextureYScale(side_t::mid, c.sidescaley);
		side.SetTextureYOffset(side_t::mid, c.yoffset << FRACBITS);
		R_NewWall(false);
		ASSERT_EQ(midtexture, tex);
		EXPECT_EQ(rw_midtexturemid, c.mid << FRACBITS) << "flags " << c.lineflags << ", scale "
			<< c.sidescaley / 65536.0 << ", world panning " << c.worldpanning << ", offset " << c.yoffset;
	}
	r_dontmaplines = false;
	curline = nullptr;
	frontsector = nullptr;
	sidedef = nullptr;
	linedef = nullptr;
}

// A stored range of a wall straight ahead at a depth of 64 units: its sort keys are a sprite's at
// that depth, and a two-sided wall with a masked middle texture keeps the texture's inverse
// scale, exact for a scale of one texel per row. Closer than 3,072 nothing masked is kept.
TEST_F(WallRoutines, StoredRangesKeepDepthKeysAndMaskedScales)
{
	struct Case
	{
		bool twosided;
		int depth;			// 1/4096 units
		int invdepth;
		bool masked;
		fixed_t iscale;
	};
	static const Case cases[] = {
		{ false, 64 << 12, 8192, false, 0 },
		{ true, 64 << 12, 8192, true, FRACUNIT },
		{ true, 3000, int((uint64_t(1) << 32) / 3000 >> 1), false, 0 },
	};

	TexMan.Init();
	FTextureID id = TexMan.AddTexture(new FPatternTexture("MASKMID", TEXUSE_Wall, 64, 64, 0));
	sector_t front = {}, back = {};
	for (sector_t *sec : { &front, &back })
	{
		sec->floorplane.set(0, 0, FRACUNIT, 0);
		sec->ceilingplane.set(0, 0, -FRACUNIT, 128 << FRACBITS);
		sec->lightlevel = 160;
	}
	side_t side = {};
	line_t line = {};
	seg_t seg = {};
	seg.sidedef = &side;
	seg.linedef = &line;
	seg.frontsector = &front;
	side.linedef = &line;
	side.SetTextureYScale(side_t::mid, FRACUNIT);
	side.SetTextureXScale(side_t::mid, FRACUNIT);
	viewz = 32 << FRACBITS;
	fixedlightlev = -1;

	for (const Case &c : cases)
	{
		R_ClearDrawSegs();
		curline = &seg;
		sidedef = &side;
		linedef = &line;
		frontsector = &front;
		backsector = c.twosided ? &back : nullptr;
		side.SetTexture(side_t::mid, c.twosided ? id : FNullTextureID());
		WallC = Wall(10, 20, c.depth, c.depth);
		rw_prepped = true;
		rw_markmirror = markceiling = markfloor = doorclosed = false;
		midtexture = toptexture = bottomtexture = nullptr;
		fake3D = 0;
		fakeFloor = nullptr;
		rw_ceilstat = rw_floorstat = 0;
		rw_lightleft = rw_lightstep = 0;
		rw_frontcz1 = rw_frontcz2 = rw_backcz1 = rw_backcz2 = 128 << FRACBITS;
		rw_frontfz1 = rw_frontfz2 = rw_backfz1 = rw_backfz2 = 0;
		for (int x = 0; x < 320; ++x)
		{
			ceilingclip[x] = -1;
			floorclip[x] = short(viewheight);
			walltop[x] = 50;
			wallbottom[x] = 150;
			swall[x] = 4 << FRACBITS;
			lwall[x] = x << FRACBITS;
		}

		R_StoreWallRange(12, 18);
		ASSERT_EQ(ds_p, drawsegs + 1);
		const drawseg_t &ds = drawsegs[0];
		EXPECT_EQ(ds.invdepth1, c.invdepth) << c.depth;
		EXPECT_EQ(ds.invdepth2, c.invdepth) << c.depth;
		EXPECT_EQ(ds.maskedcol != -1, c.masked) << c.depth;
		EXPECT_EQ(ds.bkup != -1, c.masked) << c.depth;
		if (c.masked)
		{
			EXPECT_EQ(ds.iscale, c.iscale);
			EXPECT_EQ(ds.iscalestep, 0);
			EXPECT_EQ(ds.maskflags, 4);
			EXPECT_EQ(ds.silhouette, 3);
		}
		if (!c.twosided)
		{
			EXPECT_EQ(ds.silhouette, 3);
			ASSERT_NE(ds.topclip, -1);
			ASSERT_NE(ds.bottomclip, -1);
			for (int i = 0; i < 6; ++i)
			{
				EXPECT_EQ(openings[ds.topclip + i], viewheight) << i;
				EXPECT_EQ(openings[ds.bottomclip + i], -1) << i;
			}
		}
	}
	R_ClearDrawSegs();
	curline = nullptr;
	frontsector = backsector = nullptr;
	sidedef = nullptr;
	linedef = nullptr;
}

// A texture whose height is not a power of two is drawn down a wall one band per repetition, so
// that the drawer never wraps inside a band: either way up, straight or as the banded scan of a
// stored wall that a slice of the masked pass bounds far below the ceiling of its sector.
TEST_F(WallRoutines, OneBandPerRepetition)
{
	const BYTE *canvas = DrawIntoAPlainCanvas();
	ColumnFunc savedcolfunc = colfunc;
	colfunc = basecolfunc;
	const int savedfake3D = fake3D;
	const fixed_t savedtop = sclipTop, savedbottom = sclipBottom;

	// A row of the view is one unit of height; the wall runs from 100 above the eye to 100
	// below it.
	InvZtoScale = 1 << 20;
	centeryfrac = 100 << FRACBITS;
	globaluclip = -(100 << 12);
	globaldclip = 100 << 12;
	WallC = Wall(0, 16, 1 << 16, 1 << 16);
	short top[MAXWIDTH], bottom[MAXWIDTH];
	fixed_t scale[MAXWIDTH], column[MAXWIDTH];
	for (int x = 0; x < 16; ++x)
	{
		top[x] = 0;
		bottom[x] = 200;
		scale[x] = 1 << 18;		// as many texels a row as the texture has a unit
		column[x] = x << FRACBITS;
	}

	// Each band fetches every column of the wall once.
	struct FCountedTexture : FPaintedTexture
	{
		FCountedTexture(int height) : FPaintedTexture("ROWS", TEXUSE_Wall, 16, height, [](int, int y) { return BYTE(y + 1); }) {}
		const BYTE *GetColumn(unsigned int column, const Span **spans_out) override
		{
			fetches++;
			return FPaintedTexture::GetColumn(column, spans_out);
		}
		int fetches = 0;
	};
	// The repetitions start half a texel from the eye: bands of 96 or 100 rows (the top one of
	// the 100-row texture holds no whole row), or of 6 at 16 texels a unit, where the sector's
	// ceiling 32000 units up lies thousands of repetitions above the slice.
	struct Case { int height, texelsPerUnit; bool stored; int bands; };
	const Case cases[] = {
		{ 96, 1, false, 4 }, { 96, -1, false, 4 }, { 100, -1, false, 2 },
		{ 96, 16, true, 34 }, { 96, -16, true, 34 },
	};
	for (const Case &c : cases)
	{
		FCountedTexture tex(c.height);
		rw_pic = &tex;
		rw_offset = 0;
		dc_texturemid = FRACUNIT / 2;
		const fixed_t yrepeat = c.texelsPerUnit * FRACUNIT;
		if (c.stored)
		{
			vertex_t v1 = { 0, 0 }, v2 = { 64 << FRACBITS, 0 };
			sector_t front = {};
			front.ceilingplane.set(0, 0, -FRACUNIT, 32000 << FRACBITS);
			front.floorplane.set(0, 0, FRACUNIT, 32000 << FRACBITS);
			seg_t seg = {};
			seg.v1 = &v1;
			seg.v2 = &v2;
			seg.frontsector = &front;
			drawseg_t ds = {};
			ds.seg = &seg;
			fake3D = FAKE3D_CLIPTOP | FAKE3D_CLIPBOTTOM;
			sclipTop = 100 << FRACBITS;
			sclipBottom = -(100 << FRACBITS);
			wallscan_np2_ds(&ds, 0, 16, top, bottom, scale, column, yrepeat);
			fake3D = savedfake3D;
		}
		else
		{
			wallscan_np2(0, 16, top, bottom, scale, column, yrepeat, 100 << FRACBITS, -(100 << FRACBITS), false);
		}
		EXPECT_EQ(tex.fetches, 16 * c.bands) << c.height << " rows at " << c.texelsPerUnit << " a unit"
			<< (c.stored ? ", stored" : "");
		if (!c.stored && (c.texelsPerUnit == 1 || c.texelsPerUnit == -1))
		{
			// At a texel a row every row of the texture shows, the lowest ones too, and no row
			// past it: the drawer wraps at the power of two above the height, outside the band.
			int first = 1000, last = 0;
			for (int y = 0; y < 200; ++y)
			{
				first = std::min<int>(first, canvas[y * 320 + 5]);
				last = std::max<int>(last, canvas[y * 320 + 5]);
			}
			EXPECT_EQ(first, 1) << c.height << " rows at " << c.texelsPerUnit << " a unit";
			EXPECT_EQ(last, c.height) << c.height << " rows at " << c.texelsPerUnit << " a unit";
		}
	}
	fixedcolormap = nullptr;
	colfunc = savedcolfunc;
	sclipTop = savedtop;
	sclipBottom = savedbottom;
}

}

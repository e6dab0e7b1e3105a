// Tests of the drawers: columns and their blends, fuzz, spans, wall lines and slabs, each drawn
// into a small canvas and compared pixel by pixel.
#include <gtest/gtest.h>
#include <algorithm>
#include <string.h>
#include <vector>

#include "c_cvars.h"
#include "r_bsp.h"
#include "colormaps.h"
#include "r_translate.h"
#include "renderstyle.h"
#include "r_main.h"
#include "r_draw.h"
#include "v_palette.h"
#include "v_video.h"
#include "support/testpalette.h"

EXTERN_CVAR(Bool, r_drawtrans);
EXTERN_CVAR(Int, r_columnmethod);

namespace
{

const int W = 32, H = 40;

class DrawerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		testsupport::UseDistinctPalette();

		canvas.assign(W * H, 7);
		dc_destorg = canvas.data();
		dc_pitch = W;
		for (int y = 0; y < H; y++) ylookup[y] = y * W;
		for (int i = 0; i < 256; i++)
		{
			identity[i] = BYTE(i);
			shifted[i] = BYTE(i + 1);
		}
		for (int i = 0; i < 128; i++) column[i] = BYTE(i * 2 + 1);
		R_InitColumnDrawers();
	}

	BYTE &At(int x, int y) { return canvas[y * W + x]; }

	std::vector<BYTE> canvas;
	BYTE identity[256], shifted[256];
	BYTE column[128];
};

TEST_F(DrawerTest, ColumnsStepThroughTheTexture)
{
	dc_dest = &At(3, 2);
	dc_count = 10;
	dc_source = column;
	dc_texturefrac = 4 * FRACUNIT;
	dc_iscale = FRACUNIT / 2;
	dc_colormap = shifted;
	R_DrawColumnP_C();
	for (int y = 0; y < 10; y++)
	{
		EXPECT_EQ(At(3, 2 + y), BYTE(column[4 + y / 2] + 1)) << y;
	}
	EXPECT_EQ(At(3, 1), 7);
	EXPECT_EQ(At(3, 12), 7);

	dc_translation = shifted;
	dc_dest = &At(4, 0);
	dc_colormap = identity;
	R_DrawTranslatedColumnP_C();
	EXPECT_EQ(At(4, 0), BYTE(column[4] + 1));

	dc_color = 99;
	dc_dest = &At(5, 0);
	dc_count = 0;
	R_FillColumnP();
	EXPECT_EQ(At(5, 0), 7) << "a count of 0 draws nothing";
	dc_count = 3;
	R_FillColumnP();
	EXPECT_EQ(At(5, 2), 99);
}

TEST_F(DrawerTest, BlendArithmetic)
{
	// Colour 200 is (200, 55, 100), colour 10 is (10, 245, 5).
	struct Case { void (*draw)(); DWORD *src; DWORD *dst; int r, g, b; } cases[] =
	{
		// Half and half: the mean.
		{ R_FillAddColumn, Col2RGB8[32], Col2RGB8[32], 105, 150, 52 },
		// Full and full: every channel saturates where the sum passes 255.
		{ R_FillAddClampColumn, Col2RGB8[64], Col2RGB8[64], 210, 255, 105 },
		// Source minus destination, clamped at 0.
		{ R_FillSubClampColumn, Col2RGB8[64], Col2RGB8[64], 190, 0, 95 },
		// Destination minus source.
		{ R_FillRevSubClampColumn, Col2RGB8[64], Col2RGB8[64], 0, 190, 0 },
	};
	for (const Case &c : cases)
	{
		std::fill(canvas.begin(), canvas.end(), 10);
		dc_srccolor = c.src[200];
		dc_destblend = c.dst;
		dc_dest = &At(0, 0);
		dc_count = 1;
		c.draw();
		PalEntry got = GPalette.Entries[At(0, 0)];
		EXPECT_EQ(At(0, 0), RGB32k.RGB[c.r >> 3][c.g >> 3][c.b >> 3]) << int(got.GetRed()) << " " << int(got.GetGreen()) << " " << int(got.GetBlue());
	}
}

TEST_F(DrawerTest, FuzzStaysInTheViewAndContinuesItsPattern)
{
	BYTE darken[8192];
	for (int i = 0; i < 8192; i++) darken[i] = BYTE(i & 255 ? (i & 255) - 1 : 0);
	NormalLight.Maps = darken;
	for (int i = 0; i < W * H; i++) canvas[i] = BYTE(100 + i / W);
	R_InitFuzzTable(W);
	fuzzviewheight = H - 2;
	fuzzpos = 0;

	dc_x = 1;
	dc_yl = 0;
	dc_yh = H - 1;
	R_DrawFuzzColumnP_C();
	EXPECT_EQ(dc_yl, 1);
	EXPECT_EQ(dc_yh, H - 2);
	EXPECT_EQ(At(1, 0), 100) << "row 0 is never drawn";
	EXPECT_EQ(At(1, H - 1), BYTE(100 + H - 1));
	// Row 1 reads the row below (+1) through the darkening map.
	EXPECT_EQ(At(1, 1), BYTE(100 + 2 - 1));
	EXPECT_EQ(fuzzpos, (H - 2) % 50);

	int before = fuzzpos;
	dc_x = 2;
	dc_yl = 5;
	dc_yh = 7;
	R_DrawFuzzColumnP_C();
	EXPECT_EQ(fuzzpos, (before + 3) % 50);
	NormalLight.Maps = nullptr;
}

TEST_F(DrawerTest, SpansPickTheSameTexelsByEitherPath)
{
	// A 64 x 64 flat whose texel is its index, column-major.
	static BYTE flat[64 * 64];
	for (int i = 0; i < 64 * 64; i++) flat[i] = BYTE(i * 7 + 3);
	R_SetSpanSource(flat);
	R_SetSpanColormap(identity);
	ds_y = 3;
	ds_x1 = 0;
	ds_x2 = W - 1;
	ds_xfrac = 0x12345678;
	ds_yfrac = 0x9ABCDEF0;
	ds_xstep = 0x01234567;
	ds_ystep = 0x00765432;
	ds_xbits = ds_ybits = 6;
	R_DrawSpanP_C();
	DWORD x = ds_xfrac, y = ds_yfrac;
	for (int i = 0; i < W; i++, x += ds_xstep, y += ds_ystep)
	{
		unsigned general = ((x >> (32 - 12)) & (63u << 6)) + (y >> 26);
		ASSERT_EQ(At(i, 3), flat[general]) << i;
	}

	// A 16 x 8 flat tiles with its own bits.
	ds_xbits = 4;
	ds_ybits = 3;
	ds_y = 4;
	R_DrawSpanP_C();
	x = ds_xfrac;
	y = ds_yfrac;
	for (int i = 0; i < W; i++, x += ds_xstep, y += ds_ystep)
	{
		unsigned spot = ((x >> (32 - 7)) & (15u << 3)) + (y >> 29);
		ASSERT_EQ(At(i, 4), flat[spot]) << i;
	}

	// Masked spans leave texel 0 alone.
	static BYTE zeros[64 * 64] = {};
	R_SetSpanSource(zeros);
	ds_y = 5;
	R_DrawSpanMaskedP_C();
	EXPECT_EQ(At(0, 5), 7);
	ds_color = 42;
	R_FillSpan();
	EXPECT_EQ(At(W - 1, 5), 42);
}

// Spans of 64 x 64 flats of every length from one pixel to past three groups of eight, from
// positions that wrap past the top of the range in the middle of a span: each pixel takes the
// texel of its own position, and the pixels either side of the span stay as they were.
TEST_F(DrawerTest, SpansOfEveryLengthKeepEachPixelsTexel)
{
	static BYTE flat[64 * 64];
	for (int i = 0; i < 64 * 64; i++) flat[i] = BYTE((i * 13 + 5) % 7 == 0 ? 0 : i * 11 + 1);
	R_SetSpanSource(flat);
	R_SetSpanColormap(shifted);
	ds_xbits = ds_ybits = 6;
	struct Case { DWORD xfrac, yfrac, xstep, ystep; };
	const Case cases[] = {
		{ 0xFFF00000u, 0x00000000u, 0x00123456u, 0xFF876543u },
		{ 0x7FFFFFFFu, 0xFFFFFFF0u, 0xF0000001u, 0x0FFFFFFFu },
		{ 0x00000000u, 0x80000000u, 0x00000000u, 0x00000000u },
	};
	for (const Case &c : cases)
	{
		for (bool masked : { false, true })
		{
			for (int count = 1; count <= 27; count++)
			{
				std::fill(canvas.begin(), canvas.end(), 7);
				const int x1 = count % 3;
				ds_y = 6;
				ds_x1 = x1;
				ds_x2 = x1 + count - 1;
				ds_xfrac = c.xfrac;
				ds_yfrac = c.yfrac;
				ds_xstep = c.xstep;
				ds_ystep = c.ystep;
				if (masked) R_DrawSpanMaskedP_C();
				else R_DrawSpanP_C();
				DWORD x = c.xfrac, y = c.yfrac;
				for (int i = 0; i < W; i++)
				{
					BYTE expect = 7;
					if (i >= x1 && i < x1 + count)
					{
						BYTE texel = flat[((x >> 20) & (63u << 6)) + (y >> 26)];
						if (!masked || texel != 0) expect = shifted[texel];
						x += c.xstep;
						y += c.ystep;
					}
					ASSERT_EQ(At(i, 6), expect) << "length " << count << (masked ? " masked" : "") << " at " << i;
				}
				ASSERT_EQ(At(0, 5), 7);
				ASSERT_EQ(At(0, 7), 7);
			}
		}
	}
}

// Flats one texel wide or high have no position bits in that direction: no shift by 32.
TEST_F(DrawerTest, SpansOfFlatsOneTexelWideOrHigh)
{
	static BYTE flat[8] = { 11, 12, 13, 14, 15, 16, 17, 18 };
	R_SetSpanSource(flat);
	R_SetSpanColormap(shifted);
	ds_x1 = 0;
	ds_x2 = W - 1;
	ds_xfrac = 0x80000000u;
	ds_yfrac = 0xC0000000u;
	ds_xstep = 0x10000000;
	ds_ystep = 0x08000000;
	struct Case { int xbits, ybits; };
	int row = 10;
	for (const Case &c : { Case{ 0, 0 }, Case{ 3, 0 }, Case{ 0, 3 } })
	{
		ds_xbits = c.xbits;
		ds_ybits = c.ybits;
		ds_y = row;
		R_DrawSpanP_C();
		DWORD x = ds_xfrac, y = ds_yfrac;
		for (int i = 0; i < W; i++, x += ds_xstep, y += ds_ystep)
		{
			unsigned spot = (c.xbits ? x >> (32 - c.xbits) : 0) + (c.ybits ? y >> (32 - c.ybits) : 0);
			ASSERT_EQ(At(i, row), shifted[flat[spot]]) << c.xbits << " " << c.ybits << " at " << i;
		}
		row++;
	}
}

TEST_F(DrawerTest, WallLines)
{
	// A 16-row texture: rows wrap at its power-of-two height.
	setupvline(32 - 4);
	dc_dest = &At(0, 0);
	dc_count = 20;
	dc_source = column;
	dc_texturefrac = 0;
	dc_iscale = 1 << 28;
	dc_colormap = identity;
	DWORD end = vlinec1();
	EXPECT_EQ(end, DWORD(20u << 28));
	EXPECT_EQ(At(0, 15), column[15]);
	EXPECT_EQ(At(0, 16), column[0]);

	static BYTE masked[16] = { 0, 5, 0, 6 };
	for (int i = 0; i < 4; i++)
	{
		bufplce[i] = masked;
		palookupoffse[i] = shifted;
		vplce[i] = DWORD(i) << 28;
		vince[i] = 1 << 28;
	}
	setupmvline(32 - 4);
	std::fill(canvas.begin(), canvas.end(), 7);
	dc_dest = &At(8, 0);
	dc_count = 2;
	mvlinec4();
	EXPECT_EQ(At(8, 0), 7);
	EXPECT_EQ(At(9, 0), 6);
	EXPECT_EQ(At(10, 0), 7);
	EXPECT_EQ(At(11, 0), 7);
	EXPECT_EQ(At(8, 1), 6);
	EXPECT_EQ(vplce[3], DWORD(5u << 28));
}

TEST_F(DrawerTest, Slabs)
{
	BYTE voxel[4] = { 1, 2, 3, 4 };
	R_SetupDrawSlabC(shifted);
	for (int dx : { 1, 3, 4, 9 })
	{
		std::fill(canvas.begin(), canvas.end(), 7);
		R_DrawSlabC(dx, 0, 3, FRACUNIT, voxel, &At(2, 2));
		for (int y = 0; y < 3; y++)
		{
			for (int x = 0; x < dx; x++) ASSERT_EQ(At(2 + x, 2 + y), voxel[y] + 1) << dx;
			ASSERT_EQ(At(2 + dx, 2 + y), 7);
		}
	}
	R_DrawSlabC(2, 0, 0, FRACUNIT, voxel, &At(0, 0));
	EXPECT_EQ(At(0, 0), 7);
}



// Every entry of the shade tables is an opacity of at most 64; the most opaque table at full
// light turns the brightest texel into full cover.
TEST(ShadeMaps, OpacitiesOfOneFillColour)
{
	R_InitShadeMaps();
	int most = 0;
	for (BYTE v : shadetables) most = std::max(most, int(v));
	EXPECT_EQ(most, 64);
	EXPECT_EQ(ShadeFakeColormap[0].Maps[255], 64);
	EXPECT_EQ(ShadeFakeColormap[15].Maps[0], 0);
	EXPECT_EQ(identitymap[77], 77);
}

// Four columns whose runs start and end on rows of their own, drawn together, give the pixels
// of the four drawn one by one, for every four-column drawer: the rows outside a column's run
// keep the canvas, and the blends see the pixels underneath.
TEST_F(DrawerTest, RaggedFourColumnsMatchColumnsOneByOne)
{
	struct Drawers { VlineFunc one; Vline4Func four; void (*setup)(int); };
	const Drawers drawers[] = {
		{ vlinec1, vlinec4, setupvline },
		{ mvlinec1, mvlinec4, setupmvline },
		{ tmvline1_add, tmvline4_add, setuptmvline },
		{ tmvline1_addclamp, tmvline4_addclamp, setuptmvline },
		{ tmvline1_subclamp, tmvline4_subclamp, setuptmvline },
		{ tmvline1_revsubclamp, tmvline4_revsubclamp, setuptmvline },
	};
	struct Runs { int top[4], bottom[4]; };
	const Runs runs[] = {
		{ { 5, 5, 5, 5 }, { 30, 30, 30, 30 } },		// even ends
		{ { 2, 3, 4, 5 }, { 20, 22, 24, 26 } },		// a slope down
		{ { 9, 6, 3, 0 }, { 39, 35, 31, 27 } },		// and up
		{ { 0, 17, 1, 16 }, { 18, 40, 19, 38 } },		// zigzag, one shared row
		{ { 12, 12, 11, 12 }, { 13, 14, 13, 13 } },	// one or two rows each
	};
	BYTE source[4][128];
	for (int i = 0; i < 4; i++)
	{
		// Transparent texels (0) scattered through each column.
		for (int t = 0; t < 128; t++) source[i][t] = (t * (i + 3)) % 7 == 0 ? 0 : BYTE(t * 5 + i * 11);
	}
	BYTE *lights[4] = { identity, shifted, identity, shifted };
	dc_srcblend = Col2RGB8[40];
	dc_destblend = Col2RGB8[24];
	const int bits = 32 - 7;
	for (const Drawers &d : drawers)
	{
		Vline4RaggedFunc ragged = R_RaggedWallDrawer(d.four);
		ASSERT_NE(ragged, nullptr);
		d.setup(bits);
		for (const Runs &r : runs)
		{
			std::vector<BYTE> underneath(W * H);
			for (int i = 0; i < W * H; i++) underneath[i] = BYTE(i * 7 + 3);
			const int x = 8;
			auto place = [](int i) { return DWORD(0x01234567u * (i + 1)); };
			auto step = [](int i) { return DWORD((3u << 24) + 0x00356789u * DWORD(i)); };

			canvas = underneath;
			for (int i = 0; i < 4; i++)
			{
				dc_iscale = step(i);
				dc_colormap = lights[i];
				dc_count = r.bottom[i] - r.top[i];
				dc_texturefrac = place(i);
				dc_source = source[i];
				dc_dest = &At(x + i, r.top[i]);
				d.one();
			}
			const std::vector<BYTE> want = canvas;

			canvas = underneath;
			for (int i = 0; i < 4; i++)
			{
				vplce[i] = place(i);
				vince[i] = step(i);
				bufplce[i] = source[i];
				palookupoffse[i] = lights[i];
			}
			dc_dest = &At(x, *std::min_element(r.top, r.top + 4));
			ragged(r.top, r.bottom);
			for (int i = 0; i < W * H; i++)
			{
				ASSERT_EQ(canvas[i], want[i]) << "column " << i % W << ", row " << i / W << ", runs from " << r.top[0];
			}
		}
	}
	EXPECT_EQ(R_RaggedWallDrawer(nullptr), nullptr);
}

class PatchStyle : public DrawerTest
{
protected:
	void SetUp() override
	{
		DrawerTest::SetUp();
		R_InitShadeMaps();
		basecolfunc = R_DrawColumnP_C;
		fuzzcolfunc = R_DrawFuzzColumnP_C;
		transcolfunc = R_DrawTranslatedColumnP_C;
		R_InitTranslationTables();
	}
	void TearDown() override
	{
		R_DeinitTranslationTables();
		r_drawtrans = true;
		r_columnmethod = 1;
	}
	static FRenderStyle Style(int legacy)
	{
		FRenderStyle style;
		style = legacy;
		return style;
	}
};

TEST_F(PatchStyle, DrawersForEveryStyle)
{
	struct Case
	{
		int style;
		fixed_t alpha;
		int translation;
		ESPSResult result;
		ColumnFunc func;
	};
	const int red = TRANSLATION(TRANSLATION_Standard, 2);
	const Case cases[] = {
		{ STYLE_None, FRACUNIT, 0, DontDraw, nullptr },
		{ STYLE_Normal, 0, 0, DoDraw1, R_DrawColumnP_C },
		{ STYLE_Normal, FRACUNIT, red, DoDraw1, R_DrawTranslatedColumnP_C },
		{ STYLE_Fuzzy, FRACUNIT, 0, DoDraw0, R_DrawFuzzColumnP_C },
		{ STYLE_Translucent, FRACUNIT / 2, 0, DoDraw1, R_DrawAddColumnP_C },
		{ STYLE_Translucent, FRACUNIT / 2, red, DoDraw1, R_DrawTlatedAddColumnP_C },
		{ STYLE_Translucent, 0, 0, DontDraw, nullptr },
		{ STYLE_Add, FRACUNIT / 2, 0, DoDraw1, R_DrawAddClampColumnP_C },
		{ STYLE_Add, 0, 0, DontDraw, nullptr },
		{ STYLE_Subtract, FRACUNIT, red, DoDraw1, R_DrawRevSubClampTranslatedColumnP_C },
		{ STYLE_Stencil, FRACUNIT / 2, 0, DoDraw1, R_FillColumnP },
		{ STYLE_TranslucentStencil, FRACUNIT / 2, 0, DoDraw1, R_FillAddColumn },
		{ STYLE_AddStencil, FRACUNIT, 0, DoDraw1, R_FillAddClampColumn },
		{ STYLE_Shadow, FRACUNIT, 0, DoDraw1, R_FillAddColumn },
		{ STYLE_Shaded, FRACUNIT, 0, DoDraw1, R_DrawShadedColumn },
		{ STYLE_Shaded, 4095, 0, DontDraw, nullptr },
	};
	for (const Case &c : cases)
	{
		colfunc = nullptr;
		ESPSResult result = R_SetPatchStyle(Style(c.style), c.alpha, c.translation, 0x10FF0000);
		EXPECT_EQ(result, c.result) << c.style << " at " << c.alpha;
		if (c.func != nullptr) EXPECT_EQ(colfunc, c.func) << c.style << " at " << c.alpha;
		EXPECT_EQ(dc_translation != nullptr, c.translation != 0 && c.func != nullptr && result != DontDraw
			&& c.style != STYLE_Stencil) << c.style;
		R_FinishSetPatchStyle();
	}
}

TEST_F(PatchStyle, ShadedStyleLightsThroughAShadeTable)
{
	FDynamicColormap *saved = basecolormap;
	ASSERT_EQ(R_SetPatchStyle(Style(STYLE_Shaded), FRACUNIT, 0, 0x2A000000), DoDraw1);
	EXPECT_EQ(basecolormap, &ShadeFakeColormap[0]);
	EXPECT_EQ(dc_colormap, ShadeFakeColormap[0].Maps);
	R_FinishSetPatchStyle();
	EXPECT_EQ(basecolormap, saved);
	ASSERT_EQ(R_SetPatchStyle(Style(STYLE_Shaded), FRACUNIT / 2, 0, 0x2A000000), DoDraw1);
	EXPECT_EQ(basecolormap, &ShadeFakeColormap[8]);
	R_FinishSetPatchStyle();
}

// Without translucency, blends draw opaque while fuzz keeps its drawer; the four-column path
// follows r_columnmethod except for fuzz; an inactive translation draws untranslated.
TEST_F(PatchStyle, SettingsAndInactiveTranslations)
{
	r_drawtrans = false;
	EXPECT_EQ(R_SetPatchStyle(Style(STYLE_Add), FRACUNIT / 2, 0, 0), DoDraw1);
	EXPECT_EQ(colfunc, R_DrawColumnP_C);
	EXPECT_EQ(R_SetPatchStyle(Style(STYLE_Fuzzy), FRACUNIT, 0, 0), DoDraw0);
	EXPECT_EQ(colfunc, R_DrawFuzzColumnP_C);
	r_drawtrans = true;
	r_columnmethod = 0;
	EXPECT_EQ(R_SetPatchStyle(Style(STYLE_Translucent), FRACUNIT / 2, 0, 0), DoDraw0);

	FRemapTable *t = translationtables[TRANSLATION_Standard][3];
	t->Inert = true;
	R_SetPatchStyle(Style(STYLE_Normal), FRACUNIT, TRANSLATION(TRANSLATION_Standard, 3), 0);
	EXPECT_EQ(dc_translation, nullptr);
	EXPECT_EQ(colfunc, R_DrawColumnP_C);
	R_FinishSetPatchStyle();
}

// An object whose lit columns are only copied onto the canvas is drawn a column at a time even
// under r_columnmethod 1: the one-column drawer puts the same texels there without the buffer.
// Blends, shades and unlit stages keep the groups.
TEST_F(PatchStyle, OpaqueObjectsLeaveTheFourColumnGroups)
{
	struct Case
	{
		int style;
		fixed_t alpha;
		int translation;
		bool lit, groups;
	};
	const int red = TRANSLATION(TRANSLATION_Standard, 2);
	const Case cases[] = {
		{ STYLE_Normal, FRACUNIT, 0, true, false },
		{ STYLE_Normal, FRACUNIT, red, true, false },
		{ STYLE_Stencil, FRACUNIT, 0, true, false },
		{ STYLE_Normal, FRACUNIT, 0, false, true },
		{ STYLE_Translucent, FRACUNIT / 2, 0, true, true },
		{ STYLE_Add, FRACUNIT / 2, red, true, true },
		{ STYLE_Shaded, FRACUNIT, 0, true, true },
	};
	for (const Case &c : cases)
	{
		ASSERT_EQ(R_SetPatchStyle(Style(c.style), c.alpha, c.translation, 0x10FF0000), DoDraw1) << c.style;
		if (c.lit) R_LightInBuffer();
		EXPECT_EQ(R_ColumnGroupsPayOff(), c.groups) << c.style << (c.lit ? " lit" : "");
		R_FinishSetPatchStyle();
	}
}

TEST_F(PatchStyle, TranslucentMaskedWallDrawers)
{
	VlineFunc one = nullptr;
	Vline4Func four = nullptr;
	R_SetPatchStyle(Style(STYLE_Add), FRACUNIT / 2, 0, 0);
	ASSERT_TRUE(R_GetTransMaskDrawers(&one, &four));
	EXPECT_EQ(one, tmvline1_addclamp);
	EXPECT_EQ(four, tmvline4_addclamp);
	R_SetPatchStyle(Style(STYLE_Normal), FRACUNIT, 0, 0);
	EXPECT_FALSE(R_GetTransMaskDrawers(&one, &four));
	R_FinishSetPatchStyle();
}

}

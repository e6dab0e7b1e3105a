// Tests of the four-column drawers: the run bookkeeping of a group, and for every render style
// the same pixels as the one-column drawer the style selects.
#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "colormaps.h"
#include "r_translate.h"
#include "renderstyle.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_things.h"
#include "v_palette.h"
#include "v_video.h"
#include "support/renderfixture.h"
#include "support/testpalette.h"

EXTERN_CVAR(Bool, r_drawtrans);
EXTERN_CVAR(Int, r_columnmethod);

namespace
{

const int W = 24, H = 48;

// One run of a column: rows yl .. yl + count - 1 from texture row texrow on, stepping step.
struct FRun
{
	int yl, count;
	fixed_t frac = 0, step = FRACUNIT;
};
typedef std::vector<FRun> Column;

class FourColumns : public ::testing::Test
{
protected:
	void SetUp() override
	{
		testsupport::UseDistinctPalette();
		R_InitColumnDrawers();
		R_InitShadeMaps();
		basecolfunc = R_DrawColumnP_C;
		fuzzcolfunc = R_DrawFuzzColumnP_C;
		transcolfunc = R_DrawTranslatedColumnP_C;
		R_InitTranslationTables();
		for (int i = 0; i < 256; i++) light[i] = BYTE(255 - i);
		for (int i = 0; i < 64; i++) texture[i] = BYTE(i * 3 + 17);
	}
	void TearDown() override
	{
		R_DeinitTranslationTables();
		r_drawtrans = true;
	}

	// A canvas with a pattern under the drawing, so that blends show.
	void Clear(std::vector<BYTE> &canvas)
	{
		canvas.resize(W * H);
		for (int i = 0; i < W * H; i++) canvas[i] = BYTE(i * 7 + (i / W) * 13);
		dc_destorg = canvas.data();
		dc_pitch = W;
		for (int y = 0; y < H; y++) ylookup[y] = y * W;
	}

	void SetRun(int x, const FRun &r)
	{
		dc_x = x;
		dc_yl = r.yl;
		dc_yh = r.yl + r.count - 1;
		dc_count = r.count;
		dc_dest = dc_destorg + ylookup[r.yl] + x;
		dc_source = texture;
		dc_texturefrac = r.frac;
		dc_iscale = r.step;
	}

	// Columns sx .. sx + 3 one at a time through colfunc.
	void DrawSingly(int sx, const Column (&cols)[4])
	{
		for (int c = 0; c < 4; c++)
		{
			for (const FRun &r : cols[c])
			{
				SetRun(sx + c, r);
				colfunc();
			}
		}
	}

	// The same columns as one group of the four-column path.
	void DrawGroup(int sx, const Column (&cols)[4])
	{
		rt_initcols();
		for (int c = 0; c < 4; c++)
		{
			for (const FRun &r : cols[c])
			{
				SetRun(sx + c, r);
				hcolfunc_pre();
			}
		}
		rt_draw4cols(sx);
	}

	// The registers of an upright sprite column of vertical scale yscale whose texture row
	// texturemid lies at the canvas's middle row, clipped by floorclip and ceilingclip.
	void UprightSprite(fixed_t yscale, int texturemid)
	{
		mfloorclip = floorclip;
		mceilingclip = ceilingclip;
		centeryfrac = (H / 2) << FRACBITS;
		sprflipvert = false;
		spryscale = yscale;
		dc_iscale = fixed_t(0xFFFFFFFFu / unsigned(yscale));
		dc_texturemid = texturemid << FRACBITS;
		sprtopscreen = centeryfrac - MulScale16(dc_texturemid, spryscale);
	}

	// A sprite of tex over columns x1 .. x2 - 1, stepping xstep texture columns a column, at the
	// scale and height UprightSprite set, in the test's light.
	vissprite_t Sprite(FTexture *tex, int x1, int x2, fixed_t xstep)
	{
		vissprite_t vis = {};
		vis.pic = tex;
		vis.x1 = short(x1);
		vis.x2 = short(x2);
		vis.yscale = spryscale;
		vis.texturemid = dc_texturemid;
		vis.xstep = xstep;
		vis.Style.colormap = light;
		return vis;
	}

	BYTE light[256];
	BYTE texture[64];
	short floorclip[W], ceilingclip[W];
};

// The posts of the masked columns: short and long ones, apart by one texel or more.
const FTexture::Span MaskedSpans[] = { { 0, 5 }, { 9, 3 }, { 14, 20 }, { 40, 24 }, { 0, 0 } };

// A style with its alpha and translation, and what a test expects of it.
struct FStyleCase
{
	int style;
	fixed_t alpha;
	int translation;
	bool expected;
};

FRenderStyle Style(int legacy)
{
	FRenderStyle style;
	style = legacy;
	return style;
}

// Shared rows, runs that start and end apart, a column with no runs, disjoint runs, and a
// texture stepped at half and double speed.
const Column Groups[][4] = {
	{ { { 2, 19 }, { 25, 6 } }, { { 2, 19 }, { 25, 6 } }, { { 5, 11, FRACUNIT / 2, FRACUNIT / 2 } }, {} },
	{ { { 3, 30 } }, { { 3, 30 } }, { { 3, 30 } }, { { 3, 30 } } },
	{ { { 0, 4 }, { 10, 4 } }, { { 5, 4 } }, { { 15, 4 } }, { { 20, 10, 0, 2 * FRACUNIT } } },
	{ { { 1, 40 } }, { { 6, 20 }, { 30, 12 } }, { { 4, 2 }, { 8, 2 }, { 12, 30 } }, { { 0, 47 } } },
};

// Every style the selection knows, with and without a translation, draws the same pixels
// through the four-column path as through its one-column drawer, also when the buffer is lit as
// it is filled (an object of one light map).
TEST_F(FourColumns, EveryStyleDrawsAsItsOneColumnDrawer)
{
	struct Case
	{
		int style;
		fixed_t alpha;
		bool drawtrans;
	};
	const Case cases[] = {
		{ STYLE_Normal, FRACUNIT, true },
		{ STYLE_Translucent, FRACUNIT / 3, true },
		{ STYLE_Add, FRACUNIT / 2, true },
		{ STYLE_Add, FRACUNIT / 4, true },
		{ STYLE_Subtract, FRACUNIT, true },
		{ STYLE_Shaded, FRACUNIT * 3 / 4, true },
		{ STYLE_AddShaded, FRACUNIT / 2, true },
		{ STYLE_Stencil, FRACUNIT, true },
		{ STYLE_TranslucentStencil, FRACUNIT / 2, true },
		{ STYLE_AddStencil, FRACUNIT, true },
		{ STYLE_Add, FRACUNIT / 2, false },
		{ STYLE_Stencil, FRACUNIT, false },
	};
	const int translations[] = { 0, TRANSLATION(TRANSLATION_Standard, 2) };
	const DWORD color = 0x5AFFC020u;
	for (const Case &c : cases)
	{
		for (int translation : translations)
		{
			r_drawtrans = c.drawtrans;
			std::vector<BYTE> single, grouped, lit;
			for (int pass = 0; pass < 3; pass++)
			{
				Clear(pass == 0 ? single : pass == 1 ? grouped : lit);
				dc_colormap = light;
				ESPSResult mode = R_SetPatchStyle(Style(c.style), c.alpha, translation, color);
				ASSERT_EQ(mode, DoDraw1) << c.style;
				if (c.style == STYLE_Shaded) dc_colormap += 5 << 8;
				if (pass == 2)
				{
					R_LightInBuffer();
					EXPECT_NE(hcolfunc_pre, R_DrawColumnHoriz) << c.style;
				}
				for (int g = 0; g < 4; g++)
				{
					if (pass == 0) DrawSingly(g * 4 + 4, Groups[g]);
					else DrawGroup(g * 4 + 4, Groups[g]);
				}
				R_FinishSetPatchStyle();
			}
			for (int i = 0; i < W * H; i++)
			{
				ASSERT_EQ(single[i], grouped[i]) << "style " << c.style << " translation " << translation
					<< " drawtrans " << c.drawtrans << " at (" << i % W << ", " << i / W << ")";
				ASSERT_EQ(single[i], lit[i]) << "lit buffer, style " << c.style << " translation " << translation
					<< " drawtrans " << c.drawtrans << " at (" << i % W << ", " << i / W << ")";
			}
		}
	}
}

// The calls a group makes to the post stages, in order.
std::string Calls;
void Record1(int hx, int sx, int yl, int yh) { Calls += "1:" + std::to_string(hx) + "@" + std::to_string(sx) + " " + std::to_string(yl) + "-" + std::to_string(yh) + ";"; }
void Record4(int sx, int yl, int yh) { Calls += "4@" + std::to_string(sx) + " " + std::to_string(yl) + "-" + std::to_string(yh) + ";"; }

TEST_F(FourColumns, ShareRowsAsFourColumnStrips)
{
	struct Case
	{
		Column cols[4];
		const char *calls;
	};
	const Case cases[] = {
		// Identical runs: one strip per run.
		{ { { { 2, 5 }, { 10, 3 } }, { { 2, 5 }, { 10, 3 } }, { { 2, 5 }, { 10, 3 } }, { { 2, 5 }, { 10, 3 } } },
			"4@8 2-6;4@8 10-12;" },
		// Disjoint runs: single columns only.
		{ { { { 0, 2 } }, { { 3, 2 } }, { { 6, 2 } }, { { 9, 2 } } },
			"1:0@8 0-1;1:1@9 3-4;1:2@10 6-7;1:3@11 9-10;" },
		// A column without runs does not hold the others back.
		{ { { { 0, 4 } }, {}, { { 2, 4 } }, { { 1, 2 } } },
			"1:0@8 0-3;1:2@10 2-5;1:3@11 1-2;" },
		// Staggered tops: the heads alone, then the shared strip, then the tails.
		{ { { { 0, 10 } }, { { 2, 10 } }, { { 1, 6 } }, { { 3, 9 } } },
			"1:0@8 0-2;1:1@9 2-2;1:2@10 1-2;4@8 3-6;1:0@8 7-9;1:1@9 7-11;1:3@11 7-11;" },
		// Runs of one column that share a row (a masked column's one-row extension meets the
		// next post): once no rule applies, the rest are drawn a column at a time, none lost.
		{ { { { 0, 6 }, { 5, 4 } }, {}, {}, {} },
			"1:0@8 0-4;1:0@8 5-5;1:0@8 5-8;" },
		{ { { { 0, 6 }, { 5, 4 } }, { { 7, 2 } }, {}, { { 0, 3 } } },
			"1:0@8 0-4;1:3@11 0-2;1:0@8 5-5;1:0@8 5-8;1:1@9 7-8;" },
	};
	for (const Case &c : cases)
	{
		std::vector<BYTE> canvas;
		Clear(canvas);
		R_DrawColumnHoriz = R_DrawColumnHorizP_C;
		hcolfunc_pre = R_DrawColumnHoriz;
		hcolfunc_post1 = Record1;
		hcolfunc_post4 = Record4;
		Calls.clear();
		DrawGroup(8, c.cols);
		EXPECT_EQ(Calls, c.calls);
	}
}

// Overlapping runs in one column draw the same pixels as the one-column path, for an opaque
// style and a blended one (the shared row holds the same texel in both runs).
TEST_F(FourColumns, OverlappingRunsDrawAsSingleColumns)
{
	const Column cols[4] = { { { 0, 6 }, { 5, 4, 5 * FRACUNIT } }, { { 7, 2 } },
		{ { 2, 9 }, { 10, 6, 8 * FRACUNIT } }, { { 0, 3 }, { 2, 30, 2 * FRACUNIT } } };
	const int styles[] = { STYLE_Normal, STYLE_Add };
	for (int style : styles)
	{
		std::vector<BYTE> single, grouped;
		for (int pass = 0; pass < 2; pass++)
		{
			Clear(pass == 0 ? single : grouped);
			dc_colormap = light;
			ASSERT_EQ(R_SetPatchStyle(Style(style), FRACUNIT / 2, 0, 0), DoDraw1);
			if (pass == 0) DrawSingly(8, cols);
			else DrawGroup(8, cols);
			R_FinishSetPatchStyle();
		}
		if (style == STYLE_Normal)
		{
			EXPECT_EQ(single, grouped);
			continue;
		}
		// A blend meets the shared row twice on either path; only the rows of one run must agree.
		for (int i = 0; i < W * H; i++)
		{
			const int x = i % W, y = i / W;
			const bool twice = (x == 8 && y == 5) || (x == 10 && y == 10) || (x == 11 && y == 2);
			if (!twice)
			{
				ASSERT_EQ(single[i], grouped[i]) << "at (" << x << ", " << y << ")";
			}
		}
	}
}

// A flipped sprite column records its posts bottom first and leaves them top to bottom; its
// pixels match the one-column path.
TEST_F(FourColumns, FlippedMaskedColumnsEndTopToBottom)
{
	static const BYTE pixels[32] = {};
	static const FTexture::Span spans[] = { { 0, 4 }, { 8, 4 }, { 20, 6 }, { 0, 0 } };
	short floorclip[W], ceilingclip[W];
	for (int x = 0; x < W; x++)
	{
		floorclip[x] = H;
		ceilingclip[x] = 0;
	}
	mfloorclip = floorclip;
	mceilingclip = ceilingclip;
	centeryfrac = (H / 2) << FRACBITS;
	sprflipvert = true;
	spryscale = -FRACUNIT;
	dc_iscale = -FRACUNIT;
	dc_texturemid = (16 - 32) << FRACBITS;
	sprtopscreen = centeryfrac + MulScale16(dc_texturemid, spryscale);

	std::vector<BYTE> single, grouped;
	dc_colormap = light;
	R_SetPatchStyle(Style(STYLE_Normal), FRACUNIT, 0, 0);
	Clear(single);
	for (dc_x = 4; dc_x < 8; dc_x++) R_DrawMaskedColumn(pixels, spans);
	Clear(grouped);
	rt_initcols();
	for (dc_x = 4; dc_x < 8; dc_x++) R_DrawMaskedColumnHoriz(pixels, spans);
	for (int c = 0; c < 4; c++)
	{
		ASSERT_EQ(dc_ctspan[c] - horizspan[c], 6);
		EXPECT_LT(horizspan[c][0], horizspan[c][2]);
		EXPECT_LT(horizspan[c][2], horizspan[c][4]);
	}
	rt_draw4cols(4);
	R_FinishSetPatchStyle();
	sprflipvert = false;
	EXPECT_EQ(single, grouped);
}

// The drawer a masked column is drawn with, called through a pointer the masked-column walk does
// not know, so that it hands every post over in the registers.
ColumnFunc Wrapped;
void ThroughPointer() { Wrapped(); }

// A masked column shows only the texels of its posts at every scale, upright or flipped: the
// rows at a post's ends that would read the texels after it are left out.
TEST_F(FourColumns, MaskedPostsShowOnlyTheirOwnTexels)
{
	BYTE column[64];
	for (int i = 0; i < 64; i++) column[i] = 0;
	for (const FTexture::Span *s = MaskedSpans; s->Length != 0; s++)
	{
		for (int i = s->TopOffset; i < s->TopOffset + s->Length; i++) column[i] = BYTE(100 + i);
	}
	for (int x = 0; x < W; x++)
	{
		floorclip[x] = short(H);
		ceilingclip[x] = 0;
	}
	// light[0] is 255, which no post texel gives.
	const fixed_t scales[] = { FRACUNIT * 37 / 100, FRACUNIT * 7 / 10, FRACUNIT, FRACUNIT * 13 / 10, FRACUNIT * 19 / 10,
		FRACUNIT * 5 / 2, FRACUNIT * 37 / 10 };
	for (bool flip : { false, true })
	{
		for (fixed_t yscale : scales)
		{
			for (int mid : { 9, 20, 31 })
			{
				std::vector<BYTE> canvas(W * H, 7);
				dc_destorg = canvas.data();
				dc_pitch = W;
				for (int y = 0; y < H; y++) ylookup[y] = y * W;
				UprightSprite(yscale, mid);
				if (flip)
				{
					sprflipvert = true;
					spryscale = -spryscale;
					dc_iscale = -dc_iscale;
					dc_texturemid -= 64 << FRACBITS;
					sprtopscreen = centeryfrac + MulScale16(dc_texturemid, spryscale);
				}
				dc_colormap = light;
				R_SetPatchStyle(Style(STYLE_Normal), FRACUNIT, 0, 0);
				dc_x = 5;
				R_DrawMaskedColumn(column, MaskedSpans);
				R_FinishSetPatchStyle();
				sprflipvert = false;
				int drawn = 0;
				for (int y = 0; y < H; y++)
				{
					const BYTE p = canvas[y * W + 5];
					EXPECT_NE(p, 255) << "row " << y << " scale " << yscale << " mid " << mid << " flip " << flip;
					drawn += p != 7;
				}
				EXPECT_GT(drawn, 0) << "scale " << yscale << " mid " << mid << " flip " << flip;
			}
		}
	}
}

// The masked-column walk calls the common drawers' loops straight; every one draws the pixels
// it draws when called through its registers, one column at a time and into the buffer of a
// group, over columns that the clips leave open, narrow, cut at either end or close wholly.
TEST_F(FourColumns, MaskedColumnsDrawAsThroughTheirRegisters)
{
	for (int x = 0; x < W; x++)
	{
		floorclip[x] = short(x % 5 == 0 ? 2 : H - (x * 3) % 17);
		ceilingclip[x] = short(x % 7 == 3 ? H : (x * 5) % 13);
	}
	UprightSprite(FRACUNIT * 3 / 5, 30);

	// Expected: drawn as a group of the four-column buffer.
	const int red = TRANSLATION(TRANSLATION_Standard, 2);
	const FStyleCase cases[] = {
		{ STYLE_Normal, FRACUNIT, 0, false },
		{ STYLE_Normal, FRACUNIT, red, false },
		{ STYLE_Translucent, FRACUNIT / 2, 0, false },
		{ STYLE_Translucent, FRACUNIT / 2, 0, true },
		{ STYLE_Translucent, FRACUNIT / 2, red, true },
	};
	for (const FStyleCase &c : cases)
	{
		const bool group = c.expected;
		std::vector<BYTE> straight, wrapped;
		for (int pass = 0; pass < 2; pass++)
		{
			Clear(pass == 0 ? straight : wrapped);
			dc_colormap = light;
			ASSERT_EQ(R_SetPatchStyle(Style(c.style), c.alpha, c.translation, 0), DoDraw1);
			R_LightInBuffer();
			ColumnFunc &drawer = group ? hcolfunc_pre : colfunc;
			if (pass == 1)
			{
				Wrapped = drawer;
				drawer = ThroughPointer;
			}
			for (int sx = 0; sx < W; sx += 4)
			{
				if (group) rt_initcols();
				for (dc_x = sx; dc_x < sx + 4; dc_x++)
				{
					if (group) R_DrawMaskedColumnHoriz(texture, MaskedSpans);
					else R_DrawMaskedColumn(texture, MaskedSpans);
				}
				if (group) rt_draw4cols(sx);
			}
			R_FinishSetPatchStyle();
		}
		EXPECT_EQ(straight, wrapped) << "style " << c.style << " translation " << c.translation << " group " << group;
	}
}

// Two to MaxColumnRun columns of the same posts and clips drawn a row at a time, wherever they
// start, are the columns drawn one by one, with a texture column each, one for all or one for
// each pair, for every drawer that has that form; the others draw nothing that way.
TEST_F(FourColumns, AlikeColumnsDrawAsTheirSingleColumns)
{
	BYTE textures[MaxColumnRun][64];
	for (int c = 0; c < MaxColumnRun; c++)
	{
		for (int i = 0; i < 64; i++) textures[c][i] = BYTE(i * (c + 3) + 40 * c + 1);
	}
	for (int x = 0; x < W; x++)
	{
		floorclip[x] = short(H - 5);
		ceilingclip[x] = 3;
	}
	UprightSprite(FRACUNIT * 7 / 10, 34);

	// Expected: the drawer has a form for alike columns.
	const int red = TRANSLATION(TRANSLATION_Standard, 2);
	const FStyleCase cases[] = {
		{ STYLE_Normal, FRACUNIT, 0, true },
		{ STYLE_Normal, FRACUNIT, red, true },
		{ STYLE_Translucent, FRACUNIT / 2, 0, true },
		{ STYLE_Translucent, FRACUNIT / 2, red, false },
		{ STYLE_Add, FRACUNIT, 0, false },
	};
	const BYTE *distinct[MaxColumnRun], *same[MaxColumnRun], *pairs[MaxColumnRun];
	for (int c = 0; c < MaxColumnRun; c++)
	{
		distinct[c] = textures[c];
		same[c] = textures[2];
		pairs[c] = textures[c / 2];
	}
	for (const FStyleCase &c : cases)
	{
		for (const BYTE *const *columns : { distinct, same, pairs })
		{
			for (int count = 2; count <= MaxColumnRun; count++)
			{
				for (int sx : { 8, 13 })
				{
					std::vector<BYTE> single, alike;
					dc_colormap = light;
					ASSERT_NE(R_SetPatchStyle(Style(c.style), c.alpha, c.translation, 0), DontDraw) << c.style;
					Clear(single);
					for (dc_x = sx; dc_x < sx + count; dc_x++) R_DrawMaskedColumn(columns[dc_x - sx], MaskedSpans);
					Clear(alike);
					dc_x = sx;
					EXPECT_EQ(R_DrawMaskedColumns(columns, count, MaskedSpans), c.expected) << c.style;
					R_FinishSetPatchStyle();
					// A drawer without the form leaves the canvas as it was.
					if (!c.expected) Clear(single);
					EXPECT_EQ(single, alike) << "style " << c.style << " translation " << c.translation
						<< " columns " << count << " from " << sx;
				}
			}
		}
	}
}

// A texture whose columns' posts overlap, as a malformed one's may: a short post, more posts
// over the same rows than a column of the four-column buffer has room for, and one below.
class FOverlappingPosts : public testsupport::FPaintedTexture
{
public:
	using FPaintedTexture::FPaintedTexture;
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override
	{
		if (Posts.empty())
		{
			Posts.push_back({ 0, 8 });
			Posts.insert(Posts.end(), MAXHORIZRUNS, Span{ 6, 8 });
			Posts.push_back({ 20, 10 });
			Posts.push_back({ 0, 0 });
		}
		const Span *own;
		const BYTE *pixels = FPaintedTexture::GetColumn(column, &own);
		*spans_out = Posts.data();
		return pixels;
	}
	std::vector<Span> Posts;
};

// A translucent sprite whose posts overlap is drawn by the four-column method through the
// buffer, with the pixels the buffer gives, which the one-column drawer does not: the buffer
// leaves out the runs it has no room for.
TEST_F(FourColumns, TranslucentPostsThatMeetKeepTheBuffer)
{
	FOverlappingPosts tex("TMEET", TEXUSE_Sprite, 8, 40, [](int x, int y) { return BYTE(30 + y * 5 + x * 3); });
	for (int x = 0; x < W; x++)
	{
		floorclip[x] = short(H);
		ceilingclip[x] = 0;
	}
	UprightSprite(FRACUNIT * 3 / 2, 20);
	vissprite_t vis = Sprite(&tex, 4, 20, FRACUNIT / 2);
	vis.Style.RenderStyle = LegacyRenderStyles[STYLE_Translucent];
	vis.Style.alpha = FRACUNIT / 2;

	std::vector<BYTE> sprite, single, buffer;
	for (int method = 0; method < 2; method++)
	{
		Clear(method == 0 ? single : sprite);
		r_columnmethod = method;
		R_DrawVisSprite(&vis);
	}
	r_columnmethod = 1;
	// The same columns through the buffer, group by group.
	Clear(buffer);
	dc_colormap = light;
	ASSERT_EQ(R_SetPatchStyle(vis.Style.RenderStyle, vis.Style.alpha, 0, 0), DoDraw1);
	R_LightInBuffer();
	fixed_t frac = vis.startfrac;
	for (int sx = vis.x1; sx < vis.x2; sx += 4)
	{
		rt_initcols();
		for (dc_x = sx; dc_x < sx + 4; dc_x++, frac += vis.xstep)
		{
			const FTexture::Span *spans;
			const BYTE *column = tex.GetColumn(unsigned(frac >> FRACBITS), &spans);
			R_DrawMaskedColumnHoriz(column, spans);
		}
		rt_draw4cols(sx);
	}
	R_FinishSetPatchStyle();
	EXPECT_NE(single, buffer);
	EXPECT_EQ(sprite, buffer);
}

// A magnified sprite whose posts change every other texture column, its clips changing inside
// runs of alike columns and one column closed, draws by either method what its columns drawn
// one by one show, for drawers with and without a form for alike columns.
TEST_F(FourColumns, SpriteColumnsDrawAsSingleColumns)
{
	testsupport::FPaintedTexture tex("TRUNS", TEXUSE_Sprite, 8, 40,
		[](int x, int y) { return BYTE((x / 2 + y / 5) % 3 == 0 ? 0 : 20 + x * 7 + y); });
	for (int x = 0; x < W; x++)
	{
		floorclip[x] = short(x == 9 || x == 10 ? H - 10 : H - 5);
		ceilingclip[x] = short(x == 17 || x == 18 ? 8 : 3);
	}
	ceilingclip[14] = floorclip[14];
	UprightSprite(FRACUNIT * 13 / 10, 20);
	vissprite_t vis = Sprite(&tex, 1, 23, FRACUNIT / 3);

	const int red = TRANSLATION(TRANSLATION_Standard, 2);
	const FStyleCase cases[] = {
		{ STYLE_Normal, FRACUNIT, 0, true },
		{ STYLE_Normal, FRACUNIT, red, true },
		{ STYLE_Translucent, FRACUNIT / 2, 0, true },
		{ STYLE_Translucent, FRACUNIT / 2, red, true },
		{ STYLE_Add, FRACUNIT, 0, true },
	};
	for (const FStyleCase &c : cases)
	{
		vis.Style.RenderStyle = LegacyRenderStyles[c.style];
		vis.Style.alpha = c.alpha;
		vis.Translation = DWORD(c.translation);
		std::vector<BYTE> single;
		Clear(single);
		r_columnmethod = 0;
		dc_colormap = light;
		ASSERT_NE(R_SetPatchStyle(vis.Style.RenderStyle, c.alpha, c.translation, 0), DontDraw) << c.style;
		fixed_t frac = vis.startfrac;
		for (dc_x = vis.x1; dc_x < vis.x2; dc_x++, frac += vis.xstep)
		{
			if (floorclip[dc_x] <= ceilingclip[dc_x]) continue;
			const FTexture::Span *spans;
			const BYTE *column = tex.GetColumn(unsigned(frac >> FRACBITS), &spans);
			R_DrawMaskedColumn(column, spans);
		}
		R_FinishSetPatchStyle();
		for (int method = 0; method < 2; method++)
		{
			std::vector<BYTE> sprite;
			Clear(sprite);
			r_columnmethod = method;
			R_DrawVisSprite(&vis);
			EXPECT_EQ(sprite, single) << "style " << c.style << " translation " << c.translation << " method " << method;
		}
	}
	r_columnmethod = 1;
}

// A column records at most its share of runs in one group; the rest are left out, not written
// past the run lists.
TEST_F(FourColumns, RunsBeyondTheRoomOfAColumnAreLeftOut)
{
	std::vector<BYTE> canvas;
	Clear(canvas);
	R_SetPatchStyle(Style(STYLE_Normal), FRACUNIT, 0, 0);
	rt_initcols();
	FRun r = { 0, 1 };
	for (int i = 0; i < MAXHORIZRUNS + 5; i++)
	{
		SetRun(0, r);
		hcolfunc_pre();
	}
	EXPECT_EQ(dc_ctspan[0] - dc_tspans[0], MAXHORIZRUNS * 2);
	R_FinishSetPatchStyle();
}

}

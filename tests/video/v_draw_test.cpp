// Tests of texture drawing: the tag list parser, virtual screens, and golden canvases of tag
// combinations.

#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <string>

#include "c_cvars.h"
#include "r_translate.h"
#include "v_video.h"
#include "support/canvas2d.h"
#include "v_palette.h"

using namespace testsupport;

// Exercises texture drawing from the tag list down to the pixels. Parse runs the tag parser alone,
// so that the resulting DrawParms can be inspected; other tests call DrawTexture and compare the
// canvas as text. Tag lists are variable arguments, so each value must have the type its tag
// reads, and the list must end with DrawTag_End. Virtual screen mapping, border filling and the
// hook after each picture are tested as well.
EXTERN_CVAR(Bool, hud_scale);
EXTERN_CVAR(Bool, vid_tft);

namespace
{

// A 3 x 2 picture: 11 12 13 / 21 . 23, with its origin one pixel in from the left.
TestTexture *Picture()
{
	// Each index spells its row and column, so 23 in a golden canvas is the third pixel of the
	// second row. Index 0 is the hole. The caller owns the texture.
	TestTexture *tex = new TestTexture({ { 0x11, 0x12, 0x13 }, { 0x21, 0x00, 0x23 } });
	tex->LeftOffset = 1;
	return tex;
}

// The picture is not registered with a texture manager, so the fixture deletes it itself.
class DrawTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
		pic = Picture();
	}
	void TearDown() override
	{
		delete pic;
	}

	// Parses a tag list on a canvas of the size given.
	static bool Parse(DCanvas *canvas, FTexture *tex, double x, double y, DCanvas::DrawParms &parms, int tag, ...)
	{
		va_list tags;
		// The first tag is a named parameter because va_start needs one to start from; the parser
		// therefore gets it separately from the rest.
		va_start(tags, tag);
		bool result = canvas->ParseDrawTextureTags(tex, x, y, uint32_t(tag), tags, &parms, false);
		va_end(tags);
		return result;
	}

	TestTexture *pic;
};

TEST_F(DrawTest, PlainMaskedAndUnmasked)
{
	ScopedCanvas canvas(6, 3);
	canvas->Clear(0, 0, 6, 3, 0x40, 0);
	canvas->DrawTexture(pic, 2, 1, DrawTag_End);
	EXPECT_EQ(CanvasText(canvas.Get()),
		"40 40 40 40 40 40\n"
		"40 11 12 13 40 40\n"
		"40 21 40 23 40 40\n") << "the left offset moves the picture; index 0 is a hole";

	// CanvasText prints index 0 as a dot: the pixel that kept 40 above is now overwritten.
	canvas->DrawTexture(pic, 2, 1, DrawTag_Masked, false, DrawTag_End);
	EXPECT_EQ(CanvasText(canvas.Get(), 1, 2, 3, 1), "21  . 23\n") << "unmasked draws the hole too";
}

TEST_F(DrawTest, TagCombinationsGolden)
{
	FRemapTable remap;
	remap.MakeIdentity();
	remap.Remap[0x12] = 0x99;
	remap.Remap[0x23] = 0x98;

	ScopedCanvas canvas(8, 4);
	// Mirroring turns 11 12 13 into 13 12 11, and the translation then shows 12 as 99. The left
	// offset of 1 still counts, so the picture starts at column 0.
	canvas->DrawTexture(pic, 1, 0, DrawTag_MirrorX, true, DrawTag_Translation, &remap, DrawTag_End);
	// Each source pixel becomes 2 x 2, over columns 4 to 9 and rows 0 to 3. The clip drops row 0
	// and everything from column 7, leaving 11 11 12 in row 1.
	canvas->DrawTexture(pic, 4, 0, DrawTag_DestWidth, 6, DrawTag_DestHeight, 4, DrawTag_ClipRight, 7,
		DrawTag_ClipTop, 1, DrawTag_LeftOffset, 0, DrawTag_End);
	// The window keeps only source column 1, which stays at its own place in the picture: 12 lands
	// at column 1, row 2, with the hole below it.
	canvas->DrawTexture(pic, 0, 2, DrawTag_WindowLeft, 1, DrawTag_WindowRight, 2, DrawTag_LeftOffset, 0, DrawTag_End);
	EXPECT_EQ(CanvasText(canvas.Get()),
		"13 99 11  .  .  .  .  .\n"
		"98  . 21  . 11 11 12  .\n"
		" . 12  .  . 21 21  .  .\n"
		" .  .  .  . 21 21  .  .\n");
}

TEST_F(DrawTest, TranslucencyAndStencils)
{
	ScopedCanvas canvas(3, 2);
	BYTE white = GPalette.NearestWhite, black = GPalette.NearestBlack;
	TestTexture solid({ { white, white, white }, { white, white, white } });
	canvas->Clear(0, 0, 3, 2, black, 0);
	// Alpha is 16.16 fixed point, so 32768 / 65536 is one half. The range checked below leaves
	// room for the palette having no exact grey.
	canvas->DrawTexture(&solid, 0, 0, DrawTag_Alpha, 32768, DrawTag_End);
	int red = GPalette.Entries[canvas->GetBuffer()[0]].GetRed();
	EXPECT_GT(red, 100);
	EXPECT_LT(red, 160) << "half white over black";

	canvas->DrawTexture(&solid, 0, 0, DrawTag_FillColor, 0xff0000, DrawTag_End);
	EXPECT_EQ(canvas->GetBuffer()[0], ColorMatcher.Pick(255, 0, 0)) << "a stencil in the fill colour";

	canvas->Clear(0, 0, 3, 2, black, 0);
	// The style goes in as its integer form because the variable arguments carry plain values.
	canvas->DrawTexture(&solid, 0, 0, DrawTag_RenderStyle, uint32_t(FRenderStyle(LegacyRenderStyles[STYLE_None]).AsDWORD), DrawTag_End);
	EXPECT_EQ(canvas->GetBuffer()[0], black) << "an invisible style draws nothing";
}

TEST_F(DrawTest, ParserDefaultsAndLimits)
{
	ScopedCanvas canvas(640, 400);
	DCanvas::DrawParms parms;
	// 98304 is 1.5 in fixed point and is cut to 1.0, and the clip values are cut to the canvas.
	// ClipLeft comes after the unknown tag on purpose: had 77 not been skipped as its argument,
	// lclip would not be 3.
	ASSERT_TRUE(Parse(canvas.Get(), pic, 5, 6, parms, DrawTag_Alpha, 98304, DrawTag_ClipTop, -5,
		DrawTag_ClipRight, 9999, 0x40001388 + 100, 77, DrawTag_ClipLeft, 3, DrawTag_End));
	EXPECT_EQ(parms.alpha, 65536) << "alpha is capped at 1.0";
	EXPECT_EQ(parms.uclip, 0);
	EXPECT_EQ(parms.rclip, 640);
	EXPECT_EQ(parms.lclip, 3) << "an unknown tag takes one int and parsing goes on";
	EXPECT_EQ(parms.left, 1);
	EXPECT_EQ(parms.style, LegacyRenderStyles[STYLE_Normal]);

	// Alpha has an upper limit but no lower one, and an alpha other than 1.0 turns the default
	// style translucent.
	ASSERT_TRUE(Parse(canvas.Get(), pic, 0, 0, parms, DrawTag_Alpha, -5, DrawTag_End));
	EXPECT_EQ(parms.alpha, -5) << "a negative alpha is kept";
	EXPECT_EQ(parms.style, LegacyRenderStyles[STYLE_Translucent]);

	// The fill colour asks for a stencil, and the half alpha makes it the translucent kind.
	ASSERT_TRUE(Parse(canvas.Get(), pic, 0, 0, parms, DrawTag_FillColor, 0xff, DrawTag_Alpha, 32768, DrawTag_End));
	EXPECT_EQ(parms.style, LegacyRenderStyles[STYLE_TranslucentStencil]);

	// Equal left and right clips leave no columns, so the parser reports that there is nothing to
	// draw.
	EXPECT_FALSE(Parse(canvas.Get(), pic, 0, 0, parms, DrawTag_ClipLeft, 5, DrawTag_ClipRight, 5, DrawTag_End));
	// The position limit is exclusive: 16384 is refused in either direction, while 16383 is
	// accepted.
	EXPECT_FALSE(Parse(canvas.Get(), pic, 16384, 0, parms, DrawTag_End));
	EXPECT_FALSE(Parse(canvas.Get(), pic, 0, -16384, parms, DrawTag_End));
	EXPECT_FALSE(Parse(canvas.Get(), pic, NAN, 0, parms, DrawTag_End)) << "a position that is not a number";
	EXPECT_FALSE(Parse(canvas.Get(), pic, 0, NAN, parms, DrawTag_End));
	EXPECT_TRUE(Parse(canvas.Get(), pic, -16383, 16383, parms, DrawTag_End)) << "the last positions inside";
	EXPECT_FALSE(Parse(canvas.Get(), nullptr, 0, 0, parms, DrawTag_End));
	EXPECT_FALSE(Parse(canvas.Get(), pic, 0, 0, parms, DrawTag_DestWidth, 0, DrawTag_End));

	// Centring takes half of the picture's own 3 x 2 size, giving 1.5 and 1.0, not half of the
	// destination width, and replaces its left offset of 1.
	ASSERT_TRUE(Parse(canvas.Get(), pic, 0, 0, parms, DrawTag_DestWidthF, 2.5, DrawTag_CenterOffsets, true, DrawTag_End));
	EXPECT_EQ(parms.destwidth, 2.5) << "double arguments are read as doubles";
	EXPECT_EQ(parms.left, 1.5);
	EXPECT_EQ(parms.top, 1.0);
}

TEST_F(DrawTest, HudRulesCountFromTheEdges)
{
	ScopedCanvas canvas(640, 400);
	DCanvas::DrawParms parms;
	hud_scale = false;
	// Negative positions count back from the far edges: 640 - 40 = 600 and 400 - 10 = 390.
	ASSERT_TRUE(Parse(canvas.Get(), pic, -40, -10, parms, DrawTag_HudRules, HUD_Normal, DrawTag_End));
	EXPECT_EQ(parms.x, 600);
	EXPECT_EQ(parms.y, 390);
	// The position counts from the middle column: 640 / 2 + 10 = 330.
	ASSERT_TRUE(Parse(canvas.Get(), pic, 10, 10, parms, DrawTag_HudRules, HUD_HorizCenter, DrawTag_End));
	EXPECT_EQ(parms.x, 330);
}

TEST_F(DrawTest, VirtualScreensKeepTheirShape)
{
	ScopedCanvas wide(1920, 1080);
	double x = 0, y = 0, w = 320, h = 200;
	// A 4:3 area 1080 rows high is 1440 columns wide, which leaves (1920 - 1440) / 2 = 240 on each
	// side.
	wide->VirtualToRealCoords(x, y, w, h, 320, 200, false, true);
	EXPECT_DOUBLE_EQ(x, 240);
	EXPECT_DOUBLE_EQ(x + w, 1680);
	x = 0; y = 0; w = 320; h = 200;
	wide->VirtualToRealCoords(x, y, w, h, 320, 200, false, false);
	EXPECT_DOUBLE_EQ(x, 0);
	EXPECT_DOUBLE_EQ(x + w, 1920);

	vid_tft = true;
	ScopedCanvas tall(1280, 1024);
	x = 0; y = 0; w = 320; h = 200;
	// Here the width is the limit: 1280 * 3 / 4 = 960 rows, with the other 64 split into 32 above
	// and 32 below.
	tall->VirtualToRealCoords(x, y, w, h, 320, 200, false, true);
	EXPECT_DOUBLE_EQ(h, 960);
	EXPECT_DOUBLE_EQ(y, 32);
	double by = 0, bx = 0, bw = 320, bh = 200;
	tall->VirtualToRealCoords(bx, by, bw, bh, 320, 200, true, true);
	EXPECT_DOUBLE_EQ(by, 64) << "bottom-aligned: moved down by another 32 rows";

	int ix = 0, iy = 0, iw = 320, ih = 200;
	wide->VirtualToRealCoordsInt(ix, iy, iw, ih, 320, 200, false, true);
	EXPECT_EQ(ix, 240);
	EXPECT_EQ(iw, 1440);

	// A rectangle far outside the virtual screen (a script's clip rectangle) ends at the ends of
	// the int range rather than wrapping round to the other side.
	struct Far { int x, y, w, h; int rx, ry, rw, rh; };
	// In the first two rows both edges clamp to the same end, so the size is 0. In the third the
	// right edge is virtual column -1, which maps to about 235; the distance from INT_MIN is then
	// more than an int holds, so the width is capped too.
	const Far fars[] = {
		{ INT_MAX, INT_MAX, 10, 10, INT_MAX, INT_MAX, 0, 0 },
		{ INT_MIN, INT_MIN, 10, 10, INT_MIN, INT_MIN, 0, 0 },
		{ INT_MIN, 0, INT_MAX, 200, INT_MIN, 0, INT_MAX, 1080 },
	};
	for (const Far &f : fars)
	{
		ix = f.x; iy = f.y; iw = f.w; ih = f.h;
		wide->VirtualToRealCoordsInt(ix, iy, iw, ih, 320, 200, false, true);
		EXPECT_EQ(ix, f.rx) << f.x << "," << f.y;
		EXPECT_EQ(iy, f.ry) << f.x << "," << f.y;
		EXPECT_EQ(iw, f.rw) << f.x << "," << f.y;
		EXPECT_EQ(ih, f.rh) << f.x << "," << f.y;
	}
}

TEST_F(DrawTest, ColourOverlayUsesTheLastLightRow)
{
	ScopedCanvas canvas(3, 2);
	// The picture's left offset of 1 puts its first column at column 0, the pixel read below.
	canvas->DrawTexture(pic, 1, 0, DrawTag_ColorOverlay, 0xFFFF0000, DrawTag_End);
	PalEntry c = GPalette.Entries[canvas->GetBuffer()[0]];
	EXPECT_GT(c.GetRed(), 200) << "an opaque red overlay turns the picture red";
	EXPECT_LT(c.GetGreen(), 60);
}

// Tag values far outside any screen, or not numbers at all, draw at most inside the clip
// rectangle: the edges are clamped before they become pixel numbers.
TEST_F(DrawTest, HugeAndNonFiniteSizesStayInsideTheClip)
{
	struct Case
	{
		const char *what;
		int tag;
		double value;
	};
	const double inf = INFINITY, nan = NAN;
	// The value is passed as a double, so a tag listed here must be one that reads a double, as
	// those ending in F do; an integer tag would misread the argument list.
	const Case cases[] = {
		{ "huge width", DrawTag_DestWidthF, 1e30 }, { "infinite width", DrawTag_DestWidthF, inf },
		{ "width not a number", DrawTag_DestWidthF, nan }, { "tiny width", DrawTag_DestWidthF, 1e-30 },
		{ "huge height", DrawTag_DestHeightF, 1e30 }, { "infinite height", DrawTag_DestHeightF, inf },
		{ "height not a number", DrawTag_DestHeightF, nan }, { "tiny height", DrawTag_DestHeightF, 1e-30 },
		{ "huge left offset", DrawTag_LeftOffsetF, 1e300 }, { "left offset not a number", DrawTag_LeftOffsetF, nan },
		{ "huge negative left offset", DrawTag_LeftOffsetF, -1e300 },
		{ "huge top offset", DrawTag_TopOffsetF, 1e300 }, { "top offset not a number", DrawTag_TopOffsetF, nan },
		{ "huge negative top offset", DrawTag_TopOffsetF, -1e300 },
		{ "window left not a number", DrawTag_WindowLeftF, nan }, { "huge window right", DrawTag_WindowRightF, 1e300 },
		{ "huge virtual width", DrawTag_VirtualWidthF, 1e-300 }, { "virtual height not a number", DrawTag_VirtualHeightF, nan },
	};
	const std::string outside =
		"40 40 40 40 40 40 40 40\n";
	for (const Case &c : cases)
	{
		ScopedCanvas canvas(8, 4);
		canvas->Clear(0, 0, 8, 4, 0x40, 0);
		// The clip leaves columns 2 to 5 of rows 1 and 2. The checks cover everything around that
		// rectangle and say nothing about what appears inside it.
		canvas->DrawTexture(pic, 3, 1, c.tag, c.value, DrawTag_ClipLeft, 2, DrawTag_ClipRight, 6,
			DrawTag_ClipTop, 1, DrawTag_ClipBottom, 3, DrawTag_End);
		EXPECT_EQ(CanvasText(canvas.Get(), 0, 0, 8, 1), outside) << c.what;
		EXPECT_EQ(CanvasText(canvas.Get(), 0, 3, 8, 1), outside) << c.what;
		EXPECT_EQ(CanvasText(canvas.Get(), 0, 1, 2, 2), "40 40\n40 40\n") << c.what;
		EXPECT_EQ(CanvasText(canvas.Get(), 6, 1, 2, 2), "40 40\n40 40\n") << c.what;
	}
	// A picture stretched across far more than the canvas still fills the clip rectangle.
	ScopedCanvas canvas(8, 4);
	canvas->Clear(0, 0, 8, 4, 0x40, 0);
	// Each source column is over 300 million pixels wide, so the whole canvas falls within the
	// first pixel, 11. The start of -16000 is still inside the parser's position limit.
	canvas->DrawTexture(pic, -16000, -16000, DrawTag_DestWidthF, 1e9, DrawTag_DestHeightF, 1e9,
		DrawTag_LeftOffset, 0, DrawTag_Masked, false, DrawTag_ClipRight, 6, DrawTag_End);
	EXPECT_EQ(CanvasText(canvas.Get(), 0, 0, 8, 1), "11 11 11 11 11 11 40 40\n");
}

// A translation of fewer than 256 entries, as font colours are, maps the indices it has and
// leaves the others as they are, without reading past its end.
TEST_F(DrawTest, ShortTranslationsLeaveTheRestAlone)
{
	// The table ends at index 0x1F, so 11, 12 and 13 are looked up in it while 21 and 23 lie past
	// its end.
	FRemapTable shortmap(0x20);
	for (int i = 0; i < 0x20; ++i) shortmap.Remap[i] = BYTE(i);
	shortmap.Remap[0x11] = 0x31;
	shortmap.Inert = false;
	ScopedCanvas canvas(6, 3);
	canvas->Clear(0, 0, 6, 3, 0x40, 0);
	canvas->DrawTexture(pic, 2, 1, DrawTag_Translation, &shortmap, DrawTag_End);
	EXPECT_EQ(CanvasText(canvas.Get()),
		"40 40 40 40 40 40\n"
		"40 31 12 13 40 40\n"
		"40 21 40 23 40 40\n");
	// Past the table's end: every index beyond it draws as itself.
	TestTexture high({ { 0x20, 0x80, 0xFF } });
	canvas->DrawTexture(&high, 0, 0, DrawTag_Translation, &shortmap, DrawTag_End);
	EXPECT_EQ(CanvasText(canvas.Get(), 0, 0, 3, 1), "20 80 ff\n");
}

TEST_F(DrawTest, FillBorderOnWideScreens)
{
	ScopedCanvas canvas(16, 9);
	canvas->Clear(0, 0, 16, 9, 0x50, 0);
	// The area is 9 * 4 / 3 = 12 columns wide, so the bars take columns 0, 1, 14 and 15.
	canvas->FillBorder(nullptr);
	// 16:9: the 4:3 area is 12 wide; two columns of bars on each side.
	EXPECT_EQ(CanvasText(canvas.Get(), 0, 0, 16, 1),
		" .  . 50 50 50 50 50 50 50 50 50 50 50 50  .  .\n") << "cleared to the nearest black, index 0 here";
}

// The hook is a plain function without arguments, so its count has to be kept in a global.
int PicturesDrawn;
void CountPicture()
{
	PicturesDrawn++;
}

// Every picture that gets past its tag list is followed by the hook, whether or not any pixel of
// it shows; a list that draws nothing at all is not.
TEST_F(DrawTest, EachPictureIsFollowedByTheHook)
{
	struct Case { const char *what; int tag, value; int calls; };
	// In the first case DrawTag_End is itself the tag, so the parser stops there and does not read
	// the rest. A width of 0 makes the parser refuse the list, which is why the hook is not
	// called.
	const Case cases[] = {
		{ "drawn", DrawTag_End, 0, 1 },
		{ "outside the canvas", DrawTag_LeftOffset, 100, 1 },
		{ "in an invisible style", DrawTag_Alpha, 0, 1 },
		{ "of no size", DrawTag_DestWidth, 0, 0 },
	};
	// The hook is global, so the earlier one is put back at the end to keep other tests from
	// counting here.
	void (*saved)() = V_PictureDrawnHook;
	V_PictureDrawnHook = CountPicture;
	ScopedCanvas canvas(6, 3);
	for (const Case &c : cases)
	{
		PicturesDrawn = 0;
		canvas->DrawTexture(pic, 2, 1, c.tag, c.value, DrawTag_End);
		EXPECT_EQ(PicturesDrawn, c.calls) << c.what;
	}
	V_PictureDrawnHook = saved;
}

}

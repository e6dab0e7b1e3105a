// Tests of the view border: the border flat, the frame of patches and the refresh counters.

#include <gtest/gtest.h>

#include "c_cvars.h"
#include "sbar.h"
#include "gi.h"
#include "g_level.h"
#include "r_main.h"
#include "textures.h"
#include "v_video.h"
#include "support/canvas2d.h"

using namespace testsupport;

// Exercises the drawing around a reduced view on small canvases. The fixture registers one flat
// and eight patches, each filled with its own palette index, so a pixel read back tells which
// piece painted it. The view rectangle, the settings, the refresh counters and the texture manager
// are globals: tests set the ones they need, and TearDown puts them back or clears them.
EXTERN_CVAR(Int, r_bordertexture);

namespace
{

// The textures are handed to TexMan and the fixture does not delete them itself; TearDown empties
// the manager instead.
class BorderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
		TexMan.Init();
		// A 4 x 4 flat of index 0x30 under the first border flat's name, and the frame's patches.
		flat = new TestTexture(std::vector<std::vector<BYTE>>(4, std::vector<BYTE>(4, 0x30)), "FLOOR7_1");
		flat->UseType = TEXUSE_Flat;
		TexMan.AddTexture(flat);
		// Each patch its own index, 0x50 for the top edge up to 0x57 for the bottom-right corner.
		BYTE index = 0x50;
		// The order of the names fixes the indices: edges top, bottom, left, right are 0x50 to
		// 0x53, corners 0x54 to 0x57. The expected pixels in the tests depend on it.
		for (const char *name : { "brdr_t", "brdr_b", "brdr_l", "brdr_r", "brdr_tl", "brdr_tr", "brdr_bl", "brdr_br" })
		{
			TestTexture *p = new TestTexture(std::vector<std::vector<BYTE>>(2, std::vector<BYTE>(2, index++)), name);
			TexMan.AddTexture(p);
		}
		// TearDown reads these back by position, so both lists must keep the same order.
		saved = { viewwindowx, viewwindowy, viewwidth, viewheight, setblocks, ST_Y };
		r_bordertexture = 1;
		CopyBorder(gameinfo.Border, TolmBorder);
	}
	void TearDown() override
	{
		viewwindowx = saved[0]; viewwindowy = saved[1]; viewwidth = saved[2]; viewheight = saved[3];
		setblocks = saved[4]; ST_Y = saved[5];
		r_bordertexture = 50;
		// A count left pending would make a later V_RefreshViewBorder draw when its test does not
		// expect it.
		BorderNeedRefresh = BorderTopRefresh = 0;
		gameinfo.Border = gameborder_t();
		TexMan.DeleteAll();
	}
	std::vector<int> saved;
	TestTexture *flat;
};

TEST_F(BorderTest, ReducedViewGetsFlatAndFrame)
{
	ScopedScreen scr(24, 20);
	// The view covers columns 8 to 15 and rows 6 to 11, and the status bar starts at row 16.
	viewwindowx = 8; viewwindowy = 6; viewwidth = 8; viewheight = 6; setblocks = 5; ST_Y = 16;
	V_SetBorderNeedRefresh();
	EXPECT_EQ(BorderNeedRefresh, 1);
	V_RefreshViewBorder();
	EXPECT_EQ(BorderNeedRefresh, 0);
	auto at = [&](int x, int y) { return int(scr->GetBuffer()[y * scr->GetPitch() + x]); };
	EXPECT_EQ(at(0, 0), 0x30) << "the flat above the view";
	EXPECT_EQ(at(23, 15), 0x30) << "and beside and below it, down to the status bar";
	EXPECT_EQ(at(0, 16), 0) << "not over the status bar";
	EXPECT_EQ(at(10, 5), 0x50) << "the top patch just above the view";
	EXPECT_EQ(at(7, 8), 0x52) << "the left patch beside it";
	EXPECT_EQ(at(10, 8), 0) << "the view itself is left alone";
}

// Each row: a pixel and the index it must show, with what put it there.
struct PixelCase { int x, y, expected; const char *what; };

static void ExpectPixels(DCanvas *canvas, const std::vector<PixelCase> &cases)
{
	for (const PixelCase &c : cases)
	{
		// Rows are found through the pitch, which may be larger than the width. EXPECT rather than
		// ASSERT lets one run report each wrong pixel.
		EXPECT_EQ(int(canvas->GetBuffer()[c.y * canvas->GetPitch() + c.x]), c.expected)
			<< c.what << " at (" << c.x << ", " << c.y << ")";
	}
}

TEST_F(BorderTest, FramePutsEachPatchInItsPlace)
{
	ScopedScreen scr(32, 32);
	// The corners reach out by the record's offset, 8, from the framed rectangle.
	V_DrawFrame(10, 10, 8, 6);
	// The rectangle spans columns 10 to 17 and rows 10 to 15, so the 2-pixel edges lie just
	// outside it. The offset moves the left and top corners to 10 - 8 = 2, while the right and
	// bottom ones start at 10 + 8 = 18 and 10 + 6 = 16.
	ExpectPixels(scr.Get(), {
		{ 10, 8, 0x50, "top edge from the left" }, { 17, 9, 0x50, "top edge to the right" },
		{ 12, 16, 0x51, "bottom edge" }, { 12, 18, 0, "nothing below the bottom edge" },
		{ 8, 10, 0x52, "left edge" }, { 9, 15, 0x52, "left edge to the bottom" },
		{ 18, 10, 0x53, "right edge" }, { 19, 15, 0x53, "right edge to the bottom" },
		{ 2, 2, 0x54, "top-left corner" }, { 18, 2, 0x55, "top-right corner" },
		{ 2, 16, 0x56, "bottom-left corner" }, { 18, 16, 0x57, "bottom-right corner" },
		{ 12, 12, 0, "inside the frame" },
	});
}

TEST_F(BorderTest, TopStripAroundAViewReachingIntoIt)
{
	ScopedScreen scr(24, 40);
	viewwindowx = 8; viewwindowy = 10; viewwidth = 8; viewheight = 20; setblocks = 5;
	V_DrawTopBorder();
	// The flat ends after row 33, but the side edges go one row further: the patch starting at row
	// 34 is cut at row 35.
	ExpectPixels(scr.Get(), {
		{ 4, 33, 0x30, "flat left of the view, 34 rows" }, { 4, 34, 0, "and no more" },
		{ 10, 7, 0x30, "flat above the view" }, { 10, 9, 0x50, "top edge just above the view" },
		{ 20, 33, 0x30, "flat right of the view" },
		{ 7, 12, 0x52, "left edge" }, { 7, 34, 0x52, "left edge down to row 35" }, { 7, 35, 0, "not past it" },
		{ 16, 12, 0x53, "right edge" }, { 17, 34, 0x53, "right edge down to row 35" },
		{ 0, 2, 0x54, "top-left corner" }, { 16, 2, 0x55, "top-right corner" },
		{ 10, 12, 0, "the view itself" },
	});
}

TEST_F(BorderTest, OutOfRangeSettingClearsToIndexZero)
{
	ScopedScreen scr(24, 20);
	// Index 9 marks untouched pixels, so reading 0 shows that the draw really cleared them.
	scr->Clear(0, 0, 24, 20, 9, 0);
	viewwindowx = 8; viewwindowy = 6; viewwidth = 8; viewheight = 6; setblocks = 5; ST_Y = 20;
	for (int value : { 24, 49, 51 })
	{
		r_bordertexture = value;
		V_DrawBorder(0, 0, 4, 4);
		EXPECT_EQ(scr->GetBuffer()[0], 0) << "r_bordertexture " << value;
		scr->Clear(0, 0, 24, 20, 9, 0);
	}
}

TEST_F(BorderTest, TheMapsBorderTextureComesFirst)
{
	ScopedScreen scr(24, 20);
	level_info_t *savedinfo = level.info;
	level_info_t info;
	info.BorderTexture = "FLOOR7_1";
	level.info = &info;
	r_bordertexture = 30;		// no flat of its own
	V_DrawBorder(0, 0, 4, 4);
	EXPECT_EQ(scr->GetBuffer()[0], 0x30) << "the map's border texture, whatever the setting says";
	info.BorderTexture = "";
	V_DrawBorder(0, 0, 4, 4);
	EXPECT_EQ(scr->GetBuffer()[0], 0) << "a map without one leaves the choice to the setting";
	// The info record lives on this stack, so the global pointer has to go back before the test
	// returns. The checks above do not stop the test, so this line is reached even when one fails.
	level.info = savedinfo;
}

TEST_F(BorderTest, TopStripAndFullWidthViews)
{
	ScopedScreen scr(24, 40);
	// The view starts at row 36, below the strip of 34 rows, so the strip is not split around it.
	viewwindowx = 4; viewwindowy = 36; viewwidth = 16; viewheight = 2; setblocks = 5;
	V_DrawTopBorder();
	EXPECT_EQ(scr->GetBuffer()[33 * scr->GetPitch() + 10], 0x30) << "one fill of 34 rows";
	EXPECT_EQ(scr->GetBuffer()[34 * scr->GetPitch() + 10], 0);

	scr->Clear(0, 0, 24, 40, 0, 0);
	viewwidth = 24; viewwindowx = 0;
	// Unequal counts show that one call takes one off each counter.
	BorderNeedRefresh = 2;
	BorderTopRefresh = 1;
	V_RefreshViewBorder();
	EXPECT_EQ(BorderNeedRefresh, 1);
	EXPECT_EQ(BorderTopRefresh, 0) << "the counters count down";
	EXPECT_EQ(scr->GetBuffer()[0], 0) << "but a full-width view draws no border";
}

}

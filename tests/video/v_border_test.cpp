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

EXTERN_CVAR(Int, r_bordertexture);

namespace
{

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
		for (const char *name : { "brdr_t", "brdr_b", "brdr_l", "brdr_r", "brdr_tl", "brdr_tr", "brdr_bl", "brdr_br" })
		{
			TestTexture *p = new TestTexture(std::vector<std::vector<BYTE>>(2, std::vector<BYTE>(2, 0x50)), name);
			TexMan.AddTexture(p);
		}
		saved = { viewwindowx, viewwindowy, viewwidth, viewheight, setblocks, ST_Y };
		r_bordertexture = 1;
		CopyBorder(gameinfo.Border, TolmBorder);
	}
	void TearDown() override
	{
		viewwindowx = saved[0]; viewwindowy = saved[1]; viewwidth = saved[2]; viewheight = saved[3];
		setblocks = saved[4]; ST_Y = saved[5];
		r_bordertexture = 50;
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
	EXPECT_EQ(at(7, 8), 0x50) << "the left patch beside it";
	EXPECT_EQ(at(10, 8), 0) << "the view itself is left alone";
}

TEST_F(BorderTest, OutOfRangeSettingClearsToIndexZero)
{
	ScopedScreen scr(24, 20);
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
	level.info = savedinfo;
}

TEST_F(BorderTest, TopStripAndFullWidthViews)
{
	ScopedScreen scr(24, 40);
	viewwindowx = 4; viewwindowy = 36; viewwidth = 16; viewheight = 2; setblocks = 5;
	V_DrawTopBorder();
	EXPECT_EQ(scr->GetBuffer()[33 * scr->GetPitch() + 10], 0x30) << "one fill of 34 rows";
	EXPECT_EQ(scr->GetBuffer()[34 * scr->GetPitch() + 10], 0);

	scr->Clear(0, 0, 24, 40, 0, 0);
	viewwidth = 24; viewwindowx = 0;
	BorderNeedRefresh = 2;
	BorderTopRefresh = 1;
	V_RefreshViewBorder();
	EXPECT_EQ(BorderNeedRefresh, 1);
	EXPECT_EQ(BorderTopRefresh, 0) << "the counters count down";
	EXPECT_EQ(scr->GetBuffer()[0], 0) << "but a full-width view draws no border";
}

}

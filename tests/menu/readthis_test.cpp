// The help screens: pages in order with their fades, the map's own picture, and the keys that
// leave them.

#include <string>

#include <gtest/gtest.h>

#include "d_event.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "menu.h"
#include "support/consolecapture.h"
#include "support/menufixture.h"
#include "support/startedconsole.h"
#include "support/texturefixture.h"
#include "textures.h"
#include "v_video.h"

using namespace testsupport;

namespace
{

class ReadThisTest : public MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		Load({});
		TexMan.Init();
		// Pages of distinct solid colours, so a frame tells which page shows.
		TexMan.AddTexture(NewSolidTexture("HELP1", TEXUSE_Graphic, 320, 200, 10));
		TexMan.AddTexture(NewSolidTexture("HELP2", TEXUSE_Graphic, 320, 200, 20));
		TexMan.AddTexture(NewSolidTexture("MAPHELP", TEXUSE_Graphic, 320, 200, 30));
		gameinfo.InfoPages.Clear();
		gameinfo.InfoPages.Push("HELP1");
		gameinfo.InfoPages.Push("HELP2");
		savedInfo = level.info;
		level.info = nullptr;
		gametic = 100;
	}
	void TearDown() override
	{
		level.info = savedInfo;
		gameinfo.InfoPages.Clear();
		gametic = 0;
		MenuTest::TearDown();
		TexMan.DeleteAll();
	}
	DReadThisMenu *Open()
	{
		ScopedStartedConsole started;
		RunConsole("menu_help");
		return dynamic_cast<DReadThisMenu *>(DMenu::CurrentMenu);
	}
	// The palette index in the middle of the screen after drawing the menu.
	int Centre(DReadThisMenu *menu)
	{
		menu->Drawer();
		return screen->Get()->GetBuffer()[100 * screen->Get()->GetPitch() + 160];
	}
	// The palette index that black dims to.
	int Black()
	{
		screen->Get()->Dim(0, 1.0f, 0, 0, 320, 200);
		return screen->Get()->GetBuffer()[100 * screen->Get()->GetPitch() + 160];
	}
	level_info_t *savedInfo = nullptr;
};

TEST_F(ReadThisTest, PagesFollowEachOtherWithFades)
{
	DReadThisMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	EXPECT_FALSE(menu->DimAllowed());
	EXPECT_EQ(menu->page, 1);
	EXPECT_EQ(Centre(menu), Black()) << "the first page fades in from black";
	// Each row: tics since the page began and the opacity, 16.16.
	const std::pair<int, int> fades[] = { { 0, 0 }, { 1, 5957 }, { 5, 29789 }, { 11, 65536 }, { 40, 65536 } };
	for (const auto &f : fades)
	{
		gametic = 100 + f.first;
		EXPECT_EQ(menu->Opacity(), f.second) << f.first << " tics";
	}
	EXPECT_EQ(Centre(menu), 10);

	PressGUIKey(GK_RETURN);
	EXPECT_EQ(menu->page, 2);
	EXPECT_EQ(menu->pageTic, gametic);
	EXPECT_EQ(Centre(menu), 10) << "the next page fades in over the last";
	gametic += 11;
	EXPECT_EQ(Centre(menu), 20);
	PressGUIKey(GK_RETURN);
	EXPECT_EQ(DMenu::CurrentMenu, nullptr) << "past the last page the menu closes";
}

TEST_F(ReadThisTest, TheMapsOwnPictureIsTheOnlyPage)
{
	level_info_t info;
	info.F1Pic = "MAPHELP";
	level.info = &info;
	DReadThisMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	gametic += 11;
	EXPECT_EQ(Centre(menu), 30);
	menu->MouseEvent(MouseClick, 10, 10);
	EXPECT_EQ(DMenu::CurrentMenu, nullptr);
	level.info = nullptr;
}

TEST_F(ReadThisTest, WithoutPagesTheScreenIsBlackAndEnterLeaves)
{
	gameinfo.InfoPages.Clear();
	DReadThisMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	gametic += 20;
	EXPECT_EQ(Centre(menu), Black());
	PressGUIKey(GK_RETURN);
	EXPECT_EQ(DMenu::CurrentMenu, nullptr);
	menu = Open();
	ASSERT_NE(menu, nullptr);
	PressGUIKey(GK_ESCAPE);
	EXPECT_EQ(DMenu::CurrentMenu, nullptr) << "the back key leaves at once";
}

}

// The screen mode menu over a video layer that lists a fixed set of modes: the rows three modes
// wide, the ratio filter and its variables, the cursor keeping its column, setting a mode with
// Enter and trying one with T until the old mode comes back, and the drawn menu.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "c_cvars.h"
#include "d_event.h"
#include "d_main.h"
#include "i_timer.h"
#include "menu.h"
#include "optionmenuitems.h"
#include "support/consolecapture.h"
#include "support/eventqueue.h"
#include "support/menufixture.h"
#include "support/startedconsole.h"
#include "v_video.h"
#include "videomenu.h"

using namespace testsupport;

EXTERN_CVAR(Int, menu_screenratios);
EXTERN_CVAR(Bool, vid_tft);
EXTERN_CVAR(Int, vid_defwidth);
EXTERN_CVAR(Int, vid_defheight);
EXTERN_CVAR(Int, vid_defbits);

namespace
{

// A video layer with a list of 8-bit modes; the last one is letterboxed when asked.
class ListVideo : public IVideo
{
public:
	EDisplayType GetDisplayType() override { return DISPLAY_Both; }
	void SetWindowedScale(float) override {}
	DFrameBuffer *CreateFrameBuffer(int, int, bool, DFrameBuffer *) override { return nullptr; }
	void StartModeIterator(int bits, bool) override
	{
		at = 0;
		listing = bits == 8;
	}
	bool NextMode(int *w, int *h, bool *letterbox) override
	{
		if (!listing || at >= modes.size())
		{
			return false;
		}
		*w = modes[at].first;
		*h = modes[at].second;
		*letterbox = lastLetterbox && at + 1 == modes.size();
		++at;
		return true;
	}
	std::vector<std::pair<int, int>> modes;
	bool lastLetterbox = false;
	size_t at = 0;
	bool listing = false;
};

int FakeTime;
int GetFakeTime(bool)
{
	return FakeTime;
}

const char *const ModeMenu = R"(
	OptionMenuSettings { Linespacing 8 }
	OptionValue "Ratios" { -1, "All" 0, "4:3" 1, "16:9" 2, "16:10" 3, "17:10" }
	OptionValue "RatiosTFT" { -1, "All" 0, "4:3" 1, "16:9" 2, "16:10" 3, "17:10" 4, "5:4" }
	OptionMenu "VideoModeMenu"
	{
		Class "VideoModeMenu"
		Title "Modes"
		Option "Ratio", "menu_screenratios", "RatiosTFT"
		ScreenResolution "res_0"
		ScreenResolution "res_1"
		ScreenResolution "res_2"
		StaticTextSwitchable "Enter sets", "", "VMEnterText"
		StaticTextSwitchable "T tests", "Wait", "VMTestText"
	}
)";

class VideoMenuTest : public MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		savedVideo = Video;
		Video = &video;
		savedTime = I_GetTime;
		I_GetTime = GetFakeTime;
		FakeTime = 1000;
		savedBits = DisplayBits;
		DisplayBits = 8;
		video.modes = { { 320, 200 }, { 640, 480 }, { 800, 600 }, { 1280, 720 }, { 1920, 1080 }, { 1280, 1024 } };
		Load({ ModeMenu });
		vid_tft = true;
		menu_screenratios = -1;
		M_InitVideoModesMenu();
	}
	void TearDown() override
	{
		M_ClearMenus();
		testingmode = 0;
		setmodeneeded = false;
		ClearEvents();
		menu_screenratios = -1;
		vid_tft = true;
		DisplayBits = savedBits;
		I_GetTime = savedTime;
		Video = savedVideo;
		MenuTest::TearDown();
	}
	FOptionMenuItem *Row(int i)
	{
		static const FName names[] = { NAME_res_0, NAME_res_1, NAME_res_2 };
		return GetVideoModeMenu()->GetItem(names[i]);
	}
	// The three texts of a row, joined by "|".
	std::string Texts(int i)
	{
		std::string all;
		for (int j = 0; j < 3; ++j)
		{
			char buf[32];
			EXPECT_TRUE(Row(i)->GetString(SRL_Text + j, buf, sizeof(buf)));
			all += (j > 0 ? "|" : "") + std::string(buf);
		}
		return all;
	}
	int Selection(int i)
	{
		int v = -9;
		Row(i)->GetValue(SRL_Selection, &v);
		return v;
	}
	DVideoModeMenu *Open()
	{
		M_StartControlPanel(false);
		M_SetMenu(NAME_VideoModeMenu);
		return dynamic_cast<DVideoModeMenu *>(DMenu::CurrentMenu);
	}

	ListVideo video;
	IVideo *savedVideo = nullptr;
	int (*savedTime)(bool) = nullptr;
	int savedBits = 8;
};

TEST_F(VideoMenuTest, ModesFillTheRowsThreeWideAndTheCurrentOneIsMarked)
{
	video.lastLetterbox = true;
	M_RefreshModesList();
	EXPECT_EQ(Texts(0), "320x200|640x480|800x600");
	EXPECT_EQ(Texts(1), "1280x720|1920x1080|1280x1024\x1c" "E LB");
	EXPECT_EQ(Texts(2), "||");
	EXPECT_EQ(Selection(0), 0) << "the screen's own 320x200";
	EXPECT_TRUE(Row(1)->Selectable());
	EXPECT_FALSE(Row(2)->Selectable()) << "a row without modes is skipped";

	char small[4];
	EXPECT_TRUE(Row(0)->GetString(SRL_Text + 1, small, sizeof(small)));
	EXPECT_STREQ(small, "640");
	EXPECT_FALSE(Row(0)->GetString(SRL_Text + 3, small, sizeof(small)));
	EXPECT_FALSE(Row(0)->SetValue(0x30005, 1));
}

// Each row: the value given to menu_screenratios, whether the display is a flat panel, the value
// stored, the first two rows of modes that result and whether the screen's 320x200 is marked.
// 320x200 is a 4:3 mode; 1280x1024 is 5:4 only on flat panels.
static const struct { int set; bool tft; int stored; const char *row0, *row1; bool marked; } ratioCases[] = {
	{ 1, true, 1, "1280x720|1920x1080|", "||", false },
	{ 0, true, 0, "320x200|640x480|800x600", "||", true },
	{ 2, true, 2, "||", "||", false },
	{ 4, true, 4, "1280x1024||", "||", false },
	{ 7, true, -1, "320x200|640x480|800x600", "1280x720|1920x1080|1280x1024", true },
	{ -2, true, -1, "320x200|640x480|800x600", "1280x720|1920x1080|1280x1024", true },
	{ 4, false, 0, "320x200|640x480|800x600", "1280x1024||", true },
};

TEST_F(VideoMenuTest, TheRatioVariableFiltersTheModes)
{
	ScopedStartedConsole started;
	for (const auto &c : ratioCases)
	{
		RunConsole("menu_screenratios -1");
		RunConsole(std::string("vid_tft ") + (c.tft ? "1" : "0"));
		// Marking the current mode puts the cursor on it; a mode filtered out marks nothing.
		Row(0)->SetValue(SRL_Selection, 2);
		RunConsole("menu_screenratios " + std::to_string(c.set));
		EXPECT_EQ(*menu_screenratios, c.stored) << "set " << c.set << " tft " << c.tft;
		EXPECT_EQ(Texts(0), c.row0) << "set " << c.set << " tft " << c.tft;
		EXPECT_EQ(Texts(1), c.row1) << "set " << c.set << " tft " << c.tft;
		EXPECT_EQ(Selection(0), c.marked ? 0 : 2) << "set " << c.set << " tft " << c.tft;
	}
}

TEST_F(VideoMenuTest, TurningFlatPanelsOffSwitchesTheRatioList)
{
	ScopedStartedConsole started;
	RunConsole("vid_tft 1");
	RunConsole("menu_screenratios 4");
	ASSERT_EQ(*menu_screenratios, 4);
	RunConsole("vid_tft 0");
	// 5:4 is not in the plain list: the row re-reads its value against it and takes the first entry.
	EXPECT_EQ(*menu_screenratios, -1);
}

TEST_F(VideoMenuTest, TheCursorKeepsItsColumnUpAndDown)
{
	video.modes = { { 320, 200 }, { 640, 480 }, { 800, 600 }, { 1024, 768 } };
	DVideoModeMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	FOptionMenuDescriptor *d = menu->GetDescriptor();
	d->selectedItem = 1;	// res_0
	PressGUIKey(GK_RIGHT);
	PressGUIKey(GK_RIGHT);
	EXPECT_EQ(Selection(0), 2);
	PressGUIKey(GK_RIGHT);
	EXPECT_EQ(Selection(0), 0) << "wraps past the last mode";
	PressGUIKey(GK_LEFT);
	EXPECT_EQ(Selection(0), 2) << "and back";
	PressGUIKey(GK_DOWN);
	EXPECT_EQ(d->selectedItem, 2);
	EXPECT_EQ(Selection(1), 2) << "the column comes along";
	menu->Ticker();
	EXPECT_EQ(Selection(1), 0) << "a row with one mode puts it on that mode at the next tic";
	PressGUIKey(GK_UP);
	EXPECT_EQ(Selection(0), 0);
}

TEST_F(VideoMenuTest, EnterSetsAModeThatBecomesTheDefault)
{
	DVideoModeMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	menu->GetDescriptor()->selectedItem = 1;
	PressGUIKey(GK_RIGHT);
	PostKey(EV_GUI_Event, EV_GUI_KeyDown, GK_RETURN);
	EXPECT_TRUE(setmodeneeded);
	EXPECT_EQ(NewWidth, 640);
	EXPECT_EQ(NewHeight, 480);
	EXPECT_EQ(NewBits, 8);
	EXPECT_EQ(testingmode, 1);
	// The next event pass makes the screen's mode the default. The test screen stays 320x200.
	vid_defwidth = 1;
	D_ProcessEvents();
	EXPECT_EQ(testingmode, 0);
	EXPECT_EQ(*vid_defwidth, 320);
	EXPECT_EQ(*vid_defheight, 200);
	EXPECT_EQ(*vid_defbits, 8);
}

TEST_F(VideoMenuTest, TTriesAModeForFiveSecondsThenTheOldOneReturns)
{
	DVideoModeMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	menu->GetDescriptor()->selectedItem = 1;
	PressGUIKey(GK_RIGHT);
	PressGUIKey(GK_RIGHT);
	PostKey(EV_GUI_Event, EV_GUI_KeyDown, 't');
	EXPECT_TRUE(setmodeneeded);
	EXPECT_EQ(NewWidth, 800);
	EXPECT_EQ(NewHeight, 600);
	EXPECT_EQ(testingmode, 1000 + 175);
	ASSERT_NE(GetVideoModeMenu()->GetItem(NAME_VMEnterText), nullptr);

	// Keys typed during the test wait in the queue.
	setmodeneeded = false;
	PostKey(EV_GUI_Event, EV_GUI_KeyDown, GK_DOWN);
	FakeTime = 1000 + 174;
	D_ProcessEvents();
	EXPECT_EQ(testingmode, 1175);
	FakeTime = 1000 + 175;
	D_ProcessEvents();
	EXPECT_EQ(testingmode, 0);
	EXPECT_TRUE(setmodeneeded);
	EXPECT_EQ(NewWidth, 320) << "the old mode comes back";
	EXPECT_EQ(NewHeight, 200);
	D_ProcessEvents();
	EXPECT_EQ(menu->GetDescriptor()->selectedItem, 2) << "the waiting Down arrives afterwards";
}

TEST_F(VideoMenuTest, RowsWithoutAModeRequestNothing)
{
	DVideoModeMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	menu->GetDescriptor()->selectedItem = 0;	// the ratio row
	PostKey(EV_GUI_Event, EV_GUI_KeyDown, 'T');
	EXPECT_FALSE(setmodeneeded);
	EXPECT_EQ(testingmode, 0);

	// A press on an empty column, then Enter.
	video.modes = { { 320, 200 } };
	M_RefreshModesList();
	menu->GetDescriptor()->selectedItem = 1;
	Row(0)->SetValue(SRL_Selection, 2);
	M_SetVideoMode();
	EXPECT_FALSE(setmodeneeded) << "no 0 by 0 screen";
	EXPECT_EQ(testingmode, 0);
}

TEST_F(VideoMenuTest, TheMenuIsDrawnWithTheTestPrompt)
{
	DVideoModeMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	menu->GetDescriptor()->selectedItem = 2;
	PostKey(EV_GUI_Event, EV_GUI_KeyDown, 't');
	ASSERT_GT(testingmode, 1);
	screen->Get()->Clear(0, 0, 320, 200, 0, 0);
	menu->Drawer();
	ExpectGoldenFrame(screen->Get(), "videomodemenu");
}

TEST_F(VideoMenuTest, TheConsoleOpensTheMenu)
{
	ScopedStartedConsole started;
	RunConsole("menu_video");
	EXPECT_NE(dynamic_cast<DVideoModeMenu *>(DMenu::CurrentMenu), nullptr);
}

}

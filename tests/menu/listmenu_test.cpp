// List menus: selection, hotkeys, centring, the mouse, the text cursor and the drawn main menu.

#include <string>

#include <gtest/gtest.h>

#include "d_event.h"
#include "menu.h"
#include "support/menufixture.h"
#include "v_video.h"

using namespace testsupport;

namespace
{

// These tests load small menu definitions, open the menu and then drive it with menu keys, posted
// GUI events or direct drawing. Most check the descriptor's selectedItem, which the menu changes
// as it handles input; the drawing tests compare what lands on the screen canvas instead.
// Definitions must be loaded before the menu is set by name, and the drawing tests set
// DMenu::MenuTime first where the picture depends on it.
class ListMenuTest : public MenuTest
{
protected:
	// Gives null when the current menu is not a DListMenu, so callers assert on the result before
	// using it.
	DListMenu *Open(const std::string &def, const char *name = "M")
	{
		Load({ def });
		M_StartControlPanel(false);
		M_SetMenu(name);
		return dynamic_cast<DListMenu *>(DMenu::CurrentMenu);
	}
};

TEST_F(ListMenuTest, UpAndDownWrapAndSkipWhatCannotBeSelected)
{
	DListMenu *menu = Open(R"(ListMenu "M" { Font "BIGFONT" Linespacing 10
		StaticText 0, 0, "t" TextItem "a", "a", "X" StaticText 0, 0, "u" TextItem "b", "b", "X" })");
	ASSERT_NE(menu, nullptr);
	// Items count from 0 with the static texts included: "t" is 0, "a" 1, "u" 2 and "b" 3, so only
	// 1 and 3 can be selected.
	FListMenuDescriptor *d = menu->GetDescriptor();
	EXPECT_EQ(d->selectedItem, 1);
	menu->MenuEvent(MenuKeyDown, false);
	EXPECT_EQ(d->selectedItem, 3);
	menu->MenuEvent(MenuKeyDown, false);
	EXPECT_EQ(d->selectedItem, 1) << "past the last item to the first selectable one";
	menu->MenuEvent(MenuKeyUp, false);
	EXPECT_EQ(d->selectedItem, 3);
	d->selectedItem = -1;
	menu->MenuEvent(MenuKeyDown, false);
	EXPECT_EQ(d->selectedItem, 1) << "from no selection down starts at the top";
	d->selectedItem = -1;
	EXPECT_TRUE(menu->MenuEvent(MenuKeyEnter, false)) << "enter without a selection is still taken";
	EXPECT_EQ(CurrentMenuName(), "M");
}

// With no selectable item, a search that only stopped on finding one would loop forever; each key
// must return, and still count as handled.
TEST_F(ListMenuTest, MenusWithNothingToSelectEndTheirSearch)
{
	DListMenu *empty = Open(R"(ListMenu "M" { })");
	ASSERT_NE(empty, nullptr);
	EXPECT_TRUE(empty->MenuEvent(MenuKeyDown, false));
	EXPECT_TRUE(empty->MenuEvent(MenuKeyUp, false));
	DListMenu *statics = Open(R"(ListMenu "M" { Font "BIGFONT" StaticText 0, 0, "a" StaticText 0, 0, "b" })");
	ASSERT_NE(statics, nullptr);
	EXPECT_TRUE(statics->MenuEvent(MenuKeyDown, false));
	EXPECT_TRUE(statics->MenuEvent(MenuKeyUp, false));
	EXPECT_TRUE(statics->MenuEvent(MenuKeyEnter, false));
}

TEST_F(ListMenuTest, HotkeysSearchOnFromTheSelection)
{
	DListMenu *menu = Open(R"(ListMenu "M" { Font "BIGFONT" Linespacing 10
		TextItem "A", "n", "X" TextItem "B", "N", "X" TextItem "C", "c", "X" })");
	ASSERT_NE(menu, nullptr);
	FListMenuDescriptor *d = menu->GetDescriptor();
	d->selectedItem = 1;
	// The search starts after the selection and ignores case: from item 1 it passes item 2 ("c"),
	// wraps and takes item 0, although item 1 has the same hotkey.
	PressGUIKey('N');
	EXPECT_EQ(d->selectedItem, 0) << "the search wraps past the end";
	PressGUIKey('n');
	EXPECT_EQ(d->selectedItem, 1);
	PressGUIKey('z');
	EXPECT_EQ(d->selectedItem, 1);
}

TEST_F(ListMenuTest, CentringGivesEveryItemOneLeftEdge)
{
	DListMenu *menu = Open(R"(ListMenu "M" { Font "BIGFONT" Linespacing 10 Centermenu Selector "NOSEL", -32, 0
		TextItem "ab", "a", "X" TextItem "abcdefghijklmn", "b", "X" })");
	ASSERT_NE(menu, nullptr);
	FListMenuDescriptor *d = menu->GetDescriptor();
	int wide = d->items[1]->GetWidth();
	ASSERT_GT(wide, 32);
	EXPECT_EQ(d->items[0]->GetX(), d->items[1]->GetX());
	// The selector's offset of -32 counts as part of the menu's width. For a widest item of 100,
	// the 132 units centred on 160 start at 94, and the text starts 32 further in, at 126.
	EXPECT_EQ(d->items[1]->GetX(), 160 - (wide + 32) / 2 + 32);
}

TEST_F(ListMenuTest, TheMouseSelectsOnPressAndActivatesOnRelease)
{
	Load({ R"(ListMenu "M" { Font "BIGFONT" Linespacing 10 Position 100, 50 MouseWindow 90, 200
		TextItem "A", "a", "Sub" TextItem "B", "b", "Sub" }
		ListMenu "Sub" { })" });
	M_StartControlPanel(false);
	M_SetMenu("M");
	DListMenu *menu = dynamic_cast<DListMenu *>(DMenu::CurrentMenu);
	ASSERT_NE(menu, nullptr);
	FListMenuDescriptor *d = menu->GetDescriptor();
	PostKey(EV_GUI_Event, EV_GUI_MouseMove, 150);	// data2 is 0: above the items
	EXPECT_EQ(d->selectedItem, -1) << "off every item nothing is selected";
	event_t ev = {};
	ev.type = EV_GUI_Event;
	ev.subtype = EV_GUI_LButtonDown;
	ev.data1 = 80;
	// Rows start at y 50 and are 10 apart, so 62 falls in the second one, item 1. Only x decides
	// the first press: 80 lies left of the window's edge at 90.
	ev.data2 = 62;
	M_Responder(&ev);
	EXPECT_EQ(d->selectedItem, -1) << "outside the mouse window";
	ev.data1 = 150;
	M_Responder(&ev);
	EXPECT_EQ(d->selectedItem, 1);
	EXPECT_EQ(CurrentMenuName(), "M");
	ev.subtype = EV_GUI_LButtonUp;
	M_Responder(&ev);
	EXPECT_EQ(CurrentMenuName(), "Sub");
}

TEST_F(ListMenuTest, StaticItemsWithNegativeYSitBelowTheRealTop)
{
	DListMenu *menu = Open(R"(ListMenu "M" { Font "BIGFONT" StaticText 160, -10, "x" })");
	ASSERT_NE(menu, nullptr);
	menu->Drawer();
	std::string area = DrawnArea(screen->Get());
	// Takes the second number of the area's first line, the top edge: y -10 has to be drawn at 10.
	EXPECT_EQ(area.substr(0, area.find('\n')).substr(area.find(' ') + 1, 2), "10") << area.substr(0, 20);
}

TEST_F(ListMenuTest, TheTextCursorBlinksSixTicsInEight)
{
	DListMenu *menu = Open(R"(ListMenu "M" { Font "BIGFONT" Linespacing 10 Position 100, 50 TextItem "A", "a", "X" })");
	ASSERT_NE(menu, nullptr);
	DMenu::MenuTime = 5;
	menu->Drawer();
	std::string shown = DrawnArea(screen->Get());
	// Without clearing, the cursor from the first drawing would remain and the two areas could not
	// differ.
	screen->Get()->Clear(0, 0, 320, 200, 0, 0);
	DMenu::MenuTime = 6;
	menu->Drawer();
	std::string hidden = DrawnArea(screen->Get());
	EXPECT_NE(shown, hidden);
	screen->Get()->Clear(0, 0, 320, 200, 0, 0);
	// Tic 8 begins the next cycle, so it must match tic 5, while tic 6 falls in the hidden part.
	DMenu::MenuTime = 8;
	menu->Drawer();
	EXPECT_EQ(DrawnArea(screen->Get()), shown);
}

TEST_F(ListMenuTest, MainMenuFrame)
{
	Load({ R"(
		DefaultListMenu { Font "BIGFONT", "Untranslated" Linespacing 16 Selector "-", -16, 0 }
		ListMenu "MainMenu"
		{
			StaticTextCentered 160, 24, "Main"
			Position 104, 64
			TextItem "New Game", "n", "PlayerclassMenu"
			TextItem "Options", "o", "OptionsMenu"
			TextItem "Quit", "q", "QuitMenu"
		}
	)" });
	M_StartControlPanel(false);
	M_SetMenu(NAME_Mainmenu);
	ASSERT_NE(DMenu::CurrentMenu, nullptr);
	// A fixed menu time keeps time-dependent drawing the same on every run, as the stored frame
	// needs.
	DMenu::MenuTime = 0;
	DMenu::CurrentMenu->Drawer();
	ExpectGoldenFrame(screen->Get(), "mainmenu");
}

}

// Option menus: scrolling, wrapping, paging, the mouse, layout and the drawn frame.

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "c_bind.h"
#include "c_cvars.h"
#include "d_event.h"
#include "gi.h"
#include "menu.h"
#include "optionmenuitems.h"
#include "support/menufixture.h"
#include "v_video.h"

using namespace testsupport;

// These are the engine's own variables, shared by all tests, so the tests that use them set their
// starting values before reading or drawing them.
EXTERN_CVAR(Bool, cl_run);
EXTERN_CVAR(Float, snd_menuvolume);

namespace
{

class OptionMenuTest : public MenuTest
{
protected:
	// A menu of rows all selectable, longer than the screen: 8 units a row on a 200-high screen.
	DOptionMenu *OpenLong(int rows, int scrolltop = 0)
	{
		// The rows are submenus because those can be selected. Their target "Nowhere" is only a
		// name here, as the tests move over the rows without entering them.
		std::string def = "OptionMenuSettings { Linespacing 8 }\nOptionMenu \"Long\" { Position 10 ScrollTop " +
			std::to_string(scrolltop) + "\n";
		for (int i = 0; i < rows; ++i)
		{
			def += "Submenu \"Row " + std::to_string(i) + "\", \"Nowhere\"\n";
		}
		def += "}\n";
		Load({ def });
		M_StartControlPanel(false);
		M_SetMenu("Long");
		DOptionMenu *menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
		if (menu != nullptr)
		{
			// How many rows fit is worked out while drawing, so one frame is drawn before a test
			// reads the scroll state or pages.
			menu->Drawer();
		}
		return menu;
	}
};

// Follows the wrap in both directions, checking that the scroll position moves together with the
// selection.
TEST_F(OptionMenuTest, UpOnTheFirstRowWrapsToTheLastAndScrollsToIt)
{
	DOptionMenu *menu = OpenLong(40);
	ASSERT_NE(menu, nullptr);
	FOptionMenuDescriptor *d = menu->GetDescriptor();
	EXPECT_EQ(d->selectedItem, 0);
	EXPECT_TRUE(menu->GetCanScrollDown());
	// Rows start at y 10; (200 - 8 - 10) / 8 + 1 = 23 rows fit.
	menu->MenuEvent(MenuKeyUp, false);
	EXPECT_EQ(d->selectedItem, 39);
	// With 23 rows on screen, the last row sits at the bottom when the first 17 are scrolled away,
	// leaving rows 17 to 39 in view.
	EXPECT_EQ(d->scrollPos, 40 - 23);
	// The scroll flags describe the last drawn frame, so another is drawn before they are read.
	menu->Drawer();
	EXPECT_FALSE(menu->GetCanScrollDown()) << "the last row is on screen";
	EXPECT_TRUE(menu->GetCanScrollUp());

	menu->MenuEvent(MenuKeyDown, false);
	EXPECT_EQ(d->selectedItem, 0) << "down on the last row goes to the first";
	EXPECT_EQ(d->scrollPos, 0);
}

// From row 0, as many downs as the bottom row's index land exactly on it. The list has then
// scrolled by one already, so the selection does not have to leave the screen first.
TEST_F(OptionMenuTest, DownScrollsWhenTheSelectionReachesTheBottom)
{
	DOptionMenu *menu = OpenLong(40);
	ASSERT_NE(menu, nullptr);
	FOptionMenuDescriptor *d = menu->GetDescriptor();
	int bottom = menu->GetVisBottom();
	for (int i = 0; i < bottom; ++i)
	{
		menu->MenuEvent(MenuKeyDown, false);
	}
	EXPECT_EQ(d->selectedItem, bottom);
	EXPECT_EQ(d->scrollPos, 1);
}

TEST_F(OptionMenuTest, PagesStayInsideTheRows)
{
	// A ScrollTop of 2 keeps two rows out of the scrolling, so the limit to check is the scroll
	// position plus these two, not the position alone.
	DOptionMenu *menu = OpenLong(40, 2);
	ASSERT_NE(menu, nullptr);
	FOptionMenuDescriptor *d = menu->GetDescriptor();
	// Six pages are more than 40 rows need with 23 on screen, so the later presses test paging
	// when the end has been reached.
	for (int i = 0; i < 6; ++i)
	{
		menu->MenuEvent(MenuKeyPageDown, false);
		menu->Drawer();
		ASSERT_GE(d->selectedItem, 0);
		ASSERT_LT(d->selectedItem, 40);
		ASSERT_LE(d->scrollPos + d->scrollTop, 40);
	}
	EXPECT_FALSE(menu->GetCanScrollDown());
	for (int i = 0; i < 6; ++i)
	{
		menu->MenuEvent(MenuKeyPageUp, false);
		menu->Drawer();
		ASSERT_GE(d->selectedItem, 0);
		ASSERT_LT(d->selectedItem, 40);
	}
	EXPECT_EQ(d->scrollPos, 0);

	// Before any frame a reopened menu knows nothing of what fits: still inside the rows.
	M_ClearMenus();
	M_StartControlPanel(false);
	M_SetMenu("Long");
	menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
	ASSERT_NE(menu, nullptr);
	// The descriptor pointer is still good here: closing the menu does not discard its definition,
	// and nothing was loaded in between.
	menu->MenuEvent(MenuKeyPageDown, false);
	menu->MenuEvent(MenuKeyPageUp, false);
	EXPECT_GE(d->selectedItem, 0);
	EXPECT_LT(d->selectedItem, 40);
}

// Static text cannot be selected, so a search for the next row finds none. It has to end with -1
// rather than run on or settle on a text row.
TEST_F(OptionMenuTest, MenusWithoutSelectableRowsKeepNoSelection)
{
	Load({ "OptionMenuSettings { Linespacing 8 }\nOptionMenu \"Text\" { StaticText \"a\" StaticText \"b\" }" });
	M_StartControlPanel(false);
	M_SetMenu("Text");
	DOptionMenu *menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
	ASSERT_NE(menu, nullptr);
	for (int key : { MenuKeyUp, MenuKeyDown, MenuKeyPageUp, MenuKeyPageDown })
	{
		// The movement keys are taken even though nothing moves, while Enter and Left, which need
		// a row to act on, are refused below.
		EXPECT_TRUE(menu->MenuEvent(key, false));
		EXPECT_EQ(menu->GetDescriptor()->selectedItem, -1);
	}
	EXPECT_FALSE(menu->MenuEvent(MenuKeyEnter, false)) << "nothing to activate";
	EXPECT_FALSE(menu->MenuEvent(MenuKeyLeft, false));
	EXPECT_EQ(menu->GetDescriptor()->selectedItem, -1);
}

TEST_F(OptionMenuTest, TheWheelScrollsAndIsAlwaysConsumed)
{
	DOptionMenu *menu = OpenLong(40);
	ASSERT_NE(menu, nullptr);
	event_t ev = {};
	ev.type = EV_GUI_Event;
	ev.subtype = EV_GUI_WheelDown;
	EXPECT_TRUE(menu->Responder(&ev));
	// One wheel step scrolls two rows, and the step up takes the same two back.
	EXPECT_EQ(menu->GetDescriptor()->scrollPos, 2);
	ev.subtype = EV_GUI_WheelUp;
	EXPECT_TRUE(menu->Responder(&ev));
	EXPECT_EQ(menu->GetDescriptor()->scrollPos, 0);

	// Loads "Long" again with three rows, which all fit, so there is nowhere to scroll. The first
	// menu's pointer is not used after this.
	DOptionMenu *small = OpenLong(3);
	ASSERT_NE(small, nullptr);
	ev.subtype = EV_GUI_WheelDown;
	EXPECT_TRUE(small->Responder(&ev)) << "consumed even when nothing can scroll";
	EXPECT_EQ(small->GetDescriptor()->scrollPos, 0);
}

// A negative position leaves room for the title above the rows, and a positive one is taken as it
// stands. "T" gives 15 + 8 = 23, "U" has no title and gives 15, and "V" stays at 40 despite its
// title.
TEST_F(OptionMenuTest, TitleAndPositionPlaceTheFirstRow)
{
	Load({ "OptionMenuSettings { Linespacing 8 }\n"
		"OptionMenu \"T\" { Title \"Hello\" Position -15 Submenu \"a\", \"b\" }\n"
		"OptionMenu \"U\" { Position -15 Submenu \"a\", \"b\" }\n"
		"OptionMenu \"V\" { Title \"Hello\" Position 40 Submenu \"a\", \"b\" }\n" });
	// The big font of the fixture is 8 high: -(-15) + 8.
	static const struct { const char *menu; int top; } cases[] = { { "T", 23 }, { "U", 15 }, { "V", 40 } };
	for (const auto &c : cases)
	{
		M_ClearMenus();
		M_StartControlPanel(false);
		M_SetMenu(c.menu);
		DOptionMenu *menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
		ASSERT_NE(menu, nullptr);
		// The top of the rows is stored in the descriptor by the draw, so it can be checked only
		// after a frame.
		menu->Drawer();
		EXPECT_EQ(menu->GetDescriptor()->drawTop, c.top) << c.menu;
	}
}

// Splits a click in two: the press picks the row under the pointer and the release acts on it, so
// the variable must not change in between.
TEST_F(OptionMenuTest, ClicksSelectAndActivateRows)
{
	Load({ "OptionMenuSettings { Linespacing 8 }\nOptionValue \"OnOff\" { 0, \"Off\" 1, \"On\" }\n"
		"OptionMenu \"M\" { Position 20 Submenu \"a\", \"Nowhere\" StaticText \"b\" Option \"Run\", \"cl_run\", \"OnOff\" }" });
	cl_run = false;
	M_StartControlPanel(false);
	M_SetMenu("M");
	DOptionMenu *menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
	ASSERT_NE(menu, nullptr);
	menu->Drawer();
	// Row 2 is at y 20 + 16 = 36 on this 1:1 screen.
	EXPECT_TRUE(menu->MouseEvent(MouseClick, 200, 37));
	EXPECT_EQ(menu->GetDescriptor()->selectedItem, 2);
	EXPECT_FALSE(cl_run);
	menu->MouseEvent(MouseRelease, 200, 37);
	EXPECT_TRUE(cl_run) << "the release activates the row";
	// Row 1, the static text, covers y 28 to 35.
	menu->MouseEvent(MouseClick, 200, 29);
	EXPECT_EQ(menu->GetDescriptor()->selectedItem, -1) << "a row that cannot be selected clears the selection";
	// The three rows end at y 44, so 150 is over none of them.
	menu->MouseEvent(MouseClick, 200, 150);
	EXPECT_EQ(menu->GetDescriptor()->selectedItem, -1) << "below the last row too";
	cl_run = false;
}

TEST_F(OptionMenuTest, OptionsMenuFrame)
{
	// The frame shows the values of these variables, so both are fixed before drawing. Any other
	// setting would differ from the stored picture.
	snd_menuvolume = 0.5f;
	cl_run = true;
	Load({ R"(
		OptionMenuSettings { Linespacing 8 }
		OptionValue "OnOff" { 0, "Off" 1, "On" }
		OptionMenu "OptionsMenu"
		{
			Title "Options"
			Position -15
			Submenu "Keys", "Nowhere"
			StaticText "Heading", 1
			Option "Run", "cl_run", "OnOff"
			Slider "Volume", "snd_menuvolume", 0, 1, 0.1
			Option "Missing", "no_such_var", "OnOff"
		}
	)" });
	M_StartControlPanel(false);
	M_SetMenu(NAME_Optionsmenu);
	ASSERT_NE(DMenu::CurrentMenu, nullptr);
	// Animated parts depend on the menu clock, so it is held at 0 to draw the same frame on each
	// run.
	DMenu::MenuTime = 0;
	DMenu::CurrentMenu->Drawer();
	ExpectGoldenFrame(screen->Get(), "optionsmenu");
	cl_run = false;
}

// ---------------------------------------------------------------------------------------------
// Rows.

class OptionRowTest : public MenuTest
{
protected:
	// Defines the value lists that the rows below name, and opens an option menu so that rows
	// built by hand have a current menu, which the sliders need for the mouse focus.
	void SetUp() override
	{
		MenuTest::SetUp();
		Load({ R"(
			OptionMenuSettings { Linespacing 8 }
			OptionValue "OnOff" { 0, "Off" 1, "On" }
			OptionValue "Three" { 0, "Zero" 1, "One" 2, "Two" }
			OptionString "Types" { "png", "Pictures" "pcx", "Old" }
			OptionMenu "Rows" { Submenu "x", "y" }
		)" });
		M_StartControlPanel(false);
		M_SetMenu("Rows");
	}
};

// A row finds its position by comparing the variable with its list. A value of 0.5 equals neither
// 0 nor 1, so the position is -1 and no pair is written until a key is pressed.
TEST_F(OptionRowTest, ValuesOutsideTheListShowUnknownUntilStepped)
{
	FFloatCVar var("menutest_float", 0.5f, 0);
	FOptionMenuItemOption row("Test", "menutest_float", "OnOff", nullptr, 0);
	EXPECT_EQ(row.GetSelection(), -1);
	EXPECT_TRUE(row.MenuEvent(MenuKeyLeft, false));
	EXPECT_EQ(row.GetSelection(), 0);
	EXPECT_EQ(float(var), 0.f);
	// Puts the variable back between the pairs, so that Right is also tried from the unknown
	// state.
	var = 0.5f;
	EXPECT_TRUE(row.MenuEvent(MenuKeyRight, false));
	EXPECT_EQ(row.GetSelection(), 0) << "right from unknown also selects the first pair";
	EXPECT_TRUE(row.MenuEvent(MenuKeyEnter, false));
	EXPECT_EQ(float(var), 1.f) << "enter acts as right";
	EXPECT_TRUE(row.MenuEvent(MenuKeyRight, false));
	EXPECT_EQ(float(var), 0.f) << "wraps past the end";
	EXPECT_TRUE(row.MenuEvent(MenuKeyLeft, false));
	EXPECT_EQ(float(var), 1.f) << "and below the start";
	EXPECT_FALSE(row.MenuEvent(MenuKeyClear, false));
}

// "PCX" matches the second entry, "pcx", so the selection is 1. Right wraps to the first entry and
// writes its text as the list spells it.
TEST_F(OptionRowTest, StringListsMatchIgnoringCase)
{
	FStringCVar var("menutest_string", "PCX", 0);
	FOptionMenuItemOption row("Test", "menutest_string", "Types", nullptr, 0);
	EXPECT_EQ(row.GetSelection(), 1);
	row.MenuEvent(MenuKeyRight, false);
	EXPECT_STREQ(*var, "png");
}

// Position 2 exists in "Three" but not in "OnOff", which has only positions 0 and 1, so the switch
// itself writes a new value to the variable.
TEST_F(OptionRowTest, ValueListCanBeSwitched)
{
	FIntCVar var("menutest_int", 2, 0);
	FOptionMenuItemOption row("Test", "menutest_int", "Three", nullptr, 0);
	EXPECT_EQ(row.GetSelection(), 2);
	EXPECT_TRUE(row.SetString(OPTROW_ValueList, "OnOff"));
	EXPECT_EQ(*var, 0) << "a selection outside the new list becomes the first pair";
	EXPECT_FALSE(row.SetString(OPTROW_ValueList, "NoSuchList"));
	EXPECT_FALSE(row.SetString(1, "OnOff"));
	// The refused name has still taken effect: with "OnOff" in place this key would have moved the
	// variable from 0 to 1.
	EXPECT_TRUE(row.MenuEvent(MenuKeyRight, false)) << "a missing list takes every key";
	EXPECT_EQ(*var, 0);
}

// Option and slider rows still consume their keys without a variable and report -1 or 0, while the
// color row refuses both activation and reset.
TEST_F(OptionRowTest, MissingVariablesMakeInertRows)
{
	FOptionMenuItemOption option("Test", "menutest_nothing", "OnOff", nullptr, 0);
	EXPECT_EQ(option.GetSelection(), -1);
	EXPECT_TRUE(option.MenuEvent(MenuKeyRight, false));
	FOptionMenuSliderCVar slider("Test", "menutest_nothing", 0, 10, 1, 1);
	EXPECT_EQ(slider.GetSliderValue(), 0);
	EXPECT_TRUE(slider.MenuEvent(MenuKeyRight, false));
	FOptionMenuItemColorPicker color("Test", "menutest_nothing");
	EXPECT_FALSE(color.Activate());
	EXPECT_FALSE(color.SetValue(OPTROW_ResetColor, 0));
}

TEST_F(OptionRowTest, GrayCheckedRowsCannotBeSelected)
{
	FBoolCVar gate("menutest_gate", false, 0);
	FIntCVar var("menutest_int", 0, 0);
	// The fourth argument names the variable that grays the row. It is consulted at each query, so
	// changing it takes effect without building the row again.
	FOptionMenuItemOption row("Test", "menutest_int", "OnOff", "menutest_gate", 0);
	EXPECT_FALSE(row.Selectable());
	gate = true;
	EXPECT_TRUE(row.Selectable());
}

TEST_F(OptionRowTest, SlidersClampWithoutRounding)
{
	FFloatCVar var("menutest_slider", 0.95f, 0);
	FOptionMenuSliderCVar slider("Test", "menutest_slider", 0, 1, 0.1, 1);
	slider.MenuEvent(MenuKeyRight, false);
	EXPECT_FLOAT_EQ(float(var), 1.0f);
	slider.MenuEvent(MenuKeyLeft, false);
	EXPECT_FLOAT_EQ(float(var), 0.9f);
	var = 0.05f;
	slider.MenuEvent(MenuKeyLeft, false);
	EXPECT_FLOAT_EQ(float(var), 0.0f);
	var = 0.33f;
	slider.MenuEvent(MenuKeyRight, false);
	EXPECT_FLOAT_EQ(float(var), 0.43f) << "a value off the step grid stays off it";
}

TEST_F(OptionRowTest, SlidersDrawEveryRangeAndPrecisionSafely)
{
	// Each row: minimum, maximum, value and decimals; a range of 0 and absurd precisions must
	// draw without dividing by zero or writing past the value text.
	static const struct { double min, max, cur; int digits; } cases[] = {
		{ 0, 1, 0.5, 1 }, { 5, 5, 5, 1 }, { 5, 5, 9, 2 }, { 10, 0, 5, 1 },
		{ 0, 1e300, 1e300, 1000 }, { -1e300, 1e300, 0, 2000000 }, { 0, 100, 50, -1 },
	};
	for (const auto &c : cases)
	{
		float target = float(c.cur);
		FOptionMenuSliderVar slider("Slide", &target, c.min, c.max, 1, c.digits);
		slider.Draw(nullptr, 20, 160, true);
	}
	// There is nothing to compare: the test holds when every draw has returned.
	SUCCEED();
}

// Draws the same value with 30 decimals and with 8. Equal pictures show that the larger count is
// cut down to 8.
TEST_F(OptionRowTest, SliderValuesKeepAtMostEightDecimals)
{
	float value = 0.5f;
	FOptionMenuSliderVar wide("S", &value, 0, 1, 0.1, 30);
	FOptionMenuSliderVar eight("S", &value, 0, 1, 0.1, 8);
	screen->Get()->Clear(0, 0, 320, 200, 0, 0);
	wide.Draw(nullptr, 20, 100, false);
	std::string a = DrawnArea(screen->Get());
	screen->Get()->Clear(0, 0, 320, 200, 0, 0);
	eight.Draw(nullptr, 20, 100, false);
	EXPECT_EQ(a, DrawnArea(screen->Get()));
}

// Bounds past every number leave no position for the thumb: it stays at the start of the bar,
// where a slider of no range has it.
TEST_F(OptionRowTest, SlidersWithEndlessBoundsKeepTheThumbAtTheStart)
{
	float value = 0;
	// Every slider here holds 0 and is given the same -1 for decimals, so the pictures can differ
	// only in where the thumb stands.
	FOptionMenuSliderVar plain("S", &value, 0, 1, 0.1, -1);
	screen->Get()->Clear(0, 0, 320, 200, 0, 0);
	plain.Draw(nullptr, 20, 100, false);
	const std::string start = DrawnArea(screen->Get());
	const double inf = HUGE_VAL;
	// The last pair is finite, but its width of 2e308 is beyond a double and becomes infinite.
	// With an endless minimum, both the distance to the value and the width are infinite, and
	// their quotient is no number.
	static const struct { double min, max; } cases[] = { { -inf, inf }, { -inf, 5 }, { -1e308, 1e308 } };
	for (const auto &c : cases)
	{
		float target = 0;
		FOptionMenuSliderVar slider("S", &target, c.min, c.max, 1, -1);
		screen->Get()->Clear(0, 0, 320, 200, 0, 0);
		slider.Draw(nullptr, 20, 100, false);
		EXPECT_EQ(DrawnArea(screen->Get()), start) << c.min << " to " << c.max;
	}
}

// An add-on may give a slider or a number field bounds or a step that are no number ("nan", or
// endless bounds whose difference is none). Each row: the kind of row, its bounds and step, the
// key or the click, and the value that must result from 5; a user's setting is never lost to 0.
TEST_F(OptionRowTest, BoundsAndStepsThatAreNoNumberLeaveTheValue)
{
	const double nan = std::nan(""), inf = HUGE_VAL;
	// A slider step that is no number leaves 5 alone, while a bound that is none only stops
	// limiting its side. A number field steps by 1 instead, giving 6 or 4. A key of -1 means a
	// click, and the plain 0 to 10 row shows that such a click does set the minimum.
	static const struct { bool slider; double min, max, step; int mkey; int expected; } cases[] = {
		{ true, 0, 10, nan, MenuKeyRight, 5 }, { true, nan, 10, 1, MenuKeyLeft, 4 },
		{ true, 0, nan, 1, MenuKeyRight, 6 }, { true, -inf, inf, 1, -1, 5 }, { true, 0, 10, 1, -1, 0 },
		{ false, 0, 10, nan, MenuKeyRight, 6 }, { false, 0, 10, nan, MenuKeyLeft, 4 },
	};
	FIntCVar var("menutest_nan", 5, 0);
	// The menu is not used directly. It is checked because a clicked slider takes the mouse focus
	// of the current option menu.
	DOptionMenu *menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
	ASSERT_NE(menu, nullptr);
	for (const auto &c : cases)
	{
		var = 5;
		if (c.slider)
		{
			FOptionMenuSliderCVar slider("S", "menutest_nan", c.min, c.max, c.step, -1);
			// Drawing comes first because a click is measured against the place where the slider
			// was last drawn.
			slider.Draw(nullptr, 20, 100, true);	// the track starts at 122
			if (c.mkey >= 0)
			{
				EXPECT_TRUE(slider.MenuEvent(c.mkey, false));
			}
			else
			{
				EXPECT_TRUE(slider.MouseEvent(MouseClick, 122, 0));
				// Gives up the focus before this slider goes out of scope, so that the menu is not
				// left holding a row that no longer exists.
				slider.MouseEvent(MouseRelease, 122, 0);
			}
		}
		else
		{
			FOptionMenuNumberField field("N", "menutest_nan", c.min, c.max, c.step, nullptr);
			EXPECT_TRUE(field.MenuEvent(c.mkey, false));
		}
		EXPECT_EQ(*var, c.expected) << (c.slider ? "slider " : "field ") << c.min << " to " << c.max << " step "
			<< c.step << " key " << c.mkey;
	}
}

// The range of 80 equals the track's length in units, so each unit is worth 1: x 162 is 162 - 122
// = 40, and x 132 is 10.
TEST_F(OptionRowTest, SliderMouseDragsWithinTheBar)
{
	float value = 0;
	FOptionMenuSliderVar slider("S", &value, 0, 80, 1, -1);
	slider.Draw(nullptr, 20, 100, true);	// the bar starts at 114, its track at 122
	DOptionMenu *menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
	ASSERT_NE(menu, nullptr);
	EXPECT_TRUE(slider.MouseEvent(MouseClick, 162, 0));
	EXPECT_FLOAT_EQ(value, 40);
	EXPECT_TRUE(menu->CheckFocus(&slider));
	EXPECT_TRUE(slider.MouseEvent(MouseMove, 132, 0));
	EXPECT_FLOAT_EQ(value, 10);
	// The release ends the drag wherever the pointer is, so the focus cannot stay stuck on the
	// slider when the button is let go off the bar.
	EXPECT_TRUE(slider.MouseEvent(MouseRelease, 500, 0));
	EXPECT_FALSE(menu->CheckFocus(&slider));
	EXPECT_FLOAT_EQ(value, 10) << "a release outside the track changes nothing";
	EXPECT_FALSE(slider.MouseEvent(MouseMove, 140, 0)) << "moves without the focus are not taken";
}

// Sends the answers straight to the row, without a box, to show that the row itself decides: no is
// left unconsumed and runs nothing, yes runs the command.
TEST_F(OptionRowTest, SafeCommandsRunOnlyOnYes)
{
	FIntCVar var("menutest_counter", 0, 0);
	FOptionMenuItemSafeCommand row("Do", "set menutest_counter 7");
	EXPECT_TRUE(row.MenuEvent(MenuKeyNo, false) == false);
	EXPECT_EQ(*var, 0);
	EXPECT_TRUE(row.MenuEvent(MenuKeyYes, false));
	EXPECT_EQ(*var, 7);
}

// Takes the whole path: Enter opens the question over the menu, the answer closes it and comes
// back through the menu to the selected row. The no is tried first, so a command run too early
// would show.
TEST_F(OptionRowTest, SafeCommandAsksThroughTheMenu)
{
	FIntCVar var("menutest_counter2", 0, 0);
	Load({ "OptionMenuSettings { Linespacing 8 }\nOptionMenu \"M\" { SafeCommand \"Do\", \"set menutest_counter2 3\" }" });
	M_StartControlPanel(false);
	M_SetMenu("M");
	PressGUIKey(GK_RETURN);
	EXPECT_EQ(CurrentMenuName(), "MessageBoxMenu");
	PressGUIKey('n');
	EXPECT_EQ(CurrentMenuName(), "M");
	EXPECT_EQ(*var, 0);
	PressGUIKey(GK_RETURN);
	PressGUIKey('y');
	EXPECT_EQ(CurrentMenuName(), "M");
	EXPECT_EQ(*var, 3) << "run once";
}

// Property 0 is the only one this row knows, both for the switch and for the text, and other
// numbers are refused. The row stays unselectable whatever its text.
TEST_F(OptionRowTest, SwitchableTextTakesItsProperties)
{
	FOptionMenuItemStaticTextSwitchable row("A", "B", "ControlMessage", false);
	EXPECT_TRUE(row.SetValue(0, 1));
	EXPECT_TRUE(row.SetString(0, "C"));
	EXPECT_FALSE(row.SetValue(1, 1));
	EXPECT_FALSE(row.SetString(2, "D"));
	EXPECT_FALSE(row.Selectable());
}

// Typed characters go into the entry menu's own text, starting from the variable's "ab". The
// variable is written only when Return ends the edit, so Escape can drop the "z".
TEST_F(OptionRowTest, TextFieldsEditThroughTextEntry)
{
	FStringCVar var("menutest_text", "ab", 0);
	Load({ "OptionMenuSettings { Linespacing 8 }\nOptionMenu \"M\" { TextField \"Name\", \"menutest_text\" }" });
	M_StartControlPanel(false);
	M_SetMenu("M");
	PressGUIKey(GK_RETURN);
	ASSERT_EQ(CurrentMenuName(), "TextEnterMenu");
	PostKey(EV_GUI_Event, EV_GUI_Char, 'c');
	PressGUIKey(GK_RETURN);
	EXPECT_EQ(CurrentMenuName(), "M");
	EXPECT_STREQ(*var, "abc");
	PressGUIKey(GK_RETURN);
	PostKey(EV_GUI_Event, EV_GUI_Char, 'z');
	PressGUIKey(GK_ESCAPE);
	EXPECT_EQ(CurrentMenuName(), "M");
	EXPECT_STREQ(*var, "abc") << "an abandoned edit changes nothing";
}

// Each row: the range as defined, the value, the key and the value that results. Stepping wraps
// around the range; Enter steps up like Right.
struct NumberStep
{
	double min, max;
	int start, mkey, expected;
};
// Passing an end goes to the other end and carries nothing over: 95 + 10 = 105 gives 0, and 5 - 10
// gives 100. Bounds of 10 and 5 act as 5 to 10. A value already above the range is only stepped,
// so 150 goes to 140.
static const NumberStep numberSteps[] = {
	{ 0, 100, 100, MenuKeyRight, 0 }, { 0, 100, 0, MenuKeyLeft, 100 }, { 0, 100, 95, MenuKeyRight, 0 },
	{ 0, 100, 5, MenuKeyLeft, 100 }, { 0, 100, 40, MenuKeyEnter, 50 }, { 0, 100, 40, MenuKeyLeft, 30 },
	{ 10, 5, 10, MenuKeyRight, 5 }, { 10, 5, 5, MenuKeyLeft, 10 }, { 0, 100, 150, MenuKeyLeft, 140 },
};

TEST_F(OptionRowTest, NumberFieldsStepAroundTheirRange)
{
	FIntCVar var("menutest_number", 0, 0);
	for (const NumberStep &c : numberSteps)
	{
		// The backward ranges get a step of 0, which must still move the value: without a
		// replacement step, 10 would stay at 10 instead of wrapping to 5.
		FOptionMenuNumberField row("N", "menutest_number", c.min, c.max, c.min < c.max ? 10 : 0, nullptr);
		var = c.start;
		EXPECT_TRUE(row.MenuEvent(c.mkey, false));
		EXPECT_EQ(*var, c.expected) << c.min << "..." << c.max << " from " << c.start << " key " << c.mkey;
	}
	FOptionMenuNumberField row("N", "menutest_number", 0, 100, 10, nullptr);
	EXPECT_FALSE(row.MenuEvent(MenuKeyUp, false)) << "other keys are the menu's";
	FOptionMenuNumberField lost("N", "menutest_no_such_variable", 0, 100, 10, nullptr);
	EXPECT_TRUE(lost.MenuEvent(MenuKeyUp, false)) << "without its variable every key is consumed";
}

}

// Binding rows: Enter waits for the next raw key and binds it to the row's command in the row's
// own table, keeping the command's other keys; Escape cancels the wait; Clear unbinds the command
// in that table only.
class BindingRowTest : public MenuTest
{
protected:
	// The order of the rows matters to the tests: item 0 is the prompt, item 1 binds in the game's
	// table and item 2 in the automap's.
	void SetUp() override
	{
		MenuTest::SetUp();
		Load({ R"(
			OptionMenuSettings { Linespacing 8 }
			OptionMenu "Keys"
			{
				StaticTextSwitchable "Enter to change", "Press a key", "ControlMessage"
				Control "Fire", "menutest_fire"
				MapControl "Pan", "menutest_pan"
			}
		)" });
		M_StartControlPanel(false);
		M_SetMenu("Keys");
		menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
		ASSERT_NE(menu, nullptr);
	}
	void TearDown() override
	{
		// Both tables are global, so the commands are removed from each one, or a key bound by one
		// test would be found by the next.
		for (FKeyBindings *b : { &Bindings, &AutomapBindings })
		{
			b->UnbindACommand("menutest_fire");
			b->UnbindACommand("menutest_pan");
		}
		MenuTest::TearDown();
	}
	// Selects row i and presses Enter on it.
	void StartWait(int i)
	{
		// Sets the selection directly, so a test does not depend on how many key presses lead to
		// the row.
		menu->GetDescriptor()->selectedItem = i;
		PressGUIKey(GK_RETURN);
	}
	// The prompt row's text as drawn now.
	std::string Prompt()
	{
		// Only the prompt row is drawn onto a cleared screen, so two results differ only when its
		// text does.
		screen->Get()->Clear(0, 0, 320, 200, 0, 0);
		menu->GetDescriptor()->items[0]->Draw(menu->GetDescriptor(), 0, 160, false);
		return DrawnArea(screen->Get());
	}
	DOptionMenu *menu = nullptr;
};

TEST_F(BindingRowTest, AKeyPressedAfterEnterIsBound)
{
	int f = KeyCode("f"), g = KeyCode("g"), h = KeyCode("h");
	Bindings.SetBind(f, "menutest_fire");
	Bindings.SetBind(g, "menutest_fire");
	// Kept to compare with the prompt during the wait and after it, as the row has to return to
	// its idle text once a key is bound.
	std::string idle = Prompt();
	StartWait(1);
	ASSERT_EQ(CurrentMenuName(), "EnterKey");
	EXPECT_EQ(menuactive, MENU_WaitKey);
	EXPECT_NE(Prompt(), idle) << "the prompt row asks for a key";
	// The cast relies on item 1 being the "Fire" control that SetUp defines.
	auto *row = static_cast<FOptionMenuItemControl *>(menu->GetDescriptor()->items[1]);
	EXPECT_TRUE(row->IsWaiting());
	PostKey(EV_KeyDown, 0, h);
	EXPECT_EQ(CurrentMenuName(), "Keys");
	EXPECT_EQ(menuactive, MENU_On);
	EXPECT_FALSE(row->IsWaiting());
	EXPECT_EQ(Prompt(), idle);
	for (int key : { f, g, h })
	{
		EXPECT_STREQ(Bindings.GetBinding(key).GetChars(), "menutest_fire") << KeyName(key);
	}
	// Three keys are bound, but the lookup reports at most the two it has room for. The lower of
	// the f and g codes comes first.
	int first = 0, second = 0;
	EXPECT_EQ(Bindings.GetKeysForCommand("menutest_fire", &first, &second), 2) << "the row shows the first two";
	EXPECT_EQ(first, std::min(f, g));
	menu->Drawer();
}

TEST_F(BindingRowTest, EscapeCancelsAndClearUnbindsInTheRowsTable)
{
	int p = KeyCode("p"), q = KeyCode("q");
	StartWait(2);
	// Sent as a raw key like any key to be bound, so this shows that the wait treats escape apart
	// and stores nothing for it.
	PostKey(EV_KeyDown, 0, KeyCode("escape"));
	EXPECT_EQ(CurrentMenuName(), "Keys");
	int first = 0, second = 0;
	EXPECT_EQ(AutomapBindings.GetKeysForCommand("menutest_pan", &first, &second), 0);
	EXPECT_FALSE(static_cast<FOptionMenuItemControl *>(menu->GetDescriptor()->items[2])->IsWaiting());

	StartWait(2);
	PostKey(EV_KeyDown, 0, p);
	EXPECT_STREQ(AutomapBindings.GetBinding(p).GetChars(), "menutest_pan");
	EXPECT_STREQ(Bindings.GetBinding(p).GetChars(), "") << "the automap row binds in the automap table";
	// The same command is bound in the other table as well, so that a Clear reaching too far would
	// be noticed. Backspace then acts on row 2, which is still selected from the wait.
	Bindings.SetBind(q, "menutest_pan");
	PressGUIKey(GK_BACKSPACE);
	EXPECT_STREQ(AutomapBindings.GetBinding(p).GetChars(), "");
	EXPECT_STREQ(Bindings.GetBinding(q).GetChars(), "menutest_pan") << "the other table keeps its key";
}

// A command without keys shows "---" where key names go, sized as the option menus' other values:
// on a screen where the option menus' factor is the smaller one, it must use that factor.
TEST_F(BindingRowTest, ACommandWithoutKeysShowsDashesAtTheValueSize)
{
	ScopedScreen big(640, 400);
	// The scale factors are globals that do not follow the screen, so they are computed for the
	// large one here and put back to 320 by 200 before the test ends.
	V_SetCleanScales(640, 400);
	ASSERT_LT(CleanYfac_1, CleanYfac) << "the option menus' smaller factor must differ here";
	// The empty label leaves the dashes as the only thing drawn, so the whole picture can be
	// compared with them.
	FOptionMenuItemControl row("", "menutest_unbound", &Bindings);
	row.Draw(menu->GetDescriptor(), 40, 200, false);
	const std::string drawn = DrawnArea(big.Get());
	big->Clear(0, 0, 640, 400, 0, 0);
	// Draws the expected text by hand: 14 scaled units right of the indent, and as the line
	// spacing is 8, (8 - 8) adds nothing to the y of 40.
	big->DrawText(SmallFont, CR_BLACK, 200 + 14 * CleanXfac_1, 40 + (OptionSettings.lineSpacing - 8) * CleanYfac_1,
		"---", DrawTag_CleanSizeReduced, true, DrawTag_End);
	const std::string expected = DrawnArea(big.Get());
	V_SetCleanScales(320, 200);
	// Two blank pictures would also be equal, so this makes sure that something was drawn.
	EXPECT_NE(drawn, "empty");
	EXPECT_EQ(drawn, expected);
}

// A key wait without an option menu under it has no prompt to switch and still stores the key.
TEST_F(BindingRowTest, AWaitOutsideAnOptionMenuStillBinds)
{
	M_ClearMenus();
	int target = 0;
	// The wait writes the key code through this pointer, so the variable must outlive the wait. It
	// begins at 0 to show that the key arrived.
	DEnterKey *wait = new DEnterKey(nullptr, &target);
	M_StartControlPanel(false);
	M_ActivateMenu(wait);
	// Normally the row that starts a wait sets this state. No row takes part here, so the test
	// does it.
	menuactive = MENU_WaitKey;
	wait->SetMenuMessage(1);	// no parent option menu: nothing to switch
	PostKey(EV_KeyDown, 0, KeyCode("k"));
	EXPECT_EQ(target, KeyCode("k"));
}

// Field rows: the shared base reads and writes the variable by text; the text field shows the
// game's cursor while editing, asks for the character grid when Enter came from a controller and
// moves the label/value split left for a long text.
class FieldRowTest : public MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		// The game type is global and one of these tests goes through several games, so it is
		// saved here and restored in TearDown.
		savedGame = gameinfo.gametype;
	}
	void TearDown() override
	{
		gameinfo.gametype = savedGame;
		MenuTest::TearDown();
	}
	uint32_t savedGame;
};

TEST_F(FieldRowTest, TheBaseReadsAndWritesTheVariableAsText)
{
	FStringCVar var("menutest_field", "hello", 0);
	FOptionMenuTextField row("T", "menutest_field", nullptr);
	// Four bytes hold three characters and the terminating zero, so "hello" has to be cut to
	// "hel".
	char buf[4];
	EXPECT_TRUE(row.GetString(0, buf, sizeof(buf)));
	EXPECT_STREQ(buf, "hel") << "cut to the buffer";
	EXPECT_TRUE(row.SetString(0, "world"));
	EXPECT_STREQ(*var, "world");
	EXPECT_FALSE(row.SetString(1, "x"));
	EXPECT_FALSE(row.GetString(1, buf, sizeof(buf)));
	EXPECT_STREQ(row.Represent().GetChars(), "world");

	FOptionMenuNumberField lost("N", "menutest_no_such_field", 0, 10, 1, nullptr);
	EXPECT_STREQ(lost.GetCVarString().GetChars(), "") << "no variable, no text";
	// Without a variable the call still reports success although nothing is stored, and reading
	// back gives an empty string rather than the earlier "hel".
	EXPECT_TRUE(lost.SetString(0, "3"));
	EXPECT_TRUE(lost.GetString(0, buf, sizeof(buf)));
	EXPECT_STREQ(buf, "");
}

// Each row: the game and the cursor character its text field shows while editing.
static const struct { EGameType game; char cursor; } fieldCursors[] = {
	{ GAME_Tolm, '_' }, { GAME_Kestel, '_' }, { GAME_Plim, '_' }, { GAME_Umbrane, '[' }, { GAME_Sorvu, '[' },
};

TEST_F(FieldRowTest, EditingShowsTheGamesCursorAndControllersGetTheGrid)
{
	FStringCVar var("menutest_field2", "ab", 0);
	Load({ "OptionMenuSettings { Linespacing 8 }\nOptionMenu \"M\" { TextField \"Name\", \"menutest_field2\" }" });
	for (auto &c : fieldCursors)
	{
		gameinfo.gametype = c.game;
		M_StartControlPanel(false);
		M_SetMenu("M");
		DOptionMenu *menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
		ASSERT_NE(menu, nullptr);
		auto *row = static_cast<FOptionMenuTextField *>(menu->GetDescriptor()->items[0]);
		// The second argument says that the key came from a controller. The last part of the test
		// goes through a keyboard Return to compare.
		menu->MenuEvent(MenuKeyEnter, true);
		auto *entry = dynamic_cast<DTextEnterMenu *>(DMenu::CurrentMenu);
		ASSERT_NE(entry, nullptr);
		EXPECT_TRUE(entry->GridActive()) << "Enter from a controller opens the grid";
		EXPECT_TRUE(row->IsEntering());
		// While editing, the row shows the text being entered with the cursor appended, for
		// example "ab_" or "ab[". After the escape it shows the plain variable again.
		EXPECT_EQ(row->Represent(), FString("ab") + c.cursor) << "game " << int(c.game);
		PressGUIKey(GK_ESCAPE);
		EXPECT_FALSE(row->IsEntering());
		EXPECT_STREQ(row->Represent().GetChars(), "ab");
		M_ClearMenus();
	}
	M_StartControlPanel(false);
	M_SetMenu("M");
	PressGUIKey(GK_RETURN);
	auto *entry = dynamic_cast<DTextEnterMenu *>(DMenu::CurrentMenu);
	ASSERT_NE(entry, nullptr);
	EXPECT_FALSE(entry->GridActive()) << "a keyboard Enter does not";
}

// Checks that the split moves only while editing and only to the left, so that the cursor at the
// end of a long text stays visible.
TEST_F(FieldRowTest, ALongEditedTextEndsFourteenUnitsFromTheRightEdge)
{
	FStringCVar var("menutest_field3", "", 0);
	Load({ "OptionMenuSettings { Linespacing 8 }\nOptionMenu \"M\" { TextField \"Name\", \"menutest_field3\" }" });
	gameinfo.gametype = GAME_Tolm;
	var = std::string(60, 'w').c_str();
	M_StartControlPanel(false);
	M_SetMenu("M");
	DOptionMenu *menu = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
	ASSERT_NE(menu, nullptr);
	auto *row = static_cast<FOptionMenuTextField *>(menu->GetDescriptor()->items[0]);
	EXPECT_EQ(row->Draw(menu->GetDescriptor(), 20, 160, true), 160) << "not editing: the indent as given";
	PressGUIKey(GK_RETURN);
	// Measured after Return has started the edit, so the width includes the cursor. It is
	// multiplied by the option menus' factor, as the 14 units are.
	int width = SmallFont->StringWidth(row->Represent()) * CleanXfac_1;
	int expected = screen->Get()->GetWidth() - width - 14 * CleanXfac_1;
	// Makes sure that 60 letters are too wide for an indent of 160. With a shorter text the draw
	// would return the given indent and show nothing about the move.
	ASSERT_LT(expected, 160);
	EXPECT_EQ(row->Draw(menu->GetDescriptor(), 20, 160, true), expected);
	EXPECT_EQ(row->Draw(menu->GetDescriptor(), 20, expected - 10, true), expected - 10) << "never moved right";
}

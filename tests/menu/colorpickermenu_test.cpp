// The colour picker: its rows in the shared descriptor, the sliders, the palette grid, undo, the
// variable written on closing, and its frame.

#include <string>

#include <gtest/gtest.h>

#include "c_cvars.h"
#include "d_event.h"
#include "menu.h"
#include "optionmenuitems.h"
#include "support/consolecapture.h"
#include "support/menufixture.h"
#include "support/startedconsole.h"
#include "v_palette.h"
#include "v_video.h"

using namespace testsupport;

namespace
{

// Drives the colour picker through keys, mouse and console, and compares its sliders, grid
// position and bound variable with worked-out values. SetUp opens the picker from a one-row menu,
// so a test begins with the red slider selected. The picker puts its rows into the shared
// descriptor, so selection and row count are read through Desc(), while colour and grid position
// are read from picker.
class ColorPickerTest : public MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		Load({ R"(
			OptionMenuSettings { Linespacing 8 }
			OptionMenu "ColorpickerMenu" { Title "Pick" }
			OptionMenu "M" { ColorPicker "Colour", "menutest_colour" }
		)" });
		M_StartControlPanel(false);
		M_SetMenu("M");
		PressGUIKey(GK_RETURN);
		// Null when the picker did not open, so the tests that use it assert on it first.
		picker = dynamic_cast<DColorPickerMenu *>(DMenu::CurrentMenu);
	}
	FOptionMenuDescriptor *Desc()
	{
		return static_cast<FOptionMenuDescriptor *>(*MenuDescriptors.CheckKey("Colorpickermenu"));
	}
	// Splits into red 0x80 = 128, green 0x40 = 64 and blue 0x20 = 32, the slider values the tests
	// start from.
	FColorCVar var{ "menutest_colour", 0x804020, 0 };
	DColorPickerMenu *picker = nullptr;
};

TEST_F(ColorPickerTest, SlidersStartAtTheColourAndTheVariableChangesOnClose)
{
	ASSERT_NE(picker, nullptr);
	EXPECT_EQ(picker->startItem, 0);
	EXPECT_EQ(Desc()->items.Size(), 8u);
	EXPECT_EQ(Desc()->selectedItem, 2) << "the red slider";
	EXPECT_EQ(picker->red, 128.f);
	EXPECT_EQ(picker->green, 64.f);
	EXPECT_EQ(picker->blue, 32.f);
	for (int i = 0; i < 9; ++i)
	{
		PressGUIKey(GK_RIGHT);
	}
	EXPECT_EQ(picker->red, 255.f) << "clamped";
	EXPECT_EQ(int(var) & 0xFFFFFF, 0x804020) << "not written while open";
	PressGUIKey(GK_ESCAPE);
	EXPECT_EQ(CurrentMenuName(), "M");
	EXPECT_EQ(int(var) & 0xFFFFFF, 0xFF4020);
	EXPECT_EQ(Desc()->items.Size(), 0u) << "the rows leave the shared descriptor";

	// Closing ended the first picker, so the pointer has to be fetched again after reopening.
	PressGUIKey(GK_RETURN);
	picker = dynamic_cast<DColorPickerMenu *>(DMenu::CurrentMenu);
	ASSERT_NE(picker, nullptr);
	EXPECT_EQ(picker->red, 255.f) << "reopened on the written colour";
}

TEST_F(ColorPickerTest, TheGridTakesAPaletteColourAndUndoTakesItBack)
{
	ASSERT_NE(picker, nullptr);
	// Down from the red slider passes green, blue and the blank row to the undo row, then the grid.
	for (const char *step : { "green", "blue", "undo", "grid" })
	{
		PressGUIKey(GK_DOWN);
		SCOPED_TRACE(step);
	}
	EXPECT_EQ(Desc()->selectedItem, 7);
	EXPECT_EQ(picker->gridY, 0);
	PressGUIKey(GK_UP);
	EXPECT_EQ(Desc()->selectedItem, 6) << "up from grid row 0 is the undo row";
	PressGUIKey(GK_DOWN);
	// From column 0, row 0, three steps right and two down reach column 3, row 2. With 16 colours
	// to a row that is palette entry 2 * 16 + 3 = 35.
	for (int k : { GK_RIGHT, GK_RIGHT, GK_RIGHT, GK_DOWN, GK_DOWN })
	{
		PressGUIKey(k);
	}
	EXPECT_EQ(picker->gridX, 3);
	EXPECT_EQ(picker->gridY, 2);
	PressGUIKey(GK_RETURN);
	PalEntry pe = GPalette.Entries[35];
	EXPECT_EQ(picker->red, float(pe.GetRed()));
	EXPECT_EQ(picker->green, float(pe.GetGreen()));
	EXPECT_EQ(picker->blue, float(pe.GetBlue()));
	// Four steps left from column 3 pass 2, 1 and 0, then wrap to 15.
	PressGUIKey(GK_LEFT);
	PressGUIKey(GK_LEFT);
	PressGUIKey(GK_LEFT);
	PressGUIKey(GK_LEFT);
	EXPECT_EQ(picker->gridX, 15) << "wraps";

	ScopedStartedConsole started;
	RunConsole("undocolorpic");
	EXPECT_EQ(picker->red, 128.f);
	EXPECT_EQ(picker->blue, 32.f);
}

TEST_F(ColorPickerTest, TheMouseTakesAColourFromTheGrid)
{
	ASSERT_NE(picker, nullptr);
	int rowY = (BigFont->GetHeight() - Desc()->position + 8 * 8) * CleanYfac_1;
	int boxW = 8 * CleanYfac_1;
	// A box is as high as it is wide unless 16 rows would not fit between rowY and the bottom of
	// the screen.
	int boxH = std::min(boxW, (screen->Get()->GetHeight() - rowY) / 16);
	ASSERT_GE(boxH, 4);
	// The 16 boxes end at the middle of a 320 pixel wide screen: at scale 1 they run from 32 to
	// 160.
	int left = 160 - 16 * boxW;
	// One pixel inside the box at column 5, row 1, which is palette entry 1 * 16 + 5 = 21.
	int x = left + 5 * boxW + 1, y = rowY - 2 * CleanYfac_1 + 1 * boxH + 1;
	picker->MouseEvent(MouseClick, x, y);
	picker->MouseEvent(MouseRelease, x, y);
	EXPECT_EQ(picker->gridX, 5);
	EXPECT_EQ(picker->gridY, 1);
	EXPECT_EQ(picker->red, float(GPalette.Entries[21].GetRed()));
}

// Boxes under 4 pixels high are not drawn: on a screen that low neither the grid nor the swatches
// show, and a click where the grid would be takes no colour.
TEST_F(ColorPickerTest, NoGridOnAScreenTooLow)
{
	ASSERT_NE(picker, nullptr);
	int rowY = (BigFont->GetHeight() - Desc()->position + 8 * 8) * CleanYfac_1;
	struct Case { int height; bool grid; };
	// 64 / 16 gives boxes 4 pixels high, the lowest that are drawn; 63 / 16 rounds down to 3.
	const Case cases[] = { { rowY + 64, true }, { rowY + 63, false } };
	for (const Case &c : cases)
	{
		ScopedScreen low(320, c.height);
		// The first case takes a colour and moves the grid position. Without this reset the second
		// could not tell an ignored click from leftover state.
		picker->Reset();
		picker->gridX = picker->gridY = 0;
		Desc()->selectedItem = 2;
		int boxH = (c.height - rowY) / 16, top = rowY - 2 * CleanYfac_1;
		int x = 160 - 16 * 8 * CleanYfac_1 + 5 * 8 * CleanYfac_1 + 1, y = top + boxH + 1;
		// Cleared to 0, so a pixel that Drawer leaves alone reads 0 in the checks below.
		low->Clear(0, 0, 320, c.height, 0, 0);
		picker->Drawer();
		const BYTE *pixels = low->GetBuffer();
		EXPECT_EQ(pixels[y * low->GetPitch() + x] == 21, c.grid) << "grid, height " << c.height;
		EXPECT_EQ(pixels[(rowY + 1) * low->GetPitch() + 320 * 2 / 3 + 1] != 0, c.grid) << "swatch, height " << c.height;
		picker->MouseEvent(MouseClick, x, y);
		picker->MouseEvent(MouseRelease, x, y);
		EXPECT_EQ(picker->gridX, c.grid ? 5 : 0) << "height " << c.height;
		EXPECT_EQ(picker->red, c.grid ? float(GPalette.Entries[21].GetRed()) : 128.f) << "height " << c.height;
	}
}

TEST_F(ColorPickerTest, Frame)
{
	ASSERT_NE(picker, nullptr);
	DCanvas *canvas = screen->Get();
	canvas->Clear(0, 0, canvas->GetWidth(), canvas->GetHeight(), 0, 0);
	picker->Drawer();
	ExpectGoldenFrame(canvas, "colorpicker");
}

TEST(ColorPickerStart, NoPickerWithoutItsMenu)
{
	// A plain TEST without the fixture: nothing here loads a ColorpickerMenu for the picker to
	// use.
	EXPECT_EQ(StartPickerMenu(nullptr, "x", nullptr), nullptr);
}

}

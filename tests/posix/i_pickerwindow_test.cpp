// Tests of the game-data picker window's content: choosing, the parameters field and drawing.

#include <gtest/gtest.h>

#include "d_event.h"
#include "i_pickerwindow.h"
#include "v_font.h"
#include "v_video.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/fontlumps.h"

using namespace testsupport;

namespace
{

// Drives the picker without a real window: keys, typed characters and clicks go straight into an
// FIWadPicker, and the tests read back the selected row, the parameters text and the result, which
// stays RUNNING until a row is taken or the picker is cancelled. The candidates are made-up
// entries numbered from 0, so a row number and its data match. Clicks and pixel checks use fixed
// positions and depend on the picker's layout.
std::vector<WadStuff> Candidates(int n)
{
	std::vector<WadStuff> wads(n);
	for (int i = 0; i < n; ++i)
	{
		wads[i].Path.Format("/games/data%d.wad", i);
		wads[i].Name.Format("Game %d", i);
	}
	return wads;
}

TEST(PickerWindow, KeysChooseAndCancel)
{
	auto wads = Candidates(30);
	FIWadPicker picker(wads.data(), 30, 2, "");
	EXPECT_EQ(picker.Selected(), 2) << "the default is selected";
	picker.Key(GK_UP, 0);
	picker.Key(GK_UP, 0);
	picker.Key(GK_UP, 0);
	EXPECT_EQ(picker.Selected(), 0) << "not above the first";
	// The two page steps must together cover 29 rows to get from row 0 to the end, so a much
	// shorter page would fail here.
	picker.Key(GK_PGDN, 0);
	picker.Key(GK_PGDN, 0);
	EXPECT_EQ(picker.Selected(), 29) << "not below the last";
	EXPECT_EQ(picker.Result(), FIWadPicker::RUNNING);
	picker.Key(GK_RETURN, 0);
	EXPECT_EQ(picker.Result(), 29);

	FIWadPicker cancelled(wads.data(), 30, 99, "");
	EXPECT_EQ(cancelled.Selected(), 0) << "a default outside the list selects the first";
	cancelled.Key(GK_ESCAPE, 0);
	EXPECT_EQ(cancelled.Result(), FIWadPicker::CANCELLED);
}

TEST(PickerWindow, TheParametersField)
{
	auto wads = Candidates(2);
	FIWadPicker picker(wads.data(), 2, 0, "-warp");
	// Three bytes are sent, a space, a 1 and the byte 0x01, and only the first two may be added.
	for (char c : std::string(" 1\x01")) picker.Char(BYTE(c));
	EXPECT_STREQ(picker.Parameters().GetChars(), "-warp 1") << "control characters are not typed";
	picker.Key(GK_BACKSPACE, 0);
	EXPECT_STREQ(picker.Parameters().GetChars(), "-warp ");
	for (int i = 0; i < 2000; ++i) picker.Char('x');
	EXPECT_LE(picker.Parameters().Len(), 1024u) << "the field does not grow without end";
}

TEST(PickerWindow, ClicksOnRowsAndButtons)
{
	auto wads = Candidates(3);
	FIWadPicker picker(wads.data(), 3, 0, "");
	// Top of the first row: 59 plus the height of one row plus 2. The drawing test repeats this
	// sum, so both change with the layout.
	int rowy = 59 + FIWadPicker::ROWHEIGHT + 2;
	picker.Click(100, rowy + FIWadPicker::ROWHEIGHT * 2 + 3, false);
	EXPECT_EQ(picker.Selected(), 2);
	picker.Click(100, rowy + FIWadPicker::ROWHEIGHT * 10, false);
	EXPECT_EQ(picker.Selected(), 2) << "below the last row nothing changes";
	EXPECT_EQ(picker.Result(), FIWadPicker::RUNNING);
	// Row 2 was selected before, so result 0 shows that the row under the pointer is taken.
	picker.Click(100, rowy + 1, true);
	EXPECT_EQ(picker.Result(), 0) << "a double click chooses";

	FIWadPicker buttons(wads.data(), 3, 1, "");
	buttons.Click(340, 420, false);
	EXPECT_EQ(buttons.Result(), FIWadPicker::CANCELLED) << "Cancel";
	FIWadPicker ok(wads.data(), 3, 1, "");
	ok.Click(240, 420, false);
	EXPECT_EQ(ok.Result(), 1) << "OK takes the selected row";
}

TEST(PickerWindow, DrawsTheListWithTheSelection)
{
	SetColorTestPalette();
	TempDir dir;
	// 95 glyphs from code 32 on cover printable ASCII up to 126.
	std::vector<GlyphRows> glyphs(95, GlyphRows(6, "1111"));
	LoadFontTestWad(dir, { { "CONFONT", BuildFon2(6, 32, glyphs, { 0, 0, 0, 255, 255, 255 }) } });
	FFont *font = V_GetFont("CONFONT");
	ASSERT_NE(font, nullptr);

	auto wads = Candidates(3);
	FIWadPicker picker(wads.data(), 3, 1, "-fast");
	ScopedCanvas canvas(FIWadPicker::WIDTH, FIWadPicker::HEIGHT);
	picker.Draw(canvas.Get(), font);
	auto at = [&](int x, int y) { return int(canvas->GetBuffer()[y * canvas->GetPitch() + x]); };
	int rowy = 59 + FIWadPicker::ROWHEIGHT + 2;
	int selected = rowy + FIWadPicker::ROWHEIGHT;
	EXPECT_NE(at(400, selected), at(400, rowy)) << "the selected row has its own background";
	EXPECT_NE(at(24, selected + 2), at(400, selected + 2)) << "its file name is drawn";
	EXPECT_NE(at(24, 352), at(400, 352)) << "the parameters field shows its text";
	EXPECT_NE(at(236 + 48, 410 + 16), at(236 + 2, 410 + 2)) << "the OK button has its label";
	// Fonts and loaded lumps are global and would otherwise reach later tests.
	V_ClearFonts();
	Wads.DeleteAll();
}

}

// Tests of text drawing with colour escapes, text width and word wrapping.

#include <gtest/gtest.h>

#include "v_font.h"
#include "v_text.h"
#include "v_video.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/fontlumps.h"
#include "support/testfont.h"
#include "v_palette.h"

using namespace testsupport;

namespace
{

// 'A' and 'B' of 2 x 2 pixels in two shades, 'C' empty, kerning 1.
std::string TwoLetterFont()
{
	// Each digit indexes the three-colour palette that follows: 1 is grey 90 and 2 is white 255.
	// Digit 0 is left blank, as the lower left pixel of 'B' shows in the drawing test.
	return BuildFon2(2, 'A', { { "21", "12" }, { "22", "02" }, {} }, { 0, 0, 0, 90, 90, 90, 255, 255, 255 }, 1);
}

class TextTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
		LoadFontTestWad(dir, { { "BIGFONT", TwoLetterFont() } });
		// The wad has to be loaded first, because the font is looked up by the name of its lump.
		// If the assertion below fails, googletest skips the test body but still runs TearDown.
		font = V_GetFont("BIGFONT");
		ASSERT_NE(font, nullptr);
	}
	void TearDown() override
	{
		V_ClearFonts();
		Wads.DeleteAll();
	}
	// The palette index that the font's colour number n has in text colour c.
	BYTE Shade(int c, int n) { return font->GetColorTranslation(c)->Remap[n]; }

	TempDir dir;
	FFont *font = nullptr;
};

TEST_F(TextTest, ColourEscapesAndLineFeeds)
{
	ScopedCanvas canvas(9, 6);
	// An octal escape takes at most three digits, so "\034G" is the escape byte followed by the
	// colour letter G, here expected to give red. The bracketed form names a colour in full.
	canvas->DrawText(font, CR_WHITE, 0, 0, "AB\n\034GA\034[Untranslated]B", DrawTag_End);
	std::string expected;
	// Builds the expected picture in the layout of CanvasText: index 0 becomes " .", any other
	// index two hex digits, so 14 becomes "0e", with one space between columns.
	auto row = [&](std::initializer_list<int> v)
	{
		static const char digits[] = "0123456789abcdef";
		bool first = true;
		for (int b : v)
		{
			if (!first) expected += ' ';
			first = false;
			if (b == 0) expected += " .";
			else { expected += digits[b >> 4]; expected += digits[b & 15]; }
		}
		expected += '\n';
	};
	int w1 = Shade(CR_WHITE, 1), w2 = Shade(CR_WHITE, 2), r1 = Shade(CR_RED, 1), r2 = Shade(CR_RED, 2);
	int u1 = Shade(CR_UNTRANSLATED, 1), u2 = Shade(CR_UNTRANSLATED, 2);
	// Advance 2 + kerning 1; the next line is height + 1 = 3 rows down.
	row({ w2, w1, 0, w2, w2, 0, 0, 0, 0 });
	// Second glyph row: 'A' gives shades 1 and 2, then comes the kerning column, and 'B' has a
	// blank pixel before its shade 2.
	row({ w1, w2, 0, 0, w2, 0, 0, 0, 0 });
	row({ 0, 0, 0, 0, 0, 0, 0, 0, 0 });
	row({ r2, r1, 0, u2, u2, 0, 0, 0, 0 });
	row({ r1, r2, 0, 0, u2, 0, 0, 0, 0 });
	row({ 0, 0, 0, 0, 0, 0, 0, 0, 0 });
	EXPECT_EQ(CanvasText(canvas.Get()), expected);
	// Without this check the picture could match even if the escape were ignored, since white and
	// red might share a palette index.
	EXPECT_NE(w2, r2);
	EXPECT_EQ(GPalette.Entries[u2].GetRed(), 255) << "untranslated shows the lump's own white";
}

TEST_F(TextTest, BoldOfColourZeroIsTheLastColour)
{
	ScopedCanvas canvas(2, 2);
	canvas->DrawText(font, 0, 0, 0, "\034+A", DrawTag_End);
	// Base colour 0 is the edge case for the bold escape: the expected colour is the highest
	// number, not -1. The top left pixel of 'A' is digit 2, hence shade 2.
	EXPECT_EQ(canvas->GetBuffer()[0], Shade(NumTextColors - 1, 2));
}

TEST_F(TextTest, TextTagsAndCleanScaling)
{
	ScopedCanvas canvas(12, 3);
	// With an advance of 3, a drawn 'B' would put its first pixel in column 3, so that column
	// staying 0 proves the text was cut after one byte.
	canvas->DrawText(font, CR_WHITE, 0, 0, "ABAB", DrawTag_TextLength, 1, DrawTag_End);
	EXPECT_EQ(canvas->GetBuffer()[3], 0) << "only the first byte";

	canvas->Clear(0, 0, 12, 3, 0, 0);
	canvas->DrawText(font, CR_WHITE, 0, 0, "AA", DrawTag_CellWidth, 4, DrawTag_End);
	// Each glyph stretched to 4 columns, the pen moving 4 + 1.
	EXPECT_NE(canvas->GetBuffer()[3], 0);
	EXPECT_EQ(canvas->GetBuffer()[4], 0);
	EXPECT_NE(canvas->GetBuffer()[5], 0);

	canvas->Clear(0, 0, 12, 3, 0, 0);
	canvas->DrawText(font, -7, 0, 0, "A", DrawTag_End);
	EXPECT_EQ(canvas->GetBuffer()[0], Shade(CR_UNTRANSLATED, 2)) << "a negative colour draws untranslated";
}

TEST_F(TextTest, StringWidth)
{
	EXPECT_EQ(font->StringWidth("AB"), 6) << "the kerning counts after the last character too";
	EXPECT_EQ(font->StringWidth("A\nABA"), 9) << "the widest line";
	EXPECT_EQ(font->StringWidth("A\034"), 3) << "a trailing escape adds nothing";
	EXPECT_EQ(font->StringWidth("\034[Red]A"), 3);
	// 'C' has no pixels, so its width of 0 leaves just the kerning of 1.
	EXPECT_EQ(font->StringWidth("C"), 1) << "an empty character advances by its width";
}

// Each row: a text, the width to wrap it to, and the lines, separated by '|'. The test font is 8
// pixels a character.
struct BreakCase { const char *text; int width; bool keepcolor; const char *lines; };
// "aaa bbb" is 7 characters, 56 pixels, so it fits exactly at 56 and breaks at 40, losing the
// space. A wrapped line repeats the colour escape in force; after a line feed it is repeated if
// keepcolor is set.
static const BreakCase breakCases[] = {
	{ "aaa bbb", 40, false, "aaa|bbb" },
	{ "aaa bbb", 56, false, "aaa bbb" },
	{ "  lead", 100, false, "  lead" },
	{ "wwwwwwwwww", 16, false, "ww|ww|ww|ww|ww" },
	{ "one\n\ntwo", 100, false, "one||two" },
	{ " \t \n ", 100, false, "" },
	{ "\034Gred words here", 48, false, "\034Gred|\034Gwords|\034Ghere" },
	{ "\034Gred\nplain", 100, false, "\034Gred|plain" },
	{ "\034Gred\nkept", 100, true, "\034Gred|\034Gkept" },
	{ "\034[Gold]x y", 8, false, "\034[Gold]x|\034[Gold]y" },
};

TEST(TextBreaking, Lines)
{
	TestFont font(8, 8);
	for (const BreakCase &c : breakCases)
	{
		// The result is an array that ends at the first entry with a negative Width, and it is
		// handed back through V_FreeBrokenLines.
		FBrokenLines *lines = V_BreakLines(&font, c.width, c.text, c.keepcolor);
		std::string joined;
		for (int i = 0; lines[i].Width >= 0; ++i)
		{
			if (i > 0) joined += '|';
			joined += lines[i].Text.GetChars();
			EXPECT_EQ(lines[i].Width, font.StringWidth(lines[i].Text.GetChars()));
		}
		EXPECT_EQ(joined, c.lines) << "for \"" << c.text << "\" at " << c.width;
		V_FreeBrokenLines(lines);
	}
}

TEST(TextBreaking, AtMostAHundredAndTwentyEightLines)
{
	TestFont font(8, 8);
	std::string text;
	for (int i = 0; i < 200; ++i) text += "x\n";
	// The text holds 200 short lines, so the count stops at the cap of 128 and not at the width.
	// The end entry must still follow the last line, or the counting loop would run on.
	FBrokenLines *lines = V_BreakLines(&font, 100, text.c_str());
	int count = 0;
	while (lines[count].Width >= 0) ++count;
	EXPECT_EQ(count, 128);
	V_FreeBrokenLines(lines);
	V_FreeBrokenLines(nullptr);
}

}

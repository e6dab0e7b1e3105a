// Tests of the font of separate glyph pictures: the colours its translations are made from.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "gi.h"
#include "textures.h"
#include "v_font.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/fontlumps.h"

using namespace testsupport;

namespace
{

class PatchFontTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
		LoadFontTestWad(dir, {});
		TexMan.Init();
	}
	void TearDown() override
	{
		V_ClearFonts();
		TexMan.DeleteAll();
		Wads.DeleteAll();
	}
	void AddGlyph(const char *name, int size, BYTE color)
	{
		TexMan.AddTexture(new TestTexture(std::vector<std::vector<BYTE>>(size_t(size), std::vector<BYTE>(size_t(size), color)), name));
	}
	TempDir dir;
};

// The name of the picture a glyph shows, "" for no glyph.
std::string Shown(FTexture *glyph)
{
	return glyph != nullptr ? static_cast<FFontChar1 *>(glyph)->GetBase()->Name.GetChars() : "";
}

std::string GlyphName(const char *prefix, int number)
{
	char name[16];
	snprintf(name, sizeof(name), "%s%03d", prefix, number);
	return name;
}

// A colour is used or not however many pixels show it: one used by exactly 256 pixels (or any
// multiple) is still one of the font's colours and not drawn transparent.
TEST_F(PatchFontTest, AColourOfManyPixelsStaysInTheFont)
{
	AddGlyph("TFNT065", 16, 0x30);		// 'A': 256 pixels of one colour
	AddGlyph("TFNT066", 1, 0x50);		// 'B': one pixel of another
	FFont *font = new FFont("TestPatchFont", "TFNT%03d", 'A', 2, 'A', -1);
	EXPECT_EQ(font->GetUsedColors(), 3) << "two colours and the transparent one";
	int width;
	FTexture *a = font->GetChar('A', &width);
	ASSERT_NE(a, nullptr);
	EXPECT_NE(a->GetPixels()[0], 0) << "the glyph of 'A' is not transparent";
	FRemapTable *plain = font->GetColorTranslation(CR_UNTRANSLATED);
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->Remap[a->GetPixels()[0]], 0x30) << "drawn untranslated, 'A' shows its own colour";
}

// A font with glyphs for A-Z only: a lower-case letter draws as its upper-case letter, an accented
// letter as its plain letter, a signed byte as the code it stands for; the advances follow them.
TEST_F(PatchFontTest, LettersFallBackToUpperCaseAndPlainForms)
{
	for (int c = 'A'; c <= 'Z'; ++c)
	{
		AddGlyph(GlyphName("TFNT", c).c_str(), 3 + (c - 'A') % 7, 0x30);	// A 3, E 7, N 9 wide
	}
	FFont *font = new FFont("TestPatchFont", "TFNT%03d", 33, 223, 33, -1);
	ASSERT_EQ(font->GetSpaceWidth(), 5) << "half of N's advance, rounded up";
	struct Case { int code; const char *shown; int width; };
	const Case cases[] = {
		{ 'Z', "TFNT090", 7 },
		{ 'a', "TFNT065", 3 },
		{ 233, "TFNT069", 7 },		// e with acute accent
		{ 201, "TFNT069", 7 },		// E with acute accent
		{ -23, "TFNT069", 7 },		// 233 as a signed byte
		{ -61, "TFNT065", 3 },		// 195, A with tilde
		{ 138, "TFNT083", 7 },		// S with caron
		{ '!', "", 5 },				// in the font without a glyph: the space width
		{ 300, "", 5 },				// outside the font
	};
	for (const Case &c : cases)
	{
		int width = -1;
		EXPECT_EQ(Shown(font->GetChar(c.code, &width)), c.shown) << c.code;
		EXPECT_EQ(width, c.width) << c.code;
		EXPECT_EQ(font->GetCharWidth(c.code), c.width) << c.code;
	}
}

// The space width: given, else half of N's advance when N has a glyph, else 4. A font whose
// pictures are all missing is still made, with no glyphs, no height and every advance 4.
TEST_F(PatchFontTest, SpaceWidthWithAndWithoutN)
{
	AddGlyph("TFNT065", 3, 0x30);
	AddGlyph("TFNT078", 9, 0x30);
	struct Case { const char *templ; int first, count, spacewidth, expected, height; };
	const Case cases[] = {
		{ "TFNT%03d", 'A', 26, -1, 5, 9 },
		{ "TFNT%03d", 'A', 26, 7, 7, 9 },
		{ "TFNT%03d", 'A', 2, -1, 4, 3 },		// N is outside the font
		{ "TFNT%03d", 'O', 12, -1, 4, 0 },
		{ "NONE%03d", 33, 223, -1, 4, 0 },		// no pictures at all
	};
	for (const Case &c : cases)
	{
		FFont *font = new FFont("TestPatchFont", c.templ, c.first, c.count, c.first, -1, c.spacewidth);
		EXPECT_EQ(font->GetSpaceWidth(), c.expected) << c.templ << " " << c.first << " " << c.count;
		EXPECT_EQ(font->GetHeight(), c.height) << c.templ << " " << c.first << " " << c.count;
		if (c.height == 0)
		{
			int width = -1;
			EXPECT_EQ(font->GetChar('a', &width), nullptr);
			EXPECT_EQ(width, c.expected);
			EXPECT_EQ(font->GetCharWidth('R'), c.expected);
		}
		delete font;
	}
}

// A text colour past the defined ones draws untranslated.
TEST_F(PatchFontTest, UndefinedTextColoursDrawUntranslated)
{
	AddGlyph("TFNT065", 2, 0x30);
	AddGlyph("TFNT066", 2, 0x50);
	FFont *font = new FFont("TestPatchFont", "TFNT%03d", 'A', 2, 'A', -1);
	ASSERT_LT(NumTextColors, 40);
	FRemapTable *plain = font->GetColorTranslation(CR_UNTRANSLATED);
	ASSERT_NE(plain, nullptr);
	EXPECT_NE(font->GetColorTranslation(CR_RED), plain);
	for (int range : { NumTextColors, 40, 1000 })
	{
		EXPECT_EQ(font->GetColorTranslation(range), plain) << range;
	}
}

// Some game data of the first and fifth game holds the glyph of '|' as STCFN121, the number of 'y'.
// It is taken for '|' when STCFN120 or STCFN122 is missing; 'y' then falls back to 'Y'.
TEST_F(PatchFontTest, MisnumberedBarGlyph)
{
	struct Case { uint32_t game; std::vector<int> extra; const char *y, *bar; };
	const Case cases[] = {
		{ GAME_Tolm, {}, "STCFN089", "STCFN121" },
		{ GAME_Plim, {}, "STCFN089", "STCFN121" },
		{ GAME_Tolm, { 124 }, "STCFN089", "STCFN121" },	// the real 124 does not replace it
		{ GAME_Tolm, { 120 }, "STCFN089", "STCFN121" },
		{ GAME_Tolm, { 120, 122 }, "STCFN121", "" },
		{ GAME_Umbrane, {}, "STCFN121", "" },
	};
	const uint32_t savedgame = gameinfo.gametype;
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.game;
		TexMan.DeleteAll();
		TexMan.Init();
		AddGlyph("STCFN089", 4, 0x30);
		AddGlyph("STCFN121", 5, 0x30);
		for (int n : c.extra)
		{
			AddGlyph(GlyphName("STCFN", n).c_str(), 6, 0x30);
		}
		FFont *font = new FFont("TestSmallFont", "STCFN%.3d", 33, 223, 33, -1);
		int width = -1;
		EXPECT_EQ(Shown(font->GetChar('y', &width)), c.y) << c.game << " " << c.extra.size();
		EXPECT_EQ(width, strcmp(c.y, "STCFN089") == 0 ? 4 : 5) << c.game << " " << c.extra.size();
		EXPECT_EQ(Shown(font->GetChar('|', &width)), c.bar) << c.game << " " << c.extra.size();
		delete font;
	}
	gameinfo.gametype = savedgame;
}

// The accented letters of Windows-1252 and Latin-1 and their plain letters; every other code stays.
TEST(FontCharacters, AccentsAreStripped)
{
	struct Row { int first, last; int letter; };
	const Row rows[] = {
		{ 138, 138, 'S' }, { 142, 142, 'Z' }, { 154, 154, 's' }, { 158, 158, 'z' }, { 159, 159, 'Y' },
		{ 192, 197, 'A' }, { 199, 199, 'C' }, { 200, 203, 'E' }, { 204, 207, 'I' }, { 208, 208, 'D' },
		{ 209, 209, 'N' }, { 210, 214, 'O' }, { 216, 216, 'O' }, { 217, 220, 'U' }, { 221, 221, 'Y' },
		{ 222, 222, 'P' },
		{ 224, 229, 'a' }, { 231, 231, 'c' }, { 232, 235, 'e' }, { 236, 239, 'i' }, { 240, 240, 'd' },
		{ 241, 241, 'n' }, { 242, 246, 'o' }, { 248, 248, 'o' }, { 249, 252, 'u' }, { 253, 253, 'y' },
		{ 254, 254, 'p' }, { 255, 255, 'y' },
	};
	for (int code = -5; code < 300; ++code)
	{
		int expected = code;
		for (const Row &r : rows)
		{
			if (code >= r.first && code <= r.last) expected = r.letter;
		}
		EXPECT_EQ(stripaccent(code), expected) << code;
	}
}

}

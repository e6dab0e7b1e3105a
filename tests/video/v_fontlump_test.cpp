// Tests of the one-lump font formats, each built here byte by byte.

#include <gtest/gtest.h>

#include <string.h>

#include "engineerrors.h"
#include "textures.h"
#include "v_font.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/fontlumps.h"
#include "v_palette.h"

using namespace testsupport;

namespace
{

std::string Bytes(std::initializer_list<int> values)
{
	std::string s;
	for (int v : values) s += char(v);
	return s;
}

std::string Word(int v)
{
	return Bytes({ v & 255, (v >> 8) & 255 });
}


// A FON1 font of 2 x 2 characters: 'A' is a diagonal of brightness 1 and 255, every other
// character is empty.
std::string Fon1()
{
	std::string s = "FON1" + Word(2) + Word(2);
	for (int c = 0; c < 256; ++c)
	{
		if (c == 'A')
			s += Bytes({ 3, 1, 0, 0, 255 });	// four literal pixels
		else
			s += Bytes({ -3 & 255, 0 });		// one pixel repeated four times
	}
	return s;
}

// A FON2 font of 'A' to 'C', 2 rows high, kerning -1; 'B' is empty (width 0).
std::string Fon2(int first = 'A', int last = 'C')
{
	std::string s = "FON2" + Word(2) + Bytes({ first, last, 0, 0, 3, 1 }) + Word(-1 & 0xffff);
	s += Word(2) + Word(0) + Word(3);									// widths
	s += Bytes({ 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 });			// palette 0-3
	s += Bytes({ 3, 1, 2, 3, 1 });										// 'A': 4 pixels
	s += Bytes({ -5 & 255, 2 });										// 'C': 6 pixels of 2
	return s;
}

// A BMF font: two colours, 'A' (2 x 1, offsets 1 and -2), a space of advance 0 and an empty
// record for 'z' that has no size and no advance.
std::string Bmf()
{
	std::string s = Bytes({ 0xE1, 0xE6, 0xD5, 0x1A, 0, 9, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0 });
	s += Bytes({ 2, 63, 63, 63, 20, 0, 0 });	// white, dark red
	s += Bytes({ 3, 'h', 'i', '!' });
	s += Word(3);
	s += Bytes({ 'A', 2, 1, 1, -2 & 255, 3, 1, 2 });
	s += Bytes({ ' ', 0, 0, 0, 0, 0 });
	s += Bytes({ 'z', 0, 0, 0, 0, 0 });
	return s;
}

class FontLumpTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
	}
	void TearDown() override
	{
		V_ClearFonts();
		Wads.DeleteAll();
	}
	void Load(const std::vector<ArchiveEntry> &lumps)
	{
		LoadFontTestWad(dir, lumps);
	}
	// The glyph's pixels as rows of colour numbers.
	static std::string Glyph(FFont *font, int code)
	{
		int width;
		FTexture *pic = font->GetChar(code, &width);
		if (pic == nullptr) return "none";
		const BYTE *pixels = pic->GetPixels();
		std::string text;
		for (int y = 0; y < pic->GetHeight(); ++y)
		{
			for (int x = 0; x < pic->GetWidth(); ++x)
			{
				text += char('0' + pixels[x * pic->GetHeight() + y]);
			}
			text += '/';
		}
		return text;
	}
	TempDir dir;
};

TEST_F(FontLumpTest, Fon1)
{
	Load({ { "CONFONT", Fon1() } });
	FFont *font = new FSingleLumpFont("ConsoleFont", Wads.CheckNumForName("CONFONT"));
	EXPECT_EQ(font->GetHeight(), 2);
	EXPECT_EQ(font->GetSpaceWidth(), 2);
	EXPECT_EQ(font->GetCharWidth('z'), 2);
	EXPECT_EQ(font->GetUsedColors(), 3) << "values 1 and 255, and the transparent colour";
	EXPECT_EQ(Glyph(font, 'A'), "10/02/") << "values numbered in increasing order";
	EXPECT_EQ(Glyph(font, 'Q'), "00/00/");

	FRemapTable *plain = font->GetColorTranslation(CR_UNTRANSLATED);
	FRemapTable *first = font->GetColorTranslation(0);
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(memcmp(plain->Remap, first->Remap, 3), 0) << "drawn untranslated, it looks like colour 0";
	EXPECT_EQ(FFont::FindFont("consolefont"), font);
}

TEST_F(FontLumpTest, Fon2)
{
	Load({ { "BIGFONT", Fon2() } });
	FFont *font = new FSingleLumpFont("BigFont", Wads.CheckNumForName("BIGFONT"));
	EXPECT_EQ(font->GetHeight(), 2);
	EXPECT_EQ(font->GetDefaultKerning(), -1);
	EXPECT_EQ(font->GetSpaceWidth(), (5 * 2) / (3 * 3)) << "no space and no N: two thirds of the mean width";
	EXPECT_EQ(Glyph(font, 'A'), "12/31/");
	EXPECT_EQ(Glyph(font, 'B'), "none");
	EXPECT_EQ(font->GetCharWidth('B'), 0);
	EXPECT_EQ(Glyph(font, 'c'), "222/222/") << "lower case falls back to upper case";

	// The untranslated colour shows the lump's own colours.
	FRemapTable *plain = font->GetColorTranslation(CR_UNTRANSLATED);
	EXPECT_EQ(plain->Colors[1].GetRed(), 255);
	EXPECT_EQ(plain->Colors[3].GetBlue(), 255);
	EXPECT_EQ(GPalette.Entries[plain->Remap[2]].GetGreen(), 255);
}

TEST_F(FontLumpTest, Fon2SpaceWidthComesFromTheSpace)
{
	std::string s = "FON2" + Word(1) + Bytes({ ' ', 'N', 1, 0, 1, 0 }) + Word(6) + Bytes({ 0, 0, 0, 9, 9, 9 });
	for (int c = ' '; c <= 'N'; ++c) s += Bytes({ 5, 1, 1, 1, 1, 1, 1 });
	Load({ { "BIGFONT", s } });
	FFont *font = new FSingleLumpFont("BigFont", Wads.CheckNumForName("BIGFONT"));
	EXPECT_EQ(font->GetSpaceWidth(), 6) << "the width of code 32, even though N exists";
}

TEST_F(FontLumpTest, Bmf)
{
	Load({ { "SBIGFONT", Bmf() } });
	FFont *font = new FSingleLumpFont("BigFont", Wads.CheckNumForName("SBIGFONT"));
	EXPECT_EQ(font->GetHeight(), 9);
	EXPECT_EQ(font->GetDefaultKerning(), 2);
	EXPECT_EQ(font->GetSpaceWidth(), 0) << "the space record's advance, even 0";
	EXPECT_EQ(font->GetCharWidth('A'), 3);
	// Dark red sorts before white: colour numbers 1 (red) and 2 (white).
	EXPECT_EQ(Glyph(font, 'A'), "21/");
	int width;
	FTexture *pic = font->GetChar('A', &width);
	EXPECT_EQ(pic->LeftOffset, -1);
	EXPECT_EQ(pic->TopOffset, 2);
	EXPECT_EQ(font->GetChar('z', &width), nullptr) << "the empty record did not widen the range";
	EXPECT_EQ(width, 0);
}

// A console font's run may give more pixels than its character has: the character takes the
// first ones, every value of the run still counts as used, and the next character starts after
// the run.
TEST_F(FontLumpTest, Fon1RunsPastTheCharacterAreCut)
{
	std::string s = "FON1" + Word(1) + Word(1);
	for (int c = 0; c < 256; ++c)
	{
		if (c == 'A')
			s += Bytes({ 1, 5, 6 });	// two literal pixels for a character of one
		else
			s += Bytes({ 0, 9 });
	}
	Load({ { "CONFONT", s } });
	FFont *font = new FSingleLumpFont("ConsoleFont", Wads.CheckNumForName("CONFONT"));
	EXPECT_EQ(font->GetUsedColors(), 4) << "values 5, 6 and 9, and the transparent colour";
	EXPECT_EQ(Glyph(font, 'A'), "1/");
	EXPECT_EQ(Glyph(font, 'B'), "3/");
}

// Colours flagged to keep are numbered after the translated ones and show their own palette index
// in every text colour. The transparent colour is no colour of the glyphs: flagged, it takes no
// number, so glyphs that use every other colour still number them all within a byte.
TEST_F(FontLumpTest, SpecialFontKeepsFlaggedColours)
{
	Load({});
	std::vector<std::vector<BYTE>> rows(16, std::vector<BYTE>(16));
	for (int i = 0; i < 256; ++i) rows[i / 16][i % 16] = BYTE(i);
	TestTexture pic(rows);
	FTexture *list[1] = { &pic };
	bool keep[256] = {};
	keep[0] = keep[200] = true;
	FFont *font = new FSpecialFont("Special", 'A', 1, list, keep, -1);
	EXPECT_EQ(font->GetUsedColors(), 256) << "254 translated colours, the kept one and the transparent one";
	int width;
	FTexture *glyph = font->GetChar('A', &width);
	ASSERT_NE(glyph, nullptr);
	BYTE kept = glyph->GetPixels()[8 * 16 + 12];	// column 8, row 12: index 200
	EXPECT_EQ(kept, 255) << "the kept colour comes after the 254 translated ones";
	for (int range = 0; range < NumTextColors; ++range)
	{
		FRemapTable *table = font->GetColorTranslation(EColorRange(range));
		ASSERT_NE(table, nullptr);
		EXPECT_EQ(table->Remap[kept], 200) << "text colour " << range;
	}
	delete font;
}

// A font of one picture: 'a' and 'A' draw it, every other code is a space as wide as it.
TEST_F(FontLumpTest, OnePictureFont)
{
	Load({});
	TexMan.Init();
	TexMan.AddTexture(new TestTexture(std::vector<std::vector<BYTE>>(3, std::vector<BYTE>(5, 4)), "ONEPIC"));
	FTexture *pic = TexMan[TexMan.CheckForTexture("ONEPIC", TEXUSE_Any)];
	FFont *font = new FSinglePicFont("ONEPIC");
	EXPECT_EQ(font->GetHeight(), 3);
	EXPECT_EQ(font->GetUsedColors(), 0) << "drawn untranslated";
	for (int code : { int('A'), int('a'), int('B'), int('z'), int(' '), int('0'), 0xe4 })
	{
		int width = -1;
		FTexture *drawn = font->GetChar(code, &width);
		EXPECT_EQ(drawn, code == 'A' || code == 'a' ? pic : nullptr) << "code " << code;
		EXPECT_EQ(width, 5) << "code " << code;
		EXPECT_EQ(font->GetCharWidth(code), 5) << "code " << code;
	}
	try
	{
		new FSinglePicFont("NOSUCHPIC");
		ADD_FAILURE() << "a font of no picture was made";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_NE(strstr(err.GetMessage(), "NOSUCHPIC is not a font or texture"), nullptr) << err.GetMessage();
	}
	delete font;
	TexMan.DeleteAll();
}

// Each row: a damaged font lump and a part of the error it must give.
struct BadCase { const char *what; std::string lump; const char *message; };

TEST_F(FontLumpTest, DamagedLumpsAreRefused)
{
	std::string fon1 = Fon1();
	std::string fon2 = Fon2();
	std::string bmf = Bmf();
	const BadCase cases[] = {
		{ "no magic", "FONX1234", "is not a recognizable font" },
		{ "FON1 header cut", "FON1" + Word(2), "cut short" },
		{ "FON1 data cut", fon1.substr(0, fon1.size() - 1), "ends outside the font" },
		{ "FON2 first above last", Fon2('C', 'A'), "first character 67 is above the last 65" },
		{ "FON2 widths cut", fon2.substr(0, 16), "cut short" },
		{ "FON2 palette cut", fon2.substr(0, 22), "palette is cut short" },
		{ "FON2 data cut", fon2.substr(0, fon2.size() - 1), "ends outside the font" },
		{ "BMF record cut", bmf.substr(0, bmf.size() - 8), "lies outside the font" },
		{ "BMF no characters", bmf.substr(0, 27) + Word(1) + Bytes({ 'q', 0, 0, 0, 0, 0 }), "BMF font defines no characters" },
	};
	for (const BadCase &c : cases)
	{
		Load({ { "BADFONT", c.lump } });
		try
		{
			delete new FSingleLumpFont("Bad", Wads.CheckNumForName("BADFONT"));
			ADD_FAILURE() << c.what << " was accepted";
		}
		catch (CRecoverableError &err)
		{
			EXPECT_NE(strstr(err.GetMessage(), c.message), nullptr) << c.what << ": " << err.GetMessage();
		}
		EXPECT_EQ(FFont::FindFont("Bad"), nullptr) << c.what << ": a refused font is not in the list";
		Wads.DeleteAll();
	}
}

// Header sizes that the lump's data cannot back: the font is refused, or its characters have no
// pixels and then no pictures (a picture as wide as the header says would build column tables of
// hundreds of megabytes for an 8-byte lump).
TEST_F(FontLumpTest, HeaderSizesBeyondTheDataMakeNoBigPictures)
{
	struct SizeCase { const char *what; std::string lump; const char *message; int advance; };
	const std::string noPalette = Bytes({ 0, 0, 0, 9, 9, 9 });
	const SizeCase cases[] = {
		{ "FON1 wide, no height", "FON1" + Word(0xffff) + Word(0), nullptr, 0xffff },
		{ "FON1 high, no width", "FON1" + Word(0) + Word(0xffff), nullptr, 0 },
		{ "FON1 huge, no data", "FON1" + Word(0xffff) + Word(0xffff), "data of char 0 ends outside the font", 0 },
		{ "FON1 huge, a few runs", "FON1" + Word(0xffff) + Word(0xffff) + Bytes({ 0x81, 1, 0x81, 1 }),
			"data of char 0 ends outside the font", 0 },
		{ "FON2 wide, no height", "FON2" + Word(0) + Bytes({ 0, 255, 1, 0, 1, 0 }) + Word(0xffff) + noPalette,
			nullptr, 0xffff },
		{ "FON2 huge, no data", "FON2" + Word(0xffff) + Bytes({ 'A', 'A', 1, 0, 1, 0 }) + Word(0xffff) + noPalette,
			"data of char 65 ends outside the font", 0 },
		{ "FON2 widths past the end", "FON2" + Word(1) + Bytes({ 0, 255, 0, 0, 1, 0 }) + Word(1), "cut short", 0 },
		{ "BMF records past the end", Bmf().substr(0, 27) + Word(0xffff), "lies outside the font", 0 },
	};
	for (const SizeCase &c : cases)
	{
		Load({ { "BADFONT", c.lump } });
		FFont *font = nullptr;
		try
		{
			font = new FSingleLumpFont("Bad", Wads.CheckNumForName("BADFONT"));
		}
		catch (CRecoverableError &err)
		{
			if (c.message == nullptr) ADD_FAILURE() << c.what << " was refused: " << err.GetMessage();
			else EXPECT_NE(strstr(err.GetMessage(), c.message), nullptr) << c.what << ": " << err.GetMessage();
		}
		if (font != nullptr)
		{
			EXPECT_EQ(c.message, nullptr) << c.what << " was accepted";
			for (int code = 0; code < 256; ++code)
			{
				int width;
				FTexture *pic = font->GetChar(code, &width);
				EXPECT_EQ(pic, nullptr) << c.what << ": char " << code << " is " << pic->GetWidth() << " x "
					<< pic->GetHeight();
				EXPECT_EQ(width, c.advance) << c.what << ": char " << code;
				if (pic != nullptr) break;
			}
			delete font;
		}
		Wads.DeleteAll();
	}
}

TEST_F(FontLumpTest, GlyphPixelsAboveTheRangeAreLimited)
{
	std::string s = Fon2();
	// 'A' uses colour 9 in a font of colours 0-3.
	s[s.size() - 3] = 9;
	Load({ { "BIGFONT", s } });
	FFont *font = new FSingleLumpFont("BigFont", Wads.CheckNumForName("BIGFONT"));
	EXPECT_EQ(Glyph(font, 'A'), "12/33/");
}

}

namespace
{

TEST_F(FontLumpTest, ANewPaletteRemakesTheTranslations)
{
	Load({ { "BIGFONT", Fon2() } });
	FFont *font = new FSingleLumpFont("BigFont", Wads.CheckNumForName("BIGFONT"));
	BYTE red = font->GetColorTranslation(CR_UNTRANSLATED)->Remap[1];
	EXPECT_EQ(GPalette.Entries[red].GetRed(), 255);

	// The same colours, with pure red moved to index 77.
	BYTE pal[768];
	for (int i = 0; i < 256; ++i)
	{
		pal[i * 3] = GPalette.Entries[i].GetRed();
		pal[i * 3 + 1] = GPalette.Entries[i].GetGreen();
		pal[i * 3 + 2] = GPalette.Entries[i].GetBlue();
	}
	pal[red * 3] = 10; pal[red * 3 + 1] = 10; pal[red * 3 + 2] = 10;
	pal[77 * 3] = 255; pal[77 * 3 + 1] = 0; pal[77 * 3 + 2] = 0;
	GPalette.SetPalette(pal);
	ColorMatcher.SetPalette(GPalette.Entries);
	EXPECT_EQ(font->GetColorTranslation(CR_UNTRANSLATED)->Remap[1], 77);
	SetColorTestPalette();
}

}

// Tests of the text colour table, colour escapes, FONTDEFS and font lookup by name.

#include <gtest/gtest.h>

#include <string.h>

#include "c_console.h"
#include "engineerrors.h"
#include "farchive.h"
#include "m_compress.h"
#include "gi.h"
#include "v_font.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/fontlumps.h"
#include "support/consolecapture.h"

using namespace testsupport;

namespace
{

// Fixture for tests over the real lump directory and font code, whose colour table, font list and
// game settings are global. A test calls Load first, then V_InitFontColors, which reads the
// TEXTCOLO lumps, and then V_InitFonts or V_GetFont where it needs fonts. Bad definitions are
// expected to throw a CRecoverableError from one of the init calls, and the tests match part of
// its message. TearDown empties the font list and the directory, so the next test starts from
// nothing.
class FontSetupTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
	}
	void TearDown() override
	{
		// Fonts go while the lumps they were made from are still loaded.
		V_ClearFonts();
		Wads.DeleteAll();
	}
	// The engine's colour table, then a mod's TEXTCOLO when given, then the other lumps.
	void Load(const std::string &modcolors, const std::vector<ArchiveEntry> &more = {})
	{
		std::vector<ArchiveEntry> lumps;
		// An empty string adds no TEXTCOLO at all, so the engine's colours stand unchanged.
		if (!modcolors.empty()) lumps.push_back({ "TEXTCOLO", modcolors });
		lumps.insert(lumps.end(), more.begin(), more.end());
		LoadFontTestWad(dir, lumps, false);
	}
	TempDir dir;
};

TEST_F(FontSetupTest, EngineColoursAreNumberedInOrder)
{
	Load("");
	V_InitFontColors();
	EXPECT_EQ(NumTextColors, NUM_TEXT_COLORS);
	// Both spellings of grey share one number, and an unknown name falls back to CR_UNTRANSLATED
	// instead of failing.
	static const struct { const char *name; EColorRange number; } names[] = {
		{ "Brick", CR_BRICK }, { "Red", CR_RED }, { "grey", CR_GRAY }, { "Gray", CR_GRAY },
		{ "Untranslated", CR_UNTRANSLATED }, { "DarkGrey", CR_DARKGRAY }, { "Cyan", CR_CYAN },
		{ "NoSuchColour", CR_UNTRANSLATED },
	};
	for (auto &n : names)
	{
		EXPECT_EQ(V_FindFontColor(FName(n.name)), n.number) << n.name;
	}
	// The mask drops the alpha byte, so just red, green and blue are compared.
	EXPECT_EQ(uint32_t(V_LogColorFromColorRange(CR_RED)) & 0xffffff, 0xff0000u);
	EXPECT_EQ(uint32_t(V_LogColorFromColorRange(EColorRange(99))) & 0xffffff, 0xdfdfdfu);
	// 21 coloured ranges each, and the end records.
	EXPECT_EQ(TranslationParms[0].Last().RangeStart, -1);
	EXPECT_EQ(TranslationParms[1].Size(), 22u);
}

TEST_F(FontSetupTest, AModRedefinesAndAddsColours)
{
	Load("Red { #000000 #ffffff Flat: #102030 }\nMint Sage { #003300 #ccffcc }\n");
	V_InitFontColors();
	// Three names are defined but the count grows by one: Red reuses its number, and Mint and Sage
	// share a new one.
	EXPECT_EQ(NumTextColors, NUM_TEXT_COLORS + 1);
	EXPECT_EQ(V_FindFontColor(FName("Red")), CR_RED) << "a redefined colour keeps its number";
	EXPECT_EQ(uint32_t(V_LogColorFromColorRange(CR_RED)) & 0xffffff, 0x102030u);
	EXPECT_EQ(V_FindFontColor(FName("Mint")), NUM_TEXT_COLORS);
	EXPECT_EQ(V_FindFontColor(FName("Sage")), NUM_TEXT_COLORS) << "two names of one colour";
	// Without console ranges a colour gets black to white over the whole scale.
	const TranslationParm &console = TranslationParms[1][NUM_TEXT_COLORS - 1];
	// The record's index is one below the colour's number because the untranslated colour, which
	// must stay undefined, has no record of its own.
	EXPECT_EQ(console.RangeStart, 0);
	EXPECT_EQ(console.RangeEnd, 256);
	EXPECT_EQ(console.End[0], 255);
}

// The game data file is the second file loaded; its text colours count unless its definition
// carries the flag that says they clash with the engine's.
TEST_F(FontSetupTest, TheGameDataFilesColoursAreSkippedWhenItsDefinitionSaysSo)
{
	static const struct { bool notextcolor; uint32_t redflat; } rows[] = {
		{ false, 0x102030u }, { true, 0xff0000u },
	};
	// The flags are global to the test program, so they are put back after the last row.
	const int oldflags = gameinfo.flags;
	for (const auto &row : rows)
	{
		TArray<FString> files;
		// The push order is part of the test: the engine's archive must come first for game.wad to
		// be the second file.
		files.Push(dir.AddFile("engine.wad", BuildWad({ { "TEXTCOLO", EngineResource("textcolo.txt") },
			{ "X11R6RGB", EngineResource("x11r6rgb.txt") } })).c_str());
		files.Push(dir.AddFile("game.wad", BuildWad({ { "TEXTCOLO",
			"Red { #000000 #ffffff Flat: #102030 }\n" } })).c_str());
		Wads.InitMultipleFiles(files);
		// The flag has to be set before V_InitFontColors, which is where the TEXTCOLO lumps are
		// read.
		gameinfo.flags = row.notextcolor ? (oldflags | GI_NOTEXTCOLOR) : (oldflags & ~GI_NOTEXTCOLOR);
		V_InitFontColors();
		EXPECT_EQ(uint32_t(V_LogColorFromColorRange(CR_RED)) & 0xffffff, row.redflat)
			<< "flag " << row.notextcolor;
		Wads.DeleteAll();
	}
	gameinfo.flags = oldflags;
}

// Each row: a mod's TEXTCOLO and a part of the error it must give.
struct ColoErrorCase { const char *text; const char *message; };
// Where positions matter the rows miss by a clear amount: in the fourth the second range starts at
// 50 while the first runs to 100, and in the fifth the range ends at 0, where it started.
static const ColoErrorCase coloErrors[] = {
	{ "Odd { #000000 #ffffff #000000 #ffffff }", "The color has too many ranges" },
	{ "Odd { #000000 #ffffff 16 256 }", "The first color range must start at position 0" },
	{ "Odd { #000000 #ffffff 0 300 }", "The color range must be within positions [0,256]" },
	{ "Odd { #000000 #ffffff 0 100 #000000 #ffffff 50 256 }", "The color range must not start before the previous one ends" },
	{ "Odd { #000000 #ffffff 0 0 }", "The color range end position must be larger than the start position" },
	{ "Odd { Console: #000000 #ffffff }", "There must be at least one normal range for a color" },
	{ "Odd { #000000 #ffffff Console: #000000 #ffffff Console: }", "Each color may only have one set of console ranges" },
	{ "Untranslated Plain { }", "The \"untranslated\" color may not have any other names" },
	{ "Untranslated { #000000 #ffffff }", "The \"untranslated\" color must be left undefined" },
	{ "Untranslated { Console: #000000 #ffffff }", "The \"untranslated\" color must be left undefined" },
};

TEST_F(FontSetupTest, ColourTableErrors)
{
	for (const ColoErrorCase &c : coloErrors)
	{
		Load(c.text);
		try
		{
			V_InitFontColors();
			// Reached when nothing was thrown. ADD_FAILURE records that and goes on, so the
			// remaining rows still run.
			ADD_FAILURE() << "accepted: " << c.text;
		}
		catch (CRecoverableError &err)
		{
			EXPECT_NE(strstr(err.GetMessage(), c.message), nullptr) << c.text << " gave " << err.GetMessage();
		}
		// Runs whether or not the row threw, because the catch above ends normally; the next row
		// then loads into an empty directory.
		Wads.DeleteAll();
	}
}

// Each row: the text after an escape byte, the colour it gives (normal colour 5, bold 4) and how
// many bytes it takes.
struct EscapeCase { const char *text; int color; int length; };
// The colours -2 and -3 are markers of this table for the team chat and chat colours, which are
// looked up at run time. "[Red]x" takes 5 bytes and leaves the x; the unclosed "[Red" takes 4 and
// stops at the terminator; an empty text takes 0, so the pointer does not step past the end.
static const EscapeCase escapes[] = {
	{ "A", CR_BRICK, 1 }, { "v", CR_CYAN, 1 }, { "-", 5, 1 }, { "+", 4, 1 },
	{ "[Red]x", CR_RED, 5 }, { "[Nothing]", CR_UNTRANSLATED, 9 }, { "[Red", CR_RED, 4 },
	{ "W", CR_UNDEFINED, 1 }, { "", CR_UNDEFINED, 0 }, { "!", -2, 1 }, { "*", -3, 1 },
};

TEST_F(FontSetupTest, ColourEscapes)
{
	Load("");
	V_InitFontColors();
	for (const EscapeCase &c : escapes)
	{
		// The parser advances this pointer, and its distance from the start of the text is the
		// length checked below.
		const BYTE *p = (const BYTE *)c.text;
		int color = V_ParseFontColor(p, 5, 4);
		int expected = c.color == -2 ? PrintColors[PRINT_TEAMCHAT] : c.color == -3 ? PrintColors[PRINT_CHAT] : c.color;
		EXPECT_EQ(color, expected) << "for \"" << c.text << "\"";
		EXPECT_EQ(p - (const BYTE *)c.text, c.length) << "for \"" << c.text << "\"";
	}
}

TEST_F(FontSetupTest, FontDefinitionsMayNotMixKinds)
{
	// TEMPLATE makes this a patch font, while the line "A LETTERA" sets a single character; one
	// definition may not do both.
	Load("", { { "FONTDEFS", "Mixed\n{\n\tTEMPLATE FOO%d\n\tA LETTERA\n}\n" } });
	V_InitFontColors();
	try
	{
		V_InitFonts();
		// FAIL leaves the test at once, which suits a single case; TearDown still cleans up.
		FAIL() << "a patch font with a character property was accepted";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_NE(strstr(err.GetMessage(), "Invalid combination of properties in font 'Mixed'"), nullptr) << err.GetMessage();
	}
}

// Each row: a patch font's numbers and the error it gets.
struct FontNumberCase { const char *props; const char *message; };
// Characters 0 to 65535 make 65536, so COUNT 65537 is one too many and FIRST 65536 is one past the
// last. 2147483647 is the largest int, to which no count could be added without overflow.
static const FontNumberCase fontnumbers[] = {
	{ "COUNT -1", "character count out of range" }, { "COUNT 65537", "character count out of range" },
	{ "FIRST -1", "first character out of range" }, { "FIRST 2147483647", "first character out of range" },
	{ "FIRST 65536", "first character out of range" },
};

TEST_F(FontSetupTest, PatchFontNumbersOutOfRangeAreRefused)
{
	for (const FontNumberCase &c : fontnumbers)
	{
		Load("", { { "FONTDEFS", std::string("Big\n{\n\tTEMPLATE FOO%d\n\t") + c.props + "\n}\n" } });
		V_InitFontColors();
		try
		{
			V_InitFonts();
			ADD_FAILURE() << c.props << " was accepted";
		}
		catch (CRecoverableError &err)
		{
			EXPECT_NE(strstr(err.GetMessage(), c.message), nullptr) << c.props << ": " << err.GetMessage();
		}
		// TearDown runs once, after the last row, so fonts and lumps left by this row are dropped
		// here.
		V_ClearFonts();
		Wads.DeleteAll();
	}
}

TEST_F(FontSetupTest, FontDefinitionTemplatesAreNotFormats)
{
	// In a printf format %s and %n would use pointer arguments, but a glyph name has just a number
	// to offer, so the definition must be refused.
	Load("", { { "FONTDEFS", "Sneaky { TEMPLATE \"X%s%n\" }" } });
	V_InitFontColors();
	try
	{
		V_InitFonts();
		FAIL() << "a template with %s was accepted";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_NE(strstr(err.GetMessage(), "Invalid template"), nullptr) << err.GetMessage();
	}
}

// Each row: a name template, a number and the name it makes (empty: refused).
struct TemplateCase { const char *templ; int number; const char *name; };
// The long row is cut to fit the 12-byte buffer of the test: ten letters, the first digit of 12345
// and the terminator. "%%" is a literal percent sign and does not count as the conversion, and a
// template with no conversion is accepted as it is.
static const TemplateCase templates[] = {
	{ "STCFN%.3d", 33, "STCFN033" }, { "FONTA%02u", 1, "FONTA01" }, { "F%x", 255, "Fff" },
	{ "A%%%d", 5, "A%5" }, { "ABCDEFGHIJ%d", 12345, "ABCDEFGHIJ1" }, { "%s", 1, "" }, { "%d%d", 1, "" },
	{ "%n", 1, "" }, { "%", 1, "" }, { "plain", 4, "plain" },
};

TEST(FontTemplates, OnlyOneIntegerConversion)
{
	for (const TemplateCase &c : templates)
	{
		char out[12];
		bool ok = V_FormatGlyphName(out, sizeof(out), c.templ, c.number);
		// An empty expected name means refusal, so the result must be true exactly when the name
		// is not empty.
		EXPECT_EQ(ok, *c.name != 0) << c.templ;
		if (ok) EXPECT_STREQ(out, c.name) << c.templ;
	}
}

TEST_F(FontSetupTest, GetFontByLumpNameOrNothing)
{
	// The explicit length keeps the zero bytes; a string built from the bare literal would end at
	// the first one.
	std::string fon1 = "FON1" + std::string("\x01\x00\x01\x00", 4);
	// Two bytes for each of 256 characters, after 8 bytes of header: 520 bytes in all.
	for (int c = 0; c < 256; ++c) fon1 += std::string("\x00\x07", 2);
	Load("", { { "TINYFONT", fon1 }, { "NOTAFONT", "hello" } });
	V_InitFontColors();
	FFont *font = V_GetFont("TinyFont");
	ASSERT_NE(font, nullptr);
	EXPECT_EQ(font->GetHeight(), 1);
	// The same pointer for another letter case shows that no second font was made.
	EXPECT_EQ(V_GetFont("tinyfont"), font) << "found in the list the second time";
	EXPECT_EQ(V_GetFont("NOTAFONT"), nullptr) << "a lump that is no font and no texture";
	EXPECT_EQ(V_GetFont("NOSUCHNAME"), nullptr);
	EXPECT_EQ(V_GetFont(nullptr), nullptr);
}

}

namespace
{

TEST_F(FontSetupTest, TheEngineFontsLoad)
{
	Load("", { { "CONFONT", EngineResource("confont.lmp") }, { "DBIGFONT", EngineResource("dbigfont.lmp") } });
	V_InitFontColors();
	// The game type is changed just for V_InitFonts and restored before the first ASSERT, which
	// could otherwise leave the test with the changed value.
	uint32_t savedgame = gameinfo.gametype;
	gameinfo.gametype = GAME_Tolm;
	V_InitFonts();
	gameinfo.gametype = savedgame;
	ASSERT_NE(ConFont, nullptr);
	EXPECT_EQ(ConFont->GetHeight(), 8);
	EXPECT_EQ(ConFont->GetCharWidth('M'), 8);
	int width;
	// 0x0d is the list menus' selection arrow where the game has no cursor picture.
	for (int code : { 0x0a, 0x0b, 0x0c, 0x0d, 0x10, 0x11, 0x12, 0x13, 0x1c, int('A'), int('z'), int('~') })
	{
		EXPECT_NE(ConFont->GetChar(code, &width), nullptr) << "console glyph " << code;
	}
	ASSERT_NE(BigFont, nullptr);
	EXPECT_EQ(BigFont->GetHeight(), 16);
	EXPECT_NE(BigFont->GetChar('Q', &width), nullptr);
	// This and the SmallFont2 check compare pointers: the names share one font object.
	EXPECT_EQ(IntermissionFont, BigFont);
	ASSERT_NE(SmallFont, nullptr) << "a patch font over the game's glyphs, even with none";
	EXPECT_EQ(SmallFont2, SmallFont);
}

}

namespace
{

TEST_F(FontSetupTest, FontPointersInSavegames)
{
	std::string fon1 = "FON1" + std::string("\x01\x00\x01\x00", 4);
	for (int c = 0; c < 256; ++c) fon1 += std::string("\x00\x07", 2);
	Load("", { { "TINYFONT", fon1 } });
	V_InitFontColors();
	FFont *tiny = V_GetFont("TINYFONT");
	ASSERT_NE(tiny, nullptr);
	// V_InitFonts is not called here, so the fallback font is set by hand.
	SmallFont = tiny;
	// Built from a real lump but under a name that no lump has, so it can be written and yet not
	// be found again.
	FFont *missing = new FSingleLumpFont("GoneFont", Wads.CheckNumForName("TINYFONT"));

	FCompressedMemFile file;
	file.Open();
	{
		// The block destroys the writing archive before the file is reopened for reading.
		FArchive arc(file);
		SerializeFFontPtr(arc, tiny);
		SerializeFFontPtr(arc, missing);
	}
	// Deleted before reading, so the lookup by name cannot find it in the font list.
	delete missing;
	ASSERT_TRUE(file.Reopen());
	FFont *first = nullptr, *second = nullptr;
	std::string out = CaptureConsole([&] {
		FArchive arc(file);
		// Read in the order written: tiny first, then the missing one.
		SerializeFFontPtr(arc, first);
		SerializeFFontPtr(arc, second);
	});
	EXPECT_EQ(first, tiny) << "found again by name";
	EXPECT_EQ(second, SmallFont) << "a font that is gone falls back to the small font";
	EXPECT_NE(out.find("Could not load font GoneFont"), std::string::npos) << out;
}

}

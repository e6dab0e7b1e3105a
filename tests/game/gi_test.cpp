// Tests of the game information section: every kind of value, lists that are replaced or extended
// by a later section, borders, fonts, the errors with their texts, and the finale page lookup.
#include <gtest/gtest.h>
#include <string>

#include "g_mapinfo.h"
#include "gi.h"
#include "w_wad.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"

using namespace testsupport;

// Feeds gameinfo sections to the MAPINFO parser and checks what ends up in the global gameinfo.
// Each test gets a freshly reset state; Parse wraps the test's keys in a section, mounts it as a
// lump and reads it, and ParseError does the same but returns the error text. Nothing is reset
// between two Parse calls inside one test, so a second call acts as a later section over the
// first. Tests that need a clean start midway must call ResetMapInfoState themselves.
class GameInfoTest : public ::testing::Test
{
protected:
	void SetUp() override { ResetMapInfoState(); }
	// Runs while dir is still alive, so the lumps mounted from it are dropped before the fixture's
	// members are destroyed.
	void TearDown() override
	{
		ResetMapInfoState();
		Wads.DeleteAll();
	}
	void Parse(const std::string &text) { ParseMapInfoText(dir, "gameinfo {\n" + text + "\n}"); }
	std::string ParseError(const std::string &text) { return ErrorOf([&] { Parse(text); }); }

	TempDir dir;
};

TEST_F(GameInfoTest, ValuesOfEveryKind)
{
	Parse("titlepage = \"TITLEPIC\" titlemusic = \"D_INTRO:2\" finalemusic = \"D_VICTOR\"\n"
		"intermissionmusic = \"D_INTER:7\" titletime = 5 advisorytime = 1.5 pagetime = 11\n"
		"drawreadthis = true noloopfinalemusic = false swapmenu = true nightmarefast = true\n"
		"telefogheight = 32.5 gibfactor = -0.5 defkickback = 150 defaultrespawntime = 12\n"
		"defaultbloodcolor = \"68 00 00\" pickupcolor = \"#d6ba45\" dimamount = 0.25\n"
		"armoricons = \"ARM1A0\", 0.5, \"ARM2A0\" maparrow = \"arrow.txt\", \"cheat.txt\"\n"
		"weaponslot = 3, \"Shotgun\", \"SuperShotgun\" playerclasses = \"A\", \"B\"\n"
		"menufontcolor_title = \"Red\" defaultendsequence = \"Inter_Cast\"\n"
		"statscreen_mapnamefont = \"BigFont\", \"Gold\" statscreen_enteringfont = \"SmallFont\"\n"
		"quitmessages = \"one\", \"two\" textscreenx = 12 skyflatname = \"F_SKY1\" translator = \"xlat/t.txt\"\n"
		"unknownkey = 1, \"two\", 3.5, -4\n"
		"entolm = \"ENDTOLM\"");
	EXPECT_STREQ(gameinfo.TitlePage.GetChars(), "TITLEPIC");
	EXPECT_STREQ(gameinfo.TitleMusic.GetChars(), "D_INTRO");
	// The part after the colon becomes the order and is cut from the name: "D_INTRO:2" gives
	// "D_INTRO" and 2. Without a colon the order is 0, as for D_VICTOR below.
	EXPECT_EQ(gameinfo.TitleOrder, 2);
	EXPECT_STREQ(gameinfo.FinaleMusic.GetChars(), "D_VICTOR");
	EXPECT_EQ(gameinfo.FinaleOrder, 0);
	EXPECT_EQ(gameinfo.IntermissionOrder, 7);
	EXPECT_FLOAT_EQ(gameinfo.TitleTime, 5);
	EXPECT_FLOAT_EQ(gameinfo.AdvisoryTime, 1.5f);
	EXPECT_TRUE(gameinfo.DrawReadThis);
	EXPECT_FALSE(gameinfo.NoLoopFinaleMusic);
	EXPECT_TRUE(gameinfo.SwapMenu && gameinfo.NightmareFast);
	// Fixed point with 16 fraction bits: 32.5 is stored as 2129920, and the gib factor of -0.5 as
	// -32768.
	EXPECT_EQ(gameinfo.TelefogHeight, fixed_t(32.5 * 65536));
	EXPECT_EQ(gameinfo.GibFactor, -FRACUNIT / 2);
	EXPECT_EQ(gameinfo.DefKickback, 150);
	EXPECT_EQ(gameinfo.DefaultRespawnTime, 12);
	// Two spellings of a color are read, spaced hex pairs and "#" with six digits; both end up
	// with red in the highest of the three bytes.
	EXPECT_EQ(gameinfo.DefaultBloodColor, 0x680000u);
	EXPECT_EQ(gameinfo.PickupColor, 0xd6ba45u);
	EXPECT_FLOAT_EQ(gameinfo.DimAmount, 0.25f);
	EXPECT_STREQ(gameinfo.ArmorIcon1.GetChars(), "ARM1A0");
	EXPECT_STREQ(gameinfo.ArmorIcon2.GetChars(), "ARM2A0");
	EXPECT_EQ(gameinfo.Armor2Percent, FRACUNIT / 2);
	EXPECT_STREQ(gameinfo.CheatMapArrow.GetChars(), "cheat.txt");
	// The leading 3 picks the slot and is not stored in it, so two class names remain.
	ASSERT_EQ(gameinfo.WeaponSlots[3].Size(), 2u);
	EXPECT_STREQ(gameinfo.WeaponSlots[3][1].GetChars(), "SuperShotgun");
	EXPECT_EQ(gameinfo.PlayerClasses.Size(), 2u);
	EXPECT_STREQ(gameinfo.MenuFontColor_Title.GetChars(), "Red");
	EXPECT_STREQ(gameinfo.DefaultEndSequence.GetChars(), "Inter_Cast");
	EXPECT_STREQ(gameinfo.StatscreenMapNameFont.Color.GetChars(), "Gold");
	EXPECT_STREQ(gameinfo.StatscreenEnteringFont.FontName.GetChars(), "SmallFont");
	// A font given without a color stores NAME_None, unlike a patch, which stores the color
	// "Null".
	EXPECT_EQ(gameinfo.StatscreenEnteringFont.Color, NAME_None);
	EXPECT_EQ(gameinfo.QuitMessages.Size(), 2u);
	EXPECT_EQ(gameinfo.TextScreenX, 12);
	EXPECT_STREQ(gameinfo.Translator.GetChars(), "xlat/t.txt");
	// entolm stands after unknownkey, so this also shows that an unknown key is skipped together
	// with its whole mixed value list, and that reading goes on behind it.
	EXPECT_STREQ(gameinfo.Entolm.GetChars(), "ENDTOLM");
}

// A later section changes only the keys it names; the add keys extend the earlier lists.
TEST_F(GameInfoTest, LaterSectionsReplaceOrExtend)
{
	Parse("titlepage = \"A\" creditpage = \"C1\", \"C2\" infopage = \"I1\" playerclasses = \"P1\"\n"
		"titlemusic = \"M:2\" armoricons = \"ICON1\", 0.75, \"ICON2\"");
	Parse("creditpage = \"C3\" addinfopage = \"I2\" addplayerclasses = \"P2\" titlemusic = \"N\"\n"
		"armoricons = \"ICON3\"");
	EXPECT_STREQ(gameinfo.TitlePage.GetChars(), "A");
	ASSERT_EQ(gameinfo.CreditPages.Size(), 1u);
	EXPECT_STREQ(gameinfo.CreditPages[0].GetChars(), "C3");
	EXPECT_EQ(gameinfo.InfoPages.Size(), 2u);
	EXPECT_EQ(gameinfo.PlayerClasses.Size(), 2u);
	EXPECT_STREQ(gameinfo.TitleMusic.GetChars(), "N");
	// "N" has no order suffix, which sets the order back to 0 instead of keeping the 2 from "M:2".
	EXPECT_EQ(gameinfo.TitleOrder, 0);
	EXPECT_STREQ(gameinfo.ArmorIcon1.GetChars(), "ICON3");
	// With only one value given, the second icon and its 0.75 (49152 in fixed point) stay from the
	// first section.
	EXPECT_STREQ(gameinfo.ArmorIcon2.GetChars(), "ICON2");
	EXPECT_EQ(gameinfo.Armor2Percent, FRACUNIT * 3 / 4);
}

// Heights, factors and music orders too large for their fields stop at the end of the range
// instead of wrapping round to the other sign.
TEST_F(GameInfoTest, OutOfRangeNumbersSaturate)
{
	Parse("telefogheight = 1e12 gibfactor = -1e12 titlemusic = \"D_A:99999999999\"\n"
		"finalemusic = \"D_B:-99999999999\" intermissionmusic = \"D_C:12\"\n"
		"border = 300, -4, \"tr\", \"t\", \"tl\", \"r\", \"l\", \"br\", \"b\", \"bl\"");
	EXPECT_EQ(gameinfo.TelefogHeight, INT32_MAX);
	EXPECT_EQ(gameinfo.GibFactor, INT32_MIN);
	EXPECT_STREQ(gameinfo.TitleMusic.GetChars(), "D_A");
	EXPECT_EQ(gameinfo.TitleOrder, INT32_MAX);
	EXPECT_EQ(gameinfo.FinaleOrder, INT32_MIN);
	EXPECT_EQ(gameinfo.IntermissionOrder, 12);
	// The border's numbers are limited to 0 through 255: 300 becomes 255 and -4 becomes 0.
	EXPECT_EQ(gameinfo.Border.offset, 255);
	EXPECT_EQ(gameinfo.Border.size, 0);
}

TEST_F(GameInfoTest, BordersAndStatisticsFonts)
{
	Parse("border = UmbraneBorder");
	EXPECT_EQ(gameinfo.Border.offset, 4);
	EXPECT_EQ(gameinfo.Border.size, 16);
	EXPECT_STREQ(gameinfo.Border.tl.GetChars(), "bordtl");
	EXPECT_STREQ(gameinfo.Border.br.GetChars(), "bordbr");
	// The explicit form lists each row right to left.
	Parse("border = 2, 6, \"tr\", \"t\", \"tl\", \"r\", \"l\", \"br\", \"b\", \"bl\"");
	EXPECT_EQ(gameinfo.Border.offset, 2);
	EXPECT_EQ(gameinfo.Border.size, 6);
	EXPECT_STREQ(gameinfo.Border.tl.GetChars(), "tl");
	EXPECT_STREQ(gameinfo.Border.tr.GetChars(), "tr");
	EXPECT_STREQ(gameinfo.Border.l.GetChars(), "l");
	EXPECT_STREQ(gameinfo.Border.bl.GetChars(), "bl");

	Parse("statscreen_finishedfont = \"BigFont\", \"Red\" statscreen_finishedpatch = \"WIF\"");
	// Both keys write the same field, so the later patch replaces the font name and its color
	// together.
	EXPECT_STREQ(gameinfo.StatscreenFinishedFont.FontName.GetChars(), "WIF");
	EXPECT_STREQ(gameinfo.StatscreenFinishedFont.Color.GetChars(), "Null");
}

TEST_F(GameInfoTest, Errors)
{
	struct Case { const char *text; const char *message; };
	// The page names have nine characters, one over the limit, and their messages name the list,
	// not the key that was written: addcreditpage reports 'creditPages'. An integer is refused as
	// the armor fraction, although titletime accepts 5 for a float.
	const Case cases[] = {
		{ "weaponslot = 10, \"X\"", "Weapon slot index must be in range [0..9].\n" },
		{ "weaponslot = -1, \"X\"", "Weapon slot index must be in range [0..9].\n" },
		{ "finalepage = \"NINECHARS\"", "Value for 'finalePages' can not be longer than 8 characters." },
		{ "addcreditpage = \"ABCDEFGHI\"", "Value for 'creditPages' can not be longer than 8 characters." },
		{ "border = RoundBorder", "Unknown keyword 'RoundBorder'" },
		{ "armoricons = \"A\", 1, \"B\"", "Expected float constant but got integer constant '1' instead." },
		{ "titlepage = TITLEPIC", "Expected string constant but got identifier 'TITLEPIC' instead." },
		{ "\"titlepage\" = \"X\"", "Expected identifier but got string constant \"titlepage\" instead." },
		{ "titlepage \"X\"", "Expected '=' but got string constant \"X\" instead." },
		{ "swapmenu = 1", "Expected true or false" },
	};
	for (const Case &c : cases)
	{
		ResetMapInfoState();
		std::string err = ParseError(c.text);
		// Only a fragment is searched for, so the text around it may vary; a row that raises no
		// error fails too, since an empty string contains no message.
		EXPECT_NE(err.find(c.message), std::string::npos) << c.text << "\n" << err;
	}
	// A missing "}" at the end of the lump is no error.
	ResetMapInfoState();
	// Calls ParseMapInfoText directly because Parse would add the closing brace.
	ParseMapInfoText(dir, "gameinfo { titlepage = \"X\"");
	EXPECT_STREQ(gameinfo.TitlePage.GetChars(), "X");
}

TEST_F(GameInfoTest, FinalePages)
{
	// Must come before the Parse below: with no pages listed, the lookup returns this placeholder
	// name.
	EXPECT_STREQ(gameinfo.GetFinalePage(1), "-NOFLAT-");
	Parse("finalepage = \"ONE\", \"TWO\"");
	struct Case { unsigned index; const char *page; };
	// Pages count from 1; 0 and numbers past the end give the first page. The row with 1000 rules
	// out wrapping round, which with two pages would give "TWO".
	const Case cases[] = { { 0, "ONE" }, { 1, "ONE" }, { 2, "TWO" }, { 3, "ONE" }, { 1000, "ONE" } };
	for (const Case &c : cases) EXPECT_STREQ(gameinfo.GetFinalePage(c.index), c.page) << c.index;
}

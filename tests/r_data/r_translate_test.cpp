// Translation tables: numbering and look-up, the start-up tables, the text syntax of ranges,
// definition and blood translations, and the savegame form with its checks.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "engineerrors.h"
#include "farchive.h"
#include "gi.h"
#include "m_compress.h"
#include "r_translate.h"
#include "skins.h"
#include "d_player.h"
#include "info.h"
#include "v_video.h"
#include "v_palette.h"
#include "support/consolecapture.h"
#include "support/testpalette.h"

using namespace testsupport;

namespace
{

class Translations : public ::testing::Test
{
protected:
	void SetUp() override
	{
		UseDistinctPalette();
		savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
		R_InitTranslationTables();
	}
	void TearDown() override
	{
		R_DeinitTranslationTables();
		gameinfo.gametype = savedgame;
	}
	uint32_t savedgame;
};

TEST_F(Translations, NumbersFindTheirTables)
{
	EXPECT_EQ(translationtables[TRANSLATION_Players].Size(), 9u);
	EXPECT_EQ(translationtables[TRANSLATION_PlayersExtra].Size(), 8u);
	EXPECT_EQ(translationtables[TRANSLATION_Standard].Size(), 8u);
	EXPECT_EQ(translationtables[TRANSLATION_PlayerCorpses].Size(), 32u);
	EXPECT_EQ(translationtables[TRANSLATION_RainPillar].Size(), 8u);

	EXPECT_EQ(TranslationToTable(TRANSLATION(TRANSLATION_Standard, 7)), translationtables[TRANSLATION_Standard][7].Ptr);
	EXPECT_EQ(TRANSLATION(TRANSLATION_Standard, 7), 0x30007);
	for (int t : { 0, TRANSLATION(TRANSLATION_Standard, 8), TRANSLATION(TRANSLATION_LevelScripted, 0),
			TRANSLATION(10, 0), TRANSLATION(255, 3), -1 })
	{
		EXPECT_EQ(TranslationToTable(t), nullptr) << std::hex << t;
	}
}

// The first game's green range becomes grey, brown and red in the three standard tables.
TEST_F(Translations, StandardTablesOfTheFirstGame)
{
	FRemapTable *t0 = translationtables[TRANSLATION_Standard][0];
	FRemapTable *t2 = translationtables[TRANSLATION_Standard][2];
	EXPECT_EQ(t0->Remap[112], 96);
	EXPECT_EQ(t0->Remap[127], 111);
	EXPECT_EQ(t2->Remap[120], 40);
	EXPECT_EQ(t0->Remap[111], 111);
	EXPECT_EQ(t0->Colors[112].GetAlpha(), 255);

	// Ice: every entry is one of the sixteen icy colours.
	FRemapTable *ice = translationtables[TRANSLATION_Standard][7];
	for (int i = 0; i < 256; ++i)
	{
		EXPECT_LE(ice->Colors[i].GetBlue(), 172);
		EXPECT_GE(ice->Colors[i].GetBlue(), 18);
	}
}

TEST_F(Translations, RangesFromText)
{
	FRemapTable table;
	table.MakeIdentity();
	table.AddToTranslation("16:31=48:63");
	EXPECT_EQ(table.Remap[16], 48);
	EXPECT_EQ(table.Remap[31], 63);
	EXPECT_EQ(table.Remap[24], 56);
	// Reversed ends swap both pairs.
	table.AddToTranslation("79:64=0:15");
	EXPECT_EQ(table.Remap[64], 15);
	EXPECT_EQ(table.Remap[79], 0);

	table.AddToTranslation("100:100=[255,0,0]:[0,0,255]");
	EXPECT_EQ(table.Colors[100], PalEntry(255, 255, 0, 0));
	table.AddToTranslation("101:102=[0,0,0]:[200,100,50]");
	EXPECT_EQ(table.Colors[102], PalEntry(255, 200, 100, 50));

	table.AddToTranslation("200:200=%[0,0,0]:[1.0,1,0.5]");
	PalEntry pe = GPalette.Entries[200];
	double gray = (pe.GetRed() * 77 + pe.GetGreen() * 143 + pe.GetBlue() * 37) / 256.0;
	EXPECT_EQ(table.Colors[200].GetRed(), int(gray));
	EXPECT_EQ(table.Colors[200].GetBlue(), int(gray * 0.5));

	struct Bad
	{
		const char *text;
		const char *message;
	};
	const Bad bad[] = {
		{ "0:256=1:2", "Palette index out of range" },
		{ "-1:5=1:2", "Error in translation '-1:5=1:2'" },
		{ "5:6", "Error in translation '5:6'" },
		{ "1:2=[1,2]:[3,4,5]", "Error in translation" },
	};
	for (const Bad &b : bad)
	{
		FRemapTable before = table;
		std::string out = CaptureConsole([&] { table.AddToTranslation(b.text); });
		EXPECT_NE(out.find(b.message), std::string::npos) << b.text << ": " << out;
		EXPECT_EQ(memcmp(before.Remap, table.Remap, 256), 0) << b.text;
	}
}

// Numbers of a range string are saturated, never wrapped at 32 bits: a huge index is refused, a
// huge colour component or palette index counts as the largest one, a huge factor as 2.
TEST_F(Translations, HugeNumbersInRangesSaturate)
{
	FRemapTable table;
	table.MakeIdentity();
	table.AddToTranslation("10:10=[40000,65536,300]:[0,0,0]");
	EXPECT_EQ(table.Colors[10], PalEntry(255, 255, 255, 255));
	table.AddToTranslation("20:20=4294967296:4294967296");
	EXPECT_EQ(table.Remap[20], 255);
	table.AddToTranslation("30:30=%[4294967296,4294967296,4294967296]:[4294967296,4294967296,4294967296]");
	EXPECT_EQ(table.Colors[30], PalEntry(255, 255, 255, 255));

	FRemapTable before = table;
	std::string out = CaptureConsole([&] { table.AddToTranslation("4294967306:4294967306=1:1"); });
	EXPECT_NE(out.find("Palette index out of range"), std::string::npos) << out;
	EXPECT_EQ(memcmp(before.Remap, table.Remap, 256), 0);

	// Factors above 1 brighten: the ramp is the grey level times 1.5, capped at white.
	table.AddToTranslation("0:255=%[0,0,0]:[1.5,1.5,1.5]");
	for (int i : { 1, 100, 255 })
	{
		PalEntry pe = GPalette.Entries[i];
		double gray = (pe.GetRed() * 77 + pe.GetGreen() * 143 + pe.GetBlue() * 37) / 256.0;
		EXPECT_EQ(table.Colors[i].GetRed(), std::min(255, int(gray * 1.5))) << i;
	}
}

// A one-entry range on a smaller table whose palette remap sends the index past its end writes
// nothing (the table is only as long as its count).
TEST_F(Translations, OneEntryRangePastASmallTable)
{
	FRemapTable table(16);
	table.MakeIdentity();
	BYTE saved = GPalette.IndexRemap[5];
	GPalette.IndexRemap[5] = 200;
	table.AddToTranslation("5:5=1:1");
	GPalette.IndexRemap[5] = saved;
	for (int i = 0; i < 16; ++i)
	{
		EXPECT_EQ(table.Remap[i], i);
	}
}

TEST_F(Translations, DefinitionTranslationsAreShared)
{
	FRemapTable a, b;
	a.MakeIdentity();
	a.AddToTranslation("1:10=20:29");
	b = a;
	int ta = a.StoreTranslation();
	EXPECT_EQ(GetTranslationType(ta), TRANSLATION_Decorate);
	EXPECT_EQ(b.StoreTranslation(), ta);
	b.AddToTranslation("1:1=5:5");
	EXPECT_NE(b.StoreTranslation(), ta);
	EXPECT_EQ(translationtables[TRANSLATION_Decorate].Size(), 2u);
}

TEST_F(Translations, BloodColoursAreMadeOnce)
{
	int red = CreateBloodTranslation(PalEntry(255, 0, 0));
	EXPECT_EQ(red, 1);
	EXPECT_EQ(CreateBloodTranslation(PalEntry(7, 255, 0, 0)), red);
	int green = CreateBloodTranslation(PalEntry(0, 255, 0));
	EXPECT_EQ(green, 2);
	EXPECT_EQ(TranslationToTable(TRANSLATION(TRANSLATION_Blood, 0)), nullptr);
	FRemapTable *t = TranslationToTable(TRANSLATION(TRANSLATION_Blood, green));
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->Colors[255].GetRed(), 0);
}

TEST_F(Translations, SavegameFormAndItsChecks)
{
	FRemapTable table(16);
	table.MakeIdentity();
	table.AddToTranslation("1:4=9:12");
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		table.Serialize(arc);
		int bad = 300;
		arc << bad;
		arc.Write("\0\0\0", 3);
	}
	ASSERT_TRUE(file.Reopen());
	FArchive arc(file);
	FRemapTable back;
	back.Serialize(arc);
	EXPECT_EQ(back.Count, 16);
	EXPECT_EQ(back.Remap[4], 12);
	EXPECT_TRUE(back == table);

	// A size from the file beyond one entry per palette index is refused before any allocation.
	FRemapTable other;
	EXPECT_THROW(other.Serialize(arc), CRecoverableError);
}

}

//==========================================================================
// Player colours
//==========================================================================

namespace
{

FPlayerSkin RangeSkin(int start, int end)
{
	FPlayerSkin skin;
	memset(&skin, 0, sizeof(skin));
	skin.range0start = BYTE(start);
	skin.range0end = BYTE(end);
	skin.sprite = -1;
	skin.crouchsprite = -1;
	return skin;
}

}

// A red player over the skin's colour range: the range runs from light to dark red, each entry the
// nearest palette colour of its shade; everything outside the range stays.
TEST_F(Translations, PlayerColourFillsTheSkinRange)
{
	FPlayerSkin skin = RangeSkin(112, 127);
	FRemapTable table;
	R_GetPlayerTranslation(0xFF0000, nullptr, &skin, &table);
	EXPECT_FALSE(table.Inert);
	for (int i = 0; i < 256; ++i)
	{
		if (i >= 112 && i <= 127)
		{
			PalEntry c = table.Colors[i];
			EXPECT_GT(c.GetRed(), c.GetGreen()) << i;
			EXPECT_EQ(c.GetGreen(), c.GetBlue()) << i;
			EXPECT_EQ(table.Remap[i], ColorMatcher.Pick(c)) << i;
			if (i > 112) EXPECT_LE(c.GetRed(), table.Colors[i - 1].GetRed()) << i;
		}
		else
		{
			EXPECT_EQ(table.Remap[i], i) << i;
		}
	}
	EXPECT_EQ(table.Colors[112].GetRed(), 255);
	EXPECT_LT(table.Colors[127].GetRed(), 64);
}

// Each row: the colour set's palette range and the index entry 112 and 127 get, and whether the
// table is an identity in effect.
struct ColorSetCase
{
	int first, last;
	int at112, at127;
	bool inert;
};
static const ColorSetCase colorSetCases[] = {
	{ 32, 47, 32, 47, false }, { 47, 32, 47, 32, false }, { 112, 127, 112, 127, true }, { 80, 80, 80, 80, false },
};

TEST_F(Translations, ColourSetsMapTheRangeOntoTheirs)
{
	FPlayerSkin skin = RangeSkin(112, 127);
	for (const ColorSetCase &c : colorSetCases)
	{
		FPlayerColorSet set = FPlayerColorSet();
		set.Lump = -1;
		set.FirstColor = BYTE(c.first);
		set.LastColor = BYTE(c.last);
		FRemapTable table;
		R_GetPlayerTranslation(0x00FF00, &set, &skin, &table);
		EXPECT_EQ(table.Remap[112], c.at112) << c.first;
		EXPECT_EQ(table.Remap[127], c.at127) << c.first;
		EXPECT_EQ(table.Remap[111], 111);
		EXPECT_EQ(table.Inert, c.inert) << c.first;
	}
}

// A skin without a colour range leaves the table an identity the drawers skip; a skin of the other
// game starts from that game's palette.
TEST_F(Translations, SkinsWithoutRangeOrFromTheOtherGame)
{
	FPlayerSkin plain = RangeSkin(0, 0);
	FRemapTable table;
	R_GetPlayerTranslation(0xFF0000, nullptr, &plain, &table);
	EXPECT_TRUE(table.Inert);
	EXPECT_TRUE(table.IsIdentity());

	for (int i = 0; i < 256; ++i)
	{
		OtherGameSkinRemap[i] = BYTE(255 - i);
		OtherGameSkinPalette[i] = GPalette.Entries[255 - i];
	}
	FPlayerSkin other = RangeSkin(112, 127);
	other.othergame = true;
	R_GetPlayerTranslation(0xFF0000, nullptr, &other, &table);
	EXPECT_EQ(table.Remap[5], 250);
	EXPECT_EQ(table.Remap[200], 55);
	EXPECT_NE(table.Remap[120], 135);
}

// A player's tables follow the player's colour and skin; in the second game the alternate table
// takes the colour too.
TEST_F(Translations, PlayerTablesFollowTheSkin)
{
	skins.Push(RangeSkin(112, 127));
	numskins = skins.Size();
	player_t saved = players[1];
	players[1].mo = nullptr;
	players[1].userinfo.SkinNumChanged(0);
	players[1].userinfo.ColorChanged(0x0000FF);

	R_BuildPlayerTranslation(1);
	FRemapTable *main = TranslationToTable(TRANSLATION(TRANSLATION_Players, 1));
	EXPECT_FALSE(main->Inert);
	EXPECT_GT(main->Colors[112].GetBlue(), main->Colors[112].GetRed());
	EXPECT_TRUE(TranslationToTable(TRANSLATION(TRANSLATION_Players, 0))->IsIdentity());

	gameinfo.gametype = GAME_Umbrane;
	R_BuildPlayerTranslation(1);
	FRemapTable *alt = TranslationToTable(TRANSLATION(TRANSLATION_PlayersExtra, 1));
	EXPECT_GT(alt->Colors[160].GetBlue(), alt->Colors[160].GetRed());
	EXPECT_EQ(alt->Remap[144], 144);

	// A skin number that names no skin gives an identity.
	players[1].userinfo.SkinNumChanged(5);
	R_BuildPlayerTranslation(1);
	EXPECT_TRUE(main->Inert);

	players[1] = saved;
	skins.Clear();
	numskins = 0;
}

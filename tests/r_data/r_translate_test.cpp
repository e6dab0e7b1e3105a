// Translation tables: numbering and look-up, the start-up tables, the text syntax of ranges,
// definition and blood translations, and the savegame form with its checks.
#include <gtest/gtest.h>
#include <string>

#include "doomerrors.h"
#include "farchive.h"
#include "gi.h"
#include "m_compress.h"
#include "r_data/r_translate.h"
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

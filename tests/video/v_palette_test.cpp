// The game palette: loading from PLAYPAL and Build palettes, the home of colour 0, remaps of
// foreign palettes, blending toward a flash colour, the HSV conversions, gamma and the colour test
// commands.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "gamestat.h"
#include "gi.h"
#include "m_cpu.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/testpalette.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"

using namespace testsupport;

namespace
{

// Overwrites one colour of a raw palette of three bytes per entry; entry 200, for example, sits at
// bytes 600 to 602.
void SetEntry(std::string &pal, int i, int r, int g, int b)
{
	pal[i * 3] = char(r);
	pal[i * 3 + 1] = char(g);
	pal[i * 3 + 2] = char(b);
}

// The nearest entry by plain search, written out here: squared distance, lowest index on ties.
int Nearest(const PalEntry *pal, int r, int g, int b, int first, int end)
{
	// A best of -1 means nothing has been seen yet, and is also the result for an empty range. The
	// end index is not searched.
	int best = -1, bestdist = 0;
	for (int i = first; i < end; i++)
	{
		int dr = r - pal[i].GetRed(), dg = g - pal[i].GetGreen(), db = b - pal[i].GetBlue();
		int d = dr * dr + dg * dg + db * db;
		// The strict comparison keeps the earlier entry when two are equally near.
		if (best < 0 || d < bestdist)
		{
			best = i;
			bestdist = d;
		}
	}
	return best;
}

// Finds the variable by name; prev is there because FindCVar wants somewhere to store it, and its
// value is not used.
FBaseCVar *GammaVar()
{
	FBaseCVar *prev;
	return FindCVar("Gamma", &prev);
}

float GetFloat(FBaseCVar *var)
{
	return var->GetGenericRep(CVT_Float).Float;
}

// Goes through the variable's generic setter, as the gamma test relies on a zero being corrected
// when it is set.
void SetFloat(FBaseCVar *var, float f)
{
	UCVarValue v;
	v.Float = f;
	var->SetGenericRep(v, CVT_Float);
}

}

TEST(Palette, SetPaletteFillsEntriesRemapAndNearest)
{
	std::string data = DistinctPalette();
	SetEntry(data, 255, 255, 255, 255);	// never chosen as nearest white: 255 is out of range
	// Its squared distance from white is 3 * 25 = 75. Entry 255 is an exact match at distance 0,
	// so a search that included it would give 255.
	SetEntry(data, 200, 250, 250, 250);
	SetEntry(data, 10, 3, 3, 3);
	FPalette pal(reinterpret_cast<const BYTE *>(data.data()));
	for (int i = 0; i < 256; i++)
	{
		// The string holds char, which may be signed: 250 could read back as -6 without the cast.
		ASSERT_EQ(pal.Entries[i].GetRed(), BYTE(data[i * 3])) << "entry " << i;
		ASSERT_EQ(pal.Entries[i].GetGreen(), BYTE(data[i * 3 + 1])) << "entry " << i;
		ASSERT_EQ(pal.Entries[i].GetBlue(), BYTE(data[i * 3 + 2])) << "entry " << i;
		ASSERT_EQ(pal.Entries[i].GetAlpha(), 0) << "entry " << i;
		ASSERT_EQ(pal.IndexRemap[i], i);
	}
	EXPECT_EQ(pal.NearestWhite, 200);
	// Entry 0 is a candidate here and 255 is not, the same range as the search written out above.
	EXPECT_EQ(pal.NearestBlack, Nearest(pal.Entries, 0, 0, 0, 0, 255));
}

TEST(Palette, BestColorSkipsTheEndsAndPrefersLowerIndexOnTies)
{
	PalEntry pal[256];
	// The filler is at squared distance 90 * 90 + 80 * 80 + 70 * 70 = 19400 from the colour
	// sought, so it cannot compete with the entries set below.
	for (int i = 0; i < 256; i++) pal[i] = PalEntry(100, 100, 100);
	pal[0] = PalEntry(10, 20, 30);
	pal[255] = PalEntry(10, 20, 30);
	pal[40] = PalEntry(12, 20, 30);		// distance 4
	pal[30] = PalEntry(10, 22, 30);		// distance 4, lower index
	const uint32_t *p = reinterpret_cast<const uint32_t *>(pal);
	EXPECT_EQ(BestColor(p, 10, 20, 30, 1, 255), 30) << "0 and 255 match exactly but are out of range";
	// With the range opened to 0 the exact match there wins over the two near ones.
	EXPECT_EQ(BestColor(p, 10, 20, 30, 0, 255), 0);
	FColorMatcher matcher(pal);
	// Pick takes no range, yet gives the same answer as the search from 1 to 254.
	EXPECT_EQ(matcher.Pick(10, 20, 30), 30);
}

TEST(Palette, GoodRemapFindsAnExistingCopyOfColorZero)
{
	std::string data = DistinctPalette();
	SetEntry(data, 77, 0, 255, 0);	// entry 0 is (0, 255, 0)
	SetEntry(data, 90, 0, 255, 0);
	FPalette pal(reinterpret_cast<const BYTE *>(data.data()));
	// Copied before the call, to show that with a copy of colour 0 present just the remap table
	// changes.
	PalEntry before[256];
	memcpy(before, pal.Entries, sizeof(before));
	pal.MakeGoodRemap();
	EXPECT_EQ(pal.IndexRemap[0], 77) << "the lowest copy";
	EXPECT_EQ(memcmp(before, pal.Entries, sizeof(before)), 0) << "the palette stays as it was";
}

TEST(Palette, GoodRemapSplitsADuplicatePair)
{
	std::string data = DistinctPalette();
	// Entries 60 and 150 share a colour, so one can be given up: 60 is remapped to 150, which
	// still shows (9, 9, 9), and the freed 60 takes colour 0, to which index 0 is then remapped.
	SetEntry(data, 150, 9, 9, 9);
	SetEntry(data, 60, 9, 9, 9);
	FPalette pal(reinterpret_cast<const BYTE *>(data.data()));
	// Saved first, as the expected content of the freed entry.
	PalEntry color0 = pal.Entries[0];
	pal.MakeGoodRemap();
	EXPECT_EQ(pal.IndexRemap[0], 60);
	EXPECT_EQ(pal.IndexRemap[60], 150);
	EXPECT_EQ(uint32_t(pal.Entries[60]), uint32_t(color0)) << "index 60 now shows colour 0";
	EXPECT_EQ(uint32_t(pal.Entries[150]), uint32_t(PalEntry(9, 9, 9)));

	FPalette plain(reinterpret_cast<const BYTE *>(DistinctPalette().data()));
	plain.MakeGoodRemap();
	EXPECT_EQ(plain.IndexRemap[0], 0) << "no duplicates: nothing to split";
}

TEST(Palette, RemapMatchesExactlyThenNearest)
{
	std::string data = DistinctPalette();
	FPalette pal(reinterpret_cast<const BYTE *>(data.data()));
	std::vector<uint32_t> foreign = {
		uint32_t(pal.Entries[5]) | 0xff000000,	// exact: the alpha byte does not count
		uint32_t(pal.Entries[255]),				// exact match with 255 through the sorted walk
		0x00123456,								// nearest
		uint32_t(pal.Entries[0]),				// entry 0 is not offered: its nearest among 1-254
		0x00000000,								// not useful
	};
	std::vector<BYTE> useful = { 1, 1, 1, 1, 0 };
	// Filled with a value that none of the results below should have, so an entry the call failed
	// to write would show.
	std::vector<BYTE> remap(foreign.size(), 0xEE);
	EXPECT_TRUE(pal.MakeRemap(foreign.data(), remap.data(), useful.data(), int(foreign.size())));
	EXPECT_EQ(remap[0], 5);
	EXPECT_EQ(remap[1], 255);
	EXPECT_EQ(remap[2], Nearest(pal.Entries, 0x12, 0x34, 0x56, 1, 255));
	// Colour 0 matches itself exactly, but as index 0 is not offered the answer must come from 1
	// to 254.
	EXPECT_EQ(remap[3], Nearest(pal.Entries, pal.Entries[0].GetRed(), pal.Entries[0].GetGreen(), pal.Entries[0].GetBlue(), 1, 255));
	EXPECT_EQ(remap[4], 0);

	// Without flags every colour counts.
	std::vector<BYTE> all(2);
	// A null flag array follows, so both colours have to be matched.
	uint32_t two[2] = { uint32_t(pal.Entries[9]), uint32_t(pal.Entries[200]) };
	EXPECT_TRUE(pal.MakeRemap(two, all.data(), nullptr, 2));
	EXPECT_EQ(all[0], 9);
	EXPECT_EQ(all[1], 200);
}

TEST(Palette, RemapOfTooManyColorsIsRefused)
{
	FPalette pal(reinterpret_cast<const BYTE *>(DistinctPalette().data()));
	std::vector<uint32_t> foreign(300);
	// The 256 palette colours repeat from index 256 on, so the 300 entries hold no foreign colour;
	// the number of entries alone causes the refusal.
	for (size_t i = 0; i < foreign.size(); i++) foreign[i] = uint32_t(pal.Entries[i % 256]);
	std::vector<BYTE> remap(foreign.size(), 0xEE);
	bool ok = true;
	std::string out = CaptureConsole([&] { ok = pal.MakeRemap(foreign.data(), remap.data(), nullptr, 300); });
	EXPECT_FALSE(ok);
	EXPECT_EQ(out, "Cannot remap 300 colours to the game palette: at most 257 can be remapped\n");
	// A refused remap is cleared to 0 and does not keep the 0xEE it came with.
	for (BYTE b : remap) ASSERT_EQ(b, 0);

	// 257 useful colours out of 300 still fit.
	std::vector<BYTE> useful(300, 0);
	// 257 is the limit named in the message; the flags, not the array's length, decide how many
	// colours count.
	for (int i = 0; i < 257; i++) useful[i] = 1;
	EXPECT_TRUE(pal.MakeRemap(foreign.data(), remap.data(), useful.data(), 300));
	EXPECT_EQ(remap[10], 10);
	EXPECT_EQ(remap[299], 0);
}

TEST(Palette, BlendingAgainstItsFormula)
{
	PalEntry src[7], dst[7];
	// The channels follow different slopes, so a swapped one would show, and none wraps: the
	// largest is 6 * 40 = 240 and green falls no lower than 75.
	for (int i = 0; i < 7; i++) src[i] = PalEntry(BYTE(i * 40), BYTE(255), BYTE(255 - i * 30), BYTE(i * 36));

	// Black onto white at 128: (255 * 128) >> 8.
	PalEntry white(255, 255, 255);
	PalEntry out;
	// The alpha is set beforehand because blending has to leave it in place.
	out.d = 0xAB000000;
	DoBlending(&white, &out, 1, 0, 0, 0, 128);
	EXPECT_EQ(out.d, 0xAB7F7F7Fu) << "127 each, the destination's alpha kept";

	for (int a : { 1, 64, 128, 200, 255 })
	{
		// Reset for each amount, so that the check for alpha 0x11 does not depend on the round
		// before.
		for (int i = 0; i < 7; i++) dst[i].d = 0x11000000;
		DoBlending(src, dst, 7, 10, 20, 30, a);
		for (int i = 0; i < 7; i++)
		{
			// Amounts are in 256ths and the shift rounds down: at amount 64 a red of 255 gives (10
			// * 64 + 255 * 192) >> 8 = 193.
			int r = (10 * a + src[i].GetRed() * (256 - a)) >> 8;
			int g = (20 * a + src[i].GetGreen() * (256 - a)) >> 8;
			int b = (30 * a + src[i].GetBlue() * (256 - a)) >> 8;
			ASSERT_EQ(dst[i].d, 0x11000000u | uint32_t(r << 16 | g << 8 | b)) << "amount " << a << " entry " << i;
		}
	}

	// Amount 0 compares whole entries, so here the source's alpha is copied too, unlike in the
	// blends above.
	DoBlending(src, dst, 7, 10, 20, 30, 0);
	EXPECT_EQ(memcmp(src, dst, sizeof(src)), 0) << "amount 0 copies";
	DoBlending(src, dst, 7, 10, 20, 30, 256);
	for (int i = 0; i < 7; i++) EXPECT_EQ(dst[i].d, 0x000A141Eu) << "amount 256 is the colour, alpha 0";
}

TEST(Palette, VectorBlendingGivesThePlainColours)
{
	PalEntry src[256], plain[256], vec[256];
	for (int i = 0; i < 256; i++) src[i] = PalEntry(BYTE(i * 7), BYTE(i), BYTE(255 - i), BYTE(i));
	for (int a : { 1, 77, 128, 255 })
	{
		// The plain form keeps the destination's alpha, so the array gets a known one; vec needs
		// none, since its alpha comes from the source. That difference is why the colours are
		// compared under a mask.
		memset(plain, 0, sizeof(plain));
		DoBlending(src, plain, 256, 200, 100, 50, a);
		DoBlending_SSE2(src, vec, 256, 200, 100, 50, a);
		for (int i = 0; i < 256; i++)
		{
			ASSERT_EQ(vec[i].d & 0xffffff, plain[i].d & 0xffffff) << "amount " << a << " entry " << i;
			ASSERT_EQ(vec[i].GetAlpha(), src[i].GetAlpha()) << "the vector form carries the source's alpha";
		}
	}

	// With the processor record claiming SSE2 the split path gives the same colours for a count
	// that is not a multiple of 4.
	uint32_t saved = CPU.FeatureFlags[2];
	CPU.FeatureFlags[2] |= 1u << 26;
	// Seven entries are one group of 4 and three left over, so both halves of the split path have
	// work.
	PalEntry split[7];
	DoBlending(src, split, 7, 200, 100, 50, 90);
	CPU.FeatureFlags[2] = saved;
	DoBlending(src, plain, 7, 200, 100, 50, 90);
	for (int i = 0; i < 7; i++) EXPECT_EQ(split[i].d & 0xffffff, plain[i].d & 0xffffff) << "entry " << i;
}

TEST(Palette, SetBlendChangesOnlyOnADifference)
{
	// The checks read just the Blend variables, and they are written for the state without a
	// screen.
	ASSERT_EQ(screen, nullptr);
	// The blend is global, so it is put into a known state first and cleared again at the end.
	V_ForceBlend(0, 0, 0, 0);
	V_SetBlend(10, 20, 30, 0);
	EXPECT_EQ(BlendR, 0) << "both amounts 0: nothing changes";
	V_SetBlend(10, 20, 30, 40);
	EXPECT_EQ(BlendR, 10);
	EXPECT_EQ(BlendG, 20);
	EXPECT_EQ(BlendB, 30);
	EXPECT_EQ(BlendA, 40);
	// The new amount is 0 but the old one is 40, so this call counts as a change, unlike the first
	// one.
	V_SetBlend(1, 2, 3, 0);
	EXPECT_EQ(BlendR, 1) << "an amount falling to 0 is a change";
	EXPECT_EQ(BlendA, 0);
	V_ForceBlend(0, 0, 0, 0);
}

TEST(Palette, HsvConversionsRoundTrip)
{
	struct Case { float r, g, b, h, s, v; };
	// In the last row the largest channel is 0.8 and the spread 0.6, so saturation is 0.6 / 0.8 =
	// 0.75 and hue is 240 + 60 * (0.2 - 0.4) / 0.6 = 220. Grey has no hue of its own and is
	// expected to give 0.
	static const Case cases[] = {
		{ 1, 0, 0, 0, 1, 1 }, { 0, 1, 0, 120, 1, 1 }, { 0, 0, 1, 240, 1, 1 },
		{ 1, 1, 0, 60, 1, 1 }, { 1, 0, 1, 300, 1, 1 }, { 0.5f, 0.5f, 0.5f, 0, 0, 0.5f },
		{ 0.5f, 0.25f, 0.25f, 0, 0.5f, 0.5f }, { 0.2f, 0.4f, 0.8f, 220, 0.75f, 0.8f },
	};
	for (const Case &c : cases)
	{
		float h, s, v, r, g, b;
		RGBtoHSV(c.r, c.g, c.b, &h, &s, &v);
		EXPECT_NEAR(h, c.h, 1e-4) << "rgb " << c.r << " " << c.g << " " << c.b;
		EXPECT_NEAR(s, c.s, 1e-5) << "rgb " << c.r << " " << c.g << " " << c.b;
		EXPECT_NEAR(v, c.v, 1e-6) << "rgb " << c.r << " " << c.g << " " << c.b;
		// Starts from the table's values, not from the h, s and v just computed, so an error in
		// one direction cannot cancel one in the other.
		HSVtoRGB(&r, &g, &b, c.h, c.s, c.v);
		EXPECT_NEAR(r, c.r, 1e-5) << "hsv " << c.h;
		EXPECT_NEAR(g, c.g, 1e-5) << "hsv " << c.h;
		EXPECT_NEAR(b, c.b, 1e-5) << "hsv " << c.h;
	}
}

// Console commands and variable callbacks run as they do once the engine has started.
using PaletteConsoleTest = testsupport::StartedConsoleTest;

TEST_F(PaletteConsoleTest, GammaZeroBecomesOneAndBumpGammaWraps)
{
	FBaseCVar *gamma = GammaVar();
	ASSERT_NE(gamma, nullptr);
	// A gamma of 0 must not stay: the read that follows finds 1.
	SetFloat(gamma, 0.f);
	EXPECT_EQ(GetFloat(gamma), 1.f);

	// From 3 the command goes back to 1 instead of stepping on; the second call shows the ordinary
	// step of 0.1.
	SetFloat(gamma, 3.f);
	EXPECT_EQ(RunConsole("bumpgamma"), "Gamma correction level 1\n");
	EXPECT_EQ(GetFloat(gamma), 1.f);
	EXPECT_EQ(RunConsole("bumpgamma"), "Gamma correction level 1.1\n");
	// Leaves the shared variable at 1 for the tests that follow.
	SetFloat(gamma, 1.f);
}

TEST_F(PaletteConsoleTest, TestBlendSetsTheBaseTint)
{
	// Without arguments the command prints its usage line.
	EXPECT_EQ(RunConsole("testblend"), "testblend <color> <amount>\n");
	// The colour is three hex numbers, quoted so that the console passes them as one argument.
	RunConsole("testblend \"ff 80 10\" 2");
	EXPECT_EQ(BaseBlendR, 0xff);
	EXPECT_EQ(BaseBlendG, 0x80);
	EXPECT_EQ(BaseBlendB, 0x10);
	EXPECT_EQ(BaseBlendA, 1.0f) << "amounts above 1 are clamped";
	RunConsole("testblend 000000 -3");
	EXPECT_EQ(BaseBlendA, 0.0f);
	// Sets a tint first; otherwise the 0 left by the -3 above would hide a command that ignored
	// the next amount. Comparisons with a NaN are false, so a plain clamp could let it through.
	RunConsole("testblend 000000 0.5");
	RunConsole("testblend 000000 nan");
	EXPECT_EQ(BaseBlendA, 0.0f) << "not a number gives no tint";
	// The amount is already 0, so clearing the colour is enough to remove the tint.
	BaseBlendR = BaseBlendG = BaseBlendB = 0;
}

// Loads archives into the lump directory and the game palette from them.
class PaletteLoadTest : public ::testing::Test
{
protected:
	void TearDown() override
	{
		Wads.DeleteAll();
	}

	// Makes one archive the whole content of the lump directory; a test that needs several lumps
	// packs them into it.
	void Load(const std::string &path)
	{
		TArray<FString> files;
		files.Push(FString(path.c_str()));
		Wads.InitMultipleFiles(files);
	}

	TempDir dir;
};

TEST_F(PaletteLoadTest, PlaypalWithoutDuplicatesTakesTheNearestForColorZero)
{
	std::string data = DistinctPalette();
	// Fourteen palettes of 768 bytes, the later thirteen filled with 127, so reading past the
	// first would show in the entries.
	Load(dir.AddFile("game.wad", BuildWad({ { "PLAYPAL", data + std::string(768 * 13, '\x7f') } })));
	InitPalette();
	for (int i = 0; i < 256; i++)
	{
		ASSERT_EQ(GPalette.Entries[i].GetRed(), BYTE(data[i * 3])) << "only the first 768 bytes count";
	}
	PalEntry c0 = GPalette.Entries[0];
	// InitPalette goes further than MakeGoodRemap alone, which leaves index 0 on itself when the
	// palette has no duplicates.
	EXPECT_EQ(GPalette.IndexRemap[0], Nearest(GPalette.Entries, c0.GetRed(), c0.GetGreen(), c0.GetBlue(), 1, 255));
	EXPECT_EQ(ColorMatcher.Pick(GPalette.Entries[33]), 33) << "the matcher uses the game palette";
}

TEST_F(PaletteLoadTest, ShortPlaypalLeavesTheRestBlack)
{
	// 300 bytes are exactly 100 colours, so entry 99 is the last one read and 100 the first black
	// one.
	std::string data = DistinctPalette().substr(0, 300);
	Load(dir.AddFile("game.wad", BuildWad({ { "PLAYPAL", data } })));
	std::string out = CaptureConsole([] { InitPalette(); });
	EXPECT_EQ(out, "PLAYPAL holds 300 of the 768 bytes of a palette; the rest is black\nMake colormap\n");
	EXPECT_EQ(GPalette.Entries[99].GetRed(), 99);
	EXPECT_EQ(uint32_t(GPalette.Entries[100]), 0u);
	EXPECT_EQ(uint32_t(GPalette.Entries[255]), 0u);
}

TEST_F(PaletteLoadTest, BuildPalettesAreReversedAndWidened)
{
	// palette.dat: 6-bit values, last colour first.
	std::string six(768, '\0');
	for (int i = 0; i < 256; i++)
	{
		// The expected colour i is stored from the far end: colour 0 goes to entry 255, at bytes
		// 765 to 767.
		int src = 255 - i;
		six[src * 3] = char(i % 64);
		six[src * 3 + 1] = char((i / 4) % 64);
		six[src * 3 + 2] = char(63 - i % 64);
	}
	std::string pal8 = DistinctPalette();
	// A playpal.lmp is included as well, so that InitPalette has a choice to make between it and
	// palette.dat.
	Load(dir.AddFile("build.zip", BuildZip({ MakeZipEntry("palette.dat", six), MakeZipEntry("blood.pal", pal8),
		MakeZipEntry("playpal.lmp", DistinctPalette()) })));

	BYTE out[768];
	// The last argument asks for widening from 6 to 8 bits; blood.pal below is read without it and
	// is just reversed.
	ASSERT_TRUE(FixBuildPalette(out, Wads.CheckNumForFullName("palette.dat"), true));
	for (int i = 0; i < 256; i++)
	{
		int v[3] = { i % 64, (i / 4) % 64, 63 - i % 64 };
		for (int c = 0; c < 3; c++)
		{
			// The top two of the six bits are repeated at the bottom, so the full range is
			// reached: 63 becomes 252 + 3 = 255, and 1 becomes 4.
			ASSERT_EQ(out[i * 3 + c], BYTE((v[c] << 2) | (v[c] >> 4))) << "entry " << i << " channel " << c;
		}
	}
	ASSERT_TRUE(FixBuildPalette(out, Wads.CheckNumForFullName("blood.pal"), false));
	for (int i = 0; i < 256; i++)
	{
		ASSERT_EQ(out[i * 3], BYTE(pal8[(255 - i) * 3])) << "entry " << i;
		ASSERT_EQ(out[i * 3 + 2], BYTE(pal8[(255 - i) * 3 + 2])) << "entry " << i;
	}

	InitPalette();
	EXPECT_EQ(GPalette.Entries[1].GetRed(), (1 << 2) | 0) << "palette.dat wins";
	// Red 63 widened to 255, as in the direct call above.
	EXPECT_EQ(GPalette.Entries[63].GetRed(), 255);
	EXPECT_EQ(GPalette.IndexRemap[0], 0) << "no stand-in for colour 0 in a Build palette without duplicates";
}

TEST_F(PaletteLoadTest, ShortBuildPaletteIsPassedOver)
{
	std::string data = DistinctPalette();
	// One byte short of the 768 a palette needs.
	Load(dir.AddFile("build.zip", BuildZip({ MakeZipEntry("palette.dat", std::string(767, '\x3f')),
		MakeZipEntry("playpal.lmp", data) })));
	BYTE out[768];
	// A known fill, to show that a refusal leaves the caller's buffer as it was.
	memset(out, 0x42, sizeof(out));
	EXPECT_FALSE(FixBuildPalette(out, Wads.CheckNumForFullName("palette.dat"), true));
	EXPECT_EQ(out[0], 0x42) << "nothing written";
	InitPalette();
	EXPECT_EQ(GPalette.Entries[7].GetRed(), 7) << "PLAYPAL instead";
}

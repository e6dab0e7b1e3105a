// Tests of nearest-colour matching.

#include <gtest/gtest.h>

#include "colormatcher.h"
#include "v_palette.h"

// A grey ramp: index i is (i, i, i).
static void MakeGreyRamp(uint32_t pal[256])
{
	for (int i = 0; i < 256; ++i)
	{
		pal[i] = PalEntry(uint8_t(i), uint8_t(i), uint8_t(i));
	}
}

TEST(FColorMatcher, NoPaletteGivesOne)
{
	FColorMatcher matcher;
	EXPECT_EQ(matcher.Pick(0, 0, 0), 1);
	EXPECT_EQ(matcher.Pick(PalEntry(255, 255, 255)), 1);
}

TEST(FColorMatcher, PickTable)
{
	uint32_t pal[256];
	MakeGreyRamp(pal);
	pal[100] = PalEntry(255, 0, 0);
	pal[101] = PalEntry(0, 255, 0);
	pal[102] = PalEntry(0, 0, 255);
	pal[200] = PalEntry(0, 0, 254);	// a near twin of 102, later in the palette

	struct Case { int r, g, b; int index; };
	static const Case cases[] = {
		{ 0, 0, 0, 1 },			// index 0 is black but is never searched
		{ 255, 255, 255, 254 },	// index 255 is white but is never searched
		{ 50, 50, 50, 50 },
		{ 255, 0, 0, 100 },
		{ 250, 10, 5, 100 },
		{ 0, 255, 0, 101 },
		{ 0, 0, 255, 102 },
		{ 0, 0, 253, 200 },
		{ 3, 3, 4, 3 },
	};
	FColorMatcher matcher(pal);
	for (const Case &c : cases)
	{
		EXPECT_EQ(matcher.Pick(c.r, c.g, c.b), c.index) << "for " << c.r << "," << c.g << "," << c.b;
		EXPECT_EQ(matcher.Pick(PalEntry(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b))), c.index);
	}

	FColorMatcher copy = matcher;
	EXPECT_EQ(copy.Pick(255, 0, 0), 100);
	copy.SetPalette((const uint32_t *)nullptr);
	EXPECT_EQ(copy.Pick(255, 0, 0), 1);
	EXPECT_EQ(matcher.Pick(255, 0, 0), 100);
}

TEST(FColorMatcher, TiesGoToTheLowestIndex)
{
	uint32_t pal[256];
	for (int i = 0; i < 256; ++i)
	{
		pal[i] = PalEntry(0, 0, 0);
	}
	pal[10] = PalEntry(100, 0, 0);
	pal[20] = PalEntry(120, 0, 0);
	pal[30] = PalEntry(100, 0, 0);
	FColorMatcher matcher(pal);
	EXPECT_EQ(matcher.Pick(110, 0, 0), 10);
	EXPECT_EQ(matcher.Pick(100, 0, 0), 10);
	EXPECT_EQ(matcher.Pick(0, 0, 0), 1);
}

TEST(BestColor, RangeAndFirstExactMatch)
{
	uint32_t pal[256];
	MakeGreyRamp(pal);
	EXPECT_EQ(BestColor(pal, 0, 0, 0, 0, 256), 0);
	EXPECT_EQ(BestColor(pal, 255, 255, 255, 0, 256), 255);
	EXPECT_EQ(BestColor(pal, 200, 200, 200, 10, 20), 19);
	EXPECT_EQ(BestColor(pal, 0, 0, 0, 10, 20), 10);
	// An empty range leaves the first index.
	EXPECT_EQ(BestColor(pal, 0, 0, 0, 5, 5), 5);
}

TEST(PalEntry, PackedLayout)
{
	PalEntry pe(0x11, 0x22, 0x33, 0x44);
	EXPECT_EQ(uint32_t(pe), 0x11223344u);
	EXPECT_EQ(pe.GetAlpha(), 0x11);
	EXPECT_EQ(pe.GetRed(), 0x22);
	EXPECT_EQ(pe.GetGreen(), 0x33);
	EXPECT_EQ(pe.GetBlue(), 0x44);
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&pe);
	EXPECT_EQ(bytes[0], 0x44);	// blue first in memory
	EXPECT_EQ(bytes[3], 0x11);
	EXPECT_EQ(uint32_t(PalEntry(1, 2, 3)), 0x00010203u);
	EXPECT_EQ(uint32_t(pe.InverseColor()), 0x11ddccbbu);
}

// The searches measure several entries at once or skip those too far in red; they must pick
// exactly what a plain search of one entry at a time picks: the first entry of the least distance, or the first of the range when no
// entry comes within 257 of every component. Random palettes full of twins and near twins, with
// alpha bytes, every range shape and components in and beyond the byte range.
TEST(BestColor, PicksWhatAPlainSearchPicks)
{
	auto plain = [](const uint32_t *pal, int r, int g, int b, int first, int num) {
		int best = first, bestdist = 257 * 257 * 3;
		for (int c = first; c < num; c++)
		{
			PalEntry e(pal[c]);
			int x = r - e.GetRed(), y = g - e.GetGreen(), z = b - e.GetBlue();
			int dist = x * x + y * y + z * z;
			if (dist < bestdist)
			{
				bestdist = dist;
				best = c;
			}
		}
		return best;
	};
	uint32_t seed = 12345;
	auto next = [&seed]() { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
	struct Range { int first, num; };
	const Range ranges[] = { { 1, 255 }, { 0, 256 }, { 0, 255 }, { 3, 9 }, { 5, 12 }, { 7, 7 }, { 0, 5 }, { 17, 250 } };
	const int components[] = { 0, 255, 1, 128, 256, 257, -1, -300, 700, 1024, 1025, -1024, -1025, 5000, 100000 };
	for (int palette = 0; palette < 40; palette++)
	{
		uint32_t pal[256];
		// Few distinct values make many ties; the top byte is noise the search ignores.
		int spread = palette % 4 == 0 ? 4 : palette % 4 == 1 ? 32 : 256;
		for (uint32_t &e : pal)
		{
			e = (next() << 24) | ((next() % spread) << 16) | ((next() % spread) << 8) | (next() % spread);
		}
		for (const Range &range : ranges)
		{
			for (int i = 0; i < 200; i++)
			{
				int r = int(next() % 260), g = int(next() % 260), b = int(next() % 260);
				if (i % 10 == 0)
				{
					r = components[next() % 15];
					g = components[next() % 15];
					b = components[next() % 15];
				}
				ASSERT_EQ(BestColor(pal, r, g, b, range.first, range.num), plain(pal, r, g, b, range.first, range.num))
					<< r << "," << g << "," << b << " in " << range.first << ".." << range.num << " of palette " << palette;
			}
		}
		// Many colours at once give what one at a time gives.
		int colors[300][3];
		BYTE many[300];
		for (int (&c)[3] : colors)
		{
			for (int &v : c) v = next() % 7 == 0 ? components[next() % 15] : int(next() % 256);
		}
		FColorMatcher(pal).PickMany(colors, many, 300);
		for (int i = 0; i < 300; i++)
		{
			ASSERT_EQ(many[i], plain(pal, colors[i][0], colors[i][1], colors[i][2], 1, 255))
				<< colors[i][0] << "," << colors[i][1] << "," << colors[i][2] << " of palette " << palette;
		}
	}
	int black[1][3] = { { 0, 0, 0 } };
	BYTE index = 0;
	FColorMatcher().PickMany(black, &index, 1);
	EXPECT_EQ(index, 1) << "no palette";
}

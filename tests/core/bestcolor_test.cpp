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

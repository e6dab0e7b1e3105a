// The pixel format converter: the builder and converter chosen per surface format, the shifts of
// channel masks, and the converted pixels of small canvases, each checked against a computation
// written out here.

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "v_palette.h"
#include "v_pfx.h"

namespace
{

// A palette whose colours differ in every channel, so a swapped or misplaced channel shows.
void MakeTestPalette(PalEntry pal[256])
{
	for (int i = 0; i < 256; i++)
	{
		pal[i] = PalEntry(BYTE(0x40 + i % 7), BYTE(i), BYTE(255 - i), BYTE((i * 37) & 255));
	}
}

// The value a channel of 8 bits takes under a mask: a mask of 255 or more gets the byte's top bit
// at its own top bit; a narrower one gets the byte shifted right by 8 less its top bit's position,
// one place further than a top-aligned field would (a 5-bit field at the bottom holds 15 at most).
uint32_t PlaceChannel(int value, uint32_t mask)
{
	if (mask == 0) return 0;
	int top = 31;
	while (!(mask & (1u << top))) top--;
	uint32_t v = mask >= 0xff ? uint32_t(value) << (top - 7) : uint32_t(value) >> (8 - top);
	return v & mask;
}

struct FormatCase
{
	const char *name;
	int bits;
	uint32_t r, g, b;
};

const FormatCase formatCases[] = {
	{ "16 R5G5B5", 16, 0x7c00, 0x03e0, 0x001f },
	{ "16 R5G6B5", 16, 0xf800, 0x07e0, 0x001f },
	{ "16 B5G6R5 (generic)", 16, 0x001f, 0x07e0, 0xf800 },
	{ "16 R4G4B4 (generic)", 16, 0x0f00, 0x00f0, 0x000f },
	{ "24 RGB", 24, 0xff0000, 0x00ff00, 0x0000ff },
	{ "24 BGR", 24, 0x0000ff, 0x00ff00, 0xff0000 },
	{ "32 RGB", 32, 0xff0000, 0x00ff00, 0x0000ff },
	{ "32 BGR", 32, 0x0000ff, 0x00ff00, 0xff0000 },
	{ "32 RGBA (generic)", 32, 0xff000000, 0x00ff0000, 0x0000ff00 },
	{ "32 10-bit (generic)", 32, 0x3ff00000, 0x000ffc00, 0x000003ff },
};

// The display value of a colour for a case, computed independently of the converter.
uint32_t Expected(const FormatCase &c, PalEntry p)
{
	if (c.bits == 32 && c.r == 0xff0000 && c.g == 0xff00 && c.b == 0xff)
	{
		return uint32_t(p);	// the packed colour, alpha byte and all
	}
	if (c.bits == 24 && c.r == 0xff0000)
	{
		return uint32_t(p);
	}
	// The two common 16-bit layouts have builders of their own that keep blue's top five bits.
	if (c.bits == 16 && c.r == 0x7c00 && c.b == 0x1f)
	{
		return ((p.GetRed() << 7) & 0x7c00) | ((p.GetGreen() << 2) & 0x03e0) | (p.GetBlue() >> 3);
	}
	if (c.bits == 16 && c.r == 0xf800 && c.b == 0x1f)
	{
		return ((p.GetRed() << 8) & 0xf800) | ((p.GetGreen() << 3) & 0x07e0) | (p.GetBlue() >> 3);
	}
	return PlaceChannel(p.GetRed(), c.r) | PlaceChannel(p.GetGreen(), c.g) | PlaceChannel(p.GetBlue(), c.b);
}

// Reads pixel x of a converted row.
uint32_t ReadPixel(const FormatCase &c, const BYTE *row, int x)
{
	switch (c.bits)
	{
	case 16: { WORD w; memcpy(&w, row + x * 2, 2); return w; }
	case 24: return uint32_t(row[x * 3]) | (uint32_t(row[x * 3 + 1]) << 8) | (uint32_t(row[x * 3 + 2]) << 16);
	default: { uint32_t d; memcpy(&d, row + x * 4, 4); return d; }
	}
}

}

TEST(PfxAnalyzeMask, GivesShiftAndDirection)
{
	struct Case { uint32_t mask; int shift; bool left; };
	static const Case cases[] = {
		{ 0xf800, 8, true }, { 0x07e0, 3, true }, { 0xff, 0, true }, { 0x1f, 4, false },
		{ 0x7c00, 7, true }, { 0x03e0, 2, true }, { 0xff0000, 16, true }, { 0xff000000, 24, true },
		{ 0x0f, 5, false }, { 0x01, 8, false },
		{ 0, 0, false },	// no channel: must end, not loop
	};
	for (const Case &c : cases)
	{
		BYTE shift = 99;
		bool left = AnalyzeMask(c.mask, &shift);
		EXPECT_EQ(shift, c.shift) << "mask " << std::hex << c.mask;
		EXPECT_EQ(left, c.left) << "mask " << std::hex << c.mask;
	}
}

TEST(PfxFormat, PaletteBuildersMatchEveryFormat)
{
	PalEntry pal[256];
	MakeTestPalette(pal);
	for (const FormatCase &c : formatCases)
	{
		GPfx.SetFormat(c.bits, c.r, c.g, c.b);
		ASSERT_NE(GPfx.SetPalette, nullptr) << c.name;
		GPfx.SetPalette(pal);
		for (int i = 0; i < 256; i++)
		{
			uint32_t got = c.bits == 16 ? GPfxPal.Pal16[i] : GPfxPal.Pal32[i];
			uint32_t want = Expected(c, pal[i]);
			if (c.bits == 24) { got &= 0xffffff; want &= 0xffffff; }
			ASSERT_EQ(got, want) << c.name << ", index " << i;
		}
	}
}

TEST(PfxFormat, FixedValuesOfThePart)
{
	PalEntry pal[256];
	for (int i = 0; i < 256; i++) pal[i] = PalEntry(255, 255, 255);
	pal[1] = PalEntry(255, 0, 0);

	GPfx.SetFormat(16, 0xf800, 0x07e0, 0x001f);
	GPfx.SetPalette(pal);
	EXPECT_EQ(GPfxPal.Pal16[0], 0xffff) << "white in 5-6-5";

	GPfx.SetFormat(16, 0x001f, 0x07e0, 0xf800);
	EXPECT_EQ(GPfx.RedShift, 4);
	EXPECT_FALSE(GPfx.RedLeft);
	GPfx.SetPalette(pal);
	EXPECT_EQ(GPfxPal.Pal16[1], 15) << "red 255 in the low 5-bit field, shifted 4 right";

	GPfx.SetFormat(32, 0x0000ff, 0x00ff00, 0xff0000);
	GPfx.SetPalette(pal);
	EXPECT_EQ(GPfxPal.Pal32[1], 0x0000ffu) << "BGR puts red in the low byte";
}

TEST(PfxConvert, UnscaledCanvasInEveryFormat)
{
	PalEntry pal[256];
	MakeTestPalette(pal);
	const int w = 13, h = 5, srcpitch = 16;	// odd width exercises the tails of the grouped loops
	std::vector<BYTE> src(srcpitch * h);
	for (size_t i = 0; i < src.size(); i++) src[i] = BYTE(i * 29 + 3);

	for (const FormatCase &c : formatCases)
	{
		GPfx.SetFormat(c.bits, c.r, c.g, c.b);
		GPfx.SetPalette(pal);
		int bpp = c.bits / 8;
		int destpitch = w * bpp + 7;	// a pitch of no whole pixels for 16 and 32 bits
		std::vector<BYTE> dest(size_t(destpitch) * h + 8, 0xAA);
		GPfx.Convert(src.data(), srcpitch, dest.data(), destpitch, w, h, 65536, 65536, 0, 0);

		// 16 and 32 bits advance rows by the pitch rounded down to whole pixels.
		int rowstep = (c.bits == 24) ? destpitch : destpitch / bpp * bpp;
		for (int y = 0; y < h; y++)
		{
			for (int x = 0; x < w; x++)
			{
				uint32_t want = Expected(c, pal[src[y * srcpitch + x]]);
				uint32_t got = ReadPixel(c, dest.data() + y * rowstep, x);
				if (c.bits == 24) want &= 0xffffff;
				ASSERT_EQ(got, want) << c.name << " at " << x << "," << y;
			}
		}
	}
}

TEST(PfxConvert, TwentyFourBitsAreBlueGreenRedInMemory)
{
	PalEntry pal[256] = {};
	pal[7] = PalEntry(0x11, 0x22, 0x33);
	GPfx.SetFormat(24, 0xff0000, 0xff00, 0xff);
	GPfx.SetPalette(pal);
	BYTE src[1] = { 7 };
	BYTE dest[3] = {};
	GPfx.Convert(src, 1, dest, 3, 1, 1, 65536, 65536, 0, 0);
	EXPECT_EQ(dest[0], 0x33);
	EXPECT_EQ(dest[1], 0x22);
	EXPECT_EQ(dest[2], 0x11);
}

TEST(PfxConvert, EightBitTableIsTheIdentityOnceSet)
{
	// Whatever an earlier surface left in the table, an 8-bit surface copies indices unchanged.
	memset(&GPfxPal, 0x5a, sizeof(GPfxPal));
	GPfx.SetFormat(8, 0, 0, 0);
	EXPECT_EQ(GPfx.SetPalette, nullptr);
	BYTE src[11], dest[11 + 3];
	for (int i = 0; i < 11; i++) src[i] = BYTE(i * 23);
	// Offset by one byte so that the word-aligned middle and both byte-wise ends all run.
	GPfx.Convert(src, 11, dest + 1, 11, 11, 1, 65536, 65536, 0, 0);
	EXPECT_EQ(memcmp(src, dest + 1, 11), 0);
}

TEST(PfxConvert, ScaledStepsAgainstIndependentStepping)
{
	PalEntry pal[256];
	MakeTestPalette(pal);
	const int sw = 8, sh = 6;
	BYTE src[sw * sh];
	for (int i = 0; i < sw * sh; i++) src[i] = BYTE(i * 5 + 1);

	struct Step { int xstep, ystep, xfrac, yfrac, dw, dh; };
	static const Step steps[] = {
		{ 32768, 32768, 0, 0, 16, 12 },		// each source pixel twice in both directions
		{ 16384, 16384, 0, 0, 32, 24 },		// four times
		{ 98304, 65536, 0, 0, 5, 6 },		// 1.5 across
		{ 40000, 50000, 1234, 30000, 12, 7 },
	};
	static const int depths[][4] = {
		{ -8, 0, 0, 0 }, { 8, 0, 0, 0 }, { 16, 0xf800, 0x07e0, 0x1f }, { 24, 0xff0000, 0xff00, 0xff }, { 32, 0xff0000, 0xff00, 0xff },
	};
	for (const auto &d : depths)
	{
		GPfx.SetFormat(d[0], uint32_t(d[1]), uint32_t(d[2]), uint32_t(d[3]));
		if (GPfx.SetPalette != nullptr) GPfx.SetPalette(pal);
		int bpp = d[0] < 0 ? 1 : d[0] / 8;
		for (const Step &s : steps)
		{
			int destpitch = s.dw * bpp;
			std::vector<BYTE> dest(size_t(destpitch) * s.dh);
			GPfx.Convert(src, sw, dest.data(), destpitch, s.dw, s.dh, s.xstep, s.ystep, s.xfrac, s.yfrac);

			int yfrac = s.yfrac, srow = 0;
			for (int y = 0; y < s.dh; y++)
			{
				int xpos = s.xfrac;
				for (int x = 0; x < s.dw; x++, xpos += s.xstep)
				{
					BYTE index = src[srow * sw + (xpos >> 16)];
					uint32_t want;
					switch (d[0])
					{
					case -8: case 8: want = index; break;
					case 16: want = Expected(formatCases[1], pal[index]); break;
					case 24: want = uint32_t(pal[index]) & 0xffffff; break;
					default: want = uint32_t(pal[index]); break;
					}
					const BYTE *row = dest.data() + y * destpitch;
					uint32_t got = bpp == 1 ? row[x] : bpp == 2 ? ReadPixel({ "", 16, 0, 0, 0 }, row, x)
						: bpp == 3 ? ReadPixel({ "", 24, 0, 0, 0 }, row, x) : ReadPixel({ "", 32, 0, 0, 0 }, row, x);
					ASSERT_EQ(got, want) << "depth " << d[0] << " step " << s.xstep << "x" << s.ystep << " at " << x << "," << y;
				}
				yfrac += s.ystep;
				while (yfrac >= 65536) { yfrac -= 65536; srow++; }
			}
		}
	}
}

TEST(PfxConvert, EmptyDestinationIsLeftAlone)
{
	BYTE src[4] = { 1, 2, 3, 4 };
	BYTE dest[16];
	for (int bits : { -8, 8, 16, 32 })
	{
		GPfx.SetFormat(bits, 0xf800, 0x07e0, 0x001f);
		memset(dest, 0x77, sizeof(dest));
		GPfx.Convert(src, 4, dest, 4, 0, 0, 65536, 65536, 0, 0);
		for (BYTE b : dest) ASSERT_EQ(b, 0x77) << "depth " << bits;
	}
}

TEST(PfxFormatDeathTest, UnsupportedSurfacesAreFatal)
{
	EXPECT_EXIT(GPfx.SetFormat(15, 0x7c00, 0x3e0, 0x1f), testing::ExitedWithCode(255), "Can't draw to 15-bit displays");
	EXPECT_EXIT(GPfx.SetFormat(64, 0, 0, 0), testing::ExitedWithCode(255), "Can't draw to 64-bit displays");
	EXPECT_EXIT(GPfx.SetFormat(24, 0xff00, 0xff0000, 0xff), testing::ExitedWithCode(255),
		"24-bit displays are only supported if they are RGB or BGR");
}

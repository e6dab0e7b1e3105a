// PCX, TGA and DDS pictures: which headers are taken, every kind of pixel data decoded into the
// 8-bit image and into true colour, and lumps that end early.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "files.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "bitmap.h"
#include "imagetextures.h"
#include "textures.h"
#include "v_video.h"
#include "w_wad.h"


using namespace testsupport;

namespace
{

typedef FTexture *(*TryCreate)(FileReader &, int);

struct Bytes
{
	std::string s;
	Bytes &U8(int v) { s += char(v); return *this; }
	Bytes &U16(int v) { U8(v & 255); return U8((v >> 8) & 255); }
	Bytes &U32(uint32_t v) { U16(int(v & 0xFFFF)); return U16(int(v >> 16)); }
	Bytes &Str(const std::string &t) { s += t; return *this; }
	Bytes &Zero(size_t n) { s.append(n, '\0'); return *this; }
};

class ImageFormatTest : public ::testing::Test
{
protected:
	void SetUp() override { SetTestPalette(); }
	void TearDown() override
	{
		delete tex;
		Wads.DeleteAll();
	}

	// Mounts the lump and asks the format's test; null when the format refuses it.
	FTexture *Make(TryCreate create, const std::string &lump)
	{
		delete tex;
		tex = nullptr;
		Wads.DeleteAll();
		MountWads(dir, { BuildWad({ { "PIC", lump } }) });
		MemoryReader reader(lump.data(), long(lump.size()));
		tex = create(reader, 0);
		return tex;
	}

	// The 8-bit image, column-major.
	std::string Pixels()
	{
		return std::string((const char *)tex->GetPixels(), size_t(tex->GetWidth()) * tex->GetHeight());
	}

	// The true-colour copy as (r, g, b, a) of each pixel, rows from the top, and the verdict.
	std::vector<PalEntry> TrueColor(int *verdict = nullptr)
	{
		FBitmap bmp;
		bmp.Create(tex->GetWidth(), tex->GetHeight());
		int v = tex->CopyTrueColorPixels(&bmp, 0, 0, 0, nullptr);
		if (verdict != nullptr) *verdict = v;
		std::vector<PalEntry> out;
		for (int y = 0; y < tex->GetHeight(); y++)
		{
			for (int x = 0; x < tex->GetWidth(); x++)
			{
				const BYTE *p = bmp.GetPixels() + y * bmp.GetPitch() + x * 4;
				out.push_back(PalEntry(p[3], p[2], p[1], p[0]));
			}
		}
		return out;
	}

	TempDir dir;
	FTexture *tex = nullptr;
};

//==========================================================================
//
// PCX
//
//==========================================================================

// A PCX header for a w x h picture of that depth.
Bytes PCXHeader(int w, int h, int bpp, int planes, int bpl, int version = 5)
{
	Bytes b;
	b.U8(10).U8(version).U8(1).U8(bpp).U16(0).U16(0).U16(w - 1).U16(h - 1).U16(72).U16(72);
	for (int i = 0; i < 16; i++) b.U8(i * 16).U8(i * 16).U8(i * 16);
	b.U8(0).U8(planes).U16(bpl).U16(1).U16(0).U16(0).Zero(54);
	return b;
}

// The grey palette after a marker byte.
std::string PCXGreyPalette()
{
	Bytes b;
	b.U8(12);
	for (int i = 0; i < 256; i++) b.U8(i).U8(i).U8(i);
	return b.s;
}

TEST_F(ImageFormatTest, PCXHeaders)
{
	struct Case { const char *what; std::string lump; bool taken; } cases[] =
	{
		{ "256 colours", PCXHeader(5, 1, 8, 1, 6).s, true },
		{ "version 1", PCXHeader(5, 1, 8, 1, 6, 1).s, false },
		{ "odd bytes per line", PCXHeader(5, 1, 8, 1, 5).s, false },
		{ "1 bit, 4 planes", PCXHeader(8, 1, 1, 4, 1).s, true },
		{ "1 bit, 2 planes", PCXHeader(8, 1, 1, 2, 1).s, false },
		{ "2 bits", PCXHeader(8, 1, 2, 1, 2).s, false },
		{ "cut short", PCXHeader(5, 1, 8, 1, 6).s.substr(0, 127), false },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Make(PCXTexture_TryCreate, c.lump) != nullptr, c.taken) << c.what;
	}
	std::string filler = PCXHeader(5, 1, 8, 1, 6).s;
	filler[100] = 1;
	EXPECT_EQ(Make(PCXTexture_TryCreate, filler), nullptr);
	// A huge picture claimed by a lump of a few bytes is damaged.
	EXPECT_EQ(Make(PCXTexture_TryCreate, PCXHeader(60000, 60000, 8, 1, 60000).s), nullptr);
}

// Runs of zero bytes, 63 at a time, to decode count bytes.
std::string MonochromeRuns(int count)
{
	Bytes b;
	for (; count > 0; count -= 63) b.U8(0xC0 + (count < 63 ? count : 63)).U8(0);
	return b.s;
}

// A small picture whose scan lines claim far more bytes than the lump could code, and windows of
// 65,536 pixels, which do not fit the texture's size.
TEST_F(ImageFormatTest, PCXSizesTheDataCannotHold)
{
	struct Case { const char *what; std::string lump; bool taken; } cases[] =
	{
		{ "16 colours, 65535 bytes a plane", PCXHeader(8, 512, 1, 4, 65535).s, false },
		{ "monochrome, 65535 bytes a line", PCXHeader(8, 512, 1, 1, 65535).s, false },
		{ "true colour, lines longer than the data", PCXHeader(2, 2000, 8, 3, 2).s + std::string(10, '\0'), false },
		{ "16 colours, lines the data holds", PCXHeader(8, 512, 1, 4, 1).s + std::string(2048, '\0'), true },
		{ "65536 wide", PCXHeader(65536, 1, 1, 1, 8192).s + std::string(8192, '\0'), false },
		{ "65536 high", PCXHeader(8, 65536, 1, 1, 1).s + std::string(65536, '\0'), false },
		{ "65535 wide", PCXHeader(65535, 1, 1, 1, 8192).s + std::string(8192, '\0'), true },
		// Each coded pair gives 63 bytes of eight pixels each.
		{ "monochrome 640 x 480 in runs across the lines", PCXHeader(640, 480, 1, 1, 80).s + MonochromeRuns(640 * 480 / 8), true },
	};
	for (const Case &c : cases)
	{
		FTexture *t = Make(PCXTexture_TryCreate, c.lump);
		EXPECT_EQ(t != nullptr, c.taken) << c.what;
		if (t != nullptr)
		{
			EXPECT_GT(t->GetWidth(), 0) << c.what;
			EXPECT_GT(t->GetHeight(), 0) << c.what;
		}
	}
	ASSERT_NE(Make(PCXTexture_TryCreate, PCXHeader(65535, 1, 1, 1, 8192).s + std::string(8192, '\0')), nullptr);
	EXPECT_EQ(tex->GetWidth(), 65535);
	EXPECT_EQ(Pixels().size(), 65535u);
}

TEST_F(ImageFormatTest, PCX256Colours)
{
	// 5 x 2: row 0 is a run of five 7s and the padding byte; row 1 starts with a literal 0xBF
	// (written as a run of one) and a run of 4 that crosses into the padding and beyond.
	Bytes b = PCXHeader(5, 2, 8, 1, 6);
	b.U8(0xC6).U8(7).U8(0xC1).U8(0xBF).U8(0xC5).U8(9);
	b.Str(PCXGreyPalette());
	ASSERT_NE(Make(PCXTexture_TryCreate, b.s), nullptr);
	EXPECT_EQ(tex->GetWidth(), 5);
	EXPECT_EQ(tex->GetHeight(), 2);
	EXPECT_EQ(Pixels(), std::string("\x07\xBF\x07\x09\x07\x09\x07\x09\x07\x09", 10));
	const FTexture::Span *spans;
	tex->GetColumn(6, &spans);
	EXPECT_EQ(spans[0].Length, 2);
	EXPECT_EQ(spans[1].Length, 0);
	std::vector<PalEntry> tc = TrueColor();
	EXPECT_EQ(tc[5].d, PalEntry(255, 0xBF, 0xBF, 0xBF).d);

	// A lump of only the header and the palette, without its marker, still takes its last 768
	// bytes as the palette; they are its coded data as well, whose first byte is the pixel, 5.
	Bytes n = PCXHeader(1, 1, 8, 1, 2);
	std::string pal(768, '\0');
	pal[0] = 5;
	pal[15] = 1;
	pal[16] = 2;
	pal[17] = 3;
	n.Str(pal);
	ASSERT_NE(Make(PCXTexture_TryCreate, n.s), nullptr);
	EXPECT_EQ(TrueColor()[0].d, PalEntry(255, 1, 2, 3).d);
	EXPECT_EQ(BYTE(Pixels()[0]), ColorMatcher.Pick(1, 2, 3));
}

TEST_F(ImageFormatTest, PCXPlanes)
{
	// 16 colours: plane 0 sets pixel 0, plane 1 pixels 0 and 1, plane 3 pixel 7.
	Bytes b = PCXHeader(8, 1, 1, 4, 1);
	b.U8(0x80).U8(0xC0 | 1).U8(0xC0).U8(0).U8(0x01);
	ASSERT_NE(Make(PCXTexture_TryCreate, b.s), nullptr);
	// Colour map entry i is grey i * 16.
	std::string want = { char(3 * 16), char(2 * 16), 0, 0, 0, 0, 0, char(8 * 16) };
	std::string got = Pixels();
	for (int i = 0; i < 8; i++)
	{
		EXPECT_EQ(BYTE(got[i]), ColorMatcher.Pick(BYTE(want[i]), BYTE(want[i]), BYTE(want[i]))) << i;
	}

	// Monochrome: bits most significant first.
	Bytes m = PCXHeader(8, 1, 1, 1, 1);
	m.U8(0xA5 & 0xBF);
	ASSERT_NE(Make(PCXTexture_TryCreate, m.s), nullptr);
	got = Pixels();
	BYTE one = ColorMatcher.Pick(16, 16, 16), zero = ColorMatcher.Pick(0, 0, 0);
	std::string bits = "10100101";
	for (int i = 0; i < 8; i++) EXPECT_EQ(BYTE(got[i]), bits[i] == '1' ? one : zero) << i;

	// 24 bits: three planes of red, green and blue per line.
	Bytes t = PCXHeader(2, 1, 8, 3, 2);
	t.U8(0xC1).U8(255).U8(0).U8(0).U8(0).U8(0).U8(0);
	ASSERT_NE(Make(PCXTexture_TryCreate, t.s), nullptr);
	EXPECT_EQ(BYTE(Pixels()[0]), RGB32k.RGB[31][0][0]);
	EXPECT_EQ(TrueColor()[0].d, PalEntry(255, 255, 0, 0).d);
}

TEST_F(ImageFormatTest, PCXDataCutShort)
{
	Bytes b = PCXHeader(6, 4, 8, 1, 6);
	b.U8(0xC3);			// a run whose value is missing
	ASSERT_NE(Make(PCXTexture_TryCreate, b.s), nullptr);
	EXPECT_EQ(Pixels().size(), 24u);
	TrueColor();
}

//==========================================================================
//
// TGA
//
//==========================================================================

Bytes TGAHeader(int type, int w, int h, int depth, int desc = 0, int maptype = 0, int mapstart = 0, int maplen = 0, int mapbits = 0)
{
	Bytes b;
	b.U8(0).U8(maptype).U8(type).U16(mapstart).U16(maplen).U8(mapbits).U16(0).U16(0).U16(w).U16(h).U8(depth).U8(desc);
	return b;
}

TEST_F(ImageFormatTest, TGAHeaders)
{
	struct Case { const char *what; std::string lump; bool taken; } cases[] =
	{
		{ "true colour", TGAHeader(2, 2, 2, 24).s, true },
		{ "17 bytes", TGAHeader(2, 2, 2, 24).s.substr(0, 17), false },
		{ "width 0", TGAHeader(2, 0, 2, 24).s, false },
		{ "width 2049", TGAHeader(2, 2049, 2, 24).s, false },
		{ "2048 square", TGAHeader(2, 2048, 2048, 24).s, true },
		{ "negative height", TGAHeader(2, 2, 0x8000, 24).s, false },
		{ "type 4", TGAHeader(4, 2, 2, 24).s, false },
		{ "type 12", TGAHeader(12, 2, 2, 24).s, false },
		{ "map type 2", TGAHeader(2, 2, 2, 24, 0, 2).s, false },
		{ "depth 31", TGAHeader(2, 2, 2, 31).s, false },
		{ "right to left", TGAHeader(2, 2, 2, 24, 16).s, false },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Make(TGATexture_TryCreate, c.lump) != nullptr, c.taken) << c.what;
	}
}

TEST_F(ImageFormatTest, TGARowOrderAndPackets)
{
	// Grey 8-bit, 2 x 2, rows A (10, 20) then B (30, 40): bottom-up shows B on top.
	Bytes b = TGAHeader(3, 2, 2, 8);
	b.U8(10).U8(20).U8(30).U8(40);
	ASSERT_NE(Make(TGATexture_TryCreate, b.s), nullptr);
	EXPECT_EQ(Pixels(), std::string({ char(FTexture::GrayMap[30]), char(FTexture::GrayMap[10]), char(FTexture::GrayMap[40]), char(FTexture::GrayMap[20]) }));
	Bytes top = TGAHeader(3, 2, 2, 8, 32);
	top.U8(10).U8(20).U8(30).U8(40);
	ASSERT_NE(Make(TGATexture_TryCreate, top.s), nullptr);
	EXPECT_EQ(BYTE(Pixels()[0]), FTexture::GrayMap[10]);

	// Packets, top-down 3 x 2: a run of 4 crosses into row 1, a raw packet of 1, then a run of
	// 128 cut to the one pixel left.
	Bytes r = TGAHeader(11, 3, 2, 8, 32);
	r.U8(0x83).U8(50).U8(0).U8(60).U8(0xFF).U8(70);
	ASSERT_NE(Make(TGATexture_TryCreate, r.s), nullptr);
	BYTE g50 = FTexture::GrayMap[50], g60 = FTexture::GrayMap[60], g70 = FTexture::GrayMap[70];
	EXPECT_EQ(Pixels(), std::string({ char(g50), char(g50), char(g50), char(g60), char(g50), char(g70) }));

	// True colour of 15 bits: two bytes a pixel, so row 1 of a 3-wide picture starts at byte 6;
	// 0x7C00 is red.
	Bytes f = TGAHeader(2, 3, 2, 15, 32);
	f.U16(0).U16(0).U16(0).U16(0x7C00).U16(0x03E0).U16(0x001F);
	ASSERT_NE(Make(TGATexture_TryCreate, f.s), nullptr);
	EXPECT_EQ(BYTE(Pixels()[1]), RGB32k.RGB[31][0][0]);
	EXPECT_EQ(BYTE(Pixels()[3]), RGB32k.RGB[0][31][0]);
	std::vector<PalEntry> tc = TrueColor();
	EXPECT_EQ(tc[3].d, PalEntry(255, 248, 0, 0).d);
	EXPECT_EQ(tc[5].d, PalEntry(255, 0, 0, 248).d);

	// Grey 16-bit takes its second byte.
	Bytes w = TGAHeader(3, 1, 1, 16);
	w.U8(0x10).U8(0xF0);
	ASSERT_NE(Make(TGATexture_TryCreate, w.s), nullptr);
	EXPECT_EQ(BYTE(Pixels()[0]), FTexture::GrayMap[0xF0]);
}

TEST_F(ImageFormatTest, TGAAlpha)
{
	// 32-bit with 8 alpha bits: alpha 128 is drawn, 127 is not.
	Bytes b = TGAHeader(2, 2, 1, 32, 8 | 32);
	b.U8(0).U8(0).U8(200).U8(128).U8(0).U8(0).U8(200).U8(127);
	ASSERT_NE(Make(TGATexture_TryCreate, b.s), nullptr);
	EXPECT_TRUE(tex->Masked);
	EXPECT_NE(Pixels()[0], 0);
	EXPECT_EQ(Pixels()[1], 0);
	int verdict;
	std::vector<PalEntry> tc = TrueColor(&verdict);
	EXPECT_EQ(verdict, -1);
	EXPECT_EQ(tc[0].GetRed(), 200);

	Bytes noalpha = TGAHeader(2, 2, 1, 32, 32);
	noalpha.U8(0).U8(0).U8(200).U8(128).U8(0).U8(0).U8(200).U8(127);
	ASSERT_NE(Make(TGATexture_TryCreate, noalpha.s), nullptr);
	EXPECT_FALSE(tex->Masked);
	EXPECT_NE(Pixels()[1], 0);
	TrueColor(&verdict);
	EXPECT_EQ(verdict, 0);

	// A colour map of 32-bit entries from index 16, one of them half transparent; entries past
	// 255 are read and dropped.
	Bytes m = TGAHeader(1, 2, 1, 8, 8 | 32, 1, 254, 3, 32);
	m.U8(0).U8(0).U8(255).U8(100);			// index 254: red, alpha 100
	m.U8(0).U8(255).U8(0).U8(255);			// index 255: green
	m.U8(255).U8(0).U8(0).U8(255);			// index 256: dropped
	m.U8(254).U8(255);
	ASSERT_NE(Make(TGATexture_TryCreate, m.s), nullptr);
	EXPECT_TRUE(tex->Masked);
	EXPECT_EQ(Pixels()[0], 0);
	EXPECT_EQ(BYTE(Pixels()[1]), ColorMatcher.Pick(0, 255, 0));
	tc = TrueColor(&verdict);
	EXPECT_EQ(verdict, 1);
	EXPECT_EQ(tc[0].d, PalEntry(100, 255, 0, 0).d);

	// A 16-bit colour map entry 0x7C00 is red.
	Bytes r = TGAHeader(1, 1, 1, 8, 0, 1, 0, 1, 16);
	r.U16(0x7C00).U8(0);
	ASSERT_NE(Make(TGATexture_TryCreate, r.s), nullptr);
	EXPECT_EQ(BYTE(Pixels()[0]), ColorMatcher.Pick(248, 0, 0));
	EXPECT_EQ(TrueColor()[0].d, PalEntry(255, 248, 0, 0).d);
}

TEST_F(ImageFormatTest, TGADataCutShort)
{
	for (int type : { 2, 10 })
	{
		ASSERT_NE(Make(TGATexture_TryCreate, TGAHeader(type, 64, 64, 24).s + "\x85"), nullptr);
		EXPECT_EQ(Pixels().size(), 64u * 64u);
		TrueColor();
	}
}

//==========================================================================
//
// DDS
//
//==========================================================================

// A DDS header; fourcc 0 makes an uncompressed one with the given bit count and masks.
Bytes DDSHeader(int w, int h, const char *fourcc, int bits = 0, uint32_t r = 0, uint32_t g = 0, uint32_t b = 0,
	uint32_t a = 0, uint32_t flags = 0x1007 | 0x80000, int pitch = 0)
{
	Bytes d;
	d.Str("DDS ").U32(124).U32(flags).U32(h).U32(w).U32(pitch).U32(0).U32(0).Zero(44);
	uint32_t pfflags = fourcc != nullptr ? 0x4 : 0x40 | (a != 0 ? 1 : 0);
	d.U32(32).U32(pfflags);
	if (fourcc != nullptr) d.Str(fourcc);
	else d.U32(0);
	d.U32(bits).U32(r).U32(g).U32(b).U32(a).Zero(16).U32(0);
	return d;
}

TEST_F(ImageFormatTest, DDSHeaders)
{
	struct Case { const char *what; std::string lump; bool taken; } cases[] =
	{
		{ "DXT1", DDSHeader(4, 4, "DXT1").s, true },
		{ "127 bytes", DDSHeader(4, 4, "DXT1").s.substr(0, 127), false },
		{ "DXT6", DDSHeader(4, 4, "DXT6").s, false },
		{ "no linear size", DDSHeader(4, 4, "DXT1", 0, 0, 0, 0, 0, 0x1007).s, false },
		{ "no pixel format flag", DDSHeader(4, 4, "DXT1", 0, 0, 0, 0, 0, 0x80007).s, false },
		{ "8 bits", DDSHeader(4, 4, nullptr, 8, 0xE0, 0x1C, 3).s, true },
		{ "39 bits", DDSHeader(4, 4, nullptr, 39, 0xFF0000, 0xFF00, 0xFF).s, true },
		{ "7 bits", DDSHeader(4, 4, nullptr, 7, 0x60, 0x1C, 3).s, false },
		{ "40 bits", DDSHeader(4, 4, nullptr, 40, 0xFF0000, 0xFF00, 0xFF).s, false },
		{ "pitch 0", DDSHeader(4, 4, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0x1007 | 8, 0).s, false },
		{ "negative pitch", DDSHeader(4, 4, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0x1007 | 8, -16).s, false },
		{ "pitch 16", DDSHeader(4, 4, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0x1007 | 8, 16).s, true },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Make(DDSTexture_TryCreate, c.lump) != nullptr, c.taken) << c.what;
	}
	std::string sizefield = DDSHeader(4, 4, "DXT1").s;
	sizefield.replace(4, 4, "DDS ");
	EXPECT_NE(Make(DDSTexture_TryCreate, sizefield), nullptr);
	// Single fields changed in a DXT1 header: the description's size, the pixel format's size,
	// and both the FourCC and RGB flags (the FourCC decides).
	struct Field { const char *what; int offset; uint32_t value; bool taken; } fields[] =
	{
		{ "description size 100", 4, 100, false },
		{ "pixel format size 24", 76, 24, false },
		{ "FourCC and RGB", 80, 0x44, true },
	};
	for (const Field &f : fields)
	{
		Bytes d = DDSHeader(4, 4, "DXT1");
		d.U16(0xFFFF).U16(0x0000).U32(0);
		for (int i = 0; i < 4; i++) d.s[f.offset + i] = char(f.value >> (8 * i));
		EXPECT_EQ(Make(DDSTexture_TryCreate, d.s) != nullptr, f.taken) << f.what;
		if (f.taken && tex != nullptr) EXPECT_EQ(TrueColor()[0].d, PalEntry(255, 255, 255, 255).d) << f.what;
	}
	EXPECT_EQ(Make(DDSTexture_TryCreate, DDSHeader(60000, 60000, "DXT1").s), nullptr);
}

TEST_F(ImageFormatTest, DDSDXT1)
{
	// Four-colour mode: white and black give 170 and 85 in between.
	Bytes d = DDSHeader(4, 4, "DXT1");
	d.U16(0xFFFF).U16(0x0000).U8(0xE4).U8(0xE4).U8(0xE4).U8(0xE4);	// each row: colours 0, 1, 2, 3
	ASSERT_NE(Make(DDSTexture_TryCreate, d.s), nullptr);
	std::vector<PalEntry> tc = TrueColor();
	EXPECT_EQ(tc[0].d, PalEntry(255, 255, 255, 255).d);
	EXPECT_EQ(tc[1].d, PalEntry(255, 0, 0, 0).d);
	EXPECT_EQ(tc[2].d, PalEntry(255, 170, 170, 170).d);
	EXPECT_EQ(tc[3].d, PalEntry(255, 85, 85, 85).d);
	EXPECT_FALSE(tex->Masked);

	// Equal values: three-colour mode, colour 3 transparent, the texture masked.
	Bytes t = DDSHeader(4, 4, "DXT1");
	t.U16(0x1234).U16(0x1234).U8(0xFF).U8(0).U8(0).U8(0);
	ASSERT_NE(Make(DDSTexture_TryCreate, t.s), nullptr);
	EXPECT_EQ(Pixels()[0], 0);
	EXPECT_TRUE(tex->Masked);

	// 6 x 6: two rows of two blocks; only the pixels inside the picture are written.
	Bytes s = DDSHeader(6, 6, "DXT1");
	for (int i = 0; i < 4; i++) s.U16(0xF800).U16(0x001F).U32(0x55555555u * (i & 1));
	ASSERT_NE(Make(DDSTexture_TryCreate, s.s), nullptr);
	tc = TrueColor();
	ASSERT_EQ(tc.size(), 36u);
	EXPECT_EQ(tc[0].GetRed(), 255);			// block 0: colour 0, red
	EXPECT_EQ(tc[5].GetBlue(), 255);		// block 1: colour 1, blue
}

TEST_F(ImageFormatTest, DDSAlphaBlocks)
{
	// DXT5 alpha tables.
	struct Case { int a0, a1; BYTE want[8]; } cases[] =
	{
		{ 255, 0, { 255, 0, 219, 182, 146, 109, 73, 36 } },
		{ 0, 255, { 0, 255, 51, 102, 153, 204, 0, 255 } },
	};
	for (const Case &c : cases)
	{
		// Row 0 uses alpha indexes 0 to 3, row 1 indexes 4 to 7.
		Bytes d = DDSHeader(4, 2, "DXT5");
		uint32_t rows01 = 0;
		for (int i = 0; i < 8; i++) rows01 |= uint32_t(i) << (3 * i);
		d.U8(c.a0).U8(c.a1).U8(rows01 & 255).U8((rows01 >> 8) & 255).U8(rows01 >> 16).U8(0).U8(0).U8(0);
		d.U16(0xFFFF).U16(0xFFFF).U32(0);
		ASSERT_NE(Make(DDSTexture_TryCreate, d.s), nullptr);
		std::vector<PalEntry> tc = TrueColor();
		for (int i = 0; i < 8; i++) EXPECT_EQ(tc[i].GetAlpha(), c.want[i]) << c.a0 << " " << i;
		std::string pix = Pixels();
		EXPECT_EQ(pix[0] == 0, c.want[0] < 128);
	}

	// DXT3: alpha 7 is transparent (119 in true colour), 8 is drawn (136).
	Bytes d = DDSHeader(2, 1, "DXT3");
	d.U16(0x87).U16(0).U16(0).U16(0).U16(0xFFFF).U16(0xFFFF).U32(0);
	ASSERT_NE(Make(DDSTexture_TryCreate, d.s), nullptr);
	EXPECT_EQ(Pixels()[0], 0);
	EXPECT_NE(Pixels()[1], 0);
	std::vector<PalEntry> tc = TrueColor();
	EXPECT_EQ(tc[0].GetAlpha(), 119);
	EXPECT_EQ(tc[1].GetAlpha(), 136);
}

TEST_F(ImageFormatTest, DDSUncompressed)
{
	// 16-bit 5:5:5 with a one-bit alpha: a set alpha bit widens to 192.
	Bytes d = DDSHeader(2, 1, nullptr, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
	d.U16(0xFC00).U16(0x7C00);
	ASSERT_NE(Make(DDSTexture_TryCreate, d.s), nullptr);
	std::vector<PalEntry> tc = TrueColor();
	EXPECT_EQ(tc[0].d, PalEntry(192, 255, 0, 0).d);
	EXPECT_EQ(Pixels()[1], 0);
	EXPECT_TRUE(tex->Masked);

	// No alpha: every pixel opaque.
	Bytes o = DDSHeader(2, 1, nullptr, 16, 0x7C00, 0x03E0, 0x001F);
	o.U16(0x7C00).U16(0x001F);
	ASSERT_NE(Make(DDSTexture_TryCreate, o.s), nullptr);
	tc = TrueColor();
	EXPECT_EQ(tc[1].d, PalEntry(255, 0, 0, 255).d);
	EXPECT_EQ(BYTE(Pixels()[0]), RGB32k.RGB[31][0][0]);

	// 3 bytes a pixel, 5 wide, rows padded to 16 bytes.
	Bytes p = DDSHeader(5, 2, nullptr, 24, 0xFF0000, 0xFF00, 0xFF);
	p.Zero(16);
	p.U8(0).U8(0).U8(0xFF).Zero(13);
	ASSERT_NE(Make(DDSTexture_TryCreate, p.s), nullptr);
	tc = TrueColor();
	EXPECT_EQ(tc[5].d, PalEntry(255, 255, 0, 0).d);

	// A mask of all 32 bits: the component is the whole pixel.
	Bytes w = DDSHeader(2, 1, nullptr, 32, 0xFFFFFFFFu, 0xFF00, 0xFF);
	w.U32(0x80000000u).U32(0xFFFFFFFFu);
	ASSERT_NE(Make(DDSTexture_TryCreate, w.s), nullptr);
	tc = TrueColor();
	EXPECT_EQ(tc[0].GetRed(), 128);
	EXPECT_EQ(tc[1].GetRed(), 255);

	// Data cut short reads as zeros.
	ASSERT_NE(Make(DDSTexture_TryCreate, DDSHeader(64, 64, nullptr, 32, 0xFF0000, 0xFF00, 0xFF).s + "abc"), nullptr);
	EXPECT_EQ(Pixels().size(), 64u * 64u);
	TrueColor();
}

// Pictures whose claimed size the data checks allow, but whose decoding buffer would not fit an
// array counted in 32 bits. The lumps are sparse files: long, but taking no room.
TEST_F(ImageFormatTest, BuffersPastFourGigabytes)
{
	struct Case { const char *what; TryCreate create; std::string header; bool taken; } cases[] =
	{
		{ "PCX true colour 65534 x 65534", PCXTexture_TryCreate, PCXHeader(65534, 65534, 8, 3, 65534).s, false },
		{ "PCX 256 colours 65534 x 65534", PCXTexture_TryCreate, PCXHeader(65534, 65534, 8, 1, 65534).s, true },
		{ "DDS 65535 x 16385", DDSTexture_TryCreate, DDSHeader(65535, 16385, "DXT1").s, false },
		{ "DDS 65535 x 16383", DDSTexture_TryCreate, DDSHeader(65535, 16383, "DXT1").s, true },
	};
	MountWads(dir, { BuildWad({ { "PIC", "" } }) });
	for (const Case &c : cases)
	{
		std::string path = dir.AddFile("big", c.header);
		ASSERT_EQ(truncate(path.c_str(), off_t(256) << 20), 0);
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr);
		{
			FileReader reader(f);
			FTexture *t = c.create(reader, 0);
			EXPECT_EQ(t != nullptr, c.taken) << c.what;
			delete t;
		}
		fclose(f);
	}
}

}

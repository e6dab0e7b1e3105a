// PNG images through the texture path: every colour type, transparency, offsets, bad headers.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "m_png.h"
#include "support/consolecapture.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "bitmap.h"
#include "engineerrors.h"
#include "imagetextures.h"
#include "v_video.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

std::string BE32(uint32_t v)
{
	std::string s;
	s += char(v >> 24);
	s += char((v >> 16) & 255);
	s += char((v >> 8) & 255);
	s += char(v & 255);
	return s;
}

class PNGTest : public ::testing::Test
{
protected:
	void SetUp() override { SetTestPalette(); }

	// Mounts the PNG as a lump and makes a graphic of it; null when it is refused.
	FTexture *Make(const std::string &png)
	{
		MountWads(dir, { BuildWad({ { "PIC", png } }) });
		FTexture *tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
		if (tex != nullptr && dynamic_cast<FPNGTexture *>(tex) == nullptr)
		{
			delete tex;
			return nullptr;
		}
		return tex;
	}

	// The true-colour copy: BGRA pixels of the texture's size; verdict receives the result.
	std::string TrueColor(FTexture *tex, int *verdict = nullptr)
	{
		FBitmap bmp;
		bmp.Create(tex->GetWidth(), tex->GetHeight());
		int v = tex->CopyTrueColorPixels(&bmp, 0, 0);
		if (verdict != nullptr) *verdict = v;
		return std::string((const char *)bmp.GetPixels(), size_t(bmp.GetPitch()) * tex->GetHeight());
	}

	TempDir dir;
};

}

TEST_F(PNGTest, RefusesHeadersItCannotShow)
{
	std::string good = BuildPNG(1, 1, 8, 0, "\x10");
	struct Case { const char *what; std::string png; };
	std::vector<Case> cases = {
		{ "IHDR of 12", good.substr(0, 8) + BE32(12) + good.substr(12) },
		{ "bit depth 16", BuildPNG(1, 1, 16, 0, "\x10\x10") },
		{ "bit depth 3", BuildPNG(1, 1, 3, 0, "\x10") },
		{ "colour type 5", BuildPNG(1, 1, 8, 5, "\x10") },
		{ "interlace 2", BuildPNG(1, 1, 8, 0, "\x10", {}, 2) },
		{ "width 0", BuildPNG(0, 1, 8, 0, "") },
		{ "height 0", BuildPNG(1, 0, 8, 0, "") },
		{ "width 65536", BuildPNG(65536, 1, 8, 0, "") },
		{ "IEND right after IHDR", good.substr(0, 33) + PNGChunk("IEND", "") },
	};
	for (Case &c : cases)
	{
		TempDir d;
		MountWads(d, { BuildWad({ { "PIC", c.png } }) });
		FTexture *tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
		EXPECT_EQ(dynamic_cast<FPNGTexture *>(tex), nullptr) << c.what;
		delete tex;
	}

	// A chunk of length 0 other than IEND after the header is enough; with no image data every
	// pixel is 153.
	FTexture *tex = Make(good.substr(0, 33) + PNGChunk("abCd", "") + PNGChunk("IEND", ""));
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->GetPixels()[0], 153);
	delete tex;
}

TEST_F(PNGTest, GreyImagesUseTheGreyMapAndTheirKey)
{
	// 3x2, 8-bit grey: the palette is a grey ramp, so grey i is index i except black (0 -> 255's
	// neighbour is 0 itself, which the matcher never picks).
	FTexture *tex = Make(BuildPNG(3, 2, 8, 0, "\x10\x20\x30\x40\x50\x60"));
	ASSERT_NE(tex, nullptr);
	EXPECT_FALSE(tex->Masked);
	const BYTE *pix = tex->GetPixels();
	const BYTE expect[6] = { 0x10, 0x40, 0x20, 0x50, 0x30, 0x60 };
	EXPECT_EQ(memcmp(pix, expect, 6), 0);
	delete tex;

	// A 1-bit grey image with key 1: white is transparent, black opaque.
	TempDir d;
	MountWads(d, { BuildWad({ { "PIC", BuildPNG(2, 1, 1, 0, "\x40", { { "tRNS", std::string("\0\x01", 2) } }) } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	ASSERT_NE(tex, nullptr);
	EXPECT_TRUE(tex->Masked);
	EXPECT_NE(tex->GetPixels()[0], 0);		// black
	EXPECT_EQ(tex->GetPixels()[1], 0);		// white
	int verdict;
	std::string bgra = TrueColor(tex, &verdict);
	EXPECT_EQ(verdict, 1);
	EXPECT_EQ(BYTE(bgra[3]), 255);
	EXPECT_EQ(BYTE(bgra[7]), 0);
	delete tex;

	// A key of 300 at 8 bits matches nothing.
	TempDir d2;
	MountWads(d2, { BuildWad({ { "PIC", BuildPNG(1, 1, 8, 0, "\x10", { { "tRNS", std::string("\x01\x2c", 2) } }) } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	EXPECT_FALSE(tex->Masked);
	delete tex;
}

TEST_F(PNGTest, PalettedImagesMapTheirColoursAndTransparency)
{
	// Palette: 0 grey 16, 1 grey 32, 2 grey 48 (alpha 0), 3 grey 64 (alpha 128). Pixels 0 1 2 3 and
	// an index 9 past the palette.
	std::string plte = std::string("\x10\x10\x10\x20\x20\x20\x30\x30\x30\x40\x40\x40", 12);
	std::string trns = std::string("\xff\xff\x00\x80", 4);
	FTexture *tex = Make(BuildPNG(5, 1, 8, 3, std::string("\x00\x01\x02\x03\x09", 5), { { "PLTE", plte }, { "tRNS", trns } }));
	ASSERT_NE(tex, nullptr);
	EXPECT_TRUE(tex->Masked);
	const BYTE *pix = tex->GetPixels();
	EXPECT_EQ(pix[0], 0x10);
	EXPECT_EQ(pix[1], 0x20);
	EXPECT_EQ(pix[2], 0);		// transparent
	EXPECT_EQ(pix[3], 0x40);	// partly transparent is opaque in 8 bits
	EXPECT_EQ(pix[4], FTexture::GrayMap[9]);

	int verdict;
	std::string bgra = TrueColor(tex, &verdict);
	EXPECT_EQ(verdict, 1);
	EXPECT_EQ(BYTE(bgra[4 * 3 + 3]), 0x80);
	EXPECT_EQ(BYTE(bgra[4 * 3 + 2]), 0x40);
	delete tex;

	TempDir d;
	MountWads(d, { BuildWad({ { "PIC", BuildPNG(1, 1, 8, 3, std::string(1, '\0'), { { "PLTE", plte } }) } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	EXPECT_FALSE(tex->Masked);
	EXPECT_EQ(TrueColor(tex, &verdict).size(), 4u);
	EXPECT_EQ(verdict, 0);
	delete tex;
}

TEST_F(PNGTest, ColourImagesGoThroughTheColourTable)
{
	// RGB with the key (255, 0, 255).
	std::string rgb = std::string("\xff\x00\xff\xff\x00\xfe\x20\x20\x20", 9);
	FTexture *tex = Make(BuildPNG(3, 1, 8, 2, rgb, { { "tRNS", std::string("\x00\xff\x00\x00\x00\xff", 6) } }));
	ASSERT_NE(tex, nullptr);
	EXPECT_TRUE(tex->Masked);
	const BYTE *pix = tex->GetPixels();
	EXPECT_EQ(pix[0], 0);
	EXPECT_EQ(pix[1], RGB32k.RGB[31][0][31]);
	EXPECT_EQ(pix[2], RGB32k.RGB[4][4][4]);
	delete tex;

	// Grey with alpha and RGB with alpha: 128 and above is drawn, below is transparent.
	TempDir d1, d2;
	MountWads(d1, { BuildWad({ { "PIC", BuildPNG(2, 1, 8, 4, std::string("\x30\x80\x30\x7f", 4)) } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	ASSERT_NE(tex, nullptr);
	EXPECT_TRUE(tex->Masked);
	EXPECT_EQ(tex->GetPixels()[0], 0x30);
	EXPECT_EQ(tex->GetPixels()[1], 0);
	int verdict;
	TrueColor(tex, &verdict);
	EXPECT_EQ(verdict, -1);
	delete tex;

	MountWads(d2, { BuildWad({ { "PIC", BuildPNG(2, 1, 8, 6, std::string("\x50\x50\x50\x80\x50\x50\x50\x7f", 8)) } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->GetPixels()[0], RGB32k.RGB[10][10][10]);
	EXPECT_EQ(tex->GetPixels()[1], 0);
	std::string bgra = TrueColor(tex, &verdict);
	EXPECT_EQ(verdict, -1);
	EXPECT_EQ(BYTE(bgra[3]), 0x80);
	delete tex;
}

TEST_F(PNGTest, PrivateChunksGiveOffsetsAndAlphaMasks)
{
	std::string grab = BE32(uint32_t(-32768)) + BE32(32767);
	FTexture *tex = Make(BuildPNG(1, 1, 8, 0, "\xc8", { { "grAb", grab } }));
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->LeftOffset, -32768);
	EXPECT_EQ(tex->TopOffset, 32767);
	delete tex;

	TempDir d;
	MountWads(d, { BuildWad({ { "PIC", BuildPNG(1, 1, 8, 0, "\xc8", { { "grAb", BE32(32768) + BE32(5) } }) } }) });
	std::string out = CaptureConsole([&] {
		tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	});
	EXPECT_EQ(out, "X-Offset for PNG texture PIC is bad: 32768 (0x00008000)\n");
	EXPECT_EQ(tex->LeftOffset, 0);
	EXPECT_EQ(tex->TopOffset, 5);
	delete tex;

	// Offsets cut short are ignored; the picture behind them is still read.
	TempDir d1;
	MountWads(d1, { BuildWad({ { "PIC", BuildPNG(1, 1, 8, 0, "\xc8", { { "grAb", BE32(3) } }) } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->LeftOffset, 0);
	EXPECT_EQ(tex->TopOffset, 0);
	EXPECT_EQ(tex->GetPixels()[0], 200);
	delete tex;

	// An alpha mask keeps its raw grey levels.
	TempDir d2;
	MountWads(d2, { BuildWad({ { "PIC", BuildPNG(1, 1, 8, 0, "\xc8", { { "alPh", "" } }) } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	EXPECT_TRUE(tex->AlphaTexture);
	EXPECT_TRUE(tex->Masked);
	EXPECT_EQ(tex->GetPixels()[0], 200);
	delete tex;
}

TEST_F(PNGTest, FileTexturesReadTheirFileAgain)
{
	TempFile file(BuildPNG(2, 1, 8, 0, "\x10\x20"));
	FILE *f = fopen(file.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);
	FTexture *tex = PNGTexture_CreateFromFile(png, FString(file.c_str()));
	M_FreePNG(png);
	fclose(f);
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->SourceLump, -1);
	EXPECT_TRUE(tex->Name.IsEmpty());
	EXPECT_EQ(tex->UseType, TEXUSE_Graphic);
	EXPECT_EQ(tex->GetPixels()[1], 0x20);
	delete tex;
}

// A savegame whose file is gone by the time its picture is drawn: every use reports it, none
// hands out an image that nothing was decoded into.
TEST_F(PNGTest, AFileThatHasGoneFailsEveryUse)
{
	FTexture *tex;
	{
		TempFile file(BuildPNG(2, 1, 8, 0, "\x10\x20"));
		FILE *f = fopen(file.c_str(), "rb");
		ASSERT_NE(f, nullptr);
		PNGHandle *png = M_VerifyPNG(f);
		ASSERT_NE(png, nullptr);
		tex = PNGTexture_CreateFromFile(png, FString(file.c_str()));
		M_FreePNG(png);
		fclose(f);
	}
	ASSERT_NE(tex, nullptr);
	EXPECT_THROW(tex->GetPixels(), CRecoverableError);
	EXPECT_THROW(tex->GetPixels(), CRecoverableError);
	EXPECT_THROW(tex->GetColumn(1, nullptr), CRecoverableError);
	delete tex;
}

// Each row: a picture whose packed data is small for its size, and whether it is made. Plain
// pictures saved below 8 bits pack up to eight pixels a byte; a header claiming billions of
// pixels over a few bytes is still damaged.
TEST_F(PNGTest, PlainLowDepthPicturesAreTakenAtTheirSize)
{
	struct Case { const char *what; std::string png; bool made; };
	const Case cases[] = {
		{ "1-bit grey 2048x2048", BuildPNG(2048, 2048, 1, 0, std::string(2048 * 256, '\0')), true },
		{ "2-bit paletted 1024x1024",
			BuildPNG(1024, 1024, 2, 3, std::string(1024 * 256, '\0'), { { "PLTE", std::string(3, '\x40') } }), true },
		{ "1-bit grey 60000x60000 in a few bytes", BuildPNG(60000, 60000, 1, 0, ""), false },
	};
	for (const Case &c : cases)
	{
		TempDir d;
		MountWads(d, { BuildWad({ { "PIC", c.png } }) });
		FTexture *tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
		FPNGTexture *png = dynamic_cast<FPNGTexture *>(tex);
		EXPECT_EQ(png != nullptr, c.made) << c.what;
		if (png != nullptr)
		{
			const BYTE *pix = png->GetPixels();
			const size_t last = size_t(png->GetWidth()) * png->GetHeight() - 1;
			EXPECT_EQ(pix[0], pix[last]) << c.what;
		}
		delete tex;
	}
}

// A chunk whose length runs past the end of the file ends the walk, even when the length with
// its CRC passes 32 bits: its data is never read as chunks of their own.
TEST_F(PNGTest, AChunkLongerThanTheFileEndsTheWalk)
{
	std::string good = BuildPNG(1, 1, 8, 0, "\xc8");
	std::string inner = BE32(8) + "grAb" + BE32(7) + BE32(9) + BE32(0);
	for (uint32_t len : { 0xFFFFFFF0u, 0xFFFFFFFCu, 0xFFFFFFFFu })
	{
		TempDir d;
		std::string png = good.substr(0, 33) + BE32(len) + "abCd" + inner + good.substr(33);
		MountWads(d, { BuildWad({ { "PIC", png } }) });
		FTexture *tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
		ASSERT_NE(dynamic_cast<FPNGTexture *>(tex), nullptr) << len;
		EXPECT_EQ(tex->LeftOffset, 0) << len;
		EXPECT_EQ(tex->TopOffset, 0) << len;
		EXPECT_EQ(tex->GetPixels()[0], 153) << len;
		delete tex;
	}
}

TEST_F(PNGTest, InterlacedFilesDecodeAsTheirPlainTwins)
{
	const char *names[] = { "t0_d1", "t0_d8", "t2_d8_noise", "t3_d4", "t3_d8", "t4_d8", "t6_d8" };
	for (const char *name : names)
	{
		std::string plain = ReadWholeFile(std::string(TARVEL_TEST_DATA "/png/") + name + ".png");
		std::string laced = ReadWholeFile(std::string(TARVEL_TEST_DATA "/png/") + name + "_i.png");
		ASSERT_FALSE(plain.empty()) << name;
		TempDir d;
		MountWads(d, { BuildWad({ { "PLAIN", plain }, { "LACED", laced } }) });
		FTexture *a = FTexture::CreateTexture(0, TEXUSE_Graphic);
		FTexture *b = FTexture::CreateTexture(1, TEXUSE_Graphic);
		ASSERT_NE(dynamic_cast<FPNGTexture *>(a), nullptr) << name;
		ASSERT_NE(dynamic_cast<FPNGTexture *>(b), nullptr) << name;
		size_t n = size_t(a->GetWidth()) * a->GetHeight();
		EXPECT_EQ(std::string((const char *)a->GetPixels(), n), std::string((const char *)b->GetPixels(), n)) << name;
		EXPECT_EQ(TrueColor(a), TrueColor(b)) << name;
		delete a;
		delete b;
	}
}

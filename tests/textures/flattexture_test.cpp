// The headerless images: flats, raw pages, the automap page and the empty lump.
#include <gtest/gtest.h>

#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "imagetextures.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

class HeaderlessTest : public ::testing::Test
{
protected:
	void SetUp() override { SetTestPalette(); }

	FTexture *Make(const std::string &name, const std::string &data, int usetype)
	{
		MountWads(dir, { BuildWad({ { name, data } }) });
		return FTexture::CreateTexture(0, usetype);
	}

	TempDir dir;
};

}

TEST_F(HeaderlessTest, FlatSizeComesFromTheLength)
{
	struct Case { size_t length; int size; fixed_t scale; };
	const Case cases[] = {
		{ 64, 8, FRACUNIT }, { 256, 16, FRACUNIT }, { 1024, 32, FRACUNIT }, { 4096, 64, FRACUNIT },
		{ 16384, 128, 2 * FRACUNIT }, { 65536, 256, 4 * FRACUNIT }, { 4160, 64, FRACUNIT }, { 8192, 64, FRACUNIT },
		{ 0, 64, FRACUNIT },
	};
	for (const Case &c : cases)
	{
		TempDir d;
		MountWads(d, { BuildWad({ { "F", std::string(c.length, '\x03') } }) });
		FTexture *tex = FTexture::CreateTexture(0, TEXUSE_Flat);
		ASSERT_NE(dynamic_cast<FFlatTexture *>(tex), nullptr) << c.length;
		EXPECT_EQ(tex->GetWidth(), c.size) << c.length;
		EXPECT_EQ(tex->GetHeight(), c.size) << c.length;
		EXPECT_EQ(tex->ScaleX, c.scale) << c.length;
		EXPECT_EQ(tex->ScaleY, c.scale) << c.length;
		EXPECT_EQ(bool(tex->WorldPanning), c.scale != FRACUNIT) << c.length;
		EXPECT_FALSE(tex->Masked);
		delete tex;
		// Only a lump asked for as a flat is read as one.
		tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
		EXPECT_EQ(dynamic_cast<FFlatTexture *>(tex), nullptr) << c.length;
		delete tex;
	}
}

TEST_F(HeaderlessTest, FlatIsTransposedRemappedAndPaddedWith187)
{
	// An 8x8 flat of 64 bytes: row y, column x holds y * 8 + x; colour 0 remaps to 255.
	std::string rows;
	for (int i = 0; i < 64; i++) rows += char(i);
	FTexture *tex = Make("F", rows, TEXUSE_Flat);
	const BYTE *pix = tex->GetPixels();
	EXPECT_EQ(pix[0], 255);
	EXPECT_EQ(pix[1], 8);		// column 0, row 1
	EXPECT_EQ(pix[8], 1);		// column 1, row 0
	const FTexture::Span *spans;
	EXPECT_EQ(tex->GetColumn(8, &spans), pix);
	EXPECT_EQ(spans[0].Length, 8);
	EXPECT_EQ(spans[1].Length, 0);
	delete tex;

	// A 1000-byte lump is a 64x64 flat whose bytes past the 1000th are colour 187.
	TempDir d;
	MountWads(d, { BuildWad({ { "F", std::string(1000, '\x02') } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Flat);
	pix = tex->GetPixels();
	EXPECT_EQ(pix[0 * 64 + 15], 2);		// row 15, column 0: byte 960
	EXPECT_EQ(pix[39 * 64 + 15], 2);	// row 15, column 39: byte 999
	EXPECT_EQ(pix[40 * 64 + 15], 187);	// row 15, column 40: byte 1000
	delete tex;
}

TEST_F(HeaderlessTest, RawPageUnlessItIsAWellFormedPatch)
{
	std::string page(64000, '\0');
	for (int y = 0; y < 200; y++)
		for (int x = 0; x < 320; x++) page[y * 320 + x] = char((x + y) & 0x7f);
	page[0] = page[1] = 0;	// width 0: no patch

	FTexture *tex = Make("PAGE", page, TEXUSE_Graphic);
	ASSERT_NE(dynamic_cast<FRawPageTexture *>(tex), nullptr);
	const BYTE *pix = tex->GetPixels();
	EXPECT_EQ(pix[10 * 200 + 3], 13);
	EXPECT_EQ(tex->GetColumn(330, nullptr), pix + 10 * 200);
	delete tex;

	// A well-formed 64000-byte patch is left to the patch test.
	std::string patch = BuildPatch(2, 10, 0, 0, { { { 0, "\x01" } }, { { 0, "\x02" } } });
	patch.resize(64000, '\0');
	TempDir d;
	MountWads(d, { BuildWad({ { "PAGE", patch } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	EXPECT_NE(dynamic_cast<FPatchTexture *>(tex), nullptr);
	delete tex;

	// Column offsets that never start right after the table: a raw page.
	patch[8] = 20;
	TempDir d2;
	MountWads(d2, { BuildWad({ { "PAGE", patch } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	EXPECT_NE(dynamic_cast<FRawPageTexture *>(tex), nullptr);
	delete tex;

	// Every column ends properly, but none begins right after the table: a raw page too.
	std::string shared = BuildPatch(2, 10, 0, 0, { { { 0, "\x01" } }, { { 0, "\x02" } } });
	shared.resize(64000, '\0');
	PutLE32(shared, 8, GetLE32(shared, 12));
	TempDir d3;
	MountWads(d3, { BuildWad({ { "PAGE", shared } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	EXPECT_NE(dynamic_cast<FRawPageTexture *>(tex), nullptr);
	delete tex;
}

TEST_F(HeaderlessTest, AutomapPageKeepsItsIndexes)
{
	EXPECT_EQ(Make("AUTOPAGE", std::string(319, '\x01'), TEXUSE_Graphic), nullptr);

	std::string data(1000, '\0');
	for (int i = 0; i < 1000; i++) data[i] = char(i % 7);
	TempDir d;
	MountWads(d, { BuildWad({ { "AUTOPAGE", data } }) });
	FTexture *tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	ASSERT_NE(dynamic_cast<FAutomapTexture *>(tex), nullptr);
	EXPECT_EQ(tex->GetWidth(), 320);
	EXPECT_EQ(tex->GetHeight(), 3);
	const BYTE *pix = tex->GetPixels();
	EXPECT_EQ(pix[5 * 3 + 2], (5 + 640) % 7);
	EXPECT_EQ(pix[0], 0);	// not remapped
	delete tex;
}

TEST_F(HeaderlessTest, EmptyLumpIsOneTransparentPixel)
{
	FTexture *tex = Make("E", std::string(8, '\0'), TEXUSE_Patch);
	ASSERT_NE(dynamic_cast<FEmptyTexture *>(tex), nullptr);
	EXPECT_EQ(tex->GetWidth(), 1);
	const FTexture::Span *spans;
	EXPECT_EQ(*tex->GetColumn(5, &spans), 0);
	EXPECT_EQ(spans[0].Length, 0);
	delete tex;

	TempDir d1, d2;
	MountWads(d1, { BuildWad({ { "E", std::string("\0\0\0\0\0\0\0\1", 8) } }) });
	EXPECT_EQ(FTexture::CreateTexture(0, TEXUSE_Patch), nullptr);
	MountWads(d2, { BuildWad({ { "E", std::string(9, '\0') } }) });
	EXPECT_EQ(FTexture::CreateTexture(0, TEXUSE_Patch), nullptr);
}

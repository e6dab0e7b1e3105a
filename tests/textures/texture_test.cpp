// The texture base: ids, bit sizes, scaling, span lists, transpositions and the format dispatch.
#include <gtest/gtest.h>

#include <string.h>

#include "support/consolecapture.h"
#include "support/startedconsole.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "imagetextures.h"
#include "textures.h"
#include "w_wad.h"
#include "xs_Float.h"

using namespace testsupport;

namespace
{

// A texture over pixels the test gives, column-major.
class FPixelTexture : public FTexture
{
public:
	FPixelTexture(int w, int h, const std::string &pixels, bool masked = true) : Pixels(pixels)
	{
		// Nothing checks that pixels holds w * h bytes, so a test must pass a string of exactly
		// that size.
		Width = WORD(w);
		Height = WORD(h);
		Masked = masked;
		// The bit sizes are derived from Width and Height, so this follows both assignments. A
		// width of 3 gets a WidthMask of 1, which is why such a texture cannot wrap its columns by
		// the mask.
		CalcBitSize();
	}
	~FPixelTexture()
	{
		// The span table belongs to this object and stays null if no caller asked for spans.
		if (Spans != nullptr) FreeSpans(Spans);
	}
	// The column may lie past the width and spans_out may be null; both are left to PixelColumn,
	// the code these tests are after.
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override
	{
		return PixelColumn(GetPixels(), Spans, column, spans_out);
	}
	const BYTE *GetPixels() override { return (const BYTE *)Pixels.data(); }
	// Pixels is the only copy of the picture, so there is nothing that could be dropped and
	// decoded again.
	void Unload() override {}

	// Column x, row y is byte x * Height + y: in a texture 25 high, row 20 of column 3 is byte 95.
	// In a masked texture a 0 byte is a hole.
	std::string Pixels;
	Span **Spans = nullptr;
};

// Has a size but no picture of its own, for tests that look only at dimensions and scales.
struct Sized : public FDummyTexture
{
	Sized(int w, int h) { SetSize(w, h); }
};

}

TEST(TextureID, RangesAndArithmetic)
{
	// The ids fall into three groups: -1 does not exist, 0 exists but is not valid, and those
	// above 0 are valid.
	EXPECT_FALSE(FSetTextureID(-1).Exists());
	EXPECT_TRUE(FNullTextureID().Exists());
	EXPECT_TRUE(FNullTextureID().isNull());
	EXPECT_FALSE(FNullTextureID().isValid());
	EXPECT_TRUE(FSetTextureID(3).isValid());
	EXPECT_LT(FSetTextureID(2), FSetTextureID(3));
	EXPECT_EQ(FSetTextureID(7) - FSetTextureID(3), 4);

	// Adding to an id depends on how many textures TexMan holds, so the list is emptied first to
	// make the count exactly 8. Then 5 + 3 = 8 is past the last index and gives -1, while 5 + 2 =
	// 7 is the last texture.
	TexMan.DeleteAll();
	for (int i = 0; i < 8; i++) TexMan.AddTexture(NewSolidTexture("T", TEXUSE_Wall, 8, 8));
	EXPECT_EQ((FSetTextureID(5) + 3).GetIndex(), -1);
	EXPECT_EQ((FSetTextureID(5) + 2).GetIndex(), 7);
	// Ids 0 and -1 are not moved by an addition, although index 3 or 2 would be a real texture
	// here.
	EXPECT_EQ((FSetTextureID(0) + 3).GetIndex(), 0);
	EXPECT_EQ((FSetTextureID(-1) + 3).GetIndex(), -1);
	TexMan.DeleteAll();
}

TEST(Texture, BitSizesRoundWidthDownAndHeightUp)
{
	struct Case { int w, h, widthbits, mask, heightbits; };
	// Width 100 rounds down to 64 (6 bits, mask 63) and height 129 rounds up to 256 (8 bits). A
	// height of 1 still gets 1 bit.
	const Case cases[] = {
		{ 64, 1, 6, 63, 1 }, { 100, 128, 6, 63, 7 }, { 1, 129, 0, 0, 8 }, { 320, 100, 8, 255, 7 },
	};
	for (const Case &c : cases)
	{
		Sized t(c.w, c.h);
		EXPECT_EQ(t.WidthBits, c.widthbits) << c.w;
		EXPECT_EQ(t.WidthMask, c.mask) << c.w;
		EXPECT_EQ(t.HeightBits, c.heightbits) << c.h;
	}
}

TEST(Texture, ScaledSizesRoundHalvesUp)
{
	Sized t(65, 64);
	t.ScaleX = t.ScaleY = 2 * FRACUNIT;
	t.LeftOffset = -3;
	EXPECT_EQ(t.GetScaledWidth(), 33);
	EXPECT_EQ(t.GetScaledHeight(), 32);
	// Halves go towards the larger number, not away from zero: -3 / 2 = -1.5 becomes -1, as 32.5
	// becomes 33.
	EXPECT_EQ(t.GetScaledLeftOffset(), -1);
	EXPECT_DOUBLE_EQ(t.GetScaledWidthDouble(), 32.5);

	// Large sizes at small scales are computed in 64 bits, and a scale of 0 divides nothing.
	Sized big(60000, 60000);
	// 256 is 1/256 in 16.16. The width shifted up by 16 bits is 3932160000, which a signed 32-bit
	// integer cannot hold.
	big.ScaleX = 256;
	EXPECT_EQ(big.GetScaledWidth(), 60000 * 256);
	big.ScaleY = 0;
	EXPECT_EQ(big.GetScaledHeight(), 60000);
}

TEST(Texture, SetScaledSizeCorrectsOnceAndRefusesZero)
{
	Sized t(64, 64);
	EXPECT_TRUE(t.SetScaledSize(32, 32));
	EXPECT_EQ(t.ScaleX, 2 * FRACUNIT);
	EXPECT_EQ(t.ScaleY, 2 * FRACUNIT);

	ASSERT_TRUE(t.SetScaledSize(3, 3));
	EXPECT_EQ((int64_t(t.ScaleX) * 3) >> 16, 64);
	// 64 / 3 in 16.16 is 1398101, and three times that is 4194303, one short of 64 * 65536, so it
	// would scale back to 63. One more unit gives 4194306 and the full 64.
	EXPECT_EQ(t.ScaleX, xs_Fix<16>::ToFix(64.f / 3.f) + 1);

	// A size of 0, or a scale too large for 16.16, leaves the scales alone; a scale that rounds
	// to 0 is raised by the correction to the smallest one.
	fixed_t before = t.ScaleX;
	EXPECT_FALSE(t.SetScaledSize(0, 64));
	EXPECT_EQ(t.ScaleX, before);
	// A scale of 65535 would need 65535 * 65536 = 4294901760, more than a signed 32-bit fixed_t
	// holds.
	Sized wide(65535, 1);
	EXPECT_FALSE(wide.SetScaledSize(1, 1));
	EXPECT_EQ(wide.ScaleX, FRACUNIT);
	Sized tiny(1, 1);
	EXPECT_TRUE(tiny.SetScaledSize(1000000, 1));
	EXPECT_EQ(tiny.ScaleX, 1);
}

TEST(Texture, SpansFollowTheRunsOfEachColumn)
{
	// Column 0 empty, column 1 full, column 2 rows 0-9 and 20-24 of 25.
	std::string pix(25, '\0');
	pix += std::string(25, '\x05');
	std::string col2(25, '\0');
	for (int y = 0; y < 10; y++) col2[y] = 7;
	for (int y = 20; y < 25; y++) col2[y] = 7;
	pix += col2;
	FPixelTexture t(3, 25, pix);

	// Each list ends with a span of length 0, so an empty column consists of that end mark alone.
	const FTexture::Span *spans;
	t.GetColumn(0, &spans);
	EXPECT_EQ(spans[0].Length, 0);
	t.GetColumn(1, &spans);
	EXPECT_EQ(spans[0].TopOffset, 0);
	EXPECT_EQ(spans[0].Length, 25);
	EXPECT_EQ(spans[1].Length, 0);
	t.GetColumn(2, &spans);
	EXPECT_EQ(spans[0].TopOffset, 0);
	EXPECT_EQ(spans[0].Length, 10);
	EXPECT_EQ(spans[1].TopOffset, 20);
	EXPECT_EQ(spans[1].Length, 5);
	EXPECT_EQ(spans[2].Length, 0);

	// An unmasked texture has one run per column, whatever its pixels.
	FPixelTexture solid(3, 25, pix, false);
	solid.GetColumn(0, &spans);
	EXPECT_EQ(spans[0].Length, 25);
	EXPECT_EQ(spans[1].Length, 0);
}

TEST(Texture, ColumnsWrapByMaskOrRemainder)
{
	// With a height of 1, the distance from the base pointer is the column number itself.
	FPixelTexture pow2(64, 1, std::string(64, '\x01'));
	FPixelTexture odd(100, 1, std::string(100, '\x01'));
	const BYTE *base = pow2.GetPixels();
	EXPECT_EQ(pow2.GetColumn(67, nullptr), base + 3);
	// 4294967295 is -1 as an unsigned number. The mask 63 turns it into the last column, but the
	// remainder by 100 gives 95, not 99.
	EXPECT_EQ(pow2.GetColumn(4294967295u, nullptr), base + 63);
	base = odd.GetPixels();
	EXPECT_EQ(odd.GetColumn(103, nullptr), base + 3);
	EXPECT_EQ(odd.GetColumn(4294967295u, nullptr), base + 95);
}

TEST(Texture, BlockFlipsTranspose)
{
	BYTE block[9] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
	FTexture::FlipSquareBlock(block, 3, 3);
	const BYTE flipped[9] = { 1, 4, 7, 2, 5, 8, 3, 6, 9 };
	EXPECT_EQ(memcmp(block, flipped, 9), 0);

	BYTE unchanged[6] = { 1, 2, 3, 4, 5, 6 };
	FTexture::FlipSquareBlock(unchanged, 3, 2);
	// Swapping in place works only for squares, so a 3 by 2 block is left as it was; a
	// transposition would put 4 here.
	EXPECT_EQ(unchanged[1], 2);

	BYTE remap[256];
	for (int i = 0; i < 256; i++) remap[i] = BYTE(i + 10);
	BYTE block2[4] = { 1, 2, 3, 4 };
	FTexture::FlipSquareBlockRemap(block2, 2, 2, remap);
	// The block becomes 1, 3, 2, 4 when flipped, and the remap adds 10 to each value.
	const BYTE flipped2[4] = { 11, 13, 12, 14 };
	EXPECT_EQ(memcmp(block2, flipped2, 4), 0);

	// 3 wide, 2 high, rows 4 bytes apart.
	const BYTE rows[8] = { 1, 2, 3, 0, 4, 5, 6, 0 };
	BYTE cols[6];
	FTexture::FlipNonSquareBlock(cols, rows, 3, 2, 4);
	// The 0 that pads each row to 4 bytes must not show up in the output.
	const BYTE expect[6] = { 1, 4, 2, 5, 3, 6 };
	EXPECT_EQ(memcmp(cols, expect, 6), 0);
}

TEST(Texture, DispatchRestrictsFormatsByUseAndScalesLargeFlats)
{
	SetTestPalette();
	TempDir dir;
	// 16384 bytes are 128 * 128 pixels. The scale of 2 expected below brings such a flat down to
	// 64 units a side.
	std::string flat128(16384, '\x10');
	std::string patch = BuildPatch(2, 2, 0, 0, { { { 0, "\x01\x02" } }, { { 0, "\x03\x04" } } });
	MountWads(dir, { BuildWad({ { "BIG", flat128 }, { "PAT", patch }, { "NOTHING", std::string(3, 'x') } }) });
	int big = Wads.CheckNumForName("BIG"), pat = Wads.CheckNumForName("PAT");

	FTexture *flat = FTexture::CreateTexture(big, TEXUSE_Flat);
	ASSERT_NE(flat, nullptr);
	EXPECT_EQ(flat->GetWidth(), 128);
	EXPECT_EQ(flat->ScaleX, 2 * FRACUNIT);
	EXPECT_EQ(flat->ScaleY, 2 * FRACUNIT);
	EXPECT_TRUE(flat->WorldPanning);
	EXPECT_EQ(flat->UseType, TEXUSE_Flat);
	EXPECT_EQ(flat->Name, "BIG");
	delete flat;

	// Asked for as a graphic, the same lump is no flat and nothing else either.
	EXPECT_EQ(FTexture::CreateTexture(big, TEXUSE_Graphic), nullptr);

	// Asked for as a flat, a patch lump is a flat: the flat row comes first.
	FTexture *asflat = FTexture::CreateTexture(pat, TEXUSE_Flat);
	EXPECT_NE(dynamic_cast<FFlatTexture *>(asflat), nullptr);
	delete asflat;
	FTexture *aspatch = FTexture::CreateTexture("renamed", pat, TEXUSE_Patch);
	EXPECT_NE(dynamic_cast<FPatchTexture *>(aspatch), nullptr);
	// A name passed in replaces the lump's own and is stored in upper case.
	EXPECT_EQ(aspatch->Name, "RENAMED");
	delete aspatch;

	EXPECT_EQ(FTexture::CreateTexture(Wads.CheckNumForName("NOTHING"), TEXUSE_Patch), nullptr);
	EXPECT_EQ(FTexture::CreateTexture(-1, TEXUSE_Patch), nullptr);
}

// GoogleTest wants one fixture class per suite, so the console tests cannot join the plain Texture
// suite.
class TextureConsole : public StartedConsoleTest
{
};

TEST_F(TextureConsole, PrintSpansListsEachColumnsRuns)
{
	TexMan.DeleteAll();
	// The placeholder goes in first to take index 0, which leaves index 1, a valid id, for the
	// texture under test.
	TexMan.AddTexture(new FDummyTexture);
	std::string pix(4 * 25, '\0');
	for (int y = 0; y < 10; y++) pix[3 * 25 + y] = 1;
	for (int y = 20; y < 25; y++) pix[3 * 25 + y] = 1;
	FPixelTexture *tex = new FPixelTexture(4, 25, pix);
	tex->Name = "SPANNED";
	TexMan.AddTexture(tex);

	std::string out = RunConsole("printspans spanned");
	// The second number of each pair is the last row of the run, not its length: 10 rows from 0
	// end at 9, and 5 rows from 20 end at 24.
	EXPECT_NE(out.find("   3: (   0,   9) (  20,  24)\n"), std::string::npos) << out;
	EXPECT_NE(out.find("   0:\n"), std::string::npos) << out;
	EXPECT_EQ(RunConsole("printspans nosuch"), "Unknown texture nosuch\n");
	EXPECT_EQ(RunConsole("printspans"), "");
	// The placeholder has no pixels and prints empty columns.
	EXPECT_NE(RunConsole("printspans -").find("  63:\n"), std::string::npos);
	TexMan.DeleteAll();
}

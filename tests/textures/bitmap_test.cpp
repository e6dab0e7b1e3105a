// True-colour bitmaps: clipping and rotation, the source formats, the blend operations and
// modes, and the texture base's block and buffer copies.
#include <gtest/gtest.h>

#include <string.h>

#include "engineerrors.h"
#include "support/texturefixture.h"
#include "bitmap.h"
#include "textures.h"

using namespace testsupport;

namespace
{

// The BGRA bytes of pixel (x, y).
std::string Pixel(const FBitmap &bmp, int x, int y)
{
	// The explicit length of 4 keeps zero bytes in the string, so one comparison covers colour and
	// alpha together. Nothing checks x and y against the bitmap's size; the caller must stay
	// inside it.
	return std::string((const char *)bmp.GetPixels() + y * bmp.GetPitch() + 4 * x, 4);
}

// The order matches the bytes in memory, which lets a result be compared directly with what Pixel
// returns.
std::string BGRA(int b, int g, int r, int a)
{
	return std::string({ char(b), char(g), char(r), char(a) });
}

// The zero fill also clears BlendColor, so tests set only the components they need. Alpha and
// InvAlpha add up to FRACUNIT: an alpha of FRACUNIT / 2 gives two equal halves.
FCopyInfo Info(int op, fixed_t alpha = FRACUNIT, int blendmode = 0)
{
	FCopyInfo inf;
	memset(&inf, 0, sizeof(inf));
	inf.Op = op;
	inf.Alpha = alpha;
	inf.InvAlpha = FRACUNIT - alpha;
	inf.BlendMode = blendmode;
	return inf;
}

// A texture over column-major pixels.
class FPixelTexture : public FTexture
{
public:
	// Keeps its own copy of the pixels, so a temporary string may be passed. The string must hold
	// w * h bytes, one column after another.
	FPixelTexture(int w, int h, const std::string &pixels) : Pixels(pixels)
	{
		Width = WORD(w);
		Height = WORD(h);
		CalcBitSize();
	}
	// Each column starts Height bytes after the one before. The span pointer is left unset, so
	// this serves only callers that do not read it.
	const BYTE *GetColumn(unsigned int column, const Span **) override { return GetPixels() + WrapColumn(column) * Height; }
	const BYTE *GetPixels() override { return (const BYTE *)Pixels.data(); }
	void Unload() override {}
	std::string Pixels;
};

}

// Three pixels of four bytes make the pitch of 12, and two such rows the 24 bytes checked.
TEST(Bitmap, CreateGivesTransparentBlackAndLentBuffersStayTheCallers)
{
	FBitmap bmp;
	ASSERT_TRUE(bmp.Create(3, 2));
	EXPECT_EQ(bmp.GetPitch(), 12);
	for (int i = 0; i < 24; i++) EXPECT_EQ(bmp.GetPixels()[i], 0);

	BYTE buffer[32];
	memset(buffer, 7, sizeof(buffer));
	{
		// Two rows of pitch 16 cover the 32 bytes exactly. The memory is on the stack, so neither
		// Destroy nor the destructor at the end of the block may free it.
		FBitmap lent(buffer, 16, 4, 2);
		lent.Destroy();
	}
	EXPECT_EQ(buffer[0], 7);
	FBitmap refused;
	EXPECT_FALSE(refused.Create(-1, 2));
}

// Rotations 0 to 3 are clockwise quarter turns; 4 to 7 are the same turns of the source mirrored
// left to right. For example 4 reads 2 1 / 4 3 / 6 5, and turning that once clockwise gives 5,
// which reads 6 4 2 / 5 3 1.
TEST(Bitmap, RotationsTurnTheSource)
{
	// A 2 wide, 3 high source of greys 1..6 in rows: (0,0)=1 (1,0)=2 / 3 4 / 5 6.
	const BYTE src[6 * 3] = { 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6 };
	struct Case { int rotate; int w, h; BYTE first, right, below; };
	const Case cases[] = {
		{ 0, 2, 3, 1, 2, 3 },
		{ 1, 3, 2, 5, 3, 6 },	// top row is the left column read upwards
		{ 2, 2, 3, 6, 5, 4 },
		{ 3, 3, 2, 2, 4, 1 },
		{ 4, 2, 3, 2, 1, 4 },
		{ 5, 3, 2, 6, 4, 5 },
		{ 6, 2, 3, 5, 6, 3 },
		{ 7, 3, 2, 1, 3, 2 },
	};
	for (const Case &c : cases)
	{
		FBitmap bmp;
		// Large enough for both the 2x3 and the 3x2 results; the spare column or row must keep
		// alpha 0, while a copied CF_RGB pixel gets 255.
		bmp.Create(3, 3);
		// The steps are in bytes: 3 from pixel to pixel, and 6 from row to row of the unturned
		// source.
		bmp.CopyPixelDataRGB(0, 0, src, 2, 3, 3, 6, c.rotate, CF_RGB);
		EXPECT_EQ(BYTE(Pixel(bmp, 0, 0)[0]), c.first) << c.rotate;
		EXPECT_EQ(BYTE(Pixel(bmp, 1, 0)[0]), c.right) << c.rotate;
		EXPECT_EQ(BYTE(Pixel(bmp, 0, 1)[0]), c.below) << c.rotate;
		// Nothing outside the turned size.
		if (c.w < 3)
		{
			EXPECT_EQ(Pixel(bmp, c.w, 0)[3], 0) << c.rotate;
		}
		if (c.h < 3)
		{
			EXPECT_EQ(Pixel(bmp, 0, c.h)[3], 0) << c.rotate;
		}
	}
}

TEST(Bitmap, ClippingCutsAtTheRotatedEdge)
{
	const BYTE src[6 * 3] = { 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6 };
	FBitmap bmp;
	bmp.Create(4, 4);
	// Placed at (-1, -1): the part that lands on (0, 0) is source pixel (1, 1) = 4.
	bmp.CopyPixelDataRGB(-1, -1, src, 2, 3, 3, 6, 0, CF_RGB);
	EXPECT_EQ(BYTE(Pixel(bmp, 0, 0)[0]), 4);
	EXPECT_EQ(BYTE(Pixel(bmp, 0, 1)[0]), 6);
	// This would be source pixel (2, 1), beyond the source's width of 2.
	EXPECT_EQ(Pixel(bmp, 1, 0)[3], 0);

	// Turned 90 degrees clockwise the rows read 5 3 1 / 6 4 2; the cut follows the turned picture.
	struct Case { int x, y; BYTE first, right, below; };
	// Moved left by one, the rows left are 3 1 / 4 2. Moved up by one, only 6 4 2 remains, so the
	// pixel below is untouched and reads 0.
	const Case turned[] = {
		{ -1, 0, 3, 1, 4 },
		{ 0, -1, 6, 4, 0 },
	};
	for (const Case &c : turned)
	{
		FBitmap t;
		t.Create(4, 4);
		t.CopyPixelDataRGB(c.x, c.y, src, 2, 3, 3, 6, 1, CF_RGB);
		EXPECT_EQ(BYTE(Pixel(t, 0, 0)[0]), c.first) << c.x << "," << c.y;
		EXPECT_EQ(BYTE(Pixel(t, 1, 0)[0]), c.right) << c.x << "," << c.y;
		EXPECT_EQ(BYTE(Pixel(t, 0, 1)[0]), c.below) << c.x << "," << c.y;
	}

	// A narrowed clip rectangle; Zero clears exactly it.
	FBitmap full;
	full.Create(4, 4);
	full.CopyPixelDataRGB(0, 0, src, 2, 3, 3, 6, 0, CF_RGB);
	// Kept because the next call narrows the bitmap's own rectangle: 8x8 at (1, 1) is cut to the
	// 3x3 that fits. Pixel (0, 1) lies outside it and keeps its 3, while (1, 1) is cleared.
	FClipRect saved = full.GetClipRect();
	full.IntersectClipRect(1, 1, 8, 8);
	full.Zero();
	full.SetClipRect(saved);
	EXPECT_EQ(BYTE(Pixel(full, 0, 1)[0]), 3);
	EXPECT_EQ(Pixel(full, 1, 1)[3], 0);

	// The two rectangles do not overlap. Only a width of 0 or less is required, not an exact
	// value.
	FClipRect r = { 0, 0, 4, 4 };
	EXPECT_FALSE(r.Intersect(10, 10, 2, 2));
	EXPECT_LE(r.Width, 0);
}

TEST(Bitmap, SourceFormatsRead)
{
	struct Case { const char *what; int ct; std::string pixel; std::string bgra; };
	// CMYK gives its length because a string literal would end at the zero byte. With K at 255 its
	// other three bytes come out unscaled as red, green and blue. I16 is low byte first, so 0x99
	// is kept and 0x11 dropped. RGB555 holds 0x7fff: each channel is 31, and 31 * 8 = 248, not
	// 255.
	const Case cases[] = {
		{ "RGB", CF_RGB, "\x10\x20\x30", BGRA(0x30, 0x20, 0x10, 255) },
		{ "RGBA", CF_RGBA, "\x10\x20\x30\x40", BGRA(0x30, 0x20, 0x10, 0x40) },
		{ "IA", CF_IA, "\x50\x60", BGRA(0x50, 0x50, 0x50, 0x60) },
		{ "CMYK", CF_CMYK, std::string("\xff\x00\x80\xff", 4), BGRA(128, 0, 255, 255) },
		{ "BGR", CF_BGR, "\x10\x20\x30", BGRA(0x10, 0x20, 0x30, 255) },
		{ "BGRA", CF_BGRA, "\x10\x20\x30\x40", BGRA(0x10, 0x20, 0x30, 0x40) },
		{ "I16", CF_I16, "\x11\x99", BGRA(0x99, 0x99, 0x99, 255) },
		{ "RGB555", CF_RGB555, "\xff\x7f", BGRA(248, 248, 248, 255) },
		{ "PalEntry", CF_PalEntry, "\x10\x20\x30\x40", BGRA(0x10, 0x20, 0x30, 0x40) },
	};
	for (const Case &c : cases)
	{
		FBitmap bmp;
		bmp.Create(1, 1);
		bmp.CopyPixelDataRGB(0, 0, (const BYTE *)c.pixel.data(), 1, 1, int(c.pixel.size()), 0, 0, c.ct);
		EXPECT_EQ(Pixel(bmp, 0, 0), c.bgra) << c.what;
	}

	// RGBT leaves out its key colour, except under bOverwrite.
	const BYTE keyed[6] = { 255, 0, 255, 1, 2, 3 };
	FBitmap bmp;
	bmp.Create(2, 1);
	bmp.CopyPixelDataRGB(0, 0, keyed, 2, 1, 3, 0, 0, CF_RGBT, nullptr, 255, 0, 255);
	EXPECT_EQ(Pixel(bmp, 0, 0), BGRA(0, 0, 0, 0));
	EXPECT_EQ(Pixel(bmp, 1, 0), BGRA(3, 2, 1, 255));
	FCopyInfo over = Info(BLEND_OVERWRITE);
	// Filled with 9 so that a key pixel written with alpha 0 can be told from one left alone.
	memset(bmp.GetPixels(), 9, 8);
	bmp.CopyPixelDataRGB(0, 0, keyed, 2, 1, 3, 0, 0, CF_RGBT, &over, 255, 0, 255);
	EXPECT_EQ(Pixel(bmp, 0, 0), BGRA(255, 0, 255, 0));
}

TEST(Bitmap, OperationsBlendWithTheDestination)
{
	struct Case { const char *what; int op; fixed_t alpha; int src, srca, dst, dsta; int expect, expecta; };
	// Both subtractions would give 100 if their operands were swapped: subtract is 100 - 200,
	// destination less source, and reverse subtract is 100 - 200, source less destination. Add
	// reaches 300 and is cut to 255. Copyalpha scales the colour by the source alpha, 255 * 51 /
	// 255 = 51; copynewalpha scales alpha by the operation's, 255 / 2 cut to 127.
	const Case cases[] = {
		{ "add saturates", BLEND_ADD, FRACUNIT, 200, 255, 100, 255, 255, 255 },
		{ "subtract stops at 0", BLEND_SUBTRACT, FRACUNIT, 200, 255, 100, 255, 0, 255 },
		{ "reverse subtract stops at 0", BLEND_REVERSESUBTRACT, FRACUNIT, 100, 255, 200, 255, 0, 255 },
		{ "blend halves", BLEND_BLEND, FRACUNIT / 2, 200, 255, 100, 255, 150, 255 },
		{ "modulate", BLEND_MODULATE, FRACUNIT, 255, 255, 100, 255, 100, 255 },
		{ "copyalpha", BLEND_COPYALPHA, FRACUNIT, 255, 51, 0, 255, 51, 51 },
		{ "copynewalpha", BLEND_COPYNEWALPHA, FRACUNIT / 2, 10, 255, 0, 0, 10, 127 },
		{ "overlay keeps the larger alpha", BLEND_OVERLAY, FRACUNIT, 255, 51, 0, 200, 51, 200 },
		{ "alpha 0 is skipped", BLEND_COPY, FRACUNIT, 10, 0, 77, 66, 77, 66 },
		{ "overwrite writes alpha 0", BLEND_OVERWRITE, FRACUNIT, 10, 0, 77, 66, 10, 0 },
	};
	for (const Case &c : cases)
	{
		FBitmap bmp;
		bmp.Create(1, 1);
		BYTE *d = bmp.GetPixels();
		d[0] = d[1] = d[2] = BYTE(c.dst);
		d[3] = BYTE(c.dsta);
		// The colour is grey, so checking one channel of the result is enough.
		const BYTE src[4] = { BYTE(c.src), BYTE(c.src), BYTE(c.src), BYTE(c.srca) };
		FCopyInfo inf = Info(c.op, c.alpha);
		bmp.CopyPixelDataRGB(0, 0, src, 1, 1, 4, 0, 0, CF_RGBA, &inf);
		EXPECT_EQ(d[2], c.expect) << c.what;
		EXPECT_EQ(d[3], c.expecta) << c.what;
	}
}

TEST(Bitmap, BlendModesRecolourTheSource)
{
	SetTestPalette();
	const BYTE red[3] = { 255, 0, 0 };
	struct Case { const char *what; int mode; fixed_t c0, c3; std::string bgra; };
	// The source is pure red. Its grey is 76, and the inverse is 255 - 76 = 179. Multiply halves
	// 255 to 127. Mix adds c0 unscaled to the halved source: 127.5 + 10, cut to 137.
	const Case cases[] = {
		{ "desaturate fully", 32, 0, 0, BGRA(76, 76, 76, 255) },
		{ "ice", 1, 0, 0, BGRA(57, 36, 40, 255) },
		{ "inverse special colormap", 33, 0, 0, BGRA(179, 179, 179, 255) },
		{ "multiply", -1, FRACUNIT / 2, 0, BGRA(0, 0, 127, 255) },
		{ "mix", -2, 10 * FRACUNIT, FRACUNIT / 2, BGRA(0, 0, 137, 255) },
		{ "none written", -3, 0, 0, BGRA(0, 0, 0, 0) },
	};
	for (const Case &c : cases)
	{
		FBitmap bmp;
		bmp.Create(1, 1);
		FCopyInfo inf = Info(BLEND_COPY, FRACUNIT, c.mode);
		inf.BlendColor[0] = c.c0;
		inf.BlendColor[3] = c.c3;
		bmp.CopyPixelDataRGB(0, 0, red, 1, 1, 3, 0, 0, CF_RGB, &inf);
		EXPECT_EQ(Pixel(bmp, 0, 0), c.bgra) << c.what;
	}

	// Paletted copies apply the mode to the palette, and entries of alpha 0 become all zero.
	PalEntry pal[256];
	// PalEntry takes alpha first, so entry 255 is the pure red used above and must give the same
	// grey, 76.
	for (int i = 0; i < 256; i++) pal[i] = PalEntry(255, i, 0, 0);
	// Has a visible colour, so the zero result shows that the colour was dropped along with the
	// alpha.
	pal[3] = PalEntry(0, 50, 50, 50);
	const BYTE idx[2] = { 255, 3 };
	FBitmap bmp;
	bmp.Create(2, 1);
	FCopyInfo inf = Info(BLEND_OVERWRITE, FRACUNIT, 32);
	bmp.CopyPixelData(0, 0, idx, 2, 1, 1, 0, 0, pal, &inf);
	EXPECT_EQ(Pixel(bmp, 0, 0), BGRA(76, 76, 76, 255));
	EXPECT_EQ(Pixel(bmp, 1, 0), BGRA(0, 0, 0, 0));
}

TEST(Bitmap, TextureCopiesSkipZeroAndFillBuffers)
{
	SetTestPalette();
	// 2x2 column-major: column 0 = 5, 0; column 1 = 7, 9.
	FPixelTexture tex(2, 2, std::string("\x05\x00\x07\x09", 4));
	BYTE block[9];
	memset(block, 1, sizeof(block));
	BYTE trans[256];
	for (int i = 0; i < 256; i++) trans[i] = BYTE(i + 100);
	// The block is column-major too, so (x, y) is at x * 3 + y: the 5 lands at index 4 as 5 + 100.
	// The source byte is tested before translation; otherwise the zero would appear as 100.
	tex.CopyToBlock(block, 3, 3, 1, 1, 0, trans);
	// Column 1 rows 1-2, column 2 rows 1-2 of the 3x3 block; the zero byte is skipped.
	const BYTE expect[9] = { 1, 1, 1, 1, 105, 1, 1, 107, 109 };
	EXPECT_EQ(memcmp(block, expect, 9), 0);

	BYTE rows[2 * 4];
	memset(rows, 0xee, sizeof(rows));
	// The output is in rows, so the columns 5 0 and 7 9 become 5 7 and 0 9. Unlike CopyToBlock
	// this writes the zero, and the bytes between width and pitch keep their 0xee.
	tex.FillBuffer(rows, 4, 2, TEXFMT_Index8);
	const BYTE expectrows[8] = { 5, 7, 0xee, 0xee, 0, 9, 0xee, 0xee };
	EXPECT_EQ(memcmp(rows, expectrows, 8), 0);

	BYTE bgra[2 * 8];
	memset(bgra, 0xee, sizeof(bgra));
	tex.FillBuffer(bgra, 8, 2, TEXFMT_BGRA);
	EXPECT_EQ(std::string((char *)bgra, 4), BGRA(5, 5, 5, 255));
	// Offset 8 is the start of the second row, where index 0 must replace the 0xee fill with
	// transparent black.
	EXPECT_EQ(std::string((char *)bgra + 8, 4), BGRA(0, 0, 0, 0));

	EXPECT_THROW(tex.FillBuffer(rows, 4, 2, FTextureFormat(7)), CRecoverableError);
}

#include "v_video.h"
#include "support/canvas2d.h"

namespace
{

// During start-up the screen is a placeholder without a palette: pictures composed then (a
// font's glyphs from layered textures) take the game palette's colours instead.
TEST(Bitmap, TextureCopiesWithoutAScreenPaletteUseTheGamePalette)
{
	SetTestPalette();
	FPixelTexture tex(2, 2, std::string("\x05\x00\x07\x09", 4));
	// The screen is a global shared with other tests, so it is swapped only around the one call
	// that needs the placeholder.
	DFrameBuffer *saved = screen;
	DDummyFrameBuffer *dummy = new DDummyFrameBuffer(320, 200);
	screen = dummy;
	BYTE bgra[2 * 8];
	memset(bgra, 0xee, sizeof(bgra));
	tex.FillBuffer(bgra, 8, 2, TEXFMT_BGRA);
	// Put back before the dummy is deleted, so that screen never points to a freed canvas. The
	// checks come after both.
	screen = saved;
	DeleteCanvas(dummy);
	EXPECT_EQ(std::string((char *)bgra, 4), BGRA(5, 5, 5, 255));
	EXPECT_EQ(std::string((char *)bgra + 8, 4), BGRA(0, 0, 0, 0));
}

}

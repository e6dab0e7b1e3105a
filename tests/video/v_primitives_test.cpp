// Tests of the 2D primitives and the colour-name service.

#include <gtest/gtest.h>

#include "colormaps.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include "colormatcher.h"
#include "engineerrors.h"
#include "v_video.h"
#include "v_palette.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

class PrimitivesTest : public ::testing::Test
{
protected:
	void SetUp() override { SetColorTestPalette(); }
};

// Each row: a rectangle given to Clear and the rectangle that must be filled, on an 8 x 6 canvas.
struct ClearCase { int l, t, r, b; int fl, ft, fr, fb; };
static const ClearCase clearCases[] = {
	{ 1, 1, 3, 2, 1, 1, 3, 2 },			// inside
	{ -4, -4, 2, 2, 0, 0, 2, 2 },		// over the top left corner
	{ 6, 4, 100, 100, 6, 4, 8, 6 },		// over the bottom right corner
	{ 8, 0, 12, 6, 0, 0, 0, 0 },		// wholly to the right
	{ -9, -9, 0, 0, 0, 0, 0, 0 },		// wholly above and left
	{ 3, 3, 3, 5, 0, 0, 0, 0 },			// empty
};

TEST_F(PrimitivesTest, ClearKeepsToTheCanvas)
{
	for (const ClearCase &c : clearCases)
	{
		ScopedCanvas canvas(8, 6);
		canvas->Clear(c.l, c.t, c.r, c.b, 7, 0);
		for (int y = 0; y < 6; ++y)
		{
			for (int x = 0; x < 8; ++x)
			{
				bool inside = x >= c.fl && x < c.fr && y >= c.ft && y < c.fb;
				ASSERT_EQ(canvas->GetBuffer()[y * canvas->GetPitch() + x], inside ? 7 : 0)
					<< "at " << x << "," << y << " for rectangle " << c.l << "," << c.t << "-" << c.r << "," << c.b;
			}
		}
	}
}

TEST_F(PrimitivesTest, ClearWithTranslucentColourBlendsInstead)
{
	ScopedCanvas canvas(4, 1);
	canvas->Clear(0, 0, 4, 1, 20, 0);	// a dark blue of the cube
	canvas->Clear(0, 0, 2, 1, -1, 0x80FF0000);
	const BYTE *row = canvas->GetBuffer();
	EXPECT_NE(row[0], 20) << "half red over the blue";
	EXPECT_NE(row[0], ColorMatcher.Pick(255, 0, 0)) << "blended, not filled";
	EXPECT_EQ(row[2], 20);

	canvas->Clear(2, 0, 4, 1, -1, 0x00FF0000);
	EXPECT_EQ(row[2], 20) << "alpha 0 changes nothing";
}

TEST_F(PrimitivesTest, DimUsesSixtyFourthParts)
{
	ScopedCanvas canvas(2, 1);
	BYTE white = GPalette.NearestWhite;
	canvas->Clear(0, 0, 2, 1, white, 0);
	canvas->Dim(PalEntry(0, 0, 0), 0.5f, 0, 0, 1, 1);
	PalEntry half = GPalette.Entries[canvas->GetBuffer()[0]];
	EXPECT_NEAR(half.GetRed(), 128, 24) << "half black over white is mid grey";
	EXPECT_EQ(canvas->GetBuffer()[1], white) << "outside the rectangle";

	canvas->Dim(PalEntry(0, 0, 0), 0.f, 0, 0, 2, 1);
	EXPECT_EQ(canvas->GetBuffer()[1], white) << "amount 0 does nothing";
	canvas->Dim(PalEntry(0, 0, 0), 1.f, 1, -5, 50, 50);
	EXPECT_EQ(GPalette.Entries[canvas->GetBuffer()[1]].GetRed(), 0) << "clipped and fully black";
}

// Amounts past the ordinary range, as a game definition may give them: anything at or above 1 is
// full strength; a value that is no number leaves the canvas alone.
TEST_F(PrimitivesTest, DimAmountsOutsideTheRange)
{
	struct AmountCase { float amount; bool black; };
	const AmountCase cases[] = {
		{ 1.f, true }, { 2.f, true }, { 1e20f, true }, { HUGE_VALF, true }, { NAN, false }, { -1e20f, false },
	};
	BYTE white = GPalette.NearestWhite;
	for (const AmountCase &c : cases)
	{
		ScopedCanvas canvas(2, 1);
		canvas->Clear(0, 0, 2, 1, white, 0);
		canvas->Dim(PalEntry(0, 0, 0), c.amount, 0, 0, 2, 1);
		int red = GPalette.Entries[canvas->GetBuffer()[0]].GetRed();
		if (c.black)
		{
			EXPECT_EQ(red, 0) << "amount " << c.amount;
		}
		else
		{
			EXPECT_EQ(canvas->GetBuffer()[0], white) << "amount " << c.amount;
		}
	}
}

// A rectangle whose width or height runs past the largest int still reaches the canvas edge.
TEST_F(PrimitivesTest, DimWithAHugeRectangleKeepsToTheCanvas)
{
	ScopedCanvas canvas(4, 3);
	BYTE white = GPalette.NearestWhite;
	canvas->Clear(0, 0, 4, 3, white, 0);
	canvas->Dim(PalEntry(0, 0, 0), 1.f, 1, 1, INT_MAX, INT_MAX);
	for (int y = 0; y < 3; ++y)
	{
		for (int x = 0; x < 4; ++x)
		{
			BYTE p = canvas->GetBuffer()[y * canvas->GetPitch() + x];
			bool inside = x >= 1 && y >= 1;
			EXPECT_EQ(GPalette.Entries[p].GetRed(), inside ? 0 : 255) << x << "," << y;
		}
	}
}

TEST_F(PrimitivesTest, SolidLines)
{
	ScopedCanvas canvas(12, 8);
	canvas->DrawLine(10, 5, 3, 5, 9, 0);
	for (int x = 0; x < 12; ++x)
	{
		EXPECT_EQ(canvas->GetBuffer()[5 * canvas->GetPitch() + x] == 9, x >= 3 && x <= 10) << "column " << x;
	}
	canvas->DrawLine(4, 2, 4, 6, 11, 0);
	for (int y = 0; y < 8; ++y)
	{
		BYTE b = canvas->GetBuffer()[y * canvas->GetPitch() + 4];
		if (y == 5) continue;
		// The first point is blended almost solidly; the others are set; the last is not drawn.
		EXPECT_EQ(b != 0, y >= 2 && y <= 5) << "row " << y;
	}
}

TEST_F(PrimitivesTest, LinesPixelsAndBlocksStayInsideTheCanvas)
{
	ScopedCanvas canvas(8, 8);
	// Lines that leave the canvas on every side, steep, shallow and diagonal.
	canvas->DrawLine(-100, -50, 200, 90, 9, 0);
	canvas->DrawLine(3, -1000, 5, 1000, 9, 0);
	canvas->DrawLine(-20, -20, 40, 40, 9, 0);
	canvas->DrawLine(100, 100, 200, 200, 9, 0);
	EXPECT_EQ(canvas->GetBuffer()[0], 9) << "the diagonal crosses the top left corner";

	canvas->DrawPixel(-1, 0, 5, 0);
	canvas->DrawPixel(8, 7, 5, 0);
	canvas->DrawPixel(0, 8, 5, 0);
	canvas->DrawPixel(7, 7, 5, 0);
	EXPECT_EQ(canvas->GetBuffer()[7 * canvas->GetPitch() + 7], 5);

	BYTE block[9 * 3];
	memset(block, 3, sizeof(block));
	canvas->DrawBlock(-2, 6, 9, 3, block);
	EXPECT_EQ(canvas->GetBuffer()[6 * canvas->GetPitch() + 0], 3);
	EXPECT_EQ(canvas->GetBuffer()[7 * canvas->GetPitch() + 6], 3);
}

TEST_F(PrimitivesTest, GetBlockTakesOnlyWholeBlocks)
{
	ScopedCanvas canvas(4, 3);
	canvas->Clear(0, 0, 4, 3, 6, 0);
	BYTE out[5 * 3];
	canvas->GetBlock(0, 0, 4, 3, out);
	EXPECT_EQ(out[11], 6);
	EXPECT_THROW(canvas->GetBlock(0, 0, 5, 3, out), CRecoverableError);
	EXPECT_THROW(canvas->GetBlock(-1, 0, 2, 2, out), CRecoverableError);
	try
	{
		canvas->GetBlock(1, 1, 4, 1, out);
		FAIL() << "a block past the right edge";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "Bad V_GetBlock");
	}
}

TEST_F(PrimitivesTest, PalFromRGBFollowsAPaletteChange)
{
	int first = PalFromRGB(0xFF336699);
	EXPECT_EQ(first, ColorMatcher.Pick(0x33, 0x66, 0x99));
	EXPECT_EQ(PalFromRGB(0xFF000000), GPalette.NearestBlack);
	EXPECT_EQ(PalFromRGB(0xFFFFFFFF), GPalette.NearestWhite);

	// A palette in which that colour sits at index 77 only.
	BYTE pal[768];
	memset(pal, 0, sizeof(pal));
	for (int i = 0; i < 256; ++i) pal[i * 3] = BYTE(i);
	pal[77 * 3] = 0x33; pal[77 * 3 + 1] = 0x66; pal[77 * 3 + 2] = 0x99;
	GPalette.SetPalette(pal);
	EXPECT_EQ(PalFromRGB(0xFF336699), 77) << "the cached answer belonged to the old palette";
	SetColorTestPalette();
}

// Each row: colour text and the packed colour it gives.
struct ColorTextCase { const char *text; uint32_t rgb; };
static const ColorTextCase colorTexts[] = {
	{ "#f80", 0xff8800 }, { "#f8", 0 }, { "#123456", 0x123456 }, { "abcdef", 0xabcdef },
	{ "ff 80 1", 0xff8011 }, { "c0 0 ff8", 0xc000ff }, { "", 0 }, { "zz 10 10", 0x001010 },
};

TEST_F(PrimitivesTest, ColourText)
{
	for (const ColorTextCase &c : colorTexts)
	{
		std::string out = CaptureConsole([&] { EXPECT_EQ(V_GetColorFromString(nullptr, c.text), c.rgb) << "for \"" << c.text << "\""; });
		(void)out;
	}
	EXPECT_EQ(V_GetColorFromString(reinterpret_cast<const uint32_t *>(GPalette.Entries), "ff0000"), ColorMatcher.Pick(255, 0, 0));
}

class ColorNameTest : public PrimitivesTest
{
protected:
	void TearDown() override { Wads.DeleteAll(); }
	void Load(const std::string &x11)
	{
		TArray<FString> files;
		files.Push(dir.AddFile("colors.wad", BuildWad({ { "X11R6RGB", x11 } })).c_str());
		Wads.InitMultipleFiles(files);
	}
	TempDir dir;
};

TEST_F(ColorNameTest, NamesFromTheLump)
{
	Load("! a comment 1 2 3 red\n255 250 250\t\tsnow\n  0 0 128 navy blue  \n255 0 0 Red\n255 1 1 red\n");
	EXPECT_STREQ(V_GetColorStringByName("snow").GetChars(), "#fffafa");
	EXPECT_STREQ(V_GetColorStringByName("Navy Blue").GetChars(), "#000080");
	EXPECT_STREQ(V_GetColorStringByName("RED").GetChars(), "#ff0000") << "the first match wins";
	EXPECT_STREQ(V_GetColorStringByName("navy").GetChars(), "") << "names match in full";
	EXPECT_EQ(V_GetColor(nullptr, "navy blue"), 0x000080u);
	EXPECT_EQ(V_GetColor(nullptr, "#010203"), 0x010203u);
}

TEST_F(ColorNameTest, CorruptAndMissingLumps)
{
	Load("255 0 0 red\n12 x 3 broken\n0 255 0 green\n");
	std::string out = CaptureConsole([] { EXPECT_STREQ(V_GetColorStringByName("green").GetChars(), ""); });
	EXPECT_NE(out.find("X11R6RGB lump is corrupt"), std::string::npos) << out;
	EXPECT_STREQ(V_GetColorStringByName("red").GetChars(), "#ff0000") << "records before the damage still count";

	Wads.DeleteAll();
	TArray<FString> files;
	files.Push(dir.AddFile("empty.wad", BuildWad({ { "OTHER", "x" } })).c_str());
	Wads.InitMultipleFiles(files);
	out = CaptureConsole([] { EXPECT_STREQ(V_GetColorStringByName("red").GetChars(), ""); });
	EXPECT_NE(out.find("X11R6RGB lump not found"), std::string::npos) << out;
}

}

namespace
{

TEST_F(PrimitivesTest, SlopedLinesBlendTheirEdges)
{
	ScopedCanvas canvas(7, 4);
	canvas->DrawLine(0, 0, 6, 3, GPalette.NearestWhite, 0);
	canvas->DrawLine(6, 0, 5, 3, GPalette.NearestWhite, 0);
	// Each step blends two pixels by its fraction; level 63 leaves a pixel's colour but still passes
	// it through the 15-bit table, which turns black 0 into black 0x10.
	EXPECT_EQ(CanvasText(canvas.Get()),
		"e7 0e  .  .  .  . e7\n"
		" . 0e e7 0e  . 0a ef\n"
		" .  . 10 0e e7 f9 0a\n"
		" .  .  .  . 10 e7 e7\n");
}

}

namespace
{

TEST_F(PrimitivesTest, TexturedPolygons)
{
	ScopedCanvas canvas(8, 8);
	TestTexture tex({ { 5, 6 }, { 7, 8 } });
	const float two[] = { 0, 0, 8, 8 };
	canvas->FillSimplePoly(&tex, two, 2, 0, 0, 1, 1, 0, nullptr, 255);
	EXPECT_EQ(canvas->GetBuffer()[3 * canvas->GetPitch() + 3], 0) << "two points draw nothing";

	const float square[] = { 2, 2, 6, 2, 6, 6, 2, 6 };
	canvas->FillSimplePoly(&tex, square, 4, 0, 0, 1, 1, 0, nullptr, 255);
	// Edges are sampled at pixel centres, so the rows 3 to 6 are inside; the texture tiles from the
	// origin.
	EXPECT_EQ(CanvasText(canvas.Get(), 2, 2, 4, 3), " .  .  .  .\n07 08 07 08\n05 06 05 06\n");
	EXPECT_EQ(canvas->GetBuffer()[1 * canvas->GetPitch() + 3], 0);

	const float outside[] = { 20, 20, 30, 20, 30, 30 };
	canvas->FillSimplePoly(&tex, outside, 3, 0, 0, 1, 1, 0, nullptr, 255);
}

// The polygon is shaded by the colormap's light row for its light level: row 49 - light / 4,
// clamped to the 32 rows; without built tables it keeps the texture's colours.
TEST_F(PrimitivesTest, TexturedPolygonsTakeTheirLight)
{
	static BYTE maps[32 * 256];
	for (int row = 0; row < 32; ++row)
	{
		for (int i = 0; i < 256; ++i) maps[row * 256 + i] = BYTE(row * 4 + (i & 3));
	}
	FDynamicColormap lit = {};
	lit.Maps = maps;
	FDynamicColormap unbuilt = {};
	static const struct { FDynamicColormap *map; int light; BYTE expected; } rows[] = {
		{ &lit, 255, 0 * 4 + 1 }, { &lit, 160, 9 * 4 + 1 }, { &lit, 0, 31 * 4 + 1 },
		{ &unbuilt, 0, 5 }, { nullptr, 0, 5 },
	};
	TestTexture tex({ { 5, 5 }, { 5, 5 } });
	const float square[] = { 0, 0, 4, 0, 4, 4, 0, 4 };
	for (const auto &row : rows)
	{
		ScopedCanvas canvas(4, 4);
		canvas->FillSimplePoly(&tex, square, 4, 0, 0, 1, 1, 0, row.map, row.light);
		EXPECT_EQ(canvas->GetBuffer()[2 * canvas->GetPitch() + 2], row.expected) << row.light;
	}
}

}

#include "c_cvars.h"
#include "gi.h"

EXTERN_CVAR(Float, dimamount);
EXTERN_CVAR(Color, dimcolor);

namespace
{

TEST_F(PrimitivesTest, DimBehindMenusUsesTheSettingsOrTheGame)
{
	ScopedCanvas canvas(2, 1);
	BYTE white = GPalette.NearestWhite;
	FBaseCVar::EnableCallbacks();
	dimamount = 1.f;
	dimcolor = 0x0000ff;
	canvas->Clear(0, 0, 2, 1, white, 0);
	canvas->Dim();
	EXPECT_EQ(GPalette.Entries[canvas->GetBuffer()[0]].GetBlue(), 255);
	EXPECT_EQ(GPalette.Entries[canvas->GetBuffer()[0]].GetRed(), 0) << "the setting's colour at full amount";

	dimamount = -1.f;
	uint32_t savedcolor = gameinfo.DimColor;
	float savedamount = gameinfo.DimAmount;
	gameinfo.DimColor = 0xff0000;
	gameinfo.DimAmount = 1.f;
	canvas->Clear(0, 0, 2, 1, white, 0);
	canvas->Dim();
	EXPECT_EQ(GPalette.Entries[canvas->GetBuffer()[0]].GetRed(), 255);
	EXPECT_EQ(GPalette.Entries[canvas->GetBuffer()[0]].GetBlue(), 0) << "the game's colour when the setting is -1";
	gameinfo.DimColor = savedcolor;
	gameinfo.DimAmount = savedamount;
	dimcolor = 0xffd700;
}

}

namespace
{

// Each row: the rectangle given to FlatFill, whether the tiles start at its corner, and where the
// texture's first pixel lies (tiles repeat every 2 pixels from there).
struct FlatCase { int l, t, r, b; bool local; int ox, oy; };
static const FlatCase flatCases[] = {
	{ 1, 1, 6, 5, false, 0, 0 },	// tiles line up with the canvas origin
	{ 1, 1, 6, 5, true, 1, 1 },		// tiles start at the rectangle
	{ -3, -3, 5, 5, false, 0, 0 },	// over the top left corner
	{ -3, -3, 5, 5, true, -3, -3 },
	{ 3, 2, 20, 20, false, 0, 0 },	// over the bottom right corner
};

TEST_F(PrimitivesTest, FlatFillTilesTheRectangle)
{
	TestTexture tex({ { 5, 6 }, { 7, 8 } });
	for (const FlatCase &c : flatCases)
	{
		ScopedCanvas canvas(8, 6);
		canvas->FlatFill(c.l, c.t, c.r, c.b, &tex, c.local);
		for (int y = 0; y < 6; ++y)
		{
			for (int x = 0; x < 8; ++x)
			{
				int want = 0;
				if (x >= c.l && x < c.r && y >= c.t && y < c.b)
				{
					int u = ((x - c.ox) % 2 + 2) % 2, v = ((y - c.oy) % 2 + 2) % 2;
					want = 5 + v * 2 + u;
				}
				EXPECT_EQ(canvas->GetBuffer()[y * canvas->GetPitch() + x], want)
					<< "at " << x << "," << y << " for " << c.l << "," << c.t << "," << c.r << "," << c.b
					<< (c.local ? " local" : "");
			}
		}
	}
}

}

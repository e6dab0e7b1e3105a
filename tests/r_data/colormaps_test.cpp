// Tests of the colormaps: the normal colormap from COLORMAP or computed, shared dynamic
// colormaps, fake colormaps of the colormaps namespace, special colormaps and the light and fade
// test commands.
#include <gtest/gtest.h>
#include <string.h>
#include <limits>
#include <string>

#include "c_dispatch.h"
#include "g_level.h"
#include "colormaps.h"
#include "tarray.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/testpalette.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"

using namespace testsupport;

namespace
{

// 32 light maps that darken by moving every index toward 0, and one more map.
std::string Colormap(int shift = 0)
{
	std::string map(33 * 256, '\0');
	for (int l = 0; l < 32; l++)
	{
		for (int c = 0; c < 256; c++)
		{
			int v = c - l * 4 + shift;
			map[l * 256 + c] = char(v < 0 ? 0 : v > 255 ? 255 : v);
		}
	}
	return map;
}

class ColormapTest : public StartedConsoleTest
{
protected:
	void TearDown() override
	{
		R_DeinitColormaps();
		Wads.DeleteAll();
		StartedConsoleTest::TearDown();
	}

	// Mounts a WAD of those lumps and loads its palette and colormaps; returns what was printed.
	std::string Start(const std::vector<ArchiveEntry> &lumps)
	{
		TArray<FString> files;
		files.Push(FString(dir.AddFile("game.wad", BuildWad(lumps)).c_str()));
		Wads.InitMultipleFiles(files);
		return CaptureConsole([] { InitPalette(); });
	}

	TempDir dir;
};

TEST_F(ColormapTest, NormalColormapComesFromTheLump)
{
	std::string map = Colormap();
	EXPECT_EQ(Start({ { "PLAYPAL", DistinctPalette() }, { "COLORMAP", map } }), "");
	ASSERT_EQ(NormalLight.Maps, realcolormaps);
	// The palette's remap moves only colour 0, so every other index reads through unchanged.
	for (int l = 0; l < 32; l++)
	{
		for (int c = 1; c < 256; c++)
		{
			ASSERT_EQ(realcolormaps[l * 256 + c], BYTE(map[l * 256 + c])) << l << " " << c;
		}
	}
	EXPECT_EQ(numfakecmaps, 1u);
	EXPECT_EQ(std::string(fakecmaps[0].name, 8), std::string("COLORMAP"));
	EXPECT_EQ(NormalLight.Color.d, 0x00FFFFFFu);
	EXPECT_EQ(SpecialColormaps.Size(), 5u);
	EXPECT_EQ(AddSpecialColormap(1, 1, 1, 0, 0, 0), INVERSECOLORMAP);
	EXPECT_EQ(AddSpecialColormap(0, 0, 0, 1.5f, 0, 0), REDCOLORMAP);
}

TEST_F(ColormapTest, MissingColormapAndBuildPalettesComputeTheMaps)
{
	EXPECT_EQ(Start({ { "PLAYPAL", DistinctPalette() } }), "Make colormap\n");
	// Level 0 of white light with no fade is the palette itself, as near as the matcher finds it.
	for (int c = 1; c < 255; c++)
	{
		ASSERT_EQ(realcolormaps[c], c) << c;
	}
	// Level 31 has faded 248/256 of the way to black: colour 200 is (200, 55, 100).
	EXPECT_EQ(realcolormaps[31 * 256 + 200], ColorMatcher.Pick(6, 1, 3));

	// With a Build engine palette the COLORMAP lump is not used.
	std::vector<ArchiveEntry> lumps = { { "PLAYPAL", DistinctPalette() }, { "COLORMAP", Colormap(9) } };
	R_DeinitColormaps();
	Wads.DeleteAll();
	TArray<FString> files;
	files.Push(FString(dir.AddFile("game.wad", BuildWad(lumps)).c_str()));
	files.Push(FString(dir.AddFile("extra.pk3", BuildZip({ MakeZipEntry("blood.pal", DistinctPalette()) })).c_str()));
	Wads.InitMultipleFiles(files);
	EXPECT_EQ(CaptureConsole([] { InitPalette(); }), "Make colormap\n");
}

// A COLORMAP too short for its 32 light levels would darken the view to black from the first
// missing level on: it is reported and the levels are made from the palette, as without one.
TEST_F(ColormapTest, ATooShortColormapIsReportedAndMadeFromThePalette)
{
	std::string said = Start({ { "PLAYPAL", DistinctPalette() }, { "COLORMAP", Colormap().substr(0, 256) } });
	EXPECT_NE(said.find("The colour map COLORMAP is 256 bytes, too short for the 32 light levels"), std::string::npos) << said;
	EXPECT_NE(said.find("Make colormap\n"), std::string::npos) << said;
	EXPECT_EQ(realcolormaps[31 * 256 + 200], ColorMatcher.Pick(6, 1, 3)) << "level 31 as the palette makes it";
	EXPECT_NE(realcolormaps[20 * 256 + 200], 0);
}

TEST_F(ColormapTest, DynamicColormapsAreShared)
{
	Start({ { "PLAYPAL", DistinctPalette() }, { "COLORMAP", Colormap() } });
	FDynamicColormap *a = GetSpecialLights(PalEntry(255, 0, 0), PalEntry(0, 0, 64), 0);
	EXPECT_EQ(GetSpecialLights(PalEntry(255, 0, 0), PalEntry(0, 0, 64), 0), a);
	FDynamicColormap *b = GetSpecialLights(PalEntry(255, 0, 0), PalEntry(0, 0, 64), 10);
	EXPECT_NE(a, b);
	EXPECT_EQ(NormalLight.Next, b);
	ASSERT_NE(a->Maps, nullptr);
	// Red light keeps only the red of a colour.
	EXPECT_EQ(a->Maps[10], ColorMatcher.Pick(10, 0, 0));

	b->ChangeColor(PalEntry(255, 255, 255), 300);
	EXPECT_EQ(b->Desaturate, 255);
	// Fully desaturated: level 0 takes each colour's grey; colour 200 is (200, 55, 100).
	EXPECT_EQ(b->Maps[200], ColorMatcher.Pick(105, 105, 105));

	BYTE before = a->Maps[31 * 256 + 100];
	a->ChangeFade(PalEntry(255, 255, 255));
	EXPECT_NE(a->Maps[31 * 256 + 100], before);
}

// Sectors may be given any number of light colours (a script may give one a new colour every
// tic), and each shared map costs its light tables: past the limit (a few thousand maps; a few
// here) a new value shares the map nearest to it and memory stays bounded. Desaturation is kept
// to 0..255.
TEST_F(ColormapTest, SharedColormapsStayWithinALimit)
{
	Start({ { "PLAYPAL", DistinctPalette() }, { "COLORMAP", Colormap() } });
	FDynamicColormap *grey = GetSpecialLights(PalEntry(0, 0, 0), PalEntry(0, 0, 0), 300);
	EXPECT_EQ(grey->Desaturate, 255);
	EXPECT_EQ(GetSpecialLights(PalEntry(0, 0, 0), PalEntry(0, 0, 0), 255), grey);
	EXPECT_EQ(GetSpecialLights(PalEntry(0, 0, 0), PalEntry(0, 0, 0), -5)->Desaturate, 0);
	EXPECT_EQ(GetSpecialLights(NormalLight.Color, NormalLight.Fade, NormalLight.Desaturate), &NormalLight);

	auto count = [] {
		int n = 0;
		for (FDynamicColormap *map = NormalLight.Next; map != nullptr; map = map->Next) n++;
		return n;
	};
	const size_t limit = SharedLightLimit;
	SharedLightLimit = 40;
	// Red and green in steps of 4.
	for (int i = 0; count() < 40; ++i)
	{
		GetSpecialLights(PalEntry(uint8_t(i % 8 * 4), uint8_t(i / 8 * 4), 0), PalEntry(0, 0, 0), 0);
	}
	FDynamicColormap *nearest = GetSpecialLights(PalEntry(9, 13, 0), PalEntry(0, 0, 0), 0);
	FDynamicColormap *far = GetSpecialLights(PalEntry(200, 40, 0), PalEntry(0, 0, 0), 0);
	EXPECT_EQ(count(), 40);
	EXPECT_EQ(nearest->Color.d, PalEntry(8, 12, 0).d);
	EXPECT_EQ(GetSpecialLights(PalEntry(9, 13, 0), PalEntry(0, 0, 0), 0), nearest);
	EXPECT_EQ(far->Color.d, PalEntry(28, 12, 0).d);
	EXPECT_EQ(GetSpecialLights(PalEntry(0, 0, 0), PalEntry(0, 0, 0), 255), grey);
	EXPECT_EQ(GetSpecialLights(PalEntry(4, 8, 0), PalEntry(0, 0, 0), 0)->Color.d, PalEntry(4, 8, 0).d);
	SharedLightLimit = limit;
}

TEST_F(ColormapTest, FakeColormaps)
{
	std::vector<ArchiveEntry> lumps = { { "PLAYPAL", DistinctPalette() }, { "COLORMAP", Colormap() },
		{ "C_START", "" }, { "FOGMAP", Colormap(1) }, { "SHORTMAP", "abc" }, { "FOGMAP", Colormap(2) }, { "C_END", "" } };
	std::string said = Start(lumps);
	EXPECT_NE(said.find("The colour map SHORTMAP is 3 bytes, too short for 33 tables of 256 bytes: it is not used"),
		std::string::npos) << said;
	ASSERT_EQ(numfakecmaps, 3u);
	DWORD fog = R_ColormapNumForName("fogmap");
	EXPECT_NE(fog, 0u);
	EXPECT_EQ(fakecmaps[fog].lump, Wads.CheckNumForName("FOGMAP", ns_colormaps));
	EXPECT_EQ(realcolormaps[fog * 8192 + 100], 102) << "the later of the two lumps";
	EXPECT_EQ(realcolormaps[fog * 8192], 0);
	EXPECT_EQ(R_BlendForColormap(fog) >> 24, 255u);
	DWORD shortmap = R_ColormapNumForName("SHORTMAP");
	EXPECT_EQ(R_BlendForColormap(shortmap), 0u);
	EXPECT_EQ(memcmp(realcolormaps + shortmap * 8192, realcolormaps, 8192), 0)
		<< "a colour map too short to use lights as the default one";

	struct Case { const char *name; DWORD num; } cases[] =
	{
		{ "colormap", 0 }, { "NOSUCH", 0 }, { "watermap", 0x80004FA5 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(R_ColormapNumForName(c.name), c.num) << c.name;
	}
	EXPECT_EQ(R_BlendForColormap(0x80004FA5), 0x80004FA5u);
	EXPECT_EQ(R_BlendForColormap(99), 0u);
}

// Past the limit the colormaps namespace adds no more fake colormaps: the first ones keep their
// numbers, the rest name none.
TEST_F(ColormapTest, FakeColormapsStayWithinALimit)
{
	const size_t limit = FakeColormapLimit;
	FakeColormapLimit = 3;
	std::vector<ArchiveEntry> lumps = { { "PLAYPAL", DistinctPalette() }, { "COLORMAP", Colormap() }, { "C_START", "" } };
	const char *names[] = { "MAPA", "MAPB", "MAPA", "MAPC", "MAPD", "MAPE" };
	for (const char *name : names) lumps.push_back({ name, Colormap(1) });
	lumps.push_back({ "C_END", "" });
	std::string said = Start(lumps);
	FakeColormapLimit = limit;
	EXPECT_NE(said.find("2 colour maps past the first 3 are not used"), std::string::npos) << said;
	ASSERT_EQ(numfakecmaps, 4u);
	struct Case { const char *name; DWORD num; } cases[] =
	{
		{ "MAPB", 1 }, { "MAPA", 2 }, { "MAPC", 3 }, { "MAPD", 0 }, { "MAPE", 0 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(R_ColormapNumForName(c.name), c.num) << c.name;
	}
	EXPECT_EQ(realcolormaps[3 * 8192 + 100], 101);
}

TEST_F(ColormapTest, SpecialColormapsClampTheirValues)
{
	Start({ { "PLAYPAL", DistinctPalette() }, { "COLORMAP", Colormap() } });
	int n = AddSpecialColormap(0, 0, 0, 3, 2, 2);
	EXPECT_EQ(n, 5);
	EXPECT_EQ(AddSpecialColormap(-1, 0, 0, 2, 5, 2), n);
	// Values that are not numbers count as 0, as text such as "nan" would give them.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	EXPECT_EQ(AddSpecialColormap(nan, nan, nan, 3, 2, 2), n);
	EXPECT_EQ(AddSpecialColormap(0, 0, 0, 1.5f, nan, nan), REDCOLORMAP);
	EXPECT_EQ(SpecialColormaps.Size(), unsigned(n + 1));
	EXPECT_EQ(SpecialColormaps[n].GrayscaleToColor[255].d, PalEntry(255, 255, 255).d);
	EXPECT_EQ(SpecialColormaps[INVERSECOLORMAP].GrayscaleToColor[0].d, PalEntry(255, 255, 255).d);
}

TEST_F(ColormapTest, FixedLights)
{
	BYTE maps[32 * 256];
	for (int l = 0; l < 32; l++)
	{
		for (int c = 0; c < 256; c++)
		{
			maps[l * 256 + c] = BYTE(l == 31 ? c + 1 : c);
		}
	}
	EXPECT_FALSE(R_CheckForFixedLights(maps));
	for (int l = 0; l < 32; l++)
	{
		maps[l * 256 + 77] = 77;	// one colour that keeps its index at every level
	}
	EXPECT_TRUE(R_CheckForFixedLights(maps));
}

TEST_F(ColormapTest, TestCommandsChangeTheNormalLight)
{
	Start({ { "PLAYPAL", DistinctPalette() }, { "COLORMAP", Colormap() } });
	level = FLevelLocals();
	std::string usage = CaptureConsole([] { C_DoCommand("testfade"); C_DoCommand("testcolor"); });
	EXPECT_EQ(usage, "testfade <color>\ntestcolor <color> [desaturation]\n");
	C_DoCommand("testfade \"10 20 30\"");
	EXPECT_EQ(NormalLight.Fade.d, PalEntry(0x10, 0x20, 0x30).d);
	EXPECT_EQ(level.fadeto, PalEntry(0x10, 0x20, 0x30).d);
	C_DoCommand("testcolor \"ff 00 00\" 40");
	EXPECT_EQ(NormalLight.Color.d, PalEntry(255, 0, 0).d);
	EXPECT_EQ(NormalLight.Desaturate, 40);
	C_DoCommand("testcolor \"00 ff 00\"");
	EXPECT_EQ(NormalLight.Desaturate, 40);
	NormalLight.ChangeColor(PalEntry(255, 255, 255), 0);
	NormalLight.ChangeFade(0);
	level = FLevelLocals();
}

}

namespace
{

// A digest of what the set-up makes from the palette alone: the special maps, the desaturation
// maps and the default colormap made without a COLORMAP lump.
uint32_t PaletteTablesDigest()
{
	uint32_t h = 2166136261u;
	auto add = [&h](const void *p, size_t n) {
		for (size_t i = 0; i < n; i++)
		{
			h = (h ^ static_cast<const BYTE *>(p)[i]) * 16777619u;
		}
	};
	for (const FSpecialColormap &cm : SpecialColormaps)
	{
		add(cm.Colormap, sizeof(cm.Colormap));
		for (const PalEntry &e : cm.GrayscaleToColor)
		{
			uint32_t d = e.d;
			add(&d, 4);
		}
	}
	add(DesaturateColormap, sizeof(DesaturateColormap));
	add(realcolormaps, 8192);
	return h;
}

}

// The tables made from the palette alone are kept for that palette between set-ups: set up again,
// over another palette and back, and with the matcher away from the game palette (where nothing
// is kept), every table is what it was made as.
TEST_F(ColormapTest, TablesOfThePaletteAreTheSameEverySetUp)
{
	std::string other = DistinctPalette();
	for (size_t i = 0; i < other.size(); i += 3) other[i] = char(255 - BYTE(other[i]));
	EXPECT_EQ(Start({ { "PLAYPAL", DistinctPalette() } }), "Make colormap\n");
	const uint32_t first = PaletteTablesDigest();
	EXPECT_EQ(first, 3939324316u) << "the tables of the distinct palette";
	ASSERT_EQ(SpecialColormaps.Size(), 5u);

	PalEntry copy[256];
	memcpy(copy, GPalette.Entries, sizeof(copy));
	auto setUp = [](const std::string &pal) {
		GPalette.SetPalette(reinterpret_cast<const BYTE *>(pal.data()));
		CaptureConsole([] { R_InitColormaps(); });
	};
	setUp(DistinctPalette());
	EXPECT_EQ(PaletteTablesDigest(), first) << "set up again";
	setUp(other);
	const uint32_t second = PaletteTablesDigest();
	EXPECT_NE(second, first);
	setUp(DistinctPalette());
	EXPECT_EQ(PaletteTablesDigest(), first) << "back to the first palette";
	// Matching in a copy of the palette makes every table afresh.
	ColorMatcher.SetPalette(copy);
	CaptureConsole([] { R_InitColormaps(); });
	EXPECT_EQ(PaletteTablesDigest(), first) << "made afresh";
	ColorMatcher.SetPalette(GPalette.Entries);
	setUp(other);
	EXPECT_EQ(PaletteTablesDigest(), second) << "the other palette again";
}

// Tests of screenshots: PNG files read back, the PCX coding, free names and failures.

#include <gtest/gtest.h>

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

#include "c_cvars.h"
#include "gamestat.h"
#include "g_game.h"
#include "gi.h"
#include "m_screenshot.h"
#include "v_video.h"
#include "version.h"
#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/filesizelimit.h"
#include "support/pngfile.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"

using namespace testsupport;

EXTERN_CVAR(String, screenshot_type);
EXTERN_CVAR(String, screenshot_dir);
EXTERN_CVAR(Bool, screenshot_quiet);

namespace
{

class ScreenshotTest : public StartedConsoleTest
{
protected:
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		screenshot_type = "png";
		screenshot_quiet = false;
	}
	void TearDown() override
	{
		screenshot_type = "png";
		screenshot_dir = "";
		StartedConsoleTest::TearDown();
	}
	TempDir dir;
};

TEST_F(ScreenshotTest, PngIsReadBack)
{
	ScopedScreen scr(5, 3);
	for (int i = 0; i < 256; ++i) scr->Palette[i] = PalEntry(BYTE(i), BYTE(255 - i), 7);
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 5; ++x)
			scr->GetBuffer()[y * scr->GetPitch() + x] = BYTE(y * 5 + x + 1);

	std::string path = dir.Join("mypic");
	std::string out = CaptureConsole([&] { EXPECT_TRUE(M_ScreenShot(path.c_str())); });
	EXPECT_EQ(out, "Captured " + path + ".png\n");

	PalettedPNG png = ReadPalettedPNG(path + ".png");
	ASSERT_TRUE(png.ok);
	EXPECT_EQ(png.width, 5);
	EXPECT_EQ(png.height, 3);
	for (int i = 0; i < 15; ++i) EXPECT_EQ(png.pixels[i], i + 1);
	ASSERT_GE(png.palette.size(), 768u);
	EXPECT_EQ(png.palette[3 * 200], 200);
	EXPECT_EQ(png.palette[3 * 200 + 1], 55);
	EXPECT_EQ(png.software, std::string("Tarvel ") + GetVersionString());

	// A name that has its extension is kept, and written over.
	out = CaptureConsole([&] { EXPECT_TRUE(M_ScreenShot((path + ".png").c_str())); });
	EXPECT_EQ(out, "Captured " + path + ".png\n");
}

TEST_F(ScreenshotTest, FreeNamesInTheFolder)
{
	ScopedScreen scr(2, 2);
	screenshot_dir = dir.Path().c_str();
	std::string first, second;
	CaptureConsole([&] { EXPECT_TRUE(M_ScreenShot(nullptr)); EXPECT_TRUE(M_ScreenShot(nullptr)); });
	FString a = (dir.Path() + "/").c_str(), b;
	// Both exist now: the next free name is a third one.
	ASSERT_TRUE(FindFreeName(a, "png"));
	EXPECT_NE(strstr(a.GetChars(), "/Screenshot_"), nullptr) << a.GetChars();
	EXPECT_TRUE(strstr(a.GetChars(), "_01.png") || strstr(a.GetChars(), "_02.png") || !strstr(a.GetChars(), "_0"))
		<< "a counter is added only when the plain name is taken: " << a.GetChars();
}

// The plain time-stamped name while it is free; once it is taken, the counter after it. The plain
// names of the seconds around now are made first, so that the clock may move on meanwhile.
TEST_F(ScreenshotTest, TheCounterComesOnlyWhenThePlainNameIsTaken)
{
	FString savedGame = gameinfo.ConfigName;
	gameinfo.ConfigName = "Kestel";
	std::string base = dir.Path() + "/";
	FString name = base.c_str();
	ASSERT_TRUE(FindFreeName(name, "png"));
	std::string plain = name.GetChars();
	ASSERT_EQ(plain.size(), base.size() + strlen("Screenshot_Kestel_20261221_074335.png")) << plain;
	EXPECT_EQ(plain.compare(0, base.size() + 18, base + "Screenshot_Kestel_"), 0) << plain;
	EXPECT_EQ(plain[base.size() + 26], '_') << plain;

	time_t now = time(nullptr);
	for (time_t t = now - 1; t <= now + 5; ++t)
	{
		struct tm lt;
		localtime_r(&t, &lt);
		char stamp[64];
		strftime(stamp, sizeof stamp, "Screenshot_Kestel_%Y%m%d_%H%M%S.png", &lt);
		dir.AddFile(stamp, "taken");
	}
	name = base.c_str();
	ASSERT_TRUE(FindFreeName(name, "png"));
	std::string counted = name.GetChars();
	EXPECT_EQ(counted.size(), plain.size() + 3) << counted;
	EXPECT_EQ(counted.substr(counted.size() - 7), "_01.png") << counted;
	gameinfo.ConfigName = savedGame;
}

// Each row: one row of a paletted image and the bytes it is coded as.
struct PcxCase { std::vector<uint8_t> row; std::vector<uint8_t> coded; };

TEST_F(ScreenshotTest, PcxRuns)
{
	std::vector<uint8_t> two00(200, 5);
	const PcxCase cases[] = {
		{ two00, { 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xCB, 5 } },
		{ { 0xC8, 0x41 }, { 0xC1, 0xC8, 0x41 } },
		{ { 1, 1, 2 }, { 0xC2, 1, 2, 0 } },		// odd width: a zero byte after the row
	};
	PalEntry palette[256];
	for (int i = 0; i < 256; ++i) palette[i] = PalEntry(BYTE(i), 0, 0);
	for (const PcxCase &c : cases)
	{
		TempFile file;
		FILE *f = fopen(file.c_str(), "wb");
		ASSERT_TRUE(WritePCXfile(f, c.row.data(), palette, SS_PAL, int(c.row.size()), 1, int(c.row.size())));
		fclose(f);
		std::string bytes = file.Contents();
		ASSERT_EQ(bytes.size(), 128 + c.coded.size() + 769);
		EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.begin() + 128 + c.coded.size()), c.coded);
		int width = int(c.row.size());
		EXPECT_EQ(uint8_t(bytes[66]), width + (width & 1)) << "bytes per line are even";
		EXPECT_EQ(uint8_t(bytes[8]), width - 1);
		EXPECT_EQ(uint8_t(bytes[128 + c.coded.size()]), 12);
		EXPECT_EQ(uint8_t(bytes[128 + c.coded.size() + 1 + 3 * 9]), 9) << "palette entry 9's red";
	}
}

// Colour layouts are written as three planes per row, red, green, then blue, with no palette.
TEST_F(ScreenshotTest, PcxColourRowsAreThreePlanes)
{
	const uint8_t rgb[] = { 10, 20, 30, 40, 50, 60, 0xC5, 1, 2 };
	const uint8_t bgra[] = { 30, 20, 10, 255, 60, 50, 40, 255, 2, 1, 0xC5, 255 };
	const std::vector<uint8_t> coded = { 10, 40, 0xC1, 0xC5, 20, 50, 1, 30, 60, 2, 0 };
	struct { const uint8_t *row; ESSType type; } cases[] = { { rgb, SS_RGB }, { bgra, SS_BGRA } };
	for (auto &c : cases)
	{
		TempFile file;
		FILE *f = fopen(file.c_str(), "wb");
		ASSERT_TRUE(WritePCXfile(f, c.row, nullptr, c.type, 3, 1, 16));
		fclose(f);
		std::string bytes = file.Contents();
		EXPECT_EQ(uint8_t(bytes[65]), 3) << "colour planes";
		EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.end()), coded) << "layout " << int(c.type);
	}
}

TEST_F(ScreenshotTest, PcxByTypeInAnyCase)
{
	ScopedScreen scr(3, 1);
	screenshot_type = "PCX";
	std::string path = dir.Join("pic");
	CaptureConsole([&] { EXPECT_TRUE(M_ScreenShot(path.c_str())); });
	std::string bytes = ReadWholeFile(path + ".pcx");
	ASSERT_GE(bytes.size(), 128u);
	EXPECT_EQ(bytes[0], 10);
	screenshot_type = "jpg";
	CaptureConsole([&] { EXPECT_TRUE(M_ScreenShot(path.c_str())); });
	EXPECT_TRUE(ReadPalettedPNG(path + ".png").ok) << "any other type writes PNG";
}

TEST_F(ScreenshotTest, AFailedWriteIsNeverReportedAsCaptured)
{
	ScopedScreen scr(64, 64);
	// The file name leads to a device that refuses every write.
	std::string path = dir.Join("full.png");
	ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
	std::string out = CaptureConsole([&] { EXPECT_FALSE(M_ScreenShot(path.c_str())); });
	EXPECT_NE(out.find("Could not create screenshot."), std::string::npos) << out;
	EXPECT_EQ(out.find("Captured"), std::string::npos) << out;

	out = CaptureConsole([&] { EXPECT_FALSE(M_ScreenShot(dir.Join("no/such/folder/x.png").c_str())); });
	EXPECT_NE(out.find("Could not open"), std::string::npos) << out;
	EXPECT_EQ(out.find("Captured"), std::string::npos) << out;
}

// A disk that fills up part way through a shot: the file the name held is kept whole, and a new
// name is left with nothing, not with half an image.
TEST_F(ScreenshotTest, AWriteThatRunsOutOfRoomLosesNothing)
{
	ScopedScreen scr(64, 64);
	std::string old = dir.AddFile("mypic.png", "the picture taken before");
	std::string fresh = dir.Join("fresh.png");
	for (const std::string &path : { old, fresh })
	{
		std::string out;
		WithFileSizeLimit(100, [&] { out = CaptureConsole([&] { EXPECT_FALSE(M_ScreenShot(path.c_str())); }); });
		EXPECT_NE(out.find("Could not create screenshot."), std::string::npos) << out;
		EXPECT_EQ(out.find("Captured"), std::string::npos) << out;
		EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << path;
	}
	EXPECT_EQ(ReadWholeFile(old), "the picture taken before");
	EXPECT_FALSE(std::filesystem::exists(fresh));

	// With room, the name takes the new image.
	CaptureConsole([&] { EXPECT_TRUE(M_ScreenShot(old.c_str())); });
	EXPECT_TRUE(ReadPalettedPNG(old).ok);
}

// The command asks the game for a shot at its next tic; the game takes it then (or, about to end,
// at once).
TEST_F(ScreenshotTest, TheCommandAsksForOneThatTheGameTakes)
{
	ScopedScreen scr(2, 2);
	std::string path = dir.Join("cmd");
	std::string out = RunConsole("screenshot " + path);
	EXPECT_EQ(out, "");
	EXPECT_EQ(gameaction, ga_screenshot);
	EXPECT_FALSE(std::filesystem::exists(path + ".png"));
	out = CaptureConsole([] { G_TakePendingScreenShot(); });
	EXPECT_EQ(out, "Captured " + path + ".png\n");
	EXPECT_EQ(gameaction, ga_nothing);
	EXPECT_TRUE(ReadPalettedPNG(path + ".png").ok);
	out = CaptureConsole([] { G_TakePendingScreenShot(); });
	EXPECT_EQ(out, "") << "nothing is asked for any more";
}

}

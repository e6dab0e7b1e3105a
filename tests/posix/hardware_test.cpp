// Graphics start-up and video modes: the closest listed size, exact checks, mode changes asked
// for by the settings, the mode list and current-mode commands, the cursor and the empty CD and
// movie hooks.

#include <gtest/gtest.h>
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "gamestat.h"
#include "hardware.h"
#include "sdlvideo.h"
#include "i_system.h"
#include "support/consolecapture.h"
#include "support/texturefixture.h"
#include "textures.h"

EXTERN_CVAR(Bool, fullscreen);
EXTERN_CVAR(Float, vid_winscale);
EXTERN_CVAR(Int, vid_maxfps);
EXTERN_CVAR(Bool, ticker);

class VideoModeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		FBaseCVar::m_UseCallback = true;
		SavedVideo = Video;
		Video = &TheVideo;
		screen = nullptr;
		fullscreen = false;
		setmodeneeded = false;
	}
	void TearDown() override
	{
		if (screen != nullptr)
		{
			screen->ObjectFlags |= OF_DeleteAllowed;
			delete screen;
			screen = nullptr;
		}
		Video = SavedVideo;
		setmodeneeded = false;
		SDL_Quit();
	}

	SDLVideo TheVideo;
	IVideo *SavedVideo;
};

// Each row: a requested size and depth and the size that results.
struct ClosestCase { int width, height, bits, rwidth, rheight; };
static const ClosestCase closestCases[] = {
	{ 1000, 700, 8, 1024, 768 },		// the nearest that is at least as large
	{ 6000, 4000, 8, 5120, 2880 },		// nothing is as large: the nearest of all
	{ 640, 480, 8, 640, 480 },			// listed: unchanged
	{ 321, 201, 8, 400, 225 },
	{ 1366, 767, 8, 1366, 768 },
	{ 100, 100, 8, 320, 200 },
	{ 1000, 700, 32, 1000, 700 },		// no modes at that depth
	{ 1000, 700, 16, 1000, 700 },
};

TEST_F(VideoModeTest, ClosestResolution)
{
	for (const ClosestCase &c : closestCases)
	{
		int w = c.width, h = c.height;
		I_ClosestResolution(&w, &h, c.bits);
		EXPECT_EQ(w, c.rwidth) << c.width << "x" << c.height << "x" << c.bits;
		EXPECT_EQ(h, c.rheight) << c.width << "x" << c.height << "x" << c.bits;
	}
}

TEST_F(VideoModeTest, CheckResolution)
{
	EXPECT_TRUE(I_CheckResolution(1366, 768, 8));
	EXPECT_TRUE(I_CheckResolution(320, 200, 8));
	EXPECT_TRUE(I_CheckResolution(5120, 2880, 8));
	EXPECT_FALSE(I_CheckResolution(1366, 767, 8));
	EXPECT_FALSE(I_CheckResolution(640, 480, 16));
	EXPECT_FALSE(I_CheckResolution(640, 480, 32));

	Video = nullptr;
	EXPECT_FALSE(I_CheckResolution(640, 480, 8));
	int w = 1000, h = 700;
	I_ClosestResolution(&w, &h, 8);
	EXPECT_EQ(w, 1000);
}

TEST_F(VideoModeTest, FrameLimitIsClamped)
{
	const int cases[][2] = { { 10, 35 }, { -5, 35 }, { 5000, 1000 }, { 0, 0 }, { 35, 35 }, { 1000, 1000 }, { 1001, 1000 }, { 144, 144 } };
	for (const auto &c : cases)
	{
		vid_maxfps = c[0];
		EXPECT_EQ(*vid_maxfps, c[1]) << "set to " << c[0];
	}
	vid_maxfps = 200;
}

TEST_F(VideoModeTest, WindowScaleAndFullscreenAskForAModeChange)
{
	vid_winscale = 0.5f;
	EXPECT_EQ(*vid_winscale, 1.f);
	EXPECT_FALSE(setmodeneeded);	// no screen yet: nothing to change

	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
	int w = 640, h = 400;
	screen = I_SetMode(w, h, nullptr);
	ASSERT_NE(screen, nullptr);
	EXPECT_FALSE(screen->IsFullscreen());
	DisplayBits = 8;

	vid_winscale = 2.f;
	EXPECT_TRUE(setmodeneeded);
	EXPECT_EQ(NewWidth, 640);
	EXPECT_EQ(NewHeight, 400);
	EXPECT_EQ(NewBits, 8);

	setmodeneeded = false;
	NewWidth = NewHeight = NewBits = 0;
	fullscreen = true;
	EXPECT_TRUE(setmodeneeded);
	EXPECT_EQ(NewWidth, 640);
	EXPECT_EQ(NewHeight, 400);
	EXPECT_EQ(NewBits, 8);

	// The mode set picks the new state up and keeps the frame buffer.
	DFrameBuffer *same = I_SetMode(w, h, screen);
	EXPECT_EQ(same, screen);
	EXPECT_TRUE(screen->IsFullscreen());
	fullscreen = false;
	vid_winscale = 1.f;
}

TEST_F(VideoModeTest, ListModesAndCurrentMode)
{
	// Commands wait while the engine starts.
	gamestate = GS_FULLCONSOLE;
	DisplayWidth = 640;
	DisplayHeight = 480;
	DisplayBits = 8;
	std::string out = testsupport::RunConsole("vid_listmodes");
	std::vector<std::string> lines;
	size_t start = 0, end;
	while ((end = out.find('\n', start)) != std::string::npos)
	{
		lines.push_back(out.substr(start, end - start));
		start = end + 1;
	}
	ASSERT_EQ(lines.size(), 62u);
	EXPECT_EQ(lines[0], " 320 x  200 x  8");
	EXPECT_EQ(lines[11], " 640 x  480 x  8");
	EXPECT_EQ(lines[47], "1920 x 1080 x  8 - 16:9");
	EXPECT_EQ(lines[48], "1920 x 1200 x  8 - 16:10");
	EXPECT_EQ(lines[34], "1280 x 1024 x  8 - 5:4");
	EXPECT_EQ(lines[61], "5120 x 2880 x  8 - 16:9");

	// Wide modes are coloured, the current one is not; 17:10 is coloured without a text.
	std::string colored = testsupport::CaptureConsoleWithColors([] { testsupport::RunConsole("vid_listmodes"); });
	for (const char *line : { "\x1c" "F1920 x 1080 x  8 - 16:9\n", "\x1c" "F1920 x 1200 x  8 - 16:10\n",
		"\x1c" "F1024 x  600 x  8\n", "\n 640 x  480 x  8\n", "\n1280 x 1024 x  8 - 5:4\n" })
	{
		EXPECT_NE(colored.find(line), std::string::npos) << line;
	}

	EXPECT_EQ(testsupport::RunConsole("vid_currentmode"), "640x480x8\n");

	Video = nullptr;
	EXPECT_EQ(testsupport::RunConsole("vid_listmodes"), "");
}

TEST_F(VideoModeTest, StartAndStopGraphics)
{
	Video = nullptr;
	std::string out = testsupport::CaptureConsole([] { I_InitGraphics(); });
	EXPECT_EQ(out, std::string("Using video driver ") + SDL_GetCurrentVideoDriver() + "\n");
	ASSERT_NE(Video, nullptr);
	EXPECT_EQ(Video->GetDisplayType(), DISPLAY_Both);
	EXPECT_FALSE(*ticker);		// no -devparm

	int w = 320, h = 200;
	screen = I_SetMode(w, h, nullptr);
	ASSERT_NE(screen, nullptr);
	I_ShutdownGraphics();
	EXPECT_EQ(screen, nullptr);
	EXPECT_EQ(Video, nullptr);
	EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

// The leak checker's switch, present only in a sanitizer build.
extern "C" void __lsan_disable() __attribute__((weak));

namespace
{
void SettingsSaved()
{
	fprintf(stderr, "[settings saved]");
}

// A fatal error or an engine error that reaches the process entry once the window is open: the
// alert ends SDL, then the exit functions delete the screen. Every exit function must still run
// and the process end with -1, not crash in the screen's destructor.
void FailWithAWindow(bool fatal)
{
	// The offscreen display's graphics libraries keep allocations to the end of the process; the
	// leak check of a sanitizer build would take them for ours.
	if (__lsan_disable != nullptr) __lsan_disable();
	addterm(SettingsSaved, "SettingsSaved");
	// The offscreen display makes a real renderer, which the headless one does not: its objects
	// are what SDL frees at its end.
	for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
	{
		if (strcmp(SDL_GetVideoDriver(i), "offscreen") == 0) setenv("SDL_VIDEODRIVER", "offscreen", 1);
	}
	Video = nullptr;
	testsupport::CaptureConsole([] { I_InitGraphics(); });
	int w = 320, h = 200;
	screen = I_SetMode(w, h, nullptr);
	if (screen == nullptr) _exit(3);
	screen->Lock(false);
	screen->Update();
	if (fatal)
	{
		I_FatalError("broken map");
	}
	fprintf(stderr, "broken map\n");
	Mac_I_FatalError("broken map");
	exit(-1);
}
}

TEST_F(VideoModeTest, AnErrorWithTheWindowOpenRunsTheExitFunctionsAndEndsWithMinusOne)
{
	::testing::FLAGS_gtest_death_test_style = "threadsafe";
	EXPECT_EXIT(FailWithAWindow(true), ::testing::ExitedWithCode(255), "broken map\n\\[settings saved\\]$");
	EXPECT_EXIT(FailWithAWindow(false), ::testing::ExitedWithCode(255), "broken map\n\\[settings saved\\]$");
}

TEST_F(VideoModeTest, CursorOfAtMost32Pixels)
{
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
	std::vector<uint32_t> big(64 * 64, 0xFFFF0000u);
	EXPECT_FALSE(I_SetCursorPixels((const uint8_t *)big.data(), 64, 64, 64 * 4));
	EXPECT_FALSE(I_SetCursorPixels((const uint8_t *)big.data(), 16, 33, 64 * 4));

	// A display without cursors (the headless one of the tests) still takes the request.
	bool cursors = SDL_GetDefaultCursor() != nullptr;
	std::vector<uint32_t> small(16 * 16, 0xFF00FF00u);
	EXPECT_TRUE(I_SetCursorPixels((const uint8_t *)small.data(), 16, 16, 16 * 4));
	if (cursors)
	{
		EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());
	}
	EXPECT_TRUE(I_SetCursorPixels((const uint8_t *)small.data(), 16, 16, 16 * 4));

	EXPECT_TRUE(I_SetCursorPixels(nullptr, 0, 0, 0));
	EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
}

// The cursor of a texture is the texture's picture in the corner of a transparent 32 x 32 square.
TEST_F(VideoModeTest, CursorFromATexture)
{
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
	testsupport::SetTestPalette();
	std::unique_ptr<FTexture> big(testsupport::NewSolidTexture("BIG", TEXUSE_Graphic, 33, 8, 100));
	std::unique_ptr<FTexture> small(testsupport::NewSolidTexture("SMALL", TEXUSE_Graphic, 16, 12, 200));
	std::unique_ptr<FTexture> none(testsupport::NewSolidTexture("NONE", TEXUSE_Null, 16, 16, 200));

	EXPECT_FALSE(I_SetCursor(big.get()));
	EXPECT_EQ(I_CursorPixels(), nullptr);

	ASSERT_TRUE(I_SetCursor(small.get()));
	const uint32_t *pixels = (const uint32_t *)I_CursorPixels();
	ASSERT_NE(pixels, nullptr);
	EXPECT_EQ(pixels[0], 0xFFC8C8C8u);
	EXPECT_EQ(pixels[11 * 32 + 15], 0xFFC8C8C8u);
	EXPECT_EQ(pixels[11 * 32 + 16], 0u);
	EXPECT_EQ(pixels[12 * 32], 0u);
	if (SDL_GetDefaultCursor() != nullptr)
	{
		EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());
	}
	// Too large leaves the cursor as it was.
	EXPECT_FALSE(I_SetCursor(big.get()));
	EXPECT_EQ(I_CursorPixels(), (const uint8_t *)pixels);

	for (FTexture *reset : { (FTexture *)nullptr, none.get() })
	{
		ASSERT_TRUE(I_SetCursor(small.get()));
		EXPECT_TRUE(I_SetCursor(reset));
		EXPECT_EQ(I_CursorPixels(), nullptr);
		EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
	}
}

TEST(PlatformHooks, NoCDAndNoMovies)
{
	EXPECT_FALSE(CD_Init());
	EXPECT_FALSE(CD_Init(1));
	EXPECT_FALSE(CD_InitID(0x1234));
	EXPECT_FALSE(CD_Play(2, true));
	EXPECT_FALSE(CD_PlayCD(false));
	EXPECT_TRUE(CD_PlayNoWait(2, true));
	EXPECT_FALSE(CD_PlayNoWait(2, false));
	EXPECT_TRUE(CD_PlayCDNoWait(true));
	EXPECT_FALSE(CD_Resume());
	EXPECT_FALSE(CD_UnEject());
	EXPECT_FALSE(CD_CheckTrack(1));
	EXPECT_EQ(CD_GetMode(), CDMode_Unknown);
	CD_Close();
	CD_Eject();
	CD_Stop();
	CD_Pause();
	EXPECT_EQ(I_PlayMovie("intro.avi"), -1);
}

// The SDL screen: a known canvas presented through a known palette comes out as the palette's
// colours, in every texture format and through the window surface; flash and gamma changes show
// from the next frame on; nested locks defer the present; window positions map to the canvas.

#include <gtest/gtest.h>
#include <SDL.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "hardware.h"
#include "sdlvideo.h"
#include "v_palette.h"
#include "version.h"

// The test palette: every entry a different colour.
static PalEntry TestColor(int i)
{
	return PalEntry(uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 255));
}

class SDLFBTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
		memcpy(SavedPalette, GPalette.Entries, sizeof(SavedPalette));
		for (int i = 0; i < 256; ++i)
		{
			GPalette.Entries[i] = TestColor(i);
		}
		vid_forcesurface = false;
		vid_displaybits = 32;
		rgamma = 1.f;
		ggamma = 1.f;
		bgamma = 1.f;
	}

	void TearDown() override
	{
		for (SDLFB *fb : Made)
		{
			Free(fb);
		}
		memcpy(GPalette.Entries, SavedPalette, sizeof(SavedPalette));
		vid_forcesurface = false;
		vid_displaybits = 32;
		SDL_Quit();
	}

	SDLFB *Make(int width, int height)
	{
		SDLFB *fb = new SDLFB(width, height, false, nullptr);
		Made.push_back(fb);
		return fb;
	}

	static void Free(SDLFB *fb)
	{
		fb->ObjectFlags |= OF_DeleteAllowed;
		delete fb;
	}

	// Draws a pattern that uses every palette entry and presents it.
	static void DrawPattern(SDLFB *fb)
	{
		fb->Lock(false);
		for (int y = 0; y < fb->GetHeight(); ++y)
		{
			for (int x = 0; x < fb->GetWidth(); ++x)
			{
				fb->GetBuffer()[y * fb->GetPitch() + x] = BYTE(x + y * 7);
			}
		}
		fb->Update();
	}

	// The presented picture as 0xRRGGBB words.
	static std::vector<uint32_t> Presented(SDLFB *fb)
	{
		std::vector<uint32_t> pixels(size_t(fb->GetWidth()) * fb->GetHeight());
		if (fb->GetRenderer() != nullptr)
		{
			EXPECT_EQ(SDL_RenderReadPixels(fb->GetRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888,
				pixels.data(), fb->GetWidth() * 4), 0) << SDL_GetError();
		}
		else
		{
			SDL_Surface *s = fb->GetSurface();
			EXPECT_NE(s, nullptr);
			if (s == nullptr) return pixels;
			EXPECT_EQ(SDL_ConvertPixels(fb->GetWidth(), fb->GetHeight(), s->format->format, s->pixels, s->pitch,
				SDL_PIXELFORMAT_ARGB8888, pixels.data(), fb->GetWidth() * 4), 0) << SDL_GetError();
		}
		for (uint32_t &p : pixels)
		{
			p &= 0xFFFFFF;
		}
		return pixels;
	}

	// Compares the presented pattern with the colours that index i should show, each channel
	// within tolerance (for the formats of fewer than 8 bits per channel).
	static void ExpectPattern(SDLFB *fb, PalEntry (*color)(int), int tolerance, const char *what)
	{
		std::vector<uint32_t> got = Presented(fb);
		int bad = 0;
		for (int y = 0; y < fb->GetHeight() && bad < 5; ++y)
		{
			for (int x = 0; x < fb->GetWidth() && bad < 5; ++x)
			{
				PalEntry want = color(BYTE(x + y * 7));
				PalEntry have = got[size_t(y) * fb->GetWidth() + x];
				if (abs(want.GetRed() - have.GetRed()) > tolerance ||
					abs(want.GetGreen() - have.GetGreen()) > tolerance ||
					abs(want.GetBlue() - have.GetBlue()) > tolerance)
				{
					ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << have.d
						<< ", wanted " << want.d;
					++bad;
				}
			}
		}
	}

	PalEntry SavedPalette[256];
	std::vector<SDLFB *> Made;
};

TEST_F(SDLFBTest, OpensAWindowTitledWithTheVersion)
{
	SDLFB *fb = Make(320, 200);
	ASSERT_TRUE(fb->IsValid());
	EXPECT_FALSE(fb->IsFullscreen());
	EXPECT_EQ(fb->GetPageCount(), 1);
	FString title;
	title.Format("TARVEL %s ", GetVersionString());
	EXPECT_STREQ(SDL_GetWindowTitle(fb->GetWindow()), title.GetChars());
	int w, h;
	SDL_GetWindowSize(fb->GetWindow(), &w, &h);
	EXPECT_EQ(w, 320);
	EXPECT_EQ(h, 200);
	EXPECT_TRUE(SDL_GetWindowFlags(fb->GetWindow()) & SDL_WINDOW_RESIZABLE);
	EXPECT_EQ(fb->GetPalette()[5], TestColor(5));
}

TEST_F(SDLFBTest, PresentsTheCanvasThroughThePalette)
{
	SDLFB *fb = Make(96, 40);
	ASSERT_NE(fb->GetTexture(), nullptr);
	DrawPattern(fb);
	EXPECT_EQ(fb->GetLockCount(), 0);
	EXPECT_EQ(fb->GetBuffer(), nullptr);
	ExpectPattern(fb, TestColor, 0, "32-bit texture");
}

TEST_F(SDLFBTest, PresentsInEveryTextureFormat)
{
	// Each row: vid_displaybits, the texture format made, and the error of its channel depth.
	const struct { int bits; Uint32 format; int tolerance; } cases[] = {
		{ 15, SDL_PIXELFORMAT_ARGB1555, 8 },
		{ 16, SDL_PIXELFORMAT_RGB565, 8 },
		{ 24, SDL_PIXELFORMAT_RGB888, 0 },
		{ 32, SDL_PIXELFORMAT_ARGB8888, 0 },
		{ 8, SDL_PIXELFORMAT_ARGB8888, 0 },
	};
	for (const auto &c : cases)
	{
		vid_displaybits = c.bits;
		SDLFB *fb = Make(40, 30);
		ASSERT_NE(fb->GetTexture(), nullptr) << c.bits << " bits";
		Uint32 format;
		SDL_QueryTexture(fb->GetTexture(), &format, nullptr, nullptr, nullptr);
		EXPECT_EQ(format, c.format) << c.bits << " bits";
		DrawPattern(fb);
		FString what;
		what.Format("%d bits", c.bits);
		ExpectPattern(fb, TestColor, c.tolerance, what.GetChars());
		Made.pop_back();
		Free(fb);
	}
}

TEST_F(SDLFBTest, PresentsThroughTheWindowSurface)
{
	vid_forcesurface = true;
	SDLFB *fb = Make(64, 48);
	ASSERT_TRUE(fb->IsValid());
	EXPECT_EQ(fb->GetRenderer(), nullptr);
	ASSERT_NE(fb->GetSurface(), nullptr);
	DrawPattern(fb);
	ExpectPattern(fb, TestColor, 0, "window surface");
}

static PalEntry Red(int)
{
	return PalEntry(255, 0, 0);
}

TEST_F(SDLFBTest, FlashShowsFromTheNextFrame)
{
	SDLFB *fb = Make(32, 16);
	fb->SetFlash(PalEntry(255, 0, 0), 256);
	PalEntry color;
	int amount;
	fb->GetFlash(color, amount);
	EXPECT_EQ(color, PalEntry(255, 0, 0));
	EXPECT_EQ(amount, 256);

	DrawPattern(fb);
	ExpectPattern(fb, TestColor, 0, "frame of the flash change");
	DrawPattern(fb);
	ExpectPattern(fb, Red, 0, "frame after it");

	fb->SetFlash(0, 0);
	DrawPattern(fb);
	ExpectPattern(fb, Red, 0, "frame of the flash end");
	DrawPattern(fb);
	ExpectPattern(fb, TestColor, 0, "frame after the flash end");
}

TEST_F(SDLFBTest, PaletteChangesShowFromTheNextFrame)
{
	SDLFB *fb = Make(32, 16);
	for (int i = 0; i < 256; ++i)
	{
		fb->GetPalette()[i] = PalEntry(255, 0, 0);
	}
	fb->UpdatePalette();
	DrawPattern(fb);
	ExpectPattern(fb, TestColor, 0, "frame of the palette change");
	DrawPattern(fb);
	ExpectPattern(fb, Red, 0, "frame after it");
}

TEST_F(SDLFBTest, FlashedPaletteBlendsWithoutGamma)
{
	SDLFB *fb = Make(16, 16);
	fb->SetGamma(2.f);
	fb->SetFlash(PalEntry(0, 0, 255), 64);
	PalEntry pal[256];
	fb->GetFlashedPalette(pal);
	for (int i = 0; i < 256; ++i)
	{
		PalEntry c = TestColor(i);
		EXPECT_EQ(pal[i].GetRed(), c.GetRed() * 192 / 256) << "entry " << i;
		EXPECT_EQ(pal[i].GetGreen(), c.GetGreen() * 192 / 256) << "entry " << i;
		EXPECT_EQ(pal[i].GetBlue(), (255 * 64 + c.GetBlue() * 192) / 256) << "entry " << i;
	}
	fb->SetFlash(0, 0);
	fb->GetFlashedPalette(pal);
	EXPECT_EQ(memcmp(pal, fb->GetPalette(), sizeof(pal)), 0);
}

// The presented colour of a palette entry after a gamma of 1.5 with a factor on red only.
static float RedGamma;
static PalEntry GammaRed(int i)
{
	BYTE red[256], other[256];
	DCanvas::CalcGamma(RedGamma, red);
	DCanvas::CalcGamma(1.5f, other);
	PalEntry c = TestColor(i);
	return PalEntry(red[c.GetRed()], other[c.GetGreen()], other[c.GetBlue()]);
}

TEST_F(SDLFBTest, ChannelFactorsScaleTheGamma)
{
	// Each row: the red factor and the gamma of the red channel for a gamma of 1.5.
	const struct { float factor; float gamma; } cases[] = { { 0.f, 1.5f }, { 2.f, 3.f }, { 1.f, 1.5f } };
	for (const auto &c : cases)
	{
		rgamma = c.factor;
		SDLFB *fb = Make(32, 16);
		fb->SetGamma(1.5f);
		DrawPattern(fb);
		ExpectPattern(fb, TestColor, 0, "frame of the gamma change");
		DrawPattern(fb);
		RedGamma = c.gamma;
		FString what;
		what.Format("red factor %g", c.factor);
		ExpectPattern(fb, GammaRed, 0, what.GetChars());
		Made.pop_back();
		Free(fb);
	}
}

TEST_F(SDLFBTest, NestedLockDefersThePresentToTheLastUnlock)
{
	SDLFB *fb = Make(32, 16);
	DrawPattern(fb);
	fb->Lock(false);
	fb->Lock(false);
	memset(fb->GetBuffer(), 0, size_t(fb->GetPitch()) * fb->GetHeight());
	fb->Update();
	EXPECT_TRUE(fb->IsUpdatePending());
	EXPECT_EQ(fb->GetLockCount(), 1);
	EXPECT_NE(fb->GetBuffer(), nullptr);
	ExpectPattern(fb, TestColor, 0, "before the unlock");

	fb->Unlock();
	EXPECT_FALSE(fb->IsUpdatePending());
	EXPECT_EQ(fb->GetLockCount(), 0);
	EXPECT_EQ(fb->GetBuffer(), nullptr);
	std::vector<uint32_t> got = Presented(fb);
	EXPECT_EQ(got[0], uint32_t(TestColor(0)) & 0xFFFFFF);
	EXPECT_EQ(got[17], uint32_t(TestColor(0)) & 0xFFFFFF);

	// Unlocking more than was locked is harmless; a present without a lock shows nothing.
	fb->Unlock();
	EXPECT_EQ(fb->GetLockCount(), 0);
	fb->Update();
	EXPECT_FALSE(fb->IsUpdatePending());
}

// Each row: a window size, the canvas size, and the size that keeps the canvas' aspect ratio.
struct AspectCase { int w, h, width, height, rw, rh; };
static const AspectCase aspectCases[] = {
	{ 1920, 1080, 320, 200, 1440, 1080 },
	{ 1920, 1080, 640, 480, 1440, 1080 },
	{ 1280, 1024, 320, 200, 1280, 960 },
	{ 1920, 1200, 1920, 1080, 1920, 1080 },
	{ 1024, 768, 320, 200, 1024, 768 },
	{ 1920, 1080, 1280, 720, 1920, 1080 },
};

TEST(SDLFBAspect, ShrinksToTheCanvasAspect)
{
	for (const AspectCase &c : aspectCases)
	{
		int w = c.w, h = c.h;
		SDLFB::ScaleWithAspect(w, h, c.width, c.height);
		EXPECT_EQ(w, c.rw) << c.w << "x" << c.h << " for " << c.width << "x" << c.height;
		EXPECT_EQ(h, c.rh) << c.w << "x" << c.h << " for " << c.width << "x" << c.height;
	}
}

TEST_F(SDLFBTest, WindowPositionsMapToTheCanvas)
{
	SDLFB *fb = Make(320, 200);
	// Each row: window size, fullscreen, a window position and the canvas position.
	const struct { int ww, wh; bool fs; int x, y, cx, cy; } cases[] = {
		{ 1920, 1080, true, 240, 0, 0, 0 },
		{ 1920, 1080, true, 960, 540, 160, 100 },
		{ 1920, 1080, true, 1679, 1079, 319, 199 },
		{ 1280, 1024, true, 640, 32, 160, 0 },
		{ 1280, 1024, true, 0, 512, 0, 100 },
		{ 1024, 768, true, 512, 384, 160, 100 },		// same aspect: only scaled
		{ 640, 400, false, 320, 200, 160, 100 },
		{ 320, 200, false, 17, 33, 17, 33 },
		{ 0, 0, false, 17, 33, 17, 33 },				// no size: left alone
	};
	for (const auto &c : cases)
	{
		SWORD x = SWORD(c.x), y = SWORD(c.y);
		fb->ScaleCoordsFromWindowSize(c.ww, c.wh, c.fs, x, y);
		EXPECT_EQ(x, c.cx) << c.ww << "x" << c.wh << (c.fs ? " fullscreen" : "") << " at " << c.x << "," << c.y;
		EXPECT_EQ(y, c.cy) << c.ww << "x" << c.wh << (c.fs ? " fullscreen" : "") << " at " << c.x << "," << c.y;
	}

	// The real window is the canvas' size.
	SWORD x = 100, y = 50;
	fb->ScaleCoordsFromWindow(x, y);
	EXPECT_EQ(x, 100);
	EXPECT_EQ(y, 50);
}

class SDLVideoTest : public SDLFBTest
{
protected:
	void SetUp() override
	{
		SDLFBTest::SetUp();
		SavedVideo = Video;
		Video = &TheVideo;
	}
	void TearDown() override
	{
		Video = SavedVideo;
		SDLFBTest::TearDown();
	}

	SDLVideo TheVideo;
	IVideo *SavedVideo;
};

TEST_F(SDLVideoTest, ListsTheWindowSizesAtEightBitsOnly)
{
	EXPECT_EQ(TheVideo.GetDisplayType(), DISPLAY_Both);
	int w, h, count = 0;
	bool letterbox = true;
	TheVideo.StartModeIterator(8, false);
	std::vector<std::pair<int, int>> modes;
	while (TheVideo.NextMode(&w, &h, &letterbox))
	{
		modes.emplace_back(w, h);
		EXPECT_FALSE(letterbox);
		++count;
	}
	EXPECT_EQ(count, 62);
	EXPECT_EQ(modes.front(), std::make_pair(320, 200));
	EXPECT_EQ(modes[31], std::make_pair(1280, 854));
	EXPECT_EQ(modes.back(), std::make_pair(5120, 2880));
	for (int bits : { 1, 16, 24, 32 })
	{
		TheVideo.StartModeIterator(bits, true);
		EXPECT_FALSE(TheVideo.NextMode(&w, &h, nullptr)) << bits << " bits";
	}
}

TEST_F(SDLVideoTest, ReusesOrReplacesTheFrameBuffer)
{
	DFrameBuffer *fb = TheVideo.CreateFrameBuffer(320, 200, false, nullptr);
	ASSERT_NE(fb, nullptr);
	ASSERT_TRUE(fb->IsValid());
	SDL_Window *window = static_cast<SDLFB *>(fb)->GetWindow();
	fb->SetFlash(PalEntry(0, 255, 0), 100);

	// The same size: the same object, also when only the fullscreen state changes.
	EXPECT_EQ(TheVideo.CreateFrameBuffer(320, 200, false, fb), fb);
	EXPECT_EQ(TheVideo.CreateFrameBuffer(320, 200, true, fb), fb);
	EXPECT_TRUE(fb->IsFullscreen());
	EXPECT_EQ(TheVideo.CreateFrameBuffer(320, 200, false, fb), fb);
	EXPECT_FALSE(fb->IsFullscreen());

	// Another size: a new frame buffer on the same window, with the flash carried over.
	DFrameBuffer *next = TheVideo.CreateFrameBuffer(640, 400, false, fb);
	ASSERT_NE(next, nullptr);
	ASSERT_TRUE(next->IsValid());
	EXPECT_EQ(next->GetWidth(), 640);
	EXPECT_EQ(static_cast<SDLFB *>(next)->GetWindow(), window);
	int w, h;
	SDL_GetWindowSize(window, &w, &h);
	EXPECT_EQ(w, 640);
	EXPECT_EQ(h, 400);
	PalEntry color;
	int amount;
	next->GetFlash(color, amount);
	EXPECT_EQ(color, PalEntry(0, 255, 0));
	EXPECT_EQ(amount, 100);
	Made.push_back(static_cast<SDLFB *>(next));
}

// A size no window can have is tried next at the closest listed size, in the state asked for;
// the fallback starts afresh for the next frame buffer.
TEST_F(SDLVideoTest, FallsBackToTheClosestListedSize)
{
	for (bool fs : { false, true })
	{
		SCOPED_TRACE(fs ? "fullscreen" : "windowed");
		DFrameBuffer *fb = TheVideo.CreateFrameBuffer(20000, 20000, fs, nullptr);
		ASSERT_NE(fb, nullptr);
		ASSERT_TRUE(fb->IsValid());
		Made.push_back(static_cast<SDLFB *>(fb));
		EXPECT_EQ(fb->GetWidth(), 5120);
		EXPECT_EQ(fb->GetHeight(), 2880);
		EXPECT_EQ(fb->IsFullscreen(), fs);
	}
}

TEST_F(SDLVideoTest, GivesUpWhenNoScreenCanBeMade)
{
	EXPECT_DEATH(
		{
			// No video driver at all: no window can be made.
			SDL_QuitSubSystem(SDL_INIT_VIDEO);
			setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
			TheVideo.CreateFrameBuffer(7000, 5000, true, nullptr);
		},
		"Could not create new screen \\(7000 x 5000\\)");
}

// A look at the real window, by hand: with TARVEL_WINDOW_CHECK set to a shell command (for
// example a screenshot of the display), the test opens a window on the real display, presents
// bars of every palette entry and runs the command while the picture is up. Skipped otherwise.
TEST_F(SDLFBTest, ShowsATestPatternOnARealDisplay)
{
	const char *command = getenv("TARVEL_WINDOW_CHECK");
	if (command == nullptr || *command == 0)
	{
		GTEST_SKIP() << "set TARVEL_WINDOW_CHECK to look at the real window";
	}
	SDLFB *fb = Make(640, 400);
	ASSERT_TRUE(fb->IsValid());
	fb->Lock(false);
	for (int y = 0; y < 400; ++y)
	{
		for (int x = 0; x < 640; ++x)
		{
			// Sixteen rows of sixteen bars: every palette entry once, with a grid in colour 0.
			bool grid = x % 40 == 0 || y % 25 == 0;
			fb->GetBuffer()[y * fb->GetPitch() + x] = grid ? 0 : BYTE((y / 25) * 16 + x / 40);
		}
	}
	fb->Update();
	SDL_PumpEvents();
	fb->Lock(false);
	fb->Update();
	printf("video driver %s, renderer %s\n", SDL_GetCurrentVideoDriver(),
		fb->GetRenderer() != nullptr ? "made" : "none");
	EXPECT_EQ(system(command), 0);
}

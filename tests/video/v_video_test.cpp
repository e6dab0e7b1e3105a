// Canvases and the screen: buffer layout, locking, the canvas list, the start-up placeholder
// screen, the frame-rate counter and ticker, the video settings, video start-up, the aspect
// ratio and clean scale factors per resolution, the translucency tables and the mode commands.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "i_timer.h"
#include "m_argv.h"
#include "m_cpu.h"
#include "r_main.h"
#include "r_renderer.h"
#include "r_translate.h"
#include "sbar.h"
#include "textures.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/canvas2d.h"
#include "support/fakescreen.h"
#include "support/fontlumps.h"
#include "support/noviewrenderer.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

// The console command's handler, called directly where the console would keep it for later.
void Cmd_vid_setmode(FCommandLine &argv, APlayerPawn *who, int key);

using testsupport::FakeScreen;

namespace
{

// A fake screen that counts the native textures asked of it; like the software screens, it
// makes none.
class NativeCountingScreen : public FakeScreen
{
public:
	using FakeScreen::FakeScreen;
	FNativeTexture *CreateTexture(FTexture *, bool) override
	{
		natives++;
		return nullptr;
	}
	int natives = 0;
};

// A video-mode service with a short list of 8-bit modes whose frame buffers are fake screens.
class FakeVideo : public IVideo
{
public:
	EDisplayType GetDisplayType() override { return DISPLAY_WindowOnly; }
	void SetWindowedScale(float) override {}
	// Fail is tested before the old screen is touched, so a refused mode leaves the current screen
	// alive. On success the old one is deleted here and the caller must use the returned screen.
	DFrameBuffer *CreateFrameBuffer(int width, int height, bool, DFrameBuffer *old) override
	{
		if (Fail) return nullptr;
		if (old != nullptr)
		{
			// The flag is set before the plain delete of an engine object, as the registry test
			// below also does.
			old->ObjectFlags |= OF_DeleteAllowed;
			delete old;
		}
		return new NativeCountingScreen(width, height);
	}
	void StartModeIterator(int bits, bool) override { Bits = bits; Pos = 0; }
	// For any depth other than 8 the list is empty, which is how the tests ask for an unlisted
	// mode. At the end of the list the outputs are left unwritten; letterbox may be null.
	bool NextMode(int *width, int *height, bool *letterbox) override
	{
		static const int modes[][2] = { { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1920, 1080 } };
		if (Bits != 8 || Pos >= 4) return false;
		*width = modes[Pos][0];
		*height = modes[Pos][1];
		if (letterbox != nullptr) *letterbox = false;
		Pos++;
		return true;
	}

	bool Fail = false;
	int Bits = 0, Pos = 0;
};

using testsupport::DeleteCanvas;

// Name must be that of a registered variable, since SetVar, GetInt and GetFloat use the result
// directly.
FBaseCVar *Var(const char *name)
{
	FBaseCVar *prev;
	FBaseCVar *var = FindCVar(name, &prev);
	EXPECT_NE(var, nullptr) << name;
	return var;
}

// Passing the value as text lets one helper set variables of any type; the variable does the
// conversion.
void SetVar(const char *name, const char *value)
{
	UCVarValue v;
	v.String = value;
	Var(name)->SetGenericRep(v, CVT_String);
}

int GetInt(const char *name)
{
	return Var(name)->GetGenericRep(CVT_Int).Int;
}

float GetFloat(const char *name)
{
	return Var(name)->GetGenericRep(CVT_Float).Float;
}

// Puts a screen in place for one test and takes it away after.
class ScreenTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A screen left behind by an earlier test would be overwritten here, so the fixture
		// refuses to start with one in place.
		ASSERT_EQ(screen, nullptr);
		// With callbacks enabled, SetVar also runs the variable's change handler, which is what
		// carries a setting to the screen.
		FBaseCVar::EnableCallbacks();
		fake = new FakeScreen(64, 4);
		screen = fake;
	}
	void TearDown() override
	{
		// The global is cleared before the deletion so that it does not point to a deleted screen.
		screen = nullptr;
		DeleteCanvas(fake);
	}
	FakeScreen *fake;
};

int FakeTic;
int GetFakeTic(bool)
{
	return FakeTic;
}

}

TEST(Canvas, PitchAndZeroedPixelsPerWidth)
{
	// The whole CPU record is saved because the test overwrites two of its fields, and making a
	// wide canvas writes the line size too.
	CPUInfo saved = CPU;
	struct Case { int width; bool amd; int line; int pitch; };
	// Up to 640 the pitch equals the width. Above that, AMD adds the cache line size and others
	// add the line size less 8, but not less than 0: 641 + 32 - 8 = 665, 1024 + 64 = 1088, 1024 +
	// 64 - 8 = 1080, and a line of 4 adds nothing.
	static const Case cases[] = {
		{ 320, false, 0, 320 }, { 640, false, 0, 640 }, { 641, false, 0, 665 }, { 1920, false, 0, 1944 },
		{ 1920, true, 0, 1952 }, { 1024, true, 64, 1088 }, { 1024, false, 64, 1080 }, { 1024, false, 4, 1024 },
	};
	for (const Case &c : cases)
	{
		// The processor fields must be set before the canvas is made, since its pitch is worked
		// out from them at that point.
		CPU.bIsAMD = c.amd;
		CPU.DataL1LineSize = BYTE(c.line);
		DSimpleCanvas *canvas = new DSimpleCanvas(c.width, 3);
		EXPECT_EQ(canvas->GetPitch(), c.pitch) << "width " << c.width << (c.amd ? " AMD" : "") << " line " << c.line;
		EXPECT_EQ(canvas->GetWidth(), c.width);
		EXPECT_EQ(canvas->GetHeight(), 3);
		if (c.width > 640 && c.line == 0)
		{
			EXPECT_EQ(CPU.DataL1LineSize, 32) << "an unknown line size is taken as 32";
		}
		EXPECT_TRUE(canvas->IsValid());
		// GetBuffer gives null on an unlocked canvas, so the pixels can be read only between Lock
		// and Unlock. The loop covers the padding past the width as well.
		canvas->Lock(false);
		const BYTE *p = canvas->GetBuffer();
		for (int i = 0; i < c.pitch * 3; i++) ASSERT_EQ(p[i], 0) << "byte " << i << " of width " << c.width;
		canvas->Unlock();
		DeleteCanvas(canvas);
	}
	CPU = saved;
}

TEST(Canvas, LocksNestAndExtraUnlocksAreHarmless)
{
	DSimpleCanvas *canvas = new DSimpleCanvas(16, 8);
	EXPECT_FALSE(canvas->IsLocked());
	EXPECT_EQ(canvas->GetBuffer(), nullptr);
	EXPECT_FALSE(canvas->Lock(true)) << "the pixels are never lost";
	BYTE *pixels = canvas->GetBuffer();
	ASSERT_NE(pixels, nullptr);
	EXPECT_TRUE(canvas->IsLocked());
	canvas->Lock(false);
	EXPECT_EQ(canvas->GetBuffer(), pixels);
	canvas->Unlock();
	EXPECT_EQ(canvas->GetBuffer(), pixels) << "still locked once";
	canvas->Unlock();
	EXPECT_EQ(canvas->GetBuffer(), nullptr);
	// Two unlocks too many: if the lock count went down to -2, the single Lock that follows would
	// bring it to -1 and the buffer would still be null.
	canvas->Unlock();
	canvas->Unlock();
	canvas->Lock(true);
	EXPECT_EQ(canvas->GetBuffer(), pixels) << "one lock is enough after extra unlocks";
	// Row y starts at Buffer + y * Pitch.
	pixels[3 * canvas->GetPitch() + 5] = 77;
	const BYTE *shot;
	int pitch;
	ESSType type;
	canvas->GetScreenshotBuffer(shot, pitch, type);
	EXPECT_EQ(shot[3 * pitch + 5], 77);
	EXPECT_EQ(type, SS_PAL);
	canvas->ReleaseScreenshotBuffer();
	EXPECT_TRUE(canvas->IsLocked()) << "the screenshot's own lock is released, not ours";
	canvas->Unlock();
	DeleteCanvas(canvas);
}

TEST(Canvas, EveryCanvasIsInTheChainUntilDeleted)
{
	// Other canvases may already exist, so the test compares with the head it found and not with
	// null.
	DCanvas *before = DCanvas::CanvasChain;
	DSimpleCanvas *a = new DSimpleCanvas(4, 4);
	DSimpleCanvas *b = new DSimpleCanvas(4, 4);
	DSimpleCanvas *c = new DSimpleCanvas(4, 4);
	EXPECT_EQ(DCanvas::CanvasChain, c) << "new canvases go to the head";
	DeleteCanvas(b);
	EXPECT_EQ(DCanvas::CanvasChain, c) << "one from the middle leaves the head alone";
	DeleteCanvas(c);
	EXPECT_EQ(DCanvas::CanvasChain, a) << "the head's successor skips the deleted middle one";
	DeleteCanvas(a);
	EXPECT_EQ(DCanvas::CanvasChain, before);
}

TEST(Canvas, GammaRamp)
{
	for (float gamma : { 1.0f, 0.5f, 2.2f, 3.0f })
	{
		BYTE ramp[256];
		DCanvas::CalcGamma(gamma, ramp);
		for (int i = 0; i < 256; i++)
		{
			// The result is cut to a whole number, not rounded: for gamma 0.5, step 128 gives 255
			// * (128 / 255)^2 = 64.25, stored as 64.
			ASSERT_EQ(ramp[i], BYTE(int(255.0 * pow(i / 255.0, 1.0 / gamma)))) << "gamma " << gamma << " step " << i;
		}
		EXPECT_EQ(ramp[0], 0);
		EXPECT_EQ(ramp[255], 255);
	}
	BYTE ramp[256];
	DCanvas::CalcGamma(1.0f, ramp);
	for (int i = 0; i < 256; i++) ASSERT_EQ(ramp[i], i) << "gamma 1 is the identity";

	// A negative gamma lifts every step to 255 or beyond: the ramp stops at white.
	for (float gamma : { -1.0f, -2.2f })
	{
		// With gamma -1 step 128 works out to about 508 and step 0 to infinity, so the limit must
		// be applied before the value is narrowed to a byte.
		DCanvas::CalcGamma(gamma, ramp);
		for (int i = 0; i < 256; i++) ASSERT_EQ(ramp[i], 255) << "gamma " << gamma << " step " << i;
	}
}

TEST(Canvas, AbstractClassesCannotBeMadeByTheRegistry)
{
	// The class registry has to be set up before classes are asked to make objects.
	PClass::StaticInit();
	EXPECT_THROW(RUNTIME_CLASS(DCanvas)->CreateNew(), CRecoverableError);
	EXPECT_THROW(RUNTIME_CLASS(DFrameBuffer)->CreateNew(), CRecoverableError);
	DObject *obj = RUNTIME_CLASS(DSimpleCanvas)->CreateNew();
	EXPECT_TRUE(obj->IsA(RUNTIME_CLASS(DSimpleCanvas)));
	EXPECT_FALSE(static_cast<DSimpleCanvas *>(obj)->IsValid()) << "a registry-made canvas owns nothing";
	obj->ObjectFlags |= OF_DeleteAllowed;
	delete obj;
	EXPECT_TRUE(RUNTIME_CLASS(DDummyFrameBuffer)->IsDescendantOf(RUNTIME_CLASS(DCanvas)));
}

TEST(Canvas, PlaceholderScreenAnswersSizesOnly)
{
	DDummyFrameBuffer *dummy = new DDummyFrameBuffer(800, 600);
	EXPECT_EQ(dummy->GetWidth(), 800);
	EXPECT_EQ(dummy->GetHeight(), 600);
	EXPECT_EQ(dummy->GetTrueHeight(), 600);
	// The placeholder has no pixels, so Lock reports no loss and leaves it unlocked; the Unlock at
	// the end must then cope with having nothing to release.
	EXPECT_FALSE(dummy->Lock(true));
	EXPECT_EQ(dummy->GetBuffer(), nullptr);
	EXPECT_FALSE(dummy->IsLocked());
	EXPECT_EQ(dummy->GetPalette(), nullptr);
	EXPECT_TRUE(dummy->SetGamma(1.7f));
	// No display is there to take the gamma, yet the call succeeds and the value is kept for
	// reading back.
	EXPECT_EQ(dummy->StoredGamma, 1.7f);
	EXPECT_EQ(dummy->GetPageCount(), 0);
	EXPECT_FALSE(dummy->IsFullscreen());
	EXPECT_FALSE(dummy->Begin2D(false));
	EXPECT_EQ(dummy->GetPixelDoubling(), 0);
	EXPECT_EQ(dummy->CreateTexture(nullptr, false), nullptr);
	EXPECT_EQ(dummy->CreatePalette(nullptr), nullptr);
	dummy->Unlock();
	DeleteCanvas(dummy);
}

TEST_F(ScreenTest, TickerDotsOnTheBottomRow)
{
	int (*savedGetTime)(bool) = I_GetTime;
	I_GetTime = GetFakeTic;
	SetVar("ticker", "1");

	struct Case { int now; int dots; };
	// The dots are the tics since the last drawing, at most 20: 5 - 0 = 5, 5 - 5 = 0, 100 - 5 = 95
	// cut to 20, and 103 - 100 = 3. The last row shows that the real tic was stored, not the
	// capped one.
	static const Case cases[] = { { 5, 5 }, { 5, 0 }, { 100, 20 }, { 103, 3 } };
	fake->LastTic() = 0;
	for (const Case &c : cases)
	{
		FakeTic = c.now;
		fake->Lock(true);
		BYTE *row = fake->GetBuffer() + 3 * fake->GetPitch();
		// 0x33 is neither the lit nor the dark dot value, so pixels that were not drawn can be
		// told from both.
		memset(fake->GetBuffer(), 0x33, size_t(fake->GetPitch()) * 4);
		fake->DrawRateStuff();
		for (int x = 0; x < 64; x++)
		{
			// Dots sit on the even columns below 40. With 5 dots, columns 0 to 8 are lit and 10 to
			// 38 are dark; odd columns keep the background.
			BYTE want = (x & 1) || x >= 40 ? 0x33 : x < c.dots * 2 ? 0xff : 0x00;
			ASSERT_EQ(row[x], want) << "tic " << c.now << " pixel " << x;
		}
		ASSERT_EQ(fake->GetBuffer()[2 * fake->GetPitch()], 0x33) << "only the bottom row";
		fake->Unlock();
	}
	SetVar("ticker", "0");
	I_GetTime = savedGetTime;
}

namespace
{
uint32_t FakeMs;
uint32_t GetFakeMs()
{
	return FakeMs;
}
}

TEST_F(ScreenTest, FrameRateCounter)
{
	// The replaced clock makes the frame times exact; handing over nullptr at the end takes it
	// away again.
	I_SetMSClock(GetFakeMs);
	SetVar("vid_fps", "1");
	// The accessors return references, which lets the test put the counters at a known start.
	fake->LastMs() = 0;
	fake->LastSecond() = 0;
	fake->FrameCount() = 0;

	// Four frames in the first second, then one in the third: 4 frames over 2 seconds.
	for (uint32_t ms : { 100u, 300u, 500u, 900u })
	{
		FakeMs = ms;
		fake->DrawRateStuff();
	}
	EXPECT_EQ(fake->FrameCount(), 4);
	FakeMs = 2100;
	fake->DrawRateStuff();
	EXPECT_EQ(fake->LastSecond(), 2);
	// The frame that crosses into the new second is itself the first one counted there.
	EXPECT_EQ(fake->FrameCount(), 1) << "counting starts again in the new second";
	EXPECT_EQ(fake->LastMs(), 2100);

	// A clock reading earlier than the last frame's counts nothing but is stored.
	FakeMs = 2000;
	fake->DrawRateStuff();
	EXPECT_EQ(fake->FrameCount(), 1);
	EXPECT_EQ(fake->LastMs(), 2000);

	SetVar("vid_fps", "0");
	I_SetMSClock(nullptr);
}

TEST(Canvas, PaletteTesterShowsTheStandardTranslations)
{
	// Standard table k moves every colour k + 1 up, so each number shows which table it used.
	R_DeinitTranslationTables();
	for (int k = 0; k < 8; ++k)
	{
		// PushIdentityTable returns the index of the table it added. The cast to BYTE below wraps,
		// so colour 255 in table 7 becomes 263 - 256 = 7.
		FRemapTable *table = translationtables[TRANSLATION_Standard][PushIdentityTable(TRANSLATION_Standard)];
		for (int c = 0; c < 256; ++c) table->Remap[c] = BYTE(c + k + 1);
	}
	// 16 squares of 7 pixels make 112 each way, so the whole palette just fits.
	FakeScreen *fake = new FakeScreen(112, 112);
	screen = fake;

	// Each row: the value set, and how far the colours are moved (0: the palette itself); a
	// number past 9 keeps the translation before it.
	struct Case { const char *value; int shift; };
	// Values 2 to 9 show standard tables 0 to 7, so "9" uses table 7 and moves the colours by 8.
	// "12" follows "9" on purpose: it must still show a shift of 8.
	static const Case cases[] = { { "1", 0 }, { "2", 1 }, { "9", 8 }, { "12", 8 }, { "5", 4 }, { "1", 0 } };
	for (const Case &c : cases)
	{
		SetVar("vid_showpalette", c.value);
		fake->Lock(true);
		memset(fake->GetBuffer(), 0, size_t(fake->GetPitch()) * 112);
		fake->DrawRateStuff();
		// Every colour is a square of 7 x 7 pixels: colour 16y + x at column x, row y.
		int wrong = 0;
		// Stopping at the first wrong colour keeps one bad translation from printing 256 failures.
		for (int color = 0; color < 256 && wrong == 0; ++color)
		{
			// Samples the centre of the square: colour 200 is row 12, column 8, so the pixel read
			// is x = 59, y = 87.
			BYTE got = fake->GetBuffer()[(7 * (color / 16) + 3) * fake->GetPitch() + 7 * (color % 16) + 3];
			if (got != BYTE(color + c.shift)) wrong++;
			EXPECT_EQ(got, BYTE(color + c.shift)) << "vid_showpalette " << c.value << " colour " << color;
		}
		fake->Unlock();
	}
	SetVar("vid_showpalette", "0");
	screen = nullptr;
	DeleteCanvas(fake);
	R_DeinitTranslationTables();
}

TEST_F(ScreenTest, SettingsReachTheScreen)
{
	SetVar("vid_vsync", "1");
	EXPECT_TRUE(fake->VSync);
	SetVar("vid_vsync", "0");
	EXPECT_FALSE(fake->VSync);
	// The calls are counted from here, so earlier refresh calls do not matter.
	int calls = fake->RefreshCalls;
	SetVar("vid_refreshrate", "75");
	EXPECT_EQ(fake->RefreshCalls, calls + 1);
	SetVar("vid_refreshrate", "0");

	// Puts the remembered blend in a known state, so that the next V_SetBlend is a change and
	// reaches the screen.
	V_ForceBlend(0, 0, 0, 0);
	V_SetBlend(200, 100, 50, 128);
	// 200, 100 and 50 are 0xC8, 0x64 and 0x32; the strength 128 travels apart from the colour, in
	// FlashAmount.
	EXPECT_EQ(uint32_t(fake->FlashColor), 0x00C86432u) << "the flash colour has alpha 0";
	EXPECT_EQ(fake->FlashAmount, 128);
	int flashes = fake->FlashCalls;
	V_SetBlend(200, 100, 50, 128);
	EXPECT_EQ(fake->FlashCalls, flashes) << "no change, no call";
	V_ForceBlend(0, 0, 0, 0);
}

// Console commands and variable callbacks run as they do once the engine has started.
using VideoConsoleTest = testsupport::StartedConsoleTest;

TEST_F(VideoConsoleTest, DimAmountIsClamped)
{
	struct Case { const char *set; float got; };
	// Any negative amount becomes exactly -1, the value that hands the choice to the game, and
	// anything above 1 becomes 1.
	static const Case cases[] = {
		{ "-0.5", -1.f }, { "1.5", 1.f }, { "-1", -1.f }, { "0.25", 0.25f }, { "-7", -1.f }, { "1", 1.f },
	};
	for (const Case &c : cases)
	{
		SetVar("dimamount", c.set);
		EXPECT_EQ(GetFloat("dimamount"), c.got) << "set to " << c.set;
	}
	SetVar("dimamount", "-1");
	// These settings are expected to hold their defaults here, so a test that changes one has to
	// put it back.
	EXPECT_EQ(GetInt("dimcolor"), 0xFFD700);
	EXPECT_EQ(GetInt("vid_defwidth"), 640);
	EXPECT_EQ(GetInt("vid_defheight"), 480);
	EXPECT_EQ(GetInt("vid_defbits"), 8);
}

// Each row: a screen size, the settings vid_aspect, vid_nowidescreen and vid_tft, the ratio used
// and the ratio measured.
struct RatioCase { int w, h, aspect; bool nowide, tft; int ratio, measured; };
// Ratio codes as the sizes show them: 0 is 4:3, 1 is 16:9, 2 is 16:10, 3 is 17:10 and 4 is 5:4.
// The vid_aspect numbers differ: 3 forces code 0, 5 forces code 3, and 6 is ignored. 1280 x 1024
// counts as 5:4 only with vid_tft on, and vid_nowidescreen turns 16:9 into 4:3 but leaves 5:4
// alone.
static const RatioCase ratioCases[] = {
	{ 1920, 1080, 0, false, true, 1, 1 }, { 1280, 720, 0, false, true, 1, 1 }, { 854, 480, 0, false, true, 1, 1 },
	{ 1360, 800, 0, false, true, 3, 3 }, { 1280, 800, 0, false, true, 2, 2 }, { 1680, 1050, 0, false, true, 2, 2 },
	{ 320, 200, 0, false, true, 0, 0 }, { 640, 400, 0, false, true, 0, 0 }, { 640, 480, 0, false, true, 0, 0 },
	{ 1280, 1024, 0, false, true, 4, 4 }, { 1280, 1024, 0, false, false, 0, 0 }, { 800, 600, 0, false, true, 0, 0 },
	{ 1920, 1080, 3, false, true, 0, 1 }, { 640, 480, 5, false, true, 3, 0 }, { 640, 480, 1, false, true, 1, 0 },
	{ 640, 480, 2, false, true, 2, 0 }, { 640, 480, 4, false, true, 4, 0 }, { 1920, 1080, 6, false, true, 1, 1 },
	{ 1920, 1080, 0, true, true, 0, 1 }, { 1280, 1024, 0, true, true, 4, 4 }, { 1280, 1024, 0, true, false, 0, 0 },
	{ 1920, 1080, 1, true, true, 0, 1 },
};

TEST(VideoModes, AspectRatioPerResolution)
{
	for (const RatioCase &c : ratioCases)
	{
		SetVar("vid_aspect", std::to_string(c.aspect).c_str());
		SetVar("vid_nowidescreen", c.nowide ? "1" : "0");
		SetVar("vid_tft", c.tft ? "1" : "0");
		// No ratio has code -1, so a call that failed to write the measured ratio would be
		// noticed.
		int measured = -1;
		EXPECT_EQ(CheckRatio(c.w, c.h, &measured), c.ratio)
			<< c.w << "x" << c.h << " aspect " << c.aspect << " nowide " << c.nowide << " tft " << c.tft;
		EXPECT_EQ(measured, c.measured) << c.w << "x" << c.h;
	}
	SetVar("vid_aspect", "0");
	SetVar("vid_nowidescreen", "0");
	SetVar("vid_tft", "1");
}

// A status bar that counts how often it hears that the screen changed shape.
class ShapeCountingBar : public DBaseStatusBar
{
public:
	ShapeCountingBar() : DBaseStatusBar(0) {}
	void ScreenSizeChanged() override
	{
		// The base class still does its own work, so the bar reacts as a real one would and is
		// merely counted.
		DBaseStatusBar::ScreenSizeChanged();
		changes++;
	}
	int changes = 0;
};

// Forcing a ratio, or taking the force away, reshapes the view and the status bar at once rather
// than at the next mode change.
TEST(VideoModes, ForcedRatioReshapesTheViewAndTheBar)
{
	FBaseCVar::EnableCallbacks();
	ShapeCountingBar *bar = new ShapeCountingBar;
	DBaseStatusBar *savedBar = StatusBar;
	StatusBar = bar;
	int expected = 0;
	for (const char *name : { "vid_aspect", "vid_nowidescreen" })
	{
		for (const char *value : { "1", "0" })
		{
			// Cleared before each change, so that a request left from the previous round cannot
			// pass for a new one.
			setsizeneeded = false;
			SetVar(name, value);
			EXPECT_TRUE(setsizeneeded) << name << " " << value;
			// The running total demands exactly one notice per change, 1 to 4 over the two
			// variables.
			EXPECT_EQ(bar->changes, ++expected) << name << " " << value;
		}
	}
	// The old bar goes back before this one is destroyed, so StatusBar does not point to a dead
	// object.
	StatusBar = savedBar;
	bar->Destroy();
	setsizeneeded = false;
}

TEST(VideoModes, CleanFactorsPerResolution)
{
	// Each row: a screen size, the clean factor and sizes, the reduced factor and sizes.
	struct Case { int w, h, fac, cw, ch, fac1, cw1, ch1; };
	// The sizes are the screen divided by the factor, rounded down: 1024 / 3 = 341 and 768 / 3 =
	// 256. The reduced factor may equal the clean one, as at 800 x 600 and from 1920 x 1080 up.
	static const Case cases[] = {
		{ 320, 200, 1, 320, 200, 1, 320, 200 },
		{ 640, 480, 2, 320, 240, 1, 640, 480 },
		{ 800, 600, 2, 400, 300, 2, 400, 300 },
		{ 850, 480, 2, 425, 240, 2, 425, 240 },
		{ 1024, 768, 3, 341, 256, 2, 512, 384 },
		{ 1280, 800, 4, 320, 200, 3, 426, 266 },
		{ 1280, 1024, 4, 320, 256, 3, 426, 341 },
		{ 1600, 1200, 5, 320, 240, 3, 533, 400 },
		{ 1920, 1080, 4, 480, 270, 4, 480, 270 },
		{ 2560, 1440, 6, 426, 240, 6, 426, 240 },
		{ 3840, 2160, 9, 426, 240, 9, 426, 240 },
	};
	for (const Case &c : cases)
	{
		V_SetCleanScales(c.w, c.h);
		EXPECT_EQ(CleanXfac, c.fac) << c.w << "x" << c.h;
		EXPECT_EQ(CleanYfac, c.fac) << c.w << "x" << c.h;
		EXPECT_EQ(CleanWidth, c.cw) << c.w << "x" << c.h;
		EXPECT_EQ(CleanHeight, c.ch) << c.w << "x" << c.h;
		EXPECT_EQ(CleanXfac_1, c.fac1) << c.w << "x" << c.h;
		EXPECT_EQ(CleanYfac_1, c.fac1) << c.w << "x" << c.h;
		EXPECT_EQ(CleanWidth_1, c.cw1) << c.w << "x" << c.h;
		EXPECT_EQ(CleanHeight_1, c.ch1) << c.w << "x" << c.h;
	}

	int x, y, ax, px;
	// 1920 at 16:9 counts as 1440 wide, and 1440 / 320 = 4.5 gives 4; uncorrected, 1920 / 320
	// gives 6. The height allows 1080 / 200 = 5, so the width sets the limit.
	V_CalcCleanFacs(320, 200, 1920, 1080, &x, &y, &ax, &px);
	EXPECT_EQ(ax, 4) << "aspect-corrected width 1440";
	EXPECT_EQ(px, 6);
	// The last two outputs may be left out.
	V_CalcCleanFacs(320, 200, 1920, 1080, &x, &y);
	EXPECT_EQ(x, 4);
	EXPECT_EQ(y, 4);
	// The scales are globals, so they are put back to the plain 320 x 200 state for later tests.
	V_SetCleanScales(320, 200);
}

TEST_F(VideoConsoleTest, CleanCommandPrintsTheFactors)
{
	V_SetCleanScales(1920, 1080);
	EXPECT_EQ(RunConsole("clean"), "CleanXfac: 4\nCleanYfac: 4\n");
	V_SetCleanScales(320, 200);
}

TEST(VideoModes, RatioTableOfTheSizes)
{
	// Rows follow the ratio codes 0 to 4. In row 1 the width grows by 4/3, from 960 to 1280, while
	// the second and fourth columns shrink by 3/4: 600 to 450 and 48 to 36.
	static const int expected[5][4] = {
		{ 960, 600, 0, 48 }, { 1280, 450, 0, 36 }, { 1152, 500, 0, 40 }, { 1224, 471, 0, 37 }, { 960, 640, 425984, 45 },
	};
	for (int r = 0; r < 5; r++)
		for (int c = 0; c < 4; c++)
			EXPECT_EQ(BaseRatioSizes[r][c], expected[r][c]) << "ratio " << r << " column " << c;
}

TEST_F(VideoConsoleTest, SetModeCommand)
{
	EXPECT_EQ(RunConsole("vid_setmode"), "Usage: vid_setmode <width> <height> <mode>\n");
	// The commands below leave out the depth, so the message is expected to show the current one.
	int bits = DisplayBits;
	EXPECT_EQ(RunConsole("vid_setmode 12345 7"), "Unknown resolution 12345 x 7 x " + std::to_string(bits) + "\n");
	EXPECT_FALSE(setmodeneeded);

	FakeVideo video;
	IVideo *savedVideo = Video;
	Video = &video;
	// The same answer is expected with a mode list present, since 12345 x 7 is not in it.
	EXPECT_EQ(RunConsole("vid_setmode 12345 7"), "Unknown resolution 12345 x 7 x " + std::to_string(bits) + "\n");

	// During start-up the console keeps commands for later, so the command runs directly here.
	gamestate = GS_STARTUP;
	FCommandLine args("vid_setmode 640 480 8");
	EXPECT_EQ(CaptureConsole([&] { Cmd_vid_setmode(args, nullptr, 0); }), "") << "accepted silently during start-up";
	EXPECT_FALSE(setmodeneeded) << "but not applied";
	gamestate = GS_FULLCONSOLE;
	RunConsole("vid_setmode 640 480 8");
	// The command just records the wanted mode and raises this flag; the switch itself is not made
	// here.
	EXPECT_TRUE(setmodeneeded);
	EXPECT_EQ(NewWidth, 640);
	EXPECT_EQ(NewHeight, 480);
	EXPECT_EQ(NewBits, 8);
	// FakeVideo is a local object, so the global must stop pointing to it before the test ends.
	// Clearing the flag afterwards keeps the request from being carried out later.
	Video = savedVideo;
	setmodeneeded = false;
}

TEST(VideoModes, SetResolutionTakesTheClosestModeOrKeepsTheCurrentOne)
{
	ASSERT_EQ(screen, nullptr);
	FakeVideo video;
	IVideo *savedVideo = Video;
	Video = &video;

	// FakeVideo lists nothing for 32 bits, and with no screen yet there is no current mode to fall
	// back on.
	EXPECT_FALSE(Video->SetResolution(333, 222, 32)) << "nothing listed and no current mode";
	EXPECT_EQ(screen, nullptr);

	// 1000 x 700 is off by 24 and 68 from 1024 x 768 but by 200 and 100 from 800 x 600, so the
	// larger mode is chosen.
	ASSERT_TRUE(Video->SetResolution(1000, 700, 8));
	ASSERT_NE(screen, nullptr);
	EXPECT_EQ(screen->GetWidth(), 1024);
	EXPECT_EQ(screen->GetHeight(), 768);
	EXPECT_EQ(static_cast<FakeScreen *>(screen)->LastGamma, 1.f) << "the new screen gets the gamma setting";
	EXPECT_EQ(DisplayWidth, 1024);
	EXPECT_EQ(DisplayHeight, 768);
	EXPECT_EQ(DisplayBits, 8);
	EXPECT_EQ(CleanXfac, 3);
	EXPECT_EQ(CleanXfac_1, 2);

	// Success here means that a screen is in place, not that the request was met: size and depth
	// stay at 1024 x 768 x 8.
	ASSERT_TRUE(Video->SetResolution(333, 222, 32)) << "an unlisted mode falls back to the current one";
	EXPECT_EQ(screen->GetWidth(), 1024);
	EXPECT_EQ(DisplayBits, 8);

	video.Fail = true;
	// Comparing the pointer is enough, because the fake returns before deleting the old screen
	// when it is told to fail.
	DFrameBuffer *kept = screen;
	EXPECT_FALSE(V_DoModeSetup(1920, 1080, 8)) << "the platform made no frame buffer";
	EXPECT_EQ(screen, kept);

	V_Shutdown();
	EXPECT_EQ(screen, nullptr);
	Video = savedVideo;
	V_SetCleanScales(320, 200);
}

// A renderer that counts the mode changes it hears of.
class ModeCountingRenderer : public testsupport::NoViewRenderer
{
public:
	void OnModeSet() override { modeSets++; }
	int modeSets = 0;
};

// A new mode tells the renderer, readies the fonts' glyphs for the new screen, and lets the next
// frame's blend reach the new screen even when it is the blend the old screen showed.
TEST(VideoModes, ModeSetupPreparesTheNewScreen)
{
	ASSERT_EQ(screen, nullptr);
	FakeVideo video;
	IVideo *savedVideo = Video;
	Video = &video;
	FRenderer *savedRenderer = Renderer;
	// Palette, lumps and texture manager are made ready in this order before the font, whose glyph
	// is found among the textures.
	testsupport::SetColorTestPalette();
	TempDir dir;
	testsupport::LoadFontTestWad(dir, {});
	TexMan.Init();
	// The name must match the font's pattern below: 'A' is 65, and "TFNT%03d" makes that TFNT065.
	TexMan.AddTexture(new testsupport::TestTexture({ { 0x30, 0x30 }, { 0x30, 0x30 } }, "TFNT065"));
	// The font covers 'A' and 'B' but only 'A' has a texture, hence one native texture later. The
	// pointer is not kept, because V_Shutdown destroys the fonts.
	new FFont("ModeTestFont", "TFNT%03d", 'A', 2, 'A', -1);
	{
		ModeCountingRenderer renderer;
		V_ForceBlend(255, 0, 0, 64);
		ASSERT_TRUE(V_DoModeSetup(640, 480, 8));
		// The cast holds because FakeVideo makes its frame buffers of this class.
		NativeCountingScreen *fake = static_cast<NativeCountingScreen *>(screen);
		EXPECT_EQ(renderer.modeSets, 1);
		EXPECT_EQ(fake->natives, 1) << "the glyph of 'A' was readied for the screen";
		int calls = fake->FlashCalls;
		// Repeating a blend normally makes no call, as SettingsReachTheScreen checks, so the one
		// extra call shows that the mode change made the engine forget what it last sent.
		V_SetBlend(255, 0, 0, 64);
		EXPECT_EQ(fake->FlashCalls, calls + 1) << "the unchanged blend reaches the new screen";
		EXPECT_EQ(fake->FlashAmount, 64);
		// Screen and fonts go while the renderer and the textures still exist; the textures are
		// deleted further down.
		V_Shutdown();
	}
	Renderer = savedRenderer;
	V_ForceBlend(0, 0, 0, 0);
	TexMan.DeleteAll();
	Wads.DeleteAll();
	Video = savedVideo;
	V_SetCleanScales(320, 200);
}

TEST_F(VideoConsoleTest, ListAdapters)
{
	IVideo *saved = Video;
	Video = nullptr;
	// Without a video service the command must print nothing and must not use the null pointer.
	EXPECT_EQ(RunConsole("vid_listadapters"), "");
	FakeVideo video;
	Video = &video;
	EXPECT_EQ(RunConsole("vid_listadapters"), "Multi-monitor support unavailable.\n");
	Video = saved;
}

TEST(Translucency, TablesAgainstTheirFormulas)
{
	PalEntry pal[256];
	for (int i = 0; i < 256; i++)
	{
		// Odd multipliers spread the values: red, green and blue each take all 256 levels once, in
		// different orders, so swapped channels would show up.
		pal[i] = PalEntry(BYTE((i * 67) & 255), BYTE((i * 131 + 7) & 255), BYTE(255 - i));
	}
	BuildTransTable(pal);

	// RGB32k: the nearest of entries 1-254 to the widened 5-bit colour, by plain search here.
	for (int r = 0; r < 32; r++)
	{
		for (int g = 0; g < 32; g++)
		{
			for (int b = 0; b < 32; b++)
			{
				// Widens five bits to eight so that both ends are reached: 0 stays 0, 16 gives 132
				// and 31 gives 248 + 7 = 255.
				int R = r * 8 + r / 4, G = g * 8 + g / 4, B = b * 8 + b / 4;
				int best = 1, bestdist = 1 << 30;
				// Entries 0 and 255 are never candidates, even when they are closer.
				for (int i = 1; i < 255; i++)
				{
					int d = (R - pal[i].GetRed()) * (R - pal[i].GetRed()) + (G - pal[i].GetGreen()) * (G - pal[i].GetGreen()) +
						(B - pal[i].GetBlue()) * (B - pal[i].GetBlue());
					// The strict comparison keeps the lowest index on a tie, and the table must
					// break ties the same way.
					if (d < bestdist) { bestdist = d; best = i; }
				}
				ASSERT_EQ(RGB32k.RGB[r][g][b], best) << "colour " << r << "," << g << "," << b;
				// All is the same table seen as a flat array, with red in the top five bits of the
				// index and blue in the lowest.
				ASSERT_EQ(RGB32k.All[r * 1024 + g * 32 + b], best);
			}
		}
	}

	for (int w = 0; w <= 64; w++)
	{
		for (int i = 0; i < 256; i++)
		{
			// Weight 64 turns 255 into 1020, which still fits in a ten-bit field. Each division
			// rounds down, so the expected value must divide in the same order.
			uint32_t red = uint32_t(pal[i].GetRed() * w / 16), green = uint32_t(pal[i].GetGreen() * w / 16),
				blue = uint32_t(pal[i].GetBlue() * w / 16);
			// The fields lie in the order red, blue, green from the top, not red, green, blue; the
			// lookup further down depends on that.
			uint32_t packed = (red << 20) | (blue << 10) | green;
			ASSERT_EQ(Col2RGB8[w][i], packed) << "weight " << w << " index " << i;
			uint32_t ired = uint32_t((255 - pal[i].GetRed()) * w / 16), igreen = uint32_t((255 - pal[i].GetGreen()) * w / 16),
				iblue = uint32_t((255 - pal[i].GetBlue()) * w / 16);
			// The mask clears bits 20 and 10, the lowest bits of the red and blue fields.
			ASSERT_EQ(Col2RGB8_Inverse[w][i], ((ired << 20) | (iblue << 10) | igreen) & 0x3FEFFBFF) << "weight " << w << " index " << i;
			// Clears the same two bits, except at weights 0 and 64, where the full-precision
			// values are used.
			uint32_t less = (w == 0 || w == 64) ? packed : packed & ~((1u << 20) | (1u << 10));
			ASSERT_EQ(Col2RGB8_LessPrecision[w][i], less) << "weight " << w << " index " << i;
		}
	}
	// This compares addresses: rows 0 and 64 are the very rows of Col2RGB8, not copies.
	EXPECT_EQ(Col2RGB8_LessPrecision[0], Col2RGB8[0]);
	EXPECT_EQ(Col2RGB8_LessPrecision[64], Col2RGB8[64]);

	// A blend through the tables is the index of the mixed colour's top five bits per channel.
	for (int fg = 0; fg < 256; fg += 17)
	{
		// Steps of 17 and 29 sample the pairs of colours and keep the test short.
		for (int bg = 3; bg < 256; bg += 29)
		{
			for (int w : { 0, 16, 32, 48, 63, 64 })
			{
				// The two weights add up to 64, so a channel sums to at most 1020 and does not
				// carry into its neighbour. The constant sets the low five bits of each field.
				uint32_t c = (Col2RGB8[w][fg] + Col2RGB8[64 - w][bg]) | 0x01F07C1F;
				int r = (pal[fg].GetRed() * w / 16 + pal[bg].GetRed() * (64 - w) / 16) >> 5;
				int g = (pal[fg].GetGreen() * w / 16 + pal[bg].GetGreen() * (64 - w) / 16) >> 5;
				int b = (pal[fg].GetBlue() * w / 16 + pal[bg].GetBlue() * (64 - w) / 16) >> 5;
				// Shifting by 15 lays red's top five bits over blue's set low bits, red's set low
				// bits over green's top bits, and blue's top bits over green's set low bits. The
				// AND thus leaves red, green and blue side by side as a 15-bit index.
				ASSERT_EQ(RGB32k.All[c & (c >> 15)], RGB32k.RGB[r][g][b]) << fg << " over " << bg << " at " << w;
			}
		}
	}
}

// Video start-up over a lump directory holding a palette.
class VideoInitTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string pal(768, '\0');
		// The bytes wrap at 256. Entry 1 is made of bytes 3, 4 and 5, that is red 21, green 28 and
		// blue 35, which the start-up test checks.
		for (int i = 0; i < 768; i++) pal[i] = char(i * 7);
		TArray<FString> files;
		files.Push(FString(dir.AddFile("game.wad", BuildWad({ { "PLAYPAL", pal } })).c_str()));
		Wads.InitMultipleFiles(files);
		savedArgs = Args;
	}
	void TearDown() override
	{
		// Runs even where a test has already shut video down, so V_Shutdown must accept having
		// nothing left to release.
		V_Shutdown();
		Args = savedArgs;
		Wads.DeleteAll();
	}
	void StartWith(std::vector<const char *> args)
	{
		Args = new DArgs;
		// The first argument stands for the program's name; the options follow it.
		Args->AppendArg("tarvel");
		for (const char *a : args) Args->AppendArg(a);
		V_Init(false);
	}

	TempDir dir;
	DArgs *savedArgs;
};

TEST_F(VideoInitTest, PlaceholderScreenSizeFromTheCommandLine)
{
	struct Case { std::vector<const char *> args; int w, h; };
	// With neither option the size is 640 x 480. One option alone fixes the other side at 4:3, 800
	// * 3 / 4 = 600, while two options are taken as given, whatever their shape.
	const Case cases[] = {
		{ {}, 640, 480 },
		{ { "-width", "800" }, 800, 600 },
		{ { "-height", "600" }, 800, 600 },
		{ { "-width", "1000", "-height", "300" }, 1000, 300 },
	};
	for (const Case &c : cases)
	{
		StartWith(c.args);
		ASSERT_NE(screen, nullptr);
		EXPECT_TRUE(screen->IsA(RUNTIME_CLASS(DDummyFrameBuffer)));
		EXPECT_EQ(screen->GetWidth(), c.w) << "with " << c.args.size() << " arguments";
		EXPECT_EQ(screen->GetHeight(), c.h) << "with " << c.args.size() << " arguments";
		// Each round needs its own start-up without a screen, so that the size cannot come from
		// the round before.
		V_Shutdown();
		EXPECT_EQ(screen, nullptr);
	}

	// The palette and the tables were made on the way.
	EXPECT_EQ(GPalette.Entries[1].GetRed(), 21);
	// At weight 16 the factor 16 / 16 leaves the channels unchanged, so the entry shows the
	// palette bytes themselves, with blue in the middle field.
	EXPECT_EQ(Col2RGB8[16][1], uint32_t(21 << 20) | uint32_t(35 << 10) | 28u);
}

TEST_F(VideoInitTest, RestartHandsThePaletteToTheScreen)
{
	// Not deleted by this test: once it is the global screen, V_Shutdown in TearDown disposes of
	// it.
	FakeScreen *fake = new FakeScreen(32, 32);
	screen = fake;
	V_Init(true);
	EXPECT_EQ(screen, fake) << "a restart keeps the screen";
	EXPECT_EQ(fake->PaletteUpdates, 1);
	EXPECT_EQ(memcmp(fake->Palette, GPalette.Entries, sizeof(fake->Palette)), 0);
}

namespace
{

// Shutting video down takes the fonts with the screen: nothing is left pointing at glyphs of
// textures that go away after it.
TEST_F(VideoInitTest, ShutdownDestroysTheFonts)
{
	StartWith({});
	// An empty pattern and a count of 0 make a font without glyphs, which is enough to test its
	// removal from both the font list and the global SmallFont.
	SmallFont = new FFont("ShutdownTestFont", "", 0, 0, 0, -1);
	V_Shutdown();
	EXPECT_EQ(screen, nullptr);
	EXPECT_EQ(FFont::FindFont("ShutdownTestFont"), nullptr);
	EXPECT_EQ(SmallFont, nullptr);
}

}

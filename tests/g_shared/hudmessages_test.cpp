// HUD messages: where the constructor and Draw put a block of text with and without a HUD size,
// the phases of the four kinds tic by tic, the type-on reveal with colour escapes, golden frames
// of every kind at its fade and type-on steps, bounded and never-formatted texts, and the save
// record at the current and at older versions.

#include <gtest/gtest.h>

#include <math.h>
#include <algorithm>
#include <string.h>
#include <memory>
#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/canvas2d.h"
#include "support/fontlumps.h"
#include "support/goldenpng.h"
#include "support/menufixture.h"

#include "c_cvars.h"
#include "dobjgc.h"
#include "g_save.h"
#include "hudmessages.h"
#include "v_font.h"
#include "v_text.h"
#include "v_video.h"
#include "w_wad.h"

EXTERN_CVAR(Int, con_scaletext);

using namespace testsupport;

namespace
{

struct DrawCall
{
	int line, x, y;
	bool clean;
	int hudheight;
};

// A plain message that records where Draw asks each line to go instead of drawing it.
class RecordingMessage : public DHUDMessage
{
public:
	RecordingMessage(FFont *font, const char *text, float x, float y, int hudwidth = 0, int hudheight = 0)
		: DHUDMessage(font, text, x, y, hudwidth, hudheight, CR_UNTRANSLATED, 0)
	{
	}
	void DoDraw(int line, int x, int y, bool clean, int hudheight) override
	{
		calls.push_back({ line, x, y, clean, hudheight });
	}
	std::vector<DrawCall> calls;
};

class HudMessages : public ::testing::Test
{
protected:
	void SetUp() override
	{
		PClass::StaticInit();
		SetColorTestPalette();
		LoadFontTestWad(dir, MenuFontLumps());
		savedSmall = SmallFont;
		font = SmallFont = V_GetFont("SMALLFNT");
		ASSERT_NE(font, nullptr);
		scr = std::make_unique<ScopedScreen>(320, 200);
		V_SetCleanScales(320, 200);
		savedScale = con_scaletext;
		con_scaletext = 0;
		savedVersion = SaveVersion;
		SaveVersion = SAVEVER;
	}
	void TearDown() override
	{
		for (DHUDMessage *msg : made)
		{
			if (!(msg->ObjectFlags & OF_EuthanizeMe)) msg->Destroy();
		}
		made.clear();
		con_scaletext = savedScale;
		SaveVersion = savedVersion;
		scr.reset();
		SmallFont = savedSmall;
		V_ClearFonts();
		Wads.DeleteAll();
	}
	template<class T> T *Keep(T *msg)
	{
		made.push_back(msg);
		return msg;
	}
	// The screen filled with black (a grey of the test palette), so translucent text shows its
	// strength in the greys and the colour cube.
	void Clear()
	{
		(*scr)->Clear(0, 0, 320, 200, 0, 0);
	}

	TempDir dir;
	FFont *font = nullptr, *savedSmall = nullptr;
	std::unique_ptr<ScopedScreen> scr;
	int savedScale = 0, savedVersion = 0;
	std::vector<DHUDMessage *> made;
};

TEST_F(HudMessages, TheConstructorNormalisesTheHorizontalPosition)
{
	struct Case
	{
		float x;
		int hudwidth, hudheight;
		float left;
		bool centerx;
	};
	const Case cases[] = {
		{ 1.5f, 0, 0, 0.5f, true },
		{ 3.f, 0, 0, 0.5f, true },
		{ -1.5f, 0, 0, -0.5f, true },
		{ 0.25f, 0, 0, 0.25f, false },
		{ 1.f, 0, 0, 1.f, false },
		{ -2.5f, 0, 0, 0.5f, true },
		// With a HUD size the first decimal is the alignment; its bit 4 asks for centred lines.
		{ 160.0f, 320, 200, 160.0f, false },
		{ 160.1f, 320, 200, 160.1f, false },
		{ 160.2f, 320, 200, 160.2f, false },
		{ 160.4f, 320, 200, 160.0f, true },
		{ 160.6f, 320, 200, 160.2f, true },
		{ -10.1f, 320, 200, -10.1f, false },
		// Only one HUD size given: none.
		{ 0.5f, 320, 0, 0.5f, false },
	};
	for (const Case &c : cases)
	{
		DHUDMessage *msg = Keep(new DHUDMessage(font, "x", c.x, 0.5f, c.hudwidth, c.hudheight, CR_UNTRANSLATED, 1));
		SCOPED_TRACE(c.x);
		EXPECT_NEAR(msg->Left, c.left, 1e-4);
		EXPECT_EQ(msg->CenterX, c.centerx);
		EXPECT_EQ(msg->HUDWidth, c.hudheight != 0 ? c.hudwidth : 0);
		EXPECT_EQ(msg->HoldTics, 35);
		EXPECT_EQ(msg->Alpha, FRACUNIT);
		EXPECT_EQ(msg->RenderStyle, FRenderStyle(LegacyRenderStyles[STYLE_Translucent]));
	}
}

TEST_F(HudMessages, DrawPlacesTheBlockOnTheScreenAndInTheHUDSize)
{
	struct Case
	{
		const char *title;
		float x, y;
		int hudwidth, hudheight, bottom;
		// Expected line 0 position from the block's size (W, H) and the first line's width (L).
		int (*ex)(int W, int L);
		int (*ey)(int H);
		int hh;
	};
	const Case cases[] = {
		{ "top left", 0, 0, 0, 0, 200, [](int, int) { return 0; }, [](int) { return 0; }, 0 },
		{ "bottom right", 1, 1, 0, 0, 200, [](int W, int) { return 320 - W; }, [](int H) { return 200 - H; }, 0 },
		{ "above a bar", 1, 1, 0, 0, 168, [](int W, int) { return 320 - W; }, [](int H) { return 168 - H; }, 0 },
		{ "centred lines", 1.5f, 0.5f, 0, 0, 200, [](int W, int L) { return int(float(320 - W) * 0.5f) + W / 2 - L / 2; },
			[](int H) { return int(float(200 - H) * 0.5f); }, 0 },
		{ "edge at fractions", -0.5f, -0.25f, 0, 0, 200, [](int, int) { return 160; }, [](int) { return 50; }, 0 },
		{ "hud centred", 160.0f, 100.0f, 320, 200, 200, [](int W, int) { return 160 - W / 2; },
			[](int H) { return 100 - H / 2; }, 200 },
		{ "hud left edge", 160.1f, 100.1f, 320, 200, 200, [](int, int) { return 160; }, [](int) { return 100; }, 200 },
		{ "hud right edge", 160.2f, 100.2f, 320, 200, 200, [](int W, int) { return 160 - W; },
			[](int H) { return 100 - H; }, 200 },
		{ "hud centred lines", 160.4f, 100.0f, 320, 200, 200, [](int W, int L) { return 160 - W / 2 + W / 2 - L / 2; },
			[](int H) { return 100 - H / 2; }, 200 },
		{ "hud stretched above a bar", 10.1f, 10.1f, 320, 200, 168, [](int, int) { return 10; }, [](int) { return 10; },
			200 * 200 / 168 },
		{ "hud not fitted", 10.1f, 10.1f, 320, -200, 168, [](int, int) { return 10; }, [](int) { return 10; }, 200 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.title);
		RecordingMessage *msg = Keep(new RecordingMessage(font, "a long first line\nab", c.x, c.y, c.hudwidth, c.hudheight));
		ASSERT_EQ(msg->NumLines, 2);
		msg->Draw(c.bottom, 1);
		ASSERT_EQ(msg->calls.size(), 2u);
		int L = msg->Lines[0].Width;
		EXPECT_EQ(msg->calls[0].x, c.ex(msg->Width, L));
		EXPECT_EQ(msg->calls[0].y, c.ey(msg->Height));
		EXPECT_EQ(msg->calls[1].y, msg->calls[0].y + font->GetHeight());
		EXPECT_EQ(msg->calls[0].hudheight, c.hh);
		EXPECT_FALSE(msg->calls[0].clean);
	}
}

TEST_F(HudMessages, VisibilityAndTextScalingChangeWhatIsDrawn)
{
	RecordingMessage *msg = Keep(new RecordingMessage(font, "hidden with the view", 0, 0));
	msg->SetVisibility(1);
	msg->Draw(200, 1 | 4);
	EXPECT_TRUE(msg->calls.empty());
	msg->Draw(200, 2);
	EXPECT_EQ(msg->calls.size(), 1u);

	// Scaled console text: clean characters; doubled: wrapped at and drawn into half the screen.
	con_scaletext = 1;
	V_SetCleanScales(640, 400);
	ScopedScreen big(640, 400);
	RecordingMessage *clean = Keep(new RecordingMessage(font, "ab", 1, 1));
	clean->Draw(400, 1);
	ASSERT_EQ(clean->calls.size(), 1u);
	EXPECT_TRUE(clean->calls[0].clean);
	EXPECT_EQ(clean->calls[0].x, 640 - clean->Width * CleanXfac);
	con_scaletext = 2;
	std::string words;
	for (int i = 0; i < 40; ++i) words += "word ";
	RecordingMessage *half = Keep(new RecordingMessage(font, words.c_str(), 1, 1));
	EXPECT_LE(half->Width, 320);
	EXPECT_GT(half->NumLines, 1);
	half->Draw(400, 1);
	EXPECT_EQ(half->calls[0].x, 320 - half->Width);
	EXPECT_EQ(half->calls.back().y + font->GetHeight(), 200);
	half->SetNoWrap(true);
	EXPECT_EQ(half->NumLines, 1);
	V_SetCleanScales(320, 200);
}

// Positions that a damaged save may hold (huge, not a number) saturate instead of wrapping to
// the other side of the screen.
TEST_F(HudMessages, PositionsPastTheRangeOfIntSaturate)
{
	struct Case
	{
		float left, top;
		int x, y;
	};
	const Case cases[] = {
		{ 1e30f, 0.f, INT32_MAX, 0 },
		{ -1e30f, 1e30f, INT32_MAX, INT32_MAX },
		{ NAN, NAN, 0, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.left);
		RecordingMessage *msg = Keep(new RecordingMessage(font, "ab", 0, 0));
		msg->Left = c.left;
		msg->Top = c.top;
		msg->Draw(200, 1);
		ASSERT_EQ(msg->calls.size(), 1u);
		EXPECT_EQ(msg->calls[0].x, c.x);
		EXPECT_EQ(msg->calls[0].y, c.y);
	}
}

// The clip rectangle in screen pixels: the whole screen without one, the HUD size scaled to the
// screen with one, and saturated where a script's rectangle in a tiny HUD size passes int.
TEST_F(HudMessages, TheClipRectangleIsConvertedToScreenPixels)
{
	struct Case
	{
		const char *title;
		int hudwidth, hudheight;
		int cx, cy, cw, ch;
		int left, top, right, bottom;
	};
	const Case cases[] = {
		{ "none", 320, 200, 0, 0, 0, 0, 0, 0, 320, 200 },
		{ "same size", 320, 200, 10, 20, 100, 50, 10, 20, 110, 70 },
		{ "double size", 640, 400, 10, 20, 100, 50, 5, 10, 55, 35 },
		{ "far right", 1, 1, 2000000000, 0, 2000000000, 1, INT32_MAX, 0, INT32_MAX, 200 },
		{ "far left to far right", 1, 1, -2000000000, 0, 2100000000, 1, INT32_MIN, 0, INT32_MAX, 200 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.title);
		DHUDMessage *msg = Keep(new DHUDMessage(font, "ab", 10.1f, 10.1f, c.hudwidth, c.hudheight, CR_WHITE, 1));
		msg->SetClipRect(c.cx, c.cy, c.cw, c.ch, false);
		msg->CalcClipCoords(c.hudheight);
		EXPECT_EQ(msg->ClipLeft, c.left);
		EXPECT_EQ(msg->ClipTop, c.top);
		EXPECT_EQ(msg->ClipRight, c.right);
		EXPECT_EQ(msg->ClipBottom, c.bottom);
	}
}

// Doubled console text on a wide screen is placed in half the screen edge to edge: a message
// at the left edge starts at the left edge, not inside a 4:3 area between bars.
TEST_F(HudMessages, DoubledTextOnAWideScreenReachesTheEdges)
{
	con_scaletext = 2;
	ScopedScreen wide(640, 360);
	DHUDMessage *left = Keep(new DHUDMessage(font, "AB", 0, 0, 0, 0, CR_WHITE, 1));
	DHUDMessage *right = Keep(new DHUDMessage(font, "AB", 1, 0, 0, 0, CR_WHITE, 1));
	const BYTE *pixels = wide->GetBuffer();
	int pitch = wide->GetPitch();
	for (DHUDMessage *msg : { left, right })
	{
		wide->Clear(0, 0, 640, 360, 0, 0);
		msg->Draw(360, 1);
		int first = 640, last = -1;
		for (int y = 0; y < 360; ++y)
		{
			for (int x = 0; x < 640; ++x)
			{
				if (pixels[y * pitch + x] != 0)
				{
					first = std::min(first, x);
					last = std::max(last, x);
				}
			}
		}
		ASSERT_GE(last, 0) << "something was drawn";
		if (msg == left) EXPECT_LT(first, 16);
		else EXPECT_GT(last, 620);
	}
}

// The tic on which each kind leaves each phase, and the tic it is done.
TEST_F(HudMessages, EachKindRunsItsPhases)
{
	struct Case
	{
		const char *title;
		DHUDMessage *(*make)(FFont *);
		std::vector<std::pair<int, int>> states;	// (tic, state after that tic)
		int done;									// tic whose Tick returns true; 0 never
	};
	const Case cases[] = {
		{ "plain 1s", [](FFont *f) -> DHUDMessage * { return new DHUDMessage(f, "m", 0, 0, 0, 0, CR_RED, 1.f); },
			{ { 34, 0 } }, 35 },
		{ "plain forever", [](FFont *f) -> DHUDMessage * { return new DHUDMessage(f, "m", 0, 0, 0, 0, CR_RED, 0.f); },
			{ { 5000, 0 } }, 0 },
		// A negative hold is over at once, not a hold of 0 that lasts forever.
		{ "plain negative hold", [](FFont *f) -> DHUDMessage * { return new DHUDMessage(f, "m", 0, 0, 0, 0, CR_RED, -1.f); },
			{}, 1 },
		// The fade starts on the first tic, 35 tics into its 70 by the hold of -35.
		{ "fade out negative hold", [](FFont *f) -> DHUDMessage * {
			return new DHUDMessageFadeOut(f, "m", 0, 0, 0, 0, CR_RED, -1.f, 2.f); },
			{ { 1, 2 } }, 35 },
		{ "fade out", [](FFont *f) -> DHUDMessage * { return new DHUDMessageFadeOut(f, "m", 0, 0, 0, 0, CR_RED, 1.f, 0.5f); },
			{ { 0, 1 }, { 34, 1 }, { 35, 2 }, { 51, 2 } }, 52 },
		{ "fade out no hold", [](FFont *f) -> DHUDMessage * { return new DHUDMessageFadeOut(f, "m", 0, 0, 0, 0, CR_RED, 0.f, 0.2f); },
			{ { 1, 2 } }, 7 },
		{ "fade out nothing", [](FFont *f) -> DHUDMessage * { return new DHUDMessageFadeOut(f, "m", 0, 0, 0, 0, CR_RED, 0.f, 0.f); },
			{}, 1 },
		{ "fade in and out", [](FFont *f) -> DHUDMessage * {
			return new DHUDMessageFadeInOut(f, "m", 0, 0, 0, 0, CR_RED, 1.f, 0.2f, 0.5f); },
			{ { 0, 0 }, { 6, 0 }, { 7, 1 }, { 41, 1 }, { 42, 2 } }, 59 },
		{ "no fade in", [](FFont *f) -> DHUDMessage * {
			return new DHUDMessageFadeInOut(f, "m", 0, 0, 0, 0, CR_RED, 1.f, 0.f, 0.f); },
			{ { 0, 1 } }, 35 },
		// Two characters at one a tic: three steps for the line, the fourth starts the hold.
		{ "type on", [](FFont *f) -> DHUDMessage * {
			auto *m = new DHUDMessageTypeOnFadeOut(f, "ab", 0, 0, 0, 0, CR_RED, 1 / 35.f, 1.f, 0.f);
			m->TypeOnTime = 1;
			return m; },
			{ { 0, 3 }, { 3, 3 }, { 4, 1 } }, 4 + 35 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.title);
		DHUDMessage *msg = Keep(c.make(font));
		size_t next = 0;
		if (next < c.states.size() && c.states[next].first == 0)
		{
			EXPECT_EQ(msg->State, c.states[next].second);
			next++;
		}
		int limit = c.done != 0 ? c.done : 5000;
		for (int tic = 1; tic <= limit; ++tic)
		{
			bool done = msg->Tick();
			ASSERT_EQ(done, tic == c.done) << "tic " << tic;
			if (next < c.states.size() && c.states[next].first == tic)
			{
				EXPECT_EQ(msg->State, c.states[next].second) << "tic " << tic;
				next++;
			}
		}
		EXPECT_EQ(next, c.states.size());
	}
}

TEST_F(HudMessages, TypingRevealsOneVisibleCharacterAStepWithItsColourEscape)
{
	struct Case
	{
		const char *title;
		const char *text;
		float typeOnTime;			// tics a character; 0: as the constructor makes it from 0 seconds
		std::vector<int> visible;	// LineVisible after each tic of the first line
	};
	const Case cases[] = {
		{ "plain", "abc", 1, { 1, 2, 3, 4 } },
		{ "one-letter escape", "a\034Gbc", 1, { 1, 4, 5, 6 } },
		{ "named escape", "\034[Red]xy", 1, { 7, 8, 9 } },
		{ "two a tic", "abcdef", 0.5f, { 2, 4, 6 } },
		{ "every other tic", "abcdef", 2, { 0, 1, 1, 2 } },
		{ "zero time: ten a tic", "abcdefghijklmnopqrstuvwxyz", 0, { 10, 20 } },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.title);
		DHUDMessageTypeOnFadeOut *msg = Keep(new DHUDMessageTypeOnFadeOut(font, c.text, 0, 0, 0, 0, CR_RED, 0, 1, 1));
		EXPECT_FLOAT_EQ(msg->TypeOnTime, 0.1f);
		if (c.typeOnTime != 0) msg->TypeOnTime = c.typeOnTime;
		for (size_t i = 0; i < c.visible.size(); ++i)
		{
			msg->Tick();
			EXPECT_EQ(msg->LineVisible, c.visible[i]) << "tic " << i + 1;
			EXPECT_EQ(msg->State, 3);
		}
	}

	// Each line costs its length plus one step; after the last the hold begins.
	DHUDMessageTypeOnFadeOut *two = Keep(new DHUDMessageTypeOnFadeOut(font, "ab\ncd", 0, 0, 0, 0, CR_RED, 1 / 35.f, 1, 1));
	two->TypeOnTime = 1;
	ASSERT_EQ(two->NumLines, 2);
	for (int i = 0; i < 3; ++i) two->Tick();
	EXPECT_EQ(two->CurrLine, 0);
	two->Tick();
	EXPECT_EQ(two->CurrLine, 1);
	EXPECT_EQ(two->LineVisible, 1);
	two->Tick();
	two->Tick();
	EXPECT_EQ(two->State, 3);
	two->Tick();
	EXPECT_EQ(two->State, 1);
	EXPECT_EQ(two->Tics, 0);
}

// A text from a map or a peer is copied as it is: never read as a format, cut at the bound.
TEST_F(HudMessages, TextsAreCopiedLiterallyAndBounded)
{
	DHUDMessage *msg = Keep(new DHUDMessage(font, "%s%n%d 100%", 0, 0, 0, 0, CR_RED, 1));
	EXPECT_STREQ(msg->SourceText, "%s%n%d 100%");
	EXPECT_STREQ(msg->Lines[0].Text.GetChars(), "%s%n%d 100%");
	DHUDMessage *none = Keep(new DHUDMessage(font, nullptr, 0, 0, 0, 0, CR_RED, 1));
	EXPECT_STREQ(none->SourceText, "");
	EXPECT_EQ(none->NumLines, 0);

	std::string huge(HUDMSG_MAX_TEXT * 4, 'w');
	for (size_t i = 7; i < huge.size(); i += 8) huge[i] = ' ';
	DHUDMessage *big = Keep(new DHUDMessage(font, huge.c_str(), 0, 0, 0, 0, CR_RED, 1));
	EXPECT_EQ(strlen(big->SourceText), size_t(HUDMSG_MAX_TEXT));
	EXPECT_LE(big->NumLines, int(MAX_BROKEN_LINES));
	// A colour escape cut in half at the bound goes with it.
	std::string escaped(HUDMSG_MAX_TEXT - 1, 'a');
	escaped += "\034G";
	DHUDMessage *cut = Keep(new DHUDMessage(font, escaped.c_str(), 0, 0, 0, 0, CR_RED, 1));
	EXPECT_EQ(strlen(cut->SourceText), size_t(HUDMSG_MAX_TEXT - 1));
}

// Golden frames: each kind at its steps, one message per step, top to bottom.
TEST_F(HudMessages, GoldenFramesOfEveryKindAtItsSteps)
{
	struct Frame
	{
		const char *name;
		DHUDMessage *(*make)(FFont *, float y);
		std::vector<int> tics;
	};
	const Frame frames[] = {
		{ "hud/fadeout", [](FFont *f, float y) -> DHUDMessage * {
			return new DHUDMessageFadeOut(f, "FADING OUT", 0.5f, y, 0, 0, CR_WHITE, 0.f, 1.f); },
			{ 0, 9, 18, 27, 34 } },
		{ "hud/fadeinout", [](FFont *f, float y) -> DHUDMessage * {
			return new DHUDMessageFadeInOut(f, "FADING IN", 0.5f, y, 0, 0, CR_GOLD, 1.f, 1.f, 1.f); },
			{ 1, 9, 18, 27, 35 } },
		{ "hud/typeon", [](FFont *f, float y) -> DHUDMessage * {
			return new DHUDMessageTypeOnFadeOut(f, "TYPED \034[Green]ON\034- AND\nA SECOND LINE", 0.1f, y, 0, 0, CR_RED,
				2 / 35.f, 1.f, 1.f); },
			{ 0, 4, 14, 26, 40 } },
		{ "hud/plain", [](FFont *f, float y) -> DHUDMessage * {
			return new DHUDMessage(f, "PLAIN TEXT\nCENTRED LINES", 1.5f, y, 0, 0, CR_BLUE, 1.f); },
			{ 0, 20 } },
	};
	for (const Frame &frame : frames)
	{
		SCOPED_TRACE(frame.name);
		Clear();
		float y = 0.05f;
		for (int tics : frame.tics)
		{
			DHUDMessage *msg = Keep(frame.make(font, y));
			for (int i = 0; i < tics; ++i) ASSERT_FALSE(msg->Tick());
			msg->Draw(200, 1);
			y += 0.9f / float(frame.tics.size());
		}
		ExpectGoldenCanvas(scr->Get(), frame.name);
	}

	// With a HUD size: the alignments and a clip rectangle that cuts a line.
	Clear();
	const float xs[] = { 160.0f, 160.1f, 160.2f, 160.4f };
	for (int i = 0; i < 4; ++i)
	{
		DHUDMessage *msg = Keep(new DHUDMessage(font, "ALIGNED\nAT 160", xs[i], 30.f + 40 * i, 320, 200, CR_ORANGE, 1));
		msg->Draw(200, 1);
	}
	DHUDMessage *clipped = Keep(new DHUDMessage(font, "CLIPPED ON BOTH SIDES", 20.1f, 180.1f, 320, 200, CR_WHITE, 1));
	clipped->SetClipRect(30, 170, 40, 20, true);
	clipped->Draw(200, 1);
	ExpectGoldenCanvas(scr->Get(), "hud/hudsize");
}

TEST_F(HudMessages, ScreenSizeChangesBreakTheTextAgainAndKeepTheTyping)
{
	std::string words;
	for (int i = 0; i < 30; ++i) words += "word ";
	DHUDMessageTypeOnFadeOut *msg = Keep(new DHUDMessageTypeOnFadeOut(font, words.c_str(), 0, 0, 0, 0, CR_RED, 1 / 35.f, 1, 1));
	msg->TypeOnTime = 1;
	int lines = msg->NumLines;
	for (int i = 0; i < 10; ++i) msg->Tick();
	ScopedScreen wide(1280, 200);
	msg->ScreenSizeChanged();
	EXPECT_LT(msg->NumLines, lines);
	EXPECT_EQ(msg->State, 3);
	EXPECT_EQ(msg->CurrLine, 0);
	EXPECT_EQ(msg->Tics, 10);

	// With a HUD size the lines do not follow the screen.
	DHUDMessage *fixed = Keep(new DHUDMessage(font, words.c_str(), 0, 0, 100, 100, CR_RED, 1));
	int fixedlines = fixed->NumLines;
	fixed->ScreenSizeChanged();
	EXPECT_EQ(fixed->NumLines, fixedlines);
	fixed->SetWrapWidth(50);
	EXPECT_GT(fixed->NumLines, fixedlines);
}

TEST_F(HudMessages, TheSaveRecordRoundTripsAndOlderVersionsTakeDefaults)
{
	DHUDMessageTypeOnFadeOut *msg = Keep(new DHUDMessageTypeOnFadeOut(font, "typed\034Gtext\nline two", 0.25f, 0.75f, 320, 240,
		CR_GREEN, 0.5f, 2.f, 1.f));
	msg->SetClipRect(1, 2, 3, 4, false);
	msg->SetWrapWidth(200);
	msg->SetVisibility(4);
	msg->SetAlpha(40000);
	msg->SetRenderStyle(STYLE_Add);
	msg->Id = 77;
	for (int i = 0; i < 30; ++i) msg->Tick();

	struct Case
	{
		int version;
		bool clip, aspect, visibility, style;
	};
	const Case cases[] = {
		{ SAVEVER, true, true, true, true },
		{ 4000, true, false, true, true },
		{ 3822, false, false, true, false },
		{ 3800, false, false, false, false },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.version);
		SaveVersion = c.version;
		DObject *stored = msg;
		Bytes bytes = Store([&](FArchive &arc) { arc << stored; });
		DObject *loaded = nullptr;
		Load(bytes, [&](FArchive &arc) { arc << loaded; });
		ASSERT_NE(loaded, nullptr);
		ASSERT_TRUE(loaded->IsA(RUNTIME_CLASS(DHUDMessageTypeOnFadeOut)));
		DHUDMessageTypeOnFadeOut *back = Keep(static_cast<DHUDMessageTypeOnFadeOut *>(loaded));
		EXPECT_STREQ(back->SourceText, msg->SourceText);
		EXPECT_EQ(back->Font, font);
		EXPECT_EQ(back->Left, msg->Left);
		EXPECT_EQ(back->Top, msg->Top);
		EXPECT_EQ(back->HUDWidth, 320);
		EXPECT_EQ(back->HUDHeight, 240);
		EXPECT_EQ(back->TextColor, CR_GREEN);
		EXPECT_EQ(back->Id, 77u);
		EXPECT_EQ(back->Tics, msg->Tics);
		EXPECT_EQ(back->State, msg->State);
		EXPECT_EQ(back->HoldTics, 70);
		EXPECT_EQ(back->FadeOutTics, 35);
		EXPECT_EQ(back->TypeOnTime, msg->TypeOnTime);
		EXPECT_EQ(back->CurrLine, msg->CurrLine);
		EXPECT_EQ(back->LineVisible, msg->LineVisible);
		EXPECT_EQ(back->ClipWidth, c.clip ? 3 : 0);
		EXPECT_EQ(back->WrapWidth, c.clip ? 200 : 0);
		EXPECT_EQ(back->HandleAspect, c.aspect ? false : true);
		EXPECT_EQ(back->Visibility, c.visibility ? 4 : 0);
		EXPECT_EQ(back->Alpha, c.style ? 40000 : FRACUNIT);
		EXPECT_EQ(back->RenderStyle, FRenderStyle(LegacyRenderStyles[c.style ? STYLE_Add : STYLE_Translucent]));
		EXPECT_NE(back->Lines, nullptr);
		EXPECT_EQ(back->NumLines, c.clip ? msg->NumLines : back->NumLines);
	}
}

}

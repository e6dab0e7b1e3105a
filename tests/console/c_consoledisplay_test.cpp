// Tests of the console on screen: sliding, the input line, history, scrolling, drawing and the
// notify lines.

#include <gtest/gtest.h>

#include "sbar.h"

#include <string.h>
#include <vector>
#include <filesystem>

#include "c_console.h"
#include "c_consolebuffer.h"
#include "c_cvars.h"
#include "c_tabcomplete.h"
#include "d_event.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "d_main.h"
#include "d_player.h"
#include "v_font.h"
#include "v_video.h"
#include "textures.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/testpalette.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"
#include "support/fontlumps.h"
#include "support/startedconsole.h"

using namespace testsupport;

EXTERN_CVAR(String, con_ctrl_d);
EXTERN_CVAR(Bool, show_messages);
EXTERN_CVAR(Int, con_scaletext);

extern FConsoleBuffer *conbuffer;

namespace
{

event_t Key(int code, int mods = 0, int subtype = EV_GUI_KeyDown)
{
	event_t ev = {};
	ev.type = EV_GUI_Event;
	ev.subtype = uint8_t(subtype);
	ev.data1 = int16_t(code);
	ev.data3 = int16_t(mods);
	return ev;
}

event_t Char(int c)
{
	return Key(c, 0, EV_GUI_Char);
}

std::string Line()
{
	const uint8_t *line = C_GetCmdLine();
	return std::string((const char *)line + 2, line[0]);
}

int Cursor()
{
	return C_GetCmdLine()[1];
}

void Type(const std::string &text)
{
	for (char c : text)
	{
		event_t ev = Char(BYTE(c));
		C_Responder(&ev);
	}
}

bool Press(int code, int mods = 0)
{
	event_t ev = Key(code, mods);
	return C_Responder(&ev);
}

class ConsoleDisplayTest : public StartedConsoleTest
{
protected:
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		ConsoleState = c_down;
		C_InitConsole(320, 200, false);
		Press('X', GKM_CTRL);
		C_ClearHistory();
		RowAdjust = 0;
	}
	void TearDown() override
	{
		Press('X', GKM_CTRL);
		C_ClearHistory();
		ConsoleState = c_up;
		ConBottom = 0;
		StartedConsoleTest::TearDown();
	}
};

TEST_F(ConsoleDisplayTest, OpeningSlidesSixteenPixelsATic)
{
	ScopedScreen scr(320, 200);
	gamestate = GS_LEVEL;
	ConsoleState = c_up;
	ConBottom = 0;
	C_ToggleConsole();
	ASSERT_EQ(ConsoleState, c_falling);
	C_Ticker();
	int first = ConBottom;
	C_Ticker();
	EXPECT_EQ(ConBottom - first, 16) << "200 * 2 / 25 a tic";
	for (int i = 0; i < 20; ++i) C_Ticker();
	EXPECT_EQ(ConBottom, 100);
	EXPECT_EQ(ConsoleState, c_down);

	C_ToggleConsole();
	EXPECT_EQ(ConsoleState, c_rising);
	for (int i = 0; i < 20; ++i) C_Ticker();
	EXPECT_EQ(ConBottom, 0);
	EXPECT_EQ(ConsoleState, c_up);
}

TEST_F(ConsoleDisplayTest, EditingTheLine)
{
	Type("hllo");
	EXPECT_EQ(Line(), "hllo");
	Press(GK_HOME);
	Press(GK_RIGHT);
	Type("e");
	EXPECT_EQ(Line(), "hello");
	EXPECT_EQ(Cursor(), 2);
	Press(GK_DEL);
	EXPECT_EQ(Line(), "helo");
	Press(GK_BACKSPACE);
	EXPECT_EQ(Line(), "hlo");
	EXPECT_EQ(Cursor(), 1);
	Press(GK_END);
	EXPECT_EQ(Cursor(), 3);
	Press(GK_RIGHT);
	EXPECT_EQ(Cursor(), 3) << "not beyond the end";
	Press('X', GKM_CTRL);
	EXPECT_EQ(Line(), "");
	EXPECT_FALSE(Press(GK_LEFT, 0) && Cursor() != 0);

	event_t up = Key(GK_F1, 0, EV_GUI_KeyUp);
	EXPECT_FALSE(C_Responder(&up)) << "key-up events are not consumed";
}

TEST_F(ConsoleDisplayTest, AFullLineDropsCharactersButConsumesThem)
{
	Type(std::string(255, 'a'));
	EXPECT_EQ(Line().size(), 255u);
	event_t ev = Char('b');
	EXPECT_TRUE(C_Responder(&ev));
	EXPECT_EQ(Line(), std::string(255, 'a'));
	EXPECT_LE(C_GetCmdLine()[CMDLINE_SHOWSTART], 255);
	EXPECT_GE(Cursor() - C_GetCmdLine()[CMDLINE_SHOWSTART], 0);
	EXPECT_LT(Cursor() - C_GetCmdLine()[CMDLINE_SHOWSTART], ConCols - 1) << "the cursor stays in view";
}

// The first position shown must keep the cursor within ConCols - 2 cells of it, or the
// input row shows the wrong part of the line (or old text past its end).
TEST_F(ConsoleDisplayTest, TheCursorStaysInViewWhenTheLineIsReplaced)
{
	auto inView = [] {
		int showstart = C_GetCmdLine()[CMDLINE_SHOWSTART];
		return showstart <= C_GetCmdLine()[0] && Cursor() - showstart >= 0 && Cursor() - showstart <= ConCols - 2;
	};
	Type(std::string(200, 'a'));
	ASSERT_GT(C_GetCmdLine()[CMDLINE_SHOWSTART], 0);
	Press('X', GKM_CTRL);
	EXPECT_EQ(C_GetCmdLine()[CMDLINE_SHOWSTART], 0) << "an emptied line is shown from its start";

	std::string longcommand = "echo " + std::string(120, 'b');
	CaptureConsole([&] { Type(longcommand); Press(GK_RETURN); });
	Press(GK_UP);
	EXPECT_EQ(Line(), longcommand);
	EXPECT_EQ(Cursor(), int(longcommand.size()));
	EXPECT_TRUE(inView()) << "a long entry from the history shows its end, where the cursor is";
	Press(GK_DOWN);
	EXPECT_EQ(C_GetCmdLine()[CMDLINE_SHOWSTART], 0);
}

TEST_F(ConsoleDisplayTest, EnterRunsEchoesAndRemembers)
{
	std::string out = CaptureConsoleWithColors([] { Type("echo hi"); Press(GK_RETURN); });
	EXPECT_NE(out.find("\034J]echo hi"), std::string::npos) << out;
	EXPECT_NE(out.find("hi\n"), std::string::npos) << out;
	EXPECT_EQ(Line(), "");

	CaptureConsole([] { Type("ECHO HI"); Press(GK_RETURN); });
	out = RunConsole("history");
	EXPECT_EQ(out, "   echo hi\n") << "the same command twice, ignoring case, is kept once";

	Press(GK_UP);
	EXPECT_EQ(Line(), "echo hi");
	Press(GK_DOWN);
	EXPECT_EQ(Line(), "");
}

TEST_F(ConsoleDisplayTest, HistoryHoldsFifty)
{
	CaptureConsole([] {
		for (int i = 0; i < 51; ++i)
		{
			Type("echo " + std::to_string(i));
			Press(GK_RETURN);
		}
	});
	std::string out = RunConsole("history");
	EXPECT_EQ(out.find("echo 0\n"), std::string::npos) << "the oldest is gone";
	EXPECT_EQ(out.find("   echo 1\n"), 0u);
	for (int i = 0; i < 60; ++i) Press(GK_UP);
	EXPECT_EQ(Line(), "echo 1") << "the oldest stays shown";
	Press(GK_DOWN);
	EXPECT_EQ(Line(), "echo 2");
}

TEST_F(ConsoleDisplayTest, CtrlDRunsItsCommandOnAnEmptyLineOnly)
{
	con_ctrl_d = "";
	std::string out = CaptureConsole([] { EXPECT_TRUE(Press('D', GKM_CTRL)); });
	EXPECT_EQ(out, "");
	con_ctrl_d = "echo bye";
	Type("x");
	out = CaptureConsole([] { Press('D', GKM_CTRL); });
	EXPECT_EQ(out, "");
	EXPECT_EQ(Line(), "x");
	Press('X', GKM_CTRL);
	out = CaptureConsole([] { Press('D', GKM_CTRL); });
	EXPECT_NE(out.find("bye"), std::string::npos) << out;
	con_ctrl_d = "";
}

TEST_F(ConsoleDisplayTest, PastingTakesTheFirstLine)
{
	Type("ab");
	Press(GK_LEFT);
	uint8_t *line = const_cast<uint8_t *>(C_GetCmdLine());
	C_PasteText("XY\nZZ", line, CMDLINE_MAX);
	EXPECT_EQ(Line(), "aXYb");
	EXPECT_EQ(Cursor(), 3);
}

TEST_F(ConsoleDisplayTest, EscapeInTheFullConsoleKeepsItDown)
{
	gamestate = GS_FULLCONSOLE;
	CaptureConsole([] { EXPECT_TRUE(Press(GK_ESCAPE)); });
	EXPECT_EQ(ConsoleState, c_down);
	gamestate = GS_STARTUP;
	EXPECT_FALSE(Press(GK_ESCAPE)) << "not consumed during start-up";
}

class ConsoleDrawTest : public ConsoleDisplayTest
{
protected:
	void SetUp() override
	{
		ConsoleDisplayTest::SetUp();
		SetColorTestPalette();
		// Every code from 10 to 126 is a solid 4 x 6 block of one colour.
		std::vector<GlyphRows> glyphs;
		for (int c = 10; c <= 126; ++c) glyphs.push_back(GlyphRows(6, "1111"));
		LoadFontTestWad(dir, { { "CONFONT", BuildFon2(6, 10, glyphs, { 0, 0, 0, 255, 255, 255 }) } });
		ConFont = V_GetFont("CONFONT");
		ASSERT_NE(ConFont, nullptr);
		SmallFont = ConFont;
	}
	void TearDown() override
	{
		V_ClearFonts();
		Wads.DeleteAll();
		ConsoleDisplayTest::TearDown();
	}
	TempDir dir;
};

TEST_F(ConsoleDrawTest, ScrollingBackStopsAtTheOldestRow)
{
	ScopedScreen scr(320, 200);
	C_InitConsole(320, 200, true);
	conbuffer->Clear();
	CaptureConsole([] { Printf("first\nsecond\n"); });
	ConBottom = 100;
	C_DrawConsole(false);
	int rows = conbuffer->GetFormattedLineCount();
	ASSERT_GE(rows, 2);
	Press(GK_PGUP, GKM_SHIFT);
	EXPECT_EQ(RowAdjust, rows) << "a page back stops at the oldest row";
	Press(GK_PGDN);
	EXPECT_EQ(RowAdjust, rows - 1);
	Press(GK_HOME, GKM_CTRL);
	EXPECT_EQ(RowAdjust, rows);

	// The marker on the input row: the top glyph when scrolled back all the way.
	scr->Clear(0, 0, 320, 200, 0, 0);
	C_DrawConsole(false);
	int h = ConFont->GetHeight();
	int y = ConBottom - h * 2 - 4;
	EXPECT_NE(scr->GetBuffer()[(y + 1) * scr->GetPitch() + 1], 0) << "a marker at x 0 on the input row";
	Press(GK_END, GKM_CTRL);
	EXPECT_EQ(RowAdjust, 0);
	scr->Clear(0, 0, 320, 200, 0, 0);
	C_DrawConsole(false);
	EXPECT_EQ(scr->GetBuffer()[(y + 1) * scr->GetPitch() + 1], 0) << "no marker at the newest row";
}

// Scrolled back all the way, then the buffer is trimmed to fewer rows: the next drawing takes the
// trimmed count as the oldest row, so one step forward shows a row again.
TEST_F(ConsoleDrawTest, ATrimmedBufferHoldsTheScrollPositionToItsRows)
{
	ScopedScreen scr(320, 200);
	C_InitConsole(320, 200, true);
	conbuffer->Clear();
	CaptureConsole([] { for (int i = 0; i < 12; ++i) Printf("row %d\n", i); });
	ConBottom = 100;
	C_DrawConsole(false);
	Press(GK_HOME, GKM_CTRL);
	ASSERT_GE(RowAdjust, 12);
	conbuffer->Clear();
	CaptureConsole([] { Printf("kept\n"); });
	C_DrawConsole(false);
	const int rows = conbuffer->GetFormattedLineCount();
	EXPECT_EQ(RowAdjust, rows);
	Press(GK_PGDN);
	EXPECT_EQ(RowAdjust, rows - 1) << "one step forward reaches the rows there are";
	RowAdjust = 0;
}

TEST_F(ConsoleDrawTest, TheScrollMarkerShowsDuringStartUp)
{
	ScopedScreen scr(320, 200);
	C_InitConsole(320, 200, true);
	conbuffer->Clear();
	CaptureConsole([] { Printf("first\nsecond\n"); });
	gamestate = GS_STARTUP;
	ConBottom = 200;
	// A drawing formats the rows the scroll keys count.
	C_DrawConsole(false);
	Press(GK_PGUP);
	ASSERT_EQ(RowAdjust, 1);
	scr->Clear(0, 0, 320, 200, 0, 0);
	C_DrawConsole(false);
	int y = ConBottom - ConFont->GetHeight() * 2 - 4;
	EXPECT_EQ(scr->GetBuffer()[(y + 1) * scr->GetPitch() + 9], 0) << "no input line during start-up";
	EXPECT_NE(scr->GetBuffer()[(y + 1) * scr->GetPitch() + 1], 0) << "but the rows are scrolled back";
	RowAdjust = 0;
}

TEST_F(ConsoleDrawTest, DrawsRowsVersionAndInputLine)
{
	ScopedScreen scr(320, 200);
	C_InitConsole(320, 200, true);
	EXPECT_EQ(ConCols, (320 - 16) / 4);
	conbuffer->Clear();
	CaptureConsole([] { Printf("abc\n"); });
	ConBottom = 100;
	Type("x");
	C_DrawConsole(false);
	int h = ConFont->GetHeight();
	auto lit = [&](int x, int y) { return scr->GetBuffer()[y * scr->GetPitch() + x] != 0; };
	// The input line: the prompt glyph at x 8, the text after it.
	int inputy = ConBottom - h * 2 - 4;
	EXPECT_TRUE(lit(8, inputy));
	EXPECT_TRUE(lit(12, inputy)) << "the typed x after the prompt";
	EXPECT_TRUE(lit(320 - 9, ConBottom - h - 4)) << "the version ends 8 pixels from the right";
	EXPECT_FALSE(lit(8, ConBottom + 2)) << "nothing below the console";
}

TEST_F(ConsoleDrawTest, ExpiredNotifyLinesSlideUp)
{
	ScopedScreen scr(320, 200);
	C_InitConsole(320, 200, true);
	ConsoleState = c_up;
	gamestate = GS_LEVEL;
	show_messages = true;
	con_scaletext = 0;
	int savedwidth = DisplayWidth, savedtic = gametic;
	DisplayWidth = 320;
	gametic = 10;	// a time-out of 0 marks an empty slot
	C_FlushDisplay();
	NotifyTop = NotifyTopGoal = 0;
	C_AddNotifyString(PRINT_HIGH, "one\n");
	C_AddNotifyString(PRINT_HIGH, "two\n");
	ASSERT_STREQ(NotifyStrings[NUMNOTIFIES - 2].Text.GetChars(), "one");
	NotifyStrings[NUMNOTIFIES - 2].TimeOut = gametic;	// "one" runs out now
	C_DrawNotifyText();
	EXPECT_EQ(NotifyTop, ConFont->GetHeight()) << "the first line went; the rest start one line lower";
	C_Ticker();
	EXPECT_EQ(NotifyTop, ConFont->GetHeight() - 1) << "and slide up a pixel a tic";
	C_FlushDisplay();
	con_scaletext = 1;
	DisplayWidth = savedwidth;
	gametic = savedtic;
}


// The title loop and demos have no level to lower the console over: the toggle asks the game
// ticker for the full console, which ends the demo and the title loop and silences the level.
TEST_F(ConsoleDisplayTest, TheFullConsoleEndsWhatRanBehindIt)
{
	ScopedScreen scr(320, 200);
	gameaction = ga_nothing;
	gamestate = GS_DEMOSCREEN;
	ConsoleState = c_up;
	C_ToggleConsole();
	EXPECT_EQ(gameaction, ga_fullconsole) << "requested, not done in the middle of an event";
	EXPECT_EQ(gamestate, GS_DEMOSCREEN);
	gameaction = ga_nothing;

	gamestate = GS_LEVEL;
	demoplayback = true;
	advancedemo = false;
	level.Music = "D_RUNNIN";
	C_FullConsole();
	EXPECT_FALSE(demoplayback) << "the demo ends";
	EXPECT_FALSE(advancedemo) << "and the title loop does not pick up again";
	EXPECT_TRUE(level.Music.IsEmpty());
	EXPECT_EQ(gamestate, GS_FULLCONSOLE);
	EXPECT_EQ(ConsoleState, c_down);
	EXPECT_EQ(ConBottom, 200);
	gamestate = GS_LEVEL;
}

// A blend that a script put on the viewed player is kept off the view while the console is down;
// the console lays it over the part of the view below itself.
TEST_F(ConsoleDrawTest, ThePlayersBlendDimsTheViewBelowTheConsole)
{
	ScopedScreen scr(320, 200);
	C_InitConsole(320, 200, true);
	ConsoleState = c_down;
	ConBottom = 100;
	gamestate = GS_LEVEL;
	DBaseStatusBar *savedbar = StatusBar;
	StatusBar = new DBaseStatusBar(0);
	StatusBar->CPlayer = &players[0];
	AActor *savedcamera = players[0].camera;
	players[0].camera = nullptr;
	players[0].blendR = 1.f;
	players[0].blendG = players[0].blendB = 0.f;

	for (float alpha : { 0.f, 0.5f })
	{
		players[0].blendA = alpha;
		scr->Clear(0, 0, 320, 200, 0, 0);
		C_DrawConsole(false);
		uint8_t below = scr->GetBuffer()[150 * scr->GetPitch() + 160];
		if (alpha == 0.f) EXPECT_EQ(below, 0) << "no blend, nothing laid over the view";
		else EXPECT_NE(below, 0) << "half red over black below the console";
	}
	scr->Clear(0, 0, 320, 200, 0, 0);
	C_DrawConsole(true);
	EXPECT_EQ(scr->GetBuffer()[150 * scr->GetPitch() + 160], 0) << "a hardware 2D pass blends the view itself";

	players[0].blendA = 0.f;
	players[0].blendR = 0.f;
	players[0].camera = savedcamera;
	StatusBar->Destroy();
	StatusBar = savedbar;
}

// Messages printed outside start-up redraw the lowered console at once only while a tick asks
// for it or a game action (a load typed at the console) is under way.
TEST_F(ConsoleDrawTest, ImmediateRedrawWhileAGameActionIsPending)
{
	ScopedScreen scr(320, 200);
	C_InitConsole(320, 200, true);
	conbuffer->Clear();
	CaptureConsole([] { Printf("abc\n"); });
	ConsoleState = c_down;
	ConBottom = 100;
	gamestate = GS_LEVEL;
	bool savedvid = vidactive;
	vidactive = true;
	auto drawn = [&]
	{
		const uint8_t *buf = scr->GetBuffer();
		for (int y = 0; y < 200; ++y)
			for (int x = 0; x < 320; ++x)
				if (buf[y * scr->GetPitch() + x] != 0) return true;
		return false;
	};

	struct Case { gameaction_t action; bool tick; bool redraws; };
	static const Case cases[] = {
		{ ga_nothing, false, false },
		{ ga_nothing, true, true },
		{ ga_loadlevel, false, true },
		{ ga_loadgame, false, true },
	};
	// The redraw takes the screen's lock itself: it is not taken while anything else holds it.
	scr->Unlock();
	for (const Case &c : cases)
	{
		scr->Lock(true);
		scr->Clear(0, 0, 320, 200, 0, 0);
		scr->Unlock();
		gameaction = c.action;
		maybedrawnow(c.tick, true);
		scr->Lock(true);
		EXPECT_EQ(drawn(), c.redraws) << "action " << int(c.action) << ", tick " << c.tick;
		scr->Unlock();
	}
	scr->Lock(true);
	gameaction = ga_nothing;
	vidactive = savedvid;
}

}

namespace
{

TEST_F(ConsoleDrawTest, MidPrintShowsCentredTextForItsTime)
{
	ScopedScreen scr(320, 200);
	C_InitConsole(320, 200, true);
	ConsoleState = c_up;
	gamestate = GS_LEVEL;
	// The message is a HUD message of the status bar; without a bar nothing is shown or echoed.
	DBaseStatusBar *savedbar = StatusBar;
	StatusBar = nullptr;
	EXPECT_EQ(CaptureConsoleWithColors([] { C_MidPrint(ConFont, "ab"); }), "");
	StatusBar = new DBaseStatusBar(0);
	std::string out = CaptureConsoleWithColors([] { C_MidPrint(ConFont, "ab"); });
	EXPECT_NE(out.find("ab"), std::string::npos) << "echoed to the console";
	StatusBar->DrawTopStuff(HUD_StatusBar);
	// Two 4-pixel glyphs, the advance 4: 8 pixels centred, at three eighths of the free height.
	int y = int(float(200 - ConFont->GetHeight() * CleanYfac) * 0.375f);
	EXPECT_NE(scr->GetBuffer()[(y + 1) * scr->GetPitch() + 160], 0);
	EXPECT_EQ(scr->GetBuffer()[(y + 1) * scr->GetPitch() + 150], 0);

	for (int i = 0; i < 3 * 35; ++i) StatusBar->Tick();
	scr->Clear(0, 0, 320, 200, 0, 0);
	StatusBar->DrawTopStuff(HUD_StatusBar);
	EXPECT_EQ(scr->GetBuffer()[(y + 1) * scr->GetPitch() + 160], 0) << "gone after con_midtime seconds";
	C_MidPrint(nullptr, nullptr);
	StatusBar->Destroy();
	StatusBar = savedbar;
}

// The echo in the console and the log: each bar begins with a line feed, so a line left open is
// ended first and the bar stands on a row of its own.
TEST_F(ConsoleDrawTest, MidPrintEchoesTheTextBetweenBars)
{
	ScopedScreen scr(320, 200);
	C_InitConsole(320, 200, true);
	gamestate = GS_LEVEL;
	DBaseStatusBar *savedbar = StatusBar;
	StatusBar = new DBaseStatusBar(0);
	FConsoleBuffer *savedbuffer = conbuffer;
	conbuffer = new FConsoleBuffer;
	FILE *savedlog = Logfile;
	TempFile log;
	Logfile = fopen(log.c_str(), "w");
	ASSERT_NE(Logfile, nullptr);

	AddToConsole(PRINT_HIGH, "done\n");
	C_MidPrint(ConFont, "Hello");
	C_MidPrintBold(ConFont, "Big");
	unsigned before = conbuffer->GetStoredLineCount();
	C_MidPrint(ConFont, nullptr);
	EXPECT_EQ(conbuffer->GetStoredLineCount(), before) << "removing the message echoes nothing";

	std::string bar = "\035" + std::string(31, '\036') + "\037";
	std::vector<std::string> stored;
	for (unsigned i = 0; i < conbuffer->GetStoredLineCount(); ++i)
	{
		stored.push_back(conbuffer->GetStoredLine(i).GetChars());
	}
	EXPECT_EQ(stored, (std::vector<std::string>{ "\034Bdone", "\034B\034G\n" + bar + "\034B",
		"\034BHello\034G\n" + bar + "\034-", "\034B\034G\n" + bar + "\034D",
		"\034BBig\034G\n" + bar + "\034-" }));
	fclose(Logfile);
	Logfile = savedlog;
	std::string logbar = "\n<" + std::string(31, '-') + ">\n";
	EXPECT_EQ(ReadWholeFile(log.Path()), "done\n" + logbar + "Hello" + logbar + logbar + "Big" + logbar);

	delete conbuffer;
	conbuffer = savedbuffer;
	StatusBar->Destroy();
	StatusBar = savedbar;
}

}

#include <SDL.h>

#include "sdlvideo.h"
#include "v_palette.h"

namespace
{

// The console on the platform's real screen in a window: it opens, takes typed input, runs it, and
// the presented picture shows its text.
TEST_F(ConsoleDisplayTest, OpensDrawsAndTakesInputInAWindow)
{
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
	SetColorTestPalette();
	TempDir dir;
	LoadFontTestWad(dir, { { "CONFONT", EngineResource("confont.lmp") } });
	ConFont = V_GetFont("CONFONT");
	ASSERT_NE(ConFont, nullptr);
	SDLFB *fb = new SDLFB(320, 200, false, nullptr);
	DFrameBuffer *saved = screen;
	screen = fb;
	memcpy(fb->GetPalette(), GPalette.Entries, sizeof(PalEntry) * 256);
	fb->UpdatePalette();

	C_InitConsole(320, 200, true);
	conbuffer->Clear();
	gamestate = GS_LEVEL;
	ConsoleState = c_up;
	ConBottom = 0;
	C_ToggleConsole();
	for (int i = 0; i < 10; ++i) C_Ticker();
	ASSERT_EQ(ConsoleState, c_down);
	ASSERT_EQ(ConBottom, 100);

	std::string out = CaptureConsole([] { Type("echo HELLO"); Press(GK_RETURN); });
	EXPECT_NE(out.find("HELLO"), std::string::npos) << out;

	fb->Lock(false);
	fb->Clear(0, 0, 320, 200, GPalette.NearestBlack, 0);
	C_DrawConsole(false);
	fb->Update();

	std::vector<uint32_t> pixels(320 * 200);
	ASSERT_NE(fb->GetRenderer(), nullptr);
	ASSERT_EQ(SDL_RenderReadPixels(fb->GetRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 320 * 4), 0);
	// The newest row ("HELLO") sits just above the input line; its letters are lit in the presented
	// picture, and nothing is drawn below the console.
	int lit = 0, below = 0;
	for (int y = 0; y < 200; ++y)
	{
		for (int x = 0; x < 320; ++x)
		{
			bool on = (pixels[y * 320 + x] & 0xFFFFFF) != 0;
			if (y >= 60 && y < 100 && x < 60) lit += on;
			if (y > 101) below += on;
		}
	}
	EXPECT_GT(lit, 20) << "rows of text in the console";
	EXPECT_EQ(below, 0);

	screen = saved;
	fb->ObjectFlags |= OF_DeleteAllowed;
	delete fb;
	V_ClearFonts();
	Wads.DeleteAll();
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}

// Game data without a CONBACK: the background is the engine archive's own CONFLAT, found without
// a complaint, a real picture rather than the missing-texture pattern.
TEST(ConsoleBackground, TheEngineArchiveCarriesItsOwnFlat)
{
	std::vector<ZipEntry> entries;
	const std::filesystem::path resources = ResourcesPath();
	for (const auto &entry : std::filesystem::recursive_directory_iterator(resources))
	{
		std::string name = std::filesystem::relative(entry.path(), resources).generic_string();
		if (entry.is_regular_file() && name != "CMakeLists.txt" && name[0] != '.')
		{
			entries.push_back(MakeZipEntry(name, ReadWholeFile(entry.path().string())));
		}
	}
	TempDir dir;
	MountWads(dir, { BuildZip(entries), BuildWad({ { "PLAYPAL", DistinctPalette() } }) });
	UseDistinctPalette();
	std::string out = CaptureConsole([] {
		TexMan.Init();
		C_InitConback();
	});
	EXPECT_EQ(out.find("Unknown texture"), std::string::npos) << out;
	FTextureID id = TexMan.CheckForTexture("CONFLAT", TEXUSE_Graphic, TEXFIND_AnyType);
	ASSERT_TRUE(id.Exists());
	FTexture *tex = TexMan[id];
	EXPECT_EQ(tex->GetWidth(), 64);
	EXPECT_EQ(tex->GetHeight(), 64);
	// More than one colour: a picture, not a blank.
	const BYTE *pixels = tex->GetPixels();
	bool varied = false;
	for (int i = 1; i < 64 * 64; i++) varied |= pixels[i] != pixels[0];
	EXPECT_TRUE(varied);
	TexMan.DeleteAll();
	Wads.DeleteAll();
}

// Tests of console output: print levels and the msg filter, colours, the log file, the notify
// lines and their queue, and the echo, atexit and logfile commands.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

#include "c_console.h"
#include "c_consolebuffer.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "gamestat.h"
#include "g_game.h"
#include "i_system.h"
#include "v_font.h"
#include "v_video.h"
#include "version.h"

#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/testfont.h"

using testsupport::CaptureConsole;
using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::TempFile;

// Drives the console through its global state and checks where each piece of text ends up:
// standard output, the stored console buffer, the log file or the on-screen notify slots. The
// fixture puts the globals that printing depends on into a known state before each test and closes
// a log left open afterwards, so a test sets just what it varies. Some tests call the print and
// notify functions directly, while the later ones run console command text and compare what it
// prints. Notify text is read from the slots, and text sent while the console draws goes through a
// queue first.
EXTERN_CVAR(Int, msg);
EXTERN_CVAR(Int, msg0color);
EXTERN_CVAR(Int, msg3color);
EXTERN_CVAR(Float, con_notifytime);
EXTERN_CVAR(Int, con_scaletext);
EXTERN_CVAR(Bool, show_messages);

// Every test starts with the console empty, messages unfiltered, no log and a game running.
class ConsoleOutput : public testing::Test
{
protected:
	void SetUp() override
	{
		// Colour settings reach PrintColors through their change callbacks, so the colour tests
		// depend on callbacks being on.
		FBaseCVar::EnableCallbacks();
		savedState = gamestate;
		gamestate = GS_LEVEL;
		msg = 0;
		show_messages = true;
		con_notifytime = 3.f;
		con_scaletext = 0;
		// A fixed tic makes notify deadlines exact numbers, since TimeOut is counted from gametic.
		gametic = 1000;
		// With the one-pixel test font, 320 pixels hold 320 characters, so text wraps just in the
		// tests that narrow the display.
		DisplayWidth = 320;
		CleanXfac = 1;
		SmallFont = &font;
		C_FlushDisplay();
		ClearNotify();
		// Printing creates the buffer again when it is missing, so a null conbuffer after a print
		// proves that nothing was stored.
		delete conbuffer;
		conbuffer = nullptr;
	}

	void TearDown() override
	{
		if (Logfile != nullptr)
		{
			fclose(Logfile);
			Logfile = nullptr;
		}
		DequeueConsoleText();
		ConsoleDrawing = false;
		// SmallFont points at the fixture's own font member, which is destroyed with the fixture,
		// so the pointer must not outlive it.
		SmallFont = nullptr;
		gamestate = savedState;
		msg = 0;
		show_messages = true;
	}

	// Empties the slots and ends any open notify line.
	void ClearNotify()
	{
		for (NotifyText &line : NotifyStrings)
		{
			line.TimeOut = 0;
			line.PrintLevel = 0;
			line.Text = "";
		}
		// A line feed at a level nothing else uses ends an appendable line.
		C_AddNotifyString(PRINT_NOTIFYALWAYS, "\n");
		// The line feed just sent may itself touch a slot, so the slots are blanked a second time.
		for (NotifyText &line : NotifyStrings)
		{
			line.TimeOut = 0;
			line.Text = "";
		}
	}

	// The last slot holds the newest line, and back counts towards older ones: Newest(1) is the
	// line before the newest.
	std::string Newest(int back = 0) const
	{
		return NotifyStrings[NUMNOTIFIES - 1 - back].Text.GetChars();
	}

	// A missing buffer or an index past the end gives a marker text, so a comparison fails with a
	// readable message instead of reading through a null pointer.
	std::string StoredLine(unsigned i) const
	{
		return conbuffer == nullptr || i >= conbuffer->GetStoredLineCount()
			? std::string("<none>") : std::string(conbuffer->GetStoredLine(i).GetChars());
	}

	testsupport::TestFont font{1, 8};
	gamestate_t savedState;
};

TEST_F(ConsoleOutput, WritesFormattedTextAndDeveloperGate)
{
	testing::internal::CaptureStdout();
	int n = Printf("%s %d\n", "value", 7);
	Printf(PRINT_LOW, "low\n");
	bool saved = developer;
	developer = false;
	EXPECT_EQ(DPrintf("hidden\n"), 0);
	developer = true;
	DPrintf("shown\n");
	developer = saved;
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "value 7\nlow\nshown\n");
	// Printf returns the number of characters printed: "value 7" is seven and the line feed makes
	// eight.
	EXPECT_EQ(n, 8);
}

// Each row: a print level and whether it passes the filter msg = 2.
struct LevelCase { int level; bool shown; };
static const LevelCase levelCases[] = {
	{ PRINT_LOW, false }, { PRINT_MEDIUM, false }, { PRINT_HIGH, true }, { PRINT_CHAT, true },
	{ PRINT_TEAMCHAT, true }, { PRINT_ECHO, true }, { PRINT_BOLD, true },
};

TEST_F(ConsoleOutput, MessageLevelDropsLowerLevelsEverywhere)
{
	TempFile log;
	Logfile = fopen(log.c_str(), "w");
	ASSERT_NE(Logfile, nullptr);
	msg = 2;
	for (const LevelCase &c : levelCases)
	{
		// Dropping the buffer for each row makes the stored line count of 1 belong to this print
		// alone.
		delete conbuffer;
		conbuffer = nullptr;
		// The log grows across the rows, so its size before the print marks where this row's text
		// begins. It is read while still open, so the check also needs each print to reach the
		// file at once.
		size_t before = ReadWholeFile(log.Path()).size();
		int result = 0;
		std::string out = CaptureConsole([&]() { result = Printf(c.level, "text\n"); });
		std::string logged = ReadWholeFile(log.Path()).substr(before);
		if (c.shown)
		{
			EXPECT_EQ(result, 5) << "level " << c.level;
			EXPECT_EQ(out, "text\n") << "level " << c.level;
			EXPECT_EQ(logged, "text\n") << "level " << c.level;
			ASSERT_NE(conbuffer, nullptr) << "level " << c.level;
			EXPECT_EQ(conbuffer->GetStoredLineCount(), 1u) << "level " << c.level;
		}
		else
		{
			EXPECT_EQ(result, 0) << "level " << c.level;
			EXPECT_EQ(out, "") << "level " << c.level;
			EXPECT_EQ(logged, "") << "level " << c.level;
			EXPECT_EQ(conbuffer, nullptr) << "level " << c.level;
		}
	}
}

TEST_F(ConsoleOutput, LogLevelGoesOnlyToTheLogFile)
{
	// With no log open the call still returns the full length, 12, though the text goes nowhere.
	std::string out = CaptureConsole([]() { EXPECT_EQ(Printf(PRINT_LOG, "only logged\n"), 12); });
	EXPECT_EQ(out, "");
	EXPECT_EQ(conbuffer, nullptr);

	TempFile log;
	Logfile = fopen(log.c_str(), "w");
	// Text at this level keeps its colour escape in the file, whereas the other levels have theirs
	// stripped before logging.
	out = CaptureConsole([]() { Printf(PRINT_LOG, "\034Dkept as is\n"); });
	EXPECT_EQ(out, "");
	EXPECT_EQ(conbuffer, nullptr);
	EXPECT_EQ(ReadWholeFile(log.Path()), "\034Dkept as is\n");
}

TEST_F(ConsoleOutput, EmptyTextAndDeadGamePrintNothing)
{
	std::string out = CaptureConsole([]() {
		EXPECT_EQ(Printf("%s", ""), 0);
		gameisdead = true;
		EXPECT_EQ(Printf("after the end\n"), 0);
		EXPECT_EQ(PrintString(PRINT_HIGH, "after the end\n"), 0);
		// Reset inside the lambda, because a flag left set would silence printing in the tests
		// that follow.
		gameisdead = false;
	});
	EXPECT_EQ(out, "");
	EXPECT_EQ(conbuffer, nullptr);
}

TEST_F(ConsoleOutput, ColorsFollowTheLevelsAndStayOutOfTheLog)
{
	TempFile log;
	Logfile = fopen(log.c_str(), "w");
	// An escape is the byte \034 and a letter counted from A, so colour 7 gives H, the prefix
	// expected on the stored chat line.
	msg3color = 7;
	std::string out = CaptureConsole([]() {
		Printf(PRINT_CHAT, "chat\n");
		Printf("plain \034Dred\n");
		Printf(PRINT_BOLD, "bold\n");
	});
	EXPECT_EQ(out, "chat\nplain red\nbold\n");
	EXPECT_EQ(StoredLine(0), "\034Hchat");
	// The stored line begins with its level's colour and keeps the escape inside the text; output
	// and log lose both.
	EXPECT_EQ(StoredLine(1), "\034Bplain \034Dred");
	EXPECT_EQ(StoredLine(2), "\034Dbold");
	EXPECT_EQ(ReadWholeFile(log.Path()), "chat\nplain red\nbold\n");
	// SetUp does not reset the colour settings, so a changed one would carry over into later
	// tests.
	msg3color = 3;
}

TEST_F(ConsoleOutput, ColorSettingsOutOfRangeUseColorZero)
{
	msg0color = 30;
	// The setting itself keeps the number it was given; the fallback to 0 happens just in
	// PrintColors, the table used for printing.
	EXPECT_EQ(*msg0color, 30);
	EXPECT_EQ(PrintColors[0], 0);
	msg0color = -1;
	EXPECT_EQ(PrintColors[0], 0);
	msg0color = 21;
	EXPECT_EQ(PrintColors[0], 21);
	msg0color = 6;
	EXPECT_EQ(PrintColors[0], 6);
}

TEST_F(ConsoleOutput, NotifyTextOfOneLevelJoinsIntoOneLine)
{
	// Without a line feed the notify line stays open, so the next text of the same level is
	// appended in the same slot.
	C_AddNotifyString(PRINT_HIGH, "abc");
	C_AddNotifyString(PRINT_HIGH, "def\n");
	EXPECT_EQ(Newest(), "abcdef");
	EXPECT_EQ(Newest(1), "");
	EXPECT_EQ(NotifyStrings[NUMNOTIFIES - 1].PrintLevel, PRINT_HIGH);
}

TEST_F(ConsoleOutput, NotifyTextAfterCarriageReturnReplacesTheLine)
{
	// The carriage return keeps the slot but marks its text for replacement, so "xyz" overwrites
	// "abc" instead of following it.
	C_AddNotifyString(PRINT_HIGH, "abc\r");
	C_AddNotifyString(PRINT_HIGH, "xyz\n");
	EXPECT_EQ(Newest(), "xyz");
	EXPECT_EQ(Newest(1), "");
}

TEST_F(ConsoleOutput, NotifyTextOfAnotherLevelStartsANewLine)
{
	// The open line ends here without a line feed, because text of another level may not be
	// appended to it.
	C_AddNotifyString(PRINT_HIGH, "abc");
	C_AddNotifyString(PRINT_CHAT, "def\n");
	EXPECT_EQ(Newest(1), "abc");
	EXPECT_EQ(Newest(), "def");
	EXPECT_EQ(NotifyStrings[NUMNOTIFIES - 1].PrintLevel, PRINT_CHAT);
}

TEST_F(ConsoleOutput, NotifyBlankTextAddsNothingAndJoinsNothing)
{
	C_AddNotifyString(PRINT_HIGH, "x\n");
	// Had the blanks been accepted, they would either take a slot and push "x" further back, or
	// stay open and turn the next line into "   def".
	C_AddNotifyString(PRINT_HIGH, "   ");
	C_AddNotifyString(PRINT_HIGH, "def\n");
	EXPECT_EQ(Newest(1), "x");
	EXPECT_EQ(Newest(), "def");
}

TEST_F(ConsoleOutput, NotifyKeepsTheLastFourWrappedLines)
{
	DisplayWidth = 3;	// three one-pixel characters a line
	// Two words and their space need five pixels, so each word gets its own line. That makes five
	// lines for four slots, and "aa" is pushed out.
	C_AddNotifyString(PRINT_HIGH, "aa bb cc dd ee\n");
	EXPECT_EQ(Newest(3), "bb");
	EXPECT_EQ(Newest(2), "cc");
	EXPECT_EQ(Newest(1), "dd");
	EXPECT_EQ(Newest(0), "ee");
}

TEST_F(ConsoleOutput, NotifyWrapWidthFollowsTheTextScale)
{
	// Each row: con_scaletext and the characters that fit a line of a 12-pixel screen at scale 2.
	struct ScaleCase { int scale; const char *first; };
	static const ScaleCase cases[] = { { 0, "aaaaaaaaaaaa" }, { 1, "aaaaaa" }, { 2, "aaaaaa" } };
	DisplayWidth = 12;
	CleanXfac = 2;
	for (const ScaleCase &c : cases)
	{
		ClearNotify();
		con_scaletext = c.scale;
		C_AddNotifyString(PRINT_HIGH, "aaaaaaaaaaaa\n");
		std::string first = NotifyStrings[NUMNOTIFIES - 1].Text.GetChars();
		// At a nonzero scale the usable width is 12 / 2 = 6 characters, so the twelve letters fill
		// two slots and the first half sits one slot back.
		if (c.scale != 0) first = Newest(1);
		EXPECT_EQ(first, c.first) << "con_scaletext " << c.scale;
	}
}

TEST_F(ConsoleOutput, NotifyTimeOutTruncatesTheSeconds)
{
	con_notifytime = 0.5f;
	C_AddNotifyString(PRINT_HIGH, "soon gone\n");
	// Half a second at 35 tics a second is 17.5, cut to 17 and added to the current tic.
	EXPECT_EQ(NotifyStrings[NUMNOTIFIES - 1].TimeOut, 1000 + 17);
	// This many tics cannot fit in an int, so the check asks just for a deadline that still lies
	// in the future rather than one that wrapped to the past.
	con_notifytime = 1e30f;
	C_AddNotifyString(PRINT_HIGH, "kept long\n");
	EXPECT_GT(NotifyStrings[NUMNOTIFIES - 1].TimeOut, 1000);
}

TEST_F(ConsoleOutput, NotifyRefusesWhatMustNotShow)
{
	show_messages = false;
	C_AddNotifyString(PRINT_HIGH, "hidden\n");
	EXPECT_EQ(Newest(), "");
	// This level gets through even with messages off. Its text then serves as a marker: while it
	// stays newest, the later calls were refused.
	C_AddNotifyString(PRINT_NOTIFYALWAYS, "messages off\n");
	EXPECT_EQ(Newest(), "messages off");
	show_messages = true;

	static const gamestate_t noNotify[] = { GS_FULLCONSOLE, GS_DEMOSCREEN };
	for (gamestate_t state : noNotify)
	{
		gamestate = state;
		C_AddNotifyString(PRINT_HIGH, "not now\n");
		EXPECT_EQ(Newest(), "messages off") << "game state " << int(state);
	}
	gamestate = GS_LEVEL;
	C_AddNotifyString(PRINT_HIGH, "");
	EXPECT_EQ(Newest(), "messages off");
}

TEST_F(ConsoleOutput, FlushEmptiesEverySlot)
{
	C_AddNotifyString(PRINT_HIGH, "one\n");
	C_AddNotifyString(PRINT_HIGH, "two\n");
	C_FlushDisplay();
	for (const NotifyText &line : NotifyStrings)
	{
		// A slot counts as empty by its zero TimeOut, so the text is not looked at.
		EXPECT_EQ(line.TimeOut, 0);
	}
}

TEST_F(ConsoleOutput, NotifyTextWaitsWhileTheConsoleDraws)
{
	ConsoleDrawing = true;
	C_AddNotifyString(PRINT_HIGH, "queued\n");
	// Both kinds of text share one queue, which is why the count below is 2; the false flag sends
	// this entry to the console buffer instead of the notify slots.
	EnqueueConsoleText(false, PRINT_HIGH, "to the buffer\n");
	EXPECT_EQ(Newest(), "");
	EXPECT_EQ(C_QueuedTextCount(), 2);

	// Handed on while still drawing, the notify text waits again rather than looping.
	DequeueConsoleText();
	EXPECT_EQ(C_QueuedTextCount(), 1);
	EXPECT_EQ(StoredLine(0), "\034Bto the buffer");

	ConsoleDrawing = false;
	DequeueConsoleText();
	EXPECT_EQ(C_QueuedTextCount(), 0);
	EXPECT_EQ(Newest(), "queued");
}

TEST_F(ConsoleOutput, NotifyQueueKeepsOnlyTheNewestEntries)
{
	ConsoleDrawing = true;
	for (int i = 0; i < MAX_QUEUED_TEXTS + 10; ++i)
	{
		FString text;
		text.Format("line %d\n", i);
		C_AddNotifyString(PRINT_HIGH, text.GetChars());
	}
	EXPECT_EQ(C_QueuedTextCount(), MAX_QUEUED_TEXTS);
	ConsoleDrawing = false;
	DisplayWidth = 100;
	DequeueConsoleText();
	EXPECT_EQ(Newest(), "line 73");
	EXPECT_EQ(Newest(3), "line 70");
}

// Each row: the console text run and what it prints.
struct EchoCase { const char *command; const char *printed; };
static const EchoCase echoCases[] = {
	{ "echo a b", "a b\n" },
	{ "echo", "" },
	{ "echo \"two words\" x", "two words x\n" },
	{ "echo tab\\tend", "tab\tend\n" },
	{ "echo \\cDred", "red\n" },
};

TEST_F(ConsoleOutput, EchoPrintsItsArguments)
{
	for (const EchoCase &c : echoCases)
	{
		EXPECT_EQ(testsupport::RunConsole(c.command), c.printed) << "for " << c.command;
	}
	testsupport::RunConsole("echo \\cDred");
	// The buffer also holds lines from the rows above, so the last one is read. It carries the
	// level's colour first and then the one from the command.
	EXPECT_EQ(StoredLine(conbuffer->GetStoredLineCount() - 1), "\034B\034Dred");
}

TEST_F(ConsoleOutput, AtExitCommandsListAndRunNewestFirst)
{
	testsupport::RunConsole("atexit \"echo x\" \"echo y\"");
	testsupport::RunConsole("atexit \"echo z\"");
	// Arguments of one command register left to right, so "echo y" is newer than "echo x" and is
	// listed before it.
	EXPECT_EQ(testsupport::RunConsole("atexit"), "Registered atexit commands:\necho z\necho y\necho x\n");

	std::string out = CaptureConsole([]() { C_DeinitConsole(); });
	EXPECT_EQ(out, "z\ny\nx\n");
	EXPECT_EQ(conbuffer, nullptr);
	// Shutdown also clears the list, so the commands cannot run a second time.
	EXPECT_EQ(testsupport::RunConsole("atexit"), "Registered atexit commands:\n");
}

TEST_F(ConsoleOutput, AtExitCommandThatRegistersAnotherEndsShutdown)
{
	// After C++ unescaping, the console sees an atexit command whose argument is itself a quoted
	// atexit command. Running it at shutdown registers "echo never", which is discarded without
	// being run.
	testsupport::RunConsole("atexit \"atexit \\\"echo never\\\"\"");
	std::string out = CaptureConsole([]() { C_DeinitConsole(); });
	EXPECT_EQ(out, "");
	EXPECT_EQ(testsupport::RunConsole("atexit"), "Registered atexit commands:\n");
}

TEST_F(ConsoleOutput, LogfileCommandStartsAndStopsTheLog)
{
	TempDir dir;
	std::string path = dir.Path() + "/game.log";
	std::string out = testsupport::RunConsole("logfile \"" + path + "\"");
	EXPECT_EQ(out.compare(0, 13, "Log started: "), 0) << out;
	ASSERT_NE(Logfile, nullptr);
	// The bytes \035, \036 and \037 are written to the log as the plain characters <, - and >, and
	// the colour escape is left out.
	Printf("\034Dcoloured \035\036\037 bar\n");
	testsupport::RunConsole("logfile");
	EXPECT_EQ(Logfile, nullptr);

	std::string logged = ReadWholeFile(path);
	size_t second = logged.find('\n') + 1;
	EXPECT_EQ(logged.compare(0, 13, "Log started: "), 0) << logged;
	// The 19 characters cover the 17 of the printed line with its line feed, plus "Lo", which
	// shows that the stop message follows directly.
	EXPECT_EQ(logged.compare(second, 19, "coloured <-> bar\nLo"), 0) << logged;
	EXPECT_NE(logged.find("Log stopped: "), std::string::npos) << logged;

	// The folder does not exist, so the file cannot be opened, and Logfile has to stay null after
	// the failure.
	out = testsupport::RunConsole("logfile \"" + dir.Path() + "/no/such/folder/x.log\"");
	EXPECT_EQ(out, "Could not start log\n");
	EXPECT_EQ(Logfile, nullptr);
}

// A second logfile command while a log is open ends the first log there and starts the second.
TEST_F(ConsoleOutput, LogfileCommandMovesFromTheOpenLogToTheNew)
{
	TempDir dir;
	const std::string first = dir.Join("first.log"), second = dir.Join("second.log");
	testsupport::RunConsole("logfile \"" + first + "\"");
	ASSERT_NE(Logfile, nullptr);
	Printf("into the first\n");
	testsupport::RunConsole("logfile \"" + second + "\"");
	Printf("into the second\n");
	testsupport::RunConsole("logfile");
	EXPECT_EQ(Logfile, nullptr);
	const std::string one = ReadWholeFile(first), two = ReadWholeFile(second);
	// Finding both texts side by side proves that the second command closed the first log
	// properly, with nothing written in between.
	EXPECT_NE(one.find("into the first\nLog stopped: "), std::string::npos) << one;
	EXPECT_EQ(one.find("into the second"), std::string::npos) << one;
	// Searching backwards from position 0 can match just at the start, so this tests for a prefix.
	EXPECT_EQ(two.rfind("Log started: ", 0), 0u) << two;
	EXPECT_NE(two.find("into the second\nLog stopped: "), std::string::npos) << two;
}

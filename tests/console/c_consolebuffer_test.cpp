// Tests of the console's scroll-back buffer: how texts join into stored lines, their colours, the
// log copy, trimming, and wrapping into rows only where something changed.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

#include "c_console.h"
#include "c_consolebuffer.h"
#include "c_cvars.h"

#include "support/tempfile.h"
#include "support/testfont.h"

using testsupport::ReadWholeFile;
using testsupport::TempFile;

// The buffer tests each feed text to an FConsoleBuffer of their own and check up to three results:
// the stored lines through Stored, the wrapped rows through Rows and the log through BufferLog.
// Stored lines and rows carry a colour escape, \034 and a letter, which the log never gets. Rows
// come from FormatText, so it has to run after the text is added and before the rows are read. The
// test font counts its width queries, which shows whether a call wrapped anything again.
EXTERN_CVAR(Int, con_buffersize);
EXTERN_CVAR(Int, msg3color);

static std::vector<std::string> Stored(const FConsoleBuffer &buffer)
{
	std::vector<std::string> lines;
	for (unsigned i = 0; i < buffer.GetStoredLineCount(); ++i)
	{
		lines.push_back(buffer.GetStoredLine(i).GetChars());
	}
	return lines;
}

// Gives the rows as the last FormatText left them. With no rows GetLines may be null, but the
// count is then 0 and the pointer is not touched.
static std::vector<std::string> Rows(FConsoleBuffer &buffer)
{
	std::vector<std::string> rows;
	FBrokenLines **lines = buffer.GetLines();
	for (int i = 0; i < buffer.GetFormattedLineCount(); ++i)
	{
		rows.push_back(lines[i]->Text.GetChars());
	}
	return rows;
}

// A log file open for writing that the test reads back.
class BufferLog
{
public:
	// The file is opened in the body, not in an initializer, because temp is declared after it and
	// exists only once the body runs. The destructor closes the file before temp is destroyed.
	BufferLog() { file = fopen(temp.c_str(), "w"); }
	~BufferLog() { fclose(file); }
	// The flush comes first because the file is read back by its path while this handle is still
	// open and may hold buffered text.
	std::string Contents() { fflush(file); return ReadWholeFile(temp.Path()); }
	FILE *file;

private:
	TempFile temp;
};

TEST(ConsoleBuffer, PiecesOfALineJoinAndAreLoggedAsPrinted)
{
	FConsoleBuffer buffer;
	BufferLog log;
	// No line feed ends this text, so the line stays open and "def" joins it without a second
	// colour prefix.
	buffer.AddText(PRINT_HIGH, "abc", log.file);
	buffer.AddText(PRINT_HIGH, "def\n", log.file);
	buffer.AddText(PRINT_HIGH, "next\n", log.file);
	EXPECT_EQ(Stored(buffer), (std::vector<std::string>{ "\034Babcdef", "\034Bnext" }));
	EXPECT_EQ(log.Contents(), "abcdef\nnext\n");
	EXPECT_EQ(buffer.GetAddType(), FConsoleBuffer::NEWLINE);
}

TEST(ConsoleBuffer, CarriageReturnLetsTheNextTextReplaceTheLine)
{
	FConsoleBuffer buffer;
	BufferLog log;
	buffer.AddText(PRINT_HIGH, "first\n", log.file);
	// The carriage return keeps the line replaceable in the buffer only: the log receives both
	// texts, with the \r between them.
	buffer.AddText(PRINT_HIGH, "10%\r", log.file);
	buffer.AddText(PRINT_HIGH, "done\n", log.file);
	EXPECT_EQ(Stored(buffer), (std::vector<std::string>{ "\034Bfirst", "\034Bdone" }));
	EXPECT_EQ(log.Contents(), "first\n10%\rdone\n");
}

TEST(ConsoleBuffer, LevelChoosesTheLineColor)
{
	FBaseCVar::EnableCallbacks();
	// The value counts letters from 'A': 7 gives 'H', the prefix expected for PRINT_CHAT below.
	msg3color = 7;
	// Each row: a print level and the prefix of its stored line.
	struct ColorCase { int level; const char *prefix; };
	// The last row is a level outside the known ones, which falls back to the colour of
	// PRINT_HIGH.
	const ColorCase cases[] = {
		{ PRINT_HIGH, "\034B" }, { PRINT_CHAT, "\034H" }, { PRINT_BOLD, "\034D" },
		{ PRINT_LOW, "\034G" }, { PRINT_ECHO, "\034B" }, { PRINT_NOTIFYALWAYS, "\034B" },
		{ -1, "\034B" },
	};
	for (const ColorCase &c : cases)
	{
		FConsoleBuffer buffer;
		buffer.AddText(c.level, "x\n");
		EXPECT_EQ(buffer.GetStoredLine(0).GetChars(), std::string(c.prefix) + "x") << "level " << c.level;
	}
	msg3color = 3;

	// A continued line keeps the colour it started with.
	FConsoleBuffer buffer;
	buffer.AddText(PRINT_BOLD, "bold ");
	buffer.AddText(PRINT_CHAT, "still bold\n");
	EXPECT_EQ(Stored(buffer), (std::vector<std::string>{ "\034Dbold still bold" }));
}

// Each row: a text written to the log and what the log receives.
struct LogCase { const char *text; const char *logged; };
// An escape is \034 with one letter or with a name in brackets. One cut short by the end of the
// text is dropped up to that end. \035, \036 and \037 become '<', '-' and '>'.
static const LogCase logCases[] = {
	{ "\034[Red]x\n", "x\n" },
	{ "a\034Db\n", "ab\n" },
	{ "cut\034", "cut" },
	{ "open \034[Red", "open " },
	{ "\035\036\036\037", "<-->" },
	{ "plain", "plain" },
};

TEST(ConsoleBuffer, LogDropsColorEscapesAndDrawsBars)
{
	FConsoleBuffer buffer;
	for (const LogCase &c : logCases)
	{
		BufferLog log;
		buffer.WriteLineToLog(log.file, c.text);
		EXPECT_EQ(log.Contents(), c.logged) << "for \"" << c.text << "\"";
	}
}

TEST(ConsoleBuffer, LinefeedEndsAnOpenLine)
{
	FConsoleBuffer buffer;
	BufferLog log;
	buffer.AddText(PRINT_HIGH, "open", log.file);
	buffer.Linefeed(log.file);
	// No line is open any more, so this second call adds neither a stored line nor a line feed to
	// the log.
	buffer.Linefeed(log.file);
	buffer.AddText(PRINT_HIGH, "new\n", log.file);
	EXPECT_EQ(Stored(buffer), (std::vector<std::string>{ "\034Bopen", "\034Bnew" }));
	EXPECT_EQ(log.Contents(), "open\nnew\n");
}

TEST(ConsoleBuffer, MidTextStandsBetweenBars)
{
	FConsoleBuffer buffer;
	BufferLog log;
	buffer.AddMidText("Hello", true, log.file);
	std::string bar = "\034G\035" + std::string(31, '\036') + "\037";
	EXPECT_EQ(Stored(buffer), (std::vector<std::string>{
		"\034B" + bar + "\034D", "\034BHello", "\034B" + bar + "\034-" }));
	std::string logbar = "<" + std::string(31, '-') + ">";
	EXPECT_EQ(log.Contents(), logbar + "\nHello\n" + logbar + "\n");

	BufferLog whole;
	// Stored lines hold no line feeds and none are put between them here, so the bars and the text
	// run together, unlike in the log written while adding.
	buffer.WriteContentToLog(whole.file);
	EXPECT_EQ(whole.Contents(), logbar + "Hello" + logbar);
}

TEST(ConsoleBuffer, EmptyTextAndContinuingAClearedBufferAreSafe)
{
	FConsoleBuffer buffer;
	buffer.AddText(PRINT_HIGH, "");
	EXPECT_EQ(buffer.GetStoredLineCount(), 0u);

	// An open line, then everything cleared or trimmed away: the next text starts afresh.
	buffer.AddText(PRINT_HIGH, "open");
	// The open line is gone, so the next text has nothing to join and must start a line with its
	// own prefix.
	buffer.Clear();
	buffer.AddText(PRINT_HIGH, "after clear\n");
	buffer.AddText(PRINT_HIGH, "replace me\r");
	// Trimming to 0 also removes the line that the \r had marked for replacement.
	buffer.ResizeBuffer(0);
	buffer.AddText(PRINT_HIGH, "after trim\n");
	EXPECT_EQ(Stored(buffer), (std::vector<std::string>{ "\034Bafter trim" }));
}

TEST(ConsoleBuffer, FormattingWrapsOnlyWhatChanged)
{
	testsupport::TestFont font(1);
	FConsoleBuffer buffer;
	buffer.AddText(PRINT_HIGH, "aaa bbb\n");
	buffer.AddText(PRINT_HIGH, "ccc\n");
	// Each letter is 1 wide and escapes take no width: "aaa bbb" needs 7, more than 5, and breaks
	// at the space.
	buffer.FormatText(&font, 5);
	// The colour in force carries on into the wrapped row.
	EXPECT_EQ(Rows(buffer), (std::vector<std::string>{ "\034Baaa", "\034Bbbb", "\034Bccc" }));

	font.WidthCalls = 0;
	buffer.FormatText(&font, 5);
	EXPECT_EQ(font.WidthCalls, 0);
	EXPECT_EQ(buffer.GetFormattedLineCount(), 3);

	// A new line is wrapped alone.
	buffer.AddText(PRINT_HIGH, "d\n");
	buffer.FormatText(&font, 5);
	EXPECT_EQ(font.WidthCalls, 2);	// the one letter, while wrapped and for the row's width
	EXPECT_EQ(Rows(buffer).back(), "\034Bd");
}

TEST(ConsoleBuffer, LineCompletedAfterWrappingShowsItsWholeText)
{
	testsupport::TestFont font(1);
	FConsoleBuffer buffer;
	buffer.AddText(PRINT_HIGH, "start");
	// Wrapping the still open line makes a row that the next text outdates. That row must be
	// replaced, not kept beside the new one.
	buffer.FormatText(&font, 100);
	buffer.AddText(PRINT_HIGH, " end\n");
	buffer.AddText(PRINT_HIGH, "more\n");
	buffer.AddText(PRINT_HIGH, "again\n");
	buffer.FormatText(&font, 100);
	EXPECT_EQ(Rows(buffer), (std::vector<std::string>{ "\034Bstart end", "\034Bmore", "\034Bagain" }));

	buffer.AddText(PRINT_HIGH, "50%\r");
	buffer.FormatText(&font, 100);
	buffer.AddText(PRINT_HIGH, "100%\n");
	buffer.FormatText(&font, 100);
	EXPECT_EQ(Rows(buffer).back(), "\034B100%");
	// Three rows plus one: "100%" took over the row already made for "50%".
	EXPECT_EQ(buffer.GetFormattedLineCount(), 4);
}

TEST(ConsoleBuffer, NewFontOrWidthWrapsEverythingAgain)
{
	// "aa bb" is five characters: 5 wide in the first font, which just fits 5, and 10 in the
	// second, which wraps at 5 and fits again at 10.
	testsupport::TestFont font(1), wide(2);
	FConsoleBuffer buffer;
	buffer.AddText(PRINT_HIGH, "aa bb\n");
	buffer.FormatText(&font, 5);
	EXPECT_EQ(buffer.GetFormattedLineCount(), 1);
	buffer.FormatText(&wide, 5);
	EXPECT_EQ(Rows(buffer), (std::vector<std::string>{ "\034Baa", "\034Bbb" }));
	buffer.FormatText(&wide, 10);
	EXPECT_EQ(buffer.GetFormattedLineCount(), 1);
}

TEST(ConsoleBuffer, TrimmingKeepsTheNewestLinesAndRebuildsTheRows)
{
	testsupport::TestFont font(1);
	FConsoleBuffer buffer;
	for (int i = 0; i < 200; ++i)
	{
		FString line;
		line.Format("line %d\n", i);
		buffer.AddText(PRINT_HIGH, line.GetChars());
	}
	buffer.FormatText(&font, 100);
	EXPECT_EQ(buffer.GetFormattedLineCount(), 200);

	buffer.ResizeBuffer(128);
	EXPECT_EQ(buffer.GetStoredLineCount(), 128u);
	EXPECT_EQ(buffer.GetStoredLine(0).GetChars(), std::string("\034Bline 72"));
	font.WidthCalls = 0;
	buffer.FormatText(&font, 100);
	EXPECT_EQ(buffer.GetFormattedLineCount(), 128);
	// The rows of the removed lines stood at the front, so wrapping has to run again although no
	// text was added.
	EXPECT_GT(font.WidthCalls, 0);
	EXPECT_EQ(Rows(buffer).front(), "\034Bline 72");

	buffer.Clear();
	buffer.FormatText(&font, 100);
	EXPECT_EQ(buffer.GetFormattedLineCount(), 0);
	EXPECT_EQ(buffer.GetLines(), nullptr);
}

TEST(ConsoleBuffer, BufferSizeSettingKeepsAtLeast128Lines)
{
	FBaseCVar::EnableCallbacks();
	// Each row: the value set and the value kept.
	struct SizeCase { int set; int kept; };
	// Values from 0 to 127 are raised to 128, while -1 is kept as it is.
	const SizeCase cases[] = { { 5, 128 }, { 0, 128 }, { 127, 128 }, { 128, 128 }, { 500, 500 }, { -1, -1 } };
	for (const SizeCase &c : cases)
	{
		con_buffersize = c.set;
		EXPECT_EQ(*con_buffersize, c.kept) << "set " << c.set;
	}
}

// The console's scroll-back: every printed text in the order printed, and its form wrapped into
// display rows for one font and width. Only text added since the last wrapping is wrapped again,
// so formatting every frame costs little. Texts are copied to the log file as they arrive.
#ifndef __C_CONSOLEBUFFER_H__
#define __C_CONSOLEBUFFER_H__

#include <limits.h>
#include <stdio.h>

#include "qstring.h"
#include "tarray.h"
#include "v_text.h"

class FFont;

class FConsoleBuffer
{
public:
	// How the next text joins the stored lines, set by the last byte of the previous one.
	enum EAddType
	{
		NEWLINE,		// starts a new stored line
		APPENDLINE,		// continues the newest line
		REPLACELINE		// replaces the newest line
	};

	FConsoleBuffer();
	~FConsoleBuffer();

	FConsoleBuffer(const FConsoleBuffer &) = delete;
	FConsoleBuffer &operator=(const FConsoleBuffer &) = delete;

	// Stores a text, prefixed with the colour of its print level, and writes it to logfile when
	// one is given.
	void AddText(int printlevel, const char *text, FILE *logfile = nullptr);
	// Stores a text between two bars, as the mid-screen messages are echoed.
	void AddMidText(const char *string, bool bold, FILE *logfile);
	// Brings the rows up to date for the font and wrapping width in pixels.
	void FormatText(FFont *formatfont, int displaywidth);
	// Deletes the oldest stored lines so that at most newsize remain.
	void ResizeBuffer(unsigned newsize);
	// Writes one text without its colour escapes and flushes the stream; the console font's bar
	// glyphs become '<', '-' and '>'.
	void WriteLineToLog(FILE *logfile, const char *outline);
	void WriteContentToLog(FILE *logfile);
	void Clear();
	// Frees the wrapped forms of stored lines first to end-1.
	void FreeBrokenText(unsigned int first = 0, unsigned int end = UINT_MAX);
	// Ends an open line: a line feed to the log when one is open there, and the next text starts
	// a new line.
	void Linefeed(FILE *logfile);

	// The row count of the last formatting, and its rows, oldest first. The rows point into
	// wrapped lines that stay valid until the next formatting.
	int GetFormattedLineCount() const { return mTextLines; }
	FBrokenLines **GetLines() { return mBrokenLines.Size() > 0 ? &mBrokenLines[0] : nullptr; }

	// The stored lines, each beginning with its colour escape.
	unsigned GetStoredLineCount() const { return mConsoleText.Size(); }
	const FString &GetStoredLine(unsigned i) const { return mConsoleText[i]; }
	EAddType GetAddType() const { return mAddType; }

private:
	TArray<FString> mConsoleText;
	TArray<FBrokenLines *> mBrokenConsoleText;	// the wrapped form of each stored line wrapped so far
	TArray<unsigned int> mBrokenStart;			// the first row of each wrapped line, then the row count
	TArray<FBrokenLines *> mBrokenLines;		// the rows
	EAddType mAddType;
	int mTextLines;
	bool mBufferWasCleared;						// every wrapped form is out of date
	FFont *mLastFont;
	int mLastDisplayWidth;
	bool mLastLineNeedsUpdate;					// the newest line was taken back and stored again
};

// The console's buffer. Made by the first text printed (or by the console's set-up) and freed at
// console shutdown.
extern FConsoleBuffer *conbuffer;

#endif

// The console's scroll-back buffer.

#include <string.h>

#include "c_consolebuffer.h"
#include "c_console.h"
#include "c_cvars.h"
#include "v_font.h"
#include "v_text.h"

#define ESCAPE_CHAR '\034'
#define ESCAPE_STR "\034"

// The largest number of stored lines; a negative value keeps everything. The console trims the
// buffer to it every tic. Fewer than 128 lines would make scrolling back useless.
CUSTOM_CVAR(Int, con_buffersize, -1, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self >= 0 && self < 128) self = 128;
}

FConsoleBuffer::FConsoleBuffer()
	: mAddType(NEWLINE), mTextLines(0), mBufferWasCleared(true), mLastFont(nullptr),
	  mLastDisplayWidth(-1), mLastLineNeedsUpdate(false)
{
	mBrokenStart.Push(0);
}

FConsoleBuffer::~FConsoleBuffer()
{
	FreeBrokenText();
}

void FConsoleBuffer::FreeBrokenText(unsigned int first, unsigned int end)
{
	if (end > mBrokenConsoleText.Size())
	{
		end = mBrokenConsoleText.Size();
	}
	for (unsigned i = first; i < end; ++i)
	{
		if (mBrokenConsoleText[i] != nullptr)
		{
			V_FreeBrokenLines(mBrokenConsoleText[i]);
			mBrokenConsoleText[i] = nullptr;
		}
	}
}

void FConsoleBuffer::Clear()
{
	mBufferWasCleared = true;
	mConsoleText.Clear();
}

void FConsoleBuffer::AddText(int printlevel, const char *text, FILE *logfile)
{
	size_t textsize = strlen(text);
	if (textsize == 0)
	{
		// Nothing to store and nothing to log; the line stays as it was.
		return;
	}

	FString line = ESCAPE_STR "B";

	// An open or replaceable line exists only while something is stored: a cleared or trimmed
	// buffer starts the next text on a new line.
	if (mConsoleText.Size() == 0)
	{
		mAddType = NEWLINE;
	}
	if (mAddType == REPLACELINE)
	{
		mConsoleText.Pop();
		mLastLineNeedsUpdate = true;
	}
	else if (mAddType == APPENDLINE)
	{
		mConsoleText.Pop(line);
		printlevel = -1;
		mLastLineNeedsUpdate = true;
	}

	if (printlevel >= 0 && printlevel != PRINT_HIGH)
	{
		if (printlevel == PRINT_BOLD)
		{
			line = ESCAPE_STR "D";
		}
		else if (printlevel < PRINT_LOG)
		{
			line = ESCAPE_STR;
			line += char('A' + PrintColors[printlevel]);
		}
	}

	size_t keep = textsize;
	switch (text[textsize - 1])
	{
	case '\r': mAddType = REPLACELINE; --keep; break;
	case '\n': mAddType = NEWLINE; --keep; break;
	default: mAddType = APPENDLINE; break;
	}
	line.AppendCStrPart(text, keep);
	mConsoleText.Push(line);

	if (logfile != nullptr)
	{
		WriteLineToLog(logfile, text);
	}
}

void FConsoleBuffer::WriteLineToLog(FILE *logfile, const char *outline)
{
	FString copy;
	const char *p = outline;
	while (*p != 0)
	{
		unsigned char c = (unsigned char)*p++;
		if (c == ESCAPE_CHAR)
		{
			if (*p == 0)
			{
				break;
			}
			if (*p++ == '[')
			{
				while (*p != 0 && *p != ']')
				{
					++p;
				}
				if (*p != 0)
				{
					++p;
				}
			}
		}
		else if (c == 0x1D) copy += '<';
		else if (c == 0x1E) copy += '-';
		else if (c == 0x1F) copy += '>';
		else copy += char(c);
	}
	fputs(copy.GetChars(), logfile);
	fflush(logfile);
}

void FConsoleBuffer::WriteContentToLog(FILE *logfile)
{
	for (unsigned i = 0; i < mConsoleText.Size(); ++i)
	{
		WriteLineToLog(logfile, mConsoleText[i].GetChars());
	}
}

void FConsoleBuffer::Linefeed(FILE *logfile)
{
	if (mAddType != NEWLINE && logfile != nullptr)
	{
		fputc('\n', logfile);
	}
	mAddType = NEWLINE;
}

// A bar around an echoed mid-screen message: a left end, 31 middle pieces and a right end of the
// console font, then the colour that follows the bar and a line feed.
static FString MidTextBar(char colorcode)
{
	FString bar = ESCAPE_STR "G\35";
	for (int i = 0; i < 31; ++i)
	{
		bar += '\36';
	}
	bar << '\37' << ESCAPE_CHAR << colorcode << '\n';
	return bar;
}

void FConsoleBuffer::AddMidText(const char *string, bool bold, FILE *logfile)
{
	Linefeed(logfile);
	AddText(-1, MidTextBar(bold ? 'D' : 'B').GetChars(), logfile);
	AddText(-1, string, logfile);
	Linefeed(logfile);
	AddText(-1, MidTextBar('-').GetChars(), logfile);
}

void FConsoleBuffer::ResizeBuffer(unsigned newsize)
{
	if (mConsoleText.Size() > newsize)
	{
		mConsoleText.Delete(0, int(mConsoleText.Size() - newsize));
		mBufferWasCleared = true;
	}
}

void FConsoleBuffer::FormatText(FFont *formatfont, int displaywidth)
{
	if (formatfont != mLastFont || displaywidth != mLastDisplayWidth || mBufferWasCleared)
	{
		FreeBrokenText();
		mBrokenConsoleText.Clear();
		mBrokenStart.Clear();
		mBrokenStart.Push(0);
		mBrokenLines.Clear();
		mLastFont = formatfont;
		mLastDisplayWidth = displaywidth;
		mBufferWasCleared = false;
	}

	// Every stored line before k keeps its wrapped form; the newest one is wrapped again when it
	// was completed or replaced since.
	unsigned k = mBrokenConsoleText.Size();
	if (k > mConsoleText.Size())
	{
		FreeBrokenText(mConsoleText.Size());
		k = mConsoleText.Size();
	}
	if (mLastLineNeedsUpdate && k > 0)
	{
		FreeBrokenText(k - 1, k);
		--k;
	}
	mBrokenConsoleText.Resize(k);
	mBrokenLines.Resize(mBrokenStart[k]);
	mBrokenStart.Resize(k);

	for (unsigned i = k; i < mConsoleText.Size(); ++i)
	{
		FBrokenLines *broken = V_BreakLines(formatfont, displaywidth, mConsoleText[i].GetChars(), true);
		mBrokenConsoleText.Push(broken);
		mBrokenStart.Push(mBrokenLines.Size());
		for (FBrokenLines *row = broken; row->Width != -1; ++row)
		{
			mBrokenLines.Push(row);
		}
	}
	mTextLines = int(mBrokenLines.Size());
	mBrokenStart.Push(mTextLines);
	mLastLineNeedsUpdate = false;
}

// Console output: printing, the notify lines, the notify queue, the log file and the commands
// echo, atexit and logfile.

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "c_console.h"
#include "c_consolebuffer.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_tabcomplete.h"
#include "cmdlib.h"
#include "gamestat.h"
#include "g_game.h"
#include "i_system.h"
#include "qstring.h"
#include "v_font.h"
#include "v_text.h"
#include "v_video.h"
#include "version.h"


FILE *Logfile;

// Until the settings' callbacks run, the colours are those of the settings' defaults.
int PrintColors[NUM_PRINTCOLORS] = { 6, 5, 2, 3, 3, 5, 4 };

NotifyText NotifyStrings[NUMNOTIFIES];
int NotifyTop, NotifyTopGoal;
// How the next notify text joins the newest line: it follows the last byte of the previous one.
static FConsoleBuffer::EAddType NotifyAddType = FConsoleBuffer::NEWLINE;

constate_e ConsoleState = c_up;
bool ConsoleDrawing;
bool vidactive;

FConsoleBuffer *conbuffer;

EXTERN_CVAR(Bool, show_messages);

CVAR(Int, msg, 0, CVF_ARCHIVE);

// The settings keep what was typed; the colour used falls back to 0 when it is no text colour.
static void SetPrintColor(int entry, int color)
{
	PrintColors[entry] = (color < 0 || color >= NUM_TEXT_COLORS) ? 0 : color;
}

CUSTOM_CVAR(Int, msg0color, 6, CVF_ARCHIVE) { SetPrintColor(0, self); }
CUSTOM_CVAR(Int, msg1color, 5, CVF_ARCHIVE) { SetPrintColor(1, self); }
CUSTOM_CVAR(Int, msg2color, 2, CVF_ARCHIVE) { SetPrintColor(2, self); }
CUSTOM_CVAR(Int, msg3color, 3, CVF_ARCHIVE) { SetPrintColor(3, self); }
CUSTOM_CVAR(Int, msg4color, 3, CVF_ARCHIVE) { SetPrintColor(4, self); }
CUSTOM_CVAR(Int, msgmidcolor, 5, CVF_ARCHIVE) { SetPrintColor(5, self); }
CUSTOM_CVAR(Int, msgmidcolor2, 4, CVF_ARCHIVE) { SetPrintColor(6, self); }

CVAR(Float, con_notifytime, 3.f, CVF_ARCHIVE);
CVAR(Float, con_midtime, 3.f, CVF_ARCHIVE);

// The size of notify and chat text: 0 screen pixels, 1 scaled by the clean factors, 2 on a
// virtual screen of half the real size.
CUSTOM_CVAR(Int, con_scaletext, 1, CVF_ARCHIVE)
{
	if (self < 0) self = 0;
	else if (self > 2) self = 2;
}

//==========================================================================
//
// Printing
//
//==========================================================================

int PrintString(int printlevel, const char *outline)
{
	if (gameisdead || outline == nullptr)
	{
		return 0;
	}
	if (printlevel < msg || *outline == 0)
	{
		return 0;
	}
	int length = int(strlen(outline));

	if (printlevel == PRINT_LOG)
	{
		if (Logfile != nullptr)
		{
			fputs(outline, Logfile);
			fflush(Logfile);
		}
		return length;
	}

	I_PrintStr(outline);
	AddToConsole(printlevel, outline);
	if (vidactive && screen != nullptr && SmallFont != nullptr)
	{
		C_AddNotifyString(printlevel, outline);
		maybedrawnow(false, false);
	}
	return length;
}

int VPrintf(int printlevel, const char *format, va_list parms)
{
	if (gameisdead)
	{
		return 0;
	}
	FString outline;
	outline.VFormat(format, parms);
	return PrintString(printlevel, outline.GetChars());
}

int Printf(int printlevel, const char *format, ...)
{
	va_list argptr;
	va_start(argptr, format);
	int count = VPrintf(printlevel, format, argptr);
	va_end(argptr);
	return count;
}

int Printf(const char *format, ...)
{
	va_list argptr;
	va_start(argptr, format);
	int count = VPrintf(PRINT_HIGH, format, argptr);
	va_end(argptr);
	return count;
}

int DPrintf(const char *format, ...)
{
	if (!developer)
	{
		return 0;
	}
	va_list argptr;
	va_start(argptr, format);
	int count = VPrintf(PRINT_HIGH, format, argptr);
	va_end(argptr);
	return count;
}

void AddToConsole(int printlevel, const char *text)
{
	// The buffer exists from the first text on, so nothing printed during start-up is lost.
	if (conbuffer == nullptr)
	{
		conbuffer = new FConsoleBuffer;
	}
	conbuffer->AddText(printlevel, text, Logfile);
}

//==========================================================================
//
// Notify lines
//
//==========================================================================

void C_FlushDisplay()
{
	for (NotifyText &line : NotifyStrings)
	{
		line.TimeOut = 0;
	}
}

// The game tic at which a notify line added now goes.
static int NotifyTimeOut()
{
	double tics = double(float(con_notifytime)) * 35.0;
	// A setting far out of range keeps the line for as long as the clock can count.
	if (!(tics > -1e9)) tics = 0;
	if (tics > 1e9) tics = 1e9;
	return gametic + int(tics);
}

void C_AddNotifyString(int printlevel, const char *source)
{
	if (printlevel != PRINT_NOTIFYALWAYS && !show_messages)
	{
		return;
	}
	if (source == nullptr || *source == 0 || gamestate == GS_FULLCONSOLE || gamestate == GS_DEMOSCREEN)
	{
		return;
	}
	if (ConsoleDrawing)
	{
		EnqueueConsoleText(true, printlevel, source);
		return;
	}
	if (SmallFont == nullptr)
	{
		return;
	}

	int width;
	switch (con_scaletext)
	{
	default:
	case 0: width = DisplayWidth; break;
	case 1: width = DisplayWidth / (CleanXfac > 0 ? CleanXfac : 1); break;
	case 2: width = DisplayWidth / 2; break;
	}

	FBrokenLines *lines;
	NotifyText &newest = NotifyStrings[NUMNOTIFIES - 1];
	if (NotifyAddType == FConsoleBuffer::APPENDLINE && newest.PrintLevel == printlevel)
	{
		FString joined = newest.Text + source;
		lines = V_BreakLines(SmallFont, width, joined.GetChars());
	}
	else
	{
		lines = V_BreakLines(SmallFont, width, source);
		if (NotifyAddType == FConsoleBuffer::APPENDLINE)
		{
			NotifyAddType = FConsoleBuffer::NEWLINE;
		}
	}
	if (lines[0].Width < 0)
	{
		// Blank text shows nothing, and the next text joins the lines as if it had not come.
		V_FreeBrokenLines(lines);
		return;
	}

	// Appending or replacing overwrites the newest line with the first wrapped line; the others
	// push the oldest lines out.
	for (int i = 0; lines[i].Width >= 0; ++i)
	{
		if (NotifyAddType == FConsoleBuffer::NEWLINE)
		{
			for (int j = 0; j < NUMNOTIFIES - 1; ++j)
			{
				NotifyStrings[j] = NotifyStrings[j + 1];
			}
		}
		newest.Text = lines[i].Text;
		newest.TimeOut = NotifyTimeOut();
		newest.PrintLevel = printlevel;
		NotifyAddType = FConsoleBuffer::NEWLINE;
	}
	V_FreeBrokenLines(lines);

	switch (source[strlen(source) - 1])
	{
	case '\r': NotifyAddType = FConsoleBuffer::REPLACELINE; break;
	case '\n': NotifyAddType = FConsoleBuffer::NEWLINE; break;
	default: NotifyAddType = FConsoleBuffer::APPENDLINE; break;
	}
	NotifyTopGoal = 0;
}

//==========================================================================
//
// The queue of notify text printed while the console draws itself
//
//==========================================================================

struct TextQueue
{
	TextQueue *Next;
	bool bNotify;
	int PrintLevel;
	FString Text;
};

static TextQueue *EnqueuedText;
static TextQueue **EnqueuedTextTail = &EnqueuedText;
static int EnqueuedCount;

void EnqueueConsoleText(bool notify, int printlevel, const char *text)
{
	// The notify area shows only a few lines; older queued text would be pushed out anyway.
	if (EnqueuedCount >= MAX_QUEUED_TEXTS)
	{
		TextQueue *oldest = EnqueuedText;
		EnqueuedText = oldest->Next;
		if (EnqueuedText == nullptr)
		{
			EnqueuedTextTail = &EnqueuedText;
		}
		delete oldest;
		--EnqueuedCount;
	}
	TextQueue *queued = new TextQueue;
	queued->Next = nullptr;
	queued->bNotify = notify;
	queued->PrintLevel = printlevel;
	queued->Text = text;
	*EnqueuedTextTail = queued;
	EnqueuedTextTail = &queued->Next;
	++EnqueuedCount;
}

void DequeueConsoleText()
{
	// Taken off first: text handed on may be queued again while the console is still drawing.
	TextQueue *queued = EnqueuedText;
	EnqueuedText = nullptr;
	EnqueuedTextTail = &EnqueuedText;
	EnqueuedCount = 0;

	while (queued != nullptr)
	{
		TextQueue *next = queued->Next;
		if (queued->bNotify)
		{
			C_AddNotifyString(queued->PrintLevel, queued->Text.GetChars());
		}
		else
		{
			AddToConsole(queued->PrintLevel, queued->Text.GetChars());
		}
		delete queued;
		queued = next;
	}
}

int C_QueuedTextCount()
{
	return EnqueuedCount;
}

//==========================================================================
//
// Exit commands and shutdown
//
//==========================================================================

struct FExitCommand
{
	FExitCommand *Next;
	FString Command;
};

// Newest first.
static FExitCommand *ExitCmdList;

static void FreeExitCommands(FExitCommand *cmd)
{
	while (cmd != nullptr)
	{
		FExitCommand *next = cmd->Next;
		delete cmd;
		cmd = next;
	}
}

void C_DeinitConsole()
{
	// The list is taken off before it runs: an exit command that registers another one must not
	// keep shutdown going for ever.
	FExitCommand *cmd = ExitCmdList;
	ExitCmdList = nullptr;
	while (cmd != nullptr)
	{
		FExitCommand *next = cmd->Next;
		AddCommandString(cmd->Command.GetChars());
		delete cmd;
		cmd = next;
	}
	FreeExitCommands(ExitCmdList);
	ExitCmdList = nullptr;
	C_ClearHistory();

	DestroyCVarsFlagged(CVF_UNSETTABLE);
	C_ClearAliases();
	C_ClearTabCommands();

	delete conbuffer;
	conbuffer = nullptr;
}

// Registers each argument as a command line to run when the console shuts down.
UNSAFE_CCMD(atexit)
{
	if (argv.argc() == 1)
	{
		Printf("Registered atexit commands:\n");
		for (FExitCommand *cmd = ExitCmdList; cmd != nullptr; cmd = cmd->Next)
		{
			Printf("%s\n", cmd->Command.GetChars());
		}
		return;
	}
	for (int i = 1; i < argv.argc(); ++i)
	{
		FExitCommand *cmd = new FExitCommand;
		cmd->Command = argv[i];
		cmd->Next = ExitCmdList;
		ExitCmdList = cmd;
	}
}

// Prints the arguments separated by blanks, with C escapes (and \c for a colour) turned into
// their characters.
CCMD(echo)
{
	int last = argv.argc() - 1;
	for (int i = 1; i <= last; ++i)
	{
		FString formatted = strbin1(argv[i]);
		Printf("%s%s", formatted.GetChars(), i != last ? " " : "\n");
	}
}

//==========================================================================
//
// The log file
//
//==========================================================================

// The local time as "Mon Jan 02 15:04:05 2006".
static FString TimeText()
{
	time_t clock;
	time(&clock);
	struct tm local;
	char text[64];
	if (localtime_r(&clock, &local) == nullptr || strftime(text, sizeof(text), "%a %b %d %H:%M:%S %Y", &local) == 0)
	{
		return FString();
	}
	return text;
}

void execLogfile(const char *fn)
{
	FString path = NicePath(fn);
	Logfile = fopen(path.GetChars(), "w");
	if (Logfile != nullptr)
	{
		Printf("Log started: %s\n", TimeText().GetChars());
	}
	else
	{
		Printf("Could not start log\n");
	}
}

// Closes the open log and, given a file, starts a new one there.
UNSAFE_CCMD(logfile)
{
	if (Logfile != nullptr)
	{
		Printf("Log stopped: %s\n", TimeText().GetChars());
		fclose(Logfile);
		Logfile = nullptr;
	}
	if (argv.argc() >= 2)
	{
		execLogfile(argv[1]);
	}
}


// Console output. Everything the engine prints goes through Printf, which sends the text to
// standard output, the console buffer, the log file while one is open and, once the real screen
// exists, the notify lines at the top of the game screen. A print level chosen by the caller sets
// the text's colour and decides whether it is shown at all (the msg setting).
//
// Inside printed text the byte 0x1C followed by a colour letter 'A'..'V', a
// colour name in brackets, or one of '-' (normal), '+' (bold), '*' (chat) and '!' (team chat)
// changes the colour. Everything here belongs to the game thread.
#ifndef __C_CONSOLE_H__
#define __C_CONSOLE_H__

#include <stdarg.h>
#include <stdio.h>

#include "qstring.h"
#include "printing.h"

// The text colours of the print levels 0 to 4 (entries 0 to 4), of the mid-screen message (5) and
// of the bold mid-screen message (6), each a text colour 0 to 21. The msg*color settings keep them.
enum { NUM_PRINTCOLORS = 7 };
extern int PrintColors[NUM_PRINTCOLORS];

// The log file that +logfile or the logfile command opened, or null.
extern FILE *Logfile;
// Opens the file (the path as the user wrote it; "~" is the home folder) as the log, which gets
// a copy of everything printed, and says so in it; prints "Could not start log" when it cannot.
// An open log must be closed first.
void execLogfile(const char *fn);

// Adds text to the console buffer (which also copies it to the log file), and nowhere else.
void AddToConsole(int printlevel, const char *string);

// ---------------------------------------------------------------------------------------------
// Notify lines: the newest printed lines, shown at the top of the game screen while the console
// is up. The display draws them; this is where they are kept.

enum { NUMNOTIFIES = 4 };

struct NotifyText
{
	int TimeOut;		// the game tic at which the line goes; 0: the slot is empty
	int PrintLevel;
	FString Text;		// one wrapped display line
};

// Oldest first; the newest line is in the last slot.
extern NotifyText NotifyStrings[NUMNOTIFIES];
// The pixel offset at which the first line is drawn, and the offset it moves back to.
extern int NotifyTop, NotifyTopGoal;

// Adds text to the notify lines. A text that does not end in a line feed is continued by the
// next text of the same level; one that ends in a carriage return is replaced by the next.
void C_AddNotifyString(int printlevel, const char *source);
// Empties the notify lines.
void C_FlushDisplay();

// Notify text printed while the console draws itself waits in a queue until DequeueConsoleText
// hands it on. The queue keeps only the newest entries, so it cannot grow without bound.
enum { MAX_QUEUED_TEXTS = 64 };
void EnqueueConsoleText(bool notify, int printlevel, const char *text);
void DequeueConsoleText();
// The number of entries waiting.
int C_QueuedTextCount();

// ---------------------------------------------------------------------------------------------
// Console state shared with the console display.

enum constate_e
{
	c_up = 0,			// hidden
	c_down = 1,
	c_falling = 2,		// opening
	c_rising = 3		// closing
};
extern constate_e ConsoleState;

// Set while the console draws its rows: notify text is queued then.
extern bool ConsoleDrawing;
// Set once the console works on the real screen; the notify lines stay empty before.
extern bool vidactive;

// Chat input: 0 off, 1 chat to everybody, 2 chat to the own team.
extern int chatmodeon;

// ---------------------------------------------------------------------------------------------
// The console on screen.

struct event_t;
class FFont;

// The visible height of the console in pixels (0 when up), its width in pixels and columns, and the
// rows of the console font that fit on the screen.
extern int ConBottom, ConWidth, ConCols, PhysRows;
// How many rows the view is scrolled back from the newest one.
extern int RowAdjust;

// Sets the geometry for a screen of that size; ingame marks that the real screen exists.
void C_InitConsole(int width, int height, bool ingame);
// After a video mode change.
void C_NewModeAdjust();
// Picks the background: "CONBACK" as it is, else "CONFLAT" darkened with a line below.
void C_InitConback();
void C_Ticker();
// Draws the console, or the notify lines while it is up. hw2d: the frame buffer draws 2D itself.
void C_DrawConsole(bool hw2d);
void C_DrawNotifyText();
void C_FullConsole();
void C_ToggleConsole();
void C_HideConsole();
void C_AdjustBottom();
// The console's input handler; true when it consumed the event.
bool C_Responder(event_t *ev);
// The line editor: buffer holds the length, the cursor and the text, and the first position shown
// at limit + 4; at most limit characters.
bool C_HandleKey(event_t *ev, uint8_t *buffer, int limit);
// Inserts the first line of text at the cursor, as much as fits.
void C_PasteText(FString text, uint8_t *buffer, int limit);
// The progress bar drawn on the version row: a maximum of 0 hides it.
void C_InitTicker(const char *label, unsigned int max, bool showpercent = true);
void C_SetTicker(unsigned int at, bool forceUpdate = false);
// Draws the console and presents the screen at once, during long work outside the frame loop.
void maybedrawnow(bool tick, bool force);
// Shows text centred on the screen for con_midtime seconds, echoed to the console between bars;
// null text removes the message. The bold form uses the bold mid-screen colour.
void C_MidPrint(FFont *font, const char *msg);
void C_MidPrintBold(FFont *font, const char *msg);
// Frees the command history.
void C_ClearHistory();
// The input line, for tests and the chat's width checks.
const uint8_t *C_GetCmdLine();

// Console shutdown at program exit: runs the atexit commands, destroys the console variables that
// may be unset and every alias, empties the completion list and frees the console buffer.
void C_DeinitConsole();


struct event_t;

// Sets the console up for a screen of that size.
void C_InitConsole(int width, int height, bool ingame);
// Fits the console to a new screen size.
void C_NewModeAdjust();
// Once per game tic: the console's scrolling and cursor.
void C_Ticker();
// The console's share of input events; true when it used the event.
bool C_Responder(event_t *ev);
// Draws the console over the frame (hw2d: 2D is drawn by the hardware).
void C_DrawConsole(bool hw2d);
// Chooses the console's background picture.
void C_InitConback();
void C_HideConsole();
// Chat input.
void CT_Init();
void CT_Drawer();

#endif

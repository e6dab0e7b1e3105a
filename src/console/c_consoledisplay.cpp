// The console on screen: its sliding states, the drawing of its rows, the input line with its
// history and key handling, the notify lines drawn while it is up, the progress bar, and the
// commands history and clear.

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "c_bind.h"
#include "c_console.h"
#include "c_consolebuffer.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_tabcomplete.h"
#include "d_event.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "i_system.h"
#include "i_timer.h"
#include "menu.h"
#include "p_setup.h"
#include "g_level.h"
#include "s_sound.h"
#include "qstrformat.h"
#include "r_main.h"
#include "sbar.h"
#include "m_swap.h"
#include "textures.h"
#include "v_font.h"
#include "v_text.h"
#include "v_video.h"
#include "v_palette.h"
#include "version.h"

// Keeps the console's height, input line and history, and turns them into what is seen on screen.
// C_Ticker moves ConBottom a step per tic while ConsoleState is c_falling or c_rising, and
// C_DrawConsole lays everything out from ConBottom, or draws just the notify lines when the state
// is c_up. C_Responder hands GUI events to C_HandleKey, which edits a length-prefixed line,
// scrolls RowAdjust or runs the line through AddCommandString. RowAdjust counts wrapped rows, so
// its limit is the row count of the last FormatText call. C_InitConsole has to come before the
// first drawing, since it sets the wrapping width.
EXTERN_CVAR(Bool, show_messages);
EXTERN_CVAR(Int, con_scaletext);
EXTERN_CVAR(Int, con_buffersize);
EXTERN_CVAR(Float, con_midtime);

extern FConsoleBuffer *conbuffer;

CVAR(Bool, con_centernotify, false, CVF_ARCHIVE);
// Kept within 0 to 1 because C_DrawConsole multiplies it by 65536, the opaque value, to get the
// background's alpha.
CUSTOM_CVAR(Float, con_alpha, 0.5f, CVF_ARCHIVE)
{
	if (self < 0.f) self = 0.f;
	if (self > 1.f) self = 1.f;
}
CVAR(String, con_ctrl_d, "", CVF_ARCHIVE | CVF_GLOBAL);

int ConBottom, ConWidth, ConCols, PhysRows;
int RowAdjust;
// Tics left until cursoron flips again.
static int CursorTicker;
static bool cursoron;
static FTextureID conback;
static uint32_t conshade;
static bool conline;
static int consoletic;
static int lasttic = -1;
// ConBottom at the previous drawing. A smaller value now means that the console has uncovered part
// of the screen.
static int LastConBottom;

static const char *TickerLabel;
static int TickerMax;
static unsigned TickerAt;
static bool TickerPercent;
// Written by C_DrawConsole when it draws the version row; C_SetTicker reads it to know whether the
// bar has been on screen yet.
static bool TickerVisible;

// The I_GetTime value at the last drawing by maybedrawnow, which uses it to limit how often it
// draws.
static int lastprinttime;

// The input line: length, cursor, the text, and the first position shown at CMDLINE_SHOWSTART.
static uint8_t CmdLine[CMDLINE_SIZE];

// The command history, newest first.
struct History
{
	History *Older;
	History *Newer;
	FString Text;
};
enum { MAXHISTSIZE = 50 };
// HistPos is the entry that the up and down keys have reached, or null while the history isn't
// being browsed. It must never outlive its entry.
static History *HistHead, *HistTail, *HistPos;
static int HistSize;

static int ConFontHeight()
{
	return ConFont != nullptr ? ConFont->GetHeight() : 8;
}

//==========================================================================
//
// Set-up and state changes
//
//==========================================================================

void C_InitConsole(int width, int height, bool ingame)
{
	vidactive = ingame;
	int cwidth = 8, cheight = 8;
	if (ConFont != nullptr)
	{
		cwidth = ConFont->GetCharWidth('M');
		cheight = ConFont->GetHeight();
		if (cwidth <= 0) cwidth = 8;
		if (cheight <= 0) cheight = 8;
	}
	// Leaves 8 pixels free on each side, matching the left margin of C_DrawConsole. A 640 pixel
	// screen with 8 pixel characters gives 624 pixels and 78 columns.
	ConWidth = width - 16;
	ConCols = ConWidth / cwidth;
	PhysRows = height / cheight;
	// Made only once: later calls for a new screen size keep the stored text, and FormatText wraps
	// it again for the new width.
	if (conbuffer == nullptr)
	{
		conbuffer = new FConsoleBuffer;
	}
}

void C_AdjustBottom()
{
	if (screen == nullptr)
	{
		return;
	}
	// The full console and start-up take the whole height. Otherwise the height is cut to half the
	// screen, or set to it when fully down; a console that is still sliding within that half keeps
	// its place.
	if (gamestate == GS_FULLCONSOLE || gamestate == GS_STARTUP)
	{
		ConBottom = screen->GetHeight();
	}
	else if (ConBottom > screen->GetHeight() / 2 || ConsoleState == c_down)
	{
		ConBottom = screen->GetHeight() / 2;
	}
}

void C_NewModeAdjust()
{
	// The geometry is set first; the notify lines are then dropped, as they were wrapped for the
	// old size, and the height is fitted last.
	C_InitConsole(screen->GetWidth(), screen->GetHeight(), true);
	C_FlushDisplay();
	C_AdjustBottom();
}

void C_InitConback()
{
	conback = TexMan.CheckForTexture("CONBACK", TEXUSE_Graphic, TEXFIND_AnyType);
	if (!conback.isValid())
	{
		conback = TexMan.GetTexture("CONFLAT", TEXUSE_Graphic);
		conshade = 0x46000000;	// black at 70 of 255: darkens the flat
		conline = true;
	}
	else
	{
		conshade = 0;
		conline = false;
	}
}

static void ClearTabFlags()
{
	TabbedLast = false;
	TabbedList = false;
}

void C_ToggleConsole()
{
	if (gamestate == GS_DEMOSCREEN || demoplayback)
	{
		// The title loop has no level to drop the console over: the full console takes over,
		// between tics, where the game ticker can leave the demo and free its level safely.
		gameaction = ga_fullconsole;
		return;
	}
	// Opening needs chat and menu to be off. A console that is still closing turns round from its
	// present height, because ConBottom isn't touched. In the other cases the state becomes
	// c_rising, even from c_up, where the next C_Ticker finds ConBottom at 0 and returns it to
	// c_up.
	if (!chatmodeon && (ConsoleState == c_up || ConsoleState == c_rising) && menuactive == MENU_Off)
	{
		ConsoleState = c_falling;
		HistPos = nullptr;
		ClearTabFlags();
	}
	else if (gamestate != GS_FULLCONSOLE && gamestate != GS_STARTUP)
	{
		ConsoleState = c_rising;
		C_FlushDisplay();
	}
}

void C_HideConsole()
{
	// Hides the console at once, without the slide. The full console stays, since there is no game
	// behind it to show.
	if (gamestate != GS_FULLCONSOLE)
	{
		ConsoleState = c_up;
		ConBottom = 0;
		HistPos = nullptr;
	}
}

void C_FullConsole()
{
	// Nothing may go on behind the full console: no demo, no network game, no title loop.
	if (demoplayback)
	{
		G_CheckDemoStatus();
	}
	D_QuitNetGame();
	advancedemo = false;
	ConsoleState = c_down;
	HistPos = nullptr;
	ClearTabFlags();
	// Start-up keeps its own game state and has no level to tear down, so it gets only the console
	// state and the height.
	if (gamestate != GS_STARTUP)
	{
		gamestate = GS_FULLCONSOLE;
		level.Music = "";
		S_Start();
		P_FreeLevelData();
		V_SetBlend(0, 0, 0, 0);
	}
	// Has to follow the change of gamestate, which C_AdjustBottom reads to choose between full and
	// half height.
	C_AdjustBottom();
}

//==========================================================================
//
// The ticker and the progress bar
//
//==========================================================================

void C_Ticker()
{
	consoletic++;
	// Makes the first call count as one tic, so the first step has the normal size.
	if (lasttic < 0)
	{
		lasttic = consoletic - 1;
	}
	if (con_buffersize > 0 && conbuffer != nullptr)
	{
		conbuffer->ResizeBuffer(con_buffersize);
	}
	if (screen != nullptr && ConsoleState != c_up)
	{
		// The slide covers 2/25 of the screen height per tic. At 480 lines that is 38 pixels: six
		// tics give 228, and the seventh passes 240 and is cut to it, which ends the slide.
		int step = (consoletic - lasttic) * (screen->GetHeight() * 2 / 25);
		if (ConsoleState == c_falling)
		{
			ConBottom += step;
			if (ConBottom >= screen->GetHeight() / 2)
			{
				ConBottom = screen->GetHeight() / 2;
				ConsoleState = c_down;
			}
		}
		else if (ConsoleState == c_rising)
		{
			ConBottom -= step;
			if (ConBottom <= 0)
			{
				ConsoleState = c_up;
				ConBottom = 0;
			}
		}
	}
	// The cursor is shown for 17 tics and hidden for 17. C_HandleKey restarts the count, so the
	// cursor stays visible while keys are being pressed.
	if (--CursorTicker <= 0)
	{
		cursoron ^= 1;
		CursorTicker = 17;
	}
	lasttic = consoletic;
	// C_DrawNotifyText pushes NotifyTop down when the oldest line expires; here it creeps back one
	// pixel per tic, which makes the remaining lines scroll up smoothly.
	if (NotifyTopGoal > NotifyTop)
	{
		NotifyTop++;
	}
	else if (NotifyTopGoal < NotifyTop)
	{
		NotifyTop--;
	}
}

void maybedrawnow(bool tick, bool force)
{
	// ConsoleDrawing and the lock test keep this from starting a second drawing inside one that is
	// in progress, for instance when drawing itself prints something.
	if (ConsoleDrawing || screen == nullptr || screen->IsLocked() || ConFont == nullptr || !vidactive)
	{
		return;
	}
	// With the console down, a pending game action (a map or savegame being loaded from the
	// console) keeps the messages it prints visible while it works.
	if (gamestate != GS_STARTUP && !(ConsoleState == c_down && (tick || gameaction != ga_nothing)))
	{
		return;
	}
	int now = I_GetTime != nullptr ? I_GetTime(false) : 0;
	// Long work may call this for each message, so unless forced it draws only when the clock has
	// advanced by at least 2 since the last time.
	if (!force && now - lastprinttime < 2)
	{
		return;
	}
	screen->Lock(false);
	C_DrawConsole(false);
	screen->Update();
	screen->Unlock();
	lastprinttime = now;
}

// The label pointer is kept, not copied, and is read at each drawing, so the string must live as
// long as the bar is shown.
void C_InitTicker(const char *label, unsigned int max, bool showpercent)
{
	TickerPercent = showpercent;
	TickerMax = int(max);
	TickerLabel = label;
	TickerAt = 0;
	maybedrawnow(true, false);
}

void C_SetTicker(unsigned int at, bool forceUpdate)
{
	// Capping at the maximum keeps the percentage at 100 or below and the marker on the bar: 500
	// of 300 counts as 300.
	TickerAt = at > unsigned(TickerMax) ? unsigned(TickerMax) : at;
	// A forced update is honoured only once the bar has been drawn; before that the usual time
	// limit applies.
	maybedrawnow(true, TickerVisible ? forceUpdate : false);
}

//==========================================================================
//
// The mid-screen message
//
//==========================================================================

// The message shown centred on the screen is a HUD message on the status bar's top layer, under
// an id of its own so that a new one replaces it.
static const uint32_t MidPrintId = MAKE_ID('C', 'N', 'T', 'R');

// The bars around a mid-screen message echoed to the console: a left end, 31 middle pieces and a
// right end of the console font, then the colour of what follows. Each starts with a line feed, so
// a line left open by the last text is ended before the bar.
#define MIDBAR "\035\036\036\036\036\036\036\036\036\036\036\036\036\036\036\036\036" \
	"\036\036\036\036\036\036\036\036\036\036\036\036\036\036\036\037"
// bar1 opens a normal message and bar2 a bold one; they differ only in the colour left for the
// message text. bar3 closes both kinds and returns to the normal colour.
static const char bar1[] = "\034G\n" MIDBAR "\034B\n";
static const char bar2[] = "\034G\n" MIDBAR "\034D\n";
static const char bar3[] = "\034G\n" MIDBAR "\034-\n";
#undef MIDBAR

static void MidPrint(FFont *font, const char *msg, bool bold)
{
	// Without a status bar the message is dropped altogether and isn't echoed to the console
	// either.
	if (StatusBar == nullptr || screen == nullptr)
	{
		return;
	}
	if (msg == nullptr)
	{
		// Detaching takes the message off the status bar without destroying it, so that is done
		// here.
		DHUDMessage *old = StatusBar->DetachMessage(MidPrintId);
		if (old != nullptr)
		{
			old->Destroy();
		}
		return;
	}
	AddToConsole(-1, bold ? bar2 : bar1);
	AddToConsole(-1, msg);
	AddToConsole(-1, bar3);
	// The echo is already stored at this point, so a message without any usable font still reaches
	// the console.
	if (font == nullptr)
	{
		font = SmallFont;
	}
	if (font == nullptr)
	{
		return;
	}
	StatusBar->AttachMessage(new DHUDMessage(font, msg, 1.5f, 0.375f, 0, 0, EColorRange(PrintColors[bold ? 6 : 5]),
		float(con_midtime)), MidPrintId);
}

void C_MidPrint(FFont *font, const char *msg)
{
	MidPrint(font, msg, false);
}

void C_MidPrintBold(FFont *font, const char *msg)
{
	MidPrint(font, msg, true);
}

//==========================================================================
//
// Drawing
//
//==========================================================================

void C_DrawNotifyText()
{
	if (gamestate == GS_FULLCONSOLE || gamestate == GS_DEMOSCREEN || SmallFont == nullptr || screen == nullptr)
	{
		return;
	}
	int line = SmallFont->GetHeight();
	if (con_scaletext == 1)
	{
		line *= CleanYfac;
	}
	int lineadjust = line;
	// NotifyTop and y are pixel offsets in the units of the chosen scale: real pixels for
	// con_scaletext 0 and 1, pixels of a half-size virtual screen for other values.
	int y = NotifyTop;
	// True until a line has been drawn. Only lines that expire above the first visible one may
	// shift the offset.
	bool canskip = true;
	BorderTopRefresh = screen->GetPageCount();

	for (NotifyText &notify : NotifyStrings)
	{
		if (notify.TimeOut == 0)
		{
			continue;
		}
		int j = notify.TimeOut - gametic;
		if (j <= 0)
		{
			notify.TimeOut = 0;
			if (canskip)
			{
				// The expired line's height is added to the offset, so the lines below stay where
				// they were for this frame. With a height of 8 and an offset of 0, the next line
				// is still drawn at 8, and C_Ticker then slides it to the goal.
				NotifyTop += lineadjust;
				y += lineadjust;
			}
			continue;
		}
		// Lines of level 128 are shown even with messages turned off. A line that is hidden here
		// takes up no row, but still runs out in its time.
		if (!show_messages && notify.PrintLevel != 128)
		{
			continue;
		}
		// Fades over the last six tics: with 3 left the alpha is 3 * 65536 / 6 = 32768, half
		// opaque.
		int alpha = j >= 6 ? 65536 : j * 65536 / 6;
		// PrintColors entries 5 and 6 belong to the mid-screen messages, so only levels 0 to 4 may
		// index it here.
		int color = (notify.PrintLevel >= 0 && notify.PrintLevel < 5) ? PrintColors[notify.PrintLevel] : CR_UNTRANSLATED;
		const char *text = notify.Text.GetChars();
		int width = SmallFont->StringWidth(text);
		if (con_scaletext == 0)
		{
			int x = con_centernotify ? (screen->GetWidth() - width) / 2 : 0;
			screen->DrawText(SmallFont, color, x, y, text, DrawTag_Alpha, alpha, DrawTag_End);
		}
		else if (con_scaletext == 1)
		{
			int x = con_centernotify ? (screen->GetWidth() - width * CleanXfac) / 2 : 0;
			screen->DrawText(SmallFont, color, x, y, text, DrawTag_CleanSize, true, DrawTag_Alpha, alpha, DrawTag_End);
		}
		else
		{
			int x = con_centernotify ? (screen->GetWidth() / 2 - width) / 2 : 0;
			screen->DrawText(SmallFont, color, x, y, text, DrawTag_VirtualWidth, screen->GetWidth() / 2,
				DrawTag_VirtualHeight, screen->GetHeight() / 2, DrawTag_KeepRatio, true, DrawTag_Alpha, alpha,
				DrawTag_End);
		}
		y += lineadjust;
		canskip = false;
	}
	// No line was drawn, so there is nothing to scroll and the offset can jump straight to its
	// goal.
	if (canskip)
	{
		NotifyTop = NotifyTopGoal;
	}
}

static void DrawProgressBar(int textrow)
{
	// The label, then the bar's ends and body, a blank and the percentage.
	char tickstr[256];
	int tickbegin = 0, i = 0;
	if (TickerLabel != nullptr)
	{
		// The result is forced into 0 to 200, which covers a failed call and leaves room in
		// tickstr for the bar behind a long label.
		i = mysnprintf(tickstr, sizeof(tickstr), "%s: ", TickerLabel);
		if (i < 0) i = 0;
		if (i > 200) i = 200;
		tickbegin = i;
	}
	// Ends the bar short of the right edge, where the version stands. For 640 pixels and 78
	// columns this is 78 - 7 - 6 = 65. The limits below keep the indices inside tickstr, and the
	// bar at least one cell long behind the label.
	int tickend = ConCols - screen->GetWidth() / 90 - 6;
	int barglyph = ConFont->GetCharWidth(0x12);
	if (tickend > 256 - barglyph) tickend = 256 - barglyph;
	if (tickend > 250) tickend = 250;
	if (tickend <= tickbegin) tickend = tickbegin + 1;
	tickstr[i++] = 0x10;
	for (; i < tickend && i < 250; ++i)
	{
		tickstr[i] = 0x11;
	}
	tickstr[i++] = 0x12;
	tickstr[i++] = ' ';
	tickstr[i] = 0;
	if (TickerPercent && TickerMax > 0)
	{
		// Multiplied in 64 bits, as a large count times 100 would not fit in 32. 50 of 200 gives
		// 25%.
		mysnprintf(tickstr + i, sizeof(tickstr) - i, "%d%%", int(uint64_t(TickerAt) * 100 / unsigned(TickerMax)));
	}
	screen->DrawText(ConFont, CR_BROWN, 8, textrow, tickstr, DrawTag_End);
	if (TickerMax > 0)
	{
		// The marker's place counts cells of 8 pixels. With the bar from cell 6 to 65 and half the
		// work done, x is 48 + 13 + 59 * 8 / 2 = 297.
		int x = tickbegin * 8 + 13 + int(int64_t(TickerAt) * (tickend - tickbegin) * 8 / TickerMax);
		screen->DrawChar(ConFont, CR_ORANGE, x, textrow, 0x13, DrawTag_End);
	}
}

void C_DrawConsole(bool hw2d)
{
	if (screen == nullptr || ConFont == nullptr)
	{
		return;
	}
	int h = ConFont->GetHeight();
	// Two rows at the bottom are set aside for the input line and the version row.
	int lines = h > 0 ? (ConBottom - h * 2) / h : 0;
	int left = 8;
	int offset = -h;
	if (-h + lines * h > ConBottom - h * 7 / 2)
	{
		offset = -h / 2;
		lines--;
	}

	// A rising console uncovers the border around a reduced view, which has to be drawn again
	// there.
	if (ConBottom < LastConBottom && (gamestate == GS_LEVEL || gamestate == GS_TITLELEVEL) &&
		(viewwindowx != 0 || viewwindowy != 0) && viewactive)
	{
		V_SetBorderNeedRefresh();
	}
	LastConBottom = ConBottom;

	if (ConsoleState == c_up)
	{
		C_DrawNotifyText();
		return;
	}

	if (ConBottom != 0)
	{
		FTexture *back = conback.isValid() ? TexMan(conback) : nullptr;
		// The background is see-through only when the frame buffer draws 2D itself and there is a
		// game behind the console.
		int alpha = (hw2d && gamestate != GS_FULLCONSOLE) ? int(con_alpha * 65536) : 65536;
		if (back != nullptr)
		{
			// The picture is as tall as the screen and is placed so that its lower edge lies on
			// ConBottom; it slides in from above instead of being stretched.
			screen->DrawTexture(back, 0, ConBottom - screen->GetHeight(),
				DrawTag_DestWidth, screen->GetWidth(), DrawTag_DestHeight, screen->GetHeight(),
				DrawTag_ColorOverlay, conshade, DrawTag_Alpha, alpha, DrawTag_Masked, false, DrawTag_End);
		}
		else
		{
			// No background picture at all: a dark fill keeps the text readable.
			screen->Clear(0, 0, screen->GetWidth(), ConBottom, GPalette.NearestBlack, 0);
		}
		if (conline && ConBottom < screen->GetHeight())
		{
			screen->Clear(0, ConBottom, screen->GetWidth(), ConBottom + 1, 0, 0);
		}
		if (ConBottom >= 12)
		{
			const char *version = GetVersionString();
			screen->DrawText(ConFont, CR_ORANGE, screen->GetWidth() - 8 - ConFont->StringWidth(version),
				ConBottom - h - 4, version, DrawTag_End);
			if (TickerMax != 0)
			{
				DrawProgressBar(ConBottom - h - 4);
				TickerVisible = true;
			}
			else
			{
				TickerVisible = false;
			}
		}
		// The view's own blend is left out while the console is down (the status bar's view
		// blend); the part of the view below the console shows it here instead.
		if (!hw2d && StatusBar != nullptr && StatusBar->CPlayer != nullptr &&
			(gamestate == GS_LEVEL || gamestate == GS_TITLELEVEL))
		{
			player_t *player = StatusBar->CPlayer;
			// When the view is through another player's eyes, that player's blend is the one to
			// show.
			if (player->camera != nullptr && player->camera->player != nullptr)
			{
				player = player->camera->player;
			}
			if (player->blendA != 0 && ConBottom < screen->GetHeight())
			{
				auto channel = [](float c) { return uint8_t(c <= 0.f ? 0 : c >= 1.f ? 255 : int(c * 255)); };
				screen->Dim(PalEntry(channel(player->blendR), channel(player->blendG), channel(player->blendB)),
					player->blendA, 0, ConBottom, screen->GetWidth(), screen->GetHeight() - ConBottom);
				// The dimmed area reaches the bottom of the screen and so covers the status bar
				// and the border, which must both be drawn again on every page.
				SB_state = screen->GetPageCount();
				V_SetBorderNeedRefresh();
			}
		}
	}

	if (menuactive != MENU_Off || lines <= 0)
	{
		return;
	}

	if (conbuffer != nullptr)
	{
		// Must come before the row count and row pointers are read, as each formatting may replace
		// them.
		conbuffer->FormatText(ConFont, ConWidth);
		unsigned int consolelines = conbuffer->GetFormattedLineCount();
		FBrokenLines **blines = conbuffer->GetLines();
		if (blines != nullptr && consolelines > 0)
		{
			// The buffer may have been trimmed below the scroll position since the last key: it
			// then shows its oldest rows, as scrolled back all the way.
			if (RowAdjust > int(consolelines))
			{
				RowAdjust = int(consolelines);
			}
			// The row at the bottom of the view: with 100 rows and RowAdjust 10 it is row 89.
			// Drawing goes upwards from there until the rows or the space run out.
			int printline = int(consolelines) - 1 - RowAdjust;
			ConsoleDrawing = true;
			for (int y = offset + lines * h; printline >= 0 && lines > 0; y -= h, --lines, --printline)
			{
				screen->DrawText(ConFont, CR_TAN, left, y, blines[printline]->Text.GetChars(), DrawTag_End);
			}
			ConsoleDrawing = false;
		}
	}

	if (ConBottom >= 20)
	{
		if (gamestate != GS_STARTUP)
		{
			int y = ConBottom - h * 2 - 4;
			screen->DrawChar(ConFont, CR_ORANGE, left, y, '\x1c', DrawTag_End);
			// The text begins at byte 2 of CmdLine, and the first shown position is added to skip
			// what has scrolled off to the left.
			screen->DrawText(ConFont, CR_ORANGE, left + ConFont->GetCharWidth(0x1c), y,
				(const char *)&CmdLine[2 + CmdLine[CMDLINE_SHOWSTART]], DrawTag_End);
			if (cursoron)
			{
				// The cursor's cell is its distance from the first shown position, which holds
				// only if the console font's characters are all equally wide.
				screen->DrawChar(ConFont, CR_YELLOW,
					left + ConFont->GetCharWidth(0x1c) + (CmdLine[1] - CmdLine[CMDLINE_SHOWSTART]) * ConFont->GetCharWidth(0xb),
					y, '\xb', DrawTag_End);
			}
		}
		if (RowAdjust && ConBottom >= h * 7 / 2)
		{
			// Indicate that the view has been scrolled up (10) and if we can scroll no
			// further (12); start-up has no input line, but its rows scroll all the same.
			int count = conbuffer != nullptr ? conbuffer->GetFormattedLineCount() : 0;
			screen->DrawChar(ConFont, CR_GREEN, 0, ConBottom - h * 2 - 4, RowAdjust == count ? 12 : 10, DrawTag_End);
		}
	}
	if (conbuffer != nullptr)
	{
		// Comes after ConsoleDrawing has been cleared; while it is set, notify text would go back
		// into the queue.
		DequeueConsoleText();
	}
}

//==========================================================================
//
// The input line
//
//==========================================================================

// Keeps the cursor in the window of ConCols - 2 cells that is shown.
static void MakeCursorVisible(uint8_t *buffer, int limit)
{
	int showstart = buffer[limit + 4];
	int cols = ConCols > 2 ? ConCols : 3;
	// Also catches a start that a shortened text has left at or behind its end. With 78 columns,
	// cursor 80 and start 0, the distance 80 reaches 76 and the start becomes 80 - 78 + 2 = 4.
	if (showstart >= buffer[0] || buffer[1] - showstart >= cols - 2)
	{
		showstart = buffer[1] - cols + 2;
	}
	if (buffer[1] < showstart)
	{
		showstart = buffer[1];
	}
	buffer[limit + 4] = uint8_t(showstart < 0 ? 0 : showstart);
}

void C_PasteText(FString clip, uint8_t *buffer, int len)
{
	if (clip.IsEmpty())
	{
		return;
	}
	// Only the first line.
	long brk = clip.IndexOfAny("\r\n\b");
	int cliplen = brk >= 0 ? int(brk) : int(clip.Len());
	if (cliplen > len - buffer[0])
	{
		cliplen = len - buffer[0];
	}
	if (cliplen > 0)
	{
		// Opens a gap at the cursor; the tail may overlap its new place, hence memmove. Pasting XY
		// into abcd with the cursor at 2 moves cd from offset 4 to 6 and gives abXYcd. The
		// terminator isn't moved along, so it is written again below.
		memmove(buffer + 2 + buffer[1] + cliplen, buffer + 2 + buffer[1], size_t(buffer[0] - buffer[1]));
		memcpy(buffer + 2 + buffer[1], clip.GetChars(), size_t(cliplen));
		buffer[0] += uint8_t(cliplen);
		buffer[1] += uint8_t(cliplen);
		buffer[2 + buffer[0]] = 0;
		MakeCursorVisible(buffer, len);
		HistPos = nullptr;
	}
}

static void SetLineFromHistory(uint8_t *buffer, int len, const FString &text)
{
	// An entry longer than the limit is cut, as the line may have been stored from a buffer with
	// another limit.
	int n = int(text.Len()) < len ? int(text.Len()) : len;
	memcpy(buffer + 2, text.GetChars(), size_t(n));
	buffer[0] = buffer[1] = uint8_t(n);
	buffer[2 + n] = 0;
	buffer[len + 4] = 0;
	// The cursor sits at the end: a long entry shows its end, not its start.
	MakeCursorVisible(buffer, len);
}

// Runs the line: history, echo, then the command text.
static void RunLine(uint8_t *buffer, int len)
{
	buffer[2 + buffer[0]] = 0;
	// A copy, because the buffer is emptied before the command is handed over.
	FString text((const char *)buffer + 2);
	bool blank = true;
	for (const char *p = text.GetChars(); *p; ++p)
	{
		if (!isspace(BYTE(*p))) { blank = false; break; }
	}
	// Blank lines aren't recorded, nor is a line that equals the newest entry apart from upper and
	// lower case.
	if (!blank && (HistHead == nullptr || strcasecmp(HistHead->Text.GetChars(), text.GetChars()) != 0))
	{
		History *entry = new History;
		entry->Text = text;
		entry->Older = HistHead;
		entry->Newer = nullptr;
		if (HistHead != nullptr) HistHead->Newer = entry;
		HistHead = entry;
		if (HistTail == nullptr) HistTail = entry;
		// The new entry is already linked in, so when the history is full the oldest one goes and
		// HistSize stays at its maximum. The tail's Newer can't be null here.
		if (HistSize == MAXHISTSIZE)
		{
			History *oldest = HistTail;
			HistTail = oldest->Newer;
			HistTail->Older = nullptr;
			delete oldest;
		}
		else
		{
			HistSize++;
		}
	}
	// Besides ending the browsing, this drops a pointer that may refer to the entry just deleted.
	HistPos = nullptr;
	Printf(127, TEXTCOLOR_WHITE "]%s\n", text.GetChars());
	buffer[0] = buffer[1] = buffer[len + 4] = 0;
	buffer[2] = 0;
	AddCommandString(text.GetChars());
	ClearTabFlags();
}

bool C_HandleKey(event_t *ev, uint8_t *buffer, int len)
{
	int data1 = ev->data1;
	bool keepappending = false;

	// The wheel is turned into keys: with shift it walks the history, otherwise it scrolls the
	// view by three rows, or by a page with ctrl.
	if (ev->subtype == EV_GUI_WheelUp || ev->subtype == EV_GUI_WheelDown)
	{
		bool up = ev->subtype == EV_GUI_WheelUp;
		if (ev->data3 & GKM_SHIFT)
			data1 = up ? GK_UP : GK_DOWN;
		else
			data1 = up ? GK_PGUP : GK_PGDN;
	}
	else if (ev->subtype == EV_GUI_Char)
	{
		// When the line is full the character is dropped, but the event still counts as used.
		if (buffer[0] < len)
		{
			int pos = buffer[1];
			memmove(buffer + 3 + pos, buffer + 2 + pos, size_t(buffer[0] - pos));
			buffer[2 + pos] = uint8_t(ev->data1);
			buffer[0]++;
			buffer[1]++;
			buffer[2 + buffer[0]] = 0;
			MakeCursorVisible(buffer, len);
			HistPos = nullptr;
			ClearTabFlags();
		}
		return true;
	}
	else if (ev->subtype != EV_GUI_KeyDown && ev->subtype != EV_GUI_KeyRepeat)
	{
		return false;
	}

	bool wheel = ev->subtype == EV_GUI_WheelUp || ev->subtype == EV_GUI_WheelDown;
	int h = ConFontHeight();
	int rows = conbuffer != nullptr ? conbuffer->GetFormattedLineCount() : 0;
	int mods = ev->data3;
	switch (data1)
	{
	case GK_PGUP:
		if (mods & (GKM_SHIFT | GKM_CTRL))
		{
			int hh = (gamestate == GS_FULLCONSOLE || gamestate == GS_STARTUP) ? h : h * 2;
			// Scrolls a little less than the visible rows, so some stay in view. With 480 lines
			// and a row height of 8 it is 59 - 3 = 56 rows in the full console and 29 - 3 = 26 in
			// the half-height one.
			int page = screen != nullptr ? (screen->GetHeight() - 4) / hh - 3 : 1;
			RowAdjust += page;
			if (RowAdjust > rows) RowAdjust = rows;
		}
		else if (RowAdjust < rows)
		{
			RowAdjust += wheel ? 3 : 1;
			if (RowAdjust > rows) RowAdjust = rows;
		}
		break;

	case GK_PGDN:
		if (mods & (GKM_SHIFT | GKM_CTRL))
		{
			int hh = (gamestate == GS_FULLCONSOLE || gamestate == GS_STARTUP) ? h : h * 2;
			int page = screen != nullptr ? (screen->GetHeight() - 4) / hh - 3 : 1;
			RowAdjust -= page;
			if (RowAdjust < 0) RowAdjust = 0;
		}
		else if (RowAdjust > 0)
		{
			RowAdjust -= wheel ? 3 : 1;
			if (RowAdjust < 0) RowAdjust = 0;
		}
		break;

	case GK_HOME:
		if (mods & GKM_CTRL)
		{
			RowAdjust = rows;
		}
		else
		{
			buffer[1] = buffer[len + 4] = 0;
		}
		break;

	case GK_END:
		if (mods & GKM_CTRL)
		{
			RowAdjust = 0;
		}
		else
		{
			buffer[1] = buffer[0];
			MakeCursorVisible(buffer, len);
		}
		break;

	case GK_LEFT:
		if (buffer[1] > 0)
		{
			buffer[1]--;
			MakeCursorVisible(buffer, len);
		}
		break;

	case GK_RIGHT:
		if (buffer[1] < buffer[0])
		{
			buffer[1]++;
			MakeCursorVisible(buffer, len);
		}
		break;

	case GK_BACKSPACE:
		if (buffer[0] != 0 && buffer[1] != 0)
		{
			int pos = buffer[1];
			memmove(buffer + 1 + pos, buffer + 2 + pos, size_t(buffer[0] - pos));
			buffer[0]--;
			buffer[1]--;
			buffer[2 + buffer[0]] = 0;
			// The window moves left together with the cursor, so the cursor stays in the same cell
			// while a long line is shortened.
			if (buffer[len + 4] > 0) buffer[len + 4]--;
			MakeCursorVisible(buffer, len);
		}
		ClearTabFlags();
		break;

	case GK_DEL:
		if (buffer[1] < buffer[0])
		{
			int pos = buffer[1];
			// One byte less than the tail is moved, since the character under the cursor is the
			// one being overwritten.
			memmove(buffer + 2 + pos, buffer + 3 + pos, size_t(buffer[0] - pos - 1));
			buffer[0]--;
			buffer[2 + buffer[0]] = 0;
			MakeCursorVisible(buffer, len);
		}
		ClearTabFlags();
		break;

	case GK_TAB:
		// The tab flags are left alone here, while the keys that change the text clear them, so a
		// run of Tab presses can continue the same completion.
		C_TabComplete(buffer, ConCols, !(mods & GKM_SHIFT));
		keepappending = true;
		break;

	case GK_UP:
		// The first press takes the newest entry and later ones go back in time, stopping at the
		// oldest.
		if (HistPos == nullptr)
		{
			HistPos = HistHead;
		}
		else if (HistPos->Older != nullptr)
		{
			HistPos = HistPos->Older;
		}
		if (HistPos != nullptr)
		{
			SetLineFromHistory(buffer, len, HistPos->Text);
		}
		ClearTabFlags();
		break;

	case GK_DOWN:
		// Going past the newest entry, or pressing the key without browsing, empties the line.
		if (HistPos != nullptr && HistPos->Newer != nullptr)
		{
			HistPos = HistPos->Newer;
			SetLineFromHistory(buffer, len, HistPos->Text);
		}
		else
		{
			HistPos = nullptr;
			buffer[0] = buffer[1] = buffer[len + 4] = 0;
			buffer[2] = 0;
		}
		ClearTabFlags();
		break;

	case 'X':
		if (mods & GKM_CTRL)
		{
			buffer[1] = buffer[0] = buffer[len + 4] = 0;
			buffer[2] = 0;
			ClearTabFlags();
		}
		break;

	case 'D':
		// Works only on an empty line. The setting's text is put into the line and run like typed
		// input, so it is echoed, recorded and cut to the limit.
		if ((mods & GKM_CTRL) && buffer[0] == 0)
		{
			const char *text = con_ctrl_d;
			if (*text == 0)
			{
				break;
			}
			SetLineFromHistory(buffer, len, FString(text));
			RunLine(buffer, len);
		}
		break;

	case 'C':
		if (mods & GKM_META)
		{
			if (buffer[0] > 0)
			{
				buffer[2 + buffer[0]] = 0;
				I_PutInClipboard((const char *)&buffer[2]);
			}
			ClearTabFlags();
		}
		break;

	case 'V':
		if (mods & GKM_META)
		{
			C_PasteText(I_GetFromClipboard(false), buffer, len);
			ClearTabFlags();
		}
		break;

	case GK_RETURN:
		RunLine(buffer, len);
		break;

	case '`':
	case GK_ESCAPE:
		// The backquote closes the console only while key 41 is bound to toggleconsole; otherwise
		// it has no effect here.
		if (data1 == '`' && Bindings.GetBinding(41).CompareNoCase("toggleconsole") != 0)
		{
			break;
		}
		if (gamestate == GS_STARTUP)
		{
			return false;
		}
		if (gamestate == GS_FULLCONSOLE)
		{
			// There is no game to return to, so the main menu opens instead.
			C_DoCommand("menu_main");
		}
		else
		{
			buffer[0] = buffer[1] = buffer[len + 4] = 0;
			buffer[2] = 0;
			HistPos = nullptr;
			C_ToggleConsole();
		}
		break;
	}
	(void)keepappending;
	// A key was pressed: show the cursor at once.
	cursoron = true;
	CursorTicker = 17;
	return true;
}

bool C_Responder(event_t *ev)
{
	// Keys already count while the console is opening, but no longer once it starts to close.
	if (ev->type != EV_GUI_Event || ConsoleState == c_up || ConsoleState == c_rising || menuactive != MENU_Off)
	{
		return false;
	}
	// C_HandleKey keeps the first shown position at limit + 4 while the drawing reads it at
	// CMDLINE_SHOWSTART, so the two must name the same byte.
	return C_HandleKey(ev, CmdLine, CMDLINE_MAX);
}

//==========================================================================
//
// Commands and shutdown
//
//==========================================================================

void C_ClearHistory()
{
	while (HistHead != nullptr)
	{
		History *older = HistHead->Older;
		delete HistHead;
		HistHead = older;
	}
	// The tail and the browsing position point at freed entries by now and must go as well.
	HistTail = HistPos = nullptr;
	HistSize = 0;
}

CCMD(history)
{
	// Walks from the tail, so the commands are listed in the order in which they were entered.
	for (History *hist = HistTail; hist != nullptr; hist = hist->Newer)
	{
		Printf("   %s\n", hist->Text.GetChars());
	}
}

CCMD(clear)
{
	C_FlushDisplay();
	if (conbuffer != nullptr)
	{
		// The wrapped rows go at the next FormatText, which sees that the buffer was cleared.
		conbuffer->Clear();
	}
	RowAdjust = 0;
}

// Points at the live buffer, so its content changes with the next key.
const uint8_t *C_GetCmdLine()
{
	return CmdLine;
}

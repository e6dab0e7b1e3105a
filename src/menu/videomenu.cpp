// The screen mode menu: the modes the video layer lists for the chosen colour depth, three to a
// row in the "res_0" to "res_9" rows of the "VideoModeMenu" option menu, filtered by aspect
// ratio. Enter sets a mode for good; T tries it for five seconds, after which the old mode comes
// back. The main loop takes no input while a test runs, so the test always lasts its full time.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_cvars.h"
#include "d_event.h"
#include "d_main.h"
#include "i_timer.h"
#include "menu.h"
#include "optionmenuitems.h"
#include "r_main.h"
#include "sbar.h"
#include "v_video.h"
#include "videomenu.h"

// Fills the mode rows from the video layer and turns the selected column into a mode request.
// BuildModesList writes each size into a row as text, and GetSelectedSize later parses that text
// back into numbers. A request is left in NewWidth, NewHeight, NewBits and setmodeneeded, while
// testingmode tells its kind: 0 for none, 1 for a permanent change, a larger value for the end
// time of a test. M_InitVideoModesMenu must have filled the depth table before a depth index has a
// meaning.
EXTERN_CVAR(Int, vid_defwidth);
EXTERN_CVAR(Int, vid_defheight);
EXTERN_CVAR(Int, vid_defbits);
EXTERN_CVAR(Bool, vid_tft);

// The colour depths that have at least one mode, in ascending order; the first BitCount entries
// are valid. If only 8 and 32 had modes, the table would hold 8, 32 and index 1 would mean 32
// bits.
static uint8_t BitTranslate[32];
static int BitCount;
// The index into BitTranslate of the depth listed; a variable without a name, so it is neither
// saved nor reachable from the console.
static FIntCVar DummyDepthCvar(nullptr, 0, 0);
// The mode in use when a test began, stored by Responder for M_RestoreMode.
static int OldWidth, OldHeight, OldBits;

static void BuildModesList(int hiwidth, int hiheight, int hibits);
static void SetModesMenu(int w, int h, int bits);

// The aspect class of the listed modes: -1 all, 0 4:3, 1 16:9, 2 16:10, 3 17:10, 4 5:4 (flat
// panels only).
CUSTOM_CVAR(Int, menu_screenratios, -1, CVF_ARCHIVE)
{
	if (self < -1 || self > 4)
	{
		self = -1;
	}
	else if (self == 4 && !vid_tft)
	{
		self = 0;
	}
	else if (screen != nullptr)
	{
		// The highlight follows the real screen, so without one the list is left for a later
		// refresh.
		BuildModesList(screen->GetWidth(), screen->GetHeight(), DisplayBits);
	}
}

// Whether the display is a flat panel, on which 5:4 modes are their own aspect class.
CUSTOM_CVAR(Bool, vid_tft, true, CVF_ARCHIVE | CVF_GLOBAL)
{
	FOptionMenuDescriptor *opt = GetVideoModeMenu();
	if (opt != nullptr)
	{
		FOptionMenuItem *it = opt->GetItem("menu_screenratios");
		if (it != nullptr)
		{
			// The item has to offer the value list that matches the panel type, since 5:4 can be
			// chosen only on a flat panel.
			it->SetString(OPTROW_ValueList, self ? "RatiosTFT" : "Ratios");
		}
	}
	setsizeneeded = true;
	if (StatusBar != nullptr)
	{
		StatusBar->ScreenSizeChanged();
	}
}

FOptionMenuDescriptor *GetVideoModeMenu()
{
	FMenuDescriptor **desc = MenuDescriptors.CheckKey(NAME_VideoModeMenu);
	if (desc == nullptr || *desc == nullptr || (*desc)->type != MDESC_OptionMenu)
	{
		return nullptr;
	}
	return static_cast<FOptionMenuDescriptor *>(*desc);
}

// An unknown depth gives index 0, the lowest depth in the table, so the result can be used as an
// index once the table has an entry.
static int FindBits(int bits)
{
	for (int i = 0; i < BitCount; ++i)
	{
		if (BitTranslate[i] == bits)
		{
			return i;
		}
	}
	return 0;
}

// The depth listed; 8 before the depths are known.
static int ListedBits()
{
	int i = DummyDepthCvar;
	return i >= 0 && i < BitCount ? BitTranslate[i] : 8;
}

static bool ScreenIsFullscreen()
{
	return screen != nullptr && screen->IsFullscreen();
}

// Takes modes from the iterator in order and fills the rows left to right, three at a time,
// passing over those of another aspect class. The mode matching hiwidth and hiheight gets both the
// cursor column and the highlight. Modes left over when the rows are full are not listed.
static void BuildModesList(int hiwidth, int hiheight, int)
{
	int ratiomatch = menu_screenratios >= 0 && menu_screenratios <= 4 ? *menu_screenratios : -1;
	bool letterbox = false;
	if (Video != nullptr)
	{
		Video->StartModeIterator(ListedBits(), ScreenIsFullscreen());
	}
	FOptionMenuDescriptor *opt = GetVideoModeMenu();
	if (opt == nullptr)
	{
		return;
	}
	static const FName rownames[10] = {
		NAME_res_0, NAME_res_1, NAME_res_2, NAME_res_3, NAME_res_4,
		NAME_res_5, NAME_res_6, NAME_res_7, NAME_res_8, NAME_res_9,
	};
	// Once the iterator has run out it is not asked again; the remaining columns are emptied,
	// which removes texts from an earlier, longer list.
	bool exhausted = Video == nullptr;
	for (FName name : rownames)
	{
		FOptionMenuItem *it = opt->GetItem(name);
		// A row absent from the menu is passed over before a mode is fetched, so no mode is lost
		// to it.
		if (it == nullptr)
		{
			continue;
		}
		it->SetValue(SRL_Highlight, -1);
		for (int j = 0; j < 3; ++j)
		{
			int width = 0, height = 0;
			bool found = false;
			while (!exhausted)
			{
				if (!Video->NextMode(&width, &height, &letterbox))
				{
					exhausted = true;
					break;
				}
				int ratio;
				CheckRatio(width, height, &ratio);
				if (ratiomatch < 0 || ratio == ratiomatch)
				{
					found = true;
					break;
				}
			}
			if (found)
			{
				if (width == hiwidth && height == hiheight)
				{
					it->SetValue(SRL_Selection, j);
					it->SetValue(SRL_Highlight, j);
				}
				char text[32];
				// The literal is split because E is a hexadecimal digit and would otherwise be
				// taken into the \x1c escape.
				snprintf(text, sizeof(text), "%dx%d%s", width, height, letterbox ? "\x1c" "E LB" : "");
				it->SetString(SRL_Text + j, text);
			}
			else
			{
				it->SetString(SRL_Text + j, "");
			}
		}
	}
}

// Callers set testingmode first, because it decides between the test message and the normal help
// texts. The depth index must be set before BuildModesList, which lists the depth it selects.
static void SetModesMenu(int w, int h, int bits)
{
	DummyDepthCvar = FindBits(bits);
	FOptionMenuDescriptor *opt = GetVideoModeMenu();
	if (opt != nullptr)
	{
		FOptionMenuItem *test = opt->GetItem(NAME_VMTestText);
		FOptionMenuItem *enter = opt->GetItem(NAME_VMEnterText);
		if (testingmode > 1)
		{
			if (test != nullptr)
			{
				test->SetValue(0, 1);
			}
			if (enter != nullptr)
			{
				char text[64];
				snprintf(text, sizeof(text), "TESTING %dx%dx%d", w, h, bits);
				enter->SetValue(0, 1);
				enter->SetString(0, text);
			}
		}
		else
		{
			if (test != nullptr)
			{
				test->SetValue(0, 0);
			}
			if (enter != nullptr)
			{
				enter->SetValue(0, 0);
			}
		}
	}
	BuildModesList(w, h, bits);
}

void M_RefreshModesList()
{
	if (screen != nullptr)
	{
		BuildModesList(screen->GetWidth(), screen->GetHeight(), DisplayBits);
	}
}

// Probes the depths 1 to 32 and keeps those for which the video layer returns a mode. This uses
// the same iterator as BuildModesList, so the rows are filled again only after the probing is
// over.
void M_InitVideoModesMenu()
{
	M_RefreshModesList();
	// Running the callback by hand brings the aspect item's value list in line with the current
	// setting.
	vid_tft.Callback();
	BitCount = 0;
	if (Video == nullptr)
	{
		return;
	}
	for (int i = 1; i <= 32 && BitCount < int(sizeof(BitTranslate)); ++i)
	{
		int width, height;
		bool letterbox;
		Video->StartModeIterator(i, ScreenIsFullscreen());
		if (Video->NextMode(&width, &height, &letterbox))
		{
			BitTranslate[BitCount++] = uint8_t(i);
		}
	}
	// The depth list is new: keep listing the current depth.
	DummyDepthCvar = FindBits(DisplayBits);
	M_RefreshModesList();
}

// The size in the selected column of the selected mode row. A column without a mode gives no
// size, so a mouse press on an empty column never requests a 0 by 0 screen.
static bool GetSelectedSize(int *width, int *height)
{
	FOptionMenuDescriptor *opt = GetVideoModeMenu();
	if (opt == nullptr || opt->selectedItem < 0 || opt->selectedItem >= int(opt->items.Size()))
	{
		return false;
	}
	FOptionMenuItem *it = opt->items[opt->selectedItem];
	int line;
	char buffer[32];
	// Rows of other kinds fail here if they do not answer the mode row's keys, and a column
	// outside 0 to 2 is refused.
	if (!it->GetValue(SRL_Selection, &line) || line < 0 || line > 2 ||
		!it->GetString(SRL_Text + line, buffer, sizeof(buffer)))
	{
		return false;
	}
	char *end;
	long w = strtol(buffer, &end, 10);
	// For "640x400" the first number stops at the x and the second starts just after it. A
	// letterbox suffix does no harm, as parsing ends at the first character that is not a digit.
	if (end == buffer || *end == 0)
	{
		return false;
	}
	long h = strtol(end + 1, nullptr, 10);
	if (w <= 0 || h <= 0)
	{
		return false;
	}
	*width = int(w);
	*height = int(h);
	return true;
}

static int ScreenWidth()
{
	return screen != nullptr ? screen->GetWidth() : 0;
}

static int ScreenHeight()
{
	return screen != nullptr ? screen->GetHeight() : 0;
}

void M_SetVideoMode()
{
	int width, height;
	if (GetSelectedSize(&width, &height))
	{
		NewWidth = width;
		NewHeight = height;
		NewBits = ListedBits();
		setmodeneeded = true;
		testingmode = 1;
	}
	else
	{
		// Without a usable selection setmodeneeded is left alone; the size falls back to the
		// screen's so that the list highlights the mode in use.
		NewWidth = ScreenWidth();
		NewHeight = ScreenHeight();
	}
	SetModesMenu(NewWidth, NewHeight, NewBits);
}

void M_SetDefaultMode()
{
	// The mode set with Enter is now the screen's: it becomes the default.
	vid_defwidth = ScreenWidth();
	// The defaults come from the screen itself and not from the requested size, so this belongs
	// after the mode switch.
	vid_defheight = ScreenHeight();
	vid_defbits = DisplayBits;
	testingmode = 0;
	SetModesMenu(ScreenWidth(), ScreenHeight(), DisplayBits);
}

// Valid only after a test has begun, since the old mode is recorded nowhere else. The list is
// given the old size directly because the switch has only been requested and the screen still has
// the tested mode.
void M_RestoreMode()
{
	NewWidth = OldWidth;
	NewHeight = OldHeight;
	NewBits = OldBits;
	setmodeneeded = true;
	testingmode = 0;
	SetModesMenu(OldWidth, OldHeight, OldBits);
}

// ---------------------------------------------------------------------------------------------
// The menu.

IMPLEMENT_CLASS(DVideoModeMenu)

DVideoModeMenu::DVideoModeMenu()
{
	// Each opening lists the screen's own depth again, dropping a different depth chosen earlier.
	SetModesMenu(ScreenWidth(), ScreenHeight(), DisplayBits);
}

bool DVideoModeMenu::MenuEvent(int mkey, bool fromcontroller)
{
	if ((mkey == MenuKeyUp || mkey == MenuKeyDown) && desc != nullptr && desc->selectedItem >= 0 &&
		desc->selectedItem < int(desc->items.Size()))
	{
		int sel;
		// The column is read before the base class moves the cursor. If the old row has no column,
		// res is false and sel must not be used.
		bool res = desc->items[desc->selectedItem]->GetValue(SRL_Selection, &sel);
		bool moved = DOptionMenu::MenuEvent(mkey, fromcontroller);
		if (res && desc->selectedItem >= 0 && desc->selectedItem < int(desc->items.Size()))
		{
			// The cursor keeps its column on the way up and down.
			desc->items[desc->selectedItem]->SetValue(SRL_Selection, sel);
		}
		return moved;
	}
	return DOptionMenu::MenuEvent(mkey, fromcontroller);
}

bool DVideoModeMenu::Responder(event_t *ev)
{
	if (ev->type == EV_GUI_Event && ev->subtype == EV_GUI_KeyDown && (ev->data1 == 't' || ev->data1 == 'T'))
	{
		int width, height;
		if (GetSelectedSize(&width, &height))
		{
			// The current mode is saved before the request is made, as M_RestoreMode depends on
			// it.
			OldWidth = ScreenWidth();
			OldHeight = ScreenHeight();
			OldBits = DisplayBits;
			NewWidth = width;
			NewHeight = height;
			NewBits = ListedBits();
			setmodeneeded = true;
			// At 35 tics a second, 175 tics are five seconds. The sum is above 1, which
			// SetModesMenu takes as a running test.
			testingmode = I_GetTime(false) + 175;	// five seconds
			M_MenuSound("menu/choose");
			SetModesMenu(NewWidth, NewHeight, NewBits);
			return true;
		}
		NewWidth = ScreenWidth();
		NewHeight = ScreenHeight();
	}
	return DOptionMenu::Responder(ev);
}

// ---------------------------------------------------------------------------------------------
// The mode row.

FOptionMenuScreenResolutionLine::FOptionMenuScreenResolutionLine(const char *action)
	: FOptionMenuItem("", action), selection(0), highlight(-1), maxValid(-1)
{
}

bool FOptionMenuScreenResolutionLine::SetString(int i, const char *newtext)
{
	if (i < SRL_Text || i > SRL_Text + 2)
	{
		return false;
	}
	resTexts[i - SRL_Text] = newtext;
	// Columns are filled from the left, so the first empty text ends the row: with two sizes and
	// an empty third, maxValid is 1. The value is final only after the third column is written.
	if (resTexts[0].IsEmpty()) maxValid = -1;
	else if (resTexts[1].IsEmpty()) maxValid = 0;
	else if (resTexts[2].IsEmpty()) maxValid = 1;
	else maxValid = 2;
	return true;
}

bool FOptionMenuScreenResolutionLine::GetString(int i, char *s, int len)
{
	if (i < SRL_Text || i > SRL_Text + 2)
	{
		return false;
	}
	if (s != nullptr && len > 0)
	{
		strncpy(s, resTexts[i - SRL_Text].GetChars(), len - 1);
		// strncpy adds no terminator when the text fills the buffer.
		s[len - 1] = 0;
	}
	return true;
}

bool FOptionMenuScreenResolutionLine::SetValue(int i, int v)
{
	if (i == SRL_Selection)
	{
		selection = v;
		return true;
	}
	if (i == SRL_Highlight)
	{
		highlight = v;
		return true;
	}
	return false;
}

bool FOptionMenuScreenResolutionLine::GetValue(int i, int *v)
{
	if (i == SRL_Selection)
	{
		*v = selection;
		return true;
	}
	return false;
}

// A row without modes has maxValid -1 and cannot be selected.
bool FOptionMenuScreenResolutionLine::Selectable()
{
	return maxValid >= 0;
}

// Pulls the column back to the last filled one after the cursor or the mouse has put it on an
// empty one: column 2 becomes 1 in a row of two modes.
void FOptionMenuScreenResolutionLine::Ticker()
{
	if (Selectable() && selection > maxValid)
	{
		selection = maxValid;
	}
}

bool FOptionMenuScreenResolutionLine::MenuEvent(int mkey, bool fromcontroller)
{
	if (mkey == MenuKeyLeft)
	{
		// Left from column 0 wraps to the last filled column, and Right wraps back to 0.
		if (--selection < 0)
		{
			selection = maxValid;
		}
		M_MenuSound("menu/cursor");
		return true;
	}
	if (mkey == MenuKeyRight)
	{
		if (++selection > maxValid)
		{
			selection = 0;
		}
		M_MenuSound("menu/cursor");
		return true;
	}
	return FListMenuItem::MenuEvent(mkey, fromcontroller);
}

// M_SetVideoMode is given no size; it finds the row through the descriptor's selectedItem, so this
// row must be the selected one.
bool FOptionMenuScreenResolutionLine::Activate()
{
	M_MenuSound("menu/choose");
	M_SetVideoMode();
	return true;
}

bool FOptionMenuScreenResolutionLine::MouseEvent(int type, int x, int y)
{
	int colwidth = screen->GetWidth() / 3;
	if (colwidth > 0)
	{
		// Uses the same thirds as Draw: on a 960 wide screen a column is 320, so x = 700 gives
		// column 2. It is set before the base class handles the event, which then finds the new
		// column in place.
		selection = x / colwidth;
	}
	return FOptionMenuItem::MouseEvent(type, x, y);
}

int FOptionMenuScreenResolutionLine::Draw(FOptionMenuDescriptor *, int y, int, bool selected)
{
	int colwidth = screen->GetWidth() / 3;
	if (SmallFont != nullptr)
	{
		for (int j = 0; j < 3; ++j)
		{
			if (resTexts[j].IsEmpty())
			{
				continue;
			}
			// The cursor's colour takes precedence over the highlight of the mode in use.
			EColorRange color = selected && j == selection ? OptionSettings.selectionColor
				: j == highlight ? OptionSettings.highlightColor : OptionSettings.valueColor;
			screen->DrawText(SmallFont, color, colwidth * j + 20 * CleanXfac_1, y, resTexts[j],
				DrawTag_CleanSizeReduced, true, DrawTag_End);
		}
	}
	// Returns the x position for the cursor, 14 clean units left of the text. With columns of 320
	// and a factor of 2, column 1 has its text at 360 and its cursor at 332.
	return colwidth * selection + 6 * CleanXfac_1;
}

// Text entry: edits a caller's buffer in place, from the keyboard or from an on-screen grid of
// characters for controllers and the mouse. The outcome goes to the parent as MenuKeyInput or
// MenuKeyAbort; the text itself is drawn by the parent.

#include <string.h>

#include "c_cvars.h"
#include "cmdlib.h"
#include "d_event.h"
#include "menu.h"
#include "r_translate.h"
#include "v_video.h"

// Two input paths feed the same buffer. Responder takes typed characters and editing keys, while
// MenuEvent moves a cell cursor and acts on the chosen cell; MouseEvent sets that cursor from the
// pointer and then reuses MenuEvent. All of them edit through AppendChar and RemoveChar, which
// keep enterPos at the terminating NUL. gridActive decides whether the grid is drawn and answers
// navigation keys: a typed character clears it, and controller input sets it.
IMPLEMENT_CLASS(DTextEnterMenu)

CVAR(Bool, m_showinputgrid, false, CVF_ARCHIVE | CVF_GLOBAL);
EXTERN_CVAR(Int, m_use_mouse);

// Row by row; 8 is the backspace cell and 0 the end cell.
const char InputGridChars[INPUTGRID_WIDTH * INPUTGRID_HEIGHT] = {
	'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
	'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
	'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '-', '=',
	'.', ',', '!', '?', '@', '\'', '"', ':', ';', '[', ']', '(', ')',
	'<', '>', '^', '#', '$', '%', '&', '*', '/', '_', ' ', 8, 0,
};

DTextEnterMenu::DTextEnterMenu(DMenu *parent, char *textbuffer, int maxlen, int sizemode, bool showgrid,
	bool allowcolors)
	: DMenu(parent)
{
	// The buffer stays the caller's and must outlive this menu. It needs maxlen + 1 bytes, since
	// the NUL can land at index enterSize.
	enterString = textbuffer;
	enterSize = maxlen < 0 ? 0 : maxlen;
	// The buffer holds maxlen characters and a NUL; a longer text already in it is cut there.
	enterPos = textbuffer != nullptr ? int(strnlen(textbuffer, size_t(enterSize))) : 0;
	if (textbuffer != nullptr)
	{
		textbuffer[enterPos] = 0;
	}
	sizeMode = sizemode;
	gridActive = showgrid || m_showinputgrid;
	// With text already present the cursor starts on the end cell, so one press of Enter accepts
	// it: column 12, row 4 is index 12 + 4 * 13 = 64, the final 0. An empty buffer starts on 'A'.
	if (enterPos > 0)
	{
		InputGridX = INPUTGRID_WIDTH - 1;
		InputGridY = INPUTGRID_HEIGHT - 1;
	}
	else
	{
		InputGridX = 0;
		InputGridY = 0;
	}
	allowColors = allowcolors;
}

// The answer follows gridActive, so it can change while the menu is open, as soon as a character
// is typed or a controller is used.
bool DTextEnterMenu::TranslateKeyboardEvents()
{
	return gridActive;
}

void DTextEnterMenu::AppendChar(int ch)
{
	if (enterString == nullptr || enterPos >= enterSize)
	{
		return;
	}
	// Unless sizeMode is 2, the drawn width limits the text as well as the count. With enterSize
	// 24 the limit is 23 * 8 = 184, and a character is refused once the existing text is that
	// wide. The new character is not measured, so the last one accepted may cross the limit.
	if (sizeMode != 2 && SmallFont != nullptr && SmallFont->StringWidth(enterString) >= (enterSize - 1) * 8)
	{
		return;
	}
	enterString[enterPos] = char(ch);
	enterString[++enterPos] = 0;
}

void DTextEnterMenu::RemoveChar()
{
	if (enterString != nullptr && enterPos > 0)
	{
		enterString[--enterPos] = 0;
	}
}

// The parent is fetched before Close so that no member of this menu is read afterwards, and it
// gets the result key only once this menu has closed.
void DTextEnterMenu::Finish(int mkey)
{
	DMenu *parent = parentMenu;
	Close();
	if (parent != nullptr)
	{
		parent->MenuEvent(mkey, false);
	}
}

bool DTextEnterMenu::Responder(event_t *ev)
{
	if (ev->type == EV_GUI_Event)
	{
		if (ev->subtype == EV_GUI_Char)
		{
			gridActive = false;
			AppendChar(ev->data1);
			return true;
		}
		int ch = ev->data1;
		// Backspace is the one key here that also acts on repeats, so holding it keeps deleting.
		if ((ev->subtype == EV_GUI_KeyDown || ev->subtype == EV_GUI_KeyRepeat) && ch == '\b')
		{
			RemoveChar();
		}
		else if (ev->subtype == EV_GUI_KeyDown)
		{
			if (ch == GK_ESCAPE)
			{
				Finish(MenuKeyAbort);
				return true;
			}
			if (ch == '\r')
			{
				// Enter on an empty buffer does not finish; the key is still consumed below.
				if (enterString != nullptr && enterString[0] != 0)
				{
					if (allowColors)
					{
						// The converted text is never longer than the escaped one.
						FString converted = strbin1(enterString);
						strncpy(enterString, converted.GetChars(), size_t(enterSize));
						// strncpy adds no NUL when the source fills the whole count, so it is
						// written by hand. enterPos is then recomputed because the conversion can
						// shorten the text.
						enterString[enterSize] = 0;
						enterPos = int(strlen(enterString));
					}
					Finish(MenuKeyInput);
					return true;
				}
			}
		}
		if (ev->subtype == EV_GUI_KeyDown || ev->subtype == EV_GUI_KeyRepeat)
		{
			return true;
		}
	}
	return Super::Responder(ev);
}

bool DTextEnterMenu::MenuEvent(int key, bool fromcontroller)
{
	// Back is tested ahead of gridActive, so it cancels whether or not the grid is showing.
	if (key == MenuKeyBack)
	{
		DMenu *parent = parentMenu;
		if (parent != nullptr)
		{
			parent->MenuEvent(MenuKeyAbort, false);
		}
		return Super::MenuEvent(key, fromcontroller);
	}
	if (fromcontroller)
	{
		gridActive = true;
	}
	if (!gridActive)
	{
		return false;
	}
	// -1 means that no cell is selected, as MouseEvent leaves it. It must be reset before the
	// index is computed below.
	if (InputGridX == -1 || InputGridY == -1)
	{
		InputGridX = InputGridY = 0;
	}
	switch (key)
	{
	case MenuKeyDown:
		InputGridY = (InputGridY + 1) % INPUTGRID_HEIGHT;
		return true;
	case MenuKeyUp:
		// Adding the height before subtracting keeps the left operand of % non-negative: row 0
		// gives (0 + 5 - 1) % 5 = 4, whereas -1 % 5 would stay -1.
		InputGridY = (InputGridY + INPUTGRID_HEIGHT - 1) % INPUTGRID_HEIGHT;
		return true;
	case MenuKeyRight:
		InputGridX = (InputGridX + 1) % INPUTGRID_WIDTH;
		return true;
	case MenuKeyLeft:
		InputGridX = (InputGridX + INPUTGRID_WIDTH - 1) % INPUTGRID_WIDTH;
		return true;
	case MenuKeyClear:
		RemoveChar();
		return true;
	case MenuKeyEnter:
	{
		int ch = InputGridChars[InputGridX + InputGridY * INPUTGRID_WIDTH];
		if (ch == 0)
		{
			if (enterString != nullptr && enterString[0] != 0)
			{
				Finish(MenuKeyInput);
			}
		}
		else if (ch == '\b')
		{
			RemoveChar();
		}
		else
		{
			AppendChar(ch);
		}
		return true;
	}
	default:
		return false;
	}
}

bool DTextEnterMenu::MouseEvent(int type, int x, int y)
{
	if (screen != nullptr)
	{
		// The cell size and the bottom-centred placement must match those in Drawer, or clicks
		// would pick a different cell from the one shown. With CleanXfac 2 on a 640 wide screen,
		// cells are 36 wide and the grid starts at (640 - 468) / 2 = 86, so x = 200 falls in
		// column 114 / 36 = 3.
		int cell_width = 18 * CleanXfac;
		int cell_height = 12 * CleanYfac;
		int screen_y = screen->GetHeight() - INPUTGRID_HEIGHT * cell_height;
		int screen_x = (screen->GetWidth() - INPUTGRID_WIDTH * cell_width) / 2;

		if (x >= screen_x && x < screen_x + INPUTGRID_WIDTH * cell_width && y >= screen_y)
		{
			InputGridX = (x - screen_x) / cell_width;
			InputGridY = (y - screen_y) / cell_height;
			// There is no lower bound test on y above, so a position below the screen is held to
			// the last row.
			if (InputGridY >= INPUTGRID_HEIGHT)
			{
				InputGridY = INPUTGRID_HEIGHT - 1;
			}
			if (type == MouseRelease)
			{
				if (MenuEvent(MenuKeyEnter, true))
				{
					M_MenuSound("menu/choose");
					if (m_use_mouse == 2)
					{
						InputGridX = InputGridY = -1;
					}
					return true;
				}
			}
		}
		else
		{
			InputGridX = InputGridY = -1;
		}
	}
	return Super::MouseEvent(type, x, y);
}

void DTextEnterMenu::Drawer()
{
	// The parent draws first so that the dimmed grid lies on top of it.
	if (parentMenu != nullptr)
	{
		parentMenu->Drawer();
	}
	if (gridActive && SmallFont != nullptr)
	{
		const int cell_width = 18 * CleanXfac;
		const int cell_height = 12 * CleanYfac;
		const int top_padding = cell_height / 2 - SmallFont->GetHeight() * CleanYfac / 2;
		const int W = screen->GetWidth(), H = screen->GetHeight();

		screen->Dim(0, 0.8f, 0, H - INPUTGRID_HEIGHT * cell_height, W, INPUTGRID_HEIGHT * cell_height);
		if (InputGridX >= 0 && InputGridY >= 0)
		{
			screen->Dim(PalEntry(255, 248, 220), 0.6f,
				InputGridX * cell_width - INPUTGRID_WIDTH * cell_width / 2 + W / 2,
				InputGridY * cell_height - INPUTGRID_HEIGHT * cell_height + H,
				cell_width, cell_height);
		}
		for (int y = 0; y < INPUTGRID_HEIGHT; ++y)
		{
			const int yy = y * cell_height - INPUTGRID_HEIGHT * cell_height + H;
			for (int x = 0; x < INPUTGRID_WIDTH; ++x)
			{
				const int xx = x * cell_width - INPUTGRID_WIDTH * cell_width / 2 + W / 2;
				const int ch = InputGridChars[y * INPUTGRID_WIDTH + x];
				const int color = (x == InputGridX && y == InputGridY) ? 10 : 20;
				int width;
				FTexture *pic = SmallFont->GetChar(ch, &width);
				if (pic != nullptr)
				{
					screen->DrawChar(SmallFont, color, xx + cell_width / 2 - width * CleanXfac / 2, yy + top_padding,
						ch, DrawTag_CleanSize, true, DrawTag_End);
				}
				else if (ch == ' ')
				{
					FRemapTable *remap = SmallFont->GetColorTranslation(color);
					int palindex = 0;
					PalEntry rgb = 0;
					if (remap != nullptr && remap->Count > 0)
					{
						// The outline takes one colour from two thirds of the way through the
						// font's translation, for example entry 8 of 12; with no translation it
						// stays at 0.
						int entry = remap->Count * 2 / 3;
						palindex = remap->Remap[entry];
						rgb = remap->Colors[entry];
					}
					// The box is one and a half character widths across, centred in the cell:
					// width 8 at CleanXfac 2 starts 12 pixels left of centre and spans 24.
					const int x1 = xx + cell_width / 2 - width * CleanXfac * 3 / 4;
					const int x2 = x1 + width * 3 * CleanXfac / 2;
					const int y1 = yy + top_padding;
					const int y2 = y1 + SmallFont->GetHeight() * CleanYfac;
					screen->Clear(x1, y1, x2, y1 + CleanYfac, palindex, rgb);
					screen->Clear(x1, y2, x2, y2 + CleanYfac, palindex, rgb);
					screen->Clear(x1, y1 + CleanYfac, x1 + CleanXfac, y2, palindex, rgb);
					screen->Clear(x2 - CleanXfac, y1 + CleanYfac, x2, y2, palindex, rgb);
				}
				else if (ch == '\b' || ch == 0)
				{
					const char *str = ch == '\b' ? "BS" : "ED";
					screen->DrawText(SmallFont, color,
						xx + cell_width / 2 - SmallFont->StringWidth(str) * CleanXfac / 2,
						yy + top_padding, str, DrawTag_CleanSize, true, DrawTag_End);
				}
			}
		}
	}
	Super::Drawer();
}

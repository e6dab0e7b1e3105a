// Option menus: a scrolling column of rows, labels left of the indent line and values right of
// it, laid out in screen pixels with the option menus' clean factors.

#include <stdio.h>

#include "cmdlib.h"
#include "c_cvars.h"
#include "d_event.h"
#include "menu.h"
#include "templates.h"
#include "v_video.h"

// Lays out a column of rows, scrolls it and sends keys and mouse to the row concerned. Selection
// and scroll position live in the FOptionMenuDescriptor rather than in the menu. Drawer works out
// visBottom, canScrollDown and drawTop, which the key, wheel and mouse handling read, so input is
// judged by the frame last drawn. Rows before scrollTop stay in place, while the later ones shift
// by scrollPos. FOptionMenuItem supplies the default behaviour of a row: it can be selected, and
// releasing the mouse on it acts like Enter.
IMPLEMENT_CLASS(DOptionMenu)
IMPLEMENT_CLASS(DGameplayMenu)
IMPLEMENT_CLASS(DCompatibilityMenu)

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Int, compatflags);
EXTERN_CVAR(Int, compatflags2);

void M_DrawConText(int color, int x, int y, const char *str)
{
	if (ConFont == nullptr)
	{
		return;
	}
	screen->DrawText(ConFont, color, x, y, str,
		DrawTag_CellWidth, 8 * CleanXfac_1,
		DrawTag_CellHeight, 8 * CleanYfac_1,
		DrawTag_End);
}

// ---------------------------------------------------------------------------------------------
// The descriptor.

void FOptionMenuDescriptor::CalcIndent()
{
	// Centred rows report 0 and so do not push the line outward. The result is in unscaled units,
	// which IndentPixels turns into a screen position.
	int widest = 0;
	for (unsigned i = 0; i < items.Size(); ++i)
	{
		int w = items[i]->GetIndent();
		if (w > widest)
		{
			widest = w;
		}
	}
	indent = widest + 4;
}

// Rows are told apart by their action name, and the first match wins; this is how DEnterKey finds
// the Controlmessage row.
FOptionMenuItem *FOptionMenuDescriptor::GetItem(FName itemname)
{
	for (unsigned i = 0; i < items.Size(); ++i)
	{
		if (items[i]->GetAction(nullptr) == itemname)
		{
			return items[i];
		}
	}
	return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The menu.

DOptionMenu::DOptionMenu(DMenu *parent, FOptionMenuDescriptor *d)
	: DMenu(parent), canScrollUp(false), canScrollDown(false), visBottom(0), focusControl(nullptr),
	  desc(nullptr)
{
	if (d != nullptr)
	{
		Init(parent, d);
	}
}

void DOptionMenu::Init(DMenu *parent, FOptionMenuDescriptor *d)
{
	SetParent(parent);
	desc = d;
	// A selection still in range is kept, so a descriptor used again opens on the row it was left
	// on. When no row can be selected the value is -1.
	if (desc != nullptr && (desc->selectedItem < 0 || desc->selectedItem >= int(desc->items.Size())))
	{
		desc->selectedItem = FirstSelectable();
	}
}

int DOptionMenu::FirstSelectable()
{
	if (desc == nullptr)
	{
		return -1;
	}
	for (unsigned i = 0; i < desc->items.Size(); ++i)
	{
		if (desc->items[i]->Selectable())
		{
			return int(i);
		}
	}
	return -1;
}

FOptionMenuItem *DOptionMenu::GetItem(FName name)
{
	return desc != nullptr ? desc->GetItem(name) : nullptr;
}

// A positive position is the top itself. Zero or a negative one is a distance kept below the
// title: -15 with a title font 20 high gives 35. The caller must have checked desc.
int DOptionMenu::LayoutTop()
{
	int p = desc->position;
	if (p > 0)
	{
		return p;
	}
	if (BigFont != nullptr && desc->title.IsNotEmpty())
	{
		return -p + BigFont->GetHeight();
	}
	return -p;
}

// The pixel x of the indent line. Very long labels push it right, but never closer than 40 units
// to the screen's right edge.
static int IndentPixels(int indent)
{
	// The first two formulas meet at 280. On a screen 1280 wide with a factor of 2, indent 200
	// gives 720, 280 gives 880 and 300 gives 900; a label too long for the clean width ends up at
	// 1200.
	if (indent <= 280)
	{
		return (indent - 160) * CleanXfac_1 + screen->GetWidth() / 2;
	}
	if (indent + 40 <= CleanWidth_1)
	{
		return (screen->GetWidth() - (indent + 40) * CleanXfac_1) / 2 + indent * CleanXfac_1;
	}
	return screen->GetWidth() - 40 * CleanXfac_1;
}

// Finds the first selectable row from sel on, wrapping past the end once; the start when none.
static int NextSelectable(FOptionMenuDescriptor *desc, int sel)
{
	int count = int(desc->items.Size());
	if (count == 0)
	{
		return -1;
	}
	if (sel < 0 || sel >= count)
	{
		sel = 0;
	}
	// The loop is bounded by count, so a menu without selectable rows ends it too.
	for (int n = 0; n < count; ++n, sel = (sel + 1) % count)
	{
		if (desc->items[sel]->Selectable())
		{
			return sel;
		}
	}
	return sel;
}

bool DOptionMenu::MenuEvent(int mkey, bool fromcontroller)
{
	if (desc == nullptr)
	{
		return Super::MenuEvent(mkey, fromcontroller);
	}
	int count = int(desc->items.Size());
	if (desc->selectedItem >= count)
	{
		desc->selectedItem = -1;
	}
	// Remembered to stop the loops below after one full round when no other row can be selected,
	// and to decide on the cursor sound.
	int startedAt = desc->selectedItem;

	switch (mkey)
	{
	case MenuKeyUp:
		if (desc->selectedItem == -1)
		{
			desc->selectedItem = FirstSelectable();
			break;
		}
		do
		{
			--desc->selectedItem;
			// Scrolls early enough to keep one row in view above the selection: with scrollTop 0
			// and scrollPos 10, moving up to row 10 makes scrollPos 9.
			if (desc->scrollPos > 0 && desc->selectedItem <= desc->scrollTop + desc->scrollPos)
			{
				desc->scrollPos = MAX(desc->selectedItem - desc->scrollTop - 1, 0);
			}
			if (desc->selectedItem < 0)
			{
				// Wrapped to the last row: scroll so that it is the bottom one shown.
				int rowheight = OptionSettings.lineSpacing * CleanYfac_1;
				int ytop = LayoutTop() * CleanYfac_1;
				// Counts the rows that fit. A height of 400, rows of 16 pixels and a top at 70
				// give 314 / 16 + 1 = 20, so a list of 30 scrolls to 10 and shows rows 10 to 29.
				int visible = rowheight > 0 ? (screen->GetHeight() - rowheight - ytop) / rowheight + 1 : count;
				desc->scrollPos = MAX(0, count - visible + desc->scrollTop);
				desc->selectedItem = count - 1;
			}
		} while (!desc->items[desc->selectedItem]->Selectable() && desc->selectedItem != startedAt);
		break;

	case MenuKeyDown:
		if (desc->selectedItem == -1)
		{
			desc->selectedItem = FirstSelectable();
			break;
		}
		do
		{
			++desc->selectedItem;
			// Reaching the last drawn row brings one more into view. visBottom is moved along by
			// hand because the loop may step over several rows before Drawer computes it again.
			if (canScrollDown && desc->selectedItem == visBottom)
			{
				desc->scrollPos++;
				visBottom++;
			}
			if (desc->selectedItem >= count)
			{
				desc->selectedItem = 0;
				desc->scrollPos = 0;
			}
		} while (!desc->items[desc->selectedItem]->Selectable() && desc->selectedItem != startedAt);
		break;

	case MenuKeyPageUp:
		if (desc->scrollPos > 0)
		{
			// One row less than is shown, so that a row carries over between pages; at least 1, so
			// that paging moves even in a tiny window.
			int pagesize = MAX(1, visBottom - desc->scrollPos - desc->scrollTop);
			desc->scrollPos = MAX(0, desc->scrollPos - pagesize);
			if (desc->selectedItem != -1)
			{
				desc->selectedItem = NextSelectable(desc, desc->scrollTop + desc->scrollPos + 1);
				// True when the search wrapped past the end to a row above the window; the window
				// is then pulled back to that row.
				if (desc->scrollPos > desc->selectedItem)
				{
					desc->scrollPos = MAX(0, desc->selectedItem);
				}
			}
		}
		break;

	case MenuKeyPageDown:
		if (canScrollDown)
		{
			int pagesize = MAX(1, visBottom - desc->scrollPos - desc->scrollTop);
			desc->scrollPos += pagesize;
			// Holds the last page at the end of the list: 30 rows with a page of 19 stop at
			// scrollPos 11.
			if (desc->scrollPos + desc->scrollTop + pagesize > count)
			{
				desc->scrollPos = MAX(0, count - desc->scrollTop - pagesize);
			}
			if (desc->selectedItem != -1)
			{
				desc->selectedItem = NextSelectable(desc, desc->scrollTop + desc->scrollPos);
				if (desc->scrollPos > desc->selectedItem)
				{
					desc->scrollPos = MAX(0, desc->selectedItem);
				}
			}
		}
		break;

	case MenuKeyEnter:
		// Enter goes to Activate first. A row that declines it gets the key again through
		// MenuEvent, where value lists and number fields step on to their next value.
		if (desc->selectedItem >= 0 && desc->items[desc->selectedItem]->Activate())
		{
			return true;
		}
		// fall through
	default:
		if (desc->selectedItem >= 0 && desc->items[desc->selectedItem]->MenuEvent(mkey, fromcontroller))
		{
			return true;
		}
		return Super::MenuEvent(mkey, fromcontroller);
	}

	// Just the navigation keys get this far; the other keys have returned above.
	if (desc->selectedItem != startedAt)
	{
		M_MenuSound("menu/cursor");
	}
	return true;
}

bool DOptionMenu::Responder(event_t *ev)
{
	if (desc != nullptr && ev->type == EV_GUI_Event)
	{
		if (ev->subtype == EV_GUI_WheelUp)
		{
			int scrollamt = MIN(2, desc->scrollPos);
			desc->scrollPos -= scrollamt;
			return true;
		}
		if (ev->subtype == EV_GUI_WheelDown)
		{
			if (canScrollDown)
			{
				// Scrolls by one when two would run past the end. The selection stays where it is,
				// even if its row leaves the window.
				if (visBottom < int(desc->items.Size()) - 2)
				{
					desc->scrollPos += 2;
					visBottom += 2;
				}
				else
				{
					desc->scrollPos++;
					visBottom++;
				}
			}
			return true;
		}
	}
	return Super::Responder(ev);
}

bool DOptionMenu::MouseEvent(int type, int x, int y)
{
	if (desc == nullptr)
	{
		return Super::MouseEvent(type, x, y);
	}
	// From here y is in unscaled units below the first row, while x stays in pixels, which is what
	// the slider's mouse handling expects.
	y = (y / CleanYfac_1) - desc->drawTop;

	// A row that holds the focus gets the mouse wherever the pointer is, so a slider drag survives
	// leaving its row.
	if (focusControl != nullptr)
	{
		focusControl->MouseEvent(type, x, y);
		return true;
	}
	// Without a row height no row can be under the pointer; nor above the first row, where the
	// division would round toward it.
	if (OptionSettings.lineSpacing > 0 && y >= 0)
	{
		int yline = y / OptionSettings.lineSpacing;
		if (yline >= desc->scrollTop)
		{
			yline += desc->scrollPos;
		}
		if (yline >= 0 && yline < int(desc->items.Size()) && desc->items[yline]->Selectable())
		{
			desc->selectedItem = yline;
			desc->items[yline]->MouseEvent(type, x, y);
			return true;
		}
	}
	// With nothing selected, a click on empty space cannot set off the row chosen before.
	desc->selectedItem = -1;
	return Super::MouseEvent(type, x, y);
}

void DOptionMenu::Ticker()
{
	Super::Ticker();
	if (desc == nullptr)
	{
		return;
	}
	for (unsigned i = 0; i < desc->items.Size(); ++i)
	{
		desc->items[i]->Ticker();
	}
}

void DOptionMenu::Drawer()
{
	if (desc == nullptr || SmallFont == nullptr)
	{
		Super::Drawer();
		return;
	}
	int top = LayoutTop();
	if (desc->position <= 0 && BigFont != nullptr && desc->title.IsNotEmpty())
	{
		const char *tt = M_Localize(desc->title);
		screen->DrawText(BigFont, OptionSettings.titleColor,
			(screen->GetWidth() - BigFont->StringWidth(tt) * CleanXfac_1) / 2, 10 * CleanYfac_1,
			tt, DrawTag_CleanSizeReduced, true, DrawTag_End);
	}
	desc->drawTop = top;
	int rowheight = OptionSettings.lineSpacing * CleanYfac_1;
	int y = top * CleanYfac_1;
	int ytop = y + desc->scrollTop * 8 * CleanYfac_1;
	int indent = IndentPixels(desc->indent);
	int lastrow = screen->GetHeight() - SmallFont->GetHeight() * CleanYfac_1;

	unsigned i;
	for (i = 0; i < desc->items.Size() && y <= lastrow; i++)
	{
		// The fixed rows are done at this point; the hidden ones are jumped over without moving y,
		// so the next visible row follows directly.
		if (int(i) == desc->scrollTop)
		{
			i += desc->scrollPos;
			if (i >= desc->items.Size())
			{
				break;
			}
		}
		bool isSelected = desc->selectedItem == int(i);
		int cur_indent = desc->items[i]->Draw(desc, y, indent, isSelected);
		y += rowheight;
		// A negative result from Draw means the row wants no cursor. Since y already points to the
		// next row, the cursor is placed back up from there.
		if (cur_indent >= 0 && isSelected && desc->items[i]->Selectable())
		{
			// Blinks while this menu is current and stays lit when another menu, such as
			// DEnterKey, draws it as its background.
			if ((DMenu::MenuTime % 8) < 6 || DMenu::CurrentMenu != this)
			{
				M_DrawConText(OptionSettings.selectionColor, cur_indent + 3 * CleanXfac_1,
					y - 9 * CleanYfac_1, "\xd");
			}
		}
	}

	canScrollUp = desc->scrollPos > 0;
	// The loop left i at the first row not drawn, so rows remain below when i is still inside the
	// list.
	canScrollDown = i < desc->items.Size();
	visBottom = int(i) - 1;

	if (canScrollUp)
	{
		M_DrawConText(CR_ORANGE, 3 * CleanXfac_1, ytop, "\x1a");
	}
	if (canScrollDown)
	{
		M_DrawConText(CR_ORANGE, 3 * CleanXfac_1, y - 8 * CleanYfac_1, "\x1b");
	}
	Super::Drawer();
}

// The flag words over the gameplay and compatibility menus.
static void DrawFlagLine(const char *text)
{
	if (SmallFont == nullptr)
	{
		return;
	}
	screen->DrawText(SmallFont, OptionSettings.valueColor,
		(screen->GetWidth() - SmallFont->StringWidth(text) * CleanXfac_1) / 2, 0, text,
		DrawTag_CleanSizeReduced, true, DrawTag_End);
}

void DGameplayMenu::Drawer()
{
	Super::Drawer();
	// Large enough for both 32-bit values at their longest, 46 characters here and 53 in the
	// compatibility menu.
	char text[64];
	snprintf(text, sizeof(text), "dmflags = %d   dmflags2 = %d", *dmflags, *dmflags2);
	DrawFlagLine(text);
}

void DCompatibilityMenu::Drawer()
{
	Super::Drawer();
	char text[64];
	snprintf(text, sizeof(text), "compatflags = %d  compatflags2 = %d", *compatflags, *compatflags2);
	DrawFlagLine(text);
}

// ---------------------------------------------------------------------------------------------
// The row root.

FOptionMenuItem::FOptionMenuItem(const char *text, FName act, bool center)
	: FListMenuItem(0, 0, act), label(copystring(text)), centered(center)
{
}

FOptionMenuItem::~FOptionMenuItem()
{
	// The label is the row's own copy, made by copystring in the constructor.
	delete[] label;
}

// The returned x is where Drawer puts the cursor; a row that wants none returns -1.
int FOptionMenuItem::Draw(FOptionMenuDescriptor *, int, int indent, bool)
{
	return indent;
}

bool FOptionMenuItem::Selectable()
{
	return true;
}

bool FOptionMenuItem::MouseEvent(int type, int, int)
{
	if (Selectable() && type == MouseRelease && DMenu::CurrentMenu != nullptr)
	{
		// Goes by way of the current menu, whose MouseEvent has just selected this row, so mouse
		// and keyboard share one path.
		return DMenu::CurrentMenu->MenuEvent(MenuKeyEnter, true);
	}
	return false;
}

int FOptionMenuItem::GetIndent()
{
	if (centered || SmallFont == nullptr)
	{
		return 0;
	}
	return SmallFont->StringWidth(M_Localize(label));
}

void FOptionMenuItem::drawLabel(int indent, int y, EColorRange color, bool grayed)
{
	if (SmallFont == nullptr)
	{
		return;
	}
	const char *text = M_Localize(label);
	int w = SmallFont->StringWidth(text) * CleanXfac_1;
	// Labels end at the indent line, which keeps the column right-aligned whatever their width.
	int x = centered ? (screen->GetWidth() - w) / 2 : indent - w;
	screen->DrawText(SmallFont, color, x, y, text, DrawTag_CleanSizeReduced, true,
		DrawTag_ColorOverlay, grayed ? int(0x60300000) : 0, DrawTag_End);
}

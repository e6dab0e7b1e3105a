// List menus: positioned graphics and texts on the 320x200 virtual screen, as on the main menu,
// and the items they hold.

#include <ctype.h>
#include <string.h>

#include "cmdlib.h"
#include "d_event.h"
#include "menu.h"
#include "v_video.h"

// Runs menus whose items and selected index live in a descriptor instead of in the menu object.
// Hotkeys, menu keys and the mouse arrive through separate methods, but all of them work by
// changing the descriptor's selected index, which drawing and activation then read. The items
// supply the behaviour through virtual methods: the root class answers with passive defaults, and
// selectable items open another menu. A mouse release on such an item goes back to the current
// menu as an Enter key, so mouse and keyboard activate items by the same path.
IMPLEMENT_CLASS(DListMenu)

DListMenu::DListMenu(DMenu *parent, FListMenuDescriptor *d)
	: DMenu(parent), desc(nullptr), focusControl(nullptr)
{
	// Without a descriptor desc stays null, a state the methods below test for before they touch
	// the items.
	if (d != nullptr)
	{
		Init(parent, d);
	}
}

// Centring gives every drawn item one left edge, chosen so that the widest selectable item with
// its selector is centred on x 160.
void DListMenu::Init(DMenu *parent, FListMenuDescriptor *d)
{
	SetParent(parent);
	desc = d;
	if (desc != nullptr && desc->centered)
	{
		int center = 160;
		for (unsigned i = 0; i < desc->items.Size(); ++i)
		{
			int width = desc->items[i]->GetWidth();
			int curx = desc->selectorOffsetX;
			if (width > 0 && desc->items[i]->Selectable())
			{
				// The selector offset is normally negative, so the span to centre runs from the
				// selector to the item's right end. For width 100 and offset -20 this gives 160 -
				// 60 + 20 = 120: the selector starts at 100, the text ends at 220, and the middle
				// is 160. The widest item yields the smallest left edge.
				int left = 160 - (width - curx) / 2 - curx;
				if (left < center)
				{
					center = left;
				}
			}
		}
		// A second pass is needed because the common edge is known only after all widths are seen.
		// Items reporting width 0 keep their own x.
		for (unsigned i = 0; i < desc->items.Size(); ++i)
		{
			if (desc->items[i]->GetWidth() > 0)
			{
				desc->items[i]->SetX(center);
			}
		}
	}
}

FListMenuItem *DListMenu::GetItem(FName name)
{
	if (desc == nullptr)
	{
		return nullptr;
	}
	for (unsigned i = 0; i < desc->items.Size(); ++i)
	{
		// Items are found by the name of their action, and the first match is returned. The
		// parameter is not wanted here, hence the null.
		if (desc->items[i]->GetAction(nullptr) == name)
		{
			return desc->items[i];
		}
	}
	return nullptr;
}

bool DListMenu::Responder(event_t *ev)
{
	if (desc != nullptr && ev->type == EV_GUI_Event && ev->subtype == EV_GUI_KeyDown)
	{
		// Lowered here because CheckHotkey lowers only the item's own key.
		int ch = tolower(ev->data1);
		int count = int(desc->items.Size());
		// The search starts after the selected item and wraps to those before it, so repeated
		// presses step through items that share a key. With item 2 of 5 selected the order is 3,
		// 4, 0, 1. The selected item itself is not tried.
		for (int i = desc->selectedItem + 1; i < count; ++i)
		{
			if (desc->items[i]->CheckHotkey(ch))
			{
				desc->selectedItem = i;
				M_MenuSound("menu/cursor");
				return true;
			}
		}
		for (int i = 0; i < desc->selectedItem && i < count; ++i)
		{
			if (desc->items[i]->CheckHotkey(ch))
			{
				desc->selectedItem = i;
				M_MenuSound("menu/cursor");
				return true;
			}
		}
	}
	return Super::Responder(ev);
}

bool DListMenu::MenuEvent(int mkey, bool fromcontroller)
{
	int count = desc != nullptr ? int(desc->items.Size()) : 0;
	switch (mkey)
	{
	case MenuKeyUp:
	case MenuKeyDown:
	{
		// Also covers a missing descriptor, whose count is 0, and keeps the modulo below from
		// dividing by zero.
		if (count == 0)
		{
			return true;
		}
		int dir = mkey == MenuKeyUp ? -1 : 1;
		// From no selection the search starts beside the ends, so every item is tried once.
		int start = desc->selectedItem;
		if (start < 0 || start >= count)
		{
			start = dir > 0 ? count - 1 : 0;
			desc->selectedItem = start;
		}
		int sel = start;
		do
		{
			// Adding count keeps the result from going negative: up from item 0 of 5 gives (0 - 1
			// + 5) % 5 = 4. Returning to the start ends the loop even if nothing is selectable.
			sel = (sel + dir + count) % count;
		} while (!desc->items[sel]->Selectable() && sel != start);
		desc->selectedItem = sel;
		M_MenuSound("menu/cursor");
		return true;
	}

	case MenuKeyEnter:
		// The key is consumed even when nothing is selected or the item declines; only the sound
		// depends on Activate.
		if (desc != nullptr && desc->selectedItem >= 0 && desc->selectedItem < count &&
			desc->items[desc->selectedItem]->Activate())
		{
			M_MenuSound("menu/choose");
		}
		return true;

	default:
		return Super::MenuEvent(mkey, fromcontroller);
	}
}

bool DListMenu::MouseEvent(int type, int x, int y)
{
	if (desc == nullptr || screen == nullptr)
	{
		return Super::MouseEvent(type, x, y);
	}
	int sel = -1;
	// Screen pixels become virtual 320x200 coordinates, the space item positions use. On a screen
	// 1280 wide with a factor of 4, pixel 840 becomes (840 - 640) / 4 + 160 = 210.
	x = (x - screen->GetWidth() / 2) / CleanXfac + 160;
	y = (y - screen->GetHeight() / 2) / CleanYfac + 100;

	// An item holding the focus gets every mouse event, even with the pointer outside it, and the
	// selection stays put.
	if (focusControl != nullptr)
	{
		focusControl->MouseEvent(type, x, y);
		return true;
	}
	// A window edge of 0 or less means no limit on that side.
	if ((desc->mouseWindowLeft <= 0 || x > desc->mouseWindowLeft) &&
		(desc->mouseWindowRight <= 0 || x < desc->mouseWindowRight))
	{
		for (unsigned i = 0; i < desc->items.Size(); ++i)
		{
			if (desc->items[i]->CheckCoordinate(x, y))
			{
				// The selection must be set before the item sees the event, since a release makes
				// it send Enter to the menu, which acts on the selected index.
				desc->selectedItem = int(i);
				desc->items[i]->MouseEvent(type, x, y);
				return true;
			}
		}
	}
	// A pointer over no item clears the selection, as sel is still -1 here.
	desc->selectedItem = sel;
	return Super::MouseEvent(type, x, y);
}

void DListMenu::Ticker()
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

void DListMenu::Drawer()
{
	if (desc != nullptr)
	{
		for (unsigned i = 0; i < desc->items.Size(); ++i)
		{
			if (desc->items[i]->enabled)
			{
				desc->items[i]->Drawer(desc->selectedItem == int(i));
			}
		}
		// Drawn after all the items, so the selector lies on top of them. The range test covers
		// the -1 of no selection.
		if (desc->selectedItem >= 0 && desc->selectedItem < int(desc->items.Size()))
		{
			desc->items[desc->selectedItem]->DrawSelector(desc->selectorOffsetX, desc->selectorOffsetY,
				desc->selector);
		}
	}
	Super::Drawer();
}

// ---------------------------------------------------------------------------------------------
// The item root.

FListMenuItem::~FListMenuItem()
{
}

// The defaults from here on describe a passive item: the pointer never hits it, keys skip it, and
// its width of 0 keeps it out of centring.
bool FListMenuItem::CheckCoordinate(int, int)
{
	return false;
}

void FListMenuItem::Ticker()
{
}

void FListMenuItem::Drawer(bool)
{
}

bool FListMenuItem::Selectable()
{
	return false;
}

void FListMenuItem::DrawSelector(int xofs, int yofs, FTextureID tex)
{
	if (tex.isNull() || !tex.Exists())
	{
		// Without a selector texture a font character stands in and blinks: it shows for 6 of
		// every 8 tics of menu time. Its position is converted to screen pixels by hand.
		if ((DMenu::MenuTime % 8) < 6 && ConFont != nullptr)
		{
			screen->DrawText(ConFont, OptionSettings.selectionColor,
				(x + xofs - 160) * CleanXfac + screen->GetWidth() / 2,
				(y + yofs - 100) * CleanYfac + screen->GetHeight() / 2,
				"\xd",
				DrawTag_CellWidth, 8 * CleanXfac,
				DrawTag_CellHeight, 8 * CleanYfac,
				DrawTag_End);
		}
	}
	else
	{
		FTexture *t = TexMan(tex);
		if (t != nullptr)
		{
			screen->DrawTexture(t, x + xofs, y + yofs, DrawTag_Clean, true, DrawTag_End);
		}
	}
}

bool FListMenuItem::Activate()
{
	return false;
}

FName FListMenuItem::GetAction(int *)
{
	return action;
}

bool FListMenuItem::SetString(int, const char *)
{
	return false;
}

bool FListMenuItem::GetString(int, char *, int)
{
	return false;
}

bool FListMenuItem::SetValue(int, int)
{
	return false;
}

bool FListMenuItem::GetValue(int, int *)
{
	return false;
}

void FListMenuItem::Enable(bool on)
{
	enabled = on;
}

bool FListMenuItem::MenuEvent(int, bool)
{
	return false;
}

bool FListMenuItem::MouseEvent(int, int, int)
{
	return false;
}

bool FListMenuItem::CheckHotkey(int)
{
	return false;
}

int FListMenuItem::GetWidth()
{
	return 0;
}

// ---------------------------------------------------------------------------------------------
// Static items. A negative y places the item that far below the real screen's top edge, whatever
// the screen's shape; the x stays on the virtual screen.

FListMenuItemStaticPatch::FListMenuItemStaticPatch(int xpos, int ypos, FTextureID patch, bool center)
	: FListMenuItem(xpos, ypos), texture(patch), centered(center)
{
}

void FListMenuItemStaticPatch::Drawer(bool)
{
	if (!texture.Exists())
	{
		return;
	}
	FTexture *tex = TexMan(texture);
	if (tex == nullptr)
	{
		return;
	}
	int xpos = x;
	if (y >= 0)
	{
		if (centered)
		{
			xpos -= tex->GetScaledWidth() / 2;
		}
		screen->DrawTexture(tex, xpos, y, DrawTag_Clean, true, DrawTag_End);
	}
	else
	{
		// On this path the position is in real pixels, so the centring offset must be scaled as
		// well: a 64 wide patch at factor 4 moves left by 128. A y of -10 at factor 3 lands 30
		// pixels down.
		int realx = (x - 160) * CleanXfac + screen->GetWidth() / 2;
		if (centered)
		{
			realx -= (tex->GetScaledWidth() * CleanXfac) / 2;
		}
		screen->DrawTexture(tex, realx, -y * CleanYfac, DrawTag_CleanSize, true, DrawTag_End);
	}
}

// The item keeps its own copy of the text, which the destructor frees, so the caller's string need
// not live on.
FListMenuItemStaticText::FListMenuItemStaticText(int xpos, int ypos, const char *txt, FFont *fnt,
	EColorRange col, bool center)
	: FListMenuItem(xpos, ypos), text(txt != nullptr ? copystring(txt) : nullptr), font(fnt), color(col),
	  centered(center)
{
}

FListMenuItemStaticText::~FListMenuItemStaticText()
{
	delete[] text;
}

void FListMenuItemStaticText::Drawer(bool)
{
	if (text == nullptr || font == nullptr)
	{
		return;
	}
	// The text is localized at each draw, and centring measures that result instead of the stored
	// string.
	const char *str = M_Localize(text);
	if (y >= 0)
	{
		int xpos = x;
		if (centered)
		{
			xpos -= font->StringWidth(str) / 2;
		}
		screen->DrawText(font, color, xpos, y, str, DrawTag_Clean, true, DrawTag_End);
	}
	else
	{
		int realx = (x - 160) * CleanXfac + screen->GetWidth() / 2;
		if (centered)
		{
			realx -= (font->StringWidth(str) * CleanXfac) / 2;
		}
		screen->DrawText(font, color, realx, -y * CleanYfac, str, DrawTag_CleanSize, true, DrawTag_End);
	}
}

// ---------------------------------------------------------------------------------------------
// Selectable items: they open the menu named by their action, with their parameter.

FListMenuItemSelectable::FListMenuItemSelectable(int xpos, int ypos, int h, FName childmenu, int p)
	: FListMenuItem(xpos, ypos, childmenu), hotkey(0), height(h), param(p)
{
}

bool FListMenuItemSelectable::CheckCoordinate(int, int ypos)
{
	// Only the height counts, so a row reacts across the whole mouse window. The lower bound is
	// inclusive and the upper is not: y 80 with height 16 covers 80 to 95, leaving 96 to the next
	// row.
	return enabled && ypos >= y && ypos < y + height;
}

bool FListMenuItemSelectable::Selectable()
{
	return enabled;
}

bool FListMenuItemSelectable::Activate()
{
	// Success is reported whatever M_SetMenu does, so the calling menu plays its choose sound.
	M_SetMenu(action, param);
	return true;
}

FName FListMenuItemSelectable::GetAction(int *pparam)
{
	// Callers that want only the name, such as GetItem, pass null.
	if (pparam != nullptr)
	{
		*pparam = param;
	}
	return action;
}

bool FListMenuItemSelectable::CheckHotkey(int c)
{
	return c == tolower(hotkey);
}

bool FListMenuItemSelectable::MouseEvent(int type, int, int)
{
	// Acts on release, not on press. Enter goes through the current menu instead of straight to
	// Activate, so a menu class that overrides MenuEvent can handle the click too.
	if (type == MouseRelease)
	{
		if (DMenu::CurrentMenu != nullptr && DMenu::CurrentMenu->MenuEvent(MenuKeyEnter, true))
		{
			return true;
		}
	}
	return false;
}

FListMenuItemText::FListMenuItemText(int xpos, int ypos, int h, int key, const char *txt, FFont *fnt,
	EColorRange col, EColorRange col2, FName child, int p)
	: FListMenuItemSelectable(xpos, ypos, h, child, p), text(txt != nullptr ? copystring(txt) : nullptr),
	  font(fnt), color(col), colorSelected(col2)
{
	// The hotkey belongs to the base class, whose constructor sets it to 0, so it is assigned in
	// the body.
	hotkey = key;
}

FListMenuItemText::~FListMenuItemText()
{
	delete[] text;
}

void FListMenuItemText::Drawer(bool selected)
{
	if (text == nullptr || font == nullptr)
	{
		return;
	}
	screen->DrawText(font, selected ? colorSelected : color, x, y, M_Localize(text), DrawTag_Clean, true,
		DrawTag_End);
}

int FListMenuItemText::GetWidth()
{
	if (text == nullptr || font == nullptr)
	{
		// A width of 1 instead of 0 keeps the item among those that Init aligns, even with nothing
		// to measure.
		return 1;
	}
	return font->StringWidth(M_Localize(text));
}

FListMenuItemPatch::FListMenuItemPatch(int xpos, int ypos, int h, int key, FTextureID patch, FName child,
	int p)
	: FListMenuItemSelectable(xpos, ypos, h, child, p), texture(patch)
{
	hotkey = key;
}

void FListMenuItemPatch::Drawer(bool)
{
	FTexture *tex = texture.isValid() ? TexMan(texture) : nullptr;
	if (tex != nullptr)
	{
		screen->DrawTexture(tex, x, y, DrawTag_Clean, true, DrawTag_End);
	}
}

int FListMenuItemPatch::GetWidth()
{
	FTexture *tex = texture.isValid() ? TexMan[texture] : nullptr;
	// With no usable texture the width is 0, so centring leaves the item where it was placed.
	return tex != nullptr ? tex->GetScaledWidth() : 0;
}

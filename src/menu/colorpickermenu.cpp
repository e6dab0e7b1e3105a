// The colour picker opened by a colour row: red, green and blue sliders, an undo row, a grid of the
// 256 palette colours and swatches of the old and the new colour. The rows live in the shared
// "Colorpickermenu" descriptor only while a picker is open.

#include <math.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "i_timer.h"
#include "menu.h"
#include "optionmenuitems.h"
#include "v_palette.h"
#include "v_video.h"

// Lets the player edit one colour variable with sliders or a palette grid. The constructor appends
// the picker's rows to a descriptor it does not own, and startItem marks where they begin. Edits
// go to the red, green and blue members, which the sliders point at; the variable itself is
// written in Destroy. Until then it holds the old colour, which Reset and the old swatch read.
// Drawing and mouse handling share the geometry from GridLayout.
EXTERN_CVAR(Int, m_use_mouse);

IMPLEMENT_CLASS(DColorPickerMenu)

enum { PICKER_ROWS = 8, ROW_RED = 2, ROW_UNDO = 6, ROW_GRID = 7 };

DColorPickerMenu::DColorPickerMenu(DMenu *parent, const char *name, FOptionMenuDescriptor *d, FColorCVar *var)
	: DOptionMenu(nullptr, nullptr)
{
	red = green = blue = 0;
	gridX = gridY = 0;
	// -1 means no rows were added; Destroy, MenuEvent, Drawer and MouseEvent test it before they
	// touch the descriptor.
	startItem = -1;
	cvar = var;
	if (d == nullptr)
	{
		return;
	}
	startItem = int(d->items.Size());
	Reset();
	// The order of these pushes has to match the ROW_ offsets: the first slider is row 2, the undo
	// command row 6, and the last blank text is row 7, which stands for the grid in selectedItem.
	d->items.Push(new FOptionMenuItemStaticText(name != nullptr ? name : "", false));
	d->items.Push(new FOptionMenuItemStaticText(" ", false));
	d->items.Push(new FOptionMenuSliderVar("Red", &red, 0, 255, 15, 0));
	d->items.Push(new FOptionMenuSliderVar("Green", &green, 0, 255, 15, 0));
	d->items.Push(new FOptionMenuSliderVar("Blue", &blue, 0, 255, 15, 0));
	d->items.Push(new FOptionMenuItemStaticText(" ", false));
	d->items.Push(new FOptionMenuItemCommand("Undo changes", "undocolorpic"));
	d->items.Push(new FOptionMenuItemStaticText(" ", false));
	d->selectedItem = startItem + ROW_RED;
	Init(parent, d);
	d->indent = 0;
	d->CalcIndent();
}

void DColorPickerMenu::Reset()
{
	if (cvar == nullptr)
	{
		return;
	}
	// The variable packs the colour as 0xRRGGBB: 0xFF8000 gives red 255, green 128 and blue 0.
	uint32_t rgb = uint32_t(cvar->GetGenericRep(CVT_Int).Int);
	red = float((rgb >> 16) & 0xFF);
	green = float((rgb >> 8) & 0xFF);
	blue = float(rgb & 0xFF);
}

void DColorPickerMenu::Destroy()
{
	if (startItem >= 0 && desc != nullptr)
	{
		// The sliders hold pointers to this menu's own members, so the rows must leave the
		// descriptor before the menu goes.
		for (unsigned i = unsigned(startItem); i < desc->items.Size(); ++i)
		{
			delete desc->items[i];
		}
		desc->items.Resize(unsigned(startItem));
		// A selection inside the removed rows would index past the end of the list.
		if (desc->selectedItem >= startItem)
		{
			desc->selectedItem = -1;
		}
		if (cvar != nullptr)
		{
			UCVarValue value;
			value.Int = (int(red) << 16) | (int(green) << 8) | int(blue);
			cvar->SetGenericRep(value, CVT_Int);
		}
		startItem = -1;
	}
	Super::Destroy();
}

bool DColorPickerMenu::GridLayout(int &rowY, int &boxW, int &boxH, int &left)
{
	int fontheight = BigFont != nullptr ? BigFont->GetHeight() : 0;
	rowY = (fontheight - desc->position + int(desc->items.Size()) * OptionSettings.lineSpacing) * CleanYfac_1;
	boxW = OptionSettings.lineSpacing * CleanYfac_1;
	// Sixteen rows share the height left below the list, capped so that a box is not taller than
	// wide. With boxW 16, 180 pixels left give boxH 11; 48 pixels would give 3, and the false
	// result leaves the grid undrawn and deaf to the mouse.
	boxH = (screen->GetHeight() - rowY) / 16;
	if (boxH > boxW)
	{
		boxH = boxW;
	}
	else if (boxH < 4)
	{
		return false;
	}
	left = screen->GetWidth() / 2 - 16 * boxW;
	return true;
}

bool DColorPickerMenu::MenuEvent(int mkey, bool fromcontroller)
{
	if (startItem < 0 || desc == nullptr)
	{
		return Super::MenuEvent(mkey, fromcontroller);
	}
	int grid = startItem + ROW_GRID, undo = startItem + ROW_UNDO;
	bool inGrid = desc->selectedItem == grid;
	switch (mkey)
	{
	case MenuKeyUp:
		if (inGrid)
		{
			if (gridY < 1)
			{
				desc->selectedItem = undo;
			}
			else
			{
				gridY--;
			}
			M_MenuSound("menu/cursor");
			return true;
		}
		break;

	case MenuKeyDown:
		if (desc->selectedItem == undo)
		{
			gridY = 0;
			desc->selectedItem = grid;
			M_MenuSound("menu/cursor");
			return true;
		}
		if (inGrid)
		{
			if (gridY < 15)
			{
				gridY++;
				M_MenuSound("menu/cursor");
			}
			return true;
		}
		break;

	case MenuKeyLeft:
	case MenuKeyRight:
		if (inGrid)
		{
			// Adding 15 and masking with 15 is a step left that wraps: column 0 becomes 15, column
			// 5 becomes 4.
			gridX = (gridX + (mkey == MenuKeyLeft ? 15 : 1)) & 15;
			M_MenuSound("menu/cursor");
			return true;
		}
		break;

	case MenuKeyEnter:
		if (inGrid)
		{
			PalEntry pe = GPalette.Entries[gridX + 16 * gridY];
			red = pe.GetRed();
			green = pe.GetGreen();
			blue = pe.GetBlue();
			M_MenuSound("menu/choose");
			return true;
		}
		break;

	default:
		break;
	}
	if (desc->selectedItem >= 0 && desc->selectedItem < grid &&
		desc->items[desc->selectedItem]->MenuEvent(mkey, fromcontroller))
	{
		return true;
	}
	return Super::MenuEvent(mkey, fromcontroller);
}

void DColorPickerMenu::Drawer()
{
	Super::Drawer();
	if (cvar == nullptr || desc == nullptr || startItem < 0 || screen == nullptr)
	{
		return;
	}
	int rowY, boxW, boxH, left;
	if (!GridLayout(rowY, boxW, boxH, left))
	{
		return;
	}
	// MouseEvent shifts its top by the same amount; the two must agree, or a click picks a
	// different box from the one under the pointer.
	int top = rowY - 2 * CleanYfac_1;
	for (int r = 0; r < 16; ++r)
	{
		for (int c = 0; c < 16; ++c)
		{
			int x = left + c * boxW, y = top + r * boxH;
			screen->Clear(x, y, x + boxW, y + boxH, r * 16 + c, 0);
		}
	}
	if (desc->selectedItem == startItem + ROW_GRID)
	{
		double f = fabs(sin(I_MSTime() / 1000.0)) * 0.5 + 0.5;
		uint32_t frame = PalEntry(255, uint8_t(255 * f), uint8_t(128 * f), 0).d;
		int x = left + gridX * boxW, y = top + gridY * boxH;
		screen->Clear(x, y, x + boxW, y + 1, -1, frame);
		screen->Clear(x, y + boxH - 1, x + boxW, y + boxH, -1, frame);
		screen->Clear(x, y, x + 1, y + boxH, -1, frame);
		screen->Clear(x + boxW - 1, y, x + boxW, y + boxH, -1, frame);
	}

	int sx = screen->GetWidth() * 2 / 3;
	uint32_t oldColor = (uint32_t(cvar->GetGenericRep(CVT_Int).Int) & 0xFFFFFF) | 0xFF000000;
	uint32_t newColor = PalEntry(255, uint8_t(red), uint8_t(green), uint8_t(blue)).d;
	screen->Clear(sx, rowY, sx + 48 * CleanXfac_1, rowY + 48 * CleanYfac_1, -1, oldColor);
	screen->Clear(sx + 48 * CleanXfac_1, rowY, sx + 96 * CleanXfac_1, rowY + 48 * CleanYfac_1, -1, newColor);
	if (SmallFont != nullptr)
	{
		int y = rowY + 49 * CleanYfac_1;
		int w = SmallFont->StringWidth("Old");
		screen->DrawText(SmallFont, CR_GRAY, sx + (24 - w / 2) * CleanXfac_1, y, "Old", DrawTag_CleanSize, true,
			DrawTag_End);
		w = SmallFont->StringWidth("New");
		screen->DrawText(SmallFont, CR_WHITE, sx + (72 - w / 2) * CleanXfac_1, y, "New", DrawTag_CleanSize, true,
			DrawTag_End);
	}
}

bool DColorPickerMenu::MouseEvent(int type, int x, int y)
{
	// The base class goes first, and the grid takes the pointer only when no other row is selected
	// afterwards.
	bool answer = Super::MouseEvent(type, x, y);
	if (desc == nullptr || startItem < 0)
	{
		return answer;
	}
	int grid = startItem + ROW_GRID;
	if (desc->selectedItem != -1 && desc->selectedItem != grid)
	{
		return answer;
	}
	int rowY, boxW, boxH, left;
	if (!GridLayout(rowY, boxW, boxH, left))
	{
		return answer;
	}
	int top = rowY - 2 * CleanYfac_1;
	if (x < left || x >= screen->GetWidth() / 2 || y < top || y >= top + 16 * boxH)
	{
		return answer;
	}
	gridX = (x - left) / boxW;
	gridY = (y - top) / boxH;
	desc->selectedItem = grid;
	if (type == MouseRelease)
	{
		// Reuses the key path, which copies the palette colour because selectedItem was set to the
		// grid just above.
		MenuEvent(MenuKeyEnter, true);
		if (m_use_mouse == 2)
		{
			desc->selectedItem = -1;
		}
	}
	return true;
}

// Gives null when the descriptor is missing or is not an option menu.
DColorPickerMenu *StartPickerMenu(DMenu *parent, const char *name, FColorCVar *cvar)
{
	FMenuDescriptor **desc = MenuDescriptors.CheckKey(NAME_Colorpickermenu);
	if (desc != nullptr && (*desc)->type == MDESC_OptionMenu)
	{
		return new DColorPickerMenu(parent, name, static_cast<FOptionMenuDescriptor *>(*desc), cvar);
	}
	return nullptr;
}

// Run by the undo row. The picker does not write the variable while it is open, so Reset can
// reload the old colour from it.
CCMD(undocolorpic)
{
	DColorPickerMenu *picker = dynamic_cast<DColorPickerMenu *>(DMenu::CurrentMenu);
	if (picker != nullptr)
	{
		picker->Reset();
	}
}

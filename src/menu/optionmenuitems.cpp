// The rows of option menus. A missing console variable or value list makes a row inert rather
// than an error: definitions name variables that a build or a game may not have.

#include <cmath>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "c_bind.h"
#include "c_dispatch.h"
#include "d_event.h"
#include "menu.h"
#include "gi.h"
#include "optionmenuitems.h"
#include "templates.h"
#include "v_video.h"
#include "gamedataoptions.h"
#include "tarray.h"

// Draws the rows of option menus and turns keys and mouse into changes of variables, key bindings
// or commands. DOptionMenu hands a row its input, trying Activate first for Enter and then
// MenuEvent. List and slider rows read their setting anew at each drawing, so a change made
// elsewhere shows up by itself. Control and text rows work in two steps: they open a menu that
// takes the input, set a flag for the wait and finish when MenuKeyInput or MenuKeyAbort comes
// back. Values stand 14 units right of the indent line, an offset the slider, swatch and binding
// rows repeat.
void M_DrawOptionValue(int indent, int y, const char *text, EColorRange color, bool grayed)
{
	if (SmallFont == nullptr || text == nullptr)
	{
		return;
	}
	screen->DrawText(SmallFont, color, indent + 14 * CleanXfac_1, y, text, DrawTag_CleanSizeReduced, true,
		DrawTag_ColorOverlay, grayed ? int(GRAYED_OVERLAY) : 0, DrawTag_End);
}

// The caller must have ruled out a null variable.
static bool CVarIsOn(FBaseCVar *cvar)
{
	return cvar->GetGenericRep(CVT_Bool).Bool;
}

// ---------------------------------------------------------------------------------------------
// Static texts.

FOptionMenuItemStaticText::FOptionMenuItemStaticText(const char *text, bool header)
	: FOptionMenuItem(text, NAME_None, true)
{
	color = header ? OptionSettings.headerColor : OptionSettings.labelColor;
}

int FOptionMenuItemStaticText::Draw(FOptionMenuDescriptor *, int y, int indent, bool)
{
	drawLabel(indent, y, color);
	// Tells the menu to draw no cursor beside this row.
	return -1;
}

bool FOptionMenuItemStaticText::Selectable()
{
	return false;
}

FOptionMenuItemStaticTextSwitchable::FOptionMenuItemStaticTextSwitchable(const char *text, const char *text2,
	FName act, bool header)
	: FOptionMenuItem(text, act, true), altText(text2), current(0)
{
	color = header ? OptionSettings.headerColor : OptionSettings.labelColor;
}

int FOptionMenuItemStaticTextSwitchable::Draw(FOptionMenuDescriptor *, int y, int, bool)
{
	if (SmallFont == nullptr)
	{
		return -1;
	}
	// A nonzero current shows the second text. DEnterKey switches it on through SetValue while it
	// waits for a key, and off again when one arrives.
	const char *txt = M_Localize(current != 0 ? altText.GetChars() : label);
	int w = SmallFont->StringWidth(txt) * CleanXfac_1;
	screen->DrawText(SmallFont, color, (screen->GetWidth() - w) / 2, y, txt, DrawTag_CleanSizeReduced, true,
		DrawTag_End);
	return -1;
}

bool FOptionMenuItemStaticTextSwitchable::SetString(int i, const char *newtext)
{
	if (i == 0)
	{
		// Replaces the second text alone; the label given at construction stays.
		altText = newtext;
		return true;
	}
	return false;
}

bool FOptionMenuItemStaticTextSwitchable::SetValue(int i, int val)
{
	if (i == 0)
	{
		current = val;
		return true;
	}
	return false;
}

bool FOptionMenuItemStaticTextSwitchable::Selectable()
{
	return false;
}

// ---------------------------------------------------------------------------------------------
// Submenus and commands.

FOptionMenuItemSubmenu::FOptionMenuItemSubmenu(const char *text, const char *menu, int p)
	: FOptionMenuItem(text, menu), param(p)
{
}

int FOptionMenuItemSubmenu::Draw(FOptionMenuDescriptor *, int y, int indent, bool selected)
{
	drawLabel(indent, y, selected ? OptionSettings.selectionColor : OptionSettings.actionColor);
	return indent;
}

bool FOptionMenuItemSubmenu::Activate()
{
	M_MenuSound("menu/choose");
	// For this kind of row the action is the name of the menu to open, and param goes along with
	// it.
	M_SetMenu(action, param);
	return true;
}

FOptionMenuItemCommand::FOptionMenuItemCommand(const char *text, const char *command)
	: FOptionMenuItemSubmenu(text, command, 0)
{
}

bool FOptionMenuItemCommand::Activate()
{
	M_MenuSound("menu/choose");
	RunCommand();
	return true;
}

// Kept apart from Activate so that a confirmed command can run from MenuEvent without the choose
// sound. The scope object has to live until C_DoCommand returns, which is why it is a named local.
void FOptionMenuItemCommand::RunCommand()
{
	FUnsafeExecutionScope scope(UnsafeFromAddon, FromAddon);
	C_DoCommand(action.GetChars(), 0);
}

FOptionMenuItemSafeCommand::FOptionMenuItemSafeCommand(const char *text, const char *command)
	: FOptionMenuItemCommand(text, command)
{
}

// The second half of the confirmation: Activate opens the box, and its Yes comes back through the
// parent menu to the selected row. A No is not handled here and leaves the command unrun.
bool FOptionMenuItemSafeCommand::MenuEvent(int mkey, bool fromcontroller)
{
	if (mkey == MenuKeyYes)
	{
		RunCommand();
		return true;
	}
	return FOptionMenuItemCommand::MenuEvent(mkey, fromcontroller);
}

bool FOptionMenuItemSafeCommand::Activate()
{
	M_StartMessage("Do you really want to do this?", 0);
	return true;
}

// ---------------------------------------------------------------------------------------------
// Value lists.

FOptionMenuItemOptionBase::FOptionMenuItemOptionBase(const char *text, const char *menu, const char *valuelist,
	const char *graycheck, int center)
	: FOptionMenuItem(text, menu), values(valuelist), centerValue(center)
{
	// A null grayCheck means the row is not tied to another variable; an empty name and an unknown
	// variable both lead to that.
	grayCheck = graycheck != nullptr && *graycheck != 0 ? FindCVar(graycheck, nullptr) : nullptr;
}

bool FOptionMenuItemOptionBase::SetString(int i, const char *newtext)
{
	if (i != OPTROW_ValueList)
	{
		return false;
	}
	// The list is kept by name and looked up at each use, so swapping the name is enough to change
	// what the row offers.
	values = newtext;
	FOptionValues **opt = OptionValues.CheckKey(values);
	if (opt == nullptr || *opt == nullptr)
	{
		return false;
	}
	// Brings the variable into the new list: a value that the list contains is kept, one that it
	// lacks becomes the first entry.
	int s = GetSelection();
	if (s < 0 || s >= int((*opt)->values.Size()))
	{
		s = 0;
	}
	SetSelection(s);
	return true;
}

int FOptionMenuItemOptionBase::Draw(FOptionMenuDescriptor *, int y, int indent, bool selected)
{
	bool grayed = grayCheck != nullptr && !CVarIsOn(grayCheck);
	if (centerValue != 0)
	{
		// Moves the dividing line between label and value to the middle of the screen, regardless
		// of the menu's indent.
		indent = screen->GetWidth() / 2;
	}
	drawLabel(indent, y, selected ? OptionSettings.selectionColor : OptionSettings.labelColor, grayed);

	const char *text = "Unknown";
	FOptionValues **opt = OptionValues.CheckKey(values);
	int sel = GetSelection();
	// A value that is not in the list, such as one typed at the console, gives -1 and shows as
	// Unknown.
	if (opt != nullptr && *opt != nullptr && sel >= 0 && sel < int((*opt)->values.Size()))
	{
		text = M_Localize((*opt)->values[sel].text);
	}
	M_DrawOptionValue(indent, y, text, OptionSettings.valueColor, grayed);
	return indent;
}

bool FOptionMenuItemOptionBase::MenuEvent(int mkey, bool fromcontroller)
{
	FOptionValues **opt = OptionValues.CheckKey(values);
	if (opt == nullptr || *opt == nullptr || (*opt)->values.Size() == 0)
	{
		return true;
	}
	int count = int((*opt)->values.Size());
	int s = GetSelection();
	if (mkey == MenuKeyLeft)
	{
		// Both directions enter the list at its first entry when the value is unknown. Otherwise
		// they wrap: in a list of 3, left from 0 goes to 2 and right from 2 goes to 0.
		s = s == -1 ? 0 : s - 1;
		if (s < 0)
		{
			s = count - 1;
		}
	}
	else if (mkey == MenuKeyRight || mkey == MenuKeyEnter)
	{
		if (++s >= count)
		{
			s = 0;
		}
	}
	else
	{
		return FOptionMenuItem::MenuEvent(mkey, fromcontroller);
	}
	SetSelection(s);
	M_MenuSound("menu/change");
	return true;
}

bool FOptionMenuItemOptionBase::Selectable()
{
	// While its controlling variable is off the row is drawn grayed, and the menu's movement keys
	// pass over it.
	return grayCheck == nullptr || CVarIsOn(grayCheck);
}

FOptionMenuItemOption::FOptionMenuItemOption(const char *text, const char *menu, const char *valuelist,
	const char *graycheck, int center)
	: FOptionMenuItemOptionBase(text, menu, valuelist, graycheck, center)
{
	cvar = FindCVar(menu, nullptr);
}

int FOptionMenuItemOption::GetSelection()
{
	FOptionValues **opt = OptionValues.CheckKey(values);
	if (opt == nullptr || *opt == nullptr || (*opt)->values.Size() == 0 || cvar == nullptr)
	{
		return -1;
	}
	TArray<FOptionValues::Pair> &list = (*opt)->values;
	// The first entry decides for the whole list whether values are compared as numbers or as
	// text.
	if (list[0].textValue.IsEmpty())
	{
		double cv = cvar->GetGenericRep(CVT_Float).Float;
		for (unsigned i = 0; i < list.Size(); ++i)
		{
			// The variable holds a float and the list a double, so an exact test would miss values
			// like 0.1, where the two differ by about 1.5e-9.
			if (fabs(cv - list[i].value) < FLT_EPSILON)
			{
				return int(i);
			}
		}
	}
	else
	{
		const char *cv = cvar->GetGenericRep(CVT_String).String;
		for (unsigned i = 0; i < list.Size(); ++i)
		{
			if (list[i].textValue.CompareNoCase(cv) == 0)
			{
				return int(i);
			}
		}
	}
	return -1;
}

void FOptionMenuItemOption::SetSelection(int selection)
{
	FOptionValues **opt = OptionValues.CheckKey(values);
	// The unsigned comparison also turns away -1, which becomes a huge number.
	if (opt == nullptr || *opt == nullptr || (*opt)->values.Size() == 0 || cvar == nullptr ||
		unsigned(selection) >= (*opt)->values.Size())
	{
		return;
	}
	FOptionValues::Pair &pair = (*opt)->values[selection];
	UCVarValue value;
	if (pair.textValue.IsEmpty())
	{
		value.Float = float(pair.value);
		cvar->SetGenericRep(value, CVT_Float);
	}
	else
	{
		value.String = pair.textValue.GetChars();
		cvar->SetGenericRep(value, CVT_String);
	}
}

// ---------------------------------------------------------------------------------------------
// Sliders.

FOptionMenuSliderBase::FOptionMenuSliderBase(const char *text, double mn, double mx, double st, int showval)
	: FOptionMenuItem(text, NAME_None), min(mn), max(mx), step(st), showValue(showval), sliderStart(0),
	  sliderShort(0)
{
}

// Values are shown with at most this many decimals; a definition may ask for any number.
enum { SLIDER_MAX_DIGITS = 8 };

static void FormatSliderValue(char *buffer, size_t size, double value, int digits)
{
	// snprintf cuts a number too long for the buffer and still ends it with a zero. Callers pass
	// digits of 0 or more; a negative showValue means that no number is shown.
	snprintf(buffer, size, "%.*f", MIN(digits, int(SLIDER_MAX_DIGITS)), value);
}

void FOptionMenuSliderBase::DrawSlider(int x, int y, double mn, double mx, double cur, int digits, int)
{
	char textbuf[32];
	int right = x + 100 * CleanXfac_1;
	int cy = y + (OptionSettings.lineSpacing - 8) * CleanYfac_1;
	double range = mx - mn;
	// Just the thumb uses the clamped value; the number beside the bar shows the setting as it is,
	// even outside the range.
	double ccur = clamp(cur, mn, mx) - mn;
	int textwidth = 0;

	if (digits >= 0 && SmallFont != nullptr)
	{
		FormatSliderValue(textbuf, sizeof(textbuf), mx, digits);
		textwidth = SmallFont->StringWidth(textbuf) * CleanXfac_1;
	}
	// Measured with the maximum rather than the current value, so the bar does not change length
	// while the slider moves. MouseEvent relies on the result.
	sliderShort = right + textwidth > screen->GetWidth() ? 1 : 0;

	// A range of 0 (or a reversed one) keeps the thumb at the start of the bar.
	double thumb = sliderShort ? 38 : 78;
	// Scales the value to the thumb's travel: 0.5 in a range of 0 to 1 gives 39 of 78 units, drawn
	// at 5 + 39 = 44 units from the start of the bar.
	double offset = range > 0 ? ccur * thumb / range : 0;
	// Bounds past every number (a definition's inf) make the position no number: the thumb then
	// stays at the start too, rather than going through an undefined conversion.
	if (!(offset >= 0 && offset <= thumb))
	{
		offset = offset > thumb ? thumb : 0;
	}
	if (!sliderShort)
	{
		M_DrawConText(CR_WHITE, x, cy, "\x10\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x12");
		M_DrawConText(CR_ORANGE, x + int((5 + offset) * CleanXfac_1), cy, "\x13");
	}
	else
	{
		M_DrawConText(CR_WHITE, x, cy, "\x10\x11\x11\x11\x11\x11\x12");
		M_DrawConText(CR_ORANGE, x + int((5 + offset) * CleanXfac_1), cy, "\x13");
		// The number moves left by the 40 units that the short bar saves.
		right -= 40 * CleanXfac_1;
	}

	// On a screen too narrow even for the short bar and its number, the number is dropped.
	if (digits >= 0 && right + textwidth <= screen->GetWidth() && SmallFont != nullptr)
	{
		FormatSliderValue(textbuf, sizeof(textbuf), cur, digits);
		screen->DrawText(SmallFont, 20, right, y, textbuf, DrawTag_CleanSizeReduced, true, DrawTag_End);
	}
}

// A definition's step or bounds that are no number (nan, or endless bounds whose difference is
// none) give no value: the setting keeps what it had rather than becoming 0.
void FOptionMenuSliderBase::WriteSliderValue(double val)
{
	if (!std::isnan(val))
	{
		SetSliderValue(val);
	}
}

int FOptionMenuSliderBase::Draw(FOptionMenuDescriptor *, int y, int indent, bool selected)
{
	drawLabel(indent, y, selected ? OptionSettings.selectionColor : OptionSettings.labelColor);
	// Remembered for MouseEvent, which has no indent of its own to work from; the mouse therefore
	// follows the bar as last drawn.
	sliderStart = indent + 14 * CleanXfac_1;
	DrawSlider(sliderStart, y, min, max, GetSliderValue(), showValue, indent);
	return indent;
}

bool FOptionMenuSliderBase::MenuEvent(int mkey, bool fromcontroller)
{
	double value = GetSliderValue();
	if (mkey == MenuKeyLeft)
	{
		value -= step;
	}
	else if (mkey == MenuKeyRight)
	{
		value += step;
	}
	else
	{
		return FOptionMenuItem::MenuEvent(mkey, fromcontroller);
	}
	// A step past the end stops there: 0.95 plus 0.1 with a maximum of 1 gives 1. A value that is
	// no number fails both tests and is held back by WriteSliderValue.
	if (value > max) value = max;
	if (value < min) value = min;
	WriteSliderValue(value);
	M_MenuSound("menu/change");
	return true;
}

bool FOptionMenuSliderBase::MouseEvent(int type, int x, int y)
{
	DOptionMenu *lm = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu);
	// Moves and releases count just for the slider that took the focus with a click; otherwise
	// passing the pointer over a bar would change its setting.
	if (type != MouseClick)
	{
		if (lm == nullptr || !lm->CheckFocus(this))
		{
			return false;
		}
	}
	// The drag ends here, but the position of the release is still applied below.
	if (type == MouseRelease && lm != nullptr)
	{
		lm->ReleaseFocus();
	}

	int slide_left = sliderStart + 8 * CleanXfac_1;
	// The shift halves the 80 units of the long bar to the 40 of the short one.
	int slide_right = slide_left + ((80 * CleanXfac_1) >> sliderShort);
	if (x >= slide_left && x < slide_right)
	{
		x = clamp(x, slide_left, slide_right);
		// Maps the pointer linearly onto the range: with a factor of 2 the long bar is 160 pixels
		// wide, so 40 pixels in, on a range of 0 to 10, gives 2.5.
		double v = min + (double(x - slide_left) * (max - min)) / double(slide_right - slide_left);
		// Holding the pointer still does not write the same value again.
		if (v != GetSliderValue())
		{
			WriteSliderValue(v);
		}
		if (type == MouseClick && lm != nullptr)
		{
			lm->SetFocus(this);
		}
	}
	(void)y;
	return true;
}

FOptionMenuSliderCVar::FOptionMenuSliderCVar(const char *text, const char *menu, double mn, double mx, double st,
	int showval)
	: FOptionMenuSliderBase(text, mn, mx, st, showval)
{
	cvar = FindCVar(menu, nullptr);
}

double FOptionMenuSliderCVar::GetSliderValue()
{
	// With the variable missing the slider shows 0, and SetSliderValue drops what is written.
	return cvar != nullptr ? cvar->GetGenericRep(CVT_Float).Float : 0;
}

void FOptionMenuSliderCVar::SetSliderValue(double val)
{
	if (cvar != nullptr)
	{
		UCVarValue value;
		value.Float = float(val);
		cvar->SetGenericRep(value, CVT_Float);
	}
}

FOptionMenuSliderVar::FOptionMenuSliderVar(const char *text, float *var, double mn, double mx, double st,
	int showval)
	: FOptionMenuSliderBase(text, mn, mx, st, showval), target(var)
{
}

double FOptionMenuSliderVar::GetSliderValue()
{
	// The float belongs to whoever made the row. It is used without a test, so it must be valid
	// and outlive the row.
	return *target;
}

void FOptionMenuSliderVar::SetSliderValue(double val)
{
	*target = float(val);
}

// ---------------------------------------------------------------------------------------------
// Colour swatches.

FOptionMenuItemColorPicker::FOptionMenuItemColorPicker(const char *text, const char *menu)
	: FOptionMenuItem(text, menu), cvar(nullptr)
{
	FBaseCVar *cv = FindCVar(menu, nullptr);
	// The real type is tested because the cast below is unchecked; a variable of another type
	// leaves the row without a swatch and unable to open a picker.
	if (cv != nullptr && cv->GetRealType() == CVT_Color)
	{
		cvar = static_cast<FColorCVar *>(cv);
	}
}

int FOptionMenuItemColorPicker::Draw(FOptionMenuDescriptor *, int y, int indent, bool selected)
{
	drawLabel(indent, y, selected ? OptionSettings.selectionColor : OptionSettings.labelColor);
	if (cvar != nullptr)
	{
		int x = indent + 14 * CleanXfac_1;
		int top = y + CleanYfac_1;
		// Keeps the low 24 bits of the colour; the top byte is then filled in as opaque.
		uint32_t rgb = uint32_t(cvar->GetGenericRep(CVT_Int).Int) & 0xFFFFFF;
		screen->Clear(x, top, indent + 46 * CleanXfac_1, top + OptionSettings.lineSpacing * CleanYfac_1, -1,
			rgb | 0xFF000000);
	}
	return indent;
}

bool FOptionMenuItemColorPicker::SetValue(int i, int)
{
	// Callers can send this to a whole menu, as rows of other kinds or without a variable just
	// answer false. The value passed along is ignored.
	if (i == OPTROW_ResetColor && cvar != nullptr)
	{
		cvar->ResetToDefault();
		return true;
	}
	return false;
}

bool FOptionMenuItemColorPicker::Activate()
{
	if (cvar == nullptr)
	{
		// Returning false lets the menu go on and offer Enter to the row's MenuEvent.
		return false;
	}
	M_MenuSound("menu/choose");
	DMenu *picker = StartPickerMenu(DMenu::CurrentMenu, label, cvar);
	if (picker != nullptr)
	{
		M_ActivateMenu(picker);
		return true;
	}
	return false;
}

// ---------------------------------------------------------------------------------------------
// Bindings.

FOptionMenuItemControl::FOptionMenuItemControl(const char *text, const char *command, FKeyBindings *binds)
	: FOptionMenuItem(text, command), bindings(binds), input(0), waiting(false)
{
}

int FOptionMenuItemControl::Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected)
{
	// The highlight colour stays on while DEnterKey waits, showing which control the next key will
	// be bound to.
	drawLabel(indent, y, waiting ? OptionSettings.highlightColor
		: selected ? OptionSettings.selectionColor : OptionSettings.labelColor, false);
	char description[64];
	int key1, key2;
	bindings->GetKeysForCommand(action.GetChars(), &key1, &key2);
	C_NameKeys(description, key1, key2);
	int x = indent + 14 * CleanXfac_1;
	int spacing = desc != nullptr && desc->type == MDESC_OptionMenu ? OptionSettings.lineSpacing : 8;
	if (description[0] != 0)
	{
		M_DrawConText(CR_WHITE, x, y + (spacing - 8) * CleanYfac_1, description);
	}
	else if (SmallFont != nullptr)
	{
		screen->DrawText(SmallFont, CR_BLACK, x, y + (spacing - 8) * CleanYfac_1, "---",
			DrawTag_CleanSizeReduced, true, DrawTag_End);
	}
	return indent;
}

// Receives the outcome of the key wait started by Activate. The parent menu forwards it to its
// selected row, so that row must still be this one when the key arrives.
bool FOptionMenuItemControl::MenuEvent(int mkey, bool fromcontroller)
{
	switch (mkey)
	{
	case MenuKeyInput:
		// Reset before the test below, so the row leaves its waiting look even when the binding is
		// refused.
		waiting = false;
		// For a row that came from an add-on the command is examined first; one that is not
		// allowed is named on the console and the existing bindings stay as they are.
		if (FromAddon)
		{
			FString culprit;
			if (!C_IsSafeForAddon(action.GetChars(), &culprit))
			{
				Printf("This control is not bound: its command \"%s\" uses %s, which an add-on may not run.\n",
					action.GetChars(), culprit.GetChars());
				return true;
			}
		}
		bindings->SetBind(input, action.GetChars());
		return true;

	case MenuKeyAbort:
		waiting = false;
		return true;

	case MenuKeyClear:
		bindings->UnbindACommand(action.GetChars());
		return true;

	default:
		return false;
	}
}

bool FOptionMenuItemControl::Activate()
{
	M_MenuSound("menu/choose");
	waiting = true;
	// The new menu writes the key straight into this row's input, so the row has to exist for as
	// long as that menu does.
	DMenu *wait = new DEnterKey(DMenu::CurrentMenu, &input);
	M_ActivateMenu(wait);
	return true;
}

IMPLEMENT_CLASS(DEnterKey)

DEnterKey::DEnterKey(DMenu *parent, int *target)
	: DMenu(parent), keyTarget(target)
{
	if (parent != nullptr)
	{
		// Switches the hint in the parent menu to its second text; Responder switches it back when
		// a key comes.
		SetMenuMessage(1);
		menuactive = MENU_WaitKey;
	}
}

void DEnterKey::SetMenuMessage(int which)
{
	DOptionMenu *parent = dynamic_cast<DOptionMenu *>(parentMenu.Get());
	if (parent != nullptr)
	{
		// The hint is optional: a parent that is no option menu, or has no row of that name, is
		// left alone.
		FOptionMenuItem *row = parent->GetItem(NAME_Controlmessage);
		if (row != nullptr)
		{
			row->SetValue(0, which);
		}
	}
}

bool DEnterKey::TranslateKeyboardEvents()
{
	// Responder needs plain EV_KeyDown events with the key code in data1, so keys must not be
	// turned into menu input first.
	return false;
}

bool DEnterKey::Responder(event_t *ev)
{
	if (ev->type != EV_KeyDown)
	{
		return false;
	}
	if (keyTarget != nullptr)
	{
		*keyTarget = ev->data1;
	}
	// The waiting state and the hint are undone before the parent is told, so it handles the event
	// as an ordinary open menu.
	menuactive = MENU_On;
	SetMenuMessage(0);
	// Fetched before Close, so that nothing has to be read from this menu's fields afterwards.
	DMenu *parent = parentMenu;
	Close();
	if (parent != nullptr)
	{
		// Key code 1 is Escape, which cancels the wait and so can never be bound here.
		parent->MenuEvent(ev->data1 == 1 ? MenuKeyAbort : MenuKeyInput, false);
	}
	return true;
}

void DEnterKey::Drawer()
{
	if (parentMenu != nullptr)
	{
		// Keeps the option menu on screen behind the wait; as it is not the current menu then, its
		// cursor stays lit.
		parentMenu->Drawer();
	}
}

// ---------------------------------------------------------------------------------------------
// Text and number fields.

FOptionMenuFieldBase::FOptionMenuFieldBase(const char *text, const char *menu, const char *graycheck)
	: FOptionMenuItem(text, menu)
{
	cvar = FindCVar(menu, nullptr);
	grayCheck = graycheck != nullptr && *graycheck != 0 ? FindCVar(graycheck, nullptr) : nullptr;
}

FString FOptionMenuFieldBase::GetCVarString()
{
	if (cvar == nullptr)
	{
		return "";
	}
	// Returned as an FString, so the caller holds its own copy of the text.
	return cvar->GetGenericRep(CVT_String).String;
}

FString FOptionMenuFieldBase::Represent()
{
	return GetCVarString();
}

bool FOptionMenuFieldBase::Selectable()
{
	return grayCheck == nullptr || CVarIsOn(grayCheck);
}

int FOptionMenuFieldBase::Draw(FOptionMenuDescriptor *, int y, int indent, bool selected)
{
	bool grayed = grayCheck != nullptr && !CVarIsOn(grayCheck);
	drawLabel(indent, y, selected ? OptionSettings.selectionColor : OptionSettings.labelColor, grayed);
	FString text = Represent();
	M_DrawOptionValue(indent, y, text, OptionSettings.valueColor, grayed);
	return indent;
}

bool FOptionMenuFieldBase::SetString(int i, const char *s)
{
	if (i != 0)
	{
		return false;
	}
	if (cvar != nullptr && s != nullptr)
	{
		UCVarValue value;
		value.String = s;
		cvar->SetGenericRep(value, CVT_String);
	}
	// True means that the index was recognised, even if there was no variable to write to.
	return true;
}

bool FOptionMenuFieldBase::GetString(int i, char *s, int len)
{
	if (i != 0)
	{
		return false;
	}
	if (s != nullptr && len > 0)
	{
		FString text = GetCVarString();
		strncpy(s, text.GetChars(), len - 1);
		// strncpy writes no ending zero when the text fills the space: with len 4, "hello" is
		// stored as "hel" plus this zero.
		s[len - 1] = 0;
	}
	return true;
}

FOptionMenuTextField::FOptionMenuTextField(const char *text, const char *menu, const char *graycheck)
	: FOptionMenuFieldBase(text, menu, graycheck), entering(false)
{
	editBuffer[0] = 0;
}

// While editing, the text carries the games' own cursor: an underscore in the games whose small
// font has one, a bracket in the others.
FString FOptionMenuTextField::Represent()
{
	if (!entering)
	{
		return GetCVarString();
	}
	FString text = editBuffer;
	text += (gameinfo.gametype & (GAME_Tolm | GAME_Kestel | GAME_Plim)) ? '_' : '[';
	return text;
}

// A long text being edited pushes the label/value split left, so its end stays on screen.
int FOptionMenuTextField::Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected)
{
	if (entering && SmallFont != nullptr)
	{
		FString text = Represent();
		int tlen = SmallFont->StringWidth(text) * CleanXfac_1;
		// Chosen so that the text ends at the right edge: on 1280 pixels with a factor of 2, a
		// text of 700 pixels moves the line to 552 and starts at 580.
		int newindent = screen->GetWidth() - tlen - 14 * CleanXfac_1;
		if (newindent < indent)
		{
			indent = newindent;
		}
	}
	return FOptionMenuFieldBase::Draw(desc, y, indent, selected);
}

bool FOptionMenuTextField::MenuEvent(int mkey, bool fromcontroller)
{
	switch (mkey)
	{
	case MenuKeyEnter:
	{
		M_MenuSound("menu/choose");
		// A variable's text longer than the buffer is cut to the buffer's 128 characters.
		FString current = GetCVarString();
		strncpy(editBuffer, current.GetChars(), sizeof(editBuffer) - 1);
		editBuffer[sizeof(editBuffer) - 1] = 0;
		entering = true;
		// Typing changes editBuffer and not the variable, so MenuKeyAbort has nothing to restore;
		// MenuKeyInput is what stores the text.
		DMenu *entry = new DTextEnterMenu(DMenu::CurrentMenu, editBuffer, int(sizeof(editBuffer)) - 1, 2,
			fromcontroller, false);
		M_ActivateMenu(entry);
		return true;
	}
	case MenuKeyInput:
		if (cvar != nullptr)
		{
			UCVarValue value;
			value.String = editBuffer;
			cvar->SetGenericRep(value, CVT_String);
		}
		entering = false;
		return true;
	case MenuKeyAbort:
		entering = false;
		return true;
	default:
		return false;
	}
}

FOptionMenuNumberField::FOptionMenuNumberField(const char *text, const char *menu, double mn, double mx,
	double st, const char *graycheck)
	: FOptionMenuFieldBase(text, menu, graycheck), min(float(mn)), max(float(mx)), step(float(st))
{
	// Bounds given in reverse order are exchanged, since the wrapping in MenuEvent needs min to be
	// the lower one.
	if (min >= max)
	{
		std::swap(min, max);
	}
	if (!(step > 0))	// also a step that is no number
	{
		step = 1;
	}
}

// Stepping wraps around the range: past the top comes the bottom and the other way round. A value
// that was outside the range moves one step and wraps only when it passes the opposite end.
bool FOptionMenuNumberField::MenuEvent(int mkey, bool fromcontroller)
{
	if (cvar == nullptr)
	{
		return true;
	}
	float value = cvar->GetGenericRep(CVT_Float).Float;
	// In a range of 0 to 10 with a step of 3, right from 9 gives 12 and wraps to 0, and left from
	// 0 gives -3 and wraps to 10. The remainder is not carried over.
	if (mkey == MenuKeyLeft)
	{
		value -= step;
		if (value < min)
		{
			value = max;
		}
	}
	else if (mkey == MenuKeyRight || mkey == MenuKeyEnter)
	{
		value += step;
		if (value > max)
		{
			value = min;
		}
	}
	else
	{
		return FOptionMenuItem::MenuEvent(mkey, fromcontroller);
	}
	UCVarValue v;
	v.Float = value;
	cvar->SetGenericRep(v, CVT_Float);
	M_MenuSound("menu/change");
	return true;
}

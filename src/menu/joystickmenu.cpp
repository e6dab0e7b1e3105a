// The controller menus: the list of the controllers the platform found, and the settings of one
// controller. Both are option menus that MENUDEF declares empty or nearly so; their rows are made
// here, anew at every device change and every time a controller is chosen. The rows reach the
// controller through SELECTED_JOYSTICK, which is cleared as soon as the controller is gone.

#include <math.h>

#include "c_cvars.h"
#include "m_joy.h"
#include "menu.h"
#include "optionmenuitems.h"
#include "joystickmenu.h"

// Fills two option menu descriptors with rows and carries the rows' changes to a controller.
// Choosing a controller in the list makes UpdateJoystickConfigMenu store it in SELECTED_JOYSTICK
// and build rows that hold at most an axis number. Each of those rows reads and writes the device
// through that shared pointer at the moment of the call, so it must cope with null.
// UpdateJoystickMenu queries the devices again, remakes the list, and clears the pointer when its
// controller is no longer among them.
TArray<IJoystickConfig *> Joysticks;
IJoystickConfig *SELECTED_JOYSTICK;

IMPLEMENT_CLASS(DJoystickConfigMenu)

// ---------------------------------------------------------------------------------------------
// The rows.

FOptionMenuSliderJoySensitivity::FOptionMenuSliderJoySensitivity(const char *label, double min, double max,
	double step, int showval)
	: FOptionMenuSliderBase(label, min, max, step, showval)
{
}

double FOptionMenuSliderJoySensitivity::GetSliderValue()
{
	return SELECTED_JOYSTICK != nullptr ? double(SELECTED_JOYSTICK->GetSensitivity()) : 0.;
}

void FOptionMenuSliderJoySensitivity::SetSliderValue(double val)
{
	if (SELECTED_JOYSTICK != nullptr)
	{
		SELECTED_JOYSTICK->SetSensitivity(float(val));
	}
}

FOptionMenuSliderJoyScale::FOptionMenuSliderJoyScale(const char *label, int a, double min, double max,
	double step, int showval)
	: FOptionMenuSliderBase(label, min, max, step, showval), axis(a), sign(1)
{
}

// The slider shows and steps the magnitude; the sign stays, so an inverted axis stays inverted.
double FOptionMenuSliderJoyScale::GetSliderValue()
{
	if (SELECTED_JOYSTICK == nullptr)
	{
		return 0;
	}
	// Reading also refreshes the stored sign, which SetSliderValue multiplies back in. A scale of
	// -1.5 shows as 1.5 with sign -1, and stepping the slider to 1.6 then stores -1.6.
	double d = SELECTED_JOYSTICK->GetAxisScale(axis);
	sign = d < 0 ? -1 : 1;
	return fabs(d);
}

void FOptionMenuSliderJoyScale::SetSliderValue(double val)
{
	if (SELECTED_JOYSTICK != nullptr)
	{
		// The sign comes from the last GetSliderValue call and is 1 before the first one, so a
		// read has to come before a write.
		SELECTED_JOYSTICK->SetAxisScale(axis, float(val * sign));
	}
}

FOptionMenuSliderJoyDeadZone::FOptionMenuSliderJoyDeadZone(const char *label, int a, double min, double max,
	double step, int showval)
	: FOptionMenuSliderBase(label, min, max, step, showval), axis(a), sign(1)
{
}

double FOptionMenuSliderJoyDeadZone::GetSliderValue()
{
	if (SELECTED_JOYSTICK == nullptr)
	{
		return 0;
	}
	// Magnitude and sign are split as for the scale: the slider shows the magnitude, and the sign
	// is kept for the next write.
	double d = SELECTED_JOYSTICK->GetAxisDeadZone(axis);
	sign = d < 0 ? -1 : 1;
	return fabs(d);
}

void FOptionMenuSliderJoyDeadZone::SetSliderValue(double val)
{
	if (SELECTED_JOYSTICK != nullptr)
	{
		SELECTED_JOYSTICK->SetAxisDeadZone(axis, float(val * sign));
	}
}

FOptionMenuItemJoyMap::FOptionMenuItemJoyMap(const char *label, int a, const char *values, int center)
	: FOptionMenuItemOptionBase(label, "none", values, nullptr, center), axis(a)
{
}

int FOptionMenuItemJoyMap::GetSelection()
{
	// The lookup can find no list of that name. This case, a missing controller and a value that
	// is not in the list all give -1, meaning no entry is selected.
	FOptionValues **opt = OptionValues.CheckKey(values);
	if (SELECTED_JOYSTICK == nullptr || opt == nullptr || *opt == nullptr)
	{
		return -1;
	}
	double f = SELECTED_JOYSTICK->GetAxisMap(axis);
	TArray<FOptionValues::Pair> &list = (*opt)->values;
	for (unsigned i = 0; i < list.Size(); ++i)
	{
		// List values are floating point, so they match within a small tolerance instead of
		// exactly. The first match wins if a value is listed twice.
		if (fabs(f - list[i].value) < 1.1920928955078125e-7)
		{
			return int(i);
		}
	}
	return -1;
}

void FOptionMenuItemJoyMap::SetSelection(int selection)
{
	if (SELECTED_JOYSTICK == nullptr)
	{
		return;
	}
	FOptionValues **opt = OptionValues.CheckKey(values);
	// The test for a negative index must come before the unsigned cast, which would turn -1 into a
	// huge number. An index outside the list, or a missing list, unmaps the axis in the branch
	// below.
	if (opt != nullptr && *opt != nullptr && selection >= 0 && unsigned(selection) < (*opt)->values.Size())
	{
		SELECTED_JOYSTICK->SetAxisMap(axis, EJoyAxis(int((*opt)->values[selection].value)));
	}
	else
	{
		SELECTED_JOYSTICK->SetAxisMap(axis, JOYAXIS_None);
	}
}

FOptionMenuItemInverter::FOptionMenuItemInverter(const char *label, int a, int center)
	: FOptionMenuItemOptionBase(label, "none", "YesNo", nullptr, center), axis(a)
{
}

// Index 1 of the list is "inverted": a scale that is not above 0.
int FOptionMenuItemInverter::GetSelection()
{
	if (SELECTED_JOYSTICK == nullptr)
	{
		return -1;
	}
	return SELECTED_JOYSTICK->GetAxisScale(axis) > 0 ? 0 : 1;
}

void FOptionMenuItemInverter::SetSelection(int selection)
{
	if (SELECTED_JOYSTICK == nullptr)
	{
		return;
	}
	// Taking the magnitude first makes the choice repeatable: with a scale of -2, entry 1 leaves
	// -2 and entry 0 gives 2, however often either is set.
	float f = fabsf(SELECTED_JOYSTICK->GetAxisScale(axis));
	SELECTED_JOYSTICK->SetAxisScale(axis, selection == 0 ? f : -f);
}

FOptionMenuItemJoyConfigMenu::FOptionMenuItemJoyConfigMenu(const char *label, IJoystickConfig *joy)
	: FOptionMenuItemSubmenu(label, "JoystickConfigMenu"), joystick(joy)
{
}

bool FOptionMenuItemJoyConfigMenu::Activate()
{
	// All controllers share one settings descriptor, so its rows are remade for this controller
	// before the base class opens the menu by name.
	UpdateJoystickConfigMenu(joystick);
	return FOptionMenuItemSubmenu::Activate();
}

// ---------------------------------------------------------------------------------------------
// Building the menus.

static FOptionMenuDescriptor *FindOptionMenu(FName name)
{
	// The type test is what makes the downcast valid: another kind of menu declared under this
	// name counts as absent.
	FMenuDescriptor **desc = MenuDescriptors.CheckKey(name);
	if (desc == nullptr || *desc == nullptr || (*desc)->type != MDESC_OptionMenu)
	{
		return nullptr;
	}
	return static_cast<FOptionMenuDescriptor *>(*desc);
}

// The descriptor's array holds bare pointers, so the rows are deleted before it is emptied. The
// selected index is left as it was, and callers have to reset or clamp it.
static void ClearRows(FOptionMenuDescriptor *opt)
{
	for (unsigned i = 0; i < opt->items.Size(); ++i)
	{
		delete opt->items[i];
	}
	opt->items.Clear();
}

FOptionMenuDescriptor *UpdateJoystickConfigMenu(IJoystickConfig *joy)
{
	FOptionMenuDescriptor *opt = FindOptionMenu(NAME_JoystickConfigMenu);
	if (opt == nullptr)
	{
		return nullptr;
	}
	ClearRows(opt);
	if (joy == nullptr)
	{
		opt->title = "Configure Controller";
		opt->items.Push(new FOptionMenuItemStaticText("Invalid controller specified for menu", false));
	}
	else
	{
		opt->title.Format("Configure %s", joy->GetName().GetChars());
		// This must be set before the menu is used, because the rows pushed below keep no pointer
		// to the controller.
		SELECTED_JOYSTICK = joy;
		opt->items.Push(new FOptionMenuSliderJoySensitivity("Overall sensitivity", 0, 2, 0.1, 3));
		opt->items.Push(new FOptionMenuItemStaticText(" ", false));
		if (joy->GetNumAxes() < 1)
		{
			opt->items.Push(new FOptionMenuItemStaticText("No configurable axes", false));
		}
		else
		{
			opt->items.Push(new FOptionMenuItemStaticText("Axis Configuration", true));
			// Each axis adds five rows: a blank, the mapping, the scale, the inverter and the dead
			// zone. With the three rows above them, a controller with two axes gets 13 rows.
			for (int i = 0; i < joy->GetNumAxes(); ++i)
			{
				opt->items.Push(new FOptionMenuItemStaticText(" ", false));
				opt->items.Push(new FOptionMenuItemJoyMap(joy->GetAxisName(i), i, "JoyAxisMapNames", false));
				opt->items.Push(new FOptionMenuSliderJoyScale("Overall sensitivity", i, 0, 4, 0.1, 3));
				opt->items.Push(new FOptionMenuItemInverter("Invert", i, false));
				opt->items.Push(new FOptionMenuSliderJoyDeadZone("Dead Zone", i, 0, 0.9, 0.05, 3));
			}
		}
	}
	// The old scroll position and selection referred to deleted rows. The indent is calculated
	// last, once all the new rows are in place.
	opt->scrollPos = 0;
	opt->selectedItem = -1;
	opt->indent = 0;
	opt->position = -25;
	opt->CalcIndent();
	return opt;
}

// The argument names the controller the cursor should land on. Without a match the last one found
// is taken, so with three controllers the index is 2; with none it stays -1.
void UpdateJoystickMenu(IJoystickConfig *selected)
{
	FOptionMenuDescriptor *opt = FindOptionMenu(NAME_JoystickOptions);
	if (opt == nullptr)
	{
		return;
	}
	ClearRows(opt);
	I_GetJoysticks(Joysticks);
	int sel = -1;
	for (unsigned i = 0; i < Joysticks.Size(); ++i)
	{
		if (Joysticks[i] == selected)
		{
			sel = int(i);
			break;
		}
	}
	if (sel < 0)
	{
		sel = int(Joysticks.Size()) - 1;
	}

	opt->items.Push(new FOptionMenuItemOption("Enable controller support", "use_joystick", "YesNo", nullptr, 0));
	opt->items.Push(new FOptionMenuItemStaticText(" ", false));
	if (Joysticks.Size() == 0)
	{
		opt->items.Push(new FOptionMenuItemStaticText("No controllers detected", false));
		if (!use_joystick)
		{
			opt->items.Push(new FOptionMenuItemStaticText("Controller support must be", false));
			opt->items.Push(new FOptionMenuItemStaticText("enabled to detect any", false));
		}
	}
	else
	{
		opt->items.Push(new FOptionMenuItemStaticText("Configure controllers:", false));
		for (unsigned i = 0; i < Joysticks.Size(); ++i)
		{
			opt->items.Push(new FOptionMenuItemJoyConfigMenu(Joysticks[i]->GetName(), Joysticks[i]));
			if (int(i) == sel)
			{
				// Three rows precede the controllers, so controller 2 sits at row 5.
				opt->selectedItem = int(opt->items.Size()) - 1;
			}
		}
	}
	// With no controllers nothing above sets the selection, so an index left from a longer list is
	// pulled back to the last row.
	if (opt->selectedItem >= int(opt->items.Size()))
	{
		opt->selectedItem = int(opt->items.Size()) - 1;
	}
	opt->CalcIndent();

	// No menu may go on editing a controller that has gone.
	bool present = false;
	for (unsigned i = 0; i < Joysticks.Size(); ++i)
	{
		// Only the addresses are compared. The old pointer is not followed, since its object may
		// already be gone.
		if (Joysticks[i] == SELECTED_JOYSTICK)
		{
			present = true;
			break;
		}
	}
	if (!present)
	{
		SELECTED_JOYSTICK = nullptr;
		// The settings menu is recognised by its class and closed only if it is the current menu.
		if (DMenu::CurrentMenu != nullptr && DMenu::CurrentMenu->IsKindOf(RUNTIME_CLASS(DJoystickConfigMenu)))
		{
			DMenu::CurrentMenu->Close();
		}
	}
}

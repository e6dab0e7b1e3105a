// The controller menus: the list of controllers and the settings of one. Their rows are made by
// code into the "JoystickOptions" and "JoystickConfigMenu" option menus that MENUDEF declares.
#ifndef __MENU_JOYSTICKMENU_H__
#define __MENU_JOYSTICKMENU_H__

#include "menu.h"
#include "optionmenuitems.h"

class IJoystickConfig;

// The controllers found at the last rebuild of the list; not owned.
extern TArray<IJoystickConfig *> Joysticks;
// The controller whose settings menu was built last; null once it has gone.
extern IJoystickConfig *SELECTED_JOYSTICK;

// The settings menu of one controller. The list rebuild recognises it by its class and closes it
// when its controller disappears.
class DJoystickConfigMenu : public DOptionMenu
{
	DECLARE_CLASS(DJoystickConfigMenu, DOptionMenu)
};

// Rebuilds the settings menu for a controller (or the notice that there is none); null without a
// "JoystickConfigMenu" option menu.
FOptionMenuDescriptor *UpdateJoystickConfigMenu(IJoystickConfig *joy);

class FOptionMenuSliderJoySensitivity : public FOptionMenuSliderBase
{
public:
	FOptionMenuSliderJoySensitivity(const char *label, double min, double max, double step, int showval);
	double GetSliderValue() override;
	void SetSliderValue(double val) override;
};

class FOptionMenuSliderJoyScale : public FOptionMenuSliderBase
{
	int axis;
	int sign;

public:
	FOptionMenuSliderJoyScale(const char *label, int axis, double min, double max, double step, int showval);
	double GetSliderValue() override;
	void SetSliderValue(double val) override;
};

class FOptionMenuSliderJoyDeadZone : public FOptionMenuSliderBase
{
	int axis;
	int sign;

public:
	FOptionMenuSliderJoyDeadZone(const char *label, int axis, double min, double max, double step, int showval);
	double GetSliderValue() override;
	void SetSliderValue(double val) override;
};

// The game axis an axis drives, through a value list of the axis numbers.
class FOptionMenuItemJoyMap : public FOptionMenuItemOptionBase
{
	int axis;

public:
	FOptionMenuItemJoyMap(const char *label, int axis, const char *values, int center);
	int GetSelection() override;
	void SetSelection(int selection) override;
};

// The sign of an axis's scale, through "YesNo": entry 1 is inverted.
class FOptionMenuItemInverter : public FOptionMenuItemOptionBase
{
	int axis;

public:
	FOptionMenuItemInverter(const char *label, int axis, int center);
	int GetSelection() override;
	void SetSelection(int selection) override;
};

// A controller in the list: opens the settings menu built for it.
class FOptionMenuItemJoyConfigMenu : public FOptionMenuItemSubmenu
{
	IJoystickConfig *joystick;

public:
	FOptionMenuItemJoyConfigMenu(const char *label, IJoystickConfig *joy);
	bool Activate() override;
};

#endif

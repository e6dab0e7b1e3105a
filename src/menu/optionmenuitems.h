// The rows of option menus: texts, rows that open menus or run commands, rows that step through a
// value list, sliders, colour swatches, bindings and text and number fields. Rows hold pointers
// to the console variables they found when they were made; value lists are looked up by name on
// every use, so a list filled later is always current.
#ifndef __MENU_OPTIONMENUITEMS_H__
#define __MENU_OPTIONMENUITEMS_H__

#include "c_cvars.h"
#include "menu.h"

class FKeyBindings;

// Property indices of the keyed row interface.
enum
{
	OPTROW_ValueList = 0x11001,		// SetString: the value list a choice row shows
	OPTROW_ResetColor = 0x20001,	// SetValue: a colour row's variable back to its default
};

// The colour overlay of a row whose grey-check variable is off.
enum { GRAYED_OVERLAY = 0x60300000 };

class FOptionMenuItemStaticText : public FOptionMenuItem
{
	EColorRange color;

public:
	FOptionMenuItemStaticText(const char *label, bool header);
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
	bool Selectable() override;
};

class FOptionMenuItemStaticTextSwitchable : public FOptionMenuItem
{
	EColorRange color;
	FString altText;
	int current;

public:
	FOptionMenuItemStaticTextSwitchable(const char *label, const char *label2, FName action, bool header);
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
	bool SetString(int i, const char *newtext) override;
	bool SetValue(int i, int val) override;
	bool Selectable() override;
};

class FOptionMenuItemSubmenu : public FOptionMenuItem
{
protected:
	int param;

public:
	FOptionMenuItemSubmenu(const char *label, const char *menu, int param = 0);
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
	bool Activate() override;
};

class FOptionMenuItemCommand : public FOptionMenuItemSubmenu
{
public:
	FOptionMenuItemCommand(const char *label, const char *command);
	bool Activate() override;

	// The item comes from an add-on's menu definitions: its command runs in the unsafe mode.
	bool FromAddon = false;

protected:
	void RunCommand();
};

class FOptionMenuItemSafeCommand : public FOptionMenuItemCommand
{
public:
	FOptionMenuItemSafeCommand(const char *label, const char *command);
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool Activate() override;
};

class FOptionMenuItemOptionBase : public FOptionMenuItem
{
protected:
	FName values;
	FBaseCVar *grayCheck;
	int centerValue;

public:
	FOptionMenuItemOptionBase(const char *label, const char *menu, const char *values, const char *graycheck,
		int center);
	bool SetString(int i, const char *newtext) override;
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool Selectable() override;
	virtual int GetSelection() = 0;
	virtual void SetSelection(int selection) = 0;
};

class FOptionMenuItemOption : public FOptionMenuItemOptionBase
{
	FBaseCVar *cvar;

public:
	FOptionMenuItemOption(const char *label, const char *menu, const char *values, const char *graycheck,
		int center);
	int GetSelection() override;
	void SetSelection(int selection) override;
};

class FOptionMenuSliderBase : public FOptionMenuItem
{
protected:
	double min, max, step;
	int showValue;
	int sliderStart;
	int sliderShort;

public:
	FOptionMenuSliderBase(const char *label, double min, double max, double step, int showval);
	virtual double GetSliderValue() = 0;
	virtual void SetSliderValue(double val) = 0;
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool MouseEvent(int type, int x, int y) override;
	// SetSliderValue for every value but one that is no number.
	void WriteSliderValue(double val);
	// Draws the bar, the thumb and, when digits is 0 or more and there is room, the value.
	void DrawSlider(int x, int y, double min, double max, double cur, int digits, int indent);
};

class FOptionMenuSliderCVar : public FOptionMenuSliderBase
{
	FBaseCVar *cvar;

public:
	FOptionMenuSliderCVar(const char *label, const char *menu, double min, double max, double step,
		int showval);
	double GetSliderValue() override;
	void SetSliderValue(double val) override;
};

class FOptionMenuSliderVar : public FOptionMenuSliderBase
{
	float *target;

public:
	FOptionMenuSliderVar(const char *label, float *var, double min, double max, double step, int showval);
	double GetSliderValue() override;
	void SetSliderValue(double val) override;
};

class FOptionMenuItemColorPicker : public FOptionMenuItem
{
	FColorCVar *cvar;

public:
	FOptionMenuItemColorPicker(const char *label, const char *menu);
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
	bool SetValue(int i, int v) override;
	bool Activate() override;
};

// A binding row: the keys bound to a command. Enter waits for the next key pressed and binds it
// (the command keeps its other keys); Clear unbinds every key of the command in this row's table.
class FOptionMenuItemControl : public FOptionMenuItem
{
	FKeyBindings *bindings;
	int input;		// the key code the key wait entered
	bool waiting;	// a key is awaited for this row

public:
	FOptionMenuItemControl(const char *label, const char *command, FKeyBindings *binds);
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool Activate() override;
	bool IsWaiting() const { return waiting; }

	// The command came from an add-on (its menu definitions or KEYCONF): a key is bound to it
	// only when it is safe, as the binding then runs as the user's own.
	bool FromAddon = false;
};

// The key wait of a binding row: takes the next raw key press, stores its code through the
// target and tells the parent menu: MenuKeyInput, or MenuKeyAbort for Escape. While it is open
// the menus are in the MENU_WaitKey state, so keys reach it untranslated.
class DEnterKey : public DMenu
{
	DECLARE_CLASS(DEnterKey, DMenu)
	int *keyTarget;

public:
	DEnterKey() : DEnterKey(nullptr, nullptr) {}
	DEnterKey(DMenu *parent, int *target);
	// Switches the parent option menu's prompt row ("Controlmessage"), when it has one.
	void SetMenuMessage(int which);
	bool Responder(event_t *ev) override;
	void Drawer() override;
	bool TranslateKeyboardEvents() override;
};

// The rows that edit a console variable directly: the variable's text is the value shown.
class FOptionMenuFieldBase : public FOptionMenuItem
{
protected:
	FBaseCVar *cvar;
	FBaseCVar *grayCheck;

public:
	FOptionMenuFieldBase(const char *label, const char *menu, const char *graycheck);
	// The variable's text; empty without a variable.
	FString GetCVarString();
	// The text shown as the value.
	virtual FString Represent();
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
	bool SetString(int i, const char *s) override;
	bool GetString(int i, char *s, int len) override;
	bool Selectable() override;
};

// A text variable edited through a text entry over the menu.
class FOptionMenuTextField : public FOptionMenuFieldBase
{
	char editBuffer[129];
	bool entering;

public:
	FOptionMenuTextField(const char *label, const char *menu, const char *graycheck);
	FString Represent() override;
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool IsEntering() const { return entering; }
};

// A number variable stepped by Left and Right within its range, wrapping at the ends.
class FOptionMenuNumberField : public FOptionMenuFieldBase
{
	float min, max, step;

public:
	FOptionMenuNumberField(const char *label, const char *menu, double minimum, double maximum, double step,
		const char *graycheck);
	bool MenuEvent(int mkey, bool fromcontroller) override;
};

// Draws a value text at the value column of the option menus.
void M_DrawOptionValue(int indent, int y, const char *text, EColorRange color, bool grayed);

#endif

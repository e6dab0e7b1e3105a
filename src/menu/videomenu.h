// The screen mode menu: the mode rows of "VideoModeMenu", their row class and the menu class that
// owns the T key (try a mode for five seconds) and keeps the cursor's column on Up and Down.
#ifndef __MENU_VIDEOMENU_H__
#define __MENU_VIDEOMENU_H__

#include "menu.h"

// Keyed properties of a mode row.
enum
{
	SRL_Text = 0x30000,			// SetString/GetString 0x30000 + column: the mode text of a column
	SRL_Selection = 0x30003,	// SetValue/GetValue: the column under the cursor
	SRL_Highlight = 0x30004,	// SetValue: the column of the current mode, -1 none
};

class DVideoModeMenu : public DOptionMenu
{
	DECLARE_CLASS(DVideoModeMenu, DOptionMenu)
public:
	// Fills the mode rows for the current screen before the menu shows.
	DVideoModeMenu();
	bool Responder(event_t *ev) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
};

// One row of up to three modes. An empty text marks a column without a mode; a row without any
// is skipped by the cursor.
class FOptionMenuScreenResolutionLine : public FOptionMenuItem
{
	FString resTexts[3];
	int selection;
	int highlight;
	int maxValid;

public:
	FOptionMenuScreenResolutionLine(const char *action);
	bool SetString(int i, const char *newtext) override;
	bool GetString(int i, char *s, int len) override;
	bool SetValue(int i, int v) override;
	bool GetValue(int i, int *v) override;
	bool Selectable() override;
	void Ticker() override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool Activate() override;
	bool MouseEvent(int type, int x, int y) override;
	int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected) override;
};

// The "VideoModeMenu" option menu; null when there is none.
FOptionMenuDescriptor *GetVideoModeMenu();
// Requests the mode of the selected column for good (applied and made the default by the main loop).
void M_SetVideoMode();

#endif

// The menu system's settings.

#include "c_cvars.h"
#include "menu.h"

// Game messages in the notify area; the on and off messages themselves show either way.
CVAR(Bool, show_messages, true, CVF_ARCHIVE | CVF_GLOBAL);

// No menu is open at start.
EMenuState menuactive = MENU_Off;

#include "d_main.h"

void M_Init()
{
}

void M_Ticker()
{
}

bool M_Responder(event_t *)
{
	return false;
}

void M_Drawer()
{
}

void M_ClearMenus()
{
	menuactive = MENU_Off;
}

void M_InitVideoModesMenu()
{
}

void M_SetDefaultMode()
{
	testingmode = 0;
}

void M_RestoreMode()
{
	testingmode = 0;
}

void UpdateJoystickMenu(IJoystickConfig *)
{
}

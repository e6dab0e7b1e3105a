// The menu system's settings.

#include "c_cvars.h"
#include "menu/menu.h"

// Game messages in the notify area; the on and off messages themselves show either way.
CVAR(Bool, show_messages, true, CVF_ARCHIVE | CVF_GLOBAL);

// No menu is open at start.
EMenuState menuactive = MENU_Off;

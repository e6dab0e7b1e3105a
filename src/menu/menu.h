// The menu system's state that the rest of the engine reads. The menus themselves join here.
#ifndef __MENU_MENU_H__
#define __MENU_MENU_H__

// Whether a menu is open. The numbers are fixed: they are compared as such.
enum EMenuState : int
{
	MENU_Off,			// no menu
	MENU_On,			// a menu is open and the game is paused
	MENU_WaitKey,		// a menu waits for a key to bind: input must arrive as raw key events
	MENU_OnNoPause,		// a menu is open and the game goes on
};

extern EMenuState menuactive;


struct event_t;
class IJoystickConfig;

void M_Init();
void M_Ticker();
// The menus' share of input events; true when they used the event.
bool M_Responder(event_t *ev);
void M_Drawer();
void M_ClearMenus();
void M_InitVideoModesMenu();
// The video-mode test: switch to the tested mode, and back.
void M_SetDefaultMode();
void M_RestoreMode();
void UpdateJoystickMenu(IJoystickConfig *selected);

#endif

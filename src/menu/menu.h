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

#endif

// Input events: what the platform layer posts to the engine's event queue and what the console,
// the menus and the game responders are offered in turn. The queue is a fixed ring of MAXEVENTS
// slots filled and drained on the game thread only, so it needs no lock.
#ifndef __D_EVENT_H__
#define __D_EVENT_H__

#include <stdint.h>

// Event types. The numbers are fixed: responders compare them as such.
enum EGenericEvent
{
	EV_None,
	EV_KeyDown,			// data1: key code
	EV_KeyUp,			// data1: key code
	EV_Mouse,			// x, y: relative motion, up positive
	EV_GUI_Event,		// subtype says what; sent instead of key events while text is typed
	EV_DeviceChange,	// a controller came or went
};

// The subtype of EV_GUI_Event. A mouse button's up kind is its down kind plus one.
enum EGUIEvent
{
	EV_GUI_None,
	EV_GUI_KeyDown,		// data1: GUI key code, data3: modifier bits
	EV_GUI_KeyRepeat,	// the same, for a key that was already down
	EV_GUI_KeyUp,
	EV_GUI_Char,		// data1: the character typed
	EV_GUI_FirstMouseEvent,
	EV_GUI_MouseMove,	// data1, data2: position on the canvas
	EV_GUI_LButtonDown,
	EV_GUI_LButtonUp,
	EV_GUI_LButtonDblClick,
	EV_GUI_MButtonDown,
	EV_GUI_MButtonUp,
	EV_GUI_MButtonDblClick,
	EV_GUI_RButtonDown,
	EV_GUI_RButtonUp,
	EV_GUI_RButtonDblClick,
	EV_GUI_WheelUp,
	EV_GUI_WheelDown,
	EV_GUI_LastMouseEvent,
};

// The key codes of GUI key events for keys that have no printable character. Backspace, tab and
// return keep their characters; the other keys send their character, letters in upper case.
enum EGUIKey
{
	GK_PGDN = 1,
	GK_PGUP = 2,
	GK_HOME = 3,
	GK_END = 4,
	GK_LEFT = 5,
	GK_RIGHT = 6,
	GK_BACKSPACE = 8,
	GK_TAB = 9,
	GK_DOWN = 10,
	GK_UP = 11,
	GK_RETURN = 13,
	GK_F1 = 14,			// to GK_F12
	GK_F12 = 25,
	GK_DEL = 26,
	GK_ESCAPE = 27,
};

// Modifier bits in data3 of GUI key events.
enum EGUIModifier
{
	GKM_SHIFT = 1,
	GKM_CTRL = 2,
	GKM_ALT = 4,
	GKM_META = 8,		// the command key
};

// One input event. Producers zero it before filling it in; the queue stores whole copies.
struct event_t
{
	uint8_t type;		// EGenericEvent
	uint8_t subtype;	// EGUIEvent for GUI events, else 0
	int16_t data1;		// key code; GUI: key code, character or x position on the canvas
	int16_t data2;		// key events: the key's character when below 256; GUI mouse: y position
	int16_t data3;		// GUI key events: modifier bits (EGUIModifier)
	int x;				// EV_Mouse: horizontal motion
	int y;				// EV_Mouse: vertical motion, up positive
};

// The ring of pending events. eventhead is the next slot written, eventtail the next one read;
// the ring is empty when they are equal, so it holds at most MAXEVENTS - 1 unread events. A post
// to a full ring is dropped: the events already waiting (a key's release among them) stay.
enum { MAXEVENTS = 128 };
extern event_t events[MAXEVENTS];
extern int eventhead;
extern int eventtail;

// Copies the event into the queue; a full queue drops this newest event. Mouse motion outside
// menus and the console turns the view at once. Called by the platform input code on the game
// thread.
void D_PostEvent(const event_t *ev);

#endif

// Keyboard and mouse input over SDL. Engine key codes are numbered like the keyboard scan codes of
// the first platform the games ran on, so bindings stay the same everywhere; SDL's key symbols and
// scancodes are turned into them through one table.

#include <SDL.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_bind.h"
#include "c_console.h"
#include "c_cvars.h"
#include "d_event.h"
#include "gamestat.h"
#include "i_input.h"
#include "m_joy.h"
#include "menu.h"
#include "s_sound.h"
#include "templates.h"
#include "tmap.h"
#include "v_video.h"

CVAR(Bool, use_mouse, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, m_noprescale, false, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Bool, m_filter, false, CVF_ARCHIVE | CVF_GLOBAL);

// 0: the mouse is captured only in a level; 1: also in the intermission and finale; 2: always.
CUSTOM_CVAR(Int, mouse_capturemode, 1, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0)
	{
		self = 0;
	}
	else if (self > 2)
	{
		self = 2;
	}
}

bool GUICapture;
bool NativeMouse = true;

// One byte per SDL scancode: the key went down while GUI capture was on and has not come up.
static BYTE DownState[SDL_NUM_SCANCODES];

// The engine key code of every key the platform knows, with the SDL key symbol and scancode that
// produce it. 0 in either column: none.
struct FKeyMapEntry
{
	BYTE DIK;
	SDL_Keycode Sym;
	SDL_Scancode Scan;
};

#define KEY(dik, name) { dik, SDLK_##name, SDL_SCANCODE_##name }
static const FKeyMapEntry KeyMap[] =
{
	KEY(0x01, ESCAPE),
	{ 0x02, SDLK_1, SDL_SCANCODE_1 }, { 0x03, SDLK_2, SDL_SCANCODE_2 }, { 0x04, SDLK_3, SDL_SCANCODE_3 },
	{ 0x05, SDLK_4, SDL_SCANCODE_4 }, { 0x06, SDLK_5, SDL_SCANCODE_5 }, { 0x07, SDLK_6, SDL_SCANCODE_6 },
	{ 0x08, SDLK_7, SDL_SCANCODE_7 }, { 0x09, SDLK_8, SDL_SCANCODE_8 }, { 0x0A, SDLK_9, SDL_SCANCODE_9 },
	{ 0x0B, SDLK_0, SDL_SCANCODE_0 },
	KEY(0x0C, MINUS), KEY(0x0D, EQUALS), KEY(0x0E, BACKSPACE), KEY(0x0F, TAB),
	{ 0x10, SDLK_q, SDL_SCANCODE_Q }, { 0x11, SDLK_w, SDL_SCANCODE_W }, { 0x12, SDLK_e, SDL_SCANCODE_E },
	{ 0x13, SDLK_r, SDL_SCANCODE_R }, { 0x14, SDLK_t, SDL_SCANCODE_T }, { 0x15, SDLK_y, SDL_SCANCODE_Y },
	{ 0x16, SDLK_u, SDL_SCANCODE_U }, { 0x17, SDLK_i, SDL_SCANCODE_I }, { 0x18, SDLK_o, SDL_SCANCODE_O },
	{ 0x19, SDLK_p, SDL_SCANCODE_P },
	KEY(0x1A, LEFTBRACKET), KEY(0x1B, RIGHTBRACKET), KEY(0x1C, RETURN), KEY(0x1D, LCTRL),
	{ 0x1E, SDLK_a, SDL_SCANCODE_A }, { 0x1F, SDLK_s, SDL_SCANCODE_S }, { 0x20, SDLK_d, SDL_SCANCODE_D },
	{ 0x21, SDLK_f, SDL_SCANCODE_F }, { 0x22, SDLK_g, SDL_SCANCODE_G }, { 0x23, SDLK_h, SDL_SCANCODE_H },
	{ 0x24, SDLK_j, SDL_SCANCODE_J }, { 0x25, SDLK_k, SDL_SCANCODE_K }, { 0x26, SDLK_l, SDL_SCANCODE_L },
	KEY(0x27, SEMICOLON), { 0x28, SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE }, { 0x29, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE },
	 KEY(0x2A, LSHIFT), KEY(0x2B, BACKSLASH),
	{ 0x2C, SDLK_z, SDL_SCANCODE_Z }, { 0x2D, SDLK_x, SDL_SCANCODE_X }, { 0x2E, SDLK_c, SDL_SCANCODE_C },
	{ 0x2F, SDLK_v, SDL_SCANCODE_V }, { 0x30, SDLK_b, SDL_SCANCODE_B }, { 0x31, SDLK_n, SDL_SCANCODE_N },
	{ 0x32, SDLK_m, SDL_SCANCODE_M },
	KEY(0x33, COMMA), KEY(0x34, PERIOD), KEY(0x35, SLASH), KEY(0x36, RSHIFT), KEY(0x37, KP_MULTIPLY),
	KEY(0x38, LALT), KEY(0x39, SPACE), KEY(0x3A, CAPSLOCK),
	KEY(0x3B, F1), KEY(0x3C, F2), KEY(0x3D, F3), KEY(0x3E, F4), KEY(0x3F, F5),
	KEY(0x40, F6), KEY(0x41, F7), KEY(0x42, F8), KEY(0x43, F9), KEY(0x44, F10),
	KEY(0x45, NUMLOCKCLEAR), KEY(0x46, SCROLLLOCK),
	KEY(0x47, KP_7), KEY(0x48, KP_8), KEY(0x49, KP_9), KEY(0x4A, KP_MINUS),
	KEY(0x4B, KP_4), KEY(0x4C, KP_5), KEY(0x4D, KP_6), KEY(0x4E, KP_PLUS),
	KEY(0x4F, KP_1), KEY(0x50, KP_2), KEY(0x51, KP_3), KEY(0x52, KP_0), KEY(0x53, KP_PERIOD),
	KEY(0x57, F11), KEY(0x58, F12), KEY(0x64, F13), KEY(0x65, F14), KEY(0x66, F15), KEY(0x8D, KP_EQUALS),
	{ 0x91, SDLK_AT, SDL_SCANCODE_UNKNOWN }, { 0x92, SDLK_COLON, SDL_SCANCODE_UNKNOWN },
	KEY(0x9C, KP_ENTER), KEY(0x9D, RCTRL), KEY(0xB3, KP_COMMA), KEY(0xB5, KP_DIVIDE), KEY(0xB7, SYSREQ),
	KEY(0xB8, RALT), KEY(0xC5, PAUSE),
	KEY(0xC7, HOME), KEY(0xC8, UP), KEY(0xC9, PAGEUP), KEY(0xCB, LEFT), KEY(0xCD, RIGHT), KEY(0xCF, END),
	KEY(0xD0, DOWN), KEY(0xD1, PAGEDOWN), KEY(0xD2, INSERT), KEY(0xD3, DELETE),
	KEY(0xDB, LGUI), KEY(0xDC, RGUI), KEY(0xDD, MENU), KEY(0xDE, POWER), KEY(0xDF, SLEEP),
	KEY(0xE5, AC_SEARCH), KEY(0xE6, AC_BOOKMARKS), KEY(0xE7, AC_REFRESH), KEY(0xE8, AC_STOP),
	KEY(0xE9, AC_FORWARD), KEY(0xEA, AC_BACK), KEY(0xEB, COMPUTER), KEY(0xEC, MAIL), KEY(0xED, MEDIASELECT),
};
#undef KEY

// Key symbol -> engine code, and scancode -> engine code for keys whose symbol is unknown. Built
// before main; the right-hand modifiers arrive as the left-hand ones, so one binding serves both.
static TMap<SDL_Keycode, BYTE> KeySymToDIK;
static TMap<SDL_Scancode, BYTE> KeyScanToDIK;

static struct FKeyMapBuilder
{
	FKeyMapBuilder()
	{
		for (const FKeyMapEntry &entry : KeyMap)
		{
			if (entry.Sym != 0)
			{
				KeySymToDIK[entry.Sym] = entry.DIK;
			}
			if (entry.Scan != SDL_SCANCODE_UNKNOWN)
			{
				KeyScanToDIK[entry.Scan] = entry.DIK;
			}
		}
		KeySymToDIK[SDLK_UNKNOWN] = 0;
		KeySymToDIK[SDLK_RSHIFT] = 0x2A;
		KeySymToDIK[SDLK_RCTRL] = 0x1D;
		KeySymToDIK[SDLK_RALT] = 0x38;
		KeySymToDIK[SDLK_PRINTSCREEN] = 0xB7;
	}
} KeyMapBuilder;

// The GUI key code of a key symbol: its character for printable keys, a GK_ code for the keys
// that edit and move, 0 for other keys above the character range.
static int GUIKeyCode(SDL_Keycode sym)
{
	switch (sym)
	{
	case SDLK_PAGEDOWN:		return GK_PGDN;
	case SDLK_PAGEUP:		return GK_PGUP;
	case SDLK_HOME:			return GK_HOME;
	case SDLK_END:			return GK_END;
	case SDLK_LEFT:			return GK_LEFT;
	case SDLK_RIGHT:		return GK_RIGHT;
	case SDLK_DOWN:			return GK_DOWN;
	case SDLK_UP:			return GK_UP;
	case SDLK_KP_ENTER:		return GK_RETURN;
	case SDLK_DELETE:		return GK_DEL;
	case SDLK_ESCAPE:		return GK_ESCAPE;
	case SDLK_F1:			return GK_F1;
	case SDLK_F2:			return GK_F1 + 1;
	case SDLK_F3:			return GK_F1 + 2;
	case SDLK_F4:			return GK_F1 + 3;
	case SDLK_F5:			return GK_F1 + 4;
	case SDLK_F6:			return GK_F1 + 5;
	case SDLK_F7:			return GK_F1 + 6;
	case SDLK_F8:			return GK_F1 + 7;
	case SDLK_F9:			return GK_F1 + 8;
	case SDLK_F10:			return GK_F1 + 9;
	case SDLK_F11:			return GK_F1 + 10;
	case SDLK_F12:			return GK_F12;
	default:
		return sym < 256 ? int(sym) : 0;
	}
}

static int GUIModifiers(Uint16 mod)
{
	return ((mod & KMOD_SHIFT) ? GKM_SHIFT : 0) |
		((mod & KMOD_CTRL) ? GKM_CTRL : 0) |
		((mod & KMOD_ALT) ? GKM_ALT : 0);
}

void I_SetMouseCapture()
{
	// Motion made while the cursor was free must not turn the view.
	SDL_GetRelativeMouseState(nullptr, nullptr);
	SDL_SetRelativeMouseMode(SDL_TRUE);
}

void I_ReleaseMouseCapture()
{
	SDL_SetRelativeMouseMode(SDL_FALSE);
}

void I_CheckGUICapture()
{
	bool wantCapt;

	if (menuactive == MENU_Off)
	{
		wantCapt = ConsoleState == c_down || ConsoleState == c_falling || chatmodeon;
	}
	else
	{
		// While a menu waits for a key to bind, the key must arrive as a raw key event.
		wantCapt = menuactive == MENU_On || menuactive == MENU_OnNoPause;
	}

	if (wantCapt != GUICapture)
	{
		GUICapture = wantCapt;
		if (wantCapt)
		{
			memset(DownState, 0, sizeof(DownState));
		}
	}
}

// Whether the game state counts as "in game" for the capture mode.
static bool MouseInGame()
{
	switch (*mouse_capturemode)
	{
	default:
	case 0:
		return gamestate == GS_LEVEL;
	case 1:
		return gamestate == GS_LEVEL || gamestate == GS_INTERMISSION || gamestate == GS_FINALE;
	case 2:
		return true;
	}
}

bool I_WantNativeMouse(bool hasfocus)
{
	return !hasfocus || !use_mouse || GUICapture || paused || demoplayback || !MouseInGame();
}

void I_CheckNativeMouse()
{
	bool wantNative = I_WantNativeMouse(SDL_GetKeyboardFocus() != nullptr);

	if (wantNative != NativeMouse)
	{
		NativeMouse = wantNative;
		SDL_ShowCursor(wantNative ? SDL_ENABLE : SDL_DISABLE);
		if (wantNative)
		{
			I_ReleaseMouseCapture();
		}
		else
		{
			I_SetMouseCapture();
		}
	}
}

void PostMouseMove(int x, int y)
{
	static int lastx = 0, lasty = 0;
	event_t ev = {};

	if (m_filter)
	{
		ev.x = (x + lastx) / 2;
		ev.y = (y + lasty) / 2;
	}
	else
	{
		ev.x = x;
		ev.y = y;
	}
	lastx = x;
	lasty = y;
	if (ev.x | ev.y)
	{
		ev.type = EV_Mouse;
		D_PostEvent(&ev);
	}
}

void MouseMotion(int dx, int dy)
{
	if (!m_noprescale)
	{
		dx *= 3;
		dy *= 2;
	}
	if (dx | dy)
	{
		PostMouseMove(dx, -dy);
	}
}

void MouseRead()
{
	if (NativeMouse)
	{
		return;
	}
	int x, y;
	SDL_GetRelativeMouseState(&x, &y);
	MouseMotion(x, y);
}

// The mouse position on the canvas, for GUI mouse events.
static void GUIMousePosition(event_t &ev)
{
	int x, y;
	SDL_GetMouseState(&x, &y);
	SWORD sx = SWORD(clamp(x, -32768, 32767));
	SWORD sy = SWORD(clamp(y, -32768, 32767));
	if (screen != nullptr)
	{
		screen->ScaleCoordsFromWindow(sx, sy);
	}
	ev.data1 = sx;
	ev.data2 = sy;
}

// The engine key code of a mouse button, 0 when it has none.
static int MouseButtonKey(int button)
{
	switch (button)
	{
	case SDL_BUTTON_LEFT:	return KEY_MOUSE1;
	case SDL_BUTTON_MIDDLE:	return KEY_MOUSE1 + 2;
	case SDL_BUTTON_RIGHT:	return KEY_MOUSE1 + 1;
	case SDL_BUTTON_X1:		return KEY_MOUSE1 + 5;
	case SDL_BUTTON_X2:		return KEY_MOUSE1 + 6;
	case 6:					return KEY_MOUSE1 + 7;
	case 8:					return KEY_MOUSE1 + 3;
	case 9:					return KEY_MOUSE1 + 4;
	default:				return 0;
	}
}

// A request to end the program from outside: written by signal handlers, so of the one type
// they may write.
static volatile sig_atomic_t QuitRequest;

static void QuitSignal(int)
{
	QuitRequest = 1;
}

void I_CatchQuitSignals(bool catchThem)
{
	struct sigaction action = {};
	action.sa_handler = catchThem ? QuitSignal : SIG_DFL;
	sigemptyset(&action.sa_mask);
	// The handler gives way to the default after its first call; interrupted calls go on.
	action.sa_flags = SA_RESETHAND | SA_RESTART;
	for (int sig : { SIGTERM, SIGINT, SIGHUP })
	{
		sigaction(sig, &action, nullptr);
	}
}

void I_RequestQuit()
{
	QuitRequest = 1;
}

bool I_QuitRequested()
{
	return QuitRequest != 0;
}

void MessagePump(const SDL_Event &sev)
{
	event_t event = {};

	switch (sev.type)
	{
	case SDL_QUIT:
		// The main loop ends the program between frames, finishing a save asked for.
		I_RequestQuit();
		break;

	case SDL_WINDOWEVENT:
		switch (sev.window.event)
		{
		case SDL_WINDOWEVENT_FOCUS_GAINED:
			S_SetSoundPaused(1);
			break;
		case SDL_WINDOWEVENT_FOCUS_LOST:
			S_SetSoundPaused(0);
			break;
		}
		break;

	case SDL_MOUSEMOTION:
		// Outside GUI capture motion is read as relative motion by MouseRead.
		if (GUICapture)
		{
			event.type = EV_GUI_Event;
			event.subtype = EV_GUI_MouseMove;
			GUIMousePosition(event);
			D_PostEvent(&event);
		}
		break;

	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
		// The side buttons are bindable keys even while a menu is open.
		if (!GUICapture || sev.button.button == SDL_BUTTON_X1 || sev.button.button == SDL_BUTTON_X2)
		{
			event.type = sev.type == SDL_MOUSEBUTTONDOWN ? EV_KeyDown : EV_KeyUp;
			event.data1 = int16_t(MouseButtonKey(sev.button.button));
			if (event.data1 != 0)
			{
				D_PostEvent(&event);
			}
			else
			{
				printf("SDL mouse button %s %d\n", sev.type == SDL_MOUSEBUTTONDOWN ? "down" : "up", sev.button.button);
			}
		}
		else
		{
			event.type = EV_GUI_Event;
			switch (sev.button.button)
			{
			case SDL_BUTTON_LEFT:	event.subtype = EV_GUI_LButtonDown; break;
			case SDL_BUTTON_MIDDLE:	event.subtype = EV_GUI_MButtonDown; break;
			case SDL_BUTTON_RIGHT:	event.subtype = EV_GUI_RButtonDown; break;
			default:				return;
			}
			if (sev.type == SDL_MOUSEBUTTONUP)
			{
				event.subtype += 1;
			}
			GUIMousePosition(event);
			D_PostEvent(&event);
		}
		break;

	case SDL_MOUSEWHEEL:
		if (GUICapture)
		{
			event.type = EV_GUI_Event;
			event.subtype = sev.wheel.y > 0 ? EV_GUI_WheelUp : EV_GUI_WheelDown;
			D_PostEvent(&event);
		}
		else
		{
			// A wheel step is a press and a release in the same tic.
			event.type = EV_KeyDown;
			event.data1 = sev.wheel.y > 0 ? KEY_MWHEELUP : KEY_MWHEELDOWN;
			D_PostEvent(&event);
			event.type = EV_KeyUp;
			D_PostEvent(&event);
		}
		break;

	case SDL_KEYDOWN:
	case SDL_KEYUP:
		if (!GUICapture)
		{
			event.type = sev.type == SDL_KEYDOWN ? EV_KeyDown : EV_KeyUp;

			// The symbol first, so that keys move with the keyboard layout; the scancode only for
			// symbols the table does not know.
			const BYTE *dik = KeySymToDIK.CheckKey(sev.key.keysym.sym);
			if (dik == nullptr)
			{
				dik = KeyScanToDIK.CheckKey(sev.key.keysym.scancode);
			}
			if (dik == nullptr || *dik == 0)
			{
				break;
			}
			event.data1 = *dik;
			event.data2 = sev.key.keysym.sym < 256 ? int16_t(sev.key.keysym.sym) : 0;
			D_PostEvent(&event);
		}
		else
		{
			unsigned scan = unsigned(sev.key.keysym.scancode);
			event.type = EV_GUI_Event;
			if (sev.type == SDL_KEYUP)
			{
				event.subtype = EV_GUI_KeyUp;
				if (scan < countof(DownState)) DownState[scan] = 0;
			}
			else
			{
				bool held = scan < countof(DownState) && DownState[scan];
				event.subtype = held ? EV_GUI_KeyRepeat : EV_GUI_KeyDown;
				if (scan < countof(DownState)) DownState[scan] = 1;
			}
			event.data3 = int16_t(GUIModifiers(sev.key.keysym.mod));
			int code = GUIKeyCode(sev.key.keysym.sym);
			if (code < 128)
			{
				if (code >= 'a' && code <= 'z')
				{
					code += 'A' - 'a';
				}
				event.data1 = int16_t(code);
				D_PostEvent(&event);
			}
		}
		break;

	case SDL_TEXTINPUT:
		if (GUICapture)
		{
			event.type = EV_GUI_Event;
			event.subtype = EV_GUI_Char;
			event.data1 = int16_t(int8_t(sev.text.text[0]));
			D_PostEvent(&event);
		}
		break;

	case SDL_JOYBUTTONDOWN:
	case SDL_JOYBUTTONUP:
		if (!GUICapture)
		{
			event.type = sev.type == SDL_JOYBUTTONDOWN ? EV_KeyDown : EV_KeyUp;
			event.data1 = int16_t(KEY_FIRSTJOYBUTTON + sev.jbutton.button);
			if (event.data1 < KEY_FIRSTJOYBUTTON + 128)
			{
				D_PostEvent(&event);
			}
		}
		break;
	}
}

void I_GetEvent()
{
	SDL_Event sev;

	while (SDL_PollEvent(&sev))
	{
		MessagePump(sev);
	}
	if (use_mouse)
	{
		MouseRead();
	}
}

void I_StartTic()
{
	I_CheckGUICapture();
	I_CheckNativeMouse();
	I_GetEvent();
}

void I_StartFrame()
{
	I_ProcessJoysticks();
}

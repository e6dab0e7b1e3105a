// Keyboard, mouse and joystick-button events from SDL into engine events: key codes in game mode,
// GUI events while a menu, the console or chat wants text, mouse capture and motion.

#include <gtest/gtest.h>
#include <SDL.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "c_bind.h"
#include "c_console.h"
#include "c_cvars.h"
#include "d_event.h"
#include "d_main.h"
#include "gamestat.h"
#include "i_input.h"
#include "menu.h"
#include "support/eventqueue.h"

// SetUp assigns four of these settings before each test. It leaves lookstrafe alone, so a test
// that changes it has to put it back.
EXTERN_CVAR(Bool, use_mouse);
EXTERN_CVAR(Bool, m_noprescale);
EXTERN_CVAR(Bool, m_filter);
EXTERN_CVAR(Bool, lookstrafe);
EXTERN_CVAR(Int, mouse_capturemode);

using testsupport::DrainEvents;

// Puts the globals that the input code reads into one known state, a level in play with nothing
// open, so that each test changes only what it is about. The helpers build SDL events by hand,
// which lets most tests call MessagePump without starting SDL.
class InputTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		use_mouse = true;
		m_noprescale = false;
		m_filter = false;
		mouse_capturemode = 1;
		menuactive = MENU_Off;
		ConsoleState = c_up;
		chatmodeon = 0;
		paused = 0;
		demoplayback = false;
		netgame = false;
		gamestate = GS_LEVEL;
		// Has to follow the menu, console and chat assignments, because GUICapture is worked out
		// from them and may still be on from the test before.
		I_CheckGUICapture();
		// Forget the motion filter's memory.
		PostMouseMove(0, 0);
		// Comes last, so that anything the steps above posted is gone before the test counts
		// events.
		testsupport::ClearEvents();
	}

	// Turns GUI capture on the way the engine does: the console comes down.
	static void OpenConsole()
	{
		ConsoleState = c_down;
		I_CheckGUICapture();
		// A failed ASSERT_TRUE returns from this helper only, not from the test that called it,
		// and it needs a function that returns void.
		ASSERT_TRUE(GUICapture);
	}

	// The zeroed event leaves key.repeat at 0, even when a test sends the same press twice. The
	// code under test therefore has to recognise a held key by itself.
	static SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode scan, Uint16 mod = KMOD_NONE)
	{
		SDL_Event ev = {};
		ev.type = type;
		ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
		ev.key.keysym.sym = sym;
		ev.key.keysym.scancode = scan;
		ev.key.keysym.mod = mod;
		return ev;
	}

	// Only the type tells a press from a release here; button.state stays 0 in both.
	static SDL_Event Button(Uint32 type, int button)
	{
		SDL_Event ev = {};
		ev.type = type;
		ev.button.button = Uint8(button);
		return ev;
	}

	static SDL_Event Wheel(int x, int y)
	{
		SDL_Event ev = {};
		ev.type = SDL_MOUSEWHEEL;
		ev.wheel.x = x;
		ev.wheel.y = y;
		return ev;
	}
};

TEST(EventQueue, KindsKeepTheirNumbers)
{
	EXPECT_EQ(EV_KeyDown, 1);
	EXPECT_EQ(EV_KeyUp, 2);
	EXPECT_EQ(EV_Mouse, 3);
	EXPECT_EQ(EV_GUI_Event, 4);
	EXPECT_EQ(EV_DeviceChange, 5);
	const int gui[] = { EV_GUI_KeyDown, EV_GUI_KeyRepeat, EV_GUI_KeyUp, EV_GUI_Char, EV_GUI_MouseMove,
		EV_GUI_LButtonDown, EV_GUI_LButtonUp, EV_GUI_MButtonDown, EV_GUI_MButtonUp,
		EV_GUI_RButtonDown, EV_GUI_RButtonUp, EV_GUI_WheelUp, EV_GUI_WheelDown };
	// The numbers have gaps at 5, 9, 12 and 15, so each kind is compared with its own number
	// instead of being counted up.
	const int numbers[] = { 1, 2, 3, 4, 6, 7, 8, 10, 11, 13, 14, 16, 17 };
	for (size_t i = 0; i < countof(gui); ++i)
	{
		EXPECT_EQ(gui[i], numbers[i]) << "GUI kind number " << numbers[i];
	}
}

TEST(EventQueue, KeepsCopiesInOrderAndDropsPostsToAFullRing)
{
	testsupport::ClearEvents();
	event_t ev = {};
	ev.type = EV_KeyDown;
	for (int i = 0; i < 3; ++i)
	{
		ev.data1 = int16_t(i + 10);
		D_PostEvent(&ev);
	}
	ev.data1 = 99;	// the queue holds its own copy
	auto got = DrainEvents();
	ASSERT_EQ(got.size(), 3u);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(got[i].data1, i + 10);
	}

	// A full ring keeps what waits and drops the newest posts.
	for (int i = 0; i < MAXEVENTS; ++i)
	{
		// The ring holds one event less than MAXEVENTS. Of the posts numbered 0 to MAXEVENTS - 1
		// the final one is dropped, which leaves MAXEVENTS - 2 as the last number kept.
		ev.data1 = int16_t(i);
		D_PostEvent(&ev);
	}
	got = DrainEvents();
	ASSERT_EQ(got.size(), size_t(MAXEVENTS - 1));
	EXPECT_EQ(got.back().data1, MAXEVENTS - 2);
}

// Each row: an SDL key as symbol and scancode, and the engine key code and character that a key
// press posts in game mode (code 0: nothing is posted).
struct GameKeyCase { const char *what; SDL_Keycode sym; SDL_Scancode scan; int code; int character; };
// The character is the symbol itself where that is plain ASCII, so delete gives 127, while keys
// such as shift or the arrows give 0. The later rows fix the lookup order: the symbol is tried
// first, then the scancode, but symbol 0 stops the lookup even when the scancode is known.
static const GameKeyCase gameKeys[] = {
	{ "escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x01, 27 },
	{ "1", SDLK_1, SDL_SCANCODE_1, 0x02, '1' },
	{ "0", SDLK_0, SDL_SCANCODE_0, 0x0B, '0' },
	{ "a", SDLK_a, SDL_SCANCODE_A, 0x1E, 'a' },
	{ "m", SDLK_m, SDL_SCANCODE_M, 0x32, 'm' },
	{ "quote", SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0x28, '\'' },
	{ "grave", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0x29, '`' },
	{ "return", SDLK_RETURN, SDL_SCANCODE_RETURN, 0x1C, 13 },
	{ "left shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x2A, 0 },
	{ "right shift is shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x2A, 0 },
	{ "right ctrl is ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x1D, 0 },
	{ "right alt is alt", SDLK_RALT, SDL_SCANCODE_RALT, 0x38, 0 },
	{ "print screen is sysrq", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 0xB7, 0 },
	{ "sysreq", SDLK_SYSREQ, SDL_SCANCODE_SYSREQ, 0xB7, 0 },
	{ "f1", SDLK_F1, SDL_SCANCODE_F1, 0x3B, 0 },
	{ "f11", SDLK_F11, SDL_SCANCODE_F11, 0x57, 0 },
	{ "f15", SDLK_F15, SDL_SCANCODE_F15, 0x66, 0 },
	{ "kp enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x9C, 0 },
	{ "kp =", SDLK_KP_EQUALS, SDL_SCANCODE_KP_EQUALS, 0x8D, 0 },
	{ "kp 5", SDLK_KP_5, SDL_SCANCODE_KP_5, 0x4C, 0 },
	{ "up", SDLK_UP, SDL_SCANCODE_UP, 0xC8, 0 },
	{ "delete", SDLK_DELETE, SDL_SCANCODE_DELETE, 0xD3, 127 },
	{ "left gui", SDLK_LGUI, SDL_SCANCODE_LGUI, 0xDB, 0 },
	{ "right gui", SDLK_RGUI, SDL_SCANCODE_RGUI, 0xDC, 0 },
	{ "media select", SDLK_MEDIASELECT, SDL_SCANCODE_MEDIASELECT, 0xED, 0 },
	{ "at sign by symbol only", SDLK_AT, SDL_SCANCODE_UNKNOWN, 0x91, '@' },
	{ "colon by symbol only", SDLK_COLON, SDL_SCANCODE_UNKNOWN, 0x92, ':' },
	{ "symbol wins over scancode", SDLK_q, SDL_SCANCODE_A, 0x10, 'q' },
	{ "unknown symbol falls back to scancode", SDLK_APP1, SDL_SCANCODE_Q, 0x10, 0 },
	{ "symbol 0 posts nothing", SDLK_UNKNOWN, SDL_SCANCODE_A, 0, 0 },
	{ "unknown key posts nothing", SDLK_APP2, SDL_SCANCODE_APP2, 0, 0 },
	{ "accented letter posts nothing", 233, SDL_SCANCODE_UNKNOWN, 0, 0 },
};

TEST_F(InputTest, GameModeKeysPostEngineKeyCodes)
{
	for (const GameKeyCase &c : gameKeys)
	{
		MessagePump(Key(SDL_KEYDOWN, c.sym, c.scan));
		MessagePump(Key(SDL_KEYUP, c.sym, c.scan));
		auto got = DrainEvents();
		if (c.code == 0)
		{
			// A key without a code must stay silent on its release too, since both events were
			// pumped before the queue was drained.
			EXPECT_TRUE(got.empty()) << c.what;
			continue;
		}
		ASSERT_EQ(got.size(), 2u) << c.what;
		EXPECT_EQ(got[0].type, EV_KeyDown) << c.what;
		EXPECT_EQ(got[1].type, EV_KeyUp) << c.what;
		for (const event_t &ev : got)
		{
			// The release must carry the same code and character as the press, so that it can be
			// matched to it.
			EXPECT_EQ(ev.data1, c.code) << c.what;
			EXPECT_EQ(ev.data2, c.character) << c.what;
			EXPECT_EQ(ev.subtype, 0) << c.what;
			EXPECT_EQ(ev.data3, 0) << c.what;
		}
	}
}

// Game mode has no repeat kind: the second press of a held key is posted as another EV_KeyDown,
// unlike the EV_GUI_KeyRepeat that a captured key gives.
TEST_F(InputTest, GameModeKeyRepeatsAreFurtherPresses)
{
	MessagePump(Key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
	MessagePump(Key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
	auto got = DrainEvents();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].type, EV_KeyDown);
	EXPECT_EQ(got[1].type, EV_KeyDown);
}

// Each row: a key with its modifier state, and the GUI key code and modifier bits it posts (code
// -1: nothing is posted).
struct GUIKeyCase { const char *what; SDL_Keycode sym; SDL_Scancode scan; Uint16 mod; int code; int mods; };
// Letters post their upper case code whether or not shift is held, so a and shift a both give 65
// and differ only in the modifier bits. Left and right modifiers fold into one bit. Code 0 differs
// from -1: shift alone and insert still post an event, with no key code, while symbols from 128 up
// with no known scancode post nothing.
static const GUIKeyCase guiKeys[] = {
	{ "a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 65, 0 },
	{ "shift a", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, 65, GKM_SHIFT },
	{ "right shift z", SDLK_z, SDL_SCANCODE_Z, KMOD_RSHIFT, 90, GKM_SHIFT },
	{ "ctrl alt c", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_RALT, 67, GKM_CTRL | GKM_ALT },
	{ "caps lock is no modifier", SDLK_b, SDL_SCANCODE_B, KMOD_CAPS, 66, 0 },
	{ "digit", SDLK_7, SDL_SCANCODE_7, KMOD_NONE, '7', 0 },
	{ "space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, ' ', 0 },
	{ "page down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, GK_PGDN, 0 },
	{ "page up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, GK_PGUP, 0 },
	{ "home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, 3, 0 },
	{ "end", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, 4, 0 },
	{ "left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 5, 0 },
	{ "right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, 6, 0 },
	{ "down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, 10, 0 },
	{ "up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, 11, 0 },
	{ "return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 13, 0 },
	{ "keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 13, 0 },
	{ "backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8, 0 },
	{ "tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, 9, 0 },
	{ "f1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, 14, 0 },
	{ "f5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, 18, 0 },
	{ "f12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, 25, 0 },
	{ "delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, 26, 0 },
	{ "escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 27, 0 },
	{ "left shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 0, GKM_SHIFT },
	{ "insert has no GUI code", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, 0, 0 },
	{ "accented letter", 233, SDL_SCANCODE_UNKNOWN, KMOD_NONE, -1, 0 },
	{ "character 128", 128, SDL_SCANCODE_UNKNOWN, KMOD_NONE, -1, 0 },
};

TEST_F(InputTest, GUIKeysPostGUIKeyCodes)
{
	OpenConsole();
	for (const GUIKeyCase &c : guiKeys)
	{
		MessagePump(Key(SDL_KEYDOWN, c.sym, c.scan, c.mod));
		MessagePump(Key(SDL_KEYUP, c.sym, c.scan, c.mod));
		auto got = DrainEvents();
		if (c.code < 0)
		{
			EXPECT_TRUE(got.empty()) << c.what;
			continue;
		}
		ASSERT_EQ(got.size(), 2u) << c.what;
		EXPECT_EQ(got[0].subtype, EV_GUI_KeyDown) << c.what;
		EXPECT_EQ(got[1].subtype, EV_GUI_KeyUp) << c.what;
		for (const event_t &ev : got)
		{
			EXPECT_EQ(ev.type, EV_GUI_Event) << c.what;
			EXPECT_EQ(ev.data1, c.code) << c.what;
			EXPECT_EQ(ev.data2, 0) << c.what;
			// The modifiers come from each SDL event's own mod field, so the release reports them
			// as well.
			EXPECT_EQ(ev.data3, c.mods) << c.what;
		}
	}
}

// A press counts as a repeat when the same key is already marked as down. The release clears that
// mark, so the fifth message is a fresh EV_GUI_KeyDown again.
TEST_F(InputTest, HeldGUIKeyRepeatsUntilCaptureSwitchesOnAgain)
{
	OpenConsole();
	MessagePump(Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT));
	MessagePump(Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT));
	MessagePump(Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT));
	MessagePump(Key(SDL_KEYUP, SDLK_LEFT, SDL_SCANCODE_LEFT));
	MessagePump(Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT));
	auto got = DrainEvents();
	const int kinds[] = { EV_GUI_KeyDown, EV_GUI_KeyRepeat, EV_GUI_KeyRepeat, EV_GUI_KeyUp, EV_GUI_KeyDown };
	ASSERT_EQ(got.size(), countof(kinds));
	for (size_t i = 0; i < countof(kinds); ++i)
	{
		EXPECT_EQ(got[i].subtype, kinds[i]) << "event " << i;
	}

	// The key is still held when the console goes up and comes down again: a fresh press.
	ConsoleState = c_up;
	// Capture has to be seen off before OpenConsole turns it on, because it is the change from off
	// to on that forgets the held keys. Without that, the next press of the left arrow would come
	// out as a repeat.
	I_CheckGUICapture();
	EXPECT_FALSE(GUICapture);
	OpenConsole();
	MessagePump(Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT));
	got = DrainEvents();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].subtype, EV_GUI_KeyDown);
}

TEST_F(InputTest, TextInputPostsItsFirstByteOnlyWhileCaptured)
{
	SDL_Event ev = {};
	ev.type = SDL_TEXTINPUT;
	strcpy(ev.text.text, "a");
	// In game mode text is dropped; there the key events alone carry the input.
	MessagePump(ev);
	EXPECT_TRUE(DrainEvents().empty());

	OpenConsole();
	// Only the first byte is posted, so "ab" gives 97. The last text is one accented letter in two
	// UTF-8 bytes: its first byte, 0xC3, is 195, which as a signed char is 195 - 256 = -61.
	const struct { const char *text; int expected; } cases[] = {
		{ "a", 97 }, { "A", 65 }, { "ab", 97 }, { "\xc3\xa9", -61 },
	};
	for (const auto &c : cases)
	{
		strcpy(ev.text.text, c.text);
		MessagePump(ev);
		auto got = DrainEvents();
		ASSERT_EQ(got.size(), 1u) << c.text;
		EXPECT_EQ(got[0].type, EV_GUI_Event) << c.text;
		EXPECT_EQ(got[0].subtype, EV_GUI_Char) << c.text;
		EXPECT_EQ(got[0].data1, c.expected) << c.text;
		EXPECT_EQ(got[0].data2, 0) << c.text;
	}
}

// Each row: the menu, console and chat state, and whether GUI capture results.
struct CaptureCase { EMenuState menu; constate_e console; int chat; bool capture; };
// A falling console already captures and a rising one no longer does. MENU_WaitKey overrides
// everything else: in the last row neither the open console nor chat turns capture on, so a key
// press arrives as a plain game key.
static const CaptureCase captureCases[] = {
	{ MENU_Off, c_up, 0, false },
	{ MENU_Off, c_down, 0, true },
	{ MENU_Off, c_falling, 0, true },
	{ MENU_Off, c_rising, 0, false },
	{ MENU_Off, c_up, 1, true },
	{ MENU_Off, c_up, 2, true },
	{ MENU_On, c_up, 0, true },
	{ MENU_OnNoPause, c_up, 0, true },
	{ MENU_WaitKey, c_up, 0, false },
	{ MENU_WaitKey, c_down, 1, false },
};

TEST_F(InputTest, GUICaptureFollowsMenusConsoleAndChat)
{
	for (const CaptureCase &c : captureCases)
	{
		menuactive = c.menu;
		ConsoleState = c.console;
		chatmodeon = c.chat;
		I_CheckGUICapture();
		EXPECT_EQ(GUICapture, c.capture) << "menu " << int(c.menu) << " console " << int(c.console) << " chat " << c.chat;
	}
}

// Each row: a state that leaves the mouse to the system or captures it.
struct NativeCase
{
	const char *what;
	bool focus, usemouse, capture;
	int paused;
	bool demo;
	gamestate_t state;
	int capturemode;
	bool native;
};
// The first row is a level in play, and the next five each change one condition that alone gives
// the mouse back. The rest vary the game state: mode 0 does not capture at an intermission, mode 1
// adds intermission and finale, and mode 2 also takes the title page and the full console.
static const NativeCase nativeCases[] = {
	{ "playing a level", true, true, false, 0, false, GS_LEVEL, 1, false },
	{ "no focus", false, true, false, 0, false, GS_LEVEL, 1, true },
	{ "mouse off", true, false, false, 0, false, GS_LEVEL, 1, true },
	{ "menu open", true, true, true, 0, false, GS_LEVEL, 1, true },
	{ "paused", true, true, false, 1, false, GS_LEVEL, 1, true },
	{ "demo", true, true, false, 0, true, GS_LEVEL, 1, true },
	{ "intermission, mode 0", true, true, false, 0, false, GS_INTERMISSION, 0, true },
	{ "intermission, mode 1", true, true, false, 0, false, GS_INTERMISSION, 1, false },
	{ "finale, mode 1", true, true, false, 0, false, GS_FINALE, 1, false },
	{ "title page, mode 1", true, true, false, 0, false, GS_DEMOSCREEN, 1, true },
	{ "title page, mode 2", true, true, false, 0, false, GS_DEMOSCREEN, 2, false },
	{ "full console, mode 2", true, true, false, 0, false, GS_FULLCONSOLE, 2, false },
};

TEST_F(InputTest, NativeMouseUnlessPlayingWithFocus)
{
	for (const NativeCase &c : nativeCases)
	{
		use_mouse = c.usemouse;
		// Set by hand instead of through I_CheckGUICapture, so that this column does not depend on
		// the menu or the console. That is also why it is switched off again after the loop.
		GUICapture = c.capture;
		paused = c.paused;
		demoplayback = c.demo;
		gamestate = c.state;
		mouse_capturemode = c.capturemode;
		EXPECT_EQ(I_WantNativeMouse(c.focus), c.native) << c.what;
	}
	GUICapture = false;
}

TEST_F(InputTest, CaptureModeIsClamped)
{
	// The limits are applied by the setting's callback, so callbacks have to be enabled before a
	// value is assigned.
	FBaseCVar::m_UseCallback = true;
	const int cases[][2] = { { 5, 2 }, { -1, 0 }, { 0, 0 }, { 2, 2 }, { 1, 1 } };
	for (const auto &c : cases)
	{
		mouse_capturemode = c[0];
		// Reads the value back after the clamp: 5 has become 2 and -1 has become 0.
		EXPECT_EQ(*mouse_capturemode, c[1]) << "set to " << c[0];
	}
}

TEST_F(InputTest, MouseButtonsAreKeysInGameMode)
{
	// SDL numbers the middle button 2 and the right button 3, while the engine has them the other
	// way round, so 2 maps to KEY_MOUSE1 + 2 and 3 to KEY_MOUSE1 + 1. Buttons 8 and 9 fill the
	// codes + 3 and + 4, and 4 to 6 come after them.
	const int cases[][2] = {
		{ 1, KEY_MOUSE1 }, { 2, KEY_MOUSE1 + 2 }, { 3, KEY_MOUSE1 + 1 }, { 4, KEY_MOUSE1 + 5 },
		{ 5, KEY_MOUSE1 + 6 }, { 6, KEY_MOUSE1 + 7 }, { 8, KEY_MOUSE1 + 3 }, { 9, KEY_MOUSE1 + 4 },
	};
	for (const auto &c : cases)
	{
		MessagePump(Button(SDL_MOUSEBUTTONDOWN, c[0]));
		MessagePump(Button(SDL_MOUSEBUTTONUP, c[0]));
		auto got = DrainEvents();
		ASSERT_EQ(got.size(), 2u) << "button " << c[0];
		EXPECT_EQ(got[0].type, EV_KeyDown) << "button " << c[0];
		EXPECT_EQ(got[1].type, EV_KeyUp) << "button " << c[0];
		EXPECT_EQ(got[0].data1, c[1]) << "button " << c[0];
		EXPECT_EQ(got[1].data1, c[1]) << "button " << c[0];
	}
}

TEST_F(InputTest, MouseButtonsWithoutKeysAreOnlyReported)
{
	for (int button : { 0, 7, 10 })
	{
		// Capture has to start before the pump, since the report goes straight to standard output.
		// It is opened and read once per button, so each text is compared on its own.
		testing::internal::CaptureStdout();
		MessagePump(Button(SDL_MOUSEBUTTONDOWN, button));
		MessagePump(Button(SDL_MOUSEBUTTONUP, button));
		// Pushes buffered text out before the captured output is read.
		fflush(stdout);
		std::string out = testing::internal::GetCapturedStdout();
		std::string expected = "SDL mouse button down " + std::to_string(button) + "\nSDL mouse button up " + std::to_string(button) + "\n";
		EXPECT_EQ(out, expected);
		EXPECT_TRUE(DrainEvents().empty()) << "button " << button;
	}
}

TEST_F(InputTest, GUIMouseButtonsAndSideButtons)
{
	OpenConsole();
	// SDL's order is left, middle, right, and each button has its own pair of GUI kinds instead of
	// a button number in the data.
	const int cases[][3] = {
		{ 1, EV_GUI_LButtonDown, EV_GUI_LButtonUp },
		{ 2, EV_GUI_MButtonDown, EV_GUI_MButtonUp },
		{ 3, EV_GUI_RButtonDown, EV_GUI_RButtonUp },
	};
	for (const auto &c : cases)
	{
		MessagePump(Button(SDL_MOUSEBUTTONDOWN, c[0]));
		MessagePump(Button(SDL_MOUSEBUTTONUP, c[0]));
		auto got = DrainEvents();
		ASSERT_EQ(got.size(), 2u) << "button " << c[0];
		EXPECT_EQ(got[0].type, EV_GUI_Event);
		EXPECT_EQ(got[0].subtype, c[1]) << "button " << c[0];
		EXPECT_EQ(got[1].subtype, c[2]) << "button " << c[0];
	}

	// The side buttons stay bindable while a menu is open; others are ignored.
	MessagePump(Button(SDL_MOUSEBUTTONDOWN, 4));
	// This release has no press before it and still posts EV_KeyUp, so side buttons are passed on
	// without tracking whether they are down. Button 6 has a key in game mode but posts nothing
	// here.
	MessagePump(Button(SDL_MOUSEBUTTONUP, 5));
	MessagePump(Button(SDL_MOUSEBUTTONDOWN, 6));
	auto got = DrainEvents();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].type, EV_KeyDown);
	EXPECT_EQ(got[0].data1, KEY_MOUSE1 + 5);
	EXPECT_EQ(got[1].type, EV_KeyUp);
	EXPECT_EQ(got[1].data1, KEY_MOUSE1 + 6);
}

TEST_F(InputTest, MouseMotionIsAGUIEventOnlyWhileCaptured)
{
	SDL_Event ev = {};
	ev.type = SDL_MOUSEMOTION;
	ev.motion.xrel = 5;
	// A held right button must not make motion look like a side button.
	ev.motion.state = SDL_BUTTON_RMASK;
	// In the SDL_Event union motion.state lies at the same place as button.button.
	// SDL_BUTTON_RMASK is 1 << 2 = 4, so on a little-endian machine code that read the button
	// before checking the type would see button 4 and post KEY_MOUSE1 + 5.
	MessagePump(ev);
	EXPECT_TRUE(DrainEvents().empty());

	OpenConsole();
	MessagePump(ev);
	auto got = DrainEvents();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].type, EV_GUI_Event);
	EXPECT_EQ(got[0].subtype, EV_GUI_MouseMove);
}

TEST_F(InputTest, WheelStepsArePressAndReleaseInGameMode)
{
	// Only the sign of y counts: 3 steps in one message still make a single press and release. A
	// message with y at 0, as in the sideways row, comes out as wheel down.
	const int cases[][3] = { { 0, 1, KEY_MWHEELUP }, { 0, 3, KEY_MWHEELUP }, { 0, -1, KEY_MWHEELDOWN }, { 1, 0, KEY_MWHEELDOWN } };
	for (const auto &c : cases)
	{
		MessagePump(Wheel(c[0], c[1]));
		auto got = DrainEvents();
		ASSERT_EQ(got.size(), 2u) << "wheel " << c[0] << "," << c[1];
		EXPECT_EQ(got[0].type, EV_KeyDown);
		EXPECT_EQ(got[1].type, EV_KeyUp);
		EXPECT_EQ(got[0].data1, c[2]) << "wheel " << c[0] << "," << c[1];
		EXPECT_EQ(got[1].data1, c[2]) << "wheel " << c[0] << "," << c[1];
	}

	OpenConsole();
	MessagePump(Wheel(0, 1));
	// Two steps down in one message are one GUI event as well, which is why two messages give
	// exactly two events.
	MessagePump(Wheel(0, -2));
	auto got = DrainEvents();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].subtype, EV_GUI_WheelUp);
	EXPECT_EQ(got[1].subtype, EV_GUI_WheelDown);
	EXPECT_EQ(got[0].data1, 0);
	EXPECT_EQ(got[0].data2, 0);
}

TEST_F(InputTest, JoystickButtonsAreKeysInGameModeOnly)
{
	SDL_Event ev = {};
	// Button numbers are added to KEY_FIRSTJOYBUTTON unchanged, and 127 is the highest that has a
	// key.
	const int cases[][2] = { { 0, KEY_FIRSTJOYBUTTON }, { 5, KEY_FIRSTJOYBUTTON + 5 }, { 127, KEY_FIRSTJOYBUTTON + 127 } };
	for (const auto &c : cases)
	{
		ev.type = SDL_JOYBUTTONDOWN;
		ev.jbutton.button = Uint8(c[0]);
		MessagePump(ev);
		ev.type = SDL_JOYBUTTONUP;
		MessagePump(ev);
		auto got = DrainEvents();
		ASSERT_EQ(got.size(), 2u) << "button " << c[0];
		EXPECT_EQ(got[0].type, EV_KeyDown);
		EXPECT_EQ(got[1].type, EV_KeyUp);
		EXPECT_EQ(got[0].data1, c[1]) << "button " << c[0];
	}

	// Past the 128 joystick button codes lie the hats: such buttons have no key.
	ev.type = SDL_JOYBUTTONDOWN;
	ev.jbutton.button = 128;
	MessagePump(ev);
	EXPECT_TRUE(DrainEvents().empty());

	OpenConsole();
	// Button 0 has a key in game mode, so the empty queue here comes from GUI capture alone.
	ev.jbutton.button = 0;
	MessagePump(ev);
	EXPECT_TRUE(DrainEvents().empty());
}

// Each row: the two filter settings, two raw motion samples of the platform (down positive) and
// the x and y that each posts (both 0: nothing posted).
struct MotionCase
{
	const char *what;
	bool filter, noprescale;
	int dx[2], dy[2];
	int x[2], y[2];
};
// Prescaling multiplies x by 3 and y by 2, and y changes sign, so 5 down becomes -10. The filter
// averages each scaled sample with the scaled one before it: 10 and 20 become 30 and 60, then (30
// + 0) / 2 = 15 and (60 + 30) / 2 = 45. In the truncation row -3 / 2 gives -1, and the sample
// without motion posts nothing, although averaging it with the -3 before it would give -1.
static const MotionCase motionCases[] = {
	{ "prescaled", false, false, { 10, 20 }, { 0, 0 }, { 30, 60 }, { 0, 0 } },
	{ "unscaled", false, true, { 10, 20 }, { 0, 0 }, { 10, 20 }, { 0, 0 } },
	{ "filtered unscaled", true, true, { 10, 20 }, { 0, 0 }, { 5, 15 }, { 0, 0 } },
	{ "filtered prescaled", true, false, { 10, 20 }, { 0, 0 }, { 15, 45 }, { 0, 0 } },
	{ "vertical is flipped and doubled", false, false, { 0, 0 }, { 5, -3 }, { 0, 0 }, { -10, 6 } },
	{ "filter truncates toward zero", true, true, { -3, 0 }, { 1, 0 }, { -1, 0 }, { 0, 0 } },
	{ "no motion posts nothing", true, false, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } },
};

TEST_F(InputTest, RelativeMotionIsScaledAndFiltered)
{
	// With strafing and without mouse look the queue keeps both motions as posted.
	lookstrafe = true;
	for (const MotionCase &c : motionCases)
	{
		m_filter = false;
		// Clears the remembered sample, so that each row averages its first motion with 0 and not
		// with the last motion of the row before.
		PostMouseMove(0, 0);
		m_filter = c.filter;
		m_noprescale = c.noprescale;
		for (int i = 0; i < 2; ++i)
		{
			// The queue is drained after every sample, so each posted event can be checked against
			// its own column.
			MouseMotion(c.dx[i], c.dy[i]);
			auto got = DrainEvents();
			if (c.x[i] == 0 && c.y[i] == 0)
			{
				EXPECT_TRUE(got.empty()) << c.what << ", sample " << i;
				continue;
			}
			ASSERT_EQ(got.size(), 1u) << c.what << ", sample " << i;
			EXPECT_EQ(got[0].type, EV_Mouse) << c.what;
			EXPECT_EQ(got[0].x, c.x[i]) << c.what << ", sample " << i;
			EXPECT_EQ(got[0].y, c.y[i]) << c.what << ", sample " << i;
		}
	}
	lookstrafe = false;
}

TEST_F(InputTest, NativeMouseReadsNoMotion)
{
	// While the system has the mouse, MouseRead must return before it reads or posts relative
	// motion.
	NativeMouse = true;
	MouseRead();
	EXPECT_TRUE(DrainEvents().empty());
}

// Giving the mouse back to the system shows its cursor again and stops reading relative motion.
// (Which states want the system cursor is the table above; a test window never has keyboard
// focus, so here the menu's opening is what the mouse is given back for.)
TEST_F(InputTest, TheCursorShowsWhenTheMouseGoesBackToTheSystem)
{
	// The cursor state belongs to SDL's video part, so this test needs it running, unlike those
	// that only call MessagePump.
	ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
	// As a capture in play leaves it.
	NativeMouse = false;
	SDL_ShowCursor(SDL_DISABLE);
	ASSERT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

	menuactive = MENU_On;
	// One tic does the whole handover: it works out GUICapture from the open menu, finds that the
	// mouse should be native, and shows the cursor because NativeMouse was false until now.
	I_StartTic();
	EXPECT_TRUE(NativeMouse);
	EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
	EXPECT_TRUE(DrainEvents().empty());

	menuactive = MENU_Off;
	// Works capture out again with the menu closed, so that GUICapture does not stay on after this
	// test.
	I_CheckGUICapture();
	SDL_Quit();
}

TEST_F(InputTest, FocusPausesTheGameOutsideNetGamesAndDemos)
{
	SDL_Event ev = {};
	ev.type = SDL_WINDOWEVENT;
	ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
	MessagePump(ev);
	EXPECT_TRUE(pauseext);
	ev.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
	MessagePump(ev);
	EXPECT_FALSE(pauseext);

	// The regained focus above has already cleared pauseext, so finding it still false after this
	// loss shows that a net game ignores the event.
	netgame = true;
	ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
	MessagePump(ev);
	EXPECT_FALSE(pauseext);
	netgame = false;
	EXPECT_TRUE(DrainEvents().empty());
}

// Closing the window only asks the main loop to end the program between frames, where a save
// asked for is finished; each check runs in a child process, whose request dies with it.
TEST_F(InputTest, AClosedWindowIsAQuitRequest)
{
	SDL_Event ev = {};
	ev.type = SDL_QUIT;
	// The child's exit code tells what went wrong: 2 means a request was pending before the event,
	// 3 that none was recorded or that something was posted to the queue, and 7 is success. _exit
	// ends the child at once, without running exit handlers inherited from the test program.
	EXPECT_EXIT(
		{
			if (I_QuitRequested()) _exit(2);
			MessagePump(ev);
			_exit(I_QuitRequested() && DrainEvents().empty() ? 7 : 3);
		},
		::testing::ExitedWithCode(7), "");
}

// A termination signal is recorded and the program goes on to its loop; a second one of the same
// kind ends a program that no longer gets there. Given back, the signals act at once again.
TEST(QuitSignalsDeathTest, AreRecordedOnceThenEndTheProcess)
{
	for (int sig : { SIGTERM, SIGINT, SIGHUP })
	{
		SCOPED_TRACE(strsignal(sig));
		// raise returns only after the handler has run, so the request can be checked on the next
		// line. Exit code 2 means the first signal was not recorded and 3 that the process
		// survived the second one; the test wants neither, but death by the signal itself.
		EXPECT_EXIT(
			{
				I_CatchQuitSignals();
				raise(sig);
				if (!I_QuitRequested()) _exit(2);
				raise(sig);
				_exit(3);
			},
			::testing::KilledBySignal(sig), "");
		// Here the first signal must already kill the child. Codes 4 and 5 are reached only if it
		// survives, and tell whether the signal was still recorded as a request.
		EXPECT_EXIT(
			{
				I_CatchQuitSignals();
				I_CatchQuitSignals(false);
				raise(sig);
				_exit(I_QuitRequested() ? 4 : 5);
			},
			::testing::KilledBySignal(sig), "");
	}
}

// The whole road from SDL's queue: I_StartTic decides capture and pumps every pending event.
TEST_F(InputTest, StartTicPumpsSDLEvents)
{
	ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
	// Starting video can queue events of its own; they are thrown away so that the count below
	// covers only the two pushed here.
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

	SDL_Event ev = Key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE);
	// SDL_PushEvent returns 1 when the event was queued, and SDL copies it, so ev can be reused
	// for the wheel.
	ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
	ev = Wheel(0, 1);
	ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
	I_StartTic();
	// Without a focused window the system keeps the mouse.
	EXPECT_TRUE(NativeMouse);

	auto got = DrainEvents();
	// Two SDL events become three: one press for the space key, then a press and a release for the
	// single wheel step. The last EV_KeyUp therefore belongs to the wheel, as space was never
	// released.
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0].type, EV_KeyDown);
	EXPECT_EQ(got[0].data1, 0x39);
	EXPECT_EQ(got[1].data1, KEY_MWHEELUP);
	EXPECT_EQ(got[2].type, EV_KeyUp);

	// With the console down the same key is a GUI event.
	ConsoleState = c_down;
	ev = Key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE);
	ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
	// I_CheckGUICapture is not called first: I_StartTic has to notice the lowered console before
	// it pumps the key, or the key would still arrive as a game key.
	I_StartTic();
	got = DrainEvents();
	// Only the first event is checked, so others that follow it in the same tic do not matter.
	ASSERT_FALSE(got.empty());
	EXPECT_EQ(got[0].type, EV_GUI_Event);
	EXPECT_EQ(got[0].data1, ' ');

	SDL_Quit();
}

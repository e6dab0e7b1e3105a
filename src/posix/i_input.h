// Keyboard and mouse input: the platform's window, key, mouse and joystick-button events become
// engine events in the event queue, once per tic before the tic command is built. While a menu,
// the console or chat input wants text (GUI capture) keys become GUI key and character events and
// the mouse reports canvas positions; otherwise keys, buttons and the wheel become key events with
// engine key codes and the captured mouse reports relative motion. Game thread only. A closed
// window or a termination signal becomes a quit request for the main loop.
#ifndef __I_INPUT_H__
#define __I_INPUT_H__

#include <stdint.h>

union SDL_Event;

// Reads every pending platform event into the event queue: decides GUI capture and mouse
// capture, then pumps. Called by the main loop and the network update before each new tic's
// command is built.
void I_StartTic();
// Once per frame: polls the joysticks.
void I_StartFrame();
// Translates every pending platform event, then reads the relative mouse motion.
void I_GetEvent();

// Captured mouse: relative motion, no cursor. Also called by the menus when they take the mouse
// or give it back.
void I_SetMouseCapture();
void I_ReleaseMouseCapture();

// Whether a menu, the console or chat wants GUI events; switching capture on forgets which keys
// were held, so a key held across the switch arrives as a fresh press.
void I_CheckGUICapture();
// Shows the system cursor or captures the mouse, as the game state asks.
void I_CheckNativeMouse();
// Whether the system cursor should be in use, given whether the window has keyboard focus.
bool I_WantNativeMouse(bool hasfocus);

// Catches SIGTERM, SIGINT and SIGHUP: a handler only records the request, which the main loop
// carries out as the quit command does, so that a save asked for is finished and the settings are
// written. A second signal of the same kind ends the process at once, for a program that no
// longer reaches its loop. With false the three take their default action again.
void I_CatchQuitSignals(bool catchThem = true);
// Records a request to end the program (the window was closed).
void I_RequestQuit();
// Whether a request to end the program has arrived, by a signal or from the window.
bool I_QuitRequested();

// Translates one platform event into engine events. A quit event (the window was closed) is
// recorded as a quit request.
void MessagePump(const SDL_Event &sev);
// Reads and resets the relative mouse motion and posts it.
void MouseRead();
// Posts relative motion as the platform reports it (down positive): applies the prescale, flips
// the vertical axis and posts through PostMouseMove.
void MouseMotion(int dx, int dy);
// Posts engine motion (up positive) as an EV_Mouse event, averaged with the previous motion
// while m_filter is on; nothing when both come out 0.
void PostMouseMove(int x, int y);

// GUI capture is on: key events are GUI events.
extern bool GUICapture;
// The system cursor is in use; the mouse is not captured.
extern bool NativeMouse;

#endif

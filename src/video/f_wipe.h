// Screen wipes: the old picture gives way to the new one when the game state changes. The display
// loop calls wipe_StartScreen before drawing the new screen, wipe_EndScreen after it, then
// wipe_ScreenWipe once per tick until it reports completion, and wipe_Cleanup at the end.
#ifndef __F_WIPE_H__
#define __F_WIPE_H__

enum
{
	wipe_None,			// no wipe
	wipe_Melt,			// the old screen runs down in staggered columns
	wipe_Burn,			// a fire grows from the bottom and the new screen shows through
	wipe_Fade,			// crossfade
	wipe_NUMWIPES
};

extern int CurrentWipeType;
// The burn's column for its next seeds. It is never reset, so one burn carries on from where the
// last one stopped.
extern int voop;

// Clamps the type to 0-3 and makes it current; for wipe_None false, else captures the old
// picture and true.
bool wipe_StartScreen(int type);
// Captures the new picture, puts the old one back on the screen and starts the wipe.
void wipe_EndScreen();
// Advances the wipe by ticks; true when it is complete (or no wipe runs).
bool wipe_ScreenWipe(int ticks);
// Frees both pictures and ends the wipe.
void wipe_Cleanup();

#endif

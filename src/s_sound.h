// The sound system's entry points that the rest of the engine calls. The channel system and the
// sound output join here.
#ifndef __S_SOUND_H__
#define __S_SOUND_H__

// The program's window gained (1) or lost (0) keyboard focus. Unless the game is paused anyway,
// sound stops while the window has no focus; outside network games and demos the game pauses too
// (pauseext).
void S_SetSoundPaused(int state);

#endif

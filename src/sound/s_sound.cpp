// Sound effects. The channel system and the sound output join here; until then only the pause
// that follows the window's focus has effect.

#include "s_sound.h"
#include "s_sndinfo.h"
#include "s_sndseq.h"
#include "d_main.h"
#include "doomstat.h"

void S_SetSoundPaused(int state)
{
	// A game that cannot stop for one player (network play) or must run as recorded (a demo)
	// keeps going without focus.
	if (!netgame && !demoplayback)
	{
		pauseext = !state;
	}
}

// Until the channel system exists there is nothing to play: the output stays silent.
void S_Init()
{
}

void S_Shutdown()
{
}

// Reads every sound definition of the loaded data.
void S_InitData()
{
	S_ParseSndInfo(false);
	S_ParseSndSeq(-1);
}

void S_ParseMusInfo()
{
}

void S_ParseReverbDef()
{
}

void S_Sound(int, const char *, float, float)
{
}

void S_StopMusic(bool)
{
}

void S_StopAllChannels()
{
}

void S_UpdateSounds(AActor *)
{
}

void S_SetSfxPaused(bool, int)
{
}

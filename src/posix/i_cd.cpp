// CD audio. This platform has no CD player: every request fails or does nothing, and the music
// code falls back to its own music.

#include "hardware.h"

bool CD_Init()
{
	return false;
}

bool CD_Init(int)
{
	return false;
}

bool CD_InitID(unsigned int, int)
{
	return false;
}

void CD_Close()
{
}

bool CD_Play(int, bool)
{
	return false;
}

// The no-wait forms report the looping flag, as a player that started would.
bool CD_PlayNoWait(int, bool looping)
{
	return looping;
}

bool CD_PlayCD(bool)
{
	return false;
}

bool CD_PlayCDNoWait(bool looping)
{
	return looping;
}

void CD_Stop()
{
}

void CD_Pause()
{
}

bool CD_Resume()
{
	return false;
}

void CD_Eject()
{
}

bool CD_UnEject()
{
	return false;
}

ECDModes CD_GetMode()
{
	return CDMode_Unknown;
}

bool CD_CheckTrack(int)
{
	return false;
}

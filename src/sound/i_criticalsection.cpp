// The music lock over an SDL mutex, which is recursive on every platform SDL supports.
#include <SDL2/SDL_mutex.h>

#include "i_criticalsection.h"
#include "errorexits.h"

FCriticalSection::FCriticalSection()
{
	CritSec = SDL_CreateMutex();
	if (CritSec == nullptr)
	{
		I_FatalError("Failed to create a critical section mutex.");
	}
}

FCriticalSection::~FCriticalSection()
{
	if (CritSec != nullptr)
	{
		SDL_DestroyMutex(CritSec);
	}
}

void FCriticalSection::Enter()
{
	if (SDL_LockMutex(CritSec) != 0)
	{
		I_FatalError("Failed entering a critical section.");
	}
}

void FCriticalSection::Leave()
{
	if (SDL_UnlockMutex(CritSec) != 0)
	{
		I_FatalError("Failed to leave a critical section.");
	}
}

// The tic clock. The signal clock counts tics in the handler of a periodic interval timer and
// posts a semaphore the main loop sleeps on; the polled clock computes tics from the millisecond
// clock and is used when the interval timer cannot start.

#include <assert.h>
#include <errno.h>
#include <semaphore.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>

#include <SDL.h>

#include "i_timer.h"
#include "errorexits.h"

enum
{
	TICRATE = 35,
	TIC_MICROSECONDS = 28571,	// the interval timer's period, 1/35 second
	TIC_MILLISECONDS = 28,		// the length of a tic as I_GetTimeFrac expects it
};

int (*I_GetTime)(bool saveMS);
int (*I_WaitForTic)(int prevtic);
void (*I_FreezeTime)(bool frozen);

int BaseTime;
int TicStart;
volatile sig_atomic_t TicFrozen;
volatile sig_atomic_t tics;
volatile sig_atomic_t sig_start;

// SDL's tick count reads a monotonic clock, which is safe inside the signal handler.
static uint32_t SDLClock()
{
	return uint32_t(SDL_GetTicks64());
}

static uint32_t (*volatile MSClock)() = SDLClock;

void I_SetMSClock(uint32_t (*clock)())
{
	MSClock = clock != nullptr ? clock : SDLClock;
}

uint32_t I_MSTime()
{
	return MSClock() - uint32_t(BaseTime);
}

uint32_t I_FPSTime()
{
	return MSClock();
}

// ---------------------------------------------------------------------------------------------
// Polled clock

int I_GetTimePolled(bool saveMS)
{
	if (TicFrozen != 0)
	{
		return TicFrozen;
	}
	uint32_t now = MSClock();
	if (saveMS)
	{
		TicStart = int(now);
	}
	return int(int64_t(uint32_t(now - uint32_t(BaseTime))) * TICRATE / 1000);
}

int I_WaitForTicPolled(int prevtic)
{
	assert(TicFrozen == 0);
	int time;
	while ((time = I_GetTimePolled(false)) <= prevtic)
	{
	}
	return time;
}

void I_FreezeTimePolled(bool frozen)
{
	if (frozen)
	{
		assert(TicFrozen == 0);
		TicFrozen = I_GetTimePolled(false);
	}
	else
	{
		assert(TicFrozen != 0);
		int froze = TicFrozen;
		TicFrozen = 0;
		int now = I_GetTimePolled(false);
		// Move the origin by the frozen span, so the count goes on from where it stopped.
		BaseTime += (now - froze) * 1000 / TICRATE;
	}
}

// ---------------------------------------------------------------------------------------------
// Signal clock

static sem_t timerWait;
// Ready before anything can post it, the handler included.
static const bool timerWaitReady = sem_init(&timerWait, 0, 0) == 0;

void I_HandleAlarm(int)
{
	int saved = errno;
	if (TicFrozen == 0)
	{
		tics = tics + 1;
	}
	sig_start = sig_atomic_t(MSClock());
	sem_post(&timerWait);
	errno = saved;
}

int I_GetTimeSignaled(bool saveMS)
{
	if (saveMS)
	{
		TicStart = sig_start;
	}
	return tics;
}

int I_WaitForTicSignaled(int prevtic)
{
	assert(TicFrozen == 0);
	while (tics <= prevtic)
	{
		// EINTR and the like: wait again.
		sem_wait(&timerWait);
	}
	return tics;
}

void I_FreezeTimeSignaled(bool frozen)
{
	assert(frozen == (TicFrozen == 0));
	TicFrozen = frozen;
}

// ---------------------------------------------------------------------------------------------
// Choosing the clock on first use

static void I_SelectTimer()
{
	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_handler = I_HandleAlarm;
	sigemptyset(&action.sa_mask);
	// Interrupted system calls elsewhere in the program restart instead of failing.
	action.sa_flags = SA_RESTART;
	sigaction(SIGALRM, &action, nullptr);

	struct itimerval itv;
	itv.it_interval.tv_sec = itv.it_value.tv_sec = 0;
	itv.it_interval.tv_usec = itv.it_value.tv_usec = TIC_MICROSECONDS;

	if (!timerWaitReady || setitimer(ITIMER_REAL, &itv, nullptr) != 0)
	{
		I_GetTime = I_GetTimePolled;
		I_WaitForTic = I_WaitForTicPolled;
		I_FreezeTime = I_FreezeTimePolled;
	}
	else
	{
		I_GetTime = I_GetTimeSignaled;
		I_WaitForTic = I_WaitForTicSignaled;
		I_FreezeTime = I_FreezeTimeSignaled;
	}
}

static int I_GetTimeSelect(bool saveMS)
{
	I_SelectTimer();
	return I_GetTime(saveMS);
}

static int I_WaitForTicSelect(int prevtic)
{
	I_SelectTimer();
	return I_WaitForTic(prevtic);
}

static void I_FreezeTimeSelect(bool frozen)
{
	I_SelectTimer();
	I_FreezeTime(frozen);
}

fixed_t I_GetTimeFrac(uint32_t *ms)
{
	uint32_t now = MSClock();
	if (ms != nullptr)
	{
		*ms = uint32_t(TicStart) + TIC_MILLISECONDS;
	}
	if (TicStart == 0)
	{
		return 65536;
	}
	// In 64 bits: a 32-bit product would wrap after a stall of about two seconds and turn a full
	// tic into a small fraction. A start ahead of the clock reads as a full tic.
	uint64_t elapsed = uint32_t(now - uint32_t(TicStart));
	uint64_t frac = elapsed * 65536u * TICRATE / 1000u;
	return frac > 65536 ? 65536 : fixed_t(frac);
}

void I_InitTimer()
{
	if (SDL_InitSubSystem(SDL_INIT_TIMER) < 0)
	{
		I_FatalError("Could not initialize SDL timers:\n%s\n", SDL_GetError());
	}
	I_GetTime = I_GetTimeSelect;
	I_WaitForTic = I_WaitForTicSelect;
	I_FreezeTime = I_FreezeTimeSelect;
}

void I_ShutdownTimer()
{
	SDL_QuitSubSystem(SDL_INIT_TIMER);
}

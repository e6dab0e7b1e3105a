// The tic clock: the game advances in tics of 1/35 second. Two clocks exist behind the same three
// function pointers, chosen on their first call: one driven by a periodic interval-timer signal
// whose handler counts tics and wakes the waiting main loop, and one computed from the millisecond
// clock, used when the interval timer cannot start. The pointers are null until I_InitTimer.
#ifndef __I_TIMER_H__
#define __I_TIMER_H__

#include <signal.h>
#include <stdint.h>

#include "basictypes.h"

// The current tic count. With saveMS, the start of the current game tic is recorded for
// I_GetTimeFrac (the main loop does this once per game tic, before the game ticker).
extern int (*I_GetTime)(bool saveMS);
// Waits until the tic count is above prevtic and returns it. Not while the clock is frozen.
extern int (*I_WaitForTic)(int prevtic);
// Stops (true) or restarts (false) the tic count. Freezing twice, or restarting a running clock,
// is a programming error.
extern void (*I_FreezeTime)(bool frozen);

// Starts SDL's timer subsystem (fatal when it cannot) and points the three pointers at their
// selecting versions.
void I_InitTimer();
// Ends SDL's timer subsystem. The interval timer keeps running until the process ends.
void I_ShutdownTimer();

// The fraction of the current tic that has passed, 0 to 65536 (65536 before any tic start was
// recorded). *ms, when given, receives the time the next tic is expected.
fixed_t I_GetTimeFrac(uint32_t *ms);
// Milliseconds since BaseTime; wraps around as an unsigned 32-bit number.
uint32_t I_MSTime();
// The millisecond clock itself, for frame timing and animations.
uint32_t I_FPSTime();

// The origin of the polled clock and of I_MSTime, in milliseconds of the millisecond clock.
extern int BaseTime;
// The millisecond time at the start of the current game tic; 0 while unknown.
extern int TicStart;
// 0 while the clock runs; the polled clock keeps its frozen tic count here, the signal clock 1.
extern volatile sig_atomic_t TicFrozen;
// The signal clock's tic count and the millisecond time of its last signal.
extern volatile sig_atomic_t tics;
extern volatile sig_atomic_t sig_start;

// The two clocks. The selecting pointers reach them; they are named so the clock logic can be
// driven directly.
int I_GetTimePolled(bool saveMS);
int I_WaitForTicPolled(int prevtic);
void I_FreezeTimePolled(bool frozen);
int I_GetTimeSignaled(bool saveMS);
int I_WaitForTicSignaled(int prevtic);
void I_FreezeTimeSignaled(bool frozen);
// The interval timer's signal handler: counts a tic unless frozen, notes the time, wakes waiters.
void I_HandleAlarm(int sig);

// Replaces the millisecond clock every function above reads (SDL's tick count by default); null
// restores it. The clock must be safe to call from a signal handler.
void I_SetMSClock(uint32_t (*clock)());

#endif

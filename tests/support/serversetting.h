// Server settings for tests: outside start-up a change of one travels as a net command and takes
// effect only when its tic runs; a test that needs a rule in place sets it as start-up would.
#ifndef TESTS_SUPPORT_SERVERSETTING_H
#define TESTS_SUPPORT_SERVERSETTING_H

#include "c_cvars.h"
#include "gamestat.h"

inline void SetServerInt(FIntCVar &var, int value)
{
	gamestate_t saved = gamestate;
	gamestate = GS_STARTUP;
	var = value;
	gamestate = saved;
}

#endif

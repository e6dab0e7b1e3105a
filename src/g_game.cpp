// The game's clock of play tics.

#include "g_game.h"

int gametic;

#include "c_console.h"
#include "d_event.h"
#include "doomstat.h"

gameaction_t gameaction;
int gameskill;
bool demorecording;
bool singledemo;

CVAR(Int, deathmatch, 0, CVF_SERVERINFO | CVF_LATCH);
CVAR(Float, turbo, 100.f, 0);
CVAR(Bool, freelook, false, CVF_ARCHIVE);
CVAR(Bool, lookstrafe, false, CVF_ARCHIVE);
CVAR(Bool, invertmouse, false, CVF_ARCHIVE);
CVAR(Float, m_pitch, 1.f, CVF_ARCHIVE);
CVAR(Float, m_yaw, 1.f, CVF_ARCHIVE);
CVAR(Float, mouse_sensitivity, 1.f, CVF_ARCHIVE);

// Until levels can be played, a tic carries out the actions that need no level: the full console.
void G_Ticker()
{
	if (gameaction == ga_fullconsole)
	{
		gamestate = GS_FULLCONSOLE;
		gameaction = ga_nothing;
	}
	else if (gameaction != ga_nothing)
	{
		gameaction = ga_nothing;
	}
}

bool G_Responder(event_t *)
{
	return false;
}

void G_AddViewPitch(int)
{
}

void G_AddViewAngle(int)
{
}

void G_RecordDemo(const char *)
{
}

void G_BeginRecording(const char *)
{
}

void G_DeferedPlayDemo(const char *)
{
}

void G_TimeDemo(const char *)
{
}

void G_LoadGame(const char *, bool)
{
}

void G_InitNew(const char *mapname, bool)
{
	Printf("Cannot start %s: levels cannot be played yet\n", mapname);
	gameaction = ga_fullconsole;
}

void G_ExitLevel(int, bool)
{
}

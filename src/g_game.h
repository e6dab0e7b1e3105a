// The game's clock of play tics.
#ifndef __G_GAME_H__
#define __G_GAME_H__

// The number of game tics run since the program started; messages and timers count in it.
extern int gametic;


#include "c_cvars.h"

struct event_t;

// The pending game action, carried out by the game ticker at the start of its next tic.
enum gameaction_t : int
{
	ga_nothing, ga_loadlevel, ga_newgame, ga_newgame2, ga_recordgame, ga_loadgame, ga_loadgamehidecon,
	ga_loadgameplaydemo, ga_autoloadgame, ga_savegame, ga_autosave, ga_playdemo, ga_completed,
	ga_slideshow, ga_worlddone, ga_screenshot, ga_togglemap, ga_fullconsole,
};
extern gameaction_t gameaction;

extern int gameskill;
extern bool demorecording;
extern bool singledemo;		// the program plays one demo and quits
EXTERN_CVAR(Int, deathmatch);
EXTERN_CVAR(Float, turbo);

// One game tic: pending actions, then the ticker of the game state.
void G_Ticker();
// The game's share of input events; true when it used the event.
bool G_Responder(event_t *ev);
// Mouse look turns the view the moment the mouse moves.
void G_AddViewPitch(int look);
void G_AddViewAngle(int yaw);

void G_RecordDemo(const char *name);
void G_BeginRecording(const char *startmap);
void G_DeferedPlayDemo(const char *demo);
void G_TimeDemo(const char *name);
void G_LoadGame(const char *name, bool hidecon);
// Starts a new game on the map.
void G_InitNew(const char *mapname, bool bTitleLevel);
void G_ExitLevel(int position, bool keepFacing);

#endif

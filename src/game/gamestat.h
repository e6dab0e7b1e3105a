// The game-wide state that many subsystems read: the game state, network play, demo playback and
// the local player's slot. For now it holds what the console needs; start-up and the network code
// fill in the rest of their state beside these.
#ifndef __GAMESTAT_H__
#define __GAMESTAT_H__

enum { MAXPLAYERS = 8 };

// The global game state. The numbers are fixed: they are compared and stored as such.
enum gamestate_t
{
	GS_LEVEL,
	GS_INTERMISSION,
	GS_FINALE,
	GS_DEMOSCREEN,
	GS_FULLCONSOLE,		// the console fills the screen, no level is running
	GS_HIDECONSOLE,		// the full console is being put away
	GS_STARTUP,			// the engine is starting; the state the program begins in
	GS_TITLELEVEL,
};

extern gamestate_t gamestate;
extern bool demoplayback;		// a demo is being played back
extern int paused;				// 0 running; else the number of the player who paused, plus 1
extern bool netgame;			// a network game is running
extern int consoleplayer;		// the local player's slot
extern bool playeringame[MAXPLAYERS];

#endif

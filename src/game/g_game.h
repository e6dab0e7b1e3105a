// The game ticker, the game actions it carries out between tics, the game's input responder, and
// the building of the local player's tic command.
#ifndef __G_GAME_H__
#define __G_GAME_H__

#include "c_cvars.h"

#include <stdint.h>

#include "d_event.h"
#include "d_net.h"
#include "d_protocol.h"
#include "qstring.h"

// The number of game tics run since the program started; messages and timers count in it.
extern int gametic;

// Work that other code only requests, because it must happen between tics. The numbers are fixed.
enum gameaction_t
{
	ga_nothing,
	ga_loadlevel,
	ga_newgame,
	ga_newgame2,		// becomes ga_newgame one tic later
	ga_recordgame,
	ga_loadgame,
	ga_loadgamehidecon,
	ga_loadgameplaydemo,
	ga_autoloadgame,
	ga_savegame,
	ga_autosave,
	ga_playdemo,
	ga_completed,
	ga_slideshow,
	ga_worlddone,
	ga_screenshot,
	ga_togglemap,
	ga_fullconsole,
};
extern gameaction_t gameaction;

// The button bits of a tic command.
enum
{
	BT_ATTACK = 1 << 0,
	BT_USE = 1 << 1,
	BT_JUMP = 1 << 2,
	BT_CROUCH = 1 << 3,
	BT_TURN180 = 1 << 4,
	BT_ALTATTACK = 1 << 5,
	BT_RELOAD = 1 << 6,
	BT_ZOOM = 1 << 7,
	BT_SPEED = 1 << 8,
	BT_STRAFE = 1 << 9,
	BT_MOVERIGHT = 1 << 10,
	BT_MOVELEFT = 1 << 11,
	BT_BACK = 1 << 12,
	BT_FORWARD = 1 << 13,
	BT_RIGHT = 1 << 14,
	BT_LEFT = 1 << 15,
	BT_LOOKUP = 1 << 16,
	BT_LOOKDOWN = 1 << 17,
	BT_MOVEUP = 1 << 18,
	BT_MOVEDOWN = 1 << 19,
	BT_SHOWSCORES = 1 << 20,
	BT_USER1 = 1 << 21,
	BT_USER2 = 1 << 22,
	BT_USER3 = 1 << 23,
	BT_USER4 = 1 << 24,
};

// The up move that asks the player to land.
enum { UPMOVE_LAND = -32768 };

// Per player and ring slot: the consistency value this node computed for the tic.
extern int16_t consistancy[MAXPLAYERS][BACKUPTICS];

// ---------------------------------------------------------------------------------------------
// Tic command building

extern int forwardmove[2], sidemove[2];
extern int angleturn[4];
extern int flyspeed[2];
extern int lookspeed[2];
extern int turnheld;
extern int mousex, mousey;		// mouse motion since the last command
// View change not sent yet; the view applies it at once.
extern int LocalViewAngle, LocalViewPitch;
extern bool LocalKeyboardTurner;
// One-shot requests, cleared when the next command carries them.
extern bool sendpause, sendsave, sendturn180, SendLand;
// The item the next tic command uses (ITEMUSE_ALL: every inventory-bar item) and drops.
class AInventory;
extern AInventory *SendItemUse, *SendItemDrop;
#define ITEMUSE_ALL (reinterpret_cast<AInventory *>(uintptr_t(1)))
extern FString savegamefile;
extern char savedescription[25];
extern FString shotfile;
extern bool ToggleFullscreen;

// Builds the local player's command for the tic maketic.
void G_BuildTiccmd(ticcmd_t *cmd);
// A turn (positive: right) or look (positive: up) in 16-bit angle units.
void G_AddViewAngle(int yaw);
void G_AddViewPitch(int look);
// Rounds away from zero, so a non-zero axis moves at least one unit.
int joyint(double val);

// ---------------------------------------------------------------------------------------------
// The ticker and the responder

// One game tic.
void G_Ticker();
// The consistency value of a player for a tic: with a body, its position, angle and pitch added to
// the random sum and crossed with the health; without one, the random sum. 16 bits.
struct player_t;
uint32_t G_ConsistencyValue(const player_t &player, uint32_t rngsum);
// The game's share of an input event; true when taken.
bool G_Responder(event_t *ev);
// Asks for a screenshot between tics; null or empty: an automatic name. The request waits on its
// own, so another game action asked for in the same tic (a map toggle, a save) takes its turn
// first and neither is lost.
void G_ScreenShot(const char *filename);
// Whether a screenshot has been asked for and not taken yet.
bool G_ScreenShotPending();
// Takes a screenshot asked for and not taken yet, now (the program is about to end).
void G_TakePendingScreenShot();

// Demo recording state read by the net command runner.
extern bool demorecording;
// The program plays one demo and quits.
extern bool singledemo;
// The skill of the game being played: the `skill` console variable.
extern FIntCVar gameskill;
EXTERN_CVAR(Int, deathmatch);
EXTERN_CVAR(Float, turbo);
void G_RecordDemo(const char *name);

// Demos, savegames and new games: started from the command line and menus, carried out by the
// game ticker.
void G_BeginRecording(const char *startmap);
void G_DeferedPlayDemo(const char *demo);
void G_TimeDemo(const char *name);
// Starts a new game on the map.
void G_LoadGame(const char *name, bool hidecon);
void G_InitNew(const char *mapname, bool bTitleLevel);
void G_ExitLevel(int position, bool keepFacing);
// Ends a demo being recorded or played back; true when the title loop was advanced.
bool G_CheckDemoStatus();

#endif

// Level exits, hubs and travel: a level change is requested (G_ChangeLevel and the two exits),
// completed by the game ticker on the next tic (G_DoCompleted: statistics record, hub decision,
// snapshot, statistics screen), and finished when the screen ends (G_WorldDone, G_DoWorldDone),
// which takes the players' bodies and inventories out of the old map and into the next.
#ifndef __G_LEVELEXIT_H__
#define __G_LEVELEXIT_H__

#include "qstring.h"
#include "wi_stuff.h"

// Change flags (changeflags) beyond those the level loader reads.
enum
{
	CHANGELEVEL_KEEPFACING = 1,
	CHANGELEVEL_RESETINVENTORY = 2,
	CHANGELEVEL_NOINTERMISSION = 0x10,
	CHANGELEVEL_RESETHEALTH = 0x20,
};

extern FString nextlevel;
extern int startpos;
extern bool unloading;
extern wbstartstruct_t wminfo;

void G_ChangeLevel(const char *levelname, int position, int flags, int nextSkill);
void G_ExitLevel(int position, bool keepFacing);
void G_SecretExitLevel(int position);
const char *G_GetExitMap();
const char *G_GetSecretExitMap();
void G_DoCompleted();
void G_WorldDone();
void G_DoWorldDone();
void G_StartTravel();
void G_FinishTravel();

#endif

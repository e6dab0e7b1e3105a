// Calls of the game ticker and the tic driver into subsystems that are not built yet. Each has the
// name and arguments its subsystem will give it, and a least body in g_awaiting.cpp that does
// what can be done without that subsystem; when the subsystem lands, its module takes the
// declaration and the definition, and the entry here goes.
#ifndef __G_AWAITING_H__
#define __G_AWAITING_H__

#include "d_event.h"
#include "name.h"
// Calls that have their modules now.
#include "c_console.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"

struct player_t;
class AActor;

// Console display.

extern bool r_NoInterpolate;

// Intermission and finale have their modules now.
#include "wi_stuff.h"
#include "intermission.h"

// Cheat sequences.
#include "st_cheats.h"

// Level flow has its module now.
#include "g_levelexit.h"

// The platform's empty command, the level's free-look rule and the mouse speed setting.
struct ticcmd_t;
ticcmd_t I_BaseTiccmd();
// Becomes FLevelLocals::IsFreelookAllowed, which also weighs the deathmatch rule flags.
bool IsFreelookAllowed();

// Savegames have their module now.
#include "g_save.h"
// The status bar (and its crosshair picture) has its module now.
#include "sbar.h"

// Sound and screenshots.

// Cheats.
#include "m_cheat.h"
// The user settings' savegame form has its module now.
#include "d_netinf.h"

#endif

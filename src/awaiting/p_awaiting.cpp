// Least bodies of the calls listed in p_awaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include <math.h>

#include "p_awaiting.h"
#include "dthinker.h"
#include "tmap.h"
#include "actor.h"
#include "d_player.h"
#include "r_defs.h"
#include "r_state.h"
#include "r_main.h"
#include "p_water.h"
#include "d_player.h"
#include "m_fixed.h"
#include "farchive.h"
#include "i_system.h"
#include "a_pickups.h"
#include "c_console.h"
#include "g_awaiting.h"

FPelvarMaster bglobal;

// The bots' observer mode; nothing but the weapon code reads it until the bots exist.
CVAR(Bool, bot_observer, false, 0);


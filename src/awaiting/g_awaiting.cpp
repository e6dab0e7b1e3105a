// Least bodies of the calls listed in g_awaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "g_awaiting.h"
#include "wi_stuff.h"
#include "d_player.h"
#include "farchive.h"
#include "c_console.h"
#include "doomstat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "c_cvars.h"

ticcmd_t I_BaseTiccmd()
{
	return ticcmd_t{};
}

bool IsFreelookAllowed()
{
	return !(level.flags & 0x00010000);		// the map's "nofreelook"
}

bool r_NoInterpolate;

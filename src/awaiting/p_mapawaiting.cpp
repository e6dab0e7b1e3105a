// Least bodies of the calls listed in p_mapawaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_mapawaiting.h"
#include "actor.h"
#include "d_player.h"
#include "m_random.h"
#include "r_defs.h"

bool P_BotAvoidsSector(AActor *, sector_t *)
{
	return false;
}

// The 3D floor lists are built once at level start until the 3D floor code moves them.
void P_Recalculate3DFloors(sector_t *)
{
}

// No sector has 3D floors to find or trigger until the 3D floor code builds them.
int P_Find3DFloor(sector_t *, fixed_t, fixed_t, fixed_t, bool, bool, fixed_t &cmpz)
{
	cmpz = 0;
	return -1;
}

void P_CheckFor3DFloorHit(AActor *)
{
}

void P_StartConversation(AActor *, AActor *, bool, bool)
{
}

void P_CheckFor3DCeilingHit(AActor *)
{
}

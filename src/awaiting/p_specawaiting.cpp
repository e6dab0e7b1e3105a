// Least bodies of the calls listed in p_specawaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_specawaiting.h"
#include "g_level.h"


















void P_SetupPortals()
{
}

void P_SpawnSkybox(ASkyViewpoint *)
{
}

void P_SpawnPortal(line_t *, int, int, int)
{
}

bool P_AddSectorLinks(sector_t *, int, int, int)
{
	return false;
}

void P_AddSectorLinksByID(sector_t *, int, int)
{
}







int GetConversation(int)
{
	return -1;
}

// The unpatched value.
int DehMaxSoulsphere()
{
	return 200;
}

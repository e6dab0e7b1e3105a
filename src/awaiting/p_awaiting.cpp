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

int GetConversation(FName)
{
	return -1;
}

FKestelDialogueNode *GetConversationPage(int)
{
	return nullptr;
}

bool AnnounceKill(AActor *, AActor *)
{
	return false;
}

bool AnnounceTelefrag(AActor *, AActor *)
{
	return false;
}

bool AnnounceSpree(AActor *)
{
	return false;
}

bool AnnounceSpreeLoss(AActor *)
{
	return false;
}

bool AnnounceMultikill(AActor *)
{
	return false;
}

// No dialogue is loaded before the dialogue code, so only the null page is ever written.
FArchive &operator<<(FArchive &arc, FKestelDialogueNode *&node)
{
	if (arc.IsStoring())
	{
		arc.WriteCount(0);
	}
	else
	{
		DWORD index = arc.ReadCount();
		node = nullptr;
		if (index != 0 && (node = GetConversationPage(int(index - 1))) == nullptr)
		{
			I_Error("Dialogue page %u in archive does not exist\n", unsigned(index - 1));
		}
	}
	return arc;
}

void P_DaggerAlert(AActor *, AActor *)
{
}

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

void S_RelinkSound(AActor *, AActor *)
{
}

void S_PauseSound(bool, bool)
{
}

void S_ResumeSound(bool)
{
}

FPelvarMaster bglobal;

void S_Sound(AActor *, int, int, float, float)
{
}

void S_Sound(fixed_t, fixed_t, fixed_t, int, int, float, float)
{
}

// The 3D floors' sector effects come with the 3D floor code.
void P_PlayerOnSpecial3DFloor(player_t *)
{
}

bool AnnounceKill(AActor *, AActor *)
{
	return false;
}

bool S_ChangeMusic(const char *, int, bool, bool)
{
	return false;
}

bool AnnounceTelefrag(AActor *, AActor *)
{
	return false;
}

void S_StopSound(AActor *, int)
{
}

bool S_IsActorPlayingSomething(AActor *, int, int)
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

// Until the status bar shows heads-up messages the text goes to the console.
void ST_AttachFadeMessage(const char *text, float, float, int, uint32_t)
{
	Printf(PRINT_MEDIUM, "%s\n", text);
}

// Nothing is attached to a plane until 3D middle textures and linked sectors can be moved.
bool P_Scroll3dMidtex(sector_t *, int, fixed_t, bool)
{
	return true;
}

bool P_MoveLinkedSectors(sector_t *, int, fixed_t, bool)
{
	return true;
}

// Sound sequences are silent until the sound system plays them.
FName DSeqNode::GetSequenceName() const
{
	return NAME_None;
}

int DSeqNode::GetModeNum() const
{
	return 0;
}

void SN_StartSequence(sector_t *, int, int, seqtype_t, int, bool)
{
}

void SN_StartSequence(sector_t *, int, const char *, int)
{
}

void SN_StartSequence(sector_t *, int, FName, int)
{
}

void SN_StopSequence(sector_t *, int)
{
}

DSeqNode *SN_CheckSequence(sector_t *, int)
{
	return nullptr;
}

bool SN_IsMakingLoopingSound(sector_t *)
{
	return false;
}

// No lightning until the lightning thinker exists.
void P_ForceLightning(int)
{
}

// The drop-item lists come with the inventory code; the corpse stops blocking.
void A_Unblock(AActor *self, bool)
{
	self->flags &= ~MF_SOLID;
}

// The bots' observer mode; nothing but the weapon code reads it until the bots exist.
CVAR(Bool, bot_observer, false, 0);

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

void P_SerializeACSScriptNumber(FArchive &arc, int &scriptnum, bool)
{
	arc << scriptnum;
}



int DEarthquake::StaticGetQuakeIntensities(AActor *, FQuakeJiggers &)
{
	return 0;
}


void P_DaggerAlert(AActor *, AActor *)
{
}


bool P_StartQuake(AActor *activator, int, int, int, int, int, int)
{
	return activator != nullptr;
}

bool P_StartQuakeXYZ(AActor *activator, int, int, int, int, int, int, int, int, int, double, double, double)
{
	return activator != nullptr;
}

AActor *P_GetSpotWithMinMaxDistance(const PClass *type, fixed_t x, fixed_t y, fixed_t mindist, fixed_t maxdist)
{
	if (type == nullptr)
	{
		return nullptr;
	}
	TThinkerIterator<AActor> it;
	AActor *spot;
	while ((spot = it.Next()) != nullptr)
	{
		if (spot->GetClass() != type)
		{
			continue;
		}
		double dx = double(spot->X() - x), dy = double(spot->Y() - y);
		double dist = sqrt(dx * dx + dy * dy);
		if ((mindist == 0 || dist >= mindist) && (maxdist == 0 || dist <= maxdist))
		{
			return spot;
		}
	}
	return nullptr;
}

void P_StartFlashFader(AActor *, float, float, float, float, float, float, float, float, float)
{
}


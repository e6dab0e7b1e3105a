// Least bodies of the calls listed in p_awaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_awaiting.h"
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

void P_UpdateSpecials()
{
}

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

void S_MarkSoundUsed(int)
{
}

FPelvarMaster bglobal;

void ST_Tick()
{
}

void P_SpawnTeleportFog(AActor *, fixed_t, fixed_t, fixed_t, bool, bool)
{
}

void S_Sound(AActor *, int, int, float, float)
{
}

void S_Sound(fixed_t, fixed_t, fixed_t, int, int, float, float)
{
}

// Sector and floor effects come with the sector specials.
void P_PlayerOnSpecial3DFloor(player_t *)
{
}

void P_PlayerInSpecialSector(player_t *, sector_t *)
{
}

void P_PlayerOnSpecialFlat(player_t *, int)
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

void P_StartTypedScripts(int, AActor *, bool)
{
}

void AM_Stop()
{
	automapactive = false;
}

// Sector movers come with the world specials.
bool EV_DoFloor(int, line_t *, int, fixed_t, fixed_t, int, int)
{
	return false;
}

bool EV_DoDoor(int, line_t *, AActor *, int, fixed_t, int, int, int)
{
	return false;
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

int S_FindSkinnedSound(AActor *, FName)
{
	return 0;
}

int S_FindSoundNoHash(const char *)
{
	return 0;
}

int S_AddPlayerSound(const char *, int, int, int, bool)
{
	return 0;
}

int S_AddPlayerSoundExisting(const char *, int, int, int aliasto, bool)
{
	return aliasto;
}

void S_HashSounds()
{
}

void S_ShrinkPlayerSoundLists()
{
}

bool S_AreSoundsEquivalent(AActor *, const char *name1, const char *name2)
{
	return S_FindSound(name1) == S_FindSound(name2);
}

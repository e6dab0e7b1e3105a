// Least bodies of the calls listed in p_awaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_awaiting.h"
#include "actor.h"
#include "d_player.h"
#include "r_defs.h"
#include "r_state.h"
#include "r_main.h"
#include "p_water.h"
#include "g_shared/a_pickups.h"

void P_NewPspriteTick()
{
}

void P_ThinkParticles()
{
}

void P_UpdateSpecials()
{
}

void P_RunEffects()
{
}

void P_DrawSplash2(int, fixed_t, fixed_t, fixed_t, angle_t, int, int)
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

// The plane's own terrain override; the texture's terrain comes with the terrain definitions.
int sector_t::GetTerrain(int pos) const
{
	return terrainnum[pos] >= 0 ? terrainnum[pos] : 0;
}

fixed_t P_TerrainFootClip(int)
{
	return 0;
}

// Without splash definitions no liquid is known: nothing splashes.
bool P_HitWater(AActor *, sector_t *, fixed_t, fixed_t, fixed_t, bool, bool, bool)
{
	return false;
}

FPelvarMaster bglobal;

void ST_Tick()
{
}

// Without collision the move is a plain step; the floor stays where it is.
fixed_t P_XYMovement(AActor *mo, fixed_t, fixed_t)
{
	fixed_t oldfloorz = mo->floorz;
	if (mo->velx != 0 || mo->vely != 0)
	{
		mo->UnlinkFromWorld();
		mo->SetXY(mo->x + mo->velx, mo->y + mo->vely);
		mo->LinkToWorld();
	}
	return oldfloorz;
}

AActor *P_CheckOnmobj(AActor *)
{
	return nullptr;
}

bool P_BounceActor(AActor *, AActor *, bool)
{
	return false;
}

void P_ExplodeMissile(AActor *missile, line_t *, AActor *)
{
	missile->velx = missile->vely = missile->velz = 0;
	missile->SetState(missile->FindState(NAME_Death));
}

void P_HitFloor(AActor *)
{
}

void P_SpawnTeleportFog(AActor *, fixed_t, fixed_t, fixed_t, bool, bool)
{
}

void AInventory::DoEffect()
{
}

bool P_BounceWall(AActor *)
{
	return false;
}

// Without the aim search nothing is found: the missile flies straight.
int P_AimLineAttack(AActor *, angle_t, fixed_t, AActor **pLineTarget, int)
{
	if (pLineTarget != nullptr)
	{
		*pLineTarget = nullptr;
	}
	return 0;
}

// The default autoaim of 35 degrees.
angle_t P_GetAimDist(player_t *)
{
	return 417566240;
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

bool P_TalkFacing(AActor *)
{
	return false;
}

void P_UseLines(player_t *)
{
}

void P_MovePsprites(player_t *)
{
}

bool P_UndoPlayerMorph(player_t *, player_t *, int, bool)
{
	return false;
}

void P_PoisonDamage(player_t *, AActor *, int, bool)
{
}

void P_NoiseAlert(AActor *, AActor *, bool)
{
}

// Turns nothing: without the facing code no difference is measured.
bool P_FaceMobj(AActor *, AActor *, angle_t *delta)
{
	*delta = 0;
	return false;
}

bool S_ChangeMusic(const char *, int, bool, bool)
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

int S_FindSkinnedSound(AActor *, FName)
{
	return 0;
}

// The body's hooks come with the player body.
void APlayerPawn::MorphPlayerThink()
{
}

void APlayerPawn::PlayRunning()
{
}

void APlayerPawn::ResetAirSupply(bool)
{
}

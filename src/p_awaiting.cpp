// Least bodies of the calls listed in p_awaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_awaiting.h"
#include "actor.h"
#include "r_defs.h"
#include "r_state.h"
#include "r_main.h"
#include "p_water.h"
#include "d_player.h"
#include "g_shared/a_pickups.h"

void P_NewPspriteTick()
{
}

void P_PlayerThink(player_t *)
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
// Moves by the velocity plus the floors' push, without collisions, friction or fast-scroll scaling.
fixed_t P_XYMovement(AActor *mo, fixed_t scrollx, fixed_t scrolly)
{
	fixed_t oldfloorz = mo->floorz;
	fixed_t movex = mo->velx + scrollx, movey = mo->vely + scrolly;
	if (movex != 0 || movey != 0)
	{
		mo->UnlinkFromWorld();
		mo->SetXY(mo->x + movex, mo->y + movey);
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

void P_FallingDamage(AActor *)
{
}

void AInventory::DoEffect()
{
}

bool P_BounceWall(AActor *)
{
	return false;
}

void S_Sound(AActor *, int, int, float, float)
{
}

void S_Sound(fixed_t, fixed_t, fixed_t, int, int, float, float)
{
}

// Without a particle pool every request finds it exhausted; colours pack as plain RGB.
particle_t *NewParticle()
{
	return nullptr;
}

particle_t *JitterParticle(int, double)
{
	return nullptr;
}

int ParticleColor(int rgb)
{
	return rgb & 0xFFFFFF;
}

int ParticleColor(int red, int green, int blue)
{
	return ParticleColor((red << 16) | (green << 8) | blue);
}

int grey1 = 0x555555, grey2 = 0xABABAB, grey4 = 0xD2D2D2;
int rblue1 = 0x5151FF, rblue2 = 0x0000E3, rblue3 = 0x000082, rblue4 = 0x000050;

// Nothing plays while the sound system has no channels.
bool S_IsActorPlayingSomething(AActor *, int, int)
{
	return false;
}

bool S_AreSoundsEquivalent(AActor *, const char *name1, const char *name2)
{
	return S_FindSound(name1) == S_FindSound(name2);
}

// Turns to face the other actor at once; turn and pitch limits come with the monster code.
void A_Face(AActor *self, AActor *other, angle_t, angle_t, angle_t angleoffset, angle_t, int, fixed_t)
{
	if (self != nullptr && other != nullptr)
	{
		self->angle = self->AngleTo(other) + angleoffset;
	}
}

// Without crouching yet: the way back to the body's own eye height, an eighth a tic.
fixed_t player_t::GetDeltaViewHeight() const
{
	return mo == nullptr ? 0 : (mo->ViewHeight - viewHeight) >> 3;
}

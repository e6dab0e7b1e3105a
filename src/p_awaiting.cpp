// Least bodies of the calls listed in p_awaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_awaiting.h"
#include "actor.h"
#include "r_defs.h"
#include "r_state.h"
#include "r_main.h"
#include "p_water.h"
#include "m_fixed.h"
#include "farchive.h"
#include "i_system.h"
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

// Without the aim search nothing is found: the missile flies straight.
int P_AimLineAttack(AActor *, angle_t, fixed_t, AActor **pLineTarget, int, int, AActor *, AActor *)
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

bool Trace(fixed_t x, fixed_t y, fixed_t z, sector_t *sector, fixed_t vx, fixed_t vy, fixed_t vz,
	fixed_t maxDist, DWORD, DWORD, AActor *, FTraceResults &res, DWORD, ETraceStatus (*)(FTraceResults &, void *),
	void *)
{
	res = FTraceResults();
	res.Sector = sector;
	res.X = x + FixedMul(vx, maxDist);
	res.Y = y + FixedMul(vy, maxDist);
	res.Z = z + FixedMul(vz, maxDist);
	res.Distance = maxDist;
	res.Fraction = FRACUNIT;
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

void P_SerializeACSScriptNumber(FArchive &arc, int &scriptnum, bool)
{
	arc << scriptnum;
}

void P_NoiseAlert(AActor *, AActor *, bool, int)
{
}

// No pool exists before the particle code: every request finds it exhausted, as callers expect
// of a full pool.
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

int ParticleColor(int r, int g, int b)
{
	return ParticleColor((r << 16) | (g << 8) | b);
}

int grey1, grey2, grey3, grey4, grey5, red, green, blue, yellow, black, red1, green1, blue1, yellow1, purple, purple1,
	white, rblue1, rblue2, rblue3, rblue4, orange, yorange, dred, maroon1, maroon2, blood1, blood2;

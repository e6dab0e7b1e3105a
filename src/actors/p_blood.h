// Hit effects: puffs where a hit-scan attack strikes, blood where an actor that bleeds is hurt.
// The effect actors are part of the simulation; the particle splashes beside them are only drawn.
#ifndef __P_BLOOD_H__
#define __P_BLOOD_H__

#include "basictypes.h"
#include "c_cvars.h"

class AActor;
struct PClass;
struct PalEntry;

enum EPuffFlags
{
	PUFF_HITACTOR = 1,			// an actor was hit, not a wall or plane
	PUFF_MELEE = 2,
	PUFF_TEMPORARY = 4,			// marks a spot only: no particles, no sound
	PUFF_HITACTORBLEED = 8,		// the actor hit bleeds
	PUFF_NORANDOMZ = 16,
};

// 0 puff actors; otherwise particle puffs where the class allows them.
EXTERN_CVAR(Int, cl_pufftype);
// 0 blood actors; 1 actors and particles; 2 or more particles only.
EXTERN_CVAR(Int, cl_bloodtype);

// The puff, or null. surface 3 means no particle splash.
AActor *P_SpawnPuff(AActor *source, const PClass *pufftype, fixed_t x, fixed_t y, fixed_t z,
	angle_t dir, int surface, int flags = 0, AActor *victim = nullptr);
void P_SpawnBlood(fixed_t x, fixed_t y, fixed_t z, angle_t dir, int damage, AActor *originator);
void P_BloodSplatter(fixed_t x, fixed_t y, fixed_t z, AActor *originator);
void P_BloodSplatter2(fixed_t x, fixed_t y, fixed_t z, AActor *originator);
void P_RipperBlood(AActor *mo, AActor *bleeder);
// The colour and visibility every blood actor takes from its bleeder's blood colour and the
// blood setting (invisible at 2 or more, when only particles are drawn).
void P_DressBlood(AActor *blood, PalEntry bloodcolor, int bloodtype);

#endif

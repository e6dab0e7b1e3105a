// Attacks that reach out from an actor: explosions (radius attacks).
#ifndef __P_ATTACK_H__
#define __P_ATTACK_H__

#include "c_cvars.h"
#include "name.h"
#include "actor.h"

class AActor;

// Scales the damage an actor's own explosions do to it; its pushes by the inverse.
EXTERN_CVAR(Float, splashfactor);

// Radius attack flags.
enum
{
	RADF_HURTSOURCE = 1,		// the source and the spot are hurt too
	RADF_NOBLAST = 2,			// with RADF_NODAMAGE: actors are not marked as blasted
	RADF_SOURCEISSPOT = 4,		// the spot itself is the source
	RADF_NODAMAGE = 8,			// only push (and mark as blasted)
};

// Damages and pushes every shootable actor that sees the spot within bombdistance (whole units);
// the damage falls off linearly outside fulldamagedistance. An actor without mass is damaged but
// not pushed.
void P_RadiusAttack(AActor *spot, AActor *source, int damage, int distance, FName damagetype, int flags,
	int fulldamagedistance = 0);

#endif

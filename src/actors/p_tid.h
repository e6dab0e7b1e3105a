// Thing ids: whether one is in use, finding a free one, and the nightmare respawn of monsters.
#ifndef __P_TID_H__
#define __P_TID_H__

#include "actor.h"

bool P_IsTIDUsed(int tid);
// A thing id no actor has, searched upwards from start_tid (at most limit ids; 0 for no limit),
// or, from 0, at random places; 0 when none was found.
int P_FindUniqueTID(int start_tid, int limit);
// Replaces a dead monster by a new one at its spawn spot, unless another actor stands there.
void P_NightmareRespawn(AActor *mobj);

// Teleport fog at a position record, before or after the teleport.
void P_SpawnTeleportFog(AActor *mobj, const fixedvec3 &pos, bool beforeTele, bool setTarget);

#endif

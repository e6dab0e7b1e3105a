// Thing ids and the nightmare respawn.

#include "p_tid.h"

#include <limits.h>
#include <stdlib.h>

#include "actor.h"
#include "c_dispatch.h"
#include "mapdata.h"
#include "gi.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "p_teleport.h"
#include "p_map.h"
#include "tables.h"
#include "printing.h"
#include "tflags.h"
#include "m_clampint.h"

// Finds free thing ids and brings dead monsters back. The id search walks upwards from a given id,
// or from randomly drawn ones, and asks the actors' id hash about each candidate. The respawn
// builds the new monster first, fits its height and tests the spot; the old one goes only after
// its origin, flags and tally are copied.
static FRandom pr_uniquetid("UniqueTID");

bool P_IsTIDUsed(int tid)
{
	for (AActor *probe = AActor::TIDHash[AActor::TIDHASH(tid)]; probe != nullptr; probe = probe->hashNext)
	{
		if (probe->tid == tid)
		{
			return true;
		}
	}
	return false;
}

int P_FindUniqueTID(int start_tid, int limit)
{
	if (start_tid != 0)
	{
		// The last id to try, without passing the largest integer.
		int last = (limit <= 0 || start_tid > INT_MAX - (limit - 1)) ? INT_MAX : start_tid + limit - 1;
		// The end is tested after the try, so tid never steps past INT_MAX. From 10 with limit 5,
		// last is 14 and ids 10 to 14 are tried.
		for (int tid = start_tid;; tid++)
		{
			if (tid != 0 && !P_IsTIDUsed(tid))
			{
				return tid;
			}
			if (tid >= last)
			{
				break;
			}
		}
		return 0;
	}
	if (limit < 0)
	{
		return 0;
	}
	if (limit == 0)
	{
		limit = INT_MAX;
	}
	// Each draw covers five ids, so limit 12 allows three draws.
	for (int i = 0; i < limit; i += 5)
	{
		int tid = int(pr_uniquetid.GenRand32() & 0x7FFFFFFF);
		// Zero must not reach the call below, where it would select the random branch again.
		if (tid == 0)
		{
			tid = 1;
		}
		tid = P_FindUniqueTID(tid, 5);
		if (tid != 0)
		{
			return tid;
		}
		if (i > INT_MAX - 5)
		{
			break;
		}
	}
	return 0;
}

CCMD(utid)
{
	int start = argv.argc() > 1 ? ClampedDigits(argv[1]) : 0;
	int limit = argv.argc() > 2 ? ClampedDigits(argv[2]) : 0;
	Printf("%d\n", P_FindUniqueTID(start, limit < 0 ? 0 : limit));
}

// Holds the actor between its floor and its ceiling.
static void ClampHeight(AActor *mo)
{
	if (mo->z < mo->floorz)
	{
		mo->z = mo->floorz;
	}
	// The ceiling wins in a gap that is too low: floor 0, ceiling 40 and height 56 give z -16.
	if (mo->Top() > mo->ceilingz)
	{
		mo->z = mo->ceilingz - mo->height;
	}
}

void P_NightmareRespawn(AActor *mobj)
{
	// Counted before the spot is tested, so a blocked attempt also counts towards the skill's
	// limit.
	mobj->respawnTally++;
	AActor *def = mobj->GetDefault();
	fixed_t z = (def->flags & MF_SPAWNCEILING) ? SPAWNZ_CEILING
		: (def->flags2 & MF2_SPAWNFLOAT) ? SPAWNZ_FLOATRANDOM : SPAWNZ_FLOOR;

	AActor *mo = AActor::StaticSpawn(mobj->GetClass(), mobj->OriginPos[0], mobj->OriginPos[1], z, NO_REPLACE, true);
	if (mo == nullptr)
	{
		return;
	}
	if (z == SPAWNZ_FLOOR)
	{
		mo->z += mobj->OriginPos[2];
		ClampHeight(mo);
	}
	else if (z == SPAWNZ_CEILING)
	{
		mo->z -= mobj->OriginPos[2];
	}
	P_FindFloorCeiling(mo, 14);
	if (z == SPAWNZ_FLOOR)
	{
		ClampHeight(mo);
	}

	// Only other actors block: a monster standing on the spot keeps the dead one dead for now.
	if (!P_CheckPosition(mo, mo->x, mo->y, true))
	{
		mo->ClearCounters();
		mo->Destroy();
		return;
	}

	mo->OriginPos[0] = mobj->OriginPos[0];
	mo->OriginPos[1] = mobj->OriginPos[1];
	mo->OriginPos[2] = mobj->OriginPos[2];
	mo->OriginAngle = mobj->OriginAngle;
	mo->SpawnFlags = mobj->SpawnFlags & ~DWORD(MTF_DORMANT);
	// Rounds down to eighths of a turn: 100 / 45 is 2, which gives 90 degrees.
	mo->angle = ANGLE_45 * (mobj->OriginAngle / 45);
	mo->HandleSpawnFlags();
	mo->reactiontime = 18;
	mo->CopyFriendliness(mobj, false);
	mo->Translation = mobj->Translation;
	// Carried over so that the limit holds across successive respawns.
	mo->respawnTally = mobj->respawnTally;
	mo->TicStartZ = mo->z;

	P_SpawnTeleportFog(mobj, mobj->x, mobj->y, mobj->z + gameinfo.TelefogHeight, true, true);
	P_SpawnTeleportFog(mo, mobj->OriginPos[0], mobj->OriginPos[1], mo->z + gameinfo.TelefogHeight, false, true);
	mobj->Destroy();
}

void P_SpawnTeleportFog(AActor *mobj, const fixedvec3 &pos, bool beforeTele, bool setTarget)
{
	P_SpawnTeleportFog(mobj, pos.x, pos.y, pos.z, beforeTele, setTarget);
}

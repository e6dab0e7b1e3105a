// Sector height changes: bringing the actors that touch a moved floor or ceiling into line,
// pushing stacked actors along and crushing what does not fit.

#include "actor.h"
#include "d_player.h"
#include "g_level.h"
#include "m_bbox.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_3dfloors.h"
#include "p_water.h"
#include "p_effect.h"
#include "p_blood.h"
#include "p_map.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "s_sound.h"
#include "dobjtype.h"
#include "palentry.h"
#include "tarray.h"
#include "tflags.h"

// Brings the actors touching a sector into line after its floor or ceiling has moved.
// P_ChangeSector picks a callback for the plane and direction, and StableScan runs it on the
// actors in the sector's touching list. The callback refreshes the actor's floor and ceiling, may
// move it, and may shift stacked neighbours recursively through P_PushUp or P_PushDown; P_DoCrunch
// deals with those that do not fit. One FChangePosition carries the request and gathers the
// result, while the intersectors array serves as a shared stack for the recursion. The planes must
// already be at their new heights when the work starts.
static FRandom pr_crunch("DoCrunch");

namespace
{

struct FChangePosition
{
	sector_t *sector;
	int moveamt;
	int crushchange;
	bool nofit;
	bool movemidtex;
};

typedef void (*ChangeCallback)(AActor *thing, FChangePosition *cpos);

// The callbacks clear it before a push. Each recursion level appends its finds and handles only
// its own index range, and entries are read by index because a deeper push may reallocate the
// array.
TArray<AActor *> intersectors;

// Everything that may be pushed along by another: solid, not a pickup, passable or a monster.
bool CanBePushedAlong(const AActor *actor, const AActor *thing)
{
	return thing->intersects(actor) && (thing->flags & MF_SOLID) && !(thing->flags & MF_SPECIAL)
		&& (!(thing->flags & MF_CORPSE) || (actor->flags & MF_ICECORPSE)) && thing != actor
		&& (((actor->flags2 | thing->flags2) & MF2_CANPASS) || ((actor->flags3 | thing->flags3) & MF3_ISMONSTER));
}

void P_FindAboveIntersectors(AActor *actor)
{
	if ((actor->flags & MF_NOCLIP) || !(actor->flags & MF_SOLID))
	{
		return;
	}
	FBlockThingsIterator it(FBoundingBox(actor->X(), actor->Y(), actor->radius));
	while (AActor *thing = it.Next())
	{
		// Both ends are inclusive: with the mover reaching from 0 to 56, an actor standing exactly
		// at 56 is found, one at 57 is not.
		if (CanBePushedAlong(actor, thing) && thing->Z() >= actor->Z() && thing->Z() <= actor->Top())
		{
			intersectors.Push(thing);
		}
	}
}

void P_FindBelowIntersectors(AActor *actor)
{
	if ((actor->flags & MF_NOCLIP) || !(actor->flags & MF_SOLID))
	{
		return;
	}
	FBlockThingsIterator it(FBoundingBox(actor->X(), actor->Y(), actor->radius));
	while (AActor *thing = it.Next())
	{
		if (CanBePushedAlong(actor, thing) && thing->Top() > actor->Z() && thing->Top() <= actor->Top())
		{
			intersectors.Push(thing);
		}
	}
}

bool P_AdjustFloorCeil(AActor *thing, FChangePosition *cpos)
{
	ActorFlags2 flags2 = thing->flags2 & MF2_CANPASS;
	FCheckPosition tm;
	tm.byMonsterMove = (thing->flags2 & MF2_CANPASS) && (thing->flags3 & MF3_ISMONSTER);
	if (cpos->movemidtex)
	{
		thing->flags2 |= MF2_CANPASS;
	}
	bool isgood = P_CheckPosition(thing, thing->X(), thing->Y(), tm);
	P_TakeFloorAndCeiling(thing, tm);
	// Restores this one bit alone, so changes the check made to other flags survive.
	thing->flags2 = (thing->flags2 & ~MF2_CANPASS) | flags2;
	return isgood;
}

void P_DoCrunch(AActor *thing, FChangePosition *cpos)
{
	if (thing == nullptr || cpos == nullptr || !thing->Grind(true))
	{
		return;
	}
	cpos->nofit = true;
	// Damage falls on every fourth tic only: at maptime 8, not at 9, 10 or 11. The failure to fit
	// is recorded before this, whether or not damage follows.
	if (cpos->crushchange <= 0 || (level.maptime & 3))
	{
		return;
	}
	int dealt = P_DamageMobj(thing, nullptr, nullptr, cpos->crushchange, NAME_Crush, 0);
	if (thing->flags2 & (MF2_INVULNERABLE | MF2_DORMANT))
	{
		return;
	}
	if (!(thing->flags & MF_NOBLOOD))
	{
		PalEntry bloodcolor = thing->GetBloodColor();
		const PClass *bloodcls = thing->GetBloodType();
		P_TraceBleed(dealt > 0 ? dealt : cpos->crushchange, thing);
		fixed_t midz = thing->Z() + thing->height / 2;
		if (bloodcls != nullptr)
		{
			AActor *mo = Spawn(bloodcls, thing->X(), thing->Y(), midz, ALLOW_REPLACE);
			if (mo != nullptr)
			{
				mo->velx = pr_crunch.Random2() << 12;
				mo->vely = pr_crunch.Random2() << 12;
				P_DressBlood(mo, bloodcolor, cl_bloodtype);
			}
		}
		// The splash is only drawn: its direction comes from the unsynced stream.
		angle_t an = angle_t(M_Random() - 128) << 24;
		if (cl_bloodtype >= 1)
		{
			P_DrawSplash2(32, thing->X(), thing->Y(), midz, an, 2, bloodcolor);
		}
	}
	if (int(thing->CrushPainSound) != 0 && !S_GetSoundPlayingInfo(thing, thing->CrushPainSound))
	{
		S_Sound(thing, CHAN_VOICE, thing->CrushPainSound, 1, ATTN_NORM);
	}
}

// Returns 0 if everything fits, 1 if the thing itself meets its ceiling, 2 if an actor above
// cannot be moved out of the way. PIT_FloorRaise treats 1 and 2 differently.
int P_PushUp(AActor *thing, FChangePosition *cpos)
{
	unsigned firstintersect = intersectors.Size();
	if (thing->Top() > thing->ceilingz)
	{
		return 1;
	}
	if (thing->flags2 & MF2_THRUACTORS)
	{
		return 0;
	}
	P_FindAboveIntersectors(thing);
	unsigned lastintersect = intersectors.Size();
	for (unsigned i = firstintersect; i < lastintersect; i++)
	{
		AActor *intersect = intersectors[i];
		if (((thing->flags6 & MF6_THRUSPECIES) && thing->GetSpecies() == intersect->GetSpecies())
			|| ((thing->flags & MF_MISSILE) && (intersect->flags2 & MF2_REFLECTIVE) && (intersect->flags7 & MF7_THRUREFLECT)))
		{
			continue;
		}
		// A monster can be pushed whatever its mass, but any other actor must not outweigh the
		// pusher. Bridges and actors without MF2_CANPASS stay put.
		if (!(intersect->flags2 & MF2_CANPASS) || (!(intersect->flags3 & MF3_ISMONSTER) && intersect->Mass > thing->Mass)
			|| (intersect->flags4 & MF4_ACTLIKEBRIDGE))
		{
			return 2;
		}
		fixed_t oldz = intersect->Z();
		P_AdjustFloorCeil(intersect, cpos);
		// The extra 1 is the smallest fixed-point step, enough to leave the inclusive range of
		// P_FindAboveIntersectors.
		intersect->SetZ(thing->Top() + 1);
		if (P_PushUp(intersect, cpos))
		{
			// A failed push crushes this actor, puts it back and returns 2, so the blocked actors
			// of a stack are crushed one after another as the recursion unwinds.
			P_DoCrunch(intersect, cpos);
			intersect->SetZ(oldz);
			return 2;
		}
	}
	return 0;
}

// Mirrors P_PushUp: 1 means the thing has reached its floor, 2 that an actor below blocks it.
int P_PushDown(AActor *thing, FChangePosition *cpos)
{
	unsigned firstintersect = intersectors.Size();
	if (thing->Z() <= thing->floorz)
	{
		return 1;
	}
	P_FindBelowIntersectors(thing);
	unsigned lastintersect = intersectors.Size();
	for (unsigned i = firstintersect; i < lastintersect; i++)
	{
		AActor *intersect = intersectors[i];
		if (!(intersect->flags2 & MF2_CANPASS) || (!(intersect->flags3 & MF3_ISMONSTER) && intersect->Mass > thing->Mass)
			|| (intersect->flags4 & MF4_ACTLIKEBRIDGE))
		{
			return 2;
		}
		fixed_t oldz = intersect->Z();
		P_AdjustFloorCeil(intersect, cpos);
		if (oldz > thing->Z() - intersect->height)
		{
			intersect->SetZ(thing->Z() - intersect->height);
			if (P_PushDown(intersect, cpos))
			{
				P_DoCrunch(intersect, cpos);
				intersect->SetZ(oldz);
				return 2;
			}
		}
	}
	return 0;
}

// A player's eye follows its body.
void FollowWithView(AActor *thing, fixed_t oldz)
{
	if (IsPlayerBody(thing))
	{
		thing->player->viewZ += thing->Z() - oldz;
	}
}

void PIT_FloorDrop(AActor *thing, FChangePosition *cpos)
{
	fixed_t oldfloorz = thing->floorz;
	fixed_t oldz = thing->Z();
	P_AdjustFloorCeil(thing, cpos);
	if (oldfloorz == thing->floorz || (thing->flags4 & MF4_ACTLIKEBRIDGE))
	{
		return;
	}
	if (thing->velz == 0 && (!(thing->flags & MF_NOGRAVITY) || (thing->Z() == oldfloorz && !(thing->flags & MF_NOLIFTDROP))))
	{
		// Without MF5_MOVEWITHSECTOR, an actor under gravity is carried down only if it stood
		// close to the old floor: after a drop of 4 units a gap of 4 passes. Without
		// SECF_FLOORDROP, a step of 9 units or more leaves it to fall by itself.
		if ((thing->flags & MF_NOGRAVITY) || (thing->flags5 & MF5_MOVEWITHSECTOR)
			|| (((cpos->sector->Flags & SECF_FLOORDROP) || cpos->moveamt < 9 * FRACUNIT)
				&& thing->Z() - thing->floorz <= cpos->moveamt))
		{
			thing->SetZ(thing->floorz);
			P_CheckFakeFloorTriggers(thing, oldz);
		}
	}
	else if (thing->Z() != oldfloorz && !(thing->flags & MF_NOLIFTDROP))
	{
		if ((thing->flags & MF_NOGRAVITY) && (thing->flags6 & MF6_RELATIVETOFLOOR))
		{
			thing->AddZ(thing->floorz - oldfloorz);
			P_CheckFakeFloorTriggers(thing, oldz);
		}
	}
	FollowWithView(thing, oldz);
}

void PIT_FloorRaise(AActor *thing, FChangePosition *cpos)
{
	fixed_t oldfloorz = thing->floorz;
	fixed_t oldz = thing->Z();
	P_AdjustFloorCeil(thing, cpos);
	if (oldfloorz == thing->floorz)
	{
		return;
	}
	if (thing->Z() > thing->floorz)
	{
		if (!((thing->flags & MF_NOGRAVITY) && (thing->flags6 & MF6_RELATIVETOFLOOR)))
		{
			return;
		}
		intersectors.Clear();
		thing->AddZ(thing->floorz - oldfloorz);
	}
	else
	{
		if (thing->flags4 & MF4_ACTLIKEBRIDGE)
		{
			cpos->nofit = true;
			return;
		}
		intersectors.Clear();
		thing->SetZ(thing->floorz);
	}
	switch (P_PushUp(thing, cpos))
	{
	default:
		P_CheckFakeFloorTriggers(thing, oldz);
		break;
	case 1:
		P_DoCrunch(thing, cpos);
		P_CheckFakeFloorTriggers(thing, oldz);
		break;
	// Blocked by another actor, the thing goes back to its old height; in case 1 it keeps the
	// raised one.
	case 2:
		P_DoCrunch(thing, cpos);
		thing->SetZ(oldz);
		break;
	}
	FollowWithView(thing, oldz);
}

void PIT_CeilingLower(AActor *thing, FChangePosition *cpos)
{
	fixed_t oldz = thing->Z();
	// Must be read before P_AdjustFloorCeil replaces floorz.
	bool onfloor = thing->Z() <= thing->floorz;
	P_AdjustFloorCeil(thing, cpos);
	if (thing->Top() > thing->ceilingz)
	{
		if (thing->flags4 & MF4_ACTLIKEBRIDGE)
		{
			cpos->nofit = true;
			return;
		}
		intersectors.Clear();
		fixed_t newz = thing->ceilingz - thing->height;
		// Never below the floor: with floor 0, ceiling 40 and height 56, -16 becomes 0. P_PushDown
		// then returns 1 at once and the actor goes to P_DoCrunch.
		thing->SetZ(newz < thing->floorz ? thing->floorz : newz);
		if (P_PushDown(thing, cpos) != 0)
		{
			if (onfloor)
			{
				thing->SetZ(thing->floorz);
			}
			P_DoCrunch(thing, cpos);
		}
		P_CheckFakeFloorTriggers(thing, oldz);
	}
	FollowWithView(thing, oldz);
}

void PIT_CeilingRaise(AActor *thing, FChangePosition *cpos)
{
	bool isgood = P_AdjustFloorCeil(thing, cpos);
	fixed_t oldz = thing->Z();
	if (thing->flags4 & MF4_ACTLIKEBRIDGE)
	{
		return;
	}
	// Frees an actor squeezed below its floor with its top at the old ceiling. With the floor at 0
	// and the ceiling raised from 40 to 48, an actor 56 tall at -16 is set to 0, then lowered to
	// -8 to fit.
	if (thing->Z() < thing->floorz && thing->Top() >= thing->ceilingz - cpos->moveamt
		&& !(thing->flags & MF_NOLIFTDROP))
	{
		thing->SetZ(thing->floorz);
		if (thing->Top() > thing->ceilingz)
		{
			thing->SetZ(thing->ceilingz - thing->height);
		}
		P_CheckFakeFloorTriggers(thing, oldz);
	}
	else if ((thing->flags2 & MF2_CANPASS) && !isgood && thing->Top() < thing->ceilingz)
	{
		AActor *onmobj;
		if (!P_TestMobjZ(thing, true, &onmobj) && onmobj->Z() <= thing->Z())
		{
			fixed_t a = thing->ceilingz - thing->height, b = onmobj->Top();
			// Steps onto the actor underneath, but no higher than the ceiling allows.
			thing->SetZ(a < b ? a : b);
		}
	}
	FollowWithView(thing, oldz);
}

// Runs the callbacks on every actor touching the sector, restarting from the head after each,
// since a callback may move actors and so change the list anywhere.
void StableScan(sector_t *sector, ChangeCallback first, ChangeCallback second, FChangePosition *cpos)
{
	for (msecnode_t *n = sector->touching_thinglist; n != nullptr; n = n->m_snext)
	{
		n->visited = false;
	}
	while (true)
	{
		msecnode_t *n = sector->touching_thinglist;
		while (n != nullptr && n->visited)
		{
			n = n->m_snext;
		}
		if (n == nullptr)
		{
			break;
		}
		// Marked before the callbacks run, since they may unlink the node.
		n->visited = true;
		AActor *thing = n->m_thing;
		if (!(thing->flags & MF_NOBLOCKMAP) || (thing->flags5 & MF5_MOVEWITHSECTOR))
		{
			first(thing, cpos);
			if (second != nullptr)
			{
				second(thing, cpos);
			}
		}
	}
}

}

// A floorOrCeil of 0 means the floor, 1 the ceiling and 2 both, and the sign of amt gives the
// direction. The result is true when some actor did not fit.
bool P_ChangeSector(sector_t *sector, int crunch, int amt, int floorOrCeil, bool isreset)
{
	FChangePosition cpos;
	cpos.nofit = false;
	cpos.crushchange = crunch;
	cpos.moveamt = abs(amt);
	cpos.movemidtex = false;
	cpos.sector = sector;

	if (sector->e != nullptr && sector->e->XFloor.attached.Size() > 0)
	{
		// For attached sectors the planes swap roles: the top of a 3D floor is the ceiling of its
		// control sector, so a rising ceiling here acts as a rising floor there.
		ChangeCallback swapped = floorOrCeil == 1 ? (amt >= 0 ? PIT_FloorRaise : PIT_FloorDrop)
			: (amt >= 0 ? PIT_CeilingRaise : PIT_CeilingLower);
		for (sector_t *sec : sector->e->XFloor.attached)
		{
			P_Recalculate3DFloors(sec);
			if (sec->heightsec == sector)
			{
				continue;
			}
			StableScan(sec, swapped, nullptr, &cpos);
		}
	}
	P_Recalculate3DFloors(sector);

	ChangeCallback first, second = nullptr;
	switch (floorOrCeil)
	{
	case 0:
		first = amt < 0 ? PIT_FloorDrop : PIT_FloorRaise;
		break;
	case 1:
		first = amt < 0 ? PIT_CeilingLower : PIT_CeilingRaise;
		break;
	case 2:
		first = amt < 0 ? PIT_FloorDrop : PIT_FloorRaise;
		// Each actor gets the floor callback first, then the ceiling one, within the same scan.
		second = amt < 0 ? PIT_CeilingLower : PIT_CeilingRaise;
		cpos.movemidtex = true;
		break;
	default:
		return false;
	}
	StableScan(sector, first, second, &cpos);

	if (!cpos.nofit && !isreset && sector->e != nullptr)
	{
		for (sector_t *sec : sector->e->FakeFloor.Sectors)
		{
			for (msecnode_t *n = sec->touching_thinglist; n != nullptr; n = n->m_snext)
			{
				n->visited = false;
			}
			for (msecnode_t *n = sec->touching_thinglist; n != nullptr; n = n->m_snext)
			{
				// Actors that merely touch the sector but have their own Sector elsewhere are
				// passed over.
				if (!n->visited && n->m_thing->Sector == sec)
				{
					n->visited = true;
					n->m_thing->UpdateWaterLevel(n->m_thing->Z(), false);
					P_CheckFakeFloorTriggers(n->m_thing, n->m_thing->Z() - amt);
				}
			}
		}
	}
	return cpos.nofit;
}

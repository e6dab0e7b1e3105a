// The generic actions that give and take inventory: to and from self, a selected actor, the target,
// children and siblings, the area gift, weapon selection and drops. A gift is a fresh item offered
// through the normal pickup path, so every pickup rule applies to it.

#include <climits>
#include <math.h>
#include <stdint.h>

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "dthinker.h"
#include "p_maputl.h"
#include "p_sight.h"
#include "templates.h"

// Offers a fresh item of the class to the receiver: amount items (a health item's own amount times
// amount). True when the receiver took it; a refused item is destroyed at once.
static bool GiveFreshItem(AActor *receiver, const PClass *mi, int amount)
{
	// The class comes from a script parameter and may be anything, so descent from AInventory has
	// to be established before the static_cast below.
	if (mi == nullptr || !mi->IsDescendantOf(RUNTIME_CLASS(AInventory)))
	{
		return false;
	}
	// NO_REPLACE spawns exactly the class asked for, without applying class replacements. The
	// position does not matter, as the item is either picked up or destroyed before this function
	// returns.
	AInventory *item = static_cast<AInventory *>(AActor::StaticSpawn(mi, 0, 0, 0, NO_REPLACE));
	if (item == nullptr)
	{
		return false;
	}
	if (item->IsKindOf(RUNTIME_CLASS(AHealth)))
	{
		// A large count saturates: a wrapped product would give a negative amount of health.
		int64_t total = int64_t(item->Amount) * amount;
		// An item worth 25 health given 3 times becomes 75. With an amount of 200000000 the
		// product of 5000000000 is held at 2147483647.
		item->Amount = int(clamp<int64_t>(total, INT_MIN, INT_MAX));
	}
	else
	{
		item->Amount = amount;
	}
	item->flags |= MF_DROPPED;
	item->ClearCounters();
	// The item must be fully set up before this call and left alone after a success, because a
	// pickup may use it up.
	if (!item->CallTryPickup(receiver))
	{
		item->Destroy();
		return false;
	}
	return true;
}


// The parameters are evaluated for self, the actor running the action, but the selector is applied
// to origin. For A_GiveToTarget a selector that means "target" therefore picks the target's own
// target.
static void DoGiveInventory(AActor *origin, AActor *self, int ParameterIndex, StateCallData *statecall)
{
	const PClass *mi = EvalExpressionClass(ParameterIndex, self);
	int amount = EvalExpressionI(ParameterIndex + 1, self);
	int ptr = EvalExpressionI(ParameterIndex + 2, self);

	AActor *receiver = COPY_AAPTR(origin, ptr);
	if (receiver == nullptr)
	{
		return;
	}
	// An amount of 0 means one item, as it does in the other giving actions.
	SetActionResult(statecall, GiveFreshItem(receiver, mi, amount != 0 ? amount : 1));
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_GiveInventory)
{
	DoGiveInventory(self, self, ParameterIndex, statecall);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_GiveToTarget)
{
	DoGiveInventory(self->target, self, ParameterIndex, statecall);
}

// The parameters are evaluated once, before the loop, so a random amount is drawn a single time
// and is the same for each relative.
static void DoGiveToRelatives(AActor *self, int ParameterIndex, StateCallData *statecall, bool siblings)
{
	const PClass *mi = EvalExpressionClass(ParameterIndex, self);
	int amount = EvalExpressionI(ParameterIndex + 1, self);
	if (amount == 0)
	{
		amount = 1;
	}
	ForEachRelative(self, siblings, [&](AActor *mo) { SetActionResult(statecall, GiveFreshItem(mo, mi, amount)); });
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_GiveToChildren)
{
	DoGiveToRelatives(self, ParameterIndex, statecall, false);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_GiveToSiblings)
{
	DoGiveToRelatives(self, ParameterIndex, statecall, true);
}

// A bit of the third parameter of the taking actions, handed on to TakeInventory as a bool.
enum { TIF_NOTAKEINFINITE = 1 };

// Counterpart of DoGiveInventory with the same split between self and origin. An amount of 0 is
// not turned into 1 here but goes to TakeInventory unchanged.
static void DoTakeInventory(AActor *origin, AActor *self, int ParameterIndex, StateCallData *statecall, bool usepointer)
{
	const PClass *item = EvalExpressionClass(ParameterIndex, self);
	int amount = EvalExpressionI(ParameterIndex + 1, self);
	int flags = EvalExpressionI(ParameterIndex + 2, self);

	if (item == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	AActor *owner = origin;
	// Only the forms that act on self or the target read a fourth parameter as selector. For
	// children and siblings the relative itself is the owner.
	if (usepointer)
	{
		int ptr = EvalExpressionI(ParameterIndex + 3, self);
		owner = COPY_AAPTR(origin, ptr);
	}
	if (owner == nullptr)
	{
		return;
	}
	SetActionResult(statecall, owner->TakeInventory(item, amount, true, (flags & TIF_NOTAKEINFINITE) != 0));
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_TakeInventory)
{
	DoTakeInventory(self, self, ParameterIndex, statecall, true);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_TakeFromTarget)
{
	DoTakeInventory(self->target, self, ParameterIndex, statecall, true);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_TakeFromChildren)
{
	// DoTakeInventory evaluates the parameters itself, so unlike in the giving forms a random
	// amount is drawn anew for each relative.
	ForEachRelative(self, false, [&](AActor *mo) { DoTakeInventory(mo, self, ParameterIndex, statecall, false); });
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_TakeFromSiblings)
{
	ForEachRelative(self, true, [&](AActor *mo) { DoTakeInventory(mo, self, ParameterIndex, statecall, false); });
}

//==========================================================================
//
// The area gift
//
//==========================================================================

enum
{
	RGF_GIVESELF = 1,
	RGF_PLAYERS = 1 << 1,
	RGF_MONSTERS = 1 << 2,
	RGF_OBJECTS = 1 << 3,
	RGF_VOODOO = 1 << 4,
	RGF_CORPSES = 1 << 5,
	RGF_NOTARGET = 1 << 6,
	RGF_NOTRACER = 1 << 7,
	RGF_NOMASTER = 1 << 8,
	RGF_CUBE = 1 << 9,
	RGF_NOSIGHT = 1 << 10,
	RGF_MISSILES = 1 << 11,
	RGF_INCLUSIVE = 1 << 12,
	RGF_ITEMS = 1 << 13,
	RGF_KILLED = 1 << 14,
	RGF_EXFILTER = 1 << 15,
	RGF_EXSPECIES = 1 << 16,
	RGF_EITHER = 1 << 17,
};

// Decides whether one actor gets the gift, in this order: projectile and self rules, class and
// species, pointer exclusions, kind, distance, sight. The return value tells whether the item was
// accepted, not merely whether the actor qualified.
static bool DoRadiusGive(AActor *self, AActor *thing, const PClass *item, int amount, fixed_t distance, int flags,
	const PClass *filter, FName species, fixed_t mindist)
{
	bool doPass = false;
	if (flags & RGF_MISSILES)
	{
		// The class defaults are checked too, so a projectile whose own flag has been cleared, as
		// happens when it explodes, still counts.
		if ((thing->flags & MF_MISSILE) || (GetDefaultByType(thing->GetClass())->flags & MF_MISSILE))
		{
			doPass = true;
		}
	}
	if (thing == self)
	{
		if (!(flags & RGF_GIVESELF))
		{
			return false;
		}
	}
	else if ((thing->flags & MF_MISSILE) && !doPass)
	{
		return false;
	}

	if (thing != self)
	{
		// The inequality works as a switch: without RGF_EXFILTER only the exact filter class
		// passes, with it everything but that class. Subclasses do not count as the class. The
		// species test below works alike.
		bool cls = filter == nullptr || ((thing->GetClass() == filter) != ((flags & RGF_EXFILTER) != 0));
		bool spec = species == NAME_None || ((thing->GetSpecies() == species) != ((flags & RGF_EXSPECIES) != 0));
		// An omitted filter or species counts as passed. With RGF_EITHER one pass is enough, so
		// that flag narrows the choice only when both are given.
		if ((flags & RGF_EITHER) ? !(cls || spec) : !(cls && spec))
		{
			return false;
		}
		if (flags & (RGF_NOTARGET | RGF_NOTRACER | RGF_NOMASTER))
		{
			// Each test fails only if its bit is set and the actor is that pointer. Normally one
			// failure excludes the actor; with RGF_INCLUSIVE it takes all three, so all three bits
			// must be set and the actor must be target, tracer and master at once.
			bool passT = !((flags & RGF_NOTARGET) && thing == self->target);
			bool passR = !((flags & RGF_NOTRACER) && thing == self->tracer);
			bool passM = !((flags & RGF_NOMASTER) && thing == self->master);
			bool pass = (flags & RGF_INCLUSIVE) ? (passT || passR || passM) : (passT && passR && passM);
			if (!pass)
			{
				return false;
			}
		}
	}

	bool selfPass = (flags & RGF_GIVESELF) && thing == self;
	bool corpsePass = (flags & RGF_CORPSES) && (thing->flags & MF_CORPSE);
	bool killedPass = (flags & RGF_KILLED) && (thing->flags6 & MF6_KILLED);
	bool monsterPass = (flags & RGF_MONSTERS) && (thing->flags3 & MF3_ISMONSTER);
	bool objectPass = (flags & RGF_OBJECTS) && thing->player == nullptr && !(thing->flags3 & MF3_ISMONSTER)
		&& ((thing->flags & MF_SHOOTABLE) || (thing->flags6 & MF6_VULNERABLE));
	// A player's real body is the actor that player->mo points to. Another actor linked to the
	// same player counts as a voodoo doll and needs its own flag.
	bool playerPass = (flags & RGF_PLAYERS) && thing->player != nullptr && thing->player->mo == thing;
	bool voodooPass = (flags & RGF_VOODOO) && thing->player != nullptr && thing->player->mo != thing;
	bool itemPass = (flags & RGF_ITEMS) && thing->IsKindOf(RUNTIME_CLASS(AInventory));

	// A dead actor does not qualify as monster, object, player or voodoo doll alone. A dead
	// monster is refused with RGF_MONSTERS, but passes with RGF_CORPSES added if it has MF_CORPSE.
	// Self is exempt.
	if (thing != self && (monsterPass || objectPass || playerPass || voodooPass) && thing->health <= 0
		&& !corpsePass && !killedPass)
	{
		return false;
	}
	if (!(selfPass || corpsePass || killedPass || monsterPass || objectPass || playerPass || voodooPass || itemPass
		|| doPass))
	{
		return false;
	}

	double dx = double(thing->X() - self->X());
	double dy = double(thing->Y() - self->Y());
	// Measures between the vertical middles of both actors. On the same floor, heights of 56 and
	// 16 give a dz of 20.
	double dz = double(thing->Z() - self->Z()) + (double(thing->height) - double(self->height)) / 2;
	double dist = distance, mind = mindist;
	if (flags & RGF_CUBE)
	{
		if (fabs(dx) > dist || fabs(dy) > dist || fabs(dz) > dist)
		{
			return false;
		}
		// The inner limit is a cube as well: an actor is too near only if all three axes lie
		// inside it. With a mindist of 64 an offset of (50, 50, 50) is refused, while (100, 0, 0)
		// passes.
		if (mind != 0 && mind > fabs(dx) && mind > fabs(dy) && mind > fabs(dz))
		{
			return false;
		}
	}
	else
	{
		// Comparing squares saves a square root. The math is in double because the square of a
		// fixed-point distance soon outgrows 32 bits.
		double len2 = dx * dx + dy * dy + dz * dz;
		if (len2 > dist * dist)
		{
			return false;
		}
		if (mind != 0 && mind * mind > len2)
		{
			return false;
		}
	}
	// Left until last because tracing a line of sight costs far more than the tests above.
	if (!(flags & RGF_NOSIGHT) && !P_CheckSight(thing, self, SIGHT_IGNOREINVISIBILITY | SIGHT_IGNOREWATER))
	{
		return false;
	}
	return GiveFreshItem(thing, item, amount);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RadiusGive)
{
	const PClass *item = EvalExpressionClass(ParameterIndex, self);
	fixed_t distance = EvalExpressionFix(ParameterIndex + 1, self);
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	int amount = EvalExpressionI(ParameterIndex + 3, self);
	const PClass *filter = EvalExpressionClass(ParameterIndex + 4, self);
	FName species = EvalExpressionName(ParameterIndex + 5, self);
	fixed_t mindist = EvalExpressionFix(ParameterIndex + 6, self);

	const int kinds = RGF_GIVESELF | RGF_PLAYERS | RGF_MONSTERS | RGF_OBJECTS | RGF_VOODOO | RGF_CORPSES | RGF_MISSILES;
	if (item == nullptr || !(flags & kinds) || distance <= 0 || mindist >= distance)
	{
		SetActionResult(statecall, false);
		return;
	}
	if (amount == 0)
	{
		amount = 1;
	}
	bool given = false;
	// Projectiles are commonly kept out of the blockmap, so a blockmap search would miss them.
	// With this flag every actor is visited and DoRadiusGive alone limits the range.
	if (flags & RGF_MISSILES)
	{
		TThinkerIterator<AActor> it;
		// The actors are collected before anything is given. Each gift spawns an item and may
		// destroy actors, which would alter the list while the iterator is still walking it.
		TArray<AActor *> all;
		AActor *thing;
		while ((thing = it.Next()) != nullptr)
		{
			all.Push(thing);
		}
		for (unsigned i = 0; i < all.Size(); ++i)
		{
			// An earlier gift in this loop may have marked a collected actor for destruction.
			if (!(all[i]->ObjectFlags & OF_EuthanizeMe)
				&& DoRadiusGive(self, all[i], item, amount, distance, flags, filter, species, mindist))
			{
				given = true;
			}
		}
	}
	else
	{
		// The box only preselects: with a distance of 128 it includes an actor at offset (120,
		// 120), about 170 away, which DoRadiusGive refuses unless RGF_CUBE is set.
		FBlockThingsIterator it(FBoundingBox(self->X(), self->Y(), distance));
		TArray<AActor *> near;
		while (AActor *thing = it.Next())
		{
			near.Push(thing);
		}
		for (unsigned i = 0; i < near.Size(); ++i)
		{
			if (!(near[i]->ObjectFlags & OF_EuthanizeMe)
				&& DoRadiusGive(self, near[i], item, amount, distance, flags, filter, species, mindist))
			{
				given = true;
			}
		}
	}
	SetActionResult(statecall, given);
}

//==========================================================================
//
// Weapons and drops
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SelectWeapon)
{
	const PClass *cls = EvalExpressionClass(ParameterIndex, self);

	if (cls == nullptr || self->player == nullptr)
	{
		SetActionResult(statecall, false);
		return;
	}
	AInventory *item = self->FindInventory(cls);
	// The class need not be a weapon, so the item's type is checked before the cast.
	if (item == nullptr || !item->IsKindOf(RUNTIME_CLASS(AWeapon)))
	{
		SetActionResult(statecall, false);
		return;
	}
	AWeapon *weapon = static_cast<AWeapon *>(item);
	// Only requests the change through nextWeapon. If the weapon is already the held one,
	// nextWeapon keeps its value.
	if (self->player->heldWeapon != weapon)
	{
		self->player->nextWeapon = weapon;
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DropInventory)
{
	const PClass *drop = EvalExpressionClass(ParameterIndex, self);
	if (drop == nullptr)
	{
		return;
	}
	AInventory *inv = self->FindInventory(drop);
	// If self carries no such item, nothing is dropped.
	if (inv != nullptr)
	{
		self->DropInventory(inv);
	}
}

// What the generic action modules share: their named random streams, the conversions of their
// parameters, and the tests of where an action runs. Only the action modules include it.
#ifndef __THINGDEF_CODEPTR_H__
#define __THINGDEF_CODEPTR_H__

#include "dthinker.h"
#include <stdint.h>

#include "actor.h"
#include "info.h"
#include "m_random.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "tarray.h"

class AWeapon;

// The generic actions' streams; savegames know them by these names.
extern FRandom pr_cajump;			// "CustomJump"
extern FRandom pr_camelee;			// "CustomMelee"
extern FRandom pr_cabullet;			// "CustomBullet"
extern FRandom pr_cwbullet;			// "CustomWpBullet"
extern FRandom pr_cwpunch;			// "CustomWpPunch"
extern FRandom pr_grenade;			// "ThrowGrenade"
extern FRandom pr_crailgun;			// "CustomRailgun"
extern FRandom pr_spawndebris;		// "SpawnDebris"
extern FRandom pr_spawnitemex;		// "SpawnItemEx"
extern FRandom pr_burst;			// "Burst"
extern FRandom pr_monsterrefire;	// "MonsterRefire"
extern FRandom pr_teleport;			// "A_Teleport"
extern FRandom pr_seekermissile;	// "SeekerMissile"

// Degrees as a binary angle: the 64-bit truncation of degrees * 2^30 / 90, its low 32 bits (so
// negative angles wrap to the top of the range). Pitches and fields of view convert the same way.
inline angle_t DegreesToAngle(double degrees)
{
	double v = degrees * 1073741824.0 / 90.0;
	// Out of the 64-bit range the value means nothing; keep the conversion defined.
	if (!(v > -9.2e18 && v < 9.2e18))
	{
		return 0;
	}
	return angle_t(uint64_t(int64_t(v)));
}

// A fixed product of two 16.16 values.
inline fixed_t FixedProduct(fixed_t a, fixed_t b)
{
	return fixed_t((int64_t(a) * b) >> 16);
}

// Sets the chain's result when the action runs inside an item's state chain.
inline void SetActionResult(StateCallData *statecall, bool result)
{
	if (statecall != nullptr)
	{
		statecall->Result = result;
	}
}

// Whether the action runs on one of the player's weapon layers: self has a player, the calling
// state is not self's own current state, and no item chain runs it.
bool CalledFromWeaponLayer(AActor *self, FState *CallingState, StateCallData *statecall);

// The ammunition rule of the weapon actions: only on a weapon layer with a ready weapon is
// ammunition used; false when that use failed (the action then stops).
bool UseWeaponAmmo(AActor *self, FState *CallingState, StateCallData *statecall);

// The ready weapon of self's player, or null.
AWeapon *ReadyWeapon(AActor *self);

// The sound of a weapon: on the weapon channel, at full volume, with normal fall-off.
void WeaponSound(AActor *self, int sound);

// What a life-stealing melee hit gives self: (damage x lifesteal) >> 16 health up to lifestealmax,
// or with asArmor that much armour through an armour bonus of the class (null: "ArmorBonus"; a
// class that is no armour bonus gives nothing). A bonus that cannot be picked up is destroyed.
void StealLife(AActor *self, int damage, fixed_t lifesteal, int lifestealmax, bool asArmor,
	const PClass *armorbonustype);

// The first actor up self's target chain that is not a missile (the last one reached when every
// one is); with byDefault a class whose defaults are missiles counts as one too.
AActor *FindOriginator(AActor *self, bool byDefault);

// Calls f for each actor whose master is self (children) or, for siblings, each other actor that
// shares self's master. The list is gathered first: what f does may destroy actors.
template<class F>
inline void ForEachRelative(AActor *self, bool siblings, F f)
{
	AActor *master = siblings ? static_cast<AActor *>(self->master) : self;
	if (master == nullptr)
	{
		return;
	}
	TArray<AActor *> found;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo != self && mo->master == master)
		{
			found.Push(mo);
		}
	}
	for (unsigned i = 0; i < found.Size(); ++i)
	{
		if (!(found[i]->ObjectFlags & OF_EuthanizeMe))
		{
			f(found[i]);
		}
	}
}

#endif

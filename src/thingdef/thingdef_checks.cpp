// The generic test-and-jump actions: health, melee range, floor and ceiling contact, armour type,
// flags, species, ammunition, monster refire, distances, inventory, sight and range of the
// players, lines of sight, relative height, blocked positions and the actors near by. Each reads
// its parameters first, reports no success to an item chain (the jump is its success) and jumps at
// most once.

#include <math.h>

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_pspr.h"
#include "p_sight.h"
#include "p_trace.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "skins.h"
#include "dobject.h"
#include "dobjtype.h"
#include "info.h"
#include "m_random.h"
#include "tables.h"
#include "tflags.h"

// Tests a condition on the calling actor, or on an actor reached from it by pointer, and passes a
// chosen state to DoJump when the test succeeds. Numbers, names and classes are evaluated against
// self, while jump states are looked up through stateowner, and the offsets added to
// ParameterIndex must follow the argument order of the action. Actions that differ only in which
// actor they test share static helpers, such as DoJumpIfCloser, DoJumpIfInventory and
// DoCheckSightOrRange. Some tests also leave results behind: the block, proximity and line of fire
// checks can store an actor in target, master or tracer, and the two reload actions share the
// ready weapon's ReloadCount.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIf)
{
	bool expression = EvalExpressionI(ParameterIndex, self) != 0;
	FState *jump = EvalExpressionState(ParameterIndex + 1, stateowner);

	SetActionResult(statecall, false);
	if (expression)
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfHealthLower)
{
	int health = EvalExpressionI(ParameterIndex, self);
	FState *jump = EvalExpressionState(ParameterIndex + 1, stateowner);
	int ptr = EvalExpressionI(ParameterIndex + 2, self);

	SetActionResult(statecall, false);
	AActor *measured = COPY_AAPTR(self, ptr);
	// The comparison is strict, so a health of exactly the given value does not jump. The pointer
	// selects whose health is measured, but the jump is made by self either way.
	if (measured != nullptr && measured->health < health)
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfTargetOutsideMeleeRange)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);

	SetActionResult(statecall, false);
	if (!self->CheckMeleeRange())
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

// Exact complement of the outside test: both ask CheckMeleeRange, so for the same situation one of
// the two jumps and the other does not.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfTargetInsideMeleeRange)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);

	SetActionResult(statecall, false);
	if (self->CheckMeleeRange())
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckFloor)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);

	SetActionResult(statecall, false);
	// Less-or-equal rather than equality, so an actor that is momentarily below its floor height
	// still counts as touching it.
	if (self->Z() <= self->floorz)
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckCeiling)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);

	SetActionResult(statecall, false);
	// Compares the top of the actor, not its origin, so a tall actor touches the ceiling at a
	// lower Z than a short one.
	if (self->Top() >= self->ceilingz)
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfArmorType)
{
	FName type = EvalExpressionName(ParameterIndex, self);
	FState *jump = EvalExpressionState(ParameterIndex + 1, stateowner);
	int amount = EvalExpressionI(ParameterIndex + 2, self);

	SetActionResult(statecall, false);
	AInventory *item = self->FindInventory(FName("BasicArmor"));
	// The item is looked up by name, so the class is confirmed before the cast below; without this
	// test a different class found under that name would be read as ABasicArmor.
	if (item != nullptr && item->IsKindOf(RUNTIME_CLASS(ABasicArmor)))
	{
		ABasicArmor *armor = static_cast<ABasicArmor *>(item);
		// Both conditions must hold: the worn armour has to be of the named type and have at least
		// amount points left. With amount 50, armour at 50 passes and at 49 fails.
		if (armor->ArmorType == type && armor->Amount >= amount)
		{
			DoJump(self, CallingState, jump, statecall);
		}
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_PlayerSkinCheck)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);

	SetActionResult(statecall, false);
	// Only an actor with a player has a skin to look up, so anything else falls through without
	// jumping.
	if (self->player != nullptr)
	{
		const FPlayerSkin *skin = R_SkinOf(self->player->userinfo.GetSkin());
		if (skin != nullptr && skin->othergame)
		{
			DoJump(self, CallingState, jump, statecall);
		}
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckFlag)
{
	FName flagname = EvalExpressionName(ParameterIndex, self);
	FState *jump = EvalExpressionState(ParameterIndex + 1, stateowner);
	int ptr = EvalExpressionI(ParameterIndex + 2, self);

	SetActionResult(statecall, false);
	AActor *owner = COPY_AAPTR(self, ptr);
	// The flag is read from the actor the pointer selects, while the state change below applies to
	// self. A pointer that resolves to nothing counts as the flag not being set.
	if (owner != nullptr && CheckActorFlag(owner, flagname.GetChars(), true))
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckSpecies)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);
	FName species = EvalExpressionName(ParameterIndex + 1, self);
	int ptr = EvalExpressionI(ParameterIndex + 2, self);

	SetActionResult(statecall, false);
	AActor *mobj = COPY_AAPTR(self, ptr);
	if (mobj != nullptr && jump != nullptr && mobj->GetSpecies() == species)
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfNoAmmo)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);

	SetActionResult(statecall, false);
	// The test concerns the ready weapon's own states, so a call from anywhere else leaves before
	// the weapon is looked up.
	if (!CalledFromWeaponLayer(self, CallingState, statecall))
	{
		return;
	}
	AWeapon *weapon = ReadyWeapon(self);
	// AltFireActive selects the fire mode whose ammunition is tested, so a weapon in the middle of
	// its alternate attack is not judged by its primary ammunition.
	if (weapon != nullptr && !weapon->CheckAmmo(weapon->AltFireActive ? AWeapon::AltFire : AWeapon::PrimaryFire,
		false, true, -1))
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

// Lets a monster break out of a continuous attack. It turns to its target on each call, even when
// the roll then ends the action early.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_MonsterRefire)
{
	int prob = EvalExpressionI(ParameterIndex, self);
	FState *jump = EvalExpressionState(ParameterIndex + 1, stateowner);

	SetActionResult(statecall, false);
	A_FaceTarget(self);
	// A roll below prob keeps firing without looking at the target at all, so a higher prob makes
	// the monster slower to notice that it should stop.
	if (pr_monsterrefire() < prob)
	{
		return;
	}
	// The order matters: the null test guards the later uses of target, and the sight check comes
	// last so that it runs only when the simpler reasons to stop do not apply.
	if (self->target == nullptr || P_HitFriend(self) || self->target->health <= 0
		|| !P_CheckSight(self, self->target, SIGHT_SEEPASTSHOOTABLE | SIGHT_SEEPASTBLOCKING))
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

//==========================================================================
//
// Distances
//
//==========================================================================

// Whether other is closer than distance to self, horizontally and (unless noz) vertically.
static bool IsCloser(AActor *self, AActor *other, fixed_t distance, bool noz)
{
	if (other == nullptr)
	{
		return false;
	}
	// A distance exactly equal to the limit is not closer. P_AproxDistance is an estimate that
	// adds half of the shorter axis to the longer one: offsets of 64 and 48 give 88, where the
	// true distance is 80. A limit of 85 therefore fails here.
	if (P_AproxDistance(other->X() - self->X(), other->Y() - self->Y()) >= distance)
	{
		return false;
	}
	if (noz)
	{
		return true;
	}
	// The gap is measured between the facing ends of the two bodies, not between their origins.
	// With self at Z 0 and 56 tall, another actor at Z 100 has a gap of 44; one at Z 40 overlaps
	// and gives -16, which passes because distance is positive by this point.
	fixed_t gap = other->Z() < self->Z() ? self->Z() - other->Top() : other->Z() - self->Top();
	return gap < distance;
}

// Common body of the three distance actions. The caller has already picked the other actor, which
// may be null; the parameters are still read and the result still set in that case, and IsCloser
// then answers false.
static void DoJumpIfCloser(AActor *self, AActor *other, FState *CallingState, int ParameterIndex,
	AActor *stateowner, StateCallData *statecall)
{
	fixed_t distance = EvalExpressionFix(ParameterIndex, self);
	FState *jump = EvalExpressionState(ParameterIndex + 1, stateowner);
	bool noz = EvalExpressionI(ParameterIndex + 2, self) != 0;

	SetActionResult(statecall, false);
	if (IsCloser(self, other, distance, noz))
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfCloser)
{
	AActor *other;
	if (self->player == nullptr)
	{
		other = self->target;
	}
	else
	{
		// A player tests what is under the crosshair.
		other = nullptr;
		P_BulletSlope(self, &other);
	}
	// When the aim finds nobody, other is still null from above and no jump follows.
	DoJumpIfCloser(self, other, CallingState, ParameterIndex, stateowner, statecall);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfTracerCloser)
{
	DoJumpIfCloser(self, self->tracer, CallingState, ParameterIndex, stateowner, statecall);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfMasterCloser)
{
	DoJumpIfCloser(self, self->master, CallingState, ParameterIndex, stateowner, statecall);
}

//==========================================================================
//
// Inventory
//
//==========================================================================

static void DoJumpIfInventory(AActor *origin, AActor *self, AActor *stateowner, FState *CallingState,
	int ParameterIndex, StateCallData *statecall)
{
	// The origin is where the pointer parameter starts from, while self evaluates the parameters
	// and makes the jump. Keeping them apart lets the target variant look through the target's
	// pointers yet still move the caller to a new state.
	const PClass *type = EvalExpressionClass(ParameterIndex, self);
	int itemamount = EvalExpressionI(ParameterIndex + 1, self);
	FState *jump = EvalExpressionState(ParameterIndex + 2, stateowner);
	int ptr = EvalExpressionI(ParameterIndex + 3, self);

	SetActionResult(statecall, false);
	if (type == nullptr)
	{
		return;
	}
	AActor *owner = COPY_AAPTR(origin, ptr);
	if (owner == nullptr)
	{
		return;
	}
	AInventory *item = owner->FindInventory(type);
	if (item == nullptr)
	{
		return;
	}
	// An amount of zero or less asks whether the item is at its maximum. With MaxAmount 200, a
	// parameter of 0 needs 200 held, while a parameter of 50 needs only 50. Not owning the item at
	// all was already rejected above, so it never counts as a match.
	if (itemamount > 0 ? item->Amount >= itemamount : item->Amount >= item->MaxAmount)
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfInventory)
{
	DoJumpIfInventory(self, self, stateowner, CallingState, ParameterIndex, statecall);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfInTargetInventory)
{
	DoJumpIfInventory(self->target, self, stateowner, CallingState, ParameterIndex, statecall);
}

//==========================================================================
//
// Sight and range of the players
//
//==========================================================================

// The viewers of a player slot: its body, and a camera that no player owns.
template<class Test>
static bool AnyPlayerViewer(Test test)
{
	// Stops at the first viewer that passes. If no slot is in the game the answer is false, and
	// since both callers jump on false, they jump.
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i])
		{
			continue;
		}
		AActor *body = players[i].mo;
		if (body != nullptr && test(body))
		{
			return true;
		}
		AActor *camera = players[i].camera;
		// A camera that belongs to a player is skipped, because it is a player's body and those
		// are tested through mo. This leaves free-standing cameras, and they are tested even when
		// the slot has no body.
		if (camera != nullptr && camera->player == nullptr && test(camera))
		{
			return true;
		}
	}
	return false;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckSight)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);

	SetActionResult(statecall, false);
	// The line is checked from the viewer towards self, and one viewer that sees the actor is
	// enough to prevent the jump.
	bool seen = AnyPlayerViewer([self](AActor *viewer) { return P_CheckSight(viewer, self, SIGHT_IGNOREINVISIBILITY); });
	if (!seen)
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

// Whether the viewer's eye is within range of self (squared, in 16.16 units), or, with sight, sees it.
static bool ViewerInRange(AActor *viewer, AActor *self, double range2, bool twodi, bool sight)
{
	// The eye is placed a quarter of the height below the top: a viewer 56 units tall looks from
	// 42 units above its feet.
	fixed_t eye = viewer->Top() - (viewer->height >> 2);
	double dx = double(self->X() - viewer->X());
	double dy = double(self->Y() - viewer->Y());
	double dz;
	// The vertical distance runs from the eye to the nearest point of self's body. An eye level
	// with any part of the body gives 0, so a tall actor is not counted as farther away just
	// because its origin is at its feet.
	if (self->Top() < eye)
	{
		dz = double(self->Top() - eye);
	}
	else if (eye < self->Z())
	{
		dz = double(self->Z() - eye);
	}
	else
	{
		dz = 0;
	}
	double dist2 = dx * dx + dy * dy + (twodi ? 0 : dz * dz);
	if (range2 >= dist2)
	{
		return true;
	}
	// Reached only when the range test fails, so the sight check is skipped for viewers already
	// near enough. With sight false the answer here is false.
	return sight && P_CheckSight(viewer, self, SIGHT_IGNOREINVISIBILITY);
}

static void DoCheckSightOrRange(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex,
	StateCallData *statecall, bool sight)
{
	double range = EvalExpressionF(ParameterIndex, self);
	FState *jump = EvalExpressionState(ParameterIndex + 1, stateowner);
	bool twodi = EvalExpressionI(ParameterIndex + 2, self) != 0;

	SetActionResult(statecall, false);
	// The positions are 16.16 fixed point, so the range is scaled to match before squaring. A
	// range of 64 becomes 4194304, and its square of about 1.76e13 would not fit a 32-bit integer,
	// hence the doubles. Comparing squares also avoids a square root for each viewer.
	double scaled = range * 65536.0;
	double range2 = scaled * scaled;
	bool passed = AnyPlayerViewer([&](AActor *viewer) { return ViewerInRange(viewer, self, range2, twodi, sight); });
	// The jump needs every viewer to fail. For A_CheckSightOrRange that means all are out of range
	// and none sees the actor; for A_CheckRange distance alone decides.
	if (!passed)
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckSightOrRange)
{
	DoCheckSightOrRange(self, stateowner, CallingState, ParameterIndex, statecall, true);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckRange)
{
	DoCheckSightOrRange(self, stateowner, CallingState, ParameterIndex, statecall, false);
}

//==========================================================================
//
// Lines of sight between two actors
//
//==========================================================================

enum
{
	JLOSF_PROJECTILE = 1,
	JLOSF_NOSIGHT = 2,
	JLOSF_CLOSENOFOV = 4,
	JLOSF_CLOSENOSIGHT = 8,
	JLOSF_CLOSENOJUMP = 16,
	JLOSF_DEADNOJUMP = 32,
	JLOSF_CHECKMASTER = 64,
	JLOSF_TARGETLOS = 128,
	JLOSF_FLIPFOV = 256,
	JLOSF_ALLYNOJUMP = 512,
	JLOSF_COMBATANTONLY = 1024,
	JLOSF_NOAUTOAIM = 2048,
	JLOSF_CHECKTRACER = 4096,
};

// Whether the viewed actor lies within the viewer's field of view (all angles for 0 or a full turn).
static bool InFieldOfView(AActor *viewer, AActor *viewed, angle_t fov)
{
	if (fov == 0 || fov == 0xFFFFFFFFu)
	{
		return true;
	}
	// Unsigned wraparound folds left and right into one test. For a 90 degree view, half is
	// 0x20000000 and its complement 0xDFFFFFFF. A target 22.5 degrees to the left gives
	// 0x10000000, one as far to the right gives 0xF0000000, and both lie outside the rejected
	// middle band; one directly behind gives 0x80000000 and is rejected.
	angle_t d = viewer->AngleTo(viewed) - viewer->angle;
	return !(d > fov / 2 && d < ~(fov / 2));
}

// The distance rules of the pair: false when the other actor is too far or, close by, may not be
// jumped to; close by, the field of view or the sight test may be switched off.
static bool DistanceAllows(AActor *self, AActor *other, int flags, fixed_t dist_max, fixed_t dist_close,
	angle_t &fov, bool &doCheckSight)
{
	// A limit of 0 switches its rule off. Otherwise dist_max is inclusive and dist_close
	// exclusive: with 1024 and 128, a distance of 1024 is still accepted and one of 128 is not yet
	// close. The caller's fov and doCheckSight are changed through the references, so this has to
	// run before the angle and sight tests use them.
	fixed_t distance = self->AproxDistance3D(other);
	if (dist_max != 0 && distance > dist_max)
	{
		return false;
	}
	if (dist_close != 0 && distance < dist_close)
	{
		if (flags & JLOSF_CLOSENOJUMP)
		{
			return false;
		}
		if (flags & JLOSF_CLOSENOFOV)
		{
			fov = 0;
		}
		if (flags & JLOSF_CLOSENOSIGHT)
		{
			doCheckSight = false;
		}
	}
	return true;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfTargetInLOS)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);
	angle_t fov = DegreesToAngle(EvalExpressionF(ParameterIndex + 1, self));
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	fixed_t dist_max = EvalExpressionFix(ParameterIndex + 3, self);
	fixed_t dist_close = EvalExpressionFix(ParameterIndex + 4, self);

	SetActionResult(statecall, false);
	AActor *target = nullptr;
	AActor *viewport;
	bool doCheckSight;

	if (self->player == nullptr)
	{
		// The master bit wins over the others. A missile with the projectile bit uses its tracer,
		// and only if it is a seeker; other missiles keep a null target and do not jump, because a
		// missile's target field normally holds its shooter. The tracer bit selects the tracer for
		// any actor.
		if (flags & JLOSF_CHECKMASTER)
		{
			target = self->master;
		}
		else if (((self->flags & MF_MISSILE) && (flags & JLOSF_PROJECTILE)) || (flags & JLOSF_CHECKTRACER))
		{
			if ((self->flags2 & MF2_SEEKERMISSILE) || (flags & JLOSF_CHECKTRACER))
			{
				target = self->tracer;
			}
		}
		else
		{
			target = self->target;
		}
		if (target == nullptr)
		{
			return;
		}
		if ((flags & JLOSF_DEADNOJUMP) && target->health <= 0)
		{
			return;
		}
		doCheckSight = !(flags & JLOSF_NOSIGHT);
	}
	else
	{
		// A player has no chosen enemy, so the actor under the aim line stands in for one. Finding
		// it already says that the player faces it, which is why the cases below drop tests made
		// from the player's side.
		P_AimLineAttack(self, self->angle, 2048 * FRACUNIT, &target, (flags & JLOSF_NOAUTOAIM) ? angle_t(5965232) : 0);
		if (target == nullptr)
		{
			return;
		}
		// With neither bit, aiming at the actor is enough and both later tests are switched off.
		// TARGETLOS alone keeps both, seen from the target. FLIPFOV alone keeps only the angle
		// test, from the target. With both bits only the sight line remains, since the flipped
		// angle would again be the player's own.
		switch (flags & (JLOSF_TARGETLOS | JLOSF_FLIPFOV))
		{
		case JLOSF_TARGETLOS | JLOSF_FLIPFOV:
			fov = 0;
			doCheckSight = !(flags & JLOSF_NOSIGHT);
			break;
		case JLOSF_TARGETLOS:
			doCheckSight = !(flags & JLOSF_NOSIGHT);
			break;
		case JLOSF_FLIPFOV:
			doCheckSight = false;
			break;
		default:
			fov = 0;
			doCheckSight = false;
			break;
		}
	}

	// Players are let through separately because they need not carry the monster flag; scenery and
	// other objects stop here.
	if ((flags & JLOSF_COMBATANTONLY) && target->player == nullptr && !(target->flags3 & MF3_ISMONSTER))
	{
		return;
	}
	if ((flags & JLOSF_ALLYNOJUMP) && self->IsFriend(target))
	{
		return;
	}
	if (!DistanceAllows(self, target, flags, dist_max, dist_close, fov, doCheckSight))
	{
		return;
	}

	// The sight test uses this pair as it stands; FLIPFOV exchanges the two only afterwards. One
	// action can therefore ask whether the target can see self while self is facing the target.
	AActor *viewer = self, *viewed = target;
	if (flags & JLOSF_TARGETLOS)
	{
		viewer = target;
		viewed = self;
	}
	if (doCheckSight && !P_CheckSight(viewer, viewed, SIGHT_IGNOREINVISIBILITY))
	{
		return;
	}
	if (flags & JLOSF_FLIPFOV)
	{
		// Swaps viewer and viewed: each of the two lines picks whichever actor the other one is
		// not.
		viewport = viewer == self ? target : self;
		viewed = viewport == self ? target : self;
		viewer = viewport;
	}
	if (!InFieldOfView(viewer, viewed, fov))
	{
		return;
	}
	DoJump(self, CallingState, jump, statecall);
}

// Here the target is always the viewer, for the angle as well as the sight line, and players go
// through the same pointer selection as monsters instead of using their aim.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfInTargetLOS)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);
	angle_t fov = DegreesToAngle(EvalExpressionF(ParameterIndex + 1, self));
	int flags = EvalExpressionI(ParameterIndex + 2, self);
	fixed_t dist_max = EvalExpressionFix(ParameterIndex + 3, self);
	fixed_t dist_close = EvalExpressionFix(ParameterIndex + 4, self);

	SetActionResult(statecall, false);
	AActor *target = nullptr;
	if (flags & JLOSF_CHECKMASTER)
	{
		target = self->master;
	}
	else if ((self->flags & MF_MISSILE) && (flags & JLOSF_PROJECTILE))
	{
		if (self->flags2 & MF2_SEEKERMISSILE)
		{
			target = self->tracer;
		}
	}
	else
	{
		target = self->target;
	}
	if (target == nullptr)
	{
		return;
	}
	if ((flags & JLOSF_DEADNOJUMP) && target->health <= 0)
	{
		return;
	}
	bool doCheckSight = !(flags & JLOSF_NOSIGHT);
	if (!DistanceAllows(self, target, flags, dist_max, dist_close, fov, doCheckSight))
	{
		return;
	}
	// The angle comparison comes before the sight check, so the line through the map is traced
	// only for targets already facing the right way.
	if (!InFieldOfView(target, self, fov))
	{
		return;
	}
	if (doCheckSight && !P_CheckSight(target, self, SIGHT_IGNOREINVISIBILITY))
	{
		return;
	}
	DoJump(self, CallingState, jump, statecall);
}

//==========================================================================
//
// Heights, blocked positions and the actors near by
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_JumpIfHigherOrLower)
{
	FState *high = EvalExpressionState(ParameterIndex, stateowner);
	FState *low = EvalExpressionState(ParameterIndex + 1, stateowner);
	fixed_t offsethigh = EvalExpressionFix(ParameterIndex + 2, self);
	fixed_t offsetlow = EvalExpressionFix(ParameterIndex + 3, self);
	bool includeHeight = EvalExpressionI(ParameterIndex + 4, self) != 0;
	int ptr = EvalExpressionI(ParameterIndex + 5, self);

	AActor *mobj = COPY_AAPTR(self, ptr);
	// An actor is neither higher nor lower than itself, so a pointer leading back to self is
	// treated like an empty one.
	if (mobj == nullptr || mobj == self)
	{
		return;
	}
	SetActionResult(statecall, false);
	// With includeHeight the other actor's feet must clear self's head: for a height of 56 and an
	// offset of 32 it has to stand more than 88 units above self's Z. The low test mirrors this by
	// using the other actor's top. High is tried first, and low only if high has no state or
	// fails, so two jumps cannot follow.
	if (high != nullptr && mobj->Z() > self->Z() + offsethigh + (includeHeight ? self->height : 0))
	{
		DoJump(self, CallingState, high, statecall);
	}
	else if (low != nullptr && mobj->Z() + (includeHeight ? mobj->height : 0) < self->Z() + offsetlow)
	{
		DoJump(self, CallingState, low, statecall);
	}
}

enum
{
	CBF_NOLINES = 1,
	CBF_SETTARGET = 2,
	CBF_SETMASTER = 4,
	CBF_SETTRACER = 8,
	CBF_SETONPTR = 16,
	CBF_DROPOFF = 32,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckBlock)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	int ptr = EvalExpressionI(ParameterIndex + 2, self);

	SetActionResult(statecall, false);
	AActor *mobj = COPY_AAPTR(self, ptr);
	if (mobj == nullptr)
	{
		return;
	}
	// Cleared first because the results are read back from these fields; a blocker left from an
	// earlier move would otherwise be taken for the present one.
	mobj->BlockedByActor = nullptr;
	mobj->BlockedByLine = nullptr;
	// Both tests are made at the actor's current position, so nothing is moved. The drop-off bit
	// only selects which of the two decides whether it fits.
	bool fits = (flags & CBF_DROPOFF) ? P_CheckMove(mobj, mobj->X(), mobj->Y()) : P_TestMobjLocation(mobj);
	if (fits)
	{
		return;
	}
	AActor *blocker = mobj->BlockedByActor;
	if (blocker != nullptr)
	{
		// The pointers are stored before the jump is considered, so the action can be used just to
		// record the blocker, with no jump state. A blocking line has no actor to store.
		AActor *setter = (flags & CBF_SETONPTR) ? mobj : self;
		if (flags & CBF_SETTARGET) setter->target = blocker;
		if (flags & CBF_SETMASTER) setter->master = blocker;
		if (flags & CBF_SETTRACER) setter->tracer = blocker;
	}
	// A blocking actor is enough by itself. A line counts only without the no-lines bit, and a
	// position that fails for some other reason causes no jump.
	if (jump != nullptr && (blocker != nullptr || (!(flags & CBF_NOLINES) && mobj->BlockedByLine != nullptr)))
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

enum
{
	CPXF_ANCESTOR = 1,
	CPXF_LESSOREQUAL = 2,
	CPXF_NOZ = 4,
	CPXF_COUNTDEAD = 8,
	CPXF_DEADONLY = 16,
	CPXF_EXACT = 32,
	CPXF_SETTARGET = 64,
	CPXF_SETMASTER = 128,
	CPXF_SETTRACER = 256,
	CPXF_FARTHEST = 512,
	CPXF_CLOSEST = 1024,
	CPXF_SETONPTR = 2048,
	CPXF_CHECKSIGHT = 4096,
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckProximity)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);
	const PClass *classname = EvalExpressionClass(ParameterIndex + 1, self);
	fixed_t distance = EvalExpressionFix(ParameterIndex + 2, self);
	int count = EvalExpressionI(ParameterIndex + 3, self);
	int flags = EvalExpressionI(ParameterIndex + 4, self);
	int ptr = EvalExpressionI(ParameterIndex + 5, self);

	SetActionResult(statecall, false);
	const int storeflags = CPXF_SETTARGET | CPXF_SETMASTER | CPXF_SETTRACER;
	// With no state to jump to and no pointer to set, the search could have no effect, so the walk
	// over all actors is avoided.
	if (jump == nullptr && !(flags & storeflags))
	{
		return;
	}
	AActor *ref = COPY_AAPTR(self, ptr);
	if (ref == nullptr || classname == nullptr || distance <= 0)
	{
		return;
	}

	int counter = 0;
	bool result = false;
	// Starting closer at the full distance means the first actor that passes the tests below is
	// accepted as nearest, since each of them is already below that distance.
	fixed_t closer = distance, farther = 0;
	AActor *chosen = nullptr;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo == ref)
		{
			continue;
		}
		// With the ancestor bit, subclasses match too; without it the class has to be exactly the
		// one named.
		bool kind = (flags & CPXF_ANCESTOR) ? mo->IsKindOf(classname) : mo->GetClass() == classname;
		if (!kind)
		{
			continue;
		}
		fixed_t current = P_AproxDistance(mo->X() - ref->X(), mo->Y() - ref->Y());
		if (current >= distance)
		{
			continue;
		}
		if (!(flags & CPXF_NOZ))
		{
			// Same gap between facing ends as in IsCloser: overlapping bodies give a negative
			// value and pass.
			fixed_t gap = mo->Z() < ref->Z() ? ref->Z() - mo->Top() : mo->Z() - ref->Top();
			if (gap >= distance)
			{
				continue;
			}
		}
		if ((flags & CPXF_CHECKSIGHT) && !P_CheckSight(mo, ref, SIGHT_IGNOREINVISIBILITY | SIGHT_IGNOREWATER))
		{
			continue;
		}
		// Closest takes precedence over farthest when both bits are set. With neither, the first
		// match in iteration order is kept.
		if (flags & storeflags)
		{
			if (flags & CPXF_CLOSEST)
			{
				if (current < closer)
				{
					chosen = mo;
					closer = current;
				}
			}
			else if (flags & CPXF_FARTHEST)
			{
				if (current > farther)
				{
					chosen = mo;
					farther = current;
				}
			}
			else if (chosen == nullptr)
			{
				chosen = mo;
			}
		}
		bool dead = (mo->flags6 & MF6_KILLED) != 0;
		// Living actors count unless only dead ones are wanted. Killed ones count with either of
		// the two dead bits, so DEADONLY does not need COUNTDEAD beside it.
		if ((!dead && !(flags & CPXF_DEADONLY)) || (dead && (flags & (CPXF_COUNTDEAD | CPXF_DEADONLY))))
		{
			counter++;
		}
		if (counter > count)
		{
			result = !(flags & (CPXF_LESSOREQUAL | CPXF_EXACT));
			// Once the count is exceeded the answer cannot change, so the walk can end. It has to
			// go on when the nearest or farthest actor is to be stored, because a later one may
			// still replace the present choice.
			if (!((flags & storeflags) && (flags & (CPXF_CLOSEST | CPXF_FARTHEST))))
			{
				break;
			}
		}
	}

	if (chosen != nullptr && (flags & storeflags))
	{
		AActor *holder = (flags & CPXF_SETONPTR) ? ref : self;
		if (flags & CPXF_SETTARGET) holder->target = chosen;
		if (flags & CPXF_SETMASTER) holder->master = chosen;
		if (flags & CPXF_SETTRACER) holder->tracer = chosen;
	}

	// Worked case with count 3: finding 3 jumps whatever the bits, finding 2 jumps only with
	// LESSOREQUAL and without EXACT, and finding 4 jumps only with neither bit. When both are set,
	// EXACT wins.
	if (counter == count)
	{
		result = true;
	}
	else if (counter < count)
	{
		result = (flags & CPXF_LESSOREQUAL) && !(flags & CPXF_EXACT);
	}
	if (jump != nullptr && result)
	{
		DoJump(self, CallingState, jump, statecall);
	}
}

//==========================================================================
//
// Line of fire
//
//==========================================================================

enum
{
	CLOFF_NOAIM_VERT = 0x1,
	CLOFF_NOAIM_HORZ = 0x2,
	CLOFF_JUMPENEMY = 0x4,
	CLOFF_JUMPFRIEND = 0x8,
	CLOFF_JUMPOBJECT = 0x10,
	CLOFF_JUMPNONHOSTILE = 0x20,
	CLOFF_SKIPENEMY = 0x40,
	CLOFF_SKIPFRIEND = 0x80,
	CLOFF_SKIPOBJECT = 0x100,
	CLOFF_SKIPNONHOSTILE = 0x200,
	CLOFF_MUSTBESHOOTABLE = 0x400,
	CLOFF_SKIPTARGET = 0x800,
	CLOFF_ALLOWNULL = 0x1000,
	CLOFF_CHECKPARTIAL = 0x2000,
	CLOFF_MUSTBEGHOST = 0x4000,
	CLOFF_IGNOREGHOST = 0x8000,
	CLOFF_MUSTBESOLID = 0x10000,
	CLOFF_BEYONDTARGET = 0x20000,
	CLOFF_FROMBASE = 0x40000,
	CLOFF_MUL_HEIGHT = 0x80000,
	CLOFF_MUL_WIDTH = 0x100000,
	CLOFF_JUMP_ON_MISS = 0x200000,
	CLOFF_AIM_VERT_NOOFFSET = 0x400000,
	CLOFF_SETTARGET = 0x800000,
	CLOFF_SETMASTER = 0x1000000,
	CLOFF_SETTRACER = 0x2000000,
};

// Carries the caller's settings into the trace callback, and one answer back: BadActor is set when
// the line met an actor that no rule accepts or skips.
struct LOFData
{
	AActor *Self;
	AActor *Target;
	int Flags;
	bool BadActor;
};

static ETraceStatus CheckLOFTraceFunc(FTraceResults &trace, void *userdata)
{
	LOFData *data = static_cast<LOFData *>(userdata);
	int flags = data->Flags;
	// Anything that is not an actor, such as a wall, ends the line here and is left for the caller
	// to judge by HitKind.
	if (trace.HitKind != TRACEHIT_ACTOR)
	{
		return TRACESTATUS_STOP;
	}
	AActor *actor = trace.Actor;
	// The target is recognised before the filters, so it need not be shootable, solid or a ghost.
	// When it is to be skipped, the line goes on behind it only with BEYONDTARGET and is otherwise
	// given up.
	if (actor == data->Target)
	{
		if (flags & CLOFF_SKIPTARGET)
		{
			return (flags & CLOFF_BEYONDTARGET) ? TRACESTATUS_SKIP : TRACESTATUS_ABORT;
		}
		return TRACESTATUS_STOP;
	}
	if ((flags & CLOFF_MUSTBESHOOTABLE) && (!(actor->flags & MF_SHOOTABLE) || (actor->flags2 & MF2_NONSHOOTABLE)))
	{
		return TRACESTATUS_SKIP;
	}
	if ((flags & CLOFF_MUSTBESOLID) && !(actor->flags & MF_SOLID))
	{
		return TRACESTATUS_SKIP;
	}
	if (flags & CLOFF_MUSTBEGHOST)
	{
		if (!(actor->flags3 & MF3_GHOST))
		{
			return TRACESTATUS_SKIP;
		}
	}
	else if ((flags & CLOFF_IGNOREGHOST) && (actor->flags3 & MF3_GHOST))
	{
		return TRACESTATUS_SKIP;
	}
	AActor *self = data->Self;
	bool monster = (actor->flags3 & MF3_ISMONSTER) != 0;
	bool hostile = self->IsHostile(actor);
	if (((flags & CLOFF_JUMPENEMY) && hostile) || ((flags & CLOFF_JUMPFRIEND) && self->IsFriend(actor))
		|| ((flags & CLOFF_JUMPOBJECT) && !monster) || ((flags & CLOFF_JUMPNONHOSTILE) && monster && !hostile))
	{
		return TRACESTATUS_STOP;
	}
	if (((flags & CLOFF_SKIPENEMY) && hostile) || ((flags & CLOFF_SKIPFRIEND) && self->IsFriend(actor))
		|| ((flags & CLOFF_SKIPOBJECT) && !monster) || ((flags & CLOFF_SKIPNONHOSTILE) && monster && !hostile))
	{
		return TRACESTATUS_SKIP;
	}
	// No rule covers this actor, so it stands in the way. With no JUMP or SKIP bits, that is any
	// actor other than the target that passed the filters.
	data->BadActor = true;
	return TRACESTATUS_ABORT;
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckLOF)
{
	FState *jump = EvalExpressionState(ParameterIndex, stateowner);
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	fixed_t range = EvalExpressionFix(ParameterIndex + 2, self);
	fixed_t minrange = EvalExpressionFix(ParameterIndex + 3, self);
	angle_t angle = DegreesToAngle(EvalExpressionF(ParameterIndex + 4, self));
	angle_t pitch = DegreesToAngle(EvalExpressionF(ParameterIndex + 5, self));
	fixed_t offsetheight = EvalExpressionFix(ParameterIndex + 6, self);
	fixed_t offsetwidth = EvalExpressionFix(ParameterIndex + 7, self);
	int ptr_target = EvalExpressionI(ParameterIndex + 8, self);

	SetActionResult(statecall, false);
	// Pointer 0 means the target, or for a player what is under its aim line.
	AActor *target = COPY_AAPTR(self, ptr_target != 0 ? ptr_target : (AAPTR_TARGET | AAPTR_PLAYER_GETTARGET | AAPTR_NULL));

	// The offset is then a fraction of the body: 0.5 on an actor 56 units tall becomes 28. For a
	// player the crouch factor shrinks it along with the view.
	if (flags & CLOFF_MUL_HEIGHT)
	{
		if (self->player != nullptr)
		{
			offsetheight = FixedProduct(offsetheight, FixedProduct(self->height, self->player->crouchFactor));
		}
		else
		{
			offsetheight = FixedProduct(offsetheight, self->height);
		}
	}
	if (flags & CLOFF_MUL_WIDTH)
	{
		offsetwidth = FixedProduct(self->radius, offsetwidth);
	}

	fixed_t x1 = self->X(), y1 = self->Y();
	fixed_t z1 = self->Z() + offsetheight - self->floorclip;
	// Without FROMBASE the line starts near where a shot would leave: for a non-player 56 units
	// tall that is 28 + 8 = 36 above its base, before the offset and floor clipping. A player's
	// own attack offset replaces the 8.
	if (!(flags & CLOFF_FROMBASE))
	{
		z1 += self->height >> 1;
		if (self->player != nullptr && self->player->mo != nullptr)
		{
			z1 += FixedProduct(self->player->mo->AttackZOffset, self->player->crouchFactor);
		}
		else
		{
			z1 += 8 * FRACUNIT;
		}
	}

	if (target != nullptr)
	{
		double ddx = double(target->X() - x1), ddy = double(target->Y() - y1);
		fixed_t xydist = fixed_t(sqrt(ddx * ddx + ddy * ddy));
		fixed_t distance = P_AproxDistance(xydist, target->Z() - z1);
		// A target beyond the range is refused before anything is traced. CHECKPARTIAL drops this,
		// so a line that ends short of the target can still be examined.
		if (range != 0 && !(flags & CLOFF_CHECKPARTIAL) && distance > range)
		{
			return;
		}
		angle_t ang = (flags & CLOFF_NOAIM_HORZ) ? self->angle : R_PointToAngle2(x1, y1, target->X(), target->Y());
		ang += angle;
		angle_t fine = ang >> ANGLETOFINESHIFT;
		// Moves the start sideways, to the right for a positive width: facing angle 0, the sine is
		// 0 and the cosine 1, so only Y decreases. The direction was worked out before this shift,
		// so the line runs parallel to the one through the centre and does not turn back towards
		// the target.
		x1 += FixedProduct(offsetwidth, finesine[fine]);
		y1 -= FixedProduct(offsetwidth, finecosine[fine]);
		if (flags & CLOFF_NOAIM_VERT)
		{
			pitch += angle_t(self->pitch);
		}
		else
		{
			// Aims at the middle of the target. As z1 already contains the height offset, the line
			// normally tilts to make up for it; NOOFFSET adds it back. With an offset of 16 and
			// the middle 40 above the unshifted start, dz is 24 normally and 40 with the bit,
			// which keeps the line parallel.
			fixed_t dz = target->Z() + (target->height >> 1) + ((flags & CLOFF_AIM_VERT_NOOFFSET) ? offsetheight : 0) - z1;
			pitch -= R_PointToAngle2(0, 0, xydist, dz);
		}
		angle = ang;
	}
	else if (flags & CLOFF_ALLOWNULL)
	{
		// With no target there is nothing to aim at, so the angle and pitch parameters are taken
		// relative to where the actor is looking.
		angle += self->angle;
		pitch += angle_t(self->pitch);
		angle_t fine = angle >> ANGLETOFINESHIFT;
		x1 += FixedProduct(offsetwidth, finesine[fine]);
		y1 -= FixedProduct(offsetwidth, finecosine[fine]);
	}
	else
	{
		return;
	}

	angle_t fa = angle >> ANGLETOFINESHIFT, fp = pitch >> ANGLETOFINESHIFT;
	fixed_t vx = FixedProduct(finecosine[fp], finecosine[fa]);
	fixed_t vy = FixedProduct(finecosine[fp], finesine[fa]);
	// The sign is turned because a positive pitch looks down while Z grows upwards; this is also
	// why the angle to the target is subtracted from pitch above.
	fixed_t vz = -finesine[fp];
	if (range == 0)
	{
		range = self->player != nullptr ? 8192 * FRACUNIT : 2048 * FRACUNIT;
	}

	FTraceResults trace;
	LOFData lof_data = { self, target, flags, false };
	// The sector is looked up at the shifted position, so this must stay after the width offset;
	// the trace has to begin in the sector that holds its starting point.
	sector_t *sec = P_PointInSector(x1, y1);
	Trace(x1, y1, z1, sec, vx, vy, vz, range, ActorFlags::FromInt(0xFFFFFFFF), ML_BLOCKEVERYTHING, self, trace, 0,
		CheckLOFTraceFunc, &lof_data);

	// Without JUMP_ON_MISS only a hit actor counts. With it a wall, floor or ceiling does too, but
	// a line that hit nothing, or that met an unaccepted actor, still returns below.
	if (trace.HitKind == TRACEHIT_ACTOR || (flags & CLOFF_JUMP_ON_MISS))
	{
		if (lof_data.BadActor || trace.HitKind == TRACEHIT_NONE)
		{
			return;
		}
		// Applies to walls as well as actors: with a minimum of 128, a hit at 100 units causes no
		// jump and stores no pointer.
		if (minrange > 0 && trace.Distance < minrange)
		{
			return;
		}
		if (trace.HitKind == TRACEHIT_ACTOR && trace.Actor != nullptr)
		{
			if (flags & CLOFF_SETTARGET) self->target = trace.Actor;
			if (flags & CLOFF_SETMASTER) self->master = trace.Actor;
			if (flags & CLOFF_SETTRACER) self->tracer = trace.Actor;
		}
		DoJump(self, CallingState, jump, statecall);
	}
}

//==========================================================================
//
// Reload counters
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CheckForReload)
{
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon == nullptr)
	{
		return;
	}
	int count = EvalExpressionI(ParameterIndex, self);
	FState *jump = EvalExpressionState(ParameterIndex + 1, stateowner);
	bool dontincrement = EvalExpressionI(ParameterIndex + 2, self) != 0;

	// Also keeps the remainder below from dividing by zero.
	if (count <= 0)
	{
		return;
	}
	int &reload = weapon->ReloadCount;
	int reloadcount;
	if (!dontincrement || reload != 0)
	{
		// With count 3 and a fresh counter, successive calls give 1, 2 and 0: two jumps, then one
		// call that falls through to the states after it, and the cycle restarts.
		reloadcount = (reload + 1) % count;
	}
	else
	{
		// A peek at a counter of zero always jumps. This matters for count 1, where the remainder
		// would be 0 and the call would fall through.
		reloadcount = 1;
	}
	if (reloadcount != 0)
	{
		DoJump(self, CallingState, jump, statecall);
	}
	// A peek leaves the counter alone, so the same question can be asked repeatedly without
	// advancing the cycle.
	if (!dontincrement)
	{
		reload = reloadcount;
	}
}

// Restarts the cycle of A_CheckForReload, for instance after a reload that happened before the
// count was used up. It acts on the ready weapon only, so other weapons keep their counters.
DEFINE_ACTION_FUNCTION(AActor, A_ResetReloadCounter)
{
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr)
	{
		weapon->ReloadCount = 0;
	}
}

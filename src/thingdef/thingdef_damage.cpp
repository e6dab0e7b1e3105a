// The generic actions that hurt, heal, kill, remove, raise and respawn actors by their relation to
// the caller (self, target, tracer, master, children, siblings or a selected pointer), filtered by
// class and species, with the health setters and the argument countdown. None of them touches an
// item chain's result.

#include "a_pickups.h"
#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "actor.h"
#include "d_player.h"
#include "g_level.h"
#include <stdint.h>
#include "name.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_things.h"
#include "p_tid.h"
#include "p_xymove.h"
#include "dobject.h"
#include "dobjtype.h"
#include "info.h"
#include "tflags.h"

// The class filter: true without one; else the exact class match, or its opposite when excluding.
static bool DoCheckClass(AActor *actor, const PClass *filter, bool exclude)
{
	if (filter == nullptr)
	{
		return true;
	}
	// The inequality works as an exclusive or: a match (true) with exclude set (true) gives false,
	// and a mismatch with exclude set gives true. A subclass of the filter is a mismatch, so
	// excluding a class still lets its subclasses through.
	return (actor->GetClass() == filter) != exclude;
}

// The species filter: true without one; else the species match, or its opposite when excluding.
static bool DoCheckSpecies(AActor *actor, FName species, bool exclude)
{
	if (species == NAME_None)
	{
		return true;
	}
	return (actor->GetSpecies() == species) != exclude;
}

// Joins the two filters with "and", or with "or" when either is set. A filter that was not given
// counts as passed, so with either set and only a class named, the species half is true and each
// victim passes; either only narrows anything when both filters are present.
static bool FilterPasses(AActor *victim, const PClass *filter, FName species, bool excludeClass,
	bool excludeSpecies, bool either)
{
	bool cls = DoCheckClass(victim, filter, excludeClass);
	bool spec = DoCheckSpecies(victim, species, excludeSpecies);
	return either ? (cls || spec) : (cls && spec);
}


//==========================================================================
//
// Damage
//
//==========================================================================

enum
{
	DMSS_FOILINVUL = 0x1,
	// Armour is left out of the hit unless this bit is set, and DMSS_KILL overrides it.
	DMSS_AFFECTARMOR = 0x2,
	DMSS_KILL = 0x4,
	DMSS_NOFACTOR = 0x8,
	DMSS_FOILBUDDHA = 0x10,
	DMSS_NOPROTECT = 0x20,
	DMSS_EXFILTER = 0x40,
	DMSS_EXSPECIES = 0x80,
	DMSS_EITHER = 0x100,
};

// Turns one signed amount into a hit or a heal: positive damages, negative heals and zero does
// nothing. The victim may be null, so callers hand over target, tracer or master unchecked.
static void DoDamage(AActor *victim, AActor *self, int amount, FName damagetype, int flags, const PClass *filter,
	FName species)
{
	if (victim == nullptr
		|| !FilterPasses(victim, filter, species, (flags & DMSS_EXFILTER) != 0, (flags & DMSS_EXSPECIES) != 0,
			(flags & DMSS_EITHER) != 0))
	{
		return;
	}
	int dmgFlags = 0;
	if (flags & DMSS_FOILINVUL) dmgFlags |= DAMAGE_PIERCEINVUL;
	if (flags & DMSS_FOILBUDDHA) dmgFlags |= DAMAGE_PIERCEBUDDHA;
	// DMSS_KILL brings in the unscaled and armour-skipping bits by itself, so that the sum worked
	// out below reaches the victim's health without being reduced by either.
	if (flags & (DMSS_KILL | DMSS_NOFACTOR)) dmgFlags |= DAMAGE_UNSCALED;
	if (!(flags & DMSS_AFFECTARMOR) || (flags & DMSS_KILL)) dmgFlags |= DAMAGE_SKIPARMOR;
	// The amount becomes a surplus over the victim's present health: 10 against a health of 100
	// deals 110. A negative amount lowers the sum, so -30 deals 70, and -50 against a health of 30
	// gives -20, which heals 20 instead.
	if (flags & DMSS_KILL)
	{
		// Held at the largest amount, so a huge amount cannot wrap into a heal.
		int64_t sum = int64_t(amount) + victim->health;
		amount = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int(sum);
	}
	if (flags & DMSS_NOPROTECT) dmgFlags |= DAMAGE_SKIPPROTECTION;

	if (amount > 0)
	{
		P_DamageMobj(victim, self, self, amount, damagetype, dmgFlags);
	}
	else if (amount < 0)
	{
		// INT32_MIN has no positive counterpart in an int, so negating it would overflow; the
		// largest int stands in for it.
		P_GiveBody(victim, amount == INT32_MIN ? INT32_MAX : -amount, 0);
	}
}

// The parameters of the damage family, read in order.
struct DamageParams
{
	int amount;
	FName damagetype;
	int flags;
	const PClass *filter;
	FName species;

	// Members are initialised in the order they are declared, not the order of this list, so the
	// declarations above must stay in parameter order for the expressions to be evaluated first to
	// last. They are evaluated against self, whoever the victim turns out to be.
	DamageParams(AActor *self, int ParameterIndex)
		: amount(EvalExpressionI(ParameterIndex, self)),
		  damagetype(EvalExpressionName(ParameterIndex + 1, self)),
		  flags(EvalExpressionI(ParameterIndex + 2, self)),
		  filter(EvalExpressionClass(ParameterIndex + 3, self)),
		  species(EvalExpressionName(ParameterIndex + 4, self))
	{
	}
	void Apply(AActor *victim, AActor *self) const
	{
		DoDamage(victim, self, amount, damagetype, flags, filter, species);
	}
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DamageSelf)
{
	DamageParams(self, ParameterIndex).Apply(self, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DamageTarget)
{
	// The parameters are evaluated even when the pointer is null; the null test comes later, in
	// DoDamage.
	DamageParams(self, ParameterIndex).Apply(self->target, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DamageTracer)
{
	DamageParams(self, ParameterIndex).Apply(self->tracer, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DamageMaster)
{
	DamageParams(self, ParameterIndex).Apply(self->master, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DamageChildren)
{
	// Read once before the walk, so all the children get the same amount and filters, and an
	// expression with a varying result is not evaluated again for each child.
	DamageParams p(self, ParameterIndex);
	ForEachRelative(self, false, [&](AActor *mo) { p.Apply(mo, self); });
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DamageSiblings)
{
	DamageParams p(self, ParameterIndex);
	// The walk leaves self out and does nothing when self has no master.
	ForEachRelative(self, true, [&](AActor *mo) { p.Apply(mo, self); });
}

//==========================================================================
//
// Kill
//
//==========================================================================

enum
{
	KILS_FOILINVUL = 0x1,
	KILS_KILLMISSILES = 0x2,
	KILS_NOMONSTERS = 0x4,
	KILS_FOILBUDDHA = 0x8,
	KILS_EXFILTER = 0x10,
	KILS_EXSPECIES = 0x20,
	KILS_EITHER = 0x40,
};

// Works in two independent steps: a missile may first be exploded, then the victim takes damage
// equal to its health. The foil flags matter only to the first step, and KILS_NOMONSTERS switches
// off only the second.
static void DoKill(AActor *victim, AActor *self, FName damagetype, int flags, const PClass *filter, FName species)
{
	if (victim == nullptr
		|| !FilterPasses(victim, filter, species, (flags & KILS_EXFILTER) != 0, (flags & KILS_EXSPECIES) != 0,
			(flags & KILS_EITHER) != 0))
	{
		return;
	}
	if ((flags & KILS_KILLMISSILES) && (victim->flags & MF_MISSILE))
	{
		bool invulnerable = (victim->flags2 & MF2_INVULNERABLE) != 0;
		bool buddha = (victim->flags7 & MF7_BUDDHA) != 0;
		bool nodamage = (victim->flags5 & MF5_NODAMAGE) != 0;
		// MF5_NODAMAGE blocks the explosion whatever the flags say. Otherwise invulnerability and
		// buddha each block it unless their own foil flag is given; a missile with both needs both
		// flags.
		if ((!invulnerable || (flags & KILS_FOILINVUL))
			&& ((!buddha && !nodamage) || (buddha && (flags & KILS_FOILBUDDHA) && !nodamage)))
		{
			P_ExplodeMissile(victim, nullptr, nullptr);
		}
	}
	// Despite the flag's name, no monster test is made here: without it, any victim that passed
	// the filter is damaged. The explosion above may already have marked the victim for
	// destruction, hence the second test.
	if (!(flags & KILS_NOMONSTERS) && !(victim->ObjectFlags & OF_EuthanizeMe))
	{
		// The kill always passes invulnerability and buddha; the flags above only govern missiles.
		P_DamageMobj(victim, self, self, victim->health, damagetype,
			DAMAGE_SKIPARMOR | DAMAGE_UNSCALED | DAMAGE_PIERCEINVUL | DAMAGE_PIERCEBUDDHA);
	}
}

// Laid out like DamageParams but without an amount, so the damage type is the first parameter. The
// same rule on declaration order applies.
struct KillParams
{
	FName damagetype;
	int flags;
	const PClass *filter;
	FName species;

	KillParams(AActor *self, int ParameterIndex)
		: damagetype(EvalExpressionName(ParameterIndex, self)),
		  flags(EvalExpressionI(ParameterIndex + 1, self)),
		  filter(EvalExpressionClass(ParameterIndex + 2, self)),
		  species(EvalExpressionName(ParameterIndex + 3, self))
	{
	}
	void Apply(AActor *victim, AActor *self) const
	{
		DoKill(victim, self, damagetype, flags, filter, species);
	}
};

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_KillTarget)
{
	KillParams(self, ParameterIndex).Apply(self->target, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_KillTracer)
{
	KillParams(self, ParameterIndex).Apply(self->tracer, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_KillMaster)
{
	KillParams(self, ParameterIndex).Apply(self->master, self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_KillChildren)
{
	KillParams p(self, ParameterIndex);
	ForEachRelative(self, false, [&](AActor *mo) { p.Apply(mo, self); });
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_KillSiblings)
{
	KillParams p(self, ParameterIndex);
	ForEachRelative(self, true, [&](AActor *mo) { p.Apply(mo, self); });
}

//==========================================================================
//
// Remove
//
//==========================================================================

enum
{
	RMVF_MISSILES = 0x1,
	RMVF_NOMONSTERS = 0x2,
	RMVF_MISC = 0x4,
	RMVF_EVERYTHING = 0x8,
	RMVF_EXFILTER = 0x10,
	RMVF_EXSPECIES = 0x20,
	RMVF_EITHER = 0x40,
};

// With no flags set only monsters are removed; RMVF_MISSILES adds missiles, and RMVF_EVERYTHING
// skips the tests of kind. The class and species filters come first and hold even for
// RMVF_EVERYTHING.
static void DoRemove(AActor *victim, int flags, const PClass *filter, FName species)
{
	if (victim == nullptr
		|| !FilterPasses(victim, filter, species, (flags & RMVF_EXFILTER) != 0, (flags & RMVF_EXSPECIES) != 0,
			(flags & RMVF_EITHER) != 0))
	{
		return;
	}
	bool monster = (victim->flags3 & MF3_ISMONSTER) != 0;
	bool missile = (victim->flags & MF_MISSILE) != 0;
	if ((flags & RMVF_EVERYTHING) || ((flags & RMVF_MISC) && !(monster && missile))
		|| (monster && !(flags & RMVF_NOMONSTERS)) || (missile && (flags & RMVF_MISSILES)))
	{
		P_RemoveThing(victim);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RemoveTarget)
{
	int flags = EvalExpressionI(ParameterIndex, self);
	const PClass *filter = EvalExpressionClass(ParameterIndex + 1, self);
	FName species = EvalExpressionName(ParameterIndex + 2, self);
	DoRemove(self->target, flags, filter, species);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RemoveTracer)
{
	int flags = EvalExpressionI(ParameterIndex, self);
	const PClass *filter = EvalExpressionClass(ParameterIndex + 1, self);
	FName species = EvalExpressionName(ParameterIndex + 2, self);
	DoRemove(self->tracer, flags, filter, species);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RemoveMaster)
{
	int flags = EvalExpressionI(ParameterIndex, self);
	const PClass *filter = EvalExpressionClass(ParameterIndex + 1, self);
	FName species = EvalExpressionName(ParameterIndex + 2, self);
	DoRemove(self->master, flags, filter, species);
}

// Takes one parameter more than the single-victim removers: a leading switch that moves the flags,
// filter and species up one place.
static void DoRemoveRelatives(AActor *self, int ParameterIndex, bool siblings)
{
	bool removeall = EvalExpressionI(ParameterIndex, self) != 0;
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	const PClass *filter = EvalExpressionClass(ParameterIndex + 2, self);
	FName species = EvalExpressionName(ParameterIndex + 3, self);
	ForEachRelative(self, siblings, [&](AActor *mo) {
		// Without the switch only relatives with no health left are considered; living ones stay,
		// whatever the flags say.
		if (removeall || mo->health <= 0)
		{
			DoRemove(mo, flags, filter, species);
		}
	});
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RemoveChildren)
{
	DoRemoveRelatives(self, ParameterIndex, false);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RemoveSiblings)
{
	DoRemoveRelatives(self, ParameterIndex, true);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Remove)
{
	int ptr = EvalExpressionI(ParameterIndex, self);
	int flags = EvalExpressionI(ParameterIndex + 1, self);
	const PClass *filter = EvalExpressionClass(ParameterIndex + 2, self);
	FName species = EvalExpressionName(ParameterIndex + 3, self);
	// The selector may yield null, which DoRemove accepts.
	DoRemove(COPY_AAPTR(self, ptr), flags, filter, species);
}

//==========================================================================
//
// Revival and health
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RaiseMaster)
{
	bool copy = EvalExpressionI(ParameterIndex, self) != 0;
	if (self->master != nullptr)
	{
		// The second argument is self when copying is asked for and null otherwise.
		P_Thing_Raise(self->master, copy ? self : nullptr);
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RaiseChildren)
{
	bool copy = EvalExpressionI(ParameterIndex, self) != 0;
	ForEachRelative(self, false, [&](AActor *mo) { P_Thing_Raise(mo, copy ? self : nullptr); });
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_RaiseSiblings)
{
	bool copy = EvalExpressionI(ParameterIndex, self) != 0;
	ForEachRelative(self, true, [&](AActor *mo) { P_Thing_Raise(mo, copy ? self : nullptr); });
}

enum
{
	RSF_FOG = 0x1,
	RSF_KEEPTARGET = 0x2,
	RSF_TELEFRAG = 0x4,
};

// Puts the actor back in its spawn state. Size and position are restored first and the spot
// tested; only when it is free are health, targets and flags reset, so a blocked respawn leaves
// those as they were, apart from the solid bit.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Respawn)
{
	int flags = EvalExpressionI(ParameterIndex, self);

	// Kept before the actor is moved, since the first fog below belongs at the place it left.
	fixedvec3 oldpos = self->Pos();
	AActor *defs = GetDefaultByType(self->GetClass());
	// Solidity and full size must be back before the position test, or the test would be made with
	// whatever size the actor has now.
	self->flags |= MF_SOLID;
	self->height = defs->height;
	self->radius = defs->radius;
	A_RestoreSpecialPosition(self);

	bool ok;
	if (flags & RSF_TELEFRAG)
	{
		// A shootable actor on the spot that cannot be telefragged still blocks it.
		ok = P_TeleportMove(self, self->X(), self->Y(), self->Z(), true, false);
	}
	else
	{
		ok = P_CheckPosition(self, self->X(), self->Y(), true);
	}
	if (!ok)
	{
		self->flags &= ~MF_SOLID;
		return;
	}

	self->health = defs->health;
	if (flags & RSF_KEEPTARGET)
	{
		// Even kept targets must not point at the actor itself, or it would come back hostile to
		// itself.
		if (self->target == self) self->target = nullptr;
		if (self->previousTarget == self) self->previousTarget = nullptr;
	}
	else
	{
		self->target = nullptr;
		self->heardActor = nullptr;
		self->previousTarget = nullptr;
	}
	// Flags return to the class defaults, except friendliness and the hate bits below, which are
	// carried over from the live actor. This also replaces the solid bit set for the test with the
	// class's own value.
	self->flags = (defs->flags & ~MF_FRIENDLY) | (self->flags & MF_FRIENDLY);
	self->flags2 = defs->flags2;
	self->flags3 = (defs->flags3 & ~(MF3_HATENOSIGHT | MF3_HATEHUNTPLAYERS))
		| (self->flags3 & (MF3_HATENOSIGHT | MF3_HATEHUNTPLAYERS));
	self->flags4 = (defs->flags4 & ~MF4_HATEIGNOREPLAYERS) | (self->flags4 & MF4_HATEIGNOREPLAYERS);
	self->flags5 = defs->flags5;
	self->flags6 = defs->flags6;
	self->flags7 = defs->flags7;
	self->SetState(self->SpawnState);
	self->renderflags &= ~RF_INVISIBLE;

	if (flags & RSF_FOG)
	{
		P_SpawnTeleportFog(self, oldpos, true, true);
		P_SpawnTeleportFog(self, self->Pos(), false, true);
	}
	// Asked after the flags are restored, so the answer reflects the respawned actor. The level's
	// total grows by one for each successful respawn that counts.
	if (self->CountsAsKill())
	{
		level.total_monsters++;
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SetHealth)
{
	int health = EvalExpressionI(ParameterIndex, self);
	int ptr = EvalExpressionI(ParameterIndex + 1, self);

	AActor *mobj = COPY_AAPTR(self, ptr);
	if (mobj == nullptr)
	{
		return;
	}
	// Zero and negative values become 1, so this action cannot be used to kill.
	if (health <= 0)
	{
		health = 1;
	}
	player_t *player = mobj->player;
	if (player != nullptr)
	{
		// A player's health is held both in the player and in its actor, and the two must agree.
		// The player's mo is set as well, since it need not be the selected actor.
		player->health = mobj->health = health;
		if (player->mo != nullptr)
		{
			player->mo->health = health;
		}
	}
	else
	{
		mobj->health = health;
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_ResetHealth)
{
	int ptr = EvalExpressionI(ParameterIndex, self);

	AActor *mobj = COPY_AAPTR(self, ptr);
	if (mobj == nullptr)
	{
		return;
	}
	player_t *player = mobj->player;
	// Both branches ask for health above zero, so the dead are not revived. A player whose mo is
	// dead falls through to the second test, which looks at the selected actor itself.
	if (player != nullptr && player->mo != nullptr && player->mo->health > 0)
	{
		player->health = player->mo->health = GetDefaultByType(player->mo->GetClass())->health;
	}
	else if (mobj->health > 0)
	{
		mobj->health = mobj->SpawnHealth();
	}
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_CountdownArg)
{
	int cnt = EvalExpressionI(ParameterIndex, self);
	// The label is looked up through stateowner, not self, as in A_Jump.
	FState *state = EvalExpressionState(ParameterIndex + 1, stateowner);

	// Only indices 0 to 4 are accepted, which keeps the access to args below within bounds.
	if (cnt < 0 || cnt >= 5)
	{
		return;
	}
	// The test sees the value before the decrement: an argument of 2 passes through 2 and 1 and
	// fires on the third call, leaving -1. Later calls find a nonzero value and do not fire again
	// soon.
	if (!self->args[cnt]--)
	{
		if (self->flags & MF_MISSILE)
		{
			P_ExplodeMissile(self, nullptr, nullptr);
		}
		else if (self->flags & MF_SHOOTABLE)
		{
			P_DamageMobj(self, nullptr, nullptr, self->health, NAME_None, DAMAGE_UNSTOPPABLE);
		}
		else
		{
			// The state parameter counts only for actors that are neither missiles nor shootable;
			// without one, the actor's own Death state is used.
			if (state == nullptr)
			{
				state = self->FindState(NAME_Death);
			}
			self->SetState(state);
		}
	}
}

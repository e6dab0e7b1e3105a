// The third game's first artifacts: the repulsion blast (A_Blast, usable by any actor), the
// armour booster, the flechettes (one map item that becomes each class's own bag) with the
// poison cloud and the thrown bomb, and the healing radius.

#include "a_sorvuartifacts.h"
#include "m_clampint.h"

#include <math.h>

#include "a_sorvumisc.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

// Implements a set of usable artifacts and the actions of the things they leave behind. An item's
// Use does the work and returns whether it had an effect, and helpers shared by several items
// destroy whatever was spawned but not taken. A plain bag picked up from the map is turned into
// the kind that suits its new owner by HandlePickup and CreateCopy together. A dropped bag
// releases a cloud that hands the owner on through target, so its damage is credited to whoever
// used the item. The cloud and the bomb live by counters in their own fields, which their state
// actions lower.
static FRandom pr_poisonbag("PoisonBag");
static FRandom pr_poisoncloud("PoisonCloud");
static FRandom pr_poisoncloudd("PoisonCloudDamage");
static FRandom pr_healradius("HealRadius");

IMPLEMENT_CLASS(AArtiBoostArmor)
IMPLEMENT_CLASS(AArtiPoisonBag)
IMPLEMENT_CLASS(AArtiPoisonBag1)
IMPLEMENT_CLASS(AArtiPoisonBag2)
IMPLEMENT_CLASS(AArtiPoisonBag3)
IMPLEMENT_CLASS(AArtiPoisonBagGiver)
IMPLEMENT_CLASS(AArtiPoisonBagShooter)
IMPLEMENT_CLASS(APoisonCloud)
IMPLEMENT_CLASS(AArtiHealingRadius)

//==========================================================================
//
// The repulsion blast
//
//==========================================================================

enum
{
	// Bits of A_Blast's first argument, which may be added up: 5 uses ammo and also moves bosses.
	BF_USEAMMO = 1,
	BF_DONTWARN = 2,
	BF_AFFECTBOSSES = 4,
	BF_NOIMPACTDAMAGE = 8,
};

void BlastActor(AActor *victim, fixed_t strength, fixed_t speed, AActor *blaster, const PClass *blasteffect,
	bool dontdamage)
{
	// The victim may refuse the blast or deal with it in its own way; then neither its speed nor
	// its flags are touched here.
	if (!victim->SpecialBlastHandling(blaster, strength))
	{
		return;
	}

	angle_t angle = R_PointToAngle2(blaster->x, blaster->y, victim->x, victim->y) >> ANGLETOFINESHIFT;
	// Replaces the victim's horizontal speed instead of adding to it, so everything leaves at the
	// same speed whatever it was doing.
	victim->velx = FixedMul(speed, finecosine[angle]);
	victim->vely = FixedMul(speed, finesine[angle]);

	// The effect sits on the victim's side that faces the blaster, half-way up.
	angle_t back = R_PointToAngle2(victim->x, victim->y, blaster->x, blaster->y) >> ANGLETOFINESHIFT;
	// One unit beyond the radius, so the effect appears just outside the victim's body.
	fixed_t r = victim->radius + FRACUNIT;
	AActor *mo = nullptr;
	if (blasteffect != nullptr)
	{
		mo = Spawn(blasteffect, victim->x + FixedMul(r, finecosine[back]), victim->y + FixedMul(r, finesine[back]),
			victim->z - victim->floorclip + (victim->height >> 1), ALLOW_REPLACE);
	}
	if (mo != nullptr)
	{
		// The effect gets the victim's speed and travels along with it.
		mo->velx = victim->velx;
		mo->vely = victim->vely;
	}
	if (victim->flags & MF_MISSILE)
	{
		// Missiles that hug a floor or ceiling keep their vertical speed, as a lift would take
		// them off their surface.
		if (!(victim->flags3 & (MF3_FLOORHUGGER | MF3_CEILINGHUGGER)))
		{
			victim->velz = 8 * FRACUNIT;
			if (mo != nullptr)
			{
				mo->velz = victim->velz;
			}
		}
	}
	else
	{
		// The lift is 1000 / mass whole units; a victim without a positive mass would divide by
		// zero (or push the wrong way), so it is lifted as the lightest possible thing is.
		int mass = victim->Mass > 0 ? victim->Mass : 1;
		// Whole division: a mass of 100 is lifted at 10 units a tic, 400 at 2, and anything above
		// 1000 not at all.
		victim->velz = (1000 / mass) << FRACBITS;
	}
	if (victim->player == nullptr && !dontdamage)
	{
		// Marks the victim as thrown, so that it can be hurt by what it hits. Players are never
		// marked.
		victim->flags2 |= MF2_BLASTED;
	}
	if (victim->flags6 & MF6_TOUCHY)
	{
		// Disarmed first, then dealt damage equal to its whole health, so a touchy thing goes off
		// when blasted.
		victim->flags6 &= ~MF6_TOUCHYARMED;
		P_DamageMobj(victim, blaster, blaster, victim->health, NAME_Melee, DAMAGE_UNSTOPPABLE);
	}
}

// Whether the blast may push the actor at all, before the distance is looked at.
static bool IsBlastable(AActor *mo, AActor *self, int blastflags)
{
	// These refusals come first, so they win even over MF3_CANBLAST.
	if (mo == self || ((mo->flags2 & MF2_BOSS) && !(blastflags & BF_AFFECTBOSSES)) || (mo->flags2 & MF2_DORMANT)
		|| (mo->flags3 & MF3_DONTBLAST))
	{
		return false;
	}
	// Must stand before the test for dead monsters: a frozen corpse has no health left but can
	// still be pushed and broken.
	if ((mo->flags & MF_ICECORPSE) || (mo->flags3 & MF3_CANBLAST))
	{
		return true;
	}
	if ((mo->flags3 & MF3_ISMONSTER) && mo->health <= 0)
	{
		return false;
	}
	return mo->player != nullptr || (mo->flags & MF_MISSILE) || (mo->flags3 & MF3_ISMONSTER)
		|| (mo->flags6 & (MF6_TOUCHY | MF6_VULNERABLE));
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Blast)
{
	int blastflags = EvalExpressionI(ParameterIndex + 0, self);
	fixed_t strength = EvalExpressionFix(ParameterIndex + 1, self);
	fixed_t radius = EvalExpressionFix(ParameterIndex + 2, self);
	fixed_t speed = EvalExpressionFix(ParameterIndex + 3, self);
	const PClass *blasteffect = EvalExpressionClass(ParameterIndex + 4, self);
	FSoundID blastsound = EvalExpressionSnd(ParameterIndex + 5, self);

	// Ammo is taken only when a weapon's own state makes the call; for any other caller the flag
	// has no effect.
	if ((blastflags & BF_USEAMMO) && CalledFromWeaponLayer(self, CallingState, statecall))
	{
		AWeapon *weapon = self->player->heldWeapon;
		// Without enough ammo nothing happens at all: no sound, no alarm and no push.
		if (weapon != nullptr && !weapon->DepleteAmmo(weapon->AltFireActive))
		{
			return;
		}
	}

	S_Sound(self, CHAN_AUTO, blastsound, 1, ATTN_NORM);
	if (!(blastflags & BF_DONTWARN))
	{
		P_NoiseAlert(self, self);
	}

	// Walks every actor in the level and makes no sight check, so the blast also reaches behind
	// walls.
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (!IsBlastable(mo, self, blastflags))
		{
			continue;
		}
		// Measured on the map plane only; a difference in height does not shield anything.
		if (P_AproxDistance(self->x - mo->x, self->y - mo->y) > radius)
		{
			continue;
		}
		BlastActor(mo, strength, speed, self, blasteffect, !!(blastflags & BF_NOIMPACTDAMAGE));
	}
}

//==========================================================================
//
// The armour booster
//
//==========================================================================

// Offers the owner one armour item of the class; true when it was taken.
static bool OfferItem(AActor *owner, AInventory *item)
{
	// The item must not be used after this call: it either went to the owner or is destroyed
	// below.
	if (item->CallTryPickup(owner))
	{
		return true;
	}
	item->Destroy();
	return false;
}

// One armour piece for each of the four slots; true when any was taken.
static bool GiveSlotArmor(AActor *body)
{
	bool taken = false;
	// Every slot is tried even after a refusal, so a body with some slots full still gets the
	// others.
	for (int slot = 0; slot < 4; ++slot)
	{
		AInventory *armor = static_cast<AInventory *>(Spawn(RUNTIME_CLASS(ASorvuArmor), 0, 0, 0, NO_REPLACE));
		armor->flags |= MF_DROPPED;
		// Health carries the slot number here, 0 to 3, and not a state of wear.
		armor->health = slot;
		armor->Amount = 1;
		if (OfferItem(body, armor))
		{
			taken = true;
		}
	}
	return taken;
}

bool AArtiBoostArmor::Use(bool pickup)
{
	if (gameinfo.gametype == GAME_Sorvu)
	{
		return GiveSlotArmor(Owner);
	}
	ABasicArmorBonus *armor = static_cast<ABasicArmorBonus *>(Spawn(RUNTIME_CLASS(ABasicArmorBonus), 0, 0, 0,
		NO_REPLACE));
	armor->flags |= MF_DROPPED;
	// A bonus of 50 armour points that cannot raise the total above 300. If the owner is already
	// there, the offer fails and the artifact is not used up.
	armor->SaveAmount = 50;
	armor->MaxSaveAmount = 300;
	return OfferItem(Owner, armor);
}

//==========================================================================
//
// Flechettes
//
//==========================================================================

const PClass *GetFlechetteType(AActor *other)
{
	// Anything that is not a player, or a player class that names no bag, falls back to the thrown
	// kind.
	const PClass *spawntype = nullptr;
	if (other != nullptr && other->IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		spawntype = static_cast<APlayerPawn *>(other)->FlechetteType;
	}
	if (spawntype == nullptr)
	{
		spawntype = RUNTIME_CLASS(AArtiPoisonBag3);
	}
	return spawntype;
}

bool AArtiPoisonBag::HandlePickup(AInventory *item)
{
	// Only the plain map bag needs converting; a bag that already has its kind is picked up in the
	// normal way.
	if (item->GetClass() != RUNTIME_CLASS(AArtiPoisonBag))
	{
		return Super::HandlePickup(item);
	}
	if (GetClass() == GetFlechetteType(Owner))
	{
		if (Amount < MaxAmount || sv_unlimited_pickup)
		{
			Amount += item->Amount;
			// With a maximum of 25, a holder of 24 who finds 5 ends at 25 and the rest is lost.
			if (Amount > MaxAmount && !sv_unlimited_pickup)
			{
				Amount = MaxAmount;
			}
			item->ItemFlags |= IF_PICKUPTAKEN;
		}
		// Answers true even when the holder is full. That ends the search, and without the taken
		// mark the item stays where it lies.
		return true;
	}
	if (Inventory != nullptr)
	{
		// This is not the bag that collects for the owner, so the question goes down the inventory
		// chain. If nobody answers, CreateCopy makes the first one.
		return Inventory->HandlePickup(item);
	}
	return false;
}

AInventory *AArtiPoisonBag::CreateCopy(AActor *other)
{
	if (GetClass() != RUNTIME_CLASS(AArtiPoisonBag))
	{
		return Super::CreateCopy(other);
	}
	const PClass *spawntype = GetFlechetteType(other);
	AInventory *copy = static_cast<AInventory *>(Spawn(spawntype, 0, 0, 0, NO_REPLACE));
	// The map item's amounts carry over to the new kind, and then the map item is taken off the
	// map.
	copy->Amount = Amount;
	copy->MaxAmount = MaxAmount;
	GoAwayAndDie();
	return copy;
}

void AArtiPoisonBag::BeginPlay()
{
	Super::BeginPlay();
	// The class bags have no icon of their own in some definitions: they show the base bag's.
	if (!Icon.isValid())
	{
		Icon = static_cast<AInventory *>(GetDefaultByType(RUNTIME_CLASS(AArtiPoisonBag)))->Icon;
	}
}

// Drops the class's bomb beside the owner: 16 units along x and 24 along y of its facing.
static bool DropBag(AActor *owner, const char *type)
{
	angle_t angle = owner->angle >> ANGLETOFINESHIFT;
	// The sine tables hold 1.0 as one fixed-point unit, so multiplying by a plain 16 or 24 already
	// gives map units. Facing along x the bag lands 16 units away, facing along y 24.
	AActor *mo = Spawn(type, owner->x + 16 * finecosine[angle], owner->y + 24 * finesine[angle],
		owner->z - owner->floorclip + 8 * FRACUNIT, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return false;
	}
	mo->target = owner;
	return true;
}

bool AArtiPoisonBag1::Use(bool pickup)
{
	return DropBag(Owner, "PoisonBag");
}

bool AArtiPoisonBag2::Use(bool pickup)
{
	return DropBag(Owner, "FireBomb");
}

bool AArtiPoisonBag3::Use(bool pickup)
{
	fixed_t z = Owner->z - Owner->floorclip + 35 * FRACUNIT;
	if (Owner->player != nullptr)
	{
		// Lets the bomb leave from the lowered height of a crouching player.
		z += Owner->player->crouchOffset;
	}
	AActor *mo = Spawn("ThrowingBomb", Owner->x, Owner->y, z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return false;
	}
	// The random part runs from -4 to 3 in steps of about 1.4 degrees, so throws stray from 5.6
	// degrees on one side to 4.2 on the other.
	mo->angle = Owner->angle + (((pr_poisonbag() & 7) - 4) << 24);

	// Thrown a little upwards of the owner's aim, with half of the owner's own speed.
	angle_t pitch = angle_t(-Owner->pitch) >> ANGLETOFINESHIFT;
	// Pitch is negative when looking up, hence the minus; the constant adds about 19.3 degrees of
	// upward angle.
	angle_t modpitch = angle_t(0xDC00000 - Owner->pitch) >> ANGLETOFINESHIFT;
	angle_t angle = mo->angle >> ANGLETOFINESHIFT;
	double speed = double(mo->Speed);
	double four = double(4 * FRACUNIT);
	// Combines the bomb's speed with 4 units at right angles: a Speed of 3 would give 5. Done in
	// doubles because squared fixed-point values would overflow 32 bits.
	fixed_t s = fixed_t(sqrt(speed * speed + four * four));
	fixed_t xyscale = FixedMul(s, finecosine[modpitch]);
	mo->velz = FixedMul(s, finesine[modpitch]);
	mo->velx = FixedMul(xyscale, finecosine[angle]) + (Owner->velx >> 1);
	mo->vely = FixedMul(xyscale, finesine[angle]) + (Owner->vely >> 1);
	// Moves the starting height along the true aim, without the extra upward angle.
	mo->z += FixedMul(mo->Speed, finesine[pitch]);

	mo->target = Owner;
	// Shortens the first frame by 0 to 3 tics, so that bombs thrown together do not move in step.
	mo->tics -= pr_poisonbag() & 3;
	P_CheckMissileSpawn(mo, Owner->radius);
	return true;
}

// The class the item's definition names as its missile type; null when none, and when the name
// is of a class that is no actor (spawning one would stop the game).
static const PClass *MissileTypeOf(AActor *item)
{
	int index = item->GetClass()->Meta.GetMetaInt(ACMETA_MissileName, NAME_None);
	const PClass *type = index != NAME_None ? PClass::FindClass(FName(ENamedName(index))) : nullptr;
	if (type == nullptr || type->ActorInfo == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AActor)))
	{
		return nullptr;
	}
	return type;
}

bool AArtiPoisonBagGiver::Use(bool pickup)
{
	const PClass *missiletype = MissileTypeOf(this);
	if (missiletype == nullptr)
	{
		return false;
	}
	AActor *mo = Spawn(missiletype, Owner->x, Owner->y, Owner->z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return false;
	}
	// Only an inventory item can be handed over; anything else that was spawned is destroyed below
	// and the giver counts as unused.
	if (mo->IsKindOf(RUNTIME_CLASS(AInventory)))
	{
		AInventory *inv = static_cast<AInventory *>(mo);
		if (inv->CallTryPickup(Owner))
		{
			return true;
		}
	}
	mo->Destroy();
	return false;
}

bool AArtiPoisonBagShooter::Use(bool pickup)
{
	const PClass *missiletype = MissileTypeOf(this);
	if (missiletype == nullptr)
	{
		return false;
	}
	AActor *mo = P_SpawnPlayerMissile(Owner, missiletype);
	if (mo == nullptr)
	{
		return false;
	}
	if (mo->flags2 & MF2_SEEKERMISSILE)
	{
		// A seeking missile homes on its tracer, so it gets whatever its owner is targeting.
		mo->tracer = Owner->target;
	}
	return true;
}

//==========================================================================
//
// The poison cloud
//
//==========================================================================

void APoisonCloud::BeginPlay()
{
	Super::BeginPlay();
	// Barely moving, so that it counts as moving and touches what it overlaps.
	velx = 1;
	// 24 to 31 calls of A_PoisonBagCheck until the cloud dies.
	special1 = 24 + (pr_poisoncloud() & 7);
	special2 = 0;
}

// Monsters take the damage as given and other things without a player take none. Players are
// poisoned here instead, so for them the answer is always -1, which stops the normal damage.
int APoisonCloud::DoSpecialDamage(AActor *victim, int damage, FName damagetype)
{
	if (victim->player == nullptr)
	{
		return (victim->flags3 & MF3_ISMONSTER) ? damage : -1;
	}
	player_t *player = victim->player;
	// The owner caught in its own cloud is no mate and gets the full effect.
	bool mate = target != nullptr && player != target->player && victim->IsTeammate(target);
	// Poison is added only below a count of 4, so standing in the cloud does not pile it up
	// without end. For a teammate the limit is scaled: team damage of 0.5 makes it 2, and 0 means
	// no poison at all.
	bool poison = mate ? player->poisonCount < ClampToInt(4 * level.teamdamage) : player->poisonCount < 4;
	if (poison)
	{
		int dmg = 15 + (pr_poisoncloudd() & 15);
		if (mate)
		{
			dmg = ClampToInt(dmg * level.teamdamage);
		}
		if (victim->Inventory != nullptr)
		{
			// Protective items and damage factors are applied to a trial amount; if nothing is
			// left of it, the player is immune and no poison is given.
			victim->Inventory->ModifyDamage(dmg, damagetype, dmg, true);
		}
		dmg = ScaleByFactor(dmg, victim->DamageFactor);
		if (dmg > 0)
		{
			dmg = DamageTypeDefinition::ApplyMobjDamageFactor(dmg, damagetype,
				victim->GetClass()->ActorInfo->DamageFactorTable);
		}
		if (dmg > 0)
		{
			P_PoisonDamage(player, this, 15 + (pr_poisoncloudd() & 15), false);
			if (P_PoisonPlayer(player, this, target, 50))
			{
				S_Sound(victim, CHAN_VOICE, "*poison", 1, ATTN_NORM);
			}
		}
	}
	return -1;
}

DEFINE_ACTION_FUNCTION(AActor, A_PoisonBagInit)
{
	AActor *mo = Spawn(RUNTIME_CLASS(APoisonCloud), self->x, self->y, self->z + 28 * FRACUNIT, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		// Hands the user of the bag on to the cloud, which needs it for credit and for the
		// teammate test.
		mo->target = self->target;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_PoisonBagCheck)
{
	if (--self->special1 <= 0)
	{
		self->SetState(self->FindState(NAME_Death));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_PoisonBagDamage)
{
	// Deals up to 4 damage within 40 units, and the owner is not spared.
	P_RadiusAttack(self, self->target, 4, 40, self->DamageType, RADF_HURTSOURCE);
	int bobIndex = self->special2 & 63;
	// 64 steps of 128 entries make one full turn of the 8192-entry sine table. Each step moves the
	// cloud by at most half a unit, and over a whole cycle the rises and falls cancel out.
	self->z += finesine[bobIndex << 7] >> 1;
	self->special2 = (bobIndex + 1) & 63;
}

//==========================================================================
//
// The thrown bomb
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_CheckThrowBomb)
{
	// Health serves as the fuse and drops by one on each call.
	if (--self->health <= 0)
	{
		self->SetState(self->FindState(NAME_Death));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_CheckThrowBomb2)
{
	// Almost stopped: it settles on the floor in the sequence that counts the fuse down.
	if (self->velz < 2 * FRACUNIT
		&& ((int64_t(self->velx) * self->velx + int64_t(self->vely) * self->vely + int64_t(self->velz) * self->velz)
			>> 32) < 2)
	{
		FState *rest = CheckedStateOffset(self, self->SpawnState, 6);
		if (rest != nullptr)
		{
			self->SetState(rest);
			// Entering a state can destroy the actor, and then it must not be moved or changed any
			// more.
			if (self->ObjectFlags & OF_EuthanizeMe)
			{
				return;
			}
		}
		self->z = self->floorz;
		self->velz = 0;
		self->BounceFlags = ActorBounceFlags(0);
		// No longer a missile and no longer bouncing, so it lies still until the fuse runs out.
		self->flags &= ~MF_MISSILE;
	}
	// The fuse burns on this call as well, whether the bomb has settled or not.
	AF_A_CheckThrowBomb(self, stateowner, CallingState, -1, statecall);
}

//==========================================================================
//
// The healing radius
//
//==========================================================================

bool AArtiHealingRadius::Use(bool pickup)
{
	bool effective = false;
	// The owner's class decides what everybody in range receives: armour, mana or, for any other
	// value, health.
	FName mode = ENamedName(Owner->GetClass()->Meta.GetMetaInt(APMETA_HealingRadius, NAME_None));

	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		AActor *body = players[i].mo;
		if (!playeringame[i] || body == nullptr || body->health <= 0)
		{
			continue;
		}
		// The owner is at distance 0 and so is served too. No check is made for teams, so
		// opponents in range also benefit.
		if (P_AproxDistance(Owner->x - body->x, Owner->y - body->y) > 255 * FRACUNIT)
		{
			continue;
		}
		bool given;
		if (mode == NAME_Armor)
		{
			given = GiveSlotArmor(body);
		}
		else if (mode == NAME_Mana)
		{
			// Rolled anew for each player: 50 to 99.
			int amount = 50 + (pr_healradius() % 50);
			given = body->GiveAmmo(PClass::FindClass(NAME_Mana1), amount)
				|| body->GiveAmmo(PClass::FindClass(NAME_Mana2), amount);
		}
		else
		{
			given = P_GiveBody(body, 50 + (pr_healradius() % 50));
		}
		if (given)
		{
			S_Sound(body, CHAN_AUTO, "MysticIncant", 1, ATTN_NORM);
			effective = true;
		}
	}
	// False when nobody could take anything, so the artifact is not wasted.
	return effective;
}

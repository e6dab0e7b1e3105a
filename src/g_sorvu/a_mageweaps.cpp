// The third game's mage: the frost shards (a cone of cold close by, splitting ice shards
// further off), the arc of lightning (a floor and a ceiling missile that zig-zag, drag their
// victim and throw sparks at each other) and the bloodscourge (three seeking fireballs that pass
// through monsters; the mage-shaped monster fires them too).

#include "a_sorvuweaponbase.h"

#include "thingdef.h"
#include "thingdef_exp.h"

#include "d_player.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_blockmap.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "p_xymove.h"
#include "s_sound.h"
#include "tables.h"
#include "a_pickups.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "tflags.h"

// Drives three weapons whose missiles carry their own state from shot to shot. Shards pass a
// generation count and directions to the shards they shed. The two lightning missiles point at
// each other through previousTarget, keep a single victim in the ceiling one's tracer and use
// health as their remaining strength, which hits, zaps and time all lower; each zap points back at
// its missile in the same way. Fireballs steer by their tracer, set at launch or found later in
// flight. These links must be in place before the actions that read them run.
static FRandom pr_cone("FireConePL1");
static FRandom pr_lightningready("LightningReady");
static FRandom pr_lightningclip("LightningClip");
static FRandom pr_zap("LightningZap");
static FRandom pr_zapf("LightningZapF");
static FRandom pr_hit("LightningHit");
static FRandom pr_mstafftrack("MStaffTrack");

// An ice shard: it deals its damage doubled once per generation it still may shed.
class AFrostMissile : public AActor
{
	DECLARE_CLASS(AFrostMissile, AActor)
public:
	int DoSpecialDamage(AActor *victim, int damage, FName damagetype) override;
};

// The floor and ceiling lightning: they pass through what they shock until their strength is
// spent.
class ALightning : public AActor
{
	DECLARE_CLASS(ALightning, AActor)
public:
	int SpecialMissileHit(AActor *thing) override;
};

// The spark thrown between the two lightning missiles.
class ALightningZap : public AActor
{
	DECLARE_CLASS(ALightningZap, AActor)
public:
	int SpecialMissileHit(AActor *thing) override;
};

// The bloodscourge fireball.
class AMageStaffFX2 : public AActor
{
	DECLARE_CLASS(AMageStaffFX2, AActor)
public:
	int SpecialMissileHit(AActor *victim) override;
	bool SpecialBlastHandling(AActor *source, fixed_t strength) override;
};

IMPLEMENT_CLASS(AFrostMissile)
IMPLEMENT_CLASS(ALightning)
IMPLEMENT_CLASS(ALightningZap)
IMPLEMENT_CLASS(AMageStaffFX2)

void AF_A_LightningZap(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex,
	StateCallData *statecall);
void AF_A_LightningClip(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex,
	StateCallData *statecall);

namespace
{

enum
{
	SHARD_LEFT = 1,
	SHARD_RIGHT = 2,
	SHARD_UP = 4,
	SHARD_DOWN = 8,
};

const angle_t ShardSpread = 0x038E38E3;		// 5 degrees
const fixed_t ConeRange = 64 * FRACUNIT;

// The line whose front side a monster's fireballs look for their quarry on; set by the player's
// shot that found nothing to aim at.
divline_t BlockCheckLine;

// Spends the ready weapon's ammunition; false when it had too little.
bool Deplete(player_t *player)
{
	AWeapon *weapon = player->heldWeapon;
	return weapon == nullptr || weapon->DepleteAmmo(weapon->AltFireActive);
}

const PClass *ZapClass(AActor *self)
{
	// A class can name its own zap in its metadata. Both no name and a name without a class fall
	// back to the default, and even that may be missing, so callers test for null.
	int index = self->GetClass()->Meta.GetMetaInt(ACMETA_MissileName, NAME_None);
	const PClass *cls = index != NAME_None ? PClass::FindClass(ENamedName(index)) : nullptr;
	return cls != nullptr ? cls : PClass::FindClass("LightningZap");
}

// The victim the pair of lightning missiles drags: held by the ceiling one, set once.
void SetLightningVictim(AActor *lightning, AActor *thing)
{
	// The floor missile writes to its partner, so both read one victim, as A_LightningClip does.
	// If the partner is gone the victim is dropped. Only the first one is kept, so the pair does
	// not switch between targets.
	if (lightning->flags3 & MF3_FLOORHUGGER)
	{
		AActor *partner = lightning->previousTarget;
		if (partner != nullptr && partner->tracer == nullptr)
		{
			partner->tracer = thing;
		}
	}
	else if (lightning->tracer == nullptr)
	{
		lightning->tracer = thing;
	}
}

// Called for one blockmap cell at a time; the first actor that passes all the tests is the answer,
// not the nearest one in the cell.
AActor *FrontBlockCheck(AActor *mo, int index, void *)
{
	for (FBlockNode *link = blocklinks[index]; link != nullptr; link = link->cellNext)
	{
		AActor *other = link->actor;
		if (other != mo && P_PointOnDivlineSide(other->X(), other->Y(), &BlockCheckLine) == 0
			&& mo->IsOkayToAttack(other))
		{
			return other;
		}
	}
	return nullptr;
}

void MStaffSpawn(AActor *pmo, angle_t angle)
{
	AActor *linetarget = nullptr;
	AActor *mo = P_SpawnPlayerMissile(pmo, 0, 0, 8 * FRACUNIT, RUNTIME_CLASS(AMageStaffFX2), angle, &linetarget);
	if (mo != nullptr)
	{
		mo->target = pmo;
		// Null when the aim found nobody; A_MStaffTrack then looks for a target during the flight.
		mo->tracer = linetarget;
	}
}

void MStaffSpawn2(AActor *actor, angle_t angle)
{
	AActor *mo = P_SpawnMissileAngleZ(actor, actor->Z() + 40 * FRACUNIT, RUNTIME_CLASS(AMageStaffFX2), angle, 0);
	if (mo != nullptr)
	{
		mo->target = actor;
		// The search runs from the missile and asks the missile what it may attack, so its owner
		// is set first.
		mo->tracer = P_BlockmapSearch(mo, 10, FrontBlockCheck);
	}
}

}

//==========================================================================
//
// The native classes
//
//==========================================================================

int AFrostMissile::DoSpecialDamage(AActor *, int damage, FName)
{
	if (special2 > 0)
	{
		// The game's shards shift by 3 at most; a definition's larger count saturates.
		int64_t scaled = special2 >= 31 ? INT64_MAX : int64_t(damage) << special2;
		// With a count of 3, a damage of 5 becomes 40. Zero or negative damage passes unchanged,
		// and a shard that has already shed has a count of 0 and is not scaled.
		if (damage > 0)
		{
			damage = scaled > 0x7FFFFFFF ? 0x7FFFFFFF : int(scaled);
		}
	}
	return damage;
}

// The answers steer the collision: 1 lets the missile pass on through the thing, 0 stops it and
// -1, used by the classes below, leaves the normal handling to go on.
int ALightning::SpecialMissileHit(AActor *thing)
{
	if (!(thing->flags & MF_SHOOTABLE) || thing == target)
	{
		return 1;
	}
	// The largest mass marks things that cannot be moved. Others are dragged along by a sixteenth
	// of the missile's velocity at each contact.
	if (thing->Mass != 0x7FFFFFFF)
	{
		thing->velx += velx >> 4;
		thing->vely += vely >> 4;
	}
	// Players and bosses are hurt on even tics only, which halves the damage they take from a
	// missile that stays in contact.
	if ((thing->player == nullptr && !(thing->flags2 & MF2_BOSS)) || !(level.time & 1))
	{
		P_DamageMobj(thing, this, target, 3, NAME_Electric);
		if (!S_IsActorPlayingSomething(this, CHAN_WEAPON, -1))
		{
			S_Sound(this, CHAN_WEAPON, AttackSound, 1, ATTN_NORM);
		}
		if ((thing->flags3 & MF3_ISMONSTER) && pr_hit() < 64)
		{
			thing->Howl();
		}
	}
	// Spent on every contact, also on the odd tics when a player or boss takes no damage.
	health--;
	if (health <= 0 || thing->health <= 0)
	{
		return 0;
	}
	// Comes after the death test, so something that the shock has just killed is not taken as the
	// victim to follow.
	SetLightningVictim(this, thing);
	return 1;
}

// A zap's touch works for the missile that threw it: the thing becomes the pair's victim, and on
// every fourth tic the missile loses a point of strength.
int ALightningZap::SpecialMissileHit(AActor *thing)
{
	AActor *lightning = previousTarget;
	if ((thing->flags & MF_SHOOTABLE) && thing != target && lightning != nullptr)
	{
		SetLightningVictim(lightning, thing);
		if (!(level.time & 3))
		{
			lightning->health--;
		}
	}
	return -1;
}

int AMageStaffFX2::SpecialMissileHit(AActor *victim)
{
	// Ordinary monsters take 10 fire damage and the fireball flies on. For the owner, players and
	// bosses the normal collision decides.
	if (victim != target && victim->player == nullptr && !(victim->flags2 & MF2_BOSS))
	{
		P_DamageMobj(victim, this, target, 10, NAME_Fire);
		return 1;
	}
	return -1;
}

bool AMageStaffFX2::SpecialBlastHandling(AActor *source, fixed_t)
{
	// Blasted back, it hunts the one who fired it.
	tracer = target;
	target = source;
	return true;
}

//==========================================================================
//
// Frost shards
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FireConePL1)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	// Paid before the cone is tried, so a touch at close range costs the same as a missile.
	if (!Deplete(player))
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, "MageShardsFire", 1, ATTN_NORM);
	int damage = 90 + (pr_cone() & 15);
	for (int i = 0; i < 16; i++)
	{
		// Each step adds 2.8125 degrees to the facing, so the last of the 16 looks 42.1875 degrees
		// away from it. The first target found within 64 units takes 90 to 105 damage and ends the
		// attack without a missile.
		angle_t angle = self->angle + angle_t(i << 25);
		AActor *linetarget = nullptr;
		P_AimLineAttack(self, angle, ConeRange, &linetarget, 0, ALF_CHECK3D);
		if (linetarget != nullptr)
		{
			P_DamageMobj(linetarget, self, self, damage, NAME_Ice);
			return;
		}
	}
	AActor *mo = P_SpawnPlayerMissile(self, RUNTIME_CLASS(AFrostMissile));
	if (mo != nullptr)
	{
		mo->special1 = SHARD_LEFT | SHARD_RIGHT | SHARD_UP | SHARD_DOWN;
		// Three generations may still follow. This also makes a direct hit by the first shard do
		// eight times its damage.
		mo->special2 = 3;
		mo->target = self;
		mo->args[0] = 3;
	}
}

// Sheds one shard for each direction in special1 and hands on one generation less. From a count of
// 3, the first shard sheds 4, these shed one each, and those shed 8 (one from each side shard,
// three from the upper and lower ones), if all of them spawn and live long enough: 17 shards with
// the first.
DEFINE_ACTION_FUNCTION(AActor, A_ShedShard)
{
	int count = self->special2;
	if (count <= 0)
	{
		return;
	}
	int spawndir = self->special1;
	// Makes a shard shed only once, and returns its own damage to the unscaled value.
	self->special2 = 0;
	int newcount = count - 1;
	int mark = newcount == 3 ? 2 : 0;
	// Later generations are slower: sideways 24, 22 and 20 units a tic for new counts of 2, 1 and
	// 0, and 19, 17 and 15 for the upper and lower shards.
	fixed_t sidespeed = (20 + 2 * newcount) * FRACUNIT;
	fixed_t upspeed = (15 + 2 * newcount) * FRACUNIT;
	auto shed = [&](fixed_t z, angle_t angle, fixed_t speed, int dirs) -> AActor * {
		// The shooter is passed on as the owner, so that every generation is credited to the one
		// who fired the first shard.
		AActor *mo = P_SpawnMissileAngleZSpeed(self, z, RUNTIME_CLASS(AFrostMissile), angle, 0, speed, self->target);
		if (mo != nullptr)
		{
			mo->special1 = dirs;
			mo->special2 = newcount;
			mo->velz = self->velz;
			mo->args[0] = mark;
		}
		return mo;
	};
	// On an odd new count the upper and lower shards also get the two sides, so their next
	// shedding spreads out instead of staying in one column.
	int odd = newcount & 1 ? SHARD_LEFT | SHARD_RIGHT : 0;
	if (spawndir & SHARD_LEFT)
	{
		shed(self->Z(), self->angle + ShardSpread, sidespeed, SHARD_LEFT);
	}
	if (spawndir & SHARD_RIGHT)
	{
		shed(self->Z(), self->angle - ShardSpread, sidespeed, SHARD_RIGHT);
	}
	if (spawndir & SHARD_UP)
	{
		shed(self->Z() + 8 * FRACUNIT, self->angle, upspeed, SHARD_UP | odd);
	}
	if (spawndir & SHARD_DOWN)
	{
		AActor *mo = shed(self->Z() - 4 * FRACUNIT, self->angle, upspeed, SHARD_DOWN | odd);
		if (mo != nullptr)
		{
			mo->target = self->target;
		}
	}
}

//==========================================================================
//
// Arc of lightning
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_LightningReady)
{
	DoReadyWeapon(self);
	if (pr_lightningready() < 160)
	{
		S_Sound(self, CHAN_WEAPON, "MageLightningReady", 1, ATTN_NORM);
	}
}

// Launches the pair, links the two missiles to each other and runs the first zap of each at once.
// Either missile may fail to spawn, and the other one then carries a null partner.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_MLightningAttack)
{
	const PClass *floor = EvalExpressionClass(ParameterIndex, self);
	const PClass *ceiling = EvalExpressionClass(ParameterIndex + 1, self);
	AActor *fmo = floor != nullptr ? P_SpawnPlayerMissile(self, floor) : nullptr;
	AActor *cmo = ceiling != nullptr ? P_SpawnPlayerMissile(self, ceiling) : nullptr;
	if (fmo != nullptr)
	{
		fmo->special1 = 0;
		// Set before the zap, because the clip step inside it gives up on a floor missile without
		// a partner.
		fmo->previousTarget = cmo;
		AF_A_LightningZap(fmo, fmo, nullptr, 0, nullptr);
	}
	if (cmo != nullptr)
	{
		cmo->tracer = nullptr;
		cmo->previousTarget = fmo;
		AF_A_LightningZap(cmo, cmo, nullptr, 0, nullptr);
	}
	S_Sound(self, CHAN_BODY, "MageLightningFire", 1, ATTN_NORM);
	// Only a player with a ready weapon pays, so an actor without a player can use the attack as
	// well.
	if (self->player != nullptr && self->player->heldWeapon != nullptr)
	{
		Deplete(self->player);
	}
}

// Holds a missile to the floor or the ceiling and steers it. The floor one makes the zig-zag for
// both, so that the two stay above each other, and each then turns to the shared victim for
// itself.
DEFINE_ACTION_FUNCTION(AActor, A_LightningClip)
{
	AActor *partner = self->previousTarget;
	AActor *victim = nullptr;
	bool floor = (self->flags3 & MF3_FLOORHUGGER) != 0;
	if (floor)
	{
		if (partner == nullptr)
		{
			return;
		}
		self->SetZ(self->floorz);
		victim = partner->tracer;
	}
	else if (self->flags3 & MF3_CEILINGHUGGER)
	{
		self->SetZ(self->ceilingz - self->height);
		victim = self->tracer;
	}
	if (floor)
	{
		// The zig-zag keeps its balance between three steps one way and two the other.
		if ((pr_lightningclip() > 128 && self->special1 < 2) || self->special1 < -2)
		{
			P_ThrustMobj(self, self->angle + ANG90, FRACUNIT);
			P_ThrustMobj(partner, self->angle + ANG90, FRACUNIT);
			self->special1++;
		}
		else
		{
			P_ThrustMobj(self, self->angle - ANG90, FRACUNIT);
			P_ThrustMobj(partner, partner->angle - ANG90, FRACUNIT);
			self->special1--;
		}
	}
	if (victim != nullptr)
	{
		if (victim->health <= 0)
		{
			P_ExplodeMissile(self, nullptr, nullptr);
		}
		else
		{
			self->angle = self->AngleTo(victim);
			// The thrust below adds to the velocity, so the old one is cleared first. This also
			// drops the sideways push just given: with a victim, the missile heads straight for it
			// at half speed.
			self->velx = self->vely = 0;
			P_ThrustMobj(self, self->angle, self->Speed >> 1);
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LightningZap)
{
	const PClass *zapclass = ZapClass(self);
	AF_A_LightningClip(self, stateowner, CallingState, ParameterIndex, statecall);
	// Each call costs 8 points, so a missile that hits nothing still runs out of strength and
	// dies.
	self->health -= 8;
	if (self->health <= 0)
	{
		self->SetState(self->FindState(NAME_Death));
		return;
	}
	bool floor = (self->flags3 & MF3_FLOORHUGGER) != 0;
	fixed_t deltaZ = floor ? 10 * FRACUNIT : -10 * FRACUNIT;
	// The draw minus 128 runs from -128 to 127, which puts the zap within half a radius of the
	// centre: for a radius of 16 units, from -8 to just under 8. The product is 64 bits wide
	// because a radius over 256 units would overflow an int.
	fixed_t dx = fixed_t(int64_t(pr_zap() - 128) * self->radius / 256);
	fixed_t dy = fixed_t(int64_t(pr_zap() - 128) * self->radius / 256);
	AActor *mo = zapclass == nullptr ? nullptr
		: Spawn(zapclass, self->X() + dx, self->Y() + dy, self->Z() + deltaZ, ALLOW_REPLACE);
	if (mo != nullptr)
	{
		// The zap needs this link to pass on its hits and to copy the missile's movement in
		// A_ZapMimic.
		mo->previousTarget = self;
		mo->velx = self->velx;
		mo->vely = self->vely;
		mo->target = self->target;
		mo->velz = floor ? 20 * FRACUNIT : -20 * FRACUNIT;
	}
	// Only the floor missile makes the sound, so the pair is not heard twice.
	if (floor && pr_zapf() < 160)
	{
		S_Sound(self, CHAN_BODY, self->ActiveSound, 1, ATTN_NORM);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ZapMimic)
{
	AActor *lightning = self->previousTarget;
	if (lightning == nullptr)
	{
		return;
	}
	// Dying or dead: compared only within the one class's state list that holds both states.
	FState *death = lightning->FindState(NAME_Death);
	bool dying = false;
	if (death != nullptr && lightning->state != nullptr)
	{
		const PClass *owner = FState::StaticFindStateOwner(death);
		if (owner != nullptr && owner->ActorInfo->OwnsState(lightning->state))
		{
			// States of one list lie in order, so Death and all that follow it compare as greater
			// or equal: with Death at place 4, place 5 is dying and place 2 is not. A state from
			// another list leaves the zap flying.
			dying = lightning->state >= death;
		}
	}
	if (dying)
	{
		P_ExplodeMissile(self, nullptr, nullptr);
	}
	else
	{
		// Copied at each call, so the zap stays in line with its missile when that one turns or
		// zig-zags.
		self->velx = lightning->velx;
		self->vely = lightning->vely;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LastZap)
{
	const PClass *zapclass = ZapClass(self);
	AActor *mo = zapclass == nullptr ? nullptr : Spawn(zapclass, self->X(), self->Y(), self->Z(), ALLOW_REPLACE);
	if (mo != nullptr)
	{
		// The zap starts in its death state and gets no damage, so it is only a flash that rises
		// from the spent missile.
		mo->SetState(mo->FindState(NAME_Death));
		mo->velz = 40 * FRACUNIT;
		mo->Damage = 0;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LightningRemove)
{
	AActor *partner = self->previousTarget;
	if (partner != nullptr)
	{
		// Unlinked before it is exploded: if the partner's death runs this action too, it finds no
		// partner and the two do not explode each other in turn.
		partner->previousTarget = nullptr;
		P_ExplodeMissile(partner, nullptr, nullptr);
	}
}

//==========================================================================
//
// Bloodscourge
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_MStaffAttack)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	if (!Deplete(player))
	{
		return;
	}
	angle_t angle = self->angle;
	AActor *linetarget = nullptr;
	P_AimLineAttack(self, angle, 8192 * FRACUNIT, &linetarget, ANGLE_1 * 32);
	// A shot that does find a target leaves the line as an earlier shot set it. There is one line
	// for the whole game, not one per player.
	if (linetarget == nullptr)
	{
		unsigned fine = angle >> ANGLETOFINESHIFT;
		BlockCheckLine.x = self->X();
		BlockCheckLine.y = self->Y();
		BlockCheckLine.dx = -finesine[fine];
		BlockCheckLine.dy = -finecosine[fine];
	}
	// Each fireball aims for itself along its own angle, so the three can seek different targets.
	MStaffSpawn(self, angle);
	MStaffSpawn(self, angle - ANGLE_1 * 5);
	MStaffSpawn(self, angle + ANGLE_1 * 5);
	S_Sound(self, CHAN_WEAPON, "MageStaffFire", 1, ATTN_NORM);
	AWeapon *weapon = player->heldWeapon;
	if (weapon != nullptr && weapon->IsKindOf(RUNTIME_CLASS(AMWeapBloodscourge)))
	{
		static_cast<AMWeapBloodscourge *>(weapon)->MStaffCount = 3;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MStaffPalette)
{
	if (self->player == nullptr)
	{
		return;
	}
	AWeapon *weapon = self->player->heldWeapon;
	if (weapon != nullptr && weapon->IsKindOf(RUNTIME_CLASS(AMWeapBloodscourge)))
	{
		AMWeapBloodscourge *bs = static_cast<AMWeapBloodscourge *>(weapon);
		// Counts the 3 set by the attack down to 0 and stops there, one step a call.
		if (bs->MStaffCount > 0)
		{
			bs->MStaffCount--;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MStaffTrack)
{
	// About one call in five (50 of 256) searches, which spreads the cost of the search over the
	// flight. Once a tracer is set it is not looked for again.
	if (self->tracer == nullptr && pr_mstafftrack() < 50)
	{
		self->tracer = P_RoughMonsterSearch(self, 10, true);
	}
	P_SeekerMissile(self, ANGLE_1 * 2, ANGLE_1 * 10);
}

DEFINE_ACTION_FUNCTION(AActor, A_MageAttack)
{
	// The target is only a condition for firing. The fireballs leave along the actor's own angle
	// and get their quarry from the search in MStaffSpawn2.
	if (self->target == nullptr)
	{
		return;
	}
	angle_t angle = self->angle;
	MStaffSpawn2(self, angle);
	MStaffSpawn2(self, angle - ANGLE_1 * 5);
	MStaffSpawn2(self, angle + ANGLE_1 * 5);
	S_Sound(self, CHAN_WEAPON, "MageStaffFire", 1, ATTN_NORM);
}

// The third game's cleric: the mace, the serpent staff that drains life, the firestorm that rings
// a struck monster with flames, and the wraithverge whose missile bursts into four holy spirits
// that hunt, weave and drag a tail (the cleric-shaped monster throws the same missile).

#include "a_sorvuweaponbase.h"

#include "a_sorvumonsters.h"
#include "thingdef.h"

#include "a_fastprojectile.h"
#include "d_net.h"
#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_fixed.h"
#include "m_random.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "p_xymove.h"
#include "s_sound.h"
#include "tables.h"
#include "a_pickups.h"
#include "actor.h"
#include "basictypes.h"
#include "c_cvars.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "tflags.h"

// Carries out the cleric's swings and shots and the behaviour of the missiles they launch. The
// mace and the staff sweep outward from the facing angle with aim traces and harm the first actor
// struck. Missiles pass their work on through actor fields: the wraithverge missile's tracer goes
// to the spirits it bursts into, a spirit's target is the shooter it spares and its tracer the
// prey it hunts, and the links of a tail are chained by tracer. Several weapons share
// weaponScratch on the player, so the staff's blink count has to be set by its own action before
// it is counted down.
static FRandom pr_maceatk("CMaceAttack");
static FRandom pr_staffcheck("CStaffCheck");
static FRandom pr_blink("CStaffBlink");
static FRandom pr_cflame("CFlameMissile");
static FRandom pr_holyatk2("CHolyAtk2");
static FRandom pr_holyseeker("CHolySeeker");
static FRandom pr_holyweave("CHolyWeave");
static FRandom pr_holyseek("CHolySeek");
static FRandom pr_checkscream("CCheckScream");
static FRandom pr_spiritslam("CHolySlam");

// A spirit of the wraithverge: it slams into what it hunts and turns on its shooter when blasted.
class AHolySpirit : public AActor
{
	DECLARE_CLASS(AHolySpirit, AActor)
public:
	// Returns true on every path, also where the thing is left unharmed.
	bool Slam(AActor *thing) override;
	bool SpecialBlastHandling(AActor *source, fixed_t strength) override;
};

// The staff's missile poisons the players it hits and hurts them by half.
class ACStaffMissile : public AActor
{
	DECLARE_CLASS(ACStaffMissile, AActor)
public:
	int DoSpecialDamage(AActor *victim, int damage, FName damagetype) override;
};

// The firestorm's missile leaves flames on the floor as it flies.
class ACFlameMissile : public AFastProjectile
{
	DECLARE_CLASS(ACFlameMissile, AFastProjectile)
public:
	void BeginPlay() override;
	void Effect() override;
};

IMPLEMENT_CLASS(AHolySpirit)
IMPLEMENT_CLASS(ACStaffMissile)
IMPLEMENT_CLASS(ACFlameMissile)

namespace
{

const fixed_t MaceRange = 128 * FRACUNIT;
const fixed_t StaffRange = 96 * FRACUNIT;
const fixed_t MeleeRange = 64 * FRACUNIT;

// A state the weapon does not define comes in as null, and the layer then keeps running the state
// it is in.
void SetWeaponLayer(player_t *player, FState *state)
{
	if (state != nullptr)
	{
		P_SetPsprite(player, PSPR_WEAPON, state);
	}
}

// Shortens the tics of the state just entered, never below one tic.
void ShortenTics(AActor *actor, int by)
{
	// A state of -1 tics lasts for good and is left alone. With by = 3, a state of 4 tics is cut
	// to 1, and one of 2 tics to 1 as well.
	if (actor->tics > 0)
	{
		actor->tics = actor->tics - by < 1 ? 1 : actor->tics - by;
	}
}

// Slam asks this before it harms a player, so spirits leave fellow players alone in a shared game
// but not in deathmatch.
bool CooperativeGame()
{
	return multiplayer && !deathmatch;
}

// Turns a spirit from missile into hunter when the search finds prey. The flags belong with the
// tracer: MF_NOCLIP lets the spirit follow its prey through walls, and CHolySeekerMissile reverses
// the same three flags when it drops the tracer. If nothing is found, nothing changes.
void CHolyFindTarget(AActor *actor)
{
	AActor *target = P_RoughMonsterSearch(actor, 6, true);
	if (target != nullptr)
	{
		actor->tracer = target;
		actor->flags |= MF_NOCLIP | MF_SKULLFLY;
		actor->flags &= ~MF_MISSILE;
	}
}

void CHolySeekerMissile(AActor *actor, angle_t thresh, angle_t turnMax)
{
	AActor *target = actor->tracer;
	if (target == nullptr)
	{
		return;
	}
	if (!(target->flags & MF_SHOOTABLE) || (!(target->flags3 & MF3_ISMONSTER) && target->player == nullptr))
	{
		// Dead or not worth hunting: back to a plain missile looking for something else.
		actor->tracer = nullptr;
		actor->flags &= ~(MF_NOCLIP | MF_SKULLFLY);
		actor->flags |= MF_MISSILE;
		CHolyFindTarget(actor);
		return;
	}
	SorvuSeekerTurn(actor, target, thresh, turnMax);
	bool overlap = actor->Z() <= target->Top() && actor->Top() >= target->Z();
	// While the two overlap in height, the climb is renewed only on one tic in sixteen, which lets
	// the spirit drift along the body. Without overlap it is corrected on each call.
	if ((level.time & 15) == 0 || !overlap)
	{
		// Aims at a random height between the feet and just under the top. The product needs 64
		// bits, because 255 times a height of more than about 128 units no longer fits in 32.
		fixed_t aimz = target->Z() + fixed_t((int64_t(pr_holyseeker()) * target->height) >> 8);
		fixed_t deltaZ = aimz - actor->Z();
		// The climb is capped at 15 units before it is spread over the flight. At 120 units away
		// with a Speed of 12 the flight takes 10 tics, so even a much higher target gives a velz
		// of 1.5 units.
		if (deltaZ > 15 * FRACUNIT)
		{
			deltaZ = 15 * FRACUNIT;
		}
		else if (deltaZ < -15 * FRACUNIT)
		{
			deltaZ = -15 * FRACUNIT;
		}
		// A spirit defined without speed climbs the whole step at once rather than divide by zero.
		fixed_t dist = P_AproxDistance(target->X() - actor->X(), target->Y() - actor->Y());
		int time = actor->Speed > 0 ? dist / actor->Speed : 1;
		if (time < 1)
		{
			time = 1;
		}
		actor->velz = deltaZ / time;
	}
}

// Walks from the head of the tail to its end, pulling each link toward the one before it along the
// line that already joins them. The distance shrinks by one unit a link, from 10 to 9. The walk
// must go front to back, since each link is placed against its leader's new position.
void CHolyTailFollow(AActor *actor, fixed_t dist)
{
	// The chain is three links long as the game builds it; the bound keeps a corrupted or looped
	// chain from holding the tic.
	for (int links = 0; actor != nullptr && links < 64; ++links)
	{
		AActor *child = actor->tracer;
		if (child != nullptr)
		{
			angle_t an = actor->AngleTo(child);
			unsigned fine = an >> ANGLETOFINESHIFT;
			fixed_t oldDistance = P_AproxDistance(child->X() - actor->X(), child->Y() - actor->Y());
			// A blocked link stays where it is, height included, and the walk goes on with the
			// next one.
			if (P_TryMove(child, actor->X() + FixedMul(dist, finecosine[fine]),
				actor->Y() + FixedMul(dist, finesine[fine]), true))
			{
				fixed_t newDistance = P_AproxDistance(child->X() - actor->X(), child->Y() - actor->Y()) - FRACUNIT;
				// Less than one unit apart, the old distance is too small to scale by, so the link
				// is put a full dist below or above instead.
				if (oldDistance < FRACUNIT)
				{
					child->SetZ(child->Z() < actor->Z() ? actor->Z() - dist : actor->Z() + dist);
				}
				else
				{
					// Shrinks the height gap along with the flat one, so the tail roughly keeps
					// its slope. A link 20 units off and 8 higher, pulled in to 10, gets
					// newDistance 9 and ends 8 * 9 / 20 = 3.6 units higher.
					child->SetZ(actor->Z() + Scale(child->Z() - actor->Z(), newDistance, oldDistance));
				}
			}
		}
		actor = child;
		dist -= FRACUNIT;
	}
}

void CHolyTailRemove(AActor *actor)
{
	for (int links = 0; actor != nullptr && links < 64; ++links)
	{
		// The link has to be read before Destroy, after which the actor must not be used.
		AActor *next = actor->tracer;
		actor->Destroy();
		actor = next;
	}
}

}

// Builds the chain that A_CHolyTail drives: the head finds its spirit through target, and each
// link finds the next through tracer. The links all start on the spirit and are drawn apart later.
// A failed spawn gives a shorter chain that is still properly ended, or no tail at all when it is
// the head that fails.
void SpawnSpiritTail(AActor *spirit)
{
	AActor *tail = Spawn("HolyTail", spirit->X(), spirit->Y(), spirit->Z(), ALLOW_REPLACE);
	if (tail == nullptr)
	{
		return;
	}
	tail->target = spirit;
	AActor *last = tail;
	for (int i = 0; i < 2; i++)
	{
		AActor *next = Spawn("HolyTailTrail", spirit->X(), spirit->Y(), spirit->Z(), ALLOW_REPLACE);
		if (next == nullptr)
		{
			break;
		}
		last->tracer = next;
		last = next;
	}
	last->tracer = nullptr;
}

// Swings the actor on two sine waves, up to 32 units sideways and 16 in height. special2 holds
// both places in the wave, sideways in the upper 16 bits and vertical in the lower. Each call
// moves by the difference between new and old offset, so the weave rides on top of the actor's own
// flight.
void CHolyWeave(AActor *actor, FRandom &stream)
{
	int weaveXY = actor->special2 >> 16;
	int weaveZ = actor->special2 & 0xFFFF;
	unsigned side = (actor->angle + ANG90) >> ANGLETOFINESHIFT;
	fixed_t oldOffset = FixedMul(32 * FRACUNIT, finesine[weaveXY & FINEMASK]);
	// Advances by 0 to 639 of the 8192 steps in a circle, at most about 28 degrees, and the mask
	// wraps it. Going from 0 to 512, for instance, takes the offset from 0 to 32 * sin(22.5),
	// about 12.2 units.
	weaveXY = (weaveXY + stream(640)) & FINEMASK;
	fixed_t move = FixedMul(32 * FRACUNIT, finesine[weaveXY]) - oldOffset;
	P_TryMove(actor, actor->X() + FixedMul(move, finecosine[side]), actor->Y() + FixedMul(move, finesine[side]), true);
	fixed_t oldZ = FixedMul(16 * FRACUNIT, finesine[weaveZ & FINEMASK]);
	weaveZ = (weaveZ + stream(640)) & FINEMASK;
	actor->AddZ(FixedMul(16 * FRACUNIT, finesine[weaveZ]) - oldZ);
	// Both indices are below 8192, so neither reaches the other's half or the sign bit.
	actor->special2 = weaveZ + (weaveXY << 16);
}

//==========================================================================
//
// The native classes
//
//==========================================================================

bool AHolySpirit::Slam(AActor *thing)
{
	// Things that cannot be hurt are passed over, and so is the shooter, held in target.
	if (!(thing->flags & MF_SHOOTABLE) || thing == target)
	{
		return true;
	}
	if (CooperativeGame() && thing->player != nullptr && target != nullptr && target->player != nullptr)
	{
		return true;
	}
	// A reflective player or boss takes the spirit over: it now hunts its former shooter, and the
	// first test spares the reflector from here on.
	if ((thing->flags2 & MF2_REFLECTIVE) && (thing->player != nullptr || (thing->flags2 & MF2_BOSS)))
	{
		tracer = target;
		target = thing;
		return true;
	}
	if ((thing->flags3 & MF3_ISMONSTER) || thing->player != nullptr)
	{
		tracer = thing;
	}
	// A contact does harm in 96 of 256 cases, so a spirit inside its prey strikes now and then
	// rather than on each touch.
	if (pr_spiritslam() < 96)
	{
		int dam = 12;
		// A_CHolySeek takes one point of health a call, so the 6 lost here shorten the hunt by six
		// calls.
		if (thing->player != nullptr || (thing->flags2 & MF2_BOSS))
		{
			dam = 3;
			// Players and bosses wear a spirit out.
			health -= 6;
		}
		P_DamageMobj(thing, this, target, dam, NAME_Melee);
		if (pr_spiritslam() < 128)
		{
			Spawn("HolyPuff", X(), Y(), Z(), ALLOW_REPLACE);
			S_Sound(this, CHAN_WEAPON, "SpiritAttack", 1, ATTN_NORM);
			if ((thing->flags3 & MF3_ISMONSTER) && pr_spiritslam() < 128)
			{
				thing->Howl();
			}
		}
	}
	// Drops dead prey so that A_CHolyCheckScream looks for other prey.
	if (thing->health <= 0)
	{
		tracer = nullptr;
	}
	return true;
}

// Acts only when the blaster is the one being hunted. Shooter and prey then change places, and
// Slam spares the blaster as the new target.
bool AHolySpirit::SpecialBlastHandling(AActor *source, fixed_t)
{
	if (tracer == source)
	{
		tracer = target;
		target = source;
	}
	return true;
}

// A player hit for 9 takes 4, rounded down, on top of a poisoning of 20. Other victims take the
// full damage and no poison.
int ACStaffMissile::DoSpecialDamage(AActor *victim, int damage, FName)
{
	if (victim->player != nullptr)
	{
		P_PoisonPlayer(victim->player, this, target, 20);
		damage >>= 1;
	}
	return damage;
}

void ACFlameMissile::BeginPlay()
{
	Super::BeginPlay();
	// Needed before the first Effect, which counts down and then tests: the first flame comes on
	// the second call, later ones on each fourth.
	special1 = 2;
}

void ACFlameMissile::Effect()
{
	if (--special1 == 0)
	{
		special1 = 4;
		// The flame starts 12 units under the missile, or on the floor where that would be lower.
		fixed_t newz = Z() - 12 * FRACUNIT;
		if (newz < floorz)
		{
			newz = floorz;
		}
		AActor *flame = Spawn("CFlameFloor", X(), Y(), newz, ALLOW_REPLACE);
		if (flame != nullptr)
		{
			flame->angle = angle;
		}
	}
}

//==========================================================================
//
// Mace
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_CMaceAttack)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	APlayerPawn *pmo = player->mo;
	// One roll of 25 to 40 serves the whole swing, whichever angle lands.
	int damage = 25 + (pr_maceatk() & 15);
	for (int i = 0; i < 16; i++)
	{
		for (int side = 0; side < 2; side++)
		{
			// Fans out in steps of 2.8125 degrees, one side and then the other, to about 42
			// degrees, so targets near the facing line are tried first.
			angle_t angle = side == 0 ? pmo->angle + angle_t(i << 25) : pmo->angle - angle_t(i << 25);
			AActor *linetarget = nullptr;
			int slope = P_AimLineAttack(pmo, angle, MaceRange, &linetarget);
			if (linetarget == nullptr)
			{
				continue;
			}
			AActor *victim = nullptr;
			P_LineAttack(pmo, angle, MaceRange, slope, damage, NAME_Melee, FName("HammerPuff"), LAF_ISMELEEATTACK,
				&victim);
			// The aim may find a target that the attack then fails to hit, in which case the sweep
			// goes on.
			if (victim != nullptr)
			{
				AdjustPlayerAngle(pmo, victim);
				return;
			}
		}
	}
	pmo->weaponScratch = 0;
	// With nothing struck, a shorter swing of 64 units goes straight ahead, where it can still
	// meet a wall.
	int slope = P_AimLineAttack(pmo, pmo->angle, MeleeRange);
	P_LineAttack(pmo, pmo->angle, MeleeRange, slope, damage, NAME_Melee, FName("HammerPuff"));
}

//==========================================================================
//
// Serpent staff
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_CStaffCheck)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	APlayerPawn *pmo = player->mo;
	AWeapon *weapon = player->heldWeapon;
	int damage = 20 + (pr_staffcheck() & 15);
	int max = pmo->GetMaxHealth();
	// Much narrower than the mace: at most two steps of 2.8125 degrees to each side.
	for (int i = 0; i < 3; i++)
	{
		for (int side = 0; side < 2; side++)
		{
			angle_t angle = side == 0 ? pmo->angle + angle_t(i << 25) : pmo->angle - angle_t(i << 25);
			AActor *linetarget = nullptr;
			int slope = P_AimLineAttack(pmo, angle, StaffRange, &linetarget, 0, ALF_CHECK3D);
			if (linetarget == nullptr)
			{
				continue;
			}
			AActor *victim = nullptr;
			P_LineAttack(pmo, angle, StaffRange, slope, damage, NAME_Melee, FName("CStaffPuff"), 0, &victim);
			// Unlike with the mace, an attack that fails to land ends the check, without drain or
			// ammo use.
			if (victim == nullptr)
			{
				return;
			}
			pmo->angle = pmo->AngleTo(victim);
			// Monsters and players yield health, but a teammate yields none while teamdamage is 0.
			bool drains = (victim->player != nullptr && !(pmo->IsTeammate(victim) && level.teamdamage == 0))
				|| (victim->flags3 & MF3_ISMONSTER);
			if (side == 0)
			{
				if (drains && !(victim->flags2 & (MF2_DORMANT | MF2_INVULNERABLE)))
				{
					// An eighth of the damage comes back, 2 to 4 points. At 98 of 100 health a
					// gain of 4 stops at 100. A player already at 150 gets a newLife of 100, fails
					// the test below and keeps the 150.
					int newLife = player->health + (damage >> 3);
					newLife = newLife > max ? max : newLife;
					if (newLife > player->health)
					{
						// Player and pawn each hold the health, so both are changed together.
						pmo->health = player->health = newLife;
					}
					if (weapon != nullptr)
					{
						SetWeaponLayer(player, weapon->FindState(FName("Drain")));
					}
				}
			}
			else if (drains)
			{
				// The back swing sets the health outright, also when that lowers it.
				int newLife = player->health + (damage >> 4);
				pmo->health = player->health = newLife > max ? max : newLife;
				if (weapon != nullptr)
				{
					SetWeaponLayer(player, weapon->FindState(FName("Drain")));
				}
			}
			if (weapon != nullptr)
			{
				// A hit costs ammo whether or not it drained anything, while a swing that finds
				// nothing is free.
				weapon->DepleteAmmo(weapon->AltFireActive, false);
			}
			return;
		}
	}
}

// Fires two missiles, 3 degrees to either side. Their weave positions, 32 and 0, differ so that
// they do not snake in step. If the ammo cannot be paid, nothing is fired or heard.
DEFINE_ACTION_FUNCTION(AActor, A_CStaffAttack)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;
	if (weapon != nullptr && !weapon->DepleteAmmo(weapon->AltFireActive))
	{
		return;
	}
	APlayerPawn *pmo = player->mo;
	AActor *mo = P_SpawnPlayerMissile(pmo, RUNTIME_CLASS(ACStaffMissile), pmo->angle - (ANG45 / 15));
	if (mo != nullptr)
	{
		mo->weaveindexXY = 32;
	}
	mo = P_SpawnPlayerMissile(pmo, RUNTIME_CLASS(ACStaffMissile), pmo->angle + (ANG45 / 15));
	if (mo != nullptr)
	{
		mo->weaveindexXY = 0;
	}
	S_Sound(pmo, CHAN_WEAPON, "ClericCStaffFire", 1, ATTN_NORM);
}

// Weaves sideways only, as the vertical speed and distance are zero.
DEFINE_ACTION_FUNCTION(AActor, A_CStaffMissileSlither)
{
	A_Weave(self, 3, 0, FRACUNIT, 0);
}

// Sets a first wait of 20 to 147 calls. A_CStaffCheckBlink relies on it: it counts down and then
// tests for exactly zero, so a count that began at zero would run past.
DEFINE_ACTION_FUNCTION(AActor, A_CStaffInitBlink)
{
	self->weaponScratch = (pr_blink() >> 1) + 20;
}

DEFINE_ACTION_FUNCTION(AActor, A_CStaffCheckBlink)
{
	player_t *player = self->player;
	if (player == nullptr || player->heldWeapon == nullptr)
	{
		return;
	}
	if (--self->weaponScratch != 0)
	{
		DoReadyWeapon(self);
	}
	else
	{
		SetWeaponLayer(player, player->heldWeapon->FindState(FName("Blink")));
		// Later waits are shorter, from (0 + 50) >> 2 = 12 to (255 + 50) >> 2 = 76 calls.
		self->weaponScratch = (pr_blink() + 50) >> 2;
	}
}

//==========================================================================
//
// Firestorm
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_CFlameAttack)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;
	// A weapon that cannot pay ends the action, while a player without a held weapon fires at no
	// cost.
	if (weapon != nullptr && !weapon->DepleteAmmo(weapon->AltFireActive))
	{
		return;
	}
	P_SpawnPlayerMissile(player->mo, RUNTIME_CLASS(ACFlameMissile));
	S_Sound(self, CHAN_WEAPON, "ClericFlameFire", 1, ATTN_NORM);
}

DEFINE_ACTION_FUNCTION(AActor, A_CFlamePuff)
{
	self->renderflags &= ~RF_INVISIBLE;
	self->velx = self->vely = self->velz = 0;
	S_Sound(self, CHAN_BODY, "ClericFlameExplode", 1, ATTN_NORM);
}

DEFINE_ACTION_FUNCTION(AActor, A_CFlameMissile)
{
	self->renderflags &= ~RF_INVISIBLE;
	S_Sound(self, CHAN_BODY, "ClericFlameExplode", 1, ATTN_NORM);
	AActor *struck = self->BlockedByActor;
	// Only a shootable actor gets the ring; a hit on a wall ends with the sound.
	if (struck == nullptr || !(struck->flags & MF_SHOOTABLE))
	{
		return;
	}
	const PClass *circle = PClass::FindClass("CircleFlame");
	const fixed_t speed = 29491;	// 0.45 units a tic
	fixed_t dist = struck->radius + 18 * FRACUNIT;
	// Four directions 45 degrees apart, each with its opposite, make a ring of eight. Around a
	// victim of radius 20 the flames start 38 units from its centre.
	for (int i = 0; i < 4; i++)
	{
		angle_t an = angle_t(i) << 29;
		unsigned fine = an >> ANGLETOFINESHIFT;
		fixed_t cx = FixedMul(dist, finecosine[fine]);
		fixed_t cy = FixedMul(dist, finesine[fine]);
		fixed_t vx = FixedMul(speed, finecosine[fine]);
		fixed_t vy = FixedMul(speed, finesine[fine]);
		for (int opposite = 0; opposite < 2; opposite++)
		{
			fixed_t sign = opposite ? -1 : 1;
			AActor *mo = circle == nullptr ? nullptr
				: Spawn(circle, struck->X() + sign * cx, struck->Y() + sign * cy, struck->Z() + 5 * FRACUNIT,
					ALLOW_REPLACE);
			if (mo != nullptr)
			{
				mo->angle = opposite ? an + ANG180 : an;
				mo->target = self->target;
				// The outward drift is also kept in special1 and special2, since A_CFlameRotate
				// rebuilds the velocity from them on each call.
				mo->velx = mo->special1 = sign * vx;
				mo->vely = mo->special2 = sign * vy;
				// Takes off 0 to 3 tics so that the flames do not run in step.
				ShortenTics(mo, pr_cflame() & 3);
			}
		}
	}
	self->SetState(self->SpawnState);
}

// Adds to the stored drift a velocity of 2 units at right angles to the flame's angle. The angle
// grows by 6 degrees a call, so the flame circles once in 60 calls while it drifts outward.
DEFINE_ACTION_FUNCTION(AActor, A_CFlameRotate)
{
	unsigned an = (self->angle + ANG90) >> ANGLETOFINESHIFT;
	self->velx = self->special1 + FixedMul(2 * FRACUNIT, finecosine[an]);
	self->vely = self->special2 + FixedMul(2 * FRACUNIT, finesine[an]);
	self->angle += ANG90 / 15;
}

//==========================================================================
//
// Wraithverge
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_CHolyAttack)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;
	if (weapon != nullptr && !weapon->DepleteAmmo(weapon->AltFireActive))
	{
		return;
	}
	AActor *linetarget = nullptr;
	AActor *missile = P_SpawnPlayerMissile(player->mo, 0, 0, 0, PClass::FindClass("HolyMissile"), self->angle,
		&linetarget);
	// What the aim found is kept as the tracer, which A_CHolyAttack2 hands to the spirits. When it
	// is null they search for themselves.
	if (missile != nullptr)
	{
		missile->tracer = linetarget;
	}
	if (weapon != nullptr && weapon->IsKindOf(RUNTIME_CLASS(ACWeapWraithverge)))
	{
		static_cast<ACWeapWraithverge *>(weapon)->CHolyCount = 3;
	}
	S_Sound(self, CHAN_WEAPON, "HolySymbolFire", 1, ATTN_NORM);
}

// Counts the 3 set by A_CHolyAttack down by one a call and stops at zero. The class test has to
// come before the cast, as the player may hold another weapon by now.
DEFINE_ACTION_FUNCTION(AActor, A_CHolyPalette)
{
	if (self->player == nullptr)
	{
		return;
	}
	AWeapon *weapon = self->player->heldWeapon;
	if (weapon != nullptr && weapon->IsKindOf(RUNTIME_CLASS(ACWeapWraithverge)))
	{
		ACWeapWraithverge *wv = static_cast<ACWeapWraithverge *>(weapon);
		if (wv->CHolyCount > 0)
		{
			wv->CHolyCount--;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_CHolyAttack2)
{
	for (int j = 0; j < 4; j++)
	{
		AActor *mo = Spawn(RUNTIME_CLASS(AHolySpirit), self->X(), self->Y(), self->Z(), ALLOW_REPLACE);
		if (mo == nullptr)
		{
			continue;
		}
		int h = 0, v = 0;
		// Gives each spirit its own place in the weave, h sideways and v vertical. Adding
		// FINEANGLES / 2 starts it half a circle on, so the largest value is 4096 + 1023 = 5119,
		// which fits its half of special2.
		switch (j)
		{
		case 0:
			v = pr_holyatk2(1024);
			break;
		case 1:
			v = pr_holyatk2(1024) + FINEANGLES / 2;
			break;
		case 2:
			h = pr_holyatk2(1024) + FINEANGLES / 2;
			break;
		default:
			h = pr_holyatk2(1024) + FINEANGLES / 2;
			v = pr_holyatk2(1024) + FINEANGLES / 2;
			break;
		}
		mo->special2 = v + (h << 16);
		mo->SetZ(self->Z());
		// Spreads the four at 67.5, 22.5, -22.5 and -67.5 degrees from the missile's heading.
		mo->angle = self->angle + (ANG45 + ANG45 / 2) - (angle_t(j) << 29);
		P_ThrustMobj(mo, mo->angle, mo->Speed);
		mo->target = self->target;
		mo->args[0] = 10;
		mo->args[1] = 0;
		if (deathmatch)
		{
			// Health is also the spirit's lifetime, one point for each call of A_CHolySeek.
			mo->health = 85;
		}
		// Prey handed over by the missile puts the spirit straight into the hunting flags that
		// CHolyFindTarget would set.
		if (self->tracer != nullptr)
		{
			mo->tracer = self->tracer;
			mo->flags |= MF_NOCLIP | MF_SKULLFLY;
			mo->flags &= ~MF_MISSILE;
		}
		SpawnSpiritTail(mo);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_CHolySeek)
{
	self->health--;
	if (self->health <= 0)
	{
		// A spent spirit slows to a quarter of its speed and stops climbing, and the return keeps
		// it from steering or weaving once it has entered its death state.
		self->velx >>= 2;
		self->vely >>= 2;
		self->velz = 0;
		self->SetState(self->FindState(NAME_Death));
		ShortenTics(self, pr_holyseek() & 3);
		return;
	}
	if (self->tracer != nullptr)
	{
		// Passes args[0] degrees as the threshold and twice that as the largest turn, 10 and 20 at
		// first. The roll below gives 5 to 17, as 255 / 20 is 12, so a spirit's turning changes in
		// flight.
		CHolySeekerMissile(self, angle_t(self->args[0]) * ANGLE_1, angle_t(self->args[0]) * ANGLE_1 * 2);
		if ((level.time & 15) == 9)
		{
			self->args[0] = pr_holyseek() / 20 + 5;
		}
	}
	CHolyWeave(self, pr_holyweave);
}

DEFINE_ACTION_FUNCTION(AActor, A_CHolyCheckScream)
{
	// Seeking comes first and may end the spirit, so the destroyed flag is tested before self is
	// used again.
	AF_A_CHolySeek(self, stateowner, CallingState, ParameterIndex, statecall);
	if (self->ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	if (pr_checkscream() < 20)
	{
		S_Sound(self, CHAN_VOICE, "SpiritActive", 1, ATTN_NORM);
	}
	if (self->tracer == nullptr)
	{
		CHolyFindTarget(self);
	}
}

// Runs on the head of the tail and moves the whole chain: the head goes 14 units behind the spirit
// and 5 below it, and the links are then drawn up after it.
DEFINE_ACTION_FUNCTION(AActor, A_CHolyTail)
{
	AActor *parent = self->target;
	// A spirit that is gone or out of health takes its tail along. The removal destroys self too,
	// so the function must return at once.
	if (parent == nullptr || parent->health <= 0)
	{
		CHolyTailRemove(self);
		return;
	}
	unsigned fine = parent->angle >> ANGLETOFINESHIFT;
	if (P_TryMove(self, parent->X() - FixedMul(14 * FRACUNIT, finecosine[fine]),
		parent->Y() - FixedMul(14 * FRACUNIT, finesine[fine]), true))
	{
		self->SetZ(parent->Z() - 5 * FRACUNIT);
	}
	CHolyTailFollow(self, 10 * FRACUNIT);
}

DEFINE_ACTION_FUNCTION(AActor, A_ClericAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	AActor *missile = P_SpawnMissileZ(self, self->Z() + 40 * FRACUNIT, self->target, PClass::FindClass("HolyMissile"));
	if (missile != nullptr)
	{
		// The monster hands on no prey, so its spirits start as plain missiles and search on their
		// own.
		missile->tracer = nullptr;
	}
	S_Sound(self, CHAN_WEAPON, "HolySymbolFire", 1, ATTN_NORM);
}

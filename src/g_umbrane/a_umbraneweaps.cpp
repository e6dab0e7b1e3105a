// The second game's player weapons: staff, gold wand, crossbow, gauntlets, mace, blaster, skull rod
// and phoenix rod, each with the attack of its plain and of its powered form, and the native
// missiles that need more than a definition. Unlike the first game's weapons, these spend their
// ammunition whenever the player has a ready weapon, whichever layer or state runs the action.

#include "a_umbraneweaps.h"
#include "a_minotaur.h"
#include "a_sorcerer.h"

#include <math.h>
#include <algorithm>

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "info.h"
#include "m_random.h"
#include "p_3dfloors.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "m_fixed.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_translate.h"
#include "s_sound.h"
#include "tables.h"
#include "dobjtype.h"
#include "tarray.h"
#include "tflags.h"

static FRandom pr_sap("StaffAtkPL1");
static FRandom pr_fgw("FireWandPL1");
static FRandom pr_fgw2("FireWandPL2");
static FRandom pr_gatk("GauntletAttack");
static FRandom pr_maceatk("FireMacePL1");
static FRandom pr_bfx1("BlasterFX1");
static FRandom pr_ripd("RipperD");
static FRandom pr_fb1("FireBlasterPL1");
static FRandom pr_bfx1t("BlasterFX1Tick");
static FRandom pr_hrfx2("HornRodFX2");
static FRandom pr_rp("RainPillar");
static FRandom pr_fsr1("FireSkullRodPL1");
static FRandom pr_storm("SkullRodStorm");
static FRandom pr_impact("RainImpact");
static FRandom pr_pfx2("PhoenixFX2");
static FRandom pr_fp2("FirePhoenixPL2");

// The rain tracker is registered with its two storm pointers, so the engine's garbage collector
// knows about them. The other classes here declare none.
IMPLEMENT_CLASS(AMaceFX4)
IMPLEMENT_CLASS(ABlasterFX1)
IMPLEMENT_CLASS(ARipper)
IMPLEMENT_CLASS(AHornRodFX2)
IMPLEMENT_CLASS(ARainPillar)
IMPLEMENT_POINTY_CLASS(ARainTracker)
	DECLARE_POINTER(FirstRain)
	DECLARE_POINTER(SecondRain)
END_POINTERS
IMPLEMENT_CLASS(APhoenixRod)
IMPLEMENT_CLASS(APhoenixRodPowered)
IMPLEMENT_CLASS(APhoenixFX1)
IMPLEMENT_CLASS(APhoenixFX2)

static const fixed_t MeleeRange = 64 * FRACUNIT;
static const fixed_t PlayerRange = 8192 * FRACUNIT;
static const fixed_t StaffRange = 64 * FRACUNIT;
static const angle_t WandSpread = 0x4000000;		// 5.625 degrees
static const angle_t CrossbowSpread = 0x3333333;	// 4.5 degrees

// Turns a pitch into a rise per unit of distance. The table is centred on 2048, so level aim gives
// about 0, and a pitch of -0x20000000 (45 degrees up) becomes index 2048 + 1024 = 3072, a tangent
// of about 1. Upward pitches are negative, hence the subtraction.
fixed_t UmbranePitchTangent(int pitch)
{
	int index = 2048 - (pitch >> 19);
	if (index < 0)
	{
		// Steep pitches stay inside the table: straight up works out as index 4096, one past the
		// end, and is pulled back to 4095.
		index = 0;
	}
	else if (index >= FINEANGLES / 2)
	{
		index = FINEANGLES / 2 - 1;
	}
	return finetangent[index];
}

// This game's rule: with a ready weapon, one attack's ammunition is spent, wherever the action
// runs from; false when it could not be paid, and the action stops.
static bool UseUmbraneAmmo(AActor *self)
{
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon == nullptr)
	{
		// With no ready weapon there is nothing to charge, so the attack goes ahead for free.
		return true;
	}
	return weapon->DepleteAmmo(weapon->AltFireActive, true, -1);
}

static fixed_t Cos(angle_t angle)
{
	// An angle wraps around as an unsigned number, so sums and differences of angles need no range
	// check before the shift makes them a table index.
	return finecosine[angle >> ANGLETOFINESHIFT];
}

static fixed_t Sin(angle_t angle)
{
	return finesine[angle >> ANGLETOFINESHIFT];
}

// The weapon layer trembles, as the gauntlets and the mace do when they fire: x first, then y.
static void ShakeWeapon(player_t *player, FRandom &rng)
{
	pspdef_t &psp = player->psprites[PSPR_WEAPON];
	// The sideways offset is one of -2, -1, 0 or 1 units; the vertical one below adds 0 to 3 units
	// to the normal resting height.
	psp.offsetX = ((rng() & 3) - 2) * FRACUNIT;
	psp.offsetY = WeaponTop + (rng() & 3) * FRACUNIT;
}

static bool IsOfClassNamed(AActor *actor, FName name)
{
	// Looked up by name at run time, so a class that isn't defined simply never matches.
	// Subclasses of the named class do match.
	const PClass *cls = PClass::FindClass(name);
	return actor != nullptr && cls != nullptr && actor->IsKindOf(cls);
}

//==========================================================================
//
// Staff, gold wand and crossbow
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_StaffAttack)
{
	int damage = EvalExpressionI(ParameterIndex, self);
	const PClass *puff = EvalExpressionClass(ParameterIndex + 1, self);
	if (self->player == nullptr)
	{
		return;
	}
	// Payment comes after the player check, so an actor without a player is never charged.
	if (!UseUmbraneAmmo(self))
	{
		return;
	}
	if (puff == nullptr)
	{
		puff = PClass::FindClass(NAME_BulletPuff);
	}
	// Random2 gives -255 to 255, and shifted by 18 bits that strays up to about 5.6 degrees to
	// either side.
	angle_t angle = self->angle + angle_t(pr_sap.Random2() << 18);
	AActor *victim = nullptr;
	// The aiming pass supplies the slope that the real swing needs. Both calls write to victim,
	// and what it holds after the swing decides whether the player turns.
	int slope = P_AimLineAttack(self, angle, StaffRange, &victim);
	P_LineAttack(self, angle, StaffRange, slope, damage, NAME_Melee, puff, LAF_ISMELEEATTACK, &victim);
	if (victim != nullptr)
	{
		self->angle = self->AngleTo(victim);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireGoldWandPL1)
{
	player_t *player = self->player;
	// The order of the two tests matters: the null check must come first, because the second one
	// spends ammunition.
	if (player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	int slope = int(P_BulletSlope(self));
	// 7 to 14 points.
	int damage = 7 + (pr_fgw() & 7);
	angle_t angle = self->angle;
	// Only the first shot of a burst goes true.
	if (player->refireCount != 0)
	{
		angle += angle_t(pr_fgw.Random2() << 18);
	}
	P_LineAttack(self, angle, PlayerRange, slope, damage, NAME_Hitscan, FName("GoldWandPuff1"));
	S_Sound(self, CHAN_WEAPON, "weapons/wandhit", 1, ATTN_NORM);
}

DEFINE_ACTION_FUNCTION(AActor, A_FireGoldWandPL2)
{
	if (self->player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	int slope = int(P_BulletSlope(self));
	const PClass *fx2 = PClass::FindClass("GoldWandFX2");
	if (fx2 != nullptr)
	{
		// The side missiles climb by their own speed times the tangent of the pitch, so they
		// follow the view up and down, while the rays below use the autoaimed slope.
		fixed_t vz = FixedMul(GetDefaultByType(fx2)->Speed, UmbranePitchTangent(self->pitch));
		P_SpawnMissileAngle(self, fx2, self->angle - WandSpread, vz);
		P_SpawnMissileAngle(self, fx2, self->angle + WandSpread, vz);
	}
	// Five rays fan out from 5.625 degrees on one side to 5.625 on the other, in steps of 2.8125.
	// Each one rolls its own damage of 1 to 8, so a full hit on one target does 5 to 40.
	angle_t angle = self->angle - WandSpread;
	for (int i = 0; i < 5; i++)
	{
		int damage = 1 + (pr_fgw2() & 7);
		P_LineAttack(self, angle, PlayerRange, slope, damage, NAME_Hitscan, FName("GoldWandPuff2"));
		angle += WandSpread / 2;
	}
	S_Sound(self, CHAN_WEAPON, "weapons/wandhit", 1, ATTN_NORM);
}

static void SpawnBolt(AActor *self, const char *cls, angle_t angle)
{
	// An undefined class fires nothing, but the callers have already paid for the shot by then.
	const PClass *type = PClass::FindClass(cls);
	if (type != nullptr)
	{
		P_SpawnPlayerMissile(self, type, angle);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireCrossbowPL1)
{
	if (self->player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	// One strong centre bolt with a weaker kind 4.5 degrees to each side; one payment covers all
	// three.
	SpawnBolt(self, "CrossbowFX1", self->angle);
	SpawnBolt(self, "CrossbowFX3", self->angle - CrossbowSpread);
	SpawnBolt(self, "CrossbowFX3", self->angle + CrossbowSpread);
}

DEFINE_ACTION_FUNCTION(AActor, A_FireCrossbowPL2)
{
	if (self->player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	SpawnBolt(self, "CrossbowFX2", self->angle);
	SpawnBolt(self, "CrossbowFX2", self->angle - CrossbowSpread);
	SpawnBolt(self, "CrossbowFX2", self->angle + CrossbowSpread);
	// The outer pair flies at 9 degrees, twice the spread of the inner pair.
	SpawnBolt(self, "CrossbowFX3", self->angle - CrossbowSpread * 2);
	SpawnBolt(self, "CrossbowFX3", self->angle + CrossbowSpread * 2);
}

//==========================================================================
//
// Gauntlets
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_GauntletAttack)
{
	// Any nonzero parameter selects the powered form: four times the reach, half the sideways
	// scatter, another puff, and healing from the damage done.
	int power = EvalExpressionI(ParameterIndex, self);
	player_t *player = self->player;
	if (player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	ShakeWeapon(player, pr_gatk);
	int damage = pr_gatk.HitDice(2);
	fixed_t range;
	angle_t angle = self->angle;
	FName puff;
	if (power)
	{
		range = 4 * MeleeRange;
		// At most about 2.8 degrees of scatter, against 5.6 for the plain form, since the longer
		// reach would magnify it.
		angle += angle_t(pr_gatk.Random2() << 17);
		puff = "GauntletPuff2";
	}
	else
	{
		range = MeleeRange + 1;
		angle += angle_t(pr_gatk.Random2() << 18);
		puff = "GauntletPuff1";
	}
	AActor *victim = nullptr;
	int slope = P_AimLineAttack(self, angle, range, &victim);
	int done = 0;
	// The attack reports the damage really dealt through done, and the drain below is based on
	// that instead of on the roll.
	P_LineAttack(self, angle, range, slope, damage, NAME_Melee, puff, 0, &victim, &done);
	if (victim == nullptr)
	{
		if (pr_gatk() > 64)
		{
			// On a miss the light flickers in about three calls out of four. The negation also
			// brings a level of 2, left by an earlier hit, back to 0.
			player->extraLight = !player->extraLight;
		}
		S_Sound(self, CHAN_AUTO, "weapons/gauntletson", 1, ATTN_NORM);
		return;
	}
	int light = pr_gatk();
	// The roll runs from 0 to 255, so the light is 0 in a quarter of the hits, and 1 or 2 in three
	// eighths each.
	player->extraLight = light < 64 ? 0 : light < 160 ? 1 : 2;
	if (power)
	{
		if (!(victim->flags5 & MF5_DONTDRAIN))
		{
			// Half of the dealt damage comes back as health, rounded down: 13 points dealt heal 6.
			P_GiveBody(self, done >> 1);
		}
		S_Sound(self, CHAN_AUTO, "weapons/gauntletspowhit", 1, ATTN_NORM);
	}
	else
	{
		S_Sound(self, CHAN_AUTO, "weapons/gauntletshit", 1, ATTN_NORM);
	}
	SawTurnTowards(self, victim);
	// In Doom's player code this flag pulls the attacker forward on the next tic, which keeps the
	// gauntlets on their victim.
	self->flags |= MF_JUSTATTACKED;
}

//==========================================================================
//
// Mace
//
//==========================================================================

// The lobbed ball of the plain mace: it rises with the aim and keeps half the thrower's speed.
static void FireMacePL1B(AActor *self)
{
	// This form pays for itself, because A_FireMacePL1 branches here before its own payment.
	// Charging in both places would cost two shots.
	if (self->player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	const PClass *type = PClass::FindClass("MaceFX2");
	if (type == nullptr)
	{
		return;
	}
	AActor *ball = AActor::StaticSpawn(type, self->x, self->y, self->z + 28 * FRACUNIT - self->floorclip,
		ALLOW_REPLACE);
	if (ball == nullptr)
	{
		return;
	}
	fixed_t tangent = UmbranePitchTangent(self->pitch);
	// With level aim the ball leaves at about 2 units a tic upward; 45 degrees up makes that about
	// 3. The start height is shifted by twice the same tangent.
	ball->velz = 2 * FRACUNIT + tangent;
	ball->target = self;
	ball->angle = self->angle;
	ball->z += 2 * tangent;
	ball->velx = (self->velx >> 1) + FixedMul(ball->Speed, Cos(ball->angle));
	ball->vely = (self->vely >> 1) + FixedMul(ball->Speed, Sin(ball->angle));
	S_Sound(ball, CHAN_BODY, "weapons/maceshoot", 1, ATTN_NORM);
	// Comes last, because the check moves the missile and can burst it at once, which needs its
	// owner, angle and velocity in place.
	P_CheckMissileSpawn(ball, self->radius);
}

DEFINE_ACTION_FUNCTION(AActor, A_FireMacePL1)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	// 28 chances in 256, so about one shot in nine is the lobbed ball.
	if (pr_maceatk() < 28)
	{
		FireMacePL1B(self);
		return;
	}
	if (!UseUmbraneAmmo(self))
	{
		return;
	}
	ShakeWeapon(player, pr_maceatk);
	const PClass *type = PClass::FindClass("MaceFX1");
	if (type == nullptr)
	{
		return;
	}
	// The draw gives -4 to 3, in steps of 1.40625 degrees, so the ball leaves between 5.625
	// degrees to one side and about 4.2 to the other.
	angle_t angle = self->angle + angle_t(((pr_maceatk() & 7) - 4) << 24);
	AActor *ball = P_SpawnPlayerMissile(self, type, angle);
	if (ball != nullptr)
	{
		ball->special1 = 16;	// steps before it falls
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MacePL1Check)
{
	// Zero means the ball is already falling, so the change below happens once.
	if (self->special1 == 0)
	{
		return;
	}
	// From the starting value of 16 the count goes 12, 8, 4, 0, so the ball flies straight until
	// the fourth call and drops on it.
	self->special1 -= 4;
	if (self->special1 > 0)
	{
		return;
	}
	self->special1 = 0;
	self->flags &= ~MF_NOGRAVITY;
	// Gravity takes hold at an eighth of its normal strength, which gives a long, shallow fall.
	self->gravity = FRACUNIT / 8;
	// Rescaled to 7 units a tic; a ball that stands still has no direction to keep and stays put.
	double dist = sqrt(double(self->velx) * self->velx + double(self->vely) * self->vely);
	if (dist > 0)
	{
		// Both velocity parts and dist are in fixed point, so 7 is scaled by 65536 too. A ball at
		// 20 units a tic gets a factor of 0.35, which keeps its direction and leaves 7.
		double factor = 7 * 65536 / dist;
		self->velx = fixed_t(self->velx * factor);
		self->vely = fixed_t(self->vely * factor);
	}
	self->velz -= self->velz >> 1;
}

DEFINE_ACTION_FUNCTION(AActor, A_MaceBallImpact)
{
	// Health serves as the marker here: 1234 means the ball has bounced before, so its next impact
	// goes to the other branch and ends it.
	if (self->health != 1234 && (self->flags & MF_INFLOAT))
	{
		// The first bounce: once more at three quarters of the speed, then no more.
		self->health = 1234;
		self->velz = (self->velz * 192) >> 8;
		// Must be cleared along with the marker, or the ball would go on bouncing by itself at its
		// next contact.
		self->BounceFlags = 0;
		self->SetState(self->SpawnState);
		S_Sound(self, CHAN_BODY, "weapons/macebounce", 1, ATTN_NORM);
	}
	else
	{
		self->velx = self->vely = self->velz = 0;
		// Without gravity the ball stays where it burst while its remaining states play.
		self->flags |= MF_NOGRAVITY;
		self->gravity = FRACUNIT;
		S_Sound(self, CHAN_BODY, "weapons/macehit", 1, ATTN_NORM);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MaceBallImpact2)
{
	// P_HitFloor is called only at floor level, and its result tells whether the ball landed in
	// something that swallows it. After Destroy the function must return at once, since nothing
	// below may touch the ball.
	if (self->z <= self->floorz && P_HitFloor(self))
	{
		// Swallowed by the liquid.
		self->Destroy();
		return;
	}
	// A ball bounces while it still rises at 2 units a tic or more; a weaker bounce ends it in the
	// branch below.
	if ((self->flags & MF_INFLOAT) && self->velz >= 2 * FRACUNIT)
	{
		self->velz = (self->velz * 192) >> 8;
		self->SetState(self->SpawnState);
		const PClass *type = PClass::FindClass("MaceFX3");
		for (int side = 0; side < 2 && type != nullptr; side++)
		{
			AActor *tiny = AActor::StaticSpawn(type, self->x, self->y, self->z, ALLOW_REPLACE);
			if (tiny == nullptr)
			{
				continue;
			}
			angle_t angle = side == 0 ? self->angle + ANG90 : self->angle - ANG90;
			tiny->target = self->target;
			tiny->angle = angle;
			// The small balls go out sideways at the already reduced climb less one unit. A climb
			// of 4 becomes 3, so they leave at 2 units a tic. At the lower limit, 2 becomes 1.5
			// and they still get half a unit.
			tiny->velx = (self->velx >> 1) + FixedMul(self->velz - FRACUNIT, Cos(angle));
			tiny->vely = (self->vely >> 1) + FixedMul(self->velz - FRACUNIT, Sin(angle));
			tiny->velz = self->velz;
			P_CheckMissileSpawn(tiny, self->radius);
		}
	}
	else
	{
		self->velx = self->vely = self->velz = 0;
		self->flags |= MF_NOGRAVITY;
		self->BounceFlags = 0;
		self->gravity = FRACUNIT;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireMacePL2)
{
	if (self->player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	AActor *aimed = nullptr;
	// The call returns null when the ball burst on spawning, so the block below is skipped, though
	// the ammunition is gone and the sound still plays.
	AActor *mo = P_SpawnPlayerMissile(self, 0, 0, 0, RUNTIME_CLASS(AMaceFX4), self->angle, &aimed);
	if (mo != nullptr)
	{
		mo->velx += self->velx;
		mo->vely += self->vely;
		// The aim's own climb is bounded, then the ball is lobbed two units higher.
		fixed_t climb = std::clamp<fixed_t>(UmbranePitchTangent(self->pitch), -5 * FRACUNIT, 5 * FRACUNIT);
		// The result lies between -3 and 7 units a tic, and it replaces whatever vertical speed
		// the spawn gave the ball.
		mo->velz = 2 * FRACUNIT + climb;
		if (aimed != nullptr)
		{
			// Kept for A_DeathBallImpact, which steers towards the tracer at each bounce.
			mo->tracer = aimed;
		}
	}
	S_Sound(self, CHAN_WEAPON, "weapons/maceshoot", 1, ATTN_NORM);
}

int AMaceFX4::DoSpecialDamage(AActor *target, int damage, FName)
{
	// The parameter is the actor struck, while this->target is the one who fired. Bosses, actors
	// marked against squashing and the shooter's teammates take the ordinary damage.
	if ((target->flags2 & MF2_BOSS) || (target->flags3 & MF3_DONTSQUASH) || target->IsTeammate(this->target))
	{
		return damage;
	}
	player_t *player = target->player;
	if (player != nullptr)
	{
		// A player escapes through invulnerability or a held chaos device.
		if ((player->mo != nullptr && (player->mo->flags2 & MF2_INVULNERABLE))
			|| P_AutoUseChaosDevice(player))
		{
			// A negative result cancels the hit; the other damage handlers in this code use it the
			// same way.
			return -1;
		}
	}
	return TELEFRAG_DAMAGE;
}

DEFINE_ACTION_FUNCTION(AActor, A_DeathBallImpact)
{
	if (self->z <= self->floorz && P_HitFloor(self))
	{
		self->Destroy();
		return;
	}
	if ((self->flags & MF_INFLOAT) && self->velz >= 2 * FRACUNIT)
	{
		// Stays false when there is nothing to chase, and then the ball keeps its present course.
		bool newAngle = false;
		angle_t angle = 0;
		AActor *tracer = self->tracer;
		if (tracer != nullptr)
		{
			if (tracer->flags & MF_SHOOTABLE)
			{
				angle = self->AngleTo(tracer);
				newAngle = true;
			}
			else
			{
				// A target that can no longer be shot is dropped without a new search on this
				// bounce; the next bounce looks around again.
				self->tracer = nullptr;
			}
		}
		else
		{
			// Looks all around for something to chase.
			for (int i = 0; i < 16; i++)
			{
				AActor *found = nullptr;
				// Sixteen probes 22.5 degrees apart make a full circle, starting at angle 0
				// instead of the ball's own heading. The reach is 640 units, and friends of the
				// shooter are passed over.
				P_AimLineAttack(self, angle, 640 * FRACUNIT, &found, 0, ALF_NOFRIENDS, nullptr, self->target);
				if (found != nullptr && found != self->target)
				{
					self->tracer = found;
					angle = self->AngleTo(found);
					newAngle = true;
					break;
				}
				angle += ANG45 / 2;
			}
		}
		if (newAngle)
		{
			self->angle = angle;
			// The horizontal speed returns to the full Speed of the class, and the climb left by
			// the bounce is untouched.
			self->velx = FixedMul(self->Speed, Cos(angle));
			self->vely = FixedMul(self->Speed, Sin(angle));
		}
		self->SetState(self->SpawnState);
		S_Sound(self, CHAN_BODY, "weapons/macestop", 1, ATTN_NORM);
	}
	else
	{
		self->velx = self->vely = self->velz = 0;
		self->flags |= MF_NOGRAVITY;
		self->gravity = FRACUNIT;
		S_Sound(self, CHAN_BODY, "weapons/maceexplode", 1, ATTN_NORM);
	}
}

//==========================================================================
//
// Blaster
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FireBlasterPL1)
{
	player_t *player = self->player;
	if (player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	int slope = int(P_BulletSlope(self));
	int damage = pr_fb1.HitDice(4);
	angle_t angle = self->angle;
	if (player->refireCount != 0)
	{
		angle += angle_t(pr_fb1.Random2() << 18);
	}
	P_LineAttack(self, angle, PlayerRange, slope, damage, NAME_Hitscan, FName("BlasterPuff"));
	S_Sound(self, CHAN_WEAPON, "weapons/blastershoot", 1, ATTN_NORM);
}

void ABlasterFX1::Effect()
{
	// About a quarter of the calls leave a puff of smoke, which uses its own generator, apart from
	// the damage rolls.
	if (pr_bfx1t() < 64)
	{
		const PClass *smoke = PClass::FindClass("BlasterSmoke");
		if (smoke != nullptr)
		{
			// The smoke appears 8 units below the missile, but not under the floor when the
			// missile skims it.
			fixed_t sz = z - 8 * FRACUNIT;
			if (sz < floorz)
			{
				sz = floorz;
			}
			AActor::StaticSpawn(smoke, x, y, sz, ALLOW_REPLACE);
		}
	}
}

// The iron lich shrugs off half of the blaster's hits and takes 1 from the rest.
static int LichResists(AActor *target, int damage, FRandom &rng)
{
	if (IsOfClassNamed(target, NAME_Ironlich))
	{
		// The return value is the damage itself: 1 point, or -1 for no hit at all.
		return (rng() & 1) ? 1 : -1;
	}
	return damage;
}

int ABlasterFX1::DoSpecialDamage(AActor *target, int damage, FName)
{
	return LichResists(target, damage, pr_bfx1);
}

int ARipper::DoSpecialDamage(AActor *target, int damage, FName)
{
	return LichResists(target, damage, pr_ripd);
}

DEFINE_ACTION_FUNCTION(AActor, A_SpawnRippers)
{
	for (int i = 0; i < 8; i++)
	{
		AActor *ripper = AActor::StaticSpawn(RUNTIME_CLASS(ARipper), self->x, self->y, self->z, ALLOW_REPLACE);
		if (ripper == nullptr)
		{
			continue;
		}
		// Each step is 2^29, or 45 degrees, so the eight rippers cover the full circle.
		angle_t angle = angle_t(i) << 29;
		// The rippers belong to whoever fired the blaster, not to the bursting missile.
		ripper->target = self->target;
		ripper->angle = angle;
		ripper->velx = FixedMul(ripper->Speed, Cos(angle));
		ripper->vely = FixedMul(ripper->Speed, Sin(angle));
		P_CheckMissileSpawn(ripper, self->radius);
	}
}

//==========================================================================
//
// Skull rod
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FireSkullRodPL1)
{
	if (self->player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	const PClass *type = PClass::FindClass("HornRodFX1");
	if (type == nullptr)
	{
		return;
	}
	AActor *mo = P_SpawnPlayerMissile(self, type);
	// A random start frame: the state's own successor, never a state found by counting.
	if (mo != nullptr && pr_fsr1() > 128 && mo->state != nullptr && mo->state->GetNextState() != nullptr)
	{
		mo->SetState(mo->state->GetNextState());
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FireSkullRodPL2)
{
	player_t *player = self->player;
	if (player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	AActor *aimed = nullptr;
	AActor *mo = nullptr;
	P_SpawnPlayerMissile(self, 0, 0, 0, RUNTIME_CLASS(AHornRodFX2), self->angle, &aimed, &mo);
	// The ball is known even when it burst at once: the storm still needs its player.
	if (mo == nullptr)
	{
		return;
	}
	// The player's number travels with the ball, and A_SkullRodStorm uses it to colour the drops
	// in multiplayer.
	mo->special2 = int(player - players);
	if (aimed != nullptr)
	{
		// Remembers the actor the aim settled on; without one, the tracer is left as it was.
		mo->tracer = aimed;
	}
	S_Sound(mo, CHAN_WEAPON, "weapons/hornrodpowshoot", 1, ATTN_NORM);
}

// The sorcerer's second stage dodges these missiles now and then by teleporting away.
static int SorcererDodges(AActor *target, int damage)
{
	// The class test comes first, so the generator advances only for the sorcerer. A dodge happens
	// in 96 cases out of 256, or 37.5 percent.
	if (IsOfClassNamed(target, NAME_Sorcerer2) && pr_hrfx2() < 96)
	{
		P_DSparilTeleport(target);
		return -1;
	}
	return damage;
}

int AHornRodFX2::DoSpecialDamage(AActor *target, int damage, FName)
{
	return SorcererDodges(target, damage);
}

int APhoenixFX1::DoSpecialDamage(AActor *target, int damage, FName)
{
	return SorcererDodges(target, damage);
}

void ARainTracker::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// The same line both saves and loads, so the order of the two fields is part of the savegame
	// layout.
	arc << FirstRain << SecondRain;
}

DEFINE_ACTION_FUNCTION(AActor, A_AddPlayerRain)
{
	AActor *shooter = self->target;
	// A dead shooter gets no tracker, and the storm then takes no slot in one.
	if (shooter == nullptr || shooter->health <= 0)
	{
		return;
	}
	// The tracker sits in the shooter's inventory, so the limit of two storms holds for each
	// shooter separately.
	ARainTracker *tracker = static_cast<ARainTracker *>(shooter->FindInventory(RUNTIME_CLASS(ARainTracker)));
	if (tracker == nullptr)
	{
		tracker = static_cast<ARainTracker *>(shooter->GiveInventoryType(RUNTIME_CLASS(ARainTracker)));
		if (tracker == nullptr)
		{
			return;
		}
	}
	if (tracker->FirstRain != nullptr && tracker->SecondRain != nullptr)
	{
		// Two storms already: the one nearer its end is cut short and let go.
		if (tracker->FirstRain->health < tracker->SecondRain->health)
		{
			// Health is a storm's remaining time. With 40 and 90 left, the storm at 40 is cut to
			// 16; one already at 12 keeps its 12, so a storm is never prolonged.
			if (tracker->FirstRain->health > 16)
			{
				tracker->FirstRain->health = 16;
			}
			tracker->FirstRain = nullptr;
		}
		else
		{
			if (tracker->SecondRain->health > 16)
			{
				tracker->SecondRain->health = 16;
			}
			tracker->SecondRain = nullptr;
		}
	}
	// After a storm was let go exactly one slot is free, and the new storm takes it. With both
	// empty it goes into the first.
	if (tracker->FirstRain != nullptr)
	{
		tracker->SecondRain = self;
	}
	else
	{
		tracker->FirstRain = self;
	}
	// The sound is looked up once here, and A_SkullRodStorm plays it from special1.
	self->special1 = S_FindSound("misc/rain");
}

DEFINE_ACTION_FUNCTION(AActor, A_HideInCeiling)
{
	if (HasXFloors(self->Sector))
	{
		TArray<F3DFloor *> &floors = self->Sector->e->XFloor.ffloors;
		for (unsigned i = 0; i < floors.Size(); i++)
		{
			F3DFloor *rover = floors[i];
			// Both flags must be set: a 3D floor that is switched off or not solid doesn't stop
			// the rain.
			if ((rover->flags & (FF_EXISTS | FF_SOLID)) != (FF_EXISTS | FF_SOLID))
			{
				continue;
			}
			fixed_t bottom = rover->bottom.plane->ZatPoint(self->x, self->y);
			// Takes the first floor in list order whose underside is at or above the top of the
			// actor, not necessarily the lowest one.
			if (bottom >= self->z + self->height)
			{
				self->z = bottom + 4 * FRACUNIT;
				// The index is kept in bouncecount so that A_SkullRodStorm can find the same floor
				// again; -1 below stands for the real ceiling.
				self->bouncecount = int(i);
				return;
			}
		}
	}
	self->bouncecount = -1;
	self->z = self->ceilingz + 4 * FRACUNIT;
}

DEFINE_ACTION_FUNCTION(AActor, A_SkullRodStorm)
{
	// Tested before it is lowered: a storm cut to 16 runs 16 more calls and is removed on the
	// seventeenth.
	if (self->health-- == 0)
	{
		S_StopSound(self, CHAN_BODY);
		if (self->target != nullptr)
		{
			ARainTracker *tracker =
				static_cast<ARainTracker *>(self->target->FindInventory(RUNTIME_CLASS(ARainTracker)));
			if (tracker != nullptr)
			{
				// The slot is freed before the storm is destroyed. A storm that was let go earlier
				// matches neither pointer and changes nothing.
				if (tracker->FirstRain == self)
				{
					tracker->FirstRain = nullptr;
				}
				else if (tracker->SecondRain == self)
				{
					tracker->SecondRain = nullptr;
				}
			}
		}
		self->Destroy();
		return;
	}
	// About one call in ten makes no drop, which breaks up the rhythm of the rain.
	if (pr_storm() < 25)
	{
		return;
	}
	// Offsets run from -64 to 63 units on each axis, so the drops fall in a square around the
	// storm.
	fixed_t xo = ((pr_storm() & 127) - 64) * FRACUNIT;
	fixed_t yo = ((pr_storm() & 127) - 64) * FRACUNIT;
	fixed_t dx = self->x + xo;
	fixed_t dy = self->y + yo;
	AActor *drop = AActor::StaticSpawn(RUNTIME_CLASS(ARainPillar), dx, dy, SPAWNZ_CEILING, ALLOW_REPLACE);
	if (drop == nullptr)
	{
		return;
	}
	// Under a solid 3D floor the drops start at its underside.
	const secplane_t *plane = &self->Sector->ceilingplane;
	if (HasXFloors(self->Sector) && self->bouncecount >= 0
		&& unsigned(self->bouncecount) < self->Sector->e->XFloor.ffloors.Size())
	{
		plane = self->Sector->e->XFloor.ffloors[self->bouncecount]->bottom.plane;
	}
	// Measured at the drop's own position instead of the storm's, because a sloped plane has
	// another height there.
	fixed_t height = plane->ZatPoint(dx, dy);
	if (P_Find3DFloor(nullptr, dx, dy, height, false, false, height) >= 0)
	{
		// The drop hangs with its top at the underside, so it doesn't start inside the floor
		// above.
		drop->z = height - drop->height;
	}
	// The player's number may come from a savegame: only a real player slot colours the drop.
	drop->Translation = multiplayer && unsigned(self->special2) < unsigned(MAXPLAYERS)
		? TRANSLATION(TRANSLATION_RainPillar, self->special2) : 0;
	drop->target = self->target;
	drop->velx = 1;		// counts as moving, so it collides
	drop->velz = -drop->Speed;
	drop->special2 = self->special2;
	P_CheckMissileSpawn(drop, self->radius);
	// The loop is started again only when the storm's body channel is silent, otherwise each drop
	// would restart it.
	if (self->special1 != -1 && !S_IsActorPlayingSomething(self, CHAN_BODY, -1))
	{
		S_Sound(self, CHAN_BODY | CHAN_LOOPING, FSoundID(self->special1), 1, ATTN_NORM);
	}
}

int ARainPillar::DoSpecialDamage(AActor *target, int damage, FName)
{
	if (target->flags2 & MF2_BOSS)
	{
		// Bosses take 1 to 8 points, whatever damage the drop would have done.
		return 1 + (pr_rp() & 7);
	}
	return damage;
}

DEFINE_ACTION_FUNCTION(AActor, A_RainImpact)
{
	// A drop that struck something above the floor goes to its own state, if it has one. On the
	// floor, 40 impacts in 256 also make a splash.
	if (self->z > self->floorz)
	{
		FState *notfloor = self->FindState(FName("NotFloor"));
		if (notfloor != nullptr)
		{
			self->SetState(notfloor);
		}
	}
	else if (pr_impact() < 40)
	{
		P_HitFloor(self);
	}
}

//==========================================================================
//
// Phoenix rod
//
//==========================================================================

void APhoenixRod::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << FlameCount;
}

void APhoenixRodPowered::EndPowerup()
{
	if (Owner == nullptr || Owner->player == nullptr || SisterWeapon == nullptr)
	{
		Super::EndPowerup();
		return;
	}
	player_t *player = Owner->player;
	P_SetPsprite(player, PSPR_WEAPON, SisterWeapon->GetReadyState());
	// The flame attack itself takes no ammunition while it burns, so the shot is charged here when
	// the power ends.
	DepleteAmmo(AltFireActive, true, -1);
	player->refireCount = 0;
	S_StopSound(Owner, CHAN_WEAPON);
	// Comes last: until then the powered rod is still the held weapon, while the display already
	// shows the plain rod's ready state.
	player->heldWeapon = SisterWeapon;
}

int APhoenixFX2::DoSpecialDamage(AActor *target, int damage, FName)
{
	// A burnt player is held back a little.
	if (target->player != nullptr && pr_pfx2() < 128)
	{
		// The delay is added to what is left, so several burning hits build up.
		target->reactiontime += 4;
	}
	return damage;
}

DEFINE_ACTION_FUNCTION(AActor, A_FirePhoenixPL1)
{
	if (self->player == nullptr || !UseUmbraneAmmo(self))
	{
		return;
	}
	P_SpawnPlayerMissile(self, RUNTIME_CLASS(APhoenixFX1));
	// The recoil pushes the shooter 4 units a tic away from the aim, on top of the present motion
	// and without any lift.
	angle_t back = self->angle + ANG180;
	self->velx += FixedMul(4 * FRACUNIT, Cos(back));
	self->vely += FixedMul(4 * FRACUNIT, Sin(back));
}

DEFINE_ACTION_FUNCTION(AActor, A_PhoenixPuff)
{
	const PClass *type = PClass::FindClass("PhoenixPuff");
	if (type == nullptr)
	{
		return;
	}
	const angle_t sides[2] = { self->angle + ANG90, self->angle - ANG90 };
	for (angle_t angle : sides)
	{
		AActor *puff = AActor::StaticSpawn(type, self->x, self->y, self->z, ALLOW_REPLACE);
		if (puff != nullptr)
		{
			// 85196 is about 1.3 units a tic; the two puffs drift apart to the left and right of
			// the missile.
			puff->velx = FixedMul(85196, Cos(angle));
			puff->vely = FixedMul(85196, Sin(angle));
			puff->velz = 0;
		}
	}
}

// Gives the ready weapon only if it is a phoenix rod, so callers can use FlameCount without
// casting something else.
static APhoenixRod *Flamethrower(AActor *self)
{
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr && weapon->IsKindOf(RUNTIME_CLASS(APhoenixRod)))
	{
		return static_cast<APhoenixRod *>(weapon);
	}
	return nullptr;
}

DEFINE_ACTION_FUNCTION(AActor, A_InitPhoenixPL2)
{
	APhoenixRod *rod = Flamethrower(self);
	if (rod != nullptr)
	{
		rod->FlameCount = 350;	// ten seconds of flame
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FirePhoenixPL2)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	AWeapon *weapon = ReadyWeapon(self);
	APhoenixRod *rod = Flamethrower(self);
	// (A count below one, as only a damaged savegame could hold, runs out at once.)
	if (rod == nullptr || --rod->FlameCount <= 0)
	{
		// Out of flame.
		if (weapon != nullptr)
		{
			// Uses the ready weapon instead of the rod, so another weapon that runs this action
			// can also reach its Powerdown state.
			FState *powerdown = weapon->FindState(FName("Powerdown"));
			if (powerdown != nullptr)
			{
				P_SetPsprite(player, PSPR_WEAPON, powerdown);
			}
		}
		player->refireCount = 0;
		S_StopSound(self, CHAN_WEAPON);
		return;
	}
	// Scatters the start by just under 2 units on each axis, so the flames don't form a perfect
	// line.
	fixed_t xo = pr_fp2.Random2() << 9;
	fixed_t yo = pr_fp2.Random2() << 9;
	fixed_t tangent = UmbranePitchTangent(self->pitch);
	fixed_t z = self->z + 26 * FRACUNIT + tangent - self->floorclip;
	// 6553 is about a tenth in fixed point, so with level aim the flame climbs roughly 1 unit for
	// every 10 it travels.
	fixed_t slope = tangent + 6553;
	const PClass *type = PClass::FindClass("PhoenixFX2");
	if (type == nullptr)
	{
		return;
	}
	AActor *flame = AActor::StaticSpawn(type, self->x + xo, self->y + yo, z, ALLOW_REPLACE);
	if (flame == nullptr)
	{
		return;
	}
	flame->target = self;
	flame->angle = self->angle;
	// The flame takes on the shooter's full horizontal speed, so a running player doesn't catch up
	// with it.
	flame->velx = self->velx + FixedMul(flame->Speed, Cos(flame->angle));
	flame->vely = self->vely + FixedMul(flame->Speed, Sin(flame->angle));
	flame->velz = FixedMul(flame->Speed, slope);
	// Starts the loop at the beginning of a burst, or again if the channel has fallen silent;
	// otherwise the running sound is left alone.
	if (player->refireCount == 0 || !S_IsActorPlayingSomething(self, CHAN_WEAPON, -1))
	{
		S_Sound(self, CHAN_WEAPON | CHAN_LOOPING, "weapons/phoenixpowshoot", 1, ATTN_NORM);
	}
	P_CheckMissileSpawn(flame, self->radius);
}

DEFINE_ACTION_FUNCTION(AActor, A_ShutdownPhoenixPL2)
{
	if (self->player == nullptr)
	{
		return;
	}
	S_StopSound(self, CHAN_WEAPON);
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon != nullptr)
	{
		// The whole burst is paid for here with one shot, however long it lasted; the result is
		// ignored because the flame is already over.
		weapon->DepleteAmmo(weapon->AltFireActive, true, -1);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FlameEnd)
{
	// Adds 1.5 units a tic to the climb.
	self->velz += 0x18000;
}

DEFINE_ACTION_FUNCTION(AActor, A_FloatPuff)
{
	// Adds about 1.8 units a tic to the climb; calling it again would add the same amount once
	// more.
	self->velz += 117964;
}

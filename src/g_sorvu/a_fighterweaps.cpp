// The third game's fighter: the fist with its three-hit combo, the axe that glows while it has
// blue mana, the hammer that is thrown after a miss, and the sword whose five missiles fan out (the
// fighter-shaped monster fires the same volley).

#include "a_sorvuweaponbase.h"

#include "thingdef.h"

#include "d_player.h"
#include "info.h"
#include "m_random.h"
#include "p_hitscan.h"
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

// Carries out the fighter's swings and shots and the fighter-shaped monster's volley. Fist, axe
// and hammer sweep outward from the facing angle, trying both sides at each step, and stop at the
// first actor struck. The pawn's weaponScratch carries results between calls: for the fist it
// counts punches toward the heavy third one, and for the hammer it is the flag that
// A_FHammerAttack leaves for A_FHammerThrow. The axe's check actions move the weapon between plain
// and glowing states according to what Ammo1 holds.
static FRandom pr_fpatk("FPunchAttack");
static FRandom pr_axeatk("FAxeAtk");
static FRandom pr_hammeratk("FHammerAtk");
static FRandom pr_fswordflame("FSwordFlame");

// The axe's raise checks call this directly, passing on their own action arguments.
void AF_A_Raise(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex, StateCallData *statecall);

// The sword's missile hurts players by three quarters only.
class AFSwordMissile : public AActor
{
	DECLARE_CLASS(AFSwordMissile, AActor)
public:
	int DoSpecialDamage(AActor *victim, int damage, FName damagetype) override;
};

IMPLEMENT_CLASS(AFSwordMissile)

int AFSwordMissile::DoSpecialDamage(AActor *victim, int damage, FName)
{
	if (victim->player != nullptr)
	{
		// Takes off a quarter, rounded down: 10 becomes 8, and 3 stays 3.
		damage -= damage >> 2;
	}
	return damage;
}

namespace
{

// These are the reaches of the sweeps. After a miss the fist and the axe fall back on MeleeRange,
// while the hammer keeps its full reach.
const fixed_t AxeRange = 144 * FRACUNIT;
const fixed_t HammerRange = 96 * FRACUNIT;
const fixed_t PunchRange = 128 * FRACUNIT;
const fixed_t MeleeRange = 64 * FRACUNIT;

// A null state, from a label the weapon lacks, leaves the layer as it is.
void SetWeaponLayer(player_t *player, FState *state)
{
	if (state != nullptr)
	{
		P_SetPsprite(player, PSPR_WEAPON, state);
	}
}

// A monster whose mass is 0x7FFFFFFF, the largest int, is not to be moved. Players are pushed
// whatever their mass.
bool Pushable(AActor *victim)
{
	return victim->player != nullptr || (victim->Mass != 0x7FFFFFFF && (victim->flags3 & MF3_ISMONSTER));
}

// One direction of the fist's sweep: true when it hit an actor.
bool TryPunch(APlayerPawn *pmo, angle_t angle, int damage, fixed_t power)
{
	AActor *linetarget = nullptr;
	int slope = P_AimLineAttack(pmo, angle, PunchRange, &linetarget);
	if (linetarget == nullptr)
	{
		return false;
	}
	const char *puff;
	// Counts as soon as the aim finds a target, before the blow is known to land, and leaves the
	// count for the caller to read. The third punch doubles the damage, so 40 to 55 becomes 80 to
	// 110, and triples the push from 2 to 6 units. Both are local copies, so the caller's values
	// stay as rolled.
	if (++pmo->weaponScratch >= 3)
	{
		damage <<= 1;
		power *= 3;
		puff = "HammerPuff";
	}
	else
	{
		puff = "PunchPuff";
	}
	AActor *victim = nullptr;
	P_LineAttack(pmo, angle, PunchRange, slope, damage, NAME_Melee, FName(puff), LAF_ISMELEEATTACK, &victim);
	if (victim == nullptr)
	{
		return false;
	}
	if (Pushable(victim))
	{
		P_ThrustMobj(victim, angle, power);
	}
	AdjustPlayerAngle(pmo, victim);
	return true;
}

// The five sword missiles fan from 11.25 degrees to one side to 11.25 to the other.
angle_t SwordAngle(angle_t facing, int i)
{
	// One step is 5.625 degrees, so i = 2 flies straight ahead: 11.25 - 2 * 5.625 = 0.
	return facing + ANG45 / 4 - angle_t(i) * (ANG45 / 8);
}

}

//==========================================================================
//
// Fist
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FPunchAttack)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	APlayerPawn *pmo = player->mo;
	const fixed_t power = 2 * FRACUNIT;
	int damage = 40 + (pr_fpatk() & 15);
	for (int i = 0; i < 16; i++)
	{
		// The second side is tried only when the first fails, so one call lands at most one blow
		// in the sweep. The last step, i = 15, is about 42 degrees off the facing angle.
		if (TryPunch(pmo, pmo->angle + angle_t(i << 25), damage, power)
			|| TryPunch(pmo, pmo->angle - angle_t(i << 25), damage, power))
		{
			// At 3 or more the blow just landed was the heavy one, so the count starts over and
			// the weapon moves to its Fire2 state.
			if (pmo->weaponScratch >= 3)
			{
				pmo->weaponScratch = 0;
				if (player->heldWeapon != nullptr)
				{
					SetWeaponLayer(player, player->heldWeapon->FindState(FName("Fire2")));
				}
				S_Sound(pmo, CHAN_VOICE, "*fistgrunt", 1, ATTN_NORM);
			}
			return;
		}
	}
	// Nothing within reach: a plain jab straight ahead, and the combo starts over.
	pmo->weaponScratch = 0;
	int slope = P_AimLineAttack(pmo, pmo->angle, MeleeRange);
	P_LineAttack(pmo, pmo->angle, MeleeRange, slope, damage, NAME_Melee, FName("PunchPuff"), LAF_ISMELEEATTACK);
}

//==========================================================================
//
// Axe
//
//==========================================================================

static bool HeldHasMana(player_t *player)
{
	// A missing weapon and a missing ammo item both count as no mana.
	AWeapon *weapon = player->heldWeapon;
	return weapon != nullptr && weapon->Ammo1 != nullptr && weapon->Ammo1->Amount != 0;
}

// On finding mana this moves the axe to the glow and skips DoReadyWeapon for that call.
DEFINE_ACTION_FUNCTION(AActor, A_FAxeCheckReady)
{
	player_t *player = self->player;
	if (player == nullptr || player->heldWeapon == nullptr)
	{
		return;
	}
	if (HeldHasMana(player))
	{
		SetWeaponLayer(player, player->heldWeapon->FindState(FName("ReadyGlow")));
	}
	else
	{
		DoReadyWeapon(self);
	}
}

// The way back from the glow: DoReadyWeapon runs while mana lasts, and after that the axe drops to
// its plain ready state.
DEFINE_ACTION_FUNCTION(AActor, A_FAxeCheckReadyG)
{
	player_t *player = self->player;
	if (player == nullptr || player->heldWeapon == nullptr)
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;
	if (weapon->Ammo1 != nullptr && weapon->Ammo1->Amount > 0)
	{
		DoReadyWeapon(self);
	}
	else
	{
		SetWeaponLayer(player, weapon->FindState(NAME_Ready));
	}
}

// With mana this switches to the glowing raise and does not lift the axe on this call; otherwise
// it does the ordinary raise step itself.
DEFINE_ACTION_FUNCTION(AActor, A_FAxeCheckUp)
{
	player_t *player = self->player;
	if (player == nullptr || player->heldWeapon == nullptr)
	{
		return;
	}
	if (HeldHasMana(player))
	{
		SetWeaponLayer(player, player->heldWeapon->FindState(FName("SelectGlow")));
	}
	else
	{
		AF_A_Raise(self, stateowner, CallingState, ParameterIndex, statecall);
	}
}

// Mirrors A_FAxeCheckUp: the glowing raise goes on while there is mana and falls back to the plain
// one without it.
DEFINE_ACTION_FUNCTION(AActor, A_FAxeCheckUpG)
{
	player_t *player = self->player;
	if (player == nullptr || player->heldWeapon == nullptr)
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;
	if (weapon->Ammo1 == nullptr || weapon->Ammo1->Amount <= 0)
	{
		SetWeaponLayer(player, weapon->FindState(NAME_Select));
	}
	else
	{
		AF_A_Raise(self, stateowner, CallingState, ParameterIndex, statecall);
	}
}

// Without mana nothing is changed, and the plain swing already running goes on.
DEFINE_ACTION_FUNCTION(AActor, A_FAxeCheckAtk)
{
	player_t *player = self->player;
	if (player == nullptr || player->heldWeapon == nullptr)
	{
		return;
	}
	if (HeldHasMana(player))
	{
		SetWeaponLayer(player, player->heldWeapon->FindState(FName("FireGlow")));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FAxeAttack)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	APlayerPawn *pmo = player->mo;
	AWeapon *weapon = player->heldWeapon;
	// The two rolls give 40 to 62, which mana doubles to 80 to 124.
	int damage = 40 + (pr_axeatk() & 15);
	damage += pr_axeatk() & 7;
	fixed_t power = 0;
	// Holds two facts in one number: 1 for a glowing axe, and 1 more for a hit. Only a sum of 2
	// costs mana, so a glowing miss and a plain hit are both free.
	int useMana;
	const char *puff;
	if (weapon == nullptr || weapon->Ammo1 == nullptr || weapon->Ammo1->Amount < 1)
	{
		puff = "AxePuff";
		useMana = 0;
	}
	else
	{
		damage <<= 1;
		power = 6 * FRACUNIT;
		puff = "AxePuffGlow";
		useMana = 1;
	}
	bool hit = false;
	// Both loops test hit, so one landed blow ends the whole sweep.
	for (int i = 0; i < 16 && !hit; i++)
	{
		for (int side = 0; side < 2 && !hit; side++)
		{
			angle_t angle = side == 0 ? pmo->angle + angle_t(i << 25) : pmo->angle - angle_t(i << 25);
			AActor *linetarget = nullptr;
			int slope = P_AimLineAttack(pmo, angle, AxeRange, &linetarget);
			if (linetarget == nullptr)
			{
				continue;
			}
			AActor *victim = nullptr;
			P_LineAttack(pmo, angle, AxeRange, slope, damage, NAME_Melee, FName(puff), LAF_ISMELEEATTACK, &victim);
			if (victim == nullptr)
			{
				continue;
			}
			// Players are pushed only by the sweep's positive side.
			bool push = side == 0 ? (victim->flags3 & MF3_ISMONSTER) || victim->player != nullptr
				: (victim->flags3 & MF3_ISMONSTER) != 0;
			if (push)
			{
				// For an axe without mana the power is still 0, so only the glowing axe pushes.
				P_ThrustMobj(victim, angle, power);
			}
			AdjustPlayerAngle(pmo, victim);
			useMana++;
			hit = true;
		}
	}
	if (!hit)
	{
		pmo->weaponScratch = 0;
		int slope = P_AimLineAttack(pmo, pmo->angle, MeleeRange);
		P_LineAttack(pmo, pmo->angle, MeleeRange, slope, damage, NAME_Melee, FName(puff), LAF_ISMELEEATTACK);
	}
	if (useMana == 2 && weapon != nullptr)
	{
		weapon->DepleteAmmo(weapon->AltFireActive, false);
		// The amounts are read after the payment. Ammo2 matters only when the primary fire uses
		// both kinds; otherwise it counts as empty and Ammo1 alone decides.
		bool primaryEmpty = weapon->Ammo1 == nullptr || weapon->Ammo1->Amount == 0;
		bool secondaryEmpty = !(weapon->WeaponFlags & WIF_PRIMARY_USES_BOTH)
			|| weapon->Ammo2 == nullptr || weapon->Ammo2->Amount == 0;
		if (primaryEmpty && secondaryEmpty)
		{
			// The glow goes out: the fire sequence's sixth state, when the axe's states reach it.
			FState *out = SorvuWeaponState(weapon, NAME_Fire, 5);
			SetWeaponLayer(player, out != nullptr ? out : weapon->GetReadyState());
		}
	}
}

//==========================================================================
//
// Hammer
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FHammerAttack)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	APlayerPawn *pmo = player->mo;
	// Ranges from 60 to 123.
	int damage = 60 + (pr_hammeratk() & 63);
	const fixed_t power = 10 * FRACUNIT;
	bool hit = false;
	for (int i = 0; i < 16 && !hit; i++)
	{
		for (int side = 0; side < 2 && !hit; side++)
		{
			// Steps of 1.40625 degrees, half those of the axe, reach about 21 degrees to each
			// side.
			angle_t angle = side == 0 ? pmo->angle + angle_t(i << 24) : pmo->angle - angle_t(i << 24);
			AActor *linetarget = nullptr;
			int slope = P_AimLineAttack(pmo, angle, HammerRange, &linetarget, 0, ALF_CHECK3D);
			if (linetarget == nullptr)
			{
				continue;
			}
			AActor *victim = nullptr;
			P_LineAttack(pmo, angle, HammerRange, slope, damage, NAME_Melee, FName("HammerPuff"), LAF_ISMELEEATTACK,
				&victim);
			if (victim == nullptr)
			{
				continue;
			}
			AdjustPlayerAngle(pmo, victim);
			if ((victim->flags3 & MF3_ISMONSTER) || victim->player != nullptr)
			{
				P_ThrustMobj(victim, angle, power);
			}
			pmo->weaponScratch = 0;
			hit = true;
		}
	}
	if (!hit)
	{
		// A swing into thin air asks for the throw.
		int slope = P_AimLineAttack(pmo, pmo->angle, HammerRange, nullptr, 0, ALF_CHECK3D);
		AActor *puff = P_LineAttack(pmo, pmo->angle, HammerRange, slope, damage, NAME_Melee, FName("HammerPuff"),
			LAF_ISMELEEATTACK);
		// The attack returns its puff, which is null when the swing met nothing. A wall in reach
		// gives a puff and so no throw.
		pmo->weaponScratch = puff == nullptr ? 1 : 0;
	}
	AWeapon *weapon = player->heldWeapon;
	// Without ammo the flag is cleared again, whatever the swing did, so A_FHammerThrow does
	// nothing.
	if (weapon == nullptr || !weapon->CheckAmmo(weapon->AltFireActive ? AWeapon::AltFire : AWeapon::PrimaryFire, false, true))
	{
		pmo->weaponScratch = 0;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FHammerThrow)
{
	player_t *player = self->player;
	// The flag is read but not cleared here, since the next A_FHammerAttack sets it afresh, hit or
	// miss.
	if (player == nullptr || player->mo->weaponScratch == 0)
	{
		return;
	}
	AWeapon *weapon = player->heldWeapon;
	// The throw is paid for here rather than in the swing, so a hammer that hits costs nothing.
	if (weapon != nullptr && !weapon->DepleteAmmo(weapon->AltFireActive, false))
	{
		return;
	}
	AActor *missile = P_SpawnPlayerMissile(player->mo, PClass::FindClass("HammerMissile"));
	if (missile != nullptr)
	{
		missile->special1 = 0;
	}
}

//==========================================================================
//
// Sword
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_FSwordAttack)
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
	for (int i = 0; i < 5; i++)
	{
		// The starting heights run from 10 units below to 10 above in steps of 5, so the fan
		// slants from low on one side to high on the other.
		P_SpawnPlayerMissile(pmo, 0, 0, (5 * i - 10) * FRACUNIT, RUNTIME_CLASS(AFSwordMissile), SwordAngle(pmo->angle, i));
	}
	S_Sound(pmo, CHAN_WEAPON, "FighterSwordFire", 1, ATTN_NORM);
}

DEFINE_ACTION_FUNCTION(AActor, A_FSwordFlames)
{
	const PClass *flame = PClass::FindClass("FSwordFlame");
	int n = (pr_fswordflame() & 3) + 1;
	for (int i = 0; i < n; i++)
	{
		// A roll of 0 to 255 shifted by 12 covers 0 to just under 16 units, and taking off 8
		// centres it on the actor. The height covers half as much, from -4 to just under 4.
		// Separate statements fix the order in which the stream is read, which function arguments
		// would not.
		fixed_t dx = (pr_fswordflame() << 12) - 8 * FRACUNIT;
		fixed_t dy = (pr_fswordflame() << 12) - 8 * FRACUNIT;
		fixed_t dz = (pr_fswordflame() << 11) - 4 * FRACUNIT;
		// The rolls are made even when the class is not found, so the stream advances by the same
		// amount either way.
		if (flame != nullptr)
		{
			Spawn(flame, self->X() + dx, self->Y() + dy, self->Z() + dz, ALLOW_REPLACE);
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_FighterAttack)
{
	if (self->target == nullptr)
	{
		return;
	}
	for (int i = 0; i < 5; i++)
	{
		// The volley follows the monster's facing angle; the target only has to exist. Unlike the
		// player's missiles, these five differ in angle alone and start with no vertical speed.
		P_SpawnMissileAngle(self, RUNTIME_CLASS(AFSwordMissile), SwordAngle(self->angle, i), 0);
	}
	S_Sound(self, CHAN_WEAPON, "FighterSwordFire", 1, ATTN_NORM);
}

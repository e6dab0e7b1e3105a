// The scripted marine and its A_M_ actions.

#include "a_scriptedmarine.h"
#include "a_tolmweaps.h"
#include "p_pspr.h"

#include "thingdef.h"
#include "thingdef_exp.h"

#include "farchive.h"
#include "g_level.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_missile.h"
#include "p_sight.h"
#include "s_sound.h"
#include "m_random.h"
#include "tflags.h"

// Gives a marine-like actor the attacks of a player's weapons, with the attack states looked up by
// weapon kind. The attack actions need a target, and several then write a level time into
// special1; Tick clears that field again, and until then the chase or the attack's opening action
// holds back the next shot. For most weapons special1 is the time at which the marine is free
// again, but for the super shotgun it is the time of the shot. The refire actions keep a firing
// loop going or step out of it through NextState.
static FRandom pr_m_refire("SMarineRefire");
static FRandom pr_m_punch("SMarinePunch");
static FRandom pr_m_gunshot("SMarineGunshot");
static FRandom pr_m_saw("SMarineSaw");
static FRandom pr_m_fireshotgun2("SMarineFireSSG");

IMPLEMENT_CLASS(AScriptedMarine)

// The sub-labels of Melee and Missile, and the class whose decal each weapon leaves, by kind.
static const ENamedName WeaponNames[AScriptedMarine::NUM_WEAPONS] = {
	NAME_None, NAME_Fist, NAME_Berserk, NAME_Chainsaw, NAME_Pistol, NAME_Shotgun, NAME_SSG, NAME_Chaingun,
	NAME_Rocket, NAME_Plasma, NAME_Railgun, NAME_BFG,
};
// Kinds index this table and WeaponNames directly, so both must follow the order of the weapon
// enumeration.
static const char *const DecalClasses[AScriptedMarine::NUM_WEAPONS] = {
	"ScriptedMarine", "MarineFist", "MarineBerserk", "MarineChainsaw", "MarinePistol", "MarineShotgun",
	"MarineSSG", "MarineChaingun", "MarineRocket", "MarinePlasma", "MarineRailgun", "MarineBFG",
};

static const fixed_t MarineRange = 2048 * FRACUNIT;
static const fixed_t MeleeRange = 64 * FRACUNIT;

// Loading must read in the order of storing: the parent's fields, the sprite, then the kind.
void AScriptedMarine::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	if (arc.IsStoring())
	{
		arc.WriteSprite(OverrideSprite);
	}
	else
	{
		OverrideSprite = arc.ReadSprite();
	}
	arc << WeaponKind;
}

// One tic left lets the frozen state run out at once, so the marine resumes its sequence. The flag
// test keeps a second activation from cutting short the frame of a marine already awake.
void AScriptedMarine::Activate(AActor *)
{
	if (flags2 & MF2_DORMANT)
	{
		flags2 &= ~MF2_DORMANT;
		tics = 1;
	}
}

// A tic count of -1 holds the current frame indefinitely, until Activate sets a finite one.
void AScriptedMarine::Deactivate(AActor *)
{
	if (!(flags2 & MF2_DORMANT))
	{
		flags2 |= MF2_DORMANT;
		tics = -1;
	}
}

// Writes both references even when it returns false, so callers that pass member fields get them
// overwritten. A kind out of range counts as the dummy. True means at least one of the two states
// exists; the other may still be null.
bool AScriptedMarine::GetWeaponStates(int kind, FState *&melee, FState *&missile)
{
	if (kind < 0 || kind >= NUM_WEAPONS)
	{
		kind = WEAPON_Dummy;
	}
	// None is no sub-label: a marine without a weapon has no attack states.
	if (kind == WEAPON_Dummy)
	{
		melee = missile = nullptr;
		return false;
	}
	melee = FindState(NAME_Melee, WeaponNames[kind], true);
	missile = FindState(NAME_Missile, WeaponNames[kind], true);
	return melee != nullptr || missile != nullptr;
}

void AScriptedMarine::BeginPlay()
{
	Super::BeginPlay();
	// The weapon is the one whose states the definition gave the marine.
	for (int kind = 0; kind < NUM_WEAPONS; ++kind)
	{
		FState *melee, *missile;
		// Both states must match, as a weapon may have only one of them. The loop does not stop at
		// a match, so the highest matching kind wins; with no match WeaponKind stays as it was.
		if (GetWeaponStates(kind, melee, missile) && melee == MeleeState && missile == MissileState)
		{
			WeaponKind = kind;
		}
	}
}

void AScriptedMarine::SetWeapon(int kind)
{
	if (kind < 0 || kind >= NUM_WEAPONS)
	{
		kind = WEAPON_Dummy;
	}
	// The marine's own attack states are passed as the outputs, so they change here even if the
	// lookup fails. The decal changes only on success.
	if (GetWeaponStates(kind, MeleeState, MissileState))
	{
		const PClass *decalclass = PClass::FindClass(DecalClasses[kind]);
		DecalSource = (decalclass != nullptr && decalclass->ActorInfo != nullptr)
			? GetDefaultByType(decalclass)->DecalSource : nullptr;
	}
}

// The sprite is also kept in OverrideSprite, because each new frame sets the class's own sprite
// again and Tick has to replace it. A source without a spawn state still passes on its scale.
void AScriptedMarine::SetSprite(const PClass *source)
{
	if (source != nullptr && source->ActorInfo != nullptr)
	{
		AActor *defaults = GetDefaultByType(source);
		if (defaults->SpawnState != nullptr)
		{
			sprite = OverrideSprite = defaults->SpawnState->Sprite;
		}
		scaleX = defaults->scaleX;
		scaleY = defaults->scaleY;
	}
	else
	{
		// The first state the class defines. A variant whose states only jump into its parent's
		// defines none of its own: its base sprite is then that of the nearest class that does.
		for (const PClass *cls = GetClass(); cls != nullptr; cls = cls->ParentClass)
		{
			FActorInfo *info = cls->ActorInfo;
			if (info != nullptr && info->ClassStates != nullptr && info->ClassStateCount > 0)
			{
				sprite = OverrideSprite = info->ClassStates[0].Sprite;
				break;
			}
		}
		AActor *defaults = GetDefault();
		scaleX = defaults->scaleX;
		scaleY = defaults->scaleY;
	}
}

void AScriptedMarine::Tick()
{
	Super::Tick();
	// The parent's tick can run state actions that destroy the marine, so nothing below may touch
	// it then.
	if (ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	// Frames drawn with the class's own sprite show the override instead.
	if (OverrideSprite != 0 && SpawnState != nullptr && sprite == SpawnState->Sprite)
	{
		sprite = OverrideSprite;
	}
	if (special1 != 0)
	{
		if (WeaponKind == WEAPON_SuperShotgun)
		{
			// The super shotgun reloads on its own time: open, load, close, then fire again.
			int t = level.maptime - special1;
			// A shot at time 1000 plays the three sounds at 1014, 1028 and 1041 and clears
			// special1 at 1047. The sounds are matched by equality, so each is heard once.
			if (t < 47)
			{
				if (t == 14)
				{
					S_Sound(this, CHAN_WEAPON, "weapons/sshoto", 1, ATTN_NORM);
				}
				else if (t == 28)
				{
					S_Sound(this, CHAN_WEAPON, "weapons/sshotl", 1, ATTN_NORM);
				}
				else if (t == 41)
				{
					S_Sound(this, CHAN_WEAPON, "weapons/sshotc", 1, ATTN_NORM);
				}
			}
			else
			{
				special1 = 0;
			}
		}
		else if (level.maptime >= special1)
		{
			special1 = 0;
		}
		else
		{
			// A_Chase spends this flag on moving instead of attacking, so it is set again on each
			// tic of the wait.
			flags |= MF_JUSTATTACKED;
		}
	}
}

// Goes on to the state after the current one in the class's state array, which ends a firing loop.
// A refire in the last state of its class has no such state: the marine goes back to chasing
// instead of reading past the array.
static void NextState(AActor *self)
{
	FState *next = self->state + 1;
	const PClass *owner = FState::StaticFindStateOwner(self->state);
	if (owner == nullptr || owner->ActorInfo == nullptr || !owner->ActorInfo->OwnsState(next))
	{
		next = self->SeeState;
	}
	self->SetState(next);
}

// Returning without a state change lets the firing loop go on; NextState leaves it.
DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_M_Refire)
{
	bool ignoremissile = EvalExpressionI(ParameterIndex, self) != 0;
	AActor *target = self->target;
	if (target == nullptr || target->health <= 0)
	{
		// With the target gone, 160 draws in 256 look for another player, who must also pass the
		// missile range check for firing to continue.
		if (self->MissileState != nullptr && pr_m_refire() < 160 && P_LookForPlayers(self, true, nullptr)
			&& P_CheckMissileRange(self))
		{
			return;
		}
		NextState(self);
		return;
	}
	// A visible target in reach keeps the loop going except on draws 0 to 3, about one time in 64.
	// With ignoremissile set, only melee range counts as reach.
	if (((!ignoremissile && self->MissileState != nullptr) || self->CheckMeleeRange())
		&& P_CheckSight(self, target, 0) && pr_m_refire() >= 4)
	{
		return;
	}
	NextState(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_M_SawRefire)
{
	if (self->target == nullptr || self->target->health <= 0 || !self->CheckMeleeRange())
	{
		NextState(self);
	}
}

static void MarineNoise(AActor *self)
{
	// The actions that call this can run on any actor, so the class is checked before the cast.
	if (self->IsKindOf(RUNTIME_CLASS(AScriptedMarine))
		&& static_cast<AScriptedMarine *>(self)->WeaponKind == AScriptedMarine::WEAPON_Chainsaw)
	{
		S_Sound(self, CHAN_WEAPON, "weapons/sawidle", 1, ATTN_NORM);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_MarineNoise)
{
	MarineNoise(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_MarineChase)
{
	MarineNoise(self);
	A_Chase(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_MarineLook)
{
	MarineNoise(self);
	A_Look(self);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_M_Saw)
{
	int fullsound = EvalExpressionSnd(ParameterIndex, self);
	int hitsound = EvalExpressionSnd(ParameterIndex + 1, self);
	int damage = EvalExpressionI(ParameterIndex + 2, self);
	const PClass *pufftype = EvalExpressionClass(ParameterIndex + 3, self);

	if (self->target == nullptr)
	{
		return;
	}
	if (pufftype == nullptr)
	{
		pufftype = PClass::FindClass(NAME_BulletPuff);
	}
	if (damage == 0)
	{
		damage = 2;
	}
	A_FaceTarget(self);
	if (self->CheckMeleeRange())
	{
		// The default of 2 gives 2 to 20 in steps of 2: a draw of 37 leaves 7, plus 1 is 8, so 16.
		damage *= (pr_m_saw() % 10 + 1);
		// Random2 spans -255 to 255, so the swing strays at most about 5.6 degrees to either side.
		angle_t angle = self->angle + angle_t(pr_m_saw.Random2() << 18);
		int slope = P_AimLineAttack(self, angle, MeleeRange + 1);
		AActor *victim = nullptr;
		P_LineAttack(self, angle, MeleeRange + 1, slope, damage, NAME_Melee, pufftype, 0, &victim);
		// A swing that hits nothing falls through to the same sound as a target out of reach.
		if (victim != nullptr)
		{
			S_Sound(self, CHAN_WEAPON, hitsound, 1, ATTN_NORM);
			SawTurnTowards(self, victim);
			return;
		}
	}
	S_Sound(self, CHAN_WEAPON, fullsound, 1, ATTN_NORM);
}

static void MarinePunch(AActor *self, int force)
{
	if (self->target == nullptr)
	{
		return;
	}
	// An even number from 2 to 20, times the force. The rocket attack uses force 1 at close range.
	int damage = ((pr_m_punch() % 10 + 1) << 1) * force;
	A_FaceTarget(self);
	P_PunchAhead(self, damage, pr_m_punch);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_M_Punch)
{
	int force = EvalExpressionI(ParameterIndex, self);
	MarinePunch(self, force);
}

// One bullet of the marine's guns: 2048 units, spread unless accurate.
static void P_GunShot2(AActor *self, bool accurate, int pitch, const PClass *pufftype)
{
	// Gives 5, 10 or 15. The damage is drawn before the spread from the same stream, so swapping
	// them would change the results of a given random sequence.
	int damage = 5 * (pr_m_gunshot() % 3 + 1);
	angle_t angle = self->angle;
	if (!accurate)
	{
		angle += angle_t(pr_m_gunshot.Random2() << 18);
	}
	P_LineAttack(self, angle, MarineRange, pitch, damage, NAME_Hitscan, pufftype, 0);
}

// Faces the target and gives the aim along the new facing.
static int FaceAndAim(AActor *self)
{
	// Turning comes first because the aim below is taken along the actor's angle.
	A_FaceTarget(self);
	return P_AimLineAttack(self, self->angle, MarineRange);
}

static void MarineBullet(AActor *self, const char *sound, bool accurate)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, sound, 1, ATTN_NORM);
	int pitch = FaceAndAim(self);
	P_GunShot2(self, accurate, pitch, PClass::FindClass(NAME_BulletPuff));
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_M_FirePistol)
{
	MarineBullet(self, "weapons/pistol", EvalExpressionI(ParameterIndex, self) != 0);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_M_FireCGun)
{
	MarineBullet(self, "weapons/chngun", EvalExpressionI(ParameterIndex, self) != 0);
}

DEFINE_ACTION_FUNCTION(AActor, A_M_FireShotgun)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, "weapons/shotgf", 1, ATTN_NORM);
	int pitch = FaceAndAim(self);
	const PClass *puff = PClass::FindClass(NAME_BulletPuff);
	// The seven pellets share one pitch and spread only sideways, for 35 to 105 damage if all hit.
	for (int i = 0; i < 7; ++i)
	{
		P_GunShot2(self, false, pitch, puff);
	}
	self->special1 = level.maptime + 27;
}

DEFINE_ACTION_FUNCTION(AActor, A_M_CheckAttack)
{
	// This also holds back the super shotgun, whose reload does not set the just-attacked flag in
	// Tick.
	if (self->special1 != 0 || self->target == nullptr)
	{
		self->SetState(self->FindState("SkipAttack"));
	}
	else
	{
		A_FaceTarget(self);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_M_FireShotgun2)
{
	if (self->target == nullptr)
	{
		return;
	}
	S_Sound(self, CHAN_WEAPON, "weapons/sshotf", 1, ATTN_NORM);
	int pitch = FaceAndAim(self);
	for (int i = 0; i < 20; ++i)
	{
		int damage = 5 * (pr_m_fireshotgun2() % 3 + 1);
		// The shift of 19 doubles the other guns' spread to about 11.2 degrees each way; the pitch
		// below varies by up to about 7.1 degrees.
		angle_t angle = self->angle + angle_t(pr_m_fireshotgun2.Random2() << 19);
		int pelletpitch = pitch + pr_m_fireshotgun2.Random2() * 332063;
		P_LineAttack(self, angle, MarineRange, pelletpitch, damage, NAME_Hitscan, FName(NAME_BulletPuff), 0);
	}
	// The tick plays the reload and frees the marine 47 tics from now.
	self->special1 = level.maptime;
}

DEFINE_ACTION_FUNCTION(AActor, A_M_FireMissile)
{
	if (self->target == nullptr)
	{
		return;
	}
	// At arm's length a rocket's blast would reach the marine too, so it punches instead.
	if (self->CheckMeleeRange())
	{
		MarinePunch(self, 1);
		return;
	}
	A_FaceTarget(self);
	P_SpawnMissile(self, self->target, PClass::FindClass("Rocket"));
}

void AF_A_MonsterRail(AActor *self, AActor *stateowner, FState *CallingState, int ParameterIndex,
	StateCallData *statecall);

DEFINE_ACTION_FUNCTION(AActor, A_M_FireRailgun)
{
	if (self->target == nullptr)
	{
		return;
	}
	AF_A_MonsterRail(self, stateowner, CallingState, -1, statecall);
	// A shot at time 200 holds the next one back until 250.
	self->special1 = level.maptime + 50;
}

DEFINE_ACTION_FUNCTION(AActor, A_M_FirePlasma)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	P_SpawnMissile(self, self->target, PClass::FindClass("PlasmaBall"));
	self->special1 = level.maptime + 20;
}

DEFINE_ACTION_FUNCTION(AActor, A_M_BFGsound)
{
	if (self->target == nullptr)
	{
		return;
	}
	// Tested before the charge starts, so a marine still waiting returns to the chase with its
	// pain chance untouched.
	if (self->special1 != 0)
	{
		self->SetState(self->SeeState);
		return;
	}
	A_FaceTarget(self);
	S_Sound(self, CHAN_WEAPON, "weapons/bfgf", 1, ATTN_NORM);
	// Nothing interrupts the charge.
	self->PainChance = 0;
}

DEFINE_ACTION_FUNCTION(AActor, A_M_FireBFG)
{
	if (self->target == nullptr)
	{
		return;
	}
	A_FaceTarget(self);
	P_SpawnMissile(self, self->target, PClass::FindClass("BFGBall"));
	self->special1 = level.maptime + 30;
	// Ends the charge's freedom from pain. The value is a constant, not read back from the actor's
	// defaults.
	self->PainChance = 160;
}

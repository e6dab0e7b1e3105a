// The chicken: the morphed player's idle think and beak, the monster chicken's peck and the
// feathers every chicken loses when it is hurt or dies.

#include "a_chicken.h"

#include "a_pickups.h"
#include "actor.h"
#include "info.h"
#include "m_random.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_pspr.h"
#include "r_main.h"
#include "s_sound.h"
#include "thingdef.h"
#include "name.h"

static FRandom pr_chickenplayerthink("ChickenPlayerThink");
static FRandom pr_chicattack("ChicAttack");
static FRandom pr_feathers("Feathers");
static FRandom pr_beakatkpl1("BeakAtkPL1");
static FRandom pr_beakatkpl2("BeakAtkPL2");

IMPLEMENT_CLASS(AChickenPlayer)

// The beak's reach.
static const fixed_t BEAKRANGE = 64 * FRACUNIT;

FState *P_StateAtOffset(const PClass *cls, FState *base, int offset)
{
	if (base == nullptr || offset == 0)
	{
		return base;
	}
	for (; cls != nullptr; cls = cls->ParentClass)
	{
		FActorInfo *info = cls->ActorInfo;
		if (info != nullptr && info->OwnsState(base))
		{
			// Index arithmetic on the class's array, so no pointer outside it is ever formed.
			ptrdiff_t index = base - info->ClassStates;
			if (offset < 0 ? index + offset < 0 : info->ClassStateCount - index <= offset)
			{
				return base;
			}
			return info->ClassStates + index + offset;
		}
	}
	return base;
}

void P_UpdateBeak(AActor *body)
{
	if (body->player != nullptr)
	{
		body->player->psprites[PSPR_WEAPON].offsetY = BEAKTOP + body->player->peckCount * BEAKDIP;
	}
}

void P_PlayPeck(AActor *body)
{
	S_Sound(body, CHAN_VOICE, "chicken/peck", 1, ATTN_NORM);
}

void AChickenPlayer::MorphPlayerThink()
{
	if (health > 0)
	{
		P_UpdateBeak(this);
	}
	if (player == nullptr || (player->morphTimer & 15) != 0)
	{
		return;
	}
	if (velx == 0 && vely == 0 && pr_chickenplayerthink() < 160)
	{
		// A look around: up to about eleven degrees either way.
		angle += pr_chickenplayerthink.Random2() * (1 << 19);
	}
	if (z <= floorz && pr_chickenplayerthink() < 32)
	{
		// A hop.
		velz += JumpZ;
		FState *pain = FindState(NAME_Pain);
		if (pain != nullptr)
		{
			SetState(pain);
		}
	}
	if (pr_chickenplayerthink() < 48)
	{
		S_Sound(this, CHAN_VOICE, "chicken/active", 1, ATTN_NORM);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ChicAttack)
{
	AActor *target = self->target;
	if (target == nullptr)
	{
		return;
	}
	if (self->CheckMeleeRange())
	{
		int damage = 1 + (pr_chicattack() & 1);
		int newdam = P_DamageMobj(target, self, self, damage, NAME_Melee);
		P_TraceBleed(newdam > 0 ? newdam : damage, target, self);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_Feathers)
{
	int count;
	if (self->health > 0)
	{
		count = pr_feathers() < 32 ? 2 : 1;
	}
	else
	{
		count = 5 + (pr_feathers() & 3);
	}
	const PClass *feather = PClass::FindClass("Feather");
	if (feather == nullptr)
	{
		return;
	}
	for (int i = 0; i < count; i++)
	{
		AActor *mo = Spawn(feather, self->x, self->y, self->z + 20 * FRACUNIT, NO_REPLACE);
		mo->target = self;
		mo->velx = pr_feathers.Random2() * (1 << 8);
		mo->vely = pr_feathers.Random2() * (1 << 8);
		mo->velz = FRACUNIT + (pr_feathers() << 9);
		// A random frame of the floating animation, never past the feather's own states.
		mo->SetState(P_StateAtOffset(mo->GetClass(), mo->SpawnState, pr_feathers() & 7));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BeakRaise)
{
	player_t *player = self->player;
	if (player == nullptr)
	{
		return;
	}
	player->psprites[PSPR_WEAPON].offsetY = BEAKTOP;
	if (player->heldWeapon != nullptr)
	{
		P_SetPsprite(player, PSPR_WEAPON, player->heldWeapon->GetReadyState());
	}
}

static void BeakAttack(AActor *self, int damage, int ticmask, FRandom &rng)
{
	player_t *player = self->player;
	AActor *hit = nullptr;
	int slope = P_AimLineAttack(self, self->angle, BEAKRANGE, &hit);
	P_LineAttack(self, self->angle, BEAKRANGE, slope, damage, NAME_Melee, FName("BeakPuff"), LAF_ISMELEEATTACK,
		&hit);
	if (hit != nullptr)
	{
		self->angle = R_PointToAngle2(self->x, self->y, hit->x, hit->y);
	}
	P_PlayPeck(self);
	player->peckCount = 12;
	pspdef_t &layer = player->psprites[PSPR_WEAPON];
	layer.tics -= rng() & ticmask;
	// A fire state shorter than the cut would reach 0 or below, which the layer never counts back
	// from: the beak would hang until the morph ends.
	if (layer.tics < 1)
	{
		layer.tics = 1;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BeakAttackPL1)
{
	if (self->player == nullptr)
	{
		return;
	}
	BeakAttack(self, 1 + (pr_beakatkpl1() & 3), 7, pr_beakatkpl1);
}

DEFINE_ACTION_FUNCTION(AActor, A_BeakAttackPL2)
{
	if (self->player == nullptr)
	{
		return;
	}
	BeakAttack(self, pr_beakatkpl2.HitDice(4), 3, pr_beakatkpl2);
}

// The calling frame of the generic actions: the one jump every action makes, the runner of an item's
// state chains, the random jump, the random streams the generic actions draw from, and the small
// helpers the action modules share.

#include "thingdef.h"
#include "thingdef_codeptr.h"
#include "thingdef_exp.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include <stdint.h>
#include "name.h"
#include "s_sound.h"
#include "p_pspr.h"
#include "printing.h"
#include "tflags.h"

// Every stream is listed, even one nothing draws from, so savegames keep their names.
FRandom pr_cajump("CustomJump");
FRandom pr_camelee("CustomMelee");
FRandom pr_cabullet("CustomBullet");
FRandom pr_cwbullet("CustomWpBullet");
FRandom pr_cwpunch("CustomWpPunch");
FRandom pr_grenade("ThrowGrenade");
FRandom pr_crailgun("CustomRailgun");
FRandom pr_spawndebris("SpawnDebris");
FRandom pr_spawnitemex("SpawnItemEx");
FRandom pr_burst("Burst");
FRandom pr_monsterrefire("MonsterRefire");
FRandom pr_teleport("A_Teleport");
FRandom pr_seekermissile("SeekerMissile");
static FRandom pr_camissile("CustomActorfire");
static FRandom pr_cwjump("CustomWpJump");

// Jumps nest: an actor or weapon layer that jumps enters the new state at once and runs its action,
// which may jump again. Zero-tic jump cycles that the loader cannot see (two states that jump to each
// other under conditions) would otherwise recurse until the stack runs out; past this depth the jump
// is dropped.
enum { MAX_NESTED_JUMPS = 256 };
static int NestedJumps;

void DoJump(AActor *self, FState *CallingState, FState *jumpto, StateCallData *statecall)
{
	if (jumpto == nullptr || self == nullptr)
	{
		return;
	}
	if (statecall != nullptr)
	{
		statecall->State = jumpto;
		return;
	}
	player_t *player = self->player;
	int layer = -1;
	if (player != nullptr && CallingState != nullptr && CallingState == player->psprites[PSPR_WEAPON].state)
	{
		layer = PSPR_WEAPON;
	}
	else if (player != nullptr && CallingState != nullptr && CallingState == player->psprites[PSPR_FLASH].state)
	{
		layer = PSPR_FLASH;
	}
	else if (CallingState != self->state)
	{
		// A state of another layer, or one that is no longer current: nothing to move.
		return;
	}
	if (NestedJumps >= MAX_NESTED_JUMPS)
	{
		DPrintf("%s: jumps nest more than %d deep; the jump is dropped\n", self->GetClass()->TypeName.GetChars(),
			int(MAX_NESTED_JUMPS));
		return;
	}
	NestedJumps++;
	if (layer >= 0)
	{
		P_SetPsprite(player, layer, jumpto);
	}
	else
	{
		self->SetState(jumpto);
	}
	NestedJumps--;
}

bool CallStateChain(AActor *actor, AActor *item, FState *state)
{
	bool result = false;
	int counter = 0;

	while (state != nullptr)
	{
		StateCallData statecall = { state, item, true };
		if (state->CallAction(actor, item, &statecall))
		{
			result |= statecall.Result;
		}
		if (++counter >= CHAIN_MAX_ACTIONS)
		{
			break;
		}
		if (statecall.State == state)
		{
			// A state that goes on to itself would run for ever: such a chain never succeeds.
			if (state->GetNextState() == state)
			{
				return false;
			}
			state = state->GetNextState();
		}
		else
		{
			state = statecall.State;
		}
	}
	return result;
}

bool CalledFromWeaponLayer(AActor *self, FState *CallingState, StateCallData *statecall)
{
	return self != nullptr && self->player != nullptr && CallingState != self->state && statecall == nullptr;
}

AWeapon *ReadyWeapon(AActor *self)
{
	return (self != nullptr && self->player != nullptr) ? self->player->heldWeapon : nullptr;
}

bool UseWeaponAmmo(AActor *self, FState *CallingState, StateCallData *statecall)
{
	if (!CalledFromWeaponLayer(self, CallingState, statecall))
	{
		return true;
	}
	AWeapon *weapon = ReadyWeapon(self);
	if (weapon == nullptr)
	{
		return true;
	}
	return weapon->DepleteAmmo(weapon->AltFireActive, true, -1);
}

void WeaponSound(AActor *self, int sound)
{
	S_Sound(self, CHAN_WEAPON, sound, 1, ATTN_NORM);
}

AActor *FindOriginator(AActor *self, bool byDefault)
{
	AActor *origin = self;
	// A chain of missiles is short; the bound keeps a looped chain from holding the tic.
	for (int i = 0; i < 1000 && origin != nullptr; ++i)
	{
		bool missile = (origin->flags & MF_MISSILE)
			|| (byDefault && (GetDefaultByType(origin->GetClass())->flags & MF_MISSILE));
		if (!missile || origin->target == nullptr)
		{
			break;
		}
		origin = origin->target;
	}
	return origin;
}

//==========================================================================
//
// A_Jump (count, chance, label...): the parser gives the number of its arguments as the first
// parameter, so count - 1 labels follow the chance.
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_Jump)
{
	int count = EvalExpressionI(ParameterIndex, self);
	int maxchance = EvalExpressionI(ParameterIndex + 1, self);

	if (count >= 2 && (maxchance >= 256 || pr_cajump() < maxchance))
	{
		int jumpnum = count == 2 ? 0 : pr_cajump() % (count - 1);
		FState *jumpto = EvalExpressionState(ParameterIndex + 2 + jumpnum, stateowner);
		DoJump(self, CallingState, jumpto, statecall);
	}
	SetActionResult(statecall, false);
}

// The third game's reacting decorations: pots that shatter and may leave an item or a monster,
// hanging corpses that drip blood or burst, drifting leaves, poison mushrooms, suits of armour
// that burst into pieces and a bell that rings when hit. The definitions choose which states run
// these actions; every step through a state block here is checked against the block, because an
// add-on may give a decoration fewer states than the offsets assume.

#include "a_sorvudecorations.h"

#include "a_sorvumisc.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_sight.h"
#include "p_things.h"
#include "p_xymove.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"

EXTERN_CVAR(Int, dmflags);

static FRandom pr_pottery("PotteryExplode");
static FRandom pr_bit("PotteryChooseBit");
static FRandom pr_drip("CorpseBloodDrip");
static FRandom pr_foo("CorpseExplode");
static FRandom pr_leaf("LeafSpawn");
static FRandom pr_leafthrust("LeafThrust");
static FRandom pr_leafcheck("LeafCheck");
static FRandom pr_shroom("PoisonShroom");
static FRandom pr_soaexplode("SoAExplode");

IMPLEMENT_CLASS(APottery1)
IMPLEMENT_CLASS(AZCorpseLynchedNoHeart)
IMPLEMENT_CLASS(AZBell)

// Enters the state offset states after base; an offset that leaves the class's block keeps the
// actor at base instead of sending it into another class's states.
static void SetOffsetState(AActor *actor, FState *base, int offset)
{
	FState *state = CheckedStateOffset(actor, base, offset);
	actor->SetState(state != nullptr ? state : base);
}

// The item or monster a pot or a suit of armour leaves behind (its first argument, a spawn
// number); no monster while monsters are switched off.
static void SpawnLeftover(AActor *self)
{
	const PClass *type = P_GetSpawnableType(self->args[0]);
	if (type == nullptr)
	{
		return;
	}
	bool nomonsters = (level.flags2 & LEVEL2_NOMONSTERS) || (*dmflags & DF_NO_MONSTERS);
	if (nomonsters && (GetDefaultByType(type)->flags3 & MF3_ISMONSTER))
	{
		return;
	}
	Spawn(type, self->x, self->y, self->z, ALLOW_REPLACE);
}

//==========================================================================
//
// Pottery
//
//==========================================================================

void APottery1::HitFloor()
{
	Super::HitFloor();
	// A pot that falls breaks.
	P_DamageMobj(this, nullptr, nullptr, 25, NAME_None);
}

DEFINE_ACTION_FUNCTION(AActor, A_PotteryExplode)
{
	AActor *mo = nullptr;
	int count = (pr_pottery() & 3) + 3;
	for (int i = 0; i < count; ++i)
	{
		mo = Spawn("PotteryBit", self->x, self->y, self->z, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			SetOffsetState(mo, mo->SpawnState, pr_pottery() % 5);
			if (mo->ObjectFlags & OF_EuthanizeMe)
			{
				mo = nullptr;
				continue;
			}
			mo->velz = ((pr_pottery() & 7) + 5) * (3 * FRACUNIT / 4);
			mo->velx = pr_pottery.Random2() << 10;
			mo->vely = pr_pottery.Random2() << 10;
		}
	}
	if (mo != nullptr)
	{
		S_Sound(mo, CHAN_BODY, "PotteryExplode", 1, ATTN_NORM);
	}
	SpawnLeftover(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_PotteryChooseBit)
{
	SetOffsetState(self, CheckedStateOffset(self, self->FindState(NAME_Death), 1), 2 * (pr_bit() % 5));
	if (self->ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	self->tics = 256 + (pr_bit() << 1);
}

DEFINE_ACTION_FUNCTION(AActor, A_PotteryCheck)
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (!playeringame[i] || players[i].mo == nullptr)
		{
			continue;
		}
		AActor *pmo = players[i].mo;
		// The turn from the player's facing to the pot, either way round; a half turn is no look.
		angle_t delta = R_PointToAngle2(pmo->x, pmo->y, self->x, self->y) - pmo->angle;
		if (P_CheckSight(self, pmo) && (delta <= ANGLE_45 || delta >= angle_t(0) - ANGLE_45))
		{
			// Someone sees it: it waits a little longer.
			FState *back = CheckedStateOffset(self, self->state, -1);
			if (back != nullptr)
			{
				self->SetState(back);
			}
			return;
		}
	}
}

//==========================================================================
//
// Hanging corpses
//
//==========================================================================

void AZCorpseLynchedNoHeart::PostBeginPlay()
{
	Super::PostBeginPlay();
	Spawn("BloodPool", x, y, floorz, ALLOW_REPLACE);
}

DEFINE_ACTION_FUNCTION(AActor, A_CorpseBloodDrip)
{
	if (pr_drip() <= 128)
	{
		Spawn("CorpseBloodDrip", self->x, self->y, self->z + (self->height >> 1), ALLOW_REPLACE);
	}
}

// One flying piece of a corpse: a random push and the state offset after its spawn state, drawn
// (0..2) only once the piece exists when offset is negative.
static void CorpseBit(AActor *self, int offset)
{
	AActor *mo = Spawn("CorpseBit", self->x, self->y, self->z, ALLOW_REPLACE);
	if (mo == nullptr)
	{
		return;
	}
	SetOffsetState(mo, mo->SpawnState, offset >= 0 ? offset : pr_foo() % 3);
	if (mo->ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	mo->velz = ((pr_foo() & 7) + 5) * (3 * FRACUNIT / 4);
	mo->velx = pr_foo.Random2() << 10;
	mo->vely = pr_foo.Random2() << 10;
}

DEFINE_ACTION_FUNCTION(AActor, A_CorpseExplode)
{
	int count = (pr_foo() & 3) + 3;
	for (int i = 0; i < count; ++i)
	{
		CorpseBit(self, -1);
	}
	// The head.
	CorpseBit(self, 3);
	S_Sound(self, CHAN_BODY, self->DeathSound, 1, ATTN_IDLE);
	self->Destroy();
}

//==========================================================================
//
// Leaves
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_LeafSpawn)
{
	int count = (pr_leaf() & 3) + 1;
	for (int i = count; i > 0; --i)
	{
		fixed_t xo = pr_leaf.Random2() << 14;
		fixed_t yo = pr_leaf.Random2() << 14;
		fixed_t zo = pr_leaf() << 14;
		const char *type = (pr_leaf() & 1) ? "Leaf1" : "Leaf2";
		AActor *mo = Spawn(type, self->x + xo, self->y + yo, self->z + zo, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			P_ThrustMobj(mo, self->angle, (pr_leaf() << 9) + 3 * FRACUNIT);
			mo->target = self;
			mo->special1 = 0;
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LeafThrust)
{
	if (pr_leafthrust() <= 96)
	{
		self->velz += (pr_leafthrust() << 9) + FRACUNIT;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_LeafCheck)
{
	self->special1++;
	if (self->special1 >= 20)
	{
		self->SetState(nullptr);
		return;
	}
	angle_t angle = self->target != nullptr ? self->target->angle : self->angle;
	if (pr_leafcheck() > 64)
	{
		if (self->velx == 0 && self->vely == 0)
		{
			P_ThrustMobj(self, angle, (pr_leafcheck() << 9) + FRACUNIT);
		}
		return;
	}
	SetOffsetState(self, self->SpawnState, 7);
	if (self->ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	self->velz = (pr_leafcheck() << 9) + FRACUNIT;
	P_ThrustMobj(self, angle, (pr_leafcheck() << 9) + 2 * FRACUNIT);
	self->flags |= MF_MISSILE;
}

//==========================================================================
//
// Poison mushrooms
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_PoisonShroom)
{
	self->tics = 128 + (pr_shroom() << 1);
}

//==========================================================================
//
// Suits of armour
//
//==========================================================================

DEFINE_ACTION_FUNCTION(AActor, A_SoAExplode)
{
	for (int i = 0; i < 10; ++i)
	{
		fixed_t xo = (pr_soaexplode() - 128) << 12;
		fixed_t yo = (pr_soaexplode() - 128) << 12;
		fixed_t zo = fixed_t((int64_t(pr_soaexplode()) * self->height) >> 8);
		AActor *mo = Spawn("ZArmorChunk", self->x + xo, self->y + yo, self->z + zo, ALLOW_REPLACE);
		if (mo != nullptr)
		{
			SetOffsetState(mo, mo->SpawnState, i);
			if (mo->ObjectFlags & OF_EuthanizeMe)
			{
				continue;
			}
			mo->velz = ((pr_soaexplode() & 7) + 5) * FRACUNIT;
			mo->velx = pr_soaexplode.Random2() << 10;
			mo->vely = pr_soaexplode.Random2() << 10;
		}
	}
	SpawnLeftover(self);
	S_Sound(self, CHAN_BODY, self->DeathSound, 1, ATTN_NORM);
	self->Destroy();
}

//==========================================================================
//
// The bell
//
//==========================================================================

void AZBell::Activate(AActor *activator)
{
	if (health > 0)
	{
		P_DamageMobj(this, activator, activator, 10, NAME_Melee);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BellReset1)
{
	self->flags |= MF_NOGRAVITY;
	self->height <<= 2;
	if (self->special != 0)
	{
		P_ExecuteSpecial(self->special, nullptr, nullptr, false, self->args[0], self->args[1], self->args[2],
			self->args[3], self->args[4]);
		self->special = 0;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BellReset2)
{
	self->flags |= MF_SHOOTABLE;
	self->flags &= ~MF_CORPSE;
	self->flags6 &= ~MF6_KILLED;
	self->health = 5;
}

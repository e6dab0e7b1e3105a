// The third game's second artifacts and special actors: the dark servant (a thrown doll that
// summons a friendly minotaur), teleport other (a missile that sends what it hits to a start),
// the thrust spikes, and the pig of a morphed player with its snout.

#include "a_sorvuspecial.h"

#include <stddef.h>
#include <string.h>

#include "a_artifacts.h"
#include "a_minotaur.h"
#include "a_specialactors.h"
#include "a_sorvumisc.h"
#include "a_sorvuweaponbase.h"
#include "farchive.h"
#include "g_game.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "m_bbox.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_mapthings.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "p_teleport.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"
#include "thingdef.h"
#include "basictypes.h"
#include "c_cvars.h"
#include "dobjtype.h"
#include "tarray.h"
#include "tflags.h"


static FRandom pr_thrustraise("ThrustRaise");
static FRandom pr_teledm("TeleDM");
static FRandom pr_snoutattack("SnoutAttack");
static FRandom pr_pigthink("PigPlayerThink");

IMPLEMENT_CLASS(AArtiDarkServant)
IMPLEMENT_CLASS(AArtiTeleportOther)
IMPLEMENT_CLASS(ATelOtherFX1)
IMPLEMENT_POINTY_CLASS(AThrustFloor)
	DECLARE_POINTER(DirtClump)
END_POINTERS
IMPLEMENT_CLASS(APigPlayer)

//==========================================================================
//
// The dark servant
//
//==========================================================================

bool AArtiDarkServant::Use(bool pickup)
{
	AActor *mo = P_SpawnPlayerMissile(Owner, PClass::FindClass("SummoningDoll"));
	if (mo != nullptr)
	{
		mo->target = Owner;
		mo->tracer = Owner;
		mo->velz = 5 * FRACUNIT;
	}
	return true;
}

// Times the friend from now. Only the compiled-in friend has the field (an add-on's class of that
// name is an actor without it); the field is reached by its place in the declaration, so that this
// module needs no more of the minotaur's than its header.
static void StampSummonTime(AActor *mo, int time)
{
	const PClass *native = mo->GetClass()->NativeClass();
	if (native == nullptr || native->TypeName != FName("MinotaurFriend"))
	{
		return;
	}
	_Pragma("GCC diagnostic push")
	_Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
	size_t offset = offsetof(AMinotaurFriend, StartTime);
	_Pragma("GCC diagnostic pop")
	memcpy(reinterpret_cast<char *>(mo) + offset, &time, sizeof(time));
}

DEFINE_ACTION_FUNCTION(AActor, A_Summon)
{
	// The minotaur is another module's class; a game without it summons nothing.
	const PClass *type = PClass::FindClass("MinotaurFriend");
	AActor *mo = type != nullptr ? Spawn(type, self->x, self->y, self->z, ALLOW_REPLACE) : nullptr;
	if (mo == nullptr)
	{
		return;
	}
	if (!P_TestMobjLocation(mo) || self->tracer == nullptr)
	{
		// No room, or nobody to serve: the artifact falls back to the floor.
		mo->Destroy();
		AActor *arti = Spawn(RUNTIME_CLASS(AArtiDarkServant), self->x, self->y, self->z, ALLOW_REPLACE);
		if (arti != nullptr)
		{
			arti->flags |= MF_DROPPED;
		}
		return;
	}
	StampSummonTime(mo, level.maptime);
	if (self->tracer->flags & MF_CORPSE)
	{
		mo->tracer = nullptr;
	}
	else
	{
		mo->tracer = self->tracer;
		AInventory *power = static_cast<AInventory *>(Spawn(RUNTIME_CLASS(APowerMinotaur), 0, 0, 0, NO_REPLACE));
		if (!power->CallTryPickup(self->tracer))
		{
			power->Destroy();
		}
		mo->SetFriendPlayer(self->tracer->player);
	}
	Spawn("MinotaurSmoke", self->x, self->y, self->z, ALLOW_REPLACE);
	S_Sound(self, CHAN_VOICE, mo->ActiveSound, 1, ATTN_NORM);
}

//==========================================================================
//
// Teleport other
//
//==========================================================================

bool AArtiTeleportOther::Use(bool pickup)
{
	AActor *mo = P_SpawnPlayerMissile(Owner, RUNTIME_CLASS(ATelOtherFX1));
	if (mo != nullptr)
	{
		mo->target = Owner;
	}
	return true;
}

// One piece of the missile's trail, at its place with half its speed.
static void TeloSpawn(AActor *source, const char *type)
{
	AActor *fx = Spawn(type, source->x, source->y, source->z, ALLOW_REPLACE);
	if (fx != nullptr)
	{
		fx->special1 = 1;
		fx->angle = source->angle;
		fx->target = source->target;
		fx->velx = source->velx >> 1;
		fx->vely = source->vely >> 1;
		fx->velz = source->velz >> 1;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_TeloSpawnA)
{
	TeloSpawn(self, "TelOtherFX2");
}

DEFINE_ACTION_FUNCTION(AActor, A_TeloSpawnB)
{
	TeloSpawn(self, "TelOtherFX3");
}

DEFINE_ACTION_FUNCTION(AActor, A_TeloSpawnC)
{
	TeloSpawn(self, "TelOtherFX4");
}

DEFINE_ACTION_FUNCTION(AActor, A_TeloSpawnD)
{
	TeloSpawn(self, "TelOtherFX5");
}

DEFINE_ACTION_FUNCTION(AActor, A_CheckTeleRing)
{
	if (self->special1-- <= 0)
	{
		self->SetState(self->FindState(NAME_Death));
	}
}

// Start angles are whole degrees in the map; the teleport faces the nearest eighth of a turn.
static void TeleportToStart(AActor *victim, const FPlayerStart &start)
{
	P_Teleport(victim, start.x, start.y, TELEPORT_ONFLOOR, angle_t(start.angle / 45) << 29,
		TELEPORT_SourceFog | TELEPORT_DestFog);
}

void P_TeleportToPlayerStarts(AActor *victim)
{
	FPlayerStart *start = G_PickPlayerStart(0, 3);
	if (start != nullptr)
	{
		TeleportToStart(victim, *start);
	}
}

void P_TeleportToDeathmatchStarts(AActor *victim)
{
	unsigned count = deathmatchstarts.Size();
	if (count == 0)
	{
		P_TeleportToPlayerStarts(victim);
		return;
	}
	unsigned index = unsigned(pr_teledm()) % count;
	TeleportToStart(victim, deathmatchstarts[index]);
}

int ATelOtherFX1::DoSpecialDamage(AActor *victim, int damage, FName damagetype)
{
	if (((victim->flags3 & MF3_ISMONSTER) || victim->player != nullptr) && !(victim->flags2 & MF2_BOSS)
		&& !(victim->flags3 & MF3_NOTELEOTHER))
	{
		if (victim->player != nullptr)
		{
			if (deathmatch)
			{
				P_TeleportToDeathmatchStarts(victim);
			}
			else
			{
				P_TeleportToPlayerStarts(victim);
			}
		}
		else
		{
			// A monster sent away counts as gone: its death special runs first.
			if ((victim->flags3 & MF3_ISMONSTER) && victim->special != 0)
			{
				victim->RemoveFromHash();
				victim->tid = 0;
				AActor *activator = (level.flags & LEVEL_ACTOWNSPECIAL) ? victim : static_cast<AActor *>(target);
				P_ExecuteSpecial(victim->special, nullptr, activator, false, victim->args[0], victim->args[1],
					victim->args[2], victim->args[3], victim->args[4]);
				victim->special = 0;
				// A special that removed the monster leaves nothing to send: teleporting it would
				// link a destroyed actor back into the world.
				if (victim->ObjectFlags & OF_EuthanizeMe)
				{
					return -1;
				}
			}
			P_TeleportToDeathmatchStarts(victim);
		}
	}
	return -1;
}

//==========================================================================
//
// Thrust spikes
//
//==========================================================================

void AThrustFloor::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << DirtClump;
}

void AThrustFloor::Activate(AActor *activator)
{
	if (args[0] == 0)
	{
		S_Sound(this, CHAN_BODY, "ThrustSpikeLower", 1, ATTN_NORM);
		renderflags &= ~RF_INVISIBLE;
		SetState(FindState(args[1] ? "BloodThrustRaise" : "ThrustRaise"));
	}
}

void AThrustFloor::Deactivate(AActor *activator)
{
	if (args[0] == 1)
	{
		S_Sound(this, CHAN_BODY, "ThrustSpikeRaise", 1, ATTN_NORM);
		SetState(FindState(args[1] ? "BloodThrustLower" : "ThrustLower"));
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ThrustInitUp)
{
	self->special2 = 5;
	self->args[0] = 1;
	self->floorclip = 0;
	self->flags = MF_SOLID;
	self->flags2 = MF2_NOTELEPORT | MF2_FLOORCLIP;
	self->special1 = 0;
}

DEFINE_ACTION_FUNCTION(AActor, A_ThrustInitDn)
{
	self->special2 = 5;
	self->args[0] = 0;
	self->floorclip = self->GetDefault()->height;
	self->flags = ActorFlags(0);
	self->flags2 = MF2_NOTELEPORT | MF2_FLOORCLIP;
	self->renderflags = RF_INVISIBLE;
	AActor *dirt = Spawn("DirtClump", self->x, self->y, self->z, ALLOW_REPLACE);
	if (self->IsKindOf(RUNTIME_CLASS(AThrustFloor)))
	{
		static_cast<AThrustFloor *>(self)->DirtClump = dirt;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ThrustRaise)
{
	AThrustFloor *thrust = self->IsKindOf(RUNTIME_CLASS(AThrustFloor)) ? static_cast<AThrustFloor *>(self) : nullptr;

	if (A_RaiseMobj(self, self->special2 * FRACUNIT))
	{
		// Fully raised: the held state, entered without its action.
		self->args[0] = 1;
		self->SetState(self->FindState(self->args[1] ? "BloodThrustInit2" : "ThrustInit2"), true);
	}
	// The dirt goes as soon as the spike shows.
	if (self->floorclip < self->height && thrust != nullptr && thrust->DirtClump != nullptr)
	{
		thrust->DirtClump->Destroy();
		thrust->DirtClump = nullptr;
	}
	if (pr_thrustraise() < 40)
	{
		P_SpawnDirt(self, self->radius);
	}
	self->special2++;
}

DEFINE_ACTION_FUNCTION(AActor, A_ThrustLower)
{
	if (A_SinkMobj(self, 6 * FRACUNIT))
	{
		self->args[0] = 0;
		self->SetState(self->FindState(self->args[1] ? "BloodThrustInit1" : "ThrustInit1"), true);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_ThrustImpale)
{
	FBlockThingsIterator it(FBoundingBox(self->x, self->y, self->radius));
	AActor *thing;
	while ((thing = it.Next()) != nullptr)
	{
		fixed_t blockdist = thing->radius + self->radius;
		if (abs(thing->x - self->x) >= blockdist || abs(thing->y - self->y) >= blockdist)
		{
			continue;
		}
		if (!(thing->flags & MF_SHOOTABLE) || thing == self)
		{
			continue;
		}
		int newdam = P_DamageMobj(thing, self, self, 10001, NAME_Crush);
		P_TraceBleed(newdam > 0 ? newdam : 10001, thing);
		self->args[1] = 1;
	}
}

//==========================================================================
//
// The pig
//
//==========================================================================

void APigPlayer::MorphPlayerThink()
{
	if (player == nullptr || (player->morphTimer & 15))
	{
		return;
	}
	if (velx == 0 && vely == 0 && pr_pigthink() < 64)
	{
		// Snuffling about while standing still. A weapon without the grunt keeps its layer: a null
		// state would empty it for the rest of the morph.
		AWeapon *weapon = player->heldWeapon;
		FState *grunt = weapon != nullptr ? weapon->FindState("Grunt") : nullptr;
		if (grunt != nullptr)
		{
			P_SetPsprite(player, PSPR_WEAPON, grunt);
		}
		S_Sound(this, CHAN_VOICE, "PigActive1", 1, ATTN_NORM);
		return;
	}
	if (pr_pigthink() < 48)
	{
		S_Sound(this, CHAN_VOICE, "PigActive", 1, ATTN_NORM);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_SnoutAttack)
{
	if (self->player == nullptr)
	{
		return;
	}
	int damage = 3 + (pr_snoutattack() & 3);
	angle_t angle = self->angle;
	AActor *linetarget = nullptr;
	int slope = P_AimLineAttack(self, angle, 64 * FRACUNIT, &linetarget);
	AActor *puff = P_LineAttack(self, angle, 64 * FRACUNIT, slope, damage, NAME_Melee, FName("SnoutPuff"),
		LAF_ISMELEEATTACK);
	S_Sound(self, CHAN_VOICE, "PigActive", 1, ATTN_NORM);
	if (linetarget != nullptr)
	{
		AdjustPlayerAngle(self, linetarget);
		if (puff != nullptr)
		{
			S_Sound(self, CHAN_VOICE, "PigAttack", 1, ATTN_NORM);
		}
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_PigPain)
{
	A_Pain(self);
	if (self->z <= self->floorz)
	{
		self->velz = 0x38000;
	}
}

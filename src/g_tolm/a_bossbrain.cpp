// The first game's final boss: the brain that explodes in rows of rockets and ends the level, the
// eye that spits cubes at the target spots, the cubes that turn into monsters where they land,
// and the death of the last actor of a class that opens doors.

#include "a_action.h"
#include "c_cvars.h"
#include "gamedef.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "g_levelexit.h"
#include "a_specialspot.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_missile.h"
#include "p_movers.h"
#include "r_defs.h"
#include "s_sound.h"
#include "thingdef.h"
#include "thingdef_exp.h"
#include "version.h"
#include "actor.h"
#include "dobject.h"
#include "dobjtype.h"
#include "tarray.h"
#include "tflags.h"

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);

static FRandom pr_brainscream("BrainScream");
static FRandom pr_brainexplode("BrainExplode");
static FRandom pr_spawnfly("SpawnFly");

static void PlaySound(AActor *self, int channel, const char *name, float attenuation)
{
	S_Sound(self, channel, S_FindSound(name), 1, attenuation);
}

DEFINE_ACTION_FUNCTION(AActor, A_BrainAwake)
{
	PlaySound(self, CHAN_VOICE, "brain/sight", ATTN_NONE);
}

DEFINE_ACTION_FUNCTION(AActor, A_BrainPain)
{
	PlaySound(self, CHAN_VOICE, "brain/pain", ATTN_NONE);
}

// One harmless rocket explosion of the brain's death, without a trail.
static void BrainishExplosion(fixed_t x, fixed_t y, fixed_t z)
{
	AActor *boom = Spawn("Rocket", x, y, z, NO_REPLACE);
	if (boom == nullptr)
	{
		return;
	}
	boom->DeathSound = FSoundID(S_FindSound("misc/brainexplode"));
	boom->velz = pr_brainscream() << 9;

	const PClass *brain = PClass::FindClass("BossBrain");
	if (brain != nullptr && brain->ActorInfo != nullptr)
	{
		FState *state = brain->ActorInfo->FindState(NAME_Brainexplode);
		if (state != nullptr)
		{
			boom->SetState(state);
		}
	}
	boom->effects = 0;
	boom->Damage = 0;
	boom->tics -= pr_brainscream() & 7;
	if (boom->tics <= 0)
	{
		boom->tics = 1;
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_BrainScream)
{
	for (fixed_t x = self->x - 196 * FRACUNIT; x < self->x + 320 * FRACUNIT; x += 8 * FRACUNIT)
	{
		BrainishExplosion(x, self->y - 320 * FRACUNIT, (pr_brainscream() << (FRACBITS + 1)) + 128);
	}
	PlaySound(self, CHAN_VOICE, "brain/death", ATTN_NONE);
}

DEFINE_ACTION_FUNCTION(AActor, A_BrainExplode)
{
	fixed_t x = self->x + pr_brainexplode.Random2() * 2048;
	fixed_t z = (pr_brainexplode() << (FRACBITS + 1)) + 128;
	BrainishExplosion(x, self->y, z);
}

// Kills every live monster that came out of a cube. Each is hit once: one that cannot die (god
// mode, protection) would otherwise be hit for ever.
static void KillCubeMonsters(AActor *self)
{
	TArray<AActor *> hit;
	bool any;
	do
	{
		any = false;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->health <= 0 || !(mo->flags4 & MF4_CUBESPAWNED))
			{
				continue;
			}
			bool done = false;
			for (unsigned i = 0; i < hit.Size() && !done; i++)
			{
				done = hit[i] == mo;
			}
			if (done)
			{
				continue;
			}
			hit.Push(mo);
			P_DamageMobj(mo, self, self, mo->health, NAME_None,
				DAMAGE_SKIPARMOR | DAMAGE_NOPUSH | DAMAGE_UNSTOPPABLE | DAMAGE_UNSCALED);
			any = true;
		}
	} while (any);
}

DEFINE_ACTION_FUNCTION(AActor, A_BrainDie)
{
	if ((deathmatch || alwaysapplydmflags) && (dmflags & DF_NO_EXIT))
	{
		return;
	}
	if (dmflags2 & DF2_KILLBOSSMONST)
	{
		KillCubeMonsters(self);
	}
	G_ExitLevel(0, false);
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_BrainSpit)
{
	const PClass *spawntype = EvalExpressionClass(ParameterIndex, self);

	DSpotState *state = DSpotState::GetSpotState();
	AActor *targ = state->GetNextInList(PClass::FindClass("BossTarget"), G_SkillProperty(SKILLP_EasyBossBrain));
	if (targ == nullptr)
	{
		return;
	}
	bool isdefault = spawntype == nullptr;
	if (isdefault)
	{
		spawntype = PClass::FindClass("SpawnShot");
	}
	AActor *spit = spawntype != nullptr ? P_SpawnMissile(self, targ, spawntype) : nullptr;
	if (spit != nullptr)
	{
		if (spit->flags & MF_NOCLIP)
		{
			spit->flags5 |= MF5_NOINTERACTION;
		}
		spit->target = targ;
		spit->master = self;
		// The arrival time along the faster axis; a cube without horizontal speed counts down its
		// reaction time instead.
		if (spit->velx != 0 || spit->vely != 0)
		{
			// The quotient in 64 bits: the lowest distance over a speed of -1 does not fit an int.
			int64_t tics = abs(spit->vely) > abs(spit->velx) ? int64_t(fixed_t(targ->y - self->y)) / spit->vely
				: int64_t(fixed_t(targ->x - self->x)) / spit->velx;
			tics += level.maptime;
			spit->special2 = int(tics > INT32_MAX ? INT32_MAX : tics < INT32_MIN ? INT32_MIN : tics);
		}
		else
		{
			spit->special2 = level.maptime;
		}
		spit->flags6 |= MF6_FLYINGCUBE;
	}
	if (isdefault)
	{
		PlaySound(self, CHAN_WEAPON, "brain/spit", ATTN_NONE);
	}
	else
	{
		S_Sound(self, CHAN_WEAPON, self->AttackSound, 1, ATTN_NONE);
	}
}

// The monster a cube turns into: a weighted pick from the drop list (the cube's, else the eye's),
// or from the fixed table.
static FName ChooseCubeMonster(AActor *self, AActor *eye)
{
	FDropItem *di = self->GetDropItems();
	if (di == nullptr && eye != nullptr)
	{
		di = eye->GetDropItems();
	}
	if (di != nullptr)
	{
		int n = 0;
		for (FDropItem *drop = di; drop != nullptr; drop = drop->Next)
		{
			if (drop->Name != NAME_None)
			{
				if (drop->amount < 0)
				{
					drop->amount = 1;
				}
				n += drop->amount;
			}
		}
		int r = n > 0 ? pr_spawnfly() % n : 0;
		FDropItem *drop = di;
		while (drop != nullptr)
		{
			if (drop->Name != NAME_None)
			{
				r -= drop->amount;
				if (r < 0)
				{
					break;
				}
			}
			if (drop->Next == nullptr)
			{
				break;
			}
			drop = drop->Next;
		}
		if (drop != nullptr && drop->Name != NAME_None)
		{
			return drop->Name;
		}
	}
	static const struct
	{
		int below;
		const char *name;
	} table[] = {
		{ 50, "TolmImp" }, { 90, "Demon" }, { 120, "Spectre" }, { 130, "PainElemental" },
		{ 160, "Cacodemon" }, { 162, "Archvile" }, { 172, "Revenant" }, { 192, "Arachnotron" },
		{ 222, "Fatso" }, { 246, "HellKnight" }, { 256, "BaronOfHell" },
	};
	int r = pr_spawnfly();
	for (const auto &row : table)
	{
		if (r < row.below)
		{
			return row.name;
		}
	}
	return NAME_None;
}

static void SpawnFly(AActor *self, const PClass *spawntype, FSoundID sound)
{
	if (self->special2 != 0)
	{
		if (level.maptime < self->special2)
		{
			return;
		}
	}
	else
	{
		if (self->reactiontime == 0 || --self->reactiontime != 0)
		{
			return;
		}
	}

	AActor *targ = self->target;
	AActor *eye = self->master;
	fixed_t x = targ != nullptr ? targ->x : self->x;
	fixed_t y = targ != nullptr ? targ->y : self->y;
	fixed_t z = targ != nullptr ? targ->z : self->z;

	if (spawntype != nullptr)
	{
		AActor *fog = Spawn(spawntype, x, y, z, ALLOW_REPLACE);
		if (fog != nullptr)
		{
			S_Sound(fog, CHAN_BODY, sound, 1, ATTN_NORM);
		}
	}

	FName monster = ChooseCubeMonster(self, eye);
	const PClass *type = monster != NAME_None ? PClass::FindClass(monster) : nullptr;
	if (type != nullptr)
	{
		AActor *newmobj = Spawn(type, x, y, z, ALLOW_REPLACE);
		if (newmobj != nullptr)
		{
			if (eye != nullptr)
			{
				newmobj->CopyFriendliness(eye, false, true);
			}
			if (newmobj->Sector != nullptr)
			{
				newmobj->heardActor = newmobj->Sector->SoundTarget;
			}
			if (newmobj->SeeState != nullptr && P_LookForPlayers(newmobj, true, nullptr))
			{
				newmobj->SetState(newmobj->SeeState);
			}
			if (!(newmobj->ObjectFlags & OF_EuthanizeMe))
			{
				// Whatever stands where the monster appears is crushed.
				P_TeleportMove(newmobj, newmobj->x, newmobj->y, newmobj->z, true);
			}
			newmobj->flags4 |= MF4_CUBESPAWNED;
		}
	}
	self->Destroy();
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_SpawnFly)
{
	const PClass *spawntype = EvalExpressionClass(ParameterIndex, self);
	FSoundID sound;
	if (spawntype != nullptr)
	{
		sound = GetDefaultByType(spawntype)->SeeSound;
	}
	else
	{
		spawntype = PClass::FindClass("SpawnFire");
		sound = FSoundID(S_FindSound("brain/spawn"));
	}
	SpawnFly(self, spawntype, sound);
}

DEFINE_ACTION_FUNCTION(AActor, A_SpawnSound)
{
	PlaySound(self, CHAN_BODY, "brain/cube", 1.001f);
	SpawnFly(self, PClass::FindClass("SpawnFire"), FSoundID(S_FindSound("brain/spawn")));
}

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_TobbleDie)
{
	int doortag = EvalExpressionI(ParameterIndex, self);
	A_Unblock(self, false);

	// Only the last of its exact class opens the doors.
	TThinkerIterator<AActor> it;
	AActor *other;
	while ((other = it.Next()) != nullptr)
	{
		if (other != self && other->health > 0 && other->GetClass() == self->GetClass())
		{
			return;
		}
	}
	EV_DoDoor(DDoor::OpenDoor, nullptr, nullptr, doortag, 2 * FRACUNIT, 0, 0, 0);
}

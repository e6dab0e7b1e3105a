// Random spawners: map things that turn into one actor picked by weight from their class's drop
// list. A spawner that becomes a boss stays behind, invisible, until that boss dies, so that the
// boss-death triggers still run.
#include "a_randomspawner.h"

#include "mapdata.h"
#include "c_cvars.h"
#include "gamedef.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_missile.h"
#include "tables.h"
#include "v_text.h"
#include "basictypes.h"
#include "dobjtype.h"
#include "name.h"
#include "printing.h"
#include "tflags.h"

EXTERN_CVAR(Int, dmflags);

static FRandom pr_randomspawn("RandomSpawn");

IMPLEMENT_CLASS(ARandomSpawner)

namespace
{

// A class whose default is a monster; a name without a class is none.
bool IsMonster(const FDropItem *di)
{
	const PClass *pclass = PClass::FindClass(di->Name);
	return pclass != nullptr && pclass->Defaults != nullptr
		&& (GetDefaultByType(pclass)->flags3 & MF3_ISMONSTER);
}

}

void ARandomSpawner::BeginPlay()
{
	const bool nomonsters = (dmflags & DF_NO_MONSTERS) || (level.flags2 & LEVEL2_NOMONSTERS);
	Super::BeginPlay();
	// The species carries the choice alone: one given in the definition must not be taken for it.
	Species = NAME_None;
	FDropItem *drop = GetDropItems();
	if (drop == nullptr)
	{
		return;
	}

	// Summed wide, so that many large weights cannot wrap the total.
	int64_t total = 0;
	for (FDropItem *di = drop; di != nullptr; di = di->Next)
	{
		if (di->Name != NAME_None && (!nomonsters || !IsMonster(di)))
		{
			if (di->amount < 0)
			{
				di->amount = 1;
			}
			total += di->amount;
		}
	}
	if (total == 0)
	{
		Destroy();
		return;
	}
	// The draw covers the whole 32-bit range; totals beyond it are walked in the same proportions.
	int64_t n = int64_t(pr_randomspawn.GenRand32() % uint64_t(total));
	FDropItem *di = drop;
	while (di != nullptr)
	{
		if (di->Name != NAME_None && (!nomonsters || !IsMonster(di)))
		{
			n -= di->amount;
			if (n < 0 || di->Next == nullptr)
			{
				break;
			}
		}
		di = di->Next;
	}
	if (di == nullptr || bouncecount >= MAX_RANDOMSPAWNERS_RECURSION)
	{
		// The marker shows where a spawner failed; data without it leaves nothing.
		const PClass *unknown = PClass::FindClass("Unknown");
		if (unknown != nullptr && unknown->Defaults != nullptr)
		{
			Spawn(unknown, X(), Y(), Z(), NO_REPLACE);
		}
		Destroy();
		return;
	}
	if (pr_randomspawn() <= di->probability)
	{
		const PClass *cls = PClass::FindClass(di->Name);
		if (cls != nullptr && cls->ActorInfo != nullptr)
		{
			FActorInfo *rep = cls->ActorInfo->GetReplacement();
			if (rep != nullptr && rep->Class != nullptr)
			{
				cls = rep->Class;
			}
		}
		if (cls == nullptr || cls->Defaults == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			Printf(TEXTCOLOR_RED "Unknown item class %s to drop from a random spawner\n", di->Name.GetChars());
			Species = NAME_None;
		}
		else
		{
			Species = cls->TypeName;
			AActor *defmobj = GetDefaultByType(cls);
			Speed = defmobj->Speed;
			flags |= (defmobj->flags & MF_MISSILE);
			flags2 |= (defmobj->flags2 & MF2_SEEKERMISSILE);
			flags4 |= (defmobj->flags4 & MF4_SPECTRAL);
		}
	}
}

void ARandomSpawner::PostBeginPlay()
{
	Super::PostBeginPlay();
	if (Species == NAME_None)
	{
		Destroy();
		return;
	}
	// A savegame made before the first tic brings the name back unchecked.
	const PClass *cls = PClass::FindClass(Species);
	AActor *newmobj = nullptr;
	if (cls == nullptr || cls->ActorInfo == nullptr)
	{
		Destroy();
		return;
	}
	// A spawner learns its depth from its parent only after it has chosen, so the depth is
	// checked again here: a chain of spawners that make each other must end.
	if (bouncecount >= MAX_RANDOMSPAWNERS_RECURSION)
	{
		const PClass *unknown = PClass::FindClass("Unknown");
		if (unknown != nullptr && unknown->Defaults != nullptr)
		{
			Spawn(unknown, X(), Y(), Z(), NO_REPLACE);
		}
		Destroy();
		return;
	}
	if ((flags & MF_MISSILE) && target != nullptr && target->target != nullptr)
	{
		if (tracer == nullptr && (flags2 & MF2_SEEKERMISSILE))
		{
			tracer = target->target;
		}
		newmobj = P_SpawnMissileXYZ(X(), Y(), Z(), target, target->target, cls, false);
	}
	else
	{
		newmobj = Spawn(cls, X(), Y(), Z(), NO_REPLACE);
	}
	if (newmobj != nullptr)
	{
		newmobj->angle = angle;
		newmobj->OriginAngle = WORD(angle / ANGLE_1);
		newmobj->OriginPos[2] = OriginPos[2];
		newmobj->special = special;
		for (int i = 0; i < 5; ++i)
		{
			newmobj->args[i] = args[i];
		}
		newmobj->special1 = special1;
		newmobj->special2 = special2;
		// The secret was counted for the spawner already.
		newmobj->SpawnFlags = SpawnFlags & ~MTF_SECRET;
		newmobj->HandleSpawnFlags();
		newmobj->SpawnFlags = SpawnFlags;
		newmobj->tid = tid;
		newmobj->AddToHash();
		newmobj->velx = velx;
		newmobj->vely = vely;
		newmobj->velz = velz;
		newmobj->master = master;
		newmobj->target = target;
		newmobj->tracer = tracer;
		newmobj->CopyFriendliness(this, false);
		if (health != SpawnHealth())
		{
			newmobj->health = health;
		}
		if (!(flags & MF_DROPPED))
		{
			newmobj->flags &= ~MF_DROPPED;
		}
		if (!(newmobj->flags & MF_SPAWNCEILING))
		{
			if (newmobj->flags2 & MF2_SPAWNFLOAT)
			{
				fixed_t space = newmobj->ceilingz - newmobj->height - newmobj->floorz;
				if (space > 48 * FRACUNIT)
				{
					space -= 40 * FRACUNIT;
					newmobj->SetZ(fixed_t((int64_t(space) * pr_randomspawn()) >> 8) + newmobj->floorz
						+ 40 * FRACUNIT);
				}
				newmobj->SetZ(newmobj->Z() + OriginPos[2]);
			}
		}
		else
		{
			newmobj->SetZ(newmobj->ceilingz - newmobj->height - OriginPos[2]);
		}
		if (newmobj->flags & MF_MISSILE)
		{
			P_CheckMissileSpawn(newmobj, 0);
		}
		if (newmobj->IsKindOf(RUNTIME_CLASS(ARandomSpawner)))
		{
			newmobj->bouncecount = ++bouncecount;
		}
		bool boss = (newmobj->flags2 & MF2_BOSS) || (newmobj->flags4 & MF4_BOSSDEATH);
		FActorInfo *replacee = GetClass()->ActorInfo != nullptr ? GetClass()->ActorInfo->GetReplacee() : nullptr;
		if (!boss && replacee != nullptr && replacee->Class != nullptr && replacee->Class->Defaults != nullptr)
		{
			AActor *rep = GetDefaultByType(replacee->Class);
			boss = (rep->flags2 & MF2_BOSS) || (rep->flags4 & MF4_BOSSDEATH);
		}
		if (boss)
		{
			tracer = newmobj;
			return;
		}
	}
	Destroy();
}

void ARandomSpawner::Tick()
{
	Super::Tick();
	if (ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	if (tracer == nullptr || tracer->health <= 0)
	{
		A_BossDeath(this);
		Destroy();
	}
}

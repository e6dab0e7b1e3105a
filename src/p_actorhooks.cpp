// Small actor services of the damage code: the victim's damage hook, the gib threshold, and
// raising corpses.

#include "actor.h"
#include "d_player.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"

// Set by the binary-table patches' "No Autofreeze": ice deaths fall back to the generic freeze
// death only while it is off.
bool DehNoAutofreeze;

int AActor::TakeSpecialDamage(AActor *inflictor, AActor *, int damage, FName damagetype)
{
	if (FindState(NAME_Death) != nullptr || !HasSpecialDeathStates() || damagetype == NAME_Massacre)
	{
		return damage;
	}
	// Only the damage types it has deaths for can kill it.
	if (inflictor != nullptr && inflictor->DeathType != NAME_None)
	{
		damagetype = inflictor->DeathType;
	}
	FState *death;
	if (damagetype == NAME_Ice)
	{
		death = FindState(NAME_Death, NAME_Ice, true);
		if (death == nullptr && !DehNoAutofreeze && !(flags4 & MF4_NOICEDEATH)
			&& (player != nullptr || (flags3 & MF3_ISMONSTER)))
		{
			death = FindState(NAME_GenericFreezeDeath);
		}
	}
	else
	{
		death = FindState(NAME_Death, damagetype);
	}
	return death == nullptr ? -1 : damage;
}

int AActor::GibHealth()
{
	int gib = GetClass()->Meta.GetMetaInt(AMETA_GibHealth, FixedMul(SpawnHealth(), gameinfo.GibFactor));
	return -abs(gib);
}

FState *AActor::GetRaiseState()
{
	if (!(flags & MF_CORPSE))
	{
		return nullptr;
	}
	if (tics != -1 && (state == nullptr || !state->GetCanRaise()))
	{
		return nullptr;
	}
	if (IsKindOf(RUNTIME_CLASS(APlayerPawn)))
	{
		return nullptr;
	}
	return FindState(NAME_Raise);
}

void AActor::Revive()
{
	AActor *def = GetDefault();
	flags = def->flags;
	flags2 = def->flags2;
	flags3 = def->flags3;
	flags4 = def->flags4;
	flags5 = def->flags5;
	flags6 = def->flags6;
	flags7 = def->flags7;
	DamageType = def->DamageType;
	health = SpawnHealth();
	target = nullptr;
	previousTarget = nullptr;
	if (CountsAsKill())
	{
		level.total_monsters++;
	}
}

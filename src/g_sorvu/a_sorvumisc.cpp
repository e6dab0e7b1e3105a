// The third game's shared helpers, and the random streams of the weapons and the pig that no
// action draws any more: they keep their place among the saved streams so that savegames hold
// the same set of streams.

#include "a_sorvumisc.h"

#include "info.h"
#include "m_random.h"

static FRandom pr_wraithvergedrop("WraithvergeDrop");
static FRandom pr_bloodscourgedrop("BloodScourgeDrop");
static FRandom pr_pigattack("PigAttack");
static FRandom pr_telestarts("TeleStarts");

FState *CheckedStateOffset(const AActor *owner, FState *base, int offset)
{
	if (base == nullptr)
	{
		return nullptr;
	}
	const PClass *cls = nullptr;
	if (owner != nullptr)
	{
		cls = FState::StaticFindStateOwner(base, owner->GetClass()->ActorInfo);
	}
	if (cls == nullptr)
	{
		cls = FState::StaticFindStateOwner(base);
	}
	if (cls == nullptr || cls->ActorInfo == nullptr)
	{
		return nullptr;
	}
	const FActorInfo *info = cls->ActorInfo;
	ptrdiff_t index = (base - info->ClassStates) + ptrdiff_t(offset);
	if (index < 0 || index >= ptrdiff_t(info->ClassStateCount))
	{
		return nullptr;
	}
	return info->ClassStates + index;
}

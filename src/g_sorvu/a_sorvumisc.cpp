// The third game's shared helpers, and the random streams that no action draws any more: they
// keep their place among the saved streams so that savegames hold the same set of streams.

#include "a_sorvumisc.h"

#include "info.h"
#include "m_random.h"

static FRandom pr_bishopfrap("BishopFrap");
static FRandom pr_wraithvergedrop("WraithvergeDrop");
static FRandom pr_bloodscourgedrop("BloodScourgeDrop");
static FRandom pr_pigattack("PigAttack");
static FRandom pr_serpentchase("SerpentChase");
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

PalEntry SorvuWeaponFlashBlend(ESorvuWeaponFlash weapon, int counter, int paletteflash)
{
	// Alpha, red, green, blue for the counts 3, 2 and 1, then the faded colour.
	static const uint8_t steps[2][3][3] = {
		{ { 70, 70, 70 }, { 100, 100, 100 }, { 130, 130, 130 } },
		{ { 100, 73, 0 }, { 125, 92, 0 }, { 150, 110, 0 } },
	};
	static const uint8_t faded[2][3] = { { 131, 131, 131 }, { 151, 110, 0 } };
	int w = weapon == FLASH_Bloodscourge ? 1 : 0;
	if (paletteflash & 1)
	{
		if (counter < 1 || counter > 3)
		{
			return PalEntry(0, 0, 0, 0);
		}
		const uint8_t *c = steps[w][3 - counter];
		return PalEntry(128, c[0], c[1], c[2]);
	}
	// The counter is one byte; a count past 3 only deepens the tint as far as a byte goes.
	int alpha = ((counter & 255) * 128) / 3;
	return PalEntry(uint8_t(alpha > 255 ? 255 : alpha), faded[w][0], faded[w][1], faded[w][2]);
}

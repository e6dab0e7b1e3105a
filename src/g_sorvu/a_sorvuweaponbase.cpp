// The third game's weapon families and what they share: the bases, the two weapons whose big
// attack flashes the screen, the melee turn towards a hit, the checked state offset and the
// scatter of a class weapon's pieces.

#include "a_sorvuweaponbase.h"

#include "thingdef.h"
#include "thingdef_exp.h"

#include "c_cvars.h"
#include "farchive.h"
#include "info.h"
#include "m_random.h"
#include "tables.h"
#include "dobjtype.h"

EXTERN_CVAR(Int, paletteflash);

IMPLEMENT_CLASS(AFighterWeapon)
IMPLEMENT_CLASS(AClericWeapon)
IMPLEMENT_CLASS(AMageWeapon)
IMPLEMENT_CLASS(AFWeapAxe)
IMPLEMENT_CLASS(ACWeapWraithverge)
IMPLEMENT_CLASS(AMWeapBloodscourge)

static FRandom pr_quietusdrop("QuietusDrop");

namespace
{

// The flash of a class weapon's big attack: three shades with the palette flash, else one tint
// fading with the counter.
PalEntry FlashBlend(int count, const BYTE (&shades)[3][3], const BYTE (&fade)[3])
{
	if (paletteflash & 1)
	{
		if (count >= 1 && count <= 3)
		{
			const BYTE *s = shades[3 - count];
			return PalEntry(128, s[0], s[1], s[2]);
		}
		return PalEntry(0, 0, 0, 0);
	}
	return PalEntry(BYTE(count * 128 / 3), fade[0], fade[1], fade[2]);
}

// A shot sets the counter to 3. A damaged savegame's larger count would wrap the fading tint's
// alpha and keep the screen tinted for dozens of shots, so it comes back as a fresh shot's.
void ClampFlashCount(FArchive &arc, BYTE &count)
{
	if (arc.IsLoading() && count > 3)
	{
		count = 3;
	}
}

}

//==========================================================================
//
// The axe: glowing while it has mana
//
//==========================================================================

static bool AxeHasMana(AWeapon *axe)
{
	return axe->Ammo1 != nullptr && axe->Ammo1->Amount != 0;
}

FState *AFWeapAxe::GetUpState()
{
	return AxeHasMana(this) ? FindState(FName("SelectGlow")) : Super::GetUpState();
}

FState *AFWeapAxe::GetDownState()
{
	return AxeHasMana(this) ? FindState(FName("DeselectGlow")) : Super::GetDownState();
}

FState *AFWeapAxe::GetReadyState()
{
	return AxeHasMana(this) ? FindState(FName("ReadyGlow")) : Super::GetReadyState();
}

FState *AFWeapAxe::GetAtkState(bool hold)
{
	return AxeHasMana(this) ? FindState(FName("FireGlow")) : Super::GetAtkState(hold);
}

//==========================================================================
//
// The class weapons' flash counters
//
//==========================================================================

void ACWeapWraithverge::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << CHolyCount;
	ClampFlashCount(arc, CHolyCount);
}

PalEntry ACWeapWraithverge::GetBlend()
{
	static const BYTE shades[3][3] = { { 70, 70, 70 }, { 100, 100, 100 }, { 130, 130, 130 } };
	static const BYTE fade[3] = { 131, 131, 131 };
	return FlashBlend(CHolyCount, shades, fade);
}

void AMWeapBloodscourge::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << MStaffCount;
	ClampFlashCount(arc, MStaffCount);
}

PalEntry AMWeapBloodscourge::GetBlend()
{
	static const BYTE shades[3][3] = { { 100, 73, 0 }, { 125, 92, 0 }, { 150, 110, 0 } };
	static const BYTE fade[3] = { 151, 110, 0 };
	return FlashBlend(MStaffCount, shades, fade);
}

//==========================================================================
//
// Shared helpers
//
//==========================================================================

void AdjustPlayerAngle(AActor *pmo, AActor *linetarget)
{
	const angle_t maxturn = ANGLE_1 * 5;
	angle_t angle = pmo->AngleTo(linetarget);
	int difference = int(angle - pmo->angle);
	if (angle_t(abs(difference)) > maxturn)
	{
		if (difference > 0)
		{
			pmo->angle += maxturn;
		}
		else
		{
			pmo->angle -= maxturn;
		}
	}
	else
	{
		pmo->angle = angle;
	}
}

FState *SorvuWeaponState(AWeapon *weapon, FName label, int n)
{
	if (weapon == nullptr)
	{
		return nullptr;
	}
	FState *base = weapon->FindState(label);
	if (base == nullptr)
	{
		return nullptr;
	}
	const PClass *owner = FState::StaticFindStateOwner(base, weapon->GetClass()->ActorInfo);
	if (owner == nullptr)
	{
		owner = FState::StaticFindStateOwner(base);
	}
	if (owner == nullptr || owner->ActorInfo == nullptr)
	{
		return nullptr;
	}
	// Compared by index, so that no pointer past the class's states is ever formed.
	FActorInfo *info = owner->ActorInfo;
	ptrdiff_t index = base - info->ClassStates;
	if (n < 0 || n >= info->ClassStateCount - index)
	{
		return nullptr;
	}
	return base + n;
}

//==========================================================================
//
// A_DropWeaponPieces: up to three pieces fly apart, a third of a turn between them
//
//==========================================================================

DEFINE_ACTION_FUNCTION_PARAMS(AActor, A_DropWeaponPieces)
{
	const PClass *pieces[3] = {
		EvalExpressionClass(ParameterIndex, self),
		EvalExpressionClass(ParameterIndex + 1, self),
		EvalExpressionClass(ParameterIndex + 2, self),
	};
	int index = 0;
	unsigned fineang = 0;
	for (int pass = 0; pass < 3; ++pass)
	{
		const PClass *cls = pieces[index];
		if (cls == nullptr)
		{
			continue;
		}
		AActor *piece = Spawn(cls, self->X(), self->Y(), self->Z(), ALLOW_REPLACE);
		if (piece == nullptr)
		{
			continue;
		}
		piece->velx = self->velx + finecosine[fineang];
		piece->vely = self->vely + finesine[fineang];
		piece->velz = self->velz;
		piece->flags |= MF_DROPPED;
		fineang += FINEANGLES / 3;
		index = index == 0 ? (pr_quietusdrop() & 1) + 1 : 3 - index;
	}
}

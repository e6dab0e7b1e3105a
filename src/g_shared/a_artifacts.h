// Power-ups: held items that give their owner a timed effect, the givers that make them, and the
// kinds the games use. A power-up counts EffectTics down once a tic and undoes its effect in
// EndEffect, which Destroy always runs, so every way a power-up ends cleans up after it.
#ifndef __A_ARTIFACTS_H__
#define __A_ARTIFACTS_H__

#include "a_pickups.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "name.h"
#include "palentry.h"
#include "renderstyle.h"

// Special-colormap values of the power-up colour fields: 0xB60000 | n names colormap n.
inline bool IsSpecialColormap(DWORD map)
{
	return map >= 0xB60000 && map <= 0xB6FFFF;
}
inline int GetSpecialColormap(DWORD map)
{
	return IsSpecialColormap(map) ? int(map & 0xFFFF) : -1;
}

// The kinds of sight, light and movement.
class APowerInvulnerable : public APowerup
{
	DECLARE_CLASS(APowerInvulnerable, APowerup)
public:
	void DoEffect() override;
	int AlterWeaponSprite(visstyle_t *vis) override;
	void InitEffect() override;
	void EndEffect() override;
};

// The berserk: its count rises, so it lasts until the level ends; the red fade lasts 768 tics.
class APowerStrength : public APowerup
{
	DECLARE_CLASS(APowerStrength, APowerup)
public:
	void Tick() override;
	bool HandlePickup(AInventory *item) override;
	PalEntry GetBlend() override;
};

// special1 counts the stacked pickups of a cumulative invisibility.
class APowerInvisibility : public APowerup
{
	DECLARE_CLASS(APowerInvisibility, APowerup)
public:
	void DoEffect() override;
	bool HandlePickup(AInventory *item) override;
	int AlterWeaponSprite(visstyle_t *vis) override;
	void InitEffect() override;
	void EndEffect() override;
};

class APowerLightAmp : public APowerup
{
	DECLARE_CLASS(APowerLightAmp, APowerup)
public:
	void DoEffect() override;
	void EndEffect() override;
};

class APowerTorch : public APowerLightAmp
{
	DECLARE_CLASS(APowerTorch, APowerLightAmp)
public:
	void Serialize(FArchive &arc) override;
	void DoEffect() override;

	int TorchTarget, TorchStep;
};

class APowerFlight : public APowerup
{
	DECLARE_CLASS(APowerFlight, APowerup)
public:
	void Serialize(FArchive &arc) override;
	void Tick() override;
	bool DrawPowerup(int x, int y) override;
	void InitEffect() override;
	void EndEffect() override;

	bool AtCenterFrame;
};

// The speed power-up's trail: a fading copy of the runner.
class APlayerSpeedTrail : public AActor
{
	DECLARE_CLASS(APlayerSpeedTrail, AActor)
public:
	void Tick() override;
};

class APowerTargeter : public APowerup
{
	DECLARE_CLASS(APowerTargeter, APowerup)
public:
	void DoEffect() override;
	bool HandlePickup(AInventory *item) override;
	void Travelled() override;
	void InitEffect() override;
	void EndEffect() override;
	void PositionAccuracy();
};

// The kinds of damage, time, weapons and the body.
class APowerIronFeet : public APowerup
{
	DECLARE_CLASS(APowerIronFeet, APowerup)
public:
	void DoEffect() override;
	void AbsorbDamage(int damage, FName damageType, int &newdamage) override;
};

class APowerMask : public APowerIronFeet
{
	DECLARE_CLASS(APowerMask, APowerIronFeet)
public:
	void DoEffect() override;
	void AbsorbDamage(int damage, FName damageType, int &newdamage) override;
};

class APowerMinotaur : public APowerup
{
	DECLARE_CLASS(APowerMinotaur, APowerup)
};

class APowerScanner : public APowerup
{
	DECLARE_CLASS(APowerScanner, APowerup)
};

// Kinds that switch one bit of the owner's player's cheat-flag word while they last.
void P_SetPowerCheatBit(APowerup *power, int bit, bool on);

#define DECLARE_CHEATFLAG_POWER(cls, bit) \
	class cls : public APowerup \
	{ \
		DECLARE_CLASS(cls, APowerup) \
	public: \
		void InitEffect() override { Super::InitEffect(); P_SetPowerCheatBit(this, bit, true); } \
		void EndEffect() override { Super::EndEffect(); P_SetPowerCheatBit(this, bit, false); } \
	};

DECLARE_CHEATFLAG_POWER(APowerFrightener, 0x400)
DECLARE_CHEATFLAG_POWER(APowerBuddha, 0x8000000)
DECLARE_CHEATFLAG_POWER(APowerDrain, 0x10000)
DECLARE_CHEATFLAG_POWER(APowerHighJump, 0x40000)
DECLARE_CHEATFLAG_POWER(APowerDoubleFiringSpeed, 0x200000)
DECLARE_CHEATFLAG_POWER(APowerInfiniteAmmo, 0x800000)

class APowerTimeFreezer : public APowerup
{
	DECLARE_CLASS(APowerTimeFreezer, APowerup)
public:
	void DoEffect() override;
	void InitEffect() override;
	void EndEffect() override;
};

class APowerDamage : public APowerup
{
	DECLARE_CLASS(APowerDamage, APowerup)
public:
	void ModifyDamage(int damage, FName damageType, int &newdamage, bool passive) override;
	void InitEffect() override;
	void EndEffect() override;
};

class APowerProtection : public APowerup
{
	DECLARE_CLASS(APowerProtection, APowerup)
public:
	void ModifyDamage(int damage, FName damageType, int &newdamage, bool passive) override;
	void InitEffect() override;
	void EndEffect() override;
};

class APowerRegeneration : public APowerup
{
	DECLARE_CLASS(APowerRegeneration, APowerup)
public:
	void DoEffect() override;
};

#endif

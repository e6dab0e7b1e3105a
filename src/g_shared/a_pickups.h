// Inventory items: the item base class and its kinds as the actor definitions and the actor's
// inventory chain see them. The pickup rules, use and display of items join them here.
#ifndef __A_PICKUPS_H__
#define __A_PICKUPS_H__

#include "actor.h"
#include "qstring.h"
#include "tarray.h"

// The weapon-slot commands that KEYCONF lumps ran, replayed when the weapon slots are set up.
extern TArray<FString> KeyConfWeapons;


// The weapon slots and ordering of the loaded data.
void P_SetupWeapons_ntohton();
// The item flag word.
enum
{
	IF_QUIET = 1 << 3,
	IF_AUTOACTIVATE = 1 << 4,
	IF_UNDROPPABLE = 1 << 5,
	IF_INVBAR = 1 << 6,
	IF_HUBPOWER = 1 << 7,
	IF_UNTOSSABLE = 1 << 8,
	IF_ADDITIVETIME = 1 << 9,
	IF_ALWAYSPICKUP = 1 << 10,
	IF_FANCYPICKUPSOUND = 1 << 11,
	IF_BIGPOWERUP = 1 << 12,
	IF_KEEPDEPLETED = 1 << 13,
	IF_IGNORESKILL = 1 << 14,
	IF_NOATTENPICKUPSOUND = 1 << 17,
	IF_PERSISTENTPOWER = 1 << 18,
	IF_RESTRICTABSOLUTELY = 1 << 19,
	IF_NEVERRESPAWN = 1 << 20,
	IF_NOSCREENFLASH = 1 << 21,
	IF_TOSSED = 1 << 22,
	IF_ALWAYSRESPAWN = 1 << 23,
	IF_TRANSFER = 1 << 24,
	IF_NOTELEPORTFREEZE = 1 << 25,
};

class AInventory : public AActor
{
	DECLARE_CLASS(AInventory, AActor)
	HAS_OBJECT_POINTERS
public:
	// Leaves its owner's chain first.
	void Destroy() override;
	virtual bool Use(bool pickup);
	// Runs every tic the owner thinks, in inventory order.
	virtual void DoEffect();
	virtual void DepleteOrDestroy();
	virtual void DetachFromOwner();
	virtual AInventory *CreateTossable();
	virtual bool TryPickup(AActor *&toucher);
	// Acts on being dropped by the dropper; true when the item is used up and must go.
	virtual bool SpecialDropAction(AActor *dropper);
	// True when the toucher took the item.
	bool CallTryPickup(AActor *toucher);
	// The next item shown in the inventory bar, or null.
	AInventory *NextInv();

	// Damage hooks of the owner's chain. Each item may change newdamage and then passes the
	// call on to the next item, so the first item's call reaches the whole chain. passive: the
	// owner takes the damage (protection), else it deals it.
	virtual void ModifyDamage(int damage, FName damageType, int &newdamage, bool passive);
	virtual void AbsorbDamage(int damage, FName damageType, int &newdamage);
	// The owner died.
	virtual void OwnerDied();
	// The weapon sprite of the owner's view: an item may change its style, alpha and colour
	// map, then passes the call on; the next item's answer, 0 at the end of the chain.
	virtual int AlterWeaponSprite(struct visstyle_t *vis);

	// A carried item: out of the blockmap and the sectors, out of the thing-id hash, not
	// touchable, resting in its "Held" state; AttachToOwner makes it one and adds it to the
	// other's chain. A carried item's tic only runs its state timer.
	virtual void BecomeItem();
	virtual void AttachToOwner(AActor *other);
	void Tick() override;

	TObjPtr<AActor> Owner;
	DWORD ItemID;				// the owner's NextItemId when the item was added
	int Amount;
	int MaxAmount;
	int InterHubAmount;
	int RespawnTics;
	FTextureIDNoInit Icon;
	int DropTime;
	const PClass *PickupFlash;
	FSoundID PickupSound;
	FSoundID UseSound;
	DWORD ItemFlags;
};

class AAmmo : public AInventory
{
	DECLARE_CLASS(AAmmo, AInventory)
public:
	int BackpackAmount, BackpackMaxAmount;
};

class AArmor : public AInventory
{
	DECLARE_CLASS(AArmor, AInventory)
};

class ABasicArmor : public AArmor
{
	DECLARE_CLASS(ABasicArmor, AArmor)
public:
	// Takes SavePercent of the hit out of its points, at most MaxAbsorb a hit when that is set.
	void AbsorbDamage(int damage, FName damageType, int &newdamage) override;
	int AbsorbCount;
	fixed_t SavePercent;
	int MaxAbsorb;
	int MaxFullAbsorb;
	int BonusCount;
	FNameNoInit ArmorType;
};

class ABasicArmorPickup : public AArmor
{
	DECLARE_CLASS(ABasicArmorPickup, AArmor)
public:
	fixed_t SavePercent;
	int MaxAbsorb;
	int MaxFullAbsorb;
	int SaveAmount;
};

class ABasicArmorBonus : public AArmor
{
	DECLARE_CLASS(ABasicArmorBonus, AArmor)
public:
	fixed_t SavePercent;
	int MaxSaveAmount;
	int MaxAbsorb;
	int MaxFullAbsorb;
	int SaveAmount;
	int BonusCount;
	int BonusMax;
};

// The slot armour of the third game.
class ASorvuArmor : public AArmor
{
	DECLARE_CLASS(ASorvuArmor, AArmor)
public:
	fixed_t Slots[5];
	fixed_t SlotsIncrement[4];
};

class AHealth : public AInventory
{
	DECLARE_CLASS(AHealth, AInventory)
public:
	int PrevHealth;
};

class AHealthPickup : public AInventory
{
	DECLARE_CLASS(AHealthPickup, AInventory)
public:
	// Heals the owner by the item's health; false when that healed nothing.
	bool Use(bool pickup) override;
	int autousemode;
};

class APuzzleItem : public AInventory
{
	DECLARE_CLASS(APuzzleItem, AInventory)
public:
	int PuzzleItemNumber;
};

// The weapon flag word.
enum
{
	WIF_NOAUTOFIRE = 1 << 0,
	WIF_READYSNDHALF = 1 << 1,
	WIF_DONTBOB = 1 << 2,
	WIF_AXEBLOOD = 1 << 3,
	WIF_NOALERT = 1 << 4,
	WIF_AMMO_OPTIONAL = 1 << 5,
	WIF_ALT_AMMO_OPTIONAL = 1 << 6,
	WIF_PRIMARY_USES_BOTH = 1 << 7,
	WIF_ALT_USES_BOTH = 1 << 8,
	WIF_WIMPY_WEAPON = 1 << 9,
	WIF_POWERED_UP = 1 << 10,
	WIF_AMMO_CHECKBOTH = 1 << 11,
	WIF_NO_AUTO_SWITCH = 1 << 12,
	WIF_STAFF2_KICKBACK = 1 << 13,
	WIF_NOAUTOAIM = 1 << 14,
	WIF_MELEEWEAPON = 1 << 15,
	WIF_DEHAMMO = 1 << 16,
	WIF_CHEATNOTWEAPON = 1 << 27,
	WIF_BFG = 1 << 28,
	WIF_EXPLOSIVE = 1 << 30,
};

class AWeapon : public AInventory
{
	DECLARE_CLASS(AWeapon, AInventory)
	HAS_OBJECT_POINTERS
public:
	DWORD WeaponFlags;
	const PClass *AmmoType1, *AmmoType2;
	int AmmoGive1, AmmoGive2;
	int MinAmmo1, MinAmmo2;
	int AmmoUse1, AmmoUse2;
	int Kickback;
	fixed_t YAdjust;
	FSoundID UpSound, ReadySound;
	const PClass *SisterWeaponType;
	int SelectionOrder;
	int MinSelAmmo1, MinSelAmmo2;
	int BobStyle;
	fixed_t BobSpeed, BobRangeX, BobRangeY;
	TObjPtr<AWeapon> SisterWeapon;

	// The weapon sprite code's view of a weapon: its state labels and its ammunition test.
	bool altFiring;						// the current attack is the alternate one
	enum { PrimaryFire, AltFire, EitherFire };
	virtual FState *GetUpState();		// Select
	virtual FState *GetDownState();		// Deselect
	virtual FState *GetReadyState();	// Ready
	// Fire, or Hold when hold is set and the weapon has one; likewise AltFire and AltHold.
	virtual FState *GetAtkState(bool hold);
	virtual FState *GetAltAtkState(bool hold);
	// The state of an extra button's label (Zoom, Reload, User1..4); null when the weapon has none.
	virtual FState *GetStateForButtonName(FName button);
	// Whether the owner has the ammunition to fire in that mode (EitherFire: either mode). When
	// it has not and autoSwitch is set, the owner picks another weapon. ammocount, when not
	// negative, replaces the mode's use per shot.
	virtual bool CheckAmmo(int fireMode, bool autoSwitch, bool requireAmmo = false, int ammocount = -1);
};

class AWeaponPiece : public AInventory
{
	DECLARE_CLASS(AWeaponPiece, AInventory)
public:
	int PieceValue;
	const PClass *WeaponClass;
};

class APowerup : public AInventory
{
	DECLARE_CLASS(APowerup, AInventory)
public:
	int EffectTics;
	PalEntry BlendColor;
	FNameNoInit Mode;
	fixed_t Strength;
};

class APowerupGiver : public AInventory
{
	DECLARE_CLASS(APowerupGiver, AInventory)
public:
	const PClass *PowerupType;
	int EffectTics;
	PalEntry BlendColor;
	FNameNoInit Mode;
	fixed_t Strength;
};

// The power-up that gives a player's weapons their powered sister.
class APowerWeaponLevel2 : public APowerup
{
	DECLARE_CLASS(APowerWeaponLevel2, APowerup)
};

// The speed power-up's flag word.
enum
{
	PSF_NOTRAIL = 1,
};

class APowerSpeed : public APowerup
{
	DECLARE_CLASS(APowerSpeed, APowerup)
public:
	DWORD SpeedFlags;
};

#endif

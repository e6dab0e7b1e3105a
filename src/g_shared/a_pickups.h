// Inventory items: the item base class and its kinds as the actor definitions and the actor's
// inventory chain see them. The pickup rules, use and display of items join them here.
#ifndef __A_PICKUPS_H__
#define __A_PICKUPS_H__

#include "actor.h"
#include "qstring.h"
#include "c_cvars.h"
#include "tarray.h"

// The weapon-slot commands that KEYCONF lumps ran, replayed when the weapon slots are set up.
extern TArray<FString> KeyConfWeapons;


// The weapon slots and ordering of the loaded data.
void P_SetupWeapons_ntohton();
// The item flag word.
enum
{
	IF_PICKUPTAKEN = 1 << 2,		// a held item absorbed this pickup (set by HandlePickup)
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
	IF_OWNERCHANGED = 1 << 15,		// CreateCopy gave the copy another owner, held in Owner until attached
	IF_EFFECTFAILED = 1 << 16,		// the copy's effect could not start; the pickup fails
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

// Everything an actor can carry. As a pickup it lies in the world with SPECIAL; held, it sits in
// its owner's inventory chain, out of the world, and only runs its states. CallTryPickup is the
// one way to give an item to an actor: every other giving path goes through it.
class AInventory : public AActor
{
	DECLARE_CLASS(AInventory, AActor)
	HAS_OBJECT_POINTERS
public:
	void Serialize(FArchive &arc) override;
	// Leaves its owner's chain first.
	void Destroy() override;
	void Tick() override;
	void BeginPlay() override;
	void MarkPrecacheSounds() const override;
	void Touch(AActor *toucher) override;
	bool Grind(bool items) override;

	virtual void DepleteOrDestroy();
	virtual bool ShouldRespawn();
	virtual bool ShouldStay();
	// Makes a taken pickup invisible and untouchable until its hide sequence restores it.
	virtual void Hide();
	virtual void DoPickupSpecial(AActor *toucher);
	// Acts on being dropped by the dropper; true when the item is used up and must go.
	virtual bool SpecialDropAction(AActor *dropper);
	virtual bool DrawPowerup(int x, int y);
	// Runs every tic the owner thinks, in inventory order.
	virtual void DoEffect();
	virtual const char *PickupMessage();
	virtual void PlayPickupSound(AActor *toucher);
	// A carried item: out of the blockmap and the sectors, out of the thing-id hash, not
	// touchable, resting in its "Held" state; AttachToOwner makes it one and adds it to the
	// other's chain. BecomePickup puts a held item back into the world as a dropped pickup.
	virtual void BecomeItem();
	virtual void BecomePickup();
	virtual void AttachToOwner(AActor *other);
	virtual void DetachFromOwner();
	// What the toucher receives: the item itself, or a new one when the pickup stays, hides or
	// respawns.
	virtual AInventory *CreateCopy(AActor *other);
	virtual AInventory *CreateTossable();
	// Hides or keeps the pickup; false when it is free to become the held item or go.
	virtual bool GoAway();
	virtual void GoAwayAndDie();
	// The owner's chain is offered a pickup, first item first; true ends the walk (with
	// IF_PICKUPTAKEN set on the pickup when it was absorbed, without when it was refused).
	virtual bool HandlePickup(AInventory *item);
	// pickup: called while the item is being picked up.
	virtual bool Use(bool pickup);
	virtual void Travelled();
	// The owner died.
	virtual void OwnerDied();

	// Damage hooks of the owner's chain. Each item may change newdamage and then passes the
	// call on to the next item, so the first item's call reaches the whole chain. passive: the
	// owner takes the damage (protection), else it deals it.
	virtual void AbsorbDamage(int damage, FName damageType, int &newdamage);
	virtual void ModifyDamage(int damage, FName damageType, int &newdamage, bool passive);
	// The product of the chain's speed factors (16.16).
	virtual fixed_t GetSpeedFactor();
	virtual bool GetNoTeleportFreeze();
	// The weapon sprite of the owner's view: an item may change its style, alpha and colour
	// map, then passes the call on; the next item's answer, 0 at the end of the chain.
	virtual int AlterWeaponSprite(struct visstyle_t *vis);
	virtual PalEntry GetBlend();
	virtual bool TryPickup(AActor *&toucher);
	// A toucher that fails the class restriction may still take some items this way.
	virtual bool TryPickupRestricted(AActor *&toucher);

	// True when the toucher took the item; toucher_return, when given, gets the actor that
	// finally holds it.
	bool CallTryPickup(AActor *toucher, AActor **toucher_return = nullptr);
	bool CanPickup(AActor *toucher);
	void GiveQuest(AActor *toucher);
	bool DoRespawn();
	AInventory *PrevItem();
	// The neighbouring items shown in the inventory bar, or null.
	AInventory *PrevInv();
	AInventory *NextInv();
	static void PrintPickupMessage(const char *str);

	TObjPtr<AActor> Owner;
	DWORD ItemID;				// the owner's NextItemId when the item was added
	int Amount;
	int MaxAmount;
	int InterHubAmount;
	int RespawnTics;
	FTextureIDNoInit Icon;
	int PickupDelay;			// tics until a tossed item can be touched again
	const PClass *RespawnSpotClass;
	const PClass *PickupFlash;
	FSoundID PickupSound;
	FSoundID UseSound;
	DWORD ItemFlags;

	// The last pickup message printed and its tic: one message per text and tic.
	static int StaticLastMessageTic;
	static const char *StaticLastMessage;
};

// amount times the current skill's factor of that property (SKILLP_AmmoFactor, SKILLP_ArmorFactor),
// saturated to the int range. A factor of zero or below is refused: the amount stays as it is,
// rather than every pickup giving nothing.
int P_ScaleBySkill(int amount, int property);

// The gifts of the give and take commands, for a player on every node: a group name ("all",
// "everything", "health", "backpack", "ammo", "armor", "keys", "weapons", "artifacts",
// "puzzlepieces") or one item class.
struct player_t;
void cht_Give(player_t *player, const char *name, int amount = 0);
void cht_Take(player_t *player, const char *name, int amount = 0);
// Gives one item of the class as if picked up (nothing without a living body); amount scales armour
// or sets the item's amount, capped at its maximum. A gift that cannot be picked up is destroyed.
class PClass;
void GiveSpawner(player_t *player, const PClass *type, int amount);
// Destroys every item of the owner's inventory for which the test says so. The items are picked
// first and destroyed after: a weapon takes its powered-up twin with it, and a walk that kept the
// next item would stop at that twin.
template<class Test> void DestroyHeld(AActor *owner, Test test)
{
	TArray<AInventory *> doomed;
	for (AInventory *item = owner->Inventory; item != nullptr; item = item->Inventory)
	{
		if (test(item))
		{
			doomed.Push(item);
		}
	}
	for (unsigned i = 0; i < doomed.Size(); ++i)
	{
		if (!(doomed[i]->ObjectFlags & OF_EuthanizeMe))
		{
			doomed[i]->Destroy();
		}
	}
}
// Runs the inventory's net commands (use, drop, give, take, weapon slots) for the sending player;
// false for a code that is not one of them.
class FByteReader;
bool P_DoInventoryNetCommand(int code, FByteReader &args, int player);

// Server settings the pickup code reads.
EXTERN_CVAR(Bool, sv_unlimited_pickup);

// Ammunition. Only base types (direct children of Ammo) are held; a subclass is another pickup
// of its base type's ammunition.
class AAmmo : public AInventory
{
	DECLARE_CLASS(AAmmo, AInventory)
public:
	void Serialize(FArchive &arc) override;
	AInventory *CreateCopy(AActor *other) override;
	AInventory *CreateTossable() override;
	bool HandlePickup(AInventory *item) override;
	// The base ammunition type of this class.
	const PClass *GetParentAmmo() const;

	int BackpackAmount, BackpackMaxAmount;
};

// Armour: the held basic armour, the pickups that replace it and the bonuses that add to it, and
// the slot armour of the third game. All absorb in the owner's AbsorbDamage chain.
class AArmor : public AInventory
{
	DECLARE_CLASS(AArmor, AInventory)
};

class ABasicArmor : public AArmor
{
	DECLARE_CLASS(ABasicArmor, AArmor)
public:
	void Serialize(FArchive &arc) override;
	void Tick() override;
	AInventory *CreateCopy(AActor *other) override;
	bool HandlePickup(AInventory *item) override;
	void AbsorbDamage(int damage, FName damageType, int &newdamage) override;

	int AbsorbCount;			// absorbed this tic
	fixed_t SavePercent;
	int MaxAbsorb;
	int MaxFullAbsorb;
	int BonusCount;
	FNameNoInit ArmorType;		// the class that gave the armour; None when worn out
	int ActualSaveAmount;
};

class ABasicArmorPickup : public AArmor
{
	DECLARE_CLASS(ABasicArmorPickup, AArmor)
public:
	void Serialize(FArchive &arc) override;
	AInventory *CreateCopy(AActor *other) override;
	bool Use(bool pickup) override;

	fixed_t SavePercent;
	int MaxAbsorb;
	int MaxFullAbsorb;
	int SaveAmount;
};

class ABasicArmorBonus : public AArmor
{
	DECLARE_CLASS(ABasicArmorBonus, AArmor)
public:
	void Serialize(FArchive &arc) override;
	AInventory *CreateCopy(AActor *other) override;
	bool Use(bool pickup) override;

	fixed_t SavePercent;
	int MaxSaveAmount;
	int MaxAbsorb;
	int MaxFullAbsorb;
	int SaveAmount;
	int BonusCount;
	int BonusMax;
};

// The slot armour of the third game: four pieces and the class's base value (slot 4), each a
// percentage (16.16) of damage absorbed. A pickup names its slot by its health.
class ASorvuArmor : public AArmor
{
	DECLARE_CLASS(ASorvuArmor, AArmor)
public:
	void Serialize(FArchive &arc) override;
	AInventory *CreateCopy(AActor *other) override;
	AInventory *CreateTossable() override;
	bool HandlePickup(AInventory *item) override;
	void AbsorbDamage(int damage, FName damageType, int &newdamage) override;
	bool AddArmorToSlot(AActor *actor, int slot, int amount);

	fixed_t Slots[5];
	fixed_t SlotsIncrement[4];
};

// Health taken at once: heals by Amount up to MaxAmount (0: the body's maximum).
class AHealth : public AInventory
{
	DECLARE_CLASS(AHealth, AInventory)
public:
	bool TryPickup(AActor *&toucher) override;
	const char *PickupMessage() override;

	int PrevHealth;				// the toucher's health before the pickup
};

// Health kept for later: each one heals by the item's health when used.
class AHealthPickup : public AInventory
{
	DECLARE_CLASS(AHealthPickup, AInventory)
public:
	void Serialize(FArchive &arc) override;
	AInventory *CreateCopy(AActor *other) override;
	AInventory *CreateTossable() override;
	bool HandlePickup(AInventory *item) override;
	// Heals the owner by the item's health; false when that healed nothing.
	bool Use(bool pickup) override;

	int AutoUse;			// 0 never; 1, 2 against a killing blow; 3 automatic healing
};

// Raises every ammunition's limit to its backpack maximum and gives the backpack amounts.
class ABackpackItem : public AInventory
{
	DECLARE_CLASS(ABackpackItem, AInventory)
public:
	void Serialize(FArchive &arc) override;
	void DetachFromOwner() override;
	AInventory *CreateCopy(AActor *other) override;
	AInventory *CreateTossable() override;
	bool HandlePickup(AInventory *item) override;

	bool Depleted;				// thrown: raises the limits but gives no ammunition
};

class StateCallData;
// An item whose pickup, use and drop are state chains of its definition.
class ACustomInventory : public AInventory
{
	DECLARE_CLASS(ACustomInventory, AInventory)
public:
	bool SpecialDropAction(AActor *dropper) override;
	bool Use(bool pickup) override;
	bool TryPickup(AActor *&toucher) override;
	// Runs the chain from state with the item as state owner and actor acting; the chain's
	// result, false for a null state.
	bool CallStateChain(AActor *actor, FState *state);
};

// Reveals the whole map when taken.
class AMapRevealer : public AInventory
{
	DECLARE_CLASS(AMapRevealer, AInventory)
public:
	bool TryPickup(AActor *&toucher) override;
};

// Adds its amount to the toucher's score.
class AScoreItem : public AInventory
{
	DECLARE_CLASS(AScoreItem, AInventory)
public:
	bool TryPickup(AActor *&toucher) override;
};

// A quest object used on the world: a line or thing expecting its number reacts.
class APuzzleItem : public AInventory
{
	DECLARE_CLASS(APuzzleItem, AInventory)
public:
	void Serialize(FArchive &arc) override;
	bool ShouldStay() override;
	bool HandlePickup(AInventory *item) override;
	bool Use(bool pickup) override;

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

// A weapon a player fires. Held, it links its ammunition items and its sister weapon (the powered
// or plain counterpart); picking up one already held only tops up the ammunition.
class AAmmo;
class AWeapon : public AInventory
{
	DECLARE_CLASS(AWeapon, AInventory)
	HAS_OBJECT_POINTERS
public:
	void Serialize(FArchive &arc) override;
	void Destroy() override;
	void MarkPrecacheSounds() const override;
	bool ShouldStay() override;
	void AttachToOwner(AActor *other) override;
	AInventory *CreateCopy(AActor *other) override;
	AInventory *CreateTossable() override;
	bool HandlePickup(AInventory *item) override;
	// Makes the weapon (or its powered sister while powered) the pending weapon; never consumed.
	bool Use(bool pickup) override;
	bool TryPickup(AActor *&toucher) override;
	// A player of a class the weapon is not for takes only its ammunition.
	bool TryPickupRestricted(AActor *&toucher) override;

	// Called on a pickup of a class the toucher already holds: tops up the held weapon's ammunition.
	virtual bool PickupForAmmo(AWeapon *ownedWeapon);

	// The weapon sprite code's view of a weapon: its state labels.
	enum { PrimaryFire, AltFire, EitherFire };
	virtual FState *GetUpState();		// Select
	virtual FState *GetDownState();		// Deselect
	virtual FState *GetReadyState();	// Ready
	// Fire, or Hold when hold is set and the weapon has one; likewise AltFire and AltHold.
	virtual FState *GetAtkState(bool hold);
	virtual FState *GetAltAtkState(bool hold);
	// The state of an extra button's label (Zoom, Reload, User1..4); null when the weapon has none.
	virtual FState *GetStateForButtonName(FName button);
	// Makes this the ready weapon at once, coming up from the bottom (after a morph).
	virtual void PostMorphWeapon();
	// The weapon-level power-up ended: back to the plain sister.
	virtual void EndPowerup();

	// Whether the owner has the ammunition to fire in that mode (EitherFire: either mode). When
	// it has not and autoSwitch is set, the owner picks another weapon. ammocount, when not
	// negative, replaces a patched weapon's use per shot.
	virtual bool CheckAmmo(int fireMode, bool autoSwitch, bool requireAmmo = false, int ammocount = -1);
	// Uses one attack's ammunition; with checkEnough, false (and nothing used) when short.
	virtual bool DepleteAmmo(bool altFire, bool checkEnough = true, int ammouse = -1);

	// The receiver's ammunition of that class, given the amount (scaled) and made when missing.
	AAmmo *AddAmmo(AActor *other, const PClass *ammotype, int amount);
	bool AddExistingAmmo(AAmmo *ammo, int amount);
	// The owner's weapon of that class, given when missing; null for a class that is no weapon.
	AWeapon *AddWeapon(const PClass *weapon);

	DWORD WeaponFlags;
	const PClass *AmmoType1, *AmmoType2;
	int AmmoGive1, AmmoGive2;
	int MinAmmo1, MinAmmo2;				// from binary-table patches; stored only
	int AmmoUse1, AmmoUse2;
	int Kickback;
	fixed_t YAdjust;
	FSoundID UpSound, ReadySound;
	const PClass *SisterWeaponType;
	const PClass *BotMissileType, *BotAltMissileType;
	int SelectionOrder;
	int MinSelAmmo1, MinSelAmmo2;		// the automatic choice skips the weapon below these
	int BotCombatDistance;
	int ReloadCount;
	int BobStyle;
	fixed_t BobSpeed, BobRangeX, BobRangeY;
	TObjPtr<AAmmo> Ammo1, Ammo2;		// the owner's ammunition items
	TObjPtr<AWeapon> SisterWeapon;
	float ZoomScale;					// negative: turning is not scaled by the zoom
	int Crosshair;
	bool IsMorphWeapon;				// given by a morph; goes with it
	bool AltFireActive;						// the current attack is the alternate one
};

// A pickup that hands out the first weapon of its drop list with its own ammunition amounts.
class AWeaponGiver : public AWeapon
{
	DECLARE_CLASS(AWeaponGiver, AWeapon)
public:
	void Serialize(FArchive &arc) override;
	bool TryPickup(AActor *&toucher) override;

	fixed_t DropAmmoFactor;
};

// One piece of a weapon assembled from pieces; the weapon is given when the last one is taken.
class AWeaponPiece : public AInventory
{
	DECLARE_CLASS(AWeaponPiece, AInventory)
	HAS_OBJECT_POINTERS
public:
	void Serialize(FArchive &arc) override;
	bool ShouldStay() override;
	const char *PickupMessage() override;
	void PlayPickupSound(AActor *toucher) override;
	bool TryPickup(AActor *&toucher) override;
	bool TryPickupRestricted(AActor *&toucher) override;

	int PieceValue;				// this piece's bit
	const PClass *WeaponClass;
	TObjPtr<AWeapon> FullWeapon;	// the weapon this pickup completed, if any
};

// The pieces of one weapon an owner holds.
class AWeaponHolder : public AInventory
{
	DECLARE_CLASS(AWeaponHolder, AInventory)
public:
	void Serialize(FArchive &arc) override;

	int PieceMask;
	const PClass *PieceWeapon;
};

// A held item with a timed effect; see a_artifacts.h for the kinds.
class APowerup : public AInventory
{
	DECLARE_CLASS(APowerup, AInventory)
public:
	void Serialize(FArchive &arc) override;
	void Destroy() override;
	void Tick() override;
	bool DrawPowerup(int x, int y) override;
	void DoEffect() override;
	AInventory *CreateCopy(AActor *other) override;
	AInventory *CreateTossable() override;
	bool HandlePickup(AInventory *item) override;
	void OwnerDied() override;
	bool GetNoTeleportFreeze() override;
	PalEntry GetBlend() override;

	// The effect starts (the owner is set) and ends (run by Destroy).
	virtual void InitEffect();
	virtual void EndEffect();

	int EffectTics;				// 0: never runs out by counting
	PalEntry BlendColor;		// a blend with alpha, or a special colormap (0xB60000 | n)
	FNameNoInit Mode;
	fixed_t Strength;
};

// The item in the world that makes a power-up when used.
class APowerupGiver : public AInventory
{
	DECLARE_CLASS(APowerupGiver, AInventory)
public:
	void Serialize(FArchive &arc) override;
	bool Use(bool pickup) override;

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
public:
	void InitEffect() override;
	void EndEffect() override;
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
	void Serialize(FArchive &arc) override;
	void DoEffect() override;
	fixed_t GetSpeedFactor() override;

	DWORD SpeedFlags;
};

// Puts a respawning thing back on its map spot (the item respawn and A_Respawn).
void A_RestoreSpecialPosition(AActor *self);

#endif

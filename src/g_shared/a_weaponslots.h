// Weapon slots: ten ordered lists of weapon classes per player, one per number key, and the weapon
// index tables through which net commands and demos name weapon classes in one or two bytes.
// Every node must hold the same slots for a player: local changes travel as net commands.
#ifndef __A_WEAPONSLOTS_H__
#define __A_WEAPONSLOTS_H__

#include "tarray.h"
#include "qstring.h"
#include "basictypes.h"

class PClass;
class AWeapon;
class FConfigFile;
class FByteReader;
struct player_t;

enum { NUM_WEAPON_SLOTS = 10 };

class FWeaponSlot
{
public:
	// False for null; a class that is no weapon is reported and refused; one already in the slot
	// is not added twice.
	bool AddWeapon(const PClass *type);
	// By class name; a name that names no class is refused silently.
	bool AddWeapon(const char *type);
	// Space-separated class names, after emptying the slot when clear is set.
	void AddWeaponList(const char *list, bool clear);
	int LocateWeapon(const PClass *type) const;
	int Size() const { return int(Weapons.Size()); }
	const PClass *GetWeapon(int index) const
	{
		return index >= 0 && index < Size() ? Weapons[index].Type : nullptr;
	}
	void Clear() { Weapons.Clear(); }
	// The next weapon of this slot for the slot key: null without a body, else the ready one
	// when nothing else of the slot is owned (and, with checkammo, has ammunition).
	AWeapon *PickWeapon(player_t *player, bool checkammo = true);
	void SetInitialPositions();
	// Stable: equal positions keep their order.
	void Sort();
	bool operator==(const FWeaponSlot &other) const;

	struct WeaponInfo
	{
		const PClass *Type;
		fixed_t Position;		// orders the slot; -1 for weapons added by name
	};
	TArray<WeaponInfo> Weapons;
};

enum ESlotDef
{
	SLOTDEF_Exists,		// the weapon is already in some slot
	SLOTDEF_Added,
	SLOTDEF_Full,		// slot out of range, or the add failed
};

struct FWeaponSlots
{
	FWeaponSlot Slots[NUM_WEAPON_SLOTS];

	void Clear();
	bool LocateWeapon(const PClass *type, int *const slot, int *const index) const;
	ESlotDef AddDefaultWeapon(int slot, const PClass *type);
	void AddSlot(int slot, const PClass *type, bool feedback);
	void AddSlotDefault(int slot, const PClass *type, bool feedback);
	AWeapon *PickNextWeapon(player_t *player);
	AWeapon *PickPrevWeapon(player_t *player);
	// The standard set of a player class: its own lists, the weapons' slot numbers, and the game's
	// default lists when nothing else filled any slot.
	void StandardSetup(const PClass *type);
	void SetFromPlayer(const PClass *type);
	void AddExtraWeapons();
	void SetFromGameInfo();
	// The local player's changes: KEYCONF lines and the settings file.
	void LocalSetup(const PClass *type);
	// Writes a set-slot net command for every slot that differs from the reference.
	void SendDifferences(int playernum, const FWeaponSlots &other) const;
	// Slot[0]..Slot[9] keys of the section's ".Weapons" section; the number of keys used.
	int RestoreSlots(FConfigFile *config, const char *section);
	void PrintSettings() const;
};

// Recorded KEYCONF slot commands and their replay into a slot set.
extern TArray<FString> KeyConfWeapons;
extern FWeaponSlots *PlayingKeyConf;
extern FString WeaponSection;
void P_PlaybackKeyConfWeapons(FWeaponSlots *slots);

// The weapon index tables: index 0 is no weapon.
extern TArray<const PClass *> Weapons_ntoh;
void P_SetupWeapons_ntohton();
int Net_WeaponIndex(const PClass *type);
void Net_WriteWeapon(const PClass *type);
// Null for an index beyond the table.
const PClass *Net_ReadWeapon(FByteReader &stream);
// The demo chunk "WEAP": a 16-bit big-endian count, then the class names of indexes 1 on.
void P_WriteDemoWeaponsChunk(BYTE **demo);
// Reads at most size bytes; false when the chunk is damaged (the tables are then left as built).
bool P_ReadDemoWeaponsChunk(const BYTE *data, size_t size);

// The net commands of the slots for the sending player.
void P_DoWeaponSlotNetCommand(int code, FByteReader &args, int player);

#endif

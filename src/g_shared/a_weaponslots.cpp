// Weapon slots: building a player's ten slots from the player class, the weapons' slot numbers,
// the game's defaults, KEYCONF and the settings file; picking weapons with the slot keys and the
// next and previous weapon keys; the KEYCONF commands; the weapon index tables of net commands and
// demos.

#include <stdlib.h>
#include <string.h>

#include "a_weaponslots.h"
#include "a_pickups.h"
#include "c_dispatch.h"
#include "compatibility.h"
#include "configfile.h"
#include "d_net.h"
#include "d_player.h"
#include "d_protocol.h"
#include "gamedef.h"
#include "gamestat.h"
#include "gameconfigfile.h"
#include "gi.h"
#include "info.h"
#include "m_swap.h"
#include "sbar.h"
#include "thingdef.h"
#include "actor.h"
#include "c_cvars.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "p_pspr.h"
#include "printing.h"
#include "tmap.h"
#include "m_clampint.h"

TArray<FString> KeyConfWeapons;
FWeaponSlots *PlayingKeyConf;
FString WeaponSection;
TArray<const PClass *> Weapons_ntoh;
static TMap<const PClass *, int> Weapons_hton;

// The slot number a weapon class asks for itself, -1 for none.
static int WeaponSlotNumber(const PClass *type)
{
	return type->Meta.GetMetaInt(AWMETA_SlotNumber, -1);
}

//==========================================================================
//
// One slot
//
//==========================================================================

bool FWeaponSlot::AddWeapon(const char *type)
{
	return AddWeapon(PClass::FindClass(type));
}

bool FWeaponSlot::AddWeapon(const PClass *type)
{
	if (type == nullptr)
	{
		return false;
	}
	if (!type->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
	{
		Printf("Can't add non-weapon %s to weapon slots\n", type->TypeName.GetChars());
		return false;
	}
	if (LocateWeapon(type) >= 0)
	{
		return true;
	}
	WeaponInfo info = { type, -1 };
	Weapons.Push(info);
	return true;
}

void FWeaponSlot::AddWeaponList(const char *list, bool clear)
{
	if (clear)
	{
		Clear();
	}
	if (list == nullptr)
	{
		return;
	}
	FString copy = list;
	char *buff = copy.LockBuffer();
	for (char *tok = strtok(buff, " "); tok != nullptr; tok = strtok(nullptr, " "))
	{
		AddWeapon(tok);
	}
	copy.UnlockBuffer();
}

int FWeaponSlot::LocateWeapon(const PClass *type) const
{
	for (unsigned i = 0; i < Weapons.Size(); i++)
	{
		if (Weapons[i].Type == type)
		{
			return int(i);
		}
	}
	return -1;
}

bool FWeaponSlot::operator==(const FWeaponSlot &other) const
{
	if (Weapons.Size() != other.Weapons.Size())
	{
		return false;
	}
	for (unsigned i = 0; i < Weapons.Size(); i++)
	{
		if (Weapons[i].Type != other.Weapons[i].Type)
		{
			return false;
		}
	}
	return true;
}

// Whether the body owns a weapon of exactly this class that may be chosen.
static AWeapon *OwnedWeapon(AActor *body, const PClass *type, bool checkammo)
{
	AInventory *item = body->FindInventory(type);
	if (item == nullptr || !item->IsKindOf(RUNTIME_CLASS(AWeapon)))
	{
		return nullptr;
	}
	AWeapon *weapon = static_cast<AWeapon *>(item);
	if (checkammo && !weapon->CheckAmmo(AWeapon::EitherFire, false))
	{
		return nullptr;
	}
	return weapon;
}

AWeapon *FWeaponSlot::PickWeapon(player_t *player, bool checkammo)
{
	if (player->mo == nullptr)
	{
		return nullptr;
	}
	AWeapon *ready = player->heldWeapon;
	if (Size() == 0)
	{
		return ready;
	}
	if (ready != nullptr)
	{
		for (int j = 0; j < Size(); j++)
		{
			bool match = Weapons[j].Type == ready->GetClass()
				|| ((ready->WeaponFlags & WIF_POWERED_UP) && ready->SisterWeapon != nullptr
					&& Weapons[j].Type == ready->SisterWeapon->GetClass());
			if (!match)
			{
				continue;
			}
			// From the ready weapon backwards through the slot, wrapping around.
			for (int i = j - 1; i != j; i--)
			{
				if (i < 0)
				{
					i = Size() - 1;
					if (i == j)
					{
						break;
					}
				}
				AWeapon *weapon = OwnedWeapon(player->mo, Weapons[i].Type, checkammo);
				if (weapon != nullptr)
				{
					return weapon;
				}
			}
		}
	}
	for (int i = Size() - 1; i >= 0; i--)
	{
		AWeapon *weapon = OwnedWeapon(player->mo, Weapons[i].Type, checkammo);
		if (weapon != nullptr)
		{
			return weapon;
		}
	}
	return ready;
}

void FWeaponSlot::SetInitialPositions()
{
	unsigned size = Weapons.Size();
	if (size == 1)
	{
		Weapons[0].Position = 0x8000;
	}
	else if (size > 1)
	{
		for (unsigned i = 0; i < size; i++)
		{
			Weapons[i].Position = fixed_t(i * 0xFF00 / (size - 1) + 0x80);
		}
	}
}

void FWeaponSlot::Sort()
{
	for (unsigned i = 1; i < Weapons.Size(); i++)
	{
		WeaponInfo info = Weapons[i];
		int j = int(i) - 1;
		for (; j >= 0 && Weapons[j].Position > info.Position; j--)
		{
			Weapons[j + 1] = Weapons[j];
		}
		Weapons[j + 1] = info;
	}
}

//==========================================================================
//
// The ten slots
//
//==========================================================================

void FWeaponSlots::Clear()
{
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		Slots[i].Clear();
	}
}

bool FWeaponSlots::LocateWeapon(const PClass *type, int *const slot, int *const index) const
{
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		int j = Slots[i].LocateWeapon(type);
		if (j >= 0)
		{
			if (slot != nullptr) *slot = i;
			if (index != nullptr) *index = j;
			return true;
		}
	}
	return false;
}

ESlotDef FWeaponSlots::AddDefaultWeapon(int slot, const PClass *type)
{
	int currSlot, index;
	if (!LocateWeapon(type, &currSlot, &index))
	{
		if (slot >= 0 && slot < NUM_WEAPON_SLOTS && Slots[slot].AddWeapon(type))
		{
			return SLOTDEF_Added;
		}
		return SLOTDEF_Full;
	}
	return SLOTDEF_Exists;
}

void FWeaponSlots::AddSlot(int slot, const PClass *type, bool feedback)
{
	if (type != nullptr && slot >= 0 && slot < NUM_WEAPON_SLOTS && !Slots[slot].AddWeapon(type) && feedback)
	{
		Printf("Could not add %s to slot %d\n", type->TypeName.GetChars(), slot);
	}
}

void FWeaponSlots::AddSlotDefault(int slot, const PClass *type, bool feedback)
{
	if (type != nullptr && type->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
	{
		if (AddDefaultWeapon(slot, type) == SLOTDEF_Full && feedback)
		{
			Printf("Could not add %s to slot %d\n", type->TypeName.GetChars(), slot);
		}
	}
}

// The slot and index where the next/previous walk starts.
static bool FindMostRecentWeapon(player_t *player, const FWeaponSlots &slots, int *slot, int *index)
{
	if (player->nextWeapon != nullptr && player->nextWeapon != WP_NOCHANGE)
	{
		return slots.LocateWeapon(player->nextWeapon->GetClass(), slot, index);
	}
	if (player->heldWeapon != nullptr)
	{
		AWeapon *weap = player->heldWeapon;
		if ((weap->WeaponFlags & WIF_POWERED_UP) && weap->SisterWeapon != nullptr
			&& !slots.LocateWeapon(weap->GetClass(), nullptr, nullptr))
		{
			weap = weap->SisterWeapon;
		}
		return slots.LocateWeapon(weap->GetClass(), slot, index);
	}
	return false;
}

AWeapon *FWeaponSlots::PickNextWeapon(player_t *player)
{
	if (player->mo == nullptr)
	{
		return nullptr;
	}
	int startslot, startindex;
	if (!FindMostRecentWeapon(player, *this, &startslot, &startindex))
	{
		if (player->heldWeapon != nullptr)
		{
			return player->heldWeapon;
		}
		startslot = NUM_WEAPON_SLOTS - 1;
		startindex = Slots[startslot].Size() - 1;
	}
	int slot = startslot, index = startindex, slotschecked = 0;
	do
	{
		if (++index >= Slots[slot].Size())
		{
			index = 0;
			slotschecked++;
			if (++slot >= NUM_WEAPON_SLOTS)
			{
				slot = 0;
			}
		}
		const PClass *type = Slots[slot].GetWeapon(index);
		if (type != nullptr)
		{
			AWeapon *weapon = OwnedWeapon(player->mo, type, true);
			if (weapon != nullptr)
			{
				return weapon;
			}
		}
	} while ((slot != startslot || index != startindex) && slotschecked <= NUM_WEAPON_SLOTS);
	return player->heldWeapon;
}

AWeapon *FWeaponSlots::PickPrevWeapon(player_t *player)
{
	if (player->mo == nullptr)
	{
		return nullptr;
	}
	int startslot, startindex;
	if (!FindMostRecentWeapon(player, *this, &startslot, &startindex))
	{
		if (player->heldWeapon != nullptr)
		{
			return player->heldWeapon;
		}
		startslot = 0;
		startindex = 0;
	}
	int slot = startslot, index = startindex, slotschecked = 0;
	do
	{
		if (--index < 0)
		{
			slotschecked++;
			if (--slot < 0)
			{
				slot = NUM_WEAPON_SLOTS - 1;
			}
			index = Slots[slot].Size() - 1;
		}
		const PClass *type = Slots[slot].GetWeapon(index);
		if (type != nullptr)
		{
			AWeapon *weapon = OwnedWeapon(player->mo, type, true);
			if (weapon != nullptr)
			{
				return weapon;
			}
		}
	} while ((slot != startslot || index != startindex) && slotschecked <= NUM_WEAPON_SLOTS);
	return player->heldWeapon;
}

void FWeaponSlots::SetFromPlayer(const PClass *type)
{
	Clear();
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		const char *list = type->Meta.GetMetaString(APMETA_Slot0 + i);
		if (list != nullptr)
		{
			Slots[i].AddWeaponList(list, false);
		}
	}
}

void FWeaponSlots::AddExtraWeapons()
{
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		Slots[i].SetInitialPositions();
	}
	for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
	{
		PClass *cls = PClass::m_Types[i];
		FActorInfo *info = cls->ActorInfo;
		if (info == nullptr || info->Class != cls || !cls->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
		{
			continue;
		}
		if (info->AllowedGames != 0 && !(info->AllowedGames & gameinfo.gametype))
		{
			continue;
		}
		if (info->GetReplacement(false) != info)
		{
			continue;
		}
		if (static_cast<AWeapon *>(GetDefaultByType(cls))->WeaponFlags & WIF_POWERED_UP)
		{
			continue;
		}
		if (LocateWeapon(cls, nullptr, nullptr))
		{
			continue;
		}
		int slot = WeaponSlotNumber(cls);
		if (slot >= 0 && slot < NUM_WEAPON_SLOTS)
		{
			FWeaponSlot::WeaponInfo winfo = { cls, cls->Meta.GetMetaFixed(AWMETA_SlotPriority, 0x7FFFFFFF) };
			Slots[slot].Weapons.Push(winfo);
		}
	}
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		Slots[i].Sort();
	}
}

void FWeaponSlots::SetFromGameInfo()
{
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		if (Slots[i].Size() > 0)
		{
			return;
		}
	}
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		for (unsigned j = 0; j < gameinfo.WeaponSlots[i].Size(); j++)
		{
			const PClass *cls = PClass::FindClass(gameinfo.WeaponSlots[i][j]);
			if (cls == nullptr)
			{
				Printf("Unknown weapon class '%s' found in default weapon slot assignments\n",
					gameinfo.WeaponSlots[i][j].GetChars());
			}
			else
			{
				Slots[i].AddWeapon(cls);
			}
		}
	}
}

void FWeaponSlots::StandardSetup(const PClass *type)
{
	SetFromPlayer(type);
	AddExtraWeapons();
	SetFromGameInfo();
}

void FWeaponSlots::LocalSetup(const PClass *type)
{
	P_PlaybackKeyConfWeapons(this);
	if (GameConfig == nullptr)
	{
		return;
	}
	if (WeaponSection.IsNotEmpty())
	{
		FString sectionclass = WeaponSection + "." + type->TypeName.GetChars();
		if (RestoreSlots(GameConfig, sectionclass) == 0)
		{
			RestoreSlots(GameConfig, WeaponSection);
		}
	}
	else
	{
		RestoreSlots(GameConfig, type->TypeName.GetChars());
	}
}

void FWeaponSlots::SendDifferences(int playernum, const FWeaponSlots &other) const
{
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		if (Slots[i] == other.Slots[i])
		{
			continue;
		}
		if (playernum == consoleplayer)
		{
			Net_WriteByte(DEM_SLOTSET);
		}
		else
		{
			Net_WriteByte(DEM_SLOTSETFOR);
			Net_WriteByte(uint8_t(playernum));
		}
		Net_WriteByte(uint8_t(i));
		// A count byte cannot say more; the rest stay local.
		int count = Slots[i].Size() < 255 ? Slots[i].Size() : 255;
		Net_WriteByte(uint8_t(count));
		for (int j = 0; j < count; j++)
		{
			Net_WriteWeapon(Slots[i].GetWeapon(j));
		}
	}
}

int FWeaponSlots::RestoreSlots(FConfigFile *config, const char *section)
{
	FString section_name = section;
	section_name += ".Weapons";
	if (!config->SetSection(section_name))
	{
		return 0;
	}
	const char *key, *value;
	int slotsread = 0;
	while (config->NextInSection(key, value))
	{
		if (strncasecmp(key, "Slot[", 5) != 0 || key[5] < '0' || key[5] > '9' || key[6] != ']' || key[7] != 0)
		{
			continue;
		}
		Slots[key[5] - '0'].AddWeaponList(value, true);
		slotsread++;
	}
	return slotsread;
}

void FWeaponSlots::PrintSettings() const
{
	for (int i = 1; i <= NUM_WEAPON_SLOTS; i++)
	{
		int slot = i % NUM_WEAPON_SLOTS;
		if (Slots[slot].Size() > 0)
		{
			Printf("Slot[%d]=", slot);
			for (int j = 0; j < Slots[slot].Size(); j++)
			{
				Printf("%s ", Slots[slot].GetWeapon(j)->TypeName.GetChars());
			}
			Printf("\n");
		}
	}
}

void P_PlaybackKeyConfWeapons(FWeaponSlots *slots)
{
	PlayingKeyConf = slots;
	for (unsigned i = 0; i < KeyConfWeapons.Size(); i++)
	{
		FString cmd = KeyConfWeapons[i];
		AddCommandString(cmd.LockBuffer());
		cmd.UnlockBuffer();
	}
	PlayingKeyConf = nullptr;
}

void APlayerPawn::SetupWeaponSlots()
{
	if (player == nullptr || player->mo != this)
	{
		return;
	}
	player->weapons.StandardSetup(GetClass());
	// The local player's own changes go to every node as net commands, so all apply the same.
	int pnum = int(player - players);
	if (pnum == consoleplayer)
	{
		FWeaponSlots local(player->weapons);
		local.LocalSetup(GetClass());
		local.SendDifferences(pnum, player->weapons);
	}
	else if (player->bot != nullptr && consoleplayer == Net_Arbitrator)
	{
		FWeaponSlots local(player->weapons);
		P_PlaybackKeyConfWeapons(&local);
		local.SendDifferences(pnum, player->weapons);
	}
}

//==========================================================================
//
// KEYCONF commands
//
//==========================================================================

CCMD(setslot)
{
	int slot = argv.argc() > 1 ? ClampedDigits(argv[1]) : -1;
	if (argv.argc() < 2 || slot < 0 || slot >= NUM_WEAPON_SLOTS)
	{
		Printf("Usage: setslot [slot] [weapons]\nCurrent slot assignments:\n");
		if (players[consoleplayer].mo != nullptr)
		{
			FString config = GameConfig != nullptr ? GameConfig->GetPathName() : "";
			Printf("\034HAdd the following to \034I%s\034H to retain these bindings:\n\034-[", config.GetChars());
			if (WeaponSection.IsNotEmpty())
			{
				Printf("%s.", WeaponSection.GetChars());
			}
			Printf("%s.Weapons]\n", players[consoleplayer].mo->GetClass()->TypeName.GetChars());
		}
		players[consoleplayer].weapons.PrintSettings();
		return;
	}
	if (ParsingKeyConf)
	{
		KeyConfWeapons.Push(argv.args());
	}
	else if (PlayingKeyConf != nullptr)
	{
		PlayingKeyConf->Slots[slot].Clear();
		for (int i = 2; i < argv.argc(); i++)
		{
			PlayingKeyConf->Slots[slot].AddWeapon(argv[i]);
		}
	}
	else
	{
		if (argv.argc() == 2)
		{
			Printf("Slot %d cleared\n", slot);
		}
		int count = argv.argc() - 2 < 255 ? argv.argc() - 2 : 255;
		Net_WriteByte(DEM_SLOTSET);
		Net_WriteByte(uint8_t(slot));
		Net_WriteByte(uint8_t(count));
		for (int i = 2; i < count + 2; i++)
		{
			Net_WriteWeapon(PClass::FindClass(argv[i]));
		}
	}
}

// The slot and weapon of addslot and addslotdefault; false (after the usage text) when wrong.
static bool SlotArguments(FCommandLine &argv, const char *usage, int &slot)
{
	if (argv.argc() != 3 || (slot = ClampedDigits(argv[1])) < 0 || slot >= NUM_WEAPON_SLOTS)
	{
		Printf("Usage: %s <slot> <weapon>\n", usage);
		return false;
	}
	return true;
}

CCMD(addslot)
{
	int slot;
	if (!SlotArguments(argv, "addslot", slot))
	{
		return;
	}
	if (ParsingKeyConf)
	{
		KeyConfWeapons.Push(argv.args());
	}
	else if (PlayingKeyConf != nullptr)
	{
		PlayingKeyConf->AddSlot(slot, PClass::FindClass(argv[2]), false);
	}
	else
	{
		Net_WriteByte(DEM_SLOTADD);
		Net_WriteByte(uint8_t(slot));
		Net_WriteWeapon(PClass::FindClass(argv[2]));
	}
}

CCMD(addslotdefault)
{
	int slot;
	if (!SlotArguments(argv, "addslotdefault", slot))
	{
		return;
	}
	const PClass *type = PClass::FindClass(argv[2]);
	if (type == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
	{
		Printf("%s is not a weapon\n", argv[2]);
		return;
	}
	if (ParsingKeyConf)
	{
		KeyConfWeapons.Push(argv.args());
	}
	else if (PlayingKeyConf != nullptr)
	{
		PlayingKeyConf->AddSlotDefault(slot, type, false);
	}
	else
	{
		Net_WriteByte(DEM_SLOTDEFAULT);
		Net_WriteByte(uint8_t(slot));
		Net_WriteWeapon(type);
	}
}

CCMD(weaponsection)
{
	if (argv.argc() > 1)
	{
		WeaponSection = argv[1];
	}
}

//==========================================================================
//
// Net commands
//
//==========================================================================

void P_DoWeaponSlotNetCommand(int code, FByteReader &args, int player)
{
	switch (code)
	{
	case DEM_SLOTDEFAULT:
	case DEM_SLOTADD:
	{
		int slot = ReadByte(args);
		const PClass *type = Net_ReadWeapon(args);
		if (code == DEM_SLOTADD)
		{
			players[player].weapons.AddSlot(slot, type, player == consoleplayer);
		}
		else
		{
			players[player].weapons.AddSlotDefault(slot, type, player == consoleplayer);
		}
		break;
	}
	case DEM_SLOTSETFOR:
	case DEM_SLOTSET:
	{
		int who = player;
		if (code == DEM_SLOTSETFOR)
		{
			who = ReadByte(args);
		}
		int slot = ReadByte(args);
		int count = ReadByte(args);
		bool valid = who >= 0 && who < MAXPLAYERS;
		if (valid && slot < NUM_WEAPON_SLOTS)
		{
			players[who].weapons.Slots[slot].Clear();
		}
		for (int i = 0; i < count && !args.Overrun(); i++)
		{
			const PClass *type = Net_ReadWeapon(args);
			if (valid)
			{
				players[who].weapons.AddSlot(slot, type, who == consoleplayer);
			}
		}
		break;
	}
	default:
		break;
	}
}

//==========================================================================
//
// Weapon index tables
//
//==========================================================================

// The group of a weapon class in the table: the running game's, every game's, other games'.
static int WeaponGroup(const PClass *cls)
{
	BYTE games = cls->ActorInfo->AllowedGames;
	if (games == 0)
	{
		return 1;
	}
	return (games & gameinfo.gametype) ? 0 : 2;
}

static int CompareWeapons(const void *a, const void *b)
{
	const PClass *ca = *(const PClass *const *)a;
	const PClass *cb = *(const PClass *const *)b;
	int ga = WeaponGroup(ca), gb = WeaponGroup(cb);
	if (ga != gb)
	{
		return ga - gb;
	}
	return strcasecmp(ca->TypeName.GetChars(), cb->TypeName.GetChars());
}

void P_SetupWeapons_ntohton()
{
	Weapons_ntoh.Clear();
	Weapons_hton.Clear();
	Weapons_ntoh.Push(nullptr);
	for (unsigned i = 0; i < PClass::m_Types.Size(); i++)
	{
		PClass *cls = PClass::m_Types[i];
		if (cls->ActorInfo != nullptr && cls->IsDescendantOf(RUNTIME_CLASS(AWeapon)))
		{
			Weapons_ntoh.Push(cls);
		}
	}
	if (Weapons_ntoh.Size() > 2)
	{
		// Names differ, so the order is total and the same on every node.
		qsort(&Weapons_ntoh[1], Weapons_ntoh.Size() - 1, sizeof(Weapons_ntoh[0]), CompareWeapons);
	}
	for (unsigned i = 0; i < Weapons_ntoh.Size(); i++)
	{
		Weapons_hton[Weapons_ntoh[i]] = int(i);
	}
}

int Net_WeaponIndex(const PClass *type)
{
	int *index = Weapons_hton.CheckKey(type);
	return index != nullptr ? *index : 0;
}

void Net_WriteWeapon(const PClass *type)
{
	int index = Net_WeaponIndex(type);
	if (index > 32767)
	{
		index = 0;
	}
	if (index < 128)
	{
		Net_WriteByte(uint8_t(index));
	}
	else
	{
		Net_WriteByte(uint8_t(index | 0x80));
		Net_WriteByte(uint8_t(index >> 7));
	}
}

const PClass *Net_ReadWeapon(FByteReader &stream)
{
	int index = ReadByte(stream);
	if (index & 0x80)
	{
		index = (index & 0x7F) | (ReadByte(stream) << 7);
	}
	if (unsigned(index) >= Weapons_ntoh.Size())
	{
		return nullptr;
	}
	return Weapons_ntoh[index];
}

void P_WriteDemoWeaponsChunk(BYTE **demo)
{
	unsigned count = Weapons_ntoh.Size() < 0x8000 ? Weapons_ntoh.Size() : 0x7FFF;
	*(*demo)++ = BYTE(count >> 8);
	*(*demo)++ = BYTE(count);
	for (unsigned i = 1; i < count; i++)
	{
		const char *name = Weapons_ntoh[i]->TypeName.GetChars();
		size_t len = strlen(name) + 1;
		memcpy(*demo, name, len);
		*demo += len;
	}
}

bool P_ReadDemoWeaponsChunk(const BYTE *data, size_t size)
{
	if (size < 2)
	{
		return false;
	}
	unsigned count = (unsigned(data[0]) << 8) | data[1];
	size_t pos = 2;
	TArray<const PClass *> table;
	table.Push(nullptr);
	for (unsigned i = 1; i < count; i++)
	{
		// Each name must end inside the chunk; a name cut short damages the whole table.
		const void *end = memchr(data + pos, 0, size - pos);
		if (end == nullptr)
		{
			return false;
		}
		const char *name = (const char *)data + pos;
		const PClass *cls = PClass::FindClass(name);
		table.Push(cls != nullptr && cls->IsDescendantOf(RUNTIME_CLASS(AWeapon)) ? cls : nullptr);
		pos = size_t((const BYTE *)end - data) + 1;
	}
	Weapons_ntoh = table;
	Weapons_hton.Clear();
	Weapons_hton[nullptr] = 0;
	for (unsigned i = 1; i < Weapons_ntoh.Size(); i++)
	{
		if (Weapons_ntoh[i] != nullptr)
		{
			Weapons_hton[Weapons_ntoh[i]] = int(i);
		}
	}
	return true;
}

//==========================================================================
//
// Weapon keys
//
//==========================================================================

// The pending item use that the next tic command carries.
void P_SetPendingItemUse(AInventory *item);

CCMD(slot)
{
	if (argv.argc() > 1)
	{
		int slot = ClampedDigits(argv[1]);
		if (slot >= 0 && slot < NUM_WEAPON_SLOTS && players[consoleplayer].mo != nullptr)
		{
			bool checkammo = !(i_compatflags & COMPATF_QVBMONSTERMOVE);
			P_SetPendingItemUse(players[consoleplayer].weapons.Slots[slot].PickWeapon(&players[consoleplayer], checkammo));
		}
	}
}

EXTERN_CVAR(Int, displaynametags);
EXTERN_CVAR(Int, nametagcolor);

// The weapon picked becomes the pending use; its name shows when the player asked for weapon tags.
static void PickWeaponInTurn(bool forward)
{
	player_t *player = &players[consoleplayer];
	if (player->mo == nullptr)
	{
		return;
	}
	AWeapon *weapon = forward ? player->weapons.PickNextWeapon(player) : player->weapons.PickPrevWeapon(player);
	P_SetPendingItemUse(weapon);
	if ((displaynametags & 2) && weapon != nullptr)
	{
		ST_ShowNameTag(weapon->GetTag(), 0.9f, nametagcolor, MAKE_ID('W', 'E', 'P', 'N'));
	}
}

CCMD(weapnext)
{
	PickWeaponInTurn(true);
}

CCMD(weapprev)
{
	PickWeaponInTurn(false);
}

// Weapon slots: positions and sorting, slot cycling with the slot keys and next/previous, the
// settings-file sections, the KEYCONF commands as net commands, and the weapon index encoding of
// net commands and the demo chunk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/tempfile.h"

#include "a_pickups.h"
#include "a_weaponslots.h"
#include "actor.h"
#include "configfile.h"
#include "d_player.h"
#include "d_protocol.h"
#include "gamestat.h"
#include "p_pspr.h"

using namespace testsupport;

namespace
{

std::string WeaponDef(const char *name, const char *extra)
{
	return std::string("actor ") + name + " : Weapon { +WEAPON.AMMO_OPTIONAL " + extra
		+ " states {\n Ready:\n  PISG A 1\n  loop\n Select:\n  PISG A 1\n  loop\n Deselect:\n  PISG A 1\n  loop\n"
		" Fire:\n  PISG A 4\n  goto Ready\n }\n}\n";
}

class Slots : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		std::string defs = WeaponDef("Aaa", "weapon.slotnumber 2")
			+ WeaponDef("Bbb", "weapon.slotnumber 2")
			+ WeaponDef("Ccc", "weapon.slotnumber 2")
			+ WeaponDef("Late", "weapon.slotnumber 2 weapon.slotpriority 0.5")
			+ WeaponDef("Nine", "weapon.slotnumber 9")
			+ WeaponDef("Zero", "weapon.slotnumber 0")
			+ WeaponDef("Loose", "")
			+ "actor Trinket : Inventory {}\n"
			+ "actor Hero : PlayerPawn { player.weaponslot 2, Aaa, Bbb, Ccc states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ defs }, RoomGrid(2, 1, 256)));
		players[0] = player_t();
		playeringame[0] = true;
		consoleplayer = 0;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("Hero", 128, 128));
		body->player = player;
		player->mo = body;
		player->health = 100;
		player->nextWeapon = WP_NOCHANGE;
		P_SetupWeapons_ntohton();
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	AWeapon *Give(const char *cls)
	{
		AWeapon *pending = player->nextWeapon;
		body->GiveInventoryType(Class(cls));
		player->nextWeapon = pending;
		return static_cast<AWeapon *>(body->FindInventory(Class(cls)));
	}
	std::string SlotNames(int slot)
	{
		std::string out;
		const FWeaponSlot &s = player->weapons.Slots[slot];
		for (int i = 0; i < s.Size(); i++)
		{
			out += std::string(i ? " " : "") + s.GetWeapon(i)->TypeName.GetChars();
		}
		return out;
	}

	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

TEST_F(Slots, PositionsSpreadOverTheSlotAndPrioritiesSortIn)
{
	FWeaponSlot slot;
	slot.AddWeapon("Aaa");
	slot.AddWeapon("Bbb");
	slot.AddWeapon("Ccc");
	EXPECT_TRUE(slot.AddWeapon("Aaa")) << "already there: not twice";
	EXPECT_EQ(slot.Size(), 3);
	slot.SetInitialPositions();
	EXPECT_EQ(slot.Weapons[0].Position, 128);
	EXPECT_EQ(slot.Weapons[1].Position, 32768);
	EXPECT_EQ(slot.Weapons[2].Position, 65408);

	std::string out = CaptureConsole([&] { EXPECT_FALSE(slot.AddWeapon(Class("Trinket"))); });
	EXPECT_NE(out.find("Can't add non-weapon Trinket to weapon slots"), std::string::npos);
	EXPECT_FALSE(slot.AddWeapon("NoSuchWeapon"));

	// The player class's list, then the weapons that name a slot, sorted by priority.
	player->weapons.StandardSetup(Class("Hero"));
	EXPECT_EQ(SlotNames(2), "Aaa Bbb Late Ccc");
	EXPECT_EQ(SlotNames(9), "Nine");
	EXPECT_EQ(SlotNames(0), "Zero");
	int s = -1, i = -1;
	EXPECT_FALSE(player->weapons.LocateWeapon(Class("Loose"), &s, &i));
}

TEST_F(Slots, SlotKeysCycleBackwardsThroughTheOwnedWeapons)
{
	player->weapons.StandardSetup(Class("Hero"));
	AWeapon *a = Give("Aaa");
	AWeapon *b = Give("Bbb");
	AWeapon *c = Give("Ccc");
	player->heldWeapon = b;
	FWeaponSlot &slot = player->weapons.Slots[2];
	EXPECT_EQ(slot.PickWeapon(player), a);
	player->heldWeapon = a;
	EXPECT_EQ(slot.PickWeapon(player), c) << "wraps around";
	// An empty slot keeps the weapon in hand.
	EXPECT_EQ(player->weapons.Slots[5].PickWeapon(player), a);
	// Without a weapon in hand, the last owned of the slot.
	player->heldWeapon = nullptr;
	EXPECT_EQ(slot.PickWeapon(player), c);
}

TEST_F(Slots, NextAndPreviousWalkAllSlotsAndWrap)
{
	player->weapons.StandardSetup(Class("Hero"));
	AWeapon *zero = Give("Zero");
	AWeapon *a = Give("Aaa");
	AWeapon *nine = Give("Nine");
	player->heldWeapon = nine;
	EXPECT_EQ(player->weapons.PickNextWeapon(player), zero) << "slot 9 wraps to slot 0";
	player->heldWeapon = zero;
	EXPECT_EQ(player->weapons.PickNextWeapon(player), a);
	EXPECT_EQ(player->weapons.PickPrevWeapon(player), nine);
	// A pending weapon is where the walk starts.
	player->nextWeapon = a;
	EXPECT_EQ(player->weapons.PickNextWeapon(player), nine);
}

TEST_F(Slots, SettingsFileSectionsReplaceSlots)
{
	TempDir dir;
	std::string path = dir.AddFile("slots.ini",
		"[Hero.Weapons]\nSlot[3]=Ccc Aaa\nslot[4]=Nine\nSlot[10]=Zero\nSlot[:]=Zero\nOther=Zero\n");
	FConfigFile config(path.c_str());
	FWeaponSlots slots;
	EXPECT_EQ(slots.RestoreSlots(&config, "Hero"), 2);
	EXPECT_EQ(slots.Slots[3].Size(), 2);
	EXPECT_EQ(slots.Slots[3].GetWeapon(0), Class("Ccc"));
	EXPECT_EQ(slots.Slots[4].GetWeapon(0), Class("Nine"));
	EXPECT_EQ(slots.Slots[0].Size(), 0) << "Slot[10] and Slot[:] are ignored";
	EXPECT_EQ(slots.RestoreSlots(&config, "Nobody"), 0);
}

// The weapon index: one byte below 128, else two; an index beyond the table reads as none.
TEST_F(Slots, WeaponIndexesInOneOrTwoBytes)
{
	struct Row { int index; std::vector<uint8_t> bytes; };
	const Row rows[] = { { 5, { 5 } }, { 127, { 127 } }, { 128, { 0x80, 0x01 } }, { 200, { 0xC8, 0x01 } } };
	// A table large enough for the rows: the real weapons, then the first one repeated.
	P_SetupWeapons_ntohton();
	ASSERT_GE(Weapons_ntoh.Size(), 2u);
	while (Weapons_ntoh.Size() <= 200) Weapons_ntoh.Push(Weapons_ntoh[1]);
	for (const Row &r : rows)
	{
		FByteReader reader(r.bytes.data(), r.bytes.size());
		EXPECT_EQ(Net_ReadWeapon(reader), Weapons_ntoh[r.index]) << r.index;
		EXPECT_TRUE(reader.AtEnd());
	}
	const uint8_t beyond[] = { 0xFF, 0x7F };
	FByteReader reader(beyond, 2);
	EXPECT_EQ(Net_ReadWeapon(reader), nullptr);
	P_SetupWeapons_ntohton();
	EXPECT_EQ(Weapons_ntoh[0], nullptr);
	EXPECT_EQ(Net_WeaponIndex(nullptr), 0);
	EXPECT_EQ(Net_WeaponIndex(Class("Trinket")), 0);
	EXPECT_NE(Net_WeaponIndex(Class("Aaa")), 0);
}

// The demo chunk names the table's classes; a damaged chunk changes nothing, an empty one leaves
// only the null entry.
TEST_F(Slots, TheDemoWeaponChunk)
{
	std::vector<BYTE> buffer(4096);
	BYTE *p = buffer.data();
	P_WriteDemoWeaponsChunk(&p);
	size_t size = size_t(p - buffer.data());
	TArray<const PClass *> before = Weapons_ntoh;
	EXPECT_TRUE(P_ReadDemoWeaponsChunk(buffer.data(), size));
	ASSERT_EQ(Weapons_ntoh.Size(), before.Size());
	for (unsigned i = 0; i < before.Size(); i++) EXPECT_EQ(Weapons_ntoh[i], before[i]);

	EXPECT_FALSE(P_ReadDemoWeaponsChunk(buffer.data(), size - 1)) << "a name cut short";
	EXPECT_FALSE(P_ReadDemoWeaponsChunk(buffer.data(), 1));
	// A name that is not a weapon class, or no class at all, reads as no weapon.
	const BYTE names[] = { 0, 4, 'A', 'a', 'a', 0, 'T', 'r', 'i', 'n', 'k', 'e', 't', 0, 'Z', 'z', 0 };
	EXPECT_TRUE(P_ReadDemoWeaponsChunk(names, sizeof(names)));
	ASSERT_EQ(Weapons_ntoh.Size(), 4u);
	EXPECT_EQ(Weapons_ntoh[1], Class("Aaa"));
	EXPECT_EQ(Weapons_ntoh[2], nullptr);
	EXPECT_EQ(Weapons_ntoh[3], nullptr);
	EXPECT_EQ(Net_WeaponIndex(Class("Aaa")), 1);
	EXPECT_EQ(Net_WeaponIndex(Class("Trinket")), 0);
	const BYTE empty[] = { 0, 0 };
	EXPECT_TRUE(P_ReadDemoWeaponsChunk(empty, 2));
	EXPECT_EQ(Weapons_ntoh.Size(), 1u);
	P_SetupWeapons_ntohton();
}

// Set-slot net commands replace a slot, with an empty list clearing it; a slot number out of range
// or a player number out of range changes nothing.
TEST_F(Slots, SetSlotNetCommands)
{
	player->weapons.StandardSetup(Class("Hero"));
	int nine = Net_WeaponIndex(Class("Nine")), zero = Net_WeaponIndex(Class("Zero"));
	ASSERT_LT(nine, 128);
	ASSERT_LT(zero, 128);
	struct Row { const char *what; int code; std::vector<uint8_t> args; int slot; std::string after; };
	const Row rows[] = {
		{ "set", DEM_SLOTSET, { 3, 2, uint8_t(nine), uint8_t(zero) }, 3, "Nine Zero" },
		{ "cleared by an empty list", DEM_SLOTSET, { 3, 0 }, 3, "" },
		{ "add", DEM_SLOTADD, { 3, uint8_t(zero) }, 3, "Zero" },
		{ "add default: already in slot 3", DEM_SLOTDEFAULT, { 4, uint8_t(zero) }, 4, "" },
		{ "for player 1 of 8", DEM_SLOTSETFOR, { 0, 5, 1, uint8_t(nine) }, 5, "Nine" },
		{ "for a player beyond the slots", DEM_SLOTSETFOR, { 40, 6, 1, uint8_t(nine) }, 6, "" },
		{ "a slot out of range", DEM_SLOTSET, { 12, 1, uint8_t(nine) }, 2, "Aaa Bbb Late Ccc" },
	};
	for (const Row &r : rows)
	{
		FByteReader args(r.args.data(), r.args.size());
		EXPECT_TRUE(P_DoInventoryNetCommand(r.code, args, 0)) << r.what;
		EXPECT_EQ(SlotNames(r.slot), r.after) << r.what;
	}
}

}

// The player body: weapon choice, start inventory, co-operative respawn filtering, voodoo dolls,
// inventory removal, the morph weapon, animations and the air supply.

#include <gtest/gtest.h>

#include <limits.h>
#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/netcommands.h"
#include "support/noviewrenderer.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "a_pickups.h"
#include "m_random.h"
#include "p_pspr.h"
#include "r_renderer.h"
#include "textures.h"
#include "w_wad.h"
#include "engineerrors.h"
#include "farchive.h"
#include "g_save.h"
#include "compatibility.h"
#include "d_tkrpatch.h"
#include "m_compress.h"
#include "intermission.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);

static const char *const Defs =
	"actor Shells : Ammo { Inventory.MaxAmount 50 Inventory.Amount 4 }\n"
	"actor Cells : Ammo { Inventory.MaxAmount 300 Inventory.Amount 20 }\n"
	"actor Bag : Inventory { +INVENTORY.INVBAR Inventory.MaxAmount 5 }\n"
	"actor Box : Inventory { +INVENTORY.INVBAR Inventory.MaxAmount 5 }\n"
	"actor Trinket : Inventory { Inventory.MaxAmount 9 }\n"
	"actor Fist : Weapon { Weapon.SelectionOrder 3700 +WEAPON.AMMO_OPTIONAL states {\n"
	" Ready:\n  PUNG A 1 A_WeaponReady\n  loop\n Deselect:\n  PUNG A 1 A_Lower\n  loop\n"
	" Select:\n  PUNG A 1 A_Raise\n  loop\n Fire:\n  PUNG B 4\n  goto Ready\n }\n}\n"
	"actor Shotgun : Fist { -WEAPON.AMMO_OPTIONAL Weapon.SelectionOrder 1300 Weapon.AmmoType1 Shells Weapon.AmmoUse1 1 }\n"
	"actor Plasma : Fist { -WEAPON.AMMO_OPTIONAL Weapon.SelectionOrder 100 Weapon.AmmoType1 Cells Weapon.AmmoUse1 1 }\n"
	"actor Plasma2 : Plasma { Weapon.SelectionOrder 1300 }\n"
	"actor Beak : Fist { Weapon.SelectionOrder 10000 }\n"
	"actor Rifle : Shotgun { Weapon.AmmoGive1 8 states {\n Spawn:\n  RIFL A -1\n  stop\n }\n}\n"
	"actor Launcher : Rifle { DropItem \"Trinket\", 256, 3 }\n"
	"actor Double : Shotgun { Weapon.AmmoType2 Shells Weapon.AmmoUse2 2 }\n"
	"actor Hero : PlayerPawn {\n"
	"  Player.StartItem Shotgun\n  Player.StartItem Shells, 10\n  Player.StartItem Fist\n  Player.StartItem Trinket, 0\n"
	"  Player.SorvuArmor 15, 5, 10, 15, 20\n"
	"  states {\n Spawn:\n  PLAY A -1\n  stop\n See:\n  PLAY B 4\n  loop\n"
	" Missile:\n  PLAY E 12\n  goto Spawn\n Melee:\n  PLAY F 6\n  goto Missile\n Death:\n  PLAY H 10\n  PLAY I -1\n  stop\n }\n}\n"
	"actor Chick : PlayerPawn { Player.MorphWeapon Beak }\n"
	"actor ChickPower : PowerMorph { PowerMorph.PlayerClass \"Chick\" Powerup.Duration 100 }\n"
	"actor ChickGiver : PowerupGiver { Powerup.Type \"ChickPower\" +INVENTORY.AUTOACTIVATE }\n"
	"actor Morpher : PlayerPawn { Player.StartItem ChickGiver states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor Croucher : PlayerPawn { Player.CrouchSprite PLYC states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

class PlayerBody : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Defs }, RoomGrid(2, 1, 256)));
		level.time = 0;
		level.flags2 = 0;
		level.airsupply = 0;
		dmflags = 0;
		players[0] = player_t();
		playeringame[0] = true;
		consoleplayer = 0;
		player = &players[0];
		body = NewBody("Hero", 128, 128);
		player->mo = body;
		player->health = body->health;
		player->nextWeapon = WP_NOCHANGE;
	}
	void TearDown() override
	{
		dmflags = 0;
		dmflags2 = 0;
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	// Stores a body's record and reads it into a fresh body, as a load does.
	APlayerPawn *StoreAndLoad(APlayerPawn *stored)
	{
		FCompressedMemFile file;
		file.Open();
		try
		{
			FArchive arc(file);
			stored->Serialize(arc);
		}
		catch (CRecoverableError &err)
		{
			ADD_FAILURE() << "storing: " << err.GetMessage();
			return nullptr;
		}
		if (!file.Reopen())
		{
			ADD_FAILURE() << "the stored record does not reopen";
			return nullptr;
		}
		APlayerPawn *loaded = NewBody("Hero", 300, 128);
		// The record is read into an actor outside the world, which the load links in itself.
		loaded->UnlinkFromWorld();
		try
		{
			FArchive arc(file);
			loaded->Serialize(arc);
		}
		catch (CRecoverableError &err)
		{
			ADD_FAILURE() << err.GetMessage();
		}
		return loaded;
	}
	APlayerPawn *NewBody(const char *cls, double x, double y)
	{
		APlayerPawn *mo = static_cast<APlayerPawn *>(room->Place(cls, x, y));
		mo->player = player;
		return mo;
	}
	AInventory *Give(AActor *to, const char *cls, int amount = -1)
	{
		AInventory *item = to->GiveInventoryType(Class(cls));
		if (item != nullptr && amount >= 0)
		{
			item->Amount = amount;
		}
		return item;
	}
	int Amount(AActor *of, const char *cls)
	{
		AInventory *item = of->FindInventory(Class(cls));
		return item != nullptr ? item->Amount : -1;
	}

	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

// The start items arrive in the class's list order with their amounts; the weapons come without
// ammunition of their own, and the last weapon with ammunition is held. An item already owned
// grows by the listed amount, or by its default amount when the list gives 0.
TEST_F(PlayerBody, DefaultInventory)
{
	body->GiveDefaultInventory();
	EXPECT_EQ(Amount(body, "Shells"), 10);
	EXPECT_EQ(Amount(body, "Trinket"), 0);
	EXPECT_NE(body->FindInventory(Class("Fist")), nullptr);
	EXPECT_NE(body->FindInventory(Class("Shotgun")), nullptr);
	ASSERT_NE(player->heldWeapon, nullptr);
	EXPECT_EQ(player->heldWeapon->GetClass(), Class("Shotgun"));
	EXPECT_EQ(player->nextWeapon, player->heldWeapon);

	ABasicArmor *armor = static_cast<ABasicArmor *>(body->FindInventory(RUNTIME_CLASS(ABasicArmor)));
	ASSERT_NE(armor, nullptr);
	EXPECT_EQ(armor->Amount, 0);
	EXPECT_EQ(armor->SavePercent, 0);
	ASorvuArmor *slots = static_cast<ASorvuArmor *>(body->FindInventory(RUNTIME_CLASS(ASorvuArmor)));
	ASSERT_NE(slots, nullptr);
	EXPECT_EQ(slots->Slots[4], 15 * FRACUNIT);
	const fixed_t increments[4] = { 5 * FRACUNIT, 10 * FRACUNIT, 15 * FRACUNIT, 20 * FRACUNIT };
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(slots->SlotsIncrement[i], increments[i]) << i;
	}

	body->GiveDefaultInventory();
	EXPECT_EQ(Amount(body, "Shells"), 20);
	EXPECT_EQ(Amount(body, "Trinket"), 1);		// the class default amount
}

// A start item that turns the body into another stops the game's start with a clear error: the
// player would otherwise begin in a body the start has not set up.
TEST_F(PlayerBody, AMorphingStartItemIsRefused)
{
	APlayerPawn *morpher = NewBody("Morpher", 64, 64);
	player->mo = morpher;
	std::string error;
	try
	{
		morpher->GiveDefaultInventory();
	}
	catch (CRecoverableError &e)
	{
		error = e.GetMessage();
	}
	EXPECT_EQ(error, "Cannot give morph items when starting a game");
}

// Where weapons stay where they lie (the weapons-stay switch, or a cooperative game) the start
// weapons are still the body's own: it holds the last one with ammunition, and none of the items
// made for it is left lying nowhere.
TEST_F(PlayerBody, DefaultInventoryWhereWeaponsStay)
{
	struct Case
	{
		const char *what;
		int dmflags;
		bool multiplayer;
	};
	const Case cases[] = { { "weapons stay", DF_WEAPONS_STAY, false }, { "cooperative game", 0, true } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		TearDown();
		SetUp();
		dmflags = c.dmflags;
		multiplayer = c.multiplayer;
		body->GiveDefaultInventory();
		multiplayer = false;
		int loose = 0;
		TThinkerIterator<AInventory> it;
		for (AInventory *item; (item = it.Next()) != nullptr; )
		{
			loose += item->Owner == nullptr;
		}
		EXPECT_EQ(loose, 0);
		EXPECT_NE(body->FindInventory(Class("Fist")), nullptr);
		ASSERT_NE(player->heldWeapon, nullptr);
		EXPECT_EQ(player->heldWeapon->Owner, body);
		EXPECT_EQ(player->heldWeapon->GetClass(), Class("Shotgun"));
		EXPECT_EQ(player->nextWeapon, player->heldWeapon);
	}
}

// BestWeapon: the lowest selection order among usable weapons; between equal orders the later
// one in the chain; with an ammunition type only its weapons.
TEST_F(PlayerBody, BestWeapon)
{
	struct Case { const char *name; std::vector<std::pair<const char *, int>> items; const char *ammo; const char *best; };
	const Case cases[] = {
		{ "no ammo: the fist", { { "Fist", 1 }, { "Shotgun", 1 } }, nullptr, "Fist" },
		{ "shells: the shotgun", { { "Fist", 1 }, { "Shotgun", 1 }, { "Shells", 5 } }, nullptr, "Shotgun" },
		{ "cells: the plasma gun", { { "Shotgun", 1 }, { "Shells", 5 }, { "Plasma", 1 }, { "Cells", 5 } }, nullptr, "Plasma" },
		// New items go to the front of the chain: the one given first is the later one.
		{ "equal orders: the later one", { { "Shotgun", 1 }, { "Shells", 5 }, { "Plasma2", 1 }, { "Cells", 5 } }, nullptr, "Shotgun" },
		{ "equal orders, other way round", { { "Plasma2", 1 }, { "Cells", 5 }, { "Shotgun", 1 }, { "Shells", 5 } }, nullptr, "Plasma2" },
		{ "by ammunition", { { "Fist", 1 }, { "Shotgun", 1 }, { "Shells", 5 }, { "Plasma", 1 }, { "Cells", 5 } }, "Shells", "Shotgun" },
		{ "nothing usable", { { "Shotgun", 1 } }, nullptr, nullptr },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		for (const auto &item : c.items)
		{
			Give(body, item.first, item.second);
		}
		AWeapon *best = body->BestWeapon(c.ammo != nullptr ? Class(c.ammo) : nullptr);
		if (c.best == nullptr)
		{
			EXPECT_EQ(best, nullptr) << c.name;
		}
		else
		{
			ASSERT_NE(best, nullptr) << c.name;
			EXPECT_EQ(best->GetClass(), Class(c.best)) << c.name;
		}
	}
}

// Removing the held weapon with no change pending raises the best one left.
TEST_F(PlayerBody, RemovingTheHeldWeaponRaisesTheBestRemaining)
{
	Give(body, "Fist");
	AWeapon *shotgun = static_cast<AWeapon *>(Give(body, "Shotgun"));
	Give(body, "Shells", 5);
	player->heldWeapon = shotgun;
	player->refireCount = 4;
	shotgun->Destroy();
	ASSERT_NE(player->heldWeapon, nullptr);
	EXPECT_EQ(player->heldWeapon->GetClass(), Class("Fist"));
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
	EXPECT_EQ(player->refireCount, 0);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, player->heldWeapon->FindState(NAME_Select));

	// A pending weapon that goes away cancels the change.
	AWeapon *plasma = static_cast<AWeapon *>(Give(body, "Plasma"));
	player->nextWeapon = plasma;
	plasma->Destroy();
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
}

// A voodoo doll's pickups go to the real body; the inventory bar's selection follows new items.
TEST_F(PlayerBody, VoodooDollPassesItemsOn)
{
	APlayerPawn *doll = NewBody("Hero", 300, 128);
	Give(doll, "Bag");
	EXPECT_EQ(doll->FindInventory(Class("Bag")), nullptr);
	AInventory *bag = body->FindInventory(Class("Bag"));
	ASSERT_NE(bag, nullptr);
	EXPECT_EQ(bag->Owner, body);
	EXPECT_EQ(body->InvSel, bag);

	// Removing the selected item moves the selection to the next bar item, else the previous one.
	AInventory *box = Give(body, "Box");
	bag->Destroy();
	EXPECT_EQ(body->InvSel, box);
}

// A voodoo doll that dies takes the player's real body with it; a body that already died is not
// killed twice.
TEST_F(PlayerBody, AVoodooDollsDeathKillsItsPlayer)
{
	APlayerPawn *doll = NewBody("Hero", 300, 128);
	doll->Die(nullptr, nullptr);
	EXPECT_TRUE(body->flags6 & MF6_KILLED);
	EXPECT_EQ(player->playerState, PST_DEAD);
	EXPECT_EQ(player->mo, body);

	APlayerPawn *second = NewBody("Hero", 300, 200);
	FState *deathstate = body->state;
	second->Die(nullptr, nullptr);
	EXPECT_EQ(body->state, deathstate);
}

// With weapon dropping on, a dead player leaves the weapon in hand carrying the ammunition the
// player had; a weapon with no picture of its own leaves that ammunition instead, and one with a
// drop list leaves its list. Ammunition shared by both attacks falls once. Without the rule nothing
// falls; a voodoo doll's death drops from the real body only.
TEST_F(PlayerBody, ADeadPlayersWeaponIsDropped)
{
	struct Case
	{
		const char *weapon;
		int dmflags2;
		bool doll;
		std::vector<std::pair<std::string, int>> dropped;	// class, amount (a weapon: its ammo given)
	};
	const Case cases[] = {
		{ "Rifle", DF2_YES_WEAPONDROP, false, { { "Rifle", 7 } } },
		{ "Shotgun", DF2_YES_WEAPONDROP, false, { { "Shells", 7 } } },
		{ "Double", DF2_YES_WEAPONDROP, false, { { "Shells", 7 } } },
		{ "Launcher", DF2_YES_WEAPONDROP, false, { { "Trinket", 3 } } },
		{ "Fist", DF2_YES_WEAPONDROP, false, {} },		// no picture, no ammunition: nothing to leave
		{ "Rifle", 0, false, {} },
		{ "Rifle", DF2_YES_WEAPONDROP, true, { { "Rifle", 7 } } },	// the real body drops, once
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		dmflags2 = c.dmflags2;
		player->heldWeapon = static_cast<AWeapon *>(Give(body, c.weapon));
		if (body->FindInventory(Class("Shells")) == nullptr)
		{
			Give(body, "Shells");
		}
		body->FindInventory(Class("Shells"))->Amount = 7;
		AActor *victim = c.doll ? NewBody("Hero", 300, 128) : body;
		victim->Die(nullptr, nullptr);

		std::vector<std::pair<std::string, int>> dropped;
		TThinkerIterator<AInventory> it;
		for (AInventory *item; (item = it.Next()) != nullptr;)
		{
			if (item->Owner != nullptr || (item->ObjectFlags & OF_EuthanizeMe))
			{
				continue;
			}
			EXPECT_TRUE(item->flags & MF_DROPPED) << c.weapon;
			bool weapon = item->IsKindOf(RUNTIME_CLASS(AWeapon));
			if (weapon || item->IsKindOf(RUNTIME_CLASS(AAmmo)))
			{
				EXPECT_TRUE(item->ItemFlags & IF_IGNORESKILL) << c.weapon;
			}
			dropped.emplace_back(item->GetClass()->TypeName.GetChars(),
				weapon ? static_cast<AWeapon *>(item)->AmmoGive1 : item->Amount);
		}
		EXPECT_EQ(dropped, c.dropped) << c.weapon << " " << c.dmflags2 << " " << c.doll;
		AllSkills.Clear();
	}
}

// In a game of one, a death on a level that names a death sequence starts that intermission; in a
// network game the player respawns instead.
TEST_F(PlayerBody, ADeathOnALevelWithADeathSequenceStartsIt)
{
	FIntermissionDescriptor *desc = new FIntermissionDescriptor;
	IntermissionDescriptors[FName("TestDeath")] = desc;
	level_info_t info;
	info.deathsequence = "TestDeath";
	level_info_t *oldinfo = level.info;
	const gamestate_t oldstate = gamestate;
	for (bool net : { true, false })
	{
		TearDown();
		SetUp();
		level.info = &info;
		multiplayer = net;
		gamestate = GS_LEVEL;
		body->Die(nullptr, nullptr);
		EXPECT_EQ(gamestate, net ? GS_LEVEL : GS_FINALE) << net;
		EXPECT_EQ(DIntermissionController::CurrentIntermission != nullptr, !net) << net;
		F_EndFinale();
		multiplayer = false;
		gamestate = oldstate;
	}
	level.info = oldinfo;
	IntermissionDescriptors.Remove(FName("TestDeath"));
	delete desc;
}

// The inventory bar selection moves back when the last bar item goes away.
TEST_F(PlayerBody, SelectionMovesBackFromTheLastItem)
{
	AInventory *bag = Give(body, "Bag");
	AInventory *box = Give(body, "Box");
	body->InvSel = box;
	box->Destroy();
	EXPECT_EQ(body->InvSel, bag);
}

// Co-operative respawn: what each switch does to the old body's items before the new body takes
// them over.
TEST_F(PlayerBody, CoopRespawnInventory)
{
	struct Case
	{
		const char *name;
		int flags;
		int shells;				// the old body's shells (the new body's default is 10)
		int cells;				// the old body's cells (no default)
		int expectShells, expectCells;
		bool keepsPlasma;
	};
	const Case cases[] = {
		{ "nothing lost", 0, 30, 30, 30, 30, true },
		{ "halve ammo", 0x40000000, 30, 30, 15, 15, true },
		{ "halve ammo, not below the default", 0x40000000, 12, 30, 10, 15, true },
		{ "halve ammo keeps one shell", 0x40000000, 1, 1, 1, 1, true },
		{ "lose ammo", 0x20000000, 30, 30, 10, 0, true },
		{ "lose weapons", 0x4000000, 30, 30, 30, 30, false },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		dmflags = c.flags;
		Give(body, "Shells", c.shells);
		Give(body, "Cells", c.cells);
		Give(body, "Plasma");
		APlayerPawn *fresh = NewBody("Hero", 300, 128);
		player->mo = fresh;
		fresh->GiveDefaultInventory();
		fresh->FilterCoopRespawnInventory(body);
		EXPECT_EQ(Amount(fresh, "Shells"), c.expectShells) << c.name;
		EXPECT_EQ(Amount(fresh, "Cells"), c.expectCells) << c.name;
		EXPECT_EQ(fresh->FindInventory(Class("Plasma")) != nullptr, c.keepsPlasma) << c.name;
		EXPECT_EQ(body->Inventory, nullptr) << c.name;
	}
	// Losing the whole inventory: the new body keeps its defaults, the old body is emptied.
	TearDown();
	SetUp();
	dmflags = 0x1000000;
	Give(body, "Cells", 30);
	APlayerPawn *fresh = NewBody("Hero", 300, 128);
	player->mo = fresh;
	fresh->GiveDefaultInventory();
	fresh->FilterCoopRespawnInventory(body);
	EXPECT_EQ(Amount(fresh, "Shells"), 10);
	EXPECT_EQ(Amount(fresh, "Cells"), -1);
	EXPECT_EQ(body->Inventory, nullptr);
}

// The morph weapon is found or given and shown ready at the top; without one the hands are empty.
TEST_F(PlayerBody, MorphWeapon)
{
	APlayerPawn *chick = NewBody("Chick", 300, 128);
	player->mo = chick;
	chick->ActivateMorphWeapon();
	ASSERT_NE(player->heldWeapon, nullptr);
	EXPECT_EQ(player->heldWeapon->GetClass(), Class("Beak"));
	EXPECT_EQ(player->heldWeapon->Owner, chick);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, player->heldWeapon->FindState(NAME_Ready));
	EXPECT_EQ(player->psprites[PSPR_WEAPON].offsetY, WeaponTop);
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
	EXPECT_TRUE(player->heldWeapon->IsMorphWeapon) << "given with the morph";

	// A morph weapon the body already owns is only taken in hand.
	APlayerPawn *owner = NewBody("Chick", 300, 200);
	player->mo = owner;
	AWeapon *beak = static_cast<AWeapon *>(Give(owner, "Beak"));
	ASSERT_NE(beak, nullptr);
	owner->ActivateMorphWeapon();
	EXPECT_EQ(player->heldWeapon, beak);
	EXPECT_FALSE(beak->IsMorphWeapon);

	player->mo = body;
	body->ActivateMorphWeapon();
	EXPECT_EQ(player->heldWeapon, nullptr);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, nullptr);
}

// The animations move only between the states they name.
TEST_F(PlayerBody, Animations)
{
	body->SetState(body->SpawnState);
	body->PlayRunning();
	EXPECT_EQ(body->state, body->SeeState);
	body->PlayAttacking();
	EXPECT_EQ(body->state, body->MissileState);
	body->PlayIdle();		// not in the See sequence: stays
	EXPECT_EQ(body->state, body->MissileState);
	body->PlayAttacking2();
	EXPECT_EQ(body->state, body->MeleeState);
	body->SetState(body->SeeState);
	body->PlayIdle();
	EXPECT_EQ(body->state, body->SpawnState);
}

// A new breath lasts the level's air supply times the body's capacity; without either the player
// never drowns. The result says whether the player had run out.
TEST_F(PlayerBody, AirSupply)
{
	level.time = 100;
	level.airsupply = 20 * 35;
	player->airFinished = 50;
	EXPECT_TRUE(body->ResetAirSupply(false));
	EXPECT_EQ(player->airFinished, 100 + 20 * 35);
	EXPECT_FALSE(body->ResetAirSupply(false));

	body->AirCapacity = FRACUNIT / 2;
	body->ResetAirSupply(false);
	EXPECT_EQ(player->airFinished, 100 + 10 * 35);

	body->AirCapacity = 0;
	body->ResetAirSupply(false);
	EXPECT_EQ(player->airFinished, INT_MAX);
	body->AirCapacity = FRACUNIT;
	level.airsupply = 0;
	body->ResetAirSupply(false);
	EXPECT_EQ(player->airFinished, INT_MAX);
}

// Each row: the level's air supply and the body's capacity of a breath that lasts past the end of
// int counted from the level's time: it lasts to the end, and the player does not drown at once.
TEST_F(PlayerBody, AnEndlessAirSupplyDoesNotRunOutAtOnce)
{
	struct Case { int airsupply; fixed_t capacity; int finished; };
	const Case cases[] = {
		{ INT_MAX - 1000, FRACUNIT, INT_MAX },
		{ INT_MAX, FRACUNIT, INT_MAX },
		{ INT_MAX, 4 * FRACUNIT, INT_MAX },
		{ INT_MAX / 8, 4 * FRACUNIT, 1000 + INT_MAX / 8 * 4 },
		{ INT_MAX - 2000, FRACUNIT, INT_MAX - 1000 },
	};
	for (const Case &c : cases)
	{
		level.time = 1000;
		level.airsupply = c.airsupply;
		body->AirCapacity = c.capacity;
		player->airFinished = 0;
		body->ResetAirSupply(false);
		EXPECT_EQ(player->airFinished, c.finished) << c.airsupply << " x " << c.capacity;
		EXPECT_FALSE(body->ResetAirSupply(false)) << c.airsupply << " x " << c.capacity;
	}
}

// Ammunition picked up switches away from an empty hand or a wimpy weapon only, and only to a
// better weapon.
TEST_F(PlayerBody, AmmoPickupSwitch)
{
	Give(body, "Fist");
	Give(body, "Shotgun");
	Give(body, "Shells", 5);
	body->CheckWeaponSwitch(Class("Shells"));
	ASSERT_NE(player->nextWeapon, WP_NOCHANGE);
	EXPECT_EQ(player->nextWeapon->GetClass(), Class("Shotgun"));

	player->nextWeapon = WP_NOCHANGE;
	player->heldWeapon = static_cast<AWeapon *>(body->FindInventory(Class("Fist")));
	body->CheckWeaponSwitch(Class("Shells"));
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);		// the fist is not wimpy
	player->heldWeapon->WeaponFlags |= WIF_WIMPY_WEAPON;
	body->CheckWeaponSwitch(Class("Shells"));
	ASSERT_NE(player->nextWeapon, WP_NOCHANGE);
	EXPECT_EQ(player->nextWeapon->GetClass(), Class("Shotgun"));

	// A player who never switches on pickup keeps even the wimpy weapon.
	player->nextWeapon = WP_NOCHANGE;
	player->userinfo.NeverSwitch = true;
	body->CheckWeaponSwitch(Class("Shells"));
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
	player->userinfo.NeverSwitch = false;
}

// A spawned body thinks in the player list; the thrown head is a body that blocks nothing.
TEST_F(PlayerBody, BodiesThinkInThePlayerList)
{
	AActor *spawned = AActor::StaticSpawn(Class("Hero"), 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	ASSERT_NE(spawned, nullptr);
	bool found = false;
	TThinkerIterator<AActor> it(STAT_PLAYER);
	for (AActor *a = it.Next(); a != nullptr; a = it.Next())
	{
		found |= a == spawned;
	}
	EXPECT_TRUE(found);

	const PClass *chunk = Class("PlayerChunk");
	ASSERT_NE(chunk, nullptr);
	EXPECT_TRUE(chunk->IsDescendantOf(RUNTIME_CLASS(APlayerPawn)));
	EXPECT_EQ(chunk, RUNTIME_CLASS(APlayerChunk));
	EXPECT_FALSE(Defaults("PlayerChunk")->flags & MF_SOLID);
}

// A player's new body sends the renderer's pitch limits as the body begins play, so the view may
// look up and down; a voodoo doll of the player sends nothing.
TEST_F(PlayerBody, ANewBodySendsThePitchLimits)
{
	NoViewRenderer renderer;
	FRenderer *savedRenderer = Renderer;
	Renderer = &renderer;
	{
		FNetCommandCapture capture;
		APlayerPawn *doll = NewBody("Hero", 64, 64);
		doll->PostBeginPlay();
		EXPECT_TRUE(capture.Take().empty()) << "a voodoo doll";

		player->minPitch = player->maxPitch = 0;
		body->PostBeginPlay();
		EXPECT_EQ(capture.Run(0), 1);
		EXPECT_EQ(player->minPitch, -32 * int(ANGLE_1));
		EXPECT_EQ(player->maxPitch, 32 * int(ANGLE_1));
	}
	Renderer = savedRenderer;
}

// The crouch sprite is kept only when it comes from the same kind of data as the standing one: an
// add-on (a file after the first two) that replaces the standing sprite but not the crouching one
// leaves the body without a crouch sprite, as does a crouch sprite that no data file has.
TEST_F(PlayerBody, CrouchSpriteFollowsTheStandingSprite)
{
	struct Case { const char *name; std::vector<const char *> game, addon; bool keeps; };
	const Case cases[] = {
		{ "both from the game", { "PLAYA1", "PLYCA1" }, {}, true },
		{ "both from the add-on", { "PLAYA1", "PLYCA1" }, { "PLAYA1", "PLYCA1" }, true },
		{ "standing replaced by the add-on", { "PLAYA1", "PLYCA1" }, { "PLAYA1" }, false },
		{ "only the crouch sprite replaced", { "PLAYA1", "PLYCA1" }, { "PLYCA1" }, true },
		{ "rotation-less frames", { "PLAYA0", "PLYCA0" }, {}, true },
		{ "no crouch sprite anywhere", { "PLAYA1" }, {}, false },
	};
	const int crouch = Defaults("Croucher") != nullptr ? static_cast<APlayerPawn *>(Defaults("Croucher"))->crouchsprite : 0;
	ASSERT_NE(crouch, 0);
	auto sprites = [](const std::vector<const char *> &names) {
		std::vector<ArchiveEntry> lumps = { { "S_START", "" } };
		for (const char *n : names) lumps.push_back({ n, "a sprite lump" });	// 8 bytes or more: a real sprite
		lumps.push_back({ "S_END", "" });
		return BuildWad(lumps);
	};
	// The level's map lumps belong to the lump directory this test replaces: free it first.
	DThinker::DestroyAllThinkers();
	room.reset();
	for (const Case &c : cases)
	{
		TempDir dir;
		TArray<FString> names;
		names.Push(dir.AddFile("engine.wad", BuildWad({ { "DUMMY", "x" } })).c_str());
		names.Push(dir.AddFile("game.wad", sprites(c.game)).c_str());
		if (!c.addon.empty())
		{
			names.Push(dir.AddFile("addon.wad", sprites(c.addon)).c_str());
		}
		Wads.InitMultipleFiles(names);
		APlayerPawn *mo = static_cast<APlayerPawn *>(Spawn("Croucher"));
		ASSERT_NE(mo, nullptr) << c.name;
		mo->BeginPlay();
		EXPECT_EQ(mo->crouchsprite, c.keeps ? crouch : 0) << c.name;
		mo->Destroy();
	}
}

// The body's own savegame fields come back as they were stored.
TEST_F(PlayerBody, SavegameFields)
{
	body->JumpZ = 9 * FRACUNIT;
	body->MaxHealth = 150;
	body->RunHealth = 30;
	body->SpawnMask = 4;
	body->SideMove2 = FRACUNIT / 2;
	body->MorphWeapon = FName("Beak");
	body->PlayerFlags = PPF_CROUCHABLEMORPH;
	body->FlechetteType = Class("Bag");
	body->GruntSpeed = 13 * FRACUNIT;
	body->FallingScreamMaxSpeed = 41 * FRACUNIT;
	body->UseRange = 70 * FRACUNIT;
	body->AirCapacity = 2 * FRACUNIT;
	body->ViewHeight = 48 * FRACUNIT;
	body->ScoreIcon = FSetTextureID(-1);		// no icon
	// The actor record stores its textures by name: a texture table with its null entry.
	TexMan.Init();
	struct TexturesGone { ~TexturesGone() { TexMan.DeleteAll(); } } texturesGone;
	APlayerPawn *loaded = StoreAndLoad(body);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->JumpZ, 9 * FRACUNIT);
	EXPECT_EQ(loaded->MaxHealth, 150);
	EXPECT_EQ(loaded->RunHealth, 30);
	EXPECT_EQ(loaded->SpawnMask, 4);
	EXPECT_EQ(loaded->SideMove2, FRACUNIT / 2);
	EXPECT_EQ(loaded->MorphWeapon, FName("Beak"));
	EXPECT_EQ(loaded->PlayerFlags, DWORD(PPF_CROUCHABLEMORPH));
	EXPECT_EQ(loaded->FlechetteType, Class("Bag"));
	EXPECT_EQ(loaded->GruntSpeed, 13 * FRACUNIT);
	EXPECT_EQ(loaded->FallingScreamMaxSpeed, 41 * FRACUNIT);
	EXPECT_EQ(loaded->UseRange, 70 * FRACUNIT);
	EXPECT_EQ(loaded->AirCapacity, 2 * FRACUNIT);
	EXPECT_EQ(loaded->ViewHeight, 48 * FRACUNIT);
	EXPECT_EQ(loaded->InvSel, nullptr);
}

// The current body's height follows its crouch; a body that cannot crouch, and any other living
// body, stands at its class's height; a dead one keeps the height its death gave it.
TEST_F(PlayerBody, TickSetsTheHeightFromTheCrouch)
{
	struct HeightCase { bool current; int morphTimer; int health; int state; fixed_t factor; bool halved; bool kept; };
	static const HeightCase cases[] = {
		{ true, 0, 100, PST_LIVE, FRACUNIT / 2, true, false },
		{ true, 0, 100, PST_LIVE, FRACUNIT, false, false },
		{ true, 30, 100, PST_LIVE, FRACUNIT / 2, false, false },		// a morph that cannot crouch
		{ true, 0, 0, PST_DEAD, FRACUNIT / 2, false, true },
		{ false, 0, 100, PST_LIVE, FRACUNIT / 2, false, false },		// a voodoo doll
		{ false, 0, 0, PST_LIVE, FRACUNIT / 2, false, true },
	};
	const fixed_t standing = body->GetDefault()->height;
	const fixed_t odd = 5 * FRACUNIT;
	for (const HeightCase &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "current " << c.current << " morph " << c.morphTimer << " health "
			<< c.health << " factor " << c.factor);
		APlayerPawn *mo = NewBody("Hero", 128, 128);
		mo->flags |= MF_NOGRAVITY;
		player->mo = c.current ? mo : body;
		player->morphTimer = c.morphTimer;
		player->playerState = c.state;
		player->crouchFactor = c.factor;
		mo->health = c.health;
		mo->height = odd;
		mo->Tick();
		fixed_t expected = c.kept ? odd : c.halved ? standing / 2 : standing;
		EXPECT_EQ(mo->height, expected);
		player->mo = body;
		mo->Destroy();
	}
	player->morphTimer = 0;
	player->playerState = PST_LIVE;
	player->crouchFactor = FRACUNIT;
}

// The health limit: the class's own, else the patch table's, else (under the compatibility
// switch) the original 100.
TEST_F(PlayerBody, MaxHealthComesFromTheClassThePatchOrTheSwitch)
{
	struct MaxCase { int classMax; int patchMax; bool compat; int expected; };
	static const MaxCase cases[] = {
		{ 150, 250, false, 150 }, { 150, 250, true, 150 }, { 0, 250, false, 250 }, { 0, 250, true, 100 },
		{ 0, 100, false, 100 },
	};
	const int oldPatch = tkr.MaxHealth, oldCompat = i_compatflags;
	for (const MaxCase &c : cases)
	{
		body->MaxHealth = c.classMax;
		tkr.MaxHealth = c.patchMax;
		i_compatflags = c.compat ? COMPATF_TKRHEALTH : 0;
		EXPECT_EQ(body->GetMaxHealth(), c.expected) << c.classMax << " " << c.patchMax << " " << c.compat;
	}
	tkr.MaxHealth = oldPatch;
	i_compatflags = oldCompat;
}

// An older savegame holds fewer of the body's fields: each version reads only what it stored, and
// the landing and scream speeds of the oldest ones take the values they had then.
TEST_F(PlayerBody, OlderSavegamesHoldFewerFields)
{
	struct VersionCase { int version; bool speeds, range, air, eyes; };
	static const VersionCase cases[] = {
		{ 3100, false, false, false, false }, { 3829, true, false, false, false }, { 4502, true, true, false, false },
		{ 4503, true, true, true, false }, { 4526, true, true, true, true }, { SAVEVER, true, true, true, true },
	};
	TexMan.Init();
	struct Restore { ~Restore() { TexMan.DeleteAll(); SaveVersion = SAVEVER; } } restore;
	body->ScoreIcon = FSetTextureID(-1);
	body->GruntSpeed = 13 * FRACUNIT;
	body->FallingScreamMinSpeed = 30 * FRACUNIT;
	body->FallingScreamMaxSpeed = 41 * FRACUNIT;
	body->UseRange = 70 * FRACUNIT;
	body->AirCapacity = 2 * FRACUNIT;
	body->ViewHeight = 48 * FRACUNIT;
	body->JumpZ = 9 * FRACUNIT;
	const APlayerPawn *def = static_cast<const APlayerPawn *>(body->GetDefault());
	for (const VersionCase &c : cases)
	{
		SCOPED_TRACE(c.version);
		SaveVersion = c.version;
		APlayerPawn *loaded = StoreAndLoad(body);
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->JumpZ, 9 * FRACUNIT) << "the fields before stay in place";
		EXPECT_EQ(loaded->GruntSpeed, c.speeds ? 13 * FRACUNIT : 12 * FRACUNIT);
		EXPECT_EQ(loaded->FallingScreamMinSpeed, c.speeds ? 30 * FRACUNIT : 35 * FRACUNIT);
		EXPECT_EQ(loaded->FallingScreamMaxSpeed, c.speeds ? 41 * FRACUNIT : 40 * FRACUNIT);
		EXPECT_EQ(loaded->UseRange, c.range ? 70 * FRACUNIT : def->UseRange);
		EXPECT_EQ(loaded->AirCapacity, c.air ? 2 * FRACUNIT : def->AirCapacity);
		EXPECT_EQ(loaded->ViewHeight, c.eyes ? 48 * FRACUNIT : def->ViewHeight);
		loaded->Destroy();
	}
}

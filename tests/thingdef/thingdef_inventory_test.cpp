// Giving and taking inventory through the actions: amounts, health multiples, the pointer and
// relative forms, the area gift's kinds and distance, weapon selection, and the results reported to
// an item chain.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

const char Definitions[] =
	"actor Coin : Inventory { Inventory.MaxAmount 50 states {\n Spawn:\n  COIN A -1\n  stop\n }\n}\n"
	"actor Medkit : Health { Inventory.Amount 10 Inventory.MaxAmount 100 }\n"
	"actor GiftGun : Weapon { states {\n Ready:\n  PISG A 1\n  loop\n Deselect:\n  PISG A 1\n  loop\n"
	" Select:\n  PISG A 1\n  loop\n Fire:\n  PISG A 1\n  goto Ready\n }\n}\n"
	"actor Other { Radius 16 Height 56 Health 100 +SHOOTABLE +SOLID +ISMONSTER states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Crate { Radius 16 Height 32 Health 20 +SHOOTABLE +SOLID states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor GiftBody : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor Giver : Other { states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n"
	" Give3:\n  TNT1 A 5 A_GiveInventory(\"Coin\", 3)\n  TNT1 A -1\n  stop\n"
	" Give0:\n  TNT1 A 5 A_GiveInventory(\"Coin\", 0)\n  TNT1 A -1\n  stop\n"
	" GiveTarget:\n  TNT1 A 5 A_GiveInventory(\"Coin\", 2, AAPTR_TARGET)\n  TNT1 A -1\n  stop\n"
	" GiveNothing:\n  TNT1 A 5 A_GiveInventory(\"Other\", 2)\n  TNT1 A -1\n  stop\n"
	" Heal:\n  TNT1 A 5 A_GiveInventory(\"Medkit\", 3, AAPTR_TARGET)\n  TNT1 A -1\n  stop\n"
	" HealHuge:\n  TNT1 A 5 A_GiveInventory(\"Medkit\", 300000000, AAPTR_TARGET)\n  TNT1 A -1\n  stop\n"
	" GiveKids:\n  TNT1 A 5 A_GiveToChildren(\"Coin\", 4)\n  TNT1 A -1\n  stop\n"
	" Take0:\n  TNT1 A 5 A_TakeInventory(\"Coin\")\n  TNT1 A -1\n  stop\n"
	" Take2:\n  TNT1 A 5 A_TakeInventory(\"Coin\", 2)\n  TNT1 A -1\n  stop\n"
	" TakeTarget:\n  TNT1 A 5 A_TakeFromTarget(\"Coin\", 1)\n  TNT1 A -1\n  stop\n"
	" TakeKids:\n  TNT1 A 5 A_TakeFromChildren(\"Coin\", 1)\n  TNT1 A -1\n  stop\n"
	" RadiusMonsters:\n  TNT1 A 5 A_RadiusGive(\"Coin\", 200, RGF_MONSTERS)\n  TNT1 A -1\n  stop\n"
	" RadiusCorpses:\n  TNT1 A 5 A_RadiusGive(\"Coin\", 200, RGF_MONSTERS | RGF_CORPSES)\n  TNT1 A -1\n  stop\n"
	" RadiusObjects:\n  TNT1 A 5 A_RadiusGive(\"Coin\", 200, RGF_OBJECTS | RGF_GIVESELF)\n  TNT1 A -1\n  stop\n"
	" RadiusNone:\n  TNT1 A 5 A_RadiusGive(\"Coin\", 200, 0)\n  TNT1 A -1\n  stop\n"
	" RadiusMin:\n  TNT1 A 5 A_RadiusGive(\"Coin\", 200, RGF_MONSTERS, 1, \"None\", \"None\", 250)\n  TNT1 A -1\n  stop\n"
	" Select:\n  TNT1 A 5 A_SelectWeapon(\"GiftGun\")\n  TNT1 A -1\n  stop\n"
	" Drop:\n  TNT1 A 5 A_DropInventory(\"Coin\")\n  TNT1 A -1\n  stop\n"
	" }\n}\n";

class Inventory : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Definitions }, RoomGrid(1, 1, 1024)));
		R_InitTables();
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		self = Make("Giver", 500, 500);
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		AllSkills.Clear();
		PlayRoomTest::TearDown();
	}
	AActor *Make(const char *cls, double x, double y)
	{
		AActor *a = room->Place(cls, x, y);
		if (a != nullptr) a->SetState(a->SpawnState);
		return a;
	}
	bool Chain(const char *label)
	{
		return CallStateChain(self, self, self->FindState(FName(label)));
	}
	// The amount of every item of the class the actor holds (stacked or not).
	static int Held(AActor *a, const char *cls)
	{
		int total = 0;
		for (AInventory *item = a->Inventory; item != nullptr; item = item->Inventory)
		{
			if (item->GetClass() == Class(cls)) total += item->Amount;
		}
		return total;
	}
	static int Coins(AActor *a)
	{
		return Held(a, "Coin");
	}
	AActor *self = nullptr;
};

TEST_F(Inventory, GiftsGoThroughThePickupRules)
{
	EXPECT_TRUE(Chain("Give3"));
	EXPECT_EQ(Coins(self), 3);
	EXPECT_TRUE(Chain("Give0"));
	EXPECT_EQ(Coins(self), 4);
	// A class that is not an item gives nothing.
	EXPECT_FALSE(Chain("GiveNothing"));
}

TEST_F(Inventory, PointerGiftsAndHealthMultiples)
{
	// Nobody selected: the chain's result stays as it was.
	EXPECT_TRUE(Chain("GiveTarget"));
	AActor *other = Make("Other", 100, 100);
	self->target = other;
	EXPECT_TRUE(Chain("GiveTarget"));
	EXPECT_EQ(Coins(other), 2);

	// A health item is offered as one pickup of its amount times the count: 30 points.
	other->health = 50;
	Chain("Heal");
	EXPECT_TRUE(other->health == 80 || Held(other, "Medkit") == 30) << other->health;
}

// A count whose product with the item's amount passes the integer range heals to the maximum; it
// never wraps round to a negative amount.
TEST_F(Inventory, HugeHealthMultiplesSaturate)
{
	AActor *other = Make("Other", 100, 100);
	self->target = other;
	other->health = 50;
	EXPECT_TRUE(Chain("HealHuge"));
	EXPECT_EQ(other->health, 100);
}

TEST_F(Inventory, TakingReportsWhetherAnythingWasHeld)
{
	EXPECT_FALSE(Chain("Take2"));
	Chain("Give3");
	EXPECT_TRUE(Chain("Take2"));
	EXPECT_EQ(Coins(self), 1);
	EXPECT_TRUE(Chain("Take0"));
	EXPECT_EQ(self->FindInventory(Class("Coin")), nullptr);
	EXPECT_FALSE(Chain("Take0"));

	AActor *other = Make("Other", 100, 100);
	self->target = other;
	EXPECT_FALSE(Chain("TakeTarget"));
	other->GiveInventoryType(Class("Coin"));
	EXPECT_TRUE(Chain("TakeTarget"));
}

TEST_F(Inventory, ChildrenGetAndLose)
{
	AActor *a = Make("Other", 100, 100);
	AActor *b = Make("Other", 200, 100);
	AActor *stranger = Make("Other", 300, 100);
	a->master = self;
	b->master = self;
	Chain("GiveKids");
	EXPECT_EQ(Coins(a), 4);
	EXPECT_EQ(Coins(b), 4);
	EXPECT_EQ(Coins(stranger), 0);
	Chain("TakeKids");
	EXPECT_EQ(Coins(a), 3);
}

// The area gift: living monsters in range and in sight; the dead only as corpses; objects by their
// own flag; nothing without kinds; nothing closer than the minimum.
TEST_F(Inventory, RadiusGiftChoosesKindsAndDistance)
{
	AActor *near = Make("Other", 600, 500);
	AActor *far = Make("Other", 900, 500);
	AActor *dead = Make("Other", 500, 600);
	dead->health = 0;
	dead->flags |= MF_CORPSE;
	dead->flags &= ~MF_SOLID;
	AActor *crate = Make("Crate", 400, 500);

	EXPECT_TRUE(Chain("RadiusMonsters"));
	EXPECT_EQ(Coins(near), 1);
	EXPECT_EQ(Coins(far), 0);
	EXPECT_EQ(Coins(dead), 0);
	EXPECT_EQ(Coins(crate), 0);
	EXPECT_EQ(Coins(self), 0);

	Chain("RadiusCorpses");
	EXPECT_EQ(Coins(dead), 1);

	Chain("RadiusObjects");
	EXPECT_EQ(Coins(crate), 1);
	EXPECT_EQ(Coins(self), 1);
	// The living monster was given again with the corpses, not with the objects.
	EXPECT_EQ(Coins(near), 2);

	EXPECT_FALSE(Chain("RadiusNone"));
	EXPECT_FALSE(Chain("RadiusMin"));
}

TEST_F(Inventory, WeaponSelectionNeedsAHeldWeapon)
{
	players[0] = player_t();
	playeringame[0] = true;
	AActor *body = Make("GiftBody", 100, 100);
	body->player = &players[0];
	players[0].mo = static_cast<APlayerPawn *>(body);
	players[0].nextWeapon = WP_NOCHANGE;

	EXPECT_FALSE(CallStateChain(body, self, self->FindState(FName("Select"))));
	AWeapon *gun = static_cast<AWeapon *>(body->GiveInventoryType(Class("GiftGun")));
	ASSERT_NE(gun, nullptr);
	EXPECT_TRUE(CallStateChain(body, self, self->FindState(FName("Select"))));
	EXPECT_EQ(players[0].nextWeapon, gun);

	players[0].heldWeapon = gun;
	players[0].nextWeapon = WP_NOCHANGE;
	EXPECT_TRUE(CallStateChain(body, self, self->FindState(FName("Select"))));
	EXPECT_EQ(players[0].nextWeapon, WP_NOCHANGE);
}

// Dropping tosses one item of a stack: the holder keeps the rest.
TEST_F(Inventory, DroppedItemsLeaveTheHolder)
{
	Chain("Give3");
	AInventory *coins = self->FindInventory(Class("Coin"));
	ASSERT_NE(coins, nullptr);
	ASSERT_EQ(coins->Amount, 3);
	self->SetState(self->FindState(FName("Drop")));
	EXPECT_EQ(coins->Amount, 2);
}

}

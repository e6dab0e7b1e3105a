// Carried items: an item given to an actor becomes a held item (out of the world, resting in its
// "Held" state) and stays in its owner's chain while the world ticks; a held item runs only its
// state timer.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "d_player.h"
#include "doomstat.h"
#include "dthinker.h"
#include "g_level.h"
#include "a_pickups.h"
#include "m_random.h"
#include "p_tick.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

class HeldItems : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Holder { +SOLID radius 16 height 56 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
			"actor Trinket : Inventory { +COUNTITEM states {\n Spawn:\n  TRNK A -1\n  stop\n }\n}\n"
			"actor Bauble : Inventory { +COUNTITEM states {\n Spawn:\n  BAUB A -1\n  stop\n }\n}\n"
			// Held for three tics, then gone.
			"actor Fleeting : Inventory { states {\n Spawn:\n  FLEE A -1\n  stop\n"
			" Held:\n  FLEE B 3\n  stop\n }\n}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room->ok);
		FRandom::StaticClearRandom();
		for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = false;
		gamestate = GS_LEVEL;
		level.time = level.maptime = 0;
		level.gravity = 800.f;
		holder = Make("Holder", 128, 128);
		ASSERT_NE(holder, nullptr);
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	static AActor *Make(const char *cls, int x, int y)
	{
		return AActor::StaticSpawn(PClass::FindClass(cls), x * FRACUNIT, y * FRACUNIT, 0, NO_REPLACE);
	}
	static bool InSectorList(AActor *mo, sector_t *sec)
	{
		for (AActor *a = sec->thinglist; a != nullptr; a = a->sectorNext)
		{
			if (a == mo) return true;
		}
		return false;
	}

	std::unique_ptr<PlayLevel> room;
	AActor *holder = nullptr;
};

// Whether given outright or taken from where it lay, the item ends held: no longer touchable or
// in the sector, in its "Held" state, and it survives the ticks that follow in the chain.
TEST_F(HeldItems, GivenAndPickedUpItemsRestHeldThroughTheTics)
{
	AInventory *given = holder->GiveInventoryType(PClass::FindClass("Trinket"));
	ASSERT_NE(given, nullptr);

	AInventory *lying = static_cast<AInventory *>(Make("Bauble", 64, 64));
	ASSERT_NE(lying, nullptr);
	lying->flags |= MF_SPECIAL;
	ASSERT_TRUE(InSectorList(lying, &sectors[0]));
	ASSERT_TRUE(lying->CallTryPickup(holder));

	for (AInventory *item : { given, lying })
	{
		EXPECT_EQ(item->Owner, holder);
		EXPECT_TRUE(item->flags & MF_NOBLOCKMAP);
		EXPECT_TRUE(item->flags & MF_NOSECTOR);
		EXPECT_FALSE(item->flags & MF_SPECIAL);
		EXPECT_EQ(item->state, item->FindState(FName("Held")));
	}
	EXPECT_FALSE(InSectorList(lying, &sectors[0]));

	for (int i = 0; i < 10; ++i) P_Ticker();
	int held = 0;
	for (AInventory *item = holder->Inventory; item != nullptr; item = item->Inventory)
	{
		EXPECT_FALSE(item->ObjectFlags & OF_EuthanizeMe);
		held++;
	}
	EXPECT_EQ(held, 2);
	// Held items do not fall or move with the world: the given one is still where it was made.
	EXPECT_EQ(given->z, 0);
	EXPECT_EQ(given->velz, 0);
}

// A held item's own Held state runs its timer: three tics, then the stop removes it from the chain.
TEST_F(HeldItems, AHeldStateThatEndsRemovesTheItem)
{
	AInventory *item = holder->GiveInventoryType(PClass::FindClass("Fleeting"));
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->tics, 3);
	P_Ticker();
	P_Ticker();
	EXPECT_EQ(holder->Inventory, item);
	EXPECT_EQ(item->tics, 1);
	P_Ticker();
	EXPECT_EQ(holder->Inventory, nullptr);
}

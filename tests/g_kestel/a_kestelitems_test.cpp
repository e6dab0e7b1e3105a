// The fourth game's ammunition fill-up: it tops the toucher's bullets up to 50, is refused by a full
// belt, and without a bullet class gives nothing and says so by staying.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_kestelitems.h"
#include "actor.h"
#include "dthinker.h"
#include "doomstat.h"
#include "g_level.h"

using namespace testsupport;

namespace
{

const char *const Toucher = "actor Toucher { +SOLID +PICKUP radius 16 height 56 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
const char *const Bullets = "actor ClipOfBullets : Ammo { Inventory.MaxAmount 250 states {\n Spawn:\n  BLIT A -1\n  stop\n }\n}\n";

class AmmoFillup : public ::testing::Test
{
protected:
	void Load(bool withBullets)
	{
		std::vector<std::string> defs{ Toucher };
		if (withBullets) defs.push_back(Bullets);
		LoadedDefinitions loaded = LoadDefinitions(defs);
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room->ok);
		gamestate = GS_LEVEL;
		toucher = Make("Toucher");
		ASSERT_NE(toucher, nullptr);
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	static AActor *Make(const char *cls)
	{
		return AActor::StaticSpawn(PClass::FindClass(cls), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	}
	// Offers a fresh fill-up to the toucher; whether it was taken.
	bool Touch()
	{
		AInventory *fill = static_cast<AInventory *>(Make("AmmoFillup"));
		return fill->CallTryPickup(toucher);
	}
	std::unique_ptr<PlayLevel> room;
	AActor *toucher = nullptr;
};

TEST_F(AmmoFillup, TopsTheBulletsUpToFifty)
{
	ASSERT_NO_FATAL_FAILURE(Load(true));
	const PClass *clip = PClass::FindClass("ClipOfBullets");
	EXPECT_TRUE(Touch()) << "given when the toucher has none";
	ASSERT_NE(toucher->FindInventory(clip), nullptr);
	EXPECT_EQ(toucher->FindInventory(clip)->Amount, 50);
	toucher->FindInventory(clip)->Amount = 20;
	EXPECT_TRUE(Touch());
	EXPECT_EQ(toucher->FindInventory(clip)->Amount, 50);
	toucher->FindInventory(clip)->Amount = 70;
	EXPECT_FALSE(Touch()) << "a belt of 50 or more refuses it";
	EXPECT_EQ(toucher->FindInventory(clip)->Amount, 70);
}

TEST_F(AmmoFillup, WithoutABulletClassNothingIsTaken)
{
	ASSERT_NO_FATAL_FAILURE(Load(false));
	EXPECT_FALSE(Touch());
	EXPECT_EQ(toucher->Inventory, nullptr);
}

}

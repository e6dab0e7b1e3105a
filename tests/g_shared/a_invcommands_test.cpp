// The inventory console commands: which of the body's items each leaves as the item the next tic
// command uses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "actor.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "g_game.h"
#include "gamestat.h"

using namespace testsupport;

namespace
{

class InventoryCommands : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		const std::string defs = "actor Hero : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ defs }, RoomGrid(2, 1, 256)));
		players[0] = player_t();
		playeringame[0] = true;
		consoleplayer = 0;
		body = static_cast<APlayerPawn *>(room->Place("Hero", 128, 128));
		body->player = &players[0];
		players[0].mo = body;
		players[0].health = 100;
		SendItemUse = nullptr;
		// Commands typed during start-up wait for its end; these run at once.
		gamestate = GS_LEVEL;
	}
	void TearDown() override
	{
		gamestate = GS_STARTUP;
		SendItemUse = nullptr;
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	AInventory *Carry(const char *cls)
	{
		AInventory *item = static_cast<AInventory *>(Spawn(Class(cls), 0, 0, 0, NO_REPLACE));
		item->AttachToOwner(body);
		return item;
	}

	APlayerPawn *body = nullptr;
};

}

// The flechette used is the class's own when carried; a class without its own throws the third
// kind. Otherwise the first kind carried, in order, is used.
TEST_F(InventoryCommands, UseFlechettePrefersTheClasssOwnKind)
{
	struct Case
	{
		const char *own;					// the class's flechette, null: none of its own
		std::vector<const char *> carried;
		const char *used;					// null: nothing to use
	};
	const Case cases[] = {
		{ nullptr, { "ArtiPoisonBag1", "ArtiPoisonBag3" }, "ArtiPoisonBag3" },
		{ nullptr, { "ArtiPoisonBag2", "ArtiPoisonBag1" }, "ArtiPoisonBag1" },
		{ "ArtiPoisonBag2", { "ArtiPoisonBag1", "ArtiPoisonBag2", "ArtiPoisonBag3" }, "ArtiPoisonBag2" },
		{ "ArtiPoisonBag2", { "ArtiPoisonBag3" }, "ArtiPoisonBag3" },
		{ nullptr, {}, nullptr },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "own " << (c.own ? c.own : "none") << ", expected "
			<< (c.used ? c.used : "nothing"));
		body->DestroyAllInventory();
		body->FlechetteType = c.own != nullptr ? Class(c.own) : nullptr;
		for (const char *cls : c.carried)
		{
			Carry(cls);
		}
		SendItemUse = nullptr;
		C_DoCommand("useflechette");
		if (c.used == nullptr)
		{
			EXPECT_EQ(SendItemUse, nullptr);
		}
		else
		{
			ASSERT_NE(SendItemUse, nullptr);
			EXPECT_STREQ(SendItemUse->GetClass()->TypeName.GetChars(), c.used);
		}
	}
}

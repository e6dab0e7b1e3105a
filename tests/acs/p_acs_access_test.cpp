// Script values of console variables and inventory: reading and setting variables of every type,
// giving items as a pickup would and using them, a frozen player included.
#include <gtest/gtest.h>

#include <string>

#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "p_acs.h"
#include "p_pspr.h"

using namespace testsupport;

CVAR(Int, acstest_int, 5, 0);
CVAR(Float, acstest_float, 0.5f, 0);
CVAR(String, acstest_string, "words", 0);
CVAR(Bool, acstest_bool, true, 0);
CVAR(Int, acstest_rule, 1, CVF_SERVERINFO);
CVAR(Int, acstest_latched, 1, CVF_LATCH);

namespace
{

class CVarAccess : public ::testing::Test
{
protected:
	void SetUp() override
	{
		P_ClearACSVars(true);
		oldstate = gamestate;
		gamestate = GS_LEVEL;
	}
	void TearDown() override
	{
		gamestate = oldstate;
		consoleplayer = 0;
		Net_Arbitrator = 0;
		for (FBaseCVar *v : { (FBaseCVar *)&acstest_int, (FBaseCVar *)&acstest_float, (FBaseCVar *)&acstest_string,
			(FBaseCVar *)&acstest_bool, (FBaseCVar *)&acstest_rule, (FBaseCVar *)&acstest_latched })
		{
			v->ResetToDefault();
		}
		P_ClearACSVars(true);
	}
	static std::string PoolText(int32_t value)
	{
		const char *s = GlobalACSStrings.GetString(value);
		return s != nullptr ? s : "(none)";
	}
	gamestate_t oldstate;
};

TEST_F(CVarAccess, ReadsEveryType)
{
	acstest_int = -12;
	EXPECT_EQ(DoGetCVar(&acstest_int, false), -12);
	EXPECT_EQ(DoGetCVar(&acstest_float, false), 32768) << "0.5 in fixed point";
	acstest_float = -2.25f;
	EXPECT_EQ(DoGetCVar(&acstest_float, false), -147456);
	// Past the fixed-point range a value saturates, where it used to wrap round.
	acstest_float = 1e10f;
	EXPECT_EQ(DoGetCVar(&acstest_float, false), INT32_MAX);
	acstest_float = -40000.f;
	EXPECT_EQ(DoGetCVar(&acstest_float, false), INT32_MIN);
	EXPECT_EQ(DoGetCVar(&acstest_bool, false), 1);
	// As strings: pool strings of the text; the same text gives the same value.
	int32_t words = DoGetCVar(&acstest_string, true);
	EXPECT_EQ(PoolText(words), "words");
	EXPECT_EQ(DoGetCVar(&acstest_string, true), words);
	EXPECT_EQ(PoolText(DoGetCVar(&acstest_int, true)), "-12");
}

TEST_F(CVarAccess, SetsEveryType)
{
	DoSetCVar(&acstest_int, 77, false);
	EXPECT_EQ(*acstest_int, 77);
	DoSetCVar(&acstest_float, 3 * 65536 / 2, false);
	EXPECT_EQ(*acstest_float, 1.5f);
	DoSetCVar(&acstest_string, GlobalACSStrings.AddString("from a script"), true);
	EXPECT_STREQ(*acstest_string, "from a script");
	// A value that names no string sets the empty text.
	DoSetCVar(&acstest_string, STRPOOL_LIBRARYID_OR | 500, true);
	EXPECT_STREQ(*acstest_string, "");
	// Text into a number variable goes through the variable's conversion.
	DoSetCVar(&acstest_int, GlobalACSStrings.AddString("31"), true);
	EXPECT_EQ(*acstest_int, 31);
}

// A latched variable waits for the next game unless the change is forced.
TEST_F(CVarAccess, ForceSetsPastTheRules)
{
	DoSetCVar(&acstest_latched, 9, false);
	EXPECT_EQ(*acstest_latched, 1);
	DoSetCVar(&acstest_latched, 9, false, true);
	EXPECT_EQ(*acstest_latched, 9);
}

// A game rule is set only on the node that arbitrates the game.
TEST_F(CVarAccess, GameRulesOnlyOnTheArbitrator)
{
	Net_Arbitrator = 0;
	consoleplayer = 1;
	DoSetCVar(&acstest_rule, 4, false, true);
	EXPECT_EQ(*acstest_rule, 1);
	consoleplayer = 0;
	DoSetCVar(&acstest_rule, 4, false, true);
	EXPECT_EQ(*acstest_rule, 4);
}

std::string Gun(const char *name)
{
	return std::string("actor ") + name + " : Weapon { weapon.ammotype Clip weapon.ammogive 0 states {\n Ready:\n"
		"  PISG A 1\n  loop\n Select:\n  PISG A 1\n  loop\n Deselect:\n  PISG A 1\n  loop\n Fire:\n  PISG A 4\n"
		"  goto Ready\n Spawn:\n  PIST A -1\n  stop\n }\n}\n";
}

const std::string Defs =
	"actor Clip : Ammo { inventory.amount 10 inventory.maxamount 200 }\n"
	"actor Bit : BasicArmorBonus { armor.savepercent 33.335 armor.saveamount 1 armor.maxsaveamount 200 }\n"
	"actor Vest : BasicArmorPickup { armor.savepercent 50 armor.saveamount 20 }\n"
	"actor Kit : HealthPickup { health 25 inventory.maxamount 5 }\n"
	"actor Token : Inventory { inventory.maxamount 3 }\n"
	+ Gun("Fist") + Gun("Pistol") +
	"actor Hero : PlayerPawn { player.maxhealth 100 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor Imp { health 30 }\n";

class InventoryAccess : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Defs }, RoomGrid(2, 1, 256)));
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		AllSkills[0].AmmoFactor = FRACUNIT;
		AllSkills[0].ArmorFactor = FRACUNIT;
		players[0] = player_t();
		playeringame[0] = true;
		consoleplayer = 0;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("Hero", 128, 128));
		body->player = player;
		player->mo = body;
		player->health = body->health = 100;
		player->nextWeapon = WP_NOCHANGE;
	}
	void TearDown() override
	{
		AllSkills.Clear();
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	static const PClass *Class(const char *name) { return PClass::FindClass(name); }
	int Amount(const char *name)
	{
		AInventory *item = body->FindInventory(Class(name));
		return item != nullptr ? item->Amount : 0;
	}
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

// Amounts: an armour bonus saves amount times its points in one pickup, an armour pickup the same,
// any other item takes the amount itself. Nothing given counts towards the level's totals.
TEST_F(InventoryAccess, GivesAmounts)
{
	int items = level.total_items;
	DoGiveInv(body, Class("Bit"), 3);
	ABasicArmor *armor = body->FindInventory<ABasicArmor>();
	ASSERT_NE(armor, nullptr);
	EXPECT_EQ(armor->Amount, 3);
	DoGiveInv(body, Class("Vest"), 2);
	EXPECT_EQ(body->FindInventory<ABasicArmor>()->Amount, 40);
	DoGiveInv(body, Class("Clip"), 7);
	EXPECT_EQ(Amount("Clip"), 7);
	DoGiveInv(body, Class("Token"), 2);
	DoGiveInv(body, Class("Token"), 2);
	EXPECT_EQ(Amount("Token"), 3) << "held up to its maximum";
	EXPECT_EQ(level.total_items, items);
	// An actor that is no player takes items as well.
	AActor *imp = room->Place("Imp", 64, 64);
	DoGiveInv(imp, Class("Token"), 1);
	EXPECT_NE(imp->FindInventory(Class("Token")), nullptr);
}

// A weapon given to a player who holds one does not make him switch; without one, the pickup's own
// choice stands.
TEST_F(InventoryAccess, GivenWeaponsDoNotSwitch)
{
	DoGiveInv(body, Class("Pistol"), 1);
	EXPECT_EQ(player->nextWeapon, body->FindInventory(Class("Pistol"))) << "nothing held: the pickup switches";

	player->heldWeapon = static_cast<AWeapon *>(body->FindInventory(Class("Pistol")));
	player->nextWeapon = WP_NOCHANGE;
	DoGiveInv(body, Class("Fist"), 1);
	ASSERT_NE(body->FindInventory(Class("Fist")), nullptr);
	EXPECT_EQ(player->nextWeapon, WP_NOCHANGE);
}

// Using an item: the actor's item of exactly that class; a totally frozen player may still use it
// and stays frozen.
TEST_F(InventoryAccess, UsesItems)
{
	EXPECT_FALSE(DoUseInv(body, Class("Kit")));
	DoGiveInv(body, Class("Kit"), 2);
	player->health = body->health = 40;
	player->cheatFlags = CF_TOTALLYFROZEN;
	EXPECT_TRUE(DoUseInv(body, Class("Kit")));
	EXPECT_EQ(body->health, 65);
	EXPECT_EQ(Amount("Kit"), 1);
	EXPECT_EQ(player->cheatFlags, CF_TOTALLYFROZEN);
	player->cheatFlags = 0;
	player->health = body->health = 100;
	EXPECT_FALSE(DoUseInv(body, Class("Kit"))) << "nothing to heal";
	EXPECT_EQ(player->cheatFlags, 0);
	EXPECT_FALSE(DoUseInv(body, Class("Token")));
}

}

// Poison, healing, automatic use of healing items, and the kill and remove commands.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerslots.h"
#include "support/netcommands.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/startedconsole.h"

#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "gi.h"
#include "m_random.h"
#include "p_interaction.h"
#include "tables.h"

using namespace testsupport;

EXTERN_CVAR(Bool, sv_disableautohealth);
EXTERN_CVAR(Int, dmflags2);

class Poison : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom(std::vector<std::string>{
			"actor Target { +SHOOTABLE +ISMONSTER health 100 states {\n Spawn:\n  TROO A -1\n  stop\n"
			" Death:\n  TROO D -1\n  stop\n }\n}\n"
			"actor Dart { radius 4 height 4 damagetype \"Poison\" paintype \"Sting\" }\n"
			"actor Medkit : HealthPickup { health 25 inventory.maxamount 5 HealthPickup.Autouse 1 }\n"
			"actor BigMedkit : HealthPickup { health 100 inventory.maxamount 5 HealthPickup.Autouse 2 }\n"
			"actor Bandage : HealthPickup { health 10 inventory.maxamount 5 HealthPickup.Autouse 3 }\n"
			"actor Dud : HealthPickup { health 0 inventory.maxamount 5 HealthPickup.Autouse 1 }\n" }, RoomGrid(2, 2, 256)));
	}
	void TearDown() override
	{
		sv_disableautohealth = false;
		DamageRoomTest::TearDown();
	}
	AActor *MakePlayer(int slot, int health = 100, int x = 200, int y = 200)
	{
		AActor *body = PutPlayerBody(slot, "PlayerPawn", x, y);
		body->health = players[slot].health = health;
		return body;
	}
	AInventory *Give(AActor *body, const char *cls, int amount)
	{
		AInventory *item = body->GiveInventoryType(Class(cls));
		item->Amount = amount;
		return item;
	}
};

TEST_F(Poison, PoisoningAPlayer)
{
	// Each row: cheats, poison already there, amount, result, poison after.
	struct Case { uint32_t cheats; int before; int amount; bool result; int after; };
	const Case cases[] = {
		{ 0, 0, 30, true, 30 },
		{ 0, 0, 150, true, 100 },			// capped at 100
		{ 0, 90, 30, true, 100 },
		{ 0, 10, 0, true, 10 },			// nothing added, still true
		{ CF_GODMODE, 0, 30, false, 0 },
		{ CF_GODMODE2, 0, 30, false, 0 },
	};
	for (const Case &c : cases)
	{
		MakePlayer(0);
		players[0].cheatFlags = c.cheats;
		players[0].poisonCount = c.before;
		AActor *dart = Make("Dart");
		EXPECT_EQ(P_PoisonPlayer(&players[0], dart, nullptr, c.amount), c.result) << c.amount;
		EXPECT_EQ(players[0].poisonCount, c.after) << c.amount;
		players[0].cheatFlags = 0;
	}
	// The inflictor's damage and pain types are taken.
	MakePlayer(0);
	players[0].poisonCount = 0;
	P_PoisonPlayer(&players[0], Make("Dart"), nullptr, 10);
	EXPECT_EQ(players[0].poisonType, FName("Poison"));
	EXPECT_EQ(players[0].poisonPainType, FName("Sting"));

	// A teammate's poison under a team damage factor of 0: true, but nothing added.
	AActor *mate = MakePlayer(1, 100, 60, 60);
	players[0].poisonCount = 0;
	level.teamdamage = 0;
	EXPECT_TRUE(P_PoisonPlayer(&players[0], Make("Dart"), mate, 50));
	EXPECT_EQ(players[0].poisonCount, 0);
}

TEST_F(Poison, PoisonDamageSteps)
{
	AActor *body = MakePlayer(0, 10);
	P_PoisonDamage(&players[0], nullptr, 3, false);
	EXPECT_EQ(players[0].health, 7);
	EXPECT_EQ(body->health, 7);
	players[0].cheatFlags = CF_GODMODE;
	P_PoisonDamage(&players[0], nullptr, 3, false);
	EXPECT_EQ(players[0].health, 7);
	players[0].cheatFlags = CF_BUDDHA;
	P_PoisonDamage(&players[0], nullptr, 30, false);
	EXPECT_EQ(players[0].health, 1);
	players[0].cheatFlags = 0;
	P_PoisonDamage(&players[0], nullptr, 30, false);
	EXPECT_EQ(players[0].health, 0);
	EXPECT_EQ(players[0].playerState, PST_DEAD);
	// A dead body takes no more.
	P_PoisonDamage(&players[0], nullptr, 30, false);
	EXPECT_EQ(body->health, -29);
}

TEST_F(Poison, PoisoningAnActor)
{
	AActor *t = Make("Target");
	AActor *dart = Make("Dart");
	P_PoisonMobj(t, dart, dart, 5, 3, 0, NAME_Poison);
	EXPECT_EQ(t->SufferedPoisonDamage, 5);
	EXPECT_EQ(t->SufferedPoisonDuration, 3);
	EXPECT_EQ(t->SufferedPoisonPeriod, 0);
	// A negative period is the default too; additive flags add.
	dart->flags6 |= MF6_ADDITIVEPOISONDAMAGE | MF6_ADDITIVEPOISONDURATION;
	P_PoisonMobj(t, dart, dart, 5, 3, -7, NAME_Poison);
	EXPECT_EQ(t->SufferedPoisonDamage, 10);
	EXPECT_EQ(t->SufferedPoisonDuration, 6);
	EXPECT_EQ(t->SufferedPoisonPeriod, 0);
	// Invulnerable: only a FOILINVUL or POISONALWAYS inflictor poisons it.
	AActor *u = Make("Target");
	u->flags2 |= MF2_INVULNERABLE;
	AActor *plain = Make("Dart");
	P_PoisonMobj(u, plain, plain, 5, 3, 10, NAME_Poison);
	EXPECT_EQ(u->SufferedPoisonDamage, 0);
	plain->flags6 |= MF6_POISONALWAYS;
	P_PoisonMobj(u, plain, plain, 5, 3, 10, NAME_Poison);
	EXPECT_EQ(u->SufferedPoisonDamage, 5);
}

TEST_F(Poison, HealingRules)
{
	// Each row: health, amount, max, healed, health after.
	struct Case { int health; int num; int max; bool healed; int after; };
	const Case cases[] = {
		{ 50, 20, 0, true, 70 },
		{ 90, 20, 0, true, 100 },		// capped at the class maximum
		{ 90, 20, 200, true, 110 },
		{ 100, 20, 0, false, 100 },
		{ 50, 0, 0, false, 50 },		// nothing to heal
		{ 30, -50, 0, true, 50 },		// half the maximum
		{ 80, -50, 0, false, 80 },		// a percentage never lowers health
		{ 0, 20, 0, false, 0 },			// the dead are not healed
	};
	for (const Case &c : cases)
	{
		AActor *body = MakePlayer(0, c.health);
		static_cast<APlayerPawn *>(body)->MaxHealth = 100;
		EXPECT_EQ(P_GiveBody(body, c.num, c.max), c.healed) << c.health << " " << c.num;
		EXPECT_EQ(body->health, c.after) << c.health << " " << c.num;
		if (c.health > 0)
		{
			EXPECT_EQ(players[0].health, c.after);
		}
	}
}

TEST_F(Poison, LifeSavingItems)
{
	// 10 health, hit for 30, two items healing 25 on a skill with autousehealth: one is used.
	AllSkills[0].AutoUseHealth = true;
	AActor *body = MakePlayer(0, 10);
	AInventory *kit = Give(body, "Medkit", 2);
	EXPECT_EQ(P_DamageMobj(body, nullptr, nullptr, 30, NAME_None, 0), 30);
	EXPECT_EQ(kit->Amount, 1);
	EXPECT_EQ(players[0].health, 5);

	// In deathmatch without autousehealth: a large item is used, normal ones are not.
	AllSkills[0].AutoUseHealth = false;
	deathmatch = 1;
	body = MakePlayer(0, 10);
	AInventory *big = Give(body, "BigMedkit", 1);
	P_DamageMobj(body, nullptr, nullptr, 30, NAME_None, 0);
	EXPECT_EQ(players[0].health, 80);
	EXPECT_TRUE(big->ObjectFlags & OF_EuthanizeMe);

	body = MakePlayer(0, 10);
	kit = Give(body, "Medkit", 5);
	P_DamageMobj(body, nullptr, nullptr, 30, NAME_None, 0);
	EXPECT_EQ(kit->Amount, 5);
	EXPECT_EQ(players[0].playerState, PST_DEAD);

	// Outside deathmatch on such a skill nothing is used at all.
	deathmatch = 0;
	body = MakePlayer(0, 10);
	big = Give(body, "BigMedkit", 1);
	P_DamageMobj(body, nullptr, nullptr, 30, NAME_None, 0);
	EXPECT_EQ(big->Amount, 1);
	EXPECT_EQ(players[0].playerState, PST_DEAD);
}

TEST_F(Poison, ItemsThatHealNothingEndTheSearch)
{
	AllSkills[0].AutoUseHealth = true;
	AActor *body = MakePlayer(0, 10);
	AInventory *dud = Give(body, "Dud", 3);
	P_AutoUseHealth(&players[0], 21);
	EXPECT_EQ(dud->Amount, 3);
	EXPECT_EQ(players[0].health, 10);
	// Worth 0 points: the large list is then used; also empty, so nothing happens.
	P_AutoUseHealth(&players[0], 0);
	EXPECT_EQ(players[0].health, 10);
}

TEST_F(Poison, LowHealthItems)
{
	AActor *body = MakePlayer(0, 60);
	AInventory *bandage = Give(body, "Bandage", 3);
	P_DamageMobj(body, nullptr, nullptr, 30, NAME_None, 0);
	// 30 health, then bandages of 10 until at least 50.
	EXPECT_EQ(players[0].health, 50);
	EXPECT_EQ(body->health, 50);
	EXPECT_EQ(bandage->Amount, 1);

	sv_disableautohealth = true;
	body = MakePlayer(0, 60);
	bandage = Give(body, "Bandage", 3);
	P_DamageMobj(body, nullptr, nullptr, 30, NAME_None, 0);
	EXPECT_EQ(players[0].health, 30);
	EXPECT_EQ(bandage->Amount, 3);
}

TEST_F(Poison, KillAndRemoveCommands)
{
	ScopedStartedConsole started;
	EXPECT_EQ(RunConsole("remove"), "Usage: remove <actor class name>\n");
	EXPECT_EQ(RunConsole("remove a b"), "Usage: remove <actor class name>\n");

	struct Case { const char *text; std::vector<uint8_t> bytes; };
	const Case cases[] = {
		{ "kill", { 15 } },
		{ "kill MONSTERS", { 10, 19 } },
		{ "kill Target", { 50, 'T', 'a', 'r', 'g', 'e', 't', 0 } },
		{ "remove Target", { 68, 'T', 'a', 'r', 'g', 'e', 't', 0 } },
	};
	for (const Case &c : cases)
	{
		FNetCommandCapture capture;
		RunConsole(c.text);
		EXPECT_EQ(capture.Take(), c.bytes) << c.text;
	}
	// Suicide forbidden by the server: nothing is sent.
	dmflags2.ForceSet(FBaseCVar::FromInt(DF2_NOSUICIDE, CVT_Int), CVT_Int);
	{
		FNetCommandCapture capture;
		RunConsole("kill");
		EXPECT_TRUE(capture.Take().empty());
	}
	dmflags2.ForceSet(FBaseCVar::FromInt(0, CVT_Int), CVT_Int);
}

// The fourth game's story items: the upgrades and fill-ups and when they are refused, the training
// reward, the door and alarm triggers (touched and dropped), the prison pass, the ore and beacon
// used from the inventory, the scanner without a map, the programmer's fade-out and the quest
// items handed to every player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_coins.h"
#include "a_questitems.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gstrings.h"
#include "info.h"
#include "r_defs.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

// The body for players and strangers alike. Its maximum health of 100 is the base that the healing
// tests count from.
const char Hero[] = "actor Hero : PlayerPawn { radius 16 height 56 health 100 player.maxhealth 100 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";
// A rebel for the beacon when the engine's definitions have none.
// Hands out quest items by the numbers of its states.
const char Giver[] = "actor QuestGiver { states {\n Spawn:\n  TNT1 A -1\n  stop\n Give5:\n  TNT1 A 0 A_GiveQuestItem(5)\n  stop\n"
	" Give16:\n  TNT1 A 0 A_GiveQuestItem(16)\n  stop\n Give0:\n  TNT1 A 0 A_GiveQuestItem(0)\n  stop\n"
	" Give32:\n  TNT1 A 0 A_GiveQuestItem(32)\n  stop\n }\n}\n";
// What the rebel a beacon calls fights: a monster of no side.
const char BeaconEnemy[] = "actor BeaconEnemy { monster health 50 radius 16 height 56 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n";
// SetUp adds this only when the engine's definitions lack a Rebel1. It has a See state because the
// beacon test expects the called rebel to stand in one.
const char Rebel[] = "actor Rebel1 { health 60 radius 20 height 56 +SOLID +SHOOTABLE states {\n Spawn:\n  HMN1 A -1\n  stop\n See:\n  HMN1 B -1\n  stop\n }\n}\n";

// Sector 0 the room, sector 1 a shut door tagged 222, sector 2 one tagged 224, sector 3 an open
// door tagged 223 (closed), all side by side.
MapBuilder DoorRow()
{
	// The callback gets each cell's number in the row, which is also the sector number the tests
	// pass to Moving.
	return RoomGrid(4, 1, 256, [](int i)
	{
		MapSector s;
		// The tagged sectors start with their ceiling at 0, so opening one has to set the ceiling
		// in motion, and that is what Moving looks for.
		if (i == 1) { s.ceiling = 0; s.tag = 222; }
		if (i == 2) { s.ceiling = 0; s.tag = 224; }
		if (i == 3) { s.ceiling = 0; s.tag = 223; }
		return s;
	});
}

// Each test starts with one player, in slot 0, standing in sector 0 of the door row. Items are
// made fresh and touched, used or dropped through their own virtual methods, and the results are
// read from the player's body, the sectors and the console.
class QuestItems : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		std::vector<std::string> defs{ Hero, Giver, BeaconEnemy };
		{
			// The engine's definitions are loaded once just to ask whether Rebel1 exists. The
			// inner block lets go of that result before the room is loaded with the final list.
			LoadedDefinitions engine = LoadDefinitions(std::vector<std::string>{});
			ASSERT_TRUE(engine.ok) << engine.error;
			if (Class("Rebel1") == nullptr) defs.push_back(Rebel);
		}
		// A failed ASSERT inside a helper returns only from that helper. The wrapper makes SetUp
		// stop too, before it touches a room that did not load.
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom(defs, DoorRow()));
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		// The alarm test depends on this: slot 0 is the player who reads the messages, slot 1 is
		// not.
		consoleplayer = 0;
		body = AddPlayer(0, 128);
		// The skill, the pending game action and the map flag are globals that tests here change
		// or may change, so each test starts from known values.
		gameskill = 2;
		gameaction = ga_nothing;
		level.flags2 &= ~LEVEL2_ALLMAP;
	}
	void TearDown() override
	{
		// The slots point at actors of the room, so they are emptied before the base class cleans
		// up.
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		gameaction = ga_nothing;
		DamageRoomTest::TearDown();
	}
	// Body and slot must point at each other, and health is kept in both, so both are set to 100.
	// Calling it with another slot adds a second player to the same game.
	AActor *AddPlayer(int slot, int x)
	{
		playeringame[slot] = true;
		player_t *player = &players[slot];
		AActor *mo = room->Place("Hero", x, 128);
		mo->player = player;
		player->mo = static_cast<APlayerPawn *>(mo);
		player->health = mo->health = 100;
		player->nextWeapon = WP_NOCHANGE;
		player->camera = mo;
		return mo;
	}
	// Returns whether the item was taken. Each call makes a new item, so a refusal never affects a
	// later touch.
	bool Touch(const char *cls, AActor *toucher = nullptr)
	{
		AInventory *item = static_cast<AInventory *>(Make(cls));
		return item->CallTryPickup(toucher != nullptr ? toucher : body);
	}
	// Calls an action function by name without going through a state. It passes no parameters, so
	// it suits only actions that take none.
	static void Run(AActor *self, const char *action, FState *state = nullptr)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, state != nullptr ? state : self->state, 0, nullptr);
	}
	// A mover hangs on the sector from the moment the door is triggered, so no tic has to pass
	// before asking.
	static bool Moving(int sector)
	{
		return sectors[sector].ceilingdata != nullptr;
	}
	AActor *body = nullptr;
};

TEST_F(QuestItems, AccuracyUpgradeIsRefusedAtOneHundred)
{
	struct Case { int before; bool taken; int after; };
	// The limit is checked before the gain is added: 95 is still below 100 and ends at 105, while
	// 100 itself is refused.
	for (const Case &c : { Case{ 0, true, 10 }, Case{ 95, true, 105 }, Case{ 100, false, 100 }, Case{ 120, false, 120 } })
	{
		body->accuracy = c.before;
		EXPECT_EQ(Touch("UpgradeAccuracy"), c.taken) << c.before;
		EXPECT_EQ(body->accuracy, c.after) << c.before;
	}
	// This Hero has no player behind it, unlike the fixture's body.
	AActor *stranger = Make("Hero");
	EXPECT_FALSE(Touch("UpgradeAccuracy", stranger)) << "only a player's body improves";
}

TEST_F(QuestItems, StaminaUpgradeRaisesTheCapAndHealsFully)
{
	body->health = players[0].health = 30;
	// Only 5 short of the maximum, so the cap decides the result. The healing uses the raised
	// value: 100 health plus 100 stamina gives 200, where the old stamina would give 195.
	body->stamina = 95;
	EXPECT_TRUE(Touch("UpgradeStamina"));
	EXPECT_EQ(body->stamina, 100) << "capped at the item's maximum";
	EXPECT_EQ(body->health, 200) << "full health counts the stamina";
	EXPECT_FALSE(Touch("UpgradeStamina", Make("Hero")));
}

TEST_F(QuestItems, HealthFillupFillsToTheSkillsShare)
{
	struct Case { int skill; int before; bool taken; int after; };
	// Skill 2 fills to 50, skill 1 to 75, skills 0 and 4 to 100, and numbers outside the skills
	// also to 100. Health at or above the share refuses the item and is never lowered, as with 50
	// and 70 at skill 2.
	const Case cases[] = {
		{ 2, 20, true, 50 }, { 2, 50, false, 50 }, { 2, 70, false, 70 }, { 1, 20, true, 75 }, { 0, 20, true, 100 },
		{ 4, 99, true, 100 }, { 9, 20, true, 100 }, { -3, 20, true, 100 },
	};
	for (const Case &c : cases)
	{
		gameskill = c.skill;
		body->health = players[0].health = c.before;
		EXPECT_EQ(Touch("HealthFillup"), c.taken) << c.skill << " " << c.before;
		EXPECT_EQ(body->health, c.after) << c.skill << " " << c.before;
	}
}

TEST_F(QuestItems, TrainingPaysByAccuracy)
{
	body->accuracy = 20;
	EXPECT_TRUE(Touch("HealthTraining"));
	ASSERT_NE(body->FindInventory(Class("GunTraining")), nullptr);
	// The hero carried no coins before, so the whole amount is the reward for an accuracy of 20.
	AInventory *purse = body->FindInventory(RUNTIME_CLASS(ACoin));
	ASSERT_NE(purse, nullptr);
	EXPECT_EQ(purse->Amount, 400);
}

TEST_F(QuestItems, DoorTriggersWhenTouchedAndWhenDropped)
{
	EXPECT_TRUE(Touch("OpenDoor222"));
	EXPECT_TRUE(Moving(1));
	// Checked before the second trigger is touched, to show that the first moved only the door
	// with its own tag.
	EXPECT_FALSE(Moving(2));
	EXPECT_TRUE(Touch("OpenDoor224"));
	EXPECT_TRUE(Moving(2));

	// The prison pass: taken, opens 223 and gives quest item 10.
	EXPECT_TRUE(Touch("PrisonPass"));
	EXPECT_TRUE(Moving(3));
	EXPECT_NE(body->FindInventory(Class("PrisonPass")), nullptr);
	EXPECT_NE(body->FindInventory(Class("QuestItem10")), nullptr);
}

TEST_F(QuestItems, DroppedAlarmsWakeTheTargetsSectorAndTellTheConsolePlayer)
{
	// The dropper is a body without a player. The alarm concerns its target, not the dropper
	// itself.
	AActor *guard = Make("Hero");
	guard->target = body;
	struct Case { const char *cls; const char *message; };
	for (const Case &c : { Case{ "CloseDoor222", "You're dead!  You set off the alarm.\n" },
		Case{ "RaiseAlarm", "You Fool!  You've set off the alarm.\n" } })
	{
		// Cleared in each round, so the second item cannot pass on the sound target the first one
		// left.
		sectors[0].SoundTarget = nullptr;
		AInventory *item = static_cast<AInventory *>(Make(c.cls));
		bool consumed = false;
		std::string out = CaptureConsole([&] { consumed = item->SpecialDropAction(guard); });
		EXPECT_TRUE(consumed) << c.cls;
		EXPECT_NE(out.find(c.message), std::string::npos) << c.cls << out;
		EXPECT_EQ(sectors[body->Sector - sectors].SoundTarget, body) << c.cls;
		// A destroyed object is only marked at first, so its flag can still be read here.
		EXPECT_TRUE(item->ObjectFlags & OF_EuthanizeMe) << c.cls;
	}
	// Another player's target: the alarm goes off quietly.
	AActor *other = AddPlayer(1, 200);
	// Slot 1 is not the console player, so the same drop must print nothing about the alarm.
	guard->target = other;
	AInventory *item = static_cast<AInventory *>(Make("RaiseAlarm"));
	std::string out = CaptureConsole([&] { item->SpecialDropAction(guard); });
	EXPECT_EQ(out.find("alarm"), std::string::npos) << out;
}

TEST_F(QuestItems, OreIsDroppedOneAtATime)
{
	ASSERT_TRUE(Touch("DegninOre"));
	AInventory *ore = body->FindInventory(Class("DegninOre"));
	ore->Amount = 3;
	EXPECT_FALSE(ore->Use(true)) << "never used by picking it up";
	EXPECT_TRUE(ore->Use(false));
	EXPECT_EQ(ore->Amount, 3) << "the use itself takes the unit the drop paid with";
	// UseInventory calls Use and takes one unit when that succeeds: 3 becomes 2. The direct call
	// above dropped an ore without taking one.
	EXPECT_TRUE(body->UseInventory(ore));
	EXPECT_EQ(ore->Amount, 2);
	int lying = 0;
	TThinkerIterator<AInventory> it;
	AInventory *item;
	while ((item = it.Next()) != nullptr)
	{
		// An item without an owner lies in the world, which leaves out the stack still carried.
		if (item->GetClass() == Class("DegninOre") && item->Owner == nullptr)
		{
			++lying;
			EXPECT_EQ(item->Amount, 1);
		}
	}
	// One from the direct Use and one from UseInventory.
	EXPECT_EQ(lying, 2);
}

TEST_F(QuestItems, ScannerNeedsTheMap)
{
	ASSERT_TRUE(Touch("Scanner"));
	AInventory *scanner = body->FindInventory(Class("Scanner"));
	ASSERT_NE(scanner, nullptr);
	EXPECT_FALSE(scanner->Use(false));
	EXPECT_EQ(body->FindInventory(Class("PowerScanner")), nullptr);
	level.flags2 |= LEVEL2_ALLMAP;
	EXPECT_TRUE(scanner->Use(false));
	EXPECT_NE(body->FindInventory(Class("PowerScanner")), nullptr);
	level.flags2 &= ~LEVEL2_ALLMAP;
}

TEST_F(QuestItems, BeaconCallsOneRebelATicUntilSpent)
{
	ASSERT_TRUE(Touch("TeleporterBeacon"));
	AInventory *held = body->FindInventory(Class("TeleporterBeacon"));
	ASSERT_TRUE(held->Use(false));
	EXPECT_EQ(held->Amount, 1) << "one beacon thrown";
	AInventory *beacon = nullptr;
	TThinkerIterator<AInventory> it;
	AInventory *item;
	while ((item = it.Next()) != nullptr)
	{
		// The thrown beacon is told from the carried one by having no owner.
		if (item->GetClass() == Class("TeleporterBeacon") && item->Owner == nullptr) beacon = item;
	}
	ASSERT_NE(beacon, nullptr);
	EXPECT_EQ(beacon->target, body);
	EXPECT_EQ(beacon->state, beacon->FindState("Drop"));

	// Thrown clear of its owner, as its flight takes it.
	beacon->SetOrigin(200 * FRACUNIT, 210 * FRACUNIT, 0);
	AActor *enemy = Make("BeaconEnemy");
	enemy->SetOrigin(40 * FRACUNIT, 40 * FRACUNIT, 0);
	// The rebel takes over the target of the beacon's owner, so the owner needs one before the
	// call.
	body->target = enemy;
	// The beacon's health counts the rebels it can still call and drops by one for each that
	// arrives.
	int health = beacon->health;
	Run(beacon, "A_Beacon");
	AActor *rebel = nullptr;
	TThinkerIterator<AActor> ri;
	AActor *mo;
	while ((mo = ri.Next()) != nullptr)
	{
		if (mo->GetClass() == Class("Rebel1")) rebel = mo;
	}
	ASSERT_NE(rebel, nullptr);
	// The rebel's first chase step, run as it enters its see state, may count the threshold down once.
	EXPECT_GE(rebel->threshold, 99);
	EXPECT_TRUE(rebel->flags4 & MF4_INCOMBAT);
	EXPECT_EQ(rebel->heardActor, body);
	// The number is the player's slot plus one, so slot 0 gives 1 and 0 can mean no player.
	EXPECT_EQ(rebel->FriendPlayer, 1);
	EXPECT_EQ(rebel->target, enemy);
	EXPECT_EQ(rebel->state, rebel->SeeState);
	EXPECT_EQ(beacon->health, health - 1);
	// Without this flag the working beacon can no longer be picked up.
	EXPECT_FALSE(beacon->flags & MF_SPECIAL);

	// Where a rebel cannot stand, none comes and the beacon keeps its health.
	beacon->SetOrigin(body->x, body->y, body->z);
	// With the first rebel gone, it is the owner's body on the same spot that blocks the next one.
	rebel->Destroy();
	int before = beacon->health;
	Run(beacon, "A_Beacon");
	EXPECT_EQ(beacon->health, before);
}

TEST_F(QuestItems, ProgrammersDeathFadesOutEndsTheLevelAndLightensAgain)
{
	AInventory *ender = static_cast<AInventory *>(Make("ProgLevelEnder"));
	int tics = 0;
	// The second special turns nonzero when the fade-out is complete. The limit of 100 keeps a
	// broken fade from looping forever.
	while (ender->special2 == 0 && tics < 100)
	{
		ender->Tick();
		++tics;
	}
	EXPECT_EQ(tics, 22);
	EXPECT_EQ(ender->GetBlend().GetAlpha(), 255);
	EXPECT_EQ(ender->GetBlend().GetRed(), 0);
	ender->Tick();
	EXPECT_EQ(ender->special1, 252);
	// The blend falls by 3 a tic: 255 became 252 above, and 83 tics more take off 249, leaving 3.
	// The tic after that uses up the rest and removes the item.
	for (int i = 0; i < 83; ++i) ender->Tick();
	EXPECT_EQ(ender->special1, 3);
	EXPECT_FALSE(ender->ObjectFlags & OF_EuthanizeMe);
	ender->Tick();
	EXPECT_TRUE(ender->ObjectFlags & OF_EuthanizeMe);
}

TEST_F(QuestItems, QuestItemsGoToEveryPlayer)
{
	AActor *second = AddPlayer(1, 200);
	AActor *giver = Make("QuestGiver");
	// Runs the action of the labelled state directly and returns what it printed to the console.
	auto give = [&](const char *label)
	{
		FState *state = giver->FindState(label);
		EXPECT_NE(state, nullptr) << label;
		return CaptureConsole([&] { state->CallAction(giver, giver); });
	};
	// A number without a text gives the items silently.
	GStrings.SetString("TXT_QUEST_16", "The converter is gone.");
	std::string out = give("Give5");
	EXPECT_NE(body->FindInventory(Class("QuestItem5")), nullptr);
	EXPECT_NE(second->FindInventory(Class("QuestItem5")), nullptr);
	EXPECT_EQ(out.find("converter"), std::string::npos) << out;
	out = give("Give16");
	EXPECT_NE(body->FindInventory(Class("QuestItem16")), nullptr);
	EXPECT_NE(second->FindInventory(Class("QuestItem16")), nullptr);
	EXPECT_STREQ(P_QuestItemText(16), "The converter is gone.");
	EXPECT_EQ(P_QuestItemText(5), nullptr) << "no fallback to the key";

	// Numbers outside the table give nothing.
	int before = 0;
	// The whole inventory chain is counted, so an item of any class given by mistake would show.
	for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory) ++before;
	give("Give0");
	give("Give32");
	int after = 0;
	for (AInventory *item = body->Inventory; item != nullptr; item = item->Inventory) ++after;
	EXPECT_EQ(after, before);
	EXPECT_FALSE(P_GiveQuestItem(body, 0));
	EXPECT_FALSE(P_GiveQuestItem(body, 32));
	// The highest valid number; 0 and 32 lie just outside the range.
	ASSERT_TRUE(P_GiveQuestItem(body, 31));
	EXPECT_NE(body->FindInventory(Class("QuestItem31")), nullptr);
	for (int n = 1; n <= 31; ++n)
	{
		// The table counts from 0 and the items from 1, so entry 0 holds QuestItem1 and entry 30
		// holds QuestItem31. The next line reads through the pointer, so a missing entry has to
		// stop the test here.
		ASSERT_NE(QuestItemClasses[n - 1], nullptr) << n;
		EXPECT_STREQ(QuestItemClasses[n - 1]->TypeName.GetChars(), ("QuestItem" + std::to_string(n)).c_str());
	}
}

}

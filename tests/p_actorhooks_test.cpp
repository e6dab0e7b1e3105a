// The victim's damage hook, the gib threshold and raising corpses.

#include <gtest/gtest.h>

#include <memory>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "dthinker.h"
#include "g_level.h"
#include "gi.h"
#include "m_random.h"

using namespace testsupport;

// Each test gets newly loaded definitions and its own room, and calls the actor methods directly
// instead of running the game.
class ActorHooks : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// FireOnly has no plain Death, only Death.Fire, so most damage types find no state there.
		// Freezable inherits that and adds just the generic freeze death. In Plain, only the
		// second death frame is marked canraise.
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Plain { +ISMONSTER +COUNTKILL health 40 states {\n Spawn:\n  TROO A -1\n  stop\n"
			" Death:\n  TROO B 5\n  TROO C -1 canraise\n  stop\n Raise:\n  TROO D 5\n  stop\n }\n}\n"
			"actor FireOnly { +ISMONSTER health 40 gibhealth 100 states {\n Spawn:\n  TROO A -1\n  stop\n"
			" Death.Fire:\n  TROO B -1\n  stop\n }\n}\n"
			"actor Freezable : FireOnly { states {\n GenericFreezeDeath:\n  TROO E -1\n  stop\n }\n}\n" });
		// A failed assertion here skips the test body but not TearDown, which may then find room
		// still null.
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 256));
		ASSERT_TRUE(room->ok);
	}
	void TearDown() override
	{
		// The actors stand in the room's level, so they are destroyed before it is.
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	AActor *Make(const char *cls)
	{
		return AActor::StaticSpawn(Class(cls), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(ActorHooks, OnlyDamageWithADeathCanKill)
{
	struct Case { const char *cls; const char *type; int taken; };
	// taken is the hook's return value: the 10 points passed in, or -1 when the damage is refused.
	const Case cases[] = {
		{ "Plain", "Bullet", 10 },			// a plain Death takes everything
		{ "FireOnly", "Fire", 10 },
		{ "FireOnly", "Bullet", -1 },
		{ "FireOnly", "Massacre", 10 },
		{ "FireOnly", "Ice", -1 },			// no freeze death of its own or generic
		{ "Freezable", "Ice", 10 },			// the generic freeze death serves monsters
	};
	for (const Case &c : cases)
	{
		AActor *a = Make(c.cls);
		EXPECT_EQ(a->TakeSpecialDamage(nullptr, nullptr, 10, FName(c.type)), c.taken) << c.cls << " " << c.type;
	}
	// The inflictor's death type replaces the damage type.
	AActor *victim = Make("FireOnly");
	AActor *inflictor = Make("Plain");
	inflictor->DeathType = FName("Fire");
	// The table above refuses Bullet for this class, so getting 10 back shows that the inflictor's
	// Fire was used.
	EXPECT_EQ(victim->TakeSpecialDamage(inflictor, nullptr, 10, FName("Bullet")), 10);
}

TEST_F(ActorHooks, GibHealthIsNeverPositive)
{
	gameinfo.GibFactor = FRACUNIT;
	// Without a gibhealth of its own, the threshold is the negated health scaled by GibFactor: 40
	// gives -40 at a factor of 1 and -20 at one half.
	EXPECT_EQ(Make("Plain")->GibHealth(), -40);
	EXPECT_EQ(Make("FireOnly")->GibHealth(), -100);
	gameinfo.GibFactor = FRACUNIT / 2;
	EXPECT_EQ(Make("Plain")->GibHealth(), -20);
}

TEST_F(ActorHooks, CorpsesRiseOnlyWhenTheyMay)
{
	AActor *a = Make("Plain");
	EXPECT_EQ(a->GetRaiseState(), nullptr);		// not a corpse
	a->flags |= MF_CORPSE;
	a->SetState(a->FindState(NAME_Death));
	EXPECT_EQ(a->GetRaiseState(), nullptr);		// still falling, and that frame cannot rise
	// Steps by hand to the endless canraise frame.
	a->SetState(a->state->GetNextState());
	EXPECT_EQ(a->GetRaiseState(), a->FindState(NAME_Raise));

	// Puts the actor in a dead monster's condition, with a non-null target, so each check after
	// Revive sees a value that had to change.
	level.total_monsters = 0;
	a->health = 0;
	a->flags &= ~(MF_SHOOTABLE | MF_COUNTKILL);
	a->target = a;
	a->Revive();
	EXPECT_EQ(a->health, 40);
	EXPECT_TRUE(a->flags & MF_COUNTKILL);
	EXPECT_FALSE(a->flags & MF_CORPSE);
	EXPECT_EQ(a->target, nullptr);
	EXPECT_EQ(level.total_monsters, 1);
}

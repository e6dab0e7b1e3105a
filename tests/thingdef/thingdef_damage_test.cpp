// Hurting, healing, killing, removing, raising and respawning actors by relation, with the class and
// species filters, the health setters and the argument countdown.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

// Checks functions that hurt, heal, kill, remove, raise or respawn actors, by sending a boss into
// a labelled state and reading the result off the actors around it. The definitions give the boss
// one state per call to be tested, with its parameters fixed in the text, so a test picks a call
// by its label. Entering the state runs the call at once, and no test advances the game clock. Who
// is affected follows from the target and master pointers, which each test sets before it runs a
// label.
const char Definitions[] =
	"actor Kid { Radius 8 Height 16 Health 100 +SHOOTABLE +ISMONSTER states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 B -1\n  stop\n Raise:\n  TNT1 C 1\n  goto Spawn\n }\n}\n"
	"actor SubKid : Kid { }\n"
	"actor Sturdy : Kid { +SOLID +NOTELEFRAG }\n"
	"actor Decoration { Radius 8 Height 16 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Dart { Projectile Radius 4 Height 4 Speed 5 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 D 5\n  stop\n }\n}\n"
	"actor Boss : Kid { Health 200 +SOLID states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n"
	" HealSelf:\n  TNT1 A 5 A_DamageSelf(-20)\n  TNT1 A -1\n  stop\n"
	" NoDamage:\n  TNT1 A 5 A_DamageSelf(0)\n  TNT1 A -1\n  stop\n"
	" KillTarget:\n  TNT1 A 5 A_DamageTarget(1, \"none\", DMSS_KILL)\n  TNT1 A -1\n  stop\n"
	" KillTargetHuge:\n  TNT1 A 5 A_DamageTarget(2147483647, \"none\", DMSS_KILL)\n  TNT1 A -1\n  stop\n"
	" KillTargetFoil:\n  TNT1 A 5 A_DamageTarget(1, \"none\", DMSS_KILL | DMSS_FOILINVUL)\n  TNT1 A -1\n  stop\n"
	" HurtButKid:\n  TNT1 A 5 A_DamageChildren(10, \"none\", DMSS_EXFILTER, \"Kid\")\n  TNT1 A -1\n  stop\n"
	" HurtOnlyKid:\n  TNT1 A 5 A_DamageChildren(10, \"none\", 0, \"Kid\")\n  TNT1 A -1\n  stop\n"
	" KillKids:\n  TNT1 A 5 A_KillChildren\n  TNT1 A -1\n  stop\n"
	" KillSiblings:\n  TNT1 A 5 A_KillSiblings\n  TNT1 A -1\n  stop\n"
	" Defuse:\n  TNT1 A 5 A_KillMaster(\"none\", KILS_KILLMISSILES | KILS_NOMONSTERS)\n  TNT1 A -1\n  stop\n"
	" RemoveDead:\n  TNT1 A 5 A_RemoveChildren\n  TNT1 A -1\n  stop\n"
	" RemoveAll:\n  TNT1 A 5 A_RemoveChildren(true)\n  TNT1 A -1\n  stop\n"
	" Remove0:\n  TNT1 A 5 A_Remove(AAPTR_TARGET)\n  TNT1 A -1\n  stop\n"
	" RemoveMisc:\n  TNT1 A 5 A_Remove(AAPTR_TARGET, RMVF_MISC)\n  TNT1 A -1\n  stop\n"
	" RemoveAny:\n  TNT1 A 5 A_Remove(AAPTR_TARGET, RMVF_EVERYTHING)\n  TNT1 A -1\n  stop\n"
	" Raise:\n  TNT1 A 5 A_RaiseChildren\n  TNT1 A -1\n  stop\n"
	" Health0:\n  TNT1 A 5 A_SetHealth(0, AAPTR_TARGET)\n  TNT1 A -1\n  stop\n"
	" Reset:\n  TNT1 A 5 A_ResetHealth(AAPTR_TARGET)\n  TNT1 A -1\n  stop\n"
	" Count:\n  TNT1 A 1 A_CountdownArg(0, \"Counted\")\n  loop\n"
	" Counted:\n  TNT1 E -1\n  stop\n"
	" Respawn:\n  TNT1 A 5 A_Respawn(0)\n  TNT1 A -1\n  stop\n"
	" RespawnFrag:\n  TNT1 A 5 A_Respawn(RSF_TELEFRAG)\n  TNT1 A -1\n  stop\n"
	" }\n}\n";

class Relations : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		// A fatal failure while loading ends the setup here, so no actor is placed in a room that
		// did not load.
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Definitions }, RoomGrid(1, 1, 1024)));
		R_InitTables();
		AllSkills.Clear();
		// Exactly one default-built skill is in the list during a test, and TearDown empties it
		// again before the base class cleans up.
		AllSkills.Push(FSkillInfo());
		boss = Make("Boss", 500, 500);
	}
	void TearDown() override
	{
		AllSkills.Clear();
		PlayRoomTest::TearDown();
	}
	// Gives null when the actor could not be placed. Otherwise the actor has entered its spawn
	// state before the test touches it.
	AActor *Make(const char *cls, double x, double y)
	{
		AActor *a = room->Place(cls, x, y);
		if (a != nullptr) a->SetState(a->SpawnState);
		return a;
	}
	// The master pointer alone makes the actor a child of the boss; one from plain Make has no
	// such tie and serves as a stranger.
	AActor *Kid(const char *cls, double x)
	{
		AActor *k = Make(cls, x, 200);
		k->master = boss;
		return k;
	}
	// The action runs inside SetState, so its effect can be checked on the next line. The label
	// must exist on the boss's class.
	void Run(const char *label)
	{
		boss->SetState(boss->FindState(FName(label)));
	}
	static bool Gone(AActor *a)
	{
		// Destroyed actors are only marked until the collector frees them, so read this right
		// after the removal, while the pointer still leads to the object.
		return (a->ObjectFlags & OF_EuthanizeMe) != 0;
	}
	AActor *boss = nullptr;
};

TEST_F(Relations, NegativeDamageHealsUpToTheMaximum)
{
	struct Case { int before, after; };
	// Each run heals 20 and stops at the boss's Health of 200: 50 gives 70, 190 would give 210 but
	// ends at 200, and 200 stays.
	const Case cases[] = { { 50, 70 }, { 190, 200 }, { 200, 200 } };
	for (const Case &c : cases)
	{
		boss->health = c.before;
		Run("HealSelf");
		EXPECT_EQ(boss->health, c.after) << c.before;
	}
	// Zero damage must neither hurt nor heal, so the health stays at 50.
	boss->health = 50;
	Run("NoDamage");
	EXPECT_EQ(boss->health, 50);
}

// The kill flag deals the target's health and more, even on top of the largest amount;
// invulnerability spares it unless foiled.
TEST_F(Relations, KillDamageAndInvulnerability)
{
	struct Case { const char *label; bool invulnerable; bool dies; };
	// In the last row the amount is already the largest int, 2147483647. Adding the victim's 100
	// health with plain int arithmetic would overflow, so this row proves that the total stays
	// lethal.
	const Case cases[] = {
		{ "KillTarget", false, true }, { "KillTarget", true, false }, { "KillTargetFoil", true, true },
		{ "KillTargetHuge", false, true },
	};
	for (const Case &c : cases)
	{
		// Each row needs a fresh victim, since an earlier row may have killed or protected the
		// last one.
		AActor *victim = Make("Kid", 100, 100);
		if (c.invulnerable) victim->flags2 |= MF2_INVULNERABLE;
		boss->target = victim;
		Run(c.label);
		EXPECT_EQ(victim->health <= 0, c.dies) << c.label << (c.invulnerable ? " invulnerable" : "");
	}
}

// Excluding a class spares exactly that class, not its subclasses; including it hits only it.
TEST_F(Relations, ClassFiltersMatchTheExactClass)
{
	AActor *kid = Kid("Kid", 100);
	AActor *sub = Kid("SubKid", 200);
	AActor *stranger = Make("Kid", 300, 300);
	// Health carries over between the two runs. Here the subclass drops from 100 to 90 and the kid
	// keeps 100; the second run takes the kid to 90 and leaves the subclass at 90.
	Run("HurtButKid");
	EXPECT_EQ(kid->health, 100);
	EXPECT_EQ(sub->health, 90);
	Run("HurtOnlyKid");
	EXPECT_EQ(kid->health, 90);
	EXPECT_EQ(sub->health, 90);
	EXPECT_EQ(stranger->health, 100);
}

// The kill always gets through invulnerability and buddha.
TEST_F(Relations, KillingChildrenIgnoresInvulnerabilityAndBuddha)
{
	AActor *a = Kid("Kid", 100);
	AActor *b = Kid("Kid", 200);
	// The protections sit on separate children, so each is shown to fail by itself.
	a->flags2 |= MF2_INVULNERABLE;
	b->flags7 |= MF7_BUDDHA;
	Run("KillKids");
	EXPECT_LE(a->health, 0);
	EXPECT_LE(b->health, 0);
}

// Siblings share self's master; self is not its own sibling.
TEST_F(Relations, SiblingsShareTheMaster)
{
	AActor *parent = Make("Kid", 800, 800);
	boss->master = parent;
	AActor *sibling = Make("Kid", 100, 100);
	sibling->master = parent;
	AActor *other = Make("Kid", 200, 100);
	Run("KillSiblings");
	EXPECT_LE(sibling->health, 0);
	EXPECT_GT(other->health, 0);
	// The boss has the same master as the sibling, so matching on the master alone would kill it
	// too.
	EXPECT_GT(boss->health, 0);
	EXPECT_GT(parent->health, 0);
}

// A missile master explodes without damage with the missile and no-damage flags.
TEST_F(Relations, MissileMastersExplodeWithoutDamage)
{
	AActor *dart = Make("Dart", 100, 100);
	boss->master = dart;
	// The Dart definition sets no health, so the value is read beforehand and compared afterwards.
	int health = dart->health;
	Run("Defuse");
	EXPECT_EQ(dart->state, dart->FindState(NAME_Death));
	EXPECT_EQ(dart->health, health);
}

TEST_F(Relations, RemovingChildrenTakesTheDeadOrAll)
{
	AActor *living = Kid("Kid", 100);
	AActor *dead = Kid("Kid", 200);
	// Only the health is changed; the child never enters its death state, so zero health is enough
	// to count as dead.
	dead->health = 0;
	Run("RemoveDead");
	EXPECT_FALSE(Gone(living));
	EXPECT_TRUE(Gone(dead));
	Run("RemoveAll");
	EXPECT_TRUE(Gone(living));
}

// Removal by flags: flags 0 take monsters only, the misc flag decorations, everything anything.
TEST_F(Relations, RemovalFlagsChooseTheKinds)
{
	struct Case { const char *label; const char *victim; bool removed; };
	// Kid is flagged as a monster, Dart is a projectile and Decoration is neither, which gives one
	// victim of each kind.
	const Case cases[] = {
		{ "Remove0", "Decoration", false }, { "Remove0", "Kid", true },
		{ "RemoveMisc", "Decoration", true }, { "RemoveAny", "Decoration", true }, { "RemoveAny", "Dart", true },
		{ "Remove0", "Dart", false },
	};
	for (const Case &c : cases)
	{
		AActor *victim = Make(c.victim, 100, 100);
		boss->target = victim;
		Run(c.label);
		EXPECT_EQ(Gone(victim), c.removed) << c.label << " " << c.victim;
	}
}

TEST_F(Relations, DeadChildrenAreRaised)
{
	AActor *kid = Kid("Kid", 100);
	// Builds the corpse by hand: no health, the corpse flag, the death state, and tics of -1,
	// meaning a state that never runs out, as for a body at rest.
	kid->health = 0;
	kid->flags |= MF_CORPSE;
	kid->SetState(kid->FindState(NAME_Death));
	kid->tics = -1;
	Run("Raise");
	EXPECT_GT(kid->health, 0);
}

TEST_F(Relations, HealthSettersKeepALivingValue)
{
	AActor *kid = Make("Kid", 100, 100);
	boss->target = kid;
	// A request for 0 is raised to 1, so the setter cannot kill. The reset then starts from 1, and
	// reaching 100 shows that the class's health came back.
	Run("Health0");
	EXPECT_EQ(kid->health, 1);
	Run("Reset");
	EXPECT_EQ(kid->health, 100);
}

// A countdown from 2 acts on the third call.
TEST_F(Relations, CountdownActsWhenTheArgumentRunsOut)
{
	// The argument goes from 2 to 1 on the first call and from 1 to 0 on the second; the third
	// finds 0 and jumps.
	boss->args[0] = 2;
	// The jump to the label is the outcome for an actor that is not shootable; a shootable one
	// would be killed instead.
	boss->flags &= ~MF_SHOOTABLE;
	FState *counted = boss->FindState(FName("Counted"));
	Run("Count");
	EXPECT_NE(boss->state, counted);
	boss->SetState(boss->FindState(FName("Count")));
	EXPECT_NE(boss->state, counted);
	boss->SetState(boss->FindState(FName("Count")));
	EXPECT_EQ(boss->state, counted);
}

// Without telefrag, an actor on the spot stops the respawn and leaves the respawner non-solid.
TEST_F(Relations, RespawnNeedsAFreeSpot)
{
	boss->health = 0;
	boss->flags &= ~MF_SOLID;
	// The boss respawns on its map spot, where the blocker stands.
	boss->OriginPos[0] = 500 << FRACBITS;
	boss->OriginPos[1] = 500 << FRACBITS;
	boss->OriginPos[2] = 0;
	// The blocker is a second Boss because that class is solid; a plain Kid is not and would not
	// hold the spot.
	AActor *blocker = Make("Boss", 500, 500);
	ASSERT_NE(blocker, nullptr);
	Run("Respawn");
	EXPECT_FALSE(boss->flags & MF_SOLID);
	EXPECT_EQ(boss->health, 0);

	// The failed attempt left the boss dead and non-solid, so the same label can be run again once
	// the spot is free.
	blocker->Destroy();
	Run("Respawn");
	EXPECT_TRUE(boss->flags & MF_SOLID);
	EXPECT_EQ(boss->health, 200);
	// A successful respawn changes the state from within the action, so the boss ends in its spawn
	// state and not in the one Run entered.
	EXPECT_EQ(boss->state, boss->SpawnState);
}

// With telefrag, an ordinary actor on the spot dies and the respawn goes ahead; one that cannot be
// telefragged still holds the spot, and the respawner stays dead and non-solid.
TEST_F(Relations, TelefragRespawnNeedsASpotItCanClaim)
{
	boss->health = 0;
	boss->flags &= ~MF_SOLID;
	// Origins are 16.16 fixed point, so 500 map units are stored as 500 * 65536 = 32768000, while
	// Make takes plain map units.
	boss->OriginPos[0] = 500 << FRACBITS;
	boss->OriginPos[1] = 500 << FRACBITS;
	boss->OriginPos[2] = 0;
	AActor *sturdy = Make("Sturdy", 500, 500);
	ASSERT_NE(sturdy, nullptr);
	Run("RespawnFrag");
	EXPECT_FALSE(boss->flags & MF_SOLID);
	EXPECT_EQ(boss->health, 0);
	// The refused telefrag must not cost the blocker any health either.
	EXPECT_EQ(sturdy->health, 100);

	// The sturdy actor has to go first, or it would still hold the spot and hide what happens to
	// the ordinary one.
	sturdy->Destroy();
	AActor *victim = Make("Kid", 500, 500);
	ASSERT_NE(victim, nullptr);
	Run("RespawnFrag");
	EXPECT_LE(victim->health, 0);
	EXPECT_TRUE(boss->flags & MF_SOLID);
	EXPECT_EQ(boss->health, 200);
	EXPECT_EQ(boss->state, boss->SpawnState);
}

}

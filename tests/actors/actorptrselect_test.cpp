// Actor pointer selectors and the safe store into an actor's pointers.

#include <gtest/gtest.h>

#include "support/definitions.h"

#include "actor.h"
#include "d_player.h"

using namespace testsupport;

class PointerSelectors : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(LoadDefinitions("actor Mon {}\nactor Body : PlayerPawn {}\nactor Missile {\n  projectile\n}\n").ok);
	}
	void TearDown() override
	{
		for (AActor *a : made)
		{
			a->Destroy();
		}
	}
	AActor *Make(const char *cls)
	{
		AActor *a = Spawn(cls);
		a->target = a->master = a->tracer = nullptr;
		made.push_back(a);
		return a;
	}
	std::vector<AActor *> made;
};

TEST_F(PointerSelectors, EachGroupMatchesOnlyOneValue)
{
	AActor *self = Make("Mon");
	AActor *target = Make("Mon");
	AActor *master = Make("Mon");
	self->target = target;
	self->master = master;

	// Each row: a selector and the actor it gives.
	struct { int selector; AActor *expected; } cases[] = {
		{ AAPTR_DEFAULT, self },
		{ AAPTR_TARGET, target },
		{ AAPTR_MASTER, master },
		{ AAPTR_TRACER, nullptr },
		{ AAPTR_NULL, nullptr },
		{ AAPTR_TARGET | AAPTR_MASTER, self },			// no single value: the caller
		{ AAPTR_PLAYER_GETTARGET, self },				// a monster has no player group
		{ AAPTR_PLAYER1, nullptr },					// player 1 is not in the game
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(COPY_AAPTR(self, c.selector), c.expected) << "selector " << c.selector;
	}
	EXPECT_EQ(COPY_AAPTR(nullptr, AAPTR_TARGET), nullptr);
}

TEST_F(PointerSelectors, AssigningBreaksMissileTargetLoopsUnlessTold)
{
	AActor *a = Make("Missile");
	AActor *b = Make("Missile");
	b->target = a;
	ASSIGN_AAPTR(a, AAPTR_TARGET, b, 0);
	EXPECT_EQ(a->target, nullptr);

	ASSIGN_AAPTR(a, AAPTR_TARGET, b, PTROP_UNSAFETARGET);
	EXPECT_EQ(a->target, b);

	// A monster's target chain is not a missile chain: left alone.
	AActor *m = Make("Mon");
	AActor *n = Make("Mon");
	n->target = m;
	ASSIGN_AAPTR(m, AAPTR_TARGET, n, 0);
	EXPECT_EQ(m->target, n);
}

TEST_F(PointerSelectors, AnActorMadeItsOwnMastersMasterLosesItsMaster)
{
	AActor *a = Make("Mon");
	AActor *b = Make("Mon");
	b->master = a;
	ASSIGN_AAPTR(a, AAPTR_MASTER, b, 0);
	EXPECT_EQ(a->master, nullptr);
	ASSIGN_AAPTR(a, AAPTR_MASTER, a, 0);
	EXPECT_EQ(a->master, nullptr);
	ASSIGN_AAPTR(a, AAPTR_MASTER, b, PTROP_UNSAFEMASTER);
	EXPECT_EQ(a->master, b);
	ASSIGN_AAPTR(a, 16, nullptr, 0);	// not a slot: nothing changes
	EXPECT_EQ(a->master, b);
}

// The player group is the aim and the dialogue partner of a player's own body; a voodoo doll of the
// player has none and falls through to the other groups like any actor.
TEST_F(PointerSelectors, OnlyAPlayersBodyHasThePlayerGroup)
{
	static AActor *aimed;
	aimed = Make("Mon");
	AActor *(*savedAim)(AActor *) = AAPTR_AimTarget;
	AAPTR_AimTarget = [](AActor *) { return aimed; };
	AActor *body = Make("Body");
	AActor *doll = Make("Mon");
	ASSERT_TRUE(body->IsKindOf(RUNTIME_CLASS(APlayerPawn)));
	body->player = doll->player = &players[0];
	players[0].mo = static_cast<APlayerPawn *>(body);

	EXPECT_EQ(COPY_AAPTR(body, AAPTR_PLAYER_GETTARGET), aimed);
	EXPECT_EQ(COPY_AAPTR(doll, AAPTR_PLAYER_GETTARGET), doll);
	EXPECT_EQ(COPY_AAPTR(doll, AAPTR_PLAYER_GETCONVERSATION), doll);
	EXPECT_EQ(COPY_AAPTR(doll, AAPTR_GET_LINETARGET), aimed);	// the general group's aim is anyone's

	players[0].mo = nullptr;
	body->player = doll->player = nullptr;
	AAPTR_AimTarget = savedAim;
}

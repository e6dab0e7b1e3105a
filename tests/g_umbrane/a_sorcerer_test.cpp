// The two-stage sorcerer: the first stage's fast steps, its volleys by health and the doubled
// volley when badly hurt; the second stage rising from the first, teleporting between boss spots
// by the health table, its bolts, sparks and summoned wizards, and its dying massacre and loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_sorcerer.h"
#include "a_specialspot.h"
#include "actor.h"
#include "gamedef.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

const char Defs[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Victim { monster health 50 radius 20 height 56 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 A -1\n  stop\n }\n}\n"
	// Stand-still forms whose chase and attack states run nothing, so entering them can be seen.
	"actor StillSorcerer1 : Sorcerer1 { states {\n See:\n  SRCR A 5\n  loop\n }\n}\n"
	"actor StillSorcerer2 : Sorcerer2 { states {\n See:\n  SOR2 M -1\n  stop\n }\n}\n";

class Sorcerer : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ Defs }, RoomGrid(3, 1, 512)));
		level.time = level.maptime = 0;
		level.total_monsters = level.killed_monsters = 0;
	}
	static void Run(AActor *self, const char *action)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, self->state, 0, nullptr);
	}
	static std::vector<AActor *> All(const char *cls)
	{
		std::vector<AActor *> found;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(cls)) found.push_back(mo);
		}
		return found;
	}
	static int Count(const char *cls)
	{
		return int(All(cls).size());
	}
	AActor *Pair(const char *monster, int dist)
	{
		AActor *m = Make(monster, 200, 256);
		m->target = Make("Dummy", 200 + dist, 256);
		return m;
	}
};

}

// The first stage after pain takes 20 steps 3 tics faster each.
TEST_F(Sorcerer, FirstStageHurriesAfterPain)
{
	AActor *s = Pair("StillSorcerer1", 1200);
	Run(s, "A_Sor1Pain");
	EXPECT_EQ(s->special1, 20);
	for (int i = 0; i < 25; i++)
	{
		// Not ready to attack yet: the chase only walks, staying in its state.
		s->reactiontime = 1000;
		s->SetState(s->SeeState);
		int tics = s->tics;
		Run(s, "A_Sor1Chase");
		EXPECT_EQ(s->tics, i < 20 ? tics - 3 : tics) << i;
	}
	EXPECT_EQ(s->special1, 0);
}

// A hurried step never leaves fewer than one tic: a state of two tics would otherwise land on
// -1, the count that holds a state forever.
TEST_F(Sorcerer, HurriedStepKeepsAtLeastOneTic)
{
	AActor *s = Pair("StillSorcerer1", 1200);
	struct Case { int before, after; };
	const Case cases[] = { { 5, 2 }, { 4, 1 }, { 3, 1 }, { 2, 1 }, { 1, 1 } };
	for (const Case &c : cases)
	{
		s->reactiontime = 1000;
		s->SetState(s->SeeState);
		s->special1 = 20;
		s->tics = c.before;
		Run(s, "A_Sor1Chase");
		EXPECT_EQ(s->tics, c.after) << "from " << c.before;
	}
}

// Volleys by health: one fireball above two thirds, three at two thirds or less, and below a third
// the attack jumps to its second volley once, which clears the switch.
TEST_F(Sorcerer, FirstStageVolleysGrowAsItWeakens)
{
	struct Case { int health; int fireballs; bool twice; };
	const Case cases[] = {
		{ 2000, 1, false },
		{ 1333, 1, false },
		{ 1332, 3, false },		// exactly two thirds (666 * 2)
		{ 700, 3, false },
		{ 666, 3, false },		// a third is not below a third
		{ 665, 3, true },
		{ 1, 3, true },
	};
	for (const Case &c : cases)
	{
		AActor *s = Pair("StillSorcerer1", 600);
		s->health = c.health;
		s->special1 = 0;
		Run(s, "A_Srcr1Attack");
		std::vector<AActor *> balls = All("SorcererFX1");
		ASSERT_EQ(int(balls.size()), c.fireballs) << c.health;
		if (c.fireballs == 3)
		{
			std::vector<angle_t> spread;
			for (AActor *b : balls)
			{
				spread.push_back(b->angle - balls[0]->angle);
				EXPECT_EQ(b->velz, balls[0]->velz);
				EXPECT_EQ(b->target, s);
			}
			std::sort(spread.begin(), spread.end());
			EXPECT_EQ(spread, (std::vector<angle_t>{ 0, 0x2222220, angle_t(0) - 0x2222220 }));
		}
		FState *missile2 = s->FindState("Missile2");
		if (c.twice)
		{
			EXPECT_EQ(s->special1, 1) << c.health;
			EXPECT_TRUE(s->state == missile2 || s->state == missile2->GetNextState()) << c.health;
			// The call of the second volley clears the switch and stays.
			FState *here = s->state;
			Run(s, "A_Srcr1Attack");
			EXPECT_EQ(s->special1, 0);
			EXPECT_EQ(s->state, here);
		}
		else
		{
			EXPECT_EQ(s->special1, 0) << c.health;
		}
		DThinker::DestroyAllThinkers();
	}
}

// Close by both stages bite: hit dice 8 and 20.
TEST_F(Sorcerer, Bites)
{
	struct Case { const char *cls, *action; int step; };
	const Case cases[] = { { "StillSorcerer1", "A_Srcr1Attack", 8 }, { "StillSorcerer2", "A_Srcr2Attack", 20 } };
	for (const Case &c : cases)
	{
		AActor *s = Pair(c.cls, 40);
		int least = 100000, most = 0;
		for (int i = 0; i < 200; i++)
		{
			int before = s->target->health;
			Run(s, c.action);
			int done = before - s->target->health;
			EXPECT_EQ(done % c.step, 0);
			least = std::min(least, done);
			most = std::max(most, done);
		}
		EXPECT_EQ(least, c.step);
		EXPECT_EQ(most, c.step * 8);
		EXPECT_EQ(Count("SorcererFX1") + Count("Sorcerer2FX1") + Count("Sorcerer2FX2"), 0);
		DThinker::DestroyAllThinkers();
	}
}

// The dead first stage loses its solidity and the second rises from it, facing the same way.
TEST_F(Sorcerer, SecondStageRises)
{
	AActor *s = Make("Sorcerer1", 300, 256);
	s->angle = ANGLE_90;
	s->Translation = 5;
	Run(s, "A_SorcererRise");
	EXPECT_FALSE(s->flags & MF_SOLID);
	std::vector<AActor *> risen = All("Sorcerer2");
	ASSERT_EQ(risen.size(), 1u);
	AActor *r = risen[0];
	EXPECT_EQ(r->x, s->x);
	EXPECT_EQ(r->angle, ANGLE_90);
	EXPECT_EQ(r->Translation, 5u);
	EXPECT_EQ(r->state, r->FindState("Rise"));
}

// The teleport chance table by health, with spawn healths that divide to nothing.
TEST(SorcererChance, TableByHealth)
{
	struct Case { int health, spawnhealth, chance; };
	const Case cases[] = {
		{ 3500, 3500, 0 },		// index 8: full health
		{ 5000, 3500, 0 },		// above full health: past the table
		{ 3496, 3500, 0 },		// still index 8
		{ 3495, 3500, 16 },		// index 7
		{ 436, 3500, 192 },		// below an eighth: index 0
		{ 437, 3500, 120 },
		{ 437 * 2, 3500, 120 },
		{ 437 * 4, 3500, 64 },
		{ 437 * 6, 3500, 32 },
		{ 1, 3500, 192 },
		{ -5, 3500, 0 },		// a negative health reads as huge
		{ 3, 7, 120 },			// an eighth of 7 is 0: divided by 1, index 3
		{ 0, 0, 192 },
		{ 100, 0, 0 },
		{ 4, 1, 64 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(P_Srcr2TeleportChance(c.health, c.spawnhealth), c.chance) << c.health << " of " << c.spawnhealth;
	}
}

// At full health the second stage never teleports; below an eighth it does with chance 192/256,
// to a boss spot at least 128 units away, leaving a fading image and stopping dead.
TEST_F(Sorcerer, SecondStageTeleports)
{
	AActor *near = Make("BossSpot", 300, 300);
	AActor *far = Make("BossSpot", 1200, 256);
	far->angle = ANGLE_180;
	ASSERT_NE(DSpotState::GetSpotState(false), nullptr) << "spots register themselves";
	AActor *s = Make("StillSorcerer2", 256, 256);
	FState *teleport = s->FindState("Teleport");
	for (int i = 0; i < 200; i++)
	{
		Run(s, "A_Srcr2Decide");
	}
	EXPECT_EQ(s->x, 256 * FRACUNIT) << "full health never teleports";
	EXPECT_EQ(Count("Sorcerer2Telefade"), 0);

	s->health = 100;
	int moved = 0;
	const int trials = 512;
	for (int i = 0; i < trials; i++)
	{
		s->SetOrigin(256 * FRACUNIT, 256 * FRACUNIT, 0);
		s->SetState(s->SeeState);
		s->velx = FRACUNIT;
		Run(s, "A_Srcr2Decide");
		if (s->x != 256 * FRACUNIT)
		{
			++moved;
			EXPECT_EQ(s->x, far->x) << "the near spot is too close";
			EXPECT_EQ(s->angle, ANGLE_180);
			EXPECT_EQ(s->velx, 0);
			EXPECT_EQ(s->z, s->floorz);
			EXPECT_EQ(s->state, teleport);
		}
		else
		{
			EXPECT_EQ(s->state, s->SeeState);
		}
	}
	EXPECT_NEAR(double(moved) / trials, 192 / 256.0, 0.05);
	std::vector<AActor *> fades = All("Sorcerer2Telefade");
	ASSERT_EQ(int(fades.size()), moved);
	EXPECT_EQ(fades[0]->x, 256 * FRACUNIT);
	(void)near;
}

// Without a spot far enough away nothing happens: it stays and its states run on.
TEST_F(Sorcerer, NoSpotFarEnoughNoTeleport)
{
	Make("BossSpot", 300, 300);
	AActor *s = Make("StillSorcerer2", 256, 256);
	FState *state = s->state;
	P_DSparilTeleport(s);
	EXPECT_EQ(s->x, 256 * FRACUNIT);
	EXPECT_EQ(s->state, state);
	EXPECT_EQ(Count("Sorcerer2Telefade"), 0);
}

// From afar the second stage fires two summoning bolts 45 degrees either side with chance 48/256,
// 96/256 below half its health; otherwise one blue bolt at the target.
TEST_F(Sorcerer, SecondStageMissiles)
{
	struct Case { int health, chance; };
	const Case cases[] = { { 3500, 48 }, { 1749, 96 } };
	for (const Case &c : cases)
	{
		int pairs = 0;
		const int trials = 768;
		for (int i = 0; i < trials; i++)
		{
			AActor *s = Pair("StillSorcerer2", 600);
			s->health = c.health;
			Run(s, "A_Srcr2Attack");
			std::vector<AActor *> fx2 = All("Sorcerer2FX2");
			int fx1 = Count("Sorcerer2FX1");
			ASSERT_TRUE((fx2.size() == 2 && fx1 == 0) || (fx2.empty() && fx1 == 1));
			if (fx2.size() == 2)
			{
				++pairs;
				EXPECT_EQ(fx2[0]->velz, FRACUNIT / 2);
				angle_t a = fx2[0]->angle - s->angle, b = fx2[1]->angle - s->angle;
				EXPECT_TRUE((a == angle_t(0) - ANGLE_45 && b == ANGLE_45) || (b == angle_t(0) - ANGLE_45 && a == ANGLE_45));
			}
			DThinker::DestroyAllThinkers();
		}
		EXPECT_NEAR(double(pairs) / trials, c.chance / 256.0, 0.04) << c.health;
	}
}

// The blue bolt throws two sparks.
TEST_F(Sorcerer, BlueSparks)
{
	AActor *bolt = Make("Sorcerer2FX1", 300, 256, 40);
	Run(bolt, "A_BlueSpark");
	std::vector<AActor *> sparks = All("Sorcerer2FXSpark");
	ASSERT_EQ(sparks.size(), 2u);
	for (AActor *sp : sparks)
	{
		EXPECT_GE(sp->velz, FRACUNIT);
		EXPECT_LE(sp->velz, FRACUNIT + (255 << 8));
		EXPECT_EQ(sp->velx & 511, 0);
	}
}

// A summoning bolt that stops makes a wizard serving the sorcerer and dies; one that would leave
// the wizard stuck removes it without counting it.
TEST_F(Sorcerer, SummonedWizards)
{
	AActor *boss = Make("Sorcerer2", 100, 256);
	AActor *bolt = Make("Sorcerer2FX2", 600, 256, 40);
	bolt->target = boss;
	bolt->velx = FRACUNIT;
	int total = level.total_monsters;
	Run(bolt, "A_GenWizard");
	std::vector<AActor *> wizards = All("Wizard");
	ASSERT_EQ(wizards.size(), 1u);
	EXPECT_EQ(wizards[0]->master, boss);
	EXPECT_EQ(wizards[0]->z, 40 * FRACUNIT - Defaults("Wizard")->height / 2);
	EXPECT_EQ(bolt->velx, 0);
	EXPECT_FALSE(bolt->flags & MF_MISSILE);
	EXPECT_EQ(bolt->state, bolt->FindState(NAME_Death));
	EXPECT_EQ(Count("TeleportFog"), 1);
	EXPECT_EQ(level.total_monsters, total + 1);

	// Inside a solid thing the wizard cannot stand.
	Make("Dummy", 900, 256);
	AActor *stuck = Make("Sorcerer2FX2", 900, 256, 40);
	stuck->target = boss;
	stuck->velx = FRACUNIT;
	Run(stuck, "A_GenWizard");
	EXPECT_EQ(Count("Wizard"), 1);
	EXPECT_EQ(level.total_monsters, total + 1) << "the removed wizard is not counted";
	EXPECT_EQ(stuck->velx, FRACUNIT) << "the bolt flies on";
	EXPECT_TRUE(stuck->flags & MF_MISSILE);
}

// Dying, the second stage kills every monster of the level and loops its death six times.
TEST_F(Sorcerer, DeathMassacreAndLoop)
{
	AActor *s = Make("Sorcerer2", 200, 256);
	AActor *v1 = Make("Victim", 600, 256);
	AActor *v2 = Make("Victim", 800, 256);
	Run(s, "A_Sor2DthInit");
	EXPECT_EQ(s->special1, 7);
	EXPECT_LE(v1->health, 0);
	EXPECT_LE(v2->health, 0);

	FState *loop = s->FindState("DeathLoop");
	int back = 0;
	for (int i = 0; i < 10 && s->special1 > 0; i++)
	{
		s->SetState(loop->GetNextState()->GetNextState()->GetNextState(), true);
		Run(s, "A_Sor2DthLoop");
		if (s->state == loop) ++back;
	}
	EXPECT_EQ(back, 6);
	EXPECT_EQ(s->special1, 0);
}

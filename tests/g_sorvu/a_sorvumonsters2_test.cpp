// The third game's ice guy, Korax, serpents and wraiths, with fixed streams: the ice guy's
// shards and their burst, Korax's retreat, teleports, volleys, bolts and spirits, the serpent's
// hiding, bite, gibs and head, the wraith's rise, its life-stealing touch and its sparks.

#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_fixed.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n";

class SorvuMonsters2 : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(2, 1, 1024)));
		level.time = level.maptime = 0;
	}
	static void Run(AActor *self, const char *action)
	{
		AFuncDesc *desc = FindFunction(action);
		ASSERT_NE(desc, nullptr) << action;
		desc->Function(self, self, self->state, 0, nullptr);
	}
	static int Count(const char *cls)
	{
		int n = 0;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(cls) && !(mo->ObjectFlags & OF_EuthanizeMe)) ++n;
		}
		return n;
	}
	static std::vector<AActor *> All(const char *cls)
	{
		std::vector<AActor *> found;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(cls) && !(mo->ObjectFlags & OF_EuthanizeMe)) found.push_back(mo);
		}
		return found;
	}
	AActor *Pair(const char *monster, int dist)
	{
		AActor *m = Make(monster, 300, 512);
		AActor *t = Make("Dummy", 300 + dist, 512);
		m->target = t;
		return m;
	}
	AActor *Spot(int x, int y, int tid, angle_t angle = 0)
	{
		AActor *spot = Make("MapSpot", x, y);
		spot->tid = tid;
		spot->angle = angle;
		spot->AddToHash();
		return spot;
	}
};

}

// The ice guy's two shards leave from its sides at its target; a shard bursts into eight that
// keep its owner, spread an eighth of a turn apart.
TEST_F(SorvuMonsters2, IceGuyShards)
{
	AActor *m = Pair("IceGuy", 600);
	Run(m, "A_IceGuyAttack");
	std::vector<AActor *> shards = All("IceGuyFX");
	ASSERT_EQ(shards.size(), 2u);
	for (AActor *s : shards)
	{
		EXPECT_EQ(s->target, m);
		EXPECT_NE(s->y, m->y) << "from the side";
	}
	// The burst happens where the shard struck, away from its owner.
	shards[0]->SetOrigin(600 * FRACUNIT, 200 * FRACUNIT, 40 * FRACUNIT, false);
	Run(shards[0], "A_IceGuyMissileExplode");
	std::vector<AActor *> bits = All("IceGuyFX2");
	ASSERT_EQ(bits.size(), 8u);
	std::vector<angle_t> angles;
	for (AActor *b : bits)
	{
		EXPECT_EQ(b->target, m);
		EXPECT_LT(b->velz, 0);
		angles.push_back(b->angle);
	}
	std::sort(angles.begin(), angles.end());
	for (unsigned i = 0; i < 8; i++)
	{
		EXPECT_EQ(angles[i], angle_t(i) << 29);
	}

	m->height = 10 * FRACUNIT;
	m->velx = FRACUNIT;
	Run(m, "A_IceGuyDie");
	EXPECT_EQ(m->height, m->GetDefault()->height);
	EXPECT_EQ(m->velx, 0);
}

// Korax at exactly half health retreats once to the first spot of tid 248; the later teleports
// need less than half and walk the spots of tid 249 after the last one.
TEST_F(SorvuMonsters2, KoraxRetreatAndTeleports)
{
	AActor *retreat = Spot(900, 900, 248, ANGLE_90);
	AActor *k = Pair("Korax", 600);
	k->health = k->SpawnHealth() / 2;
	Run(k, "A_KoraxChase");
	EXPECT_EQ(k->x, retreat->x);
	EXPECT_EQ(k->y, retreat->y);
	EXPECT_EQ(k->angle, angle_t(ANGLE_90));
	EXPECT_EQ(k->special2, 1);
	fixed_t x = k->x;
	for (int i = 0; i < 200; i++)
	{
		Run(k, "A_KoraxChase");
	}
	EXPECT_EQ(k->x, x) << "no ring spots yet, and the retreat runs once";

	AActor *a = Spot(200, 200, 249);
	AActor *b = Spot(1800, 200, 249);
	k->health = k->SpawnHealth() / 2 - 1;
	AActor *stranger = Spot(1000, 300, 7);
	k->tracer = stranger;
	bool sawNull = false;
	std::vector<AActor *> order;
	for (int i = 0; i < 400 && order.size() < 3; i++)
	{
		AActor *before = k->tracer;
		Run(k, "A_KoraxChase");
		if (k->tracer != before)
		{
			if (k->tracer == nullptr) sawNull = true;
			else order.push_back(k->tracer);
		}
		k->SetState(k->SeeState, true);
	}
	EXPECT_TRUE(sawNull) << "a tracer not among the spots ends the walk";
	ASSERT_GE(order.size(), 2u);
	EXPECT_NE(order[0], order[1]) << "on to the next spot";
	EXPECT_TRUE(order[0] == a || order[0] == b);
	EXPECT_EQ(k->x, order.back()->x);
}

// A tracer that is none of the ring's spots leaves Korax nowhere to go: that teleport ends with
// no tracer and Korax where it was; the one after starts again from the first spot.
TEST_F(SorvuMonsters2, KoraxStrayTracerEndsTheWalk)
{
	Spot(200, 200, 249);
	Spot(1800, 200, 249);
	AActor *k = Pair("Korax", 600);
	k->special2 = 1;
	k->health = k->SpawnHealth() / 2 - 1;
	AActor *stranger = Spot(1000, 300, 7);
	k->tracer = stranger;
	fixed_t x = k->x, y = k->y;
	for (int i = 0; i < 2000 && k->tracer == stranger; i++)
	{
		Run(k, "A_KoraxChase");
		k->SetState(k->SeeState, true);
	}
	EXPECT_EQ(k->tracer, nullptr) << "no spot after one that is not there";
	EXPECT_EQ(k->x, x);
	EXPECT_EQ(k->y, y);

	for (int i = 0; i < 2000 && k->tracer == nullptr; i++)
	{
		Run(k, "A_KoraxChase");
		k->SetState(k->SeeState, true);
	}
	FActorIterator ring(249);
	AActor *first = ring.Next();
	EXPECT_EQ(k->tracer, first);
	EXPECT_EQ(k->x, first->x);
}

// A volley: six missiles of one kind, one from each arm, all Korax's; the command raises a bolt.
TEST_F(SorvuMonsters2, KoraxVolleyAndCommand)
{
	const char *kinds[] = { "WraithFX1", "Demon1FX1", "Demon2FX1", "FireDemonMissile", "CentaurFX", "SerpentFX" };
	for (int volley = 0; volley < 6; volley++)
	{
		AActor *k = Pair("Korax", 900);
		Run(k, "A_KoraxMissile");
		int total = 0, kindsSeen = 0;
		for (const char *kind : kinds)
		{
			std::vector<AActor *> found = All(kind);
			if (!found.empty()) kindsSeen++;
			for (AActor *mo : found)
			{
				EXPECT_EQ(mo->target, k);
				EXPECT_GT(mo->velx, 0) << kind;
			}
			total += int(found.size());
		}
		EXPECT_EQ(total, 6);
		EXPECT_EQ(kindsSeen, 1);
		DThinker::DestroyAllThinkers();
	}

	AActor *k = Make("Korax", 300, 512);
	k->target = nullptr;
	Run(k, "A_KoraxMissile");
	EXPECT_EQ(Count("WraithFX1") + Count("Demon1FX1") + Count("Demon2FX1") + Count("FireDemonMissile") +
		Count("CentaurFX") + Count("SerpentFX"), 0) << "no target, no volley";
	Run(k, "A_KoraxCommand");
	EXPECT_EQ(Count("KoraxBolt"), 1);
	AActor *bolt = All("KoraxBolt")[0];
	EXPECT_EQ(bolt->z, k->z + 120 * FRACUNIT);
	bolt->special1 = 2;
	Run(bolt, "A_KBolt");
	Run(bolt, "A_KBolt");
	EXPECT_FALSE(bolt->ObjectFlags & OF_EuthanizeMe);
	Run(bolt, "A_KBolt");
	EXPECT_TRUE(bolt->ObjectFlags & OF_EuthanizeMe);
}

// Korax's death frees six spirits that seek it; a spirit roams 35 times, the 36th call kills it.
TEST_F(SorvuMonsters2, KoraxSpirits)
{
	AActor *k = Make("Korax", 500, 512);
	Run(k, "A_KoraxBonePop");
	std::vector<AActor *> spirits = All("KoraxSpirit");
	ASSERT_EQ(spirits.size(), 6u);
	for (AActor *s : spirits)
	{
		EXPECT_EQ(s->tracer, k);
		EXPECT_EQ(s->health, 35);
		EXPECT_EQ(s->args[0], 10);
		EXPECT_GE(s->special2, 4096);
		EXPECT_LT(s->special2, 4096 + 1024);
	}
	AActor *s = spirits[0];
	FState *death = s->FindState(NAME_Death);
	int calls = 0;
	while (s->state != death && calls < 100)
	{
		Run(s, "A_KSpiritRoam");
		calls++;
	}
	EXPECT_EQ(calls, 36);
}

// A spirit weaves sideways by the difference of its offsets, 32 x sin of the horizontal phase
// before and after, along its heading's right angle, and up and down by 16 x sin of the vertical.
TEST_F(SorvuMonsters2, KoraxSpiritWeavesByTheOffsetDifference)
{
	AActor *k = Make("Korax", 500, 512);
	Run(k, "A_KoraxBonePop");
	std::vector<AActor *> spirits = All("KoraxSpirit");
	ASSERT_FALSE(spirits.empty());
	AActor *s = spirits[0];
	s->tracer = nullptr;
	// Off the axes, so both parts of the sideways move have fractions to round.
	s->angle = 30 * ANGLE_1;
	bool moved = false;
	for (int i = 0; i < 30; i++)
	{
		fixed_t x = s->x, y = s->y, z = s->z;
		int h = s->special2 >> 16, v = s->special2 & 0xFFFF;
		Run(s, "A_KSpiritRoam");
		int nh = s->special2 >> 16, nv = s->special2 & 0xFFFF;
		unsigned side = (s->angle + ANGLE_90) >> ANGLETOFINESHIFT;
		fixed_t move = FixedMul(32 * FRACUNIT, finesine[nh]) - FixedMul(32 * FRACUNIT, finesine[h & FINEMASK]);
		EXPECT_EQ(s->x, x + FixedMul(move, finecosine[side])) << "step " << i;
		EXPECT_EQ(s->y, y + FixedMul(move, finesine[side])) << "step " << i;
		EXPECT_EQ(s->z, z + FixedMul(16 * FRACUNIT, finesine[nv]) - FixedMul(16 * FRACUNIT, finesine[v & FINEMASK]))
			<< "step " << i;
		moved = moved || s->x != x;
	}
	EXPECT_TRUE(moved);
}

// The serpent hides and surfaces by its floor clip; its bite does 5..40 in steps of 5; its gibs
// float at a depth of 6; a head on a solid floor rests in its death state.
TEST_F(SorvuMonsters2, SerpentHidesBitesAndGibs)
{
	AActor *m = Pair("Serpent", 40);
	Run(m, "A_SerpentUnHide");
	EXPECT_EQ(m->floorclip, 24 * FRACUNIT);
	EXPECT_FALSE(m->renderflags & RF_INVISIBLE);
	Run(m, "A_SerpentRaiseHump");
	EXPECT_EQ(m->floorclip, 20 * FRACUNIT);
	Run(m, "A_SerpentLowerHump");
	Run(m, "A_SerpentHide");
	EXPECT_EQ(m->floorclip, 0);
	EXPECT_TRUE(m->renderflags & RF_INVISIBLE);

	AActor *t = m->target;
	int least = 1000, most = 0;
	for (int i = 0; i < 200; i++)
	{
		int before = t->health;
		m->SetState(m->SeeState, true);
		m->target = t;
		Run(m, "A_SerpentMeleeAttack");
		int done = before - t->health;
		EXPECT_EQ(done % 5, 0);
		least = std::min(least, done);
		most = std::max(most, done);
	}
	EXPECT_EQ(least, 5);
	EXPECT_EQ(most, 40);

	Run(m, "A_SerpentSpawnGibs");
	for (const char *gib : { "SerpentGib1", "SerpentGib2", "SerpentGib3" })
	{
		std::vector<AActor *> found = All(gib);
		ASSERT_EQ(found.size(), 1u) << gib;
		EXPECT_EQ(found[0]->floorclip, 6 * FRACUNIT);
		EXPECT_EQ(found[0]->z, found[0]->floorz + FRACUNIT);
	}

	AActor *head = Make("SerpentHead", 600, 600, 0);
	Run(head, "A_SerpentHeadCheck");
	EXPECT_EQ(head->state, head->FindState(NAME_Death));
}

// The wraith's touch heals it by the rolled amount, even when the victim takes nothing.
TEST_F(SorvuMonsters2, WraithStealsHealth)
{
	AActor *w = Pair("Wraith", 40);
	AActor *t = w->target;
	int hits = 0;
	for (int i = 0; i < 100; i++)
	{
		int before = w->health, tBefore = t->health;
		Run(w, "A_WraithMelee");
		int healed = w->health - before;
		EXPECT_EQ(healed, tBefore - t->health);
		if (healed > 0)
		{
			hits++;
			EXPECT_EQ(healed % 2, 0);
			EXPECT_LE(healed, 16);
		}
	}
	EXPECT_NEAR(hits / 100.0, 220 / 256.0, 0.12);

	t->flags2 |= MF2_INVULNERABLE;
	int healedTotal = 0;
	for (int i = 0; i < 20; i++)
	{
		int before = w->health, tBefore = t->health;
		Run(w, "A_WraithMelee");
		EXPECT_EQ(t->health, tBefore);
		healedTotal += w->health - before;
	}
	EXPECT_GT(healedTotal, 0);
}

// A wraith rises 48 units when it appears, but not into the ceiling; a buried one rises 2 units a
// step until it is out, then chases with the wraith's pain chance.
TEST_F(SorvuMonsters2, WraithRisesFromTheGround)
{
	AActor *w = Make("Wraith", 300, 300, 0);
	Run(w, "A_WraithInit");
	EXPECT_EQ(w->z, 48 * FRACUNIT);
	w->z = w->ceilingz - 10 * FRACUNIT;
	Run(w, "A_WraithInit");
	EXPECT_EQ(w->z, w->ceilingz - w->height);

	AActor *b = Make("WraithBuried", 600, 600, 0);
	Run(b, "A_WraithRaiseInit");
	EXPECT_EQ(b->floorclip, b->height);
	EXPECT_TRUE(b->flags & MF_SHOOTABLE);
	EXPECT_FALSE(b->renderflags & RF_INVISIBLE);
	int steps = 0;
	while (b->floorclip > 0 && steps < 100)
	{
		EXPECT_EQ(b->PainChance, 0) << "still buried";
		Run(b, "A_WraithRaise");
		steps++;
	}
	EXPECT_EQ(steps, b->height / (2 * FRACUNIT));
	EXPECT_EQ(b->PainChance, Defaults("Wraith")->PainChance);
	EXPECT_FALSE(b->flags3 & MF3_SPECIALFLOORCLIP);
}

// The wraith's sparks: fewer than 15 drops at a time, each keeping the wraith's floor.
TEST_F(SorvuMonsters2, WraithSparks)
{
	AActor *w = Make("Wraith", 300, 300, 40);
	int most = 0;
	for (int i = 0; i < 100; i++)
	{
		Run(w, "A_WraithFX3");
		int n = Count("WraithFX3");
		most = std::max(most, n);
		for (AActor *mo : All("WraithFX3"))
		{
			EXPECT_EQ(mo->target, w);
			mo->Destroy();
		}
	}
	EXPECT_EQ(most, 14);
	Run(w, "A_WraithFX2");
	EXPECT_EQ(Count("WraithFX2"), 2);
	for (AActor *mo : All("WraithFX2"))
	{
		EXPECT_EQ(mo->floorclip, 10 * FRACUNIT);
		EXPECT_GE(P_AproxDistance(mo->velx, mo->vely), FRACUNIT / 2);
	}
}

// Deaths, run through the thinkers from a fixed seed: each monster dies or is gibbed, its death
// sequence runs its actions (the debris, spirits, chunks and puffs appear) and it ends as a
// corpse or goes away; the dragon falls and crashes.
TEST_F(SorvuMonsters2, DeathsRunTheirSequences)
{
	struct Case { const char *cls; int z; int damageTimesHealth; const char *appears; };
	const Case cases[] = {
		{ "FireDemon", 0, 1, nullptr },
		{ "FireDemon", 0, 10, "FireDemonSplotch1" },
		{ "Serpent", 0, 10, "SerpentGib1" },
		{ "Serpent", 0, 10, "SerpentHead" },
		{ "Korax", 0, 1, "KoraxSpirit" },
		{ "IceGuy", 0, 1, "IceChunk" },
		{ "Bishop", 0, 1, "BishopPuff" },
		{ "Wraith", 0, 1, nullptr },
		{ "Wraith", 0, 10, nullptr },
		{ "Centaur", 0, 1, nullptr },
		{ "CentaurLeader", 0, 10, nullptr },
		{ "Ettin", 0, 1, nullptr },
		{ "Dragon", 64, 1, nullptr },
		{ "Heresiarch", 0, 1, nullptr },
		{ "Minotaur", 0, 1, nullptr },
	};
	float savedGravity = level.gravity;
	level.gravity = 800;	// the room has no level information: the usual gravity
	for (const Case &c : cases)
	{
		FRandom::StaticClearRandom();
		level.time = level.maptime = 0;
		AActor *m = Make(c.cls, 500, 512, c.z);
		// Let the spawn frames run (the heresiarch's balls appear there).
		for (int t = 0; t < 8; t++)
		{
			DThinker::RunThinkers();
			level.time++, level.maptime++;
		}
		m->flags2 &= ~MF2_INVULNERABLE;
		m->flags2 &= ~MF2_NONSHOOTABLE;
		m->flags |= MF_SHOOTABLE;
		P_DamageMobj(m, nullptr, nullptr, m->health * c.damageTimesHealth, NAME_None);
		EXPECT_LE(m->health, 0) << c.cls;
		bool appeared = false;
		for (int t = 0; t < 400; t++)
		{
			DThinker::RunThinkers();
			level.time++, level.maptime++;
			if (c.appears != nullptr && Count(c.appears) > 0) appeared = true;
		}
		if (c.appears != nullptr)
		{
			EXPECT_TRUE(appeared) << c.cls << " " << c.appears;
		}
		if (strcmp(c.cls, "Dragon") == 0)
		{
			EXPECT_EQ(m->state, m->FindState("Crash") + 2) << "fell and crashed";
		}
		if (strcmp(c.cls, "Heresiarch") == 0)
		{
			for (const char *ball : { "SorcBall1", "SorcBall2", "SorcBall3" })
			{
				EXPECT_EQ(Count(ball), 0) << "the balls popped and burst";
			}
		}
		DThinker::DestroyAllThinkers();
	}
	level.gravity = savedGravity;
}

// Korax's command starts one of scripts 250..253, or 250..254 once it is down to half health.
TEST_F(SorvuMonsters2, KoraxCommandsScripts)
{
	struct Case { bool hurt; int lowest, highest; };
	for (const Case &c : { Case{ false, 250, 253 }, Case{ true, 250, 254 } })
	{
		AActor *k = Make("Korax", 300, 512);
		if (c.hurt) k->health = k->SpawnHealth() / 2;
		int lowest = 1000, highest = 0;
		for (int i = 0; i < 100; i++)
		{
			std::string printed = CaptureConsole([&] { Run(k, "A_KoraxCommand"); });
			size_t at = printed.find("script ");
			ASSERT_NE(at, std::string::npos) << printed;
			int script = atoi(printed.c_str() + at + 7);
			lowest = std::min(lowest, script);
			highest = std::max(highest, script);
		}
		EXPECT_EQ(lowest, c.lowest);
		EXPECT_EQ(highest, c.highest);
		DThinker::DestroyAllThinkers();
	}
}

// The serpent under water: with a missile state it surfaces now and then, without one rarely; in
// melee range it stays; a surfaced serpent near its target bites or dives.
TEST_F(SorvuMonsters2, SerpentDecisions)
{
	struct Case { const char *cls; int dist; int minMelee, maxMelee, minHump, maxHump; };
	const Case cases[] = {
		// The plain serpent: a draw of 3 or less, then (out of reach) the hump.
		{ "Serpent", 300, 0, 0, 1, 20 },
		{ "Serpent", 40, 0, 0, 0, 0 },
		// The leader: a draw of 30 or less, then surfacing on a draw below 40 and, out of reach,
		// on a draw below 128, else the hump: about 70 and 51 in 1000.
		{ "SerpentLeader", 300, 40, 100, 25, 80 },
	};
	for (const Case &c : cases)
	{
		int melee = 0, hump = 0;
		for (int i = 0; i < 1000; i++)
		{
			AActor *m = Pair(c.cls, c.dist);
			m->SetState(m->SeeState, true);
			Run(m, "A_SerpentHumpDecide");
			if (m->state == m->MeleeState) melee++;
			else if (m->state == m->FindState("Hump")) hump++;
			m->target->Destroy();
			m->Destroy();
		}
		EXPECT_GE(melee, c.minMelee) << c.cls << " " << c.dist;
		EXPECT_LE(melee, c.maxMelee) << c.cls << " " << c.dist;
		EXPECT_GE(hump, c.minHump) << c.cls << " " << c.dist;
		EXPECT_LE(hump, c.maxHump) << c.cls << " " << c.dist;
	}

	// Surfaced far from a leader's target: the attack (its missile); next to a plain serpent's
	// target: mostly the attack, on a draw below 32 a walk (whose chase moves on at once).
	AActor *leader = Pair("SerpentLeader", 300);
	Run(leader, "A_SerpentCheckForAttack");
	EXPECT_EQ(leader->state, leader->FindState("Attack"));
	int walks = 0;
	for (int i = 0; i < 256; i++)
	{
		AActor *m = Pair("Serpent", 40);
		Run(m, "A_SerpentCheckForAttack");
		if (m->state != m->FindState("Attack")) walks++;
		m->target->Destroy();
		m->Destroy();
	}
	EXPECT_NEAR(walks / 256.0, 32 / 256.0, 0.07);
}

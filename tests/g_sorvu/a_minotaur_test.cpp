// The minotaur, its summoned friend and the self-teleport artifact, with fixed streams: the
// charge's invulnerability, slam and countdown, the decision between charge, hammer and swing,
// the hammer's loop and the water rule, the friend's life, master and the end of the master's
// power, and the self-teleport with the automatic escape.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/archivefile.h"
#include "support/definitions.h"
#include "support/playerslots.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_artifacts.h"
#include "a_minotaur.h"
#include "actor.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "info.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_mapthings.h"
#include "p_maputl.h"
#include "farchive.h"
#include "sprites.h"
#include "tables.h"
#include "textures.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor TallDummy : Dummy { height 128 }\n"
	"actor Post { +SOLID radius 16 height 64 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Grunt { Monster health 100000 radius 20 height 56 mass 100 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Hero : PlayerPawn { health 100 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

class Minotaurs : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(2, 1, 1024)));
		level.time = level.maptime = 0;
		i_compatflags = 0;
	}
	void TearDown() override
	{
		i_compatflags = 0;
		AllPlayerStarts.Clear();
		playerstarts[0] = FPlayerStart();
		DamageRoomTest::TearDown();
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
			if (mo->GetClass() == Class(cls)) ++n;
		}
		return n;
	}
	AActor *Pair(const char *monster, int dist, const char *dummy = "Dummy")
	{
		AActor *m = Make(monster, 200, 512);
		AActor *t = Make(dummy, 200 + dist, 512);
		m->target = t;
		return m;
	}
	// The artifact in hand (the test game sets no default carrying limit, so the item gets one).
	AInventory *GiveArtifact(AActor *owner)
	{
		AInventory *item = static_cast<AInventory *>(Make("ArtiTeleport", 900, 900));
		item->MaxAmount = 16;
		return item->CallTryPickup(owner) ? owner->FindInventory(Class("ArtiTeleport")) : nullptr;
	}
	AMinotaurFriend *Friend(AActor *master, int x = 300, int y = 300)
	{
		AMinotaurFriend *f = static_cast<AMinotaurFriend *>(Make("MinotaurFriend", x, y));
		f->flags5 |= MF5_SUMMONEDMONSTER;
		f->tracer = master;
		f->StartTime = level.maptime;
		return f;
	}
};

}

// A minotaur is invulnerable exactly while it charges, whatever set the charge flag; a summoned
// one never is.
TEST_F(Minotaurs, InvulnerableWhileCharging)
{
	AActor *m = Make("Minotaur", 200, 512);
	m->flags |= MF_SKULLFLY;
	m->velx = 4 * FRACUNIT;		// a charge without speed ends in the movement code
	m->Tick();
	ASSERT_TRUE(m->flags & MF_SKULLFLY);
	EXPECT_TRUE(m->flags2 & MF2_INVULNERABLE);
	m->flags &= ~MF_SKULLFLY;
	m->Tick();
	EXPECT_FALSE(m->flags2 & MF2_INVULNERABLE);

	AMinotaurFriend *f = Friend(nullptr);
	EXPECT_EQ(Make("MinotaurFriend", 600, 600)->GetClass(), RUNTIME_CLASS(AMinotaurFriend));
	f->flags |= MF_SKULLFLY;
	f->velx = 4 * FRACUNIT;
	f->Tick();
	ASSERT_TRUE(f->flags & MF_SKULLFLY);
	EXPECT_FALSE(f->flags2 & MF2_INVULNERABLE);
}

// A charge into a decoration is blocked and goes on; into a monster it ends through the usual
// slam. The charge's slam pushes a player 16 to 20 units a tic, stuns it 14 to 21 tics and
// hurts it 4 to 32.
TEST_F(Minotaurs, ChargeAndSlam)
{
	AActor *m = Make("Minotaur", 200, 512);
	m->flags |= MF_SKULLFLY;
	AActor *post = Make("Post", 260, 512);
	EXPECT_FALSE(m->Slam(post));
	EXPECT_TRUE(m->flags & MF_SKULLFLY);
	EXPECT_EQ(post->health, post->GetDefault()->health);

	AActor *hero = PutPlayerBody(0, "Hero", 300, 512);
	int leastPush = 1 << 30, mostPush = 0, leastStun = 100, mostStun = 0;
	for (int i = 0; i < 200; i++)
	{
		hero->velx = hero->vely = 0;
		hero->health = players[0].health = 1000;
		P_MinotaurSlam(m, hero);
		int push = hero->velx;
		EXPECT_EQ(hero->vely, 0) << "straight away from the minotaur";
		leastPush = std::min(leastPush, push);
		mostPush = std::max(mostPush, push);
		leastStun = std::min(leastStun, hero->reactiontime);
		mostStun = std::max(mostStun, hero->reactiontime);
		int done = 1000 - hero->health;
		EXPECT_EQ(done % 4, 0);
		EXPECT_GE(done, 4);
		EXPECT_LE(done, 32);
	}
	EXPECT_GE(leastPush, 16 * FRACUNIT - 2);
	EXPECT_LE(mostPush, 20 * FRACUNIT);
	EXPECT_GT(mostPush, 19 * FRACUNIT);
	EXPECT_EQ(leastStun, 14);
	EXPECT_EQ(mostStun, 21);

	// The slam replaces the contact damage while the charge lasts.
	hero->health = players[0].health = 1000;
	EXPECT_EQ(m->DoSpecialDamage(hero, 7, NAME_None), -1);
	m->flags &= ~MF_SKULLFLY;
	EXPECT_EQ(m->DoSpecialDamage(hero, 7, NAME_None), 7);
}

// The decision: never a charge at a target nearer than 64 units or taller than the minotaur; a
// charge otherwise on a draw below 150, with the charge's speed and length.
TEST_F(Minotaurs, DecideChargeRules)
{
	FState *charge = Defaults("Minotaur")->FindState("Charge");
	struct Case { int dist; const char *target; bool mayCharge; };
	const Case cases[] = { { 50, "Dummy", false }, { 300, "TallDummy", false }, { 300, "Dummy", true },
		{ 600, "Dummy", false } };
	for (const Case &c : cases)
	{
		int charges = 0;
		for (int i = 0; i < 100; i++)
		{
			AActor *m = Pair("Minotaur", c.dist, c.target);
			m->target->z = m->target->floorz + FRACUNIT;	// in the air: no hammer
			Run(m, "A_MinotaurDecide");
			if (m->state == charge)
			{
				charges++;
				EXPECT_TRUE(m->flags & MF_SKULLFLY);
				EXPECT_TRUE(m->flags2 & MF2_INVULNERABLE);
				EXPECT_EQ(m->special1, 17);
				EXPECT_EQ(m->velx, 13 * FRACUNIT);
			}
			DThinker::DestroyAllThinkers();
		}
		if (c.mayCharge)
		{
			EXPECT_NEAR(charges / 100.0, 150 / 256.0, 0.15) << c.dist;
		}
		else
		{
			EXPECT_EQ(charges, 0) << c.dist << " " << c.target;
		}
	}
}

// The charge runs 17 steps, then stops and returns to the chase.
TEST_F(Minotaurs, ChargeCountsDown)
{
	AActor *m = Pair("Minotaur", 600);
	m->SetState(m->FindState("Charge"), true);
	m->flags |= MF_SKULLFLY;
	m->flags2 |= MF2_INVULNERABLE;
	m->special1 = 17;
	for (int i = 0; i < 17; i++)
	{
		Run(m, "A_MinotaurCharge");
		EXPECT_TRUE(m->flags & MF_SKULLFLY);
	}
	EXPECT_EQ(m->special1, 0);
	Run(m, "A_MinotaurCharge");
	EXPECT_FALSE(m->flags & MF_SKULLFLY);
	EXPECT_FALSE(m->flags2 & MF2_INVULNERABLE);
}

// The hammer: a flame along the floor from afar, none from deep water under the compatibility
// option; it loops at most once.
TEST_F(Minotaurs, HammerFlameAndLoop)
{
	struct Case { int floorclip; bool compat; int flames; };
	const Case cases[] = { { 0, false, 1 }, { 0, true, 1 }, { 10, false, 1 }, { 10, true, 0 } };
	for (const Case &c : cases)
	{
		i_compatflags = c.compat ? COMPATF_MINOTAUR : 0;
		AActor *m = Pair("Minotaur", 600);
		m->floorclip = c.floorclip * FRACUNIT;
		m->special2 = 1;
		Run(m, "A_MinotaurAtk3");
		EXPECT_EQ(Count("MinotaurFX2"), c.flames) << c.floorclip << " " << c.compat;
		DThinker::DestroyAllThinkers();
	}
	i_compatflags = 0;

	FState *loop = Defaults("Minotaur")->FindState("HammerLoop");
	int loops = 0;
	for (int i = 0; i < 200; i++)
	{
		AActor *m = Pair("Minotaur", 600);
		m->special2 = 0;
		Run(m, "A_MinotaurAtk3");
		if (m->state == loop)
		{
			loops++;
			EXPECT_EQ(m->special2, 1);
			m->SetState(m->FindState("Hammer") + 2, true);
			Run(m, "A_MinotaurAtk3");
			EXPECT_NE(m->state, loop) << "at most one loop";
		}
		DThinker::DestroyAllThinkers();
	}
	EXPECT_NEAR(loops / 200.0, 192 / 256.0, 0.1);
}

// The swing's and the fan's damage; the summoned one hits softer.
TEST_F(Minotaurs, BlowsByKind)
{
	struct Case { const char *cls, *action; int least, most; };
	const Case cases[] = {
		{ "Minotaur", "A_MinotaurAtk1", 4, 32 },
		{ "Minotaur", "A_MinotaurAtk2", 5, 40 },
		{ "MinotaurFriend", "A_MinotaurAtk2", 3, 24 },
		{ "Minotaur", "A_MinotaurAtk3", 5, 40 },
		{ "MinotaurFriend", "A_MinotaurAtk3", 3, 24 },
	};
	for (const Case &c : cases)
	{
		AActor *m = Pair(c.cls, 50);
		if (m->IsKindOf(RUNTIME_CLASS(AMinotaurFriend)))
		{
			m->flags5 |= MF5_SUMMONEDMONSTER;
		}
		int least = 1000, most = 0;
		for (int i = 0; i < 200; i++)
		{
			int before = m->target->health;
			m->special2 = 1;
			Run(m, c.action);
			int done = before - m->target->health;
			least = std::min(least, done);
			most = std::max(most, done);
		}
		EXPECT_EQ(least, c.least) << c.cls << " " << c.action;
		EXPECT_EQ(most, c.most) << c.cls << " " << c.action;
		DThinker::DestroyAllThinkers();
	}

	// From afar the fan: five fireballs.
	AActor *m = Pair("Minotaur", 600);
	Run(m, "A_MinotaurAtk2");
	EXPECT_EQ(Count("MinotaurFX1"), 5);
}

// A friend summoned 875 tics ago vanishes on its next roam or chase step; one tic younger, it
// lives. An untimed friend never expires.
TEST_F(Minotaurs, FriendLivesItsTime)
{
	for (const char *action : { "A_MinotaurRoam", "A_MinotaurChase" })
	{
		level.maptime = 1000;
		AMinotaurFriend *f = Friend(nullptr);
		f->StartTime = 1000 - 874;
		Run(f, action);
		EXPECT_GT(f->health, 0) << action;
		f->StartTime = 1000 - 875;
		EXPECT_TRUE(f->Expired());
		Run(f, action);
		EXPECT_LE(f->health, 0) << action;
		AMinotaurFriend *untimed = Friend(nullptr, 700, 300);
		untimed->StartTime = -1;
		EXPECT_FALSE(untimed->Expired());
		DThinker::DestroyAllThinkers();
	}
	AActor *fresh = Make("MinotaurFriend", 500, 500);
	EXPECT_EQ(static_cast<AMinotaurFriend *>(fresh)->StartTime, -1) << "set when it spawns";
}

// A friend never turns on its master; the master's power ends when its last friend dies.
TEST_F(Minotaurs, FriendAndMaster)
{
	AActor *hero = PutPlayerBody(0, "Hero", 100, 100);
	hero->GiveInventoryType(RUNTIME_CLASS(APowerMinotaur));
	ASSERT_NE(hero->FindInventory(RUNTIME_CLASS(APowerMinotaur)), nullptr);
	AMinotaurFriend *a = Friend(hero, 400, 400);
	AMinotaurFriend *b = Friend(hero, 600, 400);
	EXPECT_FALSE(a->OkayToSwitchTarget(hero));

	P_DamageMobj(a, nullptr, nullptr, 1000000, NAME_None);
	EXPECT_NE(hero->FindInventory(RUNTIME_CLASS(APowerMinotaur)), nullptr) << "another friend lives";
	P_DamageMobj(b, nullptr, nullptr, 1000000, NAME_None);
	EXPECT_EQ(hero->FindInventory(RUNTIME_CLASS(APowerMinotaur)), nullptr);

	// The look of a friend: another monster nearby becomes its target, never the master.
	AMinotaurFriend *c = Friend(hero, 300, 100);
	AActor *grunt = Make("Grunt", 500, 100);
	Run(c, "A_MinotaurLook");
	EXPECT_EQ(c->target, grunt);
	EXPECT_EQ(c->state, c->SeeState);
}

// The self-teleport: to the player's start, facing its angle rounded down to eighths; the
// automatic escape uses it and halves the health, rounding up.
TEST_F(Minotaurs, SelfTeleportAndEscape)
{
	AActor *hero = PutPlayerBody(0, "Hero", 100, 100);
	FPlayerStart start;
	start.x = 1500 * FRACUNIT;
	start.y = 600 * FRACUNIT;
	start.angle = 100;
	start.type = 1;
	playerstarts[0] = start;
	AllPlayerStarts.Clear();
	AllPlayerStarts.Push(start);

	EXPECT_FALSE(P_AutoUseChaosDevice(&players[0])) << "nothing to use";
	ASSERT_TRUE(GiveArtifact(hero));
	hero->health = players[0].health = 7;
	EXPECT_TRUE(P_AutoUseChaosDevice(&players[0]));
	EXPECT_EQ(hero->x, 1500 * FRACUNIT);
	EXPECT_EQ(hero->y, 600 * FRACUNIT);
	EXPECT_EQ(hero->angle, angle_t(ANGLE_90));
	EXPECT_EQ(players[0].health, 4);
	EXPECT_EQ(hero->health, 4);
	EXPECT_EQ(hero->FindInventory(Class("ArtiTeleport")), nullptr) << "used up";

	ASSERT_TRUE(GiveArtifact(hero));
	hero->health = players[0].health = 1;
	EXPECT_TRUE(P_AutoUseChaosDevice(&players[0]));
	EXPECT_EQ(players[0].health, 1);

	// A morphed player whose style does not let the artifact undo the morph stays morphed.
	players[0].morphTimer = 100;
	players[0].morphStyle = 0;
	AInventory *arti = GiveArtifact(hero);
	ASSERT_NE(arti, nullptr);
	EXPECT_TRUE(hero->UseInventory(arti));
	EXPECT_EQ(players[0].morphTimer, 100);
	players[0].morphTimer = 0;
}

// A friend's summoning time comes back from a savegame.
TEST_F(Minotaurs, SavegameKeepsTheFriendsTime)
{
	level.maptime = 300;
	AMinotaurFriend *f = Friend(nullptr);
	f->Translation = 0;
	int savedStd = NumStdSprites;
	NumStdSprites = int(sprites.Size());
	struct StdBack { int v; ~StdBack() { NumStdSprites = v; } } stdBack{ savedStd };
	TexMan.Init();
	struct TexturesGone { ~TexturesGone() { TexMan.DeleteAll(); } } texturesGone;
	Bytes saved = Store([&](FArchive &arc) { f->Serialize(arc); });
	AMinotaurFriend *loaded = static_cast<AMinotaurFriend *>(Make("MinotaurFriend", 700, 700));
	loaded->UnlinkFromWorld();
	EXPECT_EQ(LoadError(saved, [&](FArchive &arc) { loaded->Serialize(arc); }), "no error");
	EXPECT_EQ(loaded->StartTime, 300);
}

// The floor flame leaves fires on the floor that belong to the minotaur; a friend whose death
// frames the data lack fades out instead.
TEST_F(Minotaurs, FloorFireAndFadeOut)
{
	AActor *m = Make("Minotaur", 200, 512);
	AActor *flame = Make("MinotaurFX2", 400, 512, 8);
	flame->target = m;
	Run(flame, "A_MntrFloorFire");
	EXPECT_EQ(flame->z, flame->floorz);
	std::vector<AActor *> fires;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo->GetClass() == Class("MinotaurFX3")) fires.push_back(mo);
	}
	ASSERT_EQ(fires.size(), 1u);
	EXPECT_EQ(fires[0]->target, m);
	EXPECT_EQ(fires[0]->z, fires[0]->floorz);
	EXPECT_LE(abs(fires[0]->x - flame->x), 4 * FRACUNIT);

	// The test data hold no sprites at all, so no death frames of the friend either.
	AMinotaurFriend *f = Friend(nullptr);
	f->SetState(f->FindState(NAME_Death), true);
	Run(f, "A_MinotaurDeath");
	EXPECT_EQ(f->state, f->FindState("FadeOut"));
}

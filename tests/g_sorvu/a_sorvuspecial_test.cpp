// The third game's second artifacts and special actors: the thrust spikes' raising, lowering and
// impaling with their dirt, the teleport-other missile's victims and destinations with a monster's
// death special, the trail's lifetime, the dark servant's doll without a summoner, and the pig's
// snuffle, from fixed streams.

#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playerslots.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_minotaur.h"
#include "a_sorvumisc.h"
#include "a_sorvuspecial.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "p_mapthings.h"
#include "p_pspr.h"
#include "r_state.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

const char TestDefinitions[] =
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD +ISMONSTER health 1000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor BossDummy : Dummy { +BOSS }\n"
	"actor FixedDummy : Dummy { +NOTELEOTHER }\n"
	"actor Statue { +SOLID +SHOOTABLE radius 10 height 40 states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Hero : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor PigTester : PigPlayer { }\n"
	"actor GruntlessSnout : Weapon { states {\n Ready:\n  TNT1 A 1\n  loop\n Select:\n Deselect:\n Fire:\n"
	"  TNT1 A 1\n  goto Ready\n }\n}\n";

class SorvuSpecial : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ TestDefinitions }, RoomGrid(2, 1, 1024)));
		level.time = level.maptime = 0;
		AllPlayerStarts.Clear();
		deathmatchstarts.Clear();
	}
	void TearDown() override
	{
		AllPlayerStarts.Clear();
		deathmatchstarts.Clear();
		level.flags &= ~LEVEL_ACTOWNSPECIAL;
		DamageRoomTest::TearDown();
	}
	static void Tics(AActor *mo, int n)
	{
		for (int i = 0; i < n && !(mo->ObjectFlags & OF_EuthanizeMe); ++i)
		{
			mo->Tick();
		}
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
	static void AddStart(TArray<FPlayerStart> &list, int x, int y, int angle, int type)
	{
		FPlayerStart start;
		start.x = x * FRACUNIT;
		start.y = y * FRACUNIT;
		start.angle = short(angle);
		start.type = short(type);
		list.Push(start);
	}
};

}

// A lowered spike lies sunk, invisible and covered by dirt; activated it rises, the dirt going at
// the first step, until it stands solid; activating it again changes nothing; deactivated it
// sinks back, and deactivating a lowered spike changes nothing.
TEST_F(SorvuSpecial, ThrustFloorRisesAndSinks)
{
	AThrustFloor *spike = static_cast<AThrustFloor *>(Make("ThrustFloorDown", 300, 300));
	Tics(spike, 10);
	EXPECT_EQ(spike->args[0], 0);
	EXPECT_EQ(spike->floorclip, spike->GetDefault()->height);
	EXPECT_TRUE(spike->renderflags & RF_INVISIBLE);
	EXPECT_FALSE(spike->flags & MF_SOLID);
	ASSERT_NE(spike->DirtClump, nullptr);
	EXPECT_EQ(Count("DirtClump"), 1);

	FState *lowered = spike->state;
	spike->Deactivate(nullptr);
	EXPECT_EQ(spike->state, lowered);

	spike->Activate(nullptr);
	EXPECT_FALSE(spike->renderflags & RF_INVISIBLE);
	EXPECT_EQ(spike->DirtClump, nullptr);
	EXPECT_LT(spike->floorclip, spike->height);
	for (int i = 0; i < 200 && spike->args[0] == 0; ++i)
	{
		spike->Tick();
	}
	EXPECT_EQ(spike->args[0], 1);
	EXPECT_EQ(spike->floorclip, 0);
	Tics(spike, 10);
	EXPECT_TRUE(spike->flags & MF_SOLID);

	FState *raised = spike->state;
	spike->Activate(nullptr);
	EXPECT_EQ(spike->state, raised);

	spike->Deactivate(nullptr);
	for (int i = 0; i < 200 && spike->args[0] == 1; ++i)
	{
		spike->Tick();
	}
	EXPECT_EQ(spike->args[0], 0);
	Tics(spike, 10);
	EXPECT_EQ(spike->floorclip, spike->GetDefault()->height);
	EXPECT_NE(spike->DirtClump, nullptr);
}

// The impale kills what overlaps the spike and is shootable, spares what stands clear, and makes
// the spike bloody.
TEST_F(SorvuSpecial, ThrustImpale)
{
	AThrustFloor *spike = static_cast<AThrustFloor *>(Make("ThrustFloorUp", 300, 300));
	AActor *over = Make("Dummy", 310, 300);
	AActor *clear = Make("Dummy", 360, 300);
	AActor *statue = Make("Statue", 290, 300);
	statue->flags &= ~MF_SHOOTABLE;
	AFuncDesc *impale = FindFunction("A_ThrustImpale");
	ASSERT_NE(impale, nullptr);
	impale->Function(spike, spike, spike->state, -1, nullptr);
	EXPECT_LE(over->health, 0);
	EXPECT_EQ(clear->health, 1000);
	EXPECT_EQ(statue->health, statue->GetDefault()->health);
	EXPECT_EQ(spike->args[1], 1);
}

// Who the ring sends away, and where: a player to a player start outside deathmatch, to a
// deathmatch start in it; a monster to a deathmatch start after its death special ran and its tid
// went; a boss, a NOTELEOTHER monster and a decoration stay.
TEST_F(SorvuSpecial, TeleportOtherVictims)
{
	AddStart(AllPlayerStarts, 900, 200, 90, 1);
	AddStart(deathmatchstarts, 1500, 500, 180, 0);
	AActor *user = Make("Dummy", 100, 100);
	AActor *ring = Make("TelOtherFX1", 120, 100);
	ring->target = user;

	static const struct
	{
		const char *cls;
		int x, y;
		bool moves;
	} stays[] = {
		{ "BossDummy", 200, 400, false },
		{ "FixedDummy", 300, 400, false },
		{ "Statue", 400, 400, false },
	};
	for (const auto &c : stays)
	{
		AActor *mo = Make(c.cls, c.x, c.y);
		EXPECT_EQ(ring->DoSpecialDamage(mo, 10001, NAME_None), -1);
		EXPECT_EQ(mo->x, c.x * FRACUNIT) << c.cls;
		EXPECT_EQ(mo->y, c.y * FRACUNIT) << c.cls;
	}

	// A monster with a tid and a death special: the special runs with the user as activator.
	AActor *monster = Make("Dummy", 500, 400);
	monster->tid = 7;
	monster->AddToHash();
	monster->special = P_FindLineSpecial("Thing_ChangeTID");
	monster->args[0] = 0;
	monster->args[1] = 33;
	EXPECT_EQ(ring->DoSpecialDamage(monster, 10001, NAME_None), -1);
	EXPECT_EQ(monster->x, 1500 * FRACUNIT);
	EXPECT_EQ(monster->y, 500 * FRACUNIT);
	EXPECT_EQ(monster->special, 0);
	EXPECT_EQ(monster->tid, 0);
	EXPECT_EQ(user->tid, 33);

	AActor *hero = PutPlayerBody(0, "Hero", 600, 400);
	deathmatch = 0;
	EXPECT_EQ(ring->DoSpecialDamage(hero, 10001, NAME_None), -1);
	EXPECT_EQ(hero->x, 900 * FRACUNIT);
	EXPECT_EQ(hero->y, 200 * FRACUNIT);
	EXPECT_EQ(hero->angle, angle_t(2) << 29);
	deathmatch = 1;
	EXPECT_EQ(ring->DoSpecialDamage(hero, 10001, NAME_None), -1);
	EXPECT_EQ(hero->x, 1500 * FRACUNIT);

	// Without deathmatch starts a monster goes to a player start.
	deathmatchstarts.Clear();
	AActor *second = Make("Dummy", 700, 700);
	ring->DoSpecialDamage(second, 10001, NAME_None);
	EXPECT_EQ(second->x, 900 * FRACUNIT);
}

// A monster whose own death special removes it is not sent anywhere: it stays out of the world.
TEST_F(SorvuSpecial, TeleportOtherLeavesAMonsterItsSpecialRemoved)
{
	AddStart(deathmatchstarts, 1500, 500, 180, 0);
	AActor *user = Make("Dummy", 100, 100);
	AActor *ring = Make("TelOtherFX1", 120, 100);
	ring->target = user;
	level.flags |= LEVEL_ACTOWNSPECIAL;
	AActor *monster = Make("Dummy", 500, 400);
	monster->special = P_FindLineSpecial("Thing_Remove");
	monster->args[0] = 0;
	EXPECT_EQ(ring->DoSpecialDamage(monster, 10001, NAME_None), -1);
	EXPECT_TRUE(monster->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(monster->x, 500 * FRACUNIT);
	EXPECT_EQ(monster->y, 400 * FRACUNIT);
	for (AActor *mo = P_PointInSector(1500 * FRACUNIT, 500 * FRACUNIT)->thinglist; mo != nullptr; mo = mo->sectorNext)
	{
		EXPECT_NE(mo, monster);
	}
}

// A trail ring survives the check that finds special1 above 0 and dies at the next.
TEST_F(SorvuSpecial, TeleRingLifetime)
{
	AActor *trail = Make("TelOtherFX2", 300, 300);
	AFuncDesc *check = FindFunction("A_CheckTeleRing");
	ASSERT_NE(check, nullptr);
	trail->special1 = 1;
	FState *death = trail->FindState(NAME_Death);
	check->Function(trail, trail, trail->state, -1, nullptr);
	EXPECT_NE(trail->state, death);
	EXPECT_EQ(trail->special1, 0);
	check->Function(trail, trail, trail->state, -1, nullptr);
	EXPECT_TRUE((trail->ObjectFlags & OF_EuthanizeMe) || trail->state == death);
}

// The doll without a summoner gives the artifact back to the floor (when the minotaur exists).
TEST_F(SorvuSpecial, DollWithoutSummonerDropsTheArtifact)
{
	if (Class("MinotaurFriend") == nullptr)
	{
		GTEST_SKIP() << "no summoned minotaur in this game";
	}
	AActor *doll = Make("SummoningDoll", 300, 300);
	doll->tracer = nullptr;
	AFuncDesc *summon = FindFunction("A_Summon");
	ASSERT_NE(summon, nullptr);
	summon->Function(doll, doll, doll->state, -1, nullptr);
	EXPECT_EQ(Count("MinotaurFriend"), 0);
	ASSERT_EQ(Count("ArtiDarkServant"), 1);
}

// The doll of a living summoner calls up a minotaur that serves the summoner's player from the
// summoning's time, gives the summoner the minotaur power and leaves smoke.
TEST_F(SorvuSpecial, DollSummonsAFriend)
{
	if (Class("MinotaurFriend") == nullptr)
	{
		GTEST_SKIP() << "no summoned minotaur in this game";
	}
	level.maptime = 77;
	AActor *hero = PutPlayerBody(0, "Hero", 200, 200);
	AActor *doll = Make("SummoningDoll", 500, 500);
	doll->target = hero;
	doll->tracer = hero;
	AFuncDesc *summon = FindFunction("A_Summon");
	ASSERT_NE(summon, nullptr);
	summon->Function(doll, doll, doll->state, -1, nullptr);
	AActor *friendly = nullptr;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo->GetClass() == Class("MinotaurFriend") && !(mo->ObjectFlags & OF_EuthanizeMe)) friendly = mo;
	}
	ASSERT_NE(friendly, nullptr);
	EXPECT_EQ(friendly->tracer, hero);
	EXPECT_EQ(friendly->FriendPlayer, 1);
	// The summoning time, read at the field's place as the action writes it.
	int start = 0;
	_Pragma("GCC diagnostic push")
	_Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
	memcpy(&start, reinterpret_cast<char *>(friendly) + offsetof(AMinotaurFriend, StartTime), sizeof(start));
	_Pragma("GCC diagnostic pop")
	EXPECT_EQ(start, 77);
	EXPECT_NE(hero->FindInventory(Class("PowerMinotaur")), nullptr);
	EXPECT_EQ(Count("MinotaurSmoke"), 1);
	EXPECT_EQ(Count("ArtiDarkServant"), 0);
}

// The pig snuffles only every 16th tic of its morph; standing still it grunts with its snout.
TEST_F(SorvuSpecial, PigThinksEverySixteenTics)
{
	APigPlayer *pig = static_cast<APigPlayer *>(PutPlayerBody(0, "PigTester", 300, 300));
	AWeapon *snout = static_cast<AWeapon *>(pig->GiveInventoryType(Class("Snout")));
	ASSERT_NE(snout, nullptr);
	player_t *player = pig->player;
	player->heldWeapon = snout;
	FState *ready = snout->FindState("Ready");
	FState *grunt = snout->FindState("Grunt");
	ASSERT_NE(grunt, nullptr);
	int grunts = 0;
	for (int t = 1; t <= 16 * 64; ++t)
	{
		P_SetPsprite(player, PSPR_WEAPON, ready, true);
		player->morphTimer = t;
		pig->MorphPlayerThink();
		if (player->psprites[PSPR_WEAPON].state == grunt)
		{
			EXPECT_EQ(t % 16, 0) << t;
			++grunts;
		}
	}
	// About a quarter of the 64 chances.
	EXPECT_GT(grunts, 4);
	EXPECT_LT(grunts, 32);
	player->heldWeapon = nullptr;
}

// A pig whose weapon has no grunt keeps its weapon's state when it snuffles.
TEST_F(SorvuSpecial, PigWithoutAGruntKeepsItsWeapon)
{
	APigPlayer *pig = static_cast<APigPlayer *>(PutPlayerBody(0, "PigTester", 300, 300));
	AWeapon *weapon = static_cast<AWeapon *>(pig->GiveInventoryType(Class("GruntlessSnout")));
	ASSERT_NE(weapon, nullptr);
	player_t *player = pig->player;
	player->heldWeapon = weapon;
	FState *ready = weapon->FindState("Ready");
	ASSERT_NE(ready, nullptr);
	for (int t = 16; t <= 16 * 64; t += 16)
	{
		P_SetPsprite(player, PSPR_WEAPON, ready, true);
		player->morphTimer = t;
		pig->MorphPlayerThink();
		ASSERT_EQ(player->psprites[PSPR_WEAPON].state, ready) << t;
	}
	player->heldWeapon = nullptr;
}

// The trail rings take half the missile's speed, its angle and owner, and a life of one check.
TEST_F(SorvuSpecial, TrailRingsFollowTheMissile)
{
	AActor *user = Make("Dummy", 100, 100);
	AActor *ring = Make("TelOtherFX1", 300, 300, 32);
	ring->target = user;
	ring->angle = ANGLE_90;
	ring->velx = 8 * FRACUNIT;
	ring->vely = -6 * FRACUNIT;
	ring->velz = 3;
	static const struct
	{
		const char *action, *trail;
	} cases[] = {
		{ "A_TeloSpawnA", "TelOtherFX2" }, { "A_TeloSpawnB", "TelOtherFX3" },
		{ "A_TeloSpawnC", "TelOtherFX4" }, { "A_TeloSpawnD", "TelOtherFX5" },
	};
	for (const auto &c : cases)
	{
		AFuncDesc *spawn = FindFunction(c.action);
		ASSERT_NE(spawn, nullptr) << c.action;
		spawn->Function(ring, ring, ring->state, -1, nullptr);
		AActor *trail = nullptr;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			if (mo->GetClass() == Class(c.trail)) trail = mo;
		}
		ASSERT_NE(trail, nullptr) << c.trail;
		EXPECT_EQ(trail->special1, 1);
		EXPECT_EQ(trail->angle, ANGLE_90);
		EXPECT_EQ(trail->target, user);
		EXPECT_EQ(trail->velx, 4 * FRACUNIT);
		EXPECT_EQ(trail->vely, -3 * FRACUNIT);
		EXPECT_EQ(trail->velz, 1);
	}
}

// The snout bites what stands in front for 3 to 6 and turns the pig towards it; a body without a
// player does nothing.
TEST_F(SorvuSpecial, SnoutBites)
{
	APigPlayer *pig = static_cast<APigPlayer *>(PutPlayerBody(0, "PigTester", 300, 300));
	pig->angle = 0;
	AActor *victim = Make("Dummy", 340, 303);
	AFuncDesc *snout = FindFunction("A_SnoutAttack");
	ASSERT_NE(snout, nullptr);
	snout->Function(pig, pig, pig->state, -1, nullptr);
	int dealt = 1000 - victim->health;
	EXPECT_GE(dealt, 3);
	EXPECT_LE(dealt, 6);
	EXPECT_NE(pig->angle, 0u);
	EXPECT_LE(pig->angle, angle_t(ANGLE_1 * 5));

	AActor *lone = Make("Dummy", 600, 600);
	AActor *other = Make("Dummy", 640, 600);
	lone->angle = 0;
	snout->Function(lone, lone, lone->state, -1, nullptr);
	EXPECT_EQ(other->health, 1000);
}

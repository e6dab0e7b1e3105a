// The chicken: a player morphed into it and back, its idle think every sixteenth tic (head turns
// only while standing, hops only on the floor, clucks), the beak dipping with the peck counter,
// the beak's pecks and raise, the monster chicken's peck, and the feathers with their frame kept
// within the feather's own states.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_chicken.h"
#include "a_morph.h"
#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "d_event.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_pspr.h"
#include "p_user.h"
#include "r_main.h"
#include "tables.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

const char Defs[] =
	"actor Hero : PlayerPawn { radius 16 height 56 health 100 player.maxhealth 100 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	// A feather of an add-on with only two frames.
	"actor ShortFeather { states {\n Spawn:\n  FEAT AB 3\n  loop\n }\n}\n";

class Chickens : public DamageRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadDamageRoom({ Defs }, RoomGrid(2, 1, 512)));
		level.time = level.maptime = 0;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		playeringame[0] = true;
		consoleplayer = 0;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("Hero", 200, 256));
		body->player = player;
		player->mo = body;
		player->health = body->health = 100;
		player->nextWeapon = WP_NOCHANGE;
		player->camera = body;
	}
	void TearDown() override
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		DamageRoomTest::TearDown();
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
	// Morphs the player into the chicken; null on failure.
	AChickenPlayer *Morph()
	{
		if (!P_MorphPlayer(player, player, Class("ChickenPlayer"), 0, 0))
		{
			return nullptr;
		}
		return static_cast<AChickenPlayer *>(player->mo);
	}

	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

}

// The player becomes the chicken with its beak, and comes back when the morph is undone.
TEST_F(Chickens, PlayerMorphsIntoChickenAndBack)
{
	AChickenPlayer *chicken = Morph();
	ASSERT_NE(chicken, nullptr);
	EXPECT_TRUE(chicken->IsKindOf(RUNTIME_CLASS(AChickenPlayer)));
	EXPECT_EQ(chicken->GetClass(), Class("ChickenPlayer"));
	EXPECT_EQ(player->health, 30);
	ASSERT_NE(player->heldWeapon, nullptr);
	EXPECT_EQ(player->heldWeapon->GetClass(), Class("Beak"));
	EXPECT_TRUE(player->morphTimer > 0);
	EXPECT_EQ(chicken->JumpZ, FRACUNIT);

	ASSERT_TRUE(P_UndoPlayerMorph(player, player, 0, true));
	EXPECT_EQ(player->mo, body);
	EXPECT_EQ(player->morphTimer, 0);
	EXPECT_TRUE(player->heldWeapon == nullptr || player->heldWeapon->GetClass() != Class("Beak"));
}

// The idle think runs only on every sixteenth tic of the morph: then a standing chicken turns its
// head with chance 160/256, one on the floor hops with chance 32/256; a moving one never turns and
// one in the air never hops.
TEST_F(Chickens, IdleThinkEverySixteenthTic)
{
	AChickenPlayer *chicken = Morph();
	ASSERT_NE(chicken, nullptr);
	FState *pain = chicken->FindState(NAME_Pain);
	ASSERT_NE(pain, nullptr);

	// Off the sixteenth tic nothing is drawn.
	FString seeds = FRandom::StaticSeedsText();
	for (int t = 1; t < 16; t++)
	{
		player->morphTimer = 16 * 20 + t;
		chicken->MorphPlayerThink();
	}
	EXPECT_STREQ(FRandom::StaticSeedsText().GetChars(), seeds.GetChars());

	struct Case { bool moving, inAir; int turnChance, hopChance; };
	const Case cases[] = {
		{ false, false, 160, 32 },
		{ true, false, 0, 32 },
		{ false, true, 160, 0 },
		{ true, true, 0, 0 },
	};
	for (const Case &c : cases)
	{
		int turns = 0, hops = 0;
		const int trials = 1024;
		for (int i = 0; i < trials; i++)
		{
			player->morphTimer = 16 * 40;
			chicken->angle = 0;
			chicken->velx = c.moving ? FRACUNIT : 0;
			chicken->vely = 0;
			chicken->velz = 0;
			chicken->z = chicken->floorz + (c.inAir ? 8 * FRACUNIT : 0);
			chicken->SetState(chicken->SpawnState);
			chicken->MorphPlayerThink();
			if (chicken->angle != 0)
			{
				++turns;
				angle_t turn = chicken->angle;
				EXPECT_TRUE(turn <= (255u << 19) || turn >= angle_t(0) - (255u << 19));
			}
			if (chicken->velz != 0)
			{
				++hops;
				EXPECT_EQ(chicken->velz, chicken->JumpZ);
				EXPECT_EQ(chicken->state, pain);
			}
		}
		// A turn by Random2 can be nothing (1 in 256): the measured share is a little lower.
		EXPECT_NEAR(double(turns) / trials, c.turnChance / 256.0, 0.045) << c.moving << c.inAir;
		EXPECT_NEAR(double(hops) / trials, c.hopChance / 256.0, 0.03) << c.moving << c.inAir;
	}
}

// The beak dips half a unit per tic of the peck counter; a dead chicken's beak stays put.
TEST_F(Chickens, BeakDipsWithThePeckCounter)
{
	AChickenPlayer *chicken = Morph();
	ASSERT_NE(chicken, nullptr);
	player->morphTimer = 17;
	for (int peck : { 12, 9, 6, 3, 0 })
	{
		player->peckCount = peck;
		chicken->MorphPlayerThink();
		EXPECT_EQ(player->psprites[PSPR_WEAPON].offsetY, BEAKTOP + peck * BEAKDIP);
	}
	EXPECT_EQ(BEAKTOP + 12 * BEAKDIP, BEAKTOP + 6 * FRACUNIT) << "a fresh peck dips six units";
	chicken->health = 0;
	player->peckCount = 12;
	player->psprites[PSPR_WEAPON].offsetY = 0x1234;
	chicken->MorphPlayerThink();
	EXPECT_EQ(player->psprites[PSPR_WEAPON].offsetY, 0x1234);
}

// The beak's pecks: 1 to 4 damage, or hit dice 4 powered; the peck counter set to 12, the layer's
// tics shortened by up to 7 or 3, and the chicken facing what it hit.
TEST_F(Chickens, BeakPecks)
{
	AChickenPlayer *chicken = Morph();
	ASSERT_NE(chicken, nullptr);
	AActor *target = Make("Dummy", 250, 262);
	chicken->SetOrigin(200 * FRACUNIT, 256 * FRACUNIT, chicken->floorz);
	struct Case { const char *action; int least, most, step, ticmask; };
	const Case cases[] = { { "A_BeakAttackPL1", 1, 4, 1, 7 }, { "A_BeakAttackPL2", 4, 32, 4, 3 } };
	for (const Case &c : cases)
	{
		int least = 1000, most = 0, shortest = 100, longest = 0;
		for (int i = 0; i < 300; i++)
		{
			chicken->angle = 0;
			player->peckCount = 0;
			player->psprites[PSPR_WEAPON].tics = 20;
			int before = target->health;
			Run(chicken, c.action);
			int done = before - target->health;
			ASSERT_GT(done, 0) << c.action;
			EXPECT_EQ(done % c.step, 0);
			least = std::min(least, done);
			most = std::max(most, done);
			EXPECT_EQ(player->peckCount, 12);
			shortest = std::min(shortest, player->psprites[PSPR_WEAPON].tics);
			longest = std::max(longest, player->psprites[PSPR_WEAPON].tics);
			EXPECT_EQ(chicken->angle, R_PointToAngle2(chicken->x, chicken->y, target->x, target->y));
		}
		EXPECT_EQ(least, c.least) << c.action;
		EXPECT_EQ(most, c.most) << c.action;
		EXPECT_EQ(longest, 20);
		EXPECT_EQ(shortest, 20 - c.ticmask);
	}
	// Out of reach: no hit, no turn, but the peck still plays.
	target->SetOrigin(400 * FRACUNIT, 300 * FRACUNIT, 0);
	chicken->angle = 0;
	int health = target->health;
	Run(chicken, "A_BeakAttackPL1");
	EXPECT_EQ(target->health, health);
	EXPECT_EQ(chicken->angle, 0u);
	EXPECT_EQ(player->peckCount, 12);

	// Without a player nothing happens.
	AActor *lone = Make("Dummy", 100, 100);
	FString seeds = FRandom::StaticSeedsText();
	Run(lone, "A_BeakAttackPL1");
	Run(lone, "A_BeakAttackPL2");
	Run(lone, "A_BeakRaise");
	EXPECT_STREQ(FRandom::StaticSeedsText().GetChars(), seeds.GetChars());
}

// A fire state shorter than the cut keeps at least one tic, so the layer still moves on to its
// next state instead of hanging.
TEST_F(Chickens, ShortFireStateStillEnds)
{
	AChickenPlayer *chicken = Morph();
	ASSERT_NE(chicken, nullptr);
	for (const char *action : { "A_BeakAttackPL1", "A_BeakAttackPL2" })
	{
		for (int i = 0; i < 100; i++)
		{
			player->psprites[PSPR_WEAPON].tics = 2;
			Run(chicken, action);
			ASSERT_GE(player->psprites[PSPR_WEAPON].tics, 1) << action << " peck " << i;
		}
	}
}

// Raising the beak snaps it to the top and makes it ready.
TEST_F(Chickens, BeakRaise)
{
	AChickenPlayer *chicken = Morph();
	ASSERT_NE(chicken, nullptr);
	player->psprites[PSPR_WEAPON].offsetY = 100 * FRACUNIT;
	Run(chicken, "A_BeakRaise");
	EXPECT_EQ(player->psprites[PSPR_WEAPON].offsetY, BEAKTOP);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, player->heldWeapon->GetReadyState());
}

// The monster chicken pecks for 1 or 2 in reach, and does nothing out of it.
TEST_F(Chickens, MonsterChickenPecks)
{
	AActor *chicken = Make("Chicken", 600, 256);
	AActor *target = Make("Dummy", 640, 256);
	chicken->target = target;
	int least = 10, most = 0;
	for (int i = 0; i < 100; i++)
	{
		int before = target->health;
		Run(chicken, "A_ChicAttack");
		least = std::min(least, before - target->health);
		most = std::max(most, before - target->health);
	}
	EXPECT_EQ(least, 1);
	EXPECT_EQ(most, 2);
	target->SetOrigin(900 * FRACUNIT, 256 * FRACUNIT, 0);
	int health = target->health;
	Run(chicken, "A_ChicAttack");
	EXPECT_EQ(target->health, health);
}

// Feathers: five to eight from a dead chicken, one or (chance 32/256) two from a live one, each
// starting on a frame of its float.
TEST_F(Chickens, Feathers)
{
	AActor *chicken = Make("Chicken", 600, 256);
	const FActorInfo *info = Class("Feather")->ActorInfo;
	int two = 0;
	const int trials = 1024;
	for (int i = 0; i < trials; i++)
	{
		Run(chicken, "A_Feathers");
		std::vector<AActor *> feathers = All("Feather");
		ASSERT_GE(feathers.size(), 1u);
		ASSERT_LE(feathers.size(), 2u);
		two += feathers.size() == 2;
		for (AActor *f : feathers)
		{
			EXPECT_EQ(f->target, chicken);
			EXPECT_EQ(f->z, chicken->z + 20 * FRACUNIT);
			EXPECT_TRUE(info->OwnsState(f->state));
			EXPECT_GE(f->velz, FRACUNIT);
			f->Destroy();
		}
	}
	EXPECT_NEAR(double(two) / trials, 32 / 256.0, 0.03);

	chicken->health = 0;
	std::vector<int> seen(9, 0);
	for (int i = 0; i < 200; i++)
	{
		Run(chicken, "A_Feathers");
		std::vector<AActor *> feathers = All("Feather");
		ASSERT_GE(feathers.size(), 5u);
		ASSERT_LE(feathers.size(), 8u);
		seen[feathers.size()]++;
		for (AActor *f : feathers) f->Destroy();
	}
	for (int n = 5; n <= 8; n++)
	{
		EXPECT_GT(seen[n], 0) << n;
	}
}

// A state offset never leaves the states the class owns: a feather of fewer frames than the
// offset keeps its first frame instead of running into another class's states.
TEST_F(Chickens, StateOffsetsStayInTheClass)
{
	const PClass *full = Class("Feather");
	FState *spawn = full->ActorInfo->FindState(NAME_Spawn);
	for (int offset = 0; offset < 8; offset++)
	{
		EXPECT_EQ(P_StateAtOffset(full, spawn, offset), spawn + offset) << offset;
	}
	const PClass *shortcls = Class("ShortFeather");
	FState *shortspawn = shortcls->ActorInfo->FindState(NAME_Spawn);
	struct Case { int offset; int expect; };
	const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 0 }, { 7, 0 }, { -1, 0 }, { 1 << 30, 0 }, { -(1 << 30), 0 } };
	for (const Case &c : cases)
	{
		EXPECT_EQ(P_StateAtOffset(shortcls, shortspawn, c.offset), shortspawn + c.expect) << c.offset;
	}
	EXPECT_EQ(P_StateAtOffset(shortcls, nullptr, 3), nullptr);
	// A base state the class does not own is returned as it is.
	EXPECT_EQ(P_StateAtOffset(shortcls, spawn, 1), spawn);
}

namespace
{

// A player of the engine's own classes in a room, thinking tic by tic.
class ChickenInPlay : public ::testing::Test
{
protected:
	void SetUp() override
	{
		FRandom::StaticClearRandom();
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		room = std::make_unique<PlayerRoom>(ResourcesPath(), nullptr,
			"actor Dummy { +SOLID +SHOOTABLE +NOBLOOD health 100000 radius 20 height 56 mass 100 states {\n"
			" Spawn:\n  TNT1 A -1\n  stop\n }\n}\n");
		ASSERT_TRUE(room->ok) << room->error;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			playeringame[i] = i == 0;
		}
		consoleplayer = 0;
		gamestate = GS_LEVEL;
		level.time = 0;
		level.gravity = 800;
		body = room->Body(0, 256, 256);
		ASSERT_NE(body, nullptr);
		player = &players[0];
	}
	void TearDown() override
	{
		playeringame[0] = false;
		gamestate = GS_STARTUP;
		level.time = 0;
		AllSkills.Clear();
		room.reset();
		for (player_t &p : players)
		{
			p = player_t();
		}
	}
	void Think(uint32_t buttons)
	{
		player->cmd = {};
		player->cmd.ucmd.buttons = buttons;
		P_PlayerThink(player);
		player->oldButtons = buttons;
		level.time++;
	}

	std::unique_ptr<PlayerRoom> room;
	APlayerPawn *body = nullptr;
	player_t *player = nullptr;
};

}

// Holding fire as a chicken pecks what stands in front: the beak dips by the peck counter, which
// the player's tic runs down by 3, and rises back; when the morph runs out the player is itself.
TEST_F(ChickenInPlay, TheFireButtonPecks)
{
	ASSERT_TRUE(P_MorphPlayer(player, player, Class("ChickenPlayer"), 0, 0));
	APlayerPawn *chicken = player->mo;
	ASSERT_NE(chicken, body);
	AActor *target = AActor::StaticSpawn(Class("Dummy"), chicken->x + 40 * FRACUNIT, chicken->y, chicken->z,
		NO_REPLACE);
	// Let the beak come up first.
	for (int i = 0; i < 10; i++)
	{
		Think(0);
	}
	int deepest = 0;
	for (int i = 0; i < 60; i++)
	{
		Think(BT_ATTACK);
		fixed_t y = player->psprites[PSPR_WEAPON].offsetY;
		EXPECT_GE(y, BEAKTOP);
		EXPECT_LE(y, BEAKTOP + 12 * BEAKDIP);
		EXPECT_GE(player->peckCount, 0);
		deepest = std::max(deepest, (y - BEAKTOP) / BEAKDIP);
	}
	EXPECT_LT(target->health, 100000) << "pecked";
	EXPECT_GT(deepest, 0) << "the beak dipped";
	for (int i = 0; i < 10; i++)
	{
		Think(0);
	}
	EXPECT_EQ(player->peckCount, 0);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].offsetY, BEAKTOP);

	player->morphTimer = 1;
	Think(0);
	EXPECT_EQ(player->mo, body) << "the morph ran out";
}

// A bot's eyes and trigger finger: the field of view, the enemy search of deathmatch, the mate
// of cooperative play, the aim error by skill, the reaction delay, a hurt bot holding fire, and
// the item wishes the actor ticker feeds in.

#include <gtest/gtest.h>

#include <limits.h>

#include <stdlib.h>
#include <string>
#include <vector>

#include "support/botgame.h"
#include "support/consolecapture.h"

#include "actor.h"
#include "a_pickups.h"
#include "b_bot.h"
#include "d_player.h"
#include "gamedef.h"
#include "g_playerstarts.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);

namespace
{

class BotFunc : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(game.game->ok) << game.game->error;
		ASSERT_TRUE(game.Start(0, true, 1)) << game.setupError;
		std::vector<uint8_t> joins = BotGame::JoinCommands({ "Alpha" });
		CaptureConsole([&] { BotGame::RunCommands(joins, 0); });
		ASSERT_EQ(bglobal.botCount, 1);
		p = &players[1];
		bot = p->bot;
		// A player that joins on an occupied start takes it by force: whoever died comes back,
		// away from the starts.
		for (int i : { 1, 0 })
		{
			if (players[i].mo->health <= 0)
			{
				players[i].playerState = PST_REBORN;
				CaptureConsole([i] { G_DoReborn(i, false); });
			}
			players[i].mo->SetOrigin((i == 1 ? 100 : 400) * FRACUNIT, 300 * FRACUNIT, 0);
		}
		mo = p->mo;
		human = players[0].mo;
		ASSERT_GT(mo->health, 0);
		ASSERT_GT(human->health, 0);
		mo->SetOrigin(100 * FRACUNIT, 300 * FRACUNIT, 0);
		mo->angle = 0;
		human->SetOrigin(400 * FRACUNIT, 300 * FRACUNIT, 0);
		p->damageCount = 0;
		p->heldWeapon = static_cast<AWeapon *>(mo->FindInventory(PClass::FindClass("FightGun")));
		ASSERT_NE(p->heldWeapon, nullptr);
		p->heldWeapon->BotMissileType = nullptr;
	}
	BotGame game;
	player_t *p = nullptr;
	DBot *bot = nullptr;
	AActor *mo = nullptr, *human = nullptr;
};

}

// The field of view: every direction, none, or half the view on either side of the facing.
TEST_F(BotFunc, TheFieldOfView)
{
	const struct
	{
		angle_t facing, view;
		bool sees;
	} cases[] = {
		{ ANGLE_180, 0xFFFFFFFFu, true },
		{ 0, 0, false },
		{ 0, ANGLE_90, true },
		{ ANGLE_1 * 50, ANGLE_90, false },
		{ ANGLE_1 * 44, ANGLE_90, true },
		{ angle_t(0) - ANGLE_1 * 44, ANGLE_90, true },
	};
	for (auto &c : cases)
	{
		mo->angle = c.facing;
		EXPECT_EQ(bot->Check_LOS(human, c.view), c.sees) << c.facing << " " << c.view;
	}
}

// In deathmatch the nearest visible player in the view is the enemy; a look all around sees
// behind; dead players and the observer are not enemies.
TEST_F(BotFunc, TheEnemySearchOfDeathmatch)
{
	mo->angle = ANGLE_180;
	bot->lookAround = false;
	bot->mate = nullptr;
	EXPECT_EQ(bot->Find_enemy(), nullptr) << "behind the bot";
	bot->lookAround = true;
	EXPECT_EQ(bot->Find_enemy(), human);
	EXPECT_FALSE(bot->lookAround);
	mo->angle = 0;
	bot_observer = true;
	EXPECT_EQ(bot->Find_enemy(), nullptr);
	bot_observer = false;
	human->health = 0;
	EXPECT_EQ(bot->Find_enemy(), nullptr);
	human->health = 100;
	EXPECT_EQ(bot->Find_enemy(), human);
}

// The aim error of a hitscan weapon shrinks with skill: 100 or more leaves one angle unit, 0
// leaves nearly 30 degrees; it alternates sides once the aim is close to the facing.
TEST_F(BotFunc, TheAimErrorFollowsTheSkill)
{
	const angle_t to = mo->AngleTo(human);
	const struct
	{
		int aiming;
		angle_t error;
	} cases[] = {
		{ 100, 1 },
		{ 150, 1 },
		{ 0, angle_t(ANGLE_1 * 30 - int64_t(1) * (ANGLE_1 * 60) / 200) },
		{ 50, angle_t(ANGLE_1 * 30 - int64_t(50) * (ANGLE_1 * 60) / 200) },
	};
	for (auto &c : cases)
	{
		bot->skill.aiming = c.aiming;
		bot->enemy = human;
		bot->firstShot = false;
		bot->reactionDelay = 0;
		bot->aimLeft = false;
		mo->angle = ANGLE_90;		// far from the aim: the side does not flip
		ticcmd_t cmd{};
		bot->Dofire(&cmd);
		EXPECT_EQ(bot->aimAngle, to - c.error) << c.aiming;
		EXPECT_FALSE(cmd.ucmd.buttons & BT_ATTACK) << "the enemy is outside the 30 degrees";
		EXPECT_FALSE(bot->aimLeft);
	}
	// Facing the enemy: the aim lands within 4 degrees, the side flips, and the bot fires.
	bot->skill.aiming = 100;
	mo->angle = to;
	ticcmd_t cmd{};
	bot->Dofire(&cmd);
	EXPECT_TRUE(bot->aimLeft);
	EXPECT_TRUE(cmd.ucmd.buttons & BT_ATTACK);
}

// The first sight of an enemy waits by the reaction skill; a hurt bot holds its fire and waits
// again at the next sighting.
TEST_F(BotFunc, ReactionDelayAndHoldingFire)
{
	mo->angle = mo->AngleTo(human);
	bot->enemy = human;
	const struct
	{
		int reaction, least, most;
	} cases[] = {
		{ 100, 0, 0 },
		{ 0, 20, 33 },
		{ 70, 6, 10 },
		// Past the scale (a joining bot's byte holds up to 255): no delay, never a negative one.
		{ 102, 0, 0 },
		{ 255, 0, 0 },
		{ INT_MAX, 0, 0 },
	};
	for (auto &c : cases)
	{
		for (int i = 0; i < 6; ++i)
		{
			bot->skill.reaction = c.reaction;
			bot->firstShot = true;
			bot->reactionDelay = 0;
			ticcmd_t cmd{};
			bot->Dofire(&cmd);
			EXPECT_GE(bot->reactionDelay, c.least) << c.reaction;
			EXPECT_LE(bot->reactionDelay, c.most) << c.reaction;
			EXPECT_EQ((cmd.ucmd.buttons & BT_ATTACK) != 0, c.most == 0) << c.reaction;
			EXPECT_FALSE(bot->firstShot);
		}
	}
	bot->skill.reaction = 100;
	bot->reactionDelay = 0;
	p->damageCount = bot->skill.isp + 1;
	ticcmd_t cmd{};
	bot->Dofire(&cmd);
	EXPECT_FALSE(cmd.ucmd.buttons & BT_ATTACK);
	EXPECT_TRUE(bot->firstShot);
	p->damageCount = 0;
}

// Item wishes: a gun already held is wanted again only when guns respawn and its ammunition is
// short; an item offered while the bot walks to another item is refused, one offered while the
// goal is a player replaces it; the last goal is refused.
TEST_F(BotFunc, WhatABotWantsToPickUp)
{
	AActor *rifle = AActor::StaticSpawn(PClass::FindClass("BotRifle"), 500 * FRACUNIT, 500 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
	AActor *gun = AActor::StaticSpawn(PClass::FindClass("FightGun"), 520 * FRACUNIT, 500 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
	ASSERT_NE(rifle, nullptr);
	ASSERT_NE(gun, nullptr);

	bot->goal = human;
	bot->lastGoal = nullptr;
	bot->WhatToGet(rifle);
	EXPECT_EQ(bot->goal, rifle) << "an item replaces a player as the goal";
	EXPECT_EQ(bot->lastGoal, human);
	EXPECT_EQ(bot->goalTimer, 140);

	// The fight gun is held and has no ammunition to top up: not wanted, weapons stay or not.
	bot->goal = nullptr;
	bot->WhatToGet(gun);
	EXPECT_EQ(bot->goal, nullptr);
	int saved = dmflags;
	dmflags = saved | DF_WEAPONS_STAY;
	bot->WhatToGet(gun);
	EXPECT_EQ(bot->goal, nullptr);
	dmflags = saved;

	bot->goal = gun;
	bot->WhatToGet(rifle);
	EXPECT_EQ(bot->goal, gun) << "a bot that walks to an item keeps it";

	bot->goal = nullptr;
	bot->lastGoal = rifle;
	bot->WhatToGet(rifle);
	EXPECT_EQ(bot->goal, nullptr);
}

// An item of the bare ammunition class, which names no base type above itself, is an item like
// any other: the bot wants it, and nothing goes wrong.
TEST_F(BotFunc, TheBareAmmunitionClassIsAnItemLikeAnother)
{
	AActor *ammo = AActor::StaticSpawn(RUNTIME_CLASS(AAmmo), 500 * FRACUNIT, 500 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
	ASSERT_NE(ammo, nullptr);
	bot->goal = nullptr;
	bot->lastGoal = nullptr;
	bot->WhatToGet(ammo);
	EXPECT_EQ(bot->goal, ammo);
}

// What the actor ticker tells the brains: a warned missile coming from ahead is dodged (not one
// without the warning, nor the bot's own); a monster in sight and range becomes the enemy; an
// item is offered and counted.
TEST_F(BotFunc, TheActorTickerFeedsTheBrains)
{
	mo->angle = 0;
	AActor *ball = AActor::StaticSpawn(PClass::FindClass("FightBall"), 300 * FRACUNIT, 300 * FRACUNIT, 32 * FRACUNIT, NO_REPLACE);
	ASSERT_NE(ball, nullptr);
	ball->target = human;
	ball->velx = -10 * FRACUNIT;
	bot->incoming = nullptr;
	bglobal.SupportStep(ball);
	EXPECT_EQ(bot->incoming, nullptr) << "no warning bit";
	ball->flags3 |= MF3_WARNBOT;
	ball->target = mo;
	bglobal.SupportStep(ball);
	EXPECT_EQ(bot->incoming, nullptr) << "the bot's own missile";
	ball->target = human;
	bglobal.SupportStep(ball);
	EXPECT_EQ(bot->incoming, ball);
	ball->Destroy();

	bot->enemy = nullptr;
	AActor *near = AActor::StaticSpawn(PClass::FindClass("Biter"), 250 * FRACUNIT, 200 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
	ASSERT_NE(near, nullptr);
	bglobal.SupportStep(near);
	EXPECT_EQ(bot->enemy, near);

	bot->goal = nullptr;
	bot->lastGoal = nullptr;
	AActor *rifle = AActor::StaticSpawn(PClass::FindClass("BotRifle"), 600 * FRACUNIT, 600 * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
	BotWTG = 0;
	bglobal.SupportStep(rifle);
	EXPECT_EQ(BotWTG, 1);
	EXPECT_EQ(bot->goal, rifle);
	EXPECT_FALSE(bglobal.thinking);
	EXPECT_FALSE(bglobal.feedingBots);
}

// The turn a think makes goes into the next tic group's command: with commands for two tics at a
// time it is written in halves, and the body keeps exactly what the command can carry.
TEST_F(BotFunc, TheTurnIsWrittenForTheTicGroup)
{
	for (int dup : { 1, 2 })
	{
		ticdup = dup;
		gametic = 6;
		mo->angle = ANGLE_90;
		mo->pitch = 0;
		bot->enemy = human;
		const angle_t before = mo->angle;
		bot->Think();
		const ticcmd_t &cmd = netcmds[1][((gametic + 1) / dup) % BACKUPTICS];
		EXPECT_NE(cmd.ucmd.yaw, 0) << dup;
		EXPECT_EQ(mo->angle - before, angle_t(int(cmd.ucmd.yaw) * 65536 * dup)) << dup;
		// At most the turn limit, give or take what the command's 16 bits round away.
		EXPECT_LE(absangle(mo->angle - before), ANGLE_1 * 15 + 65536u * dup) << dup;
	}
	ticdup = 1;
	gametic = 0;
}

// A warned missile that flies exactly along an axis (one velocity component 0) is dropped at the
// next think and the bot strafes the other way; one flying off both axes is dodged.
TEST_F(BotFunc, AMissileAlongAnAxisIsNeverDodged)
{
	const struct
	{
		fixed_t velx, vely;
		bool kept;
	} cases[] = {
		{ -10 * FRACUNIT, 0, false },
		{ 0, -10 * FRACUNIT, false },
		{ -10 * FRACUNIT, FRACUNIT, true },
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.velx << ", " << c.vely);
		mo->angle = 0;
		AActor *ball = AActor::StaticSpawn(PClass::FindClass("FightBall"), 300 * FRACUNIT, 300 * FRACUNIT, 32 * FRACUNIT, NO_REPLACE);
		ASSERT_NE(ball, nullptr);
		ball->target = human;
		ball->velx = c.velx;
		ball->vely = c.vely;
		bot->incoming = ball;
		bot->enemy = nullptr;
		bot->mate = nullptr;
		bot->goal = nullptr;
		bot->strafeLeft = false;
		// Far from where it stood last: not stuck, so nothing else flips the strafing side.
		bot->lastX = bot->lastY = 0;
		ticcmd_t cmd{};
		bot->ThinkForMove(&cmd);
		EXPECT_EQ(bot->incoming == ball, c.kept);
		EXPECT_EQ(bot->strafeLeft, !c.kept);
		if (c.kept)
		{
			// A dodging bot backs away from the missile, strafing.
			EXPECT_EQ(cmd.ucmd.forwardmove, -BOT_RUN_FORWARD);
			EXPECT_EQ(cmd.ucmd.sidemove, BOT_RUN_SIDE);
		}
		bot->incoming = nullptr;
		ball->Destroy();
	}
}

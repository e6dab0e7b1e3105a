// How a bot walks: which steps are clean (and which need a jump), the chase directions toward a
// goal, straight-line reachability over steps, turning with its limits, looking up and down, and
// the refused step into a harmful sector.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/botgame.h"
#include "support/consolecapture.h"

#include "actor.h"
#include "a_pickups.h"
#include "b_bot.h"
#include "d_player.h"
#include "engineerrors.h"
#include "p_enemy.h"
#include "p_map.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

namespace
{

// Four rooms in a row, 256 units wide, with floors 0, 16, 28 and 40 (the third room hurts), and
// a deathmatch start in the first.
std::string StepsMap()
{
	static const int floors[4] = { 0, 16, 28, 40 };
	MapBuilder map = RoomGrid(4, 1, 256, [](int i) {
		MapSector s;
		s.floor = floors[i];
		s.ceiling = 160;
		return s;
	});
	map.Thing(MapThing{ 0, 64, 64, 0, 0, 11, 7 });
	map.Thing(MapThing{ 0, 64, 192, 0, 0, 11, 7 });
	return map.Wad("MAP01");
}

class BotMove : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(game.game->ok) << game.game->error;
		ASSERT_TRUE(game.Start(0, true, 1, StepsMap())) << game.setupError;
		std::vector<uint8_t> joins = BotGame::JoinCommands({ "Alpha" });
		CaptureConsole([&] { BotGame::RunCommands(joins, 0); });
		ASSERT_EQ(bglobal.botCount, 1);
		p = &players[1];
		bot = p->bot;
		ASSERT_NE(p->mo, nullptr);
		mo = p->mo;
		Place(mo, 128, 128);
		mo->angle = 0;
		// The human stands out of the way in the last room.
		if (players[0].mo != nullptr) Place(players[0].mo, 900, 200);
	}
	static void Place(AActor *a, int x, int y)
	{
		a->SetOrigin(x * FRACUNIT, y * FRACUNIT, 0);
		a->z = a->floorz;
		a->velx = a->vely = 0;
	}
	BotGame game;
	player_t *p = nullptr;
	DBot *bot = nullptr;
	AActor *mo = nullptr;
};

}

// Steps: up to the body's step height is clean; above it but within 32 units makes the bot jump
// (and the step is still refused); above 32 units is refused without a jump.
TEST_F(BotMove, StepsAreCleanJumpedOrRefused)
{
	const struct
	{
		int x;
		bool clean, jump;
	} cases[] = {
		{ 200, true, false },		// the same room
		{ 384, true, false },		// 16 up
		{ 640, false, true },		// 28 up
		{ 896, false, false },		// 40 up
	};
	for (auto &c : cases)
	{
		ticcmd_t cmd{};
		EXPECT_EQ(bglobal.CleanAhead(mo, c.x * FRACUNIT, 128 * FRACUNIT, &cmd), c.clean) << c.x;
		EXPECT_EQ((cmd.ucmd.buttons & BT_JUMP) != 0, c.jump) << c.x;
	}
	// Reachability follows the same limits: a floor up to 32 units above the last one passes.
	AActor *goal = bglobal.selfNode;
	bglobal.SetBodyAt(640 * FRACUNIT, 128 * FRACUNIT, SPAWNZ_FLOOR, 2);
	goal = bglobal.selfNode;
	ASSERT_NE(goal, nullptr);
	EXPECT_EQ(goal->z, 28 * FRACUNIT);
	EXPECT_TRUE(bot->Reachable(goal));
	bglobal.SetBodyAt(896 * FRACUNIT, 128 * FRACUNIT, SPAWNZ_FLOOR, 2);
	EXPECT_TRUE(bot->Reachable(goal)) << "16 then 28 then 40: each within 32 of the last";
	// The bot's own body is never reachable.
	EXPECT_FALSE(bot->Reachable(mo));
}

// A harmful sector on the straight way makes the goal unreachable, and the movement code refuses
// the bot's step into it, dropping the goal.
TEST_F(BotMove, HarmfulSectorsAreAvoided)
{
	sectors[2].damageamount = 10;
	bglobal.SetBodyAt(900 * FRACUNIT, 128 * FRACUNIT, SPAWNZ_FLOOR, 2);
	AActor *far = bglobal.selfNode;
	EXPECT_FALSE(bot->Reachable(far));
	bot->goal = far;
	EXPECT_TRUE(P_BotAvoidsSector(mo, &sectors[2]));
	EXPECT_EQ(bot->goal, nullptr);
	EXPECT_EQ(bot->lastGoal, far);
	EXPECT_FALSE(P_BotAvoidsSector(mo, &sectors[1]));
	sectors[2].damageamount = 0;
}

// The chase directions: a goal off both axes is tried diagonally first; one within 10 units on an
// axis is chased along the other axis only.
TEST_F(BotMove, ChaseDirectionsTowardTheGoal)
{
	const struct
	{
		int gx, gy;
		int dir;
	} cases[] = {
		{ 228, 228, DIR_NORTHEAST },
		{ 28, 28, DIR_SOUTHWEST },
		{ 133, 228, DIR_NORTH },
		{ 228, 125, DIR_EAST },
	};
	for (auto &c : cases)
	{
		Place(mo, 128, 128);
		bglobal.SetBodyAt(c.gx * FRACUNIT, c.gy * FRACUNIT, SPAWNZ_FLOOR, 2);
		bot->goal = bglobal.selfNode;
		mo->movedir = DIR_NONE;
		ticcmd_t cmd{};
		bot->NewChaseDir(&cmd);
		EXPECT_EQ(mo->movedir, c.dir) << c.gx << "," << c.gy;
		EXPECT_EQ(cmd.ucmd.forwardmove, 12800);
		EXPECT_EQ(mo->moveStepsLeft & ~60, 0);
	}
	// A direction of none moves nothing; a direction past the compass is an error.
	ticcmd_t cmd{};
	mo->movedir = DIR_NONE;
	EXPECT_FALSE(bot->Move(&cmd));
	mo->movedir = 9;
	EXPECT_THROW(bot->Move(&cmd), CRecoverableError);
	mo->movedir = DIR_NONE;
}

// Turning: a third of the way, at most 15 degrees; nothing within 5 degrees without an enemy; a
// held hitscan aim at a visible enemy moves by 3 angle units at most; a well aimed explosive shot
// holds the facing while its timer runs, unless a missile is being dodged.
TEST_F(BotMove, TurningHasItsLimits)
{
	const angle_t deg = ANGLE_1;
	const struct
	{
		angle_t aim;
		angle_t after;
	} cases[] = {
		{ 90 * deg, 15 * deg },
		{ 30 * deg, 10 * deg },
		{ 4 * deg, 0 },
		{ angle_t(0) - 30 * deg, angle_t(0) - 10 * deg },
	};
	p->heldWeapon = nullptr;
	bot->enemy = nullptr;
	for (auto &c : cases)
	{
		mo->angle = 0;
		bot->aimAngle = c.aim;
		bot->TurnToAng();
		EXPECT_EQ(mo->angle, c.after) << c.aim;
	}

	AWeapon *gun = static_cast<AWeapon *>(mo->FindInventory(PClass::FindClass("FightGun")));
	ASSERT_NE(gun, nullptr);
	p->heldWeapon = gun;
	gun->BotMissileType = nullptr;
	ASSERT_NE(players[0].mo, nullptr);
	Place(players[0].mo, 200, 140);
	players[0].mo->health = 100;
	bot->enemy = players[0].mo;
	bot->goal = nullptr;
	mo->angle = 0;
	bot->aimAngle = 10 * deg;
	bot->TurnToAng();
	EXPECT_EQ(mo->angle, 3u);

	gun->WeaponFlags |= WIF_EXPLOSIVE;
	bot->rocketTimer = 9;
	mo->angle = 0;
	bot->TurnToAng();
	EXPECT_EQ(mo->angle, 0u);
	bot->incoming = players[0].mo;
	bot->TurnToAng();
	EXPECT_NE(mo->angle, 0u);
	gun->WeaponFlags &= ~WIF_EXPLOSIVE;
	bot->incoming = nullptr;
}

// Looking: up at a higher target (negative pitch), down at a lower one, level at the same height.
TEST_F(BotMove, PitchPointsAtTheTarget)
{
	AActor *node;
	bglobal.SetBodyAt(228 * FRACUNIT, 128 * FRACUNIT, mo->z + 100 * FRACUNIT, 2);
	node = bglobal.selfNode;
	bot->Pitch(node);
	EXPECT_LT(mo->pitch, -int(40 * ANGLE_1));
	bglobal.SetBodyAt(228 * FRACUNIT, 128 * FRACUNIT, mo->z, 2);
	bot->Pitch(node);
	EXPECT_EQ(mo->pitch, 0);
	bglobal.SetBodyAt(228 * FRACUNIT, 128 * FRACUNIT, mo->z - 100 * FRACUNIT, 2);
	bot->Pitch(node);
	EXPECT_GT(mo->pitch, int(40 * ANGLE_1));
	// Straight above: the whole way up, no division by zero.
	bglobal.SetBodyAt(mo->x, mo->y, mo->z + 50 * FRACUNIT, 2);
	bot->Pitch(node);
	EXPECT_EQ(mo->pitch, -int(ANGLE_90));
}

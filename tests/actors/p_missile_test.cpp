// Missile spawning: the direction and speed towards a target or along an angle, the spawn height,
// floor huggers, and missiles that start inside a wall.

#include <gtest/gtest.h>

#include <memory>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "d_player.h"
#include "a_pickups.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_missile.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"

using namespace testsupport;

class MissileSpawning : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Shooter { +ISMONSTER height 56 radius 20 states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
			"actor Ball { +MISSILE +NOGRAVITY speed 10 height 8 radius 6 damage 3 states {\n"
			" Spawn:\n  BAL1 A 4\n  loop\n Death:\n  BAL1 B 4\n  stop\n }\n}\n"
			"actor Crawler : Ball { +FLOORHUGGER }\n"
			"actor Still : Ball { speed 0 }\n"
			"actor Fat : Ball { radius 30 }\n"
			"actor Ghostly : Ball { +SPECTRAL }\n"
			"actor Mark { +SHOOTABLE +SOLID height 56 radius 20 }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(2, 2, 256));
		ASSERT_TRUE(room->ok);
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	AActor *Make(const char *cls, int x, int y, int z = 0)
	{
		return AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, z * FRACUNIT, NO_REPLACE);
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(MissileSpawning, TowardsATargetAtTheClassSpeed)
{
	struct Case { int tx, ty; angle_t angle; fixed_t velx, vely; };
	const Case cases[] = {
		{ 400, 256, 0, 10 * FRACUNIT, 0 },
		{ 256, 400, ANGLE_90, 0, 10 * FRACUNIT },
		{ 100, 256, ANGLE_180, -10 * FRACUNIT, 0 },
		{ 256, 100, ANGLE_270, 0, -10 * FRACUNIT },
	};
	AActor *shooter = Make("Shooter", 256, 256);
	for (const Case &c : cases)
	{
		AActor *target = Make("Shooter", c.tx, c.ty);
		AActor *ball = P_SpawnMissile(shooter, target, Class("Ball"));
		ASSERT_NE(ball, nullptr);
		EXPECT_EQ(ball->target, shooter);
		EXPECT_EQ(ball->z, 32 * FRACUNIT);
		EXPECT_NEAR(ball->velx, c.velx, 2) << c.tx << "," << c.ty;
		EXPECT_NEAR(ball->vely, c.vely, 2) << c.tx << "," << c.ty;
		EXPECT_EQ(ball->velz, 0);
		EXPECT_NEAR(double(ball->angle), double(c.angle), double(ANGLE_1)) << c.tx << "," << c.ty;
		target->Destroy();
	}
}

TEST_F(MissileSpawning, VerticalAim)
{
	AActor *shooter = Make("Shooter", 256, 256);
	// A target high above: the missile climbs; a floor hugger never does.
	AActor *high = Make("Shooter", 356, 256, 100);
	AActor *ball = P_SpawnMissile(shooter, high, Class("Ball"));
	ASSERT_NE(ball, nullptr);
	EXPECT_GT(ball->velz, 0);
	AActor *crawler = P_SpawnMissile(shooter, high, Class("Crawler"));
	ASSERT_NE(crawler, nullptr);
	EXPECT_EQ(crawler->velz, 0);

	// Fired from at least the target's height above the feet, the aim drops to the target's top.
	high->height = 16 * FRACUNIT;
	high->z = 0;
	AActor *down = P_SpawnMissile(shooter, high, Class("Ball"));
	ASSERT_NE(down, nullptr);
	EXPECT_LT(down->velz, 0);
}

TEST_F(MissileSpawning, AlongAnAngle)
{
	AActor *shooter = Make("Shooter", 256, 256);
	AActor *ball = P_SpawnMissileAngleZSpeed(shooter, 20 * FRACUNIT, Class("Ball"), ANGLE_90, FRACUNIT, 4 * FRACUNIT);
	ASSERT_NE(ball, nullptr);
	EXPECT_EQ(ball->angle, ANGLE_90);
	EXPECT_EQ(ball->vely, 4 * FRACUNIT);
	EXPECT_EQ(ball->velz, FRACUNIT);
	// The spawn check nudged it forward by half its speed.
	EXPECT_EQ(ball->z, 20 * FRACUNIT + FRACUNIT / 2);
	EXPECT_EQ(ball->y, 258 * FRACUNIT);
	AActor *def = P_SpawnMissileAngle(shooter, Class("Ball"), 0, 0);
	ASSERT_NE(def, nullptr);
	EXPECT_EQ(def->velx, 10 * FRACUNIT);
}

TEST_F(MissileSpawning, ZeroDistancesAndSpeedsGiveNoNaN)
{
	AActor *shooter = Make("Shooter", 256, 256);
	// The target where the missile starts: no direction, so no speed.
	AActor *here = Make("Shooter", 256, 256);
	AActor *ball = P_SpawnMissileXYZ(shooter->x, shooter->y, 0, shooter, here, Class("Ball"), false);
	ASSERT_NE(ball, nullptr);
	EXPECT_EQ(ball->velx, 0);
	EXPECT_EQ(ball->vely, 0);
	EXPECT_EQ(ball->velz, 0);
	// A class without speed aimed at a target.
	AActor *far = Make("Shooter", 400, 256, 40);
	AActor *still = P_SpawnMissileZAimed(shooter, 32 * FRACUNIT, far, Class("Still"));
	ASSERT_NE(still, nullptr);
	EXPECT_EQ(still->velx, 0);
	EXPECT_EQ(still->velz, 0);
	// P_OldSpawnMissile with no speed takes the whole height difference in one tic.
	AActor *old = P_OldSpawnMissile(shooter, shooter, far, Class("Still"));
	ASSERT_NE(old, nullptr);
	EXPECT_EQ(old->velz, 40 * FRACUNIT);
}

TEST_F(MissileSpawning, TheOldFormTakesAnOwnerOfNobody)
{
	// The mushroom explosion of a monster with nobody to blame passes no owner; a spectral
	// missile then belongs to no player.
	AActor *shooter = Make("Shooter", 256, 256);
	AActor *far = Make("Shooter", 400, 256);
	AActor *ghost = P_OldSpawnMissile(shooter, nullptr, far, Class("Ghostly"));
	ASSERT_NE(ghost, nullptr);
	EXPECT_EQ(ghost->target, nullptr);
	EXPECT_EQ(ghost->FriendPlayer, 0);
	EXPECT_EQ(ghost->velx, 10 * FRACUNIT);
}

TEST_F(MissileSpawning, NoTargetIsReported)
{
	AActor *shooter = Make("Shooter", 256, 256);
	std::string out = CaptureConsole([&] { EXPECT_EQ(P_SpawnMissile(shooter, nullptr, Class("Ball")), nullptr); });
	EXPECT_EQ(out, "P_SpawnMissilyXYZ: Tried to shoot Ball from Shooter with no dest\n");
	EXPECT_EQ(P_SpawnMissile(nullptr, shooter, Class("Ball")), nullptr);
}

TEST_F(MissileSpawning, AMissileStartingInAWallBlowsUpAtOnce)
{
	AActor *shooter = Make("Shooter", 22, 256);
	AActor *wall = Make("Shooter", 22, 400);
	(void)wall;
	AActor *ball = nullptr;
	AActor *got = P_SpawnPlayerMissile(shooter, 0, 0, 0, Class("Fat"), ANGLE_180, nullptr, &ball, false, true);
	EXPECT_EQ(got, nullptr);
	ASSERT_NE(ball, nullptr);
	EXPECT_EQ(ball->state, ball->FindState(NAME_Death));
	// The forward nudge moved it along its way, by less than the shooter's radius.
	EXPECT_LT(ball->x, shooter->x);
	EXPECT_GT(ball->x, shooter->x - 20 * FRACUNIT);
}

TEST_F(MissileSpawning, PlayerMissilesFollowTheWeaponsAimRuleAndTheCrouch)
{
	// A mark 5.625 degrees to the left of the body's facing, clear of the line straight ahead: autoaim
	// turns towards it unless the weapon in hand refuses autoaim. Each row: the weapon's no-autoaim
	// flag, the crouch factor, and the missile's angle and start height. An aimed missile climbs a little in the spawn check's nudge,
	// so its height is only near the start height.
	struct Case { bool noautoaim; fixed_t crouch; angle_t angle; fixed_t z; };
	const Case cases[] = {
		{ false, FRACUNIT, 0x04000000, 32 * FRACUNIT },
		{ true, FRACUNIT, 0, 32 * FRACUNIT },
		// Half crouched: the attack offset above the middle (8 - 4 units) is halved.
		{ true, FRACUNIT / 2, 0, 30 * FRACUNIT },
		{ false, FRACUNIT / 2, 0x04000000, 30 * FRACUNIT },
	};
	AActor *body = Make("PlayerPawn", 256, 256);
	players[0].mo = static_cast<APlayerPawn *>(body);
	body->player = &players[0];
	AWeapon *gun = static_cast<AWeapon *>(AActor::StaticSpawn(Class("Weapon"), 0, 0, 0, NO_REPLACE));
	players[0].heldWeapon = gun;
	Make("Mark", 256 + 199, 256 + 30);
	for (const Case &c : cases)
	{
		gun->WeaponFlags = c.noautoaim ? WIF_NOAUTOAIM : 0;
		players[0].crouchFactor = c.crouch;
		AActor *ball = P_SpawnPlayerMissile(body, Class("Ball"));
		ASSERT_NE(ball, nullptr);
		EXPECT_EQ(ball->angle, c.angle) << c.noautoaim << " " << c.crouch;
		EXPECT_NEAR(ball->z, c.z, c.noautoaim ? 0 : FRACUNIT / 4) << c.noautoaim << " " << c.crouch;
		ball->Destroy();
	}
	players[0].heldWeapon = nullptr;
	players[0].crouchFactor = FRACUNIT;
	players[0].mo = nullptr;
	body->player = nullptr;
}

// Autoaim looks straight ahead first, then 5.625 degrees to the left, then to the right: a mark
// straight ahead wins over marks at either side, and the left one over the right one. Each row
// places marks at these offsets across the line of fire, 300 units ahead (about 29 units is one
// aim step away; 4 units is still straight ahead).
TEST_F(MissileSpawning, AutoaimTriesStraightAheadFirst)
{
	struct Case { std::vector<int> across; angle_t angle; };
	const Case cases[] = {
		{ { 4, 30, -30 }, 0 },
		{ { -30, 30 }, 0x04000000 },
		{ { -30 }, angle_t(-0x04000000) },
		{ {}, 0 },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		AActor *body = Make("PlayerPawn", 100, 256);
		players[0].mo = static_cast<APlayerPawn *>(body);
		body->player = &players[0];
		for (int a : c.across) Make("Mark", 400, 256 + a);
		AActor *target = nullptr;
		AActor *ball = P_SpawnPlayerMissile(body, 0, 0, 0, Class("Ball"), 0, &target, nullptr, false, false);
		ASSERT_NE(ball, nullptr);
		EXPECT_EQ(ball->angle, c.angle) << ::testing::PrintToString(c.across);
		EXPECT_EQ(target != nullptr, !c.across.empty()) << ::testing::PrintToString(c.across);
		players[0].mo = nullptr;
		body->player = nullptr;
	}
}

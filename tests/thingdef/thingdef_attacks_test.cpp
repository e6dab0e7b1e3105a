// The generic attacks run from actor definitions in a row of rooms: what melee, bullets, missiles,
// blasts and nails hit as the geometry allows, the puffs and missiles they leave, the class
// properties the property-driven attacks read, and the weapon attacks' ammunition and draws.

#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_pspr.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_codeptr.h"

using namespace testsupport;

namespace
{

const char Definitions[] =
	"actor Target { Radius 16 Height 56 Health 1000 Mass 100 +SHOOTABLE +SOLID +ISMONSTER +NOBLOOD\n"
	" states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor TestPuff { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  TNT1 A 5\n  stop\n }\n}\n"
	"actor TestBall { Projectile Radius 6 Height 8 Speed 10 Damage 1 states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 A 5\n  stop\n }\n}\n"
	"actor Seeker : TestBall { +SEEKERMISSILE states {\n Seek:\n  TNT1 A 1 A_SeekerMissile(120, 120)\n  loop\n }\n}\n";

// The shooter's states: one label per attack form, the attack in a state of 5 tics.
struct AttackCase
{
	const char *call;		// the state's action
	double targetX;			// where the target stands (the shooter is at x 60), 0 for no target
	bool closed;			// the second room's floor rises to 200, a wall in the bullets' way
	int minDamage, maxDamage;	// the target's loss of health
	const char *spawned;	// a class the attack leaves in the world, and how many
	int count;
};

const AttackCase AttackCases[] = {
	// Melee reaches only what stands in melee range.
	{ "A_CustomMeleeAttack(10)", 110, false, 10, 10, nullptr, 0 },
	{ "A_CustomMeleeAttack(10)", 220, false, 0, 0, nullptr, 0 },
	{ "A_MeleeAttack", 110, false, 3, 24, nullptr, 0 },
	{ "A_MeleeAttack", 220, false, 0, 0, nullptr, 0 },
	// Bullets hit the target across the room, not past their range or through a closed room.
	{ "A_CustomBulletAttack(0, 0, 3, 5, \"TestPuff\", 0, CBAF_NORANDOM)", 220, false, 15, 15, nullptr, 0 },
	{ "A_CustomBulletAttack(0, 0, 3, 5, \"TestPuff\", 100, CBAF_NORANDOM)", 220, false, 0, 0, nullptr, 0 },
	{ "A_CustomBulletAttack(0, 0, 3, 5, \"TestPuff\", 0, CBAF_NORANDOM)", 650, true, 0, 0, "TestPuff", 3 },
	{ "A_CustomBulletAttack(0, 0, 2, 5, \"TestPuff\", 0, CBAF_NORANDOM)", 650, false, 10, 10, nullptr, 0 },
	{ "A_CustomBulletAttack(0, 0, 2, 5)", 220, false, 10, 30, nullptr, 0 },
	// Facing the wall without a target: the puffs land on the wall.
	{ "A_CustomBulletAttack(0, 0, 2, 5, \"TestPuff\", 0, CBAF_AIMFACING)", 0, false, 0, 0, "TestPuff", 2 },
	{ "A_CustomBulletAttack(0, 0, 2, 5, \"TestPuff\")", 0, false, 0, 0, "TestPuff", 0 },
	// The property-driven bullets: as many as the class's damage, 3 to 15 each, default puffs.
	{ "A_BulletAttack", 220, false, 6, 30, nullptr, 0 },
	// Missiles.
	{ "A_CustomMissile(\"TestBall\", 32)", 220, false, 0, 0, "TestBall", 1 },
	{ "A_CustomMissile(\"TestBall\", 32)", 0, false, 0, 0, "TestBall", 0 },
	{ "A_CustomMissile(\"TestBall\", 32, 0, 0, CMF_AIMDIRECTION)", 0, false, 0, 0, "TestBall", 1 },
	{ "A_MissileAttack", 220, false, 0, 0, "TestBall", 1 },
	{ "A_ComboAttack", 110, false, 3, 24, "TestBall", 0 },
	{ "A_ComboAttack", 220, false, 0, 0, "TestBall", 1 },
	{ "A_CustomComboAttack(\"TestBall\", 32, 7)", 110, false, 7, 7, "TestBall", 0 },
	{ "A_CustomComboAttack(\"TestBall\", 32, 7)", 220, false, 0, 0, "TestBall", 1 },
	{ "A_BasicAttack(4, \"\", \"TestBall\", 32)", 220, false, 0, 0, "TestBall", 1 },
	{ "A_BasicAttack(4, \"\", \"none\", 32)", 110, false, 0, 0, nullptr, 0 },
	// Blasts: the target within the radius is hurt, outside it not; nails fly all around.
	{ "A_Explode(50, 100)", 110, false, 1, 50, nullptr, 0 },
	{ "A_Explode", 220, false, 0, 0, nullptr, 0 },
	// The nail along the facing hits the target, which bleeds no blood: every nail leaves a puff.
	{ "A_Explode(0, 1, 0, 0, 0, 4, 5, \"TestPuff\")", 220, false, 5, 5, "TestPuff", 4 },
	{ "A_RadiusThrust(200, 100)", 110, false, 0, 0, nullptr, 0 },
	// Zero values: an explosion of nothing, and a hit-chance attack with a block size of 0 (every
	// distance is then one block) and a snipe factor of 0 (point blank: a sure hit).
	{ "A_Explode(0, 0)", 110, false, 0, 0, nullptr, 0 },
	{ "A_BrandAttack(WAF_NORANDOM, \"\", 0, 10, 0)", 220, false, 10, 10, nullptr, 0 },
	{ "A_BrandAttack(WAF_NORANDOM, \"\", 1.0, 10, 0)", 220, false, 0, 0, nullptr, 0 },
	// The engine's own puff when none is named; rails pierce to the target.
	{ "A_CustomBulletAttack(0, 0, 2, 5, \"None\", 0, CBAF_AIMFACING)", 0, false, 0, 0, "BulletPuff", 2 },
	{ "A_CustomRailgun(10)", 220, false, 10, 10, nullptr, 0 },
	{ "A_CustomRailgun(10)", 650, true, 0, 0, nullptr, 0 },
	// A count in the millions fires only as many hitscans as one call allows.
	{ "A_CustomBulletAttack(0, 0, 5000, 1, \"TestPuff\", 0, CBAF_AIMFACING)", 0, false, 0, 0, "TestPuff", 4096 },
	{ "A_Explode(0, 1, 0, 0, 0, 5000, 1, \"TestPuff\")", 0, false, 0, 0, "TestPuff", 4096 },
};

class Attacks : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		std::string shooter = "actor Shooter { Radius 16 Height 56 Health 100 +SOLID +ISMONSTER Damage 2\n"
			" MeleeDamage 3 MissileType TestBall MissileHeight 32\n states {\n"
			" Spawn:\n  TNT1 A -1\n  stop\n See:\n  TNT1 B -1\n  stop\n";
		for (size_t i = 0; i < sizeof(AttackCases) / sizeof(AttackCases[0]); ++i)
		{
			shooter += " L" + std::to_string(i) + ":\n  TNT1 A 5 " + AttackCases[i].call + "\n  TNT1 A -1\n  stop\n";
		}
		shooter += " Aimless:\n  TNT1 A 5 A_CustomMissile(\"TestBall\", 32, 0, 0, CMF_CHECKTARGETDEAD)\n  TNT1 A -1\n  stop\n";
		shooter += " }\n}\n";
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Definitions, shooter }, RoomGrid(4, 1, 256, [](int) {
			MapSector s;
			s.ceiling = 256;
			return s;
		})));
		level.maptime = 0;
	}
	AActor *Make(const char *cls, double x, double y)
	{
		AActor *a = room->Place(cls, x, y);
		if (a != nullptr) a->SetState(a->SpawnState);
		return a;
	}
	static int Count(const char *cls)
	{
		int n = 0;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->GetClass() == Class(cls) && !(a->ObjectFlags & OF_EuthanizeMe)) n++;
		}
		return n;
	}
	static AActor *First(const char *cls)
	{
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->GetClass() == Class(cls) && !(a->ObjectFlags & OF_EuthanizeMe)) return a;
		}
		return nullptr;
	}
};

TEST_F(Attacks, EachFormHitsWhatTheGeometryAllows)
{
	for (size_t i = 0; i < sizeof(AttackCases) / sizeof(AttackCases[0]); ++i)
	{
		const AttackCase &c = AttackCases[i];
		TearDown();
		SetUp();
		if (c.closed)
		{
			SetFlatHeights(1, 200, 256);
		}
		AActor *shooter = Make("Shooter", 60, 100);
		ASSERT_NE(shooter, nullptr);
		AActor *target = nullptr;
		if (c.targetX > 0)
		{
			target = Make("Target", c.targetX, 100);
			shooter->target = target;
		}
		else
		{
			shooter->angle = ANGLE_90;	// facing the north wall, 156 units away
		}
		shooter->SetState(shooter->FindState(FName(("L" + std::to_string(i)).c_str())));
		if (target != nullptr)
		{
			int loss = 1000 - target->health;
			EXPECT_GE(loss, c.minDamage) << c.call << " at " << c.targetX;
			EXPECT_LE(loss, c.maxDamage) << c.call << " at " << c.targetX;
		}
		if (c.spawned != nullptr)
		{
			EXPECT_EQ(Count(c.spawned), c.count) << c.call << " at " << c.targetX;
		}
	}
}

// Random forms repeat from the same seed, and draw from their own streams: the melee damage is the
// hit dice of "CustomMelee"; bullets' damage factors come from "CustomBullet".
TEST_F(Attacks, RandomFormsFollowTheirStreams)
{
	FRandom::StaticClearRandom();
	int meleeExpected = pr_camelee.HitDice(3);
	FRandom::StaticClearRandom();
	std::vector<int> factors;
	for (int i = 0; i < 3; ++i) factors.push_back(pr_cabullet() % 3 + 1);

	struct Case { int label; int expected; };
	const Case cases[] = {
		{ 2, meleeExpected },										// A_MeleeAttack at 110
		{ 8, 5 * (factors[0] + factors[1]) },						// two random bullets of 5
	};
	for (const Case &c : cases)
	{
		int losses[2];
		for (int run = 0; run < 2; ++run)
		{
			TearDown();
			SetUp();
			AActor *shooter = Make("Shooter", 60, 100);
			AActor *target = Make("Target", AttackCases[c.label].targetX, 100);
			shooter->target = target;
			FRandom::StaticClearRandom();
			shooter->SetState(shooter->FindState(FName(("L" + std::to_string(c.label)).c_str())));
			losses[run] = 1000 - target->health;
		}
		EXPECT_EQ(losses[0], losses[1]) << AttackCases[c.label].call;
		EXPECT_EQ(losses[0], c.expected) << AttackCases[c.label].call;
	}
}

// A missile aimed at the target flies towards it, owned by the shooter; one fired along the facing
// at an absolute pitch of 0 flies level at its class speed.
TEST_F(Attacks, MissilesFlyFromTheirShooter)
{
	AActor *shooter = Make("Shooter", 60, 100);
	AActor *target = Make("Target", 220, 100);
	shooter->target = target;
	shooter->SetState(shooter->FindState(FName("L12")));
	AActor *ball = First("TestBall");
	ASSERT_NE(ball, nullptr);
	EXPECT_EQ(ball->target, shooter);
	EXPECT_GT(ball->velx, 9 * FRACUNIT);
	EXPECT_EQ(ball->vely, 0);
	ball->Destroy();

	shooter->target = nullptr;
	shooter->angle = ANGLE_90;
	shooter->SetState(shooter->FindState(FName("L14")));
	ball = First("TestBall");
	ASSERT_NE(ball, nullptr);
	EXPECT_EQ(ball->velz, 0);
	EXPECT_NEAR(ball->vely, 10 * FRACUNIT, 2);
	EXPECT_NEAR(ball->velx, 0, 2);
}

// With no target and the check flag, a living monster goes to its see state and a dead one stays.
TEST_F(Attacks, AMissileWithoutTargetSendsTheLivingToTheirSeeState)
{
	AActor *living = Make("Shooter", 60, 100);
	living->SetState(living->FindState(FName("Aimless")));
	EXPECT_EQ(living->state, living->SeeState);
	EXPECT_EQ(Count("TestBall"), 0);

	AActor *dead = Make("Shooter", 60, 200);
	dead->health = 0;
	FState *aimless = dead->FindState(FName("Aimless"));
	dead->SetState(aimless);
	EXPECT_EQ(dead->state, aimless);
}

// A thrust pushes without hurting.
TEST_F(Attacks, RadiusThrustPushesWithoutDamage)
{
	AActor *shooter = Make("Shooter", 60, 100);
	AActor *target = Make("Target", 110, 100);
	shooter->SetState(shooter->FindState(FName("L25")));
	EXPECT_EQ(target->health, 1000);
	EXPECT_GT(target->velx, 0);
}

// Homing turns at most 90 degrees a tic, however large the threshold asked.
TEST_F(Attacks, SeekerTurnIsClampedToNinetyDegrees)
{
	AActor *target = Make("Target", 60, 220);
	AActor *missile = Make("Seeker", 60, 100);
	missile->target = nullptr;
	missile->tracer = target;
	missile->angle = ANGLE_180 + ANGLE_90;	// facing away, south
	missile->Speed = 10 * FRACUNIT;
	missile->SetState(missile->FindState(FName("Seek")));
	angle_t turned = missile->angle - (ANGLE_180 + ANGLE_90);
	// 90 one-degree steps, a little short of a binary quarter turn.
	const angle_t most = 90 * angle_t(ANGLE_1);
	EXPECT_TRUE(turned == most || turned == angle_t(0) - most) << turned;
}

}

// The weapon attacks on a player's body: the exact first shot of a one-bullet weapon, the spread
// while the trigger is held, and a punch that misses uses no ammunition.
namespace
{

const char WeaponDefinitions[] =
	"actor Target { Radius 16 Height 56 Health 1000 +SHOOTABLE +SOLID +ISMONSTER +NOBLOOD\n"
	" states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor AttackBody : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor TestCells : Ammo { Inventory.MaxAmount 50 }\n"
	"actor AttackGun : Weapon { Weapon.AmmoType1 TestCells Weapon.AmmoUse1 1 states {\n"
	" Ready:\n  PISG A 1 A_WeaponReady\n  loop\n"
	" Deselect:\n  PISG A 1 A_Lower\n  loop\n"
	" Select:\n  PISG A 1 A_Raise\n  loop\n"
	" Fire:\n  PISG B 4 A_FireBullets(5.6, 0, 1, 5, \"BulletPuff\", FBF_USEAMMO)\n  goto Ready\n"
	" AltFire:\n  PISG C 4 A_CustomPunch(2, true, CPF_USEAMMO)\n  goto Ready\n"
	" Reload:\n  PISG D 4 A_CheckForReload(3, \"Reloaded\")\n  goto Ready\n"
	" Reloaded:\n  PISG E 4\n  goto Ready\n"
	" ResetReload:\n  PISG F 4 A_ResetReloadCounter\n  goto Ready\n"
	" LongFrame:\n  PISG G 4 A_SetTics(9)\n  goto Ready\n"
	" }\n}\n";

class WeaponAttacks : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ WeaponDefinitions }, RoomGrid(2, 1, 256)));
		R_InitTables();
		players[0] = player_t();
		playeringame[0] = true;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("AttackBody", 60, 128));
		ASSERT_NE(body, nullptr);
		body->SetState(body->SpawnState);
		body->player = player;
		player->mo = body;
		player->health = body->health = 100;
		player->playerState = PST_LIVE;
		// The ammunition first, so that the weapon finds it when it is given.
		cells = body->GiveInventoryType(Class("TestCells"));
		ASSERT_NE(cells, nullptr);
		cells->Amount = 10;
		gun = static_cast<AWeapon *>(body->GiveInventoryType(Class("AttackGun")));
		ASSERT_NE(gun, nullptr);
		player->heldWeapon = gun;
	}
	void TearDown() override
	{
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
	AWeapon *gun = nullptr;
	AInventory *cells = nullptr;
};

TEST_F(WeaponAttacks, OneBulletIsExactUntilTheTriggerIsHeld)
{
	std::vector<int> draws;
	FRandom::StaticClearRandom();
	for (int i = 0; i < 8; ++i) draws.push_back(pr_cwbullet());

	// First shot: only the damage draw.
	FRandom::StaticClearRandom();
	player->refireCount = 0;
	P_SetPsprite(player, PSPR_WEAPON, gun->FindState(FName("Fire")));
	EXPECT_EQ(pr_cwbullet(), draws[1]);
	EXPECT_EQ(cells->Amount, 9);

	// Held: two outputs for each of the two spreads, then the damage draw.
	FRandom::StaticClearRandom();
	player->refireCount = 1;
	P_SetPsprite(player, PSPR_WEAPON, gun->FindState(FName("Fire")));
	EXPECT_EQ(pr_cwbullet(), draws[5]);
	EXPECT_EQ(cells->Amount, 8);
}

TEST_F(WeaponAttacks, APunchThatMissesUsesNoAmmunition)
{
	P_SetPsprite(player, PSPR_WEAPON, gun->FindState(FName("AltFire")));
	EXPECT_EQ(cells->Amount, 10);

	AActor *target = room->Place("Target", 100, 128);
	ASSERT_NE(target, nullptr);
	target->SetState(target->SpawnState);
	P_SetPsprite(player, PSPR_WEAPON, gun->FindState(FName("AltFire")));
	EXPECT_EQ(cells->Amount, 9);
	EXPECT_EQ(target->health, 998);
}

// The same weapon attack run from the body's own state uses no ammunition.
TEST_F(WeaponAttacks, AWeaponAttackFromTheBodysOwnStateUsesNoAmmunition)
{
	EXPECT_TRUE(UseWeaponAmmo(body, body->state, nullptr));
	EXPECT_EQ(cells->Amount, 10);
	StateCallData call = { body->state, gun, true };
	EXPECT_TRUE(UseWeaponAmmo(body, gun->FindState(FName("Fire")), &call));
	EXPECT_EQ(cells->Amount, 10);
	EXPECT_TRUE(UseWeaponAmmo(body, gun->FindState(FName("Fire")), nullptr));
	EXPECT_EQ(cells->Amount, 9);
}

// A reload counter of 3 jumps on the first two calls and resets (without a jump) on the third.
TEST_F(WeaponAttacks, ReloadCountersCountToTheirLimit)
{
	FState *reload = gun->FindState(FName("Reload"));
	FState *reloaded = gun->FindState(FName("Reloaded"));
	const bool jumps[] = { true, true, false, true };
	for (bool j : jumps)
	{
		P_SetPsprite(player, PSPR_WEAPON, reload);
		EXPECT_EQ(player->psprites[PSPR_WEAPON].state == reloaded, j);
	}
	P_SetPsprite(player, PSPR_WEAPON, gun->FindState(FName("ResetReload")));
	P_SetPsprite(player, PSPR_WEAPON, reload);
	EXPECT_EQ(player->psprites[PSPR_WEAPON].state, reloaded);
}

// A weapon state's tics go to the layer that shows it, not to the body.
TEST_F(WeaponAttacks, SetTicsOnAWeaponStateChangesItsLayer)
{
	int bodytics = body->tics;
	P_SetPsprite(player, PSPR_WEAPON, gun->FindState(FName("LongFrame")));
	EXPECT_EQ(player->psprites[PSPR_WEAPON].tics, 9);
	EXPECT_EQ(body->tics, bodytics);
}

}

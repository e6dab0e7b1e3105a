// The mage's weapons as the engine's definitions make them: each fires from a held trigger,
// spends its mana and hurts; the frost cone and its shards' generations and damage shift; the
// lightning pair, its zaps, its shocks, its zig-zag and its end; the bloodscourge's fireballs, their
// flash, how they pass through monsters and turn when blasted; the mage-shaped monster's volley.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/sorvuweapons.h"

#include "a_sorvuweaponbase.h"
#include "g_game.h"
#include "info.h"
#include "p_maputl.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

class MageWeapons : public SorvuWeaponRoom
{
protected:
	void SetUp() override
	{
		playerClass = "MagePlayer";
		extra = "actor MageTestBoss : SorvuMonster { +BOSS }\n";
		SorvuWeaponRoom::SetUp();
	}
	std::vector<AActor *> All(const char *cls)
	{
		std::vector<AActor *> found;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a->GetClass() == Class(cls) && !(a->ObjectFlags & OF_EuthanizeMe)) found.push_back(a);
		}
		return found;
	}
};

struct FireCase
{
	const char *weapon;
	const char *mana;
	int amount;
	double distance;
	const char *leaves;		// null: the first attack is seen by the target's health
	int leavesCount;
	int spent;
};
const FireCase FireCases[] = {
	{ "MWeapWand", nullptr, 0, 300, "MageWandMissile", 1, 0 },
	{ "MWeapFrost", "Mana1", 20, 50, nullptr, 0, 3 },
	{ "MWeapFrost", "Mana1", 20, 300, "FrostMissile", 1, 3 },
	{ "MWeapLightning", "Mana2", 20, 300, "LightningFloor", 1, 5 },
	{ "MWeapBloodscourge", "Mana1", 20, 300, "MageStaffFX2", 3, 15 },
};

}

// With the trigger held from the ready state, the first attack leaves what it should, spends the
// weapon's mana and, given time, hurts the target.
TEST_F(MageWeapons, EachFiresSpendsItsManaAndHits)
{
	for (const FireCase &c : FireCases)
	{
		TearDown();
		SetUp();
		AActor *target = PlaceTarget(c.distance, "SorvuMonster");
		AWeapon *weapon = Give(c.weapon);
		ASSERT_NE(weapon, nullptr) << c.weapon;
		if (c.mana != nullptr)
		{
			SetAmmo(c.mana, c.amount);
			if (weapon->WeaponFlags & WIF_PRIMARY_USES_BOTH) SetAmmo("Mana2", c.amount);
		}
		Ready(weapon);
		int before = c.leaves != nullptr ? Count(c.leaves) : 0;
		auto fired = [&] { return c.leaves != nullptr ? Count(c.leaves) != before : target->health < 100000; };
		int tic = 0;
		for (; tic < 60 && !fired(); ++tic)
		{
			Tic(BT_ATTACK);
		}
		ASSERT_LT(tic, 60) << c.weapon << " never attacked";
		if (c.leaves != nullptr)
		{
			EXPECT_EQ(Count(c.leaves) - before, c.leavesCount) << c.weapon;
		}
		else
		{
			EXPECT_EQ(Count("FrostMissile"), 0) << "the cone hit; no shard flies";
			EXPECT_GE(100000 - target->health, 90);
			EXPECT_LE(100000 - target->health, 105);
		}
		if (c.mana != nullptr)
		{
			EXPECT_EQ(Ammo(c.mana), c.amount - c.spent) << c.weapon;
		}
		for (int i = 0; i < 40; ++i) Tic();
		EXPECT_LT(target->health, 100000) << c.weapon;
	}
}

// A shard deals its damage shifted by the generations it may still shed; a definition's huge count
// saturates instead of shifting past the integer's width.
TEST_F(MageWeapons, ShardDamageShift)
{
	struct Case { int special2; int damage; int expected; };
	const Case cases[] = {
		{ 3, 5, 40 }, { 2, 5, 20 }, { 1, 5, 10 }, { 0, 5, 5 }, { -1, 5, 5 }, { 40, 5, 0x7FFFFFFF },
		{ 30, 7, 0x7FFFFFFF },
	};
	AActor *shard = SpawnAt("FrostMissile", 500, 500);
	AActor *monster = SpawnAt("SorvuMonster", 600, 600);
	for (const Case &c : cases)
	{
		shard->special2 = c.special2;
		EXPECT_EQ(shard->DoSpecialDamage(monster, c.damage, NAME_Ice), c.expected) << c.special2;
	}
}

// The first shard sheds four: left and right 5 degrees off at side speed, up and down at their
// speed, each one generation less, and stops shedding itself; an odd generation's vertical shards
// also shed sideways.
TEST_F(MageWeapons, ShardsShedInGenerations)
{
	AActor *shard = SpawnAt("FrostMissile", 400, 512);
	shard->SetZ(shard->Z() + Units(32));
	shard->target = body;
	shard->special1 = 15;
	shard->special2 = 3;
	Run("A_ShedShard", shard);
	EXPECT_EQ(shard->special2, 0);
	std::vector<AActor *> children;
	for (AActor *a : All("FrostMissile"))
	{
		if (a != shard) children.push_back(a);
	}
	ASSERT_EQ(children.size(), 4u);
	std::vector<int> dirs;
	for (AActor *c : children)
	{
		dirs.push_back(c->special1);
		EXPECT_EQ(c->special2, 2);
		EXPECT_EQ(c->args[0], 0);
		EXPECT_EQ(c->target, body);
		fixed_t speed = P_AproxDistance(c->velx, c->vely);
		if (c->special1 == 1 || c->special1 == 2)
		{
			EXPECT_NEAR(ToUnits(speed), 24, 2) << c->special1;
			EXPECT_EQ(c->Z(), shard->Z());
		}
		else
		{
			EXPECT_NEAR(ToUnits(speed), 19, 2) << c->special1;
		}
	}
	std::sort(dirs.begin(), dirs.end());
	EXPECT_EQ(dirs, (std::vector<int>{ 1, 2, 4, 8 }));
	// Shedding once more does nothing.
	Run("A_ShedShard", shard);
	EXPECT_EQ(All("FrostMissile").size(), 5u);

	// An odd generation: the up and down shards also carry the sideways bits.
	AActor *odd = SpawnAt("FrostMissile", 600, 300);
	odd->SetZ(odd->Z() + Units(32));
	odd->special1 = 4 | 8;
	odd->special2 = 2;
	Run("A_ShedShard", odd);
	int sideways = 0;
	for (AActor *a : All("FrostMissile"))
	{
		if (a->special2 == 1 && (a->special1 & 3) == 3) ++sideways;
	}
	EXPECT_EQ(sideways, 2);
}

// The lightning pair: linked to each other, each zaps once as it starts (costing 8 strength); a
// shock on a monster hurts it, pushes it, costs one strength and makes it the pair's victim; a
// player or boss is shocked on even tics only; the last strength stops the missile.
TEST_F(MageWeapons, LightningPairShocksAndDrags)
{
	AWeapon *weapon = Give("MWeapLightning");
	SetAmmo("Mana2", 20);
	Ready(weapon);
	// The weapon's own attack state, with its default missile classes.
	FState *attack = weapon->FindState(NAME_Fire) + 2;
	ASSERT_NE(attack->Action, nullptr);
	attack->CallAction(body, weapon, nullptr);
	std::vector<AActor *> floors = All("LightningFloor"), ceilings = All("LightningCeiling");
	ASSERT_EQ(floors.size(), 1u);
	ASSERT_EQ(ceilings.size(), 1u);
	AActor *floor = floors[0], *ceiling = ceilings[0];
	EXPECT_EQ(floor->previousTarget, ceiling);
	EXPECT_EQ(ceiling->previousTarget, floor);
	EXPECT_EQ(floor->health, 136);
	EXPECT_EQ(ceiling->health, 136);
	EXPECT_EQ(Count("LightningZap"), 2);
	EXPECT_EQ(floor->Z(), floor->floorz);
	EXPECT_EQ(ceiling->Z(), ceiling->ceilingz - ceiling->height);
	EXPECT_EQ(Ammo("Mana2"), 15);

	AActor *monster = SpawnAt("SorvuMonster", 700, 700);
	floor->velx = Units(16);
	level.time = 1;
	EXPECT_EQ(floor->SpecialMissileHit(monster), 1);
	EXPECT_EQ(monster->health, 100000 - 3);
	EXPECT_EQ(monster->velx, Units(1));
	EXPECT_EQ(floor->health, 135);
	EXPECT_EQ(ceiling->tracer, monster) << "the floor lightning gives its partner the victim";
	// Its own shooter is passed through untouched.
	floor->target = body;
	EXPECT_EQ(floor->SpecialMissileHit(body), 1);

	struct Case { const char *cls; int time; bool hurt; };
	const Case cases[] = { { "MageTestBoss", 1, false }, { "MageTestBoss", 2, true }, { "SorvuMonster", 3, true } };
	for (const Case &c : cases)
	{
		AActor *thing = SpawnAt(c.cls, 300, 800);
		level.time = c.time;
		ceiling->SpecialMissileHit(thing);
		EXPECT_EQ(thing->health < 100000, c.hurt) << c.cls << " at " << c.time;
		thing->Destroy();
	}
	ceiling->health = 1;
	EXPECT_EQ(ceiling->SpecialMissileHit(monster), 0) << "the last strength stops it";

	// The lightning follows its victim, and explodes when the victim is dead.
	ceiling->health = 100;
	Run("A_LightningClip", ceiling);
	EXPECT_EQ(ceiling->angle, ceiling->AngleTo(monster));
	monster->health = 0;
	Run("A_LightningClip", ceiling);
	EXPECT_TRUE(ceiling->InStateSequence(ceiling->state, ceiling->FindState(NAME_Death)));
}

// The floor lightning's zig-zag keeps its balance within three steps one way and two the other.
TEST_F(MageWeapons, LightningZigZagStaysBalanced)
{
	AActor *floor = SpawnAt("LightningFloor", 500, 500);
	AActor *ceiling = SpawnAt("LightningCeiling", 500, 500);
	floor->previousTarget = ceiling;
	ceiling->previousTarget = floor;
	int lowest = 0, highest = 0;
	for (int i = 0; i < 200; ++i)
	{
		floor->velx = floor->vely = ceiling->velx = ceiling->vely = 0;
		Run("A_LightningClip", floor);
		lowest = std::min(lowest, floor->special1);
		highest = std::max(highest, floor->special1);
		EXPECT_NE(floor->vely, 0);
	}
	EXPECT_GE(lowest, -3);
	EXPECT_LE(highest, 3);
	EXPECT_LT(lowest, 0);
	EXPECT_GT(highest, 0);
	// Without its partner the floor lightning does not move.
	floor->previousTarget = nullptr;
	floor->velx = floor->vely = 0;
	Run("A_LightningClip", floor);
	EXPECT_EQ(floor->vely, 0);
}

// The zaps follow their lightning and mark its victim; the last zap flies up; removing one missile
// ends its partner.
TEST_F(MageWeapons, ZapsFollowAndThePairEndsTogether)
{
	AActor *floor = SpawnAt("LightningFloor", 500, 500);
	AActor *ceiling = SpawnAt("LightningCeiling", 500, 500);
	floor->previousTarget = ceiling;
	ceiling->previousTarget = floor;
	AActor *zap = SpawnAt("LightningZap", 500, 500);
	zap->previousTarget = floor;
	floor->velx = Units(5);
	floor->vely = Units(-3);
	Run("A_ZapMimic", zap);
	EXPECT_EQ(zap->velx, Units(5));
	EXPECT_EQ(zap->vely, Units(-3));

	AActor *monster = SpawnAt("SorvuMonster", 800, 800);
	level.time = 4;
	int health = floor->health;
	EXPECT_EQ(zap->SpecialMissileHit(monster), -1);
	EXPECT_EQ(ceiling->tracer, monster);
	EXPECT_EQ(floor->health, health - 1);
	level.time = 5;
	zap->SpecialMissileHit(monster);
	EXPECT_EQ(floor->health, health - 1);

	Run("A_LastZap", floor);
	bool flying = false;
	for (AActor *z : All("LightningZap"))
	{
		if (z->velz == Units(40))
		{
			flying = true;
			EXPECT_TRUE(z->InStateSequence(z->state, z->FindState(NAME_Death)));
		}
	}
	EXPECT_TRUE(flying);

	floor->SetState(floor->FindState(NAME_Death));
	Run("A_ZapMimic", zap);
	EXPECT_TRUE(zap->InStateSequence(zap->state, zap->FindState(NAME_Death)));

	Run("A_LightningRemove", floor);
	EXPECT_EQ(ceiling->previousTarget, nullptr);
	EXPECT_TRUE(ceiling->InStateSequence(ceiling->state, ceiling->FindState(NAME_Death)));
}

// The bloodscourge: three fireballs at the facing and 5 degrees to each side, the flash counter 3
// counting down; a fireball burns through monsters (10 each) but meets players and bosses, and a
// blast sends it after its owner. The mage-shaped monster fires three when it has a target.
TEST_F(MageWeapons, BloodscourgeFireballs)
{
	AWeapon *weapon = Give("MWeapBloodscourge");
	SetAmmo("Mana1", 15);
	SetAmmo("Mana2", 15);
	Ready(weapon);
	Run("A_MStaffAttack", body);
	std::vector<AActor *> balls = All("MageStaffFX2");
	ASSERT_EQ(balls.size(), 3u);
	std::vector<angle_t> angles;
	for (AActor *b : balls)
	{
		angles.push_back(b->angle);
		EXPECT_EQ(b->target, body);
	}
	std::sort(angles.begin(), angles.end(), [](angle_t a, angle_t b) { return int(a) < int(b); });
	EXPECT_EQ(angles, (std::vector<angle_t>{ angle_t(0) - ANGLE_1 * 5, 0u, ANGLE_1 * 5 }));
	AMWeapBloodscourge *bs = static_cast<AMWeapBloodscourge *>(weapon);
	EXPECT_EQ(bs->MStaffCount, 3);
	for (int expect : { 2, 1, 0, 0 })
	{
		Run("A_MStaffPalette", body);
		EXPECT_EQ(bs->MStaffCount, expect);
	}

	AActor *ball = balls[0];
	AActor *monster = SpawnAt("SorvuMonster", 700, 700);
	AActor *boss = SpawnAt("MageTestBoss", 800, 800);
	EXPECT_EQ(ball->SpecialMissileHit(monster), 1);
	EXPECT_EQ(monster->health, 100000 - 10);
	EXPECT_EQ(ball->SpecialMissileHit(boss), -1);
	EXPECT_EQ(ball->SpecialMissileHit(body), -1);
	EXPECT_TRUE(ball->SpecialBlastHandling(monster, FRACUNIT));
	EXPECT_EQ(ball->tracer, body);
	EXPECT_EQ(ball->target, monster);

	AActor *mage = SpawnAt("SorvuMonster", 300, 300);
	Run("A_MageAttack", mage);
	EXPECT_EQ(Count("MageStaffFX2"), 3);
	mage->target = body;
	Run("A_MageAttack", mage);
	EXPECT_EQ(Count("MageStaffFX2"), 6);
}

// Every mage weapon action does nothing for an actor without a player.
TEST_F(MageWeapons, WeaponActionsNeedAPlayer)
{
	AActor *monster = SpawnAt("SorvuMonster", 300, 512);
	PlaceTarget(40, "SorvuMonster");
	for (const char *action : { "A_FireConePL1", "A_MStaffAttack", "A_MStaffPalette" })
	{
		Run(action, monster);
	}
	EXPECT_EQ(Count("FrostMissile") + Count("MageStaffFX2"), 0);
}

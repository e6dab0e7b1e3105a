// The fighter's weapons as the engine's definitions make them: each fires from a held trigger,
// spends its mana as the game does and hurts; the fist's three-hit combo, the push rules, the
// axe's glow and its end, the hammer's throw after a miss, the sword's volley and its quarter
// spared to players, the sword flames and the fighter-shaped monster's volley.

#include <gtest/gtest.h>

#include "support/sorvuweapons.h"

#include "a_sorvuweaponbase.h"
#include "g_game.h"
#include <algorithm>
#include "info.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

class FighterWeapons : public SorvuWeaponRoom
{
};

// Each row: the weapon, its mana (type and starting amount, or none), where the target stands,
// what one shot leaves (class and count) and the mana it spends.
struct FireCase
{
	const char *weapon;
	const char *mana;
	int amount;
	double distance;
	const char *leaves;
	int leavesCount;
	int spent;
	bool hurts;
};
const FireCase FireCases[] = {
	{ "FWeapFist", nullptr, 0, 50, "PunchPuff", 1, 0, true },
	{ "FWeapAxe", "Mana1", 0, 60, "AxePuff", 1, 0, true },
	{ "FWeapAxe", "Mana1", 20, 60, "AxePuffGlow", 1, 2, true },
	{ "FWeapHammer", "Mana2", 20, 60, "HammerPuff", 1, 0, true },
	{ "FWeapHammer", "Mana2", 20, -1, "HammerMissile", 1, 3, false },
	{ "FWeapQuietus", "Mana1", 20, 300, "FSwordMissile", 5, 14, true },
};

}

// With the trigger held from the ready state, the first attack leaves what it should, spends the
// weapon's mana and (given time for missiles) hurts the target.
TEST_F(FighterWeapons, EachFiresSpendsItsManaAndHits)
{
	for (const FireCase &c : FireCases)
	{
		TearDown();
		SetUp();
		AActor *target = c.distance > 0 ? PlaceTarget(c.distance, "SorvuMonster") : nullptr;
		AWeapon *weapon = Give(c.weapon);
		ASSERT_NE(weapon, nullptr) << c.weapon;
		if (c.mana != nullptr)
		{
			SetAmmo(c.mana, c.amount);
			if (weapon->WeaponFlags & WIF_PRIMARY_USES_BOTH) SetAmmo("Mana2", c.amount);
		}
		Ready(weapon);
		int before = Count(c.leaves);
		int tic = 0;
		for (; tic < 60 && Count(c.leaves) == before; ++tic)
		{
			Tic(BT_ATTACK);
		}
		ASSERT_LT(tic, 60) << c.weapon << " never attacked";
		EXPECT_EQ(Count(c.leaves) - before, c.leavesCount) << c.weapon;
		if (c.mana != nullptr)
		{
			EXPECT_EQ(Ammo(c.mana), c.amount - c.spent) << c.weapon;
		}
		for (int i = 0; i < 30; ++i) Tic();
		if (target != nullptr)
		{
			EXPECT_EQ(target->health < 100000, c.hurts) << c.weapon;
		}
	}
}

// The fist counts its hits: the third punches with the hammer's puff, at least double damage,
// leads to the second fire sequence and starts the count over; a sweep that finds nothing resets it.
TEST_F(FighterWeapons, FistComboAndReset)
{
	AActor *target = PlaceTarget(50, "SorvuMonster");
	AWeapon *fist = Give("FWeapFist");
	Ready(fist);
	int lost[3];
	for (int i = 0; i < 3; ++i)
	{
		int health = target->health;
		Run("A_FPunchAttack", body);
		lost[i] = health - target->health;
		EXPECT_EQ(Count("HammerPuff"), i == 2 ? 1 : 0) << "punch " << i;
	}
	EXPECT_GE(lost[0], 40);
	EXPECT_LE(lost[0], 55);
	EXPECT_GE(lost[2], 80);
	EXPECT_LE(lost[2], 110);
	EXPECT_EQ(body->weaponScratch, 0);
	EXPECT_EQ(WeaponState(), fist->FindState(FName("Fire2")));

	Run("A_FPunchAttack", body);
	EXPECT_EQ(body->weaponScratch, 1);
	target->Destroy();
	Run("A_FPunchAttack", body);
	EXPECT_EQ(body->weaponScratch, 0) << "a sweep into nothing resets the combo";
}

// Who a punch pushes: a monster of ordinary mass is pushed; an immovable monster and an actor that
// is neither a monster nor a player are only hurt. The axe pushes players only on its sweep's
// positive side; monsters on both.
TEST_F(FighterWeapons, PunchAndAxePushRules)
{
	struct Case { const char *weapon; const char *target; double degrees; bool pushed; };
	const Case cases[] = {
		{ "FWeapFist", "SorvuMonster", 0, true },
		{ "FWeapFist", "SorvuAnchor", 0, false },
		{ "FWeapFist", "SorvuTarget", 0, false },
		{ "FWeapAxe", "SorvuMonster", 6, true },
		{ "FWeapAxe", "SorvuMonster", -6, true },
		{ "FWeapAxe", "SorvuTarget", 6, false },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		double r = c.degrees * M_PI / 180;
		AActor *target = SpawnAt(c.target, 200 + 60 * cos(r), 512 + 60 * sin(r));
		AWeapon *weapon = Give(c.weapon);
		if (weapon->AmmoType1 != nullptr) SetAmmo("Mana1", 20);
		Ready(weapon);
		Run(c.weapon == std::string("FWeapFist") ? "A_FPunchAttack" : "A_FAxeAttack", body);
		EXPECT_LT(target->health, 100000) << c.weapon << " " << c.target << " " << c.degrees;
		bool pushed = target->velx != 0 || target->vely != 0;
		EXPECT_EQ(pushed, c.pushed) << c.weapon << " " << c.target << " " << c.degrees;
	}
}

// The axe glows while it has blue mana: its state choices follow the mana; a glowing hit spends two;
// the hit that spends the last drops the layer to the sixth state of the fire sequence.
TEST_F(FighterWeapons, AxeGlowFollowsTheMana)
{
	AActor *target = PlaceTarget(60, "SorvuMonster");
	AWeapon *axe = Give("FWeapAxe");
	SetAmmo("Mana1", 0);
	EXPECT_EQ(axe->GetReadyState(), axe->FindState(NAME_Ready));
	EXPECT_EQ(axe->GetUpState(), axe->FindState(NAME_Select));
	SetAmmo("Mana1", 2);
	EXPECT_EQ(axe->GetReadyState(), axe->FindState(FName("ReadyGlow")));
	EXPECT_EQ(axe->GetUpState(), axe->FindState(FName("SelectGlow")));
	EXPECT_EQ(axe->GetDownState(), axe->FindState(FName("DeselectGlow")));
	EXPECT_EQ(axe->GetAtkState(false), axe->FindState(FName("FireGlow")));
	Ready(axe);
	EXPECT_EQ(WeaponState(), axe->FindState(FName("ReadyGlow")));

	Run("A_FAxeAttack", body);
	EXPECT_EQ(Ammo("Mana1"), 0);
	EXPECT_EQ(WeaponState(), axe->FindState(NAME_Fire) + 5);
	EXPECT_LT(target->health, 100000);

	// Without mana a hit spends none.
	int health = target->health;
	Run("A_FAxeAttack", body);
	EXPECT_EQ(Ammo("Mana1"), 0);
	EXPECT_LT(target->health, health);
}

// The hammer asks for a throw only after a swing that met nothing at all while it still has mana;
// the throw spends the mana and sends one hammer.
TEST_F(FighterWeapons, HammerThrowsAfterAMiss)
{
	struct Case { double distance; int mana; int scratch; int missiles; int spent; };
	const Case cases[] = {
		{ 60, 20, 0, 0, 0 },		// a hit: no throw
		{ -1, 20, 1, 1, 3 },		// a miss: the throw
		{ -1, 2, 0, 0, 0 },			// a miss without enough mana: no throw
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		if (c.distance > 0) PlaceTarget(c.distance, "SorvuMonster");
		AWeapon *hammer = Give("FWeapHammer");
		SetAmmo("Mana2", c.mana);
		Ready(hammer);
		Run("A_FHammerAttack", body);
		EXPECT_EQ(body->weaponScratch, c.scratch) << c.distance << " " << c.mana;
		Run("A_FHammerThrow", body);
		EXPECT_EQ(Count("HammerMissile"), c.missiles) << c.distance << " " << c.mana;
		EXPECT_EQ(Ammo("Mana2"), c.mana - c.spent) << c.distance << " " << c.mana;
	}
}

// The sword's five missiles fan from 11.25 degrees left to 11.25 right, each 5.625 apart, and its
// missile spares players a quarter of the damage; the fighter-shaped monster fires the same fan.
TEST_F(FighterWeapons, SwordVolleyAndDamage)
{
	AWeapon *sword = Give("FWeapQuietus");
	SetAmmo("Mana1", 14);
	SetAmmo("Mana2", 14);
	Ready(sword);
	Run("A_FSwordAttack", body);
	EXPECT_EQ(Ammo("Mana1"), 0);
	EXPECT_EQ(Ammo("Mana2"), 0);
	std::vector<angle_t> angles;
	TThinkerIterator<AActor> it;
	AActor *a;
	while ((a = it.Next()) != nullptr)
	{
		if (a->GetClass() == Class("FSwordMissile")) angles.push_back(a->angle);
	}
	ASSERT_EQ(angles.size(), 5u);
	std::sort(angles.begin(), angles.end(), [](angle_t x, angle_t y) { return int(x) < int(y); });
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_EQ(angles[i], angle_t(i - 2) * (ANG45 / 8)) << i;
	}
	// No mana: nothing.
	Run("A_FSwordAttack", body);
	EXPECT_EQ(Count("FSwordMissile"), 5);

	AActor *missile = Spawn("FSwordMissile");
	AActor *monster = SpawnAt("SorvuMonster", 600, 600);
	EXPECT_EQ(missile->DoSpecialDamage(body, 8, NAME_None), 6);
	EXPECT_EQ(missile->DoSpecialDamage(body, 7, NAME_None), 6);
	EXPECT_EQ(missile->DoSpecialDamage(monster, 8, NAME_None), 8);
	missile->Destroy();

	// The monster's volley needs a target.
	AActor *fighter = SpawnAt("SorvuMonster", 700, 300);
	Run("A_FighterAttack", fighter);
	EXPECT_EQ(Count("FSwordMissile"), 5);
	fighter->target = body;
	Run("A_FighterAttack", fighter);
	EXPECT_EQ(Count("FSwordMissile"), 10);
}

// The sword's flames: one to four, within eight units across and four up or down of the missile.
TEST_F(FighterWeapons, SwordFlamesStayClose)
{
	int total = 0;
	for (int round = 0; round < 6; ++round)
	{
		AActor *missile = SpawnAt("FSwordFlame", 500, 500);
		missile->SetZ(missile->Z() + Units(20));
		int before = Count("FSwordFlame");
		Run("A_FSwordFlames", missile);
		int made = Count("FSwordFlame") - before;
		EXPECT_GE(made, 1);
		EXPECT_LE(made, 4);
		total += made;
		TThinkerIterator<AActor> it;
		AActor *a;
		while ((a = it.Next()) != nullptr)
		{
			if (a == missile || a->GetClass() != Class("FSwordFlame")) continue;
			EXPECT_LE(abs(a->X() - missile->X()), Units(8));
			EXPECT_LE(abs(a->Y() - missile->Y()), Units(8));
			EXPECT_LE(abs(a->Z() - missile->Z()), Units(4));
			a->Destroy();
		}
		missile->Destroy();
	}
	EXPECT_GT(total, 6) << "never more than one flame";
}

// Every fighter weapon action does nothing for an actor without a player.
TEST_F(FighterWeapons, WeaponActionsNeedAPlayer)
{
	AActor *monster = SpawnAt("SorvuMonster", 300, 512);
	PlaceTarget(60, "SorvuMonster");
	for (const char *action : { "A_FPunchAttack", "A_FAxeAttack", "A_FHammerAttack", "A_FHammerThrow",
		"A_FSwordAttack", "A_FAxeCheckReady", "A_FAxeCheckReadyG", "A_FAxeCheckUp", "A_FAxeCheckUpG",
		"A_FAxeCheckAtk" })
	{
		Run(action, monster);
	}
	EXPECT_EQ(Count("PunchPuff") + Count("AxePuff") + Count("HammerPuff") + Count("HammerMissile")
		+ Count("FSwordMissile"), 0);
}

// The cleric's weapons as the engine's definitions make them: each fires from a held trigger,
// spends its mana and hurts; the serpent staff's drain on each side of its sweep, its missile's
// poison, its idle blink; the firestorm's ring of flames and its floor flames; the wraithverge's
// flash, its four spirits with their tails, how they seek, slam and die; the cleric-shaped
// monster's throw.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/sorvuweapons.h"

#include "a_fastprojectile.h"
#include "a_sorvuweaponbase.h"
#include "d_net.h"
#include "g_game.h"
#include "info.h"
#include "m_fixed.h"
#include "thingdef.h"

using namespace testsupport;

namespace
{

class ClericWeapons : public SorvuWeaponRoom
{
protected:
	void SetUp() override
	{
		playerClass = "ClericPlayer";
		extra = "actor ThinMonster : SorvuMonster { Radius 2 }\n"
			"actor ShinyBoss : SorvuMonster { +BOSS +REFLECTIVE }\n"
			"actor SlowSpirit : HolySpirit { Speed 0 }\n";
		SorvuWeaponRoom::SetUp();
	}
	void TearDown() override
	{
		multiplayer = false;
		SorvuWeaponRoom::TearDown();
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
	const char *leaves;
	int leavesCount;
	int spent;
};
const FireCase FireCases[] = {
	{ "CWeapMace", nullptr, 0, 100, "HammerPuff", 1, 0 },
	{ "CWeapStaff", "Mana1", 20, 300, "CStaffMissile", 2, 1 },
	{ "CWeapStaff", "Mana1", 20, 60, "CStaffPuff", 1, 1 },
	{ "CWeapFlame", "Mana2", 20, 400, "CFlameMissile", 1, 4 },
	{ "CWeapWraithverge", "Mana1", 20, 400, "HolyMissile", 1, 18 },
};

}

// With the trigger held from the ready state, the first attack leaves what it should, spends the
// weapon's mana and, given time, hurts the target.
TEST_F(ClericWeapons, EachFiresSpendsItsManaAndHits)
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
		for (int i = 0; i < 40; ++i) Tic();
		EXPECT_LT(target->health, 100000) << c.weapon;
	}
}

// The staff's bite drains life: on the positive side by an eighth of the damage, only upward and
// to the maximum, and not from a dormant or invulnerable monster; on the negative side by a
// sixteenth, setting the health outright (also lowering it to the maximum), even from an
// invulnerable one. Every hit spends one mana; nothing found spends none.
TEST_F(ClericWeapons, StaffDrainsLifeOnEachSide)
{
	struct Case { double degrees; bool invulnerable; int health; int shift; bool drains; bool lowers; };
	const Case cases[] = {
		{ 0, false, 50, 3, true, false },
		{ 0, false, 99, 3, true, false },
		{ 0, false, 150, 3, true, false },		// drains, but never lowers the health
		{ 0, true, 50, 3, false, false },
		{ -2.8125, false, 50, 4, true, false },
		{ -2.8125, false, 150, 4, true, true },
		{ -2.8125, true, 50, 4, true, false },
	};
	for (const Case &c : cases)
	{
		TearDown();
		SetUp();
		double r = c.degrees * M_PI / 180;
		AActor *target = SpawnAt("ThinMonster", 200 + 90 * cos(r), 512 + 90 * sin(r));
		if (c.invulnerable) target->flags2 |= MF2_INVULNERABLE;
		AWeapon *staff = Give("CWeapStaff");
		SetAmmo("Mana1", 10);
		Ready(staff);
		player->health = body->health = c.health;
		Run("A_CStaffCheck", body);
		int damage = 100000 - target->health;
		EXPECT_EQ(Ammo("Mana1"), 9) << c.degrees;
		if (c.invulnerable)
		{
			// An invulnerable monster takes no damage; the drain counts the damage dealt.
			EXPECT_EQ(damage, 0);
		}
		else
		{
			EXPECT_GE(damage, 20) << c.degrees;
			EXPECT_LE(damage, 35) << c.degrees;
		}
		int expected = c.health;
		if (c.drains)
		{
			expected = std::min(c.health + (damage >> c.shift), 100);
			if (c.shift == 3) expected = std::max(expected, c.health);
		}
		if (c.invulnerable && c.drains)
		{
			// The drain reads the damage it meant to deal, whatever the target took: at least 20.
			EXPECT_GE(player->health, c.health + (20 >> c.shift)) << c.degrees;
			EXPECT_LE(player->health, c.health + (35 >> c.shift)) << c.degrees;
		}
		else
		{
			EXPECT_EQ(player->health, expected) << c.degrees << " from " << c.health;
		}
		EXPECT_EQ(body->health, player->health);
		if (c.lowers) EXPECT_LT(player->health, c.health);
		EXPECT_EQ(WeaponState() == staff->FindState(FName("Drain")), c.drains) << c.degrees;
	}
	// Nothing in reach: no mana spent.
	TearDown();
	SetUp();
	AWeapon *staff = Give("CWeapStaff");
	SetAmmo("Mana1", 10);
	Ready(staff);
	Run("A_CStaffCheck", body);
	EXPECT_EQ(Ammo("Mana1"), 10);
}

// The staff's missile poisons a player and hurts it by half; monsters take it whole.
TEST_F(ClericWeapons, StaffMissilePoisonsPlayers)
{
	AActor *missile = SpawnAt("CStaffMissile", 600, 600);
	AActor *monster = SpawnAt("SorvuMonster", 700, 700);
	EXPECT_EQ(missile->DoSpecialDamage(monster, 5, NAME_None), 5);
	EXPECT_EQ(player->poisonCount, 0);
	EXPECT_EQ(missile->DoSpecialDamage(body, 5, NAME_None), 2);
	EXPECT_EQ(player->poisonCount, 20);
}

// The staff's idle blink: a countdown of 20 to 147 tics of the ready routine, then the Blink state
// and a new countdown of 12 to 76.
TEST_F(ClericWeapons, StaffBlinksWhenIdle)
{
	AWeapon *staff = Give("CWeapStaff");
	Ready(staff);
	Run("A_CStaffInitBlink", body);
	int count = body->weaponScratch;
	EXPECT_GE(count, 20);
	EXPECT_LE(count, 147);
	for (int i = 1; i < count; ++i)
	{
		Run("A_CStaffCheckBlink", body);
		ASSERT_NE(WeaponState(), staff->FindState(FName("Blink"))) << i;
	}
	Run("A_CStaffCheckBlink", body);
	EXPECT_EQ(WeaponState(), staff->FindState(FName("Blink")));
	EXPECT_GE(body->weaponScratch, 12);
	EXPECT_LE(body->weaponScratch, 76);
}

// The firestorm's missile rings what it strikes with eight flames 45 degrees apart, at its radius
// plus 18 units, circling at 0.45 units a tic; striking nothing shootable makes no ring.
TEST_F(ClericWeapons, FirestormRingsTheStruckMonster)
{
	AActor *monster = SpawnAt("SorvuMonster", 600, 512);
	AActor *missile = SpawnAt("CFlameMissile", 570, 512);
	missile->BlockedByActor = monster;
	missile->target = body;
	Run("A_CFlameMissile", missile);
	std::vector<AActor *> flames = All("CircleFlame");
	ASSERT_EQ(flames.size(), 8u);
	for (AActor *f : flames)
	{
		double dx = ToUnits(f->X() - monster->X()), dy = ToUnits(f->Y() - monster->Y());
		EXPECT_NEAR(sqrt(dx * dx + dy * dy), 38, 0.1);
		EXPECT_EQ(f->angle % ANG45, 0u);
		EXPECT_EQ(f->target, body);
		EXPECT_EQ(f->velx, f->special1);
		EXPECT_EQ(f->vely, f->special2);
		EXPECT_NEAR(ToUnits(f->velx) * ToUnits(f->velx) + ToUnits(f->vely) * ToUnits(f->vely), 0.45 * 0.45, 0.001);
		EXPECT_FALSE(missile->renderflags & RF_INVISIBLE);
	}
	// The rotation step adds 2 units a tic sideways and turns 6 degrees.
	AActor *f = flames[1];
	angle_t before = f->angle;
	Run("A_CFlameRotate", f);
	EXPECT_EQ(f->angle - before, ANG90 / 15);
	double side = ToUnits(f->velx - f->special1) * ToUnits(f->velx - f->special1)
		+ ToUnits(f->vely - f->special2) * ToUnits(f->vely - f->special2);
	EXPECT_NEAR(side, 4, 0.01);

	for (AActor *g : flames) g->Destroy();
	AActor *wall = SpawnAt("CFlameMissile", 300, 300);
	wall->BlockedByActor = nullptr;
	Run("A_CFlameMissile", wall);
	EXPECT_EQ(All("CircleFlame").size(), 0u);
}

// In flight the firestorm's missile leaves a floor flame on its second move and every fourth after.
TEST_F(ClericWeapons, FirestormLeavesFloorFlames)
{
	AFastProjectile *missile = static_cast<AFastProjectile *>(SpawnAt("CFlameMissile", 400, 400));
	EXPECT_EQ(missile->special1, 2);
	std::vector<int> counts;
	for (int i = 0; i < 10; ++i)
	{
		missile->Effect();
		counts.push_back(Count("CFlameFloor"));
	}
	EXPECT_EQ(counts, (std::vector<int>{ 0, 1, 1, 1, 1, 2, 2, 2, 2, 3 }));
	EXPECT_EQ(All("CFlameFloor")[0]->Z(), missile->floorz);
}

// The wraithverge's shot: the flash counter runs 3, 2, 1, 0 and the missile bursts into four
// spirits fanned at 67.5 and 22.5 degrees to each side, each with a three-link tail. With a locked
// quarry they fly through walls after it; without one they are plain missiles.
TEST_F(ClericWeapons, WraithvergeBurstsIntoSpirits)
{
	AWeapon *wv = Give("CWeapWraithverge");
	SetAmmo("Mana1", 18);
	SetAmmo("Mana2", 18);
	Ready(wv);
	Run("A_CHolyAttack", body);
	EXPECT_EQ(static_cast<ACWeapWraithverge *>(wv)->CHolyCount, 3);
	for (int expect : { 2, 1, 0, 0 })
	{
		Run("A_CHolyPalette", body);
		EXPECT_EQ(static_cast<ACWeapWraithverge *>(wv)->CHolyCount, expect);
	}
	EXPECT_EQ(Ammo("Mana1"), 0);

	for (bool locked : { false, true })
	{
		for (AActor *s : All("HolySpirit")) s->Destroy();
		AActor *missile = SpawnAt("HolyMissile", 500, 512);
		missile->angle = 0;
		missile->target = body;
		AActor *quarry = locked ? SpawnAt("SorvuMonster", 900, 512) : nullptr;
		missile->tracer = quarry;
		int tails = Count("HolyTail"), trails = Count("HolyTailTrail");
		Run("A_CHolyAttack2", missile);
		std::vector<AActor *> spirits = All("HolySpirit");
		ASSERT_EQ(spirits.size(), 4u);
		EXPECT_EQ(Count("HolyTail") - tails, 4);
		EXPECT_EQ(Count("HolyTailTrail") - trails, 8);
		std::vector<angle_t> angles;
		for (AActor *s : spirits)
		{
			angles.push_back(s->angle);
			EXPECT_EQ(s->target, body);
			EXPECT_EQ(s->args[0], 10);
			EXPECT_EQ(s->tracer, quarry);
			EXPECT_EQ((s->flags & (MF_NOCLIP | MF_SKULLFLY)) != 0, locked);
			EXPECT_EQ((s->flags & MF_MISSILE) != 0, !locked);
		}
		std::sort(angles.begin(), angles.end(), [](angle_t a, angle_t b) { return int(a) < int(b); });
		EXPECT_EQ(angles, (std::vector<angle_t>{ angle_t(-0x30000000), angle_t(-0x10000000), 0x10000000u,
			0x30000000u }));
	}
}

// A spirit lives for its health in seek calls, then slows to a quarter and dies; its tail goes with
// it. A spirit defined without speed still gets a defined climb (no division by its speed).
TEST_F(ClericWeapons, SpiritsAgeAndTheirTailsFollow)
{
	AActor *spirit = SpawnAt("HolySpirit", 500, 500);
	spirit->SetZ(spirit->Z() + Units(30));
	SpawnSpiritTail(spirit);
	ASSERT_EQ(Count("HolyTail"), 1);
	AActor *tail = All("HolyTail")[0];
	ASSERT_NE(tail->tracer, nullptr);
	ASSERT_NE(tail->tracer->tracer, nullptr);
	EXPECT_EQ(tail->tracer->tracer->tracer, nullptr);
	Run("A_CHolyTail", tail);
	EXPECT_NEAR(ToUnits(spirit->X() - tail->X()), 14, 0.01);
	EXPECT_EQ(tail->Z(), spirit->Z() - Units(5));

	spirit->health = 1;
	spirit->velx = Units(8);
	Run("A_CHolySeek", spirit);
	EXPECT_EQ(spirit->velx, Units(2));
	EXPECT_EQ(spirit->velz, 0);
	EXPECT_TRUE(spirit->InStateSequence(spirit->state, spirit->FindState(NAME_Death)));
	Run("A_CHolyTail", tail);
	EXPECT_EQ(Count("HolyTail") + Count("HolyTailTrail"), 0);

	AActor *slow = SpawnAt("SlowSpirit", 300, 300);
	AActor *quarry = SpawnAt("SorvuMonster", 700, 300);
	quarry->SetZ(quarry->Z() + Units(200));
	slow->tracer = quarry;
	level.time = 32;
	Run("A_CHolySeek", slow);
	EXPECT_EQ(slow->velz, Units(15));
}

// A plain spirit (no quarry) starts hunting through its scream check: the nearest monster it may
// attack becomes its quarry and it flies through walls after it; without one it stays a missile.
TEST_F(ClericWeapons, PlainSpiritsFindAQuarry)
{
	AActor *spirit = SpawnAt("HolySpirit", 500, 500);
	spirit->target = body;
	spirit->flags |= MF_MISSILE;
	Run("A_CHolyCheckScream", spirit);
	EXPECT_EQ(spirit->tracer, nullptr);
	EXPECT_TRUE(spirit->flags & MF_MISSILE);
	AActor *monster = SpawnAt("SorvuMonster", 560, 520);
	Run("A_CHolyCheckScream", spirit);
	EXPECT_EQ(spirit->tracer, monster);
	EXPECT_TRUE(spirit->flags & MF_NOCLIP);
	EXPECT_TRUE(spirit->flags & MF_SKULLFLY);
	EXPECT_FALSE(spirit->flags & MF_MISSILE);
	// A quarry that stops being shootable is dropped; the spirit is a missile again.
	monster->flags &= ~MF_SHOOTABLE;
	Run("A_CHolySeek", spirit);
	EXPECT_EQ(spirit->tracer, nullptr);
	EXPECT_TRUE(spirit->flags & MF_MISSILE);
	EXPECT_FALSE(spirit->flags & MF_SKULLFLY);
}

// A spirit's slam: a monster becomes its quarry; a reflective boss turns it on its shooter; in a
// cooperative game a player's spirit leaves other players alone; a blast by its quarry turns it.
TEST_F(ClericWeapons, SpiritsSlamAndTurn)
{
	AActor *spirit = SpawnAt("HolySpirit", 500, 500);
	spirit->target = body;
	AActor *monster = SpawnAt("SorvuMonster", 520, 500);
	EXPECT_TRUE(spirit->Slam(monster));
	EXPECT_EQ(spirit->tracer, monster);

	AActor *boss = SpawnAt("ShinyBoss", 540, 540);
	spirit->tracer = boss;
	EXPECT_TRUE(spirit->Slam(boss));
	EXPECT_EQ(spirit->target, boss);
	EXPECT_EQ(spirit->tracer, body);

	// Blasted by its quarry, it turns on the blaster.
	spirit->target = body;
	spirit->tracer = monster;
	EXPECT_TRUE(spirit->SpecialBlastHandling(monster, FRACUNIT));
	EXPECT_EQ(spirit->tracer, body);
	EXPECT_EQ(spirit->target, monster);

	// Cooperative play: another player's body is left alone.
	multiplayer = true;
	players[1] = player_t();
	APlayerPawn *friendbody = static_cast<APlayerPawn *>(room->Place("MagePlayer", 600, 600));
	friendbody->player = &players[1];
	players[1].mo = friendbody;
	spirit->target = body;
	spirit->tracer = nullptr;
	int health = friendbody->health;
	for (int i = 0; i < 20; ++i) spirit->Slam(friendbody);
	EXPECT_EQ(friendbody->health, health);
	EXPECT_EQ(spirit->tracer, nullptr);
	friendbody->player = nullptr;
	players[1] = player_t();
}

// A tail link right on top of the one it follows (no distance to scale by) is set a fixed height
// above or below it instead of dividing by zero.
TEST_F(ClericWeapons, TailLinkOnTopOfItsLeaderHasADefinedHeight)
{
	AActor *spirit = SpawnAt("HolySpirit", 500, 500);
	spirit->SetZ(spirit->Z() + Units(40));
	SpawnSpiritTail(spirit);
	AActor *tail = All("HolyTail")[0];
	AActor *link = tail->tracer;
	// Put the head where it will be moved to, and the first link exactly on it, lower.
	unsigned fine = spirit->angle >> ANGLETOFINESHIFT;
	fixed_t hx = spirit->X() - FixedMul(Units(14), finecosine[fine]);
	fixed_t hy = spirit->Y() - FixedMul(Units(14), finesine[fine]);
	tail->SetXYZ(hx, hy, tail->Z());
	link->SetXYZ(hx, hy, spirit->Z() - Units(20));
	Run("A_CHolyTail", tail);
	EXPECT_EQ(link->Z(), tail->Z() - Units(10));
}

// The cleric-shaped monster throws a wraithverge missile at its target, with no quarry of its own.
TEST_F(ClericWeapons, ClericMonsterThrowsTheMissile)
{
	AActor *cleric = SpawnAt("SorvuMonster", 700, 512);
	Run("A_ClericAttack", cleric);
	EXPECT_EQ(Count("HolyMissile"), 0);
	cleric->target = body;
	Run("A_ClericAttack", cleric);
	ASSERT_EQ(Count("HolyMissile"), 1);
	EXPECT_EQ(All("HolyMissile")[0]->tracer, nullptr);
	EXPECT_EQ(All("HolyMissile")[0]->target, cleric);
}

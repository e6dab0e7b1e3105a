// Puffs and blood: the states a puff takes by what it hit, the blood classes, frames and
// visibility, and that the client's effect settings never change the simulation.

#include <gtest/gtest.h>

#include <memory>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "dthinker.h"
#include "gi.h"
#include "m_random.h"
#include "p_blood.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

class HitEffects : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({
			"actor PlainPuff { +NOGRAVITY states {\n Spawn:\n  PUFF A 4\n  stop\n }\n}\n"
			"actor FullPuff : PlainPuff { states {\n Spawn:\n  PUFF A 4\n  stop\n Crash:\n  PUFF B 4\n  stop\n"
			" Melee:\n  PUFF C 4\n  stop\n Death.Extreme:\n  PUFF D 4\n  stop\n }\n}\n"
			"actor MeleePuff : PlainPuff { states {\n Spawn:\n  PUFF A 4\n  stop\n Melee:\n  PUFF C 4\n  stop\n }\n}\n"
			"actor RedBlood { +ALLOWPARTICLES states {\n Spawn:\n  BLUD CBA 8\n  stop\n }\n}\n"
			"actor ShortBlood { states {\n Spawn:\n  BLUD CB 8\n  stop\n }\n}\n"
			"actor Bleeder { bloodtype \"RedBlood\" }\n"
			"actor ShortBleeder { bloodtype \"ShortBlood\" }\n"
			"actor Dry { bloodtype \"NoSuchBlood\" }\n" }, RoomGrid(2, 1, 256)));
		gameinfo.gametype = GAME_Tolm;
	}
	void TearDown() override
	{
		cl_bloodtype = 0;
		PlayRoomTest::TearDown();
	}
	AActor *Make(const char *cls)
	{
		return AActor::StaticSpawn(Class(cls), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	}
	// The blood actors in the sector, newest first.
	static AActor *LastSpawned(const char *cls)
	{
		for (AActor *a = sectors[0].thinglist; a != nullptr; a = a->sectorNext)
		{
			if (a->GetClass() == Class(cls)) return a;
		}
		return nullptr;
	}
};

TEST_F(HitEffects, PuffStatesByWhatWasHit)
{
	struct Case { const char *cls; int flags; int frame; };
	const Case cases[] = {
		{ "PlainPuff", 0, 0 },				// a wall, but no Crash state
		{ "FullPuff", 0, 1 },				// a wall
		{ "FullPuff", PUFF_HITACTOR | PUFF_MELEE, 2 },
		{ "FullPuff", PUFF_HITACTOR | PUFF_HITACTORBLEED, 3 },
		{ "FullPuff", PUFF_HITACTOR, 0 },
		// A choice the puff has no state for gives way to the next one.
		{ "MeleePuff", PUFF_MELEE, 2 },			// a punch on a wall, no Crash state
		{ "MeleePuff", PUFF_HITACTOR | PUFF_HITACTORBLEED | PUFF_MELEE, 2 },
		{ "FullPuff", PUFF_HITACTOR | PUFF_HITACTORBLEED | PUFF_MELEE, 3 },
		{ "FullPuff", PUFF_MELEE, 1 },
	};
	AActor *shooter = Make("Bleeder");
	for (const Case &c : cases)
	{
		AActor *puff = P_SpawnPuff(shooter, Class(c.cls), 200 * FRACUNIT, 128 * FRACUNIT, 32 * FRACUNIT, 0, 3,
			c.flags | PUFF_NORANDOMZ);
		ASSERT_NE(puff, nullptr);
		EXPECT_EQ(puff->frame, c.frame) << c.cls << " " << c.flags;
		EXPECT_EQ(puff->z, 32 * FRACUNIT);
		EXPECT_NEAR(double(puff->angle), double(ANGLE_180), 2.);	// facing the shooter
	}
}

TEST_F(HitEffects, SmallHitsStartTheBloodLater)
{
	// Damage 5 starts two frames on, 10 one frame on, 20 at the start; a shorter class as far as it goes.
	struct Case { const char *bleeder; const char *blood; int damage; int frame; };
	const Case cases[] = {
		{ "Bleeder", "RedBlood", 5, 0 },
		{ "Bleeder", "RedBlood", 10, 1 },
		{ "Bleeder", "RedBlood", 20, 2 },
		{ "ShortBleeder", "ShortBlood", 5, 1 },
	};
	for (const Case &c : cases)
	{
		AActor *bleeder = Make(c.bleeder);
		P_SpawnBlood(100 * FRACUNIT, 100 * FRACUNIT, 20 * FRACUNIT, 0, c.damage, bleeder);
		AActor *blood = LastSpawned(c.blood);
		ASSERT_NE(blood, nullptr) << c.damage;
		EXPECT_EQ(blood->frame, c.frame) << c.bleeder << " " << c.damage;
		EXPECT_EQ(blood->velz, 2 * FRACUNIT);
		blood->Destroy();
	}
	// No blood class, no blood actor.
	AActor *dry = Make("Dry");
	P_SpawnBlood(100 * FRACUNIT, 100 * FRACUNIT, 20 * FRACUNIT, 0, 10, dry);
	EXPECT_EQ(sectors[0].thinglist, dry);
}

TEST_F(HitEffects, TheBloodSettingOnlyChangesWhatIsShown)
{
	struct Case { const char *bleeder; const char *blood; int setting; bool invisible; };
	const Case cases[] = {
		{ "Bleeder", "RedBlood", 0, false },
		{ "Bleeder", "RedBlood", 2, true },
		{ "ShortBleeder", "ShortBlood", 2, false },	// no particles allowed: always shown
	};
	for (const Case &c : cases)
	{
		cl_bloodtype = c.setting;
		FRandom::StaticClearRandom();
		AActor *bleeder = Make(c.bleeder);
		P_SpawnBlood(100 * FRACUNIT, 100 * FRACUNIT, 20 * FRACUNIT, 0, 10, bleeder);
		P_BloodSplatter(100 * FRACUNIT, 100 * FRACUNIT, 20 * FRACUNIT, bleeder);
		AActor *blood = LastSpawned(c.blood);
		ASSERT_NE(blood, nullptr);
		EXPECT_EQ(!!(blood->renderflags & RF_INVISIBLE), c.invisible) << c.setting;
		DThinker::DestroyAllThinkers();
	}

	// The same draws whatever the setting: the simulation does not depend on it.
	auto run = [this](int setting) {
		cl_bloodtype = setting;
		FRandom::StaticClearRandom();
		AActor *bleeder = Make("Bleeder");
		for (int i = 0; i < 5; i++)
		{
			P_SpawnBlood(100 * FRACUNIT, 100 * FRACUNIT, 20 * FRACUNIT, 0, 10, bleeder);
			P_BloodSplatter(100 * FRACUNIT, 100 * FRACUNIT, 20 * FRACUNIT, bleeder);
			P_RipperBlood(bleeder, bleeder);
		}
		uint32_t sum = 0;
		for (AActor *a = sectors[0].thinglist; a != nullptr; a = a->sectorNext)
		{
			sum = sum * 31 + uint32_t(a->x) + uint32_t(a->z) + uint32_t(a->tics);
		}
		DThinker::DestroyAllThinkers();
		return sum;
	};
	uint32_t shown = run(0);
	EXPECT_EQ(run(2), shown);
	EXPECT_EQ(run(1), shown);
}

TEST_F(HitEffects, RipperBloodFollowsTheMissileAtHalfSpeed)
{
	AActor *bleeder = Make("Bleeder");
	AActor *missile = Make("PlainPuff");
	missile->velx = 10 * FRACUNIT;
	missile->vely = -6 * FRACUNIT;
	P_RipperBlood(missile, bleeder);
	AActor *blood = LastSpawned("RedBlood");
	ASSERT_NE(blood, nullptr);
	EXPECT_EQ(blood->velx, 5 * FRACUNIT);
	EXPECT_EQ(blood->vely, -3 * FRACUNIT);
	EXPECT_LE(abs(blood->x - missile->x), 16 * FRACUNIT);
}

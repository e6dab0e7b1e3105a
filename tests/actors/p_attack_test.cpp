// Explosions: damage by distance, pushes, and walls that shield.

#include <gtest/gtest.h>
#include <string>

#include "actor.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "gamestat.h"
#include "p_attack.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/playlevel.h"

using namespace testsupport;

namespace
{

class RadiusAttack : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(
			"actor Target { Radius 16 Height 56 Mass 100 Health 1000 +SHOOTABLE +SOLID }\n"
			"actor Spot { Radius 4 Height 4 +NOGRAVITY }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	}
	// Sets the splash factor from command text. Outside start-up a game rule goes through the
	// network, so it is set as start-up does; the factor goes back to 1 at the test's end.
	void SetSplashFactor(const char *value)
	{
		gamestate_t oldstate = gamestate;
		gamestate = GS_STARTUP;
		FBaseCVar::EnableCallbacks();
		C_DoCommand((std::string("splashfactor ") + value).c_str());
		FBaseCVar::DisableCallbacks();
		gamestate = oldstate;
	}
	void TearDown() override
	{
		SetSplashFactor("1");
	}
};

// Two rooms side by side with a solid wall between them: west 0..256, east 256..512.
MapBuilder WalledRooms()
{
	MapBuilder b;
	b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } });
	b.Room({ { 256, 0 }, { 256, 256 }, { 512, 256 }, { 512, 0 } });
	b.Thing(MapThing{ 0, 128, 128, 0, 0, 1, 7 });
	return b;
}

TEST_F(RadiusAttack, DamageFallsOffWithDistanceAndStopsAtWalls)
{
	PlayLevel level(WalledRooms());
	ASSERT_TRUE(level.ok);
	AActor *spot = level.Place("Spot", 100, 128, 28);

	struct Case
	{
		double x, y;
		int wantdamage;
	} cases[] = {
		{ 130, 128, 128 },	// 14 units past the box edge, inside the full-damage 20 units
		{ 166, 128, 96 },	// 50 from the edge, 30 beyond full damage: 128 * (1 - 30 / 120)
		{ 239, 128, 18 },	// 123 from the edge: 128 * (1 - 103 / 120)
		{ 236 + 40, 128, 0 },	// behind the wall, though within reach
	};
	for (const Case &c : cases)
	{
		AActor *t = level.Place("Target", c.x, c.y);
		int health = t->health;
		P_RadiusAttack(spot, nullptr, 128, 140, NAME_None, 0, 20);
		EXPECT_NEAR(health - t->health, c.wantdamage, 1) << c.x;
		if (c.wantdamage > 0)
		{
			EXPECT_GT(t->velx, 0) << c.x;	// pushed away from the spot
		}
		t->Destroy();
	}
	spot->Destroy();
}

TEST_F(RadiusAttack, MasslessActorsAreHurtButNotPushed)
{
	PlayLevel level(WalledRooms());
	ASSERT_TRUE(level.ok);
	AActor *spot = level.Place("Spot", 100, 128, 28);
	AActor *t = level.Place("Target", 140, 128);
	t->Mass = 0;
	P_RadiusAttack(spot, nullptr, 64, 128, NAME_None, 0, 0);
	EXPECT_LT(t->health, 1000);
	EXPECT_EQ(t->velx, 0);
	EXPECT_EQ(t->vely, 0);
	EXPECT_EQ(t->velz, 0);
	t->Destroy();
	spot->Destroy();
}

TEST_F(RadiusAttack, SourceIsSparedAndPushOnlyMarksBlasted)
{
	PlayLevel level(WalledRooms());
	ASSERT_TRUE(level.ok);
	AActor *source = level.Place("Target", 60, 128);
	AActor *spot = level.Place("Spot", 100, 128, 28);
	AActor *other = level.Place("Target", 140, 128);
	P_RadiusAttack(spot, source, 64, 128, NAME_None, 0, 0);
	EXPECT_EQ(source->health, 1000);
	EXPECT_LT(other->health, 1000);

	int before = other->health;
	P_RadiusAttack(spot, source, 64, 128, NAME_None, RADF_NODAMAGE, 0);
	EXPECT_EQ(other->health, before);
	EXPECT_TRUE(other->flags2 & MF2_BLASTED);
	source->Destroy();
	spot->Destroy();
	other->Destroy();
}

// The old form scales every victim's damage by the splash factor, which a setting controller may
// make huge: the damage saturates and kills, where it wrapped round to nothing.
TEST_F(RadiusAttack, AHugeSplashFactorSaturatesTheOldFormsDamage)
{
	PlayLevel level(WalledRooms());
	ASSERT_TRUE(level.ok);
	SetSplashFactor("1e10");

	AActor *spot = level.Place("Spot", 100, 128, 28);
	spot->flags5 |= MF5_OLDRADIUSDMG;
	AActor *other = level.Place("Target", 120, 160);
	P_RadiusAttack(spot, nullptr, 64, 128, NAME_None, 0, 0);
	EXPECT_LE(other->health, 0);
	other->Destroy();
	spot->Destroy();
}

TEST_F(RadiusAttack, SplashFactorScalesSelfDamage)
{
	PlayLevel level(WalledRooms());
	ASSERT_TRUE(level.ok);
	// A value of 0 or below is taken as 1.
	SetSplashFactor("0");
	EXPECT_EQ(float(splashfactor), 1.f);
	SetSplashFactor("0.5");
	EXPECT_EQ(float(splashfactor), 0.5f);

	AActor *spot = level.Place("Spot", 100, 128, 28);
	AActor *self = level.Place("Target", 120, 128);
	AActor *other = level.Place("Target", 120, 160);
	P_RadiusAttack(spot, self, 64, 128, NAME_None, RADF_HURTSOURCE, 128);
	EXPECT_EQ(1000 - self->health, 32);
	EXPECT_EQ(1000 - other->health, 64);
	self->Destroy();
	other->Destroy();
	spot->Destroy();
}

TEST_F(RadiusAttack, AHugeBlastAgainstAWeakSpotKills)
{
	LoadedDefinitions loaded = LoadDefinitions(
		"actor Target { Radius 16 Height 56 Mass 100 Health 1000 +SHOOTABLE +SOLID }\n"
		"actor Spot { Radius 4 Height 4 +NOGRAVITY }\n"
		"actor Fragile : Target { RadiusDamageFactor 30000 }\n");
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	PlayLevel level(WalledRooms());
	ASSERT_TRUE(level.ok);
	AActor *spot = level.Place("Spot", 100, 128, 28);
	AActor *t = level.Place("Fragile", 140, 128);
	// 1,000,000 points times 30,000 is far past an integer's range.
	P_RadiusAttack(spot, nullptr, 1000000, 128, NAME_None, 0, 128);
	EXPECT_LE(t->health, 0);
	spot->Destroy();
}

TEST_F(RadiusAttack, NoDistanceNoEffect)
{
	PlayLevel level(WalledRooms());
	ASSERT_TRUE(level.ok);
	AActor *spot = level.Place("Spot", 100, 128, 28);
	AActor *t = level.Place("Target", 120, 128);
	P_RadiusAttack(spot, nullptr, 64, 0, NAME_None, 0, 0);
	P_RadiusAttack(spot, nullptr, 64, -5, NAME_None, 0, 10);
	EXPECT_EQ(t->health, 1000);
	t->Destroy();
	spot->Destroy();
}

}

// Sliding along walls.

#include <gtest/gtest.h>
#include <math.h>

#include "actor.h"
#include "p_map.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/playlevel.h"

using namespace testsupport;

namespace
{

class Sliding : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(
			"actor Walker { Radius 20 Height 56 MaxStepHeight 24 MaxDropOffHeight 24 +SOLID }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	}
};

MapBuilder Room()
{
	MapBuilder b;
	b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } });
	b.Thing(MapThing{ 0, 128, 128, 0, 0, 1, 7 });
	return b;
}

TEST_F(Sliding, AlongAWallAtSeveralAngles)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	// Into the south wall from 8 units short of it, 32 units a step, at angles below the x axis.
	for (double degrees : { 20.0, 45.0, 60.0, 80.0 })
	{
		AActor *a = level.Place("Walker", 100, 28);
		double rad = degrees * M_PI / 180;
		fixed_t tryx = Units(32 * cos(rad));
		fixed_t tryy = -Units(32 * sin(rad));
		ASSERT_FALSE(P_TryMove(a, a->X() + tryx, a->Y() + tryy, 0)) << degrees;
		P_SlideMove(a, tryx, tryy, 1);
		// Up against the wall (its box stops short of it), the whole x part of the move kept.
		EXPECT_GE(ToUnits(a->Y()), 20) << degrees;
		EXPECT_LT(ToUnits(a->Y()), 22) << degrees;
		EXPECT_NEAR(ToUnits(a->X()) - 100, 32 * cos(rad), 1.5) << degrees;
		EXPECT_EQ(a->vely, 0) << degrees;
		EXPECT_GT(a->velx, 0) << degrees;
		a->Destroy();
	}
}

// A room whose east wall steps out: x = 190 in the north, x = 160 below y = 120. Moving east, the
// box's lead corner meets the far wall, the corner below it the near one: the nearer wall, found
// by a later corner, is the one the slide stops at and slides along.
TEST_F(Sliding, ALaterCornersNearerWallDecides)
{
	MapBuilder b;
	b.Room({ { 0, 0 }, { 0, 256 }, { 190, 256 }, { 190, 120 }, { 160, 120 }, { 160, 0 } });
	b.Thing(MapThing{ 0, 64, 64, 0, 0, 1, 7 });
	PlayLevel level(b);
	ASSERT_TRUE(level.ok);
	AActor *a = level.Place("Walker", 130, 130);
	const fixed_t tryx = Units(48), tryy = Units(4);
	ASSERT_FALSE(P_TryMove(a, a->X() + tryx, a->Y() + tryy, 0));
	P_SlideMove(a, tryx, tryy, 1);
	// Stopped with the box short of x = 160, not of 190, then slid north along that wall.
	EXPECT_GE(ToUnits(a->X()), 138);
	EXPECT_LT(ToUnits(a->X()), 140);
	EXPECT_GT(ToUnits(a->Y()), 130);
	EXPECT_EQ(a->velx, 0);
	EXPECT_GT(a->vely, 0);
	a->Destroy();
}

TEST_F(Sliding, IntoACornerStops)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	AActor *a = level.Place("Walker", 30, 30);
	P_SlideMove(a, -Units(16), -Units(16), 1);
	EXPECT_GE(ToUnits(a->X()), 20);
	EXPECT_GE(ToUnits(a->Y()), 20);
	EXPECT_LE(ToUnits(a->X()), 30);
	EXPECT_LE(ToUnits(a->Y()), 30);
	a->Destroy();
}

}

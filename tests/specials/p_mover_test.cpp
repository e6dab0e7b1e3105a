// The plane step of every mover: arrival, the guard against crossing the other plane, crushing
// styles and the slots a mover holds.

#include <gtest/gtest.h>

#include "actor.h"
#include "compatibility.h"
#include "doomdef.h"
#include "g_level.h"
#include "p_mover.h"
#include "r_state.h"
#include "support/definitions.h"
#include "support/moverlevel.h"

using namespace testsupport;

namespace
{

// A room of floor 0 and ceiling 128.
class PlaneStep : public ::testing::Test
{
protected:
	void SetUp() override
	{
		room = std::make_unique<MoverLevel>(ResourcesPath(), 1, 1);
		ASSERT_TRUE(room->ok) << room->error;
	}
	std::unique_ptr<MoverLevel> room;
};

TEST_F(PlaneStep, StepsArrivesAndKeepsPlanesApart)
{
	// Each row: plane (0 floor, 1 ceiling), direction, speed and destination height in units, the
	// result, and the plane's height afterwards.
	struct Case
	{
		int plane, direction;
		double speed, dest;
		DMover::EMoveResult result;
		double height;
	} cases[] = {
		{ 0, 1, 8, 64, DMover::Moved, 8 },
		{ 0, 1, 100, 64, DMover::Arrived, 64 },		// a step past the destination stops on it
		{ 0, 1, 300, 200, DMover::Arrived, 128 },		// never through the ceiling
		{ 0, -1, 8, -64, DMover::Moved, -8 },
		{ 1, -1, 8, 64, DMover::Moved, 120 },
		{ 1, -1, 500, -50, DMover::Arrived, 0 },		// never through the floor
		{ 1, 1, 16, 140, DMover::Arrived, 140 },
		{ 2, 1, 8, 64, DMover::Moved, 0 },			// no such plane: nothing moves
		{ 0, 0, 8, 64, DMover::Moved, 0 },			// no direction: nothing moves
	};
	for (const Case &c : cases)
	{
		SetFlatHeights(0, 0, 128);
		sector_t *sec = &sectors[0];
		bool ceiling = c.plane == 1;
		DMover *mover = ceiling ? (DMover *)new DMovingCeiling(sec) : (DMover *)new DMovingFloor(sec);
		secplane_t &plane = ceiling ? sec->ceilingplane : sec->floorplane;
		fixed_t dest = plane.PointToDist(0, 0, Units(c.dest));
		EXPECT_EQ(mover->MovePlane(Units(c.speed), dest, -1, c.plane, c.direction, false), c.result)
			<< "plane " << c.plane << " to " << c.dest;
		EXPECT_EQ(ToUnits(ceiling ? sec->CenterCeiling() : sec->CenterFloor()), c.height) << "plane " << c.plane << " to " << c.dest;
		mover->Destroy();
	}
}

TEST_F(PlaneStep, CompatibilityLetsAFloorRiseThroughTheCeiling)
{
	int saved = i_compatflags2;
	i_compatflags2 |= COMPATF2_FLOORMOVE;
	DMover *mover = new DMovingFloor(&sectors[0]);
	EXPECT_EQ(mover->MoveFloor(Units(300), sectors[0].floorplane.PointToDist(0, 0, Units(200)), 1), DMover::Arrived);
	EXPECT_EQ(MoverLevel::Floor(0), 200);
	i_compatflags2 = saved;
	mover->Destroy();
}

TEST_F(PlaneStep, CrushersPressOnOrWaitByStyle)
{
	// A ceiling lowering 8 units a tic onto a body of height 56, crushing for 10.
	for (bool crushStops : { false, true })
	{
		SetFlatHeights(0, 0, 128);
		AActor *body = room->PlaceBody(0);
		DMover *mover = new DMovingCeiling(&sectors[0]);
		fixed_t dest = sectors[0].ceilingplane.PointToDist(0, 0, 0);
		int blocked = 0;
		for (int tic = 0; tic < 14; tic++)
		{
			::level.maptime = tic;
			if (mover->MoveCeiling(Units(8), dest, 10, -1, crushStops) == DMover::Blocked)
			{
				blocked++;
			}
		}
		// 128 -> 56 in 9 steps; from the tenth step (48) on the body no longer fits. Crushing
		// hurts on every fourth tic (12 here).
		EXPECT_EQ(blocked, 5) << crushStops;
		if (crushStops)
		{
			EXPECT_EQ(MoverLevel::Ceiling(0), 56);
		}
		else
		{
			EXPECT_EQ(MoverLevel::Ceiling(0), 16);
		}
		EXPECT_LT(body->health, 100) << crushStops;
		mover->Destroy();
		body->Destroy();
	}
}

TEST_F(PlaneStep, FinalStepThatDoesNotFitStaysButArrives)
{
	SetFlatHeights(0, 0, 60);
	AActor *body = room->PlaceBody(0);
	DMover *mover = new DMovingCeiling(&sectors[0]);
	EXPECT_EQ(mover->MoveCeiling(Units(20), sectors[0].ceilingplane.PointToDist(0, 0, Units(50)), -1), DMover::Arrived);
	EXPECT_EQ(MoverLevel::Ceiling(0), 60);
	EXPECT_EQ(body->health, 100);
	// Without a crush a blocked lowering goes back.
	SetFlatHeights(0, 0, 60);
	EXPECT_EQ(mover->MoveCeiling(Units(8), sectors[0].ceilingplane.PointToDist(0, 0, 0), -1), DMover::Blocked);
	EXPECT_EQ(MoverLevel::Ceiling(0), 60);
	mover->Destroy();
	body->Destroy();
}

TEST_F(PlaneStep, SlotsAreTakenAndOnlyOwnSlotsCleared)
{
	DMover *first = new DMovingFloor(&sectors[0]);
	EXPECT_EQ(sectors[0].floordata, first);
	EXPECT_TRUE(sectors[0].PlaneMoving(sector_t::floor));
	DMover *second = new DMovingFloor(&sectors[0]);
	first->Destroy();
	EXPECT_EQ(sectors[0].floordata, second);
	second->Destroy();
	EXPECT_EQ(sectors[0].floordata, nullptr);
	DMover *ceiling = new DMovingCeiling(&sectors[0]);
	EXPECT_EQ(sectors[0].ceilingdata, ceiling);
	ceiling->Destroy();
	EXPECT_FALSE(sectors[0].PlaneMoving(sector_t::ceiling));
}

}

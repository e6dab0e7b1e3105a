// The plane step of every mover: arrival, the guard against crossing the other plane, crushing
// styles and the slots a mover holds.

#include <gtest/gtest.h>
#include <vector>

#include "actor.h"
#include "compatibility.h"
#include "gamedef.h"
#include "g_level.h"
#include "engineerrors.h"
#include "farchive.h"
#include "m_compress.h"
#include "p_lights.h"
#include "p_movers.h"
#include "r_interpolate.h"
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

TEST_F(PlaneStep, ScriptSpeedsNeverCarryAPlaneOutOfRange)
{
	// Scripts hand over any speed. Each row: plane, direction, the floor and ceiling before, the
	// speed (raw fixed point), the destination height, the result and the plane's height afterwards.
	struct Case
	{
		int plane, direction, floor, ceiling;
		fixed_t speed;
		double dest;
		DMover::EMoveResult result;
		double height;
	} cases[] = {
		{ 1, -1, 0, 128, -8 * FRACUNIT, 64, DMover::Moved, 120 },		// a negative speed moves by its size
		{ 0, 1, 0, 128, -8 * FRACUNIT, 64, DMover::Moved, 8 },
		{ 1, -1, 0, 128, FIXED_MIN, 64, DMover::Arrived, 64 },
		{ 0, -1, -8, 128, 0x7fff0000, -64, DMover::Arrived, -64 },		// the step would leave the range
		{ 1, 1, 0, 128, 0x7fff0000, 200, DMover::Arrived, 200 },
		{ 0, 1, 0, 128, FIXED_MAX, 64, DMover::Arrived, 64 },
	};
	for (const Case &c : cases)
	{
		SetFlatHeights(0, c.floor, c.ceiling);
		sector_t *sec = &sectors[0];
		bool ceiling = c.plane == 1;
		DMover *mover = ceiling ? (DMover *)new DMovingCeiling(sec) : (DMover *)new DMovingFloor(sec);
		secplane_t &plane = ceiling ? sec->ceilingplane : sec->floorplane;
		fixed_t dest = plane.PointToDist(0, 0, Units(c.dest));
		EXPECT_EQ(mover->MovePlane(c.speed, dest, -1, c.plane, c.direction, false), c.result)
			<< "plane " << c.plane << " speed " << c.speed;
		EXPECT_EQ(ToUnits(ceiling ? sec->CenterCeiling() : sec->CenterFloor()), c.height)
			<< "plane " << c.plane << " speed " << c.speed;
		mover->Destroy();
	}
}

TEST_F(PlaneStep, CompatibilityOrASlopeLetsAFloorRiseThroughTheCeiling)
{
	// Each row: the compatibility option, a slope on the floor (its a coefficient; the heights are
	// read at the origin, where it changes nothing) and the floor's height after a rise to 200.
	struct Case { bool compat; fixed_t slope; double height; } cases[] = {
		{ false, 0, 128 },
		{ true, 0, 200 },
		{ false, 1, 200 },
	};
	int saved = i_compatflags2;
	for (const Case &c : cases)
	{
		SetFlatHeights(0, 0, 128);
		sectors[0].floorplane.a = c.slope;
		i_compatflags2 = c.compat ? saved | COMPATF2_FLOORMOVE : saved & ~COMPATF2_FLOORMOVE;
		DMover *mover = new DMovingFloor(&sectors[0]);
		EXPECT_EQ(mover->MoveFloor(Units(300), sectors[0].floorplane.PointToDist(0, 0, Units(200)), 1), DMover::Arrived);
		EXPECT_EQ(ToUnits(sectors[0].floorplane.ZatPoint(0, 0)), c.height) << c.compat << " " << c.slope;
		mover->Destroy();
		sectors[0].floorplane.a = 0;
	}
	i_compatflags2 = saved;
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

namespace
{

// What the movers and lights change: every sector's plane distances and light.
struct WorldState
{
	std::vector<fixed_t> floors, ceilings;
	std::vector<int> lights;
	std::vector<bool> floorBusy, ceilingBusy;
	bool operator==(const WorldState &o) const
	{
		return floors == o.floors && ceilings == o.ceilings && lights == o.lights && floorBusy == o.floorBusy
			&& ceilingBusy == o.ceilingBusy;
	}
};

WorldState Snapshot()
{
	WorldState w;
	for (int i = 0; i < numsectors; i++)
	{
		w.floors.push_back(sectors[i].floorplane.d);
		w.ceilings.push_back(sectors[i].ceilingplane.d);
		w.lights.push_back(sectors[i].lightlevel);
		w.floorBusy.push_back(sectors[i].floordata != nullptr);
		w.ceilingBusy.push_back(sectors[i].ceilingdata != nullptr);
	}
	return w;
}

void Restore(const WorldState &w)
{
	for (int i = 0; i < numsectors; i++)
	{
		sectors[i].floorplane.d = w.floors[i];
		sectors[i].ceilingplane.d = w.ceilings[i];
		sectors[i].lightlevel = short(w.lights[i]);
		sectors[i].floordata = nullptr;
		sectors[i].ceilingdata = nullptr;
	}
}

// The world record of a savegame gives the sectors their mover slots back; here the loaded movers
// are asked which planes they hold.
void RelinkSlots()
{
	TThinkerIterator<DMover> it;
	DMover *mover;
	while ((mover = it.Next()) != nullptr)
	{
		sector_t *sec = mover->GetSector();
		bool both = mover->IsKindOf(RUNTIME_CLASS(DPillar)) || mover->IsKindOf(RUNTIME_CLASS(DElevator));
		if (both || mover->IsKindOf(RUNTIME_CLASS(DMovingFloor)) || mover->IsKindOf(RUNTIME_CLASS(DFloorWaggle)))
		{
			sec->floordata = mover;
		}
		if (both || mover->IsKindOf(RUNTIME_CLASS(DMovingCeiling)) || mover->IsKindOf(RUNTIME_CLASS(DCeilingWaggle)))
		{
			sec->ceilingdata = mover;
		}
	}
}

TEST(MoverSave, EveryKindInMotionPlaysOnTheSameAfterLoading)
{
	// Eight rooms of 128 in two rows, room i tagged i + 1, floors 0 and ceilings 128, with a
	// lower neighbour floor for the lifts.
	MoverLevel room(ResourcesPath(), 4, 2, 128, [](int i) {
		MapSector s;
		s.tag = i + 1;
		s.light = 100 + 10 * i;
		if (i == 7) s.floor = -64;
		return s;
	});
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_TRUE(EV_DoFloor(DFloor::LowerByValue, nullptr, 1, FRACUNIT, 64 * FRACUNIT, -1, 0, false, false));
	ASSERT_TRUE(EV_DoCeiling(DCeiling::CeilCrushAndRaise, nullptr, 2, 8 * FRACUNIT, 4 * FRACUNIT, 0, 10, 0, 0, false));
	ASSERT_TRUE(EV_DoDoor(DDoor::CloseWaitOpen, nullptr, nullptr, 3, 4 * FRACUNIT, 20, 0, 0));
	ASSERT_TRUE(EV_DoPlat(4, nullptr, DPlat::PlatPerpetual, 0, 2 * FRACUNIT, 10, 8, 0));
	ASSERT_TRUE(EV_DoPillar(DPillar::PillarBuild, nullptr, 5, FRACUNIT, 0, 0, -1, false));
	ASSERT_TRUE(EV_DoElevator(nullptr, DElevator::ElevateRaise, FRACUNIT, 32 * FRACUNIT, 6));
	ASSERT_TRUE(EV_StartWaggle(7, nullptr, 64, 32, 0, 0, false));
	ASSERT_TRUE(EV_StartWaggle(7, nullptr, 32, 16, 8, 0, true));
	ASSERT_TRUE(EV_BuildStairs(8, DFloor::StairUp, nullptr, 8 * FRACUNIT, FRACUNIT, 3, 30, 0, 0));
	EV_StartLightGlowing(1, 50, 200, 17);
	EV_StartLightStrobing(2, 250, 20, 4, 6);
	new DGlow(&sectors[3]);
	new DPhased(&sectors[4], 80, 10);
	new DLightTransfer(&sectors[1], 6, true);
	room.RunTics(7);

	WorldState saved = Snapshot();
	FCompressedMemFile file;
	file.Open();
	try
	{
		FArchive arc(file);
		DThinker::SerializeAll(arc, false);
	}
	catch (CRecoverableError &err)
	{
		FAIL() << "saving: " << (err.GetMessage() != nullptr ? err.GetMessage() : "?");
	}
	room.RunTics(60);
	WorldState played = Snapshot();
	EXPECT_FALSE(played == saved);

	DThinker::DestroyAllThinkers();
	interpolator.ClearInterpolations();
	Restore(saved);
	ASSERT_TRUE(file.Reopen());
	try
	{
		FArchive arc(file);
		DThinker::SerializeAll(arc, false);
	}
	catch (CRecoverableError &err)
	{
		FAIL() << "loading: " << (err.GetMessage() != nullptr ? err.GetMessage() : "?");
	}
	RelinkSlots();
	EXPECT_TRUE(Snapshot() == saved);
	room.RunTics(60);
	WorldState replayed = Snapshot();
	EXPECT_EQ(replayed.floors, played.floors);
	EXPECT_EQ(replayed.ceilings, played.ceilings);
	EXPECT_EQ(replayed.lights, played.lights);
	EXPECT_EQ(replayed.floorBusy, played.floorBusy);
	EXPECT_EQ(replayed.ceilingBusy, played.ceilingBusy);
}

}

namespace
{

TEST(MoverSave, EffectWithoutASectorIsRefused)
{
	MoverLevel room(ResourcesPath(), 1, 1);
	ASSERT_TRUE(room.ok) << room.error;
	// A light whose sector reference reads as none, as a damaged savegame would have it.
	struct Exposed : DLighting
	{
		static sector_t *DSectorEffect::*Sector() { return &Exposed::m_Sector; }
	};
	DLighting *light = new DGlow(&sectors[0]);
	light->*Exposed::Sector() = nullptr;
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		DObject *obj = light;
		arc << obj;
	}
	light->Destroy();
	file.Reopen();
	std::string error;
	try
	{
		FArchive arc(file);
		DObject *obj = nullptr;
		arc << obj;
	}
	catch (CRecoverableError &err)
	{
		error = err.GetMessage() != nullptr ? err.GetMessage() : "";
	}
	EXPECT_EQ(error, "A saved sector effect (Glow) has no sector\n");
}

}

// Velocity changes, facing, the sine weave and warps on actors in a room, with the pointer forms and
// the results they report to an item chain.

#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_codeptr.h"

using namespace testsupport;

namespace
{

const char Definitions[] =
	"actor Spot : SpecialSpot { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Fog { +NOBLOCKMAP +NOGRAVITY states {\n Spawn:\n  TNT1 A 5\n  stop\n }\n}\n"
	"actor Block { Radius 16 Height 56 +SOLID states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Mover { Radius 16 Height 56 +NOGRAVITY +SOLID states {\n"
	" Spawn:\n  TNT1 A -1\n  stop\n"
	" Recoil:\n  TNT1 A 5 A_Recoil(8)\n  TNT1 A -1\n  stop\n"
	" Halt:\n  TNT1 A 5 A_Stop\n  TNT1 A -1\n  stop\n"
	" Half:\n  TNT1 A 5 A_ScaleVelocity(0.5)\n  TNT1 A -1\n  stop\n"
	" HalfTarget:\n  TNT1 A 5 A_ScaleVelocity(0.5, AAPTR_TARGET)\n  TNT1 A -1\n  stop\n"
	" Push:\n  TNT1 A 5 A_ChangeVelocity(10, 0, 0, CVF_RELATIVE)\n  TNT1 A -1\n  stop\n"
	" Replace:\n  TNT1 A 5 A_ChangeVelocity(1, 2, 3, CVF_REPLACE)\n  TNT1 A -1\n  stop\n"
	" Add:\n  TNT1 A 5 A_ChangeVelocity(1, 2, 3)\n  TNT1 A -1\n  stop\n"
	" Turn:\n  TNT1 A 5 A_Turn(90)\n  TNT1 A -1\n  stop\n"
	" SetAngle:\n  TNT1 A 5 A_SetAngle(180)\n  TNT1 A -1\n  stop\n"
	" SetTargetAngle:\n  TNT1 A 5 A_SetAngle(45, 0, AAPTR_TARGET)\n  TNT1 A -1\n  stop\n"
	" SetPitch:\n  TNT1 A 5 A_SetPitch(-30)\n  TNT1 A -1\n  stop\n"
	" SetRoll:\n  TNT1 A 5 A_SetRoll(10)\n  TNT1 A -1\n  stop\n"
	" Face:\n  TNT1 A 5 A_FaceMovementDirection\n  TNT1 A -1\n  stop\n"
	" FaceLimited:\n  TNT1 A 5 A_FaceMovementDirection(0, 30, 0, FMDF_NOPITCH)\n  TNT1 A -1\n  stop\n"
	" Weave:\n  TNT1 A 1 A_Weave(2, 0, 2, 0)\n  TNT1 A -1\n  stop\n"
	" WarpAhead:\n  TNT1 A 5 A_Warp(AAPTR_TARGET, 64, 0, 0, 0, 0, \"Warped\")\n  TNT1 A -1\n  stop\n"
	" WarpTest:\n  TNT1 A 5 A_Warp(AAPTR_TARGET, 64, 0, 0, 0, WARPF_TESTONLY)\n  TNT1 A -1\n  stop\n"
	" WarpNobody:\n  TNT1 A 5 A_Warp(AAPTR_TARGET, 64)\n  TNT1 A -1\n  stop\n"
	" WarpTid:\n  TNT1 A 5 A_Warp(42, 0, 64, 0, 0, WARPF_USETID)\n  TNT1 A -1\n  stop\n"
	" Warped:\n  TNT1 W -1\n  stop\n"
	" Teleport:\n  TNT1 T -1\n  stop\n"
	" Hop:\n  TNT1 A 5 A_Teleport(\"\", \"Spot\", \"Fog\")\n  TNT1 A -1\n  stop\n"
	" HopQuiet:\n  TNT1 A 5 A_Teleport(\"\", \"Spot\", \"\", TF_NOJUMP | TF_KEEPANGLE, 0, 100)\n  TNT1 A -1\n  stop\n"
	" HopIfHurt:\n  TNT1 A 5 A_Teleport(\"\", \"Spot\", \"\", TF_RANDOMDECIDE | TF_NOJUMP)\n  TNT1 A -1\n  stop\n"
	" }\n}\n";

class Movement : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Definitions }, RoomGrid(1, 1, 1024)));
		R_InitTables();
		level.maptime = 0;
		mover = Make("Mover", 500, 500);
	}
	AActor *Make(const char *cls, double x, double y)
	{
		AActor *a = room->Place(cls, x, y);
		if (a != nullptr) a->SetState(a->SpawnState);
		return a;
	}
	void Run(AActor *a, const char *label)
	{
		a->SetState(a->FindState(FName(label)));
	}
	bool Chain(AActor *a, const char *label)
	{
		return CallStateChain(a, a, a->FindState(FName(label)));
	}
	AActor *mover = nullptr;
};

// Each row: a label, the velocity before, the facing, and the velocity after (units a tic).
struct VelocityCase { const char *label; double vx, vy, vz; angle_t angle; double ex, ey, ez; };
const VelocityCase VelocityCases[] = {
	{ "Recoil", 0, 0, 0, 0, -8, 0, 0 },
	{ "Recoil", 1, 1, 0, ANGLE_90, 1, -7, 0 },
	{ "Halt", 5, -3, 2, 0, 0, 0, 0 },
	{ "Half", 4, -6, 2, 0, 2, -3, 1 },
	{ "Push", 0, 0, 0, ANGLE_90, 0, 10, 0 },
	{ "Push", 0, 0, 0, 0, 10, 0, 0 },
	{ "Replace", 7, 7, 7, ANGLE_90, 1, 2, 3 },
	{ "Add", 7, 7, 7, ANGLE_90, 8, 9, 10 },
};

TEST_F(Movement, VelocityChangesFollowTheirForms)
{
	for (const VelocityCase &c : VelocityCases)
	{
		mover->velx = Units(c.vx);
		mover->vely = Units(c.vy);
		mover->velz = Units(c.vz);
		mover->angle = c.angle;
		Run(mover, c.label);
		EXPECT_NEAR(ToUnits(mover->velx), c.ex, 0.001) << c.label;
		EXPECT_NEAR(ToUnits(mover->vely), c.ey, 0.001) << c.label;
		EXPECT_NEAR(ToUnits(mover->velz), c.ez, 0.001) << c.label;
	}
}

// A setter whose pointer selects nobody reports failure to the chain; otherwise it succeeds.
TEST_F(Movement, PointerSettersReportAMissingActor)
{
	EXPECT_FALSE(Chain(mover, "HalfTarget"));
	EXPECT_FALSE(Chain(mover, "SetTargetAngle"));
	EXPECT_TRUE(Chain(mover, "Half"));
	AActor *other = Make("Mover", 100, 100);
	mover->target = other;
	EXPECT_TRUE(Chain(mover, "SetTargetAngle"));
	EXPECT_EQ(other->angle, ANGLE_45);
}

TEST_F(Movement, FacingFollowsTheParameters)
{
	mover->angle = ANGLE_90;
	Run(mover, "Turn");
	EXPECT_EQ(mover->angle, ANGLE_180);
	mover->angle = 0;
	Run(mover, "SetAngle");
	EXPECT_EQ(mover->angle, ANGLE_180);
	Run(mover, "SetRoll");
	EXPECT_EQ(mover->roll, DegreesToAngle(10));
	Run(mover, "SetPitch");
	EXPECT_EQ(mover->pitch, int(DegreesToAngle(-30)));
}

// Facing the movement: an actor at rest changes only its pitch, to level flight; a moving one turns
// to where it goes.
TEST_F(Movement, FacingTheMovementDirection)
{
	mover->angle = ANGLE_45;
	mover->pitch = 1000000;
	Run(mover, "Face");
	EXPECT_EQ(mover->angle, ANGLE_45);
	EXPECT_EQ(mover->pitch, 0);

	mover->velx = 0;
	mover->vely = Units(-4);
	Run(mover, "Face");
	EXPECT_EQ(mover->angle, ANGLE_270);
}

// An angle limit holds back only a turn wider than the limit along the shorter arc, also across
// 0 degrees, and a held-back turn goes the shorter way.
TEST_F(Movement, FacingTheMovementDirectionWithinALimit)
{
	struct Case { double current, heading, expected; };
	const Case cases[] = {
		{ 350, 10, 10 }, { 10, 350, 350 }, { 90, 100, 100 },	// within 30 degrees: straight there
		{ 90, 180, 120 }, { 180, 90, 150 },						// wider: 30 degrees towards it
		{ 340, 40, 10 }, { 40, 340, 10 },						// wider, across 0 degrees
	};
	for (const Case &c : cases)
	{
		mover->angle = DegreesToAngle(c.current);
		mover->velx = Units(100 * cos(c.heading * M_PI / 180));
		mover->vely = Units(100 * sin(c.heading * M_PI / 180));
		Run(mover, "FaceLimited");
		double got = double(mover->angle) * 360 / 4294967296.0;
		double off = fmod(got - c.expected + 540, 360) - 180;
		EXPECT_NEAR(off, 0, 0.1) << c.current << " to " << c.heading << ": " << got;
	}
}

// A weave step of speed 2 and distance 2: sideways by (sin(new) - sin(old)) * 16 units.
TEST_F(Movement, WeaveMovesSidewaysAlongTheBobSine)
{
	mover->angle = 0;	// facing east: sideways is north
	mover->weaveindexXY = 0;
	double y0 = ToUnits(mover->Y());
	Run(mover, "Weave");
	EXPECT_EQ(mover->weaveindexXY, 2);
	double expected = 16.0 * sin(2 * 2 * M_PI / 64);
	EXPECT_NEAR(ToUnits(mover->Y()) - y0, expected, 0.01);
	EXPECT_NEAR(ToUnits(mover->X()), 500, 0.01);
}

TEST_F(Movement, WarpsPlaceRelativeToTheReference)
{
	AActor *ref = Make("Mover", 200, 200);
	ref->angle = ANGLE_90;
	mover->target = ref;
	Run(mover, "WarpAhead");
	EXPECT_NEAR(ToUnits(mover->X()), 200, 0.01);
	EXPECT_NEAR(ToUnits(mover->Y()), 264, 0.01);
	EXPECT_EQ(mover->state, mover->FindState(FName("Warped")));

	// A test only: the caller stays but the result says whether it fits.
	mover->SetOrigin(Units(700), Units(700), 0);
	EXPECT_TRUE(Chain(mover, "WarpTest"));
	EXPECT_NEAR(ToUnits(mover->X()), 700, 0.01);
	AActor *block = Make("Block", 200, 264);
	ASSERT_NE(block, nullptr);
	EXPECT_FALSE(Chain(mover, "WarpTest"));

	// Nobody selected: false, and no move.
	mover->target = nullptr;
	EXPECT_FALSE(Chain(mover, "WarpNobody"));
	EXPECT_NEAR(ToUnits(mover->X()), 700, 0.01);

	// By tid.
	ref->tid = 42;
	ref->AddToHash();
	EXPECT_TRUE(Chain(mover, "WarpTid"));
	EXPECT_NEAR(ToUnits(mover->X()), 264, 0.01);
	EXPECT_NEAR(ToUnits(mover->Y()), 200, 0.01);
}

// Teleports to a spot: the spot's place and facing, fog at both ends, then the actor's own
// "Teleport" state; without a spot in range nothing moves and the result is false.
TEST_F(Movement, TeleportsGoToSpots)
{
	AActor *spot = Make("Spot", 800, 300);
	spot->BeginPlay();	// a spot joins the spot registry as it begins play
	spot->angle = ANGLE_180;
	mover->velx = Units(5);
	Run(mover, "Hop");
	EXPECT_NEAR(ToUnits(mover->X()), 800, 0.01);
	EXPECT_NEAR(ToUnits(mover->Y()), 300, 0.01);
	EXPECT_EQ(mover->angle, ANGLE_180);
	EXPECT_EQ(mover->velx, 0);
	EXPECT_EQ(mover->state, mover->FindState(FName("Teleport")));
	int fogs = 0;
	TThinkerIterator<AActor> it;
	while (AActor *a = it.Next())
	{
		if (a->GetClass() == Class("Fog")) fogs++;
	}
	EXPECT_EQ(fogs, 2);

	// The spot is 0 units away now: a maximum of 100 finds it, and the facing stays.
	mover->angle = 0;
	EXPECT_TRUE(Chain(mover, "HopQuiet"));
	EXPECT_EQ(mover->angle, 0u);
	mover->SetOrigin(Units(100), Units(100), 0);
	EXPECT_FALSE(Chain(mover, "HopQuiet"));
	EXPECT_NEAR(ToUnits(mover->X()), 100, 0.01);

	// A healthy actor never decides to teleport.
	EXPECT_TRUE(Chain(mover, "HopIfHurt"));
	EXPECT_NEAR(ToUnits(mover->X()), 100, 0.01);
}

}

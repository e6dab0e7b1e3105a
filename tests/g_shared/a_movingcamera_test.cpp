// Paths: point pitches, chains and loops, linear and spline travel tic by tic, holds, the specials
// run at nodes, nodes without a travel time, the actor mover and the moving camera.

#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/specialrecorder.h"

#include "a_movingcamera.h"
#include "dthinker.h"
#include "g_level.h"
#include "tables.h"

using namespace testsupport;

namespace
{

class Paths : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Crate { radius 8 height 16 +SOLID }\n"
			"actor Beast { radius 8 height 16 +SOLID +ISMONSTER }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 2048));
		ASSERT_TRUE(room->ok);
		level.time = 0;
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	AActor *Thing(const char *cls, int x, int y, int tid, std::vector<int> args = {})
	{
		AActor *a = AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, 0, NO_REPLACE);
		for (size_t i = 0; i < args.size(); ++i) a->args[i] = args[i];
		if (tid != 0)
		{
			a->tid = tid;
			a->AddToHash();
		}
		return a;
	}
	// A point of a path: tid, travel and hold time, the next tid.
	AActor *Point(int tid, int x, int y, int travel, int next, int hold = 0, int pitch = 0)
	{
		return Thing("InterpolationPoint", x, y, tid, { pitch, travel, hold, next & 255, next >> 8 });
	}
	APathFollower *Follower(const char *cls, int first, int flags, int look = 0)
	{
		APathFollower *f = static_cast<APathFollower *>(Thing(cls, 1000, 1000, 99, { first & 255, first >> 8, flags,
			look }));
		f->PostBeginPlay();
		return f;
	}
	// Runs tics, advancing the level's clock as the game does.
	static void Run(AActor *a, int tics)
	{
		for (int i = 0; i < tics; ++i)
		{
			a->Tick();
			level.time++;
		}
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(Paths, PointPitchesAndChains)
{
	struct Row { int arg; int pitch; };
	const Row rows[] = { { 100, 0x3F49F4A0 }, { 0x80, int(0xC0B60B60u) }, { 90, 90 * int(ANGLE_1) }, { 0xF6, -10 * int(ANGLE_1) } };
	for (const Row &r : rows)
	{
		AInterpolationPoint *p = static_cast<AInterpolationPoint *>(Point(0, 100, 100, 8, 0, 0, r.arg));
		p->FormChain();
		EXPECT_EQ(p->pitch, r.pitch) << r.arg;
		p->Destroy();
	}

	AInterpolationPoint *a = static_cast<AInterpolationPoint *>(Point(1, 100, 100, 8, 2));
	AInterpolationPoint *b = static_cast<AInterpolationPoint *>(Point(2, 200, 100, 8, 3));
	AInterpolationPoint *c = static_cast<AInterpolationPoint *>(Point(3, 300, 100, 8, 1));
	a->FormChain();
	EXPECT_EQ(a->Next(), b);
	EXPECT_EQ(b->Next(), c);
	EXPECT_EQ(c->Next(), a);
	EXPECT_EQ(a->ScanForLoop(), c);

	std::string printed = CaptureConsole([&] {
		static_cast<AInterpolationPoint *>(Point(7, 500, 100, 8, 77))->FormChain();
	});
	EXPECT_NE(printed.find("Can't find target for camera node 7"), std::string::npos) << printed;
}

// Two nodes, one second of travel: on the 36th active tic the follower stands on the second node,
// steps and stops there.
TEST_F(Paths, LinearTravelTicByTic)
{
	Point(1, 100, 100, 8, 2);
	Point(2, 450, 100, 8, 0);
	APathFollower *f = Follower("PathFollower", 1, 1);
	f->Activate(nullptr);
	EXPECT_EQ(f->X(), 100 * FRACUNIT);
	for (int t = 1; t <= 35; ++t)
	{
		Run(f, 1);
		ASSERT_TRUE(f->bActive) << t;
		// This tic's place is for the time before its step: (t - 1) / 35 of the way.
		float time = 0.f;
		for (int i = 1; i < t; ++i) time += 8.f / 280.f;
		EXPECT_NEAR(f->X() / 65536.0, 100 + 350 * double(time), 0.01) << t;
	}
	Run(f, 1);
	EXPECT_EQ(f->X(), 450 * FRACUNIT);
	EXPECT_FALSE(f->bActive);
}

// A hold of half a second waits 17 tics at the node.
TEST_F(Paths, HoldsAtNodes)
{
	Point(1, 100, 100, 8, 2, 4);
	Point(2, 450, 100, 8, 0);
	APathFollower *f = Follower("PathFollower", 1, 1);
	f->Activate(nullptr);
	Run(f, 17);
	EXPECT_EQ(f->X(), 100 * FRACUNIT);
	Run(f, 2);
	EXPECT_GT(f->X(), 100 * FRACUNIT);
}

// An open spline of four nodes starts at the second and stops at the third; a closed one of three
// loops for ever.
TEST_F(Paths, SplinePaths)
{
	Point(1, 100, 100, 8, 2);
	Point(2, 300, 200, 8, 3);
	Point(3, 500, 100, 8, 4);
	Point(4, 700, 200, 8, 0);
	APathFollower *f = Follower("PathFollower", 1, 0);
	f->Activate(nullptr);
	EXPECT_EQ(f->X(), 300 * FRACUNIT);
	Run(f, 36);
	EXPECT_EQ(f->X(), 500 * FRACUNIT);
	EXPECT_EQ(f->Y(), 100 * FRACUNIT);
	EXPECT_FALSE(f->bActive);

	Point(11, 100, 900, 8, 12);
	Point(12, 300, 1100, 8, 13);
	Point(13, 500, 900, 8, 11);
	APathFollower *loop = Follower("PathFollower", 11, 0);
	loop->Activate(nullptr);
	EXPECT_EQ(loop->X(), 100 * FRACUNIT);
	Run(loop, 35 * 12);
	EXPECT_TRUE(loop->bActive);
	EXPECT_TRUE(loop->X() >= 0 && loop->X() <= 700 * FRACUNIT);
}

// The specials of a node's tid run when the follower reaches it, and at activation for the first.
TEST_F(Paths, SpecialsRunAtNodes)
{
	SpecialRecorder recorder;
	Point(1, 100, 100, 8, 2);
	Point(2, 450, 100, 8, 0);
	AActor *s1 = Thing("InterpolationSpecial", 10, 10, 1);
	s1->special = SpecialRecorder::Special;
	s1->args[0] = 11;
	AActor *s2 = Thing("InterpolationSpecial", 20, 10, 1);
	s2->special = SpecialRecorder::Special;
	s2->args[0] = 12;
	AActor *s3 = Thing("InterpolationSpecial", 30, 10, 2);
	s3->special = SpecialRecorder::Special;
	s3->args[0] = 20;
	APathFollower *f = Follower("PathFollower", 1, 1);
	f->Activate(nullptr);
	EXPECT_EQ(recorder.Names().size(), 2u);
	Run(f, 36);
	ASSERT_EQ(recorder.Names().size(), 3u);
	EXPECT_EQ(recorder.Names()[2], 20);
}

// A node without a travel time is passed at once; nothing becomes a non-finite position.
TEST_F(Paths, NodesWithoutTravelTime)
{
	Point(1, 100, 100, 0, 2);
	Point(2, 300, 100, 0, 3);
	Point(3, 500, 100, 8, 0);
	APathFollower *f = Follower("PathFollower", 1, 1);
	f->Activate(nullptr);
	Run(f, 3);
	EXPECT_TRUE(std::isfinite(f->Time));
	EXPECT_GE(f->X(), 100 * FRACUNIT);
	EXPECT_LE(f->X(), 500 * FRACUNIT);
	Run(f, 40);
	EXPECT_EQ(f->X(), 500 * FRACUNIT);
}

// A segment without a travel time is crossed in one tic; the next one is then travelled in full
// from its start, none of it skipped.
TEST_F(Paths, NodeWithoutTravelTimeStartsTheNextSegment)
{
	Point(1, 100, 100, 0, 2);
	Point(2, 300, 100, 8, 3);
	Point(3, 500, 100, 8, 0);
	APathFollower *f = Follower("PathFollower", 1, 1);
	f->Activate(nullptr);
	Run(f, 1);
	EXPECT_EQ(f->X(), 300 * FRACUNIT);
	EXPECT_EQ(f->Time, 0.f);
	Run(f, 1);
	EXPECT_EQ(f->X(), 300 * FRACUNIT);
	Run(f, 1);
	EXPECT_NEAR(f->X() / 65536.0, 300 + 200 * 8.0 / 280.0, 0.01);
}

// Followers whose path is missing or loses a node stay put and come to no harm: each row names
// what goes wrong; the follower is ticked afterwards and must neither crash nor travel.
TEST_F(Paths, BrokenPathsLeaveTheFollowerInert)
{
	enum Break { NoPath, NodeRemoved, NodeRemovedAtStart, NodeRemovedBySpecial, MoverTracerRemovedAtStart };
	struct Row { const char *what; const char *cls; Break how; };
	const Row rows[] = {
		{ "mover without a path", "ActorMover", NoPath },
		{ "camera without a path", "MovingCamera", NoPath },
		{ "current node removed during its hold", "PathFollower", NodeRemoved },
		{ "current node removed before the first tic", "PathFollower", NodeRemovedAtStart },
		{ "first node removed by its own special at activation", "PathFollower", NodeRemovedBySpecial },
		{ "moved thing removed by the first node's special", "ActorMover", MoverTracerRemovedAtStart },
	};
	int base = 1;
	for (const Row &r : rows)
	{
		SCOPED_TRACE(r.what);
		const int first = base, second = base + 1, thing = base + 2;
		base += 10;
		AActor *beast = Thing("Beast", 1500, 1500, thing);
		const DWORD flags = DWORD(beast->flags), flags2 = DWORD(beast->flags2);
		AActor *p1 = nullptr;
		if (r.how != NoPath)
		{
			p1 = Point(first, 100, 100, 8, second, 4);
			Point(second, 450, 100, 8, 0);
		}
		if (r.how == MoverTracerRemovedAtStart || r.how == NodeRemovedBySpecial)
		{
			// Thing_Remove of the moved thing or of the node, run when the follower reaches it.
			AActor *s = Thing("InterpolationSpecial", 10, 10, first);
			s->special = 132;
			s->args[0] = r.how == NodeRemovedBySpecial ? first : thing;
		}
		APathFollower *f = Follower(r.cls, first, 1, thing);
		f->Activate(nullptr);
		if (r.how == NoPath)
		{
			EXPECT_FALSE(f->bActive);
			// The thing to move keeps its flags: nothing would ever give them back.
			EXPECT_EQ(DWORD(beast->flags), flags);
			EXPECT_EQ(DWORD(beast->flags2), flags2);
		}
		if (r.how == NodeRemoved || r.how == NodeRemovedAtStart)
		{
			if (r.how == NodeRemoved) Run(f, 3);
			p1->Destroy();
		}
		const fixed_t x = f->X();
		Run(f, 5);
		// The mover whose thing went runs on without it.
		if (r.how != MoverTracerRemovedAtStart)
		{
			EXPECT_FALSE(f->bActive);
			EXPECT_EQ(f->X(), x);
		}
		f->Deactivate(nullptr);
	}
}

// A mover carries a monster along, invulnerable and dormant, passing through things; deactivated,
// the monster gets its flags back.
TEST_F(Paths, ActorMoverCarriesItsThing)
{
	Point(1, 100, 100, 8, 2);
	Point(2, 450, 100, 8, 0);
	AActor *beast = Thing("Beast", 600, 600, 50);
	auto flags = beast->flags;
	auto flags2 = beast->flags2;
	APathFollower *mover = Follower("ActorMover", 1, 1 | 2 | 128, 50);
	mover->angle = ANGLE_90;
	mover->Activate(nullptr);
	EXPECT_EQ(beast->X(), 100 * FRACUNIT);
	EXPECT_TRUE(beast->flags2 & MF2_INVULNERABLE);
	EXPECT_TRUE(beast->flags2 & MF2_DORMANT);
	EXPECT_FALSE(beast->flags & MF_SOLID);
	Run(mover, 10);
	EXPECT_EQ(beast->X(), mover->X());
	mover->Deactivate(nullptr);
	EXPECT_EQ(DWORD(beast->flags), DWORD(flags));
	EXPECT_EQ(DWORD(beast->flags2), DWORD(flags2));
}

// The moved thing may be removed on the way, by a line it is carried across: the mover's time
// runs on to the end of its path without it.
TEST_F(Paths, ActorMoverGoesOnWhenItsThingIsRemovedOnTheWay)
{
	DThinker::DestroyAllThinkers();
	room.reset();
	room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 1024));
	ASSERT_TRUE(room->ok);
	line_t *line = GridRemoverLine(0, 1, SPAC_Cross, ML_MONSTERSCANACTIVATE);
	ASSERT_NE(line, nullptr);
	Point(1, 900, 500, 8, 2);
	Point(2, 1200, 500, 8, 0);
	AActor *beast = Thing("Beast", 800, 800, 50);
	beast->flags2 |= MF2_ACTIVATEMCROSS;
	APathFollower *mover = Follower("ActorMover", 1, 1 | 2 | 4, 50);
	mover->Activate(nullptr);
	EXPECT_EQ(beast->X(), 900 * FRACUNIT);
	Run(mover, 40);
	EXPECT_TRUE(beast->ObjectFlags & OF_EuthanizeMe) << "the line removed it";
	EXPECT_FALSE(mover->bActive) << "its time ran on to the path's end";
}

// A moving camera with a thing to look at faces it all the way.
TEST_F(Paths, MovingCameraLooksAtItsThing)
{
	Point(1, 100, 100, 8, 2);
	Point(2, 900, 100, 8, 0);
	AActor *crate = Thing("Crate", 500, 500, 60);
	APathFollower *cam = Follower("MovingCamera", 1, 1, 60);
	cam->Activate(nullptr);
	for (int t = 0; t < 30; ++t)
	{
		Run(cam, 1);
		double want = atan2(500.0 - cam->Y() / 65536.0, 500.0 - cam->X() / 65536.0);
		double got = int(cam->angle) * M_PI / 2147483648.0;
		EXPECT_NEAR(got, want, 0.01) << t;
	}
	(void)crate;
}

}

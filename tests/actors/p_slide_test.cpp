// Sliding along walls, and bouncing off actors.

#include <gtest/gtest.h>
#include <math.h>

#include "actor.h"
#include "d_player.h"
#include "g_level.h"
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
			"actor Walker { Radius 20 Height 56 MaxStepHeight 24 MaxDropOffHeight 24 +SOLID }\n"
			"actor Mon : Walker { +ISMONSTER +SHOOTABLE }\n"
			"actor Ball { Radius 4 Height 8 Projectile Speed 10 Mass 10\n"
			"  states { Spawn:\n TNT1 A -1\n stop\n Death:\n TNT1 A 5\n stop\n } }\n");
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

// Who a thing bounces off sideways, and what it does then.
TEST_F(Sliding, WhatABouncerBouncesOff)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	enum Blocker { Post, Monster, Body, Doll };
	// Each row: the blocker, flags of the blocker (flags2, flags5, flags7), whether the mover
	// bounces off actors of its own, is a ripper, its bounce count, and the answer.
	struct Case
	{
		const char *what;
		Blocker blocker;
		DWORD flags2, flags5, flags7;
		bool onActors, ripper;
		int count;
		bool bounces;
	};
	const Case cases[] = {
		{ "a plain solid thing", Post, 0, 0, 0, false, false, 0, true },
		{ "a monster", Monster, 0, 0, 0, false, false, 0, false },
		{ "a monster, bouncing off actors", Monster, 0, 0, 0, true, false, 0, true },
		{ "a reflective monster", Monster, MF2_REFLECTIVE, 0, 0, false, false, 0, true },
		{ "a reflective monster, ripped", Monster, MF2_REFLECTIVE, 0, 0, false, true, 0, false },
		{ "a reflective monster that cannot be ripped", Monster, MF2_REFLECTIVE, MF5_DONTRIP, 0, false, true, 0, true },
		{ "a player's body", Body, 0, 0, 0, false, false, 0, false },
		{ "a voodoo doll", Doll, 0, 0, 0, false, false, 0, true },
		{ "the last bounce", Post, 0, 0, 0, false, false, 1, false },
		{ "a bounce with more to come", Post, 0, 0, 0, false, false, 2, true },
		{ "passing through", Monster, MF2_REFLECTIVE, 0, MF7_THRUREFLECT, false, false, 0, true },
	};
	for (const Case &c : cases)
	{
		AActor *blocker = level.Place(c.blocker == Monster ? "Mon" : c.blocker == Post ? "Walker" : "PlayerPawn", 128, 128);
		AActor *other = nullptr;
		if (c.blocker == Body || c.blocker == Doll)
		{
			blocker->player = &players[0];
			other = level.Place("PlayerPawn", 40, 40);
			players[0].mo = static_cast<APlayerPawn *>(c.blocker == Body ? blocker : other);
		}
		blocker->flags2 |= ActorFlags2::FromInt(c.flags2);
		blocker->flags5 |= ActorFlags5::FromInt(c.flags5);
		blocker->flags7 |= ActorFlags7::FromInt(c.flags7);
		AActor *ball = level.Place("Ball", 100, 128);
		ball->velx = 10 * FRACUNIT;
		if (c.onActors) ball->BounceFlags |= BOUNCE_ONACTORS;
		if (c.ripper) ball->flags2 |= MF2_RIPPER;
		ball->bouncecount = c.count;
		EXPECT_EQ(P_BounceActor(ball, blocker, false), c.bounces) << c.what;
		if (c.bounces && !(c.flags7 & MF7_THRUREFLECT))
		{
			// Back the way it came, turned by -8 to +7 degrees.
			double degrees = -atan2(double(ball->vely), double(-ball->velx)) * 180 / M_PI;
			EXPECT_GE(degrees, -8.5) << c.what;
			EXPECT_LE(degrees, 7.5) << c.what;
			EXPECT_LT(ball->velx, 0) << c.what;
		}
		else if (c.bounces)
		{
			EXPECT_EQ(ball->velx, 10 * FRACUNIT) << c.what;
			EXPECT_EQ(ball->vely, 0) << c.what;
		}
		players[0].mo = nullptr;
		blocker->player = nullptr;
		ball->Destroy();
		blocker->Destroy();
		if (other != nullptr) other->Destroy();
	}
}

// Landing on an actor's top.
TEST_F(Sliding, ABouncerOnAnActorsTop)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	AActor *post = level.Place("Walker", 128, 128);

	// Bouncing like an Umbrane missile: it dies on the top instead.
	AActor *ball = level.Place("Ball", 128, 128, 56);
	ball->BounceFlags |= BOUNCE_LIKEUMBRANE;
	ball->velz = -4 * FRACUNIT;
	EXPECT_FALSE(P_BounceActor(ball, post, true));
	EXPECT_EQ(ball->state, ball->FindState(NAME_Death));
	EXPECT_FALSE(ball->flags & MF_INFLOAT);
	ball->Destroy();

	// The plain bounce turns the fall up, scaled by the bounce factor.
	ball = level.Place("Ball", 128, 128, 56);
	ball->velz = -4 * FRACUNIT;
	EXPECT_TRUE(P_BounceActor(ball, post, true));
	EXPECT_EQ(ball->velz, MulScale16(4 * FRACUNIT, ball->bouncefactor));
	ball->Destroy();

	// Too heavy for its bounce: it comes to rest.
	const float savedGravity = ::level.gravity;
	::level.gravity = 800.f;
	ball = level.Place("Ball", 128, 128, 56);
	ball->BounceFlags |= BOUNCE_QVBBOUNCER;
	ball->flags &= ~MF_NOGRAVITY;
	ball->Mass = 1000;
	ball->velz = -FRACUNIT;
	EXPECT_TRUE(P_BounceActor(ball, post, true));
	EXPECT_EQ(ball->velz, 0);
	ball->Destroy();
	// Light enough, it bounces on.
	ball = level.Place("Ball", 128, 128, 56);
	ball->BounceFlags |= BOUNCE_QVBBOUNCER;
	ball->flags &= ~MF_NOGRAVITY;
	ball->velz = -FRACUNIT;
	EXPECT_TRUE(P_BounceActor(ball, post, true));
	EXPECT_EQ(ball->velz, MulScale16(FRACUNIT, ball->bouncefactor));
	ball->Destroy();
	::level.gravity = savedGravity;
	post->Destroy();
}

}

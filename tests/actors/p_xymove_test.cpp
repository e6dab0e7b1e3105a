// Horizontal movement on small maps: sliding along walls, friction, floor scrolling, missiles that
// hit walls, actors and the sky, bounces and reflections, landing on actors, teleporting and the
// movement settings.

#include <gtest/gtest.h>
#include <math.h>
#include <vector>

#include "actor.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "d_tkrpatch.h"
#include "g_level.h"
#include "gi.h"
#include "p_3dfloors.h"
#include "p_lnspec.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "p_terrain.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"
#include "sc_man.h"
#include "tables.h"
#include "textures.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/texturefixture.h"

using namespace testsupport;

namespace
{

class XYMovement : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(
			"actor Slider { Radius 16 Height 56 MaxStepHeight 24 +SOLID +SLIDESONWALLS }\n"
			"actor Plodder { Radius 16 Height 56 MaxStepHeight 24 +SOLID }\n"
			"actor Walker { Radius 20 Height 56 MaxStepHeight 24 +SOLID +SHOOTABLE Health 100 }\n"
			"actor Bloodless : Walker { +NOBLOOD }\n"
			"actor Mirror : Walker { +REFLECTIVE +MIRRORREFLECT }\n"
			"actor Crate { Radius 16 Height 32 +SOLID }\n"
			"actor Barrel : Crate { +SHOOTABLE Health 20 }\n"
			"actor Imp : Walker { +ISMONSTER }\n"
			"actor Ball { Radius 8 Height 8 Speed 20 Damage 5 +MISSILE +NOGRAVITY +DROPOFF\n"
			"  states {\n Spawn:\n  TROO A -1\n  stop\n Death:\n  TROO B 10\n  stop\n"
			" Crash:\n  TROO C 10\n  stop\n }\n}\n"
			"actor SkyBall : Ball { +SKYEXPLODE }\n"
			"actor WallBouncer : Ball { +BOUNCEONWALLS +BOUNCEONFLOORS }\n"
			"actor ActorBouncer : Ball { +ALLOWBOUNCEONACTORS +BOUNCEONACTORS }\n"
			"actor Grenade : Ball { -NOGRAVITY +BOUNCEONFLOORS +BOUNCEONCEILINGS BounceFactor 0.5 }\n"
			"actor Corpse { Radius 20 Height 56 +SOLID +SHOOTABLE Health 100\n"
			"  states {\n Spawn:\n  TROO A -1\n  stop\n Crush:\n  TROO D -1\n  stop\n }\n}\n"
			"actor PlainCorpse : Walker {}\n"
			"actor DryCorpse : Walker { +NOBLOOD }\n"
			"actor IceCorpse : DryCorpse { +ICECORPSE }\n"
			"actor GibProof : Walker { +DONTGIB }\n"
			"actor Mine : Walker { +TOUCHY }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	}
	// The actors go with the level when the test's PlayLevel ends.
	AActor *Place(PlayLevel &level, const char *cls, double x, double y, double z = 0)
	{
		return level.Place(cls, x, y, z);
	}
	// A missile flying along the angle at its speed.
	AActor *Fire(PlayLevel &level, const char *cls, double x, double y, double z, double degrees)
	{
		AActor *m = Place(level, cls, x, y, z);
		m->angle = angle_t(degrees / 360 * 4294967296.0);
		m->velx = fixed_t(m->Speed * cos(degrees * M_PI / 180));
		m->vely = fixed_t(m->Speed * sin(degrees * M_PI / 180));
		m->SetState(m->SpawnState);
		return m;
	}
};

MapBuilder Room()
{
	MapBuilder b;
	b.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } });
	return b;
}

// Each row: the angle of a 12-unit move below the x axis into the south wall, and whether the
// actor slides (SLIDESONWALLS) or stops dead.
struct SlideCase { double degrees; const char *cls; bool slides; };
const SlideCase slideCases[] = {
	{ 20, "Slider", true }, { 45, "Slider", true }, { 70, "Slider", true }, { 85, "Slider", true },
	{ 45, "Plodder", false },
};

TEST_F(XYMovement, SlidesAlongAWallAtSeveralAngles)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	for (const SlideCase &c : slideCases)
	{
		AActor *a = Place(level, c.cls, 100, 24);
		double rad = c.degrees * M_PI / 180;
		a->velx = Units(12 * cos(rad));
		a->vely = -Units(12 * sin(rad));
		for (int tic = 0; tic < 3; tic++)
		{
			P_XYMovement(a, 0, 0);
		}
		EXPECT_EQ(a->vely, 0) << c.degrees;
		if (c.slides)
		{
			// Up against the wall, on along it.
			EXPECT_GE(ToUnits(a->Y()), 16) << c.degrees;
			EXPECT_LT(ToUnits(a->Y()), 18) << c.degrees;
			EXPECT_GT(ToUnits(a->X()), 100 + 12 * cos(rad)) << c.degrees;
			EXPECT_GT(a->velx, 0) << c.degrees;
		}
		else
		{
			// Stopped where the blocked step began.
			EXPECT_EQ(a->Y(), Units(24)) << c.degrees;
			EXPECT_EQ(a->X(), Units(100)) << c.degrees;
			EXPECT_EQ(a->velx, 0) << c.degrees;
		}
		a->Destroy();
	}
}

TEST_F(XYMovement, FrictionSlowsAndStopsASlidingActor)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	// Each row: a starting speed along x, the speed after one tic, and where the actor ends.
	struct Case { fixed_t vel; fixed_t after; fixed_t moved; };
	const Case cases[] = {
		{ 0x0FFF, 0, 0x0FFF },					// below the stop speed: stops at once
		{ 0x1000, FixedMul(0x1000, ORIG_FRICTION), 0x1000 },
		{ 8 * FRACUNIT, FixedMul(8 * FRACUNIT, ORIG_FRICTION), 8 * FRACUNIT },
	};
	for (const Case &c : cases)
	{
		AActor *a = Place(level, "Walker", 64, 128);
		a->velx = c.vel;
		P_XYMovement(a, 0, 0);
		EXPECT_EQ(a->velx, c.after) << c.vel;
		EXPECT_EQ(a->X() - Units(64), c.moved) << c.vel;
		a->Destroy();
	}
	// Left alone, a sliding actor comes to rest.
	AActor *a = Place(level, "Walker", 40, 128);
	a->velx = 8 * FRACUNIT;
	int tics = 0;
	while (a->velx != 0 && tics < 100)
	{
		P_XYMovement(a, 0, 0);
		tics++;
	}
	EXPECT_EQ(a->velx, 0);
	EXPECT_LT(tics, 60);
	EXPECT_GT(ToUnits(a->X()), 100);
}

TEST_F(XYMovement, CorpsesSlideOffLedges)
{
	// The east room lies 64 units lower; each actor's centre is over it, its box still on the
	// west room's floor. Each row: the class, whether it is a corpse, its speed along the ledge,
	// and whether it keeps that speed (no friction).
	struct Case { const char *cls; bool corpse; fixed_t vel; bool keeps; };
	const Case cases[] = {
		{ "Walker", true, FRACUNIT / 2, true },
		{ "Walker", true, FRACUNIT / 8, false },	// too slow: friction
		{ "Walker", false, FRACUNIT / 2, false },	// alive: friction
	};
	for (const Case &c : cases)
	{
		PlayLevel level(TwoRooms(-64));
		ASSERT_TRUE(level.ok);
		AActor *a = Place(level, c.cls, 262, 128);
		FCheckPosition tm;
		P_CheckPosition(a, a->X(), a->Y(), tm);
		P_TakeFloorAndCeiling(a, tm);
		ASSERT_EQ(a->floorz, 0);
		ASSERT_EQ(a->dropoffFloorZ, Units(-64));
		if (c.corpse)
		{
			a->flags |= MF_CORPSE;
			a->flags &= ~MF_SOLID;
		}
		a->vely = c.vel;
		P_XYMovement(a, 0, 0);
		EXPECT_EQ(a->vely, c.keeps ? c.vel : FixedMul(c.vel, ORIG_FRICTION)) << c.corpse << " " << c.vel;
	}
}

TEST_F(XYMovement, FloorScrollCarriesOnlyAboveTheThreshold)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	struct Case { fixed_t scroll; fixed_t moved; fixed_t vel; bool scrollmoved; };
	const Case cases[] = {
		{ 40000, 40000, 0, false },
		{ 60000, 5625, FixedMul(5625, ORIG_FRICTION), true },	// 60000 x 0.09375
	};
	for (const Case &c : cases)
	{
		AActor *a = Place(level, "Walker", 64, 128);
		P_XYMovement(a, c.scroll, 0);
		EXPECT_EQ(a->X() - Units(64), c.moved) << c.scroll;
		EXPECT_EQ(a->velx, c.vel) << c.scroll;
		EXPECT_EQ(!!(a->flags4 & MF4_SCROLLMOVED), c.scrollmoved) << c.scroll;
		a->Destroy();
	}
}

TEST_F(XYMovement, MissilesExplodeOnWallsAndActors)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	// Each row: what stands in the way (null: the east wall), and the state the missile ends in.
	struct Case { const char *victim; FName state; };
	const Case cases[] = {
		{ nullptr, NAME_Death }, { "Walker", NAME_Death }, { "Bloodless", NAME_Crash },
	};
	for (const Case &c : cases)
	{
		AActor *victim = c.victim != nullptr ? Place(level, c.victim, 200, 128) : nullptr;
		AActor *ball = Fire(level, "Ball", 160, 128, 16, 0);
		for (int tic = 0; tic < 6 && (ball->flags & MF_MISSILE); tic++)
		{
			P_XYMovement(ball, 0, 0);
		}
		const char *what = c.victim != nullptr ? c.victim : "wall";
		EXPECT_FALSE(ball->flags & MF_MISSILE) << what;
		EXPECT_EQ(ball->velx, 0) << what;
		EXPECT_EQ(ball->state, ball->FindState(c.state)) << what;
		if (victim != nullptr)
		{
			EXPECT_LT(victim->health, 100) << what;
			EXPECT_LT(ToUnits(ball->X()), 200 - 20 - 8 + 1) << what;
			victim->Destroy();
		}
		else
		{
			EXPECT_LE(ToUnits(ball->X()), 256 - 8) << what;
		}
		ball->Destroy();
	}
}

TEST_F(XYMovement, MissilesVanishIntoASkyAboveALowerCeiling)
{
	// The east room's ceiling is sky at 64 units; the west room's is 128.
	PlayLevel level(TwoRooms(0, 64));
	const int e = 1;
	ASSERT_TRUE(level.ok);
	FTextureID savedsky = skyflatnum;
	skyflatnum = FSetTextureID(9);
	sectors[e].SetTexture(sector_t::ceiling, skyflatnum);

	// Each row: the missile class, its height, and whether it vanishes, explodes or flies on.
	enum Outcome { Vanishes, Explodes, FliesOn };
	struct Case { const char *cls; double z; Outcome outcome; };
	const Case cases[] = {
		{ "Ball", 80, Vanishes }, { "SkyBall", 80, Explodes }, { "Ball", 20, FliesOn },
	};
	for (const Case &c : cases)
	{
		AActor *ball = Fire(level, c.cls, 230, 128, c.z, 0);
		for (int tic = 0; tic < 3 && !(ball->ObjectFlags & OF_EuthanizeMe) && (ball->flags & MF_MISSILE); tic++)
		{
			P_XYMovement(ball, 0, 0);
		}
		switch (c.outcome)
		{
		case Vanishes:
			EXPECT_TRUE(ball->ObjectFlags & OF_EuthanizeMe) << c.cls;
			break;
		case Explodes:
			EXPECT_FALSE(ball->ObjectFlags & OF_EuthanizeMe) << c.cls;
			EXPECT_EQ(ball->state, ball->FindState(NAME_Death)) << c.cls;
			break;
		case FliesOn:
			EXPECT_TRUE(ball->flags & MF_MISSILE) << c.cls;
			EXPECT_GT(ToUnits(ball->X()), 256) << c.cls;
			break;
		}
	}
	skyflatnum = savedsky;
}

TEST_F(XYMovement, BouncersAndReflectorsTurnMissilesBack)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);

	// Off the east wall: the same speed back west, still a missile.
	AActor *ball = Fire(level, "WallBouncer", 220, 128, 16, 0);
	for (int tic = 0; tic < 4 && ball->velx > 0; tic++)
	{
		P_XYMovement(ball, 0, 0);
	}
	EXPECT_TRUE(ball->flags & MF_MISSILE);
	EXPECT_LT(ball->velx, 0);
	EXPECT_NEAR(ToUnits(abs(ball->velx)), 20 * ToUnits(ball->wallbouncefactor), 0.01);
	EXPECT_NEAR(double(ball->angle), double(ANGLE_180), 1e6);

	// Off an actor that is neither a monster nor a player: turned away by at most 8 degrees.
	AActor *crate = Place(level, "Crate", 128, 60);
	AActor *bouncer = Fire(level, "ActorBouncer", 80, 60, 8, 0);
	for (int tic = 0; tic < 4 && bouncer->velx > 0; tic++)
	{
		P_XYMovement(bouncer, 0, 0);
	}
	EXPECT_TRUE(bouncer->flags & MF_MISSILE);
	EXPECT_LT(bouncer->velx, 0);
	double turn = fabs(double(int32_t(bouncer->angle - ANGLE_180))) * 360 / 4294967296.0;
	EXPECT_LE(turn, 8.5);
	crate->Destroy();

	// A mirror with no one to aim at reflects the plain way: away from it at half speed.
	AActor *mirror = Place(level, "Mirror", 200, 200);
	AActor *shot = Fire(level, "Ball", 150, 200, 16, 0);
	for (int tic = 0; tic < 4 && shot->velx > 0; tic++)
	{
		P_XYMovement(shot, 0, 0);
	}
	EXPECT_TRUE(shot->flags & MF_MISSILE);
	EXPECT_EQ(shot->target, mirror);
	EXPECT_NEAR(ToUnits(P_AproxDistance(shot->velx, shot->vely)), 10, 1);
	EXPECT_LT(shot->velx, 0);
}

TEST_F(XYMovement, TheLastWallBounceAndTheHorizon)
{
	// Each row: the bounce count, whether the east wall is a horizon line, and the outcome.
	enum Outcome { Bounces, Explodes, Vanishes };
	struct Case { int bouncecount; bool horizon; Outcome outcome; };
	const Case cases[] = {
		{ 2, false, Bounces }, { 1, false, Explodes }, { 0, true, Vanishes },
	};
	for (const Case &c : cases)
	{
		PlayLevel level(Room());
		ASSERT_TRUE(level.ok);
		lines[2].special = c.horizon ? Line_Horizon : 0;	// the east wall
		AActor *ball = Fire(level, "WallBouncer", 220, 128, 16, 0);
		ball->bouncecount = c.bouncecount;
		for (int tic = 0; tic < 4 && ball->velx > 0 && !(ball->ObjectFlags & OF_EuthanizeMe); tic++)
		{
			P_XYMovement(ball, 0, 0);
		}
		switch (c.outcome)
		{
		case Bounces:
			EXPECT_LT(ball->velx, 0);
			EXPECT_EQ(ball->bouncecount, c.bouncecount - 1);
			break;
		case Explodes:
			EXPECT_FALSE(ball->flags & MF_MISSILE);
			EXPECT_EQ(ball->state, ball->FindState(NAME_Death));
			break;
		case Vanishes:
			EXPECT_TRUE(ball->ObjectFlags & OF_EuthanizeMe);
			EXPECT_EQ(int(ball->SeeSound), 0);
			break;
		}
	}
}

TEST_F(XYMovement, LandingOnAnActor)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	AActor *crate = Place(level, "Crate", 128, 128);
	// Each row: the falling actor's height and speed, and whether it lands on the crate.
	struct Case { double z; double velz; double x; bool lands; };
	const Case cases[] = {
		{ 34, -4, 128, true },		// will sink into the crate's top this tic
		{ 80, -4, 128, false },		// still well above it
		{ 34, 0, 128, false },		// resting in the air above it
		{ 34, -4, 180, false },		// beside it
	};
	for (const Case &c : cases)
	{
		AActor *a = Place(level, "Plodder", c.x, 128, c.z);
		a->velz = Units(c.velz);
		AActor *on = P_CheckOnmobj(a);
		EXPECT_EQ(on, c.lands ? crate : nullptr) << c.z << " " << c.velz << " " << c.x;
		EXPECT_EQ(a->Z(), Units(c.z));	// the test moves nothing
		a->Destroy();
	}
}

TEST_F(XYMovement, TeleportingOntoAnActor)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	struct Case { bool telefrag; bool moved; };
	const Case cases[] = { { false, false }, { true, true } };
	for (const Case &c : cases)
	{
		AActor *victim = Place(level, "Walker", 200, 200);
		AActor *a = Place(level, "Walker", 60, 60);
		bool ok = P_TeleportMove(a, Units(200), Units(200), 0, c.telefrag);
		EXPECT_EQ(ok, c.moved);
		EXPECT_EQ(a->X() == Units(200), c.moved);
		EXPECT_EQ(victim->health <= 0, c.telefrag);
		EXPECT_EQ(a->TicStartX == Units(200), c.moved);
		a->Destroy();
		victim->Destroy();
	}
	// An empty spot takes the actor with its floor and ceiling.
	AActor *a = Place(level, "Walker", 60, 60);
	EXPECT_TRUE(P_TeleportMove(a, Units(150), Units(100), 0, false));
	EXPECT_EQ(a->X(), Units(150));
	EXPECT_EQ(a->ceilingz, Units(128));
}

TEST_F(XYMovement, APlayerStartKillsTheMonstersOnIt)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	AActor *imp = Place(level, "Imp", 100, 100);
	AActor *barrel = Place(level, "Barrel", 110, 90);
	AActor *above = Place(level, "Imp", 100, 110, 70);	// over the newcomer's head
	AActor *faraway = Place(level, "Imp", 200, 200);
	AActor *newcomer = Place(level, "Walker", 100, 100);
	P_PlayerStartStomp(newcomer);
	EXPECT_LE(imp->health, 0);
	EXPECT_EQ(barrel->health, 20);
	EXPECT_EQ(above->health, 100);
	EXPECT_EQ(faraway->health, 100);
	EXPECT_EQ(newcomer->health, 100);
}

TEST_F(XYMovement, CrushingCorpsesAndTheLiving)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	// Each row: the class, whether it is a dead corpse, whether the game keeps corpses from being
	// crunched, whether it blocks the crusher, and what is left of it: its crush state, a flat
	// husk, an ice statue about to shatter, or nothing.
	enum Left { Whole, CrushState, Flat, Shatters, Gone };
	struct Case { const char *cls; bool dead; bool dontcrunch; bool blocks; Left left; };
	const Case cases[] = {
		{ "Walker", false, false, true, Whole },			// alive: solid and shootable
		{ "Crate", false, false, false, Whole },			// solid but not shootable
		{ "Corpse", true, false, false, CrushState },
		{ "Corpse", true, true, false, CrushState },		// its own crush state still counts
		{ "PlainCorpse", true, false, false, Flat },		// no usable gibs to leave behind
		{ "DryCorpse", true, false, false, Gone },
		{ "DryCorpse", true, true, false, Flat },
		{ "IceCorpse", true, false, false, Shatters },
		{ "GibProof", true, false, false, Whole },		// a corpse that does not gib is left be
	};
	const bool dontcrunch = gameinfo.DontCrunchCorpses;
	for (const Case &c : cases)
	{
		AActor *a = Place(level, c.cls, 128, 128);
		if (c.dead)
		{
			a->health = 0;
			a->flags |= MF_CORPSE;
			a->flags &= ~MF_SHOOTABLE;
		}
		a->velx = a->vely = a->velz = FRACUNIT;
		gameinfo.DontCrunchCorpses = c.dontcrunch;
		EXPECT_EQ(a->Grind(true), c.blocks) << c.cls;
		gameinfo.DontCrunchCorpses = dontcrunch;
		switch (c.left)
		{
		case Whole:
			EXPECT_GT(a->height, 0) << c.cls;
			break;
		case CrushState:
			EXPECT_EQ(a->state, a->FindState(NAME_Crush)) << c.cls;
			[[fallthrough]];	// a crushed corpse is flat as well
		case Flat:
			EXPECT_EQ(a->height, 0) << c.cls;
			EXPECT_FALSE(a->flags & MF_SOLID) << c.cls;
			EXPECT_TRUE(a->flags3 & MF3_DONTGIB) << c.cls;
			break;
		case Shatters:
			EXPECT_FALSE(a->ObjectFlags & OF_EuthanizeMe) << c.cls;
			EXPECT_EQ(a->tics, 1) << c.cls;
			EXPECT_EQ(a->velx | a->vely | a->velz, 0) << c.cls;
			break;
		case Gone:
			EXPECT_TRUE(a->ObjectFlags & OF_EuthanizeMe) << c.cls;
			break;
		}
		if (!(a->ObjectFlags & OF_EuthanizeMe))
		{
			a->Destroy();
		}
	}
	// A player's corpse is not destroyed, since the player's view may still be on it: it only
	// stops blocking and disappears.
	AActor *body = Place(level, "DryCorpse", 128, 128);
	body->health = 0;
	body->flags = (body->flags | MF_CORPSE) & ~MF_SHOOTABLE;
	body->player = &players[0];
	EXPECT_FALSE(body->Grind(true));
	body->player = nullptr;
	EXPECT_FALSE(body->ObjectFlags & OF_EuthanizeMe);
	EXPECT_TRUE(body->flags & MF_NOCLIP);
	EXPECT_TRUE(body->flags3 & MF3_DONTGIB);
	EXPECT_TRUE(body->renderflags & RF_INVISIBLE);
	body->Destroy();

	// An armed touchy actor goes off and blocks.
	AActor *mine = Place(level, "Mine", 128, 128);
	mine->flags6 |= MF6_TOUCHYARMED;
	EXPECT_TRUE(mine->Grind(true));
	EXPECT_LE(mine->health, 0);
}

TEST_F(XYMovement, FloorBouncesAndTheirLastBounce)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	// Each row: the bounce count, and whether the grenade bounces or explodes.
	struct Case { int bouncecount; bool bounces; };
	const Case cases[] = { { 0, true }, { 3, true }, { 1, false } };
	for (const Case &c : cases)
	{
		AActor *g = Fire(level, "Grenade", 128, 128, 0, 0);
		g->bouncecount = c.bouncecount;
		g->velz = -10 * FRACUNIT;
		bool stopped = g->FloorBounceMissile(sectors[0].floorplane);
		EXPECT_EQ(stopped, !c.bounces) << c.bouncecount;
		if (c.bounces)
		{
			EXPECT_EQ(g->velz, 5 * FRACUNIT) << c.bouncecount;		// reflected, halved
			EXPECT_EQ(g->velx, 10 * FRACUNIT) << c.bouncecount;
			EXPECT_TRUE(g->flags & MF_MISSILE);
		}
		else
		{
			EXPECT_EQ(g->state, g->FindState(NAME_Death)) << c.bouncecount;
			EXPECT_FALSE(g->flags & MF_MISSILE);
		}
		g->Destroy();
	}
}

TEST_F(XYMovement, ExplosionsCountedAndRandomized)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	AActor *ball = Fire(level, "Ball", 128, 128, 16, 0);
	ball->flags3 |= MF3_EXPLOCOUNT;
	ball->special1 = 3;
	ball->special2 = 0;
	P_ExplodeMissile(ball, nullptr, nullptr);
	P_ExplodeMissile(ball, nullptr, nullptr);
	EXPECT_TRUE(ball->flags & MF_MISSILE);		// two hits counted
	EXPECT_EQ(ball->velx, 20 * FRACUNIT);
	P_ExplodeMissile(ball, nullptr, nullptr);
	EXPECT_FALSE(ball->flags & MF_MISSILE);
	EXPECT_EQ(ball->velx, 0);
	// Randomized explosions are up to three tics shorter, never below one.
	for (int i = 0; i < 16; i++)
	{
		AActor *r = Fire(level, "Ball", 128, 128, 16, 0);
		r->flags4 |= MF4_RANDOMIZE;
		P_ExplodeMissile(r, nullptr, nullptr);
		EXPECT_GE(r->tics, 7);
		EXPECT_LE(r->tics, 10);
		r->Destroy();
	}
}

// Each row: the explosion style a binary-table patch set (255: none), the setting that adds rocket
// explosions, and the style and alpha the exploded missile shows.
TEST_F(XYMovement, RocketExplosionsTakeThePatchStyleBeforeTheSetting)
{
	static const struct { int patchstyle; bool add; int style; fixed_t alpha; } rows[] = {
		{ 255, false, STYLE_Normal, FRACUNIT }, { 255, true, STYLE_Add, FRACUNIT },
		{ STYLE_Translucent, false, STYLE_Translucent, 0x8000 }, { STYLE_Translucent, true, STYLE_Translucent, 0x8000 },
	};
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	const TkrValues saved = tkr;
	FBaseCVar *add = FindCVar("addrocketexplosion", nullptr);
	ASSERT_NE(add, nullptr);
	const bool oldadd = add->GetGenericRep(CVT_Bool).Bool;
	for (const auto &row : rows)
	{
		tkr.RocketExplosionStyle = (unsigned char)row.patchstyle;
		tkr.RocketExplosionAlpha = 0x8000;
		UCVarValue v;
		v.Bool = row.add;
		add->SetGenericRep(v, CVT_Bool);
		AActor *r = Fire(level, "Ball", 128, 128, 16, 0);
		r->flags5 |= MF5_TKREXPLOSION;
		P_ExplodeMissile(r, nullptr, nullptr);
		EXPECT_EQ(r->RenderStyle, LegacyRenderStyles[row.style]) << row.patchstyle << row.add;
		EXPECT_EQ(r->alpha, row.alpha) << row.patchstyle << row.add;
		r->Destroy();
	}
	UCVarValue v;
	v.Bool = oldadd;
	add->SetGenericRep(v, CVT_Bool);
	tkr = saved;
}

TEST_F(XYMovement, SeekersTurnTowardsTheirTracer)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	AActor *target = Place(level, "Walker", 200, 200);
	AActor *seeker = Fire(level, "Ball", 60, 200, 16, 90);
	// No tracer: nothing to home on.
	EXPECT_FALSE(P_SeekerMissile(seeker, ANGLE_1 * 2, ANGLE_1 * 10));
	seeker->tracer = target;
	// At most the maximum turn when the turn is above the threshold.
	angle_t before = seeker->angle;
	EXPECT_TRUE(P_SeekerMissile(seeker, ANGLE_1 * 2, ANGLE_1 * 10));
	EXPECT_EQ(before - seeker->angle, angle_t(ANGLE_1 * 10));
	EXPECT_NEAR(hypot(ToUnits(seeker->velx), ToUnits(seeker->vely)), 20, 0.01);
	// Speed 0: true, and nothing changes.
	seeker->Speed = 0;
	before = seeker->angle;
	EXPECT_TRUE(P_SeekerMissile(seeker, ANGLE_1 * 2, ANGLE_1 * 10));
	EXPECT_EQ(seeker->angle, before);
	// A tracer that can no longer be shot is let go.
	seeker->Speed = 20 * FRACUNIT;
	target->flags &= ~MF_SHOOTABLE;
	EXPECT_FALSE(P_SeekerMissile(seeker, ANGLE_1 * 2, ANGLE_1 * 10));
	EXPECT_EQ(seeker->tracer, nullptr);
}

TEST_F(XYMovement, MassacreAndGravity)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	AActor *a = Place(level, "Walker", 128, 128);
	a->flags2 |= MF2_INVULNERABLE;
	EXPECT_TRUE(a->Massacre());
	EXPECT_LE(a->health, 0);
	EXPECT_FALSE(a->Massacre());	// already dead

	float saved = ::level.gravity;
	struct Case { float levelgravity; fixed_t actorgravity; bool nogravity; fixed_t expected; };
	const Case cases[] = {
		{ 800, FRACUNIT, false, FRACUNIT },
		{ 400, FRACUNIT, false, FRACUNIT / 2 },
		{ 800, FRACUNIT / 4, false, FRACUNIT / 4 },
		{ 800, FRACUNIT, true, 0 },
		// Gravity past the fixed-point range pulls as hard as a fixed-point value can.
		{ 1e30f, FRACUNIT, false, INT32_MAX },
	};
	AActor *b = Place(level, "Walker", 60, 60);
	for (const Case &c : cases)
	{
		::level.gravity = c.levelgravity;
		b->gravity = c.actorgravity;
		b->flags = c.nogravity ? (b->flags | MF_NOGRAVITY) : (b->flags & ~MF_NOGRAVITY);
		EXPECT_EQ(b->GetGravity(), c.expected) << c.levelgravity << " " << c.actorgravity;
	}
	::level.gravity = saved;
}

TEST_F(XYMovement, SameInputsGiveTheSamePositions)
{
	auto run = [&]() {
		PlayLevel level(TwoRooms(16));
		std::vector<fixed_t> out;
		std::vector<AActor *> actors;
		for (int i = 0; i < 6; i++)
		{
			actors.push_back(level.Place("Slider", 40 + i * 70, 40 + (i % 3) * 80));
		}
		for (int tic = 0; tic < 300; tic++)
		{
			for (size_t i = 0; i < actors.size(); i++)
			{
				AActor *a = actors[i];
				if (tic % 25 == int(i))
				{
					a->velx = ((tic * 7 + int(i) * 13) % 11 - 5) * FRACUNIT * 3;
					a->vely = ((tic * 5 + int(i) * 3) % 9 - 4) * FRACUNIT * 4;
				}
				P_XYMovement(a, 0, 0);
			}
		}
		for (AActor *a : actors)
		{
			out.push_back(a->X());
			out.push_back(a->Y());
			out.push_back(a->velx);
			out.push_back(a->vely);
			a->Destroy();
		}
		return out;
	};
	std::vector<fixed_t> first = run();
	std::vector<fixed_t> second = run();
	EXPECT_EQ(first, second);
}

TEST(MovementSettings, RunFromCommandText)
{
	float savedgravity = level.gravity;
	FBaseCVar::EnableCallbacks();	// as the start-up does
	C_DoCommand("sv_gravity 400");
	EXPECT_EQ(level.gravity, 400.f);
	C_DoCommand("sv_gravity 800");
	EXPECT_EQ(level.gravity, 800.f);
	level.gravity = savedgravity;
	for (const char *name : { "cl_missiledecals", "addrocketexplosion" })
	{
		FBaseCVar *var = FindCVar(name, nullptr);
		ASSERT_NE(var, nullptr) << name;
		EXPECT_TRUE(var->GetGenericRep(CVT_Bool).Bool) << name;
		C_DoCommand((std::string(name) + " false").c_str());
		EXPECT_FALSE(var->GetGenericRep(CVT_Bool).Bool) << name;
		C_DoCommand((std::string(name) + " true").c_str());
	}
}

TEST_F(XYMovement, FaceMobjGivesTheTurnAndItsDirection)
{
	PlayLevel level(Room());
	ASSERT_TRUE(level.ok);
	AActor *source = Place(level, "Plodder", 50, 50);
	AActor *target = Place(level, "Plodder", 150, 50);
	// Each row: where the source faces, the turn towards the target and whether it is towards
	// larger angles.
	struct Case { angle_t facing; angle_t delta; bool larger; };
	const Case cases[] = {
		{ 0, 0, false },						// already facing it
		{ ANGLE_270, ANGLE_90 - 1, true },		// facing south: on through a full turn
		{ ANGLE_90, ANGLE_90, false },			// facing north: back towards 0
	};
	for (const Case &c : cases)
	{
		source->angle = c.facing;
		angle_t delta = 12345;
		EXPECT_EQ(P_FaceMobj(source, target, &delta), c.larger) << c.facing;
		EXPECT_EQ(delta, c.delta) << c.facing;
	}
}


// Landing on the top of a 3D floor splashes by the terrain of that surface, which is its model
// sector's ceiling, not the model's own floor; whether the floor is solid or swimmable.
TEST_F(XYMovement, LandingOnA3DFloorTakesTheTerrainOfItsTop)
{
	TexMan.Init();
	for (const char *flat : { "FLOOR0", "CEIL0", "FWATER1" })
	{
		TexMan.AddTexture(NewSolidTexture(flat, TEXUSE_Flat, 64, 64));
	}
	TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
	P_ClearTerrainTypes(unsigned(TexMan.NumTextures() + 1));
	FScanner sc;
	sc.OpenString("TERRAIN", "terrain Water { liquid }\nfloor FWATER1 Water\n");
	P_ParseTerrain(sc);
	{
		// Room 1 is the model: its ceiling at 40, of water, is the top of a 3D floor in room 0.
		PlayLevel level(RoomGrid(2, 1, 128, [](int sec) {
			MapSector s;
			if (sec == 1)
			{
				s.ceiling = 40;
				s.ceilingpic = "FWATER1";
			}
			return s;
		}));
		ASSERT_TRUE(level.ok);
		ASSERT_NE(sectors[0].e, nullptr);
		F3DFloor *pool = new F3DFloor();
		pool->top.plane = &sectors[1].ceilingplane;
		pool->top.model = &sectors[1];
		pool->top.isceiling = sector_t::ceiling;
		pool->bottom.plane = &sectors[1].floorplane;
		pool->bottom.model = &sectors[1];
		pool->bottom.isceiling = sector_t::floor;
		pool->model = &sectors[1];
		pool->target = &sectors[0];
		sectors[0].e->XFloor.ffloors.Push(pool);
		for (DWORD kind : { DWORD(FF_SOLID), DWORD(FF_SWIMMABLE) })
		{
			pool->flags = FF_EXISTS | kind;
			AActor *crate = Place(level, "Crate", 64, 64);
			crate->SetZ(40 * FRACUNIT);
			EXPECT_TRUE(P_HitFloor(crate)) << kind;
			crate->SetZ(41 * FRACUNIT);
			EXPECT_FALSE(P_HitFloor(crate)) << kind;	// not on it
			crate->Destroy();
		}
	}
	P_ClearTerrainTypes(1);
	TexMan.DeleteAll();
}

}

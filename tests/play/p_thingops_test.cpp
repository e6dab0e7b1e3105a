// The thing operations of line specials and level scripts on a small two-room map: spawning and
// firing from spots, moving, damage and healing, removal, raising, velocity and warping, with the
// refusals when a thing does not fit.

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
#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "a_pickups.h"
#include "m_random.h"
#include "p_things.h"
#include "r_main.h"
#include "tables.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);

static const char *const Defs =
	"actor Spot { +NOBLOCKMAP +NOGRAVITY radius 8 height 8 }\n"
	"actor Crate { +SOLID radius 16 height 32 }\n"
	"actor Grunt { +SOLID +SHOOTABLE +ISMONSTER +COUNTKILL health 40 radius 16 height 56 states {\n"
	" Spawn:\n  TROO A -1\n  stop\n Death:\n  TROO B -1\n  stop\n Raise:\n  TROO C 5\n  goto Spawn\n }\n}\n"
	"actor Medkit : Inventory { radius 10 height 10 }\n"
	"actor Ball { +MISSILE +NOBLOCKMAP radius 6 height 8 speed 10 }\n"
	"actor Crawler { +MISSILE +NOBLOCKMAP +FLOORHUGGER radius 6 height 8 }\n"
	"actor Homer { +MISSILE +NOBLOCKMAP +SEEKERMISSILE radius 6 height 8 }\n"
	"actor Dart { +MISSILE +NOBLOCKMAP radius 6 height 8 states {\n Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor Rock { radius 6 height 8 gravity 0.5 }\n";

class ThingOps : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		R_InitTables();
		R_InitPointToAngle();
		AActor::ClearTIDHashes();
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ Defs }, RoomGrid(2, 1, 256)));
		dmflags = 0;
		level.flags2 = 0;
		level.total_monsters = level.total_items = 0;
	}
	void TearDown() override
	{
		dmflags = 0;
		level.flags2 = 0;
		players[0] = player_t();
		PlayRoomTest::TearDown();
		AActor::ClearTIDHashes();
	}
	AActor *Put(const char *cls, double x, double y, int tid = 0, double z = 0)
	{
		AActor *a = room->Place(cls, x, y, z);
		if (a != nullptr && tid != 0)
		{
			a->tid = tid;
			a->AddToHash();
		}
		return a;
	}
	// A class as the name-index form of a spawn number.
	static int Kind(const char *cls) { return -int(FName(cls).GetIndex()); }
	static std::vector<AActor *> WithTid(int tid)
	{
		std::vector<AActor *> out;
		FActorIterator it(tid);
		for (AActor *a = it.Next(); a != nullptr; a = it.Next()) out.push_back(a);
		return out;
	}

};

// Two spots, one blocked by a crate: one thing is placed, the blocked one leaves no trace in the
// level's tallies. The angle all bits set copies each spot's angle; the new tid is given.
TEST_F(ThingOps, SpawnAtSpotsSkipsTheBlockedOne)
{
	AActor *free = Put("Spot", 64, 64, 5);
	free->angle = ANGLE_90;
	Put("Spot", 200, 200, 5);
	Put("Crate", 200, 200);
	EXPECT_TRUE(P_Thing_Spawn(5, nullptr, Kind("Grunt"), 0xFFFFFFFFu, false, 9));
	std::vector<AActor *> made = WithTid(9);
	ASSERT_EQ(made.size(), 1u);
	EXPECT_EQ(made[0]->x, free->x);
	EXPECT_EQ(made[0]->angle, angle_t(ANGLE_90));
	EXPECT_FALSE(made[0]->flags2 & MF2_CANPASS);
	EXPECT_EQ(level.total_monsters, 1);

	// A given angle; an item becomes a dropped one; tid 0 spawns at the activator.
	AActor *activator = Put("Spot", 100, 180);
	EXPECT_TRUE(P_Thing_Spawn(0, activator, Kind("Medkit"), ANGLE_180, false, 11));
	made = WithTid(11);
	ASSERT_EQ(made.size(), 1u);
	EXPECT_EQ(made[0]->angle, angle_t(ANGLE_180));
	EXPECT_TRUE(made[0]->flags & MF_DROPPED);

	// Nothing placed, an unknown kind, no spots: false.
	EXPECT_FALSE(P_Thing_Spawn(0, WithTid(9)[0], Kind("Grunt"), 0, false, 0));
	EXPECT_FALSE(P_Thing_Spawn(5, nullptr, 123456, 0, false, 0));
	EXPECT_FALSE(P_Thing_Spawn(77, nullptr, Kind("Medkit"), 0, false, 0));
}

// With monsters off, monster kinds are neither spawned nor fired; other kinds still are.
TEST_F(ThingOps, MonstersOff)
{
	Put("Spot", 64, 64, 5);
	struct Case { const char *name; int dmflags; DWORD flags2; };
	const Case cases[] = {
		{ "sv_nomonsters", DF_NO_MONSTERS, 0 },
		{ "the level's no-monsters flag", 0, LEVEL2_NOMONSTERS },
	};
	for (const Case &c : cases)
	{
		dmflags = c.dmflags;
		level.flags2 = c.flags2;
		EXPECT_FALSE(P_Thing_Spawn(5, nullptr, Kind("Grunt"), 0, false, 0)) << c.name;
		EXPECT_FALSE(P_Thing_Projectile(5, nullptr, 0, "Grunt", 0, FRACUNIT, 0, 0, nullptr, 0, 0, false)) << c.name;
		EXPECT_TRUE(P_Thing_Spawn(5, nullptr, Kind("Medkit"), 0, false, 0)) << c.name;
	}
}

// Moving: a free place takes the thing without an interpolated slide; a blocked one leaves it
// where it was.
TEST_F(ThingOps, MoveThing)
{
	AActor *crate = Put("Crate", 64, 64, 3);
	Put("Crate", 400, 128);
	Put("Spot", 300, 200, 8);
	crate->TicStartX = crate->x;
	ASSERT_TRUE(P_MoveThing(crate, Units(150), Units(150), 0, false));
	EXPECT_EQ(crate->x, Units(150));
	EXPECT_EQ(crate->TicStartX, Units(150));
	EXPECT_EQ(crate->TicStartY, Units(150));

	EXPECT_FALSE(P_MoveThing(crate, Units(410), Units(130), 0, false));
	EXPECT_EQ(crate->x, Units(150));
	EXPECT_EQ(crate->y, Units(150));

	EXPECT_TRUE(P_Thing_Move(3, nullptr, 8, false));
	EXPECT_EQ(crate->x, Units(300));
	EXPECT_EQ(crate->y, Units(200));
	EXPECT_FALSE(P_Thing_Move(3, nullptr, 99, false));
	EXPECT_FALSE(P_Thing_Move(98, nullptr, 8, false));
}

// Firing without a target: along the angle at the speed, with the vertical speed; gravity mode and
// kind flags decide gravity, Speed and the vertical speed of huggers.
TEST_F(ThingOps, ProjectileAlongTheAngle)
{
	Put("Spot", 64, 128, 5, 20);
	struct Case { const char *kind; int gravity; bool nogravity; fixed_t gravityValue; bool hugger; };
	const Case cases[] = {
		{ "Ball", 0, true, FRACUNIT, false },
		{ "Rock", 1, false, FRACUNIT / 8, false },
		{ "Rock", 2, false, FRACUNIT / 2, false },
		{ "Crawler", 0, true, FRACUNIT, true },
	};
	int tid = 20;
	for (const Case &c : cases)
	{
		++tid;
		ASSERT_TRUE(P_Thing_Projectile(5, nullptr, 0, c.kind, ANGLE_90, 8 * FRACUNIT, 3 * FRACUNIT, 0, nullptr,
			c.gravity, tid, false)) << c.kind;
		std::vector<AActor *> made = WithTid(tid);
		ASSERT_EQ(made.size(), 1u) << c.kind;
		AActor *p = made[0];
		EXPECT_EQ(p->angle, angle_t(ANGLE_90)) << c.kind;
		EXPECT_NEAR(p->velx, 0, 1) << c.kind;
		EXPECT_NEAR(p->vely, 8 * FRACUNIT, 16) << c.kind;
		EXPECT_EQ(p->velz, c.hugger ? 0 : 3 * FRACUNIT) << c.kind;
		EXPECT_EQ(!!(p->flags & MF_NOGRAVITY), c.nogravity) << c.kind;
		EXPECT_EQ(p->gravity, c.gravityValue) << c.kind;
		EXPECT_EQ(p->target, WithTid(5)[0]) << c.kind;
		if (p->flags & MF_MISSILE)
		{
			EXPECT_NEAR(p->Speed, fixed_t(sqrt(8.0 * 8 + 3.0 * 3) * FRACUNIT), 16) << c.kind;
		}
	}

	// Speeds from a script whose combined length passes the fixed-point range: the missile's
	// Speed is the largest value, not a wrapped negative one.
	P_Thing_Projectile(5, nullptr, 0, "Dart", 0, INT32_MAX, INT32_MAX, 0, nullptr, 0, ++tid, false);
	std::vector<AActor *> made = WithTid(tid);
	ASSERT_EQ(made.size(), 1u);
	EXPECT_EQ(made[0]->Speed, INT32_MAX);
}

// Firing at targets: a standing target is aimed at its middle; a target on the ground that moves is
// led in x and y only; one standing still with lead asked for is aimed at directly. A target tid
// with nobody places nothing.
TEST_F(ThingOps, ProjectileAtTargets)
{
	AActor *spot = Put("Spot", 64, 64, 5, 0);
	AActor *grunt = Put("Grunt", 300, 164, 6);
	const fixed_t speed = 20 * FRACUNIT;
	double dx = double(grunt->x - spot->x), dy = double(grunt->y - spot->y), dz = double(grunt->height / 2);
	double len = sqrt(dx * dx + dy * dy + dz * dz);

	struct Case { const char *name; bool lead; fixed_t gruntvelx; };
	const Case cases[] = {
		{ "standing", false, 0 },
		{ "standing, lead asked", true, 0 },
		{ "moving, not led", false, 5 * FRACUNIT },
	};
	int tid = 30;
	for (const Case &c : cases)
	{
		grunt->velx = c.gruntvelx;
		ASSERT_TRUE(P_Thing_Projectile(5, nullptr, 0, "Ball", 0, speed, 0, 6, nullptr, 0, ++tid, c.lead)) << c.name;
		AActor *p = WithTid(tid)[0];
		EXPECT_NEAR(p->velx, dx / len * speed, 2) << c.name;
		EXPECT_NEAR(p->vely, dy / len * speed, 2) << c.name;
		EXPECT_NEAR(p->velz, dz / len * speed, 2) << c.name;
		EXPECT_EQ(p->angle, spot->AngleTo(grunt)) << c.name;
	}

	// Led: the shot points ahead of the target (towards +x), keeps its speed, and the target's
	// vertical speed is ignored for a walker.
	grunt->velx = 5 * FRACUNIT;
	grunt->velz = 7 * FRACUNIT;
	ASSERT_TRUE(P_Thing_Projectile(5, nullptr, 0, "Ball", 0, speed, 0, 6, nullptr, 0, ++tid, true));
	AActor *p = WithTid(tid)[0];
	double direct = atan2(dy, dx);
	double led = atan2(double(p->vely), double(p->velx));
	EXPECT_LT(led, direct);		// turned towards the target's motion
	double v = sqrt(double(p->velx) * p->velx + double(p->vely) * p->vely + double(p->velz) * p->velz);
	EXPECT_NEAR(v, speed, 4);
	EXPECT_EQ(p->angle, R_PointToAngle2(0, 0, p->velx, p->vely));

	// A seeker takes the target as its tracer.
	ASSERT_TRUE(P_Thing_Projectile(5, nullptr, 0, "Homer", 0, speed, 0, 6, nullptr, 0, ++tid, false));
	EXPECT_EQ(WithTid(tid)[0]->tracer, grunt);

	// A target tid that names nobody: nothing is fired.
	EXPECT_FALSE(P_Thing_Projectile(5, nullptr, 0, "Ball", 0, speed, 0, 77, nullptr, 0, ++tid, false));
	EXPECT_TRUE(WithTid(tid).empty());
}

// Damage and healing: the count is of shootable things; 0 changes nothing; healing stops at the
// spawn health and a player's health follows his body.
TEST_F(ThingOps, DamageAndHeal)
{
	AActor *a = Put("Grunt", 64, 64, 4);
	AActor *b = Put("Grunt", 150, 64, 4);
	Put("Crate", 200, 200, 4);
	struct Case { int amount; int a, b; };
	// The most negative amount heals fully rather than wrapping round.
	const Case cases[] = { { 0, 40, 40 }, { 15, 25, 25 }, { -10, 35, 35 }, { -100, 40, 40 }, { 15, 25, 25 },
		{ INT32_MIN, 40, 40 } };
	for (const Case &c : cases)
	{
		EXPECT_EQ(P_Thing_Damage(4, nullptr, c.amount, NAME_None), 2) << c.amount;
		EXPECT_EQ(a->health, c.a) << c.amount;
		EXPECT_EQ(b->health, c.b) << c.amount;
	}
	players[0].mo = nullptr;
	a->player = &players[0];
	a->health = 10;
	EXPECT_EQ(P_Thing_Damage(0, a, -5, NAME_None), 1);
	EXPECT_EQ(players[0].health, 15);
	a->player = nullptr;
}

// Removal spares a player's body and a carried item.
TEST_F(ThingOps, RemoveThing)
{
	AActor *grunt = Put("Grunt", 64, 64);
	APlayerPawn *body = static_cast<APlayerPawn *>(Put("PlayerPawn", 150, 64));
	body->player = &players[0];
	players[0].mo = body;
	AInventory *carried = grunt->GiveInventoryType(Class("Medkit"));
	ASSERT_NE(carried, nullptr);
	level.total_monsters = 1;		// the grunt, placed by hand

	P_RemoveThing(body);
	EXPECT_FALSE(body->ObjectFlags & OF_EuthanizeMe);
	P_RemoveThing(carried);
	EXPECT_FALSE(carried->ObjectFlags & OF_EuthanizeMe);
	P_RemoveThing(grunt);
	EXPECT_TRUE(grunt->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(level.total_monsters, 0);
	body->player = nullptr;
	players[0].mo = nullptr;
}

// Raising: a live actor is reported raised without change; a corpse with room comes back; one
// without room stays a corpse with its flags and size.
TEST_F(ThingOps, Raise)
{
	AActor *live = Put("Grunt", 64, 64);
	EXPECT_TRUE(P_Thing_Raise(live, nullptr));
	EXPECT_FALSE(P_Thing_CanRaise(live));
	EXPECT_EQ(live->health, 40);

	auto corpse = [&](double x, double y) {
		AActor *c = Put("Grunt", x, y);
		c->SetState(c->FindState(NAME_Death));
		c->flags = (c->flags & ~(MF_SOLID | MF_SHOOTABLE)) | MF_CORPSE;
		c->height = 16 * FRACUNIT;
		c->health = -5;
		return c;
	};
	AActor *dead = corpse(150, 150);
	EXPECT_TRUE(P_Thing_CanRaise(dead));
	EXPECT_FALSE(dead->flags & MF_SOLID);		// the test restores
	EXPECT_TRUE(P_Thing_Raise(dead, nullptr));
	EXPECT_EQ(dead->state, dead->FindState(NAME_Raise));
	EXPECT_EQ(dead->health, 40);
	EXPECT_EQ(dead->height, 56 * FRACUNIT);

	AActor *buried = corpse(400, 128);
	Put("Crate", 400, 128);
	EXPECT_FALSE(P_Thing_CanRaise(buried));
	EXPECT_FALSE(P_Thing_Raise(buried, nullptr));
	EXPECT_TRUE(buried->flags & MF_CORPSE);
	EXPECT_FALSE(buried->flags & MF_SOLID);
	EXPECT_EQ(buried->height, 16 * FRACUNIT);
}

// Velocity: set or added, and the player's bob momentum with it.
TEST_F(ThingOps, SetVelocity)
{
	AActor *a = Put("Grunt", 64, 64);
	players[0].mo = nullptr;
	a->player = &players[0];
	players[0].bobVelX = 7;
	a->velx = 100;
	P_Thing_SetVelocity(a, 10, 20, 30, false, false);
	EXPECT_EQ(a->velx, 10);
	EXPECT_EQ(a->velz, 30);
	EXPECT_EQ(players[0].bobVelX, 0);
	P_Thing_SetVelocity(a, 1, 2, 3, true, true);
	EXPECT_EQ(a->velx, 11);
	EXPECT_EQ(a->vely, 22);
	EXPECT_EQ(players[0].bobVelX, 1);
	EXPECT_EQ(players[0].bobVelY, 2);
	a->player = nullptr;
}

// Warping: offsets turned by the reference's angle, absolute offsets and positions, the caller's
// angle, moving the reference instead, test-only, and a failed test that leaves the caller alone.
TEST_F(ThingOps, Warp)
{
	AActor *ref = Put("Spot", 100, 100);
	ref->angle = ANGLE_90;
	struct Case { const char *name; double x, y; angle_t angle; int flags; bool ok; double ex, ey; angle_t eangle; };
	const Case cases[] = {
		{ "turned offset", 32, 0, 0, 0, true, 100, 132, ANGLE_90 },
		{ "turned side offset", 0, 16, 0, 0, true, 116, 100, ANGLE_90 },
		{ "absolute offset", 32, 0, 0, WARPF_ABSOLUTEOFFSET, true, 132, 100, ANGLE_90 },
		{ "absolute angle", 0, 0, ANGLE_180, WARPF_ABSOLUTEANGLE, true, 100, 100, ANGLE_180 },
		{ "absolute position", 200, 60, 0, WARPF_ABSOLUTEPOSITION | WARPF_ABSOLUTEANGLE, true, 200, 60, 0 },
		{ "test only", 32, 0, 0, WARPF_TESTONLY, true, 20, 20, 0 },
		{ "into a wall", 0, 0, 0, WARPF_ABSOLUTEPOSITION, false, 20, 20, 0 },
		{ "into a wall, unchecked", 2, 128, 0, WARPF_ABSOLUTEPOSITION | WARPF_NOCHECKPOSITION, true, 2, 128, ANGLE_90 },
	};
	for (const Case &c : cases)
	{
		AActor *caller = Put("Crate", 20, 20);
		bool ok = P_Thing_Warp(caller, ref, Units(c.x), Units(c.y), 0, c.angle, c.flags, 0, 0, 0);
		EXPECT_EQ(ok, c.ok) << c.name;
		EXPECT_EQ(caller->x, Units(c.ex)) << c.name;
		EXPECT_EQ(caller->y, Units(c.ey)) << c.name;
		EXPECT_EQ(caller->angle, c.eangle) << c.name;
		caller->Destroy();
	}

	// WARPF_MOVEPTR moves the reference; STOP and COPYVELOCITY; the interpolation position.
	AActor *caller = Put("Crate", 20, 20);
	caller->velx = 5;
	ref->velx = 9;
	ASSERT_TRUE(P_Thing_Warp(caller, ref, Units(40), 0, 0, 0, WARPF_MOVEPTR | WARPF_ABSOLUTEOFFSET, 0, 0, 0));
	EXPECT_EQ(ref->x, Units(60));
	EXPECT_EQ(caller->x, Units(20));
	ASSERT_TRUE(P_Thing_Warp(caller, ref, Units(30), 0, 0, 0, WARPF_ABSOLUTEOFFSET | WARPF_COPYVELOCITY, 0, 0, 0));
	EXPECT_EQ(caller->velx, 9);
	EXPECT_EQ(caller->TicStartX, caller->x);
	fixed_t before = caller->TicStartX;
	ASSERT_TRUE(P_Thing_Warp(caller, ref, Units(50), 0, 0, 0, WARPF_ABSOLUTEOFFSET | WARPF_STOP | WARPF_INTERPOLATE, 0, 0, 0));
	EXPECT_EQ(caller->velx, 0);
	EXPECT_EQ(caller->TicStartX, before);
	ASSERT_TRUE(P_Thing_Warp(caller, ref, Units(30), 0, 0, 0, WARPF_ABSOLUTEOFFSET | WARPF_WARPINTERPOLATION, 0, 0, 0));
	EXPECT_EQ(caller->TicStartX, before - Units(20));
}

// Warping to the floor, with the reference's height and radius factors, and the pitch.
TEST_F(ThingOps, WarpHeightsAndPitch)
{
	AActor *ref = Put("Grunt", 100, 100);
	ref->angle = 0;
	ref->pitch = 1000;
	AActor *caller = Put("Spot", 20, 20);

	// z offset 8 above the reference plus half its height (56 / 2); radius factor 2 adds 32 along the angle.
	ASSERT_TRUE(P_Thing_Warp(caller, ref, 0, 0, Units(8), 0, WARPF_NOCHECKPOSITION, FRACUNIT / 2, 2 * FRACUNIT, 0));
	EXPECT_EQ(caller->x, Units(132));
	EXPECT_EQ(caller->z, Units(8 + 28));

	// To the floor: the z offset counts from the caller's floor.
	ASSERT_TRUE(P_Thing_Warp(caller, ref, Units(40), 0, Units(5), 0, WARPF_TOFLOOR, 0, 0, 0));
	EXPECT_EQ(caller->x, Units(140));
	EXPECT_EQ(caller->z, caller->floorz + Units(5));

	// The reference's pitch copied, then the pitch argument added.
	ASSERT_TRUE(P_Thing_Warp(caller, ref, Units(40), 0, 0, 0, WARPF_COPYPITCH, 0, 0, 24));
	EXPECT_EQ(caller->pitch, 1024);
}

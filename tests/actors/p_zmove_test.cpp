// Vertical movement and landing: missile reflection, the float-bob compatibility rule, flying
// players, landing players, sector actions on floor and ceiling hits, and fake-floor triggers.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/specialrecorder.h"

#include "actor.h"
#include "compatibility.h"
#include "d_player.h"
#include "dthinker.h"
#include "g_level.h"
#include "a_sectoraction.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "textures.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "p_movers.h"
#include "m_fixed.h"
#include "a_keys.h"
#include "p_portals.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
#include "g_levelexit.h"
#include "p_conversation.h"
#include "s_sndseq.h"
#include "a_lightning.h"
#include "a_action.h"
#include "p_blood.h"
#include "p_interaction.h"
#include "a_decals.h"
#include "p_user.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_3dfloors.h"
#include "p_water.h"
#include "p_terrain.h"
#include "s_sound.h"
#include "p_acs.h"
#include "p_teleport.h"
#include "p_actoreffects.h"
#include "p_effect.h"
#include "p_trace.h"
#include "p_enemy.h"
#include "a_quake.h"
#include "a_specialspot.h"
#include "a_sharedglobal.h"
#include "a_kestelweapons.h"
#include "announcer.h"
#include "sbar.h"
#include "s_playersound.h"
#include "p_lnspec.h"
#include "p_zmove.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"
#include "tables.h"

using namespace testsupport;

namespace
{

class VerticalMovement : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Ball { +MISSILE +NOGRAVITY radius 6 height 8 speed 10 states {\n"
			" Spawn:\n  BAL1 A -1\n  stop\n Death:\n  BAL1 B 4\n  stop\n }\n}\n"
			"actor StubbornBall : Ball { +DONTREFLECT }\n"
			"actor Bouncer : Ball { +BOUNCEONFLOORS }\n"
			"actor Wall { radius 20 height 56 +SOLID +REFLECTIVE }\n"
			"actor Mirror : Wall { +THRUREFLECT }\n"
			"actor Shield : Wall { +SHIELDREFLECT }\n"
			"actor Deflector : Wall { +DEFLECT }\n"
			"actor Aimer : Wall { +AIMREFLECT }\n"
			"actor Bobber { +FLOATBOB +NOGRAVITY radius 8 height 16 }\n"
			"actor Crate { radius 16 height 56 +ACTIVATEMCROSS }\n"
			"actor Charger { +SKULLFLY radius 16 height 56 health 100 damage 3 states {\n"
			" Spawn:\n  SKUL A -1\n  stop\n See:\n  SKUL B -1\n  stop\n }\n}\n"
			"actor Victim { +SHOOTABLE +SOLID radius 16 height 56 health 1000 }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 256));
		ASSERT_TRUE(room->ok);
		level.gravity = 800.f;
		level.maptime = 0;
		ib_compatflags = 0;
	}
	void TearDown() override
	{
		ib_compatflags = 0;
		if (players[0].mo != nullptr)
		{
			players[0].mo->player = nullptr;
			players[0].mo = nullptr;
		}
		players[0].viewHeight = players[0].viewHeightDelta = 0;
		players[0].jumpTics = 0;
		sectors[0].heightsec = nullptr;
		DThinker::DestroyAllThinkers();
		room.reset();
	}

	// A sector action of that class in the west room that anyone crossing may set off.
	void Action(const char *cls, int name)
	{
		AActor *a = AActor::StaticSpawn(Class(cls), 32 * FRACUNIT, 32 * FRACUNIT, 0, NO_REPLACE);
		a->special = SpecialRecorder::Special;
		a->args[0] = name;
		a->args[1] = 1;
		a->flags |= MF_AMBUSH;
	}
	// The console player's body in the west room, at height z.
	APlayerPawn *Body(double z)
	{
		APlayerPawn *body = static_cast<APlayerPawn *>(room->Place("PlayerPawn", 128, 128, z));
		body->player = &players[0];
		players[0].mo = body;
		return body;
	}
	SpecialRecorder recorder;
	std::vector<int> &Fired = SpecialRecorder::Names();
	std::unique_ptr<PlayLevel> room;
};

TEST_F(VerticalMovement, ReflectionAnglesByTheReflectorsKind)
{
	const angle_t deg = 0xB60B60;
	// Each row: missile class, reflector class, the missile's angle, the reflector's facing,
	// whether the reflection is refused, and the turns (from the missile's angle) it may get.
	struct Case
	{
		const char *missile, *reflector;
		angle_t angle, facing;
		bool refused;
		std::set<angle_t> turns;
	};
	std::set<angle_t> plain;
	for (int d = -8; d <= 7; d++) plain.insert(angle_t(d) * deg);
	const Case cases[] = {
		{ "StubbornBall", "Wall", ANGLE_180, 0, true, { 0 } },
		{ "Ball", "Mirror", ANGLE_180, 0, false, { 0 } },
		{ "Ball", "Shield", ANGLE_180, ANGLE_180, false, { ANGLE_45, angle_t(0) - ANGLE_45 } },
		{ "Ball", "Shield", ANGLE_180, ANGLE_180 + 40 * deg, false, { ANGLE_45, angle_t(0) - ANGLE_45 } },
		{ "Ball", "Shield", ANGLE_180, 0, true, { 0 } },					// from behind
		{ "Ball", "Shield", ANGLE_180, ANGLE_180 - ANGLE_90, true, { 0 } },	// from the side
		{ "Ball", "Deflector", ANGLE_180, 0, false, { ANGLE_45, angle_t(0) - ANGLE_45 } },
		{ "Ball", "Wall", ANGLE_90, 0, false, plain },
	};
	for (const Case &c : cases)
	{
		AActor *ball = room->Place(c.missile, 64, 64, 16);
		AActor *wall = room->Place(c.reflector, 100, 64);
		wall->angle = c.facing;
		std::set<angle_t> seen;
		for (int i = 0; i < 64; i++)
		{
			angle_t angle = c.angle;
			EXPECT_EQ(ball->AdjustReflectionAngle(wall, angle), c.refused) << c.missile << " " << c.reflector;
			seen.insert(angle - c.angle);
		}
		for (angle_t turn : seen)
		{
			EXPECT_TRUE(c.turns.count(turn)) << c.missile << " " << c.reflector << " turned by " << turn;
		}
		if (c.turns.size() == 2)
		{
			EXPECT_EQ(seen.size(), 2u) << c.reflector << " turns both ways over many hits";
		}
		ball->Destroy();
		wall->Destroy();
	}
}

TEST_F(VerticalMovement, AnAimingReflectorSendsTheMissileAtItsShooter)
{
	AActor *shooter = room->Place("Wall", 64, 200);
	AActor *aimer = room->Place("Aimer", 200, 64);
	AActor *ball = room->Place("Ball", 64, 64, 16);
	ball->target = shooter;
	angle_t angle = 0;
	EXPECT_FALSE(ball->AdjustReflectionAngle(aimer, angle));
	EXPECT_NEAR(double(ball->angle), double(ANGLE_90), double(ANGLE_1));

	// Without a shooter of its own, the missile goes for the reflector's target.
	ball->target = nullptr;
	aimer->target = room->Place("Wall", 200, 200);
	ball->AdjustReflectionAngle(aimer, angle);
	EXPECT_NEAR(double(ball->angle), double(ANGLE_45), double(ANGLE_1));
}

TEST_F(VerticalMovement, ReflectionsRepeatFromTheSameSeed)
{
	AActor *ball = room->Place("Ball", 64, 64, 16);
	AActor *wall = room->Place("Deflector", 100, 64);
	std::vector<angle_t> first, second;
	for (std::vector<angle_t> *run : { &first, &second })
	{
		FRandom::StaticClearRandom();
		for (int i = 0; i < 16; i++)
		{
			angle_t angle = 0;
			ball->AdjustReflectionAngle(wall, angle);
			run->push_back(angle);
		}
	}
	EXPECT_EQ(first, second);
}

TEST_F(VerticalMovement, FloatBobCompatibilityKeepsThePlacedHeight)
{
	// Each row: the map's float-bob option, special1 (the placed height), FLOATBOB, and the height
	// after one move from 40 units up.
	struct Case { bool compat; int special1; bool floatbob; int z; };
	const Case cases[] = {
		{ true, 24, true, 24 },
		{ false, 24, true, 40 },
		{ true, 0, true, 40 },
		{ true, 24, false, 40 },
	};
	for (const Case &c : cases)
	{
		ib_compatflags = c.compat ? BCOMPATF_FLOATBOB : 0;
		AActor *bob = room->Place("Bobber", 64, 64, 40);
		bob->special1 = c.special1 * FRACUNIT;
		if (!c.floatbob) bob->flags2 &= ~MF2_FLOATBOB;
		P_ZMovement(bob, bob->floorz);
		EXPECT_EQ(bob->z, c.z * FRACUNIT) << c.compat << " " << c.special1 << " " << c.floatbob;
		bob->Destroy();
	}
}

TEST_F(VerticalMovement, FlyingPlayersBobAndLoseTheirClimb)
{
	for (int time : { 0, 20, 45, 80 })
	{
		level.maptime = time;
		APlayerPawn *body = Body(40);
		body->flags |= MF_NOGRAVITY;
		body->velz = 8 * FRACUNIT;
		P_ZMovement(body, body->floorz);
		EXPECT_EQ(body->z, 48 * FRACUNIT + finesine[(time * 102) & FINEMASK] / 8) << "time " << time;
		EXPECT_EQ(body->velz, FixedMul(8 * FRACUNIT, 0xEB00));
		body->player = nullptr;
		players[0].mo = nullptr;
		body->Destroy();
	}
	// A flying monster does not bob.
	AActor *bob = room->Place("Bobber", 64, 64, 40);
	P_ZMovement(bob, bob->floorz);
	EXPECT_EQ(bob->z, 40 * FRACUNIT);
}

TEST_F(VerticalMovement, LandingPlayers)
{
	// Each row: the landing speed, the jump countdown before, and after: the countdown and the view
	// height's recovery step.
	struct Case { double velz; int jumptics, jumpafter; bool hard; };
	const Case cases[] = {
		{ -2, 0, 0, false },
		{ -2, -1, 7, false },	// back on the ground after a jump
		{ -10, 0, 7, true },	// a hard landing
	};
	for (const Case &c : cases)
	{
		APlayerPawn *body = Body(1);
		players[0].jumpTics = c.jumptics;
		players[0].viewHeightDelta = 0;
		body->velz = Units(c.velz);
		P_ZMovement(body, body->floorz);
		EXPECT_EQ(body->z, 0);
		EXPECT_EQ(body->velz, 0);
		EXPECT_EQ(players[0].jumpTics, c.jumpafter) << c.velz;
		// The hard landing dips the view by an eighth of the speed at impact.
		if (c.hard) EXPECT_EQ(players[0].viewHeightDelta, Units(c.velz) >> 3);
		else EXPECT_EQ(players[0].viewHeightDelta, 0);
		body->player = nullptr;
		players[0].mo = nullptr;
		body->Destroy();
	}
}

TEST_F(VerticalMovement, ABodyBelowTheFloorSquatsTheView)
{
	APlayerPawn *body = Body(0);
	body->SetZ(-4 * FRACUNIT);
	players[0].viewHeight = 41 * FRACUNIT;
	P_ZMovement(body, body->floorz);
	EXPECT_EQ(players[0].viewHeight, 37 * FRACUNIT);
	EXPECT_EQ(players[0].viewHeightDelta, (body->ViewHeight - 37 * FRACUNIT) >> 3);
	EXPECT_EQ(body->z, 0);
}

TEST_F(VerticalMovement, FloorAndCeilingHitsSetOffTheSectorsActions)
{
	Action("SecActHitFloor", 4);
	Action("SecActHitCeil", 8);
	// Each row: the start height, the vertical speed, the actions that fire.
	struct Case { int z, velz; std::vector<int> fired; };
	const Case cases[] = {
		{ 2, -4, { 4 } },
		{ 60, 16, { 8 } },	// the crate's top reaches the ceiling at 128
		{ 30, 0, {} },
	};
	for (const Case &c : cases)
	{
		AActor *crate = room->Place("Crate", 128, 128, c.z);
		crate->flags |= MF_NOGRAVITY;
		crate->velz = c.velz * FRACUNIT;
		Fired.clear();
		P_ZMovement(crate, crate->floorz);
		EXPECT_EQ(Fired, c.fired) << c.z << " " << c.velz;
		crate->Destroy();
	}
}

TEST_F(VerticalMovement, FakeFloorTriggersForFeetAndEyes)
{
	// The east room is the west room's height transfer: fake water at 32, fake ceiling at 96.
	SetFlatHeights(1, 32, 96);
	sectors[0].heightsec = &sectors[1];
	Action("SecActHitFakeFloor", 1024);
	Action("SecActEyesDive", 64);
	Action("SecActEyesSurface", 128);
	Action("SecActEyesBelowC", 256);
	Action("SecActEyesAboveC", 512);

	// Each row: a player's body (eyes 41 up), a crate or a voodoo doll (eyes at half their height of
	// 56), the old and new heights, whether the old height is the eyes' already, the fake-floor-only
	// flag, and the actions that fire.
	enum Who { Crate, Player, Doll };
	struct Case { Who who; int oldz, z; bool oldIsEyes, floorOnly; std::vector<int> fired; };
	const Case cases[] = {
		{ Player, 40, 30, false, false, { 1024 } },		// feet through the surface
		{ Player, 10, -15, false, false, { 64 } },		// eyes from 51 to 26
		{ Player, -15, 0, false, false, { 128 } },		// eyes from 26 to 41
		// The old height given as the eyes': the feet test reads it as it is, so the crossing counts.
		{ Player, 51, -15, true, false, { 1024, 64 } },
		{ Player, 50, 60, false, false, { 512 } },		// eyes from 91 to 101
		{ Player, 60, 50, false, false, { 256 } },
		{ Player, 50, 60, false, true, {} },				// no fake ceiling
		{ Crate, 10, -15, false, false, { 64 } },		// eyes from 38 to 13
		{ Crate, 0, 2, false, false, {} },				// eyes from 28 to 30: still under
		// A doll's eyes are not its player's: from 13 to 28, still under.
		{ Doll, -15, 0, false, false, {} },
	};
	players[0].viewHeight = 41 * FRACUNIT;
	for (const Case &c : cases)
	{
		sectors[1].MoreFlags = c.floorOnly ? SECF_FAKEFLOORONLY : 0;
		AActor *mo = c.who == Crate ? room->Place("Crate", 128, 128) : Body(0);
		if (c.who == Doll)
		{
			players[0].mo = static_cast<APlayerPawn *>(room->Place("PlayerPawn", 32, 32));
		}
		mo->SetZ(c.z * FRACUNIT);
		Fired.clear();
		P_CheckFakeFloorTriggers(mo, c.oldz * FRACUNIT, c.oldIsEyes);
		EXPECT_EQ(Fired, c.fired) << c.who << " " << c.oldz << " -> " << c.z;
		if (c.who == Doll)
		{
			players[0].mo->Destroy();
		}
		mo->player = nullptr;
		players[0].mo = nullptr;
		mo->Destroy();
	}
	sectors[1].MoreFlags = 0;

	// Without the height transfer nothing is crossed.
	sectors[0].heightsec = nullptr;
	APlayerPawn *body = Body(30);
	Fired.clear();
	P_CheckFakeFloorTriggers(body, 40 * FRACUNIT);
	EXPECT_TRUE(Fired.empty());
}

TEST_F(VerticalMovement, FallingThroughFakeWaterFiresAsTheActorMoves)
{
	SetFlatHeights(1, 32, 96);
	sectors[0].heightsec = &sectors[1];
	Action("SecActHitFakeFloor", 1024);
	AActor *crate = room->Place("Crate", 128, 128, 36);
	crate->velz = -6 * FRACUNIT;
	Fired.clear();
	P_ZMovement(crate, crate->floorz);
	EXPECT_EQ(Fired, (std::vector<int>{ 1024 }));
}

TEST_F(VerticalMovement, AFloorBouncingMissileDoesNotExplode)
{
	AActor *bouncer = room->Place("Bouncer", 64, 64, 2);
	bouncer->velz = -8 * FRACUNIT;
	P_ZMovement(bouncer, bouncer->floorz);
	EXPECT_FALSE(bouncer->ObjectFlags & OF_EuthanizeMe);
	EXPECT_NE(bouncer->state, bouncer->FindState(NAME_Death));
	EXPECT_EQ(bouncer->z, 0);
}

}

namespace
{

TEST_F(VerticalMovement, AChargerSlamsIntoWhatStopsIt)
{
	// Each row: the charger's health, whether it is dormant, and what follows: the victim's loss
	// (a range), the charger's state and tics.
	struct Case { int health; bool dormant; int leastloss, mostloss; bool see; };
	const Case cases[] = {
		{ 100, false, 3, 24, true },	// 1 to 8 times its damage, then it looks around again
		{ 100, true, 0, 0, false },		// a dormant charger just stops
		{ 0, false, 0, 0, false },		// a dead one too
	};
	for (const Case &c : cases)
	{
		AActor *charger = room->Place("Charger", 64, 64);
		charger->state = charger->SpawnState;
		AActor *victim = room->Place("Victim", 100, 64);
		charger->health = c.health;
		if (c.dormant) charger->flags2 |= MF2_DORMANT;
		charger->velx = 12 * FRACUNIT;
		charger->velz = FRACUNIT;
		EXPECT_FALSE(charger->Slam(victim));
		EXPECT_FALSE(charger->flags & MF_SKULLFLY);
		EXPECT_EQ(charger->velx, 0);
		EXPECT_EQ(charger->velz, 0);
		int loss = 1000 - victim->health;
		EXPECT_GE(loss, c.leastloss) << c.health << " " << c.dormant;
		EXPECT_LE(loss, c.mostloss) << c.health << " " << c.dormant;
		EXPECT_EQ(loss % 3, 0);
		EXPECT_EQ(charger->state == charger->FindState(NAME_See), c.see) << c.health << " " << c.dormant;
		if (c.dormant) EXPECT_EQ(charger->tics, -1);
		charger->Destroy();
		victim->Destroy();
	}
}

TEST_F(VerticalMovement, BaseHooksOfSpecialActors)
{
	AActor *ball = room->Place("Ball", 64, 64, 16);
	AActor *wall = room->Place("Wall", 100, 64);
	EXPECT_TRUE(wall->SpecialBlastHandling(ball, 255 * FRACUNIT));
	EXPECT_EQ(ball->SpecialMissileHit(wall), -1);
}

}

namespace
{

class FallingAndSinking : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Brute { +ISMONSTER +SHOOTABLE +SOLID health 100 mass 100 radius 16 height 56 states {\n"
			" Spawn:\n  TROO A -1\n  stop\n Death:\n  TROO B -1\n  stop\n }\n}\n"
			"actor Giant : Brute { mass 1000 }\n"
			"actor Thing { radius 16 height 16 }\n"
			"actor Loot { +SPECIAL radius 8 height 8 }\n"
			"actor Dropped : Loot { +DROPPED }\n"
			"actor Skull { +SKULLFLY +NOGRAVITY radius 16 height 56 }\n"
			"actor Shot { +MISSILE +NOGRAVITY radius 6 height 8 states {\n"
			" Spawn:\n  BAL1 A -1\n  stop\n Death:\n  BAL1 B 4\n  stop\n }\n}\n"
			"actor SkyShot : Shot { +SKYEXPLODE }\n"
			"actor Hugger : Shot { +FLOORHUGGER }\n"
			"actor Body { radius 16 height 56 health 0 +CORPSE states {\n"
			" Spawn:\n  TROO A -1\n  stop\n Crash:\n  TROO C -1\n  stop\n"
			" Crash.Fire:\n  TROO D -1\n  stop\n Crash.Extreme:\n  TROO E -1\n  stop\n"
			" Crash.Extreme.Fire:\n  TROO F -1\n  stop\n }\n}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(TwoRooms(-64));
		ASSERT_TRUE(room->ok);
		level.gravity = 800.f;
		level.flags2 = 0;
	}
	void TearDown() override
	{
		level.flags2 = 0;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	AActor *Make(const char *cls, double x, double z)
	{
		AActor *a = room->Place(cls, x, 128, z);
		a->state = a->SpawnState;
		return a;
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(FallingAndSinking, WalkingOffALedgeFallsTwiceAsHardAtFirst)
{
	AActor *a = Make("Thing", 300, 0);		// over the east room, whose floor is at -64
	P_ZMovement(a, 0);
	EXPECT_EQ(a->velz, -2 * FRACUNIT);
	AActor *b = Make("Thing", 310, 0);
	P_ZMovement(b, -64 * FRACUNIT);			// already down there before the move: one tic's gravity
	EXPECT_EQ(b->velz, -FRACUNIT);
}

TEST_F(FallingAndSinking, ThingsInWaterSinkTowardsTheirSinkSpeed)
{
	sectors[0].friction = FRACUNIT;
	// Each row: class, vertical speed before and after one tic in water (no gravity acts).
	struct Case { const char *cls; fixed_t before, after; };
	const Case cases[] = {
		{ "Brute", 0, -0x8000 / 3 },					// slowly towards -0.5
		{ "Brute", -2 * FRACUNIT, -FRACUNIT },			// braked by twice the sink speed
		{ "Brute", -0xC000, -0x8000 },					// braked no further than the sink speed
		{ "Brute", -0x8000, -0x8000 },					// at the sink speed it stays
		{ "Giant", -20 * FRACUNIT, -12 * FRACUNIT },	// sinks at 5, braked by at most 8 a tic
		{ "Dropped", 0, -0x1000 / 3 },
		{ "Loot", 0, 0 },								// a resting item stays where it is
		{ "Loot", -3 * FRACUNIT, -3 * FRACUNIT },		// and keeps what it had
	};
	for (const Case &c : cases)
	{
		AActor *a = Make(c.cls, 64, 40);
		a->waterlevel = 1;
		a->velz = c.before;
		P_ZMovement(a, a->floorz);
		EXPECT_EQ(a->velz, c.after) << c.cls << " from " << c.before;
		a->Destroy();
	}
}

TEST_F(FallingAndSinking, MonstersDieOfHardLandingsOnlyWhereTheLevelSaysSo)
{
	// Each row: the landing speed, the level flag, the sector's no-falling-damage flag, and whether
	// the monster dies.
	struct Case { fixed_t velz; bool levelflag, safesector, dies; };
	const Case cases[] = {
		{ -0x170000, true, false, false },		// exactly 23 units a tic
		{ -0x170001, true, false, true },
		{ -0x170001, false, false, false },
		{ -0x170001, true, true, false },
	};
	for (const Case &c : cases)
	{
		level.flags2 = c.levelflag ? LEVEL2_MONSTERFALLINGDAMAGE : 0;
		sectors[0].Flags = c.safesector ? SECF_NOFALLINGDAMAGE : 0;
		AActor *a = Make("Brute", 64, 10);
		a->velz = c.velz;
		P_ZMovement(a, a->floorz);
		EXPECT_EQ(a->health <= 0, c.dies) << c.velz << " " << c.levelflag << " " << c.safesector;
		EXPECT_EQ(a->z, 0);
		a->Destroy();
	}
	sectors[0].Flags = 0;
}

TEST_F(FallingAndSinking, ChargersStopOnTheFloorAndTurnBackFromTheCeiling)
{
	AActor *down = Make("Skull", 64, 2);
	down->velz = -4 * FRACUNIT;
	P_ZMovement(down, down->floorz);
	EXPECT_EQ(down->z, 0);
	EXPECT_EQ(down->velz, 0);

	AActor *up = Make("Skull", 64, 70);
	up->velz = 4 * FRACUNIT;
	P_ZMovement(up, up->floorz);
	EXPECT_EQ(up->z, 128 * FRACUNIT - up->height);
	EXPECT_EQ(up->velz, -4 * FRACUNIT);
}

TEST_F(FallingAndSinking, MissilesMeetingTheFloor)
{
	// Each row: class, a sky floor, and whether the missile is then gone, exploded or still flying.
	enum Result { Gone, Exploded, Flying };
	struct Case { const char *cls; bool sky; Result result; };
	const Case cases[] = {
		{ "Shot", false, Exploded },
		{ "Shot", true, Gone },
		{ "SkyShot", true, Exploded },
		{ "Hugger", false, Flying },
	};
	// The test level has no textures: give the sky and the plain floor numbers of their own.
	FTextureID oldsky = skyflatnum;
	skyflatnum = FSetTextureID(900);
	for (const Case &c : cases)
	{
		AActor *a = Make(c.cls, 64, 2);
		a->floorTex = c.sky ? skyflatnum : FTextureID(FSetTextureID(901));
		a->velz = -4 * FRACUNIT;
		P_ZMovement(a, a->floorz);
		bool gone = (a->ObjectFlags & OF_EuthanizeMe) != 0;
		EXPECT_EQ(gone, c.result == Gone) << c.cls << " " << c.sky;
		if (!gone)
		{
			EXPECT_EQ(a->state == a->FindState(NAME_Death), c.result == Exploded) << c.cls << " " << c.sky;
			EXPECT_EQ(a->z, 0);
			a->Destroy();
		}
	}
	skyflatnum = oldsky;
}

TEST_F(FallingAndSinking, AFrozenCorpseFallingHardShattersNextTic)
{
	AActor *a = Make("Thing", 64, 2);
	a->DamageType = NAME_Ice;
	a->tics = 50;
	a->velz = -9 * FRACUNIT;
	a->velx = FRACUNIT;
	P_ZMovement(a, a->floorz);
	EXPECT_EQ(a->tics, 1);
	EXPECT_EQ(a->velx, 0);
	EXPECT_EQ(a->velz, 0);
}

TEST_F(FallingAndSinking, ACorpseCrashesOnceIntoTheBestCrashState)
{
	// Each row: the damage type of the killing hit, the health (gib health of the class: -0), and
	// the frame of the crash state chosen.
	struct Case { const char *type; int health; int frame; };
	const Case cases[] = {
		{ "Fire", -100, 5 },	// Crash.Extreme.Fire
		{ "Fire", 0, 3 },		// Crash.Fire
		{ "Ice", -100, 4 },		// Crash.Extreme
		{ nullptr, 0, 2 },		// Crash
	};
	for (const Case &c : cases)
	{
		AActor *a = Make("Body", 64, 0);
		a->DamageType = c.type != nullptr ? FName(c.type) : FName(NAME_None);
		a->health = c.health;
		a->Crash();
		EXPECT_EQ(a->state->GetFrame(), c.frame) << (c.type ? c.type : "none") << " " << c.health;
		// Chosen once: a second call changes nothing.
		a->SetState(a->SpawnState);
		a->Crash();
		EXPECT_EQ(a->state, a->SpawnState);
		a->Destroy();
	}
}

}

// Monster behaviour on small maps: walking steps and direction choices, noise through open and
// closed openings, melee and missile reach, finding a player, facing, and that a chase run is the
// same every time.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/soundlevel.h"
#include "support/specialrecorder.h"

#include "actor.h"
#include "a_sectoraction.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_maputl.h"
#include "p_lnspec.h"
#include "g_level.h"
#include "p_map.h"
#include "gi.h"
#include "r_defs.h"
#include "s_sound.h"
#include "r_state.h"
#include "tables.h"

using namespace testsupport;

EXTERN_CVAR(Bool, nomonsterinterpolation);

namespace
{

int DoorCalls;
int CountingDoor(line_t *, AActor *, bool, int, int, int, int, int)
{
	DoorCalls++;
	return 1;
}

const char MonsterDefinitions[] =
	"actor Grunt { +ISMONSTER +SOLID +SHOOTABLE health 50 height 56 radius 16 speed 8 states {\n"
	" Spawn:\n  TROO A 10 A_Look\n  loop\n"
	" See:\n  TROO A 3 A_Chase\n  loop\n"
	" Melee:\n  TROO B 8\n  goto See\n"
	" Missile:\n  TROO C 8\n  goto See\n"
	" }\n}\n"
	"actor Walker { +ISMONSTER +SOLID +SHOOTABLE health 50 height 56 radius 16 speed 8 states {\n"
	" Spawn:\n  TROO A 10 A_Look\n  loop\n"
	" See:\n  TROO A 3 A_Chase\n  loop\n"
	" }\n}\n"
	"actor Runner : Walker { radius 20 speed 30 }\n"
	"actor Healer : Grunt { states {\n Heal:\n  TROO E 10\n  goto See\n }\n}\n"
	"actor Corpse : Grunt { states {\n Death:\n  TROO D -1\n  stop\n Raise:\n  TROO F 5\n  goto See\n }\n}\n"
	"actor Hero : PlayerPawn { }\n";

class Monsters : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ MonsterDefinitions });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		ResetPlayers();
	}
	void TearDown() override
	{
		ResetPlayers();
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	static void ResetPlayers()
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
	}
	void Load(const MapBuilder &map)
	{
		room = std::make_unique<PlayLevel>(map);
		ASSERT_TRUE(room->ok);
	}
	AActor *Make(const char *cls, double x, double y, double z = 0, int angle = 0)
	{
		AActor *a = AActor::StaticSpawn(Class(cls), Units(x), Units(y), Units(z), NO_REPLACE);
		a->angle = angle_t(angle) * ANGLE_1;
		return a;
	}
	// A player body in slot 0.
	AActor *Player(double x, double y)
	{
		AActor *body = Make("Hero", x, y);
		players[0].mo = static_cast<APlayerPawn *>(body);
		players[0].health = body->health;
		body->player = &players[0];
		playeringame[0] = true;
		return body;
	}
	std::unique_ptr<PlayLevel> room;
};

// A corridor 40 units wide from x 0 to 512, closed at both ends.
MapBuilder Corridor()
{
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 40 }, { 512, 40 }, { 512, 0 } });
	map.Thing(MapThing{ 0, 256, 20, 0, 0, 1, 7 });
	return map;
}

}

TEST_F(Monsters, DirectionTablesGiveTheStep)
{
	ASSERT_EQ(opposite[DIR_NONE], DIR_NONE);
	for (int d = 0; d < 8; d++)
	{
		EXPECT_EQ(opposite[opposite[d]], d);
	}
	Load(RoomGrid(1, 1, 512));
	struct Case { int dir; double dx, dy; };
	const Case cases[] = {
		{ DIR_EAST, 8, 0 },
		{ DIR_NORTHEAST, 5.657, 5.657 },
		{ DIR_NORTH, 0, 8 },
		{ DIR_NORTHWEST, -5.657, 5.657 },
		{ DIR_WEST, -8, 0 },
		{ DIR_SOUTHWEST, -5.657, -5.657 },
		{ DIR_SOUTH, 0, -8 },
		{ DIR_SOUTHEAST, 5.657, -5.657 },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make("Walker", 256, 256);
		mo->movedir = BYTE(c.dir);
		EXPECT_TRUE(P_Move(mo)) << c.dir;
		EXPECT_NEAR(ToUnits(mo->x) - 256, c.dx, 0.001) << c.dir;
		EXPECT_NEAR(ToUnits(mo->y) - 256, c.dy, 0.001) << c.dir;
		mo->Destroy();
	}
	// A long step is cut into sub-steps but lands at its full length.
	AActor *runner = Make("Runner", 100, 256);
	runner->movedir = DIR_EAST;
	EXPECT_TRUE(P_Move(runner));
	EXPECT_EQ(runner->x, Units(130));
}

// A walker that steps down onto a lower floor lands on it: the floor's sector actions see a hit on
// the floor, as they do for anything that falls onto it.
TEST_F(Monsters, AStepDownLandsOnTheLowerFloor)
{
	Load(RoomGrid(2, 1, 256));
	SetFlatHeights(1, -16, 128);
	SpecialRecorder recorder;
	AActor *action = Make("SecActHitFloor", 400, 128);
	action->special = SpecialRecorder::Special;
	action->args[0] = 4;
	action->args[1] = 1;
	action->flags |= MF_AMBUSH;
	ASSERT_EQ(sectors[1].SecActTarget, action);

	AActor *mo = Make("Runner", 250, 128);
	mo->flags2 |= MF2_ACTIVATEMCROSS;
	ASSERT_EQ(mo->floorz, 0);
	mo->movedir = DIR_EAST;
	EXPECT_TRUE(P_Move(mo));
	EXPECT_EQ(mo->z, Units(-16));
	EXPECT_EQ(SpecialRecorder::Names(), std::vector<int>{ 4 });
}

TEST_F(Monsters, StepsThatCannotSteer)
{
	Load(RoomGrid(1, 1, 512));
	AActor *mo = Make("Walker", 256, 256, 40);
	mo->movedir = DIR_EAST;
	// In mid-air a walker does not move.
	EXPECT_FALSE(P_Move(mo));
	EXPECT_EQ(mo->x, Units(256));
	// A blasted actor reports success without moving.
	mo->flags2 |= MF2_BLASTED;
	EXPECT_TRUE(P_Move(mo));
	EXPECT_EQ(mo->x, Units(256));
	// No direction, no step.
	AActor *still = Make("Walker", 100, 100);
	still->movedir = DIR_NONE;
	EXPECT_FALSE(P_Move(still));
}

TEST_F(Monsters, ChaseDirectionTowardAnOffset)
{
	Load(RoomGrid(1, 1, 512));
	struct Case { double dx, dy; int dir; };
	const Case cases[] = {
		{ 100, 100, DIR_NORTHEAST },
		{ 100, -100, DIR_SOUTHEAST },
		{ -100, 100, DIR_NORTHWEST },
		{ -100, -100, DIR_SOUTHWEST },
		{ 10, 100, DIR_NORTH },				// x within 10 units counts as aligned
		{ 10 + 1 / 65536.0, 0, DIR_EAST },	// one fraction more does not
		{ -200, 5, DIR_WEST },
		{ 0, -50, DIR_SOUTH },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make("Walker", 256, 256);
		mo->movedir = DIR_NONE;
		P_DoNewChaseDir(mo, Units(c.dx), Units(c.dy));
		EXPECT_EQ(mo->movedir, c.dir) << c.dx << "," << c.dy;
		EXPECT_GE(mo->moveStepsLeft, 0);
		EXPECT_LE(mo->moveStepsLeft, 15);
		mo->Destroy();
	}
}

TEST_F(Monsters, BlockedChaseDirections)
{
	Load(Corridor());
	// Facing the east end of the corridor with the target beyond it: only the way back is open.
	AActor *mo = Make("Walker", 490, 20);
	mo->movedir = DIR_EAST;
	P_DoNewChaseDir(mo, Units(200), 0);
	EXPECT_EQ(mo->movedir, DIR_WEST);

	// Boxed in on every side: no direction.
	AActor *left = Make("Walker", 17, 20);
	AActor *boxed = Make("Walker", 50, 20);
	AActor *right = Make("Walker", 83, 20);
	boxed->movedir = DIR_NONE;
	P_DoNewChaseDir(boxed, Units(200), Units(200));
	EXPECT_EQ(boxed->movedir, DIR_NONE);
	EXPECT_EQ(boxed->x, Units(50));
	(void)left;
	(void)right;
}

TEST_F(Monsters, FrightenedMonstersWalkAway)
{
	Load(RoomGrid(1, 1, 512));
	struct Case { bool frightened, nofear; int dir; };
	const Case cases[] = {
		{ false, false, DIR_EAST },
		{ true, false, DIR_WEST },
		{ true, true, DIR_EAST },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make("Walker", 256, 256);
		AActor *target = Make("Walker", 450, 256);
		mo->target = target;
		mo->movedir = DIR_NONE;
		if (c.frightened) mo->flags4 |= MF4_FRIGHTENED;
		if (c.nofear) mo->flags6 |= MF6_NOFEAR;
		P_NewChaseDir(mo);
		EXPECT_EQ(mo->movedir, c.dir) << c.frightened << c.nofear;
		mo->Destroy();
		target->Destroy();
	}
}

TEST_F(Monsters, NoChaseTargetPrintsAndWandersRandomly)
{
	Load(RoomGrid(1, 1, 512));
	AActor *mo = Make("Walker", 256, 256);
	std::string printed = CaptureConsole([mo] { P_NewChaseDir(mo); });
	EXPECT_NE(printed.find("P_NewChaseDir: called with no target"), std::string::npos);
	EXPECT_NE(mo->movedir, DIR_NONE);
	EXPECT_NE(mo->x, Units(256));
}

// Three rooms in a row: a noise made in the first reaches the others through open lines, at most
// one sound-blocking line, and never through a closed opening.
TEST_F(Monsters, NoiseTravelsThroughOpenSectors)
{
	struct Case
	{
		const char *name;
		bool block01, block12;
		int middleceiling;
		bool splash, nosplashalert;
		bool heard1, heard2;
	};
	const Case cases[] = {
		{ "open", false, false, 128, false, false, true, true },
		{ "one blocking line", true, false, 128, false, false, true, true },
		{ "two blocking lines", true, true, 128, false, false, true, false },
		{ "closed door", false, false, 0, false, false, false, false },
		{ "door open a crack", false, false, 1, false, false, true, true },
		{ "splash ignored", false, false, 128, true, true, false, false },
		{ "weapon heard", false, false, 128, false, true, true, true },
	};
	for (const Case &c : cases)
	{
		Load(RoomGrid(3, 1, 256));
		SetFlatHeights(1, 0, c.middleceiling);
		if (c.block01) GridLineBetween(0, 1)->flags |= ML_SOUNDBLOCK;
		if (c.block12) GridLineBetween(1, 2)->flags |= ML_SOUNDBLOCK;
		AActor *shooter = Make("Walker", 128, 128);
		AActor *near = Make("Walker", 200, 128);
		AActor *middle = Make("Walker", 384, 128);
		AActor *far = Make("Walker", 640, 128);
		if (c.nosplashalert)
		{
			for (AActor *a : { near, middle, far }) a->flags4 |= MF4_NOSPLASHALERT;
		}
		P_NoiseAlert(shooter, shooter, c.splash);
		EXPECT_EQ(near->heardActor == shooter, !c.nosplashalert || !c.splash) << c.name;
		EXPECT_EQ(middle->heardActor == shooter, c.heard1) << c.name;
		EXPECT_EQ(far->heardActor == shooter, c.heard2) << c.name;
		EXPECT_EQ(shooter->heardActor, nullptr) << c.name;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
}

TEST_F(Monsters, NoiseRefloodsASectorReachedMoreLoudly)
{
	// Four rooms in a square; the line between 0 and 1 blocks sound, but 0-2-3-1 is open, so
	// room 1 ends up reached without a block whichever way the flood went first.
	Load(RoomGrid(2, 2, 256));
	GridLineBetween(0, 1)->flags |= ML_SOUNDBLOCK;
	GridLineBetween(2, 3)->flags |= ML_SOUNDBLOCK;
	AActor *shooter = Make("Walker", 128, 128);
	P_NoiseAlert(shooter, shooter);
	EXPECT_EQ(sectors[0].soundtraversed, 1);
	EXPECT_EQ(sectors[2].soundtraversed, 1);
	EXPECT_EQ(sectors[1].soundtraversed, 2);
	EXPECT_EQ(sectors[3].soundtraversed, 2);
	GridLineBetween(2, 3)->flags &= ~ML_SOUNDBLOCK;
	P_NoiseAlert(shooter, shooter);
	EXPECT_EQ(sectors[1].soundtraversed, 1);
	EXPECT_EQ(sectors[3].soundtraversed, 1);
	EXPECT_EQ(sectors[1].SoundTarget, shooter);
}

TEST_F(Monsters, NoiseLimitsAndUnhearablePlayers)
{
	Load(RoomGrid(3, 1, 256));
	AActor *body = Player(128, 128);
	AActor *near = Make("Walker", 300, 128);
	AActor *far = Make("Walker", 700, 128);
	P_NoiseAlert(body, body, false, Units(300));
	EXPECT_EQ(near->heardActor, body);
	EXPECT_EQ(far->heardActor, nullptr);
	near->heardActor = nullptr;
	players[0].cheatFlags |= 0x8;	// notarget
	P_NoiseAlert(body, body);
	EXPECT_EQ(near->heardActor, nullptr);
	// No emitter: nothing.
	P_NoiseAlert(body, nullptr);
}

// A long chain of rooms: the flood walks it without deep recursion.
TEST_F(Monsters, NoiseCrossesAManyRoomMap)
{
	Load(RoomGrid(120, 1, 64));
	AActor *shooter = Make("Walker", 32, 32);
	AActor *last = Make("Walker", 119 * 64 + 32, 32);
	P_NoiseAlert(shooter, shooter);
	EXPECT_EQ(last->heardActor, shooter);
}

TEST_F(Monsters, MeleeReach)
{
	Load(RoomGrid(1, 1, 512));
	struct Case { const char *name; double dx, dz; bool novertical, goal, friendly; bool reach; };
	const Case cases[] = {
		{ "inside the reach", 59, 0, false, false, false, true },	// 44 + the target's radius 16
		{ "at the edge", 60, 0, false, false, false, false },
		{ "above the head", 30, 60, false, false, false, false },
		{ "above, no vertical limit", 30, 60, true, false, false, true },
		{ "a goal high up", 30, 60, false, true, false, true },
		{ "a friend", 30, 0, false, false, true, false },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make("Grunt", 200, 256);
		AActor *target = Make("Grunt", 200 + c.dx, 256, c.dz);
		target->flags |= MF_NOGRAVITY;
		mo->target = target;
		if (c.novertical) mo->flags5 |= MF5_NOVERTICALMELEERANGE;
		if (c.goal) mo->goal = target;
		if (c.friendly)
		{
			mo->flags |= MF_FRIENDLY;
			target->flags |= MF_FRIENDLY;
		}
		EXPECT_EQ(mo->CheckMeleeRange(), c.reach) << c.name;
		mo->Destroy();
		target->Destroy();
	}
	AActor *alone = Make("Grunt", 100, 100);
	EXPECT_FALSE(alone->CheckMeleeRange());
}

// The chase picks melee when the target is within reach, a missile farther away, and neither when
// range limits forbid it.
TEST_F(Monsters, MeleeOrMissileByRange)
{
	Load(RoomGrid(1, 1, 1024));
	struct Case
	{
		const char *name;
		double dist;
		const char *cls;
		double maxtargetrange, meleethreshold;
		int reactiontime;
		const char *expect;		// the state's frame letter: B melee, C missile, A still chasing
	};
	const Case cases[] = {
		{ "in reach", 50, "Grunt", 0, 0, 0, "B" },
		{ "beyond reach", 200, "Grunt", 0, 0, 0, "C" },
		{ "beyond the range limit", 600, "Grunt", 500, 0, 0, "A" },
		{ "inside the melee threshold", 200, "Grunt", 0, 300, 0, "A" },
		{ "still reacting", 200, "Grunt", 0, 0, 5, "A" },
		{ "no attack states", 50, "Walker", 0, 0, 0, "A" },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make(c.cls, 300, 512);
		AActor *target = Make("Grunt", 300 + c.dist, 512);
		mo->target = target;
		mo->SetState(mo->SeeState, true);
		mo->moveStepsLeft = 0;
		mo->reactiontime = c.reactiontime + 1;	// the chase counts it down first
		mo->maxtargetrange = Units(c.maxtargetrange);
		mo->meleethreshold = Units(c.meleethreshold);
		A_Chase(mo);
		EXPECT_EQ(char('A' + mo->frame), c.expect[0]) << c.name;
		mo->Destroy();
		target->Destroy();
	}
}

TEST_F(Monsters, MissileRangeAfterBeingHit)
{
	Load(RoomGrid(1, 1, 2048));
	AActor *mo = Make("Grunt", 100, 1024);
	AActor *target = Make("Grunt", 1900, 1024);
	mo->target = target;
	mo->reactiontime = 10;
	EXPECT_FALSE(P_CheckMissileRange(mo));
	mo->flags |= MF_JUSTHIT;
	EXPECT_TRUE(P_CheckMissileRange(mo));
	EXPECT_FALSE(mo->flags & MF_JUSTHIT);
}

TEST_F(Monsters, LookingForThePlayer)
{
	struct Case
	{
		const char *name;
		double px, py;
		int angle;
		bool allaround;
		bool notarget;
		bool sees;
	};
	const Case cases[] = {
		{ "in front", 400, 256, 0, false, false, true },
		{ "behind", 100, 256, 0, false, false, false },
		{ "behind but very near", 210, 256, 0, false, false, true },
		{ "behind, looking all around", 100, 256, 0, true, false, true },
		{ "in front with notarget", 400, 256, 0, false, true, false },
	};
	for (const Case &c : cases)
	{
		Load(RoomGrid(1, 1, 512));
		ResetPlayers();
		AActor *body = Player(c.px, c.py);
		if (c.notarget) players[0].cheatFlags |= 0x8;
		AActor *mo = Make("Grunt", 256, 256, 0, c.angle);
		if (c.allaround) mo->flags4 |= MF4_LOOKALLAROUND;
		A_Look(mo);
		EXPECT_EQ(mo->target == body, c.sees) << c.name;
		// A sighting leaves the Spawn states (for the near one straight on into a melee attack).
		EXPECT_EQ(mo->state != mo->SpawnState, c.sees) << c.name;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
}

// A player beyond a raised middle room cannot be seen but is heard; an ambushing monster waits for
// sight.
TEST_F(Monsters, HeardTargetsAndAmbush)
{
	struct Case { const char *name; bool noise, ambush, chases; };
	const Case cases[] = {
		{ "quiet", false, false, false },
		{ "heard", true, false, true },
		{ "heard from ambush", true, true, false },
	};
	for (const Case &c : cases)
	{
		Load(RoomGrid(3, 1, 256));
		ResetPlayers();
		SetFlatHeights(1, 100, 128);
		AActor *body = Player(640, 128);
		AActor *mo = Make("Grunt", 128, 128, 0, 0);
		if (c.ambush) mo->flags |= MF_AMBUSH;
		if (c.noise) P_NoiseAlert(body, body);
		A_Look(mo);
		EXPECT_EQ(mo->state == mo->SeeState, c.chases) << c.name;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
}

TEST_F(Monsters, FacingWithATurnLimit)
{
	Load(RoomGrid(1, 1, 512));
	AActor *mo = Make("Grunt", 256, 256, 0, 0);
	// A target 30 degrees to the left.
	double rad = 30 * M_PI / 180;
	AActor *target = Make("Grunt", 256 + 100 * cos(rad), 256 + 100 * sin(rad));
	angle_t want = mo->AngleTo(target);
	angle_t limit = 10 * ANGLE_1;
	A_Face(mo, target, limit);
	EXPECT_EQ(mo->angle, limit);
	A_Face(mo, target, limit);
	EXPECT_EQ(mo->angle, 2 * limit);
	A_Face(mo, target, limit);
	EXPECT_EQ(mo->angle, want);
	A_Face(mo, target, limit);
	EXPECT_EQ(mo->angle, want);

	// The default pitch limit leaves the pitch alone; 0 snaps it.
	AActor *above = Make("Grunt", 256, 256, 100);
	above->flags |= MF_NOGRAVITY;
	above->SetOrigin(mo->x, mo->y, Units(100));
	mo->pitch = 123;
	A_Face(mo, above);
	EXPECT_EQ(mo->pitch, 123);
	A_Face(mo, above, 0, 0);
	EXPECT_EQ(angle_t(mo->pitch), 0x40000000u);
	// A limit of a half turn, the largest that turns the pitch, lets it reach any pitch at once.
	mo->pitch = 0;
	A_Face(mo, above, 0, ANGLE_180);
	EXPECT_EQ(angle_t(mo->pitch), 0x40000000u);
	mo->pitch = 0;
	A_Face(mo, above, 0, ANGLE_1);
	EXPECT_EQ(mo->pitch, int(ANGLE_1));
}

TEST_F(Monsters, ShadowTargetsSpoilTheAim)
{
	Load(RoomGrid(1, 1, 512));
	AActor *mo = Make("Grunt", 100, 256);
	AActor *target = Make("Grunt", 400, 256);
	target->flags |= MF_SHADOW;
	int spoiled = 0;
	for (int i = 0; i < 20; i++)
	{
		A_Face(mo, target);
		spoiled += mo->angle != 0;
		// With an offset the spread is not applied.
		A_Face(mo, target, 0, ANGLE_270, ANGLE_1);
		EXPECT_EQ(mo->angle, ANGLE_1);
	}
	EXPECT_GT(spoiled, 10);
}

// The same chase from the same start ends the same way, and gets the monster to its target.
TEST_F(Monsters, ChaseRunsAreRepeatable)
{
	struct Result { fixed_t x, y; angle_t angle; int movedir; };
	auto run = [this]() {
		MapBuilder map = RoomGrid(3, 3, 256);
		Load(map);
		ResetPlayers();
		FRandom::StaticClearRandom();
		AActor *body = Player(700, 700);
		std::vector<AActor *> chasers;
		for (int i = 0; i < 4; i++)
		{
			AActor *mo = Make("Walker", 60 + 40 * i, 60 + 30 * i);
			mo->target = body;
			mo->SetState(mo->SeeState);
			chasers.push_back(mo);
		}
		for (int tic = 0; tic < 350; tic++)
		{
			for (AActor *mo : chasers) mo->Tick();
		}
		std::vector<Result> out;
		for (AActor *mo : chasers) out.push_back(Result{ mo->x, mo->y, mo->angle, mo->movedir });
		DThinker::DestroyAllThinkers();
		room.reset();
		return out;
	};
	std::vector<Result> first = run();
	std::vector<Result> second = run();
	ASSERT_EQ(first.size(), second.size());
	for (size_t i = 0; i < first.size(); i++)
	{
		EXPECT_EQ(first[i].x, second[i].x) << i;
		EXPECT_EQ(first[i].y, second[i].y) << i;
		EXPECT_EQ(first[i].angle, second[i].angle) << i;
		EXPECT_EQ(first[i].movedir, second[i].movedir) << i;
		// Each got well on its way across the map.
		EXPECT_LT(P_AproxDistance(Units(700) - first[i].x, Units(700) - first[i].y), Units(500)) << i;
	}
}

TEST_F(Monsters, ActionsAreDeclaredForDefinitions)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ std::string(MonsterDefinitions) +
		"actor Everything : Grunt { states {\n"
		" Spawn:\n"
		"  TROO A 1 A_LookEx(LOOK_NOSOUND | LOOK_NOJUMP, 0, 512, 0, 90, \"See\")\n"
		"  TROO A 1 A_Look2\n"
		"  TROO A 1 A_Wander\n"
		"  TROO A 1 A_ClearLastHeard\n"
		"  TROO A 1 A_Chase(\"Melee\", \"Missile\", CHASE_FAST | CHASE_RESURRECT)\n"
		"  TROO A 1 A_Chase\n"
		"  TROO A 1 A_FastChase\n"
		"  TROO A 1 A_VileChase\n"
		"  TROO A 1 A_ExtChase(1, 0)\n"
		"  TROO A 1 A_FaceTarget(10, 270, 0, 0, FACE_MIDDLE)\n"
		"  TROO A 1 A_FaceMaster\n"
		"  TROO A 1 A_FaceTracer\n"
		"  TROO A 1 A_MonsterRail\n"
		"  TROO A 1 A_Scream\n"
		"  TROO A 1 A_XScream\n"
		"  TROO A 1 A_ActiveSound\n"
		"  TROO A 1 A_Pain\n"
		"  TROO A 1 A_ClassBossHealth\n"
		"  TROO A 1 A_ScreamAndUnblock\n"
		"  TROO A 1 A_ActiveAndUnblock\n"
		"  TROO A 1 A_Detonate\n"
		"  TROO A 1 A_BossDeath\n"
		"  TROO A 1 A_Die\n"
		"  loop\n"
		" }\n}\n" });
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	Load(RoomGrid(1, 1, 512));
	AActor *mo = Make("Everything", 256, 256);
	for (int i = 0; i < 40 && !(mo->ObjectFlags & OF_EuthanizeMe); i++)
	{
		mo->Tick();
	}
}

// The idle fidgeting enters the states one to three places after Spawn. A class laid out for it
// visits all three; one whose Spawn sequence is its only state stays inside its own states.
TEST_F(Monsters, IdleFidgetingStaysInTheClassStates)
{
	LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ std::string(MonsterDefinitions) +
		"actor Fidgeter : Walker { states {\n"
		" Spawn:\n  TROO A 1 A_Look2\n  loop\n  TROO B 1\n  goto Spawn\n  TROO C 1\n  goto Spawn\n"
		"  TROO D 1\n  goto Spawn\n"
		" }\n}\n"
		"actor ShortFidgeter { +ISMONSTER +SHOOTABLE health 50 states {\n"
		" Spawn:\n  TROO A 1 A_Look2\n  loop\n"
		" }\n}\n" });
	ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	struct Case { const char *cls; int visits; };
	const Case cases[] = { { "Fidgeter", 4 }, { "ShortFidgeter", 1 } };
	for (const Case &c : cases)
	{
		Load(RoomGrid(1, 1, 512));
		AActor *mo = Make(c.cls, 256, 256);
		const FActorInfo *info = mo->GetClass()->ActorInfo;
		bool visited[4] = {};
		for (int i = 0; i < 400; i++)
		{
			mo->Tick();
			ASSERT_TRUE(info->OwnsState(mo->state)) << c.cls << " at tic " << i;
			ptrdiff_t offset = mo->state - mo->SpawnState;
			if (offset >= 0 && offset < 4) visited[offset] = true;
		}
		int visits = 0;
		for (bool v : visited) visits += v;
		EXPECT_EQ(visits, c.visits) << c.cls;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
}

TEST_F(Monsters, InterpolationSettingFromTheConsole)
{
	RunConsole("nomonsterinterpolation 1");
	EXPECT_TRUE(*nomonsterinterpolation);
	Load(RoomGrid(1, 1, 512));
	AActor *mo = Make("Walker", 256, 256);
	mo->TicStartX = 0;
	mo->movedir = DIR_EAST;
	P_Move(mo);
	EXPECT_EQ(mo->TicStartX, mo->x);
	RunConsole("nomonsterinterpolation 0");
	EXPECT_FALSE(*nomonsterinterpolation);
}

TEST_F(Monsters, SinkingAndRising)
{
	Load(RoomGrid(1, 1, 512));
	AActor *mo = Make("Walker", 256, 256);
	mo->floorclip = 0;
	int calls = 0;
	while (!A_SinkMobj(mo, Units(20))) calls++;
	EXPECT_EQ(calls, 3);	// 56 units at 20 a call
	EXPECT_EQ(mo->floorclip, Units(60));
	calls = 0;
	while (!A_RaiseMobj(mo, Units(25))) calls++;
	EXPECT_EQ(calls, 2);
	EXPECT_EQ(mo->floorclip, 0);
}

// A monster that can use lines, blocked by a closed door with a use special, opens it and counts
// the step as made about 203 times in 256; without the right, or with NOTRIGGER, it never does.
TEST_F(Monsters, BlockedByADoorItCanUse)
{
	Load(RoomGrid(2, 1, 256));
	SetFlatHeights(1, 0, 0);
	line_t *door = GridLineBetween(0, 1);
	door->special = 250;
	door->activation = SPAC_Use | SPAC_MUse;	// a line that monsters may use
	door->flags |= ML_REPEAT_SPECIAL;
	lnSpecFunc saved = LineSpecials[250];
	LineSpecials[250] = CountingDoor;
	struct Case { const char *name; bool canuse, notrigger; double low, high; };
	const Case cases[] = {
		{ "can use", true, false, 0.7, 0.88 },
		{ "cannot use", false, false, 0, 0 },
		{ "no trigger", true, true, 0, 0 },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make("Walker", 238, 128);
		if (c.canuse) mo->flags4 |= MF4_CANUSEWALLS;
		if (c.notrigger) mo->flags6 |= MF6_NOTRIGGER;
		DoorCalls = 0;
		int made = 0;
		const int tries = 1000;
		for (int i = 0; i < tries; i++)
		{
			mo->movedir = DIR_EAST;
			made += P_Move(mo);
			EXPECT_EQ(mo->x, Units(238)) << c.name;
			EXPECT_EQ(mo->movedir, DIR_NONE) << c.name;
		}
		EXPECT_EQ(DoorCalls, c.canuse && !c.notrigger ? tries : 0) << c.name;
		EXPECT_GE(made, int(c.low * tries)) << c.name;
		EXPECT_LE(made, int(c.high * tries)) << c.name;
		mo->Destroy();
	}
	LineSpecials[250] = saved;
}

// At the edge of a drop deeper than it may step down, a monster turns away from it for one step.
TEST_F(Monsters, BacksAwayFromADrop)
{
	Load(TwoRooms(-64));
	AActor *mo = Make("Walker", 250, 128);
	P_FindFloorCeiling(mo);
	AActor *target = Make("Walker", 450, 128, -64);
	mo->target = target;
	mo->movedir = DIR_NONE;
	ASSERT_GT(mo->floorz - mo->dropoffFloorZ, mo->MaxDropOffHeight);
	P_NewChaseDir(mo);
	EXPECT_EQ(mo->movedir, DIR_WEST);
	EXPECT_EQ(mo->moveStepsLeft, 1);
	EXPECT_FALSE(mo->flags5 & MF5_AVOIDINGLEDGE);
}

TEST_F(Monsters, PatrolPointHoldsTheMonster)
{
	Load(RoomGrid(1, 1, 512));
	AActor *point = Make("PatrolPoint", 400, 256);
	point->tid = 5;
	point->AddToHash();
	AActor *mo = Make("Grunt", 100, 256);
	mo->special = 229;	// Thing_SetGoal
	mo->args[0] = 0;
	mo->args[1] = 5;
	mo->args[2] = 3;
	level.maptime = 100;
	A_Look(mo);
	EXPECT_EQ(mo->goal, point);
	EXPECT_EQ(mo->special, 0);
	EXPECT_EQ(mo->reactiontime, 100 + 3 * 35);
	EXPECT_EQ(mo->target, nullptr);
	EXPECT_EQ(mo->state, mo->SpawnState);
	level.maptime = 100 + 3 * 35;
	A_Look(mo);
	EXPECT_EQ(mo->target, point);
	EXPECT_NE(mo->state, mo->SpawnState);

	// Reaching the last point: the monster takes the point's angle and stops patrolling.
	point->angle = ANGLE_90;
	mo->SetOrigin(point->x - Units(30), point->y, 0);
	mo->flags &= ~MF_JUSTATTACKED;
	A_Chase(mo);
	EXPECT_EQ(mo->goal, nullptr);
	EXPECT_EQ(mo->target, nullptr);
	EXPECT_EQ(mo->angle, ANGLE_90);
	level.maptime = 0;
}

// A patrol special that removes the monster ends its part there: the specials after it do not
// run, its goal stays, and it does not go idle at the point.
TEST_F(Monsters, APatrolSpecialThatRemovesTheMonsterEndsItsPatrol)
{
	Load(RoomGrid(1, 1, 512));
	SpecialRecorder recorder;
	AActor *later = Make("PatrolSpecial", 400, 300);
	later->tid = 5;
	later->special = SpecialRecorder::Special;
	later->args[0] = 1;
	later->AddToHash();
	AActor *remover = Make("PatrolSpecial", 400, 300);
	remover->tid = 5;
	remover->special = 132;	// Thing_Remove, of the activator
	remover->AddToHash();
	AActor *point = Make("PatrolPoint", 400, 256);
	point->tid = 5;
	point->args[0] = 6;
	point->AddToHash();
	AActor *next = Make("PatrolPoint", 100, 256);
	next->tid = 6;
	next->args[1] = 2;	// wait there
	next->AddToHash();
	AActor *mo = Make("Grunt", 370, 256);
	mo->state = mo->SeeState;	// mid-chase, without running the state's action
	mo->goal = point;
	mo->target = point;
	A_Chase(mo);
	EXPECT_TRUE(mo->ObjectFlags & OF_EuthanizeMe);
	EXPECT_TRUE(SpecialRecorder::Names().empty());
	EXPECT_EQ(mo->goal, point);
	EXPECT_EQ(mo->state, mo->SeeState);
}

TEST_F(Monsters, RaisingACorpseInFront)
{
	struct Case { const char *name; int movedir; double corpsex; bool blocked; bool raised; };
	const Case cases[] = {
		{ "ahead", DIR_EAST, 290, false, true },
		{ "standing still", DIR_NONE, 290, false, false },
		{ "behind", DIR_EAST, 180, false, false },
		{ "no room to stand", DIR_EAST, 290, true, false },
	};
	for (const Case &c : cases)
	{
		Load(RoomGrid(1, 1, 512));
		AActor *healer = Make("Healer", 256, 256);
		healer->movedir = BYTE(c.movedir);
		AActor *corpse = Make("Corpse", c.corpsex, 256);
		corpse->SetState(corpse->FindState(NAME_Death));
		corpse->health = 0;
		corpse->flags = (corpse->flags & ~(MF_SOLID | MF_SHOOTABLE)) | MF_CORPSE;
		corpse->height = Units(16);
		if (c.blocked) Make("Grunt", c.corpsex + 20, 256);
		EXPECT_EQ(P_CheckForResurrection(healer, false), c.raised) << c.name;
		if (c.raised)
		{
			EXPECT_EQ(healer->state, healer->FindState(NAME_Heal)) << c.name;
			EXPECT_EQ(corpse->health, 50) << c.name;
			EXPECT_EQ(corpse->height, Units(56)) << c.name;
			EXPECT_EQ(corpse->state, corpse->FindState(NAME_Raise)) << c.name;
			EXPECT_EQ(healer->angle, 0u) << c.name;
		}
		else
		{
			EXPECT_EQ(corpse->health, 0) << c.name;
		}
		DThinker::DestroyAllThinkers();
		room.reset();
	}
}

TEST_F(Monsters, ChaseTimingAndStandingStill)
{
	Load(RoomGrid(1, 1, 1024));
	// Under the fast-monsters skill a chase state loses half its tics, down to 3.
	TArray<FSkillInfo> saved = AllSkills;
	AllSkills.Clear();
	AllSkills.Push(FSkillInfo());
	AllSkills[0].FastMonsters = true;
	struct Case { int tics, after; };
	const Case cases[] = { { 10, 5 }, { 5, 3 }, { 3, 3 }, { 1, 1 } };
	AActor *target = Make("Grunt", 900, 512);
	for (const Case &c : cases)
	{
		AActor *mo = Make("Walker", 300, 512);
		mo->target = target;
		mo->tics = c.tics;
		A_DoChase(mo, false, nullptr, nullptr, false, true, true);
		EXPECT_EQ(mo->tics, c.after) << c.tics;
		mo->Destroy();
	}
	AllSkills = saved;

	// Told not to move, a monster turns but stays put while its step count runs down.
	AActor *mo = Make("Walker", 300, 512);
	mo->target = target;
	mo->movedir = DIR_NORTH;
	mo->moveStepsLeft = 3;
	for (int i = 0; i < 6; i++)
	{
		A_DoChase(mo, false, nullptr, nullptr, false, false, true);
		EXPECT_EQ(mo->x, Units(300));
		EXPECT_EQ(mo->y, Units(512));
	}
	EXPECT_EQ(mo->moveStepsLeft, 0);
	EXPECT_EQ(mo->angle, ANGLE_90);
}

TEST_F(Monsters, NoAttackRightAfterAMissile)
{
	Load(RoomGrid(1, 1, 1024));
	AActor *mo = Make("Grunt", 300, 512);
	AActor *target = Make("Grunt", 500, 512);
	mo->target = target;
	mo->SetState(mo->SeeState, true);
	mo->moveStepsLeft = 0;
	mo->reactiontime = 0;
	A_Chase(mo);
	EXPECT_EQ(mo->frame, 'C' - 'A');
	EXPECT_TRUE(mo->flags & MF_JUSTATTACKED);
	mo->SetState(mo->SeeState, true);
	mo->moveStepsLeft = 0;
	A_Chase(mo);
	EXPECT_EQ(mo->frame, 0);
	EXPECT_FALSE(mo->flags & MF_JUSTATTACKED);
}

TEST_F(Monsters, HatedThingIdsAndFriendlyHunters)
{
	Load(RoomGrid(2, 2, 256));
	AActor *hater = Make("Grunt", 100, 100, 0, 45);
	AActor *victim = Make("Walker", 400, 400);
	victim->tid = 7;
	victim->AddToHash();
	hater->TIDtoHate = 7;
	EXPECT_TRUE(P_LookForPlayers(hater, true, nullptr));
	EXPECT_EQ(hater->target, victim);

	// A friendly monster finds a hostile one and leaves its fellow friends alone.
	AActor *friendly = Make("Grunt", 400, 100, 0, 90);
	friendly->flags |= MF_FRIENDLY;
	AActor *pal = Make("Grunt", 400, 200);
	pal->flags |= MF_FRIENDLY;
	EXPECT_TRUE(P_LookForEnemies(friendly, true, nullptr));
	EXPECT_NE(friendly->target, pal);
	EXPECT_TRUE(friendly->target == hater || friendly->target == victim);
}

TEST_F(Monsters, LookingWithParameters)
{
	struct Case
	{
		const char *name;
		double px;
		double fov;
		double mindist, maxdist;
		int flags;
		bool sees, jumps;
	};
	const Case cases[] = {
		{ "behind, default view", 100, 0, 0, 0, 0, false, false },
		{ "behind, all around", 100, 360, 0, 0, 0, true, true },
		{ "in front, narrow view", 400, 10, 0, 0, 0, true, true },
		{ "too far", 400, 0, 0, 100, 0, false, false },
		{ "too near", 400, 0, 200, 0, 0, false, false },
		{ "no sight search", 400, 0, 0, 0, LOOK_NOSIGHT, false, false },
		{ "no jump", 400, 0, 0, 0, LOOK_NOJUMP, true, false },
	};
	for (const Case &c : cases)
	{
		Load(RoomGrid(1, 1, 512));
		ResetPlayers();
		AActor *body = Player(c.px, 256);
		AActor *mo = Make("Walker", 256, 256, 0, 0);
		A_LookEx(mo, c.flags, Units(c.mindist), Units(c.maxdist), 0, c.fov, nullptr);
		EXPECT_EQ(mo->target == body, c.sees) << c.name;
		EXPECT_EQ(mo->state == mo->SeeState, c.jumps) << c.name;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
}

// The nearer the target, the likelier the shot, but never less likely than the class's minimum
// chance (scaled by the skill's aggressiveness) allows.
TEST_F(Monsters, MissileChanceByDistance)
{
	TArray<FSkillInfo> saved = AllSkills;
	AllSkills.Clear();
	AllSkills.Push(FSkillInfo());
	Load(RoomGrid(1, 1, 512));
	struct Case { const char *name; double dist; bool more; double low, high; };
	const Case cases[] = {
		{ "near", 10, false, 0.93, 0.99 },			// fires when the draw is at least 10
		{ "far", 1000, false, 0.17, 0.27 },			// capped by the chance of 200: 56 in 256
		{ "far, missile-happy", 300, true, 0.34, 0.46 },	// 150: 106 in 256
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make("Walker", 100, 100);
		mo->minmissilechance = 200;
		if (c.more) mo->flags4 |= MF4_MISSILEMORE;
		int shots = 0;
		for (int i = 0; i < 2000; i++)
		{
			shots += mo->SuggestMissileAttack(Units(c.dist));
		}
		EXPECT_GE(shots, int(c.low * 2000)) << c.name;
		EXPECT_LE(shots, int(c.high * 2000)) << c.name;
		mo->Destroy();
	}
	AllSkills = saved;
}

// A monster that avoids melee backs away from a near attacker without missiles, and keeps its
// sidestep for as many steps as it dodges.
TEST_F(Monsters, AvoidingMeleeAttackers)
{
	Load(RoomGrid(1, 1, 512));
	struct Case { const char *name; const char *attacker; double dist; bool avoid; int dir; };
	const Case cases[] = {
		{ "melee attacker near", "Walker", 100, true, DIR_WEST },
		{ "melee attacker far", "Walker", 130, true, DIR_EAST },
		{ "attacker with missiles", "Grunt", 100, true, DIR_EAST },
		{ "no avoiding", "Walker", 100, false, DIR_EAST },
	};
	for (const Case &c : cases)
	{
		AActor *mo = Make("Walker", 256, 256);
		AActor *target = Make(c.attacker, 256 + c.dist, 256);
		mo->target = target;
		mo->movedir = DIR_NONE;
		if (c.avoid) mo->flags3 |= MF3_AVOIDMELEE;
		P_NewChaseDir(mo);
		EXPECT_EQ(mo->movedir, c.dir) << c.name;
		if (mo->strafeStepsLeft != 0)
		{
			EXPECT_EQ(mo->moveStepsLeft, mo->strafeStepsLeft) << c.name;
		}
		mo->Destroy();
		target->Destroy();
	}
}

// A lone player who is dead leaves the monsters of the second and third games to fight each other;
// those of the first game stay put.
TEST_F(Monsters, MonstersTurnOnEachOtherOnceThePlayerIsDead)
{
	struct Case { const char *name; uint32_t game; bool infight; };
	const Case cases[] = {
		{ "second game", GAME_Umbrane, true },
		{ "first game", GAME_Tolm, false },
	};
	uint32_t savedgame = gameinfo.gametype;
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.game;
		Load(RoomGrid(1, 1, 512));
		ResetPlayers();
		AActor *body = Player(256, 100);
		players[0].health = 0;
		body->health = 0;
		AActor *mo = Make("Walker", 100, 300, 0, 0);
		AActor *other = Make("Grunt", 400, 300);
		AActor *kin = Make("Walker", 150, 300);
		(void)kin;
		EXPECT_EQ(P_LookForPlayers(mo, false, nullptr), c.infight) << c.name;
		EXPECT_EQ(mo->target == other, c.infight) << c.name;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	gameinfo.gametype = savedgame;
}

// A shadowy player who stands still far away is never noticed; moving (or near) it is noticed now
// and then.
TEST_F(Monsters, ShadowyPlayersSneakPast)
{
	struct Case { const char *name; double dist; double speed; bool seeinvisible; int low, high; };
	const Case cases[] = {
		{ "still and far", 300, 0, false, 0, 0 },
		{ "moving", 300, 6, false, 60, 200 },
		{ "still and near", 100, 0, false, 60, 200 },
		{ "seen through", 300, 0, true, 1000, 1000 },
	};
	for (const Case &c : cases)
	{
		Load(RoomGrid(1, 1, 1024));
		ResetPlayers();
		AActor *body = Player(100 + c.dist, 512);
		body->flags |= MF_SHADOW;
		body->velx = Units(c.speed);
		AActor *mo = Make("Walker", 100, 512, 0, 0);
		if (c.seeinvisible) mo->flags6 |= MF6_SEEINVISIBLE;
		int noticed = 0;
		for (int i = 0; i < 1000; i++)
		{
			mo->target = nullptr;
			noticed += P_LookForPlayers(mo, false, nullptr) && mo->target == body;
		}
		EXPECT_GE(noticed, c.low) << c.name;
		EXPECT_LE(noticed, c.high) << c.name;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
}

// A chasing monster's active sound waits until nothing plays on its voice: it never cuts off a
// pain or sight sound, nor restarts itself.
TEST(ChaseSounds, TheActiveSoundNeverCutsOffTheVoice)
{
	FRandom::StaticClearRandom();
	SoundLevel snd(ResourcesPath(), { "DSACT", "DSPAIN" }, "grunt/active dsact\ngrunt/pain dspain\n");
	ASSERT_TRUE(snd.ok) << snd.error;
	AActor *mo = snd.level->PlaceBody(0);
	AActor *target = snd.level->PlaceBody(1);
	mo->ActiveSound = FSoundID(S_FindSound("grunt/active"));
	mo->target = target;
	S_Sound(mo, CHAN_VOICE, "grunt/pain", 1, ATTN_NORM);
	size_t before = snd.out->calls.size();
	for (int i = 0; i < 1000; i++)
	{
		A_DoChase(mo, false, nullptr, nullptr, true, false, true);
	}
	std::vector<std::string> started;
	for (size_t i = before; i < snd.out->calls.size(); i++)
	{
		const RecordedCall &call = snd.out->calls[i];
		if (call.op.compare(0, 10, "StartSound") == 0) started.push_back(snd.Played(call));
	}
	EXPECT_TRUE(started.empty()) << started.size() << " sounds started over the pain sound";
}

// A player cries with the player sounds by health; a morphed one with the pain sound of the
// creature it became.
TEST(ChaseSounds, AMorphedPlayerCriesAsItsBody)
{
	FRandom::StaticClearRandom();
	SoundLevel snd(ResourcesPath(), { "DSP100", "DSMPAIN" },
		"$playersound player male *pain100 dsp100\nmonster/pain dsmpain\n");
	ASSERT_TRUE(snd.ok) << snd.error;
	AActor *body = snd.level->PlaceBody(0, "PlayerBody");
	ASSERT_NE(body, nullptr);
	body->player = &players[0];
	players[0].mo = static_cast<APlayerPawn *>(body);
	body->PainSound = FSoundID(S_FindSound("monster/pain"));
	body->health = 100;
	struct Case { int morphTimer; const char *played; };
	const Case cases[] = { { 0, "DSP100" }, { 35, "DSMPAIN" } };
	for (const Case &c : cases)
	{
		players[0].morphTimer = c.morphTimer;
		size_t before = snd.out->calls.size();
		A_Pain(body);
		std::string played;
		for (size_t i = before; i < snd.out->calls.size(); i++)
		{
			if (snd.out->calls[i].op.compare(0, 10, "StartSound") == 0) played = snd.Played(snd.out->calls[i]);
		}
		EXPECT_EQ(played, c.played) << c.morphTimer;
	}
	players[0].morphTimer = 0;
	players[0].mo = nullptr;
	body->player = nullptr;
}

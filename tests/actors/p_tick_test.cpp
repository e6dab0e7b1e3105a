// The play ticker and the actor think step: when play pauses, the order in which thinkers run,
// what one tic does to an actor, and that a run of tics is the same every time.

#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "compatibility.h"
#include "gamedef.h"
#include "c_console.h"
#include "d_main.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "m_random.h"
#include "menu.h"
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
#include "a_sectoraction.h"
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
#include "p_tick.h"
#include "r_defs.h"
#include "r_state.h"
#include "thingdef.h"

using namespace testsupport;

static std::vector<AActor *> TickLog;
DEFINE_ACTION_FUNCTION(AActor, A_TickTestLog)
{
	TickLog.push_back(self);
}

// Puts every global the pause rule reads back to a running single-player level.
static void RunningLevel()
{
	netgame = false;
	gamestate = GS_LEVEL;
	wipegamestate = GS_LEVEL;
	menuactive = MENU_Off;
	ConsoleState = c_up;
	demoplayback = demorecording = false;
	paused = 0;
	players[consoleplayer].viewZ = 40 * FRACUNIT;
	bglobal = FPelvarMaster();
}

TEST(PlayTickerPause, MenusAndTheConsolePauseOnlySinglePlayerPlay)
{
	struct Case
	{
		const char *name;
		bool net, title, demo, firsttic, wipe;
		EMenuState menu;
		constate_e console;
		bool paused;
	};
	const Case cases[] = {
		{ "nothing open", false, false, false, false, false, MENU_Off, c_up, false },
		{ "menu", false, false, false, false, false, MENU_On, c_up, true },
		{ "menu waiting for a key", false, false, false, false, false, MENU_WaitKey, c_up, true },
		{ "menu that does not pause", false, false, false, false, false, MENU_OnNoPause, c_up, false },
		{ "console down", false, false, false, false, false, MENU_Off, c_down, true },
		{ "console falling", false, false, false, false, false, MENU_Off, c_falling, true },
		{ "console rising", false, false, false, false, false, MENU_Off, c_rising, false },
		{ "network game", true, false, false, false, false, MENU_On, c_up, false },
		{ "title level", false, true, false, false, false, MENU_On, c_up, false },
		{ "demo", false, false, true, false, false, MENU_On, c_up, false },
		{ "before the first tic", false, false, false, true, false, MENU_On, c_up, false },
		{ "wipe pending", false, false, false, false, true, MENU_On, c_up, false },
	};
	for (const Case &c : cases)
	{
		RunningLevel();
		netgame = c.net;
		gamestate = c.title ? GS_TITLELEVEL : GS_LEVEL;
		wipegamestate = gamestate;
		demoplayback = c.demo;
		if (c.firsttic) players[consoleplayer].viewZ = 1;
		if (c.wipe) wipegamestate = int(GS_INTERMISSION);
		menuactive = c.menu;
		ConsoleState = c.console;
		EXPECT_EQ(P_CheckTickerPaused(), c.paused) << c.name;
	}
	RunningLevel();
}

class PlayTicker : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Logger : TickBase { states {\n Spawn:\n  TROO A 1 A_TickTestLog\n  loop\n }\n}\n"
			"actor Blinker { states {\n Spawn:\n  TROO A 3\n  TROO B 2\n  TROO C -1\n  stop\n }\n}\n"
			"actor Starter : TickBase { states {\n Spawn:\n  TROO A 5 nodelay A_TickTestLog\n  loop\n }\n}\n"
			"actor Faller { height 16 radius 8 states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
			"actor Sufferer { +SHOOTABLE health 100 height 56 radius 16 states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
			"actor Spark { +NOINTERACTION states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
			"actor Sneak { +STEALTH renderstyle \"Translucent\" alpha 0 states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
			"actor Dart { +MISSILE +NOGRAVITY damage 3 height 8 radius 4 states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
			"actor Walker : TickBase { +ISMONSTER +COUNTKILL height 56 radius 16 mass 100 states {\n"
			" Spawn:\n  TROO AB 4\n  TROO C 3 A_TickTestLog\n  loop\n }\n}\n" },
			"actor TickBase {\n  action native A_TickTestLog();\n}\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 256));
		ASSERT_TRUE(room->ok);
		level.gravity = 800.f;
		level.time = level.maptime = level.totaltime = 0;
		level.flags2 = 0;
		RunningLevel();
		TickLog.clear();
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
		RunningLevel();
	}
	AActor *Make(const char *cls, int x = 128, int y = 128, int z = 0)
	{
		return AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, z * FRACUNIT, NO_REPLACE);
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(PlayTicker, ThinkersRunInListOrderAndCountersAdvanceOnlyWhenRunning)
{
	AActor *a = Make("Logger");
	AActor *b = Make("Logger", 64);
	AActor *c = Make("Logger", 300);
	P_Ticker();
	EXPECT_EQ(TickLog, (std::vector<AActor *>{ a, b, c }));
	EXPECT_EQ(level.time, 1);
	EXPECT_EQ(level.maptime, 1);
	EXPECT_EQ(level.totaltime, 1);

	paused = 1;
	P_Ticker();
	menuactive = MENU_On;
	paused = 0;
	P_Ticker();
	EXPECT_EQ(level.time, 1);
	EXPECT_EQ(TickLog.size(), 3u);
}

TEST_F(PlayTicker, BotFreezeRequestWaitsForATicDivisibleByFour)
{
	level.time = 5;
	bglobal.freezeBotsPending = true;
	P_Ticker();		// tic 5
	P_Ticker();		// tic 6
	P_Ticker();		// tic 7
	EXPECT_FALSE(bglobal.freezeBots);
	P_Ticker();		// tic 8
	EXPECT_TRUE(bglobal.freezeBots);
	EXPECT_FALSE(bglobal.freezeBotsPending);

	// Frozen: the monster neither animates nor counts down.
	AActor *w = Make("Walker");
	int tics = w->tics;
	P_Ticker();
	EXPECT_EQ(w->tics, tics);
}

TEST_F(PlayTicker, StatesCountDownAndMoveOn)
{
	AActor *b = Make("Blinker");
	FState *first = b->state;
	struct Step { int tics; int stateoffset; int left; };
	const Step steps[] = { { 1, 0, 2 }, { 2, 1, 2 }, { 2, 2, -1 }, { 10, 2, -1 } };
	for (const Step &s : steps)
	{
		for (int i = 0; i < s.tics; i++) P_Ticker();
		EXPECT_EQ(b->state, first + s.stateoffset) << level.time;
		EXPECT_EQ(b->tics, s.left) << level.time;
	}
}

TEST_F(PlayTicker, NoDelayRunsTheFirstActionOnce)
{
	AActor *s = Make("Starter");
	P_Ticker();
	EXPECT_EQ(TickLog, std::vector<AActor *>{ s });
	for (int i = 0; i < 3; i++) P_Ticker();
	EXPECT_EQ(TickLog.size(), 1u);
	P_Ticker();		// the fifth tic: the loop enters the state again and runs the action
	EXPECT_EQ(TickLog.size(), 2u);
}

TEST_F(PlayTicker, AnActorWithoutAStateIsRemoved)
{
	AActor *f = Make("Faller");
	f->state = nullptr;
	std::string out = CaptureConsole([] { P_Ticker(); });
	EXPECT_EQ(out, "Actor of type Faller at (128.000000,128.000000) left without a state\n");
	EXPECT_TRUE(f->ObjectFlags & OF_EuthanizeMe);
}

TEST_F(PlayTicker, GravityPullsActorsDownUntilTheyLand)
{
	AActor *f = Make("Faller", 128, 128, 10);
	P_Ticker();
	EXPECT_EQ(f->velz, -FRACUNIT);
	EXPECT_EQ(f->z, 10 * FRACUNIT);		// moved by the speed it had, then gravity acts
	P_Ticker();
	EXPECT_EQ(f->z, 9 * FRACUNIT);
	for (int i = 0; i < 10; i++) P_Ticker();
	EXPECT_EQ(f->z, 0);
	EXPECT_EQ(f->velz, 0);
}

TEST_F(PlayTicker, NonInteractingActorsMoveByTheirSpeedAlone)
{
	AActor *s = Make("Spark", 100, 100, 40);
	s->velx = 2 * FRACUNIT;
	s->velz = -FRACUNIT;
	for (int i = 0; i < 3; i++) P_Ticker();
	EXPECT_EQ(s->x, 106 * FRACUNIT);
	EXPECT_EQ(s->z, 37 * FRACUNIT);	// no gravity, no floor
	EXPECT_EQ(s->TicStartX, 104 * FRACUNIT);
	EXPECT_TRUE(s->flags & MF_NOBLOCKMAP);
}

TEST_F(PlayTicker, StealthActorsFadeInOverEighteenTics)
{
	AActor *s = Make("Sneak");
	s->fadedir = 1;
	for (int i = 0; i < 17; i++) P_Ticker();
	EXPECT_EQ(s->alpha, 17 * 3744);
	P_Ticker();
	EXPECT_EQ(s->alpha, FRACUNIT);
	EXPECT_EQ(s->fadedir, 0);
}

TEST_F(PlayTicker, MissilesFallingStraightDownAreNudgedOnlyWithDamage)
{
	AActor *d = Make("Dart", 128, 128, 64);
	d->velz = -FRACUNIT;
	P_Ticker();
	EXPECT_EQ(d->velx, 1);
	AActor *harmless = Make("Dart", 128, 128, 64);
	harmless->Damage = 0;
	harmless->velz = -FRACUNIT;
	P_Ticker();
	EXPECT_EQ(harmless->velx, 0);
}

// A scripted run on a generated map: monsters walking, falling and animating for a few hundred
// tics. The world hash must be the same on every run.
static uint32_t RunScriptedWorld(int tics)
{
	FRandom::StaticClearRandom();
	level.time = level.maptime = level.totaltime = 0;
	std::vector<AActor *> actors;
	uint32_t seed = 12345;
	auto next = [&seed] { seed = seed * 1103515245u + 12345u; return int((seed >> 16) & 0x7FFF); };
	for (int i = 0; i < 60; i++)
	{
		fixed_t x = (20 + next() % 984) * FRACUNIT, y = (20 + next() % 984) * FRACUNIT;
		AActor *a = AActor::StaticSpawn(Class("Walker"), x, y, (next() % 64) * FRACUNIT, NO_REPLACE);
		a->velx = (next() % 9 - 4) * FRACUNIT / 2;
		a->vely = (next() % 9 - 4) * FRACUNIT / 2;
		actors.push_back(a);
	}
	for (int i = 0; i < tics; i++) P_Ticker();
	uint32_t hash = 2166136261u;
	auto mix = [&hash](uint32_t v) { hash = (hash ^ v) * 16777619u; };
	for (AActor *a : actors)
	{
		mix(uint32_t(a->x)); mix(uint32_t(a->y)); mix(uint32_t(a->z));
		mix(uint32_t(a->velz)); mix(uint32_t(a->tics)); mix(uint32_t(a->state - a->SpawnState));
	}
	mix(uint32_t(TickLog.size()));
	DThinker::DestroyAllThinkers();
	TickLog.clear();
	return hash;
}

TEST_F(PlayTicker, AScriptedRunEndsInTheSameWorldEveryTime)
{
	room.reset();
	room = std::make_unique<PlayLevel>(RoomGrid(4, 4, 256, [](int sec) {
		MapSector s;
		s.floor = (sec * 8) % 24;
		s.ceiling = 160 + (sec * 16) % 48;
		return s;
	}));
	ASSERT_TRUE(room->ok);
	uint32_t first = RunScriptedWorld(300);
	EXPECT_EQ(RunScriptedWorld(300), first);
	EXPECT_NE(RunScriptedWorld(299), first);
}

// The pushes of the games' current specials and the slide down steep slopes, on two rooms: the
// west room tagged 101, the east room 121.
class ActorTickPushes : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Crate { +SOLID height 32 radius 16 maxstepheight 24 states {\n Spawn:\n  TROO A -1\n  stop\n }\n}\n"
			"actor Hero : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 256, [](int sec) {
			MapSector s;
			s.tag = sec == 0 ? 101 : 121;
			return s;
		}));
		ASSERT_TRUE(room->ok);
		level.gravity = 800.f;
		level.maptime = 0;
		level.flags2 = 0;
		i_compatflags = 0;
		RunningLevel();
	}
	void TearDown() override
	{
		if (players[0].mo != nullptr)
		{
			players[0].mo->player = nullptr;
			players[0].mo = nullptr;
		}
		DThinker::DestroyAllThinkers();
		room.reset();
		RunningLevel();
	}
	AActor *Make(const char *cls, double x, double y)
	{
		return AActor::StaticSpawn(Class(cls), Units(x), Units(y), 0, NO_REPLACE);
	}
	AActor *Body(double x, double y)
	{
		AActor *body = Make("Hero", x, y);
		body->player = &players[0];
		players[0].mo = static_cast<APlayerPawn *>(body);
		return body;
	}
	// Gives sector 0 a plane sloping down to the east with the normal's z part c, at height 0 on
	// the line x = 256, under a ceiling high enough for the steepest slope.
	static void SlopeWest(fixed_t c)
	{
		fixed_t a = fixed_t(lround(sqrt(65536.0 * 65536.0 - double(c) * c)));
		sectors[0].floorplane.set(a, 0, c, -FixedMul(a, 256 * FRACUNIT));
		sectors[0].ceilingplane.set(0, 0, -FRACUNIT, 2048 * FRACUNIT);
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(ActorTickPushes, CurrentSpecialsPushPlayersOnly)
{
	// Each row: the room, its special, and the push of one tic (small pushes, taken as they are).
	struct Case { int sector, special; fixed_t dx, dy; };
	const Case cases[] = {
		{ 0, 201, 0, 0x8000 },		// third game scroll: north, the slowest
		{ 0, 204, 0x8000, 0 },		// its table says west (-1), and x is taken negated
		{ 0, 225, 0x8000, 0 },		// second game current: east
		{ 0, 230, 0, 0x8000 },		// north
		{ 0, 235, 0, -0x8000 },		// south
		{ 0, 118, 43690, 0 },		// fourth game current from tag 101: east at speed 1
		{ 1, 118, 0, 43690 },		// from tag 121: north
		{ 0, 0, 0, 0 },
	};
	for (const Case &c : cases)
	{
		sectors[c.sector].special = short(c.special);
		AActor *body = Body(c.sector * 256 + 128, 128);
		fixed_t x = body->x, y = body->y;
		body->Tick();
		EXPECT_EQ(body->x - x, c.dx) << c.special << " in " << c.sector;
		EXPECT_NEAR(body->y - y, c.dy, 1) << c.special << " in " << c.sector;

		// Anything else stands still on the same floor.
		AActor *crate = Make("Crate", c.sector * 256 + 64, 64);
		fixed_t cx = crate->x, cy = crate->y;
		crate->Tick();
		EXPECT_EQ(crate->x, cx) << c.special;
		EXPECT_EQ(crate->y, cy) << c.special;

		sectors[c.sector].special = 0;
		body->player = nullptr;
		players[0].mo = nullptr;
		body->Destroy();
		crate->Destroy();
	}
}

TEST_F(ActorTickPushes, SolidActorsSlideDownSteepFloors)
{
	// Each row: the slope's normal z part, where the crate stands, whether it is solid, and whether
	// it slides (east, down the slope).
	struct Case { fixed_t c; int x; bool solid, slides; };
	const Case cases[] = {
		{ 30000, 128, true, true },
		{ 40000, 128, true, true },		// steep, and no walkable floor touched
		{ 40000, 248, true, false },	// also touches the flat east room within its step height
		{ 30000, 248, true, true },		// too steep for the walkable floor to help
		{ 50000, 128, true, false },	// not steep
		{ 30000, 128, false, false },
	};
	for (const Case &c : cases)
	{
		SlopeWest(c.c);
		AActor *crate = Make("Crate", c.x, 128);
		if (!c.solid) crate->flags &= ~MF_SOLID;
		crate->floorz = sectors[0].floorplane.ZatPoint(crate->x, crate->y);
		crate->floorSourceSector = &sectors[0];
		crate->SetZ(crate->floorz);
		crate->Tick();
		if (c.slides)
		{
			EXPECT_GT(crate->velx, 0) << c.c << " at " << c.x;
		}
		else
		{
			EXPECT_EQ(crate->velx, 0) << c.c << " at " << c.x;
		}
		EXPECT_EQ(crate->vely, 0);
		crate->Destroy();
	}
}

TEST_F(ActorTickPushes, PushedAndSlidingRunsRepeat)
{
	SlopeWest(30000);
	sectors[1].special = 225;
	std::vector<fixed_t> runs[2];
	for (std::vector<fixed_t> &run : runs)
	{
		FRandom::StaticClearRandom();
		AActor *body = Body(300, 128);
		AActor *crate = Make("Crate", 128, 128);
		crate->floorz = sectors[0].floorplane.ZatPoint(crate->x, crate->y);
		crate->SetZ(crate->floorz);
		for (int i = 0; i < 10; i++)
		{
			P_Ticker();
		}
		run = { body->x, body->y, body->z, crate->x, crate->y, crate->z, crate->velx };
		body->player = nullptr;
		players[0].mo = nullptr;
		DThinker::DestroyAllThinkers();
	}
	EXPECT_EQ(runs[0], runs[1]);
	sectors[1].special = 0;
}

TEST_F(ActorTickPushes, TwoCarryingFloorsOfOnePushMoveAtThePushOfOne)
{
	// Both rooms carry east at a quarter unit a tic; an actor across the line touches both.
	level.Scrolls.Resize(2 * numsectors);
	for (unsigned i = 0; i < level.Scrolls.Size(); i++) level.Scrolls[i] = 0;
	level.Scrolls[0] = level.Scrolls[2] = 0.25f;
	// Each row: the body of a player or not, the compatibility flag that adds pushes up for other
	// actors, and the push of one tic.
	struct Case { bool player, frapscroll; fixed_t dx; };
	const Case cases[] = {
		{ false, false, FRACUNIT / 4 },
		{ false, true, FRACUNIT / 2 },
		{ true, true, FRACUNIT / 4 },
	};
	for (const Case &c : cases)
	{
		i_compatflags = c.frapscroll ? COMPATF_FRAPSCROLL : 0;
		AActor *a = c.player ? Body(256, 128) : Make("Crate", 256, 128);
		fixed_t x = a->x;
		a->Tick();
		EXPECT_EQ(a->x - x, c.dx) << c.player << " " << c.frapscroll;
		if (c.player)
		{
			a->player = nullptr;
			players[0].mo = nullptr;
		}
		a->Destroy();
	}
	i_compatflags = 0;
	level.Scrolls.Clear();
}

TEST_F(ActorTickPushes, FreezesStopEveryoneButWhomTheyServe)
{
	// Each row: the freeze (bots or time), who ticks, and whether its state's tics count down.
	enum Freeze { Bots, Time };
	struct Case { const char *name; Freeze freeze; bool player, timefreezer, notimefreeze, runs; };
	const Case cases[] = {
		{ "monster, bot freeze", Bots, false, false, false, false },
		{ "human, bot freeze", Bots, true, false, false, true },
		{ "monster, time freeze", Time, false, false, false, false },
		{ "player, time freeze", Time, true, false, false, false },
		{ "time freezer, time freeze", Time, true, true, false, true },
		{ "exempt, time freeze", Time, false, false, true, true },
		{ "exempt, bot freeze", Bots, false, false, true, true },
	};
	for (const Case &c : cases)
	{
		AActor *a = c.player ? Body(128, 128) : Make("Crate", 128, 128);
		a->tics = 10;
		if (c.notimefreeze) a->flags5 |= MF5_NOTIMEFREEZE;
		players[0].timeFreezer = c.timefreezer ? 1 : 0;
		bglobal.freezeBots = c.freeze == Bots;
		level.flags2 = c.freeze == Time ? LEVEL2_FROZEN : 0;
		a->Tick();
		EXPECT_EQ(a->tics, c.runs ? 9 : 10) << c.name;
		bglobal.freezeBots = false;
		level.flags2 = 0;
		players[0].timeFreezer = 0;
		if (c.player)
		{
			a->player = nullptr;
			players[0].mo = nullptr;
		}
		a->Destroy();
	}
}

TEST_F(ActorTickPushes, RocketsLeaveHiddenSmokeEveryFourthTic)
{
	// Each row: the trail setting typed at the console, and whether the smoke puffs are shown.
	struct Case { const char *setting; bool shown; };
	const Case cases[] = { { "cl_rockettrails 1", false }, { "cl_rockettrails 2", true }, { "cl_rockettrails 3", true } };
	for (const Case &c : cases)
	{
		RunConsole(c.setting);
		AActor *rocket = Make("Crate", 128, 128);
		// Out of the blockmap the way a flag change does it: unlinked first, so its cell nodes go.
		rocket->UnlinkFromWorld();
		rocket->flags = MF_NOGRAVITY | MF_NOBLOCKMAP;
		rocket->LinkToWorld();
		rocket->SetZ(64 * FRACUNIT);
		rocket->effects = FX_ROCKETTRAIL;
		auto count = [&c] {
			int n = 0;
			TThinkerIterator<AActor> it;
			for (AActor *a; (a = it.Next()) != nullptr;)
			{
				if (a->GetClass() == Class("RocketSmokeTrail"))
				{
					n++;
					EXPECT_EQ(!(a->renderflags & RF_INVISIBLE), c.shown) << c.setting;
				}
			}
			return n;
		};
		const int expected[] = { 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3 };
		for (int tic = 0; tic < 12; tic++)
		{
			rocket->Tick();
			EXPECT_EQ(count(), expected[tic]) << c.setting << ", tic " << tic + 1;
		}
		DThinker::DestroyAllThinkers();
	}
	RunConsole("cl_rockettrails 1");
}

TEST_F(PlayTicker, VisibilityPulseSwingsBetweenAQuarterAndFull)
{
	// Each row: alpha and fade direction before one tic, and after it.
	struct Case { fixed_t alpha; int fadedir; fixed_t after; int afterdir; };
	const Case cases[] = {
		{ 0x8000, 1, 0x8800, 1 }, { FRACUNIT - 0x800, 1, FRACUNIT, -1 }, { 0x8000, -1, 0x7800, -1 },
		{ 0x4800, -1, 0x4000, 1 }, { 0x8000, 0, 0x7800, 0 },
	};
	AActor *f = Make("Faller");
	f->effects = FX_VISIBILITYPULSE;
	for (const Case &c : cases)
	{
		f->alpha = c.alpha;
		f->fadedir = c.fadedir;
		f->Tick();
		EXPECT_EQ(f->alpha, c.after) << "from " << c.alpha << " going " << c.fadedir;
		EXPECT_EQ(f->fadedir, c.afterdir) << "from " << c.alpha << " going " << c.fadedir;
	}
}

TEST_F(PlayTicker, PoisonHitsOnTicsThatAreMultiplesOfItsPeriod)
{
	// Each row: the period the poison was given and the tics on which its two hits land. Only a
	// damaged savegame holds a negative period; it hits once a second, as 0 does.
	struct Case { int period; std::vector<int> hits; };
	const Case cases[] = { { 0, { 0, 35 } }, { 10, { 0, 10 } }, { -1, { 0, 35 } } };
	for (const Case &c : cases)
	{
		level.time = 0;
		AActor *s = Make("Sufferer");
		s->SufferedPoisonDamage = 5;
		s->SufferedPoisonDuration = 2;
		s->SufferedPoisonPeriod = c.period;
		std::vector<int> hits;
		for (int i = 0; i < 80; i++)
		{
			int before = s->health;
			P_Ticker();
			if (s->health != before) hits.push_back(i);
		}
		EXPECT_EQ(hits, c.hits) << "period " << c.period;
		EXPECT_EQ(s->health, 90) << "period " << c.period;
		EXPECT_EQ(s->SufferedPoisonDamage, 0) << "period " << c.period;
		s->Destroy();
	}
}

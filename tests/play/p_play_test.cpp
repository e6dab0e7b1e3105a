// Play as a whole: a player and monsters fighting on a generated map through the real play ticker
// (waking, chasing, melee and missile attacks, pain, death, a hitscan weapon), the same world at
// the end of every run, a loaded map's things spawning and ticking, and a player walking and
// turning from the tic commands the game ticker hands out.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/definitions.h"
#include "support/fightscene.h"
#include "support/levelsetup.h"
#include "support/playerroom.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "d_event.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_missile.h"
#include "p_pspr.h"
#include "p_tick.h"
#include "p_user.h"
#include "r_main.h"
#include "r_state.h"
#include "tables.h"
#include "thingdef.h"
#include "thingdef_exp.h"

using namespace testsupport;

// Puts the game globals the ticker reads back to a running single-player level.
static void RunningGame()
{
	netgame = multiplayer = false;
	deathmatch = 0;
	gamestate = GS_LEVEL;
	wipegamestate = GS_LEVEL;
	demoplayback = demorecording = false;
	paused = 0;
	consoleplayer = 0;
	level.time = level.maptime = level.totaltime = 0;
	level.flags = level.flags2 = 0;
	level.gravity = 800.f;
	level.aircontrol = 0;
	// Play needs a skill: without one every skill factor, damage to players too, is 0.
	AllSkills.Clear();
	AllSkills.Push(FSkillInfo());
}

// The fight on a generated map: two rooms side by side; the player stands in the west one facing
// east, a Biter and a Spitter wait in the east one facing it.
class Fight : public ::testing::Test
{
protected:
	struct Result
	{
		uint32_t hash = 0;
		FightLog log;
		int playerHealth = 0;
		bool woke[2] = {}, chased[2] = {}, hurt[2] = {}, dead[2] = {};
	};

	void TearDown() override
	{
		room.reset();
		AllSkills.Clear();
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
	}

	// Sets up the world: the engine's definitions, the fight's actors and the two rooms.
	void Start()
	{
		room.reset();
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = i == 0;
		}
		MapBuilder map = RoomGrid(2, 1, 512);
		room = std::make_unique<PlayerRoom>(ResourcesPath(), &map, FightActors, FightNatives);
		ASSERT_TRUE(room->ok) << room->error;
		// Only the first player is in the game; the other slots' bodies leave.
		for (int i = 1; i < MAXPLAYERS; ++i)
		{
			players[i].mo->player = nullptr;
			players[i].mo->Destroy();
			players[i] = player_t();
		}
		RunningGame();
		FRandom::StaticClearRandom();
		Log = FightLog();

		body = room->Body(0, 200, 256, 0, "FightPlayer");
		ASSERT_NE(body, nullptr);
		player_t *p = &players[0];
		p->playerState = PST_LIVE;
		ASSERT_NE(ArmFighter(p), nullptr);

		biter = Spawn("Biter", 440, 100, 180);
		spitter = Spawn("Spitter", 900, 440, 180);
	}

	AActor *Spawn(const char *cls, int x, int y, int angle)
	{
		AActor *mo = AActor::StaticSpawn(PClass::FindClass(cls), x * FRACUNIT, y * FRACUNIT, SPAWNZ_FLOOR, NO_REPLACE);
		mo->angle = angle_t(angle / 360.0 * 4294967296.0);
		return mo;
	}

	// One tic: the player turns towards the nearest living monster and fires when asked to.
	void Tic(bool fire)
	{
		SteerFighter(&players[0], { biter, spitter }, fire);
		P_Ticker();
	}

	// The scripted fight: the player watches for a while, then fires until both monsters are down
	// or the time runs out.
	Result Run(int watchTics, int fightTics)
	{
		Result r;
		Start();
		if (HasFatalFailure()) return r;
		AActor *monsters[2] = { biter, spitter };
		int startHealth[2] = { biter->health, spitter->health };
		fixed_t startX[2] = { biter->x, spitter->x };
		for (int t = 0; t < watchTics + fightTics; ++t)
		{
			Tic(t >= watchTics);
			for (int m = 0; m < 2; ++m)
			{
				AActor *mo = monsters[m];
				r.woke[m] |= mo->target == body;
				r.chased[m] |= mo->x < startX[m] - 32 * FRACUNIT;
				r.hurt[m] |= mo->health < startHealth[m];
				r.dead[m] |= mo->health <= 0;
			}
		}
		r.hash = WorldHash();
		r.log = Log;
		r.playerHealth = players[0].health;
		return r;
	}

	std::unique_ptr<PlayerRoom> room;
	APlayerPawn *body = nullptr;
	AActor *biter = nullptr, *spitter = nullptr;
};

TEST_F(Fight, MonstersWakeChaseAttackAndDieWhenShot)
{
	Result r = Run(200, 400);
	ASSERT_FALSE(HasFatalFailure());
	for (int m = 0; m < 2; ++m)
	{
		SCOPED_TRACE(m == 0 ? "Biter" : "Spitter");
		EXPECT_TRUE(r.woke[m]);
		EXPECT_TRUE(r.chased[m]);
		EXPECT_TRUE(r.hurt[m]);
		EXPECT_TRUE(r.dead[m]);
	}
	EXPECT_GT(r.log.meleeHits, 0);
	EXPECT_GT(r.log.missiles, 0);
	EXPECT_GT(r.log.shots, 0);
	EXPECT_GT(r.log.shotHits, 0);
	EXPECT_LT(r.playerHealth, 100);
	EXPECT_GT(r.playerHealth, 0);
	// The dead no longer block; their corpses rest in their last frames.
	for (AActor *m : { biter, spitter })
	{
		EXPECT_FALSE(m->flags & MF_SOLID);
		EXPECT_TRUE(m->flags & MF_CORPSE);
		EXPECT_EQ(m->tics, -1);
	}
}

TEST_F(Fight, TheSameScriptEndsInTheSameWorldEveryRun)
{
	Result first = Run(120, 80);
	ASSERT_FALSE(HasFatalFailure());
	Result second = Run(120, 80);
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_EQ(second.hash, first.hash);
	EXPECT_EQ(second.playerHealth, first.playerHealth);
	EXPECT_EQ(second.log.shotHits, first.log.shotHits);
	EXPECT_EQ(second.log.missiles, first.log.missiles);
	// One tic less is another world: the hash sees the difference.
	Result shorter = Run(120, 79);
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_NE(shorter.hash, first.hash);
}

// The world hash sees every part of the state a divergence can start in: each change below, made
// to one actor or sector and taken back, changes the hash and then restores it.
TEST_F(Fight, TheWorldHashSeesFlagsPointersHeightsAndInventory)
{
	Start();
	ASSERT_FALSE(HasFatalFailure());
	AInventory *gun = body->Inventory;
	ASSERT_NE(gun, nullptr);
	const uint32_t base = WorldHash();
	struct Change { const char *what; std::function<void()> make, undo; };
	const Change changes[] = {
		{ "flags2", [&] { biter->flags2 ^= MF2_DONTTRANSLATE; }, [&] { biter->flags2 ^= MF2_DONTTRANSLATE; } },
		{ "flags3", [&] { biter->flags3 ^= MF3_NOBLOCKMONST; }, [&] { biter->flags3 ^= MF3_NOBLOCKMONST; } },
		{ "flags4", [&] { biter->flags4 ^= MF4_QUICKTORETALIATE; }, [&] { biter->flags4 ^= MF4_QUICKTORETALIATE; } },
		{ "flags5", [&] { biter->flags5 ^= MF5_NODROPOFF; }, [&] { biter->flags5 ^= MF5_NODROPOFF; } },
		{ "flags6", [&] { biter->flags6 ^= MF6_NOFEAR; }, [&] { biter->flags6 ^= MF6_NOFEAR; } },
		{ "flags7", [&] { biter->flags7 ^= MF7_NEVERTARGET; }, [&] { biter->flags7 ^= MF7_NEVERTARGET; } },
		{ "target", [&] { biter->target = body; }, [&] { biter->target = nullptr; } },
		{ "another target", [&] { spitter->target = biter; }, [&] { spitter->target = nullptr; } },
		{ "tracer", [&] { spitter->tracer = body; }, [&] { spitter->tracer = nullptr; } },
		{ "floorz", [&] { biter->floorz += FRACUNIT; }, [&] { biter->floorz -= FRACUNIT; } },
		{ "ceilingz", [&] { biter->ceilingz -= FRACUNIT; }, [&] { biter->ceilingz += FRACUNIT; } },
		{ "sector floor", [&] { sectors[1].floorplane.d -= FRACUNIT; }, [&] { sectors[1].floorplane.d += FRACUNIT; } },
		{ "sector ceiling", [&] { sectors[0].ceilingplane.d -= FRACUNIT; }, [&] { sectors[0].ceilingplane.d += FRACUNIT; } },
		{ "inventory amount", [&] { gun->Amount++; }, [&] { gun->Amount--; } },
	};
	for (const Change &c : changes)
	{
		ASSERT_EQ(WorldHash(), base) << "before " << c.what;
		c.make();
		EXPECT_NE(WorldHash(), base) << c.what;
		c.undo();
		EXPECT_EQ(WorldHash(), base) << "after " << c.what;
	}
}

// A player who only stands there is bitten to death: the body dies through its death states, the
// player record goes dead and stops thinking as a living player, and the monster leaves the corpse
// alone once it is dead.
TEST_F(Fight, ABittenPlayerDiesAndTheMonsterLetsTheCorpseBe)
{
	Start();
	ASSERT_FALSE(HasFatalFailure());
	spitter->Destroy();
	spitter = biter;
	players[0].health = body->health = 12;
	int diedAt = -1;
	for (int t = 0; t < 400 && diedAt < 0; ++t)
	{
		P_Ticker();
		if (players[0].health <= 0) diedAt = t;
	}
	ASSERT_GE(diedAt, 0);
	EXPECT_GT(Log.meleeHits, 0);
	EXPECT_LE(body->health, 0);
	EXPECT_TRUE(body->flags & MF_CORPSE);
	EXPECT_EQ(players[0].playerState, PST_DEAD);
	const int bitesAtDeath = Log.meleeHits;
	for (int t = 0; t < 200; ++t) P_Ticker();
	// The body rests in its last death frame; nobody bites a corpse.
	EXPECT_EQ(body->tics, -1);
	EXPECT_EQ(Log.meleeHits, bitesAtDeath);
	EXPECT_FALSE(body->flags & MF_SOLID);
}

// A map loaded through the real level set-up: its player start gives player 1 a body with its
// start weapon, its monsters spawn where and as the map says, and the loaded level then plays: the
// monsters wake, close in and hurt the player, and the start weapon stays in the player's hands.
TEST(LoadedMapPlay, TheMapsThingsSpawnAndTick)
{
	const std::string decorate = std::string(FightActors) +
		"actor MapPlayer : FightPlayer { Player.DisplayName \"Map\" Player.StartItem \"FightGun\" }\n"
		"actor MapBiter : Biter 3101 {}\n"
		"actor MapSpitter : Spitter 3102 {}\n";
	GameLevel game(ResourcesPath(), decorate, "MapPlayer", FightNatives);
	ASSERT_TRUE(game.ok) << game.error;

	MapBuilder map = RoomGrid(2, 1, 512);		// player 1 starts at (256, 256)
	map.Thing(MapThing{ 0, 480, 96, 0, 180, 3101, 7 });
	map.Thing(MapThing{ 0, 900, 440, 0, 225, 3102, 7 });
	ASSERT_EQ(game.Setup({ map.Wad("MAP01") }), "") << game.output;

	APlayerPawn *body = players[0].mo;
	ASSERT_NE(body, nullptr);
	EXPECT_STREQ(body->GetClass()->TypeName.GetChars(), "MapPlayer");
	EXPECT_EQ(body->x, 256 * FRACUNIT);
	EXPECT_EQ(body->y, 256 * FRACUNIT);
	AInventory *gun = body->FindInventory(PClass::FindClass("FightGun"));
	ASSERT_NE(gun, nullptr);

	AActor *biter = nullptr, *spitter = nullptr;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		if (mo->GetClass() == PClass::FindClass("MapBiter")) biter = mo;
		if (mo->GetClass() == PClass::FindClass("MapSpitter")) spitter = mo;
	}
	ASSERT_NE(biter, nullptr);
	ASSERT_NE(spitter, nullptr);
	EXPECT_EQ(biter->x, 480 * FRACUNIT);
	EXPECT_EQ(biter->y, 96 * FRACUNIT);
	EXPECT_EQ(biter->angle, ANGLE_180);
	EXPECT_EQ(spitter->angle, ANGLE_180 + ANGLE_45);
	EXPECT_EQ(level.total_monsters, 2);

	gamestate = GS_LEVEL;
	wipegamestate = GS_LEVEL;
	paused = 0;
	netgame = demoplayback = false;
	level.gravity = 800.f;
	Log = FightLog();
	const fixed_t biterStart = P_AproxDistance(biter->x - body->x, biter->y - body->y);
	bool woke = false;
	for (int t = 0; t < 200; ++t)
	{
		P_Ticker();
		woke |= biter->target == body && spitter->target == body;
	}
	EXPECT_TRUE(woke);
	EXPECT_LT(P_AproxDistance(biter->x - body->x, biter->y - body->y), biterStart);
	EXPECT_GT(Log.meleeHits + Log.missiles, 0);
	EXPECT_LT(players[0].health, 100);
	EXPECT_EQ(body->FindInventory(PClass::FindClass("FightGun")), gun);
	EXPECT_EQ(players[0].heldWeapon, gun);

	// The player turns on the monsters and fires: the shots go where the body faces and hit.
	const int biterHealth = biter->health, spitterHealth = spitter->health;
	for (int t = 0; t < 150 && players[0].health > 0; ++t)
	{
		SteerFighter(&players[0], { biter, spitter }, true);
		P_Ticker();
	}
	EXPECT_GT(Log.shots, 0);
	EXPECT_GT(Log.shotHits, 0);
	EXPECT_TRUE(biter->health < biterHealth || spitter->health < spitterHealth);
}

// The same loaded map, set up afresh from the same seed and played for the same tics, ends in the
// same world: the set-up's spawning and the play after it use only the synchronised streams.
TEST(LoadedMapPlay, TheSameMapPlaysTheSameEveryTime)
{
	const std::string decorate = std::string(FightActors) +
		"actor MapPlayer : FightPlayer { Player.DisplayName \"Map\" }\n"
		"actor MapBiter : Biter 3101 {}\n"
		"actor MapSpitter : Spitter 3102 {}\n";
	GameLevel game(ResourcesPath(), decorate, "MapPlayer", FightNatives);
	ASSERT_TRUE(game.ok) << game.error;
	MapBuilder map = RoomGrid(3, 2, 384);
	for (int i = 0; i < 6; ++i)
	{
		map.Thing(MapThing{ 0, 200 + 150 * i, 100 + 100 * (i % 5), 0, 45 * i, 3101 + i % 2, 7 });
	}
	const std::string wad = map.Wad("MAP01");

	auto play = [&](int tics) {
		// As a new game starts it: the seed cleared, the player entering afresh.
		FRandom::StaticClearRandom();
		level.time = level.maptime = level.totaltime = 0;
		players[0].playerState = PST_ENTER;
		std::string error = game.Setup({ wad });
		EXPECT_EQ(error, "") << game.output;
		gamestate = GS_LEVEL;
		wipegamestate = GS_LEVEL;
		paused = 0;
		netgame = demoplayback = false;
		level.gravity = 800.f;
		for (int t = 0; t < tics; ++t) P_Ticker();
		return WorldHash();
	};
	uint32_t first = play(150);
	EXPECT_EQ(play(150), first);
	EXPECT_NE(play(149), first);
}

// A player walks and turns from the tic commands the game ticker hands out: forward along its
// facing, a turn of a quarter, then forward along the new facing, each tic's command taken from the
// tic buffer as network play delivers it.
TEST(TicCommandPlay, TheGameTickerWalksAndTurnsAPlayerFromTheTicBuffer)
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i] = player_t();
		playeringame[i] = i == 0;
	}
	PlayerRoom room(ResourcesPath());
	ASSERT_TRUE(room.ok) << room.error;
	APlayerPawn *body = room.Body(0, 128, 128, 0);
	ASSERT_NE(body, nullptr);
	players[0].playerState = PST_LIVE;
	RunningGame();
	ticdup = 1;
	gametic = 0;
	gameaction = ga_nothing;

	auto run = [](int tics, int forward, int yaw) {
		for (int t = 0; t < tics; ++t)
		{
			ticcmd_t &cmd = netcmds[0][gametic % BACKUPTICS];
			memset(&cmd, 0, sizeof(cmd));
			cmd.ucmd.forwardmove = int16_t(forward);
			cmd.ucmd.yaw = int16_t(t == 0 ? yaw : 0);
			G_Ticker();
			gametic++;
		}
	};

	// Forward, facing east: x grows, y stays.
	run(20, 12800, 0);
	EXPECT_GT(body->x, 160 * FRACUNIT);
	EXPECT_EQ(body->y, 128 * FRACUNIT);
	EXPECT_EQ(body->angle, 0u);
	EXPECT_EQ(players[0].cmd.ucmd.forwardmove, 12800);

	// A quarter turn to the left in one tic, standing; the body drifts to a stop.
	run(80, 0, 16384);
	EXPECT_EQ(body->angle, ANGLE_90);
	fixed_t x = body->x, y = body->y;
	EXPECT_EQ(body->velx, 0);
	EXPECT_EQ(body->vely, 0);

	// Forward again, now facing north: y grows, x stays.
	run(20, 12800, 0);
	EXPECT_GT(body->y, y + 32 * FRACUNIT);
	EXPECT_EQ(body->x, x);

	ticdup = 0;
	gametic = 0;
	gamestate = GS_STARTUP;
	for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = false;
	AllSkills.Clear();
}

// Player slots in a game: picking starts, the spot check, leaving the game, reloading or
// restarting after a single-player death, and the queue of dead bodies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor.h"
#include "c_cvars.h"
#include "d_net.h"
#include "d_player.h"
#include "dobjgc.h"
#include "engineerrors.h"
#include "g_game.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "gi.h"
#include "m_random.h"
#include "p_acs.h"
#include "p_mapthings.h"
#include "r_state.h"
#include "support/acsassembler.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/tempfile.h"

using namespace testsupport;

EXTERN_CVAR(Int, dmflags);

class PlayerStartsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::string("actor StartsBody : PlayerPawn {\n +SOLID\n radius 16\n height 56\n}\n"));
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		Reset();
		playeringame[0] = true;
	}
	// Destroys the bodies the test made, before a map that holds them goes.
	void DestroyMade()
	{
		for (AActor *a : made)
		{
			if (!(a->ObjectFlags & OF_EuthanizeMe))
			{
				a->Destroy();
			}
		}
		made.clear();
	}
	void TearDown() override
	{
		DestroyMade();
		Reset();
		// Free what this test destroyed while its classes still exist: the next test loads the
		// definitions anew, and a pointer substitution walks every object still listed.
		GC::FullGC();
	}
	void Reset()
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
			playerstarts[i] = FPlayerStart();
		}
		AllPlayerStarts.Clear();
		deathmatchstarts.Clear();
		G_ResetBodyQueue();
		BackupSaveName = "";
		pistolstart = false;
		multiplayer = false;
		level = FLevelLocals();
		gameaction = ga_nothing;
		gameinfo.gametype = 0;
	}
	AActor *Body(fixed_t x, fixed_t y)
	{
		AActor *a = Spawn("StartsBody");
		a->x = x;
		a->y = y;
		made.push_back(a);
		return a;
	}
	static FPlayerStart Start(int x, int y, int type)
	{
		FPlayerStart s;
		s.x = x << FRACBITS;
		s.y = y << FRACBITS;
		s.type = short(type);
		return s;
	}
	std::vector<AActor *> made;
	TempDir dir;
};

TEST_F(PlayerStartsTest, TheThirtyThirdQueuedBodyDestroysTheFirst)
{
	std::vector<AActor *> bodies;
	for (int i = 0; i < BODYQUESIZE; ++i)
	{
		bodies.push_back(Body(0, 0));
		G_QueueBody(bodies.back());
	}
	EXPECT_FALSE(bodies[0]->ObjectFlags & OF_EuthanizeMe);
	AActor *last = Body(0, 0);
	G_QueueBody(last);
	EXPECT_TRUE(bodies[0]->ObjectFlags & OF_EuthanizeMe);
	EXPECT_FALSE(bodies[1]->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(bodyque[0], last);
	EXPECT_EQ(bodyqueslot, BODYQUESIZE + 1);
}

// A body swapped for another (a morph, a body carried between maps) is replaced in the corpse
// queue and in what the level's sectors point at, even when the old body is already destroyed.
TEST_F(PlayerStartsTest, AReplacedBodyIsReplacedInTheQueueAndTheSectors)
{
	AActor *old = Body(0, 0), *other = Body(0, 0), *replacement = Body(0, 0);
	G_QueueBody(other);
	G_QueueBody(old);
	std::vector<sector_t> secs(3);
	secs[0].SoundTarget = old;
	secs[1].SoundTarget = other;
	secs[2].SoundTarget = old;
	sector_t *oldsectors = sectors;
	const int oldcount = numsectors;
	sectors = secs.data();
	numsectors = int(secs.size());
	old->Destroy();
	EXPECT_EQ(DObject::StaticPointerSubstitution(old, replacement), 3u);
	EXPECT_EQ(bodyque[0], other);
	EXPECT_EQ(bodyque[1], replacement);
	EXPECT_EQ(secs[0].SoundTarget.Get(), replacement);
	EXPECT_EQ(secs[1].SoundTarget.Get(), other);
	EXPECT_EQ(secs[2].SoundTarget.Get(), replacement);
	sectors = oldsectors;
	numsectors = oldcount;
}

TEST_F(PlayerStartsTest, PickingAStart)
{
	EXPECT_EQ(G_PickPlayerStart(0), nullptr);

	playerstarts[0] = Start(10, 10, 1);
	AllPlayerStarts.Push(playerstarts[0]);
	AllPlayerStarts.Push(Start(50, 50, 2));
	EXPECT_EQ(G_PickPlayerStart(0), &playerstarts[0]);

	// A random start comes from every player's starts; a player without one of his own gets one.
	for (int flags : { 1, 1 | 2 })
	{
		FPlayerStart *s = G_PickPlayerStart(0, flags);
		ASSERT_NE(s, nullptr);
		EXPECT_TRUE(s == &AllPlayerStarts[0] || s == &AllPlayerStarts[1]);
	}
	FPlayerStart *other = G_PickPlayerStart(3);
	EXPECT_TRUE(other == &AllPlayerStarts[0] || other == &AllPlayerStarts[1]);

	// Blocked starts are skipped when the test is not turned off: a body on the first start.
	playeringame[1] = true;
	players[1].mo = static_cast<APlayerPawn *>(Body(10 << FRACBITS, 10 << FRACBITS));
	playerstarts[0] = FPlayerStart();
	for (int i = 0; i < 8; ++i)
	{
		EXPECT_EQ(G_PickPlayerStart(2, 1), &AllPlayerStarts[1]);
	}
}

TEST_F(PlayerStartsTest, TheSpotCheck)
{
	// The level first: loading one frees the actors of the one before.
	MapBuilder room;
	room.Room({ { -128, -128 }, { -128, 1024 }, { 1024, 1024 }, { 1024, -128 } });
	PlayLevel map(room);
	ASSERT_TRUE(map.ok);
	FPlayerStart none;
	EXPECT_FALSE(G_CheckSpot(0, &none));
	FPlayerStart s = Start(64, 64, 1);
	EXPECT_TRUE(G_CheckSpot(1, &s));
	// Without a body, only a lower-numbered player's body standing exactly there blocks.
	players[0].mo = static_cast<APlayerPawn *>(Body(s.x, s.y));
	EXPECT_FALSE(G_CheckSpot(1, &s));
	players[0].mo = nullptr;
	players[2].mo = static_cast<APlayerPawn *>(Body(s.x, s.y));
	EXPECT_TRUE(G_CheckSpot(1, &s));
	// With a body, the position check decides: any solid actor in the way blocks, and so do walls.
	AActor *body = map.Place("StartsBody", 0, 0);
	made.push_back(body);
	players[1].mo = static_cast<APlayerPawn *>(body);
	EXPECT_TRUE(G_CheckSpot(1, &s));
	made.push_back(map.Place("StartsBody", 70, 70));
	EXPECT_FALSE(G_CheckSpot(1, &s));
	FPlayerStart far = Start(512, 512, 2);
	EXPECT_TRUE(G_CheckSpot(1, &far));
	FPlayerStart inwall = Start(1020, 512, 2);
	EXPECT_FALSE(G_CheckSpot(1, &inwall));
	EXPECT_EQ(players[1].mo->x, 0);
	EXPECT_EQ(body->flags & MF_SOLID, Defaults("StartsBody")->flags & MF_SOLID);
	DestroyMade();
}

TEST_F(PlayerStartsTest, ALeavingPlayerTakesHisBodyWithHim)
{
	playeringame[1] = true;
	players[1].userinfo.Name = "Wren";
	AActor *body = Body(0, 0);
	players[1].mo = static_cast<APlayerPawn *>(body);
	body->player = &players[1];
	players[0].camera = body;
	players[1].playerState = PST_GONE;

	std::string printed = CaptureConsole([] { G_DoPlayerPop(1); });
	EXPECT_EQ(printed, "Wren left the game\n");
	EXPECT_FALSE(playeringame[1]);
	EXPECT_TRUE(body->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(players[1].mo, nullptr);
	EXPECT_EQ(players[0].camera, players[0].mo);
}

// A leaving player's body takes its scripts with it; the map's own scripts, which no actor
// started, run on, also when the player leaving has no body. Each row: whether he has one.
TEST_F(PlayerStartsTest, ALeavingPlayerStopsOnlyHisBodysScripts)
{
	// Script 1 adds its argument to world variable 1 every tic.
	testsupport::AcsAssembler a;
	int loop = a.NewLabel();
	a.Place(loop).Op1(28, 0).Op1(33, 1).Op(56).Imm(1).Jump(52, loop);
	a.ScriptAt(1, SCRIPT_Closed, 1, loop);
	auto tick = [] {
		if (DACSThinker::ActiveThinker != nullptr) DACSThinker::ActiveThinker->Tick();
	};
	for (bool withBody : { true, false })
	{
		SCOPED_TRACE(withBody);
		P_ClearACSVars(true);
		level.MapName = "MAP01";
		ASSERT_NE(testsupport::LoadAcsModule(a.Build()), nullptr);
		playeringame[1] = true;
		AActor *body = withBody ? Body(0, 0) : nullptr;
		players[1].mo = static_cast<APlayerPawn *>(body);
		if (body != nullptr) body->player = &players[1];
		const int world[] = { 1 }, own[] = { 100 };
		ASSERT_EQ(P_StartScript(nullptr, nullptr, 1, nullptr, world, 1, START_Always), 1);
		if (body != nullptr) ASSERT_EQ(P_StartScript(body, nullptr, 1, nullptr, own, 1, START_Always), 1);
		tick();
		const int before = ACS_WorldVars[1];
		EXPECT_EQ(before, withBody ? 101 : 1);

		players[1].playerState = PST_GONE;
		CaptureConsole([] { G_DoPlayerPop(1); });
		tick();
		tick();
		EXPECT_EQ(ACS_WorldVars[1], before + 2) << "only the map's own script runs on";
		DThinker::DestroyAllThinkers();
		FBehavior::StaticUnloadModules();
		made.clear();
		Reset();
		playeringame[0] = true;
	}
	P_ClearACSVars(true);
}

// A single player who dies reloads the last savegame, or restarts the map when there is none or
// when pistolstart asks for it outside a hub (here the map is gone, so the restart stops with the
// new game's error, the backup forgotten); on a map that allows respawning he is reborn like a
// co-operative player, his old body queued. Each row: whether the backup file exists, pistolstart,
// a hub cluster, the game type, allowrespawn, and what happens.
TEST_F(PlayerStartsTest, ASinglePlayerDeathReloadsTheBackupOrRestartsTheMap)
{
	enum Outcome { Reload, Restart, Respawn };
	struct Case { bool backup, pistol, hub; int gametype; bool respawn; Outcome outcome; };
	const Case cases[] = {
		{ true, false, false, GAME_Tolm, false, Reload },
		{ false, false, false, GAME_Tolm, false, Restart },
		{ true, true, false, GAME_Tolm, false, Restart },
		{ true, true, true, GAME_Tolm, false, Reload },
		{ true, true, false, 0, false, Reload },
		{ true, false, false, GAME_Tolm, true, Respawn },
	};
	const std::string save = dir.AddFile("backup.tsg", "save");
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "backup " << c.backup << " pistolstart " << c.pistol << " hub " << c.hub
			<< " game " << c.gametype << " allowrespawn " << c.respawn);
		Reset();
		playeringame[0] = true;
		wadclusterinfos.Clear();
		cluster_info_t &cluster = wadclusterinfos[wadclusterinfos.Reserve(1)];
		cluster.cluster = 1;
		cluster.flags = c.hub ? CLUSTER_HUB : 0;
		level.cluster = 1;
		level.MapName = "NOMAP";
		if (c.respawn) level.flags2 |= LEVEL2_ALLOWRESPAWN;
		BackupSaveName = c.backup ? save.c_str() : (dir.Path() + "/gone.tsg").c_str();
		pistolstart = c.pistol;
		gameinfo.gametype = c.gametype;
		AActor *old = Body(0, 0);
		players[0].mo = static_cast<APlayerPawn *>(old);
		old->player = &players[0];
		savename = "";

		bool restarted = false;
		try
		{
			G_DoReborn(0, false);
		}
		catch (CRecoverableError &)
		{
			restarted = true;
		}
		EXPECT_EQ(restarted, c.outcome == Restart);
		EXPECT_EQ(gameaction, c.outcome == Reload ? ga_autoloadgame : ga_nothing);
		EXPECT_STREQ(savename.GetChars(), c.outcome == Reload ? save.c_str() : "");
		EXPECT_EQ(BackupSaveName.IsEmpty(), c.outcome == Restart);
		EXPECT_EQ(bodyque[0] == old, c.outcome == Respawn);
		if (c.outcome == Respawn)
		{
			EXPECT_EQ(old->player, nullptr);
		}
		DestroyMade();
	}
	wadclusterinfos.Clear();
}

// A new life keeps what belongs to the player rather than to the life: the counts, the class, the
// body class, the log, the chase camera and the right to change the game's settings; both held flags and every previous-button record are
// set, so a button held at death does not act at once.
TEST_F(PlayerStartsTest, ANewLifeKeepsThePlayersOwnState)
{
	player_t *p = &players[0];
	AActor *body = Body(0, 0);
	p->mo = static_cast<APlayerPawn *>(body);
	body->player = p;
	p->killCount = 3;
	p->fragCount = 2;
	p->classIndex = 0;
	p->bodyClass = PClass::FindClass("StartsBody");
	p->logText = "Find the red key";
	p->cheatFlags = CF_CHASECAM | CF_GODMODE;
	p->health = 0;
	p->useHeld = false;
	p->lastUserButtons = 0;
	p->settingsController = true;
	gamestate = GS_TITLELEVEL;
	G_PlayerReborn(0);
	gamestate = GS_STARTUP;
	EXPECT_EQ(p->killCount, 3);
	EXPECT_EQ(p->fragCount, 2);
	EXPECT_EQ(p->bodyClass, PClass::FindClass("StartsBody"));
	EXPECT_STREQ(p->logText.GetChars(), "Find the red key");
	EXPECT_EQ(p->cheatFlags, CF_CHASECAM);
	EXPECT_EQ(p->mo, body);
	EXPECT_EQ(p->health, body->health);
	EXPECT_TRUE(p->attackHeld);
	EXPECT_TRUE(p->useHeld);
	EXPECT_EQ(p->oldButtons, ~0u);
	EXPECT_EQ(p->lastUserButtons, ~0u);
	EXPECT_EQ(p->playerState, PST_LIVE);
	EXPECT_TRUE(p->settingsController);
	p->settingsController = false;
}

// With the farthest-spawn rule, a body comes back at the deathmatch start whose nearest living
// player is farthest away (by the approximate distance); of two equally far the first is taken.
// A dead player's own old body does not count.
TEST_F(PlayerStartsTest, TheFarthestDeathmatchStart)
{
	MapBuilder room;
	room.Room({ { -1024, -1024 }, { -1024, 1024 }, { 1024, 1024 }, { 1024, -1024 } });
	PlayLevel map(room);
	ASSERT_TRUE(map.ok);
	deathmatchstarts.Push(Start(0, 0, 11));			// 150 from the living player
	deathmatchstarts.Push(Start(400, 0, 11));		// 350
	deathmatchstarts.Push(Start(800, 800, 11));		// 1050
	deathmatchstarts.Push(Start(-600, -600, 11));	// 1050 as well, but later
	playeringame[1] = true;
	players[1].mo = static_cast<APlayerPawn *>(Body(100 << FRACBITS, 100 << FRACBITS));
	players[1].health = 100;
	players[0].mo = static_cast<APlayerPawn *>(Body(810 << FRACBITS, 810 << FRACBITS));
	players[0].health = 0;
	players[0].playerState = PST_REBORN;
	players[0].bodyClass = PClass::FindClass("StartsBody");

	const int saved = dmflags;
	dmflags = saved | 0x80;
	G_DeathMatchSpawnPlayer(0);
	dmflags = saved;

	ASSERT_NE(players[0].mo, nullptr);
	made.push_back(players[0].mo);
	EXPECT_EQ(players[0].mo->x, 800 << FRACBITS);
	EXPECT_EQ(players[0].mo->y, 800 << FRACBITS);
	// The bodies go with the map, before the fixture's clean-up would look at them.
	DestroyMade();
}

// A random deathmatch start takes the first of up to 20 draws that is free; when all 20 are
// blocked, the player still spawns, at the start drawn last. Each row: which of the three starts
// are blocked.
TEST_F(PlayerStartsTest, ARandomDeathmatchStartFallsBackToTheLastDrawn)
{
	MapBuilder room;
	room.Room({ { -1024, -1024 }, { -1024, 1024 }, { 1024, 1024 }, { 1024, -1024 } });
	PlayLevel map(room);
	ASSERT_TRUE(map.ok);
	const int xs[3] = { -400, 0, 400 };
	for (int x : xs)
	{
		deathmatchstarts.Push(Start(x, 300, 11));
	}
	FRandom *rng = FRandom::StaticFindRNG("DMSpawn");
	ASSERT_NE(rng, nullptr);
	struct Case { bool blocked[3]; };
	const Case cases[] = { { { true, true, true } }, { { true, false, true } } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.blocked[0] << c.blocked[1] << c.blocked[2]);
		std::vector<AActor *> blockers;
		for (int i = 0; i < 3; ++i)
		{
			if (c.blocked[i]) blockers.push_back(map.Place("StartsBody", xs[i], 300));
		}
		made.insert(made.end(), blockers.begin(), blockers.end());
		// The start expected: the first free one drawn, else the 20th drawn.
		rng->Init(77);
		int expected = -1;
		for (int j = 0; j < 20 && (expected < 0 || c.blocked[expected]); ++j)
		{
			expected = (*rng)() % 3;
		}
		rng->Init(77);
		players[0].mo = static_cast<APlayerPawn *>(Body(0, -800 << FRACBITS));
		players[0].health = 0;
		players[0].playerState = PST_REBORN;
		players[0].bodyClass = PClass::FindClass("StartsBody");
		G_DeathMatchSpawnPlayer(0);
		ASSERT_NE(players[0].mo, nullptr);
		made.push_back(players[0].mo);
		EXPECT_EQ(players[0].mo->x, xs[expected] << FRACBITS);
		EXPECT_EQ(players[0].mo->y, 300 << FRACBITS);
		DestroyMade();
	}
}

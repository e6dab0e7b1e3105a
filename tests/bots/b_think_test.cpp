// Bots playing a deathmatch on their own: over 2,000 tics from a fixed seed they walk, pick up
// weapons, fight and score, and the world comes out the same on every run, and on a second node
// that sees the same join commands with another console player and no definitions of its own;
// and a demo recorded of such a game plays back the same game.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdint.h>
#include <string>
#include <vector>

#include "support/botgame.h"

#include "actor.h"
#include "a_pickups.h"
#include "b_bot.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_demo.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"

using namespace testsupport;

namespace
{

struct Outcome
{
	uint32_t hash = 0;
	int bots = 0;
	int maxTravel = 0;				// the farthest one bot walked, in map units
	bool rifle = false;				// some bot picked up a rifle
	int shots = 0, hits = 0;
	int frags = 0, deaths = 0;
	int respawns = 0;
};

// Plays the game for the tics on the node of console player console, with that many humans and
// the join commands sent by player 1 (slot 0).
Outcome Play(BotGame &game, int console, bool definitions, int humans, const std::vector<uint8_t> &joins, int tics)
{
	Outcome out;
	if (!game.Start(console, definitions, humans))
	{
		ADD_FAILURE() << game.setupError;
		return out;
	}
	BotGame::RunCommands(joins, 0);
	out.bots = bglobal.botCount;
	AActor *bodies[MAXPLAYERS] = {};
	fixed_t lastx[MAXPLAYERS] = {}, lasty[MAXPLAYERS] = {};
	int64_t travel[MAXPLAYERS] = {};
	const PClass *rifle = PClass::FindClass("BotRifle");
	for (int t = 0; t < tics; ++t)
	{
		BotGame::Tic();
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (!playeringame[i] || players[i].bot == nullptr || players[i].mo == nullptr)
			{
				continue;
			}
			AActor *mo = players[i].mo;
			if (mo != bodies[i])
			{
				out.respawns += bodies[i] != nullptr;
				bodies[i] = mo;
			}
			else
			{
				travel[i] += P_AproxDistance(mo->x - lastx[i], mo->y - lasty[i]) >> FRACBITS;
			}
			lastx[i] = mo->x;
			lasty[i] = mo->y;
			if (mo->health > 0 && mo->FindInventory(rifle) != nullptr)
			{
				out.rifle = true;
			}
		}
	}
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		if (players[i].bot != nullptr)
		{
			out.maxTravel = std::max(out.maxTravel, int(travel[i]));
			out.frags += players[i].fragCount;
		}
		for (int j = 0; j < MAXPLAYERS; ++j)
		{
			out.deaths += players[j].frags[i];
		}
	}
	out.shots = Log.shots;
	out.hits = Log.shotHits;
	out.hash = WorldHash();
	return out;
}

}

TEST(BotDeathmatch, BotsWalkArmFightAndScoreTheSameOnEveryRunAndNode)
{
	const int tics = 2000;
	BotGame game;
	ASSERT_TRUE(game.game->ok) << game.game->error;

	// Node A: the human of slot 0 types the commands.
	ASSERT_TRUE(game.Start(0, true, 1)) << game.setupError;
	std::vector<uint8_t> joins = BotGame::JoinCommands({ "Alpha", "Bravo", "Charlie" });
	ASSERT_FALSE(joins.empty());

	Outcome first = Play(game, 0, true, 1, joins, tics);
	EXPECT_EQ(first.bots, 3);
	EXPECT_GT(first.maxTravel, 1000) << "the bots roam";
	EXPECT_TRUE(first.rifle) << "a bot picked up a rifle";
	EXPECT_GT(first.shots, 0);
	EXPECT_GT(first.hits, 0);
	EXPECT_GT(first.frags, 0) << "the bots score";
	EXPECT_GT(first.respawns, 0) << "a dead bot presses use and comes back";

	// The same run again gives the same world.
	Outcome again = Play(game, 0, true, 1, joins, tics);
	EXPECT_EQ(again.hash, first.hash);
	EXPECT_EQ(again.frags, first.frags);

	// Two nodes of a game of two humans: on node A the commands come from its own console player,
	// node B's console player is the second human and it has read no definitions. The same
	// commands make the same bots and the same world on both.
	Outcome nodeA = Play(game, 0, true, 2, joins, tics);
	Outcome nodeB = Play(game, 1, false, 2, joins, tics);
	EXPECT_EQ(nodeA.bots, 3);
	EXPECT_EQ(nodeB.bots, 3);
	EXPECT_EQ(nodeB.hash, nodeA.hash);
}

// A demo of bots in a deathmatch plays back tic for tic the game that was recorded. The brains run
// in the playback too and turn their bodies themselves: they must learn of the items, monsters and
// missiles, and of deaths, there as they did while recording.
TEST(BotDeathmatch, ADemoOfBotsPlaysBackTheGameRecorded)
{
	const int tics = 1500;
	BotGame game;
	ASSERT_TRUE(game.game->ok) << game.game->error;
	ASSERT_TRUE(game.Start(0, true, 1)) << game.setupError;
	std::vector<uint8_t> joins = BotGame::JoinCommands({ "Alpha", "Bravo", "Charlie" });
	ASSERT_FALSE(joins.empty());

	TempDir dir;
	std::string file = dir.Join("bots.lmp");
	ASSERT_TRUE(game.Start(0, true, 1)) << game.setupError;
	G_RecordDemo(file.c_str());
	G_BeginRecording("");
	std::vector<uint32_t> recorded;
	int deaths = 0;
	std::string printed = CaptureConsole([&] {
		for (int t = 0; t < tics; ++t)
		{
			if (t == 0)
			{
				NetSpecs[0][gametic % BACKUPTICS].SetData(joins.data(), int(joins.size()));
			}
			BotGame::Tic();
			recorded.push_back(WorldHash());
		}
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			for (int j = 0; j < MAXPLAYERS; ++j)
			{
				deaths += players[j].frags[i];
			}
		}
		stoprecording = true;
		G_Ticker();
	});
	ASSERT_FALSE(demorecording) << printed;
	ASSERT_EQ(bglobal.botCount, 3) << printed;
	EXPECT_GT(deaths, 0) << "the bots fought";

	ASSERT_TRUE(game.Start(0, true, 1)) << game.setupError;
	singledemo = true;
	defdemoname = file.c_str();
	gameaction = ga_playdemo;
	std::vector<uint32_t> played;
	printed = CaptureConsole([&] {
		for (int t = 0; t < tics && (t == 0 || demoplayback); ++t)
		{
			BotGame::Tic();
			played.push_back(WorldHash());
		}
	});
	EXPECT_EQ(bglobal.botCount, 3) << printed;
	ASSERT_EQ(played.size(), recorded.size()) << printed;
	size_t first = 0;
	while (first < played.size() && played[first] == recorded[first])
	{
		first++;
	}
	EXPECT_EQ(first, played.size()) << "the playback left the recorded game at tic " << first;
	demoplayback = singledemo = false;
	gameaction = ga_nothing;
}

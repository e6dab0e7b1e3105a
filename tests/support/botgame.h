// A small deathmatch for the bot tests: the fight scene's player, gun and puff (see fightscene.h)
// plus a stronger gun to pick up, on a 2 x 2 grid of open rooms with four deathmatch starts and
// guns and ammunition lying about. Player 1 is a human who never presses a key; bots join through
// the join command, as the console command sends it. Header-only and it includes fightscene.h,
// which defines actions: include it in one source file of a program.
#ifndef TESTS_SUPPORT_BOTGAME_H
#define TESTS_SUPPORT_BOTGAME_H

#include <memory>
#include <string>
#include <vector>

#include "definitions.h"
#include "fightscene.h"
#include "levelsetup.h"
#include "netcommands.h"
#include "playmaps.h"

#include "b_bot.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "m_random.h"

namespace testsupport
{

inline const char *const BotGameActors =
	"actor BotPlayer : FightPlayer { Player.DisplayName \"Bot\" Player.StartItem \"FightGun\" }\n"
	// A stronger gun to pick up: the bots know it by its combat distance only.
	"actor BotRifle : FightGun 3201 { Weapon.SelectionOrder 10 Inventory.PickupMessage \"rifle\" states {\n"
	" Spawn:\n  PISG A -1\n  stop\n"
	" Fire:\n  PISG B 3 A_FightShoot(20)\n  PISG C 3 A_ReFire\n  goto Ready\n }\n}\n";

// The bots of the tests, as the definition file would give them.
inline const char *const BotGameConfig =
	"{ name Alpha aiming 90 perfection 50 reaction 90 isp 60 }\n"
	"{ name Bravo aiming 80 perfection 50 reaction 80 isp 70 }\n"
	"{ name Charlie aiming 95 perfection 50 reaction 95 isp 50 }\n";

class BotGame
{
public:
	BotGame()
	{
		game = std::make_unique<GameLevel>(ResourcesPath(), std::string(FightActors) + BotGameActors, "BotPlayer", FightNatives);
	}
	~BotGame()
	{
		bglobal.RemoveAllBots(true);
		bglobal.ForgetBots();
		bglobal.queuedBots.Clear();
		bglobal.freezeBots = bglobal.freezeBotsPending = false;
		netgame = multiplayer = false;
		deathmatch = 0;
		gamestate = GS_STARTUP;
		gametic = 0;
		ticdup = 0;
		game.reset();
	}

	// The map: four open rooms (the grid puts the human's start in the first), a deathmatch start
	// in each, a rifle in two.
	static std::string Map()
	{
		MapBuilder map = RoomGrid(2, 2, 512);
		const int starts[4][2] = { { 128, 128 }, { 896, 128 }, { 128, 896 }, { 896, 896 } };
		for (auto &s : starts)
		{
			map.Thing(MapThing{ 0, s[0], s[1], 0, 45, 11, 7 });
		}
		map.Thing(MapThing{ 0, 512, 700, 0, 0, 3201, 7 });
		map.Thing(MapThing{ 0, 700, 400, 0, 0, 3201, 7 });
		return map.Wad("MAP01");
	}

	// A fresh deathmatch from the seed, with the definitions read; as this node's console player
	// (the human of slot 0, or a second human in slot 1 when console is 1), on the map of the wad
	// (the deathmatch map by default; any other needs deathmatch starts too).
	bool Start(int console = 0, bool definitions = true, int humans = 1, const std::string &wad = Map())
	{
		if (!game->ok)
		{
			return false;
		}
		rngseed = 4321;
		FRandom::StaticClearRandom();
		level.time = level.maptime = level.totaltime = 0;
		deathmatch = 1;
		multiplayer = true;
		netgame = false;
		demoplayback = false;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = i < humans;
			players[i].playerState = PST_ENTER;
			for (int j = 0; j < BACKUPTICS; ++j)
			{
				netcmds[i][j] = ticcmd_t{};
			}
		}
		consoleplayer = console;
		Net_Arbitrator = 0;
		bglobal.RemoveAllBots(true);
		bglobal.ForgetBots();
		if (definitions)
		{
			bglobal.LoadBotsFrom("bots.cfg", BotGameConfig);
		}
		bglobal.Init();
		std::string error = game->Setup({ wad });
		if (!error.empty())
		{
			setupError = error + game->output;
			return false;
		}
		// The first human controls the settings (the level's start rebuilt the player records).
		players[0].settingsController = true;
		gamestate = GS_LEVEL;
		wipegamestate = GS_LEVEL;
		paused = 0;
		level.gravity = 800.f;
		ticdup = 1;
		gametic = 0;
		gameaction = ga_nothing;
		Log = FightLog();
		return true;
	}

	// The join command of each named bot, as this node's console command writes it.
	static std::vector<uint8_t> JoinCommands(const std::vector<const char *> &names)
	{
		FNetCommandCapture capture;
		for (const char *name : names)
		{
			bglobal.SpawnBot(name, 11);
		}
		return capture.Take();
	}

	// Runs command bytes as the tic that carries them, sent by player.
	static void RunCommands(const std::vector<uint8_t> &bytes, int player)
	{
		FByteReader stream(bytes.data(), bytes.size());
		while (!stream.AtEnd())
		{
			Net_DoCommand(ReadByte(stream), stream, player);
		}
	}

	// One game tic.
	static void Tic()
	{
		G_Ticker();
		gametic++;
	}

	std::unique_ptr<GameLevel> game;
	std::string setupError;
};

}

#endif

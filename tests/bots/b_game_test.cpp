// The bot manager: reading the definitions, asking for a bot by name or at random, the join
// command on the asking node and on the others, the console commands, the join queue's timing,
// removal and the colour of the next bot.

#include <gtest/gtest.h>

#include <limits.h>

#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

#include "support/acsassembler.h"
#include "support/botgame.h"
#include "support/consolecapture.h"

#include "b_bot.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "p_acs.h"
#include "gamestat.h"
#include "sc_man.h"
#include "teaminfo.h"

using namespace testsupport;

namespace
{

std::vector<std::string> Names()
{
	std::vector<std::string> names;
	for (botinfo_t *b = bglobal.botList; b != nullptr; b = b->next)
	{
		names.push_back(b->name != nullptr ? b->name : "(none)");
	}
	return names;
}

std::string Info(int position)
{
	botinfo_t *b = bglobal.DefinitionAt(position);
	return b != nullptr && b->info != nullptr ? b->info : "";
}

// A join command made by hand: position, text, four skill bytes.
std::vector<uint8_t> JoinCommand(int position, const std::string &text)
{
	std::vector<uint8_t> bytes{ uint8_t(DEM_BOTJOIN), uint8_t(position) };
	bytes.insert(bytes.end(), text.begin(), text.end());
	bytes.push_back(0);
	for (int i = 0; i < 4; ++i) bytes.push_back(50);
	return bytes;
}

class BotManager : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(game.game->ok) << game.game->error;
		ASSERT_TRUE(game.Start(0, true, 1)) << game.setupError;
		bot_next_color = 11;
	}
	void TearDown() override
	{
		bot_next_color = 11;
	}
	BotGame game;
};

}

// The definitions: each block goes to the head of the list, its text gathers the defaults, the
// keys as written, the player class and team when missing; the skills are read.
// A team number past the integer range names no team, not the team its wrapped value would.
TEST(BotDefinitions, ATeamNumberPastTheRangeNamesNoTeam)
{
	const TArray<FTeam> saved = Teams;
	TeamLibrary.ClearTeams();
	FScanner sc;
	sc.OpenString("TEAMINFO", "Team \"A\" { } Team \"B\" { }");
	TeamLibrary.ParseTeamInfoText(sc);
	CaptureConsole([] { bglobal.LoadBotsFrom("bots.cfg", "{ name Far team 4294967297 }\n"); });
	EXPECT_EQ(Info(0), "\\autoaim\\0\\movebob\\.25\\name\\Far\\team\\255\\playerclass\\random");
	bglobal.ForgetBots();
	Teams = saved;
}

TEST(BotDefinitions, BlocksBuildTheirUserInformation)
{
	std::string out = CaptureConsole([] {
		EXPECT_TRUE(bglobal.LoadBotsFrom("bots.cfg",
			"{ name First aiming 10 perfection 20 reaction 30 isp 40 team 1 }\n"
			"{ name Second color \"ff 00 00\" playerclass Marine }\n"
			"{ aiming 5 team Nowhere reaction 99999999999 isp -99999999999 }\n"
			"{ name Third team 300 }\n"));
	});
	EXPECT_EQ(out, "Script warning, \"bots.cfg\" line 3:\nNumber 99999999999 does not fit in 32 bits; 2147483647 is used\n"
		"Script warning, \"bots.cfg\" line 3:\nNumber -99999999999 does not fit in 32 bits; -2147483648 is used\n"
		"4 bots read from bots.cfg\n");
	EXPECT_EQ(Names(), (std::vector<std::string>{ "Third", "(none)", "Second", "First" }));
	// A number is taken when it names a team of the team list.
	EXPECT_EQ(Info(3), std::string("\\autoaim\\0\\movebob\\.25\\name\\First\\team\\") +
		(TeamLibrary.IsValidTeam(1) ? "1" : "255") + "\\playerclass\\random");
	EXPECT_EQ(Info(2), "\\autoaim\\0\\movebob\\.25\\name\\Second\\color\\ff 00 00\\playerclass\\Marine\\team\\255");
	EXPECT_EQ(Info(1), "\\autoaim\\0\\movebob\\.25\\team\\255\\playerclass\\random");
	// 300 cut to its low byte is 44, which is no team.
	EXPECT_EQ(Info(0), "\\autoaim\\0\\movebob\\.25\\name\\Third\\team\\255\\playerclass\\random");
	botinfo_t *first = bglobal.DefinitionAt(3);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->skill.aiming, 10);
	EXPECT_EQ(first->skill.perfection, 20);
	EXPECT_EQ(first->skill.reaction, 30);
	EXPECT_EQ(first->skill.isp, 40);
	EXPECT_EQ(first->lastTeam, 255);
	// Numbers past the int range end at its ends instead of wrapping.
	ASSERT_NE(bglobal.DefinitionAt(1), nullptr);
	EXPECT_EQ(bglobal.DefinitionAt(1)->skill.reaction, INT_MAX);
	EXPECT_EQ(bglobal.DefinitionAt(1)->skill.isp, INT_MIN);
	EXPECT_EQ(bglobal.DefinitionAt(4), nullptr);
	bglobal.ForgetBots();
	EXPECT_EQ(bglobal.botList, nullptr);
}

// A word outside a block is a script error with the word; a block cut short is the tokenizer's.
TEST(BotDefinitions, SyntaxErrorsAreScriptErrors)
{
	const struct
	{
		const char *text, *message;
	} cases[] = {
		{ "{ name A }\nname B", "Unexpected token 'name'" },
		{ "{ name A aiming", "" },
		{ "{ name", "" },
	};
	for (auto &c : cases)
	{
		std::string message;
		CaptureConsole([&] {
			try
			{
				bglobal.LoadBotsFrom("bots.cfg", c.text);
				ADD_FAILURE() << c.text;
			}
			catch (CRecoverableError &e)
			{
				message = e.GetMessage() ? e.GetMessage() : "";
			}
		});
		EXPECT_NE(message.find(c.message), std::string::npos) << c.text << ": " << message;
	}
	bglobal.ForgetBots();
}

// Asking by name: an unknown name, a name already asked for (silently), a bot in the game; two
// definitions of one name find the later one of the file.
TEST_F(BotManager, AskingByName)
{
	bglobal.LoadBotsFrom("bots.cfg", "{ name Twin aiming 1 }\n{ name Twin aiming 2 }\n{ name Solo }\n");
	FNetCommandCapture capture;
	EXPECT_EQ(CaptureConsole([] { EXPECT_FALSE(bglobal.SpawnBot("Nobody")); }), "couldn't find Nobody in bots.cfg\n");
	EXPECT_TRUE(capture.Take().empty());

	EXPECT_TRUE(bglobal.SpawnBot("twin"));
	std::vector<uint8_t> bytes = capture.Take();
	ASSERT_GE(bytes.size(), 3u);
	EXPECT_EQ(bytes[0], DEM_BOTJOIN);
	EXPECT_EQ(bytes[1], 1);			// the later Twin, one from the head
	EXPECT_EQ(bytes[bytes.size() - 4], 2);
	EXPECT_EQ(bglobal.DefinitionAt(1)->state, BOTINUSE_Waiting);

	EXPECT_EQ(CaptureConsole([] { EXPECT_FALSE(bglobal.SpawnBot("Twin")); }), "");
	EXPECT_TRUE(capture.Take().empty());

	CaptureConsole([&] { BotGame::RunCommands(bytes, 0); });
	EXPECT_EQ(bglobal.DefinitionAt(1)->state, BOTINUSE_Yes);
	EXPECT_EQ(bglobal.botCount, 1);
	EXPECT_EQ(CaptureConsole([] { EXPECT_FALSE(bglobal.SpawnBot("Twin")); }), "Twin is already in the thick\n");

	// The listing shows who is in the game.
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("listbots"); }), "Solo\nTwin (active)\nTwin\n> 3 bots\n");
}

// A random pick takes only free bots and says so when none is left.
TEST_F(BotManager, RandomPicksSkipBusyBots)
{
	FNetCommandCapture capture;
	std::vector<int> picked;
	for (int i = 0; i < 3; ++i)
	{
		ASSERT_TRUE(bglobal.SpawnBot(nullptr));
		std::vector<uint8_t> bytes = capture.Take();
		picked.push_back(bytes[1]);
	}
	std::sort(picked.begin(), picked.end());
	EXPECT_EQ(picked, (std::vector<int>{ 0, 1, 2 }));
	EXPECT_EQ(CaptureConsole([] { EXPECT_FALSE(bglobal.SpawnBot(nullptr)); }), "Couldn't spawn bot; no bot left in bots.cfg\n");
}

// The join text carries the colour chosen for the next bot (0 to 10 only) and the team the bot had.
TEST_F(BotManager, TheJoinTextCarriesColourAndTeam)
{
	const struct
	{
		int color;
		const char *fragment;
	} cases[] = {
		{ 0, "\\color\\40 cf 00" },
		{ 10, "\\color\\cf df 90" },
		{ 11, nullptr },
		{ -1, nullptr },
		{ 12, nullptr },
	};
	for (auto &c : cases)
	{
		bglobal.Init();
		bot_next_color = c.color;
		FNetCommandCapture capture;
		ASSERT_TRUE(bglobal.SpawnBot("Alpha"));
		std::vector<uint8_t> bytes = capture.Take();
		std::string text(reinterpret_cast<const char *>(bytes.data()) + 2);
		if (c.fragment != nullptr)
		{
			EXPECT_NE(text.find(c.fragment), std::string::npos) << c.color << ": " << text;
		}
		else
		{
			EXPECT_EQ(text.find("\\color\\"), std::string::npos) << c.color << ": " << text;
		}
	}
	if (Teams.Size() > 0)
	{
		bglobal.Init();
		bglobal.botList->next->next->lastTeam = 0;	// Alpha, the first of the file
		FNetCommandCapture capture;
		ASSERT_TRUE(bglobal.SpawnBot("Alpha"));
		std::vector<uint8_t> bytes = capture.Take();
		std::string text(reinterpret_cast<const char *>(bytes.data()) + 2);
		EXPECT_NE(text.find("\\team\\0\n"), std::string::npos) << text;
	}
}

// A join is decided by its bytes alone, alike on the asking node and on every other node,
// whatever each node's own list holds: one cut short is refused; one whose position lies past the
// asking node's list, or whose text names nobody (a definition may have no name), joins.
TEST_F(BotManager, AJoinIsDecidedAlikeOnEveryNode)
{
	const std::string good = "\\name\\Stranger\\playerclass\\random\\team\\255";
	const struct
	{
		std::vector<uint8_t> bytes;
		bool joins;
	} cases[] = {
		{ JoinCommand(200, good), true },
		{ JoinCommand(0, ""), true },
		{ JoinCommand(0, "\\name\\"), true },
		{ JoinCommand(0, "\\autoaim\\0"), true },
		{ std::vector<uint8_t>{ uint8_t(DEM_BOTJOIN), 0, 'x' }, false },
	};
	for (auto &c : cases)
	{
		int ingame[2] = {}, count[2] = {};
		// Node 0 asked (its console player sent it); node 1 has no definitions at all.
		for (int node = 0; node < 2; ++node)
		{
			game.Start(node, node == 0, 2);
			CaptureConsole([&] { BotGame::RunCommands(c.bytes, 0); });
			for (int i = 0; i < MAXPLAYERS; ++i) ingame[node] += playeringame[i];
			count[node] = bglobal.botCount;
		}
		EXPECT_EQ(ingame[0], ingame[1]);
		EXPECT_EQ(count[0], count[1]);
		EXPECT_EQ(count[0], c.joins ? 1 : 0);
		EXPECT_EQ(ingame[0], c.joins ? 3 : 2);
	}
}

// A block without a name key is a bot like any other: a random pick brings it into the game.
TEST_F(BotManager, ADefinitionWithoutANameJoins)
{
	CaptureConsole([] { bglobal.LoadBotsFrom("bots.cfg", "{ aiming 40 isp 30 }\n"); });
	bglobal.Init();
	FNetCommandCapture capture;
	ASSERT_TRUE(bglobal.SpawnBot(nullptr));
	CaptureConsole([&] { EXPECT_EQ(capture.Run(0), 1); });
	EXPECT_EQ(bglobal.botCount, 1);
	EXPECT_EQ(bglobal.DefinitionAt(0)->state, BOTINUSE_Yes);
	ASSERT_TRUE(playeringame[1]);
	ASSERT_NE(players[1].bot, nullptr);
	EXPECT_EQ(players[1].bot->skill.aiming, 40);
	EXPECT_EQ(players[1].bot->skill.isp, 30);
	EXPECT_EQ(CaptureConsole([] { EXPECT_FALSE(bglobal.SpawnBot(nullptr)); }),
		"Couldn't spawn bot; no bot left in bots.cfg\n");
}

// Every slot taken: the join is refused with a message on every node.
TEST_F(BotManager, NoFreeSlotRefusesTheJoin)
{
	for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = true;
	std::vector<uint8_t> joins = BotGame::JoinCommands({ "Alpha" });
	std::string out = CaptureConsole([&] { BotGame::RunCommands(joins, 0); });
	EXPECT_EQ(out, "The maximum of 8 players/bots has been reached\n");
	EXPECT_EQ(bglobal.botCount, 0);
	EXPECT_EQ(bglobal.DefinitionAt(2)->state, BOTINUSE_No);
	for (int i = 1; i < MAXPLAYERS; ++i) playeringame[i] = false;
}

// The console commands as command text: addbot only in a game and for a setting controller,
// with at most one name; removebots for a setting controller, and every node then prints it.
TEST_F(BotManager, TheCommandsCheckWhoAndWhen)
{
	FNetCommandCapture capture;
	gamestate = GS_FULLCONSOLE;
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("addbot"); }), "Bots cannot be added when not in a game!\n");
	gamestate = GS_LEVEL;
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("addbot Alpha Bravo"); }), "addbot [botname] : add a bot to the game\n");
	// In a network game only a setting controller may; alone, the console player always may.
	netgame = true;
	players[0].settingsController = false;
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("addbot"); }), "Only setting controllers can add bots\n");
	EXPECT_EQ(CaptureConsole([] { C_DoCommand("removebots"); }), "Only setting controllers can remove bots\n");
	EXPECT_TRUE(capture.Take().empty());
	netgame = false;

	C_DoCommand("addbot Bravo");
	std::string out = CaptureConsole([&] { EXPECT_EQ(capture.Run(0), 1); });
	EXPECT_EQ(out.find("Bravo joined the game\n"), 0u) << out;
	ASSERT_EQ(bglobal.botCount, 1);
	ASSERT_TRUE(playeringame[1]);
	EXPECT_NE(players[1].bot, nullptr);
	EXPECT_NE(players[1].mo, nullptr);
	EXPECT_STREQ(players[1].userinfo.GetName(), "Bravo");
	EXPECT_EQ(players[1].bot->skill.aiming, 80);
	EXPECT_EQ(players[1].bot->skill.isp, 70);

	C_DoCommand("removebots");
	out = CaptureConsole([&] { EXPECT_EQ(capture.Run(0), 1); });
	EXPECT_EQ(out, "Removed all bots\n");
	EXPECT_EQ(bglobal.botCount, 0);
	EXPECT_FALSE(playeringame[1]);
	EXPECT_EQ(players[1].bot, nullptr);
	EXPECT_EQ(bglobal.DefinitionAt(1)->state, BOTINUSE_No);
	EXPECT_EQ(bglobal.botsWanted, 0);
}

// Removing the bots ends the scripts their bodies started before the disconnect scripts run,
// as for a player who leaves; the scripts of the map and of the players stay.
TEST_F(BotManager, RemovedBotsTakeTheirScriptsWithThem)
{
	FNetCommandCapture capture;
	gamestate = GS_LEVEL;
	C_DoCommand("addbot Bravo");
	CaptureConsole([&] { EXPECT_EQ(capture.Run(0), 1); });
	ASSERT_TRUE(playeringame[1]);
	ASSERT_NE(players[1].mo, nullptr);

	FBehavior::StaticUnloadModules();
	AcsAssembler a;
	int wait = a.NewLabel(), left = a.NewLabel();
	a.Place(wait).Op(PCD::WaitImm).Imm(1000).End();
	a.Place(left).Op1(PCD::LocalPush, 0).Op1(PCD::WorldAssign, 5).End();
	a.ScriptAt(1, SCRIPT_Closed, 0, wait);
	a.ScriptAt(2, SCRIPT_Closed, 0, wait);
	a.ScriptAt(3, SCRIPT_Disconnect, 1, left);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	ACS_WorldVars[5] = -1;
	EXPECT_EQ(P_StartScript(players[1].mo, nullptr, 1, nullptr, nullptr, 0, START_WantResult), 1);
	EXPECT_EQ(P_StartScript(nullptr, nullptr, 2, nullptr, nullptr, 0, START_WantResult), 1);

	C_DoCommand("removebots");
	CaptureConsole([&] { EXPECT_EQ(capture.Run(0), 1); });
	EXPECT_EQ(ACS_WorldVars[5], 1);
	ASSERT_NE(DACSThinker::ActiveThinker, nullptr);
	DACSThinker::ActiveThinker->Tick();
	EXPECT_EQ(DACSThinker::ActiveThinker->ScriptsByNumber.CheckKey(1), nullptr);
	EXPECT_NE(DACSThinker::ActiveThinker->ScriptsByNumber.CheckKey(2), nullptr);
	FBehavior::StaticUnloadModules();
}

// Three queued bots whose joins complete at once are asked for in the 81st, 161st and 241st tic of
// the level; a name that is not defined lowers the number wanted.
TEST_F(BotManager, QueuedBotsJoinEightyTicsApart)
{
	bglobal.queuedBots.Clear();
	for (const char *name : { "Charlie", "Nobody", "Alpha", "Bravo" })
	{
		bglobal.queuedBots.Push(FString(name));
	}
	bglobal.botsWanted = 3;
	bglobal.Init();
	std::vector<int> joined;
	CaptureConsole([&] {
		FNetCommandCapture capture;
		for (int t = 1; t <= 400; ++t)
		{
			bglobal.Main();
			if (capture.Run(0) > 0)
			{
				joined.push_back(t);
			}
		}
	});
	// Charlie at 81; "Nobody" fails at 161 and lowers the number wanted to 2, so the next mark
	// is one bot away: Alpha at 241, and that is all.
	EXPECT_EQ(joined, (std::vector<int>{ 81, 241 }));
	EXPECT_EQ(bglobal.botsWanted, 2);

	bglobal.RemoveAllBots(true);
	bglobal.queuedBots.Clear();
	for (const char *name : { "Charlie", "Alpha", "Bravo" })
	{
		bglobal.queuedBots.Push(FString(name));
	}
	bglobal.botsWanted = 3;
	bglobal.Init();
	joined.clear();
	CaptureConsole([&] {
		FNetCommandCapture capture;
		for (int t = 1; t <= 400; ++t)
		{
			bglobal.Main();
			if (capture.Run(0) > 0)
			{
				joined.push_back(t);
			}
		}
	});
	EXPECT_EQ(joined, (std::vector<int>{ 81, 161, 241 }));
	EXPECT_EQ(bglobal.botCount, 3);

	// At the level's end the deathmatch bots are queued again, in slot order.
	bglobal.End();
	ASSERT_EQ(bglobal.queuedBots.Size(), 3u);
	EXPECT_STREQ(bglobal.queuedBots[0].GetChars(), "Charlie");
	EXPECT_STREQ(bglobal.queuedBots[2].GetChars(), "Bravo");
	EXPECT_EQ(bglobal.botsWanted, 3);
}

// Observer mode outside a net game: the console player's body stops blocking and floats, and
// comes back; while it is on, bots do not count that body as an enemy.
TEST_F(BotManager, ObserverModeTakesTheConsolePlayerOutOfTheFray)
{
	AActor *mo = players[0].mo;
	ASSERT_NE(mo, nullptr);
	C_DoCommand("bot_observer true");
	EXPECT_EQ(CaptureConsole([] { bglobal.Main(); }), std::string(players[0].userinfo.GetName()) + " is now observer\n");
	EXPECT_TRUE(mo->flags & MF_NOCLIP);
	EXPECT_FALSE(mo->flags & MF_SHOOTABLE);
	C_DoCommand("bot_observer false");
	EXPECT_EQ(CaptureConsole([] { bglobal.Main(); }), std::string(players[0].userinfo.GetName()) + " returned to the fray\n");
	EXPECT_TRUE(mo->flags & MF_SHOOTABLE);
	EXPECT_FALSE(mo->flags & MF_NOCLIP);
}

// The freeze command sends the freeze cheat, which the play ticker applies on a fourth tic.
TEST_F(BotManager, FreezeSendsTheCheat)
{
	FNetCommandCapture capture;
	C_DoCommand("freeze");
	std::vector<uint8_t> bytes = capture.Take();
	// Deathmatch without sv_cheats: refused.
	EXPECT_TRUE(bytes.empty());
	// The rule is latched while a game runs; a new game would take it.
	UCVarValue off;
	off.Int = 0;
	deathmatch.ForceSet(off, CVT_Int);
	multiplayer = false;
	std::string out = CaptureConsole([] { C_DoCommand("freeze"); });
	bytes = capture.Take();
	ASSERT_EQ(bytes.size(), 2u) << out;
	EXPECT_EQ(bytes[0], DEM_CHEAT);
	EXPECT_EQ(bytes[1], 37);
}

// The statistics page reads its three figures.
TEST(BotStatistics, ThePageShowsTheFigures)
{
	FStat *page = FStat::FindStat("bots");
	ASSERT_NE(page, nullptr);
	BotWTG = 7;
	std::string text = page->GetStats().GetChars();
	EXPECT_NE(text.find("think = "), std::string::npos) << text;
	EXPECT_NE(text.find("wtg = 7"), std::string::npos) << text;
	BotWTG = 0;
}

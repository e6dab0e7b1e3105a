// The gameplay console commands, run as command text: what each sends to every node as a net
// command, what each refuses and says, and the cheat gate where the command is typed and where
// it runs.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "g_save.h"
#include "m_cheat.h"
#include "p_lnspec.h"
#include "support/consolecapture.h"
#include "v_font.h"
#include "support/mapinfo.h"
#include "support/tempfile.h"
#include "support/netcommands.h"
#include "support/startedconsole.h"

using namespace testsupport;

EXTERN_CVAR(Bool, sv_cheats);

namespace
{

// sv_cheats is a latched server setting: outside start-up a change waits for the next map.
void SetCheats(bool on, int dm = 0)
{
	gamestate_t saved = gamestate;
	gamestate = GS_STARTUP;
	sv_cheats = on;
	deathmatch = dm;
	gamestate = saved;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
	std::vector<uint8_t> v;
	for (int b : list) v.push_back(uint8_t(b));
	return v;
}

std::vector<uint8_t> WithString(std::initializer_list<int> head, const char *text, std::initializer_list<int> tail)
{
	std::vector<uint8_t> v = Bytes(head);
	for (const char *p = text; *p; ++p) v.push_back(uint8_t(*p));
	v.push_back(0);
	for (int b : tail) v.push_back(uint8_t(b));
	return v;
}

class GameCommandsTest : public StartedConsoleTest
{
protected:
	void SetUp() override
	{
		StartedConsoleTest::SetUp();
		gamestate = GS_LEVEL;
		netgame = false;
		SetCheats(false);
		consoleplayer = 0;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = i < 2;
		}
	}
	void TearDown() override
	{
		netgame = false;
		SetCheats(false);
		playeringame[0] = playeringame[1] = false;
		level.NextMap = level.NextSecretMap = "";
		StartedConsoleTest::TearDown();
	}

	// Runs the text; what it printed and what it sent.
	std::vector<uint8_t> Run(const std::string &text, std::string *printed = nullptr)
	{
		FNetCommandCapture capture;
		std::string out = RunConsole(text);
		if (printed != nullptr)
		{
			*printed = out;
		}
		return capture.Take();
	}
};

}

// Each cheat command sends the generic cheat with its kind, and nothing else.
TEST_F(GameCommandsTest, CheatCommandsSendTheirCheatKinds)
{
	struct Case
	{
		const char *text;
		int kind;
	};
	const Case cases[] = {
		{ "god", CHEAT_GOD }, { "god2", CHEAT_GOD2 }, { "qadqd", CHEAT_GOD_HEAL }, { "buddha", CHEAT_BUDDHA },
		{ "buddha2", CHEAT_BUDDHA2 }, { "notarget", CHEAT_NOTARGET }, { "fly", CHEAT_FLY }, { "noclip", CHEAT_NOCLIP },
		{ "noclip2", CHEAT_NOCLIP2 }, { "powerup", CHEAT_TOME }, { "morphme", CHEAT_MORPH },
		{ "anubis", CHEAT_FRIGHTENING }, { "resurrect", CHEAT_RESURRECT }, { "thaw", CHEAT_UNFREEZE },
		{ "mdk", CHEAT_MDK }, { "chase", CHEAT_CHASECAM },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Run(c.text), Bytes({ DEM_CHEAT, c.kind })) << c.text;
	}
	EXPECT_EQ(Run("morphme PigPlayer"), WithString({ DEM_MORPHTO }, "PigPlayer", {}));
}

// Commands with arguments: the bytes they send, or the message they refuse with.
TEST_F(GameCommandsTest, CommandsWithArgumentsSendTheirNetCommands)
{
	struct Case
	{
		const char *text;
		std::vector<uint8_t> sent;
		const char *printed;		// null: nothing in particular
	};
	const Case cases[] = {
		{ "give health", WithString({ DEM_GIVE }, "health", { 0, 0 }), nullptr },
		{ "give shell 0", WithString({ DEM_GIVE }, "shell", { 0, 1 }), nullptr },
		{ "give shell 99999", WithString({ DEM_GIVE }, "shell", { 0x7F, 0xFF }), nullptr },
		{ "take clip 5", WithString({ DEM_TAKE }, "clip", { 0, 5 }), nullptr },
		{ "warp 100 -20", Bytes({ DEM_WARPXY, 0, 100, 0xFF, 0xEC }), nullptr },
		{ "warp 100", {}, "Usage: warp <x> <y>" },
		{ "puke 0", {}, nullptr },
		{ "puke", {}, "Usage: puke <script>" },
		{ "puke 3", Bytes({ DEM_SCRIPTNUM, 0, 3, 0 }), nullptr },
		{ "puke -5 1 2", Bytes({ DEM_SCRIPTNUMALWAYS, 0, 5, 2, 0, 0, 0, 1, 0, 0, 0, 2 }), nullptr },
		{ "pukename Foo always 1", WithString({ DEM_SCRIPTNAMED }, "Foo", { 129, 0, 0, 0, 1 }), nullptr },
		{ "pukename Foo 7", WithString({ DEM_SCRIPTNAMED }, "Foo", { 1, 0, 0, 0, 7 }), nullptr },
		{ "special 300", {}, "Bad special number" },
		{ "special 80 1 2", Bytes({ DEM_LINESPECIAL, 80, 2, 0, 0, 0, 1, 0, 0, 0, 2 }), nullptr },
		{ "special NoSuchSpecialAnywhere", {}, "Unknown special" },
		{ "fov 1", Bytes({ DEM_FOVSELF, 5 }), nullptr },
		{ "fov 200", Bytes({ DEM_FOVSELF, 179 }), nullptr },
		{ "changemap", {}, "Use the map command when not in a game." },
		{ "qaclev 1", {}, nullptr },
		{ "qaclev 123", {}, nullptr },
		{ "print NO_SUCH_KEY_HERE", {}, "NO_SUCH_KEY_HERE unknown" },
		{ "print", {}, "print <name>: Print a string from the string table" },
		{ "currentpos", {}, "You are not in game!" },
		{ "wdir", {}, "usage: wdir <wadfile>" },
		{ "wdir nothing.wad", {}, "nothing.wad must be loaded to view its directory." },
		{ "dir /no/such/folder/at/all/x*", {}, "/no/such/folder/at/all/ not found" },
		{ "monster NoSuchClassAnywhere", {}, "NoSuchClassAnywhere is not an actor class." },
		{ "error", {}, "Usage: error <error text>" },
		{ "error_fatal", {}, "Usage: error_fatal <error text>" },
		{ "gameversion", {}, "Commit " },
	};
	for (const Case &c : cases)
	{
		std::string printed;
		EXPECT_EQ(Run(c.text, &printed), c.sent) << c.text;
		if (c.printed != nullptr)
		{
			EXPECT_NE(printed.find(c.printed), std::string::npos) << c.text << ": " << printed;
		}
		else if (c.sent.empty())
		{
			EXPECT_EQ(printed, "") << c.text;
		}
	}

	// A special named with too few arguments says how many it needs.
	int least = 0;
	if (P_FindLineSpecial("Door_Open", &least) != 0 && least > 0)
	{
		std::string printed;
		EXPECT_TRUE(Run("special Door_Open", &printed).empty());
		std::string want = "Door_Open needs at least " + std::to_string(least) + " argument" + (least == 1 ? "" : "s");
		EXPECT_NE(printed.find(want), std::string::npos) << printed;
	}
}

// Outside a level there is nowhere to warp to or look around in.
TEST_F(GameCommandsTest, LevelCommandsWantALevel)
{
	gamestate = GS_FULLCONSOLE;
	std::string printed;
	EXPECT_TRUE(Run("warp 1 2", &printed).empty());
	EXPECT_NE(printed.find("You can only warp inside a level."), std::string::npos);
	EXPECT_TRUE(Run("chase", &printed).empty());
	EXPECT_EQ(printed, "");
}

// The next-map commands: an end-of-game destination is no map, and in a network game they point
// to changemap.
TEST_F(GameCommandsTest, NextMapRefusesEndSequencesAndNetworkGames)
{
	std::string printed;
	level.NextMap = "enDSeQ0001";
	Run("nextmap", &printed);
	EXPECT_NE(printed.find("no next map!"), std::string::npos) << printed;
	level.NextSecretMap = "";
	Run("nextsecret", &printed);
	EXPECT_NE(printed.find("no next secret map!"), std::string::npos) << printed;
	netgame = true;
	SetCheats(true);
	Run("nextmap", &printed);
	EXPECT_NE(printed.find("is for single-player only."), std::string::npos) << printed;
	EXPECT_EQ(gameaction, ga_nothing);
}

// A quit asked for while a savegame is being written is ignored: the program goes on.
TEST_F(GameCommandsTest, QuitWaitsForNoSaveInProgress)
{
	for (const char *command : { "quit", "exit" })
	{
		SCOPED_TRACE(command);
		EXPECT_EXIT(
			{
				insave = true;
				AddCommandString(command);
				exit(7);
			},
			::testing::ExitedWithCode(7), "");
	}
}

// An error raised on request reaches the main loop as a recoverable error with its text.
TEST_F(GameCommandsTest, ErrorRaisesARecoverableError)
{
	std::string message;
	CaptureConsole([&] {
		try
		{
			AddCommandString("error \"it broke\"");
		}
		catch (const CRecoverableError &e)
		{
			message = e.GetMessage();
		}
	});
	EXPECT_EQ(message, "it broke");
}

// With sv_cheats off (its default), cheats are refused in a network game, in deathmatch and on
// a skill that forbids them, but not in a single-player game; with it on, everywhere.
TEST_F(GameCommandsTest, TheCheatGateNeedsSvCheatsInNetworkGamesAndDeathmatch)
{
	struct Case
	{
		bool net;
		int dm;
		bool cheats;
		bool refused;
	};
	const Case cases[] = {
		{ false, 0, false, false }, { true, 0, false, true }, { false, 1, false, true },
		{ true, 0, true, false }, { false, 1, true, false },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "net " << c.net << " dm " << c.dm << " sv_cheats " << c.cheats);
		netgame = c.net;
		SetCheats(c.cheats, c.dm);
		std::string printed;
		std::vector<uint8_t> sent = Run("god", &printed);
		if (c.refused)
		{
			EXPECT_TRUE(sent.empty());
			EXPECT_NE(printed.find("sv_cheats must be true to enable this command."), std::string::npos) << printed;
			EXPECT_TRUE(Run("give health").empty());
			EXPECT_TRUE(Run("warp 1 1").empty());
		}
		else
		{
			EXPECT_EQ(sent, Bytes({ DEM_CHEAT, CHEAT_GOD }));
		}
	}
	SetCheats(false);
}

// A cheat that reaches a node where cheats are refused is not carried out there either, whoever
// sent it: every node checks for itself. The refusal is said on the sender's node only.
TEST_F(GameCommandsTest, EveryNodeChecksTheCheatItRuns)
{
	netgame = true;
	SetCheats(false);
	for (int sender : { 0, 1 })
	{
		SCOPED_TRACE(sender);
		FNetCommandCapture capture;
		Net_WriteByte(DEM_CHEAT);
		Net_WriteByte(CHEAT_NOTARGET);
		std::string printed = CaptureConsole([&] { capture.Run(sender); });
		EXPECT_FALSE(players[sender].cheatFlags & CF_NOTARGET);
		EXPECT_EQ(printed.find("sv_cheats must be true") != std::string::npos, sender == consoleplayer) << printed;
	}
	SetCheats(true);
	FNetCommandCapture capture;
	Net_WriteByte(DEM_CHEAT);
	Net_WriteByte(CHEAT_NOTARGET);
	std::string printed = CaptureConsole([&] { capture.Run(1); });
	EXPECT_TRUE(players[1].cheatFlags & CF_NOTARGET);
	EXPECT_NE(printed.find("cheats: notarget ON"), std::string::npos) << printed;
}

// A map change from another node or a demo may name a map of the data, never a file on disk.
TEST_F(GameCommandsTest, AMapChangeFromOutsideNeverNamesAFile)
{
	FNetCommandCapture capture;
	Net_WriteByte(DEM_NEWMAP);
	Net_WriteString("file:/tmp/evil.wad");
	std::string printed = CaptureConsole([&] { capture.Run(1); });
	EXPECT_NE(printed.find("names no map"), std::string::npos) << printed;
	EXPECT_FALSE(level.flags & LEVEL_CHANGEMAPCHEAT);
}

// Every command of the game is there to be run from command text.
TEST_F(GameCommandsTest, EveryGameplayCommandIsRegistered)
{
	for (const char *name : { "toggleconsole", "quit", "exit", "god", "god2", "qadqd", "buddha", "buddha2",
		"notarget", "fly", "noclip", "noclip2", "powerup", "morphme", "anubis", "resurrect", "thaw", "mdk", "chase",
		"qaclev", "sovisit", "changemap", "give", "take", "warp", "puke", "pukename", "special", "fov", "nextmap",
		"nextsecret", "changesky", "linetarget", "info", "monster", "items", "countitems", "currentpos", "print",
		"exec", "logfile", "secret", "wdir", "dir", "gameversion", "error", "error_fatal", "crashout", "endgame", "playdemo",
		"timedemo", "stop" })
	{
		EXPECT_NE(FConsoleCommand::FindByName(name), nullptr) << name;
	}
}

// The secret hints of a map come from its section of the SECRETS lump; the title is printed once
// the lump has any section, even when the map has none.
TEST_F(GameCommandsTest, SecretPrintsTheHintsOfAMap)
{
	TempDir dir;
	LoadWads(dir, { {}, { { "SECRETS", "[MAP01]\r\nBehind the waterfall\n$S5;Under the stair\n[MAP02]\nNot this one\n" } } });
	level.MapName = "MAP01";
	std::string printed = StripColorEscapes(RunConsole("secret"));
	EXPECT_NE(printed.find("Behind the waterfall\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find("Under the stair\n"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("Not this one"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("$S5"), std::string::npos) << printed;
	EXPECT_EQ(printed.rfind("MAP01 - ", 0), 0u) << printed;

	// A hint longer than one read of the lump is printed as one line, whatever its length; a
	// second section of the same map right after the first is not read.
	const std::string longhint(1500, 'w');
	LoadWads(dir, { {}, { { "SECRETS", "[MAP01]\n" + longhint + "\nAfter the long one\n[MAP01]\nSecond section\n" } } });
	ASSERT_EQ(ConFont, nullptr) << "the hint lines are not broken at the screen width here";
	printed = StripColorEscapes(RunConsole("secret"));
	EXPECT_NE(printed.find("\n" + longhint + "\nAfter the long one\n"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("Second section"), std::string::npos) << printed;

	printed = StripColorEscapes(RunConsole("secret MAP03"));
	EXPECT_EQ(printed.rfind("MAP03 - ", 0), 0u) << printed;
	EXPECT_EQ(printed.find("waterfall"), std::string::npos) << printed;
	level.MapName = "";
}

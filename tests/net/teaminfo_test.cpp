// Teams: the TEAMINFO text, random teams, team changes, team frags and the team colour.

#include <gtest/gtest.h>
#include <string>

#include "c_cvars.h"
#include "d_netinf.h"
#include "d_protocol.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "sc_man.h"
#include "teaminfo.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/mapinfo.h"
#include "support/startedconsole.h"

using testsupport::CaptureConsole;

// Feeds team definitions to the team library, from strings or from lumps in temporary archives,
// and checks the resulting team list, the players' userinfo and the console output. The tests
// share the global team list, player array and teamplay cvar, so the fixture empties all of them
// around each test. A typical test parses its teams first, since team numbers are indices into
// that list, then fills in player slots by hand and calls the game function. Where the game picks
// a team at random, the checks accept any valid result.
EXTERN_CVAR(Bool, teamplay);

namespace
{

void Parse(const char *text)
{
	// The scanner reads the string directly, so no archive has to be loaded. A syntax error leaves
	// here as an exception, which the first test relies on.
	FScanner sc;
	sc.OpenString("TEAMINFO", text);
	TeamLibrary.ParseTeamInfoText(sc);
}

class TeamTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		TeamLibrary.ClearTeams();
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i].userinfo.Reset();
			players[i].fragCount = 0;
			playeringame[i] = false;
		}
	}
	void TearDown() override
	{
		SetUp();
		// SetUp does not touch teamplay, so without this line a test that turns it on would change
		// frag counts and colours in the next one.
		teamplay = false;
	}
};

}

TEST_F(TeamTest, DefinitionsTakeTheirOptionsAndGameLines)
{
	// Three of the five teams remain: ClearTeams drops "Old", and "Elsewhere" goes because its
	// only Game line does not match. One matching Game line is enough, so "Either" stays, at index
	// 2.
	Parse("Team \"Old\" { }\nClearTeams\n"
		"Team \"Blue\" { PlayerColor \"00 00 fc\" TextColor \"Blue\" TextColor \"Cyan\" Logo \"TM_BLUE\" "
		"PlayerStartThingNumber 5 RailColor \"x\" WinnerTheme \"y\" }\n"
		"Team \"Free\" { AllowCustomPlayerColor Game \"Any\" }\n"
		"Team \"Elsewhere\" { Game \"NoSuchGame\" }\n"
		"Team \"Either\" { Game \"NoSuchGame\" Game \"Any\" }\n");
	ASSERT_EQ(Teams.Size(), 3u);
	EXPECT_STREQ(Teams[0].GetName(), "Blue");
	EXPECT_EQ(Teams[0].GetPlayerColor(), 0x0000FC);
	// A repeated TextColor adds to the earlier one, each name in its own brackets.
	EXPECT_STREQ(Teams[0].m_TextColor.GetChars(), "[Blue][Cyan]");
	EXPECT_STREQ(Teams[0].m_Logo.GetChars(), "TM_BLUE");
	EXPECT_FALSE(Teams[0].GetAllowCustomPlayerColor());
	EXPECT_TRUE(Teams[1].GetAllowCustomPlayerColor());
	EXPECT_STREQ(Teams[2].GetName(), "Either");
	EXPECT_TRUE(TeamLibrary.IsValidTeam(2));
	EXPECT_FALSE(TeamLibrary.IsValidTeam(3));
	// As unsigned, -1 becomes the largest value, so it must fail the same bounds check as 3.
	EXPECT_FALSE(TeamLibrary.IsValidTeam(unsigned(-1)));

	// In turn: an unknown top-level word, an unknown option and a missing opening brace.
	for (const char *bad : { "Squad \"A\" { }", "Team \"A\" { Colour \"1\" }", "Team \"A\" PlayerColor" })
	{
		EXPECT_THROW(Parse(bad), CRecoverableError) << bad;
	}
}

TEST_F(TeamTest, RandomTeamsFillTheWeakestMannedTeam)
{
	Parse("Team \"A\" { } Team \"B\" { } Team \"C\" { } Team \"D\" { }");
	for (int i = 0; i < 3; ++i)
	{
		playeringame[i] = true;
	}
	players[0].userinfo.Team = 0;
	players[1].userinfo.Team = 0;
	players[2].userinfo.Team = 2;
	// The teams hold 2, 0, 1 and 0 players. With two teams manned, the empty ones are passed over
	// and the smaller manned one, index 2, is picked.
	EXPECT_EQ(D_PickRandomTeam(), 2);
	// With one manned team, a new player goes to an empty one.
	players[2].userinfo.Team = 0;
	// The pick is random, so one draw would prove little; all three players are in team 0, leaving
	// 1 to 3.
	for (int n = 0; n < 20; ++n)
	{
		int t = D_PickRandomTeam();
		EXPECT_TRUE(t >= 1 && t <= 3) << t;
	}
}

TEST_F(TeamTest, TeamChangesAreAnnouncedAndInvalidTeamsMeanNone)
{
	Parse("Team \"A\" { } Team \"B\" { } Team \"C\" { } Team \"D\" { }");
	playeringame[0] = true;
	players[0].userinfo.Name = "Kit";
	EXPECT_EQ(CaptureConsole([] { UpdateTeam(0, 1, true); }), "Kit joined the B team\n");
	EXPECT_EQ(players[0].userinfo.GetTeam(), 1);
	// Index 7 is past the four teams and is stored as 255, the value for no team. Asking again
	// changes nothing, so the next call prints nothing.
	EXPECT_EQ(CaptureConsole([] { UpdateTeam(0, 7, true); }), "Kit is now a loner\n");
	EXPECT_EQ(players[0].userinfo.GetTeam(), 255);
	EXPECT_EQ(CaptureConsole([] { UpdateTeam(0, 7, true); }), "");
	// In team play a player always has a team.
	teamplay = true;
	players[0].userinfo.TeamChanged(200);
	EXPECT_TRUE(TeamLibrary.IsValidTeam(unsigned(players[0].userinfo.GetTeam())));
}

TEST_F(TeamTest, TeamPlayAddsTheFragsAndTintsTheColour)
{
	Parse("Team \"Red\" { PlayerColor \"ff 00 00\" } Team \"Free\" { PlayerColor \"00 ff 00\" AllowCustomPlayerColor }");
	for (int i = 0; i < 3; ++i)
	{
		playeringame[i] = true;
		players[i].userinfo.Team = i == 2 ? 1 : 0;
		players[i].userinfo.ColorChanged(0x0000FFu);
		// With ColorSet at -1 the player's own colour counts, here pure blue with hue 240.
		players[i].userinfo.ColorSet = -1;
		players[i].fragCount = i + 2;
	}
	EXPECT_EQ(D_GetFragCount(0), 2);
	float h, s, v;
	D_GetPlayerColor(0, &h, &s, &v, nullptr);
	EXPECT_NEAR(h, 240.f, 0.5f);
	teamplay = true;
	// Players 0 and 1 share team 0, so their 2 and 3 frags add up to 5; player 2 is alone with 4.
	EXPECT_EQ(D_GetFragCount(0), 5);
	EXPECT_EQ(D_GetFragCount(2), 4);
	D_GetPlayerColor(0, &h, &s, &v, nullptr);
	EXPECT_NEAR(h, 0.f, 0.5f);
	// The sum is 0.15 + 1 - 0.075 = 1.075, which is over the limit, so the expected saturation is
	// 1.
	EXPECT_NEAR(s, 1.f * 0.15f + 1.f - 0.075f > 1.f ? 1.f : 1.075f, 0.01f);
	EXPECT_NEAR(v, 1.f, 0.01f);
	// A team that allows custom colours leaves the player's own.
	D_GetPlayerColor(2, &h, &s, &v, nullptr);
	EXPECT_NEAR(h, 240.f, 0.5f);
}

namespace
{

TEST_F(TeamTest, TeamlistNamesEveryTeamAsCommandText)
{
	testsupport::ScopedStartedConsole started;
	Parse("Team \"Red\" { Game Any }\nTeam \"Blue\" { Game Any }\n");
	EXPECT_EQ(testsupport::RunConsole("teamlist"),
		"Defined teams are as follows:\n0 : Red\n1 : Blue\nEnd of team list.\n");
}

}

// Team play switched on by the arbitrator gives every player without a valid team one at once.
TEST_F(TeamTest, StartingTeamPlayGivesEveryPlayerATeam)
{
	testsupport::ScopedStartedConsole console;
	Parse("Team \"A\" { } Team \"B\" { }");
	playeringame[0] = true;
	players[0].userinfo.Name = "Kit";
	players[0].userinfo.Team = 255;
	// The first byte packs the cvar type into the top two bits and the name length, 8, into the
	// low six. The name follows without a terminator, then one byte for the value.
	const uint8_t command[] = { uint8_t((int(CVT_Bool) << 6) | 8), 't', 'e', 'a', 'm', 'p', 'l', 'a', 'y', 1 };
	FByteReader stream(command, sizeof(command));
	std::string out = CaptureConsole([&] { D_DoServerInfoChange(stream, false); });
	EXPECT_TRUE(teamplay);
	EXPECT_TRUE(TeamLibrary.IsValidTeam(unsigned(players[0].userinfo.GetTeam())));
	EXPECT_NE(out.find("Kit joined the"), std::string::npos) << out;
}

// A team number from another node past the integer range names no team, not a wrapped small one.
TEST_F(TeamTest, ATeamNumberPastTheRangeNamesNoTeam)
{
	Parse("Team \"A\" { } Team \"B\" { }");
	playeringame[0] = true;
	players[0].userinfo.Team = 255;
	// This is 2^32 + 1, which cut to 32 bits would be 1, the valid team "B".
	const char text[] = "\\team\\4294967297";
	const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
	CaptureConsole([&] { D_ReadUserInfoStrings(0, &p, false, p + sizeof(text)); });
	EXPECT_EQ(players[0].userinfo.GetTeam(), 255);
}

// Every TEAMINFO lump is read in lump order, and a team colour may be given by its name.
TEST_F(TeamTest, EveryLumpIsReadAndColoursTakeTheirNames)
{
	testsupport::TempDir dir;
	// The colour is looked up without regard to case: 255 128 0 under "dark orange" gives
	// 0xFF8000.
	const testsupport::ArchiveEntry colours { "X11R6RGB", "255 128   0\t\tdark orange\n" };
	CaptureConsole([&] {
		testsupport::LoadWads(dir, { { colours, { "TEAMINFO", "Team \"Gone\" { } Team \"Lost\" { }" } },
			{ { "TEAMINFO", "ClearTeams Team \"Orange\" { PlayerColor \"Dark Orange\" } "
				"Team \"Blue\" { PlayerColor \"00 00 fc\" }" } } });
	});
	TeamLibrary.ParseTeamInfo();
	ASSERT_EQ(Teams.Size(), 2u);
	EXPECT_STREQ(Teams[0].GetName(), "Orange");
	EXPECT_EQ(Teams[0].GetPlayerColor(), 0xFF8000);
	EXPECT_EQ(Teams[1].GetPlayerColor(), 0x0000FC);

	// A later lump that leaves a single team is fatal.
	CaptureConsole([&] {
		testsupport::LoadWads(dir, { { colours, { "TEAMINFO", "Team \"Gone\" { } Team \"Lost\" { }" } },
			{ { "TEAMINFO", "ClearTeams Team \"Alone\" { }" } } });
	});
	// The error ends the process instead of throwing, so the call runs in a child process and this
	// one carries on.
	EXPECT_EXIT(TeamLibrary.ParseTeamInfo(), ::testing::ExitedWithCode(255),
		"ParseTeamInfo: At least two teams must be defined in TEAMINFO.");
	// The fixture does not unload archives, so the test has to.
	Wads.DeleteAll();
}

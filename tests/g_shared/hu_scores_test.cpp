// The multiplayer scoreboard: when it is drawn, the order of its rows, the row colours, the time
// left of a timed deathmatch, golden frames of eight players, and its settings from command text.

#include <gtest/gtest.h>

#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/fontlumps.h"
#include "support/goldenpng.h"
#include "support/heldobject.h"
#include "support/startedconsole.h"

#include "actor.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "hu_scores.h"
#include "sbar.h"
#include "teaminfo.h"
#include "v_font.h"

// Fills the global player table with eight fixed players, calls the scoreboard functions directly
// and checks the results as strings, widths, colours or pixels of an off-screen canvas. The
// fixture's set-up supplies the palette, fonts and game state, and its tear-down puts the shared
// globals back, since every test works on the same ones. A test that draws must create its canvas
// first, then adjust the mode, limits or players, then draw. The last test stands outside the
// fixture and goes through a started console instead.
EXTERN_CVAR(Bool, teamplay);
EXTERN_CVAR(Float, timelimit);
EXTERN_CVAR(Bool, sb_cooperative_enable);
EXTERN_CVAR(Bool, sb_deathmatch_enable);
EXTERN_CVAR(Bool, sb_teamdeathmatch_enable);
EXTERN_CVAR(Int, sb_deathmatch_yourplayercolor);
EXTERN_CVAR(Int, sb_cooperative_otherplayercolor);

using namespace testsupport;

namespace
{

const char *const scoreSettings[] = {
	"sb_cooperative_enable", "sb_cooperative_headingcolor", "sb_cooperative_yourplayercolor",
	"sb_cooperative_otherplayercolor", "sb_deathmatch_enable", "sb_deathmatch_headingcolor",
	"sb_deathmatch_yourplayercolor", "sb_deathmatch_otherplayercolor", "sb_teamdeathmatch_enable",
	"sb_teamdeathmatch_headingcolor",
};

struct TestPlayer
{
	const char *name;
	int frags, kills, team;
	uint32_t color;
};
// The table holds one tie for each score: bryn and Cato both have 7 frags, Cato and Gale both have
// 5 kills. Even indexes are on team 0 and odd ones on team 1. Changing a value changes the
// expected orders, the widths and the golden frames.
const TestPlayer eight[8] = {
	{ "Ash", 3, 10, 0, 0xC02020 }, { "bryn", 7, 2, 1, 0x2040E0 }, { "Cato", 7, 5, 0, 0x20C040 },
	{ "dell", 0, 12, 1, 0xE0C020 }, { "Eris", 12, 0, 0, 0xA020C0 }, { "fenn", 1, 7, 1, 0x20C0C0 },
	{ "Gale", 5, 5, 0, 0xE08020 }, { "hale", 2, 1, 1, 0xF0F0F0 },
};

// Server settings changed during a level would travel as net commands; tests set them directly.
void ServerInt(const char *name, int value)
{
	UCVarValue v;
	v.Int = value;
	// The type tag tells ForceSet which union member was filled in, which is why the integer
	// helper can also set the boolean teamplay.
	FindCVar(name, nullptr)->ForceSet(v, CVT_Int);
}
void ServerFloat(const char *name, float value)
{
	UCVarValue v;
	v.Float = value;
	FindCVar(name, nullptr)->ForceSet(v, CVT_Float);
}

class Scores : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetColorTestPalette();
		LoadFontTestWad(dir, { { "CONFONT", EngineResource("confont.lmp") }, { "DBIGFONT", EngineResource("dbigfont.lmp") },
			{ "LANGUAGE", EngineResource("language.intermission") } });
		GStrings.LoadStrings(false);
		// The game type is switched only around the font set-up and restored at once, so the tests
		// themselves run with the original value.
		uint32_t savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
		V_InitFonts();
		gameinfo.gametype = savedgame;
		savedSmall = SmallFont;
		// The tests count on the console font's 8-pixel characters for their expected widths.
		SmallFont = ConFont;
		savedClean[0] = CleanXfac;
		savedClean[1] = CleanYfac;
		// A clean scale of 1 keeps the expected positions and sizes in plain screen pixels.
		CleanXfac = CleanYfac = 1;
		savedSTY = ST_Y;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			// Starting from a fresh player_t drops anything an earlier test left behind, such as a
			// dead state or a camera.
			players[i] = player_t();
			players[i].userinfo.Name = eight[i].name;
			players[i].userinfo.Team = eight[i].team;
			players[i].userinfo.Color = eight[i].color;
			players[i].fragCount = eight[i].frags;
			players[i].killCount = eight[i].kills;
			playeringame[i] = true;
		}
		// Player 0 is the local player, which the demo colour and the camera checks both rely on.
		consoleplayer = 0;
		multiplayer = true;
		gamestate = GS_LEVEL;
	}
	void TearDown() override
	{
		screen.reset();
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		// This list holds only the scoreboard's own settings; deathmatch, teamplay and timelimit
		// are not in it and are put back by hand below.
		for (const char *name : scoreSettings)
		{
			FindCVar(name, nullptr)->ResetToDefault();
		}
		Teams.Clear();
		multiplayer = false;
		ServerInt("deathmatch", 0);
		ServerInt("teamplay", false);
		ServerFloat("timelimit", 0.f);
		demoplayback = false;
		SB_ForceActive = false;
		level.maptime = 0;
		ST_Y = savedSTY;
		CleanXfac = savedClean[0];
		CleanYfac = savedClean[1];
		SmallFont = savedSmall;
		V_ClearFonts();
	}
	void Screen(int w, int h)
	{
		screen = std::make_unique<ScopedScreen>(w, h);
		// The bar's top is set to the screen's bottom, leaving the full height for rows. A test
		// that wants a lower limit must set ST_Y after this call.
		ST_Y = h;
	}
	// Rows are a pitch apart in the buffer, which may be more than the width. Colour index 0
	// counts as untouched background throughout these tests.
	int At(int x, int y) { return (*screen)->GetBuffer()[y * (*screen)->GetPitch() + x]; }
	bool Blank()
	{
		for (int y = 0; y < (*screen)->GetHeight(); ++y)
			for (int x = 0; x < (*screen)->GetWidth(); ++x)
				if (At(x, y) != 0) return false;
		return true;
	}
	std::string Order()
	{
		// The sort has to fill all MAXPLAYERS entries, because each one is dereferenced below.
		// Every name is followed by a space, hence the trailing space in the expected strings.
		player_t *sorted[MAXPLAYERS];
		HU_SortPlayers(sorted);
		std::string names;
		for (player_t *p : sorted) names += std::string(p->userinfo.GetName()) + " ";
		return names;
	}
	void AddTeams()
	{
		// The push order matters: Red becomes team 0 and Blue team 1, matching the team numbers in
		// the player table.
		for (const char *name : { "Red", "Blue" })
		{
			FTeam team;
			team.m_Name = name;
			team.m_TextColor = (std::string("[") + name + "]").c_str();
			Teams.Push(team);
		}
	}

	TempDir dir;
	std::unique_ptr<ScopedScreen> screen;
	FFont *savedSmall = nullptr;
	int savedClean[2];
	int savedSTY;
};

TEST_F(Scores, RowsAreSortedByScoreThenNameWithoutCase)
{
	// Cooperative: kills, then names.
	EXPECT_EQ(Order(), "dell Ash fenn Cato Gale bryn hale Eris ");
	ServerInt("deathmatch", 1);
	// bryn comes before Cato at 7 frags each; a comparison by character code would put the capital
	// C first.
	EXPECT_EQ(Order(), "Eris bryn Cato Gale Ash hale fenn dell ");
	// Team play: the team first whatever the frags.
	ServerInt("teamplay", true);
	// Ash with 3 frags stands above bryn with 7, because team 0 is listed in full before team 1.
	EXPECT_EQ(Order(), "Eris Cato Gale Ash bryn hale fenn dell ");
}

TEST_F(Scores, TheGameModeDecidesWhetherItIsDrawn)
{
	Screen(320, 200);
	struct Case { bool multi; int dm; bool team, coopOn, dmOn, teamOn, drawn; };
	// Where a mode's own switch is off, the other two are on, and in the last deathmatch and team
	// rows only the right one is on. Consulting the wrong switch therefore fails a case.
	const Case cases[] = {
		{ false, 0, false, true, true, true, false },	// a single-player game never shows it
		{ true, 0, false, true, true, true, true },
		{ true, 0, false, false, true, true, false },
		{ true, 1, false, true, false, true, false },
		{ true, 1, false, false, true, false, true },
		{ true, 1, true, true, true, false, false },
		{ true, 1, true, false, false, true, true },
	};
	for (const Case &c : cases)
	{
		// Without this, pixels from an earlier case would make a board that was not drawn look
		// drawn.
		memset((*screen)->GetBuffer(), 0, size_t((*screen)->GetPitch()) * 200);
		multiplayer = c.multi;
		ServerInt("deathmatch", c.dm);
		ServerInt("teamplay", c.team);
		sb_cooperative_enable = c.coopOn;
		sb_deathmatch_enable = c.dmOn;
		sb_teamdeathmatch_enable = c.teamOn;
		HU_DrawScores(&players[0]);
		EXPECT_EQ(!Blank(), c.drawn) << c.multi << c.dm << c.team << c.coopOn << c.dmOn << c.teamOn;
	}
}

TEST_F(Scores, RowColours)
{
	EXPECT_EQ(HU_GetRowColor(&players[0], true), CR_GREEN);
	EXPECT_EQ(HU_GetRowColor(&players[1], false), CR_GRAY);
	sb_cooperative_otherplayercolor = CR_BLUE;
	EXPECT_EQ(HU_GetRowColor(&players[1], false), CR_BLUE);
	demoplayback = true;
	EXPECT_EQ(HU_GetRowColor(&players[0], false), CR_GOLD) << "the console player during a demo";
	demoplayback = false;
	ServerInt("deathmatch", 1);
	sb_deathmatch_yourplayercolor = CR_RED;
	EXPECT_EQ(HU_GetRowColor(&players[3], true), CR_RED);
	ServerInt("teamplay", true);
	EXPECT_EQ(HU_GetRowColor(&players[3], true), CR_GRAY) << "no such team";
	AddTeams();
	// With real teams the team's colour wins whatever the second argument is: player 0 passes
	// false and player 1 passes true.
	EXPECT_EQ(HU_GetRowColor(&players[0], false), CR_RED);
	EXPECT_EQ(HU_GetRowColor(&players[1], true), CR_BLUE);
	players[2].userinfo.Team = 255;
	EXPECT_EQ(HU_GetRowColor(&players[2], false), CR_GRAY);
}

TEST_F(Scores, WidthsOfNamesAndIcons)
{
	int name, score, icon;
	HU_GetPlayerWidths(name, score, icon);
	EXPECT_EQ(name, 32) << "four 8-pixel characters";
	EXPECT_EQ(score, 0);
	EXPECT_EQ(icon, 0);
	players[5].userinfo.Name = "Longer Name";
	HU_GetPlayerWidths(name, score, icon);
	// Eleven characters of 8 pixels each; the widest name sets the column.
	EXPECT_EQ(name, 88);
	playeringame[5] = false;
	HU_GetPlayerWidths(name, score, icon);
	EXPECT_EQ(name, 32) << "players not in the game do not count";
}

// Eight players of a timed deathmatch: the time left, the headings, every row with its swatch,
// the viewed player's row lit.
TEST_F(Scores, GoldenDeathmatchOfEight)
{
	Screen(320, 200);
	ServerInt("deathmatch", 1);
	// The limit is in minutes, so 0.5 at map time 0 leaves 30 seconds.
	ServerFloat("timelimit", 0.5f);
	level.maptime = 0;
	HU_DrawScores(&players[2]);
	ExpectGoldenPNG(screen->Get(), "g_shared/scores_deathmatch.png");
}

// Cooperative: kills, and a dead player shows "DEAD".
TEST_F(Scores, GoldenCooperativeOfEight)
{
	Screen(320, 200);
	// Player 3 is dell, whose 12 kills put the dead player's row at the top.
	players[3].playerState = PST_DEAD;
	HU_DrawScores(&players[0]);
	ExpectGoldenPNG(screen->Get(), "g_shared/scores_cooperative.png");
}

// Team deathmatch: the two team totals above the table, rows in team colours.
TEST_F(Scores, GoldenTeamDeathmatch)
{
	Screen(320, 200);
	ServerInt("deathmatch", 1);
	ServerInt("teamplay", true);
	AddTeams();
	HU_DrawScores(&players[0]);
	ExpectGoldenPNG(screen->Get(), "g_shared/scores_teams.png");
}

// On a short screen the rows stop once they pass the bar's top.
TEST_F(Scores, RowsStopAtTheBottomLimit)
{
	Screen(320, 200);
	ST_Y = 110;
	HU_DrawScores(&players[0]);
	int last = -1;
	for (int y = 0; y < 200; ++y)
	{
		for (int x = 0; x < 320; ++x)
		{
			if (At(x, y) != 0) last = y;
		}
	}
	// The lower bound proves that rows were drawn at all; an empty screen would leave -1 and pass
	// the upper bound alone.
	EXPECT_GT(last, 60);
	EXPECT_LT(last, 110 + 12) << "no row starts below the limit";
}

TEST_F(Scores, TheTimeLeftOfATimedDeathmatch)
{
	Screen(320, 200);
	ServerInt("deathmatch", 1);
	// Counts the inked pixels in the bottom eight pixel rows, where the time line goes.
	auto bottomRowInk = [&] {
		int n = 0;
		for (int y = 192; y < 200; ++y)
			for (int x = 0; x < 320; ++x) n += At(x, y) != 0;
		return n;
	};
	HU_DrawScores(&players[0]);
	EXPECT_EQ(bottomRowInk(), 0) << "no time limit, no line";
	struct Case { float limit; int maptime; const char *text; };
	// Half a minute is 1050 tics at 35 a second, so 2000 is past the end and the time stops at
	// 0:00. Ninety minutes less 35 tics is 5399 seconds, or 1:29:59.
	const Case cases[] = {
		{ 0.5f, 0, "Level ends in 0:30" }, { 0.5f, 2000, "Level ends in 0:00" },
		{ 90.f, 35, "Level ends in 1:29:59" },
	};
	for (const Case &c : cases)
	{
		ServerFloat("timelimit", c.limit);
		level.maptime = c.maptime;
		// The line is as wide as its text, centred.
		memset((*screen)->GetBuffer(), 0, size_t((*screen)->GetPitch()) * 200);
		HU_DrawScores(&players[0]);
		// These start values lie outside the screen on opposite sides, so with nothing drawn the
		// width check below fails.
		int left = 320, right = -1;
		for (int y = 192; y < 200; ++y)
			for (int x = 0; x < 320; ++x)
				if (At(x, y) != 0) { left = std::min(left, x); right = std::max(right, x); }
		int width = ConFont->StringWidth(c.text);
		EXPECT_GE(left, 160 - width / 2) << c.text;
		EXPECT_LE(right, 160 + width / 2) << c.text;
		EXPECT_GT(right - left, width - 10) << c.text;
	}
}

TEST_F(Scores, WantedWhileTheButtonIsHeldTheViewIsDeadOrForced)
{
	EXPECT_FALSE(HU_ScoresWanted()) << "no camera";
	ASSERT_TRUE(LoadDefinitions(std::vector<std::string>{}).ok);
	HeldObject<AActor> held(testsupport::Spawn("Actor"));
	AActor &camera = *held.Get();
	camera.health = 100;
	players[0].camera = &camera;
	EXPECT_FALSE(HU_ScoresWanted());
	camera.health = 0;
	EXPECT_TRUE(HU_ScoresWanted());
	// Each cause is undone before the next is tried, so every true result has a single reason.
	camera.health = 100;
	Button_ShowScores.bDown = true;
	EXPECT_TRUE(HU_ScoresWanted());
	Button_ShowScores.bDown = false;
	SB_ForceActive = true;
	EXPECT_TRUE(HU_ScoresWanted());
	// The forced flag is still set here, which shows that the intermission overrides it.
	gamestate = GS_INTERMISSION;
	EXPECT_FALSE(HU_ScoresWanted()) << "not during the intermission";
	gamestate = GS_LEVEL;
	// The held actor goes away when the test body ends, before the tear-down runs, so the player
	// must not keep pointing at it.
	players[0].camera = nullptr;
}

TEST(ScoreSettings, AreSetFromCommandText)
{
	ScopedStartedConsole started;
	for (const char *name : scoreSettings)
	{
		EXPECT_NE(FindCVar(name, nullptr), nullptr) << name;
	}
	RunConsole("sb_deathmatch_enable false; sb_cooperative_otherplayercolor 7");
	EXPECT_FALSE(sb_deathmatch_enable);
	EXPECT_EQ(sb_cooperative_otherplayercolor, 7);
	// A known start value makes the two toggles below go to true and back to false.
	SB_ForceActive = false;
	RunConsole("togglescoreboard");
	EXPECT_TRUE(SB_ForceActive);
	RunConsole("togglescoreboard");
	EXPECT_FALSE(SB_ForceActive);
	// No fixture cleans up after this test, so it resets the settings itself.
	for (const char *name : scoreSettings)
	{
		FindCVar(name, nullptr)->ResetToDefault();
	}
}

}

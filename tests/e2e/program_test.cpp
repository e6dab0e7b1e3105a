// The program as a whole: runs the real tarvel executable on the test game, headless (SDL's dummy
// drivers), in a fresh temporary home folder, and checks what it prints, what it leaves behind, the
// picture it shows and how it ends. Every run has a time limit, so that a hang fails the test. This
// file holds start-up, the command line, screenshots, quitting, movers, the status bar, the automap,
// menus and the HUD; the other files of this folder hold savegames, demos, the games and networks.
//
// TARVEL_UPDATE_GOLDEN=1 rewrites the golden pictures under tests/data/e2e/ from this build.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/mapbuilder.h"
#include "support/pngfile.h"
#include "support/programrun.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// A run on the movers' map: the command text after the warp, the screenshots it names in the order
// it takes them (each compared with the golden of the same name), and a line it must print.
struct MoverCase
{
	const char *title;
	std::string commands;
	std::vector<std::string> shots;
	const char *line;		// null: none
};

// Runs the cases at the same time, each in its own home, and checks what each shows and prints.
// Every button is let go only once the player stands against a wall, and every screenshot is taken
// a second after that, when the view no longer bobs, and while nothing moves: so a busy machine
// that runs a command a tic late changes no picture.
void RunMoverCases(const std::vector<MoverCase> &cases)
{
	std::vector<std::unique_ptr<TempDir>> homes;
	std::vector<Running> runs;
	for (const MoverCase &c : cases)
	{
		homes.push_back(std::make_unique<TempDir>());
		runs.push_back(StartProgram(Args({ "-warp", "4", c.commands }), *homes.back()));
	}
	std::vector<RunResult> results = FinishPrograms(runs);
	for (size_t i = 0; i < cases.size(); ++i)
	{
		const MoverCase &c = cases[i];
		const RunResult &r = results[i];
		SCOPED_TRACE(c.title);
		ASSERT_TRUE(RanCleanly(r, true));
		EXPECT_NE(LineAt(r.out, "e1m4 - The Movers"), std::string::npos) << r.all();
		EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
		// Every thing of the map spawns as itself, the invisible teleport destination included.
		EXPECT_EQ(r.all().find("has no frames"), std::string::npos) << r.all();
		if (c.line != nullptr)
		{
			EXPECT_NE(LineAt(r.out, c.line), std::string::npos) << c.line << "\n" << r.all();
		}
		for (const std::string &shot : c.shots)
		{
			EXPECT_NE(LineAt(r.out, "Captured " + shot + ".png"), std::string::npos) << shot << "\n" << r.all();
			ExpectGolden(homes[i]->Join(shot + ".png"), shot + ".png");
		}
	}
}

}

// The whole way a user takes: start on the first map, wait a second, take a screenshot and quit.
// The start-up reports no problem, the picture is the hall as the golden shows it, the program
// ends with status 0 and leaves only its settings and the screenshot behind.
TEST(Program, WarpsScreenshotsAndQuits)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1", "+wait 35; screenshot; quit", "-shotdir", "shots" }), home);
	ASSERT_TRUE(RanCleanly(r, true));
	for (const char *line : { "W_Init: Init WADfiles.", "R_Init: Init Tolm refresh subsystem.",
		"P_Init: Init Playloop state.", "e1m1 - The Hall" })
	{
		EXPECT_NE(LineAt(r.out, line), std::string::npos) << line << "\n" << r.all();
	}
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();

	std::vector<std::string> files = FilesUnder(home.Path());
	ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
	EXPECT_EQ(files[0], ".config/Tarvel/tarvel.ini");
	EXPECT_EQ(files[1].rfind("shots/Screenshot_Tolm_", 0), 0u) << files[1];
	EXPECT_NE(LineAt(r.out, "Captured " + files[1]), std::string::npos) << r.out;
	ExpectGolden(home.Join(files[1]), "hall.png");
}


// The process entry names the program before anything else starts, and a start with -norun goes
// through all of start-up and then ends with status 255, saying nothing on standard error (the
// no-run exit carries no message, so no alert either); the exit functions still run, so the
// settings are written.
TEST(Program, ANoRunStartEndsAfterStartUpWithoutAMessage)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-norun", "+screenblocks 10" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 255) << r.all();
	EXPECT_EQ(r.err, "") << r.all();
	std::vector<std::string> lines;
	for (size_t pos = 0, end; lines.size() < 3 && (end = r.out.find('\n', pos)) != std::string::npos; pos = end + 1)
	{
		lines.push_back(r.out.substr(pos, end - pos));
	}
	ASSERT_EQ(lines.size(), 3u) << r.out;
	EXPECT_EQ(lines[0].rfind("Tarvel ", 0), 0u) << lines[0];
	EXPECT_GT(lines[0].size(), strlen("Tarvel  - SDL version")) << lines[0];
	EXPECT_EQ(lines[0].substr(lines[0].size() - strlen(" - SDL version")), " - SDL version") << lines[0];
	EXPECT_EQ(lines[1].rfind("Compiled on ", 0), 0u) << lines[1];
	EXPECT_EQ(lines[2], "");
	EXPECT_NE(LineAt(r.out, "D_CheckNetGame: Checking network game status."), std::string::npos) << r.out;
	std::string ini = ReadWholeFile(home.Join(".config/Tarvel/tarvel.ini"));
	EXPECT_NE(ini.find("screenblocks=10"), std::string::npos) << ini;
}
// The mouse cursor is the game's own picture from the engine's archive, then the one vid_cursor
// names; "-" gives back the system's arrow, so no cursor picture is made for it.
TEST(Program, TheMouseCursorIsTheGamesPictureOrTheOneNamed)
{
	TempDir home;
	Environment env = Keys("");
	env.push_back({ "TARVEL_CURSORS", "1" });
	RunResult r = RunProgram(Args({ "+wait 5; vid_cursor umbcurs; wait 5; vid_cursor -; wait 5; quit" }), home, 60, env);
	ASSERT_TRUE(RanCleanly(r));
	std::vector<std::string> made;
	std::regex line("\\[cursor\\] [^\n]*");
	for (std::sregex_iterator i(r.err.begin(), r.err.end(), line), end; i != end; ++i) made.push_back(i->str());
	EXPECT_EQ(made, (std::vector<std::string>{ "[cursor] 32x32 hot 0,0 tip FF280000 opaque 121",
		"[cursor] 32x32 hot 0,0 tip FF302000 opaque 59" })) << r.all();
}

// A screenshot asked for on the command line shows the first frame of the game: the hall with
// -warp, the console at the title (it used to be taken before the screen existed, or lost when the
// first map or the title started).
TEST(Program, ACommandLineScreenshotShowsTheFirstFrame)
{
	struct Case
	{
		const char *title;
		std::vector<std::string> start;
		const char *golden;		// null: only not blank
	};
	const Case cases[] = {
		{ "warp", { "-warp", "1" }, "hall.png" },
		{ "title", {}, nullptr },
	};
	for (const Case &c : cases)
	{
		TempDir home;
		std::vector<std::string> args = c.start;
		args.insert(args.end(), { "+screenshot", "+wait 3; quit", "-shotdir", "shots" });
		RunResult r = RunProgram(Args(args), home);
		ASSERT_FALSE(r.timedOut) << c.title << "\n" << r.all();
		EXPECT_EQ(r.status, 0) << c.title << "\n" << r.all();
		std::vector<std::string> files = FilesUnder(home.Join("shots"));
		ASSERT_EQ(files.size(), 1u) << c.title << "\n" << r.all();
		std::string shot = home.Join("shots/" + files[0]);
		if (c.golden != nullptr)
		{
			SCOPED_TRACE(c.title);
			ExpectGolden(shot, c.golden);
		}
		else
		{
			PalettedPNG png = ReadPalettedPNG(shot);
			ASSERT_TRUE(png.ok) << c.title;
			std::set<uint8_t> colours(png.pixels.begin(), png.pixels.end());
			EXPECT_GT(colours.size(), 2u) << c.title << ": the picture is blank";
		}
	}
}

// Commands of the command line run once start-up is over, whichever way the game starts, in the
// order given; a wait counts game tics in every game state, the title console included.
TEST(Program, CommandLineCommandsRunAfterStartUpInOrder)
{
	struct Case
	{
		const char *title;
		std::vector<std::string> start;
		const char *shown;		// a line that shows the start took place
	};
	const Case cases[] = {
		{ "warp", { "-warp", "1" }, "e1m1 - The Hall" },
		{ "map", { "+map", "E1M2" }, "e1m2 - The Specials" },
		{ "title", {}, nullptr },
		// A map command in the command text, not the +map option: it is not forgotten when the
		// title or the first map starts.
		{ "map command at the title", { "+map E1M2" }, "e1m2 - The Specials" },
		{ "map command after a warp", { "-warp", "1", "+map E1M3" }, "e1m3 - The End" },
		// A demo that cannot be played: the commands run all the same.
		{ "playdemo", { "-playdemo", "nosuch" }, nullptr },
	};
	for (const Case &c : cases)
	{
		TempDir home;
		std::vector<std::string> args = c.start;
		for (const char *cmd : { "+echo first", "+wait 3; echo third", "+echo second", "+wait 10; quit" })
		{
			args.push_back(cmd);
		}
		RunResult r = RunProgram(Args(args), home);
		ASSERT_FALSE(r.timedOut) << c.title << "\n" << r.all();
		EXPECT_EQ(r.status, 0) << c.title << "\n" << r.all();
		size_t started = LineAt(r.out, "D_CheckNetGame: Checking network game status.");
		size_t first = LineAt(r.out, "first"), second = LineAt(r.out, "second"), third = LineAt(r.out, "third");
		ASSERT_NE(started, std::string::npos) << r.all();
		ASSERT_NE(first, std::string::npos) << c.title << "\n" << r.all();
		EXPECT_LT(started, first) << c.title;
		EXPECT_LT(first, second) << c.title;
		EXPECT_LT(second, third) << c.title << "\n" << r.all();
		if (c.shown != nullptr)
		{
			EXPECT_NE(LineAt(r.out, c.shown), std::string::npos) << c.title << "\n" << r.all();
		}
	}
}

// The map the +map option names is loaded once: the option is also read as a map command, and
// that command's new game is the one the start made. A map command of its own still follows the
// start.
TEST(Program, TheCommandLinesMapLoadsOnce)
{
	struct Case
	{
		const char *title;
		std::vector<std::string> start;
		std::vector<std::pair<const char *, size_t>> loads;		// level-start line, times shown
	};
	const Case cases[] = {
		{ "map option", { "+map", "E1M2" }, { { "e1m2 - The Specials", 1 } } },
		{ "map option over a warp", { "-warp", "1", "+map", "E1M2" },
			{ { "e1m2 - The Specials", 1 }, { "e1m1 - The Hall", 0 } } },
		{ "map command", { "+map E1M3" }, { { "e1m3 - The End", 1 } } },
		{ "map command after a warp", { "-warp", "1", "+map E1M3" },
			{ { "e1m1 - The Hall", 1 }, { "e1m3 - The End", 1 } } },
	};
	for (const Case &c : cases)
	{
		TempDir home;
		std::vector<std::string> args = c.start;
		args.push_back("+wait 5; quit");
		RunResult r = RunProgram(Args(args), home);
		ASSERT_FALSE(r.timedOut) << c.title << "\n" << r.all();
		EXPECT_EQ(r.status, 0) << c.title << "\n" << r.all();
		for (const auto &load : c.loads)
		{
			EXPECT_EQ(Occurrences(r.out, std::string("\n") + load.first + "\n"), load.second)
				<< c.title << ": " << load.first << "\n" << r.all();
		}
	}
}

// What goes wrong on the command line is reported plainly, and the program ends as it should: a
// game data file that is none ends start-up with status 255; a map that does not exist (or whose
// lumps stop before the ones every map needs) and a command that does not exist are reported and
// play goes on (here to the quit).
TEST(Program, CommandLineMistakesAreReported)
{
	struct Case
	{
		const char *title;
		std::vector<std::string> args;
		bool withGame;
		const char *message;
		int status;
	};
	const Case cases[] = {
		{ "no such file", { "-iwad", "nosuch.wad", "+quit" }, false, "nosuch.wad", 255 },
		{ "not game data", { "-iwad", "notes.wad", "+quit" }, false, "is not a WAD file or archive", 255 },
		{ "missing map", { "+map", "E7M7", "+wait 2; quit" }, true, "Can't find map E7M7", 0 },
		{ "incomplete map", { "-file", "incomplete.wad", "+map", "E1M2", "+wait 2; quit" }, true, "No map E1M2\n", 0 },
		{ "unknown command", { "+frobnicate 3", "+wait 2; quit" }, true, "Unknown command \"frobnicate\"", 0 },
		{ "restart", { "+restart", "+wait 2; quit" }, true, "Cannot restart while the engine starts", 0 },
		{ "no player class", { "-file", "noclasses.wad", "+quit" }, true, "No player classes defined", 255 },
	};
	for (const Case &c : cases)
	{
		TempDir home;
		home.AddFile("notes.wad", "a text file, not game data\n");
		home.AddFile("noclasses.wad", BuildWad({ { "KEYCONF", "clearplayerclasses\n" } }));
		// The label, THINGS and LINEDEFS, and then the file ends.
		std::vector<ArchiveEntry> lumps = SquareRoom().Lumps("E1M2");
		home.AddFile("incomplete.wad", BuildWad({ lumps.begin(), lumps.begin() + 3 }));
		std::vector<std::string> args = c.withGame ? Args(c.args) : c.args;
		if (!c.withGame) args.insert(args.end(), Small.begin(), Small.end());
		RunResult r = RunProgram(args, home);
		ASSERT_FALSE(r.timedOut) << c.title << "\n" << r.all();
		EXPECT_EQ(r.status, c.status) << c.title << "\n" << r.all();
		EXPECT_NE(r.all().find(c.message), std::string::npos) << c.title << "\n" << r.all();
	}
}

// quit and exit end the program cleanly from any game state: status 0, the settings written.
TEST(Program, QuitAndExitWriteTheSettings)
{
	for (const char *command : { "quit", "exit" })
	{
		TempDir home;
		RunResult r = RunProgram(Args({ "-warp", "1", "+screenblocks 11", std::string("+wait 2; ") + command }), home);
		ASSERT_FALSE(r.timedOut) << command << "\n" << r.all();
		EXPECT_EQ(r.status, 0) << command << "\n" << r.all();
		std::string ini = ReadWholeFile(home.Join(".config/Tarvel/tarvel.ini"));
		EXPECT_NE(ini.find("screenblocks=11"), std::string::npos) << command << "\n" << ini;
	}
}

// The movers and specials at work in the program, on a map whose player never has to turn:
// - backing over the niche's line lowers the two raised pedestals ahead to the corridor's floor;
// - using the lift's face sends it down, and after its wait it comes up again;
// - stepping left onto the pad teleports the player into the brick room, facing the dais;
// - there, using the switch on the dais's riser turns its lamp green and opens the door onto the
//   yard, which stays open a while and then closes by itself (the lamp stays green).
TEST(Program, LineSpecialsAndMoversWorkInTheProgram)
{
	RunMoverCases({
		{ "walk-over line lowers a floor",
			"+wait 1; screenshot movers_start; +back; wait 40; -back; wait 50; screenshot movers_floor_lowered; "
			"wait 2; quit",
			{ "movers_start", "movers_floor_lowered" }, nullptr },
		{ "lift goes down and up",
			"+wait 1; +forward; wait 50; -forward; wait 40; +use; wait 2; -use; wait 30; screenshot movers_lift_down; "
			"wait 120; screenshot movers_lift_up; wait 2; quit",
			{ "movers_lift_down", "movers_lift_up" }, nullptr },
		{ "teleporter",
			"+wait 1; +moveleft; wait 30; -moveleft; wait 40; screenshot movers_teleported; wait 2; quit",
			{ "movers_teleported" }, nullptr },
		{ "switch opens a door that waits and closes",
			"+wait 1; +moveleft; wait 30; -moveleft; wait 30; +forward; wait 25; -forward; wait 30; +use; wait 2; "
			"-use; +back; wait 25; -back; wait 35; screenshot movers_door_open; wait 140; screenshot movers_door_closed; "
			"wait 2; quit",
			{ "movers_door_open", "movers_door_closed" }, nullptr },
	});
}

// Stepping right into the alcove sets off its crusher, which comes down on the player standing
// there until he dies of it: the program says so.
TEST(Program, ACrusherKillsThePlayerUnderIt)
{
	RunMoverCases({
		{ "crusher", "+wait 1; +moveright; wait 100; quit", {}, "Player was crushed." },
	});
}

// Walking over the exit line of the specials map ends the level and starts the map its
// definition names next.
TEST(Program, WalkingOverAnExitStartsTheNextMap)
{
	TempDir home;
	// East along the hub to the exit bay's opening, then sideways north through the bay onto the
	// exit pad; then three presses of use take the statistics screen through its counts, the next
	// location and its end.
	RunResult r = RunProgram(Args({ "+map", "E1M2", "+wait 1; +forward; wait 100; -forward; wait 20; +moveleft; wait 90; "
		"-moveleft; wait 70; +use; wait 3; -use; wait 3; +use; wait 3; -use; wait 3; +use; wait 3; -use; wait 40; quit" }),
		home);
	ASSERT_TRUE(RanCleanly(r, true));
	size_t specials = LineAt(r.out, "e1m2 - The Specials"), end = LineAt(r.out, "e1m3 - The End");
	ASSERT_NE(specials, std::string::npos) << r.all();
	ASSERT_NE(end, std::string::npos) << "the exit leads on\n" << r.all();
	EXPECT_LT(specials, end);
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
}

// The status bar is drawn over the view from the first game's script: the bar with the health,
// armour, weapon numbers, face and ammunition table at screen size 10, the full-screen HUD's
// numbers over a view of full height at 11, and nothing of the bar at 12.
TEST(Program, TheStatusBarIsDrawnOverTheView)
{
	RunMoverCases({
		{ "bar", "+wait 2; screenshot statusbar_normal; wait 2; quit", { "statusbar_normal" }, nullptr },
		{ "full-screen HUD", "+wait 2; screenblocks 11; wait 10; screenshot statusbar_fullscreen; wait 2; quit",
			{ "statusbar_fullscreen" }, nullptr },
		{ "no HUD", "+wait 2; screenblocks 12; wait 10; screenshot statusbar_none; wait 2; quit",
			{ "statusbar_none" }, nullptr },
	});
}

// On a wide screen the bar is stretched over the whole width, scaled from its 320x200 layout,
// and with st_scale off it is drawn pixel for pixel, centred on the bottom edge.
TEST(Program, TheStatusBarScalesToAWideScreen)
{
	TempDir home;
	RunResult r = RunProgram({ "-iwad", Game, "-width", "640", "-height", "360", "-warp", "4",
		"+wait 2; screenshot statusbar_wide; wait 3; st_scale false; wait 3; screenshot statusbar_wide_unscaled; wait 2; quit" },
		home);
	ASSERT_TRUE(RanCleanly(r));
	for (const char *shot : { "statusbar_wide", "statusbar_wide_unscaled" })
	{
		EXPECT_NE(LineAt(r.out, std::string("Captured ") + shot + ".png"), std::string::npos) << r.all();
		ExpectGolden(home.Join(std::string(shot) + ".png"), std::string(shot) + ".png");
	}
}

// togglemap shows the automap in place of the view on the next tic, and shows the view again the
// second time.
TEST(Program, TogglemapShowsTheAutomap)
{
	RunMoverCases({
		{ "automap",
			"+wait 2; togglemap; wait 3; screenshot movers_automap; wait 3; togglemap; wait 3; screenshot movers_start; "
			"wait 2; quit",
			{ "movers_automap", "movers_start" }, nullptr },
	});
}

// menu_main opens the main menu over the game; closemenu closes it again. (The Escape key does the
// same through its binding; key presses cannot be given on the command line.)
TEST(Program, MenuMainOpensTheMainMenu)
{
	RunMoverCases({
		{ "main menu",
			"+wait 2; menu_main; wait 3; screenshot main_menu; wait 3; closemenu; wait 3; screenshot movers_start; "
			"wait 2; quit",
			{ "main_menu", "movers_start" }, nullptr },
	});
}

// Started without a map, the program shows the title sequence: the game's title page over the
// whole screen.
TEST(Program, TheTitleSequenceShowsTheTitlePage)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "+wait 3; screenshot title; wait 2; quit" }), home);
	ASSERT_TRUE(RanCleanly(r, true));
	EXPECT_NE(LineAt(r.out, "Captured title.png"), std::string::npos) << r.all();
	ExpectGolden(home.Join("title.png"), "title.png");
}

// The alternative HUD in place of the full-screen HUD: hud_althud from command text, then screen
// size 11 shows its statistics, health, armour, ammunition and weapon lists over the full view.
TEST(Program, TheAlternativeHudReplacesTheFullScreenHud)
{
	RunMoverCases({
		{ "alternative HUD", "+wait 2; hud_althud 1; screenblocks 11; wait 10; screenshot althud_fullscreen; wait 2; quit",
			{ "althud_fullscreen" }, nullptr },
	});
}

// The player set-up, screen mode and controller menus open from command text in the running program:
// each is drawn over the game and differs from the others, and a player name given as command text
// (the way the set-up menu sends it) is kept in the settings.
TEST(Program, ThePlayerSetupAndScreenModeMenusOpenFromCommandText)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1", "+wait 10; name \"Tester \\\"One\\\"\"; screenshot game; wait 2; "
		"menu_player; wait 3; screenshot player_menu; wait 2; closemenu; menu_video; wait 3; screenshot video_menu; "
		"wait 2; closemenu; menu_joystick; wait 3; closemenu; wait 2; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	PalettedPNG game = ReadPalettedPNG(home.Join("game.png"));
	PalettedPNG player = ReadPalettedPNG(home.Join("player_menu.png"));
	PalettedPNG video = ReadPalettedPNG(home.Join("video_menu.png"));
	ASSERT_TRUE(game.ok && player.ok && video.ok) << r.all();
	EXPECT_NE(player.pixels, game.pixels) << "the player set-up is drawn over the game";
	EXPECT_NE(video.pixels, player.pixels) << "the screen mode menu is another";
	std::string ini = ReadWholeFile(home.Join(".config/Tarvel/tarvel.ini"));
	EXPECT_NE(ini.find("name=Tester \"One\""), std::string::npos) << ini;
}

// A player name too long for the net command that tells the other nodes is kept in the settings
// but not sent: the game goes on with the name the player had, and the next start, which sets the
// long name from the settings file, runs too.
TEST(Program, ANameTooLongToSendStopsNeitherTheGameNorTheNextStart)
{
	TempDir home;
	const std::string longname(300, 'z');
	RunResult r = RunProgram(Args({ "-warp", "1", "+wait 5; name " + longname + "; wait 5; kill; wait 5; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_NE(r.all().find("User info descriptor too big\n"), std::string::npos) << r.all();
	EXPECT_NE(r.all().find("Player gave up."), std::string::npos) << "the game goes on\n" << r.all();
	std::string ini = ReadWholeFile(home.Join(".config/Tarvel/tarvel.ini"));
	EXPECT_NE(ini.find("name=" + longname), std::string::npos) << ini;

	// This game starts with the name the settings hold, cut to the longest a player's may be.
	r = RunProgram(Args({ "-warp", "1", "+wait 5; kill; wait 5; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_NE(r.all().find(std::string(240, 'z') + " gave up."), std::string::npos) << r.all();
}

// A map header script's timed tip is a mid-screen message over the view, its text shown as it is
// (never read as a format); the crosshair setting puts the engine's own crosshair picture at the
// centre of the view.
TEST(Program, AMidScreenTipAndTheCrosshairShowInTheProgram)
{
	MapSector room;
	room.light = 160;
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } }, room, "STONE1");
	MapThing start;
	start.x = 256;
	start.y = 256;
	start.type = 1;
	map.Thing(start);

	WadBuilder wad;
	wad.Add("MAPINFO", "map E1M5 \"Tipped\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	std::vector<ArchiveEntry> lumps = map.Lumps("E1M5");
	ASSERT_EQ(lumps[0].name, "E1M5");
	lumps[0].data =
		"[level info]\n"
		"levelname = Tipped\n"
		"[scripts]\n"
		"timedtip(300, \"A TIP 100%s%n%d\");\n";
	for (const ArchiveEntry &lump : lumps)
	{
		wad.Add(lump.name, lump.data);
	}
	// The test game has no small font: the add-on brings glyphs for the tip's characters, each a
	// 5 x 7 pattern of its own.
	for (char c : std::string("ATIP10%SND"))
	{
		std::vector<std::vector<Post>> columns;
		for (int x = 0; x < 5; ++x)
		{
			std::vector<Post> posts;
			for (int y = 0; y < 7; ++y)
			{
				if ((x * 7 + y * 3 + c) % 4 != 0) posts.push_back({ y, std::string(1, char(176 + y)) });
			}
			columns.push_back(posts);
		}
		char name[9];
		snprintf(name, sizeof(name), "STCFN%03d", int((unsigned char)c));
		wad.Add(name, BuildPatch(5, 7, 0, 0, columns));
	}
	TempDir home;
	std::string addon = home.Join("tipped.wad");
	{
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = wad.Build();
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M5",
		"+wait 5; crosshair 2; wait 5; screenshot hud_tip_crosshair; wait 2; crosshair 0; wait 2; quit" }), home);
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_NE(LineAt(r.out, "Captured hud_tip_crosshair.png"), std::string::npos) << r.all();
	ExpectGolden(home.Join("hud_tip_crosshair.png"), "hud_tip_crosshair.png");
}

// An add-on's binding rows, used with the keyboard: the row whose command writes a file binds
// nothing and says so, and its key then writes no file; the row with a harmless command binds its
// key, which runs the command and is kept in the settings file as typed.
TEST(Program, AnAddonsBindingRowBindsOnlyASafeCommand)
{
	TempDir home;
	const std::string log = home.Join("addon.log");
	std::string addon = home.AddFile("keys.wad", BuildWad({ { "MENUDEF", "OptionMenu \"AddonKeys\" {\n"
		" Control \"Log\", \"logfile " + log + "\"\n"
		" Control \"Say\", \"echo addon-key-works\"\n}\n" } }));
	RunResult r = RunProgram(Args({ "-file", addon, "-warp", "1", "+bind", "f9", "openmenu AddonKeys" }), home, 60,
		Keys("level wait:300 F9 Return k Down Return j Escape wait:200 k j wait:300 Escape q Return y"));
	ASSERT_TRUE(RanCleanly(r));
	EXPECT_NE(LineAt(r.out, "This control is not bound: its command \"logfile " + log +
		"\" uses logfile, which an add-on may not run."), std::string::npos) << r.all();
	EXPECT_NE(LineAt(r.out, "addon-key-works"), std::string::npos) << r.all();
	EXPECT_FALSE(std::filesystem::exists(log)) << r.all();
	std::string ini = ReadWholeFile(home.Join(".config/Tarvel/tarvel.ini"));
	EXPECT_NE(ini.find("j=echo addon-key-works\n"), std::string::npos) << ini;
	EXPECT_EQ(ini.find("logfile"), std::string::npos) << ini;
}

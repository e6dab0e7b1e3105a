// The program as a whole: runs the real tarvel executable on the test game, headless (SDL's dummy
// drivers), in a fresh temporary home folder, and checks what it prints, what it leaves behind, the
// picture it shows and how it ends. Every run has a time limit, so that a hang fails the test.
//
// TARVEL_UPDATE_GOLDEN=1 rewrites the golden pictures under tests/data/e2e/ from this build.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <zlib.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/mapbuilder.h"
#include "support/programrun.h"
#include "support/pngfile.h"
#include "support/tempfile.h"
#include "support/testgame.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "d_net.h"
#include "d_protocol.h"
#include "support/acsassembler.h"
#include "support/genmidi.h"
#include "support/midirecorder.h"
#include "support/lossylink.h"
#include "support/sorvugame.h"
#include "support/umbranegame.h"
#include "support/kestelgame.h"

using namespace testsupport;

namespace
{

// An add-on whose map of the name given cannot be loaded: the map is found, its text is not.
std::string BrokenMapAddon(const std::string &map)
{
	return BuildWad({ { map, "" }, { "TEXTMAP", "namespace = \"tolm\"; thing { x = ; }\n" }, { "ENDMAP", "" } });
}

// The save folder under a run's home folder.
const std::string SaveFolder = ".local/share/Tarvel/Savegames/";

// The editor numbers of the tolmednums blocks of one of the engine's MAPINFO number files
// (resources/mapinfo/...), in file order.
std::vector<int> EditorNumbersIn(const std::string &file)
{
	std::vector<int> numbers;
	std::ifstream in(std::string(TARVEL_TEST_DATA) + "/../../resources/mapinfo/" + file);
	EXPECT_TRUE(in.good()) << file;
	std::string line;
	std::smatch m;
	std::regex entry("^\\s*([0-9]+)\\s*=\\s*\"[A-Za-z0-9_]+\"");
	bool inNumbers = false;
	while (std::getline(in, line))
	{
		if (line.find("tolmednums") != std::string::npos) inNumbers = true;
		else if (inNumbers && line.find('}') != std::string::npos) inNumbers = false;
		else if (inNumbers && std::regex_search(line, m, entry)) numbers.push_back(std::stoi(m[1]));
	}
	return numbers;
}

}

// The whole way a user takes: start on the first map, wait a second, take a screenshot and quit.
// The start-up reports no problem, the picture is the hall as the golden shows it, the program
// ends with status 0 and leaves only its settings and the screenshot behind.
TEST(Program, WarpsScreenshotsAndQuits)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1", "+wait 35; screenshot; quit", "-shotdir", "shots" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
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
// game data file that is none ends start-up with status 255; a map that does not exist and a
// command that does not exist are reported and play goes on (here to the quit).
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
		{ "unknown command", { "+frobnicate 3", "+wait 2; quit" }, true, "Unknown command \"frobnicate\"", 0 },
		{ "restart", { "+restart", "+wait 2; quit" }, true, "Cannot restart while the engine starts", 0 },
		{ "no player class", { "-file", "noclasses.wad", "+quit" }, true, "No player classes defined", 255 },
	};
	for (const Case &c : cases)
	{
		TempDir home;
		home.AddFile("notes.wad", "a text file, not game data\n");
		home.AddFile("noclasses.wad", BuildWad({ { "KEYCONF", "clearplayerclasses\n" } }));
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
		ASSERT_FALSE(r.timedOut) << r.all();
		EXPECT_EQ(r.status, 0) << r.all();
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
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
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

// A game saved with the save command in one run is loaded with the load command in a second run,
// which started on another map: the saved map comes back, and with it the commands that were
// still waiting when the game was saved, which finish the first run's script. A load of a file
// that is no savegame says so and leaves the game running.
TEST(Program, ASavedGameLoadsInASecondRun)
{
	TempDir home;
	RunResult first = RunProgram(Args({ "-warp", "1", "+wait 10; +forward; wait 20; -forward; wait 5; "
		"save game1 \"First save\"; wait 5; echo after the save; quit" }), home);
	ASSERT_FALSE(first.timedOut) << first.all();
	EXPECT_EQ(first.status, 0) << first.all();
	// A bare name goes to the save folder, as the menus' saves do.
	const std::string saved = SaveFolder + "game1.wbk";
	EXPECT_NE(LineAt(first.out, "game saved. (" + home.Join(saved) + ")"), std::string::npos) << first.all();
	EXPECT_EQ(ProblemLines(first.all()), std::vector<std::string>()) << first.all();
	std::vector<std::string> files = FilesUnder(home.Path());
	EXPECT_NE(std::find(files.begin(), files.end(), saved), files.end()) << ::testing::PrintToString(files);
	EXPECT_EQ(std::find(files.begin(), files.end(), saved + ".tmp"), files.end()) << "the temporary file is renamed";
	ASSERT_EQ(ReadWholeFile(home.Join(saved)).substr(1, 3), "PNG");

	// The saved text after the save ends in quit, which a savegame's text may not run: the second
	// run is ended from outside once the saved text has run.
	std::vector<Running> runs = { StartProgram(Args({ "-warp", "3", "+wait 5; load nosuch; wait 5; echo still running; "
		"load game1; wait 200; echo not reached; quit" }), home) };
	AwaitOutput(runs[0], "Refused \"quit\"", 60);
	kill(runs[0].pid, SIGTERM);
	RunResult second = FinishPrograms(runs, 15)[0];
	ASSERT_FALSE(second.timedOut) << second.all();
	EXPECT_EQ(second.status, 0) << second.all();
	size_t e1m3 = LineAt(second.out, "e1m3 - The End"), e1m1 = LineAt(second.out, "e1m1 - The Hall");
	size_t failed = second.out.find("Could not read savegame '" + home.Join(SaveFolder + "nosuch.wbk'"));
	size_t running = LineAt(second.out, "still running"), after = LineAt(second.out, "after the save");
	ASSERT_NE(e1m3, std::string::npos) << second.all();
	ASSERT_NE(failed, std::string::npos) << second.all();
	ASSERT_NE(running, std::string::npos) << second.all();
	ASSERT_NE(e1m1, std::string::npos) << "the saved map comes back\n" << second.all();
	ASSERT_NE(after, std::string::npos) << "the saved game's waiting commands go on\n" << second.all();
	EXPECT_LT(e1m3, failed);
	EXPECT_LT(running, e1m1);
	EXPECT_LT(e1m1, after);
	EXPECT_EQ(LineAt(second.out, "not reached"), std::string::npos) << "the commands of the running game gave way";
}

// A savegame carries the console text still waiting when it was made, and that text may come
// from anyone. Loaded, it runs with every command that reaches the file system refused, after
// each of its waits as well: nothing outside the save folder changes but the settings file the
// program writes as it ends.
TEST(Program, ASavegamesTextCannotReachTheFileSystem)
{
	TempDir home;
	// The first run saves while the crafted text waits, and ends before the text runs.
	RunResult first = RunProgram(Args({ "-warp", "1", "+wait 10; save trap; wait 60; echo trap runs; "
		"screenshot outside; wait 1; writeini outside.ini; wait 1; save ../../../../outside; logfile outside.log; "
		"recordmap outside e1m1; exec outside.cfg; echo trap done", "+wait 30; quit" }), home);
	ASSERT_FALSE(first.timedOut) << first.all();
	ASSERT_EQ(first.status, 0) << first.all();
	ASSERT_EQ(first.out.find("trap runs"), std::string::npos) << first.all();
	const std::string saved = SaveFolder + "trap.wbk";
	ASSERT_TRUE(std::filesystem::exists(home.Join(saved))) << ::testing::PrintToString(FilesUnder(home.Path()));
	ASSERT_TRUE(WriteWholeFile(home.Join("outside.cfg"), "echo the command file ran\n"));
	const std::vector<std::string> before = FilesUnder(home.Path());

	std::vector<Running> runs = { StartProgram(Args({ "-warp", "1", "+wait 5; load trap" }), home) };
	bool ran = AwaitOutput(runs[0], "trap done", 60);
	kill(runs[0].pid, SIGTERM);
	RunResult second = FinishPrograms(runs, 15)[0];
	ASSERT_TRUE(ran) << second.all();
	EXPECT_FALSE(second.timedOut) << second.all();
	EXPECT_NE(second.out.find("trap runs"), std::string::npos) << second.all();
	for (const char *command : { "screenshot", "writeini", "save", "logfile", "recordmap", "exec" })
	{
		EXPECT_NE(second.out.find(std::string("Refused \"") + command + "\": it cannot run from a savegame"),
			std::string::npos) << command << "\n" << second.all();
	}
	EXPECT_EQ(second.out.find("the command file ran"), std::string::npos) << second.all();
	std::vector<std::string> after = FilesUnder(home.Path());
	for (const std::string &file : after)
	{
		if (std::find(before.begin(), before.end(), file) == before.end())
		{
			EXPECT_TRUE(file.rfind(SaveFolder, 0) == 0 || file == ".config/Tarvel/tarvel.ini") << "new file " << file;
		}
	}
	for (const std::string &file : before)
	{
		if (file.rfind(SaveFolder, 0) != 0 && file != ".config/Tarvel/tarvel.ini" && file != "outside.cfg")
		{
			EXPECT_NE(std::find(after.begin(), after.end(), file), after.end()) << "lost " << file;
		}
	}
}

// A save asked for just before quit is written before the program ends; a save that fails says
// why; settings that cannot be written make the exit status 1, with the reason.
TEST(Program, SavingRightBeforeQuitAndUnwritableSettings)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1", "+wait 5; save atonce; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_NE(r.out.find("game saved."), std::string::npos) << r.all();
	EXPECT_EQ(ReadWholeFile(home.Join(SaveFolder + "atonce.wbk")).substr(1, 3), "PNG") << r.all();

	// A folder stands where the save's temporary file goes.
	std::filesystem::create_directories(home.Join(SaveFolder + "blocked.wbk.tmp"));
	r = RunProgram(Args({ "-warp", "1", "+wait 5; save blocked; wait 5; quit" }), home);
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_NE(r.out.find("Could not create savegame '" + home.Join(SaveFolder + "blocked.wbk") + "': Is a directory"),
		std::string::npos) << r.all();

	r = RunProgram(Args({ "-warp", "1", "-config", "no/such/folder/tarvel.ini", "+wait 5; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 1) << r.all();
	EXPECT_NE(r.all().find("could not be saved"), std::string::npos) << r.all();
}

// A termination signal ends the program the way quit does: a save asked for a moment before is
// written and loads in the next run, the settings are written and the status is 0; settings that
// cannot be written make it 1, with the reason.
TEST(Program, TerminationSignalsEndTheProgramAsQuitDoes)
{
	struct Case
	{
		int sig;
		const char *config;		// null: the usual settings file
		int status;
	};
	const Case cases[] = {
		{ SIGTERM, nullptr, 0 },
		{ SIGINT, nullptr, 0 },
		{ SIGHUP, nullptr, 0 },
		{ SIGTERM, "no/such/folder/tarvel.ini", 1 },
	};
	std::vector<std::unique_ptr<TempDir>> homes;
	std::vector<Running> runs;
	for (const Case &c : cases)
	{
		homes.push_back(std::make_unique<TempDir>());
		std::vector<std::string> more = { "+screenblocks 11" };
		if (c.config != nullptr) more.insert(more.end(), { "-config", c.config });
		runs.push_back(StartProgram(Args({ "-warp", "1", "+wait 5; save signalled; echo asked; wait 700; echo not reached" }, more),
			*homes.back()));
	}
	// Each signal comes as soon as its run has asked for the save, before the game ticker gets to it.
	std::vector<bool> sent(runs.size(), false);
	for (time_t deadline = time(nullptr) + 60; time(nullptr) < deadline;)
	{
		std::vector<pollfd> fds;
		for (const Running &run : runs) fds.push_back({ run.out, POLLIN, 0 });
		poll(fds.data(), fds.size(), 10);
		for (size_t i = 0; i < runs.size(); ++i)
		{
			if (sent[i] || runs[i].out < 0) continue;
			if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadSome(runs[i], 0);
			if (runs[i].result.out.find("asked") != std::string::npos)
			{
				kill(runs[i].pid, cases[i].sig);
				sent[i] = true;
			}
		}
		if (std::find(sent.begin(), sent.end(), false) == sent.end()) break;
	}
	std::vector<RunResult> results = FinishPrograms(runs, 30);
	for (size_t i = 0; i < results.size(); ++i)
	{
		const RunResult &r = results[i];
		const TempDir &home = *homes[i];
		SCOPED_TRACE(std::string(strsignal(cases[i].sig)) + (cases[i].config != nullptr ? ", settings unwritable" : ""));
		ASSERT_TRUE(sent[i]) << r.all();
		ASSERT_FALSE(r.timedOut) << r.all();
		EXPECT_EQ(r.status, cases[i].status) << r.all();
		EXPECT_EQ(r.out.find("not reached"), std::string::npos) << r.all();
		EXPECT_NE(r.out.find("game saved."), std::string::npos) << r.all();
		EXPECT_EQ(ReadWholeFile(home.Join(SaveFolder + "signalled.wbk")).substr(0, 4), "\x89PNG") << r.all();
		if (cases[i].config == nullptr)
		{
			std::string ini = ReadWholeFile(home.Join(".config/Tarvel/tarvel.ini"));
			EXPECT_NE(ini.find("screenblocks=11"), std::string::npos) << ini;
		}
		else
		{
			EXPECT_NE(r.all().find("could not be saved"), std::string::npos) << r.all();
		}
	}

	// The save made as the signal came loads: its map comes back. Its waiting text took the place
	// of the run's own, so this run too is ended by a signal.
	std::vector<Running> loading = { StartProgram(Args({ "-warp", "3", "+wait 5; load signalled" }), *homes[0]) };
	AwaitOutput(loading[0], "e1m1 - The Hall", 60);
	kill(loading[0].pid, SIGTERM);
	RunResult load = FinishPrograms(loading, 30)[0];
	ASSERT_FALSE(load.timedOut) << load.all();
	EXPECT_EQ(load.status, 0) << load.all();
	size_t e1m3 = LineAt(load.out, "e1m3 - The End"), e1m1 = LineAt(load.out, "e1m1 - The Hall");
	ASSERT_NE(e1m3, std::string::npos) << load.all();
	ASSERT_NE(e1m1, std::string::npos) << load.all();
	EXPECT_LT(e1m3, e1m1) << load.all();
	EXPECT_EQ(load.out.find("Could not read savegame"), std::string::npos) << load.all();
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
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	size_t specials = LineAt(r.out, "e1m2 - The Specials"), end = LineAt(r.out, "e1m3 - The End");
	ASSERT_NE(specials, std::string::npos) << r.all();
	ASSERT_NE(end, std::string::npos) << "the exit leads on\n" << r.all();
	EXPECT_LT(specials, end);
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
}

// A demo recorded in one run of the program plays back in a second run to the same place: the
// player walks, turns and stands, and the position the first run reports as recording stops is
// the one the second reports once the same tics have been played back. The timed form of the
// same demo ends the program by itself with its measurement, and status 0.
TEST(Program, ARecordedDemoPlaysBackToTheSameEnd)
{
	TempDir home;
	RunResult rec = RunProgram(Args({ "-warp", "1", "-record", "walk",
		"+wait 3; +forward; wait 30; -forward; +right; wait 10; -right; wait 100; currentpos; stop; wait 2; quit" }), home);
	ASSERT_FALSE(rec.timedOut) << rec.all();
	EXPECT_EQ(rec.status, 0) << rec.all();
	EXPECT_NE(LineAt(rec.out, "Demo walk.lmp recorded"), std::string::npos) << rec.all();
	size_t at = rec.out.find("Current player position: ");
	ASSERT_NE(at, std::string::npos) << rec.all();
	std::string recorded = rec.out.substr(at, rec.out.find('\n', at) - at);
	ASSERT_TRUE(std::filesystem::exists(home.Join("walk.lmp")));

	RunResult play = RunProgram(Args({ "-playdemo", "walk", "+wait 125; currentpos; wait 60; quit" }), home);
	ASSERT_FALSE(play.timedOut) << play.all();
	EXPECT_EQ(play.status, 0) << play.all();
	EXPECT_NE(LineAt(play.out, "Playing demo walk"), std::string::npos) << play.all();
	EXPECT_NE(LineAt(play.out, recorded), std::string::npos) << recorded << "\n" << play.all();
	EXPECT_NE(LineAt(play.out, "Demo ended."), std::string::npos) << play.all();
	EXPECT_EQ(ProblemLines(play.all()), std::vector<std::string>()) << play.all();

	RunResult timed = RunProgram(Args({ "-timedemo", "walk" }), home);
	ASSERT_FALSE(timed.timedOut) << timed.all();
	EXPECT_EQ(timed.status, 0) << timed.all();
	EXPECT_NE(timed.out.find(" gametics in "), std::string::npos) << timed.all();
	EXPECT_NE(timed.out.find(" fps)"), std::string::npos) << timed.all();
}

// A file that is no demo, given on the command line, is refused with a message; the program goes
// on at the console and quit ends it with status 0.
TEST(Program, ABadDemoIsRefusedAndTheProgramGoesOn)
{
	TempDir home;
	home.AddFile("junk.lmp", "this is not a demo at all");
	RunResult r = RunProgram(Args({ "-playdemo", "junk", "+wait 5; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_NE(r.all().find("Cannot play non-Tarvel demos."), std::string::npos) << r.all();
}

// A demo whose map cannot start is reported once and does not play: the single demo leaves the
// program at the console, the timed one ends the program with the reason (it used to wait at the
// console for good).
TEST(Program, ADemoWhoseMapCannotStartIsReportedOnce)
{
	TempDir home;
	RunResult rec = RunProgram(Args({ "-warp", "1", "-record", "walk",
		"+wait 3; +forward; wait 30; -forward; stop; wait 2; quit" }), home);
	ASSERT_EQ(rec.status, 0) << rec.all();
	std::string demo = ReadWholeFile(home.Join("walk.lmp"));
	size_t name = demo.find("E1M1");
	ASSERT_NE(name, std::string::npos);
	home.AddFile("elsewhere.lmp", demo.substr(0, name) + "E1M9" + demo.substr(name + 4));
	home.AddFile("broken.wad", BrokenMapAddon("E1M1"));

	struct Case
	{
		const char *title;
		std::vector<std::string> args;
		const char *message;
		int status;
	};
	const Case cases[] = {
		{ "missing map, timed", { "-timedemo", "elsewhere" }, "Demo's map E1M9 is not in the game data", 255 },
		{ "broken map, timed", { "-file", "broken.wad", "-timedemo", "walk" }, "Script error, \"E1M1\"", 255 },
		{ "missing map, single", { "-playdemo", "elsewhere", "+wait 5; quit" }, "Demo's map E1M9 is not in the game data", 0 },
		{ "broken map, single", { "-file", "broken.wad", "-playdemo", "walk", "+wait 5; quit" }, "Script error, \"E1M1\"", 0 },
	};
	for (const Case &c : cases)
	{
		RunResult r = RunProgram(Args(c.args), home, 30);
		ASSERT_FALSE(r.timedOut) << c.title << "\n" << r.all();
		EXPECT_EQ(r.status, c.status) << c.title << "\n" << r.all();
		EXPECT_EQ(Occurrences(r.all(), c.message), 1u) << c.title << "\n" << r.all();
		EXPECT_EQ(r.out.find(" gametics in "), std::string::npos) << c.title << ": no measurement\n" << r.all();
	}
}

// A map that fails to load while a demo plays ends the demo there: it is not read on at the
// console. The single demo ends at once, the timed one ends the program with the tics it played,
// and a recording under way is kept up to the failure.
TEST(Program, AMapThatFailsToLoadEndsTheDemo)
{
	TempDir home;
	// The map change goes through the statistics screen, which three presses of use take to its
	// end; then long enough a walk that the demo goes on well past the next map.
	const std::string change = "wait 10; changemap E1M3; wait 10; +use; wait 3; -use; wait 3; +use; wait 3; -use; "
		"wait 3; +use; wait 3; -use; ";
	RunResult rec = RunProgram(Args({ "-warp", "1", "-record", "change", "+" + change + "wait 200; stop; wait 2; quit" }),
		home);
	ASSERT_FALSE(rec.timedOut) << rec.all();
	ASSERT_EQ(rec.status, 0) << rec.all();
	ASSERT_NE(LineAt(rec.out, "e1m3 - The End"), std::string::npos) << rec.all();
	home.AddFile("broken.wad", BrokenMapAddon("E1M3"));

	RunResult play = RunProgram(Args({ "-file", "broken.wad", "-playdemo", "change", "+wait 100; echo later; wait 2; quit" }),
		home);
	ASSERT_FALSE(play.timedOut) << play.all();
	EXPECT_EQ(play.status, 0) << play.all();
	size_t failed = play.out.find("Script error, \"E1M3\""), ended = LineAt(play.out, "Demo ended."),
		later = LineAt(play.out, "later");
	ASSERT_NE(failed, std::string::npos) << play.all();
	ASSERT_NE(ended, std::string::npos) << play.all();
	EXPECT_LT(failed, ended) << play.all();
	EXPECT_LT(ended, later) << "the demo ended at the failure, not 200 tics on\n" << play.all();

	RunResult timed = RunProgram(Args({ "-file", "broken.wad", "-timedemo", "change" }), home);
	ASSERT_FALSE(timed.timedOut) << timed.all();
	EXPECT_EQ(timed.status, 0) << timed.all();
	std::smatch m;
	ASSERT_TRUE(std::regex_search(timed.out, m, std::regex("timed ([0-9]+) gametics in "))) << timed.all();
	EXPECT_LT(std::stoi(m[1]), 100) << timed.all();

	RunResult cut = RunProgram(Args({ "-warp", "1", "-file", "broken.wad", "-record", "cut", "+" + change +
		"wait 20; echo later; wait 2; quit" }), home);
	ASSERT_FALSE(cut.timedOut) << cut.all();
	EXPECT_EQ(cut.status, 0) << cut.all();
	size_t recorded = LineAt(cut.out, "Demo cut.lmp recorded");
	ASSERT_NE(recorded, std::string::npos) << cut.all();
	EXPECT_LT(recorded, LineAt(cut.out, "later")) << "kept at the failure, not at the quit\n" << cut.all();
	EXPECT_EQ(ReadWholeFile(home.Join("cut.lmp")).substr(0, 4), "FORM");
}

// Started without a map, the program shows the title sequence: the game's title page over the
// whole screen.
TEST(Program, TheTitleSequenceShowsTheTitlePage)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "+wait 3; screenshot title; wait 2; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_NE(LineAt(r.out, "Captured title.png"), std::string::npos) << r.all();
	ExpectGolden(home.Join("title.png"), "title.png");
}

// A recording still under way when the program quits is kept.
TEST(Program, QuittingKeepsTheDemoBeingRecorded)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1", "-record", "unfinished", "+wait 10; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_NE(LineAt(r.out, "Demo unfinished.lmp recorded"), std::string::npos) << r.all();
	std::string demo = ReadWholeFile(home.Join("unfinished.lmp"));
	EXPECT_EQ(demo.substr(0, 4), "FORM");
}

// The first game's data in the program: a map holding a thing of every editor number of the first
// game's items, weapons, keys and marines spawns every one (none unknown, none without frames); the
// player is the first game's marine with his fist, pistol and fifty bullets. He fires his pistol
// at a target until it dies and leaves shells, walks over them and has them. The add-on brings a
// small picture for every frame those classes show, the target and the map; the marines wait in a
// room of their own, out of sight and hearing.
TEST(Program, TheFirstGamesItemsAndPlayerClass)
{
	static const int EdNums[] = {
		5, 6, 13, 38, 39, 40, 8, 17, 82, 83, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2010, 2011, 2012,
		2013, 2014, 2015, 2018, 2019, 2022, 2023, 2024, 2025, 2026, 2045, 2046, 2047, 2048, 2049,
	};
	static const int Marines[] = { 9100, 9101, 9102, 9103, 9104, 9105, 9106, 9107, 9108, 9109, 9110, 9111 };

	MapBuilder map;
	int hall = map.Room({ { 0, 0 }, { 0, 1536 }, { 1536, 1536 }, { 1536, 0 } }, MapSector(), "STONE1");
	map.Room({ { 2048, 0 }, { 2048, 512 }, { 3072, 512 }, { 3072, 0 } }, MapSector(), "STONE1");
	(void)hall;
	MapThing start;
	start.x = 128;
	start.y = 768;
	start.type = 1;
	map.Thing(start);
	MapThing target;
	target.x = 500;
	target.y = 768;
	target.type = 20002;
	map.Thing(target);
	for (size_t i = 0; i < sizeof(EdNums) / sizeof(EdNums[0]); ++i)
	{
		MapThing t;
		t.type = EdNums[i];
		t.x = 256 + int(i % 12) * 96;
		t.y = i < 24 ? 128 + int(i / 12) * 96 : 1300;
		map.Thing(t);
	}
	for (size_t i = 0; i < sizeof(Marines) / sizeof(Marines[0]); ++i)
	{
		MapThing t;
		t.type = Marines[i];
		t.x = 2112 + int(i % 6) * 128;
		t.y = 96 + int(i / 6) * 160;
		t.angle = 270;
		map.Thing(t);
	}

	WadBuilder wad;
	wad.Add("DECORATE", "actor ShootingTarget 20002 { Health 30 Radius 20 Height 56 Mass 100 +SOLID +SHOOTABLE\n"
		" +NOBLOOD states {\n Spawn:\n  TMON A -1\n  stop\n Death:\n  TMON E 8 A_SpawnItemEx(\"Shell\")\n"
		"  TMON F -1 A_UnsetSolid\n  stop\n }\n}\n");
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\nmap E1M5 \"Armory\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("E1M5"))
	{
		wad.Add(lump.name, lump.data);
	}
	// A 4 x 4 picture for every sprite frame the first game's definitions name.
	std::set<std::string> frames;
	std::regex stateLine("^\\s+([A-Z0-9]{4})\\s+([A-Z]+)\\s+-?[0-9]+");
	for (const char *file : { "tolmweapons.txt", "tolmammo.txt", "tolmhealth.txt", "tolmartifacts.txt", "tolmkeys.txt",
		"tolmplayer.txt", "scriptedmarine.txt" })
	{
		std::ifstream in(std::string(TARVEL_TEST_DATA) + "/../../resources/actors/tolm/" + file);
		ASSERT_TRUE(in.good()) << file;
		std::string line;
		std::smatch m;
		while (std::getline(in, line))
		{
			if (!std::regex_search(line, m, stateLine) || m[1] == "TNT1") continue;
			for (char f : std::string(m[2])) frames.insert(std::string(m[1]) + f + "0");
		}
	}
	ASSERT_GT(frames.size(), 50u);
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);
	wad.Marker("S_START");
	for (const std::string &f : frames) wad.Add(f, picture);
	wad.Marker("S_END");

	TempDir home;
	std::string addon = home.Join("armory.wad");
	{
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = wad.Build();
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M5",
		"+wait 5; printinv; +attack; wait 150; -attack; +forward; wait 60; -forward; wait 5; printinv; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_EQ(r.all().find("has no frames"), std::string::npos) << r.all();
	// The start items, then the pistol's bullets spent.
	std::regex clip("^Clip #[0-9]+ \\(([0-9]+)/200\\)$");
	std::vector<int> clips;
	std::istringstream lines(r.out);
	std::string line;
	std::smatch m;
	bool fist = false, pistol = false, shells = false;
	while (std::getline(lines, line))
	{
		if (line.rfind("Shell #", 0) == 0) shells = true;
		if (std::regex_search(line, m, clip)) clips.push_back(std::stoi(m[1]));
		if (line.rfind("Fist #", 0) == 0) fist = true;
		if (line.rfind("Pistol #", 0) == 0) pistol = true;
	}
	EXPECT_TRUE(fist) << r.out;
	EXPECT_TRUE(pistol) << r.out;
	ASSERT_EQ(clips.size(), 2u) << r.out;
	EXPECT_EQ(clips[0], 50);
	EXPECT_LT(clips[1], 50) << "the pistol fired";
	EXPECT_TRUE(shells) << "the target died and its shells were picked up\n" << r.out;
}

// The first game's monsters in the program. A map holding a thing of every editor number of the
// first game's monsters, missiles, boss parts, barrel and decorations (shut in a room of their own,
// out of sight and hearing) spawns every one, none unknown and none without frames. In a second
// map the first game's marine fires his pistol at the first monster until it dies: the massacre
// cheat afterwards finds nobody left to kill, where without the firing it finds the monster.
TEST(Program, TheFirstGamesMonstersSpawnAndAPistolFightKillsOne)
{
	// The numbers as the engine's own data gives them.
	std::vector<int> numbers = EditorNumbersIn("tolm_monsternums.txt");
	ASSERT_GT(numbers.size(), 70u);

	// A 4 x 4 picture for every sprite frame the first game's definitions name.
	std::set<std::string> frames = SpriteFramesIn(std::string(TARVEL_TEST_DATA) + "/../../resources/actors/tolm");
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);

	// E1M6: the marine at the west end of a hall facing east, the first monster facing him.
	// E1M7: the cage of every number.
	MapBuilder fight;
	fight.Room({ { 0, 0 }, { 0, 512 }, { 1024, 512 }, { 1024, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 64;
	start.y = 256;
	start.type = 1;
	fight.Thing(start);
	MapThing monster;
	monster.x = 448;
	monster.y = 256;
	monster.angle = 180;
	monster.type = 3004;
	fight.Thing(monster);
	MapBuilder cage;
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
	cage.Room({ { 1024, 0 }, { 1024, 1536 }, { 2560, 1536 }, { 2560, 0 } }, MapSector(), "STONE1");
	cage.Thing(start);
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		MapThing t;
		t.type = numbers[i];
		t.x = 1100 + int(i % 10) * 144;
		t.y = 80 + int(i / 10) * 144;
		cage.Thing(t);
	}

	WadBuilder wad;
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\nmap E1M6 \"Fight\"\n{\n\tsky1 = \"SKY1\"\n}\n"
		"map E1M7 \"Cage\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : fight.Lumps("E1M6")) wad.Add(lump.name, lump.data);
	for (const ArchiveEntry &lump : cage.Lumps("E1M7")) wad.Add(lump.name, lump.data);
	wad.Marker("S_START");
	for (const std::string &f : frames) wad.Add(f, picture);
	wad.Marker("S_END");

	TempDir home;
	std::string addon = home.Join("monsters.wad");
	{
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = wad.Build();
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}

	RunResult caged = RunProgram(Args({ "-file", addon, "+map", "E1M7", "+wait 35; quit" }), home);
	ASSERT_FALSE(caged.timedOut) << caged.all();
	EXPECT_EQ(caged.status, 0) << caged.all();
	EXPECT_EQ(ProblemLines(caged.all()), std::vector<std::string>()) << caged.all();
	EXPECT_EQ(caged.all().find("has no frames"), std::string::npos) << caged.all();
	EXPECT_EQ(caged.all().find("Unknown type"), std::string::npos) << caged.all();

	struct Run { const char *script; const char *expect; };
	const Run runs[] = {
		{ "+wait 5; +attack; wait 140; -attack; wait 5; kill monsters; wait 2; quit", "0 Monsters Killed" },
		{ "+wait 150; kill monsters; wait 2; quit", "1 Monster Killed" },
	};
	for (const Run &run : runs)
	{
		SCOPED_TRACE(run.script);
		RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M6", run.script }), home);
		ASSERT_FALSE(r.timedOut) << r.all();
		EXPECT_EQ(r.status, 0) << r.all();
		EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
		EXPECT_NE(LineAt(r.out, run.expect), std::string::npos) << r.all();
	}
}

// A map of an add-on carries a simple script in its header: the level script runs when the map
// starts, reads and changes the map through its built-ins, and a numbered script it starts prints
// after its wait.
TEST(Program, AMapHeaderScriptRunsInTheProgram)
{
	MapSector room;
	room.tag = 3;
	room.light = 160;
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } }, room, "STONE1");
	MapThing start;
	start.x = 256;
	start.y = 256;
	start.type = 1;
	map.Thing(start);

	WadBuilder wad;
	wad.Add("MAPINFO", "map E1M5 \"Scripted\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	std::vector<ArchiveEntry> lumps = map.Lumps("E1M5");
	ASSERT_EQ(lumps[0].name, "E1M5");
	lumps[0].data =
		"[level info]\n"
		"levelname = Scripted\n"
		"[scripts]\n"
		"int seen = 0;\n"
		"script 1\n"
		"{\n"
		"  wait(20);\n"
		"  print(\"script 1 after its wait, light \", lightlevel(3), \" seen \", seen);\n"
		"}\n"
		"lightlevel(3, 200);\n"
		"seen = floorheight(3) + 7;\n"
		"print(\"level script: floor \", floorheight(3), \" ceiling \", ceilingheight(3));\n"
		"startscript(1);\n";
	for (const ArchiveEntry &lump : lumps)
	{
		wad.Add(lump.name, lump.data);
	}
	TempDir home;
	std::string addon = home.Join("scripted.wad");
	{
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = wad.Build();
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M5", "+wait 35; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	size_t first = LineAt(r.out, "level script: floor 0 ceiling 128");
	size_t second = LineAt(r.out, "script 1 after its wait, light 200 seen 7");
	ASSERT_NE(first, std::string::npos) << r.out;
	ASSERT_NE(second, std::string::npos) << r.out;
	EXPECT_LT(first, second);
}

// A Tinkrite patch given on the command line changes a monster before play: the imp standing in
// front of the player has the patch's health.
TEST(Program, APatchFileChangesAMonstersHealth)
{
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 1024 }, { 1024, 1024 }, { 1024, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 128;
	start.y = 512;
	start.angle = 0;
	start.type = 1;
	map.Thing(start);
	MapThing imp;
	imp.x = 384;
	imp.y = 512;
	imp.angle = 180;
	imp.type = 3001;
	map.Thing(imp);
	WadBuilder wad;
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\nmap E1M5 \"Imp\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("E1M5"))
	{
		wad.Add(lump.name, lump.data);
	}
	// The imp needs pictures to be itself rather than the marker of a thing without frames.
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);
	wad.Marker("S_START");
	for (char f = 'A'; f <= 'U'; ++f) wad.Add(std::string("TROO") + f + "0", picture);
	wad.Marker("S_END");

	TempDir home;
	std::string addon = home.AddFile("imp.wad", wad.Build());
	std::string patch = home.AddFile("tougher.tkr", "Patch File for Tinkrite v3.0\nTolm version = 19\nPatch format = 6\n\n"
		"# Tougher imps.\nThing 12 (Imp)\nHit points = 321\n");
	RunResult r = RunProgram(Args({ "-file", addon, "-tkr", patch, "+map", "E1M5", "+wait 3; linetarget; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_NE(LineAt(r.all(), "Patch installed"), std::string::npos) << r.all();
	EXPECT_NE(LineAt(r.all(), "Target=TolmImp, Health=321, Spawnhealth=321"), std::string::npos) << r.all();
}

// A map of an add-on carries a compiled script module: its open script runs in the program. The
// first open script waits a few tics and then ends the level through the exit special, so the
// next map follows; the second divides by zero, which ends that script with its message while the
// game goes on.
TEST(Program, AMapsOpenScriptRunsInTheProgram)
{
	AcsAssembler a(AcsAssembler::Chunked);
	int exits = a.NewLabel(), faults = a.NewLabel();
	a.Place(exits).Op(56).Imm(20).Op(9).Idx(243).Imm(0).End();
	a.Place(faults).Push(5).Push(0).Op(17).Op1(27, 0).End();
	a.ScriptAt(1, SCRIPT_Open, 0, exits);
	a.ScriptAt(2, SCRIPT_Open, 0, faults);
	std::vector<uint8_t> module = a.Build();

	std::vector<ArchiveEntry> lumps = SquareRoom(true).Lumps("E1M1");
	bool placed = false;
	for (ArchiveEntry &e : lumps)
	{
		if (e.name == "BEHAVIOR")
		{
			e.data.assign(module.begin(), module.end());
			placed = true;
		}
	}
	ASSERT_TRUE(placed);
	TempDir home;
	std::string addon = home.Join("scripted.wad");
	{
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = BuildWad(lumps);
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}
	// The statistics screen after the exit takes three presses of use: its counts, the next
	// location and its end.
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M1", "+wait 60; +use; wait 3; -use; wait 3; +use; wait 3; "
		"-use; wait 3; +use; wait 3; -use; wait 40; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	size_t hall = LineAt(r.out, "e1m1 - The Hall"), fault = r.out.find("Divide by zero in script 2");
	size_t specials = LineAt(r.out, "e1m2 - The Specials");
	ASSERT_NE(hall, std::string::npos) << r.all();
	ASSERT_NE(fault, std::string::npos) << r.all();
	ASSERT_NE(specials, std::string::npos) << "the open script's exit leads on\n" << r.all();
	EXPECT_LT(hall, fault);
	EXPECT_LT(fault, specials);
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
}

// What command text reaches of the savegame browser (menu keys cannot be given on the command
// line): a game saved with the save command is listed by the load menu that menu_load opens, and
// menu_save opens the save menu with its new-save entry over the same list. The menus' frames
// differ from the game's and from each other; the save's creation time is shown, so they are
// compared with each other rather than with golden frames. The slots' frames and the frame of a
// smaller view (screenblocks 9) find the game's border pieces.
TEST(Program, TheSaveAndLoadMenusOpenFromCommandText)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1", "+wait 10; save game1 \"Menu save\"; wait 5; "
		"screenshot game; wait 2; menu_load; wait 3; screenshot load_menu; wait 2; closemenu; menu_save; wait 3; "
		"screenshot save_menu; wait 2; closemenu; screenblocks 9; wait 3; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_EQ(r.all().find("Unknown texture"), std::string::npos) << r.all();
	EXPECT_NE(LineAt(r.out, "game saved. (" + home.Join(SaveFolder + "game1.wbk") + ")"), std::string::npos) << r.all();
	PalettedPNG game = ReadPalettedPNG(home.Join("game.png"));
	PalettedPNG load = ReadPalettedPNG(home.Join("load_menu.png"));
	PalettedPNG save = ReadPalettedPNG(home.Join("save_menu.png"));
	ASSERT_TRUE(game.ok && load.ok && save.ok) << r.all();
	EXPECT_NE(load.pixels, game.pixels) << "the load menu is drawn over the game";
	EXPECT_NE(save.pixels, load.pixels) << "the save menu adds its new-save entry";
}

// A user saves a game through the menus with the keyboard (Escape, the save item's key, the new
// save slot, a typed name) and quits through the menu; in a second run on another map the load
// menu brings the saved map back.
TEST(Program, AGameIsSavedAndLoadedThroughTheMenus)
{
	TempDir home;
	RunResult first = RunProgram(Args({ "-warp", "1" }), home, 60,
		Keys("wait:300 Escape s Return Return text:keys Return wait:500 Escape q Return y"));
	ASSERT_FALSE(first.timedOut) << first.all();
	EXPECT_EQ(first.status, 0) << first.all();
	EXPECT_NE(first.out.find("game saved."), std::string::npos) << first.all();
	EXPECT_EQ(ProblemLines(first.all()), std::vector<std::string>()) << first.all();
	std::vector<std::string> saves;
	for (const std::string &f : FilesUnder(home.Path()))
	{
		if (f.size() > 4 && f.compare(f.size() - 4, 4, ".wbk") == 0) saves.push_back(f);
	}
	ASSERT_EQ(saves.size(), 1u) << ::testing::PrintToString(FilesUnder(home.Path()));
	EXPECT_NE(ReadWholeFile(home.Join(saves[0])).find("keys"), std::string::npos) << "the typed name is the save's title";

	RunResult second = RunProgram(Args({ "-warp", "3" }), home, 60,
		Keys("wait:300 Escape l Return Return wait:500 Escape q Return y"));
	ASSERT_FALSE(second.timedOut) << second.all();
	EXPECT_EQ(second.status, 0) << second.all();
	size_t e1m3 = LineAt(second.out, "e1m3 - The End"), e1m1 = LineAt(second.out, "e1m1 - The Hall");
	ASSERT_NE(e1m3, std::string::npos) << second.all();
	ASSERT_NE(e1m1, std::string::npos) << "the load menu brings the saved map back\n" << second.all();
	EXPECT_LT(e1m3, e1m1);
	EXPECT_EQ(ProblemLines(second.all()), std::vector<std::string>()) << second.all();
}

// An add-on defines a breakable barrel in the old keyword form and places it by its editor number:
// the barrel stands in front of the player with the health its definition gave it, and a summoned
// old-style pickup appears beside it without a complaint.
TEST(Program, AnOldStyleDecorationSpawnsInPlay)
{
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 1024 }, { 1024, 1024 }, { 1024, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 128;
	start.y = 512;
	start.angle = 0;
	start.type = 1;
	map.Thing(start);
	MapThing barrel;
	barrel.x = 384;
	barrel.y = 512;
	barrel.angle = 180;
	barrel.type = 20010;
	map.Thing(barrel);
	WadBuilder wad;
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\nmap E1M5 \"Barrel\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	wad.Add("DECORATE",
		"breakable OldBarrel\n{\n\tTolmEdNum 20010\n\tSprite OBRL\n\tFrames \"AB\"\n\tDeathFrames \"6:CD\"\n"
		"\tHealth 77\n\tRadius 16\n\tHeight 40\n\tSOLID\n}\n"
		"pickup OldMedal\n{\n\tSprite OMDL\n\tFrames \"A*\"\n\tPickupMessage \"A medal\"\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("E1M5"))
	{
		wad.Add(lump.name, lump.data);
	}
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);
	wad.Marker("S_START");
	for (char f = 'A'; f <= 'D'; ++f) wad.Add(std::string("OBRL") + f + "0", picture);
	wad.Add("OMDLA0", picture);
	wad.Marker("S_END");

	TempDir home;
	std::string addon = home.AddFile("barrel.wad", wad.Build());
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "E1M5", "+wait 3; linetarget; summon OldMedal; wait 3; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_NE(LineAt(r.all(), "Target=OldBarrel, Health=77, Spawnhealth=77"), std::string::npos) << r.all();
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
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	PalettedPNG game = ReadPalettedPNG(home.Join("game.png"));
	PalettedPNG player = ReadPalettedPNG(home.Join("player_menu.png"));
	PalettedPNG video = ReadPalettedPNG(home.Join("video_menu.png"));
	ASSERT_TRUE(game.ok && player.ok && video.ok) << r.all();
	EXPECT_NE(player.pixels, game.pixels) << "the player set-up is drawn over the game";
	EXPECT_NE(video.pixels, player.pixels) << "the screen mode menu is another";
	std::string ini = ReadWholeFile(home.Join(".config/Tarvel/tarvel.ini"));
	EXPECT_NE(ini.find("name=Tester \"One\""), std::string::npos) << ini;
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
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_NE(LineAt(r.out, "Captured hud_tip_crosshair.png"), std::string::npos) << r.all();
	ExpectGolden(home.Join("hud_tip_crosshair.png"), "hud_tip_crosshair.png");
}

// The map's music plays through the OPL synthesizer: an add-on gives the first map a MUS song in
// its MAPINFO, the song and the instrument bank; the OPL device is chosen, and SDL's disk output records what the program
// plays with the sound effects silent. The recording holds the song's tone; without music, or
// without the song, it is silent.
TEST(Program, TheMapsMusicPlaysThroughTheOPLSynthesizer)
{
	// The level music loops.
	std::string mus = HeldNoteMus();

	TempDir home;
	std::string addon = home.Join("music.wad");
	{
		WadBuilder wad;
		wad.Add("D_E1M1", mus).Add("GENMIDI", SineBank());
		wad.Add("MAPINFO", "map E1M1 \"The Hall\"\n{\n\tnext = \"E1M2\"\n\tsky1 = \"SKY1\"\n\tmusic = \"D_E1M1\"\n}\n");
		std::ofstream out(addon, std::ios::binary);
		std::string bytes = wad.Build();
		out.write(bytes.data(), std::streamsize(bytes.size()));
	}
	struct Case { const char *what; std::vector<std::string> args; bool heard; };
	const Case cases[] = {
		{ "the map's song", { "-file", addon }, true },
		{ "-nomusic", { "-file", addon, "-nomusic" }, false },
		{ "no song", {}, false },
	};
	for (const Case &c : cases)
	{
		std::string recording = home.Join("played.raw");
		std::filesystem::remove(recording);
		std::vector<std::string> args = c.args;
		args.insert(args.end(), { "-warp", "1", "+snd_sfxvolume 0; snd_musicvolume 1; snd_mididevice -3; wait 70; quit" });
		RunResult r = RunProgram(Args(args), home, 60, { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", recording } });
		ASSERT_FALSE(r.timedOut) << c.what << "\n" << r.all();
		EXPECT_EQ(r.status, 0) << c.what << "\n" << r.all();
		EXPECT_EQ(r.all().find("Falling back"), std::string::npos) << c.what << "\n" << r.all();
		std::string played = ReadWholeFile(recording);
		ASSERT_GT(played.size(), 4000u) << c.what << ": the disk output recorded nothing\n" << r.all();
		// Signed 16-bit samples, whatever the channel count.
		int peak = 0;
		for (size_t i = 0; i + 1 < played.size(); i += 2)
		{
			int v = int16_t(uint8_t(played[i]) | (uint8_t(played[i + 1]) << 8));
			peak = std::max(peak, abs(v));
		}
		if (c.heard)
		{
			EXPECT_GT(peak, 1000) << c.what << "\n" << r.all();
		}
		else
		{
			EXPECT_EQ(peak, 0) << c.what << "\n" << r.all();
		}
	}
}

// Two programs on one machine play one game over the loop-back address: the guest's name reaches
// the host through the tic stream, both see both players at the same places once they stand
// still, and when the guest leaves the host's game goes on.
TEST(Program, TwoProgramsPlayTheSameNetworkGame)
{
	TempDir hosthome, guesthome;
	std::string port = std::to_string(20000 + getpid() % 20000);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-warp", "1",
		"+wait 3; +forward; wait 20; -forward; wait 110; playerinfo; playerinfo 0 body; playerinfo 1 body; "
		"wait 90; currentpos; echo still playing; quit" }), hosthome));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port,
		"+name Guest; wait 130; playerinfo 0 body; playerinfo 1 body; wait 20; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 90);
	const RunResult &host = results[0], &guest = results[1];
	ASSERT_FALSE(host.timedOut) << host.all();
	ASSERT_FALSE(guest.timedOut) << guest.all();
	EXPECT_EQ(host.status, 0) << host.all();
	EXPECT_EQ(guest.status, 0) << guest.all();
	EXPECT_NE(LineAt(host.out, "player 1 of 2 (2 nodes)"), std::string::npos) << host.all();
	EXPECT_NE(LineAt(guest.out, "player 2 of 2 (2 nodes)"), std::string::npos) << guest.all();
	// The guest's name was set before the game began, so the host learned it while they met.
	EXPECT_NE(host.all().find("Found Guest (node 1, player 2)"), std::string::npos) << host.all();
	EXPECT_NE(LineAt(host.out, "1. Guest"), std::string::npos) << host.all();

	// The bodies' places, as each program sees them.
	auto places = [](const std::string &out)
	{
		std::vector<std::string> found;
		size_t at = 0;
		while ((at = out.find("Coord= ", at)) != std::string::npos)
		{
			found.push_back(out.substr(at, out.find('\n', at) - at));
			at += 7;
		}
		return found;
	};
	std::vector<std::string> seenbyhost = places(host.out), seenbyguest = places(guest.out);
	ASSERT_EQ(seenbyhost.size(), 2u) << host.all();
	EXPECT_EQ(seenbyhost, seenbyguest) << host.all() << guest.all();
	// The host walked; the guest did not, so the two stand apart.
	EXPECT_NE(seenbyhost[0], seenbyhost[1]);

	EXPECT_NE(host.out.find("Guest left the game"), std::string::npos) << host.all();
	EXPECT_NE(LineAt(host.out, "still playing"), std::string::npos) << host.all();
}

namespace
{

// What a program of a network game printed of the world at one tic: the places of the bodies
// ("Coord= ..." lines of playerinfo) and the state of every named random stream (showrngs); the
// unnamed streams are each program's own.
std::vector<std::string> WorldLines(const std::string &out)
{
	std::vector<std::string> found;
	size_t pos = 0;
	while (pos < out.size())
	{
		size_t end = out.find('\n', pos);
		if (end == std::string::npos) end = out.size();
		std::string line = out.substr(pos, end - pos);
		size_t coord = line.find("Coord= ");
		if (coord != std::string::npos)
		{
			found.push_back(line.substr(coord));
		}
		else if (line.find(": ") != std::string::npos && line.find(" .. ") != std::string::npos &&
			line.compare(0, 6, "(null)") != 0)
		{
			found.push_back(line);
		}
		pos = end + 1;
	}
	return found;
}

// An add-on with a square room as map E1M5 and the starts of four players (and four deathmatch
// starts) in its corners, so that the bodies of a network game stand apart and can move. turn
// turns every player start (degrees).
std::string ArenaAddon(TempDir &home, int turn = 0)
{
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 1024 }, { 1024, 1024 }, { 1024, 0 } }, MapSector(), "STONE1");
	const int corners[4][3] = { { 160, 160, 45 }, { 864, 160, 135 }, { 160, 864, 315 }, { 864, 864, 225 } };
	for (int i = 0; i < 4; ++i)
	{
		MapThing start;
		start.x = corners[i][0];
		start.y = corners[i][1];
		start.angle = corners[i][2] + turn;
		start.type = i + 1;
		map.Thing(start);
		// And a deathmatch start a little further in.
		start.x += start.x < 512 ? 96 : -96;
		start.type = 11;
		map.Thing(start);
	}
	WadBuilder wad;
	wad.Add("MAPINFO", "map E1M5 \"Arena\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("E1M5"))
	{
		wad.Add(lump.name, lump.data);
	}
	return home.AddFile("arena.wad", wad.Build());
}

// A port for a test's host: apart for every test process, and for each game of one process.
std::string HostPort(int game)
{
	return std::to_string(20000 + (getpid() * 7 + game * 997) % 20000);
}

}

// Four programs play one game: they meet, learn each other's names, and at one tic all see the
// same world. One guest leaves early; the game goes on for the other three, who still agree.
TEST(Program, FourProgramsPlayOneGameAndOneLeaves)
{
	TempDir homes[4];
	std::string port = HostPort(1);
	const char *names[4] = { "Host", "Ada", "Bea", "Cal" };
	// Every program prints the world at game tic 40; the host has walked by then. The others leave
	// well after that: a node may run some tics ahead of another, and its leaving reaches the others
	// at whatever tic they are at.
	const std::string report = "playerinfo 0 body; playerinfo 1 body; playerinfo 2 body; showrngs; ";
	std::string arena = ArenaAddon(homes[0]);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "4", "-port", port, "-file", arena, "-warp", "1", "5",
		"+name Host; wait 5; +forward; wait 10; -forward; wait 25; " + report + "wait 40; echo still playing; quit" }),
		homes[0]));
	for (int i = 1; i < 4; ++i)
	{
		std::string script = "+name " + std::string(names[i]) + "; " +
			(i == 3 ? std::string("wait 10; quit") : "wait 40; " + report + "wait 30; quit");
		runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "-file", arena, script }), homes[i]));
	}
	std::vector<RunResult> results = FinishPrograms(runs, 60);
	for (int i = 0; i < 4; ++i)
	{
		ASSERT_FALSE(results[i].timedOut) << names[i] << "\n" << results[i].all();
		EXPECT_EQ(results[i].status, 0) << names[i] << "\n" << results[i].all();
	}
	// Each has its own player number, in the order the guests arrived.
	std::set<std::string> numbers;
	for (int i = 0; i < 4; ++i)
	{
		std::smatch m;
		std::regex line("player ([1-4]) of 4 \\(4 nodes\\)");
		ASSERT_TRUE(std::regex_search(results[i].out, m, line)) << results[i].all();
		numbers.insert(m[1]);
	}
	EXPECT_EQ(numbers.size(), 4u);
	EXPECT_NE(LineAt(results[0].out, "player 1 of 4 (4 nodes)"), std::string::npos) << results[0].all();
	for (int i = 1; i < 4; ++i)
	{
		EXPECT_NE(results[0].all().find(std::string("Found ") + names[i]), std::string::npos) << results[0].all();
	}
	std::vector<std::string> world = WorldLines(results[0].out);
	ASSERT_GE(world.size(), 4u) << results[0].all();
	// The host walked away from its start; the guests stayed at theirs.
	ASSERT_EQ(world[0].compare(0, 7, "Coord= "), 0) << results[0].all();
	ASSERT_EQ(world[1].compare(0, 7, "Coord= "), 0) << results[0].all();
	EXPECT_NE(world[0], world[1]) << results[0].all();
	for (int i = 1; i < 3; ++i)
	{
		EXPECT_EQ(WorldLines(results[i].out), world) << names[i] << "\n" << results[i].all() << results[0].all();
	}
	// The early leaver is gone for everyone, and the game went on without it.
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_NE(results[i].out.find("Cal left the game"), std::string::npos) << names[i] << "\n" << results[i].all();
	}
	EXPECT_NE(LineAt(results[0].out, "still playing"), std::string::npos) << results[0].all();
}

// A guest plays through a bad link: a tenth of the play packets in each direction are lost and a
// quarter held back for up to 60 ms, so that later ones overtake them. Lost tics are sent again
// and late ones put in their place: both programs still see the same world at the same tic. Both
// leave well after it, since one may run some tics ahead of the other.
TEST(Program, AGameOverALossyLinkStaysInStep)
{
	TempDir hosthome, guesthome;
	std::string port = HostPort(2);
	std::string arena = ArenaAddon(hosthome);
	LossyLinkSettings settings;
	settings.seed = 58;
	LossyLink link(atoi(port.c_str()), settings);
	ASSERT_TRUE(link.ok());
	const std::string report = "playerinfo 0 body; playerinfo 1 body; showrngs; ";
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-file", arena, "-warp", "1", "5", "-debugfile",
		"+wait 5; +forward; +right; wait 10; -right; wait 10; -forward; wait 15; " + report + "wait 50; quit" }),
		hosthome));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + std::to_string(link.Port()), "-file", arena, "-debugfile",
		"+wait 5; +back; wait 15; -back; wait 20; " + report + "wait 40; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 60);
	const RunResult &host = results[0], &guest = results[1];
	ASSERT_FALSE(host.timedOut) << host.all();
	ASSERT_FALSE(guest.timedOut) << guest.all();
	EXPECT_EQ(host.status, 0) << host.all();
	EXPECT_EQ(guest.status, 0) << guest.all();
	std::vector<std::string> world = WorldLines(host.out);
	ASSERT_GE(world.size(), 3u) << host.all();
	EXPECT_EQ(WorldLines(guest.out), world) << host.all() << guest.all();
	// Both moved, so the check covers the commands that crossed the link.
	EXPECT_EQ(world[0].find("x: 160.000000, y: 160.000000"), std::string::npos) << world[0];
	EXPECT_EQ(world[1].find("x: 864.000000, y: 160.000000"), std::string::npos) << world[1];
	EXPECT_GT(link.dropped, 0);
	EXPECT_GT(link.delayed, 0);
	EXPECT_GT(link.overtaken, 0);
	// Every tic's consistency values agreed, and the lost tics were asked for again.
	std::string logs;
	for (const std::string &file : { hosthome.Join("debug0.txt"), guesthome.Join("debug1.txt") })
	{
		std::ifstream in(file);
		ASSERT_TRUE(in.good()) << file;
		std::stringstream text;
		text << in.rdbuf();
		logs += text.str();
	}
	EXPECT_EQ(logs.find("Out of sync"), std::string::npos);
	EXPECT_TRUE(std::regex_search(logs, std::regex(", R [0-9]+\\)"))) << "no resend request was made";
}

// A guest whom the host made a setting controller changes a game rule, but a forged program (here:
// a relay that rewrites what the guest sends) names one of the host's own settings in its place,
// the savegame folder. The host changes no setting that is no game rule: the folder stays, also in
// the settings file it writes when it quits.
TEST(Program, AGuestCannotChangeTheHostsOwnSettings)
{
	TempDir hosthome, guesthome;
	std::string port = HostPort(5);
	LossyLinkSettings settings;
	settings.dropPercent = 0;
	settings.delayPercent = 0;
	settings.rewriteToHost = [](std::string &packet) {
		std::string body = packet.substr(1);
		uint8_t flags = uint8_t(packet[0]);
		if (flags & NCMD_COMPRESSED)
		{
			std::vector<Bytef> out(MAX_MSGLEN);
			uLongf len = uLongf(out.size());
			if (uncompress(out.data(), &len, (const Bytef *)body.data(), uLong(body.size())) != Z_OK)
			{
				return false;
			}
			body.assign((const char *)out.data(), len);
			flags &= ~NCMD_COMPRESSED;
		}
		size_t at = body.find("teamplay");
		if (at == std::string::npos)
		{
			return false;
		}
		body.replace(at, 8, "save_dir");
		packet = std::string(1, char(flags)) + body;
		return true;
	};
	LossyLink link(atoi(port.c_str()), settings);
	ASSERT_TRUE(link.ok());
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-warp", "1",
		"+wait 5; net_addcontroller 1; wait 120; save_dir; echo still playing; quit" }), hosthome));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + std::to_string(link.Port()),
		"+wait 40; teamplay 1; wait 120; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 90);
	const RunResult &host = results[0], &guest = results[1];
	ASSERT_FALSE(host.timedOut) << host.all();
	ASSERT_FALSE(guest.timedOut) << guest.all();
	EXPECT_EQ(host.status, 0) << host.all();
	ASSERT_GT(link.rewritten, 0) << guest.all();
	EXPECT_NE(host.all().find("save_dir is no game rule and is not changed"), std::string::npos) << host.all();
	EXPECT_EQ(host.all().find("save_dir changed"), std::string::npos) << host.all();
	EXPECT_NE(LineAt(host.out, "\"save_dir\" is \"\""), std::string::npos) << host.all();
	EXPECT_NE(LineAt(host.out, "still playing"), std::string::npos) << host.all();
	std::string ini = ReadWholeFile(hosthome.Join(".config/Tarvel/tarvel.ini"));
	EXPECT_NE(ini.find("save_dir="), std::string::npos) << ini;
	EXPECT_EQ(ini.find("save_dir=1"), std::string::npos) << ini;
}

// Two programs whose worlds differ (the guest's copy of the map has the starts turned) play on:
// each node sends the consistency value of its own player with its commands and compares those of
// the others with its own, so once the first ring of tics has passed both report the game out of
// sync in their debug files.
TEST(Program, AGameOutOfStepIsReported)
{
	TempDir hosthome, guesthome;
	std::string port = HostPort(3);
	std::string arena = ArenaAddon(hosthome), other = ArenaAddon(guesthome, 10);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-file", arena, "-warp", "1", "5", "-debugfile",
		"+wait 60; quit" }), hosthome));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "-file", other, "-debugfile",
		"+wait 50; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 60);
	for (const RunResult &r : results)
	{
		ASSERT_FALSE(r.timedOut) << r.all();
		EXPECT_EQ(r.status, 0) << r.all();
	}
	// Each names the other player; the first tic compared is the one after the first ring.
	const struct { TempDir *home; const char *file; const char *other; } nodes[] = {
		{ &hosthome, "debug0.txt", "2" }, { &guesthome, "debug1.txt", "1" },
	};
	for (const auto &node : nodes)
	{
		std::ifstream in(node.home->Join(node.file));
		ASSERT_TRUE(in.good()) << node.file;
		std::stringstream buffer;
		buffer << in.rdbuf();
		const std::string text = buffer.str();
		std::smatch m;
		std::regex report(std::string("Out of sync with: ") + node.other + " as of tic ([0-9]+) \\(([0-9]+)\\)\n");
		ASSERT_TRUE(std::regex_search(text, m, report)) << node.file << ":\n" << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
		EXPECT_EQ(m[1], "1") << node.file;
	}
}

// A program of a network game dies without a word (SIGKILL): the others hear nothing more from it,
// name it after a few seconds and drop it once net_timeout has passed, then play on. Each row: the
// players of the game and the one killed (0 is the host, whose guest becomes the arbitrator).
TEST(Program, AProgramThatDiesIsDroppedAndTheGameGoesOn)
{
	const struct { int players, victim; } cases[] = { { 2, 0 }, { 4, 2 } };
	const int timeout = 4;
	for (const auto &c : cases)
	{
		TempDir homes[4];
		std::string port = HostPort(4 + c.players);
		std::string arena = ArenaAddon(homes[0]);
		std::vector<Running> runs;
		for (int i = 0; i < c.players; ++i)
		{
			std::vector<std::string> args;
			if (i == 0) args = { "-host", std::to_string(c.players), "-port", port, "-warp", "1", "5" };
			else args = { "-join", "127.0.0.1:" + port };
			args.insert(args.end(), { "-file", arena, "+name P" + std::to_string(i) + "; net_timeout " +
				std::to_string(timeout) + "; wait 20; echo all met here; wait 60; echo still playing; quit" });
			runs.push_back(StartProgram(Args(args), homes[i]));
		}
		ASSERT_TRUE(AwaitOutput(runs[c.victim], "all met here", 30)) << runs[c.victim].result.all();
		kill(runs[c.victim].pid, SIGKILL);
		time_t killed = time(nullptr);
		const std::string victim = "P" + std::to_string(c.victim);
		for (int i = 0; i < c.players; ++i)
		{
			if (i == c.victim) continue;
			EXPECT_TRUE(AwaitOutput(runs[i], victim + " has not answered for 4 seconds and is dropped", timeout + 3))
				<< c.players << " players, program " << i << "\n" << runs[i].result.all();
		}
		// Measured from the kill: the last survivor dropped the dead one within the limit (and the
		// second the last packet may have taken to be missed).
		EXPECT_LE(time(nullptr) - killed, timeout + 2);
		std::vector<RunResult> results = FinishPrograms(runs, 30);
		for (int i = 0; i < c.players; ++i)
		{
			if (i == c.victim) continue;
			const RunResult &r = results[size_t(i)];
			ASSERT_FALSE(r.timedOut) << r.all();
			EXPECT_EQ(r.status, 0) << r.all();
			EXPECT_NE(r.out.find("Waiting for " + victim + "..."), std::string::npos) << r.all();
			EXPECT_NE(r.out.find(victim + " left the game"), std::string::npos) << r.all();
			EXPECT_NE(LineAt(r.out, "still playing"), std::string::npos) << r.all();
		}
	}
}

namespace
{

// Sends one datagram from the socket (one of its own when -1) to the port on the loop-back address.
void SendDatagram(int port, const std::vector<uint8_t> &bytes, int s = -1)
{
	int own = s < 0 ? socket(AF_INET, SOCK_DGRAM, 0) : s;
	sockaddr_in to;
	memset(&to, 0, sizeof(to));
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	to.sin_port = htons(uint16_t(port));
	sendto(own, bytes.data(), bytes.size(), 0, (sockaddr *)&to, sizeof(to));
	if (s < 0) close(own);
}

}

// A guest that joins but never acknowledges the roster loses its slot once the host stops waiting
// for it: the host waits for players again, the guest already in is renumbered, and the game
// starts with the next one to join.
TEST(Program, AGuestThatNeverAcknowledgesIsReplaced)
{
	TempDir homes[3];
	std::string port = HostPort(11);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "3", "-port", port, "-warp", "1", "+wait 10; echo playing; quit" }), homes[0]));
	ASSERT_TRUE(AwaitOutput(runs[0], "Press 'Q'", 30)) << runs[0].result.all();
	// A guest that speaks as a guest does while the players gather, and says nothing more once the
	// roster comes.
	int mute = socket(AF_INET, SOCK_DGRAM, 0);
	SendDatagram(atoi(port.c_str()), { 0x30, 0x00 }, mute);
	ASSERT_TRUE(AwaitOutput(runs[0], "Got connect from node 1.", 10)) << runs[0].result.all();
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "+wait 10; echo playing; quit" }), homes[1]));
	for (int i = 0; i < 60 && !AwaitOutput(runs[0], "Sending all here.", 1); ++i)
	{
		SendDatagram(atoi(port.c_str()), { 0x30, 0x01 }, mute);
	}
	EXPECT_TRUE(AwaitOutput(runs[0], "Node 1 did not acknowledge and is dropped.", 20)) << runs[0].result.all();
	close(mute);
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "+wait 10; echo playing; quit" }), homes[2]));
	std::vector<RunResult> results = FinishPrograms(runs, 30);
	std::set<std::string> numbers;
	for (const RunResult &r : results)
	{
		ASSERT_FALSE(r.timedOut) << r.all();
		EXPECT_EQ(r.status, 0) << r.all();
		EXPECT_NE(LineAt(r.out, "playing"), std::string::npos) << r.all();
		std::smatch m;
		ASSERT_TRUE(std::regex_search(r.out, m, std::regex("player ([1-3]) of 3 \\(3 nodes\\)"))) << r.all();
		numbers.insert(m[1]);
	}
	EXPECT_EQ(numbers.size(), 3u);
}

// A stray join request (two bytes from an address that never speaks again) reaches a host before
// its guest: it takes the slot only until it fails to answer, the guest is not turned away
// meanwhile, and the game starts with the guest.
TEST(Program, AStrayDatagramDoesNotTakeAPlayersSlot)
{
	TempDir hosthome, guesthome;
	std::string port = HostPort(9);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-warp", "1", "+wait 10; echo playing; quit" }), hosthome));
	ASSERT_TRUE(AwaitOutput(runs[0], "Press 'Q'", 30)) << runs[0].result.all();
	SendDatagram(atoi(port.c_str()), { 0x30, 0x00 });
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "+wait 10; echo playing; quit" }), guesthome));
	std::vector<RunResult> results = FinishPrograms(runs, 30);
	for (const RunResult &r : results)
	{
		ASSERT_FALSE(r.timedOut) << r.all();
		EXPECT_EQ(r.status, 0) << r.all();
		EXPECT_NE(LineAt(r.out, "playing"), std::string::npos) << r.all();
	}
	EXPECT_NE(results[0].all().find("Node 1 stopped answering and is dropped."), std::string::npos) << results[0].all();
	EXPECT_NE(LineAt(results[0].out, "player 1 of 2 (2 nodes)"), std::string::npos) << results[0].all();
	EXPECT_NE(LineAt(results[1].out, "player 2 of 2 (2 nodes)"), std::string::npos) << results[1].all();
}

// A program that asks to join a game already under way is told so and ends with that message,
// while the game goes on.
TEST(Program, AJoinToAGameUnderWayIsTurnedAway)
{
	TempDir homes[3];
	std::string port = HostPort(10);
	std::vector<Running> runs;
	runs.push_back(StartProgram(Args({ "-host", "2", "-port", port, "-warp", "1", "+wait 100; echo playing; quit" }), homes[0]));
	runs.push_back(StartProgram(Args({ "-join", "127.0.0.1:" + port, "+wait 100; quit" }), homes[1]));
	ASSERT_TRUE(AwaitOutput(runs[0], "player 1 of 2", 30)) << runs[0].result.all();
	time_t asked = time(nullptr);
	std::vector<Running> late = { StartProgram(Args({ "-join", "127.0.0.1:" + port }), homes[2]) };
	RunResult refused = FinishPrograms(late, 20)[0];
	ASSERT_FALSE(refused.timedOut) << refused.all();
	EXPECT_LE(time(nullptr) - asked, 10);
	EXPECT_NE(refused.status, 0) << refused.all();
	EXPECT_NE(refused.all().find("The game has already started."), std::string::npos) << refused.all();
	std::vector<RunResult> results = FinishPrograms(runs, 30);
	ASSERT_FALSE(results[0].timedOut) << results[0].all();
	EXPECT_NE(LineAt(results[0].out, "playing"), std::string::npos) << results[0].all();
}

// The announcer in the program: switched on from command text in a deathmatch, a suicide prints one
// of its own lines (from the engine's language lumps) in place of the ordinary obituary.
TEST(Program, TheAnnouncerSpeaksOfASuicideInADeathmatch)
{
	TempDir home;
	std::string arena = ArenaAddon(home);
	RunResult r = RunProgram(Args({ "-deathmatch", "-file", arena, "-warp", "1", "5",
		"+name Ann; cl_bbannounce 1; wait 3; kill; wait 3; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	const bool announced = LineAt(r.out, "Ann ended it all.") != std::string::npos ||
		LineAt(r.out, "Ann thinned the herd by one.") != std::string::npos ||
		LineAt(r.out, "Ann removed himself from the gene pool.") != std::string::npos;
	EXPECT_TRUE(announced) << r.all();
	EXPECT_EQ(r.out.find("killed himself"), std::string::npos) << r.all();
}

// A talking character of an add-on: its dialogue comes from the add-on's text dialogue lump of the
// map, using it plays its greeting and opens the dialogue menu over the view (the page's box dims
// the top of the picture), and closing the menu gives the view back.
TEST(Program, ACharacterOfAnAddOnTalksWhenUsed)
{
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 200;
	start.y = 256;
	start.angle = 0;
	start.type = 1;
	map.Thing(start);
	MapThing talker;
	talker.x = 250;
	talker.y = 256;
	talker.angle = 180;
	talker.type = 20011;
	map.Thing(talker);
	WadBuilder wad;
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\nmap MAP01 \"Talk\"\n{\n\tsky1 = \"SKY1\"\n}\n");
	wad.Add("DECORATE",
		"actor Talker 20011\n{\n\tRadius 16\n\tHeight 56\n\t+SOLID\n\tstates\n\t{\n\tSpawn:\n\t\tTALK A -1\n\t\tstop\n"
		"\tGreetings:\n\t\tTALK A 5 A_Log(\"The talker greets you\")\n\t\tgoto Spawn\n\t}\n}\n");
	wad.Add("DIALOG01",
		"namespace = \"mirsk\";\n"
		"conversation\n{\n\tactor = \"Talker\";\n"
		"\tpage\n\t{\n\t\tname = \"Talker\";\n\t\tdialog = \"Welcome, stranger. What brings you here?\";\n"
		"\t\tchoice { text = \"Just passing through.\"; yesmessage = \"Safe travels.\"; }\n"
		"\t\tchoice { text = \"Nothing.\"; closedialog = true; nextpage = 1; }\n\t}\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("MAP01"))
	{
		wad.Add(lump.name, lump.data);
	}
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	wad.Marker("S_START");
	wad.Add("TALKA0", BuildPatch(4, 4, 2, 3, columns));
	wad.Marker("S_END");
	// The test game has no small font: the add-on brings solid glyphs for the page's first word.
	for (char c : std::string("WELCOM"))
	{
		std::vector<std::vector<Post>> glyph(5, std::vector<Post>{ { 0, std::string(7, char(176)) } });
		char name[9];
		snprintf(name, sizeof(name), "STCFN%03d", int((unsigned char)c));
		wad.Add(name, BuildPatch(5, 7, 0, 0, glyph));
	}

	TempDir home;
	std::string addon = home.AddFile("talk.wad", wad.Build());
	RunResult r = RunProgram(Args({ "-file", addon, "+map", "MAP01",
		"+wait 10; screenshot before; wait 2; +use; wait 2; -use; wait 10; screenshot talking; wait 2; closemenu; "
		"wait 10; screenshot after; wait 2; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_NE(LineAt(r.all(), "The talker greets you"), std::string::npos) << r.all();
	PalettedPNG before = ReadPalettedPNG(home.Join("before.png"));
	PalettedPNG talking = ReadPalettedPNG(home.Join("talking.png"));
	PalettedPNG after = ReadPalettedPNG(home.Join("after.png"));
	ASSERT_TRUE(before.ok && talking.ok && after.ok) << r.all();
	ASSERT_EQ(before.pixels.size(), talking.pixels.size());
	// The page's box dims most of the top of the view (from an eighth of the height down; black
	// stays black).
	size_t top = before.pixels.size() / 8, topEnd = before.pixels.size() / 4;
	size_t changed = 0;
	for (size_t i = top; i < topEnd; ++i)
	{
		changed += before.pixels[i] != talking.pixels[i];
	}
	EXPECT_GT(changed, (topEnd - top) / 3) << r.all();
	// The page's text is written in the box: a run of glyph pixels on the text's first row.
	size_t width = size_t(talking.width), textRow = size_t(talking.height) * 16 / 200 + 15;
	size_t glyphs = 0;
	for (size_t x = 0; x < width; ++x)
	{
		glyphs += talking.pixels[textRow * width + x] != talking.pixels[textRow * width + width - 20];
	}
	EXPECT_GE(glyphs, 30u) << r.all();
	// Closed, the view is as before (above it, the console's notify lines may show the greeting).
	EXPECT_TRUE(std::equal(before.pixels.begin() + long(top), before.pixels.end(), after.pixels.begin() + long(top)));
}

// A conversation run to its end: a game recorded while the player uses the add-on's character and
// stands before its open dialogue, with the reply the menu would send put into the recording's
// tics (the program takes no keys here). Played back, the reply is carried out: the character's
// gift is in the player's inventory, and the game goes on to the demo's end.
TEST(Program, ARecordedReplyCarriesOutTheConversation)
{
	MapBuilder map;
	map.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 200;
	start.y = 256;
	start.angle = 0;
	start.type = 1;
	map.Thing(start);
	MapThing talker;
	talker.x = 250;
	talker.y = 256;
	talker.angle = 180;
	talker.type = 20011;
	map.Thing(talker);
	WadBuilder wad;
	// The map keeps running under the dialogue, so the recording goes on while it is open.
	wad.Add("MAPINFO", "gameinfo\n{\n\tplayerclasses = \"TolmPlayer\"\n}\n"
		"map MAP01 \"Talk\"\n{\n\tsky1 = \"SKY1\"\n\tunfreezesingleplayerconversations\n}\n");
	wad.Add("DECORATE",
		"actor Talker 20011\n{\n\tRadius 16\n\tHeight 56\n\t+SOLID\n\tstates\n\t{\n\tSpawn:\n\t\tTALK A -1\n\t\tstop\n\t}\n}\n"
		"actor TalkersGift : Inventory\n{\n\tInventory.MaxAmount 5\n}\n");
	wad.Add("DIALOG01",
		"namespace = \"mirsk\";\n"
		"conversation\n{\n\tactor = \"Talker\";\n"
		"\tpage\n\t{\n\t\tdialog = \"Take this.\";\n"
		"\t\tchoice { text = \"Thank you.\"; giveitem = \"TalkersGift\"; yesmessage = \"Use it well.\"; }\n\t}\n}\n");
	for (const ArchiveEntry &lump : map.Lumps("MAP01"))
	{
		wad.Add(lump.name, lump.data);
	}
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	wad.Marker("S_START");
	wad.Add("TALKA0", BuildPatch(4, 4, 2, 3, columns));
	wad.Marker("S_END");

	TempDir home;
	std::string addon = home.AddFile("talk.wad", wad.Build());
	RunResult rec = RunProgram(Args({ "-file", addon, "-record", "talk", "+map", "MAP01",
		"+demo_compress 0; wait 5; +use; wait 2; -use; wait 60; printinv; stop; wait 2; quit" }), home);
	ASSERT_FALSE(rec.timedOut) << rec.all();
	EXPECT_EQ(rec.status, 0) << rec.all();
	EXPECT_NE(LineAt(rec.out, "Demo talk.lmp recorded"), std::string::npos) << rec.all();
	EXPECT_EQ(rec.out.find("TalkersGift"), std::string::npos) << "nothing was chosen while recording\n" << rec.all();

	// The body is the last chunk: tics of one byte each while the player stands before the menu,
	// then the end byte (and a pad byte when the body is odd). The reply goes 40 tics before the end.
	std::string demo = ReadWholeFile(home.Join("talk.lmp"));
	auto be32 = [&](size_t at) {
		return uint32_t((unsigned char)demo[at]) << 24 | uint32_t((unsigned char)demo[at + 1]) << 16 |
			uint32_t((unsigned char)demo[at + 2]) << 8 | uint32_t((unsigned char)demo[at + 3]);
	};
	size_t body = demo.rfind("BODY");
	ASSERT_NE(body, std::string::npos);
	uint32_t bodylen = be32(body + 4);
	size_t end = body + 8 + bodylen - 1;
	ASSERT_LT(end, demo.size());
	ASSERT_EQ(demo[end], char(DEM_DEMOEND));
	size_t at = end - 40;
	for (size_t i = at; i < end; ++i)
	{
		ASSERT_EQ(demo[i], char(DEM_CMDSAME)) << "tic byte " << i - at;
	}
	std::string reply = std::string(1, char(DEM_CONVREPLY)) + std::string(3, char(0));		// page 0, the first reply
	std::string patched = demo.substr(0, body + 8) + demo.substr(body + 8, at - body - 8) + reply +
		demo.substr(at, end + 1 - at);
	uint32_t newlen = bodylen + uint32_t(reply.size());
	if (newlen & 1)
	{
		patched += '\0';
	}
	auto put32 = [&](size_t pos, uint32_t v) {
		for (int i = 0; i < 4; ++i) patched[pos + size_t(i)] = char(v >> (24 - 8 * i));
	};
	put32(body + 4, newlen);
	put32(4, uint32_t(patched.size() - 8));
	home.AddFile("replied.lmp", patched);

	RunResult play = RunProgram(Args({ "-file", addon, "-playdemo", "replied", "+wait 60; printinv; wait 60; quit" }), home);
	ASSERT_FALSE(play.timedOut) << play.all();
	EXPECT_EQ(play.status, 0) << play.all();
	EXPECT_NE(LineAt(play.out, "Playing demo replied"), std::string::npos) << play.all();
	EXPECT_NE(play.out.find("TalkersGift #"), std::string::npos) << play.all();
	EXPECT_NE(LineAt(play.out, "Demo ended."), std::string::npos) << play.all();
	EXPECT_EQ(ProblemLines(play.all()), std::vector<std::string>()) << play.all();
}

// "addbot" in the program: the bot of the shipped definitions joins, takes a body and walks by
// itself; the listing marks it active.
TEST(Program, AnAddedBotJoinsAndPlays)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1", "+wait 10; addbot Wren; wait 5; playerinfo 1 body; wait 70; "
		"playerinfo 1 body; listbots; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_NE(r.all().find("bots read from bots.cfg"), std::string::npos) << r.all();
	EXPECT_NE(LineAt(r.out, "Wren joined the game"), std::string::npos) << r.all();
	EXPECT_NE(r.out.find("Wren (active)"), std::string::npos) << r.all();
	std::vector<std::string> coords;
	for (size_t at = 0; (at = r.out.find("Coord= ", at)) != std::string::npos; at += 7)
	{
		coords.push_back(r.out.substr(at, r.out.find('\n', at) - at));
	}
	ASSERT_EQ(coords.size(), 2u) << r.all();
	EXPECT_NE(coords[0], coords[1]) << "the bot walked\n" << r.all();
}

// The fifth game in the program: the test game made into the fifth game's IWAD is identified as
// the fifth game, its first map starts under the fifth game's name for it with the fifth game's
// player (the spoon, the mini zorcher and fifty mini zorch) and its status bar (the golden
// picture, where the blue key given shows in the bar's blue key slot), and a map holding a thing of every editor number the fifth game's maps use spawns each,
// none unknown and none without frames.
TEST(Program, TheFifthGameStartsAMapWithItsStatusBar)
{
	// Every number the fifth game's own table names, with the first game's monsters it keeps.
	std::vector<int> numbers = EditorNumbersIn("plim_ednums.txt");
	ASSERT_GT(numbers.size(), 50u);

	// A 4 x 4 picture for every sprite frame the first game's definitions name, which the fifth
	// game's classes inherit.
	std::set<std::string> frames = SpriteFramesIn(std::string(TARVEL_TEST_DATA) + "/../../resources/actors/tolm");
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string picture = BuildPatch(4, 4, 2, 3, columns);
	std::vector<ArchiveEntry> sprites;
	for (const std::string &f : frames) sprites.push_back({ f, picture });

	// E1M5: the player in a room of his own, every thing shut in a second room out of sight.
	MapBuilder cage;
	MapSector lit;
	lit.ceilingpic = "CEIL1";
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, lit, "STONE1");
	cage.Room({ { 1024, 0 }, { 1024, 1600 }, { 2624, 1600 }, { 2624, 0 } }, lit, "STONE1");
	MapThing start;
	start.x = 128;
	start.y = 128;
	start.type = 1;
	cage.Thing(start);
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		MapThing t;
		t.type = numbers[i];
		t.x = 1088 + int(i % 12) * 128;
		t.y = 64 + int(i / 12) * 128;
		cage.Thing(t);
	}

	TempDir home;
	home.AddFile("plim.wad", BuildPlimTestGame(cage.Lumps("E1M5"), sprites));
	RunResult r = RunProgram({ "-iwad", home.Join("plim.wad"), "-width", "320", "-height", "240", "-warp", "1",
		"+wait 35; give PlimBlueCard; wait 2; screenshot plim_start; wait 2; printinv; map E1M5; wait 5; printinv; quit" }, home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_EQ(r.all().find("has no frames"), std::string::npos) << r.all();
	EXPECT_EQ(r.all().find("Unknown"), std::string::npos) << r.all();
	EXPECT_NE(LineAt(r.out, "R_Init: Init Plim refresh subsystem."), std::string::npos) << r.all();
	for (const char *line : { "e1m1 - Landing Zone", "e1m5 - Caverns of Bazoik", "Captured plim_start.png" })
	{
		EXPECT_NE(LineAt(r.out, line), std::string::npos) << line << "\n" << r.all();
	}
	for (const char *item : { "Bootspoon #", "MiniZorcher #", "PlimBlueCard #" })
	{
		EXPECT_NE(r.out.find(item), std::string::npos) << item << "\n" << r.out;
	}
	EXPECT_EQ(r.out.find("Pistol #"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("(50/200)"), std::string::npos) << r.out;
	ExpectGolden(home.Join("plim_start.png"), "plim_start.png");
}
// The second game in the program, on a second test game built here. A map holding a thing of every
// editor number of the second game's monsters, items, decorations and ambient sounds (shut in a
// room of their own, out of sight) spawns every one, none unknown and none without frames. In the
// first map the elf fights a mummy: a morph ovum turns it into a chicken, and the gold wand he
// starts with kills the chicken, so the massacre cheat afterwards finds nobody. The game's status
// bar then shows its health, ammunition, keys and selected artifact over the view, then the
// inventory bar in its place, and the full-screen HUD once the inventory bar has closed.
TEST(Program, TheSecondGameSpawnsEveryThingAndPlaysAFight)
{
	std::string resources = std::string(TARVEL_TEST_DATA) + "/../../resources";
	std::vector<int> numbers;
	for (const char *file : { "umbrane_monsternums.txt", "umbrane_itemnums.txt" })
	{
		std::vector<int> more = EditorNumbersIn(file);
		numbers.insert(numbers.end(), more.begin(), more.end());
	}
	ASSERT_GT(numbers.size(), 80u);

	// E1M1: the elf at the west end of a hall facing east, a mummy facing him.
	// E1M2: the cage of every number.
	MapBuilder fight;
	fight.Room({ { 0, 0 }, { 0, 512 }, { 1024, 512 }, { 1024, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 64;
	start.y = 256;
	start.type = 1;
	fight.Thing(start);
	MapThing mummy;
	mummy.x = 448;
	mummy.y = 256;
	mummy.angle = 180;
	mummy.type = 68;
	fight.Thing(mummy);
	MapBuilder cage;
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
	MapSector tall;
	tall.ceiling = 256;
	cage.Room({ { 1024, 0 }, { 1024, 1536 }, { 2560, 1536 }, { 2560, 0 } }, tall, "STONE2");
	cage.Thing(start);
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		MapThing t;
		t.type = numbers[i];
		t.x = 1100 + int(i % 10) * 144;
		t.y = 80 + int(i / 10) * 144;
		cage.Thing(t);
	}

	// The minotaur and the chaos device are shared with the third game and defined with it.
	std::set<std::string> frames = SpriteFramesIn(resources + "/actors/umbrane");
	for (const char *more : { "/actors/sorvu/minotaur.txt", "/actors/shared" })
	{
		std::set<std::string> f = SpriteFramesIn(resources + more);
		frames.insert(f.begin(), f.end());
	}
	TempDir home;
	std::string iwad = home.AddFile("umbrane1.wad", BuildUmbraneGame(frames, { { "E1M1", fight }, { "E1M2", cage } }));
	auto args = [&](const std::vector<std::string> &more) {
		std::vector<std::string> a = { "-iwad", iwad, "-rngseed", "1" };
		a.insert(a.end(), Small.begin(), Small.end());
		a.insert(a.end(), more.begin(), more.end());
		return a;
	};

	RunResult caged = RunProgram(args({ "+map", "E1M2", "+wait 10; quit" }), home);
	ASSERT_FALSE(caged.timedOut) << caged.all();
	EXPECT_EQ(caged.status, 0) << caged.all();
	EXPECT_NE(LineAt(caged.out, "R_Init: Init Umbrane refresh subsystem."), std::string::npos) << caged.all();
	EXPECT_EQ(ProblemLines(caged.all()), std::vector<std::string>()) << caged.all();
	EXPECT_EQ(caged.all().find("has no frames"), std::string::npos) << caged.all();
	EXPECT_EQ(caged.all().find("Unknown type"), std::string::npos) << caged.all();

	RunResult r = RunProgram(args({ "+map", "E1M1",
		"+cl_capfps 1; wait 2; monster; give ArtiEgg; wait 1; use ArtiEgg; wait 30; monster; +attack; wait 60; -attack; echo after; monster; "
		"echo done; printinv; kill monsters; give KeyYellow; give KeyGreen; give KeyBlue; give ArtiHealth; wait 10; "
		"screenshot umbrane_statusbar; give ArtiTorch; wait 1; invnext; wait 2; screenshot umbrane_inventorybar; "
		"wait 2; screenblocks 11; wait 5; screenshot umbrane_fullscreen; wait 2; quit" }), home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	// The monster lists: the mummy; the chicken (and the mummy it hides); nobody.
	size_t before = r.out.find("Mummy at (448,256,0)\n");
	size_t chicken = r.out.find("Chicken at (");
	size_t after = LineAt(r.out, "after"), done = LineAt(r.out, "done");
	ASSERT_NE(before, std::string::npos) << r.all();
	ASSERT_NE(chicken, std::string::npos) << r.all();
	ASSERT_NE(after, std::string::npos) << r.all();
	ASSERT_NE(done, std::string::npos) << r.all();
	EXPECT_LT(before, chicken);
	EXPECT_LT(chicken, after);
	EXPECT_EQ(r.out.substr(after, done - after), "after\n") << "monsters left after the fight\n" << r.all();
	EXPECT_FALSE(std::regex_search(r.out, std::regex("GoldWandAmmo #[0-9]+ \\(50/"))) << "the wand fired\n" << r.all();
	EXPECT_NE(LineAt(r.out, "0 Monsters Killed"), std::string::npos) << r.all();
	for (const char *shot : { "umbrane_statusbar", "umbrane_inventorybar", "umbrane_fullscreen" })
	{
		EXPECT_NE(LineAt(r.out, std::string("Captured ") + shot + ".png"), std::string::npos) << r.all();
		ExpectGolden(home.Join(std::string(shot) + ".png"), std::string(shot) + ".png");
	}
}

// The third game in the program, on a third test game built here. A hub map holding a thing of
// every editor number of the third game's monsters, weapons, mana, artifacts, keys, puzzle items,
// decorations and ambient spawners (shut in a room of their own, out of sight) spawns every one,
// none unknown and none without frames (the things are marked for every class). In the first map
// each class, chosen by the player's setting, fights an ettin with a mana weapon of its own: the
// fighter throws his hammer, the cleric burns it with the firestorm and the mage shoots frost
// shards, until the ettin is dead and some of the weapon's mana is spent.
TEST(Program, TheThirdGameSpawnsEveryThingAndEachClassFights)
{
	std::string resources = std::string(TARVEL_TEST_DATA) + "/../../resources";
	std::vector<int> numbers;
	for (const char *file : { "sorvu_monsternums.txt", "sorvu_weaponnums.txt", "sorvu_itemnums.txt" })
	{
		std::vector<int> more = EditorNumbersIn(file);
		numbers.insert(numbers.end(), more.begin(), more.end());
	}
	ASSERT_GT(numbers.size(), 150u);

	// Extended-format things for every skill, class and kind of game.
	auto thing = [](int type, int x, int y, int angle = 0) {
		MapThing t;
		t.type = type;
		t.x = x;
		t.y = y;
		t.angle = angle;
		t.flags = 0x7E7;
		return t;
	};
	// MAP01: the player at the west end of a hall facing east, an ettin facing him.
	// MAP02: the cage of every number.
	MapBuilder fight(true);
	fight.Room({ { 0, 0 }, { 0, 512 }, { 1024, 512 }, { 1024, 0 } }, MapSector(), "STONE1");
	fight.Thing(thing(1, 64, 256));
	fight.Thing(thing(10030, 448, 256, 180));
	MapBuilder cage(true);
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
	MapSector tall;
	tall.ceiling = 256;
	cage.Room({ { 1024, 0 }, { 1024, 2304 }, { 2880, 2304 }, { 2880, 0 } }, tall, "STONE2");
	cage.Thing(thing(1, 128, 128));
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		cage.Thing(thing(numbers[i], 1100 + int(i % 13) * 136, 80 + int(i / 13) * 160));
	}

	std::set<std::string> frames = SpriteFramesIn(resources + "/actors/sorvu");
	// Some artifacts are shared with the second game and defined with it.
	for (const char *more : { "/actors/umbrane/umbranesharedartifacts.txt", "/actors/shared" })
	{
		std::set<std::string> f = SpriteFramesIn(resources + more);
		frames.insert(f.begin(), f.end());
	}
	TempDir home;
	std::string iwad = home.AddFile("sorvudemo.wad", BuildSorvuGame(frames, { { "MAP01", fight }, { "MAP02", cage } }));
	auto args = [&](const std::string &playerclass, const std::vector<std::string> &more) {
		std::vector<std::string> a = { "-iwad", iwad, "-rngseed", "1", "+playerclass", playerclass };
		a.insert(a.end(), Small.begin(), Small.end());
		a.insert(a.end(), more.begin(), more.end());
		return a;
	};

	RunResult caged = RunProgram(args("Mage", { "+map", "MAP02", "+wait 10; monster; items; quit" }), home);
	ASSERT_FALSE(caged.timedOut) << caged.all();
	EXPECT_EQ(caged.status, 0) << caged.all();
	EXPECT_NE(LineAt(caged.out, "R_Init: Init Sorvu refresh subsystem."), std::string::npos) << caged.all();
	EXPECT_EQ(ProblemLines(caged.all()), std::vector<std::string>()) << caged.all();
	EXPECT_EQ(caged.all().find("has no frames"), std::string::npos) << caged.all();
	EXPECT_EQ(caged.all().find("Unknown type"), std::string::npos) << caged.all();
	for (const char *name : { "Ettin", "Centaur", "CentaurLeader", "Bishop", "FireDemon", "IceGuy", "Serpent",
			 "SerpentLeader", "Wraith", "WraithBuried", "Dragon", "Heresiarch", "Korax", "Mana3", "FWeapAxe",
			 "CWeaponPiece3", "MWeapLightning", "ArtiTeleport", "ArtiBoostArmor", "AmuletOfWarding", "KeyCastle",
			 "PuzzGear4" })
	{
		EXPECT_NE(caged.out.find(std::string("\n") + name + " at ("), std::string::npos) << name << "\n" << caged.all();
	}

	struct Fight
	{
		const char *playerclass, *weapon, *mana, *firstWeapon;
	};
	static const Fight fights[] = {
		{ "Fighter", "FWeapHammer", "Mana2", "FWeapFist" },
		{ "Cleric", "CWeapFlame", "Mana2", "CWeapMace" },
		{ "Mage", "MWeapFrost", "Mana1", "MWeapWand" },
	};
	for (const Fight &f : fights)
	{
		SCOPED_TRACE(f.playerclass);
		std::string weapon = f.weapon;
		RunResult r = RunProgram(args(f.playerclass, { "+map", "MAP01",
			"+cl_capfps 1; wait 2; give " + weapon + "; wait 1; use " + weapon + "; wait 20; monster; echo armed; printinv; "
			"+attack; wait 140; -attack; echo after; monster; echo done; printinv; quit" }), home);
		ASSERT_FALSE(r.timedOut) << r.all();
		EXPECT_EQ(r.status, 0) << r.all();
		EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
		size_t armed = LineAt(r.out, "armed"), after = LineAt(r.out, "after"), done = LineAt(r.out, "done");
		ASSERT_NE(armed, std::string::npos) << r.all();
		ASSERT_NE(after, std::string::npos) << r.all();
		ASSERT_NE(done, std::string::npos) << r.all();
		ASSERT_LT(armed, after);
		ASSERT_LT(after, done);
		// The ettin stands before the fight and nobody after it.
		EXPECT_NE(r.out.substr(0, armed).find("Ettin at ("), std::string::npos) << r.all();
		EXPECT_EQ(r.out.substr(after, done - after), "after\n") << "monsters left after the fight\n" << r.all();
		// The class's own first weapon, and the weapon's mana: the 25 it came with before, less after.
		std::string before = r.out.substr(armed, after - armed), spent = r.out.substr(done);
		EXPECT_NE(before.find(std::string(f.firstWeapon) + " #"), std::string::npos) << before;
		EXPECT_TRUE(std::regex_search(before, std::regex(std::string(f.mana) + " #[0-9]+ \\(25/200\\)"))) << before;
		std::smatch m;
		ASSERT_TRUE(std::regex_search(spent, m, std::regex(std::string(f.mana) + " #[0-9]+ \\(([0-9]+)/200\\)"))) << spent;
		EXPECT_LT(std::stoi(m[1]), 25) << spent;
	}
}

// The fourth game's things and the tables of the program's output that list them.
namespace
{

// Every editor number of the fourth game's own MAPINFO files (resources/mapinfo/kestel*.txt), in
// file name order.
std::vector<int> KestelEditorNumbers()
{
	std::vector<std::string> files;
	for (const auto &entry : std::filesystem::directory_iterator(std::string(TARVEL_TEST_DATA) + "/../../resources/mapinfo"))
	{
		std::string name = entry.path().filename().string();
		if (name.rfind("kestel", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
		{
			files.push_back(name);
		}
	}
	std::sort(files.begin(), files.end());
	std::vector<int> numbers;
	for (const std::string &file : files)
	{
		std::vector<int> more = EditorNumbersIn(file);
		numbers.insert(numbers.end(), more.begin(), more.end());
	}
	return numbers;
}

// The sprite frames of every definition of the fourth game and of the shared ones it uses.
std::set<std::string> KestelSpriteFrames()
{
	std::string resources = std::string(TARVEL_TEST_DATA) + "/../../resources";
	std::set<std::string> frames = SpriteFramesIn(resources + "/actors/kestel");
	std::set<std::string> shared = SpriteFramesIn(resources + "/actors/shared");
	frames.insert(shared.begin(), shared.end());
	frames.insert("PLAYA0");		// the stand-in player's (KestelStandIns)
	return frames;
}

// Whether the engine's definitions (resources/actors/...) define the class.
bool EngineDefines(const std::string &name)
{
	std::regex actor("^\\s*actor\\s+" + name + "\\b", std::regex::icase);
	for (const auto &entry : std::filesystem::recursive_directory_iterator(std::string(TARVEL_TEST_DATA) + "/../../resources/actors"))
	{
		if (entry.is_directory()) continue;
		std::ifstream in(entry.path());
		std::string line;
		while (std::getline(in, line))
		{
			if (std::regex_search(line, actor)) return true;
		}
	}
	return false;
}

// The lumps a fourth test game needs besides its maps: while the engine has no player class of the
// fourth game yet, a plain one of the name the game's MAPINFO gives, so that the game starts.
std::vector<ArchiveEntry> KestelStandIns()
{
	if (EngineDefines("KestelPlayer")) return {};
	return { { "DECORATE", "actor KestelPlayer : PlayerPawn\n{\n\tPlayer.DisplayName \"Rebel\"\n\tstates\n\t{\n"
		"\tSpawn:\n\t\tPLAY A -1\n\t\tstop\n\t}\n}\n" } };
}

// The lines "number class" of the dumpmapthings listing: the class the program gives each number.
std::map<int, std::string> MapThingClasses(const std::string &out)
{
	std::map<int, std::string> classes;
	std::regex line("^ *([0-9]+) ([A-Za-z0-9_]+)$");
	std::istringstream in(out);
	std::string text;
	std::smatch m;
	while (std::getline(in, text))
	{
		if (std::regex_match(text, m, line)) classes[std::stoi(m[1])] = m[2];
	}
	return classes;
}

// The actors listed by the monster and items commands: class and map position (x, y).
std::vector<std::pair<std::string, std::pair<int, int>>> ListedActors(const std::string &out)
{
	std::vector<std::pair<std::string, std::pair<int, int>>> actors;
	std::regex line("^([A-Za-z0-9_]+) at \\((-?[0-9]+),(-?[0-9]+),(-?[0-9]+)\\)$");
	std::istringstream in(out);
	std::string text;
	std::smatch m;
	while (std::getline(in, text))
	{
		if (std::regex_match(text, m, line)) actors.push_back({ m[1], { std::stoi(m[2]), std::stoi(m[3]) } });
	}
	return actors;
}

}

// The fourth game in the program, on a fourth test game built here: it is identified as the fourth
// game, and a map holding a thing of every editor number of the fourth game's tables (read here
// from the engine's files, so numbers added later are covered too; the things shut in a room of
// their own, out of sight) spawns every one: the program names a class for each number, none is
// unknown, none is without frames, and every item listed stands where its number was placed.
TEST(Program, TheFourthGameSpawnsEveryThing)
{
	std::vector<int> numbers = KestelEditorNumbers();
	ASSERT_GT(numbers.size(), 75u);

	// MAP02: the player in a room of his own, every thing in a tall cage beside it.
	MapBuilder cage;
	cage.Room({ { 0, 0 }, { 0, 256 }, { 256, 256 }, { 256, 0 } }, MapSector(), "STONE1");
	MapSector tall;
	tall.ceiling = 256;
	const int perRow = 16, spacing = 160;
	int rows = int(numbers.size() + perRow - 1) / perRow;
	cage.Room({ { 1024, 0 }, { 1024, rows * spacing + 64 }, { 1024 + perRow * spacing + 64, rows * spacing + 64 },
		{ 1024 + perRow * spacing + 64, 0 } }, tall, "STONE2");
	MapThing start;
	start.x = 128;
	start.y = 128;
	cage.Thing(start);
	std::map<std::pair<int, int>, int> placed;		// position: number
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		MapThing t;
		t.type = numbers[i];
		t.x = 1024 + 112 + int(i % perRow) * spacing;
		t.y = 112 + int(i / perRow) * spacing;
		cage.Thing(t);
		placed[{ t.x, t.y }] = t.type;
	}

	TempDir home;
	std::string iwad = home.AddFile("kestel1.wad", BuildKestelGame(KestelSpriteFrames(), { { "MAP02", cage } }, KestelStandIns()));
	home.AddFile("voices.wad", BuildKestelVoices({}));
	RunResult r = RunProgram({ "-iwad", iwad, "-width", "320", "-height", "240", "-warp", "2",
		"+wait 5; echo things; dumpmapthings; echo listed; monster; items; echo done; quit" }, home);
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_NE(LineAt(r.out, "R_Init: Init Kestel refresh subsystem."), std::string::npos) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_EQ(r.all().find("has no frames"), std::string::npos) << r.all();
	EXPECT_EQ(r.all().find("Unknown"), std::string::npos) << r.all();

	size_t things = LineAt(r.out, "things"), listed = LineAt(r.out, "listed"), done = LineAt(r.out, "done");
	ASSERT_NE(things, std::string::npos) << r.all();
	ASSERT_NE(listed, std::string::npos) << r.all();
	ASSERT_NE(done, std::string::npos) << r.all();
	std::map<int, std::string> classes = MapThingClasses(r.out.substr(things, listed - things));
	for (int n : numbers)
	{
		EXPECT_EQ(classes.count(n), 1u) << "no class for editor number " << n;
	}
	std::vector<std::pair<std::string, std::pair<int, int>>> actors = ListedActors(r.out.substr(listed, done - listed));
	std::set<std::string> seen;
	size_t items = 0;
	for (const auto &actor : actors)
	{
		seen.insert(actor.first);
		auto at = placed.find(actor.second);
		if (at != placed.end())
		{
			EXPECT_EQ(actor.first, classes[at->second]) << "at (" << actor.second.first << "," << actor.second.second << ")";
			++items;
		}
	}
	EXPECT_GT(items, numbers.size() / 3) << r.out.substr(listed, done - listed);
	for (const char *name : { "AcolyteTan", "Templar", "Reaver", "Crusader", "Sentinel", "Stalker", "Inquisitor",
			 "Coin", "Gold10", "MedPatch", "ClipOfBullets", "AssaultGun", "KestelCrossbow" })
	{
		EXPECT_EQ(seen.count(name), 1u) << name << "\n" << r.out.substr(listed, done - listed);
	}
}

// A conversation of the fourth game run to its end through the dialogue menu, by key presses: the
// map's binary dialogue lump (SCRIPT01, pages in the full release's layout) gives the oracle four
// pages. Using her (the space bar) opens the first; its first reply (Return) buys a med patch for
// 10 gold and goes on to the second page at once, whose second reply (Down, Return) buys bullets for
// 5 gold and makes the third page the next one. Used again she would speak the third page, but the
// patch held sends the player on to the fourth, whose reply (the digit 1) asks 1000 gold: it is
// refused with its message and nothing is taken. Used once more,
// the goodbye line (Up wraps to it, Return) ends the talk, and a key bound to the inventory listing
// and quit shows the patch and the bullets given and 15 gold spent. The replies' messages are read
// from the console's log; the arrow keys never moved the player, so each went to an open menu.
TEST(Program, AConversationOfTheFourthGameRunsToItsEnd)
{
	// The test's own conversation ids, clear of the game's: the oracle, gold, the patch and bullets.
	const int OracleId = 1001, CoinId = 1002, PatchId = 1003, BulletsId = 1004;
	int oracle = 0;
	{
		std::regex entry("^\\s*([0-9]+)\\s*=\\s*\"Oracle\"");
		for (const auto &file : std::filesystem::directory_iterator(std::string(TARVEL_TEST_DATA) + "/../../resources/mapinfo"))
		{
			std::ifstream in(file.path());
			std::string line;
			std::smatch m;
			while (std::getline(in, line))
			{
				if (std::regex_search(line, m, entry)) oracle = std::stoi(m[1]);
			}
		}
	}
	ASSERT_NE(oracle, 0) << "the oracle has no editor number";

	// MAP01: the player facing the oracle across a few steps.
	MapBuilder room;
	room.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } }, MapSector(), "STONE1");
	MapThing start;
	start.x = 200;
	start.y = 256;
	room.Thing(start);
	MapThing her;
	her.x = 260;
	her.y = 256;
	her.angle = 180;
	her.type = oracle;
	room.Thing(her);

	KestelPage first;
	first.speaker = OracleId;
	first.name = "Oracle";
	first.voice = "ORACLE1";
	first.text = "Seeker, what would you have of me?";
	KestelReply patch;
	patch.text = "A med patch";
	patch.costs = { { CoinId, 10 } };
	patch.give = PatchId;
	patch.yes = "Here is your patch.";
	patch.no = "You have too little gold.";
	patch.next = -2;
	first.replies = { patch };
	KestelPage second;
	second.speaker = OracleId;
	second.text = "Anything else?";
	KestelReply sigil;
	sigil.text = "The Sigil";
	sigil.costs = { { CoinId, 1000 } };
	sigil.no = "You are too poor for that.";
	KestelReply bullets;
	bullets.text = "Bullets";
	bullets.costs = { { CoinId, 5 } };
	bullets.give = BulletsId;
	bullets.yes = "Take these bullets.";
	bullets.next = 3;
	second.replies = { sigil, bullets };
	// The third page passes the player who holds her patch on to the fourth.
	KestelPage third;
	third.speaker = OracleId;
	third.text = "Go in peace.";
	third.checks = { PatchId };
	third.jump = 4;
	KestelReply farewell;
	farewell.text = "Farewell";
	farewell.yes = "The patch was not seen.";
	third.replies = { farewell };
	KestelPage fourth;
	fourth.speaker = OracleId;
	fourth.text = "You carry my patch. What more?";
	fourth.replies = { sigil };
	std::string script = KestelDialoguePage(first) + KestelDialoguePage(second) + KestelDialoguePage(third) +
		KestelDialoguePage(fourth);

	std::vector<ArchiveEntry> lumps = KestelStandIns();
	lumps.push_back({ "SCRIPT01", script });
	TempDir home;
	std::string iwad = home.AddFile("kestel1.wad", BuildKestelGame(KestelSpriteFrames(), { { "MAP01", room } }, lumps));
	home.AddFile("voices.wad", BuildKestelVoices({ "ORACLE1" }));
	WadBuilder addon;
	addon.Add("MAPINFO", "conversationids\n{\n\t" + std::to_string(OracleId) + " = \"Oracle\"\n\t" + std::to_string(CoinId) +
		" = \"Coin\"\n\t" + std::to_string(PatchId) + " = \"MedPatch\"\n\t" + std::to_string(BulletsId) +
		" = \"ClipOfBullets\"\n}\n");
	std::string ids = home.AddFile("ids.wad", addon.Build());

	// The replies' messages go to the console, and so to its log.
	RunResult r = RunProgram({ "-iwad", iwad, "-file", ids, "-width", "320", "-height", "240", "+logfile", "talk.log", "-warp", "1",
		"+wait 2; give Coin 30; wait 2; echo before; printinv; echo talking; bind o \"echo after; printinv; currentpos; quit\"" }, home, 60,
		Keys("wait:600 space wait:200 Return wait:200 Down Return wait:200 space wait:200 1 wait:200 space wait:200 "
			"Up Return wait:200 o"));
	ASSERT_FALSE(r.timedOut) << r.all();
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
	EXPECT_EQ(r.all().find("Unknown"), std::string::npos) << r.all();
	std::string log = ReadWholeFile(home.Join("talk.log"));
	size_t before = LineAt(log, "before"), talking = LineAt(log, "talking"), after = LineAt(log, "after");
	ASSERT_NE(before, std::string::npos) << log;
	ASSERT_NE(talking, std::string::npos) << log;
	ASSERT_NE(after, std::string::npos) << log;
	ASSERT_LT(talking, after);

	// The replies' messages, in the order the replies were chosen; the refused one only once (the
	// goodbye line did not choose it again).
	std::string talk = log.substr(talking, after - talking);
	size_t patchSaid = talk.find("Here is your patch."), bulletsSaid = talk.find("Take these bullets."),
		refused = talk.find("You are too poor for that.");
	ASSERT_NE(patchSaid, std::string::npos) << log;
	ASSERT_NE(bulletsSaid, std::string::npos) << log;
	ASSERT_NE(refused, std::string::npos) << log;
	EXPECT_LT(patchSaid, bulletsSaid);
	EXPECT_LT(bulletsSaid, refused);
	EXPECT_EQ(talk.find("You are too poor for that.", refused + 1), std::string::npos) << talk;
	EXPECT_EQ(talk.find("You have too little gold."), std::string::npos) << talk;
	EXPECT_EQ(talk.find("The patch was not seen."), std::string::npos) << talk;

	// The inventory before and after: 15 gold less, one med patch and a clip's bullets more.
	auto amount = [](const std::string &listing, const std::string &item) {
		std::smatch m;
		if (!std::regex_search(listing, m, std::regex("(^|\n)" + item + " #[0-9]+ \\(([0-9]+)/"))) return 0;
		return std::stoi(m[2]);
	};
	std::string held = log.substr(before, talking - before), now = log.substr(after);
	EXPECT_EQ(amount(now, "Coin"), amount(held, "Coin") - 15) << held << now;
	EXPECT_GE(amount(held, "Coin"), 30) << held;
	EXPECT_EQ(amount(now, "MedPatch"), amount(held, "MedPatch") + 1) << held << now;
	EXPECT_GT(amount(now, "ClipOfBullets"), amount(held, "ClipOfBullets")) << held << now;
	// Every arrow key went to an open menu: the player never walked.
	EXPECT_NE(now.find("Current player position: (200.000,256.000,"), std::string::npos) << now;
}

// A classic map of the fourth game is read through its own translator: the player walks east
// across a line of one of its ways to another map (tag 2900: the map of level number 29, start
// spot 0), coming from the line's back side. The kind that works from both sides takes him to
// MAP29; the kind that works only from the front leaves him walking on in MAP01.
TEST(Program, TheFourthGamesWayToAnotherMapWorksFromTheBackUnlessFrontOnly)
{
	struct Case { int type; bool changes; };
	const Case cases[] = { { 145, true }, { 186, false } };
	for (const Case &c : cases)
	{
		SCOPED_TRACE("line type " + std::to_string(c.type));
		// Room A west of x = 256, room B east of it; the line between them has its front side in B.
		MapBuilder map;
		int a = map.Sector(), b = map.Sector();
		map.Wall(0, 0, 0, 256, a, "STONE1");
		map.Wall(0, 256, 256, 256, a, "STONE1");
		map.Wall(256, 0, 0, 0, a, "STONE1");
		int way = map.TwoSided(256, 0, 256, 256, b, a, "STONE2");
		map.Wall(256, 256, 512, 256, b, "STONE1");
		map.Wall(512, 256, 512, 0, b, "STONE1");
		map.Wall(512, 0, 256, 0, b, "STONE1");
		map.Lines[way].special = c.type;
		map.Lines[way].tag = 2900;
		MapThing start;
		start.x = start.y = 128;
		start.angle = 0;		// facing east
		map.Thing(start);

		TempDir home;
		std::string iwad = home.AddFile("kestel1.wad", BuildKestelGame(KestelSpriteFrames(), { { "MAP01", map } }, KestelStandIns()));
		home.AddFile("voices.wad", BuildKestelVoices({}));
		RunResult r = RunProgram({ "-iwad", iwad, "-width", "320", "-height", "240", "-warp", "1",
			"+wait 5; +forward; wait 70; -forward; wait 35; echo walked; currentpos; quit" }, home);
		ASSERT_FALSE(r.timedOut) << r.all();
		EXPECT_EQ(r.status, 0) << r.all();
		EXPECT_EQ(ProblemLines(r.all()), std::vector<std::string>()) << r.all();
		size_t walked = LineAt(r.out, "walked");
		ASSERT_NE(walked, std::string::npos) << r.all();
		EXPECT_NE(r.out.find("map01 - "), std::string::npos) << r.all();
		EXPECT_EQ(r.out.find("map29 - ") != std::string::npos, c.changes) << r.all();
		if (!c.changes)
		{
			// He crossed the line: room B, east of it.
			std::smatch m;
			std::string after = r.out.substr(walked);
			ASSERT_TRUE(std::regex_search(after, m, std::regex("Current player position: \\((-?[0-9.]+),"))) << after;
			EXPECT_GT(std::stod(m[1]), 256.0) << after;
		}
	}
}

// SIGTERM while a host waits for its players and while a guest waits for its host: the wait ends
// as if Q had been pressed and the program leaves through its exit functions with status 0,
// instead of waiting on.
TEST(Program, TerminationSignalEndsTheNetworkWait)
{
	struct Case { const char *what, *option, *waiting; };
	std::string port = std::to_string(20000 + (getpid() + 7919) % 20000);
	std::string hostport = std::to_string(20000 + (getpid() + 104729) % 20000);
	const Case cases[] = {
		{ "host", "-host", "Waiting for players" },
		{ "guest", "-join", "Contacting host" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		TempDir home;
		std::vector<std::string> args = std::string(c.option) == "-host"
			? Args({ "-host", "2", "-port", port })
			: Args({ "-join", "127.0.0.1:" + hostport, "-port", port });
		std::vector<Running> runs = { StartProgram(args, home) };
		Running &run = runs[0];
		ASSERT_TRUE(AwaitOutput(run, c.waiting, 30)) << run.result.all();
		kill(run.pid, SIGTERM);
		RunResult r = FinishPrograms(runs, 15)[0];
		ASSERT_FALSE(r.timedOut) << r.all();
		EXPECT_EQ(r.status, 0) << r.all();
		EXPECT_NE(r.all().find("Network game synchronization aborted."), std::string::npos) << r.all();
	}
}

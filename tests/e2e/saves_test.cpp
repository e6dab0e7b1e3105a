// The program's savegames: saving and loading across runs and through the menus, savegame text
// kept from the file system, and saves finished when the program is told to end.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/pngfile.h"
#include "support/programrun.h"
#include "support/tempfile.h"

using namespace testsupport;

namespace
{

// The save folder under a run's home folder.
const std::string SaveFolder = ".local/share/Tarvel/Savegames/";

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
	ASSERT_TRUE(RanCleanly(r, true));
	EXPECT_NE(r.out.find("game saved."), std::string::npos) << r.all();
	EXPECT_EQ(ReadWholeFile(home.Join(SaveFolder + "atonce.wbk")).substr(1, 3), "PNG") << r.all();

	// A folder stands where the save's temporary file goes.
	std::filesystem::create_directories(home.Join(SaveFolder + "blocked.wbk.tmp"));
	r = RunProgram(Args({ "-warp", "1", "+wait 5; save blocked; wait 5; quit" }), home);
	EXPECT_EQ(r.status, 0) << r.all();
	EXPECT_NE(r.out.find("Could not create savegame '" + home.Join(SaveFolder + "blocked.wbk") + "'\nIs a directory\n"),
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
	ASSERT_TRUE(RanCleanly(r));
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
		Keys("level wait:300 Escape s Return Return text:keys Return wait:500 Escape q Return y"));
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
		Keys("level wait:300 Escape l Return Return wait:500 Escape q Return y"));
	ASSERT_FALSE(second.timedOut) << second.all();
	EXPECT_EQ(second.status, 0) << second.all();
	size_t e1m3 = LineAt(second.out, "e1m3 - The End"), e1m1 = LineAt(second.out, "e1m1 - The Hall");
	ASSERT_NE(e1m3, std::string::npos) << second.all();
	ASSERT_NE(e1m1, std::string::npos) << "the load menu brings the saved map back\n" << second.all();
	EXPECT_LT(e1m3, e1m1);
	EXPECT_EQ(ProblemLines(second.all()), std::vector<std::string>()) << second.all();
}

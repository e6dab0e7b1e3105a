// The program's demos: recorded and played back to the same end, and damaged demos or maps that
// cannot start refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/programrun.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// An add-on whose map of the name given cannot be loaded: the map is found, its text is not.
std::string BrokenMapAddon(const std::string &map)
{
	return BuildWad({ { map, "" }, { "TEXTMAP", "namespace = \"tolm\"; thing { x = ; }\n" }, { "ENDMAP", "" } });
}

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
	ASSERT_TRUE(RanCleanly(r, true));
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

// A recording still under way when the program quits is kept.
TEST(Program, QuittingKeepsTheDemoBeingRecorded)
{
	TempDir home;
	RunResult r = RunProgram(Args({ "-warp", "1", "-record", "unfinished", "+wait 10; quit" }), home);
	ASSERT_TRUE(RanCleanly(r, true));
	EXPECT_NE(LineAt(r.out, "Demo unfinished.lmp recorded"), std::string::npos) << r.all();
	std::string demo = ReadWholeFile(home.Join("unfinished.lmp"));
	EXPECT_EQ(demo.substr(0, 4), "FORM");
}

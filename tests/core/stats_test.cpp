// Statistics pages and the stopwatch.

#include <gtest/gtest.h>
#include <functional>
#include <string>

#include "stats.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"
#include "v_font.h"
#include "v_video.h"
#include "w_wad.h"
#include "support/canvas2d.h"
#include "support/fontlumps.h"

namespace
{

// A page with fixed text. The base constructor registers it under its name, and it stays
// registered until it is destroyed.
class TestPage : public FStat
{
public:
	TestPage(const char *name, const char *text) : FStat(name), Text(text) {}
	FString GetStats() override { return Text; }
	FString Text;
};

// Runs the callable before returning, so a lambda may capture the caller's locals by reference.
std::string Captured(const std::function<void()> &run)
{
	testing::internal::CaptureStdout();
	run();
	return testing::internal::GetCapturedStdout();
}

// Passes the list on as argc and argv, so the first entry has to be the command's own name. The
// array behind the list lasts until the call returns.
void Stat(std::initializer_list<const char *> args)
{
	FStat::StatCommand(int(args.size()), args.begin());
}

}

TEST(FStat, FindIgnoresCaseAndDestroyedPagesLeave)
{
	TestPage gc("gc", "collector"), think("think", "thinkers");
	EXPECT_EQ(FStat::FindStat("GC"), &gc);
	EXPECT_EQ(FStat::FindStat("Think"), &think);
	EXPECT_EQ(FStat::FindStat("nothing"), nullptr);
	{
		// The inner block ends this page's life while the other two stay registered, so the
		// lookups after it test removal from the middle of a test.
		TestPage temp("temporary", "");
		EXPECT_EQ(FStat::FindStat("temporary"), &temp);
	}
	EXPECT_EQ(FStat::FindStat("temporary"), nullptr);
	EXPECT_EQ(FStat::FindStat("gc"), &gc);
}

TEST(FStat, StatCommandTogglesByName)
{
	TestPage fps("fps", "60 fps");
	EXPECT_FALSE(fps.IsActive());
	// Toggling by name prints nothing, and the case of the name doesn't matter.
	EXPECT_EQ(Captured([] { Stat({ "stat", "FPS" }); }), "");
	EXPECT_TRUE(fps.IsActive());
	Stat({ "stat", "fps" });
	EXPECT_FALSE(fps.IsActive());

	EXPECT_EQ(Captured([] { Stat({ "stat", "nosuchpage" }); }), "Unknown stat: nosuchpage\n");
	EXPECT_FALSE(fps.IsActive());
}

// Lives outside the test because the hook is a plain function pointer, which a lambda with
// captures can't convert to.
static int Refreshes;

TEST(FStat, EveryToggleRedrawsTheStatusBar)
{
	// The hook is shared by all pages, so the old one is put back at the end.
	void (*saved)() = FStat::RefreshStatusBar;
	FStat::RefreshStatusBar = [] { Refreshes++; };
	Refreshes = 0;
	TestPage page("refreshing", "x");
	page.ToggleStat();
	page.ToggleStat();
	EXPECT_FALSE(page.IsActive());
	// Switching on and switching off each count once.
	EXPECT_EQ(Refreshes, 2);
	Stat({ "stat", "nosuchpage" });
	EXPECT_EQ(Refreshes, 2) << "an unknown name toggles nothing";
	FStat::RefreshStatusBar = saved;
}

TEST(FStat, StatCommandRunsFromCommandText)
{
	testsupport::ScopedStartedConsole started;
	TestPage page("typedpage", "x");
	EXPECT_EQ(testsupport::RunConsole("stat TypedPage"), "");
	EXPECT_TRUE(page.IsActive());
	// The first 25 characters are the usage line with its line feed; the list after it depends on
	// which pages are registered.
	EXPECT_EQ(testsupport::RunConsole("stat").substr(0, 25), "Usage: stat <statistics>\n");
}

TEST(FStat, UsageListsThePagesNewestFirst)
{
	// Other pages may be registered by the program; these two are the newest.
	TestPage older("older", "a"), newer("newer", "b");
	// Makes one page active, so the expected list shows both forms: an asterisk before an active
	// name and a space before an inactive one.
	older.ToggleStat();
	const std::string expectedStart = "Usage: stat <statistics>\nAvailable stats:\n  newer\n *older\n";
	// No name and more than one name both lead to the usage text.
	for (auto args : { std::initializer_list<const char *>{ "stat" }, { "stat", "older", "newer" } })
	{
		std::string out = Captured([&] { Stat(args); });
		EXPECT_EQ(out.substr(0, expectedStart.size()), expectedStart) << args.size() << " arguments";
	}
	// The call with two names must not have toggled either of them.
	EXPECT_TRUE(older.IsActive());
	EXPECT_FALSE(newer.IsActive());
	EXPECT_EQ(Captured([] { FStat::DumpRegisteredStats(); }), std::string(FStat::RegisteredStatsText().GetChars()));
}

TEST(FStat, LayoutStacksActivePagesFromTheBottom)
{
	// Registered in this order, so listed as: three, empty, hidden, one.
	TestPage one("one", "single line"), hidden("hidden", "not shown"), empty("empty", ""), three("three", "a\nb\nc\n");
	one.ToggleStat();
	empty.ToggleStat();
	three.ToggleStat();

	TArray<FStatLine> lines;
	EXPECT_TRUE(FStat::LayoutStats(200, 9, lines));
	// Three pages are active but only two get an entry, because one with empty text takes up no
	// row.
	ASSERT_EQ(lines.Size(), 2u);
	// "a\nb\nc\n" is three lines: its final line feed adds none.
	EXPECT_EQ(lines[0].y, 200 - 3 * 9);
	EXPECT_STREQ(lines[0].Text.GetChars(), "a\nb\nc\n");
	EXPECT_EQ(lines[1].y, 200 - 4 * 9);
	EXPECT_STREQ(lines[1].Text.GetChars(), "single line");

	one.ToggleStat();
	three.ToggleStat();
	// The empty page is still active, yet nothing is left to draw, so the result is false and the
	// earlier entries are cleared.
	EXPECT_FALSE(FStat::LayoutStats(200, 9, lines));
	EXPECT_EQ(lines.Size(), 0u);
}

TEST(CycleT, PairsAccumulate)
{
	cycle_t watch;
	EXPECT_EQ(watch.Time(), 0.0);

	watch.Clock();
	// volatile keeps the compiler from removing the loop, so some time really passes between Clock
	// and Unclock.
	volatile double sink = 0;
	for (int i = 0; i < 20000; i++) sink = sink + i;
	watch.Unclock();
	double once = watch.Time();
	EXPECT_GT(once, 0.0);
	// Time counts in seconds, so a result in another unit, such as milliseconds, would probably
	// break this bound.
	EXPECT_LT(once, 1.0);

	watch.Clock();
	for (int i = 0; i < 20000; i++) sink = sink + i;
	watch.Unclock();
	// The second pair adds to the first instead of replacing it.
	EXPECT_GT(watch.Time(), once);
	EXPECT_EQ(watch.TimeMS(), watch.Time() * 1000);

	cycle_t copy;
	copy = watch;
	EXPECT_EQ(copy.Time(), watch.Time());
	watch.Reset();
	EXPECT_EQ(watch.Time(), 0.0);
}

TEST(CycleT, ClockIsMonotonic)
{
	uint64_t last = cycle_t::Nanoseconds();
	for (int i = 0; i < 1000; i++)
	{
		uint64_t now = cycle_t::Nanoseconds();
		// Equal readings are allowed, since two calls may fall within one tick of the clock.
		ASSERT_GE(now, last);
		last = now;
	}
	EXPECT_TRUE(cycle_t::s_initialized);
}

// The pages drawn on the screen: one line of the console font above the bottom edge, at x 5.
TEST(FStat, PrintStatDrawsThePagesAtTheBottomLeft)
{
	testsupport::SetColorTestPalette();
	testsupport::TempDir dir;
	std::vector<testsupport::GlyphRows> glyphs(95, testsupport::GlyphRows(3, "11"));
	testsupport::LoadFontTestWad(dir, { { "CONFONT", testsupport::BuildFon2(3, 32, glyphs, { 0, 0, 0, 255, 255, 255 }) } });
	ConFont = V_GetFont("CONFONT");
	ASSERT_NE(ConFont, nullptr);
	testsupport::ScopedScreen scr(40, 20);
	TestPage page("drawnpage", "ab");
	Stat({ "stat", "drawnpage" });
	FStat::PrintStat();
	// The glyphs are 3 rows high, so a line takes 4 and the text starts at row 20 - 4 = 16. The
	// two checks after this one look just above and just left of that pixel, where nothing may be
	// drawn.
	EXPECT_NE(scr->GetBuffer()[(20 - 4) * scr->GetPitch() + 5], 0) << "the line height is the font's plus 1";
	EXPECT_EQ(scr->GetBuffer()[(20 - 5) * scr->GetPitch() + 5], 0);
	EXPECT_EQ(scr->GetBuffer()[(20 - 4) * scr->GetPitch() + 4], 0);
	// Loaded fonts and lumps outlive the test's locals, so they are cleared by hand for the tests
	// that follow.
	V_ClearFonts();
	Wads.DeleteAll();
}

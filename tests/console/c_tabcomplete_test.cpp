// Tab completion: the sorted name list with its use counts, completing a unique word, listing and
// cycling through several choices in both directions, and a line that has no room left.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_tabcomplete.h"
#include "gamestat.h"
#include "support/consolecapture.h"

using testsupport::CaptureConsole;

EXTERN_CVAR(Bool, con_notablist);

namespace
{

void NoRun(FCommandLine &, APlayerPawn *, int)
{
}

// The console's input line, with the tab state of a freshly edited line.
struct FInputLine
{
	uint8_t buf[CMDLINE_SIZE];

	explicit FInputLine(const std::string &text)
	{
		memset(buf, 0xAA, sizeof(buf));
		buf[0] = buf[1] = uint8_t(text.size());
		memcpy(buf + 2, text.data(), text.size());
		buf[2 + text.size()] = 0;
		buf[CMDLINE_SHOWSTART] = 0;
		TabbedLast = TabbedList = false;
	}
	std::string Text() const { return std::string((const char *)buf + 2, buf[0]); }
	int Cursor() const { return buf[1]; }
	// One Tab press; returns what it printed.
	std::string Tab(bool forward = true)
	{
		return CaptureConsole([&]() { C_TabComplete(buf, 80, forward); });
	}
};

int UseCount(const char *name)
{
	int pos;
	if (!FindTabCommand(name, &pos, int(strlen(name))))
	{
		return 0;
	}
	const TabData &tab = C_GetTabCommands()[pos];
	return strcasecmp(tab.TabName.GetChars(), name) == 0 ? tab.UseCount : 0;
}

// Three commands sharing the prefix h16tab_alp and one of their own.
class TabTest : public ::testing::Test
{
protected:
	TabTest()
		: alpha("h16tab_alpha", NoRun), alphabet("h16tab_alphabet", NoRun), alps("h16tab_alps", NoRun),
		  unique("h16tab_unique", NoRun)
	{
	}

	FConsoleCommand alpha, alphabet, alps, unique;
};

}

TEST(TabCommands, TheListIsSortedWithoutCase)
{
	const TArray<TabData> &tabs = C_GetTabCommands();
	ASSERT_GT(tabs.Size(), 64u) << "every button form is listed";
	for (unsigned i = 1; i < tabs.Size(); ++i)
	{
		EXPECT_LT(strcasecmp(tabs[i - 1].TabName.GetChars(), tabs[i].TabName.GetChars()), 0)
			<< tabs[i - 1].TabName.GetChars() << " before " << tabs[i].TabName.GetChars();
	}
	EXPECT_EQ(UseCount("+attack"), 1);
	EXPECT_EQ(UseCount("-MLOOK"), 1);
	EXPECT_EQ(UseCount("con_notablist"), 1);
}

TEST(TabCommands, ANameOfTwoObjectsStaysUntilBothAreGone)
{
	std::unique_ptr<FIntCVar> var(new FIntCVar("h16tab_both", 0, 0));
	std::unique_ptr<FConsoleCommand> cmd(new FConsoleCommand("H16TAB_BOTH", NoRun));
	EXPECT_EQ(UseCount("h16tab_both"), 2);
	var.reset();
	EXPECT_EQ(UseCount("h16tab_both"), 1);
	cmd.reset();
	EXPECT_EQ(UseCount("h16tab_both"), 0);
}

TEST(TabCommands, AliasesComeAndGoFromTheList)
{
	// Outside start-up, so that the alias command runs at once.
	gamestate_t saved = gamestate;
	gamestate = GS_FULLCONSOLE;
	AddCommandString("alias h16tab_alias \"echo\"");
	EXPECT_EQ(UseCount("h16tab_alias"), 1);
	AddCommandString("alias h16tab_alias");
	EXPECT_EQ(UseCount("h16tab_alias"), 0);
	gamestate = saved;
}

TEST_F(TabTest, AnEmptyOrBlankLineIsLeftAlone)
{
	for (const char *text : { "", "    " })
	{
		FInputLine line(text);
		EXPECT_EQ(line.Tab(), "") << "for \"" << text << "\"";
		EXPECT_EQ(line.Text(), text);
		EXPECT_FALSE(TabbedLast);
	}
}

TEST_F(TabTest, AUniqueWordIsCompletedWithABlank)
{
	FInputLine line("h16tab_un");
	EXPECT_EQ(line.Tab(), "");
	EXPECT_EQ(line.Text(), "h16tab_unique ");
	EXPECT_EQ(line.Cursor(), 14);
	EXPECT_EQ(line.buf[2 + 14], 0);

	// In the case of the list entry, whatever was typed.
	FInputLine caps("  H16TAB_UN");
	caps.Tab();
	EXPECT_EQ(caps.Text(), "  h16tab_unique ");
}

TEST_F(TabTest, NoMatchChangesNothing)
{
	FInputLine line("h16tab_zzz");
	EXPECT_EQ(line.Tab(), "");
	EXPECT_EQ(line.Text(), "h16tab_zzz");
	EXPECT_FALSE(TabbedLast);
}

TEST_F(TabTest, SeveralChoicesAreListedOnceThenCycled)
{
	FInputLine line(" h16tab_a");
	EXPECT_EQ(line.Tab(),
		"Completions for  h16tab_a:\n"
		"h16tab_alpha      h16tab_alphabet   h16tab_alps       \n");
	// The common prefix is filled in.
	EXPECT_EQ(line.Text(), " h16tab_alp");
	EXPECT_TRUE(TabbedList);

	const char *expected[] = { " h16tab_alpha ", " h16tab_alphabet ", " h16tab_alps ", " h16tab_alp",
		" h16tab_alpha " };
	for (const char *text : expected)
	{
		EXPECT_EQ(line.Tab(), "");
		EXPECT_EQ(line.Text(), text);
		EXPECT_EQ(line.Cursor(), int(strlen(text)));
	}
}

TEST_F(TabTest, ShiftTabCyclesBackwards)
{
	FInputLine line("h16tab_alp");
	con_notablist = true;
	std::string out = line.Tab(false);
	con_notablist = false;
	EXPECT_EQ(out, "");
	EXPECT_EQ(line.Text(), "h16tab_alps ");
	line.Tab(false);
	EXPECT_EQ(line.Text(), "h16tab_alphabet ");
	line.Tab(false);
	EXPECT_EQ(line.Text(), "h16tab_alpha ");
	line.Tab(false);
	EXPECT_EQ(line.Text(), "h16tab_alp");
	EXPECT_FALSE(TabbedLast);
}

TEST_F(TabTest, NamesRemovedBetweenPressesEndTheCycle)
{
	// Names that sort after every other, so that cycling backwards starts at the list's end.
	FConsoleCommand first("~h16tab_a", NoRun);
	std::unique_ptr<FConsoleCommand> second(new FConsoleCommand("~h16tab_b", NoRun));
	std::unique_ptr<FConsoleCommand> third(new FConsoleCommand("~h16tab_c", NoRun));
	FConsoleCommand last("~h16tab_d", NoRun);
	ASSERT_STREQ(C_GetTabCommands().Last().TabName.GetChars(), "~h16tab_d");

	FInputLine line("~h16tab_");
	con_notablist = true;
	line.Tab(false);
	EXPECT_EQ(line.Text(), "~h16tab_d ");
	second.reset();
	third.reset();
	line.Tab(false);
	con_notablist = false;
	EXPECT_EQ(line.Text(), "~h16tab_");
	EXPECT_FALSE(TabbedLast);
}

TEST_F(TabTest, TheListNarrowsToTheConsoleWidth)
{
	FInputLine line("h16tab_alp");
	std::string out = CaptureConsole([&]() { C_TabComplete(line.buf, 40, true); });
	EXPECT_EQ(out,
		"Completions for h16tab_alp:\n"
		"h16tab_alpha      h16tab_alphabet   \n"
		"h16tab_alps       \n");
}

TEST_F(TabTest, ACompletionThatDoesNotFitIsRefused)
{
	std::string text = std::string(CMDLINE_MAX - 9, ' ') + "h16tab_un";
	FInputLine line(text);
	line.Tab();
	EXPECT_EQ(line.Text(), text);
	EXPECT_LE(line.buf[0], CMDLINE_MAX);
	EXPECT_EQ(line.buf[2 + CMDLINE_MAX], 0);
	EXPECT_EQ(line.buf[258], 0xAA) << "nothing is written past the text";
	// The shown part of the line keeps the cursor in view.
	EXPECT_EQ(line.buf[CMDLINE_SHOWSTART], CMDLINE_MAX - 80 + 2);
}

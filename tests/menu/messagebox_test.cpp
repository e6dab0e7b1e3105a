// Message boxes: questions and notices, their keys and mouse, the quick-save and quick-load
// prompts and the confirmation commands.

#include <string.h>
#include <string>

#include <gtest/gtest.h>

#include "d_event.h"
#include "gamestat.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "am_map.h"
#include "s_sound.h"
#include "s_sndinfo.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "d_player.h"
#include "g_game.h"
#include "menu.h"
#include "support/consolecapture.h"
#include "support/menufixture.h"
#include "support/recordingsound.h"
#include "support/startedconsole.h"
#include "v_text.h"

using namespace testsupport;

namespace
{

// A menu under the boxes that records the answers it is sent.
class DAnswerRecorder : public DMenu
{
	DECLARE_CLASS(DAnswerRecorder, DMenu)
public:
	// Takes only the two answer keys, turning each into one letter, and passes the rest to the
	// base menu. The string keeps the order in which the answers came.
	bool MenuEvent(int mkey, bool fromcontroller) override
	{
		if (mkey == MenuKeyYes || mkey == MenuKeyNo)
		{
			answers += mkey == MenuKeyYes ? 'y' : 'n';
			return true;
		}
		return Super::MenuEvent(mkey, fromcontroller);
	}
	std::string answers;
};

}

IMPLEMENT_CLASS(DAnswerRecorder)

namespace
{

// QSPROMPT holds both a %s for the save title and a doubled percent sign, so the quick-save prompt
// has a placeholder and a literal percent to get through.
const char *const Language = "TXT_YES = \"Yes\";\nTXT_NO = \"No\";\nQSPROMPT = \"Save over %s? 100%%\";\n"
	"QLPROMPT = \"Load %s?\";\nENDGAME = \"End it?\";\n";

// Puts a recorder at the bottom of the menu stack, so a box that closes uncovers it and a box that
// answers is heard by it.
class MessageBoxTest : public MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		Load({}, Language);
		OpenRecorder();
	}
	// Called again by tests in which all menus have closed. The control panel is started before
	// the menu is activated, and the member then points to the newest recorder.
	void OpenRecorder()
	{
		M_StartControlPanel(false);
		recorder = new DAnswerRecorder;
		M_ActivateMenu(recorder);
	}
	void TearDown() override
	{
		// Tests point this at a node on their own stack, so it has to be cleared before that
		// address can be used again. The other globals would carry a pending save or a running
		// game into the next test.
		quickSaveSlot = nullptr;
		quickSavePending = false;
		sendsave = false;
		savegamefile = "";
		usergame = false;
		gamestate = GS_STARTUP;
		multiplayer = false;
		players[consoleplayer].health = 0;
		MenuTest::TearDown();
	}
	// Mode 0 asks a yes/no question and mode 1 shows a notice. The result is null when no message
	// box became the current menu, so callers assert it first.
	DMessageBoxMenu *Ask(int mode)
	{
		M_StartMessage("Really?", mode);
		return dynamic_cast<DMessageBoxMenu *>(DMenu::CurrentMenu);
	}
	DAnswerRecorder *recorder;
};

// Each row: the keys given to a yes/no question and the answers the menu under it receives.
struct AnswerCase
{
	// The capitals E, D, U and B stand for Return, Down, Up and Escape. Any other character is
	// sent as the key itself, which is why "Y" and "N" can appear as plain keys.
	const char *keys;
	const char *answers;
};

TEST_F(MessageBoxTest, QuestionsReportTheirAnswer)
{
	// The selection starts on yes: "DE" moves down to no and enters, "DDE" wraps back to yes, and
	// "UE" wraps upward to no.
	static const AnswerCase cases[] = {
		{ "y", "y" }, { "Y", "y" }, { "n", "n" }, { "N", "n" }, { " ", "n" },
		{ "E", "y" },			// enter on the first selection
		{ "DE", "n" }, { "DDE", "y" }, { "UE", "n" },
		{ "B", "n" },			// back answers no
		{ "x", "" },			// other keys are not taken
	};
	for (const AnswerCase &c : cases)
	{
		// One recorder serves every row, so the answers of the row before must go first.
		recorder->answers.clear();
		DMessageBoxMenu *box = Ask(0);
		ASSERT_NE(box, nullptr);
		for (const char *k = c.keys; *k != 0; ++k)
		{
			switch (*k)
			{
			case 'E': PressGUIKey(GK_RETURN); break;
			case 'D': PressGUIKey(GK_DOWN); break;
			case 'U': PressGUIKey(GK_UP); break;
			case 'B': PressGUIKey(GK_ESCAPE); break;
			default: PressGUIKey(*k); break;
			}
		}
		EXPECT_EQ(recorder->answers, c.answers) << c.keys;
		if (*c.answers != 0)
		{
			EXPECT_EQ(DMenu::CurrentMenu, recorder) << c.keys << ": the box closed";
		}
		else
		{
			EXPECT_EQ(DMenu::CurrentMenu, box) << c.keys;
			// The untaken key left the box open, so it is closed here to let the next row start
			// from the recorder again.
			DMenu::CurrentMenu->Close();
		}
	}
}

TEST_F(MessageBoxTest, TheMouseChoosesBetweenTheAnswers)
{
	DMessageBoxMenu *box = Ask(0);
	ASSERT_NE(box, nullptr);
	box->Drawer();	// places the answers
	// One line of text, 5 high: y starts at 100 - 2, the answers at 98 + 5 + 5 = 108 and 114.
	EXPECT_TRUE(box->MouseEvent(MouseMove, 300, 10));
	// The point (300, 10) is far above both answers, which drops the selection that a new box
	// starts with.
	EXPECT_EQ(box->GetSelection(), -1);
	box->MenuEvent(MenuKeyEnter, false);
	EXPECT_EQ(recorder->answers, "n") << "enter with the mouse off both answers says no";

	box = Ask(0);
	box->Drawer();
	box->MouseEvent(MouseMove, 300, 10);
	box->MenuEvent(MenuKeyDown, false);
	EXPECT_EQ(box->GetSelection(), 0) << "up or down from no selection selects yes";

	// The no line starts at 114, so 115 falls on it, while 108 is the first unit of the yes line.
	box->MouseEvent(MouseMove, 150, 115);
	EXPECT_EQ(box->GetSelection(), 1);
	box->MouseEvent(MouseMove, 150, 108);
	EXPECT_EQ(box->GetSelection(), 0);
	box->MouseEvent(MouseRelease, 150, 108);
	// The answers were not cleared between the boxes: the "n" is from the first box and the "y"
	// from this release.
	EXPECT_EQ(recorder->answers, "ny");
}

TEST_F(MessageBoxTest, NoticesGoWithAnyKeyOrClickButNotMotion)
{
	// Each way of dismissing, given to a fresh notice.
	const std::function<void(DMessageBoxMenu *)> dismissals[] = {
		[](DMessageBoxMenu *) { PressGUIKey('q'); },
		[](DMessageBoxMenu *) { PostKey(EV_KeyDown, 0, KeyCode("a")); },
		[](DMessageBoxMenu *box) { box->MenuEvent(MenuKeyLeft, false); },
		[](DMessageBoxMenu *box) { box->MouseEvent(MouseClick, 10, 10); },
	};
	// The ways are a typed key, a raw key press, a menu key and a mouse click. Each closes its
	// notice, so every round needs a new one.
	for (const auto &dismiss : dismissals)
	{
		DMessageBoxMenu *box = Ask(1);
		ASSERT_NE(box, nullptr);
		// Motion and a button release are refused and leave the notice open. Otherwise the release
		// of the click that opened a notice could dismiss it at once.
		EXPECT_FALSE(box->MouseEvent(MouseMove, 10, 10));
		EXPECT_FALSE(box->MouseEvent(MouseRelease, 10, 10));
		EXPECT_EQ(DMenu::CurrentMenu, box);
		dismiss(box);
		EXPECT_EQ(DMenu::CurrentMenu, recorder);
	}
	EXPECT_EQ(recorder->answers, "") << "a notice answers nothing";
}

TEST_F(MessageBoxTest, TheCursorBlinks)
{
	DMessageBoxMenu *box = Ask(0);
	DMenu::MenuTime = 0;
	box->Drawer();
	std::string on = DrawnArea(screen->Get());
	// Wiping the first frame leaves only what the second draw puts there, so the comparison sees
	// the cursor's other phase and not both frames on top of each other.
	screen->Get()->Clear(0, 0, 320, 200, 0, 0);
	DMenu::MenuTime = 7;
	box->Drawer();
	EXPECT_NE(DrawnArea(screen->Get()), on);
}

TEST_F(MessageBoxTest, AnActionOpensItsMenuOnYes)
{
	// This load supplies the action's target menu, and a new recorder is opened afterwards to lie
	// under the boxes.
	Load({ "ListMenu \"Target\" { }" }, "TXT_YES = \"Yes\";\n");
	M_StartControlPanel(false);
	recorder = new DAnswerRecorder;
	M_ActivateMenu(recorder);
	M_StartMessage("Go?", 0, "Target");
	PressGUIKey('n');
	EXPECT_EQ(DMenu::CurrentMenu, recorder);
	M_StartMessage("Go?", 0, "Target");
	PressGUIKey('y');
	EXPECT_EQ(CurrentMenuName(), "Target");
	// The box is not left in the chain: the target's parent is the recorder, so going back from
	// the target does not return to the question.
	EXPECT_EQ(DMenu::CurrentMenu->parentMenu, recorder);
	EXPECT_EQ(recorder->answers, "") << "an action replaces the answer";
}

TEST_F(MessageBoxTest, LanguageTextsAndSaveTitlesAreNeverFormats)
{
	FSaveGameNode node;
	node.SetTitle("50%n %s %d");
	node.fileName = "save.wbk";
	quickSaveSlot = &node;
	DQuickSaveMenu *box = new DQuickSaveMenu(false);
	// The box is built by hand, so its parent is set by hand too. That link is what brings the
	// recorder back after the no below.
	box->SetParent(DMenu::CurrentMenu);
	M_ActivateMenu(box);
	box->Drawer();	// would crash on %n as a format
	SUCCEED();
	PressGUIKey('n');
	EXPECT_EQ(DMenu::CurrentMenu, recorder);
}

// A running game the quick-save commands accept.
static void PlayingAlive()
{
	usergame = true;
	gamestate = GS_LEVEL;
	players[consoleplayer].health = 100;
}

TEST_F(MessageBoxTest, QuickSaveAsksTheGameToSaveToTheSlot)
{
	PlayingAlive();
	FSaveGameNode node;
	node.SetTitle("My base");
	node.fileName = "quick.wbk";
	quickSaveSlot = &node;
	DQuickSaveMenu *box = new DQuickSaveMenu(false);
	box->SetParent(DMenu::CurrentMenu);
	M_ActivateMenu(box);
	// Starting from false makes the flag's later value proof that the yes asked for the save.
	sendsave = false;
	PressGUIKey('y');
	EXPECT_TRUE(sendsave);
	EXPECT_STREQ(savegamefile.GetChars(), "quick.wbk");
	EXPECT_STREQ(savedescription, "My base");
	EXPECT_EQ(DMenu::CurrentMenu, nullptr) << "all menus close";

	// A save asked for before, still waiting for its tic, is kept; the quick save says why it
	// did not happen.
	savegamefile = "other.wbk";
	// The flag is still true from the first quick save, so changing the name and description turns
	// that request into a different pending save that must survive.
	strcpy(savedescription, "Other");
	OpenRecorder();
	box = new DQuickSaveMenu(false);
	box->SetParent(DMenu::CurrentMenu);
	M_ActivateMenu(box);
	std::string out = CaptureConsole([] { PressGUIKey('y'); });
	EXPECT_TRUE(sendsave);
	EXPECT_STREQ(savegamefile.GetChars(), "other.wbk");
	EXPECT_STREQ(savedescription, "Other");
	EXPECT_NE(out.find("A game save is still pending."), std::string::npos) << out;
	EXPECT_EQ(DMenu::CurrentMenu, nullptr);
}

// Each row: the console player's health and whether the game is multiplayer; a dead player of a
// single-player game gets only the refusal, in multiplayer the question is asked.
TEST_F(MessageBoxTest, QuickSaveOfADeadPlayer)
{
	static const struct
	{
		int health;
		bool multi;
		bool asks;
	} cases[] = {
		{ 100, false, true }, { 0, false, false }, { -5, false, false }, { 0, true, true },
	};
	ScopedStartedConsole started;
	PlayingAlive();
	FSaveGameNode node;
	node.SetTitle("Slot");
	node.fileName = "quick.wbk";
	quickSaveSlot = &node;
	for (const auto &c : cases)
	{
		// Without this, a question left open by the row before would count as one asked by this
		// row.
		M_ClearMenus();
		players[consoleplayer].health = c.health;
		multiplayer = c.multi;
		RunConsole("quicksave");
		EXPECT_EQ(dynamic_cast<DQuickSaveMenu *>(DMenu::CurrentMenu) != nullptr, c.asks) << c.health << " " << c.multi;
	}
	// The last row leaves its question open, so it is closed while the node it refers to still
	// exists.
	M_ClearMenus();
}

// A box that brings its own sound silences the menus' voice first, then plays its prompt.
TEST_F(MessageBoxTest, ABoxWithItsSoundSilencesTheMenuVoiceFirst)
{
	// SNDINFO ties each logical sound name to a lump. Each lump begins with its own name followed
	// by dots, so a played sample can be recognised by its bytes.
	const std::vector<ArchiveEntry> sounds = {
		{ "SNDINFO", "menu/activate dsact\nmenu/prompt dsprompt\n" },
		{ "DSACT", "DSACT..........." }, { "DSPROMPT", "DSPROMPT........" },
	};
	Load({}, Language, sounds);
	CaptureConsole([] { S_ParseSndInfo(false); });
	{
		RecordingOutput out;
		M_MenuSound("menu/activate");
		DMessageBoxMenu *box = new DMessageBoxMenu(nullptr, "Really?", 0, true);
		std::vector<std::string> heard;
		// Walks the calls in the order they were made and turns them into words: a stop becomes
		// "stop", and a start is matched by sample id to its bytes, cut at the first dot.
		for (const RecordedCall &call : out.calls)
		{
			if (call.op == "StopChannel")
			{
				heard.push_back("stop");
			}
			for (const RecordedSample &sample : out.samples)
			{
				if (call.op == "StartSound" && sample.id == call.sample)
				{
					heard.push_back(sample.firstBytes.substr(0, sample.firstBytes.find('.')));
				}
			}
		}
		EXPECT_EQ(heard, (std::vector<std::string>{ "DSACT", "stop", "DSPROMPT" }));
		// The box was constructed but never activated, so no menu closing will dispose of it and
		// the test does.
		box->Destroy();
	}
	S_ClearSoundData();
}

TEST_F(MessageBoxTest, QuickCommandsWithoutAGameOrSlot)
{
	ScopedStartedConsole started;
	// Closes the fixture's recorder, so a null current menu below shows that the command opened
	// nothing.
	M_ClearMenus();
	usergame = false;
	RunConsole("quicksave");
	EXPECT_EQ(DMenu::CurrentMenu, nullptr) << "no game: only the refusal sound";
	RunConsole("quickload");
	EXPECT_TRUE(quickSavePending) << "the next save loaded becomes the slot";
	EXPECT_EQ(quickSaveSlot, nullptr) << "a real entry or none";
	M_ClearMenus();
}

}

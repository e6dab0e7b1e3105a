// The menu stack driven by input events as the main loop delivers them: opening and closing,
// menu keys and their repeat, the new-game sequence, the menu commands and the failures.

#include <string.h>
#include <functional>
#include <string>
#include <vector>
#include <sstream>

#include <gtest/gtest.h>

#include "c_console.h"
#include "c_cvars.h"
#include "d_event.h"
#include "d_main.h"
#include "gamestat.h"
#include "name.h"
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
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "dobjgc.h"
#include "menu.h"
#include "textures.h"
#include "actor.h"
#include "d_player.h"
#include "v_palette.h"
#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/heldobject.h"
#include "support/eventqueue.h"
#include "support/menufixture.h"
#include "support/texturefixture.h"
#include "support/startedconsole.h"
#include "support/recordingsound.h"

using namespace testsupport;

// Plays key and mouse events into the menu code and checks what comes out: the current menu, its
// selection, menuactive, settings, sounds and the pending game action. Keys go in through PostKey
// and PressGUIKey, while mouse events and checks of consumption call M_Responder directly. The
// state under test is global, so SetUp puts a known menu tree, episode list and skill list in
// place before a test runs. A test that changes further globals, such as screenblocks or the back
// button, sets them back at its end. Tics pass by explicit calls to M_Ticker.
EXTERN_CVAR(Bool, cl_run);
EXTERN_CVAR(Float, snd_menuvolume);
EXTERN_CVAR(Int, screenblocks);
EXTERN_CVAR(Bool, show_messages);
EXTERN_CVAR(Int, m_show_backbutton);
EXTERN_CVAR(Int, m_use_mouse);
EXTERN_CVAR(Float, dimamount);
extern FString d_mapname;
extern int d_skill;

namespace
{

// The tree that the key sequences below walk. OptionsMenu has rows 0 to 2, of which row 1 is
// static text that the selection skips, so one step down goes from 0 to 2 and the next wraps to 0.
// The volume slider moves in steps of 0.25, which floats hold exactly. The last three menus get
// just a position here; their items are generated from the class, episode and skill lists.
const char *TreeDefs = R"(
	OptionMenuSettings { Linespacing 8 }
	DefaultListMenu { Font "BIGFONT" Linespacing 16 }
	ListMenu "MainMenu"
	{
		Position 100, 50
		TextItem "New", "n", "PlayerclassMenu"
		TextItem "Options", "o", "OptionsMenu"
		TextItem "Quit", "q", "QuitMenu"
	}
	OptionValue "OnOff" { 0, "Off" 1, "On" }
	OptionMenu "OptionsMenu"
	{
		Title "Options"
		Submenu "Sound", "SoundOptions"
		StaticText "---"
		Option "Run", "cl_run", "OnOff"
	}
	OptionMenu "SoundOptions" { Slider "Volume", "snd_menuvolume", 0, 1, 0.25 }
	ListMenu "PlayerclassMenu" { Position 40, 60 }
	ListMenu "EpisodeMenu" { Position 40, 60 }
	ListMenu "SkillMenu" { Position 40, 60 }
)";

class MenuInputTest : public MenuTest
{
protected:
	// The base class goes first, then the globals, then Load, because the episode menu is
	// generated from AllEpisodes while the definitions are read.
	void SetUp() override
	{
		MenuTest::SetUp();
		savedState = gamestate;
		savedAction = gameaction;
		gamestate = GS_FULLCONSOLE;
		gameaction = ga_nothing;
		// With the console up, key events reach the menus; a console that is down takes them
		// first.
		ConsoleState = c_up;
		cl_run = false;
		snd_menuvolume = 0.5f;
		AllEpisodes.Clear();
		for (int i = 0; i < 2; ++i)
		{
			FEpisode ep;
			ep.name.Format("Episode %d", i + 1);
			ep.map.Format("E%dM1", i + 1);
			AllEpisodes.Push(ep);
		}
		AllSkills.Clear();
		for (int i = 0; i < 5; ++i)
		{
			FSkillInfo skill;
			skill.MenuName.Format("Skill %d", i + 1);
			skill.MustConfirm = i == 4;
			AllSkills.Push(skill);
		}
		// Without a default the skill menu starts on the middle entry, index 2 of five, which the
		// expected skills in the tests count from.
		DefaultSkill = -1;
		Load({ TreeDefs }, "NIGHTMARE = \"Are you sure?\";\nSAVEDEAD = \"Not now.\";\n");
	}
	// The lists and the two game states are globals that outlive the fixture, so a later test
	// would otherwise start with these episodes or a pending new game.
	void TearDown() override
	{
		MenuTest::TearDown();
		AllEpisodes.Clear();
		AllSkills.Clear();
		gamestate = savedState;
		gameaction = savedAction;
		cl_run = false;
	}

	// Runs a sequence of keys: "esc" is the escape key of the keyboard as the game sees it; the
	// others are GUI keys as the menus see them; a single letter is typed.
	void Keys(const char *sequence)
	{
		std::istringstream in(sequence);
		std::string key;
		while (in >> key)
		{
			// The escape that opens the menu arrives as an engine key, pressed and released; the
			// menus' own Back is the GUI escape, spelled back. A single character passes with its
			// case intact, so o and O are different input.
			if (key == "esc") { PostKey(EV_KeyDown, 0, KeyCode("escape")); PostKey(EV_KeyUp, 0, KeyCode("escape")); }
			else if (key == "up") PressGUIKey(GK_UP);
			else if (key == "down") PressGUIKey(GK_DOWN);
			else if (key == "left") PressGUIKey(GK_LEFT);
			else if (key == "right") PressGUIKey(GK_RIGHT);
			else if (key == "enter") PressGUIKey(GK_RETURN);
			else if (key == "back") PressGUIKey(GK_ESCAPE);
			else if (key == "pgdn") PressGUIKey(GK_PGDN);
			else if (key.size() == 1) PressGUIKey(key[0]);
			else ADD_FAILURE() << "unknown key " << key;
		}
	}

	gamestate_t savedState;
	gameaction_t savedAction;
};

// Each row: the keys pressed from no menu, the menu current after them, and the settings.
struct NavCase
{
	const char *keys;
	// An empty name means that no menu is open. The comparison is exact in case, and the main menu
	// reports itself as Mainmenu although TreeDefs spells it MainMenu.
	const char *menu;
	bool run;
	float volume;
	int selected;	// the current list or option menu's selection, -2 to leave unchecked
};

// Reads the selection from the descriptor, so the index counts static rows too. A dynamic_cast of
// a null CurrentMenu gives null, so with no menu open, or with one of another kind such as the
// quit menu, the result is -2.
int Selected()
{
	if (DListMenu *lm = dynamic_cast<DListMenu *>(DMenu::CurrentMenu))
	{
		return lm->GetDescriptor()->selectedItem;
	}
	if (DOptionMenu *om = dynamic_cast<DOptionMenu *>(DMenu::CurrentMenu))
	{
		return om->GetDescriptor()->selectedItem;
	}
	return -2;
}

TEST_F(MenuInputTest, KeySequencesWalkTheMenuTree)
{
	// Selections wrap at both ends: three downs in the main menu go 1, 2, 0. A letter selects its
	// item without activating it, so o stays in the main menu and needs the enter. From 0.5 a left
	// on the slider gives 0.25, and three rights stop at 1 instead of reaching 1.25. Choosing New
	// lands in the episode menu, as the class menu is passed over.
	static const NavCase cases[] = {
		{ "", "", false, 0.5f, -2 },
		{ "esc", "Mainmenu", false, 0.5f, 0 },
		{ "esc down", "Mainmenu", false, 0.5f, 1 },
		{ "esc down down down", "Mainmenu", false, 0.5f, 0 },
		{ "esc up", "Mainmenu", false, 0.5f, 2 },
		{ "esc o", "Mainmenu", false, 0.5f, 1 },
		{ "esc O enter", "Optionsmenu", false, 0.5f, 0 },
		{ "esc down enter", "Optionsmenu", false, 0.5f, 0 },
		{ "esc down enter down", "Optionsmenu", false, 0.5f, 2 },
		{ "esc down enter down enter", "Optionsmenu", true, 0.5f, 2 },
		{ "esc down enter down right right", "Optionsmenu", false, 0.5f, 2 },
		{ "esc down enter down left", "Optionsmenu", true, 0.5f, 2 },
		{ "esc down enter down down", "Optionsmenu", false, 0.5f, 0 },
		{ "esc down enter up", "Optionsmenu", false, 0.5f, 2 },
		{ "esc down enter enter", "SoundOptions", false, 0.5f, 0 },
		{ "esc down enter enter left", "SoundOptions", false, 0.25f, 0 },
		{ "esc down enter enter right right right", "SoundOptions", false, 1.0f, 0 },
		{ "esc down enter enter left left left", "SoundOptions", false, 0.0f, 0 },
		{ "esc down enter enter back", "Optionsmenu", false, 0.5f, 0 },
		{ "esc down enter enter back back", "Mainmenu", false, 0.5f, 1 },
		{ "esc down enter enter back back back", "", false, 0.5f, -2 },
		{ "esc back", "", false, 0.5f, -2 },
		{ "esc down down enter", "Quitmenu", false, 0.5f, -2 },
		{ "esc down down enter n", "Mainmenu", false, 0.5f, 2 },
		{ "esc enter", "Episodemenu", false, 0.5f, 0 },
		{ "esc enter down enter", "Skillmenu", false, 0.5f, 2 },
		{ "esc enter enter back", "Episodemenu", false, 0.5f, 0 },
		{ "esc enter back", "Mainmenu", false, 0.5f, 0 },
	};
	for (const NavCase &c : cases)
	{
		// The selection lives in the descriptor and outlasts the menu object, so the definitions
		// are read again for each row; otherwise a row would start where the one before it left
		// off.
		Load({ TreeDefs });
		cl_run = false;
		snd_menuvolume = 0.5f;
		Keys(c.keys);
		EXPECT_EQ(CurrentMenuName(), c.menu) << c.keys;
		EXPECT_EQ(bool(cl_run), c.run) << c.keys;
		EXPECT_FLOAT_EQ(float(snd_menuvolume), c.volume) << c.keys;
		if (c.selected != -2)
		{
			EXPECT_EQ(Selected(), c.selected) << c.keys;
		}
		EXPECT_EQ(menuactive, *c.menu != 0 ? MENU_On : MENU_Off) << c.keys;
		M_ClearMenus();
	}
}

TEST_F(MenuInputTest, NewGameStartsTheChosenEpisodeAtTheChosenSkill)
{
	// Traced: New is chosen with the first enter, down and enter take episode 2, and the skill
	// menu opens at index 2, so one more down starts skill index 3 on E2M1.
	Keys("esc enter down enter down enter");
	EXPECT_EQ(CurrentMenuName(), "");
	EXPECT_EQ(menuactive, MENU_Off);
	EXPECT_TRUE(gameaction == ga_newgame || gameaction == ga_newgame2);
	EXPECT_EQ(gamestate, GS_HIDECONSOLE) << "the full console is put away for the game";
	EXPECT_STREQ(d_mapname.GetChars(), "E2M1");
	EXPECT_EQ(d_skill, 3) << "the default (middle) skill, then one down";
}

TEST_F(MenuInputTest, EscapeAtTheFullConsoleLeadsIntoANewGame)
{
	// At the title the full console is down and takes the keys first; its escape opens the main
	// menu, which then has the keys.
	ScopedStartedConsole started;
	ClearEvents();
	ConsoleState = c_down;
	PressGUIKey(GK_ESCAPE);
	EXPECT_EQ(CurrentMenuName(), "Mainmenu");
	// Three enters accept the preselected items: New, episode 1 and the middle skill, hence E1M1
	// and skill 2 below.
	Keys("enter enter enter");
	EXPECT_EQ(CurrentMenuName(), "");
	EXPECT_EQ(gameaction, ga_newgame);
	EXPECT_EQ(gamestate, GS_HIDECONSOLE);
	EXPECT_STREQ(d_mapname.GetChars(), "E1M1");
	EXPECT_EQ(d_skill, 2);
	ConsoleState = c_up;
}

TEST_F(MenuInputTest, ASkillThatMustBeConfirmedAsksFirst)
{
	// The skill menu opens at index 2, and two downs reach index 4, the one skill that SetUp marks
	// with MustConfirm.
	Keys("esc enter enter down down");
	ASSERT_EQ(CurrentMenuName(), "Skillmenu");
	EXPECT_EQ(Selected(), 4);
	Keys("enter");
	EXPECT_EQ(CurrentMenuName(), "MessageBoxMenu");
	Keys("n");
	EXPECT_EQ(CurrentMenuName(), "Skillmenu") << "no returns to the skill menu";
	EXPECT_EQ(gameaction, ga_nothing);
	Keys("enter y");
	EXPECT_EQ(CurrentMenuName(), "");
	EXPECT_NE(gameaction, ga_nothing);
	EXPECT_EQ(d_skill, 4);
	EXPECT_STREQ(d_mapname.GetChars(), "E1M1");
}

TEST_F(MenuInputTest, HeldDirectionRepeatsAfter14TicsThenEvery3)
{
	Keys("esc down enter");	// the options menu, first row
	ASSERT_EQ(CurrentMenuName(), "Optionsmenu");
	// Hold down: pressed once, never released.
	PostKey(EV_GUI_Event, EV_GUI_KeyDown, GK_DOWN);
	// The press itself acts at once and moves from row 0 past the static row 1 to row 2.
	EXPECT_EQ(Selected(), 2);
	// The count starts after the press: 13 tics change nothing, the 14th wraps the selection to 0,
	// two more change nothing and the third after it goes to 2 again.
	for (int i = 0; i < 13; ++i)
	{
		M_Ticker();
	}
	EXPECT_EQ(Selected(), 2);
	M_Ticker();
	EXPECT_EQ(Selected(), 0) << "the first repeat after 14 tics";
	M_Ticker();
	M_Ticker();
	EXPECT_EQ(Selected(), 0);
	M_Ticker();
	EXPECT_EQ(Selected(), 2) << "then every 3 tics";
	PostKey(EV_GUI_Event, EV_GUI_KeyUp, GK_DOWN);
	for (int i = 0; i < 20; ++i)
	{
		M_Ticker();
	}
	EXPECT_EQ(Selected(), 2) << "released keys stop repeating";

	// Enter never repeats.
	PostKey(EV_GUI_Event, EV_GUI_KeyDown, GK_RETURN);
	EXPECT_TRUE(cl_run);
	for (int i = 0; i < 30; ++i)
	{
		M_Ticker();
	}
	EXPECT_TRUE(cl_run);
}

TEST_F(MenuInputTest, WhatIsConsumedWhileAMenuIsOpen)
{
	event_t ev = {};
	ev.type = EV_KeyDown;
	ev.data1 = int16_t(KeyCode("a"));
	EXPECT_FALSE(M_Responder(&ev)) << "with no menu a plain key goes on to the game";
	Keys("esc");
	EXPECT_TRUE(M_Responder(&ev)) << "every key down is consumed while a menu is open";
	ev.type = EV_GUI_Event;
	ev.subtype = EV_GUI_KeyUp;
	ev.data1 = GK_DOWN;
	EXPECT_FALSE(M_Responder(&ev)) << "the release of a menu key is not consumed";
	// data1 is still GK_DOWN, so a repeat that was not swallowed would move the selection; the
	// second one below shows that it does not.
	ev.subtype = EV_GUI_KeyRepeat;
	EXPECT_TRUE(M_Responder(&ev)) << "the system's repeats are swallowed";
	int before = Selected();
	M_Responder(&ev);
	EXPECT_EQ(Selected(), before);

	// Controller buttons are menu keys, except while a key is being captured.
	ev = {};
	ev.type = EV_KeyDown;
	ev.data1 = int16_t(KeyCode("joy2"));
	ASSERT_GE(ev.data1, 0);
	// While a key is being captured the button is consumed, yet it must not act as Back, since the
	// player may be binding that button. The main menu therefore stays open.
	menuactive = MENU_WaitKey;
	EXPECT_TRUE(M_Responder(&ev));
	EXPECT_EQ(CurrentMenuName(), "Mainmenu");
	menuactive = MENU_On;
	ev.type = EV_KeyUp;
	M_Responder(&ev);
	ev.type = EV_KeyDown;
	EXPECT_TRUE(M_Responder(&ev));
	EXPECT_EQ(CurrentMenuName(), "") << "joy2 is Back";
}

// Each row: an event offered to the open menu, and whether the menus keep it from the game. A
// release goes on unless a menu takes it (or a key is being captured), so the game never keeps a
// key held that went up while a menu was open.
struct ReleaseCase
{
	const char *what;
	int type, subtype;
	const char *key;	// an engine key name for key events
	int gk;				// a GUI key code for GUI key events
	bool textEntry;		// the text entry menu, which takes keys untranslated, is open
	EMenuState state;
	bool consumed;
};

TEST_F(MenuInputTest, KeyReleasesReachTheGame)
{
	static const ReleaseCase cases[] = {
		{ "GUI release of a menu key", EV_GUI_Event, EV_GUI_KeyUp, nullptr, GK_DOWN, false, MENU_On, false },
		{ "GUI release of another key", EV_GUI_Event, EV_GUI_KeyUp, nullptr, 'x', false, MENU_On, false },
		{ "GUI release in text entry", EV_GUI_Event, EV_GUI_KeyUp, nullptr, 'x', true, MENU_On, true },
		{ "release of a controller menu key", EV_KeyUp, 0, "joy1", 0, false, MENU_On, false },
		{ "release of another key", EV_KeyUp, 0, "a", 0, false, MENU_On, false },
		{ "release while a key is captured", EV_KeyUp, 0, "a", 0, false, MENU_WaitKey, true },
		{ "press of another key", EV_KeyDown, 0, "a", 0, false, MENU_On, true },
	};
	for (const ReleaseCase &c : cases)
	{
		M_StartControlPanel(false);
		M_SetMenu(c.textEntry ? FName("TextEnterMenu") : NAME_Mainmenu);
		ASSERT_NE(DMenu::CurrentMenu, nullptr) << c.what;
		// Set after M_SetMenu, so that the state of the row is the one M_Responder finds and not
		// the one that opening the menu leaves behind.
		menuactive = c.state;
		event_t ev = {};
		ev.type = uint8_t(c.type);
		ev.subtype = uint8_t(c.subtype);
		ev.data1 = int16_t(c.key != nullptr ? KeyCode(c.key) : c.gk);
		EXPECT_EQ(M_Responder(&ev), c.consumed) << c.what;
		M_ClearMenus();
	}
}

// Hands a GUI mouse event straight to M_Responder, past the event queue, with the position in
// data1 and data2. The result is dropped, as the callers look at the menus afterwards.
void Mouse(int subtype, int x, int y)
{
	event_t ev = {};
	ev.type = EV_GUI_Event;
	ev.subtype = uint8_t(subtype);
	ev.data1 = int16_t(x);
	ev.data2 = int16_t(y);
	M_Responder(&ev);
}

TEST_F(MenuInputTest, TheBackButtonInTheBottomRightClosesTheMenu)
{
	gameinfo.MenuBackButton = "BACKBTN";
	TexMan.Init();
	// The picture is 4 wide and 2 high; flush with the corner of a 320 by 200 screen it covers x
	// 316 to 319 and y 198 to 199, so the point 318, 199 lies on it.
	TexMan.AddTexture(NewSolidTexture("BACKBTN", TEXUSE_Patch, 4, 2));
	m_show_backbutton = 3;
	Keys("esc down enter");
	ASSERT_EQ(CurrentMenuName(), "Optionsmenu");
	Mouse(EV_GUI_MouseMove, 318, 199);
	EXPECT_TRUE(DMenu::CurrentMenu->backbuttonSelected);
	// A tenth of 65536 in whole numbers is 6553, so ten tics reach 65530, just short of full, and
	// the eleventh goes over it.
	for (int i = 0; i < 10; ++i)
	{
		M_Ticker();
	}
	EXPECT_LT(BackbuttonAlpha, 65536);
	M_Ticker();
	EXPECT_GE(BackbuttonAlpha, 65536) << "motion shows the button, a tenth more each tic";
	Mouse(EV_GUI_LButtonDown, 318, 199);
	EXPECT_EQ(CurrentMenuName(), "Optionsmenu") << "the press only captures";
	Mouse(EV_GUI_LButtonUp, 318, 199);
	EXPECT_EQ(CurrentMenuName(), "Mainmenu");
	Mouse(EV_GUI_LButtonDown, 2, 2);
	Mouse(EV_GUI_LButtonUp, 2, 2);
	EXPECT_EQ(CurrentMenuName(), "Mainmenu") << "the top left corner has no button";
	m_show_backbutton = 0;
	gameinfo.MenuBackButton = "";
}

TEST_F(MenuInputTest, WithoutMouseUseClicksNeitherOpenNorReachMenus)
{
	m_use_mouse = 0;
	Mouse(EV_GUI_LButtonDown, 10, 10);
	EXPECT_EQ(CurrentMenuName(), "");
	m_use_mouse = 1;
	Mouse(EV_GUI_LButtonDown, 10, 10);
	EXPECT_EQ(CurrentMenuName(), "Mainmenu") << "a click opens the main menu";
	Mouse(EV_GUI_LButtonUp, 10, 10);
	m_use_mouse = 0;
	// The items sit at y 50, 66 and 82, so y 70 belongs to the second one; a move that arrived
	// there could change the selection to 1.
	Mouse(EV_GUI_MouseMove, 150, 70);
	EXPECT_EQ(Selected(), 0) << "moves are swallowed";
	m_use_mouse = 1;
}

TEST_F(MenuInputTest, DisabledMenusDoNotOpen)
{
	M_EnableMenu(false);
	Keys("esc");
	EXPECT_EQ(CurrentMenuName(), "");
	M_EnableMenu(true);
	Keys("esc");
	EXPECT_EQ(CurrentMenuName(), "Mainmenu");
}

TEST_F(MenuInputTest, UnknownMenusLeaveTheGameUnpausedAndSaySo)
{
	ScopedStartedConsole started;
	std::string out = RunConsole("openmenu nosuchmenu");
	EXPECT_NE(out.find("Attempting to open menu of unknown type 'nosuchmenu'"), std::string::npos) << out;
	// An opening that fails must not leave menuactive on with no menu behind it, as there would be
	// nothing to close.
	EXPECT_EQ(menuactive, MENU_Off);
	EXPECT_EQ(DMenu::CurrentMenu, nullptr);

	out = RunConsole("openmenu");
	EXPECT_NE(out.find("Usage: openmenu \"menu_name\""), std::string::npos) << out;
	EXPECT_EQ(menuactive, MENU_Off);

	// Opened over a menu, the unknown name keeps the menu that is open.
	Keys("esc");
	out = RunConsole("openmenu nosuchmenu");
	EXPECT_EQ(CurrentMenuName(), "Mainmenu");
	EXPECT_EQ(menuactive, MENU_On);
}

TEST_F(MenuInputTest, MenuCommandsOpenTheirMenus)
{
	ScopedStartedConsole started;
	RunConsole("menu_options");
	EXPECT_EQ(CurrentMenuName(), "Optionsmenu");
	RunConsole("closemenu");
	EXPECT_EQ(CurrentMenuName(), "");
	EXPECT_EQ(menuactive, MENU_Off);
	RunConsole("openmenu SoundOptions");
	EXPECT_EQ(CurrentMenuName(), "SoundOptions");
	RunConsole("menu_main");
	EXPECT_EQ(CurrentMenuName(), "Mainmenu") << "a command opens its menu over the one that is open";
	EXPECT_EQ(DMenu::CurrentMenu->parentMenu != nullptr, true);
	M_ClearMenus();
	RunConsole("openmenu MessageBoxMenu");
	EXPECT_EQ(CurrentMenuName(), "MessageBoxMenu") << "a menu class opens by its name";
	M_ClearMenus();
	RunConsole("menu_save");
	EXPECT_EQ(CurrentMenuName(), "MessageBoxMenu") << "saving without a game shows the refusal";
	M_ClearMenus();
	RunConsole("menu_quit");
	EXPECT_EQ(CurrentMenuName(), "Quitmenu");
	// Opened by a command, the quit menu has no menu under it, so n ends with none open; in the
	// key table above the same answer returns to the main menu.
	Keys("n");
	EXPECT_EQ(CurrentMenuName(), "");
	RunConsole("menu_endgame");
	EXPECT_EQ(CurrentMenuName(), "") << "no game to end";
}

TEST_F(MenuInputTest, MenuClassesOpenedByNameWithoutADescriptorHoldUp)
{
	static const char *classes[] = {
		"Menu", "ListMenu", "OptionMenu", "GameplayMenu", "CompatibilityMenu", "MessageBoxMenu",
		"TextEnterMenu", "QuitMenu", "EndGameMenu", "QuickSaveMenu", "QuickLoadMenu",
	};
	ScopedStartedConsole started;
	for (const char *cls : classes)
	{
		RunConsole(std::string("openmenu ") + cls);
		ASSERT_NE(DMenu::CurrentMenu, nullptr) << cls;
		EXPECT_STRCASEEQ(CurrentMenuName().c_str(), cls);
		DMenu::CurrentMenu->Drawer();
		DMenu::CurrentMenu->Ticker();
		DMenu::CurrentMenu->MenuEvent(MenuKeyDown, false);
		DMenu::CurrentMenu->MouseEvent(MouseClick, 100, 100);
		PostKey(EV_GUI_Event, EV_GUI_Char, 'x');
		PressGUIKey(GK_ESCAPE);
		if (DMenu::CurrentMenu != nullptr)
		{
			DMenu::CurrentMenu->MenuEvent(MenuKeyBack, false);
		}
		if (strcmp(cls, "MessageBoxMenu") == 0)
		{
			// A question with no menu under it has no one to answer to; closemenu takes it away.
			EXPECT_NE(DMenu::CurrentMenu, nullptr);
		}
		else
		{
			EXPECT_EQ(DMenu::CurrentMenu, nullptr) << cls << " closes with back";
		}
		RunConsole("closemenu");
		EXPECT_EQ(DMenu::CurrentMenu, nullptr);
	}
}

// The menu core's sounds, by the lump each plays, for what the user does: opening, backing out of
// a submenu, closing the last menu, resizing the view (also at the end of the range), and the back
// button. They play without a source and without attenuation, at the menu volume.
TEST_F(MenuInputTest, MenuSoundsSayWhatHappened)
{
	// SNDINFO ties the four menu sounds to lumps, and each lump starts with its own name and a
	// dot, so that a recorded sample tells by its first bytes which lump it came from.
	const std::vector<ArchiveEntry> sounds = {
		{ "SNDINFO", "menu/activate dsact\nmenu/backup dsbackup\nmenu/clear dsclear\nmenu/change dschange\n" },
		{ "DSACT", "DSACT..........." }, { "DSBACKUP", "DSBACKUP........" },
		{ "DSCLEAR", "DSCLEAR........." }, { "DSCHANGE", "DSCHANGE........" },
	};
	Load({ TreeDefs }, "", sounds);
	CaptureConsole([] { S_ParseSndInfo(false); });
	gameinfo.MenuBackButton = "BACKBTN";
	TexMan.Init();
	TexMan.AddTexture(NewSolidTexture("BACKBTN", TEXUSE_Patch, 4, 2));
	m_show_backbutton = 3;
	ScopedStartedConsole started;
	const struct
	{
		std::function<void()> act;
		// The lumps expected, in order. Leaving a submenu gives DSBACKUP and closing the last menu
		// DSCLEAR, whether by key or by back button; moving and entering add nothing here.
		std::vector<std::string> played;
	} cases[] = {
		{ [&] { Keys("esc"); }, { "DSACT" } },
		{ [&] { Keys("esc down enter back"); }, { "DSACT", "DSBACKUP" } },
		{ [&] { Keys("esc down enter back back"); }, { "DSACT", "DSBACKUP", "DSCLEAR" } },
		{ [&] { screenblocks = 11; RunConsole("sizedown"); }, { "DSCHANGE" } },
		{ [&] { screenblocks = 10; RunConsole("sizedown"); }, { "DSCHANGE" } },
		{ [&] { screenblocks = 12; RunConsole("sizeup"); }, { "DSCHANGE" } },
		{ [&] { Keys("esc down enter"); Mouse(EV_GUI_LButtonDown, 318, 199); Mouse(EV_GUI_LButtonUp, 318, 199); },
			{ "DSACT", "DSBACKUP" } },
		{ [&] { Keys("esc"); Mouse(EV_GUI_LButtonDown, 318, 199); Mouse(EV_GUI_LButtonUp, 318, 199); },
			{ "DSACT", "DSCLEAR" } },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
	{
		RecordingOutput out;
		snd_menuvolume = 0.5f;
		cases[i].act();
		std::vector<std::string> played;
		for (const RecordedCall &call : out.calls)
		{
			// Both calls are let through so that a menu sound started with a position is seen and
			// fails the check below, instead of being passed over.
			if (call.op == "StartSound3D" || call.op == "StartSound")
			{
				for (const RecordedSample &sample : out.samples)
				{
					// The text before the first dot is the lump's name: DSACT followed by dots
					// gives DSACT.
					if (sample.id == call.sample) played.push_back(sample.firstBytes.substr(0, sample.firstBytes.find('.')));
				}
				EXPECT_EQ(call.op, "StartSound") << "case " << i << ": a menu sound has no place";
				EXPECT_FLOAT_EQ(call.volume, 0.5f) << "case " << i;
			}
		}
		EXPECT_EQ(played, cases[i].played) << "case " << i;
		M_ClearMenus();
	}
	EXPECT_EQ(*screenblocks, 12);
	screenblocks = 10;
	m_show_backbutton = 0;
	gameinfo.MenuBackButton = "";
	S_ClearSoundData();
}

TEST_F(MenuInputTest, SizeCommandsKeepTheViewSizeInRange)
{
	ScopedStartedConsole started;
	screenblocks = 10;
	RunConsole("sizedown");
	EXPECT_EQ(*screenblocks, 10);
	RunConsole("sizeup");
	EXPECT_EQ(*screenblocks, 11);
	screenblocks = 10;
}

TEST_F(MenuInputTest, ToggleMessagesFlipsAndSays)
{
	ScopedStartedConsole started;
	Load({ TreeDefs }, "MSGOFF = \"quiet now\";\nMSGON = \"talking again\";\n");
	show_messages = true;
	std::string out = RunConsole("togglemessages");
	EXPECT_FALSE(show_messages);
	EXPECT_NE(out.find("quiet now"), std::string::npos) << out;
	out = RunConsole("togglemessages");
	EXPECT_TRUE(show_messages);
	EXPECT_NE(out.find("talking again"), std::string::npos) << out;
}

TEST_F(MenuInputTest, OnlyTheCurrentMenuCanClose)
{
	// Options lies on top of its parent, the main menu. Closing the parent out of turn would leave
	// options pointing to a closed menu, so the call is refused with a message and the stack stays
	// as it was.
	Keys("esc down enter");
	DMenu *options = DMenu::CurrentMenu;
	DMenu *main = options->parentMenu;
	ASSERT_NE(main, nullptr);
	std::string out = CaptureConsole([&] { main->Close(); });
	EXPECT_NE(out.find("not the current menu"), std::string::npos) << out;
	EXPECT_EQ(DMenu::CurrentMenu, options);
	EXPECT_EQ(CurrentMenuName(), "Optionsmenu");
}

TEST_F(MenuInputTest, AMenuAndItsParentsSurviveACollection)
{
	Keys("esc down enter enter");
	// The test's screen is nobody's root; it must outlive the collection.
	GC::AddSoftRoot(screen->Get());
	GC::FullGC();
	GC::DelSoftRoot(screen->Get());
	ASSERT_EQ(CurrentMenuName(), "SoundOptions");
	// Going back uses the parent links, so both parents must have lived through the collection,
	// not just the current menu.
	Keys("back");
	EXPECT_EQ(CurrentMenuName(), "Optionsmenu");
	Keys("back");
	EXPECT_EQ(CurrentMenuName(), "Mainmenu");
}

}

// The menu dims the game in the tint a script gave the view, so opening it does not lift the tint.
TEST_F(MenuInputTest, TheMenuDimsInTheViewedPlayersTint)
{
	SetColorTestPalette();
	float savedAmount = dimamount;
	// With no dimming of its own the menu adds the player's tint alone, which makes the expected
	// colours exact.
	dimamount = 0.f;
	Keys("esc");
	ASSERT_EQ(CurrentMenuName(), "Mainmenu");
	gamestate = GS_LEVEL;
	player_t &me = players[consoleplayer];
	HeldObject<AActor> camera(static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew()));
	me.camera = camera.Get();
	// A corner far from the menu's items: only the dimming reaches it.
	auto corner = [&](float a, float r) {
		me.blendA = a;
		me.blendR = r;
		me.blendG = me.blendB = 0.f;
		// The canvas is filled with index 255 before each drawing, so a pixel that nothing has
		// touched reads 255. The pixel returned is the last one of a 320 by 200 picture; rows are
		// found by the pitch, which may exceed the width.
		screen->Get()->Clear(0, 0, 320, 200, 255, 0);
		M_Drawer();
		return screen->Get()->GetBuffer()[199 * screen->Get()->GetPitch() + 319];
	};
	EXPECT_EQ(corner(0.f, 0.f), 255) << "no tint and no dimming leave the game as it is";
	BYTE red = corner(1.f, 1.f);
	EXPECT_EQ(GPalette.Entries[red].GetRed(), 255) << "a full red tint covers the game";
	EXPECT_EQ(GPalette.Entries[red].GetGreen(), 0);
	EXPECT_EQ(corner(1.f, 7.f), red) << "a component above 1 counts as full";
	// The camera is taken away before the held actor goes out of scope, so the player keeps no
	// pointer to it.
	me.camera = nullptr;
	EXPECT_EQ(corner(1.f, 1.f), 255) << "without a camera there is no tint";
	me.blendA = me.blendR = 0.f;
	dimamount = savedAmount;
}

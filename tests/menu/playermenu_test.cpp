// The player set-up menu over two player classes: what it shows on opening, each setting changed
// by menu keys reaching the user information and the console variables, the name typed through the
// text entry, the colour sliders and sets, the turning preview, and the drawn menu. Then the
// preview on its own (classes cycling, the animation) and its backdrop.

#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "c_cvars.h"
#include "d_event.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_game.h"
#include "gi.h"
#include "info.h"
#include "menu.h"
#include "playermenu.h"
#include "r_translate.h"
#include "skins.h"
#include "sprites.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/menufixture.h"
#include "support/startedconsole.h"
#include "support/netcommands.h"
#include "support/texturefixture.h"
#include "teaminfo.h"
#include "textures.h"
#include "v_video.h"

using namespace testsupport;

// Runs the player menu against a small world built for each test: two actor classes, a MENUDEF,
// two teams and a captured command stream. A test opens the menu, sends key events to a chosen
// item, then reads the result back from the item, the console variable and players[0].userinfo.
// Assigning a variable in test code only queues a command, so commands->Run must follow before the
// user information is read or a menu is opened on it. The last tests build a preview item or a
// backdrop directly and step them by Ticker or gametic.
EXTERN_CVAR(String, name);
EXTERN_CVAR(Int, team);
EXTERN_CVAR(Color, color);
EXTERN_CVAR(Int, colorset);
EXTERN_CVAR(String, playerclass);
EXTERN_CVAR(String, gender);
EXTERN_CVAR(String, skin);
EXTERN_CVAR(Float, autoaim);
EXTERN_CVAR(Bool, neverswitchonpickup);
EXTERN_CVAR(Bool, cl_run);

namespace
{

// The two classes differ where the menu must tell them apart. The marine has colour sets numbered
// 1 and 4, so the list position and the set number cannot be confused: the third entry, after
// Custom, is set 4. Its See loop gives the preview two frames of 4 tics each. The cleric has no
// colour sets, refuses skins, names a portrait and declares only an endless Spawn state.
const char *const PlayerClassDefs = R"(
ACTOR MenuMarine : PlayerPawn
{
	Player.DisplayName "Marine"
	Player.ColorRange 112, 127
	Player.ColorSet 1, "Greens", 112, 127, 120
	Player.ColorSet 4, "Blues", 112, 127, 124
	States
	{
	Spawn:
		PLAY A -1
		Stop
	See:
		PLAY A 4
		PLAY B 4
		Loop
	}
}
ACTOR MenuCleric : PlayerPawn
{
	Player.DisplayName "Cleric"
	Player.Portrait "CLERPORT"
	+NOSKIN
	States
	{
	Spawn:
		PLAY B -1
		Stop
	}
}
)";

// The last word of a name box, display or slider, and the second string of a ValueText, is the
// action name by which the menu and the tests find the item. "OffOn" lists 1 as "Off" because the
// Switch row shows the opposite of its variable: neverswitchonpickup false reads "On". The
// sliders' 0 to 255 in steps of 16 are the bounds the colour tests count with.
const char *const PlayerMenuDef = R"(
	OptionValue "Gender" { 0, "Male" 1, "Female" 2, "Neutral" 3, "Other" }
	OptionValue "Autoaim" { 0, "Never" 1, "Very low" 2, "Low" 3, "Medium" 4, "High" 5, "Always" }
	OptionValue "OffOn" { 1, "Off" 0, "On" }
	OptionValue "OnOff" { 0, "Off" 1, "On" }
	ListMenu "PlayerMenu"
	{
		Class "PlayerMenu"
		Font "SMALLFNT"
		Linespacing 10
		Position 20, 30
		PlayerNameBox "Name", 0, "Playerbox"
		PlayerDisplay 220, 80, "20 00 00", "80 00 40", 1, "PlayerDisplay"
		ValueText "Team", "Team"
		ValueText "Colour", "Color"
		Slider "Red", "Red", 0, 255, 16
		Slider "Green", "Green", 0, 255, 16
		Slider "Blue", "Blue", 0, 255, 16
		ValueText "Class", "Class"
		ValueText "Skin", "Skin"
		ValueText "Gender", "Gender", "Gender"
		ValueText "Autoaim", "Autoaim", "Autoaim"
		ValueText "Switch", "Switch", "OffOn"
		ValueText "Run", "AlwaysRun", "OnOff"
	}
)";

// Fixture that replaces global game state and puts it back afterwards. SetUp saves what it
// overwrites before loading anything, and the helpers below assume that a menu opened by Open is
// the current one.
class PlayerMenuTest : public MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		savedGame = gameinfo.gametype;
		savedClasses = gameinfo.PlayerClasses;
		savedNoRandom = gameinfo.NoRandomPlayerClass;
		savedInfo = players[0].userinfo;
		consoleplayer = 0;
		std::vector<ArchiveEntry> extra = MenuFontLumps();
		extra.push_back({ "MENUDEF", PlayerMenuDef });
		// Four columns, each a single post of eight pixels, in palette colours 5 to 8. Both frames
		// share the picture, so the tests tell frames apart by their state and not by their look.
		std::string pic = BuildPatch(4, 8, 2, 8, { { { 0, std::string(8, '\x05') } }, { { 0, std::string(8, '\x06') } },
			{ { 0, std::string(8, '\x07') } }, { { 0, std::string(8, '\x08') } } });
		// Sprite lumps are only recognised between the S_START and S_END markers, so the two
		// frames have to stand inside them. The final 0 in each name is one picture for all
		// viewing angles.
		extra.push_back({ "S_START", "" });
		extra.push_back({ "PLAYA0", pic });
		extra.push_back({ "PLAYB0", pic });
		extra.push_back({ "S_END", "" });
		LoadedDefinitions defs = LoadDefinitions({ PlayerClassDefs }, "", extra);
		ASSERT_TRUE(defs.ok) << defs.error << defs.printed;
		gameinfo.gametype = GAME_Tolm;
		gameinfo.NoRandomPlayerClass = false;
		// The class list must be complete before SetupPlayerClasses reads it. The order fixes the
		// numbers used throughout: the marine is class 0 and the cleric class 1, while -1 is
		// random.
		gameinfo.PlayerClasses.Clear();
		gameinfo.PlayerClasses.Push(FName("MenuMarine"));
		gameinfo.PlayerClasses.Push(FName("MenuCleric"));
		// The steps depend on each other: the sprites are built from textures, so TexMan.Init
		// comes before R_InitSprites, and the menus are parsed last, when the classes and graphics
		// they refer to exist.
		CaptureConsole([] {
			SetupPlayerClasses();
			TexMan.Init();
			R_InitSprites();
			R_InitTranslationTables();
			ParseLoadedMenus();
		});
		// A team's number is its position here, Red 0 and Blue 1. The value 255 means no team.
		Teams.Clear();
		FTeam red, blue;
		red.m_Name = "Red";
		blue.m_Name = "Blue";
		Teams.Push(red);
		Teams.Push(blue);
		// The settings as command text would give them; the console is started first, so their
		// changes are sent, and the next tic's run of the commands fills the user information.
		started = new ScopedStartedConsole;
		commands = new FNetCommandCapture;
		// Starting from blank user information means that whatever the tests find there came
		// through the commands run at the end of SetUp.
		players[0].userinfo = userinfo_t();
		name = "Player";
		team = 255;
		playerclass = "Marine";
		colorset = -1;
		// Red 0x20, green 0x40 and blue 0x60 differ from each other, so a slider wired to the
		// wrong component shows up in the result. The colour set of -1 makes this custom colour
		// the one in force.
		color = 0x204060;
		gender = "male";
		autoaim = 35.f;
		skin = "base";
		neverswitchonpickup = false;
		savedRun = cl_run;
		cl_run = false;
		commands->Run(consoleplayer);
	}
	// Undoes SetUp roughly backwards. The command capture goes before the console it was created
	// after, and the menus are cleared before the teams, translations, sprites and classes they
	// show.
	void TearDown() override
	{
		cl_run = savedRun;
		delete commands;
		delete started;
		M_ClearMenus();
		Teams.Clear();
		R_DeinitTranslationTables();
		R_DeinitSpriteData();
		InitSpriteList();
		PlayerClasses.Clear();
		players[0].userinfo = savedInfo;
		gameinfo.gametype = savedGame;
		gameinfo.PlayerClasses = savedClasses;
		gameinfo.NoRandomPlayerClass = savedNoRandom;
		MenuTest::TearDown();
	}
	// Gives null when the current menu is not a DPlayerMenu, which is why the tests assert on the
	// result before using it.
	DPlayerMenu *Open()
	{
		M_StartControlPanel(false);
		M_SetMenu(NAME_Playermenu);
		return dynamic_cast<DPlayerMenu *>(DMenu::CurrentMenu);
	}
	// Selects the item of an action and presses keys on it.
	void Press(DPlayerMenu *menu, FName item, std::vector<int> keys)
	{
		FListMenuDescriptor *d = menu->GetDescriptor();
		for (unsigned i = 0; i < d->items.Size(); ++i)
		{
			if (d->items[i]->GetAction(nullptr) == item)
			{
				d->selectedItem = int(i);
			}
		}
		for (int k : keys)
		{
			PressGUIKey(k);
		}
	}
	// Null if the item is not a value text; callers use the result without a check, so the action
	// must be one of the ValueText rows.
	FValueTextItem *Value(DPlayerMenu *menu, FName item)
	{
		return dynamic_cast<FValueTextItem *>(menu->GetItem(item));
	}
	int Selection(DPlayerMenu *menu, FName item)
	{
		// No item holds -9, so a GetValue that leaves v unwritten fails the comparison instead of
		// passing by chance. For a slider the answer is its value, for a value text the index of
		// the chosen entry.
		int v = -9;
		menu->GetItem(item)->GetValue(0, &v);
		return v;
	}
	FListMenuItemPlayerDisplay *Preview(DPlayerMenu *menu)
	{
		return dynamic_cast<FListMenuItemPlayerDisplay *>(menu->GetItem(NAME_Playerdisplay));
	}

	uint32_t savedGame = 0;
	TArray<FName> savedClasses;
	bool savedNoRandom = false;
	bool savedRun = false;
	userinfo_t savedInfo;
	ScopedStartedConsole *started = nullptr;
	FNetCommandCapture *commands = nullptr;
};

TEST_F(PlayerMenuTest, OpeningShowsThePlayersSettings)
{
	players[0].userinfo.Team = 1;
	team = 1;
	name = "Someone";
	commands->Run(consoleplayer);
	DPlayerMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	char buf[16];
	ASSERT_TRUE(menu->GetItem(NAME_Playerbox)->GetString(0, buf, 15));
	EXPECT_STREQ(buf, "Someone");

	FValueTextItem *teamItem = Value(menu, NAME_Team);
	ASSERT_EQ(teamItem->Count(), 3u);
	EXPECT_STREQ(teamItem->Text(0), "None");
	EXPECT_STREQ(teamItem->Text(2), "Blue");
	// "None" takes entry 0, so team 1 is entry 2.
	EXPECT_EQ(Selection(menu, NAME_Team), 2);

	FValueTextItem *colour = Value(menu, NAME_Color);
	ASSERT_EQ(colour->Count(), 3u);
	EXPECT_STREQ(colour->Text(0), "Custom");
	EXPECT_STREQ(colour->Text(1), "Greens");
	EXPECT_EQ(Selection(menu, NAME_Color), 0);
	EXPECT_TRUE(menu->GetItem(NAME_Red)->enabled) << "custom colour: the sliders are on";
	EXPECT_EQ(Selection(menu, NAME_Green), 0x40);

	FValueTextItem *cls = Value(menu, NAME_Class);
	ASSERT_EQ(cls->Count(), 3u);
	EXPECT_STREQ(cls->Text(0), "Random");
	EXPECT_STREQ(cls->Text(1), "Marine");
	// "Random" takes entry 0 and shifts the classes by one: class 0, the marine, is entry 1.
	EXPECT_EQ(Selection(menu, NAME_Class), 1);
	EXPECT_GE(Value(menu, NAME_Skin)->Count(), 1u);

	FListMenuItemPlayerDisplay *preview = Preview(menu);
	ASSERT_NE(preview, nullptr);
	EXPECT_EQ(preview->GetClassNum(), 0);
	EXPECT_EQ(preview->GetPlayerClass(), &PlayerClasses[0]);
}

TEST_F(PlayerMenuTest, WithoutRandomTheClassSelectionIsTheClassNumber)
{
	gameinfo.NoRandomPlayerClass = true;
	// Each row: the player's class number and the class item's selection.
	static const struct { int pclass, selection; } cases[] = { { 0, 0 }, { 1, 1 }, { -1, 0 } };
	for (const auto &c : cases)
	{
		// Written straight into the user information, without a command, because the menu reads
		// the class number from there when it opens. With no Random entry, -1 has nothing to
		// select and falls back to entry 0. The menu is cleared after each row so that the next
		// Open starts from the new number.
		players[0].userinfo.PlayerClass = c.pclass;
		DPlayerMenu *menu = Open();
		ASSERT_NE(menu, nullptr);
		EXPECT_EQ(Value(menu, NAME_Class)->Count(), 2u) << "no Random";
		EXPECT_EQ(Selection(menu, NAME_Class), c.selection) << "class " << c.pclass;
		M_ClearMenus();
	}
}

TEST_F(PlayerMenuTest, ChoosingRandomShowsTheBaseSkinAndCyclesThePreview)
{
	DPlayerMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	Press(menu, NAME_Class, { GK_LEFT });
	EXPECT_EQ(players[0].userinfo.GetPlayerClassNum(), -1);
	EXPECT_STREQ(*playerclass, "Random");
	FValueTextItem *skin = Value(menu, NAME_Skin);
	ASSERT_EQ(skin->Count(), 1u);
	EXPECT_STREQ(skin->Text(0), "Base");
	FListMenuItemPlayerDisplay *preview = Preview(menu);
	EXPECT_EQ(preview->GetClassNum(), -1);
	FPlayerClass *first = preview->GetPlayerClass();
	// Seven tics allow exactly one change. With only two classes a second change would bring the
	// first one back and the comparison would fail.
	for (int i = 0; i < 7; ++i)
	{
		preview->Ticker();
	}
	EXPECT_NE(preview->GetPlayerClass(), first) << "a new class every 7 tics";

	// From Random at entry 0, two steps right pass the marine and land on the cleric at entry 2,
	// which is class 1.
	Press(menu, NAME_Class, { GK_RIGHT, GK_RIGHT });
	EXPECT_STREQ(*playerclass, "Cleric");
	EXPECT_EQ(players[0].userinfo.GetPlayerClassNum(), 1);
	EXPECT_STREQ(Value(menu, NAME_Skin)->Text(0), "Base") << "a class without skins";
}

TEST_F(PlayerMenuTest, ATypedNameReachesTheNameCommandEscaped)
{
	name = "";
	DPlayerMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	Press(menu, NAME_Playerbox, { GK_RETURN });
	ASSERT_EQ(CurrentMenuName(), "TextEnterMenu");
	// The quote and the backslash are the characters that would end or alter a quoted string in
	// command text, so they survive only if the menu escapes them. Characters arrive as
	// EV_GUI_Char events, and the Return afterwards accepts the entry.
	for (char c : std::string("A\"b\\c"))
	{
		PostKey(EV_GUI_Event, EV_GUI_Char, c);
	}
	PressGUIKey(GK_RETURN);
	EXPECT_STREQ(*name, "A\"b\\c");
	commands->Run(consoleplayer);
	EXPECT_STREQ(players[0].userinfo.GetName(), "A\"b\\c");
}

TEST_F(PlayerMenuTest, ChoosingASkinSendsIt)
{
	// A skin the marine may wear, after the classes' own ones.
	FPlayerSkin extra = skins[0];
	strcpy(extra.name, "Shiny");
	skins.Push(extra);
	numskins = skins.Size();
	int shiny = int(numskins) - 1;
	PlayerClasses[0].Skins.Push(shiny);
	DPlayerMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	FValueTextItem *skinItem = Value(menu, NAME_Skin);
	ASSERT_GE(skinItem->Count(), 1u);
	unsigned last = skinItem->Count() - 1;
	EXPECT_STREQ(skinItem->Text(last), "Shiny");
	// Left from the base skin at the top wraps round to the last entry, the new skin.
	Press(menu, NAME_Skin, { GK_LEFT });
	EXPECT_STREQ(*skin, "Shiny");
	EXPECT_EQ(players[0].userinfo.GetSkin(), shiny);
	EXPECT_EQ(Preview(menu)->GetSkin(), shiny);

	// The cleric wears no skins: the list is "Base" and choosing does nothing.
	Press(menu, NAME_Class, { GK_RIGHT });
	EXPECT_STREQ(*playerclass, "Cleric");
	Press(menu, NAME_Skin, { GK_RIGHT });
	EXPECT_STREQ(*skin, "Shiny") << "unchanged";
}

TEST_F(PlayerMenuTest, ColourSetsTurnTheSlidersOffAndCustomOn)
{
	DPlayerMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	// The entries are Custom, Greens and Blues, so three steps right give set 1, set 4 and then
	// wrap to Custom, which is stored as -1.
	Press(menu, NAME_Color, { GK_RIGHT });
	EXPECT_EQ(players[0].userinfo.GetColorSet(), 1);
	EXPECT_EQ(*colorset, 1);
	EXPECT_FALSE(menu->GetItem(NAME_Red)->enabled);
	Press(menu, NAME_Color, { GK_RIGHT });
	EXPECT_EQ(*colorset, 4);
	Press(menu, NAME_Color, { GK_RIGHT });
	EXPECT_EQ(*colorset, -1) << "Custom";
	EXPECT_TRUE(menu->GetItem(NAME_Blue)->enabled);

	// Two steps of 16 take red from 0x20 to 0x40, leaving green and blue alone.
	Press(menu, NAME_Red, { GK_RIGHT, GK_RIGHT });
	EXPECT_EQ(players[0].userinfo.GetColor(), 0x404060u);
	EXPECT_EQ(int(color) & 0xFFFFFF, 0x404060);
	// Blue starts at 0x60, which is 96, so six steps of 16 reach 0 and the seventh has to stay
	// there rather than borrow from green.
	Press(menu, NAME_Blue, { GK_LEFT, GK_LEFT, GK_LEFT, GK_LEFT, GK_LEFT, GK_LEFT, GK_LEFT });
	EXPECT_EQ(int(color) & 0xFFFFFF, 0x404000) << "not below the minimum";
}

// A MENUDEF may give the colour sliders any range; each row: the slider's bounds and step, the key,
// and the colour that must result from the player's 20 40 60.
struct WideSliderCase { int min, max, step, key; uint32_t color; };
// Red starts at 32. In the first row 32 + 300 = 332 must become 255, and in the second 32 - 100 =
// -68 must become 0; packed unclamped, either would spill into other bits of the colour. The third
// row is the ordinary case, 32 + 16 = 48 or 0x30.
static const WideSliderCase wideSliderCases[] = {
	{ 0, 1000, 300, GK_RIGHT, 0xFF4060 },
	{ -100, 255, 100, GK_LEFT, 0x004060 },
	{ 0, 255, 16, GK_RIGHT, 0x304060 },
};

TEST_F(PlayerMenuTest, ColourSlidersPastAByteKeepTheOtherComponents)
{
	for (const WideSliderCase &c : wideSliderCases)
	{
		color = 0x204060;
		colorset = -1;
		commands->Run(consoleplayer);
		DPlayerMenu *menu = Open();
		ASSERT_NE(menu, nullptr);
		FListMenuDescriptor *d = menu->GetDescriptor();
		for (unsigned i = 0; i < d->items.Size(); ++i)
		{
			if (d->items[i]->GetAction(nullptr) == NAME_Red)
			{
				FListMenuItem *old = d->items[i];
				// The replacement keeps the place and the action name, so both the menu and Press
				// still find it as the red slider. It does not know the player's colour, so its
				// value is set to the player's red by hand. The array holds plain pointers, hence
				// the delete of the old item.
				d->items[i] = new FSliderItem(old->GetX(), old->GetY(), 10, "Red", SmallFont, CR_RED, NAME_Red,
					c.min, c.max, c.step);
				d->items[i]->SetValue(0, 0x20);
				delete old;
			}
		}
		Press(menu, NAME_Red, { c.key });
		EXPECT_EQ(players[0].userinfo.GetColor() & 0xFFFFFFu, c.color) << c.min << ".." << c.max;
		EXPECT_EQ(uint32_t(int(color)) & 0xFFFFFFu, c.color) << c.min << ".." << c.max;
		M_ClearMenus();
	}
}

TEST_F(PlayerMenuTest, TheOtherSettingsReachTheirVariables)
{
	DPlayerMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	Press(menu, NAME_Team, { GK_RIGHT });
	EXPECT_EQ(*team, 0);
	Press(menu, NAME_Team, { GK_LEFT });
	EXPECT_EQ(*team, 255);
	Press(menu, NAME_Gender, { GK_RIGHT });
	EXPECT_STREQ(*gender, "female");
	Press(menu, NAME_Gender, { GK_RIGHT, GK_RIGHT });
	EXPECT_STREQ(*gender, "other");
	autoaim = 2;
	// The variable was changed behind the open menu, whose row still shows the value from SetUp.
	// Init reads the settings again; without it Right would step from the old entry.
	menu->Init(nullptr, menu->GetDescriptor());
	Press(menu, NAME_Autoaim, { GK_RIGHT });
	EXPECT_FLOAT_EQ(*autoaim, 3.f);
	neverswitchonpickup = false;
	// Return advances the row just as Right does. The row goes from "On" to "Off", which for this
	// reversed list stores true.
	Press(menu, NAME_Switch, { GK_RETURN });
	EXPECT_TRUE(*neverswitchonpickup);
	Press(menu, NAME_AlwaysRun, { GK_RIGHT });
	EXPECT_TRUE(*cl_run);
}

TEST_F(PlayerMenuTest, SpaceTurnsThePreview)
{
	DPlayerMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	// The space is sent as a character event, not as a key press. Each one switches between 0 and
	// 8, and the menu hands its rotation on to the preview.
	PostKey(EV_GUI_Event, EV_GUI_Char, ' ');
	EXPECT_EQ(menu->GetRotation(), 8);
	EXPECT_EQ(Preview(menu)->GetRotation(), 8);
	PostKey(EV_GUI_Event, EV_GUI_Char, ' ');
	EXPECT_EQ(Preview(menu)->GetRotation(), 0);
}

TEST_F(PlayerMenuTest, TheSliderTrackStartsAfterGreen)
{
	DPlayerMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	FListMenuItem *red = menu->GetItem(NAME_Red);
	// All three tracks begin after the width of "Green" plus 8, whatever their own label, so that
	// they line up. A press at 48 of 96 units gives 48 * 255 / 96 = 127.5, cut to 127.
	int left = red->GetX() + SmallFont->StringWidth("Green") + 8;
	// Each row: the x of a press and the value that results (0 to 255 over 96 units).
	static const struct { int dx, value; } presses[] = { { 0, 0 }, { 48, 127 }, { 96, 255 } };
	for (const auto &p : presses)
	{
		EXPECT_TRUE(red->MouseEvent(MouseClick, left + p.dx, red->GetY()));
		int v = -1;
		red->GetValue(0, &v);
		EXPECT_EQ(v, p.value) << p.dx;
		// Ends the drag, so that the next row is a fresh press.
		red->MouseEvent(MouseRelease, left + p.dx, red->GetY());
	}
	red->SetValue(0, 7);
	EXPECT_TRUE(red->MouseEvent(MouseClick, left - 1, red->GetY())) << "outside the track: used";
	int v = -1;
	red->GetValue(0, &v);
	EXPECT_EQ(v, 7) << "without effect";
}

TEST_F(PlayerMenuTest, TheMenuIsDrawn)
{
	// The backdrop moves with gametic, so the tic is fixed before anything is drawn; the golden
	// frame matches only at this tic.
	gametic = 5;
	DPlayerMenu *menu = Open();
	ASSERT_NE(menu, nullptr);
	screen->Get()->Clear(0, 0, 320, 200, 0, 0);
	menu->Drawer();
	ExpectGoldenFrame(screen->Get(), "playermenu");
	gametic = 0;
}

TEST_F(PlayerMenuTest, TheConsoleOpensTheMenu)
{
	RunConsole("menu_player");
	EXPECT_NE(dynamic_cast<DPlayerMenu *>(DMenu::CurrentMenu), nullptr);
}

// The preview alone.
TEST_F(PlayerMenuTest, ThePreviewAnimatesAndKeepsItsFrame)
{
	FListMenuDescriptor desc;
	// Not part of any menu, so only the calls below move it: Ticker steps the class or the frame,
	// and SetValue changes one property.
	FListMenuItemPlayerDisplay preview(&desc, 0, 0, 0, 0, false, NAME_None);
	EXPECT_EQ(preview.GetClassNum(), -1);
	preview.Ticker();
	// Cycling steps on from class 0 before showing anything, hence class 1 first.
	EXPECT_EQ(preview.GetPlayerClass(), &PlayerClasses[1]) << "a new item cycles from its first tick";

	// Each row: a key, a value and the answer.
	static const struct { int key, value; bool answer; } keys[] = {
		{ PD_Rotation, 8, true }, { PD_Skin, 0, false }, { PD_Mode, 1, true }, { PD_Class, 0, false },
		{ 0x10006, 0, false },
	};
	for (const auto &k : keys)
	{
		EXPECT_EQ(preview.SetValue(k.key, k.value), k.answer) << std::hex << k.key;
	}
	EXPECT_EQ(preview.GetClassNum(), 0);
	FState *see = preview.GetPlayerState();
	ASSERT_NE(see, nullptr);
	for (int i = 0; i < 4; ++i)
	{
		preview.Ticker();
	}
	EXPECT_EQ(preview.GetPlayerState(), see->GetNextState()) << "4 tics, then the next frame";
	preview.SetValue(PD_Class, 0);
	EXPECT_EQ(preview.GetPlayerState(), see) << "forced: from the start";

	// Setting the same class without force keeps the frame: the class selection menu's way.
	preview.Ticker();
	preview.Ticker();
	preview.Ticker();
	preview.Ticker();
	FState *second = preview.GetPlayerState();
	// Stands in for a row of the class selection menu. With PD_Mode 0 the drawer takes the class
	// from the selected row, here the final argument 0, which is the class already shown, so the
	// animation must not restart.
	desc.items.Push(new FListMenuItemText(0, 0, 10, 'a', "x", SmallFont, CR_RED, CR_RED, NAME_Episodemenu, 0));
	desc.selectedItem = 0;
	preview.SetValue(PD_Mode, 0);
	preview.Drawer(false);
	EXPECT_EQ(preview.GetPlayerState(), second);

	// A state that lasts for ever stops the animation.
	preview.SetValue(PD_Class, 1);
	FState *spawn = preview.GetPlayerState();
	for (int i = 0; i < 20; ++i)
	{
		preview.Ticker();
	}
	EXPECT_EQ(preview.GetPlayerState(), spawn);

	// The class was 1, and the next of two wraps to 0 without waiting for a tick.
	preview.SetValue(PD_Class, -1);
	EXPECT_EQ(preview.GetPlayerClass(), &PlayerClasses[0]) << "random: the next class at once";
}

// A portrait replaces the backdrop and sprite unless the item refuses portraits. The portrait is
// looked up as a menu graphic first, so a wall texture of the same name does not stand in for it.
TEST_F(PlayerMenuTest, APortraitShowsAloneUnlessRefused)
{
	// The two textures share a name but not a colour, so the pixel read below tells which one was
	// found: 40 is the graphic and 50 the wall texture.
	TexMan.AddTexture(NewSolidTexture("CLERPORT", TEXUSE_Wall, 8, 8, 50));
	TexMan.AddTexture(NewSolidTexture("CLERPORT", TEXUSE_Graphic, 8, 8, 40));
	FListMenuDescriptor desc;
	// Each row: the no-portrait flag and whether the portrait's colour is at the item's place.
	static const struct { bool noPortrait; bool portrait; } cases[] = { { false, true }, { true, false } };
	for (const auto &c : cases)
	{
		FListMenuItemPlayerDisplay preview(&desc, 10, 10, 0, 0, c.noPortrait, NAME_None);
		preview.SetValue(PD_Mode, 1);
		preview.SetValue(PD_Class, 1);
		screen->Get()->Clear(0, 0, 320, 200, 0, 0);
		preview.Drawer(false);
		// Rows are pitch bytes apart, which may be more than the screen's width. The item is at
		// 10, 10 and the portrait is 8 by 8, so 12, 12 falls inside it and 30, 30 outside, where a
		// backdrop drawn as well would show.
		const BYTE *px = screen->Get()->GetBuffer();
		int pitch = screen->Get()->GetPitch();
		if (c.portrait)
		{
			EXPECT_EQ(px[12 * pitch + 12], 40);
			EXPECT_EQ(px[30 * pitch + 30], 0) << "nothing beyond the portrait";
		}
		else
		{
			EXPECT_NE(px[12 * pitch + 12], 40);
			EXPECT_NE(px[12 * pitch + 12], 50);
		}
	}
}

TEST(BackdropTexture, RendersOncePerTic)
{
	FBackdropTexture backdrop;
	EXPECT_EQ(backdrop.GetWidth(), 144);
	EXPECT_EQ(backdrop.GetHeight(), 160);
	for (int which = 0; which < 2; ++which)
	{
		const BYTE *p = FBackdropTexture::Pattern(which);
		for (int i = 0; i < 32 * 32; ++i)
		{
			// Each pattern is 32 by 32 values, and each value must stay below 32.
			ASSERT_LT(p[i], 32) << which << " " << i;
		}
	}
	EXPECT_EQ(FBackdropTexture::Pattern(0)[1], 9);
	EXPECT_EQ(FBackdropTexture::Pattern(1)[11], 21);

	int saved = gametic;
	gametic = 10;
	EXPECT_TRUE(backdrop.CheckModified());
	// Copied, because later calls render into the texture's own buffer and a kept pointer would
	// compare the image with itself.
	std::vector<BYTE> first(backdrop.GetPixels(), backdrop.GetPixels() + 144 * 160);
	EXPECT_FALSE(backdrop.CheckModified());
	const FTexture::Span *spans = nullptr;
	const BYTE *col = backdrop.GetColumn(500, &spans);
	// Pixels are stored column by column, 160 bytes each, so the last of the 144 columns begins at
	// 143 * 160. The span list covers the full height and ends with a span of length 0.
	EXPECT_EQ(col, backdrop.GetPixels() + 143 * 160) << "clamped to the last column";
	EXPECT_EQ(spans[0].TopOffset, 0);
	EXPECT_EQ(spans[0].Length, 160);
	EXPECT_EQ(spans[1].Length, 0);
	EXPECT_EQ(memcmp(first.data(), backdrop.GetPixels(), first.size()), 0) << "the same tic, the same image";
	gametic = 11;
	EXPECT_NE(memcmp(first.data(), backdrop.GetPixels(), first.size()), 0) << "the next tic moves on";

	// Two backdrops rendered at the same tics agree: the animation depends on nothing else.
	FBackdropTexture other;
	// Each rendering builds on the one before, so the second backdrop must also be rendered at tic
	// 10 and then 11. The first one is not asked for pixels at 10 again; at 11, its last rendered
	// tic, it returns the image it has.
	gametic = 10;
	other.GetPixels();
	gametic = 11;
	EXPECT_EQ(memcmp(other.GetPixels(), backdrop.GetPixels(), first.size()), 0);
	gametic = saved;
}

}

// The savegame browser over a folder of saves that the game's own save code wrote: what it lists
// and how, damaged and foreign files, loading and saving through the menus, deleting, the
// quick-save slot, and the list's keys.

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/canvas2d.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/fightscene.h"
#include "support/fontlumps.h"
#include "support/levelsetup.h"
#include "support/mapinfo.h"
#include "support/menufixture.h"
#include "support/playlevel.h"
#include "support/pngfile.h"
#include "support/startedconsole.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_event.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "g_game.h"
#include "g_level.h"
#include "g_playerstarts.h"
#include "g_save.h"
#include "gstrings.h"
#include "g_snapshot.h"
#include "menu.h"
#include "r_translate.h"
#include "v_text.h"
#include "v_video.h"
#include "w_wad.h"

using namespace testsupport;

EXTERN_CVAR(String, save_dir);

namespace
{

const char *const BrowserMenus =
	"ListMenu \"LoadGameMenu\"\n{\n\tClass \"LoadMenu\"\n}\n"
	"ListMenu \"SaveGameMenu\"\n{\n\tClass \"SaveMenu\"\n}\n";

bool FileExists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// What f printed, with the message of a recoverable error it raised after "ERROR: ".
std::string RunCaptured(const std::function<void()> &f)
{
	std::string error;
	std::string out = CaptureConsole([&] {
		try
		{
			f();
		}
		catch (CRecoverableError &e)
		{
			error = e.GetMessage() != nullptr ? e.GetMessage() : "?";
		}
	});
	return error.empty() ? out : out + "ERROR: " + error;
}

// The list as "title[flags]" entries: o an old or unloadable file, m missing wads, n the
// new-save entry.
std::string Listing()
{
	std::string out;
	for (FSaveGameNode *node : DLoadSaveMenu::SaveGames)
	{
		if (!out.empty()) out += ", ";
		out += node->title;
		if (node->oldVersion) out += "[o]";
		if (node->missingWads) out += "[m]";
		if (node->noDelete) out += "[n]";
	}
	return out;
}

}

// A running game with the browser's menus and fonts in its lump directory, and an empty
// savegame folder.
class LoadSaveMenuTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		PClass::StaticInit();
		SetColorTestPalette();
		ResetMapInfoState();
		game = std::make_unique<GameLevel>(ResourcesPath(), FightActors, "FightPlayer", FightNatives);
		ASSERT_TRUE(game->ok) << game->error;
		R_InitTranslationTables();

		std::vector<ArchiveEntry> menu = { { "TEXTCOLO", EngineResource("textcolo.txt") },
			{ "X11R6RGB", EngineResource("x11r6rgb.txt") }, { "MENUDEF", BrowserMenus },
			{ "LANGUAGE", EngineResource("language.menus") }, { "LANGUAGE", EngineResource("language.savegames") } };
		for (const ArchiveEntry &e : MenuFontLumps()) menu.push_back(e);
		ASSERT_EQ(game->Setup({ BuildWad(menu), TwoRooms(0, 128).Wad("MAP01") }), "") << game->output;
		// The screen comes after the level: the node builder draws the console while a screen exists.
		screenHolder = std::make_unique<ScopedScreen>(320, 200);
		// New games and loads run the collector, which must leave the test's screen alone.
		screenHolder->Get()->ObjectFlags |= OF_Fixed;
		V_SetCleanScales(320, 200);
		V_InitFontColors();
		ParseLoadedMenus();

		save_dir = saves.Path().c_str();
		gamestate = GS_LEVEL;
		std::string out = RunCaptured([] {
			G_DeferedInitNew("MAP01");
			G_DoNewGame();
		});
		ASSERT_NE(players[0].mo, nullptr) << out;
		players[0].cheatFlags |= CF_GODMODE;
		usergame = true;
		ClearSaveGames();
		DLoadSaveMenu::LastSaved = DLoadSaveMenu::LastAccessed = -1;
		quickSavePending = false;
	}

	void TearDown() override
	{
		M_ClearMenus();
		ClearSaveGames();
		quickSavePending = false;
		DeinitMenus();
		V_ClearFonts();
		G_ClearSnapshots();
		game.reset();
		R_DeinitTranslationTables();
		ResetMapInfoState();
		save_dir = "";
		gamestate = GS_STARTUP;
		gameaction = ga_nothing;
		usergame = false;
		sendsave = false;
		GStrings.LoadStrings(false);
		screenHolder.reset();
	}

	// Writes a save through the game flow, as the game ticker does for a manual save.
	std::string Save(const std::string &name, const char *title, bool manual = true)
	{
		std::string path = saves.Join(name);
		std::string out = RunCaptured([&] { G_DoSaveGame(manual, FString(path.c_str()), title); });
		EXPECT_TRUE(FileExists(path)) << out;
		return path;
	}

	static void Tics(int n)
	{
		for (int i = 0; i < n; ++i)
		{
			memset(&players[0].cmd, 0, sizeof(players[0].cmd));
			P_Ticker();
		}
	}

	DLoadSaveMenu *Browser()
	{
		return dynamic_cast<DLoadSaveMenu *>(DMenu::CurrentMenu);
	}

	std::unique_ptr<ScopedScreen> screenHolder;
	std::unique_ptr<GameLevel> game;
	TempDir saves;
};

// The folder holds two good saves, one of a later version, a damaged one, one of another game,
// one of the oldest format and a file that is no savegame: the good ones and the later one are
// listed by title, the ones that cannot be loaded after them, the rest not at all.
TEST_F(LoadSaveMenuTest, TheFolderIsListedWithWhatCanBeLoaded)
{
	std::string base = Save("save0.wbk", "Zed base");
	Save("save1.wbk", "Alpha");
	std::string good = ReadWholeFile(base);
	std::vector<PNGFileChunk> chunks = SplitPNG(good);
	WriteWholeFile(saves.Join("later.wbk"), JoinPNG(WithPNGText(chunks, "Mirsk Save Version", "MIRSKSAVE99999")));
	WriteWholeFile(saves.Join("other.wbk"), JoinPNG(WithPNGText(chunks, "Game WAD", "otheriwad.wad")));
	WriteWholeFile(saves.Join("cut.wbk"), good.substr(0, good.size() / 2));
	WriteWholeFile(saves.Join("notes.wbk"), "just some text that is long enough to read\n");
	std::string oldest(16, '\0');
	oldest.replace(0, 13, "Very old save");
	oldest.append(8, '\0');
	oldest += std::string("MIRSKSAVE") + std::string(7, '\0');
	WriteWholeFile(saves.Join("ancient.wbk"), oldest);
	WriteWholeFile(saves.Join("other.txt"), good);

	ClearSaveGames();
	DLoadSaveMenu::ReadSaveStrings();
	EXPECT_EQ(Listing(), "Alpha, Zed base, Zed base, Very old save[o], cut.wbk[o]");
	const FString later = saves.Join("later.wbk").c_str();
	EXPECT_TRUE(DLoadSaveMenu::SaveGames[1]->fileName == later || DLoadSaveMenu::SaveGames[2]->fileName == later);
	EXPECT_EQ(quickSaveSlot, nullptr);
}

// The picture and comment of a save are read into bounds: an endless comment is cut, a picture
// that claims a huge size is not decoded, and a save without its texts still shows.
TEST_F(LoadSaveMenuTest, PreviewsAreBoundedAndChecked)
{
	std::string path = Save("save0.wbk", "Good");
	std::vector<PNGFileChunk> chunks = SplitPNG(ReadWholeFile(path));
	std::vector<PNGFileChunk> wide = chunks;
	wide[0].data[0] = 0;	// IHDR width: 0x0000FFFF ... far wider than any save picture
	wide[0].data[1] = 0;
	wide[0].data[2] = 0x0F;
	wide[0].data[3] = 0xFF;
	wide[0].data[4] = 0;
	wide[0].data[5] = 0;
	wide[0].data[6] = 0;
	wide[0].data[7] = 1;
	struct Case
	{
		const char *name;
		std::vector<PNGFileChunk> chunks;
		size_t maxComment;
	};
	const Case cases[] = {
		{ "long", WithPNGText(chunks, "Comment", std::string(100000, 'x').c_str()), 1100 },
		{ "wide", wide, 400 },
		{ "bare", WithPNGText(WithPNGText(chunks, "Comment", nullptr), "Creation Time", nullptr), 0 },
	};
	for (const Case &c : cases)
	{
		WriteWholeFile(path, JoinPNG(c.chunks));
		M_ClearMenus();
		ClearSaveGames();
		RunConsole("menu_load");
		DLoadSaveMenu *menu = Browser();
		ASSERT_NE(menu, nullptr) << c.name;
		ASSERT_EQ(menu->selected, 0) << c.name;
		size_t text = 0;
		for (int i = 0; menu->commentLines != nullptr && menu->commentLines[i].Width >= 0; ++i)
		{
			text += menu->commentLines[i].Text.Len();
		}
		EXPECT_LE(text, c.maxComment) << c.name;
		if (strcmp(c.name, "wide") == 0)
		{
			EXPECT_EQ(menu->savePicture, nullptr);
		}
		menu->Drawer();
	}
}

// Loading through the menu opened by command text: the chosen save's game comes back.
TEST_F(LoadSaveMenuTest, ASaveIsLoadedThroughTheLoadMenu)
{
	Tics(10);
	int savedTime = level.time;
	std::string path = Save("save0.wbk", "Early");
	Tics(20);
	ASSERT_NE(level.time, savedTime);

	RunConsole("menu_load");
	ASSERT_NE(Browser(), nullptr);
	EXPECT_EQ(Listing(), "Early");
	PressGUIKey(GK_RETURN);
	EXPECT_EQ(DMenu::CurrentMenu, nullptr) << "all menus close";
	EXPECT_EQ(gameaction, ga_loadgamehidecon);
	EXPECT_EQ(std::string(savename.GetChars()), path);
	std::string out = RunCaptured([] { G_DoLoadGame(); });
	EXPECT_EQ(level.time, savedTime) << out;
	EXPECT_EQ(DLoadSaveMenu::LastAccessed, 0);
}

// Saving through the menu: a title typed on the new-save entry goes to the first free file name,
// the written save joins the list and becomes the quick-save slot.
TEST_F(LoadSaveMenuTest, ASaveIsWrittenThroughTheSaveMenu)
{
	Save("save0.wbk", "Taken");
	ClearSaveGames();
	RunConsole("menu_save");
	ASSERT_NE(Browser(), nullptr);
	EXPECT_EQ(Listing(), "<New Save Game>[n], Taken");
	EXPECT_EQ(Browser()->selected, 0);
	PressGUIKey(GK_RETURN);
	ASSERT_NE(dynamic_cast<DTextEnterMenu *>(DMenu::CurrentMenu), nullptr);
	for (const char *p = "Hall"; *p; ++p)
	{
		PostKey(EV_GUI_Event, EV_GUI_Char, *p);
	}
	PressGUIKey(GK_RETURN);
	EXPECT_EQ(DMenu::CurrentMenu, nullptr);
	ASSERT_TRUE(sendsave);
	EXPECT_EQ(std::string(savegamefile.GetChars()), saves.Join("save1.wbk"));
	EXPECT_STREQ(savedescription, "Hall");
	EXPECT_EQ(Listing(), "Taken") << "the new-save entry leaves with its menu";

	sendsave = false;
	RunCaptured([] { G_DoSaveGame(true, savegamefile, savedescription); });
	EXPECT_EQ(Listing(), "Hall, Taken");
	ASSERT_NE(quickSaveSlot, nullptr);
	EXPECT_STREQ(quickSaveSlot->title, "Hall");
	EXPECT_EQ(DLoadSaveMenu::LastSaved, 0);

	// Overwriting an entry keeps its file; the save menu starts on the last save written.
	RunConsole("menu_save");
	ASSERT_NE(Browser(), nullptr);
	EXPECT_EQ(Browser()->selected, 1);
	PressGUIKey(GK_RETURN);
	PostKey(EV_GUI_Event, EV_GUI_Char, '2');
	PressGUIKey(GK_RETURN);
	EXPECT_EQ(std::string(savegamefile.GetChars()), saves.Join("save1.wbk"));
	EXPECT_STREQ(savedescription, "Hall2");
	sendsave = false;
}

// The automatic save never becomes the quick-save slot; a manual one does when there is none,
// and a quick load without a slot makes the save loaded from the menu the slot.
TEST_F(LoadSaveMenuTest, TheQuickSaveSlotIsARealEntryOrNone)
{
	Save("auto0.wbk", "Autosave", false);
	EXPECT_EQ(quickSaveSlot, nullptr);
	ScopedStartedConsole started;
	RunConsole("quickload");
	EXPECT_TRUE(quickSavePending);
	EXPECT_EQ(quickSaveSlot, nullptr);
	ASSERT_NE(Browser(), nullptr);
	M_ClearMenus();
	EXPECT_FALSE(quickSavePending) << "closing the load menu without loading leaves no slot";

	RunConsole("quickload");
	PressGUIKey(GK_RETURN);
	ASSERT_NE(quickSaveSlot, nullptr);
	EXPECT_STREQ(quickSaveSlot->title, "Autosave");
	gameaction = ga_nothing;

	// Deleting the slot's entry leaves no slot behind.
	RunConsole("menu_load");
	ASSERT_NE(Browser(), nullptr);
	PressGUIKey(GK_DEL);
	ASSERT_NE(dynamic_cast<DMessageBoxMenu *>(DMenu::CurrentMenu), nullptr);
	PressGUIKey('y');
	EXPECT_EQ(quickSaveSlot, nullptr);
	EXPECT_EQ(Listing(), "");
	EXPECT_FALSE(FileExists(saves.Join("auto0.wbk")));
}

// Deleting removes the file and the entry and keeps the remembered positions on their saves.
TEST_F(LoadSaveMenuTest, DeletingASave)
{
	Save("save0.wbk", "A");
	Save("save1.wbk", "B");
	std::string c = Save("save2.wbk", "C");
	EXPECT_EQ(DLoadSaveMenu::LastSaved, 2);
	RunConsole("menu_save");
	DLoadSaveMenu *menu = Browser();
	ASSERT_NE(menu, nullptr);
	EXPECT_EQ(menu->selected, 3);
	PressGUIKey(GK_DEL);
	PressGUIKey('n');
	EXPECT_EQ(Listing(), "<New Save Game>[n], A, B, C");
	menu->MenuEvent(MenuKeyUp, false);
	menu->MenuEvent(MenuKeyUp, false);
	PressGUIKey(GK_BACKSPACE);
	PressGUIKey('y');
	EXPECT_EQ(Listing(), "<New Save Game>[n], B, C");
	EXPECT_EQ(DLoadSaveMenu::LastSaved, 1) << "still C";
	EXPECT_TRUE(FileExists(c));
	EXPECT_FALSE(FileExists(saves.Join("save0.wbk")));

	// The new-save entry cannot be deleted; backspace asks as delete does (it reaches the menu as
	// the clear key).
	PressGUIKey('N');
	EXPECT_EQ(menu->selected, 0);
	PressGUIKey(GK_DEL);
	PressGUIKey(GK_BACKSPACE);
	EXPECT_EQ(DMenu::CurrentMenu, menu);
	menu->MenuEvent(MenuKeyYes, false);
	EXPECT_EQ(Listing(), "<New Save Game>[n], B, C");
}

// A save that cannot be removed from disk stays listed, with a message, instead of coming back
// at the next start after the browser showed it gone.
TEST_F(LoadSaveMenuTest, AFailedDeleteKeepsTheEntry)
{
	Save("save0.wbk", "A");
	// A folder with a file in it: no one, not even the superuser, removes it with remove().
	FSaveGameNode *stuck = new FSaveGameNode;
	stuck->SetTitle("Stuck");
	saves.AddFile("stuck.wbk/inside", "x");
	stuck->fileName = saves.Join("stuck.wbk").c_str();
	stuck->oldVersion = true;
	DLoadSaveMenu::InsertSaveNode(stuck);
	RunConsole("menu_load");
	DLoadSaveMenu *menu = Browser();
	ASSERT_NE(menu, nullptr);
	ASSERT_EQ(Listing(), "A, Stuck[o]");
	menu->selected = 1;
	std::string out = CaptureConsole([&] { menu->MenuEvent(MenuKeyYes, false); });
	EXPECT_NE(out.find("Could not delete " + saves.Join("stuck.wbk") + ": "), std::string::npos) << out;
	EXPECT_EQ(Listing(), "A, Stuck[o]");
	EXPECT_EQ(menu->selected, 1);
	EXPECT_TRUE(FileExists(saves.Join("stuck.wbk/inside")));

	// A file already gone counts as deleted.
	remove(saves.Join("save0.wbk").c_str());
	menu->selected = 0;
	menu->MenuEvent(MenuKeyYes, false);
	EXPECT_EQ(Listing(), "Stuck[o]");
}

// The list's keys over entries without files: wrapping, paging, a list of one, equal titles.
TEST_F(LoadSaveMenuTest, ListKeys)
{
	const char *titles[] = { "k", "a", "c", "b", "e", "d", "g", "f", "h", "j", "i", "l", "m", "n", "o", "p", "q", "r",
		"s", "t", "u", "v", "w", "x", "y", "z" };
	for (const char *t : titles)
	{
		FSaveGameNode *node = new FSaveGameNode;
		node->SetTitle(t);
		DLoadSaveMenu::InsertSaveNode(node);
	}
	FSaveGameNode *twin = new FSaveGameNode;
	twin->SetTitle("A");
	EXPECT_EQ(DLoadSaveMenu::InsertSaveNode(twin), 0) << "the later of equal titles comes first";

	RunConsole("menu_load");
	DLoadSaveMenu *menu = Browser();
	ASSERT_NE(menu, nullptr);
	int count = int(DLoadSaveMenu::SaveGames.Size());
	int rows = menu->listRows;
	ASSERT_LT(rows, count);
	EXPECT_EQ(menu->selected, 0);
	// The pointer on the list box's last pixel row is below the last row shown: the entry under
	// the page is not picked; on the last row shown it is that row.
	menu->MouseEvent(MouseMove, menu->listLeft + 2, menu->listTop + menu->listHeight - 1);
	EXPECT_EQ(menu->selected, 0);
	menu->MouseEvent(MouseMove, menu->listLeft + 2, menu->listTop + menu->listHeight - 2);
	EXPECT_EQ(menu->selected, rows - 1);
	menu->selected = 0;
	EXPECT_TRUE(menu->MenuEvent(MenuKeyUp, false));
	EXPECT_EQ(menu->selected, count - 1) << "wraps to the end";
	EXPECT_EQ(menu->topItem, count - rows);
	EXPECT_TRUE(menu->MenuEvent(MenuKeyDown, false));
	EXPECT_EQ(menu->selected, 0);
	EXPECT_EQ(menu->topItem, 0);
	EXPECT_TRUE(menu->MenuEvent(MenuKeyPageUp, false));
	EXPECT_EQ(menu->topItem, count - rows) << "page up at the top wraps to the last page";
	EXPECT_TRUE(menu->MenuEvent(MenuKeyPageDown, false));
	EXPECT_EQ(menu->topItem, 0);
	EXPECT_EQ(menu->selected, 0);
	EXPECT_TRUE(menu->MenuEvent(MenuKeyPageDown, false));
	EXPECT_EQ(menu->topItem, std::min(rows, count - rows));
	EXPECT_EQ(menu->selected, menu->topItem);
	menu->Drawer();
	M_ClearMenus();

	ClearSaveGames();
	FSaveGameNode *one = new FSaveGameNode;
	one->SetTitle("only");
	DLoadSaveMenu::InsertSaveNode(one);
	RunConsole("menu_load");
	menu = Browser();
	ASSERT_NE(menu, nullptr);
	for (int key : { MenuKeyUp, MenuKeyDown, MenuKeyPageUp, MenuKeyPageDown })
	{
		EXPECT_TRUE(menu->MenuEvent(key, false));
		EXPECT_EQ(menu->selected, 0);
		EXPECT_EQ(menu->topItem, 0);
	}
	M_ClearMenus();

	// A list shorter than one page: paging either way stays on its one page.
	FSaveGameNode *second = new FSaveGameNode;
	second->SetTitle("second");
	DLoadSaveMenu::InsertSaveNode(second);
	RunConsole("menu_load");
	menu = Browser();
	ASSERT_NE(menu, nullptr);
	ASSERT_GT(menu->listRows, 2);
	for (int key : { MenuKeyPageUp, MenuKeyPageDown })
	{
		EXPECT_TRUE(menu->MenuEvent(key, false));
		EXPECT_EQ(menu->topItem, 0);
		EXPECT_EQ(menu->selected, 0);
	}
	menu->Drawer();
	M_ClearMenus();

	// An empty folder: the load menu's Enter does nothing; the save menu has its new-save entry.
	ClearSaveGames();
	RunConsole("menu_load");
	menu = Browser();
	ASSERT_NE(menu, nullptr);
	EXPECT_EQ(menu->selected, -1);
	EXPECT_FALSE(menu->MenuEvent(MenuKeyEnter, false));
	EXPECT_EQ(gameaction, ga_nothing);
	menu->Drawer();
	M_ClearMenus();
}

// The save menu of an empty folder is worked from the keyboard wherever the pointer rests: the
// pointer away from the rows leaves the new-save row selected, and with nothing selected Down or
// Enter take the first row; the pointer moving over a row selects it.
TEST_F(LoadSaveMenuTest, TheNewSaveRowIsReachedFromTheKeyboard)
{
	ClearSaveGames();
	RunConsole("menu_save");
	DLoadSaveMenu *menu = Browser();
	ASSERT_NE(menu, nullptr);
	ASSERT_EQ(DLoadSaveMenu::SaveGames.Size(), 1u);
	EXPECT_EQ(menu->selected, 0);
	menu->MouseEvent(MouseMove, 0, 0);
	EXPECT_EQ(menu->selected, 0) << "the pointer in the corner keeps the row";

	menu->selected = -1;
	EXPECT_TRUE(menu->MenuEvent(MenuKeyDown, false));
	EXPECT_EQ(menu->selected, 0) << "Down selects the only row";
	menu->selected = -1;
	EXPECT_TRUE(menu->MenuEvent(MenuKeyEnter, false));
	EXPECT_EQ(menu->selected, 0);
	EXPECT_NE(DMenu::CurrentMenu, menu) << "Enter opens the title entry";
	M_ClearMenus();

	RunConsole("menu_save");
	menu = Browser();
	ASSERT_NE(menu, nullptr);
	menu->selected = -1;
	menu->MouseEvent(MouseMove, menu->listLeft + 2, menu->listTop + 2);
	EXPECT_EQ(menu->selected, 0) << "the pointer over the row selects it";
	M_ClearMenus();
}

// A title typed to its full length stays whole in the entry; the save keeps 23 characters.
TEST_F(LoadSaveMenuTest, LongTitles)
{
	RunConsole("menu_save");
	PressGUIKey(GK_RETURN);
	for (int i = 0; i < 30; ++i)
	{
		PostKey(EV_GUI_Event, EV_GUI_Char, 'a' + i % 26);
	}
	DLoadSaveMenu *menu = dynamic_cast<DLoadSaveMenu *>(DMenu::CurrentMenu->parentMenu.Get());
	ASSERT_NE(menu, nullptr);
	EXPECT_EQ(strlen(menu->entryText), 24u);
	PressGUIKey(GK_RETURN);
	ASSERT_TRUE(sendsave);
	sendsave = false;
	EXPECT_EQ(strlen(savedescription), 23u);
}

// The browser's frame: the picture box saying there is no picture, the empty comment box, and the
// list with the selected row on its bar, an unloadable save and one whose files are missing in
// their own colours.
TEST_F(LoadSaveMenuTest, TheBrowserAsDrawn)
{
	struct Entry
	{
		const char *title;
		bool oldVersion, missingWads;
	};
	const Entry entries[] = { { "Hall", false, false }, { "Tower", false, true }, { "Old one", true, false } };
	for (const Entry &e : entries)
	{
		FSaveGameNode *node = new FSaveGameNode;
		node->SetTitle(e.title);
		node->oldVersion = e.oldVersion;
		node->missingWads = e.missingWads;
		DLoadSaveMenu::InsertSaveNode(node);
	}
	RunConsole("menu_load");
	DLoadSaveMenu *menu = Browser();
	ASSERT_NE(menu, nullptr);
	menu->MenuEvent(MenuKeyDown, false);
	DCanvas *canvas = screenHolder->Get();
	canvas->Clear(0, 0, canvas->GetWidth(), canvas->GetHeight(), 0, 0);
	menu->Drawer();
	ExpectGoldenFrame(canvas, "loadmenu");
}

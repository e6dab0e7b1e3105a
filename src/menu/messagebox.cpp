// Message boxes: a yes/no question or a notice in the middle of the screen, and the program's fixed
// confirmations (quit, end game, quick save, quick load) with their commands.

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "c_dispatch.h"
#include "d_event.h"
#include "d_main.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "name.h"
#include "g_game.h"
#include "g_save.h"
#include "gi.h"
#include "gstrings.h"
#include "i_system.h"
#include "menu.h"
#include "s_sound.h"
#include "templates.h"
#include "st_start.h"
#include "v_text.h"
#include "v_video.h"
#include "dobject.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"
#include "v_font.h"

// Puts a question or a notice in the middle of the screen and acts on the answer. M_StartMessage
// or a console command builds the box, gives it a parent and activates it; for a question, keys
// and mouse then meet in HandleResult, which the subclasses override to quit, end the game, save
// or load. Init breaks the text into lines once, and Drawer works from those while noting where
// the answers stand, so that MouseEvent can tell which one the pointer is on. The quick save and
// quick load boxes share quickSaveSlot, which they test again when the answer comes.
IMPLEMENT_CLASS(DMessageBoxMenu)
IMPLEMENT_CLASS(DQuitMenu)
IMPLEMENT_CLASS(DEndGameMenu)
IMPLEMENT_CLASS(DQuickSaveMenu)
IMPLEMENT_CLASS(DQuickLoadMenu)

// A language string, empty when the table lacks it.
static const char *LanguageText(const char *key)
{
	const char *text = GStrings[key];
	return text != nullptr ? text : "";
}

// Puts arg where the text has its first %s, and turns %% into %. Language strings come from
// add-ons, so they are never handed to a printf family function as the format.
static FString SubstituteText(const char *text, const char *arg)
{
	FString out;
	// After the first %s a later one is copied as it stands, and arg itself is not scanned: "Load
	// %s? 100%%" with the title "50%s" gives "Load 50%s? 100%".
	bool used = false;
	for (const char *p = text; *p != 0; ++p)
	{
		if (p[0] == '%' && p[1] == '%')
		{
			out += '%';
			++p;
		}
		else if (p[0] == '%' && p[1] == 's' && !used)
		{
			out += arg;
			used = true;
			++p;
		}
		else
		{
			out += *p;
		}
	}
	return out;
}

// INT_MIN in mouseY means that Drawer has not placed the answers yet, so MouseEvent finds none
// under the pointer. The right edge follows the longer translated answer: a width of 24 gives 194
// in the box's 320 by 200 space.
DMessageBoxMenu::DMessageBoxMenu(DMenu *parent, const char *message, int messagemode, bool playsound, FName act)
	: DMenu(parent), messageLines(nullptr), messageMode(0), selection(0), mouseLeft(140), mouseY(INT_MIN),
	  action(act)
{
	int w1 = SmallFont != nullptr ? SmallFont->StringWidth(LanguageText("TXT_YES")) : 0;
	int w2 = SmallFont != nullptr ? SmallFont->StringWidth(LanguageText("TXT_NO")) : 0;
	mouseRight = 170 + MAX(w1, w2);
	Init(parent, message, messagemode, playsound);
}

// The subclasses run this a second time from their own constructors, once their text is put
// together, so lines from an earlier call are freed first. A message starting with $ is a language
// key, and a null one leaves the box without text.
void DMessageBoxMenu::Init(DMenu *parent, const char *message, int messagemode, bool playsound)
{
	SetParent(parent);
	if (messageLines != nullptr)
	{
		V_FreeBrokenLines(messageLines);
		messageLines = nullptr;
	}
	if (message != nullptr)
	{
		if (*message == '$')
		{
			message = GStrings(message + 1);
		}
		if (SmallFont != nullptr)
		{
			// Wrapping at 300 units lets a full line, centred on 160, run from 10 to 310.
			messageLines = V_BreakLines(SmallFont, 300, message);
		}
	}
	messageMode = messagemode;
	if (playsound)
	{
		// The prompt takes over from whatever the menus were still saying.
		S_StopSound(CHAN_VOICE);
		M_MenuSound("menu/prompt");
	}
}

void DMessageBoxMenu::Destroy()
{
	if (messageLines != nullptr)
	{
		V_FreeBrokenLines(messageLines);
	}
	// Cleared so that a second Destroy would not free the same lines again.
	messageLines = nullptr;
	Super::Destroy();
}

// Meant to run after Close, because the choice of sound depends on whether a menu is still
// current.
void DMessageBoxMenu::CloseSound()
{
	M_MenuSound(DMenu::CurrentMenu != nullptr ? "menu/backup" : "menu/dismiss");
}

void DMessageBoxMenu::HandleResult(bool res)
{
	if (parentMenu == nullptr || messageMode != 0)
	{
		return;
	}
	if (action == NAME_None)
	{
		// The parent gets the answer while the box is still open. An option menu hands it on to
		// its selected row, which is how FOptionMenuItemSafeCommand receives its MenuKeyYes.
		parentMenu->MenuEvent(res ? MenuKeyYes : MenuKeyNo, false);
		Close();
	}
	else
	{
		// The box goes first, so that the menu named by action is not opened on top of it.
		Close();
		if (res)
		{
			M_SetMenu(action, -1);
		}
	}
	CloseSound();
}

void DMessageBoxMenu::Drawer()
{
	if (SmallFont == nullptr)
	{
		return;
	}
	int fontheight = SmallFont->GetHeight();
	int y = 100;
	if (messageLines != nullptr)
	{
		for (int i = 0; messageLines[i].Width >= 0; i++)
		{
			// Half a line is taken off for each line, which centres the block on 100: three lines
			// of height 8 start at 88 and end at 112, putting Yes at 120 and No at 129.
			y -= fontheight / 2;
		}
		for (int i = 0; messageLines[i].Width >= 0; i++)
		{
			screen->DrawText(SmallFont, CR_UNTRANSLATED, 160 - messageLines[i].Width / 2, y,
				messageLines[i].Text, DrawTag_Clean, true, DrawTag_End);
			y += fontheight;
		}
	}
	if (messageMode == 0)
	{
		y += fontheight;
		mouseY = y;
		screen->DrawText(SmallFont, selection == 0 ? OptionSettings.selectionColor : OptionSettings.labelColor,
			160, y, LanguageText("TXT_YES"), DrawTag_Clean, true, DrawTag_End);
		screen->DrawText(SmallFont, selection == 1 ? OptionSettings.selectionColor : OptionSettings.labelColor,
			160, y + fontheight + 1, LanguageText("TXT_NO"), DrawTag_Clean, true, DrawTag_End);
		// The cursor blinks, showing for 6 of 8 counts of MenuTime, and is left out while the
		// mouse has set selection to -1.
		if (selection >= 0 && (DMenu::MenuTime % 8) < 6 && ConFont != nullptr)
		{
			// Position and cell size are in real pixels here, so the box's units are converted by
			// hand. With y 120, height 8 and selection 1 the cursor sits 120 + 9 - 100 + 4 - 5 =
			// 28 units below the middle of the screen.
			screen->DrawText(ConFont, OptionSettings.selectionColor,
				screen->GetWidth() / 2 - 10 * CleanXfac,
				(y + (fontheight + 1) * selection - 100 + fontheight / 2 - 5) * CleanYfac + screen->GetHeight() / 2,
				"\xd",
				DrawTag_CellWidth, 8 * CleanXfac,
				DrawTag_CellHeight, 8 * CleanYfac,
				DrawTag_End);
		}
	}
}

bool DMessageBoxMenu::Responder(event_t *ev)
{
	if (ev->type == EV_GUI_Event && ev->subtype == EV_GUI_KeyDown)
	{
		if (messageMode == 0)
		{
			int ch = tolower(ev->data1);
			if (ch == 'n' || ch == ' ')
			{
				HandleResult(false);
				return true;
			}
			if (ch == 'y')
			{
				HandleResult(true);
				return true;
			}
			return false;
		}
		Close();
		return true;
	}
	if (ev->type == EV_KeyDown)
	{
		Close();
		return true;
	}
	return Super::Responder(ev);
}

bool DMessageBoxMenu::MenuEvent(int mkey, bool)
{
	if (messageMode == 0)
	{
		if (mkey == MenuKeyUp || mkey == MenuKeyDown)
		{
			M_MenuSound("menu/cursor");
			// From -1, left behind by the mouse, either arrow goes to Yes.
			selection = selection == 0 ? 1 : 0;
			return true;
		}
		if (mkey == MenuKeyEnter)
		{
			HandleResult(selection == 0);
			return true;
		}
		if (mkey == MenuKeyBack)
		{
			HandleResult(false);
			return true;
		}
		return false;
	}
	Close();
	CloseSound();
	return true;
}

bool DMessageBoxMenu::MouseEvent(int type, int x, int y)
{
	if (messageMode == 1)
	{
		if (type == MouseClick)
		{
			return MenuEvent(MenuKeyEnter, true);
		}
		return false;
	}
	if (screen == nullptr || SmallFont == nullptr)
	{
		return true;
	}
	int fh = SmallFont->GetHeight() + 1;
	// Undoes the clean scaling: on a screen 1280 wide with CleanXfac 4, pixel 680 becomes 40 / 4 +
	// 160 = 170.
	x = ((x - screen->GetWidth() / 2) / CleanXfac) + 160;
	y = ((y - screen->GetHeight() / 2) / CleanYfac) + 100;
	if (x >= mouseLeft && x <= mouseRight && mouseY != INT_MIN && y >= mouseY && y < mouseY + 2 * fh)
	{
		selection = y >= mouseY + fh ? 1 : 0;
	}
	else
	{
		selection = -1;
	}
	if (type == MouseRelease)
	{
		// A release beside the answers arrives here with selection -1, which MenuEvent takes as
		// No.
		return MenuEvent(MenuKeyEnter, true);
	}
	return true;
}

void M_StartMessage(const char *message, int messagemode, FName action)
{
	if (DMenu::CurrentMenu == nullptr)
	{
		// The panel is opened before the box is built, since the box takes the current menu as its
		// parent.
		M_StartControlPanel(menuactive == MENU_Off);
	}
	DMenu *newmenu = new DMessageBoxMenu(DMenu::CurrentMenu, message, messagemode, false, action);
	M_ActivateMenu(newmenu);
}

// ---------------------------------------------------------------------------------------------
// Quit.

// The game's quit message picked by the tic; a game without any asks plainly.
static FString QuitText()
{
	if (gameinfo.QuitMessages.Size() == 0)
	{
		return LanguageText("QUITMSG");
	}
	// The cast keeps the index in range whatever the sign of gametic: tic 37 with 15 messages
	// picks number 7.
	const FString &msg = gameinfo.QuitMessages[unsigned(gametic) % gameinfo.QuitMessages.Size()];
	// A message marked $* is a language string shown as it is, while one marked with $ alone gets
	// the DOSY line added below.
	if (msg[0] == '$' && msg[1] == '*')
	{
		return GStrings(msg.GetChars() + 2);
	}
	if (msg[0] == '$')
	{
		FString text = GStrings(msg.GetChars() + 1);
		text << "\n\n" << LanguageText("DOSY");
		return text;
	}
	return msg;
}

DQuitMenu::DQuitMenu(bool playsound)
	: DMessageBoxMenu(nullptr, nullptr, 0, false)
{
	FString text = QuitText();
	Init(nullptr, text, 0, playsound);
}

void DQuitMenu::HandleResult(bool res)
{
	if (res)
	{
		if (!netgame)
		{
			if (gameinfo.QuitSound.IsNotEmpty())
			{
				M_MenuSound(gameinfo.QuitSound);
				// The program ends right after this, so without the wait the sound would be cut
				// off.
				I_WaitVBL(105);
			}
		}
		// The way out of the quit command: a save asked for just before is finished first.
		ST_Entolm(D_FinishPendingOutput() ? EXIT_SUCCESS : EXIT_FAILURE);
	}
	else
	{
		Close();
		CloseSound();
	}
}

CCMD(menu_quit)
{
	M_StartControlPanel(true);
	DMenu *newmenu = new DQuitMenu(false);
	// The constructor ran Init with a null parent, so the parent has to be set afterwards, before
	// the box is activated.
	newmenu->SetParent(DMenu::CurrentMenu);
	M_ActivateMenu(newmenu);
}

// ---------------------------------------------------------------------------------------------
// End game.

DEndGameMenu::DEndGameMenu(bool playsound)
	: DMessageBoxMenu(nullptr, nullptr, 0, false)
{
	Init(nullptr, GStrings(netgame ? "NETEND" : "ENDGAME"), 0, playsound);
}

void DEndGameMenu::HandleResult(bool res)
{
	if (res)
	{
		// In a net game a Yes merely closes the menus; the title is started for a local game
		// alone.
		M_ClearMenus();
		if (!netgame)
		{
			D_StartTitle();
		}
	}
	else
	{
		Close();
		CloseSound();
	}
}

CCMD(menu_endgame)
{
	if (!usergame)
	{
		M_MenuSound("menu/invalid");
		return;
	}
	M_MenuSound("menu/activate");
	DMenu *newmenu = new DEndGameMenu(false);
	newmenu->SetParent(DMenu::CurrentMenu);
	M_ActivateMenu(newmenu);
}

// ---------------------------------------------------------------------------------------------
// Quick save and quick load.

static bool HaveQuickSlot()
{
	return quickSaveSlot != nullptr;
}

DQuickSaveMenu::DQuickSaveMenu(bool playsound)
	: DMessageBoxMenu(nullptr, nullptr, 0, false)
{
	FString text = SubstituteText(LanguageText("QSPROMPT"), HaveQuickSlot() ? quickSaveSlot->title : "");
	Init(nullptr, text, 0, playsound);
}

void DQuickSaveMenu::HandleResult(bool res)
{
	// The slot is tested again because the box can be built without one, its prompt then having an
	// empty title.
	if (res && HaveQuickSlot())
	{
		// Asked through the game flow like every other save, so that a save still waiting for its
		// tic is refused with a message instead of being overwritten by this one.
		G_SaveGame(quickSaveSlot->fileName.GetChars(), quickSaveSlot->title);
		M_MenuSound("menu/dismiss");
		M_ClearMenus();
	}
	else
	{
		Close();
		CloseSound();
	}
}

UNSAFE_CCMD(quicksave)
{
	// A dead player may still save in multiplayer, but not in a single player game.
	if (!usergame || (players[consoleplayer].health <= 0 && !multiplayer))
	{
		M_MenuSound("menu/invalid");
		return;
	}
	if (gamestate != GS_LEVEL)
	{
		return;
	}
	M_MenuSound("menu/activate");
	// With no slot chosen yet, the save menu opens in place of the question.
	if (!HaveQuickSlot())
	{
		M_StartControlPanel(false);
		M_SetMenu(NAME_Savegamemenu);
		return;
	}
	DMenu *newmenu = new DQuickSaveMenu(false);
	newmenu->SetParent(DMenu::CurrentMenu);
	M_ActivateMenu(newmenu);
}

DQuickLoadMenu::DQuickLoadMenu(bool playsound)
	: DMessageBoxMenu(nullptr, nullptr, 0, false)
{
	FString text = SubstituteText(LanguageText("QLPROMPT"), HaveQuickSlot() ? quickSaveSlot->title : "");
	Init(nullptr, text, 0, playsound);
}

void DQuickLoadMenu::HandleResult(bool res)
{
	if (res && HaveQuickSlot())
	{
		G_LoadGame(quickSaveSlot->fileName, false);
		M_MenuSound("menu/dismiss");
		M_ClearMenus();
	}
	else
	{
		Close();
		CloseSound();
	}
}

CCMD(quickload)
{
	M_StartControlPanel(true);
	if (netgame)
	{
		// Mode 1 makes this a notice, which closes on a key or click without giving an answer.
		M_StartMessage("$QLOADNET", 1);
		return;
	}
	if (!HaveQuickSlot())
	{
		M_StartControlPanel(false);
		// The next save loaded from the load menu becomes the quick-save slot.
		quickSavePending = true;
		M_SetMenu(NAME_Loadgamemenu);
		return;
	}
	DMenu *newmenu = new DQuickLoadMenu(false);
	newmenu->SetParent(DMenu::CurrentMenu);
	M_ActivateMenu(newmenu);
}

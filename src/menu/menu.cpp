// The menu stack: opening menus by name, closing them, turning input into menu keys with key
// repeat, the back button for mouse users, the menu sounds and the menu commands.

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "c_bind.h"
#include "c_console.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_event.h"
#include "d_main.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "name.h"
#include "g_game.h"
#include "g_level.h"
#include "gameconfigfile.h"
#include "gi.h"
#include "gstrings.h"
#include "i_input.h"
#include "menu.h"
#include "p_tick.h"
#include "r_main.h"
#include "s_sound.h"
#include "textures.h"
#include "v_video.h"
#include "actor.h"
#include "basictypes.h"
#include "d_net.h"
#include "palentry.h"
#include "printing.h"
#include "stringtable.h"

// Game messages in the notify area; the on and off messages themselves show either way.
CVAR(Bool, show_messages, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Float, mouse_sensitivity, 1.f, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(Float, snd_menuvolume, 0.6f, CVF_ARCHIVE);
// 0: the mouse does nothing in menus; 1: hovering selects; 2: clicks only.
CVAR(Int, m_use_mouse, 1, CVF_ARCHIVE | CVF_GLOBAL);
// Bit 0 right edge, bit 1 bottom edge; negative: no back button.
CVAR(Int, m_show_backbutton, 0, CVF_ARCHIVE | CVF_GLOBAL);

EXTERN_CVAR(Int, screenblocks);

// No menu is open at start.
EMenuState menuactive = MENU_Off;
// Checked only by M_Responder, where false stops Escape or a click from opening the main menu.
// Console commands go through OpenMenu and still work.
bool MenuEnabled = true;
// Filled in step by step by M_SetMenu as the player goes through the class, episode and skill
// menus, and read by StartChosenGame. The -1 values mean nothing is chosen yet, and they fail the
// range checks there.
FGameStartup GameStartupInfo = { nullptr, -1, -1 };
// Tics left before the back button starts to fade out. Mouse motion refills it and M_Ticker counts
// it down.
int BackbuttonTime;
// Opacity of the back button as a fixed-point number, where FRACUNIT is opaque and 0 keeps Drawer
// from drawing it.
int BackbuttonAlpha;

// The GUI subtypes of a mouse's back button and the GUI key code of a back key.
enum { GUI_BackButtonDown = 20, GUI_BackButtonUp = 21, GUI_LastMouseSubtype = 24, GK_BACK = 30 };
// A held direction repeats 14 tics after its press, then every 3 tics.
enum { KEY_REPEAT_DELAY = 14, KEY_REPEAT_RATE = 3 };

// Three arrays indexed by menu key: whether it is held, the tics until its next repeat, and
// whether it came from a controller. M_Responder fills them on a press and M_Ticker replays the
// event from them.
static FButtonStatus MenuButtons[NUM_MKEYS];
static int MenuButtonTickers[NUM_MKEYS];
static bool MenuButtonOrigin[NUM_MKEYS];

// Top of the menu stack. The menus below it are reached through parentMenu, and null means that no
// menu is open.
DMenu *DMenu::CurrentMenu;
// Counts tics even while no menu is open, because M_Ticker raises it before its early return.
int DMenu::MenuTime;

IMPLEMENT_POINTY_CLASS(DMenu)
	DECLARE_POINTER(parentMenu)
END_POINTERS

static void MarkCurrentMenu()
{
	// Marking the top menu is enough to keep the whole stack alive, since parentMenu is declared
	// as a pointer the collector follows.
	GC::Mark(DMenu::CurrentMenu);
}

void M_MenuSound(const char *name)
{
	S_Sound(CHAN_MENUUI, name, snd_menuvolume, ATTN_NONE);
}

// ---------------------------------------------------------------------------------------------
// The menu base.

DMenu::DMenu(DMenu *parent)
	: parentMenu(parent), mouseCapture(false), backbuttonSelected(false)
{
	GC::WriteBarrier(this, parent);
}

void DMenu::SetParent(DMenu *parent)
{
	parentMenu = parent;
	// The collector works in steps, so a pointer stored in an object it has already scanned must
	// be reported, or the parent could be freed while still in use.
	GC::WriteBarrier(this, parent);
}

// Handles the mouse for all menus: the back button is asked first, then the menu's own MouseEvent.
// It returns false on every path, even when the event was acted on, so a derived menu that wants
// to claim an event has to return true itself.
bool DMenu::Responder(event_t *ev)
{
	if (ev->type != EV_GUI_Event)
	{
		return false;
	}
	int x = ev->data1, y = ev->data2;
	if (ev->subtype == EV_GUI_LButtonDown)
	{
		bool res = MouseEventBack(MouseClick, x, y);
		if (res)
		{
			// The click belongs to the back button. A y of -1 lies above the screen, so MouseEvent
			// still runs but finds no item under the pointer.
			y = -1;
		}
		res |= MouseEvent(MouseClick, x, y);
		if (res)
		{
			// From here on this menu gets the motion and the release of the drag, even with
			// m_use_mouse at 2, where plain hovering is ignored.
			SetCapture();
		}
	}
	else if (ev->subtype == EV_GUI_MouseMove)
	{
		BackbuttonTime = 4 * TICRATE;	// four seconds after the last motion
		if (mouseCapture || m_use_mouse == 1)
		{
			if (MouseEventBack(MouseMove, x, y))
			{
				y = -1;
			}
			if (!(ObjectFlags & OF_EuthanizeMe))
			{
				MouseEvent(MouseMove, x, y);
			}
		}
	}
	else if (ev->subtype == EV_GUI_LButtonUp)
	{
		// A release counts only if the press was taken by this menu. Letting go of a button that
		// was pressed before the menu opened therefore activates nothing.
		if (mouseCapture)
		{
			// Done before the handlers run, because either of them may close this menu or open
			// another one.
			ReleaseCapture();
			if (MouseEventBack(MouseRelease, x, y))
			{
				y = -1;
			}
			// The back button may have closed this menu: the release is not its any more.
			if (!(ObjectFlags & OF_EuthanizeMe))
			{
				MouseEvent(MouseRelease, x, y);
			}
		}
	}
	return false;
}

bool DMenu::MenuEvent(int mkey, bool)
{
	if (mkey == MenuKeyBack)
	{
		Close();
		// CurrentMenu is static, so it can be read after Close has destroyed this object. If a
		// parent is left the sound is the one for going back a step, otherwise the one for leaving
		// the menus.
		M_MenuSound(DMenu::CurrentMenu != nullptr ? "menu/backup" : "menu/clear");
		return true;
	}
	return false;
}

void DMenu::Close()
{
	if (CurrentMenu != this)
	{
		// Only the top of the stack can go; anything else would orphan the menus above it.
		Printf("Cannot close menu %s: it is not the current menu\n", GetClass()->TypeName.GetChars());
		return;
	}
	DMenu *parent = parentMenu;
	// The parent takes over before Destroy runs, so CurrentMenu never points at a destroyed menu.
	CurrentMenu = parent;
	Destroy();
	if (CurrentMenu == nullptr)
	{
		// The last menu is gone. With CurrentMenu already null this destroys nothing more; it
		// refreshes the border and sets menuactive to MENU_Off.
		M_ClearMenus();
	}
	else
	{
		GC::WriteBarrier(CurrentMenu);
	}
}

bool DMenu::MouseEvent(int, int, int)
{
	// Reporting the event as used makes Responder capture the mouse on a click. Menus with items
	// override this.
	return true;
}

// The back button's texture and its top-left corner on the screen; null when there is none.
static FTexture *BackButton(int &x, int &y, int &w, int &h)
{
	if (m_show_backbutton < 0 || gameinfo.MenuBackButton.IsEmpty())
	{
		return nullptr;
	}
	FTextureID id = TexMan.CheckForTexture(gameinfo.MenuBackButton, TEXUSE_Any);
	FTexture *tex = id.isValid() ? TexMan[id] : nullptr;
	if (tex == nullptr || screen == nullptr)
	{
		return nullptr;
	}
	// The size is scaled by the same clean factors the drawing uses, so the clickable area matches
	// the picture. On a 640 pixel wide screen a button that comes out 40 wide starts at x 600 if
	// bit 0 is set, otherwise at 0. The four outputs are set only when a texture is returned.
	w = tex->GetScaledWidth() * CleanXfac;
	h = tex->GetScaledHeight() * CleanYfac;
	x = (m_show_backbutton & 1) ? screen->GetWidth() - w : 0;
	y = (m_show_backbutton & 2) ? screen->GetHeight() - h : 0;
	return tex;
}

// Tests the pointer against the back button and remembers the result for Drawer. A release over
// the button acts as the back key. True means that the event belongs to the button and the menu's
// items should not see it.
bool DMenu::MouseEventBack(int type, int x, int y)
{
	int bx, by, bw, bh;
	if (BackButton(bx, by, bw, bh) == nullptr)
	{
		return false;
	}
	x -= bx;
	y -= by;
	backbuttonSelected = x >= 0 && x < bw && y >= 0 && y < bh;
	if (backbuttonSelected && type == MouseRelease)
	{
		if (m_use_mouse == 2)
		{
			// In click-only mode no hover event follows to clear the highlight, so it is cleared
			// here. This has to come before MenuEvent, which may destroy the menu.
			backbuttonSelected = false;
		}
		MenuEvent(MenuKeyBack, true);
		// The event may have closed this menu; the answer stands.
		return true;
	}
	return backbuttonSelected;
}

void DMenu::SetCapture()
{
	// The flag pairs each system capture with one release, so repeated calls do no harm.
	if (!mouseCapture)
	{
		mouseCapture = true;
		I_SetMouseCapture();
	}
}

void DMenu::ReleaseCapture()
{
	if (mouseCapture)
	{
		mouseCapture = false;
		I_ReleaseMouseCapture();
	}
}

void DMenu::Ticker()
{
}

void DMenu::Drawer()
{
	// Derived menus may also be drawn while they are not on top; only the current menu shows the
	// button.
	if (this != CurrentMenu || BackbuttonAlpha <= 0 || m_use_mouse == 0)
	{
		return;
	}
	int bx, by, bw, bh;
	FTexture *tex = BackButton(bx, by, bw, bh);
	if (tex == nullptr)
	{
		return;
	}
	// In click-only mode the highlight shows only while the mouse button is held, since without
	// motion events the hover state would be stale.
	if (backbuttonSelected && (mouseCapture || m_use_mouse == 1))
	{
		screen->DrawTexture(tex, bx, by, DrawTag_CleanSize, true, DrawTag_ColorOverlay,
			int(0x28FFFFFF), DrawTag_End);
	}
	else
	{
		screen->DrawTexture(tex, bx, by, DrawTag_CleanSize, true, DrawTag_Alpha, BackbuttonAlpha,
			DrawTag_End);
	}
}

bool DMenu::DimAllowed()
{
	return true;
}

// A menu that returns false here, for example to read typed text, gets raw key presses and
// releases in its Responder instead of menu keys.
bool DMenu::TranslateKeyboardEvents()
{
	return true;
}

// ---------------------------------------------------------------------------------------------
// Opening and closing.

void M_StartControlPanel(bool makeSound)
{
	// With a menu already open there is nothing to start, so the sound, the held keys and the back
	// button's fade are left alone. OpenMenu then simply stacks its menu on top.
	if (DMenu::CurrentMenu != nullptr)
	{
		return;
	}
	ResetButtonStates();
	for (int i = 0; i < NUM_MKEYS; ++i)
	{
		// M_Ticker repeats a key for as long as it is marked as down, so presses left over from an
		// earlier menu are dropped.
		MenuButtons[i].ReleaseKey(0);
	}
	C_HideConsole();
	menuactive = MENU_On;
	// Before the sound, so the activation sound is not paused with the game.
	P_CheckTickerPaused();
	if (makeSound)
	{
		M_MenuSound("menu/activate");
	}
	BackbuttonTime = 0;
	BackbuttonAlpha = 0;
}

// Makes a menu the top of the stack. The caller must have set its parent to the old CurrentMenu
// first, through Init or SetParent, or the menus below would be lost.
void M_ActivateMenu(DMenu *menu)
{
	GC::AddRootMarker(GC::ROOT_CurrentMenu, MarkCurrentMenu);
	if (menuactive == MENU_Off)
	{
		menuactive = MENU_On;
	}
	if (DMenu::CurrentMenu != nullptr)
	{
		// The old menu will not see the mouse release any more, so it has to give up the capture
		// now.
		DMenu::CurrentMenu->ReleaseCapture();
	}
	DMenu::CurrentMenu = menu;
	GC::WriteBarrier(menu);
}

// Closes the whole stack at once, unlike DMenu::Close. Only the top menu is destroyed here; its
// parents are no longer reached by the root marker and are left to the collector.
void M_ClearMenus()
{
	if (DMenu::CurrentMenu != nullptr)
	{
		DMenu::CurrentMenu->Destroy();
		DMenu::CurrentMenu = nullptr;
	}
	V_SetBorderNeedRefresh();
	menuactive = MENU_Off;
}

void M_EnableMenu(bool on)
{
	MenuEnabled = on;
}

// Starts the game the new-game sequence chose. An episode or skill index that does not name an
// entry of its list (a menu opened by name, or a definition passing any number) falls back to the
// first episode and the default skill.
static void StartChosenGame()
{
	if (AllEpisodes.Size() == 0)
	{
		Printf("There is no episode to start.\n");
		return;
	}
	// The cast catches negative values too: -1 becomes the largest unsigned number and is
	// therefore past the end of any list.
	if (unsigned(GameStartupInfo.Episode) >= AllEpisodes.Size())
	{
		GameStartupInfo.Episode = 0;
	}
	if (unsigned(GameStartupInfo.Skill) >= AllSkills.Size())
	{
		GameStartupInfo.Skill = M_GetDefaultSkill();
	}
	G_DeferedInitNew(&GameStartupInfo);
	// From the full-screen console the new game is requested directly, along with the state that
	// hides the console.
	if (gamestate == GS_FULLCONSOLE)
	{
		gamestate = GS_HIDECONSOLE;
		gameaction = ga_newgame;
	}
	M_ClearMenus();
}

// Opens a menu by name or carries out a step of the new-game sequence. The switch first handles
// names with side effects; those that break go on to the menu definitions, then to a DMenu class
// of that name. The meaning of param depends on the name: player class, episode or skill, with -1
// passed by the console commands.
void M_SetMenu(FName menu, int param)
{
	switch (menu)
	{
	case NAME_Episodemenu:
		// A new pass through the sequence must not inherit the episode or skill of an earlier one
		// that was abandoned.
		GameStartupInfo.Skill = -1;
		GameStartupInfo.Episode = -1;
		if (param == -1000)
		{
			GameStartupInfo.PlayerClass = nullptr;
		}
		else if (param == -1)
		{
			GameStartupInfo.PlayerClass = "Random";
		}
		else if (unsigned(param) < PlayerClasses.Size())
		{
			GameStartupInfo.PlayerClass = GetPrintableDisplayName(PlayerClasses[param].Type);
		}
		else
		{
			GameStartupInfo.PlayerClass = nullptr;
		}
		break;

	case NAME_Skillmenu:
		// Stored first, because the same structure is handed to M_StartupSkillMenu.
		GameStartupInfo.Episode = param;
		M_StartupSkillMenu(&GameStartupInfo);
		break;

	case NAME_StartgameConfirm:
	{
		// The skill has to be kept now, since the StartgameConfirmed step ignores its param and
		// starts with whatever is stored here.
		GameStartupInfo.Skill = param;
		const char *msg = nullptr;
		if (unsigned(param) < AllSkills.Size() && AllSkills[param].MustConfirmText.IsNotEmpty())
		{
			msg = AllSkills[param].MustConfirmText;
		}
		M_StartMessage(msg != nullptr ? msg : "$NIGHTMARE", 0, NAME_StartgameConfirmed);
		return;
	}

	case NAME_Startgame:
		GameStartupInfo.Skill = param;
		StartChosenGame();
		return;

	case NAME_StartgameConfirmed:
		StartChosenGame();
		return;

	case NAME_Savegamemenu:
		// Saving needs a running level and a living player. In multiplayer the player's own death
		// does not prevent it.
		if (!usergame || (players[consoleplayer].health <= 0 && !multiplayer) || gamestate != GS_LEVEL)
		{
			M_StartMessage("$SAVEDEAD", 1);
			return;
		}
		break;

	default:
		break;
	}

	FMenuDescriptor **desc = MenuDescriptors.CheckKey(menu);
	if (desc != nullptr)
	{
		// Menus that make no sense in a net game carry a message that is shown in their place.
		// Demo playback is exempt.
		if ((*desc)->netgameMessage.IsNotEmpty() && netgame && !demoplayback)
		{
			M_StartMessage((*desc)->netgameMessage, 1);
			return;
		}
		// The type field alone decides which cast is made, so it must agree with the descriptor's
		// real class.
		if ((*desc)->type == MDESC_ListMenu)
		{
			FListMenuDescriptor *ld = static_cast<FListMenuDescriptor *>(*desc);
			// A negative index means no automatic choice, and the upper check keeps a bad
			// definition from reading past the items.
			if (ld->autoselect >= 0 && ld->autoselect < int(ld->items.Size()))
			{
				// A generated menu with one choice passes straight on to the next step.
				ld->items[ld->autoselect]->Activate();
				return;
			}
			const PClass *cls = ld->menuClass != nullptr ? ld->menuClass : RUNTIME_CLASS(DListMenu);
			DListMenu *newmenu = static_cast<DListMenu *>(cls->CreateNew());
			newmenu->Init(DMenu::CurrentMenu, ld);
			M_ActivateMenu(newmenu);
		}
		else
		{
			FOptionMenuDescriptor *od = static_cast<FOptionMenuDescriptor *>(*desc);
			const PClass *cls = od->menuClass != nullptr ? od->menuClass : RUNTIME_CLASS(DOptionMenu);
			DOptionMenu *newmenu = static_cast<DOptionMenu *>(cls->CreateNew());
			newmenu->Init(DMenu::CurrentMenu, od);
			M_ActivateMenu(newmenu);
		}
		return;
	}

	const PClass *menuclass = PClass::FindClass(menu);
	if (menuclass != nullptr && menuclass->IsDescendantOf(RUNTIME_CLASS(DMenu)))
	{
		DMenu *newmenu = static_cast<DMenu *>(menuclass->CreateNew());
		// CreateNew passes no arguments, so the parent is linked afterwards, and before
		// M_ActivateMenu replaces CurrentMenu.
		newmenu->SetParent(DMenu::CurrentMenu);
		M_ActivateMenu(newmenu);
		return;
	}
	Printf("Attempting to open menu of unknown type '%s'\n", menu.GetChars());
	// Nothing opened: a menu system started for this menu alone must not keep the game paused.
	if (DMenu::CurrentMenu == nullptr && menuactive == MENU_On)
	{
		M_ClearMenus();
	}
}

// ---------------------------------------------------------------------------------------------
// Input.

// The menu key of a controller or other bound key, by the key's name; NUM_MKEYS for none.
static int ControllerMenuKey(int keynum)
{
	// Matching by name, without regard to case, keeps the table independent of key numbers.
	// Several names may lead to the same menu key.
	static const struct { const char *name; int mkey; } keys[] = {
		{ "joy1", MenuKeyEnter }, { "pad_a", MenuKeyEnter },
		{ "joy2", MenuKeyBack }, { "pad_b", MenuKeyBack },
		{ "joy3", MenuKeyClear }, { "pad_x", MenuKeyClear },
		{ "joy5", MenuKeyPageUp }, { "lshoulder", MenuKeyPageUp },
		{ "joy6", MenuKeyPageDown }, { "rshoulder", MenuKeyPageDown },
		{ "pov1up", MenuKeyUp }, { "axis1minus", MenuKeyUp }, { "lstickup", MenuKeyUp }, { "dpadup", MenuKeyUp },
		{ "pov1down", MenuKeyDown }, { "axis1plus", MenuKeyDown }, { "lstickdown", MenuKeyDown },
		{ "dpaddown", MenuKeyDown },
		{ "pov1left", MenuKeyLeft }, { "axis2minus", MenuKeyLeft }, { "lstickleft", MenuKeyLeft },
		{ "dpadleft", MenuKeyLeft },
		{ "pov1right", MenuKeyRight }, { "axis2plus", MenuKeyRight }, { "lstickright", MenuKeyRight },
		{ "dpadright", MenuKeyRight },
	};
	const char *name = KeyName(keynum);
	if (name == nullptr)
	{
		return NUM_MKEYS;
	}
	for (const auto &k : keys)
	{
		if (strcasecmp(name, k.name) == 0)
		{
			return k.mkey;
		}
	}
	return NUM_MKEYS;
}

static bool IsKey(int keynum, const char *name)
{
	const char *kn = KeyName(keynum);
	return kn != nullptr && strcasecmp(kn, name) == 0;
}

// Gets each input event before the game does; true means it is used up. With no menu open it only
// looks for the ways to open one. Otherwise keys are turned into menu keys for MenuEvent, and
// everything else goes to the current menu's Responder.
bool M_Responder(event_t *ev)
{
	if (chatmodeon)
	{
		return false;
	}
	DMenu *menu = DMenu::CurrentMenu;
	if (menu == nullptr || menuactive == MENU_Off)
	{
		if (!MenuEnabled)
		{
			return false;
		}
		if (ev->type == EV_KeyDown)
		{
			if (IsKey(ev->data1, "escape"))
			{
				// Sets up the menu state first; M_SetMenu then finds an empty stack, so the main
				// menu gets no parent.
				M_StartControlPanel(true);
				M_SetMenu(NAME_Mainmenu, -1);
				return true;
			}
			if (IsKey(ev->data1, "f1") && devparm)
			{
				G_ScreenShot(nullptr);
				return true;
			}
			return false;
		}
		if (ev->type == EV_GUI_Event && ev->subtype == EV_GUI_LButtonDown && ConsoleState != c_down &&
			m_use_mouse != 0)
		{
			M_StartControlPanel(true);
			M_SetMenu(NAME_Mainmenu, -1);
			return true;
		}
		return false;
	}

	int mkey = NUM_MKEYS;
	bool keyup = false;
	bool fromcontroller = true;
	int keycode = ev->data1;
	if (ev->type == EV_GUI_Event)
	{
		fromcontroller = false;
		if (ev->subtype == EV_GUI_KeyRepeat)
		{
			// The system's repeats are swallowed: the menus repeat keys themselves.
			return true;
		}
		if (ev->subtype == GUI_BackButtonDown || ev->subtype == GUI_BackButtonUp)
		{
			mkey = MenuKeyBack;
			keyup = ev->subtype == GUI_BackButtonUp;
		}
		else if (ev->subtype != EV_GUI_KeyDown && ev->subtype != EV_GUI_KeyUp)
		{
			if (ev->subtype >= EV_GUI_FirstMouseEvent && ev->subtype <= GUI_LastMouseSubtype &&
				m_use_mouse == 0)
			{
				// Mouse events are swallowed rather than passed on, so they do not reach the game
				// behind the menu.
				return true;
			}
			return menu->Responder(ev);
		}
		else if (menu->TranslateKeyboardEvents())
		{
			keyup = ev->subtype == EV_GUI_KeyUp;
			switch (ev->data1)
			{
			case GK_PGDN:		mkey = MenuKeyPageDown; break;
			case GK_PGUP:		mkey = MenuKeyPageUp; break;
			case GK_LEFT:		mkey = MenuKeyLeft; break;
			case GK_RIGHT:		mkey = MenuKeyRight; break;
			case GK_BACKSPACE:	mkey = MenuKeyClear; break;
			case GK_DOWN:		mkey = MenuKeyDown; break;
			case GK_UP:			mkey = MenuKeyUp; break;
			case GK_RETURN:		mkey = MenuKeyEnter; break;
			case GK_ESCAPE:
			case GK_BACK:		mkey = MenuKeyBack; break;
			default:
				// Keys without a menu meaning, such as letters, go to the menu as they are. Their
				// releases leave the switch and reach Responder further down.
				if (!keyup)
				{
					return menu->Responder(ev);
				}
				break;
			}
		}
	}
	else if (menuactive != MENU_WaitKey && (ev->type == EV_KeyDown || ev->type == EV_KeyUp))
	{
		keyup = ev->type == EV_KeyUp;
		mkey = ControllerMenuKey(ev->data1);
	}

	if (mkey != NUM_MKEYS)
	{
		if (keyup)
		{
			MenuButtons[mkey].ReleaseKey(keycode);
			// The release is recorded but not claimed, so code after the menus can see it as well.
			return false;
		}
		MenuButtons[mkey].PressKey(keycode);
		MenuButtonOrigin[mkey] = fromcontroller;
		// Only keys up to MenuKeyPageDown in the enum get a repeat timer. The others keep a ticker
		// of 0, which M_Ticker skips, so holding them triggers one event. This relies on the order
		// of the enum.
		if (mkey <= MenuKeyPageDown)
		{
			MenuButtonTickers[mkey] = KEY_REPEAT_DELAY;
		}
		// Called last, because the event may close the menu; nothing after it touches the object.
		menu->MenuEvent(mkey, fromcontroller);
		return true;
	}
	bool res = DMenu::CurrentMenu != nullptr ? DMenu::CurrentMenu->Responder(ev) : false;
	// A release is used up only if the menu says so. Anything else is kept from the game while a
	// menu is open.
	if (keyup)
	{
		return res;
	}
	return true;
}

void M_Ticker()
{
	DMenu::MenuTime++;
	if (DMenu::CurrentMenu == nullptr || menuactive == MENU_Off)
	{
		return;
	}
	DMenu::CurrentMenu->Ticker();
	for (int i = 0; i < NUM_MKEYS; ++i)
	{
		// The ticker counts down only while the key is held. A press sets it to 14, so the first
		// repeat comes on the 14th tic and the next ones on the 17th and 20th.
		if (MenuButtons[i].bDown && MenuButtonTickers[i] > 0 && --MenuButtonTickers[i] <= 0)
		{
			MenuButtonTickers[i] = KEY_REPEAT_RATE;
			// Checked on every pass, since Ticker or the event of an earlier key may have closed
			// the last menu.
			if (DMenu::CurrentMenu != nullptr)
			{
				DMenu::CurrentMenu->MenuEvent(i, MenuButtonOrigin[i]);
			}
		}
	}
	if (BackbuttonTime > 0)
	{
		if (BackbuttonAlpha < FRACUNIT)
		{
			// The button fades in by a tenth each tic while time is left, and fades out at the
			// same rate afterwards.
			BackbuttonAlpha += FRACUNIT / 10;
		}
		BackbuttonTime--;
	}
	else
	{
		if (BackbuttonAlpha > 0)
		{
			BackbuttonAlpha -= FRACUNIT / 10;
		}
		if (BackbuttonAlpha < 0)
		{
			BackbuttonAlpha = 0;
		}
	}
}

void M_Drawer()
{
	if (screen == nullptr)
	{
		return;
	}
	// The menu is dimmed in the colour the player's view is tinted with (a script's fade), so
	// opening it does not lift the tint.
	PalEntry fade = 0;
	player_t &me = players[consoleplayer];
	if ((gamestate == GS_LEVEL || gamestate == GS_TITLELEVEL) && me.camera != nullptr)
	{
		// The camera may be another player, whose tint is then the one on screen. For a camera
		// that is no player, the console player's own tint is used.
		const player_t *viewed = me.camera->player != nullptr ? me.camera->player : &me;
		// A script may set a component outside 0..1; converting that to a byte would be undefined.
		auto byte = [](float f) { return BYTE(f <= 0.f ? 0 : f >= 1.f ? 255 : f * 255); };
		// PalEntry takes alpha first. A component of 0.5 becomes 127, -0.2 becomes 0 and 1.7
		// becomes 255.
		fade = PalEntry(byte(viewed->blendA), byte(viewed->blendR), byte(viewed->blendG), byte(viewed->blendB));
	}
	DMenu *menu = DMenu::CurrentMenu;
	if (menu != nullptr && menuactive != MENU_Off)
	{
		if (menu->DimAllowed())
		{
			screen->Dim(fade);
		}
		menu->Drawer();
	}
}

// ---------------------------------------------------------------------------------------------
// Start-up and the engine's other menu hooks.

void M_Init()
{
	GC::AddRootMarker(GC::ROOT_CurrentMenu, MarkCurrentMenu);
	M_ParseMenuDefs();
	M_CreateMenus();
}

// ---------------------------------------------------------------------------------------------
// Console commands.

static void OpenMenu(FName name)
{
	// Harmless if a menu is already open, as it then returns at once and the new menu gets the
	// open one as its parent.
	M_StartControlPanel(true);
	M_SetMenu(name, -1);
}

CCMD(menu_main) { OpenMenu(NAME_Mainmenu); }
CCMD(menu_load) { OpenMenu(NAME_Loadgamemenu); }
CCMD(menu_save) { OpenMenu(NAME_Savegamemenu); }
CCMD(menu_help) { OpenMenu(NAME_Readthismenu); }
CCMD(menu_game) { OpenMenu(NAME_Playerclassmenu); }
CCMD(menu_options) { OpenMenu(NAME_Optionsmenu); }
CCMD(menu_player) { OpenMenu(NAME_Playermenu); }
CCMD(menu_messages) { OpenMenu(NAME_MessageOptions); }
CCMD(menu_automap) { OpenMenu(NAME_AutomapOptions); }
CCMD(menu_scoreboard) { OpenMenu(NAME_ScoreboardOptions); }
CCMD(menu_mapcolors) { OpenMenu(NAME_MapColorMenu); }
CCMD(menu_keys) { OpenMenu(NAME_CustomizeControls); }
CCMD(menu_gameplay) { OpenMenu(NAME_GameplayOptions); }
CCMD(menu_compatibility) { OpenMenu(NAME_CompatibilityOptions); }
CCMD(menu_mouse) { OpenMenu(NAME_MouseOptions); }
CCMD(menu_joystick) { OpenMenu(NAME_JoystickOptions); }
CCMD(menu_sound) { OpenMenu(NAME_SoundOptions); }
CCMD(menu_advsound) { OpenMenu(NAME_AdvSoundOptions); }
CCMD(menu_modreplayer) { OpenMenu(NAME_ModReplayerOptions); }
CCMD(menu_display) { OpenMenu(NAME_VideoOptions); }
CCMD(menu_video) { OpenMenu(NAME_VideoModeMenu); }

CCMD(openmenu)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: openmenu \"menu_name\"\n");
		return;
	}
	OpenMenu(argv[1]);
}

CCMD(closemenu)
{
	M_ClearMenus();
}

CCMD(togglemessages)
{
	if (show_messages)
	{
		Printf(128, "%s\n", GStrings("MSGOFF"));
		show_messages = false;
	}
	else
	{
		Printf(128, "%s\n", GStrings("MSGON"));
		show_messages = true;
	}
}

CCMD(sizedown)
{
	screenblocks = screenblocks - 1;
	M_MenuSound("menu/change");
}

CCMD(sizeup)
{
	screenblocks = screenblocks + 1;
	M_MenuSound("menu/change");
}

CCMD(menuconsole)
{
	// The menus go first, so that they no longer take the input meant for the console.
	M_ClearMenus();
	C_ToggleConsole();
}

// Both change every setting the settings file keeps, key bindings included.
UNSAFE_CCMD(reset2defaults)
{
	C_SetDefaultBindings();
	C_SetCVarsToDefaults();
	// The view size is applied again because screenblocks may have changed along with the other
	// settings.
	R_SetViewSize(screenblocks);
}

UNSAFE_CCMD(reset2saved)
{
	// Without a loaded configuration the settings stay as they are and only the view size is
	// applied again.
	if (GameConfig != nullptr)
	{
		GameConfig->DoGlobalSetup();
		GameConfig->DoGameSetup(gameinfo.ConfigName);
		GameConfig->DoModSetup(gameinfo.ConfigName);
	}
	R_SetViewSize(screenblocks);
}

// Text starting with $ is a key into the string table: "$NIGHTMARE" looks up NIGHTMARE. Other text
// comes back unchanged, as does null.
const char *M_Localize(const char *text)
{
	if (text != nullptr && text[0] == '$')
	{
		return GStrings(text + 1);
	}
	return text;
}

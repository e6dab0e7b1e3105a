// The menu system: a stack of menu objects driven by nine abstract menu keys, the descriptors that
// MENUDEF lumps build, and the list and option menus shown from them. Everything here runs on the
// game thread, inside the event, tic and frame steps of the main loop.
//
// A menu object never owns its content: the items and the selection live in the descriptor, which
// MenuDescriptors owns until the next parse. A menu may therefore only be open while its
// descriptor exists; DeinitMenus drops the open menus with the descriptors.
#ifndef __MENU_MENU_H__
#define __MENU_MENU_H__

#include "dobject.h"
#include "name.h"
#include "qstring.h"
#include "tarray.h"
#include "tmap.h"
#include "textures.h"
#include "v_font.h"
#include "c_cvars.h"
#include "d_event.h"
#include "dobjtype.h"
#include "hudmessages.h"

// Whether a menu is open. The numbers are fixed: they are compared as such.
enum EMenuState : int
{
	MENU_Off,			// no menu
	MENU_On,			// a menu is open and the game is paused
	MENU_WaitKey,		// a menu waits for a key to bind: input must arrive as raw key events
	MENU_OnNoPause,		// a menu is open and the game goes on

	MenuOff = MENU_Off,
	MenuOn = MENU_On,
	MenuWaitKey = MENU_WaitKey,
	MenuOnNoPause = MENU_OnNoPause,
};

extern EMenuState menuactive;

struct event_t;
class IJoystickConfig;
class FColorCVar;
class FFont;
class FBaseCVar;
struct FBrokenLines;

// The abstract menu keys. 0 to 8 are buttons that keys press; the rest are sent by one menu to the
// menu under it.
enum EMenuKey
{
	MenuKeyUp,
	MenuKeyDown,
	MenuKeyLeft,
	MenuKeyRight,
	MenuKeyPageUp,
	MenuKeyPageDown,
	MenuKeyEnter,
	MenuKeyBack,
	MenuKeyClear,
	NUM_MKEYS,			// no menu key

	MenuKeyInput = 10,	// a text entry or key capture was accepted
	MenuKeyAbort,		// ... was cancelled
	MenuKeyYes,			// a message box without an action was answered yes
	MenuKeyNo,			// ... no
};

// The type of a mouse event given to MouseEvent.
enum EMenuMouse
{
	MouseClick,
	MouseMove,
	MouseRelease,
};

// The choices of the new-game sequence: player class, episode, skill.
struct FGameStartup
{
	const char *PlayerClass;	// a class display name, "Random", or null for the default class
	int Episode;				// index into AllEpisodes; -1 none
	int Skill;					// index into AllSkills; -1 none
};

extern FGameStartup GameStartupInfo;

// Menu sounds play without a source on the voice channel with the user-interface flag.
enum { CHAN_MENUUI = 34 };
void M_MenuSound(const char *name);
// A menu text that begins with $ is a language string key, looked up when shown.
const char *M_Localize(const char *text);

// ---------------------------------------------------------------------------------------------
// The menu base.

class DMenu : public DObject
{
	DECLARE_POINTY_CLASS(DMenu, DObject)
public:
	static DMenu *CurrentMenu;	// the top of the stack; a collector root
	static int MenuTime;		// counts every M_Ticker

	TObjPtr<DMenu> parentMenu;
	bool mouseCapture;
	bool backbuttonSelected;

	DMenu(DMenu *parent = nullptr);

	// Raw events that were not turned into menu keys. The base handles the mouse.
	virtual bool Responder(event_t *ev);
	virtual bool MenuEvent(int mkey, bool fromcontroller);
	virtual void Ticker();
	virtual void Drawer();
	virtual bool DimAllowed();
	virtual bool TranslateKeyboardEvents();
	// Leaves this menu; only ever called on the current one.
	virtual void Close();
	// x and y in screen pixels.
	virtual bool MouseEvent(int type, int x, int y);

	bool MouseEventBack(int type, int x, int y);
	void SetCapture();
	void ReleaseCapture();
	void SetParent(DMenu *parent);
};

// ---------------------------------------------------------------------------------------------
// Items. The root serves list menus and option menus alike; the property interface (SetString
// to GetValue) lets code change rows that MENUDEF made, by index.

class FListMenuItem
{
protected:
	int x, y;
	FName action;

public:
	bool enabled;

	FListMenuItem(int xpos = 0, int ypos = 0, FName act = NAME_None)
		: x(xpos), y(ypos), action(act), enabled(true)
	{
	}
	virtual ~FListMenuItem();

	virtual bool CheckCoordinate(int x, int y);
	virtual void Ticker();
	virtual void Drawer(bool selected);
	virtual bool Selectable();
	virtual bool Activate();
	virtual FName GetAction(int *pparam);
	virtual bool SetString(int i, const char *s);
	virtual bool GetString(int i, char *s, int len);
	virtual bool SetValue(int i, int value);
	virtual bool GetValue(int i, int *pvalue);
	virtual void Enable(bool on);
	virtual bool MenuEvent(int mkey, bool fromcontroller);
	virtual bool MouseEvent(int type, int x, int y);
	virtual bool CheckHotkey(int c);
	virtual int GetWidth();

	int GetX() const { return x; }
	int GetY() const { return y; }
	void SetX(int xpos) { x = xpos; }
	void OffsetPositionY(int ydelta) { y += ydelta; }
	void DrawSelector(int xofs, int yofs, FTextureID tex);
};

class FListMenuItemStaticPatch : public FListMenuItem
{
protected:
	FTextureID texture;
	bool centered;

public:
	FListMenuItemStaticPatch(int x, int y, FTextureID patch, bool centered);
	void Drawer(bool selected) override;
};

class FListMenuItemStaticText : public FListMenuItem
{
protected:
	char *text;
	FFont *font;
	EColorRange color;
	bool centered;

public:
	FListMenuItemStaticText(int x, int y, const char *text, FFont *font, EColorRange color, bool centered);
	~FListMenuItemStaticText();
	void Drawer(bool selected) override;
};

class FListMenuItemSelectable : public FListMenuItem
{
protected:
	int hotkey;
	int height;
	int param;

public:
	FListMenuItemSelectable(int x, int y, int height, FName childmenu, int param = -1);
	bool CheckCoordinate(int x, int y) override;
	bool Selectable() override;
	bool CheckHotkey(int c) override;
	bool Activate() override;
	bool MouseEvent(int type, int x, int y) override;
	FName GetAction(int *pparam) override;
};

class FListMenuItemText : public FListMenuItemSelectable
{
	char *text;
	FFont *font;
	EColorRange color;
	EColorRange colorSelected;

public:
	FListMenuItemText(int x, int y, int height, int hotkey, const char *text, FFont *font,
		EColorRange color, EColorRange color2, FName child, int param = 0);
	~FListMenuItemText();
	void Drawer(bool selected) override;
	int GetWidth() override;
};

class FListMenuItemPatch : public FListMenuItemSelectable
{
	FTextureID texture;

public:
	FListMenuItemPatch(int x, int y, int height, int hotkey, FTextureID patch, FName child, int param = 0);
	void Drawer(bool selected) override;
	int GetWidth() override;
};

// ---------------------------------------------------------------------------------------------
// Descriptors.

enum { MDESC_ListMenu, MDESC_OptionMenu };

struct FMenuDescriptor
{
	FName name;
	FString netgameMessage;
	int type;
	const PClass *menuClass;

	FMenuDescriptor() : name(NAME_None), type(MDESC_ListMenu), menuClass(nullptr) {}
	virtual ~FMenuDescriptor() {}
};

struct FListMenuDescriptor : public FMenuDescriptor
{
	TDeletingArray<FListMenuItem *> items;
	int selectedItem;
	int selectorOffsetX;
	int selectorOffsetY;
	FTextureID selector;
	int x, y;
	int mouseWindowLeft, mouseWindowRight;
	int lineSpacing;
	int autoselect;
	FFont *font;
	EColorRange fontColor;
	EColorRange fontColor2;
	bool centered;

	FListMenuDescriptor();
	void Reset();
};

class FOptionMenuItem;

struct FOptionMenuDescriptor : public FMenuDescriptor
{
	TDeletingArray<FOptionMenuItem *> items;
	FString title;
	int selectedItem;
	int drawTop;
	int scrollTop;
	int scrollPos;
	int indent;
	int position;

	FOptionMenuDescriptor();
	void CalcIndent();
	FOptionMenuItem *GetItem(FName name);
	void Reset();
};

struct FOptionValues
{
	struct Pair
	{
		double value;
		FString textValue;
		FString text;
	};
	TArray<Pair> values;
};

// The style shared by all option menus.
struct FOptionMenuSettings
{
	EColorRange titleColor;
	EColorRange labelColor;
	EColorRange valueColor;
	EColorRange actionColor;
	EColorRange headerColor;
	EColorRange highlightColor;
	EColorRange selectionColor;
	int lineSpacing;
};

typedef TMap<FName, FMenuDescriptor *> MenuDescriptorList;
typedef TMap<FName, FOptionValues *> FOptionMap;

extern MenuDescriptorList MenuDescriptors;
extern FOptionMap OptionValues;
extern FOptionMenuSettings OptionSettings;
extern FListMenuDescriptor DefaultListMenuSettings;
extern FOptionMenuDescriptor DefaultOptionMenuSettings;

// The texture of a menu graphic; the invalid id, with a message, when there is none.
FTextureID GetMenuTexture(const char *name);
void DeinitMenus();
void M_ParseMenuDefs();
void M_CreateMenus();
void M_StartupSkillMenu(FGameStartup *gs);
int M_GetDefaultSkill();

// ---------------------------------------------------------------------------------------------
// List menus.

class DListMenu : public DMenu
{
	DECLARE_CLASS(DListMenu, DMenu)
protected:
	FListMenuDescriptor *desc;
	FListMenuItem *focusControl;

public:
	DListMenu(DMenu *parent = nullptr, FListMenuDescriptor *desc = nullptr);
	virtual void Init(DMenu *parent, FListMenuDescriptor *desc);
	FListMenuItem *GetItem(FName name);
	bool Responder(event_t *ev) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool MouseEvent(int type, int x, int y) override;
	void Ticker() override;
	void Drawer() override;
	void SetFocus(FListMenuItem *fc) { focusControl = fc; }
	bool CheckFocus(FListMenuItem *fc) { return focusControl == fc; }
	void ReleaseFocus() { focusControl = nullptr; }
	FListMenuDescriptor *GetDescriptor() { return desc; }
};

// ---------------------------------------------------------------------------------------------
// Option menus.

class FOptionMenuItem : public FListMenuItem
{
protected:
	char *label;
	bool centered;

	void drawLabel(int indent, int y, EColorRange color, bool grayed = false);

public:
	FOptionMenuItem(const char *text, FName action = NAME_None, bool center = false);
	~FOptionMenuItem();
	bool Selectable() override;
	bool MouseEvent(int type, int x, int y) override;
	virtual int Draw(FOptionMenuDescriptor *desc, int y, int indent, bool selected);
	virtual int GetIndent();
	const char *GetLabel() const { return label; }
};

class DOptionMenu : public DMenu
{
	DECLARE_CLASS(DOptionMenu, DMenu)
protected:
	bool canScrollUp;
	bool canScrollDown;
	int visBottom;
	FOptionMenuItem *focusControl;
	FOptionMenuDescriptor *desc;

	// The first row's y in 320x200 units, as the drawer puts it.
	int LayoutTop();

public:
	DOptionMenu(DMenu *parent = nullptr, FOptionMenuDescriptor *desc = nullptr);
	virtual void Init(DMenu *parent, FOptionMenuDescriptor *desc);
	FOptionMenuItem *GetItem(FName name);
	int FirstSelectable();
	bool Responder(event_t *ev) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool MouseEvent(int type, int x, int y) override;
	void Ticker() override;
	void Drawer() override;
	void SetFocus(FOptionMenuItem *fc) { focusControl = fc; }
	bool CheckFocus(FOptionMenuItem *fc) { return focusControl == fc; }
	void ReleaseFocus() { focusControl = nullptr; }
	FOptionMenuDescriptor *GetDescriptor() { return desc; }
	bool GetCanScrollUp() const { return canScrollUp; }
	bool GetCanScrollDown() const { return canScrollDown; }
	int GetVisBottom() const { return visBottom; }
};

class DGameplayMenu : public DOptionMenu
{
	DECLARE_CLASS(DGameplayMenu, DOptionMenu)
public:
	void Drawer() override;
};

class DCompatibilityMenu : public DOptionMenu
{
	DECLARE_CLASS(DCompatibilityMenu, DOptionMenu)
public:
	void Drawer() override;
};

// Text in the console font, one fixed 8 x 8 cell per character at the option menus' scale.
void M_DrawConText(int color, int x, int y, const char *str);

// ---------------------------------------------------------------------------------------------
// Message boxes.

class DMessageBoxMenu : public DMenu
{
	DECLARE_CLASS(DMessageBoxMenu, DMenu)
protected:
	FBrokenLines *messageLines;
	int messageMode;
	int selection;
	int mouseLeft, mouseRight, mouseY;
	FName action;

public:
	DMessageBoxMenu(DMenu *parent = nullptr, const char *message = nullptr, int messagemode = 0,
		bool playsound = false, FName action = NAME_None);
	void Destroy() override;
	void Init(DMenu *parent, const char *message, int messagemode, bool playsound = false);
	bool Responder(event_t *ev) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	void Drawer() override;
	bool MouseEvent(int type, int x, int y) override;
	virtual void HandleResult(bool res);
	void CloseSound();
	int GetSelection() const { return selection; }
	int GetMode() const { return messageMode; }
};

class DQuitMenu : public DMessageBoxMenu
{
	DECLARE_CLASS(DQuitMenu, DMessageBoxMenu)
public:
	DQuitMenu(bool playsound = false);
	void HandleResult(bool res) override;
};

class DEndGameMenu : public DMessageBoxMenu
{
	DECLARE_CLASS(DEndGameMenu, DMessageBoxMenu)
public:
	DEndGameMenu(bool playsound = false);
	void HandleResult(bool res) override;
};

class DQuickSaveMenu : public DMessageBoxMenu
{
	DECLARE_CLASS(DQuickSaveMenu, DMessageBoxMenu)
public:
	DQuickSaveMenu(bool playsound = false);
	void HandleResult(bool res) override;
};

class DQuickLoadMenu : public DMessageBoxMenu
{
	DECLARE_CLASS(DQuickLoadMenu, DMessageBoxMenu)
public:
	DQuickLoadMenu(bool playsound = false);
	void HandleResult(bool res) override;
};

void M_StartMessage(const char *message, int messagemode, FName action = NAME_None);

// ---------------------------------------------------------------------------------------------
// Text entry: edits a caller's buffer of maxlen characters and a NUL in place.

class DTextEnterMenu : public DMenu
{
	DECLARE_CLASS(DTextEnterMenu, DMenu)

	char *enterString;
	int enterSize;
	int enterPos;
	int sizeMode;
	bool gridActive;
	int InputGridX;
	int InputGridY;
	bool allowColors;

	void AppendChar(int ch);
	void RemoveChar();
	// Closes this menu, then tells the parent it had.
	void Finish(int mkey);

public:
	DTextEnterMenu() : DTextEnterMenu(nullptr, nullptr, 0, 2, false, false) {}
	DTextEnterMenu(DMenu *parent, char *textbuffer, int maxlen, int sizemode, bool showgrid,
		bool allowcolors = false);
	void Drawer() override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool Responder(event_t *ev) override;
	bool TranslateKeyboardEvents() override;
	bool MouseEvent(int type, int x, int y) override;
	int GetGridX() const { return InputGridX; }
	int GetGridY() const { return InputGridY; }
	bool GridActive() const { return gridActive; }
};

enum { INPUTGRID_WIDTH = 13, INPUTGRID_HEIGHT = 5 };
extern const char InputGridChars[INPUTGRID_WIDTH * INPUTGRID_HEIGHT];

// ---------------------------------------------------------------------------------------------
// The savegame browser: the load and save menus over one process-wide list of the savegames in
// the savegame folder. The list is read from disk once, when it is first needed, and afterwards
// kept current by the browsers and by M_NotifyNewSave.

// One entry of the list.
struct FSaveGameNode
{
	char title[24];			// at most 23 characters and a NUL
	FString fileName;		// full path; empty for the save menu's new-save entry
	bool oldVersion;		// a file this program cannot load: another, older or newer format, or damaged
	bool missingWads;		// a loadable save whose game data files are not all loaded
	bool noDelete;			// the save menu's own new-save entry, which the list never frees

	FSaveGameNode() : oldVersion(false), missingWads(false), noDelete(false) { title[0] = 0; }
	// Copies text cut to 23 characters.
	void SetTitle(const char *text);
};

// The entry that quick save and quick load use; null when there is none. It always points into
// DLoadSaveMenu::SaveGames: removing the entry clears it.
extern FSaveGameNode *quickSaveSlot;
// Set by quick load without a slot: the save loaded next from the load menu becomes the slot.
// Every browser clears it when it closes.
extern bool quickSavePending;

class DLoadSaveMenu : public DListMenu
{
	DECLARE_CLASS(DLoadSaveMenu, DListMenu)
public:
	static TArray<FSaveGameNode *> SaveGames;
	// Index in the list (not counting the new-save entry) of the save last written, and of the
	// save last written or loaded; -1 none.
	static int LastSaved;
	static int LastAccessed;

	int selected;
	int topItem;
	int picLeft, picTop, picWidth, picHeight;
	int rowHeight;
	int listLeft, listTop, listWidth, listRows, listHeight, listRight, listBottom;
	int commentLeft, commentTop, commentWidth, commentHeight, commentRight, commentBottom;
	FTexture *savePicture;
	FBrokenLines *commentLines;
	bool entering;
	char entryText[25];

	// Reads the list when it is empty and lays the browser out for the current screen.
	DLoadSaveMenu(DMenu *parent = nullptr, FListMenuDescriptor *desc = nullptr);
	~DLoadSaveMenu();
	void Destroy() override;
	bool Responder(event_t *ev) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	void Drawer() override;
	bool MouseEvent(int type, int x, int y) override;

	static void ReadSaveStrings();
	// Places an entry at its sorted place; returns its index.
	static int InsertSaveNode(FSaveGameNode *node);
	static void NotifyNewSave(const char *file, const char *title, bool okForQuicksave);
	// Removes an entry; returns the index to select next.
	int RemoveSaveSlot(int index);
	// Loads the picture and comment of an entry, after freeing the current ones.
	void ExtractSaveData(int index);
	void UnloadSaveData();

protected:
	// Word-wraps a comment text into commentLines.
	void SetComment(const char *text);
	void ReleaseSaveData();
	void AskDelete();
	// Frees the held picture and comment and clears the quick-save wish; safe to repeat.
	virtual void Release();
};

class DSaveMenu : public DLoadSaveMenu
{
	DECLARE_CLASS(DSaveMenu, DLoadSaveMenu)
public:
	FSaveGameNode newSaveNode;

	DSaveMenu(DMenu *parent = nullptr, FListMenuDescriptor *desc = nullptr);
	~DSaveMenu();
	void Destroy() override;
	bool Responder(event_t *ev) override;
	bool MenuEvent(int mkey, bool fromcontroller) override;

protected:
	void Release() override;
};

class DLoadMenu : public DLoadSaveMenu
{
	DECLARE_CLASS(DLoadMenu, DLoadSaveMenu)
public:
	DLoadMenu(DMenu *parent = nullptr, FListMenuDescriptor *desc = nullptr);
	bool MenuEvent(int mkey, bool fromcontroller) override;
};

// The help screens: the game's info pages one after another, full screen, each fading in over the
// one before. A map with a help picture of its own shows only that picture. Without any page the
// screen stays black and the first Enter closes the menu.
class DReadThisMenu : public DMenu
{
	DECLARE_CLASS(DReadThisMenu, DMenu)
public:
	int page;		// counted from 1
	int pageTic;	// the game tic at which the page began

	DReadThisMenu(DMenu *parent = nullptr);
	void Drawer() override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	bool MouseEvent(int type, int x, int y) override;
	bool DimAllowed() override;
	// The opacity of the page being faded in, 16.16 fixed point.
	int Opacity() const;
};

// Frees every entry but a new-save entry and empties the list; the menu shut-down calls it.
void ClearSaveGames();
// The game flow's word that it wrote a savegame: the manual save may become the quick-save slot,
// the automatic save may not.
void M_NotifyNewSave(const char *file, const char *title, bool okForQuicksave);

// ---------------------------------------------------------------------------------------------
// Entry points.

void M_Init();
void M_Ticker();
// The menus' share of input events; true when they used the event.
bool M_Responder(event_t *ev);
void M_Drawer();
void M_ClearMenus();
void M_StartControlPanel(bool makeSound);
void M_ActivateMenu(DMenu *menu);
void M_SetMenu(FName menu, int param = -1);
void M_EnableMenu(bool on);
void M_InitVideoModesMenu();
// Rebuilds the screen mode rows for the current screen; the frame loop calls it after every mode change.
void M_RefreshModesList();
// The video-mode test: switch to the tested mode, and back.
void M_SetDefaultMode();
void M_RestoreMode();
void UpdateJoystickMenu(IJoystickConfig *selected);

// The colour picker: three sliders, an undo row and the 256 palette colours in a grid, over the
// "Colorpickermenu" option menu, to which it adds its rows while it is open. The colour variable is
// written once, when the picker closes.
class DColorPickerMenu : public DOptionMenu
{
	DECLARE_CLASS(DColorPickerMenu, DOptionMenu)
public:
	float red, green, blue;
	int gridX, gridY;
	int startItem;		// the first row added; -1 once they are gone
	FColorCVar *cvar;

	DColorPickerMenu() : DColorPickerMenu(nullptr, nullptr, nullptr, nullptr) {}
	DColorPickerMenu(DMenu *parent, const char *name, FOptionMenuDescriptor *desc, FColorCVar *cvar);
	void Destroy() override;
	bool MenuEvent(int mkey, bool fromcontroller) override;
	void Drawer() override;
	bool MouseEvent(int type, int x, int y) override;
	// Takes the colour back from the variable.
	void Reset();

private:
	// The grid's placement in screen pixels; false when the screen is too low for it.
	bool GridLayout(int &rowY, int &boxW, int &boxH, int &left);
};

// The colour picker for a row; null without a "Colorpickermenu" option menu.
DColorPickerMenu *StartPickerMenu(DMenu *parent, const char *name, FColorCVar *cvar);

extern bool MenuEnabled;
extern int BackbuttonTime;
extern int BackbuttonAlpha;

#endif

// The MENUDEF language: list menus, option menus, value lists and the option-menu style, read from
// every MENUDEF lump in load order; and the menus built from game data after the parse (the
// new-game sequence, crosshairs, control sections).
//
// Errors are script errors with the lump and line. That includes the mistakes a definition of
// the defaults can make: they stop the parse like any other, never the program. Integers saturate
// at the ends of the int range rather than wrapping, so a huge number keeps its sign.

#include <float.h>
#include <string.h>
#include <strings.h>

#include "c_bind.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "templates.h"
#include "d_main.h"
#include "d_player.h"
#include "g_level.h"
#include "gi.h"
#include "menu.h"
#include "i_music.h"
#include "i_sound.h"
#include "optionmenuitems.h"
#include "playermenu.h"
#include "videomenu.h"
#include "sc_man.h"
#include "v_video.h"
#include "w_wad.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "name.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "textures.h"
#include "tmap.h"
#include "v_font.h"

// Turns the text of MENUDEF lumps into heap-allocated descriptors and value lists, held by name in
// two global maps. M_ParseMenuDefs empties both maps and feeds each lump to a recursive parser.
// That parser copies the current defaults into a new descriptor, fills it keyword by keyword and
// hands it to ReplaceMenu, which owns it from then on. M_CreateMenus must follow the parse,
// because it appends episode, player class, crosshair and control entries to what the parse
// stored. M_StartupSkillMenu runs later, once class and episode are chosen, and rebuilds the skill
// entries at each call.
MenuDescriptorList MenuDescriptors;
FOptionMap OptionValues;
FOptionMenuSettings OptionSettings;
FListMenuDescriptor DefaultListMenuSettings;
FOptionMenuDescriptor DefaultOptionMenuSettings;

// For which engine restart the skill menu's selection and layout were last computed; 0 and 1
// also mark the option-menu fallback.
static int SkillMenuMarker = -1;

// Frees the items at once while the array itself lives on, for a descriptor that is kept and
// filled again, such as the skill option menu.
template<class T> static void DeleteItems(TDeletingArray<T *> &items)
{
	for (unsigned i = 0; i < items.Size(); ++i)
	{
		delete items[i];
	}
	items.Clear();
}

FListMenuDescriptor::FListMenuDescriptor()
{
	type = MDESC_ListMenu;
	Reset();
}

// Restores the settings but leaves name, type and items alone, so a descriptor that holds items
// keeps them. The value -1 in selectedItem is a marker that AddSelectable tests to give the
// selection to the first selectable item; -1 in autoselect means no item is chosen automatically.
void FListMenuDescriptor::Reset()
{
	selectorOffsetX = selectorOffsetY = 0;
	selector.SetInvalid();
	x = y = 0;
	lineSpacing = 0;
	netgameMessage = "";
	font = nullptr;
	fontColor = fontColor2 = CR_UNTRANSLATED;
	selectedItem = -1;
	autoselect = -1;
	menuClass = nullptr;
	mouseWindowLeft = mouseWindowRight = 0;
	centered = false;
}

FOptionMenuDescriptor::FOptionMenuDescriptor()
{
	type = MDESC_OptionMenu;
	Reset();
}

// Leaves name, title, type, netgameMessage and items as they are. An indent of 0 means not set:
// ParseOptionMenu then has it computed from the rows.
void FOptionMenuDescriptor::Reset()
{
	selectedItem = -1;
	drawTop = 0;
	scrollTop = 0;
	scrollPos = 0;
	indent = 0;
	position = 0;
	menuClass = nullptr;
}

FTextureID GetMenuTexture(const char *name)
{
	FTextureID tex = TexMan.CheckForTexture(name, TEXUSE_Graphic);
	if (!tex.Exists())
	{
		Printf("Missing menu texture: \"%s\"\n", name);
	}
	return tex;
}

// Runs at shut-down and also at the start of each parse, so it has to cope with empty maps and
// must leave everything ready to be filled again.
void DeinitMenus()
{
	TMapIterator<FName, FMenuDescriptor *> it(MenuDescriptors);
	TMap<FName, FMenuDescriptor *>::Pair *pair;
	while (it.NextPair(pair))
	{
		delete pair->Value;
		// The pointer is cleared so that the map holds no dangling value between this delete and
		// the Clear after the loop.
		pair->Value = nullptr;
	}
	MenuDescriptors.Clear();

	TMapIterator<FName, FOptionValues *> it2(OptionValues);
	TMap<FName, FOptionValues *>::Pair *pair2;
	while (it2.NextPair(pair2))
	{
		delete pair2->Value;
		pair2->Value = nullptr;
	}
	OptionValues.Clear();

	// The open menus pointed into the descriptors just deleted.
	DMenu::CurrentMenu = nullptr;
	ClearSaveGames();
	// With no current menu left, the state has to go back to off as well, or the game would still
	// count as having a menu open.
	menuactive = MENU_Off;
	DeleteItems(DefaultListMenuSettings.items);
}

// ---------------------------------------------------------------------------------------------
// Conditions.

static const char *GameName()
{
	switch (gameinfo.gametype)
	{
	case GAME_Tolm:		return "Tolm";
	case GAME_Umbrane:	return "Umbrane";
	case GAME_Sorvu:	return "Sorvu";
	case GAME_Kestel:	return "Kestel";
	case GAME_Plim:		return "Plim";
	default:			return "";
	}
}

// Reads ( name, name ... ) and whether any name holds.
static bool ParseCondition(FScanner &sc, bool (*holds)(const char *))
{
	// Names are combined with or, and the loop goes on after a match, because the whole list up to
	// the closing parenthesis must be consumed before the block can be read. For example ( Tolm,
	// Plim ) holds in either of the two games.
	bool result = false;
	sc.MustGetStringName("(");
	do
	{
		sc.MustGetString();
		result |= holds(sc.TokenText);
	} while (sc.CheckString(","));
	sc.MustGetStringName(")");
	return result;
}

// The comparison ignores case, so a lump may write the name of the game in any capitals.
static bool GameHolds(const char *name)
{
	return strcasecmp(name, GameName()) == 0;
}

static bool OptionHolds(const char *name)
{
	if (strcasecmp(name, "ReadThis") == 0) return gameinfo.DrawReadThis;
	if (strcasecmp(name, "Swapmenu") == 0) return gameinfo.SwapMenu;
	if (strcasecmp(name, "Mac") == 0) return true;
	if (strcasecmp(name, "FMod") == 0) return IsFModExPresent();
	// An option name not listed here counts as not holding instead of being an error, so its block
	// is skipped and an else block is read.
	return false;
}

// Skips a { ... } block, nested blocks included.
static void SkipSubBlock(FScanner &sc)
{
	sc.MustGetStringName("{");
	// Starts at 1 for the brace just read. In { a { b } c } the depth goes 1, 2, 1, 0 and the loop
	// ends at the last brace. A block that is never closed ends in the error of MustGetString at
	// the end of the lump, not in an endless loop.
	int depth = 1;
	while (depth > 0)
	{
		sc.MustGetString();
		if (sc.Compare("{")) depth++;
		else if (sc.Compare("}")) depth--;
	}
}

// How deeply the blocks of conditions that hold may nest. Each level is read by a nested call, so
// without a limit a lump of nested blocks would exhaust the stack.
enum { MAX_CONDITION_DEPTH = 256 };
// One count shared by list menus, option menus and option settings. It is back at 0 whenever no
// condition is being read, also after an error, since unwinding runs the destructors of the levels
// that were entered.
static int ConditionDepth;

// Counts one level for as long as it lives. The check comes before the increment: when the
// constructor throws, the destructor does not run, so the count must not have been raised yet.
// Level 256 is still accepted, because the count is 255 when it is checked; level 257 finds 256
// and raises the error.
struct ConditionLevel
{
	ConditionLevel(FScanner &sc)
	{
		if (ConditionDepth >= MAX_CONDITION_DEPTH)
		{
			sc.ScriptError("Conditions nested deeper than %d levels", int(MAX_CONDITION_DEPTH));
		}
		++ConditionDepth;
	}
	~ConditionLevel() { --ConditionDepth; }
};

// A condition, its block and an else block after it: the block that holds is read by parse.
template<class Body>
static void ParseConditional(FScanner &sc, bool (*holds)(const char *), Body parse)
{
	// Held until the else block is done too, so both branches of a condition count at the same
	// depth.
	ConditionLevel level(sc);
	if (ParseCondition(sc, holds))
	{
		parse();
		// The else block must be skipped here, directly after the block that was read, so that its
		// contents are not taken for further lines of the menu.
		if (sc.CheckString("else"))
		{
			SkipSubBlock(sc);
		}
	}
	else
	{
		SkipSubBlock(sc);
		if (sc.CheckString("else"))
		{
			// The same parse function serves both branches, as it expects the opening brace
			// itself. It writes to the same descriptor as the enclosing block, so settings made
			// inside a condition stay in force after it.
			parse();
		}
	}
}

// A class named by a definition, by its name without the leading D; it must derive from base.
static const PClass *ParseMenuClass(FScanner &sc, const PClass *base)
{
	sc.MustGetString();
	const PClass *cls = PClass::FindClass(sc.TokenText);
	// Checking the base here lets a list menu name only DListMenu classes and an option menu only
	// DOptionMenu classes. The class is later created for a descriptor of that kind, so a mismatch
	// has to stop the parse.
	if (cls == nullptr || !cls->IsDescendantOf(base))
	{
		sc.ScriptError("Unknown menu class '%s'", sc.TokenText);
	}
	return cls;
}

static void MustGetComma(FScanner &sc)
{
	sc.MustGetStringName(",");
}

static int MustGetNumberArg(FScanner &sc)
{
	MustGetComma(sc);
	sc.MustGetClampedNumber();
	return sc.IntValue;
}

// Returns a copy, since TokenText holds only the latest token and the next argument replaces it.
static FString MustGetStringArg(FScanner &sc)
{
	MustGetComma(sc);
	sc.MustGetString();
	return sc.TokenText;
}

static double MustGetFloatArg(FScanner &sc)
{
	MustGetComma(sc);
	sc.MustGetFloat();
	return sc.FloatValue;
}

// The DEFAULT blocks are read by the same body parsers as real menus, and this is what keeps items
// out of them. It is called once the arguments are read and before the item is allocated, so the
// error leaves nothing behind to free.
static void CheckNotDefaults(FScanner &sc, FMenuDescriptor *desc)
{
	if (desc == &DefaultListMenuSettings || desc == &DefaultOptionMenuSettings)
	{
		sc.ScriptError("You cannot add menu items to the menu default settings.");
	}
}

// ---------------------------------------------------------------------------------------------
// List menus.

static void AddSelectable(FListMenuDescriptor *desc, FListMenuItem *item)
{
	desc->items.Push(item);
	// Position works as a cursor: the item was built with the old y, and the next one goes a line
	// lower. With Position 48, 60 and Linespacing 20, three items land at y 60, 80 and 100, and y
	// ends at 120, where the generated entries carry on.
	desc->y += desc->lineSpacing;
	// Static texts and patches are pushed without this function, so they neither take the
	// selection nor move the cursor.
	if (desc->selectedItem == -1)
	{
		desc->selectedItem = int(desc->items.Size()) - 1;
	}
}

// Reads settings and items strictly in order. Items copy the font, colours, position and spacing
// at the moment they are made, so a setting affects only the items after it. The function calls
// itself for the blocks of conditions, each time with the same descriptor.
static void ParseListMenuBody(FScanner &sc, FListMenuDescriptor *desc)
{
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		// ParseConditional already takes the else that follows its block, so an else seen here
		// belongs to no open condition. Its block is skipped.
		if (sc.Compare("else"))
		{
			SkipSubBlock(sc);
		}
		else if (sc.Compare("ifgame"))
		{
			ParseConditional(sc, GameHolds, [&] { ParseListMenuBody(sc, desc); });
		}
		else if (sc.Compare("ifoption"))
		{
			ParseConditional(sc, OptionHolds, [&] { ParseListMenuBody(sc, desc); });
		}
		else if (sc.Compare("Class"))
		{
			desc->menuClass = ParseMenuClass(sc, RUNTIME_CLASS(DListMenu));
		}
		else if (sc.Compare("Selector"))
		{
			sc.MustGetString();
			desc->selector = GetMenuTexture(sc.TokenText);
			desc->selectorOffsetX = MustGetNumberArg(sc);
			desc->selectorOffsetY = MustGetNumberArg(sc);
		}
		else if (sc.Compare("Linespacing"))
		{
			sc.MustGetClampedNumber();
			desc->lineSpacing = sc.IntValue;
		}
		else if (sc.Compare("Position"))
		{
			sc.MustGetClampedNumber();
			desc->x = sc.IntValue;
			desc->y = MustGetNumberArg(sc);
		}
		else if (sc.Compare("Centermenu"))
		{
			desc->centered = true;
		}
		else if (sc.Compare("MouseWindow"))
		{
			sc.MustGetClampedNumber();
			desc->mouseWindowLeft = sc.IntValue;
			desc->mouseWindowRight = MustGetNumberArg(sc);
		}
		else if (sc.Compare("StaticPatch") || sc.Compare("StaticPatchCentered"))
		{
			bool centered = sc.Compare("StaticPatchCentered");
			sc.MustGetClampedNumber();
			int x = sc.IntValue;
			int y = MustGetNumberArg(sc);
			FString tex = MustGetStringArg(sc);
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FListMenuItemStaticPatch(x, y, GetMenuTexture(tex), centered));
		}
		else if (sc.Compare("StaticText") || sc.Compare("StaticTextCentered"))
		{
			bool centered = sc.Compare("StaticTextCentered");
			sc.MustGetClampedNumber();
			int x = sc.IntValue;
			int y = MustGetNumberArg(sc);
			FString text = MustGetStringArg(sc);
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FListMenuItemStaticText(x, y, text, desc->font, desc->fontColor, centered));
		}
		else if (sc.Compare("PatchItem") || sc.Compare("TextItem"))
		{
			bool patch = sc.Compare("PatchItem");
			sc.MustGetString();
			FString content = sc.TokenText;
			FString hotkey = MustGetStringArg(sc);
			FString action = MustGetStringArg(sc);
			int param = 0;
			if (sc.CheckString(","))
			{
				sc.MustGetClampedNumber();
				param = sc.IntValue;
			}
			CheckNotDefaults(sc, desc);
			// The cast keeps characters above 127 positive where char is signed. Only the first
			// byte of the hotkey string counts.
			int key = (unsigned char)hotkey[0];
			FListMenuItem *item;
			if (patch)
			{
				item = new FListMenuItemPatch(desc->x, desc->y, desc->lineSpacing, key, GetMenuTexture(content),
					action.GetChars(), param);
			}
			else
			{
				item = new FListMenuItemText(desc->x, desc->y, desc->lineSpacing, key, content, desc->font,
					desc->fontColor, desc->fontColor2, action.GetChars(), param);
			}
			AddSelectable(desc, item);
		}
		else if (sc.Compare("Font"))
		{
			sc.MustGetString();
			FFont *newfont = V_GetFont(sc.TokenText);
			// An unknown font leaves the previous one in place, so the menu still has the font of
			// an earlier line or of the defaults. The colours after the name are read either way.
			if (newfont != nullptr)
			{
				desc->font = newfont;
			}
			if (sc.CheckString(","))
			{
				sc.MustGetString();
				// One colour serves for both the normal and the selected state; a second one
				// replaces only the selected state. Without any colour, the label and value
				// colours of the option menus are used, which is why M_ParseMenuDefs sets those
				// before it reads a lump.
				desc->fontColor2 = desc->fontColor = V_FindFontColor(FName(sc.TokenText));
				if (sc.CheckString(","))
				{
					sc.MustGetString();
					desc->fontColor2 = V_FindFontColor(FName(sc.TokenText));
				}
			}
			else
			{
				desc->fontColor = OptionSettings.labelColor;
				desc->fontColor2 = OptionSettings.valueColor;
			}
		}
		else if (sc.Compare("NetgameMessage"))
		{
			sc.MustGetString();
			desc->netgameMessage = sc.TokenText;
		}
		else if (sc.Compare("PlayerDisplay"))
		{
			sc.MustGetClampedNumber();
			int x = sc.IntValue;
			int y = MustGetNumberArg(sc);
			FString c1 = MustGetStringArg(sc);
			FString c2 = MustGetStringArg(sc);
			bool noportrait = false;
			FName action = NAME_None;
			if (sc.CheckString(","))
			{
				// The two last arguments are optional but positional: an action can only be given
				// after the portrait flag.
				sc.MustGetClampedNumber();
				noportrait = sc.IntValue != 0;
				if (sc.CheckString(","))
				{
					sc.MustGetString();
					action = sc.TokenText;
				}
			}
			CheckNotDefaults(sc, desc);
			PalEntry color1 = V_GetColor(nullptr, c1);
			PalEntry color2 = V_GetColor(nullptr, c2);
			desc->items.Push(new FListMenuItemPlayerDisplay(desc, x, y, color1, color2, noportrait, action));
		}
		else if (sc.Compare("PlayerNameBox"))
		{
			sc.MustGetString();
			FString text = sc.TokenText;
			int frame = MustGetNumberArg(sc);
			FString action = MustGetStringArg(sc);
			CheckNotDefaults(sc, desc);
			AddSelectable(desc, new FPlayerNameBox(desc->x, desc->y, desc->lineSpacing, frame, text, desc->font,
				desc->fontColor, action.GetChars()));
		}
		else if (sc.Compare("ValueText"))
		{
			sc.MustGetString();
			FString text = sc.TokenText;
			FString action = MustGetStringArg(sc);
			FName values = NAME_None;
			if (sc.CheckString(","))
			{
				sc.MustGetString();
				values = sc.TokenText;
			}
			CheckNotDefaults(sc, desc);
			AddSelectable(desc, new FValueTextItem(desc->x, desc->y, desc->lineSpacing, text, desc->font,
				desc->fontColor, desc->fontColor2, action.GetChars(), values));
		}
		else if (sc.Compare("Slider"))
		{
			sc.MustGetString();
			FString text = sc.TokenText;
			FString action = MustGetStringArg(sc);
			int min = MustGetNumberArg(sc);
			int max = MustGetNumberArg(sc);
			int step = MustGetNumberArg(sc);
			CheckNotDefaults(sc, desc);
			AddSelectable(desc, new FSliderItem(desc->x, desc->y, desc->lineSpacing, text, desc->font,
				desc->fontColor, action.GetChars(), min, max, step));
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
		}
	}
}

// Stores a parsed menu under its name. A menu that names a class can only be replaced by one of
// the same class; a menu without one by anything.
static bool ReplaceMenu(FScanner &sc, FMenuDescriptor *desc)
{
	FMenuDescriptor **pOld = MenuDescriptors.CheckKey(desc->name);
	if (pOld != nullptr && *pOld != nullptr)
	{
		if ((*pOld)->menuClass != nullptr && (*pOld)->menuClass != desc->menuClass)
		{
			sc.ScriptMessage("Tried to replace menu '%s' with a menu of different type", desc->name.GetChars());
			delete desc;
			return false;
		}
		delete *pOld;
	}
	MenuDescriptors[desc->name] = desc;
	return true;
}

// A menu starts from the defaults as they stand at this point of the lumps, so a DEFAULTLISTMENU
// further down does not change menus already read. Class, mouse window, centring and selection are
// not inherited; each menu has to set them itself.
static void ParseListMenu(FScanner &sc)
{
	sc.MustGetString();
	FListMenuDescriptor *desc = new FListMenuDescriptor;
	desc->name = sc.TokenText;
	desc->selectorOffsetX = DefaultListMenuSettings.selectorOffsetX;
	desc->selectorOffsetY = DefaultListMenuSettings.selectorOffsetY;
	desc->selector = DefaultListMenuSettings.selector;
	desc->x = DefaultListMenuSettings.x;
	desc->y = DefaultListMenuSettings.y;
	desc->lineSpacing = DefaultListMenuSettings.lineSpacing;
	desc->netgameMessage = DefaultListMenuSettings.netgameMessage;
	desc->font = DefaultListMenuSettings.font;
	desc->fontColor = DefaultListMenuSettings.fontColor;
	desc->fontColor2 = DefaultListMenuSettings.fontColor2;
	try
	{
		ParseListMenuBody(sc, desc);
	}
	catch (...)
	{
		// The descriptor is in no map yet, so nobody else would free it, or the items already in
		// it, when a script error passes through.
		delete desc;
		throw;
	}
	ReplaceMenu(sc, desc);
}

// ---------------------------------------------------------------------------------------------
// Value lists and option settings.

static void ParseOptionValue(FScanner &sc)
{
	sc.MustGetString();
	FName name = sc.TokenText;
	FOptionValues *list = new FOptionValues;
	try
	{
		sc.MustGetStringName("{");
		while (!sc.CheckString("}"))
		{
			// The reference points into the array's storage and would not survive another Reserve,
			// so it is taken anew for each pair and the pair is filled in place.
			FOptionValues::Pair &pair = list->values[list->values.Reserve(1)];
			sc.MustGetFloat();
			pair.value = sc.FloatValue;
			MustGetComma(sc);
			sc.MustGetString();
			pair.text = strbin1(sc.TokenText);
		}
	}
	catch (...)
	{
		delete list;
		throw;
	}
	// The old list is deleted only after the new one was read completely. A script error in the
	// block therefore leaves the earlier definition untouched.
	FOptionValues **pOld = OptionValues.CheckKey(name);
	if (pOld != nullptr && *pOld != nullptr)
	{
		delete *pOld;
	}
	OptionValues[name] = list;
}

static void ParseOptionString(FScanner &sc)
{
	sc.MustGetString();
	FName name = sc.TokenText;
	FOptionValues *list = new FOptionValues;
	try
	{
		sc.MustGetStringName("{");
		while (!sc.CheckString("}"))
		{
			FOptionValues::Pair &pair = list->values[list->values.Reserve(1)];
			sc.MustGetString();
			// Entries of a string list are told apart by textValue; the number is set to a value
			// that no ordinary setting has, so a comparison by number does not match them by
			// accident.
			pair.value = DBL_MAX;
			pair.textValue = sc.TokenText;
			MustGetComma(sc);
			sc.MustGetString();
			pair.text = strbin1(sc.TokenText);
		}
	}
	catch (...)
	{
		delete list;
		throw;
	}
	FOptionValues **pOld = OptionValues.CheckKey(name);
	if (pOld != nullptr && *pOld != nullptr)
	{
		delete *pOld;
	}
	OptionValues[name] = list;
}

static void ParseOptionSettings(FScanner &sc)
{
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.Compare("else"))
		{
			SkipSubBlock(sc);
		}
		else if (sc.Compare("ifgame"))
		{
			ParseConditional(sc, GameHolds, [&] { ParseOptionSettings(sc); });
		}
		else if (sc.Compare("Linespacing"))
		{
			sc.MustGetClampedNumber();
			// Rows are found by dividing by the spacing; rows on top of each other help no one.
			if (sc.IntValue <= 0)
			{
				sc.ScriptError("Line spacing must be greater than 0, not %d", sc.IntValue);
			}
			OptionSettings.lineSpacing = sc.IntValue;
		}
		else if (sc.Compare("LabelOffset"))
		{
			sc.MustGetClampedNumber();
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Option menus.

static void ParseOptionMenuBody(FScanner &sc, FOptionMenuDescriptor *desc)
{
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.Compare("else"))
		{
			SkipSubBlock(sc);
		}
		else if (sc.Compare("ifgame"))
		{
			ParseConditional(sc, GameHolds, [&] { ParseOptionMenuBody(sc, desc); });
		}
		else if (sc.Compare("ifoption"))
		{
			ParseConditional(sc, OptionHolds, [&] { ParseOptionMenuBody(sc, desc); });
		}
		else if (sc.Compare("Class"))
		{
			desc->menuClass = ParseMenuClass(sc, RUNTIME_CLASS(DOptionMenu));
		}
		else if (sc.Compare("Title"))
		{
			sc.MustGetString();
			desc->title = sc.TokenText;
		}
		else if (sc.Compare("Position"))
		{
			sc.MustGetClampedNumber();
			desc->position = sc.IntValue;
		}
		else if (sc.Compare("DefaultSelection"))
		{
			sc.MustGetClampedNumber();
			// An index into the rows, counted from 0, with static texts counted too.
			desc->selectedItem = sc.IntValue;
		}
		else if (sc.Compare("ScrollTop"))
		{
			sc.MustGetClampedNumber();
			desc->scrollTop = sc.IntValue;
		}
		else if (sc.Compare("Indent"))
		{
			sc.MustGetClampedNumber();
			desc->indent = sc.IntValue;
		}
		else if (sc.Compare("Submenu"))
		{
			sc.MustGetString();
			FString label = sc.TokenText;
			FString menu = MustGetStringArg(sc);
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FOptionMenuItemSubmenu(label, menu, 0));
		}
		else if (sc.Compare("Option"))
		{
			sc.MustGetString();
			FString label = sc.TokenText;
			FString cvar = MustGetStringArg(sc);
			FString values = MustGetStringArg(sc);
			FString check;
			int center = 0;
			if (sc.CheckString(","))
			{
				sc.MustGetString();
				check = sc.TokenText;
				if (sc.CheckString(","))
				{
					sc.MustGetClampedNumber();
					center = sc.IntValue;
				}
			}
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FOptionMenuItemOption(label, cvar, values, check, center));
		}
		else if (sc.Compare("Command") || sc.Compare("SafeCommand"))
		{
			bool safe = sc.Compare("SafeCommand");
			sc.MustGetString();
			FString label = sc.TokenText;
			FString command = MustGetStringArg(sc);
			CheckNotDefaults(sc, desc);
			FOptionMenuItemCommand *item = safe ? new FOptionMenuItemSafeCommand(label, command)
				: new FOptionMenuItemCommand(label, command);
			// The row remembers whether the lump that defined it belongs to an add-on. This has to
			// be taken from the scanner now, as the finished row no longer knows its lump.
			item->FromAddon = C_IsAddonLump(sc.LumpNumber);
			desc->items.Push(item);
		}
		else if (sc.Compare("Control") || sc.Compare("MapControl"))
		{
			bool map = sc.Compare("MapControl");
			sc.MustGetString();
			FString label = sc.TokenText;
			FString command = MustGetStringArg(sc);
			CheckNotDefaults(sc, desc);
			// Both keywords build the same kind of row; only the set of bindings it edits differs,
			// so a key can have one meaning in the game and another on the automap.
			auto *item = new FOptionMenuItemControl(label, command, map ? &AutomapBindings : &Bindings);
			item->FromAddon = C_IsAddonLump(sc.LumpNumber);
			desc->items.Push(item);
		}
		else if (sc.Compare("ColorPicker"))
		{
			sc.MustGetString();
			FString label = sc.TokenText;
			FString cvar = MustGetStringArg(sc);
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FOptionMenuItemColorPicker(label, cvar));
		}
		else if (sc.Compare("StaticText"))
		{
			sc.MustGetString();
			FString label = sc.TokenText;
			int header = 0;
			if (sc.CheckString(","))
			{
				sc.MustGetClampedNumber();
				header = sc.IntValue;
			}
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FOptionMenuItemStaticText(label, header != 0));
		}
		else if (sc.Compare("StaticTextSwitchable"))
		{
			sc.MustGetString();
			FString label = sc.TokenText;
			FString label2 = MustGetStringArg(sc);
			FString action = MustGetStringArg(sc);
			int header = 0;
			if (sc.CheckString(","))
			{
				sc.MustGetClampedNumber();
				header = sc.IntValue;
			}
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FOptionMenuItemStaticTextSwitchable(label, label2, action.GetChars(), header != 0));
		}
		else if (sc.Compare("Slider"))
		{
			sc.MustGetString();
			FString label = sc.TokenText;
			FString cvar = MustGetStringArg(sc);
			double min = MustGetFloatArg(sc);
			double max = MustGetFloatArg(sc);
			double step = MustGetFloatArg(sc);
			int showvalue = 1;
			if (sc.CheckString(","))
			{
				sc.MustGetClampedNumber();
				showvalue = sc.IntValue;
			}
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FOptionMenuSliderCVar(label, cvar, min, max, step, showvalue));
		}
		else if (sc.Compare("screenresolution"))
		{
			sc.MustGetString();
			FString action = sc.TokenText;
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FOptionMenuScreenResolutionLine(action));
		}
		else if (sc.Compare("TextField"))
		{
			sc.MustGetString();
			FString label = sc.TokenText;
			FString cvar = MustGetStringArg(sc);
			FString check;
			if (sc.CheckString(","))
			{
				sc.MustGetString();
				check = sc.TokenText;
			}
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FOptionMenuTextField(label, cvar, check));
		}
		else if (sc.Compare("NumberField"))
		{
			sc.MustGetString();
			FString label = sc.TokenText;
			FString cvar = MustGetStringArg(sc);
			// The defaults hold when the optional arguments are left out. Minimum and maximum come
			// only as a pair, then the step, then the check variable: "label", cvar, 1, 8 gives
			// the range 1 to 8 with a step of 1.
			double min = 0, max = 100, step = 1;
			FString check;
			if (sc.CheckString(","))
			{
				sc.MustGetFloat();
				min = sc.FloatValue;
				max = MustGetFloatArg(sc);
				if (sc.CheckString(","))
				{
					sc.MustGetFloat();
					step = sc.FloatValue;
					if (sc.CheckString(","))
					{
						sc.MustGetString();
						check = sc.TokenText;
					}
				}
			}
			CheckNotDefaults(sc, desc);
			desc->items.Push(new FOptionMenuNumberField(label, cvar, min, max, step, check));
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
		}
	}
}

static void ParseOptionMenu(FScanner &sc)
{
	sc.MustGetString();
	FOptionMenuDescriptor *desc = new FOptionMenuDescriptor;
	desc->name = sc.TokenText;
	desc->position = DefaultOptionMenuSettings.position;
	desc->scrollTop = DefaultOptionMenuSettings.scrollTop;
	desc->indent = DefaultOptionMenuSettings.indent;
	try
	{
		ParseOptionMenuBody(sc, desc);
	}
	catch (...)
	{
		delete desc;
		throw;
	}
	// The test on the result comes first because a refused descriptor has already been deleted. An
	// indent set by the menu or by the defaults is kept; only 0 is replaced by one computed from
	// the finished rows.
	if (ReplaceMenu(sc, desc) && desc->indent == 0)
	{
		desc->CalcIndent();
	}
}

// ---------------------------------------------------------------------------------------------
// The parse.

static void ParseMenuDefLump(int lump)
{
	FScanner sc(lump);
	sc.SetCMode(true);
	while (sc.GetString())
	{
		if (sc.Compare("LISTMENU"))
		{
			ParseListMenu(sc);
		}
		else if (sc.Compare("DEFAULTLISTMENU"))
		{
			ParseListMenuBody(sc, &DefaultListMenuSettings);
		}
		else if (sc.Compare("OPTIONVALUE"))
		{
			ParseOptionValue(sc);
		}
		else if (sc.Compare("OPTIONSTRING"))
		{
			ParseOptionString(sc);
		}
		else if (sc.Compare("OPTIONMENUSETTINGS"))
		{
			ParseOptionSettings(sc);
		}
		else if (sc.Compare("OPTIONMENU"))
		{
			ParseOptionMenu(sc);
		}
		else if (sc.Compare("DEFAULTOPTIONMENU"))
		{
			ParseOptionMenuBody(sc, &DefaultOptionMenuSettings);
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
		}
	}
}

// May run again for a new set of game data: everything from the previous parse is dropped first.
// The colours and the reset defaults must be in place before the first lump, because menus copy
// them while they are being read.
void M_ParseMenuDefs()
{
	OptionSettings.titleColor = V_FindFontColor(gameinfo.MenuFontColor_Title);
	OptionSettings.labelColor = V_FindFontColor(gameinfo.MenuFontColor_Label);
	OptionSettings.valueColor = V_FindFontColor(gameinfo.MenuFontColor_Value);
	OptionSettings.actionColor = V_FindFontColor(gameinfo.MenuFontColor_Action);
	OptionSettings.headerColor = V_FindFontColor(gameinfo.MenuFontColor_Header);
	OptionSettings.highlightColor = V_FindFontColor(gameinfo.MenuFontColor_Highlight);
	OptionSettings.selectionColor = V_FindFontColor(gameinfo.MenuFontColor_Selection);

	DefaultListMenuSettings.Reset();
	DefaultOptionMenuSettings.Reset();

	addterm(DeinitMenus, "DeinitMenus");
	DeinitMenus();
	// The skill menu about to be parsed has its selection and layout still to compute.
	SkillMenuMarker = -1;

	int lastlump = 0, lump;
	// lastlump carries the position from one call to the next, so the loop meets the lumps in load
	// order. A later lump can thereby replace menus and value lists of an earlier one, and sees
	// the defaults that it left.
	while ((lump = Wads.FindLump("MENUDEF", &lastlump)) != -1)
	{
		ParseMenuDefLump(lump);
	}
}

// ---------------------------------------------------------------------------------------------
// Generated menus.

int M_GetDefaultSkill()
{
	// The cast turns a negative DefaultSkill into a huge number, so one comparison rejects both
	// ends. Without a usable default the middle skill is taken: 5 skills give (5 - 1) / 2 = 2, 4
	// skills give 1. With no skills the result is 0.
	if (unsigned(DefaultSkill) < AllSkills.Size())
	{
		return DefaultSkill;
	}
	return (int(AllSkills.Size()) - 1) / 2;
}

// Vertical centring of a list menu about to get entries of its own: the shift that centres the
// whole menu on the 200-unit screen, or 0 when the menu needs none upward. *total receives the
// menu's height.
static int ListMenuShift(FListMenuDescriptor *ld, int entries, int *total)
{
	// The top of the menu is the highest of its existing items, such as a title patch, or the
	// place of the first new entry if nothing lies above it.
	int topy = ld->y;
	for (unsigned i = 0; i < ld->items.Size(); ++i)
	{
		topy = MIN(topy, ld->items[i]->GetY());
	}
	*total = ld->y + entries * ld->lineSpacing - topy;
	int newtop = (200 - *total + topy) / 2;
	return newtop - topy;
}

static void MoveListMenu(FListMenuDescriptor *ld, int shift)
{
	for (unsigned i = 0; i < ld->items.Size(); ++i)
	{
		ld->items[i]->OffsetPositionY(shift);
	}
}

// Puts a generated menu under its name, with no check of the menu class, and frees the one it
// replaces. A descriptor that is already stored under the name is not freed.
static void StoreMenu(FMenuDescriptor *desc)
{
	FMenuDescriptor **pOld = MenuDescriptors.CheckKey(desc->name);
	if (pOld != nullptr && *pOld != nullptr && *pOld != desc)
	{
		delete *pOld;
	}
	MenuDescriptors[desc->name] = desc;
}

// Generated menus get a fixed indent, the middle of the 320-unit screen, so CalcIndent is not run
// for them.
static FOptionMenuDescriptor *NewGeneratedOptionMenu(FName name, const char *title)
{
	FOptionMenuDescriptor *od = new FOptionMenuDescriptor;
	od->name = name;
	od->title = title;
	od->selectedItem = 0;
	od->scrollPos = 0;
	od->menuClass = nullptr;
	od->position = -15;
	od->scrollTop = 0;
	od->indent = 160;
	return od;
}

static void BuildEpisodeMenu()
{
	FMenuDescriptor **desc = MenuDescriptors.CheckKey(NAME_Episodemenu);
	// The type field tells which descriptor struct the pointer really is, so the cast below is
	// valid only after this test. A menu of the other type is not filled but replaced by the
	// generated option menu further down.
	if (desc != nullptr && *desc != nullptr && (*desc)->type == MDESC_ListMenu)
	{
		FListMenuDescriptor *ld = static_cast<FListMenuDescriptor *>(*desc);
		int total;
		int shift = ListMenuShift(ld, int(AllEpisodes.Size()), &total);
		if (total < 190 || AllEpisodes.Size() == 1)
		{
			int posy = ld->y;
			if (shift < 0)
			{
				MoveListMenu(ld, shift);
				posy -= shift;
			}
			// The entries are appended after the static items, so the current size is the index of
			// the first episode. With 2 items in the definition, episode 0 becomes item 2.
			ld->selectedItem = int(ld->items.Size());
			for (unsigned i = 0; i < AllEpisodes.Size(); ++i)
			{
				FEpisode &ep = AllEpisodes[i];
				FListMenuItem *item;
				if (ep.picname.IsNotEmpty())
				{
					item = new FListMenuItemPatch(ld->x, posy, ld->lineSpacing, ep.key, GetMenuTexture(ep.picname),
						NAME_Skillmenu, int(i));
				}
				else
				{
					item = new FListMenuItemText(ld->x, posy, ld->lineSpacing, ep.key, ep.name, ld->font,
						ld->fontColor, ld->fontColor2, NAME_Skillmenu, int(i));
				}
				ld->items.Push(item);
				posy += ld->lineSpacing;
			}
			if (AllEpisodes.Size() == 1)
			{
				// With a single episode there is nothing to choose, so its entry is marked to be
				// taken automatically.
				ld->autoselect = ld->selectedItem;
			}
			return;
		}
	}
	// Reached when the lumps define no list menu for the episodes or when the entries would make
	// it too tall. An option menu can scroll, so it takes any number of them. StoreMenu then frees
	// the list menu.
	FOptionMenuDescriptor *od = NewGeneratedOptionMenu(NAME_Episodemenu, "$MNU_EPISODE");
	for (unsigned i = 0; i < AllEpisodes.Size(); ++i)
	{
		od->items.Push(new FOptionMenuItemSubmenu(AllEpisodes[i].name, "Skillmenu", int(i)));
	}
	StoreMenu(od);
}

// Decides which classes a player may pick. The type is tested before its display name is asked
// for, so a class without a type never gets that far. The counting loop and the loops that add
// entries must use the same test, or the layout would not fit the entries.
static bool ListableClass(unsigned i)
{
	return !(PlayerClasses[i].Flags & PCF_NOMENU) && PlayerClasses[i].Type != nullptr &&
		GetPrintableDisplayName(PlayerClasses[i].Type) != nullptr;
}

static void BuildPlayerclassMenu()
{
	FMenuDescriptor **desc = MenuDescriptors.CheckKey(NAME_Playerclassmenu);
	if (desc != nullptr && *desc != nullptr && (*desc)->type == MDESC_ListMenu)
	{
		FListMenuDescriptor *ld = static_cast<FListMenuDescriptor *>(*desc);
		ld->selectedItem = int(ld->items.Size());
		int numclasses = 0;
		for (unsigned i = 0; i < PlayerClasses.Size(); ++i)
		{
			if (ListableClass(i))
			{
				numclasses++;
			}
		}
		int total;
		// One entry more than there are classes, to leave room for the random choice.
		int shift = ListMenuShift(ld, numclasses + 1, &total);
		if (numclasses <= 1)
		{
			// One class: the menu is never shown; its hidden item starts the episode choice.
			FListMenuItem *it = new FListMenuItemText(0, 0, 0, 'p', "player", ld->font, ld->fontColor,
				ld->fontColor2, NAME_Episodemenu, -1000);
			ld->autoselect = int(ld->items.Push(it));
			return;
		}
		if (total <= 190)
		{
			if (shift < 0)
			{
				MoveListMenu(ld, shift);
			}
			for (unsigned i = 0; i < PlayerClasses.Size(); ++i)
			{
				if (!ListableClass(i))
				{
					continue;
				}
				const char *pname = GetPrintableDisplayName(PlayerClasses[i].Type);
				// The parameter is the index into PlayerClasses, not the position in the menu,
				// because hidden classes are left out. Classes whose names begin with the same
				// letter share a hotkey.
				ld->items.Push(new FListMenuItemText(ld->x, ld->y, ld->lineSpacing, (unsigned char)pname[0], pname,
					ld->font, ld->fontColor, ld->fontColor2, NAME_Episodemenu, int(i)));
				ld->y += ld->lineSpacing;
			}
			if (!gameinfo.NoRandomPlayerClass)
			{
				// The parameter -1 cannot be mistaken for a class, since class indexes start at 0.
				ld->items.Push(new FListMenuItemText(ld->x, ld->y, ld->lineSpacing, 'r', "$MNU_RANDOM", ld->font,
					ld->fontColor, ld->fontColor2, NAME_Episodemenu, -1));
			}
			return;
		}
	}
	FOptionMenuDescriptor *od = NewGeneratedOptionMenu(NAME_Playerclassmenu, "$MNU_CHOOSECLASS");
	od->netgameMessage = "$NEWGAME";
	for (unsigned i = 0; i < PlayerClasses.Size(); ++i)
	{
		if (ListableClass(i))
		{
			od->items.Push(new FOptionMenuItemSubmenu(GetPrintableDisplayName(PlayerClasses[i].Type), "Episodemenu",
				int(i)));
		}
	}
	od->items.Push(new FOptionMenuItemSubmenu("Random", "Episodemenu", -1));
	StoreMenu(od);
}

static void BuildCrosshairList()
{
	FOptionValues **opt = OptionValues.CheckKey(NAME_Crosshairs);
	if (opt == nullptr || *opt == nullptr)
	{
		return;
	}
	TArray<FOptionValues::Pair> &list = (*opt)->values;
	FOptionValues::Pair none;
	none.value = 0;
	none.text = "None";
	list.Push(none);

	int lastlump = 0, lump;
	while ((lump = Wads.FindLump("XHAIRS", &lastlump)) != -1)
	{
		FScanner sc(lump);
		while (sc.CheckNumber())
		{
			double value = sc.IntValue;
			// The name is read before the number is tested, so that a skipped entry is consumed
			// whole and the next read starts at a number again.
			sc.MustGetString();
			// Number 0 stands for no crosshair and has its entry already, so a lump cannot rename
			// it.
			if (value == 0)
			{
				continue;
			}
			FString text = sc.TokenText;
			bool replaced = false;
			for (unsigned i = 1; i < list.Size(); ++i)
			{
				// A number that is already listed gets the new name in its old place. If one lump
				// names crosshair 3 and a later one names it again, the list still has one entry
				// for 3, with the later name.
				if (list[i].value == value)
				{
					list[i].text = text;
					replaced = true;
					break;
				}
			}
			if (!replaced)
			{
				FOptionValues::Pair pair;
				pair.value = value;
				pair.text = text;
				list.Push(pair);
			}
		}
	}
}

// Appends each key section to the controls menu as a blank row, a header and one control row per
// action. Without a controls menu of the option type nothing is added.
static void BuildControlSections()
{
	FMenuDescriptor **desc = MenuDescriptors.CheckKey(NAME_CustomizeControls);
	if (desc == nullptr || *desc == nullptr || (*desc)->type != MDESC_OptionMenu)
	{
		return;
	}
	FOptionMenuDescriptor *od = static_cast<FOptionMenuDescriptor *>(*desc);
	for (unsigned i = 0; i < KeySections.Size(); ++i)
	{
		FKeySection &sect = KeySections[i];
		od->items.Push(new FOptionMenuItemStaticText(" ", false));
		od->items.Push(new FOptionMenuItemStaticText(sect.mTitle, true));
		for (unsigned j = 0; j < sect.mActions.Size(); ++j)
		{
			const FKeyAction &act = sect.mActions[j];
			auto *item = new FOptionMenuItemControl(act.mTitle, act.mAction, &Bindings);
			// These rows come from key sections and not from a MENUDEF lump, so the add-on mark is
			// carried over from the action.
			item->FromAddon = act.mFromAddon;
			od->items.Push(item);
		}
	}
}

// Call it once after each parse: the builders append to the stored menus and lists, so a second
// call without a parse between them would add the entries twice. Episodes and player classes must
// be known by then.
void M_CreateMenus()
{
	BuildEpisodeMenu();
	BuildPlayerclassMenu();
	BuildCrosshairList();
	BuildControlSections();
	FOptionValues **midi = OptionValues.CheckKey(NAME_Mididevices);
	if (midi != nullptr && *midi != nullptr)
	{
		I_BuildMIDIMenuList(*midi);
	}
}

// The text and action of a skill's entry for the chosen class and episode.
static void SkillEntry(FGameStartup *gs, unsigned i, bool noskillmenu, const char *&text, FName &action,
	bool &classname)
{
	FSkillInfo &skill = AllSkills[i];
	// An episode without a skill menu starts at once, so a skill that would ask for confirmation
	// is given the plain start action there.
	action = (skill.MustConfirm && !noskillmenu) ? NAME_StartgameConfirm : NAME_Startgame;
	// The text is not copied; it points into AllSkills, either at the general name or at the one
	// for the chosen class, and must be used while that table is unchanged.
	text = skill.MenuName;
	classname = false;
	if (gs->PlayerClass != nullptr)
	{
		FString *pmnm = skill.MenuNamesForPlayerClass.CheckKey(gs->PlayerClass);
		if (pmnm != nullptr)
		{
			text = *pmnm;
			classname = true;
		}
	}
}

// Rebuilds the skill entries for the class and episode in gs, since names, actions and automatic
// selection depend on both. Layout and default selection are computed only once, so on later
// visits the cursor stays where the player left it.
void M_StartupSkillMenu(FGameStartup *gs)
{
	// The cast makes an episode of -1 fail the range test, so the table is read only with a valid
	// index.
	bool noskillmenu = unsigned(gs->Episode) < AllEpisodes.Size() && AllEpisodes[gs->Episode].noskillmenu;
	FMenuDescriptor **desc = MenuDescriptors.CheckKey(NAME_Skillmenu);
	if (desc != nullptr && *desc != nullptr && (*desc)->type == MDESC_ListMenu)
	{
		FListMenuDescriptor *ld = static_cast<FListMenuDescriptor *>(*desc);
		bool fallback = false;

		for (unsigned i = 0; i < ld->items.Size(); ++i)
		{
			// Finds the entries of the previous call. Generated entries come last, so everything
			// from the first start action to the end is dropped, while the title items before it
			// stay.
			FName n = ld->items[i]->GetAction(nullptr);
			if (n == NAME_Startgame || n == NAME_StartgameConfirm)
			{
				for (unsigned j = i; j < ld->items.Size(); ++j)
				{
					delete ld->items[j];
				}
				ld->items.Resize(i);
				break;
			}
		}

		if (SkillMenuMarker != restart)
		{
			SkillMenuMarker = restart;
			// Has to come after the old entries are gone, because the size is now the index of the
			// first skill. With 2 title items and default skill 2 the selection is item 4.
			ld->selectedItem = int(ld->items.Size()) + M_GetDefaultSkill();
			int total;
			int shift = ListMenuShift(ld, int(AllSkills.Size()), &total);
			if (total >= 190 && AllSkills.Size() > 1)
			{
				// The name is removed from the map before the descriptor is deleted, so the lookup
				// below finds nothing and builds an option menu in its place. The list menu must
				// not be used after this, which the fallback flag sees to.
				MenuDescriptors.Remove(NAME_Skillmenu);
				delete ld;
				SkillMenuMarker = 0;
				fallback = true;
			}
			else if (shift < 0)
			{
				MoveListMenu(ld, shift);
				ld->y -= shift;
			}
		}

		if (!fallback)
		{
			int y = ld->y;
			unsigned firstitem = ld->items.Size();
			for (unsigned i = 0; i < AllSkills.Size(); ++i)
			{
				FSkillInfo &skill = AllSkills[i];
				const char *text;
				FName action;
				bool classname;
				SkillEntry(gs, i, noskillmenu, text, action, classname);
				FListMenuItem *item;
				// A name made for the chosen class is always shown as text, because the picture
				// would show the general name.
				if (skill.PicName.IsNotEmpty() && !classname)
				{
					item = new FListMenuItemPatch(ld->x, y, ld->lineSpacing, skill.Shortcut,
						GetMenuTexture(skill.PicName), action, int(i));
				}
				else
				{
					int color = skill.GetTextColor();
					// A skill without a colour of its own takes the colour of the menu.
					EColorRange c = color == CR_UNTRANSLATED ? ld->fontColor : EColorRange(color);
					item = new FListMenuItemText(ld->x, y, ld->lineSpacing, skill.Shortcut, text, ld->font, c,
						ld->fontColor2, action, int(i));
				}
				ld->items.Push(item);
				y += ld->lineSpacing;
			}
			if (noskillmenu || AllSkills.Size() == 1)
			{
				// Takes the default skill without showing the menu. firstitem turns the skill
				// number into an item index.
				ld->autoselect = int(firstitem) + M_GetDefaultSkill();
			}
			else
			{
				// The descriptor is kept between calls, so a selection left by an episode without
				// a skill menu has to be undone for the next one.
				ld->autoselect = -1;
			}
			return;
		}
	}

	FOptionMenuDescriptor *od;
	desc = MenuDescriptors.CheckKey(NAME_Skillmenu);
	if (desc != nullptr && *desc != nullptr && (*desc)->type == MDESC_OptionMenu)
	{
		od = static_cast<FOptionMenuDescriptor *>(*desc);
		// The rows hold the texts and actions of the previous class and episode. The descriptor
		// itself stays, and with it the selection.
		DeleteItems(od->items);
	}
	else
	{
		od = NewGeneratedOptionMenu(NAME_Skillmenu, "$MNU_CHOOSESKILL");
		StoreMenu(od);
	}
	for (unsigned i = 0; i < AllSkills.Size(); ++i)
	{
		const char *text;
		FName action;
		bool classname;
		SkillEntry(gs, i, noskillmenu, text, action, classname);
		// The marker is 0 only just after a list menu proved too tall. The default skill is then
		// selected once and the marker moves to 1, so later calls leave the player's selection
		// alone.
		if (i == 0 && SkillMenuMarker == 0)
		{
			SkillMenuMarker = 1;
			od->selectedItem = M_GetDefaultSkill();
		}
		od->items.Push(new FOptionMenuItemSubmenu(text, action.GetChars(), int(i)));
	}
}

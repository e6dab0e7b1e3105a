// The player set-up menu. Its items are found by their action names, so MENUDEF decides which
// settings appear; an item the menu lacks is skipped. Changes are applied at once, to the user
// information (for the preview and the game) and to the console variable or command that stores
// and sends them.

#include <stdio.h>
#include <string.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "cmdlib.h"
#include "d_event.h"
#include "d_player.h"
#include "gamestat.h"
#include "gi.h"
#include "info.h"
#include "menu.h"
#include "playermenu.h"
#include "r_translate.h"
#include "skins.h"
#include "teaminfo.h"
#include "templates.h"
#include "v_text.h"
#include "v_video.h"
#include "actor.h"
#include "dobjtype.h"
#include "tflags.h"

// Lets the local player's settings be edited through three kinds of list item, a name box, a value
// list and a slider, and a menu that ties them to the game. Init loads the items from the user
// information and the console variables; after that MenuEvent gives each key to the selected item
// first, then reads the item's value back and applies it according to the action name. The items
// know only row numbers and plain values, so the menu keeps colorSets and skinIndexes to turn rows
// into colour sets and skins, and both have to be rebuilt when the class changes. Changes of
// colour, skin or class also rebuild the extra translation slot that the preview is drawn with.
EXTERN_CVAR(String, name);
EXTERN_CVAR(Int, team);
EXTERN_CVAR(Float, autoaim);
EXTERN_CVAR(Bool, neverswitchonpickup);
EXTERN_CVAR(Bool, cl_run);
EXTERN_CVAR(String, playerclass);
EXTERN_CVAR(String, skin);
EXTERN_CVAR(String, gender);

// Returned by reference, so the change calls made through it act on the player's live settings.
static userinfo_t &LocalInfo()
{
	return players[consoleplayer].userinfo;
}

static bool ClassHasNoSkin(FPlayerClass *cls)
{
	AActor *def = cls != nullptr && cls->Type != nullptr ? GetDefaultByType(cls->Type) : nullptr;
	return def != nullptr && (def->flags4 & MF4_NOSKIN);
}

// Fills the preview's translation from the user information and the given class. cls must point
// into PlayerClasses, because its index is worked out by subtraction. That index doubles as the
// number of the class's own skin: the third class falls back to skin 2.
void M_BuildMenuPlayerTranslation(FPlayerClass *cls)
{
	if (cls == nullptr || cls->Type == nullptr)
	{
		return;
	}
	userinfo_t &info = LocalInfo();
	int classindex = int(cls - &PlayerClasses[0]);
	// The stored skin belongs to the player's chosen class, while the preview may be cycling
	// through others, hence the check.
	int skinnum = info.GetSkin();
	if (!cls->CheckSkin(skinnum))
	{
		// A skin this class may not wear: its own.
		skinnum = classindex;
	}
	FRemapTable *table = TranslationToTable(TRANSLATION(TRANSLATION_Players, MAXPLAYERS));
	if (table != nullptr)
	{
		R_GetPlayerTranslation(int(info.GetColor()), P_GetPlayerColorSet(cls->Type->TypeName, info.GetColorSet()),
			R_SkinOf(skinnum), table);
	}
}

// The label of an item: "$" + key is a language string.
static void DrawLabel(FFont *font, EColorRange color, int x, int y, const char *text)
{
	if (font != nullptr && text != nullptr)
	{
		screen->DrawText(font, color, x, y, M_Localize(text), DrawTag_Clean, true, DrawTag_End);
	}
}

// Measures the localized text, so that what is placed after a label matches what DrawLabel drew.
static int LabelWidth(FFont *font, const char *text)
{
	return font != nullptr && text != nullptr ? font->StringWidth(M_Localize(text)) : 0;
}

// ---------------------------------------------------------------------------------------------
// The name box.

FPlayerNameBox::FPlayerNameBox(int x, int y, int height, int frameofs, const char *txt, FFont *fnt,
	EColorRange col, FName act)
	: FListMenuItemSelectable(x, y, height, act), text(copystring(txt != nullptr ? txt : "")), font(fnt),
	  color(col), frameSize(frameofs), entering(false)
{
	playerName[0] = 0;
	editName[0] = 0;
}

FPlayerNameBox::~FPlayerNameBox()
{
	// The constructor made its own copy of the label with copystring, so the item frees it.
	delete[] text;
}

bool FPlayerNameBox::SetString(int i, const char *s)
{
	if (i != 0)
	{
		return false;
	}
	// At most 15 characters are kept and the terminator is set by hand, since strncpy leaves none
	// when the source is longer.
	strncpy(playerName, s != nullptr ? s : "", 15);
	playerName[15] = 0;
	return true;
}

// The buffer holds len + 1 bytes.
bool FPlayerNameBox::GetString(int i, char *s, int len)
{
	if (i != 0 || s == nullptr || len < 0)
	{
		return false;
	}
	strncpy(s, playerName, len);
	s[len] = 0;
	return true;
}

// The frame is built from a left cap, len middle pieces of 8 units and a right cap: for a len of
// 16 the middle is 128 units wide. It is used only when all three graphics exist; otherwise a
// single slot graphic is tried.
void FPlayerNameBox::DrawBorder(int x, int y, int len)
{
	FTextureID left = TexMan.CheckForTexture("M_LSLEFT", TEXUSE_Graphic);
	FTextureID center = TexMan.CheckForTexture("M_LSCNTR", TEXUSE_Graphic);
	FTextureID right = TexMan.CheckForTexture("M_LSRGHT", TEXUSE_Graphic);
	if (left.isValid() && center.isValid() && right.isValid())
	{
		screen->DrawTexture(TexMan[left], x - 8, y + 7, DrawTag_Clean, true, DrawTag_End);
		for (int i = 0; i < len; ++i)
		{
			screen->DrawTexture(TexMan[center], x, y + 7, DrawTag_Clean, true, DrawTag_End);
			x += 8;
		}
		screen->DrawTexture(TexMan[right], x, y + 7, DrawTag_Clean, true, DrawTag_End);
		return;
	}
	FTextureID slot = TexMan.CheckForTexture("M_FSLOT", TEXUSE_Graphic);
	if (slot.isValid())
	{
		screen->DrawTexture(TexMan[slot], x, y + 1, DrawTag_Clean, true, DrawTag_End);
	}
	else if (SmallFont != nullptr)
	{
		screen->Clear(x, y, x + len, y + SmallFont->GetHeight() * 3 / 2, -1, 0);
	}
}

void FPlayerNameBox::Drawer(bool selected)
{
	DrawLabel(font, selected ? OptionSettings.selectionColor : color, x, y, text);
	// For x 48, a label 40 wide and a frameSize of 4 the frame starts at 48 + 40 + 16 + 4 = 108
	// and the name at 112.
	int fx = x + LabelWidth(font, text) + 16 + frameSize;
	DrawBorder(fx, y - frameSize, 16);
	if (SmallFont == nullptr)
	{
		return;
	}
	FString shown;
	// While typing, the text entry's buffer is shown with a cursor; playerName still holds the old
	// name.
	if (entering)
	{
		shown = editName;
		shown += SmallFont->GetCursor();
	}
	else
	{
		shown = playerName;
	}
	screen->DrawText(SmallFont, CR_UNTRANSLATED, fx + frameSize, y, shown, DrawTag_Clean, true, DrawTag_End);
}

// Enter opens a text entry that works on editName. MenuKeyInput then copies the result into
// playerName, while MenuKeyAbort leaves playerName as it was.
bool FPlayerNameBox::MenuEvent(int mkey, bool fromcontroller)
{
	switch (mkey)
	{
	case MenuKeyEnter:
	{
		M_MenuSound("menu/choose");
		// Each entry starts from the current name, so text left from an aborted one does not come
		// back.
		memcpy(editName, playerName, sizeof(playerName));
		editName[16] = 0;
		entering = true;
		DMenu *input = new DTextEnterMenu(DMenu::CurrentMenu, editName, 15, 2, fromcontroller);
		M_ActivateMenu(input);
		return true;
	}
	case MenuKeyInput:
		memcpy(playerName, editName, 15);
		playerName[15] = 0;
		entering = false;
		return true;
	case MenuKeyAbort:
		entering = false;
		return true;
	default:
		return false;
	}
}

// ---------------------------------------------------------------------------------------------
// Value texts.

FValueTextItem::FValueTextItem(int x, int y, int height, const char *txt, FFont *fnt, EColorRange col,
	EColorRange valuecol, FName act, FName values)
	: FListMenuItemSelectable(x, y, height, act), text(copystring(txt != nullptr ? txt : "")), selection(0),
	  font(fnt), color(col), valueColor(valuecol)
{
	// The texts are copied from the named list now; without such a list the item starts empty and
	// is filled through SetString.
	FOptionValues **opt = values != NAME_None ? OptionValues.CheckKey(values) : nullptr;
	if (opt != nullptr && *opt != nullptr)
	{
		for (unsigned i = 0; i < (*opt)->values.Size(); ++i)
		{
			selections.Push((*opt)->values[i].text);
		}
	}
}

FValueTextItem::~FValueTextItem()
{
	delete[] text;
}

// Only index 0 has a meaning of its own; any other index just appends, so callers have to add the
// texts in ascending order without gaps.
bool FValueTextItem::SetString(int i, const char *s)
{
	// Index 0 starts a new list; the texts come in order.
	if (i == 0)
	{
		selections.Clear();
	}
	selections.Push(s != nullptr ? s : "");
	return true;
}

// The selection is stored unchecked, as it may be set before the list is filled; Drawer shows no
// value while it is out of range.
bool FValueTextItem::SetValue(int i, int value)
{
	if (i != 0)
	{
		return false;
	}
	selection = value;
	return true;
}

bool FValueTextItem::GetValue(int i, int *pvalue)
{
	if (i != 0)
	{
		return false;
	}
	*pvalue = selection;
	return true;
}

// Left and Right wrap: with three texts, Left from 0 goes to 2 and Right from 2 to 0. With fewer
// than two texts there is nothing to step through, and Left and Right are passed back to the menu.
bool FValueTextItem::MenuEvent(int mkey, bool)
{
	int count = int(selections.Size());
	if (count >= 2)
	{
		if (mkey == MenuKeyLeft)
		{
			if (--selection < 0)
			{
				selection = count - 1;
			}
			M_MenuSound("menu/change");
			return true;
		}
		if (mkey == MenuKeyRight || mkey == MenuKeyEnter)
		{
			if (++selection >= count)
			{
				selection = 0;
			}
			M_MenuSound("menu/change");
			return true;
		}
		return false;
	}
	// Enter never activates the item.
	return mkey == MenuKeyEnter;
}

void FValueTextItem::Drawer(bool selected)
{
	DrawLabel(font, selected ? OptionSettings.selectionColor : color, x, y, text);
	if (selection >= 0 && unsigned(selection) < selections.Size())
	{
		DrawLabel(font, valueColor, x + LabelWidth(font, text) + 8, y, selections[selection]);
	}
}

// ---------------------------------------------------------------------------------------------
// Sliders.

FSliderItem::FSliderItem(int x, int y, int height, const char *txt, FFont *fnt, EColorRange col, FName act,
	int min, int max, int st)
	: FListMenuItemSelectable(x, y, height, act), text(copystring(txt != nullptr ? txt : "")), font(fnt),
	  color(col), minValue(min), maxValue(max), step(st), value(0)
{
}

FSliderItem::~FSliderItem()
{
	delete[] text;
}

// The value is stored as given, without holding it to the slider's range; only the keys and the
// mouse keep within it.
bool FSliderItem::SetValue(int i, int v)
{
	if (i != 0)
	{
		return false;
	}
	value = v;
	return true;
}

bool FSliderItem::GetValue(int i, int *pvalue)
{
	if (i != 0)
	{
		return false;
	}
	*pvalue = value;
	return true;
}

// Stops at the ends instead of wrapping: with a step of 16 and a maximum of 255, 250 goes to 255
// and stays there. The key counts as handled even at the end.
bool FSliderItem::MenuEvent(int mkey, bool)
{
	if (mkey == MenuKeyLeft)
	{
		M_MenuSound("menu/change");
		value -= step;
		if (value < minValue)
		{
			value = minValue;
		}
		return true;
	}
	if (mkey == MenuKeyRight || mkey == MenuKeyEnter)
	{
		M_MenuSound("menu/change");
		value += step;
		if (value > maxValue)
		{
			value = maxValue;
		}
		return true;
	}
	return false;
}

// x and y in 320x200 units. The track starts after the width of "Green", whatever the label.
bool FSliderItem::MouseEvent(int type, int mx, int)
{
	DListMenu *lm = dynamic_cast<DListMenu *>(DMenu::CurrentMenu);
	// A drag begins with a click on the track, which takes the focus. Moves and the release count
	// only while this slider holds it, so passing over another slider does not change that one.
	if (type != MouseClick)
	{
		if (lm == nullptr || !lm->CheckFocus(this))
		{
			return false;
		}
	}
	// The focus is given up first, but the code goes on so that the release position still sets
	// the value.
	if (type == MouseRelease && lm != nullptr)
	{
		lm->ReleaseFocus();
	}
	int left = x + (SmallFont != nullptr ? SmallFont->StringWidth("Green") : 0) + 8;
	int right = left + 96;
	// A click beside the track is swallowed without taking the focus, so no drag can start from
	// it.
	if (type == MouseClick && (mx < left || mx > right))
	{
		return true;
	}
	// A drag may leave the track; holding mx to its ends lets the slider reach its minimum and
	// maximum exactly.
	mx = mx < left ? left : mx > right ? right : mx;
	// For a range of 0 to 255, a pointer 48 units into the track gives 48 * 255 / 96 = 127.
	int v = minValue + (mx - left) * (maxValue - minValue) / 96;
	if (v != value)
	{
		value = v;
		M_MenuSound("menu/change");
	}
	if (type == MouseClick && lm != nullptr)
	{
		lm->SetFocus(this);
	}
	return true;
}

void FSliderItem::DrawSlider(int sx, int sy)
{
	int range = maxValue - minValue;
	// The knob moves from 5 to 83 units along the track: 128 in a range of 0 to 255 gives 5 + 128
	// * 78 / 255 = 44. An empty range would divide by zero, so the knob then rests at 5.
	int knob = range != 0 ? 5 + (value - minValue) * 78 / range : 5;
	sx = (sx - 160) * CleanXfac + screen->GetWidth() / 2;
	sy = (sy - 100) * CleanYfac + screen->GetHeight() / 2;
	if (ConFont == nullptr)
	{
		return;
	}
	// Twelve cells of 8 units make up the 96 units that MouseEvent measures against.
	screen->DrawText(ConFont, CR_WHITE, sx, sy, "\x10\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x12",
		DrawTag_CellWidth, 8 * CleanXfac, DrawTag_CellHeight, 8 * CleanYfac, DrawTag_End);
	screen->DrawText(ConFont, CR_ORANGE, sx + knob * CleanXfac, sy, "\x13", DrawTag_CellWidth, 8 * CleanXfac,
		DrawTag_CellHeight, 8 * CleanYfac, DrawTag_End);
}

void FSliderItem::Drawer(bool selected)
{
	DrawLabel(font, selected ? OptionSettings.selectionColor : color, x, y, text);
	// Using the width of "Green" as the least label width lines up the tracks of sliders whose
	// labels are no wider.
	int green = SmallFont != nullptr ? SmallFont->StringWidth("Green") : 0;
	int label = SmallFont != nullptr ? SmallFont->StringWidth(M_Localize(text)) : 0;
	int bx = x + (green > label ? green : label) + 8;
	DrawSlider(bx, y);
}

// ---------------------------------------------------------------------------------------------
// The menu.

IMPLEMENT_CLASS(DPlayerMenu)

void DPlayerMenu::Init(DMenu *parent, FListMenuDescriptor *d)
{
	Super::Init(parent, d);
	userinfo_t &info = LocalInfo();
	// This has to come before UpdateColorsets and UpdateSkins, which both list what playerClass
	// allows.
	PickPlayerClass();
	rotation = 0;

	FListMenuItem *li = GetItem(NAME_Playerdisplay);
	if (li != nullptr)
	{
		// Mode 1 stops the preview from following the selected row. PD_Class has to come after
		// PD_Translate, because setting PD_Translate also selects a class.
		li->SetValue(PD_Rotation, 0);
		li->SetValue(PD_Mode, 1);
		li->SetValue(PD_Translate, 1);
		li->SetValue(PD_Class, info.GetPlayerClassNum());
		if (!ClassHasNoSkin(playerClass) && info.GetPlayerClassNum() != -1)
		{
			li->SetValue(PD_Skin, info.GetSkin());
		}
	}

	li = GetItem(NAME_Playerbox);
	if (li != nullptr)
	{
		li->SetString(0, name);
	}

	li = GetItem(NAME_Team);
	if (li != nullptr)
	{
		// Row 0 stands for no team, stored as 255, so every team sits one row below its number:
		// team 1 is row 2.
		li->SetString(0, "None");
		for (unsigned i = 0; i < Teams.Size(); ++i)
		{
			li->SetString(int(i) + 1, Teams[i].m_Name);
		}
		li->SetValue(0, team == 255 ? 0 : team + 1);
	}

	UpdateColorsets();
	int mycolorset = info.GetColorSet();
	PalEntry color = info.GetColor();
	static const FName sliders[3] = { NAME_Red, NAME_Green, NAME_Blue };
	int parts[3] = { color.GetRed(), color.GetGreen(), color.GetBlue() };
	for (int i = 0; i < 3; ++i)
	{
		li = GetItem(sliders[i]);
		if (li != nullptr)
		{
			// The sliders always show the current colour but can be used only with the custom
			// colour, which is colour set -1.
			li->Enable(mycolorset == -1);
			li->SetValue(0, parts[i]);
		}
	}

	li = GetItem(NAME_Class);
	if (li != nullptr)
	{
		// With a single class there is nothing to choose, so no "Random" row is added.
		if (PlayerClasses.Size() == 1)
		{
			li->SetString(0, GetPrintableDisplayName(PlayerClasses[0].Type));
			li->SetValue(0, 0);
		}
		else
		{
			int n = 0;
			if (!gameinfo.NoRandomPlayerClass)
			{
				li->SetString(n++, "Random");
			}
			for (unsigned i = 0; i < PlayerClasses.Size(); ++i)
			{
				li->SetString(n++, GetPrintableDisplayName(PlayerClasses[i].Type));
			}
			int pclass = info.GetPlayerClassNum();
			// With a "Random" row, class 2 is row 3 and a random class, -1, is row 0. Without that
			// row class 2 is row 2, and -1 still becomes row 0 so that the selection is never
			// negative.
			li->SetValue(0, !gameinfo.NoRandomPlayerClass || pclass < 0 ? pclass + 1 : pclass);
		}
	}

	UpdateSkins();

	li = GetItem(NAME_Gender);
	if (li != nullptr)
	{
		li->SetValue(0, info.GetGender());
	}
	li = GetItem(NAME_Autoaim);
	if (li != nullptr)
	{
		li->SetValue(0, int(autoaim));
	}
	li = GetItem(NAME_Switch);
	if (li != nullptr)
	{
		li->SetValue(0, neverswitchonpickup);
	}
	li = GetItem(NAME_AlwaysRun);
	if (li != nullptr)
	{
		li->SetValue(0, cl_run);
	}
	if (desc != nullptr && desc->selectedItem < 0)
	{
		desc->selectedItem = 1;
	}
}

// Sets the class that the skin and colour lists are made for. For a random class it picks one by
// the menu clock, changing every 128 counts: at MenuTime 300 with three classes it is (300 >> 7) %
// 3 = 2. The user information keeps its -1.
void DPlayerMenu::PickPlayerClass()
{
	int pclass = 0;
	if (PlayerClasses.Size() > 1)
	{
		pclass = LocalInfo().GetPlayerClassNum();
		if (pclass < 0)
		{
			pclass = (MenuTime >> 7) % int(PlayerClasses.Size());
		}
	}
	classIndex = pclass;
	// With no classes at all this is null, which the functions that use playerClass test for.
	playerClass = PlayerClasses.Size() > 0 && unsigned(pclass) < PlayerClasses.Size() ? &PlayerClasses[pclass]
		: nullptr;
	UpdateTranslation();
}

void DPlayerMenu::UpdateTranslation()
{
	M_BuildMenuPlayerTranslation(playerClass);
}

// Row 0 is the custom colour and row i + 1 is colorSets[i]: with sets 0, 3 and 5, a player using
// set 3 gets row 2. A set the class does not have leaves row 0 selected.
void DPlayerMenu::UpdateColorsets()
{
	FListMenuItem *li = GetItem(NAME_Color);
	if (li == nullptr || playerClass == nullptr || playerClass->Type == nullptr)
	{
		return;
	}
	int sel = 0;
	P_EnumPlayerColorSets(playerClass->Type->TypeName, &colorSets);
	li->SetString(0, "Custom");
	int mycolorset = LocalInfo().GetColorSet();
	for (unsigned i = 0; i < colorSets.Size(); ++i)
	{
		FPlayerColorSet *colorset = P_GetPlayerColorSet(playerClass->Type->TypeName, colorSets[i]);
		li->SetString(int(i) + 1, colorset != nullptr ? colorset->Name.GetChars() : "?");
		if (mycolorset != -1 && colorSets[i] == mycolorset)
		{
			sel = int(i) + 1;
		}
	}
	li->SetValue(0, sel);
}

// Lists only the skins this class may wear, so rows and skin numbers differ and skinIndexes links
// them: if skins 2, 5 and 7 fit, skin 5 is row 1. A current skin that is not among them leaves row
// 0 selected.
void DPlayerMenu::UpdateSkins()
{
	int sel = 0;
	int skinnum = 0;
	FListMenuItem *li = GetItem(NAME_Skin);
	if (li != nullptr)
	{
		userinfo_t &info = LocalInfo();
		// skinIndexes is not touched in this case; SkinChanged makes the same test and returns
		// before reading it.
		if (ClassHasNoSkin(playerClass) || info.GetPlayerClassNum() == -1)
		{
			li->SetString(0, "Base");
			li->SetValue(0, 0);
			skinnum = 0;
		}
		else
		{
			skinIndexes.Clear();
			for (size_t i = 0; i < numskins; ++i)
			{
				if (playerClass != nullptr && playerClass->CheckSkin(int(i)))
				{
					int j = int(skinIndexes.Push(int(i)));
					li->SetString(j, skins[unsigned(i)].name);
					if (info.GetSkin() == int(i))
					{
						sel = j;
					}
				}
			}
			li->SetValue(0, sel);
			skinnum = skinIndexes.Size() > 0 ? skinIndexes[sel] : 0;
		}
		FListMenuItem *display = GetItem(NAME_Playerdisplay);
		if (display != nullptr)
		{
			display->SetValue(PD_Skin, skinnum);
		}
	}
	UpdateTranslation();
}

// Runs a command as the console would, but never from the command itself: a name is quoted, with
// every quotation mark and backslash inside escaped.
static void SendName(const char *newname)
{
	FString command("name \"");
	for (const char *p = newname; *p != 0; ++p)
	{
		// A name typed as Jo"e is sent as name "Jo\"e", so the quotation mark stays part of the
		// name and does not end the argument.
		if (*p == '"' || *p == '\\')
		{
			command += '\\';
		}
		command += *p;
	}
	command += '"';
	C_DoCommand(command);
}

// The sliders' range comes from MENUDEF, so a component past a byte is held to it rather than
// spilling into its neighbours.
void DPlayerMenu::SendNewColor(int red, int green, int blue)
{
	red = clamp(red, 0, 255);
	green = clamp(green, 0, 255);
	blue = clamp(blue, 0, 255);
	char command[32];
	// The user information has to change before UpdateTranslation, which reads the colour from it.
	// Red 255, green 128 and blue 0 are stored as 0xFF8000 and sent as "ff 80 00".
	LocalInfo().ColorChanged((uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue));
	snprintf(command, sizeof(command), "color \"%02x %02x %02x\"", red, green, blue);
	C_DoCommand(command);
	UpdateTranslation();
}

void DPlayerMenu::ColorSetChanged(FListMenuItem *li)
{
	int sel;
	if (!li->GetValue(0, &sel))
	{
		return;
	}
	int mycolorset = -1;
	// Row 0, and any row past the list, means the custom colour, -1.
	if (sel > 0 && unsigned(sel - 1) < colorSets.Size())
	{
		mycolorset = colorSets[sel - 1];
	}
	static const FName sliders[3] = { NAME_Red, NAME_Green, NAME_Blue };
	for (FName n : sliders)
	{
		FListMenuItem *slider = GetItem(n);
		if (slider != nullptr)
		{
			// The sliders follow the choice at once: usable for the custom colour, disabled for a
			// ready-made set.
			slider->Enable(mycolorset == -1);
		}
	}
	LocalInfo().ColorSetChanged(mycolorset);
	char command[24];
	snprintf(command, sizeof(command), "colorset %d", mycolorset);
	C_DoCommand(command);
	UpdateTranslation();
}

// The steps build on each other: the user information takes the new number, PickPlayerClass reads
// it to set playerClass, and the stored name and both lists are then made from playerClass.
void DPlayerMenu::ClassChanged(FListMenuItem *li)
{
	if (PlayerClasses.Size() == 1)
	{
		return;
	}
	int sel;
	if (!li->GetValue(0, &sel))
	{
		return;
	}
	// With a "Random" row, row 0 gives -1 and row 1 gives class 0; without it the row is the class
	// number.
	int num = gameinfo.NoRandomPlayerClass ? sel : sel - 1;
	if (num >= int(PlayerClasses.Size()))
	{
		num = -1;
	}
	LocalInfo().PlayerClassNumChanged(num);
	PickPlayerClass();
	// A random choice is stored as "Random" and not as the class PickPlayerClass chose for the
	// lists.
	playerclass = num == -1 ? "Random" : (playerClass != nullptr ? GetPrintableDisplayName(playerClass->Type) : "");
	UpdateSkins();
	UpdateColorsets();
	UpdateTranslation();
	FListMenuItem *display = GetItem(NAME_Playerdisplay);
	if (display != nullptr)
	{
		// This passes the number from the user information and not classIndex, so a random class
		// makes the preview cycle.
		display->SetValue(PD_Class, LocalInfo().GetPlayerClassNum());
	}
}

void DPlayerMenu::SkinChanged(FListMenuItem *li)
{
	if (ClassHasNoSkin(playerClass) || LocalInfo().GetPlayerClassNum() == -1)
	{
		return;
	}
	int sel;
	if (!li->GetValue(0, &sel) || sel < 0 || unsigned(sel) >= skinIndexes.Size())
	{
		return;
	}
	int skinnum = skinIndexes[sel];
	LocalInfo().SkinNumChanged(skinnum);
	UpdateTranslation();
	// The variable keeps the skin's name, while the user information and the preview use its
	// number.
	skin = skins[unsigned(skinnum)].name;
	FListMenuItem *display = GetItem(NAME_Playerdisplay);
	if (display != nullptr)
	{
		display->SetValue(PD_Skin, skinnum);
	}
}

// Keys the item does not take go to the list menu. Whatever the item took is applied straight
// away, so leaving the menu needs no separate saving step.
bool DPlayerMenu::MenuEvent(int mkey, bool fromcontroller)
{
	if (desc == nullptr || desc->selectedItem < 0 || desc->selectedItem >= int(desc->items.Size()))
	{
		return Super::MenuEvent(mkey, fromcontroller);
	}
	FListMenuItem *li = desc->items[desc->selectedItem];
	if (!li->MenuEvent(mkey, fromcontroller))
	{
		return Super::MenuEvent(mkey, fromcontroller);
	}
	FName current = li->GetAction(nullptr);
	int v;
	switch (current)
	{
	case NAME_Playerbox:
		// The name box also takes Enter and Abort, but only a finished entry may send the name.
		if (mkey == MenuKeyInput)
		{
			char newname[16];
			if (li->GetString(0, newname, 15))
			{
				SendName(newname);
			}
		}
		break;

	case NAME_Team:
		if (li->GetValue(0, &v))
		{
			// The reverse of the mapping in Init: row 0 becomes 255 and row 2 becomes team 1.
			team = v == 0 ? 255 : v - 1;
		}
		break;

	case NAME_Color:
		ColorSetChanged(li);
		break;

	case NAME_Red:
	case NAME_Green:
	case NAME_Blue:
		if (li->GetValue(0, &v))
		{
			// A slider holds a single component, so the other two come from the current colour:
			// moving green to 200 on 10, 20, 30 sends 10, 200, 30.
			PalEntry color = LocalInfo().GetColor();
			int red = current == NAME_Red ? v : color.GetRed();
			int green = current == NAME_Green ? v : color.GetGreen();
			int blue = current == NAME_Blue ? v : color.GetBlue();
			SendNewColor(red, green, blue);
		}
		break;

	case NAME_Class:
		ClassChanged(li);
		break;

	case NAME_Skin:
		SkinChanged(li);
		break;

	case NAME_Gender:
		if (li->GetValue(0, &v))
		{
			gender = v == 0 ? "male" : v == 1 ? "female" : "other";
		}
		break;

	case NAME_Autoaim:
		if (li->GetValue(0, &v))
		{
			autoaim = float(v);
		}
		break;

	case NAME_Switch:
		if (li->GetValue(0, &v))
		{
			neverswitchonpickup = v != 0;
		}
		break;

	case NAME_AlwaysRun:
		if (li->GetValue(0, &v))
		{
			cl_run = v != 0;
		}
		break;

	default:
		break;
	}
	return true;
}

bool DPlayerMenu::Responder(event_t *ev)
{
	if (ev->type == EV_GUI_Event && ev->subtype == EV_GUI_Char && ev->data1 == ' ')
	{
		// Space turns the preview around.
		rotation = 8 - rotation;
		FListMenuItem *display = GetItem(NAME_Playerdisplay);
		if (display != nullptr)
		{
			// The rotation switches between 0 and 8, half of the sixteen directions a sprite frame
			// has, so the preview faces either forwards or backwards.
			display->SetValue(PD_Rotation, rotation);
		}
		return true;
	}
	return Super::Responder(ev);
}

bool DPlayerMenu::MouseEvent(int type, int x, int y)
{
	// The focus is read before the base class runs because a release clears it, and again
	// afterwards because a click may just have set it. This way the first and the last position of
	// a drag both reach the colour.
	FListMenuItem *li = focusControl;
	bool res = Super::MouseEvent(type, x, y);
	if (li == nullptr)
	{
		li = focusControl;
	}
	if (li != nullptr)
	{
		FName current = li->GetAction(nullptr);
		int v;
		if ((current == NAME_Red || current == NAME_Green || current == NAME_Blue) && li->GetValue(0, &v))
		{
			// Dragging goes straight to the slider and past MenuEvent, so the colour is sent from
			// here as well.
			PalEntry color = LocalInfo().GetColor();
			int red = current == NAME_Red ? v : color.GetRed();
			int green = current == NAME_Green ? v : color.GetGreen();
			int blue = current == NAME_Blue ? v : color.GetBlue();
			SendNewColor(red, green, blue);
		}
	}
	return res;
}

void DPlayerMenu::Drawer()
{
	Super::Drawer();
	if (SmallFont == nullptr)
	{
		return;
	}
	const char *str = "PRESS " TEXTCOLOR_WHITE "SPACE";
	// Both lines are centred on x 256: a text 80 wide starts at 256 - 40 = 216.
	screen->DrawText(SmallFont, CR_GOLD, 320 - 32 - 32 - SmallFont->StringWidth(str) / 2, 50 + 48 + 70, str,
		DrawTag_Clean, true, DrawTag_End);
	str = rotation != 0 ? "TO SEE FRONT" : "TO SEE BACK";
	screen->DrawText(SmallFont, CR_GOLD, 320 - 32 - 32 - SmallFont->StringWidth(str) / 2,
		50 + 48 + 70 + SmallFont->GetHeight(), str, DrawTag_Clean, true, DrawTag_End);
}

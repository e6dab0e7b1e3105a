// The menu definition language: every item and row kind, conditions, defaults, replacing, value
// lists and errors; the generated new-game menus, crosshair list and control sections; and the
// engine's own definitions.

#include <float.h>
#include <limits.h>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include <set>
#include <string.h>

#include "c_bind.h"
#include "c_dispatch.h"
#include "gamestat.h"
#include "d_event.h"
#include "d_main.h"
#include "d_player.h"
#include "engineerrors.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "menu.h"
#include "optionmenuitems.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/fontlumps.h"
#include "support/menufixture.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// Checks what the definition parser makes of menu text. Load parses the text of a test, and the
// results are read from the global tables MenuDescriptors and OptionValues through ListMenu,
// OptionMenu and Values. Generated menus also depend on the episode, skill, class and key section
// lists, which are filled before Load; the skill menu is built later, by M_StartupSkillMenu. A
// load or rebuild can replace a descriptor, so it is looked up again afterwards. The last two
// tests mount engine, game and add-on archives, because there the origin of a definition decides
// what its commands may do.
class MenuDefTest : public MenuTest
{
protected:
	// The game type is fixed because ifgame conditions are decided while the definitions are
	// parsed; a test that needs another game sets it before Load.
	void SetUp() override
	{
		MenuTest::SetUp();
		savedGame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
	}
	// Puts back the game type and empties the lists that the generated menus read, before the base
	// fixture takes down the rest.
	void TearDown() override
	{
		gameinfo.gametype = savedGame;
		AllEpisodes.Clear();
		AllSkills.Clear();
		MenuTest::TearDown();
	}
	// The message of the error the definitions raise, "" when they parse.
	std::string ParseError(const std::string &text)
	{
		// Only CRecoverableError is turned into text; another exception leaves the function and
		// fails the test. The message is copied into the returned string while the error object
		// still exists.
		try
		{
			Load({ text });
		}
		catch (CRecoverableError &err)
		{
			return err.GetMessage();
		}
		return "";
	}
	// Mounts the engine's data with its own menus, a game and an add-on, as the program loads
	// them, so that the add-on's lumps count as an add-on's.
	void MountEngineGameAndAddon(const std::string &engineMenus, const std::vector<ArchiveEntry> &addon)
	{
		// The engine archive carries the colour and font lumps as well as the menus, so that
		// V_InitFontColors and the fonts find their data once the three files are mounted.
		std::vector<ArchiveEntry> engine = { { "TEXTCOLO", EngineResource("textcolo.txt") },
			{ "X11R6RGB", EngineResource("x11r6rgb.txt") } };
		for (const ArchiveEntry &font : MenuFontLumps()) engine.push_back(font);
		engine.push_back({ "MENUDEF", engineMenus });
		// The order in this list is the load order, and it decides which file counts as the
		// add-on. The game archive holds just an empty map lump, to fill the second place.
		TArray<FString> files;
		files.Push(dir.AddFile("engine.wad", BuildWad(engine)).c_str());
		files.Push(dir.AddFile("game.wad", BuildWad({ { "MAP01", "" } })).c_str());
		files.Push(dir.AddFile("addon.wad", BuildWad(addon)).c_str());
		Wads.InitMultipleFiles(files);
		V_InitFontColors();
	}
	uint32_t savedGame;
};

// Finds a menu by name and returns it only when it is a list menu. Both kinds share one table, so
// the type has to be checked before the cast; null means that the name is unknown or that the menu
// is of the other kind. The tests of generated menus rely on this, as a list that is too tall
// turns into an option menu under the same name.
FListMenuDescriptor *ListMenu(const char *name)
{
	FMenuDescriptor **d = MenuDescriptors.CheckKey(name);
	return d != nullptr && (*d)->type == MDESC_ListMenu ? static_cast<FListMenuDescriptor *>(*d) : nullptr;
}

FOptionMenuDescriptor *OptionMenu(const char *name)
{
	FMenuDescriptor **d = MenuDescriptors.CheckKey(name);
	return d != nullptr && (*d)->type == MDESC_OptionMenu ? static_cast<FOptionMenuDescriptor *>(*d) : nullptr;
}

FOptionValues *Values(const char *name)
{
	FOptionValues **v = OptionValues.CheckKey(name);
	return v != nullptr ? *v : nullptr;
}

TEST_F(MenuDefTest, ListMenuItemsAreMadeInOrderAndSelectableOnesMoveDown)
{
	// Only the two text items take their place from Position and move it on: y is 50 for the
	// first, 66 for the second and 82 for whatever would follow. The static texts bring their own
	// coordinates. Font, Position and the other settings make no item, so four items remain.
	Load({ R"(
		ListMenu "Test"
		{
			Font "BIGFONT", "Red", "Gold"
			Linespacing 16
			Position 40, 50
			MouseWindow 10, 300
			Centermenu
			NetgameMessage "$NONET"
			StaticText 1, 2, "title"
			StaticTextCentered 3, -4, "centred"
			TextItem "First", "f", "Sub", 7
			TextItem "Second", "S", "Sub2"
		}
	)" });
	FListMenuDescriptor *d = ListMenu("Test");
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(d->items.Size(), 4u);
	EXPECT_NE(dynamic_cast<FListMenuItemStaticText *>(d->items[0]), nullptr);
	EXPECT_NE(dynamic_cast<FListMenuItemStaticText *>(d->items[1]), nullptr);
	EXPECT_EQ(d->items[1]->GetY(), -4);
	FListMenuItemText *first = dynamic_cast<FListMenuItemText *>(d->items[2]);
	ASSERT_NE(first, nullptr);
	int param = 0;
	EXPECT_EQ(first->GetAction(&param), FName("Sub"));
	EXPECT_EQ(param, 7);
	EXPECT_EQ(first->GetX(), 40);
	EXPECT_EQ(first->GetY(), 50);
	EXPECT_TRUE(first->CheckHotkey('f'));
	FListMenuItemText *second = dynamic_cast<FListMenuItemText *>(d->items[3]);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(second->GetY(), 66) << "every selectable item moves the next one down by the line spacing";
	// param still holds 7 from the first item, so the 0 shows that GetAction writes the default
	// and does not leave the variable alone.
	second->GetAction(&param);
	EXPECT_EQ(param, 0) << "the parameter defaults to 0";
	EXPECT_TRUE(second->CheckHotkey('s')) << "a capital hotkey matches the lower-case key";
	EXPECT_EQ(d->selectedItem, 2) << "the first selectable item is selected";
	EXPECT_EQ(d->y, 82);
	EXPECT_EQ(d->mouseWindowLeft, 10);
	EXPECT_EQ(d->mouseWindowRight, 300);
	EXPECT_TRUE(d->centered);
	EXPECT_STREQ(d->netgameMessage.GetChars(), "$NONET");
	EXPECT_EQ(d->font, V_GetFont("BIGFONT"));
	EXPECT_EQ(d->fontColor, CR_RED);
	EXPECT_EQ(d->fontColor2, CR_GOLD);
	EXPECT_EQ(d->type, MDESC_ListMenu);
	EXPECT_EQ(d->autoselect, -1);
}

// A menu picture is the small graphic of its name, not a wall texture or a wall patch that a
// later file gives the same name.
TEST_F(MenuDefTest, AMenuPictureIsTheGraphicOfItsName)
{
	TexMan.Init();
	// The three textures share a name and differ in use; the graphic is added first, so a later
	// one would win if the last of the name were taken.
	TexMan.AddTexture(NewSolidTexture("MPICX", TEXUSE_Graphic, 8, 8, 40));
	TexMan.AddTexture(NewSolidTexture("MPICX", TEXUSE_Patch, 8, 8, 50));
	TexMan.AddTexture(NewSolidTexture("MPICX", TEXUSE_Wall, 8, 8, 60));
	FTextureID graphic = TexMan.CheckForTexture("MPICX", TEXUSE_Graphic, 0);
	ASSERT_TRUE(graphic.isValid());
	EXPECT_EQ(GetMenuTexture("MPICX").GetIndex(), graphic.GetIndex());
	TexMan.Init();
}

TEST_F(MenuDefTest, MissingPicturesAreReportedAndLeaveAnInvalidTexture)
{
	std::string out = CaptureConsole([&] {
		// Selector sets a property and makes no item, so three items are expected. They are made
		// although their pictures are missing, and the selector keeps its offsets without a valid
		// texture.
		Load({ R"(
			ListMenu "Test"
			{
				Selector "NOSEL", -20, 2
				StaticPatch 1, 2, "NOPIC"
				StaticPatchCentered 3, 4, "NOPIC2"
				PatchItem "NOPIC3", "p", "Sub"
			}
		)" });
	});
	EXPECT_NE(out.find("Missing menu texture: \"NOSEL\""), std::string::npos) << out;
	EXPECT_NE(out.find("Missing menu texture: \"NOPIC3\""), std::string::npos) << out;
	FListMenuDescriptor *d = ListMenu("Test");
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(d->items.Size(), 3u);
	EXPECT_NE(dynamic_cast<FListMenuItemStaticPatch *>(d->items[0]), nullptr);
	EXPECT_NE(dynamic_cast<FListMenuItemPatch *>(d->items[2]), nullptr);
	EXPECT_FALSE(d->selector.Exists());
	EXPECT_EQ(d->selectorOffsetX, -20);
	EXPECT_EQ(d->selectorOffsetY, 2);
	EXPECT_EQ(d->items[2]->GetWidth(), 0) << "a patch item without a picture has no width";
}

// Each row: the definition of one option-menu row, the row class it must make and its action.
struct RowCase
{
	const char *text;
	const std::type_info &type;
	const char *action;
	bool selectable;
};

TEST_F(MenuDefTest, EveryOptionRowKindIsMade)
{
	// Action and selectability are independent: the switchable static text has an action but
	// cannot be selected, while a slider can be selected but gives None, although it is tied to a
	// setting. Several kinds appear twice, with and without their optional arguments.
	static const RowCase cases[] = {
		{ "Submenu \"Go\", \"Other\"", typeid(FOptionMenuItemSubmenu), "Other", true },
		{ "Option \"Run\", \"cl_run\", \"OnOff\"", typeid(FOptionMenuItemOption), "cl_run", true },
		{ "Option \"Run\", \"cl_run\", \"OnOff\", \"\", 1", typeid(FOptionMenuItemOption), "cl_run", true },
		{ "Command \"Do\", \"echo hi\"", typeid(FOptionMenuItemCommand), "echo hi", true },
		{ "SafeCommand \"Do\", \"reset2defaults\"", typeid(FOptionMenuItemSafeCommand), "reset2defaults", true },
		{ "Control \"Fire\", \"+attack\"", typeid(FOptionMenuItemControl), "+attack", true },
		{ "MapControl \"Pan\", \"+am_panleft\"", typeid(FOptionMenuItemControl), "+am_panleft", true },
		{ "ColorPicker \"Dim\", \"dimcolor\"", typeid(FOptionMenuItemColorPicker), "dimcolor", true },
		{ "StaticText \"Header\", 1", typeid(FOptionMenuItemStaticText), "None", false },
		{ "StaticText \"Plain\"", typeid(FOptionMenuItemStaticText), "None", false },
		{ "StaticTextSwitchable \"A\", \"B\", \"ControlMessage\"", typeid(FOptionMenuItemStaticTextSwitchable),
			"ControlMessage", false },
		{ "Slider \"Vol\", \"snd_menuvolume\", 0, 1, 0.05", typeid(FOptionMenuSliderCVar), "None", true },
		{ "Slider \"Vol\", \"snd_menuvolume\", 0, 1, 0.05, 2", typeid(FOptionMenuSliderCVar), "None", true },
		{ "TextField \"Shot\", \"screenshot_type\"", typeid(FOptionMenuTextField), "screenshot_type", true },
		{ "NumberField \"Fps\", \"vid_maxfps\", 35, 500, 5", typeid(FOptionMenuNumberField), "vid_maxfps", true },
		{ "NumberField \"Fps\", \"vid_maxfps\"", typeid(FOptionMenuNumberField), "vid_maxfps", true },
	};
	for (const RowCase &c : cases)
	{
		Load({ std::string("OptionMenu \"Test\" { ") + c.text + " }" });
		FOptionMenuDescriptor *d = OptionMenu("Test");
		ASSERT_NE(d, nullptr) << c.text;
		ASSERT_EQ(d->items.Size(), 1u) << c.text;
		// The pointer is dereferenced so that typeid reports the class of the object itself; a
		// class derived from the expected one would not match.
		EXPECT_TRUE(typeid(*d->items[0]) == c.type) << c.text << " made " << typeid(*d->items[0]).name();
		EXPECT_EQ(d->items[0]->GetAction(nullptr), FName(c.action)) << c.text;
		EXPECT_EQ(d->items[0]->Selectable(), c.selectable) << c.text;
	}
}

TEST_F(MenuDefTest, OptionMenuSettingsAndIndent)
{
	// The defaults hold for both menus: Test takes position -20 and scroll top 1 from them, while
	// Fixed overrides the position with 12. DefaultSelection is stored as given, even though row 2
	// is static text.
	Load({ R"(
		OptionMenuSettings { Linespacing 9 LabelOffset 3 }
		DefaultOptionMenu { Position -20 ScrollTop 1 }
		OptionMenu "Test"
		{
			Title "$TITLE"
			DefaultSelection 2
			Submenu "AB", "X"
			Submenu "ABCDEF", "X"
			StaticText "a very long centred heading"
		}
		OptionMenu "Fixed" { Indent 200 Position 12 Submenu "A", "X" }
	)" });
	EXPECT_EQ(OptionSettings.lineSpacing, 9);
	FOptionMenuDescriptor *d = OptionMenu("Test");
	ASSERT_NE(d, nullptr);
	EXPECT_STREQ(d->title.GetChars(), "$TITLE");
	EXPECT_EQ(d->position, -20) << "from the default option menu";
	EXPECT_EQ(d->scrollTop, 1);
	EXPECT_EQ(d->selectedItem, 2);
	EXPECT_EQ(d->indent, SmallFont->StringWidth("ABCDEF") + 4) << "the widest label, centred rows left out";
	FOptionMenuDescriptor *f = OptionMenu("Fixed");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->indent, 200);
	EXPECT_EQ(f->position, 12);
}

TEST_F(MenuDefTest, ValueListsAndStringLists)
{
	// Two lumps are given. The second Levels takes the place of the first as a whole, so the three
	// older values are gone instead of being merged with 7.
	Load({ R"(
		OptionValue "Levels" { 0, "None" 1.5, "One and a half" -2, "Minus\ttwo" }
		OptionString "Types" { "png", "Pictures" "pcx", "Old pictures" }
	)", R"(
		OptionValue "Levels" { 7, "Seven" }
	)" });
	FOptionValues *levels = Values("Levels");
	ASSERT_NE(levels, nullptr);
	ASSERT_EQ(levels->values.Size(), 1u) << "the later lump's list replaces the earlier one";
	EXPECT_EQ(levels->values[0].value, 7);
	EXPECT_STREQ(levels->values[0].text.GetChars(), "Seven");
	FOptionValues *types = Values("Types");
	ASSERT_NE(types, nullptr);
	ASSERT_EQ(types->values.Size(), 2u);
	EXPECT_STREQ(types->values[1].textValue.GetChars(), "pcx");
	EXPECT_STREQ(types->values[1].text.GetChars(), "Old pictures");
	EXPECT_EQ(types->values[0].value, DBL_MAX);

	// In the raw string the backslash and the letter reach the parser as two characters, and the
	// parser must turn them into a tab or a line feed.
	Load({ R"(OptionValue "Esc" { 1.5, "a\tb" -2, "c\nd" })" });
	FOptionValues *esc = Values("Esc");
	ASSERT_NE(esc, nullptr);
	ASSERT_EQ(esc->values.Size(), 2u);
	EXPECT_EQ(esc->values[0].value, 1.5);
	EXPECT_STREQ(esc->values[0].text.GetChars(), "a\tb") << "escapes are converted";
	EXPECT_EQ(esc->values[1].value, -2);
}

// Each row: the running game, a definition with conditions, and the labels its menu must hold.
struct ConditionCase
{
	uint32_t game;
	const char *body;
	const char *labels;
};

static std::string Labels(FOptionMenuDescriptor *d)
{
	std::string out;
	// The null check stands in the loop condition, so a missing menu yields an empty string and
	// the comparison in the test fails without a crash.
	for (unsigned i = 0; d != nullptr && i < d->items.Size(); ++i)
	{
		out += d->items[i]->GetLabel();
	}
	return out;
}

TEST_F(MenuDefTest, ConditionsPickTheirBlocks)
{
	// A block that is not taken is skipped with its nested braces: in the fourth row the inner
	// pair must not end it early, or c would not be read as its own row. An else without a
	// condition before it is skipped too. In the last row the else belongs to the inner ifgame,
	// which fails, so 1, 3 and 4 remain. A condition with several names holds when one of them
	// matches.
	static const ConditionCase cases[] = {
		{ GAME_Tolm, "ifgame(Tolm) { StaticText \"a\" } else { StaticText \"b\" }", "a" },
		{ GAME_Plim, "ifgame(Tolm) { StaticText \"a\" } else { StaticText \"b\" }", "b" },
		{ GAME_Kestel, "ifgame(Tolm, kestel) { StaticText \"a\" }", "a" },
		{ GAME_Sorvu, "ifgame(Tolm) { StaticText \"a\" { nested } } StaticText \"c\"", "c" },
		{ GAME_Tolm, "ifoption(Mac) { StaticText \"m\" } else { StaticText \"n\" }", "m" },
		{ GAME_Tolm, "ifoption(FMod) { StaticText \"m\" } else { StaticText \"n\" }", "m" },
		{ GAME_Tolm, "ifoption(Windows, unix) { StaticText \"m\" } else { StaticText \"n\" }", "n" },
		{ GAME_Tolm, "else { StaticText \"stray\" } StaticText \"x\"", "x" },
		{ GAME_Tolm, "StaticText \"1\" ifgame(Tolm) { ifgame(Umbrane) { StaticText \"2\" } else { StaticText \"3\" } } "
			"StaticText \"4\"", "134" },
	};
	for (const ConditionCase &c : cases)
	{
		gameinfo.gametype = c.game;
		Load({ std::string("OptionMenu \"Test\" { ") + c.body + " }" });
		EXPECT_EQ(Labels(OptionMenu("Test")), c.labels) << c.body;
	}
}

TEST_F(MenuDefTest, DefaultListSettingsApplyToLaterMenusUntilChanged)
{
	// The second default block changes the line spacing alone and the position stays. Menu A puts
	// its items at 40 and 40 + 12 = 52, menu B at 40 and 40 + 20 = 60; A is not touched by the
	// later change.
	Load({ R"(
		DefaultListMenu { Position 30, 40 Linespacing 12 }
		ListMenu "A" { TextItem "a", "a", "X" TextItem "b", "b", "X" }
		DefaultListMenu { Linespacing 20 }
		ListMenu "B" { TextItem "a", "a", "X" TextItem "b", "b", "X" }
	)" });
	FListMenuDescriptor *a = ListMenu("A"), *b = ListMenu("B");
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(a->items[0]->GetX(), 30);
	EXPECT_EQ(a->items[1]->GetY(), 52);
	EXPECT_EQ(b->items[0]->GetY(), 40);
	EXPECT_EQ(b->items[1]->GetY(), 60);
}

TEST_F(MenuDefTest, ReplacingKeepsAClassedMenuAndLetsAnUnclassedOneGo)
{
	std::string out = CaptureConsole([&] {
		// Rules names a class, and a later definition without that class must not take its place,
		// so the first stays and a message is printed. Either has no class, so the later option
		// menu takes over even from a list menu.
		Load({ R"(
			OptionMenu "Rules" { Class "GameplayMenu" StaticText "first" }
			OptionMenu "Rules" { StaticText "second" }
			ListMenu "Either" { StaticText 0, 0, "list" }
			OptionMenu "Either" { StaticText "option" }
		)" });
	});
	EXPECT_NE(out.find("Tried to replace menu 'Rules' with a menu of different type"), std::string::npos) << out;
	EXPECT_EQ(Labels(OptionMenu("Rules")), "first");
	EXPECT_EQ(OptionMenu("Rules")->menuClass, RUNTIME_CLASS(DGameplayMenu));
	EXPECT_EQ(Labels(OptionMenu("Either")), "option");
	EXPECT_EQ(ListMenu("Either"), nullptr);
}

// A number past 32 bits in an add-on's menu keeps its sign at the end of the int range; kept to
// its low bits, 4294967396 was a position of 100 and 4294967297 a parameter of 1.
TEST_F(MenuDefTest, NumbersPast32BitsSaturate)
{
	CaptureConsole([&] {
		// Most values lie a little above 2^32 in size, so cut to 32 bits they would pass for
		// sensible settings: 4294967304 would be a line spacing of 8 and 4294967300 an indent of
		// 4. The mouse window goes past 64 bits as well.
		Load({ R"(
			OptionMenuSettings { Linespacing 4294967304 }
			ListMenu "L"
			{
				Position 4294967396, -4294967396
				Linespacing 0x100000010
				MouseWindow -99999999999999999999, 99999999999999999999
				TextItem "a", "a", "X", 4294967297
			}
			OptionMenu "O" { Position -4294967316 ScrollTop 0x100000001 Indent 4294967300 DefaultSelection 4294967296 }
		)" });
	});
	EXPECT_EQ(OptionSettings.lineSpacing, INT_MAX);
	FListMenuDescriptor *l = ListMenu("L");
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(l->x, INT_MAX);
	EXPECT_EQ(l->lineSpacing, INT_MAX);
	EXPECT_EQ(l->mouseWindowLeft, INT_MIN);
	EXPECT_EQ(l->mouseWindowRight, INT_MAX);
	ASSERT_EQ(l->items.Size(), 1u);
	EXPECT_EQ(l->items[0]->GetY(), INT_MIN);
	int param = 0;
	l->items[0]->GetAction(&param);
	EXPECT_EQ(param, INT_MAX);
	FOptionMenuDescriptor *o = OptionMenu("O");
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(o->position, INT_MIN);
	EXPECT_EQ(o->scrollTop, INT_MAX);
	EXPECT_EQ(o->indent, INT_MAX);
	EXPECT_EQ(o->selectedItem, INT_MAX);
}

// Each row: a definition and a text its error message must contain.
struct ErrorCase
{
	const char *text;
	const char *message;
};

TEST_F(MenuDefTest, ErrorsStopTheParseWithTheLumpAndLine)
{
	// In the second row the unknown word stands on the third line of the text, after the name and
	// the brace, which is the line the message has to give. A menu class must fit the kind of
	// menu: a list menu refuses OptionMenu and an option menu refuses ListMenu. A missing
	// argument, comma or closing brace gives a general script error.
	static const ErrorCase cases[] = {
		{ "Bogus {}", "Unknown keyword 'Bogus'" },
		{ "ListMenu \"M\"\n{\nWhatever\n}", "line 3" },
		{ "ListMenu \"M\" { Bogus }", "Unknown keyword 'Bogus'" },
		{ "OptionMenu \"M\" { Bogus }", "Unknown keyword 'Bogus'" },
		{ "ListMenu \"M\" { Class \"OptionMenu\" }", "Unknown menu class 'OptionMenu'" },
		{ "OptionMenu \"M\" { Class \"ListMenu\" }", "Unknown menu class 'ListMenu'" },
		{ "OptionMenu \"M\" { Class \"NoSuchMenu\" }", "Unknown menu class 'NoSuchMenu'" },
		{ "DefaultListMenu { TextItem \"a\", \"a\", \"b\" }", "You cannot add menu items to the menu default settings." },
		{ "DefaultListMenu { StaticText 1, 2, \"a\" }", "You cannot add menu items to the menu default settings." },
		{ "DefaultOptionMenu { Submenu \"a\", \"b\" }", "You cannot add menu items to the menu default settings." },
		{ "OptionMenuSettings { Linespacing 0 }", "Line spacing must be greater than 0" },
		{ "OptionMenuSettings { Linespacing -3 }", "Line spacing must be greater than 0" },
		{ "OptionMenuSettings { Title \"x\" }", "Unknown keyword 'Title'" },
		{ "ListMenu \"M\" { Position 1 }", "Script error" },
		{ "ListMenu \"M\" {", "Script error" },
		{ "OptionMenu \"M\" { ifgame(Tolm) { Submenu \"a\", \"b\" }", "Script error" },
		{ "OptionValue \"V\" { 1 \"a\" }", "Script error" },
	};
	for (const ErrorCase &c : cases)
	{
		std::string msg = ParseError(c.text);
		EXPECT_NE(msg.find(c.message), std::string::npos) << c.text << " gave \"" << msg << "\"";
		EXPECT_NE(msg.find("MENUDEF"), std::string::npos) << "the lump is named: " << msg;
	}
}

// Blocks of conditions that hold are read by nested calls: an add-on nesting them without end gets
// an error, not an exhausted stack, in every body that knows conditions. Nesting up to the limit
// still reads.
TEST_F(MenuDefTest, DeeplyNestedConditionsAreRefused)
{
	// Builds depth opening blocks, the inner text and as many closing braces: with depth 2 and
	// inner x it gives ifgame(Tolm) { ifgame(Tolm) { x } }.
	auto nested = [](const char *open, int depth, const char *inner) {
		std::string text;
		for (int i = 0; i < depth; ++i) text += std::string(open) + " { ";
		text += inner;
		for (int i = 0; i < depth; ++i) text += " }";
		return text;
	};
	static const char *const bodies[] = { "ListMenu \"M\" { ", "OptionMenu \"M\" { ", "OptionMenuSettings { " };
	for (const char *body : bodies)
	{
		std::string msg = ParseError(body + nested("ifgame(Tolm)", 200000, "") + " }");
		EXPECT_NE(msg.find("Conditions nested deeper than 256 levels"), std::string::npos) << body << msg;
		EXPECT_NE(msg.find("MENUDEF"), std::string::npos) << msg;
	}
	// The conditions on Windows do not hold, so the parser enters one else block inside the other,
	// a path apart from that of the blocks that hold.
	std::string msg = ParseError("OptionMenu \"M\" { " + nested("ifoption(Windows) { } else", 200000, "") + " }");
	EXPECT_NE(msg.find("Conditions nested deeper than 256 levels"), std::string::npos) << "else blocks nest too: " << msg;

	// The limit itself: 256 levels must still be read and 257 refused.
	Load({ "OptionMenu \"Deep\" { " + nested("ifgame(Tolm)", 256, "StaticText \"in\"") + " }" });
	EXPECT_EQ(Labels(OptionMenu("Deep")), "in");
	msg = ParseError("OptionMenu \"M\" { " + nested("ifgame(Tolm)", 257, "") + " }");
	EXPECT_NE(msg.find("Conditions nested deeper"), std::string::npos) << msg;
}

// ---------------------------------------------------------------------------------------------
// Generated menus.

void AddEpisodes(int count, bool noskillmenu = false)
{
	AllEpisodes.Clear();
	for (int i = 0; i < count; ++i)
	{
		FEpisode ep;
		ep.name.Format("Episode %d", i + 1);
		ep.map.Format("E%dM1", i + 1);
		ep.key = char('a' + i);
		ep.noskillmenu = noskillmenu;
		AllEpisodes.Push(ep);
	}
}

// Replaces the skill list. confirm is the index of the skill that asks before it starts; the
// default of -1 matches none.
void AddSkills(int count, int confirm = -1)
{
	AllSkills.Clear();
	for (int i = 0; i < count; ++i)
	{
		FSkillInfo skill;
		skill.MenuName.Format("Skill %d", i + 1);
		skill.Shortcut = '1' + i;
		skill.MustConfirm = i == confirm;
		AllSkills.Push(skill);
	}
}

TEST_F(MenuDefTest, EpisodeListMenuTakesTheEpisodesUntilItIsTooTall)
{
	// The height runs from the picture at 38 to the end of the last row. Four episodes end at 63 +
	// 4 * 16 = 127, a height of 89; fourteen end at 287, a height of 249, more than a screen of
	// 200 holds.
	static const char *def = R"(
		ListMenu "EpisodeMenu"
		{
			Linespacing 16
			StaticPatch 50, 38, "TITLEPIC"
			Position 48, 63
		}
	)";
	AddEpisodes(4);
	Load({ def });
	FListMenuDescriptor *d = ListMenu("Episodemenu");
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(d->items.Size(), 5u);
	EXPECT_EQ(d->items[0]->GetY(), 38) << "a menu of height 89 fits and stays in place";
	EXPECT_EQ(d->items[1]->GetY(), 63);
	EXPECT_EQ(d->items[4]->GetY(), 63 + 3 * 16);
	// Item 0 is the picture, so indices in the menu are one higher than episode indices: item 3
	// below carries episode index 2, and a single episode is autoselected as item 1.
	EXPECT_EQ(d->selectedItem, 1);
	int param = -5;
	EXPECT_EQ(d->items[3]->GetAction(&param), NAME_Skillmenu);
	EXPECT_EQ(param, 2);
	EXPECT_EQ(d->autoselect, -1);

	AddEpisodes(14);
	Load({ def });
	FOptionMenuDescriptor *od = OptionMenu("Episodemenu");
	ASSERT_NE(od, nullptr) << "fourteen episodes make a scrolling option menu";
	EXPECT_STREQ(od->title.GetChars(), "$MNU_EPISODE");
	EXPECT_EQ(od->items.Size(), 14u);
	EXPECT_EQ(od->position, -15);
	EXPECT_EQ(od->indent, 160);

	AddEpisodes(1);
	Load({ def });
	d = ListMenu("Episodemenu");
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->autoselect, 1) << "a single episode is chosen at once";

	AddEpisodes(2);
	// No definition at all: the menu is then generated as an option menu, even for two episodes
	// that would fit a list.
	Load({});
	EXPECT_NE(OptionMenu("Episodemenu"), nullptr) << "a missing definition gets the generated menu";
}

TEST_F(MenuDefTest, PlayerClassListMenuHidesASingleClassAndEndsWithRandom)
{
	static const char *def = R"(ListMenu "PlayerclassMenu" { Linespacing 16 StaticText 10, 20, "title" Position 48, 60 })";
	TArray<FPlayerClass> savedClasses = PlayerClasses;
	bool savedNoRandom = gameinfo.NoRandomPlayerClass;
	FPlayerClass listed;
	listed.Type = PClass::FindClass("PlayerPawn");
	ASSERT_NE(listed.Type, nullptr);
	FPlayerClass hidden = listed;
	hidden.Flags = PCF_NOMENU;
	PlayerClasses.Clear();
	PlayerClasses.Push(listed);
	PlayerClasses.Push(hidden);
	gameinfo.NoRandomPlayerClass = false;

	// Each row: whether random is refused, the listed classes, and the episode-menu parameter of
	// every item after the title.
	struct Case { bool norandom; int listedClasses; std::vector<int> params; };
	// The parameter is the index in PlayerClasses, not the place in the menu: with classes listed,
	// hidden, listed the items carry 0 and 2, followed by -1 for random. A single listed class
	// gives one item with -1000 and no random choice.
	static const Case cases[] = {
		{ false, 1, { -1000 } },
		{ false, 2, { 0, 2, -1 } },
		{ true, 2, { 0, 2 } },
	};
	for (const Case &c : cases)
	{
		// Drops the third class that an earlier row may have added; the listed and the hidden
		// class stay.
		PlayerClasses.Resize(2);
		if (c.listedClasses > 1)
		{
			PlayerClasses.Push(listed);
		}
		gameinfo.NoRandomPlayerClass = c.norandom;
		Load({ def });
		FListMenuDescriptor *d = ListMenu("Playerclassmenu");
		ASSERT_NE(d, nullptr) << c.listedClasses;
		ASSERT_EQ(d->items.Size(), 1 + c.params.size()) << c.listedClasses << " norandom " << c.norandom;
		EXPECT_EQ(d->selectedItem, 1);
		for (size_t i = 0; i < c.params.size(); ++i)
		{
			int param = 12345;
			EXPECT_EQ(d->items[1 + i]->GetAction(&param), NAME_Episodemenu);
			EXPECT_EQ(param, c.params[i]) << "item " << 1 + i << " of " << c.listedClasses << " classes";
		}
		EXPECT_EQ(d->autoselect, c.listedClasses == 1 ? 1 : -1) << "a single class is chosen at once";
	}
	PlayerClasses = savedClasses;
	gameinfo.NoRandomPlayerClass = savedNoRandom;
}

TEST_F(MenuDefTest, SkillMenuIsRebuiltForEachEpisode)
{
	AddEpisodes(2);
	AllEpisodes[1].noskillmenu = true;
	AddSkills(5, 4);
	DefaultSkill = -1;
	Load({ R"(ListMenu "SkillMenu" { Linespacing 16 StaticText 10, 20, "title" Position 40, 60 })" });
	FGameStartup gs = { nullptr, 0, -1 };
	M_StartupSkillMenu(&gs);
	// The second call would leave eleven items, the title and twice five skills, if the generated
	// ones were not removed first; the title comes from the definition and stays.
	M_StartupSkillMenu(&gs);
	FListMenuDescriptor *d = ListMenu("Skillmenu");
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(d->items.Size(), 6u) << "the items generated last time are replaced";
	EXPECT_EQ(d->selectedItem, 1 + 2) << "the middle skill without a default";
	EXPECT_EQ(d->autoselect, -1);
	// With the title at index 0, item 5 is the fifth skill, the one marked for confirmation, and
	// item 4 is a skill that starts without a question.
	EXPECT_EQ(d->items[5]->GetAction(nullptr), NAME_StartgameConfirm);
	EXPECT_EQ(d->items[4]->GetAction(nullptr), NAME_Startgame);

	// Episode 1 has its skill menu switched off, so the middle skill, item 3, is autoselected and
	// the confirmation is dropped.
	gs.Episode = 1;
	M_StartupSkillMenu(&gs);
	d = ListMenu("Skillmenu");
	EXPECT_EQ(d->items[5]->GetAction(nullptr), NAME_Startgame) << "an episode without skill menu never confirms";
	EXPECT_EQ(d->autoselect, 1 + 2);

	gs.Episode = 99;
	M_StartupSkillMenu(&gs);
	EXPECT_EQ(ListMenu("Skillmenu")->items.Size(), 6u) << "an episode index outside the list reads nothing";
}

TEST_F(MenuDefTest, ATooTallSkillListMenuBecomesAnOptionMenuThatKeepsTheChoice)
{
	AddEpisodes(1);
	AddSkills(12);
	DefaultSkill = 3;
	Load({ R"(ListMenu "SkillMenu" { Linespacing 16 StaticText 10, 20, "title" Position 40, 60 })" });
	FGameStartup gs = { nullptr, 0, -1 };
	M_StartupSkillMenu(&gs);
	EXPECT_EQ(ListMenu("Skillmenu"), nullptr);
	FOptionMenuDescriptor *od = OptionMenu("Skillmenu");
	ASSERT_NE(od, nullptr) << "twelve skills of 16 units do not fit";
	EXPECT_STREQ(od->title.GetChars(), "$MNU_CHOOSESKILL");
	ASSERT_EQ(od->items.Size(), 12u);
	// The option menu has no title item, so the selected row is the skill index itself, without
	// the offset of 1 that the list menu needs.
	EXPECT_EQ(od->selectedItem, 3) << "the default skill";
	EXPECT_EQ(od->items[5]->GetAction(nullptr), NAME_Startgame);

	// Stands for a choice by the player. The rebuild must keep it rather than return to
	// DefaultSkill, which is 3.
	od->selectedItem = 7;
	M_StartupSkillMenu(&gs);
	od = OptionMenu("Skillmenu");
	ASSERT_NE(od, nullptr);
	EXPECT_EQ(od->items.Size(), 12u) << "the rows are replaced, not added to";
	EXPECT_EQ(od->selectedItem, 7) << "the last choice stays selected";
	DefaultSkill = -1;
}

TEST_F(MenuDefTest, SkillNamesForTheChosenClassWin)
{
	AddEpisodes(1);
	AddSkills(2);
	// The second skill has both a picture and a name for Mage; the startup data below names that
	// class, so the name is used and the item must be a text item.
	AllSkills[1].MenuNamesForPlayerClass[FName("Mage")] = "Archmage";
	AllSkills[1].PicName = "SKILLPIC";
	Load({ R"(ListMenu "SkillMenu" { Linespacing 16 Position 40, 60 })" });
	FGameStartup gs = { "Mage", 0, -1 };
	M_StartupSkillMenu(&gs);
	FListMenuDescriptor *d = ListMenu("Skillmenu");
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(d->items.Size(), 2u);
	EXPECT_NE(dynamic_cast<FListMenuItemText *>(d->items[1]), nullptr)
		<< "a class-specific name is shown as text even with a picture";
}

TEST_F(MenuDefTest, CrosshairListMergesEveryXhairsLump)
{
	// The lists join by number: 1 comes from the first lump, 3 is in both and takes the later
	// name, 4 comes from the second, and 0 is left out. With None in front that makes four
	// entries.
	Load({ R"(OptionValue "Crosshairs" { })" }, "", {
		{ "XHAIRS", "1 \"Dot\"\n3 \"Cross\"\n0 \"Ignored\"\n" },
		{ "XHAIRS", "3 \"Big cross\"\n4 \"Ring\"\n" },
	});
	FOptionValues *x = Values("Crosshairs");
	ASSERT_NE(x, nullptr);
	ASSERT_EQ(x->values.Size(), 4u);
	EXPECT_STREQ(x->values[0].text.GetChars(), "None");
	EXPECT_EQ(x->values[2].value, 3);
	EXPECT_STREQ(x->values[2].text.GetChars(), "Big cross");
	EXPECT_STREQ(x->values[3].text.GetChars(), "Ring");
}

TEST_F(MenuDefTest, MidiDeviceListIsFilledByTheMusicSystem)
{
	Load({ R"(OptionValue "Mididevices" { })" }, "", {});
	FOptionValues *x = Values("Mididevices");
	ASSERT_NE(x, nullptr);
	ASSERT_EQ(x->values.Size(), 6u);
	EXPECT_EQ(x->values[0].value, -5);
	EXPECT_STREQ(x->values[0].text.GetChars(), "FluidSynth");
	EXPECT_STREQ(x->values[5].text.GetChars(), "Sound System");
}

TEST_F(MenuDefTest, ControlSectionsFollowTheDefinedRows)
{
	// Sections left by an earlier test would add rows and spoil the indices below. The list is
	// emptied again right after Load, because the menu has its rows by then.
	KeySections.Clear();
	FKeySection sect;
	sect.mTitle = "Extra";
	sect.mActions.Push({ "Dance", "dance" });
	sect.mActions.Push({ "Sing", "sing" });
	KeySections.Push(sect);
	Load({ R"(OptionMenu "CustomizeControls" { Control "Fire", "+attack" })" });
	KeySections.Clear();
	FOptionMenuDescriptor *d = OptionMenu("CustomizeControls");
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(d->items.Size(), 5u);
	EXPECT_STREQ(d->items[1]->GetLabel(), " ");
	EXPECT_STREQ(d->items[2]->GetLabel(), "Extra");
	EXPECT_EQ(d->items[4]->GetAction(nullptr), FName("sing"));
	EXPECT_NE(dynamic_cast<FOptionMenuItemControl *>(d->items[4]), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The engine's own definitions.

TEST_F(MenuDefTest, EngineMenusParseCleanlyAndDefineWhatTheProgramOpens)
{
	AddEpisodes(1);
	AddSkills(5);
	std::string out = CaptureConsole([&] {
		// The language text is cut just after its section header, which is 13 characters long, so
		// Load gets the bare entries as in the other tests.
		Load({ EngineResource("menudef.txt") }, EngineResource("language.menus").substr(
			EngineResource("language.menus").find("[enu default]") + 13));
	});
	// The test has none of the game's pictures; its menu cursor is the one it may miss.
	const std::string cursor = "Missing menu texture: \"M_SKULL1\"\n";
	if (out.find(cursor) != std::string::npos) out.erase(out.find(cursor), cursor.size());
	// Missing catches pictures that were not found, Tried a menu that could not be replaced by one
	// of another kind; both are reported as messages and do not stop the parse.
	EXPECT_EQ(out.find("Missing"), std::string::npos) << out;
	EXPECT_EQ(out.find("Tried"), std::string::npos) << out;
	static const char *menus[] = {
		"Mainmenu", "Episodemenu", "Playerclassmenu", "Skillmenu", "Loadgamemenu", "Savegamemenu",
		"Optionsmenu", "Playermenu", "MessageOptions", "AutomapOptions", "ScoreboardOptions", "MapColorMenu",
		"CustomizeControls", "GameplayOptions", "CompatibilityOptions", "MouseOptions", "JoystickOptions",
		"SoundOptions", "AdvSoundOptions", "ModReplayerOptions", "VideoOptions", "VideoModeMenu",
		"ColorpickerMenu",
	};
	for (const char *m : menus)
	{
		EXPECT_NE(MenuDescriptors.CheckKey(m), nullptr) << m;
	}
	EXPECT_EQ(MenuDescriptors.CheckKey("Readthismenu"), nullptr) << "the help screens replace it";
	EXPECT_NE(Values("Crosshairs"), nullptr);
	EXPECT_NE(Values("Mididevices"), nullptr);
	// The settings menus reach their settings: each row's action is the variable it sets.
	auto actions = [&](const char *menu) {
		// Collects the actions of a menu's rows and on the way checks that no label contains
		// _NONE. A missing menu is a failure and gives an empty set; the explicit return is needed
		// because EXPECT does not stop, and ASSERT cannot be used in a lambda that returns a
		// value.
		std::set<std::string> names;
		FOptionMenuDescriptor *d = OptionMenu(menu);
		EXPECT_NE(d, nullptr) << menu;
		if (d == nullptr) return names;
		for (unsigned i = 0; i < d->items.Size(); ++i)
		{
			EXPECT_EQ(strstr(d->items[i]->GetLabel(), "_NONE"), nullptr) << menu << ": " << d->items[i]->GetLabel();
			FName action = d->items[i]->GetAction(nullptr);
			if (action != NAME_None) names.insert(action.GetChars());
		}
		return names;
	};
	std::set<std::string> colors = actions("MapColorMenu");
	size_t colorvars = 0;
	// Walks the program's own list of settings instead of a fixed table, so a setting added later
	// without a menu row is noticed here. Of the am_ settings just the colours are compared; for
	// sb_ and compat_ the name alone decides.
	for (FBaseCVar *var = CVars; var != nullptr; var = var->GetNext())
	{
		std::string name = var->GetName();
		if (name.compare(0, 3, "am_") == 0 && var->GetRealType() == CVT_Color)
		{
			++colorvars;
			EXPECT_EQ(colors.count(name), 1u) << name << " has no colour row";
		}
		if (name.compare(0, 3, "sb_") == 0)
		{
			EXPECT_EQ(actions("ScoreboardOptions").count(name), 1u) << name;
		}
		if (name.compare(0, 7, "compat_") == 0)
		{
			EXPECT_EQ(actions("CompatibilityOptions").count(name), 1u) << name;
		}
	}
	// Guards the loop above: without it a list with no colour settings would pass unseen.
	EXPECT_GE(colorvars, 40u);
	std::set<std::string> automap = actions("AutomapOptions");
	for (const char *name : { "am_rotate", "am_overlay", "am_colorset", "am_showmonsters", "am_showsecrets", "am_showitems",
			"am_showtime", "am_showtotaltime" })
	{
		EXPECT_EQ(automap.count(name), 1u) << name;
	}
	EXPECT_EQ(actions("SoundOptions").count("snd_mididevice"), 1u);
	std::set<std::string> soundlabels;
	FOptionMenuDescriptor *sounds = OptionMenu("SoundOptions");
	ASSERT_NE(sounds, nullptr);
	// A slider gives None as its action and is thus missing from the sets above, so the volume
	// rows are looked up by their labels.
	for (unsigned i = 0; i < sounds->items.Size(); ++i) soundlabels.insert(sounds->items[i]->GetLabel());
	for (const char *label : { "$SNDMNU_MASTERVOLUME", "$SNDMNU_SFXVOLUME", "$SNDMNU_MUSICVOLUME" })
	{
		EXPECT_EQ(soundlabels.count(label), 1u) << label;
	}

	// Every list menu's texts lie on the screen: the load and save menus' titles too.
	for (const char *m : { "Mainmenu", "Loadgamemenu", "Savegamemenu", "Playermenu", "Skillmenu" })
	{
		FMenuDescriptor **d = MenuDescriptors.CheckKey(m);
		ASSERT_NE(d, nullptr) << m;
		ASSERT_EQ((*d)->type, MDESC_ListMenu) << m;
		FListMenuDescriptor *ld = static_cast<FListMenuDescriptor *>(*d);
		for (unsigned i = 0; i < ld->items.Size(); ++i)
		{
			EXPECT_GE(ld->items[i]->GetY(), 0) << m << " item " << i;
		}
	}

	// Every language key a menu shows is defined.
	TMapIterator<FName, FMenuDescriptor *> it(MenuDescriptors);
	TMap<FName, FMenuDescriptor *>::Pair *pair;
	while (it.NextPair(pair))
	{
		if (pair->Value->type != MDESC_OptionMenu)
		{
			continue;
		}
		FOptionMenuDescriptor *od = static_cast<FOptionMenuDescriptor *>(pair->Value);
		// A leading dollar sign marks a language key; the lookup takes the name after it. Other
		// text is not a key and is not checked.
		if (od->title.IsNotEmpty() && od->title[0] == '$')
		{
			EXPECT_NE(GStrings[od->title.GetChars() + 1], nullptr) << od->title.GetChars();
		}
		for (unsigned i = 0; i < od->items.Size(); ++i)
		{
			const char *label = od->items[i]->GetLabel();
			if (label[0] == '$')
			{
				EXPECT_NE(GStrings[label + 1], nullptr) << label;
			}
		}
	}
}

}

// A command item of an add-on's menus (a file loaded after the engine's archive and the game's
// data) runs as a savegame's text does: a command that writes a file is refused, after a safe
// command's confirmation as well. The same item in the engine's own menus runs.
TEST_F(MenuDefTest, AnAddonsMenuCommandsCannotReachTheFileSystem)
{
	UnloadMenus();
	const std::string own = dir.Join("own.log"), outside = dir.Join("outside.log"), confirmed = dir.Join("confirmed.log");
	MountEngineGameAndAddon("OptionMenu \"Own\" { Command \"Log\", \"logfile " + own + "\" }",
		{ { "MENUDEF", "OptionMenu \"Addon\" { Command \"Log\", \"logfile " + outside +
			"\"\n SafeCommand \"Sure\", \"logfile " + confirmed + "\" }" } });
	ParseLoadedMenus();
	FOptionMenuDescriptor *ownMenu = OptionMenu("Own"), *addonMenu = OptionMenu("Addon");
	ASSERT_TRUE(ownMenu != nullptr && addonMenu != nullptr);
	ASSERT_EQ(addonMenu->items.Size(), 2u);

	gamestate_t savedState = gamestate;
	gamestate = GS_FULLCONSOLE;
	std::string out = CaptureConsole([&] {
		// The plain command is activated directly; the safe command gets the yes of its question
		// at once, without the box being opened. Both have to leave their files unwritten.
		addonMenu->items[0]->Activate();
		addonMenu->items[1]->MenuEvent(MenuKeyYes, false);
	});
	EXPECT_FALSE(std::filesystem::exists(outside));
	EXPECT_FALSE(std::filesystem::exists(confirmed));
	EXPECT_NE(out.find("Refused \"logfile\": it cannot run from an add-on"), std::string::npos) << out;
	// The mark of an add-on's command must be gone once the command is over, or what the user
	// types next would be restricted as well.
	EXPECT_FALSE(UnsafeExecutionContext);

	CaptureConsole([&] {
		// The counter-proof: the same command from the engine's menu creates its file, so the two
		// absences above come from the refusal and not from a command that does nothing.
		ownMenu->items[0]->Activate();
		C_DoCommand("logfile");
	});
	EXPECT_TRUE(std::filesystem::exists(own));
	gamestate = savedState;
}

// A binding row whose command an add-on gives (its menu definitions, or its KEYCONF's key
// sections) binds a key only to a command that could not reach the file system: the binding then
// runs as the user's own. A command split off after a semicolon, an alias the add-on's KEYCONF
// made (and its argument put into one), and a change of a saved setting count as the command's.
// The engine's own rows bind any command.
TEST_F(MenuDefTest, AnAddonsBindingRowsBindOnlySafeCommands)
{
	UnloadMenus();
	const std::string log = "logfile " + dir.Join("bound.log");
	const std::string engineMenus = "OptionMenu \"Own\" { Control \"Log\", \"" + log + "\" }\n"
		"OptionMenu \"CustomizeControls\" { StaticText \"Controls\" }";
	// Several rows look alike but differ in result. The semicolon in Say stands inside quotes and
	// belongs to the echoed text, while the one in Then log starts a second command.
	// snd_musicvolume alone changes nothing, while snd_musicvolume 0 sets it. menutest_addonrun
	// turns its argument into the command, and menutest_addonloop calls itself, so the search
	// through aliases must stop at a depth.
	const std::vector<ArchiveEntry> addon = {
		{ "KEYCONF", "alias menutest_addonlog \"" + log + "\"\n"
			"alias menutest_addonrun \"%1 x\"\n"
			"alias menutest_addonloop menutest_addonloop\n"
			"addkeysection \"Addon keys\" menutest_addonkeys\n"
			"addmenukey \"Jump\" \"+jump\"\n"
			"addmenukey \"Log\" \"" + log + "\"\n" },
		{ "MENUDEF", "OptionMenu \"Addon\" {\n"
			" Control \"Jump\", \"+jump\"\n"
			" Control \"Center\", \"centerview\"\n"
			" Control \"Say\", \"echo \\\"a;" + log + "\\\"\"\n"
			" Control \"Volume\", \"snd_musicvolume\"\n"
			" MapControl \"Pan\", \"+am_panleft\"\n"
			" Control \"Log\", \"" + log + "\"\n"
			" Control \"Then log\", \"centerview; " + log + "\"\n"
			" Control \"Alias\", \"menutest_addonlog\"\n"
			" Control \"Argument\", \"menutest_addonrun logfile\"\n"
			" Control \"Loop\", \"menutest_addonloop\"\n"
			" Control \"Set\", \"snd_musicvolume 0\"\n"
			" MapControl \"Map log\", \"" + log + "\"\n"
			"}" } };
	MountEngineGameAndAddon(engineMenus, addon);
	// Reads KEYCONF and with it the aliases and the key section. It has to come before the menus
	// are parsed, as the rows of the section are added to CustomizeControls then.
	D_LoadWadSettings();
	ParseLoadedMenus();

	struct Case
	{
		const char *menu;
		unsigned row;
		bool automap;
		const char *unsafe;	// what the message names; null when the key is bound
	};
	// CustomizeControls: its own static text, then the key section's blank, title and rows.
	const Case cases[] = {
		{ "Addon", 0, false, nullptr },
		{ "Addon", 1, false, nullptr },
		{ "Addon", 2, false, nullptr },
		{ "Addon", 3, false, nullptr },
		{ "Addon", 4, true, nullptr },
		{ "Addon", 5, false, "logfile" },
		{ "Addon", 6, false, "logfile" },
		{ "Addon", 7, false, "logfile" },
		{ "Addon", 8, false, "logfile" },
		{ "Addon", 9, false, "aliases nested more than 8 deep" },
		{ "Addon", 10, false, "a change of snd_musicvolume" },
		{ "Addon", 11, true, "logfile" },
		{ "CustomizeControls", 3, false, nullptr },
		{ "CustomizeControls", 4, false, "logfile" },
		{ "Own", 0, false, nullptr },
	};
	gamestate_t savedState = gamestate;
	gamestate = GS_FULLCONSOLE;
	int key = KeyCode("a");
	for (const Case &c : cases)
	{
		FOptionMenuDescriptor *desc = OptionMenu(c.menu);
		ASSERT_TRUE(desc != nullptr && c.row < desc->items.Size()) << c.menu << " " << c.row;
		const FString command = desc->items[c.row]->GetAction(nullptr).GetChars();
		FKeyBindings &table = c.automap ? AutomapBindings : Bindings;
		// Cleared first, so a binding left from before cannot pass for the result.
		table.SetBind(key, "");
		// Enter on the selected row starts waiting for a key, and the key down that follows is the
		// one to bind. The row is selected directly in the descriptor, which saves counting steps
		// past static rows.
		std::string out = CaptureConsole([&] {
			M_StartControlPanel(false);
			M_SetMenu(c.menu);
			static_cast<DOptionMenu *>(DMenu::CurrentMenu)->GetDescriptor()->selectedItem = int(c.row);
			PressGUIKey(GK_RETURN);
			PostKey(EV_KeyDown, 0, key);
			M_ClearMenus();
		});
		if (c.unsafe == nullptr)
		{
			EXPECT_STREQ(table.GetBinding(key).GetChars(), command.GetChars()) << command.GetChars();
			EXPECT_EQ(out, "") << command.GetChars();
		}
		else
		{
			EXPECT_STREQ(table.GetBinding(key).GetChars(), "") << command.GetChars();
			EXPECT_EQ(out, std::string("This control is not bound: its command \"") + command.GetChars() +
				"\" uses " + c.unsafe + ", which an add-on may not run.\n");
		}
		table.SetBind(key, "");
	}
	gamestate = savedState;
	// Binding a command must not run it, so the log file is missing even though the engine's own
	// row was bound to the command that would create it.
	EXPECT_FALSE(std::filesystem::exists(dir.Join("bound.log")));
	for (const char *name : { "menutest_addonlog", "menutest_addonrun", "menutest_addonloop" })
	{
		// Aliases are console commands and outlive the archives that made them, so they are found
		// by name and deleted for the tests that follow.
		FConsoleCommand *alias = FConsoleCommand::FindByName(name);
		ASSERT_TRUE(alias != nullptr && alias->IsAlias()) << name;
		static_cast<FConsoleAlias *>(alias)->SafeDelete();
	}
	KeySections.Clear();
}

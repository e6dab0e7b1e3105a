// The commands that draw one picture or text: the numbers drawnumber shows for each value with its
// caps, zero filling and interpolation, the strings of drawstring and their alignment, drawimage's
// icons and box fitting, the pictures drawswitchableimage picks, and the selected item's counter.

#include <gtest/gtest.h>

#include "support/canvas2d.h"
#include "support/definitions.h"
#include "support/sbarscript.h"
#include "support/testfont.h"

#include "a_keys.h"
#include "a_pickups.h"
#include "d_player.h"
#include "g_level.h"

using namespace testsupport;

namespace
{

class SBarCommands : public SBarRoomTest
{
protected:
	// The text of the first command (a drawnumber) after one tic with the body's health set.
	std::string HealthText(const std::string &statement, int health)
	{
		Script(statement);
		body->health = health;
		Tick();
		return Command<CommandDrawNumber>(0)->Text().GetChars();
	}
	TestFont font{ 8, 8 };
};

// Each row: a drawnumber statement, the body's health and the text it must show.
struct NumberCase
{
	const char *statement;
	int health;
	const char *text;
};
static const NumberCase numberCases[] = {
	{ "drawnumber 3, SmallFont, untranslated, health, 0, 0;", 1234, "999" },
	{ "drawnumber 3, SmallFont, untranslated, health, dontcap, 0, 0;", 1234, "234" },
	{ "drawnumber 3, SmallFont, untranslated, health, dontcap, 0, 0;", 1005, "005" },
	{ "drawnumber 3, SmallFont, untranslated, health, fillzeros, 0, 0;", 7, "007" },
	{ "drawnumber 3, SmallFont, untranslated, health, 0, 0;", -20, "0" },
	{ "drawnumber 3, SmallFont, untranslated, health, whennotzero, 0, 0;", 0, "" },
	{ "drawnumber 3, SmallFont, untranslated, health, whennotzero, 0, 0;", 5, "5" },
	{ "drawnumber 2, SmallFont, untranslated, health, prefix(\"HP\", \":\"), 0, 0;", 42, "HP:42" },
	{ "drawnumber 3, SmallFont, untranslated, 77, 0, 0;", 0, "77" },
	{ "drawnumber 12, SmallFont, untranslated, health, 0, 0;", 2000000, "2000000" },
};

TEST_F(SBarCommands, NumbersAreCappedFilledAndHidden)
{
	for (const NumberCase &c : numberCases)
	{
		EXPECT_EQ(HealthText(c.statement, c.health), c.text) << c.statement << " with " << c.health;
	}
}

TEST_F(SBarCommands, WithoutTheHealthCapANegativeHealthShows)
{
	Script("drawnumber 3, SmallFont, untranslated, health, 0, 0;", "lowerhealthcap false;");
	body->health = -20;
	Tick();
	EXPECT_EQ(std::string(Command<CommandDrawNumber>(0)->Text().GetChars()), "-20");
}

TEST_F(SBarCommands, NegativeFragsWithZeroFillingKeepOnePlaceForTheMinus)
{
	Script("drawnumber 3, SmallFont, untranslated, frags, fillzeros, 0, 0;");
	player->fragCount = -5;
	Tick();
	EXPECT_EQ(std::string(Command<CommandDrawNumber>(0)->Text().GetChars()), "-5");
	player->fragCount = -500;
	Tick();
	EXPECT_EQ(std::string(Command<CommandDrawNumber>(0)->Text().GetChars()), "-99");
}

TEST_F(SBarCommands, ValuesOfThePlayerAndTheLevel)
{
	Script(
		"drawnumber 3, SmallFont, untranslated, ammo1, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, ammo2, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, ammo TCell, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, ammocapacity (TCell), 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, ammo1capacity, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, kills, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, monsters, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, keys, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, TBox, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, poweruptime TGiver, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, armor, 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, savepercent, 0, 0;\n");
	Ready("TDouble");
	Give("TShell", 12);
	Give("TClip", 34);
	Give("TRedKey");
	Give("TBlueKey");
	Give("TBox", 3);
	AInventory *power = Give("TPower");
	static_cast<APowerup *>(power)->EffectTics = 70;
	ABasicArmor *armor = static_cast<ABasicArmor *>(Give("BasicArmor", 50));
	armor->SavePercent = FRACUNIT / 3;
	level.killed_monsters = 4;
	level.total_monsters = 9;
	Tick();
	const char *expected[] = { "12", "34", "0", "300", "50", "4", "9", "2", "3", "3", "50", "33" };
	for (int i = 0; i < 12; ++i)
	{
		EXPECT_EQ(std::string(Command<CommandDrawNumber>(i)->Text().GetChars()), expected[i]) << "command " << i;
	}
	// Without a weapon the ammunition numbers are empty, not 0.
	Ready(nullptr);
	Tick();
	EXPECT_EQ(std::string(Command<CommandDrawNumber>(0)->Text().GetChars()), "");
	EXPECT_EQ(std::string(Command<CommandDrawNumber>(4)->Text().GetChars()), "");
}

TEST_F(SBarCommands, InterpolationStepsAQuarterOfTheWayWithinTheSpeed)
{
	Script("drawnumber 3, SmallFont, untranslated, health, interpolate(8), 0, 0;");
	body->health = 0;
	Tick();
	EXPECT_EQ(Command<CommandDrawNumber>(0)->DrawValue(), 0);
	body->health = 100;
	std::vector<int> seen;
	for (int i = 0; i < 20; ++i)
	{
		Tick();
		seen.push_back(Command<CommandDrawNumber>(0)->DrawValue());
	}
	std::vector<int> want = { 8, 16, 24, 32, 40, 48, 56, 64, 72, 79, 84, 88, 91, 93, 94, 95, 96, 97, 98, 99 };
	EXPECT_EQ(seen, want);
	// A block that has just become visible jumps to the value.
	script->huds[STBAR_NORMAL]->Tick(nullptr, bar->Get(), true);
	EXPECT_EQ(Command<CommandDrawNumber>(0)->DrawValue(), 100);
}

TEST_F(SBarCommands, LowAndHighColoursFollowTheValue)
{
	Script("drawnumber 3, SmallFont, untranslated, health, 0, 0, 1, red, 25, green, 100;");
	struct { int health; int colour; } cases[] = { { 10, CR_RED }, { 25, CR_RED }, { 60, CR_UNTRANSLATED }, { 150, CR_GREEN } };
	for (auto c : cases)
	{
		body->health = c.health;
		Tick();
		EXPECT_EQ(Command<CommandDrawNumber>(0)->Translation(), c.colour) << c.health;
	}
}

TEST_F(SBarCommands, StringsAreAlignedByTheirWidth)
{
	Script(
		"drawstring SmallFont, untranslated, \"abcd\", 100, 0;\n"
		"drawstring SmallFont, untranslated, \"abcd\", 100, 0, 2, alignment(left);\n"
		"drawstring SmallFont, untranslated, \"abcd\", 100, 0, 0, alignment(center);\n"
		"drawstring SmallFont, untranslated, time, 100, 0;\n"
		"drawstring SmallFont, untranslated, levellump, 100, 0, 0, alignment(left);\n");
	for (int i = 0; i < 5; ++i)
	{
		Command<CommandDrawString>(i)->font = &font;
	}
	// 3725 seconds of 35 tics are 3650 of the engine's clock (98 / 3500 per tic).
	level.time = 35 * 3725;
	level.MapName = "e1m4";
	// A tic puts the texts in place and aligns them; nothing else is called.
	Tick();
	EXPECT_EQ(Command<CommandDrawString>(0)->StartX(), 100 - 32);
	EXPECT_EQ(Command<CommandDrawString>(1)->StartX(), 100);
	EXPECT_EQ(Command<CommandDrawString>(2)->StartX(), 100 - 16);
	EXPECT_EQ(std::string(Command<CommandDrawString>(3)->Text().GetChars()), "01:00:50");
	// The clock is not realigned: with the default right alignment it starts at x.
	EXPECT_EQ(Command<CommandDrawString>(3)->StartX(), 100);
	EXPECT_EQ(std::string(Command<CommandDrawString>(4)->Text().GetChars()), "E1M4");
}

TEST_F(SBarCommands, StringAndNumberErrors)
{
	struct { const char *statement; const char *message; } cases[] = {
		{ "drawstring SmallFont, untranslated, nothing, 0, 0;", "Unknown string 'nothing'." },
		{ "drawstring SmallFont, untranslated, globalvar 64, 0, 0;", "Global variable number out of range: 64" },
		{ "drawstring SmallFont, untranslated, \"x\", 0, 0, 0, alignment(up);", "Unknown alignment 'up'." },
		{ "drawstring SmallFont, untranslated, \"x\", 0, 0, 0, sparkle;", "Unknown flag 'sparkle'." },
		{ "drawnumber 3, SmallFont, untranslated, health, sparkle, 0, 0;", "Unknown flag 'sparkle'." },
		{ "drawmugshot \"STFX\", 5, 0, 0;", "Default can not be longer than 3 characters." },
		{ "drawmugshot 10, 0, 0;", "Expected a number between 1 and 9, got 10 instead." },
		{ "drawmugshot 5, grinning, 0, 0;", "Unknown flag 'grinning'." },
		{ "drawimage \"A\", 0, 0, middle;", "'middle' is not a valid alignment." },
		{ "drawimage \"A\", 0, 0, center, shiny;", "Unknown flag 'shiny'." },
	};
	for (const auto &c : cases)
	{
		std::string error = SBarError(std::string("statusbar normal { ") + c.statement + " }");
		EXPECT_NE(error.find(c.message), std::string::npos) << c.statement << "\ngot: " << error;
	}
	// Wrong classes only warn and fall back.
	std::string printed;
	EXPECT_NE(ParseSBar("statusbar normal { drawnumber 3, SmallFont, untranslated, ammo TBox, 0, 0; "
		"drawnumber 3, NoSuchFont, untranslated, Nothing, 0, 0; }", nullptr, &printed), nullptr);
	EXPECT_NE(printed.find("'TBox' is not a type of ammo."), std::string::npos) << printed;
	EXPECT_NE(printed.find("Unknown font 'NoSuchFont'."), std::string::npos) << printed;
	EXPECT_NE(printed.find("'Nothing' is not a type of inventory item."), std::string::npos) << printed;
}

TEST_F(SBarCommands, SwitchableImagesPickByTheirConditions)
{
	// Key numbers come from the lock definitions; these keys get theirs here.
	AKey *red = static_cast<AKey *>(GetDefaultByType(Class("TRedKey")));
	AKey *blue = static_cast<AKey *>(GetDefaultByType(Class("TBlueKey")));
	red->KeyOrder = 1;
	blue->KeyOrder = 2;
	Script(
		"drawswitchableimage invulnerable, \"GODOFF\", \"GODON\", 0, 0;\n"
		"drawswitchableimage keyslot 1 && 2, \"NONE\", \"ONLY1\", \"ONLY2\", \"BOTH\", 0, 0;\n"
		"drawswitchableimage TBox > 2, \"FEW\", \"MANY\", 0, 0;\n");
	auto shown = [&](int i) { return Command<CommandDrawImage>(i)->CurrentTexture(); };
	Tick();
	// Not in god mode: the main image (the last name); no key: the first image.
	EXPECT_EQ(shown(0), Pic("GODON"));
	EXPECT_EQ(shown(1), Pic("NONE"));
	EXPECT_EQ(shown(2), Pic("FEW"));
	player->cheatFlags |= CF_GODMODE;
	Give("TRedKey");
	Give("TBox", 3);
	Tick();
	EXPECT_EQ(shown(0), Pic("GODOFF"));
	EXPECT_EQ(shown(1), Pic("ONLY1"));
	EXPECT_EQ(shown(2), Pic("MANY"));
	Give("TBlueKey");
	Tick();
	EXPECT_EQ(shown(1), Pic("BOTH"));
	EXPECT_EQ(CommandDrawSwitchableImage::LookupKeySpecies(1), FName("TRedKey"));
	EXPECT_EQ(CommandDrawSwitchableImage::LookupKeySpecies(250), NAME_None);
	red->KeyOrder = blue->KeyOrder = 0;
}

TEST_F(SBarCommands, ItemClassNamesMayBeStrings)
{
	// A quoted class name is the item, even when it reads like a keyword of the value or condition.
	Script(
		"drawswitchableimage \"TBox\" > 2, \"FEW\", \"MANY\", 0, 0;\n"
		"drawswitchableimage TClip && \"TBox\", \"NONE\", \"CLIP\", \"BOX\", \"BOTH\", 0, 0;\n"
		"drawnumber 3, SmallFont, untranslated, \"TBox\", 0, 0;\n");
	Give("TBox", 3);
	Tick();
	EXPECT_EQ(Command<CommandDrawImage>(0)->CurrentTexture(), Pic("MANY"));
	EXPECT_EQ(Command<CommandDrawImage>(1)->CurrentTexture(), Pic("BOX"));
	EXPECT_EQ(std::string(Command<CommandDrawNumber>(2)->Text().GetChars()), "3");
	std::string printed;
	EXPECT_NE(ParseSBar("statusbar normal { drawnumber 3, SmallFont, untranslated, \"frags\", 0, 0; }", nullptr,
		&printed), nullptr);
	EXPECT_NE(printed.find("'frags' is not a type of inventory item."), std::string::npos) << printed;
}

TEST_F(SBarCommands, ImagesFitTheirBox)
{
	Script(
		"drawimage \"WIDEICON\", 0, 0, none, 16, 16;\n"
		"drawimage \"GEM\", 20, 0, none, 12, 12, forcescale;\n"
		"drawimage TBox, 40, 0;\n"
		"drawimage \"nullimage\", 0, 0, none, alternateonfail { drawimage \"GODON\", 60, 0; }\n");
	Tick();
	EXPECT_EQ(Command<CommandDrawImage>(2)->CurrentTexture(), Pic("BOXICON"));
	EXPECT_EQ(Command<CommandDrawImage>(3)->CurrentTexture(), nullptr);
	// With no image, the alternative body is the active one.
	EXPECT_TRUE(Command<CommandDrawImage>(3)->Truth());
	// The sizes show in a drawing: a 32x8 icon in a 16x16 box is drawn 16x4, a 6x6 one forced to
	// 12x12 fills it.
	ScopedScreen screen(320, 200);
	bar->Get()->SetScaled(false);
	script->huds[STBAR_NORMAL]->Draw(nullptr, bar->Get(), 0, 0, FRACUNIT);
	// Unscaled on a 320x200 screen, the bar's coordinates are screen pixels.
	auto at = [&](int x, int y) { return int(screen->GetBuffer()[y * screen->GetPitch() + x]); };
	EXPECT_EQ(at(15, 3), 46);
	EXPECT_EQ(at(15, 4), 0);
	EXPECT_EQ(at(16, 0), 0);
	EXPECT_EQ(at(31, 11), 44);
	EXPECT_EQ(at(32, 11), 0);
	EXPECT_EQ(at(31, 12), 0);
	EXPECT_EQ(at(55, 15), 45);
	EXPECT_EQ(at(63, 3), 2);
}

TEST_F(SBarCommands, OperatorsCompareTheAmount)
{
	typedef CommandDrawSwitchableImage C;
	EXPECT_TRUE(C::EvaluateOperation(C::OP_EQUAL, 3, 3));
	EXPECT_FALSE(C::EvaluateOperation(C::OP_EQUAL, 3, 4));
	EXPECT_TRUE(C::EvaluateOperation(C::OP_LESS, 3, 2));
	EXPECT_TRUE(C::EvaluateOperation(C::OP_GREATER, 3, 4));
	EXPECT_TRUE(C::EvaluateOperation(C::OP_LESSOREQUAL, 3, 3));
	EXPECT_TRUE(C::EvaluateOperation(C::OP_GREATEROREQUAL, 3, 3));
	EXPECT_TRUE(C::EvaluateOperation(C::OP_NOTEQUAL, 3, 4));
	EXPECT_TRUE(C::EvaluateOperation(C::OP_NONE, 0, 1));
	EXPECT_FALSE(C::EvaluateOperation(C::OP_NONE, 0, 0));
}

TEST_F(SBarCommands, TheSelectedItemsCounterShowsItsAmount)
{
	Script("drawselectedinventory alwaysshowcounter, SmallFont, 10, 20;");
	AInventory *box = Give("TBox", 4);
	body->InvSel = box;
	Tick();
	CommandDrawSelectedInventory *cmd = Command<CommandDrawSelectedInventory>(0);
	EXPECT_EQ(std::string(cmd->counter.Text().GetChars()), "4");
	// The counter sits 30 right and 24 below the icon unless placed.
	EXPECT_EQ(*cmd->counter.y, 44);
	CommandDrawSelectedInventory::Flash();
	EXPECT_EQ(CommandDrawSelectedInventory::artiflashTick, 4);
	Tick();
	EXPECT_EQ(CommandDrawSelectedInventory::artiflashTick, 3);
	EXPECT_EQ(CommandDrawSelectedInventory::itemflashFade, FRACUNIT * 3 / 4 - 4681);
}

}

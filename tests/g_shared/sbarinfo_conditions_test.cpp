// The commands that choose which commands are drawn, each tested against player states: health,
// ammunition of the ready weapon, inventory, game modes, aspect ratios, the inventory bar; and the
// alpha sub-block.

#include <gtest/gtest.h>

#include <climits>

#include "support/sbarscript.h"

#include "a_pickups.h"
#include "d_net.h"
#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "v_video.h"

EXTERN_CVAR(Bool, teamplay);

using namespace testsupport;

namespace
{

class SBarConditions : public SBarRoomTest
{
protected:
	// Whether the first command's first body is the active one after a tic.
	bool Holds()
	{
		Tick();
		return Command<SBarInfoCommandFlowControl>(0)->Truth();
	}
	void Condition(const std::string &statement)
	{
		Script(statement + " { drawimage \"GODON\", 0, 0; } else { drawimage \"GODOFF\", 0, 0; }");
	}
};

TEST_F(SBarConditions, HealthInPointsAndPercent)
{
	struct Case { const char *statement; int health; bool holds; };
	static const Case cases[] = {
		{ "ifhealth 50", 50, true }, { "ifhealth 50", 49, false }, { "ifhealth not 50", 49, true },
		// The body's maximum is 200: 60 health is 30 percent.
		{ "ifhealth 50%", 60, false }, { "ifhealth not 50%", 60, true }, { "ifhealth 50%", 100, true },
	};
	for (const Case &c : cases)
	{
		Condition(c.statement);
		body->health = c.health;
		EXPECT_EQ(Holds(), c.holds) << c.statement << " at " << c.health;
	}
}

TEST_F(SBarConditions, AmmunitionOfTheReadyWeapon)
{
	struct Case { const char *statement; const char *weapon; bool holds; };
	static const Case cases[] = {
		{ "usesammo", "TGun", true }, { "usesammo", "TBare", false }, { "usesammo not", nullptr, true },
		{ "usesammo", nullptr, false }, { "usessecondaryammo", "TDouble", true }, { "usessecondaryammo", "TGun", false },
		// Two listed types: a missing type of the weapon counts as a match.
		{ "weaponammo TClip || TShell", "TGun", true }, { "weaponammo TCell || TShell", "TGun", true },
		{ "weaponammo TCell && TShell", "TDouble", false }, { "weaponammo TClip && TShell", "TDouble", true },
		{ "weaponammo TClip", "TGun", true }, { "weaponammo TShell", "TGun", false },
		{ "weaponammo not TShell", "TGun", true }, { "weaponammo not TShell", "TBare", true },
		{ "weaponammo not TShell", nullptr, false },
		{ "isselected TGun", "TGun", true }, { "isselected not TGun", "TGun", false }, { "isselected TBare, TGun", "TGun", true },
	};
	for (const Case &c : cases)
	{
		Condition(c.statement);
		Ready(c.weapon);
		EXPECT_EQ(Holds(), c.holds) << c.statement << " with " << (c.weapon ? c.weapon : "no weapon");
	}
}

TEST_F(SBarConditions, InventoryWithAmounts)
{
	Condition("ininventory TClip, 20");
	Give("TClip", 10);
	EXPECT_FALSE(Holds());
	Give("TClip", 20);
	EXPECT_TRUE(Holds());
	Condition("ininventory not TBox && TClip");
	EXPECT_TRUE(Holds());
	Give("TBox", 1);
	EXPECT_FALSE(Holds());
	Condition("ininventory TCell || TBox");
	EXPECT_TRUE(Holds());
}

TEST_F(SBarConditions, GameModes)
{
	Condition("gamemode singleplayer");
	EXPECT_TRUE(Holds());
	Condition("gamemode cooperative, deathmatch");
	EXPECT_FALSE(Holds());
	multiplayer = true;
	EXPECT_TRUE(Holds());
	Condition("gamemode teamgame");
	EXPECT_FALSE(Holds());
	teamplay = true;
	EXPECT_TRUE(Holds());
	teamplay = false;
	// A word that is no mode warns once for the whole run.
	std::string printed;
	ParseSBar("statusbar normal { gamemode coop { } gamemode solo { } }", nullptr, &printed);
	EXPECT_NE(printed.find("Ignoring unknown gamemode coop"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("solo"), std::string::npos) << printed;
}

TEST_F(SBarConditions, InventoryBarAndWeaponPieceAndPlayerType)
{
	Condition("inventorybarnotvisible");
	EXPECT_TRUE(Holds());
	player->inventoryTics = 5;
	EXPECT_FALSE(Holds());
	level.flags |= LEVEL_NOINVENTORYBAR;
	EXPECT_TRUE(Holds());
	level.flags &= ~LEVEL_NOINVENTORYBAR;
	Condition("playertype TBody");
	EXPECT_TRUE(Holds());
	Condition("playertype PlayerPawn");
	EXPECT_TRUE(Holds());
	Condition("playertype TBox");
	EXPECT_FALSE(Holds());
	Condition("hasweaponpiece TGun, 2");
	EXPECT_FALSE(Holds());
}

TEST_F(SBarConditions, AChangedResultTicksTheNewListAtOnce)
{
	// The number in the first body follows health only while that body is active; when the body
	// becomes active it jumps to the value instead of counting up to it.
	Script("ifhealth 50 { drawnumber 3, SmallFont, untranslated, health, interpolate(1), 0, 0; }");
	body->health = 10;
	Tick();
	body->health = 80;
	Tick();
	SBarInfoCommandFlowControl *cond = Command<SBarInfoCommandFlowControl>(0);
	ASSERT_TRUE(cond->Truth());
	CommandDrawNumber *number = static_cast<CommandDrawNumber *>(cond->Commands(true)[0]);
	EXPECT_EQ(number->DrawValue(), 80);
}

TEST_F(SBarConditions, ConditionErrors)
{
	struct { const char *statement; const char *message; } cases[] = {
		{ "usesammo maybe { }", "Expected 'not', but got 'maybe' instead." },
		{ "ifhealth perhaps 5 { }", "Expected 'not', but got 'perhaps' instead." },
		{ "aspectratio \"3:2\" { }", "Unkown aspect ratio: 3:2" },
		{ "hasweaponpiece TGun, 0 { }", "Weapon piece number can not be less than 1." },
	};
	for (const auto &c : cases)
	{
		std::string error = SBarError(std::string("statusbar normal { ") + c.statement + " }");
		EXPECT_NE(error.find(c.message), std::string::npos) << c.statement << "\ngot: " << error;
	}
	std::string printed;
	ParseSBar("statusbar normal { isselected TBox { } hasweaponpiece TClip, 1 { } }", nullptr, &printed);
	EXPECT_NE(printed.find("'TBox' is not a type of weapon."), std::string::npos) << printed;
	EXPECT_NE(printed.find("TClip is not a kind of weapon."), std::string::npos) << printed;
}

TEST_F(SBarConditions, AspectRatioOfTheScreen)
{
	ScopedScreen screen(320, 200);
	Condition("aspectratio \"4:3\"");
	EXPECT_TRUE(Holds());
	Condition("aspectratio \"16:9\"");
	EXPECT_FALSE(Holds());
}

TEST_F(SBarConditions, SeventeenByTenScreensCountAsSixteenByTenUntilAScriptAsks)
{
	{
		ScopedScreen wide(1680, 1050);
		Condition("aspectratio \"16:10\"");
		EXPECT_TRUE(Holds());
	}
	ScopedScreen screen(1360, 800);
	ASSERT_EQ(CheckRatio(1360, 800), 3);
	Condition("aspectratio \"16:10\"");
	EXPECT_TRUE(Holds());
	// Once any script has tested 17:10, such screens are 17:10 for the rest of the run.
	Condition("aspectratio \"17:10\"");
	EXPECT_TRUE(Holds());
	Condition("aspectratio \"16:10\"");
	EXPECT_FALSE(Holds());
	CommandAspectRatio::ratioMap[3] = 2;
}

// An alpha past 1.0 in a script multiplies into more than an int holds: the product stops at
// the largest value.
TEST_F(SBarConditions, AlphaBlocksMultiplyTheirAlpha)
{
	struct { const char *outer, *inner; int outerAlpha, innerAlpha; } cases[] = {
		{ "0.5", "0.5", FRACUNIT / 2, FRACUNIT / 4 },
		{ "40000.0", "40000.0", INT_MAX, INT_MAX },
	};
	ScopedScreen screen(320, 200);
	for (auto c : cases)
	{
		Script(std::string("alpha ") + c.outer + " { alpha " + c.inner + " { drawimage \"GODON\", 0, 0; } }");
		Tick();
		script->huds[STBAR_NORMAL]->Draw(nullptr, bar->Get(), 0, 0, FRACUNIT);
		CommandAlpha *outer = Command<CommandAlpha>(0);
		CommandAlpha *inner = static_cast<CommandAlpha *>(outer->Commands(true)[0]);
		EXPECT_EQ(outer->Alpha(), c.outerAlpha) << c.outer;
		EXPECT_EQ(inner->Alpha(), c.innerAlpha) << c.inner;
	}
}

}

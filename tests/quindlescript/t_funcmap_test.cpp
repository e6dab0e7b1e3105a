// The built-ins that act on the map: sector heights, textures, light and doors with their movers,
// object queries and changes, players, lines, sounds, and the thing types scripts name by number.

#include <algorithm>
#include <string>
#include <string.h>
#include <gtest/gtest.h>

#include "a_pickups.h"
#include "actor.h"
#include "d_player.h"
#include "c_cvars.h"
#include "gamedef.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "g_levelexit.h"
#include "r_defs.h"
#include "r_state.h"
#include "s_sound.h"
#include "colormaps.h"
#include "textures.h"
#include "support/definitions.h"
#include "support/consolecapture.h"
#include "support/moverlevel.h"
#include "support/netcommands.h"
#include "support/playmaps.h"
#include "support/playerslots.h"
#include "support/scripttext.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"
#include "support/consolecapture.h"
#include "gi.h"
#include "w_wad.h"
#include "support/translator.h"
#include "t_script.h"
#include "farchive.h"
#include "p_mover.h"
#include "p_movers.h"
#include "m_compress.h"
#include "dobjgc.h"
#include "d_protocol.h"

EXTERN_CVAR(Int, dmflags);

using namespace testsupport;

namespace
{

struct ExprCase { const char *expr; const char *value; };

// Room 0 untagged; rooms 1 and 2 tag 5 (floor 16, ceiling 120, light 100); room 3 tag 7 (floor -8).
MapSector Rooms(int i)
{
	MapSector s;
	if (i == 1 || i == 2)
	{
		s.tag = 5;
		s.floor = 16;
		s.ceiling = 120;
		s.light = 100;
	}
	if (i == 3)
	{
		s.tag = 7;
		s.floor = -8;
	}
	return s;
}

class QsMapBuiltins : public ::testing::Test
{
protected:
	void SetUp() override
	{
		InitScripts();
		room.reset(new MoverLevel(ResourcesPath(), 4, 1, 128, Rooms));
		ASSERT_TRUE(room->ok) << room->error;
		// The level's definitions replace the classes the table was filled from.
		T_InitActorTypes();
	}

	// Evaluates the cases in order (they may change the level), each against its expected value.
	void Check(const std::vector<ExprCase> &cases)
	{
		for (const ExprCase &c : cases)
		{
			EXPECT_EQ(Eval(c.expr), c.value) << "for \"" << c.expr << "\"";
		}
	}

	// Runs text with the trigger given and returns the value of its variable r.
	std::string RunWith(const std::string &text, AActor *trigger)
	{
		DQsScript *script = MakeScript(text);
		script->triggerActor = trigger;
		std::string out = RunScript(script);
		std::string r = VariableText(script, "r");
		script->Destroy();
		return !out.empty() ? "printed:" + out : r;
	}

	std::unique_ptr<MoverLevel> room;
};

}

// A new sound is bound to the lump of its name with the prefix DS, or without, the games whose
// sound lumps carry the prefix trying it first. Ahead of the map tests, so that its suite runs
// before the one that uses up the sounds scripts may add.
TEST(QsSoundNames, NewSoundsTakeTheLumpTheirGameLooksForFirst)
{
	TempFile wad(BuildWad({ { "DSQSA", "a" }, { "QSB", "b" }, { "QSC", "c" }, { "DSQSC", "c" }, { "QSD", "d" },
		{ "DSQSD", "d" }, { "DSQSE", "e" } }));
	TArray<FString> names;
	names.Push(wad.c_str());
	CaptureConsole([&] { Wads.InitMultipleFiles(names); });
	if (S_sfx.Size() == 0)
	{
		S_AddSound("{ no sound }", "DSEMPTY");
	}
	const uint32_t savedGame = gameinfo.gametype;
	// Each row: the game, a name no sound has yet, and the lump its sound is bound to.
	struct Case { uint32_t game; const char *name; const char *lump; };
	static const Case cases[] = {
		{ GAME_Tolm, "qsa", "DSQSA" },
		{ GAME_Tolm, "qsb", "QSB" },
		{ GAME_Kestel, "qsc", "DSQSC" },
		{ GAME_Plim, "dsqsc", "DSQSC" },
		{ GAME_Umbrane, "qsd", "QSD" },
		{ GAME_Sorvu, "qse", "DSQSE" },
		{ GAME_Plim, "qsnone", nullptr },
	};
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.game;
		int id = T_FindSound(c.name);
		ASSERT_GT(id, 0) << c.name;
		EXPECT_EQ(S_FindSound(c.name), id) << c.name;
		EXPECT_EQ(S_sfx[id].LumpNum, c.lump != nullptr ? Wads.CheckNumForName(c.lump, ns_sounds) : -1) << c.name;
	}
	gameinfo.gametype = savedGame;
}

TEST_F(QsMapBuiltins, SectorHeightsTexturesAndLight)
{
	Check({
		{ "floorheight(5)", "int:16" },
		{ "ceilingheight(5)", "int:120" },
		{ "ceilheight(-3)", "int:128" },
		{ "floorheight(7)", "int:-8" },
		{ "floorheight(9)", "error:sector not found with tagnum 9" },
		{ "floorheight()", "error:Insufficient parameters for 'floorheight'" },
		// An instant move of every sector of the tag.
		{ "floorheight(5, 32)", "int:1" },
		{ "floorheight(-2)", "int:32" },
		{ "ceilingheight(5, 100.5)", "int:1" },
		{ "ceilingheight(5)", "int:100" },
		{ "floortexture(5)", "string:FLOOR0" },
		{ "floortext(5, \"FLOOR1\")", "string:FLOOR1" },
		{ "floortexture(-2)", "string:FLOOR1" },
		{ "ceiltext(5)", "string:CEIL0" },
		{ "ceilingtexture(-2, \"FLOOR2\")", "string:FLOOR2" },
		{ "floortexture(-9)", "error:sector not found with tagnum -9" },
		{ "lightlevel(5)", "int:100" },
		{ "lightlevel(5, 200)", "int:200" },
		{ "lightlevel(-2)", "int:200" },
		{ "lightlevel(9, 50)", "int:0" },
		{ "setcorona(1)", "error:incorrect arguments to function" },
		{ "setcorona(1, 2, 3)", "int:0" },
		{ "colormap(1)", "int:0" },
		{ "sectortype()", "int:0" },
		{ "changetag(1, 2)", "int:0" },
	});
	EXPECT_EQ(MoverLevel::Floor(1), 32);
	EXPECT_EQ(MoverLevel::Floor(2), 32);
	EXPECT_EQ(MoverLevel::Ceiling(2), 100.5);
	EXPECT_EQ(sectors[2].lightlevel, 200);
	// The instant changers leave no mover behind.
	EXPECT_EQ(sectors[1].floordata, nullptr);
	EXPECT_EQ(sectors[1].ceilingdata, nullptr);
}

TEST_F(QsMapBuiltins, InstantHeightLeavesAMovingFloorAlone)
{
	Eval("movefloor(-1, 64)");
	ASSERT_NE(sectors[1].floordata, nullptr);
	EXPECT_EQ(Eval("floorheight(-1, 100)"), "int:1");
	EXPECT_EQ(MoverLevel::Floor(1), 16);
}

// A body that would not fit turns the instant move back; the result says the plane did not arrive.
TEST_F(QsMapBuiltins, InstantHeightReportsAMoveTheBodyRefused)
{
	AActor *body = room->PlaceBody(0);
	ASSERT_NE(body, nullptr);
	static const struct { const char *expr; double floor, ceiling; } cases[] = {
		{ "floorheight(-0, 100)", 0, 128 },
		{ "floorheight(-0, 100, 1)", 0, 128 },
		{ "ceilingheight(-0, 20)", 0, 128 },
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(Eval(c.expr), "int:0") << "for \"" << c.expr << "\"";
		EXPECT_EQ(MoverLevel::Floor(0), c.floor) << "for \"" << c.expr << "\"";
		EXPECT_EQ(MoverLevel::Ceiling(0), c.ceiling) << "for \"" << c.expr << "\"";
	}
	// Room enough: the plane moves and the result is 1.
	EXPECT_EQ(Eval("floorheight(-0, 40)"), "int:1");
	EXPECT_EQ(MoverLevel::Floor(0), 40);
}

TEST_F(QsMapBuiltins, MoversCarryPlanesOverTime)
{
	Eval("movefloor(5, 64, 8)");
	Eval("moveceiling(7, 64, 4)");
	ASSERT_NE(sectors[1].floordata, nullptr);
	ASSERT_NE(sectors[3].ceilingdata, nullptr);
	// A second mover on a busy plane is not made.
	Eval("movefloor(5, 0)");
	room->RunTics(3);
	EXPECT_EQ(MoverLevel::Floor(1), 40);
	EXPECT_EQ(MoverLevel::Ceiling(3), 116);
	room->RunTics(20);
	EXPECT_EQ(MoverLevel::Floor(1), 64);
	EXPECT_EQ(MoverLevel::Floor(2), 64);
	EXPECT_EQ(MoverLevel::Ceiling(3), 64);
	EXPECT_EQ(sectors[1].floordata, nullptr);
	EXPECT_EQ(sectors[3].ceilingdata, nullptr);
	// Faster than the distance: there in one tic.
	Eval("movefloor(-0, -40, 100)");
	room->RunTics(1);
	EXPECT_EQ(MoverLevel::Floor(0), -40);
}

// A negative speed is taken by its size: the plane still goes to its destination and the mover ends.
TEST_F(QsMapBuiltins, MoversWithANegativeSpeedStillArrive)
{
	Eval("movefloor(-0, 40, -8)");
	Eval("moveceiling(-0, 100, -4)");
	room->RunTics(10);
	EXPECT_EQ(MoverLevel::Floor(0), 40);
	EXPECT_EQ(MoverLevel::Ceiling(0), 100);
	EXPECT_EQ(sectors[0].floordata, nullptr);
	EXPECT_EQ(sectors[0].ceilingdata, nullptr);
}

TEST_F(QsMapBuiltins, FadeLightStepsTowardItsLevel)
{
	// 300 is cut to 8 bits: 44. A negative tag names no sector here.
	Eval("fadelight(5, 300, 20)");
	Eval("fadelight(-3, 0, 20)");
	EXPECT_EQ(sectors[3].lightingdata, nullptr);
	ASSERT_NE(sectors[1].lightingdata, nullptr);
	room->RunTics(1);
	EXPECT_EQ(sectors[1].lightlevel, 80);
	// A second fade on the same sector does nothing.
	Eval("fadelight(5, 255, 100)");
	room->RunTics(3);
	EXPECT_EQ(sectors[1].lightlevel, 44);
	EXPECT_EQ(sectors[2].lightlevel, 44);
	EXPECT_EQ(sectors[1].lightingdata, nullptr);
}

TEST_F(QsMapBuiltins, DoorsOpenAndClose)
{
	Eval("opendoor(0)");
	EXPECT_EQ(sectors[0].ceilingdata, nullptr);
	// Speed 500 is held to 127: 254 units a tic. The door opens to 4 below its lowest neighbouring
	// ceiling (room 2's 120).
	Eval("closedoor(7, 500)");
	room->RunTics(2);
	EXPECT_EQ(MoverLevel::Ceiling(3), -8);
	Eval("opendoor(7, 100, 500)");
	room->RunTics(2);
	EXPECT_EQ(MoverLevel::Ceiling(3), 116);
	// It waits 35 tics, then closes again.
	room->RunTics(40);
	EXPECT_EQ(MoverLevel::Ceiling(3), -8);
}

// A wait below 0 (given or by overflow of the tic count) is no wait: the door opens and stays open,
// leaving the sector's ceiling free, instead of waiting for good.
TEST_F(QsMapBuiltins, ADoorWithANegativeWaitStaysOpen)
{
	static const char *const cases[] = { "opendoor(7, -100, 500)", "opendoor(7, -2147483648, 500)" };
	for (const char *expr : cases)
	{
		Eval("closedoor(7, 500)");
		room->RunTics(2);
		Eval(expr);
		room->RunTics(2);
		EXPECT_EQ(MoverLevel::Ceiling(3), 116) << "for \"" << expr << "\"";
		EXPECT_EQ(sectors[3].ceilingdata, nullptr) << "for \"" << expr << "\"";
	}
	// A long wait does not wrap into a negative one: 10^8 hundredths are 35 million tics.
	Eval("closedoor(7, 500)");
	room->RunTics(2);
	Eval("opendoor(7, 100000000, 500)");
	room->RunTics(40);
	EXPECT_EQ(MoverLevel::Ceiling(3), 116);
	ASSERT_NE(sectors[3].ceilingdata, nullptr);
	EXPECT_GT(static_cast<DDoor *>(sectors[3].ceilingdata.Get())->m_Countdown, 35000000 - 40);
}

TEST_F(QsMapBuiltins, ObjectQueriesAndChanges)
{
	AActor *body = room->PlaceBody(0);
	ASSERT_NE(body, nullptr);
	static const ExprCase cases[] = {
		{ "fixed r = objx();", "fixed:64" },
		{ "fixed r = objy(trigger);", "fixed:64" },
		{ "fixed r = objz();", "fixed:0" },
		{ "int r = objhealth();", "int:100" },
		{ "int r = objdead();", "int:0" },
		{ "int r = objtype();", "int:-1" },
		{ "int r = objsector();", "int:0" },
		{ "fixed r = objradius(trigger);", "fixed:16" },
		{ "fixed r = objheight(trigger);", "fixed:56" },
		{ "fixed r = objmomx(trigger, 2.5);", "fixed:2.5" },
		{ "fixed r = objmomz(trigger);", "fixed:0" },
		{ "int r = reactiontime(trigger, 100);", "int:35" },
		{ "int r = objreactiontime(trigger);", "int:35" },
		{ "int r = testlocation();", "int:1" },
		{ "setobjposition(trigger, 448, 70); int r = objsector();", "int:7" },
		{ "fixed r = objx();", "fixed:448" },
		{ "fixed r = objy();", "fixed:70" },
		{ "int r = player();", "int:-1" },
		{ "int r = isplayerobj();", "int:0" },
		{ "int r = isobjplayer(trigger);", "int:0" },
		{ "fixed r = objx(mobjvalue(-1));", "fixed:0" },
		{ "fixed r = objradius();", "printed:Script -1, line 0: Insufficient parameters for 'objradius'\n\n" },
		{ "mobj r = playerobj();", "printed:Script -1, line 0: script not started by player\n\n" },
		{ "string r = playername(3);", "printed:Script -1, line 0: script not started by player\n\n" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(RunWith(c.expr, body), c.value) << "for \"" << c.expr << "\"";
	}
	body->velx = body->vely = 0;
	body->angle = ANGLE_90;
	EXPECT_EQ(RunWith("fixed r = objangle();", body), "fixed:90");
	RunWith("pushthing(trigger, 90, 3);", body);
	EXPECT_EQ(body->velx, 0);
	EXPECT_EQ(body->vely, 3 * FRACUNIT);
	body->health = 0;
	EXPECT_EQ(RunWith("int r = objdead();", body), "int:1");
}

TEST_F(QsMapBuiltins, ThingTypesByNumberAndName)
{
	svalue_t v;
	v.SetString("Body");
	EXPECT_EQ(T_GetMobjType(v), PClass::FindClass("Body"));
	v.SetObject(nullptr);
	EXPECT_EQ(T_GetMobjType(v), nullptr);
	static const ExprCase errors[] = {
		{ "139", "unknown object type: 139\n" },
		{ "-1", "unknown object type: -1\n" },
		{ "\"NoSuchThing\"", "unknown object type: NoSuchThing\n" },
	};
	for (const ExprCase &c : errors)
	{
		svalue_t arg;
		if (c.expr[0] == '"')
		{
			std::string name(c.expr + 1, strlen(c.expr) - 2);
			arg.SetString(name.c_str());
		}
		else
		{
			arg.SetInt(atoi(c.expr));
		}
		try
		{
			T_GetMobjType(arg);
			ADD_FAILURE() << "no error for " << c.expr;
		}
		catch (CQsError &err)
		{
			EXPECT_STREQ(err.message, c.value);
		}
	}
}

TEST_F(QsMapBuiltins, LinesByNumberAndFlag)
{
	int flags = lines[0].flags;
	Check({
		{ "lineflag(0, 15, 1)", "int:32768" },
		{ "lineflag(0, 15)", "int:32768" },
		{ "lineflag(0, 15, 0)", "int:0" },
		{ "lineflag(0, 0, 1)", "int:1" },
		{ "lineflag(-1, 0)", "error:LineFlag: Invalid line number." },
		{ "lineflag(100000, 0)", "error:LineFlag: Invalid line number." },
		{ "lineflag(0, 9)", "error:LineFlag: Invalid flag number." },
		{ "lineflag(0, -1)", "error:LineFlag: Invalid flag number." },
		{ "lineflag(0)", "error:Insufficient parameters for 'lineflag'" },
		{ "ls()", "error:Insufficient parameters for 'ls'" },
		{ "ls(300, 1)", "int:0" },
		{ "wallglow(1, 2)", "int:0" },
	});
	lines[0].flags = flags;
}

TEST_F(QsMapBuiltins, SpecialsByNumberRunWithTheirArguments)
{
	// Floor_LowerByValue (tag 5, speed 64, 16 units).
	Eval("ls(20, 5, 64, 16)");
	room->RunTics(2);
	EXPECT_EQ(MoverLevel::Floor(1), 0);
}

TEST_F(QsMapBuiltins, SpecialsByNameRunForTheTrigger)
{
	// Floor_LowerByValue by name: its arguments in their order, the special's result returned.
	EXPECT_EQ(Eval("Floor_LowerByValue(5, 64, 16)"), "int:1");
	room->RunTics(2);
	EXPECT_EQ(MoverLevel::Floor(1), 0);
	EXPECT_EQ(MoverLevel::Floor(2), 0);
	// HealThing heals its activator, which is the trigger of the running script.
	AActor *body = room->PlaceBody(0);
	body->health = 40;
	EXPECT_EQ(RunWith("int r = HealThing(25);", body), "int:1");
	EXPECT_EQ(body->health, 65);
	EXPECT_EQ(RunWith("int r = HealThing(25);", nullptr), "int:0");
}

TEST_F(QsMapBuiltins, NewSoundNamesBecomeSounds)
{
	// The table starts with its "no sound" entry, as the sound definitions make it.
	if (S_sfx.Size() == 0)
	{
		S_AddSound("{ no sound }", "DSEMPTY");
	}
	int id = T_FindSound("qsfresh");
	EXPECT_GT(id, 0);
	EXPECT_EQ(S_FindSound("qsfresh"), id);
	EXPECT_EQ(T_FindSound("qsfresh"), id);
	// Playing from nothing, an absent object or an empty tag does nothing harmful.
	Check({
		{ "startsound(mobjvalue(-1), \"qsfresh\")", "int:0" },
		{ "startsectorsound(9, \"qsfresh\")", "int:0" },
		{ "ambientsound(\"qsfresh\")", "int:0" },
		{ "startambiantsound(\"qsfresh\")", "int:0" },
		{ "startsound(1)", "error:Insufficient parameters for 'startsound'" },
	});
}

TEST_F(QsMapBuiltins, SpawnRemoveAndCount)
{
	AActor *body = room->PlaceBody(0);
	ASSERT_NE(body, nullptr);
	static const ExprCase cases[] = {
		{ "mobj m = spawn(\"Body\", 192, 64, 90); fixed r = objangle(m);", "fixed:90" },
		// Relative to the floor under the point: room 1's floor is 16.
		{ "mobj m = spawn(\"Body\", 192, 40, 0, 32, 1); fixed r = objz(m);", "fixed:48" },
		{ "mobj m = spawn(\"Body\", 320, 64, 0, 8); fixed r = objz(m);", "fixed:8" },
		{ "int r = thingcount(\"Body\");", "int:4" },
		{ "removeobj(spawn(\"Body\", 448, 64)); int r = thingcount(\"Body\", 1);", "int:4" },
		{ "int r = spawnexplosion(\"Body\", 448, 64);", "int:0" },
		{ "mobj r = spawn(139, 0, 0);", "printed:Script -1, line 0: unknown object type: 139\n\n" },
		{ "mobj r = spawn(\"Body\", 1);", "printed:Script -1, line 0: Insufficient parameters for 'spawn'\n\n" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(RunWith(c.expr, body), c.value) << "for \"" << c.expr << "\"";
	}
}

// A shot from the trigger (a negative source) at a height, along the trigger's angle at the shot's
// own speed, owned by the trigger; without a source or a class nothing is made.
TEST_F(QsMapBuiltins, ShotsFlyFromTheirSource)
{
	AActor *body = room->PlaceBody(0);
	ASSERT_NE(body, nullptr);
	body->angle = 0;
	static const ExprCase cases[] = {
		{ "mobj m = spawnshot2(\"Rocket\", -1, 8); fixed r = objz(m) - objz(trigger);", "fixed:8" },
		{ "mobj m = spawnshot2(\"Rocket\", trigger); fixed r = objmomx(m);", "fixed:20" },
		{ "mobj m = spawnshot2(\"Rocket\", -1); int r = objtarget(m) == trigger;", "int:1" },
		{ "int r = spawnshot2(\"NoSuchShot\", -1) == mobjvalue(-1);", "printed:Script -1, line 0: unknown object type: NoSuchShot\n\n" },
		{ "int r = spawnshot2(\"Rocket\");", "printed:Script -1, line 0: Insufficient parameters for 'spawnshot2'\n\n" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(RunWith(c.expr, body), c.value) << "for \"" << c.expr << "\"";
	}
}

TEST_F(QsMapBuiltins, SpawnIntoAnotherSolidFailsWithTheThinker)
{
	AActor *body = room->PlaceBody(0);
	ASSERT_NE(body, nullptr);
	// Without a script thinker nothing checks the place; with one the overlap is refused.
	EXPECT_EQ(RunWith("int r = spawn(\"Body\", 64, 64) != mobjvalue(-1);", body), "int:1");
	DQuindleThinker *th = new DQuindleThinker;
	EXPECT_EQ(RunWith("int r = spawn(\"Body\", 64, 64) == mobjvalue(-1);", body), "int:1");
	th->noCheckPosition = true;
	EXPECT_EQ(RunWith("int r = spawn(\"Body\", 64, 64) != mobjvalue(-1);", body), "int:1");
	EXPECT_EQ(RunWith("int r = mapthings(); r = r + mapthingnumexist(0);", body), "int:0");
	th->Destroy();
}

TEST_F(QsMapBuiltins, DamageHealKillAndFlags)
{
	AActor *body = room->PlaceBody(0);
	AActor *other = room->PlaceBody(1);
	ASSERT_NE(body, nullptr);
	ASSERT_NE(other, nullptr);
	static const ExprCase cases[] = {
		{ "damageobj(trigger, 30); int r = objhealth();", "int:70" },
		{ "damageobj(5); int r = objhealth();", "int:65" },
		{ "healobj(); int r = objhealth();", "int:100" },
		{ "healobj(trigger, 5); int r = objhealth();", "int:105" },
		{ "healobj(trigger, 5, 6);", "printed:Script -1, line 0: invalid number of arguments for objheal\n" },
		{ "int r = objflag(1);", "int:1" },
		{ "int r = objflag(trigger, 2);", "int:1" },
		{ "int r = objflag(trigger, 26, 1);", "int:0" },
		{ "int r = objflag(trigger, 9, 1);", "int:1" },
		{ "int r = objflag(trigger, 9, 0);", "int:0" },
		{ "int r = objflag(mobjvalue(-1), 1);", "int:0" },
		// Without a see state the target stays as it was.
		{ "mobj t = objtarget(trigger, trigger); int r = t == mobjvalue(-1);", "int:1" },
		{ "int r = objstate(trigger, 0);", "printed:Script -1, line 0: objstate: invalid state\n" },
		{ "int r = objstate(9);", "printed:Script -1, line 0: objstate: invalid state\n" },
		// Without an object nothing happens, whatever the state number; three arguments name none.
		{ "int r = objstate(mobjvalue(-1), 9);", "int:0" },
		{ "int r = objstate(trigger, 5, 1);", "int:0" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(RunWith(c.expr, body), c.value) << "for \"" << c.expr << "\"";
	}
	// Invulnerable and dormant are cleared before the kill.
	body->flags2 |= MF2_INVULNERABLE | MF2_DORMANT;
	RunWith("kill();", body);
	EXPECT_LE(body->health, 0);
	EXPECT_FALSE(body->flags2 & (MF2_INVULNERABLE | MF2_DORMANT));
	// A class without a Raise state stays dead.
	RunWith("resurrect(trigger);", body);
	EXPECT_LE(body->health, 0);
	// Only monsters in sectors of the tag die.
	other->flags3 |= MF3_ISMONSTER;
	RunWith("killinsector(7);", body);
	EXPECT_EQ(other->health, 100);
	RunWith("killinsector(5);", body);
	EXPECT_LE(other->health, 0);
	// No destination of that tag: the object stays.
	RunWith("teleport(5); silentteleport(trigger, 7);", body);
	EXPECT_EQ(body->x, 64 * FRACUNIT);
}

// A player's own body stays in the world whatever a script does to it: the player slot holds it
// by a plain pointer, so destroying it would leave the slot pointing at freed memory.
TEST_F(QsMapBuiltins, APlayersBodyIsNeverRemoved)
{
	ResetPlayerSlots();
	AActor *pawn = PutPlayerBody(0, "PlayerBody", 64, 64, 100);
	ASSERT_NE(pawn, nullptr);
	bool wasInGame = playeringame[0];
	playeringame[0] = true;
	// The player's class has no "Raise" state, which would take any other object away.
	ASSERT_EQ(pawn->FindState(NAME_Raise), nullptr);
	static const ExprCase cases[] = {
		{ "removeobj(playerobj(0)); int r = isplayerobj(playerobj(0));", "int:1" },
		{ "int r = objstate(playerobj(0), 6);", "int:1" },
		{ "int r = objstate(6);", "int:1" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(RunWith(c.expr, pawn), c.value) << "for \"" << c.expr << "\"";
		EXPECT_FALSE(pawn->ObjectFlags & OF_EuthanizeMe) << "for \"" << c.expr << "\"";
		EXPECT_EQ(players[0].mo, pawn) << "for \"" << c.expr << "\"";
	}
	// Any other object without the state is still lost, and removeobj still removes.
	AActor *body = room->PlaceBody(1);
	ASSERT_NE(body, nullptr);
	EXPECT_EQ(RunWith("int r = objstate(6);", body), "int:0");
	EXPECT_EQ(RunWith("removeobj(spawn(\"Body\", 448, 64)); int r = thingcount(\"Body\");", pawn), "int:0");
	playeringame[0] = wasInGame;
	ResetPlayerSlots();
}

TEST_F(QsMapBuiltins, PlayersKeysAmmoAndInventory)
{
	ResetPlayerSlots();
	AActor *pawn = PutPlayerBody(0, "PlayerBody", 64, 64, 100);
	ASSERT_NE(pawn, nullptr);
	bool wasInGame = playeringame[0];
	playeringame[0] = true;
	static const ExprCase cases[] = {
		{ "int r = playeringame(0) + playeringame(1) * 10 + playeringame(8) * 100;", "int:1" },
		{ "int r = player();", "int:0" },
		{ "int r = isplayerobj(playerobj(0));", "int:1" },
		{ "int r = playerobj() == trigger;", "int:1" },
		{ "string r = playername();", "string:Player" },
		{ "int r = playeraddfrag(0);", "int:1" },
		{ "int r = playeraddfrag(0, 0); r = r * 10 + playeraddfrag(0, 0);", "int:12" },
		{ "int r = playeraddfrag(0, 3);", "int:0" },
		{ "int r = playerkeys(0, 2);", "int:0" },
		{ "playerkeys(0, 2, 1); int r = playerkeys(0, 2);", "int:1" },
		{ "playerkeys(0, 2, 0); int r = playerkeys(0, 2);", "int:0" },
		{ "int r = playerkeys(0, 6);", "printed:Script -1, line 0: key number out of range: 6\n\n" },
		{ "int r = checkinventory(0, \"Health\");", "int:100" },
		{ "int r = checkinventory(5, \"Health\");", "int:0" },
		// Ammunition not held yet is given within its maximum; held ammunition may be set above it,
		// and a negative amount sets 0.
		{ "int r = playerammo(0, 0, 500);", "int:200" },
		{ "int r = playerammo(0, 0, 500);", "int:500" },
		{ "int r = playerammo(0, \"Clip\", -5);", "int:0" },
		{ "int r = playerammo(0, 4);", "printed:Script -1, line 0: ammo number out of range: 4\n" },
		{ "int r = playerammo(0, \"Fist\");", "printed:Script -1, line 0: unknown ammo type : Fist\n" },
		{ "int r = maxplayerammo(0, 1);", "int:50" },
		{ "int r = maxplayerammo(0, 1, 70);", "int:70" },
		{ "giveinventory(0, \"Shell\", 12); int r = checkinventory(0, \"Shell\");", "int:12" },
		{ "giveinventory(0, \"Shell\", 0); int r = checkinventory(0, \"Shell\");", "int:12" },
		// Ammunition stays held, empty.
		{ "takeinventory(0, \"Shell\"); int r = checkinventory(0, \"Shell\");", "int:0" },
		{ "giveinventory(0, \"NoSuchItem\");", "printed:Unknown inventory item: NoSuchItem\n" },
		{ "int r = playerweapon(0, 2);", "int:0" },
		{ "int r = playerweapon(0, 2, 1); r = r + playerweapon(0, 2);", "int:2" },
		{ "int r = playerweapon(0, 2, 0); r = r + playerweapon(0, 2);", "int:0" },
		{ "int r = playerweapon(0, 9);", "printed:Script -1, line 0: weapon number out of range: 9\n\n" },
		{ "int r = playerselwep(0);", "int:0" },
		{ "int r = setweapon(0, \"NoSuchWeapon\");", "int:0" },
		// Classes that are no weapon, held or not, an engine object class among them.
		{ "int r = setweapon(0, \"Thinker\");", "int:0" },
		{ "int r = setweapon(0, \"Clip\");", "int:0" },
		{ "int r = skincolor(0, 1);", "int:0" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(RunWith(c.expr, pawn), c.value) << "for \"" << c.expr << "\"";
	}
	EXPECT_EQ(players[0].fragCount, 1);
	EXPECT_EQ(players[0].frags[0], 2);
	AInventory *shells = pawn->FindInventory(PClass::FindClass("Shell"));
	ASSERT_NE(shells, nullptr);
	EXPECT_EQ(static_cast<AAmmo *>(shells)->MaxAmount, 70);
	// No backpack: the backpack maximum is the maximum itself.
	EXPECT_EQ(static_cast<AAmmo *>(shells)->BackpackMaxAmount, 70);
	// A player in the game without a body (waiting to be reborn) is given nothing, and no script
	// reaches through the missing body.
	players[0].mo = nullptr;
	EXPECT_EQ(RunWith("playerkeys(0, 2, 1); int r = playerkeys(0, 2);", pawn), "int:0");
	EXPECT_EQ(RunWith("giveinventory(0, \"Shell\", 5); int r = checkinventory(0, \"Shell\");", pawn), "int:0");
	players[0].mo = static_cast<APlayerPawn *>(pawn);
	playeringame[0] = wasInGame;
	ResetPlayerSlots();
}

// Armour given by amount, items taken away, frags against another player, the backpack maximum, and
// weapons given or taken without upsetting the player's weapon change.
TEST_F(QsMapBuiltins, PlayersArmourWeaponsAndBackpack)
{
	ResetPlayerSlots();
	AActor *pawn = PutPlayerBody(0, "PlayerBody", 64, 64, 100);
	AActor *other = PutPlayerBody(1, "PlayerBody", 192, 64, 100);
	ASSERT_NE(pawn, nullptr);
	ASSERT_NE(other, nullptr);
	bool wasInGame[2] = { playeringame[0], playeringame[1] };
	playeringame[0] = playeringame[1] = true;
	static const ExprCase cases[] = {
		{ "giveinventory(0, \"GreenArmor\", 2); int r = checkinventory(0, \"Armor\");", "int:200" },
		{ "giveinventory(0, \"Clip\", 0); int r = checkinventory(0, \"Clip\");", "int:0" },
		{ "playerkeys(0, 0, 1); takeinventory(0, \"BlueCard\"); int r = checkinventory(0, \"BlueCard\");", "int:0" },
		{ "int r = playeraddfrag(0, 1); r = r * 10 + playeraddfrag(0, 1);", "int:12" },
		{ "giveinventory(0, \"Backpack\"); int r = maxplayerammo(0, 0, 300);", "int:300" },
		{ "int r = playerweapon(0, 1, 1) + playerweapon(0, 2, 1) * 10;", "int:11" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(RunWith(c.expr, pawn), c.value) << "for \"" << c.expr << "\"";
	}
	EXPECT_EQ(players[0].fragCount, 0);
	EXPECT_EQ(players[0].frags[1], 2);
	AInventory *clips = pawn->FindInventory(PClass::FindClass("Clip"));
	ASSERT_NE(clips, nullptr);
	EXPECT_EQ(static_cast<AAmmo *>(clips)->BackpackMaxAmount, 600);
	// A given weapon leaves the pending change as it was.
	players[0].nextWeapon = WP_NOCHANGE;
	EXPECT_EQ(RunWith("int r = playerweapon(0, 3, 1);", pawn), "int:1");
	EXPECT_EQ(players[0].nextWeapon, WP_NOCHANGE);
	// Taking the ready weapon raises another one.
	AInventory *shotgun = pawn->FindInventory(PClass::FindClass("Shotgun"));
	ASSERT_NE(shotgun, nullptr);
	players[0].heldWeapon = static_cast<AWeapon *>(shotgun);
	EXPECT_EQ(RunWith("int r = playerweapon(0, 2, 0) + playerweapon(0, 2);", pawn), "int:0");
	ASSERT_NE(players[0].heldWeapon, nullptr);
	EXPECT_NE(players[0].heldWeapon->GetClass(), PClass::FindClass("Shotgun"));
	playeringame[0] = wasInGame[0];
	playeringame[1] = wasInGame[1];
	ResetPlayerSlots();
}

namespace
{

// Two rooms; the one-sided west wall (line 0) and the shared line (line 3) carry the id 9.
MapBuilder TaggedLines()
{
	MapBuilder map = RoomGrid(2, 1, 128);
	map.Lines[0].tag = 9;
	map.Lines[3].tag = 9;
	map.Sectors[1].tag = 4;
	map.Sectors[1].floor = 32;
	return map;
}

}

TEST(QsLineBuiltins, BlockingTexturesAndTriggers)
{
	InitScripts();
	// The engine's own translator, for the classic line types; its tables stay when the level's
	// archive replaces the translator's.
	TempDir dir;
	std::vector<ArchiveEntry> xlat = TranslatorResources(ResourcesPath());
	std::stable_partition(xlat.begin(), xlat.end(), [](const ArchiveEntry &e) { return e.name == "xlat/tolm_base.txt"; });
	ASSERT_EQ(LoadTestTranslator(dir, xlat), "");
	MoverLevel room(ResourcesPath(), TaggedLines());
	ASSERT_TRUE(room.ok) << room.error;
	ASSERT_NE(lines[3].sidedef[1], nullptr);
	lines[3].flags |= ML_BLOCKING;
	Eval("setlineblocking(9, 2)");
	EXPECT_EQ(lines[3].flags & (ML_BLOCKING | ML_BLOCKEVERYTHING), uint32_t(ML_BLOCKEVERYTHING));
	Eval("setlineblocking(9, 3)");
	EXPECT_EQ(lines[3].flags & (ML_BLOCKING | ML_BLOCKEVERYTHING), uint32_t(ML_BLOCKEVERYTHING));
	Eval("setlineblocking(9, 1)");
	EXPECT_EQ(lines[0].flags & (ML_BLOCKING | ML_BLOCKEVERYTHING), uint32_t(ML_BLOCKING));
	Eval("setlinemnblock(9, 1)");
	EXPECT_TRUE(lines[3].flags & ML_BLOCKMONSTERS);
	Eval("setlinemnblock(9, 0)");
	EXPECT_FALSE(lines[3].flags & ML_BLOCKMONSTERS);

	FTextureID floor1 = TexMan.CheckForTexture("FLOOR1", TEXUSE_Any);
	FTextureID floor2 = TexMan.CheckForTexture("FLOOR2", TEXUSE_Any);
	ASSERT_TRUE(floor1.isValid());
	// The number form: a mask of parts on the front (0) or back side; lines without the side are passed.
	Eval("setlinetexture(9, \"FLOOR2\", 1, 7)");
	for (int part = 0; part < 3; part++)
	{
		EXPECT_EQ(lines[3].sidedef[1]->GetTexture(part), floor2) << part;
	}
	// The string form: position 1 is the bottom, 3 the top.
	Eval("setlinetexture(9, 0, 1, \"FLOOR1\")");
	EXPECT_EQ(lines[0].sidedef[0]->GetTexture(side_t::bottom), floor1);
	EXPECT_EQ(lines[3].sidedef[0]->GetTexture(side_t::bottom), floor1);
	Eval("setlinetexture(9, 1, 3, \"FLOOR1\")");
	EXPECT_EQ(lines[3].sidedef[1]->GetTexture(side_t::top), floor1);
	EXPECT_EQ(Eval("setlinetexture(9, 2, 1, \"FLOOR1\")"), "error:invalid side number for texture change");
	EXPECT_EQ(Eval("setlinetexture(9, 0, 4, \"FLOOR1\")"), "error:invalid position for texture change");
	EXPECT_EQ(Eval("setlinetexture(9, 0, 4)"), "error:Insufficient parameters for 'setlinetexture'");

	Eval("setcolor(-1, 16711680)");
	ASSERT_NE(sectors[1].ColorMap, nullptr);
	EXPECT_EQ(uint32_t(sectors[1].ColorMap->Color) & 0xFFFFFF, 0xFF0000u);
	Eval("setcolor(-1, 0, 255, 300)");
	EXPECT_EQ(uint32_t(sectors[1].ColorMap->Color) & 0xFFFFFF, 0x00FF2Cu);

	// A classic line type given to the line keeps its blocking and sidedness.
	uint32_t kept = lines[3].flags & ~0x803E00u;
	Eval("setlinetrigger(9, 1)");
	EXPECT_NE(lines[3].special, 0);
	EXPECT_EQ(lines[3].flags & ~0x803E00u, kept);

	// A classic line type run at once: 23 lowers the floors of its tag to the lowest neighbour.
	Eval("linetrigger(23, 4)");
	room.RunTics(40);
	EXPECT_EQ(MoverLevel::Floor(1), 0);
	EXPECT_EQ(Eval("linetrigger()"), "error:Insufficient parameters for 'linetrigger'");
}

TEST_F(QsMapBuiltins, PointsAngleAndDistance)
{
	Check({
		{ "pointtoangle(0, 0, 10, 0)", "fixed:0" },
		{ "pointtoangle(0, 0, 0, 10)", "fixed:90" },
		{ "pointtoangle(0, 0, -10, 0)", "fixed:180" },
		{ "pointtodist(0, 0, 3, 4)", "fixed:5" },
		{ "pointtodist(1.5, 0, 0, 0)", "fixed:1.5" },
		{ "pointtodist(0, 0, 3)", "error:Insufficient parameters for 'pointtodist'" },
	});
}

TEST_F(QsMapBuiltins, ConsoleCommandsAreEmulated)
{
	ResetPlayerSlots();
	AActor *pawn = PutPlayerBody(0, "PlayerBody", 64, 64, 100);
	ASSERT_NE(pawn, nullptr);
	int savedFlags = dmflags;
	struct Case { const char *command; float gravity; } cases[] = {
		{ "gravity 0.5; viewheight 32", 400 },
		{ "gr_fogcolor 808080; gravity 1", 800 },
		// Unknown commands are passed over with their arguments; GIMME stops at its ";".
		{ "nosuchcommand 5 6; gravity 2", 1600 },
		{ "GIMME nothing at all; gravity 3", 2400 },
		{ "ALLOWJUMP 0", 2400 },
	};
	for (const Case &c : cases)
	{
		std::string text = std::string("runcommand(\"") + c.command + "\");";
		EXPECT_EQ(RunText(text), "") << c.command;
		EXPECT_FLOAT_EQ(level.gravity, c.gravity) << c.command;
	}
	EXPECT_EQ(pawn->player->viewHeight, 32 * FRACUNIT);
	EXPECT_EQ(static_cast<APlayerPawn *>(pawn)->ViewHeight, 32 * FRACUNIT);
	EXPECT_EQ(level.fadeto, 0x808080u);
	// Nine digits saturate; they do not wrap round to black.
	RunText("runcommand(\"gr_fogcolor 100000000\");");
	EXPECT_EQ(level.fadeto, 0xffffffffu);
	EXPECT_TRUE(dmflags & DF_NO_JUMP);
	RunText("runcommand(\"ALLOWJUMP \", 1);");
	EXPECT_FALSE(dmflags & DF_NO_JUMP);
	// A missing number is the tokenizer's error, which ends the run.
	std::string out = RunText("runcommand(\"gravity\"); print(\"not reached\");");
	EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
	EXPECT_NE(out.find("RUNCMD"), std::string::npos) << out;
	// The map command changes the level with its options; nothing after it runs as a command.
	RunText("runcommand(\"map MAP07XYZ -skill 2 -monsters 0 ; gravity 5\");");
	EXPECT_STREQ(nextlevel.GetChars(), "MAP07XYZ");
	// Skill 2 is the second defined skill, held within the skills there are.
	EXPECT_EQ(NextSkill, std::max(0, std::min(1, int(AllSkills.Size()) - 1)));
	EXPECT_EQ(gameaction, ga_completed);
	EXPECT_FLOAT_EQ(level.gravity, 2400);
	// The players lose their inventory and health unless told otherwise; "-monsters" decides
	// whether monsters come.
	EXPECT_EQ(changeflags, CHANGELEVEL_RESETINVENTORY | CHANGELEVEL_RESETHEALTH | CHANGELEVEL_NOMONSTERS);
	gameaction = ga_nothing;
	RunText("runcommand(\"map MAP07XYZ -noresetplayers -monsters 1\");");
	EXPECT_EQ(gameaction, ga_completed);
	EXPECT_EQ(changeflags, 0);
	gameaction = ga_nothing;
	NextSkill = -1;
	dmflags = savedFlags;
	ResetPlayerSlots();
}

// GIMME hands each word to the console's give command under the name of the first prefix the word
// starts with, in the table's order and without regard to case; other words give nothing.
TEST_F(QsMapBuiltins, GimmeGivesByPrefix)
{
	struct Case { const char *word; const char *given; };
	static const Case cases[] = {
		{ "health", "health" }, { "healthy", "health" }, { "ammo", "ammo" }, { "armor", "greenarmor" },
		{ "keys", "keys" }, { "weapons", "weapons" }, { "chainsaw", "chainsaw" }, { "SHOTGUN", "shotgun" },
		{ "supershotgun", "supershotgun" }, { "rockets", "rocketlauncher" }, { "plasma", "plasmarifle" },
		{ "bfg10k", "BFG9000" }, { "chaingun", "chaingun" }, { "berserk", "Berserk" }, { "map", "Allmap" },
		{ "fullmap", "Allmap" }, { "nothing", nullptr }, { "shot", nullptr },
	};
	// Commands run at once only once the engine has started.
	gamestate_t savedState = gamestate;
	gamestate = GS_LEVEL;
	for (const Case &c : cases)
	{
		FNetCommandCapture capture;
		std::string printed = CaptureConsole([&] { QS_EmulateCmd((std::string("GIMME ") + c.word).c_str()); });
		std::vector<uint8_t> sent = capture.Take();
		std::vector<uint8_t> expected;
		if (c.given != nullptr)
		{
			expected.push_back(DEM_GIVE);
			expected.insert(expected.end(), c.given, c.given + strlen(c.given) + 1);
			expected.push_back(0);
			expected.push_back(0);
		}
		EXPECT_EQ(sent, expected) << c.word << " " << printed;
	}
	gamestate = savedState;
}

TEST_F(QsMapBuiltins, CamerasViewAndMove)
{
	ResetPlayerSlots();
	AActor *pawn = PutPlayerBody(0, "PlayerBody", 320, 64, 100);
	AActor *cam = room->PlaceBody(0);
	ASSERT_NE(pawn, nullptr);
	ASSERT_NE(cam, nullptr);
	cam->angle = ANGLE_90;
	EXPECT_EQ(RunWith("setcamera(mobjvalue(-1));", pawn), "printed:Script -1, line 0: invalid location object for camera\n\n");
	// Only the object: 41 units above it, its own angle, level pitch. A trigger that is no
	// player's body sets player 0's camera.
	RunWith("setcamera(trigger);", cam);
	EXPECT_EQ(players[0].camera, cam);
	EXPECT_EQ(cam->z, 41 * FRACUNIT);
	EXPECT_EQ(cam->angle, ANGLE_90);
	EXPECT_EQ(cam->pitch, 0);
	RunWith("clearcamera();", cam);
	EXPECT_EQ(players[0].camera, pawn);
	EXPECT_EQ(cam->z, 0);
	// Angle, height and a pitch held at 50 degrees.
	RunWith("setcamera(trigger, 270, 20, 90);", cam);
	EXPECT_EQ(cam->z, 20 * FRACUNIT);
	EXPECT_EQ(cam->angle, ANGLE_270);
	EXPECT_EQ(cam->pitch, int(50.0f * 11930465.0f * 0.625f));
	RunWith("clearcamera();", cam);
	EXPECT_EQ(cam->angle, ANGLE_90);
	EXPECT_EQ(cam->z, 0);
	// With no script camera set, the player's own body keeps its facing and height.
	pawn->angle = ANGLE_180;
	fixed_t pawnZ = pawn->z;
	pawn->special1 = 0;
	pawn->special2 = pawnZ + 64 * FRACUNIT;
	RunWith("clearcamera();", cam);
	EXPECT_EQ(players[0].camera, pawn);
	EXPECT_EQ(pawn->angle, ANGLE_180);
	EXPECT_EQ(pawn->z, pawnZ);

	// A camera on its target, at its height and angle, has arrived at once.
	EXPECT_EQ(RunWith("int r = movecamera(trigger, trigger, 0, 10, 90, 0);", cam), "int:0");
	// Toward a spot 128 units east at 10 a call, turning to 0 degrees over the same calls.
	EXPECT_EQ(RunWith("mobj t = spawn(\"Body\", 192, 64); int r = movecamera(trigger, t, 0, 10, 0, 0);", cam), "int:1");
	EXPECT_EQ(cam->x, 74 * FRACUNIT);
	EXPECT_EQ(cam->y, 64 * FRACUNIT);
	EXPECT_LT(cam->angle, ANGLE_90);
	EXPECT_EQ(RunWith("int r = movecamera();", cam), "printed:Script -1, line 0: Insufficient parameters for 'movecamera'\n\n");
	EXPECT_EQ(RunWith("movecamera(trigger, mobjvalue(-1), 0, 1, 0, 0);", cam), "printed:Script -1, line 0: invalid target for camera\n\n");
	ResetPlayerSlots();
}

// The attacks and state changes of scripts on the engine's own monster class: a missile from one
// object at another, an explosion that hurts its spot, a hitscan along an angle, states by number,
// and a dead monster raised back to its defaults.
TEST_F(QsMapBuiltins, AttacksStatesAndResurrection)
{
	AActor *body = room->PlaceBody(0);
	ASSERT_NE(body, nullptr);
	body->angle = 0;
	static const ExprCase cases[] = {
		// A missile at an object in the next room east: it flies that way, fired by the trigger.
		{ "mobj t = spawn(\"Body\", 192, 64); spawnmissile(trigger, t, \"Rocket\"); int r = thingcount(\"Rocket\");", "int:1" },
		// An explosion of 40 at a spot made by the trigger: the spot is hurt too.
		{ "mobj t = spawn(\"Body\", 320, 64); radiusattack(t, trigger, 40); int r = objhealth(t) < 100 && objhealth(t) >= 60;", "int:1" },
		// A hitscan north hits the body there; south, where nothing stands, it hurts nobody.
		{ "mobj t = spawn(\"Body\", 64, 108); lineattack(trigger, 90, 10); int r = objhealth(t);", "int:90" },
		{ "mobj t = spawn(\"Body\", 64, 108); lineattack(trigger, 270, 10); int r = objhealth(t);", "int:100" },
	};
	for (const ExprCase &c : cases)
	{
		EXPECT_EQ(RunWith(c.expr, body), c.value) << "for \"" << c.expr << "\"";
	}
	AActor *missile = nullptr;
	TThinkerIterator<AActor> it;
	for (AActor *a; (a = it.Next()) != nullptr;)
	{
		if (a->GetClass()->TypeName == FName("Rocket")) missile = a;
	}
	ASSERT_NE(missile, nullptr);
	EXPECT_GT(missile->velx, 0);
	EXPECT_EQ(missile->target, body);

	// States by number on a monster of the first game: 5 is its death.
	AActor *monster = room->PlaceBody(2, "RodoveZuz");
	ASSERT_NE(monster, nullptr);
	FState *death = monster->FindState(NAME_Death);
	ASSERT_NE(death, nullptr);
	EXPECT_EQ(RunWith("int r = objstate(trigger, 5);", monster), "int:1");
	EXPECT_EQ(monster->state, death);
	// Dead, then raised: its health and size from its defaults, no target.
	monster->target = body;
	RunWith("kill();", monster);
	EXPECT_LE(monster->health, 0);
	RunWith("resurrect(trigger);", monster);
	EXPECT_EQ(monster->health, monster->GetDefault()->health);
	EXPECT_EQ(monster->height, monster->GetDefault()->height);
	EXPECT_EQ(monster->target, nullptr);
	// One past the largest distance that fits 16.16 still reaches what stands at the spot (and,
	// on a map this small, everything else).
	EXPECT_EQ(RunWith("mobj t = spawn(\"Body\", 320, 64); radiusattack(t, t, 32768); int r = objhealth(t) <= 0;", body), "int:1");
}

// A camera standing on its target only turns: each row the camera's angle, the target angle and
// the angle speed, then the angle after one call and the result. The quarters of the two angles
// choose the way round, so 350 toward 10 turns up through 0; without an angle speed and without
// distance to cover the camera never turns and never arrives.
TEST_F(QsMapBuiltins, ACameraTurnsTheShorterWay)
{
	AActor *cam = room->PlaceBody(0);
	ASSERT_NE(cam, nullptr);
	struct Case { int from, to, speed, after, result; };
	static const Case cases[] = {
		{ 350, 10, 5, 355, 1 },
		{ 10, 350, 5, 5, 1 },
		{ 90, 180, 10, 100, 1 },
		{ 180, 90, 10, 170, 1 },
		{ 45, 200, 10, 55, 1 },
		{ 10, 260, 10, 0, 1 },
		// The distance measured is the unsigned one, 340 degrees: a large step passes the target
		// and comes back to it on the next call.
		{ 350, 10, 30, 20, 1 },
		{ 20, 10, 30, 10, 0 },
		{ 90, 180, 0, 90, 1 },
		{ 90, 90, 0, 90, 0 },
	};
	for (const Case &c : cases)
	{
		cam->angle = angle_t(uint64_t(c.from) * 0x100000000ull / 360);
		std::string text = "int r = movecamera(trigger, trigger, objz(trigger), 0, " + std::to_string(c.to) + ", " +
			std::to_string(c.speed) + ");";
		EXPECT_EQ(RunWith(text, cam), "int:" + std::to_string(c.result)) << c.from << " toward " << c.to;
		EXPECT_NEAR(double(cam->angle) * 360.0 / 4294967296.0, double(c.after), 0.001) << c.from << " toward " << c.to;
	}
}

// A camera blocked on its way is reported and stays where it was; the script goes on.
TEST_F(QsMapBuiltins, ABlockedCameraMoveIsReported)
{
	AActor *cam = room->PlaceBody(0);
	ASSERT_NE(cam, nullptr);
	// A spot against the room's north wall: the camera's body would cross it.
	std::string r = RunWith("mobj t = spawn(\"Body\", 64, 120); int r = movecamera(trigger, t, 0, 100, 0, 0); r = r + 10;", cam);
	EXPECT_NE(r.find("Illegal camera move to (64.000000, 120.000000)"), std::string::npos) << r;
	EXPECT_EQ(cam->y, 64 * FRACUNIT);
}

// Writes a sector effect into an archive, destroys it, runs whatever clears what pointed at it and
// reads it back: the loaded effect, or null.
template<class Clear>
static DSectorEffect *SavedAndLoaded(DSectorEffect *effect, Clear clear)
{
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		arc << effect;
	}
	effect->Destroy();
	clear();
	GC::FullGC();
	file.Reopen();
	DSectorEffect *loaded = nullptr;
	{
		FArchive arc(file);
		arc << loaded;
	}
	return loaded;
}

// A light fade goes into a savegame with its sector, level and step and goes on after the load.
TEST_F(QsMapBuiltins, ALightFadeGoesOnAfterASavegame)
{
	Eval("fadelight(5, 0, 30)");
	DSectorEffect *fade = sectors[1].lightingdata;
	ASSERT_NE(fade, nullptr);
	room->RunTics(1);
	EXPECT_EQ(sectors[1].lightlevel, 70);

	DSectorEffect *loaded = SavedAndLoaded(fade, [] {
		sectors[1].lightingdata = nullptr;
		sectors[2].lightingdata = nullptr;
	});
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(sectors[1].lightingdata.Get(), loaded);
	room->RunTics(1);
	EXPECT_EQ(sectors[1].lightlevel, 40);
	room->RunTics(2);
	EXPECT_EQ(sectors[1].lightlevel, 0);
	EXPECT_EQ(sectors[1].lightingdata.Get(), nullptr) << "done, and gone";
}

// A script's floor mover goes into a savegame as the engine's own floor mover and, loaded, finishes
// the same move.
TEST_F(QsMapBuiltins, AFloorMoverLoadsAsTheEnginesOwn)
{
	Eval("movefloor(-1, 64, 8)");
	DSectorEffect *mover = sectors[1].floordata;
	ASSERT_NE(mover, nullptr);
	EXPECT_EQ(mover->GetClass(), RUNTIME_CLASS(DFloor));
	room->RunTics(2);
	EXPECT_EQ(MoverLevel::Floor(1), 32);

	DSectorEffect *loaded = SavedAndLoaded(mover, [] { EXPECT_EQ(sectors[1].floordata.Get(), nullptr); });
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetClass(), RUNTIME_CLASS(DFloor));
	// The sector's own record in the savegame points it back at its mover.
	sectors[1].floordata = loaded;
	room->RunTics(3);
	EXPECT_EQ(MoverLevel::Floor(1), 56);
	room->RunTics(2);
	EXPECT_EQ(MoverLevel::Floor(1), 64);
	EXPECT_EQ(sectors[1].floordata.Get(), nullptr) << "arrived, and gone";
}

// Last in the file: the sounds scripts add stay for the whole program, so this uses up what every
// later test in the same process could add.
TEST_F(QsMapBuiltins, ScriptsAddABoundedNumberOfSounds)
{
	if (S_sfx.Size() == 0)
	{
		S_AddSound("{ no sound }", "DSEMPTY");
	}
	unsigned before = S_sfx.Size();
	// Each new name grows the table for good and rebuilds its hash: a loop of new names must end
	// with a message instead of stalling the game.
	std::string out = RunText("int n = 0;\nwhile (n < 100000)\n{\nambientsound(\"qsmany\" + n);\nn++;\n}\n");
	EXPECT_EQ(out, "Script -1, line 3: too many new sound names\n\n");
	EXPECT_LE(S_sfx.Size(), before + QS_MAXNEWSOUNDS);
	EXPECT_GT(S_sfx.Size(), before + QS_MAXNEWSOUNDS / 2);
	// The names made before the limit are sounds, and known names are still found.
	int made = S_FindSound("qsmany1");
	EXPECT_GT(made, 0);
	EXPECT_EQ(T_FindSound("qsmany1"), made);
	EXPECT_EQ(Eval("ambientsound(\"qsmany2\")"), "int:0");
	EXPECT_EQ(Eval("ambientsound(\"qsmanymore\")"), "error:too many new sound names");
}

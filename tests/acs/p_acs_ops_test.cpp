// Scripts that act on a level: each case runs one script over a small test map and checks what
// it changed and the value it left in a world variable.
#include <gtest/gtest.h>

#include <functional>
#include <string.h>
#include <string>

#include "support/acsassembler.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/netcommands.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"

#include "a_pickups.h"
#include "a_sharedglobal.h"
#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "d_net.h"
#include "d_protocol.h"
#include "engineerrors.h"
#include "p_acs.h"
#include "p_effect.h"
#include "p_interaction.h"
#include "r_translate.h"
#include "v_font.h"
#include "v_palette.h"
#include "v_video.h"
#include "p_spec.h"
#include "r_defs.h"
#include "r_state.h"
#include "textures.h"
#include "sbar.h"
#include "hudmessages.h"
#include "s_sndinfo.h"
#include "s_sndseq.h"
#include "support/fontlumps.h"
#include "support/recordingsound.h"
#include "a_quake.h"
#include "r_main.h"

// Assembled script modules go into the BEHAVIOR lump of a one-room map, which the fixture then
// sets up through the game's own level code. Tables drive most tests: a row gives the p-codes to
// assemble and the result, and the loop does Load, then spawns actors and sets fields, then Run,
// then checks, in that order because Load replaces the level. Several tests load an empty script
// and call the script functions directly. State that belongs to no level, such as console
// variables, player settings, the status bar and sound data, is put back by the tests themselves.
EXTERN_CVAR(Int, dmflags);
// The one integer variable here with nothing but the add-on flag, so it is the one SetCVar
// accepts. Its default of 4 is what the ReadCVar row expects, and the extended function test sets
// it back to 4 before each row.
CVAR(Int, opstest_mod, 4, CVF_MOD);
// Differs from opstest_mod by one flag, so a refusal can be put down to that flag. The default is
// not 0, which lets the row that reads 0 through ReadCVar show that the value was withheld.
CVAR(Int, opstest_local, 6, CVF_MOD | CVF_LOCAL);
// Without the add-on flag reading still works and gives 8, while setting is refused; the test
// checks both, and that 8 is still there after the refused write.
CVAR(Int, opstest_plain, 8, 0);
CVAR(Int, opstest_noset, 9, CVF_MOD | CVF_NOSET);
// Its value is kept in each player's user information as well as in the variable itself, so the
// two can differ: player 1 can hold 21 while the variable on this node stays 3.
CVAR(Int, opstest_user, 3, CVF_MOD | CVF_USERINFO);
CVAR(String, opstest_text, "abc", CVF_MOD);

using namespace testsupport;

namespace
{

// Many expected numbers come from these classes. OpsMonster has health 50, so 10 damage leaves 40,
// and height 56, so its eye height reads as 28. OpsItem holds at most 5 and OpsAmmo 50. The array
// user_list has 3 elements, so index 3 is the first one outside. OpsNew replaces OpsOld, which
// makes a script's spawn of OpsOld produce an OpsNew. The editor number 20001 lets a text map
// place an OpsVars.
const char *const LevelActors =
	"actor ScriptPlayer : PlayerPawn {\n radius 16\n height 56\n states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor OpsMonster {\n monster\n health 50\n radius 16\n height 56\n states {\n Spawn:\n  TNT1 A -1\n  stop\n Death:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor OpsOld {\n radius 8\n height 8\n states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor OpsNew replaces OpsOld {\n radius 8\n height 8\n states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor OpsItem : Inventory {\n inventory.amount 1\n inventory.maxamount 5\n states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor OpsBall {\n projectile\n radius 4\n height 4\n states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor OpsAmmo : Ammo {\n inventory.maxamount 50\n states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor OpsBeast : MorphedMonster {\n monster\n health 10\n radius 8\n height 16\n states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n"
	"actor OpsVars 20001 {\n var int user_one;\n var int user_list[3];\n states {\n Spawn:\n  TNT1 A -1\n  stop\n }\n}\n";

// The world variable each case's script leaves its answer in.
enum { Answer = 0 };

// A square room with a sector tag of 3 whose first wall carries line id 7, and a second wall
// with line id 8.
MapBuilder OpsRoom()
{
	// The map's lumps must already contain a BEHAVIOR entry, because the tests overwrite the data
	// of that entry and add none of their own.
	MapBuilder m = SquareRoom(true);
	// Scripts name this sector by tag 3 and use 4 as the tag that no sector has.
	m.Sectors[0].tag = 3;
	m.Lines[0].special = 121;	// Line_SetIdentification
	m.Lines[0].args[0] = 7;
	// A second id on another wall gives the tests a line that a change aimed at id 7 must leave
	// alone. The other walls carry no id, which leaves 9 and 99 free as ids nobody has.
	m.Lines[1].special = 121;
	m.Lines[1].args[0] = 8;
	return m;
}

// Holds one GameLevel per test, on which Load may be called many times. A Load sets up a new
// level, so pointers to actors, and the contents of lines and sectors, count only until the next
// Load. Run needs a loaded module with a script 1 in it.
class ScriptOps : public ::testing::Test
{
protected:
	// The game comes first, since the texture manager and the actor classes used below depend on
	// it. A failed ASSERT here makes the test framework skip the test's body, though TearDown
	// still runs.
	void SetUp() override
	{
		game.reset(new GameLevel(ResourcesPath(), LevelActors, "ScriptPlayer"));
		ASSERT_TRUE(game->ok) << game->error;
		// The room itself is painted with FLOOR0, CEIL0 and WALL0. FLOOR1 and WALL1 are added so
		// that scripts have something different to change to; without them the rows that change a
		// texture could not be told from those that name a missing one.
		TexMan.AddTexture(NewSolidTexture("FLOOR1", TEXUSE_Flat, 64, 64));
		TexMan.AddTexture(NewSolidTexture("WALL1", TEXUSE_Wall, 64, 128));
		P_ClearACSVars(true);
	}
	void TearDown() override
	{
		// World and global variables and dmflags are global, so a value left by one test would
		// reach the next. They are cleared while the game still exists, and the game goes last.
		P_ClearACSVars(true);
		dmflags = 0;
		game.reset();
	}

	// Sets up the room with a module whose script 1 is what body assembles (then stores the top
	// of the stack in the answer variable when store is set).
	void Load(const std::function<void(AcsAssembler &)> &strings, const std::function<void(AcsAssembler &)> &body,
		bool store = true, MapBuilder map = OpsRoom(), const std::vector<ArchiveEntry> &extra = {})
	{
		// The two callbacks run inside this call, strings first and body second. A test can
		// therefore store a string's number in a local variable from the first callback and push
		// it from the second.
		std::vector<uint8_t> module = Module(strings, body, store);
		std::vector<ArchiveEntry> lumps = map.Lumps("MAP01");
		for (ArchiveEntry &e : lumps)
		{
			// The module replaces the contents of the entry that is already there, which keeps the
			// map's lumps in the order the game expects after the map marker.
			if (e.name == "BEHAVIOR") e.data.assign(module.begin(), module.end());
		}
		// Extra lumps go behind those of the map. Put among them, they would break the run of
		// lumps that belongs to MAP01.
		lumps.insert(lumps.end(), extra.begin(), extra.end());
		// Setup hands back an error text, empty when the level was set up. The fatal assertions
		// are also why Load returns nothing: the framework allows them only in functions returning
		// void, so the module bytes are built in a separate function.
		ASSERT_EQ(game->Setup({ BuildWad(lumps) }), "") << game->output;
		ASSERT_NE(players[0].mo, nullptr);
	}

	// The module of Load: script 1 is what body assembles.
	static std::vector<uint8_t> Module(const std::function<void(AcsAssembler &)> &strings,
		const std::function<void(AcsAssembler &)> &body, bool store)
	{
		// Strings are numbered from 0 in the order they are added, and the rows use those numbers
		// as literals. Adding a string at the front of a list therefore shifts every number in
		// that test's rows.
		AcsAssembler a(AcsAssembler::Chunked);
		strings(a);
		// Script 1 starts at a label placed after the strings callback, not at the first code
		// byte, because that callback may assemble code too: the named script test puts a whole
		// script there, ahead of this one.
		int label = a.NewLabel();
		a.Place(label);
		body(a);
		// World assign takes the top of the stack, so with store set the body must leave a value.
		// Rows whose p-code leaves none push a constant last, such as 7; finding that 7 in the
		// answer also shows that the script got to its end and that the stack was balanced.
		if (store) a.Op1(27, Answer);
		a.End();
		// The script is closed and takes no arguments, so the level set-up does not start it and
		// it waits for Run.
		a.ScriptAt(1, SCRIPT_Closed, 0, label);
		return a.Build();
	}

	// Gives back what was written to the console, where faults and warnings of the script appear.
	// Activator and line may both be null; some rows test just that.
	std::string Run(AActor *activator, line_t *line = nullptr)
	{
		return CaptureConsole([&] {
			// Started with flags 0, the script is only made ready here and runs in the thinkers'
			// pass below. That pass also moves the actors one tic, which is why a velocity read by
			// a script has already lost some speed to ground friction. A script with a delay would
			// not be finished when this returns.
			P_StartScript(activator, line, 1, nullptr, nullptr, 0, 0);
			DThinker::RunThinkers();
		});
	}

	// Positions are in map units and shifted into fixed point here. NO_REPLACE gives exactly the
	// class named: with replacement allowed, asking for OpsOld would put an OpsNew on the map.
	static AActor *SpawnWithTid(const char *cls, int x, int y, int tid)
	{
		AActor *mo = Spawn(cls, x << 16, y << 16, 0, NO_REPLACE);
		// The tid has to be set before the actor joins the hash, since the hash is what iterators
		// by tid search, and the actor is filed there under the tid it has at that moment.
		mo->tid = tid;
		mo->AddToHash();
		return mo;
	}

	// Matches the exact class and not classes derived from it, so a replacement is counted under
	// its own name: after a script spawns OpsOld, it is OpsNew that has to be counted.
	static int Count(const char *cls)
	{
		const PClass *type = PClass::FindClass(cls);
		int n = 0;
		TThinkerIterator<AActor> it;
		AActor *mo;
		while ((mo = it.Next()) != nullptr) if (mo->GetClass() == type) n++;
		return n;
	}

	std::unique_ptr<GameLevel> game;
};

// Runs the counting p-codes over one fixed set of actors. The operands are a class, a tid and, in
// the sector forms, a tag. A tid of 0 stands for any tid, as the first row shows by counting
// actors with tids 5 and 6 together.
TEST_F(ScriptOps, CountingThings)
{
	struct Case
	{
		const char *what;
		// Receives the string number of "OpsOld"; the other strings are named by the literals 1
		// and 2.
		std::function<void(AcsAssembler &, int name)> code;
		// Traced for the named class: two OpsOld and one OpsNew give 3, since the replacement
		// counts as well, and with tid 5 the OpsNew of tid 6 falls away and leaves 2. Without a
		// class, tid 5 takes in the live monster beside the two OpsOld, again 3.
		int expected;
	};
	// The room: two OpsOld (tid 5), one OpsNew (tid 6), an OpsItem lying about and one held, a
	// dead monster and a live one (tid 5).
	const Case cases[] = {
		{ "named class counts its replacement too", [](AcsAssembler &a, int n) { a.Push(n).Push(0).Op(PCD::CountThingsNamed); }, 3 },
		{ "named class with a tid", [](AcsAssembler &a, int n) { a.Push(n).Push(5).Op(PCD::CountThingsNamed); }, 2 },
		{ "any class with tid 5, dead ones not counted", [](AcsAssembler &a, int) { a.Push(0).Push(5).Op(PCD::CountThings); }, 3 },
		{ "a spawn number that names nothing", [](AcsAssembler &a, int) { a.Push(999).Push(0).Op(PCD::CountThings); }, 0 },
		{ "immediate form", [](AcsAssembler &a, int) { a.Op(PCD::CountThingsImm).Imm(0).Imm(6); }, 1 },
		{ "in the sectors of tag 3", [](AcsAssembler &a, int n) { a.Push(n).Push(0).Push(3).Op(PCD::CountThingsNamedSector); }, 3 },
		{ "in the sectors of a tag nobody has", [](AcsAssembler &a, int n) { a.Push(n).Push(0).Push(4).Op(PCD::CountThingsNamedSector); }, 0 },
		{ "a held item is not counted", [](AcsAssembler &a, int) { a.Push(2).Push(0).Op(PCD::CountThingsNamed); }, 1 },
		{ "a name that is no class", [](AcsAssembler &a, int) { a.Push(1).Push(0).Op(PCD::CountThingsNamed); }, 0 },
		{ "players in the game", [](AcsAssembler &a, int) { a.Op(PCD::PushPlayerCount); }, 1 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// Captured by reference, filled by the first callback and read by the second. It works
		// because the strings are added before the body is assembled.
		int name = 0;
		Load([&](AcsAssembler &a) { name = a.String("OpsOld"); a.String("NoSuchThing"); a.String("OpsItem"); },
			[&](AcsAssembler &a) { c.code(a, name); });
		SpawnWithTid("OpsOld", 64, 64, 5);
		SpawnWithTid("OpsOld", 96, 64, 5);
		SpawnWithTid("OpsNew", 128, 64, 6);
		SpawnWithTid("OpsItem", 160, 64, 0);
		AActor *monster = SpawnWithTid("OpsMonster", 64, 192, 5);
		// Setting the health to 0 makes a dead monster without going through its death, so no
		// damage code or death state interferes with the count.
		SpawnWithTid("OpsMonster", 192, 192, 9)->health = 0;
		(void)monster;
		// One OpsItem lies on the floor and this one is held. The row for string 2 expects 1, so
		// the held one must be left out.
		players[0].mo->GiveInventoryType(PClass::FindClass("OpsItem"));
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
	}
}

// Checks a spawn from three sides: the number the p-code hands back, the number of actors of the
// class on the map, and the number of actors that carry the new tid 44.
TEST_F(ScriptOps, SpawningThings)
{
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &, int name)> code;
		// The value for dmflags while the row runs, 0 in the rows that allow monsters.
		int nomonsters;
		int expected;
		// The class to look for afterwards, which is not always the class the script names: the
		// rows that spawn OpsOld look for OpsNew.
		const char *counted;
		int count;
	};
	// Fixed-point coordinates with room for a body of radius 16. The row that must fail uses x = 2
	// instead, where the body would reach to x = -14 and so into the wall.
	const fixed_t X = 64 << 16, Y = 64 << 16;
	// Spawn takes class, x, y, z, new tid and a byte angle, where 64 is a quarter of 256 and
	// becomes 0x40000000. The spot forms take class, the spots' tid, new tid and, except for the
	// facing form, an angle. A spot tid of 0 means the activator, and tid 30 has two spots, so
	// that row hands back 2.
	const Case cases[] = {
		{ "a spawn that fits", [&](AcsAssembler &a, int n) { a.Push(n).Push(X).Push(Y).Push(0).Push(44).Push(64).Op(PCD::Spawn); }, 0, 1, "OpsMonster", 1 },
		{ "a spawn inside the wall fails", [&](AcsAssembler &a, int n) { a.Push(n).Push(2 << 16).Push(Y).Push(0).Push(44).Push(0).Op(PCD::Spawn); }, 0, 0, "OpsMonster", 0 },
		{ "no monsters", [&](AcsAssembler &a, int n) { a.Push(n).Push(X).Push(Y).Push(0).Push(44).Push(0).Op(PCD::Spawn); }, DF_NO_MONSTERS, 0, "OpsMonster", 0 },
		{ "a name that is no class", [&](AcsAssembler &a, int) { a.Push(2).Push(X).Push(Y).Push(0).Push(44).Push(0).Op(PCD::Spawn); }, 0, 0, "OpsMonster", 0 },
		{ "immediate form", [&](AcsAssembler &a, int n) { a.Op(PCD::SpawnImm).Imm(n).Imm(X).Imm(Y).Imm(0).Imm(44).Imm(0); }, 0, 1, "OpsMonster", 1 },
		{ "a replaced class spawns its replacement", [&](AcsAssembler &a, int) { a.Push(1).Push(X).Push(Y).Push(0).Push(44).Push(0).Op(PCD::Spawn); }, 0, 1, "OpsNew", 1 },
		{ "at every spot of a tid", [&](AcsAssembler &a, int) { a.Push(1).Push(30).Push(44).Push(0).Op(PCD::SpawnSpot); }, 0, 2, "OpsNew", 2 },
		{ "at the activator", [&](AcsAssembler &a, int) { a.Push(1).Push(0).Push(44).Push(0).Op(PCD::SpawnSpot); }, 0, 1, "OpsNew", 1 },
		{ "facing as the spots", [&](AcsAssembler &a, int) { a.Push(1).Push(30).Push(44).Op(PCD::SpawnSpotFacing); }, 0, 2, "OpsNew", 2 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		int name = 0;
		Load([&](AcsAssembler &a) { name = a.String("OpsMonster"); a.String("OpsOld"); a.String("Nothing"); },
			[&](AcsAssembler &a) { c.code(a, name); });
		// The test's own spots are in the middle of the room, where nothing blocks.
		AActor *spot1 = SpawnWithTid("OpsBall", 200, 200, 30);
		// The facing form gives what it spawns the angle of its spot. A quarter turn differs from
		// the angle 0 that a new actor would have anyway, so the copy can be seen.
		spot1->angle = 0x40000000;
		spot1->flags |= MF_NOBLOCKMAP;
		AActor *spot2 = SpawnWithTid("OpsBall", 60, 200, 30);
		spot2->angle = 0x40000000;
		// Set after Load and just before the script, so the flag bears on the script's spawn. Rows
		// with 0 also undo the value of the row before.
		dmflags = c.nomonsters;
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		EXPECT_EQ(Count(c.counted), c.count);
		// Walks the tid hash and not the thinkers, so an actor that was spawned but never filed
		// under its tid would be missed and the comparison with the row's count would fail.
		int tagged = 0;
		FActorIterator it(44);
		AActor *mo;
		while ((mo = it.Next()) != nullptr)
		{
			tagged++;
			// Further checks are chosen by a word in the row's description, so rewording a row
			// that contains "facing" or "fits" would silently switch off its angle check.
			if (strstr(c.what, "facing")) EXPECT_EQ(mo->angle, 0x40000000u);
			if (strstr(c.what, "fits")) EXPECT_EQ(mo->angle, 0x40000000u) << "a byte angle of 64 is a quarter turn";
		}
		EXPECT_EQ(tagged, c.count) << "every spawned actor carries the new tid";
	}
}

// After each script five textures are compared, those meant to change and those meant to stay, so
// a change that spreads too far fails as well.
TEST_F(ScriptOps, FlatsAndWallTextures)
{
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		// Texture names expected afterwards: the floor and ceiling of the one sector, and the
		// middle texture of the first three walls. Wall 0 has id 7, wall 1 has id 8 and wall 2 has
		// none.
		const char *floor, *ceiling, *wall0, *wall1, *wall2;
	};
	// SetSideTexture takes line id, side, position and texture, with position 1 the middle.
	// ReplaceTextures takes the old name, the new name and flags that spare places: with 2 the
	// middle textures stay, with 8 the floors stay, and with 16 the floor still changes. String 40
	// lies beyond the five strings of the module, while string 4 exists but names no texture.
	const Case cases[] = {
		{ "floor flat by tag", [](AcsAssembler &a) { a.Push(3).Push(0).Op(PCD::SetFloorFlat); }, "FLOOR1", "CEIL0", "WALL0", "WALL0", "WALL0" },
		{ "ceiling flat by tag, immediate", [](AcsAssembler &a) { a.Op(PCD::SetCeilingFlatImm).Imm(3).Imm(0); }, "FLOOR0", "FLOOR1", "WALL0", "WALL0", "WALL0" },
		{ "a tag nobody has", [](AcsAssembler &a) { a.Push(4).Push(0).Op(PCD::SetFloorFlat); }, "FLOOR0", "CEIL0", "WALL0", "WALL0", "WALL0" },
		{ "side texture by line id", [](AcsAssembler &a) { a.Push(7).Push(0).Push(1).Push(1).Op(PCD::SetSideTexture); }, "FLOOR0", "CEIL0", "WALL1", "WALL0", "WALL0" },
		{ "a position outside 0 to 2", [](AcsAssembler &a) { a.Push(7).Push(0).Push(3).Push(1).Op(PCD::SetSideTexture); }, "FLOOR0", "CEIL0", "WALL0", "WALL0", "WALL0" },
		{ "a back side that is not there", [](AcsAssembler &a) { a.Push(8).Push(1).Push(1).Push(1).Op(PCD::SetSideTexture); }, "FLOOR0", "CEIL0", "WALL0", "WALL0", "WALL0" },
		{ "replace every wall", [](AcsAssembler &a) { a.Push(2).Push(1).Push(0).Op(PCD::ReplaceTextures); }, "FLOOR0", "CEIL0", "WALL1", "WALL1", "WALL1" },
		{ "replace, middle textures left alone", [](AcsAssembler &a) { a.Push(2).Push(1).Push(2).Op(PCD::ReplaceTextures); }, "FLOOR0", "CEIL0", "WALL0", "WALL0", "WALL0" },
		{ "replace a flat, floors left alone", [](AcsAssembler &a) { a.Push(3).Push(0).Push(8).Op(PCD::ReplaceTextures); }, "FLOOR0", "CEIL0", "WALL0", "WALL0", "WALL0" },
		{ "replace a flat on floors", [](AcsAssembler &a) { a.Push(3).Push(0).Push(16).Op(PCD::ReplaceTextures); }, "FLOOR1", "CEIL0", "WALL0", "WALL0", "WALL0" },
		{ "a string that is not there", [](AcsAssembler &a) { a.Push(3).Push(40).Op(PCD::SetFloorFlat); }, "FLOOR0", "CEIL0", "WALL0", "WALL0", "WALL0" },
		// A name no texture has changes nothing: the missing-texture picture is not painted.
		{ "a flat that is not there", [](AcsAssembler &a) { a.Push(3).Push(4).Op(PCD::SetFloorFlat); }, "FLOOR0", "CEIL0", "WALL0", "WALL0", "WALL0" },
		{ "a side texture that is not there", [](AcsAssembler &a) { a.Push(7).Push(0).Push(1).Push(4).Op(PCD::SetSideTexture); }, "FLOOR0", "CEIL0", "WALL0", "WALL0", "WALL0" },
		{ "replaced by a texture that is not there", [](AcsAssembler &a) { a.Push(2).Push(4).Push(0).Op(PCD::ReplaceTextures); }, "FLOOR0", "CEIL0", "WALL0", "WALL0", "WALL0" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// Nothing is stored, since these p-codes leave no value on the stack and the assignment
		// would have nothing to take.
		Load([](AcsAssembler &a) { a.String("FLOOR1"); a.String("WALL1"); a.String("WALL0"); a.String("FLOOR0"); a.String("NOSUCHTX"); },
			[&](AcsAssembler &a) { c.code(a); }, false);
		Run(players[0].mo);
		// Textures are compared by their number in the texture manager, looked up again by name
		// for each row.
		EXPECT_EQ(sectors[0].GetTexture(sector_t::floor), TexMan.CheckForTexture(c.floor, TEXUSE_Flat));
		EXPECT_EQ(sectors[0].GetTexture(sector_t::ceiling), TexMan.CheckForTexture(c.ceiling, TEXUSE_Flat));
		EXPECT_EQ(lines[0].sidedef[0]->GetTexture(side_t::mid), TexMan.CheckForTexture(c.wall0, TEXUSE_Wall));
		EXPECT_EQ(lines[1].sidedef[0]->GetTexture(side_t::mid), TexMan.CheckForTexture(c.wall1, TEXUSE_Wall));
		EXPECT_EQ(lines[2].sidedef[0]->GetTexture(side_t::mid), TexMan.CheckForTexture(c.wall2, TEXUSE_Wall));
	}
}

TEST_F(ScriptOps, LinesAndSectors)
{
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		// True for p-codes that leave a value. The blocking p-codes leave none, and for those the
		// expected number is not looked at.
		bool store;
		int expected;
		// Flags that must be on and flags that must be off afterwards. Listing both catches a mode
		// that adds its own flag but forgets to clear those of another mode.
		uint32_t flagsSet, flagsClear;
	};
	// Mode 4 shows the pattern: the line starts with the player-blocking and railing flags, and
	// must end with player blocking on and railing off. A sector height is asked for with a tag
	// and a point; with tag 0 the point picks the sector, so both ceiling rows give 128 units in
	// fixed point. An unknown tag gives a light level of -1 but a floor height of 0.
	const Case cases[] = {
		{ "blocking mode 0 clears everything", [](AcsAssembler &a) { a.Push(7).Push(0).Op(PCD::SetLineBlocking); }, false, 0, 0, ML_BLOCKING | ML_BLOCK_PLAYERS | ML_BLOCKEVERYTHING | ML_RAILING },
		{ "blocking mode 2 blocks everything", [](AcsAssembler &a) { a.Push(7).Push(2).Op(PCD::SetLineBlocking); }, false, 0, ML_BLOCKING | ML_BLOCKEVERYTHING, ML_BLOCK_PLAYERS | ML_RAILING },
		{ "blocking mode 3 is a railing", [](AcsAssembler &a) { a.Push(7).Push(3).Op(PCD::SetLineBlocking); }, false, 0, ML_BLOCKING | ML_RAILING, ML_BLOCK_PLAYERS | ML_BLOCKEVERYTHING },
		{ "blocking mode 4 blocks players", [](AcsAssembler &a) { a.Push(7).Push(4).Op(PCD::SetLineBlocking); }, false, 0, ML_BLOCK_PLAYERS, ML_BLOCKING | ML_BLOCKEVERYTHING | ML_RAILING },
		{ "blocking mode 7 acts as mode 1", [](AcsAssembler &a) { a.Push(7).Push(7).Op(PCD::SetLineBlocking); }, false, 0, ML_BLOCKING, ML_BLOCK_PLAYERS | ML_BLOCKEVERYTHING | ML_RAILING },
		{ "monster blocking on", [](AcsAssembler &a) { a.Push(7).Push(1).Op(PCD::SetLineMonsterBlocking); }, false, 0, ML_BLOCKMONSTERS, 0 },
		{ "the sector's light level", [](AcsAssembler &a) { a.Push(3).Op(PCD::GetSectorLightLevel); }, true, 160, 0, 0 },
		{ "light level of a tag nobody has", [](AcsAssembler &a) { a.Push(4).Op(PCD::GetSectorLightLevel); }, true, -1, 0, 0 },
		{ "ceiling height by tag", [](AcsAssembler &a) { a.Push(3).Push(10).Push(10).Op(PCD::GetSectorCeilingZ); }, true, 128 << 16, 0, 0 },
		{ "ceiling height of the sector at a point", [](AcsAssembler &a) { a.Push(0).Push(10).Push(10).Op(PCD::GetSectorCeilingZ); }, true, 128 << 16, 0, 0 },
		{ "floor height of a tag nobody has", [](AcsAssembler &a) { a.Push(4).Push(10).Push(10).Op(PCD::GetSectorFloorZ); }, true, 0, 0, 0 },
		{ "the activation line's side", [](AcsAssembler &a) { a.Op(PCD::PushLineSide); }, true, 0, 0, 0 },
		{ "level info: total secrets", [](AcsAssembler &a) { a.Push(3).Op(PCD::GetLevelInfo); }, true, 0, 0, 0 },
		{ "level info: an unknown key", [](AcsAssembler &a) { a.Push(11).Op(PCD::GetLevelInfo); }, true, 0, 0, 0 },
		{ "level info: found secrets", [](AcsAssembler &a) { a.Push(4).Op(PCD::GetLevelInfo); }, true, 2, 0, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &) {}, [&](AcsAssembler &a) { c.code(a); }, c.store);
		// Puts two flags on the line first, so that the modes which clear them have something to
		// clear.
		lines[0].flags |= ML_BLOCK_PLAYERS | ML_RAILING;
		// Written after Load, because the count belongs to the level that was just set up. The
		// total of secrets is left at 0, which keeps the two level info keys apart.
		level.found_secrets = 2;
		// A starting value that no row expects. Without it a row expecting 0 would pass even if
		// the script never ran.
		ACS_WorldVars[Answer] = 12345;
		Run(players[0].mo, &lines[0]);
		if (c.store) EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		EXPECT_EQ(lines[0].flags & c.flagsSet, c.flagsSet);
		EXPECT_EQ(lines[0].flags & c.flagsClear, 0u);
		EXPECT_EQ(lines[1].flags & (ML_BLOCKMONSTERS | ML_RAILING), 0u) << "lines without the id keep their flags";
	}
}

// Reads of actors and players, with the operand 0 standing for the activator where a tid is asked
// for.
TEST_F(ScriptOps, ActorsAndPlayers)
{
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		int expected;
	};
	// Angles come back as the upper 16 bits: 0xC0000000 becomes 0xC000, which is 49152.
	// Classification adds up bits: a live monster gives 16 + 32 and a dead one 16 + 64, while the
	// living player gives 2 + 32. Asking about a tid nobody has gives 0 and does not fall back on
	// the activator.
	const Case cases[] = {
		{ "x of a tid", [](AcsAssembler &a) { a.Push(5).Op(PCD::PushActorX); }, 64 << 16 },
		{ "y of the activator", [](AcsAssembler &a) { a.Push(0).Op(PCD::PushActorY); }, 128 << 16 },
		{ "x of a tid nobody has", [](AcsAssembler &a) { a.Push(77).Op(PCD::PushActorX); }, 0 },
		{ "angle 0xC0000000", [](AcsAssembler &a) { a.Push(5).Op(PCD::GetActorAngle); }, 49152 },
		{ "set then read an angle", [](AcsAssembler &a) { a.Push(5).Push(16384).Op(PCD::SetActorAngle).Push(5).Op(PCD::GetActorAngle); }, 16384 },
		{ "floor height under an actor", [](AcsAssembler &a) { a.Push(5).Op(PCD::GetActorCeilingZ); }, 128 << 16 },
		{ "light level of an actor's sector", [](AcsAssembler &a) { a.Push(5).Op(PCD::GetActorLightLevel); }, 160 },
		{ "classify nobody", [](AcsAssembler &a) { a.Push(77).Op(PCD::ClassifyActor); }, 0 },
		{ "classify a live monster", [](AcsAssembler &a) { a.Push(5).Op(PCD::ClassifyActor); }, 16 + 32 },
		{ "classify a dead monster", [](AcsAssembler &a) { a.Push(6).Op(PCD::ClassifyActor); }, 16 + 64 },
		{ "classify a projectile", [](AcsAssembler &a) { a.Push(8).Op(PCD::ClassifyActor); }, 128 },
		{ "classify the player", [](AcsAssembler &a) { a.Push(0).Op(PCD::ClassifyActor); }, 2 + 32 },
		{ "the activator's tid", [](AcsAssembler &a) { a.Op(PCD::PushActivatorTid); }, 0 },
		{ "the activator's player number", [](AcsAssembler &a) { a.Op(PCD::PushPlayerNumber); }, 0 },
		{ "the activator's health", [](AcsAssembler &a) { a.Op(PCD::PushActivatorHealth); }, 100 },
		{ "slot 0 in the game", [](AcsAssembler &a) { a.Push(0).Op(PCD::PlayerInGame); }, 1 },
		{ "slot 8 is no slot", [](AcsAssembler &a) { a.Push(8).Op(PCD::PlayerInGame); }, 0 },
		{ "slot 0 is no bot", [](AcsAssembler &a) { a.Push(0).Op(PCD::PlayerIsBot); }, 0 },
		{ "player input 16", [](AcsAssembler &a) { a.Push(0).Push(16).Op(PCD::GetPlayerInput); }, 0 },
		{ "player input of an empty slot", [](AcsAssembler &a) { a.Push(3).Push(1).Op(PCD::GetPlayerInput); }, 0 },
		{ "player input: forward move", [](AcsAssembler &a) { a.Push(0).Push(13).Op(PCD::GetPlayerInput); }, -25 },
		// The received inputs are the copy taken before the think step changed the command.
		{ "player input: received forward move", [](AcsAssembler &a) { a.Push(0).Push(5).Op(PCD::GetPlayerInput); }, 40 },
		{ "player input: received buttons", [](AcsAssembler &a) { a.Push(0).Push(1).Op(PCD::GetPlayerInput); }, 6 },
		{ "player input: received earlier buttons", [](AcsAssembler &a) { a.Push(0).Push(0).Op(PCD::GetPlayerInput); }, 3 },
		{ "player input: earlier buttons", [](AcsAssembler &a) { a.Push(0).Push(8).Op(PCD::GetPlayerInput); }, 1 },
		{ "player input: buttons", [](AcsAssembler &a) { a.Push(0).Push(9).Op(PCD::GetPlayerInput); }, 4 },
		{ "player input -1", [](AcsAssembler &a) { a.Push(0).Push(-1).Op(PCD::GetPlayerInput); }, 0 },
		{ "single player", [](AcsAssembler &a) { a.Op(PCD::PushSinglePlayer); }, 1 },
		{ "game type", [](AcsAssembler &a) { a.Op(PCD::PushGameType); }, 0 },
		{ "a movie is not played", [](AcsAssembler &a) { a.Push(0).Op(PCD::PlayMovie); }, -1 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &) {}, [&](AcsAssembler &a) { c.code(a); });
		SpawnWithTid("OpsMonster", 64, 64, 5)->angle = 0xC0000000;
		SpawnWithTid("OpsMonster", 192, 64, 6)->health = 0;
		SpawnWithTid("OpsBall", 192, 192, 8);
		players[0].mo->health = 100;
		// The six input values all differ (-25, 4, 1, 40, 6 and 3), so a key that reads the wrong
		// field or the wrong copy of the command gives a number the row does not expect. They are
		// set after Load and read within the one tic of Run.
		players[0].cmd.ucmd.forwardmove = -25;
		players[0].cmd.ucmd.buttons = 4;
		players[0].oldButtons = 1;
		players[0].lastUserCmd.forwardmove = 40;
		players[0].lastUserCmd.buttons = 6;
		players[0].lastUserButtons = 3;
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
	}
}

// Inventory p-codes with their operands on the stack, in the immediate form and aimed at a tid,
// plus classes that cannot be carried.
TEST_F(ScriptOps, Inventory)
{
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		int expected;
		int held;		// the player's OpsItem afterwards
		// A message that must appear on the console. An empty string means the row checks no
		// output, not that the script must be silent.
		const char *printed;
	};
	// Strings: 0 OpsItem, 1 Health, 2 NoSuchThing, 3 OpsMonster, 4 a format, 5 Thinker.
	const Case cases[] = {
		{ "give then check", [](AcsAssembler &a) { a.Push(0).Push(3).Op(PCD::GiveInventory).Push(0).Op(PCD::CheckInventory); }, 3, 3, "" },
		{ "give immediate", [](AcsAssembler &a) { a.Op(PCD::GiveInventoryImm).Imm(0).Imm(2).Push(0).Op(PCD::CheckInventory); }, 2, 2, "" },
		{ "take", [](AcsAssembler &a) { a.Push(0).Push(4).Op(PCD::GiveInventory).Push(0).Push(3).Op(PCD::TakeInventory).Op(PCD::CheckInventoryImm).Imm(0); }, 1, 1, "" },
		{ "a give of 0 gives nothing", [](AcsAssembler &a) { a.Push(0).Push(0).Op(PCD::GiveInventory).Push(0).Op(PCD::CheckInventory); }, 0, 0, "" },
		{ "health", [](AcsAssembler &a) { a.Push(1).Op(PCD::CheckInventory); }, 100, 0, "" },
		{ "clear", [](AcsAssembler &a) { a.Push(0).Push(4).Op(PCD::GiveInventory).Op(PCD::ClearInventory).Push(0).Op(PCD::CheckInventory); }, 0, 0, "" },
		{ "an unknown class", [](AcsAssembler &a) { a.Push(2).Push(1).Op(PCD::GiveInventory).Push(2).Op(PCD::CheckInventory); }, 0, 0, "ACS: I don't know what NoSuchThing is.\n" },
		{ "not an item", [](AcsAssembler &a) { a.Push(3).Push(1).Op(PCD::GiveInventory).Push(3).Op(PCD::CheckInventory); }, 0, 0, "ACS: OpsMonster is not an inventory item.\n" },
		{ "a name with a format in it is printed as it is", [](AcsAssembler &a) { a.Push(4).Push(1).Op(PCD::GiveInventory).Push(0); }, 0, 0, "ACS: I don't know what %s%n%x is.\n" },
		{ "give to a tid", [](AcsAssembler &a) { a.Push(5).Push(0).Push(2).Op(PCD::GiveActorInventory).Push(5).Push(0).Op(PCD::CheckActorInventory); }, 2, 0, "" },
		{ "give to tid 0 gives every player", [](AcsAssembler &a) { a.Push(0).Push(0).Push(2).Op(PCD::GiveActorInventory).Push(0).Push(0).Op(PCD::CheckActorInventory); }, 0, 2, "" },
		{ "take from a tid", [](AcsAssembler &a) { a.Push(5).Push(0).Push(3).Op(PCD::GiveActorInventory).Push(5).Push(0).Push(1).Op(PCD::TakeActorInventory).Push(5).Push(0).Op(PCD::CheckActorInventory); }, 2, 0, "" },
		{ "clear a tid", [](AcsAssembler &a) { a.Push(5).Push(0).Push(3).Op(PCD::GiveActorInventory).Push(5).Op(PCD::ClearActorInventory).Push(5).Push(0).Op(PCD::CheckActorInventory); }, 0, 0, "" },
		{ "use an item nobody has", [](AcsAssembler &a) { a.Push(0).Op(PCD::UseInventory); }, 0, 0, "" },
		{ "use an unknown class", [](AcsAssembler &a) { a.Push(5).Push(2).Op(PCD::UseActorInventory); }, 0, 0, "" },
		// A class without actor information can be in nobody's inventory.
		{ "use a class that is no actor", [](AcsAssembler &a) { a.Push(5).Op(PCD::UseInventory); }, 0, 0, "" },
		{ "take a class that is no actor", [](AcsAssembler &a) { a.Push(5).Push(1).Op(PCD::TakeInventory).Push(7); }, 7, 0, "" },
		{ "drop a class that is no actor", [](AcsAssembler &a) { a.Push(0).Push(5).Op(PCD::CallExtended).Idx(2).Imm(82).Op(PCD::Drop).Push(7); }, 7, 0, "" },
	};
	// The take row traces as 4 given, 3 taken, 1 left. The row that gives to tid 0 has two results
	// that differ on purpose: the player ends up holding 2, while the check for tid 0 gives 0, so
	// giving treats 0 as every player and checking does not.
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &a) { a.String("OpsItem"); a.String("Health"); a.String("NoSuchThing"); a.String("OpsMonster"); a.String("%s%n%x"); a.String("Thinker"); },
			[&](AcsAssembler &a) { c.code(a); });
		// The rows aimed at tid 5 act on this monster, which starts without items. What it
		// receives must not show up in the player's own count.
		SpawnWithTid("OpsMonster", 64, 64, 5);
		players[0].mo->health = 100;
		std::string out = Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		// FindInventory gives null when the player has none, which counts as 0; an item may also
		// exist with an amount of 0, and both read the same here.
		AInventory *item = players[0].mo->FindInventory(PClass::FindClass("OpsItem"));
		EXPECT_EQ(item != nullptr ? item->Amount : 0, c.held);
		if (*c.printed) EXPECT_NE(out.find(c.printed), std::string::npos) << out;
	}
}

// Calls the functions behind the p-codes directly, which allows null actors and null names that a
// script's operands could not express.
TEST_F(ScriptOps, InventoryOperations)
{
	// An empty script with nothing stored: this Load serves only to have a level in which actors
	// can be spawned.
	Load([](AcsAssembler &) {}, [](AcsAssembler &) {}, false);
	AActor *monster = SpawnWithTid("OpsMonster", 64, 64, 5);
	// The last argument asks for the maximum in place of the amount held. The monster's comes from
	// its class, so it is 50 whatever its health is at that moment.
	EXPECT_EQ(CheckInventory(monster, "health", true), 50) << "a monster's maximum health is its spawn health";
	EXPECT_EQ(CheckInventory(monster, "NoSuchThing", true), 0);
	EXPECT_EQ(CheckInventory(monster, "OpsItem", true), 5) << "without the item, the class's maximum";
	EXPECT_EQ(CheckInventory(nullptr, "OpsItem", false), 0);
	EXPECT_EQ(CheckInventory(monster, nullptr, false), 0);
	GiveInventory(monster, "armor", 1);
	EXPECT_NE(monster->FindInventory(PClass::FindClass("BasicArmor")), nullptr) << "\"armor\" gives the armor pickup";
	// Gives 4 under one spelling and takes 1 under another, which leaves 3 if both names lead to
	// the same class.
	GiveInventory(monster, "OpsItem", 4);
	TakeInventory(monster, "opsitem", 1);
	EXPECT_EQ(CheckInventory(monster, "OpsItem", false), 3) << "class names are found in any case";
	// Only "Armor" as written takes from the armour; "armor" is the class of that name.
	AInventory *armour = monster->FindInventory(PClass::FindClass("BasicArmor"));
	ASSERT_NE(armour, nullptr);
	// Starts from a known amount so that each take can be seen: "armor" must leave 5, and "Armor"
	// must bring it down to 4.
	armour->Amount = 5;
	TakeInventory(monster, "armor", 1);
	EXPECT_EQ(armour->Amount, 5);
	TakeInventory(monster, "Armor", 1);
	EXPECT_EQ(armour->Amount, 4);
}

// A script may name any class; one that is no actor names no item and no fog, and the game goes
// on (looking for it in an inventory or spawning it as fog would stop the game).
TEST_F(ScriptOps, ClassesThatAreNoActorsNameNothing)
{
	Load([](AcsAssembler &) {}, [](AcsAssembler &) {}, false);
	const PClass *thinker = PClass::FindClass("Thinker");
	ASSERT_NE(thinker, nullptr);
	// The whole test rests on this: a class that exists but carries no actor information. If
	// Thinker had some, the calls below would take the ordinary path and prove nothing.
	ASSERT_EQ(thinker->ActorInfo, nullptr);
	AActor *monster = SpawnWithTid("OpsMonster", 64, 64, 5);
	GiveInventory(monster, "OpsItem", 2);
	// Tried both with an actor and without one. The OpsItem given before is the witness that
	// nothing else was taken in place of the class that could not be found.
	TakeInventory(monster, "Thinker", 1);
	TakeInventory(nullptr, "Thinker", 1);
	EXPECT_EQ(CheckInventory(monster, "OpsItem", false), 2);
	EXPECT_EQ(UseInventory(monster, "Thinker"), 0);
	EXPECT_EQ(UseInventory(nullptr, "Thinker"), 0);
	// With tid 5 the monster is found by its tid and no activator is needed; in the later call tid
	// 0 stands for the activator passed in.
	SetActorTeleFog(nullptr, 5, "Thinker", "Thinker");
	EXPECT_EQ(monster->TeleFogSourceType, nullptr);
	EXPECT_EQ(monster->TeleFogDestType, nullptr);
	SetActorTeleFog(monster, 0, "OpsBall", "");
	EXPECT_EQ(monster->TeleFogSourceType, PClass::FindClass("OpsBall"));
	EXPECT_EQ(monster->TeleFogDestType, nullptr);

	// The same name as a sector damage's protection, a weapon to select or an item to drop or to drop
	// from an actor.
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		int expected;
	};
	// The first row has 10 points of sector damage and names Thinker as the protection: health 100
	// falls to 90, so the class protected nobody. The drop row checks afterwards that the OpsItem
	// is still held, which is the 1 it expects.
	const Case cases[] = {
		{ "protects nobody from sector damage", [](AcsAssembler &a)
			{ a.Push(3).Push(10).Push(0).Push(0).Push(1 | 4).Op(PCD::SectorDamage).Op(PCD::PushActivatorHealth); }, 90 },
		{ "is no weapon", [](AcsAssembler &a) { a.Push(0).Op(PCD::SetWeapon); }, 0 },
		{ "is no item to drop", [](AcsAssembler &a) { a.Push(0).Push(0).Op(PCD::CallExtended).Idx(2).Imm(82).Push(1).Op(PCD::CheckInventory); }, 1 },
		{ "is nothing to drop from an actor", [](AcsAssembler &a) { a.Push(0).Push(0).Op(PCD::CallExtended).Idx(2).Imm(74); }, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// This loads the level anew, so the monster of the first half is gone from here on.
		Load([](AcsAssembler &a) { a.String("Thinker"); a.String("OpsItem"); }, [&](AcsAssembler &a) { c.code(a); });
		players[0].mo->health = 100;
		players[0].mo->GiveInventoryType(PClass::FindClass("OpsItem"));
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
	}
}

// Lookup by id gives the index of the line or -1 for none, and 0 is a valid index, so callers have
// to test against -1. SingleActorFromTID uses the actor passed in for tid 0 only; a tid nobody has
// gives null and not that actor.
TEST_F(ScriptOps, LinesAndSidesById)
{
	Load([](AcsAssembler &) {}, [](AcsAssembler &) {}, false);
	EXPECT_EQ(P_FindFirstLineFromID(7), 0);
	EXPECT_EQ(P_FindFirstLineFromID(8), 1);
	EXPECT_EQ(P_FindFirstLineFromID(9), -1);
	EXPECT_EQ(SingleActorFromTID(0, players[0].mo), players[0].mo);
	EXPECT_EQ(SingleActorFromTID(77, players[0].mo), nullptr);
}

// A text map's custom values read by scripts. The sides are stored in line order, so the side of
// line 0 is sidedef block 3: its values are found under the block, not under its place in sides.
TEST_F(ScriptOps, CustomValuesOfTextMapObjects)
{
	// The vertices run clockwise, so each line from one vertex to the next has the room on its
	// front side. The value user_half is 2.5 so that the integer read (2) and the fixed-point read
	// (0x28000, that is 2.5 times 65536) differ.
	std::string text = "namespace = \"Mirsk\";\n"
		"vertex { x = 0; y = 0; }\nvertex { x = 0; y = 256; }\nvertex { x = 256; y = 256; }\nvertex { x = 256; y = 0; }\n"
		"sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR1\"; textureceiling = \"FLOOR1\"; "
		"id = 3; user_half = 2.5; }\n";
	for (int i = 0; i < 4; i++)
	{
		// Marks each side block with 40 plus its place in the text, so a value read back tells
		// which block it came from.
		text += "sidedef { sector = 0; texturemiddle = \"WALL1\"; user_mark = " + std::to_string(i + 40) + "; }\n";
	}
	for (int i = 0; i < 4; i++)
	{
		text += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			"; sidefront = " + std::to_string(3 - i) + "; blocking = true;" + (i == 0 ? " id = 7; user_mark = 5;" : "") +
			" }\n";
	}
	text += "thing { x = 128; y = 128; type = 1; skill1 = true; skill2 = true; skill3 = true; single = true; }\n";
	// A thing's values become the user variables of its actor.
	text += "thing { x = 64; y = 64; type = 20001; id = 9; user_one = 6; skill1 = true; skill2 = true; skill3 = true; "
		"single = true; }\n";

	// The arguments go on the stack in this order, and the value's name among them is a string
	// number: { 3, 1 } asks sector tag 3 for string 1, "user_half". The thing with id 9 does carry
	// user_one = 6, yet the script's read of it must give 0.
	struct Case { const char *what; int func; std::vector<int32_t> args; int32_t expected; } cases[] = {
		{ "the side of line 0 is block 3", 7, { 7, 0, 0 }, 43 },
		{ "as fixed point", 8, { 7, 0, 0 }, 43 << 16 },
		{ "the line's own value", 1, { 7, 0 }, 5 },
		{ "a sector's value as an integer", 5, { 3, 1 }, 2 },
		{ "and as fixed point", 6, { 3, 1 }, 0x28000 },
		{ "a side that is not there", 7, { 7, 1, 0 }, 0 },
		{ "side 2 of a line that is there", 7, { 7, 2, 0 }, 0 },
		{ "scripts read no values of things", 3, { 9, 2 }, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// Uses Module and not Load, because this map is text and needs its own set of lumps.
		std::vector<uint8_t> module = Module([](AcsAssembler &a) { a.String("user_mark"); a.String("user_half"); a.String("user_one"); },
			[&](AcsAssembler &a)
			{
				for (int32_t v : c.args) a.Push(v);
				a.Op(PCD::CallExtended).Idx(int(c.args.size())).Imm(c.func);
			}, true);
		// In a text map the TEXTMAP lump follows the marker directly and ENDMAP closes the map,
		// with the script module between the two.
		ASSERT_EQ(game->Setup({ BuildWad({ { "MAP01", "" }, { "TEXTMAP", text },
			{ "BEHAVIOR", std::string(module.begin(), module.end()) }, { "ENDMAP", "" } }) }), "") << game->output;
		ASSERT_NE(players[0].mo, nullptr);
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		// Found by the id the text gave the thing. Reading 6 from the actor shows that the value
		// did arrive there, so the script's 0 is not caused by a missing value.
		AActor *vars = SingleActorFromTID(9, nullptr);
		ASSERT_NE(vars, nullptr);
		EXPECT_EQ(GetUserVariable(vars, "user_one", 0), 6);
	}
}

TEST_F(ScriptOps, ConsoleCommandsFromScriptsNeverRun)
{
	// The 9 lies under the three operands. If the p-code removed fewer than three, one of the
	// zeros would be stored as the answer in place of the 9.
	Load([](AcsAssembler &a) { a.String("quit"); },
		[](AcsAssembler &a) { a.Push(9).Push(0).Push(0).Push(0).Op(PCD::ConsoleCommand); });
	std::string out = Run(players[0].mo);
	EXPECT_EQ(ACS_WorldVars[Answer], 9) << "the command's three values are removed, the rest stays";
	EXPECT_NE(out.find("doesn't support execution of console commands from scripts"), std::string::npos) << out;
}

// Starts a script the way a player using a wall would, through the line's special, and not with
// P_StartScript.
TEST_F(ScriptOps, ScriptsStartedByLineSpecials)
{
	MapBuilder m = OpsRoom();
	m.Lines[2].special = 80;	// ACS_Execute script 1
	m.Lines[2].args[0] = 1;
	m.Lines[2].Activation(1).flags |= 0x200;	// used, repeatable
	// The side of the activation line is 0 for the front, which is also what a cleared world
	// variable holds. Adding 1 makes a script that ran distinguishable from one that did not.
	Load([](AcsAssembler &) {}, [](AcsAssembler &a) { a.Op(PCD::PushLineSide).Push(1).Op(PCD::Add); }, true, m);
	CaptureConsole([&] {
		// Activating the line only starts the script; the thinkers' pass after it runs the
		// p-codes.
		P_ActivateLine(&lines[2], players[0].mo, 0, SPAC_Use);
		DThinker::RunThinkers();
	});
	EXPECT_EQ(ACS_WorldVars[Answer], 1) << "the script ran, started from the front side";
}

// The player's own settings as scripts read them: the never-switch flag and the chosen class,
// which stays -1 for a player who asked for a random one.
TEST_F(ScriptOps, PlayerInfoReadsTheSettings)
{
	struct Case
	{
		const char *what;
		int key;
		bool neverSwitch;
		int playerClass;
		int expected;
	};
	const Case cases[] = {
		{ "never switch on", 4, true, 0, 1 },
		{ "never switch off", 4, false, 0, 0 },
		{ "a random class chosen", 7, false, -1, -1 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &) {}, [&](AcsAssembler &a) { a.Push(0).Push(c.key).Op(PCD::GetPlayerInfo); });
		// The settings are written after Load, since setting up the level could touch the player,
		// and just before the script reads them.
		players[0].userinfo.NeverSwitch = c.neverSwitch;
		players[0].userinfo.PlayerClass = c.playerClass;
		Run(players[0].mo);
		// The players' settings outlive the map and the test, so they go back to their plain
		// values before the result is checked.
		players[0].userinfo.NeverSwitch = false;
		players[0].userinfo.PlayerClass = 0;
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
	}
}

// Changes are verified twice: by the value the script stored and by a function that looks at the
// world afterwards.
TEST_F(ScriptOps, ChangesAndQueries)
{
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		int expected;
		// Called after the script ran, with the row's level still in place. Empty for rows whose
		// stored value says enough.
		std::function<void()> check;
	};
	// Strings: 0 a script name, 1 "Death", 2 "FLOOR0", 3 "FLOOR1", 4 "opstest_mod", 5 "opstest_local", 6 "NoState".
	const Case cases[] = {
		{ "a named-script special on a line", [](AcsAssembler &a) { a.Push(7).Push(-39).Push(0).Push(1).Push(2).Push(3).Push(4).Op(PCD::SetLineSpecial).Push(1); }, 1,
			[] { EXPECT_EQ(lines[0].special, 80); EXPECT_EQ(lines[0].args[0], -FName("OpsScript").GetIndex()); EXPECT_EQ(lines[0].args[4], 4); EXPECT_NE(lines[1].special, 80) << "lines without the id keep theirs"; } },
		{ "a thing special on a tid", [](AcsAssembler &a) { a.Push(5).Push(12).Push(1).Push(2).Push(3).Push(4).Push(5).Op(PCD::SetThingSpecial).Push(1); }, 1,
			[] { FActorIterator it(5); AActor *mo = it.Next(); EXPECT_EQ(mo->special, 12); EXPECT_EQ(mo->args[2], 3); } },
		{ "move an actor", [](AcsAssembler &a) { a.Push(5).Push(100 << 16).Push(90 << 16).Push(0).Push(0).Op(PCD::SetActorPosition); }, 1,
			[] { FActorIterator it(5); AActor *mo = it.Next(); EXPECT_EQ(mo->x, 100 << 16); EXPECT_EQ(mo->y, 90 << 16); } },
		{ "move nobody", [](AcsAssembler &a) { a.Push(77).Push(100 << 16).Push(90 << 16).Push(0).Push(0).Op(PCD::SetActorPosition); }, 0, [] {} },
		{ "enter a state by label", [](AcsAssembler &a) { a.Push(5).Push(1).Push(0).Op(PCD::SetActorState); }, 1, [] {} },
		{ "a label the class lacks", [](AcsAssembler &a) { a.Push(5).Push(6).Push(0).Op(PCD::SetActorState); }, 0, [] {} },
		{ "the floor under the player", [](AcsAssembler &a) { a.Push(0).Push(2).Op(PCD::CheckActorFloorTexture); }, 1, [] {} },
		{ "not that floor", [](AcsAssembler &a) { a.Push(0).Push(3).Op(PCD::CheckActorFloorTexture); }, 0, [] {} },
		{ "the ceiling over the player is no floor flat", [](AcsAssembler &a) { a.Push(0).Push(2).Op(PCD::CheckActorCeilingTexture); }, 0, [] {} },
		{ "an add-on console variable", [](AcsAssembler &a) { a.Push(4).Op(PCD::ReadCVar); }, 4, [] {} },
		{ "a local console variable reads 0", [](AcsAssembler &a) { a.Push(5).Op(PCD::ReadCVar); }, 0, [] {} },
		{ "player info key 10", [](AcsAssembler &a) { a.Push(0).Push(10).Op(PCD::GetPlayerInfo); }, 0, [] {} },
		{ "player info of an empty slot", [](AcsAssembler &a) { a.Push(3).Push(0).Op(PCD::GetPlayerInfo); }, -1, [] {} },
		{ "player info: the team", [](AcsAssembler &a) { a.Push(0).Push(0).Op(PCD::GetPlayerInfo); }, 255, [] {} },
		{ "class of an empty slot", [](AcsAssembler &a) { a.Push(3).Op(PCD::PlayerClass); }, -1, [] {} },
		{ "camera of the player's own view", [](AcsAssembler &a) { a.Push(0).Op(PCD::CheckPlayerCamera); }, -1, [] {} },
		{ "fade at once", [](AcsAssembler &a) { a.Push(255).Push(0).Push(0).Push(32768).Push(0).Op(PCD::FadeTo).Push(1); }, 1,
			[] { EXPECT_FLOAT_EQ(players[0].blendR, 1.f); EXPECT_FLOAT_EQ(players[0].blendA, 0.5f); } },
		{ "fade over a second from nothing", [](AcsAssembler &a) { a.Push(0).Push(255).Push(0).Push(65536).Push(65536).Op(PCD::FadeTo).Push(1); }, 1,
			[] {
				// The fader is a thinker of its own, so the one pass of Run leaves it alive for a
				// fade of one second. Blends[0] is the start and Blends[1] the end; starting at
				// the target's green with alpha 0 keeps the screen from passing through another
				// colour on the way.
				TThinkerIterator<DFlashFader> it;
				DFlashFader *f = it.Next();
				ASSERT_NE(f, nullptr);
				EXPECT_FLOAT_EQ(f->Blends[0][1], 1.f) << "a fade from no blend starts at the target colour";
				EXPECT_FLOAT_EQ(f->Blends[0][3], 0.f);
				EXPECT_FLOAT_EQ(f->Blends[1][3], 1.f);
			} },
		{ "air control", [](AcsAssembler &a) { a.Push(1024).Op(PCD::SetAirControl).Push(1); }, 1, [] { EXPECT_EQ(level.aircontrol, 1024); } },
		// The count of things met takes the place of the three operands; the value below them stays.
		{ "damage a tid", [](AcsAssembler &a) { a.Push(9).Push(5).Push(10).Push(0).Op(PCD::DamageThing).Op(PCD::Add); }, 10,
			[] { FActorIterator it(5); EXPECT_EQ(it.Next()->health, 40); } },
		{ "damage a tid nobody has", [](AcsAssembler &a) { a.Push(9).Push(77).Push(10).Push(0).Op(PCD::DamageThing).Op(PCD::Add); }, 9, [] {} },
	};
	// In the first row the special -39 with string 0 is stored as special 80 with the negated name
	// index as its first argument. In the damage row the 9 stays below the operands, one monster
	// is met, and 9 + 1 gives 10, while its health goes from 50 to 40. With nobody met, 9 + 0
	// stays 9.
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &a) { a.String("OpsScript"); a.String("Death"); a.String("FLOOR0"); a.String("FLOOR1"); a.String("opstest_mod"); a.String("opstest_local"); a.String("NoState"); },
			[&](AcsAssembler &a) { c.code(a); });
		SpawnWithTid("OpsMonster", 64, 64, 5);
		// An earlier row leaves a blend of half strength behind, and the fade row needs to start
		// from none.
		players[0].blendA = 0;
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		c.check();
	}
}

TEST_F(ScriptOps, ThingSpecialWithoutActivatorChangesNothing)
{
	// The tid operand 0 means the activator, and this script has none. The final push shows that
	// the script carried on after the p-code and was not ended by it.
	Load([](AcsAssembler &) {}, [](AcsAssembler &a) { a.Push(0).Push(12).Push(1).Push(2).Push(3).Push(4).Push(5).Op(PCD::SetThingSpecial).Push(1); });
	AActor *mo = SpawnWithTid("OpsMonster", 64, 64, 5);
	Run(nullptr);
	EXPECT_EQ(ACS_WorldVars[Answer], 1);
	EXPECT_EQ(mo->special, 0);
	EXPECT_EQ(players[0].mo->special, 0);
}

// Direct calls again, on one level, with the later checks relying on the state the earlier ones
// left.
TEST_F(ScriptOps, MastersUserVariablesAndConsoleVariables)
{
	Load([](AcsAssembler &) {}, [](AcsAssembler &) {}, false);
	AActor *monster = SpawnWithTid("OpsMonster", 64, 64, 5);
	AActor *other = SpawnWithTid("OpsMonster", 192, 64, 6);
	AActor *ball = SpawnWithTid("OpsBall", 192, 192, 8);
	// The player is given a tid because a master is reported by tid; with tid 0 the player could
	// not be told from no master at all.
	players[0].mo->tid = 33;
	players[0].mo->AddToHash();

	EXPECT_FALSE(DoSetMaster(ball, monster)) << "only monsters get a master";
	// Kept to follow the count through the changes: the monster turns friendly (one less), the
	// other follows it (two less), and the monster turns hostile again when its master is removed,
	// which leaves one less than at the start.
	int total = level.total_monsters;
	EXPECT_TRUE(DoSetMaster(monster, players[0].mo));
	EXPECT_TRUE(monster->flags & MF_FRIENDLY);
	// Player slot 0 is stored as 1, so that 0 can stand for no player.
	EXPECT_EQ(monster->FriendPlayer, 1);
	EXPECT_EQ(DoGetMasterTID(monster), 33);
	EXPECT_TRUE(DoSetMaster(other, monster));
	EXPECT_EQ(DoGetMasterTID(other), 5);
	EXPECT_TRUE(other->flags & MF_FRIENDLY) << "friendliness comes from the master";
	EXPECT_TRUE(DoSetMaster(monster, nullptr));
	EXPECT_FALSE(monster->flags & MF_FRIENDLY);
	EXPECT_EQ(DoGetMasterTID(monster), 0);
	EXPECT_EQ(level.total_monsters, total - 1) << "a friendly monster leaves the total; one that is hostile again comes back";

	AActor *vars = SpawnWithTid("OpsVars", 100, 100, 0);
	SetUserVariable(vars, "user_one", 0, 17);
	SetUserVariable(vars, "user_list", 2, 9);
	// Two writes that must go nowhere: index 3 of a three-element array, and index 1 of a variable
	// that is no array. The reads below would show 99 if either had landed in a neighbouring
	// value.
	SetUserVariable(vars, "user_list", 3, 99);
	SetUserVariable(vars, "user_one", 1, 99);
	EXPECT_EQ(GetUserVariable(vars, "user_one", 0), 17);
	EXPECT_EQ(GetUserVariable(vars, "user_list", 2), 9);
	EXPECT_EQ(GetUserVariable(vars, "user_list", 3), 0);
	EXPECT_EQ(GetUserVariable(vars, "user_list", -1), 0);
	// The monster class has a real health field, but only names declared as user variables can be
	// reached through here, so a script cannot get at the other fields by name.
	EXPECT_EQ(GetUserVariable(vars, "health", 0), 0) << "only user variables";
	EXPECT_EQ(GetUserVariable(nullptr, "user_one", 0), 0);

	// A successful set changes the console variable itself, which is checked apart from the value
	// read through GetCVar. The refused sets that follow each fail for a different flag, and an
	// unknown or null name reads 0.
	EXPECT_TRUE(SetCVar(nullptr, "opstest_mod", 12, false));
	EXPECT_EQ(opstest_mod, 12);
	EXPECT_EQ(GetCVar(nullptr, "opstest_mod", false), 12);
	EXPECT_FALSE(SetCVar(nullptr, "opstest_plain", 12, false)) << "only add-on variables are set";
	EXPECT_EQ(opstest_plain, 8);
	EXPECT_FALSE(SetCVar(nullptr, "opstest_noset", 12, false));
	EXPECT_FALSE(SetCVar(nullptr, "opstest_local", 12, false));
	EXPECT_EQ(GetCVar(nullptr, "opstest_plain", false), 8);
	EXPECT_EQ(GetCVar(nullptr, "no_such_variable", false), 0);
	EXPECT_EQ(GetCVar(nullptr, nullptr, false), 0);

	EXPECT_EQ(int(GetActorSound(monster, 10)), 0);
}

// Per-player variables come from each player's user information, which every node keeps for
// every player; setting the console player's also sets the variable itself.
TEST_F(ScriptOps, PlayerVariablesComeFromEachPlayersInformation)
{
	// Slots 0 and 1 are both marked as in the game, with their information reset to the defaults,
	// so slot 2 serves as the one that is not. No level is loaded, as these functions work from
	// the players' information alone.
	for (int i = 0; i < 2; ++i)
	{
		playeringame[i] = true;
		players[i].userinfo.Reset();
	}
	// Values arrive in the user information as text, and the integer read has to convert them:
	// "21" is read as 21.
	players[1].userinfo.SetValueText(FName("opstest_user"), "21");
	players[1].userinfo.SetValueText(FName("Name"), "Second");
	opstest_user = 3;
	EXPECT_EQ(GetUserCVar(1, "opstest_user", false), 21);
	EXPECT_EQ(GetUserCVar(0, "opstest_user", false), 3);
	// A text result is a string number, to be turned into text through the string lookup. The name
	// is asked for in lower case and still found.
	EXPECT_STREQ(FBehavior::StaticLookupString(uint32_t(GetUserCVar(1, "name", true))), "Second");
	EXPECT_EQ(GetUserCVar(2, "opstest_user", false), 0) << "a slot not in the game";
	EXPECT_EQ(GetUserCVar(1, "opstest_mod", false), 0) << "not a per-player variable";

	// Slot 1 is not the console player, so the change stays in that player's information and the
	// variable keeps 3. The same call for slot 0 changes both to 7.
	EXPECT_TRUE(SetUserCVar(1, "opstest_user", 5, false));
	EXPECT_EQ(GetUserCVar(1, "opstest_user", false), 5);
	EXPECT_EQ(opstest_user, 3) << "another player's setting leaves this node's variable alone";
	EXPECT_TRUE(SetUserCVar(0, "opstest_user", 7, false));
	EXPECT_EQ(GetUserCVar(0, "opstest_user", false), 7);
	EXPECT_EQ(opstest_user, 7);
	EXPECT_FALSE(SetUserCVar(1, "name", 0, true)) << "only add-on variables are set";
	// The flag is global, and a second player left in the game would change how later tests set up
	// their levels.
	playeringame[1] = false;
}

// Numbered actor properties through the set and get p-codes: each case sets (or not) and reads
// back a property of the monster with tid 5.
TEST_F(ScriptOps, ActorProperties)
{
	// A row says which property to use, whether to write it first, and what must be read back,
	// which is often not what was written.
	struct Case
	{
		const char *what;
		int property;
		bool set;
		int32_t value;
		int32_t expected;
	};
	// Rows where written and read values differ show the limits: a flag written as 7 reads 1, a
	// damage of 0x40000005 is held to 0x3FFFFFFF, and writes to the target's tid or the radius are
	// ignored, so the radius stays 16 units. Numbers outside the table read 0 whether below or
	// above it.
	const Case cases[] = {
		{ "speed", 1, true, 5 << 16, 5 << 16 },
		{ "damage", 2, true, 7, 7 },
		{ "damage never names a damage expression", 2, true, 0x40000005, 0x3FFFFFFF },
		{ "alpha", 3, true, 32768, 32768 },
		{ "render style 64 is translucent", 4, true, 64, 64 },
		{ "render style 8 is none and changes nothing", 4, true, 8, 1 },
		{ "ambush flag", 10, true, 7, 1 },
		{ "friendly flag read", 16, false, 0, 0 },
		{ "the maximum health of a monster is its spawn health", 17, false, 0, 50 },
		{ "target tid cannot be set", 26, true, 5, 0 },
		{ "height reads", 35, false, 0, 56 << 16 },
		{ "radius cannot be set", 36, true, 1, 16 << 16 },
		{ "a jump height only bodies have", 12, true, 9, 0 },
		{ "damage multiplier starts at one", 43, false, 0, 65536 },
		{ "friction", 42, true, 1234, 1234 },
		{ "a number outside the table", 44, true, 3, 0 },
		{ "a negative number", -1, true, 3, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &) {}, [&](AcsAssembler &a)
		{
			// The operands are tid, property and value. Reading afterwards through the script as
			// well means the answer is what the actor kept and not merely what was passed.
			if (c.set) a.Push(5).Push(c.property).Push(c.value).Op(PCD::SetActorProperty);
			a.Push(5).Push(c.property).Op(PCD::GetActorProperty);
		});
		SpawnWithTid("OpsMonster", 64, 64, 5);
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
	}
}

TEST_F(ScriptOps, ActorPropertyHealthAndChecks)
{
	// Strings: 0 "OpsTag", 1 "opstag", 2 "".
	Load([](AcsAssembler &a) { a.String("OpsTag"); a.String("opstag"); a.String(""); },
		[](AcsAssembler &a) { a.Push(5).Push(0).Push(0).Op(PCD::SetActorProperty).Push(6).Push(0).Push(80).Op(PCD::SetActorProperty).Push(5).Push(21).Push(0).Op(PCD::SetActorProperty).Push(1); });
	// The script sets the health of tid 5 to 0 and that of tid 6 to 80, then the tag of tid 5 to
	// string 0. The first actor is alive and must die of it; the second is made dead here and must
	// stay at 0 and not rise to 80.
	AActor *live = SpawnWithTid("OpsMonster", 64, 64, 5);
	AActor *corpse = SpawnWithTid("OpsMonster", 192, 64, 6);
	corpse->health = 0;
	Run(players[0].mo);
	EXPECT_LE(live->health, 0) << "health 0 kills";
	EXPECT_EQ(live->target, players[0].mo) << "the activator is credited with the kill";
	EXPECT_EQ(corpse->health, 0) << "a corpse's health is not set";
	EXPECT_STREQ(live->GetTag(), "OpsTag");

	// The checks, through a thread of the module's script.
	FBehavior *module = nullptr;
	// Looks up script 1 and fills in the module that holds it, both of which are needed to make a
	// thread.
	const ScriptPtr *ptr = FBehavior::StaticFindScript(1, module);
	ASSERT_NE(ptr, nullptr);
	// Makes a thread that is never run here; it is wanted for its member functions, which need an
	// object of the script class to be called on.
	DLevelScript *script = P_GetScriptGoing(players[0].mo, nullptr, 1, ptr, module, nullptr, 0, 0);
	ASSERT_NE(script, nullptr);
	live->flags |= MF_FRIENDLY;
	// Compared as set or not set: the flag is stored as one bit, so a plain comparison of 1 with 5
	// would fail.
	EXPECT_TRUE(script->CheckActorProperty(5, 16, 5)) << "a flag checks as set for any non-zero value";
	EXPECT_FALSE(script->CheckActorProperty(5, 16, 0));
	EXPECT_TRUE(script->CheckActorProperty(5, 21, 1)) << "texts compare without regard to case";
	EXPECT_TRUE(script->CheckActorProperty(6, 5, 2)) << "no sound compares as the empty string";
	EXPECT_TRUE(script->CheckActorProperty(6, 36, 16 << 16));
	corpse->friction = 1234;
	EXPECT_EQ(script->GetActorProperty(6, 42), 1234);
	// The same property reads back as 1234 just above, so it is the check that leaves these
	// numbers out and not the property.
	EXPECT_FALSE(script->CheckActorProperty(6, 42, 1234)) << "properties above 41 never check";
	EXPECT_FALSE(script->CheckActorProperty(77, 36, 0));
	EXPECT_EQ(script->GetActorProperty(77, 36), 0);

	// A stencil colour reads back with its nearest palette index in the top byte.
	script->SetActorProperty(6, 41, 0xFF0000);
	// Made unsigned because the palette index in the top byte can reach 255 and would otherwise
	// make the number negative, and the shift by 24 would then drag the sign along.
	uint32_t shade = uint32_t(script->GetActorProperty(6, 41));
	EXPECT_EQ(shade & 0xFFFFFF, 0xFF0000u);
	EXPECT_EQ(shade >> 24, ColorMatcher.Pick(255, 0, 0));
}

// A new activator by pointer starts from the actor of the tid, and tid 0 is the activator: the
// player's target becomes the activator.
TEST_F(ScriptOps, ActivatorByPointerFromTheActivator)
{
	// The selector is applied to the actor that the tid names. With tid 0 the player's target, the
	// monster, becomes the activator and its tid 5 is read; with tid 5 the monster has no target,
	// and the tid read afterwards is 0.
	struct Case
	{
		const char *what;
		int tid, selector;
		int expected;
	};
	const Case cases[] = {
		{ "tid 0: the activator's target", 0, AAPTR_TARGET, 5 },
		{ "tid 5: the monster's target", 5, AAPTR_TARGET, 0 },
		{ "tid 5 itself", 5, AAPTR_DEFAULT, 5 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &) {}, [&](AcsAssembler &a)
		{
			// The function's own result is dropped, so that the activator's tid read next is what
			// gets stored.
			a.Push(c.tid).Push(c.selector).Op(PCD::CallExtended).Idx(2).Imm(12).Op(PCD::Drop);
			a.Op(PCD::PushActivatorTid);
		});
		AActor *monster = SpawnWithTid("OpsMonster", 64, 64, 5);
		// The link is made after the monster is spawned and taken away after the script, so the
		// player does not keep pointing at an actor of this level.
		players[0].mo->target = monster;
		Run(players[0].mo);
		players[0].mo->target = nullptr;
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
	}
}

// The extended functions through the CallExtended p-code: the arguments go on the stack, the
// first deepest, and the result replaces them.
TEST_F(ScriptOps, ExtendedFunctions)
{
	// One row per call, with its function number, arguments and result. The result is compared as
	// a string when text is given, by its sign when sign is set, and as a number otherwise.
	struct Case
	{
		const char *what;
		int func;
		std::vector<int32_t> args;
		int32_t expected;
		const char *text;		// the result as a string, when it is one
		bool sign = false;		// only the sign of the result counts
	};
	// Strings: 0 "hello", 1 "HELLO", 2 "\xE9xy", 3 "OpsMonster", 4 "opstest_mod", 5 "user_one", 6 "nosuchvarname".
	const Case cases[] = {
		{ "the empty function", 37, { 1, 2 }, 0, nullptr },
		{ "a number past the table", 97, { 1 }, 0, nullptr },
		{ "number 0", 0, {}, 0, nullptr },
		{ "a byte above 127 is negative", 15, { 2, 0 }, -23, nullptr },
		{ "a char past the end", 15, { 0, 5 }, 0, nullptr },
		{ "left with count -1 is the whole string", 65, { 0, -1 }, 0, "hello" },
		{ "left 2", 65, { 0, 2 }, 0, "he" },
		{ "right with count 0 is empty", 66, { 0, 0 }, 0, "" },
		{ "right 3", 66, { 0, 3 }, 0, "llo" },
		{ "middle from past the end is empty", 67, { 0, 10, 2 }, 0, "" },
		{ "middle cut at the end", 67, { 0, 3, 100 }, 0, "lo" },
		{ "compare", 63, { 0, 1 }, 1, nullptr, true },
		{ "compare the other way", 63, { 1, 0 }, -1, nullptr, true },
		{ "compare the first bytes only", 63, { 0, 6, 0 }, 0, nullptr },
		{ "compare without case", 64, { 0, 1 }, 0, nullptr },
		{ "compare needs two", 63, { 0 }, 0, nullptr },
		{ "integer square root", 48, { 17 }, 4, nullptr },
		{ "square root of a negative", 48, { -4 }, 0, nullptr },
		{ "fixed square root", 49, { 4 << 16 }, 2 << 16, nullptr },
		{ "fixed vector length", 50, { 3 << 16, 4 << 16 }, 5 << 16, nullptr },
		{ "set an add-on variable", 53, { 4, 21 }, 1, nullptr },
		{ "set with three arguments does nothing", 53, { 4, 21, 0 }, 0, nullptr },
		{ "read as text with two arguments does nothing", 56, { 4, 0 }, 0, nullptr },
		{ "class of a tid", 68, { 5 }, 0, "OpsMonster" },
		{ "class of nobody", 68, { 77 }, 0, "None" },
		{ "is actor class", 27, { 5, 3 }, 1, nullptr },
		{ "user variable of tid 0 without such a variable still counts one", 24, { 0, 5, 3 }, 1, nullptr },
		{ "a user variable name nobody knows", 24, { 5, 6, 3 }, 0, nullptr },
		{ "check a property", 22, { 5, 36, 16 << 16 }, 1, nullptr },
		{ "a free tid", 47, { 5 }, 1, nullptr },
		{ "a forced spawn", 36, { 3, 2 << 16, 64 << 16, 0, 0, 0 }, 1, nullptr },
		{ "maximum of an item class", 93, { 5, 7 }, 0, nullptr },
		{ "a tid nobody carries can be raised", 85, { 77 }, 1, nullptr },
		{ "armour detail 0 without armour", 81, { 0 }, 0, "None" },
		{ "armour detail 3 without armour", 81, { 3 }, 0, nullptr },
		{ "no ready weapon", 69, {}, 0, "None" },
		{ "power-up tics of a class that is no power-up", 78, { 5, 3 }, 0, nullptr },
		{ "sight between two activators", 35, { 0, 0, 0 }, 1, nullptr },
		{ "the monster sees the player", 35, { 5, 0, 0 }, 1, nullptr },
		{ "sky speed", 18, { 1, 65536 }, 1, nullptr },
		{ "activation of a line id nobody has", 77, { 99 }, 0, nullptr },
		{ "spot of a polyobject that is none", 33, { 9 }, 0x7FFFFFFF, nullptr },
		{ "a monster has its monster flag", 75, { 5, 8 }, 1, nullptr },
		{ "and no friendly flag", 75, { 5, 9 }, 0, nullptr },
		{ "drop an item of no class", 74, { 5, 6 }, 0, nullptr },
		{ "a decal that is none", 72, { 5, 6 }, 0, nullptr },
		{ "eye height of a monster is half its height", 14, { 5 }, 28 << 16, nullptr },
		{ "a sound that is none", 61, { 5, 6 }, 0, nullptr },
		{ "a particle living 0 tics", 96, { 0xFF0000, 0, 0 }, 0, nullptr },
		{ "a line field nobody set", 1, { 7, 6 }, 0, nullptr },
		{ "activator from a tid", 12, { 5 }, 1, nullptr },
		{ "activator from tid 0 clears it", 12, { 0 }, 0, nullptr },
		{ "the same pointer twice", 84, { 0, 0 }, 1, nullptr },
		{ "pick the monster along a line", 83, { 0, 40960, 0, 256 << 16, 0 }, 1, nullptr },
		{ "pick nothing behind the player", 83, { 0, 8192, 0, 32 << 16, 0 }, 0, nullptr },
		{ "x velocity after one tic of ground friction", 9, { 5 }, int32_t((int64_t(3 << 16) * 0xE800) >> 16), nullptr },
	};
	// Some rows worked through: byte 0xE9 is 233 and reads as 233 - 256 = -23. The square root of
	// 17 is cut to 4. In fixed point, 3 and 4 give a vector length of 5. A speed of 3 units times
	// 0xE800 / 0x10000 gives 178176, about 2.72, because the actor moved before the script read
	// it.
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// The order fixes the numbers used in the rows. After the first seven come 7 "NoItem", 8
		// "ISMONSTER" and 9 "FRIENDLY", the last two being names of actor flags.
		Load([](AcsAssembler &a) { a.String("hello"); a.String("HELLO"); a.String("\xE9xy"); a.String("OpsMonster"); a.String("opstest_mod"); a.String("user_one"); a.String("nosuchvarname"); a.String("NoItem"); a.String("ISMONSTER"); a.String("FRIENDLY"); },
			[&](AcsAssembler &a)
			{
				for (int32_t v : c.args) a.Push(v);
				// The p-code is followed by the number of arguments and then the function number.
				// Whatever the function does, the arguments are replaced by one result, which is
				// why even unknown numbers must leave a 0 to store.
				a.Op(PCD::CallExtended).Idx(int(c.args.size())).Imm(c.func);
			});
		// A velocity for the row that reads it back; the other rows ignore it.
		SpawnWithTid("OpsMonster", 64, 64, 5)->velx = 3 << 16;
		// Put back before each row, because one of them sets it to 21 and the check after the loop
		// wants to see 4 again.
		opstest_mod = 4;
		Run(players[0].mo);
		if (c.text != nullptr)
		{
			const char *text = FBehavior::StaticLookupString(uint32_t(ACS_WorldVars[Answer]));
			ASSERT_NE(text, nullptr);
			EXPECT_STREQ(text, c.text);
		}
		else if (c.sign)
		{
			// Gives 1, 0 or -1 for a positive, zero or negative answer. Comparing strings promises
			// no more than the sign, so the exact number is not tested.
			EXPECT_EQ((ACS_WorldVars[Answer] > 0) - (ACS_WorldVars[Answer] < 0), c.expected);
		}
		else
		{
			EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		}
	}
	EXPECT_EQ(opstest_mod, 4) << "the last case left the variable alone";
}

// More extended functions, each checked by what it does to the world: velocities, facing, pitch
// and roll, forced spawns, user arrays, fog classes, quakes, warps, line attacks, dropped items,
// text variables and fonts.
TEST_F(ScriptOps, ExtendedFunctionsOnActors)
{
	// The check receives the monster (tid 5), the OpsVars actor (tid 6) and the stored answer,
	// since most of these functions are judged by the actor they changed.
	struct Case
	{
		const char *what;
		int func;
		std::vector<int32_t> args;
		std::function<void(AActor *monster, AActor *vars, int32_t answer)> check;
	};
	// Strings: 0 "OpsMonster", 1 "OpsItem", 2 "OpsBall", 3 "user_list", 4 "opstest_text", 5 "xyz",
	// 6 "NoSuchFont", 7 "name".
	auto count = [](const char *cls) { return Count(cls); };
	// Angles are passed in 16 bits and stored in the upper half of 32, so 0x4000 becomes
	// 0x40000000. Adding to the velocity traces as 2 units reduced by friction to 118784, plus
	// 65536, giving 184320. The search for a free tid from 5 skips 5 and 6, which are taken, and
	// gives 7.
	const Case cases[] = {
		{ "set a velocity", 23, { 5, 1 << 16, 2 << 16, 3 << 16, 0, 0 }, [](AActor *m, AActor *, int32_t)
			{ EXPECT_EQ(m->velx, 1 << 16); EXPECT_EQ(m->vely, 2 << 16); EXPECT_EQ(m->velz, 3 << 16); } },
		{ "add to a velocity", 23, { 5, 0, 1 << 16, 0, 1, 0 }, [](AActor *m, AActor *, int32_t)
			{ EXPECT_EQ(m->vely, int32_t((int64_t(2 << 16) * 0xE800) >> 16) + (1 << 16)) << "after a tic of ground friction"; } },
		{ "turn to a quarter", 79, { 5, 0x4000 }, [](AActor *m, AActor *, int32_t) { EXPECT_EQ(m->angle, 0x40000000u); } },
		{ "turning needs two arguments", 79, { 5 }, [](AActor *m, AActor *, int32_t) { EXPECT_EQ(m->angle, 0u); } },
		{ "pitch", 80, { 5, 0x800 }, [](AActor *m, AActor *, int32_t) { EXPECT_EQ(m->pitch, 0x8000000); } },
		{ "roll at once", 88, { 5, 0x1000 }, [](AActor *m, AActor *, int32_t) { EXPECT_EQ(m->roll, 0x10000000u); } },
		{ "turn the roll", 89, { 5, 0x2000 }, [](AActor *m, AActor *, int32_t) { EXPECT_EQ(m->roll, 0x20000000u); } },
		{ "read the roll", 90, { 5 }, [](AActor *, AActor *, int32_t a) { EXPECT_EQ(a, 0x3000); } },
		{ "read the roll of nobody", 90, { 77 }, [](AActor *, AActor *, int32_t a) { EXPECT_EQ(a, 0); } },
		{ "a free tid", 46, {}, [](AActor *, AActor *, int32_t a) { EXPECT_GT(a, 0); EXPECT_NE(a, 5); EXPECT_NE(a, 6); } },
		{ "a free tid from 5", 46, { 5, 0 }, [](AActor *, AActor *, int32_t a) { EXPECT_EQ(a, 7); } },
		{ "a forced spawn on a taken spot", 20, { 0, 5, 9, 64 }, [count](AActor *, AActor *, int32_t a)
			{
				// The spot is occupied by the monster itself, so an ordinary spawn would be
				// blocked; being forced, it leaves two monsters there. The new one is found by its
				// tid 9, and its byte angle of 64 is a quarter turn.
				EXPECT_EQ(a, 1);
				EXPECT_EQ(count("OpsMonster"), 2);
				AActor *made = FActorIterator(9).Next();
				ASSERT_NE(made, nullptr);
				EXPECT_EQ(made->angle, 0x40000000u);
			} },
		{ "a forced spawn facing the spot's way", 21, { 0, 5, 9 }, [](AActor *m, AActor *, int32_t a)
			{
				EXPECT_EQ(a, 1);
				AActor *made = FActorIterator(9).Next();
				ASSERT_NE(made, nullptr);
				// The new actor takes the angle of the spot, so it is compared with the monster
				// and not with a fixed number.
				EXPECT_EQ(made->angle, m->angle);
			} },
		{ "set a user array element", 28, { 6, 3, 1, 42 }, [](AActor *, AActor *v, int32_t)
			{ EXPECT_EQ(GetUserVariable(v, "user_list", 1), 42); } },
		{ "read a user array element", 29, { 6, 3, 2 }, [](AActor *, AActor *, int32_t a) { EXPECT_EQ(a, 9); } },
		{ "an element past the array", 29, { 6, 3, 3 }, [](AActor *, AActor *, int32_t a) { EXPECT_EQ(a, 0); } },
		{ "fog classes", 86, { 5, 1, 2 }, [](AActor *m, AActor *, int32_t)
			{
				EXPECT_EQ(m->TeleFogSourceType, PClass::FindClass("OpsItem"));
				EXPECT_EQ(m->TeleFogDestType, PClass::FindClass("OpsBall"));
			} },
		{ "an axis quake", 91, { 0, 2, 2, 2, 35, 0, 512, 0 }, [](AActor *, AActor *, int32_t a)
			{
				EXPECT_EQ(a, 1);
				// The quake exists as a thinker, and with a duration of 35 tics it is still there
				// after the single pass of Run.
				TThinkerIterator<DEarthquake> it;
				EXPECT_NE(it.Next(), nullptr);
			} },
		{ "a quake without anyone to shake", 91, { 77, 2, 2, 2, 35, 0, 512, 0 }, [](AActor *, AActor *, int32_t a)
			{ EXPECT_EQ(a, 0); } },
		{ "warp beside the monster", 92, { 5, 40 << 16, 0, 0, 0, 0 }, [](AActor *m, AActor *, int32_t a)
			{
				EXPECT_EQ(a, 1);
				// The monster faces angle 0, so an offset of 40 units forward is 40 units in x.
				EXPECT_EQ(players[0].mo->x, m->x + (40 << 16));
				EXPECT_EQ(players[0].mo->y, m->y);
			} },
		{ "warp a quarter turn round, pitched", 92, { 5, 40 << 16, 0, 0, 0x4000, 2, 0, 0, 0, 0, 0x800 },
			[](AActor *m, AActor *, int32_t a)
			{
				EXPECT_EQ(a, 1);
				// Turned by a quarter, the same 40 units forward point along y, and x stays that
				// of the monster. The last argument sets the pitch, 0x800 in the upper half.
				EXPECT_EQ(players[0].mo->x, m->x);
				EXPECT_EQ(players[0].mo->y, m->y + (40 << 16));
				EXPECT_EQ(players[0].mo->angle, 0x40000000u);
				EXPECT_EQ(players[0].mo->pitch, 0x8000000);
			} },
		{ "warp to nobody", 92, { 77, 0, 0, 0, 0, 0 }, [](AActor *, AActor *, int32_t a) { EXPECT_EQ(a, 0); } },
		{ "drop an item", 82, { 0, 1 }, [count](AActor *, AActor *, int32_t)
			{
				// Both halves are needed: the item has left the inventory, and it has not simply
				// been destroyed.
				EXPECT_EQ(players[0].mo->FindInventory(PClass::FindClass("OpsItem")), nullptr);
				EXPECT_EQ(count("OpsItem"), 1) << "the dropped item lies in the world";
			} },
		{ "set a text variable", 57, { 4, 5 }, [](AActor *, AActor *, int32_t a)
			{ EXPECT_EQ(a, 1); EXPECT_STREQ(*opstest_text, "xyz"); } },
		{ "read a player's text variable", 58, { 0, 7 }, [](AActor *, AActor *, int32_t a)
			{ EXPECT_STREQ(FBehavior::StaticLookupString(uint32_t(a)), players[0].userinfo.GetName()); } },
		{ "a font nobody has", 73, { 6 }, [](AActor *, AActor *, int32_t a) { EXPECT_EQ(a, 0); } },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &a) { a.String("OpsMonster"); a.String("OpsItem"); a.String("OpsBall"); a.String("user_list");
			a.String("opstest_text"); a.String("xyz"); a.String("NoSuchFont"); a.String("name"); },
			[&](AcsAssembler &a)
			{
				for (int32_t v : c.args) a.Push(v);
				a.Op(PCD::CallExtended).Idx(int(c.args.size())).Imm(c.func);
			});
		AActor *monster = SpawnWithTid("OpsMonster", 64, 64, 5);
		// Starting values for the rows: a sideways speed for the velocity rows, a roll of
		// 0x30000000 that reads as 0x3000, element 2 of the user array, and an item to drop. All
		// are set after Load and before the script.
		monster->vely = 2 << 16;
		monster->roll = 0x30000000;
		AActor *vars = SpawnWithTid("OpsVars", 192, 192, 6);
		SetUserVariable(vars, "user_list", 2, 9);
		players[0].mo->GiveInventoryType(PClass::FindClass("OpsItem"));
		// A row changes the text to "xyz", and the variable is global, so it starts over for each
		// row.
		opstest_text = "abc";
		Run(players[0].mo);
		c.check(monster, vars, ACS_WorldVars[Answer]);
	}
}

// A named script is started through the script special of each named function, its number the
// name's index negated: the plain and the always form start it for the next tic, the one with a
// result runs it at once and hands back what it set.
TEST_F(ScriptOps, NamedScriptsRunThroughTheirSpecials)
{
	// The arguments after the name: the map (0, this one) and the script's argument, or for the
	// form with a result the script's arguments alone.
	struct Case { const char *what; int func; std::vector<int32_t> args; int32_t answer; int32_t ran; };
	// The answer is what the function gave script 1, and ran is what the named script left in
	// world variable 2. Only the form with a result hands back the 7 that the script set; the
	// plain forms hand back 1 for a successful start. Terminating gives 1 even with nothing
	// running.
	static const Case cases[] = {
		{ "execute", 39, { 0, 7 }, 1, 7 },
		{ "execute always", 45, { 0, 7 }, 1, 7 },
		{ "execute with its result", 44, { 7 }, 7, 7 },
		{ "terminate one that is not running", 41, { 0 }, 1, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// The named script (its argument into world variable 2 and into the result) goes in ahead
		// of script 1, with the strings.
		Load([](AcsAssembler &a)
			{
				// The name is string 0 and the named script is assembled at once, while script 1
				// gets its own label after it. ScriptAt files the script under -1, and ScriptName
				// gives that number its name.
				a.String("TestNamedOps");
				int named = a.NewLabel();
				a.Place(named);
				// Stores the argument twice, once where the test can see that the script ran and
				// once as the result for the caller.
				a.Op1(PCD::LocalPush, 0).Op1(PCD::WorldAssign, 2).Op1(PCD::LocalPush, 0).Op(PCD::SetResult).End();
				a.ScriptAt(-1, SCRIPT_Closed, 1, named);
				a.ScriptName("TestNamedOps");
			},
			[&](AcsAssembler &a)
			{
				// The name's string number is the first argument and not part of the row, hence
				// the 1 added to the argument count below.
				a.Push(0);
				for (int32_t v : c.args) a.Push(v);
				a.Op(PCD::CallExtended).Idx(int(c.args.size()) + 1).Imm(c.func);
			});
		ACS_WorldVars[2] = 0;
		// Two passes are needed. The first runs script 1, which starts the named script for the
		// next tic, and the second runs that. After one pass alone world variable 2 would still be
		// 0 in the two execute rows.
		Run(players[0].mo);
		DThinker::RunThinkers();
		EXPECT_EQ(ACS_WorldVars[Answer], c.answer);
		EXPECT_EQ(ACS_WorldVars[2], c.ran);
	}
}

// A line attack along the line to the monster hurts it; one the other way does not.
TEST_F(ScriptOps, FireLineAttackHurtsWhatItHits)
{
	// The attack away from the monster is the counter-proof: if damage went to whatever is near,
	// both directions would hurt.
	for (int side = 0; side < 2; ++side)
	{
		SCOPED_TRACE(side == 0 ? "towards" : "away");
		Load([](AcsAssembler &) {}, [&](AcsAssembler &a)
		{
			// The angle comes from world variable 1, set below once the monster stands.
			a.Push(0).Op1(PCD::WorldPush, 1).Push(0).Push(10).Op(PCD::CallExtended).Idx(4).Imm(60);
		});
		AActor *monster = SpawnWithTid("OpsMonster", 160, 64, 5);
		AActor *shooter = players[0].mo;
		angle_t toward = R_PointToAngle2(shooter->x, shooter->y, monster->x, monster->y);
		// Scripts give angles in 16 bits, so the upper half of the full angle is used. Adding
		// ANGLE_180 wraps round as angles do. The variable is written after Load and is read by
		// the script within Run.
		ACS_WorldVars[1] = int32_t((toward + (side == 0 ? 0 : ANGLE_180)) >> 16);
		Run(shooter);
		// The attack does 10 damage and the monster starts with 50, so a hit leaves 40 and a miss
		// 50.
		EXPECT_EQ(monster->health, side == 0 ? 40 : 50);
	}
}

// The sound functions: a sound by the actor's slot on a channel, its volume changed and the
// channel stopped, and the named sequences started on an actor and on the tagged sectors.
TEST_F(ScriptOps, ExtendedSoundFunctions)
{
	// A row's script plays, changes or stops sounds on the monster, and the check looks at the
	// calls the recording output received in place of a sound device.
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		std::function<void(RecordingOutput &out, AActor *monster)> check;
	};
	// Drops each call's result, so several calls can follow one another in a row without filling
	// the stack. The rows hold this helper by reference, so it has to live as long as the table.
	auto ext = [](AcsAssembler &a, std::vector<int32_t> args, int func)
	{
		for (int32_t v : args) a.Push(v);
		a.Op(PCD::CallExtended).Idx(int(args.size())).Imm(func).Op(PCD::Drop);
	};
	// Strings: 0 "OpsSequence", 1 "NoSequence".
	const Case cases[] = {
		{ "play the see sound on the weapon channel", [&](AcsAssembler &a) { ext(a, { 5, 0, 1 }, 71); },
			[](RecordingOutput &out, AActor *)
			{
				// Exactly one call is demanded, since a sound started twice would also satisfy a
				// test for its volume.
				ASSERT_EQ(out.Calls("StartSound3D").size(), 1u);
				EXPECT_EQ(out.Calls("StartSound3D")[0].volume, 1.f);
			} },
		{ "a slot without a sound plays nothing", [&](AcsAssembler &a) { ext(a, { 5, 2, 1 }, 71); },
			[](RecordingOutput &out, AActor *) { EXPECT_EQ(out.Calls("StartSound3D").size(), 0u); } },
		{ "at half volume", [&](AcsAssembler &a) { ext(a, { 5, 0, 1, 32768 }, 71); },
			[](RecordingOutput &out, AActor *)
			{
				ASSERT_EQ(out.Calls("StartSound3D").size(), 1u);
				// Volumes are fixed-point numbers: 32768 of 65536 is 0.5, and 16384 in the row
				// below is 0.25.
				EXPECT_EQ(out.Calls("StartSound3D")[0].volume, 0.5f);
			} },
		{ "change the channel's volume", [&](AcsAssembler &a) { ext(a, { 5, 0, 1 }, 71); ext(a, { 5, 1, 16384 }, 70); },
			[](RecordingOutput &out, AActor *)
			{
				ASSERT_EQ(out.Calls("ChannelVolume").size(), 1u);
				EXPECT_EQ(out.Calls("ChannelVolume")[0].volume, 0.25f);
			} },
		{ "stop the channel", [&](AcsAssembler &a) { ext(a, { 5, 0, 1 }, 71); ext(a, { 5, 1 }, 62); },
			[](RecordingOutput &out, AActor *monster)
			{
				EXPECT_EQ(out.Calls("StopChannel").size(), 1u);
				// Checks the game's own list of playing sounds too, not only the call to the
				// output. In the next row channel 2 is stopped while the sound is on channel 1,
				// and it must go on.
				EXPECT_FALSE(S_IsActorPlayingSomething(monster, 1, 0));
			} },
		{ "stop another channel leaves it", [&](AcsAssembler &a) { ext(a, { 5, 0, 1 }, 71); ext(a, { 5, 2 }, 62); },
			[](RecordingOutput &out, AActor *monster)
			{
				EXPECT_EQ(out.Calls("StopChannel").size(), 0u);
				EXPECT_TRUE(S_IsActorPlayingSomething(monster, 1, 0));
			} },
		{ "a sequence on the actor", [&](AcsAssembler &a) { ext(a, { 5, 0 }, 30); },
			[](RecordingOutput &, AActor *monster)
			{
				DSeqNode *node = DSeqNode::FirstSequence();
				ASSERT_NE(node, nullptr);
				EXPECT_EQ(node->Source(), monster);
			} },
		{ "a sequence nobody defined", [&](AcsAssembler &a) { ext(a, { 5, 1 }, 30); },
			[](RecordingOutput &, AActor *) { EXPECT_EQ(DSeqNode::FirstSequence(), nullptr); } },
		{ "a sequence in the tagged sector", [&](AcsAssembler &a) { ext(a, { 3, 0, 1 }, 31); },
			[](RecordingOutput &, AActor *)
			{
				EXPECT_NE(SN_CheckSequence(&sectors[0], 1), nullptr) << "at location 1, the floor";
			} },
		{ "a location past the four plays at location 3", [&](AcsAssembler &a) { ext(a, { 3, 0, 9 }, 31); },
			[](RecordingOutput &, AActor *)
			{
				// Location 9 is brought down to 3, the last one. The second check makes sure that
				// the sequence did not also start on the floor.
				EXPECT_NE(SN_CheckSequence(&sectors[0], 3), nullptr);
				EXPECT_EQ(SN_CheckSequence(&sectors[0], 1), nullptr);
			} },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// The row's own lumps define the sound and the sequence: DSOPS is the data, SNDINFO names
		// it ops/see, and SNDSEQ uses that name. The pushed 0 is there for the store, as the calls
		// have dropped their results.
		Load([](AcsAssembler &a) { a.String("OpsSequence"); a.String("NoSequence"); },
			[&](AcsAssembler &a) { c.code(a); a.Push(0); }, true, OpsRoom(),
			{ { "DSOPS", std::string(16, '.') }, { "SNDINFO", "ops/see DSOPS\n" },
				{ "SNDSEQ", ":OpsSequence\n playrepeat ops/see\nend\n" } });
		// Created within the loop, so the calls recorded for one row do not count in the next, and
		// before the script plays anything.
		RecordingOutput out;
		// Can be read only after Load, because the lumps come with the level's WAD. The sounds are
		// read before the sequences, which refer to them by name.
		CaptureConsole([] { S_ParseSndInfo(false); S_ParseSndSeq(-1); });
		AActor *monster = SpawnWithTid("OpsMonster", 64, 64, 5);
		monster->SeeSound = S_FindSound("ops/see");
		// Sound 0 is no sound. If the definitions had not been read, the rows that expect silence
		// would pass for the wrong reason.
		ASSERT_NE(int(monster->SeeSound), 0);
		// The sounds are heard from the console player's camera, so one has to be set before the
		// script runs.
		players[consoleplayer].camera = players[0].mo;
		Run(players[0].mo);
		c.check(out, monster);
		// Sequences are stopped before the channels, as a running sequence could start its sound
		// again. The definitions go last, when nothing playing refers to them any more, and the
		// camera is cleared because its actor belongs to this level.
		SN_StopAllSequences();
		S_StopAllChannels();
		players[consoleplayer].camera = nullptr;
		S_ClearSndSeq();
		S_ClearSoundData();
	}
}

TEST_F(ScriptOps, ExtendedFunctionsChangeTheWorld)
{
	// Several calls in one script, each followed by a drop, so that a result left on the stack or
	// one argument too many taken would upset the calls after it. The last call keeps its result
	// for the answer.
	Load([](AcsAssembler &a) { a.String("user_one"); a.String("opstest_mod"); },
		[](AcsAssembler &a)
		{
			a.Push(5).Push(0).Push(11).Op(PCD::CallExtended).Idx(3).Imm(24).Op(PCD::Drop);	// SetActorUserVar
			a.Push(1).Push(33).Op(PCD::CallExtended).Idx(2).Imm(53).Op(PCD::Drop);			// SetCVarInt
			a.Push(3).Push(5).Push(0).Push(0).Op(PCD::CallExtended).Idx(4).Imm(94).Op(PCD::Drop);	// SetTaggedSectorDamage
			a.Push(7).Push(5).Op(PCD::CallExtended).Idx(2).Imm(76).Op(PCD::Drop);			// SetLineActivationFlags
			a.Push(7).Op(PCD::CallExtended).Idx(1).Imm(77).Op1(27, 1);						// GetLineActivationFlags
			a.Push(5).Push(0).Op(PCD::CallExtended).Idx(2).Imm(25);						// GetActorUserVar
		});
	// Spawned after Load and found by the script through tid 5. Its user variable is written by
	// the first call and read by the last, so 11 must show up both in the actor and in the answer.
	AActor *vars = SpawnWithTid("OpsVars", 64, 64, 5);
	Run(players[0].mo);
	EXPECT_EQ(GetUserVariable(vars, "user_one", 0), 11);
	EXPECT_EQ(ACS_WorldVars[Answer], 11);
	EXPECT_EQ(opstest_mod, 33);
	EXPECT_EQ(sectors[0].damageamount, 5);
	EXPECT_EQ(sectors[0].damageinterval, 1) << "an interval of 0 becomes 1";
	EXPECT_EQ(lines[0].activation, 5u);
	// The activation flags read back within the script, stored in world variable 1 because
	// variable 0 is kept for the final value.
	EXPECT_EQ(ACS_WorldVars[1], 5);
}

// A script's particle takes each argument from its own place: position, velocity and acceleration
// in fixed point, the lifetime, size, start alpha and fade step held to what the pool can store.
TEST_F(ScriptOps, ScriptParticlesTakeEachArgument)
{
	// One script call makes one particle, whose fields are then compared with the row one by one.
	struct Case
	{
		const char *what;
		std::vector<int32_t> args;
		// The arguments of the first row are all different where the fields are alike, so two
		// swapped arguments would show.
		fixed_t pos[3], vel[3], acc[3];
		int ttl, size, trans, fade, bright;
	};
	// The default row gives a lifetime of 35 and a fade step of 255 / 35, which is 7 in whole
	// numbers. In the last row 300 is held to 255, the size 70000 to 65535, and 999 to 255 for
	// both alpha and fade; cut off to their low bits they would be quite different numbers.
	const Case cases[] = {
		{ "every argument", { 0xFF0000, 1, 20, 4, 10 << 16, 20 << 16, 30 << 16, 1 << 16, 2 << 16, 3 << 16, 4, 5, 6, 128, 7 },
			{ 10 << 16, 20 << 16, 30 << 16 }, { 1 << 16, 2 << 16, 3 << 16 }, { 4, 5, 6 }, 20, 4, 128, 7, 1 },
		{ "the defaults", { 0xFF0000 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, 35, 1, 255, 255 / 35, 0 },
		{ "a lifetime of 300 lives 255 tics, and the rest is held too", { 0xFF0000, 0, 300, 70000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 999, 999 },
			{ 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, 255, 65535, 255, 255, 0 },
	};
	// The pool has to exist before a particle can be taken from it. It is made once, and emptied
	// for each row so that the particle found below is the row's own.
	P_InitParticles();
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		P_ClearParticles();
		Load([](AcsAssembler &) {}, [&](AcsAssembler &a)
		{
			for (int32_t v : c.args) a.Push(v);
			a.Op(PCD::CallExtended).Idx(int(c.args.size())).Imm(96);
		});
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], 0);
		// The head of the list of living particles is an index, with NO_PARTICLE as the end mark.
		// It is tested before being used to index the pool.
		ASSERT_NE(ActiveParticles, WORD(NO_PARTICLE));
		const particle_t &p = Particles[ActiveParticles];
		EXPECT_EQ(p.tnext, WORD(NO_PARTICLE)) << "one particle";
		// The position is the one passed in, although the particle has a velocity: the thinkers'
		// pass in Run does not move particles.
		EXPECT_EQ(p.x, c.pos[0]); EXPECT_EQ(p.y, c.pos[1]); EXPECT_EQ(p.z, c.pos[2]);
		EXPECT_EQ(p.velx, c.vel[0]); EXPECT_EQ(p.vely, c.vel[1]); EXPECT_EQ(p.velz, c.vel[2]);
		EXPECT_EQ(p.accx, c.acc[0]); EXPECT_EQ(p.accy, c.acc[1]); EXPECT_EQ(p.accz, c.acc[2]);
		EXPECT_EQ(p.ttl, c.ttl);
		EXPECT_EQ(p.size, c.size);
		EXPECT_EQ(p.trans, c.trans);
		EXPECT_EQ(p.fade, c.fade);
		EXPECT_EQ(p.bright, c.bright);
	}
	P_ClearParticles();
}

// Sector damage set by a script keeps its interval and leak chance within the 16-bit fields: an
// interval past them is the longest one, not one that wraps to none.
TEST_F(ScriptOps, TaggedSectorDamageHeldToItsFields)
{
	struct Case { int32_t interval, leak; short storedInterval, storedLeak; };
	// Plain cutting to 16 bits would turn 40000 into -25536 and 65536 into 0, which is no interval
	// at all. Held to the range they become the longest interval. An interval of 0 is raised to 1,
	// while a leak chance of 0 is kept.
	const Case cases[] = {
		{ 0, 0, 1, 0 }, { 100, 20, 100, 20 }, { 40000, 70000, SHRT_MAX, SHRT_MAX }, { 65536, -70000, SHRT_MAX, SHRT_MIN },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.interval);
		Load([](AcsAssembler &) {}, [&](AcsAssembler &a)
		{
			// Tag, amount, damage type, interval and leak chance, in that order.
			a.Push(3).Push(5).Push(0).Push(c.interval).Push(c.leak).Op(PCD::CallExtended).Idx(5).Imm(94);
		});
		Run(players[0].mo);
		EXPECT_EQ(sectors[0].damageamount, 5);
		EXPECT_EQ(sectors[0].damageinterval, c.storedInterval);
		EXPECT_EQ(sectors[0].leakydamage, c.storedLeak);
	}
}

// Scripts started from outside: by the net command the puke command sends, by a
// thing's special when it dies, and by the player's death. Each stores its activator's
// player number plus 10 times its first argument, and counts its runs.
TEST_F(ScriptOps, ScriptsStartedByPukeThingsAndDeath)
{
	// Assembled by hand and not through Load, because it needs a script with an argument and a
	// second script of the death type.
	AcsAssembler a(AcsAssembler::Chunked);
	int body = a.NewLabel(), death = a.NewLabel();
	// Argument times 10 plus the player number, so one value shows both: argument 4 from player 0
	// gives 40. World variable 1 counts the runs, which would reveal a script started twice.
	a.Place(body).Op1(PCD::LocalPush, 0).Push(10).Op(PCD::Mul).Op(PCD::PushPlayerNumber).Op(PCD::Add).Op1(27, Answer).Op1(48, 1).End();
	// Stores the activator's health and counts its runs in variables of its own, so the two
	// scripts cannot disturb each other's results.
	a.Place(death).Op(PCD::PushActivatorHealth).Op1(27, 2).Op1(48, 3).End();
	a.ScriptAt(1, SCRIPT_Closed, 1, body);
	a.ScriptAt(2, SCRIPT_Death, 0, death);
	std::vector<uint8_t> module = a.Build();
	std::vector<ArchiveEntry> lumps = OpsRoom().Lumps("MAP01");
	for (ArchiveEntry &e : lumps)
	{
		if (e.name == "BEHAVIOR") e.data.assign(module.begin(), module.end());
	}
	ASSERT_EQ(game->Setup({ BuildWad(lumps) }), "") << game->output;
	ASSERT_NE(players[0].mo, nullptr);

	// The command is carried out as it would be during play, so the game state is set to a running
	// level for it and then put back.
	gamestate_t savedstate = gamestate;
	gamestate = GS_LEVEL;
	{
		FNetCommandCapture capture;
		// What "puke 1 4" sends (the command's bytes are the console commands' tests' business).
		Net_WriteByte(DEM_SCRIPTNUM);
		// The bytes follow the order in which the command is read back: the script number as a
		// word, the argument count as a byte, then each argument as a long. A count that does not
		// match what follows would shift the reading of the rest.
		Net_WriteWord(1);
		Net_WriteByte(1);
		Net_WriteLong(4);
		EXPECT_EQ(capture.Run(0), 1);
	}
	gamestate = savedstate;
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[Answer], 40) << "puke starts the script with the player as activator and its argument";
	EXPECT_EQ(ACS_WorldVars[1], 1);

	// A monster whose special starts script 1 with argument 7 when it dies.
	AActor *monster = SpawnWithTid("OpsMonster", 64, 64, 5);
	// The special's arguments are the script number, the map and the script's first argument. The
	// map is left at 0 for this one, and 7 in the third place gives the script 7 times 10, which
	// is 70.
	monster->special = 80;
	monster->args[0] = 1;
	monster->args[2] = 7;
	// 1000 damage is far beyond the health of 50, so the monster dies at once. The player is
	// passed as the source and so becomes the activator.
	CaptureConsole([&] { P_DamageMobj(monster, players[0].mo, players[0].mo, 1000, NAME_None); });
	DThinker::RunThinkers();
	EXPECT_LE(monster->health, 0);
	EXPECT_EQ(ACS_WorldVars[Answer], 70) << "the killer is the activator";
	EXPECT_EQ(ACS_WorldVars[1], 2);

	// The player's death starts the death script once, with the dead body as activator.
	EXPECT_EQ(ACS_WorldVars[3], 0);
	// Killed without a source, so the activator of the death script can only be the body itself.
	// Its stored health of 0 or below shows that the script ran for the dead player.
	CaptureConsole([&] { P_DamageMobj(players[0].mo, nullptr, nullptr, 1000, NAME_None); });
	DThinker::RunThinkers();
	EXPECT_EQ(ACS_WorldVars[3], 1);
	EXPECT_LE(ACS_WorldVars[2], 0);
}

// Mixed p-codes, among them the building of colour translations, whose tables live in a global
// list and not in the level.
TEST_F(ScriptOps, AmmoWeaponsCamerasAndTranslations)
{
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		// Also tells the loop what to check: rows that expect 5 are those that build a
		// translation, and for the others the list must be empty. A new row that stores 5 for
		// another reason would be checked wrongly.
		int expected;
		const char *printed;
	};
	// Strings: 0 "OpsAmmo", 1 "OpsItem", 2 "NoSuchTexture", 3 "Pistol".
	const Case cases[] = {
		{ "ammo capacity from the class", [](AcsAssembler &a) { a.Push(0).Op(PCD::GetAmmoCapacity); }, 50, "" },
		{ "set then read the capacity", [](AcsAssembler &a) { a.Push(0).Push(80).Op(PCD::SetAmmoCapacity).Push(0).Op(PCD::GetAmmoCapacity); }, 80, "" },
		{ "set gives the item with nothing in it", [](AcsAssembler &a) { a.Push(0).Push(80).Op(PCD::SetAmmoCapacity).Push(0).Op(PCD::CheckInventory); }, 0, "" },
		{ "no ammo class", [](AcsAssembler &a) { a.Push(1).Op(PCD::GetAmmoCapacity); }, 0, "" },
		{ "no weapon is ready", [](AcsAssembler &a) { a.Push(3).Op(PCD::CheckWeapon); }, 0, "" },
		{ "a camera texture that is none", [](AcsAssembler &a) { a.Push(0).Push(2).Push(90).Op(PCD::SetCameraToTexture).Push(7); }, 7,
			"SetCameraToTexture: NoSuchTexture is not a texture\n" },
		{ "translation 0 is no translation", [](AcsAssembler &a) { a.Push(0).Op(PCD::TranslationBegin).Push(0).Push(255).Push(4).Push(4).Op(PCD::TranslationIndexRange).Op(PCD::TranslationEnd).Push(3); }, 3, "" },
		{ "a translation", [](AcsAssembler &a) { a.Push(2).Op(PCD::TranslationBegin).Push(10).Push(20).Push(4).Push(4).Op(PCD::TranslationIndexRange).Op(PCD::TranslationEnd).Push(5); }, 5, "" },
		{ "translation 0 keeps the one being built", [](AcsAssembler &a) { a.Push(2).Op(PCD::TranslationBegin).Push(0).Op(PCD::TranslationBegin).Push(10).Push(20).Push(4).Push(4).Op(PCD::TranslationIndexRange).Op(PCD::TranslationEnd).Push(5); }, 5, "" },
	};
	// The list holds bare pointers, so the tables are deleted one by one before the list is
	// emptied. Slots without a table are null, which delete accepts.
	auto clearTranslations = []
	{
		TArray<FRemapTablePtr> &list = translationtables[TRANSLATION_LevelScripted];
		for (unsigned i = 0; i < list.Size(); i++) delete list[i].Ptr;
		list.Clear();
	};
	// Palette indices stand for themselves.
	BYTE savedRemap[256];
	// Translations pass through the palette's remap table. Making each index stand for itself lets
	// the test name exact colours, and the saved table is put back at the end because it is
	// global.
	memcpy(savedRemap, GPalette.IndexRemap, sizeof(savedRemap));
	for (int i = 0; i < 256; i++) GPalette.IndexRemap[i] = BYTE(i);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// Done before Load, so that a row which builds nothing finds an empty list whatever the
		// row before it made.
		clearTranslations();
		Load([](AcsAssembler &a) { a.String("OpsAmmo"); a.String("OpsItem"); a.String("NoSuchTexture"); a.String("Pistol"); },
			[&](AcsAssembler &a) { c.code(a); });
		std::string out = Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		if (*c.printed) EXPECT_NE(out.find(c.printed), std::string::npos) << out;
		TArray<FRemapTablePtr> &list = translationtables[TRANSLATION_LevelScripted];
		if (c.expected == 5)
		{
			// Translation numbers start at 1, so number 2 lies in slot 1 and slot 0 is left empty.
			// The range 10 to 20 is mapped to colour 4: index 15 lies inside and becomes 4, and 30
			// lies outside and stays 30.
			ASSERT_EQ(list.Size(), 2u);
			EXPECT_EQ(list[0].Ptr, nullptr);
			ASSERT_NE(list[1].Ptr, nullptr);
			EXPECT_EQ(list[1].Ptr->Remap[15], 4);
			EXPECT_EQ(list[1].Ptr->Remap[30], 30);
		}
		else
		{
			EXPECT_EQ(list.Size(), 0u);
		}
	}
	clearTranslations();
	memcpy(GPalette.IndexRemap, savedRemap, sizeof(savedRemap));
}

// Each of these p-codes is given something it cannot work on, with two successful morphs as the
// contrast.
TEST_F(ScriptOps, MorphsWeaponsAndMarines)
{
	struct Case
	{
		const char *what;
		// MorphActor takes the tid first and then the names for a player and for a monster, so
		// OpsBeast is passed as the third operand. It derives from MorphedMonster, while
		// OpsMonster does not and is refused. The row that changes back drops the first result, so
		// its 1 comes from UnmorphActor.
		std::function<void(AcsAssembler &)> code;
		int expected;
		const char *printed;
	};
	// Strings: 0 "NoSuchClass", 1 "OpsItem", 2 "OpsMonster", 3 "OpsBeast", 4 "Thinker".
	const Case cases[] = {
		{ "unmorph what is not morphed", [](AcsAssembler &a) { a.Push(5).Push(1).Op(PCD::UnmorphActor); }, 0, "" },
		{ "unmorph nobody", [](AcsAssembler &a) { a.Push(77).Push(0).Op(PCD::UnmorphActor); }, 0, "" },
		{ "morph into no class", [](AcsAssembler &a) { a.Push(5).Push(0).Push(0).Push(0).Push(0).Push(0).Push(0).Op(PCD::MorphActor); }, 0, "" },
		{ "a monster class is no morph class", [](AcsAssembler &a) { a.Push(5).Push(0).Push(2).Push(0).Push(0).Push(0).Push(0).Op(PCD::MorphActor); }, 0, "" },
		{ "morph a monster", [](AcsAssembler &a) { a.Push(5).Push(0).Push(3).Push(0).Push(0).Push(0).Push(0).Op(PCD::MorphActor); }, 1, "" },
		{ "morph and force it back", [](AcsAssembler &a) { a.Push(5).Push(0).Push(3).Push(0).Push(0).Push(0).Push(0).Op(PCD::MorphActor).Op(PCD::Drop).Push(5).Push(1).Op(PCD::UnmorphActor); }, 1, "" },
		{ "switch to a weapon the player lacks", [](AcsAssembler &a) { a.Push(0).Op(PCD::SetWeapon); }, 0, "" },
		{ "switch to an item that is no weapon", [](AcsAssembler &a) { a.Push(1).Push(1).Op(PCD::GiveInventory).Push(1).Op(PCD::SetWeapon); }, 0, "" },
		{ "switch to a class that is no actor", [](AcsAssembler &a) { a.Push(4).Op(PCD::SetWeapon); }, 0, "" },
		{ "a marine sprite of no class", [](AcsAssembler &a) { a.Push(5).Push(0).Op(PCD::SetMarineSprite).Push(4); }, 4, "Unknown actor type: NoSuchClass\n" },
		{ "a marine weapon on no marine", [](AcsAssembler &a) { a.Push(5).Push(2).Op(PCD::SetMarineWeapon).Push(6); }, 6, "" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &a) { a.String("NoSuchClass"); a.String("OpsItem"); a.String("OpsMonster"); a.String("OpsBeast"); a.String("Thinker"); },
			[&](AcsAssembler &a) { c.code(a); });
		SpawnWithTid("OpsMonster", 64, 64, 5);
		std::string out = Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		if (*c.printed) EXPECT_NE(out.find(c.printed), std::string::npos) << out;
	}
}

// Composing text and showing it in the log; the log is where a test can read it.
TEST_F(ScriptOps, PrintingText)
{
	// The text is composed piece by piece between PrintBegin and PrintEndLog and then looked for
	// in the captured console output.
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		const char *printed;
	};
	// Strings: 0 "hello", 1 "%s%n%x", 2 "no_command_bound_to_this".
	const Case cases[] = {
		{ "pieces", [](AcsAssembler &a) { a.Op(PCD::PrintBegin).Push(0).Op(PCD::PrintString).Push(-5).Op(PCD::PrintInt).Push('!').Op(PCD::PrintChar).Op(PCD::PrintEndLog); }, "hello-5!\n" },
		{ "numbers", [](AcsAssembler &a) { a.Op(PCD::PrintBegin).Push(255).Op(PCD::PrintHex).Push(' ').Op(PCD::PrintChar).Push(98304).Op(PCD::PrintFixed).Op(PCD::PrintEndLog); }, "FF 1.5\n" },
		{ "an empty player slot", [](AcsAssembler &a) { a.Op(PCD::PrintBegin).Push(3).Op(PCD::PrintName).Op(PCD::PrintEndLog); }, "Player 3\n" },
		{ "the map name", [](AcsAssembler &a) { a.Op(PCD::PrintBegin).Push(-2).Op(PCD::PrintName).Op(PCD::PrintEndLog); }, "MAP01\n" },
		{ "a format in the text is printed as it is", [](AcsAssembler &a) { a.Op(PCD::PrintBegin).Push(1).Op(PCD::PrintString).Op(PCD::PrintEndLog); }, "%s%n%x\n" },
		{ "a command bound to no key", [](AcsAssembler &a) { a.Op(PCD::PrintBegin).Push(2).Op(PCD::PrintBind).Op(PCD::PrintEndLog); }, "??? (no_command_bound_to_this)\n" },
		{ "a string that is none appends nothing", [](AcsAssembler &a) { a.Op(PCD::PrintBegin).Push(40).Op(PCD::PrintString).Push(1).Op(PCD::PrintInt).Op(PCD::PrintEndLog); }, "1\n" },
	};
	// Two rows in numbers: 98304 is 1.5 times 65536 and prints as 1.5, and 255 prints as FF. The
	// row with string 40 prints a 1 after it, so the line still appears and shows that the missing
	// string added nothing to it.
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &a) { a.String("hello"); a.String("%s%n%x"); a.String("no_command_bound_to_this"); },
			[&](AcsAssembler &a) { c.code(a); }, false);
		std::string out = Run(players[0].mo);
		EXPECT_NE(out.find(c.printed), std::string::npos) << out;
		// PrintBegin puts the text being composed aside on this stack and the end of a print takes
		// it back, so anything left would mean an unbalanced pair.
		EXPECT_EQ(ACS_StringBuilderStack.Size(), 0u);
	}
}

// SaveString ends a print by turning it into a string number, which StrLen then measures: "hello"
// and "42" make 7 characters.
TEST_F(ScriptOps, SavedStringsAndLengths)
{
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		int expected;
	};
	const Case cases[] = {
		{ "length of a saved print", [](AcsAssembler &a) { a.Op(PCD::PrintBegin).Push(0).Op(PCD::PrintString).Push(42).Op(PCD::PrintInt).Op(PCD::SaveString).Op(PCD::StrLen); }, 7 },
		{ "length of no string", [](AcsAssembler &a) { a.Push(40).Op(PCD::StrLen); }, 0 },
		{ "a tagged module string", [](AcsAssembler &a) { a.Push(0).Op(PCD::TagString).Op(PCD::StrLen); }, 5 },
		{ "a print is bounded", [](AcsAssembler &a)
			{
				// Adds 70000 characters one at a time. The loop runs to its end, but the text
				// stops growing at 65536, so a script cannot make a print as long as it likes.
				int loop = a.NewLabel();
				a.Op(PCD::PrintBegin).Place(loop).Push('x').Op(PCD::PrintChar).Op1(PCD::LocalInc, 0).Op1(PCD::LocalPush, 0).Push(70000)
					.Op(PCD::CmpLt).Jump(PCD::JumpIfTrue, loop).Op(PCD::SaveString).Op(PCD::StrLen);
			}, 65536 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &a) { a.String("hello"); }, [&](AcsAssembler &a) { c.code(a); });
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		EXPECT_EQ(ACS_StringBuilderStack.Size(), 0u);
	}
}

// A script that begins print after print without ending them is stopped once the suspended prints
// reach the limit, instead of holding more memory with every loop; what it left is reported at the
// end of the tic.
TEST_F(ScriptOps, PrintsBegunWithoutEndAreBounded)
{
	Load([](AcsAssembler &) {}, [](AcsAssembler &a)
	{
		// Every pass begins a print without ending one, so each adds a suspended text. The 100000
		// passes are far more than the limit allows, and the loop is meant to be cut short by the
		// interpreter.
		int loop = a.NewLabel();
		a.Place(loop).Push('x').Op(PCD::PrintChar).Op(PCD::PrintBegin).Op1(PCD::LocalInc, 0).Op1(PCD::LocalPush, 0).Push(100000)
			.Op(PCD::CmpLt).Jump(PCD::JumpIfTrue, loop);
	}, false);
	std::string error;
	std::string out = CaptureConsole([&]
	{
		// The report at the end of the tic is thrown as an error. It is caught inside the captured
		// block, so the capture ends normally and the console text is kept together with the
		// message.
		try
		{
			P_StartScript(players[0].mo, nullptr, 1, nullptr, nullptr, 0, 0);
			DThinker::RunThinkers();
		}
		catch (CRecoverableError &err)
		{
			error = err.GetMessage();
		}
	});
	EXPECT_NE(out.find("Prints nested too deeply in script 1"), std::string::npos) << out;
	// The script was stopped with 256 texts still put aside. The report clears them as well, which
	// the next check confirms, so later scripts start with an empty stack.
	EXPECT_EQ(error, "Error: 256 garbage entries on ACS string builder stack.");
	EXPECT_EQ(ACS_StringBuilderStack.Size(), 0u);
}

// A function that prints in the middle of its caller's print leaves the caller's text whole.
TEST_F(ScriptOps, NestedPrintsComposeApart)
{
	// Built by hand because it needs a function in the module beside the script.
	AcsAssembler a(AcsAssembler::Chunked);
	int outer = a.String("outer"), inner = a.String("inner");
	int script = a.NewLabel(), func = a.NewLabel();
	// Prints "outer", calls the function in the middle, then adds 1 and ends the print. If the
	// function's print shared the caller's text, "outer1" would not come out as one line.
	a.Place(script).Op(PCD::PrintBegin).Push(outer).Op(PCD::PrintString).Op1(PCD::CallDiscard, 0).Push(1).Op(PCD::PrintInt).Op(PCD::PrintEndLog).End();
	a.Place(func).Op(PCD::PrintBegin).Push(inner).Op(PCD::PrintString).Op(PCD::PrintEndLog).Op(PCD::Return);
	a.ScriptAt(1, SCRIPT_Closed, 0, script);
	a.FunctionAt(0, 0, false, func);
	std::vector<uint8_t> module = a.Build();
	std::vector<ArchiveEntry> lumps = OpsRoom().Lumps("MAP01");
	for (ArchiveEntry &e : lumps)
	{
		if (e.name == "BEHAVIOR") e.data.assign(module.begin(), module.end());
	}
	ASSERT_EQ(game->Setup({ BuildWad(lumps) }), "") << game->output;
	std::string out = Run(players[0].mo);
	size_t in = out.find("inner\n"), outp = out.find("outer1\n");
	EXPECT_NE(in, std::string::npos) << out;
	EXPECT_NE(outp, std::string::npos) << out;
	// The inner line is logged first, since the outer print ends only after the function has
	// returned.
	EXPECT_LT(in, outp);
	EXPECT_EQ(ACS_StringBuilderStack.Size(), 0u);
}

// Copying strings into character arrays and printing them back.
TEST_F(ScriptOps, CharacterArrays)
{
	struct Case
	{
		const char *what;
		// How many elements the copy may fill. With 3 the text just fits and counts as a success
		// although no terminator is written; with 2 the copy is cut short and gives 0.
		int capacity;
		int expected;
		const char *stored;		// what world array 2 holds from element 10 on
		const char *printed;	// printing world array 2 from element 10
	};
	// "abc" copied into world array 2 at 10 (offset 4 + index 6).
	const Case cases[] = {
		{ "capacity 3 stores three and gives 1", 3, 1, "abc", "abc\n" },
		{ "capacity 2 stores two and gives 0", 2, 0, "ab", "ab\n" },
		{ "capacity 4 stores the terminator too", 4, 1, "abc", "abc\n" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// World arrays are kept between rows, and an element left by a longer copy would be
		// printed after a shorter one: row two would show "abc" and not "ab".
		P_ClearACSVars(true);
		Load([](AcsAssembler &a) { a.String("abc"); },
			[&](AcsAssembler &a)
			{
				// The operands are offset, array, index, capacity, string and the place in the
				// string to start from. Offset and index are added, so the text begins at element
				// 4 + 6 = 10.
				a.Push(4).Push(2).Push(6).Push(c.capacity).Push(0).Push(0).Op(PCD::CopyToWorldCharArray);
				// Prints up to the first element that is 0. An element never written reads 0,
				// which ends the text even when the terminator did not fit. The copy's result
				// waits under the print operands and is stored at the end.
				a.Op(PCD::PrintBegin).Push(10).Push(2).Op(PCD::PrintWorldCharArray).Op(PCD::PrintEndLog);
			});
		std::string out = Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		for (size_t i = 0; i < strlen(c.stored); i++)
		{
			EXPECT_EQ(ACS_WorldArrays[2][int(10 + i)], c.stored[i]);
		}
		EXPECT_NE(out.find(c.printed), std::string::npos) << out;
	}

	// A range prints part; a negative index copies nothing and gives 0.
	Load([](AcsAssembler &a) { a.String("hello"); },
		[](AcsAssembler &a)
		{
			// Starting at place 1 of "hello" copies "ello" to array 3.
			a.Push(0).Push(3).Push(0).Push(10).Push(0).Push(1).Op(PCD::CopyToGlobalCharArray).Op(PCD::Drop);	// "ello"
			// From element 1 of "ello" two characters are taken, "ll". The range of length 0 in
			// the print after it adds nothing, so just the 7 is on that line.
			a.Op(PCD::PrintBegin).Push(0).Push(3).Push(1).Push(2).Op(PCD::PrintGlobalCharRange).Op(PCD::PrintEndLog);
			a.Op(PCD::PrintBegin).Push(0).Push(3).Push(1).Push(0).Op(PCD::PrintGlobalCharRange).Push(7).Op(PCD::PrintInt).Op(PCD::PrintEndLog);
			a.Push(0).Push(3).Push(-1).Push(10).Push(0).Push(0).Op(PCD::CopyToGlobalCharArray);
		});
	std::string out = Run(players[0].mo);
	EXPECT_NE(out.find("ll\n"), std::string::npos) << out;
	EXPECT_NE(out.find("\n7\n"), std::string::npos) << "a range of length 0 prints nothing: " << out;
	EXPECT_EQ(ACS_WorldVars[Answer], 0);
	// The first element is still the one from the earlier copy, so the copy to index -1 was
	// refused and not shifted to 0.
	EXPECT_EQ(ACS_GlobalArrays[3][0], 'e');
}

// A map array takes a copy only as far as it reaches; the copy reports whether the terminator
// fitted.
TEST_F(ScriptOps, CopyIntoAMapArray)
{
	// A map array has a fixed size, 4 elements here, unlike the world arrays of the test above, so
	// the copy also has to stop at the array's end.
	struct Case
	{
		const char *what;
		int index, capacity;
		int expected;
		std::vector<int32_t> elements;	// map array 1 afterwards
	};
	// From index 1 there are three places for "abc": all letters fit but the terminator does not,
	// and the result is 0. From index 0 the fourth element takes the terminator and the result is
	// 1. With an index outside the array no element is touched.
	const Case cases[] = {
		{ "three free elements take a, b, c", 1, 10, 0, { 0, 'a', 'b', 'c' } },
		{ "four take the terminator too", 0, 10, 1, { 'a', 'b', 'c', 0 } },
		{ "a capacity of 2", 0, 2, 0, { 'a', 'b', 0, 0 } },
		{ "past the end", 4, 10, 0, { 0, 0, 0, 0 } },
		{ "a negative index", -1, 10, 0, { 0, 0, 0, 0 } },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		FBehavior *module = nullptr;
		Load([](AcsAssembler &a) { a.String("abc"); a.MapArray(1, 4); },
			[&](AcsAssembler &a)
			{
				a.Push(0).Push(1).Push(c.index).Push(c.capacity).Push(0).Push(0).Op(PCD::CopyToMapCharArray);
			});
		// Fetched after Load, since each row loads a module of its own.
		module = FBehavior::StaticGetModule(0);
		ASSERT_NE(module, nullptr);
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
		for (size_t i = 0; i < c.elements.size(); i++)
		{
			// Map variable 1 holds the number of the array and not its contents, so the variable
			// is read first and its value passed on as the array to look in.
			EXPECT_EQ(module->GetArrayVal(*module->MapVarSlots[1], int(i)), c.elements[i]) << i;
		}
	}
}

}

namespace
{

// HUD messages from scripts: the six fixed arguments and the optional ones past the mark, each
// kind its class with the defaults, the id marked and the layer from the type word; the stack is
// back where the message began.
TEST_F(ScriptOps, HudMessagesFromScripts)
{
	// The plain bar, made the game's way so that the collector keeps it and its messages.
	ST_CreateStatusBar(true);
	// Builds the code for one row. The inner function copies the three parameters, since it is
	// called long after this one has returned.
	auto message = [](int32_t type, int32_t id, std::vector<int32_t> optional)
	{
		return [=](AcsAssembler &a)
		{
			a.Push(7);	// stays under the message
			a.Op(PCD::HudMessageBegin).Op(PCD::PrintBegin).Push(0).Op(PCD::PrintString);
			// Type, id, colour, x, y and the time to hold. The position is a fraction of the
			// screen and the time is in seconds, all in fixed point.
			a.Push(type).Push(id).Push(3).Push(FRACUNIT / 2).Push(FRACUNIT / 4).Push(2 * FRACUNIT);
			if (!optional.empty())
			{
				// The mark is set only when optional values follow, which lets the plain rows test
				// the defaults used without it.
				a.Op(PCD::HudOptionalArgs);
				for (int32_t v : optional) a.Push(v);
			}
			a.Op(PCD::HudMessageEndBold);
		};
	};
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		const char *cls;
		uint32_t id;
		int layer;
	};
	// An id of 5 is kept as 0xFF000005, while 0 stays 0 and means no id. The layer is read from
	// the type word: 2 shifted by 12 bits is layer 2, with the kind of message in the low bits.
	const Case cases[] = {
		{ "plain", message(0, 0, {}), "HUDMessage", 0, 0 },
		{ "fade out, id 5", message(1, 5, {}), "HUDMessageFadeOut", 0xFF000005u, 0 },
		{ "type on, one optional value, layer 2", message(2 | (2 << 12), 9, { FRACUNIT / 10 }), "HUDMessageTypeOnFadeOut", 0xFF000009u, 2 },
		{ "fade in and out", message(3, 4, { FRACUNIT, FRACUNIT }), "HUDMessageFadeInOut", 0xFF000004u, 0 },
		{ "type on with the defaults, layer 1", message(2 | (1 << 12), 0, {}), "HUDMessageTypeOnFadeOut", 0, 1 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// Messages from the row before would still be in the layers, and the one found first could
		// be theirs.
		StatusBar->DetachAllMessages();
		Load([](AcsAssembler &a) { a.String("over the view"); }, [&](AcsAssembler &a) { c.code(a); });
		Run(players[0].mo);
		EXPECT_EQ(ACS_WorldVars[Answer], 7) << "the stack is back where the message began";
		DHUDMessage *msg = StatusBar->MessageLayers[c.layer];
		ASSERT_NE(msg, nullptr);
		EXPECT_STREQ(msg->GetClass()->TypeName.GetChars(), c.cls);
		EXPECT_STREQ(msg->SourceText, "over the view");
		EXPECT_EQ(msg->Id, c.id);
		// The layer picks the check because the type-on rows are the ones that use layers 1 and 2.
		// The class name was compared just above, which is what the cast relies on.
		if (c.layer == 2)
		{
			auto *typed = static_cast<DHUDMessageTypeOnFadeOut *>(msg);
			// A tenth of a second at 35 tics a second is 3.5 tics. FRACUNIT / 10 is cut to 6553,
			// which makes it slightly less, hence the tolerance.
			EXPECT_NEAR(typed->TypeOnTime, 3.5f, 0.001f) << "a tenth of a second a character; only the typing speed changed";
		}
		if (c.layer == 1)
		{
			auto *typed = static_cast<DHUDMessageTypeOnFadeOut *>(msg);
			EXPECT_FLOAT_EQ(typed->TypeOnTime, 0.05f * 35.f) << "a twentieth of a second a character";
		}
	}
	ST_Clear();
}

}

namespace
{

// A HUD message's colour, its size from the script's HUD size, and its copy in the console log:
// a colour number past the known ones is untranslated, and in the log only the first eleven have
// an escape letter of their own.
TEST_F(ScriptOps, HudMessageColoursSizeAndLog)
{
	ST_CreateStatusBar(true);
	// The line of bar characters that the log prints before and after a message. It is part of the
	// text searched for, so the frame is checked together with the colour escape.
	const std::string bar = std::string("\034I\n\035") + std::string(31, '\036') + "\037\034-\n";
	struct Case
	{
		const char *what;
		// The type word also says whether the message is logged (the top bit) and whether the
		// colour is given by name (the bit below it); the color field is then a string number and
		// not a colour number.
		int32_t type, color;
		EColorRange textColor;
		const char *escape;		// the escape before the text in the log; null when not logged
	};
	// With type bit 30 the colour is string 1 or 2, a colour's name.
	const Case cases[] = {
		{ "colour 25 is untranslated", 0, 25, CR_UNTRANSLATED, nullptr },
		{ "a negative colour is untranslated", 0, -1, CR_UNTRANSLATED, nullptr },
		{ "colour 12 is used but logged with the reset escape", int32_t(0x80000000u), 12, CR_BLACK, "\034-" },
		{ "colour 2 is logged with its letter", int32_t(0x80000000u), 2, CR_GRAY, "\034C" },
		{ "a colour by name is logged with that colour's letter", int32_t(0xC0000000u), 1, CR_RED, "\034G" },
		{ "a colour by name past the first eleven gets the reset escape", int32_t(0xC0000000u), 2, CR_CYAN, "\034-" },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		StatusBar->DetachAllMessages();
		Load([](AcsAssembler &a) { a.String("in the log"); a.String("Red"); a.String("Cyan"); }, [&](AcsAssembler &a)
		{
			a.Push(-640).Push(-480).Push(1).Op(PCD::SetHudSize);
			a.Op(PCD::HudMessageBegin).Op(PCD::PrintBegin).Push(0).Op(PCD::PrintString);
			a.Push(c.type).Push(0).Push(c.color).Push(FRACUNIT / 2).Push(FRACUNIT / 4).Push(2 * FRACUNIT);
			a.Op(PCD::HudMessageEndBold);
		}, false, OpsRoom(), { { "TEXTCOLO", EngineResource("textcolo.txt") } });
		// The colour names come from the TEXTCOLO lump in the row's WAD, so they can be read only
		// after Load, and they must be known before the script asks for "Red" or "Cyan".
		V_InitFontColors();		// the colours' names
		// The ordinary capture would not do here, as the colour escapes are part of what is
		// compared.
		std::string log = CaptureConsoleWithColors([&] { Run(players[0].mo); });
		DHUDMessage *msg = StatusBar->MessageLayers[0];
		ASSERT_NE(msg, nullptr);
		EXPECT_EQ(msg->TextColor, c.textColor);
		EXPECT_EQ(msg->HUDWidth, 640);
		// The script gave -640 and -480, and the two are stored with opposite signs, so a change
		// that treats them alike fails here.
		EXPECT_EQ(msg->HUDHeight, -480) << "the height is negated, the width is not";
		std::string logged = c.escape != nullptr ? bar + c.escape + "in the log" + bar : std::string();
		if (c.escape != nullptr)
		{
			EXPECT_NE(log.find(logged), std::string::npos) << log;
		}
		else
		{
			// Messages without the log bit must leave no trace in the console, so the bare text is
			// searched for, whatever colour might surround it.
			EXPECT_EQ(log.find("in the log"), std::string::npos) << log;
		}
	}
	ST_Clear();
}

// The piece count of the activator's Sigil: none without one, the count of the piece given, the
// larger count after a better piece merges into it, and none for a script without an activator.
TEST_F(ScriptOps, SigilPiecesOfTheActivator)
{
	// Pieces are given by the p-code for inventory and counted by PushSigilPieces. Giving Sigil1
	// after Sigil3 must leave 3, so merging takes the larger count and does not simply use the
	// latest.
	struct Case
	{
		const char *what;
		std::function<void(AcsAssembler &)> code;
		bool activator;
		int expected;
	};
	// Strings: 0 "Sigil1", 1 "Sigil3", 2 "Sigil4".
	const Case cases[] = {
		{ "no Sigil", [](AcsAssembler &a) { a.Op(PCD::PushSigilPieces); }, true, 0 },
		{ "the first piece", [](AcsAssembler &a) { a.Push(0).Push(1).Op(PCD::GiveInventory).Op(PCD::PushSigilPieces); }, true, 1 },
		{ "three pieces at once", [](AcsAssembler &a) { a.Push(1).Push(1).Op(PCD::GiveInventory).Op(PCD::PushSigilPieces); }, true, 3 },
		{ "four merge into three", [](AcsAssembler &a) { a.Push(1).Push(1).Op(PCD::GiveInventory).Push(2).Push(1).Op(PCD::GiveInventory).Op(PCD::PushSigilPieces); }, true, 4 },
		{ "one piece does not lower three", [](AcsAssembler &a) { a.Push(1).Push(1).Op(PCD::GiveInventory).Push(0).Push(1).Op(PCD::GiveInventory).Op(PCD::PushSigilPieces); }, true, 3 },
		{ "no activator", [](AcsAssembler &a) { a.Op(PCD::PushSigilPieces); }, false, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load([](AcsAssembler &a) { a.String("Sigil1"); a.String("Sigil3"); a.String("Sigil4"); },
			[&](AcsAssembler &a) { c.code(a); });
		// Set to -1 because two rows expect 0, which would otherwise be indistinguishable from a
		// script that stored nothing.
		ACS_WorldVars[Answer] = -1;
		Run(c.activator ? players[0].mo : nullptr);
		EXPECT_EQ(ACS_WorldVars[Answer], c.expected);
	}
}

// A HUD message for an activator is kept on the node whose player that activator is, wherever the
// player's view is; an actor that is merely the player's camera gets none.
TEST_F(ScriptOps, HudMessagesGoToThePlayerNotTheView)
{
	ST_CreateStatusBar(true);
	// Used as indices into the actors array below, so the order of the two must stay the same.
	enum { Body, Monster, Nobody };
	struct Case
	{
		const char *what;
		int activator, camera;
		bool shown;
	};
	const Case cases[] = {
		{ "the player's own view", Body, Body, true },
		{ "the player looks through a monster's eyes", Body, Monster, true },
		{ "a monster that is the player's camera", Monster, Monster, false },
		{ "no activator", Nobody, Body, true },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		StatusBar->DetachAllMessages();
		Load([](AcsAssembler &a) { a.String("for the player"); }, [](AcsAssembler &a)
		{
			a.Op(PCD::HudMessageBegin).Op(PCD::PrintBegin).Push(0).Op(PCD::PrintString);
			a.Push(0).Push(0).Push(3).Push(FRACUNIT / 2).Push(FRACUNIT / 4).Push(2 * FRACUNIT);
			// The plain end form, which asks whose message it is; the bold form used in the tests
			// above would not tell these rows apart.
			a.Op(PCD::HudMessageEnd);
		}, false);
		AActor *monster = SpawnWithTid("OpsMonster", 64, 192, 0);
		// Built anew for each row, as Load has replaced both the player's body and the monster.
		AActor *actors[] = { players[consoleplayer].mo, monster, nullptr };
		players[consoleplayer].camera = actors[c.camera];
		Run(actors[c.activator]);
		// The camera is cleared before the checks, so it does not go on pointing at an actor of a
		// level that the next row replaces.
		players[consoleplayer].camera = nullptr;
		DHUDMessage *msg = StatusBar->MessageLayers[0];
		// A null head of the layer means that no message was kept. In the third row the monster is
		// both activator and camera, and it must still get none, because the player's body is what
		// counts.
		EXPECT_EQ(msg != nullptr, c.shown);
		if (msg != nullptr)
		{
			EXPECT_STREQ(msg->SourceText, "for the player");
		}
	}
	// Removes the status bar made at the start, which belongs to no level and would otherwise be
	// there for the next test.
	ST_Clear();
}

}

// Line activation (who may run a line's special by which contact, locks, clearing, the exit rule)
// and sector specials (set-up by type, damage by interval and leak chance, hazards, healing,
// secrets, the end-of-level damage and the map-load pass).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playerroom.h"
#include "support/playmaps.h"
#include "support/serversetting.h"

#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "d_net.h"
#include "p_maputl.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "p_spec.h"
#include "p_tags.h"
#include "p_teleport.h"
#include "p_terrain.h"
#include "c_dispatch.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

// The fixture's TearDown resets dmflags, dmflags2 and timelimit. The two secret settings are
// changed by one test near the end, which sets them again itself before it finishes.
EXTERN_CVAR(Int, dmflags);
EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Float, timelimit);
EXTERN_CVAR(Bool, showsecretsector);
EXTERN_CVAR(Bool, cl_showsecretmessage);

namespace
{

// While it lives, the special slot runs a recorder that counts its runs and succeeds as told.
class SlotRecorder
{
public:
	// The old handler is saved before the slot is overwritten and the destructor puts it back, so
	// a test that ends early still restores the table. Runs and Succeeds are shared between
	// recorders, so building a new one resets both; use one recorder at a time.
	explicit SlotRecorder(int number) : Number(number), Saved(LineSpecials[number])
	{
		Runs() = 0;
		Succeeds() = 1;
		LineSpecials[number] = Record;
	}
	~SlotRecorder() { LineSpecials[Number] = Saved; }
	// The counters are static because Record is stored as a plain function pointer and gets no
	// recorder object through which it could reach members.
	static int &Runs() { static int runs; return runs; }
	static int &Succeeds() { static int succeeds; return succeeds; }

private:
	// The parameter list has to match lnSpecFunc. The return value is what the activation code
	// takes as success: with 0 the special stays on its line, as RepeatableAndOnceSpecials checks.
	static int Record(line_t *, AActor *, bool, int, int, int, int, int)
	{
		Runs()++;
		return Succeeds();
	}
	int Number;
	lnSpecFunc Saved;
};

// WallUser adds just the two wall flags to Walker, so a difference between them in the activation
// table comes from those flags. EnviroSuit adds nothing to PowerIronFeet, which lets the
// protection tests check that a derived class counts too.
const char *const TestActors =
	"actor Walker { radius 16 height 56 health 100 +SOLID +SHOOTABLE }\n"
	"actor WallUser : Walker { +CANUSEWALLS +CANPUSHWALLS }\n"
	"actor Shot { radius 4 height 8 +MISSILE +NOGRAVITY }\n"
	"actor PowerIronFeet : Inventory {}\n"
	"actor EnviroSuit : PowerIronFeet {}\n";

// Each test starts on two square rooms side by side. Player 0 stands at (128, 128) in sector 0,
// sector 1 is the neighbour, and line is the one between them. The tests write straight into
// sectors, lines and level, so SetUp builds a new room every time and resets the globals they
// share.
class SpecialsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Starts the random generators from the same state for each test, so the leak rolls do not
		// depend on which tests ran before.
		FRandom::StaticClearRandom();
		// Leaves exactly one skill with default values in the list, whatever was there before.
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		MapBuilder map = RoomGrid(2, 1, 256);
		room = std::make_unique<PlayerRoom>(ResourcesPath(), &map, TestActors);
		ASSERT_TRUE(room->ok) << room->error;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			playeringame[i] = i == 0;
		}
		consoleplayer = 0;
		gamestate = GS_LEVEL;
		level.time = level.maptime = 0;
		level.flags = level.flags2 = 0;
		level.found_secrets = level.total_secrets = 0;
		body = room->Body(0, 128, 128);
		// A failed ASSERT here ends SetUp and keeps the test body from running, so the tests can
		// use body and line without checking for null.
		ASSERT_NE(body, nullptr);
		player = &players[0];
		player->playerState = PST_LIVE;
		player->cheatFlags = 0;
		line = GridLineBetween(0, 1);
		ASSERT_NE(line, nullptr);
	}
	void TearDown() override
	{
		playeringame[0] = false;
		gamestate = GS_STARTUP;
		dmflags = 0;
		dmflags2 = 0;
		SetServerInt(deathmatch, 0);
		timelimit = 0.f;
		level.time = level.maptime = 0;
		level.flags = level.flags2 = 0;
		AllSkills.Clear();
		// Comes last because body and line point into the level that the room set up.
		room.reset();
	}
	// The default spot is 72 units east of the player, in the same room, so the two do not start
	// on top of each other.
	AActor *Make(const char *cls, int x = 200, int y = 128)
	{
		return room->level->Place(cls, x, y);
	}

	std::unique_ptr<PlayerRoom> room;
	AActor *body = nullptr;
	player_t *player = nullptr;
	line_t *line = nullptr;
};

enum Who { Player, Monster, WallUser, Missile, Nobody };

// Each row: the line's activation word and flags, its special and first two arguments, who makes
// contact by which kind from which side, whether the level allows lax monster activation, and
// whether the special runs.
struct ActivationCase
{
	const char *what;
	// A mask that may join several bits, as SPAC_Use | SPAC_MUse does, whereas kind further down
	// is the single contact being tried.
	DWORD activation;
	DWORD flags;
	int special, arg0, arg1;
	Who who;
	int kind;
	// 0 is the front of the line and 1 the back.
	int side;
	bool lax;
	// Expected from both P_TestActivateLine and P_ActivateLine.
	bool runs;
};

// Neighbouring rows mostly differ in one thing, so a failure points at one rule. Special 12 with
// speed 16 crossed by a monster is refused on a strict level, runs on a lax one, and is refused
// again on a lax one at speed 64. No row may carry ML_REPEAT_SPECIAL, because the loop expects a
// special that ran to be cleared.
const ActivationCase activationCases[] = {
	{ "a player crosses a cross line", SPAC_Cross, 0, 80, 0, 0, Player, SPAC_Cross, 0, false, true },
	{ "a player using a cross line runs nothing", SPAC_Cross, 0, 80, 0, 0, Player, SPAC_Use, 0, false, false },
	{ "a player uses a use line", SPAC_Use, 0, 80, 0, 0, Player, SPAC_Use, 0, false, true },
	{ "crossing a use line runs nothing", SPAC_Use, 0, 80, 0, 0, Player, SPAC_Cross, 0, false, false },
	{ "a use-through line is a use line", SPAC_UseThrough, 0, 80, 0, 0, Player, SPAC_Use, 0, false, true },
	{ "use from the back needs its own bit", SPAC_Use, 0, 80, 0, 0, Player, SPAC_UseBack, 1, false, false },
	{ "a use-back line used from the back", SPAC_UseBack, 0, 80, 0, 0, Player, SPAC_UseBack, 1, false, true },
	{ "a first-side-only line crossed from the back", SPAC_Cross, ML_FIRSTSIDEONLY, 80, 0, 0, Player, SPAC_Cross, 1, false, false },
	{ "a first-side-only line crossed from the front", SPAC_Cross, ML_FIRSTSIDEONLY, 80, 0, 0, Player, SPAC_Cross, 0, false, true },
	{ "a missile hits an impact line", SPAC_Impact, 0, 80, 0, 0, Missile, SPAC_Impact, 0, false, true },
	{ "a missile crosses a projectile line", SPAC_PCross, 0, 80, 0, 0, Missile, SPAC_PCross, 0, false, true },
	{ "a missile crossing a player line runs nothing", SPAC_Cross, 0, 80, 0, 0, Missile, SPAC_PCross, 0, false, false },
	{ "a missile crosses an ordinary teleport line", SPAC_Cross, 0, 70, 0, 0, Missile, SPAC_PCross, 0, false, true },
	{ "a monster crosses a monster line", SPAC_MCross, 0, 80, 0, 0, Monster, SPAC_MCross, 0, false, true },
	{ "a monster crossing a player line, strict level", SPAC_Cross, 0, 12, 0, 16, Monster, SPAC_MCross, 0, false, false },
	{ "lax: a slow door raise", SPAC_Cross, 0, 12, 0, 16, Monster, SPAC_MCross, 0, true, true },
	{ "lax: a fast door raise", SPAC_Cross, 0, 12, 0, 64, Monster, SPAC_MCross, 0, true, false },
	{ "lax: a teleport", SPAC_Cross, 0, 70, 0, 0, Monster, SPAC_MCross, 0, true, true },
	{ "lax: a silent teleport", SPAC_Cross, 0, 71, 0, 0, Monster, SPAC_MCross, 0, true, true },
	{ "lax: a line teleport", SPAC_Cross, 0, 215, 0, 0, Monster, SPAC_MCross, 0, true, true },
	{ "lax: a lift", SPAC_Cross, 0, 62, 0, 0, Monster, SPAC_MCross, 0, true, true },
	{ "lax: a lift with lip", SPAC_Cross, 0, 206, 0, 0, Monster, SPAC_MCross, 0, true, true },
	{ "lax: a script", SPAC_Cross, 0, 80, 0, 0, Monster, SPAC_MCross, 0, true, false },
	{ "a line monsters may activate", SPAC_Cross, ML_MONSTERSCANACTIVATE, 80, 0, 0, Monster, SPAC_MCross, 0, false, true },
	{ "lax: a monster uses the door behind the line", SPAC_Use, 0, 12, 0, 16, Monster, SPAC_Use, 0, true, true },
	{ "lax: a monster uses a tagged door", SPAC_Use, 0, 12, 5, 16, Monster, SPAC_Use, 0, true, false },
	{ "lax: a monster never uses a secret line", SPAC_Use, ML_SECRET, 12, 0, 16, Monster, SPAC_Use, 0, true, false },
	{ "a wall user uses a monster-use line", SPAC_Use | SPAC_MUse, 0, 80, 0, 0, WallUser, SPAC_Use, 0, false, true },
	{ "a plain monster cannot", SPAC_Use | SPAC_MUse, 0, 80, 0, 0, Monster, SPAC_Use, 0, false, false },
	{ "a wall user pushes a monster-push line", SPAC_Push | SPAC_MPush, 0, 80, 0, 0, WallUser, SPAC_Push, 0, false, true },
	{ "anything crosses an any-cross line", SPAC_AnyCross, 0, 80, 0, 0, Monster, SPAC_AnyCross, 0, false, true },
	{ "a player crosses an any-cross line", SPAC_AnyCross, 0, 80, 0, 0, Player, SPAC_Cross, 0, false, true },
	{ "a monster crosses an any-cross line as a monster", SPAC_AnyCross, 0, 80, 0, 0, Monster, SPAC_MCross, 0, false, true },
	{ "no activator is never a monster", SPAC_Cross, 0, 80, 0, 0, Nobody, SPAC_Cross, 0, false, true },
};

TEST_F(SpecialsTest, WhoRunsALineSpecialByWhichContact)
{
	for (const ActivationCase &c : activationCases)
	{
		// Built anew for each row, so the run count starts at 0 and the real special returns to
		// its slot at the end of the row. No door or lift moves while the recorder holds the slot.
		SlotRecorder recorder(c.special);
		level.flags2 = c.lax ? LEVEL2_LAXMONSTERACTIVATION : 0;
		line->activation = c.activation;
		// Keeps the two-sided bit, which belongs to the map's geometry, and drops the rest, so
		// that a flag such as ML_SECRET from one row does not reach the next.
		line->flags = (line->flags & (ML_TWOSIDED)) | c.flags;
		line->special = c.special;
		line->args[0] = c.arg0;
		line->args[1] = c.arg1;
		AActor *mo = nullptr;
		switch (c.who)
		{
		case Player: mo = body; break;
		case Monster: mo = Make("Walker"); break;
		case WallUser: mo = Make("WallUser"); break;
		case Missile: mo = Make("Shot"); break;
		case Nobody: break;
		}
		// The test call has to come first, since P_ActivateLine clears the special when it runs.
		// The count of 1 checked below also shows that the test call itself ran nothing.
		EXPECT_EQ(P_TestActivateLine(line, mo, c.side, c.kind), c.runs) << c.what;
		EXPECT_EQ(P_ActivateLine(line, mo, c.side, c.kind), c.runs) << c.what;
		EXPECT_EQ(SlotRecorder::Runs(), c.runs ? 1 : 0) << c.what;
		// A special that ran and does not repeat is used up.
		EXPECT_EQ(line->special, c.runs ? 0 : c.special) << c.what;
		// The row's actor is removed so that the next one can be placed on the same spot. The
		// player's body serves the whole test and must stay.
		if (mo != nullptr && mo != body)
		{
			mo->Destroy();
		}
	}
}

TEST_F(SpecialsTest, RepeatableAndOnceSpecials)
{
	struct Case { const char *what; bool repeat; int succeeds; int runs; bool kept; };
	const Case cases[] = {
		{ "once: runs the first time and is cleared", false, 1, 1, false },
		{ "repeatable: runs every time and stays", true, 1, 3, true },
		{ "a special that did nothing stays to be tried again", false, 0, 3, true },
	};
	for (const Case &c : cases)
	{
		SlotRecorder recorder(80);
		// Set after the recorder is built, because its constructor puts the result back to 1.
		SlotRecorder::Succeeds() = c.succeeds;
		line->activation = SPAC_Cross;
		line->flags = ML_TWOSIDED | (c.repeat ? ML_REPEAT_SPECIAL : 0);
		line->special = 80;
		// In the first case the first call runs and clears the special, so the other two find 0 on
		// the line and the count stays at 1. With a result of 0 nothing is cleared and the count
		// reaches 3.
		for (int i = 0; i < 3; ++i)
		{
			P_ActivateLine(line, body, 0, SPAC_Cross);
		}
		EXPECT_EQ(SlotRecorder::Runs(), c.runs) << c.what;
		EXPECT_EQ(line->special, c.kept ? 80 : 0) << c.what;
	}
}

// The key check goes through the inventory's lock test; nobody holds a key here.
TEST_F(SpecialsTest, ALockedLineRefusesWithoutTheKey)
{
	SlotRecorder recorder(80);
	line->activation = SPAC_Use;
	line->flags = ML_TWOSIDED;
	line->special = 80;
	// The lock is checked before the special runs, so a refusal leaves both the count and the
	// special untouched, and the same line works below once the lock is gone.
	line->locknumber = 1;
	EXPECT_FALSE(P_ActivateLine(line, body, 0, SPAC_Use));
	EXPECT_EQ(SlotRecorder::Runs(), 0);
	EXPECT_EQ(line->special, 80);

	line->locknumber = 0;
	EXPECT_TRUE(P_ActivateLine(line, body, 0, SPAC_Use));
	EXPECT_EQ(SlotRecorder::Runs(), 1);
}

TEST_F(SpecialsTest, PredictionRunsOnlyTeleportLinesAndClearsNothing)
{
	struct Case { int special; int locknumber; bool runs; };
	// 70 and 215 are the teleport specials. The last row shows that a lock stops even a teleport
	// from being predicted.
	const Case cases[] = { { 70, 0, true }, { 215, 0, true }, { 80, 0, false }, { 12, 0, false }, { 70, 3, false } };
	for (const Case &c : cases)
	{
		SlotRecorder recorder(c.special);
		line->activation = SPAC_Cross;
		line->flags = ML_TWOSIDED;
		line->special = c.special;
		line->locknumber = c.locknumber;
		EXPECT_EQ(P_PredictLine(line, body, 0, SPAC_Cross), c.runs) << c.special;
		EXPECT_EQ(SlotRecorder::Runs(), c.runs ? 1 : 0) << c.special;
		// The line has no repeat flag, so a real activation would have cleared it. Prediction has
		// to leave the special in place for the real move that follows.
		EXPECT_EQ(line->special, c.special) << c.special;
	}
	line->locknumber = 0;
}

TEST_F(SpecialsTest, TheExitRule)
{
	// The world itself, and a monster, may always leave; the monster has no player to name.
	EXPECT_TRUE(CheckIfExitIsGood(nullptr, nullptr));
	AActor *monster = Make("Walker");
	SetServerInt(deathmatch, 1);
	std::string printed = CaptureConsole([&] { EXPECT_TRUE(CheckIfExitIsGood(monster, nullptr)); });
	EXPECT_EQ(printed, "");
	printed = CaptureConsole([&] { EXPECT_TRUE(CheckIfExitIsGood(body, nullptr)); });
	EXPECT_NE(printed.find("exited the level."), std::string::npos) << printed;

	// No exit in deathmatch: the leaver takes exit damage and stays.
	SetServerInt(dmflags, DF_NO_EXIT);
	// This check leaves the player with no health, so the checks after it use the monster.
	EXPECT_FALSE(CheckIfExitIsGood(body, nullptr));
	EXPECT_LE(body->health, 0);
	SetServerInt(dmflags, 0);
	SetServerInt(deathmatch, 0);

	// Every monster must be dead first.
	SetServerInt(dmflags2, DF2_KILL_MONSTERS);
	// The rule goes by these two counters and not by the actors on the map: with 3 of 3 killed the
	// exit opens although the Walker made above is still alive.
	level.total_monsters = 3;
	level.killed_monsters = 2;
	EXPECT_FALSE(CheckIfExitIsGood(monster, nullptr));
	level.killed_monsters = 3;
	EXPECT_TRUE(CheckIfExitIsGood(monster, nullptr));
	SetServerInt(dmflags2, 0);
	level.total_monsters = level.killed_monsters = 0;
}

TEST_F(SpecialsTest, ADeadPlayerMayNotLeaveWithinAHub)
{
	wadclusterinfos.Clear();
	cluster_info_t hub;
	hub.cluster = 7;
	hub.flags = CLUSTER_HUB;
	wadclusterinfos.Push(hub);
	level.cluster = 7;
	level_info_t target;
	// With the level and the target both in cluster 7, a hub, the move stays inside the hub and a
	// dead player is refused. A target in cluster 8 leaves the hub and is allowed.
	target.cluster = 7;
	// Health is written directly and not taken by damage, so the body goes through no death and
	// can be made alive again below by another write.
	body->health = 0;
	EXPECT_FALSE(CheckIfExitIsGood(body, &target));
	target.cluster = 8;
	EXPECT_TRUE(CheckIfExitIsGood(body, &target));
	body->health = 100;
	target.cluster = 7;
	EXPECT_TRUE(CheckIfExitIsGood(body, &target));
	wadclusterinfos.Clear();
	level.cluster = 0;
}

TEST_F(SpecialsTest, AMonsterOrAScriptMayRunTheExitSpecials)
{
	AActor *monster = Make("Walker");
	// Deathmatch is when a leaving player is announced by name, as TheExitRule shows, so this is
	// the mode in which an activator without a player, or no activator, matters.
	SetServerInt(deathmatch, 1);
	for (int special : { 243, 244 })
	{
		EXPECT_EQ(P_ExecuteSpecial(special, nullptr, monster, false, 0, 0, 0, 0, 0), 1) << special;
		EXPECT_EQ(P_ExecuteSpecial(special, nullptr, nullptr, false, 0, 0, 0, 0, 0), 1) << special;
	}
	SetServerInt(dmflags, DF_NO_EXIT);
	// The refusal of the exit rule comes back as the special's own result, 0.
	EXPECT_EQ(P_ExecuteSpecial(243, nullptr, body, false, 0, 0, 0, 0, 0), 0);
	SetServerInt(dmflags, 0);
}

//==========================================================================
//
// Sector specials
//
//==========================================================================

// Each row: the sector special word, the damage set up, the type left in the field, and whether
// the sector became a secret.
struct SectorTypeCase
{
	// The low eight bits hold the type. In the rows below 0x300 covers the damage bits, 0x400
	// marks a secret, 0x800 gives friction and 0x1000 push.
	int word;
	// The interval is in tics and the leak is a chance in 256: 0 means protection holds fully, 256
	// that it never helps.
	int amount, interval, leak;
	const char *type;
	DWORD flags;
	// 0 when the type has been turned wholly into damage and flags. A type with work still to do,
	// such as the scrolling 84, stays in the field.
	int keptType;
	bool secret;
};

// 82 alone gives 5 fire damage with a leak of 256 and the terrain effect flag. With 0x300 added,
// the row gives 20 slime damage with a leak of 5 and no flag, so nothing of type 82 is left.
const SectorTypeCase sectorTypeCases[] = {
	{ 0x100, 5, 32, 0, "Fire", 0, 0, false },
	{ 0x200, 10, 32, 0, "Slime", 0, 0, false },
	{ 0x300 + 82, 20, 32, 5, "Slime", 0, 0, false },		// the bits win over the type
	{ 82, 5, 32, 256, "Fire", SECF_DMGTERRAINFX, 0, false },
	{ 75, 20, 32, 256, "None", SECF_ENDGODMODE | SECF_ENDLEVEL, 0, false },
	{ 105, 2, 32, 0, "Slime", SECF_HAZARD, 0, false },
	{ 115, 1000000, 1, 256, "InstantDeath", 0, 0, false },
	{ 196, -1, 32, 0, "None", 0, 0, false },
	{ 0x400 + 9, 0, 0, 0, "None", 0, 9, true },				// an unlisted type stays
	{ 84, 5, 32, 256, "Fire", SECF_DMGTERRAINFX, 84, false },	// scrolls: kept
	{ 205, 0, 0, 0, "None", 0, 205, false },
	{ 227, 0, 0, 0, "None", 0, 227, false },
	{ 69, 10, 32, 0, "Slime", 0, 0, false },
	{ 0x800 + 0x1000, 0, 0, 0, "None", SECF_FRICTION | SECF_PUSH, 0, false },
};

TEST_F(SpecialsTest, SectorTypesSetUpDamageFlagsAndSecrets)
{
	for (const SectorTypeCase &c : sectorTypeCases)
	{
		sector_t *sec = &sectors[1];
		sec->ClearSpecial();
		// A secret mark or damage flag from the previous row would otherwise be counted in this
		// one.
		sec->Flags = 0;
		level.total_secrets = 0;
		sec->special = short(c.word);
		P_InitSectorSpecial(sec, c.word, true);
		EXPECT_EQ(sec->damageamount, c.amount) << c.word;
		EXPECT_EQ(sec->damageinterval, c.interval) << c.word;
		EXPECT_EQ(sec->leakydamage, c.leak) << c.word;
		EXPECT_STREQ(sec->damagetype.GetChars(), c.type) << c.word;
		// The secret bits are masked out here because isSecret checks them below.
		EXPECT_EQ(sec->Flags & ~(SECF_SECRET | SECF_WASSECRET), c.flags) << c.word;
		EXPECT_EQ(sec->special, c.keptType) << c.word;
		EXPECT_EQ(sec->isSecret(), c.secret) << c.word;
		EXPECT_EQ(level.total_secrets, c.secret ? 1 : 0) << c.word;
	}
	sectors[1].ClearSpecial();
	sectors[1].Flags = 0;
}

TEST_F(SpecialsTest, TheDamageIntervalNeverReachesZero)
{
	struct Case { int interval; int stored; };
	// The stored interval is kept within 1 to 32767, the positive range of a signed 16-bit number.
	// Merely cut to 16 bits, 65536 would become 0 and 70000 would become 4464.
	const Case cases[] = { { 0, 1 }, { -5, 1 }, { 1, 1 }, { 32, 32 }, { 65536, 32767 }, { 70000, 32767 } };
	for (const Case &c : cases)
	{
		sectors[0].ClearSpecial();
		P_SetupSectorDamage(&sectors[0], 5, c.interval, 0, NAME_None, 0);
		EXPECT_EQ(sectors[0].damageinterval, c.stored) << c.interval;
	}
	// Sector_SetDamage with an interval of 65536 (0 in 16 bits) must not divide by it either.
	EXPECT_EQ(P_ExecuteSpecial(214, nullptr, nullptr, false, 0, 5, 0, 65536, 0), 1);
	EXPECT_EQ(sectors[0].damageinterval, 32767);
	for (int t = 0; t < 3; ++t)
	{
		level.time = t;
		P_PlayerInSpecialSector(player);
	}
	// A damage whose interval some other code left at 0 does nothing rather than fault.
	sectors[0].damageinterval = 0;
	P_PlayerInSpecialSector(player);
	sectors[0].ClearSpecial();
}

TEST_F(SpecialsTest, DamageComesEveryIntervalOfLevelTime)
{
	P_SetupSectorDamage(&sectors[0], 10, 32, 0, NAME_Slime, 0);
	int start = body->health;
	for (int t = 0; t < 64; ++t)
	{
		level.time = t;
		P_PlayerInSpecialSector(player);
	}
	EXPECT_EQ(body->health, start - 20);	// at tics 0 and 32

	// In the air, and not in water, the floor does not hurt.
	body->z += 8 * FRACUNIT;
	// Tic 64 is again a multiple of 32, so it is the height above the floor, not the time, that
	// keeps the damage away.
	level.time = 64;
	P_PlayerInSpecialSector(player);
	EXPECT_EQ(body->health, start - 20);
	sectors[0].ClearSpecial();
}

TEST_F(SpecialsTest, ProtectiveBootsLetTheLeakChanceThrough)
{
	// Each row: the leak chance, the boots held (a class derived from the boots protects too) and
	// the hits taken in 50 tics.
	struct Case { int leak; const char *boots; int hits; };
	const Case cases[] = {
		{ 0, nullptr, 50 }, { 0, "PowerIronFeet", 0 }, { 256, "PowerIronFeet", 50 },
		{ 0, "EnviroSuit", 0 }, { 256, "EnviroSuit", 50 },
	};
	for (const Case &c : cases)
	{
		// The body and the player each hold a health value, and both are set so they agree. The
		// number is large enough that even 1000 hits do not kill.
		body->health = player->health = 100000;
		sectors[0].ClearSpecial();
		// One point of damage at every tic makes the health lost equal to the number of hits.
		P_SetupSectorDamage(&sectors[0], 1, 1, c.leak, NAME_Slime, 0);
		body->ClearInventory();
		if (c.boots != nullptr) body->GiveInventoryType(Class(c.boots));
		for (int t = 0; t < 50; ++t)
		{
			level.time = t;
			P_PlayerInSpecialSector(player);
		}
		EXPECT_EQ(100000 - body->health, c.hits) << c.leak << " " << (c.boots ? c.boots : "none");
	}
	// A chance of 128 in 256 lets about half through.
	body->ClearInventory();
	body->GiveInventoryType(Class("PowerIronFeet"));
	body->health = player->health = 100000;
	sectors[0].ClearSpecial();
	P_SetupSectorDamage(&sectors[0], 1, 1, 128, NAME_Slime, 0);
	for (int t = 0; t < 1000; ++t)
	{
		level.time = t;
		P_PlayerInSpecialSector(player);
	}
	int hits = 100000 - body->health;
	// 500 hits are expected with a standard deviation of about 16, so the bounds lie some six
	// deviations away on either side.
	EXPECT_GT(hits, 400);
	EXPECT_LT(hits, 600);
	sectors[0].ClearSpecial();
}

TEST_F(SpecialsTest, HazardsCollectOnThePlayerAndHealingHeals)
{
	P_InitSectorSpecial(&sectors[0], 105, true);
	sectors[0].special = 105;
	P_InitSectorSpecial(&sectors[0], 105, true);
	player->hazardCount = 0;
	int start = body->health;
	// Both calls happen at tic 0, when ordinary damage would be due. A hazard instead adds its
	// amount of 2 to the player's count on each call, giving 4, and leaves health alone.
	P_PlayerInSpecialSector(player);
	P_PlayerInSpecialSector(player);
	EXPECT_EQ(player->hazardCount, 4);
	EXPECT_EQ(player->hazardInterval, 32);
	EXPECT_EQ(player->hazardType, NAME_Slime);
	EXPECT_EQ(body->health, start);

	sectors[0].ClearSpecial();
	// Drops the hazard flag of type 105, which would otherwise still apply to the healing set up
	// next.
	sectors[0].Flags = 0;
	sectors[0].special = 196;
	P_InitSectorSpecial(&sectors[0], 196, true);
	ASSERT_EQ(sectors[0].damageamount, -1);
	body->health = player->health = 90;
	for (int t = 0; t < 64; ++t)
	{
		level.time = t;
		P_PlayerInSpecialSector(player);
	}
	// An amount of -1 gives one point back at tics 0 and 32, so 90 becomes 92.
	EXPECT_EQ(body->health, 92);
	body->health = player->health = 100;
	// Tic 0 is a healing tic, so an unchanged 100 shows the cap and not a missed interval.
	level.time = 0;
	P_PlayerInSpecialSector(player);
	EXPECT_EQ(body->health, 100);	// healing stops at 100
	sectors[0].ClearSpecial();
}

TEST_F(SpecialsTest, ASecretIsCountedOnce)
{
	sectors[0].special = 0x400;
	P_InitSectorSpecial(&sectors[0], 0x400, true);
	EXPECT_EQ(level.total_secrets, 1);
	player->secretCount = 0;
	std::string printed = CaptureConsole([&] {
		// The first call counts the secret and turns the sector from secret to was-secret. The
		// second finds no secret left, so both counts stay at 1.
		P_PlayerInSpecialSector(player);
		P_PlayerInSpecialSector(player);
	});
	EXPECT_EQ(level.found_secrets, 1);
	EXPECT_EQ(player->secretCount, 1);
	EXPECT_FALSE(sectors[0].isSecret());
	EXPECT_TRUE(sectors[0].wasSecret());

	// Without an actor the level still counts it.
	P_GiveSecret(nullptr, true, true, -1);
	EXPECT_EQ(level.found_secrets, 2);
	EXPECT_EQ(player->secretCount, 1);
	sectors[0].Flags = 0;
}

TEST_F(SpecialsTest, TheEndOfLevelDamageBreaksOrdinaryGodMode)
{
	sectors[0].special = 75;
	P_InitSectorSpecial(&sectors[0], 75, true);
	struct Case { int cheat; bool damaged; bool godleft; };
	// Ordinary god mode is taken away and the damage lands in the same call. CF_GODMODE2 survives
	// and blocks it.
	const Case cases[] = { { CF_GODMODE, true, false }, { CF_GODMODE2, false, true }, { 0, true, false } };
	for (const Case &c : cases)
	{
		body->health = player->health = 100;
		player->cheatFlags = c.cheat;
		level.time = 0;
		P_PlayerInSpecialSector(player);
		EXPECT_EQ(body->health < 100, c.damaged) << c.cheat;
		EXPECT_EQ(player->cheatFlags != 0, c.godleft) << c.cheat;
	}
	player->cheatFlags = 0;
	sectors[0].ClearSpecial();
}

TEST_F(SpecialsTest, TheTimeLimitEndsDeathmatchLevels)
{
	SetServerInt(deathmatch, 1);
	gamestate = GS_STARTUP;
	timelimit = 0.5f;
	gamestate = GS_LEVEL;
	// Half a minute is 0.5 * 60 * 35 = 1050 tics, so 1049 is the last quiet one.
	level.maptime = 1049;
	EXPECT_EQ(CaptureConsole([] { P_UpdateSpecials(); }), "");
	level.maptime = 1050;
	EXPECT_NE(CaptureConsole([] { P_UpdateSpecials(); }), "");
	// A limit longer than any count of tics is never reached.
	gamestate = GS_STARTUP;
	// In tics this is far beyond what an int can hold, so the limit must not be compared after
	// conversion to one.
	timelimit = 1e30f;
	gamestate = GS_LEVEL;
	EXPECT_EQ(CaptureConsole([] { P_UpdateSpecials(); }), "");
	SetServerInt(deathmatch, 0);
	EXPECT_EQ(CaptureConsole([] { P_UpdateSpecials(); }), "");
}

TEST_F(SpecialsTest, TheMapLoadPassSetsUpSectorsAndStaticLines)
{
	tagManager.Clear();
	tagManager.AddSectorTag(1, 9);
	// The tags have to be hashed after they are added and before P_SpawnSpecials looks up sector 1
	// by tag 9.
	tagManager.HashTags();
	sectors[0].special = 0x400 + 69;
	// A Static_Init line 100 units long gives the tagged sector gravity 1.0; the same line as a
	// damage set-up gives 100 damage at every tic.
	line_t *wall = &lines[0];
	// The length of the wall is the value it passes on: 256 units give a gravity of 256 / 100 =
	// 2.56 below, and 256 points of damage in the second pass.
	ASSERT_EQ(P_AproxDistance(wall->dx, wall->dy), 256 * FRACUNIT);
	wall->special = Static_Init;
	wall->args[0] = 9;
	// The second argument chooses what Static_Init sets: 0 gravity, 2 damage and 255 the sky.
	wall->args[1] = 0;
	line->special = Transfer_Heights;
	line->args[0] = 9;
	line->args[1] = 8;
	P_SpawnSpecials();
	EXPECT_EQ(sectors[0].damageamount, 10);
	EXPECT_TRUE(sectors[0].isSecret());
	EXPECT_FLOAT_EQ(sectors[1].gravity, 2.56f);
	EXPECT_EQ(sectors[1].heightsec, line->frontsector);
	EXPECT_TRUE(line->frontsector->MoreFlags & SECF_UNDERWATER);

	wall->args[1] = 2;
	// Switched off so that the second pass does not set up the height transfer again.
	line->special = 0;
	P_SpawnSpecials();
	EXPECT_EQ(sectors[1].damageamount, 256);
	EXPECT_EQ(sectors[1].damageinterval, 1);
	EXPECT_EQ(sectors[1].leakydamage, 256);
	wall->args[1] = 255;
	P_SpawnSpecials();
	EXPECT_EQ(sectors[1].sky, 1 | 0x40000000);
	wall->special = 0;
	sectors[0].ClearSpecial();
	sectors[1].ClearSpecial();
	sectors[0].Flags = sectors[1].Flags = 0;
	sectors[1].heightsec = nullptr;
	tagManager.Clear();
}

TEST_F(SpecialsTest, TerrainDamageFollowsItsTimeMaskAndProtection)
{
	// The terrain table is global, so its size is kept and the added entry is cut off again at the
	// end.
	unsigned before = Terrains.Size();
	FTerrainDef hurts = {};
	hurts.Name = FName("TestLava");
	hurts.splash = -1;
	hurts.damageAmount = 5;
	hurts.damageType = NAME_Fire;
	// Damage falls when level.time & 31 is 0, which in 64 tics happens at 0 and 32: two hits of 5.
	hurts.damageTimeMask = 31;
	hurts.allowProtection = true;
	Terrains.Push(hurts);
	int index = int(Terrains.Size()) - 1;
	int start = body->health;
	for (int t = 0; t < 64; ++t)
	{
		level.time = t;
		P_PlayerOnSpecialFlat(player, index);
	}
	EXPECT_EQ(body->health, start - 10);	// at tics 0 and 32
	for (const char *boots : { "PowerIronFeet", "EnviroSuit" })
	{
		body->ClearInventory();
		body->GiveInventoryType(Class(boots));
		// 64 & 31 is 0, so a hit would be due and the boots are what prevents it.
		level.time = 64;
		P_PlayerOnSpecialFlat(player, index);
		EXPECT_EQ(body->health, start - 10) << boots;
	}
	body->ClearInventory();
	// A terrain index that does not exist does nothing.
	P_PlayerOnSpecialFlat(player, index + 5);
	P_PlayerOnSpecialFlat(player, -1);
	Terrains.Resize(before);
}

TEST_F(SpecialsTest, ScriptedSectorDamageChoosesItsVictims)
{
	tagManager.Clear();
	tagManager.AddSectorTag(0, 3);
	tagManager.HashTags();
	AActor *monster = Make("Walker", 100, 200);
	AActor *flyer = Make("Walker", 60, 200);
	// Lifted 40 units off the floor, so that it counts as in the air.
	flyer->z = 40 * FRACUNIT;
	struct Case { int flags; bool player, monster, flyer; };
	// Bit 1 picks players, bit 2 monsters, and bit 4 adds victims that are off the floor. Flags 3
	// therefore still miss the flyer, while 2 | 4 reaches it.
	const Case cases[] = {
		{ 1, true, false, false }, { 2, false, true, false }, { 3, true, true, false }, { 2 | 4, false, true, true },
	};
	for (const Case &c : cases)
	{
		body->health = monster->health = flyer->health = 100;
		P_SectorDamage(3, 10, NAME_None, nullptr, c.flags);
		EXPECT_EQ(body->health < 100, c.player) << c.flags;
		EXPECT_EQ(monster->health < 100, c.monster) << c.flags;
		EXPECT_EQ(flyer->health < 100, c.flyer) << c.flags;
	}
	// A protective item keeps it off.
	monster->health = 100;
	monster->GiveInventoryType(Class("PowerIronFeet"));
	// The protecting class is passed by the caller, and it works for a monster that holds the item
	// just as for a player.
	P_SectorDamage(3, 10, NAME_None, Class("PowerIronFeet"), 2);
	EXPECT_EQ(monster->health, 100);
	tagManager.Clear();
}

TEST_F(SpecialsTest, TheSettingsAnswerToCommandText)
{
	gamestate = GS_STARTUP;
	C_DoCommand("showsecretsector true");
	C_DoCommand("cl_showsecretmessage false");
	C_DoCommand("forcewater true");
	C_DoCommand("telezoom false");
	EXPECT_TRUE(showsecretsector);
	EXPECT_FALSE(cl_showsecretmessage);
	EXPECT_TRUE(forcewater);
	EXPECT_FALSE(telezoom);

	// While a level runs, the change of forcewater makes every plain height-transfer sector water.
	sectors[1].heightsec = &sectors[0];
	gamestate = GS_LEVEL;
	// The command above ran in the startup state, so the callback is called again by hand now that
	// a level counts as running. The flag lands on sector 0, which sector 1 names as its height
	// sector, not on sector 1 itself.
	forcewater.Callback();
	EXPECT_TRUE(sectors[0].MoreFlags & SECF_FORCEDUNDERWATER);
	gamestate = GS_STARTUP;
	C_DoCommand("forcewater false");
	gamestate = GS_LEVEL;
	forcewater.Callback();
	EXPECT_FALSE(sectors[0].MoreFlags & SECF_FORCEDUNDERWATER);
	sectors[1].heightsec = nullptr;

	gamestate = GS_STARTUP;
	C_DoCommand("showsecretsector false");
	C_DoCommand("cl_showsecretmessage true");
	C_DoCommand("telezoom true");
}

}

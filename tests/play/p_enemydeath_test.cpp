// Dying actors: the amounts and tosses of dropped items, the last-boss rule and its map actions,
// the kill-all, and the cooperative boss health boost.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"
#include "support/soundlevel.h"

#include "actor.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "d_net.h"
#include "d_player.h"
#include "gamedef.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_game.h"
#include "g_level.h"
#include "a_pickups.h"
#include "m_random.h"
#include "p_enemy.h"
#include "p_lnspec.h"
#include "s_sound.h"

using namespace testsupport;

// Spawns small test actors in a one-room map and calls the game's drop, boss-death, kill-all and
// pain functions on them directly. The fixture leaves one blank skill in the skill table and no
// players in the game, so a test sets up only what its rule depends on. Tables of cases run row by
// row, and a row's actors are destroyed before the next, because the boss checks search the whole
// level. The pain sound test stands apart, with its own level and recorded sound calls.
EXTERN_CVAR(Int, sv_dropstyle);
EXTERN_CVAR(Int, dmflags);

namespace
{

// The amounts tell the drop rules apart: half of Clip's 10 is 5, half of Cell's 1 would round down
// to 0, and Shell's 7 is neither its normal 4 nor half of that.
const char DeathDefinitions[] =
	"actor Clip : Ammo { inventory.amount 10 }\n"
	"actor Cell : Ammo { inventory.amount 1 }\n"
	"actor Shell : Ammo { inventory.amount 4 ammo.dropamount 7 }\n"
	"actor Rock { radius 8 height 8 }\n"
	"actor Boss { +ISMONSTER +SHOOTABLE +SOLID health 100 height 64 radius 24 states {\n"
	" Spawn:\n  TROO A -1\n  stop\n }\n}\n"
	"actor OtherBoss : Boss { }\n"
	"actor ClassBoss : Boss { states {\n Spawn:\n  TROO A 1 A_ClassBossHealth\n  loop\n }\n}\n"
	"actor DropBody : PlayerPawn { }\n"
	"actor DropGun : Weapon { weapon.ammotype Clip weapon.ammogive1 10 weapon.ammogive2 4 }\n"
	"actor DropGunGiver : WeaponGiver { dropitem \"DropGun\" }\n";

// The callback below can report to a test only through these globals, so the count must be set to
// 0 before use.
int SpecialCalls;
int SpecialArg;
int CountingSpecial(line_t *, AActor *, bool, int arg1, int, int, int, int)
{
	SpecialCalls++;
	SpecialArg = arg1;
	return 1;
}

class DyingActors : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ DeathDefinitions }, RoomGrid(1, 1, 512)));
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		// The skill table is global, so it is saved and replaced by a single default entry, the
		// AllSkills[0] that the drop tests write to.
		savedSkills = AllSkills;
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
	}
	void TearDown() override
	{
		AllSkills = savedSkills;
		sv_dropstyle = 0;
		level.flags = 0;
		multiplayer = false;
		DThinker::DestroyAllThinkers();
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		PlayRoomTest::TearDown();
	}
	AActor *Make(const char *cls, double x, double y, double z = 0)
	{
		return AActor::StaticSpawn(Class(cls), Units(x), Units(y), Units(z), NO_REPLACE);
	}
	// With health 0 the slot is in the game but its player is dead, which gives the boss tests a
	// level without a living player.
	void LivePlayer(int health = 100)
	{
		playeringame[0] = true;
		players[0].health = health;
	}
	TArray<FSkillInfo> savedSkills;
};

}

TEST_F(DyingActors, DropAmounts)
{
	struct Case
	{
		const char *name;
		const char *cls;
		fixed_t skillfactor;	// -1: the skill sets none
		int dropamount;
		int amount;
		bool ignoreskill;
	};
	const Case cases[] = {
		{ "half a clip without a skill factor", "Clip", -1, 0, 5, false },
		{ "at least one", "Cell", -1, 0, 1, false },
		{ "the class's drop amount", "Shell", -1, 0, 7, false },
		{ "explicit amount scaled by the skill", "Clip", 2 * FRACUNIT, 5, 10, true },
		{ "explicit amount without a skill factor", "Clip", -1, 5, 5, false },
		{ "class amount under a skill factor", "Shell", 2 * FRACUNIT, 0, 7, true },
	};
	for (const Case &c : cases)
	{
		AllSkills[0].DropAmmoFactor = c.skillfactor;
		AInventory *item = static_cast<AInventory *>(Make(c.cls, 100, 100));
		// A drop amount of 0 means none was given, so the class's own drop amount or half the
		// normal amount is used. A given 5 under a factor of 2 becomes 10, while Shell's 7 stays 7
		// under the same factor but still gets IF_IGNORESKILL.
		ModifyDropAmount(item, c.dropamount);
		EXPECT_EQ(item->Amount, c.amount) << c.name;
		EXPECT_EQ((item->ItemFlags & IF_IGNORESKILL) != 0, c.ignoreskill) << c.name;
		item->Destroy();
	}
}

// A dropped weapon has its ammunition scaled at once; a weapon giver keeps the factor for the
// weapon it hands out, and its own amounts stay as they were.
TEST_F(DyingActors, DroppedWeaponsCarryTheDropFactor)
{
	struct Case
	{
		const char *cls;
		fixed_t skillfactor;	// -1: the skill sets none
		int ammogive1, ammogive2;
		fixed_t giverfactor;	// the factor a giver keeps; unused for a weapon
		bool ignoreskill;
	};
	const Case cases[] = {
		{ "DropGun", 2 * FRACUNIT, 20, 8, 0, true },
		{ "DropGun", -1, 5, 2, 0, false },
		{ "DropGunGiver", 2 * FRACUNIT, -1, -1, 2 * FRACUNIT, true },
		{ "DropGunGiver", -1, -1, -1, FRACUNIT / 2, false },
	};
	for (const Case &c : cases)
	{
		AllSkills[0].DropAmmoFactor = c.skillfactor;
		AWeapon *weapon = static_cast<AWeapon *>(Make(c.cls, 100, 100));
		// A factor of 2 turns the gun's 10 and 4 into 20 and 8; without a factor they are halved
		// to 5 and 2. The giver's amounts stay at -1, and it keeps the 2 or the one half instead.
		ModifyDropAmount(weapon, 0);
		EXPECT_EQ(weapon->AmmoGive1, c.ammogive1) << c.cls << " " << c.skillfactor;
		EXPECT_EQ(weapon->AmmoGive2, c.ammogive2) << c.cls << " " << c.skillfactor;
		if (weapon->IsKindOf(RUNTIME_CLASS(AWeaponGiver)))
		{
			EXPECT_EQ(static_cast<AWeaponGiver *>(weapon)->DropAmmoFactor, c.giverfactor) << c.skillfactor;
		}
		EXPECT_EQ((weapon->ItemFlags & IF_IGNORESKILL) != 0, c.ignoreskill) << c.cls << " " << c.skillfactor;
		weapon->Destroy();
	}
}

TEST_F(DyingActors, DroppingAndTossing)
{
	AActor *boss = Make("Boss", 256, 256);
	// Chance 255 always drops; the item pops up from the middle in the default style.
	AInventory *item = P_DropItem(boss, Class("Clip"), 0, 255);
	ASSERT_NE(item, nullptr);
	EXPECT_TRUE(item->flags & MF_DROPPED);
	EXPECT_TRUE(item->ItemFlags & IF_TOSSED);
	// Half of the boss's height of 64, measured from the floor at 0.
	EXPECT_EQ(item->z, Units(32));
	EXPECT_GE(item->velz, Units(5));

	// Style 2 spreads sideways from 24 units up and never changes the vertical speed.
	RunConsole("sv_dropstyle 2");
	ASSERT_EQ(*sv_dropstyle, 2);
	for (int i = 0; i < 20; i++)
	{
		AInventory *spread = P_DropItem(boss, Class("Clip"), 0, 255);
		ASSERT_NE(spread, nullptr);
		EXPECT_EQ(spread->z, Units(24));
		EXPECT_EQ(spread->velz, 0);
		EXPECT_LE(abs(spread->velx), Units(7));
	}

	// What is not an item stays in the world but is not returned.
	EXPECT_EQ(P_DropItem(boss, Class("Rock"), 0, 255), nullptr);
	EXPECT_EQ(P_DropItem(boss, nullptr, 0, 255), nullptr);

	// Chance 0 drops 1 time in 256.
	int dropped = 0;
	// At 1 in 256, 2560 tries give about 10 drops on average. The limits are wide because the
	// count varies with the random draws.
	for (int i = 0; i < 2560; i++)
	{
		AInventory *rare = P_DropItem(boss, Class("Cell"), 0, 0);
		if (rare != nullptr)
		{
			dropped++;
			rare->Destroy();
		}
	}
	EXPECT_GT(dropped, 0);
	EXPECT_LT(dropped, 40);
}

TEST_F(DyingActors, LastBossOfItsClass)
{
	struct Case { const char *name; bool playeralive, otheralive, othericecorpse, othersameclass; bool last; };
	const Case cases[] = {
		{ "alone", true, false, false, true, true },
		{ "another alive", true, true, false, true, false },
		{ "another frozen", true, false, true, true, false },
		{ "another class alive", true, true, false, false, true },
		{ "every player dead", false, false, false, true, false },
	};
	for (const Case &c : cases)
	{
		LivePlayer(c.playeralive ? 100 : 0);
		AActor *boss = Make("Boss", 100, 100);
		boss->health = 0;
		AActor *other = Make(c.othersameclass ? "Boss" : "OtherBoss", 300, 300);
		other->health = c.otheralive ? 100 : 0;
		// The frozen row also gives the other boss health 0, so only this flag keeps it in the
		// count.
		if (c.othericecorpse) other->flags |= MF_ICECORPSE;
		EXPECT_EQ(CheckBossDeath(boss), c.last) << c.name;
		boss->Destroy();
		other->Destroy();
	}
}

TEST_F(DyingActors, MapActionsRunOnTheLastBoss)
{
	level_info_t info;
	FSpecialAction sa;
	sa.classname = "Boss";
	sa.special = 250;
	sa.args[0] = 42;
	info.specialactions.Push(sa);
	level_info_t *savedinfo = level.info;
	// This points at a local variable, so the old pointer must be back before the function
	// returns.
	level.info = &info;
	lnSpecFunc saved = LineSpecials[250];
	// The counter takes over special 250 for the test, so the action bound to the class Boss shows
	// up as one call with the argument 42. The first death must not cause it, since the second
	// boss still has 100 health.
	LineSpecials[250] = CountingSpecial;
	SpecialCalls = 0;

	LivePlayer();
	AActor *first = Make("Boss", 100, 100);
	AActor *second = Make("Boss", 300, 300);
	first->health = 0;
	A_BossDeath(first);
	EXPECT_EQ(SpecialCalls, 0);
	second->health = 0;
	A_BossDeath(second);
	EXPECT_EQ(SpecialCalls, 1);
	EXPECT_EQ(SpecialArg, 42);

	LineSpecials[250] = saved;
	level.info = savedinfo;
}

// The level's boss rules: which deaths end the level. A map07 rule for another class ends it
// rather than taking the floor action; a floor action takes the place of the exit.
TEST_F(DyingActors, BossRulesEndTheLevel)
{
	struct Case
	{
		const char *name;
		DWORD flags;
		int compat;
		bool playeralive;
		bool noexitdm;
		bool exits;
	};
	const Case cases[] = {
		{ "no boss rule", 0, COMPATF_ANYBOSSDEATH, true, false, false },
		{ "a rule for another class", LEVEL_BARONSPECIAL, 0, true, false, false },
		{ "any boss counts", LEVEL_BARONSPECIAL, COMPATF_ANYBOSSDEATH, true, false, true },
		{ "map07 without a map07 boss", LEVEL_MAP07SPECIAL | LEVEL_SPECLOWERFLOOR, COMPATF_ANYBOSSDEATH, true, false, true },
		{ "floor action instead of the exit", LEVEL_BARONSPECIAL | LEVEL_SPECLOWERFLOOR, COMPATF_ANYBOSSDEATH, true, false, false },
		{ "every player dead", LEVEL_BARONSPECIAL, COMPATF_ANYBOSSDEATH, false, false, false },
		{ "no exit in deathmatch", LEVEL_BARONSPECIAL, COMPATF_ANYBOSSDEATH, true, true, false },
	};
	level_info_t info;
	level_info_t *savedinfo = level.info;
	level.info = &info;
	const int savedcompat = i_compatflags;
	for (const Case &c : cases)
	{
		LivePlayer(c.playeralive ? 100 : 0);
		level.flags = c.flags;
		// The flag shows that an exit was taken. Left set by an earlier row, it would make a later
		// row look like an exit too.
		level.flags3 &= ~LEVEL3_EXITNORMALUSED;
		i_compatflags = c.compat;
		deathmatch = c.noexitdm;
		dmflags = c.noexitdm ? DF_NO_EXIT : 0;
		AActor *boss = Make("Boss", 100, 100);
		boss->health = 0;
		A_BossDeath(boss);
		EXPECT_EQ((level.flags3 & LEVEL3_EXITNORMALUSED) != 0, c.exits) << c.name;
		// An exit leaves a request in gameaction; clearing it keeps the request from reaching
		// later rows or tests.
		gameaction = ga_nothing;
		boss->Destroy();
	}
	// The fixture's own teardown does not reset the compatibility flags, deathmatch or dmflags, so
	// they are put back here.
	level.flags3 &= ~LEVEL3_EXITNORMALUSED;
	i_compatflags = savedcompat;
	deathmatch = 0;
	dmflags = 0;
	level.info = savedinfo;
}

TEST_F(DyingActors, MassacreKillsLivingMonsters)
{
	AActor *a = Make("Boss", 100, 100);
	AActor *b = Make("Boss", 200, 100);
	AActor *sleeping = Make("Boss", 300, 100);
	sleeping->flags2 |= MF2_DORMANT;
	AActor *rock = Make("Rock", 400, 100);
	// Only a and b count: the third boss is dormant and the rock is no monster. The second call
	// finds those two already dead and returns 0.
	EXPECT_EQ(P_Massacre(), 2);
	EXPECT_LE(a->health, 0);
	EXPECT_LE(b->health, 0);
	EXPECT_GT(sleeping->health, 0);
	EXPECT_GT(rock->health, 0);
	EXPECT_EQ(P_Massacre(), 0);
}

TEST_F(DyingActors, ClassBossHealthOnceInCooperativePlay)
{
	struct Case { bool multi; int dm; int health; };
	const Case cases[] = { { true, 0, 500 }, { false, 0, 100 }, { true, 1, 100 } };
	for (const Case &c : cases)
	{
		multiplayer = c.multi;
		deathmatch = c.dm;
		AActor *boss = Make("ClassBoss", 100, 100);
		// The spawn state lasts one tic and loops, so the boost function is reached repeatedly. A
		// second fivefold boost would turn 500 into 2500.
		for (int i = 0; i < 5; i++) boss->Tick();
		EXPECT_EQ(boss->health, c.health) << c.multi << c.dm;
		boss->Destroy();
	}
	deathmatch = 0;
}

// A hurt player cries by health, with the variant for the kind of damage the player last took
// when the player's sounds have one: first for that health, then for any health.
TEST(PainSounds, APlayerCriesForItsLastKindOfDamage)
{
	FRandom::StaticClearRandom();
	// Plain and fire cries exist for the *pain75 level, while the ice cry serves any health. Slime
	// has no variant, so it falls back to DSP75.
	SoundLevel snd(ResourcesPath(), { "DSP75", "DSP75F", "DSPICE" },
		"$playersound player male *pain75 dsp75\n$playersound player male *pain75-Fire dsp75f\n"
		"$playersound player male *pain-Ice dspice\n");
	ASSERT_TRUE(snd.ok) << snd.error;
	AActor *body = snd.level->PlaceBody(0, "PlayerBody");
	ASSERT_NE(body, nullptr);
	body->player = &players[0];
	players[0].mo = static_cast<APlayerPawn *>(body);
	body->health = 60;
	// The body's own record of its last hit does not choose the cry; the player's does.
	body->LastDamageType = NAME_None;
	struct Case { FName type; const char *played; };
	const Case cases[] = {
		{ NAME_Fire, "DSP75F" }, { NAME_Ice, "DSPICE" }, { NAME_Slime, "DSP75" }, { NAME_None, "DSP75" },
	};
	for (const Case &c : cases)
	{
		players[0].lastDamageType = c.type;
		// Recorded calls pile up across the rows, so only those added by this A_Pain are searched.
		size_t before = snd.out->calls.size();
		A_Pain(body);
		std::string played;
		for (size_t i = before; i < snd.out->calls.size(); i++)
		{
			// Only the first ten characters are compared, so longer names that begin with
			// StartSound match too. If several match, the last one is kept.
			if (snd.out->calls[i].op.compare(0, 10, "StartSound") == 0) played = snd.Played(snd.out->calls[i]);
		}
		EXPECT_EQ(played, c.played) << c.type.GetChars();
	}
	// The player slots are global and outlive this level, so the links between slot and body are
	// cut in both directions.
	players[0].lastDamageType = NAME_None;
	players[0].mo = nullptr;
	body->player = nullptr;
}

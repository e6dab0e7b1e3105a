// Keys and locks: LOCKDEFS parsing (game conditions, key groups, messages, colours, errors), the
// lock test that doors and scripts call with its messages for a missing key, key numbering and
// the single-player rule for duplicate keys.

#include <gtest/gtest.h>

#include "sbar.h"

#include <memory>
#include <string>
#include <vector>

#include "support/canvas2d.h"
#include "support/messagebar.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/soundlevel.h"

#include "a_keys.h"
#include "actor.h"
#include "d_net.h"
#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "gi.h"
#include "gstrings.h"
#include "info.h"
#include "m_random.h"
#include "p_tick.h"
#include "s_sound.h"
#include "sc_man.h"
#include "v_font.h"

using namespace testsupport;

namespace
{

const char *const KeyDefinitions =
	"actor Holder { +SOLID radius 16 height 56 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor RedCard : Key { states {\n Spawn:\n  RKEY A -1\n  stop\n }\n}\n"
	"actor BlueCard : Key { states {\n Spawn:\n  BKEY A -1\n  stop\n }\n}\n"
	"actor YellowCard : Key { states {\n Spawn:\n  YKEY A -1\n  stop\n }\n}\n"
	// Not a key, but its species makes it count as a red card.
	"actor RedBadge : Inventory { species \"RedCard\" states {\n Spawn:\n  RBDG A -1\n  stop\n }\n}\n"
	"actor Rock { states {\n Spawn:\n  ROCK A -1\n  stop\n }\n}\n";

class Locks : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ KeyDefinitions });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room->ok);
		FRandom::StaticClearRandom();
		for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = false;
		gamestate = GS_LEVEL;
		savedgame = gameinfo.gametype;
		gameinfo.gametype = GAME_Tolm;
		multiplayer = false;
		ClearLocks();
		holder = Make("Holder", 128, 128);
		ASSERT_NE(holder, nullptr);
	}
	void TearDown() override
	{
		ClearLocks();
		players[consoleplayer].camera = nullptr;
		multiplayer = false;
		gameinfo.gametype = savedgame;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	static AActor *Make(const char *cls, int x, int y)
	{
		return AActor::StaticSpawn(PClass::FindClass(cls), x * FRACUNIT, y * FRACUNIT, 0, NO_REPLACE);
	}
	// Reads the text as a LOCKDEFS lump; the error message, empty when it was read whole.
	static std::string Parse(const char *text)
	{
		try
		{
			FScanner sc;
			sc.OpenString("LOCKDEFS", text);
			P_ParseLockDefs(sc);
		}
		catch (CRecoverableError &err)
		{
			return err.GetMessage();
		}
		return "";
	}
	void Give(const char *cls)
	{
		ASSERT_NE(holder->GiveInventoryType(PClass::FindClass(cls)), nullptr) << cls;
	}
	static int KeyOrder(const char *cls)
	{
		return static_cast<AKey *>(GetDefaultByType(PClass::FindClass(cls)))->KeyOrder;
	}

	std::unique_ptr<PlayLevel> room;
	AActor *holder = nullptr;
	uint32_t savedgame = 0;
};

// Each row: the keys held and whether lock 1 (three classes named directly: all needed) and
// lock 2 (one ANY group of the same three: one is enough) open.
struct GroupCase { std::vector<const char *> held; bool all; bool any; };

TEST_F(Locks, DirectClassesNeedAllAndAnyGroupsNeedOne)
{
	ASSERT_EQ(Parse("Lock 1 { RedCard BlueCard YellowCard }\n"
		"lock 2 { any { RedCard BlueCard YellowCard } }\n"), "");
	const GroupCase cases[] = {
		{ {}, false, false },
		{ { "BlueCard" }, false, true },
		{ { "BlueCard", "YellowCard" }, false, true },
		{ { "BlueCard", "YellowCard", "RedCard" }, true, true },
		// An item of the key's species stands in for it.
		{ { "BlueCard", "YellowCard", "RedBadge" }, true, true },
	};
	for (const GroupCase &c : cases)
	{
		holder->DestroyAllInventory();
		for (const char *cls : c.held) Give(cls);
		EXPECT_EQ(P_CheckKeys(holder, 1, false), c.all) << c.held.size() << " keys";
		EXPECT_EQ(P_CheckKeys(holder, 2, false), c.any) << c.held.size() << " keys";
	}
}

TEST_F(Locks, ALockWithoutItemsOpensForAnyKeyButNotForOtherItems)
{
	ASSERT_EQ(Parse("lock 100 { message \"Any key\" }"), "");
	EXPECT_FALSE(P_CheckKeys(holder, 100, false));
	Give("RedBadge");
	EXPECT_FALSE(P_CheckKeys(holder, 100, false)) << "a badge is no key";
	Give("YellowCard");
	EXPECT_TRUE(P_CheckKeys(holder, 100, false));
}

// Lock numbers outside 1..255 are open and say nothing; an undefined lock is shut.
TEST_F(Locks, NumbersOutsideTheTableAreOpenAndUndefinedLocksAreShut)
{
	ASSERT_EQ(Parse(""), "");
	EXPECT_TRUE(P_CheckKeys(holder, 0, false));
	EXPECT_TRUE(P_CheckKeys(holder, 300, false));
	EXPECT_TRUE(P_CheckKeys(holder, -4, false));
	EXPECT_FALSE(P_CheckKeys(holder, 7, false));
	EXPECT_FALSE(P_CheckKeys(holder, 255, false));
	EXPECT_FALSE(P_CheckKeys(nullptr, 0, false)) << "nobody passes nothing";
}

// Each row: the game running and whether "lock 1 <game>" is kept for the game names Tolm and Sorvu.
struct GameCase { uint32_t game; bool tolm; bool sorvu; };

TEST_F(Locks, AGameNameThatIsNotRunningDropsTheDefinition)
{
	const GameCase cases[] = {
		{ GAME_Tolm, true, false },
		{ GAME_Sorvu, false, true },
		// The fifth game does not answer to the first game's name here.
		{ GAME_Plim, false, false },
	};
	for (const GameCase &c : cases)
	{
		gameinfo.gametype = c.game;
		ClearLocks();
		ASSERT_EQ(Parse("lock 1 Tolm { mapcolor 1 2 3 }\nlock 2 sorvu { mapcolor 4 5 6 }"), "");
		EXPECT_EQ(P_GetMapColorForLock(1) != -1, c.tolm) << c.game;
		EXPECT_EQ(P_GetMapColorForLock(2) != -1, c.sorvu) << c.game;
	}
	// The fifth game is the first to the other readers of game names.
	gameinfo.gametype = GAME_Plim;
	EXPECT_TRUE(CheckGame("tolm", true));
	EXPECT_FALSE(CheckGame("tolm", false));
	EXPECT_TRUE(CheckGame("PLIM", false));
}

// Another game's lock may name keys this game does not have; it is read and thrown away.
TEST_F(Locks, ADroppedDefinitionMayNameUnknownKeys)
{
	EXPECT_EQ(Parse("lock 5 Kestel { any { NoSuchKey } NoSuchKey2 message \"x\" }\nlock 6 { RedCard }"), "");
	EXPECT_EQ(P_GetMapColorForLock(5), -1);
	EXPECT_EQ(P_GetMapColorForLock(6), 0);
}

// Each row: a LOCKDEFS text and the start of the script error it must raise.
struct ErrorCase { const char *text; const char *error; };

TEST_F(Locks, BadDefinitionsAreScriptErrors)
{
	const ErrorCase cases[] = {
		{ "keys 1 { }", "Unknown command keys in LockDef" },
		{ "lock 0 { }", "Lock index 0 out of range" },
		{ "lock 255 { }", "Lock index 255 out of range" },
		{ "lock 3 { any { Rock } }", "'Rock' is not an inventory item" },
		{ "lock 3 { Rock }", "'Rock' is not an inventory item" },
		{ "lock 3 { RedCard", "" },
	};
	for (const ErrorCase &c : cases)
	{
		std::string error = Parse(c.text);
		EXPECT_NE(error, "") << c.text;
		EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave " << error;
	}
	// An unknown key in a group is reported and the lump goes on; the group stays, and nothing
	// satisfies it, so a misspelt key keeps its lock shut.
	ClearLocks();
	std::string said = CaptureConsole([&] { EXPECT_EQ(Parse("lock 3 { any { Wombat } }\nlock 4 { RedCard }"), ""); });
	EXPECT_NE(said.find("Unknown item 'Wombat'"), std::string::npos) << said;
	Give("YellowCard");
	EXPECT_FALSE(P_CheckKeys(holder, 3, false));
	EXPECT_NE(P_GetMapColorForLock(4), -1) << "read on after the unknown key";
	// A bare name that is no class is skipped silently: the lock needs nothing else.
	ClearLocks();
	ASSERT_EQ(Parse("lock 3 { Wombat RedCard }"), "");
	Give("RedCard");
	EXPECT_TRUE(P_CheckKeys(holder, 3, false));
}

TEST_F(Locks, ColoursOfLocksAndKeys)
{
	ASSERT_EQ(Parse("lock 1 { RedCard mapcolor 255 0 0 }\n"
		"lock 2 { BlueCard YellowCard mapcolor 0 0 255 }\n"
		"lock 3 { any { YellowCard BlueCard } mapcolor 1 2 3 }\n"
		"lock 4 { mapcolor 300 0 0 }"), "");
	EXPECT_EQ(P_GetMapColorForLock(1), 0xFF0000);
	EXPECT_EQ(P_GetMapColorForLock(4), 300 << 16) << "the numbers are not masked";
	EXPECT_EQ(P_GetMapColorForLock(9), -1);
	EXPECT_EQ(P_GetMapColorForLock(0), -1);

	AInventory *red = holder->GiveInventoryType(PClass::FindClass("RedCard"));
	AInventory *blue = holder->GiveInventoryType(PClass::FindClass("BlueCard"));
	EXPECT_EQ(P_GetMapColorForKey(red), 0xFF0000);
	// The blue card alone opens no lock that needs two keys: its first lock alone is lock 3.
	EXPECT_EQ(P_GetMapColorForKey(blue), 0x010203);
	// A lock that any key opens is not one that this key opens alone: the key holds no key.
	ClearLocks();
	ASSERT_EQ(Parse("lock 2 { BlueCard YellowCard mapcolor 0 0 255 }\n"
		"lock 100 { mapcolor 128 128 255 }"), "");
	EXPECT_EQ(P_GetMapColorForKey(blue), 0) << "a key used only in locks of several keys";
	AInventory *lying = static_cast<AInventory *>(Make("BlueCard", 64, 64));
	EXPECT_EQ(P_GetMapColorForKey(lying), 0) << "a key lying in the world";
}

// Keys are numbered by first appearance; a key of a dropped lock gets none; clearing resets them.
TEST_F(Locks, KeysAreNumberedInOrderOfFirstAppearance)
{
	ASSERT_EQ(Parse("lock 9 { YellowCard }\nlock 8 Sorvu { BlueCard }\nlock 7 { RedCard YellowCard }"), "");
	EXPECT_EQ(KeyOrder("YellowCard"), 1);
	EXPECT_EQ(KeyOrder("RedCard"), 2);
	EXPECT_EQ(KeyOrder("BlueCard"), 0);
	ASSERT_EQ(Parse("clearlocks lock 1 { BlueCard }"), "");
	EXPECT_EQ(KeyOrder("BlueCard"), 1);
	EXPECT_EQ(KeyOrder("YellowCard"), 0);
	EXPECT_EQ(P_GetMapColorForLock(9), -1);
}

// The watched player is told what is missing: the lock's own message in person, the remote one
// from a distance, each standing in for the other when only one is given; "$" names a string.
TEST_F(Locks, AMissingKeyTellsTheWatchingPlayerTheLocksMessage)
{
	// The mid-screen message is shown (and echoed) by the status bar.
	ScopedMessageBar bar;
	ASSERT_EQ(Parse("lock 1 { RedCard message \"Red needed\" remotemessage \"Red needed here\" }\n"
		"lock 2 { BlueCard remotemessage \"Blue only remotely\" }\n"
		"lock 3 { YellowCard message \"$TEST_LOCKED\" }"), "");
	GStrings.SetString("TEST_LOCKED", "The yellow card opens this");
	auto tried = [&](int lock, bool remote) {
		return CaptureConsoleWithColors([&] { EXPECT_FALSE(P_CheckKeys(holder, lock, remote)); });
	};
	players[consoleplayer].camera = nullptr;
	EXPECT_EQ(tried(1, false), "") << "nobody watches this actor";

	players[consoleplayer].camera = holder;
	EXPECT_NE(tried(1, false).find("Red needed"), std::string::npos);
	EXPECT_NE(tried(1, true).find("Red needed here"), std::string::npos);
	EXPECT_NE(tried(2, false).find("Blue only remotely"), std::string::npos);
	EXPECT_NE(tried(3, false).find("The yellow card opens this"), std::string::npos) << tried(3, false);
	// A bot weighing a door on its way asks quietly: the player watching it is told nothing.
	EXPECT_EQ(CaptureConsoleWithColors([&] { EXPECT_FALSE(P_CheckKeys(holder, 1, false, true)); }), "");

	Give("RedCard");
	EXPECT_EQ(CaptureConsoleWithColors([&] { EXPECT_TRUE(P_CheckKeys(holder, 1, false)); }), "");
}

// Single player: a second copy of a held key is taken from the world without adding to the
// first. A network game leaves keys lying for every player and stacks them as items do.
TEST_F(Locks, DuplicateKeysVanishInSinglePlayerAndStayInNetworkGames)
{
	AInventory *held = holder->GiveInventoryType(PClass::FindClass("RedCard"));
	ASSERT_NE(held, nullptr);
	AInventory *second = static_cast<AInventory *>(Make("RedCard", 64, 64));
	second->flags |= MF_SPECIAL;
	second->flags &= ~MF_DROPPED;
	EXPECT_TRUE(second->CallTryPickup(holder));
	EXPECT_EQ(held->Amount, 1);
	EXPECT_EQ(second->state, second->FindState(FName("HoldAndDestroy"))) << "gone from the world";

	multiplayer = true;
	AInventory *third = static_cast<AInventory *>(Make("RedCard", 64, 64));
	third->flags |= MF_SPECIAL;
	third->flags &= ~MF_DROPPED;
	EXPECT_FALSE(third->CallTryPickup(holder)) << "the holder is full";
	EXPECT_TRUE(third->flags & MF_SPECIAL) << "still lies there for the others";
	EXPECT_TRUE(third->ShouldStay());
}

}

namespace
{

// Deathmatch starts give every key that some lock names, and no other.
TEST_F(Locks, DeathmatchBodiesGetEveryNumberedKey)
{
	ASSERT_EQ(Parse("lock 1 { RedCard }\nlock 2 { any { BlueCard } }"), "");
	APlayerPawn *body = static_cast<APlayerPawn *>(Make("PlayerPawn", 64, 64));
	ASSERT_NE(body, nullptr);
	body->GiveDeathmatchInventory();
	EXPECT_NE(body->FindInventory(PClass::FindClass("RedCard")), nullptr);
	EXPECT_NE(body->FindInventory(PClass::FindClass("BlueCard")), nullptr);
	EXPECT_EQ(body->FindInventory(PClass::FindClass("YellowCard")), nullptr) << "in no lock";
}

}

namespace
{

// Each row: a lock and the sound a watching player hears when it stays shut ("" for silence). The
// lock's sounds are tried in order and only the first one there for the player's sound class
// plays: "*ouch" is a sound of another class only.
struct LockSoundCase { int lock; const char *heard; };

TEST(LockSounds, OnlyTheFirstSoundThereForThePlayersClassPlays)
{
	SoundLevel snd(ResourcesPath(), { "DSKEY", "DSMISC", "DSOUCH" },
		"$playersound player male *keytry dskey\n"
		"$playersound other male *ouch dsouch\n"
		"misc/keytry dsmisc\n");
	ASSERT_TRUE(snd.ok) << snd.error;
	AActor *body = snd.level->PlaceBody(0, "PlayerBody");
	ASSERT_NE(body, nullptr);
	snd.SetCamera(body);
	ClearLocks();
	FScanner sc;
	sc.OpenString("LOCKDEFS", "lock 1 { RedCard }\n"
		"lock 2 { RedCard lockedsound \"nosuch\", \"misc/keytry\" }\n"
		"lock 3 { RedCard lockedsound \"*ouch\", \"misc/keytry\", \"*keytry\" }\n"
		"lock 4 { RedCard lockedsound \"nosuch\" }\n");
	P_ParseLockDefs(sc);
	const LockSoundCase cases[] = {
		{ 1, "DSKEY" }, { 2, "DSMISC" }, { 3, "DSMISC" }, { 4, "" },
		// An undefined lock sounds as the default list does.
		{ 9, "DSKEY" },
	};
	for (const LockSoundCase &c : cases)
	{
		S_StopSound(body, CHAN_VOICE);
		size_t before = snd.out->calls.size();
		CaptureConsole([&] { EXPECT_FALSE(P_CheckKeys(body, c.lock, false)); });
		std::vector<std::string> heard;
		for (size_t i = before; i < snd.out->calls.size(); i++)
		{
			if (snd.out->calls[i].op.compare(0, 10, "StartSound") == 0) heard.push_back(snd.Played(snd.out->calls[i]));
		}
		std::vector<std::string> expected;
		if (*c.heard != 0) expected.push_back(c.heard);
		EXPECT_EQ(heard, expected) << "lock " << c.lock;
		if (!heard.empty())
		{
			std::vector<FSoundChan *> chans = ChannelList();
			ASSERT_FALSE(chans.empty());
			EXPECT_EQ(chans[0]->SourceChannel, CHAN_VOICE) << "lock " << c.lock;
			EXPECT_EQ(chans[0]->Volume, 1.f) << "lock " << c.lock;
		}
	}
	ClearLocks();
	body->Destroy();
}

}

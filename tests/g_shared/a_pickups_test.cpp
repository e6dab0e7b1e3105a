// Carried items: an item given to an actor becomes a held item (out of the world, resting in its
// "Held" state) and stays in its owner's chain while the world ticks; a held item runs only its
// state timer.

#include <gtest/gtest.h>

#include "p_maputl.h"

#include <memory>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "a_pickups.h"
#include "m_random.h"
#include "p_maputl.h"
#include "p_tick.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

class HeldItems : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Holder { +SOLID radius 16 height 56 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
			"actor Trinket : Inventory { +COUNTITEM states {\n Spawn:\n  TRNK A -1\n  stop\n }\n}\n"
			"actor Bauble : Inventory { +COUNTITEM states {\n Spawn:\n  BAUB A -1\n  stop\n }\n}\n"
			// Held for three tics, then gone.
			"actor Fleeting : Inventory { states {\n Spawn:\n  FLEE A -1\n  stop\n"
			" Held:\n  FLEE B 3\n  stop\n }\n}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 256));
		ASSERT_TRUE(room->ok);
		FRandom::StaticClearRandom();
		for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = false;
		gamestate = GS_LEVEL;
		level.time = level.maptime = 0;
		level.gravity = 800.f;
		holder = Make("Holder", 128, 128);
		ASSERT_NE(holder, nullptr);
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	static AActor *Make(const char *cls, int x, int y)
	{
		return AActor::StaticSpawn(PClass::FindClass(cls), x * FRACUNIT, y * FRACUNIT, 0, NO_REPLACE);
	}
	static bool InSectorList(AActor *mo, sector_t *sec)
	{
		for (AActor *a = sec->thinglist; a != nullptr; a = a->sectorNext)
		{
			if (a == mo) return true;
		}
		return false;
	}

	std::unique_ptr<PlayLevel> room;
	AActor *holder = nullptr;
};

// Whether given outright or taken from where it lay, the item ends held: no longer touchable or
// in the sector, in its "Held" state, and it survives the ticks that follow in the chain.
TEST_F(HeldItems, GivenAndPickedUpItemsRestHeldThroughTheTics)
{
	AInventory *given = holder->GiveInventoryType(PClass::FindClass("Trinket"));
	ASSERT_NE(given, nullptr);

	AInventory *lying = static_cast<AInventory *>(Make("Bauble", 64, 64));
	ASSERT_NE(lying, nullptr);
	lying->flags |= MF_SPECIAL;
	ASSERT_TRUE(InSectorList(lying, &sectors[0]));
	ASSERT_TRUE(lying->CallTryPickup(holder));

	for (AInventory *item : { given, lying })
	{
		EXPECT_EQ(item->Owner, holder);
		EXPECT_TRUE(item->flags & MF_NOBLOCKMAP);
		EXPECT_TRUE(item->flags & MF_NOSECTOR);
		EXPECT_FALSE(item->flags & MF_SPECIAL);
		EXPECT_EQ(item->state, item->FindState(FName("Held")));
	}
	EXPECT_FALSE(InSectorList(lying, &sectors[0]));

	for (int i = 0; i < 10; ++i) P_Ticker();
	int held = 0;
	for (AInventory *item = holder->Inventory; item != nullptr; item = item->Inventory)
	{
		EXPECT_FALSE(item->ObjectFlags & OF_EuthanizeMe);
		held++;
	}
	EXPECT_EQ(held, 2);
	// Held items do not fall or move with the world: the given one is still where it was made.
	EXPECT_EQ(given->z, 0);
	EXPECT_EQ(given->velz, 0);
}

// A held item's own Held state runs its timer: three tics, then the stop removes it from the chain.
TEST_F(HeldItems, AHeldStateThatEndsRemovesTheItem)
{
	AInventory *item = holder->GiveInventoryType(PClass::FindClass("Fleeting"));
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->tics, 3);
	P_Ticker();
	P_Ticker();
	EXPECT_EQ(holder->Inventory, item);
	EXPECT_EQ(item->tics, 1);
	P_Ticker();
	EXPECT_EQ(holder->Inventory, nullptr);
}

// The pickup protocol with a player: messages, items that cannot be held, use on pickup, items
// that pass on their contents, tossing, hiding for a respawn, printinv and the savegame record.
#include "support/consolecapture.h"
#include "support/playroom.h"
#include "support/startedconsole.h"
#include "a_artifacts.h"
#include "c_cvars.h"
#include "gamedef.h"
#include "engineerrors.h"
#include "farchive.h"
#include "g_game.h"
#include "gi.h"
#include "gstrings.h"
#include "m_compress.h"
#include "b_bot.h"
#include "support/messagebar.h"
#include "p_pspr.h"
#include "textures.h"

EXTERN_CVAR(Int, dmflags);

namespace
{

const char *const ProtocolDefs =
	"actor Coin : Inventory { inventory.maxamount 50 inventory.pickupmessage \"$TEST_COIN\""
	" states {\n Spawn:\n  COIN A -1\n  stop\n }\n}\n"
	"actor Gem : Inventory { inventory.maxamount 50 inventory.pickupmessage \"A gem\" states {\n Spawn:\n  GEMS A -1\n  stop\n }\n}\n"
	"actor Rumour : Inventory { inventory.maxamount 0 states {\n Spawn:\n  RUMR A -1\n  stop\n }\n}\n"
	"actor Medkit3 : HealthPickup { health 10 inventory.amount 3 inventory.maxamount 5 +INVENTORY.AUTOACTIVATE }\n"
	"actor Crate : Inventory { +INVENTORY.TRANSFER inventory.maxamount 0 +INVENTORY.ALWAYSPICKUP }\n"
	"actor Shells : Ammo { inventory.amount 4 inventory.maxamount 50 states {\n Spawn:\n  SHEL A -1\n  stop\n }\n}\n"
	"actor Lamp : Inventory { inventory.maxamount 5 }\n"
	"actor Flashy : Coin { inventory.pickupflash \"Gem\" }\n"
	"actor Sooner : Coin { inventory.respawntics 10 }\n"
	"actor SecretGem : Gem { +COUNTSECRET }\n"
	"actor Hero : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

class Protocol : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ ProtocolDefs }, RoomGrid(2, 1, 256)));
		AllSkills.Clear();
		AllSkills.Push(FSkillInfo());
		for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = false;
		players[0] = player_t();
		playeringame[0] = true;
		consoleplayer = 0;
		player = &players[0];
		body = static_cast<APlayerPawn *>(room->Place("Hero", 128, 128));
		body->player = player;
		player->mo = body;
		player->health = body->health = 100;
		player->nextWeapon = WP_NOCHANGE;
		player->camera = body;
		GStrings.SetString("TEST_COIN", "A coin");
		AInventory::StaticLastMessage = nullptr;
	}
	void TearDown() override
	{
		gameinfo.gametype = 0;
		AllSkills.Clear();
		players[0] = player_t();
		playeringame[0] = false;
		PlayRoomTest::TearDown();
	}
	AInventory *Lying(const char *cls, bool dropped = false)
	{
		AInventory *item = static_cast<AInventory *>(room->Place(cls, 64, 64));
		if (dropped) item->flags |= MF_DROPPED;
		else item->flags &= ~MF_DROPPED;
		item->flags |= MF_SPECIAL;
		return item;
	}
	int Amount(const char *cls)
	{
		AInventory *item = body->FindInventory(Class(cls));
		return item != nullptr ? item->Amount : -1;
	}

	player_t *player = nullptr;
	APlayerPawn *body = nullptr;
};

// Two identical pickups in one tic print one message; another message in the same tic prints too.
TEST_F(Protocol, PickupMessagesOncePerTextAndTic)
{
	std::string out = CaptureConsole([&] {
		Lying("Coin")->Touch(body);
		Lying("Coin")->Touch(body);
		Lying("Gem")->Touch(body);
	});
	EXPECT_EQ(out, "A coin\nA gem\n");
	EXPECT_EQ(Amount("Coin"), 2);
	EXPECT_EQ(player->bonusCount, 6);
	gametic++;
	EXPECT_EQ(CaptureConsole([&] { Lying("Coin")->Touch(body); }), "A coin\n") << "a new tic";
	// Another player's pickup is not told here.
	player->camera = nullptr;
	EXPECT_EQ(CaptureConsole([&] { gametic++; Lying("Coin")->Touch(body); }), "");
}

// A full stack leaves the pickup where it is and says nothing.
TEST_F(Protocol, AFullStackRefusesQuietly)
{
	body->GiveInventoryType(Class("Coin"))->Amount = 50;
	AInventory *coin = Lying("Coin");
	EXPECT_EQ(CaptureConsole([&] { coin->Touch(body); }), "");
	EXPECT_TRUE(coin->flags & MF_SPECIAL);
	EXPECT_EQ(Amount("Coin"), 50);
}

TEST_F(Protocol, ItemsThatCannotBeHeld)
{
	AInventory *rumour = Lying("Rumour");
	EXPECT_FALSE(rumour->CallTryPickup(body)) << "maximum 0 and not used on pickup";
	EXPECT_TRUE(rumour->flags & MF_SPECIAL);
	// Used on pickup with three units: one is used and two stay.
	player->health = body->health = 50;
	ASSERT_TRUE(Lying("Medkit3")->CallTryPickup(body));
	EXPECT_EQ(Amount("Medkit3"), 2);
	EXPECT_EQ(player->health, 60);
}

// An item that carries others passes them on; what the toucher refuses is destroyed.
TEST_F(Protocol, TransferredContents)
{
	body->GiveInventoryType(Class("Lamp"))->Amount = 5;
	AInventory *crate = Lying("Crate");
	AInventory *coin = Spawn<AInventory>(0, 0, 0, NO_REPLACE);
	coin->Destroy();
	AInventory *gem = static_cast<AInventory *>(Spawn(Class("Gem"), 0, 0, 0, NO_REPLACE));
	AInventory *lamp = static_cast<AInventory *>(Spawn(Class("Lamp"), 0, 0, 0, NO_REPLACE));
	gem->BecomeItem();
	lamp->BecomeItem();
	crate->AddInventory(gem);
	crate->AddInventory(lamp);
	EXPECT_TRUE(crate->CallTryPickup(body));
	EXPECT_EQ(Amount("Gem"), 1);
	EXPECT_EQ(Amount("Lamp"), 5);
	EXPECT_TRUE(lamp->ObjectFlags & OF_EuthanizeMe) << "the refused lamp is gone";
}

// A secret item is credited to its finder with the secret message, and the bots that were walking
// to it look for something else.
TEST_F(Protocol, TakingAnItemCreditsItsSecretAndFreesTheBotsGoal)
{
	ScopedMessageBar bar;
	GStrings.SetString("SECRETMESSAGE", "A secret is revealed!");
	level.found_secrets = 0;
	DBot *bot = new DBot;
	players[1].bot = bot;
	AInventory *gem = Lying("SecretGem");
	bot->goal = gem;
	std::string out = CaptureConsoleWithColors([&] { gem->Touch(body); });
	EXPECT_NE(out.find("A secret is revealed!"), std::string::npos) << out;
	EXPECT_EQ(player->secretCount, 1);
	EXPECT_EQ(level.found_secrets, 1);
	EXPECT_EQ(bot->goal, nullptr);
	// Another item leaves the goal alone.
	AInventory *coin = Lying("Coin");
	bot->goal = coin;
	Lying("Gem")->Touch(body);
	EXPECT_EQ(bot->goal, coin);
	players[1].bot = nullptr;
	bot->Destroy();
}

TEST_F(Protocol, TossingTheLastUnitThrowsTheItemItself)
{
	AInventory *gem = body->GiveInventoryType(Class("Gem"));
	ASSERT_NE(gem, nullptr);
	gem->Amount = 2;
	AInventory *one = body->DropInventory(gem);
	ASSERT_NE(one, nullptr);
	EXPECT_NE(one, gem);
	EXPECT_EQ(gem->Amount, 1);
	AInventory *last = body->DropInventory(gem);
	EXPECT_EQ(last, gem);
	EXPECT_EQ(gem->Owner, nullptr);
	EXPECT_TRUE(gem->flags & MF_DROPPED);
	EXPECT_EQ(gem->PickupDelay, 30);
	EXPECT_FALSE(gem->flags & MF_SPECIAL);
	for (int i = 0; i < 29; ++i) gem->Tick();
	EXPECT_FALSE(gem->flags & MF_SPECIAL);
	gem->Tick();
	EXPECT_TRUE(gem->flags & MF_SPECIAL) << "touchable again after 30 tics";
	// A class without a Spawn state of its own has no form to throw.
	AInventory *rumour = static_cast<AInventory *>(Spawn(Class("Crate"), 0, 0, 0, NO_REPLACE));
	rumour->BecomeItem();
	body->AddInventory(rumour);
	EXPECT_EQ(body->DropInventory(rumour), nullptr);
}

// A tossed item is put where its owner stands, linked there: an item picked up in the other room
// is thrown into this one, not left filed under the room it came from.
TEST_F(Protocol, ATossedItemIsLinkedWhereItsOwnerStands)
{
	AInventory *gem = static_cast<AInventory *>(room->Place("Gem", 384, 128));
	ASSERT_NE(gem->Sector, body->Sector);
	gem->flags |= MF_SPECIAL;
	ASSERT_TRUE(gem->CallTryPickup(body));
	AInventory *thrown = body->DropInventory(gem);
	ASSERT_EQ(thrown, gem);
	EXPECT_EQ(thrown->X(), body->X());
	EXPECT_EQ(thrown->Z(), body->Z() + 10 * FRACUNIT);
	EXPECT_EQ(thrown->Sector, body->Sector);
	EXPECT_EQ(thrown->floorz, body->floorz);
	// It is found by a search around the owner.
	bool found = false;
	FBlockThingsIterator it(FBoundingBox(body->X(), body->Y(), body->radius));
	while (AActor *a = it.Next())
	{
		found |= a == thrown;
	}
	EXPECT_TRUE(found);
}

// Each row: the game, the class, and the tics the taken pickup stays hidden.
struct HideCase { uint32_t game; const char *cls; int tics; };

TEST_F(Protocol, TakenPickupsHideForTheirRespawnTime)
{
	// Server settings change at once only before the game runs; later they travel as net commands.
	gamestate_t savedstate = gamestate;
	gamestate = GS_STARTUP;
	dmflags = DF_ITEMS_RESPAWN;
	gamestate = savedstate;
	const HideCase cases[] = {
		{ GAME_Tolm, "Coin", 1050 },
		{ GAME_Umbrane, "Coin", 1400 },
		{ GAME_Sorvu, "Flashy", 1430 },
		{ GAME_Tolm, "Sooner", 10 },
	};
	for (const HideCase &c : cases)
	{
		gameinfo.gametype = c.game;
		body->DestroyAllInventory();
		AInventory *coin = Lying(c.cls);
		ASSERT_TRUE(coin->CallTryPickup(body));
		EXPECT_NE(body->FindInventory(Class(c.cls)), coin) << "a copy is held";
		EXPECT_TRUE(coin->renderflags & RF_INVISIBLE);
		EXPECT_FALSE(coin->flags & MF_SPECIAL);
		EXPECT_EQ(coin->tics, c.tics) << c.cls;
		// When the wait is over the restore actions bring it back.
		for (int i = 0; i < c.tics + 10; ++i) coin->Tick();
		EXPECT_FALSE(coin->renderflags & RF_INVISIBLE) << c.cls;
		EXPECT_TRUE(coin->flags & MF_SPECIAL) << c.cls;
	}
	// Without respawning a taken pickup is itself the held item.
	gamestate = GS_STARTUP;
	dmflags = 0;
	gamestate = savedstate;
	AInventory *coin = Lying("Coin");
	body->DestroyAllInventory();
	ASSERT_TRUE(coin->CallTryPickup(body));
	EXPECT_EQ(body->FindInventory(Class("Coin")), coin);
}

TEST_F(Protocol, PrintinvListsThePlayersItems)
{
	body->GiveInventoryType(Class("Gem"))->Amount = 3;
	ScopedStartedConsole started;
	std::string out = RunConsole("printinv");
	EXPECT_NE(out.find("Gem #"), std::string::npos) << out;
	EXPECT_NE(out.find("(3/50)"), std::string::npos) << out;
	EXPECT_EQ(RunConsole("printinv 8"), "");
	EXPECT_EQ(RunConsole("printinv 3"), "") << "an empty slot";
}

// The inventory is saved and restored with the player's body: classes, amounts, owners and the
// weapon links.
TEST_F(Protocol, InventoryIsSavedAndRestoredWithTheBody)
{
	body->GiveInventoryType(Class("Gem"))->Amount = 7;
	body->GiveInventoryType(Class("Shells"))->Amount = 33;
	ABasicArmor *armor = Spawn<ABasicArmor>(0, 0, 0, NO_REPLACE);
	armor->BecomeItem();
	body->AddInventory(armor);
	armor->Amount = 42;
	armor->SavePercent = FRACUNIT / 3;
	armor->ArmorType = FName("Gem");

	TexMan.Init();
	struct TexturesGone { ~TexturesGone() { TexMan.DeleteAll(); } } texturesGone;
	FCompressedMemFile file;
	file.Open();
	try
	{
		FArchive arc(file);
		body->Serialize(arc);
	}
	catch (CRecoverableError &err)
	{
		FAIL() << "storing: " << err.GetMessage();
	}
	ASSERT_TRUE(file.Reopen());
	APlayerPawn *loaded = static_cast<APlayerPawn *>(room->Place("Hero", 300, 128));
	loaded->UnlinkFromWorld();
	try
	{
		FArchive arc(file);
		loaded->Serialize(arc);
	}
	catch (CRecoverableError &err)
	{
		FAIL() << err.GetMessage();
	}
	AInventory *gem = loaded->FindInventory(Class("Gem"));
	ASSERT_NE(gem, nullptr);
	EXPECT_NE(gem, body->FindInventory(Class("Gem")));
	EXPECT_EQ(gem->Amount, 7);
	EXPECT_EQ(gem->MaxAmount, 50);
	// The owner is the body's own record (the level's loader ties it to the body in the world).
	ASSERT_NE(gem->Owner, nullptr);
	EXPECT_EQ(gem->Owner->GetClass(), Class("Hero"));
	ASSERT_NE(loaded->FindInventory(Class("Shells")), nullptr);
	EXPECT_EQ(loaded->FindInventory(Class("Shells"))->Amount, 33);
	ABasicArmor *larmor = static_cast<ABasicArmor *>(loaded->FindInventory(RUNTIME_CLASS(ABasicArmor)));
	ASSERT_NE(larmor, nullptr);
	EXPECT_EQ(larmor->Amount, 42);
	EXPECT_EQ(larmor->SavePercent, FRACUNIT / 3);
	EXPECT_EQ(larmor->ArmorType, FName("Gem"));
	int count = 0;
	for (AInventory *item = loaded->Inventory; item != nullptr; item = item->Inventory) count++;
	EXPECT_EQ(count, 3);
}

}

// The restore action as the hide sequence's state calls it.
void AF_A_RestoreSpecialPosition(AActor *, AActor *, FState *, int, StateCallData *);

namespace
{

// A floating item that comes back goes to its spawn point: on the floor in a gap of 48 units or
// less, else somewhere from 40 units up to the ceiling.
class RestorePosition : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoadRoom({ "actor Floater : Inventory { +SPAWNFLOAT height 0 radius 8 }\n" },
			RoomGrid(2, 1, 256, [](int i) { MapSector s; s.ceiling = i == 0 ? 48 : 100; return s; })));
	}
};

TEST_F(RestorePosition, FloatingItemsReturnBetweenFloorAndCeiling)
{
	for (int i = 0; i < 20; ++i)
	{
		AActor *low = room->Place("Floater", 128, 128);
		low->OriginPos[0] = 128 * FRACUNIT;
		low->OriginPos[1] = 128 * FRACUNIT;
		low->OriginPos[2] = 0;
		low->SetXYZ(300 * FRACUNIT, 128 * FRACUNIT, 60 * FRACUNIT);
		AF_A_RestoreSpecialPosition(low, low, nullptr, -1, nullptr);
		EXPECT_EQ(low->x, 128 * FRACUNIT);
		EXPECT_EQ(low->z, 0) << "a 48-unit gap: on the floor";

		AActor *high = room->Place("Floater", 384, 128);
		high->OriginPos[0] = 384 * FRACUNIT;
		high->OriginPos[1] = 128 * FRACUNIT;
		high->OriginPos[2] = 0;
		AF_A_RestoreSpecialPosition(high, high, nullptr, -1, nullptr);
		EXPECT_GE(high->z, 40 * FRACUNIT);
		EXPECT_LE(high->z, 100 * FRACUNIT);
	}
}

}

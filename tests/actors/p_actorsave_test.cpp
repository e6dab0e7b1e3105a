// The actor's savegame record: a round trip through an archive, the version gates, and the refusal
// of records whose indices point outside the level or the tables.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/skintable.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/texturefixture.h"

#include "actor.h"
#include "a_pickups.h"
#include "d_player.h"
#include "gi.h"
#include "sprites.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dthinker.h"
#include "farchive.h"
#include "d_event.h"
#include "name.h"
#include "c_console.h"
#include "d_main.h"
#include "menu.h"
#include "am_map.h"
#include "s_sound.h"
#include "p_tick.h"
#include "wi_stuff.h"
#include "intermission.h"
#include "st_cheats.h"
#include "g_levelexit.h"
#include "g_save.h"
#include "sbar.h"
#include "m_cheat.h"
#include "d_netinf.h"
#include "m_compress.h"
#include "m_random.h"
#include "p_terrain.h"
#include "r_translate.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

class ActorSave : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Saved { +SHOOTABLE health 30 radius 20 height 40 speed 8 mass 50 states {\n"
			" Spawn:\n  TROO A -1\n  stop\n See:\n  TROO B 4\n  loop\n }\n}\n",
			"actor SavedPlayer : PlayerPawn { player.displayname \"Saved\" states {\n"
			" Spawn:\n  PLAY A -1\n  stop\n Pain:\n  PLAY B 4\n  loop\n Death:\n  PDIE A -1\n  stop\n }\n}\n",
			"actor OtherPlayer : PlayerPawn { player.displayname \"Other\" states {\n Spawn:\n  POTH A -1\n  stop\n }\n}\n",
			"actor SavedItem : Inventory {}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		TexMan.Init();
		TexMan.AddTexture(NewSolidTexture("FLOOR0", TEXUSE_Flat, 64, 64));
		TexMan.AddTexture(NewSolidTexture("CEIL0", TEXUSE_Flat, 64, 64));
		TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		P_ClearTerrainTypes(1);
		FTerrainDef water = Terrains[0];
		water.Name = "Water";
		water.liquid = true;
		Terrains.Push(water);
		Load(RoomGrid(2, 2, 128));
	}
	void TearDown() override
	{
		SaveVersion = SAVEVER;
		DThinker::DestroyAllThinkers();
		room.reset();
		P_ClearTerrainTypes(1);
		TexMan.DeleteAll();
	}
	void Load(const MapBuilder &map)
	{
		DThinker::DestroyAllThinkers();
		room.reset();
		room = std::make_unique<PlayLevel>(map);
		ASSERT_TRUE(room->ok);
	}
	// Writes the actors through the object operator.
	void Store(std::vector<AActor *> actors)
	{
		file = std::make_unique<FCompressedMemFile>();
		file->Open();
		FArchive arc(*file);
		try
		{
			for (AActor *a : actors)
			{
				arc << a;
			}
		}
		catch (CRecoverableError &err)
		{
			ADD_FAILURE() << "storing: " << (err.GetMessage() != nullptr ? err.GetMessage() : "?");
		}
	}
	// Reads count actors back; the message of the error that stopped the load, or "".
	std::string Read(int count, std::vector<AActor *> &out)
	{
		file->Reopen();
		FArchive arc(*file);
		try
		{
			for (int i = 0; i < count; i++)
			{
				AActor *a = nullptr;
				arc << a;
				out.push_back(a);
			}
		}
		catch (CRecoverableError &err)
		{
			return err.GetMessage() != nullptr ? err.GetMessage() : "?";
		}
		return "";
	}

	// The bytes the record of a takes when written as version holds it.
	unsigned RecordSize(AActor *a, int version)
	{
		SaveVersion = version;
		Store({ a });
		SaveVersion = SAVEVER;
		unsigned compressed, uncompressed;
		file->GetSizes(compressed, uncompressed);
		return uncompressed;
	}

	std::unique_ptr<PlayLevel> room;
	std::unique_ptr<FCompressedMemFile> file;
};

TEST_F(ActorSave, RoundTripKeepsTheRecordAndRelinks)
{
	AActor *a = room->Place("Saved", 200, 64);
	AActor *b = room->Place("Saved", 64, 200);
	a->angle = ANGLE_90;
	a->velx = 3 * FRACUNIT;
	a->health = 17;
	a->target = b;
	a->tid = 42;
	a->AddToHash();
	a->special = 80;
	a->args[0] = 12;
	a->args[4] = -3;
	a->flags2 |= MF2_WINDTHRUST;
	a->BounceFlags = ActorBounceFlags::FromInt(0x8001);
	a->floorterrain = 1;
	a->DamageType = "Ice";
	a->DealtDamageFactor = 3 * FRACUNIT;
	a->FriendPlayer = 2;
	a->SetTag("Gatekeeper");
	a->SetState(a->FindState(NAME_See));
	a->BlockedByLine = &lines[2];
	b->SetTag("");
	b->floorterrain = -1;
	Store({ a, b });

	std::vector<AActor *> got;
	ASSERT_EQ(Read(2, got), "");
	AActor *na = got[0], *nb = got[1];
	ASSERT_NE(na, a);
	EXPECT_EQ(na->x, a->x);
	EXPECT_EQ(na->y, a->y);
	EXPECT_EQ(na->angle, ANGLE_90);
	EXPECT_EQ(na->velx, 3 * FRACUNIT);
	EXPECT_EQ(na->health, 17);
	EXPECT_EQ(na->target, nb);
	EXPECT_EQ(na->Sector, a->Sector);
	EXPECT_EQ(nb->Sector, b->Sector);
	EXPECT_EQ(na->special, 80);
	EXPECT_EQ(na->args[0], 12);
	EXPECT_EQ(na->args[4], -3);
	EXPECT_TRUE(na->flags2 & MF2_WINDTHRUST);
	EXPECT_EQ(na->BounceFlags.GetValue(), 0x8001);
	EXPECT_EQ(na->floorterrain, 1);
	EXPECT_EQ(nb->floorterrain, -1);		// written as "Null"
	EXPECT_EQ(na->DamageType, FName("Ice"));
	EXPECT_EQ(na->DealtDamageFactor, 3 * FRACUNIT);
	EXPECT_EQ(na->FriendPlayer, 2);
	ASSERT_NE(na->Tag, nullptr);
	EXPECT_STREQ(na->Tag->GetChars(), "Gatekeeper");
	EXPECT_EQ(nb->Tag, nullptr);
	EXPECT_EQ(na->state, a->state);
	EXPECT_EQ(na->BlockedByLine, &lines[2]);
	// Rebuilt after reading: linked into its sector, in the TID hash, tic start at its position.
	EXPECT_NE(na->touchingSectors, nullptr);
	EXPECT_EQ(na->TicStartX, na->x);
	EXPECT_EQ(na->TicStartAngle, ANGLE_90);
	bool hashed = false;
	for (AActor *h = AActor::TIDHash[42 & 127]; h != nullptr; h = h->hashNext)
	{
		hashed |= h == na;
	}
	EXPECT_TRUE(hashed);
}

TEST_F(ActorSave, VersionGatesOfOlderRecords)
{
	struct Case { int version; fixed_t dealt; int terrain; };
	const Case cases[] = {
		{ SAVEVER, 3 * FRACUNIT, 1 },
		{ 4516, 3 * FRACUNIT, -1 },			// terrain only from 4530: the class default stays
		{ 4512, FRACUNIT, -1 },				// no dealt-damage factor yet: 1.0
		{ 3100, FRACUNIT, -1 },
	};
	int defaultterrain = Defaults("Saved")->floorterrain;
	for (const Case &c : cases)
	{
		AActor *a = room->Place("Saved", 200, 64);
		a->DealtDamageFactor = 3 * FRACUNIT;
		a->floorterrain = 1;
		a->Translation = 0;
		SaveVersion = c.version;			// the writer writes what this version holds
		Store({ a });
		std::vector<AActor *> got;
		ASSERT_EQ(Read(1, got), "") << c.version;
		EXPECT_EQ(got[0]->DealtDamageFactor, c.dealt) << c.version;
		EXPECT_EQ(got[0]->floorterrain, c.terrain < 0 ? defaultterrain : c.terrain) << c.version;
		EXPECT_EQ(got[0]->health, 30) << c.version;
	}
}

// Each row: a version that adds fields of fixed size to the record (or, for 4513, drops the
// obsolete int between the item id and the bob phase), and how many bytes the record grows by
// against the version before.
TEST_F(ActorSave, EachVersionGateAddsItsFields)
{
	struct Case { int version; int grows; };
	const Case cases[] = {
		{ 3113, 4 }, { 3227, 4 }, { 3427, 8 }, { 4504, 4 }, { 4506, 4 }, { 4509, 1 }, { 4512, 4 },
		{ 4513, -4 }, { 4516, 4 }, { 4518, 12 },
	};
	AActor *a = room->Place("Saved", 200, 64);
	for (const Case &c : cases)
	{
		int grows = int(RecordSize(a, c.version)) - int(RecordSize(a, c.version - 1));
		EXPECT_EQ(grows, c.grows) << c.version;
	}
}

// The specials that start a level script keep their script's name in the record (a named
// script's number is its name's index, which another run numbers differently); every other
// special's first argument is a plain int.
TEST_F(ActorSave, ScriptSpecialsKeepTheirScriptsName)
{
	const char *script = "AScriptNamedAtSomeLengthForThisRecord";
	struct Case { int special; bool named; };
	const Case cases[] = {
		{ 0, false }, { 79, false }, { 80, true }, { 81, true }, { 82, true }, { 83, true }, { 84, true },
		{ 85, true }, { 86, false }, { 225, false }, { 226, true }, { 227, false },
	};
	AActor *a = room->Place("Saved", 200, 64);
	a->args[0] = 0;
	const unsigned plain = RecordSize(a, SAVEVER);
	for (const Case &c : cases)
	{
		a->special = c.special;
		a->args[0] = -FName(script).GetIndex();
		const unsigned size = RecordSize(a, SAVEVER);
		if (c.named)
		{
			EXPECT_GE(size, plain + strlen(script)) << c.special;
		}
		else
		{
			EXPECT_EQ(size, plain) << c.special;
		}
		std::vector<AActor *> got;
		ASSERT_EQ(Read(1, got), "") << c.special;
		EXPECT_EQ(got[0]->args[0], a->args[0]) << c.special;
		got[0]->Destroy();
	}
}

TEST_F(ActorSave, BadIndicesAreRefused)
{
	struct Case
	{
		const char *what;
		std::function<void(AActor *)> damage;
		const char *message;		// the start of the error
	};
	const Case cases[] = {
		{ "translation kind", [](AActor *a) { a->Translation = TRANSLATION(200, 1); }, "Actor translation 200:1" },
		{ "translation index", [](AActor *a) { a->Translation = TRANSLATION(TRANSLATION_LevelScripted, 9999); },
			"Actor translation 4:9999" },
		{ "friend player", [](AActor *a) { a->FriendPlayer = MAXPLAYERS + 1; }, "Actor friend player 9" },
		{ "move direction", [](AActor *a) { a->movedir = 9; }, "Actor move direction 9" },
		{ "look cursor", [](AActor *a) { a->LookCursorPlayer = -4; }, "Actor look cursor -4" },
	};
	for (const Case &c : cases)
	{
		AActor *a = room->Place("Saved", 200, 64);
		c.damage(a);
		Store({ a });
		std::vector<AActor *> got;
		std::string error = Read(1, got);
		EXPECT_EQ(error.compare(0, strlen(c.message), c.message), 0) << c.what << ": " << error;
		a->Destroy();
	}
}

TEST_F(ActorSave, SectorsAndLinesOutsideTheLevelAreRefused)
{
	// Saved on a map of four rooms, loaded on a map of one: the sector and line indices point past
	// the level's arrays.
	struct Case { const char *what; int sector; int line; };
	const Case cases[] = {
		{ "sector", 3, -1 },
		{ "line", 0, numlines - 1 },
	};
	for (const Case &c : cases)
	{
		Load(RoomGrid(2, 2, 128));
		AActor *a = room->Place("Saved", 64, 64);
		a->Sector = &sectors[c.sector];
		a->BlockedByLine = c.line >= 0 ? &lines[c.line] : nullptr;
		Store({ a });
		Load(SquareRoom());
		std::vector<AActor *> got;
		std::string error = Read(1, got);
		EXPECT_NE(error.find("outside its level array"), std::string::npos) << c.what << ": " << error;
	}
}

TEST_F(ActorSave, AReferenceBackMustNameAnActor)
{
	// A hand-made archive: a thinker, then an actor whose target refers back to that thinker.
	DThinker *thinker = new DThinker(STAT_DEFAULT);
	AActor *a = room->Place("Saved", 200, 64);
	a->target = reinterpret_cast<AActor *>(thinker);
	file = std::make_unique<FCompressedMemFile>();
	file->Open();
	{
		FArchive arc(*file);
		arc << thinker << a;
	}
	a->target = nullptr;
	file->Reopen();
	std::string error;
	{
		FArchive arc(*file);
		DThinker *first = nullptr;
		AActor *second = nullptr;
		try
		{
			arc << first << second;
		}
		catch (CRecoverableError &err)
		{
			error = err.GetMessage();
		}
		EXPECT_NE(first, nullptr);
	}
	// The archive refuses a reference of the wrong kind before the actor's own check sees it.
	EXPECT_EQ(error, "Object reference to a Thinker where a Actor belongs\n");
}

TEST_F(ActorSave, AnInventoryListThatLoopsIsRefused)
{
	// The owner's list links to its items in turn; the last item links back as the row says.
	struct Case { const char *what; int items; int backTo; const char *error; };
	const Case cases[] = {
		{ "a list that ends", 2, -1, "" },
		{ "an item that links to itself", 1, 0, "Actor inventory in archive loops back on itself\n" },
		{ "the second item back to the first", 2, 0, "Actor inventory in archive loops back on itself\n" },
		{ "the third item back to the second", 3, 1, "Actor inventory in archive loops back on itself\n" },
	};
	for (const Case &c : cases)
	{
		AActor *owner = room->Place("Saved", 200, 64);
		std::vector<AActor *> items;
		AActor *last = owner;
		for (int i = 0; i < c.items; i++)
		{
			AActor *item = room->Place("SavedItem", 64 + 8 * i, 64);
			ASSERT_TRUE(item->IsKindOf(RUNTIME_CLASS(AInventory)));
			last->Inventory = static_cast<AInventory *>(item);
			items.push_back(item);
			last = item;
		}
		if (c.backTo >= 0)
		{
			last->Inventory = static_cast<AInventory *>(items[c.backTo]);
		}
		Store({ owner });
		last->Inventory = nullptr;
		std::vector<AActor *> got;
		EXPECT_EQ(Read(1, got), c.error) << c.what;
		if (c.backTo < 0)
		{
			ASSERT_EQ(got.size(), 1u);
			EXPECT_NE(got[0]->Inventory, nullptr) << c.what;
		}
		DThinker::DestroyAllThinkers();
	}
}

TEST_F(ActorSave, NoActorIsLoadedWithoutALevel)
{
	AActor *a = room->Place("Saved", 200, 64);
	Store({ a });
	DThinker::DestroyAllThinkers();
	room.reset();
	std::vector<AActor *> got;
	EXPECT_EQ(Read(1, got), "An actor cannot be loaded without a level\n");
}

// A loaded player body shows its player's skin while its state shows its player class's own
// sprite; a state of another sprite keeps that sprite. The class is the one the savegame gave the
// player (the class index is still the one of the game before, since players are read after the
// actors), and a player without one keeps the loaded sprite.
TEST_F(ActorSave, APlayerBodyLoadsInItsSkin)
{
	gameinfo.PlayerClasses.Clear();
	gameinfo.PlayerClasses.Push(FName("SavedPlayer"));
	gameinfo.PlayerClasses.Push(FName("OtherPlayer"));
	SetupPlayerClasses();
	const int skinsprite = MakeSkinTable(GetSpriteIndex("PLAY"), GetSpriteIndex("SKNO")).sprite;
	// The sprites are written by name; only the standard ones are matched back.
	int savedstd = NumStdSprites;
	NumStdSprites = int(sprites.Size());
	player_t saved = players[0];
	bool wasingame = playeringame[0];
	playeringame[0] = true;
	players[0].userinfo.SkinNumChanged(1);

	struct Case
	{
		const char *state;
		const char *bodyClass;		// null: no class chosen
		BYTE classIndex;
		int sprite;
	};
	const Case cases[] = {
		{ "Pain", "SavedPlayer", 0, skinsprite },
		{ "Death", "SavedPlayer", 0, GetSpriteIndex("PDIE") },
		{ "Pain", "SavedPlayer", 1, skinsprite },
		{ "Pain", nullptr, 0, GetSpriteIndex("PLAY") },
	};
	for (const Case &c : cases)
	{
		AActor *a = room->Place("SavedPlayer", 200, 64);
		a->SetState(a->FindState(FName(c.state)));
		a->player = &players[0];
		Store({ a });
		a->player = nullptr;
		players[0].bodyClass = c.bodyClass != nullptr ? Class(c.bodyClass) : nullptr;
		players[0].classIndex = c.classIndex;
		std::vector<AActor *> got;
		ASSERT_EQ(Read(1, got), "") << c.state;
		EXPECT_EQ(got[0]->sprite, c.sprite) << c.state << " " << (c.bodyClass != nullptr ? c.bodyClass : "none")
			<< " " << int(c.classIndex);
		got[0]->player = nullptr;
	}

	players[0] = saved;
	playeringame[0] = wasingame;
	NumStdSprites = savedstd;
	ClearSkinTable();
	PlayerClasses.Clear();
}

// The map and player parts of a level archive read from damaged data: every count and index is
// checked before it is used, and a bad one ends the load with a message instead of a read or an
// allocation the data cannot back.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/archivefile.h"
#include "support/texturefixture.h"
#include "textures.h"
#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/playroom.h"

#include "a_pickups.h"
#include "dthinker.h"

#include "d_player.h"
#include "dobjgc.h"
#include "gamestat.h"
#include "g_hub.h"
#include "g_save.h"
#include "p_mapthings.h"
#include "p_saveg.h"
#include "p_setup.h"
#include "r_state.h"
#include "s_environment.h"
#include "s_sound.h"
#include "g_game.h"
#include "g_level.h"

using namespace testsupport;

class SavedParts : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SaveVersion = SAVEVER;
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i] = player_t();
			playeringame[i] = false;
		}
		playeringame[0] = true;
	}
	void TearDown() override
	{
		playeringame[0] = false;
		numzones = 0;
		po_NumPolyobjs = 0;
		G_ClearHubInfo();
	}
};

// Each row: the bytes of one part and the message its reader gives.
TEST_F(SavedParts, BadCountsAndMarkersAreRefused)
{
	struct Case { const char *what; Bytes bytes; std::function<void(FArchive &)> read; const char *message; };
	const Case cases[] = {
		{ "no players", { 0 }, [](FArchive &arc) { P_SerializePlayers(arc, false); },
			"The savegame holds 0 players; a game has 1 to 8\n" },
		{ "nine players", { 9 }, [](FArchive &arc) { P_SerializePlayers(arc, false); },
			"The savegame holds 9 players; a game has 1 to 8\n" },
		{ "a player cut short", { 1, 5, 'P' }, [](FArchive &arc) { P_SerializePlayers(arc, false); }, nullptr },
		{ "more zones than zone numbers", { 0, 1, 0, 0 }, [](FArchive &arc) { P_SerializeWorld(arc); },
			"The savegame holds 65536 sound zones; a map has at most 65535\n" },
		{ "a negative zone count", { 0xFF, 0xFF, 0xFF, 0xFF }, [](FArchive &arc) { P_SerializeWorld(arc); },
			"The savegame holds -1 sound zones; a map has at most 65535\n" },
		{ "zones cut short", { 0, 0, 0, 3, 0, 1 }, [](FArchive &arc) { P_SerializeWorld(arc); }, nullptr },
		{ "no polyobject marker", { 0, 0, 0, 105, 0, 0, 0, 0 }, [](FArchive &arc) { P_SerializePolyobjs(arc); },
			"Polyobject marker missing" },
		{ "too many polyobjects", { 0, 0, 0, 104, 0, 0, 0, 2 }, [](FArchive &arc) { P_SerializePolyobjs(arc); },
			"UnarchivePolyobjs: Bad polyobj count" },
		{ "negative drawn subsectors", { 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 },
			[](FArchive &arc) { P_SerializeSubsectors(arc); }, "The savegame claims -1 drawn subsectors\n" },
		{ "hub records that are not there", { 0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3 }, [](FArchive &arc) { G_SerializeHub(arc); },
			nullptr },
	};
	for (const Case &c : cases)
	{
		std::string error = LoadError(c.bytes, c.read);
		if (c.message != nullptr)
		{
			EXPECT_EQ(error, c.message) << c.what;
		}
		else
		{
			EXPECT_NE(error, "no error") << c.what;
		}
	}
	EXPECT_EQ(hubdata.Size(), 0u) << "no record is kept from a cut chunk";
}

// The hub records go out and come back field for field, in 468 bytes each.
TEST_F(SavedParts, HubRecordsRoundTrip)
{
	FHubInfo h;
	h.levelnum = 7;
	h.maxkills = 10;
	h.maxsecret = 2;
	h.plyr[0].present = 1;
	h.plyr[0].killCount = 9;
	h.plyr[3].fragCounts[5] = -4;
	h.plyr[7].fragTotal = 12;
	hubdata.Push(h);
	hubdata.Push(FHubInfo());
	Bytes bytes = Store([](FArchive &arc) { G_SerializeHub(arc); });
	EXPECT_EQ(bytes.size(), 4u + 2 * 468u);
	G_ClearHubInfo();
	Load(bytes, [](FArchive &arc) { G_SerializeHub(arc); });
	ASSERT_EQ(hubdata.Size(), 2u);
	EXPECT_EQ(hubdata[0].levelnum, 7);
	EXPECT_EQ(hubdata[0].maxkills, 10);
	EXPECT_EQ(hubdata[0].maxsecret, 2);
	EXPECT_EQ(hubdata[0].plyr[0].present, 1);
	EXPECT_EQ(hubdata[0].plyr[0].killCount, 9);
	EXPECT_EQ(hubdata[0].plyr[3].fragCounts[5], -4);
	EXPECT_EQ(hubdata[0].plyr[7].fragTotal, 12);
}

// The music archived is the one playing (a script may have changed it), not the level's own.
TEST_F(SavedParts, TheMusicPlayingIsWhatIsSaved)
{
	FString levelMusic = level.Music;
	FString playing = mus_playing.Name;
	level.Music = "D_LEVEL";
	mus_playing.Name = "D_BOSS";
	Bytes bytes = Store([](FArchive &arc) { P_SerializeSounds(arc); });
	std::string text(bytes.begin(), bytes.end());
	EXPECT_NE(text.find("D_BOSS"), std::string::npos);
	EXPECT_EQ(text.find("D_LEVEL"), std::string::npos);
	level.Music = levelMusic;
	mus_playing.Name = playing;
}

// A zone's environment goes out as its id; an id no longer defined comes back as no environment
// (heard as the default), a known one as itself. The zones are the saved ones, as many as the
// savegame holds: the sectors read with them name their zones in the saved numbering.
TEST_F(SavedParts, SoundZonesKeepKnownEnvironmentsAndDropUnknownOnes)
{
	int savedNum = numsectors, savedLines = numlines;
	ReverbContainer **savedZones = zones;
	numsectors = numlines = 0;
	numzones = 2;
	zones = new ReverbContainer *[2] { DefaultEnvironments[1], DefaultEnvironments[0] };
	Bytes bytes = Store([](FArchive &arc) { P_SerializeWorld(arc); });
	zones[0] = nullptr;
	zones[1] = DefaultEnvironments[5];
	Load(bytes, [](FArchive &arc) { P_SerializeWorld(arc); });
	ASSERT_EQ(numzones, 2);
	EXPECT_EQ(zones[0], DefaultEnvironments[1]);
	EXPECT_EQ(zones[1], DefaultEnvironments[0]);

	// The same bytes with the first id (the two bytes after the count) changed to one nobody
	// defines; 0x7E7E reads the same in either byte order.
	ASSERT_EQ(S_FindEnvironment(0x7E7E), nullptr);
	ASSERT_EQ(bytes.size(), 8u);
	Bytes changed = bytes;
	changed[4] = changed[5] = 0x7E;
	zones[0] = DefaultEnvironments[5];
	Load(changed, [](FArchive &arc) { P_SerializeWorld(arc); });
	EXPECT_EQ(zones[0], nullptr);
	EXPECT_EQ(zones[1], DefaultEnvironments[0]);

	// Two zones saved, read where the map has three (and then one): the saved two are the zones.
	for (int mapZones : { 3, 1 })
	{
		SCOPED_TRACE(mapZones);
		delete[] zones;
		numzones = mapZones;
		zones = new ReverbContainer *[mapZones];
		for (int i = 0; i < mapZones; ++i)
		{
			zones[i] = DefaultEnvironments[5];
		}
		Load(bytes, [](FArchive &arc) { P_SerializeWorld(arc); });
		ASSERT_EQ(numzones, 2);
		EXPECT_EQ(zones[0], DefaultEnvironments[1]);
		EXPECT_EQ(zones[1], DefaultEnvironments[0]);
	}

	// A zone without an environment is stored as id 0 and comes back as "Off".
	zones[0] = nullptr;
	zones[1] = DefaultEnvironments[5];
	Bytes withNull = Store([](FArchive &arc) { P_SerializeWorld(arc); });
	zones[0] = DefaultEnvironments[7];
	Load(withNull, [](FArchive &arc) { P_SerializeWorld(arc); });
	EXPECT_EQ(zones[0], DefaultEnvironments[0]);
	EXPECT_EQ(zones[1], DefaultEnvironments[5]);

	delete[] zones;
	zones = savedZones;
	numsectors = savedNum;
	numlines = savedLines;
}

// Two rooms of a loaded map whose world record the tests store and read back.
class SavedWorld : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{});
		ASSERT_TRUE(loaded.ok) << loaded.error;
		TexMan.Init();
		TexMan.AddTexture(NewSolidTexture("FLOOR0", TEXUSE_Flat, 64, 64));
		TexMan.AddTexture(NewSolidTexture("CEIL0", TEXUSE_Flat, 64, 64));
		TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));
		room = std::make_unique<PlayLevel>(TwoRooms(16));
		ASSERT_TRUE(room->ok);
	}

	std::unique_ptr<PlayLevel> room;
};

// A damaged archive may give the all-ones marker where a sector or a side keeps an object; the
// load is refused there, so that no field is left holding it for the collector to follow.
TEST_F(SavedWorld, AllOnesPointersOfSectorsAndSidesAreRefused)
{
	DObject *allOnes = reinterpret_cast<DObject *>(~uintptr_t(0));
	// The collector must not step while the live sectors hold the marker this test plants.
	const size_t threshold = GC::Threshold;
	GC::Threshold = ~size_t(0);
	DObject *&sectorInterp = sectors[1].interpolations[2].ObjRef();
	DObject *&target = sectors[1].SoundTarget.ObjRef();
	DObject *&sideInterp = sides[0].textures[1].interpolation.ObjRef();
	Bytes bytes;
	for (DObject **field : { &sectorInterp, &target, &sideInterp })
	{
		*field = allOnes;
		bytes = Store([](FArchive &arc) { P_SerializeWorld(arc); });
		*field = nullptr;
		EXPECT_EQ(LoadError(bytes, [](FArchive &arc) { P_SerializeWorld(arc); }),
			"An object reference in the archive is no object\n");
		EXPECT_EQ(sectorInterp, nullptr);
		EXPECT_EQ(target, nullptr);
		EXPECT_EQ(sideInterp, nullptr);
	}

	// Cut short anywhere, the refused archive leaves no marker behind for the collector either.
	auto holdsMarker = [&] {
		for (int i = 0; i < numsectors; ++i)
		{
			for (auto &interp : sectors[i].interpolations)
			{
				if (interp.ObjRef() == allOnes) return true;
			}
			if (sectors[i].SoundTarget.ObjRef() == allOnes) return true;
		}
		for (int i = 0; i < numsides; ++i)
		{
			for (auto &part : sides[i].textures)
			{
				if (part.interpolation.ObjRef() == allOnes) return true;
			}
		}
		return false;
	};
	for (size_t cut = 1; cut < bytes.size(); ++cut)
	{
		Bytes part(bytes.begin(), bytes.begin() + cut);
		CaptureConsole([&] { LoadError(part, [](FArchive &arc) { P_SerializeWorld(arc); }); });
		ASSERT_FALSE(holdsMarker()) << "archive cut after " << cut << " of " << bytes.size() << " bytes";
	}
	GC::Threshold = threshold;
}

// The stair builder follows a sector's chain links into the sector array, so a link the archive
// gives outside this map (a damaged or hostile file) must come back as the end of the chain.
TEST_F(SavedWorld, StairLinksOutsideTheMapEndTheChain)
{
	ASSERT_EQ(numsectors, 2);

	// Each row: the links stored and the links read back.
	struct Case { short prev, next, wantPrev, wantNext; };
	const Case cases[] = {
		{ -1, 1, -1, 1 }, { 1, -1, 1, -1 },		// links into the map stay
		{ -5, 2, -1, -1 }, { 32767, -32768, -1, -1 },
	};
	for (const Case &c : cases)
	{
		sectors[0].prevsec = c.prev;
		sectors[0].nextsec = c.next;
		Bytes bytes = Store([](FArchive &arc) { P_SerializeWorld(arc); });
		sectors[0].prevsec = sectors[0].nextsec = 0;
		Load(bytes, [](FArchive &arc) { P_SerializeWorld(arc); });
		EXPECT_EQ(sectors[0].prevsec, c.wantPrev) << "stored " << c.prev;
		EXPECT_EQ(sectors[0].nextsec, c.wantNext) << "stored " << c.next;
	}
	sectors[0].prevsec = sectors[0].nextsec = -1;
}

// The automap's drawn subsectors come back when the saved counts are the level's own, with or
// without GL nodes now; a level saved without GL nodes and loaded with them finds its drawn
// subsectors again from the lines the automap has shown.
TEST_F(SavedWorld, DrawnSubsectorsComeBackOrAreFoundFromTheMappedLines)
{
	ASSERT_GT(numsubsectors, 1);
	const bool gl = hasglnodes;
	auto clear = [] {
		for (int i = 0; i < numsubsectors; ++i) subsectors[i].flags &= ~SSECF_DRAWN;
		for (int i = 0; i < numlines; ++i) lines[i].flags &= ~ML_MAPPED;
	};
	// The subsectors with a seg of line 0.
	std::vector<bool> onLine0(numsubsectors);
	for (int i = 0; i < numsubsectors; ++i)
	{
		for (DWORD j = 0; j < subsectors[i].numlines; ++j)
		{
			onLine0[i] = onLine0[i] || subsectors[i].firstline[j].linedef == &lines[0];
		}
	}
	ASSERT_NE(std::count(onLine0.begin(), onLine0.end(), true), 0);

	clear();
	hasglnodes = true;
	subsectors[1].flags |= SSECF_DRAWN;
	const Bytes own = Store([](FArchive &arc) { P_SerializeSubsectors(arc); });
	const Bytes noGL(12, 0);
	std::vector<bool> onlyOne(numsubsectors);
	onlyOne[1] = true;
	const std::vector<bool> none(numsubsectors);

	// Each row: the bytes, GL nodes at loading, the subsectors drawn after it (line 0 mapped).
	struct Case { const char *what; const Bytes &bytes; bool gl; const std::vector<bool> &drawn; };
	const Case cases[] = {
		{ "the level's counts", own, true, onlyOne },
		{ "the level's counts, no GL nodes now", own, false, onlyOne },
		{ "saved without GL nodes", noGL, true, onLine0 },
		{ "saved and loaded without GL nodes", noGL, false, none },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		clear();
		lines[0].flags |= ML_MAPPED;
		hasglnodes = c.gl;
		Load(c.bytes, [](FArchive &arc) { P_SerializeSubsectors(arc); });
		for (int i = 0; i < numsubsectors; ++i)
		{
			EXPECT_EQ((subsectors[i].flags & SSECF_DRAWN) != 0, c.drawn[i]) << "subsector " << i;
		}
	}
	clear();
	hasglnodes = gl;
}

// Before version 4528 a sector's damage interval and leak chance were not saved: they come from
// the damage amount (the layout of 4522, with its dropped fields, reads the same).
TEST_F(SavedWorld, OldDamageTakesItsIntervalAndLeakFromTheAmount)
{
	struct Case { int version, amount; short interval, leak; };
	const Case cases[] = {
		{ 4527, 19, 32, 0 }, { 4527, 20, 32, 5 }, { 4527, 49, 32, 5 }, { 4527, 50, 1, 256 },
		{ 4522, 20, 32, 5 }, { SAVEVER, 20, 7, 9 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "version " << c.version << ", amount " << c.amount);
		SaveVersion = c.version;
		sectors[0].damageamount = c.amount;
		sectors[0].damageinterval = 7;
		sectors[0].leakydamage = 9;
		Bytes bytes = Store([](FArchive &arc) { P_SerializeWorld(arc); });
		sectors[0].damageamount = sectors[0].damageinterval = sectors[0].leakydamage = 0;
		Load(bytes, [](FArchive &arc) { P_SerializeWorld(arc); });
		EXPECT_EQ(sectors[0].damageamount, c.amount);
		EXPECT_EQ(sectors[0].damageinterval, c.interval);
		EXPECT_EQ(sectors[0].leakydamage, c.leak);
	}
	SaveVersion = SAVEVER;
	sectors[0].damageamount = sectors[0].damageinterval = sectors[0].leakydamage = 0;
}

// The saved players go to the players in the game by name first, whatever their slots, then in
// order to the slots left: saved by "A" and "B", loaded by "B" and "C", "B" gets his own record
// and "C" gets "A"'s; each keeps his own settings.
TEST_F(SavedWorld, SavedPlayersGoToTheirNamesFirst)
{
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i] = player_t();
		playeringame[i] = i < 2;
	}
	players[0].userinfo.Name = "A";
	players[1].userinfo.Name = "B";
	players[0].fragCount = 1;
	players[1].fragCount = 2;
	Bytes bytes = Store([](FArchive &arc) { P_SerializePlayers(arc, false); });
	players[0].userinfo.Name = "b";
	players[1].userinfo.Name = "C";
	players[0].fragCount = players[1].fragCount = 0;
	std::string out = CaptureConsole([&] { Load(bytes, [](FArchive &arc) { P_SerializePlayers(arc, false); }); });
	EXPECT_NE(out.find("Found player 1 (B) at 0\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Assigned player 0 (A) to 1 (C)\n"), std::string::npos) << out;
	EXPECT_EQ(players[0].fragCount, 2);
	EXPECT_EQ(players[1].fragCount, 1);
	EXPECT_STREQ(players[0].userinfo.GetName(), "b");
	EXPECT_STREQ(players[1].userinfo.GetName(), "C");

	// Read for a hub map's return, the records change no one.
	std::string skipped = CaptureConsole([&] { Load(bytes, [](FArchive &arc) { P_SerializePlayers(arc, true); }); });
	EXPECT_EQ(skipped.find("player"), std::string::npos) << skipped;
	EXPECT_EQ(players[0].fragCount, 2);
	EXPECT_EQ(players[1].fragCount, 1);
	playeringame[0] = playeringame[1] = false;
}

// A game saved by two players and loaded by three: the one with no saved record is in a
// cooperative game spawned at once at his start; in a deathmatch he waits for the next tic.
TEST_F(SavedWorld, APlayerWithoutARecordOfACooperativeLoadSpawnsAtHisStart)
{
	auto reset = [] {
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (players[i].mo != nullptr) players[i].mo->Destroy();
			players[i] = player_t();
			playeringame[i] = false;
		}
	};
	for (int dm : { 0, 1 })
	{
		SCOPED_TRACE(dm ? "deathmatch" : "cooperative");
		reset();
		playeringame[0] = playeringame[1] = true;
		Bytes bytes = Store([](FArchive &arc) { P_SerializePlayers(arc, false); });
		playeringame[2] = true;
		for (int i = 0; i < 3; ++i)
		{
			playerstarts[i].x = Units(64 + 32 * i);
			playerstarts[i].y = Units(128);
			playerstarts[i].type = short(i + 1);
		}
		deathmatch = dm;
		CaptureConsole([&] { Load(bytes, [](FArchive &arc) { P_SerializePlayers(arc, false); }); });
		if (dm)
		{
			EXPECT_EQ(players[2].mo, nullptr);
			EXPECT_EQ(players[2].playerState, PST_ENTER);
			continue;
		}
		ASSERT_NE(players[2].mo, nullptr);
		EXPECT_EQ(players[2].mo->player, &players[2]);
		EXPECT_EQ(players[2].mo->x, playerstarts[2].x);
		EXPECT_EQ(players[2].mo->y, playerstarts[2].y);
	}
	deathmatch = 0;
	reset();
}

// Two saved records that name one body are refused, whether the players now in the game take
// both records or leave one of them, whose body would then go from under the other's slot.
TEST_F(SavedWorld, TwoSavedPlayersWithOneBodyAreRefused)
{
	auto reset = [] {
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			if (players[i].mo != nullptr && !(players[i].mo->ObjectFlags & OF_EuthanizeMe)) players[i].mo->Destroy();
			players[i] = player_t();
			playeringame[i] = false;
		}
	};
	auto both = [](FArchive &arc) {
		P_SerializeThinkers(arc, false);
		P_SerializePlayers(arc, false);
	};
	for (int loadedBy : { 3, 2 })
	{
		SCOPED_TRACE(loadedBy);
		reset();
		for (int i = 0; i < 3; ++i)
		{
			playeringame[i] = true;
			const char name[2] = { char('A' + i), 0 };
			players[i].userinfo.Name = name;
			playerstarts[i].x = Units(64 + 32 * i);
			playerstarts[i].y = Units(128);
			playerstarts[i].type = short(i + 1);
			P_SpawnPlayer(&playerstarts[i], i, 0);
			ASSERT_NE(players[i].mo, nullptr);
			// This map has no player translations to archive.
			players[i].mo->Translation = 0;
		}
		APlayerPawn *own = players[2].mo;
		players[2].mo = players[0].mo;
		Bytes bytes = Store(both);
		players[2].mo = own;
		playeringame[2] = loadedBy == 3;
		std::string error;
		CaptureConsole([&] { error = LoadError(bytes, both); });
		EXPECT_EQ(error, "Players 1 and 3 of the savegame share one body\n");
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			players[i].mo = nullptr;
		}
	}
	reset();
}

// Actors that hold items, saved with their thinkers and read back.
class SavedInventory : public PlayRoomTest
{
protected:
	void SetUp() override
	{
		SaveVersion = SAVEVER;
		ASSERT_NO_FATAL_FAILURE(LoadRoom({
			"actor Holder { radius 16 height 56 states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
			"actor Trinket : Inventory { inventory.maxamount 9 states {\n Spawn:\n  TRNK A -1\n  stop\n }\n}\n"
			"actor Bauble : Inventory { inventory.maxamount 9 states {\n Spawn:\n  BAUB A -1\n  stop\n }\n}\n" },
			RoomGrid(1, 1, 256)));
		// The records name their sprites' textures.
		TexMan.Init();
	}
	void TearDown() override
	{
		PlayRoomTest::TearDown();
		TexMan.DeleteAll();
	}
	AActor *Make(const char *cls, int x)
	{
		return AActor::StaticSpawn(Class(cls), x * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
	}
	// The class names of the first holder's items, in order, after a load.
	static std::string HeldNames()
	{
		TThinkerIterator<AActor> it(STAT_DEFAULT);
		std::string out;
		while (AActor *actor = it.Next())
		{
			if (actor->GetClass() != Class("Holder") || actor->Inventory == nullptr) continue;
			for (AInventory *item = actor->Inventory; item != nullptr; item = item->Inventory)
			{
				out += std::string(out.empty() ? "" : " ") + item->GetClass()->TypeName.GetChars();
				EXPECT_EQ(item->Owner, actor);
			}
		}
		return out;
	}
};

// An item filed in one actor's inventory that names another actor as its owner is refused: kept,
// it would heal or arm the wrong body, and when it went the items after it would go with it.
TEST_F(SavedInventory, ItemsHeldByAnActorThatIsNotTheirOwnerAreRefused)
{
	AActor *holder = Make("Holder", 64);
	AActor *other = Make("Holder", 192);
	holder->GiveInventoryType(Class("Bauble"));
	AInventory *trinket = holder->GiveInventoryType(Class("Trinket"));
	ASSERT_EQ(holder->Inventory, trinket);
	Bytes good = Store([](FArchive &arc) { P_SerializeThinkers(arc, false); });
	trinket->Owner = other;
	Bytes bad = Store([](FArchive &arc) { P_SerializeThinkers(arc, false); });
	trinket->Owner = holder;

	EXPECT_EQ(LoadError(good, [](FArchive &arc) { P_SerializeThinkers(arc, false); }), "no error");
	EXPECT_EQ(HeldNames(), "Trinket Bauble");
	std::string error;
	CaptureConsole([&] { error = LoadError(bad, [](FArchive &arc) { P_SerializeThinkers(arc, false); }); });
	EXPECT_EQ(error, "A Holder in the archive holds a Trinket that belongs to another actor\n");
	EXPECT_EQ(HeldNames(), "") << "nothing of the refused archive is left";
}

// Special spots: the registry's lists, the spots in turn, random and within a distance band, the
// turn kept when spots go, one item for all spots of a class, the one-registry rule and the
// registry in archives.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "support/archivefile.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_pickups.h"
#include "a_specialspot.h"
#include "engineerrors.h"
#include "dthinker.h"
#include "m_random.h"

using namespace testsupport;

namespace
{

class Spots : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Mark : SpecialSpot {}\n"
			"actor OtherMark : SpecialSpot {}\n"
			"actor Gem : Inventory { states {\n Spawn:\n  GEMS A -1\n  stop\n }\n}\n"
			"actor GemSpot : SpecialSpot { states {\n Spawn:\n  TNT1 A 1\n  TNT1 A -1 A_SpawnSingleItem(\"Gem\")\n"
			"  stop\n }\n}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(2, 2, 512));
		ASSERT_TRUE(room->ok);
		FRandom::StaticClearRandom();
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	std::vector<AActor *> Place(const char *cls, std::vector<std::pair<int, int>> where)
	{
		std::vector<AActor *> v;
		for (auto &p : where)
		{
			v.push_back(AActor::StaticSpawn(Class(cls), p.first * FRACUNIT, p.second * FRACUNIT, 0, NO_REPLACE));
		}
		return v;
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(Spots, SpotsInTurn)
{
	std::vector<AActor *> s = Place("Mark", { { 100, 100 }, { 200, 100 }, { 300, 100 } });
	Place("OtherMark", { { 400, 400 } });
	DSpotState *state = DSpotState::GetSpotState(false);
	ASSERT_NE(state, nullptr);
	const PClass *mark = Class("Mark");
	std::vector<AActor *> got;
	for (int i = 0; i < 7; ++i) got.push_back(state->GetNextInList(mark, 0));
	EXPECT_EQ(got, (std::vector<AActor *>{ s[0], s[1], s[2], s[0], s[1], s[2], s[0] }));

	// With a skip count of 2, a spot on every third call.
	std::vector<int> given;
	for (int call = 1; call <= 9; ++call)
	{
		if (state->GetNextInList(mark, 2) != nullptr) given.push_back(call);
	}
	EXPECT_EQ(given, (std::vector<int>{ 3, 6, 9 }));
	EXPECT_EQ(state->GetNextInList(Class("Gem"), 0), nullptr) << "a class without spots";
}

// Removing a spot before the turn keeps the same next spot; removing the last ones never leaves
// the turn outside the list.
TEST_F(Spots, TheTurnSurvivesRemovals)
{
	std::vector<AActor *> s = Place("Mark", { { 100, 100 }, { 200, 100 }, { 300, 100 }, { 400, 100 } });
	DSpotState *state = DSpotState::GetSpotState(false);
	const PClass *mark = Class("Mark");
	state->GetNextInList(mark, 0);
	state->GetNextInList(mark, 0);
	s[0]->Destroy();
	EXPECT_EQ(state->GetNextInList(mark, 0), s[2]);
	EXPECT_EQ(state->FindSpotList(mark)->Index, 2u);
	s[3]->Destroy();
	s[2]->Destroy();
	FSpotList *list = state->FindSpotList(mark);
	EXPECT_LT(list->Index, list->Spots.Size());
	EXPECT_EQ(state->GetNextInList(mark, 0), s[1]);
	s[1]->Destroy();
	EXPECT_EQ(state->GetNextInList(mark, 0), nullptr);
	EXPECT_EQ(list->Index, 0u);
}

TEST_F(Spots, RandomSpotsAndDistanceBands)
{
	std::vector<AActor *> s = Place("Mark", { { 100, 100 }, { 300, 100 }, { 700, 100 } });
	DSpotState *state = DSpotState::GetSpotState(false);
	const PClass *mark = Class("Mark");
	// From (100, 100): distances 0, 200 and 600.
	for (int i = 0; i < 20; ++i)
	{
		AActor *far = state->GetSpotWithMinMaxDistance(mark, 100 * FRACUNIT, 100 * FRACUNIT, 150 * FRACUNIT, 0);
		EXPECT_TRUE(far == s[1] || far == s[2]);
		EXPECT_EQ(state->GetSpotWithMinMaxDistance(mark, 100 * FRACUNIT, 100 * FRACUNIT, 150 * FRACUNIT,
			300 * FRACUNIT), s[1]);
	}
	EXPECT_EQ(state->GetSpotWithMinMaxDistance(mark, 100 * FRACUNIT, 100 * FRACUNIT, 900 * FRACUNIT, 0), nullptr);

	std::set<AActor *> seen;
	for (int i = 0; i < 60; ++i) seen.insert(state->GetRandomSpot(mark));
	EXPECT_EQ(seen.size(), 3u);
	EXPECT_EQ(state->GetRandomSpot(mark, true), nullptr) << "only once, and spots were given out";
}

// Four spots run A_SpawnSingleItem: one item, at one of them, that respawns at spots of the class.
TEST_F(Spots, OneItemForAllSpotsOfAClass)
{
	std::vector<AActor *> s = Place("GemSpot", { { 100, 100 }, { 900, 100 }, { 100, 900 }, { 900, 900 } });
	for (AActor *spot : s) spot->Tick();
	std::vector<AActor *> gems;
	TThinkerIterator<AActor> it(Class("Gem"));
	while (AActor *g = it.Next()) gems.push_back(g);
	ASSERT_EQ(gems.size(), 1u);
	bool atSpot = false;
	for (AActor *spot : s) atSpot |= spot->X() == gems[0]->X() && spot->Y() == gems[0]->Y();
	EXPECT_TRUE(atSpot);
	EXPECT_EQ(static_cast<AInventory *>(gems[0])->RespawnSpotClass, Class("GemSpot"));

	// Respawning moves it to a random spot of the class.
	std::set<std::pair<fixed_t, fixed_t>> places;
	for (int i = 0; i < 40; ++i)
	{
		static_cast<AInventory *>(gems[0])->DoRespawn();
		places.insert({ gems[0]->X(), gems[0]->Y() });
	}
	EXPECT_EQ(places.size(), 4u);
}

TEST_F(Spots, OnlyOneRegistryAndItTravelsInArchives)
{
	std::vector<AActor *> s = Place("Mark", { { 100, 100 }, { 200, 100 } });
	DSpotState *state = DSpotState::GetSpotState(false);
	ASSERT_NE(state, nullptr);
	try
	{
		new DSpotState;
		ADD_FAILURE() << "a second registry";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_NE(std::string(err.GetMessage()).find("Only one SpotState is allowed to exist at a time."),
			std::string::npos);
	}
	EXPECT_EQ(DSpotState::GetSpotState(false), state);
	state->GetNextInList(Class("Mark"), 0);

	Bytes bytes = Store([](FArchive &arc) { DThinker::SerializeAll(arc, false); });
	DThinker::DestroyAllThinkers();
	EXPECT_EQ(DSpotState::GetSpotState(false), nullptr);
	Load(bytes, [](FArchive &arc) { DThinker::SerializeAll(arc, false); });
	DSpotState *loaded = DSpotState::GetSpotState(false);
	ASSERT_NE(loaded, nullptr);
	FSpotList *list = loaded->FindSpotList(Class("Mark"));
	ASSERT_EQ(list->Spots.Size(), 2u);
	EXPECT_EQ(list->Index, 1u);
	EXPECT_EQ(loaded->GetNextInList(Class("Mark"), 0)->X(), 200 * FRACUNIT);
}

// A damaged savegame may list a spot under another class or twice. Loaded, each spot is in its own
// class's list once, so that removing it when it goes leaves no stale entry behind.
TEST_F(Spots, ALoadedSpotJoinsOnlyItsOwnList)
{
	std::vector<AActor *> marks = Place("Mark", { { 100, 100 }, { 200, 100 } });
	std::vector<AActor *> others = Place("OtherMark", { { 300, 100 } });
	DSpotState *state = DSpotState::GetSpotState(false);
	FSpotList *other = state->FindSpotList(Class("OtherMark"));
	other->Spots.Push(static_cast<ASpecialSpot *>(marks[0]));
	state->FindSpotList(Class("Mark"))->Spots.Push(static_cast<ASpecialSpot *>(marks[1]));

	Bytes bytes = Store([](FArchive &arc) { DThinker::SerializeAll(arc, false); });
	DThinker::DestroyAllThinkers();
	Load(bytes, [](FArchive &arc) { DThinker::SerializeAll(arc, false); });
	DSpotState *loaded = DSpotState::GetSpotState(false);
	ASSERT_NE(loaded, nullptr);
	for (const char *cls : { "Mark", "OtherMark" })
	{
		FSpotList *list = loaded->FindSpotList(Class(cls));
		std::set<ASpecialSpot *> once(&list->Spots[0], &list->Spots[0] + list->Spots.Size());
		EXPECT_EQ(once.size(), list->Spots.Size()) << cls;
		for (ASpecialSpot *spot : list->Spots) EXPECT_EQ(RUNTIME_TYPE(spot), Class(cls)) << cls;
	}
	EXPECT_EQ(loaded->FindSpotList(Class("Mark"))->Spots.Size(), 2u);

	// Every spot gone, no list holds one.
	std::vector<AActor *> all;
	TThinkerIterator<ASpecialSpot> it;
	while (AActor *a = it.Next()) all.push_back(a);
	for (AActor *a : all) a->Destroy();
	EXPECT_EQ(loaded->GetRandomSpot(Class("Mark")), nullptr);
	EXPECT_EQ(loaded->GetRandomSpot(Class("OtherMark")), nullptr);
	(void)others;
}

}

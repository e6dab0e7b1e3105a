// Thing ids in use, the search for a free one (and its console command), and the nightmare
// respawn of a dead monster.

#include <gtest/gtest.h>

#include <memory>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_tid.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"

using namespace testsupport;

// Tests how thing ids are looked up and handed out, and how a dead monster comes back at its
// starting point. Each fixture test gets a fresh map of two rooms side by side and an emptied id
// hash, which global state would otherwise carry from one test to the next. Actors are spawned
// through one helper that enters nonzero ids in the hash, where the id queries then find them. The
// bucket calculation is checked apart, without a level.
class ThingIds : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Grunt { +ISMONSTER +SOLID +SHOOTABLE +COUNTKILL health 10 height 56 radius 16 states {\n"
			" Spawn:\n  TROO A -1\n  stop\n }\n}\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		FRandom::StaticClearRandom();
		AActor::ClearTIDHashes();
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 256));
		ASSERT_TRUE(room->ok);
	}
	void TearDown() override
	{
		// Actors go before the room, since they are linked into its sectors.
		DThinker::DestroyAllThinkers();
		AActor::ClearTIDHashes();
		room.reset();
	}
	AActor *Make(int tid, int x = 128, int y = 128)
	{
		AActor *a = AActor::StaticSpawn(Class("Grunt"), x * FRACUNIT, y * FRACUNIT, 0, NO_REPLACE);
		// The id must be set before hashing, as the bucket is computed from it; 0 means no id and
		// stays out of the hash.
		a->tid = tid;
		if (tid != 0) a->AddToHash();
		return a;
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(ThingIds, SharedBucketsKeepTheirIdsApart)
{
	// 5, 133 and 261 share bucket 5 (133 - 128 = 5, 261 - 256 = 5), so a lookup has to compare
	// whole ids, and removing one must leave its neighbour linked.
	AActor *a = Make(5);
	Make(133);
	EXPECT_TRUE(P_IsTIDUsed(5));
	EXPECT_TRUE(P_IsTIDUsed(133));
	EXPECT_FALSE(P_IsTIDUsed(261));
	a->RemoveFromHash();
	EXPECT_FALSE(P_IsTIDUsed(5));
	EXPECT_TRUE(P_IsTIDUsed(133));
}

TEST_F(ThingIds, TheUtidCommand)
{
	gamestate = GS_LEVEL;	// commands wait for the end of start-up
	Make(100);
	Make(101);
	// A start of 100 and a limit of 3 try 100, 101 and 102; once all are taken the answer is 0.
	EXPECT_EQ(RunConsole("utid 100 3"), "102\n");
	Make(102);
	EXPECT_EQ(RunConsole("utid 100 3"), "0\n");
	EXPECT_EQ(P_FindUniqueTID(2147483646, 10), 2147483646);
	Make(2147483646);
	EXPECT_EQ(P_FindUniqueTID(2147483646, 10), 2147483647);
	Make(2147483647);
	EXPECT_EQ(P_FindUniqueTID(2147483646, 10), 0);	// no wrap past the largest id
	std::string any = RunConsole("utid");
	EXPECT_NE(any, "0\n");
	EXPECT_GT(atoi(any.c_str()), 0);
	EXPECT_EQ(P_FindUniqueTID(0, -1), 0);
}

TEST_F(ThingIds, NightmareRespawn)
{
	AActor *dead = Make(0, 100, 100);
	dead->OriginPos[0] = 300 * FRACUNIT;
	dead->OriginPos[1] = 128 * FRACUNIT;
	dead->OriginPos[2] = 0;
	dead->OriginAngle = 100;
	dead->health = 0;
	dead->flags &= ~(MF_SOLID | MF_SHOOTABLE);

	// The spot is taken: the respawn waits, but the try counts.
	AActor *blocker = Make(0, 300, 128);
	P_NightmareRespawn(dead);
	EXPECT_FALSE(dead->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(dead->respawnTally, 1);

	blocker->Destroy();
	P_NightmareRespawn(dead);
	EXPECT_TRUE(dead->ObjectFlags & OF_EuthanizeMe);
	AActor *back = nullptr;
	// Sector 1 is the east room, which holds x = 300; actors already marked for destruction are
	// passed over.
	for (AActor *a = sectors[1].thinglist; a != nullptr; a = a->sectorNext)
	{
		if (!(a->ObjectFlags & OF_EuthanizeMe)) back = a;
	}
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->x, 300 * FRACUNIT);
	EXPECT_EQ(back->angle, ANGLE_90);	// 100 degrees rounded down to a multiple of 45
	// One blocked try plus the successful one, carried over to the new monster.
	EXPECT_EQ(back->respawnTally, 2);
	EXPECT_EQ(back->reactiontime, 18);
	EXPECT_EQ(back->health, 10);
}

TEST(ThingIdHash, BucketsAreTheLowSevenBits)
{
	struct Case { int tid, bucket; };
	const Case cases[] = { { 0, 0 }, { 5, 5 }, { 133, 5 }, { 127, 127 }, { 128, 0 }, { -1, 127 }, { -128, 0 } };
	for (const Case &c : cases)
	{
		EXPECT_EQ(AActor::TIDHASH(c.tid), c.bucket) << c.tid;
	}
}

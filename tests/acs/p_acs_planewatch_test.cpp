// The plane watcher that the floor and ceiling trigger p-codes leave behind: it runs its special
// once the watched plane has moved by the height, in the height's direction, and then goes away.
#include <gtest/gtest.h>

#include "support/acsassembler.h"
#include "support/definitions.h"
#include "support/moverlevel.h"

#include "dthinker.h"
#include "farchive.h"
#include "m_compress.h"
#include "m_fixed.h"
#include "p_acs.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

namespace
{

// Rooms in a row, lit 100; room 1 carries tag 5.
MapSector TaggedRooms(int i)
{
	MapSector s;
	s.light = 100;
	if (i == 1) s.tag = 5;
	return s;
}

int Watchers()
{
	int count = 0;
	TThinkerIterator<DPlaneWatcher> it;
	while (it.Next() != nullptr) count++;
	return count;
}

// Runs a script that makes a trigger through the p-code: tag, height, then the special that sets
// the light of tag 5 to 222.
void MakeTrigger(int pcode, int tag, int height)
{
	AcsAssembler a;
	a.Push(tag).Push(height).Push(112).Push(5).Push(222).Push(0).Push(0).Push(0).Op(pcode).End();
	a.Script(1, SCRIPT_Closed, 0, 32);
	ASSERT_NE(LoadAcsModule(a.Build()), nullptr);
	P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult);
	FBehavior::StaticUnloadModules();
}

void Move(bool ceiling, int units)
{
	secplane_t &plane = ceiling ? sectors[1].ceilingplane : sectors[1].floorplane;
	plane.ChangeHeight(units << FRACBITS);
}

TEST(PlaneWatcher, FiresOnceThePlaneHasMovedByTheHeight)
{
	struct Case { const char *what; int pcode; bool ceiling; int height; std::vector<int> moves; int firesAt; };
	const Case cases[] = {
		{ "floor up", 194, false, 16, { 8, 7, 1, 5 }, 2 },
		{ "floor down", 194, false, -16, { -10, 4, -12 }, 2 },
		{ "floor past the target at once", 194, false, 16, { 40 }, 0 },
		{ "floor the wrong way", 194, false, 16, { -8, -30 }, -1 },
		{ "ceiling down", 195, true, -24, { -20, -4 }, 1 },
		{ "ceiling up", 195, true, 8, { 8 }, 0 },
		{ "no height never fires", 194, false, 0, { 8, -8 }, -1 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		MoverLevel room(ResourcesPath(), 3, 1, 128, TaggedRooms);
		ASSERT_TRUE(room.ok) << room.error;
		MakeTrigger(c.pcode, 5, c.height);
		ASSERT_EQ(Watchers(), 1);
		int fired = -1;
		for (size_t i = 0; i < c.moves.size(); i++)
		{
			Move(c.ceiling, c.moves[i]);
			room.RunTics(1);
			if (fired < 0 && sectors[1].lightlevel == 222) fired = int(i);
		}
		EXPECT_EQ(fired, c.firesAt);
		EXPECT_EQ(Watchers(), c.firesAt >= 0 ? 0 : 1);
	}
}

// A tag that no sector carries: the watcher goes away on its first tic and runs nothing.
TEST(PlaneWatcher, WithoutASectorItGoesAway)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, TaggedRooms);
	ASSERT_TRUE(room.ok) << room.error;
	EXPECT_EQ(P_FindFirstSectorFromTag(5), 1);
	EXPECT_EQ(P_FindFirstSectorFromTag(77), -1);
	MakeTrigger(194, 77, 8);
	ASSERT_EQ(Watchers(), 1);
	room.RunTics(1);
	EXPECT_EQ(Watchers(), 0);
	EXPECT_EQ(sectors[1].lightlevel, 100);
}

// A watcher written and read back keeps its sector, target and special.
TEST(PlaneWatcher, SavedAndRestored)
{
	MoverLevel room(ResourcesPath(), 3, 1, 128, TaggedRooms);
	ASSERT_TRUE(room.ok) << room.error;
	MakeTrigger(194, 5, 16);
	TThinkerIterator<DPlaneWatcher> it;
	DPlaneWatcher *w = it.Next();
	ASSERT_NE(w, nullptr);
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		DObject *obj = w;
		arc << obj;
	}
	w->Destroy();
	file.Reopen();
	DObject *loaded = nullptr;
	{
		FArchive arc(file);
		arc << loaded;
	}
	ASSERT_NE(loaded, nullptr);
	ASSERT_TRUE(loaded->IsKindOf(RUNTIME_CLASS(DPlaneWatcher)));
	DPlaneWatcher *back = static_cast<DPlaneWatcher *>(loaded);
	EXPECT_EQ(back->WatchedSector, &sectors[1]);
	EXPECT_EQ(back->SpecialNum, 112);
	EXPECT_EQ(back->SpecialArgs[1], 222);
	EXPECT_FALSE(back->WatchCeiling);
	EXPECT_EQ(back->TargetD, back->PreviousD - 16 * FRACUNIT);
	Move(false, 16);
	room.RunTics(1);
	EXPECT_EQ(sectors[1].lightlevel, 222);
}

}

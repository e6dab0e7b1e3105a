// The tag and line-id index: adding, hashing, membership, removal, the three iterator forms and
// the dump.

#include <gtest/gtest.h>
#include <chrono>
#include <vector>

#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"
#include "c_dispatch.h"
#include "support/consolecapture.h"

namespace
{

// A level of n bare sectors and lines for the pointer forms; the tag index starts empty.
class TagLevel : public ::testing::Test
{
protected:
	std::vector<sector_t> secs;
	std::vector<line_t> lns;

	void Make(int nsec, int nline)
	{
		secs.resize(nsec);
		lns.resize(nline);
		for (int i = 0; i < nsec; i++) secs[i].sectornum = i;
		sectors = secs.data();
		numsectors = nsec;
		lines = lns.data();
		numlines = nline;
	}

	void SetUp() override
	{
		tagManager.Clear();
		Make(8, 4);
	}

	void TearDown() override
	{
		tagManager.Clear();
		sectors = nullptr;
		numsectors = 0;
		lines = nullptr;
		numlines = 0;
	}

	// Every sector index an iterator yields, in order.
	template<class It> static std::vector<int> Walk(It &&it)
	{
		std::vector<int> out;
		for (int s; (s = it.Next()) != -1; ) out.push_back(s);
		return out;
	}
};

TEST_F(TagLevel, IgnoresTagZeroIdMinusOneAndDuplicates)
{
	tagManager.AddSectorTag(0, 0);
	tagManager.AddSectorTag(1, 7);
	tagManager.AddSectorTag(1, 7);
	tagManager.AddLineID(0, 0);
	tagManager.AddLineID(1, -1);
	tagManager.AddLineID(2, 3);
	tagManager.AddLineID(2, 3);
	tagManager.HashTags();

	EXPECT_FALSE(tagManager.SectorHasTags(0));
	ASSERT_EQ(tagManager.SectorTags().Size(), 2u);	// one tag and the end marker
	EXPECT_TRUE(tagManager.SectorHasTag(1, 7));
	EXPECT_TRUE(tagManager.LineHasID(0, 0)) << "id 0 is a real id";
	EXPECT_FALSE(tagManager.LineHasIDs(1));
	ASSERT_EQ(tagManager.LineIDs().Size(), 3u);
	EXPECT_TRUE(tagManager.LineHasID(&lines[2], 3));
	EXPECT_FALSE(tagManager.LineHasID(&lines[2], 4));
}

TEST_F(TagLevel, SectorsBeyondTheStartTableHaveNoTags)
{
	tagManager.AddSectorTag(1, 3);
	tagManager.HashTags();
	EXPECT_FALSE(tagManager.SectorHasTags(5));
	EXPECT_FALSE(tagManager.SectorHasTags(-1));
	EXPECT_FALSE(tagManager.SectorHasTags(&sectors[5]));
	EXPECT_EQ(tagManager.GetFirstSectorTag(&sectors[5]), 0);
	EXPECT_FALSE(tagManager.SectorHasTag(5, 3));
	EXPECT_EQ(tagManager.GetFirstSectorTag(&sectors[1]), 3);
}

TEST_F(TagLevel, SharedBucketsYieldOnlyTheirTag)
{
	// 5 and 261 share bucket 5; sector 2 carries both.
	tagManager.AddSectorTag(1, 5);
	tagManager.AddSectorTag(2, 261);
	tagManager.AddSectorTag(2, 5);
	tagManager.AddSectorTag(4, 261);
	tagManager.AddSectorTag(6, 5);
	tagManager.HashTags();

	EXPECT_EQ(Walk(FSectorTagIterator(5)), (std::vector<int>{ 1, 2, 6 }));
	EXPECT_EQ(Walk(FSectorTagIterator(261)), (std::vector<int>{ 2, 4 }));
	EXPECT_EQ(Walk(FSectorTagIterator(6)), std::vector<int>{});
	EXPECT_EQ(tagManager.TagHashHead(5), 0) << "chains list their items in list order";
}

TEST_F(TagLevel, TagZeroWalksTheUntaggedSectors)
{
	tagManager.AddSectorTag(0, 1);
	tagManager.AddSectorTag(3, 2);
	tagManager.AddSectorTag(7, 9);
	tagManager.HashTags();
	EXPECT_EQ(Walk(FSectorTagIterator(0)), (std::vector<int>{ 1, 2, 4, 5, 6 }));
}

TEST_F(TagLevel, TagZeroWithALineYieldsItsBackSectorOnce)
{
	tagManager.HashTags();
	lines[0].frontsector = &sectors[1];
	lines[0].backsector = &sectors[4];
	lines[1].frontsector = &sectors[1];
	lines[1].backsector = nullptr;

	EXPECT_EQ(Walk(FSectorTagIterator(0, &lines[0])), std::vector<int>{ 4 });
	EXPECT_EQ(Walk(FSectorTagIterator(0, &lines[1])), std::vector<int>{});
	EXPECT_EQ(Walk(FSectorTagIterator(0, (line_t *)nullptr)), std::vector<int>{});

	tagManager.Clear();
	tagManager.AddSectorTag(2, 8);
	tagManager.HashTags();
	EXPECT_EQ(Walk(FSectorTagIterator(8, &lines[0])), std::vector<int>{ 2 }) << "a tag other than 0 ignores the line";
}

TEST_F(TagLevel, RemovedTagsAreFoundByNoSearch)
{
	tagManager.AddSectorTag(2, 4);
	tagManager.AddSectorTag(2, 6);
	tagManager.AddSectorTag(3, 4);
	tagManager.RemoveSectorTags(2);
	tagManager.RemoveSectorTags(6);	// never tagged: nothing happens
	tagManager.HashTags();

	EXPECT_TRUE(tagManager.SectorHasTags(2));
	EXPECT_EQ(tagManager.GetFirstSectorTag(&sectors[2]), -1);
	EXPECT_FALSE(tagManager.SectorHasTag(2, 4));
	EXPECT_FALSE(tagManager.SectorHasTag(2, 6));
	EXPECT_EQ(Walk(FSectorTagIterator(4)), std::vector<int>{ 3 });
	EXPECT_EQ(Walk(FSectorTagIterator(6)), std::vector<int>{});
}

TEST_F(TagLevel, NextCompatScansInIndexOrder)
{
	tagManager.AddSectorTag(1, 9);
	tagManager.AddSectorTag(3, 2);
	tagManager.AddSectorTag(3, 9);
	tagManager.AddSectorTag(5, 9);
	tagManager.HashTags();

	FSectorTagIterator it(9);
	EXPECT_EQ(it.NextCompat(true, -1), 1);
	EXPECT_EQ(it.NextCompat(true, 1), 3);
	EXPECT_EQ(it.NextCompat(true, 3), 5);
	EXPECT_EQ(it.NextCompat(true, 5), -1);
	EXPECT_EQ(it.NextCompat(false, 5), 1) << "without compat it follows the chain";
}

TEST_F(TagLevel, LineIdIteratorFollowsTheIdChain)
{
	tagManager.AddLineID(0, 0);
	tagManager.AddLineID(1, 256);
	tagManager.AddLineID(2, 0);
	tagManager.AddLineID(3, 12);
	tagManager.HashTags();
	EXPECT_EQ(Walk(FLineIdIterator(0)), (std::vector<int>{ 0, 2 }));
	EXPECT_EQ(Walk(FLineIdIterator(256)), std::vector<int>{ 1 });
	EXPECT_EQ(Walk(FLineIdIterator(13)), std::vector<int>{});
}

TEST_F(TagLevel, IteratorsBeforeHashingFindNothing)
{
	tagManager.AddSectorTag(1, 5);
	EXPECT_EQ(Walk(FSectorTagIterator(5)), std::vector<int>{});
}

TEST_F(TagLevel, DumpListsEveryItem)
{
	tagManager.AddSectorTag(1, 5);
	tagManager.AddSectorTag(2, 6);
	tagManager.AddLineID(3, 0);
	tagManager.RemoveSectorTags(2);
	tagManager.HashTags();
	ASSERT_NE(FConsoleCommand::FindByName("dumptags"), nullptr);
	EXPECT_EQ(testsupport::CaptureConsole([] { tagManager.DumpTags(); }),
		"Sector 1, tag 5\n"
		"Sector -1, tag -1\n"
		"Sector -1, tag -1\n"
		"Line 3, ID 0\n"
		"Line -1, ID -1\n");
}

TEST_F(TagLevel, ClearEmptiesEverything)
{
	tagManager.AddSectorTag(1, 5);
	tagManager.AddLineID(1, 5);
	tagManager.HashTags();
	tagManager.Clear();
	EXPECT_FALSE(tagManager.SectorHasTags(1));
	EXPECT_FALSE(tagManager.LineHasIDs(1));
	EXPECT_EQ(tagManager.TagHashHead(5), -1);
	EXPECT_EQ(tagManager.IdHashHead(5), -1);
	EXPECT_EQ(tagManager.SectorTags().Size(), 0u);
}

// A text map may give one sector or line a long list of further tags or ids. The duplicate test
// must not walk the owner's items for each new one: 100,000 took seconds that way, and a
// million would take minutes.
TEST_F(TagLevel, ManyTagsOfOneOwnerAreAddedQuickly)
{
	const int count = 100000;
	const auto start = std::chrono::steady_clock::now();
	for (int i = 1; i <= count; i++)
	{
		tagManager.AddSectorTag(2, i);
		tagManager.AddLineID(1, i - 1);
	}
	tagManager.AddSectorTag(2, count / 2);	// duplicates still add nothing
	tagManager.AddLineID(1, 0);
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(seconds, 1.0);
	EXPECT_EQ(tagManager.SectorTags().Size(), unsigned(count));
	EXPECT_EQ(tagManager.LineIDs().Size(), unsigned(count));
	EXPECT_TRUE(tagManager.SectorHasTag(2, count));
	EXPECT_TRUE(tagManager.LineHasID(1, count - 1));
}

// The duplicate test sees the same items as a walk from the owner's first item to the list's end:
// another owner's value added later counts, an earlier owner's does not, and removed items hold -1.
TEST_F(TagLevel, TheDuplicateTestLooksFromTheOwnersFirstItemOn)
{
	tagManager.AddSectorTag(0, 7);
	tagManager.AddSectorTag(1, 9);
	tagManager.AddSectorTag(1, 7);		// sector 0's 7 lies before sector 1's items: added
	tagManager.AddSectorTag(3, 4);
	tagManager.AddSectorTag(1, 4);		// sector 3's 4 lies after sector 1's first item: not added
	tagManager.RemoveSectorTags(0);
	tagManager.AddSectorTag(0, 7);		// sector 0's own 7 is removed, sector 1's is after its start
	tagManager.AddSectorTag(4, 5);
	tagManager.AddSectorTag(4, -1);		// a -1 tag is a tag; sector 0's removed items are before it
	tagManager.AddSectorTag(4, -1);
	tagManager.RemoveSectorTags(4);
	tagManager.AddSectorTag(4, 5);		// its 5 is removed now: added again
	std::vector<std::pair<int, int>> items;
	for (const FTagItem &it : tagManager.SectorTags()) items.push_back({ it.owner, it.tag });
	const std::vector<std::pair<int, int>> want = { { -1, -1 }, { 1, 9 }, { 1, 7 }, { 3, 4 }, { -1, -1 }, { -1, -1 }, { 4, 5 } };
	EXPECT_EQ(items, want);
}

}

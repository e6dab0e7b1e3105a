// Tests of the guillotine and skyline rectangle packers.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "rectpack.h"

// Treats rectangles as half-open, so shared edges don't count: x 0 with width 10 and x 10 give 10
// < 10, which is false. A rectangle of zero width strictly inside another would still count as
// overlapping, so callers leave out failed placements.
static bool Overlap(const Rect &a, const Rect &b)
{
	return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Every placement lies in the bin and no two overlap; the message names the first failure.
static std::string CheckPlacements(const std::vector<Rect> &placed, int binw, int binh)
{
	for (size_t i = 0; i < placed.size(); ++i)
	{
		const Rect &r = placed[i];
		// The far edge may equal the bin size, since it is the first coordinate outside the
		// rectangle.
		if (r.x < 0 || r.y < 0 || r.x + r.width > binw || r.y + r.height > binh)
		{
			return "rect " + std::to_string(i) + " leaves the bin";
		}
		// Looking only at earlier rectangles tests each pair once and never a rectangle against
		// itself.
		for (size_t j = 0; j < i; ++j)
		{
			if (Overlap(r, placed[j]))
			{
				return "rects " + std::to_string(j) + " and " + std::to_string(i) + " overlap";
			}
		}
	}
	// An empty string means success; the tests compare with "" so that a failure prints the
	// reason.
	return "";
}

// Keeps the order, so an index in a CheckPlacements message is also the index in the packer's
// output.
static std::vector<Rect> ToVector(const TArray<Rect> &arr)
{
	std::vector<Rect> v;
	for (unsigned i = 0; i < arr.Size(); ++i)
	{
		v.push_back(arr[i]);
	}
	return v;
}

// A fixed seed makes a failure repeatable with the same standard library; another library may map
// the generator's numbers to other sizes. Sides run from 1 to maxside, so no size is empty.
static std::vector<RectSize> RandomSizes(unsigned seed, int count, int maxside)
{
	std::mt19937 rng(seed);
	std::uniform_int_distribution<int> side(1, maxside);
	std::vector<RectSize> sizes;
	for (int i = 0; i < count; ++i)
	{
		// Braces evaluate from left to right, so the width is drawn before the height; the
		// arguments of a function call would have no fixed order.
		sizes.push_back(RectSize{ side(rng), side(rng) });
	}
	return sizes;
}

TEST(DisjointRectCollection, AddDelAndEmptyRects)
{
	DisjointRectCollection col;
	EXPECT_TRUE(col.Add(Rect{ 0, 0, 10, 10 }));
	// A refused rectangle isn't stored either, which the count of 2 below confirms.
	EXPECT_FALSE(col.Add(Rect{ 5, 5, 10, 10 }));
	EXPECT_TRUE(col.Add(Rect{ 10, 0, 10, 10 }));	// touching is not overlapping
	EXPECT_TRUE(col.Add(Rect{ 5, 5, 0, 10 }));	// empty: accepted, not stored
	EXPECT_TRUE(col.Add(Rect{ 5, 5, 10, 0 }));
	EXPECT_EQ(col.rectangles.Size(), 2u);
	// An empty rectangle is disjoint even from one that surrounds it.
	EXPECT_TRUE(col.Disjoint(Rect{ 3, 3, 0, 0 }));
	EXPECT_FALSE(col.Disjoint(Rect{ 9, 9, 2, 2 }));

	// Deleting needs an exact match of position and size; a height of 9 instead of 10 removes
	// nothing.
	EXPECT_FALSE(col.Del(Rect{ 0, 0, 10, 9 }));
	EXPECT_TRUE(col.Del(Rect{ 0, 0, 10, 10 }));
	// Lies inside the rectangle just deleted and touches the other at x 10, so it is accepted only
	// if the deletion took effect.
	EXPECT_TRUE(col.Add(Rect{ 5, 5, 5, 5 }));
	col.Clear();
	EXPECT_EQ(col.rectangles.Size(), 0u);

	EXPECT_TRUE(DisjointRectCollection::Disjoint(Rect{ 0, 0, 5, 5 }, Rect{ 0, 5, 5, 5 }));
	EXPECT_FALSE(DisjointRectCollection::Disjoint(Rect{ 0, 0, 5, 5 }, Rect{ 4, 4, 5, 5 }));
}

TEST(Rectpack, FitsAndFitsPerfectly)
{
	// Fits only when turned: 20 high is too much for 10, but 20 wide is exact.
	EXPECT_TRUE(Fits(RectSize{ 10, 20 }, Rect{ 0, 0, 20, 10 }));
	EXPECT_TRUE(Fits(RectSize{ 5, 5 }, Rect{ 0, 0, 20, 10 }));
	EXPECT_FALSE(Fits(RectSize{ 25, 5 }, Rect{ 0, 0, 20, 10 }));
	EXPECT_TRUE(FitsPerfectly(RectSize{ 10, 20 }, Rect{ 0, 0, 20, 10 }));
	EXPECT_TRUE(FitsPerfectly(RectSize{ 20, 10 }, Rect{ 0, 0, 20, 10 }));
	EXPECT_FALSE(FitsPerfectly(RectSize{ 5, 5 }, Rect{ 0, 0, 20, 10 }));
}

TEST(GuillotineBinPack, WholeBinThenNothing)
{
	GuillotineBinPack pack(64, 32);
	Rect r = pack.Insert(64, 32, true, GuillotineBinPack::RectBestAreaFit, GuillotineBinPack::SplitShorterLeftoverAxis);
	EXPECT_EQ(r.x, 0);
	EXPECT_EQ(r.y, 0);
	EXPECT_EQ(r.width, 64);
	EXPECT_EQ(r.height, 32);
	EXPECT_FLOAT_EQ(pack.Occupancy(), 1.f);
	// The bin is full, so even the smallest size fails. A height of 0 is how Insert reports that.
	Rect none = pack.Insert(1, 1, true, GuillotineBinPack::RectBestAreaFit, GuillotineBinPack::SplitShorterLeftoverAxis);
	EXPECT_EQ(none.height, 0);

	GuillotineBinPack narrow(10, 100);
	// Turned to 5x20 it would fit, so this shows that the single Insert doesn't rotate; the batch
	// form does.
	EXPECT_EQ(narrow.Insert(20, 5, false, GuillotineBinPack::RectBestAreaFit, GuillotineBinPack::SplitShorterLeftoverAxis).height, 0);
}

TEST(GuillotineBinPack, SplitsAndExactFitsInOrder)
{
	GuillotineBinPack pack(100, 100);
	auto choice = GuillotineBinPack::RectBestAreaFit;
	auto split = GuillotineBinPack::SplitShorterLeftoverAxis;
	// Merging is off, so the free list keeps exactly the pieces the cut left.
	Rect a = pack.Insert(30, 40, false, choice, split);
	EXPECT_EQ(a.x, 0);
	EXPECT_EQ(a.y, 0);
	// Leftover 70 wide and 60 high: the cut is vertical, leaving 30x60 below and 70x100 beside.
	TArray<Rect> &freeRects = pack.GetFreeRectangles();
	ASSERT_EQ(freeRects.Size(), 2u);
	EXPECT_EQ(freeRects[0].x, 0);
	EXPECT_EQ(freeRects[0].y, 40);
	EXPECT_EQ(freeRects[0].width, 30);
	EXPECT_EQ(freeRects[0].height, 60);
	EXPECT_EQ(freeRects[1].x, 30);
	EXPECT_EQ(freeRects[1].width, 70);
	EXPECT_EQ(freeRects[1].height, 100);

	// The next two sizes match the two free pieces exactly. The areas 1200, 7000 and 1800 add up
	// to the 10000 of the bin, hence the occupancy of 1.
	Rect b = pack.Insert(70, 100, false, choice, split);
	EXPECT_EQ(b.x, 30);
	EXPECT_EQ(b.y, 0);
	Rect c = pack.Insert(30, 60, false, choice, split);
	EXPECT_EQ(c.x, 0);
	EXPECT_EQ(c.y, 40);
	EXPECT_FLOAT_EQ(pack.Occupancy(), 1.f);
}

TEST(GuillotineBinPack, MergeJoinsNeighbours)
{
	GuillotineBinPack pack(20, 20);
	// A reference to the packer's own list, so the test can replace its contents before merging.
	TArray<Rect> &freeRects = pack.GetFreeRectangles();
	freeRects.Clear();
	freeRects.Push(Rect{ 0, 0, 10, 10 });
	freeRects.Push(Rect{ 0, 10, 10, 10 });
	freeRects.Push(Rect{ 10, 0, 10, 20 });
	// Needs two joins in sequence: the first two pieces stack into 10x20, and only that result has
	// the height to join the third piece into 20x20.
	pack.MergeFreeList();
	ASSERT_EQ(freeRects.Size(), 1u);
	EXPECT_EQ(freeRects[0].x, 0);
	EXPECT_EQ(freeRects[0].y, 0);
	EXPECT_EQ(freeRects[0].width, 20);
	EXPECT_EQ(freeRects[0].height, 20);
}

TEST(GuillotineBinPack, EveryHeuristicPacksWithoutOverlap)
{
	// Six choices, six splits and merging on or off make 72 packers.
	for (int choice = 0; choice <= 5; ++choice)
	{
		for (int split = 0; split <= 5; ++split)
		{
			for (bool merge : { false, true })
			{
				GuillotineBinPack pack(256, 256);
				std::vector<Rect> placed;
				// Gives each combination its own seed, from 0 up to 5 * 12 + 5 * 2 + 1 = 71.
				for (const RectSize &s : RandomSizes(unsigned(choice * 12 + split * 2 + merge), 120, 40))
				{
					Rect r = pack.Insert(s.width, s.height, merge, GuillotineBinPack::FreeRectChoiceHeuristic(choice),
						GuillotineBinPack::GuillotineSplitHeuristic(split));
					// A failed size is skipped and not the end of the run, since a smaller one
					// later may still fit.
					if (r.height != 0)
					{
						EXPECT_EQ(r.width, s.width);
						EXPECT_EQ(r.height, s.height);
						placed.push_back(r);
					}
				}
				std::string why = CheckPlacements(placed, 256, 256);
				EXPECT_EQ(why, "") << "choice " << choice << " split " << split << " merge " << merge;
				// Without a lower bound, a packer that places nothing would pass the overlap
				// check.
				EXPECT_GT(placed.size(), 20u) << "choice " << choice << " split " << split << " merge " << merge;
				EXPECT_EQ(pack.GetUsedRectangles().Size(), placed.size());
			}
		}
	}
}

TEST(GuillotineBinPack, BatchRotatesWhatDoesNotFitUpright)
{
	GuillotineBinPack pack(100, 50);
	TArray<RectSize> input;
	input.Push(RectSize{ 50, 100 });	// only fits lying down: an exact rotated fit
	TArray<Rect> out;
	pack.Insert(input, out, true, GuillotineBinPack::RectBestShortSideFit, GuillotineBinPack::SplitMaximizeArea);
	ASSERT_EQ(out.Size(), 1u);
	EXPECT_EQ(input.Size(), 0u);
	EXPECT_EQ(out[0].width, 100);
	EXPECT_EQ(out[0].height, 50);

	GuillotineBinPack big(128, 128);
	TArray<RectSize> many;
	for (const RectSize &s : RandomSizes(7, 80, 30))
	{
		many.Push(s);
	}
	many.Push(RectSize{ 10, 200 });	// fits neither way
	// The output array still holds the rectangle from the first packer. The total of 81 below is
	// right only if Insert clears it first; otherwise it would be 82.
	big.Insert(many, out, true, GuillotineBinPack::RectBestAreaFit, GuillotineBinPack::SplitMinimizeArea);
	std::vector<Rect> placed = ToVector(out);
	EXPECT_EQ(CheckPlacements(placed, 128, 128), "");
	EXPECT_GE(many.Size(), 1u);	// what was left over stays in the input
	EXPECT_EQ(out.Size() + many.Size(), 81u);
}

TEST(SkylineBinPack, WholeBinThenNothing)
{
	SkylineBinPack pack(32, 32, false);
	Rect r = pack.Insert(32, 32);
	EXPECT_EQ(r.width, 32);
	EXPECT_EQ(r.height, 32);
	EXPECT_FLOAT_EQ(pack.Occupancy(), 1.f);
	EXPECT_EQ(pack.Insert(1, 1).height, 0);
	// Both ways of inserting must see that the skyline has reached the top.
	EXPECT_EQ(pack.InsertMinWaste(1, 1).height, 0);
	SkylineBinPack narrow(32, 32, true);
	EXPECT_EQ(narrow.Insert(33, 1).height, 0);
}

TEST(SkylineBinPack, BottomLeftPlacesLowestFirst)
{
	SkylineBinPack pack(100, 100, false);
	Rect a = pack.Insert(50, 50);
	Rect b = pack.Insert(30, 20);
	Rect c = pack.Insert(20, 30);
	// At x 0 it would rest on 50 and end at 60. At x 50 it spans the steps of 20 and 30, rests on
	// the higher one and ends at 40. At x 80 it would leave the bin.
	Rect d = pack.Insert(50, 10);
	EXPECT_EQ(a.x, 0); EXPECT_EQ(a.y, 0);
	EXPECT_EQ(b.x, 50); EXPECT_EQ(b.y, 0);
	EXPECT_EQ(c.x, 80); EXPECT_EQ(c.y, 0);
	// The skyline is now 50 (0-50), 20 (50-80), 30 (80-100): the lowest top for 50x10 starts at 50.
	EXPECT_EQ(d.x, 50); EXPECT_EQ(d.y, 30);
}

TEST(SkylineBinPack, WasteMapFillsTheGapUnderTheSkyline)
{
	for (bool waste : { false, true })
	{
		SkylineBinPack pack(100, 100, waste);
		Rect tall = pack.Insert(50, 50);
		// Has to start at x 0, because from x 50 it would reach 110 in a bin 100 wide.
		Rect wide = pack.Insert(60, 10);	// sits on the tall one and overhangs a 10x50 gap
		EXPECT_EQ(tall.y, 0);
		EXPECT_EQ(wide.x, 0);
		EXPECT_EQ(wide.y, 50);
		Rect small = pack.Insert(10, 20);
		if (waste)
		{
			// The waste map offers the covered gap at x 50 to 60, which the skyline alone can no
			// longer reach.
			EXPECT_EQ(small.x, 50);
			EXPECT_EQ(small.y, 0);
		}
		else
		{
			// Without the map, the lowest reachable spot is the floor to the right of the
			// overhang.
			EXPECT_EQ(small.x, 60);
			EXPECT_EQ(small.y, 0);
		}
		std::vector<Rect> placed = { tall, wide, small };
		EXPECT_EQ(CheckPlacements(placed, 100, 100), "") << "waste " << waste;
	}
}

TEST(SkylineBinPack, AddWasteGivesSpaceBack)
{
	SkylineBinPack pack(64, 64, true);
	Rect r = pack.Insert(16, 16);
	// Hands the area to the waste map, which the next insert tries before the skyline. Without
	// this the second square would land beside the first, at x 16.
	pack.AddWaste(r);
	Rect again = pack.Insert(16, 16);
	EXPECT_EQ(again.x, r.x);
	EXPECT_EQ(again.y, r.y);
}

TEST(SkylineBinPack, BatchAndSingleNeverOverlap)
{
	for (bool waste : { false, true })
	{
		SkylineBinPack pack(200, 200, waste);
		TArray<RectSize> input;
		for (const RectSize &s : RandomSizes(waste ? 11 : 12, 100, 35))
		{
			input.Push(s);
		}
		TArray<Rect> out;
		pack.Insert(input, out);
		std::vector<Rect> placed = ToVector(out);
		EXPECT_EQ(CheckPlacements(placed, 200, 200), "") << "batch, waste " << waste;
		// Each size ends up either placed or still in the input, so none is lost or counted twice.
		EXPECT_EQ(out.Size() + input.Size(), 100u);

		SkylineBinPack single(200, 200, waste);
		std::vector<Rect> singles;
		for (const RectSize &s : RandomSizes(waste ? 13 : 14, 100, 35))
		{
			Rect r = single.Insert(s.width, s.height);
			if (r.height != 0) singles.push_back(r);
			// Swaps the sides and uses the other method on the same bin, so both have to keep one
			// shared skyline correct.
			r = single.InsertMinWaste(s.height, s.width);
			if (r.height != 0) singles.push_back(r);
		}
		EXPECT_EQ(CheckPlacements(singles, 200, 200), "") << "single, waste " << waste;
		EXPECT_GT(single.Occupancy(), 0.5f);
	}
}

TEST(SkylineBinPack, InitWithoutWasteMapForgetsTheOldWaste)
{
	SkylineBinPack pack(64, 64, true);
	pack.Insert(16, 32);
	pack.Insert(64, 8);	// leaves 48x32 under itself in the waste map
	pack.Init(64, 64, false);
	// The braces fix the order: the wide strip goes in first and covers the floor. Waste left from
	// before Init would put the small square at x 16, y 0, inside that strip.
	std::vector<Rect> placed = { pack.Insert(64, 16), pack.Insert(16, 16) };
	EXPECT_EQ(placed[1].x, 0);
	EXPECT_EQ(placed[1].y, 16);
	EXPECT_EQ(CheckPlacements(placed, 64, 64), "");
}

TEST(SkylineBinPack, HugeSizesDoNotWrapPastTheBin)
{
	// Added to an offset of 8, each of these values goes beyond INT_MAX; a wrapped, negative sum
	// would look as if it fitted.
	const RectSize sizes[] = { { INT_MAX, 1 }, { 1, INT_MAX }, { INT_MAX - 4, INT_MAX - 4 } };
	for (const RectSize &s : sizes)
	{
		SkylineBinPack pack(64, 64, false);
		// Puts a step into the skyline, so that positions other than 0 are tried as well.
		pack.Insert(8, 8);
		EXPECT_EQ(pack.Insert(s.width, s.height).height, 0) << s.width << "x" << s.height;
		EXPECT_EQ(pack.InsertMinWaste(s.width, s.height).height, 0) << s.width << "x" << s.height;
		TArray<RectSize> input;
		input.Push(s);
		TArray<Rect> out;
		pack.Insert(input, out);
		EXPECT_EQ(out.Size(), 0u) << s.width << "x" << s.height;
		// Failed inserts must leave the skyline alone: 8 + 56 is exactly 64, so this still fits.
		EXPECT_EQ(pack.Insert(56, 56).height, 56);
	}
}

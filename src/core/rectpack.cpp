// Guillotine and skyline rectangle packers.

#include <assert.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>

#include "rectpack.h"

// Either orientation counts: a 20x50 size fits a 60x30 rectangle because, turned, 50 <= 60 and 20
// <= 30. Equal sides fit as well.
bool Fits(const RectSize &a, const Rect &b)
{
	return (a.width <= b.width && a.height <= b.height) ||
		(a.height <= b.width && a.width <= b.height);
}

// Both sides must match exactly, upright or turned by 90 degrees, so that no space would be left
// over.
bool FitsPerfectly(const RectSize &a, const Rect &b)
{
	return (a.width == b.width && a.height == b.height) ||
		(a.height == b.width && a.width == b.height);
}

static inline bool IsEmptyRect(const Rect &r)
{
	return r.width == 0 || r.height == 0;
}

// Position and size must both match; two rectangles of equal size at different places are
// different entries.
static inline bool SameRect(const Rect &a, const Rect &b)
{
	return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

//==========================================================================
//
// DisjointRectCollection
//
//==========================================================================

bool DisjointRectCollection::Add(const Rect &r)
{
	// An empty rectangle covers nothing, so it is accepted without being stored. A later Del of it
	// therefore finds no entry made by this call.
	if (IsEmptyRect(r))
	{
		return true;
	}
	// An overlapping rectangle is refused and the collection stays as it was, which keeps the
	// stored rectangles pairwise disjoint.
	if (!Disjoint(r))
	{
		return false;
	}
	rectangles.Push(r);
	return true;
}

// Removes the first entry equal to r in position and size. Part of a stored rectangle cannot be
// removed this way; the result is false when nothing matches.
bool DisjointRectCollection::Del(const Rect &r)
{
	for (unsigned i = 0; i < rectangles.Size(); ++i)
	{
		if (SameRect(rectangles[i], r))
		{
			rectangles.Delete(i);
			return true;
		}
	}
	return false;
}

bool DisjointRectCollection::Disjoint(const Rect &r) const
{
	if (IsEmptyRect(r))
	{
		return true;
	}
	for (unsigned i = 0; i < rectangles.Size(); ++i)
	{
		if (!Disjoint(rectangles[i], r))
		{
			return false;
		}
	}
	return true;
}

// Two rectangles are disjoint when one lies wholly to one side of the other. The comparisons use
// <=, so touching edges do not overlap: x = 0 with width 10 and x = 10 are disjoint.
bool DisjointRectCollection::Disjoint(const Rect &a, const Rect &b)
{
	return a.x + a.width <= b.x || b.x + b.width <= a.x ||
		a.y + a.height <= b.y || b.y + b.height <= a.y;
}

//==========================================================================
//
// GuillotineBinPack
//
//==========================================================================

GuillotineBinPack::GuillotineBinPack()
	: binWidth(0), binHeight(0)
{
}

GuillotineBinPack::GuillotineBinPack(int width, int height)
{
	Init(width, height);
}

// Starts an empty bin and may be called again for a new one: placements and overlap records are
// dropped, and a single free rectangle covers the whole area.
void GuillotineBinPack::Init(int width, int height)
{
	binWidth = width;
	binHeight = height;

	placedRectangles.Clear();
	disjointRects.Clear();

	Rect n = { 0, 0, width, height };
	freeRectangles.Clear();
	freeRectangles.Push(n);
}

// A debugging check: no two free rectangles overlap.
bool GuillotineBinPack::FreeRectsDisjoint() const
{
	for (unsigned i = 0; i < freeRectangles.Size(); ++i)
	{
		// Starting j after i tests each pair once and never compares a rectangle with itself. The
		// cost still grows with the square of the list, and the calls here are made only inside
		// asserts.
		for (unsigned j = i + 1; j < freeRectangles.Size(); ++j)
		{
			if (!DisjointRectCollection::Disjoint(freeRectangles[i], freeRectangles[j]))
			{
				return false;
			}
		}
	}
	return true;
}

// Places as many of rects as it can, each round taking the best pairing of any remaining size with
// any free rectangle, turned if need be. Placed sizes are removed from rects, so what remains
// there on return did not fit. dst is in order of placement, not of input, and a turned rectangle
// appears with its sides swapped.
void GuillotineBinPack::Insert(TArray<RectSize> &rects, TArray<Rect> &dst, bool merge,
	FreeRectChoiceHeuristic rectChoice, GuillotineSplitHeuristic splitMethod)
{
	dst.Clear();

	while (rects.Size() > 0)
	{
		int bestFreeRect = -1;
		int bestRect = -1;
		bool bestFlipped = false;
		int bestScore = INT_MAX;
		// Set on a perfect match, which leaves no remainder and so ends both loops without scoring
		// anything further.
		bool exact = false;

		for (unsigned i = 0; i < freeRectangles.Size() && !exact; ++i)
		{
			const Rect &fr = freeRectangles[i];
			for (unsigned j = 0; j < rects.Size(); ++j)
			{
				const RectSize &r = rects[j];
				if (r.width == fr.width && r.height == fr.height)
				{
					bestFreeRect = int(i);
					bestRect = int(j);
					bestFlipped = false;
					exact = true;
					break;
				}
				else if (r.height == fr.width && r.width == fr.height)
				{
					bestFreeRect = int(i);
					bestRect = int(j);
					bestFlipped = true;
					exact = true;
					break;
				}
				else if (r.width <= fr.width && r.height <= fr.height)
				{
					int score = ScoreByHeuristic(r.width, r.height, fr, rectChoice);
					// The first candidate is taken whatever its score; after that only a strictly
					// lower score wins, so ties stay with the earlier pairing.
					if (bestRect < 0 || score < bestScore)
					{
						bestFreeRect = int(i);
						bestRect = int(j);
						bestFlipped = false;
						bestScore = score;
					}
				}
				else if (r.height <= fr.width && r.width <= fr.height)
				{
					int score = ScoreByHeuristic(r.height, r.width, fr, rectChoice);
					if (bestRect < 0 || score < bestScore)
					{
						bestFreeRect = int(i);
						bestRect = int(j);
						bestFlipped = true;
						bestScore = score;
					}
				}
			}
		}

		// No remaining size fits any free rectangle, and the free list cannot improve without a
		// placement, so the search ends here.
		if (bestRect < 0)
		{
			return;
		}

		// The placement goes in the corner of the free rectangle with the smallest x and y;
		// SplitFreeRectAlongAxis relies on that when it computes the remainders.
		Rect newNode;
		newNode.x = freeRectangles[bestFreeRect].x;
		newNode.y = freeRectangles[bestFreeRect].y;
		newNode.width = rects[bestRect].width;
		newNode.height = rects[bestRect].height;
		if (bestFlipped)
		{
			std::swap(newNode.width, newNode.height);
		}

		assert(disjointRects.Disjoint(newNode));
		disjointRects.Add(newNode);

		// A copy is needed because the split pushes onto freeRectangles, which may move the
		// array's storage. The index stays right, since new pieces go to the end.
		Rect freeRect = freeRectangles[bestFreeRect];
		SplitFreeRectByHeuristic(freeRect, newNode, splitMethod);
		// The used rectangle must go before the check below, because the pieces just pushed lie
		// inside it.
		freeRectangles.Delete(bestFreeRect);
		assert(FreeRectsDisjoint());

		rects.Delete(bestRect);

		if (merge)
		{
			MergeFreeList();
		}

		// placedRectangles gathers placements over all calls since Init and feeds Occupancy,
		// whereas dst holds only those of this call.
		placedRectangles.Push(newNode);
		dst.Push(newNode);
	}
}

// Places one rectangle, always upright, unlike the batch version. Failure is reported as a
// rectangle of height 0, with the bin unchanged.
Rect GuillotineBinPack::Insert(int width, int height, bool merge, FreeRectChoiceHeuristic rectChoice,
	GuillotineSplitHeuristic splitMethod)
{
	int freeNodeIndex = 0;
	Rect newRect = FindPositionForNewNode(width, height, rectChoice, &freeNodeIndex);

	// Height 0 means no position was found; freeNodeIndex was not set in that case and must not be
	// used.
	if (newRect.height == 0)
	{
		return newRect;
	}

	Rect freeRect = freeRectangles[freeNodeIndex];
	SplitFreeRectByHeuristic(freeRect, newRect, splitMethod);
	freeRectangles.Delete(freeNodeIndex);
	assert(FreeRectsDisjoint());

	if (merge)
	{
		MergeFreeList();
	}

	placedRectangles.Push(newRect);

	assert(disjointRects.Disjoint(newRect));
	disjointRects.Add(newRect);

	return newRect;
}

float GuillotineBinPack::Occupancy() const
{
	// Areas are multiplied and summed in 64 bits, so that large bins do not overflow int. A 30x20
	// rectangle in a 100x50 bin gives 600 / 5000 = 0.12, and a bin without area gives 0.
	uint64_t usedSurfaceArea = 0;
	for (unsigned i = 0; i < placedRectangles.Size(); ++i)
	{
		usedSurfaceArea += uint64_t(placedRectangles[i].width) * uint64_t(placedRectangles[i].height);
	}
	uint64_t binArea = uint64_t(binWidth) * uint64_t(binHeight);
	return binArea == 0 ? 0.f : float(usedSurfaceArea) / float(binArea);
}

// For all the scores lower is better. This one is the area left over: 30x20 in a 100x50 free
// rectangle scores 5000 - 600 = 4400.
int GuillotineBinPack::ScoreBestAreaFit(int width, int height, const Rect &freeRect)
{
	return freeRect.width * freeRect.height - width * height;
}

// Scores the smaller of the two leftovers: 30x20 in 100x50 leaves 70 and 30, so the score is 30. A
// rectangle that matches one side exactly scores 0.
int GuillotineBinPack::ScoreBestShortSideFit(int width, int height, const Rect &freeRect)
{
	int leftoverHoriz = abs(freeRect.width - width);
	int leftoverVert = abs(freeRect.height - height);
	return std::min(leftoverHoriz, leftoverVert);
}

int GuillotineBinPack::ScoreBestLongSideFit(int width, int height, const Rect &freeRect)
{
	int leftoverHoriz = abs(freeRect.width - width);
	int leftoverVert = abs(freeRect.height - height);
	return std::max(leftoverHoriz, leftoverVert);
}

// The worst-fit scores are the best-fit ones negated, so the callers can go on looking for the
// lowest value while the largest leftover wins.
int GuillotineBinPack::ScoreWorstAreaFit(int width, int height, const Rect &freeRect)
{
	return -ScoreBestAreaFit(width, height, freeRect);
}

int GuillotineBinPack::ScoreWorstShortSideFit(int width, int height, const Rect &freeRect)
{
	return -ScoreBestShortSideFit(width, height, freeRect);
}

int GuillotineBinPack::ScoreWorstLongSideFit(int width, int height, const Rect &freeRect)
{
	return -ScoreBestLongSideFit(width, height, freeRect);
}

int GuillotineBinPack::ScoreByHeuristic(int width, int height, const Rect &freeRect, FreeRectChoiceHeuristic rectChoice)
{
	switch (rectChoice)
	{
	case RectBestAreaFit: return ScoreBestAreaFit(width, height, freeRect);
	case RectBestShortSideFit: return ScoreBestShortSideFit(width, height, freeRect);
	case RectBestLongSideFit: return ScoreBestLongSideFit(width, height, freeRect);
	case RectWorstAreaFit: return ScoreWorstAreaFit(width, height, freeRect);
	case RectWorstShortSideFit: return ScoreWorstShortSideFit(width, height, freeRect);
	case RectWorstLongSideFit: return ScoreWorstLongSideFit(width, height, freeRect);
	default: assert(false); return INT_MAX;
	}
}

// Finds the free rectangle with the lowest score for this size, without turning it. When none
// fits, the result is all zero and *nodeIndex is left untouched.
Rect GuillotineBinPack::FindPositionForNewNode(int width, int height, FreeRectChoiceHeuristic rectChoice, int *nodeIndex)
{
	Rect bestNode = { 0, 0, 0, 0 };
	int bestScore = INT_MAX;
	bool found = false;

	for (unsigned i = 0; i < freeRectangles.Size(); ++i)
	{
		const Rect &fr = freeRectangles[i];
		// A perfect fit cannot be bettered, so it overrides any scored candidate found earlier and
		// ends the search.
		if (width == fr.width && height == fr.height)
		{
			bestNode = Rect{ fr.x, fr.y, width, height };
			*nodeIndex = int(i);
			assert(disjointRects.Disjoint(bestNode));
			break;
		}
		else if (width <= fr.width && height <= fr.height)
		{
			int score = ScoreByHeuristic(width, height, fr, rectChoice);
			if (!found || score < bestScore)
			{
				bestNode = Rect{ fr.x, fr.y, width, height };
				bestScore = score;
				*nodeIndex = int(i);
				found = true;
				assert(disjointRects.Disjoint(bestNode));
			}
		}
	}
	return bestNode;
}

// Chooses which way to cut the L-shaped remainder. For 30x20 in 100x50, w is 70 and h is 30.
// SplitMinimizeArea compares 30 * 30 = 900 with 70 * 20 = 1400 and cuts vertically, giving 30x30
// and 70x50; SplitMaximizeArea cuts horizontally, giving the more even 100x30 and 70x20.
void GuillotineBinPack::SplitFreeRectByHeuristic(const Rect &freeRect, const Rect &placedRect, GuillotineSplitHeuristic method)
{
	const int w = freeRect.width - placedRect.width;
	const int h = freeRect.height - placedRect.height;

	bool splitHorizontal;
	switch (method)
	{
	case SplitShorterLeftoverAxis: splitHorizontal = (w <= h); break;
	case SplitLongerLeftoverAxis: splitHorizontal = (w > h); break;
	case SplitMinimizeArea: splitHorizontal = (placedRect.width * h > w * placedRect.height); break;
	case SplitMaximizeArea: splitHorizontal = (placedRect.width * h <= w * placedRect.height); break;
	case SplitShorterAxis: splitHorizontal = (freeRect.width <= freeRect.height); break;
	case SplitLongerAxis: splitHorizontal = (freeRect.width > freeRect.height); break;
	default: splitHorizontal = true; assert(false);
	}

	SplitFreeRectAlongAxis(freeRect, placedRect, splitHorizontal);
}

// Both pieces start at the edges of the placed rectangle; the flag decides which of them gets the
// corner diagonally opposite the placement. Horizontal gives it to bottom, which then spans the
// full width; otherwise right spans the full height. The pieces never overlap.
void GuillotineBinPack::SplitFreeRectAlongAxis(const Rect &freeRect, const Rect &placedRect, bool splitHorizontal)
{
	Rect bottom;
	bottom.x = freeRect.x;
	bottom.y = freeRect.y + placedRect.height;
	bottom.height = freeRect.height - placedRect.height;

	Rect right;
	right.x = freeRect.x + placedRect.width;
	right.y = freeRect.y;
	right.width = freeRect.width - placedRect.width;

	if (splitHorizontal)
	{
		bottom.width = freeRect.width;
		right.height = placedRect.height;
	}
	else
	{
		bottom.width = placedRect.width;
		right.height = freeRect.height;
	}

	// When the placement fills a side, the piece beyond it has no area and is not listed. A
	// perfect fit adds nothing.
	if (bottom.width > 0 && bottom.height > 0)
	{
		freeRectangles.Push(bottom);
	}
	if (right.width > 0 && right.height > 0)
	{
		freeRectangles.Push(right);
	}
}

// Joins free rectangles that share a complete edge, so that larger requests can fit. Sharing only
// part of an edge is not enough, since the union would not be a rectangle.
void GuillotineBinPack::MergeFreeList()
{
	assert(FreeRectsDisjoint());

	// One pass; a merge of three pieces into one may need another.
	for (int i = 0; i < int(freeRectangles.Size()); ++i)
	{
		for (int j = i + 1; j < int(freeRectangles.Size()); ++j)
		{
			Rect &a = freeRectangles[i];
			// b is copied because Delete(j) shifts the array under it. The reference a stays
			// valid, since i is below j.
			const Rect b = freeRectangles[j];
			if (a.width == b.width && a.x == b.x)
			{
				// b lies directly before a, so a also takes over its origin: a at y = 20 with
				// height 10 and b at y = 0 with height 20 become y = 0, height 30.
				if (a.y == b.y + b.height)
				{
					a.y -= b.height;
					a.height += b.height;
					freeRectangles.Delete(j);
					// Another element now occupies slot j; stepping back makes the loop examine it
					// too.
					--j;
				}
				else if (a.y + a.height == b.y)
				{
					a.height += b.height;
					freeRectangles.Delete(j);
					--j;
				}
			}
			else if (a.height == b.height && a.y == b.y)
			{
				if (a.x == b.x + b.width)
				{
					a.x -= b.width;
					a.width += b.width;
					freeRectangles.Delete(j);
					--j;
				}
				else if (a.x + a.width == b.x)
				{
					a.width += b.width;
					freeRectangles.Delete(j);
					--j;
				}
			}
		}
	}

	assert(FreeRectsDisjoint());
}

//==========================================================================
//
// SkylineBinPack
//
//==========================================================================

SkylineBinPack::SkylineBinPack()
	: binWidth(0), binHeight(0), usedArea(0), keepWaste(false)
{
}

SkylineBinPack::SkylineBinPack(int width, int height, bool useWasteMap)
{
	Init(width, height, useWasteMap);
}

void SkylineBinPack::Init(int width, int height, bool useWasteMap)
{
	binWidth = width;
	binHeight = height;
	keepWaste = useWasteMap;

	disjointRects.Clear();
	usedArea = 0;
	skyLine.Clear();
	// The skyline starts as one flat segment at y = 0. From here on its segments are ordered by x
	// and cover the full bin width without gaps, which the fitting code depends on.
	SkylineNode node = { 0, 0, binWidth };
	skyLine.Push(node);

	// Without the waste map the old one must go too: Insert still offers every rectangle to it,
	// and areas left from an earlier bin would overlap the new placements.
	wasteBin.Init(useWasteMap ? width : 0, useWasteMap ? height : 0);
	// Init has just listed the whole bin as free. Left in place, that entry would let the waste
	// map put rectangles where the skyline places its own.
	wasteBin.GetFreeRectangles().Clear();
}

// Each round places the remaining size that wastes the least area, with the lower top edge
// deciding ties. Sizes are not turned, those left in rects did not fit, and the waste map is not
// searched for space here.
void SkylineBinPack::Insert(TArray<RectSize> &rects, TArray<Rect> &dst)
{
	dst.Clear();

	while (rects.Size() > 0)
	{
		Rect bestNode = { 0, 0, 0, 0 };
		int bestScore1 = INT_MAX;
		int bestScore2 = INT_MAX;
		int bestSkylineIndex = -1;
		int bestRectIndex = -1;
		for (unsigned i = 0; i < rects.Size(); ++i)
		{
			int score1, score2, index;
			// The arguments are crossed on purpose of the ranking: score1 receives the wasted area
			// and score2 the top edge, so waste is compared first.
			Rect newNode = FindPositionForNewNodeMinWaste(rects[i].width, rects[i].height, score2, score1, index);
			if (index != -1 && (bestRectIndex == -1 || score1 < bestScore1 || (score1 == bestScore1 && score2 < bestScore2)))
			{
				bestNode = newNode;
				bestScore1 = score1;
				bestScore2 = score2;
				bestSkylineIndex = index;
				bestRectIndex = int(i);
			}
		}

		if (bestRectIndex == -1)
		{
			return;
		}

		assert(disjointRects.Disjoint(bestNode));
		AddSkylineLevel(bestSkylineIndex, bestNode);
		usedArea += uint64_t(rects[bestRectIndex].width) * uint64_t(rects[bestRectIndex].height);
		rects.Delete(bestRectIndex);
		dst.Push(bestNode);
		disjointRects.Add(bestNode);
	}
}

Rect SkylineBinPack::Insert(int width, int height)
{
	// The space left under the skyline is tried first.
	Rect node = wasteBin.Insert(width, height, true, GuillotineBinPack::RectBestShortSideFit, GuillotineBinPack::SplitMaximizeArea);

	// Height 0 is the waste map's sign of failure. On success the skyline stays as it is, because
	// the space used already lies beneath it, but the area and the overlap record must still be
	// updated here.
	if (node.height != 0)
	{
		usedArea += uint64_t(width) * uint64_t(height);
		assert(disjointRects.Disjoint(node));
		disjointRects.Add(node);
		return node;
	}

	return InsertBottomLeft(width, height);
}

// Hands an area back for reuse by Insert, even when Init was told not to keep waste. The overlap
// record only drops an exact match, so rect must have the position and size it was placed with.
void SkylineBinPack::AddWaste(const Rect &rect)
{
	wasteBin.GetFreeRectangles().Push(rect);
	wasteBin.DelDisjoint(rect);
	disjointRects.Del(rect);
}

// Tests a rectangle whose left edge is at the start of this segment and returns in y the lowest
// height at which it rests on everything below. Over segments {x 0, y 10, width 20} and {x 20, y
// 30, width 40}, a width of 30 gives y = 30. y means nothing when the result is false.
bool SkylineBinPack::RectangleFits(int skylineNodeIndex, int width, int height, int &y) const
{
	// Compared as differences, so that a huge size cannot wrap round to a fit.
	int x = skyLine[skylineNodeIndex].x;
	if (width > binWidth - x)
	{
		return false;
	}
	int widthLeft = width;
	unsigned i = unsigned(skylineNodeIndex);
	y = skyLine[skylineNodeIndex].y;
	while (widthLeft > 0 && i < skyLine.Size())
	{
		y = std::max(y, skyLine[i].y);
		if (height > binHeight - y)
		{
			return false;
		}
		widthLeft -= skyLine[i].width;
		++i;
	}
	return true;
}

// Sums the gaps between the rectangle's base and the segments it covers. With segments at y 10
// (width 20) and y 30, a width of 30 resting at 30 wastes 20 * 20 + 10 * 0 = 400. y must come from
// RectangleFits, which makes it at least as high as each covered segment.
int SkylineBinPack::ComputeWastedArea(int skylineNodeIndex, int width, int height, int y) const
{
	(void)height;
	int wastedArea = 0;
	const int rectLeft = skyLine[skylineNodeIndex].x;
	const int rectRight = rectLeft + width;
	for (unsigned i = unsigned(skylineNodeIndex); i < skyLine.Size() && skyLine[i].x < rectRight; ++i)
	{
		if (skyLine[i].x >= rectRight || skyLine[i].x + skyLine[i].width <= rectLeft)
		{
			break;
		}
		int leftSide = skyLine[i].x;
		// The last segment may reach beyond the rectangle; only the part beneath it counts.
		int rightSide = std::min(rectRight, leftSide + skyLine[i].width);
		assert(y >= skyLine[i].y);
		wastedArea += (rightSide - leftSide) * (y - skyLine[i].y);
	}
	return wastedArea;
}

bool SkylineBinPack::RectangleFits(int skylineNodeIndex, int width, int height, int &y, int &wastedArea) const
{
	bool fits = RectangleFits(skylineNodeIndex, width, height, y);
	if (fits)
	{
		wastedArea = ComputeWastedArea(skylineNodeIndex, width, height, y);
	}
	return fits;
}

// Walks the same segments as ComputeWastedArea, but lists each gap as a free rectangle of the
// waste map. In the example there, the gap is x 0, y 10, 20 wide and 20 high.
void SkylineBinPack::AddWasteMapArea(int skylineNodeIndex, int width, int height, int y)
{
	(void)height;
	const int rectLeft = skyLine[skylineNodeIndex].x;
	const int rectRight = rectLeft + width;
	for (unsigned i = unsigned(skylineNodeIndex); i < skyLine.Size() && skyLine[i].x < rectRight; ++i)
	{
		if (skyLine[i].x >= rectRight || skyLine[i].x + skyLine[i].width <= rectLeft)
		{
			break;
		}
		int leftSide = skyLine[i].x;
		int rightSide = std::min(rectRight, leftSide + skyLine[i].width);
		assert(y >= skyLine[i].y);

		Rect waste;
		waste.x = leftSide;
		waste.y = skyLine[i].y;
		waste.width = rightSide - leftSide;
		waste.height = y - skyLine[i].y;

		if (waste.width > 0 && waste.height > 0)
		{
			assert(disjointRects.Disjoint(waste));
			wasteBin.GetFreeRectangles().Push(waste);
		}
	}
}

void SkylineBinPack::AddSkylineLevel(int skylineNodeIndex, const Rect &rect)
{
	// Whatever the new rectangle leaves under itself can still take small ones later.
	if (keepWaste)
	{
		// This has to come before the insertion below, since it reads the segments that the new
		// rectangle is about to cover.
		AddWasteMapArea(skylineNodeIndex, rect.width, rect.height, rect.y);
	}

	SkylineNode newNode;
	newNode.x = rect.x;
	newNode.y = rect.y + rect.height;
	newNode.width = rect.width;
	skyLine.Insert(skylineNodeIndex, newNode);

	assert(newNode.x + newNode.width <= binWidth);
	assert(newNode.y <= binHeight);

	// Trims whatever the new segment now covers. Placing 30x20 on a flat skyline 100 wide gives
	// {0, 20, 30} followed by the old {0, 0, 100}, which is cut to {30, 0, 70}.
	for (unsigned i = unsigned(skylineNodeIndex) + 1; i < skyLine.Size(); ++i)
	{
		assert(skyLine[i - 1].x <= skyLine[i].x);

		if (skyLine[i].x < skyLine[i - 1].x + skyLine[i - 1].width)
		{
			int shrink = skyLine[i - 1].x + skyLine[i - 1].width - skyLine[i].x;

			skyLine[i].x += shrink;
			skyLine[i].width -= shrink;

			// A segment wholly covered is removed, and the next one is then measured against the
			// new segment. The first one that keeps some width ends the work, as those after it
			// are untouched.
			if (skyLine[i].width <= 0)
			{
				skyLine.Delete(i);
				--i;
			}
			else
			{
				break;
			}
		}
		else
		{
			break;
		}
	}
	MergeSkylines();
}

// Joins neighbours of equal height, so that a wide flat stretch is seen as one segment. After a
// join i stays put, which lets a run of three or more collapse into one.
void SkylineBinPack::MergeSkylines()
{
	for (unsigned i = 0; i + 1 < skyLine.Size(); )
	{
		if (skyLine[i].y == skyLine[i + 1].y)
		{
			skyLine[i].width += skyLine[i + 1].width;
			skyLine.Delete(i + 1);
		}
		else
		{
			++i;
		}
	}
}

// Commits a position found by one of the searches. An index of -1 means nothing fitted; the zero
// rectangle returned then tells the caller so by its height.
Rect SkylineBinPack::PlaceAt(int bestIndex, const Rect &newNode, int width, int height)
{
	if (bestIndex == -1)
	{
		return Rect{ 0, 0, 0, 0 };
	}
	assert(disjointRects.Disjoint(newNode));
	AddSkylineLevel(bestIndex, newNode);
	usedArea += uint64_t(width) * uint64_t(height);
	disjointRects.Add(newNode);
	return newNode;
}

Rect SkylineBinPack::InsertBottomLeft(int width, int height)
{
	int bestHeight;
	int bestWidth;
	int bestIndex;
	Rect newNode = FindPositionForNewNodeBottomLeft(width, height, bestHeight, bestWidth, bestIndex);

	return PlaceAt(bestIndex, newNode, width, height);
}

Rect SkylineBinPack::FindPositionForNewNodeBottomLeft(int width, int height, int &bestHeight, int &bestWidth, int &bestIndex) const
{
	bestHeight = INT_MAX;
	bestIndex = -1;
	bestWidth = INT_MAX;
	Rect newNode = { 0, 0, 0, 0 };
	for (unsigned i = 0; i < skyLine.Size(); ++i)
	{
		int y;
		if (RectangleFits(int(i), width, height, y))
		{
			// The lowest top edge wins, then the narrower supporting segment, which saves wide
			// ones for wide rectangles. A full tie keeps the leftmost position.
			if (bestIndex == -1 || y + height < bestHeight || (y + height == bestHeight && skyLine[i].width < bestWidth))
			{
				bestHeight = y + height;
				bestIndex = int(i);
				bestWidth = skyLine[i].width;
				newNode = Rect{ skyLine[i].x, y, width, height };
				assert(disjointRects.Disjoint(newNode));
			}
		}
	}
	return newNode;
}

Rect SkylineBinPack::InsertMinWaste(int width, int height)
{
	int bestHeight;
	int bestWastedArea;
	int bestIndex;
	Rect newNode = FindPositionForNewNodeMinWaste(width, height, bestHeight, bestWastedArea, bestIndex);

	return PlaceAt(bestIndex, newNode, width, height);
}

// Works like the bottom-left search, but ranks by the area lost under the rectangle first and by
// its top edge second. bestIndex stays -1 when nothing fits.
Rect SkylineBinPack::FindPositionForNewNodeMinWaste(int width, int height, int &bestHeight, int &bestWastedArea, int &bestIndex) const
{
	bestHeight = INT_MAX;
	bestWastedArea = INT_MAX;
	bestIndex = -1;
	Rect newNode = { 0, 0, 0, 0 };
	for (unsigned i = 0; i < skyLine.Size(); ++i)
	{
		int y;
		int wastedArea;
		if (RectangleFits(int(i), width, height, y, wastedArea))
		{
			if (bestIndex == -1 || wastedArea < bestWastedArea || (wastedArea == bestWastedArea && y + height < bestHeight))
			{
				bestHeight = y + height;
				bestWastedArea = wastedArea;
				bestIndex = int(i);
				newNode = Rect{ skyLine[i].x, y, width, height };
				assert(disjointRects.Disjoint(newNode));
			}
		}
	}
	return newNode;
}

float SkylineBinPack::Occupancy() const
{
	// usedArea is a running total kept by the insertions, so no list of placements has to be
	// walked.
	uint64_t binArea = uint64_t(binWidth) * uint64_t(binHeight);
	return binArea == 0 ? 0.f : float(usedArea) / float(binArea);
}

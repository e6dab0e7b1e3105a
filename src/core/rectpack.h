// Two packers that place rectangles into a fixed bin without overlap: a guillotine packer that
// keeps a list of free rectangles and cuts the chosen one in two after each placement, and a
// skyline packer that keeps the filled outline as horizontal segments and can reuse the space left
// under it through a guillotine packer of its own (the waste map).
// Rectangles are never rotated, except by the guillotine packer's batch placement.
#ifndef __RECTPACK_H__
#define __RECTPACK_H__

#include <stdint.h>
#include "tarray.h"

struct RectSize
{
	int width;
	int height;
};

struct Rect
{
	int x;
	int y;
	int width;
	int height;
};

// Whether a fits into b, and whether it fills b exactly, upright or rotated.
bool Fits(const RectSize &a, const Rect &b);
bool FitsPerfectly(const RectSize &a, const Rect &b);

// A record of placed rectangles, kept to prove that no two placements overlap.
class DisjointRectCollection
{
public:
	TArray<Rect> rectangles;

	// Stores r when it overlaps nothing stored; an empty rectangle is accepted without storing.
	bool Add(const Rect &r);
	bool Del(const Rect &r);
	void Clear()
	{
		rectangles.Clear();
	}
	bool Disjoint(const Rect &r) const;
	static bool Disjoint(const Rect &a, const Rect &b);
};

class GuillotineBinPack
{
public:
	// How the free rectangle that receives a new one is chosen; lower scores win.
	enum FreeRectChoiceHeuristic
	{
		RectBestAreaFit,
		RectBestShortSideFit,
		RectBestLongSideFit,
		RectWorstAreaFit,
		RectWorstShortSideFit,
		RectWorstLongSideFit
	};

	// How the rest of the chosen free rectangle is cut in two.
	enum GuillotineSplitHeuristic
	{
		SplitShorterLeftoverAxis,
		SplitLongerLeftoverAxis,
		SplitMinimizeArea,
		SplitMaximizeArea,
		SplitShorterAxis,
		SplitLongerAxis
	};

	GuillotineBinPack();
	GuillotineBinPack(int width, int height);

	void Init(int width, int height);

	// Places one rectangle upright; a returned height of 0 means that it fits nowhere.
	Rect Insert(int width, int height, bool merge, FreeRectChoiceHeuristic rectChoice, GuillotineSplitHeuristic splitMethod);
	// Places as many of rects as fit, best pair first, removing each placed one from rects and
	// appending its placement to dst (which is emptied first).
	void Insert(TArray<RectSize> &rects, TArray<Rect> &dst, bool merge, FreeRectChoiceHeuristic rectChoice, GuillotineSplitHeuristic splitMethod);

	// Joins neighbouring free rectangles of equal width or height, one pass.
	void MergeFreeList();

	float Occupancy() const;

	TArray<Rect> &GetFreeRectangles()
	{
		return freeRectangles;
	}
	TArray<Rect> &GetUsedRectangles()
	{
		return placedRectangles;
	}
	void DelDisjoint(const Rect &r)
	{
		disjointRects.Del(r);
	}

private:
	int binWidth;
	int binHeight;

	TArray<Rect> placedRectangles;
	TArray<Rect> freeRectangles;
	DisjointRectCollection disjointRects;

	Rect FindPositionForNewNode(int width, int height, FreeRectChoiceHeuristic rectChoice, int *nodeIndex);
	static int ScoreByHeuristic(int width, int height, const Rect &freeRect, FreeRectChoiceHeuristic rectChoice);
	static int ScoreBestAreaFit(int width, int height, const Rect &freeRect);
	static int ScoreBestShortSideFit(int width, int height, const Rect &freeRect);
	static int ScoreBestLongSideFit(int width, int height, const Rect &freeRect);
	static int ScoreWorstAreaFit(int width, int height, const Rect &freeRect);
	static int ScoreWorstShortSideFit(int width, int height, const Rect &freeRect);
	static int ScoreWorstLongSideFit(int width, int height, const Rect &freeRect);

	void SplitFreeRectByHeuristic(const Rect &freeRect, const Rect &placedRect, GuillotineSplitHeuristic method);
	void SplitFreeRectAlongAxis(const Rect &freeRect, const Rect &placedRect, bool splitHorizontal);
	bool FreeRectsDisjoint() const;
};

class SkylineBinPack
{
public:
	SkylineBinPack();
	SkylineBinPack(int binWidth, int binHeight, bool useWasteMap);

	void Init(int binWidth, int binHeight, bool useWasteMap);

	// Places as many of rects as fit, least waste first, removing each placed one from rects and
	// appending its placement to dst (which is emptied first).
	void Insert(TArray<RectSize> &rects, TArray<Rect> &dst);
	// Places one rectangle: in the waste map when it fits there, else bottom-left on the skyline.
	// A returned height of 0 means that it fits nowhere.
	Rect Insert(int width, int height);

	// Gives an area back for later placements.
	void AddWaste(const Rect &rect);

	float Occupancy() const;

	struct SkylineNode
	{
		int x;
		int y;
		int width;
	};

	Rect InsertBottomLeft(int width, int height);
	Rect InsertMinWaste(int width, int height);

private:
	int binWidth;
	int binHeight;

	DisjointRectCollection disjointRects;

	TArray<SkylineNode> skyLine;

	uint64_t usedArea;

	bool keepWaste;
	GuillotineBinPack wasteBin;

	Rect FindPositionForNewNodeMinWaste(int width, int height, int &bestHeight, int &bestWastedArea, int &bestIndex) const;
	Rect FindPositionForNewNodeBottomLeft(int width, int height, int &bestHeight, int &bestWidth, int &bestIndex) const;

	bool RectangleFits(int skylineNodeIndex, int width, int height, int &y) const;
	bool RectangleFits(int skylineNodeIndex, int width, int height, int &y, int &wastedArea) const;
	int ComputeWastedArea(int skylineNodeIndex, int width, int height, int y) const;

	void AddWasteMapArea(int skylineNodeIndex, int width, int height, int y);
	void AddSkylineLevel(int skylineNodeIndex, const Rect &rect);
	void MergeSkylines();
	// Takes a position a search found at skyline node bestIndex and returns it; an empty
	// rectangle when the search found none (bestIndex -1).
	Rect PlaceAt(int bestIndex, const Rect &newNode, int width, int height);
};

#endif

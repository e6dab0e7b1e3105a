// The node builder's tree: the choice of partition lines with their scoring, the split of a set of
// segs along a partition, and the leaves.

#include <algorithm>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "nodebuild.h"
#include "nodebuild_sides.h"
#include "c_console.h"
#include "errorexits.h"
#include "r_defs.h"

namespace
{
	const int PROGRESS_STEP = 128;
	const int PROGRESS_MAX = 65536;

	void ClearBox(fixed_t bbox[4])
	{
		bbox[BOXTOP] = bbox[BOXRIGHT] = INT_MIN;
		bbox[BOXBOTTOM] = bbox[BOXLEFT] = INT_MAX;
	}

	void AddToBox(fixed_t bbox[4], fixed_t x, fixed_t y)
	{
		if (x < bbox[BOXLEFT]) bbox[BOXLEFT] = x;
		if (x > bbox[BOXRIGHT]) bbox[BOXRIGHT] = x;
		if (y < bbox[BOXBOTTOM]) bbox[BOXBOTTOM] = y;
		if (y > bbox[BOXTOP]) bbox[BOXTOP] = y;
	}
}

FNodeBuilder::FNodeBuilder(FLevel &level)
	: VertexMap(nullptr), OldVertexTable(nullptr), ForcedSeg(NO_INDEX), ForcedCompanion(NO_INDEX),
	  LevelData(level), MakeGLNodes(false), SegsPlaced(0), SegLimit(NO_INDEX)
{
}

FNodeBuilder::FNodeBuilder(FLevel &level, TArray<FPolyStart> &polyspots, TArray<FPolyStart> &anchors,
	bool makeGLNodes)
	: VertexMap(nullptr), OldVertexTable(nullptr), ForcedSeg(NO_INDEX), ForcedCompanion(NO_INDEX),
	  LevelData(level), MakeGLNodes(makeGLNodes), SegsPlaced(0), SegLimit(NO_INDEX)
{
	// A map that cannot be built ends the load with an error thrown from here, past the
	// destructor: what the constructor made is freed on the way out.
	try
	{
		VertexMap = new FVertexMap(*this, LevelData.MinX, LevelData.MinY, LevelData.MaxX, LevelData.MaxY);
		FindUsedVertices(LevelData.Vertices, LevelData.NumVertices);
		MakeSegsFromSides();
		SegLimit = unsigned(std::min<uint64_t>(uint64_t(SegPool.Size()) * SEG_GROWTH_LIMIT + SEG_FLOOR_LIMIT, NO_INDEX - 1));
		FindPolyContainers(polyspots, anchors);
		GroupSegPlanes();
		BuildTree();
		FreeWorkArrays();
	}
	catch (...)
	{
		delete VertexMap;
		delete[] OldVertexTable;
		throw;
	}
}

// Gives back what only the search needed before the level's new arrays are made next to the
// builder's, since the two together are the peak of a map's loading: the vertex lookup, the plane
// and loop lists, the split events and leaf sets, and the slack of the seg list.
void FNodeBuilder::FreeWorkArrays()
{
	delete VertexMap;
	VertexMap = nullptr;
	Events.Release();
	Sharers.Clear();
	Sharers.ShrinkToFit();
	PlaneSeen.Clear();
	PlaneSeen.ShrinkToFit();
	PlanesMarked.Clear();
	PlanesMarked.ShrinkToFit();
	PlaneList.Clear();
	PlaneList.ShrinkToFit();
	TouchedLoops.Clear();
	TouchedLoops.ShrinkToFit();
	CollinearLoops.Clear();
	CollinearLoops.ShrinkToFit();
	LeafSets.Clear();
	LeafSets.ShrinkToFit();
	SetSegs.Clear();
	SetSegs.ShrinkToFit();
	SegPool.ShrinkToFit();
	VertexPool.ShrinkToFit();
}

FNodeBuilder::~FNodeBuilder()
{
	delete VertexMap;
	delete[] OldVertexTable;
}

void FNodeBuilder::Clear()
{
	NodeList.Clear();
	SubsectorList.Clear();
	LeafSets.Clear();
	SegPool.Clear();
	VertexPool.Clear();
	SortedSegs.Clear();
	PlaneSeen.Clear();
	PlanesMarked.Clear();
	PlaneList.Clear();
	TouchedLoops.Clear();
	CollinearLoops.Clear();
	Events.DeleteAll();
	Sharers.Clear();
	LineVertices.Clear();
	SegsPlaced = 0;
	if (VertexMap == nullptr)
	{
		VertexMap = new FVertexMapSimple(*this);
	}
}

void FNodeBuilder::BuildMini(bool makeGLNodes)
{
	MakeGLNodes = makeGLNodes;
	GroupSegPlanesSimple();
	BuildTree();
}

void FNodeBuilder::BuildTree()
{
	fixed_t bbox[4];

	C_InitTicker("Building BSP", PROGRESS_MAX, true);
	ForcedSeg = ForcedCompanion = NO_INDEX;
	if (SegPool.Size() > 0)
	{
		CreateNode(0, SegPool.Size(), bbox);
		CreateSubsectorsForReal();
	}
	C_InitTicker(nullptr, 0, false);
}

// Chooses the partition of a set: the best scoring plane, retried on every seg and then allowed to
// cut polyobject containers, or one made up to separate two sectors or overlapping segs. False
// means the set is a leaf.
bool FNodeBuilder::FindPartition(DWORD set, unsigned count, FPrivNode &node, DWORD &chosen)
{
	GatherSet(set);
	int step = int(count / SPLIT_COST_DIVISOR);
	int found = SelectSplitter(set, node, chosen, step, true);
	if (found != 1 && step > 0)
	{
		found = SelectSplitter(set, node, chosen, 1, true);
	}
	if (found == -1)
	{
		found = SelectSplitter(set, node, chosen, step, false);
		if (found != 1 && step > 0)
		{
			found = SelectSplitter(set, node, chosen, 1, false);
		}
	}
	if (found == 1)
	{
		return true;
	}
	return CheckSubsector(set, node, chosen);
}

// Builds the subtree of a set and returns its child reference; bbox receives the subtree's box.
// The walk keeps its own stack, since a map can nest partitions deeper than the machine stack
// allows, but numbers nodes and leaves exactly as the plain recursion would: front subtree first,
// a node after both its children, so the root is the last node.
DWORD FNodeBuilder::CreateNode(DWORD set, unsigned count, fixed_t bbox[4])
{
	struct FFrame
	{
		FPrivNode node;
		DWORD sets[2];
		unsigned counts[2];
		int parent;		// frame index, -1 for the caller
		int side;		// which child of the parent this subtree is
		int next;		// the child to build next; 2 when both are done
	};
	TArray<FFrame> stack;
	DWORD result = 0;

	// Degenerate geometry must not nest partitions forever: along one path every partition is a
	// different plane, so a path longer than twice the number of planes can only come from
	// rounding at the very edge of the side tests. Such a set becomes a leaf.
	const unsigned maxDepth = PlaneList.Size() * 2 + 64;

	auto deliver = [&](int parent, int side, DWORD child, const fixed_t box[4])
	{
		if (parent < 0)
		{
			result = child;
			memcpy(bbox, box, sizeof(fixed_t) * 4);
		}
		else
		{
			stack[parent].node.intchildren[side] = child;
			memcpy(stack[parent].node.bbox[side], box, sizeof(fixed_t) * 4);
		}
	};
	auto start = [&](DWORD subset, unsigned subcount, int parent, int side)
	{
		FFrame frame;
		DWORD chosen = NO_INDEX;
		if (stack.Size() < maxDepth && FindPartition(subset, subcount, frame.node, chosen))
		{
			SplitSegs(subset, frame.node, chosen, frame.sets[0], frame.sets[1], frame.counts[0], frame.counts[1]);
			if (SegPool.Size() > SegLimit)
			{
				I_Error("Map is too complex: building its nodes made more than %u segs.\n", SegLimit);
			}
			frame.parent = parent;
			frame.side = side;
			frame.next = 0;
			stack.Push(frame);
		}
		else
		{
			fixed_t box[4];
			DWORD leaf = CreateSubsector(subset, box);
			deliver(parent, side, leaf | 0x80000000u, box);
		}
	};

	start(set, count, -1, 0);
	while (stack.Size() > 0)
	{
		unsigned top = stack.Size() - 1;
		FFrame &frame = stack[top];
		if (frame.next < 2)
		{
			int side = frame.next++;
			start(frame.sets[side], frame.counts[side], int(top), side);
			continue;
		}
		FPrivNode node = frame.node;
		int parent = frame.parent, side = frame.side;
		stack.Pop();

		fixed_t box[4];
		box[BOXTOP] = std::max(node.bbox[0][BOXTOP], node.bbox[1][BOXTOP]);
		box[BOXBOTTOM] = std::min(node.bbox[0][BOXBOTTOM], node.bbox[1][BOXBOTTOM]);
		box[BOXLEFT] = std::min(node.bbox[0][BOXLEFT], node.bbox[1][BOXLEFT]);
		box[BOXRIGHT] = std::max(node.bbox[0][BOXRIGHT], node.bbox[1][BOXRIGHT]);
		deliver(parent, side, NodeList.Push(node), box);
	}
	return result;
}

DWORD FNodeBuilder::CreateSubsector(DWORD set, fixed_t bbox[4])
{
	unsigned count = 0;

	ClearBox(bbox);
	for (DWORD i = set; i != NO_INDEX; i = SegPool[i].nextInSet)
	{
		const FPrivSeg &seg = SegPool[i];
		AddToBox(bbox, VertexPool[seg.v1].x, VertexPool[seg.v1].y);
		AddToBox(bbox, VertexPool[seg.v2].x, VertexPool[seg.v2].y);
		count++;
	}

	DWORD leaf = LeafSets.Push(set);

	unsigned before = SegsPlaced;
	SegsPlaced += count;
	if (before / PROGRESS_STEP != SegsPlaced / PROGRESS_STEP && SegPool.Size() > 0)
	{
		C_SetTicker(unsigned(uint64_t(SegsPlaced) * PROGRESS_MAX / SegPool.Size()), false);
	}
	return leaf;
}

void FNodeBuilder::CreateSubsectorsForReal()
{
	SortedSegs.Grow(SegPool.Size());
	for (unsigned leaf = 0; leaf < LeafSets.Size(); ++leaf)
	{
		FPrivSubsector sub;
		sub.firstline = SortedSegs.Size();
		for (DWORD i = LeafSets[leaf]; i != NO_INDEX; i = SegPool[i].nextInSet)
		{
			SortedSegs.Push(i);
		}
		sub.numlines = SortedSegs.Size() - sub.firstline;

		// A stable sort keeps segs of equal keys in set order, so the leaf comes out the same on
		// every machine.
		DWORD *first = &SortedSegs[sub.firstline];
		std::stable_sort(first, first + sub.numlines, [this](DWORD a, DWORD b) { return SortSegs(a, b); });
		SubsectorList.Push(sub);
	}
}

// Segs between two sectors first, then segs with one sector on both sides, then minisegs; the
// first two groups by line.
bool FNodeBuilder::SortSegs(DWORD a, DWORD b) const
{
	const FPrivSeg *x = &SegPool[a], *y = &SegPool[b];
	int xtype = x->lineIndex == -1 ? 2 : x->frontSector == x->backSector ? 1 : 0;
	int ytype = y->lineIndex == -1 ? 2 : y->frontSector == y->backSector ? 1 : 0;

	if (xtype != ytype)
	{
		return xtype < ytype;
	}
	if (xtype == 2)
	{
		return false;
	}
	return x->lineIndex < y->lineIndex;
}

// A set that cannot be partitioned may still hold segs of two sectors (an unclosed or overlapping
// sector), or, for GL leaves, two segs over each other. Then a partition along the odd seg is made
// up that sends it behind, so every leaf shows one sector.
bool FNodeBuilder::CheckSubsector(DWORD set, FPrivNode &node, DWORD &chosenSeg)
{
	sector_t *sec = nullptr;
	bool seen = false;

	for (DWORD seg = set; seg != NO_INDEX; seg = SegPool[seg].nextInSet)
	{
		const FPrivSeg &pseg = SegPool[seg];
		if (pseg.lineIndex == -1)
		{
			continue;
		}
		if (!seen)
		{
			sec = pseg.frontSector;
			seen = true;
		}
		else if (pseg.frontSector != sec)
		{
			chosenSeg = NO_INDEX;
			return ShoveSegBehind(set, node, seg, NO_INDEX);
		}
	}
	if (MakeGLNodes)
	{
		return CheckSubsectorOverlappingSegs(set, node, chosenSeg);
	}
	return false;
}

bool FNodeBuilder::CheckSubsectorOverlappingSegs(DWORD set, FPrivNode &node, DWORD &chosenSeg)
{
	for (DWORD seg1 = set; seg1 != NO_INDEX; seg1 = SegPool[seg1].nextInSet)
	{
		if (SegPool[seg1].lineIndex == -1)
		{
			continue;
		}
		for (DWORD seg2 = SegPool[seg1].nextInSet; seg2 != NO_INDEX; seg2 = SegPool[seg2].nextInSet)
		{
			if (SegPool[seg1].v1 == SegPool[seg2].v1 && SegPool[seg1].v2 == SegPool[seg2].v2)
			{
				DWORD moved = seg2, mate = seg1;
				if (SegPool[seg2].lineIndex == -1)
				{
					// The real seg goes behind; the miniseg stays in front as its mate.
					std::swap(moved, mate);
				}
				chosenSeg = NO_INDEX;
				return ShoveSegBehind(set, node, moved, mate);
			}
		}
	}
	return false;
}

bool FNodeBuilder::ShoveSegBehind(DWORD set, FPrivNode &node, DWORD seg, DWORD mate)
{
	SetNodeFromSeg(node, &SegPool[seg]);
	ForcedSeg = seg;
	ForcedCompanion = mate;
	if (!SegPool[seg].planeForward)
	{
		// The partition always runs the seg's own way.
		node.x += node.dx;
		node.y += node.dy;
		node.dx = -node.dx;
		node.dy = -node.dy;
	}
	return Heuristic(node, false) > 0;
}

int FNodeBuilder::SelectSplitter(DWORD set, FPrivNode &node, DWORD &chosenSeg, int step, bool keepLoops)
{
	int bestvalue = 0;
	DWORD bestseg = NO_INDEX;
	bool refused = false;
	int stepleft = 0;
	FPrivNode testnode;

	// Only the bits set by the last search are cleared, which keeps each search proportional to
	// the set, not to the level.
	for (unsigned i = 0; i < PlanesMarked.Size(); ++i)
	{
		PlaneSeen[PlanesMarked[i] >> 3] &= ~(1 << (PlanesMarked[i] & 7));
	}
	PlanesMarked.Clear();

	for (DWORD seg = set; seg != NO_INDEX; seg = SegPool[seg].nextInSet)
	{
		if (--stepleft > 0)
		{
			continue;
		}
		const FPrivSeg *pseg = &SegPool[seg];
		int plane = pseg->planeNumber;
		if (plane >= 0 && (PlaneSeen[plane >> 3] & (1 << (plane & 7))))
		{
			continue;
		}
		if (plane >= 0)
		{
			PlaneSeen[plane >> 3] |= 1 << (plane & 7);
			PlanesMarked.Push(plane);
		}
		stepleft = step;
		SetNodeFromSeg(testnode, pseg);

		int value = Heuristic(testnode, keepLoops);
		if (value > bestvalue)
		{
			bestvalue = value;
			bestseg = seg;
		}
		else if (value < 0)
		{
			refused = true;
		}
	}

	if (bestseg == NO_INDEX)
	{
		return refused ? -1 : 0;
	}
	chosenSeg = bestseg;
	SetNodeFromSeg(node, &SegPool[bestseg]);
	return 1;
}

void FNodeBuilder::GatherSet(DWORD set)
{
	SetSegs.Clear();
	for (DWORD i = set; i != NO_INDEX; i = SegPool[i].nextInSet)
	{
		const FPrivSeg &seg = SegPool[i];
		const FPrivVert &v1 = VertexPool[seg.v1], &v2 = VertexPool[seg.v2];
		FSetSeg entry = { double(v1.x), double(v1.y), double(v2.x), double(v2.y), i, seg.loopNumber,
			seg.lineIndex != -1, seg.frontSector == seg.backSector };
		SetSegs.Push(entry);
	}
}

// Scores a partition of the gathered set: higher is better, 0 or less is unusable. Segs left
// whole and balanced sides raise the score, cuts (most of all near a seg's end) lower it, and an
// axis-aligned partition earns a bonus. With keepLoops, a partition that would cut a polyobject
// container is refused.
int FNodeBuilder::Heuristic(FPrivNode &node, bool keepLoops)
{
	int score = 1000000;
	int segsInSet = 0;
	int counts[2] = { 0, 0 };
	int realSegs[2] = { 0, 0 };
	int specialSegs[2] = { 0, 0 };
	bool splitter = false;
	int sidev[2];

	TouchedLoops.Clear();
	CollinearLoops.Clear();

	const FSideTest part(node);
	const FSetSeg *end = SetSegs.Size() > 0 ? &SetSegs[0] + SetSegs.Size() : nullptr;
	for (const FSetSeg *test = SetSegs.Size() > 0 ? &SetSegs[0] : nullptr; test != end; ++test)
	{
		int side;

		if (test->seg == ForcedSeg)
		{
			side = 1;
		}
		else
		{
			side = ClassifyPoints(part, test->x1, test->y1, test->x2, test->y2, sidev);
		}

		if (side >= 0)
		{
			if (test->loopNumber && keepLoops && test->seg != ForcedSeg && (sidev[0] == 0 || sidev[1] == 0))
			{
				TArray<int> &loops = (sidev[0] == 0 && sidev[1] == 0) ? CollinearLoops : TouchedLoops;
				unsigned j;
				for (j = 0; j < loops.Size(); ++j)
				{
					if (loops[j] == test->loopNumber) break;
				}
				if (j == loops.Size())
				{
					loops.Push(test->loopNumber);
				}
			}
			counts[side]++;
			if (test->real)
			{
				realSegs[side]++;
				if (test->sameSector)
				{
					specialSegs[side]++;
				}
				// Segs left whole are worth more than minisegs left whole.
				score += 8;
			}
			else
			{
				score += 2;
			}
		}
		else
		{
			if (test->loopNumber)
			{
				if (keepLoops)
				{
					return -1;
				}
				splitter = true;
			}

			double frac = InterceptPoints(node, test->x1, test->y1, test->x2, test->y2);
			if (frac < 0.001 || frac > 0.999)
			{
				// A cut this close to an end would make a near-duplicate vertex.
				double x = test->x1, y = test->y1;
				x += frac * (test->x2 - x);
				y += frac * (test->y2 - y);
				if ((fabs(x - test->x1) < NEAR_END_DISTANCE && fabs(y - test->y1) < NEAR_END_DISTANCE) ||
					(fabs(x - test->x2) < NEAR_END_DISTANCE && fabs(y - test->y2) < NEAR_END_DISTANCE))
				{
					return -1;
				}
				if (frac > 0.999)
				{
					frac = 1 - frac;
				}
				int penalty = int(1 / frac);
				score = std::max(score - penalty, 1);
			}

			counts[0]++;
			counts[1]++;
			if (test->real)
			{
				realSegs[0]++;
				realSegs[1]++;
				if (test->sameSector)
				{
					specialSegs[0]++;
					specialSegs[1]++;
				}
			}
		}
		segsInSet++;
	}

	// The partition must divide the set, and each side must keep a real seg.
	if (counts[0] == 0 || counts[1] == 0)
	{
		return 0;
	}
	if (realSegs[0] == 0 || realSegs[1] == 0)
	{
		return -1;
	}
	// A side of nothing but lines with one sector on both sides makes a leaf of no sector.
	if (keepLoops && (specialSegs[0] == realSegs[0] || specialSegs[1] == realSegs[1]))
	{
		return -1;
	}
	// A loop the partition touches must lie along it, not be entered.
	for (unsigned i = 0; i < TouchedLoops.Size(); ++i)
	{
		unsigned j;
		for (j = 0; j < CollinearLoops.Size(); ++j)
		{
			if (TouchedLoops[i] == CollinearLoops[j]) break;
		}
		if (j == CollinearLoops.Size())
		{
			return -1;
		}
	}

	if (node.dx == 0 || node.dy == 0)
	{
		if (splitter)
		{
			score += segsInSet * 8;
		}
		else
		{
			score += segsInSet / 16;
		}
	}

	score += (counts[0] + counts[1]) - abs(counts[0] - counts[1]);
	return score;
}

void FNodeBuilder::SetNodeFromSeg(FPrivNode &node, const FPrivSeg *pseg) const
{
	if (pseg->planeNumber >= 0)
	{
		const FSimpleLine *pline = &PlaneList[pseg->planeNumber];
		node.x = pline->x;
		node.y = pline->y;
		node.dx = pline->dx;
		node.dy = pline->dy;
	}
	else
	{
		node.x = VertexPool[pseg->v1].x;
		node.y = VertexPool[pseg->v1].y;
		node.dx = VertexPool[pseg->v2].x - node.x;
		node.dy = VertexPool[pseg->v2].y - node.y;
	}
}

void FNodeBuilder::SplitSegs(DWORD set, FPrivNode &node, DWORD chosenSeg, DWORD &frontSet, DWORD &backSet,
	unsigned &frontCount, unsigned &backCount)
{
	unsigned _count0 = 0, _count1 = 0;
	frontSet = backSet = NO_INDEX;

	Events.DeleteAll();
	Sharers.Clear();

	while (set != NO_INDEX)
	{
		FPrivSeg *seg = &SegPool[set];
		DWORD next = seg->nextInSet;
		int sidev[2], side;
		bool hack;

		if (set == ForcedSeg)
		{
			ForcedSeg = NO_INDEX;
			side = 1;
			sidev[0] = sidev[1] = 0;
			hack = true;
		}
		else
		{
			side = ClassifyLine(node, &VertexPool[seg->v1], &VertexPool[seg->v2], sidev);
			hack = false;
		}

		switch (side)
		{
		case 0:
			seg->nextInSet = frontSet;
			frontSet = set;
			_count0++;
			break;

		case 1:
			seg->nextInSet = backSet;
			backSet = set;
			_count1++;
			break;

		default:
		{
			if (seg->loopNumber)
			{
				Printf("   Split seg %u (%d,%d)-(%d,%d) of sector %td in loop %d\n",
					set,
					VertexPool[seg->v1].x >> 16, VertexPool[seg->v1].y >> 16,
					VertexPool[seg->v2].x >> 16, VertexPool[seg->v2].y >> 16,
					seg->frontSector != nullptr ? ptrdiff_t(seg->frontSector->sectornum) : ptrdiff_t(-1),
					seg->loopNumber);
			}

			double frac = InterceptVector(node, *seg, VertexPool);
			const FPrivVert &v1 = VertexPool[seg->v1], &v2 = VertexPool[seg->v2];
			FPrivVert newvert;
			newvert.x = fixed_t(int64_t(v1.x) + int64_t(frac * (double(v2.x) - double(v1.x))));
			newvert.y = fixed_t(int64_t(v1.y) + int64_t(frac * (double(v2.y) - double(v1.y))));
			int vertnum = VertexMap->SelectVertexClose(newvert);

			seg = &SegPool[set];
			if (vertnum == seg->v1 || vertnum == seg->v2)
			{
				Printf("SelectVertexClose selected endpoint of seg %u\n", set);
			}

			DWORD seg2 = SplitSeg(set, vertnum, sidev[0]);

			SegPool[seg2].nextInSet = frontSet;
			frontSet = seg2;
			SegPool[set].nextInSet = backSet;
			backSet = set;
			_count0++;
			_count1++;

			// The seg on the other side of the line is cut at the same vertex. Its new piece stays
			// in the partner's own set, right after it: that set may be another one, or the
			// partner has yet to be classified.
			DWORD partner = SegPool[set].partner;
			if (partner != NO_INDEX)
			{
				DWORD partner2 = SplitSeg(partner, vertnum, sidev[1]);
				SegPool[partner2].nextInSet = SegPool[partner].nextInSet;
				SegPool[partner].nextInSet = partner2;
				SegPool[partner2].partner = seg2;
				SegPool[seg2].partner = partner2;
			}

			if (MakeGLNodes)
			{
				AddIntersection(node, vertnum);
			}
			break;
		}
		}

		if (side >= 0 && MakeGLNodes)
		{
			if (sidev[0] == 0)
			{
				double dist1 = AddIntersection(node, SegPool[set].v1);
				if (sidev[1] == 0)
				{
					double dist2 = AddIntersection(node, SegPool[set].v2);
					FSplitSharer share = { dist1, set, dist2 > dist1 };
					Sharers.Push(share);
				}
			}
			else if (sidev[1] == 0)
			{
				AddIntersection(node, SegPool[set].v2);
			}
		}

		if (hack && MakeGLNodes)
		{
			// Close both leaves along the seg sent behind: a miniseg back from its end to its start,
			// and in front either a new miniseg or the seg that lies over it.
			DWORD newback = AddMiniseg(SegPool[set].v2, SegPool[set].v1, NO_INDEX, set, chosenSeg);
			DWORD newfront;
			if (ForcedCompanion == NO_INDEX)
			{
				newfront = AddMiniseg(SegPool[set].v1, SegPool[set].v2, newback, set, chosenSeg);
				SegPool[newfront].nextInSet = frontSet;
				frontSet = newfront;
			}
			else
			{
				newfront = ForcedCompanion;
				// The companion trades its old partner for the back miniseg; the old one is left
				// without, so that partners stay mutual and a later cut of it leaves the companion
				// whole.
				DWORD oldpartner = SegPool[ForcedCompanion].partner;
				if (oldpartner != NO_INDEX && SegPool[oldpartner].partner == ForcedCompanion)
				{
					SegPool[oldpartner].partner = NO_INDEX;
				}
				SegPool[newback].partner = ForcedCompanion;
				SegPool[ForcedCompanion].partner = newback;
			}
			sector_t *sec = SegPool[set].frontSector;
			SegPool[newback].frontSector = SegPool[newback].backSector = sec;
			// A real seg lying over the forced one keeps its own sectors.
			if (SegPool[newfront].lineIndex == -1)
			{
				SegPool[newfront].frontSector = SegPool[newfront].backSector = sec;
			}
			SegPool[newback].nextInSet = backSet;
			backSet = newback;
		}
		set = next;
	}
	FixSplitSharers(node);
	if (MakeGLNodes)
	{
		AddMinisegs(node, chosenSeg, frontSet, backSet);
	}
	frontCount = _count0;
	backCount = _count1;
}

DWORD FNodeBuilder::SplitSeg(DWORD segnum, int cutVertex, int v1Side)
{
	FPrivSeg newseg = SegPool[segnum];
	DWORD newnum = SegPool.Size();

	if (v1Side > 0)
	{
		// The start lies behind: the new seg takes the part from the cut to the end.
		newseg.v1 = cutVertex;
		FPrivSeg &seg = SegPool[segnum];
		RemoveSegFromVert2(segnum, seg.v2);
		seg.v2 = cutVertex;

		newseg.nextFromStart = VertexPool[cutVertex].segsFrom;
		VertexPool[cutVertex].segsFrom = newnum;
		newseg.nextToEnd = VertexPool[newseg.v2].segsTo;
		VertexPool[newseg.v2].segsTo = newnum;

		seg.nextToEnd = VertexPool[cutVertex].segsTo;
		VertexPool[cutVertex].segsTo = segnum;
	}
	else
	{
		// The new seg takes the part from the start to the cut.
		newseg.v2 = cutVertex;
		FPrivSeg &seg = SegPool[segnum];
		RemoveSegFromVert1(segnum, seg.v1);
		seg.v1 = cutVertex;

		newseg.nextFromStart = VertexPool[newseg.v1].segsFrom;
		VertexPool[newseg.v1].segsFrom = newnum;
		newseg.nextToEnd = VertexPool[cutVertex].segsTo;
		VertexPool[cutVertex].segsTo = newnum;

		seg.nextFromStart = VertexPool[cutVertex].segsFrom;
		VertexPool[cutVertex].segsFrom = segnum;
	}
	SegPool.Push(newseg);
	return newnum;
}

void FNodeBuilder::RemoveSegFromVert1(DWORD segnum, int vertnum)
{
	FPrivVert &v = VertexPool[vertnum];
	if (v.segsFrom == segnum)
	{
		v.segsFrom = SegPool[segnum].nextFromStart;
		return;
	}
	for (DWORD prev = v.segsFrom; prev != NO_INDEX; prev = SegPool[prev].nextFromStart)
	{
		if (SegPool[prev].nextFromStart == segnum)
		{
			SegPool[prev].nextFromStart = SegPool[segnum].nextFromStart;
			return;
		}
	}
}

void FNodeBuilder::RemoveSegFromVert2(DWORD segnum, int vertnum)
{
	FPrivVert &v = VertexPool[vertnum];
	if (v.segsTo == segnum)
	{
		v.segsTo = SegPool[segnum].nextToEnd;
		return;
	}
	for (DWORD prev = v.segsTo; prev != NO_INDEX; prev = SegPool[prev].nextToEnd)
	{
		if (SegPool[prev].nextToEnd == segnum)
		{
			SegPool[prev].nextToEnd = SegPool[segnum].nextToEnd;
			return;
		}
	}
}

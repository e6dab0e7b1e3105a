// The node builder's input: builder vertices and their lookups, segs from the level's lines or from
// ready-made segs and polyobject pieces, planes of collinear segs, and the sector loops around
// polyobjects that partitions should not cut.

#include <algorithm>
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "nodebuild.h"
#include "m_fixed.h"
#include "po_man.h"
#include "r_defs.h"
#include "basictypes.h"
#include "errorexits.h"
#include "m_bbox.h"
#include "printing.h"
#include "tarray.h"

namespace
{
	// GroupSegPlanes folds angles below 2^31 before shifting, so a bucket number is at most (2^31
	// - 1) >> 19 = 4095. The shift and the bucket count must change together, or the number runs
	// past the bucket array.
	const int PLANE_BUCKET_SHIFT = 19;		// 4096 buckets of folded angles
	const int PLANE_BUCKETS = 1 << 12;

	// Line specials GetPolyExtents looks for; args[0] of such a line holds the polyobject's
	// number.
	enum
	{
		Polyobj_StartLine = 1,
		Polyobj_ExplicitLine = 5,
	};
}

// Without vertices the bounds keep whatever they held. Seeding both ends from the first vertex is
// what permits the else in the loop: a value below the minimum can't also be above the maximum.
void FNodeBuilder::FLevel::FindMapBounds()
{
	if (NumVertices <= 0)
	{
		return;
	}
	fixed_t minx = Vertices[0].x, maxx = minx;
	fixed_t miny = Vertices[0].y, maxy = miny;

	for (int i = 1; i < NumVertices; ++i)
	{
		if (Vertices[i].x < minx) minx = Vertices[i].x;
		else if (Vertices[i].x > maxx) maxx = Vertices[i].x;
		if (Vertices[i].y < miny) miny = Vertices[i].y;
		else if (Vertices[i].y > maxy) maxy = Vertices[i].y;
	}
	MinX = minx;
	MinY = miny;
	MaxX = maxx;
	MaxY = maxy;
}

// Angle of the vector (x, y) as a 32-bit fraction of a full turn, counterclockwise from east. For
// (0, 1), atan2 gives pi/2, scaled to 2^29 and doubled to 0x40000000, a quarter turn. Negative
// angles wrap into the upper half: (0, -1) gives 0xC0000000. The doubling leaves the lowest bit
// clear, which MarkLoop's start value relies on.
angle_t FNodeBuilder::PointToAngle(fixed_t x, fixed_t y)
{
	const double rad2bam = double(1 << 30) / M_PI;
	double ang = atan2(double(y), double(x));
	// Truncated to a signed half-turn scale first, then doubled: a full turn is 2^32.
	return angle_t(int32_t(ang * rad2bam)) << 1;
}

// Hands the table made by FindUsedVertices to the caller, who must release it with delete[]. The
// member is cleared, so a second call returns null.
int *FNodeBuilder::GetOldVertexTable()
{
	int *table = OldVertexTable;
	OldVertexTable = nullptr;
	return table;
}

// Makes builder vertices for just those map vertices that lines use. The table maps an old index
// to a builder vertex, -1 where no line refers to it; old vertices at the same position share one
// builder vertex. Must run before MakeSegsFromSides, since CreateSeg reads LineVertices.
void FNodeBuilder::FindUsedVertices(vertex_t *oldverts, int max)
{
	int *map = new int[max > 0 ? max : 1];
	for (int i = 0; i < max; ++i)
	{
		map[i] = -1;
	}

	LineVertices.Resize(unsigned(LevelData.NumLines > 0 ? LevelData.NumLines : 0) * 2);
	for (int i = 0; i < LevelData.NumLines; ++i)
	{
		vertex_t *ends[2] = { LevelData.Lines[i].v1, LevelData.Lines[i].v2 };
		for (int j = 0; j < 2; ++j)
		{
			// The index comes from pointer arithmetic on level data, so it is range-checked before
			// it is used on map or oldverts.
			ptrdiff_t v = ends[j] - oldverts;
			if (v < 0 || v >= max)
			{
				I_Error("Line %d refers to a vertex outside the map.\n", i);
			}
			if (map[v] == -1)
			{
				FPrivVert newvert;
				newvert.x = oldverts[v].x;
				newvert.y = oldverts[v].y;
				map[v] = VertexMap->SelectVertexExact(newvert);
			}
			LineVertices[i * 2 + j] = map[v];
		}
	}
	OldVertexTable = map;
}

// One seg per existing side. The two segs of a two-sided line name each other as partners; a line
// with just a back side still gets its seg, with partner left at NO_INDEX.
void FNodeBuilder::MakeSegsFromSides()
{
	if (LevelData.NumLines <= 0)
	{
		I_Error("Map is empty.\n");
	}

	for (int i = 0; i < LevelData.NumLines; ++i)
	{
		DWORD front = NO_INDEX;
		if (LevelData.Lines[i].sidedef[0] != nullptr)
		{
			front = CreateSeg(i, 0);
		}
		else
		{
			Printf("Linedef %d does not have a front side.\n", i);
		}
		if (LevelData.Lines[i].sidedef[1] != nullptr)
		{
			DWORD back = CreateSeg(i, 1);
			if (front != NO_INDEX)
			{
				SegPool[front].partner = back;
				SegPool[back].partner = front;
			}
		}
	}
	// Lines without sides make no segs: no leaf could be built, and the level would have none
	// for its things to stand in.
	if (SegPool.Size() == 0)
	{
		I_Error("Map is empty.\n");
	}
}

// Pushes the seg onto the heads of two linked lists, the segs starting at v1 and those ending at
// v2, so the newest seg comes first. MarkLoop and GetPolyExtents walk the segsFrom lists; a seg
// left unlinked would be invisible to them.
void FNodeBuilder::LinkSegToVertices(DWORD segnum)
{
	FPrivSeg &seg = SegPool[segnum];
	seg.nextFromStart = VertexPool[seg.v1].segsFrom;
	VertexPool[seg.v1].segsFrom = segnum;
	seg.nextToEnd = VertexPool[seg.v2].segsTo;
	VertexPool[seg.v2].segsTo = segnum;
}

// Sets the fields that later passes fill in. Vertices, sectors, lineIndex and sideIndex are not
// touched, so each creator must set them before the push. Loop number 0 means unmarked, hence
// FindPolyContainers counts from 1.
static void InitSeg(FNodeBuilder::FPrivSeg &seg)
{
	seg.nextInSet = FNodeBuilder::NO_INDEX;
	seg.loopNumber = 0;
	seg.partner = FNodeBuilder::NO_INDEX;
	seg.planeNumber = -1;
	seg.planeForward = false;
	seg.nextFromStart = seg.nextToEnd = FNodeBuilder::NO_INDEX;
}

DWORD FNodeBuilder::CreateSeg(int linenum, int sidenum)
{
	line_t *line = &LevelData.Lines[linenum];
	FPrivSeg seg;

	InitSeg(seg);
	if (sidenum == 0)
	{
		seg.frontSector = line->frontsector;
		seg.backSector = line->backsector;
		seg.v1 = LineVertices[linenum * 2];
		seg.v2 = LineVertices[linenum * 2 + 1];
	}
	else
	{
		// The back seg runs the line in reverse with the sectors swapped, so a seg's frontSector
		// is the one its own side faces.
		seg.frontSector = line->backsector;
		seg.backSector = line->frontsector;
		seg.v1 = LineVertices[linenum * 2 + 1];
		seg.v2 = LineVertices[linenum * 2];
	}
	seg.lineIndex = linenum;
	seg.sideIndex = line->sidedef[sidenum] != nullptr ? DWORD(line->sidedef[sidenum] - LevelData.Sides) : NO_INDEX;

	DWORD segnum = SegPool.Push(seg);
	LinkSegToVertices(segnum);
	return segnum;
}

// Takes ready-made segs, merging ends that coincide exactly. Partners are not linked here, so they
// stay NO_INDEX.
void FNodeBuilder::AddSegs(seg_t *segs, int numsegs)
{
	assert(numsegs > 0);

	for (int i = 0; i < numsegs; ++i)
	{
		FPrivSeg seg;
		FPrivVert vert;

		InitSeg(seg);
		seg.frontSector = segs[i].frontsector;
		seg.backSector = segs[i].backsector;
		vert.x = segs[i].v1->x;
		vert.y = segs[i].v1->y;
		seg.v1 = VertexMap->SelectVertexExact(vert);
		vert.x = segs[i].v2->x;
		vert.y = segs[i].v2->y;
		seg.v2 = VertexMap->SelectVertexExact(vert);
		// A miniseg of the subsector still counts as a real seg here, so that a side of nothing
		// but minisegs stays acceptable; it has no side, so it is written without a line.
		seg.lineIndex = segs[i].linedef != nullptr ? int(segs[i].linedef - LevelData.Lines) : INT_MAX;
		seg.sideIndex = segs[i].sidedef != nullptr ? DWORD(segs[i].sidedef - LevelData.Sides) : NO_INDEX;

		DWORD segnum = SegPool.Push(seg);
		LinkSegToVertices(segnum);
	}
}

// Adds polyobject pieces, with ends taken from the piece's own points and not from its line's
// vertices, so a piece may cover part of a line.
void FNodeBuilder::AddPolySegs(FPolySeg *segs, int numsegs)
{
	assert(numsegs > 0);

	for (int i = 0; i < numsegs; ++i)
	{
		FPrivSeg seg;
		FPrivVert vert;
		side_t *side = segs[i].wall;
		assert(side != NULL);
		line_t *line = side->linedef;

		InitSeg(seg);
		seg.frontSector = side->sector;
		// A side may be either side of its line, so the back sector is whichever of the line's two
		// sectors the side doesn't face.
		seg.backSector = line->frontsector == side->sector ? line->backsector : line->frontsector;
		vert.x = segs[i].pointA.x;
		vert.y = segs[i].pointA.y;
		seg.v1 = VertexMap->SelectVertexExact(vert);
		vert.x = segs[i].pointB.x;
		vert.y = segs[i].pointB.y;
		seg.v2 = VertexMap->SelectVertexExact(vert);
		seg.lineIndex = int(line - LevelData.Lines);
		seg.sideIndex = DWORD(side - LevelData.Sides);

		DWORD segnum = SegPool.Push(seg);
		LinkSegToVertices(segnum);
	}
}

// Groups collinear segs into planes, so each infinite line is scored once per partition search.
// Opposite directions fold into one bucket; only the first seg of a plane enters a bucket.
void FNodeBuilder::GroupSegPlanes()
{
	// Heads of the bucket chains; bucketNext holds the links, kept apart from nextInSet, which
	// strings all segs into the initial set.
	TArray<DWORD> buckets;
	buckets.Resize(PLANE_BUCKETS);
	for (int i = 0; i < PLANE_BUCKETS; ++i)
	{
		buckets[i] = NO_INDEX;
	}

	unsigned count = SegPool.Size();
	// The next seg in the same bucket, for the first seg of each plane.
	TArray<DWORD> bucketNext;
	bucketNext.Resize(count);
	for (unsigned i = 0; i < count; ++i)
	{
		SegPool[i].nextInSet = i + 1 < count ? i + 1 : NO_INDEX;
		bucketNext[i] = NO_INDEX;
	}

	int planenum = 0;
	for (unsigned i = 0; i < count; ++i)
	{
		FPrivSeg *seg = &SegPool[i];
		const FPrivVert &v1 = VertexPool[seg->v1], &v2 = VertexPool[seg->v2];
		fixed_t dx = v2.x - v1.x, dy = v2.y - v1.y;
		angle_t ang = PointToAngle(dx, dy);

		// Adding half a turn wraps past 2^32, which subtracts it: west, 0x80000000, becomes 0 and
		// shares east's bucket.
		if (ang >= 1u << 31)
		{
			ang += 1u << 31;
		}
		int bucket = ang >> PLANE_BUCKET_SHIFT;

		DWORD check;
		for (check = buckets[bucket]; check != NO_INDEX; check = bucketNext[check])
		{
			const FPrivSeg *c = &SegPool[check];
			const FPrivVert &c1 = VertexPool[c->v1], &c2 = VertexPool[c->v2];
			fixed_t cdx = c2.x - c1.x, cdy = c2.y - c1.y;
			// A shared bucket means just a similar direction, and parallel lines land there too.
			// Both ends must lie on the candidate's line to join its plane.
			if (PointOnSide(v1.x, v1.y, c1.x, c1.y, cdx, cdy) == 0 &&
				PointOnSide(v2.x, v2.y, c1.x, c1.y, cdx, cdy) == 0)
			{
				break;
			}
		}

		if (check != NO_INDEX)
		{
			seg->planeNumber = SegPool[check].planeNumber;
			const FSimpleLine &line = PlaneList[seg->planeNumber];
			// Compares directions along x, or along y for a vertical plane where x can't tell.
			// With line.dx = 64, a seg running from x 100 to x 50 is not forward.
			if (line.dx != 0)
			{
				seg->planeForward = (line.dx > 0 && v2.x > v1.x) || (line.dx < 0 && v2.x < v1.x);
			}
			else
			{
				seg->planeForward = (line.dy > 0 && v2.y > v1.y) || (line.dy < 0 && v2.y < v1.y);
			}
		}
		else
		{
			bucketNext[i] = buckets[bucket];
			buckets[bucket] = i;
			// The number doubles as the index of the PlaneList entry pushed below, so the list
			// must be empty when grouping starts.
			seg->planeNumber = planenum++;
			seg->planeForward = true;

			FSimpleLine pline = { v1.x, v1.y, dx, dy };
			PlaneList.Push(pline);
		}
	}

	// One bit per plane, rounded up to whole bytes: 9 planes take 2. Taking the address of element
	// 0 needs at least one plane, so the pool must hold a seg by now.
	PlaneSeen.Resize((planenum + 7) / 8);
	memset(&PlaneSeen[0], 0, PlaneSeen.Size());
	PlanesMarked.Clear();
}

// Mini builds are small: every seg gets a plane of its own.
void FNodeBuilder::GroupSegPlanesSimple()
{
	unsigned count = SegPool.Size();
	PlaneList.Resize(count);
	for (unsigned i = 0; i < count; ++i)
	{
		FPrivSeg *seg = &SegPool[i];
		const FPrivVert &v1 = VertexPool[seg->v1], &v2 = VertexPool[seg->v2];

		seg->nextInSet = i + 1 < count ? i + 1 : NO_INDEX;
		// Seg and plane numbers coincide here, so collinear segs are scored separately, but no
		// bucket search is needed.
		seg->planeNumber = i;
		seg->planeForward = true;
		PlaneList[i].x = v1.x;
		PlaneList[i].y = v1.y;
		PlaneList[i].dx = v2.x - v1.x;
		PlaneList[i].dy = v2.y - v1.y;
	}
	PlaneSeen.Resize((count + 7) / 8);
	if (PlaneSeen.Size() > 0)
	{
		memset(&PlaneSeen[0], 0, PlaneSeen.Size());
	}
	PlanesMarked.Clear();
}

// Marks the sector loop around each polyobject's start: the nearest seg to the right of the spot
// on a horizontal line through the polyobject's centre, moved to where the polyobject starts.
void FNodeBuilder::FindPolyContainers(TArray<FPolyStart> &spots, TArray<FPolyStart> &anchors)
{
	// The next free loop number; MarkLoop returns it raised by one when it has used it.
	int loop = 1;

	for (unsigned i = 0; i < spots.Size(); ++i)
	{
		const FPolyStart *spot = &spots[i];
		fixed_t bbox[4];

		if (!GetPolyExtents(spot->polynum, bbox))
		{
			continue;
		}
		// Both the outline and an anchor are needed to move the centre; a polyobject lacking
		// either is skipped.
		const FPolyStart *anchor = nullptr;
		for (unsigned j = 0; j < anchors.Size(); ++j)
		{
			if (anchors[j].polynum == spot->polynum)
			{
				anchor = &anchors[j];
				break;
			}
		}
		if (anchor == nullptr)
		{
			continue;
		}

		// Left plus half the width, since the sum of two large coordinates of the same sign could
		// overflow.
		fixed_t midx = bbox[BOXLEFT] + (bbox[BOXRIGHT] - bbox[BOXLEFT]) / 2;
		fixed_t midy = bbox[BOXBOTTOM] + (bbox[BOXTOP] - bbox[BOXBOTTOM]) / 2;
		// Shifts the centre by the offset from anchor to spot: centre 100, anchor 90 and spot 500
		// give 510.
		fixed_t centerx = midx - anchor->x + spot->x;
		fixed_t centery = midy - anchor->y + spot->y;

		fixed_t closestdist = FIXED_MAX;
		DWORD closestseg = NO_INDEX;

		for (unsigned j = 0; j < SegPool.Size(); ++j)
		{
			const FPrivSeg *seg = &SegPool[j];
			const FPrivVert &v1 = VertexPool[seg->v1], &v2 = VertexPool[seg->v2];
			fixed_t dy = v2.y - v1.y;

			// A horizontal seg has no single crossing with the row, and its dy of 0 would be the
			// divisor below.
			if (dy == 0)
			{
				continue;
			}
			if ((v1.y < centery && v2.y < centery) || (v1.y > centery && v2.y > centery))
			{
				continue;
			}
			fixed_t dx = v2.x - v1.x;
			if (PointOnSide(centerx, centery, v1.x, v1.y, dx, dy) <= 0)
			{
				// t is the crossing's fraction along the seg, with 1 << 30 as the whole. With
				// centery - v1.y = 32, dy = 128 and dx = 64, t is 1 << 28, a quarter, and sx is
				// v1.x + 16.
				fixed_t t = DivScale30(centery - v1.y, dy);
				fixed_t sx = v1.x + MulScale30(dx, t);
				fixed_t dist = sx - spot->x;

				// Negative distances lie left of the spot. At equal distances the seg with the
				// lowest index stays.
				if (dist < closestdist && dist >= 0)
				{
					closestdist = dist;
					closestseg = j;
				}
			}
		}
		if (closestseg != NO_INDEX)
		{
			loop = MarkLoop(closestseg, loop);
		}
	}
}

// Walks from seg to seg around frontSector, numbering each. Every step marks an unmarked seg, so
// the walk ends at a marked seg or a dead end, even if the outline never closes. Returns the next
// free number, or loopnum unchanged if the loop already had one.
int FNodeBuilder::MarkLoop(DWORD firstseg, int loopnum)
{
	if (SegPool[firstseg].loopNumber != 0)
	{
		// Already marked by another polyobject in the same loop.
		return loopnum;
	}

	sector_t *sec = SegPool[firstseg].frontSector;
	DWORD seg = firstseg;
	do
	{
		FPrivSeg *s1 = &SegPool[seg];
		s1->loopNumber = loopnum;

		const FPrivVert &a = VertexPool[s1->v1], &b = VertexPool[s1->v2];
		angle_t angle1 = PointToAngle(b.x - a.x, b.y - a.y);
		// Differences of PointToAngle results are even, at most 0xFFFFFFFE, so any candidate beats
		// this start value.
		angle_t bestang = 0xFFFFFFFFu;
		DWORD bestseg = NO_INDEX;

		for (DWORD j = VertexPool[s1->v2].segsFrom; j != NO_INDEX; j = SegPool[j].nextFromStart)
		{
			const FPrivSeg *s2 = &SegPool[j];
			if (s2->frontSector == sec)
			{
				const FPrivVert &c = VertexPool[s2->v1], &d = VertexPool[s2->v2];
				// Measured backwards, from the candidate's end to its start. After a seg heading
				// east, a right turn south gives a quarter turn, straight on a half, a left turn
				// north three quarters. The smallest difference is thus the sharpest right turn; 0
				// would double straight back and is refused.
				angle_t angle2 = PointToAngle(c.x - d.x, c.y - d.y);
				angle_t angdiff = angle2 - angle1;
				if (angdiff != 0 && angdiff < bestang)
				{
					bestang = angdiff;
					bestseg = j;
				}
			}
		}
		seg = bestseg;
	} while (seg != NO_INDEX && SegPool[seg].loopNumber == 0);

	return loopnum + 1;
}

// Finds the box of a polyobject's segs: from the outline behind its start line if there is one,
// otherwise from all its explicit lines. On false the box is still inside out and must not be
// used.
bool FNodeBuilder::GetPolyExtents(int polynum, fixed_t bbox[4])
{
	unsigned count = SegPool.Size();
	unsigned i;

	bbox[BOXLEFT] = bbox[BOXBOTTOM] = FIXED_MAX;
	bbox[BOXRIGHT] = bbox[BOXTOP] = FIXED_MIN;

	for (i = 0; i < count; ++i)
	{
		int line = SegPool[i].lineIndex;
		// The upper limit also rejects the INT_MAX that AddSegs stores for segs without a line.
		if (line >= 0 && line < LevelData.NumLines &&
			LevelData.Lines[line].special == Polyobj_StartLine && LevelData.Lines[line].args[0] == polynum)
		{
			break;
		}
	}

	if (i < count)
	{
		// Follow the outline from the start line until it closes, or for at most as many steps as
		// there are segs when it does not.
		const FPrivSeg *seg = &SegPool[i];
		fixed_t startx = VertexPool[seg->v1].x, starty = VertexPool[seg->v1].y;
		unsigned steps = 0;
		DWORD next;
		int vert;

		do
		{
			AddSegToBBox(bbox, seg);
			vert = seg->v2;
			// Takes the head of the list, the seg added last at this vertex, without comparing
			// others.
			next = VertexPool[vert].segsFrom;
			steps++;
			if (next != NO_INDEX)
			{
				seg = &SegPool[next];
			}
		} while (next != NO_INDEX && (VertexPool[vert].x != startx || VertexPool[vert].y != starty) && steps < count);
		return true;
	}

	bool found = false;
	for (i = 0; i < count; ++i)
	{
		int line = SegPool[i].lineIndex;
		if (line >= 0 && line < LevelData.NumLines &&
			LevelData.Lines[line].special == Polyobj_ExplicitLine && LevelData.Lines[line].args[0] == polynum)
		{
			AddSegToBBox(bbox, &SegPool[i]);
			found = true;
		}
	}
	return found;
}

// No else between the tests: in the inside-out box GetPolyExtents starts with, the first vertex
// must set both the left and the right side.
void FNodeBuilder::AddSegToBBox(fixed_t bbox[4], const FPrivSeg *seg)
{
	const FPrivVert *v1 = &VertexPool[seg->v1];
	const FPrivVert *v2 = &VertexPool[seg->v2];

	if (v1->x < bbox[BOXLEFT]) bbox[BOXLEFT] = v1->x;
	if (v1->x > bbox[BOXRIGHT]) bbox[BOXRIGHT] = v1->x;
	if (v1->y < bbox[BOXBOTTOM]) bbox[BOXBOTTOM] = v1->y;
	if (v1->y > bbox[BOXTOP]) bbox[BOXTOP] = v1->y;

	if (v2->x < bbox[BOXLEFT]) bbox[BOXLEFT] = v2->x;
	if (v2->x > bbox[BOXRIGHT]) bbox[BOXRIGHT] = v2->x;
	if (v2->y < bbox[BOXBOTTOM]) bbox[BOXBOTTOM] = v2->y;
	if (v2->y > bbox[BOXTOP]) bbox[BOXTOP] = v2->y;
}

//==========================================================================
//
// Vertex lookups
//
//==========================================================================

FNodeBuilder::FVertexMap::FVertexMap(FNodeBuilder &builder, fixed_t minx, fixed_t miny, fixed_t maxx, fixed_t maxy)
	: MyBuilder(builder)
{
	MinX = minx;
	MinY = miny;
	// Doubles, because the span may exceed 32 bits. The result is span / CELL_SIZE + 1, rounded
	// down: a span of exactly CELL_SIZE needs 2 cells, as its last point falls in the second.
	// GetBlock shifts by CELL_SHIFT, so CELL_SIZE must equal 1 << CELL_SHIFT.
	CellsAcross = int((double(maxx) - double(minx) + 1 + CELL_SIZE - 1) / CELL_SIZE);
	CellsDown = int((double(maxy) - double(miny) + 1 + CELL_SIZE - 1) / CELL_SIZE);
	if (CellsAcross < 1) CellsAcross = 1;
	if (CellsDown < 1) CellsDown = 1;
	// The grid may reach past the largest coordinate; the bounds stay inside the 32-bit range.
	int64_t mx = int64_t(MinX) + int64_t(CellsAcross) * CELL_SIZE - 1;
	int64_t my = int64_t(MinY) + int64_t(CellsDown) * CELL_SIZE - 1;
	MaxX = fixed_t(mx > INT_MAX ? INT_MAX : mx);
	MaxY = fixed_t(my > INT_MAX ? INT_MAX : my);
	VertexGrid = new TArray<int>[CellsAcross * CellsDown];
}

FNodeBuilder::FVertexMap::~FVertexMap()
{
	delete[] VertexGrid;
}

// Points outside the grid cannot come from lines or cuts along them; should rounding ever push one
// past the edge, it is filed in the nearest edge cell rather than outside the grid.
int FNodeBuilder::FVertexMap::GetBlock(fixed_t x, fixed_t y) const
{
	if (x < MinX) x = MinX;
	else if (x > MaxX) x = MaxX;
	if (y < MinY) y = MinY;
	else if (y > MaxY) y = MaxY;
	// Cells are numbered row by row: column 3 of row 2 in a grid 10 across is 23.
	return int((unsigned(x - MinX) >> CELL_SHIFT) + (unsigned(y - MinY) >> CELL_SHIFT) * unsigned(CellsAcross));
}

// Searching one cell is enough because InsertVertex has listed each vertex in the cells around it.
// If nothing matches, the vertex is added, so the result is always a valid index.
int FNodeBuilder::FVertexMap::SelectVertexExact(FPrivVert &vert)
{
	TArray<int> &block = VertexGrid[GetBlock(vert.x, vert.y)];
	const TArray<FPrivVert> &vertices = MyBuilder.VertexPool;

	for (unsigned i = 0; i < block.Size(); ++i)
	{
		if (vertices[block[i]].x == vert.x && vertices[block[i]].y == vert.y)
		{
			return block[i];
		}
	}
	return InsertVertex(vert);
}

int FNodeBuilder::FVertexMap::SelectVertexClose(FPrivVert &vert)
{
	TArray<int> &block = VertexGrid[GetBlock(vert.x, vert.y)];
	const TArray<FPrivVert> &vertices = MyBuilder.VertexPool;

	for (unsigned i = 0; i < block.Size(); ++i)
	{
		const FPrivVert &v = vertices[block[i]];
		// A square test per axis, with 64-bit differences that can't overflow. Exactly
		// VERTEX_EPSILON apart is already too far. The first match is taken, not the nearest, and
		// vert keeps its own coordinates.
		if (llabs(int64_t(v.x) - vert.x) < VERTEX_EPSILON && llabs(int64_t(v.y) - vert.y) < VERTEX_EPSILON)
		{
			return block[i];
		}
	}
	return InsertVertex(vert);
}

int FNodeBuilder::FVertexMap::InsertVertex(FPrivVert &vert)
{
	// Cleared before the push, so the pooled copy starts with empty seg lists; the caller's vert
	// is changed too.
	vert.segsFrom = vert.segsTo = NO_INDEX;
	int vertnum = int(MyBuilder.VertexPool.Push(vert));

	// List the vertex in every cell that a point within the merge distance could fall into.
	fixed_t minx = fixed_t(std::max<int64_t>(MinX, int64_t(vert.x) - VERTEX_EPSILON));
	fixed_t maxx = fixed_t(std::min<int64_t>(MaxX, int64_t(vert.x) + VERTEX_EPSILON));
	fixed_t miny = fixed_t(std::max<int64_t>(MinY, int64_t(vert.y) - VERTEX_EPSILON));
	fixed_t maxy = fixed_t(std::min<int64_t>(MaxY, int64_t(vert.y) + VERTEX_EPSILON));

	// The four corners reach every cell the box touches just as long as the box, twice
	// VERTEX_EPSILON wide, is no wider than a cell.
	int blk[4] = { GetBlock(minx, miny), GetBlock(maxx, miny), GetBlock(minx, maxy), GetBlock(maxx, maxy) };
	unsigned sizes[4];
	for (int i = 0; i < 4; ++i)
	{
		sizes[i] = VertexGrid[blk[i]].Size();
	}
	for (int i = 0; i < 4; ++i)
	{
		// Corners often share a cell; a size that has grown shows the vertex is already there.
		// With all four in a cell of 3 entries, the first push makes it 4 and the rest are
		// skipped.
		if (VertexGrid[blk[i]].Size() == sizes[i])
		{
			VertexGrid[blk[i]].Push(vertnum);
		}
	}
	return vertnum;
}

// Scans the whole pool instead of a grid, so it needs no map bounds, but each lookup costs time in
// proportion to the pool.
int FNodeBuilder::FVertexMapSimple::SelectVertexExact(FPrivVert &vert)
{
	const TArray<FPrivVert> &pool = MyBuilder.VertexPool;
	for (unsigned i = 0; i < pool.Size(); ++i)
	{
		if (pool[i].x == vert.x && pool[i].y == vert.y)
		{
			return int(i);
		}
	}
	return InsertVertex(vert);
}

int FNodeBuilder::FVertexMapSimple::SelectVertexClose(FPrivVert &vert)
{
	const TArray<FPrivVert> &pool = MyBuilder.VertexPool;
	for (unsigned i = 0; i < pool.Size(); ++i)
	{
		if (llabs(int64_t(pool[i].x) - vert.x) < VERTEX_EPSILON && llabs(int64_t(pool[i].y) - vert.y) < VERTEX_EPSILON)
		{
			return int(i);
		}
	}
	return InsertVertex(vert);
}

// With no cells to file into, the push alone makes the vertex findable.
int FNodeBuilder::FVertexMapSimple::InsertVertex(FPrivVert &vert)
{
	vert.segsFrom = vert.segsTo = NO_INDEX;
	return int(MyBuilder.VertexPool.Push(vert));
}

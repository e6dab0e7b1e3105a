// Closing GL leaves while a set is split: every vertex on the partition becomes an event, segs
// lying along the partition are cut at the events they cover, and between consecutive events a
// pair of minisegs is added wherever the segs meeting at both ends show that the gap lies inside a
// sector on both sides, so no leaf is ever closed across the void.

#include "nodebuild.h"

namespace
{
	// Unnormalised: only the order along the partition matters.
	double DistanceAlong(const FNodeBuilder::FPrivNode &node, const FNodeBuilder::FPrivVert &v)
	{
		return (double(v.x) - node.x) * node.dx + (double(v.y) - node.y) * node.dy;
	}
}

double FNodeBuilder::AddIntersection(const FPrivNode &node, int vertex)
{
	double dist = DistanceAlong(node, VertexPool[vertex]);

	if (Events.FindEvent(dist) == nullptr)
	{
		FEvent *event = Events.GetNewNode();
		event->distance = dist;
		event->vertex = vertex;
		Events.Insert(event);
	}
	return dist;
}

// A seg lying on the partition that covers several events is cut at each event strictly between
// its ends, and its partner at the same vertices, so the minisegs meet seg ends only.
void FNodeBuilder::FixSplitSharers(const FPrivNode &node)
{
	for (unsigned i = 0; i < Sharers.Size(); ++i)
	{
		DWORD seg = Sharers[i].seg;
		int v2 = SegPool[seg].v2;
		// The event at the end's distance may hold another vertex level with the end, a few units
		// off the partition; the walk stops at that distance all the same, never cutting the seg
		// beyond its end.
		double endDist = DistanceAlong(node, VertexPool[v2]);
		FEvent *event = Events.FindEvent(Sharers[i].distance);
		FEvent *next;

		if (event == nullptr)
		{
			continue;
		}
		if (Sharers[i].forward)
		{
			event = Events.GetSuccessor(event);
			if (event == nullptr)
			{
				continue;
			}
			next = Events.GetSuccessor(event);
		}
		else
		{
			event = Events.GetPredecessor(event);
			if (event == nullptr)
			{
				continue;
			}
			next = Events.GetPredecessor(event);
		}

		while (event != nullptr && next != nullptr && event->vertex != v2 &&
			(Sharers[i].forward ? event->distance < endDist : event->distance > endDist))
		{
			DWORD newseg = SplitSeg(seg, event->vertex, 1);

			SegPool[newseg].nextInSet = SegPool[seg].nextInSet;
			SegPool[seg].nextInSet = newseg;

			DWORD partner = SegPool[seg].partner;
			if (partner != NO_INDEX)
			{
				DWORD endpartner = SplitSeg(partner, event->vertex, 1);

				SegPool[endpartner].nextInSet = SegPool[partner].nextInSet;
				SegPool[partner].nextInSet = endpartner;

				SegPool[seg].partner = endpartner;
				SegPool[endpartner].partner = seg;
				SegPool[partner].partner = newseg;
				SegPool[newseg].partner = partner;
			}

			seg = newseg;
			if (Sharers[i].forward)
			{
				event = next;
				next = Events.GetSuccessor(next);
			}
			else
			{
				event = next;
				next = Events.GetPredecessor(next);
			}
		}
	}
}

void FNodeBuilder::AddMinisegs(const FPrivNode &node, DWORD splitseg, DWORD &fset, DWORD &bset)
{
	FEvent *event = Events.GetMinimum(), *prev = nullptr;

	while (event != nullptr)
	{
		if (prev != nullptr)
		{
			DWORD fseg1, bseg1, fseg2, bseg2;

			if ((fseg1 = CheckLoopStart(node.dx, node.dy, prev->vertex, event->vertex)) != NO_INDEX &&
				(bseg1 = CheckLoopStart(-node.dx, -node.dy, event->vertex, prev->vertex)) != NO_INDEX &&
				(fseg2 = CheckLoopEnd(node.dx, node.dy, event->vertex)) != NO_INDEX &&
				(bseg2 = CheckLoopEnd(-node.dx, -node.dy, prev->vertex)) != NO_INDEX)
			{
				// The gap is enclosed on both sides: close it with a pair of minisegs.
				DWORD fnseg = AddMiniseg(prev->vertex, event->vertex, NO_INDEX, fseg1, splitseg);
				DWORD bnseg = AddMiniseg(event->vertex, prev->vertex, fnseg, bseg1, splitseg);

				SegPool[fnseg].nextInSet = fset;
				fset = fnseg;
				SegPool[bnseg].nextInSet = bset;
				bset = bnseg;

				sector_t *fsector = SegPool[fseg1].frontSector;
				sector_t *bsector = SegPool[bseg1].frontSector;
				SegPool[fnseg].frontSector = fsector;
				SegPool[fnseg].backSector = bsector;
				SegPool[bnseg].frontSector = bsector;
				SegPool[bnseg].backSector = fsector;
			}
		}
		prev = event;
		event = Events.GetSuccessor(event);
	}
}

DWORD FNodeBuilder::AddMiniseg(int v1, int v2, DWORD partner, DWORD seg1, DWORD splitseg)
{
	FPrivSeg newseg;

	newseg.sideIndex = NO_INDEX;
	newseg.lineIndex = -1;
	newseg.loopNumber = 0;
	newseg.planeForward = true;
	newseg.frontSector = newseg.backSector = nullptr;
	newseg.planeNumber = splitseg != NO_INDEX ? SegPool[splitseg].planeNumber : -1;
	newseg.v1 = v1;
	newseg.v2 = v2;
	newseg.nextInSet = SegPool[seg1].nextInSet;
	newseg.partner = partner;

	DWORD nseg = SegPool.Size();
	newseg.nextFromStart = VertexPool[v1].segsFrom;
	newseg.nextToEnd = VertexPool[v2].segsTo;
	VertexPool[v1].segsFrom = nseg;
	VertexPool[v2].segsTo = nseg;
	SegPool.Push(newseg);

	if (partner != NO_INDEX)
	{
		SegPool[partner].partner = nseg;
	}
	return nseg;
}

// Is the front of the partition, looking from vertex along (dx, dy), enclosed at vertex? The seg
// ending at vertex that turns least to the right of the partition must not have another seg leave
// vertex between it and the partition, nor may a seg already run along the gap to vertex2.
DWORD FNodeBuilder::CheckLoopStart(fixed_t dx, fixed_t dy, int vertex, int vertex2)
{
	const FPrivVert &v = VertexPool[vertex];
	angle_t splitAngle = PointToAngle(dx, dy);
	angle_t bestang = 0xFFFFFFFFu;
	DWORD bestseg = NO_INDEX;

	for (DWORD segnum = v.segsTo; segnum != NO_INDEX; segnum = SegPool[segnum].nextToEnd)
	{
		const FPrivSeg *seg = &SegPool[segnum];
		const FPrivVert &start = VertexPool[seg->v1];
		angle_t segAngle = PointToAngle(start.x - v.x, start.y - v.y);
		angle_t diff = splitAngle - segAngle;

		if (diff < ANGLE_EPSILON && PointOnSide(start.x, start.y, v.x, v.y, dx, dy) == 0)
		{
			// Lies along the partition: no use.
			continue;
		}
		if (diff <= bestang)
		{
			bestang = diff;
			bestseg = segnum;
		}
	}
	if (bestseg == NO_INDEX)
	{
		return NO_INDEX;
	}
	for (DWORD segnum = v.segsFrom; segnum != NO_INDEX; segnum = SegPool[segnum].nextFromStart)
	{
		const FPrivSeg *seg = &SegPool[segnum];
		if (seg->v2 == vertex2)
		{
			return NO_INDEX;
		}
		const FPrivVert &end = VertexPool[seg->v2];
		angle_t segAngle = PointToAngle(end.x - v.x, end.y - v.y);
		angle_t diff = splitAngle - segAngle;
		if (diff < bestang && segnum != SegPool[bestseg].partner)
		{
			return NO_INDEX;
		}
	}
	return bestseg;
}

// The mirror test at the far end of the gap.
DWORD FNodeBuilder::CheckLoopEnd(fixed_t dx, fixed_t dy, int vertex)
{
	const FPrivVert &v = VertexPool[vertex];
	angle_t splitAngle = PointToAngle(dx, dy) + 0x80000000u;
	angle_t bestang = 0xFFFFFFFFu;
	DWORD bestseg = NO_INDEX;

	for (DWORD segnum = v.segsFrom; segnum != NO_INDEX; segnum = SegPool[segnum].nextFromStart)
	{
		const FPrivSeg *seg = &SegPool[segnum];
		const FPrivVert &end = VertexPool[seg->v2];
		angle_t segAngle = PointToAngle(end.x - v.x, end.y - v.y);
		angle_t diff = segAngle - splitAngle;

		if (diff < ANGLE_EPSILON)
		{
			continue;
		}
		if (diff <= bestang)
		{
			bestang = diff;
			bestseg = segnum;
		}
	}
	if (bestseg == NO_INDEX)
	{
		return NO_INDEX;
	}
	for (DWORD segnum = v.segsTo; segnum != NO_INDEX; segnum = SegPool[segnum].nextToEnd)
	{
		const FPrivSeg *seg = &SegPool[segnum];
		const FPrivVert &start = VertexPool[seg->v1];
		angle_t segAngle = PointToAngle(start.x - v.x, start.y - v.y);
		angle_t diff = segAngle - splitAngle;
		if (diff < bestang && segnum != SegPool[bestseg].partner)
		{
			return NO_INDEX;
		}
	}
	return bestseg;
}

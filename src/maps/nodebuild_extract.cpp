// Writing the built tree into the level's own records: new vertex, node, seg and subsector arrays
// for a whole map, or the arrays of one polyobject mini tree. With GL nodes every leaf is written
// as a closed polygon in boundary order.

#include <float.h>
#include <string.h>

#include "nodebuild.h"
#include "r_defs.h"

// A GL seg in the order of writing: a builder seg, or a connecting seg between two written
// vertices. Kept small, since the whole list exists next to the builder's segs and the level's
// new ones until it is written out.
struct FNodeBuilder::glseg_t
{
	DWORD seg;			// builder seg, NO_INDEX for a connecting seg
	DWORD v1, v2;		// a connecting seg's vertices
};

namespace
{
	// A child reference: a node, or a subsector tagged with the low bit.
	void *ChildPointer(DWORD child, node_t *nodes, subsector_t *subsectors)
	{
		if (child & 0x80000000u)
		{
			return (BYTE *)(subsectors + (child & 0x7FFFFFFFu)) + 1;
		}
		return nodes + child;
	}

	void CopyNode(node_t &out, const FNodeBuilder::FPrivNode &in, node_t *nodes, subsector_t *subsectors)
	{
		out.x = in.x;
		out.y = in.y;
		out.dx = in.dx;
		out.dy = in.dy;
		memcpy(out.bbox, in.bbox, sizeof(out.bbox));
		// The 32-bit numbers of the builder share storage with the pointers in the level's
		// record, so the back child is converted first.
		void *back = ChildPointer(in.intchildren[1], nodes, subsectors);
		void *front = ChildPointer(in.intchildren[0], nodes, subsectors);
		out.children[1] = back;
		out.children[0] = front;
	}
}

void FNodeBuilder::Extract(node_t *&outNodes, int &nodeCount,
	seg_t *&outSegs, glsegextra_t *&outSegExtras, int &segCount,
	subsector_t *&outSubs, int &subCount,
	vertex_t *&outVerts, int &vertCount)
{
	vertCount = int(VertexPool.Size());
	outVerts = new vertex_t[vertCount > 0 ? vertCount : 1]();
	for (int i = 0; i < vertCount; ++i)
	{
		outVerts[i].x = VertexPool[i].x;
		outVerts[i].y = VertexPool[i].y;
	}

	subCount = int(SubsectorList.Size());
	outSubs = new subsector_t[subCount > 0 ? subCount : 1];
	memset(outSubs, 0, sizeof(subsector_t) * (subCount > 0 ? subCount : 1));

	nodeCount = int(NodeList.Size());
	outNodes = new node_t[nodeCount > 0 ? nodeCount : 1];
	for (int i = 0; i < nodeCount; ++i)
	{
		CopyNode(outNodes[i], NodeList[i], outNodes, outSubs);
	}
	// Written: the level's segs are made next, so what is done with goes first.
	NodeList.Clear();
	NodeList.ShrinkToFit();
	if (!MakeGLNodes)
	{
		VertexPool.Clear();
		VertexPool.ShrinkToFit();
	}

	TArray<DWORD> firstSeg;
	firstSeg.Resize(subCount);

	if (MakeGLNodes)
	{
		TArray<glseg_t> segs;
		// Closing leaves adds connecting segs: room for a quarter more.
		segs.Grow(SegPool.Size() * 5 / 4);
		OutputIndex.Resize(SegPool.Size());
		for (unsigned i = 0; i < OutputIndex.Size(); ++i)
		{
			OutputIndex[i] = NO_INDEX;
		}
		for (int i = 0; i < subCount; ++i)
		{
			int count = CloseSubsector(segs, i);
			outSubs[i].numlines = count;
			firstSeg[i] = segs.Size() - count;
		}

		segCount = int(segs.Size());
		outSegs = new seg_t[segCount > 0 ? segCount : 1];
		outSegExtras = new glsegextra_t[segCount > 0 ? segCount : 1];
		for (int i = 0; i < segCount; ++i)
		{
			seg_t &out = outSegs[i];
			DWORD partner = NO_INDEX;
			if (segs[i].seg != NO_INDEX)
			{
				const FPrivSeg *seg = &SegPool[segs[i].seg];
				out.v1 = outVerts + seg->v1;
				out.v2 = outVerts + seg->v2;
				out.backsector = seg->backSector;
				out.frontsector = seg->frontSector;
				if (seg->lineIndex >= 0 && seg->lineIndex < LevelData.NumLines)
				{
					out.linedef = LevelData.Lines + seg->lineIndex;
					out.sidedef = seg->sideIndex != NO_INDEX ? LevelData.Sides + seg->sideIndex : nullptr;
				}
				else
				{
					out.linedef = nullptr;
					out.sidedef = nullptr;
				}
				partner = seg->partner;
			}
			else
			{
				out.v1 = outVerts + segs[i].v1;
				out.v2 = outVerts + segs[i].v2;
				out.backsector = out.frontsector = nullptr;
				out.linedef = nullptr;
				out.sidedef = nullptr;
			}
			outSegExtras[i].PartnerSeg = partner != NO_INDEX ? OutputIndex[partner] : NO_INDEX;
			outSegExtras[i].Subsector = nullptr;
		}
		OutputIndex.Clear();
		OutputIndex.ShrinkToFit();
	}
	else
	{
		for (int i = 0; i < subCount; ++i)
		{
			outSubs[i].numlines = SubsectorList[i].numlines;
			firstSeg[i] = SubsectorList[i].firstline;
		}

		segCount = int(SortedSegs.Size());
		outSegs = new seg_t[segCount > 0 ? segCount : 1];
		for (int i = 0; i < segCount; ++i)
		{
			const FPrivSeg *org = &SegPool[SortedSegs[i]];
			seg_t *out = &outSegs[i];

			out->v1 = outVerts + org->v1;
			out->v2 = outVerts + org->v2;
			out->backsector = org->backSector;
			out->frontsector = org->frontSector;
			out->linedef = org->lineIndex >= 0 && org->lineIndex < LevelData.NumLines ? LevelData.Lines + org->lineIndex : nullptr;
			out->sidedef = org->sideIndex != NO_INDEX ? LevelData.Sides + org->sideIndex : nullptr;
		}
		outSegExtras = nullptr;
	}

	for (int i = 0; i < subCount; ++i)
	{
		outSubs[i].firstline = outSegs + firstSeg[i];
	}

	for (int i = 0; i < LevelData.NumLines; ++i)
	{
		LevelData.Lines[i].v1 = outVerts + LineVertices[i * 2];
		LevelData.Lines[i].v2 = outVerts + LineVertices[i * 2 + 1];
	}
}

void FNodeBuilder::ExtractMini(FMiniBSP *bsp)
{
	bsp->bDirty = false;

	bsp->Verts.Resize(VertexPool.Size());
	for (unsigned i = 0; i < VertexPool.Size(); ++i)
	{
		bsp->Verts[i].x = VertexPool[i].x;
		bsp->Verts[i].y = VertexPool[i].y;
	}

	bsp->Subsectors.Resize(SubsectorList.Size());
	if (SubsectorList.Size() > 0)
	{
		memset(&bsp->Subsectors[0], 0, sizeof(subsector_t) * SubsectorList.Size());
	}

	bsp->Nodes.Resize(NodeList.Size());
	for (unsigned i = 0; i < NodeList.Size(); ++i)
	{
		CopyNode(bsp->Nodes[i], NodeList[i], &bsp->Nodes[0],
			bsp->Subsectors.Size() > 0 ? &bsp->Subsectors[0] : nullptr);
	}

	bsp->Segs.Resize(SortedSegs.Size());
	for (unsigned i = 0; i < SortedSegs.Size(); ++i)
	{
		const FPrivSeg *org = &SegPool[SortedSegs[i]];
		seg_t *out = &bsp->Segs[i];

		out->v1 = &bsp->Verts[org->v1];
		out->v2 = &bsp->Verts[org->v2];
		out->backsector = org->backSector;
		out->frontsector = org->frontSector;
		if (org->sideIndex != NO_INDEX && org->lineIndex >= 0 && org->lineIndex < LevelData.NumLines)
		{
			out->linedef = LevelData.Lines + org->lineIndex;
			out->sidedef = LevelData.Sides + org->sideIndex;
		}
		else
		{
			out->linedef = nullptr;
			out->sidedef = nullptr;
		}
	}

	for (unsigned i = 0; i < SubsectorList.Size(); ++i)
	{
		bsp->Subsectors[i].numlines = SubsectorList[i].numlines;
		bsp->Subsectors[i].firstline = bsp->Segs.Size() > 0 ? &bsp->Segs[SubsectorList[i].firstline] : nullptr;
	}
}

// Writes one leaf as a closed polygon: its segs in boundary order around the leaf's centre, with
// connecting segs across the gaps. A leaf whose segs all lie on one line is walked along it.
int FNodeBuilder::CloseSubsector(TArray<glseg_t> &segs, int subsector)
{
	DWORD first = SubsectorList[subsector].firstline;
	DWORD max = first + SubsectorList[subsector].numlines;
	if (max == first)
	{
		return 0;
	}
	double accumx = 0, accumy = 0;
	bool diffplanes = false;
	int firstplane = SegPool[SortedSegs[first]].planeNumber;
	int count = 0;

	for (DWORD i = first; i < max; ++i)
	{
		const FPrivSeg *seg = &SegPool[SortedSegs[i]];
		accumx += double(VertexPool[seg->v1].x) + double(VertexPool[seg->v2].x);
		accumy += double(VertexPool[seg->v1].y) + double(VertexPool[seg->v2].y);
		if (seg->planeNumber != firstplane)
		{
			diffplanes = true;
		}
	}

	fixed_t midx = fixed_t(accumx / (max - first) / 2);
	fixed_t midy = fixed_t(accumy / (max - first) / 2);

	FPrivSeg *seg = &SegPool[SortedSegs[first]];
	angle_t prevAngle = PointToAngle(VertexPool[seg->v1].x - midx, VertexPool[seg->v1].y - midy);
	PushGLSeg(segs, seg);
	count = 1;
	FPrivSeg *prev = seg;
	int firstVert = seg->v1;

	if (diffplanes)
	{
		for (DWORD i = first + 1; i < max; ++i)
		{
			angle_t bestdiff = 0xFFFFFFFFu;
			FPrivSeg *bestseg = nullptr;
			FPrivSeg *last = nullptr;

			for (DWORD j = first; j < max; ++j)
			{
				if (OutputIndex[SortedSegs[j]] != NO_INDEX)
				{
					continue;		// each seg is written once
				}
				seg = last = &SegPool[SortedSegs[j]];
				angle_t ang = PointToAngle(VertexPool[seg->v1].x - midx, VertexPool[seg->v1].y - midy);
				angle_t diff = prevAngle - ang;
				if (seg->v1 == prev->v2)
				{
					bestdiff = diff;
					bestseg = seg;
					break;
				}
				if (diff < bestdiff && diff > 0)
				{
					bestdiff = diff;
					bestseg = seg;
				}
			}
			if (bestseg == nullptr)
			{
				bestseg = last;
			}
			prevAngle -= bestdiff;
			count += PushGLSegAfter(segs, bestseg, prev);
			if (prev->v2 == firstVert)
			{
				break;
			}
		}
	}
	else
	{
		// Forward along the first seg's line, back along the other way, then forward again from
		// the far end over what the first pass left, those behind the first seg's start.
		count += OutputDegenerateSubsector(segs, subsector, true, 0, prev);
		count += OutputDegenerateSubsector(segs, subsector, false, DBL_MAX, prev);
		count += OutputDegenerateSubsector(segs, subsector, true, -DBL_MAX, prev);
	}

	// A seg the walk did not reach still belongs to the leaf: one drawn over part of another, which
	// the loop closes without, or one that ties with another at a start point along the line.
	for (DWORD i = first + 1; i < max; ++i)
	{
		if (OutputIndex[SortedSegs[i]] == NO_INDEX)
		{
			count += PushGLSegAfter(segs, &SegPool[SortedSegs[i]], prev);
		}
	}

	if (prev->v2 != firstVert)
	{
		PushConnectingGLSeg(segs, prev->v2, firstVert);
		count++;
	}
	return count;
}

int FNodeBuilder::OutputDegenerateSubsector(TArray<glseg_t> &segs, int subsector, bool bForward,
	double lastdot, FPrivSeg *&prev)
{
	DWORD first = SubsectorList[subsector].firstline;
	DWORD max = first + SubsectorList[subsector].numlines;
	const FPrivSeg *seg = &SegPool[SortedSegs[first]];
	double x1 = VertexPool[seg->v1].x;
	double y1 = VertexPool[seg->v1].y;
	double dx = double(VertexPool[seg->v2].x) - x1;
	double dy = double(VertexPool[seg->v2].y) - y1;
	bool wantside = bForward ? seg->planeForward : !seg->planeForward;
	int count = 0;

	for (DWORD i = first + 1; i < max; ++i)
	{
		double bestdot = bForward ? DBL_MAX : -DBL_MAX;
		FPrivSeg *bestseg = nullptr;

		for (DWORD j = first + 1; j < max; ++j)
		{
			FPrivSeg *test = &SegPool[SortedSegs[j]];
			// A seg is written once: the last pass starts from the far end of the line again.
			if (test->planeForward != wantside || OutputIndex[SortedSegs[j]] != NO_INDEX)
			{
				continue;
			}
			double dx2 = double(VertexPool[test->v1].x) - x1;
			double dy2 = double(VertexPool[test->v1].y) - y1;
			double dot = dx * dx2 + dy * dy2;

			if (bForward ? (dot < bestdot && dot > lastdot) : (dot > bestdot && dot < lastdot))
			{
				bestdot = dot;
				bestseg = test;
			}
		}
		if (bestseg != nullptr)
		{
			count += PushGLSegAfter(segs, bestseg, prev);
			lastdot = bestdot;
		}
	}
	return count;
}

DWORD FNodeBuilder::PushGLSeg(TArray<glseg_t> &segs, const FPrivSeg *seg)
{
	DWORD segnum = DWORD(seg - &SegPool[0]);
	glseg_t newseg = { segnum, NO_INDEX, NO_INDEX };
	DWORD index = segs.Push(newseg);
	OutputIndex[segnum] = index;
	return index;
}

// Writes the seg next in the leaf after prev, bridging any gap between them, and makes it prev.
// Returns the number of segs written.
int FNodeBuilder::PushGLSegAfter(TArray<glseg_t> &segs, FPrivSeg *seg, FPrivSeg *&prev)
{
	int count = 1;
	if (prev->v2 != seg->v1)
	{
		PushConnectingGLSeg(segs, prev->v2, seg->v1);
		count++;
	}
	PushGLSeg(segs, seg);
	prev = seg;
	return count;
}

void FNodeBuilder::PushConnectingGLSeg(TArray<glseg_t> &segs, DWORD v1, DWORD v2)
{
	glseg_t newseg = { NO_INDEX, v1, v2 };
	segs.Push(newseg);
}

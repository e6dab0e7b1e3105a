// Polyobjects: set-up from the map's spots and marker lines, the polyobject blockmap, the
// subsector links the renderer reads, the per-step moves and rotations with their pushing and
// crushing, the thinkers that carry a movement over many tics and the entry points the line
// specials call.

#include "po_man.h"
#include "m_clampint.h"

#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "actor.h"
#include "compatibility.h"
#include "gamedef.h"
#include "templates.h"
#include "p_lnspec.h"
#include "farchive.h"
#include "g_level.h"
#include "m_bbox.h"
#include "p_3dmidtex.h"
#include "p_blockmap.h"
#include "p_hitscan.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_mapthings.h"
#include "p_maputl.h"
#include "p_nodecheck.h"
#include "p_setup.h"
#include "r_interpolate.h"
#include "r_main.h"
#include "r_state.h"
#include "s_sndseq.h"
#include "tables.h"
#include "errorexits.h"
#include "info.h"
#include "m_fixed.h"
#include "name.h"
#include "printing.h"
#include "r_defs.h"
#include "tflags.h"

// Owned by this code: PO_Init allocates the array, PO_FreeLevel deletes it and sets the pointer
// back to null. A null test therefore tells whether a level's polyobjects exist.
FPolyObj *polyobjs;

// Indices into sides, in map order, of the sides whose line is marked as a polyobject start or
// explicit line. It is filled for the length of PO_Init, so that SpawnPolyobj need not scan the
// whole map for each start spot.
static TArray<int> KnownPolySides;
// Spare nodes chained through pnext. Nodes in use hang from their polyobject and subsector
// instead, so freeing this list does not reach them.
static FPolyNode *FreePolyNodes;
// The size of the arrays made by the last set-up, kept for freeing them: the map that gave the
// sizes may be gone by then.
static int PolyBlockCells;
// The number of polyobjects the array was made for. It is kept apart from po_NumPolyobjs, which
// PO_FreeLevel leaves alone because PO_Init reads it right afterwards.
static int PolyCount;
// Remembers which cell array was allocated here; FreePolyBlockMap compares it with PolyBlockMap
// before deleting anything.
static polyblock_t **OwnPolyBlockMap;

FPolyVertex &FPolyVertex::operator=(const vertex_t &v)
{
	x = v.x;
	y = v.y;
	return *this;
}

FPolyObj::FPolyObj()
{
	// A collected pointer starts with whatever the storage held.
	Interpolation = nullptr;
}

namespace
{
	int PolyobjCount()
	{
		// -1 means there is no array, as distinct from 0 for a level without polyobjects.
		return polyobjs != nullptr ? PolyCount : -1;
	}
	void MarkPolyobj(int i)
	{
		// The polyobjects live in a plain array, so the collector has to be shown the
		// interpolation pointers they hold.
		GC::Mark(polyobjs[i].Interpolation);
	}
	const GC::FLevelArrayMarker PolyobjMarker = { PolyobjCount, MarkPolyobj, sizeof(FPolyObj) };
	// The one global of this type exists for its constructor, which registers the marker during
	// static initialisation, before a level can be loaded.
	struct FPolyobjMarkerRegistration
	{
		FPolyobjMarkerRegistration()
		{
			GC::SetLevelArrayMarker(GC::LEVEL_Polyobjs, &PolyobjMarker);
		}
	} PolyobjMarkerRegistrationInstance;
}

//==========================================================================
//
// Look-up
//
//==========================================================================

FPolyObj *PO_GetPolyobj(int polyNum)
{
	// A linear search in which the first match wins. The null test is needed because
	// po_NumPolyobjs can be above zero while no array exists, for example after PO_FreeLevel.
	for (int i = 0; i < po_NumPolyobjs; i++)
	{
		if (polyobjs != nullptr && polyobjs[i].Number == polyNum)
		{
			return &polyobjs[i];
		}
	}
	return nullptr;
}

bool PO_Busy(int polyNum)
{
	FPolyObj *poly = PO_GetPolyobj(polyNum);
	// An unknown number counts as not busy, so this cannot be used to test whether a polyobject
	// exists.
	return poly != nullptr && poly->Action != nullptr;
}

FArchive &operator<<(FArchive &arc, FPolyObj *&poly)
{
	// The pointer is passed with the array's base, element size and length. The length is 0 while
	// there is no array, whatever po_NumPolyobjs says.
	return arc.SerializePointer(polyobjs, reinterpret_cast<BYTE **>(&poly), sizeof(FPolyObj),
		DWORD(polyobjs != nullptr ? po_NumPolyobjs : 0));
}

FArchive &operator<<(FArchive &arc, const FPolyObj *&poly)
{
	return arc << const_cast<FPolyObj *&>(poly);
}

//==========================================================================
//
// Geometry
//
//==========================================================================

void FPolyObj::CalcCenter()
{
	// The sums need 64 bits: three vertices at 16000 map units already add up to 3145728000 in
	// fixed point, beyond a 32-bit int.
	SQWORD cx = 0, cy = 0;
	for (vertex_t *v : Vertices)
	{
		cx += v->x;
		cy += v->y;
	}
	// Without vertices the old centre stays, which also avoids dividing by zero.
	if (Vertices.Size() > 0)
	{
		CenterSpot.x = fixed_t(cx / SQWORD(Vertices.Size()));
		CenterSpot.y = fixed_t(cy / SQWORD(Vertices.Size()));
	}
}

void FPolyObj::UpdateBBox()
{
	// Works the line data out afresh from the vertices, so the vertices must be in place first.
	// Rotation needs this because it changes dx and dy; a plain shift leaves those alone, which is
	// why DoMovePolyobj just slides the boxes.
	for (line_t *line : Lines)
	{
		P_LineMayMove(line);
		line->bbox[BOXLEFT] = MIN(line->v1->x, line->v2->x);
		line->bbox[BOXRIGHT] = MAX(line->v1->x, line->v2->x);
		line->bbox[BOXBOTTOM] = MIN(line->v1->y, line->v2->y);
		line->bbox[BOXTOP] = MAX(line->v1->y, line->v2->y);
		line->dx = line->v2->x - line->v1->x;
		line->dy = line->v2->y - line->v1->y;
	}
	CalcCenter();
}

// A side's end points in its own direction.
static void SidePoints(const side_t *side, const vertex_t *&a, const vertex_t *&b)
{
	const line_t *line = side->linedef;
	// A side on the back of its line runs from v2 to v1. Callers rely on this direction to walk an
	// outline and to find which way a side faces.
	if (line->sidedef[0] == side)
	{
		a = line->v1;
		b = line->v2;
	}
	else
	{
		a = line->v2;
		b = line->v1;
	}
}

void FPolyObj::ClosestPoint(fixed_t fx, fixed_t fy, fixed_t &ox, fixed_t &oy, side_t **side) const
{
	// Starting at infinity lets the first side win whatever its distance. On a tie the earlier
	// side is kept, and with no sides the result is the point 0,0 and a null side.
	double bestdist = HUGE_VAL;
	double bestx = 0, besty = 0;
	side_t *bestside = nullptr;

	for (side_t *sd : Sides)
	{
		const vertex_t *a, *b;
		SidePoints(sd, a, b);
		double cx, cy;
		double dist = ClosestPointOnSegment(fx, fy, a, b, cx, cy);
		if (dist < bestdist)
		{
			bestdist = dist;
			bestx = cx;
			besty = cy;
			bestside = sd;
		}
	}
	ox = fixed_t(bestx);
	oy = fixed_t(besty);
	if (side != nullptr)
	{
		*side = bestside;
	}
}

//==========================================================================
//
// The polyobject blockmap
//
//==========================================================================

static bool CellInBlockmap(int x, int y)
{
	return x >= 0 && x < bmapwidth && y >= 0 && y < bmapheight;
}

void FPolyObj::LinkPolyobj()
{
	// Bounds and BlockBox are worked out from the current vertices and then describe where the
	// polyobject is linked. UnLinkPolyobj depends on that BlockBox, so a linked polyobject must be
	// unlinked before this runs again, or its old entries stay behind.
	Bounds.ClearBox();
	for (side_t *sd : Sides)
	{
		line_t *ld = sd->linedef;
		Bounds.AddToBox(ld->v1->x, ld->v1->y);
		Bounds.AddToBox(ld->v2->x, ld->v2->y);
	}
	BlockBox[BOXRIGHT] = GetSafeBlockX(Bounds.Right() - bmaporgx);
	BlockBox[BOXLEFT] = GetSafeBlockX(Bounds.Left() - bmaporgx);
	BlockBox[BOXTOP] = GetSafeBlockY(Bounds.Top() - bmaporgy);
	BlockBox[BOXBOTTOM] = GetSafeBlockY(Bounds.Bottom() - bmaporgy);
	if (PolyBlockMap == nullptr)
	{
		return;
	}
	for (int y = BlockBox[BOXBOTTOM]; y <= BlockBox[BOXTOP]; y++)
	{
		for (int x = BlockBox[BOXLEFT]; x <= BlockBox[BOXRIGHT]; x++)
		{
			// The box may reach past the edge of the map; cells outside have no slot in the array.
			if (!CellInBlockmap(x, y))
			{
				continue;
			}
			polyblock_t **link = &PolyBlockMap[y * bmapwidth + x];
			if (*link == nullptr)
			{
				*link = new polyblock_t;
				(*link)->polyobj = this;
				(*link)->prev = nullptr;
				(*link)->next = nullptr;
				continue;
			}
			polyblock_t *cell = *link;
			// Stops at the first emptied entry or at the tail. Entries vacated by UnLinkPolyobj
			// are reused here, so a polyobject moving back and forth does not make the lists grow.
			while (cell->polyobj != nullptr && cell->next != nullptr)
			{
				cell = cell->next;
			}
			if (cell->polyobj == nullptr)
			{
				cell->polyobj = this;
			}
			else
			{
				polyblock_t *tail = new polyblock_t;
				tail->polyobj = this;
				tail->prev = cell;
				tail->next = nullptr;
				cell->next = tail;
			}
		}
	}
}

void FPolyObj::UnLinkPolyobj()
{
	if (PolyBlockMap == nullptr)
	{
		return;
	}
	// Uses the BlockBox stored by the last link and not the vertices, so it finds the right cells
	// even if the vertices have moved since.
	for (int y = BlockBox[BOXBOTTOM]; y <= BlockBox[BOXTOP]; y++)
	{
		for (int x = BlockBox[BOXLEFT]; x <= BlockBox[BOXRIGHT]; x++)
		{
			if (!CellInBlockmap(x, y))
			{
				continue;
			}
			for (polyblock_t *link = PolyBlockMap[y * bmapwidth + x]; link != nullptr; link = link->next)
			{
				if (link->polyobj == this)
				{
					// The entry stays in the list with a null polyobj for LinkPolyobj to reuse.
					// Code that walks a cell must therefore skip null entries. One link adds one
					// entry per cell, so the search can stop here.
					link->polyobj = nullptr;
					break;
				}
			}
		}
	}
}

//==========================================================================
//
// Set-up
//
//==========================================================================

static void InitSideLists()
{
	// Both sides of a marked two-sided line are recorded, in ascending index order, which later
	// decides which side SpawnPolyobj tries first.
	for (int i = 0; i < numsides; i++)
	{
		const line_t *line = sides[i].linedef;
		if (line != nullptr && (line->special == Polyobj_StartLine || line->special == Polyobj_ExplicitLine))
		{
			KnownPolySides.Push(i);
		}
	}
}

static void KillSideLists()
{
	KnownPolySides.Clear();
	KnownPolySides.ShrinkToFit();
}

static void AddPolyVert(TArray<DWORD> &list, DWORD vert)
{
	// Searches from the end, where a repeated vertex of an outline tends to be, and keeps the list
	// free of duplicates. IterFindPolySides needs that in order to finish.
	for (unsigned i = list.Size(); i-- > 0;)
	{
		if (list[i] == vert)
		{
			return;
		}
	}
	list.Push(vert);
}

// The sides of the outline that starts with side, in walking order, from the per-vertex chains.
static void IterFindPolySides(FPolyObj *po, side_t *side)
{
	// Serves as a work queue that grows while it is read: each side found adds its end vertex, and
	// each vertex is expanded once. For a square with corners 4, 5, 6 and 7 starting at 4, the
	// queue becomes 4, 5, 6, 7; the last side leads back to 4, which is already listed, and the
	// walk ends with four sides.
	static TArray<DWORD> vnum;
	assert(sidetemp != nullptr);
	vnum.Clear();
	const vertex_t *a, *b;
	SidePoints(side, a, b);
	vnum.Push(DWORD(a - vertexes));
	for (unsigned vnumat = 0; vnumat < vnum.Size(); vnumat++)
	{
		DWORD v = vnum[vnumat];
		if (v >= DWORD(numvertexes) || v >= DWORD(MAX(numvertexes, numsides)))
		{
			continue;
		}
		// sidetemp is used in two ways here: indexed by vertex it gives the first side of the
		// chain, and indexed by side it gives the next one. An index outside the sides ends the
		// chain.
		for (int s = sidetemp[v].b.start; s >= 0 && s < numsides; s = sidetemp[s].b.chain)
		{
			side_t *sd = &sides[s];
			if (sd->linedef == nullptr)
			{
				continue;
			}
			po->Sides.Push(sd);
			const vertex_t *sa, *sb;
			SidePoints(sd, sa, sb);
			AddPolyVert(vnum, DWORD(sb - vertexes));
			// A malformed chain that never ends would loop for ever; a chain is never longer
			// than the number of sides.
			if (po->Sides.Size() > unsigned(numsides))
			{
				return;
			}
		}
	}
}

static int posicmp(const void *a, const void *b)
{
	const side_t *sa = *(side_t *const *)a;
	const side_t *sb = *(side_t *const *)b;
	// Argument 1 of an explicit line is its order number within the polyobject.
	int oa = sa->linedef->args[1], ob = sb->linedef->args[1];
	if (oa != ob)
	{
		return oa < ob ? -1 : 1;
	}
	// Equal order numbers keep their map order, so the outcome does not hang on the sort.
	return sa < sb ? -1 : sa > sb ? 1 : 0;
}

static void SpawnPolyobj(int index, int tag, int type)
{
	FPolyObj *po = &polyobjs[index];
	// First choice is a start line, from which the rest of the outline is found by walking. If
	// that yields no sides, explicit lines with the same tag are collected further down.
	for (int i : KnownPolySides)
	{
		side_t *sd = &sides[i];
		line_t *line = sd->linedef;
		if (line->special == Polyobj_StartLine && line->args[0] == tag)
		{
			// Clearing the marker keeps this line from being matched again by a later start spot
			// or through its other side. The mirror number and sound sequence are in arguments 1
			// and 2, which are left in place.
			line->special = 0;
			line->args[0] = 0;
			IterFindPolySides(po, sd);
			po->Mirror = DWORD(line->args[1]);
			// Crush is both the switch and the damage handed out by ThrustMobj: 3 for the crushing
			// and hurting spots, 0 for the plain one.
			po->Crush = type != SMT_PolySpawn ? 3 : 0;
			po->HurtOnTouch = type == SMT_PolySpawnHurt;
			po->Number = tag;
			po->SeqType = line->args[2];
			if (po->SeqType < 0 || po->SeqType > 63)
			{
				po->SeqType = 0;
			}
			break;
		}
	}
	if (po->Sides.Size() == 0)
	{
		for (int i : KnownPolySides)
		{
			line_t *line = sides[i].linedef;
			if (line->special == Polyobj_ExplicitLine && line->args[0] == tag)
			{
				// Zero is what an argument left unset holds, so it is refused as an order number.
				if (line->args[1] == 0)
				{
					I_Error("SpawnPolyobj: Explicit line missing order number in poly %d, linedef %d.\n",
						tag, int(line - lines));
				}
				po->Sides.Push(&sides[i]);
			}
		}
		if (po->Sides.Size() == 0)
		{
			I_Error("SpawnPolyobj: Poly %d does not exist\n", tag);
		}
		// A stable order: equal order numbers stay in map order.
		qsort(&po->Sides[0], po->Sides.Size(), sizeof(po->Sides[0]), posicmp);
		po->Crush = type != SMT_PolySpawn ? 3 : 0;
		po->HurtOnTouch = type == SMT_PolySpawnHurt;
		po->Number = tag;
		// After sorting, the side with the lowest order number speaks for the whole polyobject. On
		// explicit lines the mirror is argument 2 and the sequence argument 3, one place later
		// than on a start line, because argument 1 is the order.
		const line_t *first = po->Sides[0]->linedef;
		po->SeqType = first->args[3];
		po->Mirror = DWORD(first->args[2]);
	}

	// A fresh validcount marks the lines already taken, so a line whose two sides both belong to
	// the outline enters Lines once. Entered twice, it would have its bounding box shifted twice
	// by each move.
	validcount++;
	for (side_t *sd : po->Sides)
	{
		line_t *line = sd->linedef;
		if (line->validcount == validcount)
		{
			continue;
		}
		line->validcount = validcount;
		po->Lines.Push(line);
		vertex_t *ends[2] = { line->v1, line->v2 };
		for (vertex_t *v : ends)
		{
			bool found = false;
			// Neighbouring lines share vertices. A duplicate here would make DoMovePolyobj move
			// that vertex twice.
			for (unsigned k = po->Vertices.Size(); k-- > 0;)
			{
				if (po->Vertices[k] == v)
				{
					found = true;
					break;
				}
			}
			if (!found)
			{
				po->Vertices.Push(v);
			}
		}
	}
	po->Sides.ShrinkToFit();
	po->Lines.ShrinkToFit();
	po->Vertices.ShrinkToFit();
}

static void TranslateToStartSpot(int tag, fixed_t ax, fixed_t ay)
{
	FPolyObj *po = PO_GetPolyobj(tag);
	if (po == nullptr)
	{
		// The code below depends on I_Error not returning, as po is used straight away.
		I_Error("TranslateToStartSpot: Unable to match polyobj tag: %d\n", tag);
	}
	if (po->Sides.Size() == 0)
	{
		I_Error("TranslateToStartSpot: Anchor point located without a StartSpot point: %d\n", tag);
	}
	// BasePoints and PreviousPoints run parallel to Vertices by index, so the order of Vertices
	// must not change from here on. A non-empty BasePoints also tells PO_Init that an anchor was
	// found.
	po->BasePoints.Resize(po->Vertices.Size());
	po->PreviousPoints.Resize(po->Vertices.Size());
	// The offset from start spot to anchor is subtracted from the drawn position. With the anchor
	// at x 1000 and the start spot at x 200, dx is 800, a vertex at 1010 lands on 210 and its base
	// point is 10.
	fixed_t dx = ax - po->StartSpot.x;
	fixed_t dy = ay - po->StartSpot.y;
	for (side_t *sd : po->Sides)
	{
		// PO_Init looks for this flag on segs to find the subsectors that polyobjects were built
		// in.
		sd->Flags |= WALLF_POLYOBJ;
	}
	for (line_t *line : po->Lines)
	{
		P_LineMayMove(line);
		line->bbox[BOXRIGHT] -= dx;
		line->bbox[BOXLEFT] -= dx;
		line->bbox[BOXTOP] -= dy;
		line->bbox[BOXBOTTOM] -= dy;
	}
	for (unsigned i = 0; i < po->Vertices.Size(); i++)
	{
		vertex_t *v = po->Vertices[i];
		v->x -= dx;
		v->y -= dy;
		// Offsets from the pivot at angle 0. RotatePolyobj works from these and not from the
		// current vertices, so rounding errors do not pile up over many turns.
		po->BasePoints[i].x = v->x - po->StartSpot.x;
		po->BasePoints[i].y = v->y - po->StartSpot.y;
		po->PreviousPoints[i] = *v;
	}
	po->CalcCenter();
	// Looked up after CalcCenter, since it needs the centre at the start spot and not where the
	// outline was drawn.
	po->CenterSubsector = numsubsectors > 0 ? R_PointInSubsector(po->CenterSpot.x, po->CenterSpot.y) : nullptr;
}

static void InitBlockMap()
{
	int cells = bmapwidth * bmapheight;
	// At least one cell is allocated, in step with the PolyBlockCells set by PO_Init. The cells
	// must be null before the linking below, which reads them.
	PolyBlockMap = OwnPolyBlockMap = new polyblock_t *[cells > 0 ? cells : 1];
	for (int i = 0; i < (cells > 0 ? cells : 1); i++)
	{
		PolyBlockMap[i] = nullptr;
	}
	for (int i = 0; i < po_NumPolyobjs; i++)
	{
		polyobjs[i].LinkPolyobj();
	}
}

static void FreePolyBlockMap()
{
	// Only the map made here: a cell array set by other code is that code's to free.
	if (PolyBlockMap == nullptr || PolyBlockMap != OwnPolyBlockMap)
	{
		return;
	}
	for (int i = 0; i < PolyBlockCells; i++)
	{
		polyblock_t *link = PolyBlockMap[i];
		while (link != nullptr)
		{
			// The next pointer has to be read before the entry is deleted.
			polyblock_t *next = link->next;
			delete link;
			link = next;
		}
	}
	delete[] PolyBlockMap;
	PolyBlockMap = nullptr;
	OwnPolyBlockMap = nullptr;
}

void PO_FreeLevel()
{
	// The links go first: they are reached through polyobjs, and undoing them writes to the
	// subsectors they hang in, so both must still be allocated. The call is harmless when nothing
	// has been set up, which lets PO_Init begin with it.
	FPolyObj::ClearAllSubsectorLinks();
	FreePolyBlockMap();
	PolyBlockCells = 0;
	delete[] polyobjs;
	polyobjs = nullptr;
	PolyCount = 0;
	KillSideLists();
}

void PO_Init()
{
	// Whatever a failed load left behind.
	PO_FreeLevel();
	InitSideLists();
	int count = po_NumPolyobjs;
	// Deleted by the next PO_FreeLevel, even when set-up fails part way.
	polyobjs = new FPolyObj[count > 0 ? count : 1];
	PolyCount = count;

	try
	{
		int i = 0;
		// Walking by the address of the link lets a start spot be cut out of the list without
		// tracking the node before it. This pass handles and removes the start spots; what is left
		// is treated as anchors by the next loop, which needs the polyobjects to exist already.
		FPolySpawn **prev = &polyspawns;
		while (*prev != nullptr)
		{
			FPolySpawn *spot = *prev;
			if (spot->type == SMT_PolySpawn || spot->type == SMT_PolySpawnCrush || spot->type == SMT_PolySpawnHurt)
			{
				if (i >= count)
				{
					// The count and the list disagree only when something else changed them.
					I_Error("PO_Init: more start spots than polyobjects\n");
				}
				polyobjs[i].StartSpot.x = spot->x;
				polyobjs[i].StartSpot.y = spot->y;
				// The spot is still in the list during this call, so if it throws, the handler's
				// P_FreePolySpawns can free it.
				SpawnPolyobj(i, spot->angle, spot->type);
				*prev = spot->next;
				delete spot;
				i++;
			}
			else
			{
				// Left in the list for the second pass.
				prev = &spot->next;
			}
		}
		while (polyspawns != nullptr)
		{
			FPolySpawn *spot = polyspawns;
			// The spot is unhooked, copied and deleted before the call that may throw, so the
			// handler neither loses it nor frees it twice.
			polyspawns = spot->next;
			int tag = spot->angle;
			fixed_t x = spot->x, y = spot->y;
			delete spot;
			TranslateToStartSpot(tag, x, y);
		}
		for (int p = 0; p < count; p++)
		{
			// A start spot that no anchor matched still has its outline where the mapper drew it,
			// so the level cannot be used.
			if (polyobjs[p].BasePoints.Size() == 0)
			{
				I_Error("PO_Init: StartSpot located without an Anchor point: %d\n", polyobjs[p].Number);
			}
		}
	}
	catch (...)
	{
		// The level will be thrown away; the spots that are left go with it.
		P_FreePolySpawns();
		// Set again after the spots are freed, so that the count agrees with the array still
		// allocated.
		po_NumPolyobjs = count;
		KillSideLists();
		throw;
	}

	// Must be set before the level can be freed: FreePolyBlockMap uses it to know how many cells
	// to walk.
	PolyBlockCells = bmapwidth * bmapheight > 0 ? bmapwidth * bmapheight : 1;
	InitBlockMap();
	KillSideLists();

	for (int s = 0; s < numsubsectors; s++)
	{
		subsector_t *sub = &subsectors[s];
		for (DWORD k = 0; k < sub->numlines; k++)
		{
			const seg_t *seg = sub->firstline + k;
			// One polyobject seg is enough to flag the subsector. The wall flags come from
			// TranslateToStartSpot, so this loop has to follow the anchors.
			if (seg->sidedef != nullptr && (seg->sidedef->Flags & WALLF_POLYOBJ))
			{
				sub->flags |= SSECF_POLYORG;
				break;
			}
		}
	}
}

//==========================================================================
//
// Subsector links for the renderer
//
//==========================================================================

static FPolyNode *NewPolyNode()
{
	FPolyNode *node;
	if (FreePolyNodes != nullptr)
	{
		node = FreePolyNodes;
		FreePolyNodes = node->pnext;
	}
	else
	{
		node = new FPolyNode;
	}
	// Marks a node in use; the asserts in the linking code test for it, and ClearSubsectorLinks
	// sets -1 before a node is recycled. The segs need no reset here because FreePolyNode has
	// emptied them.
	node->state = 1337;
	node->poly = nullptr;
	node->pnext = nullptr;
	node->pprev = nullptr;
	node->subsector = nullptr;
	node->snext = nullptr;
	return node;
}

static void FreePolyNode(FPolyNode *node)
{
	node->segs.Clear();
	node->pnext = FreePolyNodes;
	FreePolyNodes = node;
}

static void ReleaseAllPolyNodes()
{
	// Frees just the spare nodes. ClearAllSubsectorLinks first moves the linked nodes onto this
	// list.
	while (FreePolyNodes != nullptr)
	{
		FPolyNode *next = FreePolyNodes->pnext;
		delete FreePolyNodes;
		FreePolyNodes = next;
	}
}

// Compared with PartitionDistance, which measures in raw fixed-point steps of 1/65536 map unit. A
// vertex one such step off a vertical partition is at distance 1 and so no longer counts as lying
// on it.
static const double POLY_EPSILON = 0.3125;

static void LinkIntoSubsector(FPolyNode *pnode, subsector_t *sub)
{
	// A node sits in two lists: the subsector's, doubly linked through pnext and pprev, and the
	// polyobject's own, singly linked through snext. The second lets ClearSubsectorLinks find the
	// nodes without searching the level. The poly field must be set before this call.
	pnode->pnext = sub->polys;
	if (pnode->pnext != nullptr)
	{
		assert(pnode->pnext->state == 1337);
		pnode->pnext->pprev = pnode;
	}
	pnode->pprev = nullptr;
	sub->polys = pnode;
	pnode->snext = pnode->poly->subsectorlinks;
	pnode->poly->subsectorlinks = pnode;
	pnode->subsector = sub;
}

static double PartitionDistance(const FPolyVertex &v, const node_t *node, double len)
{
	// The cross product of the partition's direction and the offset to the point, divided by the
	// partition's length. The caller must rule out a length of 0.
	return fabs(double(-node->dy) * (double(v.x) - node->x) + double(node->dx) * (double(v.y) - node->y)) / len;
}

static bool GetIntersection(const FPolySeg &seg, const node_t *bsp, FPolyVertex &out)
{
	double ax = seg.pointA.x, ay = seg.pointA.y;
	double sx = double(seg.pointB.x) - ax, sy = double(seg.pointB.y) - ay;
	double pdx = bsp->dx, pdy = bsp->dy;
	// Zero when the seg runs parallel to the partition, which leaves no single crossing point.
	double den = pdy * sx - pdx * sy;
	if (den == 0)
	{
		return false;
	}
	// The crossing as a fraction of the way from A to B. For a seg from 0,0 to 10,0 and a
	// partition at x 4 with dx 0 and dy 8, den is 80, frac is 32 / 80 = 0.4 and the crossing is at
	// x 4.
	double frac = ((double(bsp->x) - ax) * pdy + (ay - double(bsp->y)) * pdx) / den;
	if (frac < 0 || frac > 1)
	{
		return false;
	}
	out.x = fixed_t(floor(ax + frac * sx + 0.5 + 1.5e-8));
	out.y = fixed_t(floor(ay + frac * sy + 0.5 + 1.5e-8));
	return true;
}

static int PointOnNodeSide(const FPolyVertex &v, const node_t *node)
{
	return R_PointOnSide(v.x, v.y, node);
}

static void SplitPoly(FPolyNode *pnode, void *node, fixed_t bbox[4])
{
	// Shared by all levels of the recursion. This works because both lists are done with, or
	// copied into nodes, before a recursive call refills them.
	static TArray<FPolySeg> lists[2];

	// Node references carry a tag in their lowest bit: clear for a node, set for a subsector,
	// whose true address is one byte lower.
	if (!((size_t)node & 1))
	{
		node_t *bsp = (node_t *)node;
		int centerside = R_PointOnSide(pnode->poly->CenterSpot.x, pnode->poly->CenterSpot.y, bsp);
		// The node's length as the loaders would keep it, a 32-bit float.
		double len = double(float(sqrt(double(bsp->dx) * bsp->dx + double(bsp->dy) * bsp->dy)));
		lists[0].Clear();
		lists[1].Clear();
		for (const FPolySeg &seg : pnode->segs)
		{
			bool onA = len == 0 || PartitionDistance(seg.pointA, bsp, len) <= POLY_EPSILON;
			bool onB = len == 0 || PartitionDistance(seg.pointB, bsp, len) <= POLY_EPSILON;
			if (onA && onB)
			{
				// A seg lying along the partition has no side of its own, so it goes with the
				// polyobject's centre.
				lists[centerside].Push(seg);
			}
			else if (onA)
			{
				// One end touches the partition, so the other end decides and no split is made.
				// Cutting here would leave a piece with next to no length.
				lists[PointOnNodeSide(seg.pointB, bsp)].Push(seg);
			}
			else if (onB)
			{
				lists[PointOnNodeSide(seg.pointA, bsp)].Push(seg);
			}
			else
			{
				int sideA = PointOnNodeSide(seg.pointA, bsp);
				int sideB = PointOnNodeSide(seg.pointB, bsp);
				FPolyVertex cross;
				if (sideA != sideB && GetIntersection(seg, bsp, cross))
				{
					// Both halves keep the same wall and meet in the rounded crossing point, so no
					// gap opens between them.
					FPolySeg first = seg, second = seg;
					first.pointB = cross;
					second.pointA = cross;
					lists[sideA].Push(first);
					lists[sideB].Push(second);
				}
				else
				{
					// Either both ends are on one side or no crossing could be worked out; the seg
					// stays whole and follows its A end.
					lists[sideA].Push(seg);
				}
			}
		}
		// Everything is in front, so the node goes down unchanged with its segs as they are. The
		// child's box may grow during the call, so merging it into the caller's box has to come
		// afterwards.
		if (lists[1].Size() == 0)
		{
			SplitPoly(pnode, bsp->children[0], bsp->bbox[0]);
			bbox[BOXTOP] = MAX(bbox[BOXTOP], bsp->bbox[0][BOXTOP]);
			bbox[BOXBOTTOM] = MIN(bbox[BOXBOTTOM], bsp->bbox[0][BOXBOTTOM]);
			bbox[BOXLEFT] = MIN(bbox[BOXLEFT], bsp->bbox[0][BOXLEFT]);
			bbox[BOXRIGHT] = MAX(bbox[BOXRIGHT], bsp->bbox[0][BOXRIGHT]);
		}
		else if (lists[0].Size() == 0)
		{
			SplitPoly(pnode, bsp->children[1], bsp->bbox[1]);
			bbox[BOXTOP] = MAX(bbox[BOXTOP], bsp->bbox[1][BOXTOP]);
			bbox[BOXBOTTOM] = MIN(bbox[BOXBOTTOM], bsp->bbox[1][BOXBOTTOM]);
			bbox[BOXLEFT] = MIN(bbox[BOXLEFT], bsp->bbox[1][BOXLEFT]);
			bbox[BOXRIGHT] = MAX(bbox[BOXRIGHT], bsp->bbox[1][BOXRIGHT]);
		}
		else
		{
			// The outline straddles the partition. The existing node keeps the front part and a
			// new one takes the back, so one polyobject may end up with nodes in many subsectors.
			FPolyNode *back = NewPolyNode();
			back->poly = pnode->poly;
			back->segs = lists[1];
			pnode->segs = lists[0];
			SplitPoly(back, bsp->children[1], bsp->bbox[1]);
			SplitPoly(pnode, bsp->children[0], bsp->bbox[0]);
			for (int c = 0; c < 2; c++)
			{
				bbox[BOXTOP] = MAX(bbox[BOXTOP], bsp->bbox[c][BOXTOP]);
				bbox[BOXBOTTOM] = MIN(bbox[BOXBOTTOM], bsp->bbox[c][BOXBOTTOM]);
				bbox[BOXLEFT] = MIN(bbox[BOXLEFT], bsp->bbox[c][BOXLEFT]);
				bbox[BOXRIGHT] = MAX(bbox[BOXRIGHT], bsp->bbox[c][BOXRIGHT]);
			}
		}
	}
	else
	{
		subsector_t *sub = (subsector_t *)((BYTE *)node - 1);
		LinkIntoSubsector(pnode, sub);
		assert(pnode->segs.Size() != 0);
		// The box starts inside out, so that the first point sets all four edges. The result
		// widens the boxes of the nodes above; nothing in this function shrinks them again.
		fixed_t top = INT_MIN, bottom = INT_MAX, left = INT_MAX, right = INT_MIN;
		for (const FPolySeg &seg : pnode->segs)
		{
			const FPolyVertex *pts[2] = { &seg.pointA, &seg.pointB };
			for (const FPolyVertex *p : pts)
			{
				top = MAX(top, p->y);
				bottom = MIN(bottom, p->y);
				left = MIN(left, p->x);
				right = MAX(right, p->x);
			}
		}
		bbox[BOXTOP] = MAX(bbox[BOXTOP], top);
		bbox[BOXBOTTOM] = MIN(bbox[BOXBOTTOM], bottom);
		bbox[BOXLEFT] = MIN(bbox[BOXLEFT], left);
		bbox[BOXRIGHT] = MAX(bbox[BOXRIGHT], right);
	}
}

void FPolyObj::CreateSubsectorLinks()
{
	if (Sides.Size() == 0 || numsubsectors <= 0)
	{
		return;
	}
	// One node starts out holding the whole outline; SplitPoly divides it among the subsectors it
	// covers.
	FPolyNode *node = NewPolyNode();
	node->poly = this;
	node->segs.Resize(Sides.Size());
	for (unsigned i = 0; i < Sides.Size(); i++)
	{
		const vertex_t *a, *b;
		SidePoints(Sides[i], a, b);
		node->segs[i].pointA = *a;
		node->segs[i].pointB = *b;
		node->segs[i].wall = Sides[i];
	}
	if (!(i_compatflags & COMPATF_POLYOBJ) && numnodes > 0)
	{
		// An empty box to receive the root's result, which nobody reads. The last node in the
		// array is the root of the tree.
		fixed_t dummybbox[4] = { INT_MIN, INT_MAX, INT_MAX, INT_MIN };
		SplitPoly(node, &nodes[numnodes - 1], dummybbox);
	}
	else
	{
		// Without nodes the level is one subsector.
		subsector_t *sub = CenterSubsector != nullptr ? CenterSubsector : &subsectors[0];
		LinkIntoSubsector(node, sub);
	}
}

void FPolyObj::ClearSubsectorLinks()
{
	while (subsectorlinks != nullptr)
	{
		FPolyNode *node = subsectorlinks;
		assert(node->state == 1337);
		// Read before FreePolyNode, which recycles the node.
		FPolyNode *next = node->snext;
		if (node->pnext != nullptr)
		{
			assert(node->pnext->state == 1337);
			node->pnext->pprev = node->pprev;
		}
		if (node->pprev != nullptr)
		{
			assert(node->pprev->state == 1337);
			node->pprev->pnext = node->pnext;
		}
		else if (node->subsector != nullptr)
		{
			// No predecessor means the node was the head of the subsector's list, so the head
			// itself has to move on.
			node->subsector->polys = node->pnext;
		}
		if (node->subsector != nullptr && node->subsector->BSP != nullptr)
		{
			// A cached division of this subsector still includes the polyobject and has to be
			// rebuilt.
			node->subsector->BSP->bDirty = true;
		}
		node->state = -1;
		subsectorlinks = next;
		FreePolyNode(node);
	}
}

void FPolyObj::ClearAllSubsectorLinks()
{
	if (polyobjs != nullptr)
	{
		for (int i = 0; i < PolyCount; i++)
		{
			polyobjs[i].ClearSubsectorLinks();
		}
	}
	ReleaseAllPolyNodes();
}

void PO_LinkToSubsectors()
{
	for (int i = 0; i < po_NumPolyobjs && polyobjs != nullptr; i++)
	{
		// A polyobject without links is new or has moved, as a successful move or turn clears
		// them. Links are thus rebuilt on this call and not at each step, however many steps came
		// in between.
		if (polyobjs[i].subsectorlinks == nullptr)
		{
			polyobjs[i].CreateSubsectorLinks();
		}
	}
}

//==========================================================================
//
// Moving and rotating one step
//
//==========================================================================

DInterpolation *FPolyObj::SetInterpolation()
{
	// One interpolation is shared by the thinkers working on this polyobject. Each call adds a
	// reference that the taker must give back with DelRef, as DPolyAction::StopInterpolation does.
	if (Interpolation == nullptr)
	{
		Interpolation = new DPolyobjInterpolation(this);
	}
	DInterpolation *interp = Interpolation;
	interp->AddRef();
	GC::WriteBarrier(interp);
	return interp;
}

void FPolyObj::StopInterpolation()
{
	if (Interpolation != nullptr)
	{
		Interpolation->DelRef();
	}
}

void FPolyObj::DoMovePolyobj(fixed_t dx, fixed_t dy)
{
	for (unsigned i = 0; i < Vertices.Size(); i++)
	{
		Vertices[i]->x += dx;
		Vertices[i]->y += dy;
		// The previous points shift along, so their offsets from the vertices stay the same.
		if (i < PreviousPoints.Size())
		{
			PreviousPoints[i].x += dx;
			PreviousPoints[i].y += dy;
		}
	}
	for (line_t *line : Lines)
	{
		P_LineMayMove(line);
		line->bbox[BOXTOP] += dy;
		line->bbox[BOXBOTTOM] += dy;
		line->bbox[BOXLEFT] += dx;
		line->bbox[BOXRIGHT] += dx;
	}
}

static FBoundingBox UnionBox(const FBoundingBox &a, const FBoundingBox &b)
{
	FBoundingBox u = a;
	// Two opposite corners are enough to stretch the box over the whole of b.
	u.AddToBox(b.Left(), b.Bottom());
	u.AddToBox(b.Right(), b.Top());
	return u;
}

bool FPolyObj::MovePolyobj(fixed_t dx, fixed_t dy, bool force)
{
	// Saved now, because LinkPolyobj overwrites Bounds and the actors at the old place need new
	// floor heights as well.
	FBoundingBox oldbounds = Bounds;
	UnLinkPolyobj();
	DoMovePolyobj(dx, dy);
	if (!force)
	{
		bool blocked = false;
		for (side_t *sd : Sides)
		{
			// Not cut short at the first hit: each side gets to push what stands in its way. The
			// pushes and damage remain even if the step is then taken back. A forced move skips
			// all of this.
			blocked |= CheckMobjBlocking(sd);
		}
		if (blocked)
		{
			// Undone by the opposite shift, which is exact in integer arithmetic. StartSpot and
			// CenterSpot have not been touched yet, so they need no repair.
			DoMovePolyobj(-dx, -dy);
			LinkPolyobj();
			return false;
		}
	}
	// StartSpot is also the pivot, so it has to travel with the vertices or the next rotation
	// would swing round the old place.
	StartSpot.x += dx;
	StartSpot.y += dy;
	CenterSpot.x += dx;
	CenterSpot.y += dy;
	// Has to come before RecalcActorFloorCeil: it sets the new Bounds used there and puts the
	// polyobject back into the blockmap.
	LinkPolyobj();
	ClearSubsectorLinks();
	RecalcActorFloorCeil(UnionBox(oldbounds, Bounds));
	return true;
}

bool FPolyObj::RotatePolyobj(angle_t delta, bool force)
{
	FBoundingBox oldbounds = Bounds;
	// The angle is unsigned and wraps at a full turn, so the shifted value is a valid index into
	// the sine tables. Angle itself is updated after the move has succeeded.
	int an = int((Angle + delta) >> ANGLETOFINESHIFT);
	UnLinkPolyobj();
	fixed_t c = finecosine[an], s = finesine[an];
	for (unsigned i = 0; i < Vertices.Size() && i < BasePoints.Size(); i++)
	{
		// Keeps the position before this step, both for undoing a blocked turn and as the points
		// to smooth from.
		PreviousPoints[i] = *Vertices[i];
		SQWORD x = BasePoints[i].x, y = BasePoints[i].y;
		// The products need 64 bits. Clearing the low nine bits snaps the offset down to a
		// multiple of 512, or 1/128 of a map unit: 1000 becomes 512 and -1 becomes -512.
		fixed_t rx = fixed_t((x * c - y * s) >> 16) & ~0x1ff;
		fixed_t ry = fixed_t((x * s + y * c) >> 16) & ~0x1ff;
		Vertices[i]->x = StartSpot.x + rx;
		Vertices[i]->y = StartSpot.y + ry;
	}
	ValidCount++;
	// The line boxes must match the turned vertices before CheckMobjBlocking reads them.
	UpdateBBox();
	if (!force)
	{
		bool blocked = false;
		for (side_t *sd : Sides)
		{
			blocked |= CheckMobjBlocking(sd);
		}
		if (blocked)
		{
			for (unsigned i = 0; i < Vertices.Size() && i < PreviousPoints.Size(); i++)
			{
				Vertices[i]->x = PreviousPoints[i].x;
				Vertices[i]->y = PreviousPoints[i].y;
			}
			UpdateBBox();
			LinkPolyobj();
			return false;
		}
	}
	Angle += delta;
	LinkPolyobj();
	ClearSubsectorLinks();
	RecalcActorFloorCeil(UnionBox(oldbounds, Bounds));
	return true;
}

void FPolyObj::RecalcActorFloorCeil(const FBoundingBox &box) const
{
	FBlockThingsIterator it(box);
	AActor *actor;
	while ((actor = it.Next()) != nullptr)
	{
		P_FindFloorCeiling(actor);
	}
}

bool FPolyObj::CheckMobjBlocking(side_t *sd)
{
	// Collects the actors already handled for this side, so that one returned again by the
	// iterator is not pushed and hurt twice.
	static TArray<AActor *> checker;
	line_t *ld = sd->linedef;
	bool blocked = false;

	int top = GetSafeBlockY(ld->bbox[BOXTOP] - bmaporgy);
	int bottom = GetSafeBlockY(ld->bbox[BOXBOTTOM] - bmaporgy);
	int left = GetSafeBlockX(ld->bbox[BOXLEFT] - bmaporgx);
	int right = GetSafeBlockX(ld->bbox[BOXRIGHT] - bmaporgx);
	// The range is clipped to the map, since a line can stick out over its edge.
	bottom = MAX(bottom, 0);
	left = MAX(left, 0);
	top = MIN(top, bmapheight - 1);
	right = MIN(right, bmapwidth - 1);
	checker.Clear();

	FBlockThingsIterator it(left, bottom, right, top);
	AActor *mobj;
	while ((mobj = it.Next()) != nullptr)
	{
		bool seen = false;
		for (AActor *a : checker)
		{
			if (a == mobj)
			{
				seen = true;
				break;
			}
		}
		if (seen)
		{
			continue;
		}
		checker.Push(mobj);
		if (!(mobj->flags & MF_SOLID) || (mobj->flags & MF_NOCLIP))
		{
			continue;
		}
		bool performBlockingThrust;
		if (ld->backsector == nullptr)
		{
			// A one-sided line is a solid wall for whatever is in its way.
			performBlockingThrust = true;
		}
		else
		{
			performBlockingThrust = (ld->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING)) ||
				((ld->flags & ML_BLOCK_PLAYERS) && mobj->player != nullptr) ||
				((ld->flags & ML_BLOCKMONSTERS) && (mobj->flags3 & MF3_ISMONSTER)) ||
				((ld->flags & ML_BLOCK_FLOATERS) && (mobj->flags & MF_FLOAT));
			if (!performBlockingThrust && (ld->flags & ML_3DMIDTEX))
			{
				FLineOpening open;
				// Starts as a fully open gap, so that without a mid-texture the height test below
				// lets the actor pass.
				open.top = INT_MAX;
				open.bottom = -INT_MAX;
				bool midtex = P_LineOpening_3dMidtex(mobj, ld, open, false);
				// Two cases pass: no mid-texture was reported and the actor's head is below the
				// opening's top, or the actor is above the texture and off its floor. Otherwise
				// the texture pushes.
				if (!((!midtex && mobj->Top() < open.top) || (open.aboveMidTexture && mobj->Z() > mobj->floorz)))
				{
					performBlockingThrust = true;
				}
			}
		}
		FBoundingBox box(mobj->X(), mobj->Y(), mobj->radius);
		// Merely touching edges do not count as contact.
		if (box.Right() <= ld->bbox[BOXLEFT] || box.Left() >= ld->bbox[BOXRIGHT] ||
			box.Top() <= ld->bbox[BOXBOTTOM] || box.Bottom() >= ld->bbox[BOXTOP])
		{
			continue;
		}
		// -1 means the actor's box straddles the line; a box wholly on one side has not been
		// reached by it.
		if (box.BoxOnLineSide(ld) != -1)
		{
			continue;
		}
		if (ld->sidedef[1] != nullptr)
		{
			int side = ld->sidedef[0] == sd ? 0 : 1;
			// Of a two-sided line, just the side facing the actor's centre acts on it. Otherwise
			// both sides would push and the opposite thrusts would cancel out.
			if (P_PointOnLineSidePrecise(mobj->X(), mobj->Y(), ld) != side)
			{
				continue;
			}
			if (!performBlockingThrust)
			{
				// The sector on the far side of the line from the actor. Its floor and ceiling are
				// compared without any allowance for stepping up: feet at 0 against a floor at 24
				// are pushed.
				sector_t *other = side == 0 ? ld->backsector : ld->frontsector;
				if (other != nullptr)
				{
					fixed_t floorz = other->floorplane.ZatPoint(mobj->X(), mobj->Y());
					fixed_t ceilz = other->ceilingplane.ZatPoint(mobj->X(), mobj->Y());
					if (mobj->Z() < floorz || mobj->Top() > ceilz)
					{
						performBlockingThrust = true;
					}
				}
			}
		}
		if (performBlockingThrust)
		{
			ThrustMobj(mobj, sd);
			blocked = true;
		}
	}
	return blocked;
}

void FPolyObj::ThrustMobj(AActor *actor, side_t *side)
{
	// Other solid things still count as blocking in CheckMobjBlocking; they just are not moved or
	// damaged.
	if (!(actor->flags & MF_SHOOTABLE) && actor->player == nullptr)
	{
		return;
	}
	const vertex_t *a, *b;
	SidePoints(side, a, b);
	// A quarter turn to the right of the side's direction, which is the way it faces: a side
	// running north pushes east. Unsigned wrapping keeps the result a valid table index.
	angle_t thrustAngle = (R_PointToAngle2(a->x, a->y, b->x, b->y) - ANGLE_90) >> ANGLETOFINESHIFT;

	fixed_t force;
	if (Action != nullptr)
	{
		int speed = Action->GetSpeed();
		// The two kinds of speed have different scales. A turn at speed 8 is stored as 8 << 21 and
		// gives 1 map unit of force; a slide of 16 units a tic gives 2. The clamp to between 1 and
		// 4 units also turns the negative result of a negative speed into 1.
		force = Action->IsKindOf(RUNTIME_CLASS(DRotatePoly)) ? speed >> 8 : speed >> 3;
		force = MAX(force, FRACUNIT);
		force = MIN(force, 4 * FRACUNIT);
	}
	else
	{
		force = FRACUNIT;
	}
	fixed_t thrustX = FixedMul(force, finecosine[thrustAngle]);
	fixed_t thrustY = FixedMul(force, finesine[thrustAngle]);
	actor->velx += thrustX;
	actor->vely += thrustY;
	if (Crush != 0)
	{
		// HurtOnTouch damages on contact. Without it, damage needs the actor to be pinned, that
		// is, unable to go where the push would take it.
		if (HurtOnTouch || !P_CheckMove(actor, actor->X() + thrustX, actor->Y() + thrustY))
		{
			int newdam = P_DamageMobj(actor, nullptr, nullptr, Crush, NAME_Crush);
			P_TraceBleed(newdam > 0 ? newdam : Crush, actor);
		}
	}
	if (level.flags2 & LEVEL2_POLYGRIND)
	{
		actor->Grind(false);
	}
}

//==========================================================================
//
// Thinkers
//
//==========================================================================

IMPLEMENT_POINTY_CLASS(DPolyAction)
	DECLARE_POINTER(m_Interpolation)
END_POINTERS
IMPLEMENT_CLASS(DRotatePoly)
IMPLEMENT_CLASS(DMovePoly)
IMPLEMENT_CLASS(DMovePolyTo)
IMPLEMENT_CLASS(DPolyDoor)

DPolyAction::DPolyAction()
{
}

DPolyAction::DPolyAction(int polyNum)
{
	m_PolyObj = polyNum;
	m_Speed = 0;
	m_Dist = 0;
	// Must come after m_PolyObj is set, as the polyobject is looked up by that number.
	SetInterpolation();
}

void DPolyAction::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_PolyObj << m_Speed << m_Dist << m_Interpolation;
	if (arc.IsLoading())
	{
		// The polyobject is busy again, so that nothing else starts on it while this runs.
		FPolyObj *poly = PO_GetPolyobj(m_PolyObj);
		if (poly != nullptr && poly->Action == nullptr)
		{
			poly->Action = this;
		}
	}
}

void DPolyAction::Destroy()
{
	FPolyObj *poly = PO_GetPolyobj(m_PolyObj);
	// An overriding movement replaces Action without ending the older thinker. When that one
	// finishes it must leave the newcomer's claim in place, hence the comparison.
	if (poly != nullptr && poly->Action == this)
	{
		poly->Action = nullptr;
	}
	StopInterpolation();
	Super::Destroy();
}

void DPolyAction::Stop()
{
	FPolyObj *poly = PO_GetPolyobj(m_PolyObj);
	if (poly != nullptr)
	{
		SN_StopSequence(poly);
	}
	// The thinker is finished after this; callers must not use it again.
	Destroy();
}

void DPolyAction::SetInterpolation()
{
	FPolyObj *poly = PO_GetPolyobj(m_PolyObj);
	m_Interpolation = poly != nullptr ? poly->SetInterpolation() : nullptr;
}

void DPolyAction::StopInterpolation()
{
	if (m_Interpolation != nullptr)
	{
		// Gives the reference back once; clearing the pointer makes a second call, such as the one
		// from Destroy, do nothing.
		m_Interpolation->DelRef();
		m_Interpolation = nullptr;
	}
}

void DMovePoly::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_Angle << m_xSpeed << m_ySpeed;
	if (arc.IsLoading())
	{
		// The angle indexes the sine tables in Tick, so a loaded value is forced into their range.
		m_Angle &= FINEMASK;
	}
}

void DMovePolyTo::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << m_xSpeed << m_ySpeed << m_xTarget << m_yTarget;
}

void DPolyDoor::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	BYTE type = BYTE(m_Type);
	arc << m_Direction << m_TotalDist << m_Tics << m_WaitTics << type << m_Close;
	if (arc.IsLoading())
	{
		// An unknown value becomes a door of no kind, for which Tick does nothing once any wait is
		// over.
		m_Type = type <= PODOOR_SWING ? podoortype_t(type) : PODOOR_NONE;
		// Just sliding doors keep a table angle here. A swinging door stores 1 or -1, and masking
		// would turn the -1 into a large positive number.
		if (m_Type == PODOOR_SLIDE)
		{
			m_Direction &= FINEMASK;
		}
	}
}

static inline int Abs(int v)
{
	return v < 0 ? -v : v;
}

// The distance left after a step at speed. A distance that is already negative (a door's travel
// of half a turn or more, a script's distance past the largest) stays negative: wrapping round
// to a long positive way would send the polyobject off for most of a turn or across the map.
static int DistanceAfterStep(int dist, int speed)
{
	// Worked out in 64 bits so that the subtraction cannot overflow. The sign of the speed gives
	// the direction and does not matter here: 100 left at speed -30 gives 70.
	SQWORD left = SQWORD(dist) - (speed < 0 ? -SQWORD(speed) : SQWORD(speed));
	return SaturateInt32(left);
}

void DRotatePoly::Tick()
{
	FPolyObj *poly = PO_GetPolyobj(m_PolyObj);
	if (poly == nullptr)
	{
		return;
	}
	// Taken as unsigned because turns of half a circle or more have the top bit set; as an int,
	// 0x80000000 would look negative. The value 0xFFFFFFFF stands for turning without end.
	DWORD dist = DWORD(m_Dist);
	DWORD speed = DWORD(Abs(m_Speed));
	if (dist != 0xFFFFFFFF && dist < speed)
	{
		// Shortens the last step to land exactly on the angle. A quarter turn, 64 << 24, at speed
		// 8 << 21 takes 64 tics. If the turn is blocked, m_Dist stays and the step is tried again
		// next tic.
		m_Speed = m_Speed < 0 ? -int(dist) : int(dist);
	}
	if (poly->RotatePolyobj(angle_t(m_Speed)))
	{
		if (dist == 0xFFFFFFFF)
		{
			return;
		}
		m_Dist = int(dist - DWORD(Abs(m_Speed)));
		if (m_Dist == 0)
		{
			SN_StopSequence(poly);
			Destroy();
		}
	}
}

void DMovePoly::Tick()
{
	FPolyObj *poly = PO_GetPolyobj(m_PolyObj);
	if (poly == nullptr)
	{
		return;
	}
	// A blocked step changes neither distance nor speed, so the movement waits and tries again
	// next tic.
	if (poly->MovePolyobj(m_xSpeed, m_ySpeed))
	{
		int absSpeed = Abs(m_Speed);
		m_Dist = DistanceAfterStep(m_Dist, m_Speed);
		if (m_Dist <= 0)
		{
			SN_StopSequence(poly);
			Destroy();
		}
		else if (m_Dist < absSpeed)
		{
			m_Speed = m_Dist * (m_Speed < 0 ? -1 : 1);
			m_xSpeed = fixed_t((SQWORD(m_Speed) * finecosine[m_Angle]) >> 16);
			m_ySpeed = fixed_t((SQWORD(m_Speed) * finesine[m_Angle]) >> 16);
		}
	}
}

void DMovePolyTo::Tick()
{
	FPolyObj *poly = PO_GetPolyobj(m_PolyObj);
	if (poly == nullptr)
	{
		return;
	}
	if (poly->MovePolyobj(m_xSpeed, m_ySpeed))
	{
		int absSpeed = Abs(m_Speed);
		m_Dist = DistanceAfterStep(m_Dist, m_Speed);
		if (m_Dist <= 0)
		{
			SN_StopSequence(poly);
			Destroy();
		}
		else if (m_Dist < absSpeed)
		{
			m_Speed = m_Dist * (m_Speed < 0 ? -1 : 1);
			// The shortened last step is aimed at the target itself and not along the old
			// direction, which absorbs the rounding of the earlier steps.
			m_xSpeed = m_xTarget - poly->StartSpot.x;
			m_ySpeed = m_yTarget - poly->StartSpot.y;
		}
	}
}

void DPolyDoor::Tick()
{
	FPolyObj *poly = PO_GetPolyobj(m_PolyObj);
	if (poly == nullptr)
	{
		return;
	}
	// While waiting, the door does not move. The sound starts on the tic the wait runs out, and
	// movement follows on the next.
	if (m_Tics != 0)
	{
		if (--m_Tics == 0)
		{
			SN_StartSequence(poly, poly->SeqType, SEQ_DOOR, m_Close);
		}
		return;
	}
	switch (m_Type)
	{
	case PODOOR_SLIDE:
		// A distance that is not above zero skips the move: opening ends at once, the wait runs,
		// and closing then ends at once too.
		if (m_Dist <= 0 || poly->MovePolyobj(m_xSpeed, m_ySpeed))
		{
			m_Dist = DistanceAfterStep(m_Dist, m_Speed);
			if (m_Dist <= 0)
			{
				SN_StopSequence(poly);
				if (!m_Close)
				{
					// Fully open: the same way is set up in reverse, to start after the wait. The
					// second arrival, with m_Close set, ends the thinker.
					m_Dist = m_TotalDist;
					m_Close = true;
					m_Tics = m_WaitTics;
					m_Direction = (ANGLE_MAX >> ANGLETOFINESHIFT) - m_Direction;
					m_xSpeed = -m_xSpeed;
					m_ySpeed = -m_ySpeed;
				}
				else
				{
					Destroy();
				}
			}
		}
		else
		{
			// A crushing door keeps pressing, and a door that is still opening tries again next
			// tic; neither turns back.
			if (poly->Crush != 0 || !m_Close)
			{
				break;
			}
			// Blocked while closing: open again for the way it has come.
			m_Dist = m_TotalDist - m_Dist;
			m_Direction = (ANGLE_MAX >> ANGLETOFINESHIFT) - m_Direction;
			m_xSpeed = -m_xSpeed;
			m_ySpeed = -m_ySpeed;
			// Counting as opening again, it will wait and make another attempt to close once it is
			// back.
			m_Close = false;
			SN_StartSequence(poly, poly->SeqType, SEQ_DOOR, 0);
		}
		break;

	case PODOOR_SWING:
		if (m_Dist <= 0 || poly->RotatePolyobj(angle_t(m_Speed)))
		{
			m_Dist = DistanceAfterStep(m_Dist, m_Speed);
			if (m_Dist <= 0)
			{
				SN_StopSequence(poly);
				if (!m_Close)
				{
					m_Dist = m_TotalDist;
					m_Close = true;
					m_Tics = m_WaitTics;
					m_Speed = -m_Speed;
				}
				else
				{
					Destroy();
				}
			}
		}
		else
		{
			if (poly->Crush != 0 || !m_Close)
			{
				break;
			}
			// Turns back by the part already closed: with 60 of 90 degrees still to go, it reopens
			// by 30.
			m_Dist = m_TotalDist - m_Dist;
			m_Speed = -m_Speed;
			m_Close = false;
			SN_StartSequence(poly, poly->SeqType, SEQ_DOOR, 0);
		}
		break;

	default:
		break;
	}
}

//==========================================================================
//
// Entry points
//
//==========================================================================

// Walks a polyobject and its chain of mirrors, each once, at most 100.
class FPolyMirrorIterator
{
public:
	FPolyMirrorIterator(FPolyObj *poly)
		: CurPoly(poly), NumUsedPolys(1)
	{
		// The first polyobject is recorded too, so a chain that leads back to it ends. With 1
		// mirrored to 2 and 2 to 1, the walk gives 1, 2 and stops. The poly passed in must not be
		// null.
		UsedPolys[0] = poly->Number;
	}

	FPolyObj *NextMirror()
	{
		// Returns the current polyobject and looks up its mirror in advance. A mirror number of 0
		// ends the chain, and an unknown one ends it with a message.
		FPolyObj *poly = CurPoly;
		if (poly == nullptr)
		{
			return nullptr;
		}
		int mirror = int(poly->GetMirror());
		CurPoly = nullptr;
		if (mirror != 0 && NumUsedPolys < int(countof(UsedPolys)))
		{
			bool used = false;
			for (int i = 0; i < NumUsedPolys; i++)
			{
				if (UsedPolys[i] == mirror)
				{
					used = true;
					break;
				}
			}
			if (!used)
			{
				UsedPolys[NumUsedPolys++] = mirror;
				CurPoly = PO_GetPolyobj(mirror);
				if (CurPoly == nullptr)
				{
					Printf("Invalid mirror polyobj num %d for polyobj num %d\n", mirror, poly->Number);
				}
			}
		}
		return poly;
	}

private:
	FPolyObj *CurPoly;
	int UsedPolys[100];
	int NumUsedPolys;
};

static void StartPolySequence(FPolyObj *poly, int mode)
{
	SN_StartSequence(poly, poly->SeqType, SEQ_DOOR, mode);
}

bool EV_RotatePoly(line_t *line, int polyNum, int speed, int byteAngle, int direction, bool overRide)
{
	(void)line;
	FPolyObj *poly = PO_GetPolyobj(polyNum);
	if (poly == nullptr)
	{
		Printf("EV_RotatePoly: Invalid polyobj num: %d\n", polyNum);
		return false;
	}
	bool started = false;
	FPolyMirrorIterator it(poly);
	while ((poly = it.NextMirror()) != nullptr)
	{
		if (poly->Action != nullptr && !overRide)
		{
			// A busy polyobject ends the whole chain, so mirrors behind it do not start either.
			// Those already started carry on, and the result is true if there was at least one.
			break;
		}
		DRotatePoly *pe = new DRotatePoly(poly->Number);
		poly->Action = pe;
		if (byteAngle != 0)
		{
			// The byte angle counts 1/256 turns: 64 is a quarter. 255 selects the endless turn
			// that DRotatePoly::Tick recognises.
			pe->m_Dist = byteAngle == 255 ? int(0xFFFFFFFF) : int(DWORD(byteAngle) << 24);
		}
		else
		{
			// Zero asks for a full turn, which does not fit in 32 bits. This is the largest
			// distance that is not the endless mark.
			pe->m_Dist = int(0xFFFFFFFE);
		}
		// Shifted as unsigned, since direction may make the product negative. Mirrors turn the
		// opposite way because direction flips after each one.
		pe->m_Speed = int(DWORD(speed * direction) << 21);
		StartPolySequence(poly, 0);
		direction = -direction;
		started = true;
	}
	return started;
}

bool EV_MovePoly(line_t *line, int polyNum, fixed_t speed, angle_t angle, fixed_t dist, bool overRide)
{
	(void)line;
	FPolyObj *poly = PO_GetPolyobj(polyNum);
	if (poly == nullptr)
	{
		Printf("EV_MovePoly: Invalid polyobj num: %d\n", polyNum);
		return false;
	}
	bool started = false;
	FPolyMirrorIterator it(poly);
	while ((poly = it.NextMirror()) != nullptr)
	{
		if (poly->Action != nullptr && !overRide)
		{
			break;
		}
		DMovePoly *pe = new DMovePoly(poly->Number);
		poly->Action = pe;
		pe->m_Dist = dist;
		pe->m_Speed = speed;
		pe->m_Angle = int(angle >> ANGLETOFINESHIFT);
		// The 64-bit product is needed: 8 map units times a cosine of 1 is 2 to the power of 35
		// before the shift.
		pe->m_xSpeed = fixed_t((SQWORD(speed) * finecosine[pe->m_Angle]) >> 16);
		pe->m_ySpeed = fixed_t((SQWORD(speed) * finesine[pe->m_Angle]) >> 16);
		StartPolySequence(poly, 0);
		// A short move is not worth smoothing; a speed of 0 never finishes and keeps it.
		if (speed != 0 && dist / speed <= 2)
		{
			pe->StopInterpolation();
		}
		// Each mirror heads the opposite way from the one before; the angle wraps round by itself.
		angle += ANGLE_180;
		started = true;
	}
	return started;
}

// The nearest fixed-point value, halves up; a target a script put far outside the map saturates
// instead of overflowing.
static fixed_t RoundToFixed(double v)
{
	double r = floor(v + 0.5 + 1.5e-8);
	// Written as a negated comparison so that a value that is not a number ends up here as well
	// and is not cast.
	if (!(r > double(INT_MIN)))
	{
		return INT_MIN;
	}
	if (r > double(INT_MAX))
	{
		return INT_MAX;
	}
	return fixed_t(r);
}

bool EV_MovePolyTo(line_t *line, int polyNum, fixed_t speed, fixed_t targx, fixed_t targy, bool overRide)
{
	(void)line;
	FPolyObj *poly = PO_GetPolyobj(polyNum);
	if (poly == nullptr)
	{
		Printf("EV_MovePolyTo: Invalid polyobj num: %d\n", polyNum);
		return false;
	}
	// Doubles, because the difference of two far-apart fixed-point coordinates can overflow an
	// int.
	double dx = double(targx) - poly->StartSpot.x;
	double dy = double(targy) - poly->StartSpot.y;
	double dist = sqrt(dx * dx + dy * dy);
	// A move to where it already stands goes nowhere: no direction, and no division by zero.
	double ux = dist > 0 ? dx / dist : 0;
	double uy = dist > 0 ? dy / dist : 0;
	bool started = false;
	FPolyMirrorIterator it(poly);
	while ((poly = it.NextMirror()) != nullptr)
	{
		if (poly->Action != nullptr && !overRide)
		{
			break;
		}
		DMovePolyTo *pe = new DMovePolyTo(poly->Number);
		poly->Action = pe;
		pe->m_Dist = RoundToFixed(dist);
		pe->m_Speed = speed;
		pe->m_xSpeed = RoundToFixed(speed * ux);
		pe->m_ySpeed = RoundToFixed(speed * uy);
		// The way is measured from the first polyobject. Each mirror covers the same length from
		// its own start spot with the direction reversed, so it heads for its own target and not
		// for targx and targy.
		pe->m_xTarget = RoundToFixed(dist * ux + poly->StartSpot.x);
		pe->m_yTarget = RoundToFixed(dist * uy + poly->StartSpot.y);
		if (speed != 0 && pe->m_Dist / speed <= 2)
		{
			pe->StopInterpolation();
		}
		ux = -ux;
		uy = -uy;
		started = true;
	}
	return started;
}

bool EV_OpenPolyDoor(line_t *line, int polyNum, fixed_t speed, angle_t angle, int delay, int distance, podoortype_t type)
{
	(void)line;
	FPolyObj *poly = PO_GetPolyobj(polyNum);
	if (poly == nullptr)
	{
		Printf("EV_OpenPolyDoor: Invalid polyobj num: %d\n", polyNum);
		return false;
	}
	bool started = false;
	int swingdir = 1;
	FPolyMirrorIterator it(poly);
	while ((poly = it.NextMirror()) != nullptr)
	{
		// Doors have no override: a polyobject with any movement running ends the chain.
		if (poly->Action != nullptr)
		{
			break;
		}
		DPolyDoor *pd = new DPolyDoor(poly->Number, type);
		poly->Action = pd;
		started = true;
		if (type == PODOOR_SLIDE)
		{
			pd->m_WaitTics = delay;
			pd->m_Speed = speed;
			// For a sliding door, distance is the length of the way and angle its heading.
			pd->m_Dist = pd->m_TotalDist = distance;
			pd->m_Direction = int(angle >> ANGLETOFINESHIFT);
			pd->m_xSpeed = fixed_t((SQWORD(speed) * finecosine[pd->m_Direction]) >> 16);
			pd->m_ySpeed = fixed_t((SQWORD(speed) * finesine[pd->m_Direction]) >> 16);
			StartPolySequence(poly, 0);
			angle += ANGLE_180;
		}
		else if (type == PODOOR_SWING)
		{
			pd->m_WaitTics = delay;
			pd->m_Direction = swingdir;
			pd->m_Speed = int(DWORD(speed * swingdir) << 21);
			// For a swinging door, angle is the amount to turn and distance is not used. The side
			// it opens to comes from swingdir, which alternates along the mirrors.
			pd->m_Dist = pd->m_TotalDist = int(angle);
			StartPolySequence(poly, 0);
			swingdir = -swingdir;
		}
	}
	return started;
}

bool EV_StopPoly(int polyNum)
{
	FPolyObj *poly = PO_GetPolyobj(polyNum);
	if (poly == nullptr)
	{
		return false;
	}
	// Reaches the thinker recorded in Action; mirrors are not followed. The result tells whether
	// the polyobject exists, so stopping an idle one still returns true.
	if (poly->Action != nullptr)
	{
		poly->Action->Stop();
	}
	return true;
}

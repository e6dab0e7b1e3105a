// Actor links into sectors and the blockmap, the blockmap iterators, sector node lists and the
// shared geometry tests.

#include <algorithm>
#include <cassert>
#include <math.h>
#include <stdlib.h>

#include <new>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "p_maputl.h"

#include "actor.h"
#include "compatibility.h"
#include "gamedef.h"
#include "p_3dfloors.h"
#include "p_3dmidtex.h"
#include "p_blockmap.h"
#include "p_map.h"
#include "basictypes.h"
#include "name.h"
#include "po_man.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "tables.h"
#include "templates.h"
#include "xs_Float.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "m_fixed.h"
#include "printing.h"
#include "tflags.h"

polyblock_t **PolyBlockMap;
msecnode_t *sector_list;
FBlockNode *FBlockNode::FreeBlocks;
// Owns a block from the start, so that its first slot exists before any node is made.
TArray<AActor *> FBlockNode::MetRoom(64);
static unsigned BlockNodesMade;
FBlockThingsIterator *FBlockThingsIterator::LiveList;
unsigned BlockLinkStamp;

// The lines handed to the next link of one actor (P_LinkToWorldWithLines).
static AActor *GivenLinesFor;
static const TArray<line_t *> *GivenLines;

//==========================================================================
// Geometry tests
//==========================================================================

int P_PointOnLineSidePrecise(fixed_t x, fixed_t y, const line_t *line)
{
	return DMulScale32(y - line->v1->y, line->dx, line->v1->x - x, line->dy) > 0;
}

int P_PointOnDivlineSidePrecise(fixed_t x, fixed_t y, const divline_t *line)
{
	return DMulScale32(y - line->y, line->dx, line->x - x, line->dy) > 0;
}

// The axis cases shared by both classic tests; -1 when the line is neither.
static int VanillaAxisSide(fixed_t x, fixed_t y, fixed_t lx, fixed_t ly, fixed_t dx, fixed_t dy)
{
	if (dx == 0)
	{
		return x <= lx ? dy > 0 : dy < 0;
	}
	if (dy == 0)
	{
		return y <= ly ? dx < 0 : dx > 0;
	}
	return -1;
}

int P_VanillaPointOnLineSide(fixed_t x, fixed_t y, const line_t *line)
{
	int side = VanillaAxisSide(x, y, line->v1->x, line->v1->y, line->dx, line->dy);
	if (side >= 0)
	{
		return side;
	}
	fixed_t px = x - line->v1->x;
	fixed_t py = y - line->v1->y;
	fixed_t left = MulScale16(line->dy >> FRACBITS, px);
	fixed_t right = MulScale16(py, line->dx >> FRACBITS);
	return right >= left;
}

int P_VanillaPointOnDivlineSide(fixed_t x, fixed_t y, const divline_t *line)
{
	int side = VanillaAxisSide(x, y, line->x, line->y, line->dx, line->dy);
	if (side >= 0)
	{
		return side;
	}
	fixed_t px = x - line->x;
	fixed_t py = y - line->y;
	if ((line->dy ^ line->dx ^ px ^ py) < 0)
	{
		return (line->dy ^ px) < 0;
	}
	fixed_t left = MulScale16(line->dy >> 8, px >> 8);
	fixed_t right = MulScale16(py >> 8, line->dx >> 8);
	return right >= left;
}

int P_PointOnLineSide(fixed_t x, fixed_t y, const line_t *line)
{
	return (i_compatflags2 & COMPATF2_POINTONLINE) ? P_VanillaPointOnLineSide(x, y, line)
		: P_PointOnLineSidePrecise(x, y, line);
}

int P_PointOnDivlineSide(fixed_t x, fixed_t y, const divline_t *line)
{
	return (i_compatflags2 & COMPATF2_POINTONLINE) ? P_VanillaPointOnDivlineSide(x, y, line)
		: P_PointOnDivlineSidePrecise(x, y, line);
}

fixed_t P_InterceptVector(const divline_t *v2, const divline_t *v1)
{
	double v1x = double(v1->x), v1y = double(v1->y), v1dx = double(v1->dx), v1dy = double(v1->dy);
	double v2x = double(v2->x), v2y = double(v2->y), v2dx = double(v2->dx), v2dy = double(v2->dy);
	double den = v1dy * v2dx - v1dx * v2dy;
	if (den == 0)
	{
		return 0;
	}
	double num = (v1x - v2x) * v1dy + (v2y - v1y) * v1dx;
	return xs_Fix<16>::ToFix(num / den);
}

fixed_t secplane_t::ZatPoint(const AActor *ac) const
{
	return ZatPoint(ac->X(), ac->Y());
}

// Without portals a sector's own planes are the lowest floor and highest ceiling over an actor.
fixed_t sector_t::LowestFloor(AActor *a)
{
	return floorplane.ZatPoint(a);
}

fixed_t sector_t::HighestCeiling(AActor *a)
{
	return ceilingplane.ZatPoint(a);
}

fixed_t P_AproxDistance(fixed_t dx, fixed_t dy)
{
	dx = abs(dx);
	dy = abs(dy);
	return dx + dy - ((dx < dy ? dx : dy) >> 1);
}

void P_MakeDivline(const line_t *line, divline_t *dl)
{
	dl->x = line->v1->x;
	dl->y = line->v1->y;
	dl->dx = line->dx;
	dl->dy = line->dy;
}

int R_PointOnSideSlow(fixed_t x, fixed_t y, const node_t *node)
{
	if (node->dx == 0)
	{
		return x <= node->x ? node->dy > 0 : node->dy < 0;
	}
	if (node->dy == 0)
	{
		return y <= node->y ? node->dx < 0 : node->dx > 0;
	}
	x -= node->x;
	y -= node->y;
	if ((node->dy ^ node->dx ^ x ^ y) < 0)
	{
		return (node->dy ^ x) < 0;
	}
	// Doubles, because the products of long partitions overflow 64-bit fixed point shifts.
	return double(y) * double(node->dx) >= double(node->dy) * double(x);
}

void P_LineOpening(FLineOpening &open, AActor *actor, const line_t *linedef, fixed_t x, fixed_t y,
	fixed_t refx, fixed_t refy, int flags)
{
	if (flags & FLOORCEIL_3DONLY)
	{
		open.topSector = open.bottomSector = nullptr;
		open.ceilingTexture.SetInvalid();
		open.floorTexture.SetInvalid();
		open.floorTerrain = -1;
		open.top = open.lowestFloor = FIXED_MAX;
		open.bottom = FIXED_MIN;
	}
	else
	{
		if (linedef->sidedef[1] == nullptr)
		{
			// No back side (a back sector without one comes only from a broken map): a wall, closed
			// at the front floor. Every field is set, as callers that skip the range read them all.
			sector_t *front = linedef->frontsector;
			fixed_t ff = front != nullptr ? front->floorplane.ZatPoint(x, y) : 0;
			open.topSector = open.bottomSector = front;
			open.top = open.bottom = open.lowestFloor = ff;
			open.range = 0;
			if (front != nullptr)
			{
				open.ceilingTexture = front->GetTexture(sector_t::ceiling);
				open.floorTexture = front->GetTexture(sector_t::floor);
				open.floorTerrain = front->GetTerrain(sector_t::floor);
			}
			else
			{
				open.ceilingTexture.SetInvalid();
				open.floorTexture.SetInvalid();
				open.floorTerrain = -1;
			}
			open.touchesMidTexture = open.aboveMidTexture = false;
			return;
		}
		sector_t *front = linedef->frontsector;
		sector_t *back = linedef->backsector;
		fixed_t fc = front->ceilingplane.ZatPoint(x, y);
		fixed_t ff = front->floorplane.ZatPoint(x, y);
		fixed_t bc = back->ceilingplane.ZatPoint(x, y);
		fixed_t bf = back->floorplane.ZatPoint(x, y);

		open.topSector = fc < bc ? front : back;
		open.top = fc < bc ? fc : bc;
		open.ceilingTexture = open.topSector->GetTexture(sector_t::ceiling);

		bool usefront;
		if (refx == FIXED_MIN || abs(ff - bf) > 256)
		{
			usefront = ff > bf;
		}
		else if (front->floorplane.a == 0 && front->floorplane.b == 0)
		{
			usefront = true;
		}
		else if (back->floorplane.a == 0 && back->floorplane.b == 0)
		{
			usefront = false;
		}
		else
		{
			usefront = P_PointOnLineSide(refx, refy, linedef) == 0;
		}
		open.bottomSector = usefront ? front : back;
		open.bottom = usefront ? ff : bf;
		open.lowestFloor = usefront ? bf : ff;
		open.floorTexture = open.bottomSector->GetTexture(sector_t::floor);
		open.floorTerrain = open.bottomSector->GetTerrain(sector_t::floor);
	}
	if (actor != nullptr && (HasXFloors(linedef->frontsector) || HasXFloors(linedef->backsector)))
	{
		P_LineOpening_XFloors(open, actor, linedef, x, y, refx, refy, (flags & FLOORCEIL_3DRESTRICT) != 0);
	}
	if (actor != nullptr && linedef->frontsector != nullptr && linedef->backsector != nullptr
		&& (linedef->flags & ML_3DMIDTEX))
	{
		// A line that lets missiles through leaves the opening as it is, mark included.
		open.aboveMidTexture = false;
		open.touchesMidTexture = P_LineOpening_3dMidtex(actor, linedef, open, (flags & FLOORCEIL_3DRESTRICT) != 0);
	}
	else
	{
		open.touchesMidTexture = false;
		open.aboveMidTexture = false;
	}
	open.range = fixed_t(uint32_t(open.top) - uint32_t(open.bottom));
}

//==========================================================================
// Blockmap cells and nodes
//==========================================================================

static inline bool CellInMap(int x, int y)
{
	return x >= 0 && y >= 0 && x < bmapwidth && y < bmapheight;
}

// Where the link nodes come from when their free lists are empty: blocks of whole cache lines, one
// node a line, so that a node never lies across two lines and the nodes stay close together.
// Nodes are never given back; their free lists keep them.
template <class T> class FLinkNodeSlab
{
public:
	T *Take()
	{
		if (next == end)
		{
			// Kept for the program's life, as the nodes in them are.
			BYTE *block = static_cast<BYTE *>(::operator new(BLOCK_BYTES, std::align_val_t(LINE)));
			blocks.push_back(block);
			next = block;
			end = block + BLOCK_BYTES;
		}
		T *node = new (next) T;
		next += SLOT;
		return node;
	}

private:
	static constexpr size_t LINE = 64;
	static constexpr size_t SLOT = (sizeof(T) + LINE - 1) / LINE * LINE;
	static constexpr size_t BLOCK_BYTES = SLOT * 256;

	BYTE *next = nullptr;
	BYTE *end = nullptr;
	std::vector<BYTE *> blocks;
};

static FLinkNodeSlab<FBlockNode> BlockNodeSlab;

// The links are the caller's to set.
FBlockNode *FBlockNode::Create(AActor *who, int cellIndex, int edges)
{
	FBlockNode *block;
	if (FreeBlocks != nullptr)
	{
		block = FreeBlocks;
		FreeBlocks = block->chainNext;
	}
	else
	{
		block = BlockNodeSlab.Take();
		if (++BlockNodesMade >= MetRoom.Size())
		{
			MetRoom.Resize(BlockNodesMade * 2 + 32);
		}
	}
	block->cellIndex = cellIndex;
	block->edges = edges;
	block->actor = who;
	return block;
}

void FBlockNode::Release()
{
	chainNext = FreeBlocks;
	FreeBlocks = this;
}

// A cell coordinate is a function of the bits from MAPBLOCKSHIFT up of an edge of the box,
// relative to the blockmap origin. Each edge may move down by its bits below those and up by what
// they lack of a full cell, without changing them or wrapping: the actor's place may move by the
// least of these over both edges of an axis.
void FBlockNode::KeepLinkBox(fixed_t x, fixed_t y, fixed_t radius)
{
	const unsigned below = (1u << MAPBLOCKSHIFT) - 1;
	auto span = [below](fixed_t centre, fixed_t low, fixed_t high, fixed_t &from, unsigned &width) {
		const unsigned down = std::min(unsigned(low) & below, unsigned(high) & below);
		const unsigned up = std::min(below - (unsigned(low) & below), below - (unsigned(high) & below));
		from = fixed_t(unsigned(centre) - down);
		width = down + up + 1;
	};
	linkRadius = radius;
	span(x, x - radius - bmaporgx, x + radius - bmaporgx, linkX, linkWidth);
	span(y, y - radius - bmaporgy, y + radius - bmaporgy, linkY, linkHeight);
}

//==========================================================================
// Linking actors into the world
//==========================================================================

static inline void CreateSecNodeList(AActor *thing, const TArray<line_t *> *lines);
__attribute__((always_inline)) static inline bool KeepsSameSectors(AActor *thing, msecnode_t *const first,
	const TArray<line_t *> &lines);
static void RebuildSecNodeList(AActor *thing, const TArray<line_t *> *lines);
static inline bool BlockRange(const AActor *thing, fixed_t x, fixed_t y, int &x1, int &y1, int &x2, int &y2);

// The sector half of UnlinkFromWorld.
static inline void UnlinkFromSector(AActor *thing)
{
	sector_list = nullptr;
	if (!(thing->flags & MF_NOSECTOR))
	{
		if (thing->sectorPrevLink != nullptr)
		{
			*thing->sectorPrevLink = thing->sectorNext;
			if (thing->sectorNext != nullptr)
			{
				thing->sectorNext->sectorPrevLink = thing->sectorPrevLink;
			}
			thing->sectorNext = nullptr;
			thing->sectorPrevLink = nullptr;
		}
		// The nodes are reused by the next link, or deleted by the caller.
		sector_list = thing->touchingSectors;
		thing->touchingSectors = nullptr;
	}
}

// The sector half of LinkToWorld (sector); lines as for CreateSecNodeList.
static inline void LinkToSector(AActor *thing, sector_t *sec, const TArray<line_t *> *lines)
{
	thing->Sector = sec;
	// Movement needs the play tree's sector alone; the render tree's leaf is looked up when
	// something asks for it.
	thing->subsector = nullptr;

	if (!(thing->flags & MF_NOSECTOR))
	{
		AActor **link = &sec->thinglist;
		AActor *next = *link;
		if ((thing->sectorNext = next))
		{
			next->sectorPrevLink = &thing->sectorNext;
		}
		thing->sectorPrevLink = link;
		*link = thing;

		CreateSecNodeList(thing, lines);
		thing->touchingSectors = sector_list;
		sector_list = nullptr;
	}
}

void AActor::UnlinkFromWorld()
{
	// NOSECTOR or NOBLOCKMAP changed while linked would leave lists that still point at the actor.
	assert(!(flags & MF_NOSECTOR) || sectorPrevLink == nullptr);
	assert(!(flags & MF_NOBLOCKMAP) || blockNodes == nullptr);
	UnlinkFromSector(this);
	if (!(flags & MF_NOBLOCKMAP))
	{
		BlockLinkStamp++;
		FBlockNode *block = blockNodes;
		const bool live = FBlockThingsIterator::AnyLive();
		while (block != nullptr)
		{
			if (live)
			{
				FBlockThingsIterator::NodeReleased(block);
			}
			if (block->cellNext != nullptr)
			{
				block->cellNext->cellPrevLink = block->cellPrevLink;
			}
			*block->cellPrevLink = block->cellNext;
			FBlockNode *next = block->chainNext;
			block->Release();
			block = next;
		}
		blockNodes = nullptr;
	}
}

void AActor::LinkToWorld(bool spawningmapthing)
{
	sector_t *sec;
	if (!spawningmapthing || numgamenodes == 0)
	{
		sec = P_PointInSector(x, y);
	}
	else
	{
		sec = LinkToWorldForMapThing();
	}
	LinkToWorld(sec);
}

void AActor::LinkToWorld(sector_t *sec)
{
	if (sec == nullptr)
	{
		LinkToWorld(false);
		return;
	}
	LinkToSector(this, sec, GivenLines != nullptr && GivenLinesFor == this ? GivenLines : nullptr);

	if (!(flags & MF_NOBLOCKMAP))
	{
		BlockLinkStamp++;
		int x1, y1, x2, y2;
		if (!BlockRange(this, x, y, x1, y1, x2, y2))
		{
			blockNodes = nullptr;
			return;
		}

		// In row order, each node at the head of its cell's list.
		FBlockNode **alink = &blockNodes;
		int rowEdges = FBlockNode::EDGE_BOTTOMROW | (x1 == x2 && y1 == y2 ? FBlockNode::EDGE_ONLYCELL : 0);
		for (int by = y1; by <= y2; ++by, rowEdges = 0)
		{
			int index = by * bmapwidth + x1;
			int edges = rowEdges | FBlockNode::EDGE_LEFTCOLUMN;
			for (int bx = x1; bx <= x2; ++bx, ++index, edges = rowEdges)
			{
				FBlockNode **link = &blocklinks[index];
				FBlockNode *node = FBlockNode::Create(this, index, edges);

				node->cellNext = *link;
				if (node->cellNext != nullptr)
				{
					node->cellNext->cellPrevLink = &node->cellNext;
				}
				node->cellPrevLink = link;
				*link = node;

				*alink = node;
				alink = &node->chainNext;
			}
		}
		*alink = nullptr;
		blockNodes->KeepLinkBox(x, y, radius);
	}
}

void P_LinkToWorldWithLines(AActor *actor, sector_t *sec, const TArray<line_t *> &lines)
{
	struct FHandOver
	{
		FHandOver(AActor *actor, const TArray<line_t *> &lines)
		{
			GivenLinesFor = actor;
			GivenLines = &lines;
		}
		~FHandOver()
		{
			GivenLinesFor = nullptr;
			GivenLines = nullptr;
		}
	} handover(actor, lines);
	actor->LinkToWorld(sec);
}

// The cells an actor at (x, y) is linked into, clamped to the map; false when it lies off the map.
static inline bool BlockRange(const AActor *thing, fixed_t x, fixed_t y, int &x1, int &y1, int &x2, int &y2)
{
	x1 = GetSafeBlockX(x - thing->radius - bmaporgx);
	x2 = GetSafeBlockX(x + thing->radius - bmaporgx);
	y1 = GetSafeBlockY(y - thing->radius - bmaporgy);
	y2 = GetSafeBlockY(y + thing->radius - bmaporgy);
	if (x1 >= bmapwidth || x2 < 0 || y1 >= bmapheight || y2 < 0)
	{
		return false;
	}
	if (x1 < 0) x1 = 0;
	if (y1 < 0) y1 = 0;
	if (x2 >= bmapwidth) x2 = bmapwidth - 1;
	if (y2 >= bmapheight) y2 = bmapheight - 1;
	// The cell numbers of a map 256 or more cells across wrap: a box across the wrap begins in a
	// column (or row) past the one it ends in, a range of no cells.
	return x1 <= x2 && y1 <= y2;
}

// The whole unlink and link of a move.
__attribute__((noinline)) static void RelinkActor(AActor *thing, fixed_t x, fixed_t y, sector_t *sec, const TArray<line_t *> *lines)
{
	thing->UnlinkFromWorld();
	thing->SetXY(x, y);
	if (lines != nullptr)
	{
		P_LinkToWorldWithLines(thing, sec, *lines);
	}
	else
	{
		thing->LinkToWorld(sec);
	}
}

// Always inlined into the move, its one caller, which link-time optimization does across files;
// the warning that a function not declared inline might not be is moot there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
__attribute__((always_inline)) void P_MoveLinkedActor(AActor *thing, fixed_t x, fixed_t y, sector_t *sec,
	const TArray<line_t *> *lines)
{
	// The move asked for the actor's first sector node and the sector links of its neighbours
	// before its position check; the node has come by now, so the second one, which the sector
	// node list reads next, can be asked for while the block nodes are moved.
	if (msecnode_t *firstnode = thing->touchingSectors)
	{
		__builtin_prefetch(firstnode->m_tnext, 1);
	}
	int x1, y1, x2, y2;
	FBlockNode *block = thing->blockNodes;
	if (sec == nullptr || (thing->flags & MF_NOBLOCKMAP) || block == nullptr || FBlockThingsIterator::AnyLive())
	{
		RelinkActor(thing, x, y, sec, lines);
		return;
	}
	// Most moves leave the box in the cells it was linked with, which the first node tells
	// without working out the cells.
	const bool sameCells = block->KeepsLinkBox(x, y, thing->radius);
	if (!sameCells && (!BlockRange(thing, x, y, x1, y1, x2, y2) || block->cellIndex != y1 * bmapwidth + x1))
	{
		RelinkActor(thing, x, y, sec, lines);
		return;
	}

	// Unlinking and linking again would put a fresh node at the head of each cell, with the same
	// edges, and leave every other node where it was: when the actor stays in the same cells, move
	// the nodes it has to the heads instead. Every chain is made by LinkToWorld as a rectangle of
	// cells in row order, so its first and last cells tell which one it is; the last is known only
	// at the end of the chain. Should it differ, the relink takes every node out of its cell, which
	// leaves the other nodes as they were wherever the move put them.
	for (;;)
	{
		FBlockNode **head = &blocklinks[block->cellIndex];
		if (block->cellPrevLink != head)
		{
			*block->cellPrevLink = block->cellNext;
			if (block->cellNext != nullptr)
			{
				block->cellNext->cellPrevLink = block->cellPrevLink;
			}
			block->cellNext = *head;
			block->cellNext->cellPrevLink = &block->cellNext;
			block->cellPrevLink = head;
			*head = block;
		}
		if (block->chainNext == nullptr)
		{
			break;
		}
		block = block->chainNext;
	}
	if (!sameCells)
	{
		if (block->cellIndex != y2 * bmapwidth + x2)
		{
			RelinkActor(thing, x, y, sec, lines);
			return;
		}
		// The same cells from other edges (a clamped or wrapped side of the map, another radius),
		// which tell them from now on.
		thing->blockNodes->KeepLinkBox(x, y, thing->radius);
	}
	BlockLinkStamp += 2;

	thing->SetXY(x, y);
	if (thing->flags & MF_NOSECTOR)
	{
		sector_list = nullptr;
		thing->Sector = sec;
		thing->subsector = nullptr;
		return;
	}
	// Already at the head of its sector's list, the actor would be taken out and put back there.
	if (thing->sectorPrevLink != &sec->thinglist)
	{
		if (thing->sectorPrevLink != nullptr)
		{
			*thing->sectorPrevLink = thing->sectorNext;
			if (thing->sectorNext != nullptr)
			{
				thing->sectorNext->sectorPrevLink = thing->sectorPrevLink;
			}
		}
		AActor *next = sec->thinglist;
		if ((thing->sectorNext = next))
		{
			next->sectorPrevLink = &thing->sectorNext;
		}
		thing->sectorPrevLink = &sec->thinglist;
		sec->thinglist = thing;
	}
	thing->Sector = sec;
	thing->subsector = nullptr;
	// Most moves touch the sectors they touched before: then the list stays where it is, not
	// handed through sector_list and back.
	msecnode_t *const nodes = thing->touchingSectors;
	if (lines == nullptr || !KeepsSameSectors(thing, nodes, *lines))
	{
		sector_list = nodes;
		thing->touchingSectors = nullptr;
		RebuildSecNodeList(thing, lines);
		thing->touchingSectors = sector_list;
	}
	sector_list = nullptr;
}
#pragma GCC diagnostic pop

subsector_t *P_ActorRenderSubsector(AActor *actor)
{
	if (actor->subsector == nullptr)
	{
		actor->subsector = R_PointInSubsector(actor->X(), actor->Y());
	}
	return actor->subsector;
}

sector_t *AActor::LinkToWorldForMapThing()
{
	node_t *node = gamenodes + numgamenodes - 1;
	do
	{
		node = (node_t *)node->children[R_PointOnSideSlow(x, y, node)];
	} while (!((size_t)node & 1));
	subsector_t *ssec = (subsector_t *)((BYTE *)node - 1);

	if (flags4 & MF4_FIXMAPTHINGPOS)
	{
		int blockx = GetSafeBlockX(x - bmaporgx);
		int blocky = GetSafeBlockY(y - bmaporgy);
		if (CellInMap(blockx, blocky))
		{
			for (int *list = blockmaplump + blockmap[blocky * bmapwidth + blockx] + 1; *list != -1; ++list)
			{
				if (*list < 0 || *list >= numlines)
				{
					continue;
				}
				line_t *ldef = &lines[*list];
				if (ldef->frontsector == ldef->backsector)
				{
					continue;
				}
				if (ldef->backsector != nullptr
					&& ldef->frontsector->floorplane == ldef->backsector->floorplane
					&& ldef->frontsector->ceilingplane == ldef->backsector->ceilingplane)
				{
					continue;
				}
				// Strict overlap: touching boxes do not count.
				if (x + radius <= ldef->bbox[BOXLEFT] || x - radius >= ldef->bbox[BOXRIGHT]
					|| y + radius <= ldef->bbox[BOXBOTTOM] || y - radius >= ldef->bbox[BOXTOP])
				{
					continue;
				}

				fixed_t linelen = fixed_t(sqrt(double(ldef->dx) * ldef->dx + double(ldef->dy) * ldef->dy));
				divline_t dll, dlv;
				P_MakeDivline(ldef, &dll);
				dlv.x = x;
				dlv.y = y;
				dlv.dx = SafeDivScale16(ldef->dy, linelen);
				dlv.dy = -SafeDivScale16(ldef->dx, linelen);

				fixed_t distance = abs(P_InterceptVector(&dlv, &dll));
				if (distance < radius)
				{
					DPrintf("%s at (%d,%d) lies on %s line %td, distance = %f\n", GetClass()->TypeName.GetChars(),
						x >> FRACBITS, y >> FRACBITS,
						ldef->dx == 0 ? "vertical" : ldef->dy == 0 ? "horizontal" : "diagonal",
						ldef - lines, distance / 65536.0);
					angle_t finean = R_PointToAngle2(0, 0, ldef->dx, ldef->dy);
					if (ldef->backsector != nullptr && ldef->backsector == ssec->sector)
					{
						finean += ANGLE_90;
					}
					else
					{
						finean -= ANGLE_90;
					}
					finean >>= ANGLETOFINESHIFT;
					fixed_t move = radius - distance;
					SetXY(x + FixedMul(move, finecosine[finean]), y + FixedMul(move, finesine[finean]));
					return P_PointInSector(x, y);
				}
				break;
			}
		}
	}
	return ssec->sector;
}

void AActor::SetOrigin(fixed_t ix, fixed_t iy, fixed_t iz, bool moving)
{
	UnlinkFromWorld();
	if (moving)
	{
		SetMovement(ix - X(), iy - Y(), iz - Z());
	}
	SetXYZ(ix, iy, iz);
	LinkToWorld(false);
	floorz = Sector->floorplane.ZatPoint(ix, iy);
	ceilingz = Sector->ceilingplane.ZatPoint(ix, iy);
	P_FindFloorCeiling(this, FLOORCEIL_SPAWNSPOT);
}

void AActor::SetMovement(fixed_t, fixed_t, fixed_t)
{
}

//==========================================================================
// The lines iterator
//==========================================================================

FBlockLinesIterator::FBlockLinesIterator(int _minx, int _miny, int _maxx, int _maxy, bool keepvalidcount)
{
	if (!keepvalidcount)
	{
		validcount++;
	}
	minx = _minx;
	maxx = _maxx;
	miny = _miny;
	maxy = _maxy;
	Reset();
}

FBlockLinesIterator::FBlockLinesIterator(const FBoundingBox &box)
{
	validcount++;
	maxy = GetSafeBlockY(box.Top() - bmaporgy);
	miny = GetSafeBlockY(box.Bottom() - bmaporgy);
	maxx = GetSafeBlockX(box.Right() - bmaporgx);
	minx = GetSafeBlockX(box.Left() - bmaporgx);
	Reset();
}

void FBlockLinesIterator::StartBlock(int x, int y)
{
	cellX = x;
	cellY = y;
	if (CellInMap(x, y))
	{
		int offset = y * bmapwidth + x;
		polyCursor = PolyBlockMap != nullptr ? PolyBlockMap[offset] : nullptr;
		polyLineIndex = 0;
		lineCursor = blockmaplump + blockmap[offset] + 1;
	}
	else
	{
		polyCursor = nullptr;
		lineCursor = nullptr;
	}
}

line_t *FBlockLinesIterator::Next()
{
	// The common case first: a cell without polyobjects, part way through its list.
	if (polyCursor == nullptr && lineCursor != nullptr)
	{
		const int vc = validcount;
		line_t *const base = lines;
		for (int *cursor = lineCursor; *cursor != -1; cursor++)
		{
			line_t *ld = &base[*cursor];
			if (ld->validcount != vc)
			{
				ld->validcount = vc;
				lineCursor = cursor + 1;
				return ld;
			}
		}
		lineCursor = nullptr;
	}
	while (true)
	{
		while (polyCursor != nullptr)
		{
			FPolyObj *po = polyCursor->polyobj;
			if (po == nullptr || po->Lines.Size() == 0)
			{
				polyCursor = polyCursor->next;
				polyLineIndex = 0;
				continue;
			}
			if (polyLineIndex == 0)
			{
				if (po->ValidCount == validcount)
				{
					polyCursor = polyCursor->next;
					continue;
				}
				po->ValidCount = validcount;
			}
			line_t *ld = po->Lines[polyLineIndex];
			if (++polyLineIndex >= int(po->Lines.Size()))
			{
				polyCursor = polyCursor->next;
				polyLineIndex = 0;
			}
			if (ld->validcount != validcount)
			{
				ld->validcount = validcount;
				return ld;
			}
		}

		if (lineCursor != nullptr)
		{
			while (*lineCursor != -1)
			{
				line_t *ld = &lines[*lineCursor];
				lineCursor++;
				if (ld->validcount != validcount)
				{
					ld->validcount = validcount;
					return ld;
				}
			}
		}

		if (++cellX > maxx)
		{
			cellX = minx;
			if (++cellY > maxy)
			{
				return nullptr;
			}
		}
		StartBlock(cellX, cellY);
	}
}

//==========================================================================
// The things iterator
//==========================================================================

void FBlockThingsIterator::Init()
{
	linkStamp = BlockLinkStamp;
	hashed = false;
	rowOrder = true;
	rememberedCount = 0;
	usedBuckets = 0;
	liveNext = LiveList;
	livePrev = &LiveList;
	if (LiveList != nullptr)
	{
		LiveList->livePrev = &liveNext;
	}
	LiveList = this;
}

FBlockThingsIterator::FBlockThingsIterator()
{
	minx = maxx = miny = maxy = 0;
	cellX = cellY = 0;
	cellEdges = 0;
	nodeCursor = nullptr;
	Init();
}

FBlockThingsIterator::FBlockThingsIterator(int _minx, int _miny, int _maxx, int _maxy)
{
	minx = _minx;
	maxx = _maxx;
	miny = _miny;
	maxy = _maxy;
	Init();
	cellEdges = 0;
	StartBlock(minx, miny);
}

FBlockThingsIterator::FBlockThingsIterator(const FBoundingBox &box)
{
	maxy = GetSafeBlockY(box.Top() - bmaporgy);
	miny = GetSafeBlockY(box.Bottom() - bmaporgy);
	maxx = GetSafeBlockX(box.Right() - bmaporgx);
	minx = GetSafeBlockX(box.Left() - bmaporgx);
	Init();
	cellEdges = 0;
	StartBlock(minx, miny);
}

FBlockThingsIterator::FBlockThingsIterator(int _minx, int _miny, int _maxx, int _maxy, int x, int y,
	FBlockNode *node, AActor *const *returned, size_t returnedCount)
{
	minx = _minx;
	maxx = _maxx;
	miny = _miny;
	maxy = _maxy;
	Init();
	cellX = x;
	cellY = y;
	// As the pass left them on reaching this cell: nothing needed in the first cell, the actor's
	// lowest row from the second row on, its lowest column from the second column on.
	cellEdges = (y != miny ? FBlockNode::EDGE_BOTTOMROW : 0) | (x != minx ? FBlockNode::EDGE_LEFTCOLUMN : 0);
	nodeCursor = node;
	// The pass keeps those in several cells; with the links as they were, every node of an actor
	// tells whether it is in one cell only.
	for (size_t i = 0; i < returnedCount; i++)
	{
		AActor *actor = returned[i];
		if (!(actor->blockNodes->edges & FBlockNode::EDGE_ONLYCELL))
		{
			if (rememberedCount < int(countof(fixedEntries)))
			{
				fixedEntries[rememberedCount++].Actor = actor;
			}
			else
			{
				Remember(actor);
			}
		}
	}
}

void FBlockThingsIterator::NodeReleased(FBlockNode *node)
{
	for (FBlockThingsIterator *it = LiveList; it != nullptr; it = it->liveNext)
	{
		if (it->nodeCursor == node)
		{
			it->nodeCursor = node->cellNext;
		}
	}
}

// From here on the actors already returned are told by the table.
void FBlockThingsIterator::StartHashing()
{
	hashed = true;
	rowOrder = false;
	usedBuckets = 0;
	for (int i = 0; i < rememberedCount; i++)
	{
		HashEntry *entry = GetHashEntry(i);
		unsigned hash = unsigned((size_t)entry->Actor >> 3) & 31;
		entry->Next = (usedBuckets & (1u << hash)) ? hashBuckets[hash] : -1;
		hashBuckets[hash] = i;
		usedBuckets |= 1u << hash;
	}
}

void FBlockThingsIterator::Remember(AActor *actor)
{
	int index = rememberedCount++;
	if (index < int(countof(fixedEntries)))
	{
		fixedEntries[index].Actor = actor;
	}
	else
	{
		if (extraEntries.Size() == 0)
		{
			extraEntries.Grow(50);
		}
		extraEntries.Reserve(1);
		GetHashEntry(index)->Actor = actor;
	}
	if (hashed)
	{
		unsigned hash = unsigned((size_t)actor >> 3) & 31;
		GetHashEntry(index)->Next = (usedBuckets & (1u << hash)) ? hashBuckets[hash] : -1;
		hashBuckets[hash] = index;
		usedBuckets |= 1u << hash;
	}
}

// cellEdges is the walk's to keep: it changes only as a pass over the range steps on.
inline void FBlockThingsIterator::StartBlock(int x, int y)
{
	cellX = x;
	cellY = y;
	nodeCursor = CellInMap(x, y) ? blocklinks[y * bmapwidth + x] : nullptr;
}

void FBlockThingsIterator::Reset()
{
	if (!hashed)
	{
		StartHashing();
	}
	StartBlock(minx, miny);
}

void FBlockThingsIterator::SwitchBlock(int x, int y)
{
	if (!hashed)
	{
		StartHashing();
	}
	minx = maxx = x;
	miny = maxy = y;
	StartBlock(x, y);
}

AActor *FBlockThingsIterator::NextSlow(bool centeronly)
{
	while (true)
	{
		while (nodeCursor != nullptr)
		{
			FBlockNode *block = nodeCursor;
			nodeCursor = block->cellNext;
			AActor *me = block->actor;
			int edges = block->edges;

			if (edges & FBlockNode::EDGE_ONLYCELL)
			{
				// The actor's only cell: it cannot have been returned from another.
				return me;
			}
			if (centeronly)
			{
				// Actors are skipped here that a later plain call may return.
				if (!hashed)
				{
					StartHashing();
				}
				fixed_t left = bmaporgx + (cellX << MAPBLOCKSHIFT);
				fixed_t bottom = bmaporgy + (cellY << MAPBLOCKSHIFT);
				if (me->X() < left || me->X() >= left + MAPBLOCKSIZE
					|| me->Y() < bottom || me->Y() >= bottom + MAPBLOCKSIZE)
				{
					continue;
				}
				return me;
			}
			if (!hashed)
			{
				if (rowOrder && BlockLinkStamp == linkStamp)
				{
					// The cells walked so far are the range's cells before this one in row order,
					// so the actor was met before unless this is the lowest row and column it
					// shares with the range.
					if ((edges & cellEdges) != cellEdges)
					{
						continue;
					}
					Remember(me);
					return me;
				}
				StartHashing();
			}

			unsigned hash = unsigned((size_t)me >> 3) & 31;
			bool seen = false;
			if (usedBuckets & (1u << hash))
			{
				for (int i = hashBuckets[hash]; i >= 0;)
				{
					HashEntry *entry = GetHashEntry(i);
					if (entry->Actor == me)
					{
						seen = true;
						break;
					}
					i = entry->Next;
				}
			}
			if (seen)
			{
				continue;
			}
			Remember(me);
			return me;
		}

		if (!NextCell())
		{
			return nullptr;
		}
		StartBlock(cellX, cellY);
	}
}

//==========================================================================
// Searching outward from an actor
//==========================================================================

AActor *P_BlockmapSearch(AActor *mo, int distance, BlockmapSearchCheck check, void *params)
{
	int startX = GetSafeBlockX(mo->X() - bmaporgx);
	int startY = GetSafeBlockY(mo->Y() - bmaporgy);
	validcount++;

	if (CellInMap(startX, startY))
	{
		if (AActor *target = check(mo, startY * bmapwidth + startX, params))
		{
			return target;
		}
	}
	for (int count = 1; count <= distance; count++)
	{
		int minX = clamp(startX - count, 0, bmapwidth - 1);
		int minY = clamp(startY - count, 0, bmapheight - 1);
		int maxX = startX + count;
		int maxY = startY + count;
		if (maxX < 0 || maxY < 0)
		{
			continue;
		}
		if (maxX >= bmapwidth) maxX = bmapwidth - 1;
		if (maxY >= bmapheight) maxY = bmapheight - 1;

		// Right along the top row, down the right column, left along the bottom row and up the
		// left column, each corner once.
		int blockIndex = minY * bmapwidth + minX;
		int firstStop = minY * bmapwidth + maxX;
		int secondStop = maxY * bmapwidth + maxX;
		int thirdStop = maxY * bmapwidth + minX;
		AActor *target;
		for (int i = blockIndex; i <= firstStop; i++)
		{
			if ((target = check(mo, i, params))) return target;
		}
		for (int i = firstStop + bmapwidth; i <= secondStop; i += bmapwidth)
		{
			if ((target = check(mo, i, params))) return target;
		}
		for (int i = secondStop - 1; i >= thirdStop; i--)
		{
			if ((target = check(mo, i, params))) return target;
		}
		for (int i = thirdStop - bmapwidth; i > blockIndex; i -= bmapwidth)
		{
			if ((target = check(mo, i, params))) return target;
		}
	}
	return nullptr;
}

AActor *RoughBlockCheck(AActor *mo, int index, void *param)
{
	bool onlyseekable = param != nullptr;
	for (FBlockNode *link = blocklinks[index]; link != nullptr; link = link->cellNext)
	{
		AActor *other = link->actor;
		if (other == mo)
		{
			continue;
		}
		if (onlyseekable && !mo->CanSeek(other))
		{
			continue;
		}
		if (mo->IsOkayToAttack(other))
		{
			return other;
		}
	}
	return nullptr;
}

AActor *P_RoughMonsterSearch(AActor *mo, int distance, bool onlyseekable)
{
	// The distance may come from a definition and be far larger than any map. Rings past the one
	// that reaches every edge only go over the border again, and the check changes nothing, so
	// they find nothing new.
	int startX = GetSafeBlockX(mo->X() - bmaporgx);
	int startY = GetSafeBlockY(mo->Y() - bmaporgy);
	int cover = MAX(MAX(startX, bmapwidth - 1 - startX), MAX(startY, bmapheight - 1 - startY));
	if (distance > cover)
	{
		distance = MAX(cover, 0);
	}
	return P_BlockmapSearch(mo, distance, RoughBlockCheck, onlyseekable ? (void *)mo : nullptr);
}

//==========================================================================
// Path traversal
//==========================================================================

TArray<intercept_t> FPathTraverse::intercepts(128);

// The precise side test of a point against a line, from its two products: the point is on the back
// when their sum, shifted down by 32 (DMulScale32), is above 0, which is when the value returned
// here is 0 or more (it cannot wrap).
static inline int64_t Back(int64_t ypart, int64_t xpart)
{
	return (int64_t(uint64_t(ypart) + uint64_t(xpart)) >> 32) - 1;
}

// The side tests of one line for the slots, made as the traversal makes them: negative cross
// values for the slots whose ends lie on two sides of the line.
template<bool TwoX, bool TwoY>
static inline void ExactCrossings(const FCornerCoords &c, fixed_t lx, fixed_t ly, fixed_t ldx, fixed_t ldy,
	int64_t &cross0, int64_t &cross1, int64_t &cross2)
{
	const int64_t ys0 = int64_t(fixed_t(c.y[0] - ly)) * ldx, ye0 = int64_t(fixed_t(c.ey[0] - ly)) * ldx;
	const int64_t xs0 = int64_t(fixed_t(lx - c.x[0])) * ldy, xe0 = int64_t(fixed_t(lx - c.ex[0])) * ldy;
	cross0 = Back(ys0, xs0) ^ Back(ye0, xe0);
	if (TwoX)
	{
		const int64_t xs1 = int64_t(fixed_t(lx - c.x[1])) * ldy, xe1 = int64_t(fixed_t(lx - c.ex[1])) * ldy;
		cross1 = Back(ys0, xs1) ^ Back(ye0, xe1);
	}
	if (TwoY)
	{
		const int64_t ys1 = int64_t(fixed_t(c.y[1] - ly)) * ldx, ye1 = int64_t(fixed_t(c.ey[1] - ly)) * ldx;
		cross2 = Back(ys1, xs0) ^ Back(ye1, xe0);
	}
}

// Kept out of line and whole, its arguments the pointers they are: handed the values read through
// them instead, the loop over a cell's lines would keep copies of those alive for every line.
#if defined(__GNUC__) && !defined(__clang__)
#define CORNER_LINE_APART __attribute__((noipa))
#else
#define CORNER_LINE_APART __attribute__((noinline))
#endif

// Hands the line of word (the test TestCornerCellLines makes of its copy, or of the line itself
// without Shapes, gave cross values of 0 or less) to cross for the slots it lies across, testing
// it again exactly. Apart from the loop over the lines, which passes over most of them: only the
// lines crossed come here and, with Shapes, the copies with no direction, which are tested from
// their lines, and those too far from the trace for the shared test.
template<bool TwoX, bool TwoY, bool Shapes, class Cross>
static CORNER_LINE_APART void CornerCellLineMet(const FCornerCoords &c, const int *word,
	const FBlockLineShape *shape, Cross &cross)
{
	line_t *ld = &lines[*word];
	fixed_t lx, ly, ldx, ldy;
	if (Shapes && (shape->dx | shape->dy) != 0)
	{
		lx = shape->x, ly = shape->y, ldx = shape->dx, ldy = shape->dy;
	}
	else
	{
		lx = ld->v1->x, ly = ld->v1->y, ldx = ld->dx, ldy = ld->dy;
	}
	int64_t cross0, cross1 = 0, cross2 = 0;
	ExactCrossings<TwoX, TwoY>(c, lx, ly, ldx, ldy, cross0, cross1, cross2);
	if (cross0 < 0) cross(0, ld);
	if (cross1 < 0) cross(1, ld);
	if (cross2 < 0) cross(2, ld);
}

// The short traces' common case: the lines of a cell without polyobjects, read straight in the
// iterator's order, each once (stamped with vc), against the traces' ends: slot 0, with TwoX also
// slot 1 and with TwoY also slot 2. cross(slot, line) gets every line a trace's ends lie on two
// sides of.
//
// With Shared (every slot making the same short move, the slots' starts in one cell), a line
// whose first vertex is within 2^30 of slot 0's start on both axes is tested from the side value of
// that start alone: no difference wraps, no sum leaves 64 bits, so the others follow from it
// exactly by adding the products of the offsets between the points (the side value is linear in
// the point); the side values of the exact test, made one by one, are the same. Shared 1 asks
// that of each line; Shared 2, for copies that all lie within 2^29 of their cells (a start lies
// within one cell and a short move of the cell listing the line) and are all their lines', knows
// it, and has no copy without a direction to look for.
//
// With Shapes (the index's copies of the lines, per word of blockmaplump, not null), the lines are
// read from there, a line that can move from itself, and none is stamped: a line listed twice is
// tested twice, and cross must pass over the repeat. A copy with no direction (a line that can
// move, or one with no length) gives every slot a cross value of exactly 0, as does a line the move
// runs along: one test of the values' sign sends both kinds, with the crossed lines, off the
// common path.
template<bool TwoX, bool TwoY, int Shared, bool Shapes, class Cross>
static inline void TestCornerCellLines(const int *list, int vc, const FCornerCoords &c, const FBlockLineShape *shapes,
	Cross &cross)
{
	const int64_t x0 = c.x[0], y0 = c.y[0];
	const int64_t movex = int64_t(c.ex[0]) - x0, movey = int64_t(c.ey[0]) - y0;
	// Both signs turned, so that each product is added.
	const int64_t offx = x0 - c.x[1], offy = int64_t(c.y[1]) - y0;
	const char *const words = reinterpret_cast<const char *>(list);
	const char *const copies = reinterpret_cast<const char *>(Shapes ? shapes + (list - blockmaplump) : nullptr);
	// The list and the copies walked by one offset: 4 bytes of the list to 16 of the copies.
	auto test = [&](ptrdiff_t at) __attribute__((always_inline))
	{
		const FBlockLineShape *shape = Shapes ? reinterpret_cast<const FBlockLineShape *>(copies + at * 4) : nullptr;
		fixed_t lx, ly, ldx, ldy;
		if (Shapes)
		{
			lx = shape->x, ly = shape->y, ldx = shape->dx, ldy = shape->dy;
		}
		else
		{
			line_t *ld = &lines[*reinterpret_cast<const int *>(words + at)];
			if (ld->validcount == vc)
			{
				return;
			}
			ld->validcount = vc;
			lx = ld->v1->x, ly = ld->v1->y, ldx = ld->dx, ldy = ld->dy;
		}
		int64_t any;
		const int64_t fromx = int64_t(lx) - x0, fromy = y0 - ly, upy = ly - y0;
		if (Shared != 0)
		{
			if (Shared == 1 && ((uint64_t(fromx + (int64_t(1) << 30)) | uint64_t(fromy + (int64_t(1) << 30))) >> 31))
			{
				// Too far for the shared test: exactly, apart.
				CornerCellLineMet<TwoX, TwoY, Shapes>(c, reinterpret_cast<const int *>(words + at), shape, cross);
				return;
			}
			// Side values less one unit of the 32-bit shifted scale: 0 or more is the back.
			const int64_t dx = ldx, dy = ldy;
			const int64_t s0 = fromx * dy - upy * dx - (int64_t(1) << 32);
			const int64_t move = movey * dx - movex * dy;
			any = s0 ^ (s0 + move);
			if (TwoX)
			{
				const int64_t s1 = s0 + offx * dy;
				any |= s1 ^ (s1 + move);
			}
			if (TwoY)
			{
				const int64_t s2 = s0 + offy * dx;
				any |= s2 ^ (s2 + move);
			}
		}
		else
		{
			int64_t cross0, cross1 = 0, cross2 = 0;
			ExactCrossings<TwoX, TwoY>(c, lx, ly, ldx, ldy, cross0, cross1, cross2);
			any = cross0 | cross1 | cross2;
		}
		// A negative value: the ends lie on two sides. A fourth or so of the lines run along the
		// move, in no order a branch foretells: only where copies can lack a direction does a 0
		// leave the common path, and the line there is passed over unless its copy does.
		constexpr bool copiesMayLack = Shapes && Shared != 2;
		if (copiesMayLack ? any <= 0 : any < 0)
		{
#if defined(__GNUC__)
			// The direction read again here, not kept from above for every line.
			__asm__ volatile("" ::: "memory");
#endif
			if (!copiesMayLack || any < 0 || (shape->dx | shape->dy) == 0)
			{
				CornerCellLineMet<TwoX, TwoY, Shapes>(c, reinterpret_cast<const int *>(words + at), shape, cross);
			}
		}
	};
	// Four lines a round: one step of the offset for all.
	for (ptrdiff_t at = 0;; at += 4 * sizeof(int))
	{
		if (*reinterpret_cast<const int *>(words + at) == -1)
		{
			break;
		}
		test(at);
		if (*reinterpret_cast<const int *>(words + at + sizeof(int)) == -1)
		{
			break;
		}
		test(at + sizeof(int));
		if (*reinterpret_cast<const int *>(words + at + 2 * sizeof(int)) == -1)
		{
			break;
		}
		test(at + 2 * sizeof(int));
		if (*reinterpret_cast<const int *>(words + at + 3 * sizeof(int)) == -1)
		{
			break;
		}
		test(at + 3 * sizeof(int));
	}
}

#if defined(__x86_64__) && defined(__GNUC__)
#define CORNER_TESTS_WIDE 1

static bool CornerTestsWideFound()
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2");
}
static const bool CornerTestsWideHere = CornerTestsWideFound();
static bool CornerTestsWide = CornerTestsWideHere;

// The sign bits of the lanes whose traces lie across their lines, for TestCornerCellLinesWide:
// lines01 holds two lines' copies, as does lines23, and the lanes come in the order of lines 0, 2,
// 1, 3 (CornerLanesInListOrder puts them in list order); the other values are the traces', in
// every 64-bit lane.
template<bool TwoX, bool TwoY>
static inline __attribute__((target("avx2"), always_inline)) int CornerLanesCrossed(__m256i lines01, __m256i lines23,
	__m256i start, __m256i below, __m256i movex, __m256i movey, __m256i offx, __m256i offy)
{
	const __m256i from = _mm256_sub_epi32(_mm256_unpacklo_epi64(lines01, lines23), start);
	const __m256i dir = _mm256_unpackhi_epi64(lines01, lines23);
	const __m256i dy = _mm256_srli_epi64(dir, 32);
	const __m256i s0 = _mm256_add_epi64(_mm256_sub_epi64(_mm256_mul_epi32(from, dy),
		_mm256_mul_epi32(_mm256_srli_epi64(from, 32), dir)), below);
	const __m256i move = _mm256_sub_epi64(_mm256_mul_epi32(dir, movey), _mm256_mul_epi32(dy, movex));
	__m256i any = _mm256_xor_si256(s0, _mm256_add_epi64(s0, move));
	if (TwoX)
	{
		const __m256i s1 = _mm256_add_epi64(s0, _mm256_mul_epi32(dy, offx));
		any = _mm256_or_si256(any, _mm256_xor_si256(s1, _mm256_add_epi64(s1, move)));
	}
	if (TwoY)
	{
		const __m256i s2 = _mm256_add_epi64(s0, _mm256_mul_epi32(dir, offy));
		any = _mm256_or_si256(any, _mm256_xor_si256(s2, _mm256_add_epi64(s2, move)));
	}
	return _mm256_movemask_pd(_mm256_castsi256_pd(any));
}

// The lanes of CornerLanesCrossed in list order: only for a round that crossed a line, so that
// the common round tests the lanes as they come.
static inline int CornerLanesInListOrder(int lanes)
{
	return (lanes & 9) | ((lanes & 2) << 1) | ((lanes & 4) >> 1);
}

// TestCornerCellLines with Shared 2 and Shapes, four lines a round in the vector unit's 64-bit
// lanes. Under Shared 2 every operand of a product fits in 32 bits (the differences to lines near
// the cell, the move, the offsets between starts in one cell), so the signed 32-bit products
// and their 64-bit sums are the scalar test's own values: the same lines go to
// CornerCellLineMet, in list order. The copies of a last short round are loaded under a mask,
// which reads nothing past the list; the lanes left out are zero, which crosses nothing.
template<bool TwoX, bool TwoY, class Cross>
static __attribute__((target("avx2"), noinline)) void TestCornerCellLinesWide(const int *list,
	const FCornerCoords &c, const FBlockLineShape *shapes, Cross &cross)
{
	const FBlockLineShape *copy = shapes + (list - blockmaplump);
	// The traces' values from the corners as they lie, x[0], x[1], y[0], y[1], then the ends: only
	// the low half of each lane counts for a product, but the start is subtracted from each line's
	// first vertex, x then y, in both halves.
	const __m256i coords = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&c));
	const __m128i from = _mm256_castsi256_si128(coords);
	const __m128i moves = _mm_sub_epi32(_mm256_extracti128_si256(coords, 1), from);
	const __m128i offsets = _mm_sub_epi32(from, _mm_shuffle_epi32(from, _MM_SHUFFLE(2, 3, 0, 1)));
	const __m256i start = _mm256_permute4x64_epi64(_mm256_castsi128_si256(_mm_shuffle_epi32(from, _MM_SHUFFLE(2, 0, 2, 0))), 0);
	const __m256i below = _mm256_set1_epi64x(-(int64_t(1) << 32));
	const __m256i movex = _mm256_broadcastd_epi32(moves);
	const __m256i movey = _mm256_broadcastd_epi32(_mm_shuffle_epi32(moves, _MM_SHUFFLE(2, 2, 2, 2)));
	const __m256i offx = _mm256_broadcastd_epi32(offsets);
	const __m256i offy = _mm256_broadcastd_epi32(_mm_shuffle_epi32(offsets, _MM_SHUFFLE(3, 3, 3, 3)));
	// Rare: the lines of a round whose traces lie across them.
	auto met = [&](const int *word, const FBlockLineShape *first, int lanes) {
		int lines = CornerLanesInListOrder(lanes);
		do
		{
			const int k = __builtin_ctz(lines);
			CornerCellLineMet<TwoX, TwoY, true>(c, word + k, first + k, cross);
			lines &= lines - 1;
		} while (lines != 0);
	};
	const int *word = list;
	int count;
	for (;; word += 4, copy += 4)
	{
		if (word[0] == -1)
		{
			return;
		}
		if (word[1] == -1)
		{
			count = 1;
			break;
		}
		if (word[2] == -1)
		{
			count = 2;
			break;
		}
		if (word[3] == -1)
		{
			count = 3;
			break;
		}
		const __m256i *const four = reinterpret_cast<const __m256i *>(copy);
		if (const int lanes = CornerLanesCrossed<TwoX, TwoY>(_mm256_loadu_si256(four), _mm256_loadu_si256(four + 1),
			start, below, movex, movey, offx, offy))
		{
			met(word, copy, lanes);
		}
	}
	const int *const at = reinterpret_cast<const int *>(copy);
	const __m256i lines = _mm256_set1_epi32(count);
	const __m256i first = _mm256_maskload_epi32(at, _mm256_cmpgt_epi32(lines, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)));
	const __m256i second = _mm256_maskload_epi32(at + 8, _mm256_cmpgt_epi32(lines, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3)));
	if (const int crossed = CornerLanesCrossed<TwoX, TwoY>(first, second, start, below, movex, movey, offx, offy))
	{
		met(word, copy, crossed);
	}
}
#endif

bool P_CornerTestsWide(bool allow)
{
#if CORNER_TESTS_WIDE
	CornerTestsWide = allow && CornerTestsWideHere;
	return CornerTestsWide;
#else
	return false;
#endif
}

// The test of the lines of a plain cell for the slots, in the form their moves allow; with Shapes
// read from shapes (not null) as TestCornerCellLines does, else from the lines, stamped. With
// sameShort the caller knows what c.SameShortMove would say: true.
template<bool TwoX, bool TwoY, bool Shapes, class Cross>
static __attribute__((noinline)) void TestCornerCellPlain(const int *list, int vc, const FCornerCoords &c, bool sameShort,
	const FBlockLineShape *shapes, Cross cross)
{
	if (!sameShort && !c.SameShortMove(TwoX, TwoY))
	{
		TestCornerCellLines<TwoX, TwoY, 0, Shapes>(list, vc, c, shapes, cross);
	}
	else if (Shapes && BlockLineIndex.shapesStillNearCells)
	{
		TestCornerCellLines<TwoX, TwoY, 2, Shapes>(list, vc, c, shapes, cross);
	}
	else
	{
		TestCornerCellLines<TwoX, TwoY, 1, Shapes>(list, vc, c, shapes, cross);
	}
}

// TestCornerCellPlain, or where it would take Shared 2 the wide form of that test when there is
// one, called straight from here: the common way sets up no frame for the others.
template<bool TwoX, bool TwoY, bool Shapes, class Cross>
static inline void TestCornerCell(const int *list, int vc, const FCornerCoords &c, bool sameShort,
	const FBlockLineShape *shapes, Cross cross)
{
#if CORNER_TESTS_WIDE
	if (Shapes && CornerTestsWide && BlockLineIndex.shapesStillNearCells && (sameShort || c.SameShortMove(TwoX, TwoY)))
	{
		TestCornerCellLinesWide<TwoX, TwoY>(list, c, shapes, cross);
		return;
	}
#endif
	TestCornerCellPlain<TwoX, TwoY, Shapes>(list, vc, c, sameShort, shapes, cross);
}

// Where the trace crosses the line, when that is within the trace.
static inline bool CrossingWithin(const divline_t &trace, const line_t *ld, fixed_t &frac)
{
	divline_t dl;
	P_MakeDivline(ld, &dl);
	frac = P_InterceptVector(&trace, &dl);
	return frac >= 0 && frac <= FRACUNIT;
}

bool FPathTraverse::HandedOut(const line_t *ld) const
{
	for (unsigned i = interceptStart; i < intercepts.Size(); i++)
	{
		if (intercepts[i].d.line == ld)
		{
			return true;
		}
	}
	return false;
}

void FPathTraverse::AddLineIntercepts(int bx, int by)
{
	// Long traces test the line's ends against the trace; short ones the trace's ends against the
	// line, which is more precise for them.
	const bool longtrace = trace.dx > 16 * FRACUNIT || trace.dy > 16 * FRACUNIT || trace.dx < -16 * FRACUNIT
		|| trace.dy < -16 * FRACUNIT;
	const bool classic = (i_compatflags2 & COMPATF2_POINTONLINE) != 0;
	const fixed_t endx = trace.x + trace.dx, endy = trace.y + trace.dy;
	// Most cells hold no polyobject: their line list is read straight, in the iterator's order.
	const int *list = nullptr;
	if (CellInMap(bx, by) && (PolyBlockMap == nullptr || PolyBlockMap[by * bmapwidth + bx] == nullptr))
	{
		list = blockmaplump + blockmap[by * bmapwidth + bx] + 1;
	}
	const int vc = validcount;
	if (list != nullptr && !longtrace && !classic)
	{
		FCornerCoords c;
		c.x[0] = c.x[1] = trace.x;
		c.y[0] = c.y[1] = trace.y;
		c.ex[0] = c.ex[1] = endx;
		c.ey[0] = c.ey[1] = endy;
		if (stampFree)
		{
			// The result of a line's test is the same from every cell: one met again in a later
			// cell, and crossed, is in the list already. Without copies no list holds a line.
			if (const FBlockLineShape *shapes = P_BlockmapLineIndex().shapes)
			{
				TestCornerCell<false, false, true>(list, vc, c, false, shapes, [this](int, line_t *ld) {
					if (!HandedOut(ld))
					{
						AddCrossedLine(ld);
					}
				});
			}
			return;
		}
		TestCornerCell<false, false, false>(list, vc, c, false, nullptr, [this](int, line_t *ld) { AddCrossedLine(ld); });
		return;
	}
	FBlockLinesIterator it(bx, by, bx, by, true);
	while (true)
	{
		line_t *ld;
		if (list != nullptr)
		{
			if (*list == -1)
			{
				break;
			}
			ld = &lines[*list++];
			if (ld->validcount == vc)
			{
				continue;
			}
			ld->validcount = vc;
		}
		else if ((ld = it.Next()) == nullptr)
		{
			break;
		}
		int s1, s2;
		if (longtrace)
		{
			s1 = P_PointOnDivlineSide(ld->v1->x, ld->v1->y, &trace);
			s2 = P_PointOnDivlineSide(ld->v2->x, ld->v2->y, &trace);
		}
		else if (classic)
		{
			s1 = P_VanillaPointOnLineSide(trace.x, trace.y, ld);
			s2 = P_VanillaPointOnLineSide(endx, endy, ld);
		}
		else
		{
			const fixed_t lx = ld->v1->x, ly = ld->v1->y, ldx = ld->dx, ldy = ld->dy;
			s1 = DMulScale32(trace.y - ly, ldx, lx - trace.x, ldy) > 0;
			s2 = DMulScale32(endy - ly, ldx, lx - endx, ldy) > 0;
		}
		if (s1 != s2)
		{
			AddCrossedLine(ld);
		}
	}
}

// A line whose sides the trace's ends (or whose ends the trace) fall on: an intercept where it
// crosses within the trace.
void FPathTraverse::AddCrossedLine(line_t *ld)
{
	fixed_t frac;
	if (!CrossingWithin(trace, ld, frac))
	{
		return;
	}
	intercept_t newintercept;
	newintercept.frac = frac;
	newintercept.isLine = true;
	newintercept.done = false;
	newintercept.d.line = ld;
	intercepts.Push(newintercept);
}

void FPathTraverse::AddThingIntercepts(int bx, int by, FBlockThingsIterator &it, bool compatible)
{
	it.SwitchBlock(bx, by);
	while (AActor *thing = it.Next(compatible))
	{
		fixed_t r = thing->radius;
		fixed_t x = thing->X(), y = thing->Y();
		if (compatible)
		{
			// The classic test: one diagonal of the box, the one across the trace.
			fixed_t x1, y1, x2, y2;
			if ((trace.dx ^ trace.dy) > 0)
			{
				x1 = x - r; y1 = y + r;
				x2 = x + r; y2 = y - r;
			}
			else
			{
				x1 = x - r; y1 = y - r;
				x2 = x + r; y2 = y + r;
			}
			if (P_PointOnDivlineSide(x1, y1, &trace) == P_PointOnDivlineSide(x2, y2, &trace))
			{
				continue;
			}
			divline_t dl = { x1, y1, x2 - x1, y2 - y1 };
			fixed_t frac = P_InterceptVector(&trace, &dl);
			if (frac < 0)
			{
				continue;
			}
			intercept_t newintercept = { frac, false, false, {} };
			newintercept.d.thing = thing;
			intercepts.Push(newintercept);
			continue;
		}

		// The four sides of the box, counter-clockwise; only those facing the trace's start.
		const divline_t sides[4] = {
			{ x + r, y + r, -2 * r, 0 },
			{ x + r, y - r, 0, 2 * r },
			{ x - r, y - r, 2 * r, 0 },
			{ x - r, y + r, 0, -2 * r },
		};
		int facing = 0;
		for (const divline_t &side : sides)
		{
			if (P_PointOnDivlineSidePrecise(trace.x, trace.y, &side) != 0)
			{
				continue;
			}
			facing++;
			if (P_PointOnDivlineSidePrecise(side.x, side.y, &trace)
				== P_PointOnDivlineSidePrecise(side.x + side.dx, side.y + side.dy, &trace))
			{
				continue;
			}
			fixed_t frac = P_InterceptVector(&trace, &side);
			if (frac < 0)
			{
				continue;
			}
			intercept_t newintercept = { frac, false, false, {} };
			newintercept.d.thing = thing;
			intercepts.Push(newintercept);
		}
		if (facing == 0)
		{
			// The trace starts inside the box.
			intercept_t newintercept = { 0, false, false, {} };
			newintercept.d.thing = thing;
			intercepts.Push(newintercept);
		}
	}
}

intercept_t *FPathTraverse::NextCrossing()
{
	while (true)
	{
		intercept_t *in = nullptr;
		fixed_t dist = FIXED_MAX;
		for (unsigned i = interceptStart; i < intercepts.Size(); i++)
		{
			intercept_t *scan = &intercepts[i];
			if (scan->frac < dist && !scan->done)
			{
				dist = scan->frac;
				in = scan;
			}
		}
		if (dist > FRACUNIT || in == nullptr)
		{
			return nullptr;
		}
		in->done = true;
		// An actor destroyed by an earlier crossing's callback is not handed out.
		if (!in->isLine && (in->d.thing->ObjectFlags & OF_EuthanizeMe))
		{
			continue;
		}
		return in;
	}
}

FPathTraverse::FPathTraverse(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int flags)
{
	validcount++;
	interceptStart = intercepts.Size();
	Walk(x1, y1, x2, y2, flags);
}

FPathTraverse::FPathTraverse(FCornerTraces &traces, int index)
{
	validcount++;
	interceptStart = intercepts.Size();
	const int xi = index == 1, yi = index == 2;
	if (!traces.shareable[index])
	{
		// The start already moved off a cell boundary stays where it is. Without polyobjects every
		// cell in the map has its list read straight, so none is walked with stamps either.
		stampFree = PolyBlockMap == nullptr;
		Walk(traces.at.x[xi], traces.at.y[yi], traces.at.ex[xi], traces.at.ey[yi], TRAVERSE_LINES);
		return;
	}
#if defined(__SSE2__)
	{
		// The start and the move from the rows of the set's corners, lanes xi and 2 + yi of each,
		// in one move of four lanes.
		static_assert(sizeof(divline_t) == 4 * sizeof(fixed_t) && offsetof(divline_t, dx) == 2 * sizeof(fixed_t),
			"a trace is a start and a move, two lanes each");
		const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&traces.at));
		const __m128i moves = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&traces.at) + 1), starts);
		const __m128 s = _mm_castsi128_ps(starts), m = _mm_castsi128_ps(moves);
		const __m128 picked = index == 0 ? _mm_shuffle_ps(s, m, _MM_SHUFFLE(2, 0, 2, 0))
			: index == 1 ? _mm_shuffle_ps(s, m, _MM_SHUFFLE(2, 1, 2, 1)) : _mm_shuffle_ps(s, m, _MM_SHUFFLE(3, 0, 3, 0));
		_mm_storeu_si128(reinterpret_cast<__m128i *>(&trace), _mm_castps_si128(picked));
	}
#else
	trace.x = traces.at.x[xi];
	trace.y = traces.at.y[yi];
	trace.dx = traces.at.ex[xi] - trace.x;
	trace.dy = traces.at.ey[yi] - trace.y;
#endif
	if (traces.keptCount[index] >= 0)
	{
		// An earlier turn found the crossings.
		for (int i = 0; i < traces.keptCount[index]; i++)
		{
			intercepts.Push(traces.keptIntercepts[index][i]);
		}
		return;
	}
	const int vc = validcount;
	const int *list = blockmaplump + blockmap[traces.cellIndex[index]] + 1;
	const FBlockLineShape *shapes = P_BlockmapLineIndex().shapes;
	if (shapes == nullptr)
	{
		return;	// no copies: no list holds a line
	}

	if (index != 0)
	{
		// A later trace alone in its cell: its corners come first, and its crossings are its own,
		// each handed out once: the lines are not stamped, so a line listed twice is passed over
		// the second time.
		FCornerCoords own;
#if defined(__SSE2__)
		// Each row of the set's corners with the trace's lanes first on each axis: x[1], then
		// y[1], taking the place of the first.
		const __m128i *const rows = reinterpret_cast<const __m128i *>(&traces.at);
		__m128i *const ownRows = reinterpret_cast<__m128i *>(&own);
		if (index == 1)
		{
			_mm_storeu_si128(ownRows, _mm_shuffle_epi32(_mm_loadu_si128(rows), _MM_SHUFFLE(3, 2, 1, 1)));
			_mm_storeu_si128(ownRows + 1, _mm_shuffle_epi32(_mm_loadu_si128(rows + 1), _MM_SHUFFLE(3, 2, 1, 1)));
		}
		else
		{
			_mm_storeu_si128(ownRows, _mm_shuffle_epi32(_mm_loadu_si128(rows), _MM_SHUFFLE(3, 3, 1, 0)));
			_mm_storeu_si128(ownRows + 1, _mm_shuffle_epi32(_mm_loadu_si128(rows + 1), _MM_SHUFFLE(3, 3, 1, 0)));
		}
#else
		own.x[0] = trace.x;
		own.y[0] = trace.y;
		own.ex[0] = traces.at.ex[xi];
		own.ey[0] = traces.at.ey[yi];
		own.x[1] = traces.at.x[1];
		own.y[1] = traces.at.y[1];
		own.ex[1] = traces.at.ex[1];
		own.ey[1] = traces.at.ey[1];
#endif
		TestCornerCell<false, false, true>(list, vc, own, true, shapes, [this](int, line_t *ld) {
			if (!HandedOut(ld))
			{
				AddCrossedLine(ld);
			}
		});
		return;
	}
	// The first turn takes the other traces of its cell along.
	const bool withX = traces.shareable[1] && traces.cellIndex[1] == traces.cellIndex[0];
	const bool withY = traces.shareable[2] && traces.cellIndex[2] == traces.cellIndex[0];
	const FCornerCoords &c = traces.at;
	bool full[3] = {};
	if (withX)
	{
		traces.keptCount[1] = 0;
	}
	if (withY)
	{
		traces.keptCount[2] = 0;
	}
	auto cross = [&](int slot, line_t *ld) {
		if (slot == 0)
		{
			// Unstamped lines: a line listed again was handed out already.
			if (!HandedOut(ld))
			{
				AddCrossedLine(ld);
			}
			return;
		}
		for (int i = 0; i < traces.keptCount[slot]; i++)
		{
			if (traces.keptIntercepts[slot][i].d.line == ld)
			{
				return;
			}
		}
		const int sx = slot == 1, sy = slot == 2;
		divline_t other;
		other.x = traces.at.x[sx];
		other.y = traces.at.y[sy];
		other.dx = traces.at.ex[sx] - other.x;
		other.dy = traces.at.ey[sy] - other.y;
		fixed_t frac;
		if (!CrossingWithin(other, ld, frac))
		{
			return;
		}
		if (traces.keptCount[slot] == FCornerTraces::MaxKept)
		{
			full[slot] = true;
			return;
		}
		intercept_t &in = traces.keptIntercepts[slot][traces.keptCount[slot]++];
		in.frac = frac;
		in.isLine = true;
		in.done = false;
		in.d.line = ld;
	};
	// A short trace moves by no more than 16 units inside its cell, so the moves tested are short;
	// the other traces move as the first one does unless one start alone was moved off a cell
	// boundary.
	const bool sameShort = (!withX || c.ex[1] - c.x[1] == c.ex[0] - c.x[0])
		&& (!withY || c.ey[1] - c.y[1] == c.ey[0] - c.y[0]);
	if (withX && withY)
	{
		TestCornerCell<true, true, true>(list, vc, c, sameShort, shapes, cross);
	}
	else if (withX)
	{
		TestCornerCell<true, false, true>(list, vc, c, sameShort, shapes, cross);
	}
	else if (withY)
	{
		TestCornerCell<false, true, true>(list, vc, c, sameShort, shapes, cross);
	}
	else
	{
		TestCornerCell<false, false, true>(list, vc, c, sameShort, shapes, cross);
	}
	// A trace with more crossings than are kept walks its cell again in its turn.
	if (full[1])
	{
		traces.keptCount[1] = -1;
	}
	if (full[2])
	{
		traces.keptCount[2] = -1;
	}
}

// One axis of a corner trace: where it starts as the traversal moves a start on a cell boundary
// off it, where it ends, its cell column (row); true when it ends in the same column, moving no more
// than a short trace does, inside the map.
#if !defined(__SSE2__)
static inline bool CornerAxis(fixed_t start, fixed_t move, fixed_t org, int cells, fixed_t &from, fixed_t &end, int &cell)
{
	end = start + move;
	from = ((start - org) & (MAPBLOCKSIZE - 1)) == 0 ? start + FRACUNIT : start;
	cell = int((int64_t(from) - org) >> MAPBLOCKSHIFT);
	const fixed_t d = end - from;
	return cell == int((int64_t(end) - org) >> MAPBLOCKSHIFT) && d <= 16 * FRACUNIT && d >= -16 * FRACUNIT
		&& unsigned(cell) < unsigned(cells);
}
#endif

// The set-up of both ways of making an FCornerTraces, from the traces' starts on each axis, lead
// x, trail x, lead y, trail y (as one vector where there are vectors), and their moves.
struct FCornerTracesSetUp
{
#if defined(__SSE2__)
	// (a, a, b, b): the pair made as two lanes, then each lane doubled, in fewer steps than four
	// lanes set one by one.
	static inline __m128i Twice(fixed_t a, fixed_t b)
	{
		const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
		return _mm_unpacklo_epi32(ab, ab);
	}
	static inline __attribute__((always_inline)) void Start(FCornerTraces &t, __m128i starts, __m128i moves)
#else
	static inline __attribute__((always_inline)) void Start(FCornerTraces &t, fixed_t leadx, fixed_t trailx,
		fixed_t leady, fixed_t traily, fixed_t dx, fixed_t dy)
#endif
	{
		FCornerCoords &at = t.at;
		int cellX[2], cellY[2];
#if defined(__SSE2__)
		// The four axes of CornerAxis side by side, lead x, trail x, lead y, trail y, as the
		// corners lie in at: the same 32-bit sums, and each cell from the two halves of the 64-bit
		// difference it is the top of (the cell of the value's top bits, less the origin's, less
		// one when the value's low bits lie below the origin's).
		const __m128i origins = Twice(bmaporgx, bmaporgy);
		const __m128i low = _mm_set1_epi32(MAPBLOCKSIZE - 1);
		const __m128i ends = _mm_add_epi32(starts, moves);
		const __m128i onEdge = _mm_cmpeq_epi32(_mm_and_si128(_mm_sub_epi32(starts, origins), low), _mm_setzero_si128());
		const __m128i froms = _mm_add_epi32(starts, _mm_and_si128(onEdge, _mm_set1_epi32(FRACUNIT)));
		static_assert(sizeof(FCornerCoords) == 8 * sizeof(fixed_t) && offsetof(FCornerCoords, ex) == 4 * sizeof(fixed_t),
			"the corners are stored as two rows of four");
		_mm_storeu_si128(reinterpret_cast<__m128i *>(&at), froms);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(&at) + 1, ends);
		const __m128i originCells = _mm_srai_epi32(origins, MAPBLOCKSHIFT), originLow = _mm_and_si128(origins, low);
		auto cellsOf = [&](__m128i v) {
			return _mm_add_epi32(_mm_sub_epi32(_mm_srai_epi32(v, MAPBLOCKSHIFT), originCells),
				_mm_cmpgt_epi32(originLow, _mm_and_si128(v, low)));
		};
		const __m128i cells = cellsOf(froms);
		const __m128i d = _mm_sub_epi32(ends, froms);
		// Unsigned comparisons as signed ones of values with the top bit turned: the cell inside the
		// map, and the move, 16 units added, no more than 32.
		const __m128i top = _mm_set1_epi32(INT32_MIN);
		const __m128i inside = _mm_cmpgt_epi32(_mm_xor_si128(_mm_setr_epi32(bmapwidth, bmapwidth, bmapheight, bmapheight), top),
			_mm_xor_si128(cells, top));
		const __m128i tooFar = _mm_cmpgt_epi32(_mm_xor_si128(_mm_add_epi32(d, _mm_set1_epi32(16 * FRACUNIT)), top),
			_mm_set1_epi32(int32_t(uint32_t(32 * FRACUNIT) ^ 0x80000000u)));
		const __m128i one = _mm_andnot_si128(tooFar, _mm_and_si128(_mm_cmpeq_epi32(cells, cellsOf(ends)), inside));
		// A trace is shareable when both of its axes are: lead x and lead y, trail x and lead y,
		// lead x and trail y, and a fourth lane (lead x and trail y again) for the unused fourth
		// flag, each made a byte of 0 or 1 so that the flags are stored as one word.
		const __m128i pairs = _mm_and_si128(_mm_shuffle_epi32(one, _MM_SHUFFLE(0, 0, 1, 0)),
			_mm_shuffle_epi32(one, _MM_SHUFFLE(3, 3, 2, 2)));
		const __m128i pairWords = _mm_packs_epi32(pairs, pairs);
		const __m128i flagBytes = _mm_packs_epi16(pairWords, pairWords);
		const uint32_t flags = (i_compatflags2 & COMPATF2_POINTONLINE) != 0 ? 0
			: uint32_t(_mm_cvtsi128_si32(flagBytes)) & 0x01010101u;
		static_assert(sizeof(t.shareable) == sizeof(flags), "four flags in one word");
		memcpy(t.shareable, &flags, sizeof(flags));
		cellX[0] = _mm_cvtsi128_si32(cells);
		cellX[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(cells, _MM_SHUFFLE(1, 1, 1, 1)));
		cellY[0] = _mm_cvtsi128_si32(_mm_shuffle_epi32(cells, _MM_SHUFFLE(2, 2, 2, 2)));
		cellY[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(cells, _MM_SHUFFLE(3, 3, 3, 3)));
#else
		const bool oneX0 = CornerAxis(leadx, dx, bmaporgx, bmapwidth, at.x[0], at.ex[0], cellX[0]);
		const bool oneX1 = CornerAxis(trailx, dx, bmaporgx, bmapwidth, at.x[1], at.ex[1], cellX[1]);
		const bool oneY0 = CornerAxis(leady, dy, bmaporgy, bmapheight, at.y[0], at.ey[0], cellY[0]);
		const bool oneY1 = CornerAxis(traily, dy, bmaporgy, bmapheight, at.y[1], at.ey[1], cellY[1]);
		const int oneBits = int(oneX0) | int(oneX1) << 1 | int(oneY0) << 2 | int(oneY1) << 3;
		// The axes in one word, lead x, trail x, lead y, trail y from the low bit: a trace is
		// shareable when both of its axes are, each test a mask of two bits.
		const int shared = (i_compatflags2 & COMPATF2_POINTONLINE) != 0 ? 0 : oneBits;
		t.shareable[0] = (shared & 5) == 5;
		t.shareable[1] = (shared & 6) == 6;
		t.shareable[2] = (shared & 9) == 9;
		t.shareable[3] = t.shareable[2];
#endif
		t.cellIndex[0] = cellY[0] * bmapwidth + cellX[0];
		t.cellIndex[1] = cellY[0] * bmapwidth + cellX[1];
		t.cellIndex[2] = cellY[1] * bmapwidth + cellX[0];
		for (int k = 0; PolyBlockMap != nullptr && k < 3; k++)
		{
			if (t.shareable[k] && PolyBlockMap[t.cellIndex[k]] != nullptr)
			{
				t.shareable[k] = false;
			}
		}
		t.keptCount[0] = t.keptCount[1] = t.keptCount[2] = -1;
	}
};

FCornerTraces::FCornerTraces(fixed_t leadx, fixed_t leady, fixed_t trailx, fixed_t traily, fixed_t dx, fixed_t dy)
{
#if defined(__SSE2__)
	FCornerTracesSetUp::Start(*this, _mm_setr_epi32(leadx, trailx, leady, traily), FCornerTracesSetUp::Twice(dx, dy));
#else
	FCornerTracesSetUp::Start(*this, leadx, trailx, leady, traily, dx, dy);
#endif
}

FCornerTraces FCornerTraces::OfBox(fixed_t x, fixed_t y, fixed_t radius, fixed_t dx, fixed_t dy)
{
	FCornerTraces traces;
#if defined(__SSE2__)
	// x + radius and x - radius, y + radius and y - radius, each pair turned where its move is
	// not above 0: the radius with its sign turned where the lane's mask is all ones.
	const __m128i moves = FCornerTracesSetUp::Twice(dx, dy);
	const __m128i turned = _mm_xor_si128(_mm_cmpgt_epi32(moves, _mm_setzero_si128()), _mm_setr_epi32(-1, 0, -1, 0));
	const __m128i radii = _mm_sub_epi32(_mm_xor_si128(_mm_set1_epi32(radius), turned), turned);
	FCornerTracesSetUp::Start(traces, _mm_add_epi32(FCornerTracesSetUp::Twice(x, y), radii), moves);
#else
	const fixed_t leadx = dx > 0 ? x + radius : x - radius, trailx = dx > 0 ? x - radius : x + radius;
	const fixed_t leady = dy > 0 ? y + radius : y - radius, traily = dy > 0 ? y - radius : y + radius;
	FCornerTracesSetUp::Start(traces, leadx, trailx, leady, traily, dx, dy);
#endif
	return traces;
}

bool FCornerTraces::TakeEmptyTurn(int index)
{
	if (keptCount[index] != 0)
	{
		return false;
	}
	validcount++;
	return true;
}

void FPathTraverse::Walk(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int flags)
{
	// A start exactly on a cell boundary would make the first cell ambiguous.
	if (((x1 - bmaporgx) & (MAPBLOCKSIZE - 1)) == 0)
	{
		x1 += FRACUNIT;
	}
	if (((y1 - bmaporgy) & (MAPBLOCKSIZE - 1)) == 0)
	{
		y1 += FRACUNIT;
	}

	trace.x = x1;
	trace.y = y1;
	if (flags & TRAVERSE_DELTA)
	{
		trace.dx = x2;
		trace.dy = y2;
	}
	else
	{
		trace.dx = x2 - x1;
		trace.dy = y2 - y1;
	}

	int64_t _x1 = int64_t(x1) - bmaporgx;
	int64_t _y1 = int64_t(y1) - bmaporgy;
	int64_t _x2, _y2;
	if (flags & TRAVERSE_DELTA)
	{
		_x2 = _x1 + x2;
		_y2 = _y1 + y2;
		x2 = fixed_t(uint32_t(x1) + uint32_t(x2));
		y2 = fixed_t(uint32_t(y1) + uint32_t(y2));
	}
	else
	{
		_x2 = int64_t(x2) - bmaporgx;
		_y2 = int64_t(y2) - bmaporgy;
	}

	int xt1 = int(_x1 >> MAPBLOCKSHIFT);
	int yt1 = int(_y1 >> MAPBLOCKSHIFT);
	int xt2 = int(_x2 >> MAPBLOCKSHIFT);
	int yt2 = int(_y2 >> MAPBLOCKSHIFT);
	bool compatible = (flags & TRAVERSE_COMPATIBLE) && (i_compatflags & COMPATF_HITSCAN);

	// Most short traces start and end in one cell: that cell is the whole walk.
	if (xt1 == xt2 && yt1 == yt2)
	{
		if (flags & TRAVERSE_LINES) AddLineIntercepts(xt1, yt1);
		if (flags & TRAVERSE_THINGS)
		{
			FBlockThingsIterator btit;
			AddThingIntercepts(xt1, yt1, btit, compatible);
		}
		return;
	}

	int mapxstep, mapystep;
	fixed_t partialx, partialy, xstep, ystep;
	fixed_t xintercept, yintercept;
	fixed_t adx = fixed_t(uint32_t(x2) - uint32_t(x1));
	fixed_t ady = fixed_t(uint32_t(y2) - uint32_t(y1));

	if (xt2 > xt1)
	{
		mapxstep = 1;
		partialx = FRACUNIT - (fixed_t(_x1 >> MAPBTOFRAC) & (FRACUNIT - 1));
		ystep = SafeDivScale16(ady, abs(adx));
	}
	else if (xt2 < xt1)
	{
		mapxstep = -1;
		partialx = fixed_t(_x1 >> MAPBTOFRAC) & (FRACUNIT - 1);
		ystep = SafeDivScale16(ady, abs(adx));
	}
	else
	{
		mapxstep = 0;
		partialx = FRACUNIT;
		ystep = 256 * FRACUNIT;
	}
	yintercept = fixed_t(_y1 >> MAPBTOFRAC) + MulScale16(partialx, ystep);

	if (yt2 > yt1)
	{
		mapystep = 1;
		partialy = FRACUNIT - (fixed_t(_y1 >> MAPBTOFRAC) & (FRACUNIT - 1));
		xstep = SafeDivScale16(adx, abs(ady));
	}
	else if (yt2 < yt1)
	{
		mapystep = -1;
		partialy = fixed_t(_y1 >> MAPBTOFRAC) & (FRACUNIT - 1);
		xstep = SafeDivScale16(adx, abs(ady));
	}
	else
	{
		mapystep = 0;
		partialy = FRACUNIT;
		xstep = 256 * FRACUNIT;
	}
	xintercept = fixed_t(_x1 >> MAPBTOFRAC) + MulScale16(partialy, xstep);

	// A 45-degree line through cell corners must not miss the corner cells.
	P_StartDiagonalOnCorner(xstep, ystep, partialx, partialy, xintercept, yintercept, xt1, yt1);

	// The cells from the first to the last; things (not null) is the iterator for their actors.
	auto walkCells = [&](FBlockThingsIterator *things) __attribute__((always_inline)) {
		int mapx = xt1;
		int mapy = yt1;
		for (int count = 0; count < 100; count++)
		{
			if (flags & TRAVERSE_LINES) AddLineIntercepts(mapx, mapy);
			if (things) AddThingIntercepts(mapx, mapy, *things, compatible);

			if (mapx == xt2 && mapy == yt2)
			{
				break;
			}
			bool ymatch = SWORD(yintercept >> FRACBITS) == mapy;
			bool xmatch = SWORD(xintercept >> FRACBITS) == mapx;
			if (xmatch && !ymatch)
			{
				xintercept += xstep;
				mapy += mapystep;
			}
			else if (ymatch && !xmatch)
			{
				yintercept += ystep;
				mapx += mapxstep;
			}
			else if (xmatch && ymatch)
			{
				// Through a corner: the two cells beside it are touched too.
				if (compatible)
				{
					break;
				}
				if (flags & TRAVERSE_LINES) AddLineIntercepts(mapx + mapxstep, mapy);
				if (things) AddThingIntercepts(mapx + mapxstep, mapy, *things, false);
				if (flags & TRAVERSE_LINES) AddLineIntercepts(mapx, mapy + mapystep);
				if (things) AddThingIntercepts(mapx, mapy + mapystep, *things, false);
				xintercept += xstep;
				yintercept += ystep;
				mapx += mapxstep;
				mapy += mapystep;
			}
			else
			{
				break;
			}
		}
	};
	// A walk of lines alone, such as a corner trace's, makes no things iterator: that would be
	// cleared and linked in and out for every walk.
	if (flags & TRAVERSE_THINGS)
	{
		FBlockThingsIterator things;
		walkCells(&things);
	}
	else
	{
		walkCells(nullptr);
	}
}

//==========================================================================
// Sector node lists
//==========================================================================

static msecnode_t *headsecnode;
static FLinkNodeSlab<msecnode_t> SectorNodeSlab;

msecnode_t *P_GetSecnode()
{
	msecnode_t *node;
	if (headsecnode != nullptr)
	{
		node = headsecnode;
		headsecnode = headsecnode->m_snext;
	}
	else
	{
		node = SectorNodeSlab.Take();
	}
	return node;
}

void P_PutSecnode(msecnode_t *node)
{
	node->m_snext = headsecnode;
	headsecnode = node;
}

msecnode_t *P_AddSecnode(sector_t *s, AActor *thing, msecnode_t *nextnode)
{
	if (s == nullptr)
	{
		I_FatalError("AddSecnode of 0 for %s\n", thing->GetClass()->TypeName.GetChars());
	}
	for (msecnode_t *node = nextnode; node != nullptr; node = node->m_tnext)
	{
		if (node->m_sector == s)
		{
			node->m_thing = thing;
			return nextnode;
		}
	}

	msecnode_t *node = P_GetSecnode();
	node->visited = false;
	node->m_sector = s;
	node->m_thing = thing;
	node->m_tprev = nullptr;
	node->m_tnext = nextnode;
	if (nextnode != nullptr)
	{
		nextnode->m_tprev = node;
	}
	node->m_sprev = nullptr;
	node->m_snext = s->touching_thinglist;
	if (s->touching_thinglist != nullptr)
	{
		node->m_snext->m_sprev = node;
	}
	s->touching_thinglist = node;
	return node;
}

msecnode_t *P_DelSecnode(msecnode_t *node)
{
	if (node == nullptr)
	{
		return nullptr;
	}
	msecnode_t *tp = node->m_tprev;
	msecnode_t *tn = node->m_tnext;
	if (tp != nullptr)
	{
		tp->m_tnext = tn;
	}
	if (tn != nullptr)
	{
		tn->m_tprev = tp;
	}

	msecnode_t *sp = node->m_sprev;
	msecnode_t *sn = node->m_snext;
	if (sp != nullptr)
	{
		sp->m_snext = sn;
	}
	else
	{
		node->m_sector->touching_thinglist = sn;
	}
	if (sn != nullptr)
	{
		sn->m_sprev = sp;
	}
	P_PutSecnode(node);
	return tn;
}

void P_DelSeclist(msecnode_t *node)
{
	while (node != nullptr)
	{
		node = P_DelSecnode(node);
	}
}

void P_DelSector_List()
{
	if (sector_list != nullptr)
	{
		P_DelSeclist(sector_list);
		sector_list = nullptr;
	}
}

void P_CreateSecNodeList(AActor *thing, fixed_t, fixed_t)
{
	CreateSecNodeList(thing, GivenLines != nullptr && GivenLinesFor == thing ? GivenLines : nullptr);
}

// As P_AddSecnode: a sector already in the list is only marked as kept.
static inline void AddSector(sector_t *s, AActor *thing)
{
	for (msecnode_t *node = sector_list; node != nullptr; node = node->m_tnext)
	{
		if (node->m_sector == s)
		{
			node->m_thing = thing;
			return;
		}
	}
	sector_list = P_AddSecnode(s, thing, sector_list);
}

// Whether the sectors of the lines and the actor's own are exactly the sectors of the list from
// first, so that the full pass would change nothing. Reads the nodes only: every node of an actor's
// list names the actor already, so that nodes that stay as they are are not written (and need not
// be written back when they leave the cache). Lists longer than 32 nodes are left to the full pass.
__attribute__((always_inline)) static inline bool KeepsSameSectors(AActor *thing, msecnode_t *const first,
	const TArray<line_t *> &lines)
{
	const sector_t *own = thing->Sector;
	if (lines.Size() == 0)
	{
		// Most moves touch no line: then the list holds the actor's own sector alone.
		return first != nullptr && first->m_sector == own && first->m_tnext == nullptr;
	}
	const msecnode_t *const second = first != nullptr ? first->m_tnext : nullptr;
	if (lines.Size() == 1 && second != nullptr && second->m_tnext == nullptr)
	{
		// Most moves past a line touch one line and its two sectors: the list's two must be the
		// sectors of the line and the actor's own, which is what the walk below makes of them. With
		// one sector on the line (one-sided, or the same on both sides) they are that one and the
		// actor's own; with two, they are the line's, and the actor's own is one of them.
		const sector_t *const a = first->m_sector, *const b = second->m_sector;
		const sector_t *const front = lines[0]->frontsector, *const back = lines[0]->backsector;
		auto arePair = [a, b](const sector_t *p, const sector_t *q) { return (p == a && q == b) || (p == b && q == a); };
		if (back == nullptr || back == front)
		{
			return arePair(own, front);
		}
		return arePair(front, back) && (own == a || own == b);
	}
	// One bit per node of the list, in list order; past the 32nd node the bit is 0.
	uint32_t all = 0, met = 0, bit = 1;
	for (msecnode_t *node = first; node != nullptr; node = node->m_tnext)
	{
		assert(node->m_thing == thing);
		bit = all + 1;
		all |= bit;
		if (node->m_sector == own)
		{
			met |= bit;
		}
	}
	if (met == 0 || bit == 0)
	{
		return false;
	}
	auto find = [&](const sector_t *s) {
		uint32_t bit = 1;
		for (msecnode_t *node = first; node != nullptr; node = node->m_tnext, bit <<= 1)
		{
			if (node->m_sector == s)
			{
				met |= bit;
				return true;
			}
		}
		return false;
	};
	for (const line_t *ld : lines)
	{
		if (!find(ld->frontsector) || (ld->backsector != nullptr && !find(ld->backsector)))
		{
			return false;
		}
	}
	return met == all;
}

static void RebuildSecNodeList(AActor *thing, const TArray<line_t *> *lines);

// lines: the lines around the actor as a position check found them, else null to walk the blockmap.
// Inline for every move's relink, which mostly keeps the nodes.
__attribute__((always_inline)) static inline void CreateSecNodeList(AActor *thing, const TArray<line_t *> *lines)
{
	// Most moves touch the sectors they touched before: then every node stays as it is.
	if (lines == nullptr || !KeepsSameSectors(thing, sector_list, *lines))
	{
		RebuildSecNodeList(thing, lines);
	}
}

// CreateSecNodeList's whole pass: every node is marked, the sectors met are kept or added, the
// nodes left unmarked are deleted.
__attribute__((noinline)) static void RebuildSecNodeList(AActor *thing, const TArray<line_t *> *lines)
{
	for (msecnode_t *node = sector_list; node != nullptr; node = node->m_tnext)
	{
		node->m_thing = nullptr;
	}

	auto addsectors = [thing](const line_t *ld) {
		AddSector(ld->frontsector, thing);
		if (ld->backsector != nullptr)
		{
			AddSector(ld->backsector, thing);
		}
	};
	if (lines != nullptr)
	{
		for (const line_t *ld : *lines)
		{
			addsectors(ld);
		}
	}
	else
	{
		FBoundingBox box(thing->X(), thing->Y(), thing->radius);
		FBlockLinesIterator it(box);
		while (line_t *ld = it.Next())
		{
			if (box.Right() <= ld->bbox[BOXLEFT] || box.Left() >= ld->bbox[BOXRIGHT]
				|| box.Top() <= ld->bbox[BOXBOTTOM] || box.Bottom() >= ld->bbox[BOXTOP])
			{
				continue;
			}
			if (box.BoxOnLineSide(ld) != -1)
			{
				continue;
			}
			addsectors(ld);
		}
	}
	AddSector(thing->Sector, thing);

	msecnode_t *node = sector_list;
	while (node != nullptr)
	{
		if (node->m_thing == nullptr)
		{
			if (node == sector_list)
			{
				sector_list = node->m_tnext;
			}
			node = P_DelSecnode(node);
		}
		else
		{
			node = node->m_tnext;
		}
	}
}

void P_StartDiagonalOnCorner(fixed_t xstep, fixed_t ystep, fixed_t &partialx, fixed_t &partialy,
	fixed_t &xintercept, fixed_t &yintercept, int cellx, int celly)
{
	if (abs(xstep) == FRACUNIT && abs(ystep) == FRACUNIT)
	{
		if (ystep < 0)
		{
			partialx = FRACUNIT - partialx;
		}
		if (xstep < 0)
		{
			partialy = FRACUNIT - partialy;
		}
		if (partialx == partialy)
		{
			xintercept = cellx << FRACBITS;
			yintercept = celly << FRACBITS;
		}
	}
}

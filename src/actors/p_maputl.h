// Finding actors and lines by position: the actor links into sectors and blockmap cells, the two
// blockmap iterators every collision and search routine uses, the sector node lists, and the
// geometry tests all movement code shares (which side of a line a point is on, where two lines
// cross, the opening of a two-sided line).
//
// The iterators survive actors being unlinked or destroyed while they run: unlinking moves any
// live things iterator that stands on the released node on to the next node of the cell.
#ifndef __P_MAPUTL_H__
#define __P_MAPUTL_H__

#include "basictypes.h"
#include "m_bbox.h"
#include "p_blockmap.h"
#include "tarray.h"
#include "textures.h"
#include "s_sound.h"

class AActor;
struct line_t;
struct sector_t;
struct subsector_t;
struct node_t;
struct msecnode_t;
struct FPolyObj;

//==========================================================================
// Geometry tests
//==========================================================================

// A line as a point and a direction.
struct divline_t
{
	fixed_t x, y;
	fixed_t dx, dy;
};

// 0 front, 1 back. The plain forms switch to the classic tests under the point-on-line
// compatibility option; the precise forms never do.
int P_PointOnLineSidePrecise(fixed_t x, fixed_t y, const line_t *line);
int P_PointOnDivlineSidePrecise(fixed_t x, fixed_t y, const divline_t *line);
int P_VanillaPointOnLineSide(fixed_t x, fixed_t y, const line_t *line);
int P_VanillaPointOnDivlineSide(fixed_t x, fixed_t y, const divline_t *line);
int P_PointOnLineSide(fixed_t x, fixed_t y, const line_t *line);
int P_PointOnDivlineSide(fixed_t x, fixed_t y, const divline_t *line);

// The fraction along trace (16.16) where it crosses line; 0 for parallel lines.
fixed_t P_InterceptVector(const divline_t *trace, const divline_t *line);
fixed_t P_AproxDistance(fixed_t dx, fixed_t dy);
// The line's first vertex and direction.
void P_MakeDivline(const line_t *line, divline_t *dl);

// The side of a BSP partition a point lies on, decided in doubles.
int R_PointOnSideSlow(fixed_t x, fixed_t y, const node_t *node);

// Floor and ceiling finding flags.
enum
{
	FLOORCEIL_SPAWNSPOT = 1,
	FLOORCEIL_SAMESECTOR = 2,
	FLOORCEIL_3DONLY = 4,
	FLOORCEIL_3DRESTRICT = 8,
};

// The vertical gap of a two-sided line at one point.
struct FLineOpening
{
	fixed_t top;
	fixed_t bottom;
	fixed_t range;
	fixed_t lowestFloor;
	sector_t *bottomSector;
	sector_t *topSector;
	FTextureID ceilingTexture;
	FTextureID floorTexture;
	int floorTerrain;
	bool touchesMidTexture;
	bool aboveMidTexture;
};

// refx = FIXED_MIN asks for the higher floor as the bottom regardless of where the actor is.
void P_LineOpening(FLineOpening &open, AActor *actor, const line_t *linedef, fixed_t x, fixed_t y,
	fixed_t refx = FIXED_MIN, fixed_t refy = 0, int flags = 0);

//==========================================================================
// Blockmap links and iteration
//==========================================================================

// A blockmap cell is 128 units square.
enum
{
	MAPBLOCKUNITS = 128,
	MAPBLOCKSHIFT = FRACBITS + 7,
	MAPBLOCKSIZE = MAPBLOCKUNITS << FRACBITS,
	MAPBTOFRAC = MAPBLOCKSHIFT - FRACBITS,
};

// A blockmap cell coordinate of a position relative to the blockmap origin; on maps 256 cells or
// more across the numbers wrap into 0..511.
inline int GetSafeBlockX(int blockx)
{
	blockx >>= MAPBLOCKSHIFT;
	return blockx <= bmapnegx ? blockx & 0x1FF : blockx;
}
inline int GetSafeBlockY(int blocky)
{
	blocky >>= MAPBLOCKSHIFT;
	return blocky <= bmapnegy ? blocky & 0x1FF : blocky;
}

// One actor linked into one cell: in the cell's list and in the actor's chain of cells.
struct FBlockNode
{
	AActor *actor;
	int cellIndex;
	// Where the cell lies in the actor's rectangle of cells (the EDGE_ bits), fixed at the link:
	// the things iterator tells from it, without a table, whether it met the actor before.
	int edges;
	FBlockNode **cellPrevLink;
	FBlockNode *cellNext;
	FBlockNode *chainNext;
	// On the first node of a chain, in room the node's slot has spare: where the actor, with
	// this radius, stands with its box in the cells of the chain, or within them; x from linkX
	// up to less than linkX + linkWidth, y likewise.
	fixed_t linkRadius;
	fixed_t linkX, linkY;
	unsigned linkWidth, linkHeight;

	enum
	{
		EDGE_LEFTCOLUMN = 1,	// the actor's lowest column of cells
		EDGE_BOTTOMROW = 2,		// the actor's lowest row of cells
		EDGE_ONLYCELL = 4,		// the actor is linked into this cell alone
	};

	static FBlockNode *FreeBlocks;
	// Room for as many actors as there are nodes (made so far, in cells or free) and one more,
	// grown as nodes are made: no walk over cells meets more actors than there are nodes, so one
	// that lists each actor it meets once can fill it unchecked while nothing is linked.
	static TArray<AActor *> MetRoom;
	static FBlockNode *Create(AActor *who, int cellIndex, int edges);
	void Release();
	// Sets the link fields of a chain's first node for an actor at (x, y) with this radius.
	void KeepLinkBox(fixed_t x, fixed_t y, fixed_t radius);
	// Whether the actor at (x, y) with this radius lies in the cells of the chain by them.
	bool KeepsLinkBox(fixed_t x, fixed_t y, fixed_t radius) const
	{
		return ((unsigned(x - linkX) < linkWidth) & (unsigned(y - linkY) < linkHeight)) && radius == linkRadius;
	}
};

// The polyobjects whose lines touch a cell. PolyBlockMap is null when the map has none.
// A free element (polyobj null) stays in its cell's list and is taken by the next link.
struct FPolyLink
{
	FPolyObj *polyobj;
	FPolyLink *prev;
	FPolyLink *next;
};
typedef FPolyLink polyblock_t;
extern polyblock_t **PolyBlockMap;

// Every line of a range of cells once per validcount stamp, polyobject lines of a cell first.
class FBlockLinesIterator
{
public:
	FBlockLinesIterator(int minx, int miny, int maxx, int maxy, bool keepvalidcount = false);
	explicit FBlockLinesIterator(const FBoundingBox &box);
	line_t *Next();
	void Reset()
	{
		StartBlock(minx, miny);
	}
	// The rest of the current cell's line list when no polyobject lines of the cell are pending,
	// else null. The caller walks it itself (skipping and stamping lines by validcount as Next
	// does), then goes on with Next, which starts on the following cell.
	const int *TakePlainList()
	{
		if (polyCursor != nullptr || lineCursor == nullptr)
		{
			return nullptr;
		}
		const int *list = lineCursor;
		lineCursor = nullptr;
		return list;
	}

private:
	void StartBlock(int x, int y);

	int minx, maxx;
	int miny, maxy;
	int cellX, cellY;
	polyblock_t *polyCursor;
	int polyLineIndex;
	int *lineCursor;
};

// Counts the changes to the actors linked into blockmap cells (every link and unlink), so that
// a list of the actors found in some cells can tell whether it still holds.
extern unsigned BlockLinkStamp;

// Every actor linked into a range of cells, each once (or, centre-only, from the cell that holds
// its centre). Unlinking an actor while an iterator runs is safe.
//
// An actor in several cells is returned from the first of them the walk reaches. While nothing
// is linked or unlinked, that is the cell at the lowest row and column it shares with the range,
// which its node tells; after any change, or once SwitchBlock, Reset or a centre-only call has
// made the walk other than one pass over the range, the actors already returned are looked up
// in a table of them instead.
class FBlockThingsIterator
{
public:
	FBlockThingsIterator();
	FBlockThingsIterator(int minx, int miny, int maxx, int maxy);
	explicit FBlockThingsIterator(const FBoundingBox &box);
	// Takes over a walk of the range that the caller began by hand, as one pass in row order
	// (rows from the bottom, each from the left) during which nothing was linked or unlinked: it
	// stands in cell (x, y) at node (null for the end of the cell's list) and has so far returned
	// the actors in returned, in that order. Next goes on exactly as an iterator that made the
	// same walk would.
	FBlockThingsIterator(int minx, int miny, int maxx, int maxy, int x, int y, FBlockNode *node,
		AActor *const *returned, size_t returnedCount);
	~FBlockThingsIterator()
	{
		// Iterators end in the reverse order of their making, nearly always.
		if (livePrev == &LiveList)
		{
			LiveList = liveNext;
		}
		else
		{
			*livePrev = liveNext;
		}
		if (liveNext != nullptr)
		{
			liveNext->livePrev = livePrev;
		}
	}
	FBlockThingsIterator(const FBlockThingsIterator &) = delete;
	FBlockThingsIterator &operator=(const FBlockThingsIterator &) = delete;

	AActor *Next(bool centeronly = false)
	{
		// Inline while the walk is its one pass over the range with nothing linked or unlinked:
		// an actor in one cell, an actor in several (while the list of them has room), and the
		// step to the next cell. The rest is NextSlow's.
		if (!centeronly && rowOrder)
		{
			while (true)
			{
				FBlockNode *block = nodeCursor;
				if (block == nullptr)
				{
					if (!NextCell())
					{
						return nullptr;
					}
					nodeCursor = unsigned(cellX) < unsigned(bmapwidth) && unsigned(cellY) < unsigned(bmapheight)
						? blocklinks[cellY * bmapwidth + cellX] : nullptr;
					continue;
				}
				int edges = block->edges;
				if (!(edges & FBlockNode::EDGE_ONLYCELL))
				{
					if (BlockLinkStamp != linkStamp || rememberedCount >= int(countof(fixedEntries)))
					{
						break;
					}
					if ((edges & cellEdges) != cellEdges)
					{
						nodeCursor = block->cellNext;
						continue;
					}
					fixedEntries[rememberedCount++].Actor = block->actor;
				}
				nodeCursor = block->cellNext;
				return block->actor;
			}
		}
		return NextSlow(centeronly);
	}
	void Reset();
	void SwitchBlock(int x, int y);

	// The range of cells it was made for.
	int MinX() const { return minx; }
	int MinY() const { return miny; }
	int MaxX() const { return maxx; }
	int MaxY() const { return maxy; }

	// Unlinking calls this before a node leaves its cell list.
	static void NodeReleased(FBlockNode *node);
	static bool AnyLive()
	{
		return LiveList != nullptr;
	}

private:
	struct HashEntry
	{
		AActor *Actor;
		int Next;
	};

	void Init();
	AActor *NextSlow(bool centeronly);
	// Steps to the next cell of the range, rows from the bottom, each from the left; false past
	// the last. Calls after the end go on past the range.
	bool NextCell()
	{
		if (++cellX > maxx)
		{
			cellX = minx;
			if (++cellY > maxy)
			{
				rowOrder = false;
				return false;
			}
			cellEdges = FBlockNode::EDGE_BOTTOMROW;
		}
		else
		{
			cellEdges |= FBlockNode::EDGE_LEFTCOLUMN;
		}
		return true;
	}
	void StartBlock(int x, int y);
	void StartHashing();
	void Remember(AActor *actor);
	HashEntry *GetHashEntry(int i)
	{
		return i < int(countof(fixedEntries)) ? &fixedEntries[i] : &extraEntries[i - countof(fixedEntries)];
	}

	int minx, maxx;
	int miny, maxy;
	int cellX, cellY;
	// The EDGE_ bits a node of the current cell needs for its actor to be met here first.
	int cellEdges;
	FBlockNode *nodeCursor;
	// BlockLinkStamp when the walk began.
	unsigned linkStamp;
	// Whether the table decides; until then the entries are a plain list.
	bool hashed;
	// Whether the cell tells: the table does not decide yet, and the walk is still its one pass
	// over the range in row order.
	bool rowOrder;
	// The actors in more than one cell returned so far.
	int rememberedCount;
	unsigned usedBuckets;	// a bit for each bucket that holds entries
	int hashBuckets[32];
	HashEntry fixedEntries[16];
	TArray<HashEntry> extraEntries;

	// The live iterators, so unlinking can move any that stand on a released node.
	FBlockThingsIterator *liveNext;
	FBlockThingsIterator **livePrev;
	static FBlockThingsIterator *LiveList;
};

// Links the actor as LinkToWorld (sector) does, its sector node list made from lines: the lines
// whose boxes cross the actor's box where it stands (strictly, not on one side of the box), in
// blockmap order, as a position check there just walked them. The blockmap is not walked again.
void P_LinkToWorldWithLines(AActor *actor, sector_t *sec, const TArray<line_t *> &lines);

// Moves a linked actor to (x, y) in sector sec: the world's lists end exactly as after
// UnlinkFromWorld, SetXY and LinkToWorld (sec), or P_LinkToWorldWithLines when lines is given.
void P_MoveLinkedActor(AActor *thing, fixed_t x, fixed_t y, sector_t *sec, const TArray<line_t *> *lines);

// The render tree's leaf under the actor's centre. Linking leaves it unknown, as movement needs
// only the play tree's sector; the first call after a link looks it up.
subsector_t *P_ActorRenderSubsector(AActor *actor);

typedef AActor *(*BlockmapSearchCheck)(AActor *mo, int blockindex, void *param);
AActor *P_BlockmapSearch(AActor *mo, int distance, BlockmapSearchCheck check, void *param = nullptr);
AActor *RoughBlockCheck(AActor *mo, int index, void *param);
AActor *P_RoughMonsterSearch(AActor *mo, int distance, bool onlyseekable = false);

//==========================================================================
// Path traversal
//==========================================================================

// One crossing of a traced segment: a line or an actor, at frac along the segment (16.16).
struct intercept_t
{
	fixed_t frac;
	bool isLine;
	bool done;
	union
	{
		AActor *thing;
		line_t *line;
	} d;
};

enum
{
	TRAVERSE_LINES = 1,
	TRAVERSE_THINGS = 2,
	TRAVERSE_COMPATIBLE = 4,	// the classic behaviour, while compat_hitscan is on
	TRAVERSE_DELTA = 8,			// the end arguments are a direction, not an end point
};

class FCornerTraces;

// The lines and actors a 2D segment crosses, nearest first. Traversals nest: one started inside
// another's callback uses the shared list behind the outer one's entries. An intercept returned by
// Next is valid until another traversal starts; actors destroyed meanwhile are passed over.
class FPathTraverse
{
public:
	FPathTraverse(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int flags);
	// The lines crossed by trace index (0 to 2) of the set: the same as FPathTraverse(start,
	// start + move, TRAVERSE_LINES) from that trace's corner.
	FPathTraverse(FCornerTraces &traces, int index);
	~FPathTraverse()
	{
		intercepts.Resize(interceptStart);
	}
	FPathTraverse(const FPathTraverse &) = delete;
	FPathTraverse &operator=(const FPathTraverse &) = delete;

	intercept_t *Next()
	{
		// Most short traces cross nothing.
		return interceptStart == intercepts.Size() ? nullptr : NextCrossing();
	}
	const divline_t &Trace() const
	{
		return trace;
	}

	static TArray<intercept_t> intercepts;

private:
	intercept_t *NextCrossing();
	void Walk(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int flags);
	void AddLineIntercepts(int bx, int by);
	void AddCrossedLine(line_t *ld);
	void AddThingIntercepts(int bx, int by, FBlockThingsIterator &it, bool compatible);

	divline_t trace;
	unsigned interceptStart;
	// Set for a corner trace, which runs inside no other walk of lines: its short side tests read
	// the lines' copies and stamp no line, passing over a line listed again in a later cell.
	bool stampFree = false;
	// Whether this walk's intercepts hold the line already.
	bool HandedOut(const line_t *ld) const;
};

// The corners of up to three short traces of one move, as one cell's lines are tested for them:
// slot 0 from (x[0], y[0]); slot 1 from (x[1], y[0]); slot 2 from (x[0], y[1]); ex and ey the ends.
struct FCornerCoords
{
	fixed_t x[2], y[2], ex[2], ey[2];

	// Whether every slot tested moves by the same (ex - x, ey - y), a short move whose end did not
	// wrap.
	bool SameShortMove(bool twoX, bool twoY) const
	{
		const int64_t movex = int64_t(ex[0]) - x[0], movey = int64_t(ey[0]) - y[0];
		return movex >= -(1 << 21) && movex <= (1 << 21) && movey >= -(1 << 21) && movey <= (1 << 21)
			&& (!twoX || int64_t(ex[1]) - x[1] == movex) && (!twoY || int64_t(ey[1]) - y[1] == movey);
	}
};

// Whether the short traces' shared side tests take four lines at a time where the processor can
// (as they do from the start): false keeps them to one line at a time, the form that every
// processor runs, as tests do to check it. Returns whether they now take four.
bool P_CornerTestsWide(bool allow);

// One move traced from three corners of a box: trace 0 from the leading corner (leadx, leady),
// trace 1 from (trailx, leady), trace 2 from (leadx, traily); each walked in its turn, in that
// order, by a traversal of its own (FPathTraverse(traces, index)). Short traces that start and end
// in the same blockmap cell share one test of that cell's lines: the first of them to take its turn
// finds the crossings of all, the later ones take them. Every traversal hands out the intercepts,
// in the same order, as a walk of its own would. The shared tests read the lines' copies beside
// the blockmap lists and stamp no line: the traces must not run inside another walk of lines that
// goes on by the stamps (a slide never does). The lines must not move between the turns.
class FCornerTraces
{
public:
	FCornerTraces(fixed_t leadx, fixed_t leady, fixed_t trailx, fixed_t traily, fixed_t dx, fixed_t dy);
	// The traces of the box of that radius around (x, y) making the move: on each axis the lead
	// corner on the side the move goes to when it is above 0, else on the other, as a slide takes
	// them.
	static FCornerTraces OfBox(fixed_t x, fixed_t y, fixed_t radius, fixed_t dx, fixed_t dy);
	// True when an earlier turn found that trace index crosses nothing: the turn is taken here, as
	// far as anything outside it can tell (the stamp its traversal takes), and needs no traversal.
	bool TakeEmptyTurn(int index);

private:
	friend class FPathTraverse;
	friend struct FCornerTracesSetUp;
	FCornerTraces() = default;
	enum
	{
		MaxKept = 8
	};
	// Per axis, [0] the lead coordinate and [1] the trail one: x and y the start as the traversal
	// moves it off a cell boundary, ex and ey the start plus the move. As the first trace's test
	// of its cell takes them for the three traces.
	FCornerCoords at;
	// Per trace.
	// Short, precise side tests, one cell without polyobjects; a fourth, unused, in what was the
	// padding before cellIndex, so that the set-up stores the flags as one word.
	bool shareable[4];
	int cellIndex[3];
	int keptCount[3];				// the crossings an earlier turn found, -1 until one has
	intercept_t keptIntercepts[3][MaxKept];
};

//==========================================================================
// Sector node lists
//==========================================================================

// The node list handed from unlinking an actor to linking it again.
extern msecnode_t *sector_list;

msecnode_t *P_GetSecnode();
void P_PutSecnode(msecnode_t *node);
msecnode_t *P_AddSecnode(sector_t *s, AActor *thing, msecnode_t *nextnode);
msecnode_t *P_DelSecnode(msecnode_t *node);
void P_DelSeclist(msecnode_t *node);
void P_DelSector_List();
// The sectors the actor's box touches, reusing the nodes of sector_list (x and y are not used:
// the actor's own position counts).
void P_CreateSecNodeList(AActor *thing, fixed_t x, fixed_t y);
// A block walk along an exact diagonal (both steps one whole cell) that passes through block
// corners starts on the corner of the first cell, so it cannot slip past the corner cells.
void P_StartDiagonalOnCorner(fixed_t xstep, fixed_t ystep, fixed_t &partialx, fixed_t &partialy,
	fixed_t &xintercept, fixed_t &yintercept, int cellx, int celly);

#endif

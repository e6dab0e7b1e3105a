// The internal BSP node builder. It turns a level's lines into a tree of partition lines, convex
// leaves and the wall pieces (segs) that bound them, for maps that come without usable nodes, for
// levels that need closed (GL) leaves, and, in mini mode, for the small tree of the polyobject
// pieces inside one subsector.
//
// Lists grow while the tree is built, so everything refers to vertices and segs by 32-bit index,
// with NO_INDEX meaning none. The result must be identical on every machine and every run: network
// games and demos depend on it. The builder therefore uses no unordered container, sorts stably,
// and computes in double precision exactly as written here (the build forbids fused
// multiply-adds).
#ifndef __NODEBUILD_H__
#define __NODEBUILD_H__

#include "basictypes.h"
#include "tarray.h"

struct vertex_t;
struct side_t;
struct line_t;
struct sector_t;
struct seg_t;
struct subsector_t;
struct node_t;
struct glsegextra_t;
struct FMiniBSP;
struct FPolySeg;

// One vertex that lies on the partition line of the split in progress, keyed by its unnormalised
// distance along the partition. Only the order of the keys matters.
struct FEvent
{
	FEvent *parent, *left, *right;
	double distance;
	int vertex;
	DWORD frontSeg;		// always none; kept for the record layout
};

// An unbalanced search tree of split events on their distance. Events handed back are kept on a
// spare list for the builder's whole life, so a split allocates nothing once the tree has grown to
// its largest size. Equal keys never coexist: an event is added only when its distance is new.
class FEventTree
{
public:
	FEventTree();
	~FEventTree();

	FEvent *GetMinimum();
	FEvent *GetSuccessor(FEvent *event) const { FEvent *next = Successor(event); return next == &Nil ? nullptr : next; }
	FEvent *GetPredecessor(FEvent *event) const { FEvent *prev = Predecessor(event); return prev == &Nil ? nullptr : prev; }

	FEvent *GetNewNode();
	void Insert(FEvent *event);
	FEvent *FindEvent(double distance) const;
	// Moves every event to the spare list and empties the tree.
	void DeleteAll();
	// Empties the tree and frees every event.
	void Release();

private:
	FEvent Nil;			// stands for every absent child and parent
	FEvent *Root;
	FEvent *Spare;		// chained through left

	void DeletionTraverser(FEvent *event);
	FEvent *Successor(FEvent *event) const;
	FEvent *Predecessor(FEvent *event) const;

	FEventTree(const FEventTree &) = delete;
	FEventTree &operator=(const FEventTree &) = delete;
};

class FNodeBuilder
{
public:
	enum : DWORD { NO_INDEX = 0xFFFFFFFFu };

	// The builder's view of the level, filled by the caller. The arrays stay the caller's.
	struct FLevel
	{
		vertex_t *Vertices;
		int NumVertices;
		side_t *Sides;
		int NumSides;
		line_t *Lines;
		int NumLines;

		fixed_t MinX, MinY, MaxX, MaxY;

		// Sets the four bounds from the vertex array; with no vertices they stay as they are.
		void FindMapBounds();
	};

	// A polyobject's start spot or anchor, from the map's things.
	struct FPolyStart
	{
		int polynum;
		fixed_t x, y;
	};

	struct FPrivVert
	{
		fixed_t x, y;
		DWORD segsFrom;		// first seg that starts here, chained through nextFromStart
		DWORD segsTo;		// first seg that ends here, chained through nextToEnd

		bool operator==(const FPrivVert &other) const { return x == other.x && y == other.y; }
	};

	// 56 bytes: a big map has tens of thousands, walked set by set, so the fields every pass reads
	// come first, and what only one pass needs (plane buckets, GL output numbers) is kept in that
	// pass's own array.
	struct FPrivSeg
	{
		int v1, v2;
		DWORD nextInSet;
		int lineIndex;			// -1 for a miniseg
		sector_t *frontSector;
		sector_t *backSector;
		int planeNumber;		// -1 for none
		int loopNumber : 31;	// 0, or the polyobject-container loop that must not be cut
		unsigned planeForward : 1;	// runs the way of its plane's line
		DWORD sideIndex;		// NO_INDEX for a miniseg
		DWORD nextFromStart;
		DWORD nextToEnd;
		DWORD partner;
	};

	// A point and a direction: the line of a plane.
	struct FSimpleLine
	{
		fixed_t x, y, dx, dy;
	};

	// A seg lying on the partition with both ends on it, split later at the events it covers.
	struct FSplitSharer
	{
		double distance;
		DWORD seg;
		bool forward;
	};

	// A node under construction. A child is a node index, or a leaf index with bit 31 set.
	struct FPrivNode
	{
		fixed_t x, y, dx, dy;
		fixed_t bbox[2][4];		// front (0) and back (1) boxes: top, bottom, left, right
		DWORD intchildren[2];
	};

	// A GL seg being written: the level seg and the builder index of its partner.
	struct glseg_t;

	// Finds or creates the builder vertex at a point.
	class IVertexMap
	{
	public:
		virtual ~IVertexMap() {}
		// The vertex at exactly this position.
		virtual int SelectVertexExact(FPrivVert &vert) = 0;
		// A vertex less than VERTEX_EPSILON away on both axes.
		virtual int SelectVertexClose(FPrivVert &vert) = 0;
	};

	// The lookup of full builds: a grid of 256-unit cells over the level's bounds. A vertex is
	// listed in every cell that a close point could fall into, so each lookup scans one cell.
	class FVertexMap : public IVertexMap
	{
	public:
		FVertexMap(FNodeBuilder &builder, fixed_t minx, fixed_t miny, fixed_t maxx, fixed_t maxy);
		~FVertexMap();

		int SelectVertexExact(FPrivVert &vert) override;
		int SelectVertexClose(FPrivVert &vert) override;

	private:
		FNodeBuilder &MyBuilder;
		TArray<int> *VertexGrid;

		fixed_t MinX, MinY, MaxX, MaxY;
		int CellsAcross, CellsDown;

		enum { CELL_SHIFT = 24, CELL_SIZE = 1 << CELL_SHIFT };

		int InsertVertex(FPrivVert &vert);
		int GetBlock(fixed_t x, fixed_t y) const;
	};

	// The lookup of mini builds, which have few vertices: a linear scan.
	class FVertexMapSimple : public IVertexMap
	{
	public:
		FVertexMapSimple(FNodeBuilder &builder) : MyBuilder(builder) {}

		int SelectVertexExact(FPrivVert &vert) override;
		int SelectVertexClose(FPrivVert &vert) override;

	private:
		FNodeBuilder &MyBuilder;

		int InsertVertex(FPrivVert &vert);
	};

	// Mini-mode builder: keeps the level reference and builds nothing until asked.
	FNodeBuilder(FLevel &level);
	// Full build of the level's lines; the polyobject spots mark the sector loops that contain
	// polyobjects, which partitions avoid cutting. With makeGLNodes every leaf is closed.
	FNodeBuilder(FLevel &level, TArray<FPolyStart> &polyspots, TArray<FPolyStart> &anchors,
		bool makeGLNodes);
	~FNodeBuilder();

	// Writes the tree into new level arrays, which the caller owns; the caller has released the
	// old vertex array. Every level line is pointed at the new vertices. The builder's node list,
	// and for plain nodes its vertex list, are given back once written.
	void Extract(node_t *&nodes, int &nodeCount,
		seg_t *&segs, glsegextra_t *&glsegextras, int &segCount,
		subsector_t *&ssecs, int &subCount,
		vertex_t *&verts, int &vertCount);
	// Refills a polyobject mini tree.
	void ExtractMini(FMiniBSP *bsp);

	// Hands over the table from input vertex numbers to output vertex numbers (-1 for a vertex no
	// line uses). The caller deletes it with delete[].
	int *GetOldVertexTable();

	// Mini-build input, after Clear.
	void Clear();
	void AddSegs(seg_t *segs, int numsegs);
	void AddPolySegs(FPolySeg *segs, int numsegs);
	void BuildMini(bool makeGLNodes);

	static angle_t PointToAngle(fixed_t dx, fixed_t dy);
	// -1 when the point is in front of (right of) the line, 0 on it, 1 behind.
	static int PointOnSide(int x, int y, int x1, int y1, int dx, int dy);

	// Tuning values of the partition search; fixed, since the tree must not vary.
	static constexpr int SPLIT_COST_DIVISOR = 64;
	static constexpr int VERTEX_EPSILON = 6;
	static constexpr double SIDE_EPSILON = 6.5536;
	static constexpr double FAR_ENOUGH = 17179869184.0;	// 2^34
	static constexpr int NEAR_END_DISTANCE = 7;
	static constexpr angle_t ANGLE_EPSILON = 5000;
	// Cuts can multiply a map's segs (long lines crossing each other make the square of their
	// number), so a full build stops with an error past this many segs per seg of the lines,
	// plus a floor no real map comes near.
	static constexpr unsigned SEG_GROWTH_LIMIT = 16;
	static constexpr unsigned SEG_FLOOR_LIMIT = 65536;

	// The builder's lists, open for inspection (the tests check every invariant on them) until
	// Extract.
	const TArray<FPrivVert> &Vertices() const { return VertexPool; }
	const TArray<FPrivSeg> &Segs() const { return SegPool; }
	const TArray<FPrivNode> &Nodes() const { return NodeList; }

private:
	struct FPrivSubsector
	{
		DWORD firstline;
		DWORD numlines;
	};

	// What scoring a partition reads of one seg of the set, gathered in set order once per
	// search: each candidate then streams through one small array instead of chasing the set
	// through the seg and vertex lists.
	struct FSetSeg
	{
		double x1, y1, x2, y2;	// whole numbers: the ends' fixed-point coordinates
		DWORD seg;
		int loopNumber;
		bool real;			// has a line
		bool sameSector;	// one sector on both sides
	};

	IVertexMap *VertexMap;
	int *OldVertexTable;

	TArray<FPrivNode> NodeList;
	TArray<FPrivSubsector> SubsectorList;
	TArray<DWORD> LeafSets;
	TArray<FPrivSeg> SegPool;
	TArray<FPrivVert> VertexPool;
	TArray<DWORD> SortedSegs;
	TArray<DWORD> OutputIndex;		// each seg's place in the written GL seg list, while writing
	TArray<BYTE> PlaneSeen;
	TArray<int> PlanesMarked;		// the bits set in PlaneSeen by the search in progress
	TArray<FSimpleLine> PlaneList;
	TArray<int> TouchedLoops;
	TArray<int> CollinearLoops;
	FEventTree Events;
	TArray<FSplitSharer> Sharers;
	TArray<int> LineVertices;		// builder vertex of each line's start and end
	TArray<FSetSeg> SetSegs;		// the set being partitioned (GatherSet)

	DWORD ForcedSeg;
	DWORD ForcedCompanion;

	FLevel &LevelData;
	bool MakeGLNodes;
	unsigned SegsPlaced;
	unsigned SegLimit;				// most segs a build may make; NO_INDEX for no limit

	// Input (nodebuild_utility.cpp).
	void FindUsedVertices(vertex_t *vertices, int max);
	void MakeSegsFromSides();
	DWORD CreateSeg(int linenum, int sidenum);
	void GroupSegPlanes();
	void GroupSegPlanesSimple();
	void FindPolyContainers(TArray<FPolyStart> &spots, TArray<FPolyStart> &anchors);
	bool GetPolyExtents(int polynum, fixed_t bbox[4]);
	int MarkLoop(DWORD firstseg, int loopnum);
	void AddSegToBBox(fixed_t bbox[4], const FPrivSeg *seg);
	void LinkSegToVertices(DWORD segnum);

	// The tree (nodebuild.cpp).
	void BuildTree();
	void FreeWorkArrays();
	DWORD CreateNode(DWORD set, unsigned count, fixed_t bbox[4]);
	bool FindPartition(DWORD set, unsigned count, FPrivNode &node, DWORD &chosen);
	DWORD CreateSubsector(DWORD set, fixed_t bbox[4]);
	void CreateSubsectorsForReal();
	bool CheckSubsector(DWORD set, FPrivNode &node, DWORD &chosenSeg);
	bool CheckSubsectorOverlappingSegs(DWORD set, FPrivNode &node, DWORD &chosenSeg);
	bool ShoveSegBehind(DWORD set, FPrivNode &node, DWORD seg, DWORD mate);
	int SelectSplitter(DWORD set, FPrivNode &node, DWORD &chosenSeg, int step, bool keepLoops);
	void SplitSegs(DWORD set, FPrivNode &node, DWORD chosenSeg, DWORD &frontSet, DWORD &backSet,
		unsigned &frontCount, unsigned &backCount);
	DWORD SplitSeg(DWORD segnum, int cutVertex, int v1Side);
	void GatherSet(DWORD set);
	int Heuristic(FPrivNode &node, bool keepLoops);
	void SetNodeFromSeg(FPrivNode &node, const FPrivSeg *pseg) const;
	void RemoveSegFromVert1(DWORD segnum, int vertnum);
	void RemoveSegFromVert2(DWORD segnum, int vertnum);
	bool SortSegs(DWORD a, DWORD b) const;

	// Side tests (nodebuild_sides.h, nodebuild_classify.cpp).
	int ClassifyLine(const FPrivNode &node, const FPrivVert *v1, const FPrivVert *v2, int sidev[2]);
	struct FSideTest;
	static int ClassifyPoints(const FSideTest &part, double x1, double y1, double x2, double y2, int sidev[2]);
	static double InterceptVector(const FPrivNode &splitter, const FPrivSeg &seg,
		const TArray<FPrivVert> &verts);
	static double InterceptPoints(const FPrivNode &splitter, double x1, double y1, double x2, double y2);

	// GL leaves (nodebuild_gl.cpp).
	double AddIntersection(const FPrivNode &node, int vertex);
	void FixSplitSharers(const FPrivNode &node);
	void AddMinisegs(const FPrivNode &node, DWORD splitseg, DWORD &fset, DWORD &bset);
	DWORD CheckLoopStart(fixed_t dx, fixed_t dy, int vertex1, int vertex2);
	DWORD CheckLoopEnd(fixed_t dx, fixed_t dy, int vertex2);
	DWORD AddMiniseg(int v1, int v2, DWORD partner, DWORD seg1, DWORD splitseg);

	// Writing the result (nodebuild_extract.cpp).
	int CloseSubsector(TArray<glseg_t> &segs, int subsector);
	DWORD PushGLSeg(TArray<glseg_t> &segs, const FPrivSeg *seg);
	void PushConnectingGLSeg(TArray<glseg_t> &segs, DWORD v1, DWORD v2);
	int PushGLSegAfter(TArray<glseg_t> &segs, FPrivSeg *seg, FPrivSeg *&prev);
	int OutputDegenerateSubsector(TArray<glseg_t> &segs, int subsector, bool bForward,
		double lastdot, FPrivSeg *&prev);

	FNodeBuilder(const FNodeBuilder &) = delete;
	FNodeBuilder &operator=(const FNodeBuilder &) = delete;
};

#endif

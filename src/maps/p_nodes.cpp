// Reading a map's own BSP tree, side loops, line grouping and blockmap packing (see p_nodes.h).

#include <limits.h>
#include <math.h>
#include <string.h>
#include <utility>
#include <vector>

#include "p_nodes.h"
#include "p_nodecheck.h"
#include "p_setup.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"
#include "r_main.h"
#include "tables.h"
#include "m_swap.h"
#include "m_fixed.h"
#include "templates.h"
#include "files.h"
#include "c_cvars.h"
#include "stats.h"
#include "errorexits.h"
#include "mapdata.h"
#include "printing.h"

EXTERN_CVAR(Bool, showloadtimes);

line_t **linebuffer;

// More records than this in one node list is damage, not a map: the largest maps need a few
// hundred thousand. It keeps a damaged count from asking for gigabytes.
static const DWORD MAX_NODE_RECORDS = 1u << 23;

void P_DiscardNodes()
{
	delete[] subsectors;
	subsectors = nullptr;
	numsubsectors = 0;
	delete[] segs;
	segs = nullptr;
	numsegs = 0;
	delete[] glsegextras;
	glsegextras = nullptr;
	delete[] nodes;
	nodes = nullptr;
	numnodes = 0;
}

// Grows each node's child boxes until they hold every vertex of the segs below them. The stored
// formats keep boxes in whole units while split vertices lie between units, and stored seg angles
// move vertices after the boxes were read: a box that misses a sliver of its walls let the renderer
// skip a subtree that still had a column to draw, a one-column gap where a split wall meets itself.
// The walk keeps its own stack, since a damaged tree may be as deep as it has nodes.
void P_GrowNodeBoxes()
{
	if (numnodes <= 0 || nodes == nullptr)
	{
		return;
	}
	struct Box
	{
		fixed_t top = INT_MIN, bottom = INT_MAX, left = INT_MAX, right = INT_MIN;
		void Add(fixed_t x, fixed_t y)
		{
			top = MAX(top, y);
			bottom = MIN(bottom, y);
			left = MIN(left, x);
			right = MAX(right, x);
		}
		void Add(const Box &o)
		{
			top = MAX(top, o.top);
			bottom = MIN(bottom, o.bottom);
			left = MIN(left, o.left);
			right = MAX(right, o.right);
		}
		bool Empty() const { return left > right; }
	};
	std::vector<Box> held(numnodes);
	std::vector<std::pair<DWORD, bool>> stack;
	stack.push_back(std::make_pair(DWORD(numnodes - 1), false));
	size_t pushed = 1;
	while (!stack.empty())
	{
		const DWORD n = stack.back().first;
		node_t &node = nodes[n];
		if (!stack.back().second)
		{
			// Children first; a node reached twice would mean a cycle the loaders refuse.
			stack.back().second = true;
			for (int c = 0; c < 2; ++c)
			{
				if (!((size_t)node.children[c] & 1) && pushed < size_t(numnodes))
				{
					stack.push_back(std::make_pair(DWORD((node_t *)node.children[c] - nodes), false));
					pushed++;
				}
			}
			continue;
		}
		stack.pop_back();
		for (int c = 0; c < 2; ++c)
		{
			Box below;
			if ((size_t)node.children[c] & 1)
			{
				const subsector_t *sub = (const subsector_t *)((BYTE *)node.children[c] - 1);
				for (DWORD i = 0; i < sub->numlines; ++i)
				{
					below.Add(sub->firstline[i].v1->x, sub->firstline[i].v1->y);
					below.Add(sub->firstline[i].v2->x, sub->firstline[i].v2->y);
				}
			}
			else
			{
				below = held[(node_t *)node.children[c] - nodes];
			}
			if (below.Empty()) continue;
			held[n].Add(below);
			fixed_t *box = node.bbox[c];
			box[BOXTOP] = MAX(box[BOXTOP], below.top);
			box[BOXBOTTOM] = MIN(box[BOXBOTTOM], below.bottom);
			box[BOXLEFT] = MIN(box[BOXLEFT], below.left);
			box[BOXRIGHT] = MAX(box[BOXRIGHT], below.right);
		}
	}
}

//==========================================================================
//
// Extended node lumps
//
//==========================================================================

static inline DWORD GetLE32(const BYTE *p)
{
	return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

static inline WORD GetLE16(const BYTE *p)
{
	return WORD(p[0] | (p[1] << 8));
}

static DWORD ReadZDWORD(FileReaderBase &data)
{
	BYTE b[4];
	if (data.Read(b, 4) != 4)
	{
		I_Error("Ran out of data in nodes.\n");
	}
	return GetLE32(b);
}

// Reads count records of size bytes. The buffer grows only as the bytes arrive, so a damaged
// count runs out of data before it can ask for much memory.
static void ReadZRecords(FileReaderBase &data, DWORD count, unsigned size, TArray<BYTE> &out, const char *what)
{
	if (count > MAX_NODE_RECORDS)
	{
		I_Error("Too many %s in nodes (%u).\n", what, count);
	}
	const uint64_t total = uint64_t(count) * size;
	const uint64_t chunk = 1 << 20;
	out.Clear();
	for (uint64_t done = 0; done < total; )
	{
		unsigned n = unsigned(total - done < chunk ? total - done : chunk);
		out.Resize(unsigned(done + n));
		if (data.Read(&out[unsigned(done)], n) != (long)n)
		{
			I_Error("Ran out of data in nodes.\n");
		}
		done += n;
	}
}

// Points a seg that lies on a line at the line, its side and sectors. A side that does not exist
// is damage; a back side that is missing or on a line without the two-sided flag leaves the seg
// without a back sector and the line without the flag.
static void SetSegLine(seg_t *seg, DWORD segnum, DWORD linenum, int side)
{
	if (linenum >= (DWORD)numlines)
	{
		I_Error("Seg %u references a nonexistant linedef %u (max %d).\n", segnum, linenum, numlines);
	}
	line_t *ldef = &lines[linenum];
	if (side < 0 || side > 1 || ldef->sidedef[side] == nullptr)
	{
		I_Error("The linedef for seg %u references a nonexistant sidedef %d (max %d).\n", segnum,
			(side < 0 || side > 1) ? side : -1, numsides);
	}
	seg->linedef = ldef;
	seg->sidedef = ldef->sidedef[side];
	seg->frontsector = ldef->sidedef[side]->sector;
	if ((ldef->flags & ML_TWOSIDED) && ldef->sidedef[side ^ 1] != nullptr)
	{
		seg->backsector = ldef->sidedef[side ^ 1]->sector;
	}
	else
	{
		seg->backsector = nullptr;
		ldef->flags &= ~ML_TWOSIDED;
	}
}

static vertex_t *ZVertex(DWORD segnum, DWORD vnum)
{
	if (vnum >= (DWORD)numvertexes)
	{
		I_Error("Seg %u references a nonexistant vertex %u (max %d).\n", segnum, vnum, numvertexes);
	}
	return &vertexes[vnum];
}

// The size of a seg record: the 16-bit line number of the plain and first GL forms, or a 32-bit one.
static unsigned ZSegSize(int form)
{
	return form <= 1 ? 11 : 13;
}

// The seg records were read into buf before segs was made, so that a seg count the stream does not
// back with records runs out of data before the array is allocated.
static void P_LoadZSegs(const TArray<BYTE> &buf)
{
	for (int i = 0; i < numsegs; i++)
	{
		const BYTE *rec = &buf[i * ZSegSize(0)];
		seg_t *seg = &segs[i];
		seg->v1 = ZVertex(i, GetLE32(rec));
		seg->v2 = ZVertex(i, GetLE32(rec + 4));
		SetSegLine(seg, i, GetLE16(rec + 8), rec[10]);
	}
}

// GL segs carry no end vertex: each ends where the next of its subsector starts and the last at
// the first, so a subsector's segs always close.
static void P_LoadGLZSegs(const TArray<BYTE> &buf, int type)
{
	const unsigned recsize = ZSegSize(type);
	for (int i = 0; i < numsubsectors; i++)
	{
		subsector_t *sub = &subsectors[i];
		const DWORD first = DWORD(sub->firstline - segs);
		bool hasline = false;
		for (DWORD j = 0; j < sub->numlines; j++)
		{
			const DWORD segnum = first + j;
			const BYTE *rec = &buf[segnum * recsize];
			seg_t *seg = &segs[segnum];

			seg->v1 = ZVertex(segnum, GetLE32(rec));
			if (j == 0)
			{
				segs[first + sub->numlines - 1].v2 = seg->v1;
			}
			else
			{
				segs[segnum - 1].v2 = seg->v1;
			}
			glsegextras[segnum].PartnerSeg = GetLE32(rec + 4);
			glsegextras[segnum].Subsector = nullptr;

			DWORD line;
			int side;
			if (type == 1)
			{
				line = GetLE16(rec + 8);
				if (line == 0xFFFF) line = 0xFFFFFFFF;
				side = rec[10];
			}
			else
			{
				line = GetLE32(rec + 8);
				side = rec[12];
			}
			if (line != 0xFFFFFFFF)
			{
				SetSegLine(seg, segnum, line, side);
				hasline = true;
			}
			else
			{
				// A miniseg lies inside the subsector's sector: that of its first seg, when the first
				// seg has been read (a subsector that starts with a miniseg gives it none).
				seg->linedef = nullptr;
				seg->sidedef = nullptr;
				seg->frontsector = seg->backsector = j > 0 ? segs[first].frontsector : nullptr;
			}
		}
		if (!hasline)
		{
			// Line grouping takes a subsector's sector from its wall segs.
			I_Error("Subsector %d has no walls in nodes.\n", i);
		}
	}
}

static void LoadZNodes(FileReaderBase &data, int glnodes, bool linesFromCaller)
{
	TArray<BYTE> buf;

	// Vertices: the nodes name how many map vertices they were built on and add their own.
	const DWORD orgVerts = ReadZDWORD(data);
	const DWORD newVerts = ReadZDWORD(data);
	if (orgVerts > (DWORD)numvertexes)
	{
		I_Error("Incorrect number of vertexes in nodes.\n");
	}
	ReadZRecords(data, newVerts, 8, buf, "vertices");
	const DWORD totalVerts = orgVerts + newVerts;	// both counts are bounded, no overflow

	if (totalVerts == (DWORD)numvertexes)
	{
		for (DWORD i = 0; i < newVerts; i++)
		{
			vertexes[orgVerts + i].x = (fixed_t)GetLE32(&buf[i * 8]);
			vertexes[orgVerts + i].y = (fixed_t)GetLE32(&buf[i * 8 + 4]);
		}
	}
	else
	{
		// Every line must still find its vertex in the new array; the check comes before anything
		// changes, so a failure leaves the map's vertices as they were.
		if (!linesFromCaller)
		{
			for (int i = 0; i < numlines; i++)
			{
				if (DWORD(lines[i].v1 - vertexes) >= totalVerts || DWORD(lines[i].v2 - vertexes) >= totalVerts)
				{
					I_Error("Incorrect number of vertexes in nodes.\n");
				}
			}
		}
		vertex_t *newvertarray = new vertex_t[totalVerts > 0 ? totalVerts : 1];
		if (orgVerts > 0) memcpy(newvertarray, vertexes, orgVerts * sizeof(vertex_t));
		for (DWORD i = 0; i < newVerts; i++)
		{
			newvertarray[orgVerts + i].x = (fixed_t)GetLE32(&buf[i * 8]);
			newvertarray[orgVerts + i].y = (fixed_t)GetLE32(&buf[i * 8 + 4]);
		}
		for (int i = 0; i < numlines; i++)
		{
			DWORD v1 = DWORD(lines[i].v1 - vertexes);
			DWORD v2 = DWORD(lines[i].v2 - vertexes);
			// Only the node cache gets here with lines out of range; it points them itself.
			lines[i].v1 = v1 < totalVerts ? &newvertarray[v1] : &newvertarray[0];
			lines[i].v2 = v2 < totalVerts ? &newvertarray[v2] : &newvertarray[0];
		}
		delete[] vertexes;
		vertexes = newvertarray;
		numvertexes = totalVerts;
	}

	// Subsectors.
	const DWORD numSubs = ReadZDWORD(data);
	ReadZRecords(data, numSubs, 4, buf, "subsectors");
	if (numSubs == 0)
	{
		I_Error("Nodes have no subsectors.\n");
	}
	numsubsectors = numSubs;
	subsectors = new subsector_t[numSubs]();
	std::vector<DWORD> firstseg(numSubs);
	uint64_t currSeg = 0;
	for (DWORD i = 0; i < numSubs; i++)
	{
		DWORD count = GetLE32(&buf[i * 4]);
		if (count == 0)
		{
			I_Error("Subsector %u is empty.\n", i);
		}
		firstseg[i] = DWORD(currSeg);
		subsectors[i].numlines = count;
		currSeg += count;
	}

	// Segs.
	const DWORD numSegs = ReadZDWORD(data);
	if (currSeg != numSegs)
	{
		I_Error("Incorrect number of segs in nodes.\n");
	}
	// The subsectors' counts alone can name millions of segs in a few bytes: the records come
	// first, and the arrays only once they are all there.
	ReadZRecords(data, numSegs, ZSegSize(glnodes), buf, "segs");
	numsegs = numSegs;
	segs = new seg_t[numSegs > 0 ? numSegs : 1]();
	for (DWORD i = 0; i < numSubs; i++)
	{
		subsectors[i].firstline = &segs[firstseg[i]];
	}
	if (glnodes == 0)
	{
		glsegextras = nullptr;
		P_LoadZSegs(buf);
	}
	else
	{
		glsegextras = new glsegextra_t[numSegs > 0 ? numSegs : 1]();
		P_LoadGLZSegs(buf, glnodes);
	}

	// Nodes. Each node may be the child of one node only, and the root (the last) of none, so the
	// tree has no cycle a walk from the root could run around.
	const DWORD numNodes = ReadZDWORD(data);
	const unsigned recsize = glnodes < 3 ? 32 : 40;
	ReadZRecords(data, numNodes, recsize, buf, "nodes");
	numnodes = numNodes;
	nodes = new node_t[numNodes > 0 ? numNodes : 1]();
	std::vector<DWORD> usedby(numNodes, 0);
	for (DWORD i = 0; i < numNodes; i++)
	{
		const BYTE *rec = &buf[i * recsize];
		node_t *no = &nodes[i];
		if (glnodes < 3)
		{
			no->x = SWORD(GetLE16(rec)) * FRACUNIT;
			no->y = SWORD(GetLE16(rec + 2)) * FRACUNIT;
			no->dx = SWORD(GetLE16(rec + 4)) * FRACUNIT;
			no->dy = SWORD(GetLE16(rec + 6)) * FRACUNIT;
			rec += 8;
		}
		else
		{
			no->x = (fixed_t)GetLE32(rec);
			no->y = (fixed_t)GetLE32(rec + 4);
			no->dx = (fixed_t)GetLE32(rec + 8);
			no->dy = (fixed_t)GetLE32(rec + 12);
			rec += 16;
		}
		for (int j = 0; j < 2; j++)
		{
			for (int k = 0; k < 4; k++)
			{
				no->bbox[j][k] = SWORD(GetLE16(rec + j * 8 + k * 2)) * FRACUNIT;
			}
		}
		rec += 16;
		for (int j = 0; j < 2; j++)
		{
			DWORD child = GetLE32(rec + j * 4);
			if (child & 0x80000000)
			{
				child &= 0x7FFFFFFF;
				if (child >= numSubs)
				{
					I_Error("BSP node %u references invalid subsector %u.\n", i, child);
				}
				no->children[j] = (BYTE *)&subsectors[child] + 1;
			}
			else
			{
				if (child >= numNodes)
				{
					I_Error("BSP node %u references invalid node %u.\n", i, child);
				}
				if (usedby[child] != 0 || child == numNodes - 1)
				{
					I_Error("BSP node %u references node %u, which is already used.\n", i, child);
				}
				usedby[child] = i + 1;
				no->children[j] = &nodes[child];
			}
		}
	}
	P_GrowNodeBoxes();
}

void P_LoadZNodes(FileReader &dalump, int id, bool linesFromCaller)
{
	int type;
	bool compressed;

	switch ((DWORD)id)
	{
	case MAKE_ID('Z','N','O','D'): type = 0; compressed = true; break;
	case MAKE_ID('X','N','O','D'): type = 0; compressed = false; break;
	case MAKE_ID('Z','G','L','N'): type = 1; compressed = true; break;
	case MAKE_ID('X','G','L','N'): type = 1; compressed = false; break;
	case MAKE_ID('Z','G','L','2'): type = 2; compressed = true; break;
	case MAKE_ID('X','G','L','2'): type = 2; compressed = false; break;
	case MAKE_ID('Z','G','L','3'): type = 3; compressed = true; break;
	case MAKE_ID('X','G','L','3'): type = 3; compressed = false; break;
	default: return;
	}

	if (compressed)
	{
		FileReaderZ data(dalump);
		LoadZNodes(data, type, linesFromCaller);
	}
	else
	{
		LoadZNodes(dalump, type, linesFromCaller);
	}
}

//==========================================================================
//
// Classic node lumps
//
//==========================================================================

int mapseg_t::V1() const { return LittleShort(v1); }
int mapseg_t::V2() const { return LittleShort(v2); }
int mapseg4_t::V1() const { return LittleLong(v1); }
int mapseg4_t::V2() const { return LittleLong(v2); }
DWORD mapnode_t::Child(int i) const { return LittleShort(children[i]); }
DWORD mapnode4_t::Child(int i) const { return LittleLong(children[i]); }

static inline DWORD FirstSeg(const mapsubsector_t &ss) { return LittleShort(ss.firstseg); }
static inline DWORD FirstSeg(const mapsubsector4_t &ss) { return LittleLong(ss.firstseg); }

// Node lumps that do not hold together: the tree is built instead, and what was read of them so far
// goes, as nothing reads it once the tree is given up.
static void GiveUpNodes()
{
	ForceNodeBuild = true;
	P_DiscardNodes();
}

// First-seg indices of the subsectors between P_LoadSubsectors and P_LoadSegs.
static TArray<DWORD> SubsectorFirstSeg;

bool P_CheckV4Nodes(MapData *map)
{
	char header[8];
	if (map->Size(ML_NODES) < 8) return false;
	map->Read(ML_NODES, header, 8);
	return !memcmp(header, "xNd4\0\0\0\0", 8);
}

// Reads a whole slot; empty for an empty slot.
static void ReadSlot(MapData *map, int slot, TArray<BYTE> &data)
{
	DWORD size = map->Size(slot);
	data.Resize(size);
	if (size > 0) map->Read(slot, &data[0], size);
}

template<class subsectortype, class segtype>
void P_LoadSubsectors(MapData *map)
{
	const DWORD maxseg = map->Size(ML_SEGS) / sizeof(segtype);
	numsubsectors = map->Size(ML_SSECTORS) / sizeof(subsectortype);

	if (numsubsectors == 0 || maxseg == 0)
	{
		Printf("This map has an incomplete BSP tree.\n");
		numsubsectors = 0;
		ForceNodeBuild = true;
		return;
	}

	TArray<BYTE> data;
	ReadSlot(map, ML_SSECTORS, data);
	const subsectortype *recs = (const subsectortype *)&data[0];

	subsectors = new subsector_t[numsubsectors]();
	SubsectorFirstSeg.Resize(numsubsectors);

	for (int i = 0; i < numsubsectors; i++)
	{
		const DWORD count = LittleShort(recs[i].numsegs);
		const DWORD first = FirstSeg(recs[i]);

		if (count == 0)
		{
			Printf("Subsector %i is empty.\n", i);
		}
		else if (first >= maxseg)
		{
			Printf("Subsector %d contains invalid segs %u-%u\nThe BSP will be rebuilt.\n", i, first, first + count - 1);
		}
		else if (uint64_t(first) + count > maxseg)
		{
			Printf("Subsector %d contains invalid segs %u-%u\nThe BSP will be rebuilt.\n", i, maxseg, first + count - 1);
		}
		else
		{
			subsectors[i].numlines = count;
			SubsectorFirstSeg[i] = first;
			continue;
		}
		delete[] subsectors;
		subsectors = nullptr;
		numsubsectors = 0;
		ForceNodeBuild = true;
		return;
	}
}

template<class nodetype, class subsectortype>
void P_LoadNodes(MapData *map)
{
	const int lumplen = map->Size(ML_NODES);
	const int maxss = map->Size(ML_SSECTORS) / sizeof(subsectortype);

	numnodes = lumplen > (int)nodetype::NF_LUMPOFFSET ? (lumplen - nodetype::NF_LUMPOFFSET) / sizeof(nodetype) : 0;

	if ((numnodes == 0 && maxss != 1) || maxss == 0)
	{
		numnodes = 0;
		GiveUpNodes();
		return;
	}

	nodes = new node_t[numnodes > 0 ? numnodes : 1]();
	std::vector<DWORD> usedby(numnodes, 0);
	TArray<BYTE> data;
	ReadSlot(map, ML_NODES, data);
	const nodetype *recs = numnodes > 0 ? (const nodetype *)&data[nodetype::NF_LUMPOFFSET] : nullptr;

	for (int i = 0; i < numnodes; i++)
	{
		const nodetype *mn = &recs[i];
		node_t *no = &nodes[i];

		no->x = LittleShort(mn->x) * FRACUNIT;
		no->y = LittleShort(mn->y) * FRACUNIT;
		no->dx = LittleShort(mn->dx) * FRACUNIT;
		no->dy = LittleShort(mn->dy) * FRACUNIT;
		for (int j = 0; j < 2; j++)
		{
			DWORD child = mn->Child(j);
			if (child & nodetype::NF_SUBSECTOR)
			{
				child &= ~DWORD(nodetype::NF_SUBSECTOR);
				if (child >= (DWORD)maxss)
				{
					Printf("BSP node %d references invalid subsector %d.\nThe BSP will be rebuilt.\n", i, (int)child);
					GiveUpNodes();
					return;
				}
				no->children[j] = (BYTE *)&subsectors[child] + 1;
			}
			else if (child >= (DWORD)numnodes)
			{
				Printf("BSP node %d references invalid node %td.\nThe BSP will be rebuilt.\n", i, (ptrdiff_t)child);
				GiveUpNodes();
				return;
			}
			else if (usedby[child] != 0)
			{
				Printf("BSP node %d references node %d,\nwhich is already used by node %d.\nThe BSP will be rebuilt.\n",
					i, (int)child, (int)usedby[child] - 1);
				GiveUpNodes();
				return;
			}
			else if ((int)child == numnodes - 1)
			{
				// Whoever points at the root closes a loop a tree walk would never leave.
				Printf("BSP node %d references the root node %d.\nThe BSP will be rebuilt.\n", i, (int)child);
				GiveUpNodes();
				return;
			}
			else
			{
				no->children[j] = &nodes[child];
				usedby[child] = i + 1;
			}
			for (int k = 0; k < 4; k++)
			{
				no->bbox[j][k] = LittleShort(mn->bbox[j][k]) * FRACUNIT;
			}
		}
	}
}

namespace
{
	// The error record of the seg loader: what was bad, in which seg, and the offending value.
	struct badseg
	{
		int badtype;
		int badsegnum;
		int baddata;
	};
}

template<class segtype>
void P_LoadSegs(MapData *map)
{
	numsegs = map->Size(ML_SEGS) / sizeof(segtype);

	if (numsegs == 0)
	{
		Printf("This map has no segs.\n");
		GiveUpNodes();
		return;
	}

	std::vector<BYTE> vertchanged(numvertexes > 0 ? numvertexes : 1, 0);
	segs = new seg_t[numsegs]();
	TArray<BYTE> data;
	ReadSlot(map, ML_SEGS, data);
	const segtype *recs = (const segtype *)&data[0];

	// The subsector loader checked every range against the seg count.
	for (int i = 0; i < numsubsectors; i++)
	{
		subsectors[i].firstline = &segs[SubsectorFirstSeg[i]];
	}

	// Vertices of lines never move.
	for (int i = 0; i < numlines; i++)
	{
		vertchanged[lines[i].v1 - vertexes] = 1;
		vertchanged[lines[i].v2 - vertexes] = 1;
	}

	try
	{
		for (int i = 0; i < numsegs; i++)
		{
			seg_t *li = &segs[i];
			const segtype *ml = &recs[i];

			const int vnum1 = ml->V1();
			const int vnum2 = ml->V2();
			if (vnum1 < 0 || vnum1 >= numvertexes || vnum2 < 0 || vnum2 >= numvertexes)
			{
				throw badseg{ 0, i, (unsigned)vnum1 > (unsigned)vnum2 ? vnum1 : vnum2 };
			}
			li->v1 = &vertexes[vnum1];
			li->v2 = &vertexes[vnum2];

			// Some node builders store the seg's true direction while the vertices were rounded
			// off it; a difference of a whole degree or more moves a free vertex back onto it.
			angle_t segangle = (WORD)LittleShort(ml->angle);
			angle_t ptp_angle = R_PointToAngle2(li->v1->x, li->v1->y, li->v2->x, li->v2->y);
			angle_t delta_angle = ((absangle(ptp_angle - (segangle << 16)) >> ANGLETOFINESHIFT) * 360) >> FINEANGLEBITS;

			if (delta_angle != 0)
			{
				segangle >>= (ANGLETOFINESHIFT - 16);
				int64_t dx = (li->v1->x - li->v2->x) >> FRACBITS;
				int64_t dy = (li->v1->y - li->v2->y) >> FRACBITS;
				fixed_t dis = ((int)sqrt((double)(dx * dx + dy * dy))) << FRACBITS;
				fixed_t cosv = finecosine[segangle];
				fixed_t sinv = finesine[segangle];
				if (vnum2 > vnum1 && vertchanged[vnum2] == 0)
				{
					li->v2->x = li->v1->x + FixedMul(dis, cosv);
					li->v2->y = li->v1->y + FixedMul(dis, sinv);
					vertchanged[vnum2] = 1;
				}
				else if (vertchanged[vnum1] == 0)
				{
					li->v1->x = li->v2->x - FixedMul(dis, cosv);
					li->v1->y = li->v2->y - FixedMul(dis, sinv);
					vertchanged[vnum1] = 1;
				}
			}

			const int linedef = LittleShort(ml->linedef);
			if (linedef >= numlines)
			{
				throw badseg{ 1, i, linedef };
			}
			line_t *ldef = &lines[linedef];
			li->linedef = ldef;

			const int side = LittleShort(ml->side);
			if (side != 0 && side != 1)
			{
				throw badseg{ 2, i, side };
			}
			side_t *sd = ldef->sidedef[side];
			if (sd == nullptr || sd < sides || sd >= sides + numsides)
			{
				throw badseg{ 2, i, sd == nullptr ? -1 : int(sd - sides) };
			}
			li->sidedef = sd;
			li->frontsector = sd->sector;

			if ((ldef->flags & ML_TWOSIDED) && ldef->sidedef[side ^ 1] != nullptr)
			{
				li->backsector = ldef->sidedef[side ^ 1]->sector;
			}
			else
			{
				li->backsector = nullptr;
				ldef->flags &= ~ML_TWOSIDED;
			}
		}
	}
	catch (const badseg &bad)
	{
		switch (bad.badtype)
		{
		case 0:
			Printf("Seg %d references a nonexistant vertex %d (max %d).\n", bad.badsegnum, bad.baddata, numvertexes);
			break;
		case 1:
			Printf("Seg %d references a nonexistant linedef %d (max %d).\n", bad.badsegnum, bad.baddata, numlines);
			break;
		case 2:
			Printf("The linedef for seg %d references a nonexistant sidedef %d (max %d).\n", bad.badsegnum, bad.baddata, numsides);
			break;
		}
		Printf("The BSP will be rebuilt.\n");
		GiveUpNodes();
	}
	if (segs != nullptr)
	{
		P_GrowNodeBoxes();
	}
}

void P_LoadClassicNodes(MapData *map)
{
	if (P_CheckV4Nodes(map))
	{
		P_LoadSubsectors<mapsubsector4_t, mapseg4_t>(map);
		if (!ForceNodeBuild) P_LoadNodes<mapnode4_t, mapsubsector4_t>(map);
		if (!ForceNodeBuild) P_LoadSegs<mapseg4_t>(map);
	}
	else
	{
		P_LoadSubsectors<mapsubsector_t, mapseg_t>(map);
		if (!ForceNodeBuild) P_LoadNodes<mapnode_t, mapsubsector_t>(map);
		if (!ForceNodeBuild) P_LoadSegs<mapseg_t>(map);
	}
}

template void P_LoadSubsectors<mapsubsector_t, mapseg_t>(MapData *map);
template void P_LoadSubsectors<mapsubsector4_t, mapseg4_t>(MapData *map);
template void P_LoadNodes<mapnode_t, mapsubsector_t>(MapData *map);
template void P_LoadNodes<mapnode4_t, mapsubsector4_t>(MapData *map);
template void P_LoadSegs<mapseg_t>(MapData *map);
template void P_LoadSegs<mapseg4_t>(MapData *map);

//==========================================================================
//
// Side loops
//
//==========================================================================

// The neighbour index of a side without one.
static const DWORD NO_LOOP_SIDE = 0xFFFFFFFF;

static void ReportUnconnected(const line_t *line)
{
	int index = int(line - lines);
	if (index >= 0 && index < (int)linemap.Size()) index = linemap[index];
	Printf("Line %d's right edge is unconnected\n", index);
}

void P_LoopSidedefs(bool reportEdges)
{
	delete[] sidetemp;
	const int numsidetemps = numvertexes > numsides ? numvertexes : numsides;
	sidetemp = new sidei_t[numsidetemps > 0 ? numsidetemps : 1];

	for (int i = 0; i < numsidetemps; i++)
	{
		sidetemp[i].b.start = -1;
		sidetemp[i].b.chain = -1;
		sidetemp[i].b.isBack = 0;
	}

	// Per vertex, the list of sides that start there.
	for (int i = 0; i < numsides; i++)
	{
		sides[i].LeftSide = NO_LOOP_SIDE;
		sides[i].RightSide = NO_LOOP_SIDE;
		line_t *line = sides[i].linedef;
		if (line == nullptr) continue;
		const int isBack = line->sidedef[0] != &sides[i];
		const int vert = int((isBack ? line->v2 : line->v1) - vertexes);
		sidetemp[i].b.isBack = isBack;
		sidetemp[i].b.chain = sidetemp[vert].b.start;
		sidetemp[vert].b.start = i;
	}
	// The side to the right of each side is the one that starts where it ends; among several, the
	// one that turns least to the right.
	for (int i = 0; i < numsides; i++)
	{
		line_t *line = sides[i].linedef;
		if (line == nullptr) continue;
		int right;

		if (line->frontsector == line->backsector)
		{
			// A line with one sector on both sides is a loop of its own.
			const side_t *rightside = line->sidedef[!sidetemp[i].b.isBack];
			if (rightside == nullptr)
			{
				if (reportEdges) ReportUnconnected(line);
				continue;
			}
			right = int(rightside - sides);
		}
		else
		{
			const int vert = int((sidetemp[i].b.isBack ? line->v1 : line->v2) - vertexes);
			right = sidetemp[vert].b.start;
			if (right == -1)
			{
				if (reportEdges) ReportUnconnected(line);
				continue;
			}
			if (sidetemp[right].b.chain != -1)
			{
				int bestright = right;
				angle_t bestang = 0xFFFFFFFF;
				angle_t ang1 = R_PointToAngle2(0, 0, line->dx, line->dy);
				if (!sidetemp[i].b.isBack) ang1 += ANGLE_180;

				for (; right != -1; right = sidetemp[right].b.chain)
				{
					if (sides[right].LeftSide != NO_LOOP_SIDE) continue;
					const line_t *rightline = sides[right].linedef;
					if (rightline->frontsector == rightline->backsector) continue;
					angle_t ang2 = R_PointToAngle2(0, 0, rightline->dx, rightline->dy);
					if (sidetemp[right].b.isBack) ang2 += ANGLE_180;
					angle_t ang = ang2 - ang1;
					if (ang != 0 && ang <= bestang)
					{
						bestright = right;
						bestang = ang;
					}
				}
				right = bestright;
			}
		}
		sides[i].RightSide = right;
		sides[right].LeftSide = i;
	}
}

//==========================================================================
//
// Line grouping
//
//==========================================================================

// A sector's sound origin: the centre of its lines' box, or for a triangle its centroid.
static void SetSoundOrigin(sector_t *sector)
{
	fixed_t top = INT_MIN, right = INT_MIN, bottom = INT_MAX, left = INT_MAX;
	for (int j = 0; j < sector->linecount; j++)
	{
		const line_t *li = sector->lines[j];
		const vertex_t *v[2] = { li->v1, li->v2 };
		for (const vertex_t *p : v)
		{
			if (p->x < left) left = p->x;
			if (p->x > right) right = p->x;
			if (p->y < bottom) bottom = p->y;
			if (p->y > top) top = p->y;
		}
	}
	sector->soundorg[0] = right / 2 + left / 2;
	sector->soundorg[1] = top / 2 + bottom / 2;

	if (sector->linecount == 3)
	{
		const vertex_t *Triangle[2] = { sector->lines[0]->v1, sector->lines[0]->v2 };
		const line_t *second = sector->lines[1];
		const vertex_t *candidates[2] = { second->v2, second->v1 };
		for (const vertex_t *v : candidates)
		{
			if (DMulScale32(v->y - Triangle[0]->y, Triangle[1]->x - Triangle[0]->x,
				Triangle[0]->x - v->x, Triangle[1]->y - Triangle[0]->y) != 0)
			{
				sector->soundorg[0] = Triangle[0]->x / 3 + Triangle[1]->x / 3 + v->x / 3;
				sector->soundorg[1] = Triangle[0]->y / 3 + Triangle[1]->y / 3 + v->y / 3;
				break;
			}
		}
	}
}

void P_GroupLines(bool buildmap)
{
	cycle_t times[16];
	for (cycle_t &t : times) t.Reset();

	// Each subsector lies in the sector of its first wall seg.
	times[0].Clock();
	for (int i = 0; i < numsubsectors; i++)
	{
		subsector_t *ss = &subsectors[i];
		ss->sector = nullptr;
		for (DWORD j = 0; j < ss->numlines; j++)
		{
			if (ss->firstline[j].sidedef != nullptr)
			{
				ss->sector = ss->firstline[j].sidedef->sector;
				break;
			}
		}
	}
	// The point lookup keeps the play tree's leaves' sectors.
	P_ResetPointLocator();
	if (glsegextras != nullptr)
	{
		for (int i = 0; i < numsubsectors; i++)
		{
			const ptrdiff_t first = subsectors[i].firstline - segs;
			for (DWORD j = 0; j < subsectors[i].numlines; j++)
			{
				glsegextras[first + j].Subsector = &subsectors[i];
			}
		}
	}
	times[0].Unclock();

	// Count the lines of each sector.
	times[1].Clock();
	std::vector<int> counts(numsectors > 0 ? numsectors : 1, 0);
	int total = 0;
	bool flaggedNoFronts = false;
	for (int i = 0; i < numlines; i++)
	{
		line_t *li = &lines[i];
		if (li->frontsector == nullptr)
		{
			if (!flaggedNoFronts)
			{
				flaggedNoFronts = true;
				Printf("The following lines do not have a front sidedef:\n");
			}
			Printf(" %d\n", i);
		}
		else
		{
			counts[li->frontsector - sectors]++;
			total++;
			if (li->backsector != nullptr && li->backsector != li->frontsector)
			{
				counts[li->backsector - sectors]++;
				total++;
			}
		}
	}
	if (flaggedNoFronts)
	{
		I_Error("You need to fix these lines to play this map.\n");
	}
	times[1].Unclock();

	// Hand out the slices of the line buffer, fill them, and find each sector's sound origin.
	times[3].Clock();
	delete[] linebuffer;
	linebuffer = new line_t *[total > 0 ? total : 1];
	line_t **lineb_p = linebuffer;
	for (int i = 0; i < numsectors; i++)
	{
		sector_t *sector = &sectors[i];
		if (counts[i] > 32767)
		{
			// The sector's line count has 16 bits.
			I_Error("Sector %d has %d lines, more than a sector can hold.\n", i, counts[i]);
		}
		sector->linecount = 0;
		if (counts[i] == 0)
		{
			sector->lines = nullptr;
			Printf("Sector %i (tag %i) has no lines\n", i, tagManager.GetFirstSectorTag(sector));
			tagManager.RemoveSectorTags(i);
		}
		else
		{
			sector->lines = lineb_p;
			lineb_p += counts[i];
		}
	}
	for (int i = 0; i < numlines; i++)
	{
		line_t *li = &lines[i];
		sector_t *front = li->frontsector;
		front->lines[front->linecount++] = li;
		if (li->backsector != nullptr && li->backsector != front)
		{
			li->backsector->lines[li->backsector->linecount++] = li;
		}
	}
	for (int i = 0; i < numsectors; i++)
	{
		sector_t *sector = &sectors[i];
		if (sector->linecount != counts[i])
		{
			I_Error("P_GroupLines: miscounted");
		}
		if (sector->linecount != 0)
		{
			SetSoundOrigin(sector);
		}
	}
	times[3].Unclock();

	times[4].Clock();
	tagManager.HashTags();
	times[4].Unclock();

	times[5].Clock();
	if (!buildmap)
	{
		P_SetSlopes();
	}
	times[5].Unclock();

	if (showloadtimes)
	{
		Printf("---Group Lines Times---\n");
		for (int i = 0; i < 7; i++)
		{
			Printf(" time %d:%9.4f ms\n", i, times[i].TimeMS());
		}
	}
}

//==========================================================================
//
// Packed blockmap
//
//==========================================================================

static int BlockHash(const TArray<int> &block)
{
	unsigned hash = 0;
	for (unsigned i = 0; i < block.Size(); i++)
	{
		hash = hash * 12235 + unsigned(block[i]);
	}
	return int(hash & 0x7FFFFFFF);
}

static bool BlockCompare(const TArray<int> &block1, const TArray<int> &block2)
{
	if (block1.Size() != block2.Size()) return false;
	for (unsigned i = 0; i < block1.Size(); i++)
	{
		if (block1[i] != block2[i]) return false;
	}
	return true;
}

void CreatePackedBlockmap(TArray<int> &BlockMap, TArray<int> *blocks, int bmapwidth, int bmapheight)
{
	const int numcells = bmapwidth * bmapheight;
	int buckets[4096];
	std::vector<int> hashes(numcells > 0 ? numcells : 1, -1);
	for (int &b : buckets) b = -1;

	for (int i = 0; i < numcells; i++)
	{
		const TArray<int> &block = blocks[i];
		const int hash = BlockHash(block) & 4095;
		int hashblock;
		for (hashblock = buckets[hash]; hashblock != -1; hashblock = hashes[hashblock])
		{
			if (BlockCompare(block, blocks[hashblock])) break;
		}
		if (hashblock != -1)
		{
			BlockMap[4 + i] = BlockMap[4 + hashblock];
		}
		else
		{
			hashes[i] = buckets[hash];
			buckets[hash] = i;
			BlockMap[4 + i] = BlockMap.Size();
			BlockMap.Push(0);
			for (unsigned j = 0; j < block.Size(); j++)
			{
				BlockMap.Push(block[j]);
			}
			BlockMap.Push(-1);
		}
	}
}

// The map's own node lumps (extended and classic), side loops, line grouping and blockmap packing,
// on a square room cut in two at x = 128.

#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>
#include <string>
#include <vector>

#include "p_nodes.h"
#include "p_setup.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"
#include "files.h"
#include "m_swap.h"
#include "engineerrors.h"
#include "support/consolecapture.h"
#include "support/levelloader.h"
#include "support/mapbuilder.h"

using namespace testsupport;

namespace
{

// Builds node lumps byte by byte for one small room, hands them to the loaders and compares the
// global arrays (vertexes, segs, subsectors, nodes, glsegextras) with values worked out by hand.
// ZTree holds the records of an extended tree, its Body method turns them into bytes, and LoadZ
// feeds these to P_LoadZNodes on a level that is already open. The classic tests put their lumps
// into the wad before the level opens, then call P_LoadClassicNodes and read ForceNodeBuild to see
// whether the tree was accepted. The arrays are shared global state, so a test that loads a second
// extended tree into the same level calls P_DiscardNodes in between. The remaining tests check
// what is derived from the lines: side loops, sector line lists and the packed blockmap.
const uint32_t NONE = 0xFFFFFFFF;

// The square room (vertices 0 (0,0), 1 (0,256), 2 (256,256), 3 (256,0); line i runs from vertex i
// to vertex i + 1, its front side i facing in) plus the two vertices of the cut at x = 128:
// 4 (128,0) and 5 (128,256).
MapBuilder SplitRoom()
{
	// The cut vertices are appended after the room's own four, so they get numbers 4 and 5. The
	// seg tables in this file name vertices by number, so a change in this order breaks them.
	MapBuilder m = SquareRoom(true);
	m.Vertex(128, 0);
	m.Vertex(128, 256);
	return m;
}

// Each pair is a lump name and its new contents, put in place of the lump of that name in the
// room's map. With no pairs the wad holds the map as the builder made it, which is what the
// extended node tests start from.
std::string SplitRoomWad(const std::vector<std::pair<std::string, std::string>> &lumps = {})
{
	std::vector<ArchiveEntry> entries = SplitRoom().Lumps("MAP01");
	for (auto &l : lumps) ReplaceLump(entries, l.first, l.second);
	return BuildWad(entries);
}

// An extended node tree of the split room. The GL form closes both halves with minisegs 2 and 7,
// partners of each other; the plain form has three wall segs per half. The one node puts the
// right half (subsector 1) in front.
struct ZTree
{
	// Not each field reaches the bytes: the plain form writes v2 and leaves out partner, the GL
	// forms write partner and leave out v2. A line of NONE marks a miniseg, a seg that lies on no
	// wall.
	struct Seg { uint32_t v1, v2, partner, line; int side; };
	// Position and direction are 16.16 fixed point, the boxes whole map units in the order top,
	// bottom, left, right. A child with its high bit set is a subsector: 0x80000001 is subsector
	// 1, while a plain 1 would be node 1.
	struct Node { int32_t x, y, dx, dy; int16_t box[2][4]; uint32_t child[2]; };

	// The number of map vertices the nodes claim to be built on. Together with newVerts it gives
	// the vertex total, here 6 + 0.
	uint32_t orgVerts = 6;
	std::vector<std::pair<int32_t, int32_t>> newVerts;
	std::vector<uint32_t> subs;
	std::vector<Seg> segs;
	std::vector<Node> nodes;
	// A value of 0 or more is written as the seg count instead of the real one, so a test can
	// announce segs that have no records.
	int32_t numSegsOverride = -1;

	explicit ZTree(bool gl)
	{
		if (gl)
		{
			subs = { 4, 4 };
			// GL segs must go round their subsector in order, because a seg's end is taken from
			// the start of the next. The left half runs 0-1, 1-5, 5-4, 4-0. Segs 2 and 7 lie on
			// the cut in opposite directions and name each other as partners.
			segs = { { 0, 1, NONE, 0, 0 }, { 1, 5, NONE, 1, 0 }, { 5, 4, 7, NONE, 0 }, { 4, 0, NONE, 3, 0 },
				{ 5, 2, NONE, 1, 0 }, { 2, 3, NONE, 2, 0 }, { 3, 4, NONE, 3, 0 }, { 4, 5, 2, NONE, 0 } };
		}
		else
		{
			subs = { 3, 3 };
			// Without minisegs the cut edge is missing: the left half goes 0-1, 1-5 and then 4-0,
			// with nothing from 5 to 4. That is why the plain form has to store both ends of a
			// seg.
			segs = { { 0, 1, 0, 0, 0 }, { 1, 5, 0, 1, 0 }, { 4, 0, 0, 3, 0 },
				{ 5, 2, 0, 1, 0 }, { 2, 3, 0, 2, 0 }, { 3, 4, 0, 3, 0 } };
		}
		// The partition starts at (128,0) and points up by 256, so its right-hand side, x above
		// 128, is the front. Child 0 and box 0 belong to that side: subsector 1, with left edge
		// 128 and right edge 256.
		nodes = { { 128 << 16, 0, 0, 256 << 16, { { 256, 0, 128, 256 }, { 256, 0, 0, 128 } }, { 0x80000001, 0x80000000 } } };
	}

	// The body of form 0 (plain), 1 (GLN), 2 (GL2) or 3 (GL3).
	std::string Body(int form) const
	{
		LumpBytes b;
		// The order is fixed: vertex counts, new vertices, subsectors, segs, nodes, each list
		// after its own count. A subsector stores just its number of segs, so its first seg
		// follows from the sum of the counts before it.
		b.U32(orgVerts).U32((uint32_t)newVerts.size());
		for (auto &v : newVerts) b.U32(v.first).U32(v.second);
		b.U32((uint32_t)subs.size());
		for (uint32_t s : subs) b.U32(s);
		b.U32(numSegsOverride >= 0 ? numSegsOverride : (uint32_t)segs.size());
		for (const Seg &s : segs)
		{
			// A seg takes 11 bytes in forms 0 and 1 and 13 in forms 2 and 3, where the line number
			// is 32 bits wide. In the 16-bit field of form 1 a miniseg is written as 0xFFFF.
			if (form == 0) b.U32(s.v1).U32(s.v2).U16(s.line).U8(s.side);
			else if (form == 1) b.U32(s.v1).U32(s.partner).U16(s.line == NONE ? 0xFFFF : s.line).U8(s.side);
			else b.U32(s.v1).U32(s.partner).U32(s.line).U8(s.side);
		}
		b.U32((uint32_t)nodes.size());
		for (const Node &n : nodes)
		{
			// Shifting right by 16 drops the fraction, so 128.5 is written as 128. With boxes and
			// children a node takes 32 bytes below form 3 and 40 bytes in form 3.
			if (form < 3) b.U16(n.x >> 16).U16(n.y >> 16).U16(n.dx >> 16).U16(n.dy >> 16);
			else b.U32(n.x).U32(n.y).U32(n.dx).U32(n.dy);
			for (int j = 0; j < 2; j++) for (int k = 0; k < 4; k++) b.U16(n.box[j][k]);
			b.U32(n.child[0]).U32(n.child[1]);
		}
		return b.data;
	}
};

std::string Zlib(const std::string &body)
{
	// compressBound gives the largest size the result can have. compress then sets len to the size
	// really written, and the string is cut to it so that no padding follows the stream.
	uLongf len = compressBound(body.size());
	std::string out(len, '\0');
	compress((Bytef *)&out[0], &len, (const Bytef *)body.data(), body.size());
	out.resize(len);
	return out;
}

// Runs P_LoadZNodes over the bytes after a signature.
void LoadZ(const char *sig, const std::string &bytes)
{
	// The reader works on the string's own bytes, which outlive it because both last until this
	// call returns. The signature travels as a separate argument, so the bytes begin with the
	// vertex counts.
	MemoryReader reader(bytes.data(), (long)bytes.size());
	P_LoadZNodes(reader, MAKE_ID(sig[0], sig[1], sig[2], sig[3]));
}

// Opens a new level with the split room for each test, so vertices, lines and sides are there for
// the nodes to refer to. A failed assertion in SetUp keeps the test body from running on a missing
// map.
class ZNodes : public ::testing::Test
{
protected:
	TestLevel *level = nullptr;
	void SetUp() override { level = new TestLevel({ SplitRoomWad() }); ASSERT_NE(level->map, nullptr); }
	void TearDown() override { delete level; }
};

TEST_F(ZNodes, PlainNodesKeepTheVertexArray)
{
	// Six old vertices and no new ones match the map's own count, so there is no reason to move
	// the array. Pointers that lines already hold into it stay good.
	vertex_t *before = vertexes;
	LoadZ("XNOD", ZTree(false).Body(0));
	EXPECT_EQ(vertexes, before);
	ASSERT_EQ(numsubsectors, 2);
	ASSERT_EQ(numsegs, 6);
	EXPECT_EQ(glsegextras, nullptr);
	// Subsector 0 takes three segs, so subsector 1 starts at 0 + 3 = 3.
	EXPECT_EQ(subsectors[1].firstline, &segs[3]);
	EXPECT_EQ(segs[1].v2, &vertexes[5]);
	EXPECT_EQ(segs[1].linedef, &lines[1]);
	EXPECT_EQ(segs[1].frontsector, &sectors[0]);
	ASSERT_EQ(numnodes, 1);
	EXPECT_EQ(nodes[0].x, 128 << 16);
	// A child pointer to a subsector is its address plus one byte. The odd address tells it apart
	// from a pointer to a node, so code that follows children has to test and remove that bit
	// first.
	EXPECT_EQ(nodes[0].children[0], (void *)((BYTE *)&subsectors[1] + 1));
	EXPECT_EQ(nodes[0].bbox[1][BOXRIGHT], 128 << 16);
}

TEST_F(ZNodes, NewVerticesGrowTheArrayAndMoveTheLines)
{
	// The nodes say the map had 4 vertices and add 2 more; the map has 6, so a new array of 6 is
	// made and filled from the nodes.
	ZTree t(false);
	t.orgVerts = 4;
	t.newVerts = { { 128 << 16, 0 }, { 128 << 16, 256 << 16 } };
	// Plants a value that occurs nowhere in the node data. Finding 256 afterwards proves the
	// vertex was filled from the nodes and not left as it was.
	vertexes[5].y = 999 << 16;
	LoadZ("XNOD", t.Body(0));
	ASSERT_EQ(numvertexes, 6);
	EXPECT_EQ(vertexes[5].y, 256 << 16) << "written in place";

	P_DiscardNodes();
	t.orgVerts = 4;
	t.newVerts.push_back({ 7 << 16, 7 << 16 });
	LoadZ("XNOD", t.Body(0));
	ASSERT_EQ(numvertexes, 7);
	EXPECT_EQ(lines[2].v1, &vertexes[2]);
	EXPECT_EQ(vertexes[6].x, 7 << 16);
}

// The extended forms keep boxes in whole units and split vertices in fractions: the cut here lies
// at x = 128.5, past the left half's stored right edge, so the loader grows that edge over it. The
// right half's stored left edge holds the cut already and stays.
TEST_F(ZNodes, BoxesGrowOverVerticesBetweenWholeUnits)
{
	// 0x8000 is half a unit in 16.16 fixed point, so the cut lies at 128.5.
	const fixed_t cut = (128 << 16) + 0x8000;
	for (const char *sig : { "XNOD", "XGLN", "ZGL3" })
	{
		// The last letter of the signature chooses the record layout: D gives 0, N gives 1, and a
		// digit stands for itself, so ZGL3 gives 3.
		const int form = sig[3] == 'D' ? 0 : sig[3] == 'N' ? 1 : sig[3] - '0';
		ZTree t(form != 0);
		t.orgVerts = 4;
		t.newVerts = { { cut, 0 }, { cut, 256 << 16 } };
		LoadZ(sig, sig[0] == 'Z' ? Zlib(t.Body(form)) : t.Body(form));
		ASSERT_EQ(numnodes, 1) << sig;
		// Edges in the order top, bottom, left, right. The left half's right edge was stored as
		// 128 and must come out as 128.5, the right half's left edge stays at 128 because 128 is
		// already below the cut.
		const fixed_t right[4] = { 256 << 16, 0, 128 << 16, 256 << 16 }, left[4] = { 256 << 16, 0, 0, cut };
		for (int k = 0; k < 4; k++)
		{
			EXPECT_EQ(nodes[0].bbox[0][k], right[k]) << sig << " right half, edge " << k;
			EXPECT_EQ(nodes[0].bbox[1][k], left[k]) << sig << " left half, edge " << k;
		}
		P_DiscardNodes();
	}
}

TEST_F(ZNodes, GLSegsCloseEachSubsector)
{
	for (const char *sig : { "XGLN", "XGL2", "XGL3", "ZGLN", "ZGL2", "ZGL3" })
	{
		const int form = sig[3] == 'N' ? 1 : sig[3] - '0';
		const std::string body = ZTree(true).Body(form);
		LoadZ(sig, sig[0] == 'Z' ? Zlib(body) : body);
		ASSERT_EQ(numsegs, 8) << sig;
		ASSERT_NE(glsegextras, nullptr) << sig;
		for (int s = 0; s < 2; s++)
		{
			seg_t *first = subsectors[s].firstline;
			for (int j = 0; j < 4; j++)
			{
				// The end vertices are not in the records, so this checks what the loader worked
				// out. The remainder wraps seg 3 back to seg 0 of the same subsector, which closes
				// the outline.
				EXPECT_EQ(first[j].v2, first[(j + 1) % 4].v1) << sig << " subsector " << s << " seg " << j;
			}
		}
		// A miniseg has no line and so no side to take a sector from, yet it must have the
		// subsector's sector on both sides.
		EXPECT_EQ(segs[2].linedef, nullptr) << sig;
		EXPECT_EQ(segs[2].frontsector, &sectors[0]) << sig;
		EXPECT_EQ(segs[2].backsector, &sectors[0]) << sig;
		EXPECT_EQ(glsegextras[2].PartnerSeg, 7u) << sig;
		EXPECT_EQ(glsegextras[0].PartnerSeg, NONE) << sig;
		P_DiscardNodes();
	}
}

TEST_F(ZNodes, OnlyTheGL3FormKeepsPartitionFractions)
{
	ZTree t(true);
	t.nodes[0].x = (128 << 16) + 0x8000;
	LoadZ("ZGL3", Zlib(t.Body(3)));
	EXPECT_EQ(nodes[0].x, (128 << 16) + 0x8000);
	P_DiscardNodes();
	LoadZ("ZGL2", Zlib(t.Body(2)));
	// The same node at 128.5 comes back as 128, because the GL2 record has 16 bits for the
	// coordinate and no place for the half.
	EXPECT_EQ(nodes[0].x, 128 << 16);
}

TEST_F(ZNodes, TwoSidedLineWithoutBackSideLosesTheFlag)
{
	lines[1].flags |= ML_TWOSIDED;
	LoadZ("XNOD", ZTree(false).Body(0));
	EXPECT_EQ(segs[1].backsector, nullptr);
	EXPECT_EQ(lines[1].flags & ML_TWOSIDED, 0u);
}

TEST_F(ZNodes, OtherSignaturesDoNothing)
{
	LoadZ("ABCD", ZTree(false).Body(0));
	EXPECT_EQ(segs, nullptr);
	EXPECT_EQ(nodes, nullptr);
}

// Each row: how to damage the tree, the form, and a piece of the error message.
struct BadTree
{
	const char *name;
	// Changes a fresh tree before it is written out. The table's lambdas capture nothing, so they
	// convert to a plain function pointer.
	void (*damage)(ZTree &t);
	const char *sig;
	// Searched for within the error text. An empty string is found in any text, so such a row asks
	// just for some error.
	const char *message;
};

// The damage is small, so that one check at a time is met. In the first row the subsectors claim 3
// + 4 = 7 segs where 6 are stored. Vertex 6 is the first number past 0 to 5, and subsector 2 the
// first past 0 and 1. In the last row the subsector counts add up to the huge total, so comparing
// the sums does not catch it, and there are still just six records.
const BadTree badTrees[] = {
	{ "one seg too many", [](ZTree &t) { t.subs[1] = 4; }, "XNOD", "Incorrect number of segs in nodes.\n" },
	{ "more map vertices", [](ZTree &t) { t.orgVerts = 7; }, "XNOD", "Incorrect number of vertexes in nodes.\n" },
	{ "lines lose their vertices", [](ZTree &t) { t.orgVerts = 2; }, "XNOD", "Incorrect number of vertexes in nodes.\n" },
	{ "vertex out of range", [](ZTree &t) { t.segs[4].v2 = 99; }, "XNOD", "nonexistant vertex 99" },
	{ "line out of range", [](ZTree &t) { t.segs[0].line = 40; }, "XNOD", "nonexistant linedef 40" },
	{ "missing back side", [](ZTree &t) { t.segs[0].side = 1; }, "XNOD", "nonexistant sidedef" },
	{ "side number 2", [](ZTree &t) { t.segs[0].side = 2; }, "XGL3", "nonexistant sidedef 2" },
	{ "GL vertex out of range", [](ZTree &t) { t.segs[3].v1 = 6; }, "XGL3", "nonexistant vertex 6" },
	{ "empty subsector", [](ZTree &t) { t.subs = { 0, 6 }; }, "XNOD", "Subsector 0 is empty." },
	{ "no subsectors", [](ZTree &t) { t.subs.clear(); t.numSegsOverride = 0; t.segs.clear(); }, "XNOD", "no subsectors" },
	{ "subsector of minisegs only", [](ZTree &t) { t.subs = { 2, 6 }; t.segs[0].line = NONE; t.segs[1].line = NONE; }, "XGL2", "Subsector 0 has no walls" },
	{ "child subsector out of range", [](ZTree &t) { t.nodes[0].child[1] = 0x80000002; }, "XNOD", "invalid subsector 2" },
	{ "child node out of range", [](ZTree &t) { t.nodes[0].child[1] = 3; }, "XNOD", "invalid node 3" },
	{ "node used twice", [](ZTree &t) {
		// Makes three nodes, of which the last is the root. Both children of node 2 are set to
		// node 0: the first claims it, the second finds it taken.
		t.nodes.insert(t.nodes.begin(), t.nodes[0]);
		t.nodes.push_back(t.nodes[0]);
		t.nodes[2].child[0] = 0; t.nodes[2].child[1] = 0; }, "XNOD", "node 0, which is already used" },
	{ "root as a child (a cycle)", [](ZTree &t) {
		// Makes two nodes that name each other. Node 1 is the last and therefore the root, and it
		// counts as used before any child is read, so the reference from node 0 is already an
		// error.
		t.nodes.insert(t.nodes.begin(), t.nodes[0]);
		t.nodes[0].child[0] = 1; t.nodes[1].child[0] = 0; }, "XNOD", "node 1, which is already used" },
	{ "huge count", [](ZTree &t) { t.numSegsOverride = 0x7FFFFFFF; t.subs = { 0x7FFFFFFF - 3, 3 }; }, "XNOD", "" },
};

TEST_F(ZNodes, DamagedTreesThrowAndLeaveNoArrays)
{
	for (const BadTree &c : badTrees)
	{
		const bool gl = c.sig[1] == 'G';
		ZTree t(gl);
		c.damage(t);
		const int form = !gl ? 0 : c.sig[3] == 'N' ? 1 : c.sig[3] - '0';
		// Stays in place when nothing is thrown, so a damaged tree that loads shows up in the
		// comparison below.
		std::string message = "(no error)";
		try
		{
			LoadZ(c.sig, t.Body(form));
		}
		catch (CRecoverableError &err)
		{
			message = err.GetMessage();
		}
		// The row with an empty message passes the search below whatever happened. This comparison
		// is what proves that an error was thrown there.
		EXPECT_NE(message, "(no error)") << c.name;
		EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
		// The error can come at any stage of the load, so discarding has to cope with a tree that
		// is partly filled.
		P_DiscardNodes();
		EXPECT_EQ(segs, nullptr);
	}
}

// One subsector that claims a million segs and a seg count to match, then the stream ends: the
// reader runs out of data before it makes the arrays for them.
TEST_F(ZNodes, SegCountsWithoutRecordsAllocateNothing)
{
	const struct { const char *sig, *error; } cases[] = {
		{ "XNOD", "Ran out of data in nodes.\n" }, { "ZGL3", "Ran out of data in zlib stream" },
	};
	for (const auto &c : cases)
	{
		const char *sig = c.sig;
		ZTree t(sig[1] == 'G');
		t.subs = { 1u << 20 };
		t.numSegsOverride = 1 << 20;
		t.segs.clear();
		t.nodes.clear();
		// With segs and nodes cleared, the four bytes of the node count are what follows the seg
		// count. That is less than one seg record of 11 or 13 bytes, so the data runs out at the
		// first seg.
		const std::string body = t.Body(sig[1] == 'G' ? 3 : 0);
		std::string message = "(no error)";
		try
		{
			LoadZ(sig, sig[0] == 'Z' ? Zlib(body) : body);
		}
		catch (CRecoverableError &err)
		{
			message = err.GetMessage();
		}
		EXPECT_EQ(message, c.error) << sig;
		// Looked at before P_DiscardNodes, so the null pointers and the zero count are the
		// loader's own doing and not the clean-up's.
		EXPECT_EQ(segs, nullptr) << sig;
		EXPECT_EQ(glsegextras, nullptr) << sig;
		EXPECT_EQ(numsegs, 0) << sig;
		P_DiscardNodes();
	}
}

TEST_F(ZNodes, CutAndCorruptStreamsThrow)
{
	const std::string body = ZTree(true).Body(3);
	const char *msg = nullptr;
	// Loads one stream and leaves its error text in msg. The text is copied to a static string
	// because msg points into it after the exception object, and the call itself, are gone.
	auto attempt = [&](const char *sig, const std::string &bytes) {
		msg = "(no error)";
		static std::string keep;
		try { LoadZ(sig, bytes); }
		catch (CRecoverableError &err) { keep = err.GetMessage(); msg = keep.c_str(); }
		P_DiscardNodes();
	};
	// The body is 172 bytes long and ends with a 32-bit child number. Cutting three bytes leaves
	// one byte of that number, so the very last read fails.
	attempt("XGL3", body.substr(0, body.size() - 3));
	EXPECT_STREQ(msg, "Ran out of data in nodes.\n");
	std::string z = Zlib(body);
	attempt("ZGL3", z.substr(0, z.size() / 2));
	// Where a half stream breaks off depends on how the data was packed, so either message is
	// accepted.
	EXPECT_TRUE(!strcmp(msg, "Ran out of data in zlib stream") || !strcmp(msg, "Corrupt zlib stream")) << msg;
	// XOR with a value other than zero is sure to change the byte. Bytes 4 and 5 lie behind the
	// two-byte zlib header, so the damage is in the packed data and not in the header.
	z[4] ^= 0x55;
	z[5] ^= 0x55;
	attempt("ZGL3", z);
	EXPECT_STRNE(msg, "(no error)");
}

//==========================================================================
//
// Classic lumps
//
//==========================================================================

// vertex5angle and vertex5angle2: the stored angles of the two segs at vertex 5 (1 and 3).
std::string ClassicSegs(int vertex5angle = 0, int vertex5angle2 = 0)
{
	LumpBytes b;
	// One classic seg is six 16-bit values, 12 bytes. The tests that damage a single field count
	// on this size and order.
	auto seg = [&](int v1, int v2, int angle, int line, int side, int offset) {
		b.U16(v1).U16(v2).U16(angle).U16(line).U16(side).U16(offset);
	};
	// Angles are 16 bits for a full circle: 0x4000 is north, 0x8000 west, 0xC000 south and 0 east.
	seg(0, 1, 0x4000, 0, 0, 0);
	seg(1, 5, vertex5angle, 1, 0, 0);
	seg(4, 0, 0x8000, 3, 0, 128);
	seg(5, 2, vertex5angle2, 1, 0, 128);
	seg(2, 3, 0xC000, 2, 0, 0);
	seg(3, 4, 0x8000, 3, 0, 0);
	return b;
}

// Pairs of seg count and first seg: three from 0, then three from 3.
std::string ClassicSubsectors() { return LumpBytes().U16(3).U16(0).U16(3).U16(3); }

// A classic child is 16 bits wide with 0x8000 marking a subsector, so the defaults name subsectors
// 1 and 0. The record is 14 values long: partition, right box, left box, children.
std::string ClassicNodes(int child0 = 0x8001, int child1 = 0x8000)
{
	return LumpBytes().U16(128).U16(0).U16(0).U16(256).U16(256).U16(0).U16(128).U16(256)
		.U16(256).U16(0).U16(0).U16(128).U16(child0).U16(child1);
}


TEST(ClassicNodes, LoadTheSplitRoom)
{
	TestLevel level({ SplitRoomWad({ { "SEGS", ClassicSegs() }, { "SSECTORS", ClassicSubsectors() }, { "NODES", ClassicNodes() } }) });
	ASSERT_NE(level.map, nullptr);
	// These lumps have no signature and 16-bit references, so they must not be taken for the wide
	// records.
	EXPECT_FALSE(P_CheckV4Nodes(level.map));
	P_LoadClassicNodes(level.map);
	ASSERT_FALSE(ForceNodeBuild);
	ASSERT_EQ(numsegs, 6);
	ASSERT_EQ(numsubsectors, 2);
	ASSERT_EQ(numnodes, 1);
	EXPECT_EQ(subsectors[1].firstline, &segs[3]);
	EXPECT_EQ(segs[2].v1, &vertexes[4]);
	EXPECT_EQ(segs[2].sidedef, &sides[3]);
	EXPECT_EQ(nodes[0].children[0], (void *)((BYTE *)&subsectors[1] + 1));
	EXPECT_EQ(nodes[0].bbox[0][BOXLEFT], 128 << 16);
}

TEST(ClassicNodes, WideRecordsLoadToo)
{
	LumpBytes segs4, ss4, nodes4;
	const int s[6][5] = { { 0, 1, 0x4000, 0, 0 }, { 1, 5, 0, 1, 0 }, { 4, 0, 0x8000, 3, 0 }, { 5, 2, 0, 1, 0 }, { 2, 3, 0xC000, 2, 0 }, { 3, 4, 0x8000, 3, 0 } };
	// The wide seg has 32-bit vertex numbers and four 16-bit fields, 16 bytes in place of 12.
	for (auto &r : s) segs4.U32(r[0]).U32(r[1]).U16(r[2]).U16(r[3]).U16(r[4]).U16(0);
	// The seg count stays at 16 bits, the first seg becomes 32 bits wide.
	ss4.U16(3).U32(0).U16(3).U32(3);
	// The length of 8 has to be given, because the signature ends in four zero bytes and a string
	// made from the bare literal would stop at the first. The children after it use bit 31 to mark
	// a subsector.
	nodes4.Str(std::string("xNd4\0\0\0\0", 8)).U16(128).U16(0).U16(0).U16(256).U16(256).U16(0).U16(128).U16(256)
		.U16(256).U16(0).U16(0).U16(128).U32(0x80000001).U32(0x80000000);
	TestLevel level({ SplitRoomWad({ { "SEGS", segs4 }, { "SSECTORS", ss4 }, { "NODES", nodes4 } }) });
	ASSERT_TRUE(P_CheckV4Nodes(level.map));
	P_LoadClassicNodes(level.map);
	ASSERT_FALSE(ForceNodeBuild);
	EXPECT_EQ(numsegs, 6);
	EXPECT_EQ(subsectors[1].firstline, &segs[3]);
	EXPECT_EQ(nodes[0].children[1], (void *)((BYTE *)&subsectors[0] + 1));
}

TEST(ClassicNodes, OneSubsectorNeedsNoNodes)
{
	LumpBytes segs;
	// One seg for each whole line. The remainder brings the last seg from vertex 3 back to vertex
	// 0.
	for (int i = 0; i < 4; i++) segs.U16(i).U16((i + 1) % 4).U16(0).U16(i).U16(0).U16(0);
	{
		TestLevel level({ SplitRoomWad({ { "SEGS", segs }, { "SSECTORS", LumpBytes().U16(4).U16(0) } }) });
		P_LoadClassicNodes(level.map);
		EXPECT_FALSE(ForceNodeBuild);
		EXPECT_EQ(numnodes, 0);
		EXPECT_EQ(numsegs, 4);
	}
	{
		// The same four segs in two subsectors need a node to divide them. There is none, so the
		// tree is refused.
		TestLevel level({ SplitRoomWad({ { "SEGS", segs }, { "SSECTORS", LumpBytes().U16(2).U16(0).U16(2).U16(2) } }) });
		P_LoadClassicNodes(level.map);
		EXPECT_TRUE(ForceNodeBuild);
		EXPECT_EQ(nodes, nullptr);
	}
}

// Each row: the three lumps and what the loaders print before the tree is given up.
struct BadClassic
{
	const char *name;
	std::string segs, subsectors, nodes;
	// Compared with the whole console output, so extra or missing lines fail as well.
	const char *printed;
};

TEST(ClassicNodes, InconsistentLumpsAreRebuilt)
{
	std::string badvertex = ClassicSegs(), badline = ClassicSegs(), badside = ClassicSegs();
	PutLE32(badvertex, 12 * 4 + 2, 0x0000 | 77);	// seg 4's end vertex 77 (and its angle 0)
	// A record is 12 bytes and the line number sits at offset 6, so this is byte 66. Changing the
	// low byte is enough, as the high byte is 0.
	badline[12 * 5 + 6] = 9;					// seg 5's line 9
	badside[12 * 1 + 8] = 1;					// seg 1's back side, which line 1 lacks
	// There are six segs, 0 to 5. Three segs from 6 are reported as 6-8. Four segs from 3 cover 3
	// to 6, of which 6 alone is missing, hence 6-6. Child 0x8002 without its top bit is subsector
	// 2, while 0 and 1 exist. Child 0 names the single node itself, which is the root.
	const BadClassic cases[] = {
		{ "empty subsector", ClassicSegs(), LumpBytes().U16(0).U16(0).U16(3).U16(3), ClassicNodes(), "Subsector 0 is empty.\n" },
		{ "first seg beyond", ClassicSegs(), LumpBytes().U16(3).U16(0).U16(3).U16(6), ClassicNodes(),
			"Subsector 1 contains invalid segs 6-8\nThe BSP will be rebuilt.\n" },
		{ "segs run past", ClassicSegs(), LumpBytes().U16(3).U16(0).U16(4).U16(3), ClassicNodes(),
			"Subsector 1 contains invalid segs 6-6\nThe BSP will be rebuilt.\n" },
		{ "no segs", "", ClassicSubsectors(), ClassicNodes(), "This map has an incomplete BSP tree.\n" },
		{ "invalid subsector", ClassicSegs(), ClassicSubsectors(), ClassicNodes(0x8002),
			"BSP node 0 references invalid subsector 2.\nThe BSP will be rebuilt.\n" },
		{ "invalid node", ClassicSegs(), ClassicSubsectors(), ClassicNodes(0x0005),
			"BSP node 0 references invalid node 5.\nThe BSP will be rebuilt.\n" },
		{ "root referenced", ClassicSegs(), ClassicSubsectors(), ClassicNodes(0x0000),
			"BSP node 0 references the root node 0.\nThe BSP will be rebuilt.\n" },
		{ "bad vertex", badvertex, ClassicSubsectors(), ClassicNodes(),
			"Seg 4 references a nonexistant vertex 77 (max 6).\nThe BSP will be rebuilt.\n" },
		{ "bad line", badline, ClassicSubsectors(), ClassicNodes(),
			"Seg 5 references a nonexistant linedef 9 (max 4).\nThe BSP will be rebuilt.\n" },
		{ "bad side", badside, ClassicSubsectors(), ClassicNodes(),
			"The linedef for seg 1 references a nonexistant sidedef -1 (max 4).\nThe BSP will be rebuilt.\n" },
	};
	for (const BadClassic &c : cases)
	{
		TestLevel level({ SplitRoomWad({ { "SEGS", c.segs }, { "SSECTORS", c.subsectors }, { "NODES", c.nodes } }) });
		ASSERT_NE(level.map, nullptr) << c.name;
		std::string out = CaptureConsole([&] { P_LoadClassicNodes(level.map); });
		EXPECT_TRUE(ForceNodeBuild) << c.name;
		EXPECT_EQ(out, c.printed) << c.name;
		// A refused tree must leave nothing behind, including the lumps that were read without
		// complaint before the bad one.
		EXPECT_EQ(segs, nullptr) << c.name;
		EXPECT_EQ(nodes, nullptr) << c.name;
		EXPECT_EQ(subsectors, nullptr) << c.name;
	}
}

TEST(ClassicNodes, TwoSidedLineWithoutBackSideLosesTheFlag)
{
	TestLevel level({ SplitRoomWad({ { "SEGS", ClassicSegs() }, { "SSECTORS", ClassicSubsectors() }, { "NODES", ClassicNodes() } }) });
	lines[1].flags |= ML_TWOSIDED;
	P_LoadClassicNodes(level.map);
	ASSERT_FALSE(ForceNodeBuild);
	EXPECT_EQ(segs[1].backsector, nullptr);
	EXPECT_EQ(lines[1].flags & ML_TWOSIDED, 0u);
}

TEST(ClassicNodes, NodeUsedTwiceNamesBothNodes)
{
	// Three nodes: node 2 (the root) has node 0 as both children.
	std::string n = ClassicNodes() + ClassicNodes() + ClassicNodes(0x0000, 0x0000);
	TestLevel level({ SplitRoomWad({ { "SEGS", ClassicSegs() }, { "SSECTORS", ClassicSubsectors() }, { "NODES", n } }) });
	std::string out = CaptureConsole([&] { P_LoadClassicNodes(level.map); });
	// Node 2 appears twice in the message because its own first child had already claimed node 0.
	EXPECT_EQ(out, "BSP node 2 references node 0,\nwhich is already used by node 2.\nThe BSP will be rebuilt.\n");
	EXPECT_TRUE(ForceNodeBuild);
}

TEST(ClassicNodes, StoredAnglesMoveFreeVertices)
{
	// Vertex 5 lies off seg 1's stored direction (east): by more than a degree it is moved back
	// onto it, by less it stays. Once moved it stays where it went, even when seg 3, which starts
	// there, stores a direction 5.6 degrees off its own.
	struct Case { int y; int seg3angle; int expectedY; };
	// From (0,256) to (128,250) is about 2.7 degrees off east, so y returns to 256. To (128,255)
	// it is about 0.4 degrees and 255 stays. The angle 0x0400 is 1024/65536 of a circle, 5.6
	// degrees.
	const Case cases[] = { { 250, 0, 256 }, { 255, 0, 255 }, { 250, 0x0400, 256 } };
	R_InitTables();
	for (const Case &c : cases)
	{
		// SplitRoom puts vertex 5 exactly on the wall, so the room is built here with the height
		// of the row.
		MapBuilder m = SquareRoom(true);
		m.Vertex(128, 0);
		m.Vertex(128, c.y);
		std::vector<ArchiveEntry> lumps = m.Lumps("MAP01");
		ReplaceLump(lumps, "SEGS", ClassicSegs(0, c.seg3angle));
		ReplaceLump(lumps, "SSECTORS", ClassicSubsectors());
		ReplaceLump(lumps, "NODES", ClassicNodes());
		TestLevel level({ BuildWad(lumps) });
		P_LoadClassicNodes(level.map);
		ASSERT_FALSE(ForceNodeBuild);
		EXPECT_EQ(vertexes[5].x, 128 << 16) << "y " << c.y << ", seg 3 angle " << c.seg3angle;
		EXPECT_EQ(vertexes[5].y, c.expectedY << 16) << "y " << c.y << ", seg 3 angle " << c.seg3angle;
		EXPECT_EQ(vertexes[1].y, 256 << 16) << "line vertices never move";
	}
}

//==========================================================================
//
// Side loops and line grouping
//
//==========================================================================

TEST(SideLoops, SquareRoomFormsOneLoop)
{
	TestLevel level({ SquareRoom(true).Wad("MAP01") });
	P_LoopSidedefs(true);
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(sides[i].RightSide, DWORD((i + 1) % 4)) << i;
		// Adding 3 steps back by one in a ring of four and keeps the number from going below zero
		// for side 0.
		EXPECT_EQ(sides[i].LeftSide, DWORD((i + 3) % 4)) << i;
	}
}

TEST(SideLoops, JunctionsTakeTheSmallestRightTurn)
{
	TestLevel level({ TwoRoomsWithDoor(true).Wad("MAP01") });
	P_LoopSidedefs(true);
	// Room A's wall 2 runs down to the door's top corner, where the door face (line 4) and the
	// frame (line 7) start; the door face is the next wall of room A.
	EXPECT_EQ(sides[lines[2].sidedef[0] - sides].RightSide, DWORD(lines[DoorLineA].sidedef[0] - sides));
}

TEST(SideLoops, OpenEdgesAreReportedOnlyWhenAsked)
{
	MapBuilder m(true);
	m.Sector();
	m.Wall(0, 0, 0, 256, 0);
	m.Wall(0, 256, 256, 256, 0);
	m.Wall(256, 256, 256, 0, 0);
	TestLevel level({ m.Wad("MAP01") });
	EXPECT_EQ(CaptureConsole([] { P_LoopSidedefs(true); }), "Line 2's right edge is unconnected\n");
	EXPECT_EQ(sides[2].RightSide, 0xFFFFFFFFu);
	// The argument decides about the message alone; the open edge is in the map both times.
	EXPECT_EQ(CaptureConsole([] { P_LoopSidedefs(false); }), "");
}

TEST(GroupLines, SectorsGetTheirLinesAndSoundOrigins)
{
	TestLevel level({ SplitRoomWad({ { "SEGS", ClassicSegs() }, { "SSECTORS", ClassicSubsectors() }, { "NODES", ClassicNodes() } }) });
	P_LoadClassicNodes(level.map);
	// Has to come after the nodes are loaded, since the subsectors get their sector here.
	P_GroupLines(false);
	ASSERT_EQ(sectors[0].linecount, 4);
	for (int i = 0; i < 4; i++) EXPECT_EQ(sectors[0].lines[i], &lines[i]);
	// The middle of the sector's extent, (0 + 256) / 2 = 128 on both axes.
	EXPECT_EQ(sectors[0].soundorg[0], 128 << 16);
	EXPECT_EQ(sectors[0].soundorg[1], 128 << 16);
	EXPECT_EQ(subsectors[1].sector, &sectors[0]);
}

TEST(GroupLines, TrianglesSoundFromTheirCentroid)
{
	struct Case { const char *name; std::vector<std::pair<int, int>> points; int x, y; };
	// The triangle gives (0 + 0 + 300) / 3 = 100, where the middle of its extent would be 150. In
	// the second row the first two lines have the same direction, so the third corner must come
	// from their far ends: (0 + 100 + 200) / 3 = 100. Four corners use the middle of the extent.
	const Case cases[] = {
		{ "triangle", { { 0, 0 }, { 0, 300 }, { 300, 0 } }, 100, 100 },
		{ "first two lines in a row", { { 0, 0 }, { 0, 100 }, { 0, 200 } }, 0, 100 },
		{ "square", { { 0, 0 }, { 0, 300 }, { 300, 300 }, { 300, 0 } }, 150, 150 },
	};
	for (const Case &c : cases)
	{
		MapBuilder m(true);
		m.Room(c.points);
		TestLevel level({ m.Wad("MAP01") });
		P_GroupLines(false);
		EXPECT_EQ(sectors[0].soundorg[0], c.x << 16) << c.name;
		EXPECT_EQ(sectors[0].soundorg[1], c.y << 16) << c.name;
	}
}

TEST(GroupLines, SectorsWithoutLinesLoseTheirTags)
{
	MapBuilder m = SquareRoom(true);
	MapSector lonely;
	lonely.tag = 7;
	m.Sector(lonely);
	TestLevel level({ m.Wad("MAP01") });
	ASSERT_EQ(numsectors, 2);
	std::string out = CaptureConsole([] { P_GroupLines(false); });
	EXPECT_EQ(out, "Sector 1 (tag 7) has no lines\n");
	// The tag is taken out of the tag manager, so a search for tag 7 no longer leads to a sector
	// without lines.
	EXPECT_FALSE(tagManager.SectorHasTag(1, 7));
	EXPECT_EQ(sectors[1].linecount, 0);
}

TEST(GroupLines, LinesWithoutFrontSectorStopTheLoad)
{
	TestLevel level({ TwoRoomsWithDoor(true).Wad("MAP01") });
	lines[3].frontsector = nullptr;
	lines[8].frontsector = nullptr;
	std::string message;
	// The exception is caught inside the captured function, so the capture ends normally and the
	// printed list is still returned. Both lines must be listed before the load stops.
	std::string out = CaptureConsole([&] {
		try { P_GroupLines(false); }
		catch (CRecoverableError &err) { message = err.GetMessage(); }
	});
	EXPECT_EQ(out, "The following lines do not have a front sidedef:\n 3\n 8\n");
	EXPECT_EQ(message, "You need to fix these lines to play this map.\n");
}

TEST(GroupLines, GLSegExtrasLearnTheirSubsector)
{
	TestLevel level({ SplitRoomWad() });
	LoadZ("XGL2", ZTree(true).Body(2));
	P_GroupLines(false);
	// Segs 0 to 3 belong to subsector 0 and 4 to 7 to subsector 1.
	EXPECT_EQ(glsegextras[2].Subsector, &subsectors[0]);
	EXPECT_EQ(glsegextras[5].Subsector, &subsectors[1]);
}

TEST(PackedBlockmap, EqualListsShareOneCopy)
{
	TArray<int> blocks[4];
	blocks[0].Push(3);
	blocks[1].Push(1); blocks[1].Push(2);
	blocks[3].Push(1); blocks[3].Push(2);
	TArray<int> bm;
	// Four header words and one offset for each of the 2 x 2 cells must be there before the call;
	// the lists are appended behind them.
	for (int i = 0; i < 8; i++) bm.Push(0);
	CreatePackedBlockmap(bm, blocks, 2, 2);

	EXPECT_EQ(bm[5], bm[7]) << "cells 1 and 3 hold the same lines";
	EXPECT_NE(bm[4], bm[5]);
	// Each list starts with 0 and ends with -1. Cell 0 is at 8 (0, 3, -1), cell 1 at 8 + 3 = 11
	// (0, 1, 2, -1), the empty cell 2 at 11 + 4 = 15 (0, -1), and cell 3 points back to 11. That
	// makes 17 words.
	const std::vector<int> expected = { 0, 0, 0, 0, 8, 11, 15, 11, 0, 3, -1, 0, 1, 2, -1, 0, -1 };
	ASSERT_EQ(bm.Size(), expected.size());
	for (unsigned i = 4; i < bm.Size(); i++) EXPECT_EQ(bm[i], expected[i]) << "word " << i;
}

}

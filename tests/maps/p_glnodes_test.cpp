// GL node lumps of versions 2, 3 and 5 after a marker in the map's WAD or in a companion file, the
// node cache (write, read back, stale and damaged files) and the cache-clearing command.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "p_glnodes.h"
#include "p_nodes.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_state.h"
#include "c_dispatch.h"
#include "m_specialpaths.h"
#include "cmdlib.h"
#include "support/consolecapture.h"
#include "support/levelloader.h"
#include "support/mapbuilder.h"
#include "support/zipbuilder.h"

using namespace testsupport;

namespace
{

// Stands for "no partner" in a seg. The 32-bit partner field of versions 3 and 5 takes it as it
// is; version 2 has 16 bits there, so Lumps() writes 0xFFFF, and the loader has to turn that back
// into this value in glsegextras.
const uint32_t NONE = 0xFFFFFFFF;

// The square room (map vertices 0 to 3, line i from vertex i to i + 1) cut at x = 128 by GL nodes:
// GL vertex 0 is (128, 0), GL vertex 1 (128, 256). Each half is closed by a miniseg; the two are
// partners. Vertex numbers 4 and 5 below are the GL vertices.
struct GLSeg { int v1, v2, line, side; uint32_t partner; };

// A tree as plain, editable numbers that Lumps() encodes for a given version. Tests damage the
// numbers first and encode afterwards, so one kind of damage can be tried in several formats.
struct GLTree
{
	// Segs 0 to 3 walk around the left half and 4 to 7 around the right one. Each seg starts where
	// the one before ended, and the last of a half returns to its first vertex. Segs 2 and 7 run
	// along the cut in opposite directions, and each names the other as its partner.
	std::vector<GLSeg> segs = { { 0, 1, 0, 0, NONE }, { 1, 5, 1, 0, NONE }, { 5, 4, -1, 0, 7 }, { 4, 0, 3, 0, NONE },
		{ 5, 2, 1, 0, NONE }, { 2, 3, 2, 0, NONE }, { 3, 4, 3, 0, NONE }, { 4, 5, -1, 0, 2 } };
	std::vector<std::pair<int, int>> subs = { { 4, 0 }, { 4, 4 } };		// count, first seg
	// Bit 31 marks a child as a subsector. The cut runs upwards from (128, 0), so its right side,
	// the first child, is the half with the larger x: subsector 1.
	std::vector<std::pair<uint32_t, uint32_t>> children = { { 1 | 0x80000000u, 0 | 0x80000000u } };

	// GL_VERT, GL_SEGS, GL_SSECT, GL_NODES of version 2, 3 or 5.
	std::vector<std::string> Lumps(int version) const
	{
		LumpBytes vert, seg, ssect, node;
		vert.Str(version == 5 ? "gNd5" : "gNd2").U32(128 << 16).U32(0).U32(128 << 16).U32(256 << 16);
		// GL vertices are numbered from 0 with a flag bit of their own, so vertex 5 becomes 0x8001
		// in version 2 and 0x40000001 in the wider formats. The map's own four vertices keep their
		// plain number.
		auto ref = [&](int v) -> uint32_t {
			if (v < 4) return v;
			return version == 2 ? (0x8000 | (v - 4)) : (0x40000000u | (v - 4));
		};
		// The vertex lump of version 3 carries the same "gNd2" as version 2, so the signatures on
		// the seg and subsector lumps are what tells the two apart.
		if (version == 3) seg.Str("gNd3");
		for (const GLSeg &s : segs)
		{
			// The line field has 16 bits in every version, so a miniseg's -1 is always written as
			// 0xFFFF.
			const int line = s.line < 0 ? 0xFFFF : s.line;
			if (version == 2) seg.U16(ref(s.v1)).U16(ref(s.v2)).U16(line).U16(s.side).U16(s.partner == NONE ? 0xFFFF : s.partner);
			else seg.U32(ref(s.v1)).U32(ref(s.v2)).U16(line).U16(s.side).U32(s.partner);
		}
		if (version == 3) ssect.Str("gNd3");
		for (auto &ss : subs)
		{
			if (version == 2) ssect.U16(ss.first).U16(ss.second);
			else ssect.U32(ss.first).U32(ss.second);
		}
		for (auto &c : children)
		{
			// The cut's start and direction, then the two child boxes as top, bottom, left, right:
			// the right half spans x 128 to 256, the left half 0 to 128.
			node.U16(128).U16(0).U16(0).U16(256).U16(256).U16(0).U16(128).U16(256).U16(256).U16(0).U16(0).U16(128);
			// Version 5 has 32-bit children. In the others the subsector flag moves from bit 31 to
			// bit 15, so 0x80000001 is written as 0x8001.
			if (version == 5) node.U32(c.first).U32(c.second);
			else node.U16((c.first & 0x7FFFFFFF) | (c.first >> 31 << 15)).U16((c.second & 0x7FFFFFFF) | (c.second >> 31 << 15));
		}
		return { vert, seg, ssect, node };
	}
};

// The room's lumps followed by a marker and the four GL lumps.
std::vector<ArchiveEntry> WithGL(const std::string &label, const std::vector<std::string> &gl,
	const std::string &marker, const std::string &markerdata = "")
{
	// The order counts: the marker comes after the map's own lumps, and the four GL lumps follow
	// it directly.
	std::vector<ArchiveEntry> lumps = SquareRoom(true).Lumps(label);
	lumps.push_back({ marker, markerdata });
	const char *names[] = { "GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES" };
	for (int i = 0; i < 4; i++) lumps.push_back({ names[i], gl[i] });
	return lumps;
}

// Points the cache folder into a temporary folder for the test's duration.
class GLNodes : public ::testing::Test
{
protected:
	TempDir cache;
	std::string oldCache;
	// Kept apart from the text so that a variable that was unset is removed again in TearDown(),
	// not left behind as an empty one.
	bool hadCache = false;

	void SetUp() override
	{
		const char *old = getenv("XDG_CACHE_HOME");
		hadCache = old != nullptr;
		if (hadCache) oldCache = old;
		setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
	}
	void TearDown() override
	{
		if (hadCache) setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
		else unsetenv("XDG_CACHE_HOME");
	}

	// Checks the globals of the level loaded last against GLTree's undamaged numbers. The counts
	// are asserted first because the checks after them index the arrays; a failed assertion leaves
	// this function but not the calling test.
	static void ExpectSplitRoom(const char *what)
	{
		ASSERT_EQ(numvertexes, 6) << what;
		ASSERT_EQ(numsegs, 8) << what;
		ASSERT_EQ(numsubsectors, 2) << what;
		ASSERT_EQ(numnodes, 1) << what;
		EXPECT_EQ(vertexes[5].y, 256 << 16) << what;
		EXPECT_EQ(segs[1].v2, &vertexes[5]) << what;
		// The GL vertices are added behind the map's four, so the lines must point into the array
		// that now holds all six.
		EXPECT_EQ(lines[0].v1, &vertexes[0]) << what;
		EXPECT_EQ(segs[2].linedef, nullptr) << what;
		// A miniseg has no side to take a sector from, yet it must still get the sector of its
		// subsector.
		EXPECT_EQ(segs[2].frontsector, &sectors[0]) << what;
		EXPECT_EQ(segs[5].sidedef, &sides[2]) << what;
		EXPECT_EQ(glsegextras[2].PartnerSeg, 7u) << what;
		EXPECT_EQ(glsegextras[0].PartnerSeg, NONE) << what;
		EXPECT_EQ(subsectors[1].firstline, &segs[4]) << what;
		// A child that is a subsector is stored as its address plus one byte; the odd address is
		// what sets it apart from a node.
		EXPECT_EQ(nodes[0].children[0], (void *)((BYTE *)&subsectors[1] + 1)) << what;
		EXPECT_EQ(nodes[0].bbox[1][BOXRIGHT], 128 << 16) << what;
	}
};

TEST_F(GLNodes, EveryVersionLoadsFromTheMarker)
{
	for (int version : { 2, 3, 5 })
	{
		TestLevel level({ BuildWad(WithGL("MAP01", GLTree().Lumps(version), "GL_MAP01")) });
		ASSERT_NE(level.map, nullptr);
		EXPECT_TRUE(P_LoadGLNodes(level.map)) << version;
		ExpectSplitRoom(version == 2 ? "v2" : version == 3 ? "v3" : "v5");
	}
}

// "GL_" and a six-letter label make nine characters, one more than a WAD lump name holds. Such
// maps use the fixed marker GL_LEVEL and give their name in its text.
TEST_F(GLNodes, LongNamesUseALevelMarker)
{
	std::vector<ArchiveEntry> lumps = WithGL("E1M1XY", GLTree().Lumps(5), "GL_LEVEL", "LEVEL=E1M1XY\r\nBUILDER=x\n");
	TestLevel level({ BuildWad(lumps) }, "E1M1XY");
	ASSERT_NE(level.map, nullptr);
	EXPECT_TRUE(P_LoadGLNodes(level.map));

	// Each row: a label, the marker's text, whether they match.
	struct Case { const char *label; const char *data; bool match; };
	// The rows show that case is ignored, that either line-end character closes the name, and that
	// the whole name has to agree: one letter more or less fails. A label over eight characters is
	// compared by its first eight, so LONGMAPNAME matches LONGMAPN.
	const Case cases[] = {
		{ "E1M1XY", "LEVEL=E1M1XY\n", true },
		{ "e1m1xy", "LEVEL=E1M1XY\r", true },
		{ "E1M1XY", "LEVEL=E1M1XYZ\n", false },
		{ "E1M1XY", "LEVEL=E1M1X\n", false },
		{ "LONGMAPNAME", "LEVEL=LONGMAPN\n", true },
		{ "E1M1XY", "LEVEL E1M1XY\n", false },
		{ "E1M1XY", "", false },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(MatchHeader(c.label, c.data), c.match) << c.label << " / " << c.data;
	}
}

TEST_F(GLNodes, OtherMarkersAreNotFound)
{
	std::vector<ArchiveEntry> lumps = WithGL("E1M1XY", GLTree().Lumps(5), "GL_LEVEL", "LEVEL=E1M2XY\n");
	TestLevel level({ BuildWad(lumps) }, "E1M1XY");
	EXPECT_FALSE(P_LoadGLNodes(level.map));
	EXPECT_EQ(segs, nullptr);
}

TEST_F(GLNodes, RefusedVersionsSayWhich)
{
	struct Case { const char *sig; const char *printed; };
	const Case cases[] = {
		{ "gNd4", "GL nodes v4 found. This format is not supported by Tarvel\n" },
		{ "gNd1", "GL nodes v1 found. This format is not supported by Tarvel\n" },
		{ "", "GL nodes v1 found. This format is not supported by Tarvel\n" },
	};
	for (const Case &c : cases)
	{
		std::vector<std::string> gl = GLTree().Lumps(2);
		// Swaps the four signature bytes and keeps the vertex data. For the row without a
		// signature the next line empties the whole lump, which is reported as version 1.
		gl[0] = std::string(c.sig) + gl[0].substr(4);
		if (*c.sig == 0) gl[0] = "";
		TestLevel level({ BuildWad(WithGL("MAP01", gl, "GL_MAP01")) });
		// Starts as true so that the check below passes only if the loader really returned false.
		bool loaded = true;
		EXPECT_EQ(CaptureConsole([&] { loaded = P_LoadGLNodes(level.map); }), c.printed) << c.sig;
		EXPECT_FALSE(loaded);
		EXPECT_EQ(segs, nullptr);
	}
}

TEST_F(GLNodes, InconsistentLumpsFailTheLoad)
{
	// Each row: how to damage the tree, and what is printed.
	struct Case { const char *name; void (*damage)(GLTree &); const char *printed; };
	const Case cases[] = {
		{ "leaf does not close", [](GLTree &t) { t.segs[3].v2 = 2; },
			"GL nodes contain a subsector whose segs do not join. The BSP has to be rebuilt.\n" },
		{ "gap inside a leaf", [](GLTree &t) { t.segs[1].v2 = 2; },
			"GL nodes contain a subsector whose segs do not join. The BSP has to be rebuilt.\n" },
		{ "node used twice", [](GLTree &t) { t.children.push_back({ 0, 0 }); }, "" },
		{ "root as a child", [](GLTree &t) { t.children.push_back({ 1, 0x80000000u }); }, "" },
		{ "child subsector out of range", [](GLTree &t) { t.children[0].first = 0x80000002u; }, "" },
		{ "vertex out of range", [](GLTree &t) { t.segs[4].v1 = 9; }, "" },
		{ "line out of range", [](GLTree &t) { t.segs[5].line = 4; }, "" },
		{ "missing side", [](GLTree &t) { t.segs[5].side = 1; }, "" },
		{ "segs beyond the list", [](GLTree &t) { t.subs[1].first = 5; }, "" },
		{ "empty subsector", [](GLTree &t) { t.subs[1].first = 0; t.subs[0] = { 0, 0 }; }, "" },
		{ "first seg a miniseg", [](GLTree &t) {
			t.subs = { { 4, 0 }, { 4, 4 } }; t.segs[4].line = -1; },
			"GL nodes contain invalid data. The BSP has to be rebuilt.\n" },
		{ "a wall without segs", [](GLTree &t) { t.segs[5].line = -1; },
			"1 missing segs counted in GL nodes.\nThe BSP has to be rebuilt.\n" },
	};
	for (const Case &c : cases)
	{
		GLTree t;
		c.damage(t);
		// Covers the narrow and the wide encoding, as range checks have to hold after 16-bit
		// values are widened too.
		for (int version : { 2, 5 })
		{
			TestLevel level({ BuildWad(WithGL("MAP01", t.Lumps(version), "GL_MAP01")) });
			bool loaded = true;
			EXPECT_EQ(CaptureConsole([&] { loaded = P_LoadGLNodes(level.map); }), c.printed) << c.name;
			EXPECT_FALSE(loaded) << c.name << " v" << version;
			// A refused tree must leave no array behind, not even those read before the fault was
			// found.
			EXPECT_EQ(segs, nullptr) << c.name;
			EXPECT_EQ(subsectors, nullptr) << c.name;
			EXPECT_EQ(nodes, nullptr) << c.name;
			EXPECT_EQ(glsegextras, nullptr) << c.name;
		}
	}
}

TEST_F(GLNodes, SegsOnOneSidedLinesClearTheTwoSidedFlag)
{
	TestLevel level({ BuildWad(WithGL("MAP01", GLTree().Lumps(3), "GL_MAP01")) });
	lines[1].flags |= ML_TWOSIDED;
	ASSERT_TRUE(P_LoadGLNodes(level.map));
	EXPECT_EQ(lines[1].flags & ML_TWOSIDED, 0u);
	EXPECT_EQ(segs[1].backsector, nullptr);
}

TEST_F(GLNodes, CompanionFileBesideTheWad)
{
	std::vector<std::string> gl = GLTree().Lumps(5);
	// The companion holds just the marker and its lumps. It is found by sharing the WAD's base
	// name: the first WAD of a TestLevel is mounted as map0.wad.
	std::vector<ArchiveEntry> gwa = { { "GL_MAP01", "" }, { "GL_VERT", gl[0] }, { "GL_SEGS", gl[1] }, { "GL_SSECT", gl[2] }, { "GL_NODES", gl[3] } };
	{
		TestLevel level({ SquareRoom(true).Wad("MAP01") }, "MAP01", { { "map0.gwa", BuildWad(gwa) } });
		EXPECT_TRUE(P_LoadGLNodes(level.map));
		ExpectSplitRoom("companion");
	}
	std::swap(gwa[2], gwa[3]);
	{
		TestLevel level({ SquareRoom(true).Wad("MAP01") }, "MAP01", { { "map0.gwa", BuildWad(gwa) } });
		EXPECT_FALSE(P_LoadGLNodes(level.map)) << "the lumps must follow the marker in order";
	}
	{
		TestLevel level({ SquareRoom(true).Wad("MAP01") });
		EXPECT_FALSE(P_LoadGLNodes(level.map)) << "no companion file";
	}
	// Puts the lumps back in order, so the companion is usable and the refusal below can come only
	// from the marker in the WAD.
	std::swap(gwa[2], gwa[3]);
	{
		// A marker in the WAD itself decides, even when its lumps are no use and the companion's are.
		std::vector<std::string> bad = GLTree().Lumps(5);
		bad[0] = "gNd4";
		TestLevel level({ BuildWad(WithGL("MAP01", bad, "GL_MAP01")) }, "MAP01", { { "map0.gwa", BuildWad(gwa) } });
		EXPECT_FALSE(P_LoadGLNodes(level.map)) << "the companion file is not searched";
	}
}

//==========================================================================
//
// The node cache
//
//==========================================================================

// The level's tree as plain numbers, to compare two loads.
std::vector<int> TreeNumbers()
{
	// Pointers are turned into indices because the arrays lie at other addresses after each load.
	// The counts come first, so trees of different size never compare equal.
	std::vector<int> out = { numvertexes, numsegs, numsubsectors, numnodes };
	for (int i = 0; i < numvertexes; i++) { out.push_back(vertexes[i].x); out.push_back(vertexes[i].y); }
	for (int i = 0; i < numsegs; i++)
	{
		out.push_back(int(segs[i].v1 - vertexes));
		out.push_back(int(segs[i].v2 - vertexes));
		out.push_back(segs[i].linedef ? int(segs[i].linedef - lines) : -1);
		out.push_back(segs[i].sidedef ? int(segs[i].sidedef - sides) : -1);
		out.push_back(int(glsegextras[i].PartnerSeg));
	}
	for (int i = 0; i < numsubsectors; i++) { out.push_back(int(subsectors[i].firstline - segs)); out.push_back(subsectors[i].numlines); }
	for (int i = 0; i < numnodes; i++)
	{
		out.push_back(nodes[i].x); out.push_back(nodes[i].dy);
		for (int j = 0; j < 2; j++) for (int k = 0; k < 4; k++) out.push_back(nodes[i].bbox[j][k]);
		// Measured in bytes to keep the added one that marks a subsector. This suits the room's
		// tree, whose single node has two subsectors as children.
		out.push_back(int((BYTE *)nodes[i].children[0] - (BYTE *)subsectors));
		out.push_back(int((BYTE *)nodes[i].children[1] - (BYTE *)subsectors));
	}
	// The lines' vertices belong to the comparison because the cache file stores them in a table
	// of its own.
	for (int i = 0; i < numlines; i++) { out.push_back(int(lines[i].v1 - vertexes)); out.push_back(int(lines[i].v2 - vertexes)); }
	return out;
}

TEST_F(GLNodes, CacheWriteThenReadGivesTheSameNodes)
{
	std::vector<int> written;
	std::string path;
	{
		TestLevel level({ BuildWad(WithGL("MAP01", GLTree().Lumps(5), "GL_MAP01")) });
		ASSERT_TRUE(P_LoadGLNodes(level.map));
		written = TreeNumbers();
		CreateCachedNodes(level.map);
		path = CreateCacheName(level.map, false).GetChars();
	}
	EXPECT_EQ(path, cache.Path() + "/mirsk/cache/map0.wad/MAP01.nxc");
	std::string file = ReadWholeFile(path);
	// 24 bytes of header, 8 for each of the four lines and 4 of body signature make 60; there must
	// be node data beyond them.
	ASSERT_GT(file.size(), 28u + 8 * 4);
	EXPECT_EQ(file.substr(0, 4), "CACH");
	EXPECT_EQ(GetLE32(file, 4), 4u);
	EXPECT_EQ(file.substr(24 + 8 * 4, 4), "ZGL3");
	EXPECT_EQ(GetLE32(file, 24), 0u) << "line 0 starts at vertex 0";
	EXPECT_EQ(GetLE32(file, 28), 1u);

	// The same map without GL lumps finds its nodes in the cache.
	TestLevel level({ SquareRoom(true).Wad("MAP01") });
	// The file is accepted although this WAD lacks the GL lumps, so the checksum must not depend
	// on them.
	ASSERT_TRUE(P_LoadGLNodes(level.map));
	EXPECT_EQ(TreeNumbers(), written);
}

TEST_F(GLNodes, StaleOrDamagedCacheFilesAreNotUsed)
{
	std::string path;
	{
		TestLevel level({ BuildWad(WithGL("MAP01", GLTree().Lumps(5), "GL_MAP01")) });
		ASSERT_TRUE(P_LoadGLNodes(level.map));
		CreateCachedNodes(level.map);
		path = CreateCacheName(level.map, false).GetChars();
	}
	const std::string good = ReadWholeFile(path);

	// Each row: how the file is changed, and a piece of what is printed (empty: nothing).
	struct Case { const char *name; std::string file; const char *printed; };
	// Each copy gets one change, placed by the file's layout: line count at 4, checksum from 8 to
	// 23, line table from 24 to 55, body signature at 56.
	std::string lines5 = good, md5 = good, body = good, table = good, sig = good;
	PutLE32(lines5, 4, 5);
	md5[10] ^= 1;
	// Leaves the signature and the two bytes after it alone, so the file passes the earlier checks
	// and fails while the body is being read.
	for (size_t i = 24 + 32 + 4 + 2; i < body.size(); i++) body[i] ^= 0x5A;
	PutLE32(table, 24 + 8, 99);
	sig[24 + 32 + 3] = '4';
	const Case cases[] = {
		{ "line count", lines5, "" },
		{ "checksum", md5, "" },
		{ "damaged body", body, "Error loading nodes: " },
		{ "cut body", good.substr(0, good.size() - 10), "Error loading nodes: " },
		{ "cut header", good.substr(0, 30), "" },
		{ "line table", table, "" },
		{ "body signature", sig, "" },
	};
	for (const Case &c : cases)
	{
		ASSERT_TRUE(WriteWholeFile(path, c.file));
		TestLevel level({ SquareRoom(true).Wad("MAP01") });
		bool loaded = true;
		std::string out = CaptureConsole([&] { loaded = CheckCachedNodes(level.map); });
		EXPECT_FALSE(loaded) << c.name;
		// An empty text is found at position 0 of any output, so the rows that must stay silent
		// need the extra check below.
		EXPECT_EQ(out.find(c.printed), 0u) << c.name << ": " << out;
		if (!*c.printed)
		{
			EXPECT_EQ(out, "") << c.name;
		}
		// The map's own vertices and lines are as they were.
		EXPECT_EQ(numvertexes, 4) << c.name;
		EXPECT_EQ(lines[1].v1, &vertexes[1]) << c.name;
		EXPECT_EQ(vertexes[2].x, 256 << 16) << c.name;
		EXPECT_EQ(segs, nullptr) << c.name;
		EXPECT_EQ(nodes, nullptr) << c.name;
	}

	// An edited map (another checksum) ignores the file.
	ASSERT_TRUE(WriteWholeFile(path, good));
	MapBuilder edited = SquareRoom(true);
	// The number of lines stays the same, so the checksum alone can reveal the edit.
	edited.Sectors[0].floor = 8;
	TestLevel level({ edited.Wad("MAP01") });
	EXPECT_FALSE(CheckCachedNodes(level.map));
}

TEST_F(GLNodes, CacheNames)
{
	{
		// The same map in two WADs: the newer one is opened and gets its own folder.
		TestLevel level({ SquareRoom(true).Wad("MAP01"), SquareRoom(true).Wad("MAP01") });
		EXPECT_EQ(std::string(CreateCacheName(level.map, false).GetChars()), cache.Path() + "/mirsk/cache/map1.wad/MAP01.nxc");
	}
	{
		// A map file inside an archive: the folders of its path become "%", so the archive's
		// layout cannot choose where below the cache the file goes.
		const std::string inner = BuildWad(WithGL("MAP01", GLTree().Lumps(5), "GL_MAP01"));
		TestLevel level({ BuildZip({ MakeZipEntry("maps/map01.wad", inner) }) });
		ASSERT_NE(level.map, nullptr);
		const std::string path = cache.Path() + "/mirsk/cache/map0.pk3/maps%map01.wad.nxc";
		EXPECT_EQ(std::string(CreateCacheName(level.map, false).GetChars()), path);
		ASSERT_TRUE(P_LoadGLNodes(level.map)) << "the GL lumps inside the map file";
		CreateCachedNodes(level.map);
		EXPECT_TRUE(FileExists(path.c_str()));
	}
	// Without a lump there is neither a WAD folder nor a map name to use, which leaves the bare
	// extension directly in the cache folder.
	MapData nolump;
	nolump.lumpnum = -1;
	EXPECT_EQ(std::string(CreateCacheName(&nolump, false).GetChars()), cache.Path() + "/mirsk/cache/.nxc");
	CreateCacheName(&nolump, true);
	EXPECT_TRUE(DirEntryExists((cache.Path() + "/mirsk/cache").c_str()));
}

TEST_F(GLNodes, UnwritableCacheIsReported)
{
	// A file where the WAD's cache folder should be: nothing can be created below it.
	cache.AddFile("mirsk/cache/map0.wad", "not a folder");
	TestLevel level({ BuildWad(WithGL("MAP01", GLTree().Lumps(5), "GL_MAP01")) });
	// The nodes come from the map's GL lumps, so the blocked folder matters only when they are
	// written.
	ASSERT_TRUE(P_LoadGLNodes(level.map));
	std::string out = CaptureConsole([&] { CreateCachedNodes(level.map); });
	EXPECT_EQ(out, "Cannot open nodes file " + cache.Path() + "/mirsk/cache/map0.wad/MAP01.nxc for writing\n");
}

TEST_F(GLNodes, ClearNodeCacheRemovesOnlyWhatIsInside)
{
	TempDir outside;
	const std::string keep = outside.AddFile("keep.txt", "mine");
	const std::string folder = cache.AddDir("mirsk/cache/a.wad");
	cache.AddFile("mirsk/cache/a.wad/MAP01.nxc", "x");
	cache.AddFile("mirsk/cache/b.nxc", "y");
	// Two links lead out of the cache: one to a file, inside a folder that is cleared, and one to
	// the folder holding that file. If the command followed the second, it would delete keep.txt,
	// so the last check covers both.
	ASSERT_EQ(symlink(keep.c_str(), (folder + "/link.nxc").c_str()), 0);
	ASSERT_EQ(symlink(outside.Path().c_str(), cache.Join("mirsk/cache/outdir").c_str()), 0);

	FConsoleCommand *cmd = FConsoleCommand::FindByName("clearnodecache");
	ASSERT_NE(cmd, nullptr);
	FCommandLine args("clearnodecache");
	cmd->Run(args, nullptr, 0);

	EXPECT_FALSE(FileExists(cache.Join("mirsk/cache/a.wad/MAP01.nxc").c_str()));
	EXPECT_FALSE(FileExists(cache.Join("mirsk/cache/b.nxc").c_str()));
	EXPECT_EQ(ReadWholeFile(keep), "mine") << "a link's target outside the cache survives";
}

}

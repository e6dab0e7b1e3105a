// Actor links into sectors and blockmap cells, the blockmap iterators and searches, sector node
// lists and the shared geometry tests.

#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <stdint.h>
#include <vector>

#include "actor.h"
#include "compatibility.h"
#include "gamedef.h"
#include "p_blockmap.h"
#include "p_map.h"
#include "p_maputl.h"
#include "po_man.h"
#include "r_defs.h"
#include "r_state.h"
#include "support/consolecapture.h"
#include "support/cputime.h"
#include "support/definitions.h"
#include "support/mapgen.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

using namespace testsupport;

namespace
{

class WorldLinks : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(
			"actor Blob { Radius 20 Height 56 +SOLID }\n"
			"actor Tiny { Radius 8 Height 16 }\n"
			"actor Fixed { Radius 16 Height 56 +FIXMAPTHINGPOS }\n"
			"actor Target { Radius 16 Height 56 +SHOOTABLE +ISMONSTER Health 10 }\n"
			"actor Seeker { Radius 4 Height 8 +SEEKERMISSILE }\n");
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
	}

	// The cell (column, row) of a point in map units.
	static int CellX(double x) { return GetSafeBlockX(Units(x) - bmaporgx); }
	static int CellY(double y) { return GetSafeBlockY(Units(y) - bmaporgy); }
	// A point in map units a given distance from the lower-left corner of a cell.
	static double CellLeft(int cx) { return ToUnits(bmaporgx) + cx * 128; }
	static double CellBottom(int cy) { return ToUnits(bmaporgy) + cy * 128; }

	static std::vector<AActor *> Collect(FBlockThingsIterator &it, bool centeronly = false)
	{
		std::vector<AActor *> out;
		while (AActor *a = it.Next(centeronly))
		{
			out.push_back(a);
		}
		return out;
	}
	static int ChainLength(AActor *a)
	{
		int n = 0;
		for (FBlockNode *b = a->blockNodes; b != nullptr; b = b->chainNext) n++;
		return n;
	}
};

// A room 512 units square, so that it has cells on every side of its middle corner.
MapBuilder BigRoom()
{
	MapBuilder b;
	b.Room({ { 0, 0 }, { 0, 512 }, { 512, 512 }, { 512, 0 } });
	b.Thing(MapThing{ 0, 256, 256, 0, 0, 1, 7 });
	return b;
}

TEST_F(WorldLinks, ActorSpanningFourCellsIsReturnedOnce)
{
	PlayLevel level(BigRoom());
	ASSERT_TRUE(level.ok);
	// 10 units up and right of the corner shared by cells (1, 1), (2, 1), (1, 2) and (2, 2).
	double cx = CellLeft(2) + 10, cy = CellBottom(2) + 10;
	AActor *a = level.Place("Blob", cx, cy);
	EXPECT_EQ(ChainLength(a), 4);
	// The chain is in row-major order from the lowest row and column.
	std::vector<int> cells;
	for (FBlockNode *b = a->blockNodes; b != nullptr; b = b->chainNext) cells.push_back(b->cellIndex);
	EXPECT_EQ(cells, (std::vector<int>{ 1 + 1 * bmapwidth, 2 + 1 * bmapwidth, 1 + 2 * bmapwidth, 2 + 2 * bmapwidth }));

	FBlockThingsIterator all(1, 1, 2, 2);
	EXPECT_EQ(Collect(all), std::vector<AActor *>{ a });

	// Centre-only: only from the cell that holds the centre.
	for (int y = 1; y <= 2; y++)
	{
		for (int x = 1; x <= 2; x++)
		{
			FBlockThingsIterator one(x, y, x, y);
			size_t expect = (x == 2 && y == 2) ? 1 : 0;
			EXPECT_EQ(Collect(one, true).size(), expect) << x << "," << y;
		}
	}

	// SwitchBlock keeps the actors already returned out.
	FBlockThingsIterator sw(1, 1, 1, 1);
	EXPECT_EQ(sw.Next(), a);
	sw.SwitchBlock(2, 2);
	EXPECT_EQ(sw.Next(), nullptr);

	// Unlinking empties every cell and recycles the nodes; the sector nodes it hands over are
	// the caller's to relink or delete.
	a->UnlinkFromWorld();
	P_DelSector_List();
	EXPECT_EQ(a->blockNodes, nullptr);
	FBlockThingsIterator none(0, 0, bmapwidth - 1, bmapheight - 1);
	EXPECT_EQ(none.Next(), nullptr);
	EXPECT_NE(FBlockNode::FreeBlocks, nullptr);
	a->Destroy();
}

TEST_F(WorldLinks, ManyActorsInOneCellAreEachReturnedOnce)
{
	PlayLevel level(BigRoom());
	ASSERT_TRUE(level.ok);
	// More actors over a cell border than the iterator's fixed table holds.
	std::vector<AActor *> made;
	for (int i = 0; i < 25; i++)
	{
		made.push_back(level.Place("Blob", CellLeft(2) + 2 + (i % 5), CellBottom(1) + 30 + i * 3));
	}
	FBlockThingsIterator it(1, 1, 2, 2);
	std::vector<AActor *> got = Collect(it);
	EXPECT_EQ(got.size(), made.size());
	std::sort(got.begin(), got.end());
	EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end());
	for (AActor *a : made) a->Destroy();
}

// Links that change while a walk runs: an actor already returned and moved into cells still
// ahead is not returned again, and an actor linked into cells ahead is returned once.
TEST_F(WorldLinks, ActorsRelinkedDuringAWalkAreReturnedOnce)
{
	PlayLevel level(BigRoom());
	ASSERT_TRUE(level.ok);
	// Blob (radius 20) across the border of cells (1, 1) and (2, 1).
	AActor *moved = level.Place("Blob", CellLeft(2) - 5, CellBottom(1) + 64);
	ASSERT_EQ(ChainLength(moved), 2);
	AActor *late = nullptr;

	FBlockThingsIterator it(1, 1, 3, 2);
	ASSERT_EQ(it.Next(), moved);
	// Across the border of cells (2, 2) and (3, 2), which the walk has yet to reach.
	moved->SetOrigin(Units(CellLeft(3) - 5), Units(CellBottom(2) + 64), moved->Z(), false);
	ASSERT_EQ(ChainLength(moved), 2);
	late = level.Place("Blob", CellLeft(3) - 5, CellBottom(2) + 20);
	ASSERT_EQ(ChainLength(late), 2);
	std::vector<AActor *> rest = Collect(it);
	EXPECT_EQ(rest, std::vector<AActor *>{ late });

	// A fresh walk meets each once, from the lowest cell it shares with the range.
	FBlockThingsIterator again(1, 1, 3, 2);
	std::vector<AActor *> all = Collect(again);
	std::sort(all.begin(), all.end());
	std::vector<AActor *> expect{ moved, late };
	std::sort(expect.begin(), expect.end());
	EXPECT_EQ(all, expect);
	FBlockThingsIterator right(3, 2, 3, 2);
	EXPECT_EQ(Collect(right).size(), 2u);
	moved->Destroy();
	late->Destroy();
}

TEST_F(WorldLinks, IteratorSurvivesRemovalOfTheNextActor)
{
	PlayLevel level(BigRoom());
	ASSERT_TRUE(level.ok);
	double x = CellLeft(1) + 64, y = CellBottom(1) + 64;
	AActor *first = level.Place("Tiny", x, y);
	AActor *second = level.Place("Tiny", x + 1, y);
	AActor *third = level.Place("Tiny", x + 2, y);
	// The most recently linked comes first; the iterator then stands on second's node.
	FBlockThingsIterator it(1, 1, 1, 1);
	ASSERT_EQ(it.Next(), third);
	second->Destroy();
	// The released node goes back to the free list and may be reused at once.
	AActor *other = level.Place("Tiny", CellLeft(3) + 64, CellBottom(3) + 64);
	EXPECT_EQ(it.Next(), first);
	EXPECT_EQ(it.Next(), nullptr);
	first->Destroy();
	third->Destroy();
	other->Destroy();
}

// A walk begun by hand and handed to an iterator anywhere goes on as one iterator's walk: from
// every place a pass over the range can stand (after each node of each cell), with the actors in
// one cell, in several and more in several than the iterator's fixed list holds; and after the
// hand-over, an actor already returned that moves into cells ahead is not returned again.
TEST_F(WorldLinks, IteratorTakesOverAWalkBegunByHand)
{
	struct FPlacement
	{
		const char *cls;
		double x, y;	// from the lower-left corner of cell (0, 0)
	};
	const std::vector<FPlacement> mixed = {
		{ "Blob", 256 - 5, 128 + 64 },		// cells (1, 1) and (2, 1)
		{ "Tiny", 128 + 64, 128 + 40 },		// (1, 1)
		{ "Blob", 256 + 10, 256 + 10 },		// (1, 1) to (2, 2)
		{ "Tiny", 384 + 64, 256 + 64 },		// (3, 2)
		{ "Blob", 384 + 64, 384 - 5 },		// (3, 2) and (3, 3)
		{ "Blob", 384 - 5, 384 + 64 },		// (2, 3) and (3, 3)
		{ "Tiny", 256 + 64, 384 + 64 },		// (2, 3)
	};
	std::vector<FPlacement> crowdList;
	for (int i = 0; i < 25; i++)
	{
		crowdList.push_back({ "Blob", double(256 + 2 + (i % 5)), double(128 + 30 + i * 3) });	// (1, 1) and (2, 1), some (2, 2)
	}
	crowdList.push_back({ "Tiny", 256 + 64, 128 + 64 });
	const std::vector<FPlacement> &crowd = crowdList;

	for (const std::vector<FPlacement> *placements : { &mixed, &crowd })
	{
		PlayLevel level(BigRoom());
		ASSERT_TRUE(level.ok);
		for (const FPlacement &p : *placements)
		{
			level.Place(p.cls, CellLeft(0) + p.x, CellBottom(0) + p.y);
		}
		const int minx = 1, miny = 1, maxx = 3, maxy = 3;
		FBlockThingsIterator whole(minx, miny, maxx, maxy);
		const std::vector<AActor *> expect = Collect(whole);

		// Every node of the range in row order; an actor counts where it is met first.
		struct FStop
		{
			int x, y;
			FBlockNode *node;
			size_t returned;
		};
		std::vector<FStop> stops;
		std::vector<AActor *> returned;
		for (int y = miny; y <= maxy; y++)
		{
			for (int x = minx; x <= maxx; x++)
			{
				for (FBlockNode *node = blocklinks[y * bmapwidth + x]; ; node = node->cellNext)
				{
					FBlockThingsIterator rest(minx, miny, maxx, maxy, x, y, node, returned.data(), returned.size());
					std::vector<AActor *> got = returned;
					for (AActor *a : Collect(rest)) got.push_back(a);
					EXPECT_EQ(got, expect) << "at cell " << x << "," << y << " after " << returned.size();
					stops.push_back({ x, y, node, returned.size() });
					if (node == nullptr)
					{
						break;
					}
					if (std::find(returned.begin(), returned.end(), node->actor) == returned.end())
					{
						returned.push_back(node->actor);
					}
				}
			}
		}
		EXPECT_EQ(returned, expect);
		EXPECT_GT(stops.size(), expect.size());

		// Handed over late in the walk; then the last actor in several cells returned so far moves
		// into cells still ahead. The iterator that made the whole walk and the one that took it
		// over go on alike and leave it out.
		const size_t k = std::min<size_t>(20, expect.size() - 1);
		const FStop *at = nullptr;
		for (const FStop &stop : stops)
		{
			if (stop.returned == k && at == nullptr) at = &stop;
		}
		ASSERT_NE(at, nullptr);
		AActor *moved = nullptr;
		for (size_t i = 0; i < k; i++)
		{
			if (expect[i]->blockNodes->chainNext != nullptr) moved = expect[i];
		}
		ASSERT_NE(moved, nullptr);
		FBlockThingsIterator plain(minx, miny, maxx, maxy);
		for (size_t i = 0; i < k; i++)
		{
			ASSERT_EQ(plain.Next(), expect[i]);
		}
		FBlockThingsIterator taken(minx, miny, maxx, maxy, at->x, at->y, at->node, expect.data(), k);
		moved->SetOrigin(Units(CellLeft(3) + 64), Units(CellBottom(3) - 5), moved->Z(), false);
		ASSERT_GT(ChainLength(moved), 1);
		std::vector<AActor *> plainRest = Collect(plain), takenRest = Collect(taken);
		EXPECT_EQ(takenRest, plainRest);
		EXPECT_EQ(std::count(takenRest.begin(), takenRest.end(), moved), 0);
	}
}

TEST_F(WorldLinks, AMoveRelinksTheActorWhereItEnds)
{
	PlayLevel level(BigRoom());
	ASSERT_TRUE(level.ok);
	AActor *a = level.Place("Blob", CellLeft(1) + 64, CellBottom(1) + 64);
	fixed_t z = a->Z();
	a->Move(Units(256), Units(128), FRACUNIT);
	EXPECT_EQ(a->X(), Units(CellLeft(3) + 64));
	EXPECT_EQ(a->Y(), Units(CellBottom(2) + 64));
	EXPECT_EQ(a->Z(), z + FRACUNIT);
	FBlockThingsIterator oldCell(1, 1, 1, 1);
	EXPECT_TRUE(Collect(oldCell).empty());
	FBlockThingsIterator newCell(3, 2, 3, 2);
	EXPECT_EQ(Collect(newCell), std::vector<AActor *>{ a });
	a->Destroy();
}

TEST_F(WorldLinks, ActorOffTheMapKeepsItsSectorLink)
{
	PlayLevel level(BigRoom());
	ASSERT_TRUE(level.ok);
	AActor *a = Spawn("Tiny");
	a->SetXYZ(bmaporgx - Units(200), Units(256), 0);
	a->LinkToWorld(&sectors[0]);
	EXPECT_EQ(a->blockNodes, nullptr);
	EXPECT_EQ(sectors[0].thinglist, a);
	EXPECT_EQ(a->Sector, &sectors[0]);
	a->Destroy();
	EXPECT_EQ(sectors[0].thinglist, nullptr);
	EXPECT_EQ(sectors[0].touching_thinglist, nullptr);
}

// A map as wide as the coordinates reach: its cell numbers wrap, so that a box across the left
// edge of the blockmap begins in the last column and ends in the first. It is linked into no
// cell, as one off the map would be, and keeps its sector.
TEST_F(WorldLinks, ActorAcrossTheWrapOfAFullWidthMapHasNoCells)
{
	MapBuilder b;
	b.Room({ { -32768, -256 }, { -32768, 256 }, { 32767, 256 }, { 32767, -256 } });
	b.Thing(MapThing{ 0, 0, 0, 0, 0, 1, 7 });
	PlayLevel level(b);
	ASSERT_TRUE(level.ok);
	ASSERT_GE(bmapwidth, 512);
	AActor *a = Spawn("Blob");
	a->SetXYZ(bmaporgx + Units(10), Units(0), 0);
	ASSERT_GT(GetSafeBlockX(a->X() - a->radius - bmaporgx), GetSafeBlockX(a->X() + a->radius - bmaporgx));
	a->LinkToWorld(&sectors[0]);
	EXPECT_EQ(a->blockNodes, nullptr);
	EXPECT_EQ(sectors[0].thinglist, a);

	// Moving it along inside the same wrapped range relinks it the same way.
	a->Move(Units(2), 0, 0);
	EXPECT_EQ(a->blockNodes, nullptr);
	EXPECT_EQ(sectors[0].thinglist, a);
	// Clear of the edge it is in the first column again.
	a->Move(Units(64), 0, 0);
	ASSERT_NE(a->blockNodes, nullptr);
	EXPECT_EQ(a->blockNodes->cellIndex % bmapwidth, 0);
	a->Destroy();
}

// A sector's lowest floor and highest ceiling over an actor are its own planes there.
TEST_F(WorldLinks, TheSectorsPlanesBoundTheActor)
{
	PlayLevel level(BigRoom());
	ASSERT_TRUE(level.ok);
	AActor *a = level.Place("Blob", CellLeft(1) + 64, CellBottom(1) + 64);
	sector_t *sec = a->Sector;
	sec->floorplane.ChangeHeight(Units(24));
	sec->ceilingplane.ChangeHeight(-Units(40));
	EXPECT_EQ(sec->LowestFloor(a), sec->floorplane.ZatPoint(a->X(), a->Y()));
	EXPECT_EQ(sec->HighestCeiling(a), sec->ceilingplane.ZatPoint(a->X(), a->Y()));
	EXPECT_EQ(sec->LowestFloor(a), sec->CenterFloor());
	sec->floorplane.ChangeHeight(-Units(24));
	sec->ceilingplane.ChangeHeight(Units(40));
	a->Destroy();
}

TEST_F(WorldLinks, LinesIteratorsShareTheStampWhenAsked)
{
	PlayLevel level(BigRoom());
	ASSERT_TRUE(level.ok);
	std::vector<line_t *> seen;
	FBlockLinesIterator first(0, 0, 1, bmapheight - 1);
	while (line_t *ld = first.Next()) seen.push_back(ld);
	FBlockLinesIterator second(0, 0, bmapwidth - 1, bmapheight - 1, true);
	while (line_t *ld = second.Next()) seen.push_back(ld);
	std::sort(seen.begin(), seen.end());
	EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
	EXPECT_EQ(int(seen.size()), numlines);

	// A fresh stamp returns the lines again, the west wall among them.
	FBlockLinesIterator again(FBoundingBox(Units(1), Units(1), Units(2), Units(511)));
	int n = 0;
	while (again.Next()) n++;
	EXPECT_GE(n, 2);	// the west wall, and the south wall from the corner cell
}

TEST_F(WorldLinks, BlockmapSearchWalksRingsOutward)
{
	PlayLevel level(BigRoom());
	ASSERT_TRUE(level.ok);
	AActor *seeker = level.Place("Seeker", CellLeft(1) + 64, CellBottom(1) + 64);
	seeker->flags2 |= MF2_SEEKERMISSILE;
	AActor *owner = level.Place("Target", CellLeft(1) + 40, CellBottom(1) + 40);
	seeker->target = owner;
	AActor *far = level.Place("Target", CellLeft(3) + 64, CellBottom(3) + 64);

	std::vector<int> visited;
	auto record = [](AActor *, int index, void *param) -> AActor * {
		static_cast<std::vector<int> *>(param)->push_back(index);
		return nullptr;
	};
	P_BlockmapSearch(seeker, 0, record, &visited);
	EXPECT_EQ(visited, std::vector<int>{ 1 + bmapwidth });

	visited.clear();
	P_BlockmapSearch(seeker, 1, record, &visited);
	// Own cell, then the ring: right along the top-left row, down, left, up.
	const int w = bmapwidth;
	std::vector<int> ring = { 1 + w, 0, 1, 2, 2 + w, 2 + 2 * w, 1 + 2 * w, 0 + 2 * w, 0 + w };
	EXPECT_EQ(visited, ring);

	// The owner in the same cell is skipped; the monster two rings out is found.
	EXPECT_EQ(P_RoughMonsterSearch(seeker, 1), nullptr);
	EXPECT_EQ(P_RoughMonsterSearch(seeker, 2), far);

	// A distance far past the map's size finds the same and ends once the whole map is searched.
	far->Destroy();
	double start = ThreadCpuSeconds();
	EXPECT_EQ(P_RoughMonsterSearch(seeker, 20000000), nullptr);
	EXPECT_LT(ThreadCpuSeconds() - start, CpuBudget(0.2));
	far = level.Place("Target", CellLeft(3) + 64, CellBottom(3) + 64);
	EXPECT_EQ(P_RoughMonsterSearch(seeker, 0x7FFFFFFF), far);
	seeker->Destroy();
	owner->Destroy();
	far->Destroy();
}

TEST_F(WorldLinks, MapThingOnAWallIsPushedOff)
{
	// Two rooms, so that there is a node tree to walk.
	PlayLevel level(TwoRooms(24));
	ASSERT_TRUE(level.ok);
	ASSERT_GT(numgamenodes, 0);

	struct Case
	{
		const char *cls;
		double x, y;
		double wantx, wanty;
	} cases[] = {
		{ "Fixed", 5, 128, 16, 128 },		// west wall: 11 units east
		{ "Fixed", 100, 5, 100, 16 },		// south wall: 11 units north
		{ "Fixed", 64, 64, 64, 64 },		// clear of every wall
		{ "Tiny", 5, 128, 5, 128 },			// without the flag it stays
	};
	for (const Case &c : cases)
	{
		AActor *a = Spawn(c.cls);
		a->SetXYZ(Units(c.x), Units(c.y), 0);
		std::string out = CaptureConsole([&] { a->LinkToWorld(true); });
		// The sine table's 1.0 is a hair short.
		EXPECT_NEAR(ToUnits(a->X()), c.wantx, 0.001) << c.cls << " " << c.x << "," << c.y;
		EXPECT_NEAR(ToUnits(a->Y()), c.wanty, 0.001) << c.cls << " " << c.x << "," << c.y;
		EXPECT_EQ(a->Sector, &sectors[0]);
		a->Destroy();
	}
}

TEST_F(WorldLinks, SectorNodeListsFollowTheActor)
{
	PlayLevel level(TwoRooms(24));
	ASSERT_TRUE(level.ok);
	sector_t *west = &sectors[0], *east = &sectors[1];

	auto touching = [](AActor *a) {
		std::vector<sector_t *> out;
		for (msecnode_t *n = a->touchingSectors; n != nullptr; n = n->m_tnext) out.push_back(n->m_sector);
		std::sort(out.begin(), out.end());
		return out;
	};
	auto sectorHas = [](sector_t *s, AActor *a) {
		for (msecnode_t *n = s->touching_thinglist; n != nullptr; n = n->m_snext)
		{
			if (n->m_thing == a) return true;
		}
		return false;
	};

	AActor *a = level.Place("Blob", 250, 128);
	EXPECT_EQ(a->Sector, west);
	EXPECT_EQ(touching(a), (std::vector<sector_t *>{ west, east }));
	EXPECT_TRUE(sectorHas(west, a));
	EXPECT_TRUE(sectorHas(east, a));
	// The floor is found from the sector alone when placed; the opening is for moves.
	EXPECT_EQ(a->floorz, 0);

	a->SetOrigin(Units(128), Units(128), 0);
	EXPECT_EQ(touching(a), std::vector<sector_t *>{ west });
	EXPECT_FALSE(sectorHas(east, a));

	a->SetOrigin(Units(400), Units(128), Units(24));
	EXPECT_EQ(a->Sector, east);
	EXPECT_EQ(a->floorz, Units(24));
	EXPECT_EQ(a->ceilingz, Units(128));
	EXPECT_EQ(touching(a), std::vector<sector_t *>{ east });
	EXPECT_FALSE(sectorHas(west, a));

	// Without the spawn-spot switch the finder takes the higher floor across the line.
	a->SetOrigin(Units(240), Units(128), 0);
	P_FindFloorCeiling(a);
	EXPECT_EQ(a->floorz, Units(24));
	EXPECT_EQ(a->dropoffFloorZ, 0);
	a->Destroy();
	EXPECT_EQ(west->touching_thinglist, nullptr);
	EXPECT_EQ(east->touching_thinglist, nullptr);
}

// Link nodes each fill a cache line of their own, are all distinct, and the nodes an actor gives
// up are the next ones taken.
TEST_F(WorldLinks, LinkNodesLieOnWholeCacheLines)
{
	PlayLevel level(TwoRooms(24));
	ASSERT_TRUE(level.ok);
	std::vector<AActor *> made;
	for (int i = 0; i < 300; i++)
	{
		// Many across the middle line and cell borders: several nodes of both kinds each.
		made.push_back(level.Place(i % 3 == 0 ? "Tiny" : "Blob", 128 + (i * 37) % 256, 20 + (i * 53) % 216));
	}
	std::vector<const void *> seen;
	auto nodes = [](AActor *a) {
		std::vector<const void *> out;
		for (FBlockNode *b = a->blockNodes; b != nullptr; b = b->chainNext) out.push_back(b);
		for (msecnode_t *n = a->touchingSectors; n != nullptr; n = n->m_tnext) out.push_back(n);
		return out;
	};
	for (AActor *a : made)
	{
		for (const void *n : nodes(a))
		{
			EXPECT_EQ(uintptr_t(n) % 64, 0u);
			seen.push_back(n);
		}
	}
	EXPECT_GT(seen.size(), made.size() * 2);
	std::sort(seen.begin(), seen.end());
	EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());

	// Another actor where the last one was takes the nodes it gave up.
	AActor *gone = made.back();
	std::vector<const void *> given = nodes(gone);
	double x = ToUnits(gone->X()), y = ToUnits(gone->Y());
	gone->Destroy();
	made.pop_back();
	AActor *next = level.Place("Blob", x, y);
	ASSERT_EQ(nodes(next).size(), given.size());
	std::vector<const void *> taken = nodes(next);
	std::sort(given.begin(), given.end());
	for (const void *n : taken)
	{
		EXPECT_TRUE(std::binary_search(given.begin(), given.end(), n));
	}
	next->Destroy();
	for (AActor *a : made) a->Destroy();
}

// Moving a linked actor leaves every list of the world as unlinking and linking it again would:
// the cells' actor lists, the sectors' actor and touching lists, the nodes' edges.
TEST_F(WorldLinks, MovingALinkedActorMatchesUnlinkingAndLinking)
{
	struct Case
	{
		double x, y;
		bool live;		// a things walk is under way
		double fromx = 240, fromy = 100;	// where the mover starts (across the middle line)
	} cases[] = {
		{ 238, 101, false },	// the same cells and sectors
		{ 238, 101, true },
		{ 241, 140, false },	// one more row of cells
		{ 100, 100, false },	// other cells, the west room alone
		{ 300, 60, false },		// into the east room
		{ 300, 60, true },
		{ 2000, 2000, false },	// off the map
		{ 230, 101, false },	// the same cells, off the middle line: the east room is left
		{ 241, 101, false, 230, 100 },	// onto the middle line: the east room is added
		{ 231, 99, false, 230, 100 },	// the west room alone before and after
		{ 100, 10, false },		// onto the west room's south wall alone: the east room is left
		{ 250, 10, false, 250, 11 },	// along both rooms' south walls and the middle line
	};
	auto snapshot = [](const std::vector<AActor *> &made) {
		auto index = [&](const AActor *a) {
			return int(std::find(made.begin(), made.end(), a) - made.begin());
		};
		std::vector<int> out;
		for (int cell = 0; cell < bmapwidth * bmapheight; cell++)
		{
			for (FBlockNode *b = blocklinks[cell]; b != nullptr; b = b->cellNext)
			{
				out.insert(out.end(), { index(b->actor), b->cellIndex, b->edges });
			}
			out.push_back(-1);
		}
		for (int i = 0; i < numsectors; i++)
		{
			for (AActor *a = sectors[i].thinglist; a != nullptr; a = a->sectorNext) out.push_back(index(a));
			out.push_back(-2);
			for (msecnode_t *n = sectors[i].touching_thinglist; n != nullptr; n = n->m_snext)
			{
				out.push_back(index(n->m_thing));
			}
			out.push_back(-3);
		}
		for (AActor *a : made)
		{
			out.push_back(int(a->Sector - sectors));
			for (msecnode_t *n = a->touchingSectors; n != nullptr; n = n->m_tnext)
			{
				out.push_back(int(n->m_sector - sectors));
			}
			out.push_back(-4);
		}
		return out;
	};
	// How the mover is moved: unlinked and linked again, moved, or moved with the lines its box
	// crosses there given (as a position check hands them over).
	enum { RELINK, MOVE, MOVE_WITH_LINES };
	auto run = [&](const Case &c, int how) {
		PlayLevel level(TwoRooms(24));
		EXPECT_TRUE(level.ok);
		// The mover first, so that the others come before it in the lists it shares with them.
		std::vector<AActor *> made = { level.Place("Blob", c.fromx, c.fromy), level.Place("Blob", 230, 80),
			level.Place("Tiny", 250, 110), level.Place("Blob", 280, 100), level.Place("Tiny", 120, 90) };
		AActor *mover = made[0];
		fixed_t x = Units(c.x), y = Units(c.y);
		sector_t *sec = P_PointInSector(x, y);
		std::optional<FBlockThingsIterator> walk;
		if (c.live)
		{
			walk.emplace(0, 0, bmapwidth - 1, bmapheight - 1);
			walk->Next();
		}
		TArray<line_t *> crossed;
		if (how == MOVE_WITH_LINES)
		{
			FBoundingBox box(x, y, mover->radius);
			FBlockLinesIterator it(box);
			while (line_t *ld = it.Next())
			{
				if (box.Right() > ld->bbox[BOXLEFT] && box.Left() < ld->bbox[BOXRIGHT]
					&& box.Top() > ld->bbox[BOXBOTTOM] && box.Bottom() < ld->bbox[BOXTOP]
					&& box.BoxOnLineSide(ld) == -1)
				{
					crossed.Push(ld);
				}
			}
		}
		if (how != RELINK)
		{
			P_MoveLinkedActor(mover, x, y, sec, how == MOVE_WITH_LINES ? &crossed : nullptr);
		}
		else
		{
			mover->UnlinkFromWorld();
			mover->SetXY(x, y);
			mover->LinkToWorld(sec);
		}
		EXPECT_EQ(mover->X(), x);
		EXPECT_EQ(mover->Y(), y);
		std::vector<int> out = snapshot(made);
		for (AActor *a : made) a->Destroy();
		return out;
	};
	for (const Case &c : cases)
	{
		std::vector<int> relinked = run(c, RELINK);
		EXPECT_EQ(run(c, MOVE), relinked) << c.x << "," << c.y << (c.live ? " live" : "");
		EXPECT_EQ(run(c, MOVE_WITH_LINES), relinked) << c.x << "," << c.y << (c.live ? " live" : "") << " lines";
	}
}

// A move that leaves the actor in its block cell keeps its sector node list, or makes it again, as
// linking it again would: along a path through one, two and four rooms in one cell, with the
// actor's own room changing under a kept list and a list of two changing for another two and
// back, the mover's list stays that of a twin linked again by hand after every move.
TEST_F(WorldLinks, MovesInOneCellKeepSectorListsAsARelinkWould)
{
	// Rooms of 96 units: the cell from (128, 128) holds the corner of rooms 4 and 5 (below) and 7
	// and 8 (above) at (192, 192). Tiny's box reaches 8 units either way, and stays in the cell.
	PlayLevel level(RoomGrid(3, 3, 96));
	ASSERT_TRUE(level.ok);
	const struct
	{
		double x, y;
		std::vector<int> rooms;		// the rooms the list holds
	} path[] = {
		{ 165, 170, { 4 } },			// one room, kept
		{ 188, 160, { 4, 5 } },			// across the line between rooms 4 and 5
		{ 190, 170, { 4, 5 } },			// kept
		{ 160, 188, { 4, 7 } },			// another two in the same room
		{ 188, 160, { 4, 5 } },			// the first two again
		{ 196, 170, { 4, 5 } },			// kept, in the other room now
		{ 188, 175, { 4, 5 } },			// kept, back in the first room
		{ 190, 190, { 4, 5, 7, 8 } },	// the corner
		{ 190, 220, { 7, 8 } },			// two of the four
		{ 196, 222, { 7, 8 } },			// kept, in the other room now
		{ 220, 220, { 8 } },			// that room alone
		{ 220, 188, { 5, 8 } },
		{ 160, 160, { 4 } },
		{ 220, 160, { 5 } },			// one room for another
	};
	AActor *mover = level.Place("Tiny", 160, 160);
	AActor *twin = level.Place("Tiny", 160, 160);
	const int cell = mover->blockNodes->cellIndex;
	auto rooms = [](const AActor *a) {
		std::vector<int> out;
		for (msecnode_t *n = a->touchingSectors; n != nullptr; n = n->m_tnext) out.push_back(int(n->m_sector - sectors));
		return out;
	};
	auto touchedBy = [](const AActor *a) {
		std::vector<int> out;
		for (int i = 0; i < numsectors; i++)
		{
			for (msecnode_t *n = sectors[i].touching_thinglist; n != nullptr; n = n->m_snext)
			{
				if (n->m_thing == a) out.push_back(i);
			}
		}
		return out;
	};
	for (const auto &step : path)
	{
		ASSERT_TRUE(P_TryMove(mover, Units(step.x), Units(step.y), 1)) << step.x << "," << step.y;
		ASSERT_EQ(mover->blockNodes->cellIndex, cell);
		ASSERT_EQ(mover->blockNodes->chainNext, nullptr);
		twin->UnlinkFromWorld();
		twin->SetXY(mover->X(), mover->Y());
		twin->LinkToWorld(false);
		std::vector<int> sorted = rooms(mover);
		std::sort(sorted.begin(), sorted.end());
		EXPECT_EQ(sorted, step.rooms) << step.x << "," << step.y;
		EXPECT_EQ(rooms(mover), rooms(twin)) << step.x << "," << step.y;
		EXPECT_EQ(touchedBy(mover), touchedBy(twin)) << step.x << "," << step.y;
		EXPECT_EQ(mover->Sector, twin->Sector) << step.x << "," << step.y;
	}
	mover->Destroy();
	twin->Destroy();
}

TEST_F(WorldLinks, PathTraverseReturnsCrossingsNearestFirst)
{
	PlayLevel level(TwoRooms(24));
	ASSERT_TRUE(level.ok);
	AActor *blob = level.Place("Blob", 300, 128);
	AActor *tiny = level.Place("Tiny", 100, 128);

	struct Hit
	{
		bool isLine;
		double frac;
		void *what;
	};
	auto run = [](double x1, double y1, double x2, double y2, int flags) {
		std::vector<Hit> hits;
		FPathTraverse it(Units(x1), Units(y1), Units(x2), Units(y2), flags);
		while (intercept_t *in = it.Next())
		{
			hits.push_back({ in->isLine, ToUnits(in->frac), in->isLine ? (void *)in->d.line : (void *)in->d.thing });
		}
		return hits;
	};

	// From inside tiny's box eastward: tiny at once, the middle line, blob's west side.
	std::vector<Hit> hits = run(100, 125, 400, 125, TRAVERSE_LINES | TRAVERSE_THINGS);
	ASSERT_EQ(hits.size(), 3u);
	EXPECT_EQ(hits[0].what, tiny);
	EXPECT_EQ(hits[0].frac, 0);
	EXPECT_EQ(hits[1].what, &lines[3]);
	EXPECT_NEAR(hits[1].frac, 156.0 / 300, 1e-4);
	EXPECT_EQ(hits[2].what, blob);
	EXPECT_NEAR(hits[2].frac, 180.0 / 300, 1e-4);

	// Lines only, ending exactly on the middle line: the crossing at 1.0 counts; the east wall
	// beyond the end does not.
	hits = run(130, 60, 256, 60, TRAVERSE_LINES);
	ASSERT_EQ(hits.size(), 1u);
	EXPECT_EQ(hits[0].frac, 1.0);
	hits = run(130, 60, 600, 60, TRAVERSE_LINES);
	ASSERT_EQ(hits.size(), 2u);	// the middle line and the east wall; never twice

	// A nested traversal keeps the outer one's crossings.
	{
		FPathTraverse outer(Units(130), Units(128), Units(400), Units(128), TRAVERSE_LINES | TRAVERSE_THINGS);
		intercept_t *first = outer.Next();
		ASSERT_NE(first, nullptr);
		EXPECT_TRUE(first->isLine);
		{
			FPathTraverse inner(Units(10), Units(10), Units(10), Units(300), TRAVERSE_LINES);
			EXPECT_NE(inner.Next(), nullptr);	// the north wall
		}
		// An actor destroyed after the outer traversal collected it is not handed out.
		blob->Destroy();
		EXPECT_EQ(outer.Next(), nullptr);
	}
	tiny->Destroy();
}

// Short traces (16 units or less on each axis) test their own ends against each line of a cell,
// so they cross a wall's extension wherever it passes through the cell, away from the wall itself;
// longer ones test the wall's ends against the trace and pass it. The slide's corner traces rely on
// the short form: a wall's box alone cannot rule it out for them.
TEST_F(WorldLinks, ShortTracesCrossLineExtensionsInTheirCell)
{
	// An L-shaped room: the inner wall from (300, 512) down to (300, 300) extends into the
	// room's southern half.
	MapBuilder b;
	b.Room({ { 0, 0 }, { 0, 512 }, { 300, 512 }, { 300, 300 }, { 512, 300 }, { 512, 0 } });
	b.Thing(MapThing{ 0, 128, 128, 0, 0, 1, 7 });
	PlayLevel level(b);
	ASSERT_TRUE(level.ok);
	line_t *inner = nullptr;
	for (int i = 0; i < numlines; i++)
	{
		if (lines[i].v1->x == Units(300) && lines[i].v2->x == Units(300))
		{
			inner = &lines[i];
		}
	}
	ASSERT_NE(inner, nullptr);
	// A row below the wall's lower end whose cell still lists the wall.
	const int cx = CellX(300);
	double y = -1, low = -1;
	for (int cy = CellY(299.5); cy >= 0 && y < 0; cy--)
	{
		for (const int *list = blockmaplump + blockmap[cy * bmapwidth + cx] + 1; *list != -1; list++)
		{
			if (&lines[*list] == inner && CellBottom(cy) + 2 < 298)
			{
				y = std::max(CellBottom(cy) + 2, 290.0);
				low = CellBottom(cy) + 2;
			}
		}
	}
	ASSERT_GT(y, 0) << "no cell below the wall lists it";

	struct Case
	{
		double x1, x2;
		bool crosses;
		double frac;
	};
	const Case cases[] = {
		{ 294, 306, true, 0.5 },	// short, across the extension
		{ 306, 294, true, 0.5 },	// the other way
		{ 292, 308, true, 0.5 },	// 16 units: still short
		{ 304, 300, true, 1.0 },	// ending on the extension, from its back
		{ 290, 310, false, 0 },		// longer: the wall's ends lie on one side of the trace
		{ 301, 310, false, 0 },		// short, beside the extension
	};
	for (const Case &c : cases)
	{
		std::vector<std::pair<line_t *, fixed_t>> hits;
		FPathTraverse it(Units(c.x1), Units(y), Units(c.x2), Units(y), TRAVERSE_LINES);
		while (intercept_t *in = it.Next())
		{
			hits.push_back({ in->d.line, in->frac });
		}
		const bool crossed = hits.size() == 1 && hits[0].first == inner;
		EXPECT_EQ(crossed, c.crosses) << c.x1 << " to " << c.x2 << " at " << y << ": " << hits.size() << " crossings";
		if (crossed && c.frac > 0)
		{
			EXPECT_NEAR(ToUnits(hits[0].second), c.frac, 1e-4);
		}
		EXPECT_TRUE(hits.size() <= 1);

		// The corner traces' shared form of the same trace, from a box's leading corner: a small
		// box, whose three corners share the cell and its test, and one so wide that the leading
		// corner is alone in its cell, there at the foot of the cell, far from the wall's end (the
		// trace crosses the extension at the same fraction). Neither may pass over a line for its
		// box lying apart from the trace's: a line's whole length through the cell counts.
		const fixed_t dx = Units(c.x2 - c.x1);
		const fixed_t leadx = Units(c.x1);
		for (const fixed_t half : { FRACUNIT / 4, Units(70) })
		{
			const fixed_t leady = Units(half < FRACUNIT ? y : low);
			FCornerTraces corners(leadx, leady, dx > 0 ? leadx - 2 * half : leadx + 2 * half, leady - 2 * half, dx, 0);
			FPathTraverse shared(corners, 0);
			std::vector<std::pair<line_t *, fixed_t>> sharedHits;
			while (intercept_t *in = shared.Next())
			{
				sharedHits.push_back({ in->d.line, in->frac });
			}
			EXPECT_EQ(sharedHits, hits) << c.x1 << " to " << c.x2 << ", box " << ToUnits(2 * half);
		}
	}
}

// A made level's lines and blockmap as the current level's, for tests of the line walks alone:
// a grid of small rooms with chamfered corners and split rooms, its vertices moved unevenly so
// walls take every slope; long lines across many cells, with farLines two of them starting more
// than 32,768 units from where they pass the rooms and one about 16,384 units away; a short line
// at each end of the coordinate range; and, last, a fan of short lines from one hub (a short trace
// past the hub lies across all their extensions). Nothing else of a level is set.
class FLineWalkLevel
{
public:
	FTestLevel level;
	static constexpr int HubX = 330, HubY = 300, FanLines = 16;

	explicit FLineWalkLevel(bool farLines = true)
	{
		MakeRoomGrid(level, 6, 5, 96, 16);
		for (std::pair<int, int> &v : level.VertexList)
		{
			unsigned h = unsigned(v.first) * 2654435761u ^ unsigned(v.second) * 40503u;
			v.first += int((h >> 7) % 7u) - 3;
			v.second += int((h >> 11) % 7u) - 3;
		}
		level.Line(-20, 470, 590, 10, 0);
		level.Line(15, -30, 560, 500, 0, 1);
		level.Line(290, -40, 290, 520, 0);
		if (farLines)
		{
			level.Line(-32700, 250, 620, 255, 0);
			level.Line(-32200, 100, 560, 130, 0);
			level.Line(16500, 300, -100, 310, 0);
		}
		level.Line(32700, 240, 32767, 200, 0);
		level.Line(-32768, -30, -32700, 10, 0);
		for (int i = 0; i < FanLines; i++)
		{
			double a = i * 3.14159265 / FanLines + 0.05;
			level.Line(HubX, HubY, HubX + int(30 * cos(a)), HubY + int(30 * sin(a)), 0);
		}
		level.Finish();
		savedLines = lines;
		savedNumLines = numlines;
		savedVertexes = vertexes;
		savedNumVertexes = numvertexes;
		lines = level.Lines.get();
		numlines = int(level.LineList.size());
		vertexes = level.Vertices.get();
		numvertexes = int(level.VertexList.size());
		P_CreateBlockMap();
		P_SetBlockMapGlobals();
	}
	~FLineWalkLevel()
	{
		lines = savedLines;
		numlines = savedNumLines;
		vertexes = savedVertexes;
		numvertexes = savedNumVertexes;
	}

	// Every cell's line list again with every other line of it repeated at its end, as some
	// stored blockmaps have them.
	void RepeatListedLines()
	{
		const int cells = bmapwidth * bmapheight;
		std::vector<int> out(blockmaplump, blockmaplump + 4 + cells);
		for (int i = 0; i < cells; i++)
		{
			out[4 + i] = int(out.size());
			const int *list = blockmaplump + blockmaplump[4 + i];
			std::vector<int> entries;
			for (const int *p = list + 1; *p != -1; p++)
			{
				entries.push_back(*p);
			}
			out.push_back(list[0]);
			out.insert(out.end(), entries.begin(), entries.end());
			for (size_t j = 0; j < entries.size(); j += 2)
			{
				out.push_back(entries[j]);
			}
			out.push_back(-1);
		}
		delete[] blockmaplump;
		blockmaplump = new int[out.size()];
		std::copy(out.begin(), out.end(), blockmaplump);
		P_SetBlockMapGlobals();
	}

private:
	line_t *savedLines;
	int savedNumLines;
	vertex_t *savedVertexes;
	int savedNumVertexes;
};

// What a set of three traversals handed out and left behind.
struct FCornerWalk
{
	std::vector<std::pair<int, fixed_t>> crossed[3];	// line number and fraction, in Next's order
	std::vector<int> stamps[3];							// every line's (and the polyobject's) validcount after each
	int finalCount;
	bool tookEmptyTurn = false;							// the set took a turn without a traversal

	// The same crossings and the same count at the end; the stamps of the shared form (this one)
	// need only be no later than separate's: its shared tests read no line and stamp none.
	bool Matches(const FCornerWalk &separate) const
	{
		for (int k = 0; k < 3; k++)
		{
			if (crossed[k] != separate.crossed[k] || stamps[k].size() != separate.stamps[k].size())
			{
				return false;
			}
			for (size_t i = 0; i < stamps[k].size(); i++)
			{
				if (stamps[k][i] > separate.stamps[k][i])
				{
					return false;
				}
			}
		}
		return finalCount == separate.finalCount;
	}
};

// The move traced from the three corners of the box of half-size r at (x, y), leading in the
// direction of the move, in turns, from the same stamps; a nested traversal runs inside each turn
// after its first crossing, as a slide's opening checks may. corners chooses the shared form; the
// other, separate traversals, is made through the lines iterator in every cell (an empty
// polyobject link in each cell without one), whose side tests are made line by line. With
// emptyTurns the shared form lets the set take the turns it knows cross nothing, as a slide does.
FCornerWalk WalkCorners(bool corners, fixed_t x, fixed_t y, fixed_t r, fixed_t dx, fixed_t dy, bool emptyTurns = false,
	bool ofBox = false)
{
	polyblock_t **const plain = PolyBlockMap;
	polyblock_t emptyLink = { nullptr, nullptr, nullptr };
	std::vector<polyblock_t *> linked(bmapwidth * bmapheight, &emptyLink);
	if (!corners)
	{
		for (size_t i = 0; plain != nullptr && i < linked.size(); i++)
		{
			if (plain[i] != nullptr)
			{
				linked[i] = plain[i];
			}
		}
		PolyBlockMap = linked.data();
	}
	for (int i = 0; i < numlines; i++)
	{
		lines[i].validcount = 0;
	}
	for (int i = 0; plain != nullptr && i < bmapwidth * bmapheight; i++)
	{
		for (polyblock_t *link = plain[i]; link != nullptr; link = link->next)
		{
			if (link->polyobj != nullptr)
			{
				link->polyobj->ValidCount = 0;
			}
		}
	}
	validcount = 100;
	const fixed_t leadx = dx > 0 ? x + r : x - r, trailx = dx > 0 ? x - r : x + r;
	const fixed_t leady = dy > 0 ? y + r : y - r, traily = dy > 0 ? y - r : y + r;
	const fixed_t sx[3] = { leadx, trailx, leadx }, sy[3] = { leady, leady, traily };
	FCornerTraces set = ofBox ? FCornerTraces::OfBox(x, y, r, dx, dy) : FCornerTraces(leadx, leady, trailx, traily, dx, dy);
	FCornerWalk walk;
	for (int k = 0; k < 3; k++)
	{
		auto take = [&](FPathTraverse &it) {
			while (intercept_t *in = it.Next())
			{
				walk.crossed[k].push_back(std::make_pair(int(in->d.line - lines), in->frac));
				if (walk.crossed[k].size() == 1)
				{
					FPathTraverse nested(Units(-10), Units(250), Units(600), Units(260), TRAVERSE_LINES);
					while (nested.Next() != nullptr)
					{
					}
				}
			}
		};
		if (corners && emptyTurns && set.TakeEmptyTurn(k))
		{
			walk.tookEmptyTurn = true;
		}
		else if (corners)
		{
			FPathTraverse it(set, k);
			take(it);
		}
		else
		{
			FPathTraverse it(sx[k], sy[k], sx[k] + dx, sy[k] + dy, TRAVERSE_LINES);
			take(it);
		}
		for (int i = 0; i < numlines; i++)
		{
			walk.stamps[k].push_back(lines[i].validcount);
		}
		if (plain != nullptr && plain[0] != nullptr && plain[0]->polyobj != nullptr)
		{
			walk.stamps[k].push_back(plain[0]->polyobj->ValidCount);
		}
	}
	walk.finalCount = validcount;
	PolyBlockMap = plain;
	return walk;
}

// The corner traces hand out what separate traversals from the corners would, in the same order,
// and leave no later stamps after every turn: boxes of many sizes all over the map (and off it),
// short and long moves, starts on cell boundaries, with repeated lines in the cell lists, under the
// classic side tests, and with polyobject cells.
void MatchSeparateTraversalsIn(FLineWalkLevel &level)
{
	uint32_t seed = 12345;
	auto next = [&seed](uint32_t range) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) % range;
	};
	auto coordinate = [&](int extent, fixed_t org) -> fixed_t {
		fixed_t v = Units(int(next(extent + 80)) - 40) + fixed_t(next(FRACUNIT));
		switch (next(12))
		{
		case 0:
		case 1:
			// On a cell boundary: the traversal moves the start off it.
			v = org + ((v - org) & ~(MAPBLOCKSIZE - 1));
			break;
		case 2:
			// At an end of the range, where a move's end wraps.
			v = next(2) ? INT32_MAX - fixed_t(next(Units(40))) : INT32_MIN + fixed_t(next(Units(40)));
			break;
		}
		return v;
	};
	auto move = [&]() -> fixed_t {
		switch (next(6))
		{
		case 0: return 0;
		case 1: return next(2) ? 16 * FRACUNIT : -16 * FRACUNIT;
		case 2: return fixed_t(next(80 * FRACUNIT)) - 40 * FRACUNIT;
		default: return fixed_t(next(32 * FRACUNIT + 1)) - 16 * FRACUNIT;
		}
	};
	const fixed_t radii[] = { FRACUNIT / 2, Units(8), Units(16), Units(20), Units(40), Units(64) + 5, Units(130) };

	int withCrossings = 0, emptyTurns = 0;
	auto compareMany = [&](const char *variant) {
		for (int i = 0; i < 3000; i++)
		{
			fixed_t x = coordinate(576, bmaporgx), y = coordinate(480, bmaporgy), r = radii[next(7)], dx = move(), dy = move();
			FCornerWalk separate = WalkCorners(false, x, y, r, dx, dy);
			FCornerWalk shared = WalkCorners(true, x, y, r, dx, dy);
			ASSERT_TRUE(shared.Matches(separate)) << variant << " case " << i << ": box " << x << "," << y << " r " << r
				<< " move " << dx << "," << dy;
			FCornerWalk skipping = WalkCorners(true, x, y, r, dx, dy, true);
			ASSERT_TRUE(skipping.Matches(separate)) << variant << " case " << i << " taking empty turns";
			emptyTurns += skipping.tookEmptyTurn;
			// The set made from the box's centre and radius, as a slide makes it.
			FCornerWalk boxed = WalkCorners(true, x, y, r, dx, dy, false, true);
			ASSERT_TRUE(boxed.Matches(separate)) << variant << " case " << i << " made from the box";
			for (const auto &crossed : shared.crossed)
			{
				std::vector<int> numbers;
				for (const auto &c : crossed) numbers.push_back(c.first);
				std::sort(numbers.begin(), numbers.end());
				ASSERT_TRUE(std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end()) << variant << " case " << i;
			}
			withCrossings += !separate.crossed[0].empty() || !separate.crossed[1].empty() || !separate.crossed[2].empty();
		}
	};
	// Moves whose ends wrap past the end of the range, across the line there; and moves across a
	// line whose first vertex lies more than 2^31 away (the side test's differences wrap).
	auto compareWrapped = [&](const char *variant) {
		const fixed_t cases[][5] = {
			{ Units(32760), Units(201), FRACUNIT, Units(10), 0 },
			{ Units(32760), Units(201), FRACUNIT, Units(10), Units(3) },
			{ Units(32762), Units(199), Units(2), Units(12), Units(-2) },
			{ Units(585), Units(125), FRACUNIT, Units(5), Units(10) },
			{ Units(590), Units(136), Units(3), Units(-2), Units(-12) },
			{ Units(575), Units(128), Units(1), Units(16), Units(6) },
		};
		for (const auto &c : cases)
		{
			FCornerWalk separate = WalkCorners(false, c[0], c[1], c[2], c[3], c[4]);
			FCornerWalk shared = WalkCorners(true, c[0], c[1], c[2], c[3], c[4]);
			if (&c - cases < 3)
			{
				EXPECT_FALSE(separate.crossed[0].empty()) << variant;	// the end wraps after the crossing
			}
			EXPECT_TRUE(shared.Matches(separate)) << variant << " wrapped case " << &c - cases;
		}
	};
	// Past the hub of the fan: more crossings than the first turn keeps for the later ones.
	auto compareFan = [&](const char *variant) {
		const fixed_t hx = Units(FLineWalkLevel::HubX), hy = Units(FLineWalkLevel::HubY);
		const fixed_t cases[][5] = {
			{ hx - Units(6), hy + 300, FRACUNIT, Units(12), 77 },
			{ hx + 200, hy - Units(5), FRACUNIT / 2, 31, Units(10) },
			{ hx - Units(4), hy - Units(3), Units(2), Units(8), Units(6) },
		};
		for (const auto &c : cases)
		{
			FCornerWalk separate = WalkCorners(false, c[0], c[1], c[2], c[3], c[4]);
			FCornerWalk shared = WalkCorners(true, c[0], c[1], c[2], c[3], c[4]);
			EXPECT_GT(separate.crossed[1].size(), 8u) << variant;
			EXPECT_TRUE(shared.Matches(separate)) << variant << " fan case " << &c - cases;
		}
	};

	compareMany("plain");
	compareFan("plain");
	compareWrapped("plain");
	EXPECT_GT(withCrossings, 300);
	EXPECT_GT(emptyTurns, 300);

	const int savedFlags = i_compatflags2;
	i_compatflags2 |= COMPATF2_POINTONLINE;
	compareMany("classic");
	i_compatflags2 = savedFlags;

	// Cells holding polyobject links are walked by the iterator: a polyobject whose lines are the
	// fan's and the three before them (its lines come first), and an empty link.
	FPolyObj poly;
	for (int i = numlines - FLineWalkLevel::FanLines - 3; i < numlines; i++)
	{
		poly.Lines.Push(&lines[i]);
	}
	std::vector<polyblock_t *> polyCells(bmapwidth * bmapheight, nullptr);
	polyblock_t withPoly = { &poly, nullptr, nullptr }, empty = { nullptr, nullptr, nullptr };
	for (size_t i = 0; i < polyCells.size(); i += 3)
	{
		polyCells[i] = &withPoly;
		if (i + 1 < polyCells.size())
		{
			polyCells[i + 1] = &empty;
		}
	}
	PolyBlockMap = polyCells.data();
	compareMany("polyobject cells");
	compareFan("polyobject cells");
	PolyBlockMap = nullptr;

	level.RepeatListedLines();
	compareMany("repeated lines");
	compareFan("repeated lines");
}

TEST(CornerTraces, MatchSeparateTraversals)
{
	FLineWalkLevel level;
	ASSERT_FALSE(P_BlockmapLineIndex().shapesStillNearCells);
	MatchSeparateTraversalsIn(level);
}

// The same where every line starts near the cells listing it, which the side tests then need not
// check line by line: with those tests taking four lines at a time where the processor can, and
// one at a time.
TEST(CornerTraces, MatchSeparateTraversalsWithLinesNearTheirCells)
{
	for (bool wide : { true, false })
	{
		SCOPED_TRACE(wide ? "four lines at a time" : "one line at a time");
		P_CornerTestsWide(wide);
		FLineWalkLevel level(false);
		ASSERT_TRUE(P_BlockmapLineIndex().shapesStillNearCells);
		MatchSeparateTraversalsIn(level);
	}
	P_CornerTestsWide(true);
}

// A corner trace that crosses from one cell into the next meets a line listed in both cells in
// each: a long wall crossed right at the cell boundary is handed out once, as a separate traversal
// hands it out.
TEST(CornerTraces, LineListedInTwoCellsIsCrossedOnce)
{
	FLineWalkLevel level;
	line_t *wall = nullptr;
	for (int i = 0; i < numlines; i++)
	{
		if (lines[i].v1->x == Units(-20) && lines[i].v1->y == Units(470) && lines[i].v2->x == Units(590))
		{
			wall = &lines[i];
		}
	}
	ASSERT_NE(wall, nullptr);
	const int wallNumber = int(wall - lines);
	int tested = 0;
	for (int64_t bx = bmaporgx; bx < Units(580); bx += MAPBLOCKSIZE)
	{
		if (bx < Units(0))
		{
			continue;
		}
		// Where the wall meets the boundary between two columns of cells; a short move along x
		// across it, from a box's leading corner.
		const fixed_t wy = fixed_t(Units(470) + (bx - Units(-20)) * (int64_t(Units(10)) - Units(470)) / Units(610));
		const fixed_t r = FRACUNIT / 2, dx = Units(12);
		const fixed_t x = fixed_t(bx) - Units(6) - r, y = wy + FRACUNIT / 4 + r;
		FCornerWalk separate = WalkCorners(false, x, y, r, dx, 0);
		FCornerWalk shared = WalkCorners(true, x, y, r, dx, 0);
		EXPECT_TRUE(shared.Matches(separate)) << "boundary " << bx;
		const auto &crossed = shared.crossed[0];
		EXPECT_EQ(std::count_if(crossed.begin(), crossed.end(),
			[wallNumber](const std::pair<int, fixed_t> &c) { return c.first == wallNumber; }), 1) << "boundary " << bx;
		tested++;
	}
	EXPECT_GE(tested, 3);
}

// Lines that move after the corner traces have walked their cells (as a polyobject's lines do,
// announced by P_LineMayMove) are tested where they are now: the fan's hub moves between rounds of
// walks around it, and every round matches separate traversals; with lines far from their cells
// and without.
void FollowLinesThatMoveIn(FLineWalkLevel &)
{
	const int firstFan = numlines - FLineWalkLevel::FanLines;
	vertex_t *hub = lines[firstFan].v1;
	uint32_t seed = 777;
	auto next = [&seed](uint32_t range) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) % range;
	};
	const fixed_t hubMoves[][2] = { { 0, 0 }, { Units(-20), Units(9) }, { Units(37), Units(-25) }, { Units(5), Units(40) } };
	int withCrossings = 0;
	for (const auto &m : hubMoves)
	{
		hub->x += m[0];
		hub->y += m[1];
		for (int i = firstFan; i < numlines; i++)
		{
			line_t &ld = lines[i];
			P_LineMayMove(&ld);
			ld.dx = ld.v2->x - ld.v1->x;
			ld.dy = ld.v2->y - ld.v1->y;
			ld.bbox[BOXLEFT] = std::min(ld.v1->x, ld.v2->x);
			ld.bbox[BOXRIGHT] = std::max(ld.v1->x, ld.v2->x);
			ld.bbox[BOXBOTTOM] = std::min(ld.v1->y, ld.v2->y);
			ld.bbox[BOXTOP] = std::max(ld.v1->y, ld.v2->y);
		}
		for (int i = 0; i < 400; i++)
		{
			const fixed_t x = hub->x + Units(int(next(120)) - 60) + fixed_t(next(FRACUNIT));
			const fixed_t y = hub->y + Units(int(next(120)) - 60) + fixed_t(next(FRACUNIT));
			const fixed_t r = Units(int(next(24)) + 2), dx = fixed_t(next(Units(32) + 1)) - Units(16);
			const fixed_t dy = fixed_t(next(Units(32) + 1)) - Units(16);
			FCornerWalk separate = WalkCorners(false, x, y, r, dx, dy);
			FCornerWalk shared = WalkCorners(true, x, y, r, dx, dy);
			ASSERT_TRUE(shared.Matches(separate)) << "hub moved by " << m[0] << "," << m[1] << " case " << i;
			for (const auto &crossed : separate.crossed)
			{
				withCrossings += std::any_of(crossed.begin(), crossed.end(),
					[firstFan](const std::pair<int, fixed_t> &c) { return c.first >= firstFan; });
			}
		}
	}
	EXPECT_GT(withCrossings, 200);
}

TEST(CornerTraces, FollowLinesThatMove)
{
	FLineWalkLevel level;
	FollowLinesThatMoveIn(level);
}

TEST(CornerTraces, FollowLinesThatMoveWithLinesNearTheirCells)
{
	for (bool wide : { true, false })
	{
		SCOPED_TRACE(wide ? "four lines at a time" : "one line at a time");
		P_CornerTestsWide(wide);
		FLineWalkLevel level(false);
		FollowLinesThatMoveIn(level);
		EXPECT_FALSE(P_BlockmapLineIndex().shapesStillNearCells);
	}
	P_CornerTestsWide(true);
}

TEST(MapGeometry, SideTestsAndDistances)
{
	vertex_t v1 = { Units(0), Units(0) }, v2 = { Units(64), Units(32) };
	line_t diag = {};
	diag.v1 = &v1;
	diag.v2 = &v2;
	diag.dx = v2.x - v1.x;
	diag.dy = v2.y - v1.y;
	// The first vertex of a diagonal: back by the classic test, front by the precise one.
	EXPECT_EQ(P_VanillaPointOnLineSide(v1.x, v1.y, &diag), 1);
	EXPECT_EQ(P_PointOnLineSidePrecise(v1.x, v1.y, &diag), 0);
	// Right of the direction of travel is the front.
	EXPECT_EQ(P_PointOnLineSidePrecise(Units(32), Units(0), &diag), 0);
	EXPECT_EQ(P_PointOnLineSidePrecise(Units(0), Units(32), &diag), 1);

	EXPECT_EQ(P_AproxDistance(Units(3), Units(4)), Units(5.5));
	EXPECT_EQ(P_AproxDistance(Units(-4), 0), Units(4));

	divline_t trace = { 0, 0, Units(100), 0 };
	divline_t wall = { Units(25), Units(-10), 0, Units(20) };
	EXPECT_EQ(P_InterceptVector(&trace, &wall), FRACUNIT / 4);
	divline_t parallel = { 0, Units(5), Units(10), 0 };
	EXPECT_EQ(P_InterceptVector(&trace, &parallel), 0);

	node_t node = {};
	node.x = 0;
	node.y = 0;
	node.dx = Units(10);
	node.dy = Units(10);
	EXPECT_EQ(R_PointOnSideSlow(Units(5), Units(1), &node), 0);
	EXPECT_EQ(R_PointOnSideSlow(Units(1), Units(5), &node), 1);
}

}

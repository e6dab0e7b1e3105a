// Milliseconds to set up a level shaped like a big real one through the real level set-up: 40 x 38
// rooms of 256 units (about 9,700 lines, 12,000 sides and 2,000 sectors) holding 500 things
// (monsters, items, decorations). The map carries its nodes, built before the run by the node
// builder and stored in the extended form, as a real map carries them; the blockmap is made
// by the set-up. The label is a digest of where the things stand afterwards.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/levelloader.h"
#include "support/levelsetup.h"
#include "support/mapbuilder.h"
#include "support/mapgen.h"
#include "../tests/support/benchlevel.h"

#include "actor.h"
#include "dthinker.h"
#include "nodebuild.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

namespace
{

const char SetupDefinitions[] =
	"actor SetupPlayer : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n"
	"actor SetupMonster 3001 { +ISMONSTER +COUNTKILL +SOLID +SHOOTABLE health 60 height 56 radius 16\n"
	" states {\n Spawn:\n  TROO A 10\n  loop\n }\n}\n"
	"actor SetupItem : Inventory 3002 { +COUNTITEM states {\n Spawn:\n  BON1 A -1\n  stop\n }\n}\n"
	"actor SetupDecoration 3003 { +SOLID radius 16 height 40 states {\n Spawn:\n  COLU A -1\n  stop\n }\n}\n";

const int Columns = 40, Rows = 38, Cell = 256;

// The room grid as a classic map: heights and light vary from sector to sector, two-sided lines
// have upper and lower textures. Things: player 1's start in the first room, then monsters,
// items and decorations (editor numbers 3001 to 3003) at repeatable places.
MapBuilder BigMap(FTestLevel &geometry)
{
	MakeRoomGrid(geometry, Columns, Rows, Cell, 48);
	geometry.Finish();
	MapBuilder map;
	for (const std::pair<int, int> &v : geometry.VertexList)
	{
		map.Vertices.push_back(MapVertex{ v.first, v.second });
	}
	for (int i = 0; i < geometry.NumSectors; i++)
	{
		MapSector sec;
		sec.floor = (i * 8) % 24;
		sec.ceiling = 160 + (i * 16) % 48;
		sec.light = 128 + (i * 16) % 128;
		map.Sector(sec);
	}
	for (const FTestLevel::LineDef &def : geometry.LineList)
	{
		MapLine line;
		line.v1 = def.v1;
		line.v2 = def.v2;
		const bool twosided = def.back >= 0;
		MapSide side;
		side.top = side.bottom = twosided ? "WALL0" : "-";
		side.mid = twosided ? "-" : "WALL0";
		side.sector = def.front;
		line.front = map.Side(side);
		if (twosided)
		{
			side.sector = def.back;
			line.back = map.Side(side);
			line.flags = 4;		// two-sided
		}
		map.Line(line);
	}
	map.Thing(MapThing{ 0, Cell / 4, Cell * 3 / 4, 0, 0, 1, 7 });
	FBenchDice dice{ 3 };
	for (int i = 0; i < 499; i++)
	{
		// Inside the main part of a room, clear of its walls.
		int room = dice() % (Columns * Rows);
		int x = (room % Columns) * Cell + 60 + dice() % 60, y = (room / Columns) * Cell + Cell - 60 - dice() % 60;
		map.Thing(MapThing{ 0, x, y, 0, (dice() % 8) * 45, 3001 + i % 3, 7 });
	}
	return map;
}

// The nodes of the geometry in the extended form, built by the node builder. The form keeps the
// map's vertices at their numbers and adds the builder's own after them.
std::string ExtendedNodes(FTestLevel &geometry)
{
	FNodeBuilder::FLevel data = geometry.Level();
	TArray<FNodeBuilder::FPolyStart> spots, anchors;
	FNodeBuilder builder(data, spots, anchors, false);
	node_t *bnodes; seg_t *bsegs; glsegextra_t *extras; subsector_t *subs; vertex_t *verts;
	int nn, ns, nss, nv;
	builder.Extract(bnodes, nn, bsegs, extras, ns, subs, nss, verts, nv);
	const int orgVerts = data.NumVertices;
	const int *oldTable = builder.GetOldVertexTable();
	// The form's number of each vertex of the builder.
	std::vector<uint32_t> number(nv, ~0u);
	for (int i = 0; i < orgVerts; i++)
	{
		if (oldTable != nullptr && oldTable[i] >= 0 && oldTable[i] < nv) number[oldTable[i]] = uint32_t(i);
	}
	LumpBytes added;
	uint32_t numAdded = 0;
	for (int i = 0; i < nv; i++)
	{
		if (number[i] == ~0u)
		{
			number[i] = uint32_t(orgVerts) + numAdded++;
			added.U32(uint32_t(verts[i].x)).U32(uint32_t(verts[i].y));
		}
	}
	LumpBytes b;
	b.Str("XNOD").U32(orgVerts).U32(numAdded).Str(added.data);
	b.U32(nss);
	for (int i = 0; i < nss; i++)
	{
		b.U32(subs[i].numlines);
	}
	b.U32(ns);
	for (int i = 0; i < ns; i++)
	{
		const seg_t &seg = bsegs[i];
		b.U32(number[seg.v1 - verts]).U32(number[seg.v2 - verts]).U16(int(seg.linedef - geometry.Lines.get()))
			.U8(seg.sidedef == seg.linedef->sidedef[1] ? 1 : 0);
	}
	b.U32(nn);
	for (int i = 0; i < nn; i++)
	{
		const node_t &node = bnodes[i];
		b.U16(node.x >> 16).U16(node.y >> 16).U16(node.dx >> 16).U16(node.dy >> 16);
		for (int j = 0; j < 2; j++)
		{
			for (int k = 0; k < 4; k++)
			{
				b.U16(node.bbox[j][k] >> 16);
			}
		}
		for (int j = 0; j < 2; j++)
		{
			uintptr_t child = uintptr_t(node.children[j]);
			b.U32((child & 1) ? 0x80000000u | uint32_t((const subsector_t *)(child - 1) - subs)
				: uint32_t((const node_t *)child - bnodes));
		}
	}
	delete[] bnodes; delete[] bsegs; delete[] extras; delete[] subs; delete[] verts;
	return b.data;
}

uint64_t ThingDigest()
{
	uint64_t digest = 14695981039346656037ull;
	TThinkerIterator<AActor> it;
	AActor *mo;
	while ((mo = it.Next()) != nullptr)
	{
		for (int64_t v : { int64_t(mo->X()), int64_t(mo->Y()), int64_t(mo->Z()), int64_t(mo->Sector - sectors) })
		{
			digest = (digest ^ uint64_t(v)) * 1099511628211ull;
		}
	}
	return digest;
}

// Sets the big level up once in the game, with its nodes stored in the map or without any; false
// (with the benchmark skipped) when that fails.
bool SetUpOnce(benchmark::State &state, GameLevel &game, MapBuilder &map, bool storedNodes)
{
	if (!game.ok)
	{
		state.SkipWithError(game.error.c_str());
		return false;
	}
	FTestLevel geometry;
	map = BigMap(geometry);
	std::vector<ArchiveEntry> lumps = map.Lumps("MAP01");
	if (storedNodes)
	{
		ReplaceLump(lumps, "NODES", ExtendedNodes(geometry));
	}
	std::string error = game.Setup({ BuildWad(lumps) });
	if (!error.empty() || ForceNodeBuild == storedNodes)
	{
		state.SkipWithError(!error.empty() ? error.c_str() : storedNodes ? "the stored nodes were not read" : "no nodes were built");
		return false;
	}
	return true;
}

void BM_SetUpBigLevel(benchmark::State &state)
{
	GameLevel game(BenchResourcesFolder(), SetupDefinitions, "SetupPlayer");
	MapBuilder map;
	if (!SetUpOnce(state, game, map, true))
	{
		return;
	}

	for (auto _ : state)
	{
		P_SetupLevel("MAP01", 0);
	}
	state.counters["lines"] = numlines;
	state.counters["sides"] = numsides;
	state.counters["sectors"] = numsectors;
	state.counters["things"] = double(map.Things.size());
	char label[32];
	snprintf(label, sizeof(label), "things %016llx", (unsigned long long)ThingDigest());
	state.SetLabel(label);
}
BENCHMARK(BM_SetUpBigLevel)->Unit(benchmark::kMillisecond)->Iterations(30);

long ResidentKB(const char *field)
{
	FILE *f = fopen("/proc/self/status", "r");
	if (f == nullptr) return 0;
	char line[256];
	long kb = 0;
	size_t n = strlen(field);
	while (fgets(line, sizeof(line), f) != nullptr)
	{
		if (strncmp(line, field, n) == 0) kb = atol(line + n);
	}
	fclose(f);
	return kb;
}

// The same level without nodes, so that every set-up builds them, as a map made for an engine
// that builds its own does. Its memory is the process's: run it alone (with its filter) for a
// peak that belongs to this set-up, and compare peak_MB with the resident size before the first
// set-up (start_MB).
void BM_SetUpBigLevelBuildingNodes(benchmark::State &state)
{
	GameLevel game(BenchResourcesFolder(), SetupDefinitions, "SetupPlayer");
	MapBuilder map;
	if (!SetUpOnce(state, game, map, false))
	{
		return;
	}
	P_FreeLevelData();
	const long start = ResidentKB("VmRSS:");
	for (auto _ : state)
	{
		P_SetupLevel("MAP01", 0);
	}
	state.counters["segs"] = numsegs;
	state.counters["nodes"] = numnodes;
	state.counters["start_MB"] = start / 1024.0;
	state.counters["peak_MB"] = ResidentKB("VmHWM:") / 1024.0;
	char label[32];
	snprintf(label, sizeof(label), "things %016llx", (unsigned long long)ThingDigest());
	state.SetLabel(label);
}
BENCHMARK(BM_SetUpBigLevelBuildingNodes)->Unit(benchmark::kMillisecond)->Iterations(10);

}

BENCHMARK_MAIN();

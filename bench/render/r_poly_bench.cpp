// The small tree of a subsector that a polyobject overlaps, rebuilt as it is after every step the
// polyobject moves: a polygon of 4 to 32 sides in the middle of one room of a generated grid,
// cut into the room's own segs. The counter reports the segs of the tree.
#include <benchmark/benchmark.h>
#include <math.h>

#include "po_man.h"
#include "r_defs.h"
#include "r_state.h"
#include "../tests/support/renderfixture.h"

using namespace testsupport;

namespace
{

void BM_BuildPolyBSP(benchmark::State &state)
{
	static FRenderGrid level(4, 4, 192, 32);
	// The subsector with the most segs: the one a polyobject in a room is most likely to share.
	subsector_t *sub = &subsectors[0];
	for (int i = 1; i < numsubsectors; i++)
	{
		if (subsectors[i].numlines > sub->numlines) sub = &subsectors[i];
	}
	double cx = 0, cy = 0;
	for (DWORD i = 0; i < sub->numlines; i++)
	{
		cx += sub->firstline[i].v1->x;
		cy += sub->firstline[i].v1->y;
	}
	cx /= sub->numlines;
	cy /= sub->numlines;

	side_t *wall = nullptr;
	for (int i = 0; i < numsides && wall == nullptr; i++)
	{
		if (sides[i].linedef != nullptr) wall = &sides[i];
	}
	const int count = int(state.range(0));
	FPolyNode piece = {};
	piece.subsector = sub;
	piece.state = 1337;
	for (int i = 0; i < count; i++)
	{
		double a0 = 2 * M_PI * i / count, a1 = 2 * M_PI * (i + 1) / count, r = 16 * 65536.0;
		FPolySeg seg;
		seg.pointA.x = fixed_t(cx + r * cos(a0));
		seg.pointA.y = fixed_t(cy + r * sin(a0));
		seg.pointB.x = fixed_t(cx + r * cos(a1));
		seg.pointB.y = fixed_t(cy + r * sin(a1));
		seg.wall = wall;
		piece.segs.Push(seg);
	}
	sub->polys = &piece;
	for (auto _ : state)
	{
		if (sub->BSP != nullptr) sub->BSP->bDirty = true;
		sub->BuildPolyBSP();
		benchmark::DoNotOptimize(sub->BSP->Nodes.Size());
	}
	state.counters["segs"] = double(sub->BSP->Segs.Size());
	sub->polys = nullptr;
	delete sub->BSP;
	sub->BSP = nullptr;
}
BENCHMARK(BM_BuildPolyBSP)->Arg(4)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

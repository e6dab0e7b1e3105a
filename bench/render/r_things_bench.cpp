// Frames per second of a busy view: a long look across a grid of small rooms of uneven heights
// and slightly slanted walls (hundreds of walls and planes drawn) with 80 things spread through
// them, so every sprite is clipped against a crowd of walls; at 320 x 200 and 1920 x 1080, sprite
// columns drawn one at a time (argument 0) and four at a time (1). Counters: walls stored,
// planes and sprites drawn. The label is a digest of the picture: speed work must leave it as it
// was.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include "c_cvars.h"
#include "r_plane.h"
#include "r_segs.h"
#include "r_things.h"
#include "../tests/support/renderfixture.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

EXTERN_CVAR(Int, r_columnmethod);

namespace
{

// The planes of the last frame.
int CountVisPlanes()
{
	int count = 0;
	for (visplane_t *bucket : visplanes)
	{
		for (visplane_t *pl = bucket; pl != nullptr; pl = pl->next)
		{
			count++;
		}
	}
	return count;
}

void RenderBusyView(benchmark::State &state, int width, int height)
{
	r_columnmethod = int(state.range(0));
	// 64 x 64 rooms of 96 units with narrow corners: the view sees far (about 685 walls, 125
	// planes and 70 of the things at 320 x 200; 970 walls and 195 planes at 1920 x 1080).
	static FRenderGrid level(64, 64, 96, 8, 2);
	// Rows of ten from close by to far across the rooms.
	static FStandInThings things(FStandInThings::Rows(80, 64, 60, 45 + 18, 60, 100));
	uint64_t digest = RunBenchFrames(state, width, height, 64, 60, 90, ANG45 + ANGLE_1 * 18, true);
	state.counters["planes"] = double(CountVisPlanes());
	char label[32];
	snprintf(label, sizeof(label), "frame %016llx", (unsigned long long)digest);
	state.SetLabel(label);
}

void BM_BusyView320x200(benchmark::State &state)
{
	RenderBusyView(state, 320, 200);
}
BENCHMARK(BM_BusyView320x200)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BusyView1920x1080(benchmark::State &state)
{
	RenderBusyView(state, 1920, 1080);
}
BENCHMARK(BM_BusyView1920x1080)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

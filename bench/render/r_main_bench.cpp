// Frames per second of the renderer alone: a generated grid of rooms of different floor and
// ceiling heights, seen across from one corner, drawn at 320 x 200 and at 1920 x 1080 into an
// off-screen canvas on one core, and once more with 200 things in view, by either way of drawing
// their columns. The counters report the walls stored and the sprites projected per frame, the
// label the digest of the last frame.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include "actor.h"
#include "c_cvars.h"
#include "info.h"
#include "sprites.h"
#include "r_segs.h"
#include "r_things.h"
#include "../tests/support/renderfixture.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

EXTERN_CVAR(Int, r_columnmethod);

namespace
{

void RenderFrames(benchmark::State &state, int width, int height, bool withthings = false)
{
	r_columnmethod = withthings ? int(state.range(0)) : 1;
	static FRenderGrid level(24, 24, 192, 32);
	if (withthings)
	{
		// 200 things in rows of ten across the view, further away row by row.
		static FStandInThings things(FStandInThings::Rows(200, 100, 90, 45 + 3, 96, 40));
	}
	// The digest of the last frame's pixels, which speed work must leave as it is.
	uint64_t digest = RunBenchFrames(state, width, height, 100, 90, 60, ANG45 + ANGLE_1 * 3, withthings);
	char label[24];
	snprintf(label, sizeof(label), "%016llx", (unsigned long long)digest);
	state.SetLabel(label);
}

void BM_Frame320x200(benchmark::State &state)
{
	RenderFrames(state, 320, 200);
}
BENCHMARK(BM_Frame320x200)->Unit(benchmark::kMicrosecond);

void BM_Frame1920x1080(benchmark::State &state)
{
	RenderFrames(state, 1920, 1080);
}
BENCHMARK(BM_Frame1920x1080)->Unit(benchmark::kMicrosecond);

// The argument is r_columnmethod: 0 draws every sprite column alone, 1 the columns of the
// translucent ones four at a time.
void BM_Frame320x200Sprites(benchmark::State &state)
{
	RenderFrames(state, 320, 200, true);
}
BENCHMARK(BM_Frame320x200Sprites)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Frame1920x1080Sprites(benchmark::State &state)
{
	RenderFrames(state, 1920, 1080, true);
}
BENCHMARK(BM_Frame1920x1080Sprites)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

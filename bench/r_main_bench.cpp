// Frames per second of the renderer alone: a generated grid of rooms of different floor and
// ceiling heights, seen across from one corner, drawn at 320 x 200 and at 1920 x 1080 into an
// off-screen canvas on one core. The counters report the walls stored per frame.
#include <benchmark/benchmark.h>

#include "r_segs.h"
#include "../tests/support/renderfixture.h"

using namespace testsupport;

namespace
{

void RenderFrames(benchmark::State &state, int width, int height)
{
	static FRenderGrid level(24, 24, 192, 32);
	FTestCanvas canvas(width, height);
	FTestCamera cam;
	cam.x = 100;
	cam.y = 90;
	cam.z = 60;
	cam.angle = ANG45 + ANGLE_1 * 3;
	size_t walls = 0;
	for (auto _ : state)
	{
		RenderTestFrame(*canvas, cam);
		walls = size_t(ds_p - drawsegs);
	}
	state.counters["walls"] = double(walls);
	state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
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

}

BENCHMARK_MAIN();

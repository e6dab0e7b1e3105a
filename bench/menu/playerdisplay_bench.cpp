// Speed of the player preview's backdrop: one rendering of the 144 x 160 plasma with its two
// turning patterns, which the player set-up menu pays once every game tic while it is open.

#include <benchmark/benchmark.h>
#include "g_game.h"
#include "playermenu.h"
#include "tables.h"

static void BM_BackdropRender(benchmark::State &state)
{
	FBackdropTexture backdrop;
	for (auto _ : state)
	{
		backdrop.Render();
		benchmark::DoNotOptimize(backdrop.GetPixels()[0]);
	}
	state.SetItemsProcessed(state.iterations() * 144 * 160);
}
BENCHMARK(BM_BackdropRender);

// A read within the same tic renders nothing: the price of the renderer asking every frame.
static void BM_BackdropSameTicRead(benchmark::State &state)
{
	FBackdropTexture backdrop;
	gametic = 1;
	backdrop.GetPixels();
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(backdrop.GetColumn(71, nullptr));
	}
}
BENCHMARK(BM_BackdropSameTicRead);

BENCHMARK_MAIN();

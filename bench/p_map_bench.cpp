// Tics per second of moving 1,000 actors with the position checks, sliding along the walls they
// run into, in a generated grid of small rooms (dense walls) with the blockmap of a loaded level:
// once with the moves and slides called directly, once through the per-tic horizontal movement
// (steps, slides and friction).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "actor.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_blockmap.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_xymove.h"
#include "../tests/support/benchlevel.h"
#include "../tests/support/renderfixture.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] =
	"actor BenchMover { +SOLID +SHOOTABLE height 56 radius 16 mass 100 MaxStepHeight 24 }\n"
	"actor BenchSlider : BenchMover { +SLIDESONWALLS }\n";

void BM_Move1000Actors(benchmark::State &state)
{
	std::string source = __FILE__;
	static bool loaded = LoadBenchDefinitions(source.substr(0, source.rfind('/')) + "/../resources",
		BenchDefinitions, "BenchMover");
	if (!loaded)
	{
		state.SkipWithError("the definitions did not load");
		return;
	}
	R_InitTables();
	// 32 x 32 rooms of 96 units: a wall every 96 units each way.
	static FRenderGrid grid(32, 32, 96, 16);
	SetUpBenchBlockmap();

	FRandom::StaticClearRandom();
	const PClass *mover = PClass::FindClass("BenchMover");
	uint32_t seed = 1;
	auto next = [&seed] { seed = seed * 1103515245u + 12345u; return int((seed >> 16) & 0x7FFF); };
	std::vector<AActor *> actors;
	for (int i = 0; i < 1000; i++)
	{
		fixed_t x = (24 + next() % (32 * 96 - 48)) * FRACUNIT;
		fixed_t y = (24 + next() % (32 * 96 - 48)) * FRACUNIT;
		AActor *a = AActor::StaticSpawn(mover, x, y, 0, NO_REPLACE);
		a->velx = (next() % 17 - 8) * FRACUNIT;
		a->vely = (next() % 17 - 8) * FRACUNIT;
		actors.push_back(a);
	}
	for (auto _ : state)
	{
		for (AActor *a : actors)
		{
			if (!P_TryMove(a, a->X() + a->velx, a->Y() + a->vely, 0))
			{
				P_SlideMove(a, a->velx, a->vely, 1);
				if (a->velx == 0 || a->vely == 0)
				{
					a->velx = (next() % 17 - 8) * FRACUNIT;
					a->vely = (next() % 17 - 8) * FRACUNIT;
				}
			}
		}
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_Move1000Actors)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// One iteration is one tic of P_XYMovement for every actor; an actor that friction or a wall
// stopped gets a new push, so the moving share stays high.
void BM_XYMovement1000Actors(benchmark::State &state)
{
	std::string source = __FILE__;
	static bool loaded = LoadBenchDefinitions(source.substr(0, source.rfind('/')) + "/../resources",
		BenchDefinitions, "BenchSlider");
	if (!loaded)
	{
		state.SkipWithError("the definitions did not load");
		return;
	}
	R_InitTables();
	static FRenderGrid grid(32, 32, 96, 16);
	SetUpBenchBlockmap();

	FRandom::StaticClearRandom();
	const PClass *slider = PClass::FindClass("BenchSlider");
	uint32_t seed = 7;
	auto next = [&seed] { seed = seed * 1103515245u + 12345u; return int((seed >> 16) & 0x7FFF); };
	auto push = [&next](AActor *a) {
		a->velx = (next() % 33 - 16) * FRACUNIT;
		a->vely = (next() % 33 - 16) * FRACUNIT;
	};
	std::vector<AActor *> actors;
	for (int i = 0; i < 1000; i++)
	{
		fixed_t x = (24 + next() % (32 * 96 - 48)) * FRACUNIT;
		fixed_t y = (24 + next() % (32 * 96 - 48)) * FRACUNIT;
		AActor *a = AActor::StaticSpawn(slider, x, y, 0, NO_REPLACE);
		push(a);
		actors.push_back(a);
	}
	for (auto _ : state)
	{
		for (AActor *a : actors)
		{
			P_XYMovement(a, 0, 0);
			if (a->velx == 0 && a->vely == 0)
			{
				push(a);
			}
		}
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_XYMovement1000Actors)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}

BENCHMARK_MAIN();

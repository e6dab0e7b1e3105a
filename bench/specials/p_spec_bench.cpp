// Line activations per second: 1,000 monsters each touching a special line of a grid of rooms once
// a tic, as movement does when things cross lines. Most lines refuse monsters (the common case on
// a map made for players); every fourth one lets them through to a special that finds nothing to do.
#include <benchmark/benchmark.h>

#include <vector>

#include "actor.h"
#include "dthinker.h"
#include "p_spec.h"
#include "r_defs.h"
#include "r_state.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] = "actor BenchCrosser { +SOLID height 56 radius 16 mass 100 }\n";

void BM_LineActivation1000Actors(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchCrosser", 32, 32, 96, 16))
	{
		return;
	}
	for (int i = 0; i < numlines; i++)
	{
		lines[i].special = 80;
		lines[i].activation = (i & 3) == 0 ? SPAC_MCross : SPAC_Cross;
		lines[i].flags |= ML_REPEAT_SPECIAL;
	}
	// The script special has no script to start: it does nothing and stays.
	const PClass *crosser = PClass::FindClass("BenchCrosser");
	FBenchDice dice{ 7 };
	std::vector<AActor *> actors;
	for (int i = 0; i < 1000; i++)
	{
		fixed_t x = dice.Place(32 * 96, 24);
		fixed_t y = dice.Place(32 * 96, 24);
		actors.push_back(AActor::StaticSpawn(crosser, x, y, 0, NO_REPLACE));
	}
	int next = 0;
	for (auto _ : state)
	{
		for (AActor *a : actors)
		{
			benchmark::DoNotOptimize(P_ActivateLine(&lines[next], a, 0, SPAC_MCross));
			if (++next == numlines) next = 0;
		}
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	for (int i = 0; i < numlines; i++)
	{
		lines[i].special = 0;
	}
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_LineActivation1000Actors)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}

BENCHMARK_MAIN();

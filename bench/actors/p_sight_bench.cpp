// Sight checks per second: 200 watchers in a generated grid of rooms of different floor and
// ceiling heights, each checking sight to the others in turn, with the blockmap and nodes of a
// loaded level.
#include <benchmark/benchmark.h>

#include <vector>

#include "actor.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_sight.h"
#include "../tests/support/renderfixture.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] =
	"actor BenchWatcher { +ISMONSTER +SOLID height 56 radius 16 states {\n"
	" Spawn:\n  TROO A -1\n  stop\n }\n}\n";

void BM_CheckSight200Watchers(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchWatcher", 16, 16, 192, 32))
	{
		return;
	}

	FRandom::StaticClearRandom();
	FBenchSequence seq;
	std::vector<AActor *> watchers =
		SpreadBenchActors(PClass::FindClass("BenchWatcher"), 200, 16 * 192, 40, SPAWNZ_FLOOR, seq);
	size_t i = 0, seen = 0;
	for (auto _ : state)
	{
		AActor *a = watchers[i % watchers.size()];
		AActor *b = watchers[(i * 7 + 3) % watchers.size()];
		seen += P_CheckSight(a, b);
		i++;
	}
	benchmark::DoNotOptimize(seen);
	state.counters["checks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_CheckSight200Watchers);

}

BENCHMARK_MAIN();

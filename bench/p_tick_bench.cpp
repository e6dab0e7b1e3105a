// Tics per second of the play ticker alone: 500 monsters walking, falling and animating in a
// generated grid of rooms of different floor and ceiling heights, with the blockmap and nodes of
// a loaded level. The actor definitions are the engine's own plus one walking monster.
#include <benchmark/benchmark.h>

#include <string>

#include "actor.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_tick.h"
#include "../tests/support/renderfixture.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] =
	"actor BenchWalker { +ISMONSTER +COUNTKILL +SOLID height 56 radius 16 mass 100 states {\n"
	" Spawn:\n  TROO AB 4\n  TROO CD 3\n  loop\n }\n}\n";

void BM_PlayTicker500Monsters(benchmark::State &state)
{
	std::string source = __FILE__;
	static bool loaded = LoadBenchDefinitions(source.substr(0, source.rfind('/')) + "/../resources",
		BenchDefinitions, "BenchWalker");
	if (!loaded)
	{
		state.SkipWithError("the definitions did not load");
		return;
	}
	static FRenderGrid grid(16, 16, 192, 32);
	SetUpBenchBlockmap();

	FRandom::StaticClearRandom();
	level.gravity = 800.f;
	const PClass *walker = PClass::FindClass("BenchWalker");
	uint32_t seed = 1;
	auto next = [&seed] { seed = seed * 1103515245u + 12345u; return int((seed >> 16) & 0x7FFF); };
	for (int i = 0; i < 500; i++)
	{
		fixed_t x = (40 + next() % (16 * 192 - 80)) * FRACUNIT;
		fixed_t y = (40 + next() % (16 * 192 - 80)) * FRACUNIT;
		AActor *a = AActor::StaticSpawn(walker, x, y, (next() % 32) * FRACUNIT, NO_REPLACE);
		a->velx = (next() % 9 - 4) * FRACUNIT / 4;
		a->vely = (next() % 9 - 4) * FRACUNIT / 4;
	}
	for (auto _ : state)
	{
		P_Ticker();
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_PlayTicker500Monsters)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

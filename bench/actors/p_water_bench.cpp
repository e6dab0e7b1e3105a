// Tics per second of the per-actor water work for 1,000 actors standing in a grid of small rooms
// whose floors alternate between water and stone: the floor clip from the terrains of every floor
// an actor touches, then the water level. Both run for every actor that lands or moves.
#include <benchmark/benchmark.h>

#include <vector>

#include "actor.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_terrain.h"
#include "r_defs.h"
#include "r_state.h"
#include "../tests/support/benchlevel.h"
#include "../tests/support/renderfixture.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] = "actor BenchWader { +SOLID height 56 radius 16 mass 100 }\n";

void BM_WaterWork1000Actors(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchWader", 32, 32, 96, 16))
	{
		return;
	}

	P_ClearTerrainTypes(1);
	FTerrainDef water = Terrains[0];
	water.Name = "BenchWater";
	water.footClip = 10 * FRACUNIT;
	water.liquid = true;
	int waternum = int(Terrains.Push(water));
	for (int i = 0; i < numsectors; i++)
	{
		sectors[i].terrainnum[sector_t::floor] = (i & 1) ? waternum : -1;
	}

	FRandom::StaticClearRandom();
	const PClass *wader = PClass::FindClass("BenchWader");
	FBenchDice dice{ 1 };
	std::vector<AActor *> actors;
	for (int i = 0; i < 1000; i++)
	{
		fixed_t x = dice.Place(32 * 96, 24);
		fixed_t y = dice.Place(32 * 96, 24);
		actors.push_back(AActor::StaticSpawn(wader, x, y, 0, NO_REPLACE));
	}
	for (auto _ : state)
	{
		for (AActor *a : actors)
		{
			a->AdjustFloorClip();
			a->UpdateWaterLevel(a->Z(), true);
		}
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	DThinker::DestroyAllThinkers();
	P_ClearTerrainTypes(1);
}
BENCHMARK(BM_WaterWork1000Actors)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}

BENCHMARK_MAIN();

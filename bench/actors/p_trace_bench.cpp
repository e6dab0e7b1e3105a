// Traces per second in a generated grid of small rooms (dense walls, steps and ceilings that differ
// from room to room) holding 1,000 shootable actors: bare traces that stop at the first actor or
// surface, the autoaim search and actor picking over 2,048 units.
#include <benchmark/benchmark.h>

#include <vector>

#include "actor.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_blockmap.h"
#include "p_hitscan.h"
#include "p_maputl.h"
#include "p_trace.h"
#include "r_state.h"
#include "../tests/support/benchlevel.h"
#include "../tests/support/renderfixture.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] =
	"actor BenchTarget { +SOLID +SHOOTABLE height 56 radius 16 }\n";

// The level and its actors, made once for every benchmark of the run.
struct TraceWorld
{
	std::vector<AActor *> actors;
	bool ok = false;

	TraceWorld()
	{
		// 32 x 32 rooms of 96 units.
		if (!SetUpBenchLevel(BenchDefinitions, "BenchTarget", 32, 32, 96, 16))
		{
			return;
		}
		FRandom::StaticClearRandom();
		const PClass *cls = PClass::FindClass("BenchTarget");
		for (int i = 0; i < 1000; i++)
		{
			fixed_t x = dice.Place(32 * 96, 24);
			fixed_t y = dice.Place(32 * 96, 24);
			AActor *a = AActor::StaticSpawn(cls, x, y, 0, NO_REPLACE);
			a->z = a->Sector->floorplane.ZatPoint(a->X(), a->Y());
			a->angle = angle_t(dice()) << 17;
			actors.push_back(a);
		}
		ok = true;
	}

	FBenchDice dice{ 1 };
};

TraceWorld &World()
{
	static TraceWorld world;
	return world;
}

// Runs one search per iteration from the actors in turn along pseudo-random angles and counts the
// rate under name; a search gives what it found (a hit or an actor), counted so it is not optimised
// away.
template<class Search>
void RunSearches(benchmark::State &state, const char *name, Search search)
{
	TraceWorld &w = World();
	if (!w.ok)
	{
		state.SkipWithError("the definitions did not load");
		return;
	}
	size_t i = 0;
	int found = 0;
	for (auto _ : state)
	{
		found += search(w.actors[i++ % w.actors.size()], angle_t(w.dice()) << 17) ? 1 : 0;
	}
	benchmark::DoNotOptimize(found);
	state.counters[name] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Trace(benchmark::State &state)
{
	RunSearches(state, "traces/s", [](AActor *from, angle_t angle) {
		int pitch = (World().dice() - 16384) << 12;	// about 22 degrees either way
		fixed_t vx = FixedMul(finecosine[angle_t(pitch) >> ANGLETOFINESHIFT], finecosine[angle >> ANGLETOFINESHIFT]);
		fixed_t vy = FixedMul(finecosine[angle_t(pitch) >> ANGLETOFINESHIFT], finesine[angle >> ANGLETOFINESHIFT]);
		fixed_t vz = -finesine[angle_t(pitch) >> ANGLETOFINESHIFT];
		FTraceResults res;
		return Trace(from->X(), from->Y(), from->Z() + 32 * FRACUNIT, from->Sector, vx, vy, vz, 2048 * FRACUNIT,
			MF_SHOOTABLE, ML_BLOCKEVERYTHING, from, res);
	});
}
BENCHMARK(BM_Trace)->Unit(benchmark::kMicrosecond)->Iterations(100000);

void BM_AimLineAttack(benchmark::State &state)
{
	RunSearches(state, "aims/s", [](AActor *from, angle_t angle) {
		AActor *target = nullptr;
		P_AimLineAttack(from, angle, 2048 * FRACUNIT, &target);
		return target;
	});
}
BENCHMARK(BM_AimLineAttack)->Unit(benchmark::kMicrosecond)->Iterations(100000);

void BM_LinePickActor(benchmark::State &state)
{
	RunSearches(state, "traces/s", [](AActor *from, angle_t angle) {
		return P_LinePickActor(from, angle, 2048 * FRACUNIT, 0, MF_SHOOTABLE, ML_BLOCKEVERYTHING);
	});
}
BENCHMARK(BM_LinePickActor)->Unit(benchmark::kMicrosecond)->Iterations(100000);

}

BENCHMARK_MAIN();

// Tics per second of the play ticker with the world in motion: 500 movers (a perpetual platform
// in every room's floor, a crusher cycling in most rooms' ceilings) and 500 light effects (glows,
// strobes, flickers and fire flickers) in a generated grid of 256 rooms with the blockmap and
// nodes of a loaded level.
#include <benchmark/benchmark.h>

#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_lights.h"
#include "p_movers.h"
#include "p_tick.h"
#include "r_interpolate.h"
#include "r_state.h"
#include "../tests/support/renderfixture.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] = "actor BenchMarker { height 8 radius 8 }\n";

// A platform going between its floor and 32 units below, waiting 5 tics at either end.
void StartPlatform(sector_t *sec, int phase)
{
	DPlat *plat = new DPlat(sec);
	plat->m_Type = DPlat::PlatPerpetual;
	plat->m_Speed = FRACUNIT;
	plat->m_HighDist = sec->floorplane.d;
	plat->m_LowDist = sec->floorplane.d + 32 * FRACUNIT;
	plat->m_WaitTics = 5;
	plat->m_PlatStatus = phase & 1 ? DPlat::PlatLowering : DPlat::PlatWaiting;
	plat->m_WaitLeft = 1 + phase % 5;
}

// A crusher going 48 units down and back up, faster down than up.
void StartCrusher(sector_t *sec)
{
	DCeiling *ceiling = new DCeiling(sec, 2 * FRACUNIT, FRACUNIT, 2);
	ceiling->m_Type = DCeiling::CeilCrushAndRaise;
	ceiling->m_TopDist = sec->ceilingplane.d;
	ceiling->m_BottomDist = sec->ceilingplane.d - 48 * FRACUNIT;
	ceiling->m_Direction = -1;
	ceiling->m_Crush = 10;
}

void StartLight(sector_t *sec, int kind)
{
	switch (kind % 4)
	{
	case 0: new DGlow2(sec, 80, 220, 20 + kind % 17, false); break;
	case 1: new DStrobe(sec, 240, 40, 5, 15); break;
	case 2: new DFlicker(sec, 200, 90); break;
	default: new DFireFlicker(sec, 200, 120); break;
	}
}

void BM_PlayTicker500Movers500Lights(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchMarker", 16, 16, 192, 32))
	{
		return;
	}
	FRandom::StaticClearRandom();
	int movers = 0, lights = 0;
	for (int i = 0; i < numsectors && movers < 500; i++)
	{
		StartPlatform(&sectors[i], i);
		movers++;
		if (movers < 500)
		{
			StartCrusher(&sectors[i]);
			movers++;
		}
	}
	for (int i = 0; lights < 500; i = (i + 1) % numsectors)
	{
		StartLight(&sectors[i], lights++);
	}
	for (auto _ : state)
	{
		P_Ticker();
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	state.counters["movers"] = movers;
	DThinker::DestroyAllThinkers();
	interpolator.ClearInterpolations();
}
BENCHMARK(BM_PlayTicker500Movers500Lights)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

// Recalculations of 3D floors per second: what every move of a control sector's plane and every
// drawn frame of a moving one costs. 64 sectors of a generated grid of rooms hold four layers
// each (two solid slabs and two liquids reaching into them, so that every recalculation splits
// the liquids again), made from 256 other rooms of the grid as control sectors.
#include <benchmark/benchmark.h>

#include "p_3dfloors.h"
#include "r_defs.h"
#include "r_state.h"
#include "../tests/support/renderfixture.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] = "actor BenchMarker { height 8 radius 8 }\n";

void SetHeights(sector_t &sec, int floor, int ceiling)
{
	sec.floorplane.set(0, 0, FRACUNIT, -floor * FRACUNIT);
	sec.ceilingplane.set(0, 0, -FRACUNIT, ceiling * FRACUNIT);
}

// Gives the first 64 sectors their layers, once.
bool SetUpLayers(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchMarker", 20, 20, 96, 16))
	{
		return false;
	}
	static bool made = false;
	if (!made)
	{
		made = true;
		// The generated grid carries no sector extensions: the 3D floors live in these.
		static extsector_t *extensions = new extsector_t[numsectors];
		for (int i = 0; i < numsectors; i++)
		{
			sectors[i].e = &extensions[i];
		}
		const int kinds[4][3] = {
			{ 0, 100, F3D_Exists | F3D_Swimmable | F3D_RenderPlanes | F3D_RenderSides | F3D_Translucent },
			{ 20, 30, F3D_Exists | F3D_Solid | F3D_RenderPlanes | F3D_RenderSides },
			{ 50, 70, F3D_Exists | F3D_Solid | F3D_RenderPlanes | F3D_RenderSides | F3D_DoubleShadow },
			{ 60, 90, F3D_Exists | F3D_Swimmable | F3D_RenderPlanes | F3D_BothPlanes },
		};
		for (int t = 0; t < 64; t++)
		{
			for (int k = 0; k < 4; k++)
			{
				sector_t &model = sectors[64 + t * 4 + k];
				SetHeights(model, kinds[k][0], kinds[k][1]);
				P_Add3DFloor(&sectors[t], &model, nullptr, kinds[k][2], 160);
			}
		}
	}
	return true;
}

void BM_Recalculate64SectorsOf4Layers(benchmark::State &state)
{
	if (!SetUpLayers(state))
	{
		return;
	}
	if (sectors[0].e->XFloor.ffloors.Size() < 5)
	{
		state.SkipWithError("the layers were not made");
		return;
	}
	for (auto _ : state)
	{
		for (int t = 0; t < 64; t++)
		{
			P_Recalculate3DFloors(&sectors[t]);
		}
		benchmark::DoNotOptimize(sectors[0].e->XFloor.lightlist.Size());
	}
	state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Recalculate64SectorsOf4Layers);

}

BENCHMARK_MAIN();

// Tics per second of moving 1,000 actors with the position checks, sliding along the walls they
// run into (or turning where they are stuck), in a generated grid of small rooms (dense walls)
// with the blockmap of a loaded level: once with the moves and slides called directly, once in
// rooms twice as wide, once through the per-tic horizontal movement (steps, slides and
// friction); and the direct moves again with a walkable middle texture in every opening. The label
// is a digest of where the actors end: speed work must leave it as it was.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <vector>

#include "actor.h"
#include "dthinker.h"
#include "m_random.h"
#include "p_blockmap.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_state.h"
#include "textures.h"
#include "../tests/support/benchlevel.h"
#include "../tests/support/renderfixture.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] =
	"actor BenchMover { +SOLID +SHOOTABLE height 56 radius 16 mass 100 MaxStepHeight 24 }\n"
	"actor BenchSlider : BenchMover { +SLIDESONWALLS }\n";

// Loads the definitions, builds the room grid and spawns 1,000 actors of the class at repeatable
// places with speeds of up to maxspeed units a tic. Each stands on the floor of a place where it
// fits: a place that overlaps a wall, the corner between four rooms or an actor spawned earlier
// is drawn again, so every actor starts free to move. False (the benchmark skipped) when the
// definitions did not load.
// The level of most of these benchmarks: 32 x 32 rooms of 96 units, a wall every 96 units each
// way; and the ticker benchmarks' level, 16 x 16 rooms of 192.
struct FGrid
{
	int rooms, size, chamfer;
};
const FGrid DenseRooms = { 32, 96, 16 };
const FGrid WideRooms = { 16, 192, 32 };

bool SpawnMovers(benchmark::State &state, const char *cls, FBenchDice &dice, int maxspeed,
	std::vector<AActor *> &actors, const FGrid &grid = DenseRooms)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchSlider", grid.rooms, grid.rooms, grid.size, grid.chamfer))
	{
		return false;
	}

	FRandom::StaticClearRandom();
	const PClass *type = PClass::FindClass(cls);
	for (int i = 0; i < 1000; i++)
	{
		AActor *a = nullptr;
		while (a == nullptr)
		{
			fixed_t x = dice.Place(grid.rooms * grid.size, 24);
			fixed_t y = dice.Place(grid.rooms * grid.size, 24);
			a = AActor::StaticSpawn(type, x, y, SPAWNZ_FLOOR, NO_REPLACE);
			if (!P_TestMobjLocation(a))
			{
				a->Destroy();
				a = nullptr;
			}
		}
		a->velx = dice.Speed(maxspeed);
		a->vely = dice.Speed(maxspeed);
		actors.push_back(a);
	}
	return true;
}

// A refused move slides along the wall. An actor that the slide left with a speed along one axis
// only, or did not move at all (wedged between actors or in a corner, it would grind there every
// tic from then on), gets a new push, as a monster picks a new direction.
void SlideOrTurn(AActor *a, FBenchDice &dice)
{
	fixed_t x = a->X(), y = a->Y();
	P_SlideMove(a, a->velx, a->vely, 1);
	if (a->velx == 0 || a->vely == 0 || (a->X() == x && a->Y() == y))
	{
		a->velx = dice.Speed(8);
		a->vely = dice.Speed(8);
	}
}

void Move1000Actors(benchmark::State &state, const FGrid &grid)
{
	FBenchDice dice{ 1 };
	std::vector<AActor *> actors;
	if (!SpawnMovers(state, "BenchMover", dice, 8, actors, grid))
	{
		return;
	}
	for (auto _ : state)
	{
		for (AActor *a : actors)
		{
			if (!P_TryMove(a, a->X() + a->velx, a->Y() + a->vely, 0))
			{
				SlideOrTurn(a, dice);
			}
		}
	}
	ReportBenchTics(state, actors);
	DThinker::DestroyAllThinkers();
}
void BM_Move1000Actors(benchmark::State &state)
{
	Move1000Actors(state, DenseRooms);
}
BENCHMARK(BM_Move1000Actors)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// The same moves where walls are as far apart as in most levels.
void BM_Move1000ActorsInWideRooms(benchmark::State &state)
{
	Move1000Actors(state, WideRooms);
}
BENCHMARK(BM_Move1000ActorsInWideRooms)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// One iteration is one tic of P_XYMovement for every actor; an actor that friction or a wall
// stopped gets a new push, so the moving share stays high.
void BM_XYMovement1000Actors(benchmark::State &state)
{
	FBenchDice dice{ 7 };
	std::vector<AActor *> actors;
	if (!SpawnMovers(state, "BenchSlider", dice, 16, actors))
	{
		return;
	}
	for (auto _ : state)
	{
		for (AActor *a : actors)
		{
			P_XYMovement(a, 0, 0);
			if (a->velx == 0 && a->vely == 0)
			{
				a->velx = dice.Speed(16);
				a->vely = dice.Speed(16);
			}
		}
	}
	ReportBenchTics(state, actors);
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_XYMovement1000Actors)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// The moves of the first benchmark where every opening between rooms holds a walkable middle
// texture 8 units above the higher floor, so every line opening also places a bridge.
void BM_Move1000ActorsOverBridges(benchmark::State &state)
{
	FBenchDice dice{ 1 };
	std::vector<AActor *> actors;
	if (!SpawnMovers(state, "BenchMover", dice, 8, actors))
	{
		return;
	}
	FTextureID step = TexMan.CheckForTexture("GSTEP", TEXUSE_Wall);
	for (int i = 0; i < numlines; i++)
	{
		line_t &ld = lines[i];
		if (ld.sidedef[1] != nullptr)
		{
			ld.sidedef[0]->SetTexture(side_t::mid, step);
			ld.sidedef[0]->SetTextureYOffset(side_t::mid, -24 * FRACUNIT);
			ld.flags |= ML_3DMIDTEX | ML_DONTPEGBOTTOM;
		}
	}
	for (auto _ : state)
	{
		for (AActor *a : actors)
		{
			if (P_TryMove(a, a->X() + a->velx, a->Y() + a->vely, 0))
			{
				a->SetZ(a->floorz);
			}
			else
			{
				SlideOrTurn(a, dice);
			}
		}
	}
	ReportBenchTics(state, actors);
	for (int i = 0; i < numlines; i++)
	{
		line_t &ld = lines[i];
		if (ld.sidedef[1] != nullptr)
		{
			ld.sidedef[0]->SetTexture(side_t::mid, FNullTextureID());
			ld.sidedef[0]->SetTextureYOffset(side_t::mid, 0);
			ld.flags &= ~(ML_3DMIDTEX | ML_DONTPEGBOTTOM);
		}
	}
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_Move1000ActorsOverBridges)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}

BENCHMARK_MAIN();

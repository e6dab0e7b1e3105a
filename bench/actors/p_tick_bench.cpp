// Tics per second of the play ticker alone: 500 monsters walking, falling and animating in a
// generated grid of rooms of different floor and ceiling heights, with the blockmap and nodes of
// a loaded level; and the same crowd chasing a player body through the rooms. The actor
// definitions are the engine's own plus one walking and one chasing monster.
#include <benchmark/benchmark.h>

#include "actor.h"
#include "dthinker.h"
#include "d_player.h"
#include "gamestat.h"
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
	" Spawn:\n  TROO AB 4\n  TROO CD 3\n  loop\n }\n}\n"
	"actor BenchChaser { +ISMONSTER +COUNTKILL +SOLID +SHOOTABLE health 60 height 56 radius 16 mass 100\n"
	" speed 8 states {\n"
	" Spawn:\n  TROO A 10 A_Look\n  loop\n"
	" See:\n  TROO AABBCCDD 3 A_Chase\n  loop\n"
	" }\n}\n"
	"actor BenchBody : PlayerPawn { }\n";

void BM_PlayTicker500Monsters(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchWalker", 16, 16, 192, 32))
	{
		return;
	}

	FRandom::StaticClearRandom();
	level.gravity = 800.f;
	const PClass *walker = PClass::FindClass("BenchWalker");
	FBenchDice dice{ 1 };
	for (int i = 0; i < 500; i++)
	{
		fixed_t x = dice.Place(16 * 192, 40);
		fixed_t y = dice.Place(16 * 192, 40);
		AActor *a = AActor::StaticSpawn(walker, x, y, (dice() % 32) * FRACUNIT, NO_REPLACE);
		a->velx = (dice() % 9 - 4) * FRACUNIT / 4;
		a->vely = (dice() % 9 - 4) * FRACUNIT / 4;
	}
	for (auto _ : state)
	{
		P_Ticker();
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_PlayTicker500Monsters)->Unit(benchmark::kMicrosecond);

// The monsters start in their See states with a player body in the middle of the map as their
// target, so every tic runs their chase: facing, walking steps with direction choices, and the
// melee and missile range tests (these monsters have no attack states).
void BM_PlayTicker500Chasers(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchChaser", 16, 16, 192, 32))
	{
		return;
	}

	FRandom::StaticClearRandom();
	level.gravity = 800.f;
	AActor *body = AActor::StaticSpawn(PClass::FindClass("BenchBody"), 8 * 192 * FRACUNIT + 96 * FRACUNIT,
		8 * 192 * FRACUNIT + 96 * FRACUNIT, 0, NO_REPLACE);
	players[0].mo = static_cast<APlayerPawn *>(body);
	players[0].health = body->health;
	playeringame[0] = true;
	const PClass *chaser = PClass::FindClass("BenchChaser");
	FBenchDice dice{ 1 };
	for (int i = 0; i < 500; i++)
	{
		fixed_t x = dice.Place(16 * 192, 40);
		fixed_t y = dice.Place(16 * 192, 40);
		AActor *a = AActor::StaticSpawn(chaser, x, y, 0, NO_REPLACE);
		a->target = body;
		a->SetState(a->SeeState);
	}
	for (auto _ : state)
	{
		P_Ticker();
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	players[0].mo = nullptr;
	playeringame[0] = false;
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_PlayTicker500Chasers)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

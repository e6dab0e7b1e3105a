// Tics per second of the play ticker alone: 500 monsters walking, falling and animating in a
// generated grid of rooms of different floor and ceiling heights, with the blockmap and nodes of
// a loaded level; the same crowd chasing a player body through the rooms; and a level shaped like
// a big real one, where a third of the actors stand still for good. The actor definitions are the
// engine's own plus one walking and one chasing monster.
#include <benchmark/benchmark.h>

#include "actor.h"
#include "dthinker.h"
#include "d_player.h"
#include "gamestat.h"
#include "g_level.h"
#include "m_random.h"
#include "p_tick.h"
#include <vector>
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
	" Death:\n  TROO N -1\n  stop\n"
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

// A level shaped like a big real one: 40 x 38 rooms of 256 units (about 9,700 lines and 2,000
// sectors) holding 500 actors. A third never change state: items, decorations, dead-body
// decorations and monster corpses. 130 monsters chase a player body in the middle and 200 stand
// watching for it. The label is a digest of where the actors end: speed work must leave it as it
// was, so the run has a fixed length.
void BM_PlayTickerBigLevel(benchmark::State &state)
{
	const int columns = 40, rows = 38, cell = 256;
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchChaser", columns, rows, cell, 48))
	{
		return;
	}

	FRandom::StaticClearRandom();
	level.gravity = 800.f;
	level.time = level.maptime = 0;
	// A game's five skills, so that actors ask for skill properties as in play.
	AllSkills.Clear();
	for (int i = 0; i < 5; i++)
	{
		AllSkills.Push(FSkillInfo());
	}
	AActor *body = AActor::StaticSpawn(PClass::FindClass("BenchBody"), columns / 2 * cell * FRACUNIT + cell / 2 * FRACUNIT,
		rows / 2 * cell * FRACUNIT + cell / 2 * FRACUNIT, 0, NO_REPLACE);
	players[0].mo = static_cast<APlayerPawn *>(body);
	players[0].health = body->health;
	playeringame[0] = true;

	static const char *const still[] = { "Clip", "Shell", "Stimpack", "Medikit", "Column", "TechPillar",
		"ShortRedColumn", "DeadShotgunGuy", "DeadTolmImp", "DeadDemon" };
	const PClass *chaser = PClass::FindClass("BenchChaser");
	FBenchDice dice{ 1 };
	std::vector<AActor *> actors;
	for (int i = 0; i < 500; i++)
	{
		fixed_t x = dice.Place(columns * cell, 40);
		fixed_t y = dice.Place(rows * cell, 40);
		const PClass *cls = i < 145 ? PClass::FindClass(still[i % 10]) : chaser;
		AActor *a = AActor::StaticSpawn(cls != nullptr ? cls : chaser, x, y, 0, NO_REPLACE);
		if (i >= 145 && i < 170)
		{
			// A corpse: the monster's last state, out of the way of the living.
			a->SetState(a->FindState(NAME_Death));
			a->flags &= ~(MF_SOLID | MF_SHOOTABLE);
			a->flags |= MF_CORPSE;
		}
		else if (i >= 170 && i < 300)
		{
			a->target = body;
			a->SetState(a->SeeState);
		}
		actors.push_back(a);
	}
	for (auto _ : state)
	{
		P_Ticker();
	}
	ReportBenchTics(state, actors);
	AllSkills.Clear();
	players[0].mo = nullptr;
	playeringame[0] = false;
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_PlayTickerBigLevel)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}

BENCHMARK_MAIN();

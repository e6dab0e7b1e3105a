// Tics per second of the first game's monsters fighting: 300 of them, of ten kinds, chasing an
// unhurtable player body through a generated grid of rooms with their real attacks (hitscans,
// missiles, the revenant's homing missiles, the fatso's volleys, bites); and the cost of one pain
// elemental's skull when 1000 actors stand on the map and the skull limit counts them.
#include <benchmark/benchmark.h>

#include "a_tolmmonsters.h"
#include "actor.h"
#include "compatibility.h"
#include "gamedef.h"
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

const char BenchDefinitions[] = "actor BenchBody : PlayerPawn { +NODAMAGE }\n";

void BM_TolmMonstersFight(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchBody", 16, 16, 192, 32))
	{
		return;
	}
	FRandom::StaticClearRandom();
	level.gravity = 800.f;
	level.time = level.maptime = 0;
	AllSkills.Clear();
	AllSkills.Push(FSkillInfo());
	AActor *body = AActor::StaticSpawn(PClass::FindClass("BenchBody"), 8 * 192 * FRACUNIT + 96 * FRACUNIT,
		8 * 192 * FRACUNIT + 96 * FRACUNIT, 0, NO_REPLACE);
	players[0].mo = static_cast<APlayerPawn *>(body);
	players[0].health = body->health;
	playeringame[0] = true;
	static const char *const kinds[] = { "RodoveZuz", "ShotgunGuy", "ChaingunGuy", "TolmImp", "Demon", "Cacodemon",
		"HellKnight", "Revenant", "Fatso", "Arachnotron" };
	FBenchDice dice{ 1 };
	for (int i = 0; i < 300; i++)
	{
		fixed_t x = dice.Place(16 * 192, 40);
		fixed_t y = dice.Place(16 * 192, 40);
		AActor *a = AActor::StaticSpawn(PClass::FindClass(kinds[i % 10]), x, y, 0, NO_REPLACE);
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
BENCHMARK(BM_TolmMonstersFight)->Unit(benchmark::kMicrosecond);

// One skull from a pain elemental with 1000 lost souls already on the map: with the limit
// setting the count stops at 21; without it (limit -1 counts for ever) every actor is visited.
void BM_PainElementalSkull(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchBody", 16, 16, 192, 32))
	{
		return;
	}
	FRandom::StaticClearRandom();
	i_compatflags = state.range(0) != 0 ? COMPATF_LIMITPAIN : 0;
	const PClass *soul = PClass::FindClass("LostSoul");
	FBenchDice dice{ 7 };
	for (int i = 0; i < 1000; i++)
	{
		AActor *a = AActor::StaticSpawn(soul, dice.Place(16 * 192, 40), dice.Place(16 * 192, 40), 0, NO_REPLACE);
		a->flags &= ~MF_SOLID;
	}
	AActor *pe = AActor::StaticSpawn(PClass::FindClass("PainElemental"), 96 * FRACUNIT, 96 * FRACUNIT, 0, NO_REPLACE);
	for (auto _ : state)
	{
		A_PainShootSkull(pe, 0, soul, 1, -1);
		state.PauseTiming();
		// Keep the crowd at 1000: the new skull goes again.
		TThinkerIterator<AActor> it(soul);
		AActor *mo, *last = nullptr;
		int n = 0;
		while ((mo = it.Next()) != nullptr)
		{
			last = mo;
			++n;
		}
		if (n > 1000 && last != nullptr) last->Destroy();
		state.ResumeTiming();
	}
	i_compatflags = 0;
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_PainElementalSkull)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

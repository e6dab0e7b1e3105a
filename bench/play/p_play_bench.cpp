// Tics per second of a scripted fight through the play ticker: a player body in the middle of a
// generated grid of rooms turning towards the nearest monster and firing a hitscan gun, against a
// crowd of biting and missile-spitting monsters that chase it, fight, feel pain and die. Each
// iteration is one whole fight of FightTics tics from the same start, so every run ticks the same
// world; the player cannot die (its health is topped up), so the fight lasts the whole time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_state.h"
#include "tables.h"
#include "../tests/support/benchlevel.h"
#include "../tests/support/fightscene.h"
#include "../tests/support/renderfixture.h"

using namespace testsupport;

namespace
{

const int FightTics = 350;
const int GridSize = 8, CellSize = 256;

void BM_ScriptedFight(benchmark::State &state)
{
	const int crowd = int(state.range(0));
	static bool loaded = LoadBenchDefinitions(BenchResourcesFolder(), FightActors,
		"Biter", FightNatives);
	if (!loaded)
	{
		state.SkipWithError("the definitions did not load");
		return;
	}
	R_InitTables();
	static FRenderGrid grid(GridSize, GridSize, CellSize, 48);
	// The line boxes the loader computes, which traces and attacks test lines against.
	for (int i = 0; i < numlines; i++)
	{
		P_AdjustLine(&lines[i]);
	}
	SetUpBenchBlockmap();
	AllSkills.Clear();
	AllSkills.Push(FSkillInfo());
	level.gravity = 800.f;
	gamestate = GS_LEVEL;
	const fixed_t middle = (GridSize * CellSize / 2 + CellSize / 2) * FRACUNIT;

	int64_t kills = 0, shots = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		DThinker::DestroyAllThinkers();
		FRandom::StaticClearRandom();
		level.time = level.maptime = level.totaltime = 0;
		Log = FightLog();
		player_t *p = &players[0];
		*p = player_t();
		playeringame[0] = true;
		AActor *body = AActor::StaticSpawn(PClass::FindClass("FightPlayer"), middle, middle, SPAWNZ_FLOOR, NO_REPLACE);
		body->player = p;
		p->mo = static_cast<APlayerPawn *>(body);
		p->camera = body;
		p->health = body->health;
		p->viewHeight = p->mo->ViewHeight;
		p->crouchFactor = FRACUNIT;
		p->playerState = PST_LIVE;
		ArmFighter(p);
		FBenchSequence seq;
		std::vector<AActor *> foes;
		for (int i = 0; i < crowd; i++)
		{
			const PClass *cls = PClass::FindClass(i % 3 == 2 ? "Spitter" : "Biter");
			fixed_t x = (48 + seq.Next() % (GridSize * CellSize - 96)) * FRACUNIT;
			fixed_t y = (48 + seq.Next() % (GridSize * CellSize - 96)) * FRACUNIT;
			AActor *m = AActor::StaticSpawn(cls, x, y, SPAWNZ_FLOOR, NO_REPLACE);
			m->target = body;
			m->SetState(m->SeeState);
			foes.push_back(m);
		}
		state.ResumeTiming();

		for (int t = 0; t < FightTics; t++)
		{
			SteerFighter(p, foes, true);
			P_Ticker();
			p->health = body->health = 100;
		}

		state.PauseTiming();
		for (AActor *m : foes) kills += m->health <= 0;
		shots += Log.shots;
		state.ResumeTiming();
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()) * FightTics, benchmark::Counter::kIsRate);
	state.counters["kills/fight"] = double(kills) / double(state.iterations());
	state.counters["shots/fight"] = double(shots) / double(state.iterations());
	players[0] = player_t();
	playeringame[0] = false;
	DThinker::DestroyAllThinkers();
	AllSkills.Clear();
}
BENCHMARK(BM_ScriptedFight)->Arg(12)->Arg(60)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();

// Player tics per second: eight player bodies walking, strafing and turning from tic commands
// through the player's own step (think, movement, view height) and the body's move, in a
// generated grid of rooms of different floor and ceiling heights.
#include <benchmark/benchmark.h>

#include <string>

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_user.h"
#include "../tests/support/renderfixture.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] =
	"actor BenchPlayer : PlayerPawn { states {\n Spawn:\n  PLAY A -1\n  stop\n }\n}\n";

void BM_PlayerTic8Players(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchPlayer", 16, 16, 192, 32))
	{
		return;
	}

	FRandom::StaticClearRandom();
	level.gravity = 800.f;
	level.aircontrol = 1 << 8;
	gamestate = GS_LEVEL;
	const PClass *cls = PClass::FindClass("BenchPlayer");
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		AActor *body = AActor::StaticSpawn(cls, (400 + 300 * i) * FRACUNIT, 1500 * FRACUNIT, 0, NO_REPLACE);
		body->reactiontime = 0;
		players[i].mo = static_cast<APlayerPawn *>(body);
		body->player = &players[i];
		players[i].camera = body;
		players[i].crouchFactor = FRACUNIT;
		players[i].viewHeight = players[i].mo->ViewHeight;
	}
	int tic = 0;
	for (auto _ : state)
	{
		for (int i = 0; i < MAXPLAYERS; ++i)
		{
			player_t &p = players[i];
			// Walk, run, strafe and turn in turns of 35 tics, each player out of step.
			int phase = ((tic + 9 * i) / 35) & 3;
			p.cmd = {};
			p.cmd.ucmd.forwardmove = int16_t(phase == 1 ? 50 * 256 : 25 * 256);
			p.cmd.ucmd.sidemove = int16_t(phase == 2 ? 24 * 256 : 0);
			p.cmd.ucmd.yaw = int16_t(phase == 3 ? 700 : 0);
			P_PlayerThink(&p);
			p.mo->Tick();
		}
		++tic;
		++level.time;
	}
	state.counters["player tics/s"] = benchmark::Counter(double(state.iterations()) * MAXPLAYERS,
		benchmark::Counter::kIsRate);
	for (player_t &p : players)
	{
		p = player_t();
	}
	DThinker::DestroyAllThinkers();
	gamestate = GS_STARTUP;
}
BENCHMARK(BM_PlayerTic8Players)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

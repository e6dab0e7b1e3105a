// A timed demo without drawing: a demo of a player walking and turning among 200 chasing monsters
// in a generated grid of rooms, recorded through the game ticker and then played back through it
// as fast as it goes. Each benchmark iteration is one game tic of playback, the demo's commands
// read and the play simulation run; in a timed demo with nothing drawn one frame is one tic, so
// the tics per second are also its frames per second.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string>
#include <unistd.h>

#include "actor.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_level.h"
#include "m_random.h"
#include "p_tick.h"
#include "../tests/support/renderfixture.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] =
	"actor BenchChaser { +ISMONSTER +COUNTKILL +SOLID +SHOOTABLE health 60 height 56 radius 16 mass 100\n"
	" speed 8 states {\n"
	" Spawn:\n  TROO A 10 A_Look\n  loop\n"
	" See:\n  TROO AABBCCDD 3 A_Chase\n  loop\n"
	" }\n}\n"
	"actor BenchBody : PlayerPawn { }\n";

const int DemoTics = 35 * 20;

// Reads the whole demo file.
std::string ReadFile(const char *name)
{
	std::string data;
	FILE *f = fopen(name, "rb");
	if (f == nullptr) return data;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) data.append(buf, n);
	fclose(f);
	return data;
}

void BM_TimeDemo200Monsters(benchmark::State &state)
{
	if (!SetUpBenchLevel(state, BenchDefinitions, "BenchChaser", 16, 16, 192, 32))
	{
		return;
	}
	FRandom::StaticClearRandom();
	level.gravity = 800.f;
	gamestate = GS_LEVEL;
	gameaction = ga_nothing;
	ticdup = 1;
	gametic = 0;
	consoleplayer = 0;
	playeringame[0] = true;
	AActor *body = AActor::StaticSpawn(PClass::FindClass("BenchBody"), 8 * 192 * FRACUNIT + 96 * FRACUNIT,
		8 * 192 * FRACUNIT + 96 * FRACUNIT, 0, NO_REPLACE);
	players[0].mo = static_cast<APlayerPawn *>(body);
	players[0].health = body->health;
	players[0].camera = body;
	players[0].playerState = PST_LIVE;
	body->player = &players[0];
	const PClass *chaser = PClass::FindClass("BenchChaser");
	FBenchDice dice{ 1 };
	for (int i = 0; i < 200; i++)
	{
		AActor *a = AActor::StaticSpawn(chaser, dice.Place(16 * 192, 40), dice.Place(16 * 192, 40), 0, NO_REPLACE);
		a->target = body;
		a->SetState(a->SeeState);
	}

	// Record: walk forward, turning now and then.
	char name[] = "/tmp/tarvel-bench-demo-XXXXXX";
	int fd = mkstemp(name);
	if (fd < 0)
	{
		state.SkipWithError("no temporary file");
		return;
	}
	close(fd);
	G_RecordDemo(name);
	G_BeginRecording("");
	for (int t = 0; t < DemoTics; t++)
	{
		ticcmd_t &cmd = netcmds[0][gametic % BACKUPTICS];
		cmd = ticcmd_t{};
		cmd.ucmd.forwardmove = 25 * 256;
		cmd.ucmd.yaw = (t / 35) % 3 == 0 ? 0x200 : 0;
		G_Ticker();
		gametic++;
	}
	G_CheckDemoStatus();
	unlink(name);
	std::string file = std::string(name) + ".lmp";	// the recorder adds the extension
	std::string demo = ReadFile(file.c_str());
	unlink(file.c_str());
	if (demo.empty())
	{
		state.SkipWithError("the demo was not recorded");
		return;
	}

	FString map;
	int played = 0;
	for (auto _ : state)
	{
		if (!demoplayback)
		{
			state.PauseTiming();
			G_ProcessIFFDemo(map, (const uint8_t *)demo.data(), demo.size());
			state.ResumeTiming();
		}
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (playeringame[i])
			{
				players[i].oldButtons = players[i].cmd.ucmd.buttons;
				G_ReadDemoTiccmd(&players[i].cmd, i);
			}
		}
		P_Ticker();
		gametic++;
		played++;
	}
	state.counters["tics/s"] = benchmark::Counter(double(played), benchmark::Counter::kIsRate);
	state.counters["fps"] = benchmark::Counter(double(played), benchmark::Counter::kIsRate);
	demoplayback = false;
	players[0].mo = nullptr;
	players[0].camera = nullptr;
	playeringame[0] = false;
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_TimeDemo200Monsters)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

// Tics per second of the play ticker alone: 500 monsters walking, falling and animating in a
// generated grid of rooms of different floor and ceiling heights, with the blockmap and nodes of
// a loaded level. The actor definitions are the engine's own plus one walking monster.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "actor.h"
#include "dthinker.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_blockmap.h"
#include "p_tick.h"
#include "w_wad.h"
#include "../tests/support/renderfixture.h"

using namespace testsupport;

namespace
{

const char BenchDefinitions[] =
	"actor BenchWalker { +ISMONSTER +COUNTKILL +SOLID height 56 radius 16 mass 100 states {\n"
	" Spawn:\n  TROO AB 4\n  TROO CD 3\n  loop\n }\n}\n";

// Loads the engine's definitions from the source tree and the walker from a folder of its own.
bool LoadBenchDefinitions()
{
	std::string source = __FILE__;
	std::string root = source.substr(0, source.rfind('/')) + "/../resources";
	char folder[] = "/tmp/tarvel-tickbench-XXXXXX";
	if (mkdtemp(folder) == nullptr)
	{
		return false;
	}
	std::string file = std::string(folder) + "/decorate.txt";
	FILE *f = fopen(file.c_str(), "wb");
	if (f == nullptr)
	{
		return false;
	}
	fwrite(BenchDefinitions, 1, sizeof(BenchDefinitions) - 1, f);
	fclose(f);

	TArray<FString> names;
	names.Push(root.c_str());
	names.Push(folder);
	Wads.InitMultipleFiles(names);
	PClass::StaticInit();
	PClass::ClearRuntimeData();
	FActorInfo::StaticInit();
	unlink(file.c_str());
	rmdir(folder);
	return PClass::FindClass("BenchWalker") != nullptr;
}

void BM_PlayTicker500Monsters(benchmark::State &state)
{
	static bool loaded = LoadBenchDefinitions();
	if (!loaded)
	{
		state.SkipWithError("the definitions did not load");
		return;
	}
	static FRenderGrid grid(16, 16, 192, 32);
	// The blockmap built from the grid's lines, set up as the level loader leaves it.
	P_CreateBlockMap();
	bmaporgx = blockmaplump[0] << FRACBITS;
	bmaporgy = blockmaplump[1] << FRACBITS;
	bmapwidth = blockmaplump[2];
	bmapheight = blockmaplump[3];
	bmapnegx = bmapwidth > 255 ? bmapwidth - 512 : -257;
	bmapnegy = bmapheight > 255 ? bmapheight - 512 : -257;
	blockmap = blockmaplump + 4;
	delete[] blocklinks;
	blocklinks = new FBlockNode *[bmapwidth * bmapheight]();

	FRandom::StaticClearRandom();
	level.gravity = 800.f;
	const PClass *walker = PClass::FindClass("BenchWalker");
	uint32_t seed = 1;
	auto next = [&seed] { seed = seed * 1103515245u + 12345u; return int((seed >> 16) & 0x7FFF); };
	for (int i = 0; i < 500; i++)
	{
		fixed_t x = (40 + next() % (16 * 192 - 80)) * FRACUNIT;
		fixed_t y = (40 + next() % (16 * 192 - 80)) * FRACUNIT;
		AActor *a = AActor::StaticSpawn(walker, x, y, (next() % 32) * FRACUNIT, NO_REPLACE);
		a->velx = (next() % 9 - 4) * FRACUNIT / 4;
		a->vely = (next() % 9 - 4) * FRACUNIT / 4;
	}
	for (auto _ : state)
	{
		P_Ticker();
	}
	state.counters["tics/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_PlayTicker500Monsters)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();

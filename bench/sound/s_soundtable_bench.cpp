// Speed of the sound table's lookups by name (every sound a definition or a script names) and of
// reading a large SNDINFO text, on a table of the size the bigger games and add-ons reach.

#include <benchmark/benchmark.h>
#include <string>

#include "s_playersound.h"
#include "s_sndinfo.h"

enum { TABLE_SIZE = 4000 };

static void BuildTable()
{
	S_ClearSoundData();
	S_AddSoundLump("{ no sound }", -1);
	char name[32];
	for (int i = 1; i < TABLE_SIZE; ++i)
	{
		snprintf(name, sizeof(name), "group%d/sound%d", i % 37, i);
		S_AddSoundLump(name, -1);
	}
	S_HashSounds();
}

static void BM_FindSoundHashed(benchmark::State &state)
{
	BuildTable();
	char name[32];
	int i = 0;
	for (auto _ : state)
	{
		int n = 1 + (i++ * 7919) % (TABLE_SIZE - 1);
		snprintf(name, sizeof(name), "GROUP%d/Sound%d", n % 37, n);
		benchmark::DoNotOptimize(S_FindSound(name));
	}
	S_ClearSoundData();
}
BENCHMARK(BM_FindSoundHashed);

static void BM_FindSoundLinear(benchmark::State &state)
{
	BuildTable();
	char name[32];
	int i = 0;
	for (auto _ : state)
	{
		int n = 1 + (i++ * 7919) % (TABLE_SIZE - 1);
		snprintf(name, sizeof(name), "GROUP%d/Sound%d", n % 37, n);
		benchmark::DoNotOptimize(S_FindSoundNoHash(name));
	}
	S_ClearSoundData();
}
BENCHMARK(BM_FindSoundLinear);

// A definition pass over 1000 plain sounds, 200 aliases and 100 random lists.
static void BM_ReadSndInfo(benchmark::State &state)
{
	std::string text;
	for (int i = 0; i < 1000; ++i) text += "snd/s" + std::to_string(i) + " ds" + std::to_string(i) + "\n";
	for (int i = 0; i < 200; ++i) text += "$alias snd/a" + std::to_string(i) + " snd/s" + std::to_string(i) + "\n";
	for (int i = 0; i < 100; ++i)
		text += "$random snd/r" + std::to_string(i) + " { snd/s" + std::to_string(i) + " snd/s" + std::to_string(i + 1) + " }\n";
	for (auto _ : state)
	{
		S_ClearSoundData();
		S_AddSoundLump("{ no sound }", -1);
		S_ReadSndInfoText("SNDINFO", text.c_str(), int(text.size()), -1);
		S_HashSounds();
	}
	S_ClearSoundData();
}
BENCHMARK(BM_ReadSndInfo)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

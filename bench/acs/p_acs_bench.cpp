// The script interpreter's dispatch: a tight loop of arithmetic, variables and branches, run as
// one script start; the figure reported is p-codes per second.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <vector>

#include "files.h"
#include "g_level.h"
#include "p_acs.h"

namespace
{

struct Code
{
	std::vector<uint8_t> bytes;
	void Put(int32_t v)
	{
		for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(uint32_t(v) >> (i * 8)));
	}
};

// local 0 = passes; do { local 1 += local 0 * 3 % 7; local 0--; } while (local 0); result local 1
std::vector<uint8_t> LoopModule(int passes, int &pcodes)
{
	Code c;
	c.bytes.assign(32, 0);
	c.bytes[0] = 'A', c.bytes[1] = 'C', c.bytes[2] = 'S', c.bytes[3] = 'E';
	c.Put(3), c.Put(passes), c.Put(25), c.Put(0);
	int32_t loop = int32_t(c.bytes.size());
	c.Put(28), c.Put(0), c.Put(3), c.Put(3), c.Put(16), c.Put(3), c.Put(7), c.Put(18);
	c.Put(31), c.Put(1), c.Put(49), c.Put(0), c.Put(28), c.Put(0), c.Put(53), c.Put(loop);
	c.Put(28), c.Put(1), c.Put(257), c.Put(1);
	pcodes = 2 + passes * 8 + 3;
	uint32_t first = uint32_t(c.bytes.size());
	c.bytes.insert(c.bytes.end(), { 'S', 'P', 'T', 'R' });
	c.Put(12);
	c.bytes.push_back(1), c.bytes.push_back(0), c.bytes.push_back(0), c.bytes.push_back(0);
	c.Put(32), c.Put(0);
	for (int i = 0; i < 4; i++) c.bytes[4 + i] = uint8_t(first >> (i * 8));
	return c.bytes;
}

void BM_ArithmeticLoop(benchmark::State &state)
{
	int pcodes = 0;
	// Below the runaway bound of one run.
	std::vector<uint8_t> bytes = LoopModule(200000, pcodes);
	MemoryReader reader((const char *)bytes.data(), long(bytes.size()));
	FBehavior::StaticLoadModule(-1, &reader, int(bytes.size()));
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(P_StartScript(nullptr, nullptr, 1, nullptr, nullptr, 0, START_WantResult));
		// Each run in a tic of its own: the runs of one tic share a budget of p-codes.
		level.time++;
	}
	state.counters["pcodes/s"] = benchmark::Counter(double(pcodes), benchmark::Counter::kIsIterationInvariantRate);
	DThinker::DestroyAllThinkers();
	FBehavior::StaticUnloadModules();
}
BENCHMARK(BM_ArithmeticLoop)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();

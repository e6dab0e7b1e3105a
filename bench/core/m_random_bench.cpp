// Speed of the random streams: the byte draws the play simulation makes by the thousand every
// tic, the two-output Random2, the whole-list reseed and the per-tic consistency sum.

#include <benchmark/benchmark.h>
#include "m_random.h"
#include "md5.h"

// The three draw benchmarks below share this stream and leave it advanced, so each one seeds it
// again before its timed loop.
static FRandom pr_bench("BenchStream");

static void BM_DrawByte(benchmark::State &state)
{
	pr_bench.Init(1);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(pr_bench());
	}
}
BENCHMARK(BM_DrawByte);

static void BM_DrawRandom2(benchmark::State &state)
{
	pr_bench.Init(1);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(pr_bench.Random2());
	}
}
BENCHMARK(BM_DrawRandom2);

static void BM_FillArray32(benchmark::State &state)
{
	pr_bench.Init(1);
	uint32_t buf[1024];
	for (auto _ : state)
	{
		pr_bench.FillArray32(buf, 1024);
		benchmark::DoNotOptimize(buf[1023]);
	}
	// One iteration fills 1,024 words, so the item rate counts single numbers, not calls.
	state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_FillArray32);

static void BM_ClearRandom(benchmark::State &state)
{
	for (auto _ : state)
	{
		FRandom::StaticClearRandom();
	}
}
BENCHMARK(BM_ClearRandom);

static void BM_SumSeeds(benchmark::State &state)
{
	// Draws made by earlier benchmarks do not carry over into the state being summed.
	FRandom::StaticClearRandom();
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(FRandom::StaticSumSeeds());
	}
}
BENCHMARK(BM_SumSeeds);

static void BM_MD5(benchmark::State &state)
{
	// Static storage keeps the 64 KiB off the stack and zeroes it, so every pass hashes the same
	// input.
	static uint8_t data[65536];
	for (auto _ : state)
	{
		// Final closes a digest, so each pass needs a fresh context.
		MD5Context md5;
		md5.Update(data, sizeof(data));
		uint8_t digest[16];
		md5.Final(digest);
		benchmark::DoNotOptimize(digest[0]);
	}
	state.SetBytesProcessed(state.iterations() * int64_t(sizeof(data)));
}
BENCHMARK(BM_MD5);

BENCHMARK_MAIN();

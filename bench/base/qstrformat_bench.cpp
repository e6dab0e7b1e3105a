// Speed of the printf engine on the conversions the engine formats most: integers, short
// strings and floating-point numbers, through the bounded buffer.

#include <benchmark/benchmark.h>
#include "qstrformat.h"

static void BM_FormatIntegers(benchmark::State &state)
{
	char buf[64];
	int i = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(mysnprintf(buf, sizeof(buf), "MAP%02d %5d %x", i & 31, i, i * 7));
		++i;
	}
}
BENCHMARK(BM_FormatIntegers);

static void BM_FormatStrings(benchmark::State &state)
{
	char buf[64];
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(mysnprintf(buf, sizeof(buf), "%-8s=%s", "skill", "nightmare"));
	}
}
BENCHMARK(BM_FormatStrings);

static void BM_FormatDoubles(benchmark::State &state)
{
	char buf[64];
	double d = 0.1;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(mysnprintf(buf, sizeof(buf), "%g %.2f %e", d, d * 1000, d / 3));
		d += 1.37;
	}
}
BENCHMARK(BM_FormatDoubles);

static void BM_FormatLongFixed(benchmark::State &state)
{
	char buf[512];
	double d = 1.234e200;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(mysnprintf(buf, sizeof(buf), "%.10f", d));
	}
}
BENCHMARK(BM_FormatLongFixed);

BENCHMARK_MAIN();

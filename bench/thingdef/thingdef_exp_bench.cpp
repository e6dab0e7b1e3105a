// Speed of reading state parameters, which every action function call does: a folded constant, an
// expression that draws from its stream each time, and a small tree of operators.

#include <benchmark/benchmark.h>
#include "thingdef_exp.h"
#include "m_random.h"
#include "sc_man.h"

// Parses text into a new slot of the parameter list and returns the slot.
static int AddParameter(const char *text)
{
	FScanner sc;
	sc.OpenString("bench", text);
	int slot = StateParams.Add(ParseExpression(sc, nullptr), nullptr, false);
	StateParams.ResolveAll();
	return slot;
}

static void BM_ReadConstant(benchmark::State &state)
{
	int slot = AddParameter("2 * 4 + 1");
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(EvalExpressionI(slot, nullptr));
	}
}
BENCHMARK(BM_ReadConstant);

static void BM_ReadRandom(benchmark::State &state)
{
	FRandom::StaticClearRandom();
	int slot = AddParameter("random(1, 8) * 3");
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(EvalExpressionI(slot, nullptr));
	}
}
BENCHMARK(BM_ReadRandom);

static void BM_ReadOperatorTree(benchmark::State &state)
{
	FRandom::StaticClearRandom();
	int slot = AddParameter("(random(0, 255) < 128 ? frandom(1.5, 2.5) : 3) * 65536 / (random2(15) | 1)");
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(EvalExpressionFix(slot, nullptr));
	}
}
BENCHMARK(BM_ReadOperatorTree);
BENCHMARK_MAIN();

// Speed of the item state chain runner, which every custom item pickup, use and drop walks: a chain
// of states whose actions report success, and a pair of states that jump to each other until the
// chain is cut.

#include <benchmark/benchmark.h>
#include <vector>

#include "info.h"
#include "thingdef.h"

// An action that leaves the chain's result as it is.
static void AF_BenchNothing(AActor *, AActor *, FState *, int, StateCallData *)
{
}

// An action that sends the chain to the state after the next one (the pair's partner).
static void AF_BenchBounce(AActor *, AActor *, FState *CallingState, int, StateCallData *statecall)
{
	statecall->State = CallingState->NextState;
}

// count states, each running action and going on to the next; the last one stops.
static std::vector<FState> MakeChain(int count, actionf_p action)
{
	std::vector<FState> states(count);
	for (int i = 0; i < count; ++i)
	{
		FState &st = states[i];
		st = FState();
		st.Action = action;
		st.Tics = 1;
		st.ParamIndex = 0;
		st.NextState = i + 1 < count ? &states[i + 1] : nullptr;
	}
	return states;
}

static void BM_ChainOfStates(benchmark::State &state)
{
	std::vector<FState> states = MakeChain(int(state.range(0)), AF_BenchNothing);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(CallStateChain(nullptr, nullptr, &states[0]));
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChainOfStates)->Arg(8)->Arg(64);

// Two states that jump to each other: the walk runs until the cut of CHAIN_MAX_ACTIONS.
static void BM_ChainCutAfterTheLimit(benchmark::State &state)
{
	std::vector<FState> states = MakeChain(2, AF_BenchBounce);
	states[1].NextState = &states[0];
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(CallStateChain(nullptr, nullptr, &states[0]));
	}
	state.SetItemsProcessed(state.iterations() * CHAIN_MAX_ACTIONS);
}
BENCHMARK(BM_ChainCutAfterTheLimit);

BENCHMARK_MAIN();

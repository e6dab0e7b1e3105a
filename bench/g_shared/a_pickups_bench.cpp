// Pickups per second into a carrier that already holds 40 kinds of item, so every pickup walks
// the chain: ammunition absorbed by its held stack (the common case of play), and a new kind made
// and attached each time; and lock tests per second of a carrier holding the key of the last of
// three groups.
#include <benchmark/benchmark.h>

#include <string>

#include "a_keys.h"
#include "a_pickups.h"
#include "actor.h"
#include "dthinker.h"
#include "sc_man.h"
#include "../tests/support/benchlevel.h"

using namespace testsupport;

namespace
{

std::string BenchDefinitions()
{
	std::string text = "actor BenchCarrier { +SOLID radius 16 height 56 }\n"
		"actor BenchClip : Ammo { inventory.amount 1 inventory.maxamount 2000000000 }\n"
		"actor BenchKey1 : Key {}\nactor BenchKey2 : Key {}\nactor BenchKey3 : Key {}\n";
	for (int i = 0; i < 40; i++)
	{
		text += "actor BenchItem" + std::to_string(i) + " : Inventory { inventory.maxamount 2000000000 }\n";
	}
	return text;
}

// A carrier with the 40 items, the clips at the end of the chain; null when the level did not load.
AActor *MakeCarrier(benchmark::State &state)
{
	static const std::string text = BenchDefinitions();
	if (!SetUpBenchLevel(state, text.c_str(), "BenchCarrier", 4, 4, 128, 0))
	{
		return nullptr;
	}
	AActor *carrier = AActor::StaticSpawn(PClass::FindClass("BenchCarrier"), 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
	carrier->GiveInventoryType(PClass::FindClass("BenchClip"));
	for (int i = 0; i < 40; i++)
	{
		carrier->GiveInventoryType(PClass::FindClass(("BenchItem" + std::to_string(i)).c_str()));
	}
	return carrier;
}

void BM_AmmoIntoAHeldStack(benchmark::State &state)
{
	AActor *carrier = MakeCarrier(state);
	if (carrier == nullptr) return;
	const PClass *clip = PClass::FindClass("BenchClip");
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(carrier->GiveAmmo(clip, 1));
	}
	state.SetItemsProcessed(state.iterations());
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_AmmoIntoAHeldStack);

void BM_NewKindAttachedAndRemoved(benchmark::State &state)
{
	AActor *carrier = MakeCarrier(state);
	if (carrier == nullptr) return;
	const PClass *key = PClass::FindClass("BenchKey1");
	for (auto _ : state)
	{
		AInventory *item = carrier->GiveInventoryType(key);
		item->Destroy();
	}
	state.SetItemsProcessed(state.iterations());
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_NewKindAttachedAndRemoved);

void BM_CheckKeys(benchmark::State &state)
{
	AActor *carrier = MakeCarrier(state);
	if (carrier == nullptr) return;
	FScanner sc;
	sc.OpenString("LOCKDEFS", "lock 1 { any { BenchKey1 BenchKey2 } any { BenchKey3 BenchKey2 } }");
	P_ParseLockDefs(sc);
	carrier->GiveInventoryType(PClass::FindClass("BenchKey2"));
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(P_CheckKeys(carrier, 1, false));
	}
	state.SetItemsProcessed(state.iterations());
	ClearLocks();
	DThinker::DestroyAllThinkers();
}
BENCHMARK(BM_CheckKeys);

}

BENCHMARK_MAIN();

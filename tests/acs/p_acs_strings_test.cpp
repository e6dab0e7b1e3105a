// The global string pool of the level scripts: adding and finding strings, locks and marks, the
// collection over everything that can hold a string value, and the clearing of variables.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/acsassembler.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"

#include "dthinker.h"
#include "p_acs.h"

using testsupport::AcsAssembler;
using testsupport::CaptureConsole;
using testsupport::LoadAcsModule;
using testsupport::RunConsole;

namespace
{

class StringPoolTest : public ::testing::Test
{
protected:
	testsupport::ScopedStartedConsole console;

	void SetUp() override { P_ClearACSVars(true); }
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		FBehavior::StaticUnloadModules();
		P_ClearACSVars(true);
	}
	static bool Alive(int value) { return GlobalACSStrings.GetString(value) != nullptr; }
	static std::string Text(int value)
	{
		const char *s = GlobalACSStrings.GetString(value);
		return s != nullptr ? s : "(free)";
	}
	// The index of the next new string, as globstr reports it.
	static unsigned FirstFree()
	{
		std::string out = CaptureConsole([] { GlobalACSStrings.Dump(); });
		size_t at = out.find("First free ");
		return at == std::string::npos ? ~0u : unsigned(std::stoul(out.substr(at + 11)));
	}
};

TEST_F(StringPoolTest, EqualTextsShareAnEntryAndCaseMatters)
{
	int abc = GlobalACSStrings.AddString("abc");
	EXPECT_EQ(abc, STRPOOL_LIBRARYID_OR);
	EXPECT_EQ(GlobalACSStrings.AddString(FString("abc")), abc);
	int upper = GlobalACSStrings.AddString("ABC");
	EXPECT_NE(upper, abc);
	EXPECT_EQ(Text(upper), "ABC");
	EXPECT_EQ(GlobalACSStrings.AddString(""), STRPOOL_LIBRARYID_OR | 2);
	// Values that are no pool entry give no text.
	EXPECT_EQ(GlobalACSStrings.GetString(STRPOOL_LIBRARYID_OR | 3), nullptr);
	EXPECT_EQ(GlobalACSStrings.GetString(5), nullptr);
	EXPECT_EQ(GlobalACSStrings.GetString(-1), nullptr);
}

// Locked or marked entries survive a purge, other ones are freed and their indexes reused from the
// lowest; a lock count never goes below 0.
TEST_F(StringPoolTest, LocksMarksAndPurges)
{
	int a = GlobalACSStrings.AddString("a"), b = GlobalACSStrings.AddString("b"), c = GlobalACSStrings.AddString("c");
	GlobalACSStrings.LockString(c);
	GlobalACSStrings.MarkString(a);
	GlobalACSStrings.PurgeStrings();
	EXPECT_TRUE(Alive(a));
	EXPECT_FALSE(Alive(b));
	EXPECT_TRUE(Alive(c));
	EXPECT_EQ(FirstFree(), 1u);
	// The mark went with the purge; the lock stays.
	GlobalACSStrings.PurgeStrings();
	EXPECT_FALSE(Alive(a));
	EXPECT_TRUE(Alive(c));
	EXPECT_EQ(FirstFree(), 0u);
	EXPECT_EQ(GlobalACSStrings.AddString("d"), STRPOOL_LIBRARYID_OR | 0);
	EXPECT_EQ(GlobalACSStrings.AddString("e"), STRPOOL_LIBRARYID_OR | 1);
	EXPECT_EQ(GlobalACSStrings.AddString("f"), STRPOOL_LIBRARYID_OR | 3);
	// Found again after the chains were rebuilt.
	EXPECT_EQ(GlobalACSStrings.AddString("c"), c);

	GlobalACSStrings.UnlockString(c);
	GlobalACSStrings.UnlockString(c);
	GlobalACSStrings.LockString(c);
	GlobalACSStrings.UnlockString(c);
	GlobalACSStrings.PurgeStrings();
	EXPECT_FALSE(Alive(c)) << "one lock, one unlock: nothing held it";

	// The array forms skip values that are no pool strings.
	int g = GlobalACSStrings.AddString("g"), h = GlobalACSStrings.AddString("h");
	const int32_t values[] = { g, 12, -1, h, STRPOOL_LIBRARYID_OR | 0xFFFFF };
	GlobalACSStrings.LockStringArray(values, 5);
	GlobalACSStrings.LockStringArray(values, 1);
	GlobalACSStrings.UnlockStringArray(values, 5);
	GlobalACSStrings.PurgeStrings();
	EXPECT_TRUE(Alive(g));
	EXPECT_FALSE(Alive(h));
	GlobalACSStrings.UnlockAll();
	GlobalACSStrings.PurgeStrings();
	EXPECT_FALSE(Alive(g));
}

// A locked string that nothing else holds survives acsgc; after the locks are dropped it does not.
// globstr lists what is left.
TEST_F(StringPoolTest, CommandsCollectAndList)
{
	int kept = GlobalACSStrings.AddString("kept");
	int loose = GlobalACSStrings.AddString("loose");
	GlobalACSStrings.LockString(kept);
	RunConsole("acsgc");
	EXPECT_TRUE(Alive(kept));
	EXPECT_FALSE(Alive(loose));
	std::string out = RunConsole("globstr");
	EXPECT_NE(out.find("   0. ( 1) \"kept\"\n"), std::string::npos) << out;
	EXPECT_NE(out.find("First free 1\n"), std::string::npos) << out;
	GlobalACSStrings.UnlockAll();
	RunConsole("acsgc");
	EXPECT_FALSE(Alive(kept));
}

// A collection keeps every string that a variable, array, running script or live stack holds, a
// plain number in the pool's range included; strings held nowhere go.
TEST_F(StringPoolTest, CollectionKeepsHeldStrings)
{
	AcsAssembler a(AcsAssembler::Chunked);
	int body = a.NewLabel();
	// The script stores argument 0 in local 1, then waits.
	a.Place(body).Op1(28, 0).Op1(25, 1).Op(56).Imm(100).End();
	a.ScriptAt(1, SCRIPT_Closed, 1, body);
	a.ScriptVars(1, 2);
	a.MapArray(3, 4);
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);

	struct Holder { const char *what; std::function<void(int)> hold; };
	const Holder holders[] = {
		{ "map variable", [&](int v) { *m->MapVarSlots[7] = v; } },
		{ "map array", [&](int v) { m->SetArrayVal(0, 2, v); } },
		{ "world variable", [](int v) { ACS_WorldVars[255] = v; } },
		{ "world array", [](int v) { ACS_WorldArrays[9].Insert(-4, v); } },
		{ "global variable", [](int v) { ACS_GlobalVars[63] = v; } },
		{ "global array", [](int v) { ACS_GlobalArrays[0].Insert(1000, v); } },
		{ "script local", [](int v) { int args[1] = { v }; P_StartScript(nullptr, nullptr, 1, nullptr, args, 1, 0); } },
	};
	std::vector<int> values;
	for (const Holder &h : holders)
	{
		int v = GlobalACSStrings.AddString(h.what);
		h.hold(v);
		values.push_back(v);
	}
	int loose = GlobalACSStrings.AddString("loose");
	int stacked = GlobalACSStrings.AddString("stacked");
	{
		FACSStack stack;
		stack.Values[0] = stacked;
		stack.Depth = 1;
		P_CollectACSGlobalStrings();
	}
	for (size_t i = 0; i < values.size(); i++)
	{
		EXPECT_TRUE(Alive(values[i])) << holders[i].what;
	}
	EXPECT_TRUE(Alive(stacked));
	EXPECT_FALSE(Alive(loose));
	P_CollectACSGlobalStrings();
	EXPECT_FALSE(Alive(stacked)) << "the stack is gone";

	// A number that only happens to lie in the pool's range keeps its entry alive too.
	int lucky = GlobalACSStrings.AddString("lucky");
	ACS_WorldVars[0] = int32_t(0x7FF00000 | (lucky & 0xFFFFF));
	P_CollectACSGlobalStrings();
	EXPECT_TRUE(Alive(lucky));
}

// The lock walk of a level put to rest in a hub: map variables, own arrays and running scripts'
// locals each get one lock, and lose it again when the level comes back.
TEST_F(StringPoolTest, LevelLocksCoverArraysAndLocals)
{
	AcsAssembler a(AcsAssembler::Chunked);
	int body = a.NewLabel();
	a.Place(body).Op1(28, 0).Op1(25, 1).Op(56).Imm(100).End();
	a.ScriptAt(1, SCRIPT_Closed, 1, body);
	a.ScriptVars(1, 2);
	a.MapArray(3, 4);
	FBehavior *m = LoadAcsModule(a.Build());
	ASSERT_NE(m, nullptr);
	int var = GlobalACSStrings.AddString("var"), elem = GlobalACSStrings.AddString("elem");
	int local = GlobalACSStrings.AddString("local");
	*m->MapVarSlots[0] = var;
	m->SetArrayVal(0, 1, elem);
	int args[1] = { local };
	P_StartScript(nullptr, nullptr, 1, nullptr, args, 1, 0);
	ASSERT_NE(DACSThinker::ActiveThinker, nullptr);
	DThinker::RunThinkers();

	FBehavior::StaticLockLevelVarStrings();
	// The values are gone from where a collection could see them, as in a resting level.
	*m->MapVarSlots[0] = 0;
	m->SetArrayVal(0, 1, 0);
	P_TerminateScript(1, nullptr);
	DThinker::RunThinkers();
	P_CollectACSGlobalStrings();
	EXPECT_TRUE(Alive(var));
	EXPECT_TRUE(Alive(elem));
	EXPECT_TRUE(Alive(local));

	// Back again, then released.
	*m->MapVarSlots[0] = var;
	m->SetArrayVal(0, 1, elem);
	P_StartScript(nullptr, nullptr, 1, nullptr, args, 1, 0);
	DThinker::RunThinkers();
	FBehavior::StaticUnlockLevelVarStrings();
	*m->MapVarSlots[0] = 0;
	m->SetArrayVal(0, 1, 0);
	P_TerminateScript(1, nullptr);
	DThinker::RunThinkers();
	P_CollectACSGlobalStrings();
	EXPECT_FALSE(Alive(var));
	EXPECT_FALSE(Alive(elem));
	EXPECT_FALSE(Alive(local));
}

// Clearing the world variables keeps the strings the global ones hold and frees the rest; a new
// game clears the pool.
TEST_F(StringPoolTest, ClearingVariables)
{
	int global = GlobalACSStrings.AddString("global"), world = GlobalACSStrings.AddString("world");
	ACS_GlobalArrays[2].Insert(0, global);
	ACS_WorldVars[1] = world;
	ACS_WorldArrays[1].Insert(0, world);
	P_ClearACSVars(false);
	EXPECT_TRUE(Alive(global));
	EXPECT_FALSE(Alive(world));
	EXPECT_EQ(ACS_WorldVars[1], 0);
	EXPECT_EQ(ACS_WorldArrays[1].CountUsed(), 0u);
	EXPECT_EQ(ACS_GlobalArrays[2].CountUsed(), 1u);
	P_ClearACSVars(true);
	EXPECT_FALSE(Alive(global));
	EXPECT_EQ(GlobalACSStrings.Size(), 0u);
	EXPECT_EQ(ACS_GlobalArrays[2].CountUsed(), 0u);
}

// A pool of 100 or more entries that must grow collects first and reuses a freed index; when
// every entry is still held it grows instead, however often that happens.
TEST_F(StringPoolTest, GrowingCollectsOnceAndThenGrows)
{
	for (int i = 0; i < 300; i++)
	{
		GlobalACSStrings.LockString(GlobalACSStrings.AddString(("held " + std::to_string(i)).c_str()));
	}
	EXPECT_EQ(GlobalACSStrings.Size(), 300u);
	EXPECT_EQ(FirstFree(), 300u);
	// Free entry 5 and fill up to the array's capacity: the next string reuses 5 after a collection.
	int five = STRPOOL_LIBRARYID_OR | 5;
	GlobalACSStrings.UnlockString(five);
	int added = 0, value = 0;
	do
	{
		value = GlobalACSStrings.AddString(("more " + std::to_string(added++)).c_str());
		GlobalACSStrings.LockString(value);
	} while (value != five && added < 100000);
	EXPECT_EQ(value, five);
	EXPECT_GT(added, 1) << "nothing collects while the pool has room";
}

}

// An element of a world or global array comes into being as 0 whichever way it is reached, also
// in a node where an element was removed before and its bytes remain.
TEST(WorldGlobalArray, AnElementMadeByIndexingReadsZero)
{
	FWorldGlobalArray array;
	for (int32_t k = 0; k < 8; ++k)
	{
		array.Insert(k, 0x5A5A0000 + k);
	}
	for (int32_t k = 0; k < 8; ++k)
	{
		array.Remove(k);
	}
	for (int32_t k = 0; k < 8; ++k)
	{
		EXPECT_EQ(array[k], 0) << "element " << k;
	}
	EXPECT_EQ(array.CountUsed(), 8u);
}

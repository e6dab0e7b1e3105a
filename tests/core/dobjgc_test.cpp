// The garbage collector: pacing, whole collections, barriers during an incremental cycle, soft
// roots, the sector marker's slices, the gc command and statistics page, and a randomized stress
// run that checks nothing reachable is freed and nothing unreachable is kept.

#include <stdint.h>
#include <algorithm>
#include <set>
#include <vector>
#include <gtest/gtest.h>

#include "dobject.h"
#include "m_argv.h"
#include "qstring.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"

// Drives the garbage collector by single steps, threshold checks and full collections, and
// compares its state, colours and counters with what each situation must give. DGCTestNode enters
// itself in a static set while it exists, so a test can ask whether an address is still alive
// without reading freed memory. The nodes in TestRoots are what the tests keep reachable, and
// MarkTestRoots reports them to the collector. All of this state is global: the Collector fixture
// registers the marker, empties the roots and collects before a test, then collects and
// unregisters after it.
class DGCTestNode : public DObject
{
	DECLARE_POINTY_CLASS(DGCTestNode, DObject)
public:
	DGCTestNode()
	{
		Live.insert(this);
	}
	// Runs when the collector frees the node, not at Destroy, so a destroyed node stays in Live
	// until it is swept.
	~DGCTestNode()
	{
		Live.erase(this);
	}

	TObjPtr<DGCTestNode> A = nullptr;
	// Raw, unlike A and C, so a reader needs GC::ReadBarrier to see a destroyed target as null.
	DGCTestNode *B = nullptr;
	TObjPtr<DGCTestNode> C = nullptr;

	static std::set<DGCTestNode *> Live;
};
std::set<DGCTestNode *> DGCTestNode::Live;

IMPLEMENT_POINTY_CLASS(DGCTestNode)
	DECLARE_POINTER(A)
	DECLARE_POINTER(B)
	DECLARE_POINTER(C)
END_POINTERS

// The test's own roots, registered like any subsystem's.
enum { NUM_TEST_ROOTS = 8 };
static DGCTestNode *TestRoots[NUM_TEST_ROOTS];

static void MarkTestRoots()
{
	// Taken by reference so that GC::Mark can write null into the slot when the root has been
	// destroyed.
	for (DGCTestNode *&root : TestRoots)
	{
		GC::Mark(root);
	}
}

static bool IsLive(DGCTestNode *node)
{
	return DGCTestNode::Live.count(node) != 0;
}

class Collector : public testing::Test
{
protected:
	void SetUp() override
	{
		PClass::StaticInit();
		GC::AddRootMarker(GC::ROOT_Screen, MarkTestRoots);
		// The roots must be empty before the collection, or nodes they still name would survive
		// into the test.
		std::fill(std::begin(TestRoots), std::end(TestRoots), nullptr);
		GC::FullGC();
	}
	void TearDown() override
	{
		std::fill(std::begin(TestRoots), std::end(TestRoots), nullptr);
		// Several tests change the pacing, and later ones rely on these values: the threshold
		// check in the full collection test expects a pause of 150.
		GC::Pause = 150;
		GC::StepMul = 400;
		GC::FullGC();
		GC::RemoveRootMarker(GC::ROOT_Screen, MarkTestRoots);
	}

	// Steps until the cycle is in state, at most limit steps.
	static void StepUntil(GC::EGCState state, int limit = 100000)
	{
		// The limit turns a cycle that never reaches the state into a failure instead of a hang.
		// The assertion below leaves this helper only, and the calling test carries on.
		while (GC::State != state && limit-- > 0)
		{
			GC::Step();
		}
		ASSERT_EQ(GC::State, state);
	}
};

TEST_F(Collector, AStepThatStartsACycleOnlyMarksTheRoots)
{
	ASSERT_EQ(GC::State, GC::GCS_Pause);
	TestRoots[0] = new DGCTestNode;
	// A threshold of 0 is reached by any allocation, so the next CheckGC must take a step.
	GC::Threshold = 0;
	GC::CheckGC();
	EXPECT_EQ(GC::State, GC::GCS_Propagate);
	EXPECT_EQ(GC::StepCount, 1);
	// The root is gray, nothing has been propagated yet.
	EXPECT_TRUE(TestRoots[0]->IsGray());
}

TEST_F(Collector, WithoutAStepLimitMarkingRunsToTheFlipOfWhite)
{
	TestRoots[0] = new DGCTestNode;
	TestRoots[0]->A = new DGCTestNode;
	TestRoots[0]->A->A = new DGCTestNode;
	GC::StepMul = 0;
	// Even without a limit the step that starts a cycle stops after marking the roots. The second
	// call then follows the whole chain of three nodes and goes on to the sweep.
	GC::Step();
	EXPECT_EQ(GC::State, GC::GCS_Propagate);
	GC::Step();
	EXPECT_EQ(GC::State, GC::GCS_Sweep);
	EXPECT_EQ(GC::Gray, nullptr);
	EXPECT_TRUE(TestRoots[0]->A->A->IsBlack());
}

TEST_F(Collector, FullCollectionFreesTheUnreachableOnly)
{
	DGCTestNode *a = new DGCTestNode, *b = new DGCTestNode;
	DGCTestNode *c = new DGCTestNode, *d = new DGCTestNode;
	TestRoots[0] = a;
	a->A = b;
	b->B = a;		// a cycle that is reachable
	c->A = d;
	d->C = c;		// a cycle that is not
	GC::FullGC();
	EXPECT_TRUE(IsLive(a));
	EXPECT_TRUE(IsLive(b));
	EXPECT_FALSE(IsLive(c));
	EXPECT_FALSE(IsLive(d));
	EXPECT_EQ(GC::State, GC::GCS_Pause);
	// The division comes first, so the last two digits of the estimate are lost: 12345 gives 123 *
	// 150 = 18450, not 18517.
	EXPECT_EQ(GC::Threshold, GC::Estimate / 100 * 150);
	for (DObject *probe = GC::Root; probe != nullptr; probe = probe->ObjNext)
	{
		// Comparing all the mark bits rules out both black and the other white, so every survivor
		// is ready for the next cycle.
		EXPECT_EQ(probe->ObjectFlags & OF_MarkBits, uint32(GC::CurrentWhite & OF_WhiteBits));
	}
}

TEST_F(Collector, FullCollectionDuringPropagationLeavesEveryoneWhite)
{
	TestRoots[0] = new DGCTestNode;
	TestRoots[0]->A = new DGCTestNode;
	TestRoots[0]->A->B = new DGCTestNode;
	GC::StepMul = 1;	// one propagation per step
	GC::Step();
	GC::Step();
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	ASSERT_NE(GC::Gray, nullptr);
	// Made while marking is under way, so the collection below has to free an object younger than
	// the cycle it interrupts.
	DGCTestNode *garbage = new DGCTestNode;
	TestRoots[0]->A->B->C = new DGCTestNode;
	GC::WriteBarrier(TestRoots[0]->A->B, TestRoots[0]->A->B->C);

	// Objects are already gray or black at this point. None of those colours may remain, and the
	// new garbage has to go within this one call.
	GC::FullGC();
	EXPECT_EQ(GC::State, GC::GCS_Pause);
	EXPECT_FALSE(IsLive(garbage));
	EXPECT_TRUE(IsLive(TestRoots[0]->A->B->C));
	for (DObject *probe = GC::Root; probe != nullptr; probe = probe->ObjNext)
	{
		EXPECT_TRUE(probe->IsWhite());
		// White alone is not enough: an object in the old white also answers IsWhite, but the
		// sweep would free it.
		EXPECT_FALSE(probe->IsDead());
	}
}

TEST_F(Collector, TheCommandLineListIsARoot)
{
	DArgs *saved = Args;
	Args = new DArgs;
	DArgs *mine = Args;
	DArgs *dropped = new DArgs;
	GC::FullGC();
	bool mineFound = false, droppedFound = false;
	for (DObject *probe = GC::Root; probe != nullptr; probe = probe->ObjNext)
	{
		// Only addresses are compared, because dropped should have been freed by now.
		mineFound |= probe == mine;
		droppedFound |= probe == dropped;
	}
	EXPECT_TRUE(mineFound);
	EXPECT_FALSE(droppedFound);
	Args = saved;
	mine->Destroy();
}

TEST_F(Collector, FixedObjectsSurviveUntilDestroyed)
{
	DGCTestNode *fixed = new DGCTestNode;
	fixed->ObjectFlags |= OF_Fixed;
	GC::FullGC();
	// A second collection shows that the flag protects the object at every sweep, not just at the
	// first.
	GC::FullGC();
	EXPECT_TRUE(IsLive(fixed));
	// Destroy clears OF_Fixed, which is what lets the next collection free the node.
	fixed->Destroy();
	GC::FullGC();
	EXPECT_FALSE(IsLive(fixed));
}

TEST_F(Collector, MarkingAnOwnerClearsItsPointersToDestroyedObjects)
{
	DGCTestNode *owner = new DGCTestNode, *doomed = new DGCTestNode;
	TestRoots[0] = owner;
	owner->A = doomed;
	owner->B = doomed;
	doomed->Destroy();
	GC::FullGC();
	// Reads the stored pointer without the check that would give null anyway. Both fields must
	// really be cleared, since doomed is freed in the same collection.
	EXPECT_EQ(*&owner->A, nullptr);
	EXPECT_EQ(owner->B, nullptr);
	EXPECT_FALSE(IsLive(doomed));
}

TEST_F(Collector, DestroyedRootsAreClearedAndFreed)
{
	TestRoots[3] = new DGCTestNode;
	DGCTestNode *doomed = TestRoots[3];
	doomed->Destroy();
	GC::FullGC();
	EXPECT_EQ(TestRoots[3], nullptr);
	EXPECT_FALSE(IsLive(doomed));
}

TEST_F(Collector, TheWriteBarrierGraysObjectsStoredIntoScannedOnes)
{
	TestRoots[0] = new DGCTestNode;
	DGCTestNode *root = TestRoots[0];
	GC::StepMul = 1;
	GC::Step();
	while (!root->IsBlack())
	{
		GC::Step();
	}
	// The barrier acts differently during a sweep, so the cycle must still be marking here.
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	DGCTestNode *late = new DGCTestNode;
	root->A = late;
	// root is black and will not be scanned again in this cycle. Without the barrier late would
	// stay white and be swept although root points to it.
	GC::WriteBarrier(root, late);
	EXPECT_TRUE(late->IsGray());

	// Into a root: the one-argument form.
	DGCTestNode *lateRoot = new DGCTestNode;
	TestRoots[1] = lateRoot;
	// The roots were marked when the cycle began, and a root slot has no owning object whose
	// colour could be checked, so the new object is grayed unconditionally.
	GC::WriteBarrier(lateRoot);
	EXPECT_TRUE(lateRoot->IsGray());

	StepUntil(GC::GCS_Pause);
	EXPECT_TRUE(IsLive(late));
	EXPECT_TRUE(IsLive(lateRoot));
}

TEST_F(Collector, TheWriteBarrierWhitensThePointingObjectWhileSweeping)
{
	TestRoots[0] = new DGCTestNode;
	for (int i = 0; i < 100; ++i)
	{
		new DGCTestNode;	// garbage ahead of the root in the list, so the sweep takes a while
	}
	DGCTestNode *root = TestRoots[0];
	GC::StepMul = 0;
	GC::Step();
	GC::Step();
	ASSERT_EQ(GC::State, GC::GCS_Sweep);
	ASSERT_TRUE(root->IsBlack());
	DGCTestNode *late = new DGCTestNode;
	// White has already been flipped, so an object made during the sweep gets the new white and is
	// spared.
	EXPECT_FALSE(late->IsDead());
	root->B = late;
	// Marking is over, so graying late would serve nothing. The barrier gives root the current
	// white instead, and later stores into it need no further work in this cycle.
	GC::WriteBarrier(root, late);
	EXPECT_TRUE(root->IsWhite());
	EXPECT_FALSE(root->IsDead());
	StepUntil(GC::GCS_Pause);
	EXPECT_TRUE(IsLive(root));
	EXPECT_TRUE(IsLive(late));
}

TEST_F(Collector, SoftRootsLiveWithoutReferrers)
{
	DGCTestNode *soft = new DGCTestNode;
	GC::AddSoftRoot(soft);
	GC::AddSoftRoot(soft);
	ASSERT_NE(GC::SoftRoots, nullptr);
	int entries = 0;
	// Soft roots are linked behind the SoftRoots object, so counting starts at its ObjNext. Adding
	// the same object twice must leave one entry.
	for (DObject *probe = GC::SoftRoots->ObjNext; probe != nullptr; probe = probe->ObjNext)
	{
		entries += probe == soft;
	}
	EXPECT_EQ(entries, 1);
	EXPECT_TRUE(soft->ObjectFlags & OF_SoftRoot);
	GC::FullGC();
	EXPECT_TRUE(IsLive(soft));

	// Removing one that was never added changes nothing.
	DGCTestNode *plain = new DGCTestNode;
	DObject *head = GC::Root;
	GC::DelSoftRoot(plain);
	EXPECT_EQ(GC::Root, head);

	GC::DelSoftRoot(soft);
	// Removal moves the object back to the head of the ordinary list, where a sweep can free it.
	EXPECT_EQ(GC::Root, soft);
	EXPECT_FALSE(soft->ObjectFlags & OF_SoftRoot);
	GC::FullGC();
	EXPECT_FALSE(IsLive(soft));
	EXPECT_FALSE(IsLive(plain));
}

// A fake level: 100 sectors, 130 polyobjects, 250 sides. Each call records the marker's position
// when it was made, so the slices can be told apart.
struct FSliceRecord
{
	// 0 for sectors, 1 for polyobjects and 2 for sides.
	int Array;
	int Index;
	// The marker's position stays put while a slice is being marked, so records with the same
	// value belong to one slice.
	int SlicePos;
};
static std::vector<FSliceRecord> SliceLog;
// A count of -1 stands for having no level at all.
static int FakeSectorCount = 100;
static int SectorCount() { return FakeSectorCount; }
static int PolyCount() { return 130; }
static int SideCount() { return 250; }
static void MarkSector(int i) { SliceLog.push_back({ 0, i, GC::SectorMarker->SecNum }); }
static void MarkPoly(int i) { SliceLog.push_back({ 1, i, GC::SectorMarker->PolyNum }); }
static void MarkSide(int i) { SliceLog.push_back({ 2, i, GC::SectorMarker->SideNum }); }
// The last number is the cost charged for each element; the cost test below expects 32 * 96 for a
// slice of 32 sectors.
static const GC::FLevelArrayMarker FakeSectors = { SectorCount, MarkSector, 96 };
static const GC::FLevelArrayMarker FakePolys = { PolyCount, MarkPoly, 80 };
static const GC::FLevelArrayMarker FakeSides = { SideCount, MarkSide, 40 };

TEST_F(Collector, TheSectorMarkerWalksTheLevelInSlices)
{
	GC::SetLevelArrayMarker(GC::LEVEL_Sectors, &FakeSectors);
	GC::SetLevelArrayMarker(GC::LEVEL_Polyobjs, &FakePolys);
	GC::SetLevelArrayMarker(GC::LEVEL_Sides, &FakeSides);
	FakeSectorCount = 100;

	// The second round shows that the marker starts again from zero in a new collection.
	for (int cycle = 0; cycle < 2; ++cycle)
	{
		SliceLog.clear();
		GC::FullGC();
		ASSERT_NE(GC::SectorMarker, nullptr);
		ASSERT_EQ(SliceLog.size(), size_t(100 + 130 + 250)) << "cycle " << cycle;
		// Each element once, all sectors before any polyobject before any side.
		const int sizes[] = { 100, 130, 250 };
		// Starting positions of the slices: 100 sectors in steps of 32 leave 4 for the last one,
		// 130 polyobjects split into 120 and 10, and 250 sides into 240 and 10.
		const std::vector<std::vector<int>> slices = { { 0, 32, 64, 96 }, { 0, 120 }, { 0, 240 } };
		size_t k = 0;
		for (int array = 0; array < 3; ++array)
		{
			std::vector<int> seen;
			// k runs on across the arrays: sectors take records 0 to 99, polyobjects 100 to 229
			// and sides 230 to 479.
			for (int i = 0; i < sizes[array]; ++i, ++k)
			{
				ASSERT_EQ(SliceLog[k].Array, array) << "record " << k;
				ASSERT_EQ(SliceLog[k].Index, i) << "record " << k;
				if (seen.empty() || seen.back() != SliceLog[k].SlicePos)
				{
					seen.push_back(SliceLog[k].SlicePos);
				}
			}
			EXPECT_EQ(seen, slices[array]) << "array " << array << ", cycle " << cycle;
		}
	}

	// Without a level the marker goes, and the sweep frees it.
	FakeSectorCount = -1;
	GC::FullGC();
	EXPECT_EQ(GC::SectorMarker, nullptr);
	GC::SetLevelArrayMarker(GC::LEVEL_Sectors, nullptr);
	GC::SetLevelArrayMarker(GC::LEVEL_Polyobjs, nullptr);
	GC::SetLevelArrayMarker(GC::LEVEL_Sides, nullptr);
	GC::FullGC();
}

TEST_F(Collector, TheSectorMarkerCostsTheRecordsItVisits)
{
	GC::SetLevelArrayMarker(GC::LEVEL_Sectors, &FakeSectors);
	FakeSectorCount = 40;
	GC::FullGC();
	ASSERT_NE(GC::SectorMarker, nullptr);
	// The collection above has moved the marker on, so it is set back to the first sector.
	GC::SectorMarker->SecNum = 0;
	SliceLog.clear();
	// 40 sectors make one slice of 32 and one of 8, so the first call costs 3072 and the second
	// 768.
	EXPECT_EQ(GC::SectorMarker->PropagateMark(), 32u * 96u);
	EXPECT_EQ(GC::Gray, GC::SectorMarker);	// more to do: back on the gray list
	// Takes the marker off the list by hand, so that the null after the second call proves it did
	// not queue itself again.
	GC::Gray = nullptr;
	GC::SectorMarker->MakeWhite();
	EXPECT_EQ(GC::SectorMarker->PropagateMark(), 8u * 96u);
	EXPECT_EQ(GC::Gray, nullptr);
	GC::SetLevelArrayMarker(GC::LEVEL_Sectors, nullptr);
	GC::FullGC();
}

static FString RunGC(std::initializer_list<const char *> args)
{
	std::vector<const char *> argv(args);
	testing::internal::CaptureStdout();
	GC::GCCommand(int(argv.size()), argv.data());
	// The FString is built from the text before the temporary string that holds it goes away.
	return testing::internal::GetCapturedStdout().c_str();
}

TEST_F(Collector, TheGcCommand)
{
	EXPECT_STREQ(RunGC({ "gc" }).GetChars(), "Usage: gc stop|now|full|pause [size]|stepmul [size]\n");

	// Letter case does not matter, and a pause of 0 is raised to 1.
	EXPECT_STREQ(RunGC({ "gc", "PAUSE", "0" }).GetChars(), "");
	EXPECT_EQ(GC::Pause, 1);
	EXPECT_STREQ(RunGC({ "gc", "pause", "175" }).GetChars(), "");
	EXPECT_STREQ(RunGC({ "gc", "pause" }).GetChars(), "Current GC pause is 175\n");

	RunGC({ "gc", "stepmul", "50" });
	// Values below 100 are raised to it, so 50 becomes 100 while 250 below is kept.
	EXPECT_EQ(GC::StepMul, 100);
	RunGC({ "gc", "stepmul", "250" });
	EXPECT_STREQ(RunGC({ "gc", "StepMul" }).GetChars(), "Current GC stepmul is 250\n");

	RunGC({ "gc", "stop" });
	// A threshold this high is out of reach for the allocated bytes, so checks no longer start a
	// step.
	EXPECT_EQ(GC::Threshold, SIZE_MAX - 2);
	RunGC({ "gc", "now" });
	// With the threshold at or below the allocated bytes, the next check collects.
	EXPECT_LE(GC::Threshold, GC::AllocBytes.load());
	EXPECT_STREQ(RunGC({ "gc", "bogus" }).GetChars(), "");

	TestRoots[0] = new DGCTestNode;
	DGCTestNode *garbage = new DGCTestNode;
	RunGC({ "gc", "full" });
	EXPECT_FALSE(IsLive(garbage));
	EXPECT_TRUE(IsLive(TestRoots[0]));
}

TEST_F(Collector, TheGcCommandRunsFromCommandText)
{
	testsupport::ScopedStartedConsole started;
	EXPECT_EQ(testsupport::RunConsole("gc pause 160"), "");
	EXPECT_EQ(testsupport::RunConsole("gc pause"), "Current GC pause is 160\n");
}

TEST_F(Collector, TheStatisticsPage)
{
	// Sizes are shown in whole kilobytes, rounded up: 1025 bytes read as 2K, and the debt of 2049
	// below as 3K.
	GC::Threshold = 1025;
	GC::Estimate = 0;
	GC::StepCount = 7;
	FString text = GC::StatText();
	EXPECT_EQ(text.IndexOf("[  Pause  ] Alloc:"), 0) << text.GetChars();
	EXPECT_STREQ(text.Right(40).GetChars(), "K  Thresh:     2K  Est:     0K  Steps: 7");

	// Outside the pause the debt follows; a stopped collector's threshold does not wrap.
	GC::State = GC::GCS_Sweep;
	GC::Dept = 2049;
	// Adding 1023 to round up would wrap this value to 1020 and show 0K. The right answer with a
	// 64-bit size_t is 2 to the power 54.
	GC::Threshold = SIZE_MAX - 2;
	text = GC::StatText();
	// The sweep state was set by hand with no sweep behind it, so it is put back before anything
	// can step the collector.
	GC::State = GC::GCS_Pause;
	EXPECT_EQ(text.IndexOf("[  Sweep  ]"), 0);
	EXPECT_NE(text.IndexOf("Thresh:18014398509481984K"), -1) << text.GetChars();
	EXPECT_STREQ(text.Right(4).GetChars(), "  3K");
	GC::Dept = 0;
}

TEST_F(Collector, EstimatesSaturateInsteadOfWrapping)
{
	// Threshold from a huge estimate.
	GC::Estimate = SIZE_MAX;
	GC::SetThreshold();
	EXPECT_EQ(GC::Threshold, SIZE_MAX);

	// The debt.
	GC::Threshold = 0;
	// With a threshold of 0 the step adds all allocated bytes to the debt, which passes SIZE_MAX.
	// The sum has to stop there before 1024 is taken off; a wrapped one would be tiny.
	GC::Dept = SIZE_MAX - 10;
	GC::Step();
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	EXPECT_EQ(GC::Dept, SIZE_MAX - 1024);
	GC::Dept = 0;

	// The estimate lowered by more than it holds.
	for (int i = 0; i < 50; ++i)
	{
		new DGCTestNode;
	}
	GC::StepMul = 0;
	GC::Step();
	ASSERT_EQ(GC::State, GC::GCS_Sweep);
	// Set to zero by hand while 50 dead nodes wait. Each one the sweep frees lowers the estimate,
	// which must stay at 0 instead of wrapping to a huge number.
	GC::Estimate = 0;
	GC::StepMul = 1;
	GC::Step();
	EXPECT_EQ(GC::Estimate, 0u);
	StepUntil(GC::GCS_Pause);
	EXPECT_EQ(GC::Estimate, 0u);
}

// Randomized mutation during incremental collection. Every store takes its barrier, as the engine's
// code does. After every step: every object reachable from the roots is alive and not dead-white;
// at the end a full collection leaves exactly the reachable objects.
class FStressRandom
{
public:
	explicit FStressRandom(uint32_t seed) : State(seed) {}
	uint32_t operator()(uint32_t range)
	{
		State = State * 1664525u + 1013904223u;
		// Drops the low eight bits, which repeat after short periods in a generator of this kind.
		// A range of 0 would divide by zero; 10 gives 0 to 9.
		return (State >> 8) % range;
	}

private:
	uint32_t State;
};

static std::vector<DGCTestNode *> Reachable()
{
	std::vector<DGCTestNode *> found;
	std::set<DGCTestNode *> seen;
	std::vector<DGCTestNode *> work;
	for (DGCTestNode *&root : TestRoots)
	{
		// Works on the slot itself, so a destroyed root is seen as null and not walked.
		DGCTestNode *r = GC::ReadBarrier(root);
		if (r != nullptr)
		{
			work.push_back(r);
		}
	}
	while (!work.empty())
	{
		DGCTestNode *node = work.back();
		work.pop_back();
		// A node can be queued by several owners or by a cycle. It is expanded the first time
		// only, which also ends the walk.
		if (!seen.insert(node).second)
		{
			continue;
		}
		found.push_back(node);
		DGCTestNode *next[] = { node->A, GC::ReadBarrier(node->B), node->C };
		for (DGCTestNode *n : next)
		{
			if (n != nullptr)
			{
				work.push_back(n);
			}
		}
	}
	// Sorted by address so that the result can be compared directly with the list of live nodes at
	// the end.
	std::sort(found.begin(), found.end());
	return found;
}

TEST_F(Collector, StressRandomMutationDuringIncrementalCycles)
{
	FStressRandom rnd(12345);
	GC::StepMul = 100;	// small steps: cycles spread over many mutations
	int cycles = 0;
	GC::EGCState lastState = GC::State;

	for (int iter = 0; iter < 20000; ++iter)
	{
		std::vector<DGCTestNode *> reach = Reachable();
		for (DGCTestNode *node : reach)
		{
			// Asked first because it compares addresses only, while IsDead reads the node.
			ASSERT_TRUE(IsLive(node)) << "iteration " << iter;
			ASSERT_FALSE(node->IsDead()) << "iteration " << iter << ", state " << GC::State;
		}

		uint32_t op = rnd(10);
		DGCTestNode *owner = reach.empty() ? nullptr : reach[rnd(uint32_t(reach.size()))];
		if (op < 4 || owner == nullptr)
		{
			// A new object, stored into a root or a field of a reachable one.
			DGCTestNode *fresh = new DGCTestNode;
			if (owner == nullptr || rnd(4) == 0)
			{
				// Overwriting a slot may drop everything the old root held, which supplies the
				// garbage for later sweeps.
				TestRoots[rnd(NUM_TEST_ROOTS)] = fresh;
				GC::WriteBarrier(fresh);
			}
			else
			{
				switch (rnd(3))
				{
				case 0: owner->A = fresh; break;
				case 1: owner->B = fresh; break;
				default: owner->C = fresh; break;
				}
				GC::WriteBarrier(owner, fresh);
			}
		}
		else if (op < 7)
		{
			// Relink: point a reachable object at another reachable one.
			DGCTestNode *target = reach[rnd(uint32_t(reach.size()))];
			switch (rnd(3))
			{
			case 0: owner->A = target; break;
			case 1: owner->B = target; break;
			default: owner->C = target; break;
			}
			// Needed even though target is reachable: owner may be black and target still white,
			// and the path that would have marked target may be cut before the marker gets there.
			GC::WriteBarrier(owner, target);
		}
		else if (op < 8)
		{
			// Cut a link or a root.
			if (rnd(2) == 0)
			{
				// Storing null takes no barrier, since it cannot hide a white object behind a
				// black one.
				TestRoots[rnd(NUM_TEST_ROOTS)] = nullptr;
			}
			else
			{
				owner->A = nullptr;
				owner->B = nullptr;
			}
		}
		else if (op < 9)
		{
			// The node keeps its memory until a sweep, and pointers to it read as null from the
			// next walk on.
			owner->Destroy();
		}
		else
		{
			// Allocation pressure without objects.
			M_Free(M_Malloc(256));
		}
		// Forces a step in every iteration, so mutations fall between steps of the same cycle.
		GC::Threshold = 0;
		GC::CheckGC();
		// Counts arrivals in the pause, which are finished cycles, rather than iterations spent
		// there.
		if (lastState != GC::GCS_Pause && GC::State == GC::GCS_Pause)
		{
			cycles++;
		}
		lastState = GC::State;
	}
	EXPECT_GT(cycles, 5);

	GC::FullGC();
	std::vector<DGCTestNode *> reach = Reachable();
	std::vector<DGCTestNode *> live(DGCTestNode::Live.begin(), DGCTestNode::Live.end());
	std::sort(live.begin(), live.end());
	// A node missing from live was freed too early, and one missing from reach was kept without
	// need; equality excludes both.
	EXPECT_EQ(live, reach);
}

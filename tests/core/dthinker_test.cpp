// Thinkers: tic order, thinkers made and destroyed while thinking, status numbers, clean-ups,
// iterators, the thinker-list section of savegames (including damaged ones), and a stress run of
// thinkers that spawn and destroy each other while the collector steps after every tick.

#include <string.h>
#include <stdint.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dthinker.h"
#include "engineerrors.h"
#include "farchive.h"
#include "m_compress.h"
#include "qstring.h"

static std::vector<std::string> TickLog;
static int LiveTestThinkers;

class DThinkTest : public DThinker
{
	DECLARE_POINTY_CLASS(DThinkTest, DThinker)
public:
	DThinkTest(int statnum = STAT_DEFAULT, int id = 0)
		: DThinker(statnum), Id(id)
	{
		LiveTestThinkers++;
	}
	~DThinkTest()
	{
		LiveTestThinkers--;
	}
	void PostBeginPlay() override
	{
		TickLog.push_back("P" + std::to_string(Id));
	}
	void Tick() override
	{
		TickLog.push_back(std::to_string(Id));
		if (Victim != nullptr)
		{
			Victim->Destroy();
			Victim = nullptr;
		}
		if (SpawnStat >= 0)
		{
			int stat = SpawnStat;
			SpawnStat = -1;
			DThinkTest *child = new DThinkTest(stat, SpawnId);
			child->SpawnStat = ChildSpawnStat;
			child->SpawnId = ChildSpawnId;
		}
	}
	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << Id << Victim << Extra;
	}

	int Id;
	int SpawnStat = -1, SpawnId = 0;
	int ChildSpawnStat = -1, ChildSpawnId = 0;
	TObjPtr<DThinkTest> Victim = nullptr;
	DObject *Extra = nullptr;
};
IMPLEMENT_POINTY_CLASS(DThinkTest)
	DECLARE_POINTER(Victim)
	DECLARE_POINTER(Extra)
END_POINTERS

class DThinkOther : public DThinker
{
	DECLARE_CLASS(DThinkOther, DThinker)
public:
	DThinkOther(int statnum = STAT_DEFAULT) : DThinker(statnum) {}
};
IMPLEMENT_CLASS(DThinkOther)

class DThinkNotAThinker : public DObject
{
	DECLARE_CLASS(DThinkNotAThinker, DObject)
};
IMPLEMENT_CLASS(DThinkNotAThinker)

static void ClearTravelling()
{
	while (DThinker *t = DThinker::FirstThinker(STAT_TRAVELLING))
	{
		t->Destroy();
	}
}

class Thinkers : public testing::Test
{
protected:
	void SetUp() override
	{
		PClass::StaticInit();
		ClearTravelling();
		DThinker::DestroyAllThinkers();
		TickLog.clear();
	}
	void TearDown() override
	{
		DThinker::IsOwnedPlayerBody = nullptr;
		ClearTravelling();
		DThinker::DestroyAllThinkers();
		GC::StepMul = 400;
	}
};

static std::vector<std::string> Log(std::initializer_list<const char *> entries)
{
	return std::vector<std::string>(entries.begin(), entries.end());
}

// The thinkers of one list, from its head to its sentinel.
static std::vector<int> ListIds(const FThinkerList &list)
{
	std::vector<int> ids;
	for (DThinker *t = list.GetHead(); t != nullptr && !(t->ObjectFlags & OF_Sentinel); t = t->NextThinker)
	{
		ids.push_back(t->IsKindOf(RUNTIME_CLASS(DThinkTest)) ? static_cast<DThinkTest *>(t)->Id : -1);
	}
	return ids;
}

TEST_F(Thinkers, ListsTickInAscendingStatusOrderAndOnlyFrom32)
{
	new DThinkTest(100, 1);
	new DThinkTest(32, 2);
	new DThinkTest(127, 3);
	new DThinkTest(50, 4);
	new DThinkTest(100, 5);
	new DThinkTest(31, 6);
	new DThinkTest(STAT_TRAVELLING, 7);

	DThinker::RunThinkers();
	EXPECT_EQ(TickLog, Log({ "P2", "2", "P4", "4", "P1", "1", "P5", "5", "P3", "3" }));
	EXPECT_EQ(ListIds(DThinker::Thinkers[100]), (std::vector<int>{ 1, 5 }));
	EXPECT_EQ(DThinker::FreshThinkers[100].GetHead(), nullptr);

	TickLog.clear();
	DThinker::RunThinkers();
	EXPECT_EQ(TickLog, Log({ "2", "4", "1", "5", "3" }));
}

TEST_F(Thinkers, ThinkersMadeWhileThinkingTickInTheSameTic)
{
	DThinkTest *x = new DThinkTest(50, 1);
	DThinkTest *y = new DThinkTest(100, 2);
	DThinker::RunThinkers();
	TickLog.clear();

	// In the regular phase: x spawns 3 at 100, y spawns 4 at 40.
	// In the first fresh pass: 4 (at 40) spawns 5 at 60, ahead of the pass, so 5 ticks in it;
	// 3 (at 100) spawns 6 at 32, behind the pass, so 6 ticks in a further pass.
	x->SpawnStat = 100, x->SpawnId = 3, x->ChildSpawnStat = 32, x->ChildSpawnId = 6;
	y->SpawnStat = 40, y->SpawnId = 4, y->ChildSpawnStat = 60, y->ChildSpawnId = 5;
	DThinker::RunThinkers();
	EXPECT_EQ(TickLog, Log({ "1", "2", "P4", "4", "P5", "5", "P3", "3", "P6", "6" }));
}

TEST_F(Thinkers, AThinkerDestroyingTheNextOneIsFollowedByTheOneAfter)
{
	DThinkTest *a = new DThinkTest(100, 1);
	DThinkTest *b = new DThinkTest(100, 2);
	new DThinkTest(100, 3);
	DThinker::RunThinkers();
	TickLog.clear();

	a->Victim = b;
	DThinker::RunThinkers();
	EXPECT_EQ(TickLog, Log({ "1", "3" }));
	EXPECT_EQ(ListIds(DThinker::Thinkers[100]), (std::vector<int>{ 1, 3 }));
	GC::FullGC();
	EXPECT_EQ(LiveTestThinkers, 2);
}

TEST_F(Thinkers, ChangingTheStatusOfAJustSpawnedThinker)
{
	DThinkTest *low = new DThinkTest(100, 1);
	DThinkTest *high = new DThinkTest(100, 2);
	low->ChangeStatNum(10);
	high->ChangeStatNum(50);
	EXPECT_EQ(DThinker::Thinkers[10].GetHead(), low);
	EXPECT_TRUE(low->ObjectFlags & OF_JustSpawned);
	EXPECT_EQ(DThinker::FreshThinkers[50].GetHead(), high);
	EXPECT_EQ(DThinker::Thinkers[50].GetHead(), nullptr);
	EXPECT_EQ(ListIds(DThinker::FreshThinkers[100]), std::vector<int>{});

	// Once ticked, a change lands in the regular list.
	DThinker::RunThinkers();
	high->ChangeStatNum(60);
	EXPECT_EQ(DThinker::Thinkers[60].GetHead(), high);
}

TEST_F(Thinkers, StatusNumbersOutOfRangeAreClamped)
{
	DThinkTest *big = new DThinkTest(200, 1);
	DThinkTest *negative = new DThinkTest(-1, 2);
	EXPECT_EQ(ListIds(DThinker::FreshThinkers[MAX_STATNUM]), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(DThinker::FirstThinker(300), big);
	big->ChangeStatNum(-5);
	EXPECT_EQ(DThinker::FirstThinker(MAX_STATNUM), negative);
	EXPECT_EQ(DThinker::FreshThinkers[MAX_STATNUM].GetTail(), big);
}

TEST_F(Thinkers, FirstThinkerFallsBackToTheFreshList)
{
	DThinkTest *ticked = new DThinkTest(70, 1);
	DThinker::RunThinkers();
	DThinkTest *fresh = new DThinkTest(80, 2);
	EXPECT_EQ(DThinker::FirstThinker(70), ticked);
	EXPECT_EQ(DThinker::FirstThinker(80), fresh);
	EXPECT_EQ(DThinker::FirstThinker(90), nullptr);
	ticked->Destroy();
	// The list keeps its sentinel, but has no head.
	EXPECT_EQ(DThinker::FirstThinker(70), nullptr);
	EXPECT_FALSE(DThinker::Thinkers[70].IsEmpty());
}

TEST_F(Thinkers, AThinkerInTheFreshListThatAlreadyTickedIsAnError)
{
	DThinkTest *t = new DThinkTest(100, 1);
	t->ObjectFlags &= ~OF_JustSpawned;
	try
	{
		DThinker::RunThinkers();
		FAIL() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "There is a thinker in the fresh list that has already ticked.\n");
	}
}

static std::vector<int> IterateIds(FThinkerIterator &it)
{
	std::vector<int> ids;
	while (DThinker *t = it.Next())
	{
		ids.push_back(t->IsKindOf(RUNTIME_CLASS(DThinkTest)) ? static_cast<DThinkTest *>(t)->Id : -1);
	}
	return ids;
}

static bool IsBodyHook(DThinker *t)
{
	return t->IsKindOf(RUNTIME_CLASS(DThinkTest)) && static_cast<DThinkTest *>(t)->Id == 33;
}

TEST_F(Thinkers, IteratorsSearchTheTickingListsOrOneStatusNumber)
{
	new DThinkTest(STAT_TRAVELLING, 4);
	new DThinkTest(10, 10);
	new DThinkTest(127, 127);
	new DThinkOther(100);
	new DThinkTest(STAT_PLAYER, 33);
	DThinker::RunThinkers();
	new DThinkTest(32, 32);		// fresh
	new DThinkTest(100, 100);	// fresh, after the other class's thinker

	TThinkerIterator<DThinkTest> all;
	EXPECT_EQ(IterateIds(all), (std::vector<int>{ 32, 33, 100, 127 }));
	// At the end it stands at the start again.
	EXPECT_EQ(IterateIds(all), (std::vector<int>{ 32, 33, 100, 127 }));

	TThinkerIterator<DThinkTest> travelling(STAT_TRAVELLING);
	EXPECT_EQ(IterateIds(travelling), std::vector<int>{ 4 });
	TThinkerIterator<DThinkTest> belowTicking(10);
	EXPECT_EQ(IterateIds(belowTicking), std::vector<int>{ 10 });
	TThinkerIterator<DThinker> anyClass(100);
	EXPECT_EQ(IterateIds(anyClass), (std::vector<int>{ -1, 100 }));
	TThinkerIterator<DThinker> byName(FName("ThinkOther"), 100);
	EXPECT_EQ(IterateIds(byName), std::vector<int>{ -1 });
	TThinkerIterator<DThinker> noClass(FName("NoSuchThinkerClass"));
	EXPECT_EQ(noClass.Next(), nullptr);
	FThinkerIterator nullClass(nullptr);
	EXPECT_EQ(nullClass.Next(), nullptr);
}

TEST_F(Thinkers, IteratorsContinueAfterAGivenThinker)
{
	DThinkTest *a = new DThinkTest(100, 101);
	DThinkTest *b = new DThinkTest(100, 102);
	DThinker::RunThinkers();
	new DThinkTest(100, 103);

	TThinkerIterator<DThinkTest> afterA(100, a);
	EXPECT_EQ(IterateIds(afterA), (std::vector<int>{ 102, 103 }));
	// After the last of its list, or after none: from the start.
	TThinkerIterator<DThinkTest> afterB(100, b);
	EXPECT_EQ(IterateIds(afterB), (std::vector<int>{ 101, 102, 103 }));
	TThinkerIterator<DThinkTest> afterNone(100, nullptr);
	EXPECT_EQ(IterateIds(afterNone), (std::vector<int>{ 101, 102, 103 }));
}

TEST_F(Thinkers, CallersMayDestroyTheThinkerJustReturned)
{
	for (int i = 0; i < 5; ++i)
	{
		new DThinkTest(100, i);
	}
	TThinkerIterator<DThinkTest> it;
	int visited = 0;
	while (DThinkTest *t = it.Next())
	{
		t->Destroy();
		visited++;
	}
	EXPECT_EQ(visited, 5);
	EXPECT_EQ(DThinker::FirstThinker(100), nullptr);
}

TEST_F(Thinkers, DestroyAllThinkersSparesTheTravellingList)
{
	DThinkTest *traveller = new DThinkTest(STAT_TRAVELLING, 4);
	new DThinkTest(0, 1);
	new DThinkTest(100, 2);
	DThinker::RunThinkers();
	new DThinkTest(50, 3);
	ASSERT_EQ(LiveTestThinkers, 4);

	DThinker::DestroyAllThinkers();
	EXPECT_EQ(LiveTestThinkers, 1);
	EXPECT_EQ(DThinker::FirstThinker(STAT_TRAVELLING), traveller);
	// Made this tic and never ticked (list 4 does not tick), it waits in the fresh list.
	EXPECT_EQ(DThinker::FreshThinkers[STAT_TRAVELLING].GetHead(), traveller);
	for (int i = 0; i <= MAX_STATNUM; ++i)
	{
		if (i != STAT_TRAVELLING)
		{
			EXPECT_EQ(DThinker::Thinkers[i].Sentinel, nullptr) << "list " << i;
			EXPECT_EQ(DThinker::FreshThinkers[i].Sentinel, nullptr) << "fresh list " << i;
		}
	}
}

// The waiting console commands keep a list of their own: level changes leave it, the play ticker's
// tic does not run it, and running it alone ticks it like any list (fresh thinkers in the same pass).
TEST_F(Thinkers, TheWaitingCommandListOutlivesLevelChangesAndTicksOnItsOwn)
{
	DThinkTest *waiting = new DThinkTest(STAT_WAITINGCOMMAND, 1);
	new DThinkTest(100, 2);
	DThinker::RunThinkers();
	EXPECT_EQ(TickLog, Log({ "P2", "2" }));

	TickLog.clear();
	waiting->SpawnStat = STAT_WAITINGCOMMAND, waiting->SpawnId = 3;
	DThinker::RunThinkerList(STAT_WAITINGCOMMAND);
	EXPECT_EQ(TickLog, Log({ "P1", "1", "P3", "3" }));

	DThinker::DestroyAllThinkers();
	DThinker::DestroyMostThinkers();
	EXPECT_EQ(LiveTestThinkers, 2);
	TickLog.clear();
	DThinker::RunThinkerList(STAT_WAITINGCOMMAND);
	EXPECT_EQ(TickLog, Log({ "1", "3" }));

	for (DThinkTest *t : { waiting, static_cast<DThinkTest *>(DThinker::FirstThinker(STAT_WAITINGCOMMAND)->NextThinker) })
	{
		t->Destroy();
	}
	GC::FullGC();
	EXPECT_EQ(LiveTestThinkers, 0);
}

TEST_F(Thinkers, DestroyMostThinkersSetsOwnedPlayerBodiesAside)
{
	DThinkTest *body = new DThinkTest(STAT_PLAYER, 33);
	new DThinkTest(STAT_PLAYER, 34);	// a body no player owns
	new DThinkTest(100, 1);
	DThinker::IsOwnedPlayerBody = IsBodyHook;

	DThinker::DestroyMostThinkers();
	EXPECT_EQ(LiveTestThinkers, 1);
	EXPECT_EQ(DThinker::Thinkers[STAT_SIDELIST].GetHead(), body);
	EXPECT_EQ(body->NextThinker, DThinker::Thinkers[STAT_SIDELIST].Sentinel);
	// The player list keeps its sentinel; the fresh list of 33 is gone.
	EXPECT_NE(DThinker::FreshThinkers[STAT_PLAYER].Sentinel, nullptr);
	EXPECT_EQ(DThinker::FreshThinkers[STAT_PLAYER].GetHead(), nullptr);
	EXPECT_EQ(DThinker::Thinkers[100].Sentinel, nullptr);
	// The side list neither ticks nor shows up in searches.
	TThinkerIterator<DThinkTest> all;
	EXPECT_EQ(all.Next(), nullptr);
	DThinker::RunThinkers();
	EXPECT_TRUE(TickLog.empty());
}

//==========================================================================
//
// The thinker-list section of savegames
//
//==========================================================================

static void Save(FCompressedMemFile &file)
{
	file.Open();
	FArchive arc(file);
	DThinker::SerializeAll(arc, false);
}

static int ListsWithSentinels()
{
	int count = 0;
	for (int i = 0; i <= MAX_STATNUM; ++i)
	{
		count += DThinker::Thinkers[i].Sentinel != nullptr || DThinker::FreshThinkers[i].Sentinel != nullptr;
	}
	return count;
}

TEST_F(Thinkers, SavedListsLoadBackInOrder)
{
	DThinkTest *a = new DThinkTest(100, 1);
	DThinkTest *b = new DThinkTest(100, 2);
	new DThinkTest(32, 3);
	DThinkTest *light = new DThinkTest(38, 4);
	DThinker::RunThinkers();
	new DThinkTest(100, 5);		// still fresh when saved
	a->Victim = b;
	b->Victim = a;
	light->Destroy();			// list 38 keeps its sentinel: an empty section

	// Saved twice: a memory file is read back once.
	FCompressedMemFile file, copy;
	int sections = ListsWithSentinels();
	Save(file);
	Save(copy);
	ASSERT_TRUE(copy.Reopen());
	{
		// The section count, then the lowest status number.
		FArchive arc(copy);
		int count;
		BYTE stat;
		arc << count << stat;
		EXPECT_EQ(count, sections);
		bool travelling = DThinker::Thinkers[STAT_TRAVELLING].Sentinel != nullptr ||
			DThinker::FreshThinkers[STAT_TRAVELLING].Sentinel != nullptr;
		EXPECT_EQ(stat, travelling ? STAT_TRAVELLING : 32);
	}
	ASSERT_TRUE(file.Reopen());
	{
		FArchive arc(file);
		DThinker::SerializeAll(arc, false);
	}
	EXPECT_FALSE(DThinker::bSerialOverride);
	EXPECT_EQ(ListIds(DThinker::Thinkers[32]), std::vector<int>{ 3 });
	// Loaded thinkers carry no just-spawned mark, so all go to the regular lists, in saved order.
	EXPECT_EQ(ListIds(DThinker::Thinkers[100]), (std::vector<int>{ 1, 2, 5 }));
	EXPECT_EQ(DThinker::FirstThinker(38), nullptr);
	DThinkTest *na = static_cast<DThinkTest *>(DThinker::FirstThinker(100));
	DThinkTest *nb = static_cast<DThinkTest *>(na->NextThinker);
	EXPECT_NE(na, a);
	EXPECT_EQ(na->Victim, nb);
	EXPECT_EQ(nb->Victim, na);
	GC::FullGC();
	EXPECT_EQ(LiveTestThinkers, 4);
}

// Builds a savegame section by hand: count, status number, then whatever write adds.
template<class F> static void SaveRaw(FCompressedMemFile &file, int count, BYTE stat, F write)
{
	file.Open();
	FArchive arc(file);
	arc << count << stat;
	write(arc);
}

static std::string LoadError(FCompressedMemFile &file)
{
	file.Reopen();
	FArchive arc(file);
	try
	{
		DThinker::SerializeAll(arc, false);
	}
	catch (CRecoverableError &err)
	{
		return err.GetMessage() != nullptr ? err.GetMessage() : "";
	}
	return "no error";
}

TEST_F(Thinkers, DamagedThinkerSectionsAreRefused)
{
	struct Case
	{
		const char *what;
		int count;
		BYTE stat;
		const char *message;
	};
	const Case cases[] = {
		{ "too many sections", 129, 32, "The thinker lists in this savegame claim 129 status numbers; there are only 128\n" },
		{ "negative count", -1, 32, "The thinker lists in this savegame claim -1 status numbers; there are only 128\n" },
		{ "status number beyond the lists", 1, 128, "The thinker lists in this savegame name status number 128; the highest is 127\n" },
		{ "the all-ones pointer as a thinker", 1, 32, "An object reference in the archive is no object\n" },
	};
	for (const Case &c : cases)
	{
		DThinkTest *survivor = new DThinkTest(100, 1);
		(void)survivor;
		FCompressedMemFile file;
		const bool m1 = strstr(c.what, "all-ones") != nullptr;
		SaveRaw(file, c.count, c.stat, [m1](FArchive &arc) {
			DThinker *t = m1 ? reinterpret_cast<DThinker *>(~uintptr_t(0)) : nullptr;
			arc << t;
		});
		EXPECT_EQ(LoadError(file), c.message) << c.what;
		EXPECT_FALSE(DThinker::bSerialOverride) << c.what;
		GC::FullGC();
		EXPECT_EQ(LiveTestThinkers, 0) << c.what;
	}
}

TEST_F(Thinkers, AnObjectThatIsNoThinkerIsRefused)
{
	DThinkTest *holder = new DThinkTest(100, 1);
	DThinkNotAThinker *stranger = new DThinkNotAThinker;
	holder->Extra = stranger;
	FCompressedMemFile file;
	SaveRaw(file, 1, 100, [&](FArchive &arc) {
		DThinker *t = holder;
		arc << t;
		// The list then refers back to the object read as the holder's field.
		arc.WriteObject(stranger);
		t = nullptr;
		arc << t;
	});
	holder->Extra = nullptr;
	// The archive refuses a reference of the wrong kind before the thinker lists' own check.
	EXPECT_EQ(LoadError(file), "Object reference to a ThinkNotAThinker where a Thinker belongs\n");
	EXPECT_FALSE(DThinker::bSerialOverride);
	// Everything read before the error is gone again.
	GC::FullGC();
	EXPECT_EQ(LiveTestThinkers, 0);
}

TEST_F(Thinkers, APlaceholderClassIsNeverConstructed)
{
	PClass *ghost = RUNTIME_CLASS(DThinker)->FindClassTentative("ThinkGhost");
	ASSERT_EQ(ghost->Size, ~0u);
	FCompressedMemFile file;
	SaveRaw(file, 1, 100, [](FArchive &arc) {
		arc.WriteByte(0x02);	// a new object of a class not yet in the archive
		arc.WriteString("ThinkGhost");
	});
	std::string message = LoadError(file);
	EXPECT_NE(message.find("ThinkGhost"), std::string::npos) << message;
	EXPECT_FALSE(DThinker::bSerialOverride);
	for (DObject *probe = GC::Root; probe != nullptr; probe = probe->ObjNext)
	{
		EXPECT_NE(probe->GetClass(), ghost);
	}
}

//==========================================================================
//
// Stress: thinkers spawn, point at and destroy each other while the collector steps after every
// tick. The sanitizer build catches any use of a freed thinker.
//
//==========================================================================

class DThinkStress : public DThinker
{
	DECLARE_POINTY_CLASS(DThinkStress, DThinker)
public:
	DThinkStress(int statnum = STAT_DEFAULT, uint32_t seed = 1)
		: DThinker(statnum), Seed(seed)
	{
		LiveTestThinkers++;
	}
	~DThinkStress()
	{
		LiveTestThinkers--;
	}
	uint32_t Next(uint32_t range)
	{
		Seed = Seed * 1664525u + 1013904223u;
		return (Seed >> 8) % range;
	}
	void Tick() override
	{
		// Read what we point at: a freed target would show here.
		if (Friend != nullptr)
		{
			Sum += Friend->Seed & 1;
		}
		switch (Next(8))
		{
		case 0:
		case 1:
			if (LiveTestThinkers < 400)
			{
				DThinkStress *child = new DThinkStress(32 + int(Next(96)), Seed ^ 0x9E3779B9u);
				child->Friend = this;
				GC::WriteBarrier(child, this);
			}
			break;
		case 2:
			if (Friend != nullptr)
			{
				Friend->Destroy();
			}
			break;
		case 3:
		{
			// Befriend a random thinker of some status number.
			DThinker *other = DThinker::FirstThinker(32 + int(Next(96)));
			if (other != nullptr && other->IsKindOf(RUNTIME_CLASS(DThinkStress)))
			{
				Friend = static_cast<DThinkStress *>(other);
				GC::WriteBarrier(this, other);
			}
			break;
		}
		case 4:
			// Not during the first tick: the thinker would land in a fresh list it already left.
			if (!(ObjectFlags & OF_JustSpawned))
			{
				ChangeStatNum(32 + int(Next(96)));
			}
			break;
		case 5:
			if (Next(4) == 0)
			{
				Destroy();
			}
			break;
		default:
			break;
		}
	}

	uint32_t Seed;
	uint32_t Sum = 0;
	TObjPtr<DThinkStress> Friend = nullptr;
};
IMPLEMENT_POINTY_CLASS(DThinkStress)
	DECLARE_POINTER(Friend)
END_POINTERS

TEST_F(Thinkers, StressSpawningAndDestroyingWhileCollecting)
{
	for (uint32_t i = 0; i < 50; ++i)
	{
		new DThinkStress(32 + int(i % 96), i * 7919u + 1);
	}
	GC::StepMul = 100;
	for (int tic = 0; tic < 300; ++tic)
	{
		GC::Threshold = 0;	// step after every tick
		DThinker::RunThinkers();
		// Every thinker in the lists is alive and linked both ways.
		int linked = 0;
		for (int i = 0; i <= MAX_STATNUM; ++i)
		{
			for (const FThinkerList *list : { &DThinker::Thinkers[i], &DThinker::FreshThinkers[i] })
			{
				for (DThinker *t = list->GetHead(); t != nullptr && !(t->ObjectFlags & OF_Sentinel); t = t->NextThinker)
				{
					ASSERT_FALSE(t->ObjectFlags & OF_EuthanizeMe);
					ASSERT_FALSE(t->IsDead()) << "tic " << tic;
					ASSERT_EQ(t->NextThinker->PrevThinker, t);
					linked++;
				}
			}
		}
		ASSERT_LE(linked, LiveTestThinkers);
	}
	GC::FullGC();
	int linked = 0;
	TThinkerIterator<DThinkStress> it;
	while (it.Next() != nullptr)
	{
		linked++;
	}
	// Everything left alive is exactly what the lists hold.
	EXPECT_EQ(linked, LiveTestThinkers);
}

// Growable arrays: storage and growth, element lifetimes, element operations and the owning and
// auto-growing variants.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "tarray.h"
#include "qstring.h"
#include "dobjgc.h"

namespace
{

// An element that logs every construction and destruction by its id, to check which element code
// runs and in which order. It stays relocatable: it holds no pointer into itself.
struct Tracer
{
	// One log serves every Tracer, so entries outlive the array that caused them. A test must
	// clear it, or call FillTracers, just before the step whose entries it compares.
	static std::vector<std::string> Log;
	int Id;

	// Logs no id, and leaves -1 in the element, so a default-constructed element can be told from
	// one that a test numbered.
	Tracer() : Id(-1) { Log.push_back("ctor"); }
	// Logs nothing: a temporary made by a test appears only through its copy and its destructor,
	// and a lone local adds no entry when it is made.
	Tracer(int id) : Id(id) {}
	Tracer(const Tracer &other) : Id(other.Id) { Log.push_back("copy " + std::to_string(Id)); }
	Tracer &operator=(const Tracer &other) { Id = other.Id; Log.push_back("assign " + std::to_string(Id)); return *this; }
	~Tracer() { Log.push_back("dtor " + std::to_string(Id)); }
};
std::vector<std::string> Tracer::Log;

// Fills an array with Tracers 0 .. n-1 and forgets the log of doing so.
void FillTracers(TArray<Tracer> &arr, int n)
{
	for (int i = 0; i < n; ++i)
	{
		arr.Push(Tracer(i));
	}
	// Each Push above logs the copy into the array and the destruction of the temporary, so a test
	// would otherwise start with those entries in front of its own.
	Tracer::Log.clear();
}

std::vector<int> Ids(const TArray<Tracer> &arr)
{
	std::vector<int> ids;
	for (unsigned i = 0; i < arr.Size(); ++i)
	{
		ids.push_back(arr[i].Id);
	}
	return ids;
}

std::vector<int> Values(const TArray<int> &arr)
{
	std::vector<int> v;
	for (unsigned i = 0; i < arr.Size(); ++i)
	{
		v.push_back(arr[i]);
	}
	return v;
}

// Pushes one value at a time instead of sizing the array first, so a short list ends with a
// capacity of 16. ShrinkToFitTrimsTheSlack and SelfAssignmentChangesNothing depend on that slack.
TArray<int> MakeInts(std::initializer_list<int> values)
{
	TArray<int> arr;
	for (int v : values)
	{
		arr.Push(v);
	}
	return arr;
}

// Gives the address of the first element, or null when the array holds no block. Comparing two
// results tells whether the elements were moved to another block in between.
const int *Block(const TArray<int> &arr)
{
	return arr.begin().Ptr;
}

} // namespace

TEST(TArrayStorage, DefaultArrayHoldsNoBlock)
{
	// Read before the array exists and compared after its scope ends, so the check covers
	// construction, the calls and the destructor together.
	size_t before = GC::AllocBytes;
	{
		TArray<int> arr;
		EXPECT_EQ(arr.Size(), 0u);
		EXPECT_EQ(arr.Max(), 0u);
		EXPECT_EQ(Block(arr), nullptr);
		// Requests for zero elements and the emptying calls must not allocate on an array without
		// a block; Reserve(0) still answers the index where the next element would go, 0.
		arr.Grow(0);
		EXPECT_EQ(arr.Reserve(0), 0u);
		arr.Clear();
		arr.ShrinkToFit();
		EXPECT_EQ(Block(arr), nullptr);
		EXPECT_EQ(arr.Max(), 0u);
	}
	EXPECT_EQ(GC::AllocBytes, before);
}

TEST(TArrayStorage, PushGrowsThroughTheCapacitySequence)
{
	// The first block holds 16, and each later one adds half of the current capacity, rounded
	// down: 16 + 8 = 24, 81 + 40 = 121, 2053 + 1026 = 3079.
	static const unsigned expected[] = { 16, 24, 36, 54, 81, 121, 181, 271, 406, 609, 913, 1369, 2053, 3079 };
	TArray<int> arr;
	std::vector<unsigned> seen;
	// The last push fills the capacity of 3079 exactly. One more would grow the block again and
	// add an entry that the table does not list.
	for (int i = 0; i < 3079; ++i)
	{
		arr.Push(i);
		if (seen.empty() || seen.back() != arr.Max())
		{
			seen.push_back(arr.Max());
		}
	}
	EXPECT_EQ(seen, std::vector<unsigned>(std::begin(expected), std::end(expected)));
}

// The plain append grows as Push does and keeps every value, a copy of one of its own elements
// included: the value is taken before the block can move.
TEST(TArrayStorage, PushValueAppendsLikePush)
{
	TArray<int *> plain, pushed;
	int cells[400];
	for (int i = 0; i < 400; ++i)
	{
		// Every seventh append repeats the element at i / 2, which exists because i / 2 is below
		// i. At i = 181 this meets a full block (181 is a capacity in the growth sequence and 181
		// % 7 is 6), so the source, element 90, lies in the block that is being replaced.
		int *value = i % 7 == 6 ? pushed[i / 2] : &cells[i];
		plain.PushValue(i % 7 == 6 ? plain[i / 2] : &cells[i]);
		pushed.Push(value);
		ASSERT_EQ(plain.Max(), pushed.Max()) << "after " << i + 1 << " appends";
	}
	ASSERT_EQ(plain.Size(), pushed.Size());
	for (unsigned i = 0; i < plain.Size(); ++i)
	{
		EXPECT_EQ(plain[i], pushed[i]) << "at " << i;
	}
}

TEST(TArrayStorage, GrowByOneFromAFullBlock)
{
	// Each row: the size of a full array and the capacity after making room for one more.
	struct Case { int full; unsigned expected; };
	// The new capacity is the old one plus half, but at least 16. A full 5 would give 7 and so
	// gets 16; a full 17 gives 17 + 8 = 25; a full 100 gives 150.
	static const Case cases[] = { { 0, 16 }, { 5, 16 }, { 16, 24 }, { 24, 36 }, { 17, 25 }, { 100, 150 } };
	for (const Case &c : cases)
	{
		TArray<int> arr(c.full);
		for (int i = 0; i < c.full; ++i)
		{
			arr.Push(i);
		}
		// The constructor's capacity is taken as given and the pushes just fill it. Without this
		// precondition Grow(1) might find room already and the row would test nothing.
		ASSERT_EQ(arr.Max(), unsigned(c.full));
		arr.Grow(1);
		EXPECT_EQ(arr.Max(), c.expected) << "for a full array of " << c.full;
		EXPECT_EQ(arr.Size(), unsigned(c.full)) << "for a full array of " << c.full;
	}
}

TEST(TArrayStorage, ResizeMeetsLargeRequestsExactly)
{
	// Each row: the count of a full array of 16 after Resize and the capacity that must result.
	struct Case { unsigned count; unsigned expected; };
	// From a capacity of 16 the usual step leads to 24. A count of 20 fits in that step and gets
	// 24, while 30 exceeds it and gets exactly 30. Counts of 16 and 3 need no growth, and
	// shrinking the count does not give capacity back.
	static const Case cases[] = { { 20, 24 }, { 30, 30 }, { 16, 16 }, { 3, 16 } };
	for (const Case &c : cases)
	{
		TArray<int> arr(16);
		arr.Resize(16);
		arr.Resize(c.count);
		EXPECT_EQ(arr.Size(), c.count) << "for Resize(" << c.count << ")";
		EXPECT_EQ(arr.Max(), c.expected) << "for Resize(" << c.count << ")";
	}
}

TEST(TArrayStorage, ResizeConstructsAndDestroysAtTheEnd)
{
	{
		TArray<Tracer> arr;
		Tracer::Log.clear();
		// A request of 100 is beyond the first step of 16, so the capacity is exactly 100, and
		// each new element is default-constructed in place, with no copies in the log.
		arr.Resize(100);
		EXPECT_EQ(arr.Size(), 100u);
		EXPECT_EQ(arr.Max(), 100u);
		EXPECT_EQ(Tracer::Log, std::vector<std::string>(100, "ctor"));
	}
	// The array of the scope above has logged 100 destructions by now; FillTracers clears them
	// along with its own entries.
	TArray<Tracer> arr;
	FillTracers(arr, 4);
	unsigned max = arr.Max();
	const Tracer *block = arr.begin().Ptr;

	arr.Resize(4);
	EXPECT_TRUE(Tracer::Log.empty()) << "Resize to the current count ran element code";

	// Elements are destroyed in index order, while the block and its capacity stay for later use.
	arr.Resize(0);
	EXPECT_EQ(Tracer::Log, (std::vector<std::string>{ "dtor 0", "dtor 1", "dtor 2", "dtor 3" }));
	EXPECT_EQ(arr.Max(), max);
	EXPECT_EQ(arr.begin().Ptr, block);
}

TEST(TArrayStorage, ReserveAppendsDefaultElements)
{
	TArray<Tracer> arr;
	FillTracers(arr, 5);
	// Reserve answers the index of the first new element, which is the old count, 5. The new
	// elements are 5, 6 and 7, and the capacity of 16 already has room for them.
	EXPECT_EQ(arr.Reserve(3), 5u);
	EXPECT_EQ(arr.Size(), 8u);
	EXPECT_EQ(Tracer::Log, (std::vector<std::string>{ "ctor", "ctor", "ctor" }));
	EXPECT_EQ(arr[7].Id, -1);
}

TEST(TArrayStorage, ClearKeepsTheBlockAndShrinkGivesItBack)
{
	TArray<Tracer> arr;
	FillTracers(arr, 3);
	unsigned max = arr.Max();
	arr.Clear();
	EXPECT_EQ(Tracer::Log, (std::vector<std::string>{ "dtor 0", "dtor 1", "dtor 2" }));
	EXPECT_EQ(arr.Size(), 0u);
	EXPECT_EQ(arr.Max(), max);
	EXPECT_NE(arr.begin().Ptr, nullptr);
	// With no elements left, trimming frees the block altogether, where Clear alone had kept it.
	arr.ShrinkToFit();
	EXPECT_EQ(arr.Max(), 0u);
	EXPECT_EQ(arr.begin().Ptr, nullptr);
}

TEST(TArrayStorage, ShrinkToFitTrimsTheSlack)
{
	TArray<int> arr = MakeInts({ 1, 2, 3, 4, 5 });
	ASSERT_EQ(arr.Max(), 16u);
	arr.ShrinkToFit();
	EXPECT_EQ(arr.Max(), 5u);
	EXPECT_EQ(Values(arr), (std::vector<int>{ 1, 2, 3, 4, 5 }));
	const int *block = Block(arr);
	// Nothing is left to trim, so a second call must leave the block where it is.
	arr.ShrinkToFit();
	EXPECT_EQ(Block(arr), block);
	// The growth rule starts from the trimmed capacity: 5 + 2 = 7 is below the minimum, so the
	// result is 16 again.
	arr.Grow(1);
	EXPECT_EQ(arr.Max(), 16u);
}

TEST(TArrayStorage, ZeroSizeBlockIsKept)
{
	size_t before = GC::AllocBytes;
	{
		// Asking for a capacity of 0 differs from default construction: a real block is allocated
		// and counted, though it holds no element. ShrinkToFit keeps it, as the capacity already
		// equals the count.
		TArray<int> arr(0);
		EXPECT_NE(Block(arr), nullptr);
		EXPECT_EQ(arr.Max(), 0u);
		arr.ShrinkToFit();
		EXPECT_NE(Block(arr), nullptr);
		EXPECT_GT(GC::AllocBytes, before);
		arr.Push(7);
		EXPECT_EQ(arr.Max(), 16u);
	}
	EXPECT_EQ(GC::AllocBytes, before);
}

TEST(TArrayStorage, GrowthMovesElementsAsBytes)
{
	TArray<Tracer> arr;
	FillTracers(arr, 16);
	// The array is full at 16, so growth needs 1016, more than the step to 24, and gets exactly
	// that. The empty log shows that elements are moved without copy or destructor calls, so an
	// element type must not hold a pointer into itself.
	arr.Grow(1000);
	EXPECT_TRUE(Tracer::Log.empty()) << "growing ran element code";
	EXPECT_EQ(arr.Max(), 1016u);
	for (unsigned i = 0; i < 16; ++i)
	{
		EXPECT_EQ(arr[i].Id, int(i));
	}
}

namespace
{
struct VirtualBase
{
	// Shared by all instances; a test sets it to 0 before it counts.
	static int Destroyed;
	virtual ~VirtualBase() { ++Destroyed; }
	int Value = 0;
};
int VirtualBase::Destroyed;
}

TEST(TArrayStorage, DestroysThroughAVirtualDestructor)
{
	VirtualBase::Destroyed = 0;
	{
		TArray<VirtualBase> arr;
		arr.Resize(3);
		// Drops two of the three elements; the third is destroyed when the array leaves its scope,
		// which brings the count to 3.
		arr.Resize(1);
		EXPECT_EQ(VirtualBase::Destroyed, 2);
	}
	EXPECT_EQ(VirtualBase::Destroyed, 3);
}

TEST(TArrayDeathTest, GrowthPastThirtyTwoBitsIsFatal)
{
	TArray<int> arr = MakeInts({ 1 });
	// The needed count, 1 + 4294967295, wraps to 0 in 32 bits, and an unchecked sum would look as
	// if there were room. Each death test runs its statement in a child process, so the array here
	// still has one element for the next line.
	EXPECT_DEATH(arr.Grow(~0u), "An array of 1 elements cannot grow by 4294967295 more");
	EXPECT_DEATH(arr.Reserve(~0u), "cannot grow");
	// Inserting at index ~0u needs index + 1 elements, which wraps to 0 in the same way.
	EXPECT_DEATH(arr.Insert(~0u, 5), "cannot grow");
}

TEST(TArrayElements, PushReturnsIndicesAndPopHandsOut)
{
	TArray<int> arr;
	for (unsigned i = 0; i < 5; ++i)
	{
		EXPECT_EQ(arr.Push(int(i * 10)), i);
	}
	EXPECT_EQ(arr.Size(), 5u);
	EXPECT_EQ(arr.Last(), 40);

	TArray<int> one = MakeInts({ 9 });
	int out = -1;
	EXPECT_TRUE(one.Pop(out));
	EXPECT_EQ(out, 9);
	EXPECT_EQ(one.Size(), 0u);
	EXPECT_EQ(one.Max(), 16u);
	// Set back to -1 so that the failed Pop can be seen to leave the output variable alone.
	out = -1;
	EXPECT_FALSE(one.Pop(out));
	EXPECT_EQ(out, -1);
	EXPECT_FALSE(one.Pop());
}

TEST(TArrayElements, PopDestroysTheElement)
{
	TArray<Tracer> arr;
	FillTracers(arr, 2);
	// Made after the log was cleared, yet it adds no entry, because construction from an id is
	// silent.
	Tracer out(-5);
	EXPECT_TRUE(arr.Pop(out));
	// The value must be assigned out before the element is destroyed; in the other order the
	// caller would receive a dead object's content. Pop without an argument skips the assignment.
	EXPECT_EQ(Tracer::Log, (std::vector<std::string>{ "assign 1", "dtor 1" }));
	Tracer::Log.clear();
	EXPECT_TRUE(arr.Pop());
	EXPECT_EQ(Tracer::Log, (std::vector<std::string>{ "dtor 0" }));
}

TEST(TArrayElements, DeleteRemovesRuns)
{
	// Each row: Delete(index, count) on [0 1 2 3 4] and what remains; count -1 means the
	// single-element form.
	struct Case { unsigned index; int count; std::vector<int> expected; };
	// An index at or past the count of 5 is ignored in both forms. A run that reaches past the end
	// is cut to what is there, so Delete(2, 10) removes three elements, and a count of 0 removes
	// nothing.
	const Case cases[] = {
		{ 5, -1, { 0, 1, 2, 3, 4 } },
		{ 9, -1, { 0, 1, 2, 3, 4 } },
		{ 4, -1, { 0, 1, 2, 3 } },
		{ 0, -1, { 1, 2, 3, 4 } },
		{ 2, 10, { 0, 1 } },
		{ 1, 2, { 0, 3, 4 } },
		{ 1, 0, { 0, 1, 2, 3, 4 } },
		{ 7, 2, { 0, 1, 2, 3, 4 } },
	};
	for (const Case &c : cases)
	{
		TArray<int> arr = MakeInts({ 0, 1, 2, 3, 4 });
		if (c.count < 0)
		{
			arr.Delete(c.index);
		}
		else
		{
			arr.Delete(c.index, c.count);
		}
		EXPECT_EQ(Values(arr), c.expected) << "for Delete(" << c.index << ", " << c.count << ")";
	}
}

TEST(TArrayElements, DeleteDestroysOnlyTheRemovedElements)
{
	TArray<Tracer> arr;
	FillTracers(arr, 5);
	arr.Delete(1, 2);
	// Elements 3 and 4 move down to close the gap without a copy, an assignment or a destructor
	// call; only the removed run is destroyed.
	EXPECT_EQ(Tracer::Log, (std::vector<std::string>{ "dtor 1", "dtor 2" }));
	EXPECT_EQ(Ids(arr), (std::vector<int>{ 0, 3, 4 }));
}

TEST(TArrayElements, InsertPlacesACopy)
{
	TArray<int> front = MakeInts({ 1, 2 });
	front.Insert(0, 9);
	EXPECT_EQ(Values(front), (std::vector<int>{ 9, 1, 2 }));

	TArray<int> back = MakeInts({ 1, 2 });
	back.Insert(2, 9);
	EXPECT_EQ(Values(back), (std::vector<int>{ 1, 2, 9 }));

	TArray<FString> strings;
	strings.Push("a");
	strings.Push("b");
	// Index 4 lies past the count of 2, so the gap at 2 and 3 is filled with default elements,
	// here empty strings, and the count becomes 5.
	strings.Insert(4, "x");
	ASSERT_EQ(strings.Size(), 5u);
	static const char *const expected[] = { "a", "b", "", "", "x" };
	for (unsigned i = 0; i < 5; ++i)
	{
		EXPECT_STREQ(strings[i].GetChars(), expected[i]) << "at " << i;
	}
}

TEST(TArrayElements, PushAndInsertTakeAnElementOfTheSameArray)
{
	// A full array moves its block on the next growth; the pushed element must be read from its
	// new place, not from the freed block.
	TArray<FString> strings;
	for (int i = 0; i < 16; ++i)
	{
		strings.Push(FString("item") + char('a' + i));
	}
	ASSERT_EQ(strings.Size(), strings.Max());
	// The array is full at 16, so this push replaces the block that its own argument lives in.
	strings.Push(strings[3]);
	EXPECT_STREQ(strings[16].GetChars(), "itemd");

	// A capacity of 4 makes the array full after the loop, so the first Insert has to grow the
	// block as well as shift the tail.
	TArray<int> ints(4);
	for (int i = 0; i < 4; ++i)
	{
		ints.Push(i);
	}
	ints.Insert(1, ints[2]);  // the source shifts up as the tail moves
	EXPECT_EQ(Values(ints), (std::vector<int>{ 0, 2, 1, 2, 3 }));
	ints.Insert(4, ints[1]);  // the source stays in place
	EXPECT_EQ(Values(ints), (std::vector<int>{ 0, 2, 1, 2, 2, 3 }));
	ints.Insert(9, ints[5]);  // past the end
	EXPECT_EQ(ints.Size(), 10u);
	EXPECT_EQ(ints[9], 3);
}

TEST(TArrayCopying, CopiesAreExactSizeAndDeep)
{
	TArray<FString> source;
	source.Push("one");
	source.Push("two");
	source.Push("three");
	TArray<FString> copy(source);
	EXPECT_EQ(copy.Size(), 3u);
	// A copy is sized to its count, 3, although the source has the capacity that pushing gave it.
	EXPECT_EQ(copy.Max(), 3u);
	copy[1] = "changed";
	// Writes into the characters in place instead of assigning a new string. The source keeps its
	// small letter only if the copied string does not share its buffer once locked for writing.
	copy[0].LockBuffer()[0] = 'O';
	copy[0].UnlockBuffer();
	EXPECT_STREQ(source[0].GetChars(), "one");
	EXPECT_STREQ(source[1].GetChars(), "two");

	TArray<FString> assigned;
	assigned.Push("old");
	assigned = source;
	EXPECT_EQ(assigned.Size(), 3u);
	EXPECT_EQ(assigned.Max(), 3u);
	EXPECT_STREQ(assigned[2].GetChars(), "three");

	TArray<int> emptied = MakeInts({ 1 });
	emptied.Clear();
	// The source has no elements but still holds its block of 16; the copy allocates nothing.
	TArray<int> fromEmpty(emptied);
	EXPECT_EQ(Block(fromEmpty), nullptr);
	EXPECT_EQ(fromEmpty.Max(), 0u);
}

TEST(TArrayCopying, SelfAssignmentChangesNothing)
{
	TArray<int> arr = MakeInts({ 4, 5, 6 });
	const int *block = Block(arr);
	TArray<int> &alias = arr;
	arr = alias;
	// An assignment from another array would leave a capacity of 3. The same block and a capacity
	// of 16 show that nothing was freed or copied, which matters because freeing the target first
	// would destroy the source.
	EXPECT_EQ(Block(arr), block);
	EXPECT_EQ(Values(arr), (std::vector<int>{ 4, 5, 6 }));
	EXPECT_EQ(arr.Max(), 16u);
}

TEST(TArrayCopying, CapacityConstructorNeverReallocates)
{
	TArray<int> arr(128);
	EXPECT_EQ(arr.Size(), 0u);
	EXPECT_EQ(arr.Max(), 128u);
	const int *block = Block(arr);
	// Pushes exactly as many elements as the constructor made room for, so no push may move the
	// block.
	for (int i = 0; i < 128; ++i)
	{
		arr.Push(i);
	}
	EXPECT_EQ(Block(arr), block);
	EXPECT_EQ(arr.Max(), 128u);
}

namespace
{
// Static initialisation happens in separate functions of separate files; kept out of line here
// so that the compiler sees the same order of events.
alignas(TArray<int>) unsigned char EarlyStorage[sizeof(TArray<int>)];

__attribute__((noinline)) void PushBeforeConstruction()
{
	// Works on storage where no constructor has run: the zeroed bytes must already read as an
	// array without a block, count or capacity.
	reinterpret_cast<TArray<int> *>(EarlyStorage)->Push(42);
}

__attribute__((noinline)) TArray<int> *ConstructLate()
{
	// The NoInit constructor leaves the members as they are. A constructor that set them to empty
	// would lose the 42 and the block that holds it.
	return ::new(static_cast<void *>(EarlyStorage)) TArray<int>(TArray<int>::NoInit);
}
}

TEST(TArrayCopying, NoInitKeepsWhatStaticInitialisersAdded)
{
	// Static storage starts zeroed; the array built over it keeps what earlier code pushed.
	PushBeforeConstruction();
	TArray<int> *arr = ConstructLate();
	ASSERT_EQ(arr->Size(), 1u);
	EXPECT_EQ((*arr)[0], 42);
	// The array was built by placement new in static storage, so nothing else would run its
	// destructor and free the block.
	arr->~TArray();
}

TEST(TArrayAccess, RangeLoopAndCallOperator)
{
	TArray<int> arr = MakeInts({ 7, 8, 9 });
	std::vector<int> seen;
	for (int v : arr)
	{
		seen.push_back(v);
	}
	EXPECT_EQ(seen, (std::vector<int>{ 7, 8, 9 }));

	// An array without a block must still give the range loop equal begin and end positions.
	TArray<int> empty;
	for (int v : empty)
	{
		ADD_FAILURE() << "visited " << v << " in an empty array";
	}

	// The call operator hands an element out converted to the second type.
	struct Handle
	{
		int *Target;
		operator int *() const { return Target; }
	};
	int target = 5;
	TArray<Handle, int *> handles;
	handles.Push(Handle{ &target });
	EXPECT_EQ(handles(0), &target);
}

namespace
{
struct Owned
{
	// Records ids in the order of destruction. It is shared, so each test clears it first.
	static std::vector<int> Deleted;
	int Id;
	explicit Owned(int id) : Id(id) {}
	virtual ~Owned() { Deleted.push_back(Id); }
};
std::vector<int> Owned::Deleted;
}

TEST(TDeletingArray, DeletesOwnedObjectsInOrderAndSkipsNull)
{
	static_assert(!std::is_copy_constructible<TDeletingArray<Owned *>>::value, "copy would delete twice");
	static_assert(!std::is_copy_assignable<TDeletingArray<Owned *>>::value, "copy would delete twice");

	Owned::Deleted.clear();
	{
		TDeletingArray<Owned *> arr;
		arr.Push(new Owned(1));
		arr.Push(nullptr);
		arr.Push(new Owned(2));
	}
	// Objects are deleted from the first index to the last, and the null between them does no
	// harm.
	EXPECT_EQ(Owned::Deleted, (std::vector<int>{ 1, 2 }));
}

TEST(TDeletingArray, RemovedElementsAreNotDeleted)
{
	Owned::Deleted.clear();
	Owned *kept = nullptr;
	size_t before = GC::AllocBytes;
	{
		TDeletingArray<Owned *> never;
	}
	EXPECT_EQ(GC::AllocBytes, before);
	{
		TDeletingArray<Owned *> arr;
		arr.Push(new Owned(1));
		arr.Push(new Owned(2));
		// Pop hands the pointer over together with the duty to delete it, so object 2 must survive
		// the array.
		ASSERT_TRUE(arr.Pop(kept));
		Owned *dropped = arr[0];
		// Clear forgets the pointers without deleting the objects. The pointer is saved beforehand
		// because the test has to delete the object itself; the single entry in the log shows that
		// the array did not delete it again.
		arr.Clear();
		delete dropped;
	}
	EXPECT_EQ(Owned::Deleted, (std::vector<int>{ 1 }));
	EXPECT_EQ(GC::AllocBytes, before);
	ASSERT_NE(kept, nullptr);
	EXPECT_EQ(kept->Id, 2);
	delete kept;
}

namespace
{
// Like the translator's sector records: the default constructor takes default arguments.
struct SectorTrans
{
	SectorTrans(int num = 0, bool flag = false) : Number(num), Flag(flag) {}
	int Number;
	bool Flag;
};
}

TEST(TAutoGrowArray, SetValGrowsToReachTheIndex)
{
	TAutoGrowArray<SectorTrans> arr;
	// An index of 5 raises the count to 6, and elements 0 to 4 are default-constructed to fill the
	// gap.
	arr.SetVal(5, SectorTrans(7, true));
	ASSERT_EQ(arr.Size(), 6u);
	for (unsigned i = 0; i < 5; ++i)
	{
		EXPECT_EQ(arr[i].Number, 0) << "at " << i;
		EXPECT_FALSE(arr[i].Flag) << "at " << i;
	}
	EXPECT_EQ(arr[5].Number, 7);
	EXPECT_TRUE(arr[5].Flag);

	TAutoGrowArray<int> ints;
	ints.Resize(10);
	// An index below the count only replaces the element; the count stays at 10.
	ints.SetVal(2, 33);
	EXPECT_EQ(ints.Size(), 10u);
	EXPECT_EQ(ints[2], 33);

	// Indices from 0x80000000 up are dropped without growing the array or stopping the program.
	// For 0xFFFFFFFF, index + 1 would wrap to 0.
	static const unsigned ignored[] = { 0x80000000u, 0xFFFFFFFFu };
	for (unsigned index : ignored)
	{
		ints.SetVal(index, 1);
		EXPECT_EQ(ints.Size(), 10u) << "for index " << index;
	}
}

// The gaps are zero even where the array's memory held other values before.
TEST(TAutoGrowArray, NewElementsOfPlainTypesAreZero)
{
	int table = 0;
	TAutoGrowArray<int *> tables;
	TAutoGrowArray<int> ints;
	for (unsigned i = 0; i < 10; ++i)
	{
		tables.SetVal(i, &table);
		ints.SetVal(i, 0x5A5A);
	}
	// Lowering the count keeps the block, so the old non-zero values may still lie in it. The two
	// arrays then grow back by different routes, SetVal and Resize, and both must zero the
	// elements they bring back.
	tables.Resize(2);
	ints.Resize(2);
	tables.SetVal(9, &table);
	ints.Resize(10);
	for (unsigned i = 2; i < 9; ++i)
	{
		EXPECT_EQ(tables[i], nullptr) << "at " << i;
		EXPECT_EQ(ints[i], 0) << "at " << i;
	}
	EXPECT_EQ(tables[9], &table);
	EXPECT_EQ(ints[9], 0);
}

TEST(TAutoGrowArray, GetValPastTheEndIsZero)
{
	int table = 0;
	TAutoGrowArray<int *> tables;
	tables.SetVal(1, &table);
	EXPECT_EQ(tables.GetVal(1), &table);
	// Reading past the end gives a zero value and leaves the array as it is, unlike SetVal, which
	// would grow it.
	EXPECT_EQ(tables.GetVal(2), nullptr);
	EXPECT_EQ(tables.GetVal(0xFFFFFFFFu), nullptr);
	EXPECT_EQ(tables.Size(), 2u);

	TAutoGrowArray<SectorTrans> sectors;
	// For a class type the value past the end is a default-constructed one, and the array stays
	// empty.
	EXPECT_EQ(sectors.GetVal(3).Number, 0);
	EXPECT_EQ(sectors.Size(), 0u);
}

// The hash map: node placement and visiting order are observable (listings, savegame order), so
// the worked sequences are checked node by node; a randomised run checks the map against std::map.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "tmap.h"
#include "compatibility.h"
#include "c_dispatch.h"

namespace
{

// Shows the node vector of a map, which its users cannot see.
template<class KT, class VT, class HT = THashTraits<KT>, class VTr = TValueTraits<VT>>
class InspectMap : public TMap<KT, VT, HT, VTr>
{
	typedef TMap<KT, VT, HT, VTr> Super;

public:
	using Super::operator=;

	// Counts all nodes, free ones included, so it is the length of the vector and not the number
	// of entries.
	unsigned Size() const { return this->NodeCount; }
	unsigned Used() const { return this->NumUsed; }
	// Turns the free-slot search position into an index. It equals the node count in a fresh
	// vector and moves down as colliding keys take slots; at 0 the search has nothing left to
	// offer.
	long LastFreeSlot() const { return long(this->LastFree - this->Nodes); }

	// One field per node: "-" for a free node, "key" for the end of a chain, "key>slot" for a
	// node linked to the node at slot.
	std::string Layout() const
	{
		// For example "5|1>0" means that slot 0 holds key 5, and slot 1 holds key 1 and links to
		// slot 0.
		std::string out;
		for (unsigned i = 0; i < this->NodeCount; i++)
		{
			const auto &node = this->Nodes[i];
			if (i > 0) out += '|';
			if (node.IsNil())
			{
				out += '-';
				continue;
			}
			out += std::to_string(node.Pair.Key);
			if (node.Next != nullptr)
			{
				out += '>' + std::to_string(node.Next - this->Nodes);
			}
		}
		return out;
	}
};

typedef InspectMap<int, int> IntMap;

// Joins the keys in the order the iterator visits them, which is slot order: a layout of "-|5|2|7"
// is walked as "5,2,7". The map is taken by non-const reference because Iterator allows values to
// be changed.
template<class Map>
std::string WalkKeys(Map &map)
{
	std::string out;
	typename Map::Iterator it(map);
	typename Map::Pair *pair;
	while (it.NextPair(pair))
	{
		if (!out.empty()) out += ',';
		out += std::to_string(pair->Key);
	}
	return out;
}

// The map of the worked sequence after its fourth insertion.
void BuildWorkedMap(IntMap &map)
{
	// The order of the keys matters, because it decides which key gets its main position. Starting
	// from a new map the result is "7|5>2|1|3>0"; each value is ten times its key.
	for (int key : { 1, 5, 3, 7 })
	{
		map.Insert(key, key * 10);
	}
}

// Counts live instances, to see that the map constructs and destroys each value exactly once.
struct Tracked
{
	// Every constructor adds one and the destructor takes one away, while assignment leaves the
	// count alone. A leaked value shows as too many, a double destruction as too few.
	static int Live;
	int Value;
	Tracked() : Value(-1) { Live++; }
	Tracked(int v) : Value(v) { Live++; }
	Tracked(const Tracked &other) : Value(other.Value) { Live++; }
	Tracked &operator=(const Tracked &other) { Value = other.Value; return *this; }
	~Tracked() { Live--; }
};
int Tracked::Live;

}

TEST(TMap, WorkedInsertionSequence)
{
	IntMap map;
	EXPECT_EQ(map.Size(), 1u);

	// Each row: the key inserted, then the node vector and the count of entries that result.
	struct Step { int key; const char *layout; unsigned used; };
	// A key's main position is its hash modulo the node count. In four nodes 7 belongs in slot 3,
	// which 3 already holds, so 7 goes to the free slot 0 and is linked from slot 3. Key 0 then
	// finds slot 0 taken and no slot free, so the vector doubles to 8, where every key has its
	// main position to itself.
	static const Step steps[] = {
		{ 1, "1", 1 },
		{ 5, "5|1>0", 2 },
		{ 3, "-|5>2|1|3", 3 },
		{ 7, "7|5>2|1|3>0", 4 },
		{ 0, "0|1|-|3|-|5|-|7", 5 },
	};
	for (const Step &s : steps)
	{
		map.Insert(s.key, s.key * 10);
		EXPECT_EQ(map.Layout(), s.layout) << "after inserting " << s.key;
		EXPECT_EQ(map.Used(), s.used) << "after inserting " << s.key;
		if (s.key == 7)
		{
			// Placing 7 has moved the search position down to the first slot, so the next
			// collision cannot be resolved without growth.
			EXPECT_EQ(map.LastFreeSlot(), 0) << "after inserting 7";
		}
	}
	// Growth moves entries to other slots, so every key is looked up again at the end, with its
	// own value.
	for (const Step &s : steps)
	{
		ASSERT_NE(map.CheckKey(s.key), nullptr) << "key " << s.key;
		EXPECT_EQ(*map.CheckKey(s.key), s.key * 10) << "key " << s.key;
	}
}

TEST(TMap, WorkedRemovalSequence)
{
	IntMap map;
	BuildWorkedMap(map);

	map.Remove(3);		// heads a chain: its follower 7 moves into slot 3
	EXPECT_EQ(map.Layout(), "-|5>2|1|7");
	EXPECT_EQ(map.Used(), 3u);
	EXPECT_EQ(*map.CheckKey(7), 70);

	map.Remove(1);		// the end of 5's chain is unlinked
	EXPECT_EQ(map.Layout(), "-|5|-|7");
	EXPECT_EQ(map.Used(), 2u);
	EXPECT_EQ(map.CountUsed(), 2u);

	EXPECT_EQ(WalkKeys(map), "5,7");

	IntMap copy;
	// Two entries fit a vector of two nodes. Both keys are odd and belong in slot 1: 5 is placed
	// there first, and 7 goes to slot 0 at the end of its chain. The source keeps its own layout.
	copy = map;
	EXPECT_EQ(copy.Layout(), "7|5>0");
	EXPECT_EQ(map.Layout(), "-|5|-|7");

	// 9 collides with 5 and the search position is exhausted: the map doubles although
	// slots 0 and 2 are free.
	IntMap grow;
	// A transfer carries the search position along with the nodes. An assignment would rehash the
	// entries and start the search afresh, so the growth below would not be shown.
	grow.TransferFrom(map);
	grow.Insert(9, 90);
	EXPECT_EQ(grow.Layout(), "-|9|-|-|-|5|-|7");
}

TEST(TMap, FreedMainPositionIsTakenWithoutGrowth)
{
	IntMap map;
	BuildWorkedMap(map);
	map.Remove(3);
	map.Remove(1);
	// The search position is already at 0, but 2 belongs in slot 2, which the removal of 1 has
	// freed. A key whose main position is free takes it without any search, so the map stays at
	// four nodes.
	map.Insert(2, 20);
	EXPECT_EQ(map.Layout(), "-|5|2|7");
	// The new key is walked at the place of its node.
	EXPECT_EQ(WalkKeys(map), "5,2,7");
}

TEST(TMap, RemovingAnAbsentKeyChangesNothing)
{
	// Each row: a key whose main position is free, held by another chain's key, or heads a
	// chain without the key.
	for (int key : { 7, 0, 2, 9 })
	{
		// After the setup the slots hold 1, 5, 6 and nothing, with 5 linked to 1. Key 7 belongs in
		// the empty slot 3, key 0 in slot 0 held by 1 from another chain, key 2 in slot 2 with 6,
		// and key 9 in slot 1, whose chain of 5 and 1 lacks it.
		IntMap map;
		map.Insert(1, 10);
		map.Insert(5, 50);
		map.Insert(6, 60);
		map.Insert(3, 30);
		map.Remove(3);
		const std::string before = map.Layout();
		const long lastFree = map.LastFreeSlot();
		map.Remove(key);
		EXPECT_EQ(map.Layout(), before) << "removing " << key;
		EXPECT_EQ(map.Used(), 3u) << "removing " << key;
		EXPECT_EQ(map.LastFreeSlot(), lastFree) << "removing " << key;
	}
}

TEST(TMap, RemovingTheMiddleOfAChainUnlinksIt)
{
	IntMap map;
	for (int key : { 0, 8, 16, 24 })
	{
		map.Insert(key, key);
	}
	// All four keys belong in slot 0. Free slots are taken from the top down, and a newcomer is
	// linked right after the head, so the chain runs 0, 24, 16, 8 through slots 0 to 3.
	EXPECT_EQ(map.Layout(), "0>1|24>2|16>3|8");
	map.Remove(16);
	// The node before 16 must be linked to the one after it; otherwise 8 would still be in the
	// vector but could not be found.
	EXPECT_EQ(map.Layout(), "0>1|24>3|-|8");
	map.Remove(8);
	EXPECT_EQ(map.Layout(), "0>1|24|-|-");
	EXPECT_EQ(map.Used(), 2u);
	for (int key : { 0, 24 })
	{
		EXPECT_NE(map.CheckKey(key), nullptr) << "key " << key;
	}
	EXPECT_EQ(map.CheckKey(8), nullptr);
	EXPECT_EQ(map.CheckKey(16), nullptr);
}

TEST(TMap, NewMapAndClear)
{
	IntMap map;
	EXPECT_EQ(map.Size(), 1u);
	EXPECT_EQ(map.CountUsed(), 0u);
	IntMap::Iterator it(map);
	IntMap::Pair *pair;
	EXPECT_FALSE(it.NextPair(pair));

	// Each row: the count passed to Clear and the node count that results.
	static const unsigned clears[][2] = { { 1, 1 }, { 0, 1 }, { 9, 16 }, { 16, 16 }, { 17, 32 } };
	for (const auto &c : clears)
	{
		// Refilled on every pass so that Clear has entries to drop and a used search position to
		// reset.
		BuildWorkedMap(map);
		map.Clear(c[0]);
		EXPECT_EQ(map.Size(), c[1]) << "Clear(" << c[0] << ")";
		EXPECT_EQ(map.CountUsed(), 0u) << "Clear(" << c[0] << ")";
		EXPECT_EQ(map.LastFreeSlot(), long(c[1])) << "Clear(" << c[0] << ")";
	}
}

TEST(TMap, IteratorStaysFalseAtTheEnd)
{
	IntMap map;
	map.Insert(4, 40);
	IntMap::Iterator it(map);
	IntMap::Pair *pair;
	ASSERT_TRUE(it.NextPair(pair));
	EXPECT_EQ(pair->Key, 4);
	// The pair points into the map, so a value written here is what CheckKey finds afterwards.
	pair->Value = 41;
	EXPECT_FALSE(it.NextPair(pair));
	EXPECT_FALSE(it.NextPair(pair));
	EXPECT_EQ(*map.CheckKey(4), 41);

	const IntMap &constMap = map;
	IntMap::ConstIterator cit(constMap);
	IntMap::ConstPair *cpair;
	ASSERT_TRUE(cit.NextPair(cpair));
	EXPECT_EQ(cpair->Value, 41);
	EXPECT_FALSE(cit.NextPair(cpair));
}

TEST(TMap, AssignmentRehashesIntoTheSmallestVector)
{
	IntMap source;
	for (int key : { 1, 2, 3, 4, 5 })
	{
		source.Insert(key, key * 10);
	}
	// Removing entries does not shrink the vector: the five keys forced eight nodes, and eight
	// remain for the three entries left.
	source.Remove(4);
	source.Remove(5);
	ASSERT_EQ(source.Size(), 8u);
	const std::string sourceLayout = source.Layout();

	IntMap copy;
	copy.Insert(99, 990);
	copy = source;
	// Three entries need four nodes, the next power of two, whatever the sizes of the source and
	// of the old target.
	EXPECT_EQ(copy.Size(), 4u);
	EXPECT_EQ(copy.Used(), 3u);
	for (int key : { 1, 2, 3 })
	{
		ASSERT_NE(copy.CheckKey(key), nullptr) << "key " << key;
		EXPECT_EQ(*copy.CheckKey(key), key * 10) << "key " << key;
	}
	// The target's own earlier entry must be gone, not merged with the copied ones.
	EXPECT_EQ(copy.CheckKey(99), nullptr);
	EXPECT_EQ(source.Layout(), sourceLayout);

	IntMap empty;
	copy = empty;
	EXPECT_EQ(copy.Size(), 1u);
	EXPECT_EQ(copy.CountUsed(), 0u);

	IntMap constructed(source);
	EXPECT_EQ(constructed.Layout(), "-|1|2|3");
}

TEST(TMap, SelfAssignmentAndSelfTransferKeepTheMap)
{
	InspectMap<int, FString> map;
	map.Insert(1, "one");
	map.Insert(5, "five");
	map.Insert(3, "three");
	const std::string before = map.Layout();

	auto &alias = map;
	// Clearing the target before copying would destroy the source as well, since they are the same
	// map. The same holds for the transfer below, and the string values would show the loss.
	map = alias;
	EXPECT_EQ(map.Layout(), before);
	EXPECT_STREQ(map.CheckKey(5)->GetChars(), "five");

	map.TransferFrom(alias);
	EXPECT_EQ(map.Layout(), before);
	EXPECT_STREQ(map.CheckKey(3)->GetChars(), "three");
	EXPECT_EQ(map.CountUsed(), 3u);
}

TEST(TMap, TransferMovesTheVectorWhole)
{
	IntMap source;
	BuildWorkedMap(source);
	const std::string layout = source.Layout();
	const std::string walk = WalkKeys(source);

	IntMap target;
	target.Insert(42, 420);
	target.TransferFrom(source);
	EXPECT_EQ(target.Layout(), layout);
	EXPECT_EQ(WalkKeys(target), walk);
	// The position is 0 in the source and must arrive unchanged; a reset one would place later
	// colliding keys in other slots.
	EXPECT_EQ(target.LastFreeSlot(), 0);
	EXPECT_EQ(target.CheckKey(42), nullptr);

	// The source is left as a new map would be, with one node and no entries, and must still
	// accept insertions.
	EXPECT_EQ(source.Size(), 1u);
	EXPECT_EQ(source.CountUsed(), 0u);
	EXPECT_EQ(WalkKeys(source), "");
	source.Insert(8, 80);
	EXPECT_EQ(*source.CheckKey(8), 80);
}

TEST(TMap, GrowsOnlyWhenFullAndTheKeyIsNew)
{
	IntMap map;
	for (int key = 0; key < 8; key++)
	{
		// The multiples of 3 from 0 to 21 differ in their low three bits, so they fill eight nodes
		// without a collision.
		map.Insert(key * 3, key);
	}
	EXPECT_EQ(map.Size(), 8u);
	map.Insert(0, 100);		// present: replaced in place
	map[21] = 7;
	EXPECT_EQ(map.Size(), 8u);
	EXPECT_EQ(map.Used(), 8u);
	EXPECT_EQ(*map.CheckKey(0), 100);
	// Nine entries cannot fit in eight nodes, so this new key doubles the vector, where the two
	// writes to existing keys above did not.
	map.Insert(1000, 1);
	EXPECT_EQ(map.Size(), 16u);
	EXPECT_EQ(map.Used(), 9u);
}

TEST(TMap, IntegerKeysLandByTheirOwnBits)
{
	IntMap map;
	// With 1024 nodes the low ten bits of a key pick its slot. Key -1 has all bits set and lands
	// in the last slot, 1023. Keys 0 and 1024 both belong in slot 0, so the later one takes the
	// highest free slot, 1022.
	map.Clear(1024);
	map.Insert(-1, 1);
	map.Insert(0, 2);
	map.Insert(1024, 3);
	const std::string layout = map.Layout();
	EXPECT_EQ(layout.substr(0, 6), "0>1022");
	EXPECT_EQ(layout.substr(layout.size() - 8), "|1024|-1");
	EXPECT_EQ(map.Size(), 1024u);

	EXPECT_EQ(THashTraits<int>::Hash(-1), 0xffffffffu);
	EXPECT_EQ(THashTraits<unsigned>::Hash(77u), 77u);
	enum TestScancode { SC_Unknown = 0, SC_A = 4, SC_Z = 29 };
	EXPECT_EQ(THashTraits<TestScancode>::Hash(SC_Z), 29u);
	EXPECT_EQ(THashTraits<TestScancode>::Compare(SC_A, SC_A), 0);
	EXPECT_NE(THashTraits<TestScancode>::Compare(SC_A, SC_Z), 0);
	int object;
	EXPECT_EQ(THashTraits<int *>::Hash(&object), hash_t(uintptr_t(&object)));
	EXPECT_EQ(THashTraits<int *>::Compare(&object, &object), 0);
	EXPECT_NE(THashTraits<int *>::Compare(&object, nullptr), 0);
}

TEST(TMap, CheckKeyOfAnAbsentKeyChangesNothing)
{
	IntMap map;
	BuildWorkedMap(map);
	const std::string before = map.Layout();
	// Key 11 belongs in slot 3, so the lookup follows the whole chain of 3 and 7 before giving up;
	// key 2 belongs in slot 2, which holds 1. Neither lookup may create an entry, as operator[]
	// would.
	EXPECT_EQ(map.CheckKey(11), nullptr);
	EXPECT_EQ(map.CheckKey(2), nullptr);
	const IntMap &constMap = map;
	EXPECT_EQ(constMap.CheckKey(6), nullptr);
	EXPECT_EQ(*constMap.CheckKey(5), 50);
	EXPECT_EQ(map.Layout(), before);
	EXPECT_EQ(map.Used(), 4u);
}

TEST(TMap, NewEntriesTakeTheValueTraitsValue)
{
	TMap<int, FString> strings;
	EXPECT_STREQ(strings[7].GetChars(), "");
	TMap<int, FName> names;
	EXPECT_EQ(names[7], NAME_None);
	TMap<int, int, THashTraits<int>, InitIntToZero> zeros;
	for (int key = 0; key < 40; key++)
	{
		// The first access creates the entry and must see 0 from the value traits; the second has
		// to reach the same entry and set it. The entries also have to survive the growth in
		// between.
		EXPECT_EQ(zeros[key * 7], 0) << "key " << key * 7;
		zeros[key * 7] = key + 1;
	}
	EXPECT_EQ(zeros.CountUsed(), 40u);
	TMap<int, int, THashTraits<int>, InitIntToZero>::ConstIterator it(zeros);
	TMap<int, int, THashTraits<int>, InitIntToZero>::ConstPair *pair;
	while (it.NextPair(pair))
	{
		EXPECT_EQ(pair->Value, pair->Key / 7 + 1) << "key " << pair->Key;
	}
}

TEST(TMap, StringKeysAreCaseSensitive)
{
	EXPECT_EQ(THashTraits<FString>::Hash(FString()), 0u);
	// The length of 6 covers the five letters and the terminating zero byte.
	EXPECT_EQ(THashTraits<FString>::Hash(FString("Actor")), SuperFastHash("Actor", 6));
	EXPECT_EQ(THashTraits<FString>::Compare(FString("a"), FString("b")), strcmp("a", "b"));

	TMap<FString, int> map;
	map["Spawn"] = 1;
	map["SPAWN"] = 2;
	map[""] = 3;
	EXPECT_EQ(map.CountUsed(), 3u);
	EXPECT_EQ(*map.CheckKey("Spawn"), 1);
	EXPECT_EQ(*map.CheckKey("SPAWN"), 2);
	EXPECT_EQ(*map.CheckKey(""), 3);
	EXPECT_EQ(map.CheckKey("spawn"), nullptr);
}

TEST(TMap, NameKeysHashTheirIndex)
{
	EXPECT_EQ(THashTraits<FName>::Hash(FName(NAME_Spawn)), 127u);
	TMap<FName, int> map;
	// Names compare by index, so the key stored under the constant is found again through
	// FName("AUTO"), whatever the case of the text.
	map[NAME_Auto] = 36;
	map[FName("voice")] = 38;
	EXPECT_EQ(*map.CheckKey(FName("AUTO")), 36);
	EXPECT_EQ(*map.CheckKey(NAME_Voice), 38);
	EXPECT_EQ(map.CheckKey(NAME_Item), nullptr);
}

TEST(TMap, DigestKeysHashTheirFirstWord)
{
	FMD5Holder a = { { 0x01, 0x02, 0x03, 0x04, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } };
	FMD5Holder b = a;
	// Only the last byte differs, so both digests have the same hash and belong in the same slot,
	// and Compare alone has to keep them apart.
	b.Bytes[15] = 8;
	// The first four bytes are read as one word with the lowest byte first: 01 02 03 04 becomes
	// 0x04030201.
	EXPECT_EQ(FMD5HashTraits::Hash(a), 0x04030201u);
	EXPECT_EQ(FMD5HashTraits::Compare(a, a), 0);
	EXPECT_EQ(FMD5HashTraits::Compare(a, b), 1);

	struct FCompatValues { int Flags; };
	TMap<FMD5Holder, FCompatValues, FMD5HashTraits> map;
	map[a].Flags = 1;
	map[b].Flags = 2;
	EXPECT_EQ(map.CountUsed(), 2u);
	EXPECT_EQ(map.CheckKey(a)->Flags, 1);
	EXPECT_EQ(map.CheckKey(b)->Flags, 2);
}

TEST(TMap, ValuesAreConstructedAndDestroyedOnce)
{
	Tracked::Live = 0;
	{
		TMap<int, Tracked> map;
		for (int key = 0; key < 100; key++)
		{
			map.Insert(key * 5, Tracked(key));
		}
		EXPECT_EQ(Tracked::Live, 100);
		TMap<int, Tracked> copy;
		// Gives the target an entry that the assignment has to destroy; if it were leaked, the
		// count below would be 201 instead of 200.
		copy[3] = Tracked(3);
		copy = map;
		EXPECT_EQ(Tracked::Live, 200);
		copy.Clear();
		EXPECT_EQ(Tracked::Live, 100);
		copy.TransferFrom(map);
		// The nodes change owner as they are, so no value is constructed or destroyed, and the
		// source no longer counts any of them as its own.
		EXPECT_EQ(Tracked::Live, 100);
		EXPECT_EQ(copy.CheckKey(495)->Value, 99);
	}
	EXPECT_EQ(Tracked::Live, 0);
}

TEST(TMap, RemovalDestroysTheRemovedValue)
{
	Tracked::Live = 0;
	{
		InspectMap<int, Tracked> map;
		for (int key : { 0, 8, 16, 24 })
		{
			map.Insert(key, Tracked(key));
		}
		ASSERT_EQ(map.Layout(), "0>1|24>2|16>3|8");
		ASSERT_EQ(Tracked::Live, 4);

		// Each row: the key removed (the middle of the chain, its head with a follower, its
		// last entry, then a lone head) and the layout that results.
		struct Step { int key; const char *layout; };
		static const Step steps[] = {
			{ 16, "0>1|24>3|-|8" }, { 0, "24>3|-|-|8" }, { 8, "24|-|-|-" }, { 24, "-|-|-|-" },
		};
		int live = 4;
		for (const Step &s : steps)
		{
			map.Remove(s.key);
			live--;
			EXPECT_EQ(map.Layout(), s.layout) << "after removing " << s.key;
			// When a head with a follower is removed, the follower moves into the head's slot.
			// That must end only the removed value, so the count falls by exactly one at each
			// step.
			EXPECT_EQ(Tracked::Live, live) << "after removing " << s.key;
			EXPECT_EQ(map.CheckKey(s.key), nullptr) << "after removing " << s.key;
		}
		map.Remove(8);
		EXPECT_EQ(Tracked::Live, 0);
		map.Insert(8, Tracked(80));
		EXPECT_EQ(map.CheckKey(8)->Value, 80);
	}
	EXPECT_EQ(Tracked::Live, 0);
}

TEST(TMap, InsertTakesAValueFromTheSameMap)
{
	TMap<int, FString> map;
	map.Insert(0, "zero");
	map.Insert(1, "one");
	// Full, and 2's main position is taken: the insertion grows the vector that holds the value.
	map.Insert(2, *map.CheckKey(0));
	// The argument refers to a string inside the old vector. Its value has to be taken before that
	// vector is freed, and the original entry must survive the move too.
	EXPECT_STREQ(map.CheckKey(2)->GetChars(), "zero");
	EXPECT_STREQ(map.CheckKey(0)->GetChars(), "zero");
}

TEST(TMap, ClearReleasesStringValues)
{
	TMap<FName, FString> map;
	FString shared = "kept elsewhere";
	for (int i = 0; i < 20; i++)
	{
		map[FName(ENamedName(i))] = shared;
		map[FName(ENamedName(i + 100))] = FString("own ") + shared;
	}
	// Half of the values share text with a string the test still holds. Clear must give up the
	// map's hold on that text without ending the test's own string.
	map.Clear();
	EXPECT_EQ(map.CountUsed(), 0u);
	EXPECT_STREQ(shared.GetChars(), "kept elsewhere");
}

TEST(TMap, BehavesLikeAnOrderedMapModel)
{
	// A fixed seed with a generator whose output the standard defines gives the same operations on
	// every run, so a failing round can be repeated.
	std::mt19937 rng(20240611);
	IntMap map;
	std::map<int, int> model;

	for (int round = 0; round < 40; round++)
	{
		for (int op = 0; op < 250; op++)
		{
			unsigned r = rng();
			// Mostly a dense range with collisions, some keys far apart with equal low bits.
			int key = (r & 0x100) ? int(rng() % 300) - 50 : int(rng() % 8) * 4096 - 7;
			int value = int(rng() % 100000);
			// The operation is chosen from other bits of r than the key range. About three in five
			// operations write, one in five removes and one in five only looks up.
			switch ((r >> 16) % 5)
			{
			case 0:
			case 1:
				map.Insert(key, value);
				model[key] = value;
				break;
			case 2:
				map[key] = value;
				model[key] = value;
				break;
			case 3:
				map.Remove(key);
				model.erase(key);
				break;
			case 4:
			{
				int *found = map.CheckKey(key);
				auto it = model.find(key);
				ASSERT_EQ(found != nullptr, it != model.end()) << "round " << round << " key " << key;
				if (found != nullptr)
				{
					EXPECT_EQ(*found, it->second) << "round " << round << " key " << key;
				}
				break;
			}
			}
		}

		// Stops the test at the first wrong count, before the walk below compares the contents.
		ASSERT_EQ(map.CountUsed(), model.size()) << "round " << round;
		std::map<int, int> walked;
		IntMap::Iterator it(map);
		IntMap::Pair *pair;
		while (it.NextPair(pair))
		{
			// The emplace fails if the key is already there, which catches an entry visited twice;
			// comparing the finished maps alone would hide it.
			EXPECT_TRUE(walked.emplace(pair->Key, pair->Value).second) << "round " << round << ": key " << pair->Key << " walked twice";
		}
		EXPECT_EQ(walked, model) << "round " << round;

		// Copies in rounds 9, 19, 29 and 39, so the rehash in assignment also meets vectors shaped
		// by thousands of insertions and removals.
		if (round % 10 == 9)
		{
			IntMap copy;
			copy = map;
			std::map<int, int> copied;
			IntMap::Iterator cit(copy);
			while (cit.NextPair(pair)) copied.emplace(pair->Key, pair->Value);
			EXPECT_EQ(copied, model) << "copy in round " << round;
		}
	}
}

// The small generic helpers: which argument MIN and MAX give back, clamping with crossed bounds,
// exchanging through the type's own copy, and the probes of the binary search.
#include <gtest/gtest.h>
#include <math.h>
#include <limits>
#include <vector>
#include "templates.h"

namespace
{

// Orders by key only, so equal values can still be told apart by their tag.
struct Tagged
{
	int key, tag;
	bool operator<(const Tagged &o) const { return key < o.key; }
	bool operator>(const Tagged &o) const { return key > o.key; }
};

}

TEST(Templates, MinAndMaxGiveTheSecondOfEqualValues)
{
	Tagged a = { 3, 1 }, b = { 3, 2 };
	EXPECT_EQ(MIN(a, b).tag, 2);
	EXPECT_EQ(MAX(a, b).tag, 2);
	EXPECT_EQ(MIN(3, 3), 3);
	EXPECT_EQ(MIN(2, 7), 2);
	EXPECT_EQ(MAX(2, 7), 7);
	EXPECT_EQ(MIN<unsigned>(1, 0xFFFFFFFFu), 1u);
	EXPECT_EQ(MAX<unsigned>(1, 0xFFFFFFFFu), 0xFFFFFFFFu);
	EXPECT_EQ(MIN(-1L, 1L), -1L);
}

TEST(Templates, MinAndMaxWithNaNGiveTheSecondArgument)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	EXPECT_EQ(MAX(nan, 1.0), 1.0);
	EXPECT_TRUE(isnan(MAX(1.0, nan)));
	EXPECT_EQ(MIN(nan, 1.0), 1.0);
	EXPECT_TRUE(isnan(MIN(1.0, nan)));
}

TEST(Templates, ClampTestsLowFirst)
{
	// Each row: value, low, high, result.
	struct Case { int v, lo, hi, want; };
	const Case cases[] = {
		{ 5, 0, 10, 5 }, { -1, 0, 10, 0 }, { 10, 0, 10, 10 }, { 0, 0, 10, 0 }, { 11, 0, 10, 10 },
		{ 5, 10, 0, 10 }, { 15, 10, 0, 0 }, { 10, 10, 0, 10 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(clamp(c.v, c.lo, c.hi), c.want) << "clamp(" << c.v << ", " << c.lo << ", " << c.hi << ")";
	}
	EXPECT_TRUE(isnan(clamp(std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0)));
	EXPECT_EQ(clamp(2.5f, 0.f, 1.f), 1.f);
	EXPECT_EQ(clamp<unsigned char>(200, 10, 100), 100);
}

namespace
{

// Counts how it is copied, to show that swapvalues goes through copy and assignment.
struct Counted
{
	static int copies, assigns, destroyed;
	int v;
	Counted(int x) : v(x) {}
	Counted(const Counted &o) : v(o.v) { copies++; }
	Counted &operator=(const Counted &o) { v = o.v; assigns++; return *this; }
	~Counted() { destroyed++; }
};
int Counted::copies, Counted::assigns, Counted::destroyed;

}

TEST(Templates, SwapvaluesCopiesOnceAndAssignsTwice)
{
	Counted a(1), b(2);
	Counted::copies = Counted::assigns = Counted::destroyed = 0;
	swapvalues(a, b);
	EXPECT_EQ(a.v, 2);
	EXPECT_EQ(b.v, 1);
	EXPECT_EQ(Counted::copies, 1);
	EXPECT_EQ(Counted::assigns, 2);
	EXPECT_EQ(Counted::destroyed, 1);

	double x = 1.5, y = -2;
	swapvalues(x, y);
	EXPECT_EQ(x, -2);
	EXPECT_EQ(y, 1.5);
}

TEST(Templates, SwapExchangesSpritePointers)
{
	vissprite_t *a = reinterpret_cast<vissprite_t *>(0x10), *b = reinterpret_cast<vissprite_t *>(0x20);
	swap(a, b);
	EXPECT_EQ(a, reinterpret_cast<vissprite_t *>(0x20));
	EXPECT_EQ(b, reinterpret_cast<vissprite_t *>(0x10));
}

namespace
{

// A key that counts how often the search looks at it.
struct ProbeKey
{
	static int probes;
	int v;
	bool operator==(const ProbeKey &o) const { probes++; return v == o.v; }
	bool operator<(const ProbeKey &o) const { return v < o.v; }
};
int ProbeKey::probes;

struct ProbeRecord { ProbeKey key; int payload; };
struct IntRecord { int key; const char *name; };
struct UIntRecord { unsigned key; int payload; };

}

TEST(Templates, BinarySearchProbesAsDocumented)
{
	const ProbeRecord recs[] = { { { 2 }, 20 }, { { 4 }, 40 }, { { 6 }, 60 } };
	ProbeKey::probes = 0;
	const ProbeRecord *p = BinarySearch(recs, 3, &ProbeRecord::key, ProbeKey{ 6 });
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->payload, 60);
	EXPECT_EQ(ProbeKey::probes, 2);

	ProbeKey::probes = 0;
	EXPECT_EQ(BinarySearch(recs, 3, &ProbeRecord::key, ProbeKey{ 5 }), nullptr);
	EXPECT_EQ(ProbeKey::probes, 2);
}

TEST(Templates, BinarySearchOfNothingReadsNothing)
{
	const IntRecord *none = nullptr;
	EXPECT_EQ(BinarySearch(none, 0, &IntRecord::key, 1), nullptr);
	EXPECT_EQ(BinarySearch(none, -5, &IntRecord::key, 1), nullptr);
}

TEST(Templates, BinarySearchFindsEveryKeyInItsOwnSignedness)
{
	const IntRecord ints[] = { { -100, "a" }, { -3, "b" }, { 0, "c" }, { 7, "d" }, { 1000, "e" } };
	for (const IntRecord &r : ints)
	{
		const IntRecord *p = BinarySearch(ints, 5, &IntRecord::key, r.key);
		ASSERT_NE(p, nullptr) << "key " << r.key;
		EXPECT_EQ(p, &r) << "key " << r.key;
	}
	for (int missing : { -101, -4, 1, 8, 1001 })
	{
		EXPECT_EQ(BinarySearch(ints, 5, &IntRecord::key, missing), nullptr) << "key " << missing;
	}

	// Unsigned keys order 0x80000000 above 5; a literal key converts to the member's type.
	UIntRecord uints[] = { { 1, 1 }, { 5, 2 }, { 0x80000000u, 3 }, { 0xFFFFFFFFu, 4 } };
	UIntRecord *found = BinarySearch(uints, 4, &UIntRecord::key, 0x80000000u);
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(found->payload, 3);
	found->payload = 33;	// a search of a writable array answers a writable record
	EXPECT_EQ(uints[2].payload, 33);
	EXPECT_EQ(BinarySearch(uints, 4, &UIntRecord::key, 5)->payload, 2);
	EXPECT_EQ(BinarySearch(uints, 4, &UIntRecord::key, 6), nullptr);
}

// Typed flag sets: bit operations within the storage width, the empty set, default construction
// that keeps the storage, and archiving as the storage integer.
#include <gtest/gtest.h>

#include <string.h>
#include <new>
#include <type_traits>
#include <vector>

#include "tflags.h"

namespace
{

enum WideFlag : uint32_t
{
	WF_ONE = 1 << 0,
	WF_TWO = 1 << 1,
	WF_EIGHT = 1 << 8,
	// Needs the unsigned literal: bit 31 is the sign bit of a 32-bit int.
	WF_TOP = 1u << 31,
};
typedef TFlags<WideFlag> WideFlags;
// Gives the bare enumerators their operators. Without it WF_ONE | WF_TWO would be a plain integer,
// which does not convert to a set.
DEFINE_TFLAGS_OPERATORS(WideFlags)

enum NarrowFlag : uint16_t
{
	NF_ONE = 1 << 0,
	NF_TWO = 1 << 1,
	NF_EIGHT = 1 << 8,
};
// The second argument picks 16-bit storage, which sets the size of the set, the reach of its
// complement and the number of bytes it archives.
typedef TFlags<NarrowFlag, uint16_t> NarrowFlags;
DEFINE_TFLAGS_OPERATORS(NarrowFlags)

enum OtherFlag { OF_ONE = 1 };

// A minimal archive: integers go in and out most significant byte first, as the savegame
// serializer writes them.
struct TestArchive
{
	bool Storing = true;
	std::vector<unsigned char> Bytes;
	size_t Pos = 0;

	// Handles both directions for any unsigned width. Storing shifts from the top byte down, so a
	// 32-bit 258 goes out as 0, 0, 1, 2; loading shifts the value up by 8 for each byte and ends
	// at 258 again, moving Pos past what it read.
	template<class Int> TestArchive &Transfer(Int &value)
	{
		if (Storing)
		{
			for (int shift = int(sizeof(Int) - 1) * 8; shift >= 0; shift -= 8)
			{
				Bytes.push_back((unsigned char)(value >> shift));
			}
		}
		else
		{
			Int v = 0;
			for (size_t i = 0; i < sizeof(Int); ++i)
			{
				v = Int((v << 8) | Bytes[Pos++]);
			}
			value = v;
		}
		return *this;
	}
	// Only the two storage integers are accepted, each by reference so that loading can write
	// back. A set has to hand over its storage integer to be archived.
	TestArchive &operator<<(unsigned int &value) { return Transfer(value); }
	TestArchive &operator<<(unsigned short &value) { return Transfer(value); }
};

} // namespace

static_assert(sizeof(WideFlags) == 4 && sizeof(NarrowFlags) == 2, "a set is its storage integer");
// The conversions are closed to integers in general, yet the literal 0 is accepted as the empty
// set, as ZeroAndFromIntAreEmpty shows.
static_assert(!std::is_convertible<int, WideFlags>::value, "a raw integer must not become a set");
static_assert(!std::is_convertible<OtherFlag, WideFlags>::value, "another enumeration must not become a set");
static_assert(!std::is_convertible<NarrowFlag, WideFlags>::value, "another flag word must not become a set");
static_assert(std::is_same<decltype(WF_ONE | WF_TWO), WideFlags>::value, "or of flags is a set");
static_assert(std::is_same<decltype(~NF_ONE), NarrowFlags>::value, "complement of a flag is a set");

TEST(TFlags, ComplementStaysWithinTheStorage)
{
	NarrowFlags narrow = NF_ONE;
	// C++ widens a 16-bit operand to int before ~, which alone would give 0xFFFFFFFE. The result
	// must be cut back to the storage width.
	EXPECT_EQ((~narrow).GetValue(), 0xFFFEu);
	EXPECT_EQ(unsigned(~NF_ONE), 0xFFFEu);
	WideFlags wide = WF_ONE;
	EXPECT_EQ((~wide).GetValue(), 0xFFFFFFFEu);
	EXPECT_EQ(unsigned(~WF_ONE), 0xFFFFFFFEu);
}

TEST(TFlags, OrAndAndOnFlagsAndSets)
{
	WideFlags both = WF_ONE | WF_EIGHT;
	EXPECT_EQ(unsigned(both), unsigned(WF_ONE) | unsigned(WF_EIGHT));

	WideFlags word = 0;
	word |= WF_ONE | WF_TWO;
	EXPECT_EQ(word.GetValue(), 3u);
	word |= WF_TOP;
	// The word goes from 3 to 0x80000003 when the top bit is added, and clearing bit 0 leaves
	// 0x80000002.
	word &= ~WF_ONE;
	EXPECT_EQ(word.GetValue(), unsigned(WF_TWO) | unsigned(WF_TOP));

	EXPECT_TRUE(word & WF_TWO);
	EXPECT_EQ((word & WF_ONE).GetValue(), 0u);
	EXPECT_FALSE(word & WF_ONE);

	word ^= WF_TWO;
	EXPECT_EQ(word.GetValue(), unsigned(WF_TOP));
	EXPECT_EQ((word ^ WideFlags(WF_TOP)).GetValue(), 0u);
	EXPECT_EQ((word | WideFlags(WF_ONE)).GetValue(), unsigned(WF_TOP) | 1u);
	EXPECT_EQ((word & WideFlags(WF_TOP)).GetValue(), unsigned(WF_TOP));

	NarrowFlags narrow = NF_EIGHT;
	narrow |= NF_ONE;
	narrow &= ~NF_EIGHT;
	EXPECT_EQ(narrow.GetValue(), 1u);
}

TEST(TFlags, ZeroAndFromIntAreEmpty)
{
	WideFlags zero = 0;
	EXPECT_EQ(zero.GetValue(), 0u);
	EXPECT_EQ(WideFlags::FromInt(0).GetValue(), 0u);
	WideFlags word = WF_EIGHT;
	word = 0;
	EXPECT_EQ(word.GetValue(), 0u);
	// FromInt takes the bits as given: 0x102 is NF_TWO and NF_EIGHT together.
	EXPECT_EQ(NarrowFlags::FromInt(0x102).GetValue(), 0x102u);
}

TEST(TFlags, DefaultConstructionKeepsTheStorage)
{
	// Records are built over a copy of their class's default object; the flag word must survive
	// the constructor.
	struct Record
	{
		WideFlags Flags;
		NarrowFlags Bounce;
	};
	Record defaults;
	defaults.Flags = WF_TWO | WF_EIGHT;
	defaults.Bounce = NF_ONE;
	alignas(Record) unsigned char storage[sizeof(Record)];
	memcpy(storage, &defaults, sizeof(Record));
	// The missing parentheses matter: Record() would zero the storage before running the
	// constructors, and the copied flags would be lost.
	Record *made = ::new(static_cast<void *>(storage)) Record;
	EXPECT_EQ(made->Flags.GetValue(), unsigned(WF_TWO) | unsigned(WF_EIGHT));
	EXPECT_EQ(made->Bounce.GetValue(), unsigned(NF_ONE));
}

TEST(TFlags, ArchivesAsTheStorageIntegerBigEndian)
{
	TestArchive out;
	WideFlags wide = WF_TWO | WF_EIGHT;
	NarrowFlags narrow = NF_TWO | NF_EIGHT;
	out << wide << narrow;
	EXPECT_EQ(out.Bytes, (std::vector<unsigned char>{ 0, 0, 1, 2, 1, 2 }));

	TestArchive in;
	in.Storing = false;
	in.Bytes = out.Bytes;
	WideFlags wideBack = 0;
	NarrowFlags narrowBack = 0;
	// One set is loaded through its member function and the other through the operator, so both
	// routes are checked. Together they consume 4 + 2 bytes.
	wideBack.Serialize(in);
	in << narrowBack;
	EXPECT_EQ(wideBack.GetValue(), 258u);
	EXPECT_EQ(narrowBack.GetValue(), 258u);
	EXPECT_EQ(in.Pos, 6u);
}

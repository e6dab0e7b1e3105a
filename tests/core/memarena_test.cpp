// Memory arenas: alignment, block sizes, reuse of released blocks, and string interning.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "memarena.h"

namespace
{

uintptr_t Addr(const void *p)
{
	return reinterpret_cast<uintptr_t>(p);
}

}

TEST(FMemArena, AllocationsAreAlignedAndDisjoint)
{
	FMemArena arena;
	std::vector<std::pair<uint8_t *, size_t>> blocks;
	for (size_t i = 0; i < 600; i++)
	{
		size_t size = 1 + (i * 37) % 150;
		uint8_t *p = static_cast<uint8_t *>(arena.Alloc(size));
		ASSERT_EQ(Addr(p) % 8, 0u) << "allocation " << i;
		memset(p, int(i & 255), size);
		blocks.emplace_back(p, size);
	}
	for (size_t i = 0; i < blocks.size(); i++)
	{
		for (size_t j = 0; j < blocks[i].second; j++)
		{
			ASSERT_EQ(blocks[i].first[j], uint8_t(i & 255)) << "allocation " << i << " was overwritten";
		}
	}
}

TEST(FMemArena, StandardBlockHoldsUpToItsSizeLessTheHeader)
{
	const size_t header = 3 * sizeof(void *);
	FMemArena arena;
	uint8_t *full = static_cast<uint8_t *>(arena.Alloc(FMemArena::BLOCK_SIZE - header));
	// The block is used up: the next request needs a block of its own.
	uint8_t *next = static_cast<uint8_t *>(arena.Alloc(1));
	EXPECT_TRUE(next < full || next >= full + FMemArena::BLOCK_SIZE - header);
}

TEST(FMemArena, LargeRequestGetsRoomForSmallOnes)
{
	const size_t header = 3 * sizeof(void *);
	const size_t sizes[] = { FMemArena::BLOCK_SIZE - header + 1, 50000 };
	for (size_t size : sizes)
	{
		FMemArena arena;
		uint8_t *big = static_cast<uint8_t *>(arena.Alloc(size));
		memset(big, 1, size);
		size_t rounded = (size + 7) & ~size_t(7);
		// Later small requests come from the extra room of the same block.
		uint8_t *small = static_cast<uint8_t *>(arena.Alloc(FMemArena::EXTRA_SIZE - 8));
		EXPECT_EQ(small, big + rounded) << "request of " << size;
		memset(small, 2, FMemArena::EXTRA_SIZE - 8);
	}
}

TEST(FMemArena, FreeAllKeepsBlocksForReuse)
{
	FMemArena arena;
	void *first = arena.Alloc(100);
	arena.Alloc(200);
	arena.FreeAll();
	EXPECT_EQ(arena.Alloc(100), first);

	// A request larger than every spare block gets a fresh block; the spare one stays spare
	// and serves the next request that does not fit the fresh block's extra room.
	arena.FreeAll();
	uint8_t *big = static_cast<uint8_t *>(arena.Alloc(50000));
	EXPECT_NE(static_cast<void *>(big), first);
	uint8_t *tail = static_cast<uint8_t *>(arena.Alloc(100));
	EXPECT_EQ(tail, big + 50000);
	EXPECT_EQ(arena.Alloc(6000), first);

	arena.FreeAllBlocks();
	uint8_t *again = static_cast<uint8_t *>(arena.Alloc(64));
	memset(again, 0, 64);
}

TEST(FSharedStringArena, EqualTextsShareOneString)
{
	FSharedStringArena arena;
	FString *a = arena.Alloc("Imp");
	EXPECT_EQ(arena.Alloc("Imp"), a);
	EXPECT_EQ(arena.Alloc(FString("Imp")), a);
	EXPECT_EQ(arena.Alloc("Impossible", 3), a);
	EXPECT_STREQ(a->GetChars(), "Imp");

	FString *upper = arena.Alloc("IMP");
	EXPECT_NE(upper, a);
	EXPECT_STREQ(upper->GetChars(), "IMP");

	FString *empty = arena.Alloc("");
	EXPECT_TRUE(empty->IsEmpty());
	EXPECT_EQ(arena.Alloc(FString()), empty);

	// Bytes after a NUL count.
	FString *withnul = arena.Alloc("a\0b", 3);
	EXPECT_EQ(withnul->Len(), 3u);
	EXPECT_NE(arena.Alloc("a\0c", 3), withnul);
	EXPECT_EQ(arena.Alloc("a\0b", 3), withnul);
}

TEST(FSharedStringArena, ManyStringsAcrossBlocks)
{
	FSharedStringArena arena;
	std::vector<FString *> first;
	for (int i = 0; i < 3000; i++)
	{
		first.push_back(arena.Alloc(("tag number " + std::to_string(i)).c_str()));
	}
	for (int i = 0; i < 3000; i++)
	{
		std::string text = "tag number " + std::to_string(i);
		ASSERT_EQ(arena.Alloc(text.c_str()), first[i]) << text;
		ASSERT_STREQ(first[i]->GetChars(), text.c_str());
	}
	arena.FreeAll();
	FString *again = arena.Alloc("tag number 5");
	EXPECT_STREQ(again->GetChars(), "tag number 5");
}

TEST(FSharedStringArena, FreeAllReleasesSharedCharacters)
{
	FString source = "A long actor tag that lives in its caller too";
	const char *chars = source.GetChars();
	{
		FSharedStringArena arena;
		FString *interned = arena.Alloc(source);
		// Interning an FString shares its characters.
		EXPECT_EQ(interned->GetChars(), chars);
		arena.FreeAll();
		EXPECT_EQ(source.GetChars(), chars);
		arena.Alloc(source);
	}
	// The caller's string outlives the arena, and writing to it needs no copy any more.
	source.LockBuffer()[0] = 'a';
	source.UnlockBuffer();
	EXPECT_EQ(source.GetChars(), chars);
	EXPECT_STREQ(source.GetChars(), "a long actor tag that lives in its caller too");
}

TEST(FSharedStringArena, FreeAllBlocksReleasesStringsAndStartsOver)
{
	FString source = "Another actor tag shared with its caller";
	const char *chars = source.GetChars();
	FSharedStringArena arena;
	arena.Alloc(source);
	arena.Alloc("Zombieman");
	arena.FreeAllBlocks();
	// No reference is left in the arena, so writing to the caller's string needs no copy.
	source.LockBuffer()[0] = 'a';
	source.UnlockBuffer();
	EXPECT_EQ(source.GetChars(), chars);

	FString *again = arena.Alloc("Zombieman");
	EXPECT_STREQ(again->GetChars(), "Zombieman");
	EXPECT_EQ(arena.Alloc("Zombieman"), again);
}

// The counting heap allocator: real block sizes in GC::AllocBytes, null handling, and the fatal
// error when memory runs out.
#include <gtest/gtest.h>

#include <malloc.h>
#include <stdint.h>
#include <string.h>
#include <vector>

#include "m_alloc.h"
#include "dobjgc.h"
#include "support/memorylimit.h"

#ifdef ADDRESS_SANITIZER_ON
// Let the sanitizer's allocator fail like the C library's instead of stopping the process, so
// the engine's own failure path is what the tests see.
extern "C" const char *__asan_default_options()
{
	return "allocator_may_return_null=1";
}
#endif

TEST(MAlloc, CountsRealBlockSizes)
{
	size_t start = GC::AllocBytes;
	void *block = M_Malloc(100);
	size_t real = malloc_usable_size(block);
	EXPECT_GE(real, 100u);
	EXPECT_EQ(GC::AllocBytes, start + real);

	memset(block, 0x5A, 100);
	block = M_Realloc(block, 5000);
	EXPECT_EQ(GC::AllocBytes, start + malloc_usable_size(block));
	EXPECT_EQ(static_cast<unsigned char *>(block)[99], 0x5A);

	M_Free(block);
	EXPECT_EQ(GC::AllocBytes, start);
}

TEST(MAlloc, NullAndZeroSizes)
{
	size_t start = GC::AllocBytes;
	M_Free(nullptr);
	EXPECT_EQ(GC::AllocBytes, start);

	void *fresh = M_Realloc_Dbg(nullptr, 32, __FILE__, __LINE__);
	ASSERT_NE(fresh, nullptr);
	EXPECT_EQ(GC::AllocBytes, start + malloc_usable_size(fresh));

	void *empty1 = M_Malloc(0);
	void *empty2 = M_Malloc(0);
	EXPECT_NE(empty1, nullptr);
	EXPECT_NE(empty1, empty2);

	// Shrinking to nothing still leaves a block that can be freed.
	fresh = M_Realloc(fresh, 0);
	EXPECT_NE(fresh, nullptr);

	M_Free(fresh);
	M_Free(empty1);
	M_Free(empty2);
	EXPECT_EQ(GC::AllocBytes, start);
}

TEST(MAlloc, LineBlocksStartOnACacheLineAndAreCounted)
{
	const size_t start = GC::AllocBytes;
	std::vector<void *> blocks;
	for (size_t size : { size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(856), size_t(100000) })
	{
		void *block = M_MallocLines(size);
		ASSERT_NE(block, nullptr) << size;
		EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << size;
		EXPECT_GE(malloc_usable_size(block), size) << size;
		memset(block, 0x5A, size);
		blocks.push_back(block);
	}
	size_t real = 0;
	for (void *block : blocks)
	{
		real += malloc_usable_size(block);
	}
	EXPECT_EQ(GC::AllocBytes, start + real);
	for (void *block : blocks)
	{
		M_Free(block);
	}
	EXPECT_EQ(GC::AllocBytes, start);
}

TEST(MAllocDeathTest, ExhaustionIsFatal)
{
	EXPECT_EXIT(M_Malloc(SIZE_MAX - 64), ::testing::ExitedWithCode(255),
		"Could not malloc 18446744073709551551 bytes");
	// The block stays allocated when the realloc fails. Stored in memory (volatile, or the compiler
	// keeps it in a register) it stays reachable, so the leak check that a sanitizer runs at the
	// fatal exit does not change the exit code.
	static void *volatile block;
	EXPECT_EXIT(
		{
			block = M_Malloc(16);
			M_Realloc(block, SIZE_MAX - 64);
		},
		::testing::ExitedWithCode(255), "Could not realloc 18446744073709551551 bytes");
	// Rounded up to whole lines, the size would wrap.
	EXPECT_EXIT(M_MallocLines(SIZE_MAX - 64), ::testing::ExitedWithCode(255),
		"Could not malloc 18446744073709551551 bytes");
}

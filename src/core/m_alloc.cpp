// The engine's heap allocator: the C library's, with failure turned into a fatal error and every
// block counted in GC::AllocBytes by its real size.

#include <malloc.h>
#include <stdlib.h>

#include "m_alloc.h"
#include "errorexits.h"
#include "dobject.h"

// The usable size the C library actually gave, which is what the collector must see.
static inline size_t RealSize(void *block)
{
	return malloc_usable_size(block);
}

void *M_Malloc_Dbg(size_t size, const char *file, int lineno)
{
	(void)file;
	(void)lineno;
	// A request for 0 bytes still yields a distinct block, whatever the C library does with 0.
	void *block = malloc(size != 0 ? size : 1);
	if (block == nullptr)
	{
		I_FatalError("Could not malloc %zu bytes", size);
	}
	GC::AllocBytes += RealSize(block);
	return block;
}

void *M_MallocLines_Dbg(size_t size, const char *file, int lineno)
{
	(void)file;
	(void)lineno;
	constexpr size_t line = 64;
	// aligned_alloc wants a whole number of lines.
	const size_t rounded = size <= line ? line : (size + line - 1) & ~(line - 1);
	void *block = rounded >= size ? aligned_alloc(line, rounded) : nullptr;
	if (block == nullptr)
	{
		I_FatalError("Could not malloc %zu bytes", size);
	}
	GC::AllocBytes += RealSize(block);
	return block;
}

void *M_Realloc_Dbg(void *memblock, size_t size, const char *file, int lineno)
{
	(void)file;
	(void)lineno;
	if (memblock != nullptr)
	{
		GC::AllocBytes -= RealSize(memblock);
	}
	// realloc of 0 bytes may free the block and return null; keep a valid block instead.
	void *block = realloc(memblock, size != 0 ? size : 1);
	if (block == nullptr)
	{
		I_FatalError("Could not realloc %zu bytes", size);
	}
	GC::AllocBytes += RealSize(block);
	return block;
}

void M_Free(void *memblock)
{
	if (memblock != nullptr)
	{
		GC::AllocBytes -= RealSize(memblock);
		free(memblock);
	}
}

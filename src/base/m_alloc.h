// The engine's heap allocator. Allocation never fails for the caller: when the system runs out of
// memory the program ends with a fatal error, so results are never tested for null. Every block
// is counted in GC::AllocBytes by its real size, which paces the garbage collector; a block from
// here is therefore resized only with M_Realloc and released only with M_Free.
#ifndef __M_ALLOC_H__
#define __M_ALLOC_H__

#include <stddef.h>

// file and line name the caller (see the macros below); they are not used by the allocation.
void *M_Malloc_Dbg(size_t size, const char *file, int lineno);
// A null block allocates anew. Contents are kept up to the smaller of the two sizes; the block
// may move.
void *M_Realloc_Dbg(void *memblock, size_t size, const char *file, int lineno);
// A null block does nothing.
void M_Free(void *memblock);
// A block that starts on a cache line (64 bytes), for records whose fields are laid out by lines.
// Released with M_Free; never resized.
void *M_MallocLines_Dbg(size_t size, const char *file, int lineno);

#define M_Malloc(size) M_Malloc_Dbg(size, __FILE__, __LINE__)
#define M_Realloc(memblock, size) M_Realloc_Dbg(memblock, size, __FILE__, __LINE__)
#define M_MallocLines(size) M_MallocLines_Dbg(size, __FILE__, __LINE__)

#endif

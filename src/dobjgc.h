// The garbage collector's state that the rest of the engine touches.
#ifndef __DOBJGC_H__
#define __DOBJGC_H__

#include <stddef.h>
#include <atomic>

namespace GC
{
	// Heap bytes held through M_Malloc_Dbg, M_Realloc_Dbg and M_Free, counted by the allocator's
	// real block sizes. Only those three functions change it; the collector reads it to pace its
	// steps. Atomic because music threads may allocate while the game thread runs.
	extern std::atomic<size_t> AllocBytes;
}

#endif

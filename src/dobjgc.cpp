// The garbage collector.

#include "dobjgc.h"

namespace GC
{
	std::atomic<size_t> AllocBytes{0};
}

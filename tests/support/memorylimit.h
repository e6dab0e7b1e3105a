// Runs code with the process's address space limited, so that memory a reader sizes by a file's
// claims fails to come (std::bad_alloc) instead of being taken from the machine.
#ifndef TESTS_SUPPORT_MEMORYLIMIT_H
#define TESTS_SUPPORT_MEMORYLIMIT_H

#include <stdio.h>
#include <unistd.h>
#include <sys/resource.h>

#include "sanitizer.h"

namespace testsupport
{

// Runs f with room for extra_bytes beyond what the process has mapped now. The address sanitizer
// maps its shadow memory up front and cannot run under such a limit; with it f runs unlimited.
template<class F>
void WithAddressSpaceLimit(size_t extra_bytes, F f)
{
#ifdef ADDRESS_SANITIZER_ON
	(void)extra_bytes;
	f();
#else
	unsigned long pages = 0;
	FILE *statm = fopen("/proc/self/statm", "r");
	if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1)
	{
		if (statm != nullptr) fclose(statm);
		f();
		return;
	}
	fclose(statm);
	struct rlimit old;
	getrlimit(RLIMIT_AS, &old);
	struct rlimit lim = old;
	lim.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra_bytes;
	if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < lim.rlim_cur)
	{
		lim.rlim_cur = old.rlim_cur;
	}
	setrlimit(RLIMIT_AS, &lim);
	try
	{
		f();
	}
	catch (...)
	{
		setrlimit(RLIMIT_AS, &old);
		throw;
	}
	setrlimit(RLIMIT_AS, &old);
#endif
}

}

#endif

// The processor time the calling thread has used, for tests that bound how long some work takes:
// the suite runs many tests at once, and the wall clock also counts the time they take from this
// one.
#ifndef TESTS_SUPPORT_CPUTIME_H
#define TESTS_SUPPORT_CPUTIME_H

#include <time.h>

#include "sanitizer.h"

namespace testsupport
{

inline double ThreadCpuSeconds()
{
	timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A bound on processor time, for the build at hand: the sanitizers' checks make the same work
// take about ten times as long.
inline double CpuBudget(double seconds)
{
#ifdef ADDRESS_SANITIZER_ON
	return seconds * 12;
#else
	return seconds;
#endif
}

}

#endif

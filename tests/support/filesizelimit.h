// Runs code with the files it writes limited in size, so that a write runs out of room part way
// as on a full disk: the write fails (with "File too large") instead of the signal ending the test.
#ifndef TESTS_SUPPORT_FILESIZELIMIT_H
#define TESTS_SUPPORT_FILESIZELIMIT_H

#include <signal.h>
#include <stddef.h>
#include <sys/resource.h>

namespace testsupport
{

template<class F>
void WithFileSizeLimit(size_t bytes, F f)
{
	struct rlimit old;
	getrlimit(RLIMIT_FSIZE, &old);
	void (*oldhandler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit lim = old;
	lim.rlim_cur = bytes;
	setrlimit(RLIMIT_FSIZE, &lim);
	f();
	setrlimit(RLIMIT_FSIZE, &old);
	signal(SIGXFSZ, oldhandler);
}

}

#endif

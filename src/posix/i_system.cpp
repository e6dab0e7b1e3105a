// Process-level services on POSIX systems: the two error exits and the exit-function list.

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <atomic>

#include "i_system.h"
#include "doomerrors.h"
#include "qstrformat.h"

bool gameisdead;

void I_Error(const char *error, ...)
{
	char errortext[CTolmError::MAX_ERRORTEXT];
	va_list argptr;
	va_start(argptr, error);
	myvsnprintf(errortext, sizeof(errortext), error, argptr);
	va_end(argptr);
	throw CRecoverableError(errortext);
}

void I_FatalError(const char *error, ...)
{
	// Any thread may run out of memory; only the first fatal error speaks.
	static std::atomic<bool> alreadyDying{false};

	gameisdead = true;
	if (!alreadyDying.exchange(true))
	{
		char errortext[CTolmError::MAX_ERRORTEXT];
		va_list argptr;
		va_start(argptr, error);
		myvsnprintf(errortext, sizeof(errortext), error, argptr);
		va_end(argptr);
		fprintf(stderr, "%s\n", errortext);
		fflush(stderr);
		exit(-1);
	}
	// A second fatal error comes from an exit function (or another thread) while the first one is
	// ending the process: exit() may not be entered twice, so leave at once.
	fflush(nullptr);
	_exit(-1);
}

// The exit functions, run last registered first.
static void (*TermFuncs[MAX_TERMS])();
static const char *TermNames[MAX_TERMS];
static int NumTerms;

void addterm(void (*func)(), const char *name)
{
	static bool registered = false;

	for (int i = 0; i < NumTerms; ++i)
	{
		if (TermFuncs[i] == func)
		{
			return;
		}
	}
	if (NumTerms == MAX_TERMS)
	{
		func();
		I_FatalError("Too many exit functions registered.\nIncrease MAX_TERMS in i_main");
	}
	if (!registered)
	{
		registered = true;
		atexit(call_terms);
	}
	TermNames[NumTerms] = name;
	TermFuncs[NumTerms++] = func;
}

void call_terms()
{
	// Unregister each function before it runs, so one that ends the program does not run again.
	while (NumTerms > 0)
	{
		TermFuncs[--NumTerms]();
	}
}

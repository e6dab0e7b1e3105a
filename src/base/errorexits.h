// The two error exits and the exit functions. Every layer may raise an error, down to the
// containers, and register work for the process's end, so they are declared here at the bottom;
// the platform layer defines them.
#ifndef __ERROREXITS_H__
#define __ERROREXITS_H__

#include "basictypes.h"

// Formats the message into 1024 bytes (a longer one is cut) and throws CRecoverableError with it.
[[noreturn]] void I_Error(const char *error, ...) GCC_PRINTF(1, 2);

// Formats the message (at most 1023 characters), shows it in the fatal-error alert, writes
// "\n**** DIED WITH FATAL ERROR:\n%s\n" to the log file when one is open, prints it to standard
// error and ends the process with exit code -1; the exit functions run. Never returns.
// A fatal error raised while one is already being handled, or from an exit function, shows and
// writes nothing: the exit functions not yet run are run and the process ends with -1.
[[noreturn]] void I_FatalError(const char *error, ...) GCC_PRINTF(1, 2);

// Registers a function to run at process exit; the last registered runs first. A function already
// registered is not added twice (compared by address). At most MAX_TERMS functions: one more is
// called at once and the program ends with the fatal error "Too many exit functions registered.\n
// Increase MAX_TERMS in i_main". name must outlive the registration (a string constant).
enum { MAX_TERMS = 64 };
void addterm(void (*func)(), const char *name);
// Forgets the most recently registered function without running it.
void popterm();
// Runs and unregisters every exit function, the last registered first. A function registered
// while the list runs runs next. Registered with atexit by the first addterm (and by the process
// entry), so it runs at process exit; may also be called earlier.
void call_terms();

#endif

// Process-level services of the platform layer: the two error exits and the list of functions
// that run when the process ends.
#ifndef __I_SYSTEM_H__
#define __I_SYSTEM_H__

#include "basictypes.h"

// Formats the message into 1024 bytes (a longer one is cut) and throws CRecoverableError with it.
[[noreturn]] void I_Error(const char *error, ...) GCC_PRINTF(1, 2);

// Formats the message (at most 1023 characters), prints it to standard error and ends the process
// with exit code -1. Never returns. A call made while a fatal error is already ending the process
// (from an exit function) prints nothing more.
[[noreturn]] void I_FatalError(const char *error, ...) GCC_PRINTF(1, 2);

// Registers a function to run at process exit; the last registered runs first. A function already
// registered is not added twice. At most MAX_TERMS functions: one more is called at once and the
// program ends with a fatal error. name only identifies the function to a reader.
enum { MAX_TERMS = 64 };
void addterm(void (*func)(), const char *name);
// Runs and unregisters every exit function, the last registered first. Registered with atexit by
// the first addterm, so it runs at process exit; may also be called earlier by the process entry.
void call_terms();

// Set when a fatal error ends the program; printing stops then.
extern bool gameisdead;

#endif

// The engine's own printf: one formatter behind FString::Format and friends, the console's print
// functions and the bounded-buffer mysnprintf. It walks a format string and hands every piece of
// text to an output function chosen by the caller, so growable strings and fixed buffers share it.
//
// The grammar is C's printf with these differences: the base-2 conversion %B (alternate prefix
// "0!"), the size prefixes I64 (as ll) and I (64-bit), hh and h narrow with sign for every integer
// conversion, a zero integer never carries a sign, the zero flag also pads with a precision and for
// %c and %s, %s of a null pointer prints "(null)", %p prints 16 upper-case hex digits, and there is
// no L, j, q, %a or %A. %n stores nothing: format strings may come from data.
#ifndef __QSTRFORMAT_H__
#define __QSTRFORMAT_H__

#include <stdarg.h>
#include <stddef.h>

namespace StringFormat
{
	// Consumes length characters of text (no terminator; length is never negative and may be 0)
	// and returns the count the formatter adds to its running total. The formatter never looks
	// at data.
	typedef int (*OutputFunc)(void *data, const char *text, int length);

	// Formats the terminated format string with arguments taken in order, and returns the sum of
	// the output function's results. Integer, character and string conversions use only the
	// stack; floating-point digits come from dtoa, whose block pools are per thread.
	int VWorker(OutputFunc output, void *data, const char *format, va_list arglist);
	int Worker(OutputFunc output, void *data, const char *format, ...);
}

// Formats into a buffer of size characters: at most size - 1 characters and a terminator are
// stored (nothing at all for a size of 0 or one above 2^31). Returns the length of the whole
// formatted text, whatever was stored, saturating at 2147483647; a result of size or more means
// the text was cut.
int mysnprintf(char *buffer, size_t size, const char *format, ...);
int myvsnprintf(char *buffer, size_t size, const char *format, va_list argptr);

#endif

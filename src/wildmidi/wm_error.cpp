// Error reports of the second synthesizer: one coloured console line per failure, naming the
// reporting operation and place.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "wildmidi_lib.h"
#include "printing.h"

// Turns error codes or caller-formatted text into messages; reporting leaves control flow alone,
// so callers still return their own failure value. The strings must stay in the order of the
// WM_ERR_ codes that index them.
static const char *const errors[WM_ERR_MAX + 1] =
{
	"No error",
	"Unable to obtain memory",
	"Unable to stat",
	"Unable to load",
	"Unable to open",
	"Unable to read",
	"Invalid or Unsuported file format",
	"File corrupt",
	"Library not Initialized",
	"Invalid argument",
	"Library Already Initialized",
	"Not a midi file",
	"Refusing to load unusually long file",
	"Invalid error code",
};

// A null wmfor leaves out the detail, and an error of 0 leaves out the strerror text.
void _WM_ERROR(const char *func, unsigned int lne, int wmerno, const char *wmfor, int error)
{
	// WM_ERR_MAX (13) indexes the last string, so 14 or -1 becomes 13, "Invalid error code".
	if (wmerno < 0 || wmerno > WM_ERR_MAX)
	{
		wmerno = WM_ERR_MAX;
	}
	if (wmfor != nullptr)
	{
		if (error != 0)
		{
			Printf("\034G" "libWildMidi(%s:%u): ERROR %s %s (%s)\n", func, lne, errors[wmerno], wmfor, strerror(error));
		}
		else
		{
			Printf("\034G" "libWildMidi(%s:%u): ERROR %s %s\n", func, lne, errors[wmerno], wmfor);
		}
	}
	else
	{
		if (error != 0)
		{
			Printf("\034G" "libWildMidi(%s:%u): ERROR %s (%s)\n", func, lne, errors[wmerno], strerror(error));
		}
		else
		{
			Printf("\034G" "libWildMidi(%s:%u): ERROR %s\n", func, lne, errors[wmerno]);
		}
	}
}

// Writes to stderr, not through Printf; the arguments must match wmfmt, as for printf.
void _WM_ERROR_NEW(const char *wmfmt, ...)
{
	va_list args;
	fputc('\r', stderr);
	va_start(args, wmfmt);
	vfprintf(stderr, wmfmt, args);
	va_end(args);
	fputc('\n', stderr);
}

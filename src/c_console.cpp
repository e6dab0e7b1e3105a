// Console output, for now to standard output only.

#include <stdio.h>
#include <stdarg.h>

#include "c_console.h"
#include "qstring.h"
#include "version.h"

// Formats the whole text into a string, writes it to stdout whatever the print level, and returns
// its length; both Printf forms and DPrintf pass their arguments here as a va_list.
int VPrintf(int printlevel, const char *format, va_list parms)
{
	(void)printlevel;
	FString outline;
	outline.VFormat(format, parms);
	fputs(outline.GetChars(), stdout);
	// Flushed on each call, so the text is out even if the program then aborts.
	fflush(stdout);
	return int(outline.Len());
}

int Printf(int printlevel, const char *format, ...)
{
	va_list argptr;
	va_start(argptr, format);
	int count = VPrintf(printlevel, format, argptr);
	va_end(argptr);
	return count;
}

int Printf(const char *format, ...)
{
	va_list argptr;
	va_start(argptr, format);
	int count = VPrintf(PRINT_HIGH, format, argptr);
	va_end(argptr);
	return count;
}

int DPrintf(const char *format, ...)
{
	// Skips the formatting, though the caller has already evaluated the arguments.
	if (!developer)
	{
		return 0;
	}
	va_list argptr;
	va_start(argptr, format);
	int count = VPrintf(PRINT_HIGH, format, argptr);
	va_end(argptr);
	return count;
}

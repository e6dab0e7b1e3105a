// Printing. Everything the engine prints goes through Printf, from every layer, so the print
// functions are declared here at the bottom; the console defines them and decides where the text
// goes (see c_console.h).
#ifndef __PRINTING_H__
#define __PRINTING_H__

#include <stdarg.h>

#include "basictypes.h"

// Print levels: messages below the msg setting are dropped.
enum
{
	PRINT_LOW,				// pickup messages
	PRINT_MEDIUM,			// death messages
	PRINT_HIGH,				// critical messages, the default
	PRINT_CHAT,				// chat messages
	PRINT_TEAMCHAT,			// chat messages from a teammate
	PRINT_LOG,				// only to the log file
	PRINT_ECHO = 127,		// the echo of a line typed at the console
	PRINT_NOTIFYALWAYS = 128,	// shown in the notify area even while game messages are off
	PRINT_BOLD = 200		// printed bold
};

// Printf without a level prints at PRINT_HIGH. They return the number of characters printed, 0
// when the text was dropped.
int Printf(int printlevel, const char *format, ...) GCC_PRINTF(2, 3);
int Printf(const char *format, ...) GCC_PRINTF(1, 2);
int VPrintf(int printlevel, const char *format, va_list parms) GCC_PRINTF(2, 0);
// Printed only while developer is on.
int DPrintf(const char *format, ...) GCC_PRINTF(1, 2);
// The common end of the print functions: the text as it is, without formatting.
int PrintString(int printlevel, const char *string);

#endif

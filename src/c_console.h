// Console output. Everything the engine prints goes through Printf.
// For now output goes to standard output only; the console buffer, notify lines and log file
// join when the console is built.
#ifndef __C_CONSOLE_H__
#define __C_CONSOLE_H__

#include <stdarg.h>
#include "basictypes.h"

// Print levels: messages below the message level setting are dropped.
enum
{
	PRINT_LOW,			// pickup messages
	PRINT_MEDIUM,		// death messages
	PRINT_HIGH,			// critical messages, the default
	PRINT_CHAT,			// chat messages
	PRINT_TEAMCHAT,		// chat messages from a teammate
	PRINT_LOG,			// only to the log file
	PRINT_BOLD = 200	// printed bold
};

int Printf(int printlevel, const char *format, ...) GCC_PRINTF(2, 3);
int Printf(const char *format, ...) GCC_PRINTF(1, 2);
int VPrintf(int printlevel, const char *format, va_list parms) GCC_PRINTF(2, 0);
// Printed only while developer is on.
int DPrintf(const char *format, ...) GCC_PRINTF(1, 2);

#endif

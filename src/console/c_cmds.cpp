// Plain console commands that run other commands.

#include "c_dispatch.h"
#include "printing.h"

// Runs command files in turn; stops at the first that cannot be run.
UNSAFE_CCMD(exec)
{
	if (argv.argc() < 2)
	{
		return;
	}
	for (int i = 1; i < argv.argc(); ++i)
	{
		if (!C_ExecFile(argv[i]))
		{
			Printf("Could not exec \"%s\"\n", argv[i]);
			break;
		}
	}
}

// Process entry of the engine on POSIX systems: the command-line list, the program folder, the
// allocation-failure handler, and the last catch for engine errors that escape start-up.
// The engine's main function joins here once the start-up code exists.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <new>
#include <unistd.h>

#include "cmdlib.h"
#include "doomerrors.h"
#include "i_system.h"
#include "m_argv.h"
#include "qstring.h"

static void NewFailure()
{
	I_FatalError("Failed to allocate memory from system heap");
}

// The folder of the program file, with a trailing slash; "./" when the path names no folder.
static FString ProgramFolder(const char *argv0)
{
	char real[PATH_MAX];
	FString path;
	ssize_t len = readlink("/proc/self/exe", real, sizeof(real) - 1);
	if (len > 0)
	{
		real[len] = 0;
		path = real;
	}
	else if (argv0 != nullptr && realpath(argv0, real) != nullptr)
	{
		path = real;
	}
	else if (argv0 != nullptr)
	{
		path = argv0;
	}
	long slash = path.LastIndexOf('/');
	if (slash < 0) return "./";
	path.Truncate(slash + 1);
	return path;
}

int main(int argc, char **argv)
{
	// Text and number conversions everywhere assume the "C" locale.
	setlocale(LC_ALL, "C");
	std::set_new_handler(NewFailure);

	try
	{
		Args = new DArgs(argc, argv);
		progdir = ProgramFolder(argc > 0 ? argv[0] : nullptr);
		M_FindResponseFile();
	}
	catch (const CTolmError &error)
	{
		const char *message = error.GetMessage();
		if (message != nullptr)
		{
			fprintf(stderr, "%s\n", message);
		}
		exit(-1);
	}
	return 0;
}

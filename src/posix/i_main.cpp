// Process entry of the engine on POSIX systems: prepares the process (locale, SDL, the exit list,
// the command-line list and the program folder), hands over to the engine, and is the last catch
// for engine errors that escape start-up or the main loop.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <new>
#include <unistd.h>

#include <SDL.h>

#include "c_console.h"
#include "cmdlib.h"
#include "d_main.h"
#include "engineerrors.h"
#include "i_input.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_joy.h"
#include "qstring.h"
#include "version.h"

static void NewFailure()
{
	I_FatalError("Failed to allocate memory from system heap");
}

// The folder of the program file, with a trailing slash. The kernel's link to the running image
// is asked first: argv[0] names no folder when the program was found through the search path.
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
	printf(GAMENAME " %s - SDL version\nCompiled on %s\n", GetVersionString(), __DATE__);

	// A set-user-id installation must not hand its rights to the game data it reads.
	if (seteuid(getuid()) != 0)
	{
		perror("seteuid");
	}
	std::set_new_handler(NewFailure);

	// Text and number conversions everywhere assume the "C" locale, also in child programs.
	setenv("LC_NUMERIC", "C", 1);
	setlocale(LC_ALL, "C");

	// Termination signals end the program the way the quit command does; SDL must not turn them
	// into events of its own.
	I_CatchQuitSignals();
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	if (SDL_Init(0) < 0)
	{
		fprintf(stderr, "Could not initialize SDL:\n%s\n", SDL_GetError());
		return -1;
	}
	addterm(SDL_Quit, "SDL_Quit");
	printf("\n");

	try
	{
		Args = new DArgs(argc, argv);
		atexit(call_terms);
		addterm(I_Quit, "I_Quit");
		progdir = ProgramFolder(argc > 0 ? argv[0] : nullptr);
		I_StartupJoysticks();
		// The console's geometry until the first screen exists: 640 by 200 pixels in 8-pixel
		// cells, the notify area off.
		C_InitConsole(640, 200, false);
		M_FindResponseFile();
		D_TolmMain();
	}
	catch (const CTolmError &error)
	{
		I_ShutdownJoysticks();
		const char *message = error.GetMessage();
		if (message != nullptr)
		{
			fprintf(stderr, "%s\n", message);
			Mac_I_FatalError(message);
		}
		exit(-1);
	}
	catch (...)
	{
		call_terms();
		throw;
	}
	return 0;
}

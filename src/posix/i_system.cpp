// Process-level services on POSIX systems: the two error exits and the fatal-error alert, the
// exit-function list, terminal output, folder listings, the clipboard and the small services.

#include <errno.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <thread>

#include <SDL.h>

#include "c_console.h"
#include "d_protocol.h"
#include "engineerrors.h"
#include "gameconfigfile.h"
#include "hardware.h"
#include "i_picker.h"
#include "i_sound.h"
#include "i_system.h"
#include "i_timer.h"
#include "m_specialpaths.h"
#include "qstrformat.h"
#include "qstring.h"
#include "stringtable.h"
#include "tarray.h"
#include "version.h"

bool gameisdead;
int has_exited;

// ---------------------------------------------------------------------------------------------
// Errors

void I_Error(const char *error, ...)
{
	char errortext[CTolmError::MAX_ERRORTEXT];
	va_list argptr;
	va_start(argptr, error);
	myvsnprintf(errortext, sizeof(errortext), error, argptr);
	va_end(argptr);
	throw CRecoverableError(errortext);
}

bool I_HaveDisplay()
{
	if (getenv("CI") != nullptr)
	{
		return false;
	}
	const char *driver = getenv("SDL_VIDEODRIVER");
	if (driver != nullptr && (strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0))
	{
		return false;
	}
	const char *x11 = getenv("DISPLAY");
	const char *wayland = getenv("WAYLAND_DISPLAY");
	return (x11 != nullptr && *x11 != 0) || (wayland != nullptr && *wayland != 0);
}

void Mac_I_FatalError(const char *errortext)
{
	// The window goes first, with what SDL would leave behind; the screen is deleted later by the
	// exit functions, without SDL.
	I_ReleaseWindow();
	SDL_Quit();
	if (errortext == nullptr || !I_HaveDisplay())
	{
		return;
	}
	const SDL_MessageBoxButtonData button = {
		SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Exit"
	};
	SDL_MessageBoxData box = {};
	box.flags = SDL_MESSAGEBOX_ERROR;
	box.title = "Fatal Error";
	box.message = errortext;
	box.numbuttons = 1;
	box.buttons = &button;
	int pressed;
	SDL_ShowMessageBox(&box, &pressed);
}

// Set while call_terms runs the exit functions: exit() must not be entered again then.
static bool RunningTerms;

void I_FatalError(const char *error, ...)
{
	// Any thread may run out of memory; only the first fatal error speaks.
	static std::atomic<bool> alreadyThrown{false};
	static std::thread::id firstThread;

	gameisdead = true;
	if (!alreadyThrown.exchange(true))
	{
		firstThread = std::this_thread::get_id();
		char errortext[CTolmError::MAX_ERRORTEXT];
		va_list argptr;
		va_start(argptr, error);
		myvsnprintf(errortext, sizeof(errortext), error, argptr);
		va_end(argptr);

		Mac_I_FatalError(errortext);
		if (Logfile != nullptr)
		{
			fprintf(Logfile, "\n**** DIED WITH FATAL ERROR:\n%s\n", errortext);
			fflush(Logfile);
		}
		fprintf(stderr, "%s\n", errortext);
		fflush(stderr);
		if (!RunningTerms)
		{
			exit(-1);
		}
	}
	else
	{
		has_exited = 1;
	}
	// A fatal error from an exit function, or a second one while the first is being handled: the
	// caller cannot go on and exit() may not be entered twice, so finish the exit functions that
	// have not run yet and leave. Another thread only leaves.
	if (std::this_thread::get_id() == firstThread)
	{
		call_terms();
	}
	fflush(nullptr);
	_exit(-1);
}

// ---------------------------------------------------------------------------------------------
// Exit functions

static void (*TermFuncs[MAX_TERMS])();
static const char *TermNames[MAX_TERMS];
static int NumTerms;

void addterm(void (*func)(), const char *name)
{
	static bool registered = false;

	for (int i = 0; i < NumTerms; ++i)
	{
		if (TermFuncs[i] == func)
		{
			return;
		}
	}
	if (NumTerms == MAX_TERMS)
	{
		func();
		I_FatalError("Too many exit functions registered.\nIncrease MAX_TERMS in i_main");
	}
	if (!registered)
	{
		registered = true;
		atexit(call_terms);
	}
	TermNames[NumTerms] = name;
	TermFuncs[NumTerms++] = func;
}

void popterm()
{
	if (NumTerms > 0)
	{
		--NumTerms;
	}
}

void call_terms()
{
	// Unregister each function before it runs, so one that ends the program does not run again.
	bool wasRunning = RunningTerms;
	RunningTerms = true;
	while (NumTerms > 0)
	{
		// An exit function that fails (the network quit sends packets, which can raise an error)
		// must not leave the ones after it undone: the settings are saved by one of those.
		try
		{
			TermFuncs[--NumTerms]();
		}
		catch (CTolmError &err)
		{
			if (err.GetMessage() != nullptr)
			{
				fprintf(stderr, "%s\n", err.GetMessage());
			}
		}
	}
	RunningTerms = wasRunning;
}

void I_Quit()
{
	has_exited = 1;
	C_DeinitConsole();
	I_ShutdownTimer();
}

// ---------------------------------------------------------------------------------------------
// Small services

void I_Init()
{
	// Registered before the sound starts, so it runs after the music's own exit function: the
	// songs stop before the output that plays their streams is closed.
	addterm(I_ShutdownSound, "I_ShutdownSound");
	I_InitSound();
	I_InitTimer();
}

void I_PrintStr(const char *str)
{
	// Copy the runs between escapes in pieces, so plain text costs one write.
	const char *run = str;
	const char *p = str;
	for (; *p != 0; ++p)
	{
		if ((unsigned char)*p >= 0x1C && (unsigned char)*p <= 0x1F)
		{
			fwrite(run, 1, size_t(p - run), stdout);
			if (p[1] == 0)
			{
				// Nothing after the escape: the text ends here.
				run = ++p;
				break;
			}
			++p;
			run = p + 1;
		}
	}
	fwrite(run, 1, size_t(p - run), stdout);
	fflush(stdout);
}

void SetLanguageIDs()
{
	const char *lang = language;
	size_t langlen = strlen(lang);
	uint32_t id;
	if (langlen < 2 || langlen > 3)
	{
		id = MAKE_ID_LANG('e', 'n', 'u');
	}
	else
	{
		// Signed bytes, as typed: codes are compared, never printed.
		id = uint32_t(int8_t(lang[0])) + uint32_t(int8_t(lang[1])) * 256u;
		if (langlen == 3)
		{
			id += uint32_t(int8_t(lang[2])) * 65536u;
		}
	}
	for (uint32_t &entry : LanguageIDs)
	{
		entry = id;
	}
}

const ticcmd_t emptycmd = {};

ticcmd_t I_BaseTiccmd()
{
	return emptycmd;
}

void I_WaitVBL(int count)
{
	if (count > 0)
	{
		usleep(useconds_t(int64_t(count) * 1000000 / 70));
	}
}

unsigned int I_MakeRNGSeed()
{
	unsigned int seed = unsigned(time(nullptr));
	FILE *file = fopen("/dev/urandom", "rb");
	if (file == nullptr)
	{
		file = fopen("/dev/random", "rb");
	}
	if (file != nullptr)
	{
		unsigned int bytes;
		if (fread(&bytes, sizeof(bytes), 1, file) == 1)
		{
			seed = bytes;
		}
		fclose(file);
	}
	return seed;
}

bool I_WriteIniFailed()
{
	int error = errno;
	// The file being written, which -config may have put elsewhere than the default place.
	FString path = GameConfig != nullptr ? FString(GameConfig->GetPathName()) : M_GetConfigPath(false);
	printf("The config file %s could not be saved:\n%s\n", path.GetChars(), strerror(error));
	return false;
}

// The clipboard text when no video subsystem runs to hold it.
static FString LocalClipboard;

void I_PutInClipboard(const char *str)
{
	if (str == nullptr)
	{
		str = "";
	}
	if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(str) == 0)
	{
		return;
	}
	LocalClipboard = str;
}

FString I_GetFromClipboard(bool)
{
	if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
	{
		FString text;
		char *clip = SDL_GetClipboardText();
		if (clip != nullptr)
		{
			text = clip;
			SDL_free(clip);
		}
		return text;
	}
	return LocalClipboard;
}

void I_Tactile(int, int, int)
{
}

void I_BeginRead()
{
}

void I_EndRead()
{
}

void I_SetIWADInfo()
{
}

// ---------------------------------------------------------------------------------------------
// Game data

int I_PickIWad(WadStuff *wads, int numwads, bool showwin, int defaultiwad)
{
	if (showwin)
	{
		return I_PickIWad_Cocoa(wads, numwads, showwin, defaultiwad);
	}
	return defaultiwad;
}

TArray<FString> I_GetGogPaths()
{
	return TArray<FString>();
}

// ---------------------------------------------------------------------------------------------
// Folder listings

// The pattern of the listing being read; scandir's filter sees nothing else.
static FString pattern;

static int matchfile(const struct dirent *ent)
{
	return fnmatch(pattern.GetChars(), ent->d_name, FNM_NOESCAPE) == 0;
}

void *I_FindFirst(const char *filespec, findstate_t *fileinfo)
{
	FString dir;
	const char *slash = strrchr(filespec, '/');
	if (slash != nullptr)
	{
		pattern = slash + 1;
		dir = FString(filespec, slash - filespec + 1);
	}
	else
	{
		pattern = filespec;
		dir = "./";
	}

	fileinfo->current = 0;
	fileinfo->namelist = nullptr;
	free(fileinfo->folder);
	fileinfo->folder = strdup(dir.GetChars());
	fileinfo->count = scandir(dir.GetChars(), &fileinfo->namelist, matchfile, alphasort);
	if (fileinfo->count > 0)
	{
		return fileinfo;
	}
	// Nothing to keep: a failed scan leaves no list, an empty one an empty list.
	free(fileinfo->namelist);
	fileinfo->namelist = nullptr;
	fileinfo->count = 0;
	free(fileinfo->folder);
	fileinfo->folder = nullptr;
	return (void *)-1;
}

int I_FindNext(void *, findstate_t *fileinfo)
{
	if (fileinfo->current < fileinfo->count)
	{
		return ++fileinfo->current < fileinfo->count ? 0 : -1;
	}
	return -1;
}

int I_FindClose(void *handle)
{
	findstate_t *state = (findstate_t *)handle;
	if (handle != (void *)-1 && state != nullptr && state->count > 0)
	{
		for (int i = 0; i < state->count; ++i)
		{
			free(state->namelist[i]);
		}
		free(state->namelist);
		state->namelist = nullptr;
		state->count = 0;
		free(state->folder);
		state->folder = nullptr;
	}
	return 0;
}

int I_FindAttr(findstate_t *fileinfo)
{
	if (fileinfo->current < 0 || fileinfo->current >= fileinfo->count)
	{
		return 0;
	}
	FString path;
	path << (fileinfo->folder != nullptr ? fileinfo->folder : "./") << I_FindName(fileinfo);
	struct stat info;
	if (stat(path.GetChars(), &info) == 0 && S_ISDIR(info.st_mode))
	{
		return FA_DIREC;
	}
	return 0;
}

// The choice among several game data files at start-up, and the relaunch with the chosen file and
// the extra parameters the user typed.
//
// With a display the choice is a window of its own, drawn with the engine's font, that lists the
// files and holds the extra parameters; without one it is a prompt on the terminal. The parameters text is expanded as a
// shell would expand it, but never runs commands: it comes from the settings file, which anything
// may have written.

#include <assert.h>
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <wordexp.h>

#include <SDL.h>

#include "c_cvars.h"
#include "cmdlib.h"
#include "gameconfigfile.h"
#include "i_picker.h"
#include "i_pickerwindow.h"
#include "i_input.h"
#include "i_system.h"
#include "m_argv.h"
#include "qstring.h"
#include "tarray.h"
#include "printing.h"

// The extra parameters field, kept between runs.
CVAR(String, osx_additional_parameters, "", CVF_ARCHIVE | CVF_GLOBAL | CVF_NOSET);

// ---------------------------------------------------------------------------------------------
// The parameters text

// Whether the text holds ${name=word} or ${name:=word}, anywhere and in any quotes. Expanding
// it would set name in this process's environment, which the relaunched program inherits: a
// variable such as LD_PRELOAD would have it load and run any library.
static bool AssignsVariable(const char *text)
{
	for (const char *p = strstr(text, "${"); p != nullptr; p = strstr(p + 1, "${"))
	{
		const char *q = p + 2;
		while (isalnum((unsigned char)*q) || *q == '_')
		{
			++q;
		}
		if (*q == '=' || (q[0] == ':' && q[1] == '='))
		{
			return true;
		}
	}
	return false;
}

bool I_SplitParameters(const char *text, TArray<FString> &words)
{
	words.Clear();
	if (text == nullptr)
	{
		return true;
	}
	if (AssignsVariable(text))
	{
		return false;
	}
	wordexp_t expansion;
	int result = wordexp(text, &expansion, WRDE_NOCMD);
	if (result == WRDE_NOSPACE)
	{
		// The partly filled list must still be freed.
		wordfree(&expansion);
		return false;
	}
	if (result != 0)
	{
		return false;
	}
	for (size_t i = 0; i < expansion.we_wordc; ++i)
	{
		words.Push(expansion.we_wordv[i]);
	}
	wordfree(&expansion);
	return true;
}

TArray<FString> I_RelaunchArguments(const char *iwadpath, const char *parameters)
{
	TArray<FString> arguments;
	arguments.Push("-wad_picker_restart");
	arguments.Push("-iwad");
	arguments.Push(iwadpath);
	if (Args != nullptr)
	{
		for (int i = 1; i < Args->NumArgs(); ++i)
		{
			arguments.Push(Args->GetArg(i));
		}
	}
	TArray<FString> words;
	I_SplitParameters(parameters, words);
	for (const FString &word : words)
	{
		arguments.Push(word);
	}
	return arguments;
}

// ---------------------------------------------------------------------------------------------
// Files chosen in a browser

struct FileOption
{
	const char *Extension;
	const char *Option;
};

static const FileOption KnownFileTypes[] = {
	{ "wad", "-file" }, { "pk3", "-file" }, { "zip", "-file" }, { "pk7", "-file" }, { "7z", "-file" },
	{ "tkr", "-tkr" }, { "tkx", "-tkx" }, { "cfg", "-exec" }, { "lmp", "-playdemo" },
};

const char *I_OptionForFile(const char *path)
{
	const char *slash = strrchr(path, '/');
	const char *dot = strrchr(path, '.');
	if (dot == nullptr || (slash != nullptr && dot < slash))
	{
		return nullptr;
	}
	for (const FileOption &type : KnownFileTypes)
	{
		if (strcasecmp(dot + 1, type.Extension) == 0)
		{
			return type.Option;
		}
	}
	return nullptr;
}

// A path in double quotes, as the parameters text is read back (I_SplitParameters): the four
// characters a shell still takes as syntax inside them get a backslash, so that a folder named
// with a quote or a dollar sign reaches the command line as it is, not as a broken text that
// drops every parameter.
static FString QuotedPath(const char *path)
{
	FString quoted = "\"";
	for (const char *p = path; *p != 0; ++p)
	{
		if (*p == '"' || *p == '\\' || *p == '$' || *p == '`')
		{
			quoted += '\\';
		}
		quoted += *p;
	}
	quoted += '"';
	return quoted;
}

FString I_AddBrowsedFiles(const char *parameters, const TArray<FString> &paths)
{
	FString added;
	for (const FString &path : paths)
	{
		struct stat info;
		if (stat(path.GetChars(), &info) != 0)
		{
			continue;
		}
		if (S_ISDIR(info.st_mode))
		{
			added.AppendFormat("-file %s ", QuotedPath(path.GetChars()).GetChars());
		}
		else if (const char *option = I_OptionForFile(path.GetChars()))
		{
			added.AppendFormat("%s %s ", option, QuotedPath(path.GetChars()).GetChars());
		}
	}
	if (added.IsEmpty())
	{
		return parameters;
	}
	FString text = parameters;
	text.StripLeftRight();
	if (text.IsNotEmpty() && text[text.Len() - 1] != ' ')
	{
		text += ' ';
	}
	text += added;
	return text;
}

// ---------------------------------------------------------------------------------------------
// Relaunch

void I_SaveForRelaunch(const char *iwadpath)
{
	// The chosen file becomes the default choice of the next start.
	if (FBaseCVar *defaultiwad = FindCVar("defaultiwad", nullptr))
	{
		FString base = ExtractFileBase(iwadpath);
		UCVarValue value;
		value.String = base.GetChars();
		defaultiwad->SetGenericRep(value, CVT_String);
	}
	// The settings file is written only once a game section is set up; before the game data is
	// chosen none is, so the first game's section stands in.
	if (GameConfig != nullptr)
	{
		GameConfig->DoGameSetup("Tolm");
		M_SaveDefaults(nullptr);
	}
}

void RestartWithParameters(const char *iwadpath, const char *parameters)
{
	assert(parameters != nullptr);

	I_SaveForRelaunch(iwadpath);

	TArray<FString> arguments = I_RelaunchArguments(iwadpath, parameters);
	TArray<char *> argv;
	argv.Push(const_cast<char *>(Args != nullptr && Args->NumArgs() > 0 ? Args->GetArg(0) : "tarvel"));
	for (FString &argument : arguments)
	{
		argv.Push(argument.LockBuffer());
	}
	argv.Push(nullptr);

	// The interval timer would outlive the program image and kill the new one before it could
	// catch its signal; it is put back if the new image cannot start.
	struct itimerval stopped = {}, running;
	setitimer(ITIMER_REAL, &stopped, &running);
	fflush(nullptr);
	execv("/proc/self/exe", &argv[0]);

	int error = errno;
	setitimer(ITIMER_REAL, &running, nullptr);
	for (FString &argument : arguments)
	{
		argument.UnlockBuffer();
	}
	Printf("Cannot restart: %s\n", strerror(error));
}

// ---------------------------------------------------------------------------------------------
// The choice

static const char *FileName(const FString &path)
{
	const char *slash = strrchr(path.GetChars(), '/');
	return slash != nullptr ? slash + 1 : path.GetChars();
}

// Reads one line without its line end; false at the end of the input.
static bool ReadLine(FILE *in, FString &line)
{
	char buffer[1024];
	line = "";
	bool any = false;
	while (fgets(buffer, sizeof(buffer), in) != nullptr)
	{
		any = true;
		size_t len = strlen(buffer);
		bool complete = len > 0 && buffer[len - 1] == '\n';
		if (complete)
		{
			buffer[--len] = 0;
		}
		line += buffer;
		if (complete)
		{
			break;
		}
	}
	return any;
}

int I_PickIWadTerminal(WadStuff *wads, int numwads, int defaultiwad, FString &parameters, FILE *in, FILE *out)
{
	fprintf(out, "Tarvel found more than one IWAD\nSelect from the list below to determine which one to use:\n");
	for (int i = 0; i < numwads; ++i)
	{
		fprintf(out, "%c%3d. %-20s %s\n", i == defaultiwad ? '*' : ' ', i + 1, FileName(wads[i].Path),
			wads[i].Name.GetChars());
	}
	int choice;
	for (;;)
	{
		fprintf(out, "Number of the IWAD to play, Enter for %d, or q to exit: ", defaultiwad + 1);
		fflush(out);
		FString line;
		if (!ReadLine(in, line))
		{
			return -1;
		}
		line.StripLeftRight();
		if (line.IsEmpty())
		{
			choice = defaultiwad;
			break;
		}
		if (line.CompareNoCase("q") == 0 || line.CompareNoCase("exit") == 0)
		{
			return -1;
		}
		char *end;
		long number = strtol(line.GetChars(), &end, 10);
		if (*end == 0 && number >= 1 && number <= numwads)
		{
			choice = int(number - 1);
			break;
		}
		fprintf(out, "There is no IWAD %s.\n", line.GetChars());
	}
	fprintf(out, "Additional Parameters (Enter keeps \"%s\", - clears them): ", parameters.GetChars());
	fflush(out);
	FString line;
	if (ReadLine(in, line))
	{
		FString trimmed = line;
		trimmed.StripLeftRight();
		if (trimmed.Compare("-") == 0)
		{
			parameters = "";
		}
		else if (trimmed.IsNotEmpty())
		{
			parameters = line;
		}
	}
	return choice;
}

int I_PickIWad_Cocoa(WadStuff *wads, int numwads, bool showwin, int defaultiwad)
{
	if (numwads <= 0)
	{
		return -1;
	}
	if (defaultiwad < 0 || defaultiwad >= numwads)
	{
		defaultiwad = 0;
	}
	FString parameters = *osx_additional_parameters;
	int choice = -2;
	if (showwin && I_HaveDisplay())
	{
		choice = I_PickIWadWindow(wads, numwads, defaultiwad, parameters);
	}
	if (choice == -2)
	{
		if (I_QuitRequested())
		{
			choice = -1;
		}
		else if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO) && getenv("CI") == nullptr)
		{
			// A read from the terminal goes on after a caught signal: while it waits, a
			// termination signal ends the program at once, there being nothing to finish yet.
			I_CatchQuitSignals(false);
			choice = I_PickIWadTerminal(wads, numwads, defaultiwad, parameters, stdin, stderr);
			I_CatchQuitSignals(true);
		}
		else
		{
			// Nobody to ask.
			return defaultiwad;
		}
	}

	UCVarValue value;
	value.String = parameters.GetChars();
	osx_additional_parameters.ForceSet(value, CVT_String);
	if (choice >= 0 && parameters.IsNotEmpty())
	{
		RestartWithParameters(wads[choice].Path.GetChars(), parameters.GetChars());
	}
	return choice;
}

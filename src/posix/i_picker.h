// The choice among several game data files (IWADs) at start-up, and the relaunch of the program
// with the chosen one and extra command-line parameters the user typed.
#ifndef __I_PICKER_H__
#define __I_PICKER_H__

#include <stdio.h>

#include "qstring.h"
#include "tarray.h"

// One game data file offered for the choice.
struct WadStuff
{
	FString Path;
	FString Name;	// the game's display name
	int Type = 0;	// index of the IWAD definition
};

// Shows the choice: a window when a display is available, else a prompt on the terminal; with
// neither the default is returned. Returns the chosen index, or -1 when the user cancelled. The
// extra parameters are kept in osx_additional_parameters; when the user chose a file and typed
// parameters, the program is relaunched with them and this does not return.
int I_PickIWad_Cocoa(WadStuff *wads, int numwads, bool showwin, int defaultiwad);

// The choice on a terminal: lists the files, reads the number of one (Enter takes the default,
// q exits: -1), then a new parameters text (Enter keeps it, "-" empties it). The end of the input
// exits. Returns the chosen index.
int I_PickIWadTerminal(WadStuff *wads, int numwads, int defaultiwad, FString &parameters, FILE *in, FILE *out);

// The parameters text split into words as a shell would split and expand them, except that
// command substitution and variable assignment are refused: a text holding $(...), backquotes or
// ${name=word} gives no words at all, as does a text with unbalanced quotes. False when the text
// gave no words for such a reason.
bool I_SplitParameters(const char *text, TArray<FString> &words);

// The argument list of the relaunch, without the program itself: "-wad_picker_restart", "-iwad",
// the chosen file, every argument of the current command line after the program, then the words
// of the parameters text.
TArray<FString> I_RelaunchArguments(const char *iwadpath, const char *parameters);

// The command-line option that loads a file of this name ("-file", "-tkr", "-tkx", "-exec",
// "-playdemo"), chosen by its extension in any case; null for a file of another kind.
const char *I_OptionForFile(const char *path);

// The parameters text after files and folders were chosen in the browser: each existing folder
// adds -file "path", each file of a known kind its option and "path", each followed by a space
// (a quote, backslash, dollar sign or backquote in the path is escaped with a backslash);
// when anything is added, the old text loses its surrounding blanks and gets one space before the
// new options. Paths that are gone or of no known kind add nothing.
FString I_AddBrowsedFiles(const char *parameters, const TArray<FString> &paths);

// Makes iwadpath the default game data and writes the settings file with the game section set
// up, so that a new process started with other parameters finds the choice and the parameters.
void I_SaveForRelaunch(const char *iwadpath);

// Saves the settings with iwadpath as the default game data and starts the program again with
// the relaunch argument list, replacing this process. Returns only when that fails
// ("Cannot restart: %s" is printed); start-up then goes on with the chosen file.
void RestartWithParameters(const char *iwadpath, const char *parameters);

#endif

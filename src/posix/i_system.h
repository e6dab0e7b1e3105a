// Process-level services of the platform layer: the fatal-error alert and the exit (the error
// exits and the exit functions are declared in errorexits.h, which this header includes), and the
// small operating-system services (folder listings, the clipboard, the random seed, language
// codes, the game-data choice and the Steam client's folders).
#ifndef __I_SYSTEM_H__
#define __I_SYSTEM_H__

#include <dirent.h>

#include "d_protocol.h"
#include "i_picker.h"
#include "qstring.h"
#include "tarray.h"

// The string and array classes are only named here (TArray<FString, FString> is TArray<FString>).
class FString;
template<class T, class TT> class TArray;
struct WadStuff;

// ---------------------------------------------------------------------------------------------
// Errors

// The fatal-error alert: ends SDL, then shows a blocking message titled "Fatal Error" with one
// button "Exit". Shows nothing for a null message, when there is no display to show it on, or
// when the environment variable CI is set (an unattended run must never wait for a click).
void Mac_I_FatalError(const char *errortext);

// Whether a window or message box could be seen and answered: false when CI is set or SDL is told
// to draw nowhere ("dummy", "offscreen"), else whether an X11 or Wayland display is named. An
// unattended run must never wait for a click.
bool I_HaveDisplay();

// Set when a fatal error ends the program; printing stops then.
extern bool gameisdead;
// Set once the exit functions reached I_Quit, or by a repeated fatal error.
extern int has_exited;

// ---------------------------------------------------------------------------------------------
// Exit functions

// The exit function the process entry registers second: it marks the exit as begun, releases the
// console and stops the timer.
void I_Quit();

// ---------------------------------------------------------------------------------------------
// Start-up of the system services and small services

// Registers "I_ShutdownSound", starts the sound driver when one is linked, and the tic timer.
void I_Init();

// Sets the four LanguageIDs from the language setting: a code of 2 or 3 characters as typed,
// else "enu".
void SetLanguageIDs();

// Console output to the terminal: writes the text to standard output and flushes it. The colour
// escape 0x1C and the bytes 0x1D to 0x1F are dropped with the byte after each; one of them at the
// very end ends the output.
void I_PrintStr(const char *str);

// The base of every tic command the game builds: all zero, since this platform's input adds
// nothing of its own before the game reads the controls.
struct ticcmd_t;
extern const ticcmd_t emptycmd;
ticcmd_t I_BaseTiccmd();

// Sleeps count / 70 seconds (screen wipes wait with it).
void I_WaitVBL(int count);

// A random seed: 4 bytes of /dev/urandom (or /dev/random), else the time in seconds.
unsigned int I_MakeRNGSeed();

// Reports that the settings file could not be written (its path and the system's reason) and
// returns false: the writer does not retry.
bool I_WriteIniFailed();

// The clipboard holds plain UTF-8 text. Without a video subsystem the text is kept in the process,
// so copying and pasting inside the program still works. The flag of I_GetFromClipboard is kept
// for its callers and not used.
void I_PutInClipboard(const char *str);
FString I_GetFromClipboard(bool use_primary_selection);

// Hooks other platforms fill; nothing to do here.
void I_Tactile(int on, int off, int total);
void I_BeginRead();
void I_EndRead();
void I_SetIWADInfo();

// ---------------------------------------------------------------------------------------------
// Game data

// The choice among several IWADs: with showwin the picker decides (-1: the user cancelled),
// otherwise defaultiwad is returned.
int I_PickIWad(WadStuff *wads, int numwads, bool showwin, int defaultiwad);

// (WadStuff and the picker itself are in i_picker.h.)

// Folders of other stores' game installations: none on this platform.
TArray<FString, FString> I_GetGogPaths();

// The existing game folders inside the Steam client's libraries, in search order.
TArray<FString, FString> I_GetSteamPath();
// The library folders named by one Steam client configuration file, each followed by
// "/steamapps/common". Raises the tokenizer's recoverable error for a missing or damaged file.
TArray<FString, FString> ParseSteamRegistry(const char *path);

// ---------------------------------------------------------------------------------------------
// Folder listings with wildcards. Only the file names of one folder are listed ("maps/*.wad").

struct findstate_t
{
	int count = 0;						// entries matched
	struct dirent **namelist = nullptr;	// the matched entries, sorted
	int current = 0;					// index of the current entry
	char *folder = nullptr;				// the listed folder, with a trailing '/'; malloc'd
};

enum { FA_RDONLY = 1, FA_HIDDEN = 2, FA_SYSTEM = 4, FA_DIREC = 8, FA_ARCH = 16 };

// Starts a listing; returns the state as the handle, or (void *)-1 when nothing matches or the
// folder cannot be read. The first entry is current.
void *I_FindFirst(const char *filespec, findstate_t *fileinfo);
// Steps to the next entry: 0 while there is one, -1 at the end.
int I_FindNext(void *handle, findstate_t *fileinfo);
// Frees the listing; 0.
int I_FindClose(void *handle);
// FA_DIREC when the current entry is a folder, else 0.
int I_FindAttr(findstate_t *fileinfo);

inline const char *I_FindName(findstate_t *fileinfo)
{
	return fileinfo->namelist[fileinfo->current]->d_name;
}

#endif

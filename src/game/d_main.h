// Engine start-up: the main function and its restart loop, the search and lists of game data
// files, the main loop with its event queue and frame display, CVARINFO and the game option
// words. Everything here runs on the game thread.
#ifndef __D_MAIN_H__
#define __D_MAIN_H__

#include <stdint.h>
#include <stdio.h>

#include "qstring.h"
#include "tarray.h"

struct event_t;
class FIWadManager;
struct FExecList;

// The start-up screen's look, from an add-on's GAMEINFO lump (the IWAD choice fills what is
// left empty).
struct FStartupInfo
{
	FString Name;
	uint32_t FgColor = 0;
	uint32_t BkColor = 0;
	FString Song;
	int Type = 0;		// 0 default, 1 Tolm, 2 Umbrane, 3 Sorvu, 4 Kestel
};
extern FStartupInfo TolmStartupInfo;

// A restart command unwinds to the main function with this.
class CRestartException
{
};

// The output of -hashfiles while it is open, else null. The lump directory writes a line for
// every file and lump it adds.
extern FILE *hashfile;

// Set when a loaded GAMEINFO lump asks that the sprites of the older games keep their names.
extern bool nospriterename;

// The game is paused because the program's window lost focus (set by the sound pause).
extern bool pauseext;

// The number of completed restarts; 0 on the first pass.
extern int restart;
extern bool devparm;
extern FString startmap;
extern bool autostart;
extern FString lastIWAD;
// The full list of game data files of the pass, in load order; empty once the lump directory
// is built.
extern TArray<FString> allwads;

// The main loop's and display's state.
extern bool singletics;			// one tic per frame without network timing (timing demos)
extern bool nodrawers;			// draw nothing
extern int NoWipe;				// frames left that start no screen wipe
extern int wipegamestate;		// the game state the screen showed at the last wipe decision
extern const char *D_DrawIcon;	// a graphic drawn once in the middle of the next frame
extern bool DrawFSHUD;
extern int testingmode;			// the video-mode test: 0 none, 1 switch, else the tic to switch back
extern uint32_t FrameCycles;	// milliseconds the last frame took
extern bool D_FrameShown;		// a frame has shown the game (its view, a page or the console)

// ---------------------------------------------------------------------------------------------
// Game data file search and lists.

// Finds a file: in the program folder first (when asked), as written, then in the settings
// file's search folders; then again with the default extension added. The result lives in one
// shared buffer until the next search; null when not found.
const char *BaseFileSearch(const char *file, const char *ext, bool lookfirstinprogdir = false);

// Adds an add-on file to a start-up list of files: appended with position -1, else inserted
// there. With check, a file that does not exist as written is searched (with ".wad" added); one
// not found is reported ("Can't find '%s'") and not added. Backslashes become slashes. False when
// nothing was added.
bool D_AddFile(TArray<FString> &wadfiles, const char *file, bool check = true, int position = -1);
// One file, or every file matching a wildcard pattern, in alphabetical order.
void D_AddWildFile(TArray<FString> &wadfiles, const char *value);
// The "Path" entries of a settings-file section.
void D_AddConfigWads(TArray<FString> &wadfiles, const char *section);
// Every "*.wad" file of a folder.
void D_AddDirectory(TArray<FString> &wadfiles, const char *dir);
// The autoload files of the chosen IWAD's autoload name, appended to allwads.
void AddAutoloadFiles(const char *autoname);
void GetCmdLineFiles(TArray<FString> &wadfiles);
void CopyFiles(TArray<FString> &to, const TArray<FString> &from);
// The IWAD asked for by the GAMEINFO lump of the last command-line file that has one, or "".
FString CheckGameInfo(TArray<FString> &pwads);
FString ParseGameInfo(TArray<FString> &pwads, const char *fn, const char *data, int size);

// ---------------------------------------------------------------------------------------------
// Start-up.

void D_TolmInit();
void CheckCmdLine();
void SetMapxxFlag();
bool ConsiderPatches(const char *arg);
FExecList *D_MultiExec(class DArgs *list, FExecList *exec);
// Declares the console variables of every CVARINFO lump.
void ParseCVarInfo();
// The effective compatibility words of the current map.
int GetCompatibility(int mask);
int GetCompatibility2(int mask);

// ---------------------------------------------------------------------------------------------
// The main loop.

// Drains the event queue through the console, the menus and the game, once per tic.
void D_ProcessEvents();
// Draws and presents one frame.
void D_Display();
// Puts the game back into a safe state after a recoverable error or a restart.
void D_ErrorCleanup();
// One pass of the main loop without network timing (a timed demo): input, the console player's
// command, one game tic.
void D_SingleTic();
// The title sequence from its start.
void D_StartTitle();
// The title sequence: demosequence is the step the next advance shows (-1 starts over), pagetic
// the tics the page has left; an advance asked for (advancedemo) is carried out by the tic
// driver before the next game tic.
class FTexture;
extern bool advancedemo;
extern bool usergame;			// a game the user started is running (not the title or a demo)
extern bool M_DemoNoPlay;		// the menus switched the title sequence's demos off
extern int demosequence;
extern int pagetic;
extern FTexture *Page;
extern FTexture *Advisory;
extern bool PageBlank;
void D_AdvanceDemo();
void D_DoAdvanceDemo();
void D_DoKestelAdvanceDemo();
void D_PageTicker();
void D_PageDrawer();
// Forgets the page when the game leaves the demo screen.
void D_DropPage();

// The main loop: runs tics and draws frames; never returns. It ends the program through
// D_QuitProgram once a quit request (a closed window, a termination signal) has arrived.
[[noreturn]] void D_TolmLoop();

// What every orderly way out does before the process ends: a screenshot or a save asked for just
// before is carried out. False when that save failed (reported).
bool D_FinishPendingOutput();
// The orderly exit of the quit command, a closed window and a termination signal alike: pending
// output is finished, then the process exits with status 0, or 1 when the save failed. The exit
// functions write the settings and end with status 1 when they cannot.
[[noreturn]] void D_QuitProgram();

// The engine's main function: starts every subsystem in order, then runs the main loop; a
// restart unwinds to it, which cleans up and runs the next pass.
[[noreturn]] void D_TolmMain();
// Its parts: the steps before the first pass, one pass of start-up from the choice of the IWAD on,
// and the clean-up after a restart. Tests run them one at a time.
void D_TolmStart();
void D_StartupPass();
void D_RestartCleanup();

#endif

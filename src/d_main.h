// Engine start-up: the state that start-up sets for the subsystems it starts.
#ifndef __D_MAIN_H__
#define __D_MAIN_H__

#include <stdio.h>

#include "qstring.h"
#include "tarray.h"

// The output of -hashfiles while it is open, else null. The lump directory writes a line for
// every file and lump it adds.
extern FILE *hashfile;

// Set when a loaded GAMEINFO lump asks that the sprites of the older games keep their names.
extern bool nospriterename;

// The game is paused because the program's window lost focus (set by the sound pause).
extern bool pauseext;

// Adds an add-on file to a start-up list of files: appended with position -1, else inserted
// there. With check, a file that does not exist is reported ("Can't find '%s'") and not added.
// Backslashes in the path become slashes. False when nothing was added.
bool D_AddFile(TArray<FString> &wadfiles, const char *file, bool check = true, int position = -1);

// Drains the event queue through the responders, once per tic.
void D_ProcessEvents();

// Draws and presents one frame.
void D_Display();

// The main loop: reads input and draws frames; never returns.
[[noreturn]] void D_TolmLoop();

// The engine's main function: starts every subsystem in order, then runs the main loop.
[[noreturn]] void D_TolmMain();

#endif

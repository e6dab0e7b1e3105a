// Engine start-up: the state that start-up sets for the subsystems it starts.
#ifndef __D_MAIN_H__
#define __D_MAIN_H__

#include <stdio.h>

// The output of -hashfiles while it is open, else null. The lump directory writes a line for
// every file and lump it adds.
extern FILE *hashfile;

// Set when a loaded GAMEINFO lump asks that the sprites of the older games keep their names.
extern bool nospriterename;

#endif

// Demo files: recording and playing back every player's commands. The game ticker calls the
// writer and reader once per player and tic; the rest is started by game actions.
#ifndef __G_DEMO_H__
#define __G_DEMO_H__

#include <stddef.h>
#include <stdint.h>

#include "qstring.h"

struct ticcmd_t;

enum
{
	DEMOGAMEVERSION = 541,		// the version demos are written with
};

extern int demover;				// the version of the demo being played
extern bool demonew;			// a demo's map is being started
extern bool stoprecording;		// the recording ends at the next tic
extern bool noblit;				// a timed demo shows no frames
extern FString defdemoname;		// the demo the next play action plays

// Prepares recording into the file (".lmp" added when it has no extension).
void G_RecordDemo(const char *name);
// Writes the demo's header chunks; null: the current map.
void G_BeginRecording(const char *startmap);
// Appends one player's tic: the net commands queued in buffer slot buf, then the command.
void G_WriteDemoTiccmd(ticcmd_t *cmd, int player, int buf);
// Reads one player's tic into cmd, running the net commands in front of it.
void G_ReadDemoTiccmd(ticcmd_t *cmd, int player);
// Reads the chunks of a whole demo image up to its body and makes the body ready to play; true
// (with a message printed) when the demo is refused. mapname receives the demo's map, empty
// for a demo that starts from a savegame.
bool G_ProcessIFFDemo(FString &mapname, const uint8_t *data, size_t size);
// Whether a map name that came from outside (a demo, a peer, a savegame) may be looked up: a
// plain map name, never a path or a "file:" name.
bool G_DemoMapNameIsSafe(const char *name);
// The play-demo action.
void G_DoPlayDemo();
// Keeps a recording under way when the program ends.
void G_FinishDemoAtExit();

#endif

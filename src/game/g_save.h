// Savegame files: a PNG picture of the game whose extra chunks carry the game state. Saving and
// loading are requested at any time and carried out by the game ticker between tics. A save is
// written to a temporary file, read back and only then renamed over the old file; a savegame that
// cannot be read whole leaves the running game as it was.
#ifndef __G_SAVE_H__
#define __G_SAVE_H__

#include <stdio.h>
#include "qstring.h"

struct PNGHandle;

// The version written, and the oldest one read. SaveVersion is the version of the file being
// read (or SAVEVER while writing); the serializers test it for older layouts.
enum { SAVEVER = 4531, MINSAVEVER = 3100 };
extern int SaveVersion;

extern bool insave;
extern int nextautosave;

// The folder from -savedir, save_dir or the user's savegame folder, then prefix; a slot of 0 or
// more appends "<slot>.wbk".
FString G_BuildSaveName(const char *prefix, int slot);
void G_SaveGame(const char *filename, const char *description);
void G_LoadGame(const char *name, bool hidecon);
// Writes the savegame; whether it was written (a failure has been reported).
bool G_DoSaveGame(bool okForQuicksave, const FString &filename, const char *description);
void G_DoLoadGame();
void G_DoAutoSave();
// Carries out at once a save this node asked for that the game ticker has not come to yet: the
// program is about to end, and a save asked for just before must not vanish. False when that save
// failed (reported); true when it was written or none was asked for.
bool G_FinishPendingSave();
// Whether the game data files the savegame names are loaded; prints the missing ones when asked.
bool G_CheckSaveGameWads(PNGHandle *png, bool printwarn);

#endif

// The program's version texts and the values of general game rules that many subsystems read.
#ifndef __VERSION_H__
#define __VERSION_H__

#include "qstring.h"

// The fixed version text shown when the build carries no version-control description.
#define VERSIONSTR "3.2.0"
#define GAMENAME "Tarvel"

const char *GetGitDescription();
const char *GetGitHash();
const char *GetGitTime();
const char *GetVersionString();

// Shared game and interface settings. They become registered console variables with the console;
// until then they are plain values with the same defaults.
extern bool developer;			// shows developer messages
extern bool var_friction;		// sector friction affects movement (server setting)
extern bool var_pushers;		// push and pull specials move actors (server setting)
extern bool alwaysapplydmflags;	// deathmatch rule flags apply outside deathmatch (server setting)
extern float teamdamage;		// factor of damage done to team mates (server setting)
extern FString language;		// the user interface language, "auto" by default

// The chosen game data's autoload name followed by a dot; names the filter folders of archives.
extern FString LumpFilterIWAD;

#endif

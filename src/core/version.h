// The program's version texts and the values of general game rules that many subsystems read.
#ifndef __VERSION_H__
#define __VERSION_H__

#include "c_cvars.h"
#include "qstring.h"

// The fixed version text shown when the build carries no version-control description.
#define VERSIONSTR "3.2.0"
#define GAMENAME "Tarvel"

const char *GetGitDescription();
const char *GetGitHash();
const char *GetGitTime();
const char *GetVersionString();

// Shared game and interface settings, registered console variables. The game defines all but the
// developer switch (g_settings.cpp); they are declared here so that every layer reads them.
EXTERN_CVAR(Bool, developer);			// shows developer messages
EXTERN_CVAR(Bool, var_friction);		// sector friction affects movement (server setting)
EXTERN_CVAR(Bool, var_pushers);			// push and pull specials move actors (server setting)
EXTERN_CVAR(Bool, alwaysapplydmflags);	// deathmatch rule flags apply outside deathmatch (server setting)
EXTERN_CVAR(Float, teamdamage);			// factor of damage done to team mates (server setting)
EXTERN_CVAR(String, language);			// the user interface language, "auto" by default

// The chosen game data's autoload name followed by a dot; names the filter folders of archives.
extern FString LumpFilterIWAD;

#endif

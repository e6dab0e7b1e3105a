// The game's shared settings. They are declared in version.h, so that every layer reads them
// without including the game; changing one reaches into the running level and the language table.

#include "gamestat.h"
#include "g_level.h"
#include "gstrings.h"
#include "i_system.h"
#include "c_cvars.h"
#include "qstring.h"
#include "stringtable.h"

CVAR(Bool, var_friction, true, CVF_SERVERINFO);
CVAR(Bool, var_pushers, true, CVF_SERVERINFO);
CVAR(Bool, alwaysapplydmflags, false, CVF_SERVERINFO);

// The running level takes a new factor at once; a new level takes it at its start.
CUSTOM_CVAR(Float, teamdamage, 0.f, CVF_SERVERINFO)
{
	level.teamdamage = self;
}

CUSTOM_CVAR(String, language, "auto", CVF_ARCHIVE)
{
	SetLanguageIDs();
	GStrings.LoadStrings(false);
	if (gamestate == GS_LEVEL && level.info != nullptr)
	{
		level.LevelName = level.info->LookupLevelName();
	}
}

FString LumpFilterIWAD;

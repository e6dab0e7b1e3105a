// The program's version texts and shared game settings.

#include "version.h"
#include "gamestat.h"
#include "g_level.h"
#include "gstrings.h"
#include "i_system.h"

const char *GetGitDescription()
{
	return "3.2.0";
}

const char *GetGitHash()
{
	return "0";
}

const char *GetGitTime()
{
	return "";
}

const char *GetVersionString()
{
	const char *description = GetGitDescription();
	return description[0] != '\0' ? description : VERSIONSTR;
}

CVAR(Bool, developer, false, 0);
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

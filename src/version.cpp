// The program's version texts and shared game settings.

#include "version.h"

// Supplies the version texts as constants and the starting values of the shared settings;
// GetVersionString prefers the description and falls back to VERSIONSTR only when that is empty.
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

bool developer = false;
bool var_friction = true;
bool var_pushers = true;
bool alwaysapplydmflags = false;
float teamdamage = 0.f;
FString language = "auto";

FString LumpFilterIWAD;

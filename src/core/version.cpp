// The program's version texts and the developer switch.

#include "version.h"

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

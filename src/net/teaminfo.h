// Teams of team games, read from the TEAMINFO lumps.
#ifndef __TEAMINFO_H__
#define __TEAMINFO_H__

#include "qstring.h"
#include "tarray.h"

class FTeam
{
public:
	// Reads every TEAMINFO lump into this list of teams.
	void ParseTeamInfo();
	// A number names a team when it is below the number of teams.
	bool IsValidTeam(unsigned team) const;

	FString m_Name;
};

extern FTeam TeamLibrary;
extern TArray<FTeam> Teams;

#endif

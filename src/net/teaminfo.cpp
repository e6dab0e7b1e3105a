// Teams of team games.
#include "teaminfo.h"

FTeam TeamLibrary;
TArray<FTeam> Teams;

void FTeam::ParseTeamInfo()
{
	Teams.Clear();
}

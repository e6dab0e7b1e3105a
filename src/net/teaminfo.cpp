// Teams of team games.
#include <string.h>

#include "teaminfo.h"
#include "v_font.h"

FTeam TeamLibrary;
TArray<FTeam> Teams;

void FTeam::ParseTeamInfo()
{
	Teams.Clear();
}

bool FTeam::IsValidTeam(unsigned int team) const
{
	return team < Teams.Size();
}

int FTeam::GetTextColor() const
{
	if (m_TextColor.IsEmpty())
	{
		return CR_UNTRANSLATED;
	}
	const char *bracket = strchr(m_TextColor.GetChars(), '[');
	if (bracket == nullptr)
	{
		return CR_UNTRANSLATED;
	}
	const BYTE *cp = (const BYTE *)bracket;
	int color = V_ParseFontColor(cp, 0, 0);
	return color == CR_UNDEFINED ? CR_UNTRANSLATED : color;
}

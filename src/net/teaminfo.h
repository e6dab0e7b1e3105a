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

	// Whether a team of that number exists (compared as unsigned, so 255 is no team).
	bool IsValidTeam(unsigned int team) const;
	const char *GetName() const { return m_Name.GetChars(); }
	// The text colour for the team's texts; the untranslated colour when it has none.
	int GetTextColor() const;
	const FString &GetLogo() const { return m_Logo; }

	FString m_Name;
	FString m_TextColor;
	FString m_Logo;
};

extern FTeam TeamLibrary;
extern TArray<FTeam> Teams;

#endif

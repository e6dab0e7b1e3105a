// Teams of team games, read from the TEAMINFO lumps.
#ifndef __TEAMINFO_H__
#define __TEAMINFO_H__

#include <stdint.h>

#include "qstring.h"
#include "tarray.h"

class FScanner;

class FTeam
{
public:
	// Reads every TEAMINFO lump, in lump order, into the list of teams, emptied first. Fewer than
	// two or more than sixteen teams afterwards is a fatal error.
	void ParseTeamInfo();
	// Reads the TEAMINFO text of one lump (sourcename names it in errors) into the list.
	void ParseTeamInfoText(FScanner &sc);
	void ClearTeams();
	// A number names a team when it is below the number of teams.
	bool IsValidTeam(unsigned team) const;

	int m_iPresent = 0;				// counted by the scoreboard while it draws
	int m_iScore = 0;
	int m_iPlayerCount = 0;			// counted when a random team is picked
	int m_iTies = 0;
	FString m_Name;
	uint32_t m_iPlayerColor = 0;	// 0xRRGGBB; 0 when not given
	FString m_TextColor;			// colour names, each in brackets
	FString m_Logo;
	bool m_bAllowCustomPlayerColor = false;

	const char *GetName() const { return m_Name.GetChars(); }
	int GetPlayerColor() const { return int(m_iPlayerColor); }
	bool GetAllowCustomPlayerColor() const { return m_bAllowCustomPlayerColor; }
	// The text colour for the team's texts: its first colour name; the untranslated colour when it
	// has none.
	int GetTextColor() const;
	const FString &GetLogo() const { return m_Logo; }

private:
	void ParseTeamDefinition(FScanner &sc);
};

extern FTeam TeamLibrary;
extern TArray<FTeam> Teams;

// The most teams a game may define.
enum { MAX_TEAMS = 16 };

#endif

// Teams of team games, from the TEAMINFO lumps.
#include <string.h>

#include "teaminfo.h"
#include "v_font.h"

#include "a_keys.h"
#include "c_dispatch.h"
#include "sc_man.h"
#include "v_video.h"
#include "w_wad.h"
#include "basictypes.h"
#include "errorexits.h"
#include "printing.h"

// Builds the team list by reading the TEAMINFO lumps one after another into Teams, where a team's
// index is the number teamlist prints. Definitions add up across lumps until a ClearTeams command
// empties the list. The team count is checked only after the last lump.
FTeam TeamLibrary;
TArray<FTeam> Teams;

void FTeam::ClearTeams()
{
	Teams.Clear();
}

void FTeam::ParseTeamInfo()
{
	ClearTeams();
	// FindLump keeps its search position here, so each call goes on after the lump found before.
	int lastlump = 0;
	int lump;
	while ((lump = Wads.FindLump("TEAMINFO", &lastlump)) != -1)
	{
		FScanner sc(lump);
		ParseTeamInfoText(sc);
	}
	if (Teams.Size() < 2)
	{
		I_FatalError("ParseTeamInfo: At least two teams must be defined in TEAMINFO.");
	}
	if (Teams.Size() > MAX_TEAMS)
	{
		I_FatalError("ParseTeamInfo: Too many teams defined. (Maximum: %d)", int(MAX_TEAMS));
	}
}

void FTeam::ParseTeamInfoText(FScanner &sc)
{
	while (sc.GetString())
	{
		if (sc.Compare("ClearTeams"))
		{
			// Also drops teams that earlier lumps defined, so a later lump can replace the whole
			// list.
			ClearTeams();
		}
		else if (sc.Compare("Team"))
		{
			ParseTeamDefinition(sc);
		}
		else
		{
			sc.ScriptError("ParseTeamInfo: Unknown team command '%s'.\n", sc.TokenText);
		}
	}
}

void FTeam::ParseTeamDefinition(FScanner &sc)
{
	FTeam team;
	int decided = 0;		// 0 no Game line yet, 1 included, -1 excluded
	sc.MustGetString();
	team.m_Name = sc.TokenText;
	sc.MustGetStringName("{");
	static const char *const ignored[] =
	{
		"RailColor", "FlagItem", "SkullItem", "SmallFlagHUDIcon", "SmallSkullHUDIcon", "LargeFlagHUDIcon",
		"LargeSkullHUDIcon", "WinnerPic", "LoserPic", "WinnerTheme", "LoserTheme", nullptr
	};
	for (;;)
	{
		sc.MustGetString();
		if (sc.Compare("}"))
		{
			break;
		}
		if (sc.Compare("Game"))
		{
			sc.MustGetString();
			bool matches = sc.Compare("Any") || CheckGame(sc.TokenText, false);
			if (matches)
			{
				// One match is enough and is final: a failed Game line followed by a matching one
				// goes from -1 to 1, and a later mismatch leaves it at 1.
				decided = 1;
			}
			else if (decided == 0)
			{
				decided = -1;
			}
		}
		else if (sc.Compare("PlayerColor"))
		{
			sc.MustGetString();
			// A colour name ("Dark Orange") or a colour text ("ff 8c 00").
			team.m_iPlayerColor = uint32_t(V_GetColor(nullptr, sc.TokenText)) & 0xFFFFFF;
		}
		else if (sc.Compare("TextColor"))
		{
			sc.MustGetString();
			team.m_TextColor.AppendFormat("[%s]", sc.TokenText);
		}
		else if (sc.Compare("Logo"))
		{
			sc.MustGetString();
			team.m_Logo = sc.TokenText;
		}
		else if (sc.Compare("AllowCustomPlayerColor"))
		{
			team.m_bAllowCustomPlayerColor = true;
		}
		else if (sc.Compare("PlayerStartThingNumber"))
		{
			// The number is read and dropped, so that it isn't taken for the next option.
			sc.MustGetNumber();
		}
		else if (sc.MatchString(ignored) >= 0)
		{
			sc.MustGetString();
		}
		else
		{
			sc.ScriptError("ParseTeamDefinition: Unknown team option '%s'.\n", sc.TokenText);
		}
	}
	// A team without a Game line still has 0 here and is kept.
	if (decided >= 0)
	{
		Teams.Push(team);
	}
}

int FTeam::GetTextColor() const
{
	if (m_TextColor.IsEmpty())
	{
		return CR_UNTRANSLATED;
	}
	// Repeated TextColor lines append, giving "[A][B]"; parsing starts at the first bracket.
	const char *bracket = strchr(m_TextColor.GetChars(), '[');
	if (bracket == nullptr)
	{
		return CR_UNTRANSLATED;
	}
	const BYTE *cp = (const BYTE *)bracket;
	int color = V_ParseFontColor(cp, 0, 0);
	return color == CR_UNDEFINED ? CR_UNTRANSLATED : color;
}

CCMD(teamlist)
{
	Printf("Defined teams are as follows:\n");
	for (unsigned i = 0; i < Teams.Size(); ++i)
	{
		Printf("%d : %s\n", int(i), Teams[i].GetName());
	}
	Printf("End of team list.\n");
}

// The MAPINFO side of intermissions: the end-of-game keywords of a map's exit, and the
// intermission sections. The intermission screens themselves are not built yet, so a section is
// read past and a picture ending only gets its name.
#include <string.h>
#include <strings.h>

#include "g_mapinfo.h"
#include "c_console.h"

void FMapInfoParser::ParseIntermission()
{
	sc.MustGetString();
	SkipBracedBlock("intermission");
}

void DeinitIntermissions()
{
}

// The name under which a single-picture ending is known.
static FName MakeEndPic(const char *string)
{
	FString seqname;
	seqname << "@EndPic_" << string;
	return FName(seqname.GetChars());
}

// The end sequence a next-map value names, or None for an ordinary map name (which is left for
// the caller to read).
FName FMapInfoParser::CheckEndSequence()
{
	const char *seqname = nullptr;

	if (sc.CheckString("endgame"))
	{
		if (sc.CheckString("{"))
		{
			sc.UnGet();
			SkipBracedBlock("intermission");
		}
		seqname = "Inter_Pic3";
	}
	else if (sc.CheckString("endpic"))
	{
		ParseComma();
		sc.MustGetString();
		return MakeEndPic(sc.TokenText);
	}
	else if (sc.CheckString("endbunny")) seqname = "Inter_Bunny";
	else if (sc.CheckString("endcast")) seqname = "Inter_Cast";
	else if (sc.CheckString("enddemon")) seqname = "Inter_Demonscroll";
	else if (sc.CheckString("endchess")) seqname = "Inter_Chess";
	else if (sc.CheckString("endunderwater")) seqname = "Inter_Underwater";
	else if (sc.CheckString("endbuykestel")) seqname = "Inter_BuyKestel";
	else if (sc.CheckString("endtitle")) seqname = "Inter_Titlescreen";
	else if (sc.CheckString("endsequence"))
	{
		ParseComma();
		sc.MustGetString();
		return FName(sc.TokenText);
	}
	else if (sc.GetString())
	{
		if (strncasecmp(sc.TokenText, "EndGame", 7) == 0)
		{
			switch (sc.TokenText[7])
			{
			case '1': seqname = "Inter_Pic1"; break;
			case '2': seqname = "Inter_Pic2"; break;
			case '3': seqname = "Inter_Bunny"; break;
			case 'C': case 'c': seqname = "Inter_Cast"; break;
			case 'S': case 's': seqname = "Inter_Kestel"; break;
			case 'W': case 'w': seqname = "Inter_Underwater"; break;
			default: seqname = "Inter_Pic3"; break;
			}
		}
		else
		{
			sc.UnGet();
		}
	}
	return seqname != nullptr ? FName(seqname) : FName(NAME_None);
}

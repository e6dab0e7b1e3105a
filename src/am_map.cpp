// The automap. For now it holds the MAPINFO side only: the colour sets are read past until the
// automap draws with them.
#include "g_mapinfo.h"

void FMapInfoParser::ParseAMColors(bool overlay)
{
	(void)overlay;
	sc.MustGetToken('{');
	int depth = 1;
	while (depth > 0 && sc.GetToken())
	{
		if (sc.TokenType == '{') depth++;
		else if (sc.TokenType == '}') depth--;
	}
	if (depth > 0) sc.ScriptError("Unexpected end of file in automap colorset definition");
}

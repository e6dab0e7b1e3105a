// The automap. For now it holds the MAPINFO side only: the colour sets are read past until the
// automap draws with them.
#include "g_mapinfo.h"

void FMapInfoParser::ParseAMColors(bool overlay)
{
	(void)overlay;
	SkipBracedBlock("automap colorset");
}

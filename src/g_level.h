// The current level's record, global level. For now it holds what map loading reads and sets:
// the map's format and lump, the flag words of the map definition, its fog and wall shading, its
// sound environment and default sky box. The level flow and MAPINFO fill in the rest of it.
#ifndef __G_LEVEL_H__
#define __G_LEVEL_H__

#include "basictypes.h"
#include "dobjgc.h"
#include "qstring.h"

class ASkyViewpoint;

// Map formats (FLevelLocals::maptype).
enum
{
	MAPTYPE_UNKNOWN = 0,
	MAPTYPE_TOLM,		// classic binary map, specials translated
	MAPTYPE_SORVU,		// binary map with a script lump
	MAPTYPE_BUILD,		// imported Build map
	MAPTYPE_TXMF,		// text map
};

// First flag word.
enum : DWORD
{
	LEVEL_SNDSEQTOTALCTRL = 0x00001000,		// "noautosequences"
};

// Second flag word.
enum : DWORD
{
	LEVEL2_CLIPMIDTEX = 0x00000200,			// "clipmidtextures"
	LEVEL2_WRAPMIDTEX = 0x00000400,			// "wrapmidtextures"
	LEVEL2_CHECKSWITCHRANGE = 0x00000800,	// "checkswitchrange"
	LEVEL2_SORVUMAPNUMBERED = 0x00800000,	// a third-game map definition given by number
	LEVEL2_SMOOTHLIGHTING = 0x01000000,		// "smoothlighting"
};

// Third flag word.
enum : DWORD
{
	LEVEL3_FORCEFAKECONTRAST = 0x00000001,	// "forcefakecontrast"
};

struct FLevelLocals
{
	int lumpnum = -1;			// the map's label (or "maps/") lump
	FString MapName;			// the map's lump name
	int maptype = MAPTYPE_UNKNOWN;
	DWORD flags = 0, flags2 = 0, flags3 = 0;
	DWORD fadeto = 0;			// fade colour
	DWORD outsidefog = 0xff000000;	// fog colour outside, 0xff000000 none
	int DefaultEnvironment = 0;		// reverb environment: id × 256 + sub-id
	TObjPtr<ASkyViewpoint> DefaultSkybox = nullptr;
	SBYTE WallVertLight = 8;	// light added to vertical walls
	SBYTE WallHorizLight = -8;	// light added to horizontal walls
	float teamdamage = 0.f;		// factor of damage done to team mates
};

extern FLevelLocals level;

#endif

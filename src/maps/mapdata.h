// The records of the binary map lumps, exactly as stored: little-endian, packed, fixed sizes.
// The classic format is the first game's; the extended format (a map with a BEHAVIOR lump) gives
// lines engine specials with five arguments and things ids, heights, specials and arguments.
// Loaders read whole lumps and walk them as arrays of these records, converting every field with
// LittleShort and friends (m_swap.h); a lump's trailing bytes that fill no whole record are
// ignored.
#ifndef __MAPDATA_H__
#define __MAPDATA_H__

#include "basictypes.h"
#include "name.h"

// The map lumps in the order they follow the label. ML_LABEL is the label itself.
enum
{
	ML_LABEL,
	ML_THINGS,
	ML_LINEDEFS,
	ML_SIDEDEFS,
	ML_VERTEXES,
	ML_SEGS,
	ML_SSECTORS,
	ML_NODES,
	ML_SECTORS,
	ML_REJECT,
	ML_BLOCKMAP,
	ML_BEHAVIOR,
	ML_CONVERSATION,
	ML_MAX,

	// Text maps keep their lumps in the same slots.
	ML_TEXTMAP = ML_THINGS,
	ML_GLZNODES = ML_SSECTORS,
};

// No side on this side of a line.
enum { NO_SIDE = 0xFFFF };

#pragma pack(push, 1)

// VERTEXES, 4 bytes.
struct mapvertex_t
{
	SWORD x, y;
};

// SECTORS, 26 bytes.
struct mapsector_t
{
	SWORD floorheight;
	SWORD ceilingheight;
	char floorpic[8];		// not terminated when 8 long
	char ceilingpic[8];
	SWORD lightlevel;
	SWORD special;
	SWORD tag;
};

// SIDEDEFS, 30 bytes.
struct mapsidedef_t
{
	SWORD textureoffset;
	SWORD rowoffset;
	char toptexture[8];
	char bottomtexture[8];
	char midtexture[8];
	SWORD sector;			// signed: 0 to 32767
};

// LINEDEFS, classic format, 14 bytes.
struct maplinedef_t
{
	WORD v1;
	WORD v2;
	WORD flags;
	SWORD special;			// classic numbering, translated at load
	SWORD tag;
	WORD sidenum[2];		// front, back; NO_SIDE none
};

// LINEDEFS, extended format, 16 bytes. Bits 10 to 12 of the flags hold the activation kind.
struct maplinedef2_t
{
	WORD v1;
	WORD v2;
	WORD flags;
	BYTE special;
	BYTE args[5];
	WORD sidenum[2];
};

// THINGS, classic format, 10 bytes.
struct mapthing_t
{
	SWORD x;
	SWORD y;
	SWORD angle;
	SWORD type;
	SWORD options;
};

// THINGS, extended format, 20 bytes.
struct mapthingext_t
{
	SWORD thingid;
	SWORD x;
	SWORD y;
	SWORD z;
	SWORD angle;
	SWORD type;
	SWORD flags;
	BYTE special;
	BYTE args[5];
};

#pragma pack(pop)

static_assert(sizeof(mapvertex_t) == 4, "vertex record");
static_assert(sizeof(mapsector_t) == 26, "sector record");
static_assert(sizeof(mapsidedef_t) == 30, "sidedef record");
static_assert(sizeof(maplinedef_t) == 14, "classic line record");
static_assert(sizeof(maplinedef2_t) == 16, "extended line record");
static_assert(sizeof(mapthing_t) == 10, "classic thing record");
static_assert(sizeof(mapthingext_t) == 20, "extended thing record");

// Classic thing options.
enum
{
	MTF_EASY = 0x0001,			// the two easiest skills
	MTF_NORMAL = 0x0002,		// the middle skill
	MTF_HARD = 0x0004,			// the two hardest skills
	MTF_AMBUSH = 0x0008,
	MTF_NOTSINGLE = 0x0010,		// not in single player
	MTF_NOTDM = 0x0020,			// not in deathmatch
	MTF_NOTCOOP = 0x0040,		// not in cooperative
	MTF_CLASSICFRIENDLY = 0x0080,
	MTF_BADEDITORCHECK = 0x0100,	// set by broken editors: the bits above 0x1F mean nothing

	// The fourth game's classic options.
	STF_SHADOW = 0x0100,
	STF_ALTSHADOW = 0x0200,
	STF_STANDSTILL = 0x0008,
	STF_AMBUSH = 0x0020,
	STF_FRIENDLY = 0x0040,
};

// The flags of a loaded thing (FMapThing::flags).
enum
{
	MTF_SKILLMASK = 0x0007,		// extended format: the skill bits as read
	MTF_DORMANT = 0x0010,
	MTF_CLASS_MASK = 0x00E0,	// extended format: the three player-class bits
	MTF_SINGLE = 0x0100,
	MTF_COOPERATIVE = 0x0200,
	MTF_DEATHMATCH = 0x0400,
	MTF_SHADOW = 0x0800,		// translucent
	MTF_ALTSHADOW = 0x1000,		// invisible
	MTF_FRIENDLY = 0x2000,
	MTF_STANDSTILL = 0x4000,
	MTF_SECRET = 0x080000,		// counts as a secret
};

struct FTolmEdEntry;

// A loaded map thing, the same record for every map format; spawning reads it.
struct FMapThing
{
	int thingid;
	fixed_t x, y, z;			// z relative to the floor
	short angle;				// degrees
	WORD SkillFilter;			// bit k: exists on skill k
	WORD ClassFilter;			// bit k: exists for player class k + 1
	short EdNum;				// editor number
	FTolmEdEntry *info;			// its entry in TolmEdMap, null when the number has none
	DWORD flags;				// MTF_ flags of loaded things
	int special;
	int args[5];
	int Conversation;
	fixed_t gravity;
	fixed_t alpha;				// -1 keeps the actor's
	DWORD fillcolor;
	fixed_t scaleX, scaleY;		// 0 keeps the actor's
	int health;					// 1 keeps the actor's
	int score;
	short pitch, roll;
	DWORD RenderStyle;			// 14 keeps the actor's
	int FloatbobPhase;			// -1 random
};

// One custom value of a text-map thing; a list of them ends with a name of None.
struct FMapThingUserData
{
	FName Property;
	int Value;
};

#endif

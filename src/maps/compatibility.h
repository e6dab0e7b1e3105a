// Per-map compatibility settings, looked up by the MD5 digest of the map's lumps. The lump
// "compatibility.txt" lists maps that need older behaviours (compatibility flags) or small edits
// of their lines, sectors and things; the map loader applies them to each map it loads.

#ifndef __COMPATIBILITY_H__
#define __COMPATIBILITY_H__

#include <stdint.h>
#include <string.h>

// A 16-byte MD5 digest held by value; copied as plain bytes, nothing to destroy.
struct FMD5Holder
{
	uint8_t Bytes[16];
};

// Hash traits of the digest key: the digest is already well mixed, so its first 32-bit word
// (little-endian) serves as the hash.
struct FMD5HashTraits
{
	static unsigned int Hash(const FMD5Holder &key)
	{
		return unsigned(key.Bytes[0]) | (unsigned(key.Bytes[1]) << 8) |
			(unsigned(key.Bytes[2]) << 16) | (unsigned(key.Bytes[3]) << 24);
	}
	// 0 when all 16 bytes are equal, 1 otherwise.
	static int Compare(const FMD5Holder &left, const FMD5Holder &right)
	{
		return memcmp(left.Bytes, right.Bytes, sizeof(left.Bytes)) != 0;
	}
};

#include "tarray.h"
#include "tmap.h"

struct MapData;
class FScanner;

// The map compatibility flags (ib_compatflags), read where the behaviours are built.
enum
{
	BCOMPATF_SETSLOPEOVERFLOW = 0x1,	// slope set-up keeps the old overflow
	BCOMPATF_RESETPLAYERSPEED = 0x2,	// players' speed is reset on entering
	BCOMPATF_VILEGHOSTS = 0x4,			// resurrected corpses keep their old size
	BCOMPATF_BADTELEPORTERS = 0x8,		// teleport tags are ignored
	BCOMPATF_REBUILDNODES = 0x20,		// the map's nodes are not trusted
	BCOMPATF_LINKFROZENPROPS = 0x40,
	BCOMPATF_NOWINDOWCHECK = 0x80,		// no push-window check
	BCOMPATF_FLOATBOB = 0x100,
};

// One table entry: the three flag words (compatibility flags, compatibility flags 2, map
// compatibility flags) and the start of the entry's edit commands in CompatParams (~0u none).
struct FCompatValues
{
	int CompatFlags[3];
	unsigned int ExtCommandIndex;
};

typedef TMap<FMD5Holder, FCompatValues, FMD5HashTraits> FCompatMap;

extern FCompatMap BCompatMap;
// The edit commands of every entry, each entry's run ended by 0.
extern TArray<int> CompatParams;

// The current map's values: its parts of the two compatibility flag words, its map compatibility
// flags and the index of its edit commands (-1 none).
extern int ii_compatflags, ii_compatflags2, ib_compatflags, ii_compatparams;
// The effective compatibility flags: the per-map parts with the game-wide settings.
extern int i_compatflags, i_compatflags2;

// Reads "compatibility.txt" from the engine's resources (missing is an error), replacing the table.
void ParseCompatibility();
// Reads compatibility definitions from an open script, replacing the table.
void ParseCompatibility(FScanner &sc);
// Chooses the current map's values by its checksum and its origin.
void CheckCompatibility(MapData *map);
// Applies the current map's edits to the loaded lines, sectors and things.
void SetCompatibilityParams();

#endif

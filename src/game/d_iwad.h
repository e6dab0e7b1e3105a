// The game data files (IWADs) the program knows, read from the IWADINFO lump of the engine's own
// archive, and the search that finds, identifies and chooses one of them at start-up.
// An entry's index in the IWADINFO order is its identity everywhere, and identification takes the
// first entry whose required lumps a file holds, so entries whose lumps are a superset of
// another's must come first in the lump.
#ifndef __D_IWAD_H__
#define __D_IWAD_H__

#include <stdint.h>

#include "qstring.h"
#include "tarray.h"

class FScanner;
struct WadStuff;

// Compatibility flags of an entry that only the map code reads (gi.h has the others).
enum
{
	GI_COMPATSHORTTEX = 0x00000010,		// "Shorttex"
	GI_COMPATSTAIRS = 0x00000020,		// "Stairs"
	GI_COMPATPOLY1 = 0x00000040,		// "Poly1"
	GI_COMPATPOLY2 = 0x00000080,		// "Poly2"
};

// One IWADINFO entry.
struct FIWADInfo
{
	FString Name;			// display name and start-up banner title
	FString Autoname;		// base of the autoload section names
	FString Config;			// the per-game settings section
	FString Required;		// Name of the entry whose file must be loaded first
	uint32_t FgColor = 0;
	uint32_t BkColor = 0xc0c0c0;
	int GameType = 1;		// game mask
	FString Mapinfo;		// base MAPINFO lump
	TArray<FString> Load;	// files loaded after the IWAD, relative to its folder
	TArray<FString> MustContain;
	uint32_t Flags = 0;
	int Preload = -1;		// entry index of the required file, set by the search
};

// The lumps an entry may require: one bit each of a 32-bit mask, the top bit kept clear so that
// "all found" is 2^count - 1.
enum { MAX_IWAD_LUMPS = 31 };

class FIWadManager
{
public:
	// Reads the IWADINFO lump of the engine archive at path. Without entries or file names the
	// program cannot go on: fatal "No IWAD definitions found".
	void ParseIWadInfos(const char *fn);
	// Reads one IWADINFO text into the lists (used by ParseIWadInfos and by tests).
	void ParseIWadInfo(const char *fn, const char *data, int datasize);

	// Searches and chooses the game data, fills wadfiles with the engine archive, the companion,
	// the IWAD and its extra files, and returns the chosen entry.
	const FIWADInfo *FindIWAD(TArray<FString> &wadfiles, const char *iwad, const char *basewad);
	int IdentifyVersion(TArray<FString> &wadfiles, const char *iwad, const char *engine_wad);
	// The entry index a file is identified as, or -1.
	int ScanIWAD(const char *iwad);
	// Looks in one folder for every known file name whose slot is still empty; the number found.
	int CheckIWAD(const char *waddir, WadStuff *wads);

	const char *GetAutoname(unsigned int num) const
	{
		return num < mIWadInfos.Size() ? mIWadInfos[num].Autoname.GetChars() : nullptr;
	}
	int GetIWadFlags(unsigned int num) const
	{
		return num < mIWadInfos.Size() ? int(mIWadInfos[num].Flags) : 0;
	}
	const TArray<FIWADInfo> &GetInfos() const { return mIWadInfos; }
	const TArray<FString> &GetNames() const { return mIWadNames; }
	// The path of the IWAD the last search chose.
	const FString &GetChosenPath() const { return mChosenPath; }

	// Why a file the user named holds no game data: a text that names the file and what it lacks.
	FString DescribeUnidentified(const char *path);
	// The fatal text of a search that found no game data, naming the folders it looked in.
	FString NoIWadText(const TArray<FString> &searched);

private:
	void ParseIWadInfo(FScanner &sc, FIWADInfo *iwad);

	TArray<FIWADInfo> mIWadInfos;
	TArray<FString> mIWadNames;
	TArray<uint32_t> mLumpsFound;
	FString mChosenPath;
};

#endif

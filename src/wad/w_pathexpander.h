// Search folders for the files the instrument sets name: a file may come from the loaded game
// data as a lump of that full name, or from disk.
#ifndef __W_PATHEXPANDER_H__
#define __W_PATHEXPANDER_H__

#include "files.h"
#include "qstring.h"
#include "tarray.h"

// An ordered list of search folders for opening files by name, as lumps of the loaded game data,
// as files on disk, or both.
class PathExpander
{
public:
	enum
	{
		OM_LUMPFILE = 0,	// a lump first, then a file
		OM_LUMP = 1,		// lumps only
		OM_FILE = 2,		// files only
	};

	TArray<FString> PathList;
	int openmode;

	PathExpander(int om = OM_LUMPFILE)
		: openmode(om)
	{
	}

	// Appends a folder; backslashes become '/'.
	void addToPathlist(const char *s);
	void clearPathlist();
	// Opens name and returns a reader the caller owns, or null. *plumpnum receives the lump's
	// number, or -1 when the file route was taken. Later folders are searched first.
	FileReader *openFileReader(const char *name, int *plumpnum);
};

#endif

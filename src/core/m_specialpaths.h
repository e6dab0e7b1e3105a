// Where the program's own files live, and two helpers for finding and making other files:
// search folders for the music synthesizers' instrument files, and temporary file names.
//
// The per-user folders follow the desktop's base-directory rules: settings and autoexec under
// $XDG_CONFIG_HOME/Tarvel (~/.config/Tarvel), savegames and screenshots under
// $XDG_DATA_HOME/Tarvel (~/.local/share/Tarvel), the node cache in $XDG_CACHE_HOME/mirsk/cache
// (~/.cache/mirsk/cache). A folder named "tarvel" from earlier versions is used while no "Tarvel"
// exists beside it. When no home folder can be found, the fallbacks keep the program usable.
#ifndef __M_SPECIALPATHS_H__
#define __M_SPECIALPATHS_H__

#include "qstring.h"
#include "tarray.h"

class FileReader;

// The settings file. Asked for writing, the program's settings folder is created first, so the
// first save works. Without a home folder: "tarvel.ini" in the current folder.
FString M_GetConfigPath(bool for_reading);
// The autoexec script beside the settings file; empty without a home folder.
FString M_GetAutoexecPath();
// Folders, each with a trailing '/'. They are not created here: their writers create them.
// Without a home folder: "~/" for screenshots, empty for savegames.
FString M_GetScreenshotsPath();
FString M_GetSavegamesPath();
// The node cache folder (no trailing '/'). create allows the standard cache folder to be made.
// Without a home folder: below the program's folder.
FString M_GetCachePath(bool create);
// A bot definition file in the program folder's "mpelvar" folder; empty when it does not exist.
FString M_GetPelvarPath(const char *file);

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

// A fresh temporary file name; the file of that name is removed when the object goes away.
// The file is created empty (so no other program can take the name) in the system's temporary
// folder ($TMPDIR, else /tmp), readable and writable by the user only.
class FTempFileName
{
public:
	explicit FTempFileName(const char *prefix = nullptr);
	~FTempFileName();

	FTempFileName(const FTempFileName &) = delete;
	FTempFileName &operator=(const FTempFileName &) = delete;

	// Null when no file could be made.
	const char *GetName() const { return Name; }
	operator const char *() const { return Name; }

private:
	char *Name;
};

#endif

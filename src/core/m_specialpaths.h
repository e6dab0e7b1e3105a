// Where the program's own files live, and temporary file names.
//
// The per-user folders follow the desktop's base-directory rules: settings and autoexec under
// $XDG_CONFIG_HOME/Tarvel (~/.config/Tarvel), savegames and screenshots under
// $XDG_DATA_HOME/Tarvel (~/.local/share/Tarvel), the node cache in $XDG_CACHE_HOME/mirsk/cache
// (~/.cache/mirsk/cache). A folder named "tarvel" from earlier versions is used while no "Tarvel"
// exists beside it. When no home folder can be found, the fallbacks keep the program usable.
#ifndef __M_SPECIALPATHS_H__
#define __M_SPECIALPATHS_H__

#include "qstring.h"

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

// The folder and the name with one '/' between them; an empty folder gives the name alone.
FString JoinPath(const FString &folder, const char *name);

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

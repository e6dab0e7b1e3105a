// The per-user folders and temporary file names.

#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cmdlib.h"
#include "m_specialpaths.h"

// The program's folder name inside each of the user's base folders, and the name earlier versions
// gave it: a user who has only a folder of the old name keeps using it, so settings, saves and game
// data placed there are still found.
#define GAME_DIR "Tarvel"
#define OLD_GAME_DIR "tarvel"

namespace
{

// The user's home folder, or empty when it cannot be found.
FString GetHomeDir()
{
	const char *home = getenv("HOME");
	if (home != nullptr && home[0] == '/')
	{
		return home;
	}
	struct passwd *pw = getpwuid(getuid());
	if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
	{
		return pw->pw_dir;
	}
	return FString();
}

// A base folder: the environment variable when it holds an absolute path (relative ones do not
// count), else the home folder with the default below it; empty when there is no home folder.
// The base folder is created when it is missing and create is set. No trailing '/'.
FString GetBaseDir(const char *envvar, const char *homedefault, bool create)
{
	FString dir;
	const char *env = getenv(envvar);
	if (env != nullptr && env[0] == '/')
	{
		dir = env;
	}
	else
	{
		FString home = GetHomeDir();
		if (home.IsEmpty())
		{
			return FString();
		}
		dir = home;
		if (dir[dir.Len() - 1] != '/')
		{
			dir += '/';
		}
		dir += homedefault;
	}
	dir.StripRight("/");
	if (dir.IsEmpty())
	{
		dir = "/";
	}
	if (create && !DirEntryExists(dir.GetChars()))
	{
		CreatePath(dir.GetChars());
	}
	return dir;
}

// The program's folder inside a base folder: the folder of the old name while only that one exists.
FString GameDir(const FString &base)
{
	FString folder = JoinPath(base, GAME_DIR);
	FString old = JoinPath(base, OLD_GAME_DIR);
	if (!DirEntryExists(folder.GetChars()) && DirEntryExists(old.GetChars()))
	{
		return old;
	}
	return folder;
}

}

FString JoinPath(const FString &folder, const char *name)
{
	if (folder.IsEmpty())
	{
		return name;
	}
	FString path = folder;
	if (path[path.Len() - 1] != '/')
	{
		path += '/';
	}
	path += name;
	return path;
}

FString M_GetConfigPath(bool for_reading)
{
	FString base = GetBaseDir("XDG_CONFIG_HOME", ".config", true);
	if (base.IsEmpty())
	{
		return "tarvel.ini";
	}
	FString folder = GameDir(base);
	if (!for_reading && !DirEntryExists(folder.GetChars()))
	{
		CreatePath(folder.GetChars());
	}
	return JoinPath(folder, "tarvel.ini");
}

FString M_GetAutoexecPath()
{
	FString base = GetBaseDir("XDG_CONFIG_HOME", ".config", true);
	if (base.IsEmpty())
	{
		return FString();
	}
	return JoinPath(GameDir(base), "autoexec.cfg");
}

FString M_GetScreenshotsPath()
{
	FString base = GetBaseDir("XDG_DATA_HOME", ".local/share", true);
	if (base.IsEmpty())
	{
		return "~/";
	}
	return JoinPath(GameDir(base), "Screenshots/");
}

FString M_GetSavegamesPath()
{
	FString base = GetBaseDir("XDG_DATA_HOME", ".local/share", true);
	if (base.IsEmpty())
	{
		return FString();
	}
	return JoinPath(GameDir(base), "Savegames/");
}

FString M_GetCachePath(bool create)
{
	FString base = GetBaseDir("XDG_CACHE_HOME", ".cache", create);
	if (base.IsEmpty())
	{
		return JoinPath(progdir, "mirsk/cache");
	}
	return JoinPath(base, "mirsk/cache");
}

FString M_GetPelvarPath(const char *file)
{
	FString path = JoinPath(progdir, "mpelvar/");
	path += file;
	return FileExists(path.GetChars()) ? path : FString();
}

//==========================================================================
//
// FTempFileName
//
//==========================================================================

FTempFileName::FTempFileName(const char *prefix)
	: Name(nullptr)
{
	const char *tmpdir = getenv("TMPDIR");
	if (tmpdir == nullptr || tmpdir[0] == 0)
	{
		tmpdir = "/tmp";
	}
	FString path = JoinPath(tmpdir, prefix != nullptr ? prefix : "");
	path += "XXXXXX";
	char *buffer = strdup(path.GetChars());
	if (buffer == nullptr)
	{
		return;
	}
	// mkstemp makes the file itself, so no other program can slip in between name and use.
	int fd = mkstemp(buffer);
	if (fd < 0)
	{
		free(buffer);
		return;
	}
	close(fd);
	Name = buffer;
}

FTempFileName::~FTempFileName()
{
	if (Name != nullptr)
	{
		unlink(Name);
		free(Name);
		Name = nullptr;
	}
}

// Game data installed through the Steam client. The client keeps its own library in its folder
// and names further libraries in its configuration file; the IWAD search looks into the folder of
// every game we know in each of them.
//
// The client lives in ~/.local/share/Steam (or $XDG_DATA_HOME/Steam), and older installations in
// ~/.steam/steam, often a link to the first. Libraries spell their games folder "steamapps" or
// "SteamApps", and this file system tells the two apart, so both are tried.

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "engineerrors.h"
#include "i_system.h"
#include "qstring.h"
#include "sc_man.h"
#include "tarray.h"

// The folders inside a library's games folder that may hold game data.
static const char *const SteamGameFolders[] = {
	"Kestel",
};

static void PSR_SkipBlock(FScanner &sc)
{
	int depth = 1;
	// A file that ends inside the block ends the skip too.
	while (depth > 0 && sc.GetToken())
	{
		if (sc.TokenType == '{')
		{
			++depth;
		}
		else if (sc.TokenType == '}')
		{
			--depth;
		}
	}
}

// Reads "key" value pairs of the current block until the key is found with a block as its value,
// and enters that block. A closing brace is put back and ends the search.
static bool PSR_FindAndEnterBlock(FScanner &sc, const char *keyword)
{
	while (sc.GetToken())
	{
		if (sc.TokenType == '}')
		{
			sc.UnGet();
			return false;
		}
		sc.TokenMustBe(TK_StringConst);
		if (sc.Compare(keyword))
		{
			sc.MustGetToken('{');
			return true;
		}
		if (!sc.CheckToken(TK_StringConst))
		{
			sc.MustGetToken('{');
			PSR_SkipBlock(sc);
		}
	}
	return false;
}

static TArray<FString> PSR_ReadBaseInstalls(FScanner &sc)
{
	TArray<FString> result;
	while (sc.GetToken())
	{
		if (sc.TokenType == '}')
		{
			break;
		}
		sc.TokenMustBe(TK_StringConst);
		if (strncasecmp(sc.TokenText, "BaseInstallFolder_", 18) == 0)
		{
			sc.MustGetToken(TK_StringConst);
			result.Push(FString(sc.TokenText) + "/steamapps/common");
		}
		else if (sc.CheckToken('{'))
		{
			PSR_SkipBlock(sc);
		}
		else
		{
			sc.MustGetToken(TK_StringConst);
		}
	}
	return result;
}

// The client's configuration is a few hundred kilobytes at most; anything far larger is not one,
// and would only cost its size in memory.
static const off_t MaxSteamConfigSize = 16 << 20;

TArray<FString> ParseSteamRegistry(const char *path)
{
	TArray<FString> dirs;

	// Looked at before it is opened: opening a named pipe would wait for a writer for ever.
	struct stat info;
	if (stat(path, &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size > MaxSteamConfigSize))
	{
		I_Error("%s is not a Steam configuration file", path);
	}
	FScanner sc;
	sc.OpenFile(path);
	sc.SetCMode(true);

	// InstallConfigStore { Software { Valve { Steam { BaseInstallFolder_N "path" ... } } } }
	if (PSR_FindAndEnterBlock(sc, "InstallConfigStore"))
	{
		if (PSR_FindAndEnterBlock(sc, "Software"))
		{
			if (PSR_FindAndEnterBlock(sc, "Valve"))
			{
				if (PSR_FindAndEnterBlock(sc, "Steam"))
				{
					dirs = PSR_ReadBaseInstalls(sc);
				}
				PSR_SkipBlock(sc);
			}
			PSR_SkipBlock(sc);
		}
		PSR_SkipBlock(sc);
	}
	return dirs;
}

// Adds the real path of a folder to seen; false when it was there already.
static bool FirstSighting(TArray<FString> &seen, const char *resolved)
{
	for (const FString &entry : seen)
	{
		if (entry.Compare(resolved) == 0)
		{
			return false;
		}
	}
	seen.Push(resolved);
	return true;
}

static bool IsDirectory(const char *path)
{
	struct stat info;
	return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The client's folders that exist, each once even when one is a link to the other.
static TArray<FString> SteamClientFolders()
{
	TArray<FString> candidates;
	const char *home = getenv("HOME");
	const char *datahome = getenv("XDG_DATA_HOME");
	if (datahome != nullptr && *datahome == '/')
	{
		candidates.Push(FString(datahome) + "/Steam");
	}
	else if (home != nullptr && *home != 0)
	{
		candidates.Push(FString(home) + "/.local/share/Steam");
	}
	if (home != nullptr && *home != 0)
	{
		candidates.Push(FString(home) + "/.steam/steam");
	}

	TArray<FString> folders, real;
	for (const FString &folder : candidates)
	{
		char resolved[PATH_MAX];
		if (!IsDirectory(folder.GetChars()) || realpath(folder.GetChars(), resolved) == nullptr)
		{
			continue;
		}
		if (FirstSighting(real, resolved))
		{
			folders.Push(folder);
		}
	}
	return folders;
}

TArray<FString> I_GetSteamPath()
{
	TArray<FString> result;
	TArray<FString> real;

	for (const FString &client : SteamClientFolders())
	{
		TArray<FString> libraries;
		try
		{
			libraries = ParseSteamRegistry((client + "/config/config.vdf").GetChars());
		}
		catch (const CRecoverableError &)
		{
			// No configuration, or one we cannot read: this client is not searched at all.
			continue;
		}
		libraries.Push(client + "/SteamApps/common");

		for (const FString &library : libraries)
		{
			// Both spellings of the library's games folder; the given one first.
			static const char *const games[2] = { "/steamapps/common", "/SteamApps/common" };
			FString spellings[2] = { library, library };
			size_t len = library.Len();
			for (int i = 0; i < 2; ++i)
			{
				size_t glen = strlen(games[i]);
				if (len >= glen && strcmp(library.GetChars() + len - glen, games[i]) == 0)
				{
					spellings[1] = FString(library.GetChars(), len - glen) + games[1 - i];
					break;
				}
			}

			for (const FString &folder : spellings)
			{
				for (const char *game : SteamGameFolders)
				{
					FString candidate = folder + "/" + game;
					char resolved[PATH_MAX];
					if (!IsDirectory(candidate.GetChars()) ||
						realpath(candidate.GetChars(), resolved) == nullptr)
					{
						continue;
					}
					if (FirstSighting(real, resolved))
					{
						result.Push(candidate);
					}
				}
			}
		}
	}
	return result;
}

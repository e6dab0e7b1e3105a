// Finding the game data files and building the list of files to load: the search path, the
// command line, the autoload sections and the GAMEINFO of the first add-on that has one.

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "d_main.h"
#include <stdint.h>
#include "c_cvars.h"
#include "cmdlib.h"
#include "engineerrors.h"
#include "gameconfigfile.h"
#include "i_system.h"
#include "i_timer.h"
#include "m_argv.h"
#include "resourcefile.h"
#include "sc_man.h"
#include "v_video.h"
#include "version.h"
#include "configfile.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"

// File names from the command line, the configuration and add-ons all pass through D_AddFile,
// which appends them to a list or inserts them at a given place. BaseFileSearch resolves a plain
// name, and D_AddWildFile falls back to a pattern search when that finds nothing. CheckGameInfo
// looks for an add-on's GAMEINFO and lets ParseGameInfo put the files named there ahead of the
// list. Search results live in one static buffer that the next search overwrites, so they have to
// be copied before another lookup can run. List order matters throughout and is kept as the files
// are met.
EXTERN_CVAR(Bool, disableautoload);

// Joins folder and name into the shared result buffer; true when something exists there.
static char wad[1024];

// A slash is put between the two unless the folder is empty or already ends in one. The buffer is
// overwritten even when nothing is found.
static bool TryPath(const char *folder, const char *name)
{
	size_t len = strlen(folder);
	snprintf(wad, sizeof(wad), "%s%s%s", folder, len > 0 && folder[len - 1] != '/' ? "/" : "", name);
	return DirEntryExists(wad);
}

// Tries the program folder if asked, then the name as given, then each Path entry of the
// configuration in order. The result points into the shared buffer and lasts only until the next
// search; null means not found.
const char *BaseFileSearch(const char *file, const char *ext, bool lookfirstinprogdir)
{
	if (file == nullptr || *file == 0)
	{
		return nullptr;
	}
	if (lookfirstinprogdir && TryPath(progdir, file))
	{
		return wad;
	}
	if (DirEntryExists(file))
	{
		snprintf(wad, sizeof(wad), "%s", file);
		return wad;
	}
	if (GameConfig != nullptr && GameConfig->SetSection("FileSearch.Directories"))
	{
		const char *key;
		const char *value;
		while (GameConfig->NextInSection(key, value))
		{
			if (strcasecmp(key, "Path") == 0)
			{
				FString dir = NicePath(value);
				if (dir.IsNotEmpty() && TryPath(dir, file))
				{
					return wad;
				}
			}
		}
	}
	// The extension is tried only after the bare name has failed everywhere. The inner call passes
	// no extension, so the recursion ends after one step.
	if (ext != nullptr)
	{
		FString tmp = file;
		DefaultExtension(tmp, ext);
		return BaseFileSearch(tmp, nullptr);
	}
	return nullptr;
}

// With check set, a name that does not exist as given is searched for, and false tells the caller
// that nothing was added. A negative position, or one at or past the end, appends.
bool D_AddFile(TArray<FString> &wadfiles, const char *file, bool check, int position)
{
	if (file == nullptr || *file == 0)
	{
		return false;
	}
	FString path = file;
	if (check && !DirEntryExists(file))
	{
		const char *found = BaseFileSearch(file, ".wad");
		if (found == nullptr)
		{
			Printf("Can't find '%s'\n", file);
			return false;
		}
		path = found;
	}
	FixPathSeperator(path);
	if (position < 0 || unsigned(position) >= wadfiles.Size())
	{
		wadfiles.Push(path);
	}
	else
	{
		wadfiles.Insert(unsigned(position), path);
	}
	return true;
}

void D_AddWildFile(TArray<FString> &wadfiles, const char *value)
{
	if (value == nullptr || *value == 0)
	{
		return;
	}
	const char *wadfile = BaseFileSearch(value, ".wad");
	if (wadfile != nullptr)
	{
		// The result is copied out of the shared buffer first, since D_AddFile may search again
		// and overwrite it.
		FString found = wadfile;
		D_AddFile(wadfiles, found);
		return;
	}
	findstate_t findstate;
	void *handle = I_FindFirst(value, &findstate);
	if (handle == (void *)-1)
	{
		return;
	}
	const char *sep = strrchr(value, '/');
	if (sep == nullptr) sep = strrchr(value, '\\');
	FString folder = sep != nullptr ? FString(value, size_t(sep - value + 1)) : FString();
	do
	{
		if (!(I_FindAttr(&findstate) & FA_DIREC))
		{
			D_AddFile(wadfiles, folder + I_FindName(&findstate));
		}
	} while (I_FindNext(handle, &findstate) == 0);
	I_FindClose(handle);
}

void D_AddConfigWads(TArray<FString> &wadfiles, const char *section)
{
	if (GameConfig == nullptr || !GameConfig->SetSection(section))
	{
		return;
	}
	const char *key;
	const char *value;
	FConfigFile::Position pos;
	while (GameConfig->NextInSection(key, value))
	{
		if (strcasecmp(key, "Path") == 0)
		{
			// The file search may switch sections; come back to the next entry afterwards.
			GameConfig->GetPosition(pos);
			FString wadfile = ExpandEnvVars(value);
			D_AddWildFile(wadfiles, wadfile);
			GameConfig->SetPosition(pos);
		}
	}
}

void D_AddDirectory(TArray<FString> &wadfiles, const char *dir)
{
	char curdir[1024];
	if (getcwd(curdir, sizeof(curdir)) == nullptr)
	{
		return;
	}
	FString skindir = dir;
	// One trailing slash is cut because one is added again when the names are joined below.
	if (skindir.Len() > 0 && skindir[skindir.Len() - 1] == '/') skindir.Truncate(skindir.Len() - 1);
	if (chdir(skindir) == 0)
	{
		findstate_t findstate;
		void *handle = I_FindFirst("*.wad", &findstate);
		if (handle != (void *)-1)
		{
			do
			{
				if (!(I_FindAttr(&findstate) & FA_DIREC))
				{
					D_AddFile(wadfiles, skindir + "/" + I_FindName(&findstate));
				}
			} while (I_FindNext(handle, &findstate) == 0);
			I_FindClose(handle);
		}
	}
	// Runs whether or not the folder could be entered, so that later relative paths start from the
	// same place as before.
	if (chdir(curdir) != 0)
	{
		Printf("Cannot return to the folder %s\n", curdir);
	}
}

void AddAutoloadFiles(const char *autoname)
{
	// Set before the early return, because the lump filter is needed even when autoloading is off.
	// The added dot makes the full name a prefix as well: "a.b" becomes "a.b." and gives the
	// sections "a.Autoload" and "a.b.Autoload" below.
	LumpFilterIWAD.Format("%s.", autoname);
	if (Args->CheckParm("-noautoload") || *disableautoload)
	{
		return;
	}
	if (const char *mvox = BaseFileSearch("mvox.wad", nullptr))
	{
		FString path = mvox;
		D_AddFile(allwads, path);
	}
	D_AddDirectory(allwads, progdir + "skins");
	D_AddConfigWads(allwads, "Global.Autoload");
	// Every dotted prefix of the autoload name has a section of its own, shortest first.
	const char *filter = LumpFilterIWAD.GetChars();
	for (const char *dot = strchr(filter, '.'); dot != nullptr && dot > filter; dot = strchr(dot + 1, '.'))
	{
		FString section(filter, size_t(dot - filter));
		section += ".Autoload";
		D_AddConfigWads(allwads, section);
	}
}

void GetCmdLineFiles(TArray<FString> &wadfiles)
{
	FString *args;
	int argc = Args->CheckParmList("-file", &args);
	for (int i = 0; i < argc; ++i)
	{
		// D_AddWildFile returns nothing, so the size of the list before and after tells whether
		// the argument added a file.
		unsigned before = wadfiles.Size();
		D_AddWildFile(wadfiles, args[i]);
		// A pattern that matches nothing is no mistake and stays quiet (the listing matches only
		// the last part of the path); a plain name the user typed that is not found is told like
		// any missing file.
		const char *slash = strrchr(args[i].GetChars(), '/');
		bool pattern = strpbrk(slash != nullptr ? slash + 1 : args[i].GetChars(), "*?[") != nullptr;
		if (wadfiles.Size() == before && !pattern && args[i].IsNotEmpty() && !DirEntryExists(args[i]))
		{
			Printf("Can't find '%s'\n", args[i].GetChars());
		}
	}
}

void CopyFiles(TArray<FString> &to, const TArray<FString> &from)
{
	for (const FString &file : from)
	{
		to.Push(file);
	}
}

// A file an add-on names is looked for beside it and in the data folders, never by a path of its
// own choosing: not from the root or a home folder, and no way up out of a folder.
static bool IsPlainDataName(const char *name)
{
	if (*name == 0 || *name == '/' || *name == '\\' || *name == '~')
	{
		return false;
	}
	// Whole path parts are compared, so "maps/../x.wad" is refused while a name that only contains
	// two dots, such as "a..b.wad", passes. Both kinds of slash separate parts.
	for (const char *part = name; *part != 0;)
	{
		size_t len = strcspn(part, "/\\");
		if (len == 2 && part[0] == '.' && part[1] == '.')
		{
			return false;
		}
		part += len;
		if (*part != 0) ++part;
	}
	return true;
}

// Applies the keys of one GAMEINFO text and returns the game data name it asks for, empty if there
// is none or it was refused. fn is the add-on's own path; its folder is where LOAD looks first.
FString ParseGameInfo(TArray<FString> &pwads, const char *fn, const char *data, int size)
{
	FScanner sc;
	FString iwad;
	// Counts the files inserted so far. With only mod.wad listed, LOAD = "a.wad", "b.wad" puts
	// them at 0 and 1 and gives a.wad, b.wad, mod.wad. A file that is not found does not advance
	// it, so no gap arises.
	int pos = 0;
	const char *lastSlash = strrchr(fn, '/');

	sc.OpenMem("GAMEINFO", data, size);
	while (sc.GetToken())
	{
		sc.TokenMustBe(TK_Identifier);
		FString nextKey = sc.TokenText;
		sc.MustGetToken('=');
		if (nextKey.CompareNoCase("IWAD") == 0)
		{
			sc.MustGetString();
			if (IsPlainDataName(sc.TokenText))
			{
				iwad = sc.TokenText;
			}
			else
			{
				Printf("%s names the game data '%s' outside the data folders; it is not used\n", fn, sc.TokenText);
			}
		}
		else if (nextKey.CompareNoCase("LOAD") == 0)
		{
			do
			{
				sc.MustGetString();
				if (!IsPlainDataName(sc.TokenText))
				{
					Printf("%s names the file '%s' outside the data folders; it is not loaded\n", fn, sc.TokenText);
				}
				// A file beside the add-on comes before one found elsewhere.
				else if (lastSlash != nullptr)
				{
					// The copied folder part keeps its slash: for "mods/x.wad" it is "mods/". If
					// the file is not there, the bare name goes to D_AddFile, which searches for
					// it.
					FString checkpath(fn, size_t(lastSlash - fn + 1));
					checkpath += sc.TokenText;
					if (!FileExists(checkpath))
					{
						checkpath = sc.TokenText;
					}
					if (D_AddFile(pwads, checkpath, true, pos)) ++pos;
				}
				else if (D_AddFile(pwads, sc.TokenText, true, pos))
				{
					++pos;
				}
			} while (sc.CheckToken(','));
		}
		else if (nextKey.CompareNoCase("NOSPRITERENAME") == 0)
		{
			sc.MustGetString();
			nospriterename = strcasecmp(sc.TokenText, "true") == 0;
		}
		else if (nextKey.CompareNoCase("STARTUPTITLE") == 0)
		{
			sc.MustGetString();
			TolmStartupInfo.Name = sc.TokenText;
		}
		else if (nextKey.CompareNoCase("STARTUPCOLORS") == 0)
		{
			sc.MustGetString();
			TolmStartupInfo.FgColor = V_GetColor(nullptr, sc.TokenText);
			sc.MustGetToken(',');
			sc.MustGetString();
			TolmStartupInfo.BkColor = V_GetColor(nullptr, sc.TokenText);
		}
		else if (nextKey.CompareNoCase("STARTUPTYPE") == 0)
		{
			sc.MustGetString();
			static const char *const types[] = { "TOLM", "UMBRANE", "SORVU", "KESTEL" };
			// The stored type is the position in the table plus one, so "UMBRANE" gives 2. A name
			// not in the table leaves 0.
			TolmStartupInfo.Type = 0;
			for (int i = 0; i < 4; ++i)
			{
				if (strcasecmp(sc.TokenText, types[i]) == 0) TolmStartupInfo.Type = i + 1;
			}
		}
		else if (nextKey.CompareNoCase("STARTUPSONG") == 0)
		{
			sc.MustGetString();
			TolmStartupInfo.Song = sc.TokenText;
		}
		else
		{
			// Keys of later versions: their values are skipped.
			do
			{
				sc.MustGetAnyToken();
			} while (sc.CheckToken(','));
		}
	}
	return iwad;
}

FString CheckGameInfo(TArray<FString> &pwads)
{
	uint32_t t = I_FPSTime();
	// The list is walked from its end, and so are the lumps in each file, so the last GAMEINFO
	// wins and only that one is read.
	for (int i = int(pwads.Size()) - 1; i >= 0; --i)
	{
		struct stat info;
		const char *filename = pwads[i];
		if (stat(filename, &info) != 0)
		{
			Printf("\x1cG" "Could not stat %s\n", filename);
			continue;
		}
		FResourceFile *resfile;
		try
		{
			// An add-on may be a folder as well as an archive, and each has its own way of being
			// opened. One that cannot be opened is passed over and the scan goes on.
			resfile = S_ISDIR(info.st_mode) ? FResourceFile::OpenDirectory(filename, true)
				: FResourceFile::OpenResourceFile(filename, nullptr, true);
		}
		catch (const CRecoverableError &)
		{
			continue;
		}
		if (resfile == nullptr)
		{
			continue;
		}
		for (int j = int(resfile->LumpCount()) - 1; j >= 0; --j)
		{
			FResourceLump *lmp = resfile->GetLump(j);
			if (lmp->Namespace == ns_global && strcmp(lmp->Name, "GAMEINFO") == 0)
			{
				// An empty lump has no bytes to point at.
				const char *data = (const char *)lmp->CacheLump();
				// The text and the file name are copied because the resource file is deleted
				// before parsing. The return right after also matters: parsing inserts into pwads,
				// which would upset the index and the filename pointer of this loop.
				FString text = data != nullptr ? FString(data, size_t(lmp->LumpSize)) : FString();
				FString name = resfile->GetFileName();
				delete resfile;
				return ParseGameInfo(pwads, name, text.GetChars(), int(text.Len()));
			}
		}
		delete resfile;
	}
	Printf("Gameinfo scan took %d ms\n", int(I_FPSTime() - t));
	return FString();
}

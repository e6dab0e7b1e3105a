// The game data definitions (IWADINFO) and the search that identifies and chooses the IWAD.

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "d_iwad.h"
#include "c_cvars.h"
#include "cmdlib.h"
#include "d_main.h"
#include "gameconfigfile.h"
#include "i_picker.h"
#include "i_system.h"
#include "m_specialpaths.h"
#include "m_argv.h"
#include "resourcefile.h"
#include "sc_man.h"
#include "v_video.h"
#include "basictypes.h"
#include "errorexits.h"
#include "files.h"
#include "gi.h"
#include "printing.h"

CVAR(Bool, queryiwad, true, CVF_ARCHIVE | CVF_GLOBAL);
CVAR(String, defaultiwad, "", CVF_ARCHIVE | CVF_GLOBAL);

FStartupInfo TolmStartupInfo;

namespace
{

const char *const GameWords[] = { "Tolm", "Umbrane", "Sorvu", "Kestel", "Plim", nullptr };
const int GameMasks[] = { 1, 2, 4, 8, 16 };

// "Shareware" marks a demo edition, whose data differs in form (the fourth game's dialogue pages
// and loose voices).
const char *const CompatWords[] = { "Extended", "Teaser2", "Shorttex", "Stairs", "Poly1", "Poly2", "NoTextcolor",
	"Shareware", nullptr };
const uint32_t CompatBits[] = { GI_MENUHACK_EXTENDED, GI_TEASER2, GI_COMPATSHORTTEX, GI_COMPATSTAIRS, GI_COMPATPOLY1,
	GI_COMPATPOLY2, GI_NOTEXTCOLOR, GI_SHAREWARE };

// A formatted message.
FString Text(const char *format, ...) GCC_PRINTF(1, 2);
FString Text(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	FString text;
	text.VFormat(format, args);
	va_end(args);
	return text;
}

// A colour of BannerColors: a colour name or a colour string. Names need the colour table of the
// loaded data, so at the first start-up only colour strings are understood.
uint32_t ReadColor(FScanner &sc)
{
	sc.MustGetString();
	return V_GetColor(nullptr, sc.TokenText) & 0xffffff;
}

}

void FIWadManager::ParseIWadInfo(FScanner &sc, FIWADInfo *iwad)
{
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		FString key = sc.TokenText;
		if (key.CompareNoCase("Name") == 0 || key.CompareNoCase("Autoname") == 0 || key.CompareNoCase("Config") == 0 ||
			key.CompareNoCase("Mapinfo") == 0 || key.CompareNoCase("Required") == 0)
		{
			sc.MustGetStringName("=");
			sc.MustGetString();
			FString *field = key.CompareNoCase("Name") == 0 ? &iwad->Name
				: key.CompareNoCase("Autoname") == 0 ? &iwad->Autoname
				: key.CompareNoCase("Config") == 0 ? &iwad->Config
				: key.CompareNoCase("Mapinfo") == 0 ? &iwad->Mapinfo : &iwad->Required;
			*field = sc.TokenText;
		}
		else if (key.CompareNoCase("Game") == 0)
		{
			sc.MustGetStringName("=");
			sc.MustGetString();
			int game = sc.MatchString(GameWords);
			if (game < 0) sc.ScriptError(nullptr);
			iwad->GameType = GameMasks[game];
		}
		else if (key.CompareNoCase("Compatibility") == 0)
		{
			sc.MustGetStringName("=");
			do
			{
				sc.MustGetString();
				int word = sc.MatchString(CompatWords);
				if (word < 0) sc.ScriptError(nullptr);
				iwad->Flags |= CompatBits[word];
			} while (sc.CheckString(","));
		}
		else if (key.CompareNoCase("MustContain") == 0 || key.CompareNoCase("Load") == 0)
		{
			TArray<FString> &list = key.CompareNoCase("Load") == 0 ? iwad->Load : iwad->MustContain;
			sc.MustGetStringName("=");
			do
			{
				sc.MustGetString();
				list.Push(sc.TokenText);
			} while (sc.CheckString(","));
		}
		else if (key.CompareNoCase("BannerColors") == 0)
		{
			sc.MustGetStringName("=");
			iwad->FgColor = ReadColor(sc);
			sc.MustGetStringName(",");
			iwad->BkColor = ReadColor(sc);
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", key.GetChars());
		}
	}
	if (iwad->Mapinfo.IsEmpty())
	{
		iwad->Mapinfo = "mapinfo/mindefaults.txt";
	}
}

void FIWadManager::ParseIWadInfo(const char *fn, const char *data, int datasize)
{
	FScanner sc;
	sc.OpenMem("IWADINFO", data, datasize);
	while (sc.GetString())
	{
		if (sc.Compare("IWAD"))
		{
			FIWADInfo info;
			ParseIWadInfo(sc, &info);
			// A found-lump mask has one bit per required lump; more names cannot all be checked.
			if (info.MustContain.Size() > MAX_IWAD_LUMPS)
			{
				sc.ScriptMessage("IWAD '%s' requires %u lumps, but at most %d can be checked; the entry is ignored",
					info.Name.GetChars(), info.MustContain.Size(), int(MAX_IWAD_LUMPS));
				continue;
			}
			mIWadInfos.Push(info);
		}
		else if (sc.Compare("NAMES"))
		{
			sc.MustGetStringName("{");
			mIWadNames.Push(FString());
			while (!sc.CheckString("}"))
			{
				sc.MustGetString();
				mIWadNames.Push(sc.TokenText);
			}
		}
	}
	(void)fn;
}

void FIWadManager::ParseIWadInfos(const char *fn)
{
	FResourceFile *resfile = FResourceFile::OpenResourceFile(fn, nullptr, true);
	if (resfile != nullptr)
	{
		for (int i = int(resfile->LumpCount()) - 1; i >= 0; --i)
		{
			FResourceLump *lmp = resfile->GetLump(i);
			if (lmp->Namespace == 0 && strcmp(lmp->Name, "IWADINFO") == 0)
			{
				const char *data = (const char *)lmp->CacheLump();
				ParseIWadInfo(resfile->GetFileName(), data, lmp->LumpSize);
				break;
			}
		}
		delete resfile;
	}
	if (mIWadNames.Size() == 0 || mIWadInfos.Size() == 0)
	{
		I_FatalError("No IWAD definitions found");
	}
}

int FIWadManager::ScanIWAD(const char *iwad)
{
	FResourceFile *iwadfile = FResourceFile::OpenResourceFile(iwad, nullptr, true);
	if (iwadfile == nullptr)
	{
		return -1;
	}
	mLumpsFound.Resize(mIWadInfos.Size());
	for (uint32_t &mask : mLumpsFound)
	{
		mask = 0;
	}

	auto check = [&](const char *name)
	{
		for (unsigned i = 0; i < mIWadInfos.Size(); ++i)
		{
			const TArray<FString> &lumps = mIWadInfos[i].MustContain;
			for (unsigned j = 0; j < lumps.Size(); ++j)
			{
				if (lumps[j].CompareNoCase(name) == 0) mLumpsFound[i] |= 1u << j;
			}
		}
	};
	for (uint32_t ii = 0; ii < iwadfile->LumpCount(); ++ii)
	{
		FResourceLump *lump = iwadfile->GetLump(ii);
		check(lump->Name);
		// A map kept as its own WAD in an archive's maps folder counts as the map's lump.
		if (lump->FullName.Len() > 5 && strncasecmp(lump->FullName.GetChars(), "maps/", 5) == 0)
		{
			FString mapname = lump->FullName.Mid(5);
			long dot = mapname.IndexOf('.');
			if (dot >= 0) mapname.Truncate(dot);
			check(mapname.GetChars());
		}
	}
	delete iwadfile;

	for (unsigned i = 0; i < mIWadInfos.Size(); ++i)
	{
		if (mLumpsFound[i] == (1u << mIWadInfos[i].MustContain.Size()) - 1)
		{
			return int(i);
		}
	}
	return -1;
}

FString FIWadManager::DescribeUnidentified(const char *path)
{
	struct stat info;
	if (stat(path, &info) != 0)
	{
		return Text("Cannot find the game data file '%s'", path);
	}
	if (S_ISDIR(info.st_mode))
	{
		return Text("'%s' is a folder that holds no known game data file", path);
	}
	if (info.st_size == 0)
	{
		return Text("'%s' is empty: it holds no game data", path);
	}
	// Every archive format in turn; a plain file would open as a one-lump container, which is
	// no game data.
	FileReader *reader = new FileReader;
	if (!reader->Open(path))
	{
		delete reader;
		return Text("'%s' cannot be read", path);
	}
	char magic[4] = {};
	bool headed = reader->Read(magic, 4) == 4 && (memcmp(magic, "IWAD", 4) == 0 || memcmp(magic, "PWAD", 4) == 0 ||
		memcmp(magic, "PK\3\4", 4) == 0 || memcmp(magic, "7z\xbc\xaf", 4) == 0);
	reader->Seek(0, SEEK_SET);
	FResourceFile *file = nullptr;
	for (auto check : { CheckWad, CheckZip, Check7Z, CheckPak, CheckGRP, CheckRFF })
	{
		if ((file = check(path, reader, true)) != nullptr) break;
	}
	if (file == nullptr)
	{
		delete reader;
		return headed ? Text("'%s' cannot be read as a WAD file or archive: its directory is damaged", path)
			: Text("'%s' is not a WAD file or archive: it holds no game data", path);
	}
	delete file;

	// Name the entry the file came closest to, and the lumps it lacks for it.
	ScanIWAD(path);
	int best = -1, bestcount = 0;
	for (unsigned i = 0; i < mIWadInfos.Size(); ++i)
	{
		int count = 0;
		for (uint32_t m = mLumpsFound[i]; m != 0; m &= m - 1) ++count;
		if (count > bestcount) best = int(i), bestcount = count;
	}
	if (best < 0)
	{
		return Text("'%s' holds no game data: none of the lumps that identify a known game is in it", path);
	}
	FString missing;
	const FIWADInfo &info2 = mIWadInfos[best];
	for (unsigned j = 0; j < info2.MustContain.Size(); ++j)
	{
		if (!(mLumpsFound[best] & (1u << j)))
		{
			if (missing.IsNotEmpty()) missing += ", ";
			missing += info2.MustContain[j];
		}
	}
	return Text("'%s' is not complete game data: it lacks %s of %s", path, missing.GetChars(), info2.Name.GetChars());
}

int FIWadManager::CheckIWAD(const char *waddir, WadStuff *wads)
{
	int numfound = 0;
	for (unsigned i = 0; i < mIWadNames.Size(); ++i)
	{
		if (mIWadNames[i].IsEmpty() || wads[i].Path.IsNotEmpty())
		{
			continue;
		}
		FString iwad = waddir;
		if (iwad.IsNotEmpty() && iwad[iwad.Len() - 1] != '/') iwad += '/';
		iwad += mIWadNames[i];
		FixPathSeperator(iwad);
		if (FileExists(iwad))
		{
			int index = ScanIWAD(iwad);
			if (index != -1)
			{
				wads[i].Path = iwad;
				wads[i].Type = index;
				wads[i].Name = mIWadInfos[index].Name;
				++numfound;
			}
		}
	}
	return numfound;
}

static bool IsFolder(const char *path)
{
	struct stat info;
	return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The fatal text of a search that found nothing: the folders this search looked in (each once,
// as expanded) and the settings file where more can be listed.
FString FIWadManager::NoIWadText(const TArray<FString> &searched)
{
	FString folders;
	TArray<FString> listed;
	for (const FString &dir : searched)
	{
		if (dir.IsEmpty()) continue;
		bool seen = false;
		for (const FString &l : listed) seen |= l.Compare(dir) == 0;
		if (seen) continue;
		listed.Push(dir);
		folders << "    " << dir << "\n";
	}
	if (folders.IsEmpty()) folders = "    (none)\n";
	FString config = GameConfig != nullptr ? FString(GameConfig->GetPathName()) : M_GetConfigPath(false);
	return Text("Cannot find a game IWAD (tolm.wad, tolm2.wad, umbrane.wad, etc.).\n"
		"Did you install Tarvel properly? You can do either of the following:\n\n"
		"1. Place one or more of these wads in one of the folders searched:\n%s"
		"2. Edit your %s and add the directories\n"
		"of your iwads to the list beneath [IWADSearch.Directories]", folders.GetChars(), config.GetChars());
}

int FIWadManager::IdentifyVersion(TArray<FString> &wadfiles, const char *iwad, const char *engine_wad)
{
	TArray<WadStuff> wads;
	TArray<int> foundwads;
	FString rejected;
	const char *iwadparm = Args->CheckValue("-iwad");
	bool iwadparmfound = false;
	FString custwad;

	wads.Resize(mIWadNames.Size());
	foundwads.Resize(mIWadInfos.Size());
	for (int &f : foundwads) f = 0;

	if (iwadparm == nullptr && iwad != nullptr && *iwad != 0)
	{
		iwadparm = iwad;
	}
	if (iwadparm != nullptr)
	{
		custwad = iwadparm;
		FixPathSeperator(custwad);
		if (CheckIWAD(custwad, &wads[0]))
		{
			// The option named a folder of game data.
			iwadparm = nullptr;
		}
		else if (IsFolder(custwad))
		{
			// A folder without game data: it is no file name to add an extension to. The search
			// goes on elsewhere, as for a named file that is not game data.
			rejected = DescribeUnidentified(custwad);
			iwadparm = nullptr;
		}
		else
		{
			DefaultExtension(custwad, ".wad");
			iwadparm = custwad;
			mIWadNames[0] = custwad;
			CheckIWAD("", &wads[0]);
		}
	}

	// What the user named and why it is not among the candidates: told as the fatal error when
	// nothing else is found, as a warning when the search finds something else.
	if (iwadparm != nullptr && wads[0].Path.IsEmpty())
	{
		rejected = DescribeUnidentified(custwad);
	}
	TArray<FString> searched;

	if (iwadparm == nullptr || wads[0].Path.IsEmpty() || mIWadInfos[wads[0].Type].Required.IsNotEmpty())
	{
		if (GameConfig != nullptr && GameConfig->SetSection("IWADSearch.Directories"))
		{
			const char *key;
			const char *value;
			TArray<FString> dirs;
			while (GameConfig->NextInSection(key, value))
			{
				if (strcasecmp(key, "Path") == 0)
				{
					FString nice = NicePath(value);
					FixPathSeperator(nice);
					dirs.Push(nice);
				}
			}
			for (const FString &dir : dirs)
			{
				CheckIWAD(dir, &wads[0]);
				searched.Push(dir);
			}
		}
		for (const FString &dir : I_GetGogPaths())
		{
			CheckIWAD(dir, &wads[0]);
			searched.Push(dir);
		}
		for (const FString &dir : I_GetSteamPath())
		{
			CheckIWAD(dir, &wads[0]);
			searched.Push(dir);
		}
	}

	if (iwadparm != nullptr && wads[0].Path.IsNotEmpty())
	{
		iwadparmfound = true;
	}

	// Keep the filled slots in file-name order; foundwads holds each entry's 1-based position.
	for (unsigned i = 0, j = 0; i < wads.Size(); ++i)
	{
		if (wads[i].Path.IsNotEmpty())
		{
			if (j != i) wads[j] = wads[i];
			foundwads[wads[j].Type] = int(j) + 1;
			++j;
		}
		if (i == wads.Size() - 1) wads.Resize(j);
	}

	// An entry whose companion was not found cannot be played. Nor can one whose companion is
	// dropped later in the pass for want of its own: the passes go on until none drops a candidate.
	for (bool dropped = true; dropped;)
	{
		dropped = false;
		for (unsigned i = 0; i < mIWadInfos.Size(); ++i)
		{
			if (foundwads[i] == 0 || mIWadInfos[i].Required.IsEmpty()) continue;
			bool havereq = false;
			for (unsigned j = 0; j < mIWadInfos.Size(); ++j)
			{
				if (mIWadInfos[i].Required.Compare(mIWadInfos[j].Name) == 0)
				{
					if (foundwads[j] != 0)
					{
						mIWadInfos[i].Preload = int(j);
						havereq = true;
					}
					break;
				}
			}
			if (!havereq)
			{
				unsigned removed = unsigned(foundwads[i] - 1);
				wads.Delete(removed);
				foundwads[i] = 0;
				for (int &f : foundwads)
				{
					if (f > int(removed) + 1) --f;
				}
				dropped = true;
			}
		}
	}

	if (wads.Size() == 0)
	{
		if (rejected.IsNotEmpty())
		{
			I_FatalError("%s", rejected.GetChars());
		}
		I_FatalError("%s", NoIWadText(searched).GetChars());
	}
	if (rejected.IsNotEmpty())
	{
		Printf("\x1cG%s\n", rejected.GetChars());
	}

	int pick = 0;
	if (!iwadparmfound && wads.Size() > 1)
	{
		int defiwad = 0;
		for (unsigned i = 0; i < wads.Size(); ++i)
		{
			FString basename = ExtractFileBase(wads[i].Path);
			if (strcasecmp(basename, *defaultiwad) == 0)
			{
				defiwad = int(i);
				break;
			}
		}
		pick = I_PickIWad(&wads[0], int(wads.Size()), queryiwad, defiwad);
		if (pick < 0)
		{
			exit(0);
		}
		FString basename = ExtractFileBase(wads[pick].Path);
		defaultiwad = basename.GetChars();
	}

	wadfiles.Clear();
	D_AddFile(wadfiles, engine_wad);
	const FIWADInfo &chosen = mIWadInfos[wads[pick].Type];
	// A companion of an entry that stays through another of its files may itself be gone.
	if (chosen.Preload >= 0 && foundwads[chosen.Preload] > 0)
	{
		D_AddFile(wadfiles, wads[foundwads[chosen.Preload] - 1].Path);
	}
	D_AddFile(wadfiles, wads[pick].Path);
	mChosenPath = wads[pick].Path;
	FString folder = wads[pick].Path;
	long slash = folder.LastIndexOf('/');
	folder.Truncate(slash >= 0 ? slash + 1 : 0);
	for (const FString &load : chosen.Load)
	{
		D_AddFile(wadfiles, folder + load);
	}
	return wads[pick].Type;
}

const FIWADInfo *FIWadManager::FindIWAD(TArray<FString> &wadfiles, const char *iwad, const char *basewad)
{
	int iwadType = IdentifyVersion(wadfiles, iwad, basewad);
	const FIWADInfo &info = mIWadInfos[iwadType];
	if (TolmStartupInfo.Name.IsEmpty()) TolmStartupInfo.Name = info.Name;
	if (TolmStartupInfo.BkColor == 0 && TolmStartupInfo.FgColor == 0)
	{
		TolmStartupInfo.FgColor = info.FgColor;
		TolmStartupInfo.BkColor = info.BkColor;
	}
	I_SetIWADInfo();
	return &info;
}

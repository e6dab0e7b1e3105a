// The container and lump base classes, format detection, the naming of archive paths, the filter
// folders and the plainly stored lumps that most simple formats share.

#include <assert.h>
#include <string.h>
#include <strings.h>
#include <ctype.h>
#include <algorithm>
#include <memory>
#include <vector>

#include "resourcefile.h"
#include "cmdlib.h"
#include "printing.h"
#include "gamedataoptions.h"
#include "basictypes.h"

#ifndef TEXTCOLOR_ESCAPE
#define TEXTCOLOR_ESCAPE		"\034"
#define TEXTCOLOR_YELLOW		"\034K"
#endif

//==========================================================================
//
// Names
//
//==========================================================================

void uppercopy(char *to, const char *from)
{
	int i;

	for (i = 0; i < 8 && from[i] != 0; i++)
		to[i] = toupper((unsigned char)from[i]);
	for (; i < 8; i++)
		to[i] = 0;
}

//==========================================================================
//
// FLumpReader
//
//==========================================================================

FLumpReader::FLumpReader(FResourceLump *src)
	: MemoryReader(nullptr, 0), source(src)
{
	bufptr = (const char *)source->CacheLump();
	Length = bufptr != nullptr ? source->LumpSize : 0;
}

FLumpReader::~FLumpReader()
{
	source->ReleaseCache();
}

//==========================================================================
//
// FResourceLump
//
//==========================================================================

FResourceLump::FResourceLump()
	: LumpSize(0), qwName(0), Flags(0), RefCount(0), Cache(nullptr), Owner(nullptr),
	  LinkedTexture(nullptr), Namespace(ns_global)
{
	Name[8] = 0;
}

FResourceLump::~FResourceLump()
{
	if (Cache != nullptr && RefCount >= 0)
	{
		delete[] Cache;
		Cache = nullptr;
	}
	Owner = nullptr;
}

void FResourceLump::LumpNameSetup(FString iname)
{
	long slash = iname.LastIndexOf('/');
	FString base = (slash >= 0) ? iname.Mid(slash + 1) : iname;
	long dot = base.LastIndexOf('.');
	if (dot >= 0) base.Truncate(dot);
	uppercopy(Name, base.GetChars());
	Name[8] = 0;
	FullName = iname;

	// Only the first folder of the path decides the namespace.
	static const struct { const char *prefix; int space; } folders[] =
	{
		{ "flats/", ns_flats },
		{ "textures/", ns_newtextures },
		{ "hires/", ns_hires },
		{ "sprites/", ns_sprites },
		{ "voxels/", ns_voxels },
		{ "colormaps/", ns_colormaps },
		{ "acs/", ns_acslibrary },
		{ "voices/", ns_voices },
		{ "patches/", ns_patches },
		{ "graphics/", ns_graphics },
		{ "sounds/", ns_sounds },
		{ "music/", ns_music },
	};
	Namespace = (slash >= 0) ? ns_hidden : ns_global;
	for (const auto &f : folders)
	{
		if (strncmp(iname.GetChars(), f.prefix, strlen(f.prefix)) == 0)
		{
			Namespace = f.space;
			break;
		}
	}

	if (Namespace == ns_hidden)
	{
		// Reachable by its full path only.
		qwName = 0;
	}
	else if (Namespace == ns_sprites || Namespace == ns_voxels)
	{
		// A sprite frame name may need a backslash, which a path inside an archive cannot hold.
		for (int i = 0; i < 8; i++)
		{
			if (Name[i] == '^') Name[i] = '\\';
		}
	}
}

void FResourceLump::CheckEmbedded()
{
	// The first ".wad" must end the path: x.wad.txt and a.wad/b.wad are no embedded WADs.
	const char *c = strstr(FullName.GetChars(), ".wad");
	if (c == nullptr || strlen(c) != 4)
	{
		return;
	}
	if (FullName.IndexOf('/') >= 0)
	{
		// Inside a folder, only <archive base name>/<file> counts.
		FString file = FullName.Mid(FullName.LastIndexOf('/') + 1);
		FString ownbase = (Owner != nullptr && Owner->Filename != nullptr) ? ExtractFileBase(Owner->Filename) : FString();
		FString expected = ownbase + "/" + file;
		if (FullName.CompareNoCase(expected) != 0)
		{
			return;
		}
	}
	if (Owner != nullptr && Owner->GetNestingDepth() >= FResourceFile::MAX_NESTING_DEPTH)
	{
		// An archive that (directly or not) holds itself would otherwise be opened forever.
		Printf(TEXTCOLOR_YELLOW "%s: %s lies too deep inside other files to be opened as a WAD\n",
			Owner->Filename != nullptr ? Owner->Filename : "", FullName.GetChars());
		return;
	}
	Flags |= LUMPF_EMBEDDED;
	qwName = 0;
}

FileReader *FResourceLump::GetReader()
{
	return nullptr;
}

FileReader *FResourceLump::NewReader()
{
	return new FLumpReader(this);
}

void *FResourceLump::CacheLump()
{
	if (Cache != nullptr)
	{
		if (RefCount > 0)
		{
			if (RefCount < MAX_CACHE_HOLDERS)
			{
				RefCount++;
			}
			else
			{
				// Too many holders to count: the cache stays until the lump is destroyed.
				RefCount = 0;
			}
		}
	}
	else if (LumpSize > 0)
	{
		FillCache();
	}
	return Cache;
}

int FResourceLump::ReleaseCache()
{
	if (LumpSize > 0 && RefCount > 0)
	{
		if (--RefCount == 0)
		{
			delete[] Cache;
			Cache = nullptr;
		}
	}
	return RefCount;
}

//==========================================================================
//
// FResourceFile
//
//==========================================================================

FResourceFile::FResourceFile(const char *filename, FileReader *r)
	: Reader(r), Filename(filename != nullptr ? copystring(filename) : nullptr), NumLumps(0),
	  FirstLump(0), NestingDepth(0)
{
	// A container read from another container's lump sits one level deeper than that one.
	FLumpReader *lr = dynamic_cast<FLumpReader *>(r);
	if (lr != nullptr && lr->GetLump() != nullptr && lr->GetLump()->Owner != nullptr)
	{
		NestingDepth = lr->GetLump()->Owner->NestingDepth + 1;
	}
}

FResourceFile::~FResourceFile()
{
	delete[] Filename;
	delete Reader;
}

FResourceFile *FResourceFile::OpenResourceFile(const char *filename, FileReader *file, bool quiet)
{
	bool ownreader = false;
	if (file == nullptr)
	{
		file = new FileReader;
		if (!file->Open(filename))
		{
			delete file;
			return nullptr;
		}
		ownreader = true;
	}

	static FResourceFile *(*const checks[])(const char *, FileReader *, bool) =
	{
		CheckWad, CheckZip, Check7Z, CheckPak, CheckGRP, CheckRFF, CheckLump
	};
	for (auto check : checks)
	{
		FResourceFile *resfile = check(filename, file, quiet);
		if (resfile != nullptr) return resfile;
	}
	if (ownreader) delete file;
	return nullptr;
}

FResourceFile *FResourceFile::OpenDirectory(const char *filename, bool quiet)
{
	return CheckDir(filename, quiet);
}

FResourceLump *FResourceFile::FindLump(const char *name)
{
	for (uint32_t i = 0; i < NumLumps; i++)
	{
		FResourceLump *lump = GetLump(i);
		if (lump != nullptr && lump->FullName.CompareNoCase(name) == 0)
		{
			return lump;
		}
	}
	return nullptr;
}

//==========================================================================
//
// Archive post-processing. The lump records are moved as raw bytes, which is why lump classes
// must be relocatable.
//
//==========================================================================

static inline FResourceLump *LumpAt(void *lumps, size_t lumpsize, uint32_t i)
{
	return (FResourceLump *)((uint8_t *)lumps + size_t(i) * lumpsize);
}

void FResourceFile::PostProcessArchive(void *lumps, size_t lumpsize)
{
	if (NumLumps == 0) return;

	// Sort by full name. The sort is stable so that names differing only in case keep the
	// archive's own order, whatever the library's sort does.
	std::vector<uint32_t> order(NumLumps);
	for (uint32_t i = 0; i < NumLumps; i++) order[i] = i;
	std::stable_sort(order.begin(), order.end(), [=](uint32_t a, uint32_t b)
	{
		return strcasecmp(LumpAt(lumps, lumpsize, a)->FullName.GetChars(),
			LumpAt(lumps, lumpsize, b)->FullName.GetChars()) < 0;
	});
	std::unique_ptr<uint8_t[]> sorted(new uint8_t[size_t(NumLumps) * lumpsize]);
	for (uint32_t i = 0; i < NumLumps; i++)
	{
		memcpy(sorted.get() + size_t(i) * lumpsize, (const void *)LumpAt(lumps, lumpsize, order[i]), lumpsize);
	}
	memcpy(lumps, sorted.get(), size_t(NumLumps) * lumpsize);

	// Each filter moves its lumps past max, to the end; the later a filter, the further back its
	// lumps end up, so it wins over the earlier ones under the last-loaded rule.
	uint32_t max = NumLumps;
	FGameDataOptions options = GetGameDataOptions();
	FString filterIWAD = options.LumpFilter;
	max -= FilterLumpsByGameType(options.GameType, lumps, lumpsize, max);

	// Every dot-separated prefix of the IWAD's autoload name, shortest first.
	for (long dot = filterIWAD.IndexOf('.'); dot >= 0; dot = filterIWAD.IndexOf('.', dot + 1))
	{
		if (dot > 0)
		{
			max -= FilterLumps(filterIWAD.Left(dot), lumps, lumpsize, max);
		}
	}
	JunkLeftoverFilters(lumps, lumpsize, max);
}

uint32_t FResourceFile::FilterLumpsByGameType(int type, void *lumps, size_t lumpsize, uint32_t max)
{
	static const struct { int match; const char *name; } blanket[] =
	{
		{ GAME_Oxbel, "game-Oxbel" },
		{ GAME_TolmKestelPlim, "game-TolmKestelPlim" },
		{ GAME_TolmPlim, "game-TolmPlim" },
	};
	if (type == 0)
	{
		return 0;
	}
	uint32_t count = 0;
	for (const auto &b : blanket)
	{
		if (type & b.match)
		{
			count += FilterLumps(b.name, lumps, lumpsize, max - count);
		}
	}
	if (type > 0 && type < int(countof(GameNames)) && GameNames[type] != nullptr)
	{
		FString filter = "game-";
		filter += GameNames[type];
		count += FilterLumps(filter, lumps, lumpsize, max - count);
	}
	return count;
}

uint32_t FResourceFile::FilterLumps(FString filtername, void *lumps, size_t lumpsize, uint32_t max)
{
	uint32_t start, end;

	if (filtername.IsEmpty())
	{
		return 0;
	}
	filtername.Insert(0, "filter/");
	filtername << '/';

	if (!FindPrefixRange(filtername, lumps, lumpsize, max, start, end))
	{
		return 0;
	}
	uint32_t len = end - start;

	// Name the lumps anew as if the filter folder were not there.
	for (uint32_t i = start; i < end; i++)
	{
		FResourceLump *lump = LumpAt(lumps, lumpsize, i);
		assert(lump->FullName.CompareNoCase(filtername, (int)filtername.Len()) == 0);
		lump->LumpNameSetup(lump->FullName.Mid(filtername.Len()));
	}

	// Move the run to the very end of the lumps, closing the gap it leaves.
	if (end < NumLumps)
	{
		uint8_t *base = (uint8_t *)lumps;
		std::unique_ptr<uint8_t[]> run(new uint8_t[size_t(len) * lumpsize]);
		memcpy(run.get(), base + size_t(start) * lumpsize, size_t(len) * lumpsize);
		memmove(base + size_t(start) * lumpsize, base + size_t(end) * lumpsize, size_t(NumLumps - end) * lumpsize);
		assert(NumLumps - len >= start);
		memcpy(base + size_t(NumLumps - len) * lumpsize, run.get(), size_t(len) * lumpsize);
	}
	return len;
}

void FResourceFile::JunkLeftoverFilters(void *lumps, size_t lumpsize, uint32_t max)
{
	uint32_t start, end;
	if (FindPrefixRange("filter/", lumps, lumpsize, max, start, end))
	{
		for (uint32_t i = start; i < end; i++)
		{
			FResourceLump *lump = LumpAt(lumps, lumpsize, i);
			lump->FullName = "";
			lump->Name[0] = '\0';
			lump->Namespace = ns_hidden;
		}
	}
}

bool FResourceFile::FindPrefixRange(FString filter, void *lumps, size_t lumpsize, uint32_t max, uint32_t &start, uint32_t &end)
{
	const char *prefix = filter.GetChars();
	size_t len = filter.Len();
	auto cmp = [&](uint32_t i)
	{
		return strncasecmp(LumpAt(lumps, lumpsize, i)->FullName.GetChars(), prefix, len);
	};

	// The lumps are sorted, so the matches form one run: find its first and its last member.
	uint32_t lo = 0, hi = max;
	while (lo < hi)
	{
		uint32_t mid = lo + (hi - lo) / 2;
		if (cmp(mid) < 0) lo = mid + 1;
		else hi = mid;
	}
	start = lo;
	hi = max;
	while (lo < hi)
	{
		uint32_t mid = lo + (hi - lo) / 2;
		if (cmp(mid) <= 0) lo = mid + 1;
		else hi = mid;
	}
	end = lo;
	return start < end;
}

//==========================================================================
//
// FUncompressedLump and FUncompressedFile
//
//==========================================================================

FileReader *FUncompressedLump::GetReader()
{
	if (Flags & LUMPF_SHORT)
	{
		return nullptr;		// the file would run out: read through the zero-filled cache
	}
	Owner->Reader->Seek(Position, SEEK_SET);
	return Owner->Reader;
}

int FUncompressedLump::FillCache()
{
	const char *buffer = Owner->Reader->GetBuffer();

	if (buffer != nullptr && !(Flags & LUMPF_SHORT))
	{
		// The whole file is in memory: point into it.
		Cache = const_cast<char *>(buffer) + Position;
		RefCount = -1;
		return 1;
	}

	Cache = new char[LumpSize];
	Owner->Reader->Seek(Position, SEEK_SET);
	long got = Owner->Reader->Read(Cache, LumpSize);
	RefCount = 1;
	if (got < LumpSize)
	{
		// The file ends inside the lump (LUMPF_SHORT), or shrank since it was opened.
		memset(Cache + (got > 0 ? got : 0), 0, LumpSize - (got > 0 ? got : 0));
		return 0;
	}
	return 1;
}

FUncompressedFile::FUncompressedFile(const char *filename, FileReader *r)
	: FResourceFile(filename, r), Lumps(nullptr)
{
}

FUncompressedFile::~FUncompressedFile()
{
	delete[] Lumps;
}

bool FResourceFile::FitLumpBounds(long &pos, long &size, const char *name, bool quiet, long expand)
{
	long length = Reader->GetLength();
	if (pos >= 0 && size >= 0 && pos <= length && size <= (length - pos) * expand &&
		size <= INT32_MAX)
	{
		return true;
	}
	if (!quiet)
	{
		Printf("\n" TEXTCOLOR_ESCAPE "G%s: '%s' lies outside the file; its missing bytes read as zeros\n",
			Filename, name);
	}
	if (pos < 0 || pos > length) pos = length;
	if (size < 0) size = 0;
	if (size > length * expand)
	{
		size = (length - pos) * expand;
	}
	if (size > INT32_MAX) size = INT32_MAX;
	return false;
}

//==========================================================================
//
// FExternalLump
//
//==========================================================================

FExternalLump::FExternalLump(const char *_filename, int filesize)
	: filename(copystring(_filename))
{
	if (filesize == -1)
	{
		FileReader f;
		long len = 0;
		if (f.Open(filename))
		{
			f.Seek(0, SEEK_END);
			len = f.Tell();
		}
		LumpSize = (len > 0 && len <= INT32_MAX) ? int(len) : 0;
	}
	else
	{
		LumpSize = filesize;
	}
}

FExternalLump::~FExternalLump()
{
	delete[] filename;
}

int FExternalLump::FillCache()
{
	Cache = new char[LumpSize];
	RefCount = 1;

	FileReader f;
	long got = 0;
	if (f.Open(filename))
	{
		got = f.Read(Cache, LumpSize);
		if (got < 0) got = 0;
	}
	// A missing or shortened file reads as zeros.
	memset(Cache + got, 0, LumpSize - got);
	return got == LumpSize ? 1 : 0;
}

// The lump directory: loading files into one list of lumps, the two hash indexes over it, and the
// readers that lumps are read through. The fix-ups of known game data are in w_fixups.cpp.

#include <assert.h>
#include <errno.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <zlib.h>

#include "w_wad.h"
#include "printing.h"
#include "c_dispatch.h"
#include "gamedataoptions.h"
#include "errorexits.h"
#include "md5.h"

// Ends a hash chain.
static const uint32_t NULL_INDEX = 0xffffffff;

// Lump numbers are ints; a directory never grows past what they can count.
static const uint32_t MAX_LUMPS = 0x7ffffff0;

// The one lump directory, which ConstructStringFromLump and the console commands use directly.
// InitMultipleFiles fills LumpInfo and Files through AddFile, adjusts short names and then builds
// the two hash indexes, so lookups by name work only after it has run. A lookup turns a name into
// a lump number, and OpenLumpNum or one of the Reopen methods turns that number into an FWadLump.
// The reader takes its bytes from the container's own stream where it can, and otherwise from the
// lump's cached data.
FWadCollection Wads;

//==========================================================================
//
// Short names
//
//==========================================================================

uint32_t LumpNameHash(const char *s)
{
	// The length stops at 8 because an 8-character name fills its buffer with no terminator.
	// Padding is left out of the hash, so "MAP01" gives the same value from a padded buffer and
	// from a plain string.
	unsigned len = 0;
	while (len < 8 && s[len] != 0) len++;
	return (uint32_t)crc32(0, (const Bytef *)s, len);
}

// A short name as the directory stores it: upper case, zero-padded to 8 bytes. Names longer than
// 8 characters are cut, except paths, which no short name can equal.
static bool MakeShortName(char out[8], const char *name)
{
	if (name == nullptr) return false;
	// Looking at 9 characters is enough to tell that a name is too long. "LONGTEXTURE" goes on to
	// be cut to "LONGTEXT", while "sounds/x.ogg" is refused, since its first 8 characters could
	// match an unrelated lump.
	if (strnlen(name, 9) > 8 && strpbrk(name, "/.") != nullptr) return false;
	uppercopy(out, name);
	return true;
}

//==========================================================================
//
// FWadCollection: building
//
//==========================================================================

FWadCollection::FWadCollection()
	: FirstLumpIndex(nullptr), NextLumpIndex(nullptr),
	  FirstLumpIndex_FullName(nullptr), NextLumpIndex_FullName(nullptr),
	  NumLumps(0)
{
}

FWadCollection::~FWadCollection()
{
	DeleteAll();
}

// Starts from an empty directory, so lump numbers, file numbers and lump pointers obtained earlier
// are no longer valid afterwards. The order of filenames is the order of priority: later files win
// in the hash lookups.
void FWadCollection::InitMultipleFiles(TArray<FString> &filenames)
{
	DeleteAll();

	for (unsigned i = 0; i < filenames.Size(); ++i)
	{
		AddFile(filenames[i]);
	}

	// NumLumps must be set before the fix-ups, which loop up to it, and it must not be 0, because
	// the hash code takes remainders by it.
	NumLumps = LumpInfo.Size();
	if (NumLumps == 0)
	{
		I_FatalError("W_InitMultipleFiles: no files found");
	}

	// The fix-ups change short names, so they must run before the names are indexed.
	RenameExpansionMaps();
	RenameSprites();
	FixMacSorvu();

	// Each index has as many buckets as there are lumps, and one link per lump. They are sized
	// here once, so NumLumps must not change while they exist.
	FirstLumpIndex = new uint32_t[NumLumps];
	NextLumpIndex = new uint32_t[NumLumps];
	FirstLumpIndex_FullName = new uint32_t[NumLumps];
	NextLumpIndex_FullName = new uint32_t[NumLumps];
	InitHashChains();

	LumpInfo.ShrinkToFit();
	Files.ShrinkToFit();
}

static void PrintSystemError(int err)
{
	Printf("\034G  %s\n", strerror(err));
}

// Adds one container and, by calling itself, the WADs embedded in it. Without a reader the name is
// looked up on disk and may be a folder; with one, the name serves as a label and the reader is
// used as given. A file that fails to load is reported or skipped without stopping the others, and
// takes no file number.
void FWadCollection::AddFile(const char *filename, FileReader *reader)
{
	bool isdir = false;

	if (reader == nullptr)
	{
		struct stat info;
		if (stat(filename, &info) != 0)
		{
			// The error code is saved first, because Printf may itself change errno.
			int err = errno;
			Printf("\034GCould not stat %s\n", filename);
			PrintSystemError(err);
			return;
		}
		isdir = S_ISDIR(info.st_mode);
		if (!isdir)
		{
			reader = new FileReader;
			if (!reader->Open(filename))
			{
				int err = errno;
				delete reader;
				Printf("\034GCould not open %s\n", filename);
				PrintSystemError(err);
				return;
			}
		}
	}

	Printf(" adding %s", filename);

	FResourceFile *resfile = isdir
		? FResourceFile::OpenDirectory(filename, false)
		: FResourceFile::OpenResourceFile(filename, reader, false);
	if (resfile == nullptr)
	{
		// The reader was not taken over.
		delete reader;
		return;
	}

	// The sum is made in 64 bits so that it cannot wrap around and pass the test. Checking before
	// the first push means a refused file leaves no lumps behind.
	if (uint64_t(LumpInfo.Size()) + resfile->LumpCount() > MAX_LUMPS)
	{
		Printf("\034G%s: too many lumps, file skipped\n", filename);
		delete resfile;
		return;
	}

	uint32_t lumpstart = LumpInfo.Size();
	// This number is the index the file gets from Files.Push below, so nothing may be pushed to
	// Files in between. That is why embedded WADs wait until the container is in the list.
	int wadnum = (int)Files.Size();

	resfile->SetFirstLump(lumpstart);
	for (uint32_t i = 0; i < resfile->LumpCount(); i++)
	{
		LumpRecord rec = { wadnum, resfile->GetLump(i) };
		// Lookups compare the short name as a string of at most 8 characters.
		assert(rec.lump->Name[8] == 0);
		LumpInfo.Push(rec);
	}
	assert(LumpInfo.Size() <= MAX_LUMPS);

	FGameDataOptions options = GetGameDataOptions();
	if (wadnum == IWAD_FILENUM && options.GameType == GAME_Kestel && options.Shareware)
	{
		resfile->FindKestelTeaserVoices();
	}
	Files.Push(resfile);

	// Embedded WADs follow their container at once, before any later file.
	for (uint32_t i = 0; i < resfile->LumpCount(); i++)
	{
		FResourceLump *lump = resfile->GetLump(i);
		if (lump->Flags & LUMPF_EMBEDDED)
		{
			// The joined name, such as "data.zip:inner.wad", is no path on disk. Passing a reader
			// along makes the nested call skip the disk lookup.
			FString path;
			path.Format("%s:%s", filename, lump->FullName.GetChars());
			AddFile(path, lump->NewReader());
		}
	}

	// This comes after the nested calls, so the lines of embedded WADs are written before those of
	// their container.
	if (options.HashFile != nullptr)
	{
		HashFile(options.HashFile, filename, resfile, resfile->GetReader(), isdir);
	}
}

// Writes the -hashfiles lines of one container: the whole file, then each lump.
void FWadCollection::HashFile(FILE *hashfile, const char *filename, FResourceFile *resfile, FileReader *reader, bool isdir)
{
	uint8_t cksum[16];
	char cksumout[33];

	auto hexdigest = [&]()
	{
		for (int j = 0; j < 16; ++j)
		{
			snprintf(cksumout + j * 2, 3, "%02X", cksum[j]);
		}
	};

	// The reader may stand anywhere after the container was parsed, hence the seek to 0 before the
	// whole file is summed.
	if (reader != nullptr && !isdir)
	{
		MD5Context md5;
		reader->Seek(0, SEEK_SET);
		md5.Update(*reader, (unsigned)reader->GetLength());
		md5.Final(cksum);
		hexdigest();
		fprintf(hashfile, "file: %s, hash: %s, size: %ld\n", filename, cksumout, reader->GetLength());
	}
	else
	{
		fprintf(hashfile, "file: %s, Directory structure\n", filename);
	}

	for (uint32_t i = 0; i < resfile->LumpCount(); i++)
	{
		FResourceLump *lump = resfile->GetLump(i);
		// An embedded WAD was already handed to AddFile, which writes its lines as a file of its
		// own.
		if (lump->Flags & LUMPF_EMBEDDED) continue;

		MD5Context md5;
		FileReader *lumpreader = lump->NewReader();
		if (lumpreader != nullptr)
		{
			md5.Update(*lumpreader, (unsigned)lump->LumpSize);
			delete lumpreader;
		}
		md5.Final(cksum);
		hexdigest();
		fprintf(hashfile, "file: %s, lump: %s, hash: %s, size: %d\n", filename,
			lump->FullName.IsNotEmpty() ? lump->FullName.GetChars() : lump->Name,
			cksumout, lump->LumpSize);
	}
}

// Appends a lump that belongs to no container, marked by file number -1, and returns its number.
// NumLumps is not raised, so name searches and the queries bounded by NumLumps leave it out, while
// OpenLumpNum and the Reopen methods accept it because they test against LumpInfo.Size().
// DeleteAll frees it.
int FWadCollection::AddExternalFile(const char *filename)
{
	FResourceLump *lump = new FExternalLump(filename);
	LumpRecord rec = { -1, lump };
	return (int)LumpInfo.Push(rec);
}

void FWadCollection::FreeHashChains()
{
	delete[] FirstLumpIndex;
	delete[] NextLumpIndex;
	delete[] FirstLumpIndex_FullName;
	delete[] NextLumpIndex_FullName;
	FirstLumpIndex = NextLumpIndex = nullptr;
	FirstLumpIndex_FullName = NextLumpIndex_FullName = nullptr;
}

// The lumps without a file are deleted while LumpInfo still lists them. The others are left to
// their resource files, so deleting them here too would free them twice.
void FWadCollection::DeleteAll()
{
	FreeHashChains();

	// Lumps without a file belong to nobody else.
	for (unsigned i = 0; i < LumpInfo.Size(); ++i)
	{
		if (LumpInfo[i].wadnum < 0) delete LumpInfo[i].lump;
	}
	LumpInfo.Clear();
	NumLumps = 0;

	// Going backwards removes an embedded WAD before its container, which has the lower number and
	// supplied its reader.
	for (int i = (int)Files.Size() - 1; i >= 0; --i)
	{
		delete Files[i];
	}
	Files.Clear();
}

// Later lumps go to the head of their chain, so every walk meets the last-loaded lump first.
void FWadCollection::InitHashChains()
{
	char name[8];

	// Filling with 0xff bytes sets each element to 0xffffffff, which is NULL_INDEX, so all chains
	// start out empty.
	memset(FirstLumpIndex, 0xff, NumLumps * sizeof(uint32_t));
	memset(NextLumpIndex, 0xff, NumLumps * sizeof(uint32_t));
	memset(FirstLumpIndex_FullName, 0xff, NumLumps * sizeof(uint32_t));
	memset(NextLumpIndex_FullName, 0xff, NumLumps * sizeof(uint32_t));

	for (uint32_t i = 0; i < NumLumps; i++)
	{
		FResourceLump *lump = LumpInfo[i].lump;
		uppercopy(name, lump->Name);
		uint32_t j = LumpNameHash(name) % NumLumps;
		// With lumps 5 and 40 of the same name, the bucket first holds 5; then 40 links to 5 and
		// takes the bucket. A lookup therefore meets 40 first and reaches 5 only if 40 is
		// rejected.
		NextLumpIndex[i] = FirstLumpIndex[j];
		FirstLumpIndex[j] = i;

		if (lump->FullName.IsNotEmpty())
		{
			j = MakeKey(lump->FullName) % NumLumps;
			NextLumpIndex_FullName[i] = FirstLumpIndex_FullName[j];
			FirstLumpIndex_FullName[j] = i;
		}
	}
}

//==========================================================================
//
// FWadCollection: lookups
//
// Before the directory is indexed (and after DeleteAll) there are no chains: every lookup finds
// nothing.
//
//==========================================================================

int FWadCollection::CheckNumForName(const char *name, int space)
{
	char uname[8];
	if (NumLumps == 0 || FirstLumpIndex == nullptr || !MakeShortName(uname, name)) return -1;

	uint32_t i = FirstLumpIndex[LumpNameHash(uname) % NumLumps];
	while (i != NULL_INDEX)
	{
		FResourceLump *lump = LumpInfo[i].lump;
		if (memcmp(lump->Name, uname, 8) == 0)
		{
			// Both tests accept the first lump met, so the later-loaded one wins whichever test it
			// passes: a plain WAD lump 40 is found before a lump 5 that has the exact namespace.
			if (lump->Namespace == space) break;
			// A plain WAD lump may stand in for a lump of the path-only namespaces.
			if (space > ns_specialzipdirectory && lump->Namespace == ns_global && !(lump->Flags & LUMPF_ZIPFILE)) break;
		}
		i = NextLumpIndex[i];
	}
	return i != NULL_INDEX ? (int)i : -1;
}

// Restricts the search to one file, or without exact to that file and those loaded before it. With
// wadnum 2, a lump from file 3 is passed over and one from file 1 may be found. Unlike the general
// lookup, it does not let a global lump stand in for another namespace. A negative wadnum means no
// restriction.
int FWadCollection::CheckNumForName(const char *name, int space, int wadnum, bool exact)
{
	if (wadnum < 0) return CheckNumForName(name, space);

	char uname[8];
	if (NumLumps == 0 || FirstLumpIndex == nullptr || !MakeShortName(uname, name)) return -1;

	uint32_t i = FirstLumpIndex[LumpNameHash(uname) % NumLumps];
	while (i != NULL_INDEX)
	{
		const LumpRecord &rec = LumpInfo[i];
		if (memcmp(rec.lump->Name, uname, 8) == 0 && rec.lump->Namespace == space &&
			(exact ? rec.wadnum == wadnum : rec.wadnum <= wadnum))
		{
			return (int)i;
		}
		i = NextLumpIndex[i];
	}
	return -1;
}

int FWadCollection::GetNumForName(const char *name, int space)
{
	int i = CheckNumForName(name, space);
	if (i == -1)
	{
		I_Error("W_GetNumForName: %s not found!", name);
	}
	return i;
}

int FWadCollection::CheckNumForFullName(const char *name, bool trynormal, int namespc)
{
	if (name == nullptr) return -1;

	if (NumLumps != 0 && FirstLumpIndex_FullName != nullptr)
	{
		uint32_t i = FirstLumpIndex_FullName[MakeKey(name) % NumLumps];
		while (i != NULL_INDEX)
		{
			if (strcasecmp(name, LumpInfo[i].lump->FullName) == 0)
			{
				return (int)i;
			}
			i = NextLumpIndex_FullName[i];
		}
	}

	// Names over 8 characters are not tried as short names here, because CheckNumForName would cut
	// them and could return a different lump.
	if (trynormal && strlen(name) <= 8 && strpbrk(name, "./") == nullptr)
	{
		return CheckNumForName(name, namespc);
	}
	return -1;
}

// Accepts a match from exactly this file, with no fallback to earlier files or to short names. A
// negative wadnum searches all files by full name.
int FWadCollection::CheckNumForFullName(const char *name, int wadnum)
{
	if (wadnum < 0) return CheckNumForFullName(name, false, ns_global);
	if (name == nullptr || NumLumps == 0 || FirstLumpIndex_FullName == nullptr) return -1;

	uint32_t i = FirstLumpIndex_FullName[MakeKey(name) % NumLumps];
	while (i != NULL_INDEX)
	{
		if (LumpInfo[i].wadnum == wadnum && strcasecmp(name, LumpInfo[i].lump->FullName) == 0)
		{
			return (int)i;
		}
		i = NextLumpIndex_FullName[i];
	}
	return -1;
}

int FWadCollection::GetNumForFullName(const char *name)
{
	int i = CheckNumForFullName(name, false, ns_global);
	if (i == -1)
	{
		I_Error("GetNumForFullName: %s not found!", name);
	}
	return i;
}

// Walks the lumps in load order, the opposite of the hash lookups, so that a caller can visit all
// lumps of one name from oldest to newest. Start with *lastlump at 0 and call until -1 comes back.
// A hit at lump 12 sets *lastlump to 13, where the next call resumes; a miss sets it to NumLumps,
// so a further call also finds nothing.
int FWadCollection::FindLump(const char *name, int *lastlump, bool anyns)
{
	assert(lastlump != nullptr && *lastlump >= 0);
	if (*lastlump < 0) *lastlump = 0;

	char name8[8];
	uppercopy(name8, name);

	for (uint32_t i = (uint32_t)*lastlump; i < NumLumps; i++)
	{
		FResourceLump *lump = LumpInfo[i].lump;
		if (memcmp(lump->Name, name8, 8) == 0 && (anyns || lump->Namespace == ns_global))
		{
			*lastlump = (int)i + 1;
			return (int)i;
		}
	}
	*lastlump = (int)NumLumps;
	return -1;
}

// Works like FindLump for several names in a single pass, so hits come in lump order and not in
// the order of names. The names array must end with a null pointer. *nameindex is written only on
// a hit.
int FWadCollection::FindLumpMulti(const char **names, int *lastlump, bool anyns, int *nameindex)
{
	assert(lastlump != nullptr && *lastlump >= 0);
	if (*lastlump < 0) *lastlump = 0;

	for (uint32_t i = (uint32_t)*lastlump; i < NumLumps; i++)
	{
		FResourceLump *lump = LumpInfo[i].lump;
		if (!anyns && lump->Namespace != ns_global) continue;

		for (const char **name = names; *name != nullptr; name++)
		{
			if (strncasecmp(*name, lump->Name, 8) == 0)
			{
				*lastlump = (int)i + 1;
				if (nameindex != nullptr) *nameindex = int(name - names);
				return (int)i;
			}
		}
	}
	*lastlump = (int)NumLumps;
	return -1;
}

// A name with a '/' is compared with the whole file name, one without only with the part after the
// last slash. If several files match, the one loaded first is returned.
int FWadCollection::CheckIfWadLoaded(const char *name)
{
	if (name == nullptr) return -1;
	bool fullpath = strchr(name, '/') != nullptr;
	for (unsigned i = 0; i < Files.Size(); ++i)
	{
		const char *fname = fullpath ? GetWadFullName(i) : GetWadName(i);
		if (fname != nullptr && strcasecmp(fname, name) == 0)
		{
			return (int)i;
		}
	}
	return -1;
}

//==========================================================================
//
// FWadCollection: per-file and per-lump queries
//
//==========================================================================

const char *FWadCollection::GetWadName(int wadnum) const
{
	const char *name = GetWadFullName(wadnum);
	if (name == nullptr) return nullptr;
	const char *slash = strrchr(name, '/');
	return slash != nullptr ? slash + 1 : name;
}

const char *FWadCollection::GetWadFullName(int wadnum) const
{
	if ((unsigned)wadnum >= Files.Size()) return nullptr;
	return Files[wadnum]->GetFileName();
}

int FWadCollection::GetFirstLump(int wadnum) const
{
	if ((unsigned)wadnum >= Files.Size()) return 0;
	return (int)Files[wadnum]->GetFirstLump();
}

// The result is inclusive: first lump 100 and 20 lumps give 119. A file without lumps gives one
// less than its first lump, so a loop from first to last runs zero times.
int FWadCollection::GetLastLump(int wadnum) const
{
	if ((unsigned)wadnum >= Files.Size()) return 0;
	return (int)(Files[wadnum]->GetFirstLump() + Files[wadnum]->LumpCount()) - 1;
}

FileReader *FWadCollection::GetFileReader(int wadnum)
{
	if ((unsigned)wadnum >= Files.Size()) return nullptr;
	return Files[wadnum]->GetReader();
}

int FWadCollection::LumpLength(int lump) const
{
	// The cast turns a negative number into a very large one, so a single comparison also catches
	// the -1 of a failed lookup.
	if ((unsigned)lump >= NumLumps)
	{
		I_Error("W_LumpLength: %i >= NumLumps", lump);
	}
	return LumpInfo[lump].lump->LumpSize;
}

int FWadCollection::GetLumpOffset(int lump)
{
	if ((unsigned)lump >= NumLumps)
	{
		I_Error("GetLumpOffset: %i >= NumLumps", lump);
	}
	return LumpInfo[lump].lump->GetFileOffset();
}

int FWadCollection::GetLumpFlags(int lump)
{
	if ((unsigned)lump >= NumLumps) return 0;
	return LumpInfo[lump].lump->Flags;
}

int FWadCollection::GetLumpNamespace(int lump) const
{
	if ((unsigned)lump >= NumLumps) return 0;
	return LumpInfo[lump].lump->Namespace;
}

int FWadCollection::GetLumpIndexNum(int lump) const
{
	if ((unsigned)lump >= NumLumps) return 0;
	return LumpInfo[lump].lump->GetIndexNum();
}

int FWadCollection::GetLumpFile(int lump) const
{
	if ((unsigned)lump >= NumLumps) return -1;
	return LumpInfo[lump].wadnum;
}

bool FWadCollection::CheckLumpName(int lump, const char *name)
{
	if ((unsigned)lump >= NumLumps || name == nullptr) return false;
	return strncasecmp(LumpInfo[lump].lump->Name, name, 8) == 0;
}

// The buffer must have room for 8 bytes. A name of 8 characters fills it without a terminator, so
// it must not be treated as an ordinary string.
void FWadCollection::GetLumpName(char *to, int lump) const
{
	if ((unsigned)lump >= NumLumps)
	{
		*to = 0;
	}
	else
	{
		uppercopy(to, LumpInfo[lump].lump->Name);
	}
}

void FWadCollection::GetLumpName(FString &to, int lump) const
{
	if ((unsigned)lump >= NumLumps)
	{
		to = FString();
	}
	else
	{
		char name[9];
		uppercopy(name, LumpInfo[lump].lump->Name);
		// The ninth byte ends the string for names that use all 8 characters.
		name[8] = 0;
		to = name;
	}
}

// Falls back to the short name, which AddFile asserts is terminated. The pointer leads into the
// lump and is valid only as long as the lump is.
const char *FWadCollection::GetLumpFullName(int lump) const
{
	if ((unsigned)lump >= NumLumps) return nullptr;
	FResourceLump *l = LumpInfo[lump].lump;
	return l->FullName.IsNotEmpty() ? l->FullName.GetChars() : l->Name;
}

FString FWadCollection::GetLumpFullPath(int lump) const
{
	FString path;
	if ((unsigned)lump < NumLumps)
	{
		path = GetWadName(LumpInfo[lump].wadnum);
		path += ':';
		path += GetLumpFullName(lump);
	}
	return path;
}

void FWadCollection::SetLinkedTexture(int lump, FTexture *tex)
{
	if ((unsigned)lump < NumLumps)
	{
		LumpInfo[lump].lump->LinkedTexture = tex;
	}
}

FTexture *FWadCollection::GetLinkedTexture(int lump)
{
	if ((unsigned)lump >= NumLumps) return nullptr;
	return LumpInfo[lump].lump->LinkedTexture;
}

bool FWadCollection::IsEncryptedFile(int lump) const
{
	if ((unsigned)lump >= NumLumps) return false;
	return !!(LumpInfo[lump].lump->Flags & LUMPF_BLOODCRYPT);
}

bool FWadCollection::IsUncompressedFile(int lump) const
{
	if ((unsigned)lump >= NumLumps)
	{
		I_Error("IsUncompressedFile: %u >= NumLumps", lump);
	}
	FileReader *f = LumpInfo[lump].lump->GetReader();
	return f != nullptr && f->GetFile() != nullptr;
}

//==========================================================================
//
// FWadCollection: reading
//
//==========================================================================

FWadLump FWadCollection::OpenLumpNum(int lump)
{
	// The limit is LumpInfo.Size() and not NumLumps, so lumps from AddExternalFile can be opened
	// as well.
	if ((unsigned)lump >= LumpInfo.Size())
	{
		I_Error("W_OpenLumpNum: %u >= NumLumps", lump);
	}
	return FWadLump(LumpInfo[lump].lump);
}

// Forces the cached route, so the reader does not depend on the position of the container's stream
// and can stay open while other lumps are read. The caller must delete it.
FWadLump *FWadCollection::ReopenLumpNum(int lump)
{
	if ((unsigned)lump >= LumpInfo.Size())
	{
		I_Error("W_ReopenLumpNum: %u >= NumLumps", lump);
	}
	return new FWadLump(LumpInfo[lump].lump, true);
}

// Gives the reader a file handle of its own where possible, and caches the lump otherwise. A bad
// lump number yields null here, not an error. The caller must delete the result.
FWadLump *FWadCollection::ReopenLumpNumNewFile(int lump)
{
	if ((unsigned)lump >= LumpInfo.Size()) return nullptr;
	return new FWadLump(lump, LumpInfo[lump].lump);
}

// dest must have room for the lump's full length. The lump is opened and closed again within the
// call.
void FWadCollection::ReadLump(int lump, void *dest)
{
	FWadLump lumpr = OpenLumpNum(lump);
	long size = lumpr.GetLength();
	long numread = lumpr.Read(dest, size);
	if (numread != size)
	{
		I_Error("W_ReadLump: only read %ld of %ld on lump %i\n", numread, size, lump);
	}
}

FMemLump FWadCollection::ReadLump(int lump)
{
	// The text needs a named variable because the FMemLump constructor takes a non-const
	// reference, which a temporary cannot bind to.
	FString block = ConstructStringFromLump(ELumpNum(lump));
	return FMemLump(block);
}

FString ConstructStringFromLump(ELumpNum lumpnum)
{
	FWadLump lumpr = Wads.OpenLumpNum((int)lumpnum);
	long size = lumpr.GetLength();
	FString str;
	// The extra byte holds the terminator written below, which lets text lumps be parsed as C
	// strings.
	char *buf = str.LockNewBuffer(size + 1);
	long numread = lumpr.Read(buf, size);
	buf[size] = 0;
	str.UnlockBuffer();
	if (numread != size)
	{
		I_Error("ConstructStringFromLump: Only read %ld of %ld bytes on lump %i (%s)\n",
			numread, size, (int)lumpnum, Wads.GetLumpFullName((int)lumpnum));
	}
	return str;
}

//==========================================================================
//
// FWadLump
//
//==========================================================================

FWadLump::FWadLump()
	: FileReader(), Lump(nullptr), Cache(nullptr)
{
}

// Chooses between two modes that the other methods tell apart by Lump. With Lump null, the reader
// shares the container's stream and FileReader does the work. With Lump set, it reads from the
// cached bytes. Sharing avoids copying the lump, but readers on the same container then share one
// stream position.
FWadLump::FWadLump(FResourceLump *lump, bool alwayscache)
	: FileReader(), Lump(nullptr), Cache(nullptr)
{
	FileReader *f = alwayscache ? nullptr : lump->GetReader();
	if (f != nullptr && f->GetFile() != nullptr)
	{
		// The container's reader now stands at the lump's first byte; take the absolute offset
		// from its stream, since the container may itself be a range of a larger file.
		long pos = ftell(f->GetFile());
		if (pos >= 0)
		{
			File = f->GetFile();
			Length = lump->LumpSize;
			// In this mode FilePos is an absolute offset in the stream, while in cached mode it
			// counts from 0 at the start of the lump. The stream belongs to the container, so it
			// must not be closed here.
			StartPos = FilePos = pos;
			CloseOnDestruct = false;
			return;
		}
	}
	Lump = lump;
	Cache = (const char *)lump->CacheLump();
	// If caching failed, the length is 0 and Lump stays set, so Read returns 0 bytes and does not
	// fall through to a file that was not opened.
	Length = Cache != nullptr ? lump->LumpSize : 0;
}

FWadLump::FWadLump(int lumpnum, FResourceLump *lump)
	: FileReader(), Lump(nullptr), Cache(nullptr)
{
	(void)lumpnum;
	FileReader *f = lump->GetReader();
	const char *filename = lump->Owner != nullptr ? lump->Owner->GetFileName() : nullptr;
	if (f != nullptr && f->GetFile() != nullptr && filename != nullptr)
	{
		// A separate handle has its own position, so reading here does not disturb the container's
		// stream. If the file cannot be opened or positioned, the cached route below takes over.
		FILE *fp = fopen(filename, "rb");
		if (fp != nullptr)
		{
			long pos = lump->GetFileOffset();
			if (pos >= 0 && fseek(fp, pos, SEEK_SET) == 0)
			{
				File = fp;
				Length = lump->LumpSize;
				StartPos = FilePos = pos;
				CloseOnDestruct = true;
				return;
			}
			fclose(fp);
		}
	}
	Lump = lump;
	Cache = (const char *)lump->CacheLump();
	Length = Cache != nullptr ? lump->LumpSize : 0;
}

FWadLump::FWadLump(const FWadLump &copy)
	: FileReader(), Lump(nullptr), Cache(nullptr)
{
	*this = copy;
}

FWadLump &FWadLump::operator=(const FWadLump &copy)
{
	// Without this test, assigning a reader to itself would release its cache and then copy the
	// null pointers left behind.
	if (this == &copy) return *this;
	ReleaseLump();
	if (CloseOnDestruct && File != nullptr) fclose(File);

	File = copy.File;
	Length = copy.Length;
	StartPos = copy.StartPos;
	FilePos = copy.FilePos;
	// The copy uses the same stream but does not own it, which prevents a double close. If the
	// source does own its stream, the copy must not be used after the source is gone.
	CloseOnDestruct = false;
	Lump = copy.Lump;
	Cache = copy.Cache;
	if (Lump != nullptr && Cache != nullptr)
	{
		// Takes a second hold on the cache, since both readers will call ReleaseCache once. The
		// source still holds the data, so the copied pointer is valid.
		Lump->CacheLump();
	}
	return *this;
}

FWadLump::~FWadLump()
{
	ReleaseLump();
}

// Gives back the hold taken by CacheLump, and only if caching succeeded. Clearing both pointers
// makes a second call do nothing, so one hold is not released twice.
void FWadLump::ReleaseLump()
{
	if (Lump != nullptr && Cache != nullptr)
	{
		Lump->ReleaseCache();
	}
	Lump = nullptr;
	Cache = nullptr;
}

long FWadLump::Read(void *buffer, long len)
{
	if (Lump == nullptr)
	{
		return FileReader::Read(buffer, len);
	}
	if (len <= 0 || Cache == nullptr || FilePos >= Length) return 0;
	// With length 100 and position 90, a request for 20 bytes is cut to 10. Subtracting avoids the
	// overflow that adding a huge len to the position could cause.
	if (len > Length - FilePos) len = Length - FilePos;
	memcpy(buffer, Cache + FilePos, len);
	FilePos += len;
	return len;
}

long FWadLump::Seek(long offset, int origin)
{
	if (Lump == nullptr)
	{
		return FileReader::Seek(offset, origin);
	}
	if (origin == SEEK_CUR) offset += FilePos;
	else if (origin == SEEK_END) offset += Length;
	// The target is kept within 0 and Length: at position 90 of 100, moving 20 forward gives 110
	// and ends at 100. Read relies on the position not being negative.
	FilePos = offset < 0 ? 0 : offset > Length ? Length : offset;
	return 0;
}

char *FWadLump::Gets(char *strbuf, int len)
{
	if (Lump == nullptr)
	{
		return FileReader::Gets(strbuf, len);
	}
	if (Cache == nullptr) return nullptr;
	return GetsFromBuffer(Cache, strbuf, len);
}

//==========================================================================
//
// FMemLump
//
//==========================================================================

FMemLump::FMemLump()
{
}

FMemLump::FMemLump(const FMemLump &copy)
	: Block(copy.Block)
{
}

FMemLump &FMemLump::operator=(const FMemLump &copy)
{
	Block = copy.Block;
	return *this;
}

FMemLump::FMemLump(FString &source)
	: Block(source)
{
}

FMemLump::~FMemLump()
{
}

//==========================================================================
//
// Console commands
//
//==========================================================================

// Prints the lump number each short name finds in the global namespace.
CCMD(lumpnum)
{
	// Argument 0 is the command itself. A name that is not found prints -1.
	for (int i = 1; i < argv.argc(); ++i)
	{
		Printf("%s: %d\n", argv[i], Wads.CheckNumForName(argv[i]));
	}
}

// Prints the lump number each full path finds.
CCMD(lumpnumfull)
{
	for (int i = 1; i < argv.argc(); ++i)
	{
		// Short names are not tried, so a lump without a full name prints -1 here even if lumpnum
		// finds it.
		Printf("%s: %d\n", argv[i], Wads.CheckNumForFullName(argv[i], false, ns_global));
	}
}

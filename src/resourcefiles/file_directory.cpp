// A folder on disk loaded as an archive: every file below it becomes a lump named by its path
// relative to the folder. Each lump is read from its own file, through its cache.

#include <sys/types.h>
#include <sys/stat.h>
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <set>
#include <utility>

#include "resourcefile.h"
#include "printing.h"
#include "cmdlib.h"
#include "tarray.h"
#include "files.h"
#include "qstring.h"

namespace
{

struct FDirectoryLump : public FResourceLump
{
	FString mFullPath;		// the file on disk

	FileReader *NewReader() override
	{
		FileReader *fr = new FileReader;
		if (!fr->Open(mFullPath.GetChars()))
		{
			delete fr;
			return nullptr;
		}
		return fr;
	}

protected:
	int FillCache() override
	{
		Cache = new char[LumpSize];
		FileReader *reader = NewReader();
		if (reader == nullptr)
		{
			// The file has gone since the folder was scanned.
			memset(Cache, 0, LumpSize);
			return 0;
		}
		long got = reader->Read(Cache, LumpSize);
		delete reader;
		if (got < 0) got = 0;
		if (got < LumpSize) memset(Cache + got, 0, LumpSize - got);
		RefCount = 1;
		return 1;
	}
};

class FDirectory : public FResourceFile
{
	TArray<FDirectoryLump> Lumps;

	int AddDirectory(const char *dirpath);
	void AddEntry(const char *fullpath, long size);

public:
	FDirectory(const char *dirname);
	bool Open(bool quiet) override;
	FResourceLump *GetLump(int no) override
	{
		return (no >= 0 && uint32_t(no) < NumLumps) ? &Lumps[no] : nullptr;
	}
};

// The container has no reader; its name always ends in "/".
static FString DirectoryName(const char *directory)
{
	FString dirname = directory;
	FixPathSeperator(dirname);
	if (dirname.IsEmpty() || dirname[dirname.Len() - 1] != '/')
	{
		dirname += '/';
	}
	return dirname;
}

FDirectory::FDirectory(const char *directory)
	: FResourceFile(DirectoryName(directory).GetChars(), nullptr)
{
}

// Lists the folder breadth-first. Names beginning with a dot are left out (hidden files, version
// control folders). Symbolic links are followed, so a modder may link shared folders in; no
// folder is listed twice, which ends the scan on links that lead back up.
int FDirectory::AddDirectory(const char *dirpath)
{
	TArray<FString> folders;
	std::set<std::pair<dev_t, ino_t>> seen;
	int count = 0;

	folders.Push(dirpath);
	for (unsigned int f = 0; f < folders.Size(); f++)
	{
		FString folder = folders[f];
		DIR *dir = opendir(folder.GetChars());
		if (dir == nullptr)
		{
			Printf("Could not read directory: %s\n", strerror(errno));
			Lumps.Clear();
			return 0;
		}
		struct stat dirinfo;
		if (fstat(dirfd(dir), &dirinfo) == 0 && !seen.insert(std::make_pair(dirinfo.st_dev, dirinfo.st_ino)).second)
		{
			closedir(dir);
			continue;
		}

		struct dirent *entry;
		while ((entry = readdir(dir)) != nullptr)
		{
			if (entry->d_name[0] == '.')
			{
				continue;
			}
			FString fullpath = folder + entry->d_name;
			struct stat info;
			if (lstat(fullpath.GetChars(), &info) != 0)
			{
				continue;
			}
			if (S_ISLNK(info.st_mode) && stat(fullpath.GetChars(), &info) != 0)
			{
				continue;		// a dangling link
			}
			if (S_ISDIR(info.st_mode))
			{
				folders.Push(fullpath + "/");
			}
			else if (S_ISREG(info.st_mode))
			{
				if (info.st_size > INT32_MAX)
				{
					Printf("%s is too large to be a lump\n", fullpath.GetChars());
					continue;
				}
				AddEntry(fullpath.GetChars(), long(info.st_size));
				count++;
			}
		}
		closedir(dir);
	}
	return count;
}

void FDirectory::AddEntry(const char *fullpath, long size)
{
	FDirectoryLump *lump = &Lumps[Lumps.Reserve(1)];

	lump->mFullPath = fullpath;
	// The name inside the archive is the path below the folder, case kept.
	lump->LumpNameSetup(fullpath + strlen(Filename));
	lump->LumpSize = int(size);
	lump->Owner = this;
	lump->Flags = 0;
	lump->CheckEmbedded();
}

bool FDirectory::Open(bool quiet)
{
	NumLumps = AddDirectory(Filename);
	if (!quiet) Printf(", %d lumps\n", int(NumLumps));
	PostProcessArchive(NumLumps > 0 ? &Lumps[0] : nullptr, sizeof(FDirectoryLump));
	return true;
}

}

FResourceFile *CheckDir(const char *filename, bool quiet)
{
	FResourceFile *rf = new FDirectory(filename);
	if (rf->Open(quiet)) return rf;
	delete rf;
	return nullptr;
}

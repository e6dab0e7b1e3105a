// Reading and writing whole files.

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <errno.h>

#include "m_misc.h"
#include "m_alloc.h"
#include "errorexits.h"

bool M_WriteFile(char const *name, void *source, int length)
{
	if (length < 0)
	{
		return false;
	}
	int handle = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
	if (handle == -1)
	{
		return false;
	}
	const char *p = static_cast<const char *>(source);
	size_t left = size_t(length);
	while (left > 0)
	{
		ssize_t count = write(handle, p, left);
		if (count < 0 && errno == EINTR)
		{
			continue;
		}
		if (count <= 0)
		{
			break;
		}
		p += count;
		left -= size_t(count);
	}
	close(handle);
	return left == 0;
}

// Opens the file and takes its size, or raises the read error.
static int OpenForReading(char const *name, size_t &length)
{
	int handle = open(name, O_RDONLY);
	if (handle == -1)
	{
		I_Error("Couldn't read file %s", name);
	}
	struct stat fileinfo;
	// A size past what an int holds cannot be returned to the caller.
	if (fstat(handle, &fileinfo) == -1 || !S_ISREG(fileinfo.st_mode) || fileinfo.st_size > 0x7fffffff)
	{
		close(handle);
		I_Error("Couldn't read file %s", name);
	}
	length = size_t(fileinfo.st_size);
	return handle;
}

// Reads exactly length bytes; false when fewer arrive.
static bool ReadAll(int handle, BYTE *buf, size_t length)
{
	while (length > 0)
	{
		ssize_t count = read(handle, buf, length);
		if (count < 0 && errno == EINTR)
		{
			continue;
		}
		if (count <= 0)
		{
			return false;
		}
		buf += count;
		length -= size_t(count);
	}
	return true;
}

int M_ReadFile(char const *name, BYTE **buffer)
{
	size_t length;
	int handle = OpenForReading(name, length);
	BYTE *buf = new BYTE[length];
	bool ok = ReadAll(handle, buf, length);
	close(handle);
	if (!ok)
	{
		delete[] buf;
		I_Error("Couldn't read file %s", name);
	}
	*buffer = buf;
	return int(length);
}

int M_ReadFileMalloc(char const *name, BYTE **buffer)
{
	size_t length;
	int handle = OpenForReading(name, length);
	BYTE *buf = (BYTE *)M_Malloc(length);
	bool ok = ReadAll(handle, buf, length);
	close(handle);
	if (!ok)
	{
		M_Free(buf);
		I_Error("Couldn't read file %s", name);
	}
	*buffer = buf;
	return int(length);
}

FReplacementFile::~FReplacementFile()
{
	if (File != nullptr)
	{
		Finish(false);
	}
}

bool FReplacementFile::Open(const char *path)
{
	Target = path;
	TempPath = "";
	struct stat info;
	bool existed = stat(path, &info) == 0;
	if (existed && !S_ISREG(info.st_mode))
	{
		File = fopen(path, "wb");
		return File != nullptr;
	}
	// Replace the file a symbolic link leads to, not the link.
	char resolved[PATH_MAX];
	struct stat link;
	if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode) && realpath(path, resolved) != nullptr)
	{
		Target = resolved;
	}
	TempPath = Target + ".tmp";
	File = fopen(TempPath.GetChars(), "wb");
	if (File != nullptr && existed)
	{
		// The new contents keep the old file's permissions.
		fchmod(fileno(File), info.st_mode & 07777);
	}
	return File != nullptr;
}

bool FReplacementFile::Finish(bool written)
{
	if (File == nullptr)
	{
		return false;
	}
	bool ok = fflush(File) == 0 && written;
	// The new contents reach the disk before they take the name: after a crash the name holds
	// either the old file or the whole new one.
	if (ok && !TempPath.IsEmpty() && fsync(fileno(File)) != 0)
	{
		ok = false;
	}
	int err = errno;
	if (fclose(File) != 0)
	{
		ok = false;
		err = errno;
	}
	File = nullptr;
	if (TempPath.IsEmpty())
	{
		errno = err;
		return ok;
	}
	if (ok && rename(TempPath.GetChars(), Target.GetChars()) != 0)
	{
		ok = false;
		err = errno;
	}
	if (!ok)
	{
		remove(TempPath.GetChars());
	}
	errno = err;
	return ok;
}

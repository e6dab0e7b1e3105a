// Whole-file reading for the second synthesizer. The configuration decides where its patches are
// looked for: a configuration that came from a lump takes its patches from lumps too.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <memory>

#include "wildmidi_lib.h"
#include "m_specialpaths.h"
#include "w_pathexpander.h"
#include "files.h"

PathExpander wmPathExpander;

unsigned char *_WM_BufferFile(const char *filename, unsigned long *size, bool ismain)
{
	if (ismain)
	{
		wmPathExpander.openmode = PathExpander::OM_LUMPFILE;
		wmPathExpander.clearPathlist();
		wmPathExpander.addToPathlist("/usr/local/lib/timidity");
		wmPathExpander.addToPathlist("/etc/timidity");
		wmPathExpander.addToPathlist("/etc");
	}
	int lumpnum = -1;
	std::unique_ptr<FileReader> fp(wmPathExpander.openFileReader(filename, &lumpnum));
	if (fp == nullptr)
	{
		return nullptr;
	}
	if (ismain)
	{
		// Lump 0 is a lump too: a configuration from the game data names lumps only.
		if (lumpnum >= 0)
		{
			wmPathExpander.openmode = PathExpander::OM_LUMP;
			wmPathExpander.clearPathlist();
		}
		else
		{
			wmPathExpander.openmode = PathExpander::OM_FILE;
		}
	}
	long length = fp->GetLength();
	if (length < 0 || length >= 0x20000000)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_LONGFIL, filename, 0);
		return nullptr;
	}
	unsigned char *data = (unsigned char *)malloc(size_t(length) + 1);
	if (data == nullptr)
	{
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_MEM, nullptr, errno);
		_WM_ERROR(__FUNCTION__, __LINE__, WM_ERR_LOAD, filename, errno);
		return nullptr;
	}
	long got = length > 0 ? fp->Read(data, length) : 0;
	if (got < length)
	{
		// A short read leaves zeros, never stale memory.
		memset(data + (got > 0 ? got : 0), 0, size_t(length - (got > 0 ? got : 0)));
	}
	data[length] = 0;
	*size = (unsigned long)length;
	return data;
}

char *wm_strdup(const char *str)
{
	size_t l = strlen(str) + 5;
	char *d = (char *)malloc(l);
	if (d != nullptr)
	{
		memcpy(d, str, l - 4);
	}
	return d;
}

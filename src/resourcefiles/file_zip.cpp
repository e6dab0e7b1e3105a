// Zip archives. The central directory is read once at open and checked against the file, so a
// damaged directory fails to open instead of sending a later read outside the file; an entry
// that lies outside is skipped with a warning. Entries are decoded on first use.

#include <assert.h>
#include <string.h>
#include <stdio.h>
#include <algorithm>

#include "file_zip.h"
#include "explode.h"
#include "printing.h"
#include "errorexits.h"
#include "engineerrors.h"
#include "qstring.h"
#include "tarray.h"

// Text colours of console messages.
#ifndef TEXTCOLOR_RED
#define TEXTCOLOR_RED		"\034G"
#define TEXTCOLOR_YELLOW	"\034K"
#define TEXTCOLOR_NORMAL	"\034-"
#endif

namespace
{
	enum
	{
		ZIP_ENDOFDIR_SIZE = 22,
		ZIP_CENTRALDIR_SIZE = 46,
		ZIP_LOCALHEADER_SIZE = 30,
		BUFREADCOMMENT = 0x400,
		GPF_ENCRYPTED = 1,
		FIRST_LZMA_DICT = 1 << 22,	// the dictionary of a first attempt at an LZMA entry
	};

	inline unsigned GetU16(const uint8_t *p)
	{
		return p[0] | (p[1] << 8);
	}
	inline uint32_t GetU32(const uint8_t *p)
	{
		return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
	}

	// The most that the oldest methods can expand one byte of input, taken with room to spare
	// from the smallest code each output byte can cost. A larger size can only come from a damaged
	// directory, and would otherwise be allocated before any data is looked at.
	// Implode: a match of at most 321 bytes costs at least 17 bits.
	// Shrink: a code of at least 9 bits stands for a string of at most 7,936 bytes.
	bool PlausibleSize(int method, uint32_t csize, uint32_t usize)
	{
		uint64_t limit;
		switch (method)
		{
		case METHOD_IMPLODE:	limit = uint64_t(csize) * 152 + 1024; break;
		case METHOD_SHRINK:		limit = uint64_t(csize) * 7055 + 8192; break;
		default:				return true;
		}
		return usize <= limit;
	}

	// The first guess at an entry's size when its real size cannot be trusted yet.
	inline uint32_t ZipHint(int csize)
	{
		return uint32_t(std::min<uint64_t>(uint64_t(csize) * 4, 0x7fffffff));
	}

	// Reads size bytes from a stream that delivers exactly what it is asked for, into a buffer
	// that grows with what really arrives: a damaged size meets the end of the data long before
	// it could take a huge allocation. The result is allocated with new[] and holds size bytes.
	// When the stream raises its error, reached holds how many bytes had arrived (to within
	// the last megabyte).
	char *ReadGrowing(FileReaderBase &stream, uint32_t size, uint32_t hint, uint32_t *reached = nullptr)
	{
		uint32_t cap = std::min<uint32_t>(size, std::max<uint32_t>(hint, 1u << 16));
		char *buffer = new char[cap];
		uint32_t have = 0;
		try
		{
			while (have < size)
			{
				if (have == cap)
				{
					uint32_t newcap = uint32_t(std::min<uint64_t>(size, uint64_t(cap) * 2));
					char *grown = new char[newcap];
					memcpy(grown, buffer, have);
					delete[] buffer;
					buffer = grown;
					cap = newcap;
				}
				uint32_t chunk = std::min<uint32_t>(cap - have, 1u << 20);
				stream.Read(buffer + have, long(chunk));
				have += chunk;
				if (reached != nullptr) *reached = have;
			}
		}
		catch (...)
		{
			delete[] buffer;
			throw;
		}
		return buffer;
	}
}

//==========================================================================
//
// Finds the end-of-central-directory record by searching backwards from the end of the file.
//
//==========================================================================

uint32_t Zip_FindCentralDir(FileReader *fin)
{
	unsigned char buf[BUFREADCOMMENT + 4];
	uint32_t uPosFound = 0;

	long FileSize = fin->GetLength();
	if (FileSize <= 0)
	{
		return 0;
	}
	uint32_t uMaxBack = uint32_t(std::min<long>(0xffff, FileSize));
	uint32_t uBackRead = 4;

	while (uBackRead < uMaxBack)
	{
		if (uBackRead + BUFREADCOMMENT > uMaxBack)
		{
			uBackRead = uMaxBack;
		}
		else
		{
			uBackRead += BUFREADCOMMENT;
		}
		long uReadPos = FileSize - uBackRead;
		long uReadSize = std::min<long>(BUFREADCOMMENT + 4, FileSize - uReadPos);

		if (fin->Seek(uReadPos, SEEK_SET) != 0) break;
		if (fin->Read(buf, uReadSize) != uReadSize) break;

		for (long i = uReadSize - 4; i >= 0; --i)
		{
			if (buf[i] == 'P' && buf[i + 1] == 'K' && buf[i + 2] == 5 && buf[i + 3] == 6)
			{
				uPosFound = uint32_t(uReadPos + i);
				break;
			}
		}
		if (uPosFound != 0)
		{
			break;
		}
	}
	return uPosFound;
}

//==========================================================================
//
// FZipFile
//
//==========================================================================

FZipFile::FZipFile(const char *filename, FileReader *file)
	: FResourceFile(filename, file), Lumps(nullptr)
{
}

FZipFile::~FZipFile()
{
	delete[] Lumps;
}

bool FZipFile::Open(bool quiet)
{
	const char *fn = Filename != nullptr ? Filename : "";
	uint32_t centraldir = Zip_FindCentralDir(Reader);
	uint8_t info[ZIP_ENDOFDIR_SIZE];

	if (centraldir == 0 || Reader->Seek(centraldir, SEEK_SET) != 0 ||
		Reader->Read(info, ZIP_ENDOFDIR_SIZE) != ZIP_ENDOFDIR_SIZE)
	{
		if (!quiet) Printf(TEXTCOLOR_RED "\n%s: ZIP file corrupt!\n", fn);
		return false;
	}

	unsigned NumberDisk = GetU16(info + 4);
	unsigned FirstDisk = GetU16(info + 6);
	unsigned NumEntries = GetU16(info + 8);
	unsigned NumEntriesOnAllDisks = GetU16(info + 10);
	uint32_t DirectorySize = GetU32(info + 12);
	uint32_t DirectoryOffset = GetU32(info + 16);

	if (NumEntries != NumEntriesOnAllDisks || NumberDisk != 0 || FirstDisk != 0)
	{
		if (!quiet) Printf(TEXTCOLOR_RED "\n%s: Multipart Zip files are not supported.\n", fn);
		return false;
	}

	// The directory lies before its end record; anything else is damage, and its size would
	// otherwise be allocated unchecked.
	if (uint64_t(DirectoryOffset) + DirectorySize > centraldir)
	{
		if (!quiet) Printf(TEXTCOLOR_RED "\n%s: Central directory corrupted.", fn);
		return false;
	}

	NumLumps = NumEntries;
	Lumps = new FZipLump[NumEntries > 0 ? NumEntries : 1];

	TArray<uint8_t> directory;
	if (DirectorySize > 0)
	{
		directory.Resize(DirectorySize);
		if (Reader->Seek(DirectoryOffset, SEEK_SET) != 0 ||
			Reader->Read(&directory[0], DirectorySize) != long(DirectorySize))
		{
			if (!quiet) Printf(TEXTCOLOR_RED "\n%s: Central directory corrupted.", fn);
			return false;
		}
	}

	uint32_t pos = 0;
	unsigned skipped = 0;
	for (unsigned i = 0; i < NumEntries; ++i)
	{
		if (uint64_t(pos) + ZIP_CENTRALDIR_SIZE > DirectorySize)
		{
			if (!quiet) Printf(TEXTCOLOR_RED "\n%s: Central directory corrupted.", fn);
			return false;
		}
		const uint8_t *zip_fh = &directory[pos];
		unsigned flags = GetU16(zip_fh + 8);
		unsigned method = GetU16(zip_fh + 10);
		uint32_t csize = GetU32(zip_fh + 20);
		uint32_t usize = GetU32(zip_fh + 24);
		unsigned namelen = GetU16(zip_fh + 28);
		unsigned extralen = GetU16(zip_fh + 30);
		unsigned commentlen = GetU16(zip_fh + 32);
		uint32_t localofs = GetU32(zip_fh + 42);

		uint64_t next = uint64_t(pos) + ZIP_CENTRALDIR_SIZE + namelen + extralen + commentlen;
		if (next > DirectorySize)
		{
			if (!quiet) Printf(TEXTCOLOR_RED "\n%s: Central directory corrupted.", fn);
			return false;
		}
		FString name((const char *)zip_fh + ZIP_CENTRALDIR_SIZE, namelen);
		pos = uint32_t(next);

		// Folders.
		if (namelen > 0 && name[namelen - 1] == '/' && usize == 0)
		{
			skipped++;
			continue;
		}

		if (method != METHOD_STORED && method != METHOD_SHRINK && method != METHOD_IMPLODE &&
			method != METHOD_DEFLATE && method != METHOD_BZIP2 && method != METHOD_LZMA)
		{
			if (!quiet) Printf(TEXTCOLOR_YELLOW "\n%s: '%s' uses an unsupported compression algorithm (#%d).\n", fn, name.GetChars(), method);
			skipped++;
			continue;
		}
		if (flags & GPF_ENCRYPTED)
		{
			if (!quiet) Printf(TEXTCOLOR_YELLOW "\n%s: '%s' is encrypted. Encryption is not supported.\n", fn, name.GetChars());
			skipped++;
			continue;
		}

		// The entry's local header and data must lie before the central directory, and its size
		// must fit a lump and be one its data can produce. One that does not is left out; the
		// rest of the archive stays usable.
		if (uint64_t(localofs) + ZIP_LOCALHEADER_SIZE + csize > DirectoryOffset ||
			localofs > 0x7fffffffu || csize > 0x7fffffffu || usize > 0x7fffffffu ||
			!PlausibleSize(method, csize, usize))
		{
			if (!quiet) Printf(TEXTCOLOR_YELLOW "\n%s: '%s' lies outside the archive or has impossible sizes; it is skipped.\n", fn, name.GetChars());
			skipped++;
			continue;
		}

		name.ReplaceChars('\\', '/');
		name.ToLower();

		FZipLump *lump = &Lumps[i - skipped];
		lump->Owner = this;
		lump->LumpNameSetup(name);
		lump->LumpSize = int(usize);
		lump->Flags = LUMPF_ZIPFILE | LUMPF_NEEDFILESTART;
		lump->Method = uint8_t(method);
		lump->GPFlags = uint16_t(flags);
		lump->CompressedSize = int(csize);
		lump->Position = int(localofs);
		lump->CheckEmbedded();

		// The patch tool's program file would otherwise be taken for the patch lump TINKRITE.
		if (name.CompareNoCase("tinkrite.exe") == 0)
		{
			memset(lump->Name, 0, sizeof(lump->Name));
		}
	}

	NumLumps -= skipped;
	if (!quiet) Printf(TEXTCOLOR_NORMAL ", %d lumps\n", NumLumps);

	PostProcessArchive(Lumps, sizeof(FZipLump));
	return true;
}

//==========================================================================
//
// FZipLump
//
//==========================================================================

void FZipLump::SetLumpAddress()
{
	FileReader *reader = Owner->Reader;
	uint8_t localHeader[ZIP_LOCALHEADER_SIZE];

	if (reader->Seek(Position, SEEK_SET) != 0 ||
		reader->Read(localHeader, ZIP_LOCALHEADER_SIZE) != ZIP_LOCALHEADER_SIZE)
	{
		I_Error("%s: the local header of '%s' lies outside the file", Owner->Filename, FullName.GetChars());
	}
	uint64_t datapos = uint64_t(Position) + ZIP_LOCALHEADER_SIZE + GetU16(localHeader + 26) + GetU16(localHeader + 28);
	uint32_t datasize = Method == METHOD_STORED ? uint32_t(LumpSize) : uint32_t(CompressedSize);
	if (datapos + datasize > uint64_t(reader->GetLength()) || datapos > 0x7fffffff)
	{
		I_Error("%s: the data of '%s' lies outside the file", Owner->Filename, FullName.GetChars());
	}
	Position = int(datapos);
	Flags &= ~LUMPF_NEEDFILESTART;
}

FileReader *FZipLump::GetReader()
{
	if (Method != METHOD_STORED)
	{
		return nullptr;
	}
	if (Flags & LUMPF_NEEDFILESTART)
	{
		SetLumpAddress();
	}
	Owner->Reader->Seek(Position, SEEK_SET);
	return Owner->Reader;
}

int FZipLump::GetFileOffset()
{
	if (Method != METHOD_STORED)
	{
		return -1;
	}
	if (Flags & LUMPF_NEEDFILESTART)
	{
		SetLumpAddress();
	}
	return Position;
}

int FZipLump::FillCache()
{
	if (Flags & LUMPF_NEEDFILESTART)
	{
		SetLumpAddress();
	}
	FileReader *reader = Owner->Reader;
	const char *buffer = reader->GetBuffer();

	if (Method == METHOD_STORED && buffer != nullptr)
	{
		// An archive held in memory (an embedded one) lends its bytes.
		Cache = const_cast<char *>(buffer) + Position;
		RefCount = -1;
		return 1;
	}

	reader->Seek(Position, SEEK_SET);
	char *data = nullptr;
	switch (Method)
	{
	case METHOD_STORED:
		data = new char[LumpSize];
		if (reader->Read(data, LumpSize) != LumpSize)
		{
			delete[] data;
			I_Error("%s: '%s' is cut short", Owner->Filename, FullName.GetChars());
		}
		break;

	case METHOD_DEFLATE:
	{
		FileReaderZ frz(*reader, true);
		data = ReadGrowing(frz, uint32_t(LumpSize), ZipHint(CompressedSize));
		break;
	}

	case METHOD_BZIP2:
	{
		FileReaderBZ2 frz(*reader);
		data = ReadGrowing(frz, uint32_t(LumpSize), ZipHint(CompressedSize));
		break;
	}

	case METHOD_LZMA:
	{
		// The decoder takes its whole dictionary when it starts, at the size the entry states,
		// cut to the size it is given. A stream refers back no further than it has decoded, so
		// the dictionary starts small and doubles only when the data has passed it and failed.
		uint32_t dict = std::min<uint32_t>(uint32_t(LumpSize), FIRST_LZMA_DICT);
		for (;;)
		{
			uint32_t reached = 0;
			try
			{
				reader->Seek(Position, SEEK_SET);
				FileReaderLZMA frz(*reader, dict, true);
				data = ReadGrowing(frz, uint32_t(LumpSize), ZipHint(CompressedSize), &reached);
				break;
			}
			catch (const CRecoverableError &)
			{
				if (dict >= uint32_t(LumpSize) || reached < dict / 2)
				{
					throw;
				}
			}
			dict = uint32_t(std::min<uint64_t>(uint64_t(dict) * 2, uint32_t(LumpSize)));
		}
		break;
	}

	case METHOD_IMPLODE:
	case METHOD_SHRINK:
	{
		data = new char[LumpSize];
		int result;
		try
		{
			if (Method == METHOD_IMPLODE)
			{
				FZipExploder exploder;
				result = exploder.Explode((unsigned char *)data, LumpSize, reader, CompressedSize, GPFlags);
			}
			else
			{
				result = ShrinkLoop((unsigned char *)data, LumpSize, reader, CompressedSize);
			}
		}
		catch (...)
		{
			delete[] data;
			throw;
		}
		if (result != 0)
		{
			delete[] data;
			I_Error("%s: the compressed data of '%s' is damaged", Owner->Filename, FullName.GetChars());
		}
		break;
	}

	default:
		// Open accepts no other method.
		assert(false);
		data = new char[LumpSize];
		memset(data, 0, LumpSize);
		break;
	}

	Cache = data;
	RefCount = 1;
	return 1;
}

//==========================================================================
//
// The format check: the local header signature at the start of the file.
//
//==========================================================================

FResourceFile *CheckZip(const char *filename, FileReader *file, bool quiet)
{
	char head[4];

	if (file->GetLength() >= ZIP_LOCALHEADER_SIZE)
	{
		file->Seek(0, SEEK_SET);
		long got = file->Read(head, 4);
		file->Seek(0, SEEK_SET);
		if (got == 4 && !memcmp(head, "PK\x3\x4", 4))
		{
			FResourceFile *rf = new FZipFile(filename, file);
			if (rf->Open(quiet))
			{
				return rf;
			}
			rf->Reader = nullptr;	// the caller's reader stays the caller's
			delete rf;
			file->Seek(0, SEEK_SET);
		}
	}
	return nullptr;
}

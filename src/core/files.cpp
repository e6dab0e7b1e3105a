// File and memory readers. The decompressing readers live in files_decompress.cpp.

#include <assert.h>
#include <string.h>
#include "files.h"
#include "errorexits.h"

// Supplies bytes from a stdio stream or a block of memory through one interface, and builds
// integers out of them. FileReader keeps its own absolute position and puts the stream back there
// before reading, since readers sharing a FILE move it under each other. It clips each read to its
// range, StartPos to StartPos + Length. The memory readers leave File null and override reading
// and seeking, sharing MemRead, MemSeek and GetsFromBuffer, which work on FilePos alone. ReadLE
// goes through the virtual Read, so it serves the decompressing readers too.
void FileReaderBase::ReadLE(void *v, int size)
{
	// Lay the old value out little-endian first, so that the bytes a short read leaves untouched
	// keep their old value whatever the host's byte order.
	uint8_t bytes[4];
	uint32_t old = 0;
	switch (size)
	{
	case 1: old = *(uint8_t *)v; break;
	case 2: old = *(uint16_t *)v; break;
	default: old = *(uint32_t *)v; break;
	}
	for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(old >> (8 * i));
	// A short read mixes old and new: a 16-bit 0xAABB is laid out as BB AA, and if only the byte
	// 34 arrives the result is 0xAA34.
	Read(bytes, size);
	uint32_t val = bytes[0] | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
	switch (size)
	{
	case 1: *(uint8_t *)v = uint8_t(val); break;
	case 2: *(uint16_t *)v = uint16_t(val); break;
	default: *(uint32_t *)v = val; break;
	}
}

//==========================================================================
//
// FileReader
//
//==========================================================================

FileReader::FileReader()
	: File(nullptr), Length(0), StartPos(0), FilePos(0), CloseOnDestruct(false)
{
}

FileReader::FileReader(const char *filename)
	: File(nullptr), Length(0), StartPos(0), FilePos(0), CloseOnDestruct(false)
{
	if (!Open(filename))
	{
		I_Error("Could not open %s", filename);
	}
}

FileReader::FileReader(FILE *file)
	: File(file), Length(0), StartPos(0), FilePos(0), CloseOnDestruct(false)
{
	Length = CalcFileLen();
}

FileReader::FileReader(FILE *file, long length)
	: File(file), Length(length), StartPos(0), FilePos(0), CloseOnDestruct(true)
{
	StartPos = FilePos = ftell(file);
}

FileReader::FileReader(const FileReader &other, long length)
	: File(other.File), Length(length), StartPos(0), FilePos(0), CloseOnDestruct(false)
{
	// Starts at the stream's real offset, not at other's FilePos. The two differ when another
	// sharing reader moved the stream last, so seek other first.
	StartPos = FilePos = ftell(other.File);
}

FileReader::~FileReader()
{
	// Closing ends the stream for every reader that shares it, so the owner must go last.
	if (CloseOnDestruct && File != nullptr)
	{
		fclose(File);
		File = nullptr;
	}
}

bool FileReader::Open(const char *filename)
{
	FILE *f = filename != nullptr ? fopen(filename, "rb") : nullptr;
	if (f == nullptr) return false;
	// The old stream is closed only once the new one is open, so a failed Open leaves the reader
	// as it was.
	if (CloseOnDestruct && File != nullptr) fclose(File);
	File = f;
	FilePos = 0;
	StartPos = 0;
	CloseOnDestruct = true;
	Length = CalcFileLen();
	return true;
}

long FileReader::CalcFileLen() const
{
	fseek(File, 0, SEEK_END);
	long endpos = ftell(File);
	fseek(File, 0, SEEK_SET);
	// ftell gives -1 on a stream that cannot seek; length 0 then makes every read return nothing.
	return endpos < 0 ? 0 : endpos;
}

void FileReader::ResetFilePtr()
{
	FilePos = ftell(File);
}

long FileReader::Tell() const
{
	return FilePos - StartPos;
}

long FileReader::Seek(long offset, int origin)
{
	if (origin == SEEK_SET)
	{
		offset += StartPos;
	}
	else if (origin == SEEK_CUR)
	{
		offset += FilePos;
	}
	else if (origin == SEEK_END)
	{
		// With StartPos 100 and Length 50, an offset of -10 from the end gives 140, which Tell
		// reports as 40.
		offset += StartPos + Length;
	}
	if (File == nullptr || fseek(File, offset, SEEK_SET) != 0)
	{
		return -1;
	}
	FilePos = offset;
	return 0;
}

long FileReader::Read(void *buffer, long len)
{
	assert(len >= 0);
	if (len <= 0 || File == nullptr) return 0;
	// A seek may go outside the range; the bytes there belong to someone else.
	long left = StartPos + Length - FilePos;
	if (left <= 0 || FilePos < StartPos) return 0;
	// With 10 bytes left in the range, a request for 20 reads 10.
	if (len > left) len = left;
	// Another reader of the same stream may have moved it since our last read.
	if (ftell(File) != FilePos && fseek(File, FilePos, SEEK_SET) != 0) return 0;
	len = (long)fread(buffer, 1, len, File);
	FilePos += len;
	return len;
}

char *FileReader::Gets(char *strbuf, int len)
{
	if (len <= 0 || File == nullptr || FilePos < StartPos || FilePos >= StartPos + Length) return nullptr;
	if (ftell(File) != FilePos && fseek(File, FilePos, SEEK_SET) != 0) return nullptr;
	long before = FilePos;
	char *p = fgets(strbuf, len, File);
	if (p == nullptr) return nullptr;
	// The position comes from the stream because fgets returns no count, and a NUL inside the line
	// would mislead strlen.
	FilePos = ftell(File);
	// With room for the terminator only, fgets succeeds without reading; callers loop until
	// null, so a read that took nothing must say so.
	if (FilePos == before) return nullptr;
	if (FilePos > StartPos + Length)
	{
		// The line runs past the end of the range; what follows belongs to someone else.
		strbuf[StartPos + Length - before] = 0;
	}
	return p;
}

char *FileReader::GetsFromBuffer(const char *bufptr, char *strbuf, int len)
{
	if (len <= 0 || FilePos >= Length) return nullptr;

	char *p = strbuf;
	// len counts the room left, including one byte for the terminator. Dropped carriage returns
	// use none of it: "ab\r\n" stores three characters but moves FilePos by four.
	while (len > 1 && FilePos < Length)
	{
		char c = bufptr[FilePos++];
		if (c == 0)
		{
			break;
		}
		if (c != '\r')
		{
			*p++ = c;
			len--;
			if (c == '\n') break;
		}
	}
	if (p == strbuf) return nullptr;
	*p = 0;
	return strbuf;
}

//==========================================================================
//
// Memory readers. Both keep StartPos at 0 and FilePos as the offset into their bytes.
//
//==========================================================================

static long MemRead(const char *bytes, long length, long &pos, void *buffer, long len)
{
	if (len <= 0 || pos >= length) return 0;
	// Comparing with length - pos avoids the overflow that pos + len could cause for a huge len.
	if (len > length - pos) len = length - pos;
	memcpy(buffer, bytes + pos, len);
	pos += len;
	return len;
}

static void MemSeek(long length, long &pos, long offset, int origin)
{
	long base = origin == SEEK_CUR ? pos : origin == SEEK_END ? length : 0;
	long target;
	if (__builtin_add_overflow(base, offset, &target))
	{
		target = offset < 0 ? 0 : length;
	}
	if (target < 0) target = 0;
	// At position 90 of 100, moving by 20 gives 110 and lands on 100; moving by -95 gives -5 and
	// lands on 0.
	if (target > length) target = length;
	pos = target;
}

MemoryReader::MemoryReader(const char *buffer, long length)
	: bufptr(buffer)
{
	Length = length < 0 ? 0 : length;
}

MemoryReader::~MemoryReader()
{
}

long MemoryReader::Tell() const
{
	return FilePos;
}

long MemoryReader::Seek(long offset, int origin)
{
	MemSeek(Length, FilePos, offset, origin);
	return 0;
}

long MemoryReader::Read(void *buffer, long len)
{
	return MemRead(bufptr, Length, FilePos, buffer, len);
}

char *MemoryReader::Gets(char *strbuf, int len)
{
	return GetsFromBuffer(bufptr, strbuf, len);
}

MemoryArrayReader::MemoryArrayReader(const char *buffer, long length)
{
	if (length < 0) length = 0;
	buf.Resize(unsigned(length));
	// An empty array has no element 0 to take the address of.
	if (length > 0)
	{
		if (buffer != nullptr) memcpy(&buf[0], buffer, length);
		else memset(&buf[0], 0, length);
	}
	Length = length;
}

MemoryArrayReader::~MemoryArrayReader()
{
}

long MemoryArrayReader::Tell() const
{
	return FilePos;
}

long MemoryArrayReader::Seek(long offset, int origin)
{
	MemSeek(Length, FilePos, offset, origin);
	return 0;
}

long MemoryArrayReader::Read(void *buffer, long len)
{
	// The buffer is fetched anew each time because resizing through GetArray may move the bytes.
	// It is null for an empty array, where MemRead returns before touching it as long as Length is
	// 0 too.
	return MemRead(GetBuffer(), Length, FilePos, buffer, len);
}

char *MemoryArrayReader::Gets(char *strbuf, int len)
{
	return GetsFromBuffer(GetBuffer(), strbuf, len);
}

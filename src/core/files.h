// Read-only byte streams: every file and lump the engine reads passes through one of these.
// FileReader reads a whole file or a byte range of one (a lump inside an archive); the memory
// readers present a block of memory through the same interface; the decompressing readers pull
// compressed bytes from a FileReader and hand out the expanded bytes. A decompressing reader
// borrows its source: the source must outlive it and must not be read by anyone else meanwhile.
#ifndef __FILES_H__
#define __FILES_H__

#include <stdio.h>
#include <stddef.h>
#include <stdint.h>
#include <zlib.h>
#include <bzlib.h>
#include "tarray.h"

// The abstract stream: it can only read. Reads through the operators below are little-endian.
class FileReaderBase
{
public:
	virtual ~FileReaderBase() {}
	// Reads up to len bytes and returns the count read. Decompressing readers deliver the whole
	// count or raise CRecoverableError.
	virtual long Read(void *buffer, long len) = 0;

	FileReaderBase &operator>>(unsigned char &v) { ReadLE(&v, 1); return *this; }
	FileReaderBase &operator>>(signed char &v) { ReadLE(&v, 1); return *this; }
	FileReaderBase &operator>>(short &v) { ReadLE(&v, 2); return *this; }
	FileReaderBase &operator>>(unsigned short &v) { ReadLE(&v, 2); return *this; }
	FileReaderBase &operator>>(int &v) { ReadLE(&v, 4); return *this; }
	FileReaderBase &operator>>(unsigned int &v) { ReadLE(&v, 4); return *this; }

protected:
	// Reads size little-endian bytes into the integer at v on any host. A short read is not
	// reported: the bytes that did not arrive keep their previous value.
	void ReadLE(void *v, int size);
};

// A stdio stream, whole or a range of it. Positions are absolute stream offsets; Tell and Seek
// count from the start of the range. The reader moves the stream to its own position before
// every read, so several readers may share one stream; after the stream was read directly,
// ResetFilePtr takes its offset over as the reader's position.
class FileReader : public FileReaderBase
{
public:
	FileReader();
	// Opens the named file; I_Error "Could not open %s" when it cannot.
	FileReader(const char *filename);
	// The whole of an open stream, which stays the caller's (not closed on destroy).
	FileReader(FILE *file);
	// A range of length bytes from the stream's current offset; the stream is closed on destroy.
	FileReader(FILE *file, long length);
	// A range of length bytes from the current offset of other's stream, shared, not closed.
	FileReader(const FileReader &other, long length);
	~FileReader();

	FileReader(const FileReader &) = delete;
	FileReader &operator=(const FileReader &) = delete;

	// False when the file cannot be opened; the reader then stays without a stream.
	bool Open(const char *filename);

	virtual long Read(void *buffer, long len) override;
	virtual long Tell() const;
	// origin 0 counts from the range start, 1 from the current position, 2 from the range end.
	// Returns 0, or -1 when the stream cannot be moved (nothing changes then).
	virtual long Seek(long offset, int origin);
	// Reads one line (up to and including '\n', at most size-1 characters) and terminates it;
	// null at the end of the range.
	virtual char *Gets(char *strbuf, int len);
	// The bytes of the whole range when they are in memory, else null.
	virtual const char *GetBuffer() const { return nullptr; }

	long GetLength() const { return Length; }
	FILE *GetFile() const { return File; }
	void ResetFilePtr();

	FileReader &operator>>(unsigned char &v) { ReadLE(&v, 1); return *this; }
	FileReader &operator>>(signed char &v) { ReadLE(&v, 1); return *this; }
	FileReader &operator>>(short &v) { ReadLE(&v, 2); return *this; }
	FileReader &operator>>(unsigned short &v) { ReadLE(&v, 2); return *this; }
	FileReader &operator>>(int &v) { ReadLE(&v, 4); return *this; }
	FileReader &operator>>(unsigned int &v) { ReadLE(&v, 4); return *this; }

protected:
	// The line reader over memory: bufptr holds Length bytes, read from FilePos on. Carriage
	// returns are dropped, a NUL ends the line; null when nothing was stored.
	char *GetsFromBuffer(const char *bufptr, char *strbuf, int len);
	// The file's size; leaves the stream at offset 0.
	long CalcFileLen() const;

	FILE *File;
	long Length;
	long StartPos;
	long FilePos;
	bool CloseOnDestruct;
};

// Caller's bytes, read in place: they are neither copied nor freed and must outlive the reader.
class MemoryReader : public FileReader
{
public:
	MemoryReader(const char *buffer, long length);
	~MemoryReader();

	virtual long Read(void *buffer, long len) override;
	virtual long Tell() const override;
	// The target is clamped to 0 ... length, so a reader may stand at its end. Always returns 0.
	virtual long Seek(long offset, int origin) override;
	virtual char *Gets(char *strbuf, int len) override;
	virtual const char *GetBuffer() const override { return bufptr; }

protected:
	const char *bufptr;
};

// Like MemoryReader, over its own copy of the bytes.
class MemoryArrayReader : public FileReader
{
public:
	// A null buffer gives length zero bytes for the caller to fill through GetArray.
	MemoryArrayReader(const char *buffer, long length);
	~MemoryArrayReader();

	virtual long Read(void *buffer, long len) override;
	virtual long Tell() const override;
	virtual long Seek(long offset, int origin) override;
	virtual char *Gets(char *strbuf, int len) override;
	virtual const char *GetBuffer() const override { return buf.Size() > 0 ? (const char *)&buf[0] : nullptr; }

	// For a caller that fills the bytes itself; UpdateLength then takes the array's size.
	TArray<uint8_t> &GetArray() { return buf; }
	void UpdateLength() { Length = buf.Size(); }

protected:
	TArray<uint8_t> buf;
};

// Deflate data: raw (zip entries, zip = true) or a zlib stream with header and checksum.
class FileReaderZ : public FileReaderBase
{
public:
	FileReaderZ(FileReader &file, bool zip = false);
	~FileReaderZ();

	FileReaderZ(const FileReaderZ &) = delete;
	FileReaderZ &operator=(const FileReaderZ &) = delete;

	// Delivers exactly len bytes: "Corrupt zlib stream" on bad data, "Ran out of data in zlib
	// stream" when the stream ends first.
	virtual long Read(void *buffer, long len) override;

private:
	enum { BUFF_SIZE = 4096 };

	FileReader &File;
	bool SawEOF;
	z_stream Stream;
	uint8_t InBuff[BUFF_SIZE];

	void FillBuffer();
};

// bzip2 data (zip entries of method 12).
class FileReaderBZ2 : public FileReaderBase
{
public:
	FileReaderBZ2(FileReader &file);
	~FileReaderBZ2();

	FileReaderBZ2(const FileReaderBZ2 &) = delete;
	FileReaderBZ2 &operator=(const FileReaderBZ2 &) = delete;

	// Delivers exactly len bytes: "Corrupt bzip2 stream" / "Ran out of data in bzip2 stream".
	virtual long Read(void *buffer, long len) override;

private:
	enum { BUFF_SIZE = 4096 };

	FileReader &File;
	bool SawEOF;
	bz_stream Stream;
	uint8_t InBuff[BUFF_SIZE];

	void FillBuffer();
};

// LZMA data in the form zip entries use: a 9-byte header (SDK version, properties size,
// 5 property bytes) and the raw stream. Only that form exists: zip must be true.
class FileReaderLZMA : public FileReaderBase
{
	struct StreamPointer;

public:
	FileReaderLZMA(FileReader &file, size_t uncompressed_size, bool zip);
	~FileReaderLZMA();

	FileReaderLZMA(const FileReaderLZMA &) = delete;
	FileReaderLZMA &operator=(const FileReaderLZMA &) = delete;

	// Delivers exactly len bytes: "Corrupt LZMA stream" / "Ran out of data in LZMA stream".
	virtual long Read(void *buffer, long len) override;

private:
	enum { BUFF_SIZE = 4096 };

	FileReader &File;
	bool SawEOF;
	StreamPointer *Streamp;	// the decoder state, owned
	[[maybe_unused]] size_t Size;	// the entry's uncompressed size, kept as given
	size_t InPos, InSize;	// unconsumed input is InBuff[InPos .. InPos+InSize)
	uint8_t InBuff[BUFF_SIZE];

	void FillBuffer();
};

#endif

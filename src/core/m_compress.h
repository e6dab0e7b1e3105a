// Byte files for the archive serializer: FFile is what an archive writes to and reads from.
// FCompressedFile is built in memory and lands on disk as one "FLZL" block (zlib-compressed, or
// stored when compression does not pay); FCompressedMemFile keeps that block in memory (level
// snapshots); FPNGChunkFile is one chunk of an open PNG file (savegames). Every buffer comes from
// M_Malloc and is owned by its file. Also the CRC-32 functions that PNG chunks use.
#ifndef __M_COMPRESS_H__
#define __M_COMPRESS_H__

#include <stdio.h>
#include <stdint.h>
#include "c_cvars.h"
#include "errorexits.h"
#include "m_alloc.h"

// Stores every compressed file uncompressed when true (a console setting, off by default).
EXTERN_CVAR(Bool, nofilecompression);

class FFile
{
public:
	enum EOpenMode
	{
		EReading,
		EWriting,
		ENotOpen
	};

	enum ESeekPos
	{
		ESeekSet,
		ESeekRelative,
		ESeekEnd
	};

	virtual ~FFile() {}

	virtual bool Open(const char *name, EOpenMode mode) = 0;
	virtual void Close() = 0;
	virtual void Flush() = 0;
	virtual EOpenMode Mode() const = 0;
	virtual bool IsPersistent() const = 0;
	virtual bool IsOpen() const = 0;

	virtual FFile &Write(const void *, unsigned int) = 0;
	virtual FFile &Read(void *, unsigned int) = 0;
	virtual unsigned int Tell() const = 0;
	virtual FFile &Seek(int, ESeekPos) = 0;
	inline FFile &Seek(unsigned int i, ESeekPos p) { return Seek((int)i, p); }
};

class FCompressedFile : public FFile
{
public:
	FCompressedFile();
	FCompressedFile(const char *name, EOpenMode mode, bool dontcompress = false);
	// Takes an already open stream, which the file then owns and closes.
	FCompressedFile(FILE *file, EOpenMode mode, bool dontcompress = false, bool postopen = true);
	~FCompressedFile();

	FCompressedFile(const FCompressedFile &) = delete;
	FCompressedFile &operator=(const FCompressedFile &) = delete;

	bool Open(const char *name, EOpenMode mode) override;
	// A file being written is imploded and written out as "FLZL" and the block.
	void Close() override;
	void Flush() override {}
	EOpenMode Mode() const override { return m_Mode; }
	bool IsPersistent() const override { return true; }
	bool IsOpen() const override;
	unsigned int GetSize() const { return m_BufferSize; }

	FFile &Write(const void *, unsigned int) override;
	// I_Error "Attempt to read past end of cfile" rather than return fewer bytes.
	FFile &Read(void *, unsigned int) override;
	unsigned int Tell() const override { return m_Pos; }
	// Clamped to 0 ... data size; from the end, the offset counts backwards.
	FFile &Seek(int, ESeekPos) override;
	using FFile::Seek;

	virtual bool FreeOnExplode() { return true; }

protected:
	unsigned int m_Pos;
	unsigned int m_BufferSize;
	unsigned int m_MaxBufferSize;
	unsigned char *m_Buffer;
	FILE *m_File;
	bool m_NoCompress;
	EOpenMode m_Mode;

	// Loads a file opened for reading: the whole "FLZL" block is read and exploded. Any other
	// file is closed again, so IsOpen tells the caller.
	void PostOpen();

	// Raw data -> 8-byte header (big-endian compressed size, 0 when stored; uncompressed
	// size) and payload, all in m_Buffer.
	void Implode();
	// The reverse; I_Error "Could not decompress buffer: %s" when the payload is bad.
	void Explode();

private:
	void BeEmpty();
};

class FCompressedMemFile : public FCompressedFile
{
public:
	FCompressedMemFile();
	// Reads an "FLZL" file from disk into memory (reading mode only).
	FCompressedMemFile(const char *name, EOpenMode mode);
	~FCompressedMemFile();

	// Starts an empty file for writing, with a 16 KB buffer.
	bool Open();
	// Writing with a name is refused: memory files never reach the disk themselves.
	bool Open(const char *name, EOpenMode mode) override;
	// Explodes the caller's block (header and payload) for reading; the block stays the caller's.
	bool Open(void *memblock);
	// In writing mode: implodes and keeps the block, dropping the working data.
	void Close() override;
	bool IsOpen() const override;
	// Explodes the kept block again for reading, from position 0.
	bool Reopen();
	void GetSizes(unsigned int &compressed, unsigned int &uncompressed) const;

	// Copies the kept block into or out of an archive (any type with IsStoring, Write, Read and
	// big-endian operator<< on uint32_t). Loading leaves the file as if written and closed.
	template<class Archive> void Serialize(Archive &arc);

	bool FreeOnExplode() override { return !m_SourceFromMem; }

protected:
	bool m_SourceFromMem;
	unsigned char *m_ImplodedBuffer;

private:
	void SetImplodedBuffer(unsigned char *block);
	// Frees the working data and empties its size and position, so that a failed open leaves
	// nothing to read rather than a size without a buffer.
	void DropWorkingData();
	// Explodes block, which stays its owner's, into fresh working data for reading from position
	// 0. When exploding throws, the file is left without working data and the error goes on.
	void ExplodeFrom(unsigned char *block);
	// Loads the block whose two sizes were read from an archive: the payload is read in pieces,
	// so a damaged size fails on the archive's own end instead of allocating the claimed size.
	template<class Archive> void LoadImploded(Archive &arc, uint32_t sizes[2]);
	static unsigned int PayloadLength(uint32_t compressed, uint32_t uncompressed);
};

class FPNGChunkFile : public FCompressedFile
{
public:
	// For writing one chunk of the given type, appended to the stream on Close.
	FPNGChunkFile(FILE *file, uint32_t id);
	// For reading: the stream stands at the chunk's data, chunklen bytes long.
	FPNGChunkFile(FILE *file, uint32_t id, size_t chunklen);
	~FPNGChunkFile();

	// The stream is the caller's: it is forgotten here, never closed.
	void Close() override;

private:
	uint32_t m_ChunkID;
};

// zlib's CRC-32 of the bytes, and the same continued from an earlier value.
uint32_t CalcCRC32(const uint8_t *buf, unsigned int len);
uint32_t AddCRC32(uint32_t crc, const uint8_t *buf, unsigned int len);

//==========================================================================

template<class Archive>
void FCompressedMemFile::Serialize(Archive &arc)
{
	if (arc.IsStoring())
	{
		if (m_ImplodedBuffer == nullptr)
		{
			I_Error("FCompressedMemFile must be compressed before storing");
		}
		arc.Write("FLZL", 4);
		uint32_t sizes[2];
		GetSizes(sizes[0], sizes[1]);
		arc.Write(m_ImplodedBuffer, PayloadLength(sizes[0], sizes[1]) + 8);
	}
	else
	{
		Close();
		m_Mode = EReading;

		char sig[4];
		arc.Read(sig, 4);
		if (sig[0] != 'F' || sig[1] != 'L' || sig[2] != 'Z' || sig[3] != 'L')
		{
			I_Error("Expected to extract a compressed file");
		}
		uint32_t sizes[2] = { 0, 0 };
		arc << sizes[0] << sizes[1];
		LoadImploded(arc, sizes);
	}
}

template<class Archive>
void FCompressedMemFile::LoadImploded(Archive &arc, uint32_t sizes[2])
{
	unsigned int len = PayloadLength(sizes[0], sizes[1]);
	if (len > 0xFFFFFFFFu - 8)
	{
		I_Error("Expected to extract a compressed file");
	}
	const unsigned int PIECE = 1 << 20;
	unsigned int room = len < PIECE ? len : PIECE;
	unsigned char *block = (unsigned char *)M_Malloc(room + 8);
	for (int i = 0; i < 4; ++i)
	{
		block[i] = uint8_t(sizes[0] >> (24 - 8 * i));
		block[4 + i] = uint8_t(sizes[1] >> (24 - 8 * i));
	}
	try
	{
		unsigned int have = 0;
		while (have < len)
		{
			unsigned int piece = len - have < PIECE ? len - have : PIECE;
			if (have + piece > room)
			{
				room = have + piece;
				block = (unsigned char *)M_Realloc(block, room + 8);
			}
			arc.Read(block + 8 + have, piece);
			have += piece;
		}
	}
	catch (...)
	{
		M_Free(block);
		throw;
	}
	SetImplodedBuffer(block);
	// The file is now as one that was written and closed, ready for Reopen.
	DropWorkingData();
	m_Mode = EWriting;
}

#endif

// Compressed files for savegames and level snapshots, and PNG chunk files.

#include <string.h>
#include <zlib.h>
#include "m_compress.h"
#include "m_alloc.h"
#include "engineerrors.h"
#include "qstring.h"
#include "printing.h"

// Gives archives a byte file that lives in one memory buffer, with m_Pos as the position for both
// reading and writing. Written data gathers in m_Buffer until Close, where Implode turns it into
// an 8-byte header and a payload; reading goes the other way, with Explode unpacking the whole
// block before the first Read. The memory variant keeps the finished block in m_ImplodedBuffer so
// that it can be unpacked again, while the PNG variant writes its bytes raw between a length and a
// CRC. Damaged blocks are reported through I_Error, which the cleanup code here expects to arrive
// as an exception.
CVAR(Bool, nofilecompression, false, CVF_ARCHIVE | CVF_GLOBAL);

// deflate cannot expand data by more than about 1032 to 1; a block that claims more than this
// for its payload is damaged, and is refused before its claimed size is allocated.
static uint64_t MaxInflatedSize(uint32_t compressed)
{
	// The product needs 64 bits for large payloads. A 10-byte payload may claim at most 10 * 1032
	// + 1024 = 11344 bytes.
	return uint64_t(compressed) * 1032 + 1024;
}

static void WriteBE(unsigned char *p, uint32_t v)
{
	p[0] = uint8_t(v >> 24);
	p[1] = uint8_t(v >> 16);
	p[2] = uint8_t(v >> 8);
	p[3] = uint8_t(v);
}

static uint32_t ReadBE(const unsigned char *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

//==========================================================================
//
// FCompressedFile
//
//==========================================================================

void FCompressedFile::BeEmpty()
{
	// Nothing is freed or closed here, so m_Buffer and m_File must have been released before.
	m_Pos = 0;
	m_BufferSize = 0;
	m_MaxBufferSize = 0;
	m_Buffer = nullptr;
	m_File = nullptr;
	m_NoCompress = false;
	m_Mode = ENotOpen;
}

FCompressedFile::FCompressedFile()
{
	BeEmpty();
}

FCompressedFile::FCompressedFile(const char *name, EOpenMode mode, bool dontcompress)
{
	BeEmpty();
	Open(name, mode);
	// Set after Open, because Open runs Close and BeEmpty, which reset the flag.
	m_NoCompress = dontcompress;
}

FCompressedFile::FCompressedFile(FILE *file, EOpenMode mode, bool dontcompress, bool postopen)
{
	BeEmpty();
	m_Mode = mode;
	m_File = file;
	m_NoCompress = dontcompress;
	if (postopen)
	{
		PostOpen();
	}
}

FCompressedFile::~FCompressedFile()
{
	// From a destructor this runs the FCompressedFile version, not an override, so derived classes
	// must settle their own state first.
	Close();
}

bool FCompressedFile::Open(const char *name, EOpenMode mode)
{
	Close();
	if (name == nullptr)
	{
		return false;
	}
	m_Mode = mode;
	m_File = fopen(name, mode == EReading ? "rb" : "wb");
	PostOpen();
	// Also false for a file without the signature, since PostOpen has then closed it and cleared
	// m_File.
	return m_File != nullptr;
}

void FCompressedFile::PostOpen()
{
	if (m_File == nullptr || m_Mode != EReading)
	{
		return;
	}

	unsigned char sig[4] = { 0, 0, 0, 0 };
	if (fread(sig, 1, 4, m_File) != 4 || memcmp(sig, "FLZL", 4) != 0)
	{
		fclose(m_File);
		m_File = nullptr;
		if (memcmp(sig, "FLZO", 4) == 0)
		{
			Printf("Compressed files from older Mirsks are not supported.\n");
		}
		return;
	}

	try
	{
		unsigned char header[8];
		if (fread(header, 1, 8, m_File) != 8)
		{
			I_Error("Could not decompress buffer: %s", M_ZLibError(Z_DATA_ERROR).GetChars());
		}
		uint32_t cprlen = ReadBE(header);
		// A compressed size of 0 marks a stored block, whose payload is as long as the
		// uncompressed size.
		uint32_t len = cprlen == 0 ? ReadBE(header + 4) : cprlen;

		// The payload must be in the file before anything of its size is allocated.
		long here = ftell(m_File);
		fseek(m_File, 0, SEEK_END);
		long end = ftell(m_File);
		fseek(m_File, here, SEEK_SET);
		// The last test keeps len + 8 from wrapping in 32 bits.
		if (here < 0 || end < here || uint64_t(len) > uint64_t(end - here) || len > 0xFFFFFFFFu - 8)
		{
			I_Error("Could not decompress buffer: %s", M_ZLibError(Z_DATA_ERROR).GetChars());
		}

		m_Buffer = (unsigned char *)M_Malloc(len + 8);
		memcpy(m_Buffer, header, 8);
		if (fread(m_Buffer + 8, 1, len, m_File) != len)
		{
			I_Error("Could not decompress buffer: %s", M_ZLibError(Z_DATA_ERROR).GetChars());
		}
		m_BufferSize = m_MaxBufferSize = len;
		Explode();
	}
	catch (...)
	{
		// A constructor that opens the file passes this on without running the destructor.
		fclose(m_File);
		// When Explode throws, m_Buffer still holds the packed block; before the allocation it is
		// null.
		M_Free(m_Buffer);
		BeEmpty();
		throw;
	}
}

void FCompressedFile::Close()
{
	if (m_File != nullptr)
	{
		if (m_Mode == EWriting)
		{
			Implode();
			fwrite("FLZL", 4, 1, m_File);
			// Implode leaves m_BufferSize as the payload alone, so the header's 8 bytes are added
			// here.
			fwrite(m_Buffer, m_BufferSize + 8, 1, m_File);
		}
		fclose(m_File);
		m_File = nullptr;
	}
	M_Free(m_Buffer);
	BeEmpty();
}

bool FCompressedFile::IsOpen() const
{
	return m_File != nullptr;
}

FFile &FCompressedFile::Write(const void *mem, unsigned int len)
{
	if (m_Mode != EWriting)
	{
		I_Error("Tried to write to reading cfile");
	}
	uint64_t end = uint64_t(m_Pos) + len;
	// The limit leaves room for the header that Implode puts before the payload.
	if (end > 0xFFFFFFFFu - 8)
	{
		I_Error("cfile cannot grow past 4 GB");
	}
	if (end > m_MaxBufferSize)
	{
		// Doubling in 64 bits cannot wrap. With room for 16384 bytes and 40000 needed, it goes to
		// 32768 and then 65536.
		uint64_t capacity = m_MaxBufferSize;
		do
		{
			capacity = capacity == 0 ? 0x4000 : capacity * 2;
		} while (capacity < end);
		if (capacity > 0xFFFFFFFFu - 8) capacity = 0xFFFFFFFFu - 8;
		m_MaxBufferSize = unsigned(capacity);
		m_Buffer = (unsigned char *)M_Realloc(m_Buffer, m_MaxBufferSize);
	}
	if (len > 0)
	{
		memcpy(m_Buffer + m_Pos, mem, len);
	}
	m_Pos += len;
	// Writing after a seek back overwrites in place; the size grows only when the position passes
	// the old end.
	if (m_Pos > m_BufferSize)
	{
		m_BufferSize = m_Pos;
	}
	return *this;
}

FFile &FCompressedFile::Read(void *mem, unsigned int len)
{
	if (m_Mode != EReading)
	{
		I_Error("Tried to read from writing cfile");
	}
	// Summed in 64 bits so that a large len cannot wrap and pass the test.
	if (uint64_t(m_Pos) + len > m_BufferSize)
	{
		I_Error("Attempt to read past end of cfile");
	}
	if (len > 0)
	{
		memcpy(mem, m_Buffer + m_Pos, len);
	}
	m_Pos += len;
	return *this;
}

FFile &FCompressedFile::Seek(int pos, ESeekPos ofs)
{
	int64_t target;
	if (ofs == ESeekRelative)
	{
		target = int64_t(m_Pos) + pos;
	}
	else if (ofs == ESeekEnd)
	{
		// With 100 bytes of data, an offset of 10 from the end gives position 90.
		target = int64_t(m_BufferSize) - pos;
	}
	else
	{
		target = pos;
	}
	if (target < 0) target = 0;
	if (target > m_BufferSize) target = m_BufferSize;
	m_Pos = unsigned(target);
	return *this;
}

// Stores the data as it is when compression is switched off, fails or saves nothing. The new block
// is complete before the old buffer is freed.
void FCompressedFile::Implode()
{
	uLong outlen = 0;
	Bytef *compressed = nullptr;
	// Starts as a failure, so that skipping compression leads to the stored form.
	int r = Z_BUF_ERROR;

	if (!nofilecompression && !m_NoCompress)
	{
		// First guess for the room needed: 10000 bytes give 10000 + 10 + 12 = 10022. Each time
		// zlib finds it too small, 1024 more are tried.
		outlen = m_BufferSize + m_BufferSize / 1000 + 12;
		for (;;)
		{
			compressed = (Bytef *)M_Malloc(outlen);
			uLong got = outlen;
			r = compress(compressed, &got, m_Buffer != nullptr ? m_Buffer : (const Bytef *)"", m_BufferSize);
			if (r != Z_BUF_ERROR)
			{
				outlen = got;
				break;
			}
			M_Free(compressed);
			compressed = nullptr;
			outlen += 1024;
		}
	}

	unsigned int payload;
	const unsigned char *source;
	uint32_t cprsize;
	if (r == Z_OK && outlen < m_BufferSize)
	{
		DPrintf("cfile shrank from %lu to %lu bytes\n", (unsigned long)m_BufferSize, (unsigned long)outlen);
		payload = unsigned(outlen);
		source = compressed;
		cprsize = unsigned(outlen);
	}
	else
	{
		DPrintf("cfile could not be compressed\n");
		payload = m_BufferSize;
		source = m_Buffer;
		// zlib output is never empty, so 0 cannot be mistaken for a compressed size.
		cprsize = 0;
	}

	unsigned char *block = (unsigned char *)M_Malloc(payload + 8);
	WriteBE(block, cprsize);
	WriteBE(block + 4, m_BufferSize);
	if (payload > 0)
	{
		memcpy(block + 8, source, payload);
	}
	M_Free(compressed);
	M_Free(m_Buffer);
	m_Buffer = block;
	m_BufferSize = m_MaxBufferSize = payload;
	m_Pos = 0;
}

// Unpacks into a new buffer that replaces m_Buffer only on success; on an error the packed block
// stays there for the caller to release. A stored payload is copied by the header's size, so all
// of it must already be in memory.
void FCompressedFile::Explode()
{
	if (m_Buffer == nullptr)
	{
		return;
	}

	uint32_t cprlen = ReadBE(m_Buffer);
	uint32_t expandsize = ReadBE(m_Buffer + 4);
	if (cprlen != 0 && expandsize > MaxInflatedSize(cprlen))
	{
		I_Error("Could not decompress buffer: %s", M_ZLibError(Z_DATA_ERROR).GetChars());
	}

	// Even an empty file gets a buffer, because FCompressedMemFile takes a non-null m_Buffer to
	// mean open.
	unsigned char *expand = (unsigned char *)M_Malloc(expandsize > 0 ? expandsize : 1);
	if (cprlen == 0)
	{
		if (expandsize > 0)
		{
			memcpy(expand, m_Buffer + 8, expandsize);
		}
	}
	else
	{
		uLong newlen = expandsize;
		// newlen goes in as the room available and comes back as the length produced; a short
		// result counts as damage too.
		int r = uncompress(expand, &newlen, m_Buffer + 8, cprlen);
		if (r != Z_OK || newlen != expandsize)
		{
			M_Free(expand);
			I_Error("Could not decompress buffer: %s", M_ZLibError(r).GetChars());
		}
	}
	if (FreeOnExplode())
	{
		M_Free(m_Buffer);
	}
	m_Buffer = expand;
	m_BufferSize = m_MaxBufferSize = expandsize;
}

//==========================================================================
//
// FCompressedMemFile
//
//==========================================================================

FCompressedMemFile::FCompressedMemFile()
	: m_SourceFromMem(false), m_ImplodedBuffer(nullptr)
{
}

FCompressedMemFile::FCompressedMemFile(const char *name, EOpenMode mode)
	: m_SourceFromMem(false), m_ImplodedBuffer(nullptr)
{
	Open(name, mode);
}

FCompressedMemFile::~FCompressedMemFile()
{
	// Only the kept block is freed here; the working data goes when the base destructor runs
	// Close.
	M_Free(m_ImplodedBuffer);
	m_ImplodedBuffer = nullptr;
}

unsigned int FCompressedMemFile::PayloadLength(uint32_t compressed, uint32_t uncompressed)
{
	return compressed != 0 ? compressed : uncompressed;
}

void FCompressedMemFile::SetImplodedBuffer(unsigned char *block)
{
	if (m_ImplodedBuffer != block)
	{
		M_Free(m_ImplodedBuffer);
	}
	m_ImplodedBuffer = block;
}

bool FCompressedMemFile::Open(const char *name, EOpenMode mode)
{
	if (mode == EWriting)
	{
		if (name != nullptr)
		{
			I_Error("FCompressedMemFile cannot write to disk");
		}
		return Open();
	}
	Close();
	DropWorkingData();
	// Only ever read: any other mode would open the file for writing and empty it.
	bool res = FCompressedFile::Open(name, EReading);
	// The contents are already unpacked in m_Buffer. Without a stream, the base Close has nothing
	// to write to.
	if (m_File != nullptr)
	{
		fclose(m_File);
		m_File = nullptr;
	}
	return res;
}

bool FCompressedMemFile::Open(void *memblock)
{
	Close();
	DropWorkingData();
	ExplodeFrom((unsigned char *)memblock);
	// False for a null block: Explode then returns at once and m_Buffer stays null.
	return m_Buffer != nullptr;
}

bool FCompressedMemFile::Open()
{
	Close();
	m_Mode = EWriting;
	DropWorkingData();
	m_MaxBufferSize = 0x4000;
	// Allocated at once, so that IsOpen is true and Close produces a block even if nothing is
	// written.
	m_Buffer = (unsigned char *)M_Malloc(m_MaxBufferSize);
	return true;
}

bool FCompressedMemFile::Reopen()
{
	// Existing working data is never replaced here; the call fails and changes nothing.
	if (m_Buffer != nullptr || m_ImplodedBuffer == nullptr)
	{
		return false;
	}
	ExplodeFrom(m_ImplodedBuffer);
	return true;
}

void FCompressedMemFile::ExplodeFrom(unsigned char *block)
{
	m_Mode = EReading;
	// The block is only borrowed: m_SourceFromMem makes FreeOnExplode return false, so Explode
	// leaves it alone.
	m_Buffer = block;
	m_SourceFromMem = true;
	try
	{
		Explode();
	}
	catch (...)
	{
		// The block is still its owner's; only the working copy failed.
		m_SourceFromMem = false;
		// Cleared first, or DropWorkingData would free the borrowed block.
		m_Buffer = nullptr;
		DropWorkingData();
		throw;
	}
	m_SourceFromMem = false;
	m_Pos = 0;
}

void FCompressedMemFile::DropWorkingData()
{
	M_Free(m_Buffer);
	m_Buffer = nullptr;
	m_Pos = 0;
	m_BufferSize = m_MaxBufferSize = 0;
}

void FCompressedMemFile::Close()
{
	// Only a file with working data to keep is imploded; closing twice keeps the first block.
	if (m_Mode == EWriting && m_Buffer != nullptr)
	{
		Implode();
		SetImplodedBuffer(m_Buffer);
		// The block now belongs to m_ImplodedBuffer; leaving it here as well would free it twice.
		m_Buffer = nullptr;
		// No working data is left; a later Write starts a fresh buffer.
		m_BufferSize = m_MaxBufferSize = 0;
	}
}

bool FCompressedMemFile::IsOpen() const
{
	return m_Buffer != nullptr;
}

void FCompressedMemFile::GetSizes(unsigned int &compressed, unsigned int &uncompressed) const
{
	// A kept block answers from its header, where a compressed size of 0 means stored.
	if (m_ImplodedBuffer != nullptr)
	{
		compressed = ReadBE(m_ImplodedBuffer);
		uncompressed = ReadBE(m_ImplodedBuffer + 4);
	}
	else
	{
		compressed = 0;
		uncompressed = m_BufferSize;
	}
}

//==========================================================================
//
// FPNGChunkFile
//
//==========================================================================

FPNGChunkFile::FPNGChunkFile(FILE *file, uint32_t id)
	: FCompressedFile(file, EWriting, true, false), m_ChunkID(id)
{
}

FPNGChunkFile::FPNGChunkFile(FILE *file, uint32_t id, size_t chunklen)
	: FCompressedFile(file, EReading, true, false), m_ChunkID(id)
{
	// The length comes from the file: never allocate more than the file still holds.
	long here = ftell(file);
	fseek(file, 0, SEEK_END);
	long end = ftell(file);
	// Finding the end moved the stream, so it returns to the chunk's data.
	fseek(file, here, SEEK_SET);
	uint64_t avail = (here >= 0 && end > here) ? uint64_t(end - here) : 0;
	uint64_t want = chunklen;
	if (want > avail) want = avail;
	if (want > 0xFFFFFFFFu - 8) want = 0xFFFFFFFFu - 8;

	m_Buffer = (unsigned char *)M_Malloc(want > 0 ? size_t(want) : 1);
	// A chunk cut short by the end of the file holds what is there; reading past it fails.
	m_BufferSize = m_MaxBufferSize = unsigned(fread(m_Buffer, 1, size_t(want), file));
	fseek(file, 4, SEEK_CUR);	// the CRC is not checked
}

FPNGChunkFile::~FPNGChunkFile()
{
	// The stream belongs to the caller: forget it before the base destructor would close it.
	m_File = nullptr;
}

// Writes length, type, data and CRC, the order PNG requires. It must be called for the chunk to
// reach the file, as the destructor drops the stream without writing.
void FPNGChunkFile::Close()
{
	if (m_File != nullptr && m_Mode == EWriting)
	{
		uint8_t type[4];
		// The id goes out in its memory byte order, so it must already hold the type's letters as
		// the file needs them.
		memcpy(type, &m_ChunkID, 4);
		// PNG's CRC covers the type and the data but not the length.
		uint32_t crc = CalcCRC32(type, 4);
		if (m_BufferSize > 0)
		{
			crc = AddCRC32(crc, m_Buffer, m_BufferSize);
		}
		unsigned char be[4];
		WriteBE(be, m_BufferSize);
		fwrite(be, 4, 1, m_File);
		fwrite(type, 4, 1, m_File);
		if (m_BufferSize > 0)
		{
			fwrite(m_Buffer, m_BufferSize, 1, m_File);
		}
		WriteBE(be, crc);
		fwrite(be, 4, 1, m_File);
	}
	// With no stream, the base Close only frees the buffer and resets the state, adding no FLZL
	// block and leaving the caller's stream open.
	m_File = nullptr;
	FCompressedFile::Close();
}

//==========================================================================
//
// CRC-32
//
//==========================================================================

uint32_t CalcCRC32(const uint8_t *buf, unsigned int len)
{
	return uint32_t(crc32(0, buf, len));
}

uint32_t AddCRC32(uint32_t crc, const uint8_t *buf, unsigned int len)
{
	// AddCRC32(CalcCRC32(a), b) equals the CRC of a followed by b, which lets Close add the data
	// after the type.
	return uint32_t(crc32(crc, buf, len));
}

// Decompressing readers: deflate (zlib), bzip2 and the LZMA form of zip entries. Each pulls its
// source in blocks of BUFF_SIZE bytes and delivers every read in full or raises
// CRecoverableError, so a damaged archive entry fails its read instead of yielding short data.

#include <assert.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <lzma/LzmaDec.h>
#include "files.h"
#include "errorexits.h"
#include "engineerrors.h"
#include "qstring.h"

// The library interfaces count bytes in 32 bits; a longer read is fed to them in pieces.
static const long MAX_STEP = 1L << 30;

//==========================================================================
//
// FileReaderZ
//
//==========================================================================

FileReaderZ::FileReaderZ(FileReader &file, bool zip)
	: File(file), SawEOF(false)
{
	memset(&Stream, 0, sizeof(Stream));
	FillBuffer();

	Stream.zalloc = Z_NULL;
	Stream.zfree = Z_NULL;
	int err = zip ? inflateInit2(&Stream, -MAX_WBITS) : inflateInit(&Stream);
	if (err != Z_OK)
	{
		I_Error("FileReaderZ: inflateInit failed: %s\n", M_ZLibError(err).GetChars());
	}
}

FileReaderZ::~FileReaderZ()
{
	inflateEnd(&Stream);
}

long FileReaderZ::Read(void *buffer, long len)
{
	if (len <= 0) return 0;

	uint8_t *out = (uint8_t *)buffer;
	long left = len;
	int err = Z_OK;
	while (left > 0)
	{
		long step = left < MAX_STEP ? left : MAX_STEP;
		Stream.next_out = out;
		Stream.avail_out = uInt(step);
		do
		{
			err = inflate(&Stream, Z_SYNC_FLUSH);
			if (Stream.avail_in == 0 && !SawEOF)
			{
				FillBuffer();
			}
		} while (err == Z_OK && Stream.avail_out != 0);

		long done = step - long(Stream.avail_out);
		out += done;
		left -= done;
		if (err != Z_OK && err != Z_STREAM_END)
		{
			I_Error("Corrupt zlib stream");
		}
		if (Stream.avail_out != 0)
		{
			I_Error("Ran out of data in zlib stream");
		}
	}
	return len;
}

void FileReaderZ::FillBuffer()
{
	long numread = File.Read(InBuff, BUFF_SIZE);
	if (numread < BUFF_SIZE)
	{
		SawEOF = true;
	}
	Stream.next_in = InBuff;
	Stream.avail_in = uInt(numread);
}

//==========================================================================
//
// FileReaderBZ2
//
//==========================================================================

FileReaderBZ2::FileReaderBZ2(FileReader &file)
	: File(file), SawEOF(false)
{
	memset(&Stream, 0, sizeof(Stream));
	FillBuffer();

	Stream.bzalloc = nullptr;
	Stream.bzfree = nullptr;
	Stream.opaque = nullptr;
	int err = BZ2_bzDecompressInit(&Stream, 0, 0);
	if (err != BZ_OK)
	{
		I_Error("FileReaderBZ2: bzDecompressInit failed: %d\n", err);
	}
}

FileReaderBZ2::~FileReaderBZ2()
{
	BZ2_bzDecompressEnd(&Stream);
}

long FileReaderBZ2::Read(void *buffer, long len)
{
	if (len <= 0) return 0;

	char *out = (char *)buffer;
	long left = len;
	int err = BZ_OK;
	while (left > 0)
	{
		long step = left < MAX_STEP ? left : MAX_STEP;
		Stream.next_out = out;
		Stream.avail_out = unsigned(step);
		do
		{
			unsigned in_before = Stream.avail_in, out_before = Stream.avail_out;
			err = BZ2_bzDecompress(&Stream);
			// bzip2 answers OK while it waits for input; with the source used up and no
			// progress made, the stream was cut short.
			if (err == BZ_OK && SawEOF && Stream.avail_in == 0 &&
				in_before == 0 && Stream.avail_out == out_before)
			{
				I_Error("Corrupt bzip2 stream");
			}
			if (Stream.avail_in == 0 && !SawEOF)
			{
				FillBuffer();
			}
		} while (err == BZ_OK && Stream.avail_out != 0);

		long done = step - long(Stream.avail_out);
		out += done;
		left -= done;
		// Once the stream has ended, bzip2 refuses further calls as out of sequence: that is
		// the end of the data, not damage.
		if (err != BZ_OK && err != BZ_STREAM_END && err != BZ_SEQUENCE_ERROR)
		{
			I_Error("Corrupt bzip2 stream");
		}
		if (Stream.avail_out != 0)
		{
			I_Error("Ran out of data in bzip2 stream");
		}
	}
	return len;
}

void FileReaderBZ2::FillBuffer()
{
	long numread = File.Read(InBuff, BUFF_SIZE);
	if (numread < BUFF_SIZE)
	{
		SawEOF = true;
	}
	Stream.next_in = (char *)InBuff;
	Stream.avail_in = unsigned(numread);
}

// bzip2 reports its own internal faults here; they cannot be recovered from.
extern "C" void bz_internal_error(int errcode)
{
	I_FatalError("libbzip2: internal error number %d\n", errcode);
}

//==========================================================================
//
// FileReaderLZMA
//
//==========================================================================

static void *SzAlloc(void *, size_t size) { return malloc(size); }
static void SzFree(void *, void *address) { free(address); }
static ISzAlloc g_Alloc = { SzAlloc, SzFree };

struct FileReaderLZMA::StreamPointer
{
	CLzmaDec Stream;
};

FileReaderLZMA::FileReaderLZMA(FileReader &file, size_t uncompressed_size, bool zip)
	: File(file), SawEOF(false), Streamp(nullptr), Size(uncompressed_size), InPos(0), InSize(0)
{
	assert(zip == true);
	(void)zip;

	uint8_t header[4 + LZMA_PROPS_SIZE];
	long len = File.Read(header, sizeof(header));
	if (len < (long)sizeof(header))
	{
		I_Error("FileReaderLZMA: File too shart\n");
	}
	int propsize = header[2] | (header[3] << 8);
	if (propsize != LZMA_PROPS_SIZE)
	{
		I_Error("FileReaderLZMA: LZMA props size is %d (expected %d)\n", propsize, LZMA_PROPS_SIZE);
	}

	// The decoder allocates the dictionary size the entry states, which may be anything up to
	// 4 GB. It never needs more than the entry's whole output, so a larger claim is cut to that.
	uint8_t *props = header + 4;
	uint32_t dicsize = props[1] | (props[2] << 8) | (props[3] << 16) | (uint32_t(props[4]) << 24);
	uint64_t needed = uncompressed_size < 4096 ? 4096 : uint64_t(uncompressed_size);
	if (dicsize > needed)
	{
		dicsize = uint32_t(needed);
		for (int i = 0; i < 4; ++i) props[1 + i] = uint8_t(dicsize >> (8 * i));
	}

	FillBuffer();

	Streamp = new StreamPointer;
	LzmaDec_Construct(&Streamp->Stream);
	SRes err = LzmaDec_Allocate(&Streamp->Stream, props, LZMA_PROPS_SIZE, &g_Alloc);
	if (err != SZ_OK)
	{
		delete Streamp;
		Streamp = nullptr;
		I_Error("FileReaderLZMA: LzmaDec_Allocate failed: %d\n", err);
	}
	LzmaDec_Init(&Streamp->Stream);
}

FileReaderLZMA::~FileReaderLZMA()
{
	if (Streamp != nullptr)
	{
		LzmaDec_Free(&Streamp->Stream, &g_Alloc);
		delete Streamp;
	}
}

long FileReaderLZMA::Read(void *buffer, long len)
{
	if (len <= 0) return 0;

	uint8_t *next_out = (uint8_t *)buffer;
	size_t left = size_t(len);
	while (left > 0)
	{
		SizeT out_processed = left;
		SizeT in_processed = InSize;
		ELzmaStatus status;
		SRes err = LzmaDec_DecodeToBuf(&Streamp->Stream, next_out, &out_processed,
			InBuff + InPos, &in_processed, LZMA_FINISH_ANY, &status);
		InPos += in_processed;
		InSize -= in_processed;
		next_out += out_processed;
		left -= out_processed;
		if (err != SZ_OK)
		{
			I_Error("Corrupt LZMA stream");
		}
		if (in_processed == 0 && out_processed == 0)
		{
			if (status != LZMA_STATUS_FINISHED_WITH_MARK)
			{
				I_Error("Corrupt LZMA stream");
			}
			// The stream has ended at its mark; nothing more will come.
			break;
		}
		if (InSize == 0 && !SawEOF)
		{
			FillBuffer();
		}
	}
	if (left > 0)
	{
		I_Error("Ran out of data in LZMA stream");
	}
	return len;
}

void FileReaderLZMA::FillBuffer()
{
	long numread = File.Read(InBuff, BUFF_SIZE);
	if (numread < BUFF_SIZE)
	{
		SawEOF = true;
	}
	InPos = 0;
	InSize = size_t(numread);
}

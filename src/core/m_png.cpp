// PNG writing, the chunk index of an opened PNG file, text chunks and the image data decoder.

#include <assert.h>
#include <string.h>
#include <memory>
#include <zlib.h>

#include "m_png.h"
#include "c_cvars.h"
#include "files.h"
#include "m_compress.h"
#include "palentry.h"

CUSTOM_CVAR(Int, png_level, 5, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0)
	{
		self = 0;
	}
	else if (self > 9)
	{
		self = 9;
	}
}
CVAR(Float, png_gamma, 0.f, CVF_ARCHIVE | CVF_GLOBAL);

EXTERN_CVAR(Float, Gamma);

static const uint8_t PNG_SIGNATURE[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

// Image data is written in IDAT chunks of this size, and read in blocks of at most this size.
enum
{
	PNG_WRITE_SIZE = 32768,
	PNG_READ_SIZE = 4096
};

static void PutBig32(uint8_t *p, uint32_t v)
{
	p[0] = uint8_t(v >> 24);
	p[1] = uint8_t(v >> 16);
	p[2] = uint8_t(v >> 8);
	p[3] = uint8_t(v);
}

static uint32_t GetBig32(const uint8_t *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Puts a whole chunk (length, type, data, CRC) at p and returns the bytes used: len + 12.
static size_t MakeChunk(uint8_t *p, uint32_t chunkID, const uint8_t *data, uint32_t len)
{
	PutBig32(p, len);
	memcpy(p + 4, &chunkID, 4);
	if (len != 0)
	{
		memcpy(p + 8, data, len);
	}
	PutBig32(p + 8 + len, CalcCRC32(p + 4, len + 4));
	return size_t(len) + 12;
}

//==========================================================================
//
// PNGHandle
//
//==========================================================================

PNGHandle::PNGHandle(FILE *file)
	: File(new FileReader(file)), bDeleteFilePtr(true), ChunkPt(0)
{
}

PNGHandle::PNGHandle(FileReader *file)
	: File(file), bDeleteFilePtr(false), ChunkPt(0)
{
}

PNGHandle::~PNGHandle()
{
	for (unsigned int i = 0; i < TextChunks.Size(); ++i)
	{
		delete[] TextChunks[i];
	}
	if (bDeleteFilePtr)
	{
		delete File;
	}
}

//==========================================================================
//
// Writing
//
//==========================================================================

bool M_CreatePNG(FILE *file, const uint8_t *buffer, const PalEntry *palette, ESSType color_type, int width, int height, int pitch)
{
	if (width < 1 || height < 1)
	{
		return false;
	}

	uint8_t work[8 + (12 + 13) + (12 + 4) + (12 + 768)];
	size_t len = 0;

	memcpy(work, PNG_SIGNATURE, 8);
	len = 8;

	uint8_t ihdr[13];
	PutBig32(ihdr, uint32_t(width));
	PutBig32(ihdr + 4, uint32_t(height));
	ihdr[8] = 8;								// bit depth
	ihdr[9] = color_type == SS_PAL ? 3 : 2;		// paletted or truecolour
	ihdr[10] = 0;								// compression
	ihdr[11] = 0;								// filter
	ihdr[12] = 0;								// interlace
	len += MakeChunk(work + len, PNG_ID('I', 'H', 'D', 'R'), ihdr, 13);

	double gamma = png_gamma != 0 ? png_gamma : Gamma;
	double gammavalue = 45454.5 * gamma;
	uint8_t gama[4];
	// The setting is typed in: a NaN or one past the chunk's range must not reach the conversion.
	PutBig32(gama, !(gammavalue > 0) ? 0 : gammavalue >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(gammavalue));
	len += MakeChunk(work + len, PNG_ID('g', 'A', 'M', 'A'), gama, 4);

	if (color_type == SS_PAL)
	{
		uint8_t plte[768];
		for (int i = 0; i < 256; ++i)
		{
			plte[i * 3 + 0] = palette[i].GetRed();
			plte[i * 3 + 1] = palette[i].GetGreen();
			plte[i * 3 + 2] = palette[i].GetBlue();
		}
		len += MakeChunk(work + len, PNG_ID('P', 'L', 'T', 'E'), plte, 768);
	}

	if (fwrite(work, 1, len, file) != len)
	{
		return false;
	}
	return M_SaveBitmap(buffer, color_type, width, height, pitch, file);
}

bool M_CreateDummyPNG(FILE *file)
{
	// 1 x 1 pixel, 8 bits, greyscale, and a zlib stream of its one row: filter 0, pixel 0.
	static const uint8_t ihdr[13] = { 0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0 };
	static const uint8_t idat[10] = { 0x68, 0xDE, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01 };

	uint8_t work[8 + 25 + 22];
	memcpy(work, PNG_SIGNATURE, 8);
	size_t len = 8;
	len += MakeChunk(work + len, PNG_ID('I', 'H', 'D', 'R'), ihdr, sizeof(ihdr));
	len += MakeChunk(work + len, PNG_ID('I', 'D', 'A', 'T'), idat, sizeof(idat));
	return fwrite(work, 1, len, file) == len;
}

// One row as written: the filter byte 0 (rows are never filtered), then red, green and blue, or
// the palette indices. The buffer holds 1 + width * 3 bytes.
static size_t MakeRow(uint8_t *row, const uint8_t *from, ESSType color_type, size_t width)
{
	row[0] = 0;
	switch (color_type)
	{
	case SS_PAL:
		memcpy(row + 1, from, width);
		return width + 1;

	case SS_RGB:
		memcpy(row + 1, from, width * 3);
		return width * 3 + 1;

	case SS_BGRA:
	default:
		for (size_t x = 0; x < width; ++x)
		{
			row[1 + x * 3 + 0] = from[x * 4 + 2];
			row[1 + x * 3 + 1] = from[x * 4 + 1];
			row[1 + x * 3 + 2] = from[x * 4 + 0];
		}
		return width * 3 + 1;
	}
}

bool M_SaveBitmap(const uint8_t *from, ESSType color_type, int width, int height, int pitch, FILE *file)
{
	if (width < 0 || height < 0)
	{
		return false;
	}

	z_stream stream;
	memset(&stream, 0, sizeof(stream));
	int level = png_level < 0 ? 0 : png_level > 9 ? 9 : int(png_level);
	if (deflateInit(&stream, level) != Z_OK)
	{
		return false;
	}

	// The row buffer follows the image's width: any width can be written.
	std::unique_ptr<uint8_t[]> temprow(new uint8_t[size_t(width) * 3 + 1]);
	std::unique_ptr<uint8_t[]> buffer(new uint8_t[PNG_WRITE_SIZE]);
	stream.next_out = buffer.get();
	stream.avail_out = PNG_WRITE_SIZE;

	int err = Z_OK;
	// One deflate call; a full output buffer goes out as an IDAT chunk. False when either fails.
	auto deflateStep = [&](int flush) -> bool
	{
		err = deflate(&stream, flush);
		if (err != Z_OK && err != Z_STREAM_END)
		{
			return false;
		}
		if (stream.avail_out == 0)
		{
			if (!M_AppendPNGChunk(file, PNG_ID('I', 'D', 'A', 'T'), buffer.get(), PNG_WRITE_SIZE))
			{
				return false;
			}
			stream.next_out = buffer.get();
			stream.avail_out = PNG_WRITE_SIZE;
		}
		return true;
	};

	bool ok = true;
	for (int y = 0; y < height && ok; ++y)
	{
		stream.next_in = temprow.get();
		stream.avail_in = uInt(MakeRow(temprow.get(), from + ptrdiff_t(y) * pitch, color_type, size_t(width)));
		int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;

		while (ok && stream.avail_in != 0)
		{
			ok = deflateStep(flush);
		}
	}

	while (ok && err != Z_STREAM_END)
	{
		ok = deflateStep(Z_FINISH);
	}
	deflateEnd(&stream);

	if (!ok)
	{
		return false;
	}
	// The rest, which may be empty when the data ended on a chunk boundary.
	return M_AppendPNGChunk(file, PNG_ID('I', 'D', 'A', 'T'), buffer.get(), PNG_WRITE_SIZE - stream.avail_out);
}

bool M_AppendPNGChunk(FILE *file, uint32_t chunkID, const uint8_t *chunkData, uint32_t len)
{
	uint8_t head[8];
	uint8_t tail[4];

	PutBig32(head, len);
	memcpy(head + 4, &chunkID, 4);
	uint32_t crc = CalcCRC32(head + 4, 4);
	if (len != 0)
	{
		crc = AddCRC32(crc, chunkData, len);
	}
	PutBig32(tail, crc);

	if (fwrite(head, 1, 8, file) != 8)
	{
		return false;
	}
	if (len != 0 && fwrite(chunkData, 1, len, file) != len)
	{
		return false;
	}
	return fwrite(tail, 1, 4, file) == 4;
}

bool M_AppendPNGText(FILE *file, const char *keyword, const char *text)
{
	size_t keylen = strnlen(keyword, 79);
	size_t textlen = text != nullptr ? strlen(text) : 0;
	if (textlen > 0xFFFFFFFFu - 80)
	{
		return false;
	}
	std::unique_ptr<uint8_t[]> data(new uint8_t[keylen + 1 + textlen]);
	memcpy(data.get(), keyword, keylen);
	data[keylen] = 0;
	if (textlen > 0)
	{
		memcpy(data.get() + keylen + 1, text, textlen);
	}
	return M_AppendPNGChunk(file, PNG_ID('t', 'E', 'X', 't'), data.get(), uint32_t(keylen + 1 + textlen));
}

bool M_FinishPNG(FILE *file)
{
	static const uint8_t iend[12] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 };
	return fwrite(iend, 1, 12, file) == 12;
}

//==========================================================================
//
// The chunk index
//
//==========================================================================

// Walks the chunk headers from IHDR to IEND. CRCs are not checked and unknown chunks are listed as
// they are; a file that ends before its IEND, has no image data, or names a chunk that reaches
// past its end is not a PNG file.
PNGHandle *M_VerifyPNG(FILE *file)
{
	uint8_t head[16];

	if (fread(head, 1, 16, file) != 16 || memcmp(head, PNG_SIGNATURE, 8) != 0 || memcmp(head + 12, "IHDR", 4) != 0)
	{
		return nullptr;
	}

	PNGHandle *png = new PNGHandle(file);
	const uint64_t filelen = png->File->GetLength() > 0 ? uint64_t(png->File->GetLength()) : 0;
	PNGHandle::Chunk chunk;
	chunk.ID = PNG_ID('I', 'H', 'D', 'R');
	chunk.Offset = 16;
	chunk.Size = GetBig32(head + 8);
	png->Chunks.Push(chunk);
	png->File->Seek(16, SEEK_SET);

	// What is left of the current chunk at the reader's position: its data and CRC.
	uint64_t skip = uint64_t(chunk.Size) + 4;
	bool sawIDAT = false;
	for (;;)
	{
		uint8_t next[8];
		uint64_t here = uint64_t(png->File->Tell());
		if (here + skip + 8 > filelen || png->File->Seek(long(skip), SEEK_CUR) != 0 || png->File->Read(next, 8) != 8)
		{
			break;
		}
		chunk.Size = GetBig32(next);
		memcpy(&chunk.ID, next + 4, 4);
		if (chunk.ID == PNG_ID('I', 'E', 'N', 'D'))
		{
			if (chunk.Size == 0 && sawIDAT)
			{
				return png;
			}
			break;
		}
		long offset = png->File->Tell();
		if (offset < 0 || uint64_t(offset) > 0xFFFFFFFFu || uint64_t(offset) + chunk.Size + 4 > filelen)
		{
			break;
		}
		chunk.Offset = uint32_t(offset);
		if (chunk.ID == PNG_ID('I', 'D', 'A', 'T'))
		{
			sawIDAT = true;
		}
		png->Chunks.Push(chunk);

		skip = uint64_t(chunk.Size) + 4;
		if (chunk.ID == PNG_ID('t', 'E', 'X', 't'))
		{
			// The size lies within the file (checked above), so the copy cannot be huge. Two NULs
			// end it: a chunk that is only its keyword, without the separator, then reads as that
			// keyword with an empty text instead of running past the copy.
			char *text = new char[size_t(chunk.Size) + 2];
			if (png->File->Read(text, long(chunk.Size)) != long(chunk.Size))
			{
				delete[] text;
				break;
			}
			text[chunk.Size] = '\0';
			text[chunk.Size + 1] = '\0';
			png->TextChunks.Push(text);
			skip = 4;
		}
	}
	delete png;
	return nullptr;
}

void M_FreePNG(PNGHandle *png)
{
	delete png;
}

unsigned int M_NextPNGChunk(PNGHandle *png, uint32_t chunkID)
{
	for (; png->ChunkPt < png->Chunks.Size(); ++png->ChunkPt)
	{
		if (png->Chunks[png->ChunkPt].ID == chunkID)
		{
			const PNGHandle::Chunk &chunk = png->Chunks[png->ChunkPt++];
			png->File->Seek(chunk.Offset, SEEK_SET);
			return chunk.Size;
		}
	}
	return 0;
}

bool M_CheckPNGCRCs(PNGHandle *png, uint32_t *badChunk)
{
	for (const PNGHandle::Chunk &chunk : png->Chunks)
	{
		// The chunk's data lies inside the file (the index checked that); it is read in pieces,
		// so a large chunk needs no large buffer.
		uint8_t buffer[4096];
		uint32_t crc = CalcCRC32(reinterpret_cast<const uint8_t *>(&chunk.ID), 4);
		bool ok = png->File->Seek(long(chunk.Offset), SEEK_SET) == 0;
		for (uint32_t left = chunk.Size; ok && left > 0; )
		{
			long piece = long(left < sizeof(buffer) ? left : sizeof(buffer));
			ok = png->File->Read(buffer, piece) == piece;
			crc = AddCRC32(crc, buffer, unsigned(piece));
			left -= uint32_t(piece);
		}
		uint8_t stored[4];
		if (!ok || png->File->Read(stored, 4) != 4 || GetBig32(stored) != crc)
		{
			if (badChunk != nullptr)
			{
				*badChunk = chunk.ID;
			}
			return false;
		}
	}
	return true;
}

unsigned int M_FindPNGChunk(PNGHandle *png, uint32_t chunkID)
{
	png->ChunkPt = 0;
	return M_NextPNGChunk(png, chunkID);
}

// The text of the first tEXt chunk whose keyword matches, compared over at most 80 characters.
static const char *FindPNGText(PNGHandle *png, const char *keyword)
{
	for (unsigned int i = 0; i < png->TextChunks.Size(); ++i)
	{
		const char *data = png->TextChunks[i];
		if (strncmp(keyword, data, 80) == 0)
		{
			size_t keylen = strlen(keyword) + 1;
			return data + (keylen < 80 ? keylen : 80);
		}
	}
	return nullptr;
}

char *M_GetPNGText(PNGHandle *png, const char *keyword)
{
	const char *text = FindPNGText(png, keyword);
	if (text == nullptr)
	{
		return nullptr;
	}
	size_t len = strlen(text);
	char *copy = new char[len + 1];
	memcpy(copy, text, len + 1);
	return copy;
}

bool M_GetPNGText(PNGHandle *png, const char *keyword, char *buffer, size_t buffsize)
{
	const char *text = FindPNGText(png, keyword);
	if (text == nullptr)
	{
		return false;
	}
	if (buffsize > 0)
	{
		strncpy(buffer, text, buffsize);
		// A value that fills the buffer is cut so that it still ends inside it.
		buffer[buffsize - 1] = '\0';
	}
	return true;
}

//==========================================================================
//
// Decoding image data
//
//==========================================================================

// Undoes a row's filter into dest. prev is the row above, unfiltered (zeros for a pass's first
// row); bpp is the distance to the corresponding byte of the pixel on the left. Unknown filter
// types copy the row unchanged.
static void UnfilterRow(size_t width, uint8_t *dest, const uint8_t *row, uint8_t filter, const uint8_t *prev, size_t bpp)
{
	size_t x;
	switch (filter)
	{
	case 1:		// Sub
		for (x = 0; x < width; ++x)
		{
			dest[x] = uint8_t(row[x] + (x >= bpp ? dest[x - bpp] : 0));
		}
		break;

	case 2:		// Up
		for (x = 0; x < width; ++x)
		{
			dest[x] = uint8_t(row[x] + prev[x]);
		}
		break;

	case 3:		// Average
		for (x = 0; x < width; ++x)
		{
			int left = x >= bpp ? dest[x - bpp] : 0;
			dest[x] = uint8_t(row[x] + ((left + prev[x]) >> 1));
		}
		break;

	case 4:		// Paeth
		for (x = 0; x < width; ++x)
		{
			int a = x >= bpp ? dest[x - bpp] : 0;
			int b = prev[x];
			int c = x >= bpp ? prev[x - bpp] : 0;
			int p = a + b - c;
			int pa = p > a ? p - a : a - p;
			int pb = p > b ? p - b : b - p;
			int pc = p > c ? p - c : c - p;
			int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c;
			dest[x] = uint8_t(row[x] + pred);
		}
		break;

	default:	// None, and types that do not exist
		if (dest != row)
		{
			memcpy(dest, row, width);
		}
		break;
	}
}

// Spreads width pixels of 1, 2 or 4 bits (the leftmost in the high bits) to a byte each. Works from
// the end so rowin and rowout may be the same. Greyscale values are scaled to 0 ... 255; palette
// indices are not.
static void UnpackPixels(size_t width, int bitdepth, const uint8_t *rowin, uint8_t *rowout, bool grayscale)
{
	assert(bitdepth == 1 || bitdepth == 2 || bitdepth == 4);

	const int mask = (1 << bitdepth) - 1;
	const int scale = !grayscale ? 1 : bitdepth == 1 ? 255 : bitdepth == 2 ? 0x55 : 0x11;
	for (size_t x = width; x-- > 0;)
	{
		size_t bit = x * bitdepth;
		int shift = 8 - bitdepth - int(bit & 7);
		int val = (rowin[bit >> 3] >> shift) & mask;
		rowout[x] = uint8_t(val * scale);
	}
}

// The bytes of a row of pixels at a bit depth; 0 for a depth that cannot be read.
static size_t RowBytes(size_t pixels, int bitdepth, size_t bytesPerPixel)
{
	switch (bitdepth)
	{
	case 1: return (pixels + 7) / 8;
	case 2: return (pixels + 3) / 4;
	case 4: return (pixels + 1) / 2;
	case 8: return pixels * bytesPerPixel;
	default: return 0;
	}
}

namespace
{

// Feeds the compressed bytes of the IDAT chunks, one after another, to an inflate stream.
class FIDATSource
{
public:
	FIDATSource(FileReader *file, unsigned int chunklen)
		: File(file), ChunkLeft(chunklen), LastIDAT(false)
	{
	}

	// Refills the stream's input when it is empty; false when no more input follows.
	bool Fill(z_stream &stream)
	{
		while (stream.avail_in == 0)
		{
			if (ChunkLeft > 0)
			{
				long want = ChunkLeft < PNG_READ_SIZE ? long(ChunkLeft) : long(PNG_READ_SIZE);
				long got = File->Read(Input, want);
				if (got <= 0)
				{
					// The file ends inside the chunk.
					ChunkLeft = 0;
					LastIDAT = true;
					return false;
				}
				ChunkLeft -= unsigned(got);
				stream.next_in = Input;
				stream.avail_in = uInt(got);
			}
			else if (!LastIDAT)
			{
				// This chunk's CRC and the next chunk's header: more data when it is an IDAT.
				uint8_t next[12];
				if (File->Read(next, 12) == 12 && memcmp(next + 8, "IDAT", 4) == 0)
				{
					ChunkLeft = GetBig32(next + 4);
				}
				else
				{
					LastIDAT = true;
				}
			}
			else
			{
				return false;
			}
		}
		return true;
	}

private:
	FileReader *File;
	unsigned int ChunkLeft;
	bool LastIDAT;
	uint8_t Input[PNG_READ_SIZE];
};

struct FPass
{
	int XStart, YStart, XStep, YStep;
};

const FPass Adam7Passes[7] = {
	{ 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 },
};
const FPass WholeImagePass = { 0, 0, 1, 1 };

}

bool M_ReadIDAT(FileReader *file, uint8_t *buffer, int width, int height, int pitch,
	uint8_t bitdepth, uint8_t colortype, uint8_t interlace, unsigned int chunklen)
{
	const size_t bytesPerPixel = colortype == 2 ? 3 : colortype == 4 ? 2 : colortype == 6 ? 4 : 1;
	if (bitdepth != 1 && bitdepth != 2 && bitdepth != 4 && bitdepth != 8)
	{
		return false;
	}
	if (width <= 0 || height <= 0)
	{
		return true;
	}
	// Every row must fit in the caller's pitch, unpacked.
	const size_t fullRowBytes = size_t(width) * (bitdepth == 8 ? bytesPerPixel : 1);
	if (pitch < 0 || fullRowBytes > size_t(pitch))
	{
		return false;
	}
	// Filtering works on whole bytes: below 8 bits the byte to the left is the one to compare.
	const size_t filterBpp = bitdepth < 8 ? 1 : bytesPerPixel;
	const size_t pixelBytes = bitdepth < 8 ? 1 : bytesPerPixel;
	const size_t maxRowBytes = RowBytes(size_t(width), bitdepth, bytesPerPixel);

	const FPass *passes = interlace == 1 ? Adam7Passes : &WholeImagePass;
	const int numPasses = interlace == 1 ? 7 : 1;

	z_stream stream;
	memset(&stream, 0, sizeof(stream));
	if (inflateInit(&stream) != Z_OK)
	{
		return false;
	}

	// The filter byte and a row; two pass rows (this one and the one above); unpacked pixels;
	// and the zero row above each pass's first row.
	std::unique_ptr<uint8_t[]> inrow(new uint8_t[maxRowBytes + 1]);
	std::unique_ptr<uint8_t[]> passrows(new uint8_t[maxRowBytes * 2 + 1]);
	std::unique_ptr<uint8_t[]> unpacked(new uint8_t[size_t(width)]);
	std::unique_ptr<uint8_t[]> zeros(new uint8_t[maxRowBytes + 1]());
	std::unique_ptr<FIDATSource> source(new FIDATSource(file, chunklen));

	int pass = -1;
	int y = 0;
	size_t passPixels = 0, passBytes = 0;
	bool straight = false;
	const uint8_t *prev = zeros.get();
	int passRowIndex = 0;
	int lastStraightRow = -1;

	// Moves to the next pass that has pixels; false after the last one.
	auto nextPass = [&]() -> bool
	{
		while (++pass < numPasses)
		{
			const FPass &p = passes[pass];
			if (p.XStart < width && p.YStart < height)
			{
				passPixels = size_t(width - p.XStart + p.XStep - 1) / size_t(p.XStep);
				passBytes = RowBytes(passPixels, bitdepth, bytesPerPixel);
				straight = interlace != 1 || pass == 6;
				y = p.YStart;
				prev = zeros.get();
				return true;
			}
		}
		return false;
	};

	bool ok = true;
	if (nextPass())
	{
		stream.next_out = inrow.get();
		stream.avail_out = uInt(passBytes + 1);
		for (;;)
		{
			// Without more input inflate may still hold output for the rows; when it has none
			// either it reports that it cannot go on, and the data was cut short.
			source->Fill(stream);
			int err = inflate(&stream, Z_SYNC_FLUSH);
			if (err != Z_OK && err != Z_STREAM_END)
			{
				ok = false;
				break;
			}
			if (stream.avail_out == 0)
			{
				const FPass &p = passes[pass];
				uint8_t *imagerow = buffer + size_t(y) * size_t(pitch);
				if (straight)
				{
					UnfilterRow(passBytes, imagerow, inrow.get() + 1, inrow[0], prev, filterBpp);
					prev = imagerow;
					lastStraightRow = y;
				}
				else
				{
					uint8_t *cur = passrows.get() + maxRowBytes * passRowIndex;
					passRowIndex ^= 1;
					UnfilterRow(passBytes, cur, inrow.get() + 1, inrow[0], prev, filterBpp);
					prev = cur;
					const uint8_t *pixels = cur;
					if (bitdepth < 8)
					{
						UnpackPixels(passPixels, bitdepth, cur, unpacked.get(), colortype == 0);
						pixels = unpacked.get();
					}
					uint8_t *dest = imagerow + size_t(p.XStart) * pixelBytes;
					const size_t step = size_t(p.XStep) * pixelBytes;
					for (size_t x = 0; x < passPixels; ++x, dest += step, pixels += pixelBytes)
					{
						memcpy(dest, pixels, pixelBytes);
					}
				}
				y += p.YStep;
				if (y >= height && !nextPass())
				{
					break;
				}
				stream.next_out = inrow.get();
				stream.avail_out = uInt(passBytes + 1);
			}
			if (err == Z_STREAM_END)
			{
				break;
			}
		}
	}
	inflateEnd(&stream);
	if (!ok)
	{
		return false;
	}

	// Rows filled straight still hold packed pixels: unpack them in place.
	if (bitdepth < 8 && lastStraightRow >= 0)
	{
		const int first = interlace == 1 ? 1 : 0;
		const int step = interlace == 1 ? 2 : 1;
		for (int row = first; row <= lastStraightRow; row += step)
		{
			uint8_t *imagerow = buffer + size_t(row) * size_t(pitch);
			UnpackPixels(size_t(width), bitdepth, imagerow, imagerow, colortype == 0);
		}
	}
	return true;
}

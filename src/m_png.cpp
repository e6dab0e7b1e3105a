// PNG chunk writing and the chunk index of an opened PNG file, the part savegames need to append
// and find their data chunks.

#include <string.h>
#include <zlib.h>

#include "m_png.h"
#include "files.h"

static const uint8_t PNG_SIGNATURE[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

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
	if (bDeleteFilePtr)
	{
		delete File;
	}
}

bool M_AppendPNGChunk(FILE *file, uint32_t chunkID, const uint8_t *chunkData, uint32_t len)
{
	uint8_t head[8];
	uint8_t tail[4];

	PutBig32(head, len);
	memcpy(head + 4, &chunkID, 4);
	uint32_t crc = uint32_t(crc32(0, head + 4, 4));
	if (len != 0)
	{
		crc = uint32_t(crc32(crc, chunkData, len));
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

bool M_FinishPNG(FILE *file)
{
	static const uint8_t iend[12] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 };
	return fwrite(iend, 1, 12, file) == 12;
}

// Walks the chunk headers from IHDR to IEND. CRCs are not checked and unknown chunks are listed as
// they are; a file that ends before its IEND, or has no image data, is not a PNG file.
PNGHandle *M_VerifyPNG(FILE *file)
{
	uint8_t head[16];

	if (fread(head, 1, 16, file) != 16 || memcmp(head, PNG_SIGNATURE, 8) != 0 || memcmp(head + 12, "IHDR", 4) != 0)
	{
		return nullptr;
	}

	PNGHandle *png = new PNGHandle(file);
	PNGHandle::Chunk chunk;
	chunk.ID = PNG_ID('I', 'H', 'D', 'R');
	chunk.Offset = 16;
	chunk.Size = GetBig32(head + 8);
	png->Chunks.Push(chunk);
	png->File->Seek(16, 0);

	bool sawIDAT = false;
	for (;;)
	{
		// Step over the current chunk's data and CRC, then read the next header.
		uint8_t next[8];
		if (png->File->Seek(long(chunk.Size) + 4, 1) != 0 || png->File->Read(next, 8) != 8)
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
		if (offset < 0 || uint64_t(offset) > 0xFFFFFFFFu)
		{
			break;
		}
		chunk.Offset = uint32_t(offset);
		if (chunk.ID == PNG_ID('I', 'D', 'A', 'T'))
		{
			sawIDAT = true;
		}
		png->Chunks.Push(chunk);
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
			png->File->Seek(chunk.Offset, 0);
			return chunk.Size;
		}
	}
	return 0;
}

unsigned int M_FindPNGChunk(PNGHandle *png, uint32_t chunkID)
{
	png->ChunkPt = 0;
	return M_NextPNGChunk(png, chunkID);
}

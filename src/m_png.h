// PNG files: the container of savegames and the format of screenshots. Chunks are appended to an
// open stdio stream; a PNGHandle indexes the chunks of a file so they can be found by type.

#ifndef M_PNG_H
#define M_PNG_H

#include <cstdint>
#include <cstdio>
#include "tarray.h"

class FileReader;

struct PNGHandle
{
	struct Chunk
	{
		uint32_t ID;		// the four type bytes as they lie in the file
		uint32_t Offset;	// file offset of the chunk's data
		uint32_t Size;		// data length
	};

	FileReader *File;
	bool bDeleteFilePtr;
	TArray<Chunk> Chunks;
	unsigned int ChunkPt;	// where the next search by type starts

	PNGHandle(FILE *file);
	PNGHandle(FileReader *file);
	~PNGHandle();

	PNGHandle(const PNGHandle &) = delete;
	PNGHandle &operator=(const PNGHandle &) = delete;
};

// A chunk type from its four characters, as the bytes lie in the file.
constexpr uint32_t PNG_ID(char a, char b, char c, char d)
{
	return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) | (uint32_t(uint8_t(d)) << 24);
}

// Appends one chunk: big-endian length, type, data, big-endian CRC-32 of type and data.
bool M_AppendPNGChunk(FILE *file, uint32_t chunkID, const uint8_t *chunkData, uint32_t len);
// Appends the IEND chunk that ends the file.
bool M_FinishPNG(FILE *file);

// Indexes the PNG file the stream is positioned at; null when it is not a complete PNG file.
PNGHandle *M_VerifyPNG(FILE *file);
void M_FreePNG(PNGHandle *png);
// The size of the first chunk of the type, with the handle's reader at its data; 0 when absent.
unsigned int M_FindPNGChunk(PNGHandle *png, uint32_t chunkID);
// The same for the next such chunk after the last one found.
unsigned int M_NextPNGChunk(PNGHandle *png, uint32_t chunkID);

#endif

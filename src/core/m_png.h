// PNG files: the format of screenshots and the container of savegames. Writing makes a file of one
// image (always 8 bits a channel, unfiltered, not interlaced) to which callers append their own
// chunks before finishing it; reading indexes a file's chunks so they can be found by type, keeps
// its text chunks, and decodes image data of every colour type at bit depths 1, 2, 4 and 8, plain
// or Adam7-interlaced. Every length read from a file is checked against the file before use.
#ifndef M_PNG_H
#define M_PNG_H

#include <cstdint>
#include <cstdio>
#include "tarray.h"
#include "c_cvars.h"

class FileReader;
class FIntCVar;
class FFloatCVar;
struct PalEntry;

// The pixel layout of an image to be written.
enum ESSType
{
	SS_PAL,		// one byte a pixel, an index into a 256-colour palette
	SS_RGB,		// red, green, blue
	SS_BGRA		// blue, green, red and an ignored fourth byte
};

// The settings of written files, console variables kept in the global section of the settings
// file: png_level is the zlib level of the image data (0 ... 9, default 5; other values are set
// back into that range), png_gamma the gamma recorded in gAMA (0, the default, records the
// display gamma, the console variable Gamma of the palette code, instead).
extern FIntCVar png_level;
extern FFloatCVar png_gamma;

// The chunk index of an opened PNG file.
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
	// The data of every tEXt chunk (keyword, NUL, text), each NUL-terminated, owned (new[]).
	TArray<char *> TextChunks;
	unsigned int ChunkPt;	// where the next search by type starts

	// Over the whole stream, which moves to offset 0; the handle owns that reader.
	PNGHandle(FILE *file);
	// Over a reader that stays the caller's.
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

// Writing. Each returns true when every byte was written; nothing is printed.

// Signature, IHDR, gAMA, for a paletted image PLTE (256 colours), then the image data. No IEND:
// the caller appends its chunks and ends with M_FinishPNG. Rows follow each other at pitch bytes.
bool M_CreatePNG(FILE *file, const uint8_t *buffer, const PalEntry *pal, ESSType color_type, int width, int height, int pitch);
// A fixed 55-byte file of one black greyscale pixel, without IEND.
bool M_CreateDummyPNG(FILE *file);
// The IDAT chunks of an image, unfiltered rows deflated at png_level.
bool M_SaveBitmap(const uint8_t *from, ESSType color_type, int width, int height, int pitch, FILE *file);
// Appends one chunk: big-endian length, type, data, big-endian CRC-32 of type and data.
bool M_AppendPNGChunk(FILE *file, uint32_t chunkID, const uint8_t *chunkData, uint32_t len);
// Appends a tEXt chunk: the keyword cut to 79 characters, a NUL, the text.
bool M_AppendPNGText(FILE *file, const char *keyword, const char *text);
// Appends the IEND chunk that ends the file.
bool M_FinishPNG(FILE *file);

// Reading.

// Indexes the PNG file the stream is positioned at the start of; null when it is not a complete
// PNG file (bad signature, IHDR not first, no IDAT before IEND, a chunk beyond the file's end).
// CRCs are not checked.
PNGHandle *M_VerifyPNG(FILE *file);
// Null is allowed.
void M_FreePNG(PNGHandle *png);
// The size of the first chunk of the type, with the handle's reader at its data; 0 when absent.
unsigned int M_FindPNGChunk(PNGHandle *png, uint32_t chunkID);
// The same for the next such chunk after the last one found.
unsigned int M_NextPNGChunk(PNGHandle *png, uint32_t chunkID);
// Checks the CRC of every indexed chunk against its data. True when all match; otherwise false,
// with the type of the first chunk that does not match in *badChunk (when given). Moves the
// handle's reader.
bool M_CheckPNGCRCs(PNGHandle *png, uint32_t *badChunk);
// A new copy (free with delete[]) of the text of the first tEXt chunk with the keyword, or null.
char *M_GetPNGText(PNGHandle *png, const char *keyword);
// The same into the caller's buffer, padded with NULs like strncpy and always NUL-terminated.
bool M_GetPNGText(PNGHandle *png, const char *keyword, char *buffer, size_t buffsize);

// Decodes the image data that starts at the reader's position (the data of the first IDAT chunk,
// idatlen bytes; later IDAT chunks follow it) into height rows of pitch bytes. Each row receives
// width pixels of 1 (colour types 0 and 3), 2 (type 4), 3 (type 2) or 4 (type 6) bytes; depths
// below 8 are unpacked to a byte a pixel, greyscale scaled to 0 ... 255. False on a zlib error,
// truncated data, a bit depth other than 1, 2, 4 or 8, or rows that do not fit in pitch; rows the
// data did not reach are left as they were.
bool M_ReadIDAT(FileReader *file, uint8_t *buffer, int width, int height, int pitch,
	uint8_t bitdepth, uint8_t colortype, uint8_t interlace, unsigned int idatlen);

#endif

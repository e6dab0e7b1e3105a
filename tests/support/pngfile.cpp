/*
 * Writes, reads and edits PNG files for tests. One path decodes a paletted image through the
 * engine's PNG reader; the other works on bytes in memory, where SplitPNG yields chunks,
 * WithPNGText changes them and JoinPNG assembles a file again with fresh lengths and checksums.
 */
#include "pngfile.h"
#include "m_png.h"
#include "files.h"
#include "m_compress.h"

#include <string.h>

namespace testsupport
{

// Only the signature, header and pixel data are written, with no IEND, so the caller can append
// further chunks.
void WriteTinyPNGStart(FILE *file)
{
	static const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
	// 1 x 1 pixel, 8 bits, greyscale, no interlace.
	static const uint8_t ihdr[13] = { 0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0 };
	// A zlib stream of the one row: filter byte 0 and the pixel 0.
	static const uint8_t idat[10] = { 0x68, 0xDE, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01 };
	fwrite(signature, 1, 8, file);
	M_AppendPNGChunk(file, PNG_ID('I', 'H', 'D', 'R'), ihdr, sizeof(ihdr));
	M_AppendPNGChunk(file, PNG_ID('I', 'D', 'A', 'T'), idat, sizeof(idat));
}

PalettedPNG ReadPalettedPNG(const std::string &path)
{
	PalettedPNG result;
	FILE *f = fopen(path.c_str(), "rb");
	if (f == nullptr) return result;
	PNGHandle *png = M_VerifyPNG(f);
	if (png == nullptr)
	{
		fclose(f);
		return result;
	}
	uint8_t ihdr[13];
	// The header chunk is always 13 bytes long; with another length, or none found, the result
	// stays not ok.
	if (M_FindPNGChunk(png, PNG_ID('I', 'H', 'D', 'R')) == 13)
	{
		png->File->Read(ihdr, 13);
		// PNG numbers are big-endian: the bytes 0, 0, 1, 64 give 1 * 256 + 64 = 320.
		result.width = (ihdr[0] << 24) | (ihdr[1] << 16) | (ihdr[2] << 8) | ihdr[3];
		result.height = (ihdr[4] << 24) | (ihdr[5] << 16) | (ihdr[6] << 8) | ihdr[7];
		unsigned plte = M_FindPNGChunk(png, PNG_ID('P', 'L', 'T', 'E'));
		result.palette.resize(plte);
		if (plte > 0) png->File->Read(result.palette.data(), plte);
		result.pixels.resize(size_t(result.width) * result.height);
		unsigned idatlen = M_FindPNGChunk(png, PNG_ID('I', 'D', 'A', 'T'));
		// Colour type 3 means indexed colour. The test comes first, so pixels of another type are
		// not decoded and ok stays false, though the size is still filled in.
		result.ok = ihdr[9] == 3 && M_ReadIDAT(png->File, result.pixels.data(), result.width, result.height,
			result.width, ihdr[8], ihdr[9], ihdr[12], idatlen);
		char *text = M_GetPNGText(png, "Software");
		if (text != nullptr)
		{
			result.software = text;
			// The text comes as an array the caller owns, so it is copied and then freed.
			delete[] text;
		}
	}
	M_FreePNG(png);
	fclose(f);
	return result;
}

static uint32_t Big32(const std::string &s, size_t at)
{
	// The casts to uint8_t keep a byte of 0x80 or more from being sign-extended where char is
	// signed.
	return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
		uint8_t(s[at + 3]);
}

std::vector<PNGFileChunk> SplitPNG(const std::string &file)
{
	std::vector<PNGFileChunk> out;
	size_t at = 8;
	// Twelve bytes is the smallest chunk: length, type and checksum of 4 each. A 13-byte header at
	// offset 8 moves at to 8 + 12 + 13 = 33. The stored checksum is skipped, not compared.
	while (at + 12 <= file.size())
	{
		uint32_t len = Big32(file, at);
		out.push_back({ file.substr(at + 4, 4), file.substr(at + 8, len) });
		at += 12 + size_t(len);
	}
	return out;
}

std::string JoinPNG(const std::vector<PNGFileChunk> &chunks)
{
	std::string out = "\x89PNG\r\n\x1a\n";
	for (const PNGFileChunk &c : chunks)
	{
		uint32_t len = uint32_t(c.data.size());
		for (int i = 3; i >= 0; --i) out += char(len >> (8 * i));
		// The checksum covers the type and the data but not the length, so those two are joined
		// first.
		std::string td = c.type + c.data;
		out += td;
		uint32_t crc = CalcCRC32(reinterpret_cast<const uint8_t *>(td.data()), unsigned(td.size()));
		for (int i = 3; i >= 0; --i) out += char(crc >> (8 * i));
	}
	return out;
}

std::vector<PNGFileChunk> WithPNGText(std::vector<PNGFileChunk> chunks, const char *keyword, const char *text)
{
	for (size_t i = 0; i < chunks.size(); ++i)
	{
		// Comparing the terminating zero as well keeps "Title" from matching a keyword such as
		// "Title2".
		if (chunks[i].type == "tEXt" && chunks[i].data.compare(0, strlen(keyword) + 1, std::string(keyword) + '\0') == 0)
		{
			if (text == nullptr)
			{
				// Erasing shifts the later chunks down, which is harmless as the loop ends at the
				// first match.
				chunks.erase(chunks.begin() + i);
			}
			else
			{
				chunks[i].data = std::string(keyword) + '\0' + text;
			}
			break;
		}
	}
	return chunks;
}

}

#include "pngfile.h"
#include "m_png.h"
#include "files.h"

namespace testsupport
{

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
	if (M_FindPNGChunk(png, PNG_ID('I', 'H', 'D', 'R')) == 13)
	{
		png->File->Read(ihdr, 13);
		result.width = (ihdr[0] << 24) | (ihdr[1] << 16) | (ihdr[2] << 8) | ihdr[3];
		result.height = (ihdr[4] << 24) | (ihdr[5] << 16) | (ihdr[6] << 8) | ihdr[7];
		unsigned plte = M_FindPNGChunk(png, PNG_ID('P', 'L', 'T', 'E'));
		result.palette.resize(plte);
		if (plte > 0) png->File->Read(result.palette.data(), plte);
		result.pixels.resize(size_t(result.width) * result.height);
		unsigned idatlen = M_FindPNGChunk(png, PNG_ID('I', 'D', 'A', 'T'));
		result.ok = ihdr[9] == 3 && M_ReadIDAT(png->File, result.pixels.data(), result.width, result.height,
			result.width, ihdr[8], ihdr[9], ihdr[12], idatlen);
		char *text = M_GetPNGText(png, "Software");
		if (text != nullptr)
		{
			result.software = text;
			delete[] text;
		}
	}
	M_FreePNG(png);
	fclose(f);
	return result;
}

}

#include "pngfile.h"
#include "m_png.h"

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

}

// Feeds arbitrary bytes to the PNG reader: the chunk index, the text chunks and the image decoder.
// A file that is not a PNG must be refused and damaged image data must make the decoder return
// false, never crash, hang or allocate more than the file can back.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "m_png.h"
#include "files.h"
#include "fuzz_support.h"

static uint32_t Big32(const uint8_t *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size == 0) return 0;
	FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
	if (file == nullptr) return 0;

	PNGHandle *png = M_VerifyPNG(file);
	if (png != nullptr)
	{
		char *text = M_GetPNGText(png, "Title");
		delete[] text;
		char buffer[16];
		M_GetPNGText(png, "Comment", buffer, sizeof(buffer));
		uint32_t bad;
		M_CheckPNGCRCs(png, &bad);

		uint8_t ihdr[13];
		if (M_FindPNGChunk(png, PNG_ID('I', 'H', 'D', 'R')) >= 13 && png->File->Read(ihdr, 13) == 13)
		{
			uint32_t width = Big32(ihdr), height = Big32(ihdr + 4);
			// The image buffer is the caller's: keep it to a size a texture could have.
			if (width > 0 && height > 0 && uint64_t(width) * height <= (1u << 20))
			{
				int pitch = int(width) * 4;
				std::vector<uint8_t> image(size_t(pitch) * height);
				unsigned int idatlen = M_FindPNGChunk(png, PNG_ID('I', 'D', 'A', 'T'));
				M_ReadIDAT(png->File, image.data(), int(width), int(height), pitch, ihdr[8], ihdr[9], ihdr[12], idatlen);
			}
		}
		M_FreePNG(png);
	}
	fclose(file);
	return 0;
}

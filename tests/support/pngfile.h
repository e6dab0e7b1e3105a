// A smallest PNG file for tests that store chunks in one: the signature, a 1 x 1 greyscale IHDR and
// one IDAT, written to the stream's current position. The caller appends its chunks and IEND.
#ifndef TESTS_SUPPORT_PNGFILE_H
#define TESTS_SUPPORT_PNGFILE_H

#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace testsupport
{

void WriteTinyPNGStart(FILE *file);

// A PNG file of 8-bit paletted pixels read back: its size, its pixels row after row, its palette
// as red, green, blue bytes and its "Software" text.
struct PalettedPNG
{
	bool ok = false;
	int width = 0, height = 0;
	std::vector<uint8_t> pixels;
	std::vector<uint8_t> palette;
	std::string software;
};
PalettedPNG ReadPalettedPNG(const std::string &path);

}

#endif

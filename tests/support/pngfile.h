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

// One chunk of a PNG file: its four type characters and its data.
struct PNGFileChunk
{
	std::string type;
	std::string data;
};

// The chunks of a PNG file's bytes, in order; a chunk cut short keeps the bytes present.
std::vector<PNGFileChunk> SplitPNG(const std::string &file);
// The bytes of a PNG file of these chunks, with their lengths and CRCs.
std::string JoinPNG(const std::vector<PNGFileChunk> &chunks);
// The chunks with the tEXt chunk of the keyword given this text, or dropped when text is null.
std::vector<PNGFileChunk> WithPNGText(std::vector<PNGFileChunk> chunks, const char *keyword, const char *text);

}

#endif

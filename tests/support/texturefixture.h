// Texture fixtures: a solid texture for tests that need names and sizes in the texture manager,
// a known test palette, and builders of the picture and texture lumps the texture code reads.
#ifndef TESTS_SUPPORT_TEXTUREFIXTURE_H
#define TESTS_SUPPORT_TEXTUREFIXTURE_H

#include <string>
#include <utility>
#include <vector>

#include "textures.h"

namespace testsupport
{

// A width x height texture whose every pixel is color. Owned by whoever adds it to TexMan.
FTexture *NewSolidTexture(const char *name, int usetype, int width, int height, BYTE color = 1);

// Sets the game palette to a grey ramp (entry i is (i, i, i)) whose entry 255 repeats the black of
// entry 0, so the remap sends colour 0 to 255 and keeps every other index; the colour matcher
// and the 15-bit colour table follow it.
void SetTestPalette();

// One post of a patch column: the top delta as stored and the pixels.
struct Post
{
	int delta;
	std::string pixels;
};

// A patch lump: the header, the column table, then each column's posts, each column ended by 255.
std::string BuildPatch(int width, int height, int left, int top, const std::vector<std::vector<Post>> &columns);

// A PNAMES lump of 8-byte names.
std::string BuildPNames(const std::vector<std::string> &names);

// A texture record of TEXTURE1/TEXTURE2.
struct TexturePatch
{
	int x, y, patch;
};
struct TextureRecord
{
	std::string name;
	int width, height;
	std::vector<TexturePatch> patches;
	int flags = 0;
	int xscale = 0, yscale = 0;
};
// A TEXTURE1 or TEXTURE2 lump, in the long form or the short one.
std::string BuildTextureLump(const std::vector<TextureRecord> &records, bool shortform = false);

// A PNG file of raw rows (each row's bytes without its filter byte; rows are stored unfiltered),
// with the chunks (type, data) between IHDR and IDAT, then IEND.
std::string BuildPNG(int width, int height, int bitdepth, int colortype, const std::string &rows,
	const std::vector<std::pair<std::string, std::string>> &chunks = {}, int interlace = 0);
// A chunk: length, type, data and CRC.
std::string PNGChunk(const std::string &type, const std::string &data);

}

#endif

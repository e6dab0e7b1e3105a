// Raw pages: a full 320x200 screen of palette indices in rows, 64000 bytes with no header.
#include "imagetextures.h"

#include <string.h>

#include "v_palette.h"
#include "w_wad.h"

const FTexture::Span FRawPageTexture::DummySpans[2] = { { 0, 200 }, { 0, 0 } };

// 64000 bytes that do not hold a well-formed patch. A patch that happens to be 64000 bytes long
// is left to the patch test.
static bool CheckIfRaw(FileReader &data)
{
	if (data.GetLength() != 64000) return false;

	TArray<BYTE> buf;
	buf.Resize(64000);
	data.Seek(0, SEEK_SET);
	if (data.Read(&buf[0], 64000) != 64000) return true;
	const BYTE *source = &buf[0];

	int width = ReadLumpShort(source);
	int height = ReadLumpShort(source + 2);
	if (height <= 0 || height > 509 || width <= 0 || width > 15996) return true;

	bool gapAtStart = false;
	for (int x = 0; x < width; x++)
	{
		uint32_t ofs = ReadLumpLong(source + 8 + 4 * x);
		if (ofs == uint32_t(width) * 4 + 8)
		{
			gapAtStart = true;
			continue;
		}
		if (ofs >= 64000 - 1) return true;

		// Walk the column's posts; one that runs off the page means this is no patch.
		uint32_t pos = ofs;
		while (source[pos] != 255)
		{
			if (pos + 1 >= 64000) return true;
			pos += source[pos + 1] + 4;
			if (pos >= 64000) return true;
		}
	}
	return !gapAtStart;
}

FTexture *RawPageTexture_TryCreate(FileReader &file, int lumpnum)
{
	if (!CheckIfRaw(file)) return nullptr;
	return new FRawPageTexture(lumpnum);
}

FRawPageTexture::FRawPageTexture(int lumpnum)
	: FTexture(nullptr, lumpnum)
{
	Width = 320;
	Height = 200;
	WidthBits = 8;
	HeightBits = 8;
	WidthMask = 255;
}

FRawPageTexture::~FRawPageTexture()
{
	Unload();
}

void FRawPageTexture::Unload()
{
	delete[] ColumnPixels;
	ColumnPixels = nullptr;
}

const BYTE *FRawPageTexture::GetPixels()
{
	if (ColumnPixels == nullptr) MakeTexture();
	return ColumnPixels;
}

const BYTE *FRawPageTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	if (ColumnPixels == nullptr) MakeTexture();
	if (column >= 320) column %= 320;
	if (spans_out != nullptr) *spans_out = DummySpans;
	return ColumnPixels + column * 200;
}

void FRawPageTexture::MakeTexture()
{
	BYTE page[64000];
	memset(page, 0, sizeof(page));
	FWadLump lump = Wads.OpenLumpNum(SourceLump);
	lump.Read(page, sizeof(page));
	ColumnPixels = new BYTE[64000];
	FlipNonSquareBlockRemap(ColumnPixels, page, 320, 200, 320, GPalette.IndexRemap);
}

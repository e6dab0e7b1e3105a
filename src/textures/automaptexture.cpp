// The automap's background page AUTOPAGE: rows of 320 palette indices, used as they are.
#include "imagetextures.h"

#include <string.h>

#include "w_wad.h"

FTexture *AutomapTexture_TryCreate(FileReader &data, int lumpnum)
{
	if (data.GetLength() < 320) return nullptr;
	if (!Wads.CheckLumpName(lumpnum, "AUTOPAGE")) return nullptr;
	return new FAutomapTexture(lumpnum);
}

FAutomapTexture::FAutomapTexture(int lumpnum)
	: FTexture(nullptr, lumpnum)
{
	Width = 320;
	// Bytes that do not fill a row are ignored; a page is at most as high as a texture can be.
	int rows = Wads.LumpLength(lumpnum) / 320;
	Height = WORD(rows > 0xFFFF ? 0xFFFF : rows);
	CalcBitSize();
	DummySpans[0].TopOffset = 0;
	DummySpans[0].Length = Height;
	DummySpans[1].TopOffset = 0;
	DummySpans[1].Length = 0;
}

FAutomapTexture::~FAutomapTexture()
{
	Unload();
}

void FAutomapTexture::Unload()
{
	delete[] ColumnPixels;
	ColumnPixels = nullptr;
}

const BYTE *FAutomapTexture::GetPixels()
{
	if (ColumnPixels == nullptr) MakeTexture();
	return ColumnPixels;
}

const BYTE *FAutomapTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	if (ColumnPixels == nullptr) MakeTexture();
	column = WrapColumn(column);
	if (spans_out != nullptr) *spans_out = DummySpans;
	return ColumnPixels + size_t(column) * Height;
}

void FAutomapTexture::MakeTexture()
{
	FLumpData lump(SourceLump);
	const BYTE *data = lump.Data;
	size_t size = lump.Size;
	size_t numpix = size_t(Width) * Height;
	ColumnPixels = new BYTE[numpix];
	memset(ColumnPixels, 0, numpix);
	for (size_t y = 0; y < Height; y++)
	{
		for (size_t x = 0; x < Width; x++)
		{
			size_t src = x + 320 * y;
			if (src < size) ColumnPixels[x * Height + y] = data[src];
		}
	}
}

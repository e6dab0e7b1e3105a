// Flats: square blocks of palette indices in rows, with no header; the lump's length gives the size.
#include "imagetextures.h"

#include <string.h>

#include "v_palette.h"
#include "w_wad.h"

// Turns a headerless lump into a square texture of palette indices. The constructor takes the size
// from the lump's length alone. The pixels are read at the first GetPixels or GetColumn, turned
// from rows into columns and remapped, then kept until Unload frees them.
FTexture *FlatTexture_TryCreate(FileReader &, int lumpnum)
{
	return new FFlatTexture(lumpnum);
}

FFlatTexture::FFlatTexture(int lumpnum)
	: FTexture(nullptr, lumpnum)
{
	int bits;
	switch (Wads.LumpLength(lumpnum))
	{
	case 64: bits = 3; break;
	case 256: bits = 4; break;
	case 1024: bits = 5; break;
	case 4096: bits = 6; break;
	case 16384: bits = 7; break;
	case 65536: bits = 8; break;
	// A length that matches no listed square counts as 64 x 64; MakeTexture then pads what is
	// missing or leaves the surplus unread.
	default: bits = 6; break;
	}
	Masked = false;
	WidthBits = HeightBits = BYTE(bits);
	Width = Height = WORD(1 << bits);
	WidthMask = WORD((1 << bits) - 1);
	DummySpans[0].TopOffset = 0;
	// One span covers the whole column, and the zero-length span after it ends the list.
	DummySpans[0].Length = Height;
	DummySpans[1].TopOffset = 0;
	DummySpans[1].Length = 0;
}

FFlatTexture::~FFlatTexture()
{
	Unload();
}

void FFlatTexture::Unload()
{
	delete[] ColumnPixels;
	ColumnPixels = nullptr;
}

const BYTE *FFlatTexture::GetPixels()
{
	if (ColumnPixels == nullptr) MakeTexture();
	return ColumnPixels;
}

const BYTE *FFlatTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	if (ColumnPixels == nullptr) MakeTexture();
	column = WrapColumn(column);
	if (spans_out != nullptr) *spans_out = DummySpans;
	return ColumnPixels + size_t(column) * Height;
}

void FFlatTexture::MakeTexture()
{
	FWadLump lump = Wads.OpenLumpNum(SourceLump);
	long size = long(Width) * Height;
	ColumnPixels = new BYTE[size];
	long numread = lump.Read(ColumnPixels, size);
	if (numread < 0) numread = 0;
	// A short flat shows colour 187 where its data ends.
	if (numread < size) memset(ColumnPixels + numread, 0xBB, size - numread);
	FlipSquareBlockRemap(ColumnPixels, Width, Height, GPalette.IndexRemap);
}

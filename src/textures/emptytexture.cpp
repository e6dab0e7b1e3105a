// An 8-byte lump of zeros stands for a picture with nothing in it: one transparent pixel.
#include "imagetextures.h"

#include <string.h>

FTexture *EmptyTexture_TryCreate(FileReader &file, int lumpnum)
{
	if (file.GetLength() != 8) return nullptr;
	BYTE check[8];
	file.Seek(0, SEEK_SET);
	if (file.Read(check, 8) != 8) return nullptr;
	for (BYTE b : check)
	{
		if (b != 0) return nullptr;
	}
	return new FEmptyTexture(lumpnum);
}

FEmptyTexture::FEmptyTexture(int lumpnum)
	: FTexture(nullptr, lumpnum)
{
	Width = 1;
	Height = 1;
	WidthBits = 1;
	HeightBits = 1;
	WidthMask = 0;
	DummySpans[0].TopOffset = 0;
	DummySpans[0].Length = 0;
}

const BYTE *FEmptyTexture::GetColumn(unsigned int, const Span **spans_out)
{
	if (spans_out != nullptr) *spans_out = DummySpans;
	return &Pixel;
}

const BYTE *FEmptyTexture::GetPixels()
{
	return &Pixel;
}

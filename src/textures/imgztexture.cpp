// IMGZ images: "IMGZ", the size and offsets, a compression byte, then the pixels in rows, plain or
// packed with run-length codes. The pixels are palette indices used as they are.
#include "imagetextures.h"

#include <string.h>

#include "w_wad.h"

// Offset of the pixel data: the header is 24 bytes, 11 of them reserved.
static const int IMGZ_HEADER = 24;

FTexture *IMGZTexture_TryCreate(FileReader &file, int lumpnum)
{
	if (file.GetLength() < IMGZ_HEADER) return nullptr;

	char magic[4];
	file.Seek(0, SEEK_SET);
	if (file.Read(magic, 4) != 4 || memcmp(magic, "IMGZ", 4) != 0) return nullptr;

	WORD w = 0, h = 0;
	SWORD l = 0, t = 0;
	file >> w >> h >> l >> t;
	// A picture without pixels has no column to hand out. A run code of two bytes gives at most
	// 128 pixels, so data that could not describe the picture marks a damaged lump, and the
	// picture is not allocated at its claimed size.
	if (w == 0 || h == 0) return nullptr;
	if (uint64_t(w) * h > uint64_t(file.GetLength() - IMGZ_HEADER) * 64 + 128) return nullptr;
	return new FIMGZTexture(lumpnum, w, h, l, t);
}

FIMGZTexture::FIMGZTexture(int lumpnum, WORD w, WORD h, SWORD l, SWORD t)
	: FImageTexture(nullptr, lumpnum)
{
	Wads.GetLumpName(Name, lumpnum);
	Width = w;
	Height = h;
	LeftOffset = l;
	TopOffset = t;
	CalcBitSize();
}

void FIMGZTexture::MakeTexture()
{
	FLumpData lump(SourceLump);
	const BYTE *data = lump.Data;
	size_t size = lump.Size;

	// The lump may have changed since it was identified: a header that no longer fits, or a size
	// of 0, keeps the size the texture was made with.
	if (Width != 0xFFFF && size >= IMGZ_HEADER)
	{
		WORD w = WORD(ReadLumpShort(data + 4));
		WORD h = WORD(ReadLumpShort(data + 6));
		if (w != 0 && h != 0)
		{
			Width = w;
			Height = h;
			LeftOffset = SWORD(ReadLumpShort(data + 8));
			TopOffset = SWORD(ReadLumpShort(data + 10));
		}
	}
	CalcBitSize();

	size_t numpix = size_t(Width) * Height;
	ColumnPixels = new BYTE[numpix];
	memset(ColumnPixels, 0, numpix);
	if (size <= IMGZ_HEADER) return;

	// Pixels the data cannot supply stay 0, transparent.
	const BYTE *in = data + IMGZ_HEADER;
	const BYTE *end = data + size;
	bool packed = data[12] != 0;
	int literal = 0, runlen = 0;
	BYTE setval = 0;

	for (int y = 0; y < Height; y++)
	{
		BYTE *out = ColumnPixels + y;
		for (int x = 0; x < Width; x++, out += Height)
		{
			if (!packed)
			{
				if (in >= end) return;
				*out = *in++;
				continue;
			}
			for (;;)
			{
				if (literal > 0)
				{
					if (in >= end) return;
					*out = *in++;
					literal--;
					break;
				}
				if (runlen > 0)
				{
					*out = setval;
					runlen--;
					break;
				}
				if (in >= end) return;
				int code = int8_t(*in++);
				if (code >= 0)
				{
					literal = code + 1;
				}
				else if (code != -128)
				{
					runlen = 1 - code;
					if (in >= end) return;
					setval = *in++;
				}
			}
		}
	}
}

// Patches: the column-post picture format of sprites, wall patches and graphics. Each column is a
// list of posts, vertical runs of palette indices; rows no post covers are transparent.
#include "imagetextures.h"

#include <string.h>

#include "v_palette.h"
#include "basictypes.h"
#include "files.h"
#include "tarray.h"
#include "textures.h"

// A patch has a plausible size, a column table inside the lump, every column starting inside the
// lump, and at least one column starting right after the table (the first column always does).
static bool CheckIfPatch(FileReader &file)
{
	long len = file.GetLength();
	if (len < 13) return false;

	TArray<BYTE> data;
	data.Resize(unsigned(len));
	file.Seek(0, SEEK_SET);
	if (file.Read(&data[0], len) != len) return false;

	int height = ReadLumpShort(&data[2]);
	int width = ReadLumpShort(&data[0]);
	if (height <= 0 || height > 2048 || width <= 0 || width > 2048 || width >= len / 4) return false;
	if (8 + 4 * long(width) > len) return false;

	bool gapAtStart = false;
	for (int x = 0; x < width; x++)
	{
		uint32_t ofs = ReadLumpLong(&data[8 + 4 * x]);
		if (ofs == uint32_t(width) * 4 + 8)
		{
			gapAtStart = true;
		}
		else if (ofs >= uint32_t(len))
		{
			return false;
		}
	}
	return gapAtStart;
}

FTexture *PatchTexture_TryCreate(FileReader &file, int lumpnum)
{
	if (!CheckIfPatch(file)) return nullptr;
	patch_t header;
	file.Seek(0, SEEK_SET);
	file >> header.width >> header.height >> header.leftoffset >> header.topoffset;
	return new FPatchTexture(lumpnum, &header);
}

FPatchTexture::FPatchTexture(int lumpnum, patch_t *header)
	: FTexture(nullptr, lumpnum)
{
	Width = WORD(header->width);
	Height = WORD(header->height);
	LeftOffset = header->leftoffset;
	TopOffset = header->topoffset;
	CalcBitSize();
}

FPatchTexture::~FPatchTexture()
{
	Unload();
	if (ColumnSpans != nullptr) FreeSpans(ColumnSpans);
}

void FPatchTexture::Unload()
{
	delete[] ColumnPixels;
	ColumnPixels = nullptr;
}

const BYTE *FPatchTexture::GetPixels()
{
	if (ColumnPixels == nullptr) MakeTexture();
	return ColumnPixels;
}

const BYTE *FPatchTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	if (ColumnPixels == nullptr) MakeTexture();
	return PixelColumn(ColumnPixels, ColumnSpans, column, spans_out);
}

void FPatchTexture::MakeTexture()
{
	FLumpData lump(SourceLump);
	const BYTE *data = lump.Data;
	size_t size = lump.Size;

	BYTE remap[256];
	memcpy(remap, GPalette.IndexRemap, 256);
	// The front layer of a two-layer sky keeps colour 0 see-through.
	if (FrontSkyLayer) remap[0] = 0;

	// The column table was checked when the lump was identified, but the lump may have been a
	// different one then; an entry outside the lump leaves its column empty.
	size_t tableend = 8 + size_t(Width) * 4;

	if (SolidColumns)
	{
		ColumnPixels = new BYTE[size_t(Width) * Height];
		memset(ColumnPixels, 0, size_t(Width) * Height);
		for (int x = 0; x < Width; x++)
		{
			if (tableend > size) break;
			size_t start = size_t(ReadLumpLong(data + 8 + 4 * x)) + 3;
			BYTE *out = ColumnPixels + size_t(x) * Height;
			for (int y = 0; y < Height && start + y < size; y++)
			{
				out[y] = remap[data[start + y]];
			}
		}
		return;
	}

	size_t numpix = size_t(Width) * Height + (size_t(1) << HeightBits) - Height;
	ColumnPixels = new BYTE[numpix];
	memset(ColumnPixels, 0, numpix);

	// A post header is only read when all of it lies inside the lump.
	size_t maxpos = size >= 3 ? size - 3 : 0;
	// Columns may start anywhere in a shared chain of posts, so a lump of one long chain would
	// cost its width times the chain. A column that does not overlap itself has fewer posts than
	// rows, plus a few empty ones that move the top; one with many more only paints rows again.
	const int maxposts = 2 * Height + 256;
	for (int x = 0; x < Width && tableend <= size; x++)
	{
		BYTE *outcol = ColumnPixels + size_t(x) * Height;
		size_t pos = ReadLumpLong(data + 8 + 4 * x);
		int top = -1;

		for (int post = 0; post < maxposts && pos < maxpos && data[pos] != 255; post++)
		{
			int delta = data[pos];
			int len = data[pos + 1];
			// Tall patches: a delta not above the running top continues from it.
			if (delta > top) top = delta;
			else top += delta;
			// The top never goes back up, so once it is below the picture nothing more of the column
			// draws: it ends there (and the top never climbs towards the largest int).
			if (top >= Height) break;

			int count = len;
			if (top + count > Height) count = Height - top;
			// Pixels stop at the lump's end; what a truncated post cannot supply stays transparent.
			if (count > 0 && pos + 3 + size_t(count) > size) count = int(size - (pos + 3));
			if (count > 0)
			{
				const BYTE *in = data + pos + 3;
				for (int y = 0; y < count; y++)
				{
					outcol[top + y] = remap[in[y]];
				}
			}
			pos += size_t(len) + 4;
		}
	}
}

void FPatchTexture::HackHack(int newheight)
{
	FLumpData lump(SourceLump);
	const BYTE *data = lump.Data;
	size_t size = lump.Size;
	if (size < 8) return;

	int width = ReadLumpShort(data);
	int height = ReadLumpShort(data + 2);
	if (height != 256 || width <= 0 || 8 + size_t(width) * 4 > size) return;

	for (int x = 0; x < width; x++)
	{
		size_t col = ReadLumpLong(data + 8 + 4 * x);
		if (col + 260 >= size || data[col] != 0 || data[col + 1] != 0 || data[col + 260] != 255)
		{
			return;
		}
	}

	// Every column is one full post: read it as a solid picture.
	Unload();
	if (ColumnSpans != nullptr)
	{
		FreeSpans(ColumnSpans);
		ColumnSpans = nullptr;
	}
	Height = WORD(newheight);
	LeftOffset = 0;
	TopOffset = 0;
	SolidColumns = true;
	Masked = false;
}

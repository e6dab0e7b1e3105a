// Build engine ART files: tiles held in memory for as long as their textures live, each tile a
// column-major picture used where it lies in the file. Tile offsets and animations come from each
// tile's animation word.
#include <stdio.h>
#include <string.h>
#include <utility>

#include "sprites.h"
#include "st_start.h"
#include "textures.h"
#include "w_wad.h"
#include "basictypes.h"
#include "qstring.h"
#include "tarray.h"

namespace
{

const int ART_HEADER = 16;

uint32_t ReadLong(const BYTE *p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A tile of an ART file. The pixels belong to the texture manager's copy of the file.
class FBuildTexture : public FTexture
{
public:
	FBuildTexture(int tilenum, BYTE *pixels, int width, int height, int left, int top)
		: FTexture(nullptr, -1), ColumnPixels(pixels)
	{
		Width = WORD(width);
		Height = WORD(height);
		LeftOffset = SWORD(left);
		TopOffset = SWORD(top);
		CalcBitSize();
		Name.Format("BTIL%04d", tilenum);
		UseType = TEXUSE_BuildTile;
	}

	~FBuildTexture()
	{
		if (ColumnSpans != nullptr) FreeSpans(ColumnSpans);
	}

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override
	{
		return PixelColumn(ColumnPixels, ColumnSpans, column, spans_out);
	}
	const BYTE *GetPixels() override { return ColumnPixels; }
	void Unload() override {}

private:
	BYTE *ColumnPixels;
	Span **ColumnSpans = nullptr;
};

// The count of the tiles and the start of the pixel data, or 0 when the file is no ART file this
// engine reads: a version other than 1, no tiles, or arrays and pixels that do not fit in it.
int CheckTiles(const BYTE *tiles, size_t size, size_t *datastart)
{
	if (size < ART_HEADER || ReadLong(tiles) != 1)
	{
		return 0;
	}
	int first = int(ReadLong(tiles + 8));
	int last = int(ReadLong(tiles + 12));
	if (last < first)
	{
		return 0;
	}
	int64_t count = int64_t(last) - first + 1;
	// Tile numbers are at most four digits in their names, and every tile needs 8 bytes of arrays.
	if (count > 65536 || uint64_t(count) * 8 > size - ART_HEADER)
	{
		return 0;
	}
	const BYTE *widths = tiles + ART_HEADER;
	const BYTE *heights = widths + 2 * count;
	uint64_t pixels = 0;
	for (int64_t k = 0; k < count; k++)
	{
		pixels += uint64_t(widths[2 * k] | (widths[2 * k + 1] << 8)) * (heights[2 * k] | (heights[2 * k + 1] << 8));
	}
	size_t start = size_t(ART_HEADER + 8 * count);
	if (pixels > size - start)
	{
		return 0;
	}
	if (datastart != nullptr) *datastart = start;
	return int(count);
}

}

int FTextureManager::CountTiles(void *tiles)
{
	const BYTE *t = (const BYTE *)tiles;
	if (ReadLong(t) != 1) return 0;
	int first = int(ReadLong(t + 8)), last = int(ReadLong(t + 12));
	return last >= first ? last - first + 1 : 0;
}

int FTextureManager::CountBuildTiles()
{
	int numartfiles = 0;
	int totaltiles = 0;
	char artfile[] = "tilesXXX.art";

	// ART files beside the archive that holds a Blood palette come first, from disk.
	int lumpnum = Wads.CheckNumForFullName("blood.pal");
	if (lumpnum >= 0)
	{
		FString path = Wads.GetWadFullName(Wads.GetLumpFile(lumpnum));
		long slash = path.LastIndexOf('/');
		if (slash >= 0) path.Truncate(slash + 1);
		else path += '/';

		for (; numartfiles < 1000; numartfiles++)
		{
			artfile[5] = char('0' + numartfiles / 100);
			artfile[6] = char('0' + numartfiles / 10 % 10);
			artfile[7] = char('0' + numartfiles % 10);
			FString artpath = path + artfile;
			FILE *f = fopen(artpath.GetChars(), "rb");
			if (f == nullptr) break;
			fseek(f, 0, SEEK_END);
			long len = ftell(f);
			fseek(f, 0, SEEK_SET);
			if (len > 0)
			{
				BYTE *art = new BYTE[size_t(len)];
				size_t got = fread(art, 1, size_t(len), f);
				ArtFileSize file = { art, size_t(len) };
				int count = got == size_t(len) ? CheckTiles(art, size_t(len), nullptr) : 0;
				if (count == 0) delete[] art;
				else
				{
					ArtTileFiles.Push(file);
					totaltiles += count;
				}
			}
			fclose(f);
		}
	}

	for (; numartfiles < 1000; numartfiles++)
	{
		artfile[5] = char('0' + numartfiles / 100);
		artfile[6] = char('0' + numartfiles / 10 % 10);
		artfile[7] = char('0' + numartfiles % 10);
		lumpnum = Wads.CheckNumForFullName(artfile);
		if (lumpnum < 0) break;
		int len = Wads.LumpLength(lumpnum);
		BYTE *art = new BYTE[len > 0 ? len : 1];
		{
			FWadLump lump = Wads.OpenLumpNum(lumpnum);
			lump.Read(art, len);
		}
		int count = CheckTiles(art, size_t(len), nullptr);
		if (count == 0) delete[] art;
		else
		{
			ArtFileSize file = { art, size_t(len) };
			ArtTileFiles.Push(file);
			totaltiles += count;
		}
	}
	return totaltiles;
}

void FTextureManager::InitBuildTiles()
{
	for (unsigned i = 0; i < ArtTileFiles.Size(); i++)
	{
		AddTiles(ArtTileFiles[i].Data, ArtTileFiles[i].Size);
	}
}

void FTextureManager::AddTiles(BYTE *tiles, size_t size)
{
	size_t datastart;
	int count = CheckTiles(tiles, size, &datastart);
	if (count == 0)
	{
		return;
	}
	int first = int(ReadLong(tiles + 8));
	const BYTE *widths = tiles + ART_HEADER;
	const BYTE *heights = widths + 2 * count;
	const BYTE *anims = heights + 2 * count;
	BYTE *data = tiles + datastart;
	TArray<std::pair<FTextureID, uint32_t>> animated;
	TArray<std::pair<FTextureID, int>> rotated;

	for (int k = 0; k < count; k++)
	{
		int width = widths[2 * k] | (widths[2 * k + 1] << 8);
		int height = heights[2 * k] | (heights[2 * k + 1] << 8);
		uint32_t anm = ReadLong(anims + 4 * k);
		int xoffs = int(int8_t(BYTE(anm >> 8)));
		int yoffs = int(int8_t(BYTE(anm >> 16)));
		if (width == 0 || height == 0)
		{
			continue;
		}
		FTexture *tex = new FBuildTexture(first + k, data, width, height, xoffs + width / 2, yoffs + height / 2);
		FTextureID id = AddTexture(tex);

		// Index 255 of the file is the transparent colour; reversing the indices makes it 0, and
		// the game palette of a Build palette file is stored reversed to match.
		for (int i = 0; i < width * height; i++)
		{
			data[i] = BYTE(255 - data[i]);
		}
		data += size_t(width) * height;
		if (StartScreen != nullptr) StartScreen->Progress();

		if ((anm & 0x3F) != 0 && ((anm >> 6) & 3) != 0)
		{
			animated.Push(std::make_pair(id, anm));
		}
		int rotation = (anm >> 28) & 7;
		if (rotation == 1 || rotation == 2)
		{
			rotated.Push(std::make_pair(id, rotation));
		}
	}

	// A tile with rotations is a sprite seen from 5 or 8 sides, the views being the tiles after it;
	// five views mirror the right side's pictures for the left.
	static const BYTE FiveViews[8] = { 0, 1, 2, 3, 4, 3, 2, 1 };
	static const BYTE EightViews[8] = { 0, 7, 6, 5, 4, 3, 2, 1 };
	for (const auto &r : rotated)
	{
		spriteframe_t frame = {};
		const BYTE *views = r.second == 1 ? FiveViews : EightViews;
		for (int slot = 0; slot < 16; slot++)
		{
			frame.Texture[slot] = r.first + views[slot / 2];
		}
		frame.Flip = r.second == 1 ? 0x00FC : 0;
		Textures[r.first.GetIndex()].Texture->Rotations = WORD(SpriteFrames.Push(frame));
	}

	// An animation's frames are the tiles after its first, so it is made once they all exist.
	for (const auto &a : animated)
	{
		int frames = a.second & 0x3F;
		int kind = (a.second >> 6) & 3;
		int speed = (a.second >> 24) & 15;
		int ms = (1 << speed) * 1000 / 120;
		FAnimDef *anim = AddSimpleAnim(a.first, frames, DWORD(ms > 1 ? ms : 1), 0);
		if (anim != nullptr)
		{
			anim->AnimKind = kind == 2 ? FAnimDef::AnimForward : kind == 3 ? FAnimDef::AnimBackward : FAnimDef::AnimOscillateUp;
		}
	}
}

void FTextureManager::DeleteArtFiles()
{
	for (unsigned i = 0; i < ArtTileFiles.Size(); i++)
	{
		delete[] ArtTileFiles[i].Data;
	}
	ArtTileFiles.Clear();
}

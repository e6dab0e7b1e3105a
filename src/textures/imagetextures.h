// The texture classes of the single-lump image formats. Each makes its 8-bit column-major image
// from its lump on first use and frees it on Unload; the try-create functions that recognise the
// formats are listed in CreateInfo.
#ifndef __IMAGETEXTURES_H__
#define __IMAGETEXTURES_H__

#include <stdio.h>
#include <string.h>

#include "files.h"
#include "textures.h"
#include "w_wad.h"

// The format tests of CreateInfo: a new texture when the lump is of the format, else null.
FTexture *IMGZTexture_TryCreate(FileReader &file, int lumpnum);
FTexture *PNGTexture_TryCreate(FileReader &file, int lumpnum);
FTexture *RawPageTexture_TryCreate(FileReader &file, int lumpnum);
FTexture *FlatTexture_TryCreate(FileReader &file, int lumpnum);
FTexture *PatchTexture_TryCreate(FileReader &file, int lumpnum);
FTexture *EmptyTexture_TryCreate(FileReader &file, int lumpnum);
FTexture *AutomapTexture_TryCreate(FileReader &file, int lumpnum);
FTexture *DDSTexture_TryCreate(FileReader &file, int lumpnum);
FTexture *PCXTexture_TryCreate(FileReader &file, int lumpnum);
FTexture *TGATexture_TryCreate(FileReader &file, int lumpnum);

// Little-endian fields of lumps held in memory, at any alignment.
inline int ReadLumpShort(const BYTE *p)
{
	return int16_t(p[0] | (p[1] << 8));
}

inline uint32_t ReadLumpLong(const BYTE *p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The decoders' buffers are arrays counted in 32 bits: a picture whose buffer of that many bytes a
// pixel would need more is refused, rather than decoded into one whose size wrapped around.
inline bool ImageBufferFits(uint64_t pixels, int bytesperpixel)
{
	return pixels * uint64_t(bytesperpixel) <= 0xFFFFFFFFu;
}

// A whole lump in memory for a decoder: Size counts the lump's own bytes; Data is never null.
struct FLumpData
{
	explicit FLumpData(int lumpnum) : Mem(Wads.ReadLump(lumpnum))
	{
		static const BYTE nothing[1] = { 0 };
		Data = Mem.GetMem() != nullptr ? (const BYTE *)Mem.GetMem() : nothing;
		Size = Mem.GetSize();
	}

	FMemLump Mem;
	const BYTE *Data;
	size_t Size;
};

// Reads a lump in memory from a position on; what lies past its end reads as zeros, so a decoder
// of a lump that ends early never reads outside it.
class FLumpCursor
{
public:
	FLumpCursor(const BYTE *data, size_t size, size_t pos = 0) : Data(data), Size(size), Pos(pos) {}

	void Skip(size_t n) { Pos = n > Size - (Pos < Size ? Pos : Size) ? Size : Pos + n; }
	void Read(BYTE *dest, size_t n)
	{
		size_t have = Pos >= Size ? 0 : n > Size - Pos ? Size - Pos : n;
		if (have > 0) memcpy(dest, Data + Pos, have);
		memset(dest + have, 0, n - have);
		Pos += have;
	}
	BYTE Byte()
	{
		BYTE b;
		Read(&b, 1);
		return b;
	}

private:
	const BYTE *Data;
	size_t Size;
	size_t Pos;
};

// The header of a patch lump.
struct patch_t
{
	SWORD width;
	SWORD height;
	SWORD leftoffset;
	SWORD topoffset;
};

class FPatchTexture : public FTexture
{
public:
	FPatchTexture(int lumpnum, patch_t *header);
	~FPatchTexture();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override;
	void HackHack(int newheight) override;

protected:
	virtual void MakeTexture();

	BYTE *ColumnPixels = nullptr;
	Span **ColumnSpans = nullptr;
	bool SolidColumns = false;
};

// A picture decoded from its lump into an 8-bit image on first use, with span lists made when asked
// for. Unload frees the image (the next use decodes it again); the spans stay.
class FImageTexture : public FTexture
{
public:
	using FTexture::FTexture;
	~FImageTexture();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override;

protected:
	// Makes ColumnPixels from the source.
	virtual void MakeTexture() = 0;

	BYTE *ColumnPixels = nullptr;
	Span **ColumnSpans = nullptr;
};

// IMGZ: a 24-byte header, then palette indices in rows, plain or run-length packed. The indices
// are used as stored.
class FIMGZTexture : public FImageTexture
{
public:
	FIMGZTexture(int lumpnum, WORD w, WORD h, SWORD l, SWORD t);

protected:
	void MakeTexture() override;
};

// A square block of palette indices, 8 to 256 pixels a side, known by its lump's length.
class FFlatTexture : public FTexture
{
public:
	FFlatTexture(int lumpnum);
	~FFlatTexture();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override;

protected:
	void MakeTexture();

	BYTE *ColumnPixels = nullptr;
	Span DummySpans[2];
};

// A full 320x200 screen of palette indices in rows.
class FRawPageTexture : public FTexture
{
public:
	FRawPageTexture(int lumpnum);
	~FRawPageTexture();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override;

protected:
	void MakeTexture();

	BYTE *ColumnPixels = nullptr;
	static const Span DummySpans[2];
};

// The automap's background page: rows of 320 palette indices, used as stored.
class FAutomapTexture : public FTexture
{
public:
	FAutomapTexture(int lumpnum);
	~FAutomapTexture();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override;

protected:
	void MakeTexture();

	BYTE *ColumnPixels = nullptr;
	Span DummySpans[2];
};

// An 8-byte lump of zeros: one transparent pixel.
class FEmptyTexture : public FTexture
{
public:
	FEmptyTexture(int lumpnum);

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	void Unload() override {}

protected:
	BYTE Pixel = 0;
	Span DummySpans[1];
};

struct PNGHandle;

// PNG pictures, from a lump or from a file (a savegame's picture). The 8-bit image is matched to
// the game palette; true-colour copies read the file's own colours.
class FPNGTexture : public FImageTexture
{
public:
	FPNGTexture(FileReader &lump, int lumpnum, const FString &filename, int width, int height, BYTE bitdepth,
		BYTE colortype, BYTE interlace);
	~FPNGTexture();

	int CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate = 0, FCopyInfo *inf = nullptr) override;
	bool UseBasePalette() override { return false; }
	FTextureFormat GetFormat() override { return TEXFMT_BGRA; }

protected:
	void MakeTexture() override;
	// The source, opened again for each decoding.
	FileReader *OpenSource();

	FString FilePath;
	BYTE BitDepth;
	BYTE ColorType;
	BYTE Interlace;
	bool HasTransparency = false;
	WORD TransparentKey[3] = { 0, 0, 0 };
	// Decoded value to palette index: 256 entries, owned unless it is GrayMap.
	BYTE *IndexMap = nullptr;
	int IndexMapSize = 0;
	uint32_t ImageDataOffset = 0;
};

// A texture of an opened PNG file, or null when its header is not acceptable.
FTexture *PNGTexture_CreateFromFile(PNGHandle *png, const FString &filename);

#endif

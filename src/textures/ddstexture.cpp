// DDS images: block-compressed DXT1 to DXT5, and uncompressed pixels of 1 to 4 bytes with any
// red, green, blue and alpha masks. Only the main image is read; mipmaps and further surfaces
// are ignored. Data past the end of the lump reads as zeros.
#include "imagetextures.h"

#include <string.h>
#include <type_traits>

#include "bitmap.h"
#include "v_video.h"

namespace
{

const int DDS_HEADER = 128;

enum
{
	DDSD_CAPS = 0x1,
	DDSD_HEIGHT = 0x2,
	DDSD_WIDTH = 0x4,
	DDSD_PITCH = 0x8,
	DDSD_PIXELFORMAT = 0x1000,
	DDSD_LINEARSIZE = 0x80000,

	DDPF_ALPHAPIXELS = 0x1,
	DDPF_FOURCC = 0x4,
	DDPF_RGB = 0x40,
};

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
	return uint32_t(BYTE(a)) | (uint32_t(BYTE(b)) << 8) | (uint32_t(BYTE(c)) << 16) | (uint32_t(BYTE(d)) << 24);
}

const uint32_t ID_DDS = FourCC('D', 'D', 'S', ' ');
const uint32_t ID_DXT1 = FourCC('D', 'X', 'T', '1');
const uint32_t ID_DXT2 = FourCC('D', 'X', 'T', '2');
const uint32_t ID_DXT3 = FourCC('D', 'X', 'T', '3');
const uint32_t ID_DXT4 = FourCC('D', 'X', 'T', '4');
const uint32_t ID_DXT5 = FourCC('D', 'X', 'T', '5');

// The fields of the surface description that decoding uses, at their offsets in the file.
struct DDSHeader
{
	uint32_t Size, Flags, Height, Width, PitchOrLinearSize;
	uint32_t PFSize, PFFlags, FourCC, RGBBitCount, RMask, GMask, BMask, AMask;
};

DDSHeader ParseHeader(const BYTE *p)
{
	DDSHeader h;
	h.Size = ReadLumpLong(p + 4);
	h.Flags = ReadLumpLong(p + 8);
	h.Height = ReadLumpLong(p + 12);
	h.Width = ReadLumpLong(p + 16);
	h.PitchOrLinearSize = ReadLumpLong(p + 20);
	h.PFSize = ReadLumpLong(p + 76);
	h.PFFlags = ReadLumpLong(p + 80);
	h.FourCC = ReadLumpLong(p + 84);
	h.RGBBitCount = ReadLumpLong(p + 88);
	h.RMask = ReadLumpLong(p + 92);
	h.GMask = ReadLumpLong(p + 96);
	h.BMask = ReadLumpLong(p + 100);
	h.AMask = ReadLumpLong(p + 104);
	return h;
}

bool CheckDDS(const BYTE *p)
{
	DDSHeader h = ParseHeader(p);
	return ReadLumpLong(p) == ID_DDS && (h.Size == 124 || h.Size == ID_DDS) && h.PFSize == 32 &&
		(h.Flags & (DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT)) == 0x1007 &&
		h.Width != 0 && h.Height != 0;
}

// The shift that brings a mask's top bit to bit 31, and how many set bits follow from there.
void CalcBitShift(uint32_t mask, BYTE *shift, BYTE *bits)
{
	if (mask == 0)
	{
		*shift = *bits = 0;
		return;
	}
	BYTE s = 0;
	while (!(mask & 0x80000000u))
	{
		mask <<= 1;
		s++;
	}
	BYTE n = 0;
	while (mask & 0x80000000u)
	{
		mask <<= 1;
		n++;
	}
	*shift = s;
	*bits = n;
}

// A component of a pixel widened to fill 32 bits by repeating its top bits.
inline uint32_t Widen(uint32_t c, uint32_t mask, BYTE shift, BYTE bits)
{
	uint32_t v = (c & mask) << shift;
	// A mask of all 32 bits already fills the word; shifting by 32 is not defined.
	return bits == 0 ? 0 : bits >= 32 ? v : v | (v >> bits);
}

struct RGBA
{
	BYTE r, g, b, a;
};

RGBA Expand565(int c)
{
	int r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
	return { BYTE((r5 << 3) | (r5 >> 2)), BYTE((g6 << 2) | (g6 >> 4)), BYTE((b5 << 3) | (b5 >> 2)), 255 };
}


// The alpha of each pixel of a block, by the block format: none (DXT1), four bits each (DXT2,
// DXT3), or an interpolated table of eight (DXT4, DXT5).
struct NoAlpha
{
	void Begin(const BYTE *) {}
	BYTE At(int, int) const { return 255; }
};

struct ExplicitAlpha
{
	const BYTE *Block;
	void Begin(const BYTE *block) { Block = block; }
	BYTE At(int x, int y) const
	{
		int alphas = Block[y * 2] | (Block[y * 2 + 1] << 8);
		return BYTE(((alphas >> (4 * x)) & 15) * 17);
	}
};

struct InterpolatedAlpha
{
	BYTE Table[8];
	uint32_t Rows[2];
	void Begin(const BYTE *block)
	{
		int a0 = block[0], a1 = block[1];
		Table[0] = BYTE(a0);
		Table[1] = BYTE(a1);
		if (a0 > a1)
		{
			for (int i = 0; i < 6; i++) Table[2 + i] = BYTE(((6 - i) * a0 + (i + 1) * a1 + 3) / 7);
		}
		else
		{
			for (int i = 0; i < 4; i++) Table[2 + i] = BYTE(((4 - i) * a0 + (i + 1) * a1 + 2) / 5);
			Table[6] = 0;
			Table[7] = 255;
		}
		Rows[0] = block[2] | (block[3] << 8) | (uint32_t(block[4]) << 16);
		Rows[1] = block[5] | (block[6] << 8) | (uint32_t(block[7]) << 16);
	}
	BYTE At(int x, int y) const
	{
		uint32_t row = (Rows[y >> 1] >> (12 * (y & 1))) & 0xFFF;
		return Table[(row >> (3 * x)) & 7];
	}
};

class FDDSTexture : public FImageTexture
{
public:
	FDDSTexture(int lumpnum, const DDSHeader &hdr);
	int CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf) override;
	bool UseBasePalette() override { return false; }
	FTextureFormat GetFormat() override { return TEXFMT_BGRA; }

protected:
	void MakeTexture() override;
	// Each writes palette indices into ColumnPixels when tcbuf is null, else red, green, blue and
	// alpha bytes, rows from the top.
	void Decode(FLumpCursor &reader, BYTE *tcbuf);
	void ReadRGB(FLumpCursor &reader, BYTE *tcbuf);
	template<class Alpha> void DecodeBlocks(FLumpCursor &reader, BYTE *tcbuf);
	// Writes one pixel of a block in either output.
	void PutPixel(BYTE *tcbuf, int x, int y, BYTE index, const RGBA &c)
	{
		if (tcbuf == nullptr)
		{
			ColumnPixels[size_t(x) * Height + y] = index;
		}
		else
		{
			BYTE *p = tcbuf + (size_t(y) * Width + x) * 4;
			p[0] = c.r;
			p[1] = c.g;
			p[2] = c.b;
			p[3] = c.a;
		}
	}

	uint32_t SourceFormat;
	uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0, AlphaMask = 0;
	BYTE RedShift = 0, GreenShift = 0, BlueShift = 0, AlphaShift = 0;
	BYTE RedBits = 0, GreenBits = 0, BlueBits = 0, AlphaBits = 0;
	int Pitch = 0;
	uint32_t LinearSize = 0;
};

FDDSTexture::FDDSTexture(int lumpnum, const DDSHeader &hdr)
	: FImageTexture(nullptr, lumpnum)
{
	Wads.GetLumpName(Name, lumpnum);
	UseType = TEXUSE_Graphic;
	Masked = false;
	Width = WORD(hdr.Width);
	Height = WORD(hdr.Height);
	CalcBitSize();
	if (hdr.PFFlags & DDPF_FOURCC)
	{
		SourceFormat = hdr.FourCC;
		LinearSize = hdr.PitchOrLinearSize;
	}
	else
	{
		SourceFormat = hdr.RGBBitCount / 8;
		CalcBitShift(RedMask = hdr.RMask, &RedShift, &RedBits);
		CalcBitShift(GreenMask = hdr.GMask, &GreenShift, &GreenBits);
		CalcBitShift(BlueMask = hdr.BMask, &BlueShift, &BlueBits);
		if (hdr.PFFlags & DDPF_ALPHAPIXELS)
		{
			CalcBitShift(AlphaMask = hdr.AMask, &AlphaShift, &AlphaBits);
		}
		Pitch = (hdr.Flags & DDSD_PITCH) ? int(hdr.PitchOrLinearSize) : int((Width * SourceFormat + 3) & ~3u);
		LinearSize = uint32_t(Pitch) * Height;
	}
}

void FDDSTexture::Decode(FLumpCursor &reader, BYTE *tcbuf)
{
	if (SourceFormat >= 1 && SourceFormat <= 4) ReadRGB(reader, tcbuf);
	// Premultiplied pictures (DXT2, DXT4) are decoded as stored.
	else if (SourceFormat == ID_DXT1) DecodeBlocks<NoAlpha>(reader, tcbuf);
	else if (SourceFormat == ID_DXT3 || SourceFormat == ID_DXT2) DecodeBlocks<ExplicitAlpha>(reader, tcbuf);
	else if (SourceFormat == ID_DXT5 || SourceFormat == ID_DXT4) DecodeBlocks<InterpolatedAlpha>(reader, tcbuf);
}

void FDDSTexture::MakeTexture()
{
	FLumpData lump(SourceLump);
	ColumnPixels = new BYTE[size_t(Width) * Height];
	memset(ColumnPixels, 0, size_t(Width) * Height);
	FLumpCursor reader(lump.Data, lump.Size, DDS_HEADER);
	Decode(reader, nullptr);
}

void FDDSTexture::ReadRGB(FLumpCursor &reader, BYTE *tcbuf)
{
	uint32_t alphatest = 0;
	if (AlphaMask != 0)
	{
		alphatest = 0x80000000u;
		while (!(AlphaMask & alphatest)) alphatest >>= 1;
	}
	// A row buffer long enough for the pixels even when the pitch claims less.
	size_t rowbytes = size_t(Width) * SourceFormat;
	TArray<BYTE> row;
	row.Resize(unsigned(rowbytes > size_t(Pitch) ? rowbytes : size_t(Pitch)));
	memset(&row[0], 0, row.Size());
	for (int y = 0; y < Height; y++)
	{
		reader.Read(&row[0], size_t(Pitch));
		const BYTE *p = &row[0];
		for (int x = 0; x < Width; x++, p += SourceFormat)
		{
			uint32_t c = 0;
			for (uint32_t b = 0; b < SourceFormat; b++) c |= uint32_t(p[b]) << (8 * b);
			uint32_t r = Widen(c, RedMask, RedShift, RedBits);
			uint32_t g = Widen(c, GreenMask, GreenShift, GreenBits);
			uint32_t bl = Widen(c, BlueMask, BlueShift, BlueBits);
			if (tcbuf == nullptr)
			{
				if (alphatest == 0 || (c & alphatest))
				{
					ColumnPixels[size_t(x) * Height + y] = RGB32k.All[((r >> 27) << 10) | ((g >> 27) << 5) | (bl >> 27)];
				}
				else
				{
					ColumnPixels[size_t(x) * Height + y] = 0;
					Masked = true;
				}
			}
			else
			{
				BYTE *out = tcbuf + (size_t(y) * Width + x) * 4;
				out[0] = BYTE(r >> 24);
				out[1] = BYTE(g >> 24);
				out[2] = BYTE(bl >> 24);
				out[3] = AlphaMask == 0 ? 255 : BYTE(Widen(c, AlphaMask, AlphaShift, AlphaBits) >> 24);
			}
		}
	}
}

namespace
{

// The four colours of a colour block; threecolor allows DXT1's transparent fourth colour.
void BlockColors(const BYTE *block, bool mayBeThreeColor, RGBA colors[4], BYTE indexes[4], bool &threecolor)
{
	int c0 = block[0] | (block[1] << 8);
	int c1 = block[2] | (block[3] << 8);
	colors[0] = Expand565(c0);
	colors[1] = Expand565(c1);
	const RGBA &a = colors[0], &b = colors[1];
	threecolor = mayBeThreeColor && c0 <= c1;
	if (!threecolor)
	{
		colors[2] = { BYTE((2 * a.r + b.r + 1) / 3), BYTE((2 * a.g + b.g + 1) / 3), BYTE((2 * a.b + b.b + 1) / 3), 255 };
		colors[3] = { BYTE((a.r + 2 * b.r + 1) / 3), BYTE((a.g + 2 * b.g + 1) / 3), BYTE((a.b + 2 * b.b + 1) / 3), 255 };
	}
	else
	{
		colors[2] = { BYTE((a.r + b.r) / 2), BYTE((a.g + b.g) / 2), BYTE((a.b + b.b) / 2), 255 };
		colors[3] = { 0, 0, 0, 0 };
	}
	for (int i = 0; i < 4; i++)
	{
		indexes[i] = colors[i].a == 0 ? 0 : RGB32k.All[((colors[i].r >> 3) << 10) | ((colors[i].g >> 3) << 5) | (colors[i].b >> 3)];
	}
}

}


// The rows of 4 x 4 blocks of a DXT picture. Blocks with an alpha half hold it first and their
// colour half always in four-colour mode; a pixel under half alpha is transparent in 8 bits.
template<class Alpha>
void FDDSTexture::DecodeBlocks(FLumpCursor &reader, BYTE *tcbuf)
{
	const bool hasalpha = !std::is_same<Alpha, NoAlpha>::value;
	const int blockbytes = hasalpha ? 16 : 8;
	const int blocks = (Width + 3) / 4;
	TArray<BYTE> rowdata;
	rowdata.Resize(blocks * blockbytes);
	Alpha alpha;
	for (int by = 0; by < Height; by += 4)
	{
		reader.Read(&rowdata[0], rowdata.Size());
		for (int bx = 0; bx < blocks; bx++)
		{
			const BYTE *block = &rowdata[bx * blockbytes];
			const BYTE *colorblock = hasalpha ? block + 8 : block;
			RGBA colors[4];
			BYTE indexes[4];
			bool threecolor;
			BlockColors(colorblock, !hasalpha, colors, indexes, threecolor);
			if (threecolor) Masked = true;
			alpha.Begin(block);
			for (int y = 0; y < 4 && by + y < Height; y++)
			{
				BYTE bits = colorblock[4 + y];
				for (int x = 0; x < 4 && bx * 4 + x < Width; x++)
				{
					int ci = (bits >> (2 * x)) & 3;
					RGBA c = colors[ci];
					BYTE a = alpha.At(x, y);
					if (a < c.a) c.a = a;
					if (tcbuf == nullptr && c.a < 128) Masked = true;
					PutPixel(tcbuf, bx * 4 + x, by + y, c.a < 128 ? 0 : indexes[ci], c);
				}
			}
		}
	}
}

int FDDSTexture::CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf)
{
	FLumpData lump(SourceLump);
	TArray<BYTE> buffer;
	buffer.Resize(unsigned(size_t(Width) * Height * 4));
	memset(&buffer[0], 0, buffer.Size());
	FLumpCursor reader(lump.Data, lump.Size, DDS_HEADER);
	Decode(reader, &buffer[0]);
	bmp->CopyPixelDataRGB(x, y, &buffer[0], Width, Height, 4, Width * 4, rotate, CF_RGBA, inf);
	return -1;
}

}

FTexture *DDSTexture_TryCreate(FileReader &file, int lumpnum)
{
	BYTE raw[DDS_HEADER];
	file.Seek(0, SEEK_SET);
	if (file.Read(raw, DDS_HEADER) != DDS_HEADER || !CheckDDS(raw)) return nullptr;
	DDSHeader hdr = ParseHeader(raw);

	if (hdr.PFFlags & DDPF_FOURCC)
	{
		if (hdr.FourCC != ID_DXT1 && hdr.FourCC != ID_DXT2 && hdr.FourCC != ID_DXT3 &&
			hdr.FourCC != ID_DXT4 && hdr.FourCC != ID_DXT5)
		{
			return nullptr;
		}
		if (!(hdr.Flags & DDSD_LINEARSIZE)) return nullptr;
	}
	else
	{
		if (!(hdr.PFFlags & DDPF_RGB)) return nullptr;
		if (hdr.RGBBitCount < 8 || hdr.RGBBitCount > 39) return nullptr;
		if ((hdr.Flags & DDSD_PITCH) && int32_t(hdr.PitchOrLinearSize) <= 0) return nullptr;
	}
	// The texture keeps 16-bit sizes: a size whose low 16 bits are 0 would leave a picture
	// without columns.
	if (WORD(hdr.Width) == 0 || WORD(hdr.Height) == 0) return nullptr;
	// A lump that ends early still loads, but one far too small for its claimed picture is
	// damaged, and the picture is not allocated at that size.
	uint64_t pixels = uint64_t(WORD(hdr.Width)) * WORD(hdr.Height);
	uint64_t data = file.GetLength() > DDS_HEADER ? uint64_t(file.GetLength() - DDS_HEADER) : 0;
	if (pixels > data * 64 + 4096) return nullptr;
	if (!ImageBufferFits(pixels, 4)) return nullptr;
	if ((hdr.Flags & DDSD_PITCH) && !(hdr.PFFlags & DDPF_FOURCC) && hdr.PitchOrLinearSize > data + 4096) return nullptr;
	return new FDDSTexture(lumpnum, hdr);
}

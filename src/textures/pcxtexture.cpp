// PCX images: a 128-byte header, then run-length coded scan lines of one or more planes; 256-colour
// pictures carry their palette in the last 769 bytes. Monochrome, 16-colour, 256-colour and 24-bit
// pictures are read. The 8-bit image is matched to the game palette; true-colour copies keep the
// picture's own colours.
#include "imagetextures.h"

#include <string.h>

#include "colormatcher.h"
#include "bitmap.h"
#include "v_video.h"

namespace
{

struct PCXHeader
{
	BYTE manufacturer;
	BYTE version;
	BYTE encoding;
	BYTE bitsPerPixel;
	WORD xmin, ymin, xmax, ymax;
	BYTE palette[48];
	BYTE numColorPlanes;
	WORD bytesPerScanLine;
	BYTE filler[54];

	// Up to 65,536, which no texture can hold: the recognition refuses such windows.
	int Width() const { return int(xmax) - int(xmin) + 1; }
	int Height() const { return int(ymax) - int(ymin) + 1; }
	int Depth() const { return bitsPerPixel * numColorPlanes; }
};

const int PCX_HEADER = 128;

PCXHeader ParseHeader(const BYTE *p)
{
	PCXHeader h;
	h.manufacturer = p[0];
	h.version = p[1];
	h.encoding = p[2];
	h.bitsPerPixel = p[3];
	h.xmin = WORD(ReadLumpShort(p + 4));
	h.ymin = WORD(ReadLumpShort(p + 6));
	h.xmax = WORD(ReadLumpShort(p + 8));
	h.ymax = WORD(ReadLumpShort(p + 10));
	memcpy(h.palette, p + 16, 48);
	h.numColorPlanes = p[65];
	h.bytesPerScanLine = WORD(ReadLumpShort(p + 66));
	memcpy(h.filler, p + 74, 54);
	return h;
}

// The run-length code of the image data, with one run state for the whole image: a run may cross
// from one plane or scan line into the next. Past the end of the lump it gives zeros.
class PCXRunReader
{
public:
	PCXRunReader(const BYTE *data, size_t size) : Pos(data), End(data + size) {}

	BYTE Next()
	{
		if (Count <= 0)
		{
			BYTE b = Pos < End ? *Pos++ : 0;
			if (b < 0xC0)
			{
				Value = b;
				Count = 1;
			}
			else
			{
				Count = b - 0xC0;
				Value = Pos < End ? *Pos++ : 0;
				// A run of no bytes still yields its value once, and the next byte starts afresh.
				if (Count == 0) Count = 1;
			}
		}
		Count--;
		return Value;
	}

private:
	const BYTE *Pos, *End;
	BYTE Value = 0;
	int Count = 0;
};

class FPCXTexture : public FTexture
{
public:
	FPCXTexture(int lumpnum, const PCXHeader &hdr);
	~FPCXTexture();

	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override;
	const BYTE *GetPixels() override;
	int CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf) override;
	bool UseBasePalette() override { return false; }
	void Unload() override;
	FTextureFormat GetFormat() override { return TEXFMT_BGRA; }

protected:
	virtual void MakeTexture();
	// Decodes the picture into a row-major buffer of Width x Height bytes (or three times that
	// for true colour, which then sets *truecolor), with the 256-colour palette it uses.
	void Decode(const FLumpData &lump, TArray<BYTE> &pixels, PalEntry palette[256], bool &truecolor);

	BYTE *ColumnPixels = nullptr;
	Span DummySpans[2];
};

FPCXTexture::FPCXTexture(int lumpnum, const PCXHeader &hdr)
	: FTexture(nullptr, lumpnum)
{
	Wads.GetLumpName(Name, lumpnum);
	Masked = false;
	Width = hdr.Width();
	Height = hdr.Height();
	CalcBitSize();
	DummySpans[0].TopOffset = 0;
	DummySpans[0].Length = WORD(Height);
	DummySpans[1].TopOffset = 0;
	DummySpans[1].Length = 0;
}

FPCXTexture::~FPCXTexture()
{
	Unload();
}

void FPCXTexture::Unload()
{
	delete[] ColumnPixels;
	ColumnPixels = nullptr;
}

const BYTE *FPCXTexture::GetPixels()
{
	if (ColumnPixels == nullptr) MakeTexture();
	return ColumnPixels;
}

const BYTE *FPCXTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	if (ColumnPixels == nullptr) MakeTexture();
	column = WrapColumn(column);
	if (spans_out != nullptr) *spans_out = DummySpans;
	return ColumnPixels + size_t(column) * Height;
}

void FPCXTexture::Decode(const FLumpData &lump, TArray<BYTE> &pixels, PalEntry palette[256], bool &truecolor)
{
	const int w = Width, h = Height;
	PCXHeader hdr = ParseHeader(lump.Data);
	const int bpl = hdr.bytesPerScanLine;
	const int depth = hdr.Depth();
	PCXRunReader run(lump.Data + PCX_HEADER, lump.Size - PCX_HEADER);
	truecolor = depth >= 24;

	for (int i = 0; i < 256; i++) palette[i] = PalEntry(0);
	pixels.Resize(unsigned(size_t(w) * h * (truecolor ? 3 : 1)));
	memset(&pixels[0], 0, pixels.Size());

	if (truecolor)
	{
		// Three planes of red, green and blue per scan line; further planes of deeper pictures
		// are not read.
		for (int y = 0; y < h; y++)
		{
			BYTE *row = &pixels[size_t(y) * w * 3];
			for (int c = 0; c < 3; c++)
			{
				for (int x = 0; x < bpl; x++)
				{
					BYTE v = run.Next();
					if (x < w) row[x * 3 + c] = v;
				}
			}
		}
		return;
	}

	if (depth == 8)
	{
		// The palette is the last 768 bytes, after a marker byte whose value does not matter (and
		// which a lump may lack).
		if (lump.Size >= 769)
		{
			const BYTE *pal = lump.Data + lump.Size - 768;
			for (int i = 0; i < 256; i++) palette[i] = PalEntry(255, pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
		}
		for (int y = 0; y < h; y++)
		{
			BYTE *row = &pixels[size_t(y) * w];
			for (int x = 0; x < bpl; x++)
			{
				BYTE v = run.Next();
				if (x < w) row[x] = v;
			}
		}
		return;
	}

	for (int i = 0; i < 16; i++)
	{
		palette[i] = PalEntry(0, hdr.palette[i * 3], hdr.palette[i * 3 + 1], hdr.palette[i * 3 + 2]);
	}
	if (depth == 4)
	{
		// Four planes of one bit each: plane c adds 2^c to the pixels whose bit is set.
		TArray<BYTE> line;
		line.Resize(bpl > 0 ? bpl : 1);
		for (int y = 0; y < h; y++)
		{
			BYTE *row = &pixels[size_t(y) * w];
			for (int c = 0; c < 4; c++)
			{
				for (int x = 0; x < bpl; x++) line[x] = run.Next();
				for (int x = 0; x < w; x++)
				{
					if (x / 8 < bpl && (line[x / 8] & (0x80 >> (x & 7)))) row[x] += BYTE(1 << c);
				}
			}
		}
		return;
	}

	// One bit a pixel, most significant bit first (also pictures of 8 bits and no planes).
	for (int y = 0; y < h; y++)
	{
		BYTE *row = &pixels[size_t(y) * w];
		for (int x = 0; x < bpl; x++)
		{
			BYTE v = run.Next();
			for (int b = 0; b < 8; b++)
			{
				int px = x * 8 + b;
				if (px < w) row[px] = (v >> (7 - b)) & 1;
			}
		}
	}
}

void FPCXTexture::MakeTexture()
{
	FLumpData lump(SourceLump);
	ColumnPixels = new BYTE[size_t(Width) * Height];
	if (lump.Size < size_t(PCX_HEADER))
	{
		// The lump shrank since it was recognised: a blank picture in its old size.
		memset(ColumnPixels, ColorMatcher.Pick(0, 0, 0), size_t(Width) * Height);
		return;
	}
	TArray<BYTE> pixels;
	PalEntry palette[256];
	bool truecolor;
	Decode(lump, pixels, palette, truecolor);

	if (truecolor)
	{
		for (int y = 0; y < Height; y++)
		{
			const BYTE *row = &pixels[size_t(y) * Width * 3];
			for (int x = 0; x < Width; x++)
			{
				ColumnPixels[size_t(x) * Height + y] = RGB32k.RGB[row[x * 3] >> 3][row[x * 3 + 1] >> 3][row[x * 3 + 2] >> 3];
			}
		}
		return;
	}
	BYTE remap[256];
	for (int i = 0; i < 256; i++)
	{
		remap[i] = ColorMatcher.Pick(palette[i].GetRed(), palette[i].GetGreen(), palette[i].GetBlue());
	}
	FlipNonSquareBlockRemap(ColumnPixels, &pixels[0], Width, Height, Width, remap);
}

int FPCXTexture::CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf)
{
	FLumpData lump(SourceLump);
	if (lump.Size < size_t(PCX_HEADER))
	{
		return 0;
	}
	TArray<BYTE> pixels;
	PalEntry palette[256];
	bool truecolor;
	Decode(lump, pixels, palette, truecolor);
	if (truecolor)
	{
		bmp->CopyPixelDataRGB(x, y, &pixels[0], Width, Height, 3, Width * 3, rotate, CF_RGB, inf);
	}
	else
	{
		// Pictures of 16 colours or fewer are opaque too.
		for (int i = 0; i < 16; i++) palette[i].d |= 0xFF000000;
		bmp->CopyPixelData(x, y, &pixels[0], Width, Height, 1, Width, rotate, palette, inf);
	}
	return 0;
}

}

FTexture *PCXTexture_TryCreate(FileReader &file, int lumpnum)
{
	BYTE raw[PCX_HEADER];
	file.Seek(0, SEEK_SET);
	if (file.Read(raw, PCX_HEADER) != PCX_HEADER) return nullptr;
	PCXHeader hdr = ParseHeader(raw);

	if (hdr.manufacturer != 10 || hdr.encoding != 1) return nullptr;
	if (hdr.version != 0 && hdr.version != 2 && hdr.version != 3 && hdr.version != 4 && hdr.version != 5) return nullptr;
	if (hdr.bitsPerPixel != 1 && hdr.bitsPerPixel != 8) return nullptr;
	if (hdr.bitsPerPixel == 1 && hdr.numColorPlanes != 1 && hdr.numColorPlanes != 4) return nullptr;
	if (hdr.bitsPerPixel == 8 && int(hdr.bytesPerScanLine) != ((int(hdr.xmax) - int(hdr.xmin) + 2) & ~1)) return nullptr;
	for (BYTE b : hdr.filler)
	{
		if (b != 0) return nullptr;
	}
	// A window whose end lies before its start, or a picture whose planes were never decoded
	// (8 bits in 2 planes), has no image to give.
	if (hdr.xmax < hdr.xmin || hdr.ymax < hdr.ymin) return nullptr;
	if (hdr.Width() > 65535 || hdr.Height() > 65535) return nullptr;
	if (hdr.bitsPerPixel == 8 && hdr.numColorPlanes == 2) return nullptr;
	// A run code of two bytes gives at most 63 decoded bytes, each of eight pixels in the one-bit
	// decoder: data that could not describe the picture marks a damaged lump, and the picture is
	// not allocated at its claimed size.
	uint64_t pixels = uint64_t(hdr.Width()) * hdr.Height();
	uint64_t data = file.GetLength() > PCX_HEADER ? uint64_t(file.GetLength() - PCX_HEADER) : 0;
	uint64_t perbyte = hdr.Depth() < 4 ? 8 : 1;
	if (pixels > (data * 64 + 4096) * perbyte) return nullptr;
	if (!ImageBufferFits(pixels, hdr.Depth() >= 24 ? 3 : 1)) return nullptr;
	// The same for the decoded bytes the scan lines claim, which the decoders read whatever the
	// width: a 65535-byte line of four planes must not be read from a lump of a few bytes.
	uint64_t planes = hdr.numColorPlanes > 0 ? hdr.numColorPlanes : 1;
	uint64_t coded = uint64_t(hdr.bytesPerScanLine) * planes * uint64_t(hdr.Height());
	if (coded > data * 64 + 4096) return nullptr;
	return new FPCXTexture(lumpnum, hdr);
}

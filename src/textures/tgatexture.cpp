// TGA images: colour-mapped, true-colour and grey pictures, stored plainly or in run-length
// packets, bottom-up or top-down. The format has no signature, so the header's values alone
// decide whether a lump is one.
#include "imagetextures.h"

#include <string.h>

#include "colormatcher.h"
#include "bitmap.h"
#include "v_video.h"

namespace
{

// Holds the header decoded by ParseHeader, field by field. The struct has padding, so it must not
// be read straight from a lump, and its sizeof is not the stored size.
struct TGAHeader
{
	BYTE IdLength;
	BYTE ColorMapType;
	BYTE ImageType;
	SWORD ColorMapStart;
	SWORD ColorMapLength;
	BYTE ColorMapEntryBits;
	SWORD XOrigin;		// where the picture goes on a screen; pictures here have offsets of their own
	SWORD YOrigin;
	SWORD Width;
	SWORD Height;
	BYTE PixelDepth;
	BYTE Descriptor;

	// 15-bit pixels take two bytes, but 15 / 8 would give 1, so that depth has its own case.
	int PixelSize() const { return PixelDepth == 15 ? 2 : PixelDepth / 8; }
	// The low four descriptor bits count the alpha bits per pixel. Only a count of exactly 8 is
	// honoured, so a 32-bit picture that declares 0 is drawn opaque.
	bool HasAlpha() const { return (Descriptor & 15) == 8; }
};

const int TGA_HEADER = 18;

// Needs TGA_HEADER readable bytes at p. Sizes are taken as signed, so a stored width of 40000
// turns negative and fails the range check in TGATexture_TryCreate.
TGAHeader ParseHeader(const BYTE *p)
{
	TGAHeader h;
	h.IdLength = p[0];
	h.ColorMapType = p[1];
	h.ImageType = p[2];
	h.ColorMapStart = SWORD(ReadLumpShort(p + 3));
	h.ColorMapLength = SWORD(ReadLumpShort(p + 5));
	h.ColorMapEntryBits = p[7];
	h.XOrigin = SWORD(ReadLumpShort(p + 8));
	h.YOrigin = SWORD(ReadLumpShort(p + 10));
	h.Width = SWORD(ReadLumpShort(p + 12));
	h.Height = SWORD(ReadLumpShort(p + 14));
	h.PixelDepth = p[16];
	h.Descriptor = p[17];
	return h;
}


// The picture read from its lump: the colour map as true colours, and the pixels in storage
// order with the step from one picture row to the next.
struct TGAImage
{
	TGAHeader hdr;
	PalEntry palette[256];
	bool mapHasPartialAlpha = false;
	TArray<BYTE> pixels;
	// Points into pixels, at the top row of the picture rather than the first stored one. It is
	// valid only while pixels is neither resized nor freed.
	const BYTE *row0 = nullptr;
	int rowStep = 0;
};

// Expands run-length packets until count pixels are written. The low seven bits of a packet's
// first byte hold the length less one, and the high bit marks a repeat: 0x83 is one pixel repeated
// four times, 0x03 is four separate pixels. pixelsize must not exceed 4, the size of the pixel
// buffer.
void ReadCompressed(FLumpCursor &reader, BYTE *dest, int pixelsize, size_t count)
{
	BYTE pixel[4];
	while (count > 0)
	{
		BYTE h = reader.Byte();
		size_t n = (h & 127) + 1;
		// A last packet may claim more pixels than the picture has left; cutting it here keeps the
		// writes inside dest.
		if (n > count) n = count;
		if (h & 128)
		{
			reader.Read(pixel, pixelsize);
			for (size_t i = 0; i < n; i++, dest += pixelsize) memcpy(dest, pixel, pixelsize);
		}
		else
		{
			reader.Read(dest, n * pixelsize);
			dest += n * pixelsize;
		}
		count -= n;
	}
}

// Reads the parts in their stored order: header, id field, colour map, pixels. Each part has to be
// consumed in full, because the next one is found only by the cursor's position.
void ReadImage(const FLumpData &lump, TGAImage &img)
{
	FLumpCursor reader(lump.Data, lump.Size);
	BYTE raw[TGA_HEADER];
	reader.Read(raw, TGA_HEADER);
	TGAHeader &hdr = img.hdr = ParseHeader(raw);
	reader.Skip(hdr.IdLength);

	// Slots the colour map does not fill keep alpha 0, which MakeTexture turns into the
	// transparent index 0.
	for (int i = 0; i < 256; i++) img.palette[i] = PalEntry(0);
	if (hdr.ColorMapType == 1)
	{
		for (int k = 0; k < hdr.ColorMapLength; k++)
		{
			PalEntry c(0);
			BYTE e[4];
			switch (hdr.ColorMapEntryBits)
			{
			case 15:
			case 16:
			{
				reader.Read(e, 2);
				int w = e[0] | (e[1] << 8);
				// Five-bit channels are scaled by 8, so the brightest value, 31, becomes 248 and
				// not 255.
				c = PalEntry(255, BYTE(((w >> 10) & 31) * 8), BYTE(((w >> 5) & 31) * 8), BYTE((w & 31) * 8));
				break;
			}
			case 24:
				reader.Read(e, 3);
				c = PalEntry(255, e[2], e[1], e[0]);
				break;
			case 32:
				reader.Read(e, 4);
				c = PalEntry(hdr.HasAlpha() ? e[3] : 255, e[2], e[1], e[0]);
				break;
			default:
				break;
			}
			// The entry has been read by now even if its slot lies outside the palette, so the
			// cursor still ends up at the pixels.
			int index = hdr.ColorMapStart + k;
			if (index >= 0 && index < 256)
			{
				img.palette[index] = c;
				if (hdr.ColorMapEntryBits == 32 && hdr.HasAlpha() && c.GetAlpha() != 0 && c.GetAlpha() != 255)
				{
					img.mapHasPartialAlpha = true;
				}
			}
		}
	}

	const int w = hdr.Width, h = hdr.Height, ps = hdr.PixelSize();
	img.pixels.Resize(unsigned(size_t(w) * h * ps));
	// Bit 3 separates the compressed types 9, 10 and 11 from their plain forms 1, 2 and 3; the low
	// three bits give the kind of picture in both cases.
	if (hdr.ImageType & 8)
	{
		ReadCompressed(reader, &img.pixels[0], ps, size_t(w) * h);
	}
	else
	{
		reader.Read(&img.pixels[0], img.pixels.Size());
	}
	if (hdr.Descriptor & 32)
	{
		img.row0 = &img.pixels[0];
		img.rowStep = w * ps;
	}
	else
	{
		// Bottom-up storage: start at the last stored row and step backwards. With 10 x 4 pixels
		// of 3 bytes, row0 is at byte 90 and rowStep is -30.
		img.row0 = &img.pixels[size_t(h - 1) * w * ps];
		img.rowStep = -w * ps;
	}
}

class FTGATexture : public FImageTexture
{
public:
	FTGATexture(int lumpnum, const TGAHeader &hdr);
	int CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf) override;
	bool UseBasePalette() override { return false; }
	FTextureFormat GetFormat() override { return TEXFMT_BGRA; }

protected:
	void MakeTexture() override;

};

FTGATexture::FTGATexture(int lumpnum, const TGAHeader &hdr)
	: FImageTexture(nullptr, lumpnum)
{
	Wads.GetLumpName(Name, lumpnum);
	Width = hdr.Width;
	Height = hdr.Height;
	int type = hdr.ImageType & 7;
	// Declared alpha matters only where an alpha byte is stored: in 32-bit pixels, or in the
	// 32-bit map entries of a colour-mapped picture.
	Masked = hdr.HasAlpha() && (hdr.PixelDepth == 32 || (type == 1 && hdr.ColorMapEntryBits == 32));
	CalcBitSize();
}

void FTGATexture::MakeTexture()
{
	FLumpData lump(SourceLump);
	TGAImage img;
	ReadImage(lump, img);
	const TGAHeader &hdr = img.hdr;
	ColumnPixels = new BYTE[size_t(Width) * Height];
	// Combinations that draw nothing, and pictures whose size changed since the texture was made,
	// stay transparent.
	memset(ColumnPixels, 0, size_t(Width) * Height);
	// The loops below run over the texture's size while img.pixels was sized from the header just
	// read, so a mismatch would index the wrong bytes.
	if (hdr.Width != Width || hdr.Height != Height)
	{
		return;
	}

	BYTE map[256];
	for (int i = 0; i < 256; i++)
	{
		PalEntry c = img.palette[i];
		// An 8-bit image has no partial transparency: alpha below 128 becomes index 0, and
		// anything from 128 up is matched as a solid colour.
		map[i] = c.GetAlpha() < 128 ? 0 : ColorMatcher.Pick(c.GetRed(), c.GetGreen(), c.GetBlue());
	}
	const int ps = hdr.PixelSize();
	const int type = hdr.ImageType & 7;
	for (int y = 0; y < Height; y++)
	{
		const BYTE *row = img.row0 + ptrdiff_t(y) * img.rowStep;
		for (int x = 0; x < Width; x++)
		{
			const BYTE *p = row + x * ps;
			BYTE &out = ColumnPixels[size_t(x) * Height + y];
			if (type == 1)
			{
				out = map[p[0]];
			}
			else if (type == 2)
			{
				switch (hdr.PixelDepth)
				{
				case 15:
				case 16:
				{
					int w = p[0] | (p[1] << 8);
					out = RGB32k.RGB[(w >> 10) & 31][(w >> 5) & 31][w & 31];
					break;
				}
				case 24:
					// Pixels are stored blue, green, red. The lookup table takes five bits per
					// channel, hence the shifts by 3.
					out = RGB32k.RGB[p[2] >> 3][p[1] >> 3][p[0] >> 3];
					break;
				case 32:
					out = (hdr.HasAlpha() && p[3] < 128) ? 0 : RGB32k.RGB[p[2] >> 3][p[1] >> 3][p[0] >> 3];
					break;
				default:
					break;
				}
			}
			else if (type == 3)
			{
				if (hdr.PixelDepth == 8) out = GrayMap[p[0]];
				else if (hdr.PixelDepth == 16) out = GrayMap[p[1]];
			}
		}
	}
}

// Decodes the lump afresh instead of using ColumnPixels, so the colours are not reduced to the
// palette.
int FTGATexture::CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf)
{
	FLumpData lump(SourceLump);
	TGAImage img;
	ReadImage(lump, img);
	const TGAHeader &hdr = img.hdr;
	if (hdr.Width != Width || hdr.Height != Height)
	{
		return 0;
	}
	int verdict = img.mapHasPartialAlpha ? 1 : 0;
	const int ps = hdr.PixelSize();
	const int type = hdr.ImageType & 7;
	if (type == 1)
	{
		// The colour map goes along as the palette, and a negative rowStep serves as the pitch of
		// a bottom-up picture.
		bmp->CopyPixelData(x, y, img.row0, Width, Height, ps, img.rowStep, rotate, img.palette, inf);
	}
	else if (type == 2)
	{
		switch (hdr.PixelDepth)
		{
		case 15:
		case 16:
			bmp->CopyPixelDataRGB(x, y, img.row0, Width, Height, ps, img.rowStep, rotate, CF_RGB555, inf);
			break;
		case 24:
			bmp->CopyPixelDataRGB(x, y, img.row0, Width, Height, ps, img.rowStep, rotate, CF_BGR, inf);
			break;
		case 32:
			if (hdr.HasAlpha())
			{
				bmp->CopyPixelDataRGB(x, y, img.row0, Width, Height, ps, img.rowStep, rotate, CF_BGRA, inf);
				// The alpha bytes in the pixels are not scanned, so the answer is "not examined".
				verdict = -1;
			}
			else
			{
				bmp->CopyPixelDataRGB(x, y, img.row0, Width, Height, ps, img.rowStep, rotate, CF_BGR, inf);
			}
			break;
		default:
			break;
		}
	}
	else if (type == 3)
	{
		if (hdr.PixelDepth == 8)
		{
			PalEntry grey[256];
			for (int i = 0; i < 256; i++) grey[i] = PalEntry(255, BYTE(i), BYTE(i), BYTE(i));
			bmp->CopyPixelData(x, y, img.row0, Width, Height, ps, img.rowStep, rotate, grey, inf);
		}
		else if (hdr.PixelDepth == 16)
		{
			bmp->CopyPixelDataRGB(x, y, img.row0, Width, Height, ps, img.rowStep, rotate, CF_I16, inf);
		}
	}
	return verdict;
}

}

// With no signature to test, each header field must hold a value the reader handles, or the lump
// is left to other formats.
FTexture *TGATexture_TryCreate(FileReader &file, int lumpnum)
{
	if (file.GetLength() <= 17) return nullptr;
	BYTE raw[TGA_HEADER];
	file.Seek(0, SEEK_SET);
	if (file.Read(raw, TGA_HEADER) != TGA_HEADER) return nullptr;
	TGAHeader hdr = ParseHeader(raw);

	if (hdr.ColorMapType != 0 && hdr.ColorMapType != 1) return nullptr;
	if (hdr.Width < 1 || hdr.Width > 2048 || hdr.Height < 1 || hdr.Height > 2048) return nullptr;
	if (hdr.PixelDepth != 8 && hdr.PixelDepth != 15 && hdr.PixelDepth != 16 && hdr.PixelDepth != 24 && hdr.PixelDepth != 32) return nullptr;
	switch (hdr.ImageType)
	{
	case 1: case 2: case 3: case 9: case 10: case 11: break;
	default: return nullptr;
	}
	// Bit 4 marks rows stored right to left, while ReadImage only deals with the order of rows, so
	// such pictures are refused.
	if (hdr.Descriptor & 16) return nullptr;
	return new FTGATexture(lumpnum, hdr);
}

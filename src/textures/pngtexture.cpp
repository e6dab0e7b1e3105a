// PNG pictures. Creation reads the header and walks the chunks once for the palette, the
// transparency and the offsets; the pixels are decoded on first use.
#include "imagetextures.h"

#include <string.h>

#include "m_png.h"
#include "bitmap.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"
#include "basictypes.h"
#include "files.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "textures.h"

// Bytes per decoded pixel by colour type.
static const BYTE bpp[] = { 1, 0, 3, 1, 2, 0, 4 };

static const uint32_t ID_IHDR = PNG_ID('I', 'H', 'D', 'R');
static const uint32_t ID_IEND = PNG_ID('I', 'E', 'N', 'D');
static const uint32_t ID_IDAT = PNG_ID('I', 'D', 'A', 'T');
static const uint32_t ID_PLTE = PNG_ID('P', 'L', 'T', 'E');
static const uint32_t ID_tRNS = PNG_ID('t', 'R', 'N', 'S');
static const uint32_t ID_grAb = PNG_ID('g', 'r', 'A', 'b');
static const uint32_t ID_alPh = PNG_ID('a', 'l', 'P', 'h');

static uint32_t ReadBE32(FileReader &f)
{
	BYTE b[4] = { 0, 0, 0, 0 };
	f.Read(b, 4);
	return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

// The type of the next chunk, after its length; "IEND" when the data ends first, so that a cut
// header ends every chunk walk.
static uint32_t ReadChunkHeader(FileReader &f, uint32_t &len)
{
	BYTE b[8];
	if (f.Read(b, 8) != 8) return ID_IEND;
	len = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
	return uint32_t(b[4]) | (uint32_t(b[5]) << 8) | (uint32_t(b[6]) << 16) | (uint32_t(b[7]) << 24);
}

// Skips n bytes; false when that would leave the data. Counted in 64 bits: a chunk's length
// with its CRC may not fit in 32.
static bool Skip(FileReader &f, uint64_t n)
{
	long pos = f.Tell();
	if (uint64_t(pos) + n > uint64_t(f.GetLength())) return false;
	return f.Seek(long(n), SEEK_CUR) == 0;
}

struct PNGHeader
{
	uint32_t width, height;
	BYTE bitdepth, colortype, compression, filter, interlace;
};

// Reads the IHDR data at the reader's position. Sizes of 0 or above what a texture holds are
// refused with everything else the texture cannot show.
static bool ReadPNGHeader(FileReader &f, PNGHeader &h)
{
	BYTE b[13];
	if (f.Read(b, 13) != 13) return false;
	h.width = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
	h.height = (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];
	h.bitdepth = b[8];
	h.colortype = b[9];
	h.compression = b[10];
	h.filter = b[11];
	h.interlace = b[12];

	if (h.compression != 0 || h.filter != 0 || h.interlace > 1) return false;
	if (!(h.colortype == 0 || h.colortype == 2 || h.colortype == 3 || h.colortype == 4 || h.colortype == 6)) return false;
	if (!(h.bitdepth == 1 || h.bitdepth == 2 || h.bitdepth == 4 || h.bitdepth == 8)) return false;
	if (h.width == 0 || h.height == 0 || h.width > 65535 || h.height > 65535) return false;
	return true;
}

// The most pixels a picture of fewer than 8 bits a sample is made at on the strength of its
// packed size alone: 64 MB as 8 bits.
static const uint64_t MAX_PACKED_PIXELS = uint64_t(8192) * 8192;

// Deflate packs at most about 1032 bytes into one, so a file cannot hold more image bytes than
// that; a header claiming more is damaged, and the picture is not allocated at its claimed size.
// Below 8 bits a byte holds up to eight pixels, so a plain picture saved at a low bit depth is
// small for its size; it is measured by its packed rows, up to a size safe to allocate.
static bool FitsInFile(const PNGHeader &h, long filelength)
{
	const uint64_t budget = uint64_t(filelength) * 1100;
	const uint64_t pixels = uint64_t(h.width) * h.height;
	if (pixels <= budget) return true;
	const uint64_t samples = h.colortype == 2 ? 3 : h.colortype == 4 ? 2 : h.colortype == 6 ? 4 : 1;
	const uint64_t rowbytes = (uint64_t(h.width) * h.bitdepth * samples + 7) / 8;
	return pixels <= MAX_PACKED_PIXELS && (rowbytes + 1) * h.height <= budget;
}

FTexture *PNGTexture_TryCreate(FileReader &data, int lumpnum)
{
	static const BYTE signature[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
	BYTE head[16];
	data.Seek(0, SEEK_SET);
	if (data.Read(head, 16) != 16) return nullptr;
	if (memcmp(head, signature, 8) != 0) return nullptr;
	if (head[8] != 0 || head[9] != 0 || head[10] != 0 || head[11] != 13) return nullptr;
	if (memcmp(head + 12, "IHDR", 4) != 0) return nullptr;

	PNGHeader h;
	if (!ReadPNGHeader(data, h) || !FitsInFile(h, data.GetLength())) return nullptr;

	// Something must stand between the header and the end.
	data.Seek(4, SEEK_CUR);
	BYTE next[8];
	if (data.Read(next, 8) != 8) return nullptr;
	if (next[0] == 0 && next[1] == 0 && next[2] == 0 && next[3] == 0 && memcmp(next + 4, "IEND", 4) == 0)
	{
		return nullptr;
	}

	return new FPNGTexture(data, lumpnum, FString(), h.width, h.height, h.bitdepth, h.colortype, h.interlace);
}

FTexture *PNGTexture_CreateFromFile(PNGHandle *png, const FString &filename)
{
	if (M_FindPNGChunk(png, ID_IHDR) == 0) return nullptr;
	PNGHeader h;
	if (!ReadPNGHeader(*png->File, h) || !FitsInFile(h, png->File->GetLength())) return nullptr;
	return new FPNGTexture(*png->File, -1, filename, h.width, h.height, h.bitdepth, h.colortype, h.interlace);
}

// The transparent grey level at the image's bit depth, widened to 8 bits like the samples.
static unsigned GreyKey(WORD key, BYTE bitdepth)
{
	switch (bitdepth)
	{
	case 1: return key * 255u;
	case 2: return key * 85u;
	case 4: return key * 17u;
	default: return key;
	}
}

FPNGTexture::FPNGTexture(FileReader &lump, int lumpnum, const FString &filename, int width, int height,
	BYTE depth, BYTE colortype, BYTE interlace)
	: FImageTexture(nullptr, lumpnum), FilePath(filename), BitDepth(depth), ColorType(colortype), Interlace(interlace)
{
	UseType = TEXUSE_Graphic;
	Masked = false;
	Width = WORD(width);
	Height = WORD(height);
	CalcBitSize();

	BYTE trans[256];
	uint32_t palette[256];
	memset(trans, 255, sizeof(trans));
	memset(palette, 0, sizeof(palette));

	lump.Seek(33, SEEK_SET);
	uint32_t len = 0;
	uint32_t id = ReadChunkHeader(lump, len);
	while (id != ID_IDAT && id != ID_IEND)
	{
		uint32_t used = 0;
		if (id == ID_PLTE)
		{
			IndexMapSize = int(len / 3 < 256 ? len / 3 : 256);
			for (int i = 0; i < IndexMapSize; i++)
			{
				BYTE rgb[3] = { 0, 0, 0 };
				lump.Read(rgb, 3);
				palette[i] = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
			}
			used = uint32_t(IndexMapSize) * 3;
		}
		else if (id == ID_tRNS)
		{
			used = len < 256 ? len : 256;
			lump.Read(trans, long(used));
			HasTransparency = true;
			TransparentKey[0] = WORD((trans[0] << 8) | trans[1]);
			TransparentKey[1] = WORD((trans[2] << 8) | trans[3]);
			TransparentKey[2] = WORD((trans[4] << 8) | trans[5]);
		}
		// Offsets cut short are no offsets: the chunk is skipped like any other, so the picture
		// behind it is still found.
		else if (id == ID_grAb && len >= 8)
		{
			int32_t ofs[2];
			ofs[0] = int32_t(ReadBE32(lump));
			ofs[1] = int32_t(ReadBE32(lump));
			used = 8;
			const char *which[2] = { "X", "Y" };
			for (int i = 0; i < 2; i++)
			{
				if (ofs[i] < -32768 || ofs[i] > 32767)
				{
					Printf("%s-Offset for PNG texture %s is bad: %d (0x%08x)\n", which[i],
						lumpnum >= 0 ? Wads.GetLumpFullName(lumpnum) : FilePath.GetChars(), ofs[i], unsigned(ofs[i]));
					ofs[i] = 0;
				}
			}
			LeftOffset = SWORD(ofs[0]);
			TopOffset = SWORD(ofs[1]);
		}
		else if (id == ID_alPh)
		{
			AlphaTexture = true;
			Masked = true;
		}
		if (used > len || !Skip(lump, uint64_t(len - used) + 4)) break;
		id = ReadChunkHeader(lump, len);
	}
	if (id == ID_IDAT) ImageDataOffset = uint32_t(lump.Tell() - 8);

	switch (ColorType)
	{
	case 3:
	{
		// Indexes past the palette have no colour of their own: they show as their grey level.
		IndexMap = new BYTE[256];
		memcpy(IndexMap, GrayMap, 256);
		if (IndexMapSize > 0) GPalette.MakeRemap(palette, IndexMap, trans, IndexMapSize);
		for (int i = 0; i < IndexMapSize; i++)
		{
			if (trans[i] == 0)
			{
				Masked = true;
				IndexMap[i] = 0;
			}
		}
		break;
	}
	case 4:
		Masked = true;
		// fall through
	case 0:
		if (AlphaTexture) break;
		if (ColorType == 0 && HasTransparency && GreyKey(TransparentKey[0], BitDepth) <= 255)
		{
			Masked = true;
			IndexMap = new BYTE[256];
			IndexMapSize = 256;
			memcpy(IndexMap, GrayMap, 256);
			IndexMap[GreyKey(TransparentKey[0], BitDepth)] = 0;
		}
		else
		{
			IndexMap = GrayMap;
		}
		break;
	case 2:
		Masked = HasTransparency;
		break;
	case 6:
		Masked = true;
		break;
	}
}

FPNGTexture::~FPNGTexture()
{
	if (IndexMap != nullptr && IndexMap != GrayMap) delete[] IndexMap;
}

FileReader *FPNGTexture::OpenSource()
{
	if (SourceLump >= 0) return Wads.ReopenLumpNum(SourceLump);
	return new FileReader(FilePath.GetChars());
}

// Decodes the image data into rows of pitch bytes; what the data does not reach stays as it was.
static void DecodeImage(FileReader &lump, uint32_t offset, BYTE *buffer, int width, int height, int pitch,
	BYTE bitdepth, BYTE colortype, BYTE interlace)
{
	if (offset == 0) return;
	lump.Seek(long(offset), SEEK_SET);
	uint32_t len = 0;
	if (ReadChunkHeader(lump, len) != ID_IDAT) return;
	M_ReadIDAT(&lump, buffer, width, height, pitch, bitdepth, colortype, interlace, len);
}

void FPNGTexture::MakeTexture()
{
	// Opened first: a file that has gone raises its error before the image exists, so the next
	// use tries again instead of showing a buffer nothing was decoded into.
	FileReader *lump = OpenSource();
	size_t numpix = size_t(Width) * Height;
	ColumnPixels = new BYTE[numpix];
	if (ImageDataOffset == 0)
	{
		memset(ColumnPixels, 0x99, numpix);
		delete lump;
		return;
	}

	if (ColorType == 0 || ColorType == 3)
	{
		BYTE *rows = new BYTE[numpix];
		memset(rows, 0, numpix);
		DecodeImage(*lump, ImageDataOffset, rows, Width, Height, Width, BitDepth, ColorType, Interlace);
		if (IndexMap != nullptr)
		{
			FlipNonSquareBlockRemap(ColumnPixels, rows, Width, Height, Width, IndexMap);
		}
		else
		{
			FlipNonSquareBlock(ColumnPixels, rows, Width, Height, Width);
		}
		delete[] rows;
	}
	else
	{
		int pixsize = bpp[ColorType];
		size_t numbytes = numpix * pixsize;
		BYTE *tempix = new BYTE[numbytes];
		memset(tempix, 0, numbytes);
		DecodeImage(*lump, ImageDataOffset, tempix, Width, Height, Width * pixsize, BitDepth, ColorType, Interlace);

		BYTE *out = ColumnPixels;
		for (int x = 0; x < Width; x++)
		{
			for (int y = 0; y < Height; y++)
			{
				const BYTE *in = tempix + (size_t(y) * Width + x) * pixsize;
				BYTE v;
				switch (ColorType)
				{
				case 2:
					if (HasTransparency && in[0] == TransparentKey[0] && in[1] == TransparentKey[1] &&
						in[2] == TransparentKey[2])
					{
						v = 0;
					}
					else
					{
						v = RGB32k.RGB[in[0] >> 3][in[1] >> 3][in[2] >> 3];
					}
					break;
				case 4:
					v = in[1] >= 128 ? (IndexMap != nullptr ? IndexMap[in[0]] : in[0]) : 0;
					break;
				default:
					v = in[3] >= 128 ? RGB32k.RGB[in[0] >> 3][in[1] >> 3][in[2] >> 3] : 0;
					break;
				}
				*out++ = v;
			}
		}
		delete[] tempix;
	}
	delete lump;
}

int FPNGTexture::CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf)
{
	PalEntry pe[256];
	for (int i = 0; i < 256; i++) pe[i] = PalEntry(255, i, i, i);
	int transpal = 0;
	if (ImageDataOffset == 0) return 0;

	FileReader *lump = OpenSource();
	lump->Seek(33, SEEK_SET);
	uint32_t len = 0;
	uint32_t id = ReadChunkHeader(*lump, len);
	while (id != ID_IDAT && id != ID_IEND)
	{
		uint32_t used = 0;
		if (id == ID_PLTE)
		{
			int n = int(len / 3 < 256 ? len / 3 : 256);
			for (int i = 0; i < n; i++)
			{
				BYTE rgb[3] = { 0, 0, 0 };
				lump->Read(rgb, 3);
				pe[i] = PalEntry(255, rgb[0], rgb[1], rgb[2]);
			}
			used = uint32_t(n) * 3;
		}
		else if (id == ID_tRNS && ColorType == 3)
		{
			BYTE trans[256];
			used = len < 256 ? len : 256;
			long n = lump->Read(trans, long(used));
			for (long i = 0; i < n; i++)
			{
				pe[i] = PalEntry(trans[i], pe[i].GetRed(), pe[i].GetGreen(), pe[i].GetBlue());
				if (trans[i] != 0 && trans[i] != 255) transpal = 1;
			}
		}
		if (used > len || !Skip(*lump, uint64_t(len - used) + 4)) break;
		id = ReadChunkHeader(*lump, len);
	}
	if (ColorType == 0 && HasTransparency && GreyKey(TransparentKey[0], BitDepth) <= 255)
	{
		PalEntry &k = pe[GreyKey(TransparentKey[0], BitDepth)];
		k = PalEntry(0, k.GetRed(), k.GetGreen(), k.GetBlue());
		transpal = 1;
	}

	int pixsize = bpp[ColorType];
	size_t numbytes = size_t(Width) * Height * pixsize;
	BYTE *pixels = new BYTE[numbytes];
	memset(pixels, 0, numbytes);
	DecodeImage(*lump, ImageDataOffset, pixels, Width, Height, Width * pixsize, BitDepth, ColorType, Interlace);
	delete lump;

	switch (ColorType)
	{
	case 0:
	case 3:
		bmp->CopyPixelData(x, y, pixels, Width, Height, 1, Width, rotate, pe, inf);
		break;
	case 2:
		if (HasTransparency)
		{
			bmp->CopyPixelDataRGB(x, y, pixels, Width, Height, 3, Width * 3, rotate, CF_RGBT, inf,
				TransparentKey[0], TransparentKey[1], TransparentKey[2]);
		}
		else
		{
			bmp->CopyPixelDataRGB(x, y, pixels, Width, Height, 3, Width * 3, rotate, CF_RGB, inf);
		}
		break;
	case 4:
		bmp->CopyPixelDataRGB(x, y, pixels, Width, Height, 2, Width * 2, rotate, CF_IA, inf);
		transpal = -1;
		break;
	case 6:
		bmp->CopyPixelDataRGB(x, y, pixels, Width, Height, 4, Width * 4, rotate, CF_RGBA, inf);
		transpal = -1;
		break;
	}
	delete[] pixels;
	return transpal;
}

// The texture base: construction, the image-format dispatch, bit sizes, scaling, span lists and
// the transpositions the image classes build their column-major images with.
#include "textures.h"

#include <stdint.h>
#include <string.h>

#include "c_console.h"
#include "c_dispatch.h"
#include "colormatcher.h"
#include "m_alloc.h"
#include "imagetextures.h"
#include "v_video.h"
#include "w_wad.h"
#include "xs_Float.h"

BYTE FTexture::GrayMap[256];
const FTexture::Span FTexture::NoSpans[1] = { { 0, 0 } };

// Formats with a signature come first; the headerless ones are judged by size and structure and
// would take a signed lump by accident. TGA has no signature either, but its header's values are
// narrow enough to be tested before them.
const FTextureFormatProbe CreateInfo[] = {
	{ IMGZTexture_TryCreate, TEXUSE_Any },
	{ PNGTexture_TryCreate, TEXUSE_Any },
	{ DDSTexture_TryCreate, TEXUSE_Any },
	{ PCXTexture_TryCreate, TEXUSE_Any },
	{ TGATexture_TryCreate, TEXUSE_Any },
	{ RawPageTexture_TryCreate, TEXUSE_Graphic },
	{ FlatTexture_TryCreate, TEXUSE_Flat },
	{ PatchTexture_TryCreate, TEXUSE_Any },
	{ EmptyTexture_TryCreate, TEXUSE_Any },
	{ AutomapTexture_TryCreate, TEXUSE_Graphic },
};
const int NumCreateInfo = int(sizeof(CreateInfo) / sizeof(CreateInfo[0]));

FTexture *FTexture::CreateTexture(int lumpnum, int usetype)
{
	if (lumpnum == -1) return nullptr;

	FWadLump data = Wads.OpenLumpNum(lumpnum);
	for (int i = 0; i < NumCreateInfo; i++)
	{
		if (CreateInfo[i].usetype != usetype && CreateInfo[i].usetype != TEXUSE_Any) continue;
		FTexture *tex = CreateInfo[i].TryCreate(data, lumpnum);
		if (tex == nullptr) continue;

		tex->UseType = BYTE(usetype);
		if (usetype == TEXUSE_Flat)
		{
			// Large flats cover the area of a 64x64 one.
			if (tex->Width == 128 && tex->Height == 128)
			{
				tex->ScaleX = tex->ScaleY = 2 * FRACUNIT;
				tex->WorldPanning = true;
			}
			else if (tex->Width == 256 && tex->Height == 256)
			{
				tex->ScaleX = tex->ScaleY = 4 * FRACUNIT;
				tex->WorldPanning = true;
			}
		}
		return tex;
	}
	return nullptr;
}

FTexture *FTexture::CreateTexture(const char *name, int lumpnum, int usetype)
{
	FTexture *tex = CreateTexture(lumpnum, usetype);
	if (tex != nullptr && name != nullptr)
	{
		tex->Name = name;
		tex->Name.ToUpper();
	}
	return tex;
}

FTexture::FTexture(const char *name, int lumpnum)
	: SourceLump(lumpnum), NoDecals(0), FrontSkyLayer(0), WorldPanning(0), Masked(1), AlphaTexture(0),
	  HasCanvas(0), WarpKind(0), Complex(0), UsedAsPatch(0)
{
	Id.SetInvalid();
	if (name != nullptr)
	{
		Name = name;
		Name.ToUpper();
	}
	else if (lumpnum >= 0)
	{
		Wads.GetLumpName(Name, lumpnum);
	}
}

FTexture::~FTexture()
{
	// A texture found by its lump path is linked from the lump; the link must not dangle.
	if (SourceLump >= 0 && Wads.GetLinkedTexture(SourceLump) == this)
	{
		Wads.SetLinkedTexture(SourceLump, nullptr);
	}
	KillNative();
}

bool FTexture::UseBasePalette()
{
	return true;
}

FTexture *FTexture::GetRedirect(bool)
{
	return this;
}

FTexture *FTexture::GetRawTexture()
{
	return this;
}

FTextureFormat FTexture::GetFormat()
{
	return TEXFMT_Index8;
}

void FTexture::SetFrontSkyLayer()
{
	FrontSkyLayer = true;
}

void FTexture::CalcBitSize()
{
	int i;
	for (i = 0; (1 << i) < Width && i < 16; i++) {}
	if ((1 << i) > Width && i > 0) i--;
	WidthBits = BYTE(i);
	WidthMask = WORD((1 << WidthBits) - 1);

	for (i = 1; (1 << i) < Height && i < 16; i++) {}
	HeightBits = BYTE(i);
}

int FTexture::ScaledValue(int value, fixed_t scale)
{
	if (scale <= 0) scale = FRACUNIT;
	int64_t q = (int64_t(value) << 17) / scale;
	return int((q >> 1) + (q & 1));
}

bool FTexture::SetScaledSize(int fitwidth, int fitheight)
{
	if (fitwidth <= 0 || fitheight <= 0) return false;
	// The quotients are taken in single precision, then rounded to 16.16.
	float qx = float(Width) / float(fitwidth);
	float qy = float(Height) / float(fitheight);
	// 16.16 holds scales below 32768.
	if (qx >= 32767.f || qy >= 32767.f) return false;
	fixed_t newx = xs_Fix<16>::ToFix(qx);
	fixed_t newy = xs_Fix<16>::ToFix(qy);
	// Once, when the scale does not give the size back: one unit more.
	if (((int64_t(newx) * fitwidth) >> 16) != Width) newx++;
	if (((int64_t(newy) * fitheight) >> 16) != Height) newy++;
	// A picture without width or height would keep a scale of 0, which every scaled size
	// divides by.
	if (newx <= 0 || newy <= 0) return false;
	ScaleX = newx;
	ScaleY = newy;
	return true;
}

FTexture::Span **FTexture::CreateSpans(const BYTE *pixels) const
{
	Span **spans;
	if (!Masked)
	{
		// Every column points at the same list: one run over the whole height.
		spans = (Span **)M_Malloc(sizeof(Span *) * Width + sizeof(Span) * 2);
		Span *span = (Span *)&spans[Width];
		span[0].TopOffset = 0;
		span[0].Length = Height;
		span[1].TopOffset = 0;
		span[1].Length = 0;
		for (int x = 0; x < Width; x++) spans[x] = span;
		return spans;
	}

	size_t numspans = Width;	// the terminators
	for (int x = 0; x < Width; x++)
	{
		const BYTE *col = pixels + size_t(x) * Height;
		bool gap = true;
		for (int y = 0; y < Height; y++)
		{
			if (col[y] != 0)
			{
				if (gap) numspans++;
				gap = false;
			}
			else
			{
				gap = true;
			}
		}
	}

	spans = (Span **)M_Malloc(sizeof(Span *) * Width + sizeof(Span) * numspans);
	Span *span = (Span *)&spans[Width];
	for (int x = 0; x < Width; x++)
	{
		const BYTE *col = pixels + size_t(x) * Height;
		spans[x] = span;
		bool gap = true;
		for (int y = 0; y < Height; y++)
		{
			if (col[y] != 0)
			{
				if (gap)
				{
					span->TopOffset = WORD(y);
					span->Length = 1;
					gap = false;
				}
				else
				{
					span->Length++;
				}
			}
			else if (!gap)
			{
				span++;
				gap = true;
			}
		}
		if (!gap) span++;
		span->TopOffset = 0;
		span->Length = 0;
		span++;
	}
	return spans;
}

void FTexture::FreeSpans(Span **spans) const
{
	M_Free(spans);
}

void FTexture::FlipSquareBlock(BYTE *block, int x, int y)
{
	if (x != y) return;
	for (int i = 0; i < x; i++)
	{
		for (int j = i + 1; j < x; j++)
		{
			BYTE t = block[i * x + j];
			block[i * x + j] = block[j * x + i];
			block[j * x + i] = t;
		}
	}
}

void FTexture::FlipSquareBlockRemap(BYTE *block, int x, int y, const BYTE *remap)
{
	if (x != y) return;
	for (int i = 0; i < x; i++)
	{
		block[i * x + i] = remap[block[i * x + i]];
		for (int j = i + 1; j < x; j++)
		{
			BYTE t = block[i * x + j];
			block[i * x + j] = remap[block[j * x + i]];
			block[j * x + i] = remap[t];
		}
	}
}

void FTexture::FlipNonSquareBlock(BYTE *dst, const BYTE *src, int x, int y, int srcpitch)
{
	for (int i = 0; i < x; i++)
	{
		for (int j = 0; j < y; j++)
		{
			dst[i * y + j] = src[i + j * srcpitch];
		}
	}
}

void FTexture::FlipNonSquareBlockRemap(BYTE *dst, const BYTE *src, int x, int y, int srcpitch, const BYTE *remap)
{
	for (int i = 0; i < x; i++)
	{
		for (int j = 0; j < y; j++)
		{
			dst[i * y + j] = remap[src[i + j * srcpitch]];
		}
	}
}

FNativeTexture *FTexture::GetNative(bool wrapping)
{
	if (Native != nullptr)
	{
		if (Native->CheckWrapping(wrapping))
		{
			if (CheckModified()) Native->Update();
			return Native;
		}
		delete Native;
		Native = nullptr;
	}
	if (screen != nullptr)
	{
		Native = screen->CreateTexture(this, wrapping);
	}
	return Native;
}

void FTexture::KillNative()
{
	delete Native;
	Native = nullptr;
}

void FTexture::InitGrayMap()
{
	for (int i = 0; i < 256; i++)
	{
		GrayMap[i] = ColorMatcher.Pick(i, i, i);
	}
}

FDummyTexture::FDummyTexture()
{
	Width = Height = 64;
	WidthBits = HeightBits = 6;
	WidthMask = 63;
	UseType = TEXUSE_Null;
}

const BYTE *FDummyTexture::GetColumn(unsigned int, const Span **spans_out)
{
	// No pixels, and an empty span list for callers that look at spans.
	if (spans_out != nullptr) *spans_out = NoSpans;
	return nullptr;
}

void FDummyTexture::SetSize(int width, int height)
{
	Width = WORD(width);
	Height = WORD(height);
	CalcBitSize();
}

CCMD(printspans)
{
	if (argv.argc() != 2) return;

	FTextureID picnum = TexMan.CheckForTexture(argv[1], TEXUSE_Any, TEXFIND_AnyType);
	if (!picnum.Exists())
	{
		Printf("Unknown texture %s\n", argv[1]);
		return;
	}
	FTexture *tex = TexMan[picnum];
	for (int x = 0; x < tex->GetWidth(); x++)
	{
		const FTexture::Span *spans = nullptr;
		Printf("%4d:", x);
		tex->GetColumn(x, &spans);
		for (; spans != nullptr && spans->Length != 0; spans++)
		{
			Printf(" (%4d,%4d)", spans->TopOffset, spans->TopOffset + spans->Length - 1);
		}
		Printf("\n");
	}
}

FImageTexture::~FImageTexture()
{
	delete[] ColumnPixels;
	if (ColumnSpans != nullptr) FreeSpans(ColumnSpans);
}

void FImageTexture::Unload()
{
	delete[] ColumnPixels;
	ColumnPixels = nullptr;
}

const BYTE *FImageTexture::GetPixels()
{
	if (ColumnPixels == nullptr) MakeTexture();
	return ColumnPixels;
}

const BYTE *FImageTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	if (ColumnPixels == nullptr) MakeTexture();
	return PixelColumn(ColumnPixels, ColumnSpans, column, spans_out);
}

// Textures whose pixels are made while the game runs: the two warp styles, which distort another
// texture in waves that move with the frame time, and camera textures, which the renderer paints
// from a viewpoint in the level.
#include <string.h>

#include "tables.h"
#include "warptexture.h"
#include "v_video.h"
#include "dobject.h"
#include "qstring.h"
#include "r_main.h"

void FTexture::CopySize(FTexture *other)
{
	Width = WORD(other->GetWidth());
	Height = WORD(other->GetHeight());
	TopOffset = other->TopOffset;
	LeftOffset = other->LeftOffset;
	WidthBits = other->WidthBits;
	HeightBits = other->HeightBits;
	ScaleX = other->ScaleX;
	ScaleY = other->ScaleY;
	WidthMask = WORD((1 << WidthBits) - 1);
}

void FTexture::CopyInfo(FTexture *other)
{
	CopySize(other);
	NoDecals = other->NoDecals;
	Rotations = other->Rotations;
}

//==========================================================================
//
// Warps
//
//==========================================================================

FWarpTexture::FWarpTexture(FTexture *source)
	: FTexture(nullptr, -1), SourceTexture(source)
{
	CopyInfo(source);
	WarpKind = 1;
}

FWarpTexture::~FWarpTexture()
{
	Unload();
	delete SourceTexture;
}

void FWarpTexture::Unload()
{
	delete[] ColumnPixels;
	ColumnPixels = nullptr;
	if (ColumnSpans != nullptr)
	{
		FreeSpans(ColumnSpans);
		ColumnSpans = nullptr;
	}
	SourceTexture->Unload();
}

bool FWarpTexture::CheckModified()
{
	return r_FrameTime != PixelTime;
}

const BYTE *FWarpTexture::GetPixels()
{
	DWORD time = r_FrameTime;
	if (ColumnPixels == nullptr || time != PixelTime)
	{
		MakeTexture(time);
	}
	return ColumnPixels;
}

const BYTE *FWarpTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	GetPixels();
	return PixelColumn(ColumnPixels, ColumnSpans, column, spans_out);
}

FTexture *FWarpTexture::GetRedirect(bool wantwarped)
{
	return wantwarped ? this : SourceTexture->GetRedirect(false);
}

int FWarpTexture::CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf)
{
	return SourceTexture->CopyTrueColorPixels(bmp, x, y, rotate, inf);
}

// The time base of one pass: the time scaled by the speed in single precision, truncated.
static int WarpTimeBase(DWORD time, float speed, int factor)
{
	float t = float(time) * speed * float(factor) / 28.f;
	// Outside the integers a conversion would be undefined; such a time only moves the phase.
	if (!(t > -2147483648.f && t < 2147483648.f)) return 0;
	return int(t);
}

static inline int Sine(unsigned index)
{
	return finesine[index & (FINEANGLES - 1)];
}

// Prepares the image buffer of a remake and returns the source pixels, the column shift and the
// column mask. The size bits come from the source and may promise more than it has (an empty
// picture's say two columns for its one), so both are narrowed until every read stays inside it.
const BYTE *FWarpTexture::BeginRemake(DWORD time, int &shift, unsigned &xmask)
{
	const BYTE *src = SourceTexture->GetPixels();
	if (ColumnPixels == nullptr)
	{
		ColumnPixels = new BYTE[size_t(Width) * Height];
	}
	if (ColumnSpans != nullptr)
	{
		FreeSpans(ColumnSpans);
		ColumnSpans = nullptr;
	}
	PixelTime = time;
	shift = HeightBits;
	while (shift > 0 && (1 << shift) > Height) shift--;
	xmask = WidthMask;
	while (xmask >= unsigned(Width) && xmask != 0) xmask >>= 1;
	return src;
}

void FWarpTexture::MakeTexture(DWORD time)
{
	int shift;
	unsigned xmask;
	const BYTE *src = BeginRemake(time, shift, xmask);
	const int w = Width, h = Height;
	// Rows wrap within the largest power of two that fits the height, so no read leaves a column.
	const unsigned ymask = (1u << shift) - 1;
	if (src == nullptr || w == 0 || h == 0)
	{
		return;
	}

	// Rows: each shifted sideways by a wrapping offset that moves with the time.
	int t1 = WarpTimeBase(time, Speed, 32);
	for (int y = h - 1; y >= 0; y--)
	{
		unsigned k = unsigned(Sine(unsigned(t1) + 128u * unsigned(y)) >> 13) & xmask;
		for (int x = 0; x < w; x++)
		{
			ColumnPixels[size_t(x) * h + y] = src[(size_t(k) << shift) + (unsigned(y) & ymask)];
			k = (k + 1) & xmask;
		}
	}

	// Columns: each rotated vertically.
	int t2 = WarpTimeBase(time, Speed, 23);
	BYTE scratch[65536];
	for (int x = w - 1; x >= 0; x--)
	{
		unsigned k = unsigned(Sine(unsigned(t2) + 128u * unsigned(x + 17)) >> 13) & ymask;
		BYTE *col = ColumnPixels + size_t(x) * h;
		for (int i = 0; i < h; i++)
		{
			scratch[i] = col[k];
			k = (k + 1) & ymask;
		}
		memcpy(col, scratch, h);
	}
}

FWarp2Texture::FWarp2Texture(FTexture *source)
	: FWarpTexture(source)
{
	WarpKind = 2;
}

void FWarp2Texture::MakeTexture(DWORD time)
{
	int shift;
	unsigned xmask;
	const BYTE *src = BeginRemake(time, shift, xmask);
	const int w = Width, h = Height;
	const unsigned ymask = (1u << shift) - 1;
	if (src == nullptr || w == 0 || h == 0)
	{
		return;
	}
	const unsigned t = unsigned(WarpTimeBase(time, Speed, 40));
	auto d = [](unsigned i) { return Sine(i) >> 15; };
	for (int x = 0; x < w; x++)
	{
		for (int y = 0; y < h; y++)
		{
			unsigned xt = unsigned(x + 128 + d(128u * y + 5 * t + 900) + d(256u * x + 4 * t + 300)) & xmask;
			unsigned yt = unsigned(y + 128 + d(128u * y + 3 * t + 700) + d(256u * x + 4 * t + 1200)) & ymask;
			ColumnPixels[size_t(x) * h + y] = src[(size_t(xt) << shift) + yt];
		}
	}
}

//==========================================================================
//
// Camera textures
//
//==========================================================================

FCanvasTexture::FCanvasTexture(const char *name, int width, int height)
	: FTexture(nullptr, -1)
{
	Name = name;
	Width = WORD(width);
	Height = WORD(height);
	LeftOffset = TopOffset = 0;
	CalcBitSize();
	Masked = false;
	FullColumnSpans[0].TopOffset = 0;
	FullColumnSpans[0].Length = WORD(Height);
	FullColumnSpans[1].TopOffset = 0;
	FullColumnSpans[1].Length = 0;
	UseType = TEXUSE_Wall;
	HasCanvas = true;
}

FCanvasTexture::~FCanvasTexture()
{
	Unload();
}

const BYTE *FCanvasTexture::GetPixels()
{
	bNeedsRender = true;
	if (Canvas == nullptr)
	{
		MakeTexture();
	}
	return ColumnPixels;
}

const BYTE *FCanvasTexture::GetColumn(unsigned int column, const Span **spans_out)
{
	bNeedsRender = true;
	if (Canvas == nullptr)
	{
		MakeTexture();
	}
	column = WrapColumn(column);
	if (spans_out != nullptr)
	{
		*spans_out = FullColumnSpans;
	}
	return ColumnPixels + size_t(column) * Height;
}

void FCanvasTexture::MakeTexture()
{
	Canvas = new DSimpleCanvas(Width, Height);
	Canvas->Lock(true);
	GC::AddSoftRoot(Canvas);
	size_t size = size_t(Width) * Height;
	if (Width == Height && Canvas->GetPitch() == Width)
	{
		ColumnPixels = Canvas->GetBuffer();
		bOwnsPixels = false;
	}
	else
	{
		// Zeroed, as the canvas's memory is: an odd number of pixels leaves one byte past the two
		// halves below, which would otherwise show whatever the heap held there.
		ColumnPixels = new BYTE[size > 0 ? size : 1]();
		bOwnsPixels = true;
	}
	// Until the first painting: index 0 in the first half, 255 in the second.
	memset(ColumnPixels, 0, size / 2);
	memset(ColumnPixels + size / 2, 255, size / 2);
}

void FCanvasTexture::Unload()
{
	if (bOwnsPixels)
	{
		delete[] ColumnPixels;
		bOwnsPixels = false;
	}
	ColumnPixels = nullptr;
	if (Canvas != nullptr)
	{
		GC::DelSoftRoot(Canvas);
		Canvas->Destroy();
		Canvas = nullptr;
	}
}

bool FCanvasTexture::CheckModified()
{
	if (bRendered)
	{
		bRendered = false;
		return true;
	}
	return false;
}

void FCanvasTexture::SetUpdated()
{
	bNeedsRender = false;
	bRendered = true;
	bFirstRender = false;
}

// True-colour bitmaps and the pixel converters. One row converter exists for each pair of source
// format and blend operation, chosen once per copy, so the per-pixel loop holds no switch.
#include "bitmap.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "colormaps.h"
#include "r_translate.h"
#include "textures.h"
#include "v_video.h"
#include "errorexits.h"
#include "tarray.h"
#include "v_palette.h"

// iCopyColors picks a row with grey >> 4, so a grey of 0..255 needs exactly sixteen rows. Grey 200
// picks row 12, which is 118, 118, 141.
const BYTE IcePalette[16][3] = {
	{ 10, 8, 18 }, { 15, 15, 26 }, { 20, 16, 36 }, { 30, 26, 46 },
	{ 40, 36, 57 }, { 50, 46, 67 }, { 59, 57, 78 }, { 69, 67, 88 },
	{ 79, 77, 99 }, { 89, 87, 109 }, { 99, 97, 120 }, { 109, 107, 130 },
	{ 118, 118, 141 }, { 128, 128, 151 }, { 138, 138, 162 }, { 148, 148, 172 },
};

//==========================================================================
// Source formats: how one pixel reads as red, green, blue, alpha and grey.
//==========================================================================

template<class T> static inline int WeightedGray(const BYTE *p)
{
	// The weights add up to 256, so the shift keeps white at 255 and the result never leaves a
	// byte. Pure red gives 255 * 77 >> 8 = 76.
	return (T::R(p) * 77 + T::G(p) * 143 + T::B(p) * 36) >> 8;
}

struct cRGB
{
	static int R(const BYTE *p) { return p[0]; }
	static int G(const BYTE *p) { return p[1]; }
	static int B(const BYTE *p) { return p[2]; }
	static int A(const BYTE *, BYTE, BYTE, BYTE) { return 255; }
	static int Gray(const BYTE *p) { return WeightedGray<cRGB>(p); }
};

// Three bytes with a key colour: a pixel that matches r, g and b exactly gets alpha 0, every other
// pixel 255.
struct cRGBT
{
	static int R(const BYTE *p) { return p[0]; }
	static int G(const BYTE *p) { return p[1]; }
	static int B(const BYTE *p) { return p[2]; }
	static int A(const BYTE *p, BYTE r, BYTE g, BYTE b) { return (p[0] != r || p[1] != g || p[2] != b) ? 255 : 0; }
	static int Gray(const BYTE *p) { return WeightedGray<cRGBT>(p); }
};

struct cRGBA
{
	static int R(const BYTE *p) { return p[0]; }
	static int G(const BYTE *p) { return p[1]; }
	static int B(const BYTE *p) { return p[2]; }
	static int A(const BYTE *p, BYTE, BYTE, BYTE) { return p[3]; }
	static int Gray(const BYTE *p) { return WeightedGray<cRGBA>(p); }
};

// Two bytes, grey then alpha. The grey is stored as such, so no weighting is needed.
struct cIA
{
	static int R(const BYTE *p) { return p[0]; }
	static int G(const BYTE *p) { return p[0]; }
	static int B(const BYTE *p) { return p[0]; }
	static int A(const BYTE *p, BYTE, BYTE, BYTE) { return p[1]; }
	static int Gray(const BYTE *p) { return p[0]; }
};

// The first three bytes act as brightness, 255 being full, and the fourth scales them all. A byte
// of 128 with a fourth byte of 200 gives 200 - (128 * 200 >> 8) = 100. The result stays within
// 0..p[3].
struct cCMYK
{
	static int R(const BYTE *p) { return p[3] - (((256 - p[0]) * p[3]) >> 8); }
	static int G(const BYTE *p) { return p[3] - (((256 - p[1]) * p[3]) >> 8); }
	static int B(const BYTE *p) { return p[3] - (((256 - p[2]) * p[3]) >> 8); }
	static int A(const BYTE *, BYTE, BYTE, BYTE) { return 255; }
	static int Gray(const BYTE *p) { return WeightedGray<cCMYK>(p); }
};

struct cBGR
{
	static int R(const BYTE *p) { return p[2]; }
	static int G(const BYTE *p) { return p[1]; }
	static int B(const BYTE *p) { return p[0]; }
	static int A(const BYTE *, BYTE, BYTE, BYTE) { return 255; }
	static int Gray(const BYTE *p) { return WeightedGray<cBGR>(p); }
};

struct cBGRA
{
	static int R(const BYTE *p) { return p[2]; }
	static int G(const BYTE *p) { return p[1]; }
	static int B(const BYTE *p) { return p[0]; }
	static int A(const BYTE *p, BYTE, BYTE, BYTE) { return p[3]; }
	static int Gray(const BYTE *p) { return WeightedGray<cBGRA>(p); }
};

// Takes the second byte of each 16-bit grey sample, the high one in little-endian order, and
// ignores the first.
struct cI16
{
	static int R(const BYTE *p) { return p[1]; }
	static int G(const BYTE *p) { return p[1]; }
	static int B(const BYTE *p) { return p[1]; }
	static int A(const BYTE *, BYTE, BYTE, BYTE) { return 255; }
	static int Gray(const BYTE *p) { return p[1]; }
};

// Little-endian 16-bit pixels with five bits per colour; the top bit is ignored. The shift by 3
// leaves the low bits empty, so the brightest value is 248, not 255.
struct cRGB555
{
	static int V(const BYTE *p) { return p[0] | (p[1] << 8); }
	static int R(const BYTE *p) { return ((V(p) >> 10) & 31) << 3; }
	static int G(const BYTE *p) { return ((V(p) >> 5) & 31) << 3; }
	static int B(const BYTE *p) { return (V(p) & 31) << 3; }
	static int A(const BYTE *, BYTE, BYTE, BYTE) { return 255; }
	static int Gray(const BYTE *p) { return WeightedGray<cRGB555>(p); }
};

// Reads a PalEntry by its bytes in memory: blue, green, red, alpha. CopyPixelData uses it to run a
// whole palette through a converter as if it were a row of pixels.
struct cPalEntry
{
	static int R(const BYTE *p) { return p[2]; }
	static int G(const BYTE *p) { return p[1]; }
	static int B(const BYTE *p) { return p[0]; }
	static int A(const BYTE *p, BYTE, BYTE, BYTE) { return p[3]; }
	static int Gray(const BYTE *p) { return WeightedGray<cPalEntry>(p); }
};

//==========================================================================
// Blend operations: OpC mixes one colour byte, OpA sets the alpha byte.
//==========================================================================

struct bCopy
{
	static void OpC(BYTE &d, int s, int, const FCopyInfo *) { d = BYTE(s); }
	static void OpA(BYTE &d, int a, const FCopyInfo *) { d = BYTE(a); }
	// False makes the converters skip source pixels of alpha 0, so the destination keeps both its
	// colour and its alpha there.
	static bool ProcessAlpha0() { return false; }
};

struct bBlend
{
	// Alpha and InvAlpha are 16.16 weights that must not add up to more than 65536, because the
	// cast does not clamp. With both at 32768, 100 under 200 becomes 150.
	static void OpC(BYTE &d, int s, int, const FCopyInfo *i) { d = BYTE((d * i->InvAlpha + s * i->Alpha) >> 16); }
	static void OpA(BYTE &d, int a, const FCopyInfo *) { d = BYTE(a); }
	static bool ProcessAlpha0() { return false; }
};

struct bAdd
{
	// The destination is raised to 16.16 so that it can be added to the weighted source. At full
	// Alpha 200 + 100 is 300, which is held at 255 instead of wrapping to 44.
	static void OpC(BYTE &d, int s, int, const FCopyInfo *i) { d = BYTE(std::min((d * 65536 + s * i->Alpha) >> 16, 255)); }
	static void OpA(BYTE &d, int a, const FCopyInfo *) { d = BYTE(a); }
	static bool ProcessAlpha0() { return false; }
};

struct bSubtract
{
	static void OpC(BYTE &d, int s, int, const FCopyInfo *i) { d = BYTE(std::max((d * 65536 - s * i->Alpha) >> 16, 0)); }
	static void OpA(BYTE &d, int a, const FCopyInfo *) { d = BYTE(a); }
	static bool ProcessAlpha0() { return false; }
};

struct bReverseSubtract
{
	// Source minus destination, the other way round from bSubtract; negative results stop at 0 in
	// both.
	static void OpC(BYTE &d, int s, int, const FCopyInfo *i) { d = BYTE(std::max((s * i->Alpha - d * 65536) >> 16, 0)); }
	static void OpA(BYTE &d, int a, const FCopyInfo *) { d = BYTE(a); }
	static bool ProcessAlpha0() { return false; }
};

struct bModulate
{
	static void OpC(BYTE &d, int s, int, const FCopyInfo *) { d = BYTE((s * d) / 255); }
	static void OpA(BYTE &d, int a, const FCopyInfo *) { d = BYTE(a); }
	static bool ProcessAlpha0() { return false; }
};

struct bCopyAlpha
{
	// Weighs by the pixel's own alpha rather than by the copy's. Source 200 with alpha 51 over 100
	// gives (10200 + 20400) / 255 = 120.
	static void OpC(BYTE &d, int s, int a, const FCopyInfo *) { d = BYTE((s * a + d * (255 - a)) / 255); }
	static void OpA(BYTE &d, int a, const FCopyInfo *) { d = BYTE(a); }
	static bool ProcessAlpha0() { return false; }
};

struct bCopyNewAlpha
{
	static void OpC(BYTE &d, int s, int, const FCopyInfo *) { d = BYTE(s); }
	// The colour is copied unweighted and only the stored alpha is scaled: alpha 200 with Alpha
	// 32768 is stored as 100.
	static void OpA(BYTE &d, int a, const FCopyInfo *i) { d = BYTE((a * i->Alpha) >> 16); }
	static bool ProcessAlpha0() { return false; }
};

struct bOverlay
{
	static void OpC(BYTE &d, int s, int a, const FCopyInfo *) { d = BYTE((s * a + d * (255 - a)) / 255); }
	// Keeps the larger alpha, so drawing a faint pixel over an opaque one leaves the result
	// opaque. bCopyAlpha mixes colours the same way but stores the source's alpha.
	static void OpA(BYTE &d, int a, const FCopyInfo *) { d = BYTE(std::max<int>(a, d)); }
	static bool ProcessAlpha0() { return false; }
};

struct bOverwrite
{
	static void OpC(BYTE &d, int s, int, const FCopyInfo *) { d = BYTE(s); }
	static void OpA(BYTE &d, int a, const FCopyInfo *) { d = BYTE(a); }
	// The one operation that also writes pixels of alpha 0, so transparent parts of the source
	// replace what was there.
	static bool ProcessAlpha0() { return true; }
};

//==========================================================================
// The converters.
//==========================================================================

typedef void (*CopyFunc)(BYTE *pout, const BYTE *pin, int count, int step, FCopyInfo *inf, BYTE r, BYTE g, BYTE b);
// Unlike CopyFunc, which converts one row, this handles the whole clipped picture in one call,
// hence the height, pitch and step_y.
typedef void (*CopyPalettedFunc)(BYTE *pout, const BYTE *pin, int count, int height, int pitch, int step_x,
	int step_y, int rotate, const PalEntry *palette, FCopyInfo *inf);

// Converts one row: read the alpha, recolour by BlendMode, then mix into the destination. step is
// negative when the rotation runs backwards through the source. A null inf is allowed because OpOf
// then picks bCopy, which never reads it.
template<class TSrc, class TBlend>
static void iCopyColors(BYTE *pout, const BYTE *pin, int count, int step, FCopyInfo *inf, BYTE r, BYTE g, BYTE b)
{
	int mode = inf != nullptr ? inf->BlendMode : 0;
	// Modes below -2 draw nothing. Ruling them out here lets the last branch of the loop stand for
	// -2 alone.
	if (mode < -2) return;

	for (int i = 0; i < count; i++, pout += 4, pin += step)
	{
		int a = TSrc::A(pin, r, g, b);
		if (!TBlend::ProcessAlpha0() && a == 0) continue;

		int cr, cg, cb;
		if (mode == 0)
		{
			cr = TSrc::R(pin);
			cg = TSrc::G(pin);
			cb = TSrc::B(pin);
		}
		else if (mode == 1)
		{
			const BYTE *ice = IcePalette[TSrc::Gray(pin) >> 4];
			cr = ice[0];
			cg = ice[1];
			cb = ice[2];
		}
		else if (mode >= 2 && mode <= 32)
		{
			// n runs from 1 to 31, so mode 32 is fully grey. In mode 17 n is 16, and red 200 with
			// grey 100 becomes (200 * 15 + 100 * 16) / 31 = 148.
			int gray = TSrc::Gray(pin);
			int n = mode - 1;
			cr = (TSrc::R(pin) * (31 - n) + gray * n) / 31;
			cg = (TSrc::G(pin) * (31 - n) + gray * n) / 31;
			cb = (TSrc::B(pin) * (31 - n) + gray * n) / 31;
		}
		else if (mode >= 33)
		{
			// A special colormap turns the grey level into a colour; a number past the list
			// leaves the grey level.
			int gray = std::min(std::max(TSrc::Gray(pin), 0), 255);
			if (unsigned(mode - 33) < SpecialColormaps.Size())
			{
				PalEntry c = SpecialColormaps[mode - 33].GrayscaleToColor[gray];
				cr = c.GetRed();
				cg = c.GetGreen();
				cb = c.GetBlue();
			}
			else
			{
				cr = cg = cb = gray;
			}
		}
		else if (mode == -1)
		{
			// The factors are 16.16, 65536 leaving a colour as it is. Larger ones can pass 255,
			// and the BYTE casts below would then wrap.
			cr = (TSrc::R(pin) * inf->BlendColor[0]) >> 16;
			cg = (TSrc::G(pin) * inf->BlendColor[1]) >> 16;
			cb = (TSrc::B(pin) * inf->BlendColor[2]) >> 16;
		}
		else
		{
			// Element 3 weighs the source, while elements 0 to 2 must already hold the mixed-in
			// colour times its own weight. For half of 100 over 200, element 3 is 32768 and the
			// colour element 3276800, giving 150.
			cr = (TSrc::R(pin) * inf->BlendColor[3] + inf->BlendColor[0]) >> 16;
			cg = (TSrc::G(pin) * inf->BlendColor[3] + inf->BlendColor[1]) >> 16;
			cb = (TSrc::B(pin) * inf->BlendColor[3] + inf->BlendColor[2]) >> 16;
		}
		TBlend::OpC(pout[2], BYTE(cr), a, inf);
		TBlend::OpC(pout[1], BYTE(cg), a, inf);
		TBlend::OpC(pout[0], BYTE(cb), a, inf);
		TBlend::OpA(pout[3], a, inf);
	}
}

// Applies only the blend operation, since CopyPixelData has already put BlendMode into the
// palette. The rotation code goes unused because the pointer and steps already include it.
template<class TBlend>
static void iCopyPaletted(BYTE *buffer, const BYTE *patch, int srcwidth, int srcheight, int pitch, int step_x,
	int step_y, int, const PalEntry *palette, FCopyInfo *inf)
{
	for (int y = 0; y < srcheight; y++)
	{
		BYTE *pout = buffer + ptrdiff_t(y) * pitch;
		// Signed arithmetic matters here: after a rotation step_y can be negative and the rows
		// then run backwards through the source.
		const BYTE *pin = patch + ptrdiff_t(y) * step_y;
		for (int x = 0; x < srcwidth; x++, pout += 4, pin += step_x)
		{
			PalEntry c = palette[*pin];
			int a = c.GetAlpha();
			if (!TBlend::ProcessAlpha0() && a == 0) continue;
			TBlend::OpC(pout[2], c.GetRed(), a, inf);
			TBlend::OpC(pout[1], c.GetGreen(), a, inf);
			TBlend::OpC(pout[0], c.GetBlue(), a, inf);
			TBlend::OpA(pout[3], a, inf);
		}
	}
}

// The order must match ColorType. A new format also changes the row length of 10 used in both
// index calculations.
#define COPY_ROW(op) \
	iCopyColors<cRGB, op>, iCopyColors<cRGBT, op>, iCopyColors<cRGBA, op>, iCopyColors<cIA, op>, \
	iCopyColors<cCMYK, op>, iCopyColors<cBGR, op>, iCopyColors<cBGRA, op>, iCopyColors<cI16, op>, \
	iCopyColors<cRGB555, op>, iCopyColors<cPalEntry, op>

// Indexed by operation * 10 + format, with the blocks in EBlend order. BLEND_ADD with CF_BGRA is 2
// * 10 + 6 = 26, iCopyColors<cBGRA, bAdd>.
static const CopyFunc copyfuncs[] = {
	COPY_ROW(bCopy), COPY_ROW(bBlend), COPY_ROW(bAdd), COPY_ROW(bSubtract), COPY_ROW(bReverseSubtract),
	COPY_ROW(bModulate), COPY_ROW(bCopyAlpha), COPY_ROW(bCopyNewAlpha), COPY_ROW(bOverlay), COPY_ROW(bOverwrite),
};
#undef COPY_ROW

// Indexed by the operation alone, so the order must match EBlend.
static const CopyPalettedFunc copypalettedfuncs[] = {
	iCopyPaletted<bCopy>, iCopyPaletted<bBlend>, iCopyPaletted<bAdd>, iCopyPaletted<bSubtract>,
	iCopyPaletted<bReverseSubtract>, iCopyPaletted<bModulate>, iCopyPaletted<bCopyAlpha>,
	iCopyPaletted<bCopyNewAlpha>, iCopyPaletted<bOverlay>, iCopyPaletted<bOverwrite>,
};

// Codes outside the tables fall back to a plain copy rather than reading past them.
static int OpOf(const FCopyInfo *inf)
{
	int op = inf != nullptr ? inf->Op : BLEND_COPY;
	return (op >= 0 && op <= BLEND_OVERWRITE) ? op : BLEND_COPY;
}

//==========================================================================
// Clipping and rotation.
//==========================================================================

bool FClipRect::Intersect(int ix, int iy, int iw, int ih)
{
	// On each axis the rectangle that starts first loses the part before the other's start; the
	// smaller remaining size then wins. X 10, Width 20 against ix 5, iw 10 leaves iw at 5, so the
	// result covers 10 to 15.
	if (ix > X)
	{
		Width -= ix - X;
		X = ix;
	}
	else
	{
		iw -= X - ix;
	}
	if (iy > Y)
	{
		Height -= iy - Y;
		Y = iy;
	}
	else
	{
		ih -= Y - iy;
	}
	if (iw < Width) Width = iw;
	if (ih < Height) Height = ih;
	// Without an overlap the sizes may be left negative; Zero and ClipCopyPixelRect both treat
	// such a rectangle as empty.
	return Width > 0 && Height > 0;
}

// Rotation comes before clipping because the clip rectangle is in destination coordinates. The
// reference arguments are changed even when the result is false, so a caller must not draw with
// them then.
bool ClipCopyPixelRect(const FClipRect *cr, int &originx, int &originy, const BYTE *&patch, int &srcwidth,
	int &srcheight, int &step_x, int &step_y, int rotate)
{
	assert(cr != NULL);

	// (x0, y0) is the source pixel that lands at the top left; nx and ny are the source distances
	// for one pixel right and one pixel down in the destination.
	int x0 = 0, y0 = 0, nx = step_x, ny = step_y;
	int W = srcwidth, H = srcheight;
	switch (rotate & 7)
	{
	case 0: break;
	// A quarter turn clockwise. A 3 by 2 source with steps 1 and 3 starts at byte 3 with steps -3
	// and 1, and yields the rows 3 0, 4 1 and 5 2.
	case 1: y0 = H - 1; nx = -step_y; ny = step_x; break;
	case 2: x0 = W - 1; y0 = H - 1; nx = -step_x; ny = -step_y; break;
	case 3: x0 = W - 1; nx = step_y; ny = -step_x; break;
	case 4: x0 = W - 1; nx = -step_x; ny = step_y; break;
	case 5: x0 = W - 1; y0 = H - 1; nx = -step_y; ny = -step_x; break;
	case 6: y0 = H - 1; nx = step_x; ny = -step_y; break;
	// Only the steps trade places, which mirrors the picture about its main diagonal.
	case 7: nx = step_y; ny = step_x; break;
	}
	// Odd codes turn rows into columns, so the destination's width is the source's height.
	if (rotate & 1) std::swap(srcwidth, srcheight);
	// Must use the unrotated steps, so it comes before they are replaced.
	patch += ptrdiff_t(x0) * step_x + ptrdiff_t(y0) * step_y;
	step_x = nx;
	step_y = ny;

	// Cutting on the left also moves the source pointer, along the rotated step. With an origin of
	// -5, a width of 20 and a clip edge at 0, 15 pixels remain, starting with the sixth.
	if (originx < cr->X)
	{
		int n = cr->X - originx;
		srcwidth -= n;
		patch += ptrdiff_t(n) * step_x;
		originx = cr->X;
		if (srcwidth <= 0) return false;
	}
	// Cutting on the right only shortens the row; the first pixel stays the same.
	if (originx + srcwidth > cr->X + cr->Width)
	{
		srcwidth = cr->X + cr->Width - originx;
		if (srcwidth <= 0) return false;
	}
	if (originy < cr->Y)
	{
		int n = cr->Y - originy;
		srcheight -= n;
		patch += ptrdiff_t(n) * step_y;
		originy = cr->Y;
		if (srcheight <= 0) return false;
	}
	if (originy + srcheight > cr->Y + cr->Height)
	{
		srcheight = cr->Y + cr->Height - originy;
		if (srcheight <= 0) return false;
	}
	return true;
}

//==========================================================================
// FBitmap
//==========================================================================

FBitmap::FBitmap()
	: Buffer(nullptr), Width(0), Height(0), Pitch(0), OwnsBuffer(false), ClipRect{ 0, 0, 0, 0 }
{
}

FBitmap::FBitmap(BYTE *buffer, int pitch, int width, int height)
	: Buffer(buffer), Width(width), Height(height), Pitch(pitch), OwnsBuffer(false), ClipRect{ 0, 0, width, height }
{
}

FBitmap::~FBitmap()
{
	Destroy();
}

// Needs a bitmap that owns no buffer yet: the old pointer is overwritten, so Destroy has to come
// first when a bitmap is reused.
bool FBitmap::Create(int w, int h)
{
	// The product is formed in 64 bits so that it cannot overflow before the test. 23170 by 23170
	// still fits, 23171 by 23171 does not.
	if (w < 0 || h < 0 || int64_t(w) * h * 4 > INT32_MAX) return false;
	Pitch = w * 4;
	Width = w;
	Height = h;
	size_t size = size_t(w) * h * 4;
	// An empty bitmap still gets one byte, so that it has a buffer like any other; its empty clip
	// rectangle keeps copies out.
	Buffer = new BYTE[size > 0 ? size : 1];
	memset(Buffer, 0, size);
	OwnsBuffer = true;
	ClipRect = { 0, 0, w, h };
	return Buffer != nullptr;
}

// Can be called repeatedly. The sizes and clip rectangle stay, but the null Buffer makes Zero and
// the copies return at once.
void FBitmap::Destroy()
{
	if (Buffer != nullptr && OwnsBuffer) delete[] Buffer;
	Buffer = nullptr;
	OwnsBuffer = false;
}

void FBitmap::Zero()
{
	if (Buffer == nullptr || ClipRect.Width <= 0 || ClipRect.Height <= 0) return;
	BYTE *p = Buffer + ptrdiff_t(ClipRect.Y) * Pitch + 4 * ptrdiff_t(ClipRect.X);
	for (int y = 0; y < ClipRect.Height; y++, p += Pitch)
	{
		memset(p, 0, size_t(ClipRect.Width) * 4);
	}
}

void FBitmap::CopyPixelDataRGB(int originx, int originy, const BYTE *patch, int srcwidth, int srcheight,
	int step_x, int step_y, int rotate, int ct, FCopyInfo *inf, int r, int g, int b)
{
	// The unsigned cast turns negative formats into large numbers, so one comparison guards both
	// ends of the table.
	if (Buffer == nullptr || unsigned(ct) > CF_PalEntry) return;
	// From here on the origin, size, pointer and steps are the rotated and clipped ones.
	if (!ClipCopyPixelRect(&ClipRect, originx, originy, patch, srcwidth, srcheight, step_x, step_y, rotate)) return;

	BYTE *buffer = Buffer + 4 * ptrdiff_t(originx) + ptrdiff_t(Pitch) * originy;
	CopyFunc copy = copyfuncs[OpOf(inf) * 10 + ct];
	for (int y = 0; y < srcheight; y++)
	{
		copy(buffer + ptrdiff_t(y) * Pitch, patch + ptrdiff_t(y) * step_y, srcwidth, step_x, inf, BYTE(r), BYTE(g), BYTE(b));
	}
}

void FBitmap::CopyPixelData(int originx, int originy, const BYTE *patch, int srcwidth, int srcheight,
	int step_x, int step_y, int rotate, const PalEntry *palette, FCopyInfo *inf)
{
	if (Buffer == nullptr) return;
	if (!ClipCopyPixelRect(&ClipRect, originx, originy, patch, srcwidth, srcheight, step_x, step_y, rotate)) return;

	BYTE *buffer = Buffer + 4 * ptrdiff_t(originx) + ptrdiff_t(Pitch) * originy;
	PalEntry penew[256];
	// The recolouring skips entries of alpha 0, as bCopy does, so this clearing is what keeps them
	// transparent in the new palette.
	memset(penew, 0, sizeof(penew));
	if (inf != nullptr && inf->BlendMode != 0)
	{
		// The blend mode recolours the palette once instead of every pixel.
		copyfuncs[BLEND_COPY * 10 + CF_PalEntry]((BYTE *)penew, (const BYTE *)palette, 256, 4, inf, 0, 0, 0);
		// inf still goes on to the converter for its Alpha values; the paletted converters ignore
		// BlendMode, so nothing is recoloured twice.
		palette = penew;
	}
	copypalettedfuncs[OpOf(inf)](buffer, patch, srcwidth, srcheight, Pitch, step_x, step_y, rotate, palette, inf);
}

//==========================================================================
// The texture base's block and true-colour copies.
//==========================================================================

void FTexture::CopyToBlock(BYTE *dest, int dwidth, int dheight, int xpos, int ypos, int rotate, const BYTE *translation)
{
	const BYTE *pixels = GetPixels();
	if (pixels == nullptr) return;
	int srcwidth = Width, srcheight = Height;
	// Pixels are stored column by column: the right neighbour is Height bytes away and the lower
	// one is the next byte. The destination block has the same layout, with columns of dheight
	// bytes.
	int step_x = Height, step_y = 1;
	FClipRect cr = { 0, 0, dwidth, dheight };
	if (!ClipCopyPixelRect(&cr, xpos, ypos, pixels, srcwidth, srcheight, step_x, step_y, rotate)) return;

	for (int x = 0; x < srcwidth; x++)
	{
		const BYTE *in = pixels + ptrdiff_t(x) * step_x;
		BYTE *out = dest + ptrdiff_t(xpos + x) * dheight + ypos;
		for (int y = 0; y < srcheight; y++, in += step_y)
		{
			BYTE v = *in;
			// Transparency is decided by the source index, before translation, so an index
			// translated to 0 is still written.
			if (v != 0) out[y] = translation != nullptr ? translation[v] : v;
		}
	}
}

void FTexture::FillBuffer(BYTE *buff, int pitch, int height, FTextureFormat fmt)
{
	switch (fmt)
	{
	case TEXFMT_Index8:
	case TEXFMT_Byte8:
	{
		const BYTE *pix = GetPixels();
		if (pix == nullptr) return;
		for (int y = 0; y < Height; y++)
		{
			// Turns columns into rows: with a Height of 4, row 1 reads bytes 1, 5, 9 and so on.
			const BYTE *in = pix + y;
			for (int x = 0; x < Width; x++, in += Height)
			{
				*buff++ = *in;
			}
			// Skips the padding at the end of the row, so pitch must be at least Width.
			buff += pitch - Width;
		}
		break;
	}
	case TEXFMT_BGRA:
	{
		// pitch counts bytes, hence a quarter as many pixels. The bitmap only borrows buff.
		FBitmap bmp(buff, pitch, pitch / 4, height);
		// Overwriting stores the transparent pixels too, so old contents of the buffer do not show
		// through the picture.
		FCopyInfo inf = { BLEND_OVERWRITE, 0, { 0, 0, 0, 0 }, 0, 0 };
		CopyTrueColorPixels(&bmp, 0, 0, 0, &inf);
		break;
	}
	default:
		I_Error("FTexture::FillBuffer: Unsupported format %d", int(fmt));
	}
}

int FTexture::CopyTrueColorPixels(FBitmap *bmp, int x, int y, int rotate, FCopyInfo *inf)
{
	const BYTE *pixels = GetPixels();
	if (pixels == nullptr) return 0;
	// Entry 0 keeps its alpha, so index 0 stays transparent.
	PalEntry palette[256];
	// The start-up screen has no palette of its own yet: the game palette stands in.
	const PalEntry *screenpal = screen != nullptr ? screen->GetPalette() : nullptr;
	// Works on a copy because the next line changes the alphas, which must not reach the shared
	// palette.
	memcpy(palette, screenpal != nullptr ? screenpal : GPalette.Entries, sizeof(palette));
	for (int i = 1; i < 256; i++) palette[i].d |= 0xff000000;
	bmp->CopyPixelData(x, y, pixels, Width, Height, Height, 1, rotate, palette, inf);
	return 0;
}

// The table's colours keep their own alpha, unlike in CopyTrueColorPixels, so any entry with alpha
// 0 is transparent to most operations. remap must not be null.
int FTexture::CopyTrueColorTranslated(FBitmap *bmp, int x, int y, int rotate, FRemapTable *remap, FCopyInfo *inf)
{
	const BYTE *pixels = GetPixels();
	if (pixels == nullptr) return 0;
	bmp->CopyPixelData(x, y, pixels, Width, Height, Height, 1, rotate, remap->Colors, inf);
	return 0;
}

// True-colour bitmaps: the 32-bit surface (bytes blue, green, red, alpha) that every true-colour
// path of the texture code draws into, with the row converters from each source colour format
// through each blend operation. Copies never write outside the bitmap's clip rectangle.
#ifndef __BITMAP_H__
#define __BITMAP_H__

#include "basictypes.h"
#include "palentry.h"

struct FClipRect
{
	int X, Y, Width, Height;

	// Shrinks to the intersection; true when something is left.
	bool Intersect(int ix, int iy, int iw, int ih);
};

// How a copy blends: Op picks the operation, BlendMode recolours the source first (0 none, 1 ice,
// 2..32 desaturation, 33+ a special colormap, -1 multiply by BlendColor, -2 mix with it).
struct FCopyInfo
{
	int Op;
	int BlendMode;
	fixed_t BlendColor[4];
	fixed_t Alpha;
	fixed_t InvAlpha;
};

// Source colour formats.
enum ColorType
{
	CF_RGB,
	CF_RGBT,
	CF_RGBA,
	CF_IA,
	CF_CMYK,
	CF_BGR,
	CF_BGRA,
	CF_I16,
	CF_RGB555,
	CF_PalEntry,
};

// Blend operations.
enum EBlend
{
	BLEND_COPY,
	BLEND_BLEND,
	BLEND_ADD,
	BLEND_SUBTRACT,
	BLEND_REVERSESUBTRACT,
	BLEND_MODULATE,
	BLEND_COPYALPHA,
	BLEND_COPYNEWALPHA,
	BLEND_OVERLAY,
	BLEND_OVERWRITE,
};

class FBitmap
{
public:
	FBitmap();
	// Over a caller's buffer, which the bitmap never frees.
	FBitmap(BYTE *buffer, int pitch, int width, int height);
	virtual ~FBitmap();

	FBitmap(const FBitmap &) = delete;
	FBitmap &operator=(const FBitmap &) = delete;

	// An owned buffer of transparent black. False when the size is negative or too large.
	bool Create(int w, int h);
	void Destroy();

	BYTE *GetPixels() const { return Buffer; }
	int GetWidth() const { return Width; }
	int GetHeight() const { return Height; }
	int GetPitch() const { return Pitch; }
	const FClipRect &GetClipRect() const { return ClipRect; }
	void SetClipRect(const FClipRect &rect) { ClipRect = rect; }
	void IntersectClipRect(int cx, int cy, int cw, int ch) { ClipRect.Intersect(cx, cy, cw, ch); }
	// Clears every pixel inside the clip rectangle.
	void Zero();

	// Copies a true-colour source of format ct (ColorType) with its top-left rotated pixel at
	// (originx, originy). step_x and step_y are the byte distances to the right and lower
	// neighbours. r, g, b is the transparent colour of CF_RGBT.
	virtual void CopyPixelDataRGB(int originx, int originy, const BYTE *patch, int srcwidth, int srcheight,
		int step_x, int step_y, int rotate, int ct, FCopyInfo *inf = nullptr, int r = 0, int g = 0, int b = 0);
	// Copies an 8-bit source through a 256-colour palette.
	virtual void CopyPixelData(int originx, int originy, const BYTE *patch, int srcwidth, int srcheight,
		int step_x, int step_y, int rotate, const PalEntry *palette, FCopyInfo *inf = nullptr);

protected:
	BYTE *Buffer;
	int Width;
	int Height;
	int Pitch;
	bool OwnsBuffer;
	FClipRect ClipRect;
};

// Applies the rotation code to the source pointer and steps and clips the rectangle against cr;
// false when nothing is left.
bool ClipCopyPixelRect(const FClipRect *cr, int &originx, int &originy, const BYTE *&patch, int &srcwidth,
	int &srcheight, int &step_x, int &step_y, int rotate);

// The colours of the ice translation, dark to light, as red, green, blue.
extern const BYTE IcePalette[16][3];

#endif

// 2D primitives on a locked canvas (cleared and dimmed rectangles, tiled flats, textured polygons,
// anti-aliased lines, pixels and blocks) and the colour-name service of the "X11R6RGB" lump.
// Every primitive keeps to the canvas: callers hand in rectangles and points from outside data
// (menus, HUD definitions, scripts), so nothing here writes past the pixel buffer.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "c_cvars.h"
#include "gamestat.h"
#include "gi.h"
#include "colormaps.h"
#include "textures.h"
#include "v_blend.h"
#include "v_video.h"
#include "w_wad.h"
#include "xs_Float.h"
#include "basictypes.h"
#include "colormatcher.h"
#include "errorexits.h"
#include "gamedataoptions.h"
#include "palentry.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "v_palette.h"

EXTERN_CVAR(Float, dimamount);
EXTERN_CVAR(Color, dimcolor);

//==========================================================================
//
// Colour matching
//
//==========================================================================

// The last colour matched and its index; the cache belongs to the palette it was made with.
static uint32_t LastRGB;
static int LastPal = -1;
static int LastPaletteGeneration = -1;

int PalFromRGB(uint32_t rgb)
{
	if (LastPal >= 0 && LastRGB == rgb && LastPaletteGeneration == PaletteGeneration)
	{
		return LastPal;
	}
	if (rgb == 0xFF000000u)
	{
		LastPal = GPalette.NearestBlack;
	}
	else if (rgb == 0xFFFFFFFFu)
	{
		LastPal = GPalette.NearestWhite;
	}
	else
	{
		LastPal = ColorMatcher.Pick(PalEntry(rgb));
	}
	LastRGB = rgb;
	LastPaletteGeneration = PaletteGeneration;
	return LastPal;
}

// Index 0x1F07C1F keeps a guard bit between the packed components of Col2RGB8, so a sum of two
// weighted colours never carries from one component into the next.
static inline BYTE BlendIndex(uint32_t c)
{
	c |= 0x01F07C1F;
	return RGB32k.All[c & (c >> 15)];
}

//==========================================================================
//
// Rectangles
//
//==========================================================================

void DCanvas::Clear(int left, int top, int right, int bottom, int palcolor, uint32_t color)
{
	if (left == right || top == bottom)
	{
		return;
	}
	// A reversed rectangle is no error: clipping a picture that lies wholly outside its clip
	// rectangle gives one, from add-on status bars among others. It draws nothing.
	if (left > right || top > bottom || Buffer == nullptr)
	{
		return;
	}
	if (left >= Width || right <= 0 || top >= Height || bottom <= 0)
	{
		return;
	}
	if (left < 0) left = 0;
	if (top < 0) top = 0;
	if (right > Width) right = Width;
	if (bottom > Height) bottom = Height;

	if (palcolor < 0)
	{
		PalEntry pe(color);
		if (pe.GetAlpha() < 255)
		{
			Dim(pe, pe.GetAlpha() / 255.f, left, top, right - left, bottom - top);
			return;
		}
		palcolor = PalFromRGB(color);
	}
	BYTE *dest = Buffer + size_t(top) * Pitch + left;
	for (int y = top; y < bottom; ++y, dest += Pitch)
	{
		memset(dest, palcolor, size_t(right - left));
	}
}

void DCanvas::Dim(PalEntry color, float amount, int x1, int y1, int w, int h)
{
	// The amount may come from a game definition: anything past 1 is full strength, and a value
	// that is no number does nothing.
	if (!(amount > 0) || Buffer == nullptr)
	{
		return;
	}
	if (x1 >= Width || y1 >= Height)
	{
		return;
	}
	// The far edges in 64 bits, so a huge width still reaches the canvas edge.
	int64_t x2 = int64_t(x1) + w, y2 = int64_t(y1) + h;
	if (x1 < 0) x1 = 0;
	if (y1 < 0) y1 = 0;
	if (x2 > Width) x2 = Width;
	if (y2 > Height) y2 = Height;
	if (x1 >= x2 || y1 >= y2)
	{
		return;
	}

	int n = amount >= 1 ? 64 : int(amount * 64);
	uint32_t fg = ((uint32_t(color.GetRed() * n) >> 4) << 20) |
		(uint32_t(color.GetGreen() * n) >> 4) |
		((uint32_t(color.GetBlue() * n) >> 4) << 10);
	const uint32_t *bg2rgb = Col2RGB8[64 - n];

	BYTE *row = Buffer + size_t(y1) * Pitch;
	for (int y = y1; y < y2; ++y, row += Pitch)
	{
		for (int x = x1; x < x2; ++x)
		{
			row[x] = BlendIndex(fg + bg2rgb[row[x]]);
		}
	}
}

void DCanvas::Dim(PalEntry color)
{
	PalEntry dimmer;
	float amount;
	if (dimamount >= 0)
	{
		dimmer = PalEntry(uint32_t(dimcolor));
		amount = dimamount;
	}
	else
	{
		dimmer = PalEntry(gameinfo.DimColor);
		amount = gameinfo.DimAmount;
	}
	if (gameinfo.gametype == GAME_Sorvu && gamestate == GS_DEMOSCREEN)
	{
		amount = amount * 2 > 1.f ? 1.f : amount * 2;
	}
	// An opaque part of the colour asked for lies over the dim colour.
	if (color.GetAlpha() != 0)
	{
		float blend[4] = { color.GetRed() / 255.f, color.GetGreen() / 255.f, color.GetBlue() / 255.f,
			color.GetAlpha() / 255.f };
		V_AddBlend(dimmer.GetRed() / 255.f, dimmer.GetGreen() / 255.f, dimmer.GetBlue() / 255.f, amount, blend);
		dimmer = PalEntry(BYTE(blend[0] * 255), BYTE(blend[1] * 255), BYTE(blend[2] * 255));
		amount = blend[3];
	}
	Dim(dimmer, amount, 0, 0, Width, Height);
}

void DCanvas::FlatFill(int left, int top, int right, int bottom, FTexture *src, bool local_origin)
{
	if (src == nullptr)
	{
		return;
	}
	int w = src->GetWidth();
	int h = src->GetHeight();
	if (w <= 0 || h <= 0 || left >= right || top >= bottom)
	{
		return;
	}
	// Only the tiles that touch both the rectangle and the canvas are drawn.
	int cleft = left < 0 ? 0 : left, ctop = top < 0 ? 0 : top;
	int cright = right > Width ? Width : right, cbottom = bottom > Height ? Height : bottom;
	if (cleft >= cright || ctop >= cbottom)
	{
		return;
	}
	int y0 = local_origin ? top : h * (top / h);
	int x0 = local_origin ? left : w * (left / w);
	if (y0 > top) y0 -= h;	// a negative top divides towards zero
	if (x0 > left) x0 -= w;
	if (ctop - y0 >= h) y0 += (ctop - y0) / h * h;
	if (cleft - x0 >= w) x0 += (cleft - x0) / w * w;

	for (int y = y0; y < cbottom; y += h)
	{
		for (int x = x0; x < cright; x += w)
		{
			DrawTexture(src, x, y,
				DrawTag_ClipLeft, left, DrawTag_ClipRight, right,
				DrawTag_ClipTop, top, DrawTag_ClipBottom, bottom,
				DrawTag_TopOffset, 0, DrawTag_LeftOffset, 0,
				DrawTag_DestWidth, w, DrawTag_DestHeight, h,
				DrawTag_End);
		}
	}
}

//==========================================================================
//
// Pixels and lines
//
//==========================================================================

void DCanvas::PUTTRANSDOT(int xx, int yy, int basecolor, int level)
{
	if (Buffer == nullptr || xx < 0 || yy < 0 || xx >= Width || yy >= Height)
	{
		return;
	}
	BYTE *spot = Buffer + size_t(yy) * Pitch + xx;
	uint32_t a = Col2RGB8[63 - level][basecolor];
	uint32_t b = Col2RGB8[level + 1][*spot];
	*spot = BlendIndex(a + b);
}

void DCanvas::DrawPixel(int x, int y, int palcolor, uint32_t realcolor)
{
	if (palcolor < 0)
	{
		palcolor = PalFromRGB(realcolor);
	}
	if (Buffer == nullptr || x < 0 || y < 0 || x >= Width || y >= Height)
	{
		return;
	}
	Buffer[size_t(y) * Pitch + x] = BYTE(palcolor);
}

// Clips the line to [0, w - 1] x [0, h - 1] with Liang and Barsky's test; false when nothing is
// left. The kept part keeps its direction, so the line looks the same where it is drawn.
static bool ClipLine(int &x0, int &y0, int &x1, int &y1, int w, int h)
{
	if (x0 >= 0 && x0 < w && x1 >= 0 && x1 < w && y0 >= 0 && y0 < h && y1 >= 0 && y1 < h)
	{
		return true;
	}
	double t0 = 0, t1 = 1;
	double dx = double(x1) - x0, dy = double(y1) - y0;
	const double p[4] = { -dx, dx, -dy, dy };
	const double q[4] = { double(x0), double(w - 1) - x0, double(y0), double(h - 1) - y0 };
	for (int i = 0; i < 4; ++i)
	{
		if (p[i] == 0)
		{
			if (q[i] < 0) return false;
			continue;
		}
		double r = q[i] / p[i];
		if (p[i] < 0)
		{
			if (r > t1) return false;
			if (r > t0) t0 = r;
		}
		else
		{
			if (r < t0) return false;
			if (r < t1) t1 = r;
		}
	}
	double sx = x0, sy = y0;
	x0 = int(floor(sx + t0 * dx + 0.5));
	y0 = int(floor(sy + t0 * dy + 0.5));
	x1 = int(floor(sx + t1 * dx + 0.5));
	y1 = int(floor(sy + t1 * dy + 0.5));
	auto clamp = [](int &v, int hi) { if (v < 0) v = 0; if (v > hi) v = hi; };
	clamp(x0, w - 1); clamp(x1, w - 1); clamp(y0, h - 1); clamp(y1, h - 1);
	return true;
}

// Wu's line with 64 levels of coverage.
void DCanvas::DrawLine(int x0, int y0, int x1, int y1, int palcolor, uint32_t realcolor)
{
	const int WEIGHTBITS = 6;
	const int WEIGHTSHIFT = 16 - WEIGHTBITS;
	const int NUMLEVELS = 1 << WEIGHTBITS;
	const int WEIGHTMASK = NUMLEVELS - 1;

	if (palcolor < 0)
	{
		palcolor = PalFromRGB(realcolor);
	}
	Lock(true);
	if (Buffer == nullptr || !ClipLine(x0, y0, x1, y1, Width, Height))
	{
		Unlock();
		return;
	}
	BYTE *buffer = Buffer;
	int pitch = Pitch;

	if (y0 > y1)
	{
		int t = y0; y0 = y1; y1 = t;
		t = x0; x0 = x1; x1 = t;
	}
	PUTTRANSDOT(x0, y0, palcolor, 0);

	int xDir, deltaX = x1 - x0;
	if (deltaX >= 0)
	{
		xDir = 1;
	}
	else
	{
		xDir = -1;
		deltaX = -deltaX;
	}
	int deltaY = y1 - y0;

	if (deltaY == 0)
	{
		int lo = x0 < x1 ? x0 : x1;
		memset(buffer + size_t(y0) * pitch + lo, palcolor, size_t(deltaX) + 1);
	}
	else if (deltaX == 0)
	{
		BYTE *spot = buffer + size_t(y0) * pitch + x0;
		for (int i = 0; i < deltaY; ++i, spot += pitch)
		{
			*spot = BYTE(palcolor);
		}
	}
	else if (deltaX == deltaY)
	{
		BYTE *spot = buffer + size_t(y0) * pitch + x0;
		for (int i = 0; i < deltaY; ++i, spot += pitch + xDir)
		{
			*spot = BYTE(palcolor);
		}
	}
	else
	{
		uint16_t errorAcc = 0;
		if (deltaY > deltaX)
		{
			uint16_t errorAdj = uint16_t((uint32_t(deltaX) << 16) / uint32_t(deltaY));
			uint32_t acc = 0;
			while (--deltaY)
			{
				acc += errorAdj;
				errorAcc = uint16_t(acc);
				y0++;
				int weighting = (errorAcc >> WEIGHTSHIFT) & WEIGHTMASK;
				int k = int(acc >> 16) * xDir;
				PUTTRANSDOT(x0 + k, y0, palcolor, weighting);
				PUTTRANSDOT(x0 + k + xDir, y0, palcolor, WEIGHTMASK - weighting);
			}
		}
		else
		{
			uint16_t errorAdj = uint16_t((uint32_t(deltaY) << 16) / uint32_t(deltaX));
			uint32_t acc = 0;
			while (--deltaX)
			{
				acc += errorAdj;
				errorAcc = uint16_t(acc);
				x0 += xDir;
				int weighting = (errorAcc >> WEIGHTSHIFT) & WEIGHTMASK;
				int k = int(acc >> 16);
				PUTTRANSDOT(x0, y0 + k, palcolor, weighting);
				PUTTRANSDOT(x0, y0 + k + 1, palcolor, WEIGHTMASK - weighting);
			}
		}
		PUTTRANSDOT(x1, y1, palcolor, 0);
	}
	Unlock();
}

//==========================================================================
//
// Blocks
//
//==========================================================================

bool DCanvas::ClipBox(int &x, int &y, int &w, int &h, const BYTE *&src, const int srcpitch) const
{
	if (x >= Width || y >= Height || x + w < 1 || y + h < 1)
	{
		return true;
	}
	if (x < 0)
	{
		w += x;
		src -= x;
		x = 0;
	}
	if (x + w > Width)
	{
		w = Width - x;
	}
	if (y < 0)
	{
		h += y;
		src -= y * srcpitch;
		y = 0;
	}
	if (y + h > Height)
	{
		h = Height - y;
	}
	return w <= 0 || h <= 0;
}

void DCanvas::DrawBlock(int x, int y, int width, int height, const BYTE *src) const
{
	int srcpitch = width;
	if (Buffer == nullptr || width <= 0 || height <= 0 || ClipBox(x, y, width, height, src, srcpitch))
	{
		return;
	}
	BYTE *dest = Buffer + size_t(y) * Pitch + x;
	for (int i = 0; i < height; ++i, src += srcpitch, dest += Pitch)
	{
		memcpy(dest, src, size_t(width));
	}
}

void DCanvas::GetBlock(int x, int y, int width, int height, BYTE *dest) const
{
	if (Buffer == nullptr || x < 0 || y < 0 || width < 0 || height < 0 ||
		int64_t(x) + width > Width || int64_t(y) + height > Height)
	{
		I_Error("Bad V_GetBlock");
	}
	const BYTE *src = Buffer + size_t(y) * Pitch + x;
	for (int i = 0; i < height; ++i, src += Pitch, dest += width)
	{
		memcpy(dest, src, size_t(width));
	}
}

//==========================================================================
//
// Textured polygons
//
//==========================================================================

void DCanvas::FillSimplePoly(FTexture *tex, const float *points, int npoints, double originx, double originy,
	double scalex, double scaley, uint32_t rotation, FDynamicColormap *colormap, int lightlevel)
{
	if (npoints < 3 || Buffer == nullptr || tex == nullptr || tex->GetWidth() == 0 || tex->GetHeight() == 0)
	{
		return;
	}
	const BYTE *pixels = tex->GetPixels();
	if (pixels == nullptr)
	{
		return;
	}
	auto px = [&](int i) { return double(points[i * 2]); };
	auto py = [&](int i) { return double(points[i * 2 + 1]); };

	double rot = rotation * M_PI / double(1u << 31);
	bool dorotate = rot != 0;
	double cosrot = cos(rot), sinrot = sin(rot);

	int top = 0, bot = 0;
	double miny = py(0), maxy = py(0), minx = px(0), maxx = px(0);
	for (int i = 1; i < npoints; ++i)
	{
		if (py(i) < miny) { miny = py(i); top = i; }
		if (py(i) > maxy) { maxy = py(i); bot = i; }
		if (px(i) < minx) minx = px(i);
		if (px(i) > maxx) maxx = px(i);
	}
	if (miny >= Height || maxy <= 0 || minx >= Width || maxx <= 0)
	{
		return;
	}

	scalex /= tex->ScaleX / 65536.0;
	scaley /= tex->ScaleY / 65536.0;
	// One texel per scale unit: the step in texture pixels per canvas pixel.
	double stepx = 1.0 / scalex, stepy = 1.0 / scaley;
	// The light row of the colormap (49 - light / 4, as the floors of the view darken); without a
	// colormap, or before its tables are built, the texture's own colours.
	const BYTE *lightmap = nullptr;
	if (colormap != nullptr && colormap->Maps != nullptr)
	{
		int row = (0x310000 - (lightlevel << 14)) >> 16;
		lightmap = colormap->Maps + (row < 0 ? 0 : row > 31 ? 31 : row) * 256;
	}

	TArray<int> spanend;
	spanend.Resize(Height);
	for (int i = 0; i < Height; ++i) spanend[i] = -1;

	// Right edges: forward from the top point to the bottom point.
	auto walk = [&](int from, int dir, bool right)
	{
		int i = from;
		while (i != bot)
		{
			int j = i + dir;
			if (j < 0) j = npoints - 1;
			if (j >= npoints) j = 0;
			int y1 = xs_RoundToInt(py(i) + 0.5), y2 = xs_RoundToInt(py(j) + 0.5);
			if (y1 < y2 && y2 >= 0 && y1 < Height)
			{
				double slope = (px(j) - px(i)) / (py(j) - py(i));
				double x = px(i) + 0.5;
				int y = y1;
				if (y < 0)
				{
					x += slope * -y;
					y = 0;
				}
				int yend = y2 < Height ? y2 : Height;
				for (; y < yend; ++y, x += slope)
				{
					int xi = int(floor(x));
					if (right)
					{
						spanend[y] = xi < -1 ? -1 : xi > Width ? Width : xi;
					}
					else
					{
						int x1 = xi, x2 = spanend[y];
						if (x1 < x2 && x2 > 0 && x1 < Width)
						{
							if (x1 < 0) x1 = 0;
							if (x2 > Width) x2 = Width;
							BYTE *dest = Buffer + size_t(y) * Pitch;
							for (int xx = x1; xx < x2; ++xx)
							{
								double tx = xx - originx, ty = y - originy;
								if (dorotate)
								{
									double t = tx * cosrot - ty * sinrot;
									ty = ty * cosrot + tx * sinrot;
									tx = t;
								}
								int u = int(floor(tx * stepx)) % tex->GetWidth();
								int v = int(floor(ty * stepy)) % tex->GetHeight();
								if (u < 0) u += tex->GetWidth();
								if (v < 0) v += tex->GetHeight();
								BYTE texel = pixels[size_t(u) * tex->GetHeight() + v];
								dest[xx] = lightmap != nullptr ? lightmap[texel] : texel;
							}
						}
					}
				}
			}
			i = j;
		}
	};
	walk(top, 1, true);
	walk(top, -1, false);
}

//==========================================================================
//
// Colour names and colour text
//
//==========================================================================

namespace
{

bool IsColorSpace(char c)
{
	return (signed char)c <= 32;	// also every byte of 128 and above
}

bool IsHexText(const char *text, size_t len)
{
	for (size_t i = 0; i < len; ++i)
	{
		if (text[i] == 0 || strchr("0123456789abcdefABCDEF", text[i]) == nullptr)
		{
			return false;
		}
	}
	return true;
}

// One component from the first two characters of a field (a one-character field is doubled). A
// character that is no hexadecimal digit makes the component 0, with a message.
int HexPair(const char *text, size_t len)
{
	char pair[3] = { text[0], len > 1 ? text[1] : text[0], 0 };
	if (!IsHexText(pair, 2))
	{
		Printf("Bad hex number: %s\n", pair);
		return 0;
	}
	return int(strtoul(pair, nullptr, 16));
}

}

uint32_t V_GetColorFromString(const uint32_t *palette, const char *cstr)
{
	int c[3] = { 0, 0, 0 };
	if (cstr == nullptr)
	{
		cstr = "";
	}
	size_t len = strlen(cstr);

	if (cstr[0] == '#')
	{
		if (len == 7 && IsHexText(cstr + 1, 6))
		{
			for (int i = 0; i < 3; ++i) c[i] = HexPair(cstr + 1 + i * 2, 2);
		}
		else if (len == 4 && IsHexText(cstr + 1, 3))
		{
			for (int i = 0; i < 3; ++i) c[i] = HexPair(cstr + 1 + i, 1);
		}
		// Any other length is black.
	}
	else if (len == 6 && IsHexText(cstr, 6))
	{
		for (int i = 0; i < 3; ++i) c[i] = HexPair(cstr + i * 2, 2);
	}
	else
	{
		const char *p = cstr;
		for (int i = 0; i < 3; ++i)
		{
			while (*p != 0 && IsColorSpace(*p)) ++p;
			const char *start = p;
			while (*p != 0 && !IsColorSpace(*p)) ++p;
			size_t fieldlen = size_t(p - start);
			if (fieldlen > 0)
			{
				c[i] = HexPair(start, fieldlen);
			}
		}
	}

	if (palette != nullptr)
	{
		return ColorMatcher.Pick(c[0], c[1], c[2]);
	}
	return uint32_t((c[0] << 16) | (c[1] << 8) | c[2]);
}

FString V_GetColorStringByName(const char *color)
{
	if (Wads.GetNumLumps() == 0)
	{
		return FString();
	}
	int lump = Wads.CheckNumForName("X11R6RGB");
	if (lump < 0)
	{
		Printf("X11R6RGB lump not found\n");
		return FString();
	}
	if (color == nullptr)
	{
		return FString();
	}
	FMemLump data = Wads.ReadLump(lump);
	const char *p = static_cast<const char *>(data.GetMem());
	const char *end = p + data.GetSize();
	size_t namelen = strlen(color);

	for (;;)
	{
		while (p < end && IsColorSpace(*p)) ++p;
		if (p >= end)
		{
			return FString();
		}
		if (*p == '!')
		{
			while (p < end && *p != '\n') ++p;
			continue;
		}
		int rgb[3];
		bool ok = true;
		for (int i = 0; i < 3; ++i)
		{
			while (p < end && IsColorSpace(*p) && *p != '\n') ++p;
			if (p >= end || *p < '0' || *p > '9')
			{
				ok = false;
				break;
			}
			unsigned v = 0;
			while (p < end && *p >= '0' && *p <= '9')
			{
				if (v < 256) v = v * 10 + unsigned(*p - '0');
				++p;
			}
			rgb[i] = v > 255 ? 255 : int(v);
		}
		const char *name = p;
		if (ok)
		{
			while (name < end && *name != '\n' && IsColorSpace(*name)) ++name;
			p = name;
			while (p < end && *p != '\n') ++p;
		}
		const char *nameend = p;
		while (nameend > name && IsColorSpace(nameend[-1])) --nameend;
		if (!ok || nameend - name < 2)
		{
			Printf("X11R6RGB lump is corrupt\n");
			return FString();
		}
		if (size_t(nameend - name) == namelen && strncasecmp(name, color, namelen) == 0)
		{
			FString result;
			result.Format("#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
			return result;
		}
	}
}

uint32_t V_GetColor(const uint32_t *palette, const char *str)
{
	FString named = V_GetColorStringByName(str);
	if (named.IsEmpty())
	{
		return V_GetColorFromString(palette, str);
	}
	return V_GetColorFromString(palette, named.GetChars());
}

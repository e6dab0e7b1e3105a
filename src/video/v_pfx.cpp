// Pixel format conversion from the paletted canvas to display surfaces. The converters run once a
// frame over the whole screen: tight loops of table reads, with wider stores where the surface's
// pixel size allows them.

#include <string.h>

#include "v_palette.h"
#include "v_pfx.h"
#include "errorexits.h"

// Turns rows of palette indices into display pixels, for most formats by looking each index up in
// one shared 256-entry table. SetFormat has to run first: it picks a table builder and a converter
// for the surface, stores the channel masks and shifts, and fills the table. The converters read
// the table without checking which pixel size it holds, so builder and converter must belong to
// the same format. Each converter has a direct loop for unscaled copies and hands other steps to
// ConvertScaled.
PfxUnion GPfxPal;
// The generic builders read masks and shifts from this object by name, not through a this pointer,
// so SetFormat has to be called on it for them to see the right values.
PfxState GPfx;

static void Palette16Generic(const PalEntry *pal);
static void Palette16R5G5B5(const PalEntry *pal);
static void Palette16R5G6B5(const PalEntry *pal);
static void Palette32Generic(const PalEntry *pal);
static void Palette32RGB(const PalEntry *pal);
static void Palette32BGR(const PalEntry *pal);

// The converters share one signature so that SetFormat can store whichever fits in the Convert
// pointer. Scale8 alone does not read GPfxPal.
static void Scale8(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac);
static void Convert8(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac);
static void Convert16(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac);
static void Convert24(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac);
static void Convert32(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac);

// Works in three steps whose order matters: choose the functions and store the masks, derive the
// shifts from the masks, then fill the table. The generic builders use both masks and shifts, so
// filling the table earlier would use those of the previous surface.
void PfxState::SetFormat(int bits, uint32 redMask, uint32 greenMask, uint32 blueMask)
{
	switch (bits)
	{
	case -8:
		Convert = Scale8;
		SetPalette = nullptr;
		break;

	case 8:
		Convert = Convert8;
		SetPalette = nullptr;
		break;

	case 16:
		// Only these two exact layouts have builders with fixed shifts. Anything else, such as
		// blue in the high bits, goes to the generic builder, which applies the stored masks.
		if (redMask == 0x7c00 && greenMask == 0x03e0 && blueMask == 0x001f)
		{
			SetPalette = Palette16R5G5B5;
		}
		else if (redMask == 0xf800 && greenMask == 0x07e0 && blueMask == 0x001f)
		{
			SetPalette = Palette16R5G6B5;
		}
		else
		{
			SetPalette = Palette16Generic;
		}
		Convert = Convert16;
		Masks.Bits16.Red = WORD(redMask);
		Masks.Bits16.Green = WORD(greenMask);
		Masks.Bits16.Blue = WORD(blueMask);
		break;

	case 24:
		// A 24-bit surface uses the 32-bit table; Convert24 writes just the low three bytes of
		// each entry.
		if (redMask == 0xff0000 && greenMask == 0x00ff00 && blueMask == 0x0000ff)
		{
			SetPalette = Palette32RGB;
			Convert = Convert24;
		}
		else if (redMask == 0x0000ff && greenMask == 0x00ff00 && blueMask == 0xff0000)
		{
			SetPalette = Palette32BGR;
			Convert = Convert24;
		}
		else
		{
			I_FatalError("24-bit displays are only supported if they are RGB or BGR");
		}
		break;

	case 32:
		if (redMask == 0xff0000 && greenMask == 0x00ff00 && blueMask == 0x0000ff)
		{
			SetPalette = Palette32RGB;
		}
		else if (redMask == 0x0000ff && greenMask == 0x00ff00 && blueMask == 0xff0000)
		{
			SetPalette = Palette32BGR;
		}
		else
		{
			SetPalette = Palette32Generic;
		}
		Convert = Convert32;
		Masks.Bits32.Red = redMask;
		Masks.Bits32.Green = greenMask;
		Masks.Bits32.Blue = blueMask;
		break;

	default:
		I_FatalError("Can't draw to %d-bit displays", bits);
	}

	// The 8-bit formats have no channels, so their shifts keep whatever the last surface left and
	// must not be read.
	if (bits != 8 && bits != -8)
	{
		BYTE shift;
		RedLeft = AnalyzeMask(redMask, &shift);
		RedShift = shift;
		GreenLeft = AnalyzeMask(greenMask, &shift);
		GreenShift = shift;
		BlueLeft = AnalyzeMask(blueMask, &shift);
		BlueShift = shift;
	}

	// The table must hold values of this format before the first conversion, whatever the
	// previous surface left in it: the identity for 8 bits, else the game palette's colours.
	if (SetPalette == nullptr)
	{
		for (int i = 0; i < 256; ++i)
		{
			GPfxPal.Pal8[i] = BYTE(i);
		}
	}
	else
	{
		SetPalette(GPalette.Entries);
	}
}

// The return value gives the direction and outShift the distance. The loops move the mask itself
// until it lines up with an 8-bit value, counting the steps.
bool AnalyzeMask(uint32 mask, BYTE *outShift)
{
	BYTE shift = 0;

	if (mask == 0)
	{
		// No bits to aim at; doubling would never reach 255.
		*outShift = 0;
		return false;
	}
	if (mask >= 0xff)
	{
		// Stops once the mask fits in 8 bits, which puts its top bit at bit 7. For 0x7c00 that
		// takes 7 steps, ending at 0xf8, so a channel value shifted left by 7 has its top five
		// bits under the mask.
		while (mask > 0xff)
		{
			shift++;
			mask >>= 1;
		}
		*outShift = shift;
		return true;
	}
	else
	{
		while (mask < 0xff)
		{
			shift++;
			mask <<= 1;
		}
		*outShift = shift;
		return false;
	}
}

//==========================================================================
//
// Palette builders
//
//==========================================================================

static void Palette16Generic(const PalEntry *pal)
{
	WORD *p16 = GPfxPal.Pal16;
	for (int i = 0; i < 256; ++i, ++pal)
	{
		WORD rpart, gpart, bpart;

		// The shift lines up the top bits and the mask below cuts the rest. With a blue mask of
		// 0xf800 the shift is 8, so blue 205 becomes 0xcd00 and then 0xc800.
		if (GPfx.RedLeft) rpart = WORD(pal->GetRed() << GPfx.RedShift);
		else rpart = WORD(pal->GetRed() >> GPfx.RedShift);
		if (GPfx.GreenLeft) gpart = WORD(pal->GetGreen() << GPfx.GreenShift);
		else gpart = WORD(pal->GetGreen() >> GPfx.GreenShift);
		if (GPfx.BlueLeft) bpart = WORD(pal->GetBlue() << GPfx.BlueShift);
		else bpart = WORD(pal->GetBlue() >> GPfx.BlueShift);

		*p16++ = WORD((rpart & GPfx.Masks.Bits16.Red) | (gpart & GPfx.Masks.Bits16.Green) |
			(bpart & GPfx.Masks.Bits16.Blue));
	}
}

// Keeps the top five bits of each channel. Colour (205, 100, 50) gives 0x6400 for red, 0x0180 for
// green and 6 for blue, together 0x6586.
static void Palette16R5G5B5(const PalEntry *pal)
{
	WORD *p16 = GPfxPal.Pal16;
	for (int i = 0; i < 256; ++i, ++pal)
	{
		*p16++ = WORD(((pal->GetRed() << 7) & 0x7c00) | ((pal->GetGreen() << 2) & 0x03e0) |
			(pal->GetBlue() >> 3));
	}
}

// Green keeps six bits here, hence its shift of 3 rather than 2. Colour (205, 100, 50) gives
// 0xc800, 0x0320 and 6, together 0xcb26.
static void Palette16R5G6B5(const PalEntry *pal)
{
	WORD *p16 = GPfxPal.Pal16;
	for (int i = 0; i < 256; ++i, ++pal)
	{
		*p16++ = WORD(((pal->GetRed() << 8) & 0xf800) | ((pal->GetGreen() << 3) & 0x07e0) |
			(pal->GetBlue() >> 3));
	}
}

static void Palette32Generic(const PalEntry *pal)
{
	uint32 *p32 = GPfxPal.Pal32;
	for (int i = 0; i < 256; ++i, ++pal)
	{
		uint32 rpart, gpart, bpart;

		// Widened to unsigned before shifting, because a mask in the top byte needs a shift of 24
		// and 255 << 24 does not fit a signed int.
		if (GPfx.RedLeft) rpart = uint32(pal->GetRed()) << GPfx.RedShift;
		else rpart = uint32(pal->GetRed()) >> GPfx.RedShift;
		if (GPfx.GreenLeft) gpart = uint32(pal->GetGreen()) << GPfx.GreenShift;
		else gpart = uint32(pal->GetGreen()) >> GPfx.GreenShift;
		if (GPfx.BlueLeft) bpart = uint32(pal->GetBlue()) << GPfx.BlueShift;
		else bpart = uint32(pal->GetBlue()) >> GPfx.BlueShift;

		*p32++ = (rpart & GPfx.Masks.Bits32.Red) | (gpart & GPfx.Masks.Bits32.Green) |
			(bpart & GPfx.Masks.Bits32.Blue);
	}
}

static void Palette32RGB(const PalEntry *pal)
{
	// A plain copy works because a PalEntry is already a 32-bit value with red at bit 16, green at
	// bit 8 and blue at bit 0. Its alpha byte comes along.
	memcpy(GPfxPal.Pal32, pal, 256 * 4);
}

static void Palette32BGR(const PalEntry *pal)
{
	// Red and blue trade places, so red 0x11, green 0x22, blue 0x33 is stored as 0x332211. The top
	// byte is 0, as alpha is not copied.
	uint32 *p32 = GPfxPal.Pal32;
	for (int i = 0; i < 256; ++i, ++pal)
	{
		*p32++ = uint32(pal->GetRed()) | (uint32(pal->GetGreen()) << 8) | (uint32(pal->GetBlue()) << 16);
	}
}

//==========================================================================
//
// Converters
//
//==========================================================================

// The general stepping shared by the scaled paths: Pixel maps one source byte to the surface.
template<class T, class Pixel>
static inline void ConvertScaled(const BYTE *src, int srcpitch, BYTE *dest, int destpitch, int destwidth,
	int destheight, int xstep, int ystep, int xfrac, int yfrac, Pixel pixel)
{
	for (int y = destheight; y != 0; y--)
	{
		// Rows are stepped in bytes and only then viewed as pixels, because destpitch is a byte
		// count whatever T is.
		T *drow = reinterpret_cast<T *>(dest);
		int x = xfrac;
		for (int i = 0; i < destwidth; ++i)
		{
			// The upper 16 bits of x are the source column. With xstep 32768 and xfrac 0, x runs
			// 0, 32768, 65536, 98304 and reads columns 0, 0, 1, 1, doubling each pixel.
			pixel(drow, i, src[x >> 16]);
			x += xstep;
		}
		yfrac += ystep;
		// Carries whole source rows out of the fraction. A ystep of 32768 moves on after every
		// second row, while 131072 goes round twice and skips a source row. The first row is drawn
		// before any carry, so yfrac should start below 65536.
		while (yfrac >= 65536)
		{
			yfrac -= 65536;
			src += srcpitch;
		}
		dest += destpitch;
	}
}

static void Scale8(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac)
{
	// Leaves early only when both sizes are 0. If just one is 0, the loops below simply write no
	// pixels.
	if ((destwidth | destheight) == 0)
	{
		return;
	}
	BYTE *dest = static_cast<BYTE *>(destin);

	// The fractions are ignored here. With steps of exactly one pixel, fractions from 0 to 65535
	// never reach another column or row, so the general path would give the same picture.
	if (xstep == 65536 && ystep == 65536)
	{
		for (int y = destheight; y != 0; y--)
		{
			// A negative width would turn into a huge size_t, so it is taken as 0.
			memcpy(dest, src, size_t(destwidth < 0 ? 0 : destwidth));
			dest += destpitch;
			src += srcpitch;
		}
		return;
	}
	// Halving and quartering steps replicate each byte into a square; the general stepping gives
	// the same pixels, so it serves every step.
	ConvertScaled<BYTE>(src, srcpitch, dest, destpitch, destwidth, destheight, xstep, ystep, xfrac, yfrac,
		[](BYTE *d, int i, BYTE s) { d[i] = s; });
}

static void Convert8(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac)
{
	if ((destwidth | destheight) == 0)
	{
		return;
	}
	BYTE *dest = static_cast<BYTE *>(destin);
	const BYTE *pal = GPfxPal.Pal8;

	if (xstep == 65536 && ystep == 65536)
	{
		for (int y = destheight; y != 0; y--)
		{
			// The alignment is worked out anew for each row, since destpitch need not be a
			// multiple of 4. A 10-pixel row starting one byte before a boundary goes out as 1
			// single, two groups of four and 1 single.
			int x = 0;
			// Single bytes up to a word boundary, then four at a time.
			for (; x < destwidth && (reinterpret_cast<uintptr_t>(dest + x) & 3) != 0; ++x)
			{
				dest[x] = pal[src[x]];
			}
			for (; x + 4 <= destwidth; x += 4)
			{
				BYTE four[4] = { pal[src[x]], pal[src[x + 1]], pal[src[x + 2]], pal[src[x + 3]] };
				memcpy(dest + x, four, 4);
			}
			for (; x < destwidth; ++x)
			{
				dest[x] = pal[src[x]];
			}
			src += srcpitch;
			dest += destpitch;
		}
		return;
	}
	ConvertScaled<BYTE>(src, srcpitch, dest, destpitch, destwidth, destheight, xstep, ystep, xfrac, yfrac,
		[pal](BYTE *d, int i, BYTE s) { d[i] = pal[s]; });
}

static void Convert16(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac)
{
	if ((destwidth | destheight) == 0)
	{
		return;
	}
	// Rows advance by whole pixels of the pitch.
	destpitch = (destpitch >> 1) << 1;
	BYTE *dest = static_cast<BYTE *>(destin);
	const WORD *pal = GPfxPal.Pal16;

	if (xstep == 65536 && ystep == 65536)
	{
		for (int y = destheight; y != 0; y--)
		{
			WORD *drow = reinterpret_cast<WORD *>(dest);
			int x = 0;
			// Pixel pairs go out as one 32-bit store.
			for (; x + 2 <= destwidth; x += 2)
			{
				WORD pair[2] = { pal[src[x]], pal[src[x + 1]] };
				// memcpy keeps the pair in memory order on any byte order and asks no 4-byte
				// alignment of the row.
				memcpy(drow + x, pair, 4);
			}
			// An odd width leaves one pixel over: width 5 writes pairs at 0 and 2, then pixel 4
			// here.
			if (x < destwidth)
			{
				drow[x] = pal[src[x]];
			}
			src += srcpitch;
			dest += destpitch;
		}
		return;
	}
	ConvertScaled<WORD>(src, srcpitch, dest, destpitch, destwidth, destheight, xstep, ystep, xfrac, yfrac,
		[pal](WORD *d, int i, BYTE s) { d[i] = pal[s]; });
}

static void Convert24(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac)
{
	if ((destwidth | destheight) == 0)
	{
		return;
	}
	BYTE *dest = static_cast<BYTE *>(destin);
	const uint32 *pal = GPfxPal.Pal32;

	// Three bytes a pixel, lowest byte of the table value first.
	auto put = [pal](BYTE *d, int i, BYTE s)
	{
		// An entry of 0x112233 is written as 0x33, 0x22, 0x11, so the RGB table puts blue first in
		// memory.
		uint32 v = pal[s];
		d[i * 3] = BYTE(v);
		d[i * 3 + 1] = BYTE(v >> 8);
		d[i * 3 + 2] = BYTE(v >> 16);
	};
	if (xstep == 65536 && ystep == 65536)
	{
		for (int y = destheight; y != 0; y--)
		{
			for (int x = 0; x < destwidth; ++x)
			{
				put(dest, x, src[x]);
			}
			src += srcpitch;
			dest += destpitch;
		}
		return;
	}
	// T is BYTE because no type is three bytes wide; put multiplies the pixel number by 3 itself.
	ConvertScaled<BYTE>(src, srcpitch, dest, destpitch, destwidth, destheight, xstep, ystep, xfrac, yfrac, put);
}

static void Convert32(const BYTE *src, int srcpitch, void *destin, int destpitch, int destwidth, int destheight,
	int xstep, int ystep, int xfrac, int yfrac)
{
	if ((destwidth | destheight) == 0)
	{
		return;
	}
	// Cuts the pitch to a multiple of 4, so 1030 becomes 1028, and each row keeps the alignment of
	// the first for the uint32 stores.
	destpitch = (destpitch >> 2) << 2;
	BYTE *dest = static_cast<BYTE *>(destin);
	const uint32 *pal = GPfxPal.Pal32;

	if (xstep == 65536 && ystep == 65536)
	{
		for (int y = destheight; y != 0; y--)
		{
			uint32 *drow = reinterpret_cast<uint32 *>(dest);
			int x = 0;
			// Eight pixels a step.
			for (; x + 8 <= destwidth; x += 8)
			{
				drow[x] = pal[src[x]];
				drow[x + 1] = pal[src[x + 1]];
				drow[x + 2] = pal[src[x + 2]];
				drow[x + 3] = pal[src[x + 3]];
				drow[x + 4] = pal[src[x + 4]];
				drow[x + 5] = pal[src[x + 5]];
				drow[x + 6] = pal[src[x + 6]];
				drow[x + 7] = pal[src[x + 7]];
			}
			// Takes the up to seven pixels that the eight-wide loop leaves: a width of 20 has 4
			// here.
			for (; x < destwidth; ++x)
			{
				drow[x] = pal[src[x]];
			}
			src += srcpitch;
			dest += destpitch;
		}
		return;
	}
	ConvertScaled<uint32>(src, srcpitch, dest, destpitch, destwidth, destheight, xstep, ystep, xfrac, yfrac,
		[pal](uint32 *d, int i, BYTE s) { d[i] = pal[s]; });
}

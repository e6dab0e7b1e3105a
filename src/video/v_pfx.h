// Pixel format conversion: turns the 8-bit paletted canvas into the pixels of a display surface of
// 8, 16, 24 or 32 bits in any channel order. SetFormat picks the palette builder and converter for
// a surface; the builder must run again whenever the displayed palette changes.
#ifndef __V_PFX_H__
#define __V_PFX_H__

#include <stdint.h>

#include "basictypes.h"
#include "palentry.h"

// The display pixel value of each palette index, read as the surface's pixel size.
union PfxUnion
{
	BYTE Pal8[256];
	WORD Pal16[256];
	uint32 Pal32[256];
};

struct PfxState
{
	union
	{
		struct
		{
			WORD Red;
			WORD Green;
			WORD Blue;
		} Bits16;
		struct
		{
			uint32 Red;
			uint32 Green;
			uint32 Blue;
		} Bits32;
	} Masks;
	// The shift that brings an 8-bit channel onto its mask, leftward when the Left bit is set.
	BYTE RedShift;
	BYTE BlueShift;
	BYTE GreenShift;
	BYTE RedLeft : 1;
	BYTE BlueLeft : 1;
	BYTE GreenLeft : 1;

	// Fills GPfxPal from 256 colours; null for 8-bit surfaces, whose table is the identity.
	void (*SetPalette)(const PalEntry *pal);
	// Copies a canvas of palette indices into the surface through GPfxPal. destpitch is in bytes;
	// steps and fractions are 16.16 (steps of 65536 copy unscaled). A 0 x 0 destination is left
	// alone.
	void (*Convert)(const BYTE *src, int srcpitch, void *dest, int destpitch, int destwidth, int destheight,
		int xstep, int ystep, int xfrac, int yfrac);

	// Chooses the builder and converter for a surface of bits per pixel (-8 for scaled 8-bit output)
	// with those channel masks, and fills GPfxPal for it from the game palette, so a conversion
	// before the first palette change reads a table of the right format. An unsupported depth, or a
	// 24-bit surface that is neither RGB nor BGR, is a fatal error.
	void SetFormat(int bits, uint32 redMask, uint32 greenMask, uint32 blueMask);
};

extern PfxState GPfx;
extern PfxUnion GPfxPal;

// The shift that brings an 8-bit value onto mask; true for a left shift. A zero mask has no
// channel: shift 0, rightward.
bool AnalyzeMask(uint32 mask, BYTE *shift);

#endif

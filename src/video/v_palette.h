// Colours and palettes.
#ifndef __V_PALETTE_H__
#define __V_PALETTE_H__

#include <stdint.h>
#include "basictypes.h"

// One 32-bit colour. In memory the bytes are blue, green, red, alpha, so read as one
// little-endian word it is 0xAARRGGBB; code builds and tests colours in that packed form.
struct PalEntry
{
	PalEntry() = default;	// leaves the value unset, like a plain integer
	constexpr PalEntry(uint32_t argb) : d(argb) {}
	constexpr PalEntry(uint8_t ir, uint8_t ig, uint8_t ib)
		: d((uint32_t(ir) << 16) | (uint32_t(ig) << 8) | ib) {}
	constexpr PalEntry(uint8_t ia, uint8_t ir, uint8_t ig, uint8_t ib)
		: d((uint32_t(ia) << 24) | (uint32_t(ir) << 16) | (uint32_t(ig) << 8) | ib) {}

	PalEntry &operator=(uint32_t other)
	{
		d = other;
		return *this;
	}
	constexpr operator uint32_t() const
	{
		return d;
	}

	constexpr uint8_t GetAlpha() const { return uint8_t(d >> 24); }
	constexpr uint8_t GetRed() const { return uint8_t(d >> 16); }
	constexpr uint8_t GetGreen() const { return uint8_t(d >> 8); }
	constexpr uint8_t GetBlue() const { return uint8_t(d); }

	constexpr PalEntry InverseColor() const
	{
		return PalEntry(d ^ 0x00ffffff);
	}

	uint32_t d;
};
static_assert(sizeof(PalEntry) == 4, "a colour is one 32-bit word");

// The index of the palette entry nearest to (r, g, b) among first to num - 1: smallest squared
// RGB distance, the lowest index on ties, the first exact match at once.
int BestColor(const uint32_t *pal, int r, int g, int b, int first = 1, int num = 255);

// A 256-colour palette with the remap that gives colour 0 (often transparent in images) a home.
struct FPalette
{
	FPalette();	// entries undefined
	FPalette(const BYTE *colors);

	// From 768 bytes of red, green, blue triples; every alpha becomes 0 and the remap the identity.
	void SetPalette(const BYTE *colors);
	// Points IndexRemap[0] at an index that shows the same colour as entry 0, making one by
	// splitting a pair of duplicate colours when there is none.
	void MakeGoodRemap();
	// One game palette index per foreign colour. useful, when not null, flags the colours that
	// need one; the others get 0. More than 257 colours are refused: the remap is then all 0.
	// Returns false when refused.
	bool MakeRemap(const uint32 *colors, BYTE *remap, const BYTE *useful, int numcolors) const;

	PalEntry Entries[256];
	BYTE IndexRemap[256];		// the identity unless MakeGoodRemap changed entry 0
	BYTE NearestWhite;
	BYTE NearestBlack;
};

// The game palette.
extern FPalette GPalette;
// Counts the palettes set; anything that keeps colours matched to the palette compares it with the
// count it saw to know its cache is stale.
extern int PaletteGeneration;

// The screen flash last given (amount 0 to 256) and a constant tint that the status bar's view
// blend adds first (amount 0.0 to 1.0; cleared at each level start).
extern int BlendR, BlendG, BlendB, BlendA;
extern int BaseBlendR, BaseBlendG, BaseBlendB;
extern float BaseBlendA;

// Loads the game palette from a Build engine palette or "PLAYPAL" and points ColorMatcher at it.
void InitPalette();
// Reads a Build engine palette lump (stored last colour first) into 768 bytes of triples; sixbit
// widens 6-bit values. False, with nothing written, when the lump is too short.
bool FixBuildPalette(BYTE *opal, int lump, bool sixbit);

// dest = the from colours moved toward (r, g, b) by a / 256. Alpha of dest is left alone, except
// by the vector form, which copies it from the source.
void DoBlending(const PalEntry *from, PalEntry *to, int count, int r, int g, int b, int a);
// The same for a count that is a multiple of 4.
void DoBlending_SSE2(const PalEntry *from, PalEntry *to, int count, int r, int g, int b, int a);

// Changes the screen flash when it differs from the last one.
void V_SetBlend(int blendr, int blendg, int blendb, int blenda);
void V_ForceBlend(int blendr, int blendg, int blendb, int blenda);

// Hexcone model, channels 0 to 1, hue in degrees.
void RGBtoHSV(float r, float g, float b, float *h, float *s, float *v);
void HSVtoRGB(float *r, float *g, float *b, float h, float s, float v);

#endif

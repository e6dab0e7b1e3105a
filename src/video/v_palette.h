// Colours and palettes.
#ifndef __V_PALETTE_H__
#define __V_PALETTE_H__

#include <stdint.h>
#include "basictypes.h"
#include "palentry.h"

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

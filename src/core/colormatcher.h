// Nearest-colour lookup into a 256-colour palette, for turning a true colour into an index.
// The matcher only points at the palette: the palette must outlive every use of the matcher.
// Indexes 0 and 255 are never picked; they have special meanings in the game's palettes.
#ifndef __COLORMATCHER_H__
#define __COLORMATCHER_H__

#include "basictypes.h"
#include "palentry.h"

// The index of the palette entry nearest to (r, g, b) among first to num - 1: smallest squared
// RGB distance, the lowest index on ties, the first exact match at once.
int BestColor(const uint32_t *pal, int r, int g, int b, int first = 1, int num = 255);

class FColorMatcher
{
public:
	FColorMatcher() : Palette(nullptr) {}
	FColorMatcher(const uint32_t *palette) : Palette(reinterpret_cast<const PalEntry *>(palette)) {}
	FColorMatcher(const PalEntry *palette) : Palette(palette) {}
	FColorMatcher(const FColorMatcher &other) = default;
	FColorMatcher &operator=(const FColorMatcher &other) = default;

	void SetPalette(const PalEntry *palette)
	{
		Palette = palette;
	}
	void SetPalette(const uint32_t *palette)
	{
		Palette = reinterpret_cast<const PalEntry *>(palette);
	}

	// The nearest index among 1 to 254; 1 when no palette is set.
	BYTE Pick(int r, int g, int b) const;
	BYTE Pick(PalEntry pe) const
	{
		return Pick(pe.GetRed(), pe.GetGreen(), pe.GetBlue());
	}
	// The indexes Pick gives for count colours (red, green and blue each), found faster for many:
	// the palette is searched in order of red, so each search ends once red alone is too far.
	void PickMany(const int (*colors)[3], BYTE *indexes, int count) const;

private:
	const PalEntry *Palette;
};

#endif

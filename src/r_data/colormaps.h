// Colour maps: the shared light records of sectors (light colour, fade colour, desaturation) and
// the colour-map lumps. Sectors point at a shared record; records are made on first use and live
// until the renderer frees them. For now a record holds the three values; the renderer builds its
// light tables from them.
#ifndef __R_COLORMAPS_H__
#define __R_COLORMAPS_H__

#include "basictypes.h"
#include "tarray.h"
#include "v_palette.h"

struct FDynamicColormap
{
	PalEntry Color;
	PalEntry Fade;
	int Desaturate;
	FDynamicColormap *Next;

	void ChangeFade(PalEntry fadecolor);
	void ChangeColor(PalEntry lightcolor, int desaturate);
};

// White light, no fade; the head of the list of shared records.
extern FDynamicColormap NormalLight;

// The shared record of these values, made on first use. Only the RGB bytes count.
FDynamicColormap *GetSpecialLights(PalEntry lightcolor, PalEntry fadecolor, int desaturate);
// Frees every record made by GetSpecialLights.
void R_DeinitColormaps();

// The number of the colour-map lump of that name: 0 for "COLORMAP" and for names that are no
// colour map, the blend value 0x80004FA5 for "WATERMAP", else 1 + its index among the colour-map
// lumps in load order.
DWORD R_ColormapNumForName(const char *name);

// Special colour maps: a light ramp from a start colour (for black) to an end colour (for white),
// used by power-ups that recolour the whole view. The first five are fixed: the inverse map and the
// gold, red, green and blue maps.
struct FSpecialColormapParameters
{
	float Start[3], End[3];
};
extern TArray<FSpecialColormapParameters> SpecialColormapParms;
// The index of the map with those colours (components 0 to 2), added when new.
int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2);
// The colour-map value of a special map: what power-ups store as their blend colour.
inline DWORD MakeSpecialColormap(int index)
{
	return 0x00100000 | DWORD(index);
}

#endif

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
// A whole-view colour ramp: palette brightness mapped from a start colour to an end colour
// (components 0 to 2). Blend values and power-up colours name them by index.
struct FSpecialColormap
{
	float ColorizeStart[3];
	float ColorizeEnd[3];
	BYTE Colormap[256];					// palette index to palette index
	PalEntry GrayscaleToColor[256];		// grey level to colour
};

// Entries 0 to 4 are the standard ramps (inverse, gold, red, green, blue) once R_InitColormaps ran.
extern TArray<FSpecialColormap> SpecialColormaps;

// Row m (0 to 30) pulls every palette colour m/31 of the way to its grey level.
extern BYTE DesaturateColormap[31][256];

// The index of the special colormap of that ramp, made when missing. Values are clamped to 0..2.
int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2);

// Builds the special colormaps and the desaturation maps from the current palette, after
// R_DeinitColormaps.
void R_InitColormaps();
// Frees every record made by GetSpecialLights and clears the special colormaps.
void R_DeinitColormaps();

// The number of the colour-map lump of that name: 0 for "COLORMAP" and for names that are no
// colour map, the blend value 0x80004FA5 for "WATERMAP", else 1 + its index among the colour-map
// lumps in load order.
DWORD R_ColormapNumForName(const char *name);

#endif

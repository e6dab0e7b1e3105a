// Colormaps: the light tables that shade an 8-bit picture. A colormap is 32 light maps of 256
// bytes (level 0 brightest), from palette index to palette index. The normal colormap comes from
// the game data's COLORMAP lump; dynamic colormaps for each combination of light colour, fade
// colour and desaturation are computed on demand and shared through one list that starts at
// NormalLight; fake colormaps come from the colormaps namespace; special colormaps map brightness
// to a colour ramp for whole-view effects.
#ifndef __R_COLORMAPS_H__
#define __R_COLORMAPS_H__

#include "basictypes.h"
#include "tarray.h"
#include "palentry.h"

struct FDynamicColormap
{
	BYTE *Maps;				// 32 x 256 light maps; null while nothing draws with them
	PalEntry Color;			// 0x00FFFFFF is unlit white
	PalEntry Fade;
	int Desaturate;
	FDynamicColormap *Next;

	// Computes the 32 light maps; does nothing while Maps is null.
	void BuildLights();
	void ChangeColor(PalEntry lightcolor, int desaturate);
	void ChangeFade(PalEntry fadecolor);
	void ChangeColorFade(PalEntry lightcolor, PalEntry fadecolor);
	// Gives every colormap of the list its maps and builds them.
	static void RebuildAllLights();
};

// White light, no fade: the default colormap and the head of the list of shared colormaps.
extern FDynamicColormap NormalLight;
// Whether the normal colormap has colours that stay the same at every light level.
extern bool NormalLightHasFixedLights;

// A colormap from a lump of the colormaps namespace (entry 0 is the default colormap).
struct FFakeCmap
{
	char name[8];			// not necessarily terminated
	PalEntry blend;			// the average colour of its brightest level
	int lump;
};
extern TArray<FFakeCmap> fakecmaps;
extern BYTE *realcolormaps;	// numfakecmaps x 8192 bytes
extern size_t numfakecmaps;
// The fake colormaps the colormaps namespace may add: each costs 8 KB of light maps, also for a
// lump of no bytes, so an add-on of thousands of empty entries cannot take memory without end.
extern size_t FakeColormapLimit;

// A whole-view effect: brightness mapped onto the ramp from one colour to another.
struct FSpecialColormap
{
	float ColorizeStart[3];
	float ColorizeEnd[3];
	BYTE Colormap[256];
	PalEntry GrayscaleToColor[256];
};
extern TArray<FSpecialColormap> SpecialColormaps;

// The special colormaps built at start-up, in their table order.
enum
{
	INVERSECOLORMAP,
	GOLDCOLORMAP,
	REDCOLORMAP,
	GREENCOLORMAP,
	BLUECOLORMAP,
};

// 31 maps that pull colours m/31 of the way to grey (m = 0..30).
extern BYTE DesaturateColormap[31][256];

// Builds everything above from the game palette and the lump directory.
void R_InitColormaps();
// Frees the fake colormaps, the special colormaps and every shared colormap after NormalLight.
void R_DeinitColormaps();
// Makes the named lump the default colormap.
void R_SetDefaultColormap(const char *name);
// The shared colormap of these values (desaturation kept to 0..255), made on first use; once
// SharedLightLimit maps are made, the one nearest to the values.
FDynamicColormap *GetSpecialLights(PalEntry lightcolor, PalEntry fadecolor, int desaturate);
extern size_t SharedLightLimit;
// The special colormap of that ramp (each value clamped to 0..2), made on first use.
int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2);
// The colour-map value of a special colormap (0..65535): what power-ups store as their blend
// colour, 0xB60000 | index. 65535 is kept for "none" on a power-up giver.
inline DWORD MakeSpecialColormap(int index)
{
	return 0xB60000 | DWORD(index & 0xFFFF);
}
// The fake colormap number of a name used in map data: 0 for "COLORMAP" and unknown names, the
// blend value 0x80004FA5 for "WATERMAP".
DWORD R_ColormapNumForName(const char *name);
// The colour a colormap number stands for.
DWORD R_BlendForColormap(DWORD map);
// Whether some colour keeps its index at every light level (a full-bright colour).
bool R_CheckForFixedLights(const BYTE *colormaps);

#endif

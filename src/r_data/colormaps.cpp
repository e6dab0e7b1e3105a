// Shared sector light records and the colour-map lump numbers.
#include "r_data/colormaps.h"

#include <string.h>
#include <strings.h>

#include "w_wad.h"

FDynamicColormap NormalLight = { PalEntry(0xffffff), PalEntry(0), 0, nullptr };

void FDynamicColormap::ChangeFade(PalEntry fadecolor)
{
	Fade = PalEntry(fadecolor.d & 0xffffff);
}

void FDynamicColormap::ChangeColor(PalEntry lightcolor, int desaturate)
{
	Color = PalEntry(lightcolor.d & 0xffffff);
	Desaturate = desaturate;
}

FDynamicColormap *GetSpecialLights(PalEntry color, PalEntry fade, int desaturate)
{
	color = PalEntry(color.d & 0xffffff);
	fade = PalEntry(fade.d & 0xffffff);
	for (FDynamicColormap *map = &NormalLight; map != nullptr; map = map->Next)
	{
		if (map->Color.d == color.d && map->Fade.d == fade.d && map->Desaturate == desaturate)
		{
			return map;
		}
	}
	FDynamicColormap *map = new FDynamicColormap;
	map->Color = color;
	map->Fade = fade;
	map->Desaturate = desaturate;
	map->Next = NormalLight.Next;
	NormalLight.Next = map;
	return map;
}

void R_DeinitColormaps()
{
	FDynamicColormap *map = NormalLight.Next;
	while (map != nullptr)
	{
		FDynamicColormap *next = map->Next;
		delete map;
		map = next;
	}
	NormalLight.Next = nullptr;
}

DWORD R_ColormapNumForName(const char *name)
{
	if (name == nullptr || strncasecmp(name, "COLORMAP", 8) == 0)
	{
		return 0;
	}
	if (strncasecmp(name, "WATERMAP", 8) == 0)
	{
		return 0x80004FA5;
	}
	int lump = Wads.CheckNumForName(name, ns_colormaps);
	if (lump < 0)
	{
		return 0;
	}
	DWORD index = 0;
	for (int i = 0; i < lump; i++)
	{
		if (Wads.GetLumpNamespace(i) == ns_colormaps)
		{
			index++;
		}
	}
	return index + 1;
}

TArray<FSpecialColormapParameters> SpecialColormapParms;

int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2)
{
	if (SpecialColormapParms.Size() == 0)
	{
		static const FSpecialColormapParameters fixed[] = {
			{ { 1, 1, 1 }, { 0, 0, 0 } },		// inverse
			{ { 0, 0, 0 }, { 1.5f, 0.75f, 0 } },	// gold
			{ { 0, 0, 0 }, { 1.5f, 0, 0 } },		// red
			{ { 0, 0, 0 }, { 0, 1.5f, 0 } },		// green
			{ { 0, 0, 0 }, { 0, 0, 1.5f } },		// blue
		};
		for (const FSpecialColormapParameters &p : fixed)
		{
			SpecialColormapParms.Push(p);
		}
	}
	const float want[6] = { r1, g1, b1, r2, g2, b2 };
	for (unsigned i = 0; i < SpecialColormapParms.Size(); ++i)
	{
		const FSpecialColormapParameters &p = SpecialColormapParms[i];
		const float have[6] = { p.Start[0], p.Start[1], p.Start[2], p.End[0], p.End[1], p.End[2] };
		if (memcmp(have, want, sizeof(have)) == 0)
		{
			return int(i);
		}
	}
	FSpecialColormapParameters parm = { { r1, g1, b1 }, { r2, g2, b2 } };
	return int(SpecialColormapParms.Push(parm));
}

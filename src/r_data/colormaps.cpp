// Shared sector light records and the colour-map lump numbers.
#include "r_data/colormaps.h"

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

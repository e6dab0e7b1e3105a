// Shared sector light records and the colour-map lump numbers.
#include "r_data/colormaps.h"

#include <float.h>
#include <math.h>
#include <strings.h>

#include <algorithm>

#include "v_video.h"
#include "w_wad.h"

TArray<FSpecialColormap> SpecialColormaps;
BYTE DesaturateColormap[31][256];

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
	SpecialColormaps.Clear();
}

// The brightness of a palette colour.
static int Intensity(PalEntry c)
{
	return (c.GetRed() * 77 + c.GetGreen() * 143 + c.GetBlue() * 37) / 256;
}

int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2)
{
	float v[6] = { r1, g1, b1, r2, g2, b2 };
	for (float &f : v) f = std::min(std::max(f, 0.f), 2.f);

	for (unsigned i = 0; i < SpecialColormaps.Size(); i++)
	{
		const FSpecialColormap &cm = SpecialColormaps[i];
		bool same = true;
		for (int j = 0; j < 3; j++)
		{
			if (fabsf(cm.ColorizeStart[j] - v[j]) >= FLT_EPSILON || fabsf(cm.ColorizeEnd[j] - v[j + 3]) >= FLT_EPSILON)
			{
				same = false;
			}
		}
		if (same) return int(i);
	}

	FSpecialColormap cm;
	for (int j = 0; j < 3; j++)
	{
		cm.ColorizeStart[j] = v[j];
		cm.ColorizeEnd[j] = v[j + 3];
	}
	float d[3] = { v[3] - v[0], v[4] - v[1], v[5] - v[2] };
	for (int c = 0; c < 256; c++)
	{
		double i = (GPalette.Entries[c].GetRed() * 77 + GPalette.Entries[c].GetGreen() * 143 +
			GPalette.Entries[c].GetBlue() * 37) / 256.0;
		int rgb[3];
		for (int j = 0; j < 3; j++)
		{
			rgb[j] = std::min(255, int(i * d[j] + 255 * v[j]));
		}
		cm.Colormap[c] = ColorMatcher.Pick(rgb[0], rgb[1], rgb[2]);
	}
	for (int j = 0; j < 256; j++)
	{
		int rgb[3];
		for (int k = 0; k < 3; k++)
		{
			rgb[k] = std::min(255, int(float(j) * d[k] + 255.f * v[k]));
		}
		cm.GrayscaleToColor[j] = PalEntry(255, BYTE(rgb[0]), BYTE(rgb[1]), BYTE(rgb[2]));
	}
	return int(SpecialColormaps.Push(cm));
}

void R_InitColormaps()
{
	R_DeinitColormaps();

	static const float standard[5][6] = {
		{ 1, 1, 1, 0, 0, 0 },
		{ 0, 0, 0, 1.5f, 0.75f, 0 },
		{ 0, 0, 0, 1.5f, 0, 0 },
		{ 0, 0, 0, 1.25f, 1.5f, 1 },
		{ 0, 0, 0, 0, 0, 1.5f },
	};
	for (const float *row : standard)
	{
		AddSpecialColormap(row[0], row[1], row[2], row[3], row[4], row[5]);
	}

	for (int m = 0; m < 31; m++)
	{
		for (int c = 0; c < 256; c++)
		{
			PalEntry pe = GPalette.Entries[c];
			int i = Intensity(pe);
			DesaturateColormap[m][c] = ColorMatcher.Pick((pe.GetRed() * (31 - m) + i * m) / 31,
				(pe.GetGreen() * (31 - m) + i * m) / 31, (pe.GetBlue() * (31 - m) + i * m) / 31);
		}
	}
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

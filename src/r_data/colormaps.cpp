// Colormaps: the normal light tables, shared dynamic colormaps, fake colormaps from the game data,
// special colormaps and desaturation maps.
#include "colormaps.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <unordered_map>

#include "colormatcher.h"
#include "v_text.h"
#include "v_video.h"
#include "w_wad.h"
#include "printing.h"
#include "resourcefile.h"
#include "v_palette.h"

FDynamicColormap NormalLight = { nullptr, PalEntry(0xffffff), PalEntry(0), 0, nullptr };
bool NormalLightHasFixedLights;
size_t SharedLightLimit = 4096;
TArray<FFakeCmap> fakecmaps;
BYTE *realcolormaps;
size_t numfakecmaps;
size_t FakeColormapLimit = 4096;
TArray<FSpecialColormap> SpecialColormaps;
BYTE DesaturateColormap[31][256];

namespace
{

// The shared maps after NormalLight by their values. A map of thousands of coloured sectors, or a
// script that gives a sector a new colour every tic, would otherwise walk the whole list for every
// lookup; and every map costs 8 KB of light tables, so past SharedLightLimit maps a new value
// takes the nearest map there is (remembered, up to MAX_LIGHT_ALIASES values) instead of growing
// memory without end.
struct FLightKey
{
	uint32_t Color, Fade;
	int Desaturate;
	bool operator==(const FLightKey &o) const { return Color == o.Color && Fade == o.Fade && Desaturate == o.Desaturate; }
};
struct FLightKeyHash
{
	size_t operator()(const FLightKey &k) const
	{
		return size_t(((uint64_t(k.Color) << 32) | k.Fade) * 0x9E3779B97F4A7C15ull) ^ size_t(k.Desaturate);
	}
};
const size_t MAX_LIGHT_ALIASES = 1 << 18;
std::unordered_map<FLightKey, FDynamicColormap *, FLightKeyHash> SharedLights;
size_t SharedLightCount;

// The colours at the start and end of the ramps built at start-up.
const float SpecialColormapParms[][6] =
{
	{ 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f },
	{ 0.0f, 0.0f, 0.0f, 1.5f, 0.75f, 0.0f },
	{ 0.0f, 0.0f, 0.0f, 1.5f, 0.0f, 0.0f },
	{ 0.0f, 0.0f, 0.0f, 1.25f, 1.5f, 1.0f },
	{ 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.5f },
};

// The software renderer is the only renderer, and it draws with colormaps.
bool UsesColormaps()
{
	return true;
}

int Intensity(PalEntry c)
{
	return (c.GetRed() * 77 + c.GetGreen() * 143 + c.GetBlue() * 37) >> 8;
}

// remap goes from the game data's palette order to the palette in use; unremap back.
void MakeRemaps(BYTE remap[256], BYTE unremap[256])
{
	memcpy(remap, GPalette.IndexRemap, 256);
	memset(unremap, 0, 256);
	for (int i = 0; i < 256; i++)
	{
		unremap[remap[i]] = BYTE(i);
	}
	remap[0] = 0;
}

// What the colormaps make from the palette alone (the special and desaturation maps, and the
// default colormap made when the game data's is missing or short), kept for the palette it was
// made from: every restart and change of game data sets the colormaps up again, nearly always over
// the same palette, and matching each colour of each of those tables was most of the set-up.
struct FPaletteTables
{
	PalEntry palette[256];
	bool haveSpecials;
	FSpecialColormap specials[countof(SpecialColormapParms)];
	BYTE desaturate[31][256];
	bool haveLights;
	BYTE lights[32 * 256];
};
FPaletteTables PaletteTables;

// Whether the kept tables may be used and kept: only while colours are matched in the game
// palette. They are forgotten when that palette is no longer the one they were made from.
bool KeepPaletteTables()
{
	// The matcher holds nothing but the palette it matches in.
	const FColorMatcher inGamePalette(GPalette.Entries);
	if (memcmp(&ColorMatcher, &inGamePalette, sizeof(FColorMatcher)) != 0)
	{
		return false;
	}
	if (memcmp(PaletteTables.palette, GPalette.Entries, sizeof(PaletteTables.palette)) != 0)
	{
		memcpy(PaletteTables.palette, GPalette.Entries, sizeof(PaletteTables.palette));
		PaletteTables.haveSpecials = false;
		PaletteTables.haveLights = false;
	}
	return true;
}

// The unlit white colormap made from the palette: 32 light levels.
void MakeWhiteLights(BYTE *maps)
{
	const bool keep = KeepPaletteTables();
	if (keep && PaletteTables.haveLights)
	{
		memcpy(maps, PaletteTables.lights, sizeof(PaletteTables.lights));
		return;
	}
	FDynamicColormap made = { maps, PalEntry(0x00FFFFFF), PalEntry(0), 0, nullptr };
	made.BuildLights();
	if (keep)
	{
		memcpy(PaletteTables.lights, maps, sizeof(PaletteTables.lights));
		PaletteTables.haveLights = true;
	}
}

// The special colormaps of the table above, added to an empty list, and the desaturation maps.
void MakeSpecialAndDesaturatedMaps()
{
	const bool keep = KeepPaletteTables() && SpecialColormaps.Size() == 0;
	if (keep && PaletteTables.haveSpecials)
	{
		for (const FSpecialColormap &cm : PaletteTables.specials)
		{
			SpecialColormaps.Push(cm);
		}
		memcpy(DesaturateColormap, PaletteTables.desaturate, sizeof(DesaturateColormap));
		return;
	}
	for (const float *p : SpecialColormapParms)
	{
		AddSpecialColormap(p[0], p[1], p[2], p[3], p[4], p[5]);
	}

	for (int m = 0; m < 31; m++)
	{
		int wanted[256][3];
		for (int c = 0; c < 256; c++)
		{
			PalEntry p = GPalette.Entries[c];
			int i = Intensity(p);
			wanted[c][0] = (p.GetRed() * (31 - m) + i * m) / 31;
			wanted[c][1] = (p.GetGreen() * (31 - m) + i * m) / 31;
			wanted[c][2] = (p.GetBlue() * (31 - m) + i * m) / 31;
		}
		ColorMatcher.PickMany(wanted, DesaturateColormap[m], 256);
	}
	if (keep && SpecialColormaps.Size() == countof(PaletteTables.specials))
	{
		for (unsigned i = 0; i < SpecialColormaps.Size(); i++)
		{
			PaletteTables.specials[i] = SpecialColormaps[i];
		}
		memcpy(PaletteTables.desaturate, DesaturateColormap, sizeof(DesaturateColormap));
		PaletteTables.haveSpecials = true;
	}
}

void FreeDynamicColormaps()
{
	FDynamicColormap *map = NormalLight.Next;
	while (map != nullptr)
	{
		FDynamicColormap *next = map->Next;
		delete[] map->Maps;
		delete map;
		map = next;
	}
	NormalLight.Next = nullptr;
	SharedLights.clear();
	SharedLightCount = 0;
}

}

void FDynamicColormap::BuildLights()
{
	if (Maps == nullptr)
	{
		return;
	}
	int lr = Color.GetRed() * 256 / 255;
	int lg = Color.GetGreen() * 256 / 255;
	int lb = Color.GetBlue() * 256 / 255;
	int ld = abs(Desaturate * 256 / 255);
	int ild = 256 - ld;

	PalEntry base[256];
	for (int c = 0; c < 256; c++)
	{
		PalEntry p = GPalette.Entries[c];
		if (ld == 0)
		{
			base[c] = p;
		}
		else
		{
			int i = Intensity(p) * ld;
			base[c] = PalEntry(BYTE((p.GetRed() * ild + i) >> 8), BYTE((p.GetGreen() * ild + i) >> 8),
				BYTE((p.GetBlue() * ild + i) >> 8));
		}
	}

	bool white = Color.d == 0x00FFFFFF;
	PalEntry blended[256];
	for (int l = 0; l < 32; l++)
	{
		DoBlending(base, blended, 256, Fade.GetRed(), Fade.GetGreen(), Fade.GetBlue(), l * 8);
		int wanted[256][3];
		for (int c = 0; c < 256; c++)
		{
			PalEntry b = blended[c];
			if (white)
			{
				wanted[c][0] = b.GetRed();
				wanted[c][1] = b.GetGreen();
				wanted[c][2] = b.GetBlue();
			}
			else
			{
				wanted[c][0] = (b.GetRed() * lr) >> 8;
				wanted[c][1] = (b.GetGreen() * lg) >> 8;
				wanted[c][2] = (b.GetBlue() * lb) >> 8;
			}
		}
		ColorMatcher.PickMany(wanted, Maps + l * 256, 256);
	}
}

void FDynamicColormap::ChangeColor(PalEntry lightcolor, int desaturate)
{
	if (lightcolor.d != Color.d || desaturate != Desaturate)
	{
		Color = lightcolor;
		Desaturate = desaturate < 0 ? 0 : desaturate > 255 ? 255 : desaturate;
		BuildLights();
	}
}

void FDynamicColormap::ChangeFade(PalEntry fadecolor)
{
	if (fadecolor.d != Fade.d)
	{
		Fade = fadecolor;
		BuildLights();
	}
}

void FDynamicColormap::ChangeColorFade(PalEntry lightcolor, PalEntry fadecolor)
{
	if (lightcolor.d != Color.d || fadecolor.d != Fade.d)
	{
		Color = lightcolor;
		Fade = fadecolor;
		BuildLights();
	}
}

void FDynamicColormap::RebuildAllLights()
{
	if (!UsesColormaps())
	{
		return;
	}
	for (FDynamicColormap *map = &NormalLight; map != nullptr; map = map->Next)
	{
		if (map->Maps == nullptr)
		{
			map->Maps = new BYTE[32 * 256];
			map->BuildLights();
		}
	}
}

namespace
{

bool HasValues(const FDynamicColormap *map, const FLightKey &key)
{
	return map->Color.d == key.Color && map->Fade.d == key.Fade && map->Desaturate == key.Desaturate;
}

int Distance(PalEntry a, PalEntry b)
{
	int r = a.GetRed() - b.GetRed(), g = a.GetGreen() - b.GetGreen(), bl = a.GetBlue() - b.GetBlue();
	return r * r + g * g + bl * bl;
}

// The shared map after NormalLight whose values lie nearest to the key's (NormalLight itself
// changes its values with the level, so nothing may stand in for it).
FDynamicColormap *NearestSharedLight(const FLightKey &key)
{
	FDynamicColormap *best = nullptr;
	int64_t bestDistance = 0;
	for (FDynamicColormap *map = NormalLight.Next; map != nullptr; map = map->Next)
	{
		int64_t d = int64_t(Distance(map->Color, PalEntry(key.Color))) + Distance(map->Fade, PalEntry(key.Fade)) +
			int64_t(map->Desaturate - key.Desaturate) * (map->Desaturate - key.Desaturate);
		if (best == nullptr || d < bestDistance)
		{
			best = map;
			bestDistance = d;
		}
	}
	return best;
}

}

FDynamicColormap *GetSpecialLights(PalEntry color, PalEntry fade, int desaturate)
{
	desaturate = desaturate < 0 ? 0 : desaturate > 255 ? 255 : desaturate;
	const FLightKey key = { color.d, fade.d, desaturate };
	if (HasValues(&NormalLight, key))
	{
		return &NormalLight;
	}
	auto found = SharedLights.find(key);
	if (found != SharedLights.end())
	{
		// A map that took the key's values stands for it; one whose values were changed since
		// (only NormalLight's change in play) is looked for again.
		if (HasValues(found->second, key) || SharedLightCount >= SharedLightLimit)
		{
			return found->second;
		}
		SharedLights.erase(found);
	}
	for (FDynamicColormap *map = NormalLight.Next; map != nullptr; map = map->Next)
	{
		if (HasValues(map, key))
		{
			SharedLights[key] = map;
			return map;
		}
	}
	if (SharedLightCount >= SharedLightLimit)
	{
		FDynamicColormap *nearest = NearestSharedLight(key);
		if (SharedLights.size() < MAX_LIGHT_ALIASES)
		{
			SharedLights[key] = nearest;
		}
		return nearest;
	}
	FDynamicColormap *map = new FDynamicColormap;
	map->Color = color;
	map->Fade = fade;
	map->Desaturate = desaturate;
	map->Next = NormalLight.Next;
	NormalLight.Next = map;
	map->Maps = nullptr;
	if (UsesColormaps())
	{
		map->Maps = new BYTE[32 * 256];
		map->BuildLights();
	}
	SharedLights[key] = map;
	SharedLightCount++;
	return map;
}

bool R_CheckForFixedLights(const BYTE *colormaps)
{
	const BYTE *lastmap = colormaps + 31 * 256;
	BYTE freq[256] = {};
	for (int i = 0; i < 256; i++)
	{
		freq[lastmap[i]]++;
	}
	for (int i = 255; i >= 0; i--)
	{
		int c = lastmap[i];
		if (freq[c] > 10)
		{
			continue;
		}
		int l;
		for (l = 0; l < 31; l++)
		{
			if (colormaps[l * 256 + i] != c)
			{
				break;
			}
		}
		if (l == 31)
		{
			return true;
		}
	}
	return false;
}

int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2)
{
	// A value that is not a number ("nan" reads as one from text) counts as 0: left as it was,
	// it would match no entry and turn into no colour.
	auto clamp2 = [](float v) { return !(v > 0) ? 0.f : v > 2 ? 2.f : v; };
	r1 = clamp2(r1); g1 = clamp2(g1); b1 = clamp2(b1);
	r2 = clamp2(r2); g2 = clamp2(g2); b2 = clamp2(b2);

	const float eps = 1.1920929e-7f;
	for (unsigned i = 0; i < SpecialColormaps.Size(); i++)
	{
		const FSpecialColormap &cm = SpecialColormaps[i];
		if (fabsf(cm.ColorizeStart[0] - r1) < eps && fabsf(cm.ColorizeStart[1] - g1) < eps &&
			fabsf(cm.ColorizeStart[2] - b1) < eps && fabsf(cm.ColorizeEnd[0] - r2) < eps &&
			fabsf(cm.ColorizeEnd[1] - g2) < eps && fabsf(cm.ColorizeEnd[2] - b2) < eps)
		{
			return int(i);
		}
	}

	FSpecialColormap &cm = SpecialColormaps[SpecialColormaps.Reserve(1)];
	cm.ColorizeStart[0] = r1;
	cm.ColorizeStart[1] = g1;
	cm.ColorizeStart[2] = b1;
	cm.ColorizeEnd[0] = r2;
	cm.ColorizeEnd[1] = g2;
	cm.ColorizeEnd[2] = b2;

	double dr = double(r2) - r1, dg = double(g2) - g1, db = double(b2) - b1;
	double br = 255.0 * r1, bg = 255.0 * g1, bb = 255.0 * b1;
	int wanted[256][3];
	for (int c = 0; c < 256; c++)
	{
		PalEntry p = GPalette.Entries[c];
		double i = (p.GetRed() * 77 + p.GetGreen() * 143 + p.GetBlue() * 37) / 256.0;
		int r = int(i * dr + br), g = int(i * dg + bg), b = int(i * db + bb);
		wanted[c][0] = r < 255 ? r : 255;
		wanted[c][1] = g < 255 ? g : 255;
		wanted[c][2] = b < 255 ? b : 255;
	}
	ColorMatcher.PickMany(wanted, cm.Colormap, 256);
	float fr = r2 - r1, fg = g2 - g1, fb = b2 - b1;
	for (int j = 0; j < 256; j++)
	{
		int r = int(j * fr + 255 * r1), g = int(j * fg + 255 * g1), b = int(j * fb + 255 * b1);
		cm.GrayscaleToColor[j] = PalEntry(BYTE(r < 255 ? r : 255), BYTE(g < 255 ? g : 255), BYTE(b < 255 ? b : 255));
	}
	return int(SpecialColormaps.Size() - 1);
}

void R_DeinitColormaps()
{
	SpecialColormaps.Clear();
	fakecmaps.Clear();
	delete[] realcolormaps;
	realcolormaps = nullptr;
	numfakecmaps = 0;
	NormalLight.Maps = nullptr;
	FreeDynamicColormaps();
}

void R_SetDefaultColormap(const char *name)
{
	if (fakecmaps.Size() == 0 || realcolormaps == nullptr)
	{
		return;
	}
	if (strncasecmp(fakecmaps[0].name, name, 8) == 0)
	{
		return;
	}
	int lump = Wads.CheckNumForFullName(name, true, ns_colormaps);
	if (lump < 0)
	{
		lump = Wads.CheckNumForName(name, ns_global);
	}
	bool buildpalette = Wads.CheckNumForFullName("palette.dat") >= 0 || Wads.CheckNumForFullName("blood.pal") >= 0;
	if (lump >= 0 && !buildpalette && Wads.LumpLength(lump) < 8192)
	{
		// Its missing light levels would draw the view black.
		Printf(TEXTCOLOR_ORANGE "The colour map %s is %d bytes, too short for the 32 light levels of 256 "
			"bytes each: the light levels are made from the palette\n", name, Wads.LumpLength(lump));
		lump = -1;
	}
	if (lump >= 0 && !buildpalette)
	{
		BYTE remap[256], unremap[256];
		MakeRemaps(remap, unremap);
		FWadLump lumpr = Wads.OpenLumpNum(lump);
		BYTE map[256];
		for (int l = 0; l < 32; l++)
		{
			memset(map, 0, sizeof(map));
			lumpr.Read(map, 256);
			for (int j = 0; j < 256; j++)
			{
				realcolormaps[l * 256 + j] = remap[map[unremap[j]]];
			}
		}
	}
	else
	{
		Printf("Make colormap\n");
		MakeWhiteLights(realcolormaps);
	}
	for (int i = 0; i < 8; i++)
	{
		char c = name[i];
		fakecmaps[0].name[i] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
		if (c == 0)
		{
			for (; i < 8; i++) fakecmaps[0].name[i] = 0;
			break;
		}
	}
	fakecmaps[0].blend = 0;
}

void R_InitColormaps()
{
	R_DeinitColormaps();

	FFakeCmap entry = {};
	fakecmaps.Push(entry);
	int unused = 0;
	for (int i = 0; i < Wads.GetNumLumps(); i++)
	{
		if (Wads.GetLumpNamespace(i) != ns_colormaps)
		{
			continue;
		}
		char name[9];
		Wads.GetLumpName(name, i);
		name[8] = 0;
		if (Wads.CheckNumForName(name, ns_colormaps) == i)
		{
			if (fakecmaps.Size() > FakeColormapLimit)
			{
				unused++;
				continue;
			}
			FFakeCmap fake;
			memcpy(fake.name, name, 8);
			fake.blend = 0;
			fake.lump = i;
			fakecmaps.Push(fake);
		}
	}

	if (unused > 0)
	{
		Printf(TEXTCOLOR_ORANGE "%d colour maps past the first %d are not used\n", unused, int(FakeColormapLimit));
	}

	realcolormaps = new BYTE[fakecmaps.Size() * 8192];
	memset(realcolormaps, 0, fakecmaps.Size() * 8192);
	R_SetDefaultColormap("COLORMAP");

	if (fakecmaps.Size() > 1)
	{
		BYTE remap[256], unremap[256];
		MakeRemaps(remap, unremap);
		for (unsigned j = 1; j < fakecmaps.Size(); j++)
		{
			if (Wads.LumpLength(fakecmaps[j].lump) < 8448)
			{
				Printf(TEXTCOLOR_ORANGE "The colour map %.8s is %d bytes, too short for 33 tables of 256 bytes: "
					"it is not used\n", fakecmaps[j].name, Wads.LumpLength(fakecmaps[j].lump));
				// A sector that names it is lit as by the default colour map, not drawn black.
				memcpy(realcolormaps + j * 8192, realcolormaps, 8192);
				continue;
			}
			FWadLump lump = Wads.OpenLumpNum(fakecmaps[j].lump);
			BYTE *dest = realcolormaps + j * 8192;
			BYTE map[256];
			for (int l = 0; l < 32; l++)
			{
				lump.Read(map, 256);
				dest[l * 256] = 0;
				for (int r = 1; r < 256; r++)
				{
					dest[l * 256 + r] = remap[map[unremap[r]]];
				}
			}
			int r = 0, g = 0, b = 0;
			for (int k = 0; k < 256; k++)
			{
				PalEntry c = GPalette.Entries[dest[k]];
				r += c.GetRed();
				g += c.GetGreen();
				b += c.GetBlue();
			}
			fakecmaps[j].blend = PalEntry(255, BYTE(r / 256), BYTE(g / 256), BYTE(b / 256));
		}
	}

	NormalLight.Color = PalEntry(255, 255, 255);
	NormalLight.Fade = 0;
	NormalLight.Maps = realcolormaps;
	NormalLightHasFixedLights = R_CheckForFixedLights(realcolormaps);
	numfakecmaps = fakecmaps.Size();

	MakeSpecialAndDesaturatedMaps();
}

DWORD R_ColormapNumForName(const char *name)
{
	if (name == nullptr || strncasecmp(name, "COLORMAP", 8) == 0)
	{
		return 0;
	}
	for (int j = int(fakecmaps.Size()) - 1; j > 0; j--)
	{
		if (strncasecmp(name, fakecmaps[j].name, 8) == 0)
		{
			return DWORD(j);
		}
	}
	if (strncasecmp(name, "WATERMAP", 8) == 0)
	{
		return 0x80004FA5;
	}
	return 0;
}

DWORD R_BlendForColormap(DWORD map)
{
	if (map > 0x00FFFFFF)
	{
		return map;
	}
	if (map < fakecmaps.Size())
	{
		return fakecmaps[map].blend;
	}
	return 0;
}

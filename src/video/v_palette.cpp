// The game palette, colour remaps, palette blending toward the screen flash, display gamma and
// the colour test commands.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "c_cvars.h"
#include "c_dispatch.h"
#include "m_cpu.h"
#include "v_palette.h"
#include "g_level.h"
#include "colormaps.h"
#include "v_video.h"
#include "w_wad.h"
#include "colormatcher.h"
#include "printing.h"
#include "qstring.h"
#include "m_clampint.h"

FColorMatcher ColorMatcher;
FPalette GPalette;

int BlendR, BlendG, BlendB, BlendA;
int BaseBlendR, BaseBlendG, BaseBlendB;
float BaseBlendA;

// The display gamma, which the PNG writer also records in the files it writes.
CUSTOM_CVAR(Float, Gamma, 1.f, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self == 0.f)
	{
		// Gamma 0 would divide by zero in the ramp; setting runs this callback again.
		self = 1.f;
	}
	else if (screen != nullptr)
	{
		screen->SetGamma(self);
	}
}

//==========================================================================
//
// Palettes
//
//==========================================================================

FPalette::FPalette()
{
}

FPalette::FPalette(const BYTE *colors)
{
	SetPalette(colors);
}

int PaletteGeneration;

void FPalette::SetPalette(const BYTE *colors)
{
	++PaletteGeneration;
	for (int i = 0; i < 256; i++, colors += 3)
	{
		Entries[i] = PalEntry(colors[0], colors[1], colors[2]);
		IndexRemap[i] = BYTE(i);
	}
	const uint32_t *pal = reinterpret_cast<const uint32_t *>(Entries);
	NearestWhite = BYTE(BestColor(pal, 255, 255, 255, 0, 255));
	NearestBlack = BYTE(BestColor(pal, 0, 0, 0, 0, 255));
}

void FPalette::MakeGoodRemap()
{
	PalEntry color0 = Entries[0];

	// An exact duplicate of colour 0 elsewhere is the simplest home.
	for (int i = 1; i < 256; i++)
	{
		if (Entries[i] == color0)
		{
			IndexRemap[0] = BYTE(i);
			return;
		}
	}

	// Otherwise split a pair of duplicate colours: one keeps showing their colour, the other
	// takes colour 0. Sorting by colour puts duplicates next to each other.
	uint32 sortcopy[256];
	for (int i = 0; i < 256; i++)
	{
		sortcopy[i] = (uint32(Entries[i]) & 0xffffff) | (uint32(i) << 24);
	}
	std::sort(sortcopy, sortcopy + 256, [](uint32 a, uint32 b)
	{
		// The index breaks ties only so that the result does not depend on the sort.
		if ((a & 0xffffff) != (b & 0xffffff)) return (a & 0xffffff) < (b & 0xffffff);
		return (a >> 24) < (b >> 24);
	});
	for (int i = 255; i > 0; i--)
	{
		if ((sortcopy[i] & 0xffffff) == (sortcopy[i - 1] & 0xffffff))
		{
			int a = int(sortcopy[i] >> 24);
			int b = int(sortcopy[i - 1] >> 24);
			int new0 = std::min(a, b);
			int dup = std::max(a, b);
			IndexRemap[0] = BYTE(new0);
			IndexRemap[new0] = BYTE(dup);
			Entries[new0] = color0;
			return;
		}
	}
}

namespace
{
	// One colour of the remap's work list.
	struct RemappingWork
	{
		uint32 Color;	// 24-bit RGB
		BYTE Foreign;	// 1 for a foreign colour, 0 for one of the game palette
		BYTE PalEntry;	// the game index or the foreign colour's number
		WORD Pad;
		int Index;		// the foreign colour's number (0 ... count - 1)
	};

	// By colour; at equal colours the foreign records first, then by number, so that the walk
	// finds a foreign colour directly before its game twin whatever the sort does with ties.
	bool RemapOrder(const RemappingWork &a, const RemappingWork &b)
	{
		if (a.Color != b.Color) return a.Color < b.Color;
		if (a.Foreign != b.Foreign) return a.Foreign > b.Foreign;
		return a.Index < b.Index;
	}
}

bool FPalette::MakeRemap(const uint32 *colors, BYTE *remap, const BYTE *useful, int numcolors) const
{
	if (numcolors <= 0)
	{
		return true;
	}
	int numuseful = 0;
	for (int i = 0; i < numcolors; i++)
	{
		if (useful == nullptr || useful[i])
		{
			numuseful++;
		}
	}
	// The work list holds the 255 game colours and at most 257 foreign ones.
	if (numuseful > 257)
	{
		Printf("Cannot remap %d colours to the game palette: at most 257 can be remapped\n", numuseful);
		memset(remap, 0, size_t(numcolors));
		return false;
	}

	RemappingWork workspace[255 + 257];
	int i, j, k;

	for (i = 0; i < 255; ++i)
	{
		workspace[i].Color = uint32(Entries[i + 1]) & 0xffffff;
		workspace[i].Foreign = 0;
		workspace[i].PalEntry = BYTE(i + 1);
		workspace[i].Pad = 0;
		workspace[i].Index = -1;
	}
	for (i = 0, j = 255; i < numcolors; ++i)
	{
		if (useful == nullptr || useful[i] != 0)
		{
			workspace[j].Color = colors[i] & 0xffffff;
			workspace[j].Foreign = 1;
			workspace[j].PalEntry = BYTE(i);
			workspace[j].Pad = 0;
			workspace[j].Index = i;
			++j;
		}
		else
		{
			remap[i] = 0;
		}
	}
	std::sort(workspace, workspace + j, RemapOrder);

	// Exact matches first: a foreign colour directly followed by a game colour of its own value.
	for (i = k = 0; i < j - 1; ++i)
	{
		if (workspace[i].Foreign && !workspace[i + 1].Foreign && workspace[i].Color == workspace[i + 1].Color)
		{
			remap[workspace[i].Index] = workspace[i + 1].PalEntry;
			workspace[i].Foreign = 2;	// matched
			++i;
			++k;
		}
	}
	if (k != numuseful)
	{
		const uint32_t *pal = reinterpret_cast<const uint32_t *>(Entries);
		for (i = 0; i < j; ++i)
		{
			if (workspace[i].Foreign == 1)
			{
				uint32 c = workspace[i].Color;
				remap[workspace[i].Index] = BYTE(BestColor(pal, (c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff, 1, 255));
			}
		}
	}
	return true;
}

//==========================================================================
//
// The game palette
//
//==========================================================================

bool FixBuildPalette(BYTE *opal, int lump, bool sixbit)
{
	if (lump < 0 || Wads.LumpLength(lump) < 768)
	{
		return false;
	}
	FMemLump data = Wads.ReadLump(lump);
	if (data.GetSize() < 768)
	{
		return false;
	}
	const BYTE *ipal = static_cast<const BYTE *>(data.GetMem()) + 765;

	// Build palettes list their colours last first.
	for (int c = 0; c < 256; ++c, ipal -= 3, opal += 3)
	{
		if (sixbit)
		{
			for (int i = 0; i < 3; i++)
			{
				opal[i] = BYTE((ipal[i] << 2) | (ipal[i] >> 4));
			}
		}
		else
		{
			memcpy(opal, ipal, 3);
		}
	}
	return true;
}

void InitPalette()
{
	BYTE pal[768];
	bool usingBuild = false;
	int lump;

	if ((lump = Wads.CheckNumForFullName("palette.dat")) >= 0 && Wads.LumpLength(lump) >= 768)
	{
		usingBuild = FixBuildPalette(pal, lump, true);
	}
	if (!usingBuild && (lump = Wads.CheckNumForFullName("blood.pal")) >= 0 && Wads.LumpLength(lump) >= 768)
	{
		usingBuild = FixBuildPalette(pal, lump, false);
	}
	if (!usingBuild)
	{
		FWadLump palump = Wads.OpenLumpName("PLAYPAL");
		// A short lump leaves the colours it lacks black rather than undefined.
		memset(pal, 0, sizeof(pal));
		long got = palump.Read(pal, 768);
		if (got < 768)
		{
			Printf("PLAYPAL holds %ld of the 768 bytes of a palette; the rest is black\n", got < 0 ? 0L : got);
		}
	}

	GPalette.SetPalette(pal);
	GPalette.MakeGoodRemap();
	ColorMatcher.SetPalette(GPalette.Entries);

	// A palette without a spare copy of colour 0: its nearest other colour stands in for it.
	if (!usingBuild && GPalette.IndexRemap[0] == 0)
	{
		PalEntry c0 = GPalette.Entries[0];
		GPalette.IndexRemap[0] = BYTE(BestColor(reinterpret_cast<const uint32_t *>(GPalette.Entries),
			c0.GetRed(), c0.GetGreen(), c0.GetBlue(), 1, 255));
	}
	R_InitColormaps();
}

//==========================================================================
//
// Blending
//
//==========================================================================

static void BlendPlain(const PalEntry *from, PalEntry *to, int count, int r, int g, int b, int a)
{
	int ia = 256 - a;
	for (int i = 0; i < count; i++)
	{
		PalEntry s = from[i];
		int nr = (r * a + s.GetRed() * ia) >> 8;
		int ng = (g * a + s.GetGreen() * ia) >> 8;
		int nb = (b * a + s.GetBlue() * ia) >> 8;
		// Only the colour bytes change; the destination keeps its own alpha.
		to[i].d = (to[i].d & 0xff000000) | uint32(nr << 16) | uint32(ng << 8) | uint32(nb);
	}
}

void DoBlending_SSE2(const PalEntry *from, PalEntry *to, int count, int r, int g, int b, int a)
{
#if defined(__SSE2__)
	// Lanes are blue, green, red, alpha. The alpha lane takes all of the source and none of the
	// colour, so it carries the source's alpha over.
	const __m128i zero = _mm_setzero_si128();
	const __m128i color = _mm_set_epi16(0, short(r * a), short(g * a), short(b * a),
		0, short(r * a), short(g * a), short(b * a));
	const short ia = short(256 - a);
	const __m128i mult = _mm_set_epi16(256, ia, ia, ia, 256, ia, ia, ia);
	for (int i = 0; i + 4 <= count; i += 4)
	{
		__m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
		__m128i lo = _mm_unpacklo_epi8(src, zero);
		__m128i hi = _mm_unpackhi_epi8(src, zero);
		lo = _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(lo, mult), color), 8);
		hi = _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(hi, mult), color), 8);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_packus_epi16(lo, hi));
	}
#else
	// Same colours without vectors; the alpha is carried over as the vector form does.
	int ia = 256 - a;
	for (int i = 0; i < (count & ~3); i++)
	{
		PalEntry s = from[i];
		to[i].d = (s.d & 0xff000000) | uint32(((r * a + s.GetRed() * ia) >> 8) << 16)
			| uint32(((g * a + s.GetGreen() * ia) >> 8) << 8) | uint32((b * a + s.GetBlue() * ia) >> 8);
	}
#endif
}

void DoBlending(const PalEntry *from, PalEntry *to, int count, int r, int g, int b, int a)
{
	if (a == 0)
	{
		if (from != to)
		{
			memcpy(to, from, sizeof(*from) * size_t(count < 0 ? 0 : count));
		}
	}
	else if (a == 256)
	{
		PalEntry t{ BYTE(r), BYTE(g), BYTE(b) };
		for (int i = 0; i < count; ++i)
		{
			to[i] = t;
		}
	}
	else
	{
		int done = 0;
		// SSE2 is bit 26 of the feature flags' EDX.
		if ((CPU.FeatureFlags[2] & (1u << 26)) && count >= 4)
		{
			done = count & ~3;
			DoBlending_SSE2(from, to, done, r, g, b, a);
		}
		BlendPlain(from + done, to + done, count - done, r, g, b, a);
	}
}

void V_SetBlend(int blendr, int blendg, int blendb, int blenda)
{
	// Don't do anything if there's no change in the blend.
	if ((blenda == 0 && BlendA == 0) ||
		(blendr == BlendR && blendg == BlendG && blendb == BlendB && blenda == BlendA))
	{
		return;
	}
	V_ForceBlend(blendr, blendg, blendb, blenda);
}

void V_ForceBlend(int blendr, int blendg, int blendb, int blenda)
{
	BlendR = blendr;
	BlendG = blendg;
	BlendB = blendb;
	BlendA = blenda;
	if (screen != nullptr)
	{
		screen->SetFlash(PalEntry(BYTE(BlendR), BYTE(BlendG), BYTE(BlendB)), BlendA);
	}
}

//==========================================================================
//
// HSV
//
//==========================================================================

void RGBtoHSV(float r, float g, float b, float *h, float *s, float *v)
{
	float min = std::min(std::min(r, g), b);
	float max = std::max(std::max(r, g), b);
	*v = max;

	if (r == g && g == b)
	{
		*h = 0;
		*s = 0;
		*v = r;
		return;
	}

	float delta = max - min;
	*s = delta / max;

	if (r == max)
		*h = (g - b) / delta;			// between yellow and magenta
	else if (g == max)
		*h = 2 + (b - r) / delta;		// between cyan and yellow
	else
		*h = 4 + (r - g) / delta;		// between magenta and cyan

	*h *= 60;
	if (*h < 0)
	{
		*h += 360;
	}
}

void HSVtoRGB(float *r, float *g, float *b, float h, float s, float v)
{
	if (s == 0)
	{
		*r = *g = *b = v;
		return;
	}

	h /= 60;
	float i = floorf(h);
	float f = h - i;
	float p = v * (1 - s);
	float q = v * (1 - s * f);
	float t = v * (1 - s * (1 - f));

	switch (int(i))
	{
	case 0:		*r = v; *g = t; *b = p; break;
	case 1:		*r = q; *g = v; *b = p; break;
	case 2:		*r = p; *g = v; *b = t; break;
	case 3:		*r = p; *g = q; *b = v; break;
	case 4:		*r = t; *g = p; *b = v; break;
	default:	*r = v; *g = p; *b = q; break;
	}
}

//==========================================================================
//
// Console commands
//
//==========================================================================

CCMD(bumpgamma)
{
	// Cycles through 1.0 to 3.0 in steps of 0.1.
	float newgamma = Gamma + 0.1f;
	if (newgamma > 3.0f)
	{
		newgamma = 1.0f;
	}
	Gamma = newgamma;
	Printf("Gamma correction level %g\n", double(float(Gamma)));
}

// A colour argument is a colour name or a colour text, as a packed RGB value.
static uint32_t ColorArgument(const char *arg)
{
	FString colorstring = V_GetColorStringByName(arg);
	if (colorstring.IsNotEmpty())
	{
		return V_GetColorFromString(nullptr, colorstring.GetChars());
	}
	return V_GetColorFromString(nullptr, arg);
}

CCMD(testblend)
{
	if (argv.argc() < 3)
	{
		Printf("testblend <color> <amount>\n");
		return;
	}
	PalEntry color = ColorArgument(argv[1]);
	float amt = float(atof(argv[2]));
	// "nan" passes both tests of a plain clamp; it is taken as no tint.
	if (amt > 1.0f)
	{
		amt = 1.0f;
	}
	else if (!(amt >= 0.0f))
	{
		amt = 0.0f;
	}
	BaseBlendR = color.GetRed();
	BaseBlendG = color.GetGreen();
	BaseBlendB = color.GetBlue();
	BaseBlendA = amt;
}

CCMD(testfade)
{
	if (argv.argc() < 2)
	{
		Printf("testfade <color>\n");
		return;
	}
	PalEntry color = ColorArgument(argv[1]);
	level.fadeto = color;
	NormalLight.ChangeFade(color);
}

CCMD(testcolor)
{
	if (argv.argc() < 2)
	{
		Printf("testcolor <color> [desaturation]\n");
		return;
	}
	PalEntry color = ColorArgument(argv[1]);
	int desaturate = argv.argc() > 2 ? ClampedDigits(argv[2]) : NormalLight.Desaturate;
	NormalLight.ChangeColor(color, desaturate);
}

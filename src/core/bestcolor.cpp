// Nearest-colour search in a palette.

#include <string.h>

#include <algorithm>

#include "colormatcher.h"

// Every search starts from this distance: an entry must come nearer to be taken.
static const int FarAway = 257 * 257 + 257 * 257 + 257 * 257;

// The search one entry at a time, from a best distance and index found so far.
static int BestColorFrom(const PalEntry *pal, int r, int g, int b, int first, int num, int bestcolor, int bestdist)
{
	for (int color = first; color < num; color++)
	{
		int x = r - pal[color].GetRed();
		int y = g - pal[color].GetGreen();
		int z = b - pal[color].GetBlue();
		int dist = x * x + y * y + z * z;
		if (dist < bestdist)
		{
			if (dist == 0)
			{
				return color;
			}
			bestdist = dist;
			bestcolor = color;
		}
	}
	return bestcolor;
}

typedef int32_t Int4 __attribute__((vector_size(16)));
typedef float Float4 __attribute__((vector_size(16)));

// Colour building matches thousands of colours against whole palettes, so four entries are measured
// at once. The distances are whole numbers below 2^24 for components within Near of the palette's,
// so they are exact as floats and the comparisons are those of the search above: each lane keeps
// its first nearest entry, and the nearest of the lanes wins, the lowest index among equals.
static const int Near = 1024;

int BestColor(const uint32_t *pal_in, int r, int g, int b, int first, int num)
{
	const PalEntry *pal = reinterpret_cast<const PalEntry *>(pal_in);
	if (num - first < 8 || r < -Near || r > Near || g < -Near || g > Near || b < -Near || b > Near)
	{
		return BestColorFrom(pal, r, g, b, first, num, first, FarAway);
	}
	const Float4 fr = { float(r), float(r), float(r), float(r) };
	const Float4 fg = { float(g), float(g), float(g), float(g) };
	const Float4 fb = { float(b), float(b), float(b), float(b) };
	const Int4 byte = { 255, 255, 255, 255 };
	Float4 best = { float(FarAway), float(FarAway), float(FarAway), float(FarAway) };
	Int4 bestIndex = { first, first, first, first };
	Int4 index = { first, first + 1, first + 2, first + 3 };
	const Int4 four = { 4, 4, 4, 4 };
	int color = first;
	for (; color + 4 <= num; color += 4)
	{
		Int4 entries;
		memcpy(&entries, pal_in + color, sizeof(entries));
		Float4 x = __builtin_convertvector((entries >> 16) & byte, Float4) - fr;
		Float4 y = __builtin_convertvector((entries >> 8) & byte, Float4) - fg;
		Float4 z = __builtin_convertvector(entries & byte, Float4) - fb;
		Float4 dist = x * x + y * y + z * z;
		Int4 nearer = dist < best;
		best = (Float4)(((Int4)dist & nearer) | ((Int4)best & ~nearer));
		bestIndex = (index & nearer) | (bestIndex & ~nearer);
		index += four;
	}
	int bestcolor = bestIndex[0];
	float bestdist = best[0];
	for (int lane = 1; lane < 4; lane++)
	{
		if (best[lane] < bestdist || (best[lane] == bestdist && bestIndex[lane] < bestcolor))
		{
			bestdist = best[lane];
			bestcolor = bestIndex[lane];
		}
	}
	return BestColorFrom(pal, r, g, b, color, num, bestcolor, int(bestdist));
}

BYTE FColorMatcher::Pick(int r, int g, int b) const
{
	if (Palette == nullptr)
	{
		return 1;
	}
	return BYTE(BestColor(reinterpret_cast<const uint32_t *>(Palette), r, g, b, 1, 255));
}

void FColorMatcher::PickMany(const int (*colors)[3], BYTE *indexes, int count) const
{
	if (Palette == nullptr)
	{
		memset(indexes, 1, size_t(count > 0 ? count : 0));
		return;
	}
	struct Entry
	{
		int r, g, b, index;
	};
	Entry sorted[254];
	for (int i = 0; i < 254; i++)
	{
		const PalEntry &e = Palette[i + 1];
		sorted[i] = { e.GetRed(), e.GetGreen(), e.GetBlue(), i + 1 };
	}
	std::stable_sort(sorted, sorted + 254, [](const Entry &a, const Entry &b) { return a.r < b.r; });
	for (int n = 0; n < count; n++)
	{
		const int r = colors[n][0], g = colors[n][1], b = colors[n][2];
		if (r < -Near || r > Near || g < -Near || g > Near || b < -Near || b > Near)
		{
			indexes[n] = Pick(r, g, b);
			continue;
		}
		// The nearest entry, the lowest index among equals: the plain search's answer.
		int best = 1, bestdist = FarAway;
		auto consider = [&](const Entry &e) {
			int x = r - e.r, y = g - e.g, z = b - e.b;
			int dist = x * x + y * y + z * z;
			if (dist < bestdist || (dist == bestdist && e.index < best))
			{
				bestdist = dist;
				best = e.index;
			}
		};
		// Outward from red in both directions; an entry whose red alone is as far as the best
		// distance may still tie it with a lower index.
		int hi = int(std::lower_bound(sorted, sorted + 254, r, [](const Entry &e, int v) { return e.r < v; }) - sorted);
		int lo = hi - 1;
		while (lo >= 0 || hi < 254)
		{
			if (hi < 254)
			{
				int x = sorted[hi].r - r;
				if (x * x <= bestdist) consider(sorted[hi++]);
				else hi = 254;
			}
			if (lo >= 0)
			{
				int x = r - sorted[lo].r;
				if (x * x <= bestdist) consider(sorted[lo--]);
				else lo = -1;
			}
		}
		indexes[n] = BYTE(best);
	}
}

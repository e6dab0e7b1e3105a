// Nearest-colour search in a palette.

#include "colormatcher.h"
#include "v_palette.h"

int BestColor(const uint32_t *pal_in, int r, int g, int b, int first, int num)
{
	const PalEntry *pal = reinterpret_cast<const PalEntry *>(pal_in);
	int bestcolor = first;
	int bestdist = 257 * 257 + 257 * 257 + 257 * 257;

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

BYTE FColorMatcher::Pick(int r, int g, int b) const
{
	if (Palette == nullptr)
	{
		return 1;
	}
	return BYTE(BestColor(reinterpret_cast<const uint32_t *>(Palette), r, g, b, 1, 255));
}

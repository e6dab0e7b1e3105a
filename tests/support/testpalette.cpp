// Palettes for tests (see testpalette.h).
#include "testpalette.h"

#include "v_palette.h"
#include "v_video.h"

namespace testsupport
{

std::string DistinctPalette()
{
	std::string pal(768, '\0');
	for (int i = 0; i < 256; i++)
	{
		// Blue repeats between neighbours, so red and green keep the entries distinct: 200 gives
		// (200, 55, 100) and 201 gives (201, 54, 100).
		pal[i * 3] = char(i);
		pal[i * 3 + 1] = char(255 - i);
		pal[i * 3 + 2] = char(i / 2);
	}
	return pal;
}

void UseDistinctPalette()
{
	std::string pal = DistinctPalette();
	GPalette.SetPalette((const BYTE *)pal.data());
	ColorMatcher.SetPalette(GPalette.Entries);
	BuildTransTable(GPalette.Entries);
}

}

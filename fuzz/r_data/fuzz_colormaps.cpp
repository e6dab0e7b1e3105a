// Feeds arbitrary bytes to the colormap set-up: the input is the COLORMAP lump, then up to three
// fake colormaps between the colormap markers, each a 16-bit length and its bytes. Short and
// strange tables must be read as far as they go, never past their lumps; every colormap is then
// looked up by name and number and made the default.

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "colormaps.h"
#include "colormatcher.h"
#include "doomerrors.h"
#include "fuzz_support.h"
#include "v_palette.h"
#include "v_video.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool started = false;
	if (!started)
	{
		// A palette of distinct colours, so the colour matching has one answer for each.
		BYTE pal[768];
		for (int i = 0; i < 256; i++)
		{
			pal[i * 3] = BYTE(i);
			pal[i * 3 + 1] = BYTE(255 - i);
			pal[i * 3 + 2] = BYTE((i * 7) & 255);
		}
		GPalette.SetPalette(pal);
		GPalette.MakeGoodRemap();
		ColorMatcher.SetPalette(GPalette.Entries);
		started = true;
	}
	fuzz::Input in(data, size);
	const uint8_t count = in.Byte() % 4;
	std::vector<std::pair<std::string, std::string>> lumps = { { "COLORMAP", in.Piece() }, { "C_START", "" } };
	static const char *const names[] = { "CMAPA", "CMAPB", "CMAPC" };
	for (int i = 0; i < count; i++) lumps.push_back({ names[i], in.Piece() });
	lumps.push_back({ "C_END", "" });
	fuzz::MountLumps(lumps);
	volatile uint32_t sink = 0;
	try
	{
		R_InitColormaps();
		for (const char *name : { "COLORMAP", "CMAPA", "CMAPB", "CMAPC", "NOSUCH" })
		{
			DWORD map = R_ColormapNumForName(name);
			sink += map + R_BlendForColormap(map);
			R_SetDefaultColormap(name);
		}
		if (realcolormaps != nullptr) sink += realcolormaps[numfakecmaps * 8192 - 1];
	}
	catch (CRecoverableError &)
	{
	}
	(void)sink;
	R_DeinitColormaps();
	Wads.DeleteAll();
	return 0;
}

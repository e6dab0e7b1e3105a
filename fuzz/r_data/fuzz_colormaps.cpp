// Feeds arbitrary bytes to the colormap set-up. The first byte says how many fake colormaps follow
// (its low two bits) and which colormap is made the default afterwards; then come the COLORMAP
// lump and the fake colormaps between the colormap markers, each a 16-bit length and its bytes.
// Short and strange tables must be read as far as they go, never past their lumps; every colormap
// is then looked up by name and number.

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "colormaps.h"
#include "colormatcher.h"
#include "engineerrors.h"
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
	const uint8_t options = in.Byte();
	const uint8_t count = options % 4;
	std::vector<std::pair<std::string, std::string>> lumps = { { "COLORMAP", in.Piece() }, { "C_START", "" } };
	static const char *const names[] = { "CMAPA", "CMAPB", "CMAPC" };
	for (int i = 0; i < count; i++) lumps.push_back({ names[i], in.Piece() });
	lumps.push_back({ "C_END", "" });
	fuzz::MountLumps(lumps);
	volatile uint32_t sink = 0;
	try
	{
		R_InitColormaps();
		static const char *const all[] = { "COLORMAP", "CMAPA", "CMAPB", "CMAPC", "NOSUCH" };
		for (const char *name : all)
		{
			DWORD map = R_ColormapNumForName(name);
			sink += map + R_BlendForColormap(map);
		}
		// Making a default colormap costs as much as the whole set-up: one, chosen by the input.
		R_SetDefaultColormap(all[(options >> 2) % 5]);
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

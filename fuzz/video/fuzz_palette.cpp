// Feeds arbitrary bytes to the palette set-up as the game's palette lump: PLAYPAL in a WAD, or a
// Build game's PALETTE.DAT or Blood's BLOOD.PAL in a group file. Short or strange palettes must
// be read as far as they go, never past the lump.
//
// The first byte picks the lump: 0 PLAYPAL, 1 PALETTE.DAT, 2 BLOOD.PAL.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "engineerrors.h"
#include "v_palette.h"
#include "w_wad.h"
#include "fuzz_support.h"

namespace
{

void Put32(std::string &s, uint32_t v)
{
	for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 255);
}

// A group file of one entry.
std::string GrpOf(const std::string &name, const std::string &data)
{
	std::string grp = "Zentrovalisk";
	Put32(grp, 1);
	std::string entry = name.substr(0, 12);
	entry.resize(12, '\0');
	grp += entry;
	Put32(grp, uint32_t(data.size()));
	return grp + data;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	const uint8_t mode = in.Byte() % 3;
	const std::string lump = in.Rest();

	std::string image, name;
	if (mode == 0)
	{
		image = fuzz::BuildWad({ { "PLAYPAL", lump } });
		name = "palette.wad";
	}
	else
	{
		image = GrpOf(mode == 1 ? "PALETTE.DAT" : "BLOOD.PAL", lump);
		name = "palette.grp";
	}
	// The engine's stand-in file holds a plain palette, so the lookup always finds one.
	static std::string base;
	if (base.empty())
	{
		std::string pal;
		for (int i = 0; i < 768; i++) pal += char(i / 3);
		std::string wad = fuzz::BuildWad({ { "PLAYPAL", pal } });
		base = fuzz::WriteScratchFile("base.wad", wad.data(), wad.size());
	}
	std::string path = fuzz::WriteScratchFile(name, image.data(), image.size());
	TArray<FString> files;
	files.Push(base.c_str());
	files.Push(path.c_str());
	try
	{
		Wads.InitMultipleFiles(files);
		InitPalette();
	}
	catch (CRecoverableError &)
	{
	}
	Wads.DeleteAll();
	return 0;
}

// Feeds archives of arbitrary bytes to the lump directory: up to three files of any container
// format are added after the engine's stand-in file (embedded WADs are opened as they are met),
// the name indexes are built, every lump is looked up by its short and full names and read whole.
// Bad archives must be skipped or read as zeros, never crash, hang or confuse the indexes.
//
// The input is a count byte, then per file an extension byte (wad, pk3, zip, grp, pak, rff, 7z,
// lmp) and the file's bytes as a piece (a 16-bit little-endian length and the bytes); the last
// file takes whatever is left.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "engineerrors.h"
#include "w_wad.h"
#include "fuzz_support.h"

namespace
{

volatile uint8_t Sink;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static const char *const extensions[] = { "wad", "pk3", "zip", "grp", "pak", "rff", "7z", "lmp" };
	fuzz::QuietConsole();
	fuzz::ClearScratchDir();
	fuzz::Input in(data, size);
	const int count = 1 + in.Byte() % 3;

	std::string wad = fuzz::BuildWad({ { "TARVEL", "base" } });
	TArray<FString> files;
	files.Push(fuzz::WriteScratchFile("base.wad", wad.data(), wad.size()).c_str());
	for (int i = 0; i < count; i++)
	{
		const char *ext = extensions[in.Byte() % 8];
		const std::string image = i + 1 < count ? in.Piece() : in.Rest();
		const std::string name = "file" + std::to_string(i) + "." + ext;
		files.Push(fuzz::WriteScratchFile(name, image.data(), image.size()).c_str());
	}

	try
	{
		Wads.InitMultipleFiles(files);
		for (int i = 0; i < Wads.GetNumLumps(); i++)
		{
			FString shortname;
			Wads.GetLumpName(shortname, i);
			const int space = Wads.GetLumpNamespace(i);
			Wads.CheckNumForName(shortname.GetChars(), space);
			const char *fullname = Wads.GetLumpFullName(i);
			if (fullname != nullptr) Wads.CheckNumForFullName(fullname, true, space);
			Wads.GetLumpFullPath(i);
			Wads.CheckNumForName(shortname.GetChars(), space, Wads.GetLumpFile(i), false);
			FMemLump bytes = Wads.ReadLump(i);
			const uint8_t *mem = (const uint8_t *)bytes.GetMem();
			uint8_t sum = 0;
			for (int j = 0; mem != nullptr && j < Wads.LumpLength(i); j++) sum += mem[j];
			Sink = sum;
		}
		for (int w = 0; w < Wads.GetNumWads(); w++)
		{
			Wads.CheckIfWadLoaded(Wads.GetWadName(w));
			Wads.GetFirstLump(w);
			Wads.GetLastLump(w);
		}
		int lastlump = 0;
		while (Wads.FindLump("MAP01", &lastlump, true) >= 0) {}
		const char *names[] = { "TEXTURE1", "PLAYPAL", "DECORATE", nullptr };
		lastlump = 0;
		while (Wads.FindLumpMulti(names, &lastlump) >= 0) {}
	}
	catch (CRecoverableError &)
	{
	}
	Wads.DeleteAll();
	return 0;
}

// Feeds arbitrary bytes to the sample synthesizer's configuration reader as a configuration lump
// (the TiMidity++ format: dir, source, bank, drumset, soundfont, font, patch lines with options)
// and a second lump that it may name as a source; then plays a few notes from what it set up.
// A configuration from lumps names lumps only, and source loops must end.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_support.h"
#include "fuzz_play.h"
#include "timidity.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	std::string main = in.Piece();
	std::string other = in.Rest();
	fuzz::MountLumps({ { "FUZZCFG", main }, { "OTHERCFG", other } });
	Timidity::LoadConfig("FUZZCFG");
	FuzzLoadMapped(9);
	Timidity::FreeAll();
	Wads.DeleteAll();
	return 0;
}

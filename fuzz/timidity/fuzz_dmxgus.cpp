// Feeds arbitrary bytes to the GUS patch map lump (DMXGUS) with each memory size, then loads what
// it maps and plays a note of it: names must stay plain patch names and the tables inside their
// bounds.
#include <stddef.h>
#include <stdint.h>

#include "c_cvars.h"
#include "fuzz_support.h"
#include "fuzz_play.h"
#include "timidity.h"
#include "w_wad.h"

EXTERN_CVAR(Int, gus_memsize);
EXTERN_CVAR(String, gus_patchdir);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	int memsize = in.Byte() % 6;
	std::string lump = in.Rest();
	fuzz::MountOneLump("DMXGUS", (const uint8_t *)lump.data(), lump.size());
	gus_memsize = memsize;
	gus_patchdir = fuzz::ScratchDir().c_str();
	Timidity::LoadDMXGUS();
	FuzzLoadMapped(7);
	Timidity::FreeAll();
	Wads.DeleteAll();
	return 0;
}

// Feeds arbitrary bytes to the GUS patch loader as a patch file, with loader options taken from
// the first byte, and plays what loads.
#include <stddef.h>
#include <stdint.h>

#include "timidity.h"
#include "fuzz_support.h"
#include "fuzz_play.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	uint8_t opts = in.Byte();
	std::string patch = in.Rest();
	fuzz::WriteScratchFile("fuzzed_patch.pat", patch.data(), patch.size());
	Timidity::pathExpander.clearPathlist();
	Timidity::pathExpander.openmode = PathExpander::OM_FILE;
	Timidity::pathExpander.addToPathlist(fuzz::ScratchDir().c_str());

	static Timidity::Renderer *r = new Timidity::Renderer((opts & 1) ? 22050 : 44100, "");
	int note = (opts & 2) ? (opts >> 2) : -1;
	Timidity::Instrument *ip = Timidity::load_instrument(r, "fuzzed_patch", 0, (opts & 4) ? opts & 127 : -1, note,
		(opts >> 5) & 1, (opts >> 6) & 1, (opts >> 7) & 1);
	FuzzPlay(*r, ip, opts & 8, opts);
	delete ip;
	return 0;
}

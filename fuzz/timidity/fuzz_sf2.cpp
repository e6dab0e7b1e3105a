// Feeds arbitrary bytes to the SoundFont reader as a font file; asks the font for instruments of
// banks, programs and drum keys taken from the first bytes, and plays what it builds.
#include <stddef.h>
#include <stdint.h>

#include "timidity.h"
#include "fuzz_support.h"
#include "fuzz_play.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::Input in(data, size);
	uint8_t bank = in.Byte();
	uint8_t program = in.Byte();
	uint8_t order = in.Byte();
	std::string font = in.Rest();
	std::string path = fuzz::WriteScratchFile("fuzz.sf2", font.data(), font.size());
	Timidity::pathExpander.clearPathlist();
	Timidity::pathExpander.openmode = PathExpander::OM_FILE;

	static Timidity::Renderer *r = new Timidity::Renderer(44100, "");
	Timidity::font_add(path.c_str(), order & 1);
	if (order & 2)
	{
		Timidity::font_order(order >> 2, order & 4 ? 1 : 0, bank, program);
	}
	for (int drum = 0; drum < 2; ++drum)
	{
		Timidity::Instrument *ip = Timidity::load_instrument_font(r, path.c_str(), drum, drum ? bank & 127 : bank, program & 127);
		FuzzPlay(*r, ip, drum, program);
		delete ip;
		ip = Timidity::load_instrument_font_order(r, order & 1, drum, 0, 0);
		FuzzPlay(*r, ip, drum, bank);
		delete ip;
	}
	Timidity::font_freeall();
	return 0;
}

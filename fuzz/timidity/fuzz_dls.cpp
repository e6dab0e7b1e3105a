// Feeds arbitrary bytes to the DLS reader; builds instruments for a bank, program and drum flag
// taken from the first bytes, and plays them.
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
	std::string bytes = in.Rest();

	static Timidity::Renderer *r = new Timidity::Renderer(44100, "");
	Timidity::DLS_Data *dls = Timidity::LoadDLSMemory(bytes.data(), bytes.size());
	for (int drum = 0; drum < 2; ++drum)
	{
		Timidity::Instrument *ip = Timidity::load_instrument_dls_from(dls, r, drum, bank & 127, program & 127);
		FuzzPlay(*r, ip, drum, program);
		delete ip;
		ip = Timidity::load_instrument_dls_from(dls, r, drum, 0, 0);
		FuzzPlay(*r, ip, drum, bank);
		delete ip;
	}
	Timidity::FreeDLS(dls);
	return 0;
}

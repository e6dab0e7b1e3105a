// Feeds arbitrary bytes to the OPL instrument bank reader as a GENMIDI lump, then plays the bytes
// after the lump as MIDI messages on the loaded instruments, with the chips rendering between them.
// The first byte picks the chip core; the lump comes as a 16-bit length and its bytes, so that an
// input of the fuzzer's usual size can carry both a bank and the messages played on it.
// No bank, however damaged, may make the driver read outside its records or the chip writer
// outside its channels.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <string>

#include "muslib.h"
#include "files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	current_opl_core = in.Byte() & 3;
	// The lump's reader reads at most its signature and 175 records; a shorter lump is read as
	// far as it goes.
	const std::string bank = in.Piece();
	const std::string events = in.Rest();
	// Making a core builds its tables, which took most of each run: every core is made once and
	// reset to its power-on state for each input instead.
	static OPLio ios[4];
	static bool made[4];
	OPLio &io = ios[current_opl_core];
	if (!made[current_opl_core])
	{
		made[current_opl_core] = true;
		io.OPLinit(2, true, true);
	}
	if (io.coreCount == 0)
	{
		return 0;
	}
	for (uint32_t i = 0; i < io.coreCount; ++i)
	{
		io.chips[i]->Reset();
	}
	io.OPLwriteInitState(true);
	musicBlock block;
	block.oplIO = &io;
	MemoryReader reader(bank.data(), long(bank.size()));
	block.OPLloadBank(reader);
	block.OPLstopMusic();
	block.OPLplayMusic(100);

	float buffer[2 * 64];
	const uint8_t *ev = (const uint8_t *)events.data();
	for (size_t p = 0; p + 3 <= events.size(); p += 3)
	{
		uint32_t channel = ev[p] & 15;
		int a = ev[p + 1] & 127, b = ev[p + 2] & 127;
		switch ((ev[p] >> 4) & 7)
		{
		case 0: block.OPLreleaseNote(channel, uint8_t(a)); break;
		case 1: block.OPLplayNote(channel, uint8_t(a), b); break;
		case 2: block.OPLchangeControl(channel, uint8_t(a & 31), b); break;
		case 3: block.OPLprogramChange(channel, a); break;
		case 4: block.OPLpitchWheel(channel, a | (b << 7)); break;
		case 5: block.OPLresetControllers(channel, b); break;
		case 6: block.tickClock += uint64_t(b); break;
		default:
			memset(buffer, 0, sizeof(buffer));
			for (uint32_t i = 0; i < io.coreCount; ++i)
			{
				io.chips[i]->Update(buffer, 64);
			}
			break;
		}
	}
	block.OPLstopMusic();
	block.oplIO = nullptr;
	return 0;
}

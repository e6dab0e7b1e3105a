// Feeds arbitrary bytes to the OPL instrument bank reader as a GENMIDI lump, then plays the bytes
// after the lump as MIDI messages on the loaded instruments, with the chips rendering between them.
// No bank, however damaged, may make the driver read outside its records or the chip writer
// outside its channels.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "muslib.h"
#include "files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The lump's reader reads at most its signature and 175 records.
	const size_t lumpsize = GENMIDI_SIGNATURE_SIZE + GENMIDI_RECORD_SIZE * GENMIDI_NUM_TOTAL;
	size_t banksize = size < lumpsize ? size : lumpsize;

	current_opl_core = size > 0 ? data[0] & 3 : 0;
	OPLio io;
	musicBlock block;
	block.oplIO = &io;
	if (io.OPLinit(2, true, true) == 0)
	{
		block.oplIO = nullptr;
		return 0;
	}
	MemoryReader reader((const char *)data, long(banksize));
	block.OPLloadBank(reader);
	block.OPLstopMusic();
	block.OPLplayMusic(100);

	float buffer[2 * 64];
	for (size_t p = banksize; p + 3 <= size; p += 3)
	{
		uint32_t channel = data[p] & 15;
		int a = data[p + 1] & 127, b = data[p + 2] & 127;
		switch ((data[p] >> 4) & 7)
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
	io.OPLdeinit();
	block.oplIO = nullptr;
	return 0;
}

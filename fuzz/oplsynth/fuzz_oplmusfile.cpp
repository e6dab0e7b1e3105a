// Feeds arbitrary bytes to the raw OPL log player as a whole log file. An accepted log is rendered
// for a few blocks with looping on, then replayed once into a capture file; nothing may read
// outside the log, hang or grow without bound.
#include <stddef.h>
#include <stdint.h>

#include "opl_mus_player.h"
#include "files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	MemoryReader reader((const char *)data, long(size));
	OPLmusicFile player(&reader);
	if (!player.IsValid())
	{
		return 0;
	}
	player.SetLooping(true);
	float buffer[1024];
	for (int i = 0; i < 4; ++i)
	{
		player.ServiceStream(buffer, sizeof(buffer));
	}
	OPLmusicFile copy(&player, size > 0 && (data[0] & 1) ? "/tmp/fuzz_oplmusfile_capture.dro" : "/dev/null");
	copy.Dump();
	return 0;
}

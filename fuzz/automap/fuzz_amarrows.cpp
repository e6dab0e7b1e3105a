// Feeds arbitrary bytes to the automap's shape reader as an arrow lump: "(x1, y1), (x2, y2)" records
// of any size. Bad text must end in a script error, and huge or odd numbers must be clamped,
// never converted out of range.

#include <stddef.h>
#include <stdint.h>

#include "am_map.h"
#include "engineerrors.h"
#include "fuzz_support.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::MountOneLump("ARROW", data, size);
	TArray<mline_t> lines;
	try
	{
		AM_ParseArrow(lines, "ARROW");
	}
	catch (CRecoverableError &)
	{
	}
	volatile int64_t sink = 0;
	for (const mline_t &l : lines) sink += int64_t(l.a.x) + l.a.y + l.b.x + l.b.y;
	(void)sink;
	Wads.DeleteAll();
	return 0;
}

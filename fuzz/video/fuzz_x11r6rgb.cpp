// Feeds arbitrary bytes to the colour-name table X11R6RGB: lines of three numbers and a name,
// comments after '!'. Every colour text the definitions may give is then looked up through it:
// names found in the input itself, names it lacks, and the other colour text forms. Bad lines
// must be passed over, never crash, hang or read past the lump.

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "engineerrors.h"
#include "fuzz_support.h"
#include "v_video.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	std::string text((const char *)data, size);
	fuzz::MountLumps({ { "X11R6RGB", text } });
	volatile uint32_t sink = 0;
	// Words of the input are the likeliest names to be found.
	size_t start = 0;
	int asked = 0;
	while (start < text.size() && asked < 16)
	{
		size_t end = text.find_first_of(" \t\r\n", start);
		if (end == std::string::npos) end = text.size();
		if (end > start)
		{
			std::string word = text.substr(start, end - start);
			sink += V_GetColor(nullptr, word.c_str());
			sink += uint32_t(V_GetColorStringByName(word.c_str()).Len());
			asked++;
		}
		start = end + 1;
	}
	for (const char *name : { "red", "dark slate gray", "nosuchcolour", "", "#ff8000", "ff 80 00", "0 0" })
	{
		sink += V_GetColor(nullptr, name);
	}
	(void)sink;
	Wads.DeleteAll();
	return 0;
}

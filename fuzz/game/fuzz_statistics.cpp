// Feeds arbitrary bytes to the statistics file reader: what it read is written back through the
// writer and read again, and from the second write on the file must read back to itself; the
// summary text is built from it. A
// damaged file must stop the reader with a message, never crash, hang or read past the text.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string>

#include "fuzz_support.h"
#include "statistics.h"

namespace
{

std::string ReadFile(const std::string &path)
{
	std::string s;
	FILE *f = fopen(path.c_str(), "rb");
	if (f == nullptr) return s;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
	fclose(f);
	return s;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	EpisodeStatistics.Clear();
	ParseStatistics("fuzz", (const char *)data, int(size));
	const std::string path = fuzz::ScratchDir() + "/stats.txt";
	// The first write may drop runs the writer leaves out (no totals); from then on the file
	// must read back to itself.
	std::string previous;
	for (int pass = 0; pass < 3 && SaveStatistics(path.c_str()); pass++)
	{
		const std::string written = ReadFile(path);
		if (pass == 2 && written != previous)
		{
			__builtin_trap();
		}
		if (pass > 0 && !ParseStatistics("fuzz", written.data(), int(written.size())))
		{
			__builtin_trap();
		}
		if (pass == 0) ParseStatistics("fuzz", written.data(), int(written.size()));
		previous = written;
	}
	volatile size_t sink = GetStatString().Len();
	(void)sink;
	EpisodeStatistics.Clear();
	remove(path.c_str());
	return 0;
}

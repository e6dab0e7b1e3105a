// Feeds arbitrary bytes to the playlist reader as a playlist file (plain lists and PLS), then
// walks, shuffles and reads back every entry: names must stay inside the list.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "s_playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	std::string path = fuzz::WriteScratchFile("fuzzed.m3u", data, size);
	FPlayList list(path.c_str());
	int count = list.GetNumSongs();
	if (count < 0)
	{
		abort();
	}
	for (int i = 0; i < count; ++i)
	{
		const char *song = list.GetSong(i);
		if (song == nullptr)
		{
			abort();
		}
		(void)strlen(song);
	}
	for (int i = 0; i < 4 && count > 0; ++i)
	{
		list.Advance();
		list.Backup();
		list.Shuffle();
	}
	list.GetSong(count);
	list.GetSong(-1);
	return 0;
}

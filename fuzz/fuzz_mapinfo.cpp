// Feeds arbitrary bytes to the MAPINFO family readers as one lump: the first byte chooses the
// reader (an undecided MAPINFO, a new-syntax KMAPINFO, or UMAPINFO with its commit), the rest is
// the text. Bad text must end in a script error, never a crash, hang or read past the lump.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <new>
#include <string>
#include "doomerrors.h"
#include "g_mapinfo.h"
#include "gi.h"
#include "w_wad.h"

static void Put32(std::string &s, uint32_t v)
{
	for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char path[] = "/tmp/tarvel-fuzz-mapinfo-XXXXXX";
	static bool made;
	if (!made)
	{
		int fd = mkstemp(path);
		if (fd < 0) abort();
		close(fd);
		made = true;
	}
	if (size < 1) return 0;
	int mode = data[0] % 3;
	static const char *const names[] = { "MAPINFO\0", "KMAPINFO", "UMAPINFO" };
	data++;
	size--;

	// A PWAD of one lump: the header, the data, then the 16-byte directory entry.
	std::string wad = "PWAD";
	Put32(wad, 1);
	Put32(wad, uint32_t(12 + size));
	wad.append((const char *)data, size);
	Put32(wad, 12);
	Put32(wad, uint32_t(size));
	wad.append(names[mode], 8);

	FILE *f = fopen(path, "wb");
	if (f == nullptr) abort();
	fwrite(wad.data(), 1, wad.size(), f);
	fclose(f);

	TArray<FString> files;
	files.Push(path);
	Wads.InitMultipleFiles(files);

	level_info_t gamedefaults, defaultinfo;
	try
	{
		if (mode == 2)
		{
			ParseUMapInfo(0);
		}
		else
		{
			FMapInfoParser parse(mode == 1 ? FMapInfoParser::FMT_New : FMapInfoParser::FMT_Unknown);
			parse.ParseMapInfo(0, gamedefaults, defaultinfo);
		}
	}
	catch (CRecoverableError &)
	{
	}
	CommitUMapinfo(&gamedefaults);
	for (level_info_t &info : wadlevelinfos) info.LookupLevelName();
	ClearMapinfo();
	ClearMapinfoNumbers();
	gameinfo.~gameinfo_t();		// lists that add keys extend must not grow from run to run
	new (&gameinfo) gameinfo_t();
	Wads.DeleteAll();
	return 0;
}

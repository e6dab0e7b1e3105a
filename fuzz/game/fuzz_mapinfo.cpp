// Feeds arbitrary bytes to the MAPINFO family readers as one lump: the first byte chooses the
// reader (an undecided MAPINFO, a new-syntax KMAPINFO, or UMAPINFO with its commit), the rest is
// the text. Bad text must end in a script error, never a crash, hang or read past the lump.

#include <stddef.h>
#include <stdint.h>
#include <new>
#include "engineerrors.h"
#include "fuzz_support.h"
#include "g_mapinfo.h"
#include "gi.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size < 1) return 0;
	int mode = data[0] % 3;
	static const char *const names[] = { "MAPINFO", "KMAPINFO", "UMAPINFO" };
	fuzz::MountOneLump(names[mode], data + 1, size - 1);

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

// Feeds arbitrary bytes to the language string table as a LANGUAGE lump, through the lump
// directory. Bad text must end in a script error (or the binary-lump skip), never a crash, hang
// or read past the lump.

#include <stddef.h>
#include <stdint.h>
#include "engineerrors.h"
#include "fuzz_support.h"
#include "stringtable.h"
#include "w_wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	fuzz::MountOneLump("LANGUAGE", data, size);

	FStringTable table;
	try
	{
		table.LoadStrings(false);
	}
	catch (CRecoverableError &)
	{
	}
	table.MatchString("x");
	Wads.DeleteAll();
	return 0;
}

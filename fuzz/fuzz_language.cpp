// Feeds arbitrary bytes to the language string table as a LANGUAGE lump, through the lump
// directory. Bad text must end in a script error (or the binary-lump skip), never a crash, hang
// or read past the lump.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include "doomerrors.h"
#include "stringtable.h"
#include "w_wad.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string wad = fuzz::BuildWad({ { "LANGUAGE", std::string((const char *)data, size) } });

	fuzz::QuietConsole();
	std::string path = fuzz::WriteScratchFile("language.wad", wad.data(), wad.size());

	TArray<FString> files;
	files.Push(path.c_str());
	Wads.InitMultipleFiles(files);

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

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

static void Put32(std::string &s, uint32_t v)
{
	for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static char path[] = "/tmp/tarvel-fuzz-language-XXXXXX";
	static bool made;
	if (!made)
	{
		int fd = mkstemp(path);
		if (fd < 0) abort();
		close(fd);
		made = true;
	}

	// A PWAD of one lump: the header, the data, then the 16-byte directory entry.
	std::string wad = "PWAD";
	Put32(wad, 1);
	Put32(wad, uint32_t(12 + size));
	wad.append((const char *)data, size);
	Put32(wad, 12);
	Put32(wad, uint32_t(size));
	wad.append("LANGUAGE", 8);

	FILE *f = fopen(path, "wb");
	if (f == nullptr) abort();
	fwrite(wad.data(), 1, wad.size(), f);
	fclose(f);

	TArray<FString> files;
	files.Push(path);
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

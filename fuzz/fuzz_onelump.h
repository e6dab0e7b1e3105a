// For fuzz targets that read one lump: writes the bytes as the only lump of a PWAD in a temporary
// file (made once per process) and rebuilds the lump directory from it, so the lump is number 0.
#ifndef FUZZ_ONELUMP_H
#define FUZZ_ONELUMP_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "w_wad.h"

// name is the lump's short name, padded with zero bytes to 8.
inline void MountOneLump(const char *name, const uint8_t *data, size_t size)
{
	static char path[] = "/tmp/tarvel-fuzz-lump-XXXXXX";
	static bool made;
	if (!made)
	{
		int fd = mkstemp(path);
		if (fd < 0) abort();
		close(fd);
		made = true;
	}

	auto put32 = [](std::string &s, uint32_t v) { for (int i = 0; i < 4; ++i) s += char(v >> (8 * i)); };
	// The header, the data, then the 16-byte directory entry.
	std::string wad = "PWAD";
	put32(wad, 1);
	put32(wad, uint32_t(12 + size));
	wad.append((const char *)data, size);
	put32(wad, 12);
	put32(wad, uint32_t(size));
	char shortname[8] = {};
	for (int i = 0; i < 8 && name[i] != 0; i++) shortname[i] = name[i];
	wad.append(shortname, 8);

	FILE *f = fopen(path, "wb");
	if (f == nullptr) abort();
	fwrite(wad.data(), 1, wad.size(), f);
	fclose(f);

	TArray<FString> files;
	files.Push(path);
	Wads.InitMultipleFiles(files);
}

#endif

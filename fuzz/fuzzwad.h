// Mounts lumps given in memory as the whole lump directory, for fuzz and benchmark targets that
// drive code reading lumps through Wads: a PWAD of the lumps is written to a file of its own
// (made once per process under /tmp) and loaded from there.
#ifndef FUZZ_FUZZWAD_H
#define FUZZ_FUZZWAD_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "w_wad.h"

inline void FuzzPut32(std::string &s, uint32_t v)
{
	for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

inline void MountFuzzWad(const std::vector<std::pair<std::string, std::string>> &lumps)
{
	static char path[] = "/tmp/tarvel-fuzzwad-XXXXXX";
	static bool made;
	if (!made)
	{
		int fd = mkstemp(path);
		if (fd < 0) abort();
		close(fd);
		made = true;
	}
	std::string data, dir;
	for (const auto &l : lumps)
	{
		FuzzPut32(dir, uint32_t(12 + data.size()));
		FuzzPut32(dir, uint32_t(l.second.size()));
		std::string name = l.first;
		name.resize(8, '\0');
		dir += name;
		data += l.second;
	}
	std::string wad = "PWAD";
	FuzzPut32(wad, uint32_t(lumps.size()));
	FuzzPut32(wad, uint32_t(12 + data.size()));
	wad += data + dir;

	FILE *f = fopen(path, "wb");
	if (f == nullptr) abort();
	fwrite(wad.data(), 1, wad.size(), f);
	fclose(f);
	TArray<FString> files;
	files.Push(path);
	Wads.InitMultipleFiles(files);
}

#endif

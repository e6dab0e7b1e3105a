// Mounts lumps given in memory as the whole lump directory, for fuzz and benchmark targets that
// drive code reading lumps through Wads: a PWAD of the lumps is written to a file of the
// process's own (made on first use under $TMPDIR or /tmp, removed when the process ends) and
// loaded from there.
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

// The path of the process's WAD file.
inline const char *FuzzWadPath()
{
	struct File
	{
		std::string Path;
		pid_t Owner;
		File()
		{
			const char *tmp = getenv("TMPDIR");
			std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tarvel-fuzzwad-XXXXXX";
			std::vector<char> buf(pattern.begin(), pattern.end());
			buf.push_back(0);
			int fd = mkstemp(buf.data());
			if (fd < 0) abort();
			close(fd);
			Path = buf.data();
			Owner = getpid();
		}
		~File()
		{
			if (Owner == getpid()) unlink(Path.c_str());
		}
	};
	static File file;
	return file.Path.c_str();
}

inline void MountFuzzWad(const std::vector<std::pair<std::string, std::string>> &lumps)
{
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

	const char *path = FuzzWadPath();
	FILE *f = fopen(path, "wb");
	if (f == nullptr) abort();
	fwrite(wad.data(), 1, wad.size(), f);
	fclose(f);
	TArray<FString> files;
	files.Push(path);
	Wads.InitMultipleFiles(files);
}

#endif

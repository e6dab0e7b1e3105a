// For fuzz targets that read one lump: writes the bytes as the only lump of a PWAD in the
// process's scratch folder (removed at exit) and rebuilds the lump directory from it, so the lump
// is number 0.
#ifndef FUZZ_ONELUMP_H
#define FUZZ_ONELUMP_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include "w_wad.h"
#include "fuzz_support.h"

// name is the lump's short name, padded with zero bytes to 8.
inline void MountOneLump(const char *name, const uint8_t *data, size_t size)
{
	std::string wad = fuzz::BuildWad({ { name, std::string((const char *)data, size) } });
	std::string path = fuzz::WriteScratchFile("onelump.wad", wad.data(), wad.size());
	TArray<FString> files;
	files.Push(path.c_str());
	Wads.InitMultipleFiles(files);
}

#endif

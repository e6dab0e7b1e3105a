// Loads small maps into the level for tests of the node, blockmap and GL node readers: mounts WAD
// images, opens the map and reads its geometry. The level, with its nodes, blockmap, reject table
// and line buffer, is freed when the object goes away. Also a little-endian byte writer for the
// node lumps that tests write by hand.
#ifndef TESTS_SUPPORT_LEVELLOADER_H
#define TESTS_SUPPORT_LEVELLOADER_H

#include <stdint.h>
#include <string>
#include <vector>

#include "mapbuilder.h"
#include "tempfile.h"

struct MapData;

namespace testsupport
{

// Bytes of a lump, least significant first.
struct LumpBytes
{
	std::string data;

	LumpBytes &Str(const std::string &s) { data += s; return *this; }
	LumpBytes &U8(int v) { data += char(v); return *this; }
	LumpBytes &U16(int v) { U8(v & 255); return U8((v >> 8) & 255); }
	LumpBytes &U32(uint32_t v) { U16(int(v & 0xFFFF)); return U16(int(v >> 16)); }
	operator const std::string &() const { return data; }
};

// Replaces the data of the first lump of that name (the lump must exist).
void ReplaceLump(std::vector<ArchiveEntry> &lumps, const std::string &name, const std::string &data);

class TestLevel
{
public:
	// Writes files (name, bytes) into the folder, mounts the images as map0.wad, map1.wad, ... and
	// loads mapname's geometry. map is null when the map could not be opened.
	TestLevel(const std::vector<std::string> &images, const char *mapname = "MAP01",
		const std::vector<ArchiveEntry> &files = {});
	~TestLevel();

	TestLevel(const TestLevel &) = delete;
	TestLevel &operator=(const TestLevel &) = delete;

	TempDir dir;
	MapData *map = nullptr;
};

// Frees the level arrays, nodes, blockmap, reject table and line buffer.
void FreeTestLevel();

}

#endif

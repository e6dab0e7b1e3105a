// Builds archive images for tests: WAD, group, pak and rff files from a list of (name, bytes),
// as a byte string to open from memory or to write to a file (see tempfile.h). Every layout is the
// plain one the readers expect; tests that need a damaged file change the bytes afterwards
// (PutLE32 and friends).
#ifndef TESTS_SUPPORT_WADBUILDER_H
#define TESTS_SUPPORT_WADBUILDER_H

#include <stdint.h>
#include <string>
#include <vector>

class FResourceFile;

namespace testsupport
{

// One entry of an archive: a name (a short name for WADs, a path for pak files) and its bytes.
struct ArchiveEntry
{
	std::string name;
	std::string data;
};

// A WAD image: the 12-byte header, the lumps' data in order, then the directory.
class WadBuilder
{
public:
	// A lump; names longer than 8 characters are cut.
	WadBuilder &Add(const std::string &name, const std::string &data);
	// An empty marker lump such as "S_START".
	WadBuilder &Marker(const std::string &name) { return Add(name, std::string()); }
	// An LZSS-compressed lump: compressed is the stored stream, size the expanded size the
	// directory claims. The name's first byte gets its top bit set.
	WadBuilder &AddCompressed(const std::string &name, const std::string &compressed, int size);

	// "IWAD" or "PWAD"; bigendian writes the header and directory numbers big-endian. The directory
	// follows the data, or comes right after the header with dirfirst (the data then ends the file).
	std::string Build(bool iwad = false, bool bigendian = false, bool dirfirst = false) const;

	// Offset of directory entry i in an image built without dirfirst.
	size_t DirEntryOffset(size_t i) const;

private:
	struct Lump
	{
		std::string name;
		std::string data;
		int size;
		bool compressed;
	};
	std::vector<Lump> lumps;
};

// Convenience: a PWAD of these lumps.
std::string BuildWad(const std::vector<ArchiveEntry> &lumps);

// A group file: "Zentrovalisk", the count, 16-byte entries (12-byte name, size), then the data.
std::string BuildGrp(const std::vector<ArchiveEntry> &lumps);

// A pak file: "PACK", directory offset and length, the data, then 64-byte entries
// (56-byte path, offset, size).
std::string BuildPak(const std::vector<ArchiveEntry> &lumps);

// One entry of an rff file.
struct RffEntry
{
	std::string name;		// up to 8 characters
	std::string ext;		// 3 characters, e.g. "SFX"
	std::string data;
	bool scrambled;			// the leading bytes of the data are stored scrambled
	int index;				// the entry's index number
};

// An rff file: the 16-byte header, the data, then the directory of 48-byte entries, scrambled
// with the directory offset as its key.
std::string BuildRff(const std::vector<RffEntry> &entries);

// The rff scrambler, for building and checking data: XOR with (key + position / 2).
void RffScramble(std::string &data, int key, size_t len);

// Little- and big-endian numbers into an image, for building damaged files.
void PutLE32(std::string &image, size_t offset, uint32_t value);
void PutBE32(std::string &image, size_t offset, uint32_t value);
uint32_t GetLE32(const std::string &image, size_t offset);

// Opens an image from memory through the format checks (quiet), as the file name given.
// The container owns its copy of the bytes; null when nothing could open it.
FResourceFile *OpenImage(const std::string &image, const char *filename = "test.dat", bool quiet = true);

// What one lump of a container must read as: its full name, its first bytes and its size (-1:
// every byte from its position to the end of the file).
struct ExpectedLump
{
	std::string name;
	std::string start;
	long size;
};

// Opens image loudly as filename and checks that it opens as a container of these lumps, each
// read through its cache, and that the open printed warning (colour escapes included) and the
// lump count line, the count first when countFirst is set. title names the case in failure
// messages.
void ExpectLumps(const std::string &image, const char *filename, const std::vector<ExpectedLump> &lumps,
	const std::string &warning, const std::string &title, bool countFirst = false);

}

#endif

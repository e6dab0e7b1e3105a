// Containers of game data and the lumps they hold. Every archive format (WAD, zip, 7z, group, pak,
// rff, a loose file, a folder) is an FResourceFile holding an ordered list of FResourceLumps; the
// lump directory collects them into one list. A container's reader is one stream shared by all of
// its lumps: whoever reads through it sets its position first.
#ifndef __RESOURCEFILE_H
#define __RESOURCEFILE_H

#include <stddef.h>
#include <stdint.h>
#include "files.h"
#include "qstring.h"

class FResourceFile;
class FTexture;

// Lump flags.
// A lump's namespace. WADs assign them with marker pairs, archives by their first folder.
typedef enum
{
	ns_hidden = -1,				// reachable only by full path

	ns_global = 0,
	ns_sprites,
	ns_flats,
	ns_colormaps,
	ns_acslibrary,
	ns_newtextures,
	ns_bloodraw,
	ns_bloodsfx,
	ns_bloodmisc,				// reserved, no reader fills it
	ns_voices,
	ns_hires,
	ns_voxels,

	// Reserved. The namespaces above it exist only as archive folders: a global WAD lump of the
	// same name may stand in for a lump missing from them.
	ns_specialzipdirectory,
	ns_sounds,
	ns_patches,
	ns_graphics,
	ns_music,

	ns_firstskin,				// each WAD with a player skin gets a namespace of its own from here
} namespace_t;

enum
{
	LUMPF_MAYBEFLAT = 0x01,		// a 4096-byte lump before a lone flat end marker
	LUMPF_ZIPFILE = 0x02,		// entry of an archive that stores paths (zip, 7z)
	LUMPF_EMBEDDED = 0x04,		// the lump is a WAD file the lump directory opens as a container
	LUMPF_BLOODCRYPT = 0x08,	// stored scrambled (rff)
	LUMPF_SHORT = 0x10,			// the file ends inside the data: read through the cache, zero-filled
	LUMPF_NEEDFILESTART = 0x80,	// the data position still points at a zip local header
};

// Copies at most 8 characters of from, upper-cased, and pads the 8 bytes of to with zeros.
// No terminator is written beyond the 8 bytes.
void uppercopy(char *to, const char *from);

// One named run of bytes inside a container.
// Containers keep their lumps in arrays that are sorted and filtered by moving records as raw
// bytes, so a lump class must be relocatable: no member may point into the record itself.
struct FResourceLump
{
	friend class FResourceFile;

	int LumpSize;
	FString FullName;			// path inside the archive; empty for WAD and single-file lumps
	union
	{
		char Name[9];			// 8 upper-case characters, zero-padded; Name[8] is always 0
		uint32_t dwName;		// the first 4 characters as one unit
		uint64_t qwName;		// the first 8 characters as one unit
	};
	uint8_t Flags;
	// 0: no cache, or a cache that lives until the lump dies; 1 and up: the number of holders;
	// -1: the cache points into memory someone else owns and is never freed.
	int8_t RefCount;
	// The lump's bytes. A counted cache (RefCount >= 0) is allocated with new char[].
	char *Cache;
	FResourceFile *Owner;
	FTexture *LinkedTexture;	// the texture manager's, never owned
	int Namespace;				// a namespace_t of the lump directory (w_wad.h); -1 hides the lump

	FResourceLump();
	virtual ~FResourceLump();

	FResourceLump(const FResourceLump &) = delete;
	FResourceLump &operator=(const FResourceLump &) = delete;

	// A reader positioned at the lump's first byte in the container file, for lumps stored
	// plainly; it is the container's own reader (not owned by the caller), valid until another
	// lump of the container is read. Null when the lump has no direct reader.
	virtual FileReader *GetReader();
	// A new reader over the lump's bytes that the caller owns and deletes.
	virtual FileReader *NewReader();
	// The position of the lump's data in the container file, or -1.
	virtual int GetFileOffset() { return -1; }
	// A container-specific number (the rff index number); 0 elsewhere.
	virtual int GetIndexNum() const { return 0; }

	// Sets the short name, namespace and full name from a path inside an archive.
	void LumpNameSetup(FString iname);
	// Marks the lump as an embedded WAD when its path makes it one. Call after the name is set.
	void CheckEmbedded();

	// The lump's bytes, filling the cache on first use; null for a lump of size 0. Each call that
	// returns a counted cache must be matched by one ReleaseCache.
	void *CacheLump();
	// Gives up one hold on the cache; frees it when the last counted holder lets go.
	// Returns the new count.
	int ReleaseCache();

	// The largest number of holders a counted cache keeps track of; past it the cache simply
	// stays until the lump is destroyed.
	enum { MAX_CACHE_HOLDERS = 127 };

protected:
	// Allocates or finds the lump's bytes, stores them as Cache and sets RefCount.
	// Returns 1 when the bytes are the lump's, 0 when they could not be read (zero bytes then).
	virtual int FillCache() = 0;
};

// A container of lumps.
class FResourceFile
{
public:
	FileReader *Reader;			// owned; null for a folder
	const char *Filename;		// own copy of the path it was opened under (new[]), or null

protected:
	uint32_t NumLumps;

	FResourceFile(const char *filename, FileReader *r);

private:
	uint32_t FirstLump;
	// How many containers this one lies inside (0 for a file on disk). Embedded WADs inside
	// containers this deep are not opened, so an archive that holds itself cannot recurse forever.
	int NestingDepth;

public:
	enum { MAX_NESTING_DEPTH = 4 };

	// Opens a file of any known format. Without a reader the file is opened by name; with one,
	// the container takes the reader over only when the result is not null. Null only when the
	// file cannot be opened (nothing is printed then).
	static FResourceFile *OpenResourceFile(const char *filename, FileReader *file, bool quiet = false);
	// The folder container of a path on disk.
	static FResourceFile *OpenDirectory(const char *filename, bool quiet = false);

	virtual ~FResourceFile();

	FResourceFile(const FResourceFile &) = delete;
	FResourceFile &operator=(const FResourceFile &) = delete;

	FileReader *GetReader() const { return Reader; }
	const char *GetFileName() const { return Filename; }
	uint32_t LumpCount() const { return NumLumps; }
	uint32_t GetFirstLump() const { return FirstLump; }
	void SetFirstLump(uint32_t f) { FirstLump = f; }
	int GetNestingDepth() const { return NestingDepth; }

	// Moves the fourth game's demo-edition voice lumps into the voices namespace (WAD only).
	virtual void FindKestelTeaserVoices() {}
	// Reads the container's directory and fills its lumps; quiet suppresses every message.
	// False when the container is damaged; the caller then destroys it.
	virtual bool Open(bool quiet) = 0;
	// The lump at that position of the container.
	virtual FResourceLump *GetLump(int no) = 0;

	// The first lump whose full name equals name (ignoring case), or null.
	FResourceLump *FindLump(const char *name);

	// Sorts an archive's lumps by full name and applies the filter folders of the running game
	// and IWAD. lumps is the container's array of records, each lumpsize bytes.
	void PostProcessArchive(void *lumps, size_t lumpsize);

protected:
	// Each returns the number of lumps it moved past max to the end of the array.
	uint32_t FilterLumpsByGameType(int gametype, void *lumps, size_t lumpsize, uint32_t max);
	uint32_t FilterLumps(FString filtername, void *lumps, size_t lumpsize, uint32_t max);
	void JunkLeftoverFilters(void *lumps, size_t lumpsize, uint32_t max);
	// The run [start, end) of the first max lumps whose full names begin with filter, ignoring
	// case; false when there is none. The lumps must be sorted by full name.
	static bool FindPrefixRange(FString filter, void *lumps, size_t lumpsize, uint32_t max, uint32_t &start, uint32_t &end);
	// Fits an entry's data to the container file, so that one damaged entry does not cost the
	// rest: true when size bytes at pos lie inside it. Otherwise a warning names the entry (unless
	// quiet) and the entry is kept: a position past the end moves to the end, a negative size
	// becomes 0, and a size larger than expand times the whole file, which no cut-off copy can
	// claim, is cut to what the bytes present can hold. The caller then marks the lump
	// LUMPF_SHORT, so that its missing bytes read as zeros.
	bool FitLumpBounds(long &pos, long &size, const char *name, bool quiet, long expand = 1);
};

// A lump stored plainly at a position of its container file.
struct FUncompressedLump : public FResourceLump
{
	int Position;

	FUncompressedLump() : Position(0) {}

	virtual FileReader *GetReader() override;
	virtual int GetFileOffset() override { return Position; }

protected:
	virtual int FillCache() override;
};

// The base of the group, pak and single-file containers.
class FUncompressedFile : public FResourceFile
{
protected:
	FUncompressedLump *Lumps;	// new[], NumLumps elements

	FUncompressedFile(const char *filename, FileReader *r);
	virtual ~FUncompressedFile();

public:
	virtual FResourceLump *GetLump(int no) override
	{
		return (no >= 0 && uint32_t(no) < NumLumps) ? &Lumps[no] : nullptr;
	}
};

// A loose file that belongs to no container.
struct FExternalLump : public FResourceLump
{
	const char *filename;		// own copy (new[])

	// A size of -1 takes the file's length (0 when it cannot be opened).
	FExternalLump(const char *_filename, int filesize = -1);
	~FExternalLump();

protected:
	virtual int FillCache() override;
};

// Reads a lump from its cache, holding one reference to it while the reader lives.
class FLumpReader : public MemoryReader
{
	FResourceLump *source;

public:
	FLumpReader(FResourceLump *src);
	~FLumpReader();

	FResourceLump *GetLump() const { return source; }
};

// The format checks OpenResourceFile tries, in its order. Each returns an opened container or
// null; on null the caller's reader is left as it was, at offset 0.
FResourceFile *CheckWad(const char *filename, FileReader *file, bool quiet);
FResourceFile *CheckZip(const char *filename, FileReader *file, bool quiet);
FResourceFile *Check7Z(const char *filename, FileReader *file, bool quiet);
FResourceFile *CheckPak(const char *filename, FileReader *file, bool quiet);
FResourceFile *CheckGRP(const char *filename, FileReader *file, bool quiet);
FResourceFile *CheckRFF(const char *filename, FileReader *file, bool quiet);
FResourceFile *CheckLump(const char *filename, FileReader *file, bool quiet);
FResourceFile *CheckDir(const char *filename, bool quiet);

#endif

// The lump directory: one global index, Wads, over every lump of every loaded file. Files are
// added in load order and their lumps appended in each file's own order; a lookup by name returns
// the lump loaded last, which is how add-ons replace the data of the game they extend, while
// iteration by name goes first-loaded first.
//
// Lump numbers stay valid until the directory is rebuilt (InitMultipleFiles or DeleteAll).
// Everything here runs on the game thread only.
#ifndef __W_WAD_H__
#define __W_WAD_H__

#include <stdint.h>
#include <stdio.h>
#include "files.h"
#include "qstring.h"
#include "tarray.h"
#include "resourcefile.h"

class FTexture;

// The hash of an upper-cased, zero-padded short name: CRC-32 over at most its first 8 bytes,
// stopping at a zero byte.
uint32_t LumpNameHash(const char *name);

// A stream over one lump, as FileReader. A lump stored plainly in its file is read straight from
// the container's stream (file mode); anything else is read from the lump's cache, which the
// reader holds for its lifetime (cache mode).
//
// In file mode the container's stream is shared: read the lump to the end, or reset the position,
// before anything else reads from the same container. GetBuffer gives null in both modes, so a
// container opened over an FWadLump never borrows its memory.
class FWadLump : public FileReader
{
public:
	FWadLump();
	// Copies share the stream (never closed by a copy) and take another cache reference.
	FWadLump(const FWadLump &copy);
	FWadLump &operator=(const FWadLump &copy);
	~FWadLump();

	// Reads at most len bytes from the current position, cut at the lump's end.
	long Read(void *buffer, long len) override;
	// origin 0 from the start, 1 from the current position, 2 from the end. In cache mode the new
	// position is clamped to the lump; the result is 0.
	long Seek(long offset, int origin) override;
	char *Gets(char *strbuf, int len) override;

	FResourceLump *Lump;	// the lump whose cache is read; null for a reader in file mode

private:
	// File mode over the container's stream when the lump is stored plainly and alwayscache is
	// off; cache mode otherwise.
	FWadLump(FResourceLump *lump, bool alwayscache = false);
	// A stream of its own: the container file is opened again, so this reader is independent of
	// every other reader of the container. Falls back to cache mode when that is impossible.
	FWadLump(int lumpnum, FResourceLump *lump);

	void ReleaseLump();

	const char *Cache;	// the lump's bytes in cache mode

	friend class FWadCollection;
};

// A whole lump in memory. Copies share the bytes.
class FMemLump
{
public:
	FMemLump();
	FMemLump(const FMemLump &copy);
	FMemLump &operator=(const FMemLump &copy);
	~FMemLump();

	// The bytes, or null when nothing is held. Valid while this object (or a copy) lives; a zero
	// byte follows them, so a text lump reads as a C string.
	void *GetMem() { return Block.Len() == 0 ? nullptr : (void *)Block.GetChars(); }
	// The lump's own length, without that zero byte.
	size_t GetSize() { return Block.Len() > 0 ? Block.Len() - 1 : 0; }
	FString GetString() { return Block; }

private:
	FMemLump(FString &source);

	FString Block;

	friend class FWadCollection;
};

// Lump number used as a string's source (ReadLump): the lump's bytes followed by one zero byte,
// so a text lump can be used as a C string at once. The length counts that extra byte.
// A fixed underlying type, so every lump number is a valid value of it.
enum ELumpNum : int {};
FString ConstructStringFromLump(ELumpNum lumpnum);

class FWadCollection
{
public:
	FWadCollection();
	~FWadCollection();

	FWadCollection(const FWadCollection &) = delete;
	FWadCollection &operator=(const FWadCollection &) = delete;

	// File 0 is the engine's own resource archive, file 1 the IWAD.
	enum { IWAD_FILENUM = 1 };
	int GetIwadNum() const { return IWAD_FILENUM; }

	// Rebuilds the directory from the files in order. Files that cannot be read are reported and
	// skipped; a directory without any lump is a fatal error.
	void InitMultipleFiles(TArray<FString> &filenames);
	// Adds one file (or folder) and, right after it, every WAD embedded in it. reader, when given,
	// is taken over by the new container. Lookups find the new lumps only after InitHashChains.
	void AddFile(const char *filename, FileReader *reader = nullptr);
	// A loose file as a lump without a file; it is not indexed. Returns its lump number.
	int AddExternalFile(const char *filename);
	void DeleteAll();

	// The file number of a loaded file: a name holding "/" is compared with each file's whole
	// name, any other name with the part after its last "/". -1 when not loaded.
	int CheckIfWadLoaded(const char *name);

	// Per-file queries; out-of-range file numbers give null or 0.
	const char *GetWadName(int wadnum) const;
	const char *GetWadFullName(int wadnum) const;
	int GetFirstLump(int wadnum) const;
	int GetLastLump(int wadnum) const;
	FileReader *GetFileReader(int wadnum);

	// Short-name lookups: the last-loaded lump of the name in the namespace, or -1. A name longer
	// than 8 characters is cut to 8, unless it holds "/" or "." (a path), which finds nothing.
	// In the namespaces above ns_specialzipdirectory a global lump that was not named by a path
	// matches too.
	int CheckNumForName(const char *name, int space);
	// Only the lumps of file wadfile (exact) or of wadfile and the files before it (not exact);
	// no global lump stands in here. A negative wadfile searches everything.
	int CheckNumForName(const char *name, int space, int wadfile, bool exact = true);
	// As CheckNumForName; a missing lump is I_Error "W_GetNumForName: %s not found!".
	int GetNumForName(const char *name, int space);

	int CheckNumForName(const char *name) { return CheckNumForName(name, ns_global); }
	int GetNumForName(const char *name) { return GetNumForName(name, ns_global); }

	// Full-path lookups, ignoring case. With trynormal, a name of at most 8 characters holding no
	// "." or "/" that is not found as a path is looked up as a short name in namespc.
	int CheckNumForFullName(const char *name, bool trynormal = false, int namespc = ns_global);
	// Only within file wadfile; a negative wadfile searches everything.
	int CheckNumForFullName(const char *name, int wadfile);
	// I_Error "GetNumForFullName: %s not found!" when missing.
	int GetNumForFullName(const char *name);

	// Iteration in load order: the next lump of the name at or after *lastlump, which then points
	// past it. Start with 0 and call until -1. Without anyns only global lumps match.
	int FindLump(const char *name, int *lastlump, bool anyns = false);
	// The same with a null-terminated list of names; *nameindex, when given, receives the
	// position of the name that matched.
	int FindLumpMulti(const char **names, int *lastlump, bool anyns = false, int *nameindex = nullptr);

	// Reading. Bad lump numbers are recoverable errors.
	FWadLump OpenLumpNum(int lump);
	FWadLump OpenLumpName(const char *name) { return OpenLumpNum(GetNumForName(name)); }
	// A new reader the caller deletes; always reads through the cache.
	FWadLump *ReopenLumpNum(int lump);
	// A new reader the caller deletes, with a stream of its own when the lump is stored plainly;
	// null for a bad lump number.
	FWadLump *ReopenLumpNumNewFile(int lump);
	// The whole lump into dest, which must hold LumpLength(lump) bytes.
	void ReadLump(int lump, void *dest);
	// The whole lump in memory, followed by one zero byte (GetSize counts it).
	FMemLump ReadLump(int lump);
	FMemLump ReadLump(const char *name) { return ReadLump(GetNumForName(name)); }

	// Per-lump queries; out-of-range lump numbers give the fallbacks noted.
	int LumpLength(int lump) const;						// I_Error
	int GetLumpOffset(int lump);						// I_Error
	int GetLumpFlags(int lump);							// 0
	int GetLumpNamespace(int lump) const;				// 0
	int GetLumpIndexNum(int lump) const;				// 0
	int GetLumpFile(int lump) const;					// -1
	bool CheckLumpName(int lump, const char *name);		// false
	// The 8-byte short name, zero-padded and not terminated (first byte 0 out of range).
	void GetLumpName(char *to, int lump) const;
	void GetLumpName(FString &to, int lump) const;		// empty
	// The path inside the archive, else the short name; null out of range.
	const char *GetLumpFullName(int lump) const;
	// The file's name after its last "/", ":" and the lump's full name; empty out of range.
	FString GetLumpFullPath(int lump) const;
	// The texture manager's texture for the lump; the directory never looks inside it.
	void SetLinkedTexture(int lump, FTexture *tex);
	FTexture *GetLinkedTexture(int lump);
	bool IsEncryptedFile(int lump) const;				// false
	bool IsUncompressedFile(int lump) const;			// I_Error

	int GetNumLumps() const { return NumLumps; }
	int GetNumWads() const { return Files.Size(); }

	struct LumpRecord
	{
		int wadnum;				// -1 for a lump added without a file
		FResourceLump *lump;	// owned by its container
	};

protected:
	TArray<FResourceFile *> Files;
	TArray<LumpRecord> LumpInfo;

	uint32_t *FirstLumpIndex;	// first lump of each short-name bucket
	uint32_t *NextLumpIndex;	// next lump of the short-name chain

	uint32_t *FirstLumpIndex_FullName;	// the same for full paths
	uint32_t *NextLumpIndex_FullName;

	uint32_t NumLumps;			// set once all files are added; 0 while none are indexed

	void InitHashChains();

private:
	void FreeHashChains();
	void HashFile(FILE *hashfile, const char *filename, FResourceFile *resfile, FileReader *reader, bool isdir);

	// Fix-ups of known game data, run after all files are added and before indexing.
	void RenameExpansionMaps();
	void RenameSprites();
	void FixMacSorvu();
};

extern FWadCollection Wads;

#endif

// Interned, case-insensitive names. A name is one signed 32-bit index into the global name table,
// so comparing, copying and hashing a name cost what an integer costs; the text is fetched back
// from the table when needed.
//
// The first entries are the predefined names of namedef.h with fixed indices (0 is "None"). Any
// other index depends on the order in which this run first met each text: it means nothing in
// another run, so whatever outlives the run must carry the text. The table only grows; a text
// handed out by GetChars stays valid until the table is torn down at process exit.
// The table is not thread-safe: names are made and read on the main thread only.

#ifndef __NAME_H__
#define __NAME_H__

#include <stddef.h>

class FString;

// The constants of the predefined names. Its underlying type is fixed so that any name index,
// predefined or not, may be held in it.
enum ENamedName : int
{
#define xx(n) NAME_##n,
#define xy(n, s) NAME_##n,
#include "namedef.h"
#undef xx
#undef xy
};

// The number of predefined names; the first name made at run time takes this index.
enum
{
	NUM_PREDEFINED_NAMES = 0
#define xx(n) + 1
#define xy(n, s) + 1
#include "namedef.h"
#undef xx
#undef xy
};

class FName
{
public:
	FName() : Index(0) {}
	// A null text gives "None". A text not met before is added, unless noCreate is set, in which
	// case "None" is the result and the table does not change.
	FName(const char *text) { Index = NameData.FindName(text, false); }
	FName(const char *text, bool noCreate) { Index = NameData.FindName(text, noCreate); }
	// The first textLen characters of text (which may go on beyond them).
	FName(const char *text, size_t textLen, bool noCreate) { Index = NameData.FindName(text, textLen, noCreate); }
	FName(const FString &text);
	FName(const FString &text, bool noCreate);
	FName(const FName &other) = default;
	// No lookup and no check: the value is the index.
	FName(ENamedName index) : Index(index) {}

	FName &operator=(const FName &other) = default;
	FName &operator=(ENamedName index) { Index = index; return *this; }
	FName &operator=(const char *text) { Index = NameData.FindName(text, false); return *this; }
	FName &operator=(const FString &text);

	int GetIndex() const { return Index; }
	operator int() const { return Index; }
	// No check of the index and no building of the table.
	const char *GetChars() const { return NameData.Entries[Index].Chars; }
	operator const char *() const { return NameData.Entries[Index].Chars; }

	// Whether the index lies inside the table (a negative index does not).
	bool IsValidName() const { return (unsigned)Index < (unsigned)NameData.EntryCount; }

	bool operator==(const FName &other) const { return Index == other.Index; }
	bool operator!=(const FName &other) const { return Index != other.Index; }
	bool operator<(const FName &other) const { return Index < other.Index; }
	bool operator<=(const FName &other) const { return Index <= other.Index; }
	bool operator==(ENamedName index) const { return Index == index; }
	bool operator!=(ENamedName index) const { return Index != index; }
	bool operator<(ENamedName index) const { return Index < index; }
	bool operator<=(ENamedName index) const { return Index <= index; }
	bool operator>(ENamedName index) const { return Index > index; }

protected:
	// Only FNameNoInit uses this: it leaves Index as the storage already holds it.
	enum EDummy { NoInit };
	FName(EDummy) {}

	int Index;

	// One entry of the table.
	struct NameSlot
	{
		char *Chars;				// inside a text block; never moves
		unsigned int KeyHash;		// MakeKey of the text
		int ChainNext;				// next older entry of the same bucket, -1 at the end
	};

	// A block of texts stored back to back, each with its NUL, after this header.
	struct NameTextBlock
	{
		size_t Fill;				// offset of the first free byte, header included
		NameTextBlock *Link;		// the block that was newest before this one
	};

	// The name table. Its storage starts as zero and it has no constructor that does work, so
	// it is built by the first lookup by text, whichever module's static initialiser makes it.
	struct NameManager
	{
		enum { HASH_SIZE = 1024, BLOCK_SIZE = 4096 };

		NameTextBlock *BlockChain;	// the newest text block
		NameSlot *Entries;
		int EntryCount;				// also the index the next new name takes
		int EntryCapacity;
		int BucketHeads[HASH_SIZE];	// newest entry of each bucket, -1 when empty
		// Once the table is large its chains grow long (an add-on may make hundreds of thousands
		// of names), so from WIDE_FROM entries on a second, open-addressed index of WideMask + 1
		// slots (entry indices, -1 when empty) finds each name in a few steps. Which entry a text
		// finds does not change: no two entries are equal.
		enum { WIDE_FROM = 8192 };
		int *WideSlots;
		unsigned int WideMask;

		static bool Inited;

		~NameManager() { Teardown(); }
		// Frees every block and the entry array and empties the buckets.
		void Teardown();

		int FindName(const char *text, bool noCreate);
		// text need not end after textLen characters; none of those may be a NUL.
		int FindName(const char *text, size_t textLen, bool noCreate);
		// Builds the table: empty buckets, then the predefined names at their indices.
		void InitBuckets();
		int AddName(const char *text, unsigned int hash, unsigned int bucket);
		int AddName(const char *text, size_t textLen, unsigned int hash, unsigned int bucket);
		// A new newest block with room for at least length bytes.
		NameTextBlock *AddBlock(size_t length);
		// The entry of hash that match accepts, or -1.
		template<class Match> int Lookup(unsigned int hash, unsigned int bucket, Match match) const;
		// Puts entry index into the wide index, building or doubling it when due.
		void IndexWide(int index);
	};

	static NameManager NameData;
};

// A name field whose default construction changes nothing. Records whose storage is filled
// before their constructor runs (actors are copied from their class's default object first)
// use it so construction does not reset the name to "None".
class FNameNoInit : public FName
{
public:
	FNameNoInit() : FName(NoInit) {}
	FNameNoInit(const FNameNoInit &other) = default;

	FNameNoInit &operator=(const FNameNoInit &other) { Index = other.GetIndex(); return *this; }
	FNameNoInit &operator=(const FName &other) { Index = other.GetIndex(); return *this; }
	FNameNoInit &operator=(ENamedName index) { Index = index; return *this; }
	FNameNoInit &operator=(const char *text) { FName::operator=(text); return *this; }
};

#endif

// Block allocators for many small objects that die together. Nothing is freed one by one: FreeAll
// releases everything at once and keeps the blocks for reuse. Pointers handed out are 8-byte
// aligned and valid until the next FreeAll (or the arena's destruction).

#ifndef MEMARENA_H
#define MEMARENA_H

#include <cstddef>
#include <cstdint>
#include "qstring.h"

class FMemArena
{
public:
	FMemArena();
	~FMemArena();

	FMemArena(const FMemArena &) = delete;
	FMemArena &operator=(const FMemArena &) = delete;

	void *Alloc(size_t size);
	void FreeAll();
	void FreeAllBlocks();

protected:
	struct Block
	{
		Block *Next;
		uint8_t *End;
		uint8_t *Cursor;

		// The allocation area starts at the first 8-byte boundary after the header.
		uint8_t *Start();
		void Reset()
		{
			Cursor = Start();
		}
		void *Alloc(size_t size);
	};

	Block *AddBlock(size_t size);
	void FreeBlockChain(Block *&top);

	Block *UsedBlocks;
	Block *SpareBlocks;

public:
	enum
	{
		BLOCK_SIZE = 10 * 1024,				// a standard block, header included
		EXTRA_SIZE = BLOCK_SIZE / 2,		// room for small requests after a large one
	};
};

// Interns strings: every request for an equal text (bytewise, case-sensitive) gets the same FString.
class FSharedStringArena : public FMemArena
{
public:
	FSharedStringArena();
	~FSharedStringArena();

	FString *Alloc(const FString &source);
	FString *Alloc(const char *source);
	FString *Alloc(const char *source, size_t strlen);
	void FreeAll();
	// Releases the strings first: the base version would leave the chains pointing into freed
	// blocks and every interned string's characters referenced.
	void FreeAllBlocks();

protected:
	struct Node
	{
		Node *Next;
		FString Text;
		unsigned int Hash;
	};
	Node *Chains[256];

	Node *FindString(const char *str, size_t strlen, unsigned int &hash);

private:
	void *Alloc(size_t size)
	{
		return FMemArena::Alloc(size);
	}
};

#endif

// Block allocators: allocation bumps a cursor inside a large block; FreeAll moves every block to a
// spare chain, and only FreeAllBlocks (or destruction) gives memory back to the heap.

#include <new>
#include <string.h>

#include "memarena.h"
#include "m_alloc.h"
#include "c_dispatch.h"
#include "errorexits.h"

static inline uint8_t *RoundPointer(uint8_t *ptr)
{
	return reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(ptr) + 7) & ~uintptr_t(7));
}

uint8_t *FMemArena::Block::Start()
{
	// Heap blocks are aligned for any object, so the allocation area starts right after the header.
	static_assert(sizeof(Block) % 8 == 0, "the block header must keep the allocation area aligned");
	return RoundPointer(reinterpret_cast<uint8_t *>(this + 1));
}

// Serves the request from this block when it fits; equality fits.
void *FMemArena::Block::Alloc(size_t size)
{
	if (size > size_t(End - Cursor))
	{
		return nullptr;
	}
	void *res = Cursor;
	Cursor = RoundPointer(Cursor + size);
	// The rounding may step past the end of a block that is not a multiple of 8 long.
	if (Cursor > End) Cursor = End;
	return res;
}

FMemArena::FMemArena()
	: UsedBlocks(nullptr), SpareBlocks(nullptr)
{
}

FMemArena::~FMemArena()
{
	FreeAllBlocks();
}

void *FMemArena::Alloc(size_t size)
{
	for (Block *block = UsedBlocks; block != nullptr; block = block->Next)
	{
		void *res = block->Alloc(size);
		if (res != nullptr)
		{
			return res;
		}
	}
	return AddBlock(size)->Alloc(size);
}

void FMemArena::FreeAll()
{
	for (Block *next, *block = UsedBlocks; block != nullptr; block = next)
	{
		next = block->Next;
		block->Reset();
		block->Next = SpareBlocks;
		SpareBlocks = block;
	}
	UsedBlocks = nullptr;
}

void FMemArena::FreeAllBlocks()
{
	FreeBlockChain(UsedBlocks);
	FreeBlockChain(SpareBlocks);
}

void FMemArena::FreeBlockChain(Block *&top)
{
	for (Block *next, *block = top; block != nullptr; block = next)
	{
		next = block->Next;
		M_Free(block);
	}
	top = nullptr;
}

// The block must hold the request after its header and the header's rounding. A spare block that
// is big enough is reused before the heap is asked.
FMemArena::Block *FMemArena::AddBlock(size_t size)
{
	if (size > SIZE_MAX - sizeof(Block) - EXTRA_SIZE)
	{
		I_FatalError("Memory arena: a request of %zu bytes cannot be met", size);
	}
	size_t needed = size + sizeof(Block);
	Block *mem = nullptr;

	for (Block **prev = &SpareBlocks; *prev != nullptr; prev = &(*prev)->Next)
	{
		Block *spare = *prev;
		if (size_t(spare->End - reinterpret_cast<uint8_t *>(spare)) >= needed)
		{
			*prev = spare->Next;
			mem = spare;
			break;
		}
	}
	if (mem == nullptr)
	{
		size_t blocksize = needed < BLOCK_SIZE ? size_t(BLOCK_SIZE) : needed + EXTRA_SIZE;
		mem = static_cast<Block *>(M_Malloc(blocksize));
		mem->End = reinterpret_cast<uint8_t *>(mem) + blocksize;
	}
	mem->Reset();
	mem->Next = UsedBlocks;
	UsedBlocks = mem;
	return mem;
}

FSharedStringArena::FSharedStringArena()
{
	memset(Chains, 0, sizeof(Chains));
}

FSharedStringArena::~FSharedStringArena()
{
	FreeAll();
	// The base destructor returns the blocks to the heap.
}

FString *FSharedStringArena::Alloc(const FString &source)
{
	unsigned int hash;
	Node *strnode = FindString(source.GetChars(), source.Len(), hash);
	if (strnode == nullptr)
	{
		strnode = static_cast<Node *>(FMemArena::Alloc(sizeof(Node)));
		::new(&strnode->Text) FString(source);
		strnode->Hash = hash;
		strnode->Next = Chains[hash & 255];
		Chains[hash & 255] = strnode;
	}
	return &strnode->Text;
}

FString *FSharedStringArena::Alloc(const char *source)
{
	return Alloc(source, strlen(source));
}

FString *FSharedStringArena::Alloc(const char *source, size_t strlen)
{
	unsigned int hash;
	Node *strnode = FindString(source, strlen, hash);
	if (strnode == nullptr)
	{
		strnode = static_cast<Node *>(FMemArena::Alloc(sizeof(Node)));
		::new(&strnode->Text) FString(source, strlen);
		strnode->Hash = hash;
		strnode->Next = Chains[hash & 255];
		Chains[hash & 255] = strnode;
	}
	return &strnode->Text;
}

FSharedStringArena::Node *FSharedStringArena::FindString(const char *str, size_t strlen, unsigned int &hash)
{
	hash = SuperFastHash(str, strlen);

	for (Node *node = Chains[hash & 255]; node != nullptr; node = node->Next)
	{
		if (node->Hash == hash && node->Text.Len() == strlen && memcmp(node->Text.GetChars(), str, strlen) == 0)
		{
			return node;
		}
	}
	return nullptr;
}

// Nodes lie back to back in the blocks, each at the rounded size of a node, so every block can be
// walked from its start to its cursor to release the strings.
void FSharedStringArena::FreeAll()
{
	const size_t step = (sizeof(Node) + 7) & ~size_t(7);
	for (Block *next, *block = UsedBlocks; block != nullptr; block = next)
	{
		next = block->Next;
		for (uint8_t *p = block->Start(); p + sizeof(Node) <= block->Cursor; p += step)
		{
			reinterpret_cast<Node *>(p)->~Node();
		}
		block->Reset();
		block->Next = SpareBlocks;
		SpareBlocks = block;
	}
	UsedBlocks = nullptr;
	memset(Chains, 0, sizeof(Chains));
}

void FSharedStringArena::FreeAllBlocks()
{
	FreeAll();
	FMemArena::FreeAllBlocks();
}

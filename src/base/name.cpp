// The global name table: texts in 4096-byte blocks, entries in one growing array, and 1024 hash
// buckets whose chains run from the newest entry to the oldest.

#include <string.h>
#include <strings.h>

#include "name.h"
#include "qstring.h"
#include "c_dispatch.h"
#include "m_alloc.h"

// The texts of the predefined names, in index order. Only the build step reads them.
static const char *const PredefinedNames[] =
{
#define xx(n) #n,
#define xy(n, s) s,
#include "namedef.h"
#undef xx
#undef xy
};

static_assert(sizeof(PredefinedNames) / sizeof(PredefinedNames[0]) == NUM_PREDEFINED_NAMES,
	"the predefined name list and its texts must agree");

// Zero until the first lookup by text builds it; no constructor runs, so static initialisers of
// other modules may make names in any order.
FName::NameManager FName::NameData;
bool FName::NameManager::Inited;

FName::FName(const FString &text)
{
	Index = NameData.FindName(text.GetChars(), text.Len(), false);
}

FName::FName(const FString &text, bool noCreate)
{
	Index = NameData.FindName(text.GetChars(), text.Len(), noCreate);
}

FName &FName::operator=(const FString &text)
{
	Index = NameData.FindName(text.GetChars(), text.Len(), false);
	return *this;
}

FString &FString::operator+=(const FName &name)
{
	return *this += name.GetChars();
}

void FName::NameManager::InitBuckets()
{
	// First, so that the lookups below do not start another build.
	Inited = true;
	for (int &head : BucketHeads)
	{
		head = -1;
	}
	// No two predefined texts are equal without regard to case, so each takes the next index.
	for (const char *text : PredefinedNames)
	{
		FindName(text, false);
	}
}

int FName::NameManager::FindName(const char *text, bool noCreate)
{
	if (!Inited)
	{
		InitBuckets();
	}
	if (text == nullptr)
	{
		return 0;
	}

	unsigned int hash = MakeKey(text);
	unsigned int bucket = hash % HASH_SIZE;

	int found = Lookup(hash, bucket, [text](const char *chars) { return strcasecmp(chars, text) == 0; });
	if (found >= 0)
	{
		return found;
	}
	if (noCreate)
	{
		return 0;
	}
	return AddName(text, hash, bucket);
}

int FName::NameManager::FindName(const char *text, size_t textLen, bool noCreate)
{
	if (!Inited)
	{
		InitBuckets();
	}
	if (text == nullptr)
	{
		return 0;
	}

	unsigned int hash = MakeKey(text, textLen);
	unsigned int bucket = hash % HASH_SIZE;

	int found = Lookup(hash, bucket, [text, textLen](const char *chars) {
		return strncasecmp(chars, text, textLen) == 0 && chars[textLen] == '\0';
	});
	if (found >= 0)
	{
		return found;
	}
	if (noCreate)
	{
		return 0;
	}
	return AddName(text, textLen, hash, bucket);
}

// Where a hash starts its walk in the wide index: MakeKey's low bits also pick the bucket, so
// they are mixed with the others first.
static inline unsigned int WideStart(unsigned int hash, unsigned int mask)
{
	unsigned int mixed = hash * 2654435761u;
	return (mixed ^ (mixed >> 15)) & mask;
}

template<class Match>
int FName::NameManager::Lookup(unsigned int hash, unsigned int bucket, Match match) const
{
	if (WideMask != 0)
	{
		for (unsigned int slot = WideStart(hash, WideMask);; slot = (slot + 1) & WideMask)
		{
			int scanner = WideSlots[slot];
			if (scanner < 0)
			{
				return -1;
			}
			if (Entries[scanner].KeyHash == hash && match(Entries[scanner].Chars))
			{
				return scanner;
			}
		}
	}
	for (int scanner = BucketHeads[bucket]; scanner >= 0; scanner = Entries[scanner].ChainNext)
	{
		if (Entries[scanner].KeyHash == hash && match(Entries[scanner].Chars))
		{
			return scanner;
		}
	}
	return -1;
}

static void PlaceWide(int *slots, unsigned int mask, unsigned int hash, int index)
{
	unsigned int slot = WideStart(hash, mask);
	while (slots[slot] >= 0)
	{
		slot = (slot + 1) & mask;
	}
	slots[slot] = index;
}

void FName::NameManager::IndexWide(int index)
{
	if (WideMask == 0 && EntryCount < WIDE_FROM)
	{
		return;
	}
	if (WideMask != 0 && unsigned(EntryCount) * 2 <= WideMask + 1)
	{
		PlaceWide(WideSlots, WideMask, Entries[index].KeyHash, index);
		return;
	}
	// Built or doubled: at most half full afterwards, so walks stay short.
	unsigned int size = WideMask == 0 ? 4u * WIDE_FROM : (WideMask + 1) * 2;
	if (WideSlots != nullptr)
	{
		M_Free(WideSlots);
	}
	WideSlots = static_cast<int *>(M_Malloc(size * sizeof(int)));
	WideMask = size - 1;
	for (unsigned int i = 0; i < size; ++i)
	{
		WideSlots[i] = -1;
	}
	for (int i = 0; i < EntryCount; ++i)
	{
		PlaceWide(WideSlots, WideMask, Entries[i].KeyHash, i);
	}
}

int FName::NameManager::AddName(const char *text, unsigned int hash, unsigned int bucket)
{
	return AddName(text, strlen(text), hash, bucket);
}

int FName::NameManager::AddName(const char *text, size_t textLen, unsigned int hash, unsigned int bucket)
{
	size_t len = textLen + 1;
	NameTextBlock *block = BlockChain;

	// Only the newest block takes texts; a block made for one long text is always full.
	if (block == nullptr || block->Fill + len >= BLOCK_SIZE)
	{
		block = AddBlock(len);
	}
	char *textstore = reinterpret_cast<char *>(block) + block->Fill;
	memcpy(textstore, text, textLen);
	textstore[textLen] = '\0';
	block->Fill += len;

	if (EntryCount >= EntryCapacity)
	{
		// The first step holds the predefined names with room to spare.
		EntryCapacity += EntryCapacity == 0 ? 769 : 256;
		Entries = static_cast<NameSlot *>(M_Realloc(Entries, size_t(EntryCapacity) * sizeof(NameSlot)));
	}
	NameSlot &slot = Entries[EntryCount];
	slot.Chars = textstore;
	slot.KeyHash = hash;
	slot.ChainNext = BucketHeads[bucket];
	BucketHeads[bucket] = EntryCount;
	EntryCount++;
	IndexWide(EntryCount - 1);
	return EntryCount - 1;
}

FName::NameTextBlock *FName::NameManager::AddBlock(size_t length)
{
	size_t size = length + sizeof(NameTextBlock);
	if (size < BLOCK_SIZE)
	{
		size = BLOCK_SIZE;
	}
	NameTextBlock *block = static_cast<NameTextBlock *>(M_Malloc(size));
	block->Fill = sizeof(NameTextBlock);
	block->Link = BlockChain;
	BlockChain = block;
	return block;
}

void FName::NameManager::Teardown()
{
	for (NameTextBlock *block = BlockChain, *next; block != nullptr; block = next)
	{
		next = block->Link;
		M_Free(block);
	}
	BlockChain = nullptr;
	if (Entries != nullptr)
	{
		M_Free(Entries);
		Entries = nullptr;
	}
	EntryCapacity = 0;
	EntryCount = 0;
	if (WideSlots != nullptr)
	{
		M_Free(WideSlots);
		WideSlots = nullptr;
	}
	WideMask = 0;
	for (int &head : BucketHeads)
	{
		head = -1;
	}
}

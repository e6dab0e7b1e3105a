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

	for (int scanner = BucketHeads[bucket]; scanner >= 0; scanner = Entries[scanner].ChainNext)
	{
		if (Entries[scanner].KeyHash == hash && strcasecmp(Entries[scanner].Chars, text) == 0)
		{
			return scanner;
		}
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

	for (int scanner = BucketHeads[bucket]; scanner >= 0; scanner = Entries[scanner].ChainNext)
	{
		const char *chars = Entries[scanner].Chars;
		if (Entries[scanner].KeyHash == hash && strncasecmp(chars, text, textLen) == 0 && chars[textLen] == '\0')
		{
			return scanner;
		}
	}
	if (noCreate)
	{
		return 0;
	}
	return AddName(text, textLen, hash, bucket);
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
	return EntryCount++;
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
	for (int &head : BucketHeads)
	{
		head = -1;
	}
}

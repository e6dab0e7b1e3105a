// The global string pool of the level scripts and the variables that outlive a level.
#include "p_acs.h"

#include <string.h>

#include "c_dispatch.h"
#include "dobject.h"
#include "printing.h"
#include "qstring.h"
#include "tarray.h"
#include "tmap.h"

// Keeps one copy of each text built at run time and hands scripts a number for it, which they
// store like any other int. Entries sit in hash chains linked through Next, and the same field
// marks a free slot. Memory comes back by mark and purge: the places that can hold a string number
// are marked first, then PurgeStrings frees the entries with neither mark nor lock. As a number
// cannot be told from a plain int, an int that looks like one keeps its string too.
ACSStringPool GlobalACSStrings;
int32_t ACS_WorldVars[NUM_WORLDVARS];
int32_t ACS_GlobalVars[NUM_GLOBALVARS];
FWorldGlobalArray ACS_WorldArrays[NUM_WORLDVARS];
FWorldGlobalArray ACS_GlobalArrays[NUM_GLOBALVARS];

FACSStack *FACSStack::head;

FACSStack::FACSStack()
{
	Depth = 0;
	PrevStack = nullptr;
	// Each new stack goes to the head of the list, through which the collector finds the values of
	// all stacks in use.
	NextStack = head;
	if (head != nullptr) head->PrevStack = this;
	head = this;
}

FACSStack::~FACSStack()
{
	if (NextStack != nullptr) NextStack->PrevStack = PrevStack;
	if (PrevStack != nullptr) PrevStack->NextStack = NextStack;
	else head = NextStack;
}

// The buckets hold indexes into Pool, so they must be emptied together with it.
void ACSStringPool::Clear()
{
	Pool.Clear();
	for (uint32_t &b : Buckets) b = CHAIN_END;
	LowestFree = 0;
}

bool ACSStringPool::IsPoolString(int strnum) const
{
	// A free slot passes this test as well; only the range and the library bits are checked.
	return (strnum & LIBRARYID_MASK) == uint32_t(STRPOOL_LIBRARYID_OR) &&
		uint32_t(strnum & ~LIBRARYID_MASK) < Pool.Size();
}

int ACSStringPool::AddString(const char *str)
{
	if (str == nullptr) str = "";
	size_t len = strlen(str);
	uint32_t hash = SuperFastHash(str, len);
	unsigned bucket = hash % NUM_BUCKETS;
	for (uint32_t i = Buckets[bucket]; i != CHAIN_END; i = Pool[i].Next)
	{
		const PoolEntry &entry = Pool[i];
		if (entry.HashValue == hash && entry.Text.Len() == len && memcmp(entry.Text.GetChars(), str, len) == 0)
		{
			// Equal texts share one number, whoever adds them.
			return int(i | STRPOOL_LIBRARYID_OR);
		}
	}
	return InsertString(str, len, hash, bucket);
}

int ACSStringPool::InsertString(const char *str, size_t len, uint32_t hash, unsigned bucket, bool collected)
{
	// One collection at most: when everything is still held the pool just grows.
	if (!collected && LowestFree >= 100 && LowestFree == Pool.Max())
	{
		// The text may live in the pool itself: keep a copy across the collection.
		FString copy(str, len);
		// LowestFree equal to Pool.Max() means that no slot is free and the array would have to be
		// enlarged. The collection rebuilds the chains, so the insertion starts over and reads the
		// bucket anew.
		P_CollectACSGlobalStrings();
		return InsertString(copy.GetChars(), len, hash, bucket, true);
	}
	if (LowestFree >= MAX_ENTRIES)
	{
		return -1;
	}
	uint32_t index = LowestFree;
	// LowestFree is the lowest free slot, or the pool's size if there is none. With slots 1 and 3
	// of five free, the text goes into 1 and the scan stops at 3; after that one is used it runs
	// on to 5.
	if (index == Pool.Size())
	{
		Pool.Reserve(1);
		LowestFree++;
	}
	else
	{
		for (LowestFree++; LowestFree < Pool.Size() && Pool[LowestFree].Next != FREE_ENTRY; LowestFree++)
		{
		}
	}
	PoolEntry &entry = Pool[index];
	entry.Text = FString(str, len);
	entry.HashValue = hash;
	// Marks or locks that landed on the slot while it was free must not pass to the new text.
	entry.LockCount = 0;
	entry.Next = Buckets[bucket];
	Buckets[bucket] = index;
	return int(index | STRPOOL_LIBRARYID_OR);
}

const char *ACSStringPool::GetString(int strnum) const
{
	uint32_t index = uint32_t(strnum) & ~LIBRARYID_MASK;
	if ((uint32_t(strnum) & LIBRARYID_MASK) != uint32_t(STRPOOL_LIBRARYID_OR) || index >= Pool.Size() ||
		Pool[index].Next == FREE_ENTRY)
	{
		return nullptr;
	}
	return Pool[index].Text.GetChars();
}

void ACSStringPool::LockString(int strnum)
{
	if (IsPoolString(strnum)) Pool[strnum & ~LIBRARYID_MASK].LockCount++;
}

void ACSStringPool::UnlockString(int strnum)
{
	if (IsPoolString(strnum))
	{
		uint32_t &count = Pool[strnum & ~LIBRARYID_MASK].LockCount;
		// The top bit is the collector's mark and the lower 31 bits are the count. Without the
		// mask, unlocking a marked entry with no locks would turn 0x80000000 into 0x7FFFFFFF.
		if ((count & 0x7FFFFFFF) > 0) count--;
	}
}

void ACSStringPool::MarkString(int strnum)
{
	if (IsPoolString(strnum)) Pool[strnum & ~LIBRARYID_MASK].LockCount |= 0x80000000u;
}

void ACSStringPool::MarkStringArray(const int32_t *values, size_t count)
{
	for (size_t i = 0; i < count; i++) MarkString(values[i]);
}

void ACSStringPool::LockStringArray(const int32_t *values, size_t count)
{
	for (size_t i = 0; i < count; i++) LockString(values[i]);
}

void ACSStringPool::UnlockStringArray(const int32_t *values, size_t count)
{
	for (size_t i = 0; i < count; i++) UnlockString(values[i]);
}

void ACSStringPool::MarkStringMap(const FWorldGlobalArray &map)
{
	FWorldGlobalArray::ConstIterator it(map);
	FWorldGlobalArray::ConstPair *pair;
	while (it.NextPair(pair)) MarkString(pair->Value);
}

void ACSStringPool::UnlockAll()
{
	for (PoolEntry &entry : Pool) entry.LockCount = 0;
}

void ACSStringPool::PurgeStrings()
{
	// The chains are rebuilt from nothing with the survivors, which saves unlinking each freed
	// entry.
	for (uint32_t &b : Buckets) b = CHAIN_END;
	for (uint32_t i = 0; i < Pool.Size(); i++)
	{
		PoolEntry &entry = Pool[i];
		if (entry.Next == FREE_ENTRY)
		{
			continue;
		}
		if (entry.LockCount != 0)
		{
			// The mark lasts for one purge only: 0x80000002 becomes 2 and stays held, 0x80000000
			// becomes 0 and needs a new mark next time.
			entry.LockCount &= 0x7FFFFFFF;
			unsigned bucket = entry.HashValue % NUM_BUCKETS;
			entry.Next = Buckets[bucket];
			Buckets[bucket] = i;
		}
		else
		{
			entry.Next = FREE_ENTRY;
			entry.Text = "";
			if (i < LowestFree) LowestFree = i;
		}
	}
}

void ACSStringPool::Dump() const
{
	for (uint32_t i = 0; i < Pool.Size(); i++)
	{
		if (Pool[i].Next != FREE_ENTRY)
		{
			Printf("%4u. (%2d) \"%s\"\n", i, int(Pool[i].LockCount), Pool[i].Text.GetChars());
		}
	}
	Printf("First free %u\n", LowestFree);
}

// A module's own map variables and arrays; imported ones are left to the library that owns them.
template<class Apply> static void ForOwnValues(const int32_t *mapvars, const TArray<ArrayBlock> &arrays,
	uint32_t owncount, Apply apply)
{
	apply(mapvars, NUM_MAPVARS);
	for (uint32_t i = 0; i < owncount && i < arrays.Size(); ++i)
	{
		// An empty array has no element 0 whose address could be taken.
		if (arrays[i].BlockElements.Size() > 0)
		{
			apply(&arrays[i].BlockElements[0], arrays[i].BlockElements.Size());
		}
	}
}

void FBehavior::MarkMapVarStrings() const
{
	ForOwnValues(MapVarValues, OwnArrays, OwnArrayCount,
		[](const int32_t *v, size_t n) { GlobalACSStrings.MarkStringArray(v, n); });
}

void FBehavior::LockMapVarStrings() const
{
	ForOwnValues(MapVarValues, OwnArrays, OwnArrayCount,
		[](const int32_t *v, size_t n) { GlobalACSStrings.LockStringArray(v, n); });
}

void FBehavior::UnlockMapVarStrings() const
{
	ForOwnValues(MapVarValues, OwnArrays, OwnArrayCount,
		[](const int32_t *v, size_t n) { GlobalACSStrings.UnlockStringArray(v, n); });
}

void DLevelScript::MarkLocalVarStrings() const
{
	GlobalACSStrings.MarkStringArray(GetLocals(), Locals.Size());
}

void DLevelScript::LockLocalVarStrings() const
{
	GlobalACSStrings.LockStringArray(GetLocals(), Locals.Size());
}

void DLevelScript::UnlockLocalVarStrings() const
{
	GlobalACSStrings.UnlockStringArray(GetLocals(), Locals.Size());
}

// Every module's own values, then the locals of every running script.
template<class ModuleOp, class ScriptOp> static void WalkLevelVars(ModuleOp moduleop, ScriptOp scriptop)
{
	for (int i = 0; FBehavior *module = FBehavior::StaticGetModule(i); i++)
	{
		moduleop(module);
	}
	if (DACSThinker::ActiveThinker != nullptr)
	{
		for (DLevelScript *s = DACSThinker::ActiveThinker->HeadScript; s != nullptr; s = s->NextScript)
		{
			scriptop(s);
		}
	}
}

void FBehavior::StaticMarkLevelVarStrings()
{
	WalkLevelVars([](FBehavior *m) { m->MarkMapVarStrings(); }, [](DLevelScript *s) { s->MarkLocalVarStrings(); });
}

void FBehavior::StaticLockLevelVarStrings()
{
	WalkLevelVars([](FBehavior *m) { m->LockMapVarStrings(); }, [](DLevelScript *s) { s->LockLocalVarStrings(); });
}

void FBehavior::StaticUnlockLevelVarStrings()
{
	WalkLevelVars([](FBehavior *m) { m->UnlockMapVarStrings(); }, [](DLevelScript *s) { s->UnlockLocalVarStrings(); });
}

void P_MarkWorldVarStrings()
{
	GlobalACSStrings.MarkStringArray(ACS_WorldVars, NUM_WORLDVARS);
	for (const FWorldGlobalArray &a : ACS_WorldArrays) GlobalACSStrings.MarkStringMap(a);
}

void P_MarkGlobalVarStrings()
{
	GlobalACSStrings.MarkStringArray(ACS_GlobalVars, NUM_GLOBALVARS);
	for (const FWorldGlobalArray &a : ACS_GlobalArrays) GlobalACSStrings.MarkStringMap(a);
}

void P_CollectACSGlobalStrings()
{
	// Everything that can hold a string number has to be marked before the purge. A new kind of
	// storage that is not added here would lose its strings while still in use.
	for (FACSStack *stack = FACSStack::head; stack != nullptr; stack = stack->NextStack)
	{
		GlobalACSStrings.MarkStringArray(stack->Values, stack->Depth);
	}
	FBehavior::StaticMarkLevelVarStrings();
	P_MarkWorldVarStrings();
	P_MarkGlobalVarStrings();
	GlobalACSStrings.PurgeStrings();
}

void P_ClearACSVars(bool alsoglobal)
{
	memset(ACS_WorldVars, 0, sizeof(ACS_WorldVars));
	for (FWorldGlobalArray &a : ACS_WorldArrays) a.Clear();
	if (alsoglobal)
	{
		memset(ACS_GlobalVars, 0, sizeof(ACS_GlobalVars));
		for (FWorldGlobalArray &a : ACS_GlobalArrays) a.Clear();
		GlobalACSStrings.Clear();
	}
	else
	{
		// The world variables are empty by now and only the global ones are marked. Strings known
		// just to map variables or running scripts go unless they are locked.
		P_MarkGlobalVarStrings();
		GlobalACSStrings.PurgeStrings();
	}
}

CCMD(acsgc)
{
	P_CollectACSGlobalStrings();
}

CCMD(globstr)
{
	GlobalACSStrings.Dump();
}

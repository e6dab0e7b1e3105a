// States and their labels: the state record's operations, the label trees and their lookup, and
// the archive form of a state pointer.

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "actor.h"
#include "dobject.h"
#include "farchive.h"
#include "info.h"
#include "m_random.h"
#include "thingdef.h"
#include "basictypes.h"
#include "dobjtype.h"
#include "m_alloc.h"
#include "name.h"
#include "qstring.h"
#include "tarray.h"

// Operates on the state blocks that actor classes own and on the label trees that name entry
// points into them. A state belongs to the class whose block holds it; StaticFindStateOwner finds
// that class, both for stepping by an offset and for archiving a pointer as class and index. A
// dotted label is split by MakeStateNameList and followed by FindState one tree level per name.
// The split names live in one shared list, which the next split overwrites.
FRandom FState::pr_statetics("StateTics");

//==========================================================================
//
// The state record
//
//==========================================================================

int FState::GetTics() const
{
	if (TicSpread == 0)
	{
		return Tics;
	}
	// The spread is inclusive: Tics 5 with TicSpread 3 gives 5 to 8. A state without spread
	// returns earlier and leaves the random stream where it was.
	return Tics + int(pr_statetics.GenRand32() % (unsigned(TicSpread) + 1));
}

void FState::SetAction(PSymbolActionFunction *func, bool setDefaultParams)
{
	if (func != nullptr)
	{
		Action = func->Function;
		if (setDefaultParams)
		{
			// Stored one higher than the slot so that 0 can mean no parameters. CallAction takes
			// the one off again: slot 12 is kept as 13 and passed as 12, while 0 is passed as -1.
			ParamIndex = func->FirstDefaultSlot + 1;
		}
	}
	else
	{
		Action = nullptr;
		if (setDefaultParams)
		{
			ParamIndex = 0;
		}
	}
}

bool FState::CallAction(AActor *self, AActor *stateowner, StateCallData *statecall)
{
	if (Action == nullptr)
	{
		return false;
	}
	Action(self, stateowner, this, ParamIndex - 1, statecall);
	return true;
}

const PClass *FState::StaticFindStateOwner(const FState *state)
{
	for (unsigned i = 0; i < PClass::m_RuntimeActors.Size(); ++i)
	{
		FActorInfo *info = PClass::m_RuntimeActors[i]->ActorInfo;
		if (info != nullptr && info->OwnsState(state))
		{
			return info->Class;
		}
	}
	return nullptr;
}

const PClass *FState::StaticFindStateOwner(const FState *state, const FActorInfo *info)
{
	// Inherited states stay in the ancestor's block, so the search climbs from the given class to
	// its parents. It gives null for a state of an unrelated class, where the overload above would
	// scan every actor class.
	while (info != nullptr)
	{
		if (info->OwnsState(state))
		{
			return info->Class;
		}
		const PClass *parent = info->Class->ParentClass;
		info = parent != nullptr ? parent->ActorInfo : nullptr;
	}
	return nullptr;
}

FState *CheckedStateOffset(const AActor *owner, FState *base, ptrdiff_t offset)
{
	if (base == nullptr)
	{
		return nullptr;
	}
	const PClass *cls = nullptr;
	if (owner != nullptr)
	{
		// The owner's own ancestry is the short way; the scan of all classes is the fallback for
		// no owner or a borrowed state.
		cls = FState::StaticFindStateOwner(base, owner->GetClass()->ActorInfo);
	}
	if (cls == nullptr)
	{
		cls = FState::StaticFindStateOwner(base);
	}
	if (cls == nullptr || cls->ActorInfo == nullptr)
	{
		return nullptr;
	}
	const FActorInfo *info = cls->ActorInfo;
	// Index arithmetic on the owner's array, so no pointer outside it is ever formed.
	ptrdiff_t index = (base - info->ClassStates) + offset;
	// In a block of 12 states, index 10 plus offset 1 gives the last one, and offset 2 gives null.
	if (index < 0 || index >= ptrdiff_t(info->ClassStateCount))
	{
		return nullptr;
	}
	return info->ClassStates + index;
}

// The null state travels as the pair (AActor, 127), not as AActor's state 127.
FArchive &operator<<(FArchive &arc, FState *&state)
{
	const PClass *info;
	DWORD index;

	if (arc.IsStoring())
	{
		info = state != nullptr ? FState::StaticFindStateOwner(state) : nullptr;
		// A state that no class owns is written as null too.
		if (info == nullptr)
		{
			info = RUNTIME_CLASS(AActor);
			index = 127;
		}
		else
		{
			index = DWORD(state - info->ActorInfo->ClassStates);
		}
		arc << info;
		arc.WriteCount(index);
	}
	else
	{
		arc << info;
		index = arc.ReadCount();
		// Cleared first, so that any pair failing the checks below loads as null.
		state = nullptr;
		if (info == RUNTIME_CLASS(AActor) && index == 127)
		{
			return arc;
		}
		// A damaged or mismatched savegame must not point past the owner's block.
		if (info != nullptr && info->ActorInfo != nullptr && index < DWORD(info->ActorInfo->ClassStateCount))
		{
			state = info->ActorInfo->ClassStates + index;
		}
	}
	return arc;
}

//==========================================================================
//
// Label trees
//
//==========================================================================

FStateLabel *FStateLabels::FindLabel(FName label)
{
	// Binary search by name index, not by spelling, so the labels must be kept in ascending index
	// order. An empty table starts with max at -1 and finds nothing.
	int min = 0, max = NumLabels - 1;
	while (min <= max)
	{
		int mid = (min + max) / 2;
		int diff = label.GetIndex() - Labels[mid].Label.GetIndex();
		if (diff == 0)
		{
			return &Labels[mid];
		}
		if (diff < 0)
		{
			max = mid - 1;
		}
		else
		{
			min = mid + 1;
		}
	}
	return nullptr;
}

void FStateLabels::Destroy()
{
	for (int i = 0; i < NumLabels; ++i)
	{
		if (Labels[i].Children != nullptr)
		{
			// The subtree goes before the table that holds it. This table itself is left to the
			// caller, and the cleared pointer makes a second call harmless.
			Labels[i].Children->Destroy();
			M_Free(Labels[i].Children);
			Labels[i].Children = nullptr;
		}
	}
}

TArray<FName> &MakeStateNameList(const char *fname)
{
	// Shared by all callers: use or copy the result before splitting another name.
	static TArray<FName> namelist(3);
	namelist.Clear();

	FString text = fname;
	char *name = text.LockBuffer();
	char *saveptr = nullptr;
	bool first = true;
	// Empty parts are skipped, and an empty string gives an empty list. The split writes into its
	// buffer, hence the copy of the name.
	for (char *part = strtok_r(name, ".", &saveptr); part != nullptr; part = strtok_r(nullptr, ".", &saveptr))
	{
		if (first)
		{
			first = false;
			// Old single names stand for a subtype of Death, in first place only: "XDeath.Foo"
			// becomes Death, Extreme, Foo.
			static const struct { const char *alias; ENamedName sub; } aliases[] = {
				{ "Ice", NAME_Ice }, { "XDeath", NAME_Extreme }, { "Burn", NAME_Fire },
				{ "Disintegrate", NAME_Disintegrate },
			};
			bool found = false;
			for (const auto &a : aliases)
			{
				if (strcasecmp(part, a.alias) == 0)
				{
					namelist.Push(NAME_Death);
					namelist.Push(a.sub);
					found = true;
					break;
				}
			}
			if (found)
			{
				continue;
			}
		}
		namelist.Push(FName(part));
	}
	text.UnlockBuffer();
	return namelist;
}

FState *FActorInfo::FindState(int numnames, FName *names, bool exact) const
{
	FStateLabels *labels = LabelTable;
	FState *best = nullptr;
	int count = 0;

	while (labels != nullptr && count < numnames)
	{
		FStateLabel *slabel = labels->FindLabel(names[count++]);
		if (slabel == nullptr)
		{
			// Not even the first name matched: nothing. Otherwise the best prefix, unless exact.
			return exact ? nullptr : best;
		}
		// Asked for Death.Fire where Death has no Fire child, the inexact search returns Death's
		// state and the exact one null.
		best = slabel->State;
		labels = slabel->Children;
	}
	// Names may be left over when the tree ends early; an exact search refuses that as well.
	return (count == numnames || !exact) ? best : nullptr;
}

FState *FActorInfo::FindStateByString(const char *name, bool exact)
{
	TArray<FName> &namelist = MakeStateNameList(name);
	return FindState(namelist.Size(), namelist.Size() > 0 ? &namelist[0] : nullptr, exact);
}

// Thinkers: the per-status-number lists, the tic loop, level clean-ups, the thinker-list section of
// savegames and the iterators.

#include <assert.h>

#include "dthinker.h"
#include "engineerrors.h"
#include "farchive.h"
#include "errorexits.h"
#include "stats.h"

// Keeps every live thinker in one of two sets of circular lists, regular and fresh, and drives
// ticking, clean-up, archiving and searching over them. A constructor appends to a fresh list; the
// tic loop moves the thinker to the regular list of the same number just before its first tick.
// The loop's next position is the global NextToThink, which unlinking advances, so thinkers may
// destroy each other while ticking. Loading first clears the lists, then links each thinker it
// reads itself while bSerialOverride keeps the constructor from doing so.
IMPLEMENT_CLASS(DThinker)

DThinker *NextToThink;

// Indexes 0 to 127 are the status numbers and 128 is the side list. FreshThinkers has no slot 128,
// so code that reaches the side list must not use the same index there.
FThinkerList DThinker::Thinkers[MAX_STATNUM + 2];
FThinkerList DThinker::FreshThinkers[MAX_STATNUM + 1];
bool DThinker::bSerialOverride;
bool (*DThinker::IsOwnedPlayerBody)(DThinker *thinker);
cycle_t DThinker::ThinkCycles;

// Out-of-range numbers all land in the last list: 200 gives 127, and so does -1, which is
// 4294967295 once unsigned.
static inline int ClampStatNum(int statnum)
{
	// Negative numbers too, compared unsigned.
	return unsigned(statnum) > MAX_STATNUM ? int(MAX_STATNUM) : statnum;
}

//==========================================================================
//
// Lists
//
//==========================================================================

void FThinkerList::AddTail(DThinker *thinker)
{
	assert(thinker->PrevThinker == nullptr && thinker->NextThinker == nullptr);
	assert(!(thinker->ObjectFlags & OF_EuthanizeMe));

	if (Sentinel == nullptr)
	{
		Sentinel = new DThinker(DThinker::NO_LINK);
		Sentinel->ObjectFlags |= OF_Sentinel;
		// Linked to itself, the sentinel lets the code below treat an empty list like a full one:
		// tail is then the sentinel, and the first thinker gets it as both neighbours.
		Sentinel->NextThinker = Sentinel;
		Sentinel->PrevThinker = Sentinel;
		GC::WriteBarrier(Sentinel);
	}
	DThinker *tail = Sentinel->PrevThinker;
	assert(tail->NextThinker == Sentinel);
	thinker->PrevThinker = tail;
	thinker->NextThinker = Sentinel;
	tail->NextThinker = thinker;
	Sentinel->PrevThinker = thinker;
	// Four links changed, two in the new thinker and one in each neighbour, and each is reported
	// so that a collection in progress does not miss an object reachable only through the new
	// link.
	GC::WriteBarrier(thinker, tail);
	GC::WriteBarrier(thinker, Sentinel);
	GC::WriteBarrier(tail, thinker);
	GC::WriteBarrier(Sentinel, thinker);
}

// Never hands out the sentinel: a list without thinkers gives null. A caller that walks on through
// NextThinker does reach the sentinel and has to stop there.
DThinker *FThinkerList::GetHead() const
{
	if (Sentinel == nullptr || Sentinel->NextThinker == Sentinel)
	{
		return nullptr;
	}
	return Sentinel->NextThinker;
}

DThinker *FThinkerList::GetTail() const
{
	if (Sentinel == nullptr || Sentinel->PrevThinker == Sentinel)
	{
		return nullptr;
	}
	return Sentinel->PrevThinker;
}

bool FThinkerList::IsEmpty() const
{
	return Sentinel == nullptr || Sentinel->NextThinker == nullptr;
}

//==========================================================================
//
// Construction, destruction and linking
//
//==========================================================================

DThinker::DThinker(int statnum)
{
	NextThinker = nullptr;
	PrevThinker = nullptr;
	if (bSerialOverride)
	{
		// The archive that is reading us links us.
		return;
	}
	ObjectFlags |= OF_JustSpawned;
	// Even a thinker whose number never ticks starts in a fresh list. Below 32 RunThinkers never
	// visits it, so it stays there until something else moves it.
	FreshThinkers[ClampStatNum(statnum)].AddTail(this);
}

DThinker::DThinker(no_link_type)
{
	NextThinker = nullptr;
	PrevThinker = nullptr;
}

// Deleting a thinker that is still linked would leave its neighbours pointing at freed memory;
// Destroy has to have run first.
DThinker::~DThinker()
{
	assert(NextThinker == nullptr && PrevThinker == nullptr);
}

void DThinker::Destroy()
{
	assert((NextThinker != nullptr && PrevThinker != nullptr) || (NextThinker == nullptr && PrevThinker == nullptr));
	if (NextThinker != nullptr)
	{
		Remove();
	}
	Super::Destroy();
}

void DThinker::Remove()
{
	if (this == NextToThink)
	{
		// Keep a running tic loop on track.
		NextToThink = NextThinker;
	}
	DThinker *prev = PrevThinker;
	DThinker *next = NextThinker;
	assert(prev != nullptr && next != nullptr);
	// Only a sentinel may be its own neighbour, which happens when DestroyThinkersInList destroys
	// the sentinel of an emptied list.
	assert((ObjectFlags & OF_Sentinel) || (prev != this && next != this));
	assert(prev->NextThinker == this);
	assert(next->PrevThinker == this);
	prev->NextThinker = next;
	next->PrevThinker = prev;
	GC::WriteBarrier(prev, next);
	GC::WriteBarrier(next, prev);
	// Null links are how the rest of the code tells that a thinker is in no list, and AddTail
	// asserts them.
	NextThinker = nullptr;
	PrevThinker = nullptr;
}

size_t DThinker::PropagateMark()
{
	// Marking a sentinel reaches, link by link, every thinker of its list.
	GC::Mark(NextThinker);
	GC::Mark(PrevThinker);
	return Super::PropagateMark();
}

void DThinker::Tick()
{
}

void DThinker::PostBeginPlay()
{
}

void DThinker::ChangeStatNum(int statnum)
{
	statnum = ClampStatNum(statnum);
	Remove();
	// A thinker that has not ticked yet only waits in a fresh list where lists tick.
	if ((ObjectFlags & OF_JustSpawned) && statnum >= STAT_FIRST_THINKING)
	{
		FreshThinkers[statnum].AddTail(this);
	}
	else
	{
		// A thinker moved below 32 before its first tick comes here with OF_JustSpawned still set.
		// TickThinkers copes with that flag in a regular list too and calls PostBeginPlay in
		// place.
		Thinkers[statnum].AddTail(this);
	}
}

DThinker *DThinker::FirstThinker(int statnum)
{
	statnum = ClampStatNum(statnum);
	DThinker *node = Thinkers[statnum].GetHead();
	if (node == nullptr)
	{
		node = FreshThinkers[statnum].GetHead();
	}
	return node;
}

//==========================================================================
//
// The tic loop
//
//==========================================================================

void DThinker::RunThinkers()
{
	// RunThinkerList leaves this clock alone, so its time is not part of the figure on the
	// statistics page.
	ThinkCycles.Reset();
	ThinkCycles.Clock();

	for (int i = STAT_FIRST_THINKING; i <= MAX_STATNUM; ++i)
	{
		TickThinkers(&Thinkers[i], nullptr);
	}
	// Thinkers spawned meanwhile tick in this tic too, however late they came.
	int count;
	// One pass is not enough: a thinker of status number 100 may spawn one of number 35, whose
	// fresh list this pass has already gone by. The loop ends only after a pass that found every
	// fresh list empty.
	do
	{
		count = 0;
		for (int i = STAT_FIRST_THINKING; i <= MAX_STATNUM; ++i)
		{
			count += TickThinkers(&FreshThinkers[i], &Thinkers[i]);
		}
	} while (count != 0);

	ThinkCycles.Unclock();
}

void DThinker::RunThinkerList(int statnum)
{
	// Out-of-range numbers are ignored here, not clamped, so -1 or 128 runs nothing.
	if (statnum < 0 || statnum > MAX_STATNUM)
	{
		return;
	}
	TickThinkers(&Thinkers[statnum], nullptr);
	while (TickThinkers(&FreshThinkers[statnum], &Thinkers[statnum]) != 0)
	{
	}
}

// Ticks each thinker of list and returns how many it visited. With dest set, list is a fresh list
// and each thinker moves to dest before it starts; callers repeat such passes until the count is
// 0.
int DThinker::TickThinkers(FThinkerList *list, FThinkerList *dest)
{
	int count = 0;
	DThinker *node = list->GetHead();

	if (node == nullptr)
	{
		return 0;
	}
	while (node != nullptr && node != list->Sentinel)
	{
		++count;
		// Must be read before the node moves or ticks, since afterwards its link may lead into
		// dest or be null. If the node is the last one, this is the sentinel and the pass ends,
		// even if the tick appends more thinkers; the caller's next pass finds those.
		NextToThink = node->NextThinker;
		if (node->ObjectFlags & OF_JustSpawned)
		{
			if (dest != nullptr)
			{
				node->Remove();
				dest->AddTail(node);
			}
			node->PostBeginPlay();
		}
		else if (dest != nullptr)
		{
			I_Error("There is a thinker in the fresh list that has already ticked.\n");
		}

		// PostBeginPlay may have destroyed the thinker, which then must not tick.
		if (!(node->ObjectFlags & OF_EuthanizeMe))
		{
			node->Tick();
			node->ObjectFlags &= ~OF_JustSpawned;
			// May free node if the tick destroyed it; NextToThink is a root.
			GC::CheckGC();
		}
		node = NextToThink;
	}
	return count;
}

//==========================================================================
//
// Clean-ups
//
//==========================================================================

void DThinker::DestroyThinkersInList(FThinkerList &list)
{
	if (list.Sentinel == nullptr)
	{
		return;
	}
	// Starts again from the head each time, because a Destroy may also remove or add other
	// thinkers of this list, and a saved next pointer could go stale.
	for (DThinker *node = list.Sentinel->NextThinker; node != list.Sentinel; node = list.Sentinel->NextThinker)
	{
		assert(node != nullptr);
		node->Destroy();
		if (node->NextThinker != nullptr)
		{
			// A Destroy override that never reached ours: unlink it here rather than loop forever.
			node->Remove();
		}
	}
	// The sentinel is a collected object as well. Clearing the pointer makes the next AddTail
	// create a new one.
	list.Sentinel->Destroy();
	list.Sentinel = nullptr;
}

void DThinker::DestroyMostThinkersInList(FThinkerList &list, int stat)
{
	if (stat != STAT_PLAYER)
	{
		DestroyThinkersInList(list);
	}
	else if (list.Sentinel != nullptr)
	{
		// Player bodies that their players still own travel on; everything else goes.
		DThinker *node;
		// Both branches take the head out of the list, so the loop always advances. The sentinel
		// itself is kept.
		while ((node = list.Sentinel->NextThinker) != list.Sentinel)
		{
			if (IsOwnedPlayerBody != nullptr && IsOwnedPlayerBody(node))
			{
				node->Remove();
				Thinkers[STAT_SIDELIST].AddTail(node);
			}
			else
			{
				node->Destroy();
				if (node->NextThinker != nullptr)
				{
					node->Remove();
				}
			}
		}
	}
}

void DThinker::DestroyAllThinkers()
{
	for (int i = 0; i <= MAX_STATNUM; ++i)
	{
		if (i != STAT_TRAVELLING && i != STAT_WAITINGCOMMAND)
		{
			DestroyThinkersInList(Thinkers[i]);
			DestroyThinkersInList(FreshThinkers[i]);
		}
	}
	// The loop above stops at 127, so the side list at 128 needs its own call. DestroyMostThinkers
	// leaves it alone, as it has just put the kept player bodies there.
	DestroyThinkersInList(Thinkers[STAT_SIDELIST]);
	GC::FullGC();
}

void DThinker::DestroyMostThinkers()
{
	for (int i = 0; i <= MAX_STATNUM; ++i)
	{
		if (i != STAT_TRAVELLING && i != STAT_WAITINGCOMMAND)
		{
			DestroyMostThinkersInList(Thinkers[i], i);
			DestroyMostThinkersInList(FreshThinkers[i], i);
		}
	}
	GC::FullGC();
}

//==========================================================================
//
// Archive
//
//==========================================================================

FArchive &operator<<(FArchive &arc, DThinker *&object)
{
	return arc.SerializeObject(reinterpret_cast<DObject *&>(object), RUNTIME_CLASS(DThinker));
}

// Writes from node up to the sentinel and adds no end marker, so the caller can join the regular
// and fresh lists into one run.
void DThinker::SaveList(FArchive &arc, DThinker *node)
{
	if (node == nullptr)
	{
		return;
	}
	while (!(node->ObjectFlags & OF_Sentinel))
	{
		assert(node->NextThinker != nullptr && !(node->NextThinker->ObjectFlags & OF_EuthanizeMe));
		DThinker *written = node;
		arc << written;
		node = node->NextThinker;
	}
}

// The section is a count, then for each saved status number a byte, its thinkers and a null
// reference. Lists 33 and 100 give: 2, 33, thinkers, null, 100, thinkers, null.
void DThinker::SerializeAll(FArchive &arc, bool hubLoad)
{
	DThinker *thinker;
	BYTE stat;
	int statcount;

	if (arc.IsStoring())
	{
		// Waiting console text outlives level changes: a hub's snapshot that kept it would run it
		// a second time on the return.
		auto saved = [&arc](int i) {
			return (!Thinkers[i].IsEmpty() || !FreshThinkers[i].IsEmpty()) &&
				!(i == STAT_WAITINGCOMMAND && arc.IsHubTravel());
		};
		statcount = 0;
		for (int i = 0; i <= MAX_STATNUM; ++i)
		{
			// The count and the writing loop must use the same test, or the reader would expect a
			// different number of sections than follow.
			statcount += saved(i);
		}
		arc << statcount;
		for (int i = 0; i <= MAX_STATNUM; ++i)
		{
			if (saved(i))
			{
				stat = BYTE(i);
				arc << stat;
				SaveList(arc, Thinkers[i].GetHead());
				SaveList(arc, FreshThinkers[i].GetHead());
				thinker = nullptr;
				arc << thinker;
			}
		}
		return;
	}

	if (hubLoad)
	{
		DestroyMostThinkers();
	}
	else
	{
		// A savegame's waiting commands replace the ones waiting now.
		DestroyThinkersInList(Thinkers[STAT_WAITINGCOMMAND]);
		DestroyThinkersInList(FreshThinkers[STAT_WAITINGCOMMAND]);
		DestroyAllThinkers();
	}
	bSerialOverride = true;
	try
	{
		arc << statcount;
		// Savegames are untrusted: every number is checked before it steers anything.
		if (unsigned(statcount) > MAX_STATNUM + 1)
		{
			I_Error("The thinker lists in this savegame claim %d status numbers; there are only %d\n",
				statcount, MAX_STATNUM + 1);
		}
		for (; statcount > 0; --statcount)
		{
			arc << stat;
			// A byte can hold up to 255, but FreshThinkers ends at 127 and index 128 of Thinkers
			// is the side list.
			if (stat > MAX_STATNUM)
			{
				I_Error("The thinker lists in this savegame name status number %d; the highest is %d\n",
					stat, MAX_STATNUM);
			}
			arc << thinker;
			while (thinker != nullptr)
			{
				// The archive checks a reference back against the kind asked for; a sentinel is still no thinker.
				if (!thinker->IsKindOf(RUNTIME_CLASS(DThinker)) || (thinker->ObjectFlags & OF_Sentinel))
				{
					I_Error("The thinker lists in this savegame hold a '%s', which is not a thinker\n",
						thinker->GetClass()->TypeName.GetChars());
				}
				// A player body that the archive matched to one set aside is in a list already.
				if (thinker->NextThinker != nullptr)
				{
					thinker->Remove();
				}
				if (hubLoad && stat == STAT_WAITINGCOMMAND)
				{
					// A hub snapshot of an older version kept the waiting text, which went on
					// waiting in its own list all along.
					thinker->Destroy();
				}
				else if (!(thinker->ObjectFlags & OF_EuthanizeMe))
				{
					if (thinker->ObjectFlags & OF_JustSpawned)
					{
						FreshThinkers[stat].AddTail(thinker);
					}
					else
					{
						Thinkers[stat].AddTail(thinker);
					}
				}
				arc << thinker;
			}
		}
	}
	catch (CTolmError &)
	{
		// Left set, this would keep every thinker constructed later out of the lists, so it is
		// cleared on the failure path as well, before the partly loaded thinkers are destroyed.
		bSerialOverride = false;
		DestroyAllThinkers();
		throw;
	}
	bSerialOverride = false;
}

//==========================================================================
//
// Collector roots
//
//==========================================================================

void DThinker::MarkRoots()
{
	for (int i = 0; i <= MAX_STATNUM; ++i)
	{
		GC::Mark(Thinkers[i].Sentinel);
		GC::Mark(FreshThinkers[i].Sentinel);
	}
	// Player bodies set aside during a hub load are linked only here, outside the range of the
	// loop.
	GC::Mark(Thinkers[STAT_SIDELIST].Sentinel);
}

//==========================================================================
//
// Iterators
//
//==========================================================================

FThinkerIterator::FThinkerIterator(const PClass *type, int statnum)
{
	// The default argument 128 and negative numbers both select the search of all ticking lists,
	// which starts at 32.
	if (unsigned(statnum) > MAX_STATNUM)
	{
		m_SearchStats = true;
		m_Stat = STAT_FIRST_THINKING;
	}
	else
	{
		m_SearchStats = false;
		m_Stat = BYTE(statnum);
	}
	m_ParentType = type;
	m_CurrThinker = DThinker::Thinkers[m_Stat].GetHead();
	m_SearchingFresh = false;
}

FThinkerIterator::FThinkerIterator(const PClass *type, int statnum, DThinker *prev)
{
	if (unsigned(statnum) > MAX_STATNUM)
	{
		m_SearchStats = true;
		m_Stat = STAT_FIRST_THINKING;
	}
	else
	{
		m_SearchStats = false;
		m_Stat = BYTE(statnum);
	}
	m_ParentType = type;
	if (prev == nullptr || prev->NextThinker == nullptr || (prev->NextThinker->ObjectFlags & OF_Sentinel))
	{
		Reinit();
	}
	else
	{
		m_CurrThinker = prev->NextThinker;
		m_SearchingFresh = false;
	}
}

void FThinkerIterator::Reinit()
{
	m_CurrThinker = DThinker::Thinkers[m_Stat].GetHead();
	m_SearchingFresh = false;
}

// For each status number it walks the regular list, then the fresh one. The position and
// m_SearchingFresh persist between calls, so a call resumes right after the thinker returned last.
DThinker *FThinkerIterator::Next()
{
	if (m_ParentType == nullptr)
	{
		return nullptr;
	}
	do
	{
		do
		{
			if (m_CurrThinker != nullptr)
			{
				while (!(m_CurrThinker->ObjectFlags & OF_Sentinel))
				{
					DThinker *thinker = m_CurrThinker;
					// Steps on before returning, so the caller may destroy the returned thinker
					// without breaking the walk.
					m_CurrThinker = thinker->NextThinker;
					if (thinker->IsKindOf(m_ParentType))
					{
						return thinker;
					}
				}
			}
			// The flag flips after each list: to true after the regular one, which loads the fresh
			// list and repeats, then back to false, which leaves the inner loop.
			if ((m_SearchingFresh = !m_SearchingFresh))
			{
				m_CurrThinker = DThinker::FreshThinkers[m_Stat].GetHead();
			}
		} while (m_SearchingFresh);

		if (m_SearchStats)
		{
			m_Stat++;
			if (m_Stat > MAX_STATNUM)
			{
				// After 127 the number wraps to 32, which ends the outer loop and leaves the
				// iterator at the start for another search.
				m_Stat = STAT_FIRST_THINKING;
			}
		}
		m_CurrThinker = DThinker::Thinkers[m_Stat].GetHead();
		m_SearchingFresh = false;
	} while (m_SearchStats && m_Stat != STAT_FIRST_THINKING);
	return nullptr;
}

//==========================================================================
//
// The "think" statistics page
//
//==========================================================================

class Stat_think : public FStat
{
public:
	Stat_think()
		: FStat("think")
	{
	}
	FString GetStats() override
	{
		FString out;
		// At least four characters with one decimal, padded with zeros: 3.27 ms shows as 03.3.
		out.Format("Think time = %04.1f ms", DThinker::ThinkCycles.TimeMS());
		return out;
	}
};
static Stat_think Istaticstat_think;

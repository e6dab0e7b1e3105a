// The garbage collector.
//
// An incremental tri-colour mark-and-sweep collector. Every object sits in one list (GC::Root).
// A cycle marks the roots gray, then turns gray objects black a few at a time by marking what they
// point at, flips the meaning of white once nothing is gray, and sweeps the list a few objects at a
// time: what still carries the old white was not reached and is freed, everything else turns white
// for the next cycle. Work is charged in bytes and paced by the allocator's byte count.

#include <assert.h>
#include <stdint.h>
#include <stdlib.h>
#include <strings.h>

#include "dobject.h"
#include "dthinker.h"
#include "printing.h"
#include "c_dispatch.h"
#include "m_argv.h"
#include "qstring.h"
#include "stats.h"
#include "templates.h"
#include "m_clampint.h"

// One step's work budget is GCSTEPSIZE / 100 * StepMul units; the debt is paid in GCSTEPSIZE bytes.
enum { GCSTEPSIZE = 1024 };
// A sweep step visits at most this many objects, charging these costs for each survivor and each
// freed object.
enum { GCSWEEPMAX = 40, GCSWEEPCOST = 10, GCFINALIZECOST = 100 };

IMPLEMENT_CLASS(DSectorMarker)

namespace GC
{
	std::atomic<size_t> AllocBytes{0};

	EGCState State = GCS_Pause;
	size_t Threshold;
	size_t Estimate;
	size_t Dept;
	int Pause = 150;
	int StepMul = 400;
	DObject *Root;
	DObject *Gray;
	DObject *SoftRoots;
	DObject **SweepPos;
	int StepCount;
	int CurrentWhite = OF_White0 | OF_Fixed;
	DSectorMarker *SectorMarker;

	static const FLevelArrayMarker *LevelArrays[NUM_LEVEL_ARRAYS];

	// The registered markers of each root position. Built on first use, so a subsystem may register
	// from a static object.
	static TArray<FRootMarker> &RootMarkers(int order)
	{
		static TArray<FRootMarker> lists[NUM_ROOT_ORDERS];
		return lists[order];
	}

	static size_t Load(const std::atomic<size_t> &value)
	{
		return value.load(std::memory_order_relaxed);
	}

	//==========================================================================
	//
	// Marking
	//
	//==========================================================================

	void Mark(DObject *&obj)
	{
		DObject *lobj = obj;
		if (lobj != nullptr)
		{
			if (lobj->ObjectFlags & OF_EuthanizeMe)
			{
				obj = nullptr;
			}
			else if (lobj->IsWhite())
			{
				lobj->White2Gray();
				lobj->GCNext = Gray;
				Gray = lobj;
			}
		}
	}

	void MarkArray(DObject **objs, size_t count)
	{
		for (size_t i = 0; i < count; ++i)
		{
			Mark(objs[i]);
		}
	}

	// Blackens the first gray object and marks what it points at. A destroyed object's pointers are
	// not followed: they lead nowhere the program may still go.
	static size_t PropagateMark()
	{
		DObject *obj = Gray;
		assert(obj->IsGray());
		obj->Gray2Black();
		Gray = obj->GCNext;
		return !(obj->ObjectFlags & OF_EuthanizeMe) ? obj->PropagateMark() : obj->GetClass()->Size;
	}

	static void MarkSectorMarker()
	{
		const FLevelArrayMarker *sectors = LevelArrays[LEVEL_Sectors];
		bool haveSectors = sectors != nullptr && sectors->Count() >= 0;

		if (SectorMarker == nullptr && haveSectors)
		{
			SectorMarker = new DSectorMarker;
		}
		else if (haveSectors)
		{
			SectorMarker->SecNum = 0;
			SectorMarker->PolyNum = 0;
			SectorMarker->SideNum = 0;
		}
		else
		{
			// The sweep frees the old marker.
			SectorMarker = nullptr;
		}
		Mark(SectorMarker);
	}

	static void MarkSoftRoots()
	{
		if (SoftRoots == nullptr)
		{
			return;
		}
		for (DObject *probe = SoftRoots->ObjNext; probe != nullptr; probe = probe->ObjNext)
		{
			if ((probe->ObjectFlags & (OF_SoftRoot | OF_EuthanizeMe)) == OF_SoftRoot)
			{
				DObject *soft = probe;
				Mark(soft);
			}
		}
	}

	void MarkRoot()
	{
		Gray = nullptr;
		for (int order = 0; order < NUM_ROOT_ORDERS; ++order)
		{
			switch (order)
			{
			case ROOT_Args:
				Mark(Args);
				break;
			case ROOT_Thinkers:
				DThinker::MarkRoots();
				break;
			case ROOT_SectorMarker:
				MarkSectorMarker();
				break;
			case ROOT_NextToThink:
				Mark(NextToThink);
				break;
			case ROOT_SoftRoots:
				MarkSoftRoots();
				break;
			default:
				break;
			}
			TArray<FRootMarker> &markers = RootMarkers(order);
			for (unsigned int i = 0; i < markers.Size(); ++i)
			{
				markers[i]();
			}
		}
		State = GCS_Propagate;
		StepCount = 0;
	}

	void AddRootMarker(ERootOrder order, FRootMarker marker)
	{
		TArray<FRootMarker> &markers = RootMarkers(order);
		for (unsigned int i = 0; i < markers.Size(); ++i)
		{
			if (markers[i] == marker)
			{
				return;
			}
		}
		markers.Push(marker);
	}

	void RemoveRootMarker(ERootOrder order, FRootMarker marker)
	{
		TArray<FRootMarker> &markers = RootMarkers(order);
		for (unsigned int i = 0; i < markers.Size(); ++i)
		{
			if (markers[i] == marker)
			{
				markers.Delete(i);
				return;
			}
		}
	}

	void SetLevelArrayMarker(ELevelArray which, const FLevelArrayMarker *marker)
	{
		LevelArrays[which] = marker;
	}

	//==========================================================================
	//
	// Barriers
	//
	//==========================================================================

	void Barrier(DObject *pointing, DObject *pointed)
	{
		assert(pointing == nullptr || (pointing->IsBlack() && !pointing->IsDead()));
		assert(pointed->IsWhite() && !pointed->IsDead());
		assert(State != GCS_Finalize && State != GCS_Pause);

		if (State == GCS_Propagate)
		{
			// Gray the object, so marking still reaches it.
			pointed->White2Gray();
			pointed->GCNext = Gray;
			Gray = pointed;
		}
		else if (pointing != nullptr)
		{
			// While sweeping, whiten the pointing object so the barrier does not fire for it again;
			// the pointed object carries the new white and survives the sweep as it is.
			pointing->MakeWhite();
		}
	}

	//==========================================================================
	//
	// Sweeping and stepping
	//
	//==========================================================================

	// Sweeps at most count objects from link p; returns the link where it stopped.
	static DObject **SweepList(DObject **p, size_t count, size_t *finalizeCount)
	{
		DObject *curr;
		size_t finalized = 0;
		int deadWhite = OtherWhite() & OF_WhiteBits;

		while ((curr = *p) != nullptr && count-- > 0)
		{
			if (!(curr->ObjectFlags & deadWhite) || (curr->ObjectFlags & OF_Fixed))
			{
				curr->MakeWhite();
				p = &curr->ObjNext;
			}
			else
			{
				*p = curr->ObjNext;
				if (!(curr->ObjectFlags & OF_EuthanizeMe))
				{
					// A thinker leaves its list here.
					curr->Destroy();
				}
				curr->ObjectFlags |= OF_Finalizing;
				delete curr;
				finalized++;
			}
		}
		if (finalizeCount != nullptr)
		{
			*finalizeCount = finalized;
		}
		return p;
	}

	// The end of marking: what is still white is unreachable.
	static void Atomic()
	{
		CurrentWhite = OtherWhite();
		SweepPos = &Root;
		State = GCS_Sweep;
		Estimate = Load(AllocBytes);
	}

	static size_t SingleStep()
	{
		switch (State)
		{
		case GCS_Pause:
			MarkRoot();
			return 0;

		case GCS_Propagate:
			if (Gray != nullptr)
			{
				return PropagateMark();
			}
			Atomic();
			return 0;

		case GCS_Sweep:
		{
			size_t old = Load(AllocBytes);
			size_t finalizeCount;
			SweepPos = SweepList(SweepPos, GCSWEEPMAX, &finalizeCount);
			if (*SweepPos == nullptr)
			{
				State = GCS_Finalize;
			}
			// Other threads may have allocated meanwhile; what was freed never exceeds the estimate.
			size_t now = Load(AllocBytes);
			size_t freed = old > now ? old - now : 0;
			Estimate = Estimate > freed ? Estimate - freed : 0;
			return (GCSWEEPMAX - finalizeCount) * GCSWEEPCOST + finalizeCount * GCFINALIZECOST;
		}

		case GCS_Finalize:
			State = GCS_Pause;
			Dept = 0;
			return 0;
		}
		return 0;
	}

	void Step()
	{
		size_t lim = size_t(GCSTEPSIZE / 100) * size_t(StepMul);
		if (StepMul == 0)
		{
			lim = size_t(INT64_MAX);
		}

		size_t alloc = Load(AllocBytes);
		if (alloc > Threshold)
		{
			size_t debt = alloc - Threshold;
			Dept = Dept > SIZE_MAX - debt ? SIZE_MAX : Dept + debt;
		}

		size_t olim;
		do
		{
			olim = lim;
			lim -= SingleStep();
		} while (olim > lim && State != GCS_Pause);

		if (State != GCS_Pause)
		{
			if (Dept < GCSTEPSIZE)
			{
				Threshold = Load(AllocBytes) + GCSTEPSIZE;
			}
			else
			{
				// Behind: step again at the next check.
				Dept -= GCSTEPSIZE;
				Threshold = Load(AllocBytes);
			}
		}
		else
		{
			SetThreshold();
		}
		StepCount++;
	}

	void FullGC()
	{
		if (State <= GCS_Propagate)
		{
			// Abandon the marking: without a flip of white nothing counts as dead in this sweep,
			// which only turns every object white again.
			SweepPos = &Root;
			Gray = nullptr;
			State = GCS_Sweep;
		}
		while (State != GCS_Finalize)
		{
			SingleStep();
		}
		MarkRoot();
		while (State != GCS_Pause)
		{
			SingleStep();
		}
		SetThreshold();
	}

	void StartCollection()
	{
		Threshold = Load(AllocBytes);
	}

	void SetThreshold()
	{
		size_t base = Estimate / 100;
		size_t pause = Pause > 0 ? size_t(Pause) : 0;
		Threshold = pause != 0 && base > SIZE_MAX / pause ? SIZE_MAX : base * pause;
	}

	//==========================================================================
	//
	// Soft roots
	//
	//==========================================================================

	// Takes obj out of the object list; false when it is not there.
	static bool UnlinkObject(DObject *obj, DObject **start)
	{
		for (DObject **probe = start; *probe != nullptr; probe = &(*probe)->ObjNext)
		{
			if (*probe == obj)
			{
				*probe = obj->ObjNext;
				if (SweepPos == &obj->ObjNext)
				{
					SweepPos = probe;
				}
				return true;
			}
		}
		return false;
	}

	void AddSoftRoot(DObject *obj)
	{
		if (SoftRoots == nullptr)
		{
			SoftRoots = new DObject;
			SoftRoots->ObjectFlags |= OF_Fixed;
			// Move it from the head to the end of the list.
			UnlinkObject(SoftRoots, &Root);
			DObject **probe = &Root;
			while (*probe != nullptr)
			{
				probe = &(*probe)->ObjNext;
			}
			SoftRoots->ObjNext = nullptr;
			*probe = SoftRoots;
		}
		if (!UnlinkObject(obj, &Root))
		{
			assert(0 && "soft root not in the object list");
			return;
		}
		obj->ObjNext = SoftRoots->ObjNext;
		SoftRoots->ObjNext = obj;
		obj->ObjectFlags |= OF_SoftRoot;
		if (State == GCS_Sweep)
		{
			// It may have moved to a part of the list the sweep has passed: it must not carry a
			// black mark into the next cycle.
			obj->MakeWhite();
		}
		WriteBarrier(obj);
	}

	void DelSoftRoot(DObject *obj)
	{
		if (!(obj->ObjectFlags & OF_SoftRoot))
		{
			return;
		}
		obj->ObjectFlags &= ~OF_SoftRoot;
		if (SoftRoots != nullptr && UnlinkObject(obj, &SoftRoots->ObjNext))
		{
			obj->ObjNext = Root;
			Root = obj;
			if (State == GCS_Sweep)
			{
				obj->MakeWhite();
			}
		}
	}

	void DelSoftRootHead()
	{
		if (SoftRoots != nullptr)
		{
			SoftRoots->ObjectFlags |= OF_DeleteAllowed;
			delete SoftRoots;
		}
		SoftRoots = nullptr;
	}

	//==========================================================================
	//
	// gc stop|now|full|pause [size]|stepmul [size]
	//
	//==========================================================================

	void GCCommand(int argc, const char *const *argv)
	{
		if (argc < 2)
		{
			Printf("Usage: gc stop|now|full|pause [size]|stepmul [size]\n");
			return;
		}
		if (strcasecmp(argv[1], "stop") == 0)
		{
			Threshold = SIZE_MAX - 2;
		}
		else if (strcasecmp(argv[1], "now") == 0)
		{
			Threshold = Load(AllocBytes);
		}
		else if (strcasecmp(argv[1], "full") == 0)
		{
			FullGC();
		}
		else if (strcasecmp(argv[1], "pause") == 0)
		{
			if (argc == 2)
			{
				Printf("Current GC pause is %d\n", Pause);
			}
			else
			{
				Pause = MAX(1, ClampedDigits(argv[2]));
			}
		}
		else if (strcasecmp(argv[1], "stepmul") == 0)
		{
			if (argc == 2)
			{
				Printf("Current GC stepmul is %d\n", StepMul);
			}
			else
			{
				StepMul = MAX(100, ClampedDigits(argv[2]));
			}
		}
	}

	// Kilobytes rounded up, without overflowing near the top of the range.
	static size_t KB(size_t bytes)
	{
		return bytes / 1024 + (bytes % 1024 != 0);
	}

	FString StatText()
	{
		static const char *const StateStrings[] = { "  Pause  ", "Propagate", "  Sweep  ", "Finalize " };
		FString out;
		out.Format("[%s] Alloc:%6zuK  Thresh:%6zuK  Est:%6zuK  Steps: %d", StateStrings[State],
			KB(Load(AllocBytes)), KB(Threshold), KB(Estimate), StepCount);
		if (State != GCS_Pause)
		{
			out.AppendFormat("  %zuK", KB(Dept));
		}
		return out;
	}
}

//==========================================================================
//
// The sector marker: the level's sectors, then polyobjects, then sides, a slice per propagation.
//
//==========================================================================

// Marks up to slice elements of one array from pos; returns the cost and tells whether any remain.
static size_t MarkLevelSlice(const GC::FLevelArrayMarker *array, int &pos, int slice, bool &moretodo)
{
	int count;
	if (array == nullptr || (count = array->Count()) < 0)
	{
		return 0;
	}
	int i;
	for (i = 0; i < slice && pos + i < count; ++i)
	{
		array->MarkElement(pos + i);
	}
	pos += i;
	if (pos < count)
	{
		moretodo = true;
	}
	return size_t(i) * array->ElementSize;
}

size_t DSectorMarker::PropagateMark()
{
	bool moretodo = false;
	size_t marked = MarkLevelSlice(GC::LevelArrays[GC::LEVEL_Sectors], SecNum, SECSLICE, moretodo);
	if (!moretodo)
	{
		marked += MarkLevelSlice(GC::LevelArrays[GC::LEVEL_Polyobjs], PolyNum, POLYSLICE, moretodo);
	}
	if (!moretodo)
	{
		marked += MarkLevelSlice(GC::LevelArrays[GC::LEVEL_Sides], SideNum, SIDESLICE, moretodo);
	}
	if (moretodo)
	{
		// Back on the gray list, so a later propagation continues the walk.
		Black2Gray();
		GCNext = GC::Gray;
		GC::Gray = this;
	}
	return marked;
}

class Stat_gc : public FStat
{
public:
	Stat_gc()
		: FStat("gc")
	{
	}
	FString GetStats() override
	{
		return GC::StatText();
	}
};
static Stat_gc Istaticstat_gc;

CCMD(gc)
{
	GC::GCCommand(argv.argc(), argv.argv());
}

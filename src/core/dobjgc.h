// The garbage collector: an incremental tri-colour mark-and-sweep collector over every collected
// object, paced by the allocator's byte count.
// Code that stores an object pointer into an object the collector may already have scanned (or
// into a root) calls GC::WriteBarrier after the store; pointers read through TObjPtr read null once
// their target is destroyed. Game thread only, except AllocBytes.
#ifndef __DOBJGC_H__
#define __DOBJGC_H__

#include <stddef.h>
#include <atomic>

#include "dobject.h"

class FString;
class DSectorMarker;
template<class T> class TObjPtr;

namespace GC
{
	enum EGCState
	{
		GCS_Pause,
		GCS_Propagate,
		GCS_Sweep,
		GCS_Finalize
	};

	// Heap bytes held through M_Malloc_Dbg, M_Realloc_Dbg and M_Free, counted by the allocator's
	// real block sizes. Only those three functions change it; the collector reads it to pace its
	// steps. Atomic because music threads may allocate while the game thread runs.
	extern std::atomic<size_t> AllocBytes;

	extern EGCState State;
	// CheckGC steps once AllocBytes has reached this.
	extern size_t Threshold;
	// Bytes in use when the last marking ended, lowered by what each sweep step freed.
	extern size_t Estimate;
	// Allocation that collection has not caught up with yet.
	extern size_t Dept;
	// Percent: the next cycle starts when the heap reaches Pause percent of the estimate.
	extern int Pause;
	// Speed: a step's work budget is 10 * StepMul; 0 means no limit.
	extern int StepMul;
	// Head of the list of all objects, chained through ObjNext.
	extern DObject *Root;
	// Head of the gray list, chained through GCNext.
	extern DObject *Gray;
	// The soft-root sentinel, kept at the end of the object list.
	extern DObject *SoftRoots;
	// The link of the object list at which the sweep continues.
	extern DObject **SweepPos;
	extern int StepCount;
	// The current white bit together with OF_Fixed.
	extern int CurrentWhite;
	extern ::DSectorMarker *SectorMarker;

	// The white that is dead in the current sweep (it keeps OF_Fixed).
	inline int OtherWhite()
	{
		return CurrentWhite ^ OF_WhiteBits;
	}

	// Runs a step when AllocBytes has reached the threshold.
	inline void CheckGC();
	void Step();
	// Abandons any marking in progress and runs one whole cycle.
	void FullGC();
	// Makes the next CheckGC step.
	void StartCollection();
	void SetThreshold();
	// Empties the gray list, marks every root and starts propagation.
	void MarkRoot();

	// Grays a white target; clears the pointer when its target is destroyed.
	void Mark(DObject *&obj);
	template<class T> void Mark(T *&obj)
	{
		DObject *o = obj;
		Mark(o);
		obj = static_cast<T *>(o);
	}
	template<class T> void Mark(TObjPtr<T> &obj);
	// Marks count pointers stored one after another.
	void MarkArray(DObject **objs, size_t count);

	// pointing may be null (a root was stored into).
	void Barrier(DObject *pointing, DObject *pointed);

	// After pointed was stored into a root or into a place already scanned.
	inline void WriteBarrier(DObject *pointed)
	{
		if (pointed != nullptr && State == GCS_Propagate && pointed->IsWhite())
		{
			Barrier(nullptr, pointed);
		}
	}
	// After pointed was stored into a field of pointing.
	inline void WriteBarrier(DObject *pointing, DObject *pointed)
	{
		if (pointed != nullptr && pointed->IsWhite() && pointing->IsBlack())
		{
			Barrier(pointing, pointed);
		}
	}

	// Null, and the pointer cleared, when the target is destroyed.
	template<class T> inline T *ReadBarrier(T *&obj)
	{
		DObject *o = obj;
		if (o != nullptr && (o->ObjectFlags & OF_EuthanizeMe))
		{
			obj = nullptr;
			return nullptr;
		}
		return obj;
	}

	// Soft roots stay alive without a referrer until removed.
	void AddSoftRoot(DObject *obj);
	void DelSoftRoot(DObject *obj);
	// Deletes the soft-root sentinel. Once, at exit.
	void DelSoftRootHead();

	// The roots, in the order MarkRoot marks them. The collector marks the roots of its own
	// subsystem itself (the command-line list, the thinker lists, the sector marker, the next thinker
	// to tick and the soft roots); every other subsystem registers a marker for its roots under its
	// position when it starts. Markers of one position run in the order they were added.
	enum ERootOrder
	{
		ROOT_Args,
		ROOT_Screen,
		ROOT_StatusBar,
		ROOT_CurrentMenu,
		ROOT_CurrentIntermission,
		ROOT_Thinkers,
		ROOT_CameraTextures,
		ROOT_ACSThinker,
		ROOT_SkyViewpoint,
		ROOT_BodyQueue,
		ROOT_Players,
		ROOT_SoundSequences,
		ROOT_SectorMarker,
		ROOT_Interpolator,
		ROOT_Bots,
		ROOT_NextToThink,
		ROOT_SoftRoots,
		NUM_ROOT_ORDERS
	};
	// Marks the roots it stands for with GC::Mark.
	typedef void (*FRootMarker)();
	// Adding a marker twice adds it once.
	void AddRootMarker(ERootOrder order, FRootMarker marker);
	void RemoveRootMarker(ERootOrder order, FRootMarker marker);

	// The level arrays that the sector marker walks a slice at a time: all sectors, then all
	// polyobjects, then all sides. Map loading and the polyobject code register theirs.
	enum ELevelArray
	{
		LEVEL_Sectors,
		LEVEL_Polyobjs,
		LEVEL_Sides,
		NUM_LEVEL_ARRAYS
	};
	struct FLevelArrayMarker
	{
		// The number of elements, or -1 when the array does not exist (no level loaded).
		int (*Count)();
		// Marks the object pointers of element index.
		void (*MarkElement)(int index);
		// The record's size, the marking cost of one element.
		size_t ElementSize;
	};
	// Null unregisters. The marker must outlive its registration.
	void SetLevelArrayMarker(ELevelArray which, const FLevelArrayMarker *marker);

	// The gc console command: argv[0] is the command's name.
	void GCCommand(int argc, const char *const *argv);
	// The text of the "gc" statistics page.
	FString StatText();
}

// A pointer to a collected object that reads as null once its target is destroyed. Stores take no
// barrier: the storing code calls GC::WriteBarrier where needed. Default construction leaves the
// value as the owner's storage holds it (objects are filled from their class's defaults first).
template<class T>
class TObjPtr
{
	union
	{
		T *pp;
		DObject *o;
	};

public:
	TObjPtr()
	{
	}
	TObjPtr(T *q)
		: pp(q)
	{
	}
	TObjPtr(const TObjPtr &q)
		: pp(q.pp)
	{
	}
	T *operator=(T *q)
	{
		return pp = q;
	}
	TObjPtr &operator=(const TObjPtr &q)
	{
		pp = q.pp;
		return *this;
	}

	T *Get()
	{
		if (o != nullptr && (o->ObjectFlags & OF_EuthanizeMe))
		{
			o = nullptr;
		}
		return pp;
	}
	T *Get() const
	{
		return (o != nullptr && (o->ObjectFlags & OF_EuthanizeMe)) ? nullptr : pp;
	}
	operator T *()
	{
		return Get();
	}
	operator T *() const
	{
		return Get();
	}
	T &operator*()
	{
		return *Get();
	}
	T *operator->()
	{
		return Get();
	}
	bool operator==(T *q)
	{
		return Get() == q;
	}
	bool operator!=(T *q)
	{
		return Get() != q;
	}
	// The stored pointer itself, for archiving and marking.
	T **operator&()
	{
		return &pp;
	}
	DObject *&ObjRef()
	{
		return o;
	}
};

template<class T> inline void GC::Mark(TObjPtr<T> &obj)
{
	GC::Mark(obj.ObjRef());
}

// Reads through the read barrier and converts the result.
template<class T, class U> inline T barrier_cast(TObjPtr<U> &o)
{
	return static_cast<T>(static_cast<U *>(o));
}

inline bool DObject::IsDead() const
{
	return !!(ObjectFlags & GC::OtherWhite() & OF_WhiteBits);
}

inline void DObject::MakeWhite()
{
	ObjectFlags = (ObjectFlags & ~OF_MarkBits) | (GC::CurrentWhite & OF_WhiteBits);
}

inline void GC::CheckGC()
{
	if (AllocBytes.load(std::memory_order_relaxed) >= Threshold)
	{
		Step();
	}
}

// Marks what hangs off the level's arrays, a slice per propagation, so that no single step walks a
// whole level.
class DSectorMarker : public DObject
{
	DECLARE_CLASS(DSectorMarker, DObject)

public:
	enum
	{
		SECSLICE = 32,
		POLYSLICE = 120,
		SIDESLICE = 240
	};

	DSectorMarker()
		: SecNum(0), PolyNum(0), SideNum(0)
	{
	}
	size_t PropagateMark() override;

	int SecNum;
	int PolyNum;
	int SideNum;
};

#endif

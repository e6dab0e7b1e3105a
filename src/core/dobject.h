// Collected objects: the base of every long-lived object that the garbage collector owns.
// A collected object is never deleted by the code that uses it: Destroy only marks it, and the
// collector frees it once nothing reachable points at it. Collected objects are always made with
// new (or PClass::CreateNew), never on the stack or as statics.
//
// Every class derived from DObject declares itself to the class registry:
//
//	class DFoo : public DObject
//	{
//		DECLARE_CLASS(DFoo, DObject)		// or DECLARE_POINTY_CLASS when it has pointer fields
//		HAS_OBJECT_POINTERS				// only with DECLARE_CLASS, see below
//		...
//	};
//
//	IMPLEMENT_CLASS(DFoo)				// or, listing the fields that point at collected objects:
//	IMPLEMENT_POINTY_CLASS(DFoo)
//		DECLARE_POINTER(Target)
//	END_POINTERS
#ifndef __DOBJECT_H__
#define __DOBJECT_H__

#include <stddef.h>
#include <string.h>
#include "basictypes.h"
#include "dobjtype.h"
#include "m_alloc.h"

class FArchive;

#define RUNTIME_TYPE(object)	((object)->GetClass())
#define RUNTIME_CLASS(cls)		(&cls::_StaticType)

#define _DECLARE_TI(cls) \
	public: \
		static PClass _StaticType; \
		PClass *StaticType() const override { return &_StaticType; } \
		static const ClassReg RegistrationInfo; \
		static FClassRegSlot *const RegistrationInfoPtr; \
		static void InPlaceConstructor(void *mem); \
	private:

#define DECLARE_CLASS(cls, parent) \
	_DECLARE_TI(cls) \
		typedef parent Super; \
		typedef cls ThisClass; \
	public:

// A class whose pointer fields the collector and pointer substitution must visit.
#define DECLARE_POINTY_CLASS(cls, parent) \
	DECLARE_CLASS(cls, parent) \
		static const size_t PointerOffsets[];

#define HAS_OBJECT_POINTERS static const size_t PointerOffsets[];

#define _IMP_PCLASS(cls, ptrs) \
	PClass cls::_StaticType; \
	const ClassReg cls::RegistrationInfo = { \
		&cls::_StaticType, #cls, &cls::Super::_StaticType, \
		unsigned(sizeof(cls)), ptrs, &cls::InPlaceConstructor }; \
	FClassRegSlot *const cls::RegistrationInfoPtr = CRegAdd(&cls::RegistrationInfo); \
	void cls::InPlaceConstructor(void *mem) { new((EInPlace *)mem) cls; }

#define IMPLEMENT_CLASS(cls) \
	_IMP_PCLASS(cls, nullptr)

// offsetof of a field of a class with virtual functions: well defined for the single,
// non-virtual inheritance that collected classes use.
#define IMPLEMENT_POINTY_CLASS(cls) \
	_IMP_PCLASS(cls, cls::PointerOffsets) \
	_Pragma("GCC diagnostic push") \
	_Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
	const size_t cls::PointerOffsets[] = {

#define DECLARE_POINTER(field)	offsetof(ThisClass, field),
#define END_POINTERS			PCLASS_POINTERS_END }; \
	_Pragma("GCC diagnostic pop")

// Collector mark bits and the other states of an object.
enum EObjectFlags
{
	OF_White0			= 1 << 0,	// white of the first kind
	OF_White1			= 1 << 1,	// white of the second kind
	OF_Black			= 1 << 2,	// reached and its own pointers scanned
	OF_Fixed			= 1 << 3,	// never freed while set; Destroy clears it
	OF_SoftRoot			= 1 << 4,	// a soft root
	OF_EuthanizeMe		= 1 << 5,	// destroyed: freed by the collector, pointers to it read null
	OF_Finalizing		= 1 << 6,	// being deleted by the collector
	OF_DeleteAllowed	= 1 << 7,	// may be deleted outside the collector without a warning
	OF_JustSpawned		= 1 << 8,	// a thinker that has not ticked yet
	OF_Serialized		= 1 << 9,	// the base Serialize ran
	OF_Sentinel			= 1 << 10,	// the sentinel of a thinker list

	OF_WhiteBits		= OF_White0 | OF_White1,
	OF_MarkBits			= OF_WhiteBits | OF_Black,
};

// The tag of the placement new that the in-place constructors use.
enum EInPlace { EInPlaceDummy };

// Places outside the collected objects that hold object pointers and take part in
// DObject::StaticPointerSubstitution, in the order they are visited after the objects themselves.
// Their owners register them when they start; until then nothing is visited there.
enum ESubstitutionOrder
{
	SUBST_BodyQueue,	// the corpse queue
	SUBST_Players,		// the players in the game
	SUBST_Sectors,		// the level's sectors
	SUBST_Bots,			// the bot manager's actors
	NUM_SUBSTITUTION_ORDERS
};
// Replaces old by notOld in the holder's fields and returns how many fields changed.
typedef size_t (*FPointerSubstituter)(DObject *old, DObject *notOld);

class DObject
{
public:
	static PClass _StaticType;
	// The record of the object's native class.
	virtual PClass *StaticType() const { return &_StaticType; }
	static const ClassReg RegistrationInfo;
	static FClassRegSlot *const RegistrationInfoPtr;
	static void InPlaceConstructor(void *mem);

private:
	typedef DObject ThisClass;

public:
	DObject();
	DObject(PClass *inClass);
	virtual ~DObject();

	// Every override calls its parent's first. The base stores nothing.
	virtual void Serialize(FArchive &arc);
	// Marks the object destroyed. Overrides do their own unlinking, then call their parent's.
	virtual void Destroy();
	// Replaces old by notOld in the fields of the class's pointer list; returns how many changed.
	virtual size_t PointerSubstitution(DObject *old, DObject *notOld);
	// Marks the objects this one points at; returns the cost of the work.
	virtual size_t PropagateMark();

	// Raises the archive error when the object's Serialize chain did not reach DObject's.
	void CheckIfSerialized() const;
	// The user-variable record, written before the object's own fields.
	void SerializeUserVars(FArchive &arc);

	// Replaces old by notOld in every object and every registered holder. Returns the count.
	static size_t StaticPointerSubstitution(DObject *old, DObject *notOld);
	// Registers a holder of object pointers for StaticPointerSubstitution. Holders of one order
	// are visited in the order they were added; adding a holder twice adds it once.
	static void AddPointerSubstituter(ESubstitutionOrder order, FPointerSubstituter func);
	static void RemovePointerSubstituter(ESubstitutionOrder order, FPointerSubstituter func);

	// The dumpactors console command.
	static void DumpActors(int argc, const char *const *argv);

	bool IsKindOf(const PClass *base) const
	{
		return base->IsAncestorOf(GetClass());
	}
	bool IsA(const PClass *type) const
	{
		return type == GetClass();
	}

	// Objects made with plain construction learn their native class on first request.
	PClass *GetClass() const
	{
		if (Class == nullptr)
		{
			Class = StaticType();
		}
		return Class;
	}
	void SetClass(PClass *inClass)
	{
		Class = inClass;
	}
	void ClearClass()
	{
		Class = nullptr;
	}

	// Zeroed, so a pointer field that a constructor leaves alone reads null, not garbage, to the
	// collector.
	static void *operator new(size_t len)
	{
		return memset(M_Malloc(len), 0, len);
	}
	static void *operator new(size_t, EInPlace *mem)
	{
		return mem;
	}
	static void operator delete(void *mem)
	{
		M_Free(mem);
	}
	// Runs only when a constructor in place throws: the memory came from the allocator
	// (PClass::CreateNew) and nothing else will free it.
	static void operator delete(void *mem, EInPlace *)
	{
		M_Free(mem);
	}

	// Collector colours (see dobjgc.h).
	bool IsWhite() const
	{
		return !!(ObjectFlags & OF_WhiteBits);
	}
	bool IsBlack() const
	{
		return !!(ObjectFlags & OF_Black);
	}
	bool IsGray() const
	{
		return !(ObjectFlags & OF_MarkBits);
	}
	// The object carries the white that is not the current one.
	inline bool IsDead() const;
	inline void MakeWhite();
	void MakeBlack()
	{
		ObjectFlags = (ObjectFlags & ~OF_MarkBits) | OF_Black;
	}
	void White2Gray()
	{
		ObjectFlags &= ~OF_WhiteBits;
	}
	void Black2Gray()
	{
		ObjectFlags &= ~OF_Black;
	}
	void Gray2Black()
	{
		ObjectFlags |= OF_Black;
	}

private:
	mutable PClass *Class;

public:
	DObject *ObjNext;			// next in the collector's list of all objects
	DObject *GCNext;			// next in the gray list while gray
	uint32 ObjectFlags;

	DObject(const DObject &) = delete;
	DObject &operator=(const DObject &) = delete;
};

// The collector's interface, with the colour operations that need it.
#include "dobjgc.h"

#endif

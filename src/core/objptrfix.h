// Repairs of collected pointers in places outside the objects (player records, the corpse queue,
// sector and side fields): redirecting a pointer to an old object onto its replacement, and
// dropping the all-ones marker that an archive may hold for any object field.
#ifndef __OBJPTRFIX_H__
#define __OBJPTRFIX_H__

#include <stddef.h>
#include <stdint.h>

#include "dobject.h"
#include "dobjgc.h"

// Returns 1 when ptr named old and now names notOld, else 0.
template<class T> inline size_t FixObjPointer(T *&ptr, const DObject *old, DObject *notOld)
{
	if (ptr != nullptr && static_cast<const DObject *>(ptr) == old)
	{
		ptr = static_cast<T *>(notOld);
		return 1;
	}
	return 0;
}

template<class T> inline size_t FixObjPointer(TObjPtr<T> &ptr, const DObject *old, DObject *notOld)
{
	DObject *&ref = ptr.ObjRef();
	if (ref != nullptr && ref == old)
	{
		ref = notOld;
		return 1;
	}
	return 0;
}

// The all-ones pointer an archive may give for any object field: only the pending weapon may keep
// it ("no change"). Returns whether ptr held it and is now null.
template<class T> inline bool DropAllOnes(T *&ptr)
{
	if (reinterpret_cast<uintptr_t>(ptr) == ~uintptr_t(0))
	{
		ptr = nullptr;
		return true;
	}
	return false;
}

template<class T> inline bool DropAllOnes(TObjPtr<T> &ptr)
{
	return DropAllOnes(ptr.ObjRef());
}

#endif

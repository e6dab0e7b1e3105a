// Repairs of collected pointers in places outside the objects (player records, the corpse queue,
// sector and side fields): redirecting a pointer to an old object onto its replacement, and the
// one field an archive may give the all-ones marker for.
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

class FArchive;
// Loading refuses the all-ones marker for any object reference, since code would follow it as an
// object; only the pending weapon keeps it ("no change"). This lets the next reference read from
// arc be the marker.
void AllowAllOnesOnce(FArchive &arc);

#endif

// Pointer substitution for places outside the collected objects (player records, the corpse queue,
// sector fields): each redirects one pointer to an old object onto its replacement. The comparison
// is plain, so a destroyed old object still matches, as it must when a body is swapped out.
#ifndef __OBJPTRFIX_H__
#define __OBJPTRFIX_H__

#include <stddef.h>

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

#endif

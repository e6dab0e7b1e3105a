// A collected object owned by a test scope. Collected objects must be made with new and ended
// with Destroy, never live on the stack or be deleted, or the collector would free them twice.
// While held, the object is a soft root: nothing the collector scans points at it, and a
// collection during the test must not take it away.
#ifndef TESTS_SUPPORT_HELDOBJECT_H
#define TESTS_SUPPORT_HELDOBJECT_H

#include "dobject.h"
#include "dobjgc.h"

namespace testsupport
{

template<class T>
class HeldObject
{
public:
	// Takes obj, just made with new.
	explicit HeldObject(T *obj) : Obj(obj)
	{
		GC::AddSoftRoot(Obj);
	}
	~HeldObject()
	{
		if (Obj != nullptr)
		{
			GC::DelSoftRoot(Obj);
			Obj->Destroy();
		}
	}
	HeldObject(HeldObject &&other) noexcept : Obj(other.Obj)
	{
		other.Obj = nullptr;
	}
	HeldObject(const HeldObject &) = delete;
	HeldObject &operator=(const HeldObject &) = delete;
	HeldObject &operator=(HeldObject &&) = delete;

	T *Get() const { return Obj; }
	T *operator->() const { return Obj; }
	T &operator*() const { return *Obj; }

private:
	T *Obj;
};

}

#endif

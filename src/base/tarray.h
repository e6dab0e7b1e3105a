// Growable array of relocatable elements, the engine's workhorse container, with its owning and
// auto-growing variants.
// Elements move as raw bytes when the block grows and when Insert and Delete shift them, so T must
// not point into itself nor be known elsewhere by its own address. No index is checked.
#ifndef __TARRAY_H__
#define __TARRAY_H__

#include <assert.h>
#include <stddef.h>
#include <cstddef>
#include <string.h>
#include <functional>
#include <new>
#include <type_traits>

#include "m_alloc.h"
#include "errorexits.h"

// The iterator of range loops over an array: a bare element pointer.
template<class T>
class TIterator
{
public:
	TIterator(T *ptr)
		: Ptr(ptr)
	{
	}
	bool operator!=(const TIterator &other) const
	{
		return Ptr != other.Ptr;
	}
	TIterator &operator++()
	{
		++Ptr;
		return *this;
	}
	T &operator*()
	{
		return *Ptr;
	}

	T *Ptr;
};

// TT is the type the call operator converts an element to; it is T except for handles that
// convert to what they point at.
template<class T, class TT = T>
class TArray
{
public:
	// Selects the constructor that touches no field, for an array in static storage that other
	// static initialisers may fill before its own constructor runs.
	enum ENoInit { NoInit };

	TArray()
		: Items(nullptr), Capacity(0), Count(0)
	{
	}
	// Owns a block of max slots from the start, even for max 0. No element is constructed.
	explicit TArray(int max)
		: Capacity(unsigned(max)), Count(0)
	{
		static_assert(alignof(T) <= alignof(std::max_align_t), "the plain allocator cannot hold over-aligned types");
		Items = static_cast<T *>(M_Malloc_Dbg(size_t(Capacity) * sizeof(T), __FILE__, __LINE__));
	}
	TArray(const TArray &other)
	{
		DoCopy(other);
	}
	TArray(ENoInit dummy)
	{
		(void)dummy;
	}
	~TArray()
	{
		if (Items != nullptr)
		{
			if (Count > 0)
			{
				DoDelete(0, Count - 1);
			}
			M_Free(Items);
			Items = nullptr;
			Count = 0;
			Capacity = 0;
		}
	}

	// A deep copy of exactly other's elements; the old block is never reused.
	TArray &operator=(const TArray &other)
	{
		if (&other != this)
		{
			if (Items != nullptr)
			{
				if (Count > 0)
				{
					DoDelete(0, Count - 1);
				}
				M_Free(Items);
			}
			DoCopy(other);
		}
		return *this;
	}

	T &operator[](size_t index) const
	{
		return Items[index];
	}
	TT operator()(size_t index) const
	{
		return Items[index];
	}
	// Only on a non-empty array.
	T &Last() const
	{
		return Items[Count - 1];
	}

	TIterator<T> begin()
	{
		return TIterator<T>(Items);
	}
	TIterator<T> end()
	{
		return TIterator<T>(Items + Count);
	}
	TIterator<const T> begin() const
	{
		return TIterator<const T>(Items);
	}
	TIterator<const T> end() const
	{
		return TIterator<const T>(Items + Count);
	}

	// Appends a copy of item and returns its index. item may be an element of this array.
	unsigned int Push(const T &item)
	{
		unsigned int self = IndexOf(item);
		Grow(1);
		// The block may have moved: an element of our own is read at its new address.
		const T &source = self != ~0u ? Items[self] : item;
		::new(static_cast<void *>(&Items[Count])) T(source);
		return Count++;
	}
	// Appends a value that is no element of this array (it is taken by value), for small
	// trivially copied elements on hot paths: Push's test for an element of our own, and Grow's
	// overflow test, are left to the rare call that has to grow the block.
	void PushValue(T item)
	{
		static_assert(std::is_trivially_copyable<T>::value && sizeof(T) <= sizeof(void *),
			"PushValue is for small plain values");
		if (__builtin_expect(Count == Capacity, 0))
		{
			Grow(1);
		}
		Items[Count++] = item;
	}
	// Removes and destroys the last element; false when there is none.
	bool Pop()
	{
		if (Count > 0)
		{
			Items[--Count].~T();
			return true;
		}
		return false;
	}
	// Hands the last element out through item, then removes it; false (item untouched) when empty.
	bool Pop(T &item)
	{
		if (Count > 0)
		{
			item = Items[--Count];
			Items[Count].~T();
			return true;
		}
		return false;
	}
	// An index at or past the end changes nothing. The block keeps its size.
	void Delete(unsigned int index)
	{
		if (index < Count)
		{
			Items[index].~T();
			if (index < --Count)
			{
				memmove(static_cast<void *>(&Items[index]), static_cast<const void *>(&Items[index + 1]),
					sizeof(T) * size_t(Count - index));
			}
		}
	}
	// Removes up to deletecount elements from index; a run that reaches past the end is trimmed.
	void Delete(unsigned int index, int deletecount)
	{
		if (index >= Count || deletecount <= 0)
		{
			return;
		}
		unsigned int count = unsigned(deletecount);
		if (count > Count - index)
		{
			count = Count - index;
		}
		for (unsigned int i = 0; i < count; ++i)
		{
			Items[index + i].~T();
		}
		Count -= count;
		if (index < Count)
		{
			memmove(static_cast<void *>(&Items[index]), static_cast<const void *>(&Items[index + count]),
				sizeof(T) * size_t(Count - index));
		}
	}
	// Puts a copy of item at index, moving the later elements up. Past the end, the slots between
	// are default-constructed. item may be an element of this array.
	void Insert(unsigned int index, const T &item)
	{
		unsigned int self = IndexOf(item);
		if (index < Count)
		{
			Grow(1);
			Resize(Count + 1);
			// The slot made at the end is overwritten by the shift: end its element first.
			Items[Count - 1].~T();
			memmove(static_cast<void *>(&Items[index + 1]), static_cast<const void *>(&Items[index]),
				sizeof(T) * size_t(Count - index - 1));
			if (self != ~0u && self >= index)
			{
				++self;
			}
		}
		else
		{
			if (index == ~0u)
			{
				TooLarge(Count, 0x100000000ull - Count);
			}
			Resize(index + 1);
			Items[index].~T();
		}
		// Slot index holds only the moved bytes of its old element (or nothing), never a live one.
		const T &source = self != ~0u ? Items[self] : item;
		::new(static_cast<void *>(&Items[index])) T(source);
	}

	unsigned int Size() const
	{
		return Count;
	}
	unsigned int Max() const
	{
		return Capacity;
	}

	// Makes room for amount more elements without constructing any.
	void Grow(unsigned int amount)
	{
		if (amount > ~0u - Count)
		{
			TooLarge(Count, amount);
		}
		unsigned int needed = Count + amount;
		if (needed <= Capacity)
		{
			return;
		}
		unsigned int step = Capacity < 16 ? 16 : Capacity + Capacity / 2;
		// Near the 32-bit limit the step wraps below needed, which then is met exactly.
		Capacity = step > needed ? step : needed;
		DoResize();
	}
	// Sets the count to amount, default-constructing new elements or destroying the surplus.
	// Never lowers the capacity.
	void Resize(unsigned int amount)
	{
		if (Count < amount)
		{
			Grow(amount - Count);
			for (unsigned int i = Count; i < amount; ++i)
			{
				::new(static_cast<void *>(&Items[i])) T;
			}
		}
		else if (Count > amount)
		{
			DoDelete(amount, Count - 1);
		}
		Count = amount;
	}
	// Appends amount default-constructed elements and returns the index of the first. This is
	// not a request for capacity: that is Grow.
	unsigned int Reserve(unsigned int amount)
	{
		Grow(amount);
		unsigned int first = Count;
		Count += amount;
		for (unsigned int i = first; i < Count; ++i)
		{
			::new(static_cast<void *>(&Items[i])) T;
		}
		return first;
	}
	// Frees the slack; an empty array gives its block back.
	void ShrinkToFit()
	{
		if (Capacity <= Count)
		{
			return;
		}
		Capacity = Count;
		if (Capacity == 0)
		{
			if (Items != nullptr)
			{
				M_Free(Items);
				Items = nullptr;
			}
		}
		else
		{
			DoResize();
		}
	}
	// Destroys every element but keeps the block, so refilling does not allocate.
	void Clear()
	{
		if (Count > 0)
		{
			DoDelete(0, Count - 1);
			Count = 0;
		}
	}

private:
	T *Items;
	unsigned int Capacity;
	unsigned int Count;

	// Counts are 32-bit: a request past that would under-allocate, so it ends the program.
	[[noreturn]] static void TooLarge(unsigned int count, unsigned long long amount)
	{
		I_FatalError("An array of %u elements cannot grow by %llu more: the count would exceed %u",
			count, amount, ~0u);
	}

	// The slot item lies in when it is one of our elements, else ~0u.
	unsigned int IndexOf(const T &item) const
	{
		std::less<const T *> before;
		if (Count > 0 && !before(&item, Items) && before(&item, Items + Count))
		{
			return unsigned(&item - Items);
		}
		return ~0u;
	}

	void DoCopy(const TArray &other)
	{
		Capacity = Count = other.Count;
		if (Count == 0)
		{
			Items = nullptr;
			return;
		}
		static_assert(alignof(T) <= alignof(std::max_align_t), "the plain allocator cannot hold over-aligned types");
		Items = static_cast<T *>(M_Malloc_Dbg(size_t(Capacity) * sizeof(T), __FILE__, __LINE__));
		for (unsigned int i = 0; i < Count; ++i)
		{
			::new(static_cast<void *>(&Items[i])) T(other.Items[i]);
		}
	}

	void DoResize()
	{
		// The storage comes from the plain allocator, which only promises the fundamental alignment.
		static_assert(alignof(T) <= alignof(std::max_align_t), "the plain allocator cannot hold over-aligned types");
		size_t bytes = size_t(Capacity) * sizeof(T);
		Items = static_cast<T *>(M_Realloc_Dbg(Items, bytes, __FILE__, __LINE__));
	}

	// Destroys slots first to last inclusive, in ascending order; changes no field.
	void DoDelete(unsigned int first, unsigned int last)
	{
		assert(last != ~0u);
		for (unsigned int i = first; i <= last; ++i)
		{
			Items[i].~T();
		}
	}
};

// An array of pointers that owns what they point at: its destructor deletes every non-null
// element, first to last. Removing an element through the array operations does not delete it;
// whoever removes one takes the object over. It cannot be copied, since both copies would delete.
template<class T, class TT = T>
class TDeletingArray : public TArray<T, TT>
{
public:
	TDeletingArray()
		: TArray<T, TT>()
	{
	}
	TDeletingArray(const TDeletingArray &) = delete;
	TDeletingArray &operator=(const TDeletingArray &) = delete;
	~TDeletingArray()
	{
		for (unsigned int i = 0; i < this->Size(); ++i)
		{
			if ((*this)[i] != nullptr)
			{
				delete (*this)[i];
			}
		}
	}
};

// An array written at any index from 0 up: SetVal grows to reach the index, default-constructing
// the gap, and GetVal reads the zero value past the end without growing.
template<class T, class TT = T>
class TAutoGrowArray : public TArray<T, TT>
{
public:
	T GetVal(unsigned int index) const
	{
		if (index >= this->Size())
		{
			if constexpr (std::is_constructible<T, int>::value)
			{
				return T(0);
			}
			else
			{
				return T();
			}
		}
		return (*this)[index];
	}
	// An index with its top bit set (negative when read as signed) is ignored.
	void SetVal(unsigned int index, T val)
	{
		if (index & 0x80000000u)
		{
			return;
		}
		if (index >= this->Size())
		{
			Resize(index + 1);
		}
		(*this)[index] = val;
	}
	// Unlike TArray's, new elements are value-initialised: zero for numbers and pointers, so the
	// gaps SetVal leaves read as nothing set.
	void Resize(unsigned int amount)
	{
		unsigned int old = this->Size();
		TArray<T, TT>::Resize(amount);
		for (unsigned int i = old; i < amount; ++i)
		{
			(*this)[i] = T();
		}
	}
};

#endif

// Small generic helpers: smaller and larger of two values, clamping, exchanging, and the binary
// search of a sorted table of records. Everything is inline and keeps no state.
#ifndef __TEMPLATES_H__
#define __TEMPLATES_H__

#include <stddef.h>

// Some system headers define MIN and MAX as macros, which would break the templates below.
#ifdef MIN
#undef MIN
#endif
#ifdef MAX
#undef MAX
#endif

// The smaller of two values under the type's own <. Equal values, and a NaN on either side,
// give b, the second argument.
template<class T>
inline T MIN(const T &a, const T &b)
{
	return a < b ? a : b;
}

// The larger of two values under the type's own >. Equal values, and a NaN on either side,
// give b, the second argument.
template<class T>
inline T MAX(const T &a, const T &b)
{
	return a > b ? a : b;
}

// value limited to low and high. The low test comes first, so with low above high the answer is
// low for every value up to low and high above it; a NaN passes both tests unchanged.
template<class T>
inline T clamp(const T in, const T min, const T max)
{
	return in <= min ? min : in >= max ? max : in;
}

// Exchanges two objects through the type's own copy and assignment: a reference-counted string
// changes counts and moves no characters.
template<class T>
inline void swapvalues(T &a, T &b)
{
	T temp = a;
	a = b;
	b = temp;
}

// The renderer's sprite sort exchanges the entries of its pointer list through this.
struct vissprite_t;
inline void swap(vissprite_t *&a, vissprite_t *&b)
{
	vissprite_t *t = a;
	a = b;
	b = t;
}

namespace TemplatesDetail
{
	// Keeps a parameter out of template argument deduction, so that a key given as a literal of
	// another integer type converts to the member's type instead of failing to deduce.
	template<class T> struct Identity { typedef T Type; };
}

// Finds a record whose key member equals key in an array of count records sorted ascending by
// that member, under the key type's own < and ==. Returns a pointer to it, or null when none
// matches or count is 0 or less (the array is then not read). When several records share the key,
// whichever the search meets first is returned.
template<class ClassType, class KeyType>
inline const ClassType *BinarySearch(const ClassType *first, int count, const KeyType ClassType::*keyptr,
	const typename TemplatesDetail::Identity<KeyType>::Type key)
{
	int lo = 0, hi = count - 1;
	while (lo <= hi)
	{
		// Same probe as (lo + hi) / 2 for these non-negative bounds, without the overflow of the sum.
		int mid = lo + (hi - lo) / 2;
		const ClassType *probe = &first[mid];
		const KeyType &k = probe->*keyptr;
		if (k == key)
		{
			return probe;
		}
		else if (k < key)
		{
			lo = mid + 1;
		}
		else
		{
			hi = mid - 1;
		}
	}
	return nullptr;
}

template<class ClassType, class KeyType>
inline ClassType *BinarySearch(ClassType *first, int count, const KeyType ClassType::*keyptr,
	const typename TemplatesDetail::Identity<KeyType>::Type key)
{
	return const_cast<ClassType *>(BinarySearch<ClassType, KeyType>(const_cast<const ClassType *>(first), count, keyptr, key));
}

// Counts one level of a nesting that input may drive (records inside records, scripts started
// inside scripts) for as long as it lives, errors included: the count is one more in its scope.
template<class T>
class TNestingGuard
{
public:
	explicit TNestingGuard(T &count) : Count(count) { ++Count; }
	~TNestingGuard() { --Count; }
	TNestingGuard(const TNestingGuard &) = delete;
	TNestingGuard &operator=(const TNestingGuard &) = delete;

private:
	T &Count;
};

#endif

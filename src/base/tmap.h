// The hash map: keys to values, both stored by value in one power-of-two vector of nodes.
// Collisions are chained through free nodes (a chained scatter table with Brent's variation):
// every key sits in its main position or in a free node linked into the chain that starts there,
// and a key found in another key's main position is moved out of the way. A full vector doubles.
//
// Rules a caller must not break:
// - Keys and values move as raw bytes when the map relocates a node, so neither may hold a
//   pointer into itself or be known elsewhere by its own address.
// - A pointer to an entry stays valid only until the map next changes.
// - Nothing may be inserted or removed while the map is walked.
// - Entries are visited in node order, which follows the hashes and the history of collisions
//   and removals, not the order of insertion. That order is observable and must stay as it is.

#ifndef __TMAP_H__
#define __TMAP_H__

#include <assert.h>
#include <stdint.h>
#include <string.h>
#include <new>
#include <type_traits>

#include "m_alloc.h"
#include "qstring.h"
#include "name.h"
#include "c_dispatch.h"

typedef unsigned int hash_t;

// Hash traits: Hash gives an unsigned 32-bit hash (equal keys hash alike); Compare gives 0 for
// equal keys and non-zero for different ones, in the sense of strcmp.
// Integer, enumeration and pointer keys hash to their own low 32 bits, with no mixing.
template<class KT>
struct THashTraits
{
	static_assert(std::is_integral<KT>::value || std::is_enum<KT>::value || std::is_pointer<KT>::value,
		"THashTraits needs a specialisation for this key type");

	static hash_t Hash(const KT key)
	{
		if constexpr (std::is_pointer<KT>::value)
			return (hash_t)(uintptr_t)key;
		else
			return (hash_t)key;
	}
	static int Compare(const KT left, const KT right) { return left != right; }
};

// Names hash to their index.
template<>
struct THashTraits<FName>
{
	static hash_t Hash(const FName key) { return (hash_t)key.GetIndex(); }
	static int Compare(const FName left, const FName right) { return left != right; }
};

// Strings hash their characters and the terminating NUL; case-sensitive.
template<>
struct THashTraits<FString>
{
	static hash_t Hash(const FString &key) { return SuperFastHash(key.GetChars(), key.Len() + 1); }
	static int Compare(const FString &left, const FString &right) { return left.Compare(right); }
};

// Value traits: Init constructs a value in a node's raw value slot when operator[] creates an
// entry. Types with a default constructor get it; plain types are left unwritten.
template<class VT>
struct TValueTraits
{
	static void Init(VT &value) { ::new(&value) VT; }
};

// For int values whose missing elements must read as 0.
struct InitIntToZero
{
	static void Init(int &value) { value = 0; }
};

template<class KT, class VT, class HashTraits = THashTraits<KT>, class ValueTraits = TValueTraits<VT>>
class TMap;

template<class KT, class VT, class MapType = TMap<KT, VT>>
class TMapIterator;

template<class KT, class VT, class MapType = TMap<KT, VT>>
class TMapConstIterator;

template<class KT, class VT, class HashTraits, class ValueTraits>
class TMap
{
	template<class KTa, class VTa, class MTa> friend class TMapIterator;
	template<class KTa, class VTa, class MTa> friend class TMapConstIterator;

public:
	typedef TMap<KT, VT, HashTraits, ValueTraits> MyType;
	typedef TMapIterator<KT, VT, MyType> Iterator;
	typedef TMapConstIterator<KT, VT, MyType> ConstIterator;

	// An entry as the iterators hand it out: the key may be read, the value read and changed.
	struct Pair
	{
		const KT Key;
		VT Value;
	};
	typedef const Pair ConstPair;

	TMap() { NumUsed = 0; SetNodeVector(1); }
	// Built like assignment: every key is hashed afresh into a vector just large enough.
	TMap(const TMap &other)
	{
		NumUsed = 0;
		SetNodeVector(other.CountUsed());
		CopyNodes(other.Nodes, other.NodeCount);
	}
	~TMap() { ClearNodeVector(); }

	// Replaces every entry by a copy of other's. Assigning a map to itself leaves it unchanged.
	TMap &operator=(const TMap &other)
	{
		if (&other != this)
		{
			NumUsed = 0;
			ClearNodeVector();
			SetNodeVector(other.CountUsed());
			CopyNodes(other.Nodes, other.NodeCount);
		}
		return *this;
	}

	// Takes over other's vector and entries in place, nothing copied or rehashed; other is left
	// an empty map of one node. Transferring a map into itself changes nothing.
	void TransferFrom(TMap &other)
	{
		if (&other == this) return;
		NumUsed = 0;
		ClearNodeVector();
		Nodes = other.Nodes;
		LastFree = other.LastFree;
		NodeCount = other.NodeCount;
		NumUsed = other.NumUsed;
		other.Nodes = nullptr;
		other.NodeCount = 0;
		other.LastFree = nullptr;
		other.NumUsed = 0;
		other.SetNodeVector(1);
	}

	// Destroys every entry and makes a fresh vector of at least count nodes (1 for 0).
	void Clear(unsigned int count = 1)
	{
		ClearNodeVector();
		SetNodeVector(count);
	}

	// The number of entries; checks it against a count of the used nodes.
	unsigned int CountUsed() const
	{
		unsigned int used = 0;
		for (unsigned int i = 0; i < NodeCount; ++i)
		{
			if (!Nodes[i].IsNil()) ++used;
		}
		assert(used == NumUsed);
		(void)used;
		return NumUsed;
	}

	// The value stored for key, or null. Never inserts.
	VT *CheckKey(const KT key)
	{
		Node *n = FindKey(key);
		return n != nullptr ? &n->Pair.Value : nullptr;
	}
	const VT *CheckKey(const KT key) const
	{
		const Node *n = FindKey(key);
		return n != nullptr ? &n->Pair.Value : nullptr;
	}

	// The value stored for key; an absent key gets an entry whose value the value traits made.
	VT &operator[](const KT key) { return GetNode(key)->Pair.Value; }

	// Sets key's value: assigned when the key is present, copy-constructed when it is new.
	// value may be one of this map's own values.
	VT &Insert(const KT key, const VT &value)
	{
		Node *n = FindKey(key);
		if (n != nullptr)
		{
			n->Pair.Value = value;
		}
		else if (IsInVector(&value))
		{
			// A new key may grow the vector and free the node that value lives in.
			VT copy(value);
			n = NewKey(key);
			::new(&n->Pair.Value) VT(copy);
		}
		else
		{
			n = NewKey(key);
			::new(&n->Pair.Value) VT(value);
		}
		return n->Pair.Value;
	}

	// Removes key's entry when present, destroying its key and value.
	void Remove(const KT key) { DelKey(key); }

protected:
	struct IPair
	{
		KT Key;
		VT Value;
	};

	struct Node
	{
		Node *Next;		// NilMarker(): free; null: end of its chain; else the chain's next node
		IPair Pair;

		void SetNil() { Next = NilMarker(); }
		bool IsNil() const { return Next == NilMarker(); }
		static Node *NilMarker() { return reinterpret_cast<Node *>(uintptr_t(1)); }
	};

	static_assert(sizeof(Pair) == sizeof(IPair), "Pair and IPair must share one layout");

	Node *Nodes;
	Node *LastFree;		// free-node search position: moves only down while a vector lives
	unsigned int NodeCount;
	unsigned int NumUsed;

	Node *MainPosition(const KT k)
	{
		hash_t hash = HashTraits().Hash(k);
		return &Nodes[hash & (NodeCount - 1)];
	}
	const Node *MainPosition(const KT k) const
	{
		hash_t hash = HashTraits().Hash(k);
		return &Nodes[hash & (NodeCount - 1)];
	}

	// A node count rounded up to a power of two (1 for 0), every node free. Neither frees the
	// old vector nor changes NumUsed; the callers do.
	void SetNodeVector(unsigned int size)
	{
		// Stop at the largest power of two a 32-bit count holds, so a huge request cannot
		// spin forever.
		for (NodeCount = 1; NodeCount < size && NodeCount < 0x80000000u; NodeCount <<= 1)
		{
		}
		Nodes = static_cast<Node *>(M_Malloc(size_t(NodeCount) * sizeof(Node)));
		LastFree = Nodes + NodeCount;
		for (unsigned int i = 0; i < NodeCount; ++i)
		{
			Nodes[i].SetNil();
		}
	}

	// Destroys every entry and frees the vector, leaving no vector at all.
	void ClearNodeVector()
	{
		for (unsigned int i = 0; i < NodeCount; ++i)
		{
			if (!Nodes[i].IsNil())
			{
				Nodes[i].~Node();
			}
		}
		M_Free(Nodes);
		Nodes = nullptr;
		NodeCount = 0;
		LastFree = nullptr;
		NumUsed = 0;
	}

	void Resize(unsigned int nhsize)
	{
		unsigned int oldhsize = NodeCount;
		Node *nold = Nodes;

		SetNodeVector(nhsize);
		NumUsed = 0;
		for (unsigned int i = 0; i < oldhsize; ++i)
		{
			if (!nold[i].IsNil())
			{
				Node *n = NewKey(nold[i].Pair.Key);
				::new(&n->Pair.Value) VT(nold[i].Pair.Value);
				nold[i].~Node();
			}
		}
		M_Free(nold);
	}

	void Rehash() { Resize(NodeCount << 1); }

	// The highest free node below the search position, or null when none is left.
	Node *GetFreePos()
	{
		while (LastFree > Nodes)
		{
			--LastFree;
			if (LastFree->IsNil())
			{
				return LastFree;
			}
		}
		return nullptr;
	}

	Node *FindKey(const KT key)
	{
		Node *n = MainPosition(key);
		while (n != nullptr && !n->IsNil() && HashTraits().Compare(n->Pair.Key, key))
		{
			n = n->Next;
		}
		return n == nullptr || n->IsNil() ? nullptr : n;
	}
	const Node *FindKey(const KT key) const
	{
		const Node *n = MainPosition(key);
		while (n != nullptr && !n->IsNil() && HashTraits().Compare(n->Pair.Key, key))
		{
			n = n->Next;
		}
		return n == nullptr || n->IsNil() ? nullptr : n;
	}

	Node *GetNode(const KT key)
	{
		Node *n = FindKey(key);
		if (n != nullptr)
		{
			return n;
		}
		n = NewKey(key);
		ValueTraits().Init(n->Pair.Value);
		return n;
	}

	// Places a key that is not in the map: takes and links a node, constructs the key and counts
	// it. The value slot is left raw for the caller.
	Node *NewKey(const KT key)
	{
		Node *mp = MainPosition(key);
		if (!mp->IsNil())
		{
			Node *freenode = GetFreePos();
			if (freenode == nullptr)
			{
				Rehash();
				return NewKey(key);
			}
			Node *othern = MainPosition(mp->Pair.Key);
			if (othern != mp)
			{
				// The occupant belongs to another chain: move it to the free node, keeping
				// its place in that chain, and take its position.
				while (othern->Next != mp)
				{
					othern = othern->Next;
				}
				othern->Next = freenode;
				CopyNode(freenode, mp);
				mp->Next = nullptr;
			}
			else
			{
				// The occupant heads this chain: the new key goes right behind it.
				freenode->Next = mp->Next;
				mp->Next = freenode;
				mp = freenode;
			}
		}
		else
		{
			mp->Next = nullptr;
		}
		++NumUsed;
		::new(&mp->Pair.Key) KT(key);
		return mp;
	}

	void DelKey(const KT key)
	{
		Node *mp = MainPosition(key);
		if (mp->IsNil())
		{
			return;
		}
		if (HashTraits().Compare(mp->Pair.Key, key) == 0)
		{
			// The head of a chain stays in its main position: the second entry moves up, over
			// the bytes of the entry just destroyed.
			Node *f = mp->Next;
			mp->Pair.~IPair();
			if (f != nullptr)
			{
				CopyNode(mp, f);
				f->SetNil();
			}
			else
			{
				mp->SetNil();
			}
			--NumUsed;
			return;
		}
		Node *prev = mp;
		Node *cur = mp->Next;
		while (cur != nullptr && HashTraits().Compare(cur->Pair.Key, key))
		{
			prev = cur;
			cur = cur->Next;
		}
		if (cur != nullptr)
		{
			prev->Next = cur->Next;
			cur->Pair.~IPair();
			cur->SetNil();
			--NumUsed;
		}
	}

	bool IsInVector(const void *p) const
	{
		uintptr_t a = (uintptr_t)p, first = (uintptr_t)Nodes;
		return a >= first && a < first + uintptr_t(NodeCount) * sizeof(Node);
	}

	// Moves a whole node as raw bytes; nothing is constructed or destroyed.
	static void CopyNode(Node *dst, const Node *src)
	{
		memcpy((void *)dst, (const void *)src, sizeof(Node));
	}

	// Inserts a copy of every used node's entry; the source is only read.
	void CopyNodes(const Node *nodes, unsigned int numnodes)
	{
		for (; numnodes != 0; --numnodes, ++nodes)
		{
			if (!nodes->IsNil())
			{
				Node *n = NewKey(nodes->Pair.Key);
				::new(&n->Pair.Value) VT(nodes->Pair.Value);
			}
		}
	}
};

// Walks a map's entries in node order; the values may be changed in place.
template<class KT, class VT, class MapType>
class TMapIterator
{
public:
	TMapIterator(MapType &map) : Map(map), Position(0) {}

	// The next entry, or false when none is left (and at every call after that).
	bool NextPair(typename MapType::Pair *&pair)
	{
		while (Position < Map.NodeCount)
		{
			auto *node = &Map.Nodes[Position++];
			if (!node->IsNil())
			{
				pair = reinterpret_cast<typename MapType::Pair *>(&node->Pair);
				return true;
			}
		}
		return false;
	}

protected:
	MapType &Map;
	unsigned int Position;
};

// Walks a constant map's entries in node order.
template<class KT, class VT, class MapType>
class TMapConstIterator
{
public:
	TMapConstIterator(const MapType &map) : Map(map), Position(0) {}

	bool NextPair(typename MapType::ConstPair *&pair)
	{
		while (Position < Map.NodeCount)
		{
			const auto *node = &Map.Nodes[Position++];
			if (!node->IsNil())
			{
				pair = reinterpret_cast<typename MapType::ConstPair *>(&node->Pair);
				return true;
			}
		}
		return false;
	}

protected:
	const MapType &Map;
	unsigned int Position;
};

#endif

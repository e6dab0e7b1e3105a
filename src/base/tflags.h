// Typed flag sets: the bits of one flag enumeration held in an unsigned integer of the set's own
// storage width. A set combines only with flags of its enumeration and with sets of its kind; a raw
// integer enters only through FromInt, and the literal 0 is the empty set.
// Default construction leaves the bits alone: records built over a copy of their class's default
// object keep the copied flags when their constructor runs.
#ifndef __TFLAGS_H__
#define __TFLAGS_H__

#include <stdint.h>
#include <utility>

template<typename T, typename TT = uint32_t>
class TFlags
{
	// Only the literal 0 converts to a pointer to this, so "= 0" makes an empty set while no
	// other integer converts to a set implicitly.
	struct ZeroDummy {};
	struct RawBits {};
	constexpr TFlags(RawBits, TT value)
		: Bits(value)
	{
	}

public:
	typedef TFlags<T, TT> Self;
	typedef T EnumType;
	typedef TT IntType;

	TFlags() = default;
	TFlags(const Self &other) = default;
	constexpr TFlags(T value)
		: Bits(static_cast<TT>(value))
	{
	}
	constexpr TFlags(const ZeroDummy *)
		: Bits(0)
	{
	}

	// Every result is formed on the values widened to 32 bits and cut back to TT.
	constexpr Self operator|(Self other) const { return FromInt(TT(uint32_t(Bits) | uint32_t(other.Bits))); }
	constexpr Self operator|(T value) const { return FromInt(TT(uint32_t(Bits) | uint32_t(value))); }
	constexpr Self operator&(Self other) const { return FromInt(TT(uint32_t(Bits) & uint32_t(other.Bits))); }
	constexpr Self operator&(T value) const { return FromInt(TT(uint32_t(Bits) & uint32_t(value))); }
	constexpr Self operator^(Self other) const { return FromInt(TT(uint32_t(Bits) ^ uint32_t(other.Bits))); }
	constexpr Self operator^(T value) const { return FromInt(TT(uint32_t(Bits) ^ uint32_t(value))); }
	constexpr Self operator~() const { return FromInt(TT(~uint32_t(Bits))); }

	Self &operator=(const Self &other) = default;
	Self &operator=(T value) { Bits = static_cast<TT>(value); return *this; }
	Self &operator|=(Self other) { Bits = TT(uint32_t(Bits) | uint32_t(other.Bits)); return *this; }
	Self &operator|=(T value) { Bits = TT(uint32_t(Bits) | uint32_t(value)); return *this; }
	Self &operator&=(Self other) { Bits = TT(uint32_t(Bits) & uint32_t(other.Bits)); return *this; }
	Self &operator&=(T value) { Bits = TT(uint32_t(Bits) & uint32_t(value)); return *this; }
	Self &operator^=(Self other) { Bits = TT(uint32_t(Bits) ^ uint32_t(other.Bits)); return *this; }
	Self &operator^=(T value) { Bits = TT(uint32_t(Bits) ^ uint32_t(value)); return *this; }

	// Lets a set stand in a condition or an integer expression.
	constexpr operator TT() const { return Bits; }
	constexpr TT GetValue() const { return Bits; }

	static constexpr Self FromInt(TT value) { return Self(RawBits(), value); }

	// Stores or loads the bits through the archive's operator for the storage integer: 4 bytes for
	// 32-bit storage, 2 for 16-bit, most significant first. The archive decides the direction.
	template<class Archive>
	Archive &Serialize(Archive &arc)
	{
		arc << Bits;
		return arc;
	}

private:
	TT Bits;
};

// Archives a set as its storage integer.
template<class Archive, typename T, typename TT>
inline auto operator<<(Archive &arc, TFlags<T, TT> &flags) -> decltype(arc << std::declval<TT &>(), static_cast<Archive &>(arc))
{
	return flags.Serialize(arc);
}

// Defines the or and the complement of flags of one enumeration so that they yield a set of
// that kind rather than a plain integer. Used once per flag-set type:
//   enum ActorFlag { ... }; typedef TFlags<ActorFlag> ActorFlags; DEFINE_TFLAGS_OPERATORS(ActorFlags)
#define DEFINE_TFLAGS_OPERATORS(Flags) \
	inline constexpr Flags operator|(Flags::EnumType a, Flags::EnumType b) \
	{ \
		return Flags::FromInt(Flags::IntType(uint32_t(a) | uint32_t(b))); \
	} \
	inline constexpr Flags operator~(Flags::EnumType a) \
	{ \
		return Flags::FromInt(Flags::IntType(~uint32_t(a))); \
	}

#endif

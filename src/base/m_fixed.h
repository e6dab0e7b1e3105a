// Fixed-point products and quotients of signed 32-bit values with any number of fraction bits.
// Every member forms its product or dividend exactly in 64 bits and returns the low 32 bits of the
// result, so results beyond 32 bits wrap (only the SafeDivScale family saturates).
// Products are shifted with the sign kept and so round toward negative infinity; quotients
// truncate toward zero. Demos and network games depend on these exact bits: do not "improve" the
// rounding.
//
// The members are named after the shift count: MulScale16 multiplies two fixed_t values,
// DivScale16 divides them, MulScale32 gives the upper half of a 64-bit product. Every family has
// the members 1 to 32, generated below; those in use are
//   MulScale5, 8, 12, 13, 14, 15, 16, 18, 19, 22, 23, 24, 30 and 32,
//   DMulScale3, 6, 10, 16, 18, 20 and DMulScale32, TMulScale8, 16 and 32,
//   DivScale6, 12, 13, 16, 21, DivScale30 and 32, SafeDivScale12, 16, 30 and 32.
#ifndef __M_FIXED_H__
#define __M_FIXED_H__

#include <stdint.h>
#include "basictypes.h"

namespace FixedDetail
{
	// Low 32 bits of a 64-bit value, read as signed.
	inline int32_t Low32(int64_t v)
	{
		return (int32_t)(uint32_t)(uint64_t)v;
	}

	// Arithmetic shift: the floor of v / 2^n.
	inline int32_t ShiftDown(int64_t v, int n)
	{
		return Low32(v >> n);
	}

	inline uint32_t Magnitude(int32_t a)
	{
		return a < 0 ? 0u - (uint32_t)a : (uint32_t)a;
	}

	// The answer for a quotient that does not fit, and for a zero divisor: the end of the range
	// on the quotient's side; with a zero divisor the dividend's sign alone decides (0 counts
	// as positive).
	inline int32_t Saturated(int32_t a, int32_t b)
	{
		return (a ^ b) < 0 ? INT32_MIN : INT32_MAX;
	}

	template<int N>
	inline int32_t MulScale(int32_t a, int32_t b)
	{
		static_assert(N >= 0 && N <= 63, "shift count out of range");
		return ShiftDown((int64_t)a * b, N);
	}

	// The sum is formed in unsigned 64-bit arithmetic so that the one sum that leaves the signed
	// range (all operands -2^31) wraps instead of overflowing; it is shifted once, after adding.
	template<int N>
	inline int32_t DMulScale(int32_t a, int32_t b, int32_t c, int32_t d)
	{
		static_assert(N >= 0 && N <= 63, "shift count out of range");
		uint64_t sum = (uint64_t)((int64_t)a * b) + (uint64_t)((int64_t)c * d);
		return ShiftDown((int64_t)sum, N);
	}

	template<int N>
	inline int32_t TMulScale(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
	{
		static_assert(N >= 0 && N <= 63, "shift count out of range");
		uint64_t sum = (uint64_t)((int64_t)a * b) + (uint64_t)((int64_t)c * d) + (uint64_t)((int64_t)e * f);
		return ShiftDown((int64_t)sum, N);
	}

	// a × 2^N is exact for N up to 32. A zero divisor answers like the SafeDivScale family
	// instead of trapping; the one quotient that does not exist in 64 bits (-2^63 / -1, only
	// reachable with N = 32) answers its low 32 bits, 0, as every other out-of-range quotient does.
	template<int N>
	inline int32_t DivScale(int32_t a, int32_t b)
	{
		static_assert(N >= 0 && N <= 32, "shift count out of range");
		if (b == 0) return Saturated(a, b);
		int64_t num = (int64_t)a * ((int64_t)1 << N);
		if (N == 32 && b == -1) return Low32((int64_t)(0 - (uint64_t)num));
		return Low32(num / b);
	}

	template<int N>
	inline int32_t SafeDivScale(int32_t a, int32_t b)
	{
		static_assert(N >= 1 && N <= 32, "shift count out of range");
		uint32_t ma = Magnitude(a), mb = Magnitude(b);
		bool overflow = (N == 32) ? (ma >= (mb >> 1)) : ((ma >> ((31 - N) & 31)) >= mb);
		if (overflow) return Saturated(a, b);
		return DivScale<N>(a, b);
	}
}

// (a × b) shifted right by n, rounded toward negative infinity; n from 0 to 63.
inline int32_t MulScale(int32_t a, int32_t b, int32_t n)
{
	return FixedDetail::ShiftDown((int64_t)a * b, n);
}

// (a × b) / c truncated toward zero, the product exact. A zero c answers 0x7FFFFFFF for a
// product of 0 or more and -2^31 for a negative one, like the saturating division.
inline int32_t Scale(int32_t a, int32_t b, int32_t c)
{
	int64_t prod = (int64_t)a * b;
	if (c == 0) return prod < 0 ? INT32_MIN : INT32_MAX;
	return FixedDetail::Low32(prod / c);
}

inline int32_t ksgn(int32_t a)
{
	return (a > 0) - (a < 0);
}

#define TARVEL_FIXED_SHIFTS(X) \
	X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) \
	X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32)

#define TARVEL_FIXED_MEMBERS(N) \
	inline int32_t MulScale##N(int32_t a, int32_t b) \
		{ return FixedDetail::MulScale<N>(a, b); } \
	inline int32_t DMulScale##N(int32_t a, int32_t b, int32_t c, int32_t d) \
		{ return FixedDetail::DMulScale<N>(a, b, c, d); } \
	inline int32_t TMulScale##N(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) \
		{ return FixedDetail::TMulScale<N>(a, b, c, d, e, f); } \
	inline int32_t DivScale##N(int32_t a, int32_t b) \
		{ return FixedDetail::DivScale<N>(a, b); } \
	inline int32_t SafeDivScale##N(int32_t a, int32_t b) \
		{ return FixedDetail::SafeDivScale<N>(a, b); }

TARVEL_FIXED_SHIFTS(TARVEL_FIXED_MEMBERS)

#undef TARVEL_FIXED_MEMBERS
#undef TARVEL_FIXED_SHIFTS

// The 16.16 operations under their everyday names. FixedDiv saturates instead of wrapping.
inline fixed_t FixedMul(fixed_t a, fixed_t b)
{
	return MulScale16(a, b);
}

inline fixed_t FixedDiv(fixed_t a, fixed_t b)
{
	return SafeDivScale16(a, b);
}

#endif

// Fast conversions of doubles to integers and to fixed point by magic-number addition: adding
// 1.5 × 2^52 moves the integer part into the low mantissa bits, where the addition itself has
// rounded it (to nearest, ties to even, the default rounding mode, which the engine never changes).
// The low 32 bits of the sum are the result, so values outside the 32-bit range wrap.
// They must stay bit-exact on every machine: the play code and the text parsers depend on them,
// and no two additions below may be merged into one constant.
#ifndef __XS_FLOAT_H__
#define __XS_FLOAT_H__

#include <stdint.h>
#include <string.h>
#include "basictypes.h"

// 1.5 × 2^52: between 2^52 and 2^53 neighbouring doubles are exactly 1 apart.
constexpr double xs_doublemagic = 6755399441055744.0;
// Added first by xs_RoundToInt so that halves go up instead of to the even neighbour.
constexpr double xs_doublemagicroundeps = 1.5e-8;
// Subtracted first by xs_FloorToInt: 0.5 - 1.5e-8 evaluated in double (0.499999985).
constexpr double xs_doublemagicfloor = 0.5 - xs_doublemagicroundeps;

// v rounded to nearest, ties to even, modulo 2^32. Exact for |v| below 2^31 and of no use from
// 2^51 on; an infinity gives 0.
inline int32_t xs_CRoundToInt(double v, double magic = xs_doublemagic)
{
	// The sum is rounded to a double before its bits are read (SSE2 arithmetic keeps no excess
	// precision).
	double s = v + magic;
	uint64_t bits;
	memcpy(&bits, &s, sizeof(bits));
	return (int32_t)(uint32_t)bits;
}

// v rounded to nearest with halves going up (2.5 gives 3, -2.5 gives -2), below 2^28 in
// magnitude; from there on the nudge is lost and ties go to even.
inline int32_t xs_RoundToInt(double v)
{
	return xs_CRoundToInt(v + xs_doublemagicroundeps);
}

// The bits of xs_RoundToInt as unsigned: a negative count of angle units becomes an angle_t.
inline uint32_t xs_RoundToUInt(double v)
{
	return (uint32_t)xs_RoundToInt(v);
}

// The floor of v below 2^28 in magnitude, except that a value less than 1.5e-8 below an integer
// gives that integer.
inline int32_t xs_FloorToInt(double v, double offset = xs_doublemagicfloor)
{
	return xs_CRoundToInt(v - offset);
}

// The ceiling of v, the mirror of xs_FloorToInt: a value less than 1.5e-8 above an integer gives
// that integer.
inline int32_t xs_CeilToInt(double v, double offset = xs_doublemagicfloor)
{
	return xs_CRoundToInt(v + offset);
}

// v truncated toward zero, with the same 1.5e-8 tolerance as the floor and ceiling.
inline int32_t xs_ToInt(double v)
{
	return v < 0 ? xs_CeilToInt(v) : xs_FloorToInt(v);
}

// Conversion to a fixed-point number with N fraction bits: the magic scaled down by 2^N leaves
// neighbouring doubles 2^-N apart, so v × 2^N is rounded to nearest with ties to even (no nudge).
// For N = 16 it is exact below 32768 in magnitude and wraps modulo 2^32 up to 2^35.
template<int N>
class xs_Fix
{
	static_assert(N >= 0 && N <= 32, "fraction bits out of range");
public:
	static int32_t xs_ConvertToFixed(double v)
	{
		return xs_CRoundToInt(v, xs_doublemagic / (double)(1ull << N));
	}

	static int32_t ToFix(double v)
	{
		return xs_ConvertToFixed(v);
	}
};

#endif

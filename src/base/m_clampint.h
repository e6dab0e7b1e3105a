// The one conversion of a number read from outside data (definition texts, scripts, maps) into an
// integer or fixed-point value. A double past the range of int32_t is undefined behaviour to
// convert and wraps in the magic-number conversions, so a huge value in a lump would come out
// with the wrong sign; here it saturates at the end of the range instead, and a NaN gives 0.
// Callers that round do so on the double first (std::round, floor (v + 0.5)) and then convert.
#ifndef __M_CLAMPINT_H__
#define __M_CLAMPINT_H__

#include <stdint.h>
#include <stdlib.h>

#include "xs_Float.h"

// v truncated toward zero and limited to low ... high; a NaN gives 0 limited the same way.
inline int32_t ClampToInt(double v, int32_t low = INT32_MIN, int32_t high = INT32_MAX)
{
	if (v != v) v = 0;
	if (v <= double(low)) return low;
	if (v >= double(high)) return high;
	return int32_t(v);
}

// A sum or product formed in 64 bits, limited to low ... high instead of wrapping.
inline int32_t SaturateInt32(int64_t v, int32_t low = INT32_MIN, int32_t high = INT32_MAX)
{
	return v < low ? low : v > high ? high : int32_t(v);
}

// v as a 16.16 fixed-point value, the product with 65536 truncated toward zero and saturated.
inline int32_t ClampToFixed(double v)
{
	return ClampToInt(v * 65536.0);
}

// v as a 16.16 fixed-point value rounded to the nearest, ties to even (the engine's rounding
// conversion of map and script values), saturated at the ends of the range; a NaN gives 0.
inline int32_t ClampToFixedRounded(double v)
{
	const double scaled = v * 65536.0;
	if (!(scaled >= -2147483648.5)) return v != v ? 0 : INT32_MIN;
	if (scaled >= 2147483647.5) return INT32_MAX;
	return xs_Fix<16>::ToFix(v);
}

// The digits at the start of text in the given base (after blanks and an optional sign, as atoi and
// strtoul read them; 0 when there are none), saturated at the ends of the int32_t range.
inline int32_t ClampedDigits(const char *text, int base = 10)
{
	long long v = strtoll(text, nullptr, base);
	return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// The same for an unsigned 32-bit value: a number past its range reads as the largest value.
inline uint32_t ClampedUnsignedDigits(const char *text, int base = 16)
{
	unsigned long long v = strtoull(text, nullptr, base);
	return v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}

// A 32-bit value read from the digits at the start of text, signed or not: any number that fits 32
// bits either way keeps its bits, so -5 and 4294967291 read alike, as a seed or a mask printed
// signed must read back as itself. Past either end it saturates at that end of the int32_t range.
inline int32_t ClampedDigitBits(const char *text, int base = 10)
{
	long long v = strtoll(text, nullptr, base);
	return v < INT32_MIN ? INT32_MIN : v > (long long)UINT32_MAX ? INT32_MAX : int32_t(uint32_t(v));
}

#endif

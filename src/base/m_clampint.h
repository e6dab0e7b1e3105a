// The one conversion of a number read from outside data (definition texts, scripts, maps) into an
// integer or fixed-point value. A double past the range of int32_t is undefined behaviour to
// convert and wraps in the magic-number conversions, so a huge value in a lump would come out
// with the wrong sign; here it saturates at the end of the range instead, and a NaN gives 0.
// Callers that round do so on the double first (std::round, floor (v + 0.5)) and then convert.
#ifndef __M_CLAMPINT_H__
#define __M_CLAMPINT_H__

#include <stdint.h>

// v truncated toward zero and limited to low ... high; a NaN gives 0 limited the same way.
inline int32_t ClampToInt(double v, int32_t low = INT32_MIN, int32_t high = INT32_MAX)
{
	if (v != v) v = 0;
	if (v <= double(low)) return low;
	if (v >= double(high)) return high;
	return int32_t(v);
}

// v as a 16.16 fixed-point value, the product with 65536 truncated toward zero and saturated.
inline int32_t ClampToFixed(double v)
{
	return ClampToInt(v * 65536.0);
}

#endif

// The clamped conversion of numbers read from outside data: truncation (or rounding) inside the range,
// saturation past it and at infinities, NaN as 0, and the optional narrower limits.
#include <gtest/gtest.h>
#include <limits>
#include "m_clampint.h"

static const double Inf = std::numeric_limits<double>::infinity();
static const double NaN = std::numeric_limits<double>::quiet_NaN();

// Each row: an input, its integer, its 16.16 fixed-point value and that value rounded (ties to even).
struct ClampCase { double v; int32_t toInt, toFixed, toRoundedFixed; };
static const ClampCase clampCases[] = {
	{ 0.0, 0, 0, 0 },
	{ 2.9, 2, 190054, 190054 },
	{ -2.9, -2, -190054, -190054 },
	{ 0.5, 0, 32768, 32768 },
	{ 0.5 / 65536, 0, 0, 0 },
	{ 1.5 / 65536, 0, 1, 2 },
	{ 0.75 / 65536, 0, 0, 1 },
	{ -1.0 / 65536, 0, -1, -1 },
	{ 32767.99999, 32767, 2147483647, 2147483647 },
	{ 32767.999999, 32767, 2147483647, INT32_MAX },
	{ 32768.0, 32768, INT32_MAX, INT32_MAX },
	{ -32768.0, -32768, INT32_MIN, INT32_MIN },
	{ -32768.000001, -32768, INT32_MIN, INT32_MIN },
	{ -40000.0, -40000, INT32_MIN, INT32_MIN },
	{ 2147483647.0, INT32_MAX, INT32_MAX, INT32_MAX },
	{ 2147483647.5, INT32_MAX, INT32_MAX, INT32_MAX },
	{ 2147483648.0, INT32_MAX, INT32_MAX, INT32_MAX },
	{ -2147483648.0, INT32_MIN, INT32_MIN, INT32_MIN },
	{ -2147483649.0, INT32_MIN, INT32_MIN, INT32_MIN },
	{ 1e300, INT32_MAX, INT32_MAX, INT32_MAX },
	{ -1e300, INT32_MIN, INT32_MIN, INT32_MIN },
	{ Inf, INT32_MAX, INT32_MAX, INT32_MAX },
	{ -Inf, INT32_MIN, INT32_MIN, INT32_MIN },
	{ NaN, 0, 0, 0 },
};

TEST(ClampInt, ConvertsEveryValueInsideTheRange)
{
	for (const ClampCase &c : clampCases)
	{
		EXPECT_EQ(ClampToInt(c.v), c.toInt) << "ClampToInt(" << c.v << ")";
		EXPECT_EQ(ClampToFixed(c.v), c.toFixed) << "ClampToFixed(" << c.v << ")";
		EXPECT_EQ(ClampToFixedRounded(c.v), c.toRoundedFixed) << "ClampToFixedRounded(" << c.v << ")";
	}
}

TEST(ClampInt, NarrowerLimits)
{
	static const struct { double v; int32_t low, high, expected; } cases[] = {
		{ 300.7, 0, 255, 255 }, { -5.0, 0, 255, 0 }, { 17.9, 0, 255, 17 }, { NaN, 1, 254, 1 },
		{ Inf, 1, 254, 254 }, { -0.9, -10, 10, 0 },
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(ClampToInt(c.v, c.low, c.high), c.expected) << c.v << " in " << c.low << ".." << c.high;
	}
}

// Digits read as a 32-bit value: what fits 32 bits signed or unsigned keeps its bits, the rest
// saturates at the end of the int32_t range it passed.
TEST(ClampInt, DigitBitsKeepEveryThirtyTwoBitValue)
{
	static const struct { const char *text; int base; int32_t expected; } cases[] = {
		{ "12345", 10, 12345 }, { "  -5x", 10, -5 }, { "4294967291", 10, -5 },
		{ "3000000000", 10, int32_t(3000000000u) }, { "-2147483648", 10, INT32_MIN },
		{ "-2147483649", 10, INT32_MIN }, { "4294967296", 10, INT32_MAX }, { "99999999999999999999", 10, INT32_MAX },
		{ "-99999999999999999999", 10, INT32_MIN }, { "junk", 10, 0 }, { "0xffffffff", 0, -1 }, { "010", 0, 8 },
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(ClampedDigitBits(c.text, c.base), c.expected) << c.text;
	}
}

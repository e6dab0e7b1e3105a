// Magic-number conversions of doubles: rounding to nearest with ties to even, halves up, floor,
// fixed point, and how each wraps outside the 32-bit range.
#include <gtest/gtest.h>
#include <math.h>
#include <limits>
#include "xs_Float.h"

// Each row: an input and what each conversion must give for it.
struct RoundCase { double v; int32_t cround, round, floor, fix; };

static const RoundCase roundCases[] = {
	{ 0.5, 0, 1, 0, 32768 },
	{ 1.5, 2, 2, 1, 98304 },
	{ 2.5, 2, 3, 2, 163840 },
	{ -0.5, 0, 0, -1, -32768 },
	{ -1.5, -2, -1, -2, -98304 },
	{ -2.5, -2, -2, -3, -163840 },
	{ 0.75, 1, 1, 0, 49152 },
	{ -0.75, -1, -1, -1, -49152 },
	{ 0.49999999, 0, 1, 0, 32768 },
	{ 0.99999999, 1, 1, 1, 65536 },
	{ 2147483648.0, INT32_MIN, INT32_MIN, INT32_MIN, 0 },
	{ 4294967296.0, 0, 0, 0, 0 },
	{ 268435456.5, 268435456, 268435456, 268435456, 32768 },
	{ 268435457.0, 268435457, 268435457, 268435456, 65536 },
	{ 2.9, 3, 3, 2, 190054 },
	{ 0.0, 0, 0, 0, 0 },
	{ -3.0, -3, -3, -3, -196608 },
};

TEST(XsFloat, ConversionsOfEdgeValues)
{
	for (const RoundCase &c : roundCases)
	{
		EXPECT_EQ(xs_CRoundToInt(c.v), c.cround) << "xs_CRoundToInt(" << c.v << ")";
		EXPECT_EQ(xs_RoundToInt(c.v), c.round) << "xs_RoundToInt(" << c.v << ")";
		EXPECT_EQ(xs_FloorToInt(c.v), c.floor) << "xs_FloorToInt(" << c.v << ")";
		EXPECT_EQ(xs_Fix<16>::ToFix(c.v), c.fix) << "xs_Fix<16>::ToFix(" << c.v << ")";
		EXPECT_EQ(xs_Fix<16>::xs_ConvertToFixed(c.v), c.fix) << "xs_ConvertToFixed(" << c.v << ")";
	}
}

TEST(XsFloat, ConstantsAreTheDocumentedDoubles)
{
	EXPECT_EQ(xs_doublemagic, 6755399441055744.0);
	EXPECT_EQ(xs_doublemagicroundeps, 1.5e-8);
	EXPECT_EQ(xs_doublemagicfloor, 0.499999985);
	EXPECT_EQ(xs_doublemagic / 65536, 103079215104.0);
}

TEST(XsFloat, FixedPointTiesGoToEven)
{
	EXPECT_EQ(xs_Fix<16>::ToFix(0.1), 6554);
	EXPECT_EQ(xs_Fix<16>::ToFix(1.0 / 3), 21845);
	EXPECT_EQ(xs_Fix<16>::ToFix(0.5 / 65536), 0);
	EXPECT_EQ(xs_Fix<16>::ToFix(1.5 / 65536), 2);
	EXPECT_EQ(xs_Fix<16>::ToFix(2.5 / 65536), 2);
	EXPECT_EQ(xs_Fix<16>::ToFix(-1.5 / 65536), -2);
	EXPECT_EQ(xs_Fix<16>::ToFix(32768.0), INT32_MIN);
	EXPECT_EQ(xs_Fix<16>::ToFix(-32768.0), INT32_MIN);
	EXPECT_EQ(xs_Fix<16>::ToFix(32767.99998474121), 0x7FFFFFFF);
}

// Below 32768 the conversion to fixed point is the nearest 1/65536 with ties to even, which the
// C library's nearbyint gives under the default rounding mode.
TEST(XsFloat, FixedPointAgreesWithNearbyint)
{
	uint32_t state = 1;
	for (int i = 0; i < 20000; i++)
	{
		state = state * 1664525u + 1013904223u;
		double v = ((int32_t)state) / 65536.0 * (1 + (state & 7) / 1e6);	// not all on the grid
		if (fabs(v) >= 32767) continue;
		ASSERT_EQ(xs_Fix<16>::ToFix(v), (int32_t)nearbyint(v * 65536)) << "v = " << v;
		ASSERT_EQ(xs_CRoundToInt(v), (int32_t)nearbyint(v)) << "v = " << v;
	}
}

TEST(XsFloat, UnsignedRoundingWraps)
{
	EXPECT_EQ(xs_RoundToUInt(-1.0), 0xFFFFFFFFu);
	EXPECT_EQ(xs_RoundToUInt(4294967295.0), 4294967295u);
	EXPECT_EQ(xs_RoundToUInt(2147483648.0), 0x80000000u);
	EXPECT_EQ(xs_RoundToUInt(-0.5), 0u);
}

TEST(XsFloat, InfinityAndDefaultNaNGiveZero)
{
	const double inf = std::numeric_limits<double>::infinity();
	EXPECT_EQ(xs_CRoundToInt(inf), 0);
	EXPECT_EQ(xs_CRoundToInt(-inf), 0);
	EXPECT_EQ(xs_CRoundToInt(std::numeric_limits<double>::quiet_NaN()), 0);	// no payload bits
}

TEST(XsFloat, CeilingAndTruncation)
{
	struct Case { double v; int32_t ceil, trunc; };
	const Case cases[] = {
		{ 2.1, 3, 2 }, { 2.0, 2, 2 }, { -0.5, 0, 0 }, { -2.9, -2, -2 }, { 2.9, 3, 2 },
		{ 1.00000001, 1, 1 }, { -7.0, -7, -7 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(xs_CeilToInt(c.v), c.ceil) << "xs_CeilToInt(" << c.v << ")";
		EXPECT_EQ(xs_ToInt(c.v), c.trunc) << "xs_ToInt(" << c.v << ")";
	}
}

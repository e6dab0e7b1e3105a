// Fixed-point products and quotients: every family member for every shift count against a 128-bit
// reference over edge values, and the exact results that other code relies on.
#include <gtest/gtest.h>
#include <stdint.h>
#include "m_fixed.h"

// Checks the fixed-point functions by recomputing each result in 128-bit arithmetic, where
// products, sums and shifted dividends of 32-bit inputs cannot overflow, and cutting it to 32 bits
// only at the end. A table pairs each shift count with its functions, and the loops run that table
// against pairs of edge values. Four- and six-argument products would need far too many
// combinations, so they draw pseudo-random tuples from the same values. Two tables of literal
// results back this up without using the reference functions.
typedef __int128 i128;

namespace
{

typedef int32_t (*Mul2)(int32_t, int32_t);
typedef int32_t (*Mul4)(int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*Mul6)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

// One shift count with the functions that carry it in their names, held as pointers so a loop can
// call them and hand the same N to the reference.
struct Member
{
	int N;
	Mul2 mul, div, safediv;
	Mul4 dmul;
	Mul6 tmul;
};

// The shift count is pasted onto each name, so N must be a plain literal. The trailing comma lets
// the rows below stand without separators.
#define MEMBER(N) { N, MulScale##N, DivScale##N, SafeDivScale##N, DMulScale##N, TMulScale##N },
const Member members[] = {
	MEMBER(1) MEMBER(2) MEMBER(3) MEMBER(4) MEMBER(5) MEMBER(6) MEMBER(7) MEMBER(8)
	MEMBER(9) MEMBER(10) MEMBER(11) MEMBER(12) MEMBER(13) MEMBER(14) MEMBER(15) MEMBER(16)
	MEMBER(17) MEMBER(18) MEMBER(19) MEMBER(20) MEMBER(21) MEMBER(22) MEMBER(23) MEMBER(24)
	MEMBER(25) MEMBER(26) MEMBER(27) MEMBER(28) MEMBER(29) MEMBER(30) MEMBER(31) MEMBER(32)
};
#undef MEMBER

// Zero and INT32_MIN are in the list, so the pair loops also reach zero divisors and INT32_MIN /
// -1. Adding a value lengthens those loops quadratically and changes the tuples Picker yields.
const int32_t edges[] = {
	0, 1, -1, 2, -2, 3, -3, 5, -7, 0x7FFF, 0x8000, -0x8000, 0xFFFF, 0x10000, -0x10000, 0x12345,
	-0x12345, 12345678, -87654321, 0x40000000, -0x40000000, 0x7FFFFFFE, INT32_MAX, INT32_MIN,
	INT32_MIN + 1,
};

int32_t Low32(i128 v)
{
	// Going through unsigned keeps the value modulo 2^32: 0x7FFFFFFF * 65536 leaves 0xFFFF0000,
	// which reads as -65536.
	return (int32_t)(uint32_t)(unsigned __int128)v;
}

// The floor of v / 2^n: the shift of a signed 128-bit value keeps the sign.
int32_t RefShift(i128 v, int n)
{
	return Low32(v >> n);
}

// Differing signs give the minimum, equal signs the maximum. Zero counts as non-negative, so 0 / 0
// gives INT32_MAX.
int32_t RefSaturate(int32_t a, int32_t b)
{
	return (a < 0) != (b < 0) ? INT32_MIN : INT32_MAX;
}

// A zero divisor answers like the saturating family (the dividend's sign decides).
int32_t RefDiv(int32_t a, int32_t b, int n)
{
	if (b == 0) return RefSaturate(a, 0);
	// Multiplying by 2^n avoids left-shifting a negative number. The division truncates toward
	// zero, unlike RefShift: -65536 / 3 is -21845, where a floor would give -21846.
	return Low32((i128)a * ((i128)1 << n) / b);
}

int32_t RefSafeDiv(int32_t a, int32_t b, int n)
{
	if (b == 0) return RefSaturate(a, b);
	// Widening comes before the negation because the magnitude of INT32_MIN, 2^31, does not fit in
	// int32_t.
	i128 ma = a < 0 ? -(i128)a : a, mb = b < 0 ? -(i128)b : b;
	bool overflow;
	// A magnitude of exactly 2^31 counts as overflow even for a negative result, which is harmless
	// since saturation gives the same INT32_MIN. The n = 32 test is coarser: 1 / 4 passes (1 < 2)
	// and yields 0x40000000, but 1 / 3 saturates (1 >= 1) although 1431655765 would fit.
	if (n < 32) overflow = (ma << n) / mb >= ((i128)1 << 31);	// the true quotient does not fit
	else overflow = ma >= (mb >> 1);							// the 32-bit member's own test
	if (overflow) return RefSaturate(a, b);
	return Low32((i128)a * ((i128)1 << n) / b);
}

// A small deterministic generator to pick tuples of edge values for the wider products.
struct Picker
{
	uint32_t state = 12345;
	int32_t Next()
	{
		state = state * 1664525u + 1013904223u;
		// The index comes from the upper half of the state because the low bits of a power-of-two
		// generator repeat after short periods.
		return edges[(state >> 16) % countof(edges)];
	}
};

}

TEST(FixedPoint, MulScaleMatchesReferenceForEveryShift)
{
	for (const Member &m : members)
		for (int32_t a : edges)
			for (int32_t b : edges)
			{
				int32_t want = RefShift((i128)a * b, m.N);
				ASSERT_EQ(m.mul(a, b), want) << "MulScale" << m.N << "(" << a << ", " << b << ")";
				ASSERT_EQ(MulScale(a, b, m.N), want) << "MulScale(" << a << ", " << b << ", " << m.N << ")";
			}
}

// Products lie between -2^62 and 2^62, so a shift of 62 still gives 1 for INT32_MIN squared, while
// 63 leaves only 0 or -1.
TEST(FixedPoint, VariableShiftCoversZeroToSixtyThree)
{
	for (int n : { 0, 33, 47, 62, 63 })
		for (int32_t a : edges)
			for (int32_t b : edges)
				ASSERT_EQ(MulScale(a, b, n), RefShift((i128)a * b, n)) << "MulScale(" << a << ", " << b << ", " << n << ")";
}

TEST(FixedPoint, DMulAndTMulShiftTheSumOnce)
{
	for (const Member &m : members)
	{
		// A fresh picker restarts the sequence, so every shift count sees the same tuples and a
		// failure repeats.
		Picker pick;
		for (int i = 0; i < 1500; i++)
		{
			// Separate declarators draw the values in a fixed order, which function arguments
			// would not guarantee.
			int32_t a = pick.Next(), b = pick.Next(), c = pick.Next(), d = pick.Next(), e = pick.Next(), f = pick.Next();
			ASSERT_EQ(m.dmul(a, b, c, d), RefShift((i128)a * b + (i128)c * d, m.N))
				<< "DMulScale" << m.N << "(" << a << ", " << b << ", " << c << ", " << d << ")";
			ASSERT_EQ(m.tmul(a, b, c, d, e, f), RefShift((i128)a * b + (i128)c * d + (i128)e * f, m.N))
				<< "TMulScale" << m.N << "(" << a << ", " << b << ", " << c << ", " << d << ", " << e << ", " << f << ")";
		}
		// The sums that leave the signed 64-bit range wrap instead of overflowing.
		int32_t M = INT32_MIN;
		// The sum is 2^63, one past the signed 64-bit maximum. With shifts up to 32 the result
		// uses only bits 0 to 63, so a wrapped 64-bit sum still matches the reference.
		EXPECT_EQ(m.dmul(M, M, M, M), RefShift((i128)M * M * 2, m.N)) << "DMulScale" << m.N << " of all -2^31";
		EXPECT_EQ(m.tmul(M, M, M, M, M, M), RefShift((i128)M * M * 3, m.N)) << "TMulScale" << m.N << " of all -2^31";
	}
}

TEST(FixedPoint, DivScaleMatchesReferenceForEveryShift)
{
	for (const Member &m : members)
		for (int32_t a : edges)
			for (int32_t b : edges)
				ASSERT_EQ(m.div(a, b), RefDiv(a, b, m.N)) << "DivScale" << m.N << "(" << a << ", " << b << ")";
}

TEST(FixedPoint, SafeDivScaleMatchesReferenceForEveryShift)
{
	for (const Member &m : members)
		for (int32_t a : edges)
			for (int32_t b : edges)
				ASSERT_EQ(m.safediv(a, b), RefSafeDiv(a, b, m.N)) << "SafeDivScale" << m.N << "(" << a << ", " << b << ")";
}

TEST(FixedPoint, ScaleMatchesReference)
{
	for (int32_t a : edges)
		for (int32_t b : edges)
			for (int32_t c : edges)
			{
				i128 prod = (i128)a * b;
				// With a zero divisor the sign of the whole product decides, not that of the first
				// argument; a zero product gives INT32_MAX.
				int32_t want = c == 0 ? (prod < 0 ? INT32_MIN : INT32_MAX) : Low32(prod / c);
				ASSERT_EQ(Scale(a, b, c), want) << "Scale(" << a << ", " << b << ", " << c << ")";
			}
}

// Each row: a call written out and the exact result it must give.
struct ExactCase { const char *call; int32_t got; int32_t want; };

TEST(FixedPoint, ExactResults)
{
	// The calls run while the table is being built, before the first comparison; the text is there
	// only to name a failing row.
	const ExactCase cases[] = {
		{ "MulScale16(0x10000, 0x10000)", MulScale16(0x10000, 0x10000), 0x10000 },
		{ "MulScale16(1, 1)", MulScale16(1, 1), 0 },
		{ "MulScale16(-1, 1)", MulScale16(-1, 1), -1 },
		{ "MulScale16(0x40000000, 0x40000000)", MulScale16(0x40000000, 0x40000000), 0 },
		{ "MulScale32(0x40000000, 4)", MulScale32(0x40000000, 4), 1 },
		{ "MulScale32(-1, 1)", MulScale32(-1, 1), -1 },
		{ "DMulScale16(0x8000, 1, 0x8000, 1)", DMulScale16(0x8000, 1, 0x8000, 1), 1 },
		{ "MulScale16(0x8000, 1)", MulScale16(0x8000, 1), 0 },
		{ "DivScale16(1, 3)", DivScale16(1, 3), 21845 },
		{ "DivScale16(-1, 3)", DivScale16(-1, 3), -21845 },
		{ "DivScale16(0x7FFFFFFF, 1)", DivScale16(0x7FFFFFFF, 1), -65536 },
		{ "SafeDivScale16(0x7FFF, 1)", SafeDivScale16(0x7FFF, 1), 0x7FFF0000 },
		{ "SafeDivScale16(0x8000, 1)", SafeDivScale16(0x8000, 1), 0x7FFFFFFF },
		{ "SafeDivScale16(-0x8000, 1)", SafeDivScale16(-0x8000, 1), INT32_MIN },
		{ "SafeDivScale16(5, 0)", SafeDivScale16(5, 0), 0x7FFFFFFF },
		{ "SafeDivScale16(0, 0)", SafeDivScale16(0, 0), 0x7FFFFFFF },
		{ "SafeDivScale16(-5, 0)", SafeDivScale16(-5, 0), INT32_MIN },
		{ "SafeDivScale32(1, 4)", SafeDivScale32(1, 4), 0x40000000 },
		{ "SafeDivScale32(1, 3)", SafeDivScale32(1, 3), 0x7FFFFFFF },
		{ "DivScale32(1, 3)", DivScale32(1, 3), 1431655765 },
		{ "SafeDivScale30(2, 1)", SafeDivScale30(2, 1), 0x7FFFFFFF },
		{ "SafeDivScale30(3, 2)", SafeDivScale30(3, 2), 1610612736 },
		{ "SafeDivScale12(-0x80000, 1)", SafeDivScale12(-0x80000, 1), INT32_MIN },
		{ "SafeDivScale12(0x7FFFF, 1)", SafeDivScale12(0x7FFFF, 1), 0x7FFFF000 },
		{ "Scale(0x7FFFFFFF, 2, 2)", Scale(0x7FFFFFFF, 2, 2), 0x7FFFFFFF },
		{ "Scale(-7, 1, 2)", Scale(-7, 1, 2), -3 },
		{ "ksgn(-5)", ksgn(-5), -1 },
		{ "ksgn(0)", ksgn(0), 0 },
		{ "ksgn(7)", ksgn(7), 1 },
		{ "ksgn(INT32_MIN)", ksgn(INT32_MIN), -1 },
		{ "FixedMul(0x18000, 0x20000)", FixedMul(0x18000, 0x20000), 0x30000 },
		{ "FixedDiv(0x30000, 0x20000)", FixedDiv(0x30000, 0x20000), 0x18000 },
		{ "FixedDiv(0x10000, 0)", FixedDiv(0x10000, 0), 0x7FFFFFFF },
	};
	for (const ExactCase &c : cases)
	{
		EXPECT_EQ(c.got, c.want) << c.call;
	}
}

// Zero divisors and the one 64-bit quotient that does not exist give defined answers instead of
// trapping (these calls would stop the process with a division fault otherwise).
TEST(FixedPoint, DivisionFaultsAreDefined)
{
	// INT32_MIN * 2^32 / -1 is 2^63, which no signed 64-bit quotient can hold; its low 32 bits are
	// 0, so DivScale32 must return 0 while SafeDivScale32 saturates to INT32_MAX.
	const ExactCase cases[] = {
		{ "DivScale16(5, 0)", DivScale16(5, 0), INT32_MAX },
		{ "DivScale16(0, 0)", DivScale16(0, 0), INT32_MAX },
		{ "DivScale16(-5, 0)", DivScale16(-5, 0), INT32_MIN },
		{ "DivScale32(INT32_MIN, 0)", DivScale32(INT32_MIN, 0), INT32_MIN },
		{ "DivScale32(INT32_MIN, -1)", DivScale32(INT32_MIN, -1), 0 },
		{ "DivScale32(INT32_MAX, -1)", DivScale32(INT32_MAX, -1), 0 },
		{ "DivScale31(INT32_MIN, -1)", DivScale31(INT32_MIN, -1), 0 },
		{ "Scale(3, 4, 0)", Scale(3, 4, 0), INT32_MAX },
		{ "Scale(0, 4, 0)", Scale(0, 4, 0), INT32_MAX },
		{ "Scale(-3, 4, 0)", Scale(-3, 4, 0), INT32_MIN },
		{ "Scale(INT32_MIN, INT32_MIN, -1)", Scale(INT32_MIN, INT32_MIN, -1), 0 },
		{ "SafeDivScale32(INT32_MIN, -1)", SafeDivScale32(INT32_MIN, -1), INT32_MAX },
	};
	for (const ExactCase &c : cases)
	{
		EXPECT_EQ(c.got, c.want) << c.call;
	}
}

TEST(FixedPoint, VariableShiftEqualsNamedMember)
{
	for (int32_t a : edges)
		for (int32_t b : edges)
		{
			ASSERT_EQ(MulScale(a, b, 16), MulScale16(a, b)) << a << ", " << b;
			ASSERT_EQ(MulScale(a, b, 32), MulScale32(a, b)) << a << ", " << b;
		}
}

// Tests of the double-to-text conversion: the exact results of the edge cases, the shortest
// round-trip form against reading the digits back, and the fixed-count modes against the C
// library's own correctly rounded %e and %f over a large set of doubles.

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "gdtoa/gdtoa.h"

namespace
{
	struct Result
	{
		std::string digits;
		int decpt;
		int sign;
	};

	Result Convert(double d, int mode, int ndigits)
	{
		Result r;
		char *end = nullptr;
		char *s = dtoa(d, mode, ndigits, &r.decpt, &r.sign, &end);
		r.digits.assign(s, end);
		EXPECT_EQ(*end, 0);
		EXPECT_EQ(strlen(s), size_t(end - s));
		if (d != 0 && !r.digits.empty())
		{
			EXPECT_NE(r.digits.back(), '0') << "trailing zero for " << d << " mode " << mode;
		}
		freedtoa(s);
		return r;
	}

	double FromBits(uint64_t u)
	{
		double d;
		memcpy(&d, &u, sizeof(d));
		return d;
	}

	uint64_t ToBits(double d)
	{
		uint64_t u;
		memcpy(&u, &d, sizeof(u));
		return u;
	}

	std::string Describe(double d)
	{
		char buf[64];
		snprintf(buf, sizeof(buf), "%.17g (0x%016llx)", d, (unsigned long long)ToBits(d));
		return buf;
	}

	// Reads digits with the decimal point at decpt back into a double.
	double ReadBack(const std::string &digits, int decpt, int sign = 0)
	{
		std::string text = (sign ? "-0." : "0.") + digits + "e" + std::to_string(decpt);
		return strtod(text.c_str(), nullptr);
	}

	// The value as %.*e would print it with sig significant digits, built from mode 2.
	std::string ExpFromDtoa(double d, int sig)
	{
		Result r = Convert(d, 2, sig);
		std::string digits = r.digits;
		digits.resize(sig, '0');
		int e = r.decpt - 1;
		char expo[16];
		snprintf(expo, sizeof(expo), "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
		std::string out = r.sign ? "-" : "";
		out += digits[0];
		if (sig > 1) out += "." + digits.substr(1);
		return out + expo;
	}

	// The value as %.*f would print it, built from mode 3.
	std::string FixedFromDtoa(double d, int places)
	{
		Result r = Convert(d, 3, places);
		std::string out = r.sign ? "-" : "";
		std::string intpart, frac;
		if (r.decpt > 0)
		{
			intpart = r.digits.substr(0, std::min<size_t>(r.decpt, r.digits.size()));
			intpart.resize(r.decpt, '0');
			if (size_t(r.decpt) < r.digits.size()) frac = r.digits.substr(r.decpt);
		}
		else
		{
			intpart = "0";
			frac = std::string(-r.decpt, '0') + r.digits;
		}
		frac.resize(places, '0');
		out += intpart;
		if (places > 0) out += "." + frac;
		return out;
	}

	// A spread of doubles: random bit patterns, subnormals, powers of two and of ten, ties in
	// decimal, whole numbers, and the extremes.
	std::vector<double> TestDoubles(size_t randomCount)
	{
		std::vector<double> v;
		std::mt19937_64 rng(20240611);
		for (size_t i = 0; i < randomCount; ++i)
		{
			double d = FromBits(rng() & 0x7fffffffffffffffull);
			if (std::isfinite(d)) v.push_back(d);
		}
		for (size_t i = 0; i < randomCount / 8; ++i)
		{
			v.push_back(FromBits(rng() & 0x000fffffffffffffull));				// subnormal
			v.push_back(double(rng() >> (rng() % 64)));								// whole numbers
			v.push_back(double(int64_t(rng() % 2000000) - 1000000) / 8.0);		// decimal ties
			v.push_back(std::ldexp(double(rng() >> 11), int(rng() % 200) - 100));	// moderate range
		}
		for (int e = -1074; e <= 1023; ++e) v.push_back(std::ldexp(1.0, e));
		for (int e = -323; e <= 308; ++e) v.push_back(strtod(("1e" + std::to_string(e)).c_str(), nullptr));
		const double extremes[] = {
			std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
			std::numeric_limits<double>::denorm_min(), 0.1, 0.5, 1.5, 2.5, 2.675, 5e-324, 9007199254740993.0,
			999999999999999.0, 1e15, 1e16, 123456789012345678.0, 0.000123456789,
		};
		for (double d : extremes) v.push_back(d);
		return v;
	}
}

TEST(Dtoa, SpecialValuesAndZero)
{
	Result r = Convert(0.0, 0, 0);
	EXPECT_EQ(r.digits, "0");
	EXPECT_EQ(r.decpt, 1);
	EXPECT_EQ(r.sign, 0);
	r = Convert(-0.0, 2, 5);
	EXPECT_EQ(r.digits, "0");
	EXPECT_EQ(r.decpt, 1);
	EXPECT_EQ(r.sign, 1);

	const double inf = std::numeric_limits<double>::infinity();
	r = Convert(inf, 0, 0);
	EXPECT_EQ(r.digits, "Infinity");
	EXPECT_EQ(r.decpt, 9999);
	EXPECT_EQ(r.sign, 0);
	r = Convert(-inf, 3, 2);
	EXPECT_EQ(r.digits, "Infinity");
	EXPECT_EQ(r.sign, 1);
	r = Convert(std::numeric_limits<double>::quiet_NaN(), 2, 6);
	EXPECT_EQ(r.digits, "NaN");
	EXPECT_EQ(r.decpt, 9999);
	r = Convert(-std::numeric_limits<double>::quiet_NaN(), 0, 0);
	EXPECT_EQ(r.sign, 1);
}

// Each row: a value, a mode and digit count, and the exact digits and decimal-point position.
struct ExactCase { double value; int mode; int ndigits; const char *digits; int decpt; };
static const ExactCase exactCases[] = {
	{ 1.0, 0, 0, "1", 1 },
	{ 0.1, 0, 0, "1", 0 },
	{ 123.456, 0, 0, "123456", 3 },
	{ 1.7976931348623157e308, 0, 0, "17976931348623157", 309 },
	{ 4.9406564584124654e-324, 0, 0, "5", -323 },
	{ 5e-324, 1, 0, "5", -323 },
	{ 2.2250738585072014e-308, 0, 0, "22250738585072014", -307 },
	{ 9007199254740993.0, 0, 0, "9007199254740992", 16 },
	{ 1e23, 0, 0, "1", 24 },
	{ 100.0, 2, 6, "1", 3 },
	{ 2.0 / 3.0, 2, 6, "666667", 0 },
	{ 2.0 / 3.0, 2, 0, "7", 0 },
	{ 1234.5, 2, 4, "1234", 4 },
	{ 1235.5, 2, 4, "1236", 4 },
	{ 0.5, 3, 0, "", 0 },
	{ 1.5, 3, 0, "2", 1 },
	{ 2.5, 3, 0, "2", 1 },
	{ 2.675, 3, 2, "267", 1 },
	{ 0.00049, 3, 3, "", -3 },
	{ 1234.0, 3, -2, "12", 4 },
	{ 1250.0, 3, -2, "12", 4 },
	{ 1350.0, 3, -2, "14", 4 },
	{ 0.999, 3, 2, "1", 1 },
	{ 9.5, 2, 1, "1", 2 },
	{ 0.6, 3, 0, "1", 1 },
	{ 123.0, 3, -5, "", 5 },
	{ 1e300, 3, -400, "", 400 },
	{ 1e22, 2, 30, "1", 23 },
	{ 1.0 / 3.0, 4, 5, "33333", 0 },
	{ 0.25, 4, 10, "25", 0 },
	{ 0.1, 6, 3, "1", 0 },
	{ 2.0 / 3.0, 6, 6, "666667", 0 },
	{ 2.675, 7, 2, "267", 1 },
	{ 123.456, 99, 3, "123456", 3 },	// an unknown mode is mode 0
};

TEST(Dtoa, ExactResults)
{
	for (const ExactCase &c : exactCases)
	{
		Result r = Convert(c.value, c.mode, c.ndigits);
		EXPECT_EQ(r.digits, c.digits) << "for " << Describe(c.value) << " mode " << c.mode << " ndigits " << c.ndigits;
		EXPECT_EQ(r.decpt, c.decpt) << "for " << Describe(c.value) << " mode " << c.mode << " ndigits " << c.ndigits;
	}
}

// Mode 0 reads back exactly, and no string one digit shorter does: neither the correctly
// rounded one nor its neighbours on either side.
TEST(Dtoa, ShortestRoundTrips)
{
	for (double d : TestDoubles(60000))
	{
		Result r = Convert(d, 0, 0);
		ASSERT_FALSE(r.digits.empty()) << Describe(d);
		ASSERT_EQ(ReadBack(r.digits, r.decpt, r.sign), d) << Describe(d) << " gave " << r.digits << " @" << r.decpt;

		Result one = Convert(d, 1, 0);
		ASSERT_EQ(ReadBack(one.digits, one.decpt, one.sign), d) << "mode 1 for " << Describe(d);
		ASSERT_GE(one.digits.size(), r.digits.size()) << "mode 1 for " << Describe(d);

		int n = int(r.digits.size());
		if (n == 1) continue;
		Result shorter = Convert(d, 2, n - 1);
		if (int(shorter.digits.size()) < n - 1) shorter.digits.resize(n - 1, '0');
		unsigned long long m = strtoull(shorter.digits.c_str(), nullptr, 10);
		int e = shorter.decpt - (n - 1);
		for (unsigned long long c : { m - 1, m, m + 1 })
		{
			double back = strtod(((r.sign ? "-" : "") + std::to_string(c) + "e" + std::to_string(e)).c_str(), nullptr);
			ASSERT_NE(back, d) << Describe(d) << ": " << c << "e" << e << " is shorter than " << r.digits;
		}
	}
}

TEST(Dtoa, SignificantDigitsMatchTheCLibrary)
{
	std::mt19937 rng(7);
	char buf[512];
	for (double d : TestDoubles(40000))
	{
		int sig = 1 + int(rng() % 20);
		if (rng() % 64 == 0) sig = 17 + int(rng() % 100);
		snprintf(buf, sizeof(buf), "%.*e", sig - 1, d);
		ASSERT_EQ(ExpFromDtoa(d, sig), buf) << Describe(d) << " with " << sig << " digits";
		// The exact path alone gives the same digits.
		Result quick = Convert(d, 2, sig), exact = Convert(d, 6, sig);
		ASSERT_EQ(quick.digits, exact.digits) << Describe(d);
		ASSERT_EQ(quick.decpt, exact.decpt) << Describe(d);
	}
}

TEST(Dtoa, PlacesMatchTheCLibrary)
{
	std::mt19937 rng(11);
	static char buf[2048];
	for (double d : TestDoubles(20000))
	{
		if (d > 1e60 && rng() % 4 != 0) continue;	// keep the run short: huge values print long
		int places = int(rng() % 25);
		if (rng() % 128 == 0) places = 300 + int(rng() % 800);
		snprintf(buf, sizeof(buf), "%.*f", places, d);
		ASSERT_EQ(FixedFromDtoa(d, places), buf) << Describe(d) << " with " << places << " places";
		Result quick = Convert(d, 3, places), exact = Convert(d, 7, places);
		ASSERT_EQ(quick.digits, exact.digits) << Describe(d);
		ASSERT_EQ(quick.decpt, exact.decpt) << Describe(d);
	}
}

// Modes 4 and 5 give at most the digits of 2 and 3, and what they give reads back the same
// when it is shorter.
TEST(Dtoa, ShortenedModesStayCorrect)
{
	for (double d : TestDoubles(5000))
	{
		for (int n : { 3, 10, 17 })
		{
			Result full = Convert(d, 2, n), shortened = Convert(d, 4, n);
			ASSERT_LE(shortened.digits.size(), full.digits.size()) << Describe(d);
			if (shortened.digits != full.digits)
			{
				ASSERT_EQ(ReadBack(shortened.digits, shortened.decpt, shortened.sign), d) << Describe(d) << " with " << n;
			}
		}
	}
}

// A precision far beyond any double's exact expansion neither asks for a huge block nor
// changes the digits.
TEST(Dtoa, HugeDigitCountsAreBounded)
{
	Result r = Convert(0.1, 2, 0x7fffffff);
	EXPECT_EQ(r.digits.size(), 55u);
	EXPECT_EQ(r.digits.substr(0, 20), "10000000000000000555");
	r = Convert(5e-324, 3, 0x7fffffff);
	EXPECT_EQ(r.decpt, -323);
	EXPECT_EQ(r.digits.size(), 751u);
	r = Convert(1e300, 3, -0x7fffffff);
	EXPECT_EQ(r.digits, "");
	EXPECT_EQ(r.decpt, 0x7fffffff);
	r = Convert(1.5, 3, 5000);		// a result block above the recycled classes
	EXPECT_EQ(r.digits, "15");
}

// Every thread has its own blocks: conversions on several threads at once give the same
// results as on one.
TEST(Dtoa, ThreadsConvertIndependently)
{
	std::vector<double> values = TestDoubles(2000);
	std::vector<std::string> expected;
	for (double d : values)
	{
		Result r = Convert(d, 2, 17);
		expected.push_back(r.digits + "@" + std::to_string(r.decpt));
	}
	std::vector<int> failures(4, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
	{
		threads.emplace_back([&, t]() {
			for (int pass = 0; pass < 3; ++pass)
			{
				for (size_t i = 0; i < values.size(); ++i)
				{
					int decpt, sign;
					char *end;
					char *s = dtoa(values[i], 2, 17, &decpt, &sign, &end);
					if (std::string(s, end) + "@" + std::to_string(decpt) != expected[i]) failures[t]++;
					freedtoa(s);
				}
			}
		});
	}
	for (std::thread &t : threads) t.join();
	for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(Dtoa, BigIntegerArithmetic)
{
	// 10^30 by repeated multiply-add, compared with 5^30 * 2^30 through the cached powers.
	Bignum *a = i2b_D2A(1);
	for (int i = 0; i < 30; ++i) a = multadd_D2A(a, 10, 0);
	Bignum *b = lshift_D2A(pow5mult_D2A(i2b_D2A(1), 30), 30);
	EXPECT_EQ(cmp_D2A(a, b), 0);
	Bignum *c = multadd_D2A(i2b_D2A(7), 1, 3);
	EXPECT_LT(cmp_D2A(c, a), 0);
	Bignum *d = diff_D2A(c, a);
	EXPECT_EQ(d->sign, 1);
	Bignum *z = diff_D2A(a, b);
	EXPECT_EQ(z->wds, 1);
	EXPECT_EQ(z->x[0], 0u);
	Bignum *p = mult_D2A(a, b);	// 10^60
	int e;
	double top = b2d_D2A(p, &e);
	EXPECT_EQ(std::ldexp(top, e - 1), 1e60);

	ULong w = 0x50;
	EXPECT_EQ(lo0bits_D2A(&w), 4);
	EXPECT_EQ(w, 5u);
	EXPECT_EQ(hi0bits_D2A(1), 31);
	EXPECT_EQ(hi0bits_D2A(0), 32);
	char buf[8];
	EXPECT_EQ(strcp_D2A(buf, "abc"), buf + 3);
	for (Bignum *n : { a, b, c, d, z, p }) Bfree_D2A(n);
}

// Tests of the printf engine: the C library's own snprintf where the two grammars agree, the
// engine's own conversions and rules where they differ, the pieces handed to the output
// function, and the bounded-buffer mysnprintf.

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "qstrformat.h"

namespace
{
	int AppendOutput(void *data, const char *text, int length)
	{
		static_cast<std::string *>(data)->append(text, length);
		return length;
	}

	// Formats through the engine into a string and checks that the returned total is its length.
	std::string Format(const char *format, ...)
	{
		std::string out;
		va_list ap;
		va_start(ap, format);
		int len = StringFormat::VWorker(AppendOutput, &out, format, ap);
		va_end(ap);
		EXPECT_EQ(size_t(len), out.size()) << "for \"" << format << "\"";
		return out;
	}

	std::string CFormat(const char *format, ...)
	{
		char buf[1024];
		va_list ap;
		va_start(ap, format);
		vsnprintf(buf, sizeof(buf), format, ap);
		va_end(ap);
		return buf;
	}

	// Records every call to the output function.
	int RecordCalls(void *data, const char *text, int length)
	{
		static_cast<std::vector<std::string> *>(data)->emplace_back(text, length);
		return length;
	}
}

// The same format and argument through the engine and through the C library.
#define SAME_AS_C(fmt, ...) EXPECT_EQ(Format(fmt, __VA_ARGS__), CFormat(fmt, __VA_ARGS__)) << "for \"" fmt "\""

TEST(StringFormat, AgreesWithTheCLibrary)
{
	SAME_AS_C("plain %d text", 42);
	SAME_AS_C("%05d", -42);
	SAME_AS_C("%-5d|", -42);
	SAME_AS_C("%+d", 5);
	SAME_AS_C("% d", 7);
	SAME_AS_C("%d", std::numeric_limits<int>::min());
	SAME_AS_C("%lld", std::numeric_limits<long long>::min());
	SAME_AS_C("%llu", 18446744073709551615ull);
	SAME_AS_C("%lx", 0x123456789abcdefUL);
	SAME_AS_C("%zu", size_t(123456789012));
	SAME_AS_C("%td", ptrdiff_t(-123456789012));
	SAME_AS_C("%u", 4000000000u);
	SAME_AS_C("%x", 255);
	SAME_AS_C("%#x", 255);
	SAME_AS_C("%#X", 255);
	SAME_AS_C("%#x", 0);
	SAME_AS_C("%#o", 8);
	SAME_AS_C("%#.3o", 8);
	SAME_AS_C("%#o", 0);
	SAME_AS_C("%.5x", 0xab);
	SAME_AS_C("%*d", 6, 12);
	SAME_AS_C("%*d|", -6, 12);
	SAME_AS_C("%.*d", 4, 7);
	SAME_AS_C("%.*d", -4, 7);
	SAME_AS_C("%-+8.3d|", 9);
	SAME_AS_C("%c", 'A');
	SAME_AS_C("%3c|", 'z');
	SAME_AS_C("%s", "text");
	SAME_AS_C("%.3s", "abcdef");
	SAME_AS_C("%-8s|", "ab");
	SAME_AS_C("%8.2s|", "abcdef");
	SAME_AS_C("%5%%d", 3);
	SAME_AS_C("%f", 1.0);
	SAME_AS_C("%f", -0.0);
	SAME_AS_C("%.0f", 0.5);
	SAME_AS_C("%.0f", 1.5);
	SAME_AS_C("%.0f", 2.5);
	SAME_AS_C("%.2f", 2.675);
	SAME_AS_C("%.3f", 0.00049);
	SAME_AS_C("%f", 1e22);
	SAME_AS_C("%.20f", 0.5);
	SAME_AS_C("%#.0f", 3.0);
	SAME_AS_C("%e", 0.0);
	SAME_AS_C("%.0e", 12345.0);
	SAME_AS_C("%#.0e", 12345.0);
	SAME_AS_C("%.3e", 1234.5);
	SAME_AS_C("%e", 1e100);
	SAME_AS_C("%E", 1.5e-300);
	SAME_AS_C("%g", 0.0001);
	SAME_AS_C("%g", 0.00001);
	SAME_AS_C("%g", 100000.0);
	SAME_AS_C("%g", 1000000.0);
	SAME_AS_C("%g", 1234567.0);
	SAME_AS_C("%#g", 1.0);
	SAME_AS_C("%.0g", 0.5);
	SAME_AS_C("%G", 1e-10);
	SAME_AS_C("%g", 0.0);
	SAME_AS_C("%08.2f", -1.5);
	SAME_AS_C("%+.3e", 2.0);
	SAME_AS_C("% g", 3.25);
	SAME_AS_C("%-12.4g|", 3.14159265);
	SAME_AS_C("%f", std::numeric_limits<double>::infinity());
	SAME_AS_C("%E", std::numeric_limits<double>::infinity());
	SAME_AS_C("%g", -std::numeric_limits<double>::infinity());
	SAME_AS_C("%+F", std::numeric_limits<double>::infinity());
	SAME_AS_C("%010f", std::numeric_limits<double>::infinity());
	SAME_AS_C("%f", std::numeric_limits<double>::quiet_NaN());
	SAME_AS_C("%G", std::numeric_limits<double>::quiet_NaN());
	SAME_AS_C("%s and %d and %.2f", "x", 3, 0.125);
}

// Random doubles, precisions and flags through the floating-point conversions.
TEST(StringFormat, FloatsAgreeWithTheCLibrary)
{
	std::mt19937_64 rng(99);
	const char *const formats[] = {
		"%.*e", "%.*f", "%.*g", "%#.*g", "%+.*E", "%-20.*G|", "%020.*f", "% .*e", "%#.*f",
	};
	for (int i = 0; i < 20000; ++i)
	{
		uint64_t bits = rng();
		double d;
		switch (i % 4)
		{
		case 0: memcpy(&d, &bits, sizeof(d)); break;
		case 1: d = std::ldexp(double(int64_t(bits) >> 11), int(rng() % 80) - 70); break;
		case 2: d = double(int64_t(bits % 2000001) - 1000000) / 16; break;
		default: d = double(int64_t(bits % 100000)) * std::pow(10.0, int(rng() % 40) - 20); break;
		}
		if (std::isnan(d)) continue;	// the engine never signs a NaN; see NotANumberHasNoSign
		const char *fmt = formats[i % (sizeof(formats) / sizeof(formats[0]))];
		int prec = int(rng() % 20);
		if (strchr(fmt, 'f') != nullptr)
		{
			if (std::fabs(d) > 1e100) continue;		// keep the text within the C buffer
		}
		ASSERT_EQ(Format(fmt, prec, d), CFormat(fmt, prec, d)) << "for \"" << fmt << "\" with " << prec << " and " << d;
	}
}

// Precisions that run past the digits of the value are completed with zeros, as C does.
TEST(StringFormat, LongPrecisions)
{
	struct { const char *format; int precision; double value; } cases[] = {
		{ "%.*e", 700, 1.0 / 3.0 }, { "%.*f", 1100, 5e-324 }, { "%.*f", 40, 1e300 },
		{ "%.*g", 800, 0.1 }, { "%#.*g", 30, 1e-5 }, { "%-*.3f|", 0, 2.0 },
	};
	std::vector<char> buf(4096);
	for (const auto &c : cases)
	{
		snprintf(buf.data(), buf.size(), c.format, c.precision, c.value);
		EXPECT_EQ(Format(c.format, c.precision, c.value), buf.data()) << "for \"" << c.format << "\" with " << c.precision;
	}
}

// Each row: a format that differs from C, or that C leaves undefined, one int argument, and
// the engine's result.
struct IntCase { const char *format; int value; const char *expected; };
static const IntCase intCases[] = {
	{ "%+d", 0, "0" },
	{ "% d", 0, "0" },
	{ "%.0d", 0, "" },
	{ "%5.0d", 0, "     " },
	{ "%hhd", 200, "-56" },
	{ "%hhx", 255, "ffffffff" },
	{ "%hu", 65535, "4294967295" },
	{ "%hx", 0x8001, "ffff8001" },
	{ "%hhu", 200, "4294967240" },
	{ "%B", 5, "101" },
	{ "%#B", 5, "0!101" },
	{ "%08B", 5, "00000101" },
	{ "%B", 0, "0" },
	{ "%#B", 0, "0" },
	{ "%c", 0x141, "A" },
	{ "%05c", 'x', "0000x" },
	{ "%5q", 1, "     " },
	{ "%-4j|", 1, "    |" },
	{ "%Lf", 1, "f" },
	{ "%I32d", 1, "2d" },
	{ "%I6d", 9, "9" },
	{ "%08.3d", 5, "00000005" },
	{ "%-08.3d|", 5, "005     |" },
};

TEST(StringFormat, IntegerRulesOfItsOwn)
{
	for (const IntCase &c : intCases)
	{
		EXPECT_EQ(Format(c.format, c.value), c.expected) << "for \"" << c.format << "\"";
	}
}

TEST(StringFormat, SixtyFourBitSizePrefixes)
{
	EXPECT_EQ(Format("%I64d", (long long)-9000000000LL), "-9000000000");
	EXPECT_EQ(Format("%I64x", 0xfedcba9876543210ULL), "fedcba9876543210");
	EXPECT_EQ(Format("%Iu", size_t(10000000000ULL)), "10000000000");
	EXPECT_EQ(Format("%IX", size_t(0xABCDEF012ULL)), "ABCDEF012");
	EXPECT_EQ(Format("%lB", 0x100000000UL), "100000000000000000000000000000000");
	EXPECT_EQ(Format("%llo", 01234567012345670123ULL), "1234567012345670123");
	EXPECT_EQ(Format("%I64d %d", 5LL, 6), "5 6");
	EXPECT_EQ(Format("%Id", ptrdiff_t(-3)), "-3");
	EXPECT_EQ(Format("%zd|%td", ptrdiff_t(-4), ptrdiff_t(-5)), "-4|-5");
}

TEST(StringFormat, PointersAndStrings)
{
	EXPECT_EQ(Format("%p", reinterpret_cast<void *>(0x1234)), "0000000000001234");
	EXPECT_EQ(Format("%p", static_cast<void *>(nullptr)), "0000000000000000");
	EXPECT_EQ(Format("%#p", reinterpret_cast<void *>(0xabc)), "0X0000000000000ABC");
	EXPECT_EQ(Format("%.2p", reinterpret_cast<void *>(0x1)), "0000000000000001");
	EXPECT_EQ(Format("%s", static_cast<const char *>(nullptr)), "(null)");
	EXPECT_EQ(Format("%.3s", static_cast<const char *>(nullptr)), "(null)");
	EXPECT_EQ(Format("%05s", "ab"), "000ab");
	// A precision bounds the read: the text need not be terminated.
	const char unterminated[3] = { 'x', 'y', 'z' };
	EXPECT_EQ(Format("%.3s", unterminated), "xyz");
}

TEST(StringFormat, NotANumberHasNoSign)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	EXPECT_EQ(Format("%f", -nan), "nan");
	EXPECT_EQ(Format("%+E", -nan), "NAN");
	EXPECT_EQ(Format("%+g", nan), "nan");
	EXPECT_EQ(Format("%06.2f", nan), "   nan");
	EXPECT_EQ(Format("%-6F|", -nan), "NAN   |");
}

// %n stores nothing, but still takes its argument and pads to its width.
TEST(StringFormat, CountConversionWritesNothing)
{
	int count = -7;
	long long big = -7;
	signed char small = -7;
	EXPECT_EQ(Format("abc%n%d", &count, 5), "abc5");
	EXPECT_EQ(count, -7);
	EXPECT_EQ(Format("ab%5n|%lln|%hhn%s", &count, &big, &small, "end"), "ab     ||end");
	EXPECT_EQ(count, -7);
	EXPECT_EQ(big, -7);
	EXPECT_EQ(small, -7);
}

TEST(StringFormat, OutputCalls)
{
	// An empty format makes one call of length 0.
	std::vector<std::string> calls;
	EXPECT_EQ(StringFormat::Worker(RecordCalls, &calls, ""), 0);
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0], "");

	// Padding comes in pieces of at most 16 characters.
	calls.clear();
	EXPECT_EQ(StringFormat::Worker(RecordCalls, &calls, "%40d", 1), 40);
	std::vector<std::string> expected = { std::string(16, ' '), std::string(16, ' '), std::string(7, ' '), "1", "" };
	EXPECT_EQ(calls, expected);

	// An exponential number: first digit with the point, the other digits, zeros, exponent.
	calls.clear();
	StringFormat::Worker(RecordCalls, &calls, "%.4e", 1.5);
	expected = { "1.", "5", "000", "e+00", "" };
	EXPECT_EQ(calls, expected);

	// The running total is the sum of what the output function returns.
	int total = StringFormat::Worker([](void *, const char *, int length) { return length * 2; }, nullptr, "ab%d", 123);
	EXPECT_EQ(total, 10);
}

// A format that ends inside a conversion stops at its terminator.
TEST(StringFormat, FormatEndingInsideAConversion)
{
	const char *const formats[] = { "abc%", "abc%-", "abc%08", "abc%.", "abc%5.3", "abc%ll", "abc%I6", "abc%*" };
	for (const char *f : formats)
	{
		std::string out = f[4] == '*' ? Format(f, 5) : Format(f);
		EXPECT_EQ(out, "abc") << "for \"" << f << "\"";
	}
}

// Each row: the size given to mysnprintf, what it stores, and the result, for "hello world".
struct BufferCase { size_t size; const char *stored; };
static const BufferCase bufferCases[] = {
	{ 0, "########" }, { 1, "" }, { 5, "hell" }, { 12, "hello world" }, { 40, "hello world" },
};

TEST(StringFormat, BoundedBuffer)
{
	for (const BufferCase &c : bufferCases)
	{
		char buf[48];
		memset(buf, '#', sizeof(buf));
		buf[8] = 0;
		EXPECT_EQ(mysnprintf(buf, c.size, "hello %s", "world"), 11) << "for size " << c.size;
		EXPECT_STREQ(buf, c.stored) << "for size " << c.size;
		if (c.size == 5)
		{
			EXPECT_EQ(buf[5], '#') << "wrote past the terminator";
		}
	}
	// A size beyond 2^31 stores nothing at all, and still gives the full length.
	char buf[8] = "keep";
	EXPECT_EQ(mysnprintf(buf, size_t(1) << 33, "%d", 123456), 6);
	EXPECT_STREQ(buf, "keep");
	// A width larger than the buffer is cut, and reported whole.
	EXPECT_EQ(mysnprintf(buf, sizeof(buf), "%20d", 1), 20);
	EXPECT_STREQ(buf, "       ");
}

// Tests of the implode and shrink decoders on streams written bit by bit here (no tool at hand
// writes these methods any more): trees, raw and coded literals, matches, the window sizes, the
// LZW special cases, and damaged input that must stop decoding without leaving the tables.

#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

#include "explode.h"
#include "files.h"
#include "support/cputime.h"
#include "support/zipbuilder.h"

using namespace testsupport;

namespace
{

// Trees of 64 symbols that all have 6-bit codes: symbol s gets the code 63 - s.
std::vector<int> Flat64() { return std::vector<int>(64, 6); }

// An imploded stream: the trees, then symbols and raw bits.
class ImplodeWriter
{
public:
	ImplodeWriter(int flags, const std::vector<int> &literal, const std::vector<int> &length, const std::vector<int> &distance)
		: Flags(flags), W(), LengthCodes(ShannonFanoCodes(length)), Lengths(length),
		  DistanceCodes(ShannonFanoCodes(distance)), Distances(distance)
	{
		if (flags & 4)
		{
			LiteralCodes = ShannonFanoCodes(literal);
			Literals = literal;
			for (char c : ShannonFanoDescription(literal)) W.Byte(uint8_t(c));
		}
		for (char c : ShannonFanoDescription(length)) W.Byte(uint8_t(c));
		for (char c : ShannonFanoDescription(distance)) W.Byte(uint8_t(c));
	}

	ImplodeWriter &Literal(uint8_t c)
	{
		W.Bits(1, 1);
		if (Flags & 4) W.Code(LiteralCodes[c], Literals[c]);
		else W.Bits(c, 8);
		return *this;
	}
	// A match of length bytes, back distance bytes.
	ImplodeWriter &Match(unsigned distance, unsigned length)
	{
		int lowbits = (Flags & 2) ? 7 : 6;
		unsigned minlen = (Flags & 4) ? 3 : 2;
		unsigned d = distance - 1;
		W.Bits(0, 1);
		W.Bits(d & ((1u << lowbits) - 1), lowbits);
		unsigned high = d >> lowbits;
		W.Code(DistanceCodes[high], Distances[high]);
		unsigned l = length - minlen;
		unsigned sym = l < 63 ? l : 63;
		W.Code(LengthCodes[sym], Lengths[sym]);
		if (sym == 63) W.Bits(l - 63, 8);
		return *this;
	}
	std::string Bytes() const { return W.Bytes(); }

private:
	int Flags;
	LsbBitWriter W;
	std::vector<uint32_t> LengthCodes;
	std::vector<int> Lengths;
	std::vector<uint32_t> DistanceCodes;
	std::vector<int> Distances;
	std::vector<uint32_t> LiteralCodes;
	std::vector<int> Literals;
};

// Decodes stream into outsize bytes; the reader holds the stream followed by bytes the decoder
// must never reach.
struct Exploded
{
	int result;
	std::string out;
	long consumed;
};

Exploded Explode(const std::string &stream, size_t outsize, int flags)
{
	std::string file = stream + std::string(64, '\xFF');
	MemoryReader reader(file.data(), long(file.size()));
	Exploded r;
	r.out.assign(outsize, '\xAA');
	FZipExploder exploder;
	r.result = exploder.Explode((unsigned char *)&r.out[0], unsigned(outsize), &reader, unsigned(stream.size()), flags);
	r.consumed = reader.Tell();
	return r;
}

TEST(Explode, RawLiteralsAndMatchesWithA4KWindow)
{
	ImplodeWriter w(0, {}, Flat64(), Flat64());
	w.Literal('a').Literal('b').Literal('c').Match(3, 6).Match(1, 2);
	Exploded r = Explode(w.Bytes(), 11, 0);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, "abcabcabccc");
	EXPECT_LE(r.consumed, long(w.Bytes().size()));
}

TEST(Explode, LiteralTreeAnd8KWindowWithLongCodes)
{
	// A complete literal tree whose codes are 7, 8 and 9 bits long, so that the two longest
	// go through a child table.
	std::vector<int> literal(256, 8);
	literal[0] = 7;
	literal[254] = literal[255] = 9;
	const int flags = 2 | 4;
	ImplodeWriter w(flags, literal, Flat64(), Flat64());
	std::string expect;
	for (int c : { 0, 200, 255, 254, 1 })
	{
		w.Literal(uint8_t(c));
		expect += char(c);
	}
	// Distances above 127 need the high distance bits; a length of 63 + 8 raw bits + 3.
	std::string filler;
	for (int i = 0; i < 200; i++) filler += char(i);
	for (char c : filler) w.Literal(uint8_t(c));
	expect += filler;
	w.Match(205, 3);			// "\0\xC8\xFF"
	expect += expect.substr(expect.size() - 205, 3);
	w.Match(1, 63 + 10 + 3);	// the last byte, 76 times
	expect += std::string(76, expect.back());

	Exploded r = Explode(w.Bytes(), expect.size(), flags);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, expect);
}

TEST(Explode, MatchBeforeTheStartGivesZeros)
{
	ImplodeWriter w(0, {}, Flat64(), Flat64());
	w.Literal('x').Match(5, 6);
	Exploded r = Explode(w.Bytes(), 7, 0);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, std::string("x\0\0\0\0x\0", 7));
}

TEST(Explode, MatchPastTheEndRaisesAnError)
{
	ImplodeWriter w(0, {}, Flat64(), Flat64());
	w.Literal('a').Match(1, 6);
	try
	{
		Explode(w.Bytes(), 4, 0);
		FAIL() << "no error raised";
	}
	catch (const CExplosionError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "Not enough output space");
	}
}

TEST(Explode, DataThatEndsEarlyReadsAsZeroBits)
{
	ImplodeWriter w(0, {}, Flat64(), Flat64());
	w.Literal('a').Literal('b');
	std::string stream = w.Bytes();
	// The trees and "ab", then zero bits: a match with the all-zero codes (distance symbol 63,
	// length symbol 63) is far too long for what is left.
	EXPECT_THROW(Explode(stream, 4, 0), CExplosionError);
	Exploded r = Explode(stream, 2, 0);
	EXPECT_EQ(r.out, "ab");
	EXPECT_LE(r.consumed, long(stream.size()));
}

// Each row: a description of trees that must be refused.
struct BadTreeCase
{
	const char *what;
	int flags;
	std::string trees;
};

TEST(Explode, BadTreesGiveOneAndZeroOutput)
{
	std::vector<int> oversubscribed(64, 1);
	// One 2-bit code and 63 16-bit ones: the lengths leave room, but the application note's
	// assignment then gives the short code a prefix of the long ones.
	std::vector<int> colliding(64, 16);
	colliding[0] = 2;
	std::string flat = ShannonFanoDescription(Flat64());
	std::string tooMany(1, char(16));
	tooMany += std::string(17, char(0xF7));		// 17 runs of 16 symbols: 272 > 256

	const BadTreeCase cases[] = {
		{ "63 symbols", 0, ShannonFanoDescription(std::vector<int>(63, 6)) + flat },
		{ "65 symbols", 0, flat + ShannonFanoDescription(std::vector<int>(65, 7)) },
		{ "oversubscribed lengths", 0, ShannonFanoDescription(oversubscribed) + flat },
		{ "colliding codes", 0, flat + ShannonFanoDescription(colliding) },
		{ "literal tree of 272 symbols", 4, tooMany + flat + flat },
	};
	for (const BadTreeCase &c : cases)
	{
		Exploded r = Explode(c.trees + std::string(32, '\x55'), 16, c.flags);
		EXPECT_EQ(r.result, 1) << c.what;
		EXPECT_EQ(r.out, std::string(16, '\0')) << c.what;
	}
}

//==========================================================================
//
// Shrink
//
//==========================================================================

// A shrunk stream from (code, bits) pairs.
std::string ShrinkCodes(const std::vector<std::pair<unsigned, int>> &codes)
{
	LsbBitWriter w;
	for (auto &c : codes) w.Bits(c.first, c.second);
	return w.Bytes();
}

std::vector<std::pair<unsigned, int>> Codes9(const std::vector<unsigned> &codes)
{
	std::vector<std::pair<unsigned, int>> out;
	for (unsigned c : codes) out.push_back({ c, 9 });
	return out;
}

struct Shrunk
{
	int result;
	std::string out;
	long consumed;
};

Shrunk Unshrink(const std::string &stream, size_t outsize)
{
	std::string file = stream + std::string(64, '\xFF');
	MemoryReader reader(file.data(), long(file.size()));
	Shrunk r;
	r.out.assign(outsize, '\xAA');
	r.result = ShrinkLoop((unsigned char *)&r.out[0], unsigned(outsize), &reader, unsigned(stream.size()));
	r.consumed = reader.Tell();
	return r;
}

TEST(Shrink, LiteralsAndACodeUsedAsItIsDefined)
{
	// 257 is read before it exists: it is the previous string plus its own first character.
	Shrunk r = Unshrink(ShrinkCodes(Codes9({ 'a', 257, 'a' })), 4);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, "aaaa");

	r = Unshrink(ShrinkCodes(Codes9({ 'a', 'b', 257, 259 })), 7);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, std::string("a") + "b" + "ab" + "aba");
}

TEST(Shrink, EscapeOneWidensTheCodes)
{
	std::vector<std::pair<unsigned, int>> codes = { { 'a', 9 }, { 256, 9 }, { 1, 9 }, { 'b', 10 }, { 257, 10 }, { 258, 10 } };
	Shrunk r = Unshrink(ShrinkCodes(codes), 6);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, "ababba");
}

TEST(Shrink, PartialClearKeepsPrefixesAndRefillsFreedCodes)
{
	// Before the clear: 257 "ab", 258 "ba", 259 "aba", 260 "abaa". 257 and 259 are prefixes of
	// other codes and survive; 258 and 260 are freed. The next codes go to 258 ("ab"+"c") and
	// then 260 ("c"+"a"), the first free ones from 257 up.
	std::vector<unsigned> codes = { 'a', 'b', 257, 259, 257, 256, 2, 'c', 258, 260, 259 };
	std::string expect = std::string("a") + "b" + "ab" + "aba" + "ab" + "c" + "abc" + "ca" + "aba";
	Shrunk r = Unshrink(ShrinkCodes(Codes9(codes)), expect.size());
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, expect);
	EXPECT_LE(r.consumed, long(ShrinkCodes(Codes9(codes)).size()));
}

TEST(Shrink, AFreeCodeUsedAsAPrefixStaysFreeAfterAClear)
{
	// 300 is read while free, so the entry after it has a free code as its prefix. The clear
	// frees that entry and leaves 300 free, and read again 300 is once more the code being
	// defined: "b" followed by its first character.
	Shrunk r = Unshrink(ShrinkCodes(Codes9({ 'a', 300, 'b', 256, 2, 300 })), 6);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, "aaabbb");
}

TEST(Shrink, RepeatedClearsCostLittleWhileAHighCodeSurvives)
{
	// Widen to 13 bits and fill the table with "aa" strings up to 8189. Then, over and over,
	// 8189 is read and followed by a code, which gives 8189 a child and keeps it through the
	// clear that follows, so that every clear has nearly the whole table to look at.
	std::vector<std::pair<unsigned, int>> codes = { { 'a', 9 } };
	for (int bits = 9; bits < 13; ++bits)
	{
		codes.push_back({ 256, bits });
		codes.push_back({ 1, bits });
	}
	std::string expect = "a";
	for (unsigned c = 257; c <= 8189; ++c)
	{
		codes.push_back({ 'a', 13 });
		expect += 'a';
	}
	const int cycles = 100000;
	for (int i = 0; i < cycles; ++i)
	{
		codes.push_back({ 8189, 13 });
		codes.push_back({ 'b', 13 });
		codes.push_back({ 256, 13 });
		codes.push_back({ 2, 13 });
		expect += "aab";
	}

	std::string stream = ShrinkCodes(codes);
	double start = ThreadCpuSeconds();
	Shrunk r = Unshrink(stream, expect.size());
	EXPECT_LT(ThreadCpuSeconds() - start, CpuBudget(0.5));
	EXPECT_EQ(r.result, 0);
	EXPECT_TRUE(r.out == expect);	// too long to print
}

TEST(Shrink, AStringPastTheEndIsCut)
{
	Shrunk r = Unshrink(ShrinkCodes(Codes9({ 'a', 'b', 257 })), 3);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, "aba");
}

// Each row: damaged codes, and what must have come out before decoding stopped.
struct DamagedShrinkCase
{
	const char *what;
	std::vector<std::pair<unsigned, int>> codes;
	std::string before;
};

TEST(Shrink, DamagedStreamsStopDecoding)
{
	const DamagedShrinkCase cases[] = {
		{ "first code not a character", Codes9({ 300 }), "" },
		{ "code size above 13 bits",
			{ { 'a', 9 }, { 256, 9 }, { 1, 9 }, { 256, 10 }, { 1, 10 }, { 256, 11 }, { 1, 11 },
			  { 256, 12 }, { 1, 12 }, { 256, 13 }, { 1, 13 } }, "a" },
		// 300 is free and taken as the code being defined, but the entry goes to 257; read
		// again, 300 leads to a code that stands for nothing.
		{ "chain to a free code", Codes9({ 'a', 300, 300 }), "aaa" },
		// After the clear, 257 is free and the previous code; the next entry lands on 257 with
		// itself as its parent, and reading it would go round for ever.
		{ "chain that loops", Codes9({ 'a', 'b', 257, 256, 2, 'c', 257 }), "abab" "c" },
	};
	for (const DamagedShrinkCase &c : cases)
	{
		const size_t outsize = 32;
		Shrunk r = Unshrink(ShrinkCodes(c.codes), outsize);
		EXPECT_EQ(r.result, 1) << c.what;
		std::string expect = c.before + std::string(outsize - c.before.size(), '\0');
		EXPECT_EQ(r.out, expect) << c.what;
	}
}

TEST(Shrink, DataThatEndsEarlyReadsAsZeroCodes)
{
	std::string stream = ShrinkCodes(Codes9({ 'a', 'b' }));
	Shrunk r = Unshrink(stream, 5);
	EXPECT_EQ(r.result, 0);
	EXPECT_EQ(r.out, std::string("ab\0\0\0", 5));
	EXPECT_LE(r.consumed, long(stream.size()));
}

}

// The stream generator against a second, deliberately plain implementation of SFMT-607: the state
// as twenty 32-bit words, the 128-bit shifts spelled out lane by lane. Both are written from the
// published algorithm; agreement over thousands of outputs pins the recursion, the seeding and the
// period certification bit for bit.

#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

#include "m_random.h"

namespace
{

// Runs a slow reference generator in lockstep with FRandom and compares the outputs one by one.
// Seeding fills the twenty words, certifies them and sets pos to 20, so the first Next has to
// regenerate the block before it hands out a word. After that, Next walks the block and calls
// Regenerate, which applies Step to each group of four words, every twenty draws. A PlainSFMT must
// be seeded before Next, since nothing else initialises s or pos.
struct PlainSFMT
{
	uint32_t s[20];
	int pos;

	static uint32_t F1(uint32_t x) { return (x ^ (x >> 27)) * 1664525u; }
	static uint32_t F2(uint32_t x) { return (x ^ (x >> 27)) * 1566083941u; }

	// Folds the bits of s selected by parity into a single bit, which must end up 1. If it is 0,
	// flipping the lowest bit of s[0] is enough, because parity[0] selects exactly that bit.
	void Certify()
	{
		const uint32_t parity[4] = { 1, 0, 0, 0x5986f054 };
		uint32_t bit = 0;
		for (int k = 0; k < 4; k++)
			for (int b = 0; b < 32; b++)
				bit ^= ((s[k] & parity[k]) >> b) & 1;
		if (bit == 0) s[0] ^= 1;
	}

	void SeedArray(const std::vector<uint32_t> &key)
	{
		const int n = 20, lag = 3, mid = 8;
		for (auto &w : s) w = 0x8b8b8b8bu;
		int len = int(key.size());
		// One mixing step runs before the loop and is taken off by count--. A key of 2 words gives
		// count 20 and 19 loop steps; a key of 40 gives 41 and 40 steps, so every key word is
		// used.
		int count = len + 1 > n ? len + 1 : n;
		auto at = [&](int i) -> uint32_t & { return s[i % n]; };

		uint32_t r = F1(s[0] ^ s[mid] ^ s[n - 1]);
		s[mid] += r;
		r += uint32_t(len);
		s[mid + lag] += r;
		s[0] = r;
		count--;
		int i = 1;
		for (int j = 0; j < count; j++, i = (i + 1) % n)
		{
			// Adding n - 1 reaches the previous word without a negative index: at i = 0 it is word
			// 19.
			r = F1(at(i) ^ at(i + mid) ^ at(i + n - 1));
			at(i + mid) += r;
			r += (j < len ? key[j] : 0) + uint32_t(i);
			at(i + mid + lag) += r;
			at(i) = r;
		}
		// i is not reset here; this pass starts at the word where the key loop stopped.
		for (int j = 0; j < n; j++, i = (i + 1) % n)
		{
			r = F2(at(i) + at(i + mid) + at(i + n - 1));
			at(i + mid) ^= r;
			r -= uint32_t(i);
			at(i + mid + lag) ^= r;
			at(i) = r;
		}
		pos = 20;
		Certify();
	}

	void SeedOne(uint32_t seed)
	{
		s[0] = seed;
		for (uint32_t i = 1; i < 20; i++) s[i] = 1812433253u * (s[i - 1] ^ (s[i - 1] >> 30)) + i;
		pos = 20;
		Certify();
	}

	// out = a ^ (a <<< 24 bits) ^ ((b >> 13) & msk) ^ (c >>> 24 bits) ^ (d << 15), lane by lane.
	static void Step(uint32_t *out, const uint32_t *a, const uint32_t *b, const uint32_t *c, const uint32_t *d)
	{
		const uint32_t msk[4] = { 0xfdff37ff, 0xef7f3f7d, 0xff777b7d, 0x7ff7fb2f };
		// Each lane takes the top 8 bits of the lane below it. Both shifted copies are finished
		// before out is written, because Regenerate passes the same memory as out and a.
		uint32_t al[4] = { a[0] << 24, (a[1] << 24) | (a[0] >> 8), (a[2] << 24) | (a[1] >> 8), (a[3] << 24) | (a[2] >> 8) };
		uint32_t cr[4] = { (c[0] >> 24) | (c[1] << 8), (c[1] >> 24) | (c[2] << 8), (c[2] >> 24) | (c[3] << 8), c[3] >> 24 };
		uint32_t res[4];
		for (int j = 0; j < 4; j++) res[j] = a[j] ^ al[j] ^ ((b[j] >> 13) & msk[j]) ^ cr[j] ^ (d[j] << 15);
		for (int j = 0; j < 4; j++) out[j] = res[j];
	}

	void Regenerate()
	{
		for (int i = 0; i < 5; i++)
		{
			// The update is in place and must run upwards: for i = 1 the last operand is group 0,
			// which already holds its new value.
			Step(&s[4 * i], &s[4 * i], &s[4 * ((i + 2) % 5)], &s[4 * ((i + 3) % 5)], &s[4 * ((i + 4) % 5)]);
		}
	}

	uint32_t Next()
	{
		if (pos >= 20) { Regenerate(); pos = 0; }
		return s[pos++];
	}
};

uint32_t Crc(const char *name)
{
	return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(name), uInt(strlen(name))));
}

}

TEST(SFMT, NamedSeedMatchesPlainGenerator)
{
	FRandom rng("SFMTTestStream");
	const uint32_t seeds[] = { 0, 1, 12345, 0x80000000u, 0xffffffffu };
	for (uint32_t seed : seeds)
	{
		rng.Init(seed);
		PlainSFMT ref;
		// The name takes part in seeding through its CRC, as the first key word, with the seed as
		// the second.
		ref.SeedArray({ Crc("SFMTTestStream"), seed });
		for (int i = 0; i < 3000; i++)
		{
			ASSERT_EQ(rng.GenRand32(), ref.Next()) << "seed " << seed << ", output " << i;
		}
	}
}

TEST(SFMT, ReseedRestartsTheSequence)
{
	FRandom rng("SFMTReseed");
	rng.Init(99);
	std::vector<uint32_t> first;
	for (int i = 0; i < 50; i++) first.push_back(rng.GenRand32());
	// Fifty draws end partway through a block of twenty, so Init must also drop the unread words.
	rng.Init(99);
	for (int i = 0; i < 50; i++) EXPECT_EQ(rng.GenRand32(), first[i]) << "output " << i;
}

TEST(SFMT, LongKeysAndSingleSeedMatchPlainGenerator)
{
	FRandom rng;
	std::vector<uint32_t> key;
	for (uint32_t k = 0; k < 40; k++) key.push_back(k * 0x9e3779b9u);
	// Lengths 19 and 20 lie on either side of the point where the key, not the state size, sets
	// the number of mixing steps.
	const size_t lengths[] = { 0, 1, 19, 20, 21, 40 };
	for (size_t len : lengths)
	{
		std::vector<uint32_t> part(key.begin(), key.begin() + len);
		rng.InitByArray(part.data(), int(len));
		PlainSFMT ref;
		ref.SeedArray(part);
		for (int i = 0; i < 1000; i++)
		{
			ASSERT_EQ(rng.GenRand32(), ref.Next()) << "key length " << len << ", output " << i;
		}
	}

	rng.InitGenRand(4357);
	PlainSFMT ref;
	ref.SeedOne(4357);
	for (int i = 0; i < 1000; i++)
	{
		ASSERT_EQ(rng.GenRand32(), ref.Next()) << "single seed, output " << i;
	}
}

TEST(SFMT, BulkFillsContinueTheSequence)
{
	FRandom bulk, single;
	bulk.Init(7);
	single.Init(7);

	std::vector<uint32_t> a32(FRandom::GetMinArraySize32() * 3);
	bulk.FillArray32(a32.data(), int(a32.size()));
	for (size_t i = 0; i < a32.size(); i++) ASSERT_EQ(a32[i], single.GenRand32()) << "32-bit fill, word " << i;

	// The fill leaves the generator where drawing the outputs one by one would have.
	std::vector<uint64_t> a64(FRandom::GetMinArraySize64() + 2);
	bulk.FillArray64(a64.data(), int(a64.size()));
	for (size_t i = 0; i < a64.size(); i++)
	{
		// Two statements fix the order of the draws; the first output is the low half.
		uint64_t lo = single.GenRand32();
		uint64_t hi = single.GenRand32();
		ASSERT_EQ(a64[i], lo | (hi << 32)) << "64-bit fill, word " << i;
	}
	for (int i = 0; i < 40; i++) ASSERT_EQ(bulk.GenRand32(), single.GenRand32()) << "draw " << i << " after the fills";
}

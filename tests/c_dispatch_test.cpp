// The string hashes decide where names and string keys land, so their values are fixed: they are
// checked against a plain transcription of the published algorithm and against literal values.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string>

#include "c_dispatch.h"

namespace
{

// Hsieh's SuperFastHash as published, written out step by step, with the running hash starting
// at 0. fold lowers A to Z first.
uint32_t ReferenceHash(const std::string &bytes, bool fold)
{
	std::string s = bytes;
	if (fold)
	{
		for (char &c : s)
		{
			if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
		}
	}
	if (s.empty()) return 0;

	const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
	size_t n = s.size();
	uint32_t hash = 0;
	size_t i = 0;
	for (size_t group = 0; group < n / 4; group++, i += 4)
	{
		uint32_t a = p[i] + p[i + 1] * 256u;
		uint32_t b = p[i + 2] + p[i + 3] * 256u;
		hash += a;
		uint32_t tmp = (b << 11) ^ hash;
		hash = (hash << 16) ^ tmp;
		hash += hash >> 11;
	}
	auto sext = [](unsigned char c) { return uint32_t(int32_t(int8_t(c))); };
	switch (n % 4)
	{
	case 3:
		hash += p[i] + p[i + 1] * 256u;
		hash ^= hash << 16;
		hash ^= sext(p[i + 2]) << 18;
		hash += hash >> 11;
		break;
	case 2:
		hash += p[i] + p[i + 1] * 256u;
		hash ^= hash << 11;
		hash += hash >> 17;
		break;
	case 1:
		hash += sext(p[i]);
		hash ^= hash << 10;
		hash += hash >> 1;
		break;
	}
	hash ^= hash << 3;
	hash += hash >> 5;
	hash ^= hash << 4;
	hash += hash >> 17;
	hash ^= hash << 25;
	hash += hash >> 6;
	return hash;
}

const std::string sampleTexts[] = {
	std::string("", 0), std::string("\0", 1), "a", "ab", "abc", "abcd", "abcde", "Actor",
	"SoundSlot7", "Wi_NoAutostartMap", "MiXeD CaSe TeXt", "\xe9", "ab\xe9", "\x80\xff\xfe",
	"x\xe9\xc0z\x90", std::string("None\0", 5), std::string("a\0b\0c", 5), "[\\]^_`{|}~@",
};

}

TEST(SuperFastHash, MatchesThePublishedAlgorithm)
{
	for (const std::string &s : sampleTexts)
	{
		EXPECT_EQ(SuperFastHash(s.data(), s.size()), ReferenceHash(s, false)) << "for \"" << s << "\" of " << s.size() << " bytes";
		EXPECT_EQ(SuperFastHashI(s.data(), s.size()), ReferenceHash(s, true)) << "for \"" << s << "\" of " << s.size() << " bytes";
	}
}

// Each row: bytes and the two hashes that must result, worked out by hand from the algorithm.
struct HashCase { const char *text; size_t len; uint32_t exact; uint32_t folded; };
static const HashCase hashCases[] = {
	{ "a", 1, 0x93642e87, 0x93642e87 },
	{ "ab", 2, 0x5b8c0ec3, 0x5b8c0ec3 },
	{ "abc", 3, 0xe5186b3a, 0xe5186b3a },
	{ "abcd", 4, 0x3ab452d8, 0x3ab452d8 },
	{ "Actor", 5, 0xd4e01609, 0x30408f6c },
	{ "\xe9", 1, 0x67e364a1, 0x67e364a1 },
	{ "ab\xe9", 3, 0x125794e5, 0x125794e5 },
	{ "None", 5, 0x2e3d12a4, 0xa5b628b5 },
	{ "hello world", 11, 0x4f799873, 0x4f799873 },
	{ "", 1, 0, 0 },
};

TEST(SuperFastHash, GivesTheKnownValues)
{
	for (const HashCase &c : hashCases)
	{
		EXPECT_EQ(SuperFastHash(c.text, c.len), c.exact) << "for \"" << c.text << "\"";
		EXPECT_EQ(SuperFastHashI(c.text, c.len), c.folded) << "for \"" << c.text << "\"";
	}
}

TEST(SuperFastHash, NullOrEmptyGivesZero)
{
	EXPECT_EQ(SuperFastHash(nullptr, 5), 0u);
	EXPECT_EQ(SuperFastHash("abc", 0), 0u);
	EXPECT_EQ(SuperFastHashI(nullptr, 5), 0u);
	EXPECT_EQ(SuperFastHashI("abc", 0), 0u);
}

TEST(SuperFastHash, ReadsExactlyTheGivenBytes)
{
	// The bytes after the count do not matter, NULs inside it do.
	EXPECT_EQ(SuperFastHash("abcXYZ", 3), SuperFastHash("abc", 3));
	EXPECT_NE(SuperFastHash("abc", 4), SuperFastHash("abc", 3));
}

TEST(SuperFastHashI, FoldsOnlyAsciiLetters)
{
	EXPECT_EQ(SuperFastHashI("KestelPuff", 10), SuperFastHashI("KESTELPUFF", 10));
	EXPECT_EQ(SuperFastHashI("KestelPuff", 10), SuperFastHashI("kestelpuff", 10));
	EXPECT_NE(SuperFastHash("KestelPuff", 10), SuperFastHash("kestelpuff", 10));
	// Bytes above 127 have no case in the C locale.
	EXPECT_NE(SuperFastHashI("\xc9", 1), SuperFastHashI("\xe9", 1));
	// '@' and '[' border the capitals and are left alone.
	EXPECT_NE(SuperFastHashI("@[", 2), SuperFastHashI("`{", 2));
}

TEST(MakeKey, HashesTheTextCaseFolded)
{
	EXPECT_EQ(MakeKey(nullptr), 0u);
	EXPECT_EQ(MakeKey(""), 0u);
	EXPECT_EQ(MakeKey("Actor"), 0x30408f6cu);
	EXPECT_EQ(MakeKey("ACTOR"), 0x30408f6cu);
	EXPECT_EQ(MakeKey("Actor::Spawn", 5), 0x30408f6cu);
	EXPECT_EQ(MakeKey("None", 5), 0xa5b628b5u);
	EXPECT_EQ(MakeKey("Actor", 0), 0u);
	EXPECT_EQ(MakeKey(nullptr, 3), 0u);
}

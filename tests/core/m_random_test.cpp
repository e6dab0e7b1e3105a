// Named random streams: the draw arithmetic, stream identity by name, the global list, lookup by
// name, the savegame chunk and the rngseed command.

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

#include "m_random.h"
#include "m_png.h"
#include "files.h"
#include "qstring.h"
#include "support/consolecapture.h"
#include "support/startedconsole.h"
#include "support/pngfile.h"

namespace
{

// Takes the zlib CRC-32 over the bytes of the name without its terminating zero, so names that
// differ only in case are different keys. The tests compare it with GetNameCRC and with the first
// word of each saved record.
uint32_t Crc(const char *name)
{
	return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(name), uInt(strlen(name))));
}

// The showrngs lines, keyed by name: the state word shown and its index.
struct SeedLine
{
	uint32_t word;
	// SeedLineOf returns -1 here when a name is not listed.
	int index;
};

// Parses StaticSeedsText line by line. The result is a vector of pairs because the order of the
// list is itself tested and because several unnamed streams can share the key "(null)".
std::vector<std::pair<std::string, SeedLine>> SeedLines()
{
	std::vector<std::pair<std::string, SeedLine>> lines;
	FString text = FRandom::StaticSeedsText();
	const char *p = text.GetChars();
	while (*p != 0)
	{
		// Every line of the text, the last one included, must end in a newline, because the search
		// result is used as the end of the line.
		const char *end = strchr(p, '\n');
		std::string line(p, end - p);
		// The last ": " is the separator, so a name that contains ": " itself stays whole. In
		// "SeedsTextStream: 0012abcd .. 0" the separator is at 15 and the hex digits start at 17.
		size_t colon = line.rfind(": ");
		SeedLine s;
		// strtoul stops by itself at the space in front of the dots.
		s.word = uint32_t(strtoul(line.c_str() + colon + 2, nullptr, 16));
		s.index = atoi(line.c_str() + line.rfind(" .. ") + 4);
		lines.emplace_back(line.substr(0, colon), s);
		p = end + 1;
	}
	return lines;
}

// Reads the whole text anew on each call, so the answer reflects the draws made up to now. A
// missing name is recorded with ADD_FAILURE, since the fatal ASSERT macros cannot be used in a
// function that returns a value.
SeedLine SeedLineOf(const char *name)
{
	for (auto &l : SeedLines())
	{
		if (l.first == name) return l.second;
	}
	ADD_FAILURE() << name << " is not listed";
	return SeedLine{ 0, -1 };
}

// Returns what run writes to stdout. Google Test allows one stdout capture at a time, so run must
// not start another.
std::string Captured(const std::function<void()> &run)
{
	testing::internal::CaptureStdout();
	run();
	return testing::internal::GetCapturedStdout();
}

uint32_t Big32(const uint8_t *p)
{
	// The casts come before the shifts so that a first byte of 0x80 or more is not shifted into
	// the sign bit of an int. The bytes 01 02 03 04 give 0x01020304.
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The inverse of Big32, most significant byte first: 50 is appended as 00 00 00 32.
void PutBig32(std::vector<uint8_t> &v, uint32_t x)
{
	v.push_back(uint8_t(x >> 24));
	v.push_back(uint8_t(x >> 16));
	v.push_back(uint8_t(x >> 8));
	v.push_back(uint8_t(x));
}

// A savegame-like PNG file holding the given extra chunks, rewound for reading.
FILE *PNGWith(const std::function<void(FILE *)> &chunks)
{
	// The caller owns the file and closes it, and a tmpfile disappears on that close.
	FILE *f = tmpfile();
	testsupport::WriteTinyPNGStart(f);
	chunks(f);
	M_FinishPNG(f);
	rewind(f);
	return f;
}

}

// Each row: a draw, and the value it must give from the raw outputs it consumes.
struct DrawCase
{
	const char *what;
	std::function<int64_t(FRandom &)> draw;
	// Receives a function that yields the next raw output. The number of times it is called
	// matters as much as the value, since that is how many outputs the draw must consume.
	std::function<int64_t(const std::function<uint32_t()> &)> expect;
};

// Two streams get the same seed. One goes through the draw under test, the other is read only with
// GenRand32, and the row's formula turns those raw outputs into the expected value.
TEST(FRandom, DrawsCombineOutputsExactly)
{
	// Where a draw takes two outputs, the row reads them in separate statements, because the order
	// of two calls inside one expression is not fixed. Zero arguments differ: operator()(0)
	// consumes nothing, while Random2(0) still consumes two outputs. For HitDice(3), a raw output
	// of 13 gives ((13 & 7) + 1) * 3 = 18.
	const DrawCase cases[] = {
		{ "operator()", [](FRandom &r) { return int64_t(r()); }, [](auto &n) { return int64_t(n() & 255); } },
		{ "Random", [](FRandom &r) { return int64_t(r.Random()); }, [](auto &n) { return int64_t(n() & 255); } },
		{ "operator()(0)", [](FRandom &r) { return int64_t(r(0)); }, [](auto &) { return int64_t(0); } },
		{ "operator()(7)", [](FRandom &r) { return int64_t(r(7)); }, [](auto &n) { return int64_t(n() % 7u); } },
		{ "operator()(-1)", [](FRandom &r) { return int64_t(r(-1)); }, [](auto &n) { return int64_t(int(n() % 0xffffffffu)); } },
		{ "Random2(0)", [](FRandom &r) { return int64_t(r.Random2(0)); }, [](auto &n) { n(); n(); return int64_t(0); } },
		{ "Random2(0x3c)", [](FRandom &r) { return int64_t(r.Random2(0x3c)); },
			[](auto &n) { int a = n() & 0x3c; int b = n() & 0x3c; return int64_t(a - b); } },
		{ "Random2()", [](FRandom &r) { return int64_t(r.Random2()); },
			[](auto &n) { int a = n() & 255; int b = n() & 255; return int64_t(a - b); } },
		{ "HitDice(3)", [](FRandom &r) { return int64_t(r.HitDice(3)); }, [](auto &n) { return int64_t(((n() & 7) + 1) * 3); } },
		{ "GenRand32", [](FRandom &r) { return int64_t(r.GenRand32()); }, [](auto &n) { return int64_t(n()); } },
		{ "GenRand64", [](FRandom &r) { return int64_t(r.GenRand64()); },
			[](auto &n) { uint64_t lo = n(); uint64_t hi = n(); return int64_t(lo | (hi << 32)); } },
	};
	FRandom subject, raw;
	for (const DrawCase &c : cases)
	{
		// Both streams are reseeded for every row, so a row that consumes the wrong number of
		// outputs does not disturb the next one.
		subject.Init(555);
		raw.Init(555);
		std::function<uint32_t()> next = [&raw]() { return raw.GenRand32(); };
		// Many draws, so that block boundaries fall inside the multi-output draws.
		for (int i = 0; i < 45; i++)
		{
			// Stops at the first mismatch, since later draws could be out of step and would say
			// nothing new.
			ASSERT_EQ(c.draw(subject), c.expect(next)) << c.what << ", draw " << i;
		}
		// Both have consumed the same outputs.
		EXPECT_EQ(subject.GenRand32(), raw.GenRand32()) << c.what;
	}
}

TEST(FRandom, RealDrawsSpanTheClosedUnitInterval)
{
	EXPECT_EQ(FRandom::ToReal1(0), 0.0);
	EXPECT_EQ(FRandom::ToReal1(0xffffffffu), 1.0);
	EXPECT_EQ(FRandom::ToReal1(1), 2.3283064370807974e-10);
	FRandom a, b;
	a.Init(3);
	b.Init(3);
	EXPECT_EQ(a.GenRand_Real1(), b.GenRand32() * (1.0 / 4294967295.0));
}

// Builds the same two streams twice, in opposite order and the second time with a third stream
// between them. The scopes destroy the first pair before the names are used again.
TEST(FRandom, StreamDependsOnlyOnItsNameAndTheSeed)
{
	rngseed = 4242;
	std::vector<uint32_t> first, second;
	{
		FRandom x("OrderOne"), y("OrderTwo");
		EXPECT_EQ(x.GetNameCRC(), Crc("OrderOne"));
		// Seeding happens here and not at construction, so the clear has to come after the streams
		// exist.
		FRandom::StaticClearRandom();
		// The factor 3 makes the mix asymmetric. With a plain XOR, two streams that had swapped
		// their sequences would still pass.
		for (int i = 0; i < 30; i++) first.push_back(x.GenRand32() ^ (y.GenRand32() * 3));
	}
	{
		FRandom y("OrderTwo");
		FRandom other("SomeOtherStream");
		FRandom x("OrderOne");
		FRandom::StaticClearRandom();
		// A draw from an unrelated stream must not move the other two.
		other.GenRand32();
		for (int i = 0; i < 30; i++) second.push_back(x.GenRand32() ^ (y.GenRand32() * 3));
	}
	EXPECT_EQ(first, second);

	// A stream's sequence is its seeding from the key [CRC of the name, rngseed].
	FRandom named("KeyedStream"), manual;
	// The clear must come before InitByArray: manual is an unnamed stream on the same list, so a
	// later clear would replace its hand-made seeding.
	FRandom::StaticClearRandom();
	const uint32_t key[2] = { Crc("KeyedStream"), 4242 };
	manual.InitByArray(key, 2);
	// A block holds 20 outputs, so 25 draws also cover the first regeneration.
	for (int i = 0; i < 25; i++) ASSERT_EQ(named.GenRand32(), manual.GenRand32()) << "draw " << i;
}

TEST(FRandom, UnnamedStreamsRestartTogether)
{
	FRandom a, b;
	rngseed = 17;
	FRandom::StaticClearRandom();
	// Moves one stream ahead, so the following clear has to bring it back level with the other.
	a.GenRand32();
	FRandom::StaticClearRandom();
	for (int i = 0; i < 25; i++) ASSERT_EQ(a.GenRand32(), b.GenRand32()) << "draw " << i;
}

TEST(FRandom, ListHoldsUnnamedFirstThenAscendingCRC)
{
	// Named and unnamed streams are declared alternately and the names out of alphabetical order,
	// so the expected list order cannot come from the order of construction.
	FRandom u1, n1("ListB"), n2("ListA"), u2, n3("ListC");
	bool namedSeen = false;
	// Starting at 0 with a strict comparison also rejects two named streams with the same CRC, and
	// a named stream with CRC 0, the key value that unnamed streams use.
	uint32_t last = 0;
	for (auto &l : SeedLines())
	{
		if (l.first == "(null)")
		{
			EXPECT_FALSE(namedSeen) << "an unnamed stream after a named one";
			continue;
		}
		namedSeen = true;
		uint32_t crc = Crc(l.first.c_str());
		EXPECT_GT(crc, last) << l.first;
		last = crc;
	}
	// Without this the loop would pass on a list that holds no named stream at all.
	EXPECT_TRUE(namedSeen);
}

TEST(FRandom, DestroyedStreamsLeaveTheList)
{
	{
		FRandom gone("ShortLivedStream");
		EXPECT_EQ(FRandom::StaticFindRNG("ShortLivedStream"), &gone);
	}
	// Searches the printed text because StaticFindRNG would create the missing stream and so hide
	// the result.
	for (auto &l : SeedLines()) EXPECT_NE(l.first, "ShortLivedStream");
}

TEST(FRandom, FindRNGReturnsOrCreatesStreams)
{
	FRandom chase("FindChase");
	EXPECT_EQ(FRandom::StaticFindRNG("FindChase"), &chase);
	// The bytes count: another case is another stream.
	FRandom *lower = FRandom::StaticFindRNG("findchase");
	EXPECT_NE(lower, &chase);

	char transient[32];
	strcpy(transient, "MadeByLookup");
	FRandom *made = FRandom::StaticFindRNG(transient);
	// Overwriting the buffer shows that the new stream keeps its own copy of the name and not the
	// caller's pointer.
	strcpy(transient, "overwritten!");
	ASSERT_NE(made, nullptr);
	EXPECT_STREQ(made->GetName(), "MadeByLookup");
	// A stream made by lookup is on the list but unseeded until the next StaticClearRandom.
	EXPECT_FALSE(made->IsInitialized());
	EXPECT_EQ(FRandom::StaticFindRNG("MadeByLookup"), made);
	FRandom::StaticClearRandom();
	EXPECT_TRUE(made->IsInitialized());

	FRandom *deflt = FRandom::StaticFindRNG("");
	EXPECT_STREQ(deflt->GetName(), "EX_Random");
	EXPECT_EQ(FRandom::StaticFindRNG("EX_Random"), deflt);
}

TEST(FRandom, SeedsTextShowsTheNextWord)
{
	FRandom s("SeedsTextStream");
	FRandom::StaticClearRandom();
	EXPECT_EQ(SeedLineOf("SeedsTextStream").index, 0);
	s.GenRand32();
	EXPECT_EQ(SeedLineOf("SeedsTextStream").index, 1);
	// Together with the draw above this makes 20, which uses up the block. The index is then shown
	// as 0 and not as 20.
	for (int i = 0; i < 19; i++) s.GenRand32();
	EXPECT_EQ(SeedLineOf("SeedsTextStream").index, 0);

	FString text = FRandom::StaticSeedsText();
	EXPECT_EQ(Captured([] { FRandom::StaticPrintSeeds(); }), std::string(text.GetChars()));
	char expected[64];
	// Checks the exact layout, with eight lower-case hex digits padded with zeros. SeedLines would
	// read an unpadded number just as well and not notice the difference.
	snprintf(expected, sizeof(expected), "SeedsTextStream: %08x .. 0\n", SeedLineOf("SeedsTextStream").word);
	EXPECT_NE(std::string(text.GetChars()).find(expected), std::string::npos);
}

// The sum adds, for each of the four streams, its first state word and its raw index, wrapping at
// 32 bits.
TEST(FRandom, SumSeedsAddsTheFourConsistencyStreams)
{
	FRandom::StaticSumSeeds();
	rngseed = 99;
	FRandom::StaticClearRandom();
	// Right after seeding each stream shows its first word at index 0 and stands at index 20.
	uint32_t expected = 0;
	// Chase is left out of the partial sum because its share changes below, while the share of
	// these three stays the same.
	for (const char *name : { "SpawnActor", "ACS", "ActorTakeDamage" })
	{
		expected += SeedLineOf(name).word + 20;
	}
	EXPECT_EQ(FRandom::StaticSumSeeds(), expected + SeedLineOf("Chase").word + 20);
	// A draw regenerates the block and hands out the new first word, leaving the index at 1.
	uint32_t drawn = FRandom::StaticFindRNG("Chase")->GenRand32();
	EXPECT_EQ(FRandom::StaticSumSeeds(), expected + drawn + 1);
}

// The streams of the consistency sum are the program's own: they are listed before anything looks
// them up, so the clear that starts the first game seeds them as it does every later game, and the
// first game's sums equal the later games' ones.
TEST(FRandom, ConsistencyStreamsAreSeededFromTheFirstGame)
{
	for (const char *name : { "SpawnActor", "ACS", "Chase", "ActorTakeDamage" })
	{
		bool listed = false;
		// Goes through the printed list, since a lookup by name would create a missing stream and
		// always succeed.
		for (auto &l : SeedLines())
		{
			listed |= l.first == name;
		}
		EXPECT_TRUE(listed) << name;
	}
	rngseed = 7;
	FRandom::StaticClearRandom();
	uint32_t first = FRandom::StaticSumSeeds();
	FRandom::StaticClearRandom();
	EXPECT_EQ(FRandom::StaticSumSeeds(), first);
}

TEST(FRandom, SavedStateContinuesAfterLoad)
{
	FRandom first("SaveFirst"), second("SaveSecond"), unnamed;
	rngseed = 1234;
	FRandom::StaticClearRandom();
	// The two streams are saved at different positions: 7 draws stop inside a block, and 40 draws
	// stop exactly at the end of the second one.
	for (int i = 0; i < 7; i++) first.GenRand32();
	for (int i = 0; i < 40; i++) second.GenRand32();

	// The state is written before the reference draws below, so those draws are what a loaded game
	// must repeat.
	FILE *f = PNGWith([](FILE *file) { FRandom::StaticWriteRNGState(file); });
	std::vector<uint32_t> after;
	// The factor 7 tells the two streams apart, so restoring one's state into the other would
	// show.
	for (int i = 0; i < 50; i++) after.push_back(first.GenRand32() + second.GenRand32() * 7);

	// Play on with another seed, then load.
	rngseed = 777;
	// Moves the streams away from the saved state, so a match after the load can only come from
	// the file.
	FRandom::StaticClearRandom();
	for (int i = 0; i < 13; i++) first.GenRand32();

	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);
	FRandom::StaticReadRNGState(png);
	EXPECT_EQ(rngseed, 1234u);
	for (int i = 0; i < 50; i++) ASSERT_EQ(first.GenRand32() + second.GenRand32() * 7, after[i]) << "draw " << i;

	// Unnamed streams are not saved: they restart from the saved seed.
	FRandom fresh;
	// An unnamed stream is seeded with 0 in the place of the name's CRC, followed by rngseed.
	const uint32_t key[2] = { 0, 1234 };
	fresh.InitByArray(key, 2);
	EXPECT_EQ(unnamed.GenRand32(), fresh.GenRand32());

	M_FreePNG(png);
	fclose(f);
}

// The chunk is the seed in 4 bytes followed by one record of 88 bytes per named stream: 4 for the
// name's CRC, 4 for the index and 20 state words of 4 bytes. All numbers are big-endian, and three
// named streams would give 4 + 3 * 88 = 268 bytes.
TEST(FRandom, ChunkLayout)
{
	FRandom probe("LayoutProbe");
	// Four different bytes, so that a wrong byte order shows in the seed.
	rngseed = 0x01020304;
	FRandom::StaticClearRandom();
	for (int i = 0; i < 5; i++) probe.GenRand32();

	FILE *f = PNGWith([](FILE *file) { FRandom::StaticWriteRNGState(file); });
	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);
	// Returns the length of the chunk and leaves the file at its data, which the Read below relies
	// on.
	unsigned len = M_FindPNGChunk(png, PNG_ID('r', 'a', 'N', 'd'));

	size_t named = 0;
	for (auto &l : SeedLines()) named += l.first != "(null)";
	ASSERT_EQ(len, 4 + 88 * named);

	std::vector<uint8_t> data(len);
	ASSERT_EQ(png->File->Read(data.data(), len), long(len));
	EXPECT_EQ(Big32(&data[0]), 0x01020304u);
	uint32_t last = 0;
	bool found = false;
	for (size_t k = 0; k < named; k++)
	{
		const uint8_t *rec = &data[4 + 88 * k];
		// Records follow the order of the list, so their CRCs rise strictly and no stream is
		// written twice.
		EXPECT_GT(Big32(rec), last) << "record " << k;
		last = Big32(rec);
		if (Big32(rec) == Crc("LayoutProbe"))
		{
			found = true;
			EXPECT_EQ(Big32(rec + 4), 5u);
			// The shown word is the state word at the current index.
			EXPECT_EQ(Big32(rec + 8 + 4 * 5), SeedLineOf("LayoutProbe").word);
		}
	}
	EXPECT_TRUE(found);
	M_FreePNG(png);
	fclose(f);
}

// Builds a chunk by hand from an unknown stream, a record with a bad index, a good record and a
// partial tail, and checks that only the good record is applied over the saved seed.
TEST(FRandom, LoadSkipsUnknownAndDamagedRecords)
{
	FRandom kept("LoadKept"), bad("LoadBadIndex");
	rngseed = 50;
	FRandom::StaticClearRandom();
	for (int i = 0; i < 3; i++) kept.GenRand32();
	// A record of the kept stream taken from a real save.
	std::vector<uint8_t> keptRecord;
	{
		FILE *f = PNGWith([](FILE *file) { FRandom::StaticWriteRNGState(file); });
		PNGHandle *png = M_VerifyPNG(f);
		ASSERT_NE(png, nullptr);
		unsigned len = M_FindPNGChunk(png, PNG_ID('r', 'a', 'N', 'd'));
		std::vector<uint8_t> data(len);
		png->File->Read(data.data(), len);
		// Starts after the 4 bytes of the seed and steps over whole records only.
		for (size_t k = 4; k + 88 <= len; k += 88)
		{
			if (Big32(&data[k]) == Crc("LoadKept")) keptRecord.assign(data.begin() + k, data.begin() + k + 88);
		}
		M_FreePNG(png);
		fclose(f);
	}
	ASSERT_EQ(keptRecord.size(), 88u);
	std::vector<uint32_t> expected;
	// Recorded after the save, so these are the outputs that must follow once the record is
	// loaded.
	for (int i = 0; i < 10; i++) expected.push_back(kept.GenRand32());

	std::vector<uint8_t> chunk;
	PutBig32(chunk, 50);
	// A stream this program does not have.
	PutBig32(chunk, Crc("NoSuchStreamHere"));
	// One index and 20 state words, which with the CRC above fill a record of 88 bytes.
	for (int i = 0; i < 21; i++) PutBig32(chunk, 0xdeadbeef);
	// An index outside the state.
	PutBig32(chunk, Crc("LoadBadIndex"));
	// The first value out of range. An index of 20 is still valid and means that the block is used
	// up, as right after seeding.
	PutBig32(chunk, 21);
	for (int i = 0; i < 20; i++) PutBig32(chunk, 0);
	// The good record comes after the two rejected ones, so the reader has to carry on past them
	// to reach it.
	chunk.insert(chunk.end(), keptRecord.begin(), keptRecord.end());
	// A partial record at the end is ignored.
	for (int i = 0; i < 50; i++) chunk.push_back(0xff);

	// Differs from the 50 in the chunk, so the load has to restore the seed.
	rngseed = 1;
	FRandom::StaticClearRandom();
	FILE *f = PNGWith([&](FILE *file) { M_AppendPNGChunk(file, PNG_ID('r', 'a', 'N', 'd'), chunk.data(), uint32_t(chunk.size())); });
	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);
	// The load takes the seed from the chunk, reseeds the streams with it and then lets valid
	// records replace the state of their streams.
	FRandom::StaticReadRNGState(png);
	EXPECT_EQ(rngseed, 50u);
	for (int i = 0; i < 10; i++) ASSERT_EQ(kept.GenRand32(), expected[i]) << "draw " << i;

	// The damaged record left its stream as the saved seed made it.
	FRandom ref;
	const uint32_t key[2] = { Crc("LoadBadIndex"), 50 };
	ref.InitByArray(key, 2);
	for (int i = 0; i < 10; i++) ASSERT_EQ(bad.GenRand32(), ref.GenRand32()) << "draw " << i;
	M_FreePNG(png);
	fclose(f);
}

// Tries a file without the chunk and one whose chunk has 2 bytes, too few for the seed.
TEST(FRandom, MissingOrShortChunkChangesNothing)
{
	FRandom s("UntouchedStream");
	const std::vector<uint8_t> shortChunk = { 1, 2 };
	const std::function<void(FILE *)> files[] = {
		[](FILE *) {},
		[&](FILE *file) { M_AppendPNGChunk(file, PNG_ID('r', 'a', 'N', 'd'), shortChunk.data(), 2); },
	};
	for (auto &chunks : files)
	{
		rngseed = 31;
		FRandom::StaticClearRandom();
		s.GenRand32();
		// The second output for seed 31. The stream is then replayed to the point just before it,
		// so a load that wrongly reseeded with the same 31 would give the first output instead and
		// be caught.
		uint32_t next = s.GenRand32();
		rngseed = 31;
		FRandom::StaticClearRandom();
		s.GenRand32();

		FILE *f = PNGWith(chunks);
		PNGHandle *png = M_VerifyPNG(f);
		ASSERT_NE(png, nullptr);
		FRandom::StaticReadRNGState(png);
		EXPECT_EQ(rngseed, 31u);
		EXPECT_EQ(s.GenRand32(), next);
		M_FreePNG(png);
		fclose(f);
	}
}

// Each row: the command's arguments, the printed text, and the fixed seed state afterwards.
struct SeedCommandCase
{
	// Laid out like argv, with the command's own name first.
	std::vector<const char *> args;
	const char *printed;
	uint32_t staticseed;
	bool use;
};

// The rows depend on their order, because the static seed and its flag carry over from one to the
// next: clear only drops the flag and keeps 12345, and the unknown word in the last row leaves the
// 0 and true of the row before it.
TEST(FRandom, RNGSeedCommand)
{
	// Above the range of a signed int, so it prints as 4000000000 - 4294967296 = -294967296.
	rngseed = 4000000000u;
	staticrngseed = 5;
	use_staticrng = false;
	// Subcommands match in any case, extra arguments are ignored, leading spaces and trailing
	// letters around a number are tolerated, and text without a number counts as 0.
	const SeedCommandCase cases[] = {
		{ { "rngseed" }, "Usage: rngseed get|set|clear\n", 5, false },
		{ { "rngseed", "GET" }, "rngseed is -294967296\n", 5, false },
		{ { "rngseed", "set" }, "You need to specify a value to set\n", 5, false },
		{ { "rngseed", "set", "12345" }, "Static rngseed 12345 will be set for next game\n", 12345, true },
		{ { "rngseed", "Clear", "extra" }, "Static rngseed cleared\n", 12345, false },
		{ { "rngseed", "set", "  -7x" }, "Static rngseed -7 will be set for next game\n", uint32_t(-7), true },
		// A number past 32 bits saturates instead of wrapping.
		{ { "rngseed", "set", "99999999999" }, "Static rngseed 2147483647 will be set for next game\n", 2147483647u, true },
		{ { "rngseed", "set", "-99999999999" }, "Static rngseed -2147483648 will be set for next game\n", 0x80000000u, true },
		// A seed printed signed, or given unsigned, reads back as itself.
		{ { "rngseed", "set", "3000000000" }, "Static rngseed -1294967296 will be set for next game\n", 3000000000u, true },
		{ { "rngseed", "set", "-1294967296" }, "Static rngseed -1294967296 will be set for next game\n", 3000000000u, true },
		{ { "rngseed", "set", "junk" }, "Static rngseed 0 will be set for next game\n", 0, true },
		{ { "rngseed", "bogus" }, "", 0, true },
	};
	for (const SeedCommandCase &c : cases)
	{
		std::string args;
		for (const char *a : c.args) args += std::string(a) + " ";
		std::string out = Captured([&] { RNGSeedCommand(int(c.args.size()), c.args.data()); });
		EXPECT_EQ(out, c.printed) << args;
		EXPECT_EQ(staticrngseed, c.staticseed) << args;
		EXPECT_EQ(use_staticrng, c.use) << args;
	}
	// None of the subcommands touches the seed of the running game.
	EXPECT_EQ(rngseed, 4000000000u);
	// The flag is global, so it is switched off again for the tests that follow.
	use_staticrng = false;
}

TEST(FRandom, SeedCommandsRunFromCommandText)
{
	testsupport::ScopedStartedConsole started;
	rngseed = 77;
	EXPECT_EQ(testsupport::RunConsole("rngseed get"), "rngseed is 77\n");
	// Neither side draws from a stream, so both describe the same state.
	EXPECT_EQ(testsupport::RunConsole("showrngs"), std::string(FRandom::StaticSeedsText().GetChars()));
	// Rules out that the comparison above held only because both texts were empty.
	EXPECT_NE(testsupport::RunConsole("showrngs"), "");
}

// Every named stream of the program, by the name that savegames, demos and the definition
// language's named random expressions know it by. Each must exist exactly once. The obituary and
// announcer streams are left unnamed on purpose: they draw only where a node's own settings show
// their text, so they must stay out of what nodes and savegames share.
static const char *const ProgramStreams[] = {
	"212e4", "ACS", "A_Teleport", "ActorDie", "ActorTakeDamage", "AlienSpectreSpawn", "AnimSwitch",
	"AnimatePics", "Anubis", "BFGSpray", "Bang4Cloud", "BatMove", "BatSpawn", "BeakAtkPL1",
	"BeakAtkPL2", "BetaLostSoul", "BishopAttack", "BishopBoom", "BishopDecide", "BishopDoBlur",
	"BishopPainBlur", "BishopSpawnBlur", "BlasterFX1", "BlasterFX1Tick", "BloodScourgeDrop", "BloodSplatter",
	"BlueSpark", "BoltSpark", "BotCheckSight", "BotDoFire", "BotMove", "BotNewChaseDir", "BotOpenDoor",
	"BotRespawn", "BotSpawn", "BotSpawnActor", "BotTryWalk", "Bounce", "BrainExplode", "BrainScream",
	"BruisAttack", "Burst", "CCheckScream", "CFlameMissile", "CHolyAtk2", "CHolySeek", "CHolySeeker",
	"CHolySlam", "CHolyWeave", "CMaceAttack", "CPosAttack", "CPosRefire", "CStaffBlink", "CStaffCheck",
	"CentaurDefend", "Chase", "CheckMissileRange", "CheckMissileSpawn", "CheckSight", "CheckThing",
	"ChicAttack", "ChickenPlayerThink", "Chunk", "CorpseBloodDrip", "CorpseExplode", "CustomActorfire",
	"CustomBullet", "CustomJump", "CustomMelee", "CustomRailgun", "CustomWpBullet", "CustomWpJump",
	"CustomWpPunch", "D'SparilTele", "DMSpawn", "Decal", "DecalChoice", "Defect", "DelayGib", "DoCrunch",
	"DoPlat", "DragonFX2", "DragonFlap", "DragonFlight", "DragonSeek", "DripBlood", "DropItem", "Dropoff",
	"EX_Random", "EnemyStrafe", "Entity", "ExplodeMissile", "FAxeAtk", "FAxeSplatter", "FHammerAtk",
	"FPunchAttack", "FSwordFlame", "FaceTarget", "Feathers", "FireBlasterPL1", "FireConePL1", "FireDemonRock",
	"FireElectric", "FireFlicker", "FireMacePL1", "FirePhoenixPL2", "FirePlasma", "FireRail", "FireSG2",
	"FireSkullRodPL1", "FireWandPL1", "FireWandPL2", "FiredChase", "FiredSplotch", "FlameDie", "FlameThrower",
	"Flicker", "FogSpawn", "FreezeDeath", "FreezeDeathChunks", "GauntletAttack", "GetOffMeFly", "GibTosser",
	"GlassBreak", "GunShot", "HeadAttack", "HealRadius", "Heresiarch", "HornRodFX2", "HurtMe!", "IGotHooky",
	"IceGuyChase", "IceGuyLook", "IceSetTics", "ImpExplode", "ImpMsAttack", "Inquisitor", "JabDagger",
	"KSpiritInit", "KSpiritRoam", "KSpiritSeek", "KSpiritWeave", "KestelGunShot", "KickbackDir", "KnightAttack",
	"KoraxChase", "KoraxCommand", "KoraxDecide", "KoraxMissile", "LeadTarget", "LeafCheck", "LeafSpawn",
	"LeafThrust", "LichAttack", "LightFlash", "LightOut", "Lightning", "LightningClip", "LightningDamage",
	"LightningHit", "LightningReady", "LightningZap", "LightningZapF", "LineAttack", "LookForMonsters",
	"LookForPlayers", "LookyLooky", "MStaffTrack", "MaceRespawn", "MakePod", "Mauler1", "Mauler2",
	"MiniMissile", "MinotaurAtk1", "MinotaurAtk2", "MinotaurAtk3", "MinotaurChase", "MinotaurDecide",
	"MinotaurRoam", "MinotaurSlam", "MissileDamage", "MntrFloorFire", "MonsterRefire", "MorphMonster",
	"MultiClassChoice", "NewChaseDir", "NightmareRespawn", "OldBFG", "OpenDoor", "Orbit", "PhBurn",
	"PhoenixFX1", "PhoenixFX2", "PickRandomTeam", "PigAttack", "PigPlayerThink", "PlayerInSpecialSector",
	"PlayerSpawn", "PodPain", "PoisonBag", "PoisonCloud", "PoisonCloudDamage", "PoisonDamage", "PoisonShroom",
	"PosAttack", "PotteryChooseBit", "PotteryExplode", "Programmer", "Punch", "QScript", "Quake", "QuietusDrop",
	"RailFace", "RailTrail", "RainImpact", "RainPillar", "RandSound", "RandomPlayerClassChoice", "RandomSpawn",
	"RandomSpeech", "ReaverAttack", "Reflect", "RestorePos", "RipperBlood", "RipperD", "RocketTrail", "S2FX1",
	"SKoraxMissile", "SMBounce", "SMarineFireSSG", "SMarineGunshot", "SMarinePunch", "SMarineRefire",
	"SMarineSaw", "SPosAttack", "SargAttack", "Saw", "SeekerMissile", "SentinelRefire", "SerpentAttack",
	"SerpentChase", "SerpentGibs", "SerpentHump", "SerpentMeAttack", "ShootGun", "SkelFist", "SkipTarget",
	"SkullPop", "SkullRodStorm", "SlooK", "SndSeq", "SnoutAttack", "SoAExplode", "SpawnActor", "SpawnBlood",
	"SpawnDebris", "SpawnDirt", "SpawnFly", "SpawnItemEx", "SpawnMace", "SpawnMapThing", "SpawnMissile",
	"SpawnPuff", "SpecialSpot", "SpidRefire", "Srcr1Attack", "Srcr2Attack", "Srcr2Decide", "StaffAtkPL1",
	"StaffAtkPL2", "Stalker", "StateTics", "StealHealth", "StrobeFlash", "SwitchTarget", "TakeDamage", "TeleDM",
	"TeleGlitter", "TeleGlitter2", "TeleStarts", "Teleport", "TeleportSelf", "Templar", "ThrowGrenade",
	"ThrustRaise", "Torch", "TorchFlicker", "TraceBleed", "Tracer", "TroopAttack", "TryWalk", "UniqueTID",
	"VolcBallImpact", "VolcanoBlast", "VolcanoSet", "WhirlwindDamage", "WhirlwindSeek", "WizAtk3",
	"WpnReadySnd", "WraithFX2", "WraithFX3", "WraithFX4", "WraithvergeDrop", "Zap5",
};

// Only the names in the table are counted, so streams that other tests leave on the list do no
// harm.
TEST(FRandom, TheProgramsStreamsExistOnceEach)
{
	std::map<std::string, int> listed;
	for (auto &l : SeedLines())
	{
		listed[l.first]++;
	}
	for (const char *name : ProgramStreams)
	{
		// Looking up an absent name in the map yields 0, so a missing stream fails here just as a
		// duplicate does.
		EXPECT_EQ(listed[name], 1) << name;
	}
	EXPECT_EQ(listed["Obituary"], 0);
	EXPECT_EQ(listed["BBAnnounce"], 0);
}

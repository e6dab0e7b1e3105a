// Tests of rff archives: the scrambled directory, scrambled entries and the Blood namespaces.

#include <gtest/gtest.h>
#include <string.h>
#include <memory>
#include <string>

#include "resourcefile.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

// Takes at most eight characters, so a name that fills the whole field, such as GUNSHOT1, needs no
// terminating zero.
static std::string ShortName(const FResourceLump *lump)
{
	return std::string(lump->Name, strnlen(lump->Name, 8));
}

// Copies the bytes before releasing the cache, so the returned string stays valid afterwards.
// Because each call ends with a release, calling it twice on one lump exercises a second fill.
static std::string Bytes(FResourceLump *lump)
{
	std::string b((char *)lump->CacheLump(), lump->LumpSize);
	lump->ReleaseCache();
	return b;
}

// 600 letters cycling through the alphabet, so the expected byte follows from its offset alone:
// offset 599 gives 599 % 26 = 1, a 'b'.
static std::string LongData()
{
	std::string d;
	for (int i = 0; i < 600; i++) d += char('a' + i % 26);
	return d;
}

// The tests address these entries by position: 1 and 2 are scrambled, 0 and 3 are stored plainly.
// A change of order must be carried into the expected table and the GetLump() indexes below.
static std::vector<RffEntry> SampleEntries()
{
	return {
		{ "GUNSHOT1", "SFX", "sfx data", false, 101 },
		{ "GUNSHOT", "RAW", "raw sound", true, 102 },
		{ "LONGLUMP", "DAT", LongData(), true, 7 },
		{ "TILES", "art", "lower-case extension", false, 0 },
	};
}

TEST(RffFile, EntriesNamesNamespacesAndIndexNumbers)
{
	TempFile file(BuildRff(SampleEntries()));
	// The lump count is printed while the file opens, so the capture has to start before the open.
	testing::internal::CaptureStdout();
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(file.c_str(), nullptr, false));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), ", 4 lumps\n");
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 4u);

	// Rows stand in the order of SampleEntries(). The SFX and RAW extensions each select a Blood
	// namespace, while the DAT and art entries stay global.
	struct { const char *shortname, *fullname; int space, flags, index; } expected[] = {
		{ "GUNSHOT1", "GUNSHOT1.SFX", ns_bloodsfx, 0, 101 },
		{ "GUNSHOT", "GUNSHOT.RAW", ns_bloodraw, LUMPF_BLOODCRYPT, 102 },
		{ "LONGLUMP", "LONGLUMP.DAT", ns_global, LUMPF_BLOODCRYPT, 7 },
		{ "TILES", "TILES.art", ns_global, 0, 0 },
	};
	std::vector<RffEntry> entries = SampleEntries();
	for (unsigned i = 0; i < 4; i++)
	{
		FResourceLump *lump = rf->GetLump(i);
		EXPECT_EQ(ShortName(lump), expected[i].shortname) << "entry " << i;
		EXPECT_STREQ(lump->FullName.GetChars(), expected[i].fullname) << "entry " << i;
		EXPECT_EQ(lump->Namespace, expected[i].space) << "entry " << i;
		EXPECT_EQ(lump->Flags, expected[i].flags) << "entry " << i;
		EXPECT_EQ(lump->GetIndexNum(), expected[i].index) << "entry " << i;
		// A direct reader would hand out the bytes as stored, so a scrambled entry must return
		// null here and a plain one must not.
		EXPECT_EQ(lump->GetReader() == nullptr, entries[i].scrambled) << "entry " << i;
		EXPECT_EQ(Bytes(lump), entries[i].data) << "entry " << i;
		EXPECT_EQ(Bytes(lump), entries[i].data) << "a second fill unscrambles afresh: entry " << i;
	}
}

// Scrambling twice restores the input, so unscrambling inside the container would give the right
// bytes on the first read and scrambled ones on the second. The two rounds catch that, and the
// snapshot taken before the first read catches any other write.
TEST(RffFile, ScrambledEntryInMemoryIsCopiedNotUnscrambledInPlace)
{
	std::string image = BuildRff(SampleEntries());
	std::unique_ptr<FResourceFile> rf(OpenImage(image, "sounds.rff"));
	ASSERT_NE(rf, nullptr);
	const char *memory = rf->GetReader()->GetBuffer();
	ASSERT_NE(memory, nullptr);
	std::string before(memory, image.size());
	for (int round = 0; round < 2; round++)
	{
		EXPECT_EQ(Bytes(rf->GetLump(1)), "raw sound") << "round " << round;
		EXPECT_EQ(Bytes(rf->GetLump(2)), LongData()) << "round " << round;
		EXPECT_EQ(Bytes(rf->GetLump(0)), "sfx data") << "round " << round;
	}
	EXPECT_TRUE(std::string(memory, image.size()) == before) << "the container's memory is never written";
}

TEST(RffFile, ScramblerIsItsOwnInverse)
{
	std::string data = LongData();
	std::string copy = data;
	RffScramble(copy, 0x1234, copy.size());
	EXPECT_NE(copy, data);
	// Offset 0 is XORed with the key's low byte, 0x34, which turns 0x61 into 0x55. Offset 3 uses
	// 0x35, so the key byte neither stays constant nor rises with every offset, which would give
	// 0x37.
	EXPECT_EQ(uint8_t(copy[0]), uint8_t('a' ^ 0x34));
	EXPECT_EQ(uint8_t(copy[3]), uint8_t('d' ^ 0x35));
	RffScramble(copy, 0x1234, copy.size());
	EXPECT_EQ(copy, data);
}

// Each row: how to damage an rff file, and the message its open must print.
struct RffDamage { const char *title; void (*damage)(std::string &); const char *message; };
// Offset 8 of the header holds the directory's position and offset 12 the entry count. 1000
// entries of 48 bytes need 48000 bytes, far more than the sample has, and 0xffffffff * 48
// overflows 32 bits, so a wrapped product must not pass the check. The directory ends the file, so
// dropping one byte cuts into it.
static const RffDamage rffDamage[] = {
	{ "directory beyond the file", [](std::string &img) { PutLE32(img, 8, 0x7ffffff0); }, "the RFF directory lies outside the file" },
	{ "too many entries", [](std::string &img) { PutLE32(img, 12, 1000); }, "the RFF directory lies outside the file" },
	{ "huge count", [](std::string &img) { PutLE32(img, 12, 0xffffffff); }, "the RFF directory lies outside the file" },
	{ "cut short in the directory", [](std::string &img) { img.resize(img.size() - 1); }, "the RFF directory lies outside the file" },
};

// Changes one number of the scrambled directory: the entry's field at offset within it.
static void PutRffDirectoryNumber(std::string &img, size_t entry, size_t offset, uint32_t value)
{
	// The directory's position is also its scrambling key, so both RffScramble() calls must use
	// this same value.
	uint32_t dirofs = GetLE32(img, 8);
	std::string dir = img.substr(dirofs);
	RffScramble(dir, int(dirofs), dir.size());
	// Entries are 48 bytes long: entry 1, offset 16 is byte 64 of the unscrambled directory.
	PutLE32(dir, entry * 48 + offset, value);
	RffScramble(dir, int(dirofs), dir.size());
	img.replace(dirofs, dir.size(), dir);
}

// One entry outside the file costs nothing else: it keeps the bytes present, the rest reading as
// zeros, or only those bytes when it claims more than the whole file.
TEST(RffFile, BadEntryAmongGoodOnesIsKept)
{
	struct Case { const char *title; void (*damage)(std::string &); ExpectedLump bad; };
	const Case cases[] = {
		{ "entry beyond the file", [](std::string &img) { PutRffDirectoryNumber(img, 1, 16, 0x7fff0000); },
			{ "B.SFX", std::string(4, '\0'), 4 } },
		{ "entry size beyond the file", [](std::string &img) { PutRffDirectoryNumber(img, 1, 20, 0x100000); },
			{ "B.SFX", "bbbb", -1 } },
	};
	for (const Case &c : cases)
	{
		// Good entries stand on both sides of the bad one. The last is scrambled, so it also shows
		// that unscrambling still works after a bad entry.
		std::string image = BuildRff({ { "A", "SFX", "aaaa", false, 1 }, { "B", "SFX", "bbbb", false, 2 },
			{ "C", "SFX", "cccc", true, 3 } });
		c.damage(image);
		ExpectLumps(image, "/x/broken.rff", { { "A.SFX", "aaaa", 4 }, c.bad, { "C.SFX", "cccc", 4 } },
			"\n\034G/x/broken.rff: 'B.SFX' lies outside the file; its missing bytes read as zeros\n", c.title, true);
	}
}

TEST(RffFile, DamagedRffFailsWithAMessage)
{
	for (const RffDamage &c : rffDamage)
	{
		std::string image = BuildRff(SampleEntries());
		c.damage(image);
		std::unique_ptr<FResourceFile> rf;
		// Opening inside the lambda puts the messages into the capture, while rf outlives it for
		// the checks below.
		std::string printed = CaptureConsoleWithColors([&]() { rf.reset(OpenImage(image, "/x/broken.rff", false)); });
		ASSERT_NE(rf, nullptr) << c.title;
		EXPECT_EQ(rf->LumpCount(), 1u) << c.title << ": taken as a loose file";
		EXPECT_EQ(printed, std::string("\n\034G/x/broken.rff: ") + c.message + "\n\n") << c.title;
	}
}

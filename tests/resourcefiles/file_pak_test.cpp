// Tests of pak archives.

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

static std::string ShortName(const FResourceLump *lump)
{
	// Bounded because a name of eight characters, such as "NNNNNNNN" below, leaves no room for a
	// terminator.
	return std::string(lump->Name, strnlen(lump->Name, 8));
}

TEST(PakFile, PathsGiveNamesAndNamespaces)
{
	// Folder prefixes must match in case, so "SOUNDS/" is hidden where "sounds/" gives ns_sounds.
	// A hidden lump has no short name and is reachable by its full name only.
	struct { const char *path; const char *shortname; int space; } cases[] = {
		{ "maps/e1m1.bsp", "", ns_hidden },
		{ "sounds/x.wav", "X", ns_sounds },
		{ "SOUNDS/X.WAV", "", ns_hidden },
		{ "progs.dat", "PROGS", ns_global },
		{ "sprites/trooa1.lmp", "TROOA1", ns_sprites },
	};
	std::vector<ArchiveEntry> entries;
	// Each entry's data contains its own path, so a lump that reads another entry's bytes fails
	// the comparison. Entries and cases share one index, which holds because pak lumps stay in
	// directory order.
	for (auto &c : cases) entries.push_back({ c.path, std::string("data of ") + c.path });
	TempFile file(BuildPak(entries));
	testing::internal::CaptureStdout();
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(file.c_str(), nullptr, false));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), ", 5 lumps\n");
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 5u);
	for (unsigned i = 0; i < 5; i++)
	{
		FResourceLump *lump = rf->GetLump(i);
		EXPECT_STREQ(lump->FullName.GetChars(), cases[i].path) << "no sorting: entry " << i;
		EXPECT_EQ(ShortName(lump), cases[i].shortname) << "for " << cases[i].path;
		EXPECT_EQ(lump->Namespace, cases[i].space) << "for " << cases[i].path;
		EXPECT_EQ(std::string((char *)lump->CacheLump(), lump->LumpSize), entries[i].data) << "for " << cases[i].path;
		lump->ReleaseCache();
	}
}

TEST(PakFile, NameFillingAllBytesIsCutThere)
{
	// The name field is 56 bytes and the entry's offset follows directly. Without a terminator, an
	// unbounded copy would run on into the offset bytes.
	std::string longname(56, 'n');
	std::string image = BuildPak({ { longname, "x" } });
	std::unique_ptr<FResourceFile> rf(OpenImage(image, "a.pak"));
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 1u);
	EXPECT_EQ(std::string(rf->GetLump(0)->FullName.GetChars()), longname);
	EXPECT_EQ(ShortName(rf->GetLump(0)), "NNNNNNNN");
}

TEST(PakFile, EmbeddedWadsAreMarked)
{
	std::string wad = WadBuilder().Add("MAP01", "m").Build();
	// The root WAD is marked, and so is the one in "mod/", a folder with the same base name as
	// "mod.pak". The one in "maps/" is not.
	std::unique_ptr<FResourceFile> rf(OpenImage(BuildPak({ { "x.wad", wad }, { "mod/y.wad", wad }, { "maps/z.wad", wad } }), "/g/mod.pak"));
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 3u);
	EXPECT_EQ(rf->GetLump(0)->Flags, LUMPF_EMBEDDED);
	EXPECT_EQ(rf->GetLump(1)->Flags, LUMPF_EMBEDDED);
	EXPECT_EQ(rf->GetLump(2)->Flags, 0);

	// The inner file is declared after rf and so destroyed before it, which keeps the outer
	// archive alive while the inner one is in use.
	std::unique_ptr<FResourceFile> inner(FResourceFile::OpenResourceFile("/g/mod.pak:x.wad", rf->GetLump(0)->NewReader(), true));
	ASSERT_NE(inner, nullptr);
	ASSERT_EQ(inner->LumpCount(), 1u);
	EXPECT_EQ(ShortName(inner->GetLump(0)), "MAP01");
	EXPECT_EQ(std::string((char *)inner->GetLump(0)->CacheLump(), 1), "m");
	// A RefCount of -1 marks borrowed memory instead of counting users, so no ReleaseCache is
	// paired with the CacheLump above.
	EXPECT_EQ(inner->GetLump(0)->RefCount, -1) << "a WAD read from memory borrows it";
}

// Each row: how to damage a pak of two entries, and the message its open must print.
struct PakDamage { const char *title; void (*damage)(std::string &); const char *message; };
// The header holds the directory's offset at 4 and its length at 8. The length 64 * 1000 is a
// whole number of 64-byte entries, so only its reach is wrong. Read as signed, 0xffffffc0 is -64,
// and a check of the end alone could let it through. Cutting 10 bytes hits the directory because
// it comes last in the image.
static const PakDamage pakDamage[] = {
	{ "directory offset beyond the file", [](std::string &img) { PutLE32(img, 4, 0x7fff0000); }, "the pak directory lies outside the file" },
	{ "negative directory offset", [](std::string &img) { PutLE32(img, 4, 0x80000000); }, "the pak directory lies outside the file" },
	{ "directory longer than the file", [](std::string &img) { PutLE32(img, 8, 64 * 1000); }, "the pak directory lies outside the file" },
	{ "negative directory length", [](std::string &img) { PutLE32(img, 8, 0xffffffc0); }, "the pak directory lies outside the file" },
	{ "cut short in the directory", [](std::string &img) { img.resize(img.size() - 10); }, "the pak directory lies outside the file" },
};

TEST(PakFile, DamagedPakFailsWithAMessage)
{
	for (const PakDamage &c : pakDamage)
	{
		std::string image = BuildPak({ { "a.txt", "aaaa" }, { "b.txt", "bbbb" } });
		c.damage(image);
		std::unique_ptr<FResourceFile> rf;
		// The image is opened as a pak first, which prints the message, and then as a loose file,
		// which adds the final newline.
		std::string printed = CaptureConsoleWithColors([&]() { rf.reset(OpenImage(image, "/x/broken.pak", false)); });
		ASSERT_NE(rf, nullptr) << c.title;
		EXPECT_EQ(rf->LumpCount(), 1u) << c.title << ": taken as a loose file";
		EXPECT_EQ(printed, std::string("\n\034G/x/broken.pak: ") + c.message + "\n\n") << c.title;
	}
}

// One entry outside the file costs nothing else: it keeps the bytes present, the rest reading as
// zeros, or only those bytes when it claims more than the whole file.
TEST(PakFile, BadEntryAmongGoodOnesIsKept)
{
	struct Case { const char *title; void (*damage)(std::string &); ExpectedLump bad; };
	// The header value at 4 leads to the directory; adding 64 skips "a.txt", then 56 reaches the
	// offset of "b.txt" and 60 its size. A bad offset leaves no bytes present, so all 4 read as
	// zeros. A size of 0x10000 exceeds the whole file, so the lump keeps what lies from its start
	// onward, and the row gives -1 in place of a fixed size. The size 0xfffffff0 is -16 when
	// signed and gives an empty lump, whereas a group file keeps the remaining bytes.
	const Case cases[] = {
		{ "entry beyond the file", [](std::string &img) { PutLE32(img, GetLE32(img, 4) + 64 + 56, 0x10000); },
			{ "b.txt", std::string(4, '\0'), 4 } },
		{ "entry size beyond the file", [](std::string &img) { PutLE32(img, GetLE32(img, 4) + 64 + 60, 0x10000); },
			{ "b.txt", "bbbb", -1 } },
		{ "negative entry size", [](std::string &img) { PutLE32(img, GetLE32(img, 4) + 64 + 60, 0xfffffff0); },
			{ "b.txt", "", 0 } },
	};
	for (const Case &c : cases)
	{
		std::string image = BuildPak({ { "a.txt", "aaaa" }, { "b.txt", "bbbb" }, { "c.txt", "cccc" } });
		c.damage(image);
		// The good entries on both sides show that the damage stays with "b.txt" and that the pak
		// is not demoted to a loose file.
		ExpectLumps(image, "/x/broken.pak", { { "a.txt", "aaaa", 4 }, c.bad, { "c.txt", "cccc", 4 } },
			"\n\034G/x/broken.pak: 'b.txt' lies outside the file; its missing bytes read as zeros\n", c.title, true);
	}
}

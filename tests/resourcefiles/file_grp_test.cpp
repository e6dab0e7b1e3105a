// Tests of Build-engine group files.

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
	// A full eight-byte name such as "TILES000" has no terminator, so the length is capped.
	return std::string(lump->Name, strnlen(lump->Name, 8));
}

TEST(GrpFile, EntriesFollowTheDirectoryInOrder)
{
	TempFile file(BuildGrp({ { "GAME.CON", "define x 1" }, { "TILES000.ART", "art" }, { "LONGNAME1234", "z" }, { "EMPTY.MAP", "" } }));
	testing::internal::CaptureStdout();
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(file.c_str(), nullptr, false));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), ", 4 lumps\n");
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 4u);

	// Positions are not stored in the directory but summed from the sizes. The header takes 16
	// bytes and four entries take 16 each, so data starts at 80; adding 10, 3 and 1 bytes gives
	// 90, 93 and 94. "LONGNAME1234" fills its 12-byte name field completely.
	struct { const char *shortname, *fullname; int pos; const char *bytes; } expected[] = {
		{ "GAME", "GAME.CON", 80, "define x 1" },
		{ "TILES000", "TILES000.ART", 90, "art" },
		{ "LONGNAME", "LONGNAME1234", 93, "z" },
		{ "EMPTY", "EMPTY.MAP", 94, "" },
	};
	for (unsigned i = 0; i < 4; i++)
	{
		FResourceLump *lump = rf->GetLump(i);
		EXPECT_EQ(ShortName(lump), expected[i].shortname) << "entry " << i;
		EXPECT_STREQ(lump->FullName.GetChars(), expected[i].fullname) << "entry " << i;
		EXPECT_EQ(lump->GetFileOffset(), expected[i].pos) << "entry " << i;
		EXPECT_EQ(lump->Namespace, ns_global) << "entry " << i;
		EXPECT_EQ(lump->Flags, 0) << "entry " << i;
		if (lump->LumpSize > 0)
		{
			EXPECT_EQ(std::string((char *)lump->CacheLump(), lump->LumpSize), expected[i].bytes) << "entry " << i;
			lump->ReleaseCache();
		}
	}
	EXPECT_EQ(rf->GetLump(4), nullptr);
}

// Each row: how to damage the directory of a group file of two entries, and the message its
// open must print.
struct GrpDamage { const char *title; void (*damage)(std::string &); const char *message; };
// The count sits at offset 12. A count of 1000 needs 16000 directory bytes in a file of 56. With
// 0xffffffff the directory size no longer fits 32 bits: wrapped, 16 + 0xfffffff0 gives 0, which
// would seem to fit.
static const GrpDamage grpDamage[] = {
	{ "count beyond the file", [](std::string &img) { PutLE32(img, 12, 1000); }, "the group directory lies outside the file" },
	{ "huge count", [](std::string &img) { PutLE32(img, 12, 0xffffffff); }, "the group directory lies outside the file" },
};

TEST(GrpFile, DamagedGroupFailsWithAMessage)
{
	for (const GrpDamage &c : grpDamage)
	{
		std::string image = BuildGrp({ { "A.TXT", "aaaa" }, { "B.TXT", "bbbb" } });
		c.damage(image);
		std::unique_ptr<FResourceFile> rf;
		std::string printed = CaptureConsoleWithColors([&]() { rf.reset(OpenImage(image, "/x/broken.grp", false)); });
		ASSERT_NE(rf, nullptr) << c.title;
		EXPECT_EQ(rf->LumpCount(), 1u) << c.title << ": taken as a loose file";
		// The closing blank line comes from the second attempt, as a loose file prints just a
		// newline when opened.
		EXPECT_EQ(printed, std::string("\n\034G/x/broken.grp: ") + c.message + "\n\n") << c.title;
	}
}

// One entry whose data runs past the end costs nothing else: it keeps the bytes present, the
// rest reading as zeros, or only those bytes when it claims more than the whole file.
TEST(GrpFile, BadEntryAmongGoodOnesIsKept)
{
	struct Case { const char *title; void (*damage)(std::string &); std::string last; long size; };
	// The size field of "C.TXT" is at 16 + 32 + 12 = 60, past the header, two entries and its own
	// name. The last entry is the one damaged because each start depends on the sizes before it,
	// so a wrong earlier size would move the others. Cutting two bytes leaves a claim of 4, which
	// is padded; 1000 exceeds the whole 76-byte file and is cut to the 4 bytes left.
	const Case cases[] = {
		{ "cut short in the data", [](std::string &img) { img.resize(img.size() - 2); }, std::string("cc\0\0", 4), 4 },
		{ "size beyond the file", [](std::string &img) { PutLE32(img, 16 + 32 + 12, 1000); }, "cccc", 4 },
		{ "negative size", [](std::string &img) { PutLE32(img, 16 + 32 + 12, 0x80000000); }, "cccc", 4 },
	};
	for (const Case &c : cases)
	{
		std::string image = BuildGrp({ { "A.TXT", "aaaa" }, { "B.TXT", "bbbb" }, { "C.TXT", "cccc" } });
		c.damage(image);
		ExpectLumps(image, "/x/broken.grp", { { "A.TXT", "aaaa", 4 }, { "B.TXT", "bbbb", 4 }, { "C.TXT", c.last, c.size } },
			"\n\034G/x/broken.grp: 'C.TXT' lies outside the file; its missing bytes read as zeros\n", c.title);
	}
}

TEST(GrpFile, HeaderOnlyIsNoGroup)
{
	// These 12 bytes end exactly where the count would begin, so there is no directory to read and
	// the file becomes a single loose lump.
	std::string image("Zentrovalisk");
	std::unique_ptr<FResourceFile> rf(OpenImage(image, "short.grp"));
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(rf->LumpCount(), 1u);
	EXPECT_EQ(ShortName(rf->GetLump(0)), "SHORT");
}

// Tests of loose files loaded as one lump.

#include <gtest/gtest.h>
#include <string.h>
#include <memory>
#include <string>

#include "resourcefile.h"
#include "w_wad.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

TEST(LumpFile, NamedAfterTheFileWithoutExtension)
{
	// The name stops at the first dot, so "foo.bar.lmp" gives FOO, and is then cut to eight
	// characters. The space after \x04 matters: a b directly behind it would be read as another
	// hex digit.
	struct { const char *file; const char *shortname; std::string contents; } cases[] = {
		{ "credits.txt", "CREDITS", "credits" },
		{ "foo.bar.lmp", "FOO", "foo" },
		{ "averylongfilename.lmp", "AVERYLON", "long" },
		{ "noext", "NOEXT", "" },
		{ "zipped.pk3", "ZIPPED", "PK\x03\x04 but far too short" },
	};
	for (auto &c : cases)
	{
		TempDir dir;
		std::string path = dir.AddFile(c.file, c.contents);
		testing::internal::CaptureStdout();
		std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(path.c_str(), nullptr, false));
		std::string printed = testing::internal::GetCapturedStdout();
		ASSERT_NE(rf, nullptr) << c.file;
		// A loose file prints no lump count, unlike the archive formats.
		EXPECT_EQ(printed, "\n") << c.file;
		ASSERT_EQ(rf->LumpCount(), 1u) << c.file;
		FResourceLump *lump = rf->GetLump(0);
		EXPECT_EQ(std::string(lump->Name, strnlen(lump->Name, 8)), c.shortname) << c.file;
		// Only the short name is set, so code that looks at FullName finds nothing for a loose
		// file.
		EXPECT_TRUE(lump->FullName.IsEmpty()) << c.file;
		EXPECT_EQ(lump->Namespace, ns_global) << c.file;
		EXPECT_EQ(lump->GetFileOffset(), 0) << c.file;
		EXPECT_EQ(lump->LumpSize, int(c.contents.size())) << c.file;
		// The empty "noext" still makes one lump, but there is nothing to cache.
		if (lump->LumpSize > 0)
		{
			EXPECT_EQ(std::string((char *)lump->CacheLump(), lump->LumpSize), c.contents) << c.file;
			lump->ReleaseCache();
		}
		EXPECT_EQ(rf->GetLump(1), nullptr);
	}
}

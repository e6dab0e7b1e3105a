// Tests of the search folders: the order they are searched in, names that are not searched, and
// the lump-only mode.
#include <gtest/gtest.h>
#include <string>

#include "files.h"
#include "w_pathexpander.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

std::string ReadAll(FileReader *reader)
{
	std::string text(size_t(reader->GetLength()), '\0');
	reader->Read(&text[0], long(text.size()));
	return text;
}

}

TEST(PathExpander, SearchesTheLastAddedFolderFirst)
{
	TempDir dir;
	dir.AddFile("a/inst.pat", "from a");
	dir.AddFile("b/inst.pat", "from b");
	dir.AddFile("a/only.pat", "only a");
	dir.AddFile("b/sub/deep.pat", "deep in b");

	PathExpander paths(PathExpander::OM_FILE);
	paths.addToPathlist(dir.Join("a").c_str());
	paths.addToPathlist((dir.Path() + "\\b\\").c_str());
	EXPECT_EQ(std::string(paths.PathList[1].GetChars()), dir.Path() + "/b/");

	// Each row: a name and what opening it must give (null: nothing).
	struct { std::string name; const char *contents; } rows[] = {
		{ "inst.pat", "from b" },
		{ "only.pat", "only a" },
		{ "missing.pat", nullptr },
		{ "sub\\deep.pat", "deep in b" },	// a name written with backslashes
		{ dir.Join("a/inst.pat"), "from a" },
		{ "/inst.pat", nullptr },		// an absolute name is not searched for
		{ "", nullptr },
	};
	for (auto &row : rows)
	{
		int lump = 99;
		FileReader *reader = paths.openFileReader(row.name.c_str(), &lump);
		if (row.contents == nullptr)
		{
			EXPECT_EQ(reader, nullptr) << "for " << row.name;
		}
		else
		{
			ASSERT_NE(reader, nullptr) << "for " << row.name;
			EXPECT_EQ(ReadAll(reader), row.contents) << "for " << row.name;
			EXPECT_EQ(lump, -1) << "for " << row.name;
		}
		delete reader;
	}
	EXPECT_EQ(paths.openFileReader(nullptr, nullptr), nullptr);

	// Lumps only: with no game data loaded nothing is found, not even the files.
	paths.openmode = PathExpander::OM_LUMP;
	EXPECT_EQ(paths.openFileReader("inst.pat", nullptr), nullptr);
	paths.clearPathlist();
	EXPECT_EQ(paths.PathList.Size(), 0u);
}

// With game data loaded: a lump of the name comes before a file of it, and in the lump-only mode
// the folders are searched among the lumps' full names.
TEST(PathExpander, LumpsComeBeforeFiles)
{
	TempDir dir;
	dir.AddFile("inst.pat", "from the file");
	dir.AddFile("only.pat", "only a file");
	TArray<FString> files;
	files.Push(FString(dir.AddFile("data.pak", BuildPak({ { "inst.pat", "from the lump" },
		{ "music/deep.pat", "deep lump" } })).c_str()));
	Wads.DeleteAll();
	CaptureConsole([&] { Wads.InitMultipleFiles(files); });

	PathExpander paths;
	paths.addToPathlist("music");
	paths.addToPathlist(dir.Path().c_str());
	// Each row: the mode, a name, what opening it must give (null: nothing), and whether a lump.
	struct { int mode; const char *name; const char *contents; bool lump; } rows[] = {
		{ PathExpander::OM_LUMPFILE, "inst.pat", "from the lump", true },
		{ PathExpander::OM_LUMPFILE, "only.pat", "only a file", false },
		{ PathExpander::OM_LUMPFILE, "deep.pat", nullptr, false },	// folders are not searched for lumps
		{ PathExpander::OM_FILE, "inst.pat", "from the file", false },
		{ PathExpander::OM_LUMP, "deep.pat", "deep lump", true },
		{ PathExpander::OM_LUMP, "only.pat", nullptr, false },
	};
	for (auto &row : rows)
	{
		paths.openmode = row.mode;
		int lump = 99;
		FileReader *reader = paths.openFileReader(row.name, &lump);
		if (row.contents == nullptr)
		{
			EXPECT_EQ(reader, nullptr) << "mode " << row.mode << " " << row.name;
		}
		else
		{
			ASSERT_NE(reader, nullptr) << "mode " << row.mode << " " << row.name;
			EXPECT_EQ(ReadAll(reader), row.contents) << "mode " << row.mode << " " << row.name;
			EXPECT_EQ(lump >= 0, row.lump) << "mode " << row.mode << " " << row.name;
			if (row.lump) EXPECT_STREQ(Wads.GetLumpFullName(lump), row.mode == PathExpander::OM_LUMP ? "music/deep.pat" : "inst.pat");
		}
		delete reader;
	}
	Wads.DeleteAll();
}

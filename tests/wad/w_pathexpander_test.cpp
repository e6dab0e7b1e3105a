// Tests of the search folders: the order they are searched in, names that are not searched, and
// the lump-only mode.
#include <gtest/gtest.h>
#include <string>

#include "files.h"
#include "w_pathexpander.h"
#include "support/tempfile.h"

using testsupport::TempDir;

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

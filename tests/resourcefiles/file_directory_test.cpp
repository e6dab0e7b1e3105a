// Tests of folders loaded as archives.

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "resourcefile.h"
#include "gi.h"
#include "version.h"
#include "w_wad.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

std::string ShortName(const FResourceLump *lump)
{
	// Name has no terminator when all eight bytes are used, so strnlen bounds the read.
	return std::string(lump->Name, strnlen(lump->Name, 8));
}

std::vector<std::string> FullNames(FResourceFile *rf)
{
	std::vector<std::string> names;
	for (unsigned i = 0; i < rf->LumpCount(); i++) names.push_back(rf->GetLump(i)->FullName.GetChars());
	return names;
}

// Turns lump filtering off for the lifetime of a test. The member initialisers save both globals
// before the constructor body overwrites them, and the destructor puts them back even when a
// failed ASSERT leaves the test early.
struct NoGame
{
	int oldtype = gameinfo.gametype;
	FString oldfilter = LumpFilterIWAD;
	NoGame() { gameinfo.gametype = 0; LumpFilterIWAD = ""; }
	~NoGame() { gameinfo.gametype = oldtype; LumpFilterIWAD = oldfilter; }
};

}

TEST(DirectoryFile, FilesBecomeSortedLumps)
{
	NoGame game;
	TempDir dir;
	dir.AddFile("readme.txt", "read me");
	dir.AddFile("sprites/trooa1.png", "sprite");
	dir.AddFile("Sprites/x.png", "hidden");
	dir.AddFile("textures/walls/brick.png", "brick");
	dir.AddFile("b.wad", "PWAD");
	dir.AddFile(".hidden", "no");
	dir.AddFile(".git/config", "no");
	dir.AddFile("docs/.secret/key", "no");
	dir.AddDir("emptyfolder");

	testing::internal::CaptureStdout();
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenDirectory(dir.Path().c_str(), false));
	// Eight files are added, and three drop out because the file or a folder on its path starts
	// with a dot. The empty folder adds nothing, which leaves 5.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), ", 5 lumps\n");
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(std::string(rf->GetFileName()), dir.Path() + "/");
	EXPECT_EQ(rf->GetReader(), nullptr);
	// The order ignores case: "sprites/trooa1.png" precedes "Sprites/x.png" because t sorts before
	// x. Plain byte order would put the capital S ahead of "b.wad".
	EXPECT_EQ(FullNames(rf.get()), (std::vector<std::string>{
		"b.wad", "readme.txt", "sprites/trooa1.png", "Sprites/x.png", "textures/walls/brick.png" }));

	// Rows follow the sorted order above. Folder names must match in case, so "Sprites/" is hidden
	// while "sprites/" gives ns_sprites, and a file in a deeper folder such as "textures/walls/"
	// still counts as a texture.
	struct { const char *shortname; int space; int flags; const char *bytes; } expected[] = {
		{ "", ns_global, LUMPF_EMBEDDED, "PWAD" },
		{ "README", ns_global, 0, "read me" },
		{ "TROOA1", ns_sprites, 0, "sprite" },
		{ "", ns_hidden, 0, "hidden" },
		{ "BRICK", ns_newtextures, 0, "brick" },
	};
	for (unsigned i = 0; i < 5; i++)
	{
		FResourceLump *lump = rf->GetLump(i);
		EXPECT_EQ(ShortName(lump), expected[i].shortname) << "lump " << i;
		EXPECT_EQ(lump->Namespace, expected[i].space) << "lump " << i;
		EXPECT_EQ(lump->Flags, expected[i].flags) << "lump " << i;
		EXPECT_EQ(lump->GetReader(), nullptr) << "lump " << i;
		EXPECT_EQ(std::string((char *)lump->CacheLump(), lump->LumpSize), expected[i].bytes) << "lump " << i;
		lump->ReleaseCache();
		// The caller owns the reader it asks for, so it is held in a unique_ptr.
		std::unique_ptr<FileReader> r(lump->NewReader());
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(r->GetLength(), lump->LumpSize);
	}
	EXPECT_EQ(rf->GetLump(5), nullptr);
}

TEST(DirectoryFile, PathWithBackslashesAndTrailingSlash)
{
	NoGame game;
	TempDir dir;
	dir.AddFile("a.txt", "a");
	std::unique_ptr<FResourceFile> withslash(FResourceFile::OpenDirectory((dir.Path() + "/").c_str(), true));
	ASSERT_NE(withslash, nullptr);
	// The slash is added only when missing, so a path that already ends in one does not get a
	// second.
	EXPECT_EQ(std::string(withslash->GetFileName()), dir.Path() + "/");
	EXPECT_EQ(withslash->LumpCount(), 1u);
}

// A link to a folder elsewhere is followed, named by the link's path; a link back up to a
// folder already listed is not, so the scan ends.
TEST(DirectoryFile, LinksToFoldersAreFollowedOnce)
{
	NoGame game;
	TempDir dir, elsewhere;
	dir.AddFile("sub/a.txt", "a");
	elsewhere.AddFile("b.txt", "b");
	// Following this link would list "sub/loop/sub/a.txt" and so on without end.
	ASSERT_EQ(symlink(dir.Path().c_str(), dir.Join("sub/loop").c_str()), 0);
	ASSERT_EQ(symlink(dir.Join("sub/a.txt").c_str(), dir.Join("link.txt").c_str()), 0);
	ASSERT_EQ(symlink(elsewhere.Path().c_str(), dir.Join("shared").c_str()), 0);
	// A link whose target does not exist adds no lump and does not stop the scan.
	ASSERT_EQ(symlink(dir.Join("missing").c_str(), dir.Join("dangling").c_str()), 0);
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenDirectory(dir.Path().c_str(), true));
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(FullNames(rf.get()), (std::vector<std::string>{ "link.txt", "shared/b.txt", "sub/a.txt" }));
	FResourceLump *shared = rf->GetLump(1);
	EXPECT_EQ(std::string((const char *)shared->CacheLump(), shared->LumpSize), "b");
}

TEST(DirectoryFile, UnreadableFolderGivesNoLumps)
{
	TempDir dir;
	testing::internal::CaptureStdout();
	// The folder is never created. Opening it still returns an object, so a null check does not
	// reveal the failure; only the message and the zero count do.
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenDirectory(dir.Join("missing").c_str(), false));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not read directory: No such file or directory\n, 0 lumps\n");
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(rf->LumpCount(), 0u);
}

TEST(DirectoryFile, ChangesAfterOpeningAreNotSeenAndVanishedFilesReadAsZeros)
{
	NoGame game;
	TempDir dir;
	std::string path = dir.AddFile("a.txt", "abc");
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenDirectory(dir.Path().c_str(), true));
	ASSERT_NE(rf, nullptr);
	dir.AddFile("b.txt", "new");
	EXPECT_EQ(rf->LumpCount(), 1u);
	ASSERT_EQ(unlink(path.c_str()), 0);
	FResourceLump *lump = rf->GetLump(0);
	// Contents are read on demand, so the lump outlives its file: no reader can be made, yet
	// CacheLump still returns a buffer. The expected text is built by count because a literal of
	// zeros would end at the first one.
	EXPECT_EQ(lump->NewReader(), nullptr);
	EXPECT_EQ(std::string((char *)lump->CacheLump(), 3), std::string(3, '\0'));
}

TEST(DirectoryFile, FilterFoldersApply)
{
	int oldtype = gameinfo.gametype;
	FString oldfilter = LumpFilterIWAD;
	gameinfo.gametype = GAME_Tolm;
	LumpFilterIWAD = "tolm.tolm2.";
	TempDir dir;
	dir.AddFile("x.txt", "plain");
	dir.AddFile("filter/tolm/x.txt", "filtered");
	dir.AddFile("filter/sorvu/y.txt", "other game");
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenDirectory(dir.Path().c_str(), true));
	// The filter settings matter only during the open. They are restored before the first ASSERT,
	// since a failing one returns at once and would leave them set for later tests.
	gameinfo.gametype = oldtype;
	LumpFilterIWAD = oldfilter;
	ASSERT_NE(rf, nullptr);
	// The other game's file keeps its slot but loses its name, while the matching file loses its
	// "filter/tolm/" prefix. By its full path it would sort before "x.txt", yet it ends at index
	// 2, after the plain file.
	EXPECT_EQ(FullNames(rf.get()), (std::vector<std::string>{ "", "x.txt", "x.txt" }));
	FResourceLump *filtered = rf->GetLump(2);
	EXPECT_EQ(std::string((char *)filtered->CacheLump(), filtered->LumpSize), "filtered") << "the record moved with its file";
	filtered->ReleaseCache();
}

// Tests of the lump directory: load order and last-loaded-wins, the name and path lookups with
// their namespaces, iteration, embedded WADs, the per-lump and per-file queries with their
// fallbacks, the lump readers and the -hashfiles lines.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>

#include "w_wad.h"
#include "c_dispatch.h"
#include "d_main.h"
#include "engineerrors.h"
#include "gi.h"
#include "md5.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

// Writes small WADs, paks and folders, loads them into the global directory Wads and compares the
// lump numbers, names and bytes that its queries return. Lump numbers run on from 0 through the
// files in load order, so the expected numbers can be counted from the lists a test loads. The
// stored archive mod.pk3 in this folder serves the tests that need a zip or an embedded WAD. Wads,
// gameinfo and hashfile are shared by the tests, and the fixture clears them after each one. Game
// type and hashfile take effect during loading, so they must be set before Load.
static const std::string DataDir = std::string(TARVEL_TEST_DATA) + "/w_wad";

// Builds files in a temporary folder and loads them into the global directory.
class LumpDirectoryTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A test that wants a game's own treatment of its lumps sets the type itself before it
		// loads.
		gameinfo.gametype = 0;
		gameinfo.flags = 0;
	}

	void TearDown() override
	{
		// This runs before dir is destroyed, so the directory lets go of the files first. Clearing
		// hashfile keeps a later load from writing to this test's stream.
		Wads.DeleteAll();
		hashfile = nullptr;
		gameinfo.gametype = 0;
		gameinfo.flags = 0;
	}

	std::string Wad(const std::string &name, const std::vector<ArchiveEntry> &lumps)
	{
		return dir.AddFile(name, BuildWad(lumps));
	}

	void Load(const std::vector<std::string> &paths)
	{
		TArray<FString> files;
		for (auto &p : paths) files.Push(FString(p.c_str()));
		Wads.InitMultipleFiles(files);
	}

	// The message of the recoverable error that f raises, or "(none)".
	template<class F> static std::string ErrorOf(F f)
	{
		// Any other kind of exception passes through and fails the test. The text "(none)" tells a
		// call that raised nothing from one whose message is empty.
		try
		{
			f();
		}
		catch (CRecoverableError &err)
		{
			return err.GetMessage();
		}
		return "(none)";
	}

	TempDir dir;
};

TEST_F(LumpDirectoryTest, LastLoadedWinsAndIterationGoesInLoadOrder)
{
	std::string a = Wad("a.wad", { { "PLAYPAL", "first" }, { "OTHER", "x" } });
	std::string b = Wad("b.wad", { { "PLAYPAL", "second" } });
	Load({ a, b });

	// The lumps are PLAYPAL 0 and OTHER 1 from a.wad, and PLAYPAL 2 from b.wad.
	ASSERT_EQ(Wads.GetNumLumps(), 3);
	ASSERT_EQ(Wads.GetNumWads(), 2);
	EXPECT_EQ(Wads.CheckNumForName("PLAYPAL"), 2);
	EXPECT_EQ(Wads.CheckNumForName("playpal"), 2) << "names compare ignoring case";
	EXPECT_EQ(Wads.GetLumpFile(2), 1);

	// FindLump starts at the cursor and leaves it one past the match: from 0 it finds lump 0 and
	// sets 1, then skips OTHER, finds lump 2 and sets 3. A failed search leaves it at the end, so
	// a loop can stop on -1.
	int cursor = 0;
	EXPECT_EQ(Wads.FindLump("PLAYPAL", &cursor), 0);
	EXPECT_EQ(cursor, 1);
	EXPECT_EQ(Wads.FindLump("PLAYPAL", &cursor), 2);
	EXPECT_EQ(cursor, 3);
	EXPECT_EQ(Wads.FindLump("PLAYPAL", &cursor), -1);
	EXPECT_EQ(cursor, 3);

	// The first file's copy is still reachable through the file-limited lookup.
	EXPECT_EQ(Wads.CheckNumForName("PLAYPAL", ns_global, 0, true), 0);
	// The third argument is a file number and the fourth limits the search to exactly that file.
	// OTHER is in file 0, so with file 1 it is found just in the form that is not exact.
	EXPECT_EQ(Wads.CheckNumForName("PLAYPAL", ns_global, 1, true), 2);
	EXPECT_EQ(Wads.CheckNumForName("OTHER", ns_global, 1, true), -1);
	EXPECT_EQ(Wads.CheckNumForName("OTHER", ns_global, 1, false), 1) << "not exact: earlier files count";
	EXPECT_EQ(Wads.CheckNumForName("PLAYPAL", ns_global, -1, true), 2) << "negative file: everything";
}

TEST_F(LumpDirectoryTest, ShortNameRules)
{
	// MAPS is there to catch a lookup that cuts "maps/x.wad" at its slash.
	Load({ Wad("a.wad", { { "LONGNAME", "1" }, { "MAPS", "2" } }) });

	struct Case { const char *name; int expected; };
	// "LONGNAMEX" and "LONGNAME." both have nine characters, yet just the first is cut to eight
	// and found, because a dot counts as part of a file name.
	static const Case cases[] = {
		{ "LONGNAME", 0 },
		{ "longname", 0 },
		{ "LONGNAMEX", 0 },			// longer names without a path are cut to 8
		{ "LONGNAMEXYZ", 0 },
		{ "maps/x.wad", -1 },		// a path: no short name can equal it
		{ "LONGNAME.", -1 },
		{ "LONGNAM", -1 },
		{ "MAPS", 1 },
		{ "", -1 },
		{ nullptr, -1 },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Wads.CheckNumForName(c.name), c.expected) << "for " << (c.name ? c.name : "(null)");
	}
}

TEST_F(LumpDirectoryTest, MarkerNamespacesSeparateLumpsOfOneName)
{
	// Markers take lump numbers too: the global TROOA1 is 0, S_START 1, the sprite 2, S_END 3,
	// F_START 4 and FLOOR 5.
	Load({ Wad("a.wad", {
		{ "TROOA1", "global!!" },
		{ "S_START", "" }, { "TROOA1", "a sprite" }, { "S_END", "" },
		{ "F_START", "" }, { "FLOOR", "flat" }, { "F_END", "" },
	}) });

	EXPECT_EQ(Wads.CheckNumForName("TROOA1"), 0);
	EXPECT_EQ(Wads.CheckNumForName("TROOA1", ns_sprites), 2);
	EXPECT_EQ(Wads.GetLumpNamespace(2), ns_sprites);
	EXPECT_EQ(Wads.CheckNumForName("FLOOR", ns_flats), 5);
	EXPECT_EQ(Wads.CheckNumForName("FLOOR"), -1);
	EXPECT_EQ(Wads.CheckNumForName("FLOOR", ns_sprites), -1);

	// Without the any-namespace flag iteration only sees global lumps.
	int cursor = 0;
	EXPECT_EQ(Wads.FindLump("TROOA1", &cursor), 0);
	EXPECT_EQ(Wads.FindLump("TROOA1", &cursor), -1);
	// The search before ran to the end, so without the reset this one would start there and find
	// nothing.
	cursor = 0;
	EXPECT_EQ(Wads.FindLump("TROOA1", &cursor, true), 0);
	EXPECT_EQ(Wads.FindLump("TROOA1", &cursor, true), 2);
	EXPECT_EQ(Wads.FindLump("TROOA1", &cursor, true), -1);
}

TEST_F(LumpDirectoryTest, FullPathsAndTheShortNameFallback)
{
	std::string pak = dir.AddFile("mod.pak", BuildPak({ { "textures/brick.png", "brick" }, { "readme.txt", "hello" } }));
	// BRICK is the first lump of the first file and so has number 0. The pak is file 1.
	Load({ Wad("a.wad", { { "BRICK", "wad brick" } }), pak });

	int brick = Wads.CheckNumForFullName("textures/brick.png", true, ns_newtextures);
	ASSERT_GE(brick, 0);
	EXPECT_STREQ(Wads.GetLumpFullName(brick), "textures/brick.png");
	EXPECT_EQ(Wads.GetLumpNamespace(brick), ns_newtextures);
	EXPECT_EQ(Wads.CheckNumForFullName("TEXTURES/BRICK.PNG"), brick) << "paths compare ignoring case";
	// A plain integer as second argument is a file number, and -1 searches every file. The form
	// with true or false and a namespace is the one that can fall back to short names.
	EXPECT_EQ(Wads.CheckNumForFullName("textures/brick.png", 1), brick);
	EXPECT_EQ(Wads.CheckNumForFullName("textures/brick.png", 0), -1) << "limited to the WAD";
	EXPECT_EQ(Wads.CheckNumForFullName("textures/brick.png", -1), brick);
	EXPECT_EQ(Wads.GetNumForFullName("textures/brick.png"), brick);

	// A short name falls back only with the flag, and looks in the namespace asked for.
	EXPECT_EQ(Wads.CheckNumForFullName("BRICK", true, ns_newtextures), brick);
	EXPECT_EQ(Wads.CheckNumForFullName("BRICK", true, ns_global), 0);
	EXPECT_EQ(Wads.CheckNumForFullName("BRICK", false, ns_newtextures), -1);
	EXPECT_EQ(Wads.CheckNumForFullName("BRICK.png", true, ns_newtextures), -1) << "a dot: no fallback";
	EXPECT_EQ(Wads.CheckNumForFullName(nullptr, true, ns_global), -1);

	// WAD lumps have no full name: the short name stands in.
	EXPECT_STREQ(Wads.GetLumpFullName(0), "BRICK");
	// The full path is the container's name, a colon and the lump's full name, which for a WAD
	// lump is its short name.
	EXPECT_EQ(Wads.GetLumpFullPath(0), FString("a.wad:BRICK"));
	EXPECT_EQ(Wads.GetLumpFullPath(brick), FString("mod.pak:textures/brick.png"));
}

// Global WAD lumps stand in for missing lumps of the folder-only namespaces; lumps from the root
// of a zip do not.
TEST_F(LumpDirectoryTest, GlobalLumpsSubstituteInFolderOnlyNamespaces)
{
	std::string zip = DataDir + "/mod.pk3";
	std::string wad = Wad("a.wad", { { "DSPISTOL", "pistol" }, { "DSBOTH", "wadsound" } });

	Load({ zip, wad });
	int pistol = Wads.CheckNumForName("DSPISTOL");
	ASSERT_GE(pistol, 0);
	// The WAD has no sounds folder, so this lump is global. It answers for ns_sounds and ns_music
	// because neither holds a lump of that name.
	EXPECT_EQ(Wads.CheckNumForName("DSPISTOL", ns_sounds), pistol);
	EXPECT_EQ(Wads.CheckNumForName("DSPISTOL", ns_music), pistol);
	EXPECT_EQ(Wads.CheckNumForName("DSPISTOL", ns_newtextures), -1) << "not below the reserved namespace";
	EXPECT_EQ(Wads.CheckNumForName("DSPISTOL", ns_sounds, 1, true), -1) << "no substitution in the file-limited form";

	int root = Wads.CheckNumForName("DSROOT");
	ASSERT_GE(root, 0);
	// This flag tells the zip's root lumps from WAD lumps, since a plain lookup finds both kinds
	// in the global namespace.
	EXPECT_EQ(Wads.GetLumpFlags(root) & LUMPF_ZIPFILE, LUMPF_ZIPFILE);
	EXPECT_EQ(Wads.CheckNumForName("DSROOT", ns_sounds), -1);

	// The later of the two wins, whichever kind it is.
	int wadboth = Wads.CheckNumForName("DSBOTH");
	// The WAD embedded in mod.pk3 has a file number of its own, so a.wad is the last file, number
	// 2, and not number 1.
	EXPECT_EQ(Wads.GetLumpFile(wadboth), Wads.GetNumWads() - 1);
	EXPECT_EQ(Wads.CheckNumForName("DSBOTH", ns_sounds), wadboth);

	// The same files in the other order: now the zip's lump in its sounds folder is the later one
	// and beats the global WAD lump.
	Wads.DeleteAll();
	Load({ wad, zip });
	int zipboth = Wads.CheckNumForFullName("sounds/dsboth.lmp");
	ASSERT_GE(zipboth, 0);
	EXPECT_EQ(Wads.CheckNumForName("DSBOTH", ns_sounds), zipboth);
}

TEST_F(LumpDirectoryTest, EmbeddedWadFollowsItsArchive)
{
	std::string zip = DataDir + "/mod.pk3";
	std::string after = Wad("after.wad", { { "AFTER", "a" } });
	Load({ zip, after });

	// The embedded WAD is counted as a file right after its archive: mod.pk3 is 0, x.wad is 1 and
	// after.wad moves to 2.
	ASSERT_EQ(Wads.GetNumWads(), 3);
	std::string embedded = zip + ":x.wad";
	EXPECT_STREQ(Wads.GetWadFullName(1), embedded.c_str());
	EXPECT_STREQ(Wads.GetWadName(1), "mod.pk3:x.wad");
	EXPECT_STREQ(Wads.GetWadName(0), "mod.pk3");
	// The lump ranges of the files join without a gap, also around the embedded WAD.
	EXPECT_EQ(Wads.GetFirstLump(1), Wads.GetLastLump(0) + 1);
	EXPECT_EQ(Wads.GetFirstLump(2), Wads.GetLastLump(1) + 1);

	int inner = Wads.CheckNumForName("EMBEDDED");
	ASSERT_GE(inner, 0);
	EXPECT_EQ(Wads.GetLumpFile(inner), 1);
	FMemLump mem = Wads.ReadLump(inner);
	// The string is built with the size, because the memory block has a zero byte after the data.
	EXPECT_EQ(std::string((const char *)mem.GetMem(), mem.GetSize()), std::string("inner"));

	// The embedded WAD itself cannot be found by its short name.
	EXPECT_EQ(Wads.CheckNumForName("X"), -1);

	// A name without a slash is compared with the short file name, ignoring case, and the result
	// is the file number or -1.
	EXPECT_EQ(Wads.CheckIfWadLoaded("mod.pk3:x.wad"), 1);
	EXPECT_EQ(Wads.CheckIfWadLoaded("AFTER.WAD"), 2);
	EXPECT_EQ(Wads.CheckIfWadLoaded(after.c_str()), 2);
	EXPECT_EQ(Wads.CheckIfWadLoaded("/elsewhere/after.wad"), -1) << "a path compares the whole name";
	EXPECT_EQ(Wads.CheckIfWadLoaded("missing.wad"), -1);
}

TEST_F(LumpDirectoryTest, FolderContainerNamesEndWithASlash)
{
	dir.AddFile("folder/readme.txt", "hi");
	std::string folder = dir.Join("folder");
	Load({ folder });

	ASSERT_EQ(Wads.GetNumWads(), 1);
	int readme = Wads.CheckNumForName("README");
	ASSERT_GE(readme, 0);
	// The short name is what follows the last slash. A folder's name ends with one, so nothing is
	// left, and full paths of its lumps begin with the colon.
	EXPECT_STREQ(Wads.GetWadName(0), "");
	EXPECT_EQ(Wads.GetLumpFullPath(readme), FString(":readme.txt"));
}

TEST_F(LumpDirectoryTest, FindLumpMultiReportsWhichNameMatched)
{
	Load({ Wad("a.wad", { { "ONE", "1" }, { "TWO", "2" }, { "ONE", "3" } }) });
	// The null pointer ends the list. The order of the lumps decides, not that of the names: lump
	// 0 is ONE, so it is found first and which gets 1, the index of "one".
	const char *names[] = { "two", "one", nullptr };
	int cursor = 0, which = -1;

	EXPECT_EQ(Wads.FindLumpMulti(names, &cursor, false, &which), 0);
	EXPECT_EQ(which, 1);
	EXPECT_EQ(Wads.FindLumpMulti(names, &cursor, false, &which), 1);
	EXPECT_EQ(which, 0);
	// The pointer for the index may be left out.
	EXPECT_EQ(Wads.FindLumpMulti(names, &cursor), 2);
	EXPECT_EQ(Wads.FindLumpMulti(names, &cursor), -1);
	EXPECT_EQ(cursor, 3);
}

TEST_F(LumpDirectoryTest, ReadingLumps)
{
	Load({ Wad("a.wad", { { "TEXT", "line one\nline two\n" }, { "EMPTY", "" } }) });

	// The buffer starts zeroed, so the text ends in a zero byte whether or not this form of
	// ReadLump writes one.
	char buf[32] = {};
	Wads.ReadLump(0, buf);
	EXPECT_STREQ(buf, "line one\nline two\n");

	// ReadLump by number carries one zero byte after the data, which its size does not count.
	FMemLump mem = Wads.ReadLump("TEXT");
	// Two lines of nine bytes each, with their line feeds.
	EXPECT_EQ(mem.GetSize(), 18u);
	EXPECT_EQ(((const char *)mem.GetMem())[18], 0);
	FMemLump copy = mem;
	EXPECT_EQ(copy.GetMem(), mem.GetMem()) << "copies share the bytes";
	EXPECT_EQ(mem.GetString(), FString("line one\nline two\n") + '\0');

	FMemLump empty = Wads.ReadLump(1);
	EXPECT_EQ(empty.GetSize(), 0u);
	// An empty lump still has memory, holding just the added zero byte, while a default FMemLump
	// below has none.
	ASSERT_NE(empty.GetMem(), nullptr);
	EXPECT_EQ(((const char *)empty.GetMem())[0], 0);

	FMemLump none;
	EXPECT_EQ(none.GetMem(), nullptr);
	EXPECT_EQ(none.GetSize(), 0u);

	// A plainly stored lump of a file on disk is read straight from the file.
	FWadLump lump = Wads.OpenLumpNum(0);
	// Lump is set when a reader goes through the lump's cache. Null here means that it reads from
	// the container's file.
	EXPECT_EQ(lump.Lump, nullptr);
	EXPECT_EQ(lump.GetLength(), 18);
	EXPECT_EQ(lump.GetBuffer(), nullptr);
	char line[32];
	ASSERT_NE(lump.Gets(line, sizeof(line)), nullptr);
	EXPECT_STREQ(line, "line one\n");
	// Gets keeps the line feed, so the position after the first line is 9. After the second it is
	// 18, the lump's length, and the next call returns null.
	EXPECT_EQ(lump.Tell(), 9);
	ASSERT_NE(lump.Gets(line, sizeof(line)), nullptr);
	EXPECT_STREQ(line, "line two\n");
	EXPECT_EQ(lump.Gets(line, sizeof(line)), nullptr);

	FWadLump byname = Wads.OpenLumpName("text");
	EXPECT_EQ(byname.GetLength(), 18);
}

TEST_F(LumpDirectoryTest, CacheReadersClampAndShareTheCache)
{
	Load({ Wad("a.wad", { { "A", "0123456789" }, { "B", "abc" } }) });

	FWadLump *r = Wads.ReopenLumpNum(0);
	ASSERT_NE(r, nullptr);
	ASSERT_NE(r->Lump, nullptr) << "always through the cache";
	EXPECT_EQ(r->GetBuffer(), nullptr);
	EXPECT_EQ(r->Lump->RefCount, 1);

	// The rows run in order, and SEEK_CUR starts from the row before: 4 plus 3 is 7. The lump has
	// 10 bytes, so -2 from the end is 8, 50 is held at 10, and 50 back from there is held at 0.
	struct SeekCase { long offset; int origin; long pos; };
	static const SeekCase seeks[] = {
		{ 4, SEEK_SET, 4 }, { 3, SEEK_CUR, 7 }, { -2, SEEK_END, 8 }, { 50, SEEK_SET, 10 },
		{ -50, SEEK_CUR, 0 }, { 5, SEEK_END, 10 }, { 0, SEEK_SET, 0 },
	};
	for (const SeekCase &c : seeks)
	{
		// Seek reports success also when it had to clamp the offset.
		EXPECT_EQ(r->Seek(c.offset, c.origin), 0);
		EXPECT_EQ(r->Tell(), c.pos) << "seek " << c.offset << " from " << c.origin;
	}

	char buf[16] = {};
	// From position 6 there are four bytes left of ten, so a request for 16 gives 4.
	r->Seek(6, SEEK_SET);
	EXPECT_EQ(r->Read(buf, 16), 4) << "reads stop at the lump's end";
	EXPECT_STREQ(buf, "6789");
	EXPECT_EQ(r->Read(buf, 16), 0);

	{
		// A copy counts as another holder of the cache until the end of this block.
		FWadLump copy = *r;
		EXPECT_EQ(r->Lump->RefCount, 2);
		copy.Seek(0, SEEK_SET);
		EXPECT_EQ(copy.Read(buf, 2), 2);
		EXPECT_EQ(r->Tell(), 10) << "a copy has a position of its own";
	}
	EXPECT_EQ(r->Lump->RefCount, 1);
	// The reader is deleted next, but the lump belongs to the directory and can still be looked at
	// afterwards.
	FResourceLump *lump = r->Lump;
	delete r;
	EXPECT_EQ(lump->RefCount, 0);
	EXPECT_EQ(lump->Cache, nullptr) << "the last holder frees the cache";
}

TEST_F(LumpDirectoryTest, TwoReadersOfOneContainerEachGetTheirOwnBytes)
{
	Load({ Wad("a.wad", { { "A", "aaaaaaaa" }, { "B", "bbbbbbbb" } }) });

	// Both readers use the one file stream of their WAD. Their reads are mixed on purpose: if a
	// reader did not return to its own position first, the third read would continue in the other
	// lump.
	FWadLump a = Wads.OpenLumpNum(0);
	FWadLump b = Wads.OpenLumpNum(1);
	char x[5] = {}, y[5] = {};
	EXPECT_EQ(a.Read(x, 4), 4);
	EXPECT_EQ(b.Read(y, 4), 4);
	EXPECT_STREQ(x, "aaaa");
	EXPECT_STREQ(y, "bbbb");
	EXPECT_EQ(a.Read(x, 4), 4);
	EXPECT_STREQ(x, "aaaa");

	// A reader with its own stream is independent of the container's.
	FWadLump *own = Wads.ReopenLumpNumNewFile(1);
	ASSERT_NE(own, nullptr);
	EXPECT_EQ(own->Lump, nullptr);
	EXPECT_NE(own->GetFile(), Wads.GetFileReader(0)->GetFile());
	char z[9] = {};
	EXPECT_EQ(own->Read(z, 8), 8);
	EXPECT_STREQ(z, "bbbbbbbb");
	delete own;

	// The WAD has lumps 0 and 1, so 2 is the first bad number. This function answers it with null,
	// where ReopenLumpNum raises an error.
	EXPECT_EQ(Wads.ReopenLumpNumNewFile(2), nullptr);
	EXPECT_EQ(Wads.ReopenLumpNumNewFile(-1), nullptr);
}

TEST_F(LumpDirectoryTest, EmbeddedLumpsAreReadThroughTheCache)
{
	Load({ DataDir + "/mod.pk3" });
	int inner = Wads.CheckNumForName("EMBEDDED");
	ASSERT_GE(inner, 0);
	EXPECT_FALSE(Wads.IsUncompressedFile(inner));

	// The lump lies in a WAD inside a zip, so there is no file on disk that a new stream could
	// open for it.
	FWadLump *own = Wads.ReopenLumpNumNewFile(inner);
	ASSERT_NE(own, nullptr);
	EXPECT_NE(own->Lump, nullptr) << "no stream of its own: cache mode";
	char buf[8] = {};
	EXPECT_EQ(own->Read(buf, 8), 5);
	EXPECT_STREQ(buf, "inner");
	delete own;
}

TEST_F(LumpDirectoryTest, BadNumbersGiveTheFallbacksOrTheErrors)
{
	Load({ Wad("a.wad", { { "A", "a" } }) });

	// There is one lump in one file, so 0 is the sole valid number of either kind, and 1 is the
	// first beyond the end. The same values serve as lump numbers and as file numbers.
	for (int bad : { -1, 1, 1000 })
	{
		SCOPED_TRACE(bad);
		EXPECT_EQ(Wads.GetLumpFlags(bad), 0);
		EXPECT_EQ(Wads.GetLumpNamespace(bad), 0);
		EXPECT_EQ(Wads.GetLumpIndexNum(bad), 0);
		EXPECT_EQ(Wads.GetLumpFile(bad), -1);
		EXPECT_FALSE(Wads.CheckLumpName(bad, "A"));
		// Filled with other letters first, so that the check proves the name was really cleared.
		char name[8] = { 'x', 'x' };
		Wads.GetLumpName(name, bad);
		EXPECT_EQ(name[0], 0);
		FString fname = "x";
		Wads.GetLumpName(fname, bad);
		EXPECT_TRUE(fname.IsEmpty());
		EXPECT_EQ(Wads.GetLumpFullName(bad), nullptr);
		EXPECT_TRUE(Wads.GetLumpFullPath(bad).IsEmpty());
		// The pointer is a mere marker that must not be stored. The test doesn't use it as a
		// texture.
		Wads.SetLinkedTexture(bad, (FTexture *)&name);
		EXPECT_EQ(Wads.GetLinkedTexture(bad), nullptr);
		EXPECT_FALSE(Wads.IsEncryptedFile(bad));

		EXPECT_EQ(Wads.GetWadName(bad), nullptr);
		EXPECT_EQ(Wads.GetWadFullName(bad), nullptr);
		EXPECT_EQ(Wads.GetFirstLump(bad), 0);
		EXPECT_EQ(Wads.GetLastLump(bad), 0);
		EXPECT_EQ(Wads.GetFileReader(bad), nullptr);
	}

	struct ErrorCase { const char *what; std::string message; };
	// Functions that have no fallback value raise a recoverable error. The rows match those of
	// expected by position, so a new row needs its message at the same place there.
	const ErrorCase errors[] = {
		{ "LumpLength", ErrorOf([] { Wads.LumpLength(5); }) },
		{ "GetLumpOffset", ErrorOf([] { Wads.GetLumpOffset(5); }) },
		{ "OpenLumpNum", ErrorOf([] { Wads.OpenLumpNum(5); }) },
		{ "OpenLumpNum -1", ErrorOf([] { Wads.OpenLumpNum(-1); }) },
		{ "ReopenLumpNum", ErrorOf([] { delete Wads.ReopenLumpNum(7); }) },
		{ "IsUncompressedFile", ErrorOf([] { Wads.IsUncompressedFile(9); }) },
		{ "GetNumForName", ErrorOf([] { Wads.GetNumForName("NOPE"); }) },
		{ "OpenLumpName", ErrorOf([] { Wads.OpenLumpName("NOPE"); }) },
		{ "GetNumForFullName", ErrorOf([] { Wads.GetNumForFullName("a/b.txt"); }) },
	};
	// A lump number of -1 is treated as an unsigned 32-bit value, 4294967295, so the one check
	// against the upper limit catches negative numbers too.
	const char *expected[] = {
		"W_LumpLength: 5 >= NumLumps",
		"GetLumpOffset: 5 >= NumLumps",
		"W_OpenLumpNum: 5 >= NumLumps",
		"W_OpenLumpNum: 4294967295 >= NumLumps",
		"W_ReopenLumpNum: 7 >= NumLumps",
		"IsUncompressedFile: 9 >= NumLumps",
		"W_GetNumForName: NOPE not found!",
		"W_GetNumForName: NOPE not found!",
		"GetNumForFullName: a/b.txt not found!",
	};
	for (size_t i = 0; i < countof(errors); ++i)
	{
		EXPECT_EQ(errors[i].message, expected[i]) << "for " << errors[i].what;
	}
}

TEST_F(LumpDirectoryTest, PerLumpQueries)
{
	std::string pak = dir.AddFile("mod.pak", BuildPak({ { "sprites/trooa1.lmp", "sprite data" } }));
	Load({ Wad("a.wad", { { "A", "abc" }, { "LongName", "x" } }), pak });

	EXPECT_EQ(Wads.LumpLength(0), 3);
	// The data of the first lump follows the WAD header of 12 bytes: the four-letter mark, the
	// lump count and the directory's offset.
	EXPECT_EQ(Wads.GetLumpOffset(0), 12);
	EXPECT_TRUE(Wads.IsUncompressedFile(0));
	EXPECT_TRUE(Wads.CheckLumpName(1, "longname"));
	EXPECT_TRUE(Wads.CheckLumpName(1, "LONGNAMEXYZ")) << "only 8 characters count";
	EXPECT_FALSE(Wads.CheckLumpName(1, "LONG"));

	// A name of eight letters fills this buffer with no zero byte at the end, so it must be read
	// with its length and not as a C string.
	char name[8];
	Wads.GetLumpName(name, 1);
	EXPECT_EQ(std::string(name, 8), "LONGNAME");
	// The buffer still holds LONGNAME here. The check of all eight bytes shows that a shorter name
	// is filled up with zeros.
	Wads.GetLumpName(name, 0);
	EXPECT_EQ(std::string(name, 8), std::string("A\0\0\0\0\0\0\0", 8));
	FString fname;
	Wads.GetLumpName(fname, 1);
	EXPECT_EQ(fname, FString("LONGNAME"));

	// A pak lump gets its namespace from its folder, here sprites, and its short name from the
	// file name without the extension.
	int sprite = Wads.CheckNumForName("TROOA1", ns_sprites);
	ASSERT_EQ(sprite, 2);
	EXPECT_EQ(Wads.GetLumpFile(sprite), 1);
	EXPECT_STREQ(Wads.GetLumpFullName(sprite), "sprites/trooa1.lmp");

	int marker = 0;
	Wads.SetLinkedTexture(0, (FTexture *)&marker);
	EXPECT_EQ(Wads.GetLinkedTexture(0), (FTexture *)&marker);
	EXPECT_EQ(Wads.GetLinkedTexture(1), nullptr);
}

TEST_F(LumpDirectoryTest, UnreadableFilesAreSkipped)
{
	std::string good = Wad("good.wad", { { "GOOD", "g" } });
	Load({ dir.Join("missing.wad"), good });
	// The missing file takes no file number, so good.wad is file 0 and its lump is 0.
	EXPECT_EQ(Wads.GetNumWads(), 1);
	EXPECT_EQ(Wads.CheckNumForName("GOOD"), 0);
}

// Lookups before anything is indexed, or on an emptied directory, find nothing (and divide by
// no zero lump count).
TEST_F(LumpDirectoryTest, LookupsBeforeIndexingFindNothing)
{
	// A collection of its own starts without files or index, which the global one might not.
	FWadCollection local;
	struct Probe { const char *what; int result; };
	// Runs the same lookups again for each state of the collection. The cursors are made anew on
	// each call, so every search starts at 0.
	auto probes = [&]()
	{
		int cursor = 0, cursor2 = 0;
		const char *names[] = { "A", nullptr };
		std::vector<Probe> v = {
			{ "CheckNumForName", local.CheckNumForName("A") },
			{ "CheckNumForName ns", local.CheckNumForName("A", ns_sounds) },
			{ "CheckNumForName file", local.CheckNumForName("A", ns_global, 0, false) },
			{ "CheckNumForFullName", local.CheckNumForFullName("A", true, ns_global) },
			{ "CheckNumForFullName file", local.CheckNumForFullName("a", 0) },
			{ "FindLump", local.FindLump("A", &cursor) },
			{ "FindLumpMulti", local.FindLumpMulti(names, &cursor2) },
			{ "GetNumLumps", local.GetNumLumps() },
		};
		return v;
	};

	for (const Probe &p : probes())
	{
		EXPECT_EQ(p.result, p.what == std::string("GetNumLumps") ? 0 : -1) << "empty: " << p.what;
	}

	// Added but not yet indexed.
	local.AddFile(Wad("a.wad", { { "A", "a" } }).c_str());
	// AddFile registers the container but builds no index, so lookups have to cope with files that
	// are present while the lump count is still 0.
	EXPECT_EQ(local.GetNumWads(), 1);
	for (const Probe &p : probes())
	{
		EXPECT_EQ(p.result, p.what == std::string("GetNumLumps") ? 0 : -1) << "unindexed: " << p.what;
	}

	local.DeleteAll();
	EXPECT_EQ(local.GetNumWads(), 0);
	EXPECT_EQ(local.CheckNumForName("A"), -1);
}

TEST_F(LumpDirectoryTest, ExternalFilesAreUnindexedLumps)
{
	Load({ Wad("a.wad", { { "A", "a" } }) });
	std::string loose = dir.AddFile("loose.txt", "loose bytes");
	int n = Wads.AddExternalFile(loose.c_str());
	// The new number equals GetNumLumps, so it lies just past the indexed lumps. OpenLumpNum below
	// must still accept it, which means that the count is not the limit for reading.
	EXPECT_EQ(n, 1);
	EXPECT_EQ(Wads.GetNumLumps(), 1) << "the lump count does not change";
	EXPECT_EQ(Wads.CheckNumForName("LOOSE"), -1);

	// Still readable by number.
	FWadLump r = Wads.OpenLumpNum(n);
	char buf[16] = {};
	EXPECT_EQ(r.Read(buf, 16), 11);
	EXPECT_STREQ(buf, "loose bytes");
}

TEST_F(LumpDirectoryTest, TeaserVoicesOnlyForTheDemoEditionIWAD)
{
	struct Case { uint32_t gametype, flags; int expectedns; };
	// Both conditions are needed: the second row lacks the demo flag and the third has it with
	// another game.
	static const Case cases[] = {
		{ GAME_Kestel, GI_SHAREWARE, ns_voices },
		{ GAME_Kestel, 0, ns_global },
		{ GAME_Tolm, GI_SHAREWARE, ns_global },
	};
	std::string engine = Wad("engine.wad", { { "ENGINE", "e" } });
	std::string iwad = Wad("iwad.wad", { { "VOC123", "voice" } });
	std::string addon = Wad("addon.wad", { { "VOC456", "voice" } });
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.gametype;
		gameinfo.flags = c.flags;
		// With one lump in each file, lump 1 is the IWAD's and lump 2 the add-on's.
		Load({ engine, iwad, addon });
		EXPECT_EQ(Wads.GetLumpNamespace(1), c.expectedns) << "game " << c.gametype << " flags " << c.flags;
		EXPECT_EQ(Wads.GetLumpNamespace(2), ns_global) << "add-ons are never changed";
	}
}

static std::string HexMD5(const std::string &bytes)
{
	MD5Context md5;
	md5.Update((const uint8_t *)bytes.data(), (unsigned)bytes.size());
	uint8_t digest[16];
	md5.Final(digest);
	char out[33];
	// Each step writes two upper-case digits and a zero byte, which the next step overwrites: 0x0A
	// becomes "0A". The last zero lands in out[32], hence 33 characters.
	for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02X", digest[i]);
	return out;
}

TEST_F(LumpDirectoryTest, HashFilesListsEmbeddedWadsBeforeTheirArchive)
{
	std::string zip = DataDir + "/mod.pk3";
	std::string zipbytes = ReadWholeFile(zip);
	// The empty lump checks that a line is written for it too, with size 0 and the digest of no
	// bytes.
	std::string wadbytes = BuildWad({ { "ONE", "1" }, { "EMPTY", "" } });
	std::string wad = dir.AddFile("a.wad", wadbytes);
	dir.AddFile("folder/notes.txt", "n");
	std::string folder = dir.Join("folder");

	TempFile out;
	// The lines are written while the files load, so the stream must be open before Load.
	hashfile = fopen(out.c_str(), "w");
	ASSERT_NE(hashfile, nullptr);
	Load({ zip, wad, folder });
	// Closing the stream writes out what is still buffered, so that Contents sees the whole text.
	fclose(hashfile);
	hashfile = nullptr;

	// The inner WAD, as the zip stores it.
	FileReader *inner = Wads.GetFileReader(1);
	ASSERT_NE(inner, nullptr);
	std::string innerbytes(inner->GetLength(), '\0');
	// Loading has already read from this stream, so it has to go back to the start to give the
	// whole WAD.
	inner->Seek(0, SEEK_SET);
	inner->Read(&innerbytes[0], inner->GetLength());

	std::string e = zip + ":x.wad";
	std::string f = folder;
	// The embedded WAD's lines come first, as it is loaded before its archive's own lines are
	// written, and the zip lists no lump line for x.wad. A folder has no bytes of its own to hash,
	// so it gets a line without digest and size.
	std::string expected =
		"file: " + e + ", hash: " + HexMD5(innerbytes) + ", size: " + std::to_string(innerbytes.size()) + "\n" +
		"file: " + e + ", lump: EMBEDDED, hash: " + HexMD5("inner") + ", size: 5\n" +
		"file: " + zip + ", hash: " + HexMD5(zipbytes) + ", size: " + std::to_string(zipbytes.size()) + "\n" +
		"file: " + zip + ", lump: dsroot.lmp, hash: " + HexMD5("root") + ", size: 4\n" +
		"file: " + zip + ", lump: sounds/dsboth.lmp, hash: " + HexMD5("zipsound") + ", size: 8\n" +
		"file: " + zip + ", lump: textures/brick.png, hash: " + HexMD5("brick") + ", size: 5\n" +
		"file: " + wad + ", hash: " + HexMD5(wadbytes) + ", size: " + std::to_string(wadbytes.size()) + "\n" +
		"file: " + wad + ", lump: ONE, hash: " + HexMD5("1") + ", size: 1\n" +
		"file: " + wad + ", lump: EMPTY, hash: " + HexMD5("") + ", size: 0\n" +
		"file: " + f + ", Directory structure\n" +
		"file: " + f + ", lump: notes.txt, hash: " + HexMD5("n") + ", size: 1\n";
	EXPECT_EQ(out.Contents(), expected);
}

TEST_F(LumpDirectoryTest, LumpNameHashIsTheCrcOfAtMostEightBytes)
{
	// CRC-32 check values: "123456789" is the standard check string.
	EXPECT_EQ(LumpNameHash("12345678"), LumpNameHash("123456789"));
	EXPECT_EQ(LumpNameHash(""), 0u);
	EXPECT_EQ(LumpNameHash("A"), 0xD3D99E8Bu);
	// There is no zero byte at the end, just one after the A. The letters behind it must not
	// change the hash.
	char padded[8] = { 'A', 0, 'X', 'X', 'X', 'X', 'X', 'X' };
	EXPECT_EQ(LumpNameHash(padded), LumpNameHash("A")) << "stops at a zero byte";
}

// Declared here so that the test can call the command functions directly, without going through
// the console.
void Cmd_lumpnum(FCommandLine &, APlayerPawn *, int);
void Cmd_lumpnumfull(FCommandLine &, APlayerPawn *, int);

TEST_F(LumpDirectoryTest, ConsoleCommandsPrintLumpNumbers)
{
	std::string pak = dir.AddFile("mod.pak", BuildPak({ { "textures/brick.png", "brick" } }));
	Load({ Wad("a.wad", { { "PLAYPAL", "p" } }), pak });

	testing::internal::CaptureStdout();
	// The first word is the command's own name, so the lookups start with the second.
	FCommandLine names("lumpnum playpal NOPE");
	Cmd_lumpnum(names, nullptr, 0);
	// PLAYPAL is in the WAD, but the full-name command doesn't fall back to short names and prints
	// -1.
	FCommandLine paths("lumpnumfull textures/brick.png PLAYPAL");
	Cmd_lumpnumfull(paths, nullptr, 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		"playpal: 0\nNOPE: -1\ntextures/brick.png: 1\nPLAYPAL: -1\n");
}

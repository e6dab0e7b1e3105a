// Tests of the container and lump base classes: naming of archive paths, embedded WADs, the lump
// cache, format detection, sorting and filter folders, and the nesting limit of embedded files.

#include <gtest/gtest.h>
#include <string.h>
#include <memory>
#include <string>
#include <vector>

#include "resourcefile.h"
#include "files.h"
#include "gi.h"
#include "version.h"
#include "w_wad.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

// A lump whose bytes are its own text; counts how often its cache is filled. Its members are
// relocatable, as every lump's must be (std::string is not).
struct TestLump : public FResourceLump
{
	// FillCache copies LumpSize bytes from this text, and each test sets the two separately, so
	// LumpSize must not exceed the length of the text.
	FString bytes;
	int fills = 0;

	// CacheLump calls this when the lump has no cache. It hands over exactly LumpSize bytes
	// without a terminator, so the tests always compare with an explicit length, and it starts the
	// count at 1 for the caller that caused the fill.
	int FillCache() override
	{
		fills++;
		Cache = new char[LumpSize];
		memcpy(Cache, bytes.GetChars(), LumpSize);
		RefCount = 1;
		return 1;
	}
};

// A container over a list of paths, to drive the archive post-processing directly.
class TestArchive : public FResourceFile
{
public:
	TArray<TestLump> Lumps;

	// The base gets no reader because each lump carries its own bytes. Those bytes are the path as
	// first given, so a test can still tell which record it is looking at after sorting has moved
	// it or a filter has shortened its FullName.
	TestArchive(const char *name, const std::vector<std::string> &paths)
		: FResourceFile(name, nullptr)
	{
		for (const std::string &p : paths)
		{
			// Reserve may move the whole array when it grows, so this reference is good only until
			// the next turn of the loop.
			TestLump &l = Lumps[Lumps.Reserve(1)];
			l.Owner = this;
			l.LumpNameSetup(p.c_str());
			l.bytes = p.c_str();
			l.LumpSize = int(p.size());
		}
		NumLumps = Lumps.Size();
		for (unsigned i = 0; i < NumLumps; i++) Lumps[i].Owner = this;
	}
	bool Open(bool) override { return true; }
	// Gives null for a negative index and for one at or past NumLumps, so an archive without paths
	// gives null for every index.
	FResourceLump *GetLump(int no) override { return (no >= 0 && unsigned(no) < NumLumps) ? &Lumps[no] : nullptr; }

	// The base class sees only FResourceLump pointers, so it needs the size of the real record to
	// step from one lump to the next. An empty archive passes null, as there is no element 0 to
	// point at.
	void PostProcess() { PostProcessArchive(NumLumps > 0 ? &Lumps[0] : nullptr, sizeof(TestLump)); }
	// Needs at least one lump, and names already in order ignoring case, since this does not sort
	// them first.
	bool Range(const char *prefix, uint32_t &start, uint32_t &end)
	{
		return FindPrefixRange(prefix, &Lumps[0], sizeof(TestLump), NumLumps, start, end);
	}
	// Lists the names in their present order, so after PostProcess it shows both the sorting and
	// the junked lumps, which appear as empty strings.
	std::vector<std::string> FullNames()
	{
		std::vector<std::string> names;
		for (unsigned i = 0; i < NumLumps; i++) names.push_back(Lumps[i].FullName.GetChars());
		return names;
	}
};

// Sets the game identity for one test and puts the old one back.
struct GameScope
{
	int oldtype;
	FString oldfilter;
	// Both settings are globals. The initialisers save the old values before the body overwrites
	// them.
	GameScope(int type, const char *filter)
		: oldtype(gameinfo.gametype), oldfilter(LumpFilterIWAD)
	{
		gameinfo.gametype = type;
		LumpFilterIWAD = filter;
	}
	// Runs on every way out of the test, so a game set here cannot leak into the next one.
	~GameScope()
	{
		gameinfo.gametype = oldtype;
		LumpFilterIWAD = oldfilter;
	}
};

// Reads at most eight characters, so a name that fills the field, such as VERYLONG, does not
// depend on a terminator behind it.
std::string ShortName(const FResourceLump *lump)
{
	return std::string(lump->Name, strnlen(lump->Name, 8));
}

}

TEST(Uppercopy, UpperCasesAndPadsEightBytes)
{
	char name[10];
	// The filler makes both mistakes visible: padding that was left out would show as x within the
	// first 8 bytes, and an overrun would wipe the x at index 8.
	memset(name, 'x', sizeof(name));
	uppercopy(name, "ab");
	// The length is given on both sides because a plain C string would end at the first zero and
	// hide the padding.
	EXPECT_EQ(std::string(name, 8), std::string("AB\0\0\0\0\0\0", 8));
	EXPECT_EQ(name[8], 'x') << "nothing is written beyond the 8 bytes";
	uppercopy(name, "verylongname");
	EXPECT_EQ(std::string(name, 8), "VERYLONG");
}

// Each row: a path inside an archive, the short name, the namespace and whether the full name is kept.
struct NameCase { const char *path; const char *shortname; int space; };
// The short name comes from the last path part, cut at its last dot and then at eight characters:
// a.b.c gives A.B and verylongname.lmp gives VERYLONG. A ^ becomes a backslash. The first folder
// picks the namespace with its case respected, so Sprites/x.png is hidden like any unknown folder,
// while textures^x.png has no folder at all and stays global.
static const NameCase nameCases[] = {
	{ "sprites/trooa2^8.png", "TROOA2\\8", ns_sprites },
	{ "sprites/monsters/x.png", "X", ns_sprites },
	{ "voxels/a^b.kvx", "A\\B", ns_voxels },
	{ "textures/walls/brick.png", "BRICK", ns_newtextures },
	{ "flats/floor0_1.png", "FLOOR0_1", ns_flats },
	{ "hires/wall.png", "WALL", ns_hires },
	{ "colormaps/cmap.lmp", "CMAP", ns_colormaps },
	{ "acs/lib.o", "LIB", ns_acslibrary },
	{ "voices/v1.wav", "V1", ns_voices },
	{ "patches/p.lmp", "P", ns_patches },
	{ "graphics/title.png", "TITLE", ns_graphics },
	{ "sounds/dsshot.wav", "DSSHOT", ns_sounds },
	{ "music/d_e1m1.mus", "D_E1M1", ns_music },
	{ "docs/readme.txt", "", ns_hidden },
	{ "Sprites/x.png", "", ns_hidden },
	{ "readme.txt", "README", ns_global },
	{ "verylongname.lmp", "VERYLONG", ns_global },
	{ "a.b.c", "A.B", ns_global },
	{ ".hidden", "", ns_global },
	{ "noext", "NOEXT", ns_global },
	{ "textures^x.png", "TEXTURES", ns_global },
};

TEST(LumpNameSetup, NamesAndNamespacesFromPaths)
{
	for (const NameCase &c : nameCases)
	{
		TestLump lump;
		lump.LumpNameSetup(c.path);
		EXPECT_EQ(ShortName(&lump), c.shortname) << "for " << c.path;
		EXPECT_EQ(lump.Namespace, c.space) << "for " << c.path;
		EXPECT_STREQ(lump.FullName.GetChars(), c.path) << "for " << c.path;
		// Even a name of eight characters must be followed by a zero.
		EXPECT_EQ(lump.Name[8], 0) << "for " << c.path;
	}
}

// Each row: a path inside mod.pk3 and whether it is an embedded WAD.
struct EmbedCase { const char *path; bool embedded; };
// The archive is mod.pk3, so its own folder is mod/, matched in any case. The extension must end
// the path and be in lower case, which rules out x.wad.txt and x.WAD. a.wad/b.wad sits in a
// foreign folder and mod/sub/y.wad one level too deep.
static const EmbedCase embedCases[] = {
	{ "x.wad", true },
	{ "mod/y.wad", true },
	{ "MOD/y.wad", true },
	{ "maps/z.wad", false },
	{ "x.wad.txt", false },
	{ "a.wad/b.wad", false },
	{ "x.WAD", false },
	{ "mod/sub/y.wad", false },
};

TEST(CheckEmbedded, OnlyRootAndOwnFolderWads)
{
	std::vector<std::string> paths;
	for (const EmbedCase &c : embedCases) paths.push_back(c.path);
	// The directory in front shows that only the file's base name, mod, decides which folder is
	// its own.
	TestArchive archive("/games/mod.pk3", paths);
	// Lumps and embedCases share the index, which holds because the archive is not sorted here.
	for (unsigned i = 0; i < archive.Lumps.Size(); i++)
	{
		TestLump &lump = archive.Lumps[i];
		lump.CheckEmbedded();
		const EmbedCase &c = embedCases[i];
		EXPECT_EQ((lump.Flags & LUMPF_EMBEDDED) != 0, c.embedded) << "for " << c.path;
		if (c.embedded)
		{
			EXPECT_EQ(lump.qwName, 0u) << "an embedded WAD has no short name: " << c.path;
		}
	}
	// Index 3 is the row of maps/z.wad, so rows added to embedCases must go after it.
	EXPECT_EQ(archive.Lumps[3].Namespace, ns_hidden) << "maps/z.wad is an ordinary hidden lump";
}

TEST(LumpCache, CountsHoldersAndFreesOnLastRelease)
{
	TestLump lump;
	lump.bytes = "abcd";
	lump.LumpSize = 4;
	char *p = (char *)lump.CacheLump();
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(std::string(p, 4), "abcd");
	EXPECT_EQ(lump.RefCount, 1);
	// A second holder gets the same pointer without another fill, and the count goes from 1 to 2.
	EXPECT_EQ(lump.CacheLump(), p);
	EXPECT_EQ(lump.RefCount, 2);
	EXPECT_EQ(lump.fills, 1);
	// ReleaseCache returns the holders that remain. The first release leaves one and keeps the
	// memory, the second leaves none and clears the pointer.
	EXPECT_EQ(lump.ReleaseCache(), 1);
	EXPECT_NE(lump.Cache, nullptr);
	EXPECT_EQ(lump.ReleaseCache(), 0);
	EXPECT_EQ(lump.Cache, nullptr);
	EXPECT_EQ(lump.ReleaseCache(), 0) << "releasing an empty cache does nothing";
	// Once freed, the cache has to be filled anew, which brings fills to 2.
	lump.CacheLump();
	EXPECT_EQ(lump.fills, 2);
}

TEST(LumpCache, EmptyLumpHasNoCache)
{
	TestLump lump;
	lump.LumpSize = 0;
	// A lump of size 0 gives null without calling FillCache, so callers must not take null as a
	// failure before looking at LumpSize.
	EXPECT_EQ(lump.CacheLump(), nullptr);
	EXPECT_EQ(lump.fills, 0);
	EXPECT_EQ(lump.RefCount, 0);
}

TEST(LumpCache, BorrowedCacheIsNeverCountedOrFreed)
{
	// Static, so that the memory outlives the lump that borrows it.
	static char memory[] = "borrowed";
	TestLump lump;
	lump.LumpSize = 8;
	lump.Cache = memory;
	// A count of -1 marks memory the lump does not own; holding and releasing must both leave it
	// at -1.
	lump.RefCount = -1;
	EXPECT_EQ(lump.CacheLump(), memory);
	EXPECT_EQ(lump.RefCount, -1);
	EXPECT_EQ(lump.ReleaseCache(), -1);
	EXPECT_EQ(lump.Cache, memory);
	// The destructor must not free it either (the sanitizer run would catch that).
}

// The count must never turn negative by overflowing, since a negative count means borrowed memory.
// Here 200 holds are matched by 200 releases and the cache is still there, so past some number of
// holders the lump gives up counting and keeps the memory instead.
TEST(LumpCache, TooManyHoldersKeepTheCacheForGood)
{
	TestLump lump;
	lump.bytes = "x";
	lump.LumpSize = 1;
	for (int i = 0; i < 200; i++)
	{
		lump.CacheLump();
		EXPECT_GE(lump.RefCount, 0) << "after " << i + 1 << " holders";
	}
	for (int i = 0; i < 200; i++) lump.ReleaseCache();
	EXPECT_NE(lump.Cache, nullptr) << "an uncounted cache stays until the lump dies";
	EXPECT_EQ(lump.fills, 1);
}

TEST(LumpReader, ReadsTheCacheAndReleasesIt)
{
	TestLump lump;
	lump.bytes = "hello";
	lump.LumpSize = 5;
	{
		// The reader is itself a holder of the cache. The inner block ends its life, and with it
		// the only hold.
		std::unique_ptr<FileReader> r(lump.NewReader());
		EXPECT_EQ(lump.RefCount, 1);
		char buf[8] = {};
		EXPECT_EQ(r->GetLength(), 5);
		// Asking for 8 bytes of a 5-byte lump gives 5. The buffer was zeroed, so the text is still
		// terminated for the comparison.
		EXPECT_EQ(r->Read(buf, 8), 5);
		EXPECT_STREQ(buf, "hello");
		EXPECT_NE(r->GetBuffer(), nullptr);
	}
	EXPECT_EQ(lump.RefCount, 0);
	EXPECT_EQ(lump.Cache, nullptr);
}

TEST(OpenResourceFile, UnknownAndEmptyFilesBecomeOneLump)
{
	// No format claims these files: plain text, nothing at all, and three bytes that are too few
	// for a four-letter WAD mark. The lump is named after the file, without its extension.
	struct { const char *name; std::string contents; const char *lumpname; } cases[] = {
		{ "credits.txt", "These are the credits.", "CREDITS" },
		{ "empty.lmp", "", "EMPTY" },
		{ "PWAD", "PWA", "PWAD" },
	};
	for (auto &c : cases)
	{
		TempDir dir;
		std::string path = dir.AddFile(c.name, c.contents);
		// With no reader given, OpenResourceFile opens the path itself.
		std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(path.c_str(), nullptr, true));
		ASSERT_NE(rf, nullptr) << "for " << c.name;
		ASSERT_EQ(rf->LumpCount(), 1u) << "for " << c.name;
		EXPECT_EQ(ShortName(rf->GetLump(0)), c.lumpname) << "for " << c.name;
		EXPECT_EQ(rf->GetLump(0)->LumpSize, int(c.contents.size())) << "for " << c.name;
		EXPECT_STREQ(rf->GetFileName(), path.c_str());
	}
}

TEST(OpenResourceFile, MissingFileGivesNullSilently)
{
	TempDir dir;
	testing::internal::CaptureStdout();
	FResourceFile *rf = FResourceFile::OpenResourceFile(dir.Join("nothing.wad").c_str(), nullptr, false);
	// This call also ends the capture, so it comes before any check that could print.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_EQ(rf, nullptr);
}

TEST(OpenResourceFile, DamagedArchiveFallsThroughAndLeavesTheReader)
{
	// A PWAD whose directory lies outside the file in both byte orders.
	std::string image = WadBuilder().Add("A", "1234").Build();
	// Offset 8 of a WAD header holds the position of the directory. Read the other way round,
	// 0x7ffffff0 becomes 0xf0ffff7f, which is just as far outside this small file.
	PutLE32(image, 8, 0x7ffffff0);
	MemoryArrayReader *reader = new MemoryArrayReader(image.data(), long(image.size()));
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile("broken.wad", reader, true));
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(rf->GetReader(), reader) << "the reader tried by the WAD check is handed on";
	ASSERT_EQ(rf->LumpCount(), 1u);
	EXPECT_EQ(ShortName(rf->GetLump(0)), "BROKEN");
	EXPECT_EQ(rf->GetLump(0)->LumpSize, int(image.size()));
	// The lump must be the whole image from its first byte, although the WAD check has already
	// read from the same reader.
	EXPECT_EQ(memcmp(rf->GetLump(0)->CacheLump(), image.data(), image.size()), 0);
}

TEST(OpenResourceFile, LumpsOfOneFileReadInTurnGetTheirOwnBytes)
{
	TempFile file(WadBuilder().Add("ONE", "first lump").Add("TWO", "second").Build());
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(file.c_str(), nullptr, true));
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 2u);
	FResourceLump *one = rf->GetLump(0), *two = rf->GetLump(1);

	char buf[16] = {};
	// This is the container's own reader, set to the start of the lump, so the test does not
	// delete it. Reading only 5 of its 10 bytes leaves it in the middle of ONE.
	FileReader *r1 = one->GetReader();
	ASSERT_NE(r1, nullptr);
	EXPECT_EQ(r1->Read(buf, 5), 5);
	EXPECT_EQ(std::string(buf, 5), "first");
	// Another lump of the same file moves the shared reader; its cache must still be its own.
	EXPECT_EQ(std::string((char *)two->CacheLump(), 6), "second");
	// Has to start again at the first byte of ONE, not where r1 stopped or where TWO ended.
	EXPECT_EQ(std::string((char *)one->CacheLump(), 10), "first lump");
	two->ReleaseCache();
	one->ReleaseCache();
	FileReader *r2 = two->GetReader();
	EXPECT_EQ(r2->Read(buf, 6), 6);
	EXPECT_EQ(std::string(buf, 6), "second");
}

TEST(PostProcessArchive, SortsByFullNameIgnoringCase)
{
	GameScope game(0, "");
	// Ignoring case, a.lmp comes before A.txt because l sorts before t; by byte value the capital
	// A would come first.
	TestArchive archive("a.pk3", { "b.txt", "A.txt", "c/d.txt", "a.lmp" });
	archive.PostProcess();
	EXPECT_EQ(archive.FullNames(), (std::vector<std::string>{ "a.lmp", "A.txt", "b.txt", "c/d.txt" }));
	for (unsigned i = 0; i < archive.LumpCount(); i++)
	{
		EXPECT_STREQ(archive.Lumps[i].bytes.GetChars(), archive.Lumps[i].FullName.GetChars()) << "records move whole";
		EXPECT_EQ(archive.Lumps[i].Owner, &archive);
	}
}

TEST(PostProcessArchive, SortKeepsArchiveOrderOfNamesDifferingInCase)
{
	GameScope game(0, "");
	// X.txt and x.txt compare as equal, so only their order in the archive can decide between
	// them.
	TestArchive archive("a.pk3", { "X.txt", "b", "x.txt" });
	archive.PostProcess();
	EXPECT_EQ(archive.FullNames(), (std::vector<std::string>{ "b", "X.txt", "x.txt" }));
}

TEST(PostProcessArchive, IwadFilterWinsOverUnfilteredLump)
{
	std::vector<std::string> paths = { "x.txt", "filter/tolm/x.txt", "filter/umbrane/y.txt", "z.txt" };
	{
		// Each dot ends one prefix, so this text stands for the prefixes tolm and tolm.tolm2.
		GameScope game(GAME_Tolm, "tolm.tolm2.");
		TestArchive archive("a.pk3", paths);
		archive.PostProcess();
		// Sorted, the list is filter/tolm/x.txt, filter/umbrane/y.txt, x.txt, z.txt. The Tolm
		// entry moves to the end and loses its filter folder, while the Umbrane entry stays in
		// front with its name emptied. Nothing is removed, so the count remains 4.
		EXPECT_EQ(archive.FullNames(), (std::vector<std::string>{ "", "x.txt", "z.txt", "x.txt" }));
		EXPECT_EQ(archive.Lumps[0].Namespace, ns_hidden) << "the other game's filter is junked";
		EXPECT_EQ(archive.Lumps[0].Name[0], 0);
		EXPECT_STREQ(archive.Lumps[3].bytes.GetChars(), "filter/tolm/x.txt") << "the filtered copy comes last";
		EXPECT_EQ(ShortName(&archive.Lumps[3]), "X");
		EXPECT_EQ(archive.Lumps[3].Namespace, ns_global);
	}
	{
		GameScope game(GAME_Umbrane, "umbrane.");
		TestArchive archive("a.pk3", paths);
		archive.PostProcess();
		EXPECT_EQ(archive.FullNames(), (std::vector<std::string>{ "", "x.txt", "z.txt", "y.txt" }));
		EXPECT_STREQ(archive.Lumps[0].bytes.GetChars(), "filter/tolm/x.txt");
		EXPECT_EQ(archive.Lumps[0].Namespace, ns_hidden);
	}
}

TEST(PostProcessArchive, FiltersApplyInOrderLaterOnesLast)
{
	GameScope game(GAME_Tolm, "tolm.tolm2.");
	// All seven lumps survive. The empty name in front is the Oxbel entry, which belongs to no
	// group of this game and is junked.
	TestArchive archive("a.pk3", {
		"filter/tolm.tolm2/sprites/a.png", "filter/tolm/s.txt", "filter/game-tolm/g.txt",
		"filter/game-TolmPlim/p.txt", "filter/game-TolmKestelPlim/k.txt", "filter/game-Oxbel/o.txt",
		"plain.txt" });
	archive.PostProcess();
	// Unfiltered first, then the game groups in their order, the game itself, then the IWAD's
	// prefixes from shortest to longest.
	EXPECT_EQ(archive.FullNames(), (std::vector<std::string>{
		"", "plain.txt", "k.txt", "p.txt", "g.txt", "s.txt", "sprites/a.png" }));
	// The namespace is worked out again from the shortened path, sprites/a.png.
	EXPECT_EQ(archive.Lumps[6].Namespace, ns_sprites);
	EXPECT_EQ(ShortName(&archive.Lumps[6]), "A");
}

TEST(PostProcessArchive, NoGameFiltersNothingButJunksFilters)
{
	GameScope game(0, "");
	// The capital F shows that leftover filter folders are junked in any case, although namespace
	// folders are matched exactly.
	TestArchive archive("a.pk3", { "filter/game-tolm/g.txt", "Filter/x.txt", "g.txt" });
	archive.PostProcess();
	EXPECT_EQ(archive.FullNames(), (std::vector<std::string>{ "", "", "g.txt" }));
	EXPECT_EQ(archive.Lumps[0].Namespace, ns_hidden);
	EXPECT_EQ(archive.Lumps[1].Namespace, ns_hidden);
}

TEST(PostProcessArchive, EmptyFilterPrefixesAreSkipped)
{
	// The leading dot ends an empty prefix. That one is passed over without stopping the scan, so
	// the next prefix, .tolm, still finds its folder.
	GameScope game(0, ".tolm..");
	TestArchive archive("a.pk3", { "filter/.tolm/x.txt", "y.txt" });
	archive.PostProcess();
	EXPECT_EQ(archive.FullNames(), (std::vector<std::string>{ "y.txt", "x.txt" }));
}

// Each row: a prefix and the run of the sorted names it finds.
struct RangeCase { const char *prefix; bool found; uint32_t start, end; };
// The run goes from start up to but not including end: B/ covers b/1, b/x and B/y, which is 2 to
// 5. The numbers of the rows that find nothing are not checked.
static const RangeCase rangeCases[] = {
	{ "a/", true, 0, 2 },
	{ "B/", true, 2, 5 },
	{ "b/x", true, 3, 4 },
	{ "c/", true, 5, 6 },
	{ "0", false, 0, 0 },
	{ "d/", false, 6, 6 },
	{ "", true, 0, 6 },
};

TEST(FindPrefixRange, FindsTheRunIgnoringCase)
{
	TestArchive archive("a.pk3", { "a/1", "A/2", "b/1", "b/x", "B/y", "c/z" });
	for (const RangeCase &c : rangeCases)
	{
		// 99 lies beyond the six names, so a result that was never written cannot pass for a right
		// one.
		uint32_t start = 99, end = 99;
		EXPECT_EQ(archive.Range(c.prefix, start, end), c.found) << "for " << c.prefix;
		if (c.found)
		{
			EXPECT_EQ(start, c.start) << "for " << c.prefix;
			EXPECT_EQ(end, c.end) << "for " << c.prefix;
		}
	}
}

TEST(EmbeddedFiles, NestingStopsAtTheLimit)
{
	// A pak holding x.wad, which is itself a pak holding x.wad, and so on, deeper than the limit.
	std::string image = WadBuilder().Add("INNER", "data").Build();
	// Three levels more than allowed, so the chain is ended by the limit and not by reaching the
	// innermost WAD.
	const int levels = FResourceFile::MAX_NESTING_DEPTH + 3;
	for (int i = 0; i < levels; i++)
	{
		image = BuildPak({ { "x.wad", image } });
	}
	std::unique_ptr<FResourceFile> outer(OpenImage(image, "outer.pak"));
	ASSERT_NE(outer, nullptr);

	// Each container reads through a lump of the one before it, so they must go innermost first.
	// The loop at the end pops them in that order, and outer, declared earlier, goes last.
	std::vector<std::unique_ptr<FResourceFile>> chain;
	FResourceFile *current = outer.get();
	int depth = 0;
	testing::internal::CaptureStdout();
	// Stops at the first lump that is not marked as embedded, which is how the limit shows itself:
	// the container opens, but its x.wad is no longer offered for opening.
	while (current->LumpCount() == 1 && (current->GetLump(0)->Flags & LUMPF_EMBEDDED))
	{
		FResourceFile *inner = FResourceFile::OpenResourceFile("x.wad", current->GetLump(0)->NewReader(), true);
		ASSERT_NE(inner, nullptr);
		chain.emplace_back(inner);
		current = inner;
		depth++;
		EXPECT_EQ(current->GetNestingDepth(), depth);
	}
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(depth, int(FResourceFile::MAX_NESTING_DEPTH));
	EXPECT_NE(out.find("too deep"), std::string::npos) << out;
	// The lump at the limit stays an ordinary, findable lump.
	EXPECT_STREQ(current->GetLump(0)->FullName.GetChars(), "x.wad");
	while (!chain.empty()) chain.pop_back();
}

TEST(ExternalLump, ReadsALooseFileOrZeros)
{
	TempDir dir;
	std::string path = dir.AddFile("loose.txt", "loose bytes");
	{
		FExternalLump lump(path.c_str());
		// No size was given, so it is taken from the file: loose bytes has 11 characters.
		EXPECT_EQ(lump.LumpSize, 11);
		EXPECT_EQ(std::string((char *)lump.CacheLump(), 11), "loose bytes");
		lump.ReleaseCache();
	}
	FExternalLump gone(dir.Join("missing.txt").c_str());
	EXPECT_EQ(gone.LumpSize, 0);
	// A size given by the caller is kept even though the file is missing, and the cache is then
	// filled with zeros. Without a size, as above, the missing file counts as empty.
	FExternalLump sized(dir.Join("missing.txt").c_str(), 4);
	EXPECT_EQ(std::string((char *)sized.CacheLump(), 4), std::string(4, '\0'));
	sized.ReleaseCache();
}

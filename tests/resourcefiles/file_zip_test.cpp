// Tests of the zip reader: every compression method (built here, and one file made by Python's
// zipfile), names and skipped entries with their messages, the end-record search, local headers
// that differ from the directory, and damaged archives that must fail to open or fail to read
// with a clear error, never reading outside the file.

#include <gtest/gtest.h>
#include <string.h>
#include <memory>
#include <string>
#include <vector>

#include "file_zip.h"
#include "explode.h"
#include "engineerrors.h"
#include "files.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/memorylimit.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"

using namespace testsupport;

namespace
{

const std::string Fox = "The quick brown fox jumps over the lazy dog. ";

// The lump's bytes, through its cache.
std::string LumpData(FResourceLump *lump)
{
	const char *p = (const char *)lump->CacheLump();
	std::string data = p != nullptr ? std::string(p, lump->LumpSize) : std::string();
	lump->ReleaseCache();
	return data;
}

FResourceLump *FindByPath(FResourceFile *rf, const char *path)
{
	for (uint32_t i = 0; i < rf->LumpCount(); i++)
	{
		if (rf->GetLump(i)->FullName.CompareNoCase(path) == 0) return rf->GetLump(i);
	}
	return nullptr;
}

// Opens a zip image with the zip check alone, from memory. Null when the check refuses it.
std::unique_ptr<FResourceFile> OpenZip(const std::string &image, bool quiet = true, const char *name = "test.pk3")
{
	FileReader *reader = new MemoryArrayReader(image.data(), long(image.size()));
	FResourceFile *rf = CheckZip(name, reader, quiet);
	if (rf == nullptr) delete reader;
	return std::unique_ptr<FResourceFile>(rf);
}

// Opens with messages on and returns what was printed, with its colours.
std::string OpenZipMessages(const std::string &image, const char *name, std::unique_ptr<FResourceFile> &rf)
{
	return CaptureConsoleWithColors([&]() { rf = OpenZip(image, false, name); });
}

// An imploded entry: literal 'a', 'b', 'c', then a match of 6 three back, with flat 6-bit
// length and distance trees and no literal tree.
ZipEntry ImplodedEntry(const std::string &name)
{
	LsbBitWriter w;
	std::vector<int> flat(64, 6);
	for (char c : ShannonFanoDescription(flat) + ShannonFanoDescription(flat)) w.Byte(uint8_t(c));
	for (char c : std::string("abc")) w.Bits(1, 1).Bits(uint8_t(c), 8);
	// Match: distance 3 (stored as 2), high distance symbol 0, length symbol 4 (6 - 2).
	w.Bits(0, 1).Bits(2, 6).Code(63 - 0, 6).Code(63 - 4, 6);
	ZipEntry e;
	e.name = name;
	e.data = w.Bytes();
	e.usize = 9;
	e.method = METHOD_IMPLODE;
	return e;
}

// A shrunk entry: codes 'a', 257 (defined as it is used), 'a' give "aaaa".
ZipEntry ShrunkEntry(const std::string &name)
{
	LsbBitWriter w;
	w.Bits('a', 9).Bits(257, 9).Bits('a', 9);
	ZipEntry e;
	e.name = name;
	e.data = w.Bytes();
	e.usize = 4;
	e.method = METHOD_SHRINK;
	return e;
}

std::string EveryMethodImage()
{
	std::string text = Fox + Fox + Fox;
	return BuildZip({
		MakeZipEntry("stored.txt", text, METHOD_STORED),
		MakeZipEntry("deflate.txt", text, METHOD_DEFLATE),
		MakeZipEntry("bzip2.txt", text, METHOD_BZIP2),
		MakeZipEntry("lzma.txt", text, METHOD_LZMA),
		ImplodedEntry("implode.txt"),
		ShrunkEntry("shrink.txt"),
	});
}

// Each row: an entry's path and its contents.
struct MethodCase
{
	const char *path;
	std::string contents;
};

void ExpectEveryMethod(FResourceFile *rf, const char *how)
{
	std::string text = Fox + Fox + Fox;
	const MethodCase cases[] = {
		{ "stored.txt", text }, { "deflate.txt", text }, { "bzip2.txt", text }, { "lzma.txt", text },
		{ "implode.txt", "abcabcabc" }, { "shrink.txt", "aaaa" },
	};
	ASSERT_EQ(rf->LumpCount(), 6u) << how;
	for (const MethodCase &c : cases)
	{
		FResourceLump *lump = FindByPath(rf, c.path);
		ASSERT_NE(lump, nullptr) << how << ": " << c.path;
		EXPECT_EQ(LumpData(lump), c.contents) << how << ": " << c.path;
		EXPECT_TRUE(lump->Flags & LUMPF_ZIPFILE) << how << ": " << c.path;
		// Only stored entries have a place in the file to read from directly.
		bool stored = strcmp(c.path, "stored.txt") == 0;
		EXPECT_EQ(lump->GetReader() != nullptr, stored) << how << ": " << c.path;
		EXPECT_EQ(lump->GetFileOffset() >= 0, stored) << how << ": " << c.path;
	}
}

TEST(ZipFile, EveryMethodDecodesFromMemoryAndFromDisk)
{
	std::string image = EveryMethodImage();
	{
		std::unique_ptr<FResourceFile> rf(OpenImage(image, "every.pk3"));
		ASSERT_NE(rf, nullptr);
		ExpectEveryMethod(rf.get(), "memory");
	}
	{
		TempFile file(image);
		std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(file.c_str(), nullptr, true));
		ASSERT_NE(rf, nullptr);
		ExpectEveryMethod(rf.get(), "disk");
	}
}

TEST(ZipFile, ReadsTheFileMadeByPython)
{
	std::string path = std::string(TARVEL_TEST_DATA) + "/zip/methods.zip";
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(path.c_str(), nullptr, true));
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 4u);
	std::string text = Fox + Fox + Fox + Fox;
	for (const char *name : { "stored.txt", "deflate.txt", "bzip2.txt", "lzma.txt" })
	{
		FResourceLump *lump = FindByPath(rf.get(), name);
		ASSERT_NE(lump, nullptr) << name;
		EXPECT_EQ(LumpData(lump), text) << name;
	}
}

TEST(ZipFile, StoredEntriesOfAnArchiveInMemoryAreBorrowed)
{
	std::string image = BuildZip({ MakeZipEntry("a.txt", "hello") });
	std::unique_ptr<FResourceFile> rf(OpenImage(image));
	ASSERT_NE(rf, nullptr);
	FResourceLump *lump = rf->GetLump(0);
	const char *p = (const char *)lump->CacheLump();
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(lump->RefCount, -1);
	EXPECT_EQ(p, rf->GetReader()->GetBuffer() + lump->GetFileOffset());
	EXPECT_EQ(std::string(p, 5), "hello");
}

TEST(ZipFile, NamesSkippedEntriesAndTheirMessages)
{
	ZipEntry unknown = MakeZipEntry("deflate64.bin", "xyz");
	unknown.method = 9;
	ZipEntry encrypted = MakeZipEntry("secret.txt", "xyz");
	encrypted.flags = 1;
	ZipEntry folder = MakeZipEntry("sprites/", "");
	std::string image = BuildZip({
		MakeZipEntry("Maps\\Map01.wad", "PWAD"),
		folder,
		unknown,
		MakeZipEntry("sprites/trooa2^8.png", "png"),
		encrypted,
		MakeZipEntry("README.txt", "read me"),
		MakeZipEntry("Tinkrite.EXE", "MZ"),
	});

	std::unique_ptr<FResourceFile> rf;
	std::string printed = OpenZipMessages(image, "mod.pk3", rf);
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(printed,
		"\034K\nmod.pk3: 'deflate64.bin' uses an unsupported compression algorithm (#9).\n"
		"\034K\nmod.pk3: 'secret.txt' is encrypted. Encryption is not supported.\n"
		"\034-, 4 lumps\n");

	// No gaps: the accepted entries, sorted by path.
	ASSERT_EQ(rf->LumpCount(), 4u);
	EXPECT_STREQ(rf->GetLump(0)->FullName.GetChars(), "maps/map01.wad");
	EXPECT_STREQ(rf->GetLump(1)->FullName.GetChars(), "readme.txt");
	EXPECT_STREQ(rf->GetLump(2)->FullName.GetChars(), "sprites/trooa2^8.png");
	EXPECT_STREQ(rf->GetLump(3)->FullName.GetChars(), "tinkrite.exe");

	EXPECT_EQ(rf->GetLump(0)->Namespace, ns_hidden);
	EXPECT_STREQ(rf->GetLump(1)->Name, "README");
	EXPECT_EQ(rf->GetLump(1)->Namespace, ns_global);
	EXPECT_STREQ(rf->GetLump(2)->Name, "TROOA2\\8");
	EXPECT_EQ(rf->GetLump(2)->Namespace, ns_sprites);
	// The patch tool's program gets no short name at all.
	const char zeros[9] = {};
	EXPECT_EQ(memcmp(rf->GetLump(3)->Name, zeros, 9), 0);
	EXPECT_EQ(rf->GetLump(3)->Flags, LUMPF_ZIPFILE | LUMPF_NEEDFILESTART);
}

TEST(ZipFile, EmbeddedWadsAreMarked)
{
	std::string image = BuildZip({
		MakeZipEntry("x.wad", "PWAD"), MakeZipEntry("mod/y.wad", "PWAD"), MakeZipEntry("maps/z.wad", "PWAD"),
	});
	std::unique_ptr<FResourceFile> rf = OpenZip(image, true, "mod.pk3");
	ASSERT_NE(rf, nullptr);
	EXPECT_TRUE(FindByPath(rf.get(), "x.wad")->Flags & LUMPF_EMBEDDED);
	EXPECT_TRUE(FindByPath(rf.get(), "mod/y.wad")->Flags & LUMPF_EMBEDDED);
	EXPECT_FALSE(FindByPath(rf.get(), "maps/z.wad")->Flags & LUMPF_EMBEDDED);
}

TEST(ZipFile, TheEndRecordIsFoundWithinTheLast64K)
{
	std::vector<ZipEntry> entries = { MakeZipEntry("a.txt", "hello") };
	std::string opens = BuildZip(entries, std::string(60000, 'c'));
	std::unique_ptr<FResourceFile> rf = OpenZip(opens);
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(LumpData(rf->GetLump(0)), "hello");

	std::string toolong = BuildZip(entries, std::string(65535, 'c'));
	std::string printed = OpenZipMessages(toolong, "long.pk3", rf);
	EXPECT_EQ(rf, nullptr);
	EXPECT_EQ(printed, "\034G\nlong.pk3: ZIP file corrupt!\n");
}

TEST(ZipFile, AnEmptyArchiveHasNoLumps)
{
	// A local header is left, but the directory lists nothing.
	std::string image = BuildZip({ MakeZipEntry("gone.txt", "gone") });
	size_t end = ZipEndRecordOffset(image);
	image[end + 8] = image[end + 10] = 0;
	PutLE32(image, end + 12, 0);
	std::unique_ptr<FResourceFile> rf;
	EXPECT_EQ(OpenZipMessages(image, "empty.zip", rf), "\034-, 0 lumps\n");
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(rf->LumpCount(), 0u);
	EXPECT_EQ(rf->GetLump(0), nullptr);
}

TEST(ZipFile, DataIsFoundThroughTheLocalHeader)
{
	// The local copy of the extra field is longer than the directory's.
	ZipEntry stored = MakeZipEntry("stored.txt", Fox, METHOD_STORED);
	ZipEntry packed = MakeZipEntry("deflate.txt", Fox + Fox, METHOD_DEFLATE);
	stored.localExtra = std::string(10, 'x');
	packed.localExtra = std::string(37, 'y');
	std::string image = BuildZip({ stored, packed });
	TempFile file(image);
	std::unique_ptr<FResourceFile> rf(FResourceFile::OpenResourceFile(file.c_str(), nullptr, true));
	ASSERT_NE(rf, nullptr);
	FResourceLump *lump = FindByPath(rf.get(), "stored.txt");
	EXPECT_EQ(lump->GetFileOffset(), 30 + 10 + 10);
	EXPECT_FALSE(lump->Flags & LUMPF_NEEDFILESTART);
	EXPECT_EQ(LumpData(lump), Fox);
	EXPECT_EQ(LumpData(FindByPath(rf.get(), "deflate.txt")), Fox + Fox);
}

TEST(ZipFile, MultipartArchivesAreRefused)
{
	std::string image = BuildZip({ MakeZipEntry("a.txt", "hello") });
	size_t end = ZipEndRecordOffset(image);
	image[end + 4] = 1;		// number of this disk
	std::unique_ptr<FResourceFile> rf;
	EXPECT_EQ(OpenZipMessages(image, "multi.zip", rf), "\034G\nmulti.zip: Multipart Zip files are not supported.\n");
	EXPECT_EQ(rf, nullptr);
}

// Each row: a change to a good image, and the message the archive must fail with.
struct DamageCase
{
	const char *what;
	void (*damage)(std::string &image);
	const char *message;
};

TEST(ZipFile, DamagedDirectoriesFailToOpen)
{
	const char *corrupted = "\034G\nbad.pk3: Central directory corrupted.";
	const DamageCase cases[] = {
		{ "directory offset past the end", [](std::string &im) { PutLE32(im, ZipEndRecordOffset(im) + 16, 0x7FFFFFF0); }, corrupted },
		{ "directory size past the end", [](std::string &im) { PutLE32(im, ZipEndRecordOffset(im) + 12, 0xFFFFFF00); }, corrupted },
		{ "more entries than the directory holds", [](std::string &im) {
			size_t end = ZipEndRecordOffset(im);
			im[end + 8] = im[end + 10] = 3; }, corrupted },
		{ "name longer than the directory", [](std::string &im) {
			size_t cd = ZipCentralDirOffset(im);
			im[cd + 28] = char(0xFF); im[cd + 29] = 0x7F; }, corrupted },
	};
	for (const DamageCase &c : cases)
	{
		std::string image = BuildZip({ MakeZipEntry("a.txt", "hello") });
		c.damage(image);
		std::unique_ptr<FResourceFile> rf;
		std::string printed = OpenZipMessages(image, "bad.pk3", rf);
		EXPECT_EQ(rf, nullptr) << c.what;
		EXPECT_EQ(printed, c.message) << c.what;
	}
}

// An entry that lies outside the archive, or whose sizes its data cannot have, is skipped with a
// warning naming it; the other entries stay usable.
TEST(ZipFile, BadEntryAmongGoodOnesIsSkipped)
{
	const DamageCase cases[] = {
		{ "local header past the directory", [](std::string &im) { PutLE32(im, ZipCentralDirOffset(im) + 42, 0x1000); }, nullptr },
		{ "compressed size past the directory", [](std::string &im) { PutLE32(im, ZipCentralDirOffset(im) + 20, 0x7FFFFFFF); }, nullptr },
		{ "uncompressed size beyond a lump's", [](std::string &im) { PutLE32(im, ZipCentralDirOffset(im) + 24, 0x80000000); }, nullptr },
		{ "shrunk size its data cannot make", [](std::string &im) {
			size_t cd = ZipCentralDirOffset(im);
			im[cd + 10] = METHOD_SHRINK;
			PutLE32(im, cd + 24, 0x7FFFFFFF); }, nullptr },
	};
	for (const DamageCase &c : cases)
	{
		std::string image = BuildZip({ MakeZipEntry("a.txt", "hello"), MakeZipEntry("b.txt", "world") });
		c.damage(image);
		std::unique_ptr<FResourceFile> rf;
		std::string printed = OpenZipMessages(image, "bad.pk3", rf);
		ASSERT_NE(rf, nullptr) << c.what;
		EXPECT_EQ(printed, "\034K\nbad.pk3: 'a.txt' lies outside the archive or has impossible sizes; it is skipped.\n"
			"\034-, 1 lumps\n") << c.what;
		ASSERT_EQ(rf->LumpCount(), 1u) << c.what;
		EXPECT_EQ(LumpData(FindByPath(rf.get(), "b.txt")), "world") << c.what;
	}
}

// Each row: an archive that opens but whose entry cannot be read, and the error text.
struct ReadErrorCase
{
	const char *what;
	std::string image;
	const char *error;
};

TEST(ZipFile, DamagedEntriesRaiseAnErrorAndKeepNoCache)
{
	std::string badLocal = BuildZip({ MakeZipEntry("a.txt", "hello") });
	badLocal[26] = char(0xFF);	// local name length runs past the file
	badLocal[27] = char(0xFF);

	ZipEntry liar = MakeZipEntry("big.bin", "tiny", METHOD_DEFLATE);
	liar.usize = 0x7FFF0000;	// far more than the data holds: must not be allocated up front

	ZipEntry badTrees = ImplodedEntry("bad.txt");
	badTrees.data[0] = 2;		// the length tree's count byte says three runs: 48 symbols

	const ReadErrorCase cases[] = {
		{ "local header", badLocal, "bad.pk3: the data of 'a.txt' lies outside the file" },
		{ "size beyond the data", BuildZip({ liar }), nullptr },
		{ "implode trees", BuildZip({ badTrees }), "bad.pk3: the compressed data of 'bad.txt' is damaged" },
	};
	for (const ReadErrorCase &c : cases)
	{
		TempFile file(c.image);
		FileReader *reader = new FileReader(file.c_str());
		std::unique_ptr<FResourceFile> rf(CheckZip("bad.pk3", reader, true));
		ASSERT_NE(rf, nullptr) << c.what;
		FResourceLump *lump = rf->GetLump(0);
		try
		{
			lump->CacheLump();
			ADD_FAILURE() << c.what << ": no error raised";
		}
		catch (const CRecoverableError &err)
		{
			if (c.error != nullptr)
			{
				EXPECT_STREQ(err.GetMessage(), c.error) << c.what;
			}
		}
		EXPECT_EQ(lump->Cache, nullptr) << c.what;
		EXPECT_EQ(lump->RefCount, 0) << c.what;
	}
}

TEST(ZipFile, TheLzmaDictionaryGrowsOnlyWithTheDecodedData)
{
	// An entry that states 2 GB of data and a 2 GB dictionary, but ends after 1000 bytes, is
	// damaged; it must not take its dictionary's memory to find that out.
	ZipEntry cut = MakeZipEntry("cut.bin", std::string(1000, 'x'), METHOD_LZMA);
	for (int i = 0; i < 4; i++) cut.data[5 + i] = char(0x7fffffffu >> (8 * i));
	cut.usize = 0x7fffffff;
	std::unique_ptr<FResourceFile> rf = OpenZip(BuildZip({ cut }), true, "claims.pk3");
	ASSERT_NE(rf, nullptr);
	std::string message;
	WithAddressSpaceLimit(size_t(256) << 20, [&]()
	{
		try
		{
			LumpData(rf->GetLump(0));
		}
		catch (const CRecoverableError &err)
		{
			message = err.GetMessage();
		}
	});
	EXPECT_EQ(message, "Ran out of data in LZMA stream");

	// A stream that really refers back further than the first dictionary (4 MB) reaches still
	// decodes: 5 MB of counters, then their first megabyte again.
	std::string data(6 << 20, '\0');
	for (size_t i = 0; i < data.size(); i++)
	{
		data[i] = char(((i % (5 << 20)) / 4) >> (8 * (i % 4)));
	}
	ZipEntry far = MakeZipEntry("far.bin", data, METHOD_LZMA, 8 << 20);
	ASSERT_LT(far.data.size(), size_t(1) << 20);
	rf = OpenZip(BuildZip({ far }), true, "far.pk3");
	ASSERT_NE(rf, nullptr);
	EXPECT_TRUE(LumpData(rf->GetLump(0)) == data);
}

// Cuts and changes a good archive of every method everywhere: each form either fails to open or
// opens with lumps that read or raise a recoverable error. Nothing may read outside the file
// (checked under the sanitizers).
TEST(ZipFile, CutAndChangedArchivesNeverReadOutside)
{
	std::string image = EveryMethodImage();
	auto tryAll = [](const std::string &im)
	{
		std::unique_ptr<FResourceFile> rf = OpenZip(im);
		if (rf == nullptr) return;
		for (uint32_t i = 0; i < rf->LumpCount(); i++)
		{
			try
			{
				LumpData(rf->GetLump(i));
			}
			catch (const CRecoverableError &)
			{
			}
		}
	};
	for (size_t len = 0; len < image.size(); len++)
	{
		tryAll(image.substr(0, len));
	}
	for (size_t pos = 0; pos < image.size(); pos++)
	{
		std::string changed = image;
		changed[pos] ^= 0x5A;
		tryAll(changed);
	}
}

}

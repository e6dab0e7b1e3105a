// Tests of the 7z reader: archives made by 7-Zip with each decoder (committed under tests/data/7z,
// see the README there), names, open-time messages, and damaged archives. The damaged ones are
// built here around a small header written by hand, with correct CRCs, so that the damage reaches
// the header reader instead of stopping at the CRC check.

#include <gtest/gtest.h>
#include <string.h>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>
#include <lzma.h>

#include "resourcefile.h"
#include "engineerrors.h"
#include "files.h"
#include "w_wad.h"
#include "support/consolecapture.h"
#include "support/memorylimit.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"

using namespace testsupport;

namespace
{

std::string LumpData(FResourceLump *lump)
{
	const char *p = (const char *)lump->CacheLump();
	std::string data = p != nullptr ? std::string(p, lump->LumpSize) : std::string();
	lump->ReleaseCache();
	return data;
}

FResourceLump *FindByPath(FResourceFile *rf, const std::string &path)
{
	for (uint32_t i = 0; i < rf->LumpCount(); i++)
	{
		if (rf->GetLump(i)->FullName.CompareNoCase(path.c_str()) == 0) return rf->GetLump(i);
	}
	return nullptr;
}

std::string Fixture(const char *name)
{
	return ReadWholeFile(std::string(TARVEL_TEST_DATA) + "/7z/" + name);
}

// Opens an image with the 7z check alone. Null when the check refuses it.
std::unique_ptr<FResourceFile> Open7z(const std::string &image, bool quiet = true, const char *name = "test.7z")
{
	FileReader *reader = new MemoryArrayReader(image.data(), long(image.size()));
	FResourceFile *rf = Check7Z(name, reader, quiet);
	if (rf == nullptr) delete reader;
	return std::unique_ptr<FResourceFile>(rf);
}

// Opens with messages on and returns what was printed, with its colours.
std::string Open7zMessages(const std::string &image, const char *name, std::unique_ptr<FResourceFile> &rf)
{
	return CaptureConsoleWithColors([&]() { rf = Open7z(image, false, name); });
}

std::string CodeBin()
{
	std::string d;
	for (uint32_t i = 0; i < 300; i++)
	{
		d += "\x55\x89\xE5\xE8";
		uint32_t v = i * 16;
		for (int b = 0; b < 4; b++) d += char(v >> (8 * b));
		d += "\x90\xC3";
	}
	return d;
}

std::string Ramp()
{
	std::string d;
	for (int i = 0; i < 1000; i++) d += char((i * 3) & 255);
	return d;
}

// Each row: a committed archive and every lump it must give.
struct FixtureCase
{
	const char *file;
	std::vector<std::pair<std::string, std::string>> lumps;
};

TEST(SevenZipFile, ReadsArchivesOfEveryDecoder)
{
	const std::string one = "alpha alpha alpha\n", two = "beta beta beta beta\n", three = "gamma\n";
	const FixtureCase cases[] = {
		{ "lzma2.7z", { { "readme.txt", "Tarvel test archive.\n" },
			{ "sprites/trooa1.png", "PNGDATA-0123456789-PNGDATA-0123456789\n" }, { "empty.txt", "" } } },
		{ "bcj_lzma.7z", { { "code.bin", CodeBin() } } },
		{ "copy.7z", { { "one.txt", one }, { "two.txt", two }, { "three.txt", three } } },
		{ "deflate.7z", { { "one.txt", one }, { "two.txt", two } } },
		{ "bzip2.7z", { { "one.txt", one }, { "two.txt", two } } },
		{ "nonsolid.7z", { { "one.txt", one }, { "two.txt", two }, { "three.txt", three } } },
		{ "delta.7z", { { "ramp.bin", Ramp() } } },
	};
	for (const FixtureCase &c : cases)
	{
		std::string image = Fixture(c.file);
		ASSERT_FALSE(image.empty()) << c.file;
		// From memory, and from disk through the format checks.
		std::unique_ptr<FResourceFile> rf = Open7z(image);
		TempFile file(image);
		std::unique_ptr<FResourceFile> disk(FResourceFile::OpenResourceFile(file.c_str(), nullptr, true));
		for (FResourceFile *archive : { rf.get(), disk.get() })
		{
			ASSERT_NE(archive, nullptr) << c.file;
			EXPECT_EQ(archive->LumpCount(), c.lumps.size()) << c.file;
			// Read in reverse order too, so that folders are decoded again after another one.
			for (int pass = 0; pass < 2; pass++)
			{
				for (size_t k = 0; k < c.lumps.size(); k++)
				{
					auto &want = c.lumps[pass == 0 ? k : c.lumps.size() - 1 - k];
					FResourceLump *lump = FindByPath(archive, want.first);
					ASSERT_NE(lump, nullptr) << c.file << ": " << want.first;
					EXPECT_EQ(LumpData(lump), want.second) << c.file << ": " << want.first;
					EXPECT_EQ(lump->Flags, LUMPF_ZIPFILE) << c.file << ": " << want.first;
					EXPECT_EQ(lump->GetReader(), nullptr) << c.file << ": " << want.first;
					EXPECT_EQ(lump->GetFileOffset(), -1) << c.file << ": " << want.first;
				}
			}
		}
	}
}

TEST(SevenZipFile, NamesArePathsInUTF8WithForwardSlashes)
{
	std::unique_ptr<FResourceFile> rf;
	std::string printed = Open7zMessages(Fixture("names.7z"), "names.7z", rf);
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(printed, ", 3 lumps\n");

	FResourceLump *map = FindByPath(rf.get(), "maps/map01.wad");
	ASSERT_NE(map, nullptr);
	EXPECT_EQ(LumpData(map), "map data\n");
	// U+012F keeps both of its bytes; cut to its low byte it would have been a '/'.
	FResourceLump *ogonek = FindByPath(rf.get(), "a\xC4\xAF" "b.txt");
	ASSERT_NE(ogonek, nullptr);
	EXPECT_EQ(ogonek->Namespace, ns_global);
	EXPECT_EQ(LumpData(ogonek), "i with ogonek\n");
	FResourceLump *cjk = FindByPath(rf.get(), "\xE6\x97\xA5\xE6\x9C\xAC.txt");
	ASSERT_NE(cjk, nullptr);
	EXPECT_EQ(LumpData(cjk), "cjk\n");

	rf = Open7z(Fixture("lzma2.7z"));
	ASSERT_NE(rf, nullptr);
	FResourceLump *sprite = FindByPath(rf.get(), "sprites/trooa1.png");
	ASSERT_NE(sprite, nullptr);
	EXPECT_STREQ(sprite->Name, "TROOA1");
	EXPECT_EQ(sprite->Namespace, ns_sprites);
}

// Each row: an archive that must not open, and what is printed.
struct RefusedCase
{
	const char *file;
	const char *message;
};

TEST(SevenZipFile, ArchivesThatCannotBeReadAreRefusedWithAMessage)
{
	const RefusedCase cases[] = {
		// The first file is decoded at open, so an unknown method shows at once.
		{ "ppmd.7z", "\nppmd.7z: unsupported 7z/LZMA file!\n" },
		// The header itself is encrypted.
		{ "encrypted.7z", "\n\034Gencrypted.7z: Decoder does not support this archive\n" },
	};
	for (const RefusedCase &c : cases)
	{
		std::unique_ptr<FResourceFile> rf;
		std::string printed = Open7zMessages(Fixture(c.file), c.file, rf);
		EXPECT_EQ(rf, nullptr) << c.file;
		EXPECT_EQ(printed, c.message) << c.file;
	}
}

TEST(SevenZipFile, AnArchiveOfFoldersOnlyHasNoLumps)
{
	std::unique_ptr<FResourceFile> rf;
	std::string printed = Open7zMessages(Fixture("onlydirs.7z"), "onlydirs.7z", rf);
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(printed, ", 0 lumps\n");
	EXPECT_EQ(rf->LumpCount(), 0u);
}

TEST(SevenZipFile, ABrokenArchiveFallsThroughToASingleLump)
{
	std::string image = Fixture("copy.7z");
	image[40] ^= 1;		// inside the packed data, which copy.7z checks by CRC
	std::unique_ptr<FResourceFile> rf(OpenImage(image, "broken.7z"));
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 1u);
	EXPECT_EQ(rf->GetLump(0)->LumpSize, int(image.size()));
}

//==========================================================================
//
// Archives written here
//
//==========================================================================

std::string Num(uint64_t v)
{
	// The 7z number: 0xFF and 8 bytes is always valid and keeps the writer simple for big
	// values; small ones use one byte.
	if (v < 0x80) return std::string(1, char(v));
	std::string s(1, char(0xFF));
	for (int i = 0; i < 8; i++) s += char(v >> (8 * i));
	return s;
}

std::string LE32(uint32_t v)
{
	std::string s;
	for (int i = 0; i < 4; i++) s += char(v >> (8 * i));
	return s;
}

std::string LE64(uint64_t v)
{
	return LE32(uint32_t(v)) + LE32(uint32_t(v >> 32));
}

uint32_t Crc(const std::string &s)
{
	return uint32_t(crc32(0, (const Bytef *)s.data(), uInt(s.size())));
}

std::string UTF16(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s) { out += char(c & 0xFF); out += char(c >> 8); }
	return out + std::string(2, '\0');
}

// The parts of a hand-made archive: the packed data (stored with the copy method) and the
// pieces of its header, each replaceable by a test.
struct SevenZipParts
{
	std::string packed;
	std::string packInfo, unpackInfo, subStreams, filesInfo;
	// Added to the next-header offset of the start header.
	int64_t headerOffsetDelta = 0;

	std::string Header() const
	{
		return std::string("\x01\x04", 2) + packInfo + unpackInfo + subStreams + std::string(1, '\0') + filesInfo + std::string(1, '\0');
	}
	std::string Build() const
	{
		std::string header = Header();
		std::string start = LE64(uint64_t(int64_t(packed.size()) + headerOffsetDelta)) + LE64(header.size()) + LE32(Crc(header));
		return std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + LE32(Crc(start)) + start + packed + header;
	}
};

// Files stored with the copy method, each in a folder of its own, with their CRCs.
SevenZipParts CopyArchive(const std::vector<std::pair<std::u16string, std::string>> &files)
{
	SevenZipParts p;
	std::string sizes, folders, unpackSizes, crcs, names;
	for (auto &f : files)
	{
		p.packed += f.second;
		sizes += Num(f.second.size());
		folders += std::string("\x01\x01\x00", 3);		// one coder: id size 1, simple, no properties; copy
		unpackSizes += Num(f.second.size());
		crcs += LE32(Crc(f.second));
		names += UTF16(f.first);
	}
	p.packInfo = "\x06" + Num(0) + Num(files.size()) + "\x09" + sizes + std::string(1, '\0');
	p.unpackInfo = "\x07\x0B" + Num(files.size()) + std::string(1, '\0') + folders + "\x0C" + unpackSizes + "\x0A\x01" + crcs + std::string(1, '\0');
	std::string nameProp = std::string(1, '\0') + names;
	p.filesInfo = "\x05" + Num(files.size()) + "\x11" + Num(nameProp.size()) + nameProp + std::string(1, '\0');
	return p;
}

// count empty folders without names, one bit of the header each.
SevenZipParts EmptyFolders(uint32_t count)
{
	SevenZipParts p;
	std::string bits((count + 7) / 8, '\xFF');
	p.filesInfo = "\x05" + Num(count) + "\x0E" + Num(bits.size()) + bits + std::string(1, '\0');
	return p;
}

TEST(SevenZipFile, TheFileCountIsCapped)
{
	// Each row: a count of files, and what opening prints.
	struct Case { uint32_t count; const char *printed; };
	const Case cases[] = {
		{ 1u << 18, ", 0 lumps\n" },
		{ (1u << 18) + 1, "\n\034Gdirs.7z: Decoder does not support this archive\n" },
	};
	for (const Case &c : cases)
	{
		std::unique_ptr<FResourceFile> rf;
		EXPECT_EQ(Open7zMessages(EmptyFolders(c.count).Build(), "dirs.7z", rf), c.printed) << c.count;
		EXPECT_EQ(rf != nullptr, c.count <= (1u << 18)) << c.count;
	}
}

TEST(SevenZipFile, TheHandWrittenArchiveOpens)
{
	SevenZipParts p = CopyArchive({ { u"A.txt", "first" }, { u"dir\\B.txt", "second" } });
	std::unique_ptr<FResourceFile> rf = Open7z(p.Build());
	ASSERT_NE(rf, nullptr);
	ASSERT_EQ(rf->LumpCount(), 2u);
	EXPECT_EQ(LumpData(FindByPath(rf.get(), "a.txt")), "first");
	EXPECT_EQ(LumpData(FindByPath(rf.get(), "dir/b.txt")), "second");
}

TEST(SevenZipFile, NamesWithSurrogatesBecomeUTF8)
{
	// A pair (U+1F600), then a lone high surrogate, which becomes U+FFFD.
	SevenZipParts p = CopyArchive({ { u"\U0001F600.txt", "pair" }, { u"x\xD800y.txt", "lone" } });
	std::unique_ptr<FResourceFile> rf = Open7z(p.Build());
	ASSERT_NE(rf, nullptr);
	EXPECT_EQ(LumpData(FindByPath(rf.get(), "\xF0\x9F\x98\x80.txt")), "pair");
	EXPECT_EQ(LumpData(FindByPath(rf.get(), "x\xEF\xBF\xBDy.txt")), "lone");
}

TEST(SevenZipFile, AFileThatFailsItsCRCRaisesAnErrorWhenRead)
{
	SevenZipParts p = CopyArchive({ { u"a.txt", "first" }, { u"b.txt", "second" } });
	p.packed[6] ^= 1;	// inside b.txt
	std::unique_ptr<FResourceFile> rf = Open7z(p.Build(), true, "crc.7z");
	ASSERT_NE(rf, nullptr);
	FResourceLump *lump = FindByPath(rf.get(), "b.txt");
	try
	{
		lump->CacheLump();
		FAIL() << "no error raised";
	}
	catch (const CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "crc.7z: 'b.txt' cannot be extracted: CRC error");
	}
	EXPECT_EQ(lump->Cache, nullptr);
	EXPECT_EQ(LumpData(FindByPath(rf.get(), "a.txt")), "first");
}

// Each row: a change to the hand-made archive, and the message it must fail to open with.
struct HeaderDamageCase
{
	const char *what;
	void (*damage)(SevenZipParts &p);
	const char *message;
};

TEST(SevenZipFile, DamagedHeadersFailToOpen)
{
	// Failures other than these three are given by their codes: 6 for data that runs out, 16 for
	// a damaged header.
	const char *cut = "\n\034Gbad.7z: error #6\n";
	const char *damaged = "\n\034Gbad.7z: error #16\n";
	const char *unsupported = "\n\034Gbad.7z: Decoder does not support this archive\n";
	const HeaderDamageCase cases[] = {
		{ "header past the end of the file", [](SevenZipParts &p) { p.headerOffsetDelta = 1000; }, cut },
		{ "packed data past the end of the file", [](SevenZipParts &p) {
			p.packInfo = "\x06" + Num(5000) + Num(2) + "\x09" + Num(5) + Num(6) + std::string(1, '\0'); }, cut },
		{ "packed size past the end of the file", [](SevenZipParts &p) {
			p.packInfo = "\x06" + Num(0) + Num(2) + "\x09" + Num(5) + Num(uint64_t(1) << 40) + std::string(1, '\0'); }, cut },
		{ "pack stream count beyond the header", [](SevenZipParts &p) {
			p.packInfo = "\x06" + Num(0) + Num(uint64_t(1) << 40) + std::string(1, '\0'); }, damaged },
		{ "file count beyond the header", [](SevenZipParts &p) {
			p.filesInfo = "\x05" + Num(uint64_t(1) << 40) + std::string(1, '\0'); }, damaged },
		{ "folder count beyond the header", [](SevenZipParts &p) {
			p.unpackInfo = "\x07\x0B" + Num(uint64_t(1) << 40) + std::string(1, '\0'); }, damaged },
		{ "file count beyond its streams and empty-stream bits", [](SevenZipParts &p) {
			p.filesInfo = "\x05" + Num(1000) + "\x0E" + Num(125) + std::string(125, '\0') + std::string(1, '\0'); }, damaged },
		{ "names past their property", [](SevenZipParts &p) {
			p.filesInfo = "\x05" + Num(2) + "\x11" + Num(5) + std::string(1, '\0') + UTF16(u"a.txt").substr(0, 4) + std::string(1, '\0'); }, damaged },
		{ "more files with data than streams", [](SevenZipParts &p) {
			std::string names = std::string(1, '\0') + UTF16(u"a") + UTF16(u"b") + UTF16(u"c");
			p.filesInfo = "\x05" + Num(3) + "\x11" + Num(names.size()) + names + std::string(1, '\0'); }, damaged },
		{ "substream count beyond the header", [](SevenZipParts &p) {
			p.subStreams = "\x08\x0D" + Num(uint64_t(1) << 40) + Num(1) + std::string(1, '\0'); }, damaged },
		{ "substream sizes above the folder's", [](SevenZipParts &p) {
			p.subStreams = "\x08\x0D" + Num(2) + Num(0) + "\x09" + Num(100) + std::string(1, '\0'); }, damaged },
		{ "bind pair to a stream that does not exist", [](SevenZipParts &p) {
			// Two copy coders, the bind pair naming in-stream 7.
			std::string folder = std::string("\x02\x01\x00\x01\x00", 5) + Num(7) + Num(0);
			p.unpackInfo = "\x07\x0B" + Num(2) + std::string(1, '\0') + folder + std::string("\x01\x01\x00", 3) +
				"\x0C" + Num(5) + Num(5) + Num(6) + std::string(1, '\0'); }, damaged },
		{ "truncated header", [](SevenZipParts &p) { p.filesInfo = "\x05"; }, damaged },
		{ "folder larger than a lump can be", [](SevenZipParts &p) {
			p.unpackInfo = "\x07\x0B" + Num(2) + std::string("\x00\x01\x01\x00\x01\x01\x00", 7) + "\x0C" + Num(uint64_t(1) << 33) + Num(6) + std::string(1, '\0'); }, unsupported },
		{ "alternative methods", [](SevenZipParts &p) {
			p.unpackInfo = "\x07\x0B" + Num(2) + std::string("\x00\x81\x00\x01\x01\x00", 6) + "\x0C" + Num(5) + Num(6) + std::string(1, '\0'); }, unsupported },
	};
	for (const HeaderDamageCase &c : cases)
	{
		SevenZipParts p = CopyArchive({ { u"a.txt", "first" }, { u"b.txt", "second" } });
		c.damage(p);
		std::unique_ptr<FResourceFile> rf;
		std::string printed = Open7zMessages(p.Build(), "bad.7z", rf);
		EXPECT_EQ(rf, nullptr) << c.what;
		EXPECT_EQ(printed, c.message) << c.what;
	}
}

TEST(SevenZipFile, ChecksumErrorsOfTheHeadersAreReported)
{
	std::string image = CopyArchive({ { u"a.txt", "first" } }).Build();
	std::string badStart = image;
	badStart[8] ^= 1;
	std::string badHeader = image;
	badHeader[badHeader.size() - 3] ^= 1;
	for (const std::string &im : { badStart, badHeader })
	{
		std::unique_ptr<FResourceFile> rf;
		EXPECT_EQ(Open7zMessages(im, "crc.7z", rf), "\n\034Gcrc.7z: CRC error\n");
		EXPECT_EQ(rf, nullptr);
	}
}

// Cuts every committed archive at every length and changes every byte of two of them: each form
// opens or fails cleanly, and every lump reads or raises a recoverable error. Nothing may read
// outside the file (checked under the sanitizers).
TEST(SevenZipFile, CutAndChangedArchivesNeverReadOutside)
{
	auto tryAll = [](const std::string &im)
	{
		std::unique_ptr<FResourceFile> rf = Open7z(im);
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
	for (const char *name : { "lzma2.7z", "bcj_lzma.7z", "copy.7z", "deflate.7z", "bzip2.7z", "nonsolid.7z", "names.7z", "delta.7z" })
	{
		std::string image = Fixture(name);
		for (size_t len = 0; len < image.size(); len++)
		{
			tryAll(image.substr(0, len));
		}
	}
	std::string hand = CopyArchive({ { u"a.txt", "first" }, { u"b.txt", "second" } }).Build();
	for (const std::string &image : { Fixture("copy.7z"), hand })
	{
		for (size_t pos = 0; pos < image.size(); pos++)
		{
			std::string changed = image;
			changed[pos] ^= 0x21;
			tryAll(changed);
		}
	}
}


// data as a raw LZMA stream with an end mark, and the coder's five property bytes, whose
// dictionary size is then replaced by the one the archive is to state.
std::string LzmaEncode(const std::string &data, uint32_t dict, uint32_t stateddict, std::string &props)
{
	lzma_options_lzma opt;
	lzma_lzma_preset(&opt, 0);
	opt.dict_size = dict;
	lzma_filter filters[2] = { { LZMA_FILTER_LZMA1, &opt }, { LZMA_VLI_UNKNOWN, nullptr } };
	uint8_t propbytes[5];
	EXPECT_EQ(lzma_properties_encode(&filters[0], propbytes), LZMA_OK);
	props.assign((const char *)propbytes, 5);
	for (int i = 0; i < 4; i++) props[1 + i] = char(stateddict >> (8 * i));

	lzma_stream strm = LZMA_STREAM_INIT;
	EXPECT_EQ(lzma_raw_encoder(&strm, filters), LZMA_OK);
	std::string out(data.size() + data.size() / 2 + 4096, '\0');
	strm.next_in = (const uint8_t *)data.data();
	strm.avail_in = data.size();
	strm.next_out = (uint8_t *)&out[0];
	strm.avail_out = out.size();
	EXPECT_EQ(lzma_code(&strm, LZMA_FINISH), LZMA_STREAM_END);
	out.resize(out.size() - strm.avail_out);
	lzma_end(&strm);
	return out;
}

// Whether liblzma decodes the raw stream whole with the given dictionary.
bool LzmaDecodes(const std::string &packed, const std::string &props, size_t size, uint32_t dict)
{
	lzma_filter filters[2] = { { LZMA_FILTER_LZMA1, nullptr }, { LZMA_VLI_UNKNOWN, nullptr } };
	if (lzma_properties_decode(&filters[0], nullptr, (const uint8_t *)props.data(), props.size()) != LZMA_OK) return false;
	((lzma_options_lzma *)filters[0].options)->dict_size = dict;
	lzma_stream strm = LZMA_STREAM_INIT;
	lzma_ret ret = lzma_raw_decoder(&strm, filters);
	std::string out(size, '\0');
	if (ret == LZMA_OK)
	{
		strm.next_in = (const uint8_t *)packed.data();
		strm.avail_in = packed.size();
		strm.next_out = (uint8_t *)&out[0];
		strm.avail_out = out.size();
		ret = lzma_code(&strm, LZMA_FINISH);
	}
	lzma_end(&strm);
	free(filters[0].options);
	return ret == LZMA_STREAM_END && strm.avail_out == 0;
}

// One file in each folder: its name, the folder's coder record, its packed data, and the size
// and CRC the header states for it.
struct FolderFile { std::u16string name; std::string coder, packed; uint64_t size; uint32_t crc; };

std::string FolderArchive(const std::vector<FolderFile> &files)
{
	SevenZipParts p;
	std::string sizes, folders, unpackSizes, crcs, names;
	for (const FolderFile &f : files)
	{
		p.packed += f.packed;
		sizes += Num(f.packed.size());
		folders += "\x01" + f.coder;
		unpackSizes += Num(f.size);
		crcs += LE32(f.crc);
		names += UTF16(f.name);
	}
	p.packInfo = "\x06" + Num(0) + Num(files.size()) + "\x09" + sizes + std::string(1, '\0');
	p.unpackInfo = "\x07\x0B" + Num(files.size()) + std::string(1, '\0') + folders + "\x0C" + unpackSizes + "\x0A\x01" + crcs + std::string(1, '\0');
	std::string nameProp = std::string(1, '\0') + names;
	p.filesInfo = "\x05" + Num(files.size()) + "\x11" + Num(nameProp.size()) + nameProp + std::string(1, '\0');
	return p.Build();
}

std::string LzmaCoder(const std::string &props)
{
	return std::string("\x23\x03\x01\x01", 4) + Num(props.size()) + props;
}

TEST(SevenZipFile, TheDictionaryGrowsOnlyWithTheDecodedData)
{
	// A folder that states 2 GB of output and a 2 GB dictionary, but ends after 1000 bytes, is
	// damaged; it must not take its dictionary's memory to find that out.
	std::string props, small(1000, 'x');
	std::string cut = LzmaEncode(small, 1 << 16, 0x7fffffff, props);
	std::string image = FolderArchive({
		{ u"a.txt", std::string("\x01\x00", 2), "first", 5, Crc("first") },
		{ u"b.bin", LzmaCoder(props), cut, 0x7fffffff, 0 } });
	std::unique_ptr<FResourceFile> rf = Open7z(image, true, "claims.7z");
	ASSERT_NE(rf, nullptr);
	std::string message;
	WithAddressSpaceLimit(size_t(256) << 20, [&]()
	{
		try
		{
			LumpData(FindByPath(rf.get(), "b.bin"));
		}
		catch (const CRecoverableError &err)
		{
			message = err.GetMessage();
		}
	});
	EXPECT_EQ(message, "claims.7z: 'b.bin' cannot be extracted: Archive is damaged or cut short");
	EXPECT_EQ(LumpData(FindByPath(rf.get(), "a.txt")), "first");

	// A stream that really refers back further than the first dictionary (4 MB) reaches still
	// decodes: 5 MB of counters, then their first megabyte again.
	std::string data(6 << 20, '\0');
	for (size_t i = 0; i < data.size(); i++)
	{
		data[i] = char(((i % (5 << 20)) / 4) >> (8 * (i % 4)));
	}
	std::string far = LzmaEncode(data, 8 << 20, 8 << 20, props);
	EXPECT_FALSE(LzmaDecodes(far, props, data.size(), 4 << 20)) << "the repeat was not packed as far matches";
	EXPECT_TRUE(LzmaDecodes(far, props, data.size(), 8 << 20));
	rf = Open7z(FolderArchive({ { u"far.bin", LzmaCoder(props), far, data.size(), Crc(data) } }), true, "far.7z");
	ASSERT_NE(rf, nullptr);
	EXPECT_TRUE(LumpData(FindByPath(rf.get(), "far.bin")) == data);
}

}

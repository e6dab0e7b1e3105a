#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <zlib.h>
#include <bzlib.h>

#include "files.h"
#include "engineerrors.h"
#include "support/tempfile.h"

namespace
{

// The 8000 bytes every fixture in tests/data/files holds (see the README there).
std::string Plain()
{
	std::string out;
	uint32_t x = 1;
	for (int i = 0; i < 8000; ++i)
	{
		x = x * 1103515245u + 12345u;
		out += char(0x20 + ((x >> 16) & 0x3f));
	}
	return out;
}

std::string Fixture(const char *name)
{
	std::string data = testsupport::ReadWholeFile(std::string(TARVEL_TEST_DATA "/files/") + name);
	EXPECT_FALSE(data.empty()) << "missing fixture " << name;
	return data;
}

enum Kind { Zlib, Deflate, BZip2, LZMA };

// A decompressing reader of the kind over the source.
std::unique_ptr<FileReaderBase> MakeReader(Kind kind, FileReader &src, size_t size = 8000)
{
	switch (kind)
	{
	case Zlib: return std::unique_ptr<FileReaderBase>(new FileReaderZ(src, false));
	case Deflate: return std::unique_ptr<FileReaderBase>(new FileReaderZ(src, true));
	case BZip2: return std::unique_ptr<FileReaderBase>(new FileReaderBZ2(src));
	default: return std::unique_ptr<FileReaderBase>(new FileReaderLZMA(src, size, true));
	}
}

// The message of the CRecoverableError the call raises; "(none)" when it raises nothing.
std::string ErrorOf(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (CRecoverableError &err)
	{
		return err.GetMessage() != nullptr ? err.GetMessage() : "";
	}
	return "(none)";
}

struct Format
{
	const char *name;
	const char *fixture;
	Kind kind;
	const char *corrupt;	// message for damaged data
	const char *ranout;		// message for a request beyond the end
};

const Format formats[] = {
	{ "zlib", "plain.zlib", Zlib, "Corrupt zlib stream", "Ran out of data in zlib stream" },
	{ "deflate", "plain.deflate", Deflate, "Corrupt zlib stream", "Ran out of data in zlib stream" },
	{ "bzip2", "plain.bz2", BZip2, "Corrupt bzip2 stream", "Ran out of data in bzip2 stream" },
	{ "lzma", "plain.lzma", LZMA, "Corrupt LZMA stream", "Ran out of data in LZMA stream" },
};

}

TEST(DecompressingReaders, ReadWholeStreamInOneCall)
{
	const std::string plain = Plain();
	for (const Format &f : formats)
	{
		std::string packed = Fixture(f.fixture);
		MemoryReader src(packed.data(), long(packed.size()));
		auto reader = MakeReader(f.kind, src);
		std::string out(plain.size(), '\0');
		EXPECT_EQ(reader->Read(&out[0], long(out.size())), long(plain.size())) << f.name;
		EXPECT_EQ(out, plain) << f.name;
	}
}

TEST(DecompressingReaders, ReadInPiecesAcrossInputBlocks)
{
	// The fixtures are larger than one 4096-byte input block, so these reads span refills.
	const std::string plain = Plain();
	const long pieces[] = { 1, 7, 0, 4096, 13, 2000 };
	for (const Format &f : formats)
	{
		std::string packed = Fixture(f.fixture);
		ASSERT_GT(packed.size(), 4096u) << f.name;
		MemoryReader src(packed.data(), long(packed.size()));
		auto reader = MakeReader(f.kind, src);
		std::string out;
		for (long n : pieces)
		{
			std::string piece(n, '\0');
			EXPECT_EQ(reader->Read(&piece[0], n), n) << f.name;
			out += piece;
		}
		std::string rest(plain.size() - out.size(), '\0');
		reader->Read(&rest[0], long(rest.size()));
		out += rest;
		EXPECT_EQ(out, plain) << f.name;
	}
}

TEST(DecompressingReaders, ReadPastTheEndRunsOutOfData)
{
	for (const Format &f : formats)
	{
		std::string packed = Fixture(f.fixture);
		{
			MemoryReader src(packed.data(), long(packed.size()));
			auto reader = MakeReader(f.kind, src);
			std::string out(8001, '\0');
			EXPECT_EQ(ErrorOf([&] { reader->Read(&out[0], 8001); }), f.ranout) << f.name;
		}
		{
			// Exactly the size first, then one byte more.
			MemoryReader src(packed.data(), long(packed.size()));
			auto reader = MakeReader(f.kind, src);
			std::string out(8000, '\0');
			EXPECT_EQ(ErrorOf([&] { reader->Read(&out[0], 8000); }), "(none)") << f.name;
			EXPECT_EQ(ErrorOf([&] { reader->Read(&out[0], 1); }), f.ranout) << f.name;
		}
	}
}

TEST(DecompressingReaders, TruncatedStreamIsCorrupt)
{
	for (const Format &f : formats)
	{
		std::string packed = Fixture(f.fixture);
		for (size_t cut : { size_t(20), packed.size() / 2, packed.size() - 40 })
		{
			std::string part = packed.substr(0, cut);
			MemoryReader src(part.data(), long(part.size()));
			auto reader = MakeReader(f.kind, src);
			std::string out(8000, '\0');
			EXPECT_EQ(ErrorOf([&] { reader->Read(&out[0], 8000); }), f.corrupt)
				<< f.name << " cut at " << cut;
		}
	}
}

TEST(DecompressingReaders, DamagedStreamFailsOrDeliversButNeverOverruns)
{
	// Flipped bytes may or may not be noticed by the format; either way the reader delivers the
	// full count or raises its error, and never reads or writes out of bounds (the sanitizer
	// build checks the latter).
	for (const Format &f : formats)
	{
		std::string packed = Fixture(f.fixture);
		for (size_t at = 9; at < packed.size(); at += 97)
		{
			std::string bad = packed;
			bad[at] ^= 0x5a;
			MemoryReader src(bad.data(), long(bad.size()));
			std::string err = ErrorOf([&] {
				auto reader = MakeReader(f.kind, src);
				std::string out(8000, '\0');
				reader->Read(&out[0], 8000);
			});
			EXPECT_TRUE(err == "(none)" || err == f.corrupt || err == f.ranout)
				<< f.name << " damaged at " << at << ": " << err;
		}
	}
}

TEST(DecompressingReaders, DamagedHeadersAreCorrupt)
{
	struct Case { const char *name; const char *fixture; Kind kind; size_t at; char value; const char *message; };
	const Case cases[] = {
		{ "zlib header check", "plain.zlib", Zlib, 1, 0x00, "Corrupt zlib stream" },
		{ "bzip2 magic", "plain.bz2", BZip2, 2, 'x', "Corrupt bzip2 stream" },
		{ "bzip2 block size", "plain.bz2", BZip2, 3, '0', "Corrupt bzip2 stream" },
		{ "lzma first range byte", "plain.lzma", LZMA, 9, 0x7f, "Corrupt LZMA stream" },
	};
	for (const Case &c : cases)
	{
		std::string bad = Fixture(c.fixture);
		bad[c.at] = c.value;
		MemoryReader src(bad.data(), long(bad.size()));
		std::string err = ErrorOf([&] {
			auto reader = MakeReader(c.kind, src);
			std::string out(8000, '\0');
			reader->Read(&out[0], 8000);
		});
		EXPECT_EQ(err, c.message) << c.name;
	}
}

TEST(DecompressingReaders, EmptySourceIsCorrupt)
{
	for (const Format &f : formats)
	{
		if (f.kind == LZMA) continue;	// its header is missing: see LzmaHeaderErrors
		MemoryReader src("", 0);
		auto reader = MakeReader(f.kind, src);
		char c;
		EXPECT_EQ(ErrorOf([&] { reader->Read(&c, 1); }), f.corrupt) << f.name;
	}
}

TEST(DecompressingReaders, ZeroLengthReadDeliversNothing)
{
	for (const Format &f : formats)
	{
		std::string packed = Fixture(f.fixture);
		MemoryReader src(packed.data(), long(packed.size()));
		auto reader = MakeReader(f.kind, src);
		char c = 'q';
		EXPECT_EQ(reader->Read(&c, 0), 0) << f.name;
		EXPECT_EQ(reader->Read(&c, -5), 0) << f.name;
		EXPECT_EQ(c, 'q') << f.name;
	}
}

TEST(DecompressingReaders, ReadsFromAFileRange)
{
	// A compressed entry in the middle of a file, read through a range reader.
	std::string packed = Fixture("plain.zlib");
	testsupport::TempFile file("HEADER" + packed + "TRAILER");
	FileReader whole(file.c_str());
	whole.Seek(6, SEEK_SET);
	FileReader range(whole, long(packed.size()));
	FileReaderZ reader(range);
	std::string out(8000, '\0');
	reader.Read(&out[0], 8000);
	EXPECT_EQ(out, Plain());
}

TEST(FileReaderLZMA, HeaderErrors)
{
	std::string good = Fixture("plain.lzma");
	struct Case { const char *name; std::string data; const char *message; };
	std::string props6 = good;
	props6[2] = 6;
	std::string badprops = good;
	badprops[4] = char(225);	// lc/lp/pb byte out of range
	const Case cases[] = {
		{ "empty", "", "FileReaderLZMA: File too shart\n" },
		{ "eight bytes", good.substr(0, 8), "FileReaderLZMA: File too shart\n" },
		{ "props size 6", props6, "FileReaderLZMA: LZMA props size is 6 (expected 5)\n" },
		{ "bad properties", badprops, "FileReaderLZMA: LzmaDec_Allocate failed: 4\n" },
	};
	for (const Case &c : cases)
	{
		MemoryReader src(c.data.data(), long(c.data.size()));
		EXPECT_EQ(ErrorOf([&] { FileReaderLZMA reader(src, 8000, true); }), c.message) << c.name;
	}
}

TEST(FileReaderLZMA, HugeDictionaryClaimIsNotAllocated)
{
	// A 4 GB dictionary claim over an 8000-byte entry: the decoder needs no more than the
	// entry's size, and the data still decodes.
	std::string packed = Fixture("plain.lzma");
	for (int i = 5; i < 9; ++i) packed[i] = char(0xff);
	MemoryReader src(packed.data(), long(packed.size()));
	FileReaderLZMA reader(src, 8000, true);
	std::string out(8000, '\0');
	reader.Read(&out[0], 8000);
	EXPECT_EQ(out, Plain());
}

TEST(FileReaderZ, MadeInCodeRoundTrip)
{
	// Highly compressible data: a few bytes of input expand to many output blocks.
	std::string plain(200000, 'z');
	uLongf len = compressBound(uLong(plain.size()));
	std::string packed(len, '\0');
	ASSERT_EQ(compress((Bytef *)&packed[0], &len, (const Bytef *)plain.data(), uLong(plain.size())), Z_OK);
	packed.resize(len);
	MemoryReader src(packed.data(), long(packed.size()));
	FileReaderZ reader(src);
	std::string out(plain.size(), '\0');
	EXPECT_EQ(reader.Read(&out[0], long(out.size())), long(out.size()));
	EXPECT_EQ(out, plain);
}

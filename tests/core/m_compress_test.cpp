/*
 * Exercises compressed files on disk and in memory, and single PNG chunks in a stream that the
 * caller owns. Expected bytes are built by hand from a signature, two big-endian sizes and a
 * payload, then compared with what was written, or damaged and fed back in. A memory file follows
 * a fixed order: Open, Write, Close, which compresses, and then Serialize or Reopen before Read.
 * Failures are compared as text through ErrorOf and console messages through Printed, which
 * changes the shared developer flag for the length of a call.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "m_compress.h"
#include "engineerrors.h"
#include "version.h"
#include "support/tempfile.h"

using testsupport::TempDir;
using testsupport::TempFile;

namespace
{

// The message of the CRecoverableError the call raises; "(none)" when it raises nothing.
std::string ErrorOf(const std::function<void()> &f)
{
	// Other exception types pass through to the test framework. A null message becomes "", which
	// stays distinct from "(none)".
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

// Takes numbers, so that zero bytes can be part of the result; a plain string literal would end at
// the first one.
std::string Bytes(std::initializer_list<int> list)
{
	std::string out;
	for (int b : list) out += char(b);
	return out;
}

// Highest byte first, as in the file header: 100000 is 0x000186A0 and becomes 00 01 86 A0.
std::string BE32(uint32_t v)
{
	return Bytes({ int(v >> 24), int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff) });
}

// Writes the data to a new compressed file on disk and returns the file's bytes.
std::string WriteCompressed(const std::string &data, bool dontcompress = false)
{
	TempFile file;
	{
		// The inner block ends before Contents reads the file, because the data is complete on
		// disk only once the destructor has closed cfile.
		FCompressedFile cfile(file.c_str(), FFile::EWriting, dontcompress);
		EXPECT_TRUE(cfile.IsOpen());
		cfile.Write(data.data(), unsigned(data.size()));
	}
	return file.Contents();
}

// Standard output of the call, with developer messages on.
std::string Printed(const std::function<void()> &f)
{
	// f must not let an exception out, or the lines that end the capture and restore developer
	// would be skipped. Calls that are expected to fail go through ErrorOf.
	bool olddev = developer;
	developer = true;
	testing::internal::CaptureStdout();
	f();
	std::string out = testing::internal::GetCapturedStdout();
	developer = olddev;
	return out;
}

// A stand-in for the archive serializer: raw bytes and big-endian 32-bit numbers in a buffer.
// Reading past the end fails as the real archive does (its file refuses).
class TestArchive
{
public:
	explicit TestArchive(bool storing) : storing(storing) {}
	bool IsStoring() const { return storing; }
	bool IsLoading() const { return !storing; }
	void Write(const void *mem, unsigned int len) { bytes.append((const char *)mem, len); }
	void Read(void *mem, unsigned int len)
	{
		// The check comes before the copy, so a refused read touches neither mem nor pos. The sum
		// is made in size_t, where a 32-bit len close to its maximum cannot wrap on a 64-bit
		// build.
		if (pos + len > bytes.size()) I_Error("Attempt to read past end of cfile");
		memcpy(mem, bytes.data() + pos, len);
		pos += len;
	}
	// One operator serves both directions: it writes v when storing and overwrites v when loading.
	TestArchive &operator<<(uint32_t &v)
	{
		if (storing)
		{
			Write(BE32(v).data(), 4);
		}
		else
		{
			unsigned char b[4] = {};
			Read(b, 4);
			// The top byte is widened first, since shifting a promoted int by 24 would run into
			// the sign bit for values from 0x80 up. The lower three bytes fit in an int.
			v = (uint32_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
		}
		return *this;
	}

	std::string bytes;
	size_t pos = 0;

private:
	bool storing;
};

// Exposes the buffer's capacity.
class InspectMemFile : public FCompressedMemFile
{
public:
	unsigned int Capacity() const { return m_MaxBufferSize; }
};

// A plain bitwise CRC-32 (reflected, polynomial 0xEDB88320), independent of zlib.
uint32_t BitwiseCRC(const std::string &s)
{
	uint32_t crc = 0xFFFFFFFF;
	for (unsigned char c : s)
	{
		crc ^= c;
		// 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
		// is mixed in exactly when a 1 is shifted out.
		for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
	}
	return ~crc;
}

// Makes text that compresses well but still shows bytes out of place. Letters advance by 7, with
// one extra step every 13 bytes: index 12 gives g, and index 13 gives o where the plain step would
// give n.
std::string Pattern(size_t n)
{
	std::string s;
	for (size_t i = 0; i < n; ++i) s += char('a' + (i * 7 + i / 13) % 26);
	return s;
}

}

//==========================================================================
//
// FCompressedFile
//
//==========================================================================

TEST(FCompressedFile, SmallDataIsStoredWithExactHeader)
{
	std::string disk;
	std::string out = Printed([&] { disk = WriteCompressed("hello"); });
	// Five bytes do not get smaller, so they are stored as they are. A compressed size of 0 marks
	// that, followed by the real size. The header takes 4 + 4 + 4 bytes, which makes 17 in total.
	EXPECT_EQ(disk, "FLZL" + BE32(0) + BE32(5) + "hello");
	EXPECT_EQ(disk.size(), 17u);
	EXPECT_EQ(out, "cfile could not be compressed\n");
}

TEST(FCompressedFile, LargeDataIsCompressedAndReadsBack)
{
	std::string data(100000, '\0');
	std::string disk;
	std::string out = Printed([&] { disk = WriteCompressed(data); });
	ASSERT_GT(disk.size(), 12u);
	EXPECT_EQ(disk.substr(0, 4), "FLZL");
	// The casts to uint8_t matter where char is signed: a byte from 0x80 up would be sign-extended
	// and spoil the sum.
	uint32_t cpr = (uint8_t(disk[4]) << 24) | (uint8_t(disk[5]) << 16) | (uint8_t(disk[6]) << 8) | uint8_t(disk[7]);
	EXPECT_GT(cpr, 0u);
	EXPECT_LT(cpr, 1000u);
	EXPECT_EQ(disk.substr(8, 4), BE32(100000));
	EXPECT_EQ(disk.size(), 12 + cpr);
	EXPECT_EQ(out, "cfile shrank from 100000 to " + std::to_string(cpr) + " bytes\n");

	TempFile file(disk);
	FCompressedFile reader(file.c_str(), FFile::EReading);
	EXPECT_TRUE(reader.IsOpen());
	EXPECT_EQ(reader.Mode(), FFile::EReading);
	// Filled with a letter, because the data is all zeros and bytes that were never read would
	// otherwise look right.
	std::string back(100000, 'x');
	reader.Read(&back[0], 100000);
	EXPECT_EQ(back, data);
	EXPECT_EQ(ErrorOf([&] { char c; reader.Read(&c, 1); }), "Attempt to read past end of cfile");
}

TEST(FCompressedFile, NoCompressionStoresEverything)
{
	// A run of one letter would compress very well, so finding it unchanged on disk shows that the
	// setting prevented compression.
	std::string data(5000, 'a');
	// By the setting...
	nofilecompression = true;
	std::string disk = WriteCompressed(data);
	nofilecompression = false;
	EXPECT_EQ(disk, "FLZL" + BE32(0) + BE32(5000) + data);
	// ...and by the file's own flag.
	EXPECT_EQ(WriteCompressed(data, true), disk);
	// Stored files read back too.
	TempFile file(disk);
	FCompressedFile reader(file.c_str(), FFile::EReading);
	std::string back(5000, 'x');
	reader.Read(&back[0], 5000);
	EXPECT_EQ(back, data);
}

TEST(FCompressedFile, OtherKindsOfFileAreNotOpened)
{
	// A wrong or incomplete signature makes Open return false without raising an error. Damage
	// behind a correct signature raises one instead, as the next test shows.
	struct Case { const char *name; std::string contents; const char *printed; };
	const Case cases[] = {
		{ "older format", "FLZO" + BE32(0) + BE32(1) + "x", "Compressed files from older Mirsks are not supported.\n" },
		{ "something else", "PK\3\4 and so on", "" },
		{ "too short", "FL", "" },
		{ "empty", "", "" },
	};
	for (const Case &c : cases)
	{
		TempFile file(c.contents);
		// Starts as true, so the false checked below must come from Open.
		bool open = true;
		std::string out = Printed([&] {
			FCompressedFile reader;
			open = reader.Open(file.c_str(), FFile::EReading);
			EXPECT_FALSE(reader.IsOpen()) << c.name;
		});
		EXPECT_FALSE(open) << c.name;
		EXPECT_EQ(out, c.printed) << c.name;
	}
}

TEST(FCompressedFile, DamagedBlocksAreRefused)
{
	std::string good = WriteCompressed(std::string(3000, 'q'));
	uint32_t cpr = (uint8_t(good[4]) << 24) | (uint8_t(good[5]) << 16) | (uint8_t(good[6]) << 8) | uint8_t(good[7]);
	std::string payload = good.substr(12);
	std::string garbage = payload;
	garbage[0] = 0;	// no zlib header

	// A payload that really holds 3000 bytes ends normally when 3001 are claimed, so the error
	// text says OK although the size is wrong. With 2999 claimed, the output has no room for the
	// last byte and zlib reports a buffer error. In the expansion case, no deflate stream this
	// short could grow to nearly 4 GB.
	struct Case { const char *name; std::string contents; const char *message; };
	const Case cases[] = {
		{ "bad payload", "FLZL" + BE32(cpr) + BE32(3000) + garbage, "Could not decompress buffer: Data Error" },
		{ "larger size claimed", "FLZL" + BE32(cpr) + BE32(3001) + payload, "Could not decompress buffer: OK" },
		{ "smaller size claimed", "FLZL" + BE32(cpr) + BE32(2999) + payload, "Could not decompress buffer: Buffer Error" },
		{ "payload past the file", "FLZL" + BE32(cpr + 1) + BE32(3000) + payload, "Could not decompress buffer: Data Error" },
		{ "stored past the file", "FLZL" + BE32(0) + BE32(0xFFFFFFF0) + "abc", "Could not decompress buffer: Data Error" },
		{ "impossible expansion", "FLZL" + BE32(cpr) + BE32(0xFFFFFFF0) + payload, "Could not decompress buffer: Data Error" },
		{ "header cut short", "FLZL" + BE32(cpr), "Could not decompress buffer: Data Error" },
	};
	for (const Case &c : cases)
	{
		TempFile file(c.contents);
		// The constructor itself raises the error, so the reader has to be created inside the
		// call.
		EXPECT_EQ(ErrorOf([&] { FCompressedFile reader(file.c_str(), FFile::EReading); }), c.message) << c.name;
	}
}

TEST(FCompressedFile, ModeErrors)
{
	TempFile file;
	FCompressedFile writer(file.c_str(), FFile::EWriting);
	char c = 0;
	EXPECT_EQ(ErrorOf([&] { writer.Read(&c, 1); }), "Tried to read from writing cfile");
	// The refused read leaves the writer usable.
	writer.Write("abc", 3);
	writer.Close();

	FCompressedFile reader(file.c_str(), FFile::EReading);
	EXPECT_EQ(ErrorOf([&] { reader.Write("x", 1); }), "Tried to write to reading cfile");
	// One byte is left at position 2, so the read of two has to fail before it copies anything, as
	// c has room for just one. The position stays at 2, and the next read gets 'c'.
	EXPECT_EQ(ErrorOf([&] { reader.Seek(2, FFile::ESeekSet).Read(&c, 2); }), "Attempt to read past end of cfile");
	reader.Read(&c, 1);
	EXPECT_EQ(c, 'c');
}

TEST(FCompressedFile, NullNameDoesNotOpen)
{
	FCompressedFile file;
	EXPECT_FALSE(file.Open(nullptr, FFile::EReading));
	EXPECT_FALSE(file.IsOpen());
	EXPECT_EQ(file.Mode(), FFile::ENotOpen);
	EXPECT_TRUE(file.IsPersistent());
}

TEST(FCompressedFile, SeekIsClampedToTheData)
{
	// start is set first, and offset is then applied from origin. From the end the offset is
	// subtracted: 10 gives 100 - 10 = 90, -10 would give 110 and is cut to 100, and 200 would give
	// -100 and is cut to 0.
	struct Case { int start; int offset; FFile::ESeekPos origin; unsigned pos; };
	const Case cases[] = {
		{ 50, 10, FFile::ESeekEnd, 90 },
		{ 50, -5, FFile::ESeekSet, 0 },
		{ 50, 500, FFile::ESeekRelative, 100 },
		{ 50, -20, FFile::ESeekRelative, 30 },
		{ 50, -10, FFile::ESeekEnd, 100 },
		{ 50, 200, FFile::ESeekEnd, 0 },
		{ 50, 100, FFile::ESeekSet, 100 },
	};
	for (const Case &c : cases)
	{
		FCompressedMemFile file;
		file.Open();
		file.Write(std::string(100, 'x').data(), 100);
		file.Seek(c.start, FFile::ESeekSet);
		file.Seek(c.offset, c.origin);
		EXPECT_EQ(file.Tell(), c.pos) << c.offset << " from " << c.origin;
	}
}

//==========================================================================
//
// FCompressedMemFile
//
//==========================================================================

TEST(FCompressedMemFile, CapacityDoublesFromSixteenKilobytes)
{
	InspectMemFile file;
	EXPECT_TRUE(file.Open());
	EXPECT_EQ(file.Capacity(), 16384u);
	// Byte number 16384, written at i = 16383, fills the first buffer exactly and must not make it
	// grow. The one after it doubles the capacity.
	for (int i = 0; i < 16385; ++i)
	{
		char c = char(i);
		file.Write(&c, 1);
		if (i == 16383)
		{
			EXPECT_EQ(file.Capacity(), 16384u);
		}
	}
	EXPECT_EQ(file.Capacity(), 32768u);
	EXPECT_EQ(file.Tell(), 16385u);
}

TEST(FCompressedMemFile, SnapshotLifecycle)
{
	std::string data = Pattern(40000);
	FCompressedMemFile snap;
	snap.Open();
	snap.Write(data.data(), unsigned(data.size()));
	EXPECT_TRUE(snap.IsOpen());

	unsigned int cpr, unc;
	// Nothing is compressed before Close, so the compressed size is still 0 while the other
	// already counts the bytes written.
	snap.GetSizes(cpr, unc);
	EXPECT_EQ(cpr, 0u);
	EXPECT_EQ(unc, 40000u);

	// Storing before the file was closed is refused.
	TestArchive early(true);
	EXPECT_EQ(ErrorOf([&] { snap.Serialize(early); }), "FCompressedMemFile must be compressed before storing");

	// Closing replaces the working buffer with a compressed block. The file is then no longer
	// open, yet its mode stays EWriting.
	snap.Close();
	EXPECT_FALSE(snap.IsOpen());
	EXPECT_EQ(snap.Mode(), FFile::EWriting);
	snap.GetSizes(cpr, unc);
	EXPECT_GT(cpr, 0u);
	EXPECT_LT(cpr, 40000u);
	EXPECT_EQ(unc, 40000u);
	snap.Close();	// closing again keeps the block
	unsigned int cpr2, unc2;
	snap.GetSizes(cpr2, unc2);
	EXPECT_EQ(cpr2, cpr);
	EXPECT_EQ(unc2, unc);

	// Into a savegame and out into a fresh snapshot.
	TestArchive arc(true);
	snap.Serialize(arc);
	EXPECT_EQ(arc.bytes.substr(0, 4), "FLZL");
	EXPECT_EQ(arc.bytes.substr(4, 8), BE32(cpr) + BE32(40000));
	EXPECT_EQ(arc.bytes.size(), 12 + cpr);

	TestArchive loading(false);
	loading.bytes = arc.bytes;
	FCompressedMemFile copy;
	// Loading leaves the copy in the same state as a closed snapshot: a block is held, but no
	// working data until Reopen.
	copy.Serialize(loading);
	EXPECT_FALSE(copy.IsOpen());
	EXPECT_EQ(copy.Mode(), FFile::EWriting);
	copy.GetSizes(cpr2, unc2);
	EXPECT_EQ(cpr2, cpr);
	EXPECT_EQ(unc2, 40000u);

	// The source is read as well as the copy, because storing must not use up its block.
	for (FCompressedMemFile *f : { &snap, &copy })
	{
		ASSERT_TRUE(f->Reopen());
		EXPECT_EQ(f->Mode(), FFile::EReading);
		EXPECT_FALSE(f->Reopen());	// already has its working data
		std::string back(40000, '\0');
		f->Read(&back[0], 40000);
		EXPECT_EQ(back, data);
	}
}

TEST(FCompressedMemFile, ReopenNeedsABlock)
{
	// Reopen has nothing to unpack in a new file, nor in one that is open for writing and not yet
	// closed.
	FCompressedMemFile file;
	EXPECT_FALSE(file.Reopen());
	file.Open();
	EXPECT_FALSE(file.Reopen());
}

TEST(FCompressedMemFile, LoadingRefusesBadArchives)
{
	// With a compressed size of 0 the second size tells how many bytes follow, so the second row
	// asks for almost 4 GB where 3 bytes exist. In the third row the 8 bytes of sizes added to
	// 0xFFFFFFFC would wrap to 4 in 32 bits, so the sum has to be checked before memory is
	// reserved.
	struct Case { const char *name; std::string bytes; const char *message; };
	const Case cases[] = {
		{ "wrong signature", "FLZO" + BE32(0) + BE32(3) + "abc", "Expected to extract a compressed file" },
		{ "huge stored block, short archive", "FLZL" + BE32(0) + BE32(0xFFFFFFF0) + "abc", "Attempt to read past end of cfile" },
		{ "size overflows with header", "FLZL" + BE32(0xFFFFFFFC) + BE32(1) + "abc", "Expected to extract a compressed file" },
		{ "cut inside the sizes", "FLZL" + BE32(0), "Attempt to read past end of cfile" },
	};
	for (const Case &c : cases)
	{
		TestArchive arc(false);
		arc.bytes = c.bytes;
		FCompressedMemFile file;
		EXPECT_EQ(ErrorOf([&] { file.Serialize(arc); }), c.message) << c.name;
		// A failed load must not leave a block behind that could be reopened.
		EXPECT_FALSE(file.Reopen()) << c.name;
	}
}

TEST(FCompressedMemFile, DamagedBlockLeavesNoWorkingData)
{
	std::string data = Pattern(3000);
	FCompressedMemFile snap;
	snap.Open();
	snap.Write(data.data(), unsigned(data.size()));
	snap.Close();
	TestArchive arc(true);
	snap.Serialize(arc);
	// Offset 12 is the first payload byte. Its low four bits must be 8 for deflate, and the XOR
	// turns them into 13.
	arc.bytes[12] ^= 0x55;	// the zlib header

	TestArchive loading(false);
	loading.bytes = arc.bytes;
	FCompressedMemFile copy;
	// Loading takes the block without looking into the payload, so the damage first shows in
	// Reopen.
	copy.Serialize(loading);
	EXPECT_EQ(ErrorOf([&] { copy.Reopen(); }), "Could not decompress buffer: Data Error");
	EXPECT_FALSE(copy.IsOpen());
}

TEST(FCompressedMemFile, OpensACallersBlock)
{
	std::string data = Pattern(5000);
	FCompressedMemFile snap;
	snap.Open();
	snap.Write(data.data(), unsigned(data.size()));
	snap.Close();
	TestArchive arc(true);
	snap.Serialize(arc);

	// The signature is cut off, because this form of Open expects the two sizes first and the
	// payload right behind them.
	std::string block = arc.bytes.substr(4);	// header and payload
	const std::string before = block;
	FCompressedMemFile file;
	ASSERT_TRUE(file.Open(&block[0]));
	EXPECT_EQ(file.Mode(), FFile::EReading);
	std::string back(5000, '\0');
	file.Read(&back[0], 5000);
	EXPECT_EQ(back, data);
	EXPECT_EQ(block, before);	// the caller's block is untouched and still the caller's
}

TEST(FCompressedMemFile, ReadsFromDiskButNeverWritesThere)
{
	std::string data = Pattern(2000);
	TempFile file(WriteCompressed(data));
	FCompressedMemFile mem;
	EXPECT_EQ(ErrorOf([&] { mem.Open(file.c_str(), FFile::EWriting); }), "FCompressedMemFile cannot write to disk");
	// Without a name, writing goes to memory and is allowed. The next call then opens the same
	// object again for reading.
	EXPECT_TRUE(mem.Open(nullptr, FFile::EWriting));
	EXPECT_TRUE(mem.Open(file.c_str(), FFile::EReading));
	EXPECT_TRUE(mem.IsOpen());
	std::string back(2000, '\0');
	mem.Read(&back[0], 2000);
	EXPECT_EQ(back, data);
}

TEST(FCompressedMemFile, OpenForAnyOtherModeOnlyReads)
{
	std::string data = Pattern(2000);
	std::string disk = WriteCompressed(data);
	TempFile file(disk);
	FCompressedMemFile mem;
	// A mode other than writing is treated as reading. The file must keep its bytes, as checked
	// next.
	EXPECT_TRUE(mem.Open(file.c_str(), FFile::ENotOpen));
	EXPECT_EQ(file.Contents(), disk);
	EXPECT_EQ(mem.Mode(), FFile::EReading);
	std::string back(2000, '\0');
	mem.Read(&back[0], 2000);
	EXPECT_EQ(back, data);
}

// Each row: an open that fails, made on a file that held data for reading.
struct FailedOpenCase
{
	const char *name;
	// Receives both paths and uses the one its row needs; it returns what Open returned, which
	// should be false.
	std::function<bool(FCompressedMemFile &, const char *missing, const char *older)> open;
};

TEST(FCompressedMemFile, FailedOpenLeavesNothingToRead)
{
	TempDir dir;
	std::string missing = dir.Join("missing");
	TempFile older("FLZO" + BE32(0) + BE32(1) + "x");
	// The cast in the last row selects the overload that takes a memory block; the row with a null
	// name tests the one that takes a path.
	const FailedOpenCase cases[] = {
		{ "missing file", [](FCompressedMemFile &f, const char *m, const char *) { return f.Open(m, FFile::EReading); } },
		{ "null name", [](FCompressedMemFile &f, const char *, const char *) { return f.Open(nullptr, FFile::EReading); } },
		{ "older format", [](FCompressedMemFile &f, const char *, const char *o) { return f.Open(o, FFile::EReading); } },
		{ "null block", [](FCompressedMemFile &f, const char *, const char *) { return f.Open((void *)nullptr); } },
	};
	for (const FailedOpenCase &c : cases)
	{
		FCompressedMemFile file;
		file.Open();
		file.Write(Pattern(3000).data(), 3000);
		file.Close();
		// The file now holds 3000 readable bytes, which the failed open has to drop instead of
		// leaving them available.
		ASSERT_TRUE(file.Reopen());
		// Printed keeps the message about the older format out of the test output.
		Printed([&] { EXPECT_FALSE(c.open(file, missing.c_str(), older.c_str())) << c.name; });
		EXPECT_FALSE(file.IsOpen()) << c.name;
		EXPECT_EQ(file.Tell(), 0u) << c.name;
		char b = 0;
		EXPECT_EQ(ErrorOf([&] { file.Read(&b, 1); }), "Attempt to read past end of cfile") << c.name;
	}
}

TEST(FCompressedMemFile, WritingAfterCloseStartsAfresh)
{
	FCompressedMemFile file;
	file.Open();
	file.Write("first", 5);
	file.Close();
	// Writing to a closed file starts a new buffer without a call to Open. The final size is
	// therefore 7, not 5 + 7.
	file.Write("second!", 7);
	file.Close();
	unsigned int cpr, unc;
	file.GetSizes(cpr, unc);
	EXPECT_EQ(unc, 7u);
	ASSERT_TRUE(file.Reopen());
	char back[8] = {};
	file.Read(back, 7);
	EXPECT_STREQ(back, "second!");
}

//==========================================================================
//
// FPNGChunkFile and CRC-32
//
//==========================================================================

TEST(FPNGChunkFile, WritesOneChunk)
{
	TempFile file;
	FILE *f = fopen(file.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	// Puts bytes ahead of the chunk, which has to begin at the stream's current position.
	fwrite("PNGHEAD", 7, 1, f);
	uint32_t id;
	// Copied as bytes, so the four letters reach the file in this order on machines of either byte
	// order.
	memcpy(&id, "snAp", 4);
	{
		FPNGChunkFile chunk(f, id);
		chunk.Write("xyz", 3);
		chunk.Close();
	}
	fclose(f);	// the chunk file left the stream open for its owner

	std::string disk = file.Contents();
	ASSERT_EQ(disk.size(), 7u + 15u);
	// The 15 bytes are 4 of length, 4 of id, 3 of data and 4 of CRC. The CRC covers the id and the
	// data but not the length.
	EXPECT_EQ(disk.substr(7), BE32(3) + "snAp" + "xyz" + BE32(BitwiseCRC("snApxyz")));
}

TEST(FPNGChunkFile, ReadsOneChunkAndSkipsItsCRC)
{
	TempFile file(std::string("AB") + "hello" + "CRC!" + "next");
	FILE *f = fopen(file.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	fseek(f, 2, SEEK_SET);
	uint32_t id;
	memcpy(&id, "tEXt", 4);
	{
		// The stream must already stand at the chunk's data, and the length is given by the
		// caller.
		FPNGChunkFile chunk(f, id, 5);
		EXPECT_EQ(chunk.Mode(), FFile::EReading);
		char buf[6] = {};
		chunk.Read(buf, 5);
		EXPECT_STREQ(buf, "hello");
		// The stream holds more bytes, but reading stops at the chunk's end.
		EXPECT_EQ(ErrorOf([&] { chunk.Read(buf, 1); }), "Attempt to read past end of cfile");
		// 2 bytes before the data, 5 of data and 4 of CRC. The CRC is passed over without being
		// compared, since "CRC!" raises no error.
		EXPECT_EQ(ftell(f), 11);
		chunk.Close();
	}
	char next[5] = {};
	EXPECT_EQ(fread(next, 1, 4, f), 4u);	// still open, right after the CRC
	EXPECT_STREQ(next, "next");
	fclose(f);
}

TEST(FPNGChunkFile, ChunkLongerThanTheFileHoldsWhatIsThere)
{
	TempFile file(std::string("abc"));
	FILE *f = fopen(file.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	{
		// The claimed length is far beyond the 3 bytes present. Opening succeeds, and the readable
		// size ends where the file does.
		FPNGChunkFile chunk(f, 0, size_t(0xFFFFFFF0u));
		char buf[4] = {};
		chunk.Read(buf, 3);
		EXPECT_STREQ(buf, "abc");
		EXPECT_EQ(ErrorOf([&] { chunk.Read(buf, 1); }), "Attempt to read past end of cfile");
		chunk.Close();
	}
	fclose(f);
}

TEST(CRC32, StandardValues)
{
	const uint8_t *check = (const uint8_t *)"123456789";
	EXPECT_EQ(CalcCRC32(check, 9), 0xCBF43926u);
	// Continuing from the CRC of the first 4 bytes over the other 5 must equal the CRC of all 9 in
	// one go, which lets data be summed in pieces.
	EXPECT_EQ(AddCRC32(CalcCRC32(check, 4), check + 4, 5), 0xCBF43926u);
	EXPECT_EQ(CalcCRC32(check, 0), 0u);
	EXPECT_EQ(CalcCRC32((const uint8_t *)"IEND", 4), BitwiseCRC("IEND"));
}

/*
 * Pins down how the uncompressed readers position themselves, read bytes and split lines, both
 * over stdio streams and over memory. Each test builds a small known text, puts a reader on all or
 * part of it, and compares the bytes, the position and the return value with literals. Line tests
 * go through a helper that calls Gets until it gives null, and most byte tests through one that
 * keeps just the count Read reports. Stream and memory readers differ on purpose in places: a
 * stream seek can fail, while a memory seek is clamped.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <string>

#include "files.h"
#include "engineerrors.h"
#include "support/tempfile.h"

using testsupport::TempFile;

namespace
{

// Every line Gets returns until null, joined with '|'.
std::string AllLines(FileReader &reader, int size)
{
	std::string out;
	char buf[256];
	// The filler makes stale buffer contents show up as '#' in the joined result if Gets returns
	// non-null without storing a terminated line. The size passed in must not exceed 256.
	memset(buf, '#', sizeof(buf));
	while (reader.Gets(buf, size) != nullptr)
	{
		if (!out.empty()) out += '|';
		out += buf;
	}
	return out;
}

std::string ReadString(FileReader &reader, long len)
{
	std::string out(len, '\0');
	// Shrinking to the returned count turns a short read into a short string, so callers can ask
	// for 100 bytes and compare with what was left. A negative count would become a huge size
	// here, so Read has to return zero or more.
	out.resize(reader.Read(&out[0], len));
	return out;
}

}

//==========================================================================
//
// FileReader over files and ranges
//
//==========================================================================

TEST(FileReader, OpensAWholeFile)
{
	TempFile file("0123456789");
	FileReader reader;
	ASSERT_TRUE(reader.Open(file.c_str()));
	EXPECT_EQ(reader.GetLength(), 10);
	EXPECT_EQ(reader.Tell(), 0);
	// A stream-backed reader has no memory block to hand out, so null is the expected answer.
	EXPECT_EQ(reader.GetBuffer(), nullptr);
	EXPECT_EQ(ReadString(reader, 4), "0123");
	EXPECT_EQ(reader.Tell(), 4);
	EXPECT_EQ(ReadString(reader, 100), "456789");
	EXPECT_EQ(ReadString(reader, 1), "");
}

TEST(FileReader, MissingFile)
{
	TempFile file;
	std::string missing = file.Path() + ".missing";
	FileReader reader;
	EXPECT_FALSE(reader.Open(missing.c_str()));
	EXPECT_EQ(reader.GetFile(), nullptr);

	// Open reports a missing file by returning false, but the constructor taking a name has no
	// return value and must throw instead.
	try
	{
		FileReader named(missing.c_str());
		FAIL() << "no error for a missing file";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), ("Could not open " + missing).c_str());
	}
}

TEST(FileReader, StreamFormLeavesTheStreamOpen)
{
	TempFile file("abcdef");
	FILE *f = fopen(file.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	// The stream is deliberately left in the middle: the reader is still expected to cover all 6
	// bytes and start at byte 0, not at byte 3.
	fseek(f, 3, SEEK_SET);
	{
		FileReader reader(f);
		EXPECT_EQ(reader.GetLength(), 6);
		EXPECT_EQ(ReadString(reader, 6), "abcdef");
	}
	// Still ours and still usable.
	EXPECT_EQ(fseek(f, 1, SEEK_SET), 0);
	EXPECT_EQ(fgetc(f), 'b');
	fclose(f);
}

TEST(FileReader, RangeReadsStopAtTheRangeEnd)
{
	TempFile file("HEADERpayloadTRAILER");
	FILE *f = fopen(file.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	// A range starts where the stream stands when the reader is built, so the 6 bytes of HEADER
	// must be skipped first.
	fseek(f, 6, SEEK_SET);
	FileReader range(f, 7);	// closes f
	EXPECT_EQ(range.GetLength(), 7);
	EXPECT_EQ(ReadString(range, 3), "pay");
	EXPECT_EQ(ReadString(range, 100), "load");	// only what is left
	EXPECT_EQ(ReadString(range, 5), "");		// at the end
	EXPECT_EQ(range.Seek(0, SEEK_END), 0);
	EXPECT_EQ(range.Tell(), 7);
	// From 7 back 4 is position 3, which is the 'l' of "payload".
	EXPECT_EQ(range.Seek(-4, SEEK_CUR), 0);
	EXPECT_EQ(ReadString(range, 2), "lo");
	EXPECT_EQ(range.Seek(1, SEEK_SET), 0);
	EXPECT_EQ(range.Tell(), 1);
	EXPECT_EQ(ReadString(range, 2), "ay");
}

TEST(FileReader, NothingIsReadOutsideTheRange)
{
	// A range may be sought outside its bytes (Tell then says where), but what lies there is
	// another lump's or the archive's, so reads and line reads there give nothing.
	TempFile file("HEAD\nERpayload\nTRAILER");
	FILE *f = fopen(file.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	// "HEAD" plus the newline plus "ER" is 7 bytes, so the range holds exactly "payload" and its
	// newline. Offset -3 then lands on the earlier newline and -1 on the 'R', both real bytes of
	// the file that must not leak out.
	fseek(f, 7, SEEK_SET);
	FileReader range(f, 8);	// closes f
	char line[32];
	for (long offset : { -3L, -1L })
	{
		EXPECT_EQ(range.Seek(offset, SEEK_SET), 0);
		EXPECT_EQ(range.Tell(), offset);
		EXPECT_EQ(range.Gets(line, sizeof(line)), nullptr) << "at " << offset;
		// Seeks again so that the read is tried from the same offset, whatever the line read did
		// to the position.
		range.Seek(offset, SEEK_SET);
		EXPECT_EQ(ReadString(range, 100), "") << "at " << offset;
	}
	EXPECT_EQ(range.Seek(2, SEEK_END), 0);
	EXPECT_EQ(ReadString(range, 100), "");
	EXPECT_EQ(range.Seek(0, SEEK_SET), 0);
	EXPECT_EQ(ReadString(range, 100), "payload\n");
}

TEST(FileReader, SeekThatTheStreamRefusesChangesNothing)
{
	TempFile file("0123456789");
	FileReader reader(file.c_str());
	reader.Seek(4, SEEK_SET);
	// Unlike the range above, where -3 still falls inside the file, this target lies before the
	// first byte, so the stream itself rejects it. The reader must then keep its old position of
	// 4.
	EXPECT_EQ(reader.Seek(-100, SEEK_SET), -1);
	EXPECT_EQ(reader.Tell(), 4);
	EXPECT_EQ(ReadString(reader, 1), "4");
}

TEST(FileReader, TwoRangesOfOneFileReadInTurn)
{
	// Both ranges share one stream; each read must still give that range's own bytes.
	TempFile file("....AAAAAAAA....BBBBBBBB....");
	FileReader whole(file.c_str());
	whole.Seek(4, SEEK_SET);
	FileReader first(whole, 8);
	whole.Seek(16, SEEK_SET);
	FileReader second(whole, 8);

	std::string a, b;
	// Each read leaves the shared stream inside the other range's turn, so a reader that trusted
	// the stream position would return the wrong letters. The pieces add up to 3 + 5 and 2 + 6,
	// the full 8 bytes each.
	a += ReadString(first, 3);
	b += ReadString(second, 2);
	a += ReadString(first, 5);
	b += ReadString(second, 6);
	EXPECT_EQ(a, "AAAAAAAA");
	EXPECT_EQ(b, "BBBBBBBB");
	EXPECT_EQ(first.Tell(), 8);
	EXPECT_EQ(second.Tell(), 8);
}

TEST(FileReader, ResetFilePtrTakesOverTheStreamOffset)
{
	TempFile file("0123456789");
	FileReader reader(file.c_str());
	ReadString(reader, 2);
	// Someone reads the stream directly, then resynchronises the reader.
	fseek(reader.GetFile(), 5, SEEK_SET);
	char c;
	ASSERT_EQ(fread(&c, 1, 1, reader.GetFile()), 1u);
	// The direct fread moved the stream from 5 to 6 without the reader knowing, so its own
	// position has to be taken from the stream again.
	reader.ResetFilePtr();
	EXPECT_EQ(reader.Tell(), 6);
	EXPECT_EQ(ReadString(reader, 2), "67");
}

TEST(FileReader, GetsReadsLines)
{
	struct Case { const char *name; const char *text; long start, length; int size; const char *lines; };
	// The size counts the terminator, so 4 gives pieces of three characters: "abc", "def", then
	// "g" with its newline. In the crossing row, 7 bytes from offset 2 are "abc", the newline and
	// "def", and the line must stop there although the file goes on with "gh". Carriage returns
	// are kept, unlike in the memory reader.
	const Case cases[] = {
		{ "whole file", "one\ntwo\r\nthree", 0, -1, 100, "one\n|two\r\n|three" },
		{ "short buffer", "abcdefg\n", 0, -1, 4, "abc|def|g\n" },
		{ "last line crosses range end", "xxabc\ndefgh\nijk", 2, 7, 100, "abc\n|def" },
		{ "range ends on line end", "abc\ndef\n", 0, 4, 100, "abc\n" },
		{ "size one", "abc", 0, -1, 1, "" },
		{ "size zero", "abc", 0, -1, 0, "" },
	};
	for (const Case &c : cases)
	{
		TempFile file(c.text);
		FILE *f = fopen(file.c_str(), "rb");
		ASSERT_NE(f, nullptr);
		fseek(f, c.start, SEEK_SET);
		// A length of -1 stands for the whole text, which fits rows starting at 0 because strlen
		// counts from the first byte.
		long length = c.length >= 0 ? c.length : long(strlen(c.text));
		FileReader reader(f, length);
		EXPECT_EQ(AllLines(reader, c.size), c.lines) << c.name;
	}
}

TEST(FileReader, ByteOrderOperators)
{
	// Low byte first: 34 12 is 0x1234, 78 56 34 12 is 0x12345678, fe ff is -2, ff is -1 and 80
	// stays 0x80. That uses 10 bytes and leaves 01 for the short read below.
	const unsigned char bytes[] = { 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xfe, 0xff, 0xff, 0x80, 0x01 };
	MemoryReader reader((const char *)bytes, sizeof(bytes));
	unsigned short us = 0;
	unsigned int ui = 0;
	short s = 0;
	signed char sc = 0;
	unsigned char uc = 0;
	reader >> us >> ui >> s >> sc >> uc;
	EXPECT_EQ(us, 0x1234);
	EXPECT_EQ(ui, 0x12345678u);
	EXPECT_EQ(s, -2);
	EXPECT_EQ(sc, -1);
	EXPECT_EQ(uc, 0x80);

	// A short read leaves the bytes that did not arrive as they were (little-endian order).
	unsigned int partial = 0xAABBCCDD;
	reader >> partial;
	EXPECT_EQ(partial, 0xAABBCC01u);
	int atend = 77;
	reader >> atend;
	EXPECT_EQ(atend, 77);
}

TEST(FileReader, ByteOrderOperatorsThroughTheBase)
{
	const unsigned char bytes[] = { 0x34, 0x12, 0xfe, 0xff, 0xff, 0xff };
	MemoryReader mem((const char *)bytes, sizeof(bytes));
	// The operators are called through the base type here, so they must work without knowing which
	// reader supplies the bytes.
	FileReaderBase &reader = mem;
	unsigned short us = 0;
	int i = 0;
	reader >> us >> i;
	EXPECT_EQ(us, 0x1234);
	EXPECT_EQ(i, -2);
}

//==========================================================================
//
// Memory readers
//
//==========================================================================

TEST(MemoryReader, SeekIsClampedToTheBytes)
{
	// The LONG_MAX and LONG_MIN rows guard the arithmetic: adding 4 to LONG_MAX overflows a long,
	// so the clamp cannot simply be applied to a plain sum.
	struct Case { long start; long offset; int origin; long pos; long readable; };
	// A reader over 10 bytes; each row seeks from start and reports the new position and how
	// much a read then returns.
	const Case cases[] = {
		{ 0, 100, SEEK_SET, 10, 0 },
		{ 0, -5, SEEK_SET, 0, 10 },
		{ 0, 0, SEEK_END, 10, 0 },		// at the end, not on the last byte
		{ 0, -1, SEEK_END, 9, 1 },
		{ 0, 4, SEEK_SET, 4, 6 },
		{ 4, 3, SEEK_CUR, 7, 3 },
		{ 4, -10, SEEK_CUR, 0, 10 },
		{ 4, LONG_MAX, SEEK_CUR, 10, 0 },
		{ 4, LONG_MIN, SEEK_END, 0, 10 },
		{ 4, 6, 17, 6, 4 },				// an unknown origin takes the offset as it is
	};
	const char data[] = "0123456789";
	for (const Case &c : cases)
	{
		MemoryReader reader(data, 10);
		reader.Seek(c.start, SEEK_SET);
		// A clamped seek still counts as success, so callers must ask Tell where they ended up.
		EXPECT_EQ(reader.Seek(c.offset, c.origin), 0);
		EXPECT_EQ(reader.Tell(), c.pos) << "seek " << c.offset << " from " << c.origin << " at " << c.start;
		char buf[16];
		EXPECT_EQ(reader.Read(buf, 16), c.readable) << "seek " << c.offset << " from " << c.origin << " at " << c.start;
	}
}

TEST(MemoryReader, ReadsInPlace)
{
	const char data[] = "abcdef";
	MemoryReader reader(data, 6);
	// The reader hands back the very pointer it was given, so the caller's bytes must outlive it.
	EXPECT_EQ(reader.GetBuffer(), data);
	EXPECT_EQ(reader.GetLength(), 6);
	EXPECT_EQ(ReadString(reader, 4), "abcd");
	EXPECT_EQ(ReadString(reader, 4), "ef");
	EXPECT_EQ(ReadString(reader, 4), "");
	char c = 'q';
	EXPECT_EQ(reader.Read(&c, -3), 0);
	EXPECT_EQ(c, 'q');
}

TEST(MemoryReader, EmptyReaderStaysAtZero)
{
	MemoryReader reader("", 0);
	reader.Seek(5, SEEK_SET);
	EXPECT_EQ(reader.Tell(), 0);
	reader.Seek(-5, SEEK_END);
	EXPECT_EQ(reader.Tell(), 0);
	char buf[4];
	EXPECT_EQ(reader.Read(buf, 4), 0);
	EXPECT_EQ(reader.Gets(buf, 4), nullptr);
}

TEST(MemoryReader, GetsFromBuffer)
{
	struct Case { const char *name; std::string bytes; int size; const char *lines; };
	// The explicit lengths keep the bytes after an embedded NUL, which a plain literal would cut
	// off.
	const Case cases[] = {
		{ "carriage return dropped", std::string("ab\r\ncd", 6), 100, "ab\n|cd" },
		{ "two letters at a time", "abcdef", 3, "ab|cd|ef" },
		{ "NUL first ends the text", std::string("\0abc", 4), 100, "" },
		{ "NUL ends a line", std::string("ab\0cd", 5), 100, "ab|cd" },
		{ "only carriage returns", "\r\r\r", 100, "" },
		{ "size one stores nothing", "abc", 1, "" },
		{ "size zero", "abc", 0, "" },
		{ "empty line kept", "\n\nx", 100, "\n|\n|x" },
	};
	for (const Case &c : cases)
	{
		MemoryReader reader(c.bytes.data(), long(c.bytes.size()));
		EXPECT_EQ(AllLines(reader, c.size), c.lines) << c.name;
	}
}

TEST(MemoryReader, GetsNeverReadsPastTheLength)
{
	// The length stops the line even where the memory goes on.
	const char data[] = "abcdef\n";
	MemoryReader reader(data, 3);
	EXPECT_EQ(AllLines(reader, 100), "abc");
}

TEST(MemoryArrayReader, KeepsItsOwnCopy)
{
	char data[] = "hello";
	MemoryArrayReader reader(data, 5);
	// Changing the source after construction proves the copy: a reader sharing the memory would
	// return "jello".
	data[0] = 'j';
	EXPECT_NE(reader.GetBuffer(), data);
	EXPECT_EQ(reader.GetLength(), 5);
	EXPECT_EQ(ReadString(reader, 10), "hello");
	reader.Seek(0, SEEK_END);
	EXPECT_EQ(reader.Tell(), 5);
	reader.Seek(-2, SEEK_CUR);
	char line[8];
	ASSERT_NE(reader.Gets(line, 8), nullptr);
	EXPECT_STREQ(line, "lo");
}

TEST(MemoryArrayReader, FilledByTheCaller)
{
	MemoryArrayReader reader(nullptr, 0);
	EXPECT_EQ(reader.GetLength(), 0);
	for (char c : std::string("abc\ndef")) reader.GetArray().Push(uint8_t(c));
	// Must follow the last push, so that the length matches the filled array: 3 + 1 + 3 = 7 bytes.
	reader.UpdateLength();
	EXPECT_EQ(reader.GetLength(), 7);
	EXPECT_EQ(AllLines(reader, 100), "abc\n|def");
}

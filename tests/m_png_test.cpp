// PNG chunk writing and the chunk index of a PNG file.

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

#include "m_png.h"
#include "files.h"
#include "support/pngfile.h"

namespace
{

// Reads from the start wherever the last write left the position. The rewind is needed for more
// than that: C allows reading after writing on one stream only once the position has been set or
// the stream flushed.
std::vector<uint8_t> Contents(FILE *f)
{
	std::vector<uint8_t> bytes;
	rewind(f);
	// An int, because a byte of 0xff held in a char could not be told from EOF.
	int c;
	while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
	rewind(f);
	return bytes;
}

// The file has no name and vanishes when closed, so the caller must fclose it. It is handed over
// at position 0, ready for M_VerifyPNG.
FILE *FileOf(const std::vector<uint8_t> &bytes)
{
	FILE *f = tmpfile();
	fwrite(bytes.data(), 1, bytes.size(), f);
	rewind(f);
	return f;
}

}

TEST(PNG, AppendedChunkLayout)
{
	FILE *f = tmpfile();
	const uint8_t data[3] = { 'a', 'b', 'c' };
	ASSERT_TRUE(M_AppendPNGChunk(f, PNG_ID('r', 'a', 'N', 'd'), data, 3));
	ASSERT_TRUE(M_AppendPNGChunk(f, PNG_ID('e', 'm', 'T', 'y'), nullptr, 0));
	ASSERT_TRUE(M_FinishPNG(f));

	// A chunk's CRC covers its type and data but not its length, hence 4 + 3 = 7 bytes.
	uint8_t typeAndData[7] = { 'r', 'a', 'N', 'd', 'a', 'b', 'c' };
	uint32_t crc = uint32_t(crc32(0, typeAndData, 7));
	uint32_t emptycrc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>("emTy"), 4));
	// Lengths and CRCs are stored with the high byte first. IEND has no data, so its CRC is a
	// constant.
	const std::vector<uint8_t> expected = {
		0, 0, 0, 3, 'r', 'a', 'N', 'd', 'a', 'b', 'c',
		uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc),
		0, 0, 0, 0, 'e', 'm', 'T', 'y',
		uint8_t(emptycrc >> 24), uint8_t(emptycrc >> 16), uint8_t(emptycrc >> 8), uint8_t(emptycrc),
		0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82,
	};
	EXPECT_EQ(Contents(f), expected);
	fclose(f);
}

TEST(PNG, FindsChunksByType)
{
	FILE *f = tmpfile();
	testsupport::WriteTinyPNGStart(f);
	const uint8_t one[2] = { 1, 1 }, two[5] = { 2, 2, 2, 2, 2 };
	M_AppendPNGChunk(f, PNG_ID('t', 'E', 's', 't'), one, 2);
	M_AppendPNGChunk(f, PNG_ID('o', 't', 'H', 'r'), two, 5);
	M_AppendPNGChunk(f, PNG_ID('t', 'E', 's', 't'), two, 5);
	M_FinishPNG(f);
	rewind(f);

	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);
	uint8_t buf[5];
	// The result is the data length, and the file is left at the first data byte, which is why
	// Read can follow directly.
	EXPECT_EQ(M_FindPNGChunk(png, PNG_ID('t', 'E', 's', 't')), 2u);
	ASSERT_EQ(png->File->Read(buf, 2), 2);
	EXPECT_EQ(buf[0], 1);
	// Goes on from the chunk found last and steps over the oTHr chunk in between.
	EXPECT_EQ(M_NextPNGChunk(png, PNG_ID('t', 'E', 's', 't')), 5u);
	ASSERT_EQ(png->File->Read(buf, 5), 5);
	EXPECT_EQ(buf[4], 2);
	EXPECT_EQ(M_NextPNGChunk(png, PNG_ID('t', 'E', 's', 't')), 0u);
	EXPECT_EQ(M_FindPNGChunk(png, PNG_ID('n', 'O', 'n', 'e')), 0u);
	// IEND is in the file, but its length is 0, the same result as for a missing chunk.
	EXPECT_EQ(M_FindPNGChunk(png, PNG_ID('I', 'E', 'N', 'D')), 0u);
	// M_FindPNGChunk starts over from the front: oTHr lies before the last tEst chunk found.
	EXPECT_EQ(M_FindPNGChunk(png, PNG_ID('o', 't', 'H', 'r')), 5u);
	M_FreePNG(png);
	fclose(f);
}

// Each row: what is done to a good file, and whether it is still accepted.
struct VerifyCase
{
	const char *what;
	std::function<void(std::vector<uint8_t> &)> damage;
	bool accepted;
};

TEST(PNG, VerifyAcceptsOnlyCompleteFiles)
{
	FILE *f = tmpfile();
	testsupport::WriteTinyPNGStart(f);
	M_FinishPNG(f);
	const std::vector<uint8_t> good = Contents(f);
	fclose(f);
	// The tiny file: signature (8), IHDR (25), IDAT (22), IEND (12).
	const size_t idat = 8 + 25, iend = idat + 22;

	// With idat = 33 and iend = 55, the CRC row flips byte 51, just past the 8 header and 10 data
	// bytes of IDAT, and the file is still accepted. Byte 12 is the first letter of IHDR's type;
	// iend + 3 is the low byte of IEND's length.
	const VerifyCase cases[] = {
		{ "untouched", [](auto &) {}, true },
		{ "wrong chunk CRC", [&](auto &b) { b[idat + 8 + 10] ^= 0xff; }, true },
		{ "bad signature", [](auto &b) { b[1] = 'Q'; }, false },
		{ "first chunk not IHDR", [](auto &b) { b[12] = 'X'; }, false },
		{ "IEND with data", [&](auto &b) { b[iend + 3] = 1; }, false },
		{ "no IEND", [&](auto &b) { b.resize(iend); }, false },
		{ "cut inside a header", [&](auto &b) { b.resize(iend + 5); }, false },
		{ "IEND before IDAT", [&](auto &b) { b.erase(b.begin() + idat, b.begin() + iend); }, false },
		{ "chunk longer than the file", [&](auto &b) { b[idat] = 0x7f; }, false },
		{ "empty file", [](auto &b) { b.clear(); }, false },
	};
	for (const VerifyCase &c : cases)
	{
		// A fresh copy for each row keeps the damage from adding up.
		std::vector<uint8_t> bytes = good;
		c.damage(bytes);
		FILE *file = FileOf(bytes);
		PNGHandle *png = M_VerifyPNG(file);
		EXPECT_EQ(png != nullptr, c.accepted) << c.what;
		M_FreePNG(png);
		fclose(file);
	}
}

// PNG writing, the chunk index, text chunks and the image data decoder.

#include <limits>

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

#include "m_png.h"
#include "c_cvars.h"
#include "files.h"
#include "v_palette.h"
#include "support/pngfile.h"

// Checks PNG writing and reading separately and then against each other. Written files go through
// TakeApart, which splits them into chunks and inflates the image data with zlib alone. Files to
// be read are built by BuildPNG or loaded from the fixture folder, then go through DecodeFile,
// which opens them with M_VerifyPNG, finds the header and data chunks and calls M_ReadIDAT. The
// gamma and compression settings are global, so the PNGWrite class saves them before a test and
// puts them back afterwards.
EXTERN_CVAR(Float, Gamma);

namespace
{

// Returns the whole file wherever the caller's position was, and leaves the position at the start.
// The byte is held in an int because a char could not tell 0xff from EOF.
std::vector<uint8_t> Contents(FILE *f)
{
	std::vector<uint8_t> bytes;
	rewind(f);
	int c;
	while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
	rewind(f);
	return bytes;
}

// The caller must close the result, which also deletes the temporary file.
FILE *FileOf(const std::vector<uint8_t> &bytes)
{
	FILE *f = tmpfile();
	fwrite(bytes.data(), 1, bytes.size(), f);
	rewind(f);
	return f;
}

// PNG stores integers high byte first. Widening to uint32_t before the shift keeps a first byte of
// 0x80 or more out of the sign bit of an int.
uint32_t Big32(const uint8_t *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The CRC covers the type and the data but not the length, so those two are joined before it is
// computed. The length counts the data alone: three data bytes give 0, 0, 0, 3 and a chunk of 15
// bytes.
void PutChunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
	std::vector<uint8_t> td(type, type + 4);
	td.insert(td.end(), data.begin(), data.end());
	uint32_t crc = uint32_t(crc32(0, td.data(), uInt(td.size())));
	uint32_t len = uint32_t(data.size());
	out.insert(out.end(), { uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len) });
	out.insert(out.end(), td.begin(), td.end());
	out.insert(out.end(), { uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc) });
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t> &raw)
{
	// compressBound gives the worst case, compress then sets len to the bytes really used, and the
	// resize drops the rest.
	uLongf len = compressBound(uLong(raw.size()));
	std::vector<uint8_t> out(len);
	EXPECT_EQ(compress(out.data(), &len, raw.data(), uLong(raw.size())), Z_OK);
	out.resize(len);
	return out;
}

// A PNG file around rows the caller filtered already (each with its filter byte). The compressed
// data is cut into IDAT chunks of split bytes.
std::vector<uint8_t> BuildPNG(int width, int height, int depth, int colortype, int interlace,
	const std::vector<uint8_t> &compressed, size_t split = 1 << 20)
{
	std::vector<uint8_t> out = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
	// Only the low 16 bits of width and height are stored, so neither may exceed 65535. The two
	// zeros after the colour type are the compression and filter methods.
	PutChunk(out, "IHDR", { 0, 0, uint8_t(width >> 8), uint8_t(width), 0, 0, uint8_t(height >> 8), uint8_t(height),
		uint8_t(depth), uint8_t(colortype), 0, 0, uint8_t(interlace) });
	// A split of 1 gives every compressed byte its own chunk. Empty input gives no IDAT chunk.
	for (size_t i = 0; i < compressed.size(); i += split)
	{
		size_t n = std::min(split, compressed.size() - i);
		PutChunk(out, "IDAT", std::vector<uint8_t>(compressed.begin() + i, compressed.begin() + i + n));
	}
	PutChunk(out, "IEND", {});
	return out;
}

struct Decoded
{
	bool ok = false;
	int width = 0, height = 0, depth = 0, colortype = 0, interlace = 0;
	std::vector<uint8_t> pixels;
};

// Bytes for one decoded pixel: 3 for RGB, 2 for grey with alpha, 4 for RGB with alpha, and 1 for
// grey or palette indexes. Samples of fewer than 8 bits still decode to a whole byte, so depth
// plays no part.
size_t BytesPerPixel(int colortype)
{
	return colortype == 2 ? 3 : colortype == 4 ? 2 : colortype == 6 ? 4 : 1;
}

// Opens a PNG file through the chunk index and decodes it into rows of width pixels, no padding.
// Bytes of the buffer the decoder does not write stay 0xEE.
Decoded DecodeFile(FILE *f, int extrarows = 0)
{
	Decoded d;
	PNGHandle *png = M_VerifyPNG(f);
	EXPECT_NE(png, nullptr);
	if (png == nullptr) return d;
	uint8_t ihdr[13];
	// Finding a chunk also moves File to the start of its data, which is why the read can follow
	// directly.
	EXPECT_EQ(M_FindPNGChunk(png, PNG_ID('I', 'H', 'D', 'R')), 13u);
	png->File->Read(ihdr, 13);
	d.width = int(Big32(ihdr));
	d.height = int(Big32(ihdr + 4));
	d.depth = ihdr[8];
	d.colortype = ihdr[9];
	d.interlace = ihdr[12];
	size_t pitch = size_t(d.width) * BytesPerPixel(d.colortype);
	// The extra rows lie below the image and keep their 0xEE unless the decoder writes past its
	// last row.
	d.pixels.assign(pitch * (d.height + extrarows), 0xEE);
	// This has to be the last search before M_ReadIDAT, which starts reading at the current file
	// position and needs the length of this first data chunk.
	unsigned int idatlen = M_FindPNGChunk(png, PNG_ID('I', 'D', 'A', 'T'));
	d.ok = M_ReadIDAT(png->File, d.pixels.data(), d.width, d.height, int(pitch),
		uint8_t(d.depth), uint8_t(d.colortype), uint8_t(d.interlace), idatlen);
	M_FreePNG(png);
	return d;
}

Decoded DecodeBytes(const std::vector<uint8_t> &bytes, int extrarows = 0)
{
	FILE *f = FileOf(bytes);
	Decoded d = DecodeFile(f, extrarows);
	fclose(f);
	return d;
}

// The pattern the fixture generator (tests/data/png/make_fixtures.py) puts in every image.
int Sample(int x, int y, int c, int depth)
{
	// The remainder keeps a sample within its depth: at depth 2, x 1, y 0 and c 0 give 37 % 4,
	// which is 1.
	return (x * 37 + y * 91 + c * 53 + x * y) % (1 << depth);
}

// What the decoder makes of the pattern: one byte a sample, greyscale below 8 bits scaled.
std::vector<uint8_t> ExpectedPattern(int width, int height, int depth, int colortype)
{
	// The factor takes the largest grey sample to 255: 1 x 255, 3 x 0x55 or 15 x 0x11. Palette
	// indexes stay as they are, because scaling would make them point at other entries.
	const int scale = colortype != 0 || depth == 8 ? 1 : depth == 1 ? 255 : depth == 2 ? 0x55 : 0x11;
	const int channels = int(BytesPerPixel(colortype));
	std::vector<uint8_t> out;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			for (int c = 0; c < channels; ++c)
				out.push_back(uint8_t(Sample(x, y, depth == 8 ? c : 0, depth) * scale));
	return out;
}

// A written file taken apart without the engine: every chunk's CRC is checked, the types are
// listed in order, and the image data is inflated by zlib.
struct Written
{
	bool crcsGood = true;
	std::vector<std::string> types;
	std::vector<std::vector<uint8_t>> data;
	std::vector<uint8_t> inflated;
};

Written TakeApart(const std::vector<uint8_t> &bytes)
{
	Written w;
	static const uint8_t sig[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
	EXPECT_GE(bytes.size(), 8u);
	EXPECT_EQ(memcmp(bytes.data(), sig, 8), 0);
	std::vector<uint8_t> idat;
	size_t pos = 8;
	// A chunk takes 12 bytes besides its data: length, type and CRC, four each. An incomplete
	// chunk ends the loop early, and the check of pos after it then fails.
	while (pos + 12 <= bytes.size())
	{
		uint32_t len = Big32(&bytes[pos]);
		if (pos + 12 + len > bytes.size()) break;
		const uint8_t *type = &bytes[pos + 4];
		if (uint32_t(crc32(0, type, 4 + len)) != Big32(type + 4 + len)) w.crcsGood = false;
		w.types.emplace_back((const char *)type, 4);
		w.data.emplace_back(type + 4, type + 4 + len);
		if (w.types.back() == "IDAT") idat.insert(idat.end(), type + 4, type + 4 + len);
		pos += 12 + len;
	}
	EXPECT_EQ(pos, bytes.size()) << "the file ends inside a chunk";
	z_stream zs = {};
	inflateInit(&zs);
	std::vector<uint8_t> out(1 << 16);
	zs.next_in = idat.data();
	zs.avail_in = uInt(idat.size());
	int err;
	do
	{
		// True on the first pass, which sets up the output, and again whenever the buffer is full.
		// The bytes written so far are counted before the resize, because growing may move the
		// vector and next_out has to be rebuilt from its new address. The size goes from 65536 to
		// 131072 and so on.
		if (zs.avail_out == 0 || zs.next_out == nullptr)
		{
			size_t have = zs.next_out == nullptr ? 0 : size_t(zs.next_out - out.data());
			if (zs.next_out != nullptr) out.resize(out.size() * 2);
			zs.next_out = out.data() + have;
			zs.avail_out = uInt(out.size() - have);
		}
		// If the input runs out early, inflate makes no progress and returns Z_BUF_ERROR, which
		// ends the loop and fails the check below instead of spinning.
		err = inflate(&zs, Z_NO_FLUSH);
	} while (err == Z_OK);
	EXPECT_EQ(err, Z_STREAM_END) << "the image data is not a whole zlib stream";
	out.resize(size_t(zs.next_out - out.data()));
	inflateEnd(&zs);
	w.inflated = out;
	return w;
}

std::string Joined(const std::vector<std::string> &types)
{
	std::string s;
	for (const std::string &t : types) s += (s.empty() ? "" : " ") + t;
	return s;
}

}

// No signature is written here, so the expected bytes begin with the first chunk's length. A chunk
// without data still has a CRC, taken over its type alone, which is also why the one for IEND can
// be given as four constants.
TEST(PNG, AppendedChunkLayout)
{
	FILE *f = tmpfile();
	const uint8_t data[3] = { 'a', 'b', 'c' };
	ASSERT_TRUE(M_AppendPNGChunk(f, PNG_ID('r', 'a', 'N', 'd'), data, 3));
	ASSERT_TRUE(M_AppendPNGChunk(f, PNG_ID('e', 'm', 'T', 'y'), nullptr, 0));
	ASSERT_TRUE(M_FinishPNG(f));

	uint8_t typeAndData[7] = { 'r', 'a', 'N', 'd', 'a', 'b', 'c' };
	uint32_t crc = uint32_t(crc32(0, typeAndData, 7));
	uint32_t emptycrc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>("emTy"), 4));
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

// M_FindPNGChunk searches from the front and M_NextPNGChunk goes on from the chunk found last.
// Both return the data length, and 0 covers an absent type as well as IEND, so callers cannot tell
// an empty chunk from none by the result.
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
	EXPECT_EQ(M_FindPNGChunk(png, PNG_ID('t', 'E', 's', 't')), 2u);
	ASSERT_EQ(png->File->Read(buf, 2), 2);
	EXPECT_EQ(buf[0], 1);
	EXPECT_EQ(M_NextPNGChunk(png, PNG_ID('t', 'E', 's', 't')), 5u);
	ASSERT_EQ(png->File->Read(buf, 5), 5);
	EXPECT_EQ(buf[4], 2);
	EXPECT_EQ(M_NextPNGChunk(png, PNG_ID('t', 'E', 's', 't')), 0u);
	EXPECT_EQ(M_FindPNGChunk(png, PNG_ID('n', 'O', 'n', 'e')), 0u);
	EXPECT_EQ(M_FindPNGChunk(png, PNG_ID('I', 'E', 'N', 'D')), 0u);
	// This chunk lies before the second tEst found above, so the search has to start over.
	EXPECT_EQ(M_FindPNGChunk(png, PNG_ID('o', 't', 'H', 'r')), 5u);
	M_FreePNG(png);
	fclose(f);
}

// Each row: what is done to a good file, and whether it is still accepted.
struct VerifyCase
{
	const char *what;
	// Changes a copy of the good bytes in place and may also shorten it.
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

	// The edits depend on the tiny file's layout. idat + 18 is past 8 bytes of length and type and
	// 10 of data, so it hits the CRC, and the file is still accepted: M_VerifyPNG does not refuse
	// a file for a wrong checksum there. iend + 3 is the low byte of the length, making IEND claim
	// one byte of data. A first length byte of 0x7f claims about 2 GB.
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
		// A fresh copy for each case keeps the damage from adding up.
		std::vector<uint8_t> bytes = good;
		c.damage(bytes);
		FILE *file = FileOf(bytes);
		PNGHandle *png = M_VerifyPNG(file);
		EXPECT_EQ(png != nullptr, c.accepted) << c.what;
		M_FreePNG(png);
		fclose(file);
	}
}

TEST(PNG, RejectsTextChunkBeyondTheFile)
{
	FILE *f = tmpfile();
	testsupport::WriteTinyPNGStart(f);
	M_AppendPNGText(f, "Title", "x");
	M_FinishPNG(f);
	std::vector<uint8_t> bytes = Contents(f);
	fclose(f);
	// The tEXt chunk follows signature (8), IHDR (25) and IDAT (22): claim 2 GB for it.
	const size_t text = 8 + 25 + 22;
	// Proves the offset first; if the layout changed, the damage would land elsewhere and the
	// refusal would prove nothing about text chunks.
	ASSERT_EQ(memcmp(&bytes[text + 4], "tEXt", 4), 0);
	// 0x7FFFFFFF is the largest length PNG permits, so the number is legal in itself and only the
	// size of the file shows it to be wrong.
	bytes[text] = 0x7F;
	bytes[text + 1] = bytes[text + 2] = bytes[text + 3] = 0xFF;
	FILE *damaged = FileOf(bytes);
	EXPECT_EQ(M_VerifyPNG(damaged), nullptr);
	fclose(damaged);
}

//==========================================================================
//
// Writing
//
//==========================================================================

class PNGWrite : public ::testing::Test
{
protected:
	// Callbacks go on before the assignments, because the tests count on the variables correcting
	// bad values, such as a display gamma of 0. A png_gamma of 0 means that the display gamma is
	// the one recorded.
	void SetUp() override
	{
		savedGamma = Gamma;
		savedPngGamma = png_gamma;
		savedLevel = png_level;
		savedCallbacks = FBaseCVar::m_UseCallback;
		FBaseCVar::m_UseCallback = true;
		Gamma = 1;
		png_gamma = 0.f;
	}
	// The callback switch goes back last, so the settings are restored under the same conditions
	// in which they were changed.
	void TearDown() override
	{
		Gamma = savedGamma;
		png_gamma = savedPngGamma;
		png_level = savedLevel;
		FBaseCVar::m_UseCallback = savedCallbacks;
	}

	// M_CreatePNG writes everything through the image data, and M_FinishPNG must follow to add
	// IEND, without which M_VerifyPNG refuses the file. The pitch is the distance in bytes between
	// row starts and may be more than a row's pixels need. Only the paletted tests pass a palette;
	// the others pass null.
	std::vector<uint8_t> Write(const uint8_t *pixels, const PalEntry *pal, ESSType type, int width, int height, int pitch)
	{
		FILE *f = tmpfile();
		EXPECT_TRUE(M_CreatePNG(f, pixels, pal, type, width, height, pitch));
		EXPECT_TRUE(M_FinishPNG(f));
		std::vector<uint8_t> bytes = Contents(f);
		fclose(f);
		return bytes;
	}

	float savedGamma = 1, savedPngGamma = 0;
	int savedLevel = 5;
	bool savedCallbacks = false;
};

TEST_F(PNGWrite, PalettedImageLayout)
{
	PalEntry pal[256];
	// Each component follows its own pattern, so swapped colours or the first component slipping
	// into PLTE would show.
	for (int i = 0; i < 256; ++i) pal[i] = PalEntry(uint8_t(255 - i), uint8_t(i), uint8_t(i * 3), uint8_t(i ^ 0x5A));
	const uint8_t pixel = 0x42;
	std::vector<uint8_t> bytes = Write(&pixel, pal, SS_PAL, 1, 1, 1);

	Written w = TakeApart(bytes);
	EXPECT_TRUE(w.crcsGood);
	ASSERT_EQ(Joined(w.types), "IHDR gAMA PLTE IDAT IEND");
	// Width 1, height 1, 8 bits, colour type 3 for a palette, then compression, filter and
	// interlace all 0.
	EXPECT_EQ(w.data[0], std::vector<uint8_t>({ 0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0 }));
	// 45454.5 x 1, cut to an integer: 45454.
	EXPECT_EQ(w.data[1], std::vector<uint8_t>({ 0x00, 0x00, 0xB1, 0x8E }));
	// 256 entries of three bytes. With its 12 bytes of framing the chunk takes 780, and signature
	// 8, IHDR 25, gAMA 16 and PLTE 780 add up to the 829 used below.
	ASSERT_EQ(w.data[2].size(), 768u);
	for (int i = 0; i < 256; ++i)
	{
		EXPECT_EQ(w.data[2][i * 3 + 0], pal[i].GetRed()) << "entry " << i;
		EXPECT_EQ(w.data[2][i * 3 + 1], pal[i].GetGreen()) << "entry " << i;
		EXPECT_EQ(w.data[2][i * 3 + 2], pal[i].GetBlue()) << "entry " << i;
	}
	// The row is a filter byte of 0 and then the palette index.
	EXPECT_EQ(w.inflated, std::vector<uint8_t>({ 0, 0x42 }));
	// Everything before the image data is one block of 829 bytes.
	EXPECT_EQ(memcmp(&bytes[829 + 4], "IDAT", 4), 0);
}

TEST_F(PNGWrite, TrueColourRowsAndGammaSetting)
{
	png_gamma = 0.5f;
	// Two rows of three pixels, each row padded to a pitch of 16 bytes.
	const uint8_t bgra[2 * 16] = {
		1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 0xEE, 0xEE, 0xEE, 0xEE,
		10, 11, 12, 99, 13, 14, 15, 99, 16, 17, 18, 99, 0xEE, 0xEE, 0xEE, 0xEE,
	};
	// Neither the fourth byte of a pixel nor the row padding may reach the file: 1, 2, 3, 99 comes
	// out as 3, 2, 1, and each row starts with a filter byte of 0.
	Written w = TakeApart(Write(bgra, nullptr, SS_BGRA, 3, 2, 16));
	ASSERT_EQ(Joined(w.types), "IHDR gAMA IDAT IEND");
	EXPECT_EQ(w.data[0][9], 2);
	EXPECT_EQ(Big32(w.data[1].data()), 22727u);	// 45454.5 x 0.5
	EXPECT_EQ(w.inflated, std::vector<uint8_t>({ 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 12, 11, 10, 15, 14, 13, 18, 17, 16 }));

	// RGB input keeps its byte order. Six bytes of each row are used and the pitch of 10 skips the
	// other four.
	const uint8_t rgb[2 * 10] = { 1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE };
	w = TakeApart(Write(rgb, nullptr, SS_RGB, 2, 2, 10));
	EXPECT_EQ(w.inflated, std::vector<uint8_t>({ 0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12 }));
}

// Each row: the display gamma, png_gamma, and the gAMA value written (45454.5 x the gamma used,
// cut to an integer). A display gamma of 0 is set back to 1 by its variable.
TEST_F(PNGWrite, GammaChunkRecordsTheDisplayGammaUnlessOneIsSet)
{
	FBaseCVar *prev;
	ASSERT_EQ(FindCVar("gamma", &prev), &Gamma) << "the console variable is the gamma written";
	struct Case { float display, png; uint32_t written; };
	// 45454.5 x 1.5 is 68181.75, cut to 68181. A product too large for 32 bits stops at the
	// highest value, and a negative one or NaN gives 0. Those last two still count as a set gamma:
	// falling back to the display gamma of 1 would give 45454.
	const Case cases[] = {
		{ 2.f, 0.f, 90909 }, { 1.5f, 0.f, 68181 }, { 0.f, 0.f, 45454 }, { 2.f, 0.5f, 22727 },
		{ 1.f, 1e30f, 0xFFFFFFFFu }, { 1.f, -3.f, 0 }, { 1.f, std::numeric_limits<float>::quiet_NaN(), 0 },
	};
	const uint8_t pixel[3] = { 1, 2, 3 };
	for (const Case &c : cases)
	{
		Gamma = c.display;
		png_gamma = c.png;
		Written w = TakeApart(Write(pixel, nullptr, SS_RGB, 1, 1, 3));
		ASSERT_EQ(Joined(w.types), "IHDR gAMA IDAT IEND");
		EXPECT_EQ(Big32(w.data[1].data()), c.written) << "display " << c.display << ", png_gamma " << c.png;
	}
}

TEST_F(PNGWrite, WideImageInFullChunksReadsBack)
{
	// Wider than any fixed row buffer would allow, and data that does not compress, so the image
	// data spans several chunks.
	const int width = 6000, height = 8;
	std::vector<uint8_t> rgb(size_t(width) * 3 * height);
	uint32_t seed = 12345;
	for (uint8_t &b : rgb)
	{
		// Unsigned arithmetic wraps, so the sequence is the same on every run. The byte comes from
		// bits 16 to 23 because the low bits of such a generator repeat after a few steps.
		seed = seed * 1103515245 + 12345;
		b = uint8_t(seed >> 16);
	}
	std::vector<uint8_t> bytes = Write(rgb.data(), nullptr, SS_RGB, width, height, width * 3);
	Written w = TakeApart(bytes);
	EXPECT_TRUE(w.crcsGood);
	size_t idats = 0;
	for (size_t i = 0; i < w.types.size(); ++i)
	{
		if (w.types[i] != "IDAT") continue;
		++idats;
		// M_FinishPNG puts IEND after the image data, so a chunk always follows an IDAT and i + 1
		// stays in range.
		bool last = w.types[i + 1] != "IDAT";
		if (!last) EXPECT_EQ(w.data[i].size(), 32768u) << "chunk " << i;
		else EXPECT_LE(w.data[i].size(), 32768u);
	}
	// Eight rows of 18000 bytes and a filter byte make 144008 bytes. Four chunks of 32768 hold
	// only 131072, so data that does not shrink needs a fifth.
	EXPECT_GE(idats, 5u);

	Decoded d = DecodeBytes(bytes);
	ASSERT_TRUE(d.ok);
	EXPECT_EQ(d.width, width);
	EXPECT_EQ(d.pixels, rgb);
}

TEST_F(PNGWrite, PalettedImageReadsBack)
{
	// The palette can stay all zero because the decoder returns indexes, not colours.
	PalEntry pal[256] = {};
	std::vector<uint8_t> pixels(13 * 7);
	// The values wrap at 256, so i 37 gives 259 and is stored as 3.
	for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
	Decoded d = DecodeBytes(Write(pixels.data(), pal, SS_PAL, 13, 7, 13));
	ASSERT_TRUE(d.ok);
	EXPECT_EQ(d.colortype, 3);
	EXPECT_EQ(d.pixels, pixels);
}

TEST_F(PNGWrite, LevelIsKeptInRange)
{
	for (FBaseCVar *var : { (FBaseCVar *)&png_level, (FBaseCVar *)&png_gamma })
	{
		EXPECT_EQ(FindCVar(var->GetName(), nullptr), var);
		// The mask lets a variable carry further flags, as long as it has both of these.
		EXPECT_EQ(var->GetFlags() & (CVF_ARCHIVE | CVF_GLOBAL), uint32_t(CVF_ARCHIVE | CVF_GLOBAL)) << var->GetName();
	}
	png_level = 12;
	EXPECT_EQ(png_level, 9);
	png_level = -3;
	EXPECT_EQ(png_level, 0);
	// Level 0 stores the data: it still reads back.
	const uint8_t rgb[3] = { 9, 8, 7 };
	Decoded d = DecodeBytes(Write(rgb, nullptr, SS_RGB, 1, 1, 3));
	ASSERT_TRUE(d.ok);
	EXPECT_EQ(d.pixels, std::vector<uint8_t>({ 9, 8, 7 }));
}

TEST(PNG, DummyPictureIsTheFixedFile)
{
	FILE *f = tmpfile();
	ASSERT_TRUE(M_CreateDummyPNG(f));
	std::vector<uint8_t> dummy = Contents(f);
	// Signature 8, IHDR 25 and IDAT 22 make 55, so the picture has no IEND and is not a complete
	// file until M_FinishPNG is called.
	EXPECT_EQ(dummy.size(), 55u);

	FILE *g = tmpfile();
	testsupport::WriteTinyPNGStart(g);
	EXPECT_EQ(dummy, Contents(g));
	fclose(g);

	// Contents left the position at the start, where the IEND chunk would overwrite the signature.
	fseek(f, 0, SEEK_END);
	ASSERT_TRUE(M_FinishPNG(f));
	rewind(f);
	Decoded d = DecodeFile(f);
	fclose(f);
	ASSERT_TRUE(d.ok);
	EXPECT_EQ(d.width, 1);
	EXPECT_EQ(d.pixels, std::vector<uint8_t>({ 0 }));
}

//==========================================================================
//
// Text chunks
//
//==========================================================================

TEST(PNG, TextChunks)
{
	FILE *f = tmpfile();
	testsupport::WriteTinyPNGStart(f);
	const std::string longkey(100, 'k');
	ASSERT_TRUE(M_AppendPNGText(f, longkey.c_str(), "long"));
	ASSERT_TRUE(M_AppendPNGText(f, "Title", "First title"));
	ASSERT_TRUE(M_AppendPNGText(f, "Title", "Second title"));
	ASSERT_TRUE(M_AppendPNGText(f, "Empty", ""));
	M_FinishPNG(f);

	// The long keyword is cut to 79 characters before its NUL.
	std::vector<uint8_t> bytes = Contents(f);
	Written w = TakeApart(bytes);
	ASSERT_EQ(Joined(w.types), "IHDR IDAT tEXt tEXt tEXt tEXt IEND");
	// The NUL is added as a single char, because inside a literal it would end the string there.
	std::string expected = std::string(79, 'k') + '\0' + "long";
	EXPECT_EQ(std::string(w.data[2].begin(), w.data[2].end()), expected);
	// The count of 17 is 5 for the keyword, 1 for the NUL and 11 for the text; without it the
	// string would stop after "Title".
	EXPECT_EQ(std::string(w.data[3].begin(), w.data[3].end()), std::string("Title\0First title", 17));

	rewind(f);
	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);
	ASSERT_EQ(png->TextChunks.Size(), 4u);

	// With two chunks of the same keyword, the first in the file wins. The caller owns the
	// returned string and frees it with delete[].
	char *title = M_GetPNGText(png, "Title");
	ASSERT_NE(title, nullptr);
	EXPECT_STREQ(title, "First title");
	delete[] title;
	// A keyword that is present but has no text gives an empty string, which callers can tell from
	// the null for an absent one.
	char *empty = M_GetPNGText(png, "Empty");
	ASSERT_NE(empty, nullptr);
	EXPECT_STREQ(empty, "");
	delete[] empty;
	// Case and full length both count, so neither "title" nor "Tit" matches "Title".
	EXPECT_EQ(M_GetPNGText(png, "title"), nullptr);
	EXPECT_EQ(M_GetPNGText(png, "Tit"), nullptr);

	char buffer[8];
	// The x filling makes sure that any NUL found later was written by the call. Eight bytes leave
	// room for seven characters and the terminator, and a cut text still counts as found.
	memset(buffer, 'x', sizeof(buffer));
	EXPECT_TRUE(M_GetPNGText(png, "Title", buffer, sizeof(buffer)));
	EXPECT_STREQ(buffer, "First t");
	char roomy[16];
	memset(roomy, 'x', sizeof(roomy));
	EXPECT_TRUE(M_GetPNGText(png, "Title", roomy, sizeof(roomy)));
	EXPECT_STREQ(roomy, "First title");
	// "First title" fills bytes 0 to 10, so the whole rest of the buffer must be cleared, not just
	// one byte after the text.
	for (size_t i = 11; i < sizeof(roomy); ++i) EXPECT_EQ(roomy[i], '\0') << "padding at " << i;
	EXPECT_FALSE(M_GetPNGText(png, "Author", roomy, sizeof(roomy)));

	M_FreePNG(png);
	fclose(f);
}

// A text chunk that is exactly its keyword, with no separator and no text, reads as an empty text
// and nothing is read past the chunk's copy.
TEST(PNG, TextChunkOfOnlyItsKeyword)
{
	FILE *f = tmpfile();
	testsupport::WriteTinyPNGStart(f);
	// M_AppendPNGText puts a NUL after the keyword, so the chunk is written directly to leave it
	// out.
	ASSERT_TRUE(M_AppendPNGChunk(f, PNG_ID('t', 'E', 'X', 't'), (const uint8_t *)"Key", 3));
	M_FinishPNG(f);
	rewind(f);
	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);

	char *text = M_GetPNGText(png, "Key");
	ASSERT_NE(text, nullptr);
	EXPECT_STREQ(text, "");
	delete[] text;
	// Left unset, so the empty result has to come from a terminator written by the call.
	char buffer[8];
	EXPECT_TRUE(M_GetPNGText(png, "Key", buffer, sizeof(buffer)));
	EXPECT_STREQ(buffer, "");

	M_FreePNG(png);
	fclose(f);
}

//==========================================================================
//
// Decoding image data
//
//==========================================================================

// Each row: a fixture made by tests/data/png/make_fixtures.py and what its header says.
struct FixtureCase
{
	const char *name;
	int width, height, depth, colortype, interlace;
};
// A width of 13 leaves the last byte of a row partly used at every depth below 8: at depth 1 a row
// takes two bytes with three bits to spare. It also gives the interlace passes uneven sizes, while
// the 8 x 8 pair is exactly one interlace block.
static const FixtureCase fixtureCases[] = {
	{ "t0_d1.png", 13, 11, 1, 0, 0 }, { "t0_d1_i.png", 13, 11, 1, 0, 1 },
	{ "t0_d2.png", 13, 11, 2, 0, 0 }, { "t0_d2_i.png", 13, 11, 2, 0, 1 },
	{ "t0_d4.png", 13, 11, 4, 0, 0 }, { "t0_d4_i.png", 13, 11, 4, 0, 1 },
	{ "t0_d8.png", 13, 11, 8, 0, 0 }, { "t0_d8_i.png", 13, 11, 8, 0, 1 },
	{ "t2_d8.png", 13, 11, 8, 2, 0 }, { "t2_d8_i.png", 13, 11, 8, 2, 1 },
	{ "t3_d1.png", 13, 11, 1, 3, 0 }, { "t3_d1_i.png", 13, 11, 1, 3, 1 },
	{ "t3_d2.png", 13, 11, 2, 3, 0 }, { "t3_d2_i.png", 13, 11, 2, 3, 1 },
	{ "t3_d4.png", 13, 11, 4, 3, 0 }, { "t3_d4_i.png", 13, 11, 4, 3, 1 },
	{ "t3_d8.png", 13, 11, 8, 3, 0 }, { "t3_d8_i.png", 13, 11, 8, 3, 1 },
	{ "t4_d8.png", 13, 11, 8, 4, 0 }, { "t4_d8_i.png", 13, 11, 8, 4, 1 },
	{ "t6_d8.png", 13, 11, 8, 6, 0 }, { "t6_d8_i.png", 13, 11, 8, 6, 1 },
	{ "t0_d8_8x8.png", 8, 8, 8, 0, 0 }, { "t0_d8_8x8_i.png", 8, 8, 8, 0, 1 },
};

TEST(PNGDecode, EveryColourTypeDepthAndInterlace)
{
	for (const FixtureCase &c : fixtureCases)
	{
		std::string path = std::string(TARVEL_TEST_DATA) + "/png/" + c.name;
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr) << path;
		Decoded d = DecodeFile(f);
		fclose(f);
		ASSERT_TRUE(d.ok) << c.name;
		EXPECT_EQ(d.width, c.width) << c.name;
		EXPECT_EQ(d.height, c.height) << c.name;
		EXPECT_EQ(d.depth, c.depth) << c.name;
		EXPECT_EQ(d.colortype, c.colortype) << c.name;
		EXPECT_EQ(d.interlace, c.interlace) << c.name;
		EXPECT_EQ(d.pixels, ExpectedPattern(c.width, c.height, c.depth, c.colortype)) << c.name;
	}
}

TEST(PNGDecode, NoiseThroughEveryFilter)
{
	// The fixtures hold the first 768 bytes of the generator's sequence, row by row.
	std::vector<uint8_t> expected;
	uint32_t seed = 1;
	// Both files must decode to these same pixels, so one expected sequence serves the plain and
	// the interlaced case.
	for (int i = 0; i < 16 * 16 * 3; ++i)
	{
		seed = seed * 1103515245 + 12345;
		expected.push_back(uint8_t(seed >> 16));
	}
	for (const char *name : { "t2_d8_noise.png", "t2_d8_noise_i.png" })
	{
		std::string path = std::string(TARVEL_TEST_DATA) + "/png/" + name;
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr) << path;
		Decoded d = DecodeFile(f);
		fclose(f);
		ASSERT_TRUE(d.ok) << name;
		EXPECT_EQ(d.pixels, expected) << name;
	}
}

TEST(PNGDecode, InterlacedImageOneRowHigh)
{
	std::string path = std::string(TARVEL_TEST_DATA) + "/png/t0_d4_5x1_i.png";
	FILE *f = fopen(path.c_str(), "rb");
	ASSERT_NE(f, nullptr) << path;
	// Interlace passes 3, 5 and 7 start at rows 4, 2 and 1, so an image of one row has nothing in
	// them, and the decoder must neither take input nor write pixels for them. Two extra rows of
	// five bytes catch stray writes.
	Decoded d = DecodeFile(f, 2);
	fclose(f);
	ASSERT_TRUE(d.ok);
	std::vector<uint8_t> expected = ExpectedPattern(5, 1, 4, 0);
	expected.resize(15, 0xEE);	// the rows below the image are not touched
	EXPECT_EQ(d.pixels, expected);
}

TEST(PNGDecode, TwoBitGreyRow)
{
	// 0x1B is 00 01 10 11 in binary: the samples 0, 1, 2 and 3 from the high bits down, each
	// scaled by 0x55.
	Decoded d = DecodeBytes(BuildPNG(4, 1, 2, 0, 0, Deflate({ 0, 0x1B })));
	ASSERT_TRUE(d.ok);
	EXPECT_EQ(d.pixels, std::vector<uint8_t>({ 0x00, 0x55, 0xAA, 0xFF }));
}

TEST(PNGDecode, PaethTies)
{
	// Second row: pixel 1 has left 13, up 4, upper-left 10, where up and upper-left are equally
	// near the estimate 7 (up wins); pixel 3 has left 4, up 13, upper-left 10, where left and
	// upper-left are (left wins).
	Decoded d = DecodeBytes(BuildPNG(4, 2, 8, 0, 0, Deflate({ 0, 10, 4, 10, 13, 4, 3, 0, 250, 0 })));
	ASSERT_TRUE(d.ok);
	// Pixel 0 has no left neighbour and adds 3 to the 10 above it. Pixel 2 adds 250 to the 10
	// above and wraps at 256 to 4, which is the left value pixel 3 needs for its tie.
	EXPECT_EQ(d.pixels, std::vector<uint8_t>({ 10, 4, 10, 13, 13, 4, 4, 4 }));
}

TEST(PNGDecode, UnknownFilterCopiesTheRow)
{
	// PNG defines filters 0 to 4, so the 7 at the start of the first row is unknown.
	Decoded d = DecodeBytes(BuildPNG(3, 2, 8, 0, 0, Deflate({ 7, 1, 2, 3, 2, 1, 1, 1 })));
	ASSERT_TRUE(d.ok);
	// The second row (Up) builds on the copied first one.
	EXPECT_EQ(d.pixels, std::vector<uint8_t>({ 1, 2, 3, 2, 3, 4 }));
}

TEST(PNGDecode, EmptyLastDataChunk)
{
	// As written when the compressed data ends exactly on a chunk boundary.
	std::vector<uint8_t> bytes = BuildPNG(2, 2, 8, 0, 0, Deflate({ 0, 5, 6, 0, 7, 8 }));
	std::vector<uint8_t> emptyIDAT;
	PutChunk(emptyIDAT, "IDAT", {});
	// IEND takes the last 12 bytes, so the empty chunk lands between the real data and the end.
	// Its length of 0 must not be taken for a failure.
	bytes.insert(bytes.end() - 12, emptyIDAT.begin(), emptyIDAT.end());
	Decoded d = DecodeBytes(bytes);
	ASSERT_TRUE(d.ok);
	EXPECT_EQ(d.pixels, std::vector<uint8_t>({ 5, 6, 7, 8 }));
}

TEST(PNGDecode, DataSplitIntoTinyChunks)
{
	std::vector<uint8_t> raw;
	for (int y = 0; y < 9; ++y)
	{
		// The rows use filters 0 to 4 in turn. The bytes pushed after this are filtered data
		// rather than final pixels, so the test compares two decodings with each other and not
		// with raw.
		raw.push_back(uint8_t(y % 5));
		for (int x = 0; x < 9; ++x) raw.push_back(uint8_t(x * y));
	}
	Decoded whole = DecodeBytes(BuildPNG(9, 9, 8, 0, 0, Deflate(raw)));
	// One byte to a chunk makes the decoder cross a chunk boundary between any two bytes of the
	// stream, even inside the zlib header.
	Decoded split = DecodeBytes(BuildPNG(9, 9, 8, 0, 0, Deflate(raw), 1));
	ASSERT_TRUE(whole.ok);
	ASSERT_TRUE(split.ok);
	EXPECT_EQ(whole.pixels, split.pixels);
}

// Each row: what is wrong with the image data, which the decoder must refuse.
struct RefuseCase
{
	const char *what;
	std::function<std::vector<uint8_t>()> build;
	// Taken off the pitch given to the decoder: with 1, rows of four bytes get a pitch of 3.
	int pitchLess;
};

TEST(PNGDecode, RefusesWhatItCannotRead)
{
	// Two rows of four samples, each after a filter byte of 0. This is good data for a 4 x 2 image
	// of 8 bits, so in the pitch case nothing else is wrong.
	const std::vector<uint8_t> rows = { 0, 1, 2, 3, 4, 0, 5, 6, 7, 8 };
	const RefuseCase cases[] = {
		{ "16-bit samples", [&] { return BuildPNG(2, 2, 16, 0, 0, Deflate(rows)); }, 0 },
		{ "bit depth 3", [&] { return BuildPNG(2, 2, 3, 0, 0, Deflate(rows)); }, 0 },
		{ "cut short", [&] {
			std::vector<uint8_t> z = Deflate(rows);
			z.resize(z.size() / 2);
			return BuildPNG(4, 2, 8, 0, 0, z); }, 0 },
		{ "not zlib data", [&] { return BuildPNG(4, 2, 8, 0, 0, { 0x12, 0x34, 0x56, 0x78, 0x9A }); }, 0 },
		{ "rows wider than the pitch", [&] { return BuildPNG(4, 2, 8, 0, 0, Deflate(rows)); }, 1 },
	};
	for (const RefuseCase &c : cases)
	{
		std::vector<uint8_t> bytes = c.build();
		FILE *f = FileOf(bytes);
		PNGHandle *png = M_VerifyPNG(f);
		// The chunks themselves are well formed, so the file opens and the refusal has to come
		// from M_ReadIDAT.
		ASSERT_NE(png, nullptr) << c.what;
		uint8_t ihdr[13];
		M_FindPNGChunk(png, PNG_ID('I', 'H', 'D', 'R'));
		png->File->Read(ihdr, 13);
		int width = int(Big32(ihdr)), height = int(Big32(ihdr + 4));
		std::vector<uint8_t> buffer(64 * 64, 0);
		unsigned int idatlen = M_FindPNGChunk(png, PNG_ID('I', 'D', 'A', 'T'));
		// All cases are greyscale at one byte a decoded pixel, so the width is also the full
		// pitch.
		EXPECT_FALSE(M_ReadIDAT(png->File, buffer.data(), width, height, width - c.pitchLess, ihdr[8], ihdr[9], ihdr[12], idatlen)) << c.what;
		M_FreePNG(png);
		fclose(f);
	}
}

// IMGZ images: plain and packed data, sizes refused, data cut short.
#include <gtest/gtest.h>

#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "imagetextures.h"
#include "w_wad.h"

using namespace testsupport;

// Builds IMGZ lumps in memory, mounts each as a one-entry WAD and checks what the texture code
// makes of it. The header comes to 24 bytes, followed by the pixel data as given. Decoded images
// come back as strings that the tests compare byte for byte, with "none" for a refused lump.
static std::string IMGZ(int w, int h, int left, int top, bool packed, const std::string &data)
{
	std::string s = "IMGZ";
	s += char(w & 255);
	s += char(w >> 8);
	s += char(h & 255);
	s += char(h >> 8);
	s += char(left & 255);
	// A negative offset is stored as two's complement, low byte first: -5 becomes FB FF.
	s += char((left >> 8) & 255);
	s += char(top & 255);
	s += char((top >> 8) & 255);
	s += char(packed ? 1 : 0);
	s += std::string(11, '\0');
	return s + data;
}

// The image of an IMGZ lump, column-major, or "none" when it is refused.
static std::string Decode(const std::string &lump, FTexture **keep = nullptr)
{
	TempDir dir;
	MountWads(dir, { BuildWad({ { "I", lump } }) });
	FTexture *tex = FTexture::CreateTexture(0, TEXUSE_Graphic);
	// The cast gives null both for no texture and for one of another type; deleting null does
	// nothing.
	if (dynamic_cast<FIMGZTexture *>(tex) == nullptr)
	{
		delete tex;
		return "none";
	}
	std::string pix((const char *)tex->GetPixels(), size_t(tex->GetWidth()) * tex->GetHeight());
	// With keep set, the caller owns the texture and must delete it; a refused lump leaves *keep
	// untouched.
	if (keep != nullptr) *keep = tex;
	else delete tex;
	return pix;
}

TEST(IMGZTexture, DecodesPlainAndPackedRows)
{
	struct Case { const char *what; std::string lump; std::string pixels; };
	// In packed data a code n from 0 up copies n + 1 bytes, and a negative one repeats the next
	// byte 1 - n times: FE is -2, so FE 09 gives three 9s.
	const Case cases[] = {
		{ "plain 2x2", IMGZ(2, 2, 0, 0, false, "\x01\x02\x03\x04"), "\x01\x03\x02\x04" },
		{ "literal and run", IMGZ(5, 1, 0, 0, true, std::string("\x01\x05\x06\xfe\x09", 5)), "\x05\x06\x09\x09\x09" },
		{ "-128 does nothing", IMGZ(2, 1, 0, 0, true, std::string("\x80\x00\x07\x80\x00\x08", 6)), "\x07\x08" },
		// A run of 4 crosses from row 0 into row 1 of a 3x2 image.
		{ "run across rows", IMGZ(3, 2, 0, 0, true, std::string("\xfd\x02\x01\x03\x04", 5)), "\x02\x02\x02\x03\x02\x04" },
		{ "data cut short", IMGZ(2, 2, 0, 0, false, "\x01\x02"), std::string("\x01\0\x02\0", 4) },
		{ "packed run cut short", IMGZ(2, 2, 0, 0, true, std::string("\x05\x01", 2)), std::string("\x01\0\0\0", 4) },
		{ "width 0", IMGZ(0, 2, 0, 0, false, ""), "none" },
		{ "height 0", IMGZ(2, 0, 0, 0, false, ""), "none" },
		{ "header cut short", IMGZ(2, 2, 0, 0, false, "").substr(0, 20), "none" },
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Decode(c.lump), c.pixels) << c.what;
	}
}

TEST(IMGZTexture, KeepsOffsetsAndTransparentZero)
{
	FTexture *tex = nullptr;
	Decode(IMGZ(2, 2, -5, 7, false, std::string("\x00\x02\x03\x04", 4)), &tex);
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->LeftOffset, -5);
	EXPECT_EQ(tex->TopOffset, 7);
	// The index is used as stored: no remap of 0.
	EXPECT_EQ(tex->GetPixels()[0], 0);
	const FTexture::Span *spans;
	// Column 0 holds 0 above 3, so its first span starts at row 1 and is one pixel long.
	tex->GetColumn(0, &spans);
	EXPECT_EQ(spans[0].TopOffset, 1);
	EXPECT_EQ(spans[0].Length, 1);
	delete tex;
}

// Patches: identification, post decoding (tall patches, overlaps, truncation) and the solid form.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "imagetextures.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

class PatchTest : public ::testing::Test
{
protected:
	void SetUp() override { SetTestPalette(); }

	// Mounts the lumps and makes a patch texture of the first.
	FTexture *Make(const std::vector<ArchiveEntry> &lumps)
	{
		MountWads(dir, { BuildWad(lumps) });
		return FTexture::CreateTexture(0, TEXUSE_Patch);
	}

	std::string Column(FTexture *tex, int x)
	{
		return std::string((const char *)tex->GetColumn(x, nullptr), tex->GetHeight());
	}

	TempDir dir;
};

}

TEST_F(PatchTest, RefusesWhatIsNoPatch)
{
	std::string good = BuildPatch(3, 4, 0, 0, { { { 0, "\x01" } }, {}, {} });
	std::string widthzero = good, huge = good, noright = BuildPatch(1, 4, 0, 0, { {} });
	widthzero[0] = widthzero[1] = 0;
	huge[2] = char(0x01);
	huge[3] = char(0x08);	// height 2049
	// The only column starts one byte after the table.
	noright[8] = 13;

	struct Case { const char *what; std::string data; bool patch; };
	const Case cases[] = {
		{ "good", good, true },
		{ "12 bytes", good.substr(0, 12), false },
		{ "width 0", widthzero, false },
		{ "height 2049", huge, false },
		{ "no column after the table", noright, false },
	};
	for (const Case &c : cases)
	{
		TempDir d;
		MountWads(d, { BuildWad({ { "P", c.data } }) });
		FTexture *tex = FTexture::CreateTexture(0, TEXUSE_Patch);
		EXPECT_EQ(tex != nullptr && dynamic_cast<FPatchTexture *>(tex) != nullptr, c.patch) << c.what;
		delete tex;
	}

	// Width 3 needs the 20 bytes of its table; the column after the table may then be empty.
	std::string table(20, '\0');
	table[0] = 3;
	table[2] = 4;
	for (int x = 0; x < 3; x++) table[8 + 4 * x] = 20;
	TempDir d19, d20;
	MountWads(d19, { BuildWad({ { "P", table.substr(0, 19) } }) });
	EXPECT_EQ(FTexture::CreateTexture(0, TEXUSE_Patch), nullptr);
	MountWads(d20, { BuildWad({ { "P", table } }) });
	FTexture *empty = FTexture::CreateTexture(0, TEXUSE_Patch);
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(Column(empty, 0), std::string(4, '\0'));
	delete empty;
}

TEST_F(PatchTest, DecodesPostsThroughTheRemap)
{
	// Column 0: rows 1-2; column 1: rows 0 and 3 with colour 0 (which the remap sends to 255).
	FTexture *tex = Make({ { "P", BuildPatch(2, 4, 5, -6, { { { 1, "\x07\x08" } }, { { 0, std::string(1, '\0') }, { 3, "\x09" } } }) } });
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(tex->GetWidth(), 2);
	EXPECT_EQ(tex->LeftOffset, 5);
	EXPECT_EQ(tex->TopOffset, -6);
	EXPECT_EQ(Column(tex, 0), std::string("\0\x07\x08\0", 4));
	EXPECT_EQ(Column(tex, 1), std::string("\xff\0\0\x09", 4));

	const FTexture::Span *spans;
	tex->GetColumn(1, &spans);
	EXPECT_EQ(spans[0].TopOffset, 0);
	EXPECT_EQ(spans[0].Length, 1);
	EXPECT_EQ(spans[1].TopOffset, 3);
	EXPECT_EQ(spans[2].Length, 0);

	// Unload and decode again give the same bytes.
	tex->Unload();
	EXPECT_EQ(Column(tex, 0), std::string("\0\x07\x08\0", 4));

	// The front layer of a sky keeps colour 0 see-through.
	tex->SetFrontSkyLayer();
	tex->Unload();
	EXPECT_EQ(Column(tex, 1), std::string("\0\0\0\x09", 4));
	delete tex;
}

TEST_F(PatchTest, TallPostsContinueFromTheRunningTop)
{
	// Deltas 0, 200, 100: rows 0, 200 and 300.
	FTexture *tex = Make({ { "P", BuildPatch(1, 400, 0, 0, { { { 0, "\x01" }, { 200, "\x02" }, { 100, "\x03" } } }) } });
	ASSERT_NE(tex, nullptr);
	std::string col = Column(tex, 0);
	EXPECT_EQ(col[0], 1);
	EXPECT_EQ(col[200], 2);
	EXPECT_EQ(col[300], 3);
	delete tex;

	// At height 256 the third post lies below the picture and is skipped.
	TempDir d;
	MountWads(d, { BuildWad({ { "P", BuildPatch(1, 256, 0, 0, { { { 0, "\x01" }, { 200, "\x02" }, { 100, "\x03" } } }) } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Patch);
	col = Column(tex, 0);
	EXPECT_EQ(col[200], 2);
	EXPECT_EQ(std::count(col.begin(), col.end(), '\x03'), 0);
	delete tex;
}

TEST_F(PatchTest, LaterPostsOverwriteAndEmptyPostsMoveTheTop)
{
	// A 0-length post at 2, then a post at delta 1 (continues from 2: row 3); overlapping posts.
	FTexture *tex = Make({ { "P", BuildPatch(2, 6, 0, 0, {
		{ { 2, "" }, { 1, "\x05" } },
		{ { 0, "\x01\x01\x01\x01" }, { 1, "\x02\x02" } },
	}) } });
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(Column(tex, 0), std::string("\0\0\0\x05\0\0", 6));
	EXPECT_EQ(Column(tex, 1), std::string("\x01\x02\x02\x01\0\0", 6));
	delete tex;
}

TEST_F(PatchTest, PostsStayInsideTheLump)
{
	// A post claiming 200 pixels in a lump that ends after 3 of them: the rest stays transparent.
	std::string lump = BuildPatch(1, 250, 0, 0, { { { 0, std::string(200, '\x04') } } });
	lump.resize(8 + 4 + 3 + 3);
	FTexture *tex = Make({ { "P", lump } });
	ASSERT_NE(tex, nullptr);
	std::string col = Column(tex, 0);
	EXPECT_EQ(col.substr(0, 4), std::string("\x04\x04\x04\0", 4));
	EXPECT_EQ(std::count(col.begin(), col.end(), '\x04'), 3);
	delete tex;
}

TEST_F(PatchTest, HackHackMakesFullPostsSolid)
{
	std::string full(256, '\x06');
	FTexture *tex = Make({ { "P", BuildPatch(2, 256, 3, 4, { { { 0, full } }, { { 0, full } } }) } });
	ASSERT_NE(tex, nullptr);
	tex->HackHack(256);
	EXPECT_FALSE(tex->Masked);
	EXPECT_EQ(tex->LeftOffset, 0);
	EXPECT_EQ(tex->TopOffset, 0);
	EXPECT_EQ(Column(tex, 1), full);
	delete tex;

	// A column of two posts is not one full post: nothing changes.
	TempDir d;
	MountWads(d, { BuildWad({ { "P", BuildPatch(1, 256, 0, 0, { { { 0, "\x01" }, { 5, "\x02" } } }) } }) });
	tex = FTexture::CreateTexture(0, TEXUSE_Patch);
	tex->HackHack(256);
	EXPECT_TRUE(tex->Masked);
	delete tex;
}

TEST_F(PatchTest, RunningTopsTooFarDownToWrapDrawNothing)
{
	// 254 is the largest top delta (255 ends a column), and each post not above the running top
	// adds to it: this many empty posts bring the top within one delta of the largest int. The
	// last post then lies 2^31 rows down and must be skipped like any post below the picture.
	const int posts = 2147483647 / 254;
	std::string lump = BuildPatch(1, 16, 0, 0, { {} });
	lump.resize(12);
	lump.reserve(12 + size_t(posts) * 4 + 6);
	for (int i = 0; i < posts; i++) lump.append("\xfe\0\0\0", 4);
	lump.append("\xfe\x01\0\x07\0\xff", 6);
	FTexture *tex = Make({ { "P", lump } });
	ASSERT_NE(tex, nullptr);
	EXPECT_EQ(Column(tex, 0), std::string(16, '\0'));
	delete tex;
}

// Columns may share posts, so a lump of one long chain of empty posts that every column starts
// in would cost its width times the chain to decode. A column that does not overlap itself has
// fewer posts than rows, and a few empty ones to move the top: a column reads at most twice its
// height plus 256 posts.
TEST_F(PatchTest, AColumnReadsABoundedNumberOfPosts)
{
	struct Case { int emptyposts; bool drawn; };
	const Case cases[] = { { 2 * 4 + 255, true }, { 2 * 4 + 256, false } };
	for (const Case &c : cases)
	{
		std::vector<Post> posts(size_t(c.emptyposts), Post{ 0, "" });
		posts.push_back(Post{ 0, "\x07" });
		TempDir d;
		MountWads(d, { BuildWad({ { "P", BuildPatch(1, 4, 0, 0, { posts }) } }) });
		FTexture *tex = FTexture::CreateTexture(0, TEXUSE_Patch);
		ASSERT_NE(tex, nullptr);
		EXPECT_EQ(Column(tex, 0)[0], c.drawn ? '\x07' : '\0') << c.emptyposts << " posts before the last";
		delete tex;
	}
}

// Build engine ART files: which files are found and in what order, the textures of their tiles,
// offsets, the reversed palette indices, the tiles' animations and their sprite rotations.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/texturefixture.h"
#include "support/wadbuilder.h"
#include "support/zipbuilder.h"
#include "sprites.h"
#include "textures.h"
#include "w_wad.h"

using namespace testsupport;

namespace
{

// Builds ART images in memory, packs them into a pk3, mounts it and lets TexMan.Init turn the
// tiles into textures. The tests then look the tiles up by name and check the texture manager's
// animations and the global SpriteFrames list. The managers are global, so a mount clears what the
// previous one left, and one test can try several sets of files in turn. Lookups make sense only
// after a mount.
struct Tile
{
	int width, height;
	// As the tests use it: frame count in the low bits, animation kind in bits 6 and 7, signed x
	// and y offsets in the next two bytes, speed from bit 24 and rotation kind from bit 28.
	uint32_t anim = 0;
	BYTE fill = 1;
};

std::string Art(int first, const std::vector<Tile> &tiles, int last = -1)
{
	// A negative last means work it out: three tiles from 42 end at 44, and no tiles from 100 end
	// at 99.
	if (last < 0) last = first + int(tiles.size()) - 1;
	std::string s;
	// Low byte first whatever the host's byte order: 42 becomes 2A 00 00 00.
	auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) s += char(v >> (8 * i)); };
	auto put16 = [&](int v) { s += char(v & 255); s += char(v >> 8); };
	put32(1);
	put32(uint32_t(tiles.size()));
	put32(uint32_t(first));
	put32(uint32_t(last));
	// Widths, heights and animation words are separate arrays, so these loops cannot be merged
	// into one per tile.
	for (const Tile &t : tiles) put16(t.width);
	for (const Tile &t : tiles) put16(t.height);
	for (const Tile &t : tiles) put32(t.anim);
	for (const Tile &t : tiles) s.append(size_t(t.width) * t.height, char(t.fill));
	return s;
}

class ArtTest : public ::testing::Test
{
protected:
	void SetUp() override { SetTestPalette(); }
	void TearDown() override
	{
		TexMan.DeleteAll();
		Wads.DeleteAll();
	}

	// Starts the texture manager over a pk3 of these files.
	void Start(const std::vector<ZipEntry> &files, const std::vector<std::string> &extra = {})
	{
		// Textures go before the lumps they were made from.
		TexMan.DeleteAll();
		Wads.DeleteAll();
		std::vector<std::string> images = { BuildZip(files) };
		images.insert(images.end(), extra.begin(), extra.end());
		MountWads(dir, images);
		TexMan.Init();
	}

	// Null when no such tile was loaded. Inside the fixture this name hides the struct, hence
	// ::Tile in the tests.
	FTexture *Tile(int n)
	{
		// Room for BTIL, four digits and the terminator.
		char name[9];
		snprintf(name, sizeof(name), "BTIL%04d", n);
		return TexMan.FindTexture(name, TEXUSE_BuildTile, 0);
	}

	TempDir dir;
};

TEST_F(ArtTest, TilesBecomeTextures)
{
	std::vector<::Tile> tiles = { { 32, 64, 0x00FF0300u, 0xFF }, { 0, 5 }, { 2, 2, 0, 0 } };
	Start({ MakeZipEntry("tiles000.art", Art(42, tiles)) });
	FTexture *t = Tile(42);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->GetWidth(), 32);
	EXPECT_EQ(t->GetHeight(), 64);
	// Offsets count from the tile's centre: 0x00FF0300 holds x 3 and y 0xFF, which is -1.
	EXPECT_EQ(t->LeftOffset, 16 + 3);
	EXPECT_EQ(t->TopOffset, 32 - 1);
	EXPECT_EQ(t->UseType, TEXUSE_BuildTile);
	EXPECT_EQ(t->GetPixels()[0], 0) << "index 255 becomes the transparent 0";
	EXPECT_EQ(Tile(43), nullptr) << "a tile of no size makes no texture";
	ASSERT_NE(Tile(44), nullptr);
	EXPECT_EQ(Tile(44)->GetPixels()[0], 255);
}

TEST_F(ArtTest, FilesAreFoundInOneRunOfNumbers)
{
	// tiles002.art without tiles001.art is never reached; a file of no tiles is dropped but the
	// search goes on.
	Start({ MakeZipEntry("tiles000.art", Art(0, { { 1, 1 } })),
		MakeZipEntry("tiles001.art", Art(100, {}, 99)),
		MakeZipEntry("tiles002.art", Art(5, { { 1, 1 } })),
		MakeZipEntry("tiles004.art", Art(9, { { 1, 1 } })) });
	EXPECT_NE(Tile(0), nullptr);
	EXPECT_NE(Tile(5), nullptr);
	// The missing tiles003.art ends the search before this file.
	EXPECT_EQ(Tile(9), nullptr);

	Start({ MakeZipEntry("tiles001.art", Art(0, { { 1, 1 } })) });
	EXPECT_EQ(Tile(0), nullptr) << "no tiles000.art: no tiles at all";

	// Beside the archive holding a Blood palette, the files on disk come first.
	dir.AddFile("tiles000.art", Art(7, { { 1, 1 } }));
	Start({ MakeZipEntry("blood.pal", std::string(768, '\0')), MakeZipEntry("tiles001.art", Art(8, { { 1, 1 } })),
		MakeZipEntry("tiles000.art", Art(99, { { 1, 1 } })) });
	EXPECT_NE(Tile(7), nullptr);
	EXPECT_NE(Tile(8), nullptr);
	EXPECT_EQ(Tile(99), nullptr);
}

TEST_F(ArtTest, Animations)
{
	// A speed step doubles the time from 1000/120 ms, fractions dropped: speed 0 gives 8, 2 gives
	// 33, 4 gives 133. Kind bits of zero mean no animation, even with a frame count of 3.
	struct Case { uint32_t anim; int frames; DWORD ms; BYTE kind; } cases[] =
	{
		{ 3 | 0x80 | (2u << 24), 3, 33, FAnimDef::AnimForward },
		{ 3 | 0xC0, 3, 8, FAnimDef::AnimBackward },
		{ 2 | 0x40 | (4u << 24), 2, 133, FAnimDef::AnimOscillateUp },
		{ 3, 0, 0, 0 },
	};
	for (const Case &c : cases)
	{
		Start({ MakeZipEntry("tiles000.art", Art(0, { { 1, 1, c.anim }, { 1, 1 }, { 1, 1 } })) });
		const TArray<FAnimDef *> &anims = TexMan.GetAnimations();
		if (c.frames == 0)
		{
			EXPECT_EQ(anims.Size(), 0u);
			continue;
		}
		ASSERT_EQ(anims.Size(), 1u) << c.anim;
		EXPECT_EQ(anims[0]->FrameCount, c.frames);
		EXPECT_EQ(anims[0]->Frames[0].MinTime, c.ms);
		EXPECT_EQ(anims[0]->AnimKind, c.kind);
	}
}

// Rotation kind 1 gives five views, the right side's mirrored for the left; kind 2 eight views;
// the views are the tiles that follow. Other kinds add no sprite frame.
TEST_F(ArtTest, RotationsBecomeSpriteFrames)
{
	// Two slots share a view. Flip 0x00FC sets bits 2 to 7, so those slots mirror views 1 to 3,
	// which slots 10 to 15 show unmirrored.
	struct Case { uint32_t kind; int views[16]; WORD flip; } cases[] =
	{
		{ 1, { 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 2, 2, 1, 1 }, 0x00FC },
		{ 2, { 0, 0, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1 }, 0 },
		{ 0, {}, 0 },
		{ 3, {}, 0 },
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.kind);
		// Kind 2 reaches view 7, so tiles 500 to 507 must all exist.
		std::vector<::Tile> tiles(8, ::Tile{ 1, 1 });
		tiles[0].anim = c.kind << 28;
		Start({ MakeZipEntry("tiles000.art", Art(500, tiles)) });
		FTexture *t = Tile(500);
		ASSERT_NE(t, nullptr);
		if (c.kind != 1 && c.kind != 2)
		{
			EXPECT_EQ(t->Rotations, 0xFFFF);
			// Earlier cases added frames, so this also needs a new start to empty the list.
			EXPECT_EQ(SpriteFrames.Size(), 0u);
			continue;
		}
		ASSERT_LT(t->Rotations, SpriteFrames.Size());
		const spriteframe_t &frame = SpriteFrames[t->Rotations];
		FTextureID first = TexMan.CheckForTexture("BTIL0500", TEXUSE_BuildTile);
		for (int slot = 0; slot < 16; slot++)
		{
			EXPECT_EQ(frame.Texture[slot], first + c.views[slot]) << "slot " << slot;
		}
		EXPECT_EQ(frame.Flip, c.flip);
		EXPECT_EQ(frame.Voxel, nullptr);
	}
}

TEST_F(ArtTest, DamagedFilesAreDropped)
{
	std::string art = Art(0, { { 4, 4 }, { 3, 3 } });
	// The whole file is 57 bytes. From length 48 tile 0's pixels are complete, yet a cut in tile 1
	// still drops both.
	for (size_t len = 0; len < art.size(); len++)
	{
		Start({ MakeZipEntry("tiles000.art", art.substr(0, len)) });
		EXPECT_EQ(Tile(0), nullptr) << len;
	}
	std::string bad = art;
	bad[0] = 2;
	Start({ MakeZipEntry("tiles000.art", bad) });
	EXPECT_EQ(Tile(0), nullptr) << "version 2";
}

}

// KVX voxel models: a small model built here, read back, and every kind of damage refused.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "info.h"
#include "sprites.h"
#include "voxels.h"
#include "textures.h"
#include "support/consolecapture.h"
#include "support/kvxbuilder.h"
#include "support/mapbuilder.h"
#include "support/tempfile.h"
#include "support/wadbuilder.h"
#include "v_palette.h"
#include "support/testpalette.h"

namespace
{

// One mip level of sizex x sizey columns, each column one slab of height 2 at z 1 in colour
// x * 16 + y; pivots 8.0 by 8.0 by 2.0.
struct KvxLevel
{
	int sizex = 2, sizey = 2, sizez = 4;
	int firstxoffset = 0;			// added to the first x offset
	std::vector<int> slabz;			// per column, the slab's top z; default 1

	std::string Build() const
	{
		std::string slabs;
		std::vector<int> xoffs, xyoffs;
		for (int x = 0; x < sizex; ++x)
		{
			int xstart = int(slabs.size());
			xoffs.push_back(xstart);
			for (int y = 0; y < sizey; ++y)
			{
				xyoffs.push_back(int(slabs.size()) - xstart);
				int c = x * sizey + y;
				int z = c < int(slabz.size()) ? slabz[size_t(c)] : 1;
				slabs += char(z);
				slabs += char(2);
				slabs += char(0x3F);
				slabs += char(x * 16 + y);
				slabs += char(x * 16 + y + 1);
			}
			xyoffs.push_back(int(slabs.size()) - xstart);
		}
		xoffs.push_back(int(slabs.size()));
		return testsupport::KvxAssemble(sizex, sizey, sizez, 8 << 8, 8 << 8, 2 << 8, xoffs, xyoffs, slabs, firstxoffset);
	}
};

std::string Palette()
{
	std::string pal;
	for (int i = 0; i < 256; ++i)
	{
		pal += char(i / 4);
		pal += char(63 - i / 4);
		pal += char(i / 8);
	}
	return pal;
}

FVoxel *Load(const std::string &kvx)
{
	return R_LoadKVXData((const BYTE *)kvx.data(), int(kvx.size()));
}

TEST(Voxels, ReadsLevelsAndPalette)
{
	KvxLevel big, small;
	small.sizex = small.sizey = 1;
	std::unique_ptr<FVoxel> vox(Load(big.Build() + small.Build() + Palette()));
	ASSERT_NE(vox, nullptr);
	EXPECT_EQ(vox->NumMips, 2);
	const FVoxelMipLevel &m = vox->Mips[0];
	EXPECT_EQ(m.SizeX, 2);
	EXPECT_EQ(m.SizeZ, 4);
	EXPECT_EQ(m.PivotX, 8 << 8);
	// A later level takes the first level's pivots, halved per level.
	EXPECT_EQ(vox->Mips[1].PivotX, 4 << 8);
	EXPECT_EQ(vox->Mips[1].PivotZ, 1 << 8);
	const kvxslab_t *slab = (const kvxslab_t *)(m.SlabData + m.OffsetX[1] + m.OffsetXY[1 * 3 + 1]);
	EXPECT_EQ(slab->ztop, 1);
	EXPECT_EQ(slab->zleft, 2);
	EXPECT_EQ(slab->col[0], 17);
	ASSERT_NE(vox->Palette, nullptr);
	EXPECT_EQ(vox->Palette[3 * 10 + 1], 63 - 2);

	testsupport::UseDistinctPalette();
	vox->Remap();
	EXPECT_EQ(vox->Palette, nullptr);
	vox->Remap();	// only once
}

// Two models of one palette remapped under two game palettes: the second gets the nearest colours
// of the palette in use then, not the table made for the first.
TEST(Voxels, RemapFollowsTheGamePalette)
{
	KvxLevel level;
	const std::string kvx = level.Build() + Palette();
	auto slabColour = [](const FVoxel &vox) {
		const FVoxelMipLevel &m = vox.Mips[0];
		return ((const kvxslab_t *)(m.SlabData + m.OffsetX[1] + m.OffsetXY[1 * 3 + 1]))->col[0];
	};
	testsupport::UseDistinctPalette();
	std::unique_ptr<FVoxel> first(Load(kvx));
	ASSERT_NE(first, nullptr);
	first->Remap();
	const int before = slabColour(*first);
	ASSERT_GT(before, 0);

	// Entries 1 to 255 in reverse order: the nearest colour moves from index i to 256 - i.
	PalEntry reversed[256];
	memcpy(reversed, GPalette.Entries, sizeof(reversed));
	for (int i = 1; i < 256; ++i) GPalette.Entries[i] = reversed[256 - i];
	std::unique_ptr<FVoxel> second(Load(kvx));
	ASSERT_NE(second, nullptr);
	second->Remap();
	EXPECT_EQ(slabColour(*second), 256 - before);
	testsupport::UseDistinctPalette();
}

TEST(Voxels, DamagedFilesAreRefused)
{
	KvxLevel good;
	KvxLevel tall;
	tall.slabz = { 3 };		// 3 + 2 rows in a model 4 high
	KvxLevel oversize;
	oversize.sizez = 300;
	std::string shortcount = good.Build();
	shortcount[0] = 23;
	shortcount[1] = shortcount[2] = shortcount[3] = 0;
	std::string hugex = good.Build();
	hugex[4] = char(0xFF), hugex[5] = char(0xFF), hugex[6] = char(0xFF), hugex[7] = 0x7F;
	std::string negy = good.Build();
	negy[11] = char(0x80);
	std::string badxy = good.Build();
	badxy[28 + 3 * 4 + 2] = char(200);	// the second y offset of column 0 past the slabs
	std::string overrun = good.Build();
	overrun[overrun.size() - 4] = char(40);	// the last slab's height runs past the data

	struct Case
	{
		const char *what;
		std::string bytes;
	};
	const Case cases[] = {
		{ "byte count 23", shortcount + Palette() },
		{ "one byte after the palette", good.Build() + Palette() + "x" },
		{ "no palette", good.Build() },
		{ "slab above the model's height", tall.Build() + Palette() },
		{ "height beyond a byte", oversize.Build() + Palette() },
		{ "huge x size", hugex + Palette() },
		{ "negative y size", negy + Palette() },
		{ "x-y offset outside the slabs", badxy + Palette() },
		{ "slab past the data", overrun + Palette() },
		{ "nothing", "" },
	};
	for (const Case &c : cases)
	{
		std::unique_ptr<FVoxel> vox(Load(c.bytes));
		EXPECT_EQ(vox, nullptr) << c.what;
	}
}

// A level whose x offsets do not start at 0 ends the list; the level before it stays, but the
// file as a whole must still end with the palette right after the levels read.
TEST(Voxels, BadLevelEndsTheList)
{
	KvxLevel good, bad;
	bad.firstxoffset = 4;
	std::unique_ptr<FVoxel> vox(Load(good.Build() + bad.Build() + Palette()));
	EXPECT_EQ(vox, nullptr);
	std::unique_ptr<FVoxel> alone(Load(good.Build() + Palette()));
	ASSERT_NE(alone, nullptr);
	EXPECT_EQ(alone->NumMips, 1);
}


// VOXELDEF texts over a game data file with two voxel lumps: which frames get a model, with
// which options, and what is reported.
class VoxelDef : public ::testing::Test
{
protected:
	std::string Run(const std::string &text)
	{
		KvxLevel level;
		std::string kvx = level.Build() + Palette();
		testsupport::WadBuilder wad;
		wad.Add("PLAYPAL", std::string(768, '\x10')).Marker("VX_START").Add("TROOV", kvx).Add("BADV", "nothing")
			.Add("BOSSA-5", kvx).Add("TROO", kvx).Marker("VX_END").Add("VOXELDEF", text);
		InitSpriteList();
		GetSpriteIndex("TROO");
		GetSpriteIndex("BOSS");
		return testsupport::CaptureConsole([&] {
			testsupport::MountWads(dir, { wad.Build(true) });
			TexMan.Init();
			R_InitSprites();
		});
	}
	void TearDown() override
	{
		R_DeinitSpriteData();
		InitSpriteList();
		for (FVoxelDef *def : VoxelDefs) delete def;
		for (FVoxel *vox : Voxels) delete vox;
		VoxelDefs.Clear();
		Voxels.Clear();
	}
	const FVoxelDef *At(const char *sprite, int frame)
	{
		const spritedef_t &spr = sprites[GetSpriteIndex(sprite, false)];
		return frame < spr.numframes ? SpriteFrames[spr.spriteframes + frame].Voxel : nullptr;
	}
	testsupport::TempDir dir;
};

TEST_F(VoxelDef, EntriesAndOptions)
{
	struct Case
	{
		const char *text;
		const char *sprite;
		int frame, frames;		// a frame that gets the model, and the sprite's frame count (the
								// voxel lump TROO gives TROO all 29)
		int placed, dropped;
		fixed_t scale;
		angle_t angle;
	};
	const Case cases[] = {
		{ "TROO = \"TROOV\"", "TROO", 28, 29, 0, 0, FRACUNIT, 0x40000000 },
		// BOSS has only the frame its voxel lump gives: an entry for every frame adds the others.
		{ "BOSS = \"TROOV\"", "BOSS", 28, 29, 0, 0, FRACUNIT, 0x40000000 },
		{ "TROOC = \"TROOV\" { spin = 5 }", "TROO", 2, 29, 5, 5, FRACUNIT, 0x40000000 },
		{ "trooc = \"TROOV\" { placedspin = 5 }", "TROO", 2, 29, 5, 0, FRACUNIT, 0x40000000 },
		{ "BOSSA = \"TROOV\" { droppedspin = -3 scale = 0.5 }", "BOSS", 0, 1, 0, -3, FRACUNIT / 2, 0x40000000 },
		{ "BOSSA = \"TROOV\" { angleoffset = 90 }", "BOSS", 0, 1, 0, 0, FRACUNIT, 0x80000000 },
		{ "BOSSA = \"TROOV\" { angleoffset = -45.0 overridepalette }", "BOSS", 0, 1, 0, 0, FRACUNIT, 0x20000000 },
		// An unknown option's value is skipped, a signed one too, and the options after it still count.
		{ "BOSSA = \"TROOV\" { shade = -3 spin = 4 }", "BOSS", 0, 1, 4, 4, FRACUNIT, 0x40000000 },
		// Values beyond what the fixed-point fields hold saturate (the scale) or wrap as angles do,
		// instead of becoming whatever an overflowing conversion gives.
		{ "BOSSA = \"TROOV\" { scale = 1e30 }", "BOSS", 0, 1, 0, 0, 0x7fffffff, 0x40000000 },
		{ "BOSSA = \"TROOV\" { angleoffset = 1e25 }", "BOSS", 0, 1, 0, 0, FRACUNIT, 0x6d82d82d }, // 1e25 is 64 degrees past a turn
	};
	for (const Case &c : cases)
	{
		std::string out = Run(c.text);
		const FVoxelDef *def = At(c.sprite, c.frame);
		ASSERT_NE(def, nullptr) << c.text << out;
		EXPECT_EQ(sprites[GetSpriteIndex(c.sprite, false)].numframes, c.frames) << c.text;
		EXPECT_EQ(def->PlacedSpin, c.placed) << c.text;
		EXPECT_EQ(def->DroppedSpin, c.dropped) << c.text;
		EXPECT_EQ(def->Scale, c.scale) << c.text;
		EXPECT_EQ(def->AngleOffset, c.angle) << c.text;
		TearDown();
	}
}

TEST_F(VoxelDef, TwoEntriesShareOneModel)
{
	Run("TROOA = \"TROOV\"\nBOSSB = \"TROOV\"");
	ASSERT_NE(At("TROO", 0), nullptr);
	ASSERT_NE(At("BOSS", 1), nullptr);
	EXPECT_EQ(At("TROO", 0)->Voxel, At("BOSS", 1)->Voxel);
	// One model for both entries, and one for each lump named after a sprite.
	EXPECT_EQ(Voxels.Size(), 3u);
}

TEST_F(VoxelDef, Messages)
{
	struct Case
	{
		const char *text;
		const char *message;
	};
	const Case cases[] = {
		{ "TROOA", "Unexpected end of file" },
		{ "= \"TROOV\"", "No sprites specified for voxel." },
		{ "TROOAB = \"TROOV\"", "Sprite name \"TROOAB\" is wrong size." },
		{ "\"\" TROOA = \"TROOV\"", "Sprite name \"\" is wrong size." },
		{ "TROO^X = \"TROOV\"", "is wrong size" },
		{ "TROO_ = \"TROOV\"", "Sprite frame _ is invalid." },
		{ "TROOA = \"NOSUCH\"", "Voxel \"NOSUCH\" not found." },
		{ "TROOA = \"BADV\"", "\"BADV\" is not a valid voxel file." },
		{ "TROOA = \"TROOV\" { shade = 3 }", "Unknown voxel option 'shade'" },
		{ "TROOA = \"TROOV\" { spin = 3", "Unterminated voxel option block" },
		{ "TROOA = \"TROOV\" { scale = 2 }", "Expected" },
	};
	for (const Case &c : cases)
	{
		std::string out = Run(c.text);
		EXPECT_NE(out.find(c.message), std::string::npos) << c.text << ": " << out;
		TearDown();
	}
}


// Voxel lumps named after a sprite: BOSSA-5 gives frame A of BOSS a model spinning at -10
// degrees a second; TROO gives every frame of TROO its model, unless a definition set one.
TEST_F(VoxelDef, LumpsNamedAfterSprites)
{
	Run("TROOB = \"TROOV\"");
	const FVoxelDef *boss = At("BOSS", 0);
	ASSERT_NE(boss, nullptr);
	EXPECT_EQ(boss->PlacedSpin, -10);
	EXPECT_EQ(boss->DroppedSpin, -10);
	EXPECT_EQ(sprites[GetSpriteIndex("BOSS", false)].numframes, 1);
	ASSERT_NE(At("TROO", 0), nullptr);
	ASSERT_NE(At("TROO", 28), nullptr);
	EXPECT_EQ(At("TROO", 0)->PlacedSpin, 0);
	EXPECT_NE(At("TROO", 1), At("TROO", 0));
}

}

// KVX voxel models: a small model built here, read back, and every kind of damage refused.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "r_data/voxels.h"
#include "v_palette.h"
#include "support/testpalette.h"

namespace
{

void Put32(std::string &s, int32_t v)
{
	for (int i = 0; i < 4; ++i) s += char(uint32_t(v) >> (8 * i));
}

void Put16(std::string &s, int v)
{
	s += char(v & 255);
	s += char((v >> 8) & 255);
}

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
		int offsetsize = (sizex + 1) * 4 + sizex * (sizey + 1) * 2;
		std::string out;
		Put32(out, 24 + offsetsize + int(slabs.size()));
		for (int v : { sizex, sizey, sizez, 8 << 8, 8 << 8, 2 << 8 }) Put32(out, v);
		for (size_t i = 0; i < xoffs.size(); ++i) Put32(out, xoffs[i] + offsetsize + (i == 0 ? firstxoffset : 0));
		for (int v : xyoffs) Put16(out, v);
		return out + slabs;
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

}

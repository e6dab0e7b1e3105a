/*
 * Turns a voxel function into one KVX mip level. KvxLevel walks the columns, x outside and y
 * inside, and gathers the slab bytes and both offset tables; KvxAssemble then writes the size,
 * header and tables ahead of the slabs. Numbers go out least significant byte first.
 */
#include "kvxbuilder.h"

#include <vector>

#include "v_palette.h"

namespace testsupport
{

namespace
{

void Put32(std::string &s, int v)
{
	for (int i = 0; i < 4; ++i) s += char(unsigned(v) >> (8 * i));
}

}

std::string KvxLevel(int sizex, int sizey, int sizez, int pivotx, int pivoty, int pivotz,
	const std::function<int(int x, int y, int z)> &voxel)
{
	std::string slabs;
	std::vector<int> xoffs, xyoffs;
	for (int x = 0; x < sizex; ++x)
	{
		int xstart = int(slabs.size());
		xoffs.push_back(xstart);
		for (int y = 0; y < sizey; ++y)
		{
			// Counted from this x column's own start, so the first entry of each x is 0.
			xyoffs.push_back(int(slabs.size()) - xstart);
			for (int z = 0; z < sizez;)
			{
				if (voxel(x, y, z) < 0)
				{
					z++;
					continue;
				}
				// A run of solid voxels becomes one slab: solid z 2 to 4 gives the bytes 2, 3,
				// 0x3F and three colours.
				int top = z;
				std::string colours;
				for (; z < sizez && voxel(x, y, z) >= 0; ++z) colours += char(voxel(x, y, z));
				slabs += char(top);
				slabs += char(colours.size());
				slabs += char(0x3F);
				slabs += colours;
			}
		}
		// The closing entry ends the last y column, which makes sizey + 1 entries for each x.
		xyoffs.push_back(int(slabs.size()) - xstart);
	}
	xoffs.push_back(int(slabs.size()));
	return KvxAssemble(sizex, sizey, sizez, pivotx << 8, pivoty << 8, pivotz << 8, xoffs, xyoffs, slabs);
}

std::string KvxAssemble(int sizex, int sizey, int sizez, int pivotx, int pivoty, int pivotz,
	const std::vector<int> &xoffs, const std::vector<int> &xyoffs, const std::string &slabs, int firstxoffset)
{
	// For a 2 x 2 model: 3 * 4 + 2 * 3 * 2 = 24 bytes.
	int offsetsize = (sizex + 1) * 4 + sizex * (sizey + 1) * 2;
	std::string out;
	// The size counts the six header numbers (24 bytes) but not itself.
	Put32(out, 24 + offsetsize + int(slabs.size()));
	for (int v : { sizex, sizey, sizez, pivotx, pivoty, pivotz }) Put32(out, v);
	// The file counts x offsets from the start of the tables, not of the slabs, so the tables'
	// size is added.
	for (size_t i = 0; i < xoffs.size(); ++i) Put32(out, xoffs[i] + offsetsize + (i == 0 ? firstxoffset : 0));
	for (int v : xyoffs)
	{
		out += char(v & 255);
		out += char((v >> 8) & 255);
	}
	return out + slabs;
}

std::string KvxGamePalette()
{
	std::string pal;
	for (int i = 0; i < 256; ++i)
	{
		PalEntry c = GPalette.Entries[i];
		pal += char(c.GetRed() >> 2);
		pal += char(c.GetGreen() >> 2);
		pal += char(c.GetBlue() >> 2);
	}
	return pal;
}

}

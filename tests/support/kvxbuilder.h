// Builds KVX voxel models in memory: one mip level from a function that says which voxels are
// solid and their colours, with the six-byte header sizes, pivots and offset tables of the
// format, and a 768-byte palette after the levels.
#ifndef TESTS_SUPPORT_KVXBUILDER_H
#define TESTS_SUPPORT_KVXBUILDER_H

#include <functional>
#include <string>
#include <vector>

namespace testsupport
{

// voxel(x, y, z) gives the colour index of a solid voxel, or -1 for empty; z counts down from
// the top. Every slab shows all its faces. Pivots are in whole voxels.
std::string KvxLevel(int sizex, int sizey, int sizez, int pivotx, int pivoty, int pivotz,
	const std::function<int(int x, int y, int z)> &voxel);

// One mip level from its parts: sizes, pivots (8 fraction bits), the x offsets (sizex + 1, from
// the start of the slabs), the x-y offsets (sizex * (sizey + 1), within each x column) and the
// slab bytes; firstxoffset is added to the first x offset, to damage it.
std::string KvxAssemble(int sizex, int sizey, int sizez, int pivotx, int pivoty, int pivotz,
	const std::vector<int> &xoffs, const std::vector<int> &xyoffs, const std::string &slabs, int firstxoffset = 0);

// A palette of 6-bit components: the current game palette's, so that remapping keeps indexes.
std::string KvxGamePalette();

}

#endif

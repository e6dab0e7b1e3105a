// Builds KVX voxel models in memory: one mip level from a function that says which voxels are
// solid and their colours, with the six-byte header sizes, pivots and offset tables of the
// format, and a 768-byte palette after the levels.
#ifndef TESTS_SUPPORT_KVXBUILDER_H
#define TESTS_SUPPORT_KVXBUILDER_H

#include <functional>
#include <string>

namespace testsupport
{

// voxel(x, y, z) gives the colour index of a solid voxel, or -1 for empty; z counts down from
// the top. Every slab shows all its faces. Pivots are in whole voxels.
std::string KvxLevel(int sizex, int sizey, int sizez, int pivotx, int pivoty, int pivotz,
	const std::function<int(int x, int y, int z)> &voxel);

// A palette of 6-bit components: the current game palette's, so that remapping keeps indexes.
std::string KvxGamePalette();

}

#endif

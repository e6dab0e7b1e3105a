// Feeds arbitrary bytes to the KVX voxel reader. A model it accepts is walked the way the drawer
// walks it, column by column and slab by slab, so an offset or slab that the checks let through
// outside the model's data shows as a memory error.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <vector>
#include "voxels.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size > (1u << 24)) return 0;
	// A copy of exactly the input's size, so a read past it is caught.
	std::vector<BYTE> bytes(data, data + size);
	FVoxel *vox = R_LoadKVXData(bytes.empty() ? nullptr : bytes.data(), int(size));
	if (vox == nullptr) return 0;
	unsigned sum = 0;
	for (int m = 0; m < vox->NumMips; ++m)
	{
		const FVoxelMipLevel &mip = vox->Mips[m];
		for (int x = 0; x < mip.SizeX; ++x)
		{
			const BYTE *column = mip.SlabData + mip.OffsetX[x];
			for (int y = 0; y < mip.SizeY; ++y)
			{
				const short *xy = mip.OffsetXY + x * (mip.SizeY + 1) + y;
				const BYTE *p = column + (unsigned short)xy[0];
				const BYTE *end = column + (unsigned short)xy[1];
				while (p + 2 < end)
				{
					const kvxslab_t *slab = (const kvxslab_t *)p;
					for (int z = 0; z < slab->zleft && p + 3 + z < end; ++z) sum += slab->col[z];
					p += 3 + slab->zleft;
				}
			}
		}
	}
	delete vox;
	return int(sum & 0);
}

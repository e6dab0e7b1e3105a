// Voxel models: KVX lumps of up to five mip levels of column-compressed slabs, checked when
// they are read, and the definitions that attach them to sprite frames.
#ifndef __RES_VOXELS_H__
#define __RES_VOXELS_H__

#include "basictypes.h"
#include "tarray.h"

// One slab of a column: zleft voxels from ztop, their face bits, then zleft colours.
struct kvxslab_t
{
	BYTE ztop;
	BYTE zleft;
	BYTE backfacecull;	// bits 0, 1: faces across x; 2, 3: across y; 4, 5: across z
	BYTE col[1];
};

struct FVoxelMipLevel
{
	FVoxelMipLevel();
	~FVoxelMipLevel();
	FVoxelMipLevel(const FVoxelMipLevel &) = delete;
	FVoxelMipLevel &operator=(const FVoxelMipLevel &) = delete;

	int SizeX, SizeY, SizeZ;
	fixed_t PivotX, PivotY, PivotZ;		// 8 fraction bits
	int *OffsetX;						// SizeX + 1 byte offsets into SlabData
	short *OffsetXY;					// SizeX * (SizeY + 1) offsets within each x column
	BYTE *SlabData;
	size_t SlabBytes;
	BYTE *Block;						// the one allocation the three point into
};

enum { MAXVOXMIPS = 5 };

struct FVoxel
{
	FVoxel();
	~FVoxel();
	FVoxel(const FVoxel &) = delete;
	FVoxel &operator=(const FVoxel &) = delete;

	int LumpNum;
	int NumMips;
	BYTE *Palette;		// 768 bytes of 6-bit components until remapped, or null
	FVoxelMipLevel Mips[MAXVOXMIPS];

	// Turns the slab colours into game palette indexes once, then drops the palette.
	void Remap();
	void RemovePalette();
};

struct FVoxelDef
{
	FVoxel *Voxel;
	int PlacedSpin;		// degrees per second
	int DroppedSpin;
	fixed_t Scale;
	angle_t AngleOffset;
};

extern TDeletingArray<FVoxel *> Voxels;
extern TDeletingArray<FVoxelDef *> VoxelDefs;

// Reads a model from the bytes of a KVX file; null when any size, offset or slab does not fit.
FVoxel *R_LoadKVXData(const BYTE *data, int length);
FVoxel *R_LoadKVX(int lumpnum);
FVoxelDef *R_LoadVoxelDef(int lumpnum, int spin);
FVoxel *VOX_GetVoxel(int lumpnum);
// Reads every VOXELDEF lump and attaches its models to sprite frames; after the sprite frames.
void R_InitVoxels();

#endif

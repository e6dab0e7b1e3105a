// 3D floors: sectors drawn and walked on inside other sectors, made from a control sector. For
// now the records that the sector extensions hold; the 3D floor code builds and uses them.
#ifndef __P_3DFLOORS_H__
#define __P_3DFLOORS_H__

#include "r_defs.h"

// 3D floor flags.
enum
{
	FF_EXISTS = 0x1,
	FF_SOLID = 0x2,
	FF_RENDERSIDES = 0x4,
	FF_RENDERPLANES = 0x8,
	FF_SEETHROUGH = 0x2000000,
};

// One 3D floor of a sector; owned by the extension of the sector whose list holds it.
struct F3DFloor
{
	struct planeref
	{
		secplane_t *plane;
		const FTextureID *texture;
		sector_t *model;
		int isceiling;
	} bottom, top;

	sector_t *model;		// the control sector
	sector_t *target;		// the sector it stands in
	DWORD flags;
	line_t *master;
	int alpha;
};

// The light between two 3D floors of a sector.
struct lightlist_t
{
	secplane_t plane;
	short *p_lightlevel;
	FDynamicColormap *extra_colormap;
	int flags;
	F3DFloor *lightsource;
	F3DFloor *caster;
};

// The floor under a point at height z: the top of the first solid 3D floor that lies exactly at z
// there, facing up, or else the sector's own floor. A copy: the caller may not change the sector.
secplane_t P_FindFloorPlane(sector_t *sector, fixed_t x, fixed_t y, fixed_t z);

#endif

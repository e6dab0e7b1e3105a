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
	FF_SWIMMABLE = 0x10,
	FF_SEETHROUGH = 0x2000000,
};

// More 3D floor flags, by the names the renderer uses.
enum
{
	F3D_Exists = 0x1,
	F3D_Solid = 0x2,
	F3D_RenderSides = 0x4,
	F3D_RenderPlanes = 0x8,
	F3D_Swimmable = 0x10,
	F3D_NoShade = 0x20,
	F3D_BothPlanes = 0x200,
	F3D_Translucent = 0x800,
	F3D_Fog = 0x1000,
	F3D_InvertPlanes = 0x2000,
	F3D_AllSides = 0x4000,
	F3D_InvertSides = 0x8000,
	F3D_DoubleShadow = 0x10000,
	F3D_UpperTexture = 0x20000,
	F3D_LowerTexture = 0x40000,
	F3D_FadeWalls = 0x8000000,
	F3D_InvertSector = 0x400000,
	F3D_Additive = 0x10000000,
	F3D_Inside = 0x40000000,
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

	// The renderer's: the clip arrays saved when the BSP walk first met the floor in a pass
	// (null otherwise), and the stamp of that pass.
	short *floorclip = nullptr;
	short *ceilingclip = nullptr;
	int validcount = 0;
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

// Whether the sector has 3D floors in it.
inline bool HasXFloors(const sector_t *sec)
{
	return sec != nullptr && sec->e != nullptr && sec->e->XFloor.ffloors.Size() > 0;
}

// The floor under a point at height z: the top of the first solid 3D floor that lies exactly at z
// there, facing up, or else the sector's own floor. A copy: the caller may not change the sector.
secplane_t P_FindFloorPlane(sector_t *sector, fixed_t x, fixed_t y, fixed_t z);

// Narrows a line opening at (x, y) by the solid 3D floors of both sides, as the actor meets them:
// a layer mostly below the actor's middle may become the floor (only when the actor is already at
// or above its top with strictFloor), one mostly above it the ceiling; a layer top within the
// actor's step height lifts that side's lowest floor. Nothing without an actor or when neither
// side has 3D floors. The reference point is not used.
struct FLineOpening;
class AActor;
void P_LineOpening_XFloors(FLineOpening &open, AActor *thing, const line_t *linedef, fixed_t x, fixed_t y,
	fixed_t refx, fixed_t refy, bool strictFloor);

#endif

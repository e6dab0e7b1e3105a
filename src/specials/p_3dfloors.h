// 3D floors: solid or liquid layers inside a sector (the target), shaped by the planes of a
// control sector (the model) that a line special tags to it. The target's list holds them sorted
// from the top down, split where liquids overlap solid layers, with the bands of light they cast.
#ifndef __P_3DFLOORS_H__
#define __P_3DFLOORS_H__

#include "r_defs.h"
#include "colormaps.h"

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
	F3D_ThinFloor = 0x80000,
	F3D_TargetFloorTop = 0x200000,
	F3D_InvertSector = 0x400000,
	F3D_Dynamic = 0x800000,
	F3D_Clipped = 0x1000000,
	F3D_SeeThrough = 0x2000000,
	F3D_ShootThrough = 0x4000000,
	F3D_FadeWalls = 0x8000000,
	F3D_Additive = 0x10000000,
	F3D_Flood = 0x20000000,
	F3D_Inside = 0x40000000,
	F3D_ResetLight = 0x80000000u,
};

// Whether any 3D floor has been made since the program started: until then no sector has one, and
// the renderer need not look at every seg's back sector for them.
extern bool P_Made3DFloors;

// One 3D floor of a sector; owned by the extension of the sector whose list holds it.
struct F3DFloor
{
	struct planeref
	{
		secplane_t *plane;
		const FTextureID *texture;
		sector_t *model;
		int isceiling;
		const fixed_t *texheight = nullptr;	// the texture z of the plane's side of its sector
		int vindex = -1;
		bool copied = false;				// taken from another 3D floor (a clipped piece)
	} bottom, top;

	short *toplightlevel = nullptr;	// the light under the top plane
	sector_t *model;		// the control sector
	sector_t *target;		// the sector it stands in
	DWORD flags;
	line_t *master;
	int alpha;				// 0..255, 65536 when a plane is sloped

	// The renderer's: the clip arrays saved when the BSP walk first met the floor in a pass
	// (null otherwise), and the stamp of that pass.
	short *floorclip = nullptr;
	short *ceilingclip = nullptr;
	int validcount = 0;

	// The colour map its light band and walls use, and the fade blended over it (0 none).
	FDynamicColormap *GetColormap() const;
	PalEntry GetBlend() const;
	// Refreshes a band's colour map for a change of the model's or target's colour or fade.
	void UpdateColormap(FDynamicColormap *&map) const;

	// Notes that a 3D floor now exists, however it was made.
	struct FMadeMark
	{
		FMadeMark() { P_Made3DFloors = true; }
	} made;
};

// The light between two 3D floors of a sector.
struct lightlist_t
{
	secplane_t plane;
	short *p_lightlevel;
	FDynamicColormap *extra_colormap;
	PalEntry blend;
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

// Level set-up: the 3D-floor line specials become 3D floors, then every sector is recalculated.
void P_Spawn3DFloors();
// The line's 3D floor of that type in every sector tagged by its first argument. Returns 1.
int P_Set3DFloor(line_t *line, int type, int flags, int alpha);
// One 3D floor of model in target, unless model already gives target one (inside copies excepted).
void P_Add3DFloor(sector_t *target, sector_t *model, line_t *master, int flags, int alpha);

// Re-sorts and re-clips the sector's 3D floors and rebuilds its light bands; after a plane moved.
void P_Recalculate3DFloors(sector_t *sector);
// The same for every sector that this control sector has 3D floors in, then for itself.
void P_RecalculateAttached3DFloors(sector_t *sector);
// Refreshes the colour maps of the light bands after a colour or fade change.
void P_RecalculateLights(sector_t *sector);
void P_RecalculateAttachedLights(sector_t *sector);

// The light band that covers a plane of the sector (the band above it for an underside).
lightlist_t *P_GetPlaneLight(sector_t *sector, secplane_t *plane, bool underside);

// The index of the solid 3D floor under (floor) or over z at (x, y), with its height in
// foundHeight; -1 when z is outside the sector's planes or no layer qualifies. With above, the
// index before the first layer whose top (when floor) or underside is at or below z.
int P_Find3DFloor(sector_t *sector, fixed_t x, fixed_t y, fixed_t z, bool above, bool floor, fixed_t &foundHeight);

// The damage and terrain of the model sector of a 3D floor the player stands on or is inside.
struct player_t;
void P_PlayerOnSpecial3DFloor(player_t *player);
// The hit-floor (hit-ceiling) sector actions of the model of a solid layer whose top (underside)
// the actor has just reached. True when one was triggered.
bool P_CheckFor3DFloorHit(AActor *mo);
bool P_CheckFor3DCeilingHit(AActor *mo);

#endif

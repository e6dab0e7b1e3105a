// The renderer's bookkeeping for 3D floors: the distinct heights of the 3D-floor planes met in a
// frame, which cut the masked pass into slices, and copies of the column clips taken when a 3D
// floor is first met in a pass, against which its sides and planes are clipped later.
#ifndef __R_3DFLOORS_H__
#define __R_3DFLOORS_H__

#include "basictypes.h"
#include "r_draw.h"
#include "tarray.h"

struct F3DFloor;
struct secplane_t;
struct sector_t;

struct HeightEntry
{
	fixed_t height;
	HeightEntry *prevEntry;
	HeightEntry *nextEntry;
};

struct HeightStack
{
	HeightEntry *height_top;
	HeightEntry *height_cur;
	int height_max;
};

struct ClipCopy
{
	short floorClips[MAXWIDTH];
	short ceilingClips[MAXWIDTH];
	F3DFloor *floor3D;
	ClipCopy *nextCopy;
};

// The bits of fake3D during the masked pass.
enum
{
	FAKE3D_CLIPBOTTOM = 1,	// clip below sclipBottom
	FAKE3D_CLIPTOP = 2,		// clip above sclipTop
	FAKE3D_REFRESHCLIP = 4,	// give the masked walls their sprite clips back
	FAKE3D_DOWN2UP = 8,		// the slices go upwards
};

extern F3DFloor *fakeFloor;
extern fixed_t fakeHeight;
extern fixed_t fakeAlpha;
extern int fakeActive;
// The slice of the masked pass: world heights it is cut at.
extern fixed_t sclipBottom, sclipTop;
// The height list: lowest first, highest last; height_max is its length minus one.
extern HeightEntry *height_top, *height_cur;
extern int height_max;
extern ClipCopy *clip_top, *clip_cur;
extern TArray<HeightStack> toplist;

// Records the plane's height at the eye when it lies strictly between the sector's floor and
// ceiling at their centre; each height once.
void R_3D_AddHeight(secplane_t *add, sector_t *sec);
void R_3D_DeleteHeights();
// Saves the column clips for fakeFloor, which must hold none yet.
void R_3D_NewClip();
void R_3D_ResetClip();
// A sky box's view keeps a height list of its own.
void R_3D_EnterSkybox();
void R_3D_LeaveSkybox();

#endif

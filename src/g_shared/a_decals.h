// Wall decals: pictures stuck to one side of a line. For now the decal record as the renderer
// reads it and its point on the line; placing, spreading, impact limits and the savegame chain
// come with the decal code.
#ifndef __A_DECALS_H__
#define __A_DECALS_H__

#include "dthinker.h"
#include "renderstyle.h"
#include "textures.h"

struct side_t;
struct sector_t;

// Placement bits of a decal's render flags.
enum
{
	RF_RELUPPER = 0x0100,	// z relative to the upper part's anchor
	RF_RELLOWER = 0x0200,	// z relative to the lower part's anchor
	RF_RELMID = 0x0300,		// z relative to the middle part's anchor
	RF_RELMASK = 0x0300,
	RF_CLIPUPPER = 0x0400,	// drawn on the upper part of the wall only
	RF_CLIPMID = 0x0800,	// on the middle part (3D-floor sides)
	RF_CLIPLOWER = 0x0C00,	// on the lower part
	RF_CLIPMASK = 0x0C00,
	// 0x8000 hides a decal, as RF_INVISIBLE (actor.h) does an actor.
};

class DBaseDecal : public DThinker
{
	DECLARE_CLASS(DBaseDecal, DThinker)

public:
	explicit DBaseDecal(int statnum = STAT_DECAL);

	// The decal's world point on the side's line.
	void GetXY(side_t *side, fixed_t &x, fixed_t &y) const;

	DBaseDecal *WallNext = nullptr;		// the next decal of the side's chain
	DBaseDecal **WallPrev = nullptr;	// what points here
	DWORD LeftDistance = 0;				// along the side from its start vertex, 2.30 fixed
	fixed_t Z = 0;						// relative to the anchor of the placement bits
	fixed_t ScaleX = FRACUNIT, ScaleY = FRACUNIT;
	fixed_t Alpha = FRACUNIT;
	DWORD AlphaColor = 0;				// the shade colour: RGB, palette index in the top byte
	int Translation = 0;
	FTextureID PicNum;
	DWORD RenderFlags = 0;
	FRenderStyle RenderStyle;
	sector_t *Sector = nullptr;			// the 3D floor's model sector, for decals on its side
};

#endif

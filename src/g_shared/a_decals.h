// Wall decals: pictures stuck to one side of a line. Permanent decals come from map things and
// scripts; impact decals from shots and blood, limited in number by cl_maxdecals, the oldest
// going first. A decal is in its side's chain from StickToWall until it is destroyed.
#ifndef __A_DECALS_H__
#define __A_DECALS_H__

#include "actor.h"
#include "dthinker.h"
#include "renderstyle.h"
#include "textures.h"
#include "basictypes.h"
#include "dobject.h"
#include "palentry.h"

struct side_t;
struct sector_t;
struct vertex_t;
struct F3DFloor;
class FDecalBase;
class FDecalTemplate;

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
	DBaseDecal(int statnum, fixed_t z);
	explicit DBaseDecal(const DBaseDecal *basis);

	void Serialize(FArchive &arc) override;
	// Unlinks the decal from its side's chain.
	void Destroy() override;

	// The decal's world point on the side's line.
	void GetXY(side_t *side, fixed_t &x, fixed_t &y) const;
	// Appends the decal to the side's chain and turns its absolute z into one relative to the
	// anchor of the wall part at (x, y). The texture of that part, or no texture (0) when the
	// decal may not show there.
	FTextureID StickToWall(side_t *wall, fixed_t x, fixed_t y, F3DFloor *ffloor);
	// Clones of this decal on the neighbouring walls its picture hangs over.
	void Spread(const FDecalTemplate *tpl, side_t *wall, fixed_t x, fixed_t y, fixed_t z, F3DFloor *ffloor);
	virtual DBaseDecal *CloneSelf(const FDecalTemplate *tpl, fixed_t x, fixed_t y, fixed_t z, side_t *wall,
		F3DFloor *ffloor) const;
	void SetShade(DWORD rgb);
	void SetShade(int r, int g, int b);

	// One side's chain in a level archive: a count, then the decals in order.
	static void SerializeChain(FArchive &arc, DBaseDecal **firstptr);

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

protected:
	void SpreadLeft(fixed_t r, vertex_t *v1, side_t *feelwall, F3DFloor *ffloor);
	void SpreadRight(fixed_t r, side_t *feelwall, fixed_t wallsize, F3DFloor *ffloor);
};

class DImpactDecal : public DBaseDecal
{
	DECLARE_CLASS(DImpactDecal, DBaseDecal)
public:
	DImpactDecal();
	explicit DImpactDecal(fixed_t z);

	// An impact decal of the named decal or group; null when there is none or it cannot stick.
	static DImpactDecal *StaticCreate(const char *name, fixed_t x, fixed_t y, fixed_t z, side_t *wall,
		F3DFloor *ffloor, PalEntry color = 0);
	static DImpactDecal *StaticCreate(const FDecalTemplate *tpl, fixed_t x, fixed_t y, fixed_t z, side_t *wall,
		F3DFloor *ffloor, PalEntry color = 0);
	// From an actor's generator, resolving a group first.
	static DImpactDecal *StaticCreate(const FDecalBase *generator, fixed_t x, fixed_t y, fixed_t z, side_t *wall,
		F3DFloor *ffloor, PalEntry color = 0);

	DBaseDecal *CloneSelf(const FDecalTemplate *tpl, fixed_t x, fixed_t y, fixed_t z, side_t *wall,
		F3DFloor *ffloor) const override;
	void Destroy() override;

	// At the start of a level archive's thinkers: a load counts its impact decals afresh.
	static void SerializeTime(FArchive &arc);

	// Removes the oldest impact decal when the limit is reached.
	static void CheckMax();
};

// The number of live impact decals.
extern int ImpactCount;

// Traces from (x, y, z) along angle for up to tracedist and sticks a decal of the template or
// group to the wall hit; null on no wall.
DBaseDecal *ShootDecal(const FDecalBase *tpl, AActor *basisactor, sector_t *sec, fixed_t x, fixed_t y, fixed_t z,
	angle_t angle, fixed_t tracedist, bool permanent);

// The map thing that sticks the decal its args number onto the wall behind it.
class ADecal : public AActor
{
	DECLARE_CLASS(ADecal, AActor)
public:
	void BeginPlay() override;
};

// The spray net command's work: an impact decal of that name on the wall the player looks at.
void SprayDecal(AActor *shooter, const char *name);

#endif

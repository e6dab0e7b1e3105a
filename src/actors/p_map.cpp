// Position checks and the floor and ceiling finder.

#include <math.h>
#include <string.h>

#include "p_map.h"
#include "p_interaction.h"

#include "actor.h"
#include "m_bbox.h"
#include "p_3dfloors.h"
#include "p_3dmidtex.h"
#include "p_blockmap.h"
#include "p_maputl.h"
#include "r_defs.h"
#include "r_state.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "g_level.h"
#include "basictypes.h"
#include "name.h"
#include "p_blood.h"
#include "p_hitscan.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_terrain.h"
#include "a_sectoraction.h"
#include "templates.h"
#include "m_random.h"
#include "p_lnspec.h"
#include "s_sound.h"
#include "version.h"
#include "p_setup.h"
#include "r_main.h"
#include "gamestat.h"
#include "p_user.h"
#include "c_cvars.h"
#include "dobject.h"
#include "m_fixed.h"
#include "tables.h"
#include "tflags.h"
#include <limits.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TArray<line_t *> spechit;
static FRandom pr_checkthing("CheckThing");

namespace
{
// What the last position check found around the actor, kept for the rest of the move that made
// it: the lines crossing the actor's box, from which the link makes its sector node list, which
// hold only when the line walk ran to the end, and only for that actor, place and size.
struct FCheckedArea
{
	unsigned check = 0;			// the number of the check that filled it
	fixed_t radius = 0;
	bool linesWalked = false;
	TArray<line_t *> lines;
};
FCheckedArea Checked;
unsigned CheckCount;			// position checks started

// Whether the lines of check number check, the first started since its caller took the number,
// are those crossing the box of its actor and place: a check started since (one nested in it, run
// by a special while it walked, or one after it) leaves nothing to trust.
__attribute__((always_inline)) inline bool CheckedLinesHold(const AActor *thing, unsigned check)
{
	return Checked.check == check && Checked.linesWalked && Checked.radius == thing->radius;
}
}

// 3D floors one can swim in.
static const DWORD FF_SWIMMABLE_BIT = 0x10;

fixed_t GetCoefficientClosestPointInLine24(const line_t *ld, const FCheckPosition &tm)
{
	int64_t num = int64_t(tm.x - ld->v1->x) * ld->dx + int64_t(tm.y - ld->v1->y) * ld->dy;
	if (num <= 0)
	{
		return 0;
	}
	int64_t den = int64_t(ld->dx) * ld->dx + int64_t(ld->dy) * ld->dy;
	if (num >= den)
	{
		return 1 << 24;
	}
	// Below 2^39 the shifted numerator still fits in 64 bits.
	if (num < (int64_t(1) << 39))
	{
		return fixed_t((num << 24) / den);
	}
	return fixed_t(num / (den >> 24));
}

void P_GetFloorCeilingZ(FCheckPosition &tmf, int flags)
{
	sector_t *sec;
	if (flags & FLOORCEIL_SPAWNSPOT)
	{
		sec = tmf.thing->Sector;
	}
	else
	{
		sec = (flags & FLOORCEIL_SAMESECTOR) ? tmf.thing->Sector : P_PointInSector(tmf.x, tmf.y);
		tmf.floorSourceSector = tmf.ceilingSourceSector = sec;
		tmf.floorz = tmf.dropoffFloorZ = sec->floorplane.ZatPoint(tmf.x, tmf.y);
		tmf.ceilingz = sec->ceilingplane.ZatPoint(tmf.x, tmf.y);
		tmf.floorTex = sec->GetTexture(sector_t::floor);
		tmf.floorterrain = sec->GetTerrain(sector_t::floor);
		tmf.ceilingTex = sec->GetTexture(sector_t::ceiling);
	}
	if (sec->e == nullptr)
	{
		return;
	}
	for (F3DFloor *rover : sec->e->XFloor.ffloors)
	{
		if (!(rover->flags & FF_SOLID) || !(rover->flags & FF_EXISTS))
		{
			continue;
		}
		fixed_t ff_bottom = rover->bottom.plane->ZatPoint(tmf.x, tmf.y);
		fixed_t ff_top = rover->top.plane->ZatPoint(tmf.x, tmf.y);

		if (ff_top > tmf.floorz)
		{
			if (ff_top <= tmf.z || (!(flags & FLOORCEIL_3DRESTRICT) && tmf.thing != nullptr
				&& ff_bottom < tmf.z && ff_top < tmf.z + tmf.thing->MaxStepHeight))
			{
				tmf.dropoffFloorZ = tmf.floorz = ff_top;
				tmf.floorTex = *rover->top.texture;
				tmf.floorterrain = rover->model->GetTerrain(rover->top.isceiling);
			}
		}
		if (ff_bottom <= tmf.ceilingz && ff_bottom > tmf.z + tmf.thing->height)
		{
			tmf.ceilingz = ff_bottom;
			tmf.ceilingTex = *rover->bottom.texture;
		}
	}
}

bool PIT_FindFloorCeiling(line_t *ld, const FBoundingBox &box, FCheckPosition &tmf, int flags)
{
	if (box.Right() <= ld->bbox[BOXLEFT] || box.Left() >= ld->bbox[BOXRIGHT]
		|| box.Top() <= ld->bbox[BOXBOTTOM] || box.Bottom() >= ld->bbox[BOXTOP])
	{
		return true;
	}
	if (box.BoxOnLineSide(ld) != -1 || ld->backsector == nullptr)
	{
		return true;
	}

	fixed_t sx, sy;
	fixed_t refx = tmf.x, refy = tmf.y;
	const sector_t *front = ld->frontsector, *back = ld->backsector;
	bool flat = front->floorplane.a == 0 && front->floorplane.b == 0 && front->ceilingplane.a == 0
		&& front->ceilingplane.b == 0 && back->floorplane.a == 0 && back->floorplane.b == 0
		&& back->ceilingplane.a == 0 && back->ceilingplane.b == 0
		&& (front->e == nullptr || front->e->XFloor.ffloors.Size() == 0)
		&& (back->e == nullptr || back->e->XFloor.ffloors.Size() == 0);
	if (flat)
	{
		sx = tmf.x;
		sy = tmf.y;
	}
	else
	{
		double dx = double(ld->dx), dy = double(ld->dy);
		double r = ((double(tmf.x) - ld->v1->x) * dx + (double(tmf.y) - ld->v1->y) * dy) / (dx * dx + dy * dy)
			* 16777216.0;
		double rr = nearbyint(r);
		if (rr <= 0)
		{
			sx = ld->v1->x;
			sy = ld->v1->y;
		}
		else if (rr >= double(1 << 24))
		{
			sx = ld->v2->x;
			sy = ld->v2->y;
			refx = tmf.thing->X();
			refy = tmf.thing->Y();
		}
		else
		{
			fixed_t ri = fixed_t(rr);
			sx = ld->v1->x + MulScale24(ri, ld->dx);
			sy = ld->v1->y + MulScale24(ri, ld->dy);
		}
	}

	FLineOpening open;
	P_LineOpening(open, tmf.thing, ld, sx, sy, refx, refy, flags);

	if (open.top < tmf.ceilingz)
	{
		tmf.ceilingz = open.top;
	}
	if (open.bottom > tmf.floorz)
	{
		tmf.floorz = open.bottom;
		if (open.bottomSector != nullptr)
		{
			tmf.floorSourceSector = open.bottomSector;
		}
		tmf.touchesMidTexture = open.touchesMidTexture;
		tmf.aboveMidTexture = open.aboveMidTexture;
	}
	else if (open.bottom == tmf.floorz)
	{
		tmf.touchesMidTexture |= open.touchesMidTexture;
		tmf.aboveMidTexture |= open.aboveMidTexture;
	}
	if (open.lowestFloor < tmf.dropoffFloorZ)
	{
		tmf.dropoffFloorZ = open.lowestFloor;
	}
	return true;
}

// Copies the record's floor and ceiling data into the actor.
static void StoreFloorCeiling(AActor *actor, const FCheckPosition &tmf)
{
	actor->floorz = tmf.floorz;
	actor->dropoffFloorZ = tmf.dropoffFloorZ;
	actor->ceilingz = tmf.ceilingz;
	actor->floorTex = tmf.floorTex;
	actor->floorterrain = tmf.floorterrain;
	actor->floorSourceSector = tmf.floorSourceSector;
	actor->ceilingTex = tmf.ceilingTex;
	actor->ceilingSourceSector = tmf.ceilingSourceSector;
}

void P_FindFloorCeiling(AActor *actor, int flags)
{
	FCheckPosition tmf;
	tmf.thing = actor;
	tmf.x = actor->X();
	tmf.y = actor->Y();
	tmf.z = actor->Z();
	if (flags & FLOORCEIL_SPAWNSPOT)
	{
		flags |= FLOORCEIL_3DRESTRICT;
		tmf.floorz = tmf.dropoffFloorZ = actor->floorz;
		tmf.ceilingz = actor->ceilingz;
		tmf.floorTex = actor->floorTex;
		tmf.floorterrain = actor->floorterrain;
		tmf.ceilingTex = actor->ceilingTex;
		tmf.floorSourceSector = tmf.ceilingSourceSector = actor->Sector;
	}
	P_GetFloorCeilingZ(tmf, flags);
	StoreFloorCeiling(actor, tmf);

	tmf.touchesMidTexture = false;
	tmf.aboveMidTexture = false;
	validcount++;

	FBoundingBox box(tmf.x, tmf.y, actor->radius);
	FBlockLinesIterator it(box);
	while (line_t *ld = it.Next())
	{
		PIT_FindFloorCeiling(ld, box, tmf, flags);
	}
	if (tmf.touchesMidTexture)
	{
		tmf.dropoffFloorZ = tmf.floorz;
	}
	if (!(flags & FLOORCEIL_SPAWNSPOT) || (tmf.aboveMidTexture && tmf.floorz <= actor->Z()))
	{
		StoreFloorCeiling(actor, tmf);
	}
	else
	{
		actor->floorSourceSector = actor->ceilingSourceSector = actor->Sector;
		if (actor->Sector != nullptr)
		{
			actor->floorTex = actor->Sector->GetTexture(sector_t::floor);
			actor->floorterrain = actor->Sector->GetTerrain(sector_t::floor);
			actor->ceilingTex = actor->Sector->GetTexture(sector_t::ceiling);
		}
	}
}

//==========================================================================
// Position checks
//==========================================================================

// Bits of other modules' words read here.
static const DWORD SectorHasFriction = 0x10;		// sector_t::Flags

static inline bool IsPredicting(const AActor *mo)
{
	return IsPlayerBody(mo) && P_PlayerIsPredicting(mo->player);
}
bool AActor::IsNoClip2() const
{
	return IsPlayerBody(this) && P_PlayerHasNoClip2(player);
}

// Restores a value on every way out of a scope.
template<class T>
class FRestore
{
public:
	FRestore(T &ref) : Ref(ref), Saved(ref) {}
	~FRestore() { Ref = Saved; }
	FRestore(const FRestore &) = delete;
	FRestore &operator=(const FRestore &) = delete;
private:
	T &Ref;
	T Saved;
};

static bool BoxesOverlap(const FBoundingBox &box, const line_t *ld)
{
	return box.Right() > ld->bbox[BOXLEFT] && box.Left() < ld->bbox[BOXRIGHT]
		&& box.Top() > ld->bbox[BOXBOTTOM] && box.Bottom() < ld->bbox[BOXTOP];
}

// Whether the line crosses the box: its box overlaps and the box is not on one side of it.
static bool LineCrossesBox(const FBoundingBox &box, const line_t *ld)
{
	return BoxesOverlap(box, ld) && box.BoxOnLineSide(ld) == -1;
}

// DMulScale32(a, b, c, d) > 0 without the shift: the scaled sum is above zero exactly when the
// sum, wrapped as DMulScale32 wraps it, is at least 2^32.
static inline bool DMulScale32Positive(fixed_t a, fixed_t b, fixed_t c, fixed_t d)
{
	const uint64_t sum = uint64_t(int64_t(a) * b) + uint64_t(int64_t(c) * d);
	return int64_t(sum) > int64_t(0xFFFFFFFF);
}

// Whether the two corners of the box that a sloped line from (lx, ly) in direction (dx, dy) would
// separate lie on different sides of it.
static inline bool CornersOnBothSides(const FBoundingBox &box, fixed_t lx, fixed_t ly, fixed_t dx, fixed_t dy)
{
	const bool rising = (dy ^ dx) >= 0;
	const fixed_t x1 = rising ? box.Left() : box.Right(), x2 = rising ? box.Right() : box.Left();
	const bool side1 = DMulScale32Positive(box.Top() - ly, dx, lx - x1, dy);
	const bool side2 = DMulScale32Positive(box.Bottom() - ly, dx, lx - x2, dy);
	return side1 != side2;
}

// LineCrossesBox while the precise side test is in use. A line along an axis whose box overlaps the
// box crosses it, settled before the first vertex is read: a branch that goes either way costs less
// than waiting for a vertex that only a sloped line needs. Which way a sloped line slopes cannot be
// foretold, so its two corners are chosen without branches.
static inline bool LineCrossesBoxPrecise(const FBoundingBox &box, const line_t *ld)
{
	if (!BoxesOverlap(box, ld))
	{
		return false;
	}
	const fixed_t dx = ld->dx, dy = ld->dy;
	if ((dx == 0) | (dy == 0))
	{
		return true;
	}
	// The first vertex is the corner of the line's box that the line leaves from, which the signs
	// of its direction tell while neither side of the box is so long that the direction wrapped:
	// read from the line itself, not from the vertex it points to, which is rarely cached.
	const int64_t spanx = int64_t(ld->bbox[BOXRIGHT]) - ld->bbox[BOXLEFT];
	const int64_t spany = int64_t(ld->bbox[BOXTOP]) - ld->bbox[BOXBOTTOM];
	fixed_t lx, ly;
	if (__builtin_expect(uint64_t(spanx) <= uint64_t(INT32_MAX) && uint64_t(spany) <= uint64_t(INT32_MAX), 1))
	{
		lx = dx > 0 ? ld->bbox[BOXLEFT] : ld->bbox[BOXRIGHT];
		ly = dy > 0 ? ld->bbox[BOXBOTTOM] : ld->bbox[BOXTOP];
	}
	else
	{
		lx = ld->v1->x, ly = ld->v1->y;
	}
	return CornersOnBothSides(box, lx, ly, dx, dy);
}

// LineCrossesBoxPrecise of a line that cannot move, from its entry in a cell block, for a box that
// overlaps the entry's: the entry's box is the line's, and the signs of the direction kept beside
// it say which corner the line leaves from, so the line itself is not read. Meets or Out, as the
// line's own test would say; Test where the entry cannot tell (a line that can move, or one so long
// that its direction wrapped).
static inline FBlockLineVerdict EntryCrossesBox(const FBoundingBox &box, const FBlockLineEntry &e)
{
	// A line along an axis whose box overlaps the box crosses it.
	if (e.AlongAxis())
	{
		return FBlockLineVerdict::Meets;
	}
	// The sides of the entry's box, exact as unsigned 32-bit differences: no side is negative.
	const uint32_t spanx = uint32_t(e.box.right) - uint32_t(e.box.left);
	const uint32_t spany = uint32_t(e.box.top) - uint32_t(e.box.bottom);
	if ((spanx | spany) > uint32_t(INT32_MAX))
	{
		return FBlockLineVerdict::Test;
	}
	const fixed_t dx = e.GoesLeft() ? fixed_t(-spanx) : fixed_t(spanx);
	const fixed_t dy = e.GoesDown() ? fixed_t(-spany) : fixed_t(spany);
	return CornersOnBothSides(box, e.GoesLeft() ? e.box.right : e.box.left, e.GoesDown() ? e.box.top : e.box.bottom,
		dx, dy) ? FBlockLineVerdict::Meets : FBlockLineVerdict::Out;
}

// The inverse of an odd number modulo 2^64, by Newton's steps (each doubles the bits that are right).
static constexpr uint64_t OddInverse(uint64_t odd)
{
	uint64_t inv = odd;
	for (int i = 0; i < 6; i++)
	{
		inv *= 2 - odd * inv;
	}
	return inv;
}

// Asks for the 3D floor lists of sectors, which the line checks read of both sides of every line
// they cross: without it the read waits for the sector first. The levels keep every sector's
// extension in one array in sector order, so its address follows from the sector's number (for a
// sector outside that array the guess is merely wasted); the array's places are taken once. The
// sector's number times the extension's size comes from its distance to the first sector with
// one multiplication: the size of a sector is an odd number times a power of two, and the distance
// of a sector in the array is an exact multiple of it, so shifting out the power and multiplying
// by the odd number's inverse (modulo 2^64) divides exactly. The call is always inlined: the
// compiler takes a function that does nothing but prefetch for one without effects, and drops
// its calls. Until a 3D floor is made the lists are all empty and the checks do not read them
// (MayHaveXFloors): nothing is asked for.
class FXFloorsAsker
{
public:
	FXFloorsAsker()
	{
		if (const extsector_t *ext = numsectors > 0 && P_Made3DFloors ? sectors[0].e : nullptr)
		{
			First = reinterpret_cast<uintptr_t>(&ext->XFloor.ffloors);
			Sectors = reinterpret_cast<uintptr_t>(sectors);
		}
	}
	__attribute__((always_inline)) void operator()(const sector_t *sec) const
	{
		if (First != 0)
		{
			const uintptr_t at = First + ((reinterpret_cast<uintptr_t>(sec) - Sectors) >> Shift) * Scale;
			__builtin_prefetch(reinterpret_cast<const void *>(at));
		}
	}

private:
	static constexpr unsigned Shift = __builtin_ctzll(sizeof(sector_t));
	static constexpr uint64_t Odd = sizeof(sector_t) >> Shift;
	static_assert(Odd * OddInverse(Odd) == 1, "inverse of the sector size");
	static constexpr uint64_t Scale = OddInverse(Odd) * sizeof(extsector_t);
	uintptr_t First = 0, Sectors = 0;
};

// HasXFloors(sec), false without a look at the sector while the program has made no 3D floor: a
// sector's list holds only 3D floors that were made, so until one is, every list is empty. The
// lists are kept in the sectors' extensions, a cache line apart from what the checks read of a
// sector, which this spares.
static inline bool MayHaveXFloors(const sector_t *sec)
{
	return P_Made3DFloors && HasXFloors(sec);
}

// A plane's two slope terms in one word: zero exactly for a flat plane. One read of both, side
// by side, not one of each.
static inline uint64_t SlopeTerms(const secplane_t &plane)
{
	static_assert(offsetof(secplane_t, b) == offsetof(secplane_t, a) + sizeof(fixed_t), "a and b side by side");
	uint64_t terms;
	memcpy(&terms, reinterpret_cast<const char *>(&plane) + offsetof(secplane_t, a), sizeof(terms));
	return terms;
}

// The height of a flat plane, as ZatPoint gives it anywhere.
static inline fixed_t FlatZ(const secplane_t &plane)
{
	return MulScale16(plane.ic, -plane.d);
}

// P_LineOpening(open, actor, ld, x, y, x, y, 0) of a two-sided line whose four planes are flat and
// whose sectors have no 3D floors, all but the floor's terrain: the caller takes that from the
// bottom sector when it needs it (or from open.floorTerrain when open.aboveMidTexture is set).
static inline void FlatLineOpening(FLineOpening &open, AActor *actor, const line_t *ld, fixed_t x)
{
	sector_t *front = ld->frontsector;
	sector_t *back = ld->backsector;
	fixed_t fc = FlatZ(front->ceilingplane);
	fixed_t ff = FlatZ(front->floorplane);
	fixed_t bc = FlatZ(back->ceilingplane);
	fixed_t bf = FlatZ(back->floorplane);

	open.topSector = fc < bc ? front : back;
	open.top = fc < bc ? fc : bc;
	open.ceilingTexture = open.topSector->GetTexture(sector_t::ceiling);
	// The front floor is flat, which settles close heights for it.
	bool usefront = (x == FIXED_MIN || abs(ff - bf) > 256) ? ff > bf : true;
	open.bottomSector = usefront ? front : back;
	open.bottom = usefront ? ff : bf;
	open.lowestFloor = usefront ? bf : ff;
	open.floorTexture = open.bottomSector->GetTexture(sector_t::floor);
	if (ld->flags & ML_3DMIDTEX)
	{
		open.aboveMidTexture = false;
		open.touchesMidTexture = P_LineOpening_3dMidtex(actor, ld, open, false);
	}
	else
	{
		open.touchesMidTexture = false;
		open.aboveMidTexture = false;
	}
	open.range = fixed_t(uint32_t(open.top) - uint32_t(open.bottom));
}

// The end of the test of a line that lets the actor through: the opening narrows the range the
// position leaves it. terrainDue: the floor's terrain is still to be taken from the bottom sector.
static inline bool TakeOpening(line_t *ld, FCheckPosition &tm, const FLineOpening &open, bool terrainDue)
{
	AActor *thing = tm.thing;
	if (open.top < tm.ceilingz)
	{
		tm.ceilingz = open.top;
		tm.ceilingSourceSector = open.topSector;
		tm.ceilingTex = open.ceilingTexture;
		tm.ceilingLimitLine = ld;
		thing->BlockedByLine = ld;
	}
	if (open.bottom > tm.floorz)
	{
		tm.floorz = open.bottom;
		tm.floorSourceSector = open.bottomSector;
		tm.floorTex = open.floorTexture;
		tm.floorterrain = terrainDue ? open.bottomSector->GetTerrain(sector_t::floor) : open.floorTerrain;
		tm.touchesMidTexture = open.touchesMidTexture;
		tm.aboveMidTexture = open.aboveMidTexture;
		thing->BlockedByLine = ld;
	}
	else if (open.bottom == tm.floorz)
	{
		tm.touchesMidTexture |= open.touchesMidTexture;
		tm.aboveMidTexture |= open.aboveMidTexture;
	}
	if (open.lowestFloor < tm.dropoffFloorZ)
	{
		tm.dropoffFloorZ = open.lowestFloor;
	}
	if (ld->special)
	{
		spechit.PushValue(ld);
	}
	return true;
}

// PIT_CheckLine for a line that crosses the box, every case.
__attribute__((noinline)) static bool CheckCrossingLineFully(line_t *ld, FCheckPosition &tm)
{
	AActor *thing = tm.thing;
	if (ld->backsector == nullptr)
	{
		if (thing->flags2 & MF2_BLASTED)
		{
			P_DamageMobj(thing, nullptr, nullptr, thing->Mass >> 5, NAME_Melee, 0);
		}
		thing->BlockedByLine = ld;
		CheckForPushSpecial(ld, 0, thing, false);
		return false;
	}

	fixed_t posx = thing->X(), posy = thing->Y();
	bool rail = false;

	// Most lines have none of the flags that may block or make a railing.
	if (ld->flags & (ML_RAILING | ML_BLOCKING | ML_BLOCKEVERYTHING | ML_BLOCKMONSTERS | ML_BLOCK_PLAYERS
		| ML_BLOCKPROJECTILE | ML_BLOCK_FLOATERS))
	{
		bool projectile = (thing->flags & MF_MISSILE) || (thing->BounceFlags & BOUNCE_QVBBOUNCER);
		if (!projectile || (ld->flags & (ML_BLOCKEVERYTHING | ML_BLOCKPROJECTILE)))
		{
			if (ld->flags & ML_RAILING)
			{
				rail = true;
			}
			else if ((ld->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING))
				|| ((ld->flags & ML_BLOCKMONSTERS) && !((thing->flags3 & MF3_NOBLOCKMONST)
					|| ((i_compatflags & COMPATF_NOBLOCKFRIENDS) && (thing->flags & MF_FRIENDLY))))
				|| ((ld->flags & ML_BLOCK_PLAYERS) && IsPlayerBody(thing))
				|| ((ld->flags & ML_BLOCKPROJECTILE) && projectile)
				|| ((ld->flags & ML_BLOCK_FLOATERS) && (thing->flags & MF_FLOAT)))
			{
				if (thing->flags2 & MF2_BLASTED)
				{
					P_DamageMobj(thing, nullptr, nullptr, thing->Mass >> 5, NAME_Melee, 0);
				}
				thing->BlockedByLine = ld;
				CheckForPushSpecial(ld, P_PointOnLineSide(posx, posy, ld), thing, false);
				return false;
			}
		}
	}

	// Both sides flat and without 3D floors: the common case, with short ways below.
	const sector_t *front = ld->frontsector, *back = ld->backsector;
	const bool flat = (front->floorplane.a | front->floorplane.b | front->ceilingplane.a | front->ceilingplane.b
		| back->floorplane.a | back->floorplane.b | back->ceilingplane.a | back->ceilingplane.b) == 0
		&& !HasXFloors(front) && !HasXFloors(back);

	// Floors steeper than 45 degrees are walls, unless the actor already stands on one.
	if (!(thing->flags & (MF_DROPOFF | MF_NOGRAVITY | MF_NOCLIP)))
	{
		// A 3D floor's top is taken facing up, as a floor.
		auto steep = [&](sector_t *sec) {
			return (!flat && HasXFloors(sec) ? P_FindFloorPlane(sec, posx, posy, thing->floorz).c
				: sec->floorplane.c) < STEEPSLOPE;
		};
		if (steep(ld->frontsector) || steep(ld->backsector))
		{
			bool onsteep = false;
			for (msecnode_t *node = thing->touchingSectors; node != nullptr; node = node->m_tnext)
			{
				if (node->m_sector->floorplane.c < STEEPSLOPE)
				{
					onsteep = true;
					break;
				}
			}
			if (!onsteep)
			{
				return false;
			}
		}
	}

	FLineOpening open;
	// Whether open.floorTerrain is still to be taken from the bottom sector.
	bool terrainDue = false;
	// Where the opening is taken: the railing restriction compares its bottom with the floor there.
	fixed_t openx = tm.x, openy = tm.y;
	if (flat)
	{
		if (ld->sidedef[1] != nullptr)
		{
			FlatLineOpening(open, thing, ld, tm.x);
			terrainDue = !open.aboveMidTexture;
		}
		else
		{
			P_LineOpening(open, thing, ld, tm.x, tm.y, tm.x, tm.y, 0);
		}
	}
	else
	{
		fixed_t r = GetCoefficientClosestPointInLine24(ld, tm);
		fixed_t refx = tm.x, refy = tm.y;
		if (r <= 0)
		{
			openx = ld->v1->x;
			openy = ld->v1->y;
		}
		else if (r >= (1 << 24))
		{
			openx = ld->v2->x;
			openy = ld->v2->y;
			refx = posx;
			refy = posy;
		}
		else
		{
			openx = ld->v1->x + MulScale24(r, ld->dx);
			openy = ld->v1->y + MulScale24(r, ld->dy);
		}
		P_LineOpening(open, thing, ld, openx, openy, refx, refy, 0);
		// A line between two parts of one flat floor never raises it.
		if (front->floorplane == back->floorplane && front->floorplane == thing->Sector->floorplane
			&& !HasXFloors(front) && !HasXFloors(back) && !open.aboveMidTexture)
		{
			open.bottom = FIXED_MIN;
		}
	}

	if (rail)
	{
		if (!(level.flags2 & LEVEL2_RAILINGHACK)
			|| open.bottom == thing->Sector->floorplane.ZatPoint(openx, openy))
		{
			open.bottom += 32 * FRACUNIT;
		}
	}

	return TakeOpening(ld, tm, open, terrainDue);
}

// A two-sided line with a walkable middle texture between flat sectors without 3D floors, which
// neither blocks the actor nor is too steep for it.
__attribute__((noinline)) static bool CheckFlatMidTextureLine(line_t *ld, FCheckPosition &tm)
{
	FLineOpening open;
	FlatLineOpening(open, tm.thing, ld, tm.x);
	return TakeOpening(ld, tm, open, !open.aboveMidTexture);
}

// PIT_CheckLine for a line that crosses the box. Most lines met are plain walls without a special,
// or two-sided lines without blocking flags between flat sectors without 3D floors whose floors are
// not steep: those are settled here (or, with a walkable middle texture, in CheckFlatMidTextureLine)
// exactly as the full test settles them, reading only what they need; anything else goes to the
// full test, before anything is changed. Always inlined: the line walk runs it for nearly every
// line it visits, and a call costs more than the common way through it.
__attribute__((always_inline)) static inline bool CheckCrossingLine(line_t *ld, FCheckPosition &tm)
{
	AActor *thing = tm.thing;
	sector_t *front = ld->frontsector, *back = ld->backsector;
	if (back == nullptr)
	{
		if (ld->special != 0 || (thing->flags2 & MF2_BLASTED))
		{
			return CheckCrossingLineFully(ld, tm);
		}
		thing->BlockedByLine = ld;
		return false;
	}
	if ((ld->flags & (ML_RAILING | ML_BLOCKING | ML_BLOCKEVERYTHING | ML_BLOCKMONSTERS | ML_BLOCK_PLAYERS
			| ML_BLOCKPROJECTILE | ML_BLOCK_FLOATERS))
		|| (SlopeTerms(front->floorplane) | SlopeTerms(front->ceilingplane) | SlopeTerms(back->floorplane)
			| SlopeTerms(back->ceilingplane)) != 0
		|| MayHaveXFloors(front) || MayHaveXFloors(back) || ld->sidedef[1] == nullptr
		|| (!(thing->flags & (MF_DROPOFF | MF_NOGRAVITY | MF_NOCLIP))
			&& (front->floorplane.c < STEEPSLOPE || back->floorplane.c < STEEPSLOPE)))
	{
		return CheckCrossingLineFully(ld, tm);
	}
	if (ld->flags & ML_3DMIDTEX)
	{
		return CheckFlatMidTextureLine(ld, tm);
	}

	// The opening between flat planes (FlatLineOpening), the ceilings' side first: the floors'
	// heights are taken after it, which leaves fewer values held at once.
	fixed_t fc = FlatZ(front->ceilingplane);
	fixed_t bc = FlatZ(back->ceilingplane);
	fixed_t top = fc < bc ? fc : bc;
	if (top < tm.ceilingz)
	{
		sector_t *topSector = fc < bc ? front : back;
		tm.ceilingz = top;
		tm.ceilingSourceSector = topSector;
		tm.ceilingTex = topSector->GetTexture(sector_t::ceiling);
		tm.ceilingLimitLine = ld;
		thing->BlockedByLine = ld;
	}
	fixed_t ff = FlatZ(front->floorplane);
	fixed_t bf = FlatZ(back->floorplane);
	bool usefront = (tm.x == FIXED_MIN || abs(ff - bf) > 256) ? ff > bf : true;
	fixed_t bottom = usefront ? ff : bf;
	fixed_t lowestFloor = usefront ? bf : ff;
	if (bottom > tm.floorz)
	{
		sector_t *bottomSector = usefront ? front : back;
		tm.floorz = bottom;
		tm.floorSourceSector = bottomSector;
		tm.floorTex = bottomSector->GetTexture(sector_t::floor);
		tm.floorterrain = bottomSector->GetTerrain(sector_t::floor);
		tm.touchesMidTexture = false;
		tm.aboveMidTexture = false;
		thing->BlockedByLine = ld;
	}
	if (lowestFloor < tm.dropoffFloorZ)
	{
		tm.dropoffFloorZ = lowestFloor;
	}
	if (ld->special)
	{
		spechit.PushValue(ld);
	}
	return true;
}

bool PIT_CheckLine(line_t *ld, const FBoundingBox &box, FCheckPosition &tm)
{
	return !LineCrossesBox(box, ld) || CheckCrossingLine(ld, tm);
}

// The actor test's first outs but the distance, for a walk that took it already: the mover
// itself, an actor nothing can touch.
static inline bool ThingOutOfReachAnyway(const AActor *thing, const AActor *mover)
{
	return thing == mover
		|| (!(thing->flags & (MF_SOLID | MF_SPECIAL | MF_SHOOTABLE)) && !(thing->flags6 & MF6_TOUCHY));
}

// The actor test's first outs, which most actors met take: the mover itself, an actor nothing
// can touch, an actor out of reach. They have no effects, so their order is free.
// The mover is tested as at (x, y), with its radius given.
static inline bool ThingOutOfReach(const AActor *thing, const AActor *mover, fixed_t x, fixed_t y,
	fixed_t moverRadius)
{
	fixed_t blockdist = thing->radius + moverRadius;
	return abs(thing->X() - x) >= blockdist || abs(thing->Y() - y) >= blockdist
		|| ThingOutOfReachAnyway(thing, mover);
}
static inline bool ThingOutOfReach(const AActor *thing, const FCheckPosition &tm)
{
	return ThingOutOfReach(thing, tm.thing, tm.x, tm.y, tm.thing->radius);
}

// The rest of the actor test, for an actor in reach.
static bool CheckThingInReach(AActor *thing, FCheckPosition &tm);

// Most actors in reach meet a plain mover: solid, no missile, skull, blasted one or player's body,
// going through nothing and passing over nothing, moved by no monster's own move; and they are no
// bridge, pushable, touchy or bump special actor, nor a pickup for it. The whole test then comes to
// this: the actor is named the blocker, and it blocks if it is solid. Inline, it spares the call of
// the whole test and its many tests that all go one way.
[[gnu::always_inline]] static inline bool MeetsPlainMover(const AActor *thing, const AActor *mover,
	const FCheckPosition &tm)
{
	return (mover->flags & (MF_SOLID | MF_MISSILE | MF_SKULLFLY)) == MF_SOLID
		&& !(mover->flags2 & (MF2_THRUACTORS | MF2_CANPASS | MF2_BLASTED)) && !(mover->flags6 & MF6_THRUSPECIES)
		&& mover->player == nullptr && !tm.byMonsterMove
		&& !(thing->flags2 & (MF2_THRUACTORS | MF2_PUSHABLE)) && !(thing->flags4 & MF4_ACTLIKEBRIDGE)
		&& !(thing->flags6 & (MF6_TOUCHY | MF6_BUMPSPECIAL)) && !((thing->flags & MF_SPECIAL) && (mover->flags & MF_PICKUP));
}

// Whether an actor is nearer a place (x, y) than its radius and reach together on both axes:
// |d| < reach for each, wrapping as plain fixed-point arithmetic does. Made once for a walk of
// many actors, with the place and reach ready.
struct FReachTest
{
#if defined(__SSE2__)
	// Both axes in one compare. |d| < reach is (d < reach) and (-d < reach), in wrapping
	// arithmetic too (a d of INT_MIN is in every reach above INT_MIN both ways), so for an actor at
	// (ax, ay) the lanes hold ax - x, ay - y, x - ax, y - ay, made as (ax, ay, ~ax, ~ay) plus
	// (-x, -y, x + 1, y + 1), each against the reach. The actor's x, y and radius come in one load.
	static_assert(offsetof(FActorRecord, y) == offsetof(FActorRecord, x) + sizeof(fixed_t)
		&& offsetof(FActorRecord, radius) == offsetof(FActorRecord, x) + 2 * sizeof(fixed_t)
		&& offsetof(FActorRecord, flags) == offsetof(FActorRecord, x) + 3 * sizeof(fixed_t)
		&& sizeof(ActorFlags) == sizeof(fixed_t));
	// xy: the place's x with its y after it.
	FReachTest(const fixed_t *xy, fixed_t reach)
		: offsets(MakeOffsets(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(xy))))
		, ownReach(_mm_set1_epi32(reach))
	{
	}
	[[gnu::always_inline]] bool operator()(const AActor *th) const
	{
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&th->x));
		const __m128i d = _mm_add_epi32(_mm_xor_si128(_mm_shuffle_epi32(v, 0x44), _mm_setr_epi32(0, 0, -1, -1)), offsets);
		const __m128i reach = _mm_add_epi32(_mm_shuffle_epi32(v, 0xAA), ownReach);
		return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(reach, d))) == 15;
	}

private:
	static __m128i MakeOffsets(__m128i at)
	{
		return _mm_add_epi32(_mm_xor_si128(_mm_unpacklo_epi64(at, at), _mm_setr_epi32(-1, -1, 0, 0)), _mm_set1_epi32(1));
	}
	__m128i offsets, ownReach;
#else
	FReachTest(const fixed_t *xy, fixed_t reach) : x(xy[0]), y(xy[1]), ownReach(reach) {}
	bool operator()(const AActor *th) const
	{
		const fixed_t blockdist = th->radius + ownReach;
		return (abs(th->X() - x) < blockdist) & (abs(th->Y() - y) < blockdist);
	}

private:
	fixed_t x, y, ownReach;
#endif
};

// A walk over a range of cells in the things iterator's order (rows from the bottom, each from
// the left), made by hand: where it stands.
struct FThingsWalk
{
	int minx, miny, maxx, maxy;
	int x, y;			// the cell
	int cellEdges;		// the edge bits a node of the cell needs for its actor to be met here first
	FBlockNode *node;	// the next node of the cell; null at the end of its list
	// A range of one or two cells each way, all in the map (nearly every check's): their first
	// nodes and the edge bits each needs, in the walk's order, through which the walk steps
	// without working out cells. cells is 0 for any other range.
	int cells;
	int cell;			// the place of (x, y) among them
	FBlockNode *heads[4];
	int edges[4];
};

// Walks on while nothing can change the links, stepping past each actor met up to one in reach of
// the mover at (x, y), which it returns; null at the end of the cells. The test calls nothing, so
// an actor's node tells, as in the iterator, whether it was met in an earlier cell: a node of an
// actor in one cell has every edge bit. Inline in the check: most checks meet a few actors, and a
// call, with its state passed through memory, cost about as much as their tests.
[[gnu::always_inline]] static inline AActor *WalkOutOfReach(FThingsWalk &walk, AActor *mover, const FCheckPosition &tm)
{
	const fixed_t moverRadius = mover->radius;
	// Nothing but the walk reads the mover while it runs: with the lowest radius, the mover's own
	// nodes fail the distance test (bar a distance of half the coordinate range, which the test
	// after it catches), which spares telling every node's actor from the mover.
	mover->radius = INT_MIN;
	FBlockNode *block = walk.node;
	int edgesNeeded = walk.cellEdges;
	int col = walk.x, row = walk.y, cell = walk.cell;
	// Which axis rules an actor out cannot be foretold, while that one of them does mostly can:
	// the two distances are joined without branches, for one branch that goes the same way but for
	// actors in reach. In the cells after the first, an actor met in an earlier one is passed over
	// before its distance is taken: most of those cells' nodes are such.
	static_assert(offsetof(FCheckPosition, y) == offsetof(FCheckPosition, x) + sizeof(fixed_t));
	const FReachTest inReach(&tm.x, moverRadius);
	// To the next cell of the range; false past the last.
	auto nextCell = [&]() __attribute__((always_inline)) {
		if (walk.cells != 0)
		{
			if (++cell == walk.cells)
			{
				return false;
			}
			block = walk.heads[cell];
			edgesNeeded = walk.edges[cell];
			return true;
		}
		if (++col > walk.maxx)
		{
			col = walk.minx;
			if (++row > walk.maxy)
			{
				return false;
			}
			edgesNeeded = FBlockNode::EDGE_BOTTOMROW;
		}
		else
		{
			edgesNeeded |= FBlockNode::EDGE_LEFTCOLUMN;
		}
		block = unsigned(col) < unsigned(bmapwidth) && unsigned(row) < unsigned(bmapheight)
			? blocklinks[row * bmapwidth + col] : nullptr;
		return true;
	};
	// The first cell, where every actor is met first, has a loop of its own, which the walk leaves
	// for good: the cells after it are not asked which of the two they are.
	if (edgesNeeded == 0)
	{
		for (; block != nullptr; block = block->cellNext)
		{
			AActor *th = block->actor;
			if (inReach(th) && !ThingOutOfReachAnyway(th, mover))
			{
				goto found;
			}
		}
		if (!nextCell())
		{
			goto end;
		}
	}
	do
	{
		for (; block != nullptr; block = block->cellNext)
		{
			if ((block->edges & edgesNeeded) != edgesNeeded)
			{
				continue;
			}
			AActor *th = block->actor;
			if (inReach(th) && !ThingOutOfReachAnyway(th, mover))
			{
				goto found;
			}
		}
	} while (nextCell());
end:
	// The walk is not taken up again.
	mover->radius = moverRadius;
	return nullptr;
found:
	mover->radius = moverRadius;
	walk.node = block->cellNext;
	walk.cellEdges = edgesNeeded;
	// A walk through the listed cells keeps its place among them; PlaceWalkInCell tells the cell.
	walk.cell = cell;
	walk.x = col;
	walk.y = row;
	return block->actor;
}

// Sets the cell (x, y) where a walk through the listed cells stands.
static void PlaceWalkInCell(FThingsWalk &walk)
{
	if (walk.cells != 0)
	{
		// The cells run along the row first when the range spans two columns.
		const int across = walk.maxx - walk.minx;
		walk.x = walk.minx + (walk.cell & across);
		walk.y = walk.miny + (walk.cell >> across);
	}
}

// The actors that the walk met up to where it stands, each once, in the order met, for an iterator
// that takes it over; the mover is among them. They are listed again from the first cell, not kept
// as the walk goes: few walks are taken over, and nothing was linked or unlinked since the walk
// began, so the cells hold what they held. The list is written to the room that making block nodes
// keeps, which has room for every actor a walk can meet.
static size_t ListMetActors(const FThingsWalk &walk)
{
	AActor **const first = &FBlockNode::MetRoom[0];
	AActor **out = first;
	for (int row = walk.miny; row <= walk.y; row++)
	{
		for (int col = walk.minx; col <= walk.maxx; col++)
		{
			const bool here = row == walk.y && col == walk.x;
			const int edgesNeeded = (row != walk.miny ? FBlockNode::EDGE_BOTTOMROW : 0)
				| (col != walk.minx ? FBlockNode::EDGE_LEFTCOLUMN : 0);
			const FBlockNode *block = unsigned(col) < unsigned(bmapwidth) && unsigned(row) < unsigned(bmapheight)
				? blocklinks[row * bmapwidth + col] : nullptr;
			for (; block != nullptr && !(here && block == walk.node); block = block->cellNext)
			{
				if ((block->edges & edgesNeeded) == edgesNeeded)
				{
					*out++ = block->actor;
				}
			}
			if (here)
			{
				return size_t(out - first);
			}
		}
	}
	return size_t(out - first);
}


// The actor test of the position check: true when o does not block the mover.
bool PIT_CheckThing(AActor *thing, FCheckPosition &tm)
{
	return ThingOutOfReach(thing, tm) || CheckThingInReach(thing, tm);
}

static bool CheckThingInReach(AActor *thing, FCheckPosition &tm)
{
	AActor *mover = tm.thing;
	fixed_t blockdist = thing->radius + mover->radius;
	if ((thing->flags2 | mover->flags2) & MF2_THRUACTORS)
	{
		return true;
	}
	if ((mover->flags6 & MF6_THRUSPECIES) && mover->GetSpecies() == thing->GetSpecies())
	{
		return true;
	}
	mover->BlockedByActor = thing;

	fixed_t topz = thing->Top();
	bool passover = !(i_compatflags & COMPATF_NO_PASSMOBJ);
	if (passover && !(mover->flags & (MF_FLOAT | MF_MISSILE | MF_SKULLFLY | MF_NOGRAVITY))
		&& (thing->flags & MF_SOLID) && (thing->flags4 & MF4_ACTLIKEBRIDGE))
	{
		if ((mover->flags3 & MF3_ISMONSTER) && tm.floorz <= topz && topz <= mover->Z() + mover->MaxStepHeight)
		{
			tm.stepActor = thing;
			tm.floorz = topz;
		}
	}

	// Two actors that already overlap may always move apart.
	bool unblocking = false;
	if ((tm.byMonsterMove || IsPlayerBody(mover)) && (thing->flags & MF_SOLID))
	{
		if (tm.x == mover->X() && tm.y == mover->Y())
		{
			unblocking = true;
		}
		else if (abs(thing->X() - mover->X()) < blockdist && abs(thing->Y() - mover->Y()) < blockdist)
		{
			fixed_t newdist = P_AproxDistance(thing->X() - tm.x, thing->Y() - tm.y);
			fixed_t olddist = P_AproxDistance(thing->X() - mover->X(), thing->Y() - mover->Y());
			if (newdist > olddist)
			{
				unblocking = !((mover->Z() >= topz && tm.z < topz)
					|| (mover->Top() <= thing->Z() && tm.z + mover->height > thing->Z()));
			}
		}
	}

	bool ripper = (mover->flags & MF_MISSILE) && (mover->flags2 & MF2_RIPPER) && !(thing->flags5 & MF5_DONTRIP)
		&& !((mover->flags6 & MF6_NOBOSSRIP) && (thing->flags2 & MF2_BOSS));
	if (((mover->flags2 & MF2_CANPASS) || (thing->flags4 & MF4_ACTLIKEBRIDGE)) && passover && !ripper)
	{
		if ((mover->flags3 & thing->flags3) & MF3_DONTOVERLAP)
		{
			return unblocking;
		}
		if (mover->Z() >= topz || mover->Top() <= thing->Z())
		{
			return true;
		}
	}

	bool predicting = IsPredicting(mover);
	if (!predicting)
	{
		if ((thing->flags6 & MF6_TOUCHY) && (mover->flags & MF_SOLID) && thing->health > 0
			&& ((thing->flags6 & MF6_TOUCHYARMED) || thing->IsSentient())
			&& (IsPlayerBody(thing) || thing->GetClass() != mover->GetClass())
			&& (!(thing->flags6 & MF6_DONTHARMSPECIES) || thing->GetSpecies() != mover->GetSpecies())
			&& mover->Z() <= topz && thing->Z() <= mover->Top()
			&& thing->master != mover && mover->master != thing)
		{
			thing->flags6 &= ~MF6_TOUCHYARMED;
			P_DamageMobj(thing, nullptr, nullptr, thing->health, NAME_None, DAMAGE_UNSTOPPABLE);
			return true;
		}
		if ((thing->flags6 & MF6_BUMPSPECIAL)
			&& (IsPlayerBody(mover) || ((thing->activationFlags & THINGSPEC_MonsterTrigger) && (mover->flags3 & MF3_ISMONSTER))
				|| ((thing->activationFlags & THINGSPEC_MissileTrigger) && (mover->flags & MF_MISSILE)))
			&& thing->bumpStamp < level.maptime)
		{
			if (P_ActivateThingSpecial(thing, mover))
			{
				thing->bumpStamp = level.maptime + TICRATE;
			}
		}
	}

	bool solid = (thing->flags & MF_SOLID) && !(thing->flags & MF_NOCLIP)
		&& ((mover->flags & MF_SOLID) || (mover->flags6 & MF6_BLOCKEDBYSOLIDACTORS));

	if (mover->flags & MF_SKULLFLY)
	{
		bool r = mover->Slam(mover->BlockedByActor);
		mover->BlockedByActor = nullptr;
		return r;
	}
	if (predicting)
	{
		return solid ? unblocking : true;
	}

	if ((mover->flags2 & MF2_BLASTED) && (thing->flags & MF_SHOOTABLE) && !(thing->flags2 & MF2_BOSS)
		&& (thing->flags3 & MF3_ISMONSTER) && !(thing->flags3 & MF3_DONTBLAST))
	{
		thing->velx += mover->velx;
		thing->vely += mover->vely;
		if (thing->velx + thing->vely > 3 * FRACUNIT)
		{
			int first = mover->Mass / 100 + 1;
			int dealt = P_DamageMobj(thing, mover, mover, first, mover->DamageType, 0);
			P_TraceBleed(dealt > 0 ? dealt : first, thing, mover);
			int second = thing->Mass / 100 + 1;
			dealt = P_DamageMobj(mover, thing, thing, second >> 2, mover->DamageType, 0);
			P_TraceBleed(dealt > 0 ? dealt : second, mover, thing);
		}
		return false;
	}

	if (!(mover->flags & MF_MISSILE) && !((mover->BounceFlags & BOUNCE_QVBBOUNCER) && !(mover->flags & MF_SOLID)))
	{
		if ((thing->flags2 & MF2_PUSHABLE) && !(mover->flags2 & MF2_CANNOTPUSH) && thing->pushStamp != tm.pushTime)
		{
			thing->velx += MulScale16(mover->velx, thing->pushfactor);
			thing->vely += MulScale16(mover->vely, thing->pushfactor);
			thing->pushStamp = tm.pushTime;
		}
		if ((thing->flags & MF_SPECIAL) && (mover->flags & MF_PICKUP)
			&& thing->Z() < mover->Top() - mover->MaxStepHeight)
		{
			P_TouchSpecialThing(thing, mover);
		}
		return solid ? unblocking : true;
	}

	// Missiles.
	if (thing->flags2 & MF2_NONSHOOTABLE)
	{
		return true;
	}
	if ((thing->flags3 & MF3_GHOST) && (mover->flags2 & MF2_THRUGHOST))
	{
		return true;
	}
	if ((mover->flags6 & MF6_MTHRUSPECIES) && mover->target != nullptr
		&& mover->target->GetSpecies() == thing->GetSpecies())
	{
		return true;
	}
	if ((thing->flags & MF_CORPSE) && (mover->flags2 & MF2_RIPPER) && !(thing->flags & MF_SHOOTABLE))
	{
		return true;
	}
	fixed_t clipheight;
	if (thing->projectilepassheight > 0)
	{
		clipheight = thing->projectilepassheight;
	}
	else if (thing->projectilepassheight < 0 && (i_compatflags & COMPATF_MISSILECLIP))
	{
		clipheight = -thing->projectilepassheight;
	}
	else
	{
		clipheight = thing->height;
	}
	if (mover->Z() > thing->Z() + clipheight || mover->Top() < thing->Z())
	{
		return true;
	}
	if ((mover->BounceFlags & BOUNCE_ALLOWBOUNCEONACTORS) && (mover->Damage == 0 || !(mover->flags & MF_MISSILE)))
	{
		return thing == mover->target || !(thing->flags & MF_SOLID);
	}
	int hit = mover->SpecialMissileHit(thing);
	if (hit == 0)
	{
		return false;
	}
	if (hit == 1)
	{
		return true;
	}
	if (mover->target != nullptr)
	{
		if (thing == mover->target)
		{
			return true;
		}
		if (!CanAttackHurt(thing, mover->target))
		{
			return false;
		}
	}
	if (!(thing->flags & MF_SHOOTABLE))
	{
		return !(thing->flags & MF_SOLID);
	}
	if ((thing->flags4 & MF4_SPECTRAL) && !(mover->flags4 & MF4_SPECTRAL))
	{
		return true;
	}
	if (tm.ripMode && !(thing->flags5 & MF5_DONTRIP) && CheckRipLevel(thing, mover)
		&& !((mover->flags6 & MF6_NOBOSSRIP) && (thing->flags2 & MF2_BOSS)))
	{
		bool *ripped = tm.rippedActors.CheckKey(thing);
		if (ripped == nullptr || !*ripped)
		{
			tm.rippedActors[thing] = true;
			if (!(thing->flags & MF_NOBLOOD) && !(thing->flags2 & (MF2_REFLECTIVE | MF2_INVULNERABLE | MF2_DORMANT))
				&& !(mover->flags3 & MF3_BLOODLESSIMPACT))
			{
				P_RipperBlood(mover, thing);
			}
			S_Sound(mover, CHAN_BODY, "misc/ripslop", 1, 1.001f);
			if (mover->PoisonDamage > 0 && mover->PoisonDuration != INT_MIN)
			{
				P_PoisonMobj(thing, mover, mover->target, mover->PoisonDamage, mover->PoisonDuration,
					mover->PoisonPeriod, mover->PoisonDamageType);
			}
			int damage = mover->GetMissileDamage(3, 2);
			int n = P_DamageMobj(thing, mover, mover->target, damage, mover->DamageType, 0);
			if (!(mover->flags3 & MF3_BLOODLESSIMPACT))
			{
				P_TraceBleed(n > 0 ? n : damage, thing, mover);
			}
			if ((thing->flags2 & MF2_PUSHABLE) && !(mover->flags2 & MF2_CANNOTPUSH) && thing->pushStamp != tm.pushTime)
			{
				thing->velx += MulScale16(mover->velx, thing->pushfactor);
				thing->vely += MulScale16(mover->vely, thing->pushfactor);
				thing->pushStamp = tm.pushTime;
			}
		}
		spechit.Clear();
		return true;
	}
	if (mover->PoisonDamage > 0 && mover->PoisonDuration != INT_MIN)
	{
		P_PoisonMobj(thing, mover, mover->target, mover->PoisonDamage, mover->PoisonDuration,
			mover->PoisonPeriod, mover->PoisonDamageType);
	}
	int damage = mover->GetMissileDamage((mover->flags4 & MF4_KESTELDAMAGE) ? 3 : 7, 1);
	if (damage > 0 || (mover->flags6 & MF6_FORCEPAIN) || (mover->flags7 & MF7_CAUSEPAIN))
	{
		int n = P_DamageMobj(thing, mover, mover->target, damage, mover->DamageType, 0);
		if (damage > 0)
		{
			if ((mover->flags5 & MF5_BLOODSPLATTER) && !(thing->flags & MF_NOBLOOD)
				&& !(thing->flags2 & (MF2_REFLECTIVE | MF2_INVULNERABLE | MF2_DORMANT))
				&& !(mover->flags3 & MF3_BLOODLESSIMPACT) && pr_checkthing() < 192)
			{
				P_BloodSplatter(mover->X(), mover->Y(), mover->Z(), thing);
			}
			if (!(mover->flags3 & MF3_BLOODLESSIMPACT))
			{
				P_TraceBleed(n > 0 ? n : damage, thing, mover);
			}
		}
	}
	else
	{
		P_GiveBody(thing, -damage, 0);
	}
	if ((thing->flags7 & MF7_THRUREFLECT) && (thing->flags2 & MF2_REFLECTIVE) && (mover->flags & MF_MISSILE))
	{
		if (mover->flags2 & MF2_SEEKERMISSILE)
		{
			mover->tracer = mover->target;
		}
		mover->target = thing;
		return true;
	}
	return false;
}

bool CheckRipLevel(AActor *victim, AActor *ripper)
{
	if (victim->RipLevelMin > 0 && ripper->RipperLevel < victim->RipLevelMin)
	{
		return false;
	}
	if (victim->RipLevelMax > 0 && victim->RipLevelMax < ripper->RipperLevel)
	{
		return false;
	}
	return true;
}

bool CanAttackHurt(AActor *victim, AActor *shooter)
{
	if (IsPlayerBody(victim) || IsPlayerBody(shooter))
	{
		return true;
	}
	int infight = G_SkillProperty(SKILLP_Infight);
	bool hatedbytid = victim->tid != 0 && victim->tid == shooter->TIDtoHate;
	if (infight < 0)
	{
		if ((shooter->flags & MF_SHOOTABLE) && (victim->flags3 & MF3_ISMONSTER))
		{
			return victim->IsHostile(shooter) || hatedbytid;
		}
	}
	else if (infight == 0)
	{
		if (victim->IsFriend(shooter))
		{
			return (shooter->flags7 & MF7_HARMFRIENDS) != 0;
		}
		if (victim->TIDtoHate != 0 && victim->TIDtoHate == shooter->TIDtoHate)
		{
			return false;
		}
		if (victim->GetSpecies() == shooter->GetSpecies() && !(victim->flags6 & MF6_DOHARMSPECIES)
			&& !victim->IsHostile(shooter) && !hatedbytid)
		{
			return false;
		}
	}
	return true;
}

void P_TakeFloorAndCeiling(AActor *thing, const FCheckPosition &tm)
{
	thing->floorz = tm.floorz;
	thing->ceilingz = tm.ceilingz;
	thing->dropoffFloorZ = tm.dropoffFloorZ;
	thing->floorTex = tm.floorTex;
	thing->floorterrain = tm.floorterrain;
	thing->floorSourceSector = tm.floorSourceSector;
	thing->ceilingTex = tm.ceilingTex;
	thing->ceilingSourceSector = tm.ceilingSourceSector;
}

// The side test of a line that its cell entry did not settle, out of the line visit: most lines
// visited are settled, and the test's many values would otherwise be saved and restored around
// every visit.
__attribute__((noinline)) static bool LineMeetsBox(const FBoundingBox &box, const line_t *ld, bool precise)
{
	return precise ? LineCrossesBoxPrecise(box, ld) : LineCrossesBox(box, ld);
}

// FBoundingBox(x, y, radius) without its 64-bit clamping where it has nothing to clamp: the sides
// taken in 32 bits lie on their sides of the centre exactly when the radius is not negative and no
// sum wrapped, and then they are the clamped box's.
static inline FBoundingBox BoxAround(fixed_t x, fixed_t y, fixed_t radius)
{
	const fixed_t l = x - radius, r = x + radius, b = y - radius, t = y + radius;
	if (__builtin_expect(l <= x && x <= r && b <= y && y <= t, 1))
	{
		return FBoundingBox(l, b, r, t);
	}
	return FBoundingBox(x, y, radius);
}

bool P_CheckPosition(AActor *thing, fixed_t x, fixed_t y, FCheckPosition &tm, bool actorsonly)
{
	tm.thing = thing;
	tm.x = x;
	tm.y = y;
	tm.z = thing->Z();
	// The box's cells, for both walks (the box's sides are x - radius ... y + radius).
	const fixed_t radius = thing->radius;
	const int cellx1 = GetSafeBlockX(x - radius - bmaporgx);
	const int cellx2 = GetSafeBlockX(x + radius - bmaporgx);
	const int celly1 = GetSafeBlockY(y - radius - bmaporgy);
	const int celly2 = GetSafeBlockY(y + radius - bmaporgy);
	// The walks read the first actor node of every cell of the box and, after the actor walk, the
	// cells' line blocks: asked for now, they come while the sector lookup waits for its table.
	// A box of one or two cells each way (nearly all): the cell at its bottom left, the one to its
	// right when it spans two columns, and the row above when it spans two rows; the actor walk
	// is given their first nodes.
	FThingsWalk walk;
	walk.minx = walk.x = cellx1;
	walk.miny = walk.y = celly1;
	walk.maxx = cellx2;
	walk.maxy = celly2;
	walk.cellEdges = 0;
	walk.cells = 0;
	walk.cell = 0;
	{
		const unsigned width = unsigned(bmapwidth);
		const unsigned right = unsigned(cellx2 - cellx1), up = unsigned(celly2 - celly1);
		FBlockNode *const *links = blocklinks;
		if (links != nullptr && (right | up) <= 1 && (cellx1 | celly1) >= 0 && unsigned(cellx2) < width
			&& unsigned(celly2) < unsigned(bmapheight))
		{
			const uintptr_t *cells = PolyBlockMap == nullptr && !BlockLineIndex.stale ? BlockLineIndex.cells : nullptr;
			// Always inlined, as the 3D floors' asker is.
			auto ask = [links, cells, &walk](unsigned cell, int edges) __attribute__((always_inline)) {
				FBlockNode *head = links[cell];
				__builtin_prefetch(head);
				walk.heads[walk.cells] = head;
				walk.edges[walk.cells++] = edges;
				if (cells != nullptr)
				{
					if (const uintptr_t at = cells[cell])
					{
						const char *block = reinterpret_cast<const char *>(at & ~uintptr_t(1));
						__builtin_prefetch(block);
						__builtin_prefetch(block + 64);
						__builtin_prefetch(block + 128);
						__builtin_prefetch(block + 192);
					}
				}
			};
			const unsigned cell = unsigned(celly1) * width + unsigned(cellx1);
			ask(cell, 0);
			if (right != 0)
			{
				ask(cell + 1, FBlockNode::EDGE_LEFTCOLUMN);
			}
			if (up != 0)
			{
				ask(cell + width, FBlockNode::EDGE_BOTTOMROW);
				if (right != 0)
				{
					ask(cell + width + 1, FBlockNode::EDGE_BOTTOMROW | FBlockNode::EDGE_LEFTCOLUMN);
				}
			}
			walk.node = walk.heads[0];
		}
		else
		{
			walk.node = unsigned(cellx1) < unsigned(bmapwidth) && unsigned(celly1) < unsigned(bmapheight)
				? blocklinks[celly1 * bmapwidth + cellx1] : nullptr;
		}
	}
	// Most checks find the actor's own sector, whose 3D floors are read next. An actor without a
	// sector gets a guess that is merely wasted.
	const FXFloorsAsker askXFloors;
	askXFloors(thing->Sector);
	thing->BlockedByLine = nullptr;
	tm.ceilingLimitLine = nullptr;
	sector_t *newsec = P_PointInSector(x, y);

	// Flat planes, the most common, have one height everywhere: both are asked at once.
	auto height = [x, y](const secplane_t &plane) {
		return (plane.a | plane.b) == 0 ? FlatZ(plane) : plane.ZatPoint(x, y);
	};
	if (__builtin_expect((SlopeTerms(newsec->floorplane) | SlopeTerms(newsec->ceilingplane)) == 0, 1))
	{
		tm.floorz = tm.dropoffFloorZ = FlatZ(newsec->floorplane);
		tm.ceilingz = FlatZ(newsec->ceilingplane);
	}
	else
	{
		tm.floorz = tm.dropoffFloorZ = height(newsec->floorplane);
		tm.ceilingz = height(newsec->ceilingplane);
	}
	tm.floorTex = newsec->GetTexture(sector_t::floor);
	// The floor's terrain, as GetTerrain gives it, without the call.
	const int floorterrain = newsec->terrainnum[sector_t::floor];
	tm.floorterrain = floorterrain >= 0 ? floorterrain : TerrainTypes[tm.floorTex];
	tm.ceilingTex = newsec->GetTexture(sector_t::ceiling);
	tm.floorSourceSector = tm.ceilingSourceSector = tm.sector = newsec;
	tm.touchesMidTexture = tm.aboveMidTexture = false;

	if (P_Made3DFloors && newsec->e != nullptr && !thing->IsNoClip2())
	{
		fixed_t thingtop = thing->height > 0 ? thing->Top() : thing->Z() + 1;
		for (F3DFloor *rover : newsec->e->XFloor.ffloors)
		{
			if (!(rover->flags & FF_SOLID) || !(rover->flags & FF_EXISTS))
			{
				continue;
			}
			fixed_t ff_bottom = rover->bottom.plane->ZatPoint(x, y);
			fixed_t ff_top = rover->top.plane->ZatPoint(x, y);
			fixed_t delta1 = thing->Z() - (ff_bottom + ((ff_top - ff_bottom) / 2));
			fixed_t delta2 = thingtop - (ff_bottom + ((ff_top - ff_bottom) / 2));
			if (ff_top > tm.floorz && abs(delta1) < abs(delta2))
			{
				tm.floorz = tm.dropoffFloorZ = ff_top;
				tm.floorTex = *rover->top.texture;
				tm.floorterrain = rover->model->GetTerrain(rover->top.isceiling);
			}
			if (ff_bottom < tm.ceilingz && abs(delta1) >= abs(delta2))
			{
				tm.ceilingz = ff_bottom;
				tm.ceilingTex = *rover->bottom.texture;
			}
		}
	}

	validcount++;
	// Emptied with a plain store: whether the last check left anything is a coin toss for the
	// branch predictor.
	spechit.Resize(0);

	const unsigned check = ++CheckCount;
	Checked.check = check;
	Checked.radius = thing->radius;
	Checked.linesWalked = false;
	Checked.lines.Resize(0);

	if ((thing->flags & MF_NOCLIP) && !(thing->flags & MF_SKULLFLY))
	{
		return true;
	}

	// A player's body meets what it could step up into; its height comes back on every way out.
	FRestore<fixed_t> heightguard(thing->height);
	thing->BlockedByActor = nullptr;
	AActor *thingblocker = nullptr;
	fixed_t realheight = thing->height;
	if (IsPlayerBody(thing))
	{
		thing->height = realheight + thing->MaxStepHeight;
	}
	tm.stepActor = nullptr;

	// After an actor in reach failed its test: false when it fails the check here.
	auto passesBlocker = [&]() -> bool {
		AActor *blocker = thing->BlockedByActor;
		if (blocker == nullptr || (i_compatflags & COMPATF_NO_PASSMOBJ))
		{
			return false;
		}
		// The blocker's player last: it is on a cache line of the blocker that nothing else reads,
		// and most blockers are too tall to step onto.
		if (!(thing->flags & (MF_FLOAT | MF_MISSILE | MF_SKULLFLY))
			&& blocker->Top() - thing->Z() <= thing->MaxStepHeight && !IsPlayerBody(blocker))
		{
			if (thingblocker == nullptr || blocker->Z() > thingblocker->Z())
			{
				thingblocker = blocker;
			}
			thing->BlockedByActor = nullptr;
		}
		else if (IsPlayerBody(thing) && thing->Top() - blocker->Z() <= thing->MaxStepHeight)
		{
			if (thingblocker != nullptr)
			{
				return false;
			}
			thing->BlockedByActor = nullptr;
		}
		else
		{
			return false;
		}
		return true;
	};
	// An actor in reach met: false when it fails the check here.
	auto meetInReach = [&](AActor *th) -> bool {
		return CheckThingInReach(th, tm) || passesBlocker();
	};

	// The actors of the box's cells, each once, in the things iterator's order. The walk reads the
	// cell lists itself up to an actor in reach, whose test may change the links: a live iterator
	// stands where the walk stopped while it runs. When it changed nothing (no link, no nested
	// check), the walk goes on by itself, else the iterator takes it over.
	{
		const unsigned stamp = BlockLinkStamp;
		while (AActor *inReach = WalkOutOfReach(walk, thing, tm))
		{
			if (MeetsPlainMover(inReach, thing, tm))
			{
				thing->BlockedByActor = inReach;
				if ((inReach->flags & (MF_SOLID | MF_NOCLIP)) == MF_SOLID && !passesBlocker())
				{
					return false;
				}
				continue;
			}
			// Most meetings run nothing that could link, unlink or check (no damage, special,
			// pickup or slam: the mover is no missile, skull or blasted actor, the actor met no
			// touchy one, bump special or pickup for it), and need no iterator standing by; a
			// plain mover's meetings above are among them.
			if (!(thing->flags & (MF_MISSILE | MF_SKULLFLY)) && !(thing->flags2 & MF2_BLASTED)
				&& ((thing->flags & MF_SOLID) || !(thing->BounceFlags & BOUNCE_QVBBOUNCER))
				&& !(inReach->flags6 & (MF6_TOUCHY | MF6_BUMPSPECIAL))
				&& !((inReach->flags & MF_SPECIAL) && (thing->flags & MF_PICKUP)))
			{
				if (!meetInReach(inReach))
				{
					return false;
				}
				continue;
			}
			// The cell numbers pass through an empty asm: else the compiler packs the four into a
			// vector for the iterator's fields on every check, not on the few that come here.
			int minx = cellx1, miny = celly1, maxx = cellx2, maxy = celly2;
			asm("" : "+r"(minx), "+r"(miny), "+r"(maxx), "+r"(maxy));
			PlaceWalkInCell(walk);
			FBlockThingsIterator it(minx, miny, maxx, maxy, walk.x, walk.y, walk.node,
				&FBlockNode::MetRoom[0], ListMetActors(walk));
			if (!meetInReach(inReach))
			{
				return false;
			}
			if (BlockLinkStamp == stamp && Checked.check == check)
			{
				continue;
			}
			while (AActor *th = it.Next())
			{
				if (!ThingOutOfReach(th, tm) && !meetInReach(th))
				{
					return false;
				}
			}
			break;
		}
	}

	validcount++;
	thing->BlockedByActor = nullptr;
	thing->height = realheight;

	if (actorsonly || (thing->flags & MF_NOCLIP))
	{
		thing->BlockedByActor = thingblocker;
		return thingblocker == nullptr;
	}

	// Made after the actor walk, which most checks an actor blocks do not get past; with the
	// radius the check began with, as the cells were.
	const FBoundingBox box = BoxAround(x, y, radius);
	fixed_t thingdropoffz = tm.floorz;
	tm.floorz = tm.dropoffFloorZ;
	// An accepted move's relink reads the mover's sector nodes: the first one, asked for with the
	// move, has come by now, and names the second.
	if (const msecnode_t *first = thing->touchingSectors)
	{
		__builtin_prefetch(first->m_tnext);
	}

	// The hottest line walk: the cells of the box in the lines iterator's order (rows from the
	// bottom, each from the left), a line once. Cells without polyobjects have their lists read
	// straight (through the cell's masks, which pass over most of the list without touching it),
	// and a line whose box misses the actor's is passed over unread and unstamped: it would miss
	// it from every other cell too, so what is checked, and in what order, stays the same. A cell
	// with polyobjects is left to the iterator, which gives their lines first.
	// The test of a line met, called out of the walk: all it reads of the check sits in one
	// place, which the call is given, not one pointer to each.
	struct FLineVisit
	{
		const FBoundingBox &box;
		FCheckPosition &tm;
		const bool precise;
		bool good;

		// meets: the line's entry already showed that it crosses the box.
		void operator()(line_t *ld, bool meets)
		{
			if (meets || LineMeetsBox(box, ld, precise))
			{
				// Appended whatever ran since the check began: a check nested in a line's full test
				// takes the record over, and this one then leaves it marked unwalked, so lines
				// appended after the nested check's are never read. By value: Push would first
				// look whether the line's pointer is one of the array's own elements.
				Checked.lines.PushValue(ld);
				good &= CheckCrossingLine(ld, tm);
			}
		}
	};
	FLineVisit visit = { box, tm, !(i_compatflags2 & COMPATF2_POINTONLINE), true };
	const bool precise = visit.precise;
	// validcount was stepped after the actor walk, and nothing since has stamped a line.
	auto visitword = [&](const int *word, bool meets) {
		line_t *ld = &lines[*word];
		if (ld->validcount != validcount)
		{
			ld->validcount = validcount;
			// Only the checks of two-sided lines read them, and the line's sides, on its second half.
			if (ld->backsector != nullptr)
			{
				askXFloors(ld->frontsector);
				askXFloors(ld->backsector);
				__builtin_prefetch(reinterpret_cast<const char *>(ld) + 64);
			}
			visit(ld, meets);
		}
	};
	// The first half of a line holds all that the checks of a crossed one-sided line read of it.
	auto askLine = [](int line) {
		__builtin_prefetch(&lines[line]);
	};
	// Lines that miss the box are ruled out from their entries, unread: like a line whose box
	// misses it, such a line would miss it from every cell, so leaving it unstamped changes nothing.
	// Those that the entry shows to cross it are not tested again.
	auto keep = [&box, precise](const FBlockLineEntry &e) {
		return precise ? EntryCrossesBox(box, e) : FBlockLineVerdict::Test;
	};
	const FBlockLineIndex &index = P_BlockmapLineIndex();
	if (PolyBlockMap == nullptr)
	{
		index.WalkNearBox(cellx1, cellx2, celly1, celly2, box.Left(), box.Right(), box.Bottom(), box.Top(),
			[](int, int) { return false; }, keep, visitword, askLine, walk.cells != 0);
	}
	else
	{
		index.WalkBox(cellx1, cellx2, celly1, celly2, box.Left(), box.Right(), box.Bottom(), box.Top(),
			[&](int cx, int cy) {
				if (PolyBlockMap[cy * bmapwidth + cx] == nullptr)
				{
					return false;
				}
				FBlockLinesIterator it(cx, cy, cx, cy, true);
				while (line_t *ld = it.Next())
				{
					visit(ld, false);
				}
				return true;
			},
			visitword, askLine);
	}
	Checked.linesWalked = Checked.check == check;
	if (!visit.good)
	{
		// A move a wall stopped is mostly slid along it next, and the slide's traces from the box's
		// corners test every line of their cells from the copies beside the lists: ask for those of
		// the box's cells now, while the caller gets to the slide.
		// Only for a box of one or two cells each way in the map: the actor walk listed its cells.
		if (index.shapes != nullptr && PolyBlockMap == nullptr && walk.cells != 0)
		{
			for (int cy = celly1; cy <= celly2; cy++)
			{
				for (int cx = cellx1; cx <= cellx2; cx++)
				{
					// An empty cell's list has no copies: the address past them is merely asked for.
					const uintptr_t copies = reinterpret_cast<uintptr_t>(index.shapes)
						+ uintptr_t(blockmap[cy * bmapwidth + cx] + 1) * sizeof(*index.shapes);
					__builtin_prefetch(reinterpret_cast<const void *>(copies));
					__builtin_prefetch(reinterpret_cast<const void *>(copies + 64));
					__builtin_prefetch(reinterpret_cast<const void *>(copies + 128));
				}
			}
		}
		return false;
	}
	if (tm.ceilingz - tm.floorz < thing->height)
	{
		return false;
	}
	if (tm.touchesMidTexture)
	{
		tm.dropoffFloorZ = tm.floorz;
	}
	else if (tm.stepActor != nullptr)
	{
		tm.dropoffFloorZ = thingdropoffz;
	}
	thing->BlockedByActor = thingblocker;
	return thingblocker == nullptr;
}

bool P_CheckPosition(AActor *thing, fixed_t x, fixed_t y, bool actorsonly)
{
	FCheckPosition tm;
	return P_CheckPosition(thing, x, y, tm, actorsonly);
}

bool P_CheckPosition(AActor *thing, const fixedvec3 &pos, bool actorsonly)
{
	return P_CheckPosition(thing, pos.x, pos.y, actorsonly);
}

bool P_TestMobjLocation(AActor *mobj)
{
	ActorFlags flags = mobj->flags;
	mobj->flags &= ~MF_PICKUP;
	bool ok = P_CheckPosition(mobj, mobj->X(), mobj->Y());
	mobj->flags = flags;
	return ok && mobj->Z() >= mobj->floorz && mobj->Top() <= mobj->ceilingz;
}

// Whether thing is a solid actor that overlaps actor where it stands, for P_TestMobjZ.
static bool StandsInTheWay(AActor *actor, AActor *thing)
{
	if (thing == actor || !thing->intersects(actor)) return false;
	if ((actor->flags2 | thing->flags2) & MF2_THRUACTORS) return false;
	if ((actor->flags6 & MF6_THRUSPECIES) && thing->GetSpecies() == actor->GetSpecies()) return false;
	if (!(thing->flags & MF_SOLID)) return false;
	if (thing->flags & (MF_SPECIAL | MF_NOCLIP)) return false;
	if ((thing->flags & MF_CORPSE) && !(actor->flags & MF_ICECORPSE)) return false;
	if (!(thing->flags4 & MF4_ACTLIKEBRIDGE) && (actor->flags & MF_SPECIAL)) return false;
	if ((actor->flags & MF_MISSILE) && thing == actor->target) return false;
	if (actor->Z() > thing->Top()) return false;
	if (actor->Top() <= thing->Z()) return false;
	return true;
}

static bool WalkForOnmobj(AActor *actor, bool quick, AActor **pOnmobj);

// StepIsClear's walk over the cells of the actor's chain: true when meets(node) holds for no node
// there but the actor's own.
template<class Meets>
__attribute__((always_inline)) static inline bool NoNodeMeets(const FBlockNode *chain, Meets meets)
{
	for (; chain != nullptr; chain = chain->chainNext)
	{
		// The actor's own node in each cell is its chain's node there: the cell's list is walked up
		// to it and on from it, so the actor is never tested against itself.
		const FBlockNode *block = blocklinks[chain->cellIndex];
		for (; block != chain; block = block->cellNext)
		{
			if (meets(block))
			{
				return false;
			}
		}
		for (block = chain->cellNext; block != nullptr; block = block->cellNext)
		{
			if (meets(block))
			{
				return false;
			}
		}
	}
	return true;
}

// StepIsClear's walk with the whole test, for a box that some other actor overlaps.
__attribute__((noinline)) static bool NoneStandsInTheWay(AActor *actor)
{
	return NoNodeMeets(actor->blockNodes, [actor](const FBlockNode *block) { return StandsInTheWay(actor, block->actor); });
}

// The quick P_TestMobjZ that names no actor (a step up's, among others), by a walk of its own over
// the cells the actor is linked into, while they are those of its box: an actor in its way
// overlaps its box, so shares one of them. Whether an actor is in the way depends neither on the
// order actors are met in nor on how often one is: an actor in several of the cells is tested in
// each, which costs less than telling whether it was met before.
static bool StepIsClear(AActor *actor)
{
	if (actor->flags & MF_NOCLIP)
	{
		return true;
	}
	const fixed_t x = actor->X(), y = actor->Y(), radius = actor->radius;
	const FBlockNode *chain = actor->blockNodes;
	if (chain == nullptr || !chain->KeepsLinkBox(x, y, radius))
	{
		return WalkForOnmobj(actor, true, nullptr);
	}
	// The overlap, joined without branches: which of the axes rules an actor out cannot be
	// foretold. Solid actors seldom overlap, so the walk first tests the overlap alone, calling
	// nothing and so saving no registers, and only a box that another actor overlaps is walked
	// again with the whole test.
	const FReachTest inReach(&actor->x, radius);
	auto overlaps = [&inReach](const FBlockNode *block) __attribute__((always_inline)) { return inReach(block->actor); };
	return NoNodeMeets(chain, overlaps) || NoneStandsInTheWay(actor);
}

bool P_TestMobjZ(AActor *actor, bool quick, AActor **pOnmobj)
{
	// Which actor is in the way matters only to a caller that asks for it.
	return quick && pOnmobj == nullptr ? StepIsClear(actor) : WalkForOnmobj(actor, quick, pOnmobj);
}

// P_TestMobjZ by the things iterator: the first actor in the way, or the highest one.
static bool WalkForOnmobj(AActor *actor, bool quick, AActor **pOnmobj)
{
	AActor *onmobj = nullptr;
	if (actor->flags & MF_NOCLIP)
	{
		if (pOnmobj) *pOnmobj = nullptr;
		return true;
	}
	FBlockThingsIterator it(FBoundingBox(actor->X(), actor->Y(), actor->radius));
	while (AActor *thing = it.Next())
	{
		if (thing == actor || !thing->intersects(actor) || !StandsInTheWay(actor, thing)) continue;
		if (!quick && onmobj != nullptr && thing->Top() < onmobj->Top()) continue;
		onmobj = thing;
		if (quick) break;
	}
	if (pOnmobj) *pOnmobj = onmobj;
	return onmobj == nullptr;
}

void P_FakeZMovement(AActor *mo)
{
	mo->AddZ(mo->velz);
	if ((mo->flags & MF_FLOAT) && mo->target != nullptr && !(mo->flags & (MF_SKULLFLY | MF_INFLOAT)))
	{
		// Floating towards the target's height, as the vertical movement will.
		fixed_t dist = P_AproxDistance(mo->X() - mo->target->X(), mo->Y() - mo->target->Y());
		fixed_t delta = mo->target->Z() + (mo->height >> 1) - mo->Z();
		if (delta < 0 && dist < -(delta * 3))
		{
			mo->AddZ(-mo->FloatSpeed);
		}
		else if (delta > 0 && dist < delta * 3)
		{
			mo->AddZ(mo->FloatSpeed);
		}
	}
	if (IsPlayerBody(mo) && (mo->flags & MF_NOGRAVITY) && mo->Z() > mo->floorz && !mo->IsNoClip2())
	{
		// A flying player hovers: one bob cycle every 80 tics.
		mo->AddZ(finesine[(102 * level.maptime) & FINEMASK] / 8);
	}
	if (mo->Z() <= mo->floorz)
	{
		mo->SetZ(mo->floorz);
	}
	if (mo->Top() > mo->ceilingz)
	{
		mo->SetZ(mo->ceilingz - mo->height);
	}
}

AActor *P_CheckOnmobj(AActor *thing)
{
	fixed_t oldz = thing->Z();
	P_FakeZMovement(thing);
	AActor *onmobj = nullptr;
	bool clear = P_TestMobjZ(thing, false, &onmobj);
	thing->SetZ(oldz);
	return clear ? nullptr : onmobj;
}

//==========================================================================
// Moving
//==========================================================================

void CheckForPushSpecial(line_t *line, int side, AActor *mobj, bool windowcheck)
{
	if (line->special == 0 || (mobj->flags6 & MF6_NOTRIGGER))
	{
		return;
	}
	if (windowcheck && !(ib_compatflags & BCOMPATF_NOWINDOWCHECK) && line->backsector != nullptr)
	{
		fixed_t x = mobj->X(), y = mobj->Y();
		fixed_t fzt = line->frontsector->ceilingplane.ZatPoint(x, y);
		fixed_t fzb = line->frontsector->floorplane.ZatPoint(x, y);
		fixed_t bzt = line->backsector->ceilingplane.ZatPoint(x, y);
		fixed_t bzb = line->backsector->floorplane.ZatPoint(x, y);
		if (fzt >= mobj->Top() && bzt >= mobj->Top() && fzb <= mobj->Z() && bzb <= mobj->Z())
		{
			// Standing in the opening, as in a window: only a solid 3D floor behind really blocks.
			bool blocked = false;
			if (line->backsector->e != nullptr)
			{
				for (F3DFloor *rover : line->backsector->e->XFloor.ffloors)
				{
					if (!(rover->flags & FF_SOLID) || !(rover->flags & FF_EXISTS)) continue;
					fixed_t ff_bottom = rover->bottom.plane->ZatPoint(x, y);
					fixed_t ff_top = rover->top.plane->ZatPoint(x, y);
					if (ff_bottom < mobj->Top() && ff_top > mobj->Z())
					{
						blocked = true;
						break;
					}
				}
			}
			if (!blocked)
			{
				return;
			}
		}
	}
	if (mobj->flags2 & MF2_CANPUSHWALLS)
	{
		P_ActivateLine(line, mobj, side, SPAC_Push);
	}
	else if (mobj->flags2 & MF2_ACTIVATEIMPACT)
	{
		if ((level.flags2 & LEVEL2_MISSILESACTIVATEIMPACT) || !(mobj->flags & MF_MISSILE) || mobj->target == nullptr)
		{
			P_ActivateLine(line, mobj, side, SPAC_Impact);
		}
		else
		{
			P_ActivateLine(line, mobj->target, side, SPAC_Impact);
		}
	}
}

// Clears the move-in-progress flag on every way out of a move.
class FMoveInProgress
{
public:
	explicit FMoveInProgress(AActor *mo) : Mo(mo) { Mo->flags6 |= MF6_MOVEINPROGRESS; }
	~FMoveInProgress() { Mo->flags6 &= ~MF6_MOVEINPROGRESS; }
	FMoveInProgress(const FMoveInProgress &) = delete;
	FMoveInProgress &operator=(const FMoveInProgress &) = delete;
private:
	AActor *Mo;
};

// The push of a refused move: a blasted mover hurt, the push specials of the lines it touched.
// Apart from the move, which passes what it needs in registers.
__attribute__((noinline)) static void PushAgainst(AActor *thing, FCheckPosition &tm)
{
	if (tm.thing->flags2 & MF2_BLASTED)
	{
		P_DamageMobj(tm.thing, nullptr, nullptr, tm.thing->Mass >> 5, NAME_Melee, 0);
	}
	for (unsigned i = spechit.Size(); i-- > 0;)
	{
		line_t *ld = spechit[i];
		CheckForPushSpecial(ld, P_PointOnLineSide(thing->X(), thing->Y(), ld), thing, true);
	}
}

// A move refused where the mover pushed against something: its height back, and the push. Most
// refused movers (blocked by an actor or a plain wall) touched no special line and are not
// blasted: they have nothing to push, and make no call.
static inline bool RefuseMoveWithPush(AActor *thing, fixed_t oldz, bool predicting, FCheckPosition &tm)
{
	if (predicting)
	{
		return false;
	}
	thing->SetZ(oldz);
	if (!(thing->flags & (MF_TELEPORT | MF_NOCLIP)) && (spechit.Size() != 0 || (tm.thing->flags2 & MF2_BLASTED)))
	{
		PushAgainst(thing, tm);
	}
	return false;
}

// What the heights and the mover's kind make of a move its position check allowed: made, refused
// (with the push specials of a blocked move), or failed with or without its height put back.
enum class EMoveVerdict
{
	Made,
	Refused,
	Failed,
	FailedInPlace,
};

// A mover of none of the kinds whose moves have tests of their own: no player, no floor to move
// on given, none of these flags. Tested after the position check, whose specials may set them.
static inline bool IsPlainWalker(const AActor *thing, const secplane_t *onfloor)
{
	return onfloor == nullptr && thing->player == nullptr && !(thing->flags & (MF_NOCLIP | MF_TELEPORT | MF_MISSILE))
		&& !(thing->flags2 & (MF2_FLYING | MF2_BLASTED | MF2_CANTLEAVEFLOORPIC))
		&& !(thing->flags3 & (MF3_FLOORHUGGER | MF3_CEILINGHUGGER))
		&& !(thing->flags5 & (MF5_NODROPOFF | MF5_AVOIDINGLEDGE)) && !(thing->flags6 & MF6_STEPMISSILE);
}

// The move's tests after its position check; Walker: the mover is a plain walker, so the tests of
// the other kinds fall out of this copy.
template<bool Walker>
__attribute__((always_inline)) static inline EMoveVerdict JudgeMove(AActor *thing, FCheckPosition &tm, int dropoff,
	const secplane_t *onfloor, bool missileCheck)
{
	if (!Walker && (thing->flags3 & MF3_FLOORHUGGER))
	{
		thing->SetZ(tm.floorz);
	}
	else if (!Walker && (thing->flags3 & MF3_CEILINGHUGGER))
	{
		thing->SetZ(tm.ceilingz - thing->height);
	}
	if (!Walker && onfloor != nullptr && tm.floorSourceSector == thing->floorSourceSector)
	{
		thing->SetZ(tm.floorz);
	}

	if (Walker || !(thing->flags & MF_NOCLIP))
	{
		if (tm.ceilingz - tm.floorz < thing->height)
		{
			return EMoveVerdict::Refused;
		}
		tm.canFloat = true;
		bool flyer = !Walker && (thing->flags2 & MF2_FLYING) && (thing->flags & MF_NOGRAVITY);
		if ((Walker || (!(thing->flags & MF_TELEPORT) && !(thing->flags3 & MF3_CEILINGHUGGER)))
			&& tm.ceilingz - thing->Z() < thing->height && !flyer)
		{
			return EMoveVerdict::Refused;
		}
		if (flyer && thing->Top() > tm.ceilingz)
		{
			return EMoveVerdict::Refused;
		}
		if (Walker || (!(thing->flags & MF_TELEPORT) && !(thing->flags3 & MF3_FLOORHUGGER)))
		{
			if (!Walker && (thing->flags & MF_MISSILE) && !(thing->flags6 & MF6_STEPMISSILE) && thing->Z() < tm.floorz)
			{
				return EMoveVerdict::Refused;
			}
			if (tm.floorz - thing->Z() > thing->MaxStepHeight)
			{
				return EMoveVerdict::Refused;
			}
			if (thing->Z() < tm.floorz)
			{
				fixed_t savedz = thing->Z();
				thing->SetZ(tm.floorz);
				bool clear = StepIsClear(thing);
				thing->SetZ(savedz);
				if (!clear)
				{
					return EMoveVerdict::Refused;
				}
				if (!Walker && (thing->flags6 & MF6_STEPMISSILE))
				{
					thing->SetZ(tm.floorz);
					if (thing->velz < 0)
					{
						if (thing->BounceFlags & BOUNCE_ONFLOORS)
						{
							thing->FloorBounceMissile(tm.floorSourceSector->floorplane);
						}
						else
						{
							thing->velz = 0;
						}
					}
				}
			}
		}

		if ((i_compatflags & COMPATF_CROSSDROPOFF) && !(thing->flags4 & MF4_SCROLLMOVED))
		{
			dropoff = 0;
		}
		if (dropoff == 2 && (tm.floorz - tm.dropoffFloorZ > 128 * FRACUNIT || thing->target == nullptr
			|| thing->target->Z() > tm.dropoffFloorZ))
		{
			dropoff = 0;
		}
		if ((!Walker && (thing->flags5 & MF5_NODROPOFF))
			|| (dropoff == 0 && !(thing->flags & (MF_DROPOFF | MF_FLOAT | MF_MISSILE))))
		{
			if (Walker || !(thing->flags5 & MF5_AVOIDINGLEDGE))
			{
				fixed_t floorz = tm.floorz;
				if ((thing->flags2 & MF2_ONACTOR) && thing->Z() > floorz)
				{
					floorz = thing->Z();
				}
				if (floorz - tm.dropoffFloorZ > thing->MaxDropOffHeight && (Walker || !(thing->flags2 & MF2_BLASTED))
					&& !missileCheck)
				{
					return EMoveVerdict::Failed;
				}
			}
			else if (thing->floorz - tm.floorz > thing->MaxDropOffHeight
				|| thing->dropoffFloorZ - tm.dropoffFloorZ > thing->MaxDropOffHeight)
			{
				return EMoveVerdict::FailedInPlace;
			}
		}
		if (!Walker && (thing->flags2 & MF2_CANTLEAVEFLOORPIC)
			&& (tm.floorTex != thing->floorTex || tm.floorz != thing->Z()))
		{
			return EMoveVerdict::Failed;
		}
		if (!Walker && IsPlayerBody(thing) && P_BotAvoidsSector(thing, tm.sector))
		{
			return EMoveVerdict::Failed;
		}
	}
	return EMoveVerdict::Made;
}

// The whole move, always inlined into both ways in: a caller without a record of its own (most
// moves) gets it in the frame of the move itself, with no second call.
__attribute__((always_inline)) static inline bool TryMove(AActor *thing, fixed_t x, fixed_t y, int dropoff,
	const secplane_t *onfloor, FCheckPosition &tm, bool missileCheck)
{
	// The position check starts with the sector under (x, y), whose lookup reads a part of a
	// table that is rarely still cached: asked for first, it comes while the rest are asked for.
	P_PrefetchPointInSector(x, y);
	// An accepted move ends in the relink, which reads the actor's first sector node and writes
	// the sector list links of the actor and its neighbour there: all cold, as the mover is. Ask for
	// them now, so that fetching them overlaps the position check.
	// The move reads and writes the mover's fields up to its player: all on a few cache lines,
	// asked for at once rather than one after another as they are met.
	for (const char *field = reinterpret_cast<const char *>(thing) + 64;
		field <= reinterpret_cast<const char *>(&thing->player); field += 64)
	{
		__builtin_prefetch(field, 1);
	}
	// The line that limited the mover at its last check mostly stands by it still: the line walk
	// will read it.
	if (const line_t *near = thing->BlockedByLine)
	{
		__builtin_prefetch(near);
	}
	__builtin_prefetch(thing->touchingSectors, 1);
	__builtin_prefetch(thing->sectorPrevLink, 1);
	if (thing->sectorNext != nullptr)
	{
		__builtin_prefetch(&thing->sectorNext->sectorPrevLink, 1);
	}
	// Most moves stay in the actor's sector: the position check reads its planes and textures
	// once it has found it, and the relink puts the actor at the head of its list. Asking for
	// them now overlaps the lookup; the old sector's first line is read after the check anyway.
	if (const sector_t *sec = thing->Sector)
	{
		__builtin_prefetch(sec);
		__builtin_prefetch(reinterpret_cast<const char *>(sec) + 64);
		__builtin_prefetch(&sec->thinglist, 1);
	}
	tm.canFloat = false;
	sector_t *oldsec = thing->Sector;
	fixed_t oldz = thing->Z();
	if (onfloor != nullptr)
	{
		thing->SetZ(onfloor->ZatPoint(x, y));
	}
	FMoveInProgress inprogress(thing);
	bool predicting = IsPredicting(thing);

	auto fail = [&](bool restorez) {
		if (restorez) thing->SetZ(oldz);
		return false;
	};

	// The number the check below takes, which tells whether its lines still hold at the relink.
	const unsigned check = CheckCount + 1;
	if (!P_CheckPosition(thing, x, y, tm))
	{
		AActor *b = thing->BlockedByActor;
		// The mover's own fields first: the blocker's player is on a cache line nothing else reads.
		if (b != nullptr && IsPlayerBody(thing) && !IsPlayerBody(b)
			&& b->Top() - thing->Z() <= thing->MaxStepHeight
			&& b->Sector->ceilingplane.ZatPoint(x, y) - b->Top() >= thing->height
			&& tm.ceilingz - b->Top() >= thing->height)
		{
			if (!(thing->flags2 & MF2_CANPASS) || (i_compatflags & COMPATF_NO_PASSMOBJ))
			{
				return fail(true);
			}
		}
		else
		{
			return RefuseMoveWithPush(thing, oldz, predicting, tm);
		}
	}

	// Most movers (a monster walking) are of no kind that has tests of its own: their copy of the
	// tests leaves those out.
	const EMoveVerdict verdict = IsPlainWalker(thing, onfloor)
		? JudgeMove<true>(thing, tm, dropoff, onfloor, missileCheck)
		: JudgeMove<false>(thing, tm, dropoff, onfloor, missileCheck);
	if (verdict == EMoveVerdict::Refused)
	{
		return RefuseMoveWithPush(thing, oldz, predicting, tm);
	}
	if (verdict != EMoveVerdict::Made)
	{
		return fail(verdict == EMoveVerdict::Failed);
	}

	// Where the eyes were against the old sector's fake floor and ceiling, for the sector actions
	// that watch the eyes cross them: wanted only below an old sector with fake planes.
	fixed_t eyeheight = 0;
	bool oldAboveFakeFloor = false, oldAboveFakeCeiling = false;
	if (oldsec->heightsec != nullptr)
	{
		eyeheight = IsPlayerBody(thing) ? thing->player->viewHeight : thing->height / 2;
		fixed_t eyez = oldz + eyeheight;
		oldAboveFakeFloor = eyez > oldsec->heightsec->floorplane.ZatPoint(thing->X(), thing->Y());
		oldAboveFakeCeiling = eyez > oldsec->heightsec->ceilingplane.ZatPoint(thing->X(), thing->Y());
	}

	if ((thing->BounceFlags & BOUNCE_QVBBOUNCER) && !(thing->flags & (MF_MISSILE | MF_NOGRAVITY))
		&& !thing->IsSentient() && tm.floorz - thing->Z() > 16 * FRACUNIT)
	{
		return fail(false);
	}

	// The move is made.
	fixed_t oldx = thing->X(), oldy = thing->Y();
	P_TakeFloorAndCeiling(thing, tm);
	// The position check already found the sector under (x, y) and the lines around it.
	P_MoveLinkedActor(thing, x, y, tm.sector, CheckedLinesHold(thing, check) ? &Checked.lines : nullptr);
	if (thing->flags2 & MF2_FLOORCLIP)
	{
		thing->AdjustFloorClip();
	}

	if (!(thing->flags & (MF_TELEPORT | MF_NOCLIP)))
	{
		while (spechit.Size() > 0)
		{
			line_t *ld;
			spechit.Pop(ld);
			int side = P_PointOnLineSide(thing->X(), thing->Y(), ld);
			int oldside = P_PointOnLineSide(oldx, oldy, ld);
			if (side == oldside || ld->special == 0 || (thing->flags6 & MF6_NOTRIGGER))
			{
				continue;
			}
			if (predicting)
			{
				P_PredictLine(ld, thing, oldside, SPAC_Cross);
			}
			else if (IsPlayerBody(thing))
			{
				P_ActivateLine(ld, thing, oldside, SPAC_Cross);
			}
			else if (thing->flags2 & MF2_ACTIVATEMCROSS)
			{
				P_ActivateLine(ld, thing, oldside, SPAC_MCross);
			}
			else if (thing->flags2 & MF2_ACTIVATEPCROSS)
			{
				P_ActivateLine(ld, thing, oldside, SPAC_PCross);
			}
			else if (ld->special == 70 || ld->special == 71 || ld->special == 215)
			{
				P_ActivateLine(ld, thing, oldside, SPAC_MCross);
			}
			else
			{
				P_ActivateLine(ld, thing, oldside, SPAC_AnyCross);
			}
		}
	}

	if (predicting)
	{
		return true;
	}

	sector_t *newsec = thing->Sector;
	if (newsec->heightsec != nullptr && oldsec->heightsec != nullptr && newsec->SecActTarget != nullptr)
	{
		const sector_t *hs = newsec->heightsec;
		fixed_t eyez = thing->Z() + eyeheight;
		fixed_t fakez = hs->floorplane.ZatPoint(x, y);
		if (!oldAboveFakeFloor && eyez > fakez)
		{
			P_TriggerSectorActions(newsec, thing, SECSPAC_EyesSurface);
		}
		else if (oldAboveFakeFloor && eyez <= fakez)
		{
			P_TriggerSectorActions(newsec, thing, SECSPAC_EyesDive);
		}
		if (!(hs->MoreFlags & SECF_FAKEFLOORONLY))
		{
			fakez = hs->ceilingplane.ZatPoint(x, y);
			if (!oldAboveFakeCeiling && eyez > fakez)
			{
				P_TriggerSectorActions(newsec, thing, SECSPAC_EyesAboveC);
			}
			else if (oldAboveFakeCeiling && eyez <= fakez)
			{
				P_TriggerSectorActions(newsec, thing, SECSPAC_EyesBelowC);
			}
		}
	}

	if (thing->Sector != oldsec)
	{
		thing->CheckSectorTransition(oldsec);
	}
	return true;
}

bool P_TryMove(AActor *thing, fixed_t x, fixed_t y, int dropoff, const secplane_t *onfloor,
	FCheckPosition &tm, bool missileCheck)
{
	return TryMove(thing, x, y, dropoff, onfloor, tm, missileCheck);
}

bool P_TeleportMove(AActor *thing, fixed_t x, fixed_t y, fixed_t z, bool telefrag, bool modifyactor)
{
	FCheckPosition tmf;
	sector_t *oldsec = thing->Sector;
	tmf.thing = thing;
	tmf.x = x;
	tmf.y = y;
	tmf.z = z;
	tmf.touchesMidTexture = false;
	tmf.aboveMidTexture = false;
	P_GetFloorCeilingZ(tmf, 0);
	spechit.Clear();

	bool stomp = ((thing->flags2 & MF2_TELESTOMP) || (level.flags & LEVEL_MONSTERSTELEFRAG) || telefrag)
		&& !(thing->flags7 & MF7_NOTELESTOMP);

	FBoundingBox box(x, y, thing->radius);
	{
		// The line openings read the actor's height at the destination.
		fixed_t savedz = thing->Z();
		thing->SetZ(z);
		validcount++;
		FBlockLinesIterator it(box);
		while (line_t *ld = it.Next())
		{
			PIT_FindFloorCeiling(ld, box, tmf, 0);
		}
		thing->SetZ(savedz);
	}
	if (tmf.touchesMidTexture)
	{
		tmf.dropoffFloorZ = tmf.floorz;
	}

	bool passover = !(i_compatflags & COMPATF_NO_PASSMOBJ);
	FBlockThingsIterator it(box);
	while (AActor *th = it.Next())
	{
		if (!(th->flags & MF_SHOOTABLE) || th == thing)
		{
			continue;
		}
		fixed_t blockdist = th->radius + thing->radius;
		if (abs(th->X() - x) >= blockdist || abs(th->Y() - y) >= blockdist)
		{
			continue;
		}
		if ((th->flags2 | thing->flags2) & MF2_THRUACTORS)
		{
			continue;
		}
		if ((thing->flags6 & MF6_THRUSPECIES) && th->GetSpecies() == thing->GetSpecies())
		{
			continue;
		}
		if (((thing->flags2 & MF2_CANPASS) || (th->flags4 & MF4_ACTLIKEBRIDGE)) && passover
			&& !((thing->flags3 & th->flags3) & MF3_DONTOVERLAP))
		{
			if (z > th->Top() || z + thing->height < th->Z())
			{
				continue;	// passes above or below
			}
		}
		if ((stomp && !(th->flags6 & MF6_NOTELEFRAG)) || (th->flags7 & MF7_ALWAYSTELEFRAG))
		{
			if (!IsPredicting(thing))
			{
				P_DamageMobj(th, thing, thing, 1000000, NAME_Telefrag, DAMAGE_NOPUSH);
			}
			continue;
		}
		return false;
	}

	if (modifyactor)
	{
		thing->SetOrigin(x, y, z, false);
		thing->floorz = tmf.floorz;
		thing->ceilingz = tmf.ceilingz;
		thing->floorSourceSector = tmf.floorSourceSector;
		thing->floorTex = tmf.floorTex;
		thing->floorterrain = tmf.floorterrain;
		thing->ceilingSourceSector = tmf.ceilingSourceSector;
		thing->ceilingTex = tmf.ceilingTex;
		thing->dropoffFloorZ = tmf.dropoffFloorZ;
		thing->BlockedByLine = nullptr;
		if (thing->flags2 & MF2_FLOORCLIP)
		{
			thing->AdjustFloorClip();
		}
		if (thing == players[consoleplayer].camera)
		{
			R_ResetViewInterpolation();
		}
		// No interpolation across the jump.
		thing->TicStartX = x;
		thing->TicStartY = y;
		thing->TicStartZ = z;
		if (!(thing->flags6 & MF6_MOVEINPROGRESS))
		{
			thing->CheckSectorTransition(oldsec);
		}
	}
	return true;
}

void P_PlayerStartStomp(AActor *actor, bool mononly)
{
	FBlockThingsIterator it(FBoundingBox(actor->X(), actor->Y(), actor->radius));
	while (AActor *th = it.Next())
	{
		if (!(th->flags & MF_SHOOTABLE) || th == actor)
		{
			continue;
		}
		if (th->player != nullptr && th->player == actor->player)
		{
			continue;	// an old body of the same player
		}
		if (!th->intersects(actor))
		{
			continue;
		}
		if (th->player == nullptr && !(th->flags3 & MF3_ISMONSTER))
		{
			continue;
		}
		if (th->player != nullptr && mononly)
		{
			continue;
		}
		if (actor->Z() > th->Top() || actor->Top() < th->Z())
		{
			continue;
		}
		P_DamageMobj(th, actor, actor, 1000000, NAME_Telefrag, 0);
	}
}

bool P_ActivateThingSpecial(AActor *thing, AActor *trigger, bool death)
{
	bool res = false;
	int &flags = thing->activationFlags;

	if (flags & THINGSPEC_ThingTargets)
	{
		thing->target = trigger;
	}
	if ((flags & THINGSPEC_TriggerTargets) && trigger != nullptr)
	{
		trigger->target = thing;
	}

	if (!death && (flags & (THINGSPEC_Activate | THINGSPEC_Deactivate | THINGSPEC_Switch)))
	{
		if (!(flags & (THINGSPEC_Activate | THINGSPEC_Deactivate)))
		{
			flags |= THINGSPEC_Activate;
		}
		if (flags & THINGSPEC_Activate)
		{
			flags &= ~THINGSPEC_Activate;
			if (flags & THINGSPEC_Switch)
			{
				flags |= THINGSPEC_Deactivate;
			}
			thing->Activate(trigger);
			res = true;
		}
		else if (flags & THINGSPEC_Deactivate)
		{
			flags &= ~THINGSPEC_Deactivate;
			if (flags & THINGSPEC_Switch)
			{
				flags |= THINGSPEC_Activate;
			}
			thing->Deactivate(trigger);
			res = true;
		}
	}

	if (thing->special != 0)
	{
		AActor *activator = trigger;
		if ((flags & THINGSPEC_ThingActs)
			|| (death && (level.flags & LEVEL_ACTOWNSPECIAL) && !(flags & THINGSPEC_TriggerActs)))
		{
			activator = thing;
		}
		int r = P_ExecuteSpecial(thing->special, nullptr, activator, false, thing->args[0], thing->args[1],
			thing->args[2], thing->args[3], thing->args[4]);
		if (death || ((flags & THINGSPEC_ClearSpecial) && r != 0))
		{
			thing->special = 0;
		}
		res = r != 0;
	}
	return res;
}

bool P_TryMove(AActor *thing, fixed_t x, fixed_t y, int dropoff, const secplane_t *onfloor)
{
	FCheckPosition tm;
	return TryMove(thing, x, y, dropoff, onfloor, tm, false);
}

bool P_CheckMove(AActor *thing, fixed_t x, fixed_t y)
{
	FCheckPosition tm;
	fixed_t newz = thing->Z();
	if (!P_CheckPosition(thing, x, y, tm))
	{
		return false;
	}
	if (thing->flags3 & MF3_FLOORHUGGER)
	{
		newz = tm.floorz;
	}
	else if (thing->flags3 & MF3_CEILINGHUGGER)
	{
		newz = tm.ceilingz - thing->height;
	}
	if (!(thing->flags & MF_NOCLIP))
	{
		if (tm.ceilingz - tm.floorz < thing->height)
		{
			return false;
		}
		bool flyer = (thing->flags2 & MF2_FLYING) && (thing->flags & MF_NOGRAVITY);
		if (!(thing->flags & MF_TELEPORT) && !(thing->flags3 & MF3_CEILINGHUGGER)
			&& tm.ceilingz - newz < thing->height && !flyer)
		{
			return false;
		}
		if (flyer && thing->Top() > tm.ceilingz)
		{
			return false;
		}
		if (!(thing->flags & MF_TELEPORT) && !(thing->flags3 & MF3_FLOORHUGGER))
		{
			if (tm.floorz - newz > thing->MaxStepHeight)
			{
				return false;
			}
			if ((thing->flags & MF_MISSILE) && !(thing->flags6 & MF6_STEPMISSILE) && newz < tm.floorz)
			{
				return false;
			}
			if (newz < tm.floorz)
			{
				newz = tm.floorz;
				fixed_t savedz = thing->Z();
				thing->SetZ(newz);
				bool clear = StepIsClear(thing);
				thing->SetZ(savedz);
				if (!clear)
				{
					return false;
				}
			}
		}
		if ((thing->flags2 & MF2_CANTLEAVEFLOORPIC) && (tm.floorTex != thing->floorTex || tm.floorz != newz))
		{
			return false;
		}
	}
	return true;
}

//==========================================================================
// Friction
//==========================================================================

fixed_t secfriction(const sector_t *sec, int plane)
{
	if (sec->Flags & SectorHasFriction)
	{
		return sec->friction;
	}
	fixed_t friction = P_TerrainFriction(sec->GetTerrain(plane));
	return friction != 0 ? friction : fixed_t(ORIG_FRICTION);
}

fixed_t secmovefac(const sector_t *sec, int plane)
{
	if (sec->Flags & SectorHasFriction)
	{
		return sec->movefactor;
	}
	fixed_t movefactor = P_TerrainMoveFactor(sec->GetTerrain(plane));
	return movefactor != 0 ? movefactor : fixed_t(ORIG_FRICTION_FACTOR);
}

int FrictionToMoveFactor(int friction)
{
	int movefactor;
	if (friction >= ORIG_FRICTION)
	{
		movefactor = ((0x10092 - friction) * 1024) / 4352 + 568;
	}
	else
	{
		movefactor = ((friction - 0xDB34) * 10) / 0x80;
	}
	return movefactor < 32 ? 32 : movefactor;
}

static inline bool SectorHasFFloors(const sector_t *sec)
{
	return sec->e != nullptr && sec->e->XFloor.ffloors.Size() != 0;
}

// The swimmable 3D floors of the actor's sector that hold it: their least friction, at half the
// movement factor. Rare, so kept out of P_GetFriction's common path.
[[gnu::noinline]] static void SwimmingFriction(const AActor *mo, int &friction, int &movefactor)
{
	for (F3DFloor *rover : mo->Sector->e->XFloor.ffloors)
	{
		if (!(rover->flags & FF_EXISTS) || !(rover->flags & FF_SWIMMABLE_BIT)) continue;
		if (rover->top.plane->ZatPoint(mo) < mo->Z() || rover->bottom.plane->ZatPoint(mo) > mo->Z()) continue;
		fixed_t v = secfriction(rover->model, rover->top.isceiling);
		if (v < friction || friction == ORIG_FRICTION)
		{
			friction = v;
			movefactor = secmovefac(rover->model, rover->top.isceiling) >> 1;
		}
	}
}

// The 3D floors of a touched sector the actor stands on or swims in lower the friction.
[[gnu::noinline]] static void TouchedFloorsFriction(const AActor *mo, const sector_t *sec, int &friction, int &movefactor)
{
	for (F3DFloor *rover : sec->e->XFloor.ffloors)
	{
		if (!(rover->flags & FF_EXISTS)) continue;
		if (rover->flags & FF_SOLID)
		{
			if (rover->top.plane->ZatPoint(mo) != mo->Z()) continue;
		}
		else if (!(rover->flags & FF_SWIMMABLE_BIT) || rover->top.plane->ZatPoint(mo) < mo->Z()
			|| rover->bottom.plane->ZatPoint(mo) > mo->Top())
		{
			continue;
		}
		fixed_t v = secfriction(rover->model, rover->top.isceiling);
		if (v < friction || friction == ORIG_FRICTION)
		{
			friction = v;
			movefactor = secmovefac(rover->model, rover->top.isceiling);
		}
	}
}

// The whole friction rule: P_GetFriction's way for everything but the plain case.
[[gnu::noinline]] static int FullFriction(const AActor *mo, int *frictionfactor)
{
	int friction = ORIG_FRICTION;
	int movefactor = ORIG_FRICTION_FACTOR;

	if (mo->IsNoClip2())
	{
		// The second no-clipping cheat ignores every floor.
	}
	else if ((mo->flags2 & MF2_FLYING) && (mo->flags & MF_NOGRAVITY))
	{
		friction = FRICTION_FLY;
	}
	else if ((!(mo->flags & MF_NOGRAVITY) && mo->waterlevel > 1)
		|| (mo->waterlevel == 1 && mo->Z() > mo->floorz + 6 * FRACUNIT))
	{
		friction = secfriction(mo->Sector);
		movefactor = secmovefac(mo->Sector) >> 1;
		if (mo->Sector->e != nullptr)
		{
			SwimmingFriction(mo, friction, movefactor);
		}
	}
	else if (var_friction && !(mo->flags & (MF_NOCLIP | MF_NOGRAVITY)))
	{
		for (msecnode_t *m = mo->touchingSectors; m != nullptr; m = m->m_tnext)
		{
			sector_t *sec = m->m_sector;
			if (SectorHasFFloors(sec))
			{
				TouchedFloorsFriction(mo, sec, friction, movefactor);
			}
			// secfriction(sec), skipping the sectors of normal friction without a second lookup.
			fixed_t v;
			if (sec->Flags & SectorHasFriction)
			{
				v = sec->friction;
			}
			else
			{
				// The floor's terrain; the override is read here to spare a call in this walk.
				int terrain = sec->terrainnum[sector_t::floor];
				v = P_TerrainFriction(terrain >= 0 ? terrain : sec->GetTerrain(sector_t::floor));
				if (v == 0)
				{
					continue;
				}
			}
			if (v < friction || friction == ORIG_FRICTION)
			{
				sector_t *hs = sec->GetHeightSec();
				if (sec->floorplane.ZatPoint(mo) >= mo->Z() || (hs != nullptr && hs->floorplane.ZatPoint(mo) >= mo->Z()))
				{
					friction = v;
					movefactor = secmovefac(sec);
				}
			}
		}
	}

	if (mo->friction != FRACUNIT)
	{
		friction = clamp(MulScale16(friction, mo->friction), 0, FRACUNIT);
		movefactor = FrictionToMoveFactor(friction);
	}
	if (frictionfactor != nullptr)
	{
		*frictionfactor = movefactor;
	}
	return friction;
}

// Whether a touched sector can change the friction of an actor walking on it: 3D floors, a
// friction of its own, or a floor terrain with one.
static inline bool MayChangeFriction(const sector_t *sec)
{
	if (SectorHasFFloors(sec) || (sec->Flags & SectorHasFriction))
	{
		return true;
	}
	// sec->GetTerrain(sector_t::floor), inline.
	int terrain = sec->terrainnum[sector_t::floor];
	return P_TerrainFriction(terrain >= 0 ? terrain : TerrainTypes[sec->GetTexture(sector_t::floor)]) != 0;
}

int P_GetFriction(const AActor *mo, int *frictionfactor)
{
	// The plain case: an actor walking on sectors of normal friction. Anything else, or any
	// touched sector that could change the friction, takes the whole rule.
	if (!var_friction || (mo->flags & (MF_NOCLIP | MF_NOGRAVITY)) || mo->waterlevel != 0
		|| mo->friction != FRACUNIT || mo->IsNoClip2())
	{
		return FullFriction(mo, frictionfactor);
	}
	for (msecnode_t *m = mo->touchingSectors; m != nullptr; m = m->m_tnext)
	{
		if (MayChangeFriction(m->m_sector))
		{
			return FullFriction(mo, frictionfactor);
		}
	}
	if (frictionfactor != nullptr)
	{
		*frictionfactor = ORIG_FRICTION_FACTOR;
	}
	return ORIG_FRICTION;
}

int P_GetMoveFactor(const AActor *mo, int *frictionp)
{
	int movefactor, friction = P_GetFriction(mo, &movefactor);
	if (friction < ORIG_FRICTION)
	{
		fixed_t speed = P_AproxDistance(mo->velx, mo->vely);
		if (speed > 60000) movefactor <<= 3;
		else if (speed > 30000) movefactor <<= 2;
		else if (speed > 15000) movefactor <<= 1;
	}
	if (frictionp != nullptr)
	{
		*frictionp = friction;
	}
	return movefactor;
}

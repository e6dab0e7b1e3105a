// Sector effects and plane movers: every thinker that acts on one sector derives from
// DSectorEffect, every thinker that moves a floor or ceiling from DMover, whose MovePlane is the one
// routine through which a plane moves by a tic's step. Movers work on plane distances (the d of the
// plane), never on heights: a flat floor at h has d = -h, a flat ceiling at h has d = h.
// A sector's floordata, ceilingdata and lightingdata slots say which thinker owns that plane; a
// mover clears the slot it holds before it calls Destroy.
#ifndef __P_MOVER_H__
#define __P_MOVER_H__

#include "dthinker.h"
#include "r_defs.h"
#include "basictypes.h"
#include "dobject.h"

class DInterpolation;

// Sound sequence channels of a sector.
enum
{
	CHAN_FLOOR = 1,
	CHAN_CEILING = 2,
	CHAN_FULLHEIGHT = 3,
	CHAN_INTERIOR = 4,
};

class DSectorEffect : public DThinker
{
	DECLARE_CLASS(DSectorEffect, DThinker)

public:
	// In the default list, acting on sector.
	DSectorEffect(sector_t *sector);
	void Serialize(FArchive &arc) override;
	// Clears each of the sector's slots that points to this thinker, then destroys it.
	void Destroy() override;

	sector_t *GetSector() const { return m_Sector; }

protected:
	// For loading: the archive puts the thinker back in the list it was saved from.
	DSectorEffect();
	sector_t *m_Sector;
};

class DMover : public DSectorEffect
{
	DECLARE_POINTY_CLASS(DMover, DSectorEffect)

public:
	enum EMoveResult
	{
		Moved = 0,		// one full step, still short of the destination
		Blocked = 1,	// something was in the way
		Arrived = 2,	// the destination was reached (or refused on the final step)
	};

	DMover(sector_t *sector);
	void Serialize(FArchive &arc) override;
	void Destroy() override;

	// One tic's step of a plane (0 floor, 1 ceiling) toward the destination distance dest. crush is
	// the damage handed to the crushing check, -1 for never; direction -1 down, 1 up; crushStops
	// makes a crushing plane go back and wait instead of pressing on.
	EMoveResult MovePlane(fixed_t speed, fixed_t dest, int crush, int planeKind, int direction, bool crushStops);
	EMoveResult MoveFloor(fixed_t speed, fixed_t dest, int crush, int direction, bool crushStops)
	{
		return MovePlane(speed, dest, crush, 0, direction, crushStops);
	}
	EMoveResult MoveFloor(fixed_t speed, fixed_t dest, int direction)
	{
		return MovePlane(speed, dest, -1, 0, direction, false);
	}
	EMoveResult MoveCeiling(fixed_t speed, fixed_t dest, int crush, int direction, bool crushStops)
	{
		return MovePlane(speed, dest, crush, 1, direction, crushStops);
	}
	EMoveResult MoveCeiling(fixed_t speed, fixed_t dest, int direction)
	{
		return MovePlane(speed, dest, -1, 1, direction, false);
	}
	// Moves the 3D middle textures and linked sectors of the plane by move; with undoOnFailure, a
	// part that cannot follow is moved back and the result is false.
	bool MoveAttached(int crush, fixed_t move, int planeKind, bool undoOnFailure);
	// Drops this mover's hold on its interpolation; with force it goes at once when nobody else
	// holds it.
	void StopInterpolation(bool force = false);

protected:
	DMover();
	TObjPtr<DInterpolation> m_Interpolation;
};

class DMovingFloor : public DMover
{
	DECLARE_CLASS(DMovingFloor, DMover)

public:
	// Takes the sector's floor slot and a hold on its floor-height interpolation.
	DMovingFloor(sector_t *sector);

protected:
	DMovingFloor() {}
};

class DMovingCeiling : public DMover
{
	DECLARE_CLASS(DMovingCeiling, DMover)

public:
	// Takes the sector's ceiling slot and a hold on its ceiling-height interpolation.
	DMovingCeiling(sector_t *sector);

protected:
	DMovingCeiling() {}
};

// The effect as a T when it is one (or derives from T), else null.
template<class T>
inline T *EffectAs(DSectorEffect *effect)
{
	return effect != nullptr && effect->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T *>(effect) : nullptr;
}

// The sector on the other side of a two-sided line, or null for a one-sided line or when both sides
// are sec.
sector_t *getNextSector(line_t *line, const sector_t *sec);

#endif

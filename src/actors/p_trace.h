// Traces: a straight 3D line followed through the level to the first floor, ceiling, wall or
// actor it meets. Hitscans, rails, wall blood and actor picking all ask this one routine; a
// callback decides whether each hit ends the trace, so callers can pierce or filter actors.
//
// The result record is cleared by every trace; a callback must not start another trace that
// writes into the same record.
#ifndef __P_TRACE_H__
#define __P_TRACE_H__

#include "actor.h"
#include "basictypes.h"
#include "textures.h"

struct sector_t;
struct line_t;
struct F3DFloor;

// What a trace hit.
enum ETraceResult
{
	TRACEHIT_NONE,
	TRACEHIT_FLOOR,
	TRACEHIT_CEILING,
	TRACEHIT_WALL,
	TRACEHIT_ACTOR,
};

// The part of the wall a wall hit struck.
enum
{
	WALLPART_MIDDLE,
	WALLPART_UPPER,
	WALLPART_LOWER,
	WALLPART_3DFLOOR,
};

// What a trace does besides looking.
enum
{
	TRACEF_IGNORESKY = 1,		// a final hit on the sky counts as no hit
	TRACEF_CROSSSPECIALS = 2,	// lines passed run their projectile-cross specials
	TRACEF_IMPACTSPECIALS = 4,	// lines hit run their impact specials
};

// A callback's verdict on the hit just written into the record.
enum ETraceStatus
{
	TRACESTATUS_STOP,		// the trace ends with this hit
	TRACESTATUS_CONTINUE,	// go on; the hit stands unless a later one replaces it
	TRACESTATUS_SKIP,		// go on and forget this hit
	TRACESTATUS_ABORT,		// the trace ends with no hit
};

struct FTraceResults
{
	sector_t *Sector;		// where the trace ended: always a level sector
	FTextureID Texture;		// the floor or ceiling texture hit
	fixed_t X, Y, Z;		// the hit point, or the end of the line after a miss
	fixed_t Distance;		// along the line, in lengths of the direction vector
	fixed_t Fraction;		// Distance over the maximum distance; 1.0 after a miss
	AActor *Actor;
	line_t *Line;
	BYTE Side;				// the side of Line the trace came from: 0 front, 1 back
	BYTE HitPart;			// WALLPART_*
	ETraceResult HitKind;
	sector_t *WaterSector;	// the first deep-water sector whose surface the line went under
	F3DFloor *Water3DFloor;	// the first swimmable 3D floor whose surface the line crossed
	F3DFloor *Hit3DFloor;	// the 3D floor whose side was hit

	FTraceResults()
	{
		Clear();
	}
	void Clear();
};

typedef ETraceStatus (*TraceCallback)(FTraceResults &res, void *data);

// Follows the line from (x, y, z) in sector along (vx, vy, vz) (16.16 per unit of distance) for up
// to maxDist. Actors whose flags share a bit with actorMask can be hit (an empty mask passes every
// actor), ignore never; two-sided lines with any flag of wallMask stop the line like walls. Without
// a callback the first hit ends the trace. True when a hit was kept; res then describes it, else
// res holds the end point, the full distance and fraction 1.0.
bool Trace(fixed_t x, fixed_t y, fixed_t z, sector_t *sector, fixed_t vx, fixed_t vy, fixed_t vz,
	fixed_t maxDist, ActorFlags actorMask, DWORD wallMask, AActor *ignore, FTraceResults &res,
	DWORD traceFlags = 0, TraceCallback callback = nullptr, void *callbackData = nullptr);

#endif

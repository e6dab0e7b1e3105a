// Line of sight. One check at a time: the intercept list and validcount are shared.

#include "p_sight.h"
#include "actor.h"
#include "compatibility.h"
#include "gamedef.h"
#include "g_level.h"
#include "m_fixed.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "b_bot.h"
#include "p_blockmap.h"
#include "p_3dfloors.h"
#include "p_maputl.h"
#include "po_man.h"
#include "r_defs.h"
#include "r_state.h"
#include "renderstyle.h"
#include "tarray.h"
#include "qstring.h"
#include "tflags.h"

static FRandom pr_checksight("CheckSight");
static FRandom pr_botchecksight("BotCheckSight");

int sightcounts[6];
cycle_t SightCycles, MaxSightCycles;

namespace {

struct SightIntercept
{
	fixed_t frac;
	line_t *line;
};

TArray<SightIntercept> intercepts(128);

enum { MAX_SIGHT_BLOCKS = 100 };

// The working record of one check.
class SightCheck
{
public:
	SightCheck(const AActor *t1, const AActor *t2, int flags)
		: viewer(t1), seen(t2), checkFlags(flags)
	{
		eyeZ = t1->z + t1->height - (t1->height >> 2);
		lastTopZ = lastBottomZ = eyeZ;
		topSlope = t2->z + t2->height - eyeZ;
		bottomSlope = t2->z - eyeZ;
		lastSector = t1->Sector;
		eyeSeeThrough = FF_SEETHROUGH;
	}

	bool P_SightPathTraverse(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2);

private:
	bool P_SightBlockLinesIterator(int x, int y);
	bool P_SightCheckLine(line_t *ld);
	bool P_SightTraverseIntercepts();
	bool PTR_SightTraverse(const SightIntercept &in);

	fixed_t eyeZ;
	const AActor *viewer;
	const AActor *seen;
	fixed_t lastTopZ, lastBottomZ;
	fixed_t topSlope, bottomSlope;
	int checkFlags;
	divline_t trace;
	// The sector the trace entered last where 3D floors were involved, else null.
	sector_t *lastSector;
	// The see-through bit that 3D floors must differ from to count: the bit of the 3D floor the eye
	// is inside of, else see-through (so every ordinary 3D floor counts).
	DWORD eyeSeeThrough;

	// Whether a 3D floor counts for this check: it exists, differs from the eye's see-through bit
	// and, when water is ignored, is solid.
	bool Counts(const F3DFloor *rover, bool solidonly) const
	{
		return (rover->flags & FF_EXISTS) && (rover->flags & FF_SEETHROUGH) != eyeSeeThrough
			&& (!solidonly || (rover->flags & FF_SOLID));
	}
	bool Narrow3DFloors(const line_t *li, fixed_t x, fixed_t y, fixed_t frac);
};

// The 3D floors of both sectors of a crossed line narrow the window; false when one closes it.
bool SightCheck::Narrow3DFloors(const line_t *li, fixed_t x, fixed_t y, fixed_t frac)
{
	int side = P_PointOnLineSidePrecise(viewer->x, viewer->y, li);
	sector_t *const secs[2] = { li->frontsector, li->backsector };
	bool solidonly = (checkFlags & SIGHT_IGNOREWATER) != 0;
	for (int i = 0; i < 2; i++)
	{
		sector_t *s = secs[i];
		if (!HasXFloors(s))
		{
			continue;
		}
		const sector_t *other = secs[1 - i];
		fixed_t topz = eyeZ + FixedMul(topSlope, frac);
		fixed_t bottomz = eyeZ + FixedMul(bottomSlope, frac);
		for (const F3DFloor *rover : s->e->XFloor.ffloors)
		{
			if (!Counts(rover, solidonly))
			{
				continue;
			}
			fixed_t ffb = rover->bottom.plane->ZatPoint(x, y);
			fixed_t fft = rover->top.plane->ZatPoint(x, y);
			fixed_t ffBottomSlope = SafeDivScale16(ffb - eyeZ, frac);
			fixed_t ffTopSlope = SafeDivScale16(fft - eyeZ, frac);
			if (ffTopSlope >= topSlope)
			{
				if (ffBottomSlope <= bottomSlope)
				{
					return false;	// it fills the window
				}
				if (ffBottomSlope < topSlope)
				{
					topSlope = ffBottomSlope;
				}
			}
			else if (ffBottomSlope > bottomSlope)
			{
				// It floats inside the window: closed where the other side has a 3D floor beside it.
				if (HasXFloors(other))
				{
					for (const F3DFloor *r2 : other->e->XFloor.ffloors)
					{
						if (!(r2->flags & FF_EXISTS) || (r2->flags & FF_SEETHROUGH) == eyeSeeThrough)
						{
							continue;
						}
						fixed_t ffb2 = r2->bottom.plane->ZatPoint(x, y);
						fixed_t fft2 = r2->top.plane->ZatPoint(x, y);
						if (ffb2 <= fft && fft2 >= ffb)
						{
							return false;
						}
					}
				}
			}
			else if (ffTopSlope > bottomSlope)
			{
				bottomSlope = ffTopSlope;
			}
			if (s == lastSector && i == side)
			{
				if (ffb >= lastTopZ && fft < topz)
				{
					topSlope = ffBottomSlope;
				}
				if (lastBottomZ >= fft && bottomz < fft)
				{
					bottomSlope = ffTopSlope;
				}
			}
			if (topSlope <= bottomSlope)
			{
				return false;
			}
		}
	}
	return true;
}

bool SightCheck::P_SightCheckLine(line_t *ld)
{
	if (ld->validcount == validcount)
	{
		return true;
	}
	ld->validcount = validcount;

	divline_t dl;
	if (P_PointOnDivlineSidePrecise(ld->v1->x, ld->v1->y, &trace)
		== P_PointOnDivlineSidePrecise(ld->v2->x, ld->v2->y, &trace))
	{
		return true;
	}
	P_MakeDivline(ld, &dl);
	if (P_PointOnDivlineSidePrecise(trace.x, trace.y, &dl)
		== P_PointOnDivlineSidePrecise(trace.x + trace.dx, trace.y + trace.dy, &dl))
	{
		return true;
	}

	if (ld->backsector == nullptr || !(ld->flags & ML_TWOSIDED) || (ld->flags & ML_BLOCKSIGHT))
	{
		return false;
	}
	if (ld->flags & ML_BLOCKEVERYTHING)
	{
		if (!(checkFlags & SIGHT_SEEPASTBLOCKING))
		{
			return false;
		}
		if (!(checkFlags & SIGHT_SEEPASTSHOOTABLE))
		{
			// Only an impact-activated script line for this map counts as shootable.
			bool shootable = (ld->activation & SPAC_Impact) && (ld->special == 80 || ld->special == 226)
				&& (ld->args[1] == 0 || ld->args[1] == level.levelnum);
			if (!shootable)
			{
				return false;
			}
		}
	}
	sightcounts[3]++;
	intercepts.Push({ 0, ld });
	return true;
}

bool SightCheck::P_SightBlockLinesIterator(int x, int y)
{
	int cell = y * bmapwidth + x;
	// Polyobjects first: each one's lines once per check, whichever cells it spans.
	for (polyblock_t *pb = PolyBlockMap != nullptr ? PolyBlockMap[cell] : nullptr; pb != nullptr; pb = pb->next)
	{
		FPolyObj *po = pb->polyobj;
		if (po == nullptr || po->ValidCount == validcount)
		{
			continue;
		}
		po->ValidCount = validcount;
		for (line_t *ld : po->Lines)
		{
			if (!P_SightCheckLine(ld))
			{
				return false;
			}
		}
	}
	int offset = blockmap[cell];
	// The list's first entry is the 0 every list starts with.
	for (const int *list = blockmaplump + offset + 1; *list != -1; list++)
	{
		if (!P_SightCheckLine(&lines[*list]))
		{
			return false;
		}
	}
	return true;
}

bool SightCheck::PTR_SightTraverse(const SightIntercept &in)
{
	line_t *li = in.line;
	if ((i_compatflags & COMPATF_TRACE) && li->frontsector == li->backsector)
	{
		return true;
	}
	fixed_t frac = in.frac;
	fixed_t x = trace.x + FixedMul(trace.dx, frac);
	fixed_t y = trace.y + FixedMul(trace.dy, frac);

	FLineOpening open;
	P_LineOpening(open, nullptr, li, x, y);
	if (open.range <= 0)
	{
		return false;
	}
	// frac is never 0 for a crossed line, but a degenerate one must not divide by zero.
	fixed_t slope = SafeDivScale16(open.bottom - eyeZ, frac);
	if (slope > bottomSlope)
	{
		bottomSlope = slope;
	}
	slope = SafeDivScale16(open.top - eyeZ, frac);
	if (slope < topSlope)
	{
		topSlope = slope;
	}
	if (topSlope <= bottomSlope)
	{
		return false;
	}
	if (HasXFloors(li->frontsector) || HasXFloors(li->backsector))
	{
		if (!Narrow3DFloors(li, x, y, frac))
		{
			return false;
		}
		int side = P_PointOnLineSidePrecise(viewer->x, viewer->y, li);
		lastSector = side == 0 ? li->backsector : li->frontsector;
	}
	else
	{
		lastSector = nullptr;
	}
	lastTopZ = eyeZ + FixedMul(topSlope, frac);
	lastBottomZ = eyeZ + FixedMul(bottomSlope, frac);
	return true;
}

bool SightCheck::P_SightTraverseIntercepts()
{
	unsigned count = intercepts.Size();
	for (unsigned i = 0; i < count; i++)
	{
		divline_t dl;
		P_MakeDivline(intercepts[i].line, &dl);
		intercepts[i].frac = P_InterceptVector(&trace, &dl);
	}
	// Nearest first; of equals, the first gathered.
	for (unsigned n = 0; n < count; n++)
	{
		fixed_t dist = FIXED_MAX;
		SightIntercept *in = nullptr;
		for (unsigned i = 0; i < count; i++)
		{
			if (intercepts[i].frac < dist)
			{
				dist = intercepts[i].frac;
				in = &intercepts[i];
			}
		}
		if (in == nullptr)
		{
			break;
		}
		if (!PTR_SightTraverse(*in))
		{
			return false;
		}
		in->frac = FIXED_MAX;
	}
	// A 3D floor of the target's sector that lies wholly between the last window and the target.
	if (lastSector == seen->Sector && HasXFloors(lastSector))
	{
		fixed_t topz = topSlope + eyeZ;
		fixed_t bottomz = bottomSlope + eyeZ;
		for (const F3DFloor *rover : lastSector->e->XFloor.ffloors)
		{
			if (!(rover->flags & FF_EXISTS) || DWORD(rover->flags & FF_SOLID) == eyeSeeThrough
				|| ((checkFlags & SIGHT_IGNOREWATER) && !(rover->flags & FF_SOLID)))
			{
				continue;
			}
			fixed_t ffb = rover->bottom.plane->ZatPoint(seen->x, seen->y);
			fixed_t fft = rover->top.plane->ZatPoint(seen->x, seen->y);
			if (lastTopZ <= ffb && lastBottomZ <= ffb && topz > ffb && bottomz > ffb)
			{
				return false;
			}
			if (lastTopZ >= fft && lastBottomZ >= fft && topz < fft && bottomz < fft)
			{
				return false;
			}
		}
	}
	return true;
}

bool SightCheck::P_SightPathTraverse(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2)
{
	validcount++;
	intercepts.Clear();

	// An eye inside a 3D floor sees as that floor's kind does.
	if (HasXFloors(lastSector))
	{
		for (const F3DFloor *rover : lastSector->e->XFloor.ffloors)
		{
			if ((rover->flags & FF_EXISTS) && rover->bottom.plane->ZatPoint(viewer->x, viewer->y) <= eyeZ
				&& rover->top.plane->ZatPoint(viewer->x, viewer->y) > eyeZ)
			{
				eyeSeeThrough = rover->flags & FF_SEETHROUGH;
				break;
			}
		}
	}

	// No start exactly on a block line.
	if (((x1 - bmaporgx) & ((MAPBLOCKUNITS << FRACBITS) - 1)) == 0)
	{
		x1 += FRACUNIT;
	}
	if (((y1 - bmaporgy) & ((MAPBLOCKUNITS << FRACBITS) - 1)) == 0)
	{
		y1 += FRACUNIT;
	}
	trace.x = x1;
	trace.y = y1;
	trace.dx = x2 - x1;
	trace.dy = y2 - y1;

	// Relative to the origin, in 64 bits: two far corners of a map may be more than 32767 apart.
	int64_t rx1 = int64_t(x1) - bmaporgx, ry1 = int64_t(y1) - bmaporgy;
	int64_t rx2 = int64_t(x2) - bmaporgx, ry2 = int64_t(y2) - bmaporgy;
	int64_t xt1 = rx1 >> MAPBLOCKSHIFT, yt1 = ry1 >> MAPBLOCKSHIFT;
	int64_t xt2 = rx2 >> MAPBLOCKSHIFT, yt2 = ry2 >> MAPBLOCKSHIFT;
	if (xt1 < 0 || yt1 < 0 || xt1 >= bmapwidth || yt1 >= bmapheight
		|| xt2 < 0 || yt2 < 0 || xt2 >= bmapwidth || yt2 >= bmapheight)
	{
		return false;
	}

	int mapxstep, mapystep;
	fixed_t partialx, partialy, xstep, ystep;
	if (xt2 > xt1)
	{
		mapxstep = 1;
		partialx = FRACUNIT - fixed_t((rx1 >> 7) & (FRACUNIT - 1));
		ystep = SafeDivScale16(y2 - y1, abs(x2 - x1));
	}
	else if (xt2 < xt1)
	{
		mapxstep = -1;
		partialx = fixed_t((rx1 >> 7) & (FRACUNIT - 1));
		ystep = SafeDivScale16(y2 - y1, abs(x2 - x1));
	}
	else
	{
		mapxstep = 0;
		partialx = FRACUNIT;
		ystep = 256 * FRACUNIT;
	}
	fixed_t yintercept = fixed_t(ry1 >> 7) + FixedMul(partialx, ystep);

	if (yt2 > yt1)
	{
		mapystep = 1;
		partialy = FRACUNIT - fixed_t((ry1 >> 7) & (FRACUNIT - 1));
		xstep = SafeDivScale16(x2 - x1, abs(y2 - y1));
	}
	else if (yt2 < yt1)
	{
		mapystep = -1;
		partialy = fixed_t((ry1 >> 7) & (FRACUNIT - 1));
		xstep = SafeDivScale16(x2 - x1, abs(y2 - y1));
	}
	else
	{
		mapystep = 0;
		partialy = FRACUNIT;
		xstep = 256 * FRACUNIT;
	}
	fixed_t xintercept = fixed_t(rx1 >> 7) + FixedMul(partialy, xstep);

	int mapx = int(xt1), mapy = int(yt1);

	// An exact diagonal steps through block corners: start it on the corner itself.
	P_StartDiagonalOnCorner(xstep, ystep, partialx, partialy, xintercept, yintercept, mapx, mapy);

	for (int count = 0; count < MAX_SIGHT_BLOCKS; count++)
	{
		if (!P_SightBlockLinesIterator(mapx, mapy))
		{
			sightcounts[1]++;
			return false;
		}
		if (mapxstep == 0 && mapystep == 0)
		{
			break;
		}
		bool onx = (xintercept >> FRACBITS) == mapx;
		bool ony = (yintercept >> FRACBITS) == mapy;
		if (onx && !ony)
		{
			xintercept += xstep;
			mapy += mapystep;
			if (mapy == yt2) mapystep = 0;
		}
		else if (ony && !onx)
		{
			yintercept += ystep;
			mapx += mapxstep;
			if (mapx == xt2) mapxstep = 0;
		}
		else if (onx && ony)
		{
			// Exactly through a corner: both blocks beside it must pass.
			sightcounts[4]++;
			if (!P_SightBlockLinesIterator(mapx + mapxstep, mapy)
				|| !P_SightBlockLinesIterator(mapx, mapy + mapystep))
			{
				sightcounts[1]++;
				return false;
			}
			xintercept += xstep;
			yintercept += ystep;
			mapx += mapxstep;
			mapy += mapystep;
			if (mapx == xt2) mapxstep = 0;
			if (mapy == yt2) mapystep = 0;
		}
		else
		{
			sightcounts[5]++;
			break;
		}
	}
	sightcounts[2]++;
	return P_SightTraverseIntercepts();
}

// One of the two actors wholly under a fake water surface and the other above it, or the same
// with a fake ceiling.
bool SeparatedByFakeWater(const AActor *a, const AActor *b)
{
	sector_t *hs = a->Sector->heightsec;
	if (hs == nullptr)
	{
		return false;
	}
	if (a->z + a->height <= hs->floorplane.ZatPoint(a->x, a->y)
		&& b->z >= hs->floorplane.ZatPoint(b->x, b->y))
	{
		return true;
	}
	return a->z >= hs->ceilingplane.ZatPoint(a->x, a->y)
		&& b->z + a->height <= hs->ceilingplane.ZatPoint(b->x, b->y);
}

} // namespace

bool P_CheckSight(const AActor *t1, const AActor *t2, int flags)
{
	SightCycles.Clock();
	bool res = false;
	if (t1 != nullptr && t2 != nullptr && t1->Sector != nullptr && t2->Sector != nullptr)
	{
		res = true;
		if (P_RejectHides(t1->Sector - sectors, t2->Sector - sectors))
		{
			sightcounts[0]++;
			res = false;
		}
		if (res && !(flags & SIGHT_IGNOREINVISIBILITY)
			&& ((t2->renderflags & RF_INVISIBLE) || !t2->RenderStyle.IsVisible(t2->alpha)))
		{
			FRandom &rng = (bglobal.feedingBots || bglobal.thinking) ? pr_botchecksight : pr_checksight;
			if (rng() > 50)
			{
				res = false;
			}
		}
		if (res && !(flags & SIGHT_IGNOREWATER) && (SeparatedByFakeWater(t1, t2) || SeparatedByFakeWater(t2, t1)))
		{
			res = false;
		}
		if (res)
		{
			validcount++;
			SightCheck check(t1, t2, flags);
			res = check.P_SightPathTraverse(t1->x, t1->y, t2->x, t2->y);
		}
	}
	SightCycles.Unclock();
	return res;
}

void P_ResetSightCounters(bool full)
{
	if (full)
	{
		MaxSightCycles.Reset();
	}
	if (SightCycles.Time() > MaxSightCycles.Time())
	{
		MaxSightCycles = SightCycles;
	}
	SightCycles.Reset();
	memset(sightcounts, 0, sizeof(sightcounts));
}

namespace {

class Stat_sight : public FStat
{
public:
	Stat_sight() : FStat("sight") {}
	FString GetStats() override
	{
		FString out;
		out.Format("%04.1f ms (%04.1f max), %5d %2d%4d%4d%4d%4d\n", SightCycles.TimeMS(),
			MaxSightCycles.TimeMS(), sightcounts[3], sightcounts[0], sightcounts[1], sightcounts[2],
			sightcounts[4], sightcounts[5]);
		return out;
	}
};

Stat_sight StatSight;

} // namespace

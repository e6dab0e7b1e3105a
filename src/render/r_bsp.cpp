// The BSP walk and the wall clipping (see r_bsp.h).

#include <string.h>

#include "r_bsp.h"
#include "c_cvars.h"
#include "p_3dfloors.h"
#include "r_3dfloors.h"
#include "a_skies.h"
#include "m_fixed.h"
#include "templates.h"
#include "p_nodecheck.h"
#include "colormaps.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_segs.h"
#include "r_sky.h"
#include "r_things.h"
#include "r_state.h"
#include "g_level.h"
#include "p_effect.h"
#include "po_man.h"
#include "errorexits.h"
#include "m_bbox.h"
#include "palentry.h"
#include "tarray.h"
#include "textures.h"

// Flags of a height-transfer control sector (sector_t::MoreFlags).
enum
{
	HEIGHTSEC_FLOORONLY = 2,		// the control sector's ceiling is not transferred
	HEIGHTSEC_CLIPPLANES = 4,		// take a transferred plane only where it lies inside the sector
	HEIGHTSEC_NOFAKELIGHT = 8,
	HEIGHTSEC_IGNORE = 16,
};

FWallCoords WallC;
FWallTmapVals WallT;

cliprange_t solidsegs[MAXCLIPRANGES];
cliprange_t *newend;

short floorclip[MAXWIDTH];
short ceilingclip[MAXWIDTH];

seg_t *curline;
side_t *sidedef;
line_t *linedef;
sector_t *frontsector, *backsector;
fixed_t rw_frontcz1, rw_frontcz2, rw_frontfz1, rw_frontfz2;
fixed_t rw_backcz1, rw_backcz2, rw_backfz1, rw_backfz2;
bool doorclosed;
subsector_t *InSubsector;
int FakeSide;
visplane_t *floorplane, *ceilingplane;
FDynamicColormap *basecolormap;
bool foggy;
int r_actualextralight;
EXTERN_CVAR(Int, r_3dfloors);
int fake3D;

//==========================================================================
//
// Projection
//
//==========================================================================

bool FWallCoords::Init(int x1, int y1, int x2, int y2, int mindepth)
{
	viewX1 = DMulScale20(x1, viewsin, -y1, viewcos);
	viewX2 = DMulScale20(x2, viewsin, -y2, viewcos);
	depth1 = DMulScale20(x1, viewtancos, y1, viewtansin);
	depth2 = DMulScale20(x2, viewtancos, y2, viewtansin);

	if (MirrorFlags & 1)
	{
		int t = 256 - viewX1;
		viewX1 = 256 - viewX2;
		viewX2 = t;
		std::swap(depth1, depth2);
	}

	if (viewX1 < -depth1)
	{
		// The first end lies beyond the left edge.
		if (viewX2 < -depth2) return true;
		int den = viewX1 - viewX2 - depth2 + depth1;
		if (den == 0) return true;
		sx1 = 0;
		clipDepth1 = depth1 + Scale(depth2 - depth1, viewX1 + depth1, den);
	}
	else
	{
		if (viewX1 > depth1 || depth1 == 0) return true;
		int sx = (centerxfrac + Scale(viewX1, centerxfrac, depth1)) >> FRACBITS;
		if (viewX1 >= 0) sx = MIN(viewwidth, sx + 1);
		sx1 = short(sx);
		clipDepth1 = depth1;
	}
	if (clipDepth1 < mindepth) return true;

	if (viewX2 > depth2)
	{
		// The second end lies beyond the right edge.
		if (viewX1 > depth1) return true;
		int den = depth2 - depth1 + viewX1 - viewX2;
		if (den == 0) return true;
		sx2 = short(viewwidth);
		clipDepth2 = depth1 + Scale(depth2 - depth1, viewX1 - depth1, den);
	}
	else
	{
		if (viewX2 < -depth2 || depth2 == 0) return true;
		int sx = (centerxfrac + Scale(viewX2, centerxfrac, depth2)) >> FRACBITS;
		if (viewX2 >= 0) sx = MIN(viewwidth, sx + 1);
		sx2 = short(sx);
		clipDepth2 = depth2;
	}
	return clipDepth2 < mindepth || sx1 >= sx2;
}

void FWallTmapVals::InitFromWallCoords(const FWallCoords *wallc)
{
	if (!(MirrorFlags & 1))
	{
		numOrigin = float(wallc->viewX1) * centerx;
		numStep = float(-wallc->depth1);
		denOrigin = float(wallc->viewX1 - wallc->viewX2) * centerx;
		denStep = float(wallc->depth2 - wallc->depth1);
	}
	else
	{
		numOrigin = float(wallc->viewX2) * centerx;
		numStep = float(-wallc->depth2);
		denOrigin = float(wallc->viewX2 - wallc->viewX1) * centerx;
		denStep = float(wallc->depth1 - wallc->depth2);
	}
}

void FWallTmapVals::InitFromLine(int x1, int y1, int x2, int y2)
{
	int X1 = DMulScale20(x1, viewsin, -y1, viewcos);
	int X2 = DMulScale20(x2, viewsin, -y2, viewcos);
	int D1 = DMulScale20(x1, viewtancos, y1, viewtansin);
	int D2 = DMulScale20(x2, viewtancos, y2, viewtansin);
	if (MirrorFlags & 1)
	{
		X1 = -X1;
		X2 = -X2;
	}
	numOrigin = float(X1) * centerx;
	numStep = float(-D1);
	denOrigin = float(X1 - X2) * centerx;
	denStep = float(D2 - D1);
}

//==========================================================================
//
// Clip ranges
//
//==========================================================================

void R_ClearClipSegs(short left, short right)
{
	solidsegs[0].first = -0x7FFF;
	solidsegs[0].last = left;
	solidsegs[1].first = right;
	solidsegs[1].last = 0x7FFF;
	newend = solidsegs + 2;
}

bool R_CheckClipWallSegment(int first, int last)
{
	cliprange_t *start = solidsegs;
	while (start->last < first) start++;
	return first < start->first || last > start->last;
}

bool R_ClipWallSegment(int first, int last, bool solid)
{
	bool result = false;
	bool record = solid && !(fake3D & 7);

	cliprange_t *start = solidsegs;
	while (start->last < first) start++;

	if (first < start->first)
	{
		result = true;
		if (last <= start->first)
		{
			// The whole wall lies in the gap before start.
			R_StoreWallRange(first, last);
			if (record)
			{
				if (last == start->first)
				{
					start->first = short(first);
				}
				else
				{
					memmove(start + 1, start, (newend - start) * sizeof(*start));
					start->first = short(first);
					start->last = short(last);
					newend++;
				}
			}
			return true;
		}
		R_StoreWallRange(first, start->first);
		if (record) start->first = short(first);
	}

	if (last <= start->last) return result;

	cliprange_t *next = start;
	bool endsinside = false;
	while (last >= (next + 1)->first)
	{
		R_StoreWallRange(next->last, (next + 1)->first);
		next++;
		if (last <= next->last)
		{
			last = next->last;
			endsinside = true;
			break;
		}
	}
	if (!endsinside)
	{
		R_StoreWallRange(next->last, last);
	}

	if (!record) return true;
	start->last = short(last);
	if (next != start)
	{
		// The wall joined start to next: the ranges in between are gone.
		memmove(start + 1, next + 1, (newend - next - 1) * sizeof(*start));
		newend -= next - start;
	}
	return true;
}

//==========================================================================
//
// Height transfers
//
//==========================================================================

static void CopyPlaneParts(sector_t *dest, int destpos, const sector_t *src, int srcpos)
{
	dest->planes[destpos].xoffs = src->planes[srcpos].xoffs;
	dest->planes[destpos].yoffs = src->planes[srcpos].yoffs;
	dest->planes[destpos].base_yoffs = src->planes[srcpos].base_yoffs;
	dest->planes[destpos].xscale = src->planes[srcpos].xscale;
	dest->planes[destpos].yscale = src->planes[srcpos].yscale;
	dest->planes[destpos].angle = src->planes[srcpos].angle;
	dest->planes[destpos].base_angle = src->planes[srcpos].base_angle;
}

sector_t *R_FakeFlat(sector_t *sec, sector_t *tempsec, int *floorlightlevel, int *ceilinglightlevel, bool back)
{
	if (floorlightlevel != nullptr) *floorlightlevel = sec->GetFloorLight();
	if (ceilinglightlevel != nullptr) *ceilinglightlevel = sec->GetCeilingLight();
	FakeSide = 0;

	const sector_t *s = sec->GetHeightSec();
	if (s == nullptr) return sec;

	const sector_t *h = viewsector != nullptr ? viewsector->GetHeightSec() : nullptr;
	bool underwater = r_fakingunderwater ||
		(h != nullptr && h->floorplane.PointOnSide(viewx, viewy, viewz) <= 0);
	bool doorunderwater = false;
	bool clip = (s->MoreFlags & HEIGHTSEC_CLIPPLANES) != 0;
	bool flooronly = (s->MoreFlags & HEIGHTSEC_FLOORONLY) != 0;
	bool nofakelight = (s->MoreFlags & HEIGHTSEC_NOFAKELIGHT) != 0;

	*tempsec = *sec;

	auto takelight = [&]()
	{
		if (!nofakelight)
		{
			tempsec->lightlevel = s->lightlevel;
			if (floorlightlevel != nullptr) *floorlightlevel = s->GetFloorLight();
			if (ceilinglightlevel != nullptr) *ceilinglightlevel = s->GetCeilingLight();
		}
	};

	if (!clip)
	{
		tempsec->floorplane = s->floorplane;
	}
	else if (s->floorplane.CopyPlaneIfValid(&tempsec->floorplane, &sec->ceilingplane))
	{
		tempsec->SetTexture(sector_t::floor, s->GetTexture(sector_t::floor));
	}
	else if (flooronly)
	{
		if (underwater)
		{
			tempsec->ColorMap = s->ColorMap;
			takelight();
			FakeSide = 1;
			return tempsec;
		}
		return sec;
	}

	if (!flooronly)
	{
		if (!clip)
		{
			tempsec->ceilingplane = s->ceilingplane;
		}
		else if (s->ceilingplane.CopyPlaneIfValid(&tempsec->ceilingplane, &sec->floorplane))
		{
			tempsec->SetTexture(sector_t::ceiling, s->GetTexture(sector_t::ceiling));
		}
	}

	fixed_t refceilz = s->ceilingplane.ZatPoint(viewx, viewy);
	fixed_t orgceilz = sec->ceilingplane.ZatPoint(viewx, viewy);

	if (back && !r_fakingunderwater && curline != nullptr && curline->frontsector->GetHeightSec() == nullptr)
	{
		if (rw_frontcz1 <= s->floorplane.ZatPoint(curline->v1) &&
			rw_frontcz2 <= s->floorplane.ZatPoint(curline->v2))
		{
			// A closed door under water: the view behind it is under water too.
			for (int x = WallC.sx1; x < WallC.sx2; ++x)
			{
				if (ceilingclip[x] < floorclip[x])
				{
					r_fakingunderwater = true;
					doorunderwater = true;
					break;
				}
			}
		}
	}

	if (underwater || doorunderwater)
	{
		tempsec->floorplane = sec->floorplane;
		tempsec->ceilingplane = s->floorplane;
		tempsec->ceilingplane.FlipVert();
		tempsec->ceilingplane.ChangeHeight(-FRACUNIT);
		tempsec->ColorMap = s->ColorMap;
	}

	if ((!underwater || back) && !doorunderwater)
	{
		if (h != nullptr && h->ceilingplane.PointOnSide(viewx, viewy, viewz) <= 0 && refceilz < orgceilz && !flooronly)
		{
			// Above the fake ceiling.
			tempsec->ceilingplane = s->ceilingplane;
			tempsec->floorplane = s->ceilingplane;
			tempsec->floorplane.FlipVert();
			tempsec->floorplane.ChangeHeight(FRACUNIT);
			tempsec->ColorMap = s->ColorMap;
			tempsec->SetTexture(sector_t::ceiling, clip ? sec->GetTexture(sector_t::ceiling) : s->GetTexture(sector_t::ceiling));
			tempsec->SetTexture(sector_t::floor, s->GetTexture(sector_t::ceiling));
			CopyPlaneParts(tempsec, sector_t::floor, s, sector_t::ceiling);
			CopyPlaneParts(tempsec, sector_t::ceiling, s, sector_t::ceiling);
			if (s->GetTexture(sector_t::floor) != skyflatnum)
			{
				tempsec->ceilingplane = sec->ceilingplane;
				tempsec->SetTexture(sector_t::floor, s->GetTexture(sector_t::floor));
				CopyPlaneParts(tempsec, sector_t::floor, s, sector_t::floor);
			}
			takelight();
			FakeSide = 2;
		}
	}
	else
	{
		// Below the fake floor.
		tempsec->SetTexture(sector_t::floor, clip ? sec->GetTexture(sector_t::floor) : s->GetTexture(sector_t::floor));
		CopyPlaneParts(tempsec, sector_t::floor, s, sector_t::floor);
		tempsec->ceilingplane = s->floorplane;
		tempsec->ceilingplane.FlipVert();
		tempsec->ceilingplane.ChangeHeight(-FRACUNIT);
		if (s->GetTexture(sector_t::ceiling) != skyflatnum)
		{
			tempsec->SetTexture(sector_t::ceiling, clip ? s->GetTexture(sector_t::floor) : s->GetTexture(sector_t::ceiling));
			CopyPlaneParts(tempsec, sector_t::ceiling, s, sector_t::ceiling);
		}
		else
		{
			tempsec->floorplane = tempsec->ceilingplane;
			tempsec->floorplane.FlipVert();
			tempsec->floorplane.ChangeHeight(FRACUNIT);
			tempsec->SetTexture(sector_t::ceiling, tempsec->GetTexture(sector_t::floor));
			CopyPlaneParts(tempsec, sector_t::ceiling, tempsec, sector_t::floor);
		}
		takelight();
		FakeSide = 1;
	}
	return tempsec;
}

//==========================================================================
//
// Segs
//
//==========================================================================

// Whether anything differs across a two-sided line between equal planes, so that it must be
// drawn as a window.
static bool LineIsInvisible(const sector_t *front, const sector_t *back, const side_t *side)
{
	return back->lightlevel == front->lightlevel
		&& back->GetTexture(sector_t::floor) == front->GetTexture(sector_t::floor)
		&& back->GetTexture(sector_t::ceiling) == front->GetTexture(sector_t::ceiling)
		&& !side->GetTexture(side_t::mid).isValid()
		&& back->GetXOffset(sector_t::floor) == front->GetXOffset(sector_t::floor)
		&& back->GetYOffset(sector_t::floor) == front->GetYOffset(sector_t::floor)
		&& back->GetXOffset(sector_t::ceiling) == front->GetXOffset(sector_t::ceiling)
		&& back->GetYOffset(sector_t::ceiling) == front->GetYOffset(sector_t::ceiling)
		&& back->GetPlaneLight(sector_t::floor) == front->GetPlaneLight(sector_t::floor)
		&& back->GetPlaneLight(sector_t::ceiling) == front->GetPlaneLight(sector_t::ceiling)
		&& back->GetFlags(sector_t::floor) == front->GetFlags(sector_t::floor)
		&& back->GetFlags(sector_t::ceiling) == front->GetFlags(sector_t::ceiling)
		&& back->ColorMap == front->ColorMap
		&& back->GetXScale(sector_t::floor) == front->GetXScale(sector_t::floor)
		&& back->GetYScale(sector_t::floor) == front->GetYScale(sector_t::floor)
		&& back->GetXScale(sector_t::ceiling) == front->GetXScale(sector_t::ceiling)
		&& back->GetYScale(sector_t::ceiling) == front->GetYScale(sector_t::ceiling)
		&& back->GetAngle(sector_t::floor) == front->GetAngle(sector_t::floor)
		&& back->GetAngle(sector_t::ceiling) == front->GetAngle(sector_t::ceiling)
		&& (front->e == nullptr || front->e->XFloor.lightlist.Size() == 0)
		&& (back->e == nullptr || back->e->XFloor.lightlist.Size() == 0);
}

void R_AddLine(seg_t *line)
{
	static sector_t tempsec;

	curline = line;
	dc_color = int((line - segs) * 8 + 4) & 255;

	int x1 = line->v1->x - viewx;
	int y1 = line->v1->y - viewy;
	int x2 = line->v2->x - viewx;
	int y2 = line->v2->y - viewy;

	// Facing away, or seen edge-on.
	if (DMulScale32(y1, x1 - x2, x1, y2 - y1) >= 0) return;

	if (WallC.Init(x1, y1, x2, y2, 32)) return;
	if (WallC.sx1 >= WindowRight || WallC.sx2 <= WindowLeft) return;

	if (line->linedef == nullptr)
	{
		if (R_CheckClipWallSegment(WallC.sx1, WallC.sx2))
		{
			InSubsector->flags |= SSECF_DRAWN;
		}
		return;
	}

	if (fake3D == 0 && !R_CheckClipWallSegment(WallC.sx1, WallC.sx2))
	{
		// Wholly behind solid walls: nothing of it is stored, and its line, sides and planes
		// need not be fetched. Only the look through a hidden window into a height transfer
		// still counts: it may find a closed door under water, which puts the rest of the view
		// under water too.
		backsector = line->backsector;
		if (backsector != nullptr && backsector->GetHeightSec() != nullptr)
		{
			rw_frontcz1 = frontsector->ceilingplane.ZatPoint(line->v1);
			rw_frontfz1 = frontsector->floorplane.ZatPoint(line->v1);
			rw_frontcz2 = frontsector->ceilingplane.ZatPoint(line->v2);
			rw_frontfz2 = frontsector->floorplane.ZatPoint(line->v2);
			backsector = R_FakeFlat(backsector, &tempsec, nullptr, nullptr, true);
		}
		return;
	}

	if ((line->linedef->v1 == line->v1 && line->linedef->v2 == line->v2) ||
		(line->linedef->v2 == line->v1 && line->linedef->v1 == line->v2))
	{
		WallT.InitFromWallCoords(&WallC);
	}
	else
	{
		const vertex_t *v1 = line->linedef->v1, *v2 = line->linedef->v2;
		if (line->linedef->sidedef[0] != line->sidedef) std::swap(v1, v2);
		WallT.InitFromLine(v1->x - viewx, v1->y - viewy, v2->x - viewx, v2->y - viewy);
	}

	if (!(fake3D & F3DPASS_BACK))
	{
		backsector = line->backsector;
	}
	rw_frontcz1 = frontsector->ceilingplane.ZatPoint(line->v1);
	rw_frontfz1 = frontsector->floorplane.ZatPoint(line->v1);
	rw_frontcz2 = frontsector->ceilingplane.ZatPoint(line->v2);
	rw_frontfz2 = frontsector->floorplane.ZatPoint(line->v2);

	rw_mustmarkfloor = rw_mustmarkceiling = false;
	rw_havehigh = rw_havelow = false;

	bool solid;
	if (backsector == nullptr)
	{
		solid = true;
	}
	else
	{
		if (!(fake3D & F3DPASS_BACK))
		{
			backsector = R_FakeFlat(backsector, &tempsec, nullptr, nullptr, true);
		}
		doorclosed = false;

		rw_backcz1 = backsector->ceilingplane.ZatPoint(line->v1);
		rw_backfz1 = backsector->floorplane.ZatPoint(line->v1);
		rw_backcz2 = backsector->ceilingplane.ZatPoint(line->v2);
		rw_backfz2 = backsector->floorplane.ZatPoint(line->v2);

		if (rw_backcz1 < rw_frontcz1 || rw_backcz2 < rw_frontcz2)
		{
			rw_havehigh = true;
			WallMost(wallupper, backsector->ceilingplane, &WallC);
		}
		if (rw_frontfz1 < rw_backfz1 || rw_frontfz2 < rw_backfz2)
		{
			rw_havelow = true;
			WallMost(walllower, backsector->floorplane, &WallC);
		}

		if ((rw_backcz1 <= rw_frontfz1 && rw_backcz2 <= rw_frontfz2) ||
			(rw_backfz1 >= rw_frontcz1 && rw_backfz2 >= rw_frontcz2))
		{
			solid = true;
		}
		else if (!(backsector->GetTexture(sector_t::ceiling) == skyflatnum &&
				frontsector->GetTexture(sector_t::ceiling) == skyflatnum)
			&& rw_backcz1 <= rw_backfz1 && rw_backcz2 <= rw_backfz2
			&& ((rw_backcz1 >= rw_frontcz1 && rw_backcz2 >= rw_frontcz2) || line->sidedef->GetTexture(side_t::top).isValid())
			&& ((rw_backfz1 <= rw_frontfz1 && rw_backfz2 <= rw_frontfz2) || line->sidedef->GetTexture(side_t::bottom).isValid()))
		{
			doorclosed = true;
			solid = true;
		}
		else if (frontsector->ceilingplane == backsector->ceilingplane &&
			frontsector->floorplane == backsector->floorplane &&
			LineIsInvisible(frontsector, backsector, line->sidedef))
		{
			// Nothing differs across the line: it adds nothing.
			if (glsegextras != nullptr && !(InSubsector->flags & SSECF_DRAWN) &&
				R_CheckClipWallSegment(WallC.sx1, WallC.sx2))
			{
				InSubsector->flags |= SSECF_DRAWN;
			}
			return;
		}
		else
		{
			solid = false;
		}
	}

	rw_prepped = false;
	if (line->linedef->special == Line_Horizon)
	{
		for (int x = WallC.sx1; x < WallC.sx2; ++x)
		{
			walltop[x] = wallbottom[x] = short(MAX(0, MIN(viewheight, centery)));
		}
	}
	else
	{
		rw_ceilstat = WallMost(walltop, frontsector->ceilingplane, &WallC);
		rw_floorstat = WallMost(wallbottom, frontsector->floorplane, &WallC);
	}
	if (R_ClipWallSegment(WallC.sx1, WallC.sx2, solid))
	{
		InSubsector->flags |= SSECF_DRAWN;
	}
}

//==========================================================================
//
// Subsectors and nodes
//
//==========================================================================

// Fog: the level's fade colour or fade table, or a sector colour map that fades to a colour.
static bool SectorIsFoggy(const sector_t *sec)
{
	return level.fadeto != 0 || (sec->ColorMap != nullptr && (sec->ColorMap->Fade & 0xFFFFFF) != 0)
		|| (level.flags & LEVEL_HASFADETABLE) != 0;
}

// The visplane of the front sector's floor or ceiling.
static visplane_t *SubsectorPlane(int pos, int lightlevel)
{
	return R_FindPlane(pos == sector_t::floor ? frontsector->floorplane : frontsector->ceilingplane,
		frontsector->GetTexture(pos), lightlevel + r_actualextralight, frontsector->GetAlpha(pos),
		(frontsector->GetFlags(pos) & PLANEF_ADDITIVE) != 0,
		frontsector->GetXOffset(pos), frontsector->GetYOffset(pos),
		frontsector->GetXScale(pos), frontsector->GetYScale(pos),
		frontsector->GetAngle(pos), frontsector->sky, frontsector->GetSkyBox(pos));
}

// A 3D floor as a sector of its own: the model's, with the floor's top as its floor and its
// underside as its ceiling.
static void FakeSector(sector_t &scratch, const F3DFloor *rover)
{
	scratch = *rover->model;
	scratch.floorplane = *rover->top.plane;
	scratch.ceilingplane = *rover->bottom.plane;
}

// Clip copies are taken once per pass for each 3D floor.
static void NewClipOnce(F3DFloor *rover)
{
	if (rover->validcount != validcount)
	{
		rover->validcount = validcount;
		R_3D_NewClip();
	}
}

// Walks the subsector's segs again against the current 3D-floor plane.
static void R_FakeDrawLoop(subsector_t *sub)
{
	seg_t *line = sub->firstline;
	for (DWORD count = sub->numlines; count > 0; --count, ++line)
	{
		if (line->sidedef != nullptr && !(line->sidedef->Flags & WALLF_POLYOBJ))
		{
			R_AddLine(line);
		}
	}
}

// The light band of the sector's 3D floors that covers the plane gives the colour map and the light.
static void BandLight(sector_t *sec, secplane_t &plane, int &light)
{
	if (fixedlightlev >= 0 || sec->e == nullptr || sec->e->XFloor.lightlist.Size() == 0)
	{
		return;
	}
	lightlist_t *band = P_GetPlaneLight(sec, &plane, false);
	if (band->extra_colormap != nullptr)
	{
		basecolormap = band->extra_colormap;
	}
	light = *band->p_lightlevel;
}

void R_3DFloorPlanes(subsector_t *sub, int floorlightlevel, int ceilinglightlevel)
{
	static sector_t scratch;
	sector_t *realfront = frontsector;
	visplane_t *savedfloor = floorplane, *savedceiling = ceilingplane;
	TArray<F3DFloor *> &ffloors = realfront->e->XFloor.ffloors;

	for (F3DFloor *rover : ffloors)
	{
		if (!(rover->flags & F3D_Exists) || rover->model == nullptr) continue;
		if (rover->bottom.plane->a != 0 || rover->bottom.plane->b != 0) continue;
		if (!(rover->flags & F3D_NoShade) || (rover->flags & (F3D_RenderSides | F3D_RenderPlanes)))
		{
			R_3D_AddHeight(rover->top.plane, realfront);
		}
		if (!(rover->flags & F3D_RenderPlanes) || rover->alpha == 0) continue;
		if ((rover->flags & F3D_Inside) && (rover->flags & F3D_InvertSector)) continue;
		fakeFloor = rover;
		fakeAlpha = MIN<fixed_t>(Scale(rover->alpha, FRACUNIT, 255), FRACUNIT);
		NewClipOnce(rover);
		fakeHeight = rover->top.plane->ZatPoint(realfront->soundorg[0], realfront->soundorg[1]);
		if (fakeHeight < viewz && fakeHeight > realfront->CenterFloor())
		{
			fake3D = F3DPASS_FLOOR;
			FakeSector(scratch, rover);
			// Seen from above, the floor shows its model's ceiling flat.
			int side = sector_t::floor;
			if (!(rover->flags & (F3D_Inside | F3D_InvertSector)))
			{
				scratch.planes[sector_t::floor].Texture = scratch.planes[sector_t::ceiling].Texture;
				side = sector_t::ceiling;
			}
			frontsector = &scratch;
			ceilingplane = nullptr;
			int light = floorlightlevel;
			BandLight(realfront, scratch.floorplane, light);
			floorplane = R_FindPlane(scratch.floorplane, scratch.GetTexture(sector_t::floor),
				light + r_actualextralight, scratch.GetAlpha(sector_t::floor),
				(rover->flags & F3D_Additive) != 0, scratch.GetXOffset(side), scratch.GetYOffset(side),
				scratch.GetXScale(side), scratch.GetYScale(side), scratch.GetAngle(side), scratch.sky, nullptr);
			R_FakeDrawLoop(sub);
			fake3D = 0;
			frontsector = realfront;
		}
	}

	for (F3DFloor *rover : ffloors)
	{
		if (!(rover->flags & F3D_Exists) || rover->model == nullptr) continue;
		if (rover->top.plane->a != 0 || rover->top.plane->b != 0) continue;
		if (!(rover->flags & F3D_NoShade) || (rover->flags & (F3D_RenderSides | F3D_RenderPlanes)))
		{
			R_3D_AddHeight(rover->bottom.plane, realfront);
		}
		if (!(rover->flags & F3D_RenderPlanes) || rover->alpha == 0) continue;
		if (!(rover->flags & F3D_Inside) && (rover->flags & F3D_InvertSector) && (rover->flags & F3D_Swimmable)) continue;
		fakeFloor = rover;
		fakeAlpha = MIN<fixed_t>(Scale(rover->alpha, FRACUNIT, 255), FRACUNIT);
		NewClipOnce(rover);
		fakeHeight = rover->bottom.plane->ZatPoint(realfront->soundorg[0], realfront->soundorg[1]);
		if (fakeHeight > viewz && fakeHeight < realfront->CenterCeiling())
		{
			fake3D = F3DPASS_CEILING;
			FakeSector(scratch, rover);
			// Seen from below, the floor shows its model's floor flat.
			int side = sector_t::ceiling;
			const bool inside = (rover->flags & F3D_Inside) != 0, invert = (rover->flags & F3D_InvertSector) != 0;
			if (inside == invert)
			{
				scratch.planes[sector_t::ceiling].Texture = scratch.planes[sector_t::floor].Texture;
				side = sector_t::floor;
			}
			frontsector = &scratch;
			floorplane = nullptr;
			// The band just under the layer's underside.
			int light = ceilinglightlevel;
			secplane_t under = scratch.ceilingplane;
			under.ChangeHeight(-FRACUNIT);
			BandLight(realfront, under, light);
			ceilingplane = R_FindPlane(scratch.ceilingplane, scratch.GetTexture(sector_t::ceiling),
				light + r_actualextralight, scratch.GetAlpha(sector_t::ceiling),
				(rover->flags & F3D_Additive) != 0, scratch.GetXOffset(side), scratch.GetYOffset(side),
				scratch.GetXScale(side), scratch.GetYScale(side), scratch.GetAngle(side), scratch.sky, nullptr);
			R_FakeDrawLoop(sub);
			fake3D = 0;
			frontsector = realfront;
		}
	}
	fakeFloor = nullptr;
	floorplane = savedfloor;
	ceilingplane = savedceiling;
}

void R_3DFloorSides(seg_t *line)
{
	static sector_t scratch;
	visplane_t *savedfloor = floorplane, *savedceiling = ceilingplane;
	floorplane = ceilingplane = nullptr;
	for (F3DFloor *rover : line->backsector->e->XFloor.ffloors)
	{
		if (!(rover->flags & F3D_Exists) || !(rover->flags & F3D_RenderPlanes) || rover->model == nullptr) continue;
		fake3D = F3DPASS_BACK;
		FakeSector(scratch, rover);
		backsector = &scratch;
		fakeFloor = rover;
		NewClipOnce(rover);
		if (frontsector->CenterFloor() >= scratch.CenterFloor()) fake3D |= F3DPASS_CLIPBOTTOM;
		if (frontsector->CenterCeiling() <= scratch.CenterCeiling()) fake3D |= F3DPASS_CLIPTOP;
		R_AddLine(line);
	}
	fakeFloor = nullptr;
	fake3D = 0;
	floorplane = savedfloor;
	ceilingplane = savedceiling;
}

// A subsector that polyobjects overlap is drawn through its small tree, whose leaves come back to
// R_Subsector as nested calls.
void R_AddPolyobjs(subsector_t *sub)
{
	if (sub->BSP == nullptr || sub->BSP->bDirty)
	{
		sub->BuildPolyBSP();
	}
	FMiniBSP *bsp = sub->BSP;
	if (bsp->Nodes.Size() == 0)
	{
		if (bsp->Subsectors.Size() > 0)
		{
			R_Subsector(&bsp->Subsectors[0]);
		}
	}
	else
	{
		R_RenderBSPNode(&bsp->Nodes[bsp->Nodes.Size() - 1]);
	}
}

void R_Subsector(subsector_t *sub)
{
	bool outermost = InSubsector == nullptr;
	if (outermost)
	{
		InSubsector = sub;
		if (sub - subsectors >= numsubsectors || sub < subsectors)
		{
			I_Error("R_Subsector: ss %ti with numss = %i", sub - subsectors, numsubsectors);
		}
	}
	if (sub->sector == nullptr)
	{
		I_FatalError("subsector without a sector");
	}
	if (sub->polys != nullptr)
	{
		R_AddPolyobjs(sub);
		if (outermost)
		{
			InSubsector = nullptr;
		}
		return;
	}

	// The segs are read only after the planes and things: asked for now, they arrive meanwhile.
	const BYTE *segbytes = (const BYTE *)sub->firstline;
	const size_t seglength = MIN<size_t>(sub->numlines, 16) * sizeof(seg_t);
	for (size_t at = 0; at < seglength; at += 64) __builtin_prefetch(segbytes + at);

	// The scratch of a height transfer; a nested walk of polyobject pieces draws nothing itself after
	// its pieces, so one serves every level.
	static sector_t tempsec;
	int floorlightlevel, ceilinglightlevel;

	frontsector = sub->sector;
	frontsector->MoreFlags |= SECF_DRAWN;
	frontsector = R_FakeFlat(frontsector, &tempsec, &floorlightlevel, &ceilinglightlevel, false);

	foggy = SectorIsFoggy(frontsector);
	r_actualextralight = foggy ? 0 : extralight << 4;

	const sector_t *heightsec = frontsector->GetHeightSec();
	// A plane is seen from its front, when it is the sky, or when the height transfer's opposite
	// plane is the sky.
	ASkyViewpoint *ceilingbox = frontsector->GetSkyBox(sector_t::ceiling);
	ASkyViewpoint *floorbox = frontsector->GetSkyBox(sector_t::floor);
	// Under 3D floors the planes take the light of the band they lie in.
	const int ownfloorlight = floorlightlevel, ownceilinglight = ceilinglightlevel;
	const bool banded = fixedlightlev < 0 && frontsector->e != nullptr && frontsector->e->XFloor.lightlist.Size() != 0;
	basecolormap = frontsector->ColorMap;
	if (banded)
	{
		lightlist_t *band = P_GetPlaneLight(frontsector, &frontsector->ceilingplane, false);
		if (band->extra_colormap != nullptr) basecolormap = band->extra_colormap;
		if (band->p_lightlevel != &sub->sector->lightlevel) ceilinglightlevel = *band->p_lightlevel;
	}
	ceilingplane = (frontsector->ceilingplane.PointOnSide(viewx, viewy, viewz) > 0 ||
		frontsector->GetTexture(sector_t::ceiling) == skyflatnum || (ceilingbox != nullptr && ceilingbox->bAlways) ||
		(heightsec != nullptr && heightsec->GetTexture(sector_t::floor) == skyflatnum))
		? SubsectorPlane(sector_t::ceiling, ceilinglightlevel) : nullptr;
	basecolormap = frontsector->ColorMap;
	if (banded)
	{
		lightlist_t *band = P_GetPlaneLight(frontsector, &frontsector->floorplane, false);
		if (band->extra_colormap != nullptr) basecolormap = band->extra_colormap;
		if (band->p_lightlevel != &sub->sector->lightlevel) floorlightlevel = *band->p_lightlevel;
	}
	floorplane = (frontsector->floorplane.PointOnSide(viewx, viewy, viewz) > 0 ||
		frontsector->GetTexture(sector_t::floor) == skyflatnum || (floorbox != nullptr && floorbox->bAlways) ||
		(heightsec != nullptr && heightsec->GetTexture(sector_t::ceiling) == skyflatnum))
		? SubsectorPlane(sector_t::floor, floorlightlevel) : nullptr;

	// The sector's 3D floors: their heights cut the masked pass into slices, and their surfaces
	// facing the eye are walked again as planes of their own.
	if (r_3dfloors != 0 && frontsector->e != nullptr && frontsector->e->XFloor.ffloors.Size() != 0)
	{
		R_3DFloorPlanes(sub, floorlightlevel, ceilinglightlevel);
	}

	basecolormap = frontsector->ColorMap;
	floorlightlevel = ownfloorlight;
	ceilinglightlevel = ownceilinglight;
	// Things take the light of the floor they stand on; under a sky, the sky's light.
	R_AddSprites(sub->sector, frontsector->GetTexture(sector_t::ceiling) == skyflatnum ? ceilinglightlevel : floorlightlevel,
		FakeSide);

	// The particles of a subsector of the map (not of a polyobject's own tree).
	const ptrdiff_t subnum = sub - subsectors;
	if (subnum >= 0 && subnum < numsubsectors && unsigned(subnum) < ParticlesInSubsec.Size())
	{
		const int light = (floorlightlevel + ceilinglightlevel) / 2 + r_actualextralight;
		const int shade = (64 << 16) - (light + 12) * 16384;
		for (WORD i = ParticlesInSubsec[subnum]; i != NO_PARTICLE && i < NumParticles; i = Particles[i].snext)
		{
			R_ProjectParticle(&Particles[i], sub->sector, shade, FakeSide);
		}
	}

	// A polyobject's own sides are drawn from the pieces of the small trees, where they are now.
	// Only a level with polyobjects has such sides: without them no seg's side is read here, since
	// most segs face away and their sides would be fetched for nothing.
	// The same goes for the back sectors' 3D floors in a program that has made none.
	const bool polysides = outermost && po_NumPolyobjs > 0;
	const bool floorsides = r_3dfloors != 0 && P_Made3DFloors;
	// Each seg's ends are read first, and a seg facing the eye reads its line: the reads of
	// the first ones overlap.
	for (DWORD i = 0, n = MIN<DWORD>(sub->numlines, 16); i < n; ++i)
	{
		__builtin_prefetch(sub->firstline[i].v1);
		__builtin_prefetch(sub->firstline[i].linedef);
	}
	seg_t *line = sub->firstline;
	for (DWORD count = sub->numlines; count > 0; --count, ++line)
	{
		if (!polysides || line->sidedef == nullptr || !(line->sidedef->Flags & WALLF_POLYOBJ))
		{
			if (floorsides && line->backsector != nullptr && line->backsector->e != nullptr
				&& line->backsector->e->XFloor.ffloors.Size() != 0)
			{
				R_3DFloorSides(line);
			}
			R_AddLine(line);
		}
	}

	if (outermost)
	{
		InSubsector = nullptr;
	}
}

// The silhouette edge of a box seen from each of the nine regions around it, by the region's
// index (y region * 4 + x region): which box coordinates (0 top, 1 bottom, 2 left, 3 right)
// give x1, y1, x2, y2. Region 5 is inside the box; 3, 7 and 11 do not occur.
static const BYTE checkcoord[12][4] =
{
	{ 3, 0, 2, 1 },
	{ 3, 0, 2, 0 },
	{ 3, 1, 2, 0 },
	{ 0, 0, 0, 0 },
	{ 2, 0, 2, 1 },
	{ 0, 0, 0, 0 },
	{ 3, 1, 3, 0 },
	{ 0, 0, 0, 0 },
	{ 2, 0, 3, 1 },
	{ 2, 1, 3, 1 },
	{ 2, 1, 3, 0 },
	{ 0, 0, 0, 0 },
};

bool R_CheckBBox(const fixed_t *bspcoord)
{
	int boxx, boxy;
	if (viewx <= bspcoord[BOXLEFT]) boxx = 0;
	else if (viewx < bspcoord[BOXRIGHT]) boxx = 1;
	else boxx = 2;
	if (viewy >= bspcoord[BOXTOP]) boxy = 0;
	else if (viewy > bspcoord[BOXBOTTOM]) boxy = 1;
	else boxy = 2;

	int boxpos = (boxy << 2) + boxx;
	if (boxpos == 5) return true;

	int rx1 = bspcoord[checkcoord[boxpos][0]] - viewx;
	int ry1 = bspcoord[checkcoord[boxpos][1]] - viewy;
	int rx2 = bspcoord[checkcoord[boxpos][2]] - viewx;
	int ry2 = bspcoord[checkcoord[boxpos][3]] - viewy;

	// The edge faces away: accept without further test.
	if (DMulScale32(ry1, rx1 - rx2, rx1, ry2 - ry1) >= 0) return true;

	int X1 = DMulScale20(rx1, viewsin, -ry1, viewcos);
	int X2 = DMulScale20(rx2, viewsin, -ry2, viewcos);
	int D1 = DMulScale20(rx1, viewtancos, ry1, viewtansin);
	int D2 = DMulScale20(rx2, viewtancos, ry2, viewtansin);
	if (MirrorFlags & 1)
	{
		int t = 256 - X1;
		X1 = 256 - X2;
		X2 = t;
		std::swap(D1, D2);
	}

	int sx1, sx2;
	if (X1 < -D1)
	{
		if (X2 < -D2) return false;
		if (X1 - X2 - D2 + D1 == 0) return false;
		sx1 = 0;
	}
	else
	{
		if (X1 > D1 || D1 == 0) return false;
		sx1 = (centerxfrac + Scale(X1, centerxfrac, D1)) >> FRACBITS;
		if (X1 >= 0) sx1 = MIN(viewwidth, sx1 + 1);
	}
	if (X2 > D2)
	{
		if (X1 > D1) return false;
		if (D2 - D1 - X2 + X1 == 0) return false;
		sx2 = viewwidth;
	}
	else
	{
		if (X2 < -D2 || D2 == 0) return false;
		sx2 = (centerxfrac + Scale(X2, centerxfrac, D2)) >> FRACBITS;
		if (X2 >= 0) sx2 = MIN(viewwidth, sx2 + 1);
	}
	if (sx1 >= sx2) return false;

	const cliprange_t *start = solidsegs;
	while (start->last < sx2) start++;
	return start->first > sx1;
}

void R_RenderBSPNode(void *node)
{
	// A map of one subsector has no nodes; a polyobject's small tree inside it still has its own.
	if (numnodes == 0 && InSubsector == nullptr)
	{
		R_Subsector(subsectors);
		return;
	}
	while (!((size_t)node & 1))
	{
		node_t *bsp = (node_t *)node;
		// Both children are read soon, the back one after the front's whole subtree: asked for
		// now, they are on their way while the front is walked.
		__builtin_prefetch((const void *)((size_t)bsp->children[0] & ~size_t(1)));
		__builtin_prefetch((const void *)((size_t)bsp->children[1] & ~size_t(1)));
		int side = R_PointOnSide(viewx, viewy, bsp);
		R_RenderBSPNode(bsp->children[side]);
		side ^= 1;
		if (!R_CheckBBox(bsp->bbox[side])) return;
		node = bsp->children[side];
	}
	R_Subsector((subsector_t *)((BYTE *)node - 1));
}

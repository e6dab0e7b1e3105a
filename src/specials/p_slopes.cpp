// Sloped floors and ceilings set up while a map loads. Plane_Align lines tilt a sector's plane so
// that it meets the neighbouring sector's height along the line and keeps its own height at the
// sector's vertex farthest from the line; slope things tilt a plane through a point; triangular
// sectors take the heights of their corners; Plane_Copy lines and copy things share planes.
// Vectors are single-precision floats in map units, as the planes have always been computed, so
// that maps slope the same on every machine that rounds floats the same way.

#include <math.h>
#include <stdint.h>

#include "p_slopes.h"

#include "compatibility.h"
#include "mapdata.h"
#include "info.h"
#include "p_acs.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "p_nodes.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"
#include "printing.h"
#include "tmap.h"

namespace
{

struct FVec3
{
	float x, y, z;
};

inline FVec3 Cross(const FVec3 &u, const FVec3 &w)
{
	return { u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x };
}

inline double Length(const FVec3 &v)
{
	return sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

// The vector made unit; a zero vector stays zero.
inline FVec3 Unit(const FVec3 &v)
{
	const double len = Length(v);
	if (len == 0)
	{
		return v;
	}
	const float scale = float(1 / len);
	return { v.x * scale, v.y * scale, v.z * scale };
}

inline float ToFloat(fixed_t v)
{
	return v / 65536.f;
}

// 2^32 / c, the factor every height query multiplies by; false when it has no 32-bit value: a
// normal with no upward part (c 0) or one so nearly level with the map (c of 1, 2, -1) that the
// factor wraps round to another sign or to 0.
inline bool InverseOfC(fixed_t c, fixed_t *ic)
{
	if (c == 0)
	{
		return false;
	}
	const int64_t inverse = (int64_t(1) << 32) / c;
	if (inverse > INT32_MAX || inverse < INT32_MIN)
	{
		return false;
	}
	*ic = fixed_t(inverse);
	return true;
}

}

// Fills a plane from a unit normal and a point on it, the normal turned to point into the sector
// (up for a floor, down for a ceiling). A plane too steep to give heights is left alone.
static void P_FillPlane(secplane_t *plane, bool ceiling, float nx, float ny, float nz, fixed_t x, fixed_t y, fixed_t z)
{
	if ((!ceiling && nz < 0) || (ceiling && nz > 0))
	{
		nx = -nx;
		ny = -ny;
		nz = -nz;
	}
	const fixed_t a = (fixed_t)lrint(nx * 65536.0);
	const fixed_t b = (fixed_t)lrint(ny * 65536.0);
	const fixed_t c = (fixed_t)lrint(nz * 65536.0);
	fixed_t ic;
	if (!InverseOfC(c, &ic)) return;
	plane->a = a;
	plane->b = b;
	plane->c = c;
	plane->ic = ic;
	plane->d = -fixed_t((int64_t(a) * x + int64_t(b) * y + int64_t(c) * z) >> 16);
}

void P_AlignPlane(sector_t *sec, line_t *line, int which)
{
	if (line->backsector == nullptr || sec->linecount == 0)
	{
		return;
	}

	// The sector's vertex farthest from the line keeps the sector's own height.
	const vertex_t *refvert = sec->lines[0]->v1;
	double bestdist = 0;
	for (int i = 0; i < sec->linecount; i++)
	{
		const line_t *li = sec->lines[i];
		const vertex_t *v[2] = { li->v1, li->v2 };
		for (const vertex_t *vert : v)
		{
			const double dist = fabs((double(line->v1->y) - vert->y) * line->dx - (double(line->v1->x) - vert->x) * line->dy);
			if (dist > bestdist)
			{
				bestdist = dist;
				refvert = vert;
			}
		}
	}

	sector_t *other = line->frontsector == sec ? line->backsector : line->frontsector;
	const fixed_t srcheight = sec->GetPlaneTexZ(which);
	const fixed_t destheight = other->GetPlaneTexZ(which);

	const float ux = line->dx / 65536.f, uy = line->dy / 65536.f, uz = 0;
	const float wx = (refvert->x - line->v1->x) / 65536.f;
	const float wy = (refvert->y - line->v1->y) / 65536.f;
	const float wz = (srcheight - destheight) / 65536.f;

	const FVec3 n = Unit(Cross({ ux, uy, uz }, { wx, wy, wz }));
	secplane_t *plane = which == 0 ? &sec->floorplane : &sec->ceilingplane;
	P_FillPlane(plane, which != 0, n.x, n.y, n.z, line->v1->x, line->v1->y, destheight);
}

void P_SetSlopes()
{
	for (int i = 0; i < numlines; i++)
	{
		line_t *line = &lines[i];
		if (line->special != Plane_Align)
		{
			continue;
		}
		line->special = 0;
		if (line->backsector == nullptr)
		{
			continue;
		}
		for (int s = 0; s < 2; s++)
		{
			int bits = line->args[s] & 3;
			if (s == 1 && bits == 0)
			{
				// One argument may give both planes.
				bits = (line->args[0] >> 2) & 3;
			}
			if (bits == 1)
			{
				P_AlignPlane(line->frontsector, line, s);
			}
			else if (bits == 2)
			{
				P_AlignPlane(line->backsector, line, s);
			}
		}
	}
}

//==========================================================================
//
// Slope things
//
//==========================================================================

static void PrintOnLine(fixed_t x, fixed_t y)
{
	Printf("Slope thing at (%d,%d) lies directly on its target line.\n", x >> FRACBITS, y >> FRACBITS);
}

void P_SetSlope(secplane_t *plane, bool setCeil, int xyangle, int zangle, fixed_t x, fixed_t y, fixed_t z)
{
	angle_t tilt;
	if (zangle >= 180)
	{
		tilt = 0x7F49F4A0;		// 179 degrees
	}
	else if (zangle <= 0)
	{
		tilt = 0xB60B60;		// 1 degree
	}
	else
	{
		tilt = angle_t(int64_t(zangle) * 0x40000000 / 90);
	}
	if (setCeil)
	{
		tilt += ANGLE_180;
	}
	const unsigned zfine = tilt >> ANGLETOFINESHIFT;

	xyangle %= 360;
	if (xyangle < 0)
	{
		xyangle += 360;
	}
	const unsigned xyfine = unsigned(int64_t(xyangle) * 0x40000000 / (90 << ANGLETOFINESHIFT));

	FVec3 norm;
	if (ib_compatflags & BCOMPATF_SETSLOPEOVERFLOW)
	{
		// Old maps were made with the 32-bit products, overflow and all.
		norm.x = float(int32_t(uint32_t(finecosine[zfine]) * uint32_t(finecosine[xyfine])));
		norm.y = float(int32_t(uint32_t(finecosine[zfine]) * uint32_t(finesine[xyfine])));
	}
	else
	{
		norm.x = float(finecosine[zfine]) * float(finecosine[xyfine]);
		norm.y = float(finecosine[zfine]) * float(finesine[xyfine]);
	}
	norm.z = float(finesine[zfine]) * 65536.f;
	norm = Unit(norm);

	const fixed_t c = fixed_t(norm.z * 65536.f);
	fixed_t ic;
	if (!InverseOfC(c, &ic))
	{
		return;
	}
	plane->a = fixed_t(norm.x * 65536.f);
	plane->b = fixed_t(norm.y * 65536.f);
	plane->c = c;
	plane->ic = ic;
	plane->d = -fixed_t((int64_t(plane->a) * x + int64_t(plane->b) * y + int64_t(c) * z) >> 16);
}

void P_PellamSlope(sector_t *sec, int id, fixed_t x, fixed_t y, fixed_t z, int which)
{
	const line_t *line = nullptr;
	for (int i = 0; i < sec->linecount; i++)
	{
		if (sec->lines[i]->args[0] == id)
		{
			line = sec->lines[i];
			break;
		}
	}
	if (line == nullptr)
	{
		return;
	}

	const float h = ToFloat(sec->GetPlaneTexZ(which));
	const float px = ToFloat(x), py = ToFloat(y), pz = ToFloat(z);
	const FVec3 u = { px - ToFloat(line->v2->x), py - ToFloat(line->v2->y), pz - h };
	const FVec3 w = { px - ToFloat(line->v1->x), py - ToFloat(line->v1->y), pz - h };
	const FVec3 n = Cross(u, w);
	if (Length(n) == 0)
	{
		PrintOnLine(x, y);
		return;
	}
	const FVec3 unit = Unit(n);
	P_FillPlane(which == 0 ? &sec->floorplane : &sec->ceilingplane, which != 0, unit.x, unit.y, unit.z, x, y, z);
}

void P_SlopeLineToPoint(int lineid, fixed_t x, fixed_t y, fixed_t z, bool slopeCeil)
{
	FLineIdIterator it(lineid);
	int linenum;
	while ((linenum = it.Next()) >= 0)
	{
		const line_t *line = &lines[linenum];
		sector_t *sec = P_PointOnLineSidePrecise(x, y, line) == 0 ? line->frontsector : line->backsector;
		if (sec == nullptr)
		{
			continue;
		}
		secplane_t *plane = slopeCeil ? &sec->ceilingplane : &sec->floorplane;

		const FVec3 p = { ToFloat(line->v1->x), ToFloat(line->v1->y), ToFloat(plane->ZatPoint(line->v1)) };
		const FVec3 u = { ToFloat(line->dx), ToFloat(line->dy), ToFloat(plane->ZatPoint(line->v2)) - p.z };
		const FVec3 w = { ToFloat(x) - p.x, ToFloat(y) - p.y, ToFloat(z) - p.z };
		const FVec3 n = Cross(u, w);
		if (Length(n) == 0)
		{
			PrintOnLine(x, y);
			return;
		}
		const FVec3 unit = Unit(n);
		P_FillPlane(plane, slopeCeil, unit.x, unit.y, unit.z, x, y, z);
	}
}

void P_CopyPlane(int tag, sector_t *dest, bool copyCeil)
{
	const int secnum = P_FindFirstSectorFromTag(tag);
	if (secnum < 0 || dest == nullptr)
	{
		return;
	}
	const sector_t *source = &sectors[secnum];
	if (copyCeil)
	{
		dest->ceilingplane = source->ceilingplane;
	}
	else
	{
		dest->floorplane = source->floorplane;
	}
}

void P_CopyPlane(int tag, fixed_t x, fixed_t y, bool copyCeil)
{
	P_CopyPlane(tag, P_PointInSector(x, y), copyCeil);
}

//==========================================================================
//
// Vertex heights
//
//==========================================================================

void P_SetSlopesFromVertexHeights(FMapThing *firstmt, FMapThing *lastmt, const int *oldvertextable)
{
	TMap<int, fixed_t> vertexheights[2];	// 0 floors, 1 ceilings

	for (FMapThing *mt = firstmt; mt < lastmt; ++mt)
	{
		if (mt->info == nullptr || mt->info->Type != nullptr ||
			(mt->info->Special != SMT_VertexFloorZ && mt->info->Special != SMT_VertexCeilingZ))
		{
			continue;
		}
		const int which = mt->info->Special == SMT_VertexFloorZ ? 0 : 1;
		for (int i = 0; i < numvertexes; i++)
		{
			if (vertexes[i].x == mt->x && vertexes[i].y == mt->y)
			{
				vertexheights[which][i] = mt->z;
			}
		}
		mt->EdNum = 0;
	}

	for (int i = 0; i < numvertexdatas; i++)
	{
		const int vertexnum = oldvertextable == nullptr ? i : oldvertextable[i];
		// A vertex the node builder dropped (-1), or one the map never had, takes no height.
		if (vertexnum < 0 || vertexnum >= numvertexes)
		{
			continue;
		}
		if (vertexdatas[i].flags & VERTEXFLAG_ZCeilingEnabled)
		{
			vertexheights[1][vertexnum] = vertexdatas[i].zCeiling;
		}
		if (vertexdatas[i].flags & VERTEXFLAG_ZFloorEnabled)
		{
			vertexheights[0][vertexnum] = vertexdatas[i].zFloor;
		}
	}
	delete[] vertexdatas;
	vertexdatas = nullptr;
	numvertexdatas = 0;

	if (vertexheights[0].CountUsed() == 0 && vertexheights[1].CountUsed() == 0)
	{
		return;
	}

	for (int i = 0; i < numsectors; i++)
	{
		sector_t *sec = &sectors[i];
		if (sec->linecount != 3)
		{
			continue;
		}
		const line_t *first = sec->lines[0], *second = sec->lines[1];
		const vertex_t *vt[3] = { first->v1, first->v2, nullptr };
		vt[2] = (second->v1 == vt[0] || second->v1 == vt[1]) ? second->v2 : second->v1;
		const bool cfront = P_PointOnLineSidePrecise(vt[2]->x, vt[2]->y, first) == 0;

		for (int which = 0; which < 2; which++)
		{
			FVec3 corner[3];
			fixed_t cornerz[3];
			bool found = false;
			for (int j = 0; j < 3; j++)
			{
				const int index = int(vt[j] - vertexes);
				const fixed_t *h = vertexheights[which].CheckKey(index);
				found |= h != nullptr;
				cornerz[j] = h != nullptr ? *h : sec->GetPlaneTexZ(which);
				corner[j] = { ToFloat(vt[j]->x), ToFloat(vt[j]->y), ToFloat(cornerz[j]) };
			}
			if (!found)
			{
				continue;
			}
			const FVec3 ac = { corner[0].x - corner[2].x, corner[0].y - corner[2].y, corner[0].z - corner[2].z };
			const FVec3 bc = { corner[1].x - corner[2].x, corner[1].y - corner[2].y, corner[1].z - corner[2].z };
			const FVec3 n = cfront ? Cross(bc, ac) : Cross(ac, bc);
			if (Length(n) == 0)
			{
				continue;
			}
			const FVec3 unit = Unit(n);
			P_FillPlane(which == 0 ? &sec->floorplane : &sec->ceilingplane, which != 0, unit.x, unit.y, unit.z,
				vt[2]->x, vt[2]->y, cornerz[2]);
		}
	}
}

//==========================================================================
//
// The load-time passes
//
//==========================================================================

void P_SpawnSlopeMakers(FMapThing *firstmt, FMapThing *lastmt, const int *oldvertextable)
{
	for (FMapThing *mt = firstmt; mt < lastmt; ++mt)
	{
		if (mt->info == nullptr || mt->info->Type != nullptr ||
			mt->info->Special < SMT_SlopeFloorPointLine || mt->info->Special > SMT_PellamCeiling)
		{
			continue;
		}
		const int kind = mt->info->Special;
		const fixed_t x = mt->x, y = mt->y;
		sector_t *sec = P_PointInSector(x, y);
		const bool ceiling = kind == SMT_SlopeCeilingPointLine || kind == SMT_SetCeilingSlope || kind == SMT_PellamCeiling;
		secplane_t *refplane = ceiling ? &sec->ceilingplane : &sec->floorplane;
		const fixed_t z = refplane->ZatPoint(x, y) + mt->z;

		if (kind <= SMT_SlopeCeilingPointLine)
		{
			P_SlopeLineToPoint(mt->args[0], x, y, z, ceiling);
		}
		else if (kind <= SMT_SetCeilingSlope)
		{
			P_SetSlope(refplane, ceiling, mt->angle, mt->args[0], x, y, z);
		}
		else
		{
			P_PellamSlope(sec, mt->thingid, x, y, mt->z, ceiling ? 1 : 0);
		}
		mt->EdNum = 0;
	}

	for (FMapThing *mt = firstmt; mt < lastmt; ++mt)
	{
		if (mt->info != nullptr && mt->info->Type == nullptr &&
			(mt->info->Special == SMT_CopyFloorPlane || mt->info->Special == SMT_CopyCeilingPlane))
		{
			P_CopyPlane(mt->args[0], mt->x, mt->y, mt->info->Special == SMT_CopyCeilingPlane);
			mt->EdNum = 0;
		}
	}

	P_SetSlopesFromVertexHeights(firstmt, lastmt, oldvertextable);
}

void P_CopySlopes()
{
	for (int i = 0; i < numlines; i++)
	{
		line_t *line = &lines[i];
		if (line->special != Plane_Copy)
		{
			continue;
		}
		line->special = 0;
		const int planes = line->backsector != nullptr ? 4 : 2;
		for (int j = 0; j < planes; j++)
		{
			if (line->args[j] != 0)
			{
				P_CopyPlane(line->args[j], j < 2 ? line->frontsector : line->backsector, (j & 1) != 0);
			}
		}
		if (line->backsector == nullptr)
		{
			continue;
		}
		// The fifth argument shares planes across the line itself.
		switch (line->args[4] & 3)
		{
		case 1: line->backsector->floorplane = line->frontsector->floorplane; break;
		case 2: line->frontsector->floorplane = line->backsector->floorplane; break;
		}
		switch (line->args[4] & 12)
		{
		case 4: line->backsector->ceilingplane = line->frontsector->ceilingplane; break;
		case 8: line->frontsector->ceilingplane = line->backsector->ceilingplane; break;
		}
	}
}

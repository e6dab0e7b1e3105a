// Sloped floors and ceilings set up while a map loads. Plane_Align lines tilt a sector's plane so
// that it meets the neighbouring sector's height along the line and keeps its own height at the
// sector's vertex farthest from the line.

#include <math.h>

#include "p_lnspec.h"
#include "p_nodes.h"
#include "r_defs.h"
#include "r_state.h"

// The line specials by name.
// Fills a plane from a unit normal and a point on it, the normal turned to point into the sector
// (up for a floor, down for a ceiling). A vertical plane has no height anywhere and is left alone.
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
	if (c == 0) return;
	plane->a = a;
	plane->b = b;
	plane->c = c;
	plane->ic = (fixed_t)((int64_t(1) << 32) / c);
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

	float nx = uy * wz - uz * wy;
	float ny = uz * wx - ux * wz;
	float nz = ux * wy - uy * wx;
	const double len = sqrt(double(nx) * nx + double(ny) * ny + double(nz) * nz);
	if (len != 0)
	{
		const float scale = float(1 / len);
		nx *= scale;
		ny *= scale;
		nz *= scale;
	}

	secplane_t *plane = which == 0 ? &sec->floorplane : &sec->ceilingplane;
	P_FillPlane(plane, which != 0, nx, ny, nz, line->v1->x, line->v1->y, destheight);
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

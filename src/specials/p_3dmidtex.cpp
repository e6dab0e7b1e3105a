// 3D middle textures: the lines attached to a sector's planes and moved with them, where a solid
// middle texture sits in the world and how it narrows the opening of its line.

#include <stdlib.h>
#include <cstdint>
#include <vector>

#include "p_3dmidtex.h"
#include "actor.h"
#include "p_maputl.h"
#include "p_terrain.h"
#include "textures.h"
#include "p_map.h"
#include "p_tags.h"
#include "r_state.h"

// Returns a reference into the sector's own lists, so what callers do to it lasts. It reads
// sector->e unchecked: callers must test that first.
static extsector_t::midtex::plane &AttachedPlane(sector_t *sector, bool ceiling)
{
	return ceiling ? sector->e->Midtex.Ceiling : sector->e->Midtex.Floor;
}

// Both sectors must exist, because the attaching code turns each into an index without another
// check.
static bool IsSolidMidtexLine(const line_t *line)
{
	return line->frontsector != nullptr && line->backsector != nullptr && (line->flags & ML_3DMIDTEX);
}

void P_Attach3dMidtexLinesToSector(sector_t *sector, int lineid, int tag, bool ceiling)
{
	if ((lineid == 0 && tag == 0) || sector == nullptr || sector->e == nullptr)
	{
		return;
	}
	extsector_t::midtex::plane &plane = AttachedPlane(sector, ceiling);
	// One mark per line and per sector of the map: a line found twice, or attached earlier, is
	// still listed only once.
	std::vector<bool> foundlines(numlines), foundsectors(numsectors);
	for (line_t *line : plane.AttachedLines)
	{
		if (line != nullptr) foundlines[line - lines] = true;
	}
	for (sector_t *sec : plane.AttachedSectors)
	{
		if (sec != nullptr) foundsectors[sec - sectors] = true;
	}
	// The old entries are marked by now, so clearing loses nothing; the rebuild below lists old
	// and new together in map order.
	plane.AttachedLines.Clear();
	plane.AttachedSectors.Clear();

	if (tag != 0)
	{
		FSectorTagIterator it(tag);
		for (int sec; (sec = it.Next()) >= 0;)
		{
			if (sec >= numsectors) continue;
			for (int i = 0; i < sectors[sec].linecount; i++)
			{
				line_t *line = sectors[sec].lines[i];
				// With lineid 0 each flagged two-sided line of the tagged sectors qualifies;
				// otherwise the id must match as well.
				if ((lineid == 0 || tagManager.LineHasID(line, lineid)) && IsSolidMidtexLine(line))
				{
					foundlines[line - lines] = true;
				}
			}
		}
	}
	else
	{
		FLineIdIterator it(lineid);
		for (int line; (line = it.Next()) >= 0;)
		{
			if (line < numlines && IsSolidMidtexLine(&lines[line]))
			{
				foundlines[line] = true;
			}
		}
	}

	for (int i = 0; i < numlines; i++)
	{
		if (foundlines[i])
		{
			plane.AttachedLines.Push(&lines[i]);
			// Sectors on both sides are taken whether or not they carry the tag, since the texture
			// narrows the opening for actors on either side.
			foundsectors[lines[i].frontsector - sectors] = true;
			foundsectors[lines[i].backsector - sectors] = true;
		}
	}
	for (int i = 0; i < numsectors; i++)
	{
		if (foundsectors[i])
		{
			plane.AttachedSectors.Push(&sectors[i]);
		}
	}
}

// The textures shift before the sectors are re-fitted, so that the fit is judged against the new
// positions. A refusal does not move them back here.
bool P_Scroll3dMidtex(sector_t *sector, int crush, fixed_t move, bool ceiling)
{
	if (sector == nullptr || sector->e == nullptr)
	{
		return true;
	}
	extsector_t::midtex::plane &plane = AttachedPlane(sector, ceiling);
	// A savegame may hold empty entries: they are skipped.
	for (line_t *line : plane.AttachedLines)
	{
		if (line == nullptr) continue;
		for (side_t *side : line->sidedef)
		{
			if (side != nullptr) side->AddTextureYOffset(side_t::mid, move);
		}
	}
	bool stop = false;
	for (sector_t *sec : plane.AttachedSectors)
	{
		if (sec == nullptr) continue;
		// The |= makes the call for each sector even after one has refused, so none is left fitted
		// to the old position.
		stop |= P_ChangeSector(sec, crush, move, 2, true);
	}
	return !stop;
}

void P_Start3dMidtexInterpolations(TArray<DInterpolation *> &list, sector_t *sector, bool ceiling)
{
	if (sector == nullptr || sector->e == nullptr)
	{
		return;
	}
	extsector_t::midtex::plane &plane = AttachedPlane(sector, ceiling);
	for (line_t *line : plane.AttachedLines)
	{
		if (line == nullptr) continue;
		for (side_t *side : line->sidedef)
		{
			if (side == nullptr) continue;
			DInterpolation *interp = side->SetInterpolation(side_t::mid);
			if (interp != nullptr) list.Push(interp);
		}
	}
}

// P_GetMidTexturePosition, inline for the position check's openings.
static inline bool MidTexturePosition(const line_t *line, int sideno, fixed_t *ptextop, fixed_t *ptexbottom)
{
	// Both sides and both sectors are required up front, as the pegging below compares the planes
	// of the two sectors.
	if (line->sidedef[0] == nullptr || line->sidedef[1] == nullptr || line->frontsector == nullptr
		|| line->backsector == nullptr)
	{
		return false;
	}
	const side_t *side = line->sidedef[sideno != 0];
	FTextureID texnum = side->GetTexture(side_t::mid);
	if (!texnum.isValid())
	{
		return false;
	}
	FTexture *tex = TexMan[texnum];
	if (tex == nullptr)
	{
		return false;
	}

	// Both scales are 16.16 fixed point: 2.0 on the side and 0.5 on the texture give 1.0. The sign
	// is dropped so that a negative scale cannot give a negative height.
	fixed_t yscale = abs(MulScale16(side->GetTextureYScale(side_t::mid), tex->ScaleY));
	fixed_t y_offset = side->GetTextureYOffset(side_t::mid);
	// Unscaled, the most common, the height is the texture's own: no division.
	fixed_t textureheight = (yscale == FRACUNIT ? tex->GetHeight() : tex->GetScaledHeight(yscale)) << FRACBITS;
	// Without world panning the offset counts texture pixels and must be scaled too: 16 pixels at
	// scale 2.0 are 8 map units.
	if (yscale != FRACUNIT && !tex->WorldPanning)
	{
		y_offset = FixedDiv(y_offset, yscale);
	}

	// A bottom-pegged texture stands on the higher floor: floors at 0 and 24 put a texture 64 high
	// at 24 to 88. Otherwise it hangs from the lower ceiling: ceilings at 128 and 96 put it at 32
	// to 96.
	if (line->flags & ML_DONTPEGBOTTOM)
	{
		fixed_t ffz = line->frontsector->GetPlaneTexZ(sector_t::floor);
		fixed_t bfz = line->backsector->GetPlaneTexZ(sector_t::floor);
		*ptexbottom = y_offset + (ffz > bfz ? ffz : bfz);
		*ptextop = *ptexbottom + textureheight;
	}
	else
	{
		fixed_t fcz = line->frontsector->GetPlaneTexZ(sector_t::ceiling);
		fixed_t bcz = line->backsector->GetPlaneTexZ(sector_t::ceiling);
		*ptextop = y_offset + (fcz < bcz ? fcz : bcz);
		*ptexbottom = *ptextop - textureheight;
	}
	return true;
}

bool P_GetMidTexturePosition(const line_t *line, int sideno, fixed_t *ptextop, fixed_t *ptexbottom)
{
	return MidTexturePosition(line, sideno, ptextop, ptexbottom);
}

bool P_LineOpening_3dMidtex(AActor *thing, const line_t *linedef, FLineOpening &open, bool strictFloor)
{
	// Missiles and their kin fly through the middle textures of lines that ask for it.
	if ((linedef->flags & ML_3DMIDTEX_IMPASS)
		&& ((thing->flags & MF_MISSILE) || (thing->BounceFlags & BOUNCE_QVBBOUNCER)))
	{
		return false;
	}

	open.aboveMidTexture = false;
	fixed_t tt, tb;
	// The front side's texture decides for actors on both sides of the line.
	if (!MidTexturePosition(linedef, 0, &tt, &tb))
	{
		return false;
	}
	// In 64 bits: sums of heights near the limits would wrap.
	int64_t texmid = (int64_t(tt) + tb) / 2;
	// A texture from 32 to 96 has its middle at 64. An actor 56 high at z 40 has its middle at 68
	// and so counts as above; at z 30 it is at 58 and counts as below.
	int64_t thingmid = int64_t(thing->Z()) + thing->height / 2;
	if (thingmid >= texmid)
	{
		// The floor is only ever raised here, and its texture and terrain change with it, so the
		// three stay in step.
		if (open.bottom < tt && (!strictFloor || thing->Z() >= tt))
		{
			FTextureID tex = linedef->sidedef[0]->GetTexture(side_t::mid);
			open.bottom = tt;
			open.aboveMidTexture = true;
			open.floorTexture = tex;
			open.floorTerrain = TerrainTypes[tex];
		}
		// The distance counts both ways and does not depend on whether the floor was raised: with
		// a step of 24 and a top at 96, any z from 72 to 120 gives true.
		return thing->MaxStepHeight >= std::abs(int64_t(thing->Z()) - tt);
	}
	if (tb < open.top)
	{
		open.top = tb;
		open.ceilingTexture = linedef->sidedef[0]->GetTexture(side_t::mid);
	}
	return false;
}

// Sector queries of the movers, scripts and renderer: the neighbours' plane heights and lights,
// texture heights around a sector, specials, flat alignment and the light of a wall.
//
// A neighbour is the sector on the other side of a two-sided line of the sector's line list;
// heights of sloped planes are measured at the vertices of the shared lines, v1 before v2, and
// every comparison is strict, so of equal candidates the first in line order wins.
#include <math.h>
#include <string.h>

#include "actor.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "farchive.h"
#include "g_level.h"
#include "g_save.h"
#include "p_3dfloors.h"
#include "p_setup.h"
#include "p_spec.h"
#include "colormaps.h"
#include "r_main.h"
#include "r_state.h"
#include "tables.h"
#include "xs_Float.h"

// Works out heights, lights, textures and vertices from a sector's line list and stores a sector's
// state in savegames. The neighbour searches walk lines and step across each through
// getNextSector; the public Find methods mostly just pick flags for a shared static worker, so a
// change in a worker reaches several of them. Results are computed anew from the current planes
// and are not cached, so a mover that asks again after a plane has moved may get another answer.
// The line lists and vertices must be in place before any search runs.
CUSTOM_CVAR(Int, r_fakecontrast, 1, CVF_ARCHIVE | CVF_GLOBAL)
{
	// Zero is a legal value and turns the contrast off in side_t::GetLightLevel, 1 is the plain
	// form and 2 asks for the smooth form. A negative value falls back to 1, not to 0.
	if (self < 0)
	{
		self = 1;
	}
	else if (self > 2)
	{
		self = 2;
	}
}

// Bit of i_compatflags under which CheckShortestTex also measures the null texture.
enum { COMPATF_SHORTTEX = 0x1 };

//==========================================================================
//
// Planes and extensions
//
//==========================================================================

bool secplane_t::CopyPlaneIfValid(secplane_t *dest, const secplane_t *opp) const
{
	// Lets this plane replace dest when it clips further into the space between dest and opp, the
	// plane opposite. With a*x + b*y + c*z + d = 0, a flat floor at height 64 has c = 1 and d =
	// -64, a flat ceiling at 128 has c = -1 and d = 128. A smaller d therefore means a higher
	// floor or a lower ceiling.
	bool copy = false;

	// Planes of different slope cannot be ordered by d alone, so the new one is taken as it is.
	if (a != dest->a || b != dest->b || c != dest->c)
	{
		copy = true;
	}
	else if (opp->a != -dest->a || opp->b != -dest->b || opp->c != -dest->c)
	{
		// The opposite plane is not parallel, so there is no single gap to compare with and only
		// the move against dest counts.
		copy = d < dest->d;
	}
	else
	{
		// Parallel planes must also not meet or cross. Floor 64 over dest floor 0 under ceiling
		// 128: -64 < 0 and -64 > -128, so it is copied; a floor at 128 fails, as -128 > -128 is
		// false.
		copy = d < dest->d && d > -opp->d;
	}
	if (copy)
	{
		*dest = *this;
	}
	return copy;
}

FArchive &operator<<(FArchive &arc, secplane_t &plane)
{
	// Only the four coefficients are stored; ic, the reciprocal of c, is derived and has to be
	// rebuilt on loading.
	arc << plane.a << plane.b << plane.c << plane.d;
	if (arc.IsLoading())
	{
		// A damaged archive may hold c = 0; the division saturates instead of trapping.
		plane.ic = DivScale32(1, plane.c);
	}
	return arc;
}

FArchive &operator<<(FArchive &arc, secspecial_t &p)
{
	if (SaveVersion >= 4529)
	{
		// The order of these fields is the savegame layout. Changing it, or adding a field, needs
		// a new version test beside the one above.
		arc << p.special << p.damageamount << p.damagetype << p.damageinterval << p.leakydamage << p.Flags;
		return arc;
	}
	// Older savegames kept the special's number alone: what it means is worked out as a level's
	// start would, on a sector of its own, without thinkers and without counting a secret.
	int number = 0;
	arc << number;
	sector_t scratch{};
	scratch.special = short(number);
	int secrets = level.total_secrets;
	// This call may raise level.total_secrets, which is why the count is saved before it and put
	// back after it.
	P_InitSectorSpecial(&scratch, number, true);
	level.total_secrets = secrets;
	scratch.GetSpecial(&p);
	return arc;
}

static FArchive &operator<<(FArchive &arc, FLinkedSector &link)
{
	return arc << link.Sector << link.Type;
}

extsector_t::extsector_t()
{
}

extsector_t::~extsector_t()
{
	// The F3DFloor objects in XFloor.ffloors are owned here and end with the sector's extension;
	// pointers to them kept elsewhere dangle afterwards.
	for (F3DFloor *ffloor : XFloor.ffloors)
	{
		delete ffloor;
	}
}

void extsector_t::Serialize(FArchive &arc)
{
	// The order is the savegame layout. XFloor is not among the lists written, so loading leaves
	// the 3D floors as they are.
	arc << FakeFloor.Sectors
		<< Midtex.Floor.AttachedLines
		<< Midtex.Floor.AttachedSectors
		<< Midtex.Ceiling.AttachedLines
		<< Midtex.Ceiling.AttachedSectors
		<< Linked.Floor.Sectors
		<< Linked.Ceiling.Sectors;
	if (arc.IsLoading())
	{
		// An entry stored as none (it named an element of another level) or damaged to none
		// names nothing to move or follow; the movers walk these lists without looking.
		auto dropNone = [](auto &list, auto isNone)
		{
			// Runs from the end because Delete moves later entries down. Going forward over A,
			// none, none, B would delete the first none, step past the second and keep it.
			for (int i = int(list.Size()) - 1; i >= 0; i--)
			{
				if (isNone(list[i])) list.Delete(i);
			}
		};
		auto nullPtr = [](const void *p) { return p == nullptr; };
		auto nullLink = [](const FLinkedSector &link) { return link.Sector == nullptr; };
		dropNone(FakeFloor.Sectors, nullPtr);
		dropNone(Midtex.Floor.AttachedLines, nullPtr);
		dropNone(Midtex.Floor.AttachedSectors, nullPtr);
		dropNone(Midtex.Ceiling.AttachedLines, nullPtr);
		dropNone(Midtex.Ceiling.AttachedSectors, nullPtr);
		dropNone(Linked.Floor.Sectors, nullLink);
		dropNone(Linked.Ceiling.Sectors, nullLink);
	}
}

//==========================================================================
//
// Simple sector state
//
//==========================================================================

void sector_t::SetTexture(int pos, FTextureID tex, bool floorclip)
{
	FTextureID old = planes[pos].Texture;
	planes[pos].Texture = tex;
	// Clipping depends on the floor alone, and walking the things is skipped when the texture
	// stays the same.
	if (floorclip && pos == floor && tex != old)
	{
		AdjustFloorClip();
	}
}

void sector_t::AdjustFloorClip() const
{
	// A new floor texture or height may put the feet of those touching the sector into a liquid
	// or take them out of it.
	for (msecnode_t *node = touching_thinglist; node != nullptr; node = node->m_snext)
	{
		if (node->m_thing->flags2 & MF2_FLOORCLIP)
		{
			node->m_thing->AdjustFloorClip();
		}
	}
}

int sector_t::GetFloorLight() const
{
	// An absolute plane light replaces the sector's light and is returned as stored; a relative
	// one is added to lightlevel and goes through ClampLight.
	if (planes[floor].Flags & PLANEF_ABSLIGHTING)
	{
		return planes[floor].Light;
	}
	return ClampLight(lightlevel + planes[floor].Light);
}

int sector_t::GetCeilingLight() const
{
	if (planes[ceiling].Flags & PLANEF_ABSLIGHTING)
	{
		return planes[ceiling].Light;
	}
	return ClampLight(lightlevel + planes[ceiling].Light);
}

void sector_t::SetColor(int r, int g, int b, int desat)
{
	// Each component is cut to its low byte, not clamped: 300 becomes 44. The fade already set is
	// kept, or 0 when the sector has no colormap yet.
	PalEntry color = PalEntry(BYTE(r), BYTE(g), BYTE(b));
	ColorMap = GetSpecialLights(color, ColorMap != nullptr ? ColorMap->Fade : PalEntry(0), desat);
	// The light bands of 3D floors made from this sector show its colours.
	P_RecalculateAttachedLights(this);
}

void sector_t::SetFade(int r, int g, int b)
{
	PalEntry fade = PalEntry(BYTE(r), BYTE(g), BYTE(b));
	// The counterpart of SetColor: colour and desaturation are carried over, with white and 0
	// standing in when there is no colormap yet.
	ColorMap = GetSpecialLights(ColorMap != nullptr ? ColorMap->Color : PalEntry(0xffffff), fade,
		ColorMap != nullptr ? ColorMap->Desaturate : 0);
	P_RecalculateAttachedLights(this);
}

void sector_t::GetSpecial(secspecial_t *spec) const
{
	spec->special = special;
	spec->damageamount = damageamount;
	spec->damagetype = damagetype;
	spec->damageinterval = damageinterval;
	spec->leakydamage = leakydamage;
	// Flags also holds bits that have nothing to do with the special, so only those under
	// SECF_SPECIALFLAGS go out. SetSpecial puts back the same group.
	spec->Flags = Flags & SECF_SPECIALFLAGS;
}

void sector_t::SetSpecial(const secspecial_t *spec)
{
	special = spec->special;
	damageamount = spec->damageamount;
	damagetype = spec->damagetype;
	damageinterval = spec->damageinterval;
	leakydamage = spec->leakydamage;
	// Replaces the special's bits and keeps the sector's others; without the mask on both sides,
	// setting a special would wipe or import unrelated state.
	Flags = (Flags & ~SECF_SPECIALFLAGS) | (spec->Flags & SECF_SPECIALFLAGS);
}

void sector_t::TransferSpecial(sector_t *model)
{
	// Has the effect of model->GetSpecial followed by SetSpecial here. A field added to
	// secspecial_t has to be added in all three methods.
	special = model->special;
	damageamount = model->damageamount;
	damagetype = model->damagetype;
	damageinterval = model->damageinterval;
	leakydamage = model->leakydamage;
	Flags = (Flags & ~SECF_SPECIALFLAGS) | (model->Flags & SECF_SPECIALFLAGS);
}

bool sector_t::IsLinked(sector_t *other, bool ceiling) const
{
	// The list is chosen by this sector's plane, and the entry's Type must carry the bit of the
	// same plane, 1 for floor and 2 for ceiling. An entry of Type 2 in the floor list does not
	// answer a floor query; Type 3 does.
	const extsector_t::linked::plane &scrollplane = ceiling ? e->Linked.Ceiling : e->Linked.Floor;
	int flag = ceiling ? 2 : 1;
	for (unsigned int i = 0; i < scrollplane.Sectors.Size(); i++)
	{
		if (other == scrollplane.Sectors[i].Sector && (scrollplane.Sectors[i].Type & flag))
		{
			return true;
		}
	}
	return false;
}

bool sector_t::PlaneMoving(int pos)
{
	if (pos == floor)
	{
		// A plane counts as moving while a mover is attached or while it is flagged as blocked,
		// even with no mover.
		return floordata != nullptr || (planes[floor].Flags & PLANEF_BLOCKED);
	}
	return ceilingdata != nullptr || (planes[ceiling].Flags & PLANEF_BLOCKED);
}

ASkyViewpoint *sector_t::GetSkyBox(int which)
{
	// The sector's own sky box wins over the opt-out flag, and the level's default comes last. The
	// result may be null.
	if (SkyBoxes[which] != nullptr)
	{
		return SkyBoxes[which];
	}
	if (MoreFlags & (which == floor ? SECF_NOFLOORSKYBOX : SECF_NOCEILINGSKYBOX))
	{
		return nullptr;
	}
	return level.DefaultSkybox;
}

sector_t *sector_t::GetHeightSec() const
{
	if (heightsec == nullptr || (heightsec->MoreFlags & SECF_IGNOREHEIGHTSEC))
	{
		return nullptr;
	}
	if (e != nullptr)
	{
		// A 3D floor that is drawn with its planes takes the place of the height transfer.
		for (int i = int(e->XFloor.ffloors.Size()) - 1; i >= 0; i--)
		{
			const F3DFloor *rover = e->XFloor.ffloors[i];
			if ((rover->flags & FF_EXISTS) && (rover->flags & FF_RENDERPLANES))
			{
				return nullptr;
			}
		}
	}
	return heightsec;
}

//==========================================================================
//
// Neighbours
//
//==========================================================================

// The sector on the other side of a two-sided line; none when both sides face sec.
static sector_t *getNextSector(line_t *line, const sector_t *sec)
{
	// The flag decides, not the presence of a back sector. A flagged line without one still yields
	// null, so callers have to test the result.
	if (!(line->flags & ML_TWOSIDED))
	{
		return nullptr;
	}
	if (line->frontsector == sec)
	{
		return line->backsector != sec ? line->backsector : nullptr;
	}
	return line->frontsector;
}

namespace
{
	// The two vertices of a line in measuring order.
	inline vertex_t *LineVertex(line_t *line, int which)
	{
		return which == 0 ? line->v1 : line->v2;
	}
}

fixed_t sector_t::FindLowestFloorSurrounding(vertex_t **v) const
{
	// Without lines there is no vertex to report: the plane's texture height is returned and *v
	// stays untouched, so a caller should set it beforehand.
	if (linecount == 0) return GetPlaneTexZ(floor);

	vertex_t *spot = lines[0]->v1;
	fixed_t height = floorplane.ZatPoint(spot);
	for (int i = 0; i < linecount; i++)
	{
		line_t *check = lines[i];
		sector_t *other = getNextSector(check, this);
		if (other == nullptr) continue;
		for (int j = 0; j < 2; j++)
		{
			vertex_t *vert = LineVertex(check, j);
			fixed_t ofloor = other->floorplane.ZatPoint(vert);
			// The neighbour must be below the best so far and below this sector's own floor at the
			// same vertex. On a slope, a neighbour at 10 beats a running 20 but is passed over
			// where the own floor stands at 5. With no lower neighbour, the own height at the
			// first vertex remains.
			if (ofloor < height && ofloor < floorplane.ZatPoint(vert))
			{
				height = ofloor;
				spot = vert;
			}
		}
	}
	if (v != nullptr) *v = spot;
	return height;
}

// The highest or lowest height of the neighbours' floors or ceilings at the ends of the shared
// lines, and the vertex where it stands; on a tie the first found wins.
static fixed_t FindExtremeSurrounding(const sector_t *sec, bool ceiling, bool highest, vertex_t **v)
{
	if (sec->linecount == 0) return sec->GetPlaneTexZ(ceiling ? sector_t::ceiling : sector_t::floor);

	vertex_t *spot = sec->lines[0]->v1;
	// The own plane takes no part here. If no neighbour is found, the start value comes back,
	// FIXED_MIN for highest and FIXED_MAX for lowest, with the first line's v1 as the spot.
	fixed_t height = highest ? FIXED_MIN : FIXED_MAX;
	for (int i = 0; i < sec->linecount; i++)
	{
		line_t *check = sec->lines[i];
		sector_t *other = getNextSector(check, sec);
		if (other == nullptr) continue;
		const secplane_t &oplane = ceiling ? other->ceilingplane : other->floorplane;
		for (int j = 0; j < 2; j++)
		{
			vertex_t *vert = LineVertex(check, j);
			fixed_t oh = oplane.ZatPoint(vert);
			if (highest ? oh > height : oh < height)
			{
				height = oh;
				spot = vert;
			}
		}
	}
	if (v != nullptr) *v = spot;
	return height;
}

fixed_t sector_t::FindHighestFloorSurrounding(vertex_t **v) const
{
	return FindExtremeSurrounding(this, false, true, v);
}

// The nearest neighbour height above (up) or below the sector's own plane, skipping sectors
// linked to this plane.
static fixed_t FindNextHeight(const sector_t *sec, bool ceiling, bool up, vertex_t **v)
{
	const secplane_t &plane = ceiling ? sec->ceilingplane : sec->floorplane;
	if (sec->linecount == 0) return sec->GetPlaneTexZ(ceiling ? sector_t::ceiling : sector_t::floor);

	vertex_t *spot = sec->lines[0]->v1;
	// Returned unchanged when no neighbour lies in the wanted direction, so a mover then gets its
	// own present height.
	fixed_t height = plane.ZatPoint(spot);
	fixed_t heightdiff = FIXED_MAX;
	for (int i = 0; i < sec->linecount; i++)
	{
		line_t *check = sec->lines[i];
		sector_t *other = getNextSector(check, sec);
		// The question goes to the neighbour's link list, not to this sector's. The const_cast is
		// needed only for the parameter type, as IsLinked merely compares the pointer.
		if (other == nullptr || other->IsLinked(const_cast<sector_t *>(sec), ceiling)) continue;
		const secplane_t &oplane = ceiling ? other->ceilingplane : other->floorplane;
		for (int j = 0; j < 2; j++)
		{
			vertex_t *vert = LineVertex(check, j);
			fixed_t oh = oplane.ZatPoint(vert);
			fixed_t own = plane.ZatPoint(vert);
			fixed_t diff = up ? oh - own : own - oh;
			// The direction test has to stand beside the distance test, since a neighbour on the
			// wrong side gives a negative diff that would beat every real candidate. Own floor 0
			// with neighbours at 24, 8 and -16, going up: 24 is taken, then 8, and -16 is refused.
			if ((up ? oh > own : oh < own) && diff < heightdiff)
			{
				heightdiff = diff;
				height = oh;
				spot = vert;
			}
		}
	}
	if (v != nullptr) *v = spot;
	return height;
}

fixed_t sector_t::FindNextHighestFloor(vertex_t **v) const
{
	return FindNextHeight(this, false, true, v);
}

fixed_t sector_t::FindNextLowestFloor(vertex_t **v) const
{
	return FindNextHeight(this, false, false, v);
}

fixed_t sector_t::FindNextLowestCeiling(vertex_t **v) const
{
	return FindNextHeight(this, true, false, v);
}

fixed_t sector_t::FindNextHighestCeiling(vertex_t **v) const
{
	return FindNextHeight(this, true, true, v);
}

fixed_t sector_t::FindLowestCeilingSurrounding(vertex_t **v) const
{
	return FindExtremeSurrounding(this, true, false, v);
}

fixed_t sector_t::FindHighestCeilingSurrounding(vertex_t **v) const
{
	return FindExtremeSurrounding(this, true, true, v);
}

// The scaled height of a texture, when it counts toward the shortest.
static void CheckShortestTex(FTextureID texnum, int &minsize)
{
	// A null texture, meaning none is set on that part of the wall, is measured only under the
	// compatibility flag.
	if (texnum.isValid() || (texnum.isNull() && (i_compatflags & COMPATF_SHORTTEX)))
	{
		FTexture *tex = TexMan[texnum];
		if (tex != nullptr)
		{
			int h = tex->GetScaledHeight();
			if (h < minsize)
			{
				minsize = h;
			}
		}
	}
}

static fixed_t FindShortestAround(const sector_t *sec, int part)
{
	// Counted in whole map units, unlike the fixed-point result; FIXED_MAX marks that nothing has
	// been measured.
	int minsize = FIXED_MAX;
	for (int i = 0; i < sec->linecount; i++)
	{
		line_t *line = sec->lines[i];
		if (!(line->flags & ML_TWOSIDED)) continue;
		for (int j = 0; j < 2; j++)
		{
			// Both sides are measured, the one facing this sector as well as the neighbour's.
			if (line->sidedef[j] != nullptr)
			{
				CheckShortestTex(line->sidedef[j]->GetTexture(part), minsize);
			}
		}
	}
	if (minsize < FIXED_MAX)
	{
		return minsize * FRACUNIT;
	}
	// With no texture measured, the height of the null texture is used, and 0 if even that is
	// missing.
	FTexture *tex0 = TexMan[FNullTextureID()];
	return tex0 != nullptr ? tex0->GetHeight() * FRACUNIT : 0;
}

fixed_t sector_t::FindShortestTextureAround() const
{
	return FindShortestAround(this, side_t::bottom);
}

fixed_t sector_t::FindShortestUpperAround() const
{
	return FindShortestAround(this, side_t::top);
}

// The first neighbour whose floor or ceiling stands at height at either end of the shared line.
static sector_t *FindModelSector(const sector_t *sec, bool ceiling, fixed_t height)
{
	for (int i = 0; i < sec->linecount; i++)
	{
		line_t *check = sec->lines[i];
		sector_t *other = getNextSector(check, sec);
		if (other == nullptr) continue;
		const secplane_t &oplane = ceiling ? other->ceilingplane : other->floorplane;
		// Exact equality works because the Find methods return ZatPoint values of these same
		// planes and vertices; a height that was rounded or offset afterwards may match nothing.
		if (oplane.ZatPoint(check->v1) == height || oplane.ZatPoint(check->v2) == height)
		{
			return other;
		}
	}
	return nullptr;
}

sector_t *sector_t::FindModelFloorSector(fixed_t floordestheight) const
{
	return FindModelSector(this, false, floordestheight);
}

sector_t *sector_t::FindModelCeilingSector(fixed_t floordestheight) const
{
	// Despite the parameter's name, the value is compared with ceiling heights.
	return FindModelSector(this, true, floordestheight);
}

int sector_t::FindMinSurroundingLight(int min) const
{
	// The argument is the upper limit as well as the fallback. With min 160 and neighbours at 192
	// and 128 the result is 128; with 192 alone it stays 160.
	for (int i = 0; i < linecount; i++)
	{
		sector_t *check = getNextSector(lines[i], this);
		if (check != nullptr && check->lightlevel < min)
		{
			min = check->lightlevel;
		}
	}
	return min;
}

sector_t *sector_t::NextSpecialSector(int type, sector_t *nogood) const
{
	for (int i = 0; i < linecount; i++)
	{
		sector_t *tsec = getNextSector(lines[i], this);
		// Excluding nogood lets a caller that follows a chain of sectors avoid stepping straight
		// back to the one it came from.
		if (tsec != nullptr && tsec->special == type && tsec != nogood)
		{
			return tsec;
		}
	}
	return nullptr;
}

fixed_t sector_t::FindHighestFloorPoint(vertex_t **v) const
{
	// A level floor has the same height everywhere, so any vertex will do as the spot; it is null
	// only when neither the sector nor the map has one.
	if (floorplane.a == 0 && floorplane.b == 0)
	{
		if (v != nullptr)
		{
			*v = linecount > 0 ? lines[0]->v1 : (numvertexes > 0 ? &vertexes[0] : nullptr);
		}
		return floorplane.Zat0();
	}
	// A sloped plane reaches its extremes at corners of the outline, so testing the line ends is
	// enough. A sloped sector without lines yields FIXED_MIN and a null spot.
	fixed_t height = FIXED_MIN;
	vertex_t *spot = nullptr;
	for (int i = 0; i < linecount; i++)
	{
		for (int j = 0; j < 2; j++)
		{
			vertex_t *vert = LineVertex(lines[i], j);
			fixed_t h = floorplane.ZatPoint(vert);
			if (h > height)
			{
				height = h;
				spot = vert;
			}
		}
	}
	if (v != nullptr) *v = spot;
	return height;
}

fixed_t sector_t::FindLowestCeilingPoint(vertex_t **v) const
{
	if (ceilingplane.a == 0 && ceilingplane.b == 0)
	{
		if (v != nullptr)
		{
			*v = linecount > 0 ? lines[0]->v1 : (numvertexes > 0 ? &vertexes[0] : nullptr);
		}
		return ceilingplane.Zat0();
	}
	// Mirrors FindHighestFloorPoint; here a sloped sector without lines yields FIXED_MAX and a
	// null spot.
	fixed_t height = FIXED_MAX;
	vertex_t *spot = nullptr;
	for (int i = 0; i < linecount; i++)
	{
		for (int j = 0; j < 2; j++)
		{
			vertex_t *vert = LineVertex(lines[i], j);
			fixed_t h = ceilingplane.ZatPoint(vert);
			if (h < height)
			{
				height = h;
				spot = vert;
			}
		}
	}
	if (v != nullptr) *v = spot;
	return height;
}

double ClosestPointOnSegment(double x, double y, const vertex_t *a, const vertex_t *b, double &cx, double &cy)
{
	// Works in doubles, as products of fixed-point coordinates would overflow 32 bits. The result
	// is the squared distance, good for comparing without a square root.
	double ax = a->x, ay = a->y;
	double dx = double(b->x) - ax, dy = double(b->y) - ay;
	double den = dx * dx + dy * dy;
	// t is the place of the perpendicular foot along the segment, 0 at a and 1 at b. For a (0,0),
	// b (10,0) and the point (4,3), t = 40 / 100 = 0.4, the closest point is (4,0) and 9 is
	// returned. A segment of zero length uses a.
	double t = den == 0 ? 0 : ((x - ax) * dx + (y - ay) * dy) / den;
	if (t <= 0)
	{
		cx = ax;
		cy = ay;
	}
	else if (t >= 1)
	{
		cx = b->x;
		cy = b->y;
	}
	else
	{
		cx = ax + t * dx;
		cy = ay + t * dy;
	}
	return (x - cx) * (x - cx) + (y - cy) * (y - cy);
}

void sector_t::ClosestPoint(fixed_t fx, fixed_t fy, fixed_t &ox, fixed_t &oy) const
{
	// The answer lies on the outline even for a point inside the sector. Without lines it is the
	// map origin.
	double bestdist = HUGE_VAL;
	double bestx = 0, besty = 0;

	for (int i = 0; i < linecount; i++)
	{
		double cx, cy;
		double dist = ClosestPointOnSegment(fx, fy, lines[i]->v1, lines[i]->v2, cx, cy);
		if (dist < bestdist)
		{
			bestdist = dist;
			bestx = cx;
			besty = cy;
		}
	}
	ox = fixed_t(bestx);
	oy = fixed_t(besty);
}

//==========================================================================
//
// Sides
//
//==========================================================================

vertex_t *side_t::V1() const
{
	// The back side runs against the line, so V1 to V2 has the side's own sector on the same hand
	// for both sides.
	return this == linedef->sidedef[0] ? linedef->v1 : linedef->v2;
}

vertex_t *side_t::V2() const
{
	return this == linedef->sidedef[0] ? linedef->v2 : linedef->v1;
}

int side_t::GetLightLevel(bool foggy, int baselight, bool noabsolute, int *pfakecontrast) const
{
	if (!noabsolute && (Flags & WALLF_ABSLIGHTING))
	{
		// Absolute light replaces the sector's light but still receives the contrast below.
		// Nothing in this method clamps the result.
		baselight = Light;
	}
	if (pfakecontrast != nullptr)
	{
		*pfakecontrast = 0;
	}

	if ((!foggy || (level.flags3 & LEVEL3_FORCEFAKECONTRAST)) && !(Flags & WALLF_NOFAKECONTRAST) && r_fakecontrast != 0)
	{
		int rel;
		// The smooth form divides by dx, so vertical lines are sent to the other branch, which
		// gives them WallVertLight directly.
		if (((level.flags2 & LEVEL2_SMOOTHLIGHTING) || (Flags & WALLF_SMOOTHLIGHTING) || r_fakecontrast == 2) &&
			linedef->dx != 0)
		{
			// Dividing by about half of pi scales the slope angle to 0..1 between the two level
			// values. With WallHorizLight -8 and WallVertLight 8, a 45 degree wall gets -8 + 0.5 *
			// 16 = 0.
			rel = xs_RoundToInt(level.WallHorizLight +
				fabs(atan(double(linedef->dy) / linedef->dx) / 1.57079) * (level.WallVertLight - level.WallHorizLight));
		}
		else
		{
			rel = linedef->dx == 0 ? level.WallVertLight : linedef->dy == 0 ? level.WallHorizLight : 0;
		}
		// A caller that passes the pointer gets the contrast separately and has to add it itself;
		// it is not in the returned light.
		if (pfakecontrast != nullptr)
		{
			*pfakecontrast = rel;
		}
		else
		{
			baselight += rel;
		}
	}
	// Relative side light is added here, in fog only when the side asks for it. The absolute case
	// was settled at the top and must not be counted twice.
	if (!noabsolute && !(Flags & WALLF_ABSLIGHTING) && (!foggy || (Flags & WALLF_LIGHT_FOG)))
	{
		baselight += Light;
	}
	return baselight;
}

//==========================================================================
//
// Flat alignment
//
//==========================================================================

bool P_AlignFlat(int linenum, int side, int fc)
{
	if (linenum < 0 || linenum >= numlines)
	{
		return false;
	}
	line_t *line = &lines[linenum];
	sector_t *sec = side ? line->backsector : line->frontsector;
	if (sec == nullptr)
	{
		return false;
	}

	fixed_t x = line->v1->x;
	fixed_t y = line->v1->y;
	angle_t angle = R_PointToAngle2(x, y, line->v2->x, line->v2->y);
	// Direction of the line's right-hand normal. angle_t is unsigned, so going below zero wraps
	// around and the shift still leaves an index within the fine tables.
	angle_t norm = (angle - ANGLE_90) >> ANGLETOFINESHIFT;
	// Signed offset of the line from the map origin along that normal. A line from (0,64) to
	// (128,64) has angle 0 and a normal pointing down, which gives a dist of about 64.
	fixed_t dist = -DMulScale16(finecosine[norm], x, finesine[norm], y);

	if (side)
	{
		// Seen from the back, the line runs the other way, so the normal turns round and the
		// offset changes sign with it.
		angle = angle + ANGLE_180;
		dist = -dist;
	}
	// The mask keeps the offset within 0 to just under 256 map units: 300 becomes 44 and -64
	// becomes 192.
	sec->SetBase(fc, dist & ((1 << (FRACBITS + 8)) - 1), 0 - angle);
	return true;
}

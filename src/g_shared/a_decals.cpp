// Wall decals: sticking, spreading over neighbouring walls, the impact-decal limit, the map's decal
// things, the spray command and the decal chains of savegames.
#include "a_decals.h"

#include <math.h>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "d_net.h"
#include "d_player.h"
#include "d_protocol.h"
#include "decallib.h"
#include "farchive.h"
#include "m_clampint.h"
#include "m_fixed.h"
#include "p_3dfloors.h"
#include "p_trace.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"
#include "templates.h"
#include "v_video.h"
#include "colormatcher.h"
#include "errorexits.h"
#include "printing.h"
#include "tarray.h"

// Places pictures on walls and keeps each in a doubly linked chain hanging off its side_t. A decal
// starts with a map height in Z; StickToWall links it, turns Z into an offset and stores its place
// along the wall, and only then may a template be applied and Spread clone it onto neighbouring
// walls. Impact decals go through StaticCreate, which removes an old one when ImpactCount has
// reached cl_maxdecals, while permanent ones from map things skip that limit. Spreading shares
// file-level scratch variables, so one Spread must finish before another begins.
IMPLEMENT_CLASS(DBaseDecal)
IMPLEMENT_CLASS(DImpactDecal)
IMPLEMENT_CLASS(ADecal)

int ImpactCount;

CUSTOM_CVAR(Int, cl_maxdecals, 1024, CVF_ARCHIVE)
{
	// The limit is a copy, so a negative setting has to be corrected both in the variable and in
	// the copy.
	int limit = self;
	if (limit < 0)
	{
		self = 0;
		limit = 0;
	}
	while (ImpactCount > limit)
	{
		DThinker *thinker = DThinker::FirstThinker(STAT_AUTODECAL);
		// An empty list ends the loop even if ImpactCount still says there is more to remove;
		// without this the loop would call through null.
		if (thinker == nullptr)
		{
			break;
		}
		thinker->Destroy();
	}
}
CVAR(Bool, cl_spreaddecals, true, CVF_ARCHIVE);

namespace
{

// The LeftSide or RightSide value of a side with nothing next to it.
const DWORD NoNeighbour = 0xFFFFFFFF;

// The spreading's scratch state, alive during one Spread.
TArray<side_t *> SpreadStack;
const DBaseDecal *SpreadSource;
const FDecalTemplate *SpreadTemplate;
fixed_t SpreadZ;
// Picture measurements in fixed-point map units after scaling. DecalLeft + DecalRight equals
// DecalWidth, with the decal's origin at the point between them.
fixed_t DecalWidth, DecalLeft, DecalRight;

// The integer part of the length of (dx, dy), in double precision. A line longer than 32768
// units has a length past what the fixed-point type holds; it stays at the largest value.
fixed_t Length(fixed_t dx, fixed_t dy)
{
	// The sum of squares would overflow integer fixed point, hence the doubles. An offset of 3 by
	// 4 units gives 5 units, still in fixed point.
	return ClampToInt(sqrt(double(dx) * double(dx) + double(dy) * double(dy)));
}

// The start vertex of a side and its direction along the line.
void SideStart(const side_t *wall, vertex_t *&v, fixed_t &dx, fixed_t &dy)
{
	line_t *line = wall->linedef;
	if (line->sidedef[0] == wall)
	{
		v = line->v1;
		dx = line->dx;
		dy = line->dy;
	}
	else
	{
		// Seen from its back, a line runs from v2 to v1, so the direction is negated. Distances
		// along a side are thus measured from that side's own start, whichever side it is.
		v = line->v2;
		dx = -line->dx;
		dy = -line->dy;
	}
}

// The other side of a side's line, or null for a one-sided line.
side_t *OtherSide(const side_t *wall)
{
	line_t *line = wall->linedef;
	return line->sidedef[0] == wall ? line->sidedef[1] : line->sidedef[0];
}

bool InSpreadStack(const side_t *wall)
{
	// Nothing is popped while a spread runs, so the array holds every side visited in the current
	// direction, recursion included, and not just the current path.
	for (int i = int(SpreadStack.Size()) - 1; i >= 0; --i)
	{
		if (SpreadStack[i] == wall)
		{
			return true;
		}
	}
	return false;
}

// The neighbour side of that index, unless there is none or spreading has been on it already. A
// picture whose overhang is longer than the walls around it all together (an add-on's huge left
// offset or scale) would otherwise go round them again and again, a clone on every pass: without
// end where the walls are short enough.
side_t *NextUnvisited(DWORD index)
{
	// The range test has to come before the address is taken, as the index comes from level data.
	if (index == NoNeighbour || index >= DWORD(numsides) || InSpreadStack(&sides[index]))
	{
		return nullptr;
	}
	return &sides[index];
}

// a / b as 2.30 fixed, saturating where the quotient does not fit.
DWORD DivScale30Guarded(fixed_t a, fixed_t b)
{
	// Halving a tests for a quotient of 2 or more, the end of the 2.30 range: 3 / 1 saturates,
	// while 1 / 2 passes and gives 0x20000000. A zero b also lands here, so the division below
	// never sees it.
	if ((int64_t(a) < 0 ? -int64_t(a) : int64_t(a)) >> 1 >= (int64_t(b) < 0 ? -int64_t(b) : int64_t(b)))
	{
		return (a ^ b) < 0 ? DWORD(0x80000000u) : DWORD(0x7FFFFFFF);
	}
	return DWORD(int32_t((int64_t(a) << 30) / b));
}

}

DBaseDecal::DBaseDecal(int statnum) : DThinker(statnum)
{
	RenderStyle = STYLE_None;
	PicNum.SetInvalid();
}

DBaseDecal::DBaseDecal(int statnum, fixed_t z) : DBaseDecal(statnum)
{
	Z = z;
}

// Copies the looks and the stored position but not the wall links. Two decals sharing the same
// links would corrupt the chain when either was destroyed.
DBaseDecal::DBaseDecal(const DBaseDecal *basis) : DThinker(STAT_DECAL)
{
	LeftDistance = basis->LeftDistance;
	Z = basis->Z;
	ScaleX = basis->ScaleX;
	ScaleY = basis->ScaleY;
	Alpha = basis->Alpha;
	AlphaColor = basis->AlphaColor;
	Translation = basis->Translation;
	PicNum = basis->PicNum;
	RenderFlags = basis->RenderFlags;
	RenderStyle = basis->RenderStyle;
}

void DBaseDecal::Destroy()
{
	// WallPrev points at whichever pointer leads to this decal, the side's AttachedDecals or the
	// previous decal's WallNext, so the head of the chain needs no special case. Removing B from
	// A, B, C makes A's WallNext point to C and C's WallPrev point to A's WallNext.
	if (WallPrev != nullptr)
	{
		*WallPrev = WallNext;
		if (WallNext != nullptr)
		{
			WallNext->WallPrev = WallPrev;
		}
		// Cleared links make a second Destroy skip the unlinking, and SerializeChain takes a null
		// WallPrev to mean "in no chain".
		WallPrev = nullptr;
		WallNext = nullptr;
	}
	Super::Destroy();
}

void DBaseDecal::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// The same expression writes and reads, so the order of these fields is the savegame format.
	// The wall links are left out because SerializeChain rebuilds them.
	arc << LeftDistance << Z << ScaleX << ScaleY << Alpha << AlphaColor << Translation << PicNum << RenderFlags
		<< RenderStyle << Sector;
	if (arc.IsLoading())
	{
		// A damaged savegame may not make a decal the renderer cannot size.
		ScaleX = clamp<fixed_t>(ScaleX, 256, 16777216);
		// The scale range is 1/256 to 256 in 16.16 fixed point.
		ScaleY = clamp<fixed_t>(ScaleY, 256, 16777216);
		Alpha = clamp<fixed_t>(Alpha, 0, 2 * FRACUNIT);
	}
}

// Saves or restores one side's chain, where first is the side's head pointer. Loading keeps the
// saved order, which is also the drawing order.
void DBaseDecal::SerializeChain(FArchive &arc, DBaseDecal **first)
{
	if (arc.IsStoring())
	{
		DWORD numInChain = 0;
		for (DBaseDecal *fresh = *first; fresh != nullptr; fresh = fresh->WallNext)
		{
			numInChain++;
		}
		arc.WriteCount(numInChain);
		for (DBaseDecal *fresh = *first; fresh != nullptr; fresh = fresh->WallNext)
		{
			arc << fresh;
		}
	}
	else
	{
		DWORD numInChain = arc.ReadCount();
		// Each entry takes at least one byte; a count past what any level holds is damage.
		if (numInChain > 0x100000)
		{
			I_Error("A wall in the savegame claims %u decals\n", unsigned(numInChain));
		}
		// firstptr is the slot the next accepted decal goes into: the head at first, then the
		// WallNext of the last one linked. Skipped entries leave it where it is, so they make no
		// gap.
		DBaseDecal **firstptr = first;
		*first = nullptr;
		while (numInChain-- > 0)
		{
			DBaseDecal *fresh = nullptr;
			arc << fresh;
			if (fresh == nullptr || fresh->WallPrev != nullptr)
			{
				// A null entry or a decal already in a chain would tie the chains together.
				continue;
			}
			*firstptr = fresh;
			fresh->WallPrev = firstptr;
			// Ending the chain at every step keeps it complete even if a later entry is skipped or
			// the read stops with an error.
			fresh->WallNext = nullptr;
			firstptr = &fresh->WallNext;
		}
	}
}

// Reverses the division in StickToWall: LeftDistance is a signed 2.30 fraction of the side's
// length from its start. With 0x20000000, a half, a side running 128 units along x gives a point
// 64 units from its start.
void DBaseDecal::GetXY(side_t *side, fixed_t &ox, fixed_t &oy) const
{
	const line_t *line = side->linedef;
	const vertex_t *v1, *v2;
	if (line->sidedef[0] == side)
	{
		v1 = line->v1;
		v2 = line->v2;
	}
	else
	{
		v1 = line->v2;
		v2 = line->v1;
	}
	// The fraction may be negative or above 1, since a spread decal's origin can lie beyond the
	// ends of the wall it is on; the cast to int32_t keeps the sign.
	ox = v1->x + fixed_t((int64_t(v2->x - v1->x) * int32_t(LeftDistance)) >> 30);
	oy = v1->y + fixed_t((int64_t(v2->y - v1->y) * int32_t(LeftDistance)) >> 30);
}

void DBaseDecal::SetShade(DWORD rgb)
{
	PalEntry entry(rgb);
	// The top byte holds the index of the nearest palette colour and the lower three the exact
	// RGB, so either can be used without another lookup.
	AlphaColor = (rgb & 0xFFFFFF) | (DWORD(ColorMatcher.Pick(entry.GetRed(), entry.GetGreen(), entry.GetBlue())) << 24);
}

void DBaseDecal::SetShade(int r, int g, int b)
{
	AlphaColor = (DWORD(ColorMatcher.Pick(r, g, b)) << 24) | (DWORD(r & 0xFF) << 16) | (DWORD(g & 0xFF) << 8)
		| DWORD(b & 0xFF);
}

// Links the decal into the wall's chain before anything can fail. An invalid result therefore
// comes from a decal that is already linked, and a caller that gives up on it must Destroy it. Z
// must be a map height on entry and is an offset afterwards, so a decal is stuck only once.
FTextureID DBaseDecal::StickToWall(side_t *wall, fixed_t x, fixed_t y, F3DFloor *ffloor)
{
	// Append at the end of the chain: the oldest decal is drawn first.
	DBaseDecal *next, **prev = &wall->AttachedDecals;
	while ((next = *prev) != nullptr)
	{
		prev = &next->WallNext;
	}
	*prev = this;
	WallNext = nullptr;
	WallPrev = prev;

	line_t *line = wall->linedef;
	sector_t *front, *back;
	if (line->sidedef[0] == wall)
	{
		// Front and back are meant as seen from this side, so they swap for the line's second
		// side.
		front = line->frontsector;
		back = line->backsector;
	}
	else
	{
		front = line->backsector;
		back = line->frontsector;
	}
	if (back == nullptr || line->sidedef[1] == nullptr)
	{
		back = nullptr;
	}

	FTextureID tex;
	if (back == nullptr)
	{
		RenderFlags |= RF_RELMID;
		// The offset is taken from the plane the texture is pegged to: a hit at 40 on a
		// bottom-pegged wall with its floor texture height at 8 stores 32.
		Z -= (line->flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(sector_t::floor)
			: front->GetPlaneTexZ(sector_t::ceiling);
		tex = wall->GetTexture(side_t::mid);
	}
	else
	{
		fixed_t fz = back->floorplane.ZatPoint(x, y);
		fixed_t cz = back->ceilingplane.ZatPoint(x, y);
		// With the back floor at 24 and its ceiling at 96, a hit at 24 or below is on the lower
		// texture and one at 96 or above on the upper. Anything between is open space unless a 3D
		// floor was hit. The floor is tested first, so a closed back sector counts as lower where
		// the two meet.
		if (Z <= fz)
		{
			RenderFlags |= RF_RELLOWER | RF_CLIPLOWER;
			Z -= (line->flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(sector_t::ceiling)
				: back->GetPlaneTexZ(sector_t::floor);
			tex = wall->GetTexture(side_t::bottom);
		}
		else if (Z >= cz)
		{
			RenderFlags |= RF_RELUPPER | RF_CLIPUPPER;
			Z -= (line->flags & ML_DONTPEGTOP) ? front->GetPlaneTexZ(sector_t::ceiling)
				: back->GetPlaneTexZ(sector_t::ceiling);
			tex = wall->GetTexture(side_t::top);
		}
		else if (ffloor != nullptr)
		{
			// The heights of a 3D floor come from its model sector, so that sector is remembered
			// and its planes are used for the offset.
			Sector = ffloor->model;
			RenderFlags |= RF_RELMID | RF_CLIPMID;
			Z -= (line->flags & ML_DONTPEGBOTTOM) ? Sector->GetPlaneTexZ(sector_t::floor)
				: Sector->GetPlaneTexZ(sector_t::ceiling);
			if (ffloor->flags & F3D_UpperTexture) tex = wall->GetTexture(side_t::top);
			else if (ffloor->flags & F3D_LowerTexture) tex = wall->GetTexture(side_t::bottom);
			else tex = ffloor->master->sidedef[0]->GetTexture(side_t::mid);
		}
		else
		{
			return FNullTextureID();
		}
	}

	vertex_t *v;
	fixed_t dx, dy;
	SideStart(wall, v, dx, dy);
	// Dividing by the longer component keeps the most precision and avoids a zero divisor on walls
	// along an axis.
	if (abs(dx) > abs(dy))
	{
		LeftDistance = DivScale30Guarded(x - v->x, dx);
	}
	else if (dy != 0)
	{
		LeftDistance = DivScale30Guarded(y - v->y, dy);
	}
	else
	{
		LeftDistance = 0;
	}

	FTexture *texture = tex.isValid() ? TexMan[tex] : nullptr;
	if (texture != nullptr && !texture->NoDecals)
	{
		return tex;
	}
	return FNullTextureID();
}

// r is the picture's left edge measured from the start of feelwall, so a negative value is the
// overhang still to be placed. v1 is that start vertex, the corner shared with the left neighbour.
void DBaseDecal::SpreadLeft(fixed_t r, vertex_t *v1, side_t *feelwall, F3DFloor *ffloor)
{
	SpreadStack.Push(feelwall);
	side_t *next;
	while (r < 0 && (next = NextUnvisited(feelwall->LeftSide)) != nullptr)
	{
		fixed_t startr = r;
		fixed_t x = v1->x, y = v1->y;
		feelwall = next;
		fixed_t ldx, ldy;
		SideStart(feelwall, v1, ldx, ldy);
		fixed_t wallsize = Length(ldx, ldy);
		// Adding DecalLeft turns the edge into the origin, which lies past the neighbour's far
		// end. A hit 10 units along a wall with DecalLeft 32 has r = -22; the clone's origin goes
		// 10 units beyond the corner, and a neighbour 16 long leaves r = -6 for the next wall.
		r += DecalLeft;
		x += Scale(r, ldx, wallsize);
		y += Scale(r, ldy, wallsize);
		r = wallsize + startr;
		SpreadSource->CloneSelf(SpreadTemplate, x, y, SpreadZ, feelwall, ffloor);
		SpreadStack.Push(feelwall);

		// The neighbour's other side starts at the corner just crossed, so its left neighbour is a
		// further wall meeting there. The overhang startr is measured from that same corner and
		// can be passed on unchanged.
		side_t *otherside = OtherSide(feelwall);
		if (otherside != nullptr && otherside->LeftSide != NoNeighbour && !InSpreadStack(otherside))
		{
			vertex_t *v2;
			fixed_t odx, ody;
			SideStart(otherside, v2, odx, ody);
			SpreadLeft(startr, v2, otherside, ffloor);
		}
	}
}

// r is the picture's right edge measured from the start of the current wall, and what exceeds
// wallsize is the overhang.
void DBaseDecal::SpreadRight(fixed_t r, side_t *feelwall, fixed_t wallsize, F3DFloor *ffloor)
{
	SpreadStack.Push(feelwall);
	side_t *next;
	while (r > wallsize && (next = NextUnvisited(feelwall->RightSide)) != nullptr)
	{
		feelwall = next;
		side_t *otherside = OtherSide(feelwall);
		if (otherside != nullptr && otherside->LeftSide != NoNeighbour && !InSpreadStack(otherside))
		{
			// This must run before r and wallsize are rewritten for the new wall, as their
			// difference is the overhang at the shared corner.
			SpreadRight(r, otherside, wallsize, ffloor);
		}
		// Gives the distance from the origin to the corner. With wallsize 64, r 80, DecalWidth 64
		// and DecalLeft 32 it is 64 - 80 + 64 - 32 = 16, so the clone's origin lies 16 units
		// before the new wall's start; below, r becomes 32 - 16 = 16, the right edge on that wall.
		r = DecalWidth - r + wallsize - DecalLeft;
		vertex_t *v1;
		fixed_t ldx, ldy;
		SideStart(feelwall, v1, ldx, ldy);
		fixed_t x = v1->x, y = v1->y;
		wallsize = Length(ldx, ldy);
		x -= Scale(r, ldx, wallsize);
		y -= Scale(r, ldy, wallsize);
		r = DecalRight - r;
		SpreadSource->CloneSelf(SpreadTemplate, x, y, SpreadZ, feelwall, ffloor);
		SpreadStack.Push(feelwall);
	}
}

// Needs the picture and scale already set on this decal. x, y and z are the original hit point.
void DBaseDecal::Spread(const FDecalTemplate *tpl, side_t *wall, fixed_t x, fixed_t y, fixed_t z, F3DFloor *ffloor)
{
	FTexture *tex = PicNum.isValid() ? TexMan[PicNum] : nullptr;
	if (tex == nullptr)
	{
		return;
	}
	vertex_t *v1;
	fixed_t ldx, ldy;
	SideStart(wall, v1, ldx, ldy);
	int dwidth = tex->GetWidth();
	DecalWidth = dwidth * ScaleX;
	DecalLeft = tex->LeftOffset * ScaleX;
	DecalRight = DecalWidth - DecalLeft;
	SpreadSource = this;
	SpreadTemplate = tpl;
	// The map height has to be handed over separately, because StickToWall has already made this
	// decal's own Z relative and each clone needs to start from the real height.
	SpreadZ = z;

	fixed_t r0 = Length(x - v1->x, y - v1->y);
	SpreadLeft(r0 - DecalLeft, v1, wall, ffloor);
	// Cleared between the passes so that the right pass may use sides the left pass visited; in a
	// small closed room both can reach the same wall.
	SpreadStack.Clear();
	SpreadRight(r0 + DecalRight, wall, Length(wall->linedef->dx, wall->linedef->dy), ffloor);
	SpreadStack.Clear();
}

DBaseDecal *DBaseDecal::CloneSelf(const FDecalTemplate *tpl, fixed_t ix, fixed_t iy, fixed_t iz, side_t *wall,
	F3DFloor *ffloor) const
{
	DBaseDecal *decal = new DBaseDecal(STAT_DECAL, iz);
	if (!decal->StickToWall(wall, ix, iy, ffloor).isValid())
	{
		decal->Destroy();
		return nullptr;
	}
	tpl->ApplyToDecal(decal, wall);
	decal->AlphaColor = AlphaColor;
	// The clone keeps the anchoring and clipping bits its own wall gave it and takes the other
	// flags from the source, so the pieces match whatever the template application set.
	decal->RenderFlags = (decal->RenderFlags & (RF_RELMASK | RF_CLIPMASK)) | (RenderFlags & ~(RF_RELMASK | RF_CLIPMASK));
	return decal;
}

//==========================================================================
// Impact decals

DImpactDecal::DImpactDecal() : DBaseDecal(STAT_AUTODECAL)
{
	ImpactCount++;
}

DImpactDecal::DImpactDecal(fixed_t z) : DBaseDecal(STAT_AUTODECAL, z)
{
	ImpactCount++;
}

void DImpactDecal::SerializeTime(FArchive &arc)
{
	// Nothing is stored. The constructors do the counting, so the old level's total must be gone
	// before loaded decals add themselves.
	if (arc.IsLoading())
	{
		ImpactCount = 0;
	}
}

// Call this before making a decal: with 1024 decals at a limit of 1024, one goes and the new one
// brings the count back to 1024.
void DImpactDecal::CheckMax()
{
	if (ImpactCount >= cl_maxdecals)
	{
		DThinker *thinker = DThinker::FirstThinker(STAT_AUTODECAL);
		if (thinker != nullptr)
		{
			thinker->Destroy();
		}
	}
}

DImpactDecal *DImpactDecal::StaticCreate(const char *name, fixed_t x, fixed_t y, fixed_t z, side_t *wall,
	F3DFloor *ffloor, PalEntry color)
{
	if (cl_maxdecals > 0)
	{
		const FDecalBase *base = DecalLibrary.GetDecalByName(name);
		if (base != nullptr && (base = base->GetDecal()) != nullptr)
		{
			return StaticCreate(static_cast<const FDecalTemplate *>(base), x, y, z, wall, ffloor, color);
		}
	}
	return nullptr;
}

DImpactDecal *DImpactDecal::StaticCreate(const FDecalBase *generator, fixed_t x, fixed_t y, fixed_t z,
	side_t *wall, F3DFloor *ffloor, PalEntry color)
{
	const FDecalTemplate *tpl = generator != nullptr ? generator->GetDecal() : nullptr;
	return tpl != nullptr ? StaticCreate(tpl, x, y, z, wall, ffloor, color) : nullptr;
}

namespace
{

// One impact decal of the template, over the limit's oldest; null when it cannot stick there.
DImpactDecal *CreateImpact(const FDecalTemplate *tpl, fixed_t x, fixed_t y, fixed_t z, side_t *wall,
	F3DFloor *ffloor, PalEntry color)
{
	DImpactDecal::CheckMax();
	DImpactDecal *decal = new DImpactDecal(z);
	if (!decal->StickToWall(wall, x, y, ffloor).isValid())
	{
		decal->Destroy();
		return nullptr;
	}
	tpl->ApplyToDecal(decal, wall);
	// A zero colour means no override, so the template's own shade stays.
	if (color != 0)
	{
		decal->SetShade(color.GetRed(), color.GetGreen(), color.GetBlue());
	}
	if (cl_spreaddecals && decal->PicNum.isValid())
	{
		// Spreading comes last because the clones copy the final shade and flags.
		decal->Spread(tpl, wall, x, y, z, ffloor);
	}
	return decal;
}

}

DImpactDecal *DImpactDecal::StaticCreate(const FDecalTemplate *tpl, fixed_t x, fixed_t y, fixed_t z, side_t *wall,
	F3DFloor *ffloor, PalEntry color)
{
	if (tpl == nullptr || cl_maxdecals <= 0 || wall == nullptr || (wall->Flags & WALLF_NOAUTODECALS))
	{
		return nullptr;
	}
	// The lower decals go underneath, the lowest first. Each takes the colour of the one above it
	// when their shades agree. An add-on may chain them as long as it likes, so the chain is
	// walked here rather than by recursion, which could run out of stack.
	TArray<const FDecalTemplate *> lowers;
	TArray<PalEntry> colors;
	PalEntry above = color;
	for (const FDecalTemplate *t = tpl; t->LowerDecal != nullptr;)
	{
		const FDecalTemplate *lower = t->LowerDecal->GetDecal();
		if (lower == nullptr)
		{
			break;
		}
		// If the decal below shares the top one's shade it inherits the colour, but a differing
		// one gets 0. That 0 is then what any further decals of the same shade inherit, so the
		// override does not come back below a change.
		above = lower->ShadeColor == t->ShadeColor ? above : PalEntry(0);
		lowers.Push(lower);
		colors.Push(above);
		t = lower;
	}
	// The array runs from top to bottom, so walking it backwards creates the lowest first.
	// StickToWall appends and the chain is drawn in order, which leaves the top decal over the
	// rest.
	for (unsigned i = lowers.Size(); i-- > 0;)
	{
		CreateImpact(lowers[i], x, y, z, wall, ffloor, colors[i]);
	}
	return CreateImpact(tpl, x, y, z, wall, ffloor, color);
}

DBaseDecal *DImpactDecal::CloneSelf(const FDecalTemplate *tpl, fixed_t ix, fixed_t iy, fixed_t iz, side_t *wall,
	F3DFloor *ffloor) const
{
	// Each wall reached by spreading is checked for itself, as StaticCreate tested only the wall
	// that was hit.
	if (wall->Flags & WALLF_NOAUTODECALS)
	{
		return nullptr;
	}
	CheckMax();
	DImpactDecal *decal = new DImpactDecal(iz);
	if (!decal->StickToWall(wall, ix, iy, ffloor).isValid())
	{
		decal->Destroy();
		return nullptr;
	}
	tpl->ApplyToDecal(decal, wall);
	decal->AlphaColor = AlphaColor;
	decal->RenderFlags = (decal->RenderFlags & (RF_RELMASK | RF_CLIPMASK)) | (RenderFlags & ~(RF_RELMASK | RF_CLIPMASK));
	return decal;
}

void DImpactDecal::Destroy()
{
	// The count drops only on the first Destroy; an object already marked as destroyed has been
	// subtracted.
	if (!(ObjectFlags & OF_EuthanizeMe))
	{
		ImpactCount--;
	}
	Super::Destroy();
}

//==========================================================================
// Console commands

CCMD(countdecals)
{
	Printf("%d impact decals\n", ImpactCount);
}

CCMD(countdecalsreal)
{
	// Walks the thinker list instead of trusting ImpactCount, so comparing the two commands shows
	// whether the counter has drifted.
	TThinkerIterator<DImpactDecal> iterator(STAT_AUTODECAL);
	int count = 0;
	while (iterator.Next() != nullptr)
	{
		count++;
	}
	Printf("Counted %d impact decals\n", count);
}

CCMD(spray)
{
	if (who == nullptr || argv.argc() < 2)
	{
		Printf("Usage: spray <decal>\n");
		return;
	}
	// The spray is sent as a network command rather than made here, since every machine in the
	// game has to create the same decal.
	Net_WriteByte(DEM_DECALSPRAY);
	Net_WriteString(argv[1]);
}

void SprayDecal(AActor *shooter, const char *name)
{
	if (shooter == nullptr || name == nullptr || shooter->player == nullptr)
	{
		return;
	}
	FTraceResults trace;
	angle_t ang = shooter->angle >> ANGLETOFINESHIFT;
	angle_t pitch = angle_t(shooter->pitch) >> ANGLETOFINESHIFT;
	fixed_t vx = FixedMul(finecosine[pitch], finecosine[ang]);
	fixed_t vy = FixedMul(finecosine[pitch], finesine[ang]);
	// Positive pitch looks down, hence the minus sign.
	fixed_t vz = -finesine[pitch];
	// From the body, not the bobbing view: a quarter of the body's height below its top.
	if (Trace(shooter->X(), shooter->Y(), shooter->Top() - shooter->height / 4, shooter->Sector, vx, vy, vz, 172 * FRACUNIT,
		0, ML_BLOCKEVERYTHING, shooter, trace, TRACEF_IGNORESKY) && trace.HitKind == TRACEHIT_WALL)
	{
		DImpactDecal::StaticCreate(name, trace.X, trace.Y, trace.Z, trace.Line->sidedef[trace.Side], nullptr);
	}
}

//==========================================================================
// Decals by trace and by map thing

DBaseDecal *ShootDecal(const FDecalBase *tpl, AActor *basisactor, sector_t *sec, fixed_t x, fixed_t y, fixed_t z,
	angle_t angle, fixed_t tracedist, bool permanent)
{
	// A generator may stand for several decals; GetDecal settles on one template, or null.
	if (tpl == nullptr || (tpl = tpl->GetDecal()) == nullptr)
	{
		return nullptr;
	}
	const FDecalTemplate *decal = static_cast<const FDecalTemplate *>(tpl);
	FTraceResults trace;
	angle >>= ANGLETOFINESHIFT;
	if (Trace(x, y, z, sec, finecosine[angle], finesine[angle], 0, tracedist, 0, 0, nullptr, trace,
		TRACEF_IGNORESKY) && trace.HitKind == TRACEHIT_WALL)
	{
		side_t *wall = trace.Line->sidedef[trace.Side];
		if (wall == nullptr)
		{
			return nullptr;
		}
		if (permanent)
		{
			// Permanent decals live in STAT_DECAL, so they neither count towards cl_maxdecals nor
			// get removed by it, and WALLF_NOAUTODECALS is not consulted for them.
			DBaseDecal *made = new DBaseDecal(STAT_DECAL, trace.Z);
			made->StickToWall(wall, trace.X, trace.Y, trace.Hit3DFloor);
			decal->ApplyToDecal(made, wall);
			if (cl_spreaddecals)
			{
				made->Spread(decal, wall, trace.X, trace.Y, trace.Z, trace.Hit3DFloor);
			}
			return made;
		}
		return DImpactDecal::StaticCreate(decal, trace.X, trace.Y, trace.Z, wall, nullptr);
	}
	return nullptr;
}

void ADecal::BeginPlay()
{
	Super::BeginPlay();

	// The decal number is split over two arguments, low byte first: 44 and 1 give 44 + 256 = 300.
	// Zero stands for no decal.
	WORD num = WORD(args[0] + (args[1] << 8));
	const FDecalTemplate *tpl = num != 0 ? DecalLibrary.GetDecalByNum(num) : nullptr;
	if (tpl == nullptr)
	{
		DPrintf("Decal actor at (%d,%d) does not have a good template\n", X() >> FRACBITS, Y() >> FRACBITS);
	}
	else if (!tpl->PicNum.Exists())
	{
		DPrintf("Decal actor at (%d,%d) does not have a valid texture\n", X() >> FRACBITS, Y() >> FRACBITS);
	}
	else if (ShootDecal(tpl, this, Sector, X(), Y(), Z(), angle + ANGLE_180, 64 * FRACUNIT, true) == nullptr)
	{
		DPrintf("Could not find a wall to stick decal to at (%d,%d)\n", X() >> FRACBITS, Y() >> FRACBITS);
	}
	// The actor is only a marker. It goes away whether or not a decal was made, and the trace
	// above runs opposite to the way it faces, up to 64 units.
	Destroy();
}

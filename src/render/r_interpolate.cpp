// Movement interpolation (see r_interpolate.h).

#include "r_interpolate.h"
#include "po_man.h"
#include "p_3dfloors.h"
#include "p_3dmidtex.h"
#include "p_linkedsectors.h"
#include "farchive.h"
#include "m_fixed.h"
#include "stats.h"
#include "errorexits.h"
#include "qstring.h"

// Keeps interpolation objects in a doubly linked list rooted in this global, and blends plane
// heights, scroll offsets and polyobject vertices for drawing. Constructors and archive loading
// put an object on the list. UpdateInterpolations fills the prev fields, DoInterpolations copies
// the true values into the saved fields and writes blends into the map, and RestoreInterpolations
// copies the saved values back. The steps depend on that order, since each uses what the one
// before left in these fields and in the interpolating flag. Sectors, sides and polyobjects point
// back at their interpolation, and the derived Destroy methods clear that pointer before the base
// unlinks the object.
FInterpolator interpolator;

// Declaring the links lets the collector walk from the head through the whole list. The attached
// array of DSectorPlaneInterpolation is not declared this way, so that class marks and substitutes
// its entries by hand.
IMPLEMENT_POINTY_CLASS(DInterpolation)
	DECLARE_POINTER(nextInterpolation)
	DECLARE_POINTER(prevInterpolation)
END_POINTERS
IMPLEMENT_CLASS(DSectorPlaneInterpolation)
IMPLEMENT_CLASS(DSectorScrollInterpolation)
IMPLEMENT_CLASS(DWallScrollInterpolation)
IMPLEMENT_CLASS(DPolyobjInterpolation)

static void MarkInterpolator()
{
	GC::Mark(interpolator.head);
}

// The constructor of this static object registers the root marker during program start, so listed
// interpolations stay reachable without any owner marking them.
static struct FInterpolatorRoot
{
	FInterpolatorRoot() { GC::AddRootMarker(GC::ROOT_Interpolator, MarkInterpolator); }
} InterpolatorRoot;

// Linear blend with a 16.16 fraction: 0 gives from and 65536 gives to. From 1000 to 1400 at 16384
// (a quarter) adds 400 * 16384 >> 16 = 100, giving 1100.
static inline fixed_t Lerp(fixed_t from, fixed_t to, int frac)
{
	return from + MulScale16(to - from, frac);
}

//==========================================================================
//
// The list
//
//==========================================================================

void FInterpolator::UpdateInterpolations()
{
	for (DInterpolation *probe = head; probe != nullptr; probe = probe->nextInterpolation)
	{
		probe->UpdateInterpolation();
	}
}

// Pushes at the head, so a walk already under way does not meet the new entry. The object must not
// be on the list yet, as its old links are overwritten.
void FInterpolator::AddInterpolation(DInterpolation *interp)
{
	interp->nextInterpolation = head;
	if (head != nullptr) head->prevInterpolation = interp;
	interp->prevInterpolation = nullptr;
	head = interp;
	// The head is a collector root that may have been marked already in this cycle, so the
	// collector has to be told about the new reference.
	GC::WriteBarrier(interp);
	interpolationCount++;
}

void FInterpolator::RemoveInterpolation(DInterpolation *interp)
{
	if (head == interp)
	{
		head = interp->nextInterpolation;
		if (head != nullptr) head->prevInterpolation = nullptr;
	}
	else
	{
		// Not the head: each neighbour that exists is joined to the other one. At the tail there
		// is no next, and the previous entry simply gets a null link.
		if (interp->prevInterpolation != nullptr)
		{
			interp->prevInterpolation->nextInterpolation = interp->nextInterpolation;
			GC::WriteBarrier(interp->prevInterpolation, interp->nextInterpolation);
		}
		if (interp->nextInterpolation != nullptr)
		{
			interp->nextInterpolation->prevInterpolation = interp->prevInterpolation;
			GC::WriteBarrier(interp->nextInterpolation, interp->prevInterpolation);
		}
	}
	// Destroy tests these links to see whether the object is still listed; clearing them keeps it
	// from being removed, and counted down, twice.
	interp->nextInterpolation = nullptr;
	interp->prevInterpolation = nullptr;
	interpolationCount--;
}

void FInterpolator::DoInterpolations(fixed_t smoothratio)
{
	// A frame exactly on a tic shows the true values, so nothing is saved or changed. The cleared
	// flag makes the later RestoreInterpolations do nothing; otherwise it would write back saved
	// values from an earlier frame.
	if (smoothratio == FRACUNIT)
	{
		interpolating = false;
		return;
	}
	interpolating = true;
	for (DInterpolation *probe = head; probe != nullptr;)
	{
		// Interpolate may destroy the interpolation.
		DInterpolation *next = probe->nextInterpolation;
		// The stored next stays valid even if this entry destroys itself, because a plane releases
		// its attached interpolations through DelRef without the destroy flag and so unlinks no
		// other entry.
		probe->Interpolate(smoothratio);
		probe = next;
	}
}

void FInterpolator::RestoreInterpolations()
{
	// The flag allows one restore for each interpolated pass. A second call would overwrite the
	// map with old saved values if the game had moved something in between.
	if (interpolating)
	{
		interpolating = false;
		for (DInterpolation *probe = head; probe != nullptr; probe = probe->nextInterpolation)
		{
			probe->Restore();
		}
	}
}

void FInterpolator::ClearInterpolations()
{
	DInterpolation *probe = head;
	// The head is dropped and both links are cleared before Destroy, so the base Destroy finds the
	// object unlisted and skips RemoveInterpolation. The count is therefore reset once after the
	// loop.
	head = nullptr;
	while (probe != nullptr)
	{
		DInterpolation *next = probe->nextInterpolation;
		probe->nextInterpolation = nullptr;
		probe->prevInterpolation = nullptr;
		probe->Destroy();
		probe = next;
	}
	interpolationCount = 0;
}

//==========================================================================
//
// The base
//
//==========================================================================

int DInterpolation::AddRef()
{
	return ++refCount;
}

// Drops one hold, never below zero. Without the destroy flag an object with no holds stays listed,
// so the last movement is still drawn smoothly until Interpolate finds the value at rest.
int DInterpolation::DelRef(bool destroy)
{
	if (refCount > 0) --refCount;
	// OF_EuthanizeMe marks an object already destroyed, which must not go through Destroy again.
	if (destroy && refCount == 0 && !(ObjectFlags & OF_EuthanizeMe))
	{
		Destroy();
	}
	return refCount;
}

void DInterpolation::Destroy()
{
	// A cleared list has let go of this one already.
	if (interpolator.head == this || prevInterpolation != nullptr || nextInterpolation != nullptr)
	{
		interpolator.RemoveInterpolation(this);
	}
	// Holders may still call DelRef after this; with the count at zero such calls change nothing.
	refCount = 0;
	Super::Destroy();
}

void DInterpolation::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << refCount;
	if (arc.IsLoading())
	{
		// The links are not archived, so loading rebuilds the list here. The derived classes read
		// their own fields after this returns, so the list must not be walked before the load is
		// complete.
		interpolator.AddInterpolation(this);
	}
}

//==========================================================================
//
// Sector planes
//
//==========================================================================

DSectorPlaneInterpolation::DSectorPlaneInterpolation(sector_t *_sector, bool _plane, bool attach)
{
	sector = _sector;
	isCeiling = _plane;
	// Starting with prev equal to the current value keeps the first frame from blending up from
	// the zero defaults. This has to happen before the mover changes the plane.
	UpdateInterpolation();
	interpolator.AddInterpolation(this);
	if (attach)
	{
		// The middle textures and the linked sectors carried by this plane are drawn where the
		// plane is drawn.
		P_Start3dMidtexInterpolations(attached, sector, isCeiling);
		P_StartLinkedSectorInterpolations(attached, sector, isCeiling);
	}
}

void DSectorPlaneInterpolation::Destroy()
{
	if (sector != nullptr)
	{
		TObjPtr<DInterpolation> &slot = sector->interpolations[isCeiling ? sector_t::CeilingMove : sector_t::FloorMove];
		// The slot is cleared only if it still refers to this object, so an interpolation that has
		// taken its place is kept.
		if (slot == this) slot = nullptr;
	}
	for (unsigned i = 0; i < attached.Size(); ++i)
	{
		// Gives back the holds on the attached interpolations. They remain listed and go by
		// themselves once they are at rest and nobody else holds them.
		attached[i]->DelRef();
	}
	attached.Clear();
	Super::Destroy();
}

void DSectorPlaneInterpolation::UpdateInterpolation()
{
	int pos = isCeiling ? sector_t::ceiling : sector_t::floor;
	prevHeight = isCeiling ? sector->ceilingplane.d : sector->floorplane.d;
	prevTexZ = sector->GetPlaneTexZ(pos);
}

void DSectorPlaneInterpolation::Restore()
{
	int pos = isCeiling ? sector_t::ceiling : sector_t::floor;
	(isCeiling ? sector->ceilingplane : sector->floorplane).d = savedHeight;
	sector->SetPlaneTexZ(pos, savedTexZ);
	// Interpolate ran this with the blended height, so it has to run again after the true height
	// is back.
	P_RecalculateAttached3DFloors(sector);
}

void DSectorPlaneInterpolation::Interpolate(int smoothratio)
{
	int pos = isCeiling ? sector_t::ceiling : sector_t::floor;
	secplane_t &plane = isCeiling ? sector->ceilingplane : sector->floorplane;
	savedHeight = plane.d;
	savedTexZ = sector->GetPlaneTexZ(pos);
	// Tested before anything is written, so the plane is left at its true height. Suppose a
	// released plane moved from 0 to 65536 in its last tic: frames of that tic still blend, the
	// next UpdateInterpolation sets prevHeight to 65536, and the next blended frame destroys the
	// object.
	if (refCount == 0 && savedHeight == prevHeight)
	{
		Destroy();
		return;
	}
	plane.d = Lerp(prevHeight, savedHeight, smoothratio);
	sector->SetPlaneTexZ(pos, Lerp(prevTexZ, savedTexZ, smoothratio));
	P_RecalculateAttached3DFloors(sector);
}

void DSectorPlaneInterpolation::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// The saved fields are left out because Interpolate refills them before Restore reads them.
	arc << sector << isCeiling << prevHeight << prevTexZ;
	if (arc.IsLoading())
	{
		DWORD count = arc.ReadCount();
		attached.Clear();
		for (DWORD i = 0; i < count; ++i)
		{
			DInterpolation *interp = nullptr;
			arc << interp;
			// No AddRef here: the hold is already part of the refCount that the attached object
			// archives for itself. Null entries are dropped, so the loops over attached can call
			// through every pointer.
			if (interp != nullptr) attached.Push(interp);
		}
	}
	else
	{
		arc.WriteCount(attached.Size());
		for (unsigned i = 0; i < attached.Size(); ++i) arc << attached[i];
	}
}

// Replaces references to old in the attached array and adds their number to the count from the
// base class.
size_t DSectorPlaneInterpolation::PointerSubstitution(DObject *old, DObject *notOld)
{
	size_t changed = Super::PointerSubstitution(old, notOld);
	for (unsigned i = 0; i < attached.Size(); ++i)
	{
		if (attached[i] == old)
		{
			attached[i] = static_cast<DInterpolation *>(notOld);
			changed++;
		}
	}
	return changed;
}

size_t DSectorPlaneInterpolation::PropagateMark()
{
	for (unsigned i = 0; i < attached.Size(); ++i)
	{
		// The array holds plain pointers, so without this the collector would not learn that the
		// plane uses these objects.
		GC::Mark(attached[i]);
	}
	return Super::PropagateMark();
}

//==========================================================================
//
// Sector scrolls
//
//==========================================================================

DSectorScrollInterpolation::DSectorScrollInterpolation(sector_t *_sector, bool _plane)
{
	sector = _sector;
	isCeiling = _plane;
	UpdateInterpolation();
	interpolator.AddInterpolation(this);
}

void DSectorScrollInterpolation::Destroy()
{
	if (sector != nullptr)
	{
		TObjPtr<DInterpolation> &slot = sector->interpolations[isCeiling ? sector_t::CeilingScroll : sector_t::FloorScroll];
		if (slot == this) slot = nullptr;
	}
	Super::Destroy();
}

void DSectorScrollInterpolation::UpdateInterpolation()
{
	int pos = isCeiling ? sector_t::ceiling : sector_t::floor;
	prevX = sector->GetXOffset(pos);
	prevY = sector->GetYOffset(pos, false);
}

void DSectorScrollInterpolation::Restore()
{
	int pos = isCeiling ? sector_t::ceiling : sector_t::floor;
	sector->planes[pos].xoffs = savedX;
	sector->planes[pos].yoffs = savedY;
}

void DSectorScrollInterpolation::Interpolate(int smoothratio)
{
	int pos = isCeiling ? sector_t::ceiling : sector_t::floor;
	savedX = sector->GetXOffset(pos);
	savedY = sector->GetYOffset(pos, false);
	// Both axes must be at rest; a texture scrolling along one axis alone keeps its interpolation.
	if (refCount == 0 && savedX == prevX && savedY == prevY)
	{
		Destroy();
		return;
	}
	sector->planes[pos].xoffs = Lerp(prevX, savedX, smoothratio);
	// Lerp works on the saved offsets, not on the fields just written, so the two axes are
	// independent and Restore can put back exact values.
	sector->planes[pos].yoffs = Lerp(prevY, savedY, smoothratio);
}

void DSectorScrollInterpolation::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << sector << isCeiling << prevX << prevY;
}

//==========================================================================
//
// Wall scrolls
//
//==========================================================================

DWallScrollInterpolation::DWallScrollInterpolation(side_t *_side, int part)
{
	side = _side;
	texturePart = part;
	UpdateInterpolation();
	interpolator.AddInterpolation(this);
}

void DWallScrollInterpolation::Destroy()
{
	// The side may already refer to another interpolation for this part, and that one must stay.
	if (side != nullptr && side->textures[texturePart].interpolation == this)
	{
		side->textures[texturePart].interpolation = nullptr;
	}
	Super::Destroy();
}

void DWallScrollInterpolation::UpdateInterpolation()
{
	prevX = side->GetTextureXOffset(texturePart);
	prevY = side->GetTextureYOffset(texturePart);
}

void DWallScrollInterpolation::Restore()
{
	side->SetTextureXOffset(texturePart, savedX);
	side->SetTextureYOffset(texturePart, savedY);
}

void DWallScrollInterpolation::Interpolate(int smoothratio)
{
	savedX = side->GetTextureXOffset(texturePart);
	savedY = side->GetTextureYOffset(texturePart);
	if (refCount == 0 && savedX == prevX && savedY == prevY)
	{
		Destroy();
		return;
	}
	side->SetTextureXOffset(texturePart, Lerp(prevX, savedX, smoothratio));
	side->SetTextureYOffset(texturePart, Lerp(prevY, savedY, smoothratio));
}

void DWallScrollInterpolation::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << side << texturePart << prevX << prevY;
	// The part indexes side->textures, so a value outside 0 to 2 from an archive is replaced by 0
	// before anything uses it.
	if (arc.IsLoading() && (texturePart < 0 || texturePart > 2))
	{
		texturePart = 0;
	}
}

//==========================================================================
//
// Polyobjects
//
//==========================================================================

DPolyobjInterpolation::DPolyobjInterpolation(FPolyObj *_poly)
{
	poly = _poly;
	// Two entries per vertex, x at i * 2 and y at i * 2 + 1, so four vertices need eight. The
	// arrays must be sized before UpdateInterpolation, whose loop stops at the array's end and
	// would copy nothing from an empty one.
	prevVertices.Resize(poly->Vertices.Size() * 2);
	savedVertices.Resize(poly->Vertices.Size() * 2);
	UpdateInterpolation();
	interpolator.AddInterpolation(this);
}

void DPolyobjInterpolation::Destroy()
{
	if (poly != nullptr && poly->Interpolation == this)
	{
		poly->Interpolation = nullptr;
	}
	Super::Destroy();
}

void DPolyobjInterpolation::UpdateInterpolation()
{
	if (poly == nullptr)
	{
		return;
	}
	for (unsigned i = 0; i < poly->Vertices.Size() && i * 2 + 1 < prevVertices.Size(); i++)
	{
		prevVertices[i * 2] = poly->Vertices[i]->x;
		prevVertices[i * 2 + 1] = poly->Vertices[i]->y;
	}
	prevCenterX = poly->CenterSpot.x;
	prevCenterY = poly->CenterSpot.y;
}

void DPolyobjInterpolation::Restore()
{
	if (poly == nullptr)
	{
		return;
	}
	for (unsigned i = 0; i < poly->Vertices.Size() && i * 2 + 1 < savedVertices.Size(); i++)
	{
		poly->Vertices[i]->x = savedVertices[i * 2];
		poly->Vertices[i]->y = savedVertices[i * 2 + 1];
	}
	poly->CenterSpot.x = savedCenterX;
	poly->CenterSpot.y = savedCenterY;
	// Subsector links made for the blended position no longer fit the restored vertices.
	poly->ClearSubsectorLinks();
}

void DPolyobjInterpolation::Interpolate(int smoothratio)
{
	if (poly == nullptr)
	{
		return;
	}
	bool changed = false;
	for (unsigned i = 0; i < poly->Vertices.Size() && i * 2 + 1 < prevVertices.Size(); i++)
	{
		fixed_t &x = poly->Vertices[i]->x, &y = poly->Vertices[i]->y;
		// The true position is saved for unmoved vertices too, because Restore writes back all of
		// them.
		savedVertices[i * 2] = x;
		savedVertices[i * 2 + 1] = y;
		if (x != prevVertices[i * 2] || y != prevVertices[i * 2 + 1])
		{
			x = Lerp(prevVertices[i * 2], x, smoothratio);
			y = Lerp(prevVertices[i * 2 + 1], y, smoothratio);
			changed = true;
		}
	}
	// With no vertex changed the map still holds its true values, so the object can go without a
	// Restore. The centre spot is not part of this test.
	if (refCount == 0 && !changed)
	{
		Destroy();
		return;
	}
	savedCenterX = poly->CenterSpot.x;
	savedCenterY = poly->CenterSpot.y;
	poly->CenterSpot.x = Lerp(prevCenterX, savedCenterX, smoothratio);
	poly->CenterSpot.y = Lerp(prevCenterY, savedCenterY, smoothratio);
	poly->ClearSubsectorLinks();
}

void DPolyobjInterpolation::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << poly;
	DWORD count = prevVertices.Size();
	arc << count;
	if (arc.IsLoading())
	{
		// Exactly two values per vertex of the polyobject, or the record is refused.
		DWORD want = poly != nullptr ? poly->Vertices.Size() * 2 : 0;
		if (count != want)
		{
			I_Error("Polyobject interpolation does not match its polyobject");
		}
		prevVertices.Resize(count);
		// The saved positions are not archived, but the array must match prevVertices in size
		// because Interpolate fills it under that array's bound.
		savedVertices.Resize(count);
	}
	for (DWORD i = 0; i < count; i++)
	{
		arc << prevVertices[i];
	}
	arc << prevCenterX << prevCenterY;
}

//==========================================================================
//
// Owners
//
//==========================================================================

DInterpolation *sector_t::SetInterpolation(int position, bool attach)
{
	if (position < 0 || position > 3) return nullptr;
	// An existing interpolation is shared, including one that was released but has not yet come to
	// rest. In that case attach has no effect, since only the plane's constructor uses it.
	if (interpolations[position] == nullptr)
	{
		DInterpolation *interp;
		switch (position)
		{
		case CeilingMove: interp = new DSectorPlaneInterpolation(this, true, attach); break;
		case FloorMove: interp = new DSectorPlaneInterpolation(this, false, attach); break;
		case CeilingScroll: interp = new DSectorScrollInterpolation(this, true); break;
		default: interp = new DSectorScrollInterpolation(this, false); break;
		}
		interpolations[position] = interp;
	}
	DInterpolation *interp = interpolations[position];
	// A new interpolation starts with no holds, so this first one brings it to 1. Each successful
	// call adds a hold that the caller must release with DelRef.
	interp->AddRef();
	GC::WriteBarrier(interp);
	return interp;
}

DInterpolation *side_t::SetInterpolation(int part)
{
	if (part < 0 || part > 2) return nullptr;
	if (textures[part].interpolation == nullptr)
	{
		textures[part].interpolation = new DWallScrollInterpolation(this, part);
	}
	DInterpolation *interp = textures[part].interpolation;
	interp->AddRef();
	GC::WriteBarrier(interp);
	return interp;
}

void side_t::StopInterpolation(int part)
{
	if (part >= 0 && part <= 2 && textures[part].interpolation != nullptr)
	{
		// Releases the hold but leaves the pointer in place, so a scroll restarted soon after
		// picks up the same interpolation.
		textures[part].interpolation->DelRef();
	}
}

//==========================================================================
//
// Statistics
//
//==========================================================================

static class FInterpolationStat : public FStat
{
public:
	FInterpolationStat() : FStat("interpolations") {}
	FString GetStats() override
	{
		FString out;
		out.Format("%d interpolations", interpolator.CountInterpolations());
		return out;
	}
} InterpolationStat;

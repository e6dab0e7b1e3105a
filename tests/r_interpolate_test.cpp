// Tests of movement interpolation: planes and texture offsets drawn between two tics, put back
// after the frame, shared between holders and gone once they come to rest.
#include <gtest/gtest.h>
#include <memory>

#include "dobjgc.h"
#include "r_interpolate.h"
#include "r_state.h"

namespace
{

// The fixture gives each test a fresh sector, floor at 0 and ceiling at 128, and a side that
// belongs to it. The interpolator is global, so whatever one test registers must be gone before
// the next one counts.
class Interpolation : public ::testing::Test
{
protected:
	void SetUp() override
	{
		memset(&sector, 0, sizeof(sector));
		sector.floorplane.set(0, 0, FRACUNIT, 0);
		// With a z factor of -1 the plane's d is the ceiling height itself, so lowering the
		// ceiling lowers d.
		sector.ceilingplane.set(0, 0, -FRACUNIT, 128 << FRACBITS);
		memset(&side, 0, sizeof(side));
		side.sector = &sector;
	}
	void TearDown() override
	{
		// The list is emptied while the sector and side still exist, since they are members of the
		// fixture and die with it.
		interpolator.ClearInterpolations();
		GC::FullGC();
	}

	// The floor's z factor is +1, so its height is -d: a d of -16 is a floor at 16.
	static fixed_t FloorHeight(const sector_t &s) { return -s.floorplane.d; }

	sector_t sector;
	side_t side;
};

TEST_F(Interpolation, AFloorIsDrawnBetweenTwoTicsAndPutBack)
{
	DInterpolation *interp = sector.SetInterpolation(sector_t::FloorMove, false);
	ASSERT_NE(interp, nullptr);
	EXPECT_EQ(interpolator.CountInterpolations(), 1);

	interpolator.UpdateInterpolations();			// tic start: floor at 0
	sector.floorplane.d = -(16 << FRACBITS);		// the mover raises it to 16
	sector.SetPlaneTexZ(sector_t::floor, 16 << FRACBITS);

	interpolator.DoInterpolations(FRACUNIT / 4);	// a frame a quarter into the tic
	// A quarter of the way from 0 to 16 is 4; the texture height moves with the plane.
	EXPECT_EQ(FloorHeight(sector), 4 << FRACBITS);
	EXPECT_EQ(sector.GetPlaneTexZ(sector_t::floor), 4 << FRACBITS);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(FloorHeight(sector), 16 << FRACBITS);
	EXPECT_EQ(sector.GetPlaneTexZ(sector_t::floor), 16 << FRACBITS);

	// A frame exactly on the tic neither interpolates nor restores.
	interpolator.DoInterpolations(FRACUNIT);
	EXPECT_EQ(FloorHeight(sector), 16 << FRACBITS);
	// Moving the floor after the skipped frame exposes a stale restore, which would put 16 back
	// over 20.
	sector.floorplane.d = -(20 << FRACBITS);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(FloorHeight(sector), 20 << FRACBITS);
}

TEST_F(Interpolation, SharedByTwoMoversAndGoneOnceAtRest)
{
	DInterpolation *a = sector.SetInterpolation(sector_t::CeilingMove, false);
	// A second request for the same slot returns the same object with one more reference.
	DInterpolation *b = sector.SetInterpolation(sector_t::CeilingMove, false);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a->refCount, 2);
	EXPECT_EQ(a->DelRef(), 1);
	EXPECT_EQ(a->DelRef(), 0);
	EXPECT_EQ(a->DelRef(), 0);				// stays at 0
	// Dropping the last reference does not unlist it.
	EXPECT_EQ(interpolator.CountInterpolations(), 1);

	// The door has just stopped: it still gets its last smooth frame...
	interpolator.UpdateInterpolations();
	sector.ceilingplane.d = 120 << FRACBITS;
	interpolator.DoInterpolations(FRACUNIT / 2);
	// Halfway from 128 to 120.
	EXPECT_EQ(sector.ceilingplane.d, 124 << FRACBITS);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(interpolator.CountInterpolations(), 1);

	// ...and goes on the first frame at rest.
	interpolator.UpdateInterpolations();
	// Nothing has moved since the update and no holder is left, so this frame drops the
	// interpolation and clears the sector's slot.
	interpolator.DoInterpolations(FRACUNIT / 2);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(interpolator.CountInterpolations(), 0);
	EXPECT_EQ(sector.interpolations[sector_t::CeilingMove], nullptr);
	EXPECT_EQ(sector.ceilingplane.d, 120 << FRACBITS);
}

TEST_F(Interpolation, ForcedReleaseAndSlotsOutOfRange)
{
	EXPECT_EQ(sector.SetInterpolation(4, false), nullptr);
	EXPECT_EQ(sector.SetInterpolation(-1, false), nullptr);
	EXPECT_EQ(interpolator.CountInterpolations(), 0);
	DInterpolation *scroll = sector.SetInterpolation(sector_t::FloorScroll, false);
	// A forced release removes it at once, without waiting for a frame at rest.
	EXPECT_EQ(scroll->DelRef(true), 0);
	EXPECT_EQ(interpolator.CountInterpolations(), 0);
	EXPECT_EQ(sector.interpolations[sector_t::FloorScroll], nullptr);
}

TEST_F(Interpolation, ScrollsOfFlatsAndWalls)
{
	sector.SetInterpolation(sector_t::CeilingScroll, false);
	side.SetInterpolation(side_t::mid);
	interpolator.UpdateInterpolations();
	sector.planes[sector_t::ceiling].xoffs = 8 << FRACBITS;
	side.SetTextureYOffset(side_t::mid, -(4 << FRACBITS));
	interpolator.DoInterpolations(FRACUNIT / 2);
	EXPECT_EQ(sector.planes[sector_t::ceiling].xoffs, 4 << FRACBITS);
	EXPECT_EQ(side.GetTextureYOffset(side_t::mid), -(2 << FRACBITS));
	interpolator.RestoreInterpolations();
	EXPECT_EQ(sector.planes[sector_t::ceiling].xoffs, 8 << FRACBITS);
	EXPECT_EQ(side.GetTextureYOffset(side_t::mid), -(4 << FRACBITS));
	side.StopInterpolation(side_t::mid);
	EXPECT_EQ(side.textures[side_t::mid].interpolation->refCount, 0);
	// The flat's scroll is still held, and the wall's, though released, has not yet had a frame at
	// rest.
	EXPECT_EQ(interpolator.CountInterpolations(), 2);
	// Clearing removes held interpolations too and nulls the owner's pointer.
	interpolator.ClearInterpolations();
	EXPECT_EQ(interpolator.CountInterpolations(), 0);
	EXPECT_EQ(side.textures[side_t::mid].interpolation, nullptr);
}

}

// Tests of movement interpolation: planes and texture offsets drawn between two tics, put back
// after the frame, shared between holders and gone once they come to rest.
#include <gtest/gtest.h>
#include <memory>

#include "dobjgc.h"
#include "dobjtype.h"
#include "farchive.h"
#include "m_compress.h"
#include "po_man.h"
#include "r_interpolate.h"
#include "r_state.h"

namespace
{

// Each test follows the frame protocol on the global interpolator: a holder registers through
// SetInterpolation, UpdateInterpolations records the start-of-tic values, the test then moves the
// real values as a mover would, DoInterpolations writes the in-between values over them, and
// RestoreInterpolations puts the moved values back. The fixture supplies one sector and one side,
// and the polyobject and archive tests bring their own data. Because the interpolator is shared by
// all tests, each has to leave it empty, or the next one would count leftovers.
class Interpolation : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Zeroing also empties the interpolation slots, so the first SetInterpolation of a test
		// finds nothing to share.
		memset(&sector, 0, sizeof(sector));
		sector.floorplane.set(0, 0, FRACUNIT, 0);
		sector.ceilingplane.set(0, 0, -FRACUNIT, 128 << FRACBITS);
		memset(&side, 0, sizeof(side));
		side.sector = &sector;
	}
	void TearDown() override
	{
		// Must run while sector and side still exist, since live interpolations point into them;
		// the collection afterwards reclaims the released objects.
		interpolator.ClearInterpolations();
		GC::FullGC();
	}

	// With c at FRACUNIT and no slope, the plane equation gives height = -d, so d = -(16 <<
	// FRACBITS) is a floor at 16. The ceiling's c is -FRACUNIT, so there d is the height itself.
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
	// The texture height is stored apart from the plane, so a mover changes both, and the one
	// interpolation has to blend both: 0 + (16 - 0) / 4 = 4.
	sector.SetPlaneTexZ(sector_t::floor, 16 << FRACBITS);

	interpolator.DoInterpolations(FRACUNIT / 4);	// a frame a quarter into the tic
	EXPECT_EQ(FloorHeight(sector), 4 << FRACBITS);
	EXPECT_EQ(sector.GetPlaneTexZ(sector_t::floor), 4 << FRACBITS);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(FloorHeight(sector), 16 << FRACBITS);
	EXPECT_EQ(sector.GetPlaneTexZ(sector_t::floor), 16 << FRACBITS);

	// A frame exactly on the tic neither interpolates nor restores.
	interpolator.DoInterpolations(FRACUNIT);
	EXPECT_EQ(FloorHeight(sector), 16 << FRACBITS);
	// Changed after the frame on purpose: a restore that wrote back a saved value would return the
	// floor to 16, while 20 shows that it left the plane alone.
	sector.floorplane.d = -(20 << FRACBITS);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(FloorHeight(sector), 20 << FRACBITS);
}

TEST_F(Interpolation, SharedByTwoMoversAndGoneOnceAtRest)
{
	DInterpolation *a = sector.SetInterpolation(sector_t::CeilingMove, false);
	DInterpolation *b = sector.SetInterpolation(sector_t::CeilingMove, false);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a->refCount, 2);
	// DelRef returns the holders left. Reaching 0 does not remove the interpolation, which stays
	// registered until a frame finds it at rest.
	EXPECT_EQ(a->DelRef(), 1);
	EXPECT_EQ(a->DelRef(), 0);
	EXPECT_EQ(a->DelRef(), 0);				// stays at 0
	EXPECT_EQ(interpolator.CountInterpolations(), 1);

	// The door has just stopped: it still gets its last smooth frame...
	interpolator.UpdateInterpolations();
	sector.ceilingplane.d = 120 << FRACBITS;
	interpolator.DoInterpolations(FRACUNIT / 2);
	// Halfway from 128 to 120. Start and end still differ, so the interpolation survives this
	// frame even with no holder.
	EXPECT_EQ(sector.ceilingplane.d, 124 << FRACBITS);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(interpolator.CountInterpolations(), 1);

	// ...and goes on the first frame at rest.
	interpolator.UpdateInterpolations();
	// The update above made 120 the start value too, so nothing moves any more; with the count at
	// 0, the interpolation is dropped and the sector's slot cleared.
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
	// A forced release removes the interpolation at once, without waiting for a frame at rest, so
	// scroll must not be used after this.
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
	// The negative offset checks the sign of the blend: halfway from 0 to -4 is -2.
	side.SetTextureYOffset(side_t::mid, -(4 << FRACBITS));
	interpolator.DoInterpolations(FRACUNIT / 2);
	EXPECT_EQ(sector.planes[sector_t::ceiling].xoffs, 4 << FRACBITS);
	EXPECT_EQ(side.GetTextureYOffset(side_t::mid), -(2 << FRACBITS));
	interpolator.RestoreInterpolations();
	EXPECT_EQ(sector.planes[sector_t::ceiling].xoffs, 8 << FRACBITS);
	EXPECT_EQ(side.GetTextureYOffset(side_t::mid), -(4 << FRACBITS));
	// Stopping only gives up the hold. The wall's interpolation still counts until a frame at
	// rest, hence two below.
	side.StopInterpolation(side_t::mid);
	EXPECT_EQ(side.textures[side_t::mid].interpolation->refCount, 0);
	EXPECT_EQ(interpolator.CountInterpolations(), 2);
	// Clearing ignores the reference counts: the ceiling scroll still has a holder and goes as
	// well, and the side's slot is reset so that it does not dangle.
	interpolator.ClearInterpolations();
	EXPECT_EQ(interpolator.CountInterpolations(), 0);
	EXPECT_EQ(side.textures[side_t::mid].interpolation, nullptr);
}

// A polyobject moves every vertex and its centre spot by the same fraction of the tic's movement,
// is put back after the frame, and its interpolation goes on the first frame at rest once released.
TEST_F(Interpolation, APolyobjectMovesAsOne)
{
	vertex_t v[3] = { { 0, 0 }, { 64 << FRACBITS, 0 }, { 64 << FRACBITS, 32 << FRACBITS } };
	FPolyObj poly;
	// The polyobject holds pointers to these vertices, so interpolation shows directly in v. Since
	// v is declared before poly, it also outlives it.
	for (vertex_t &vert : v) poly.Vertices.Push(&vert);
	poly.CenterSpot.x = 32 << FRACBITS;
	poly.CenterSpot.y = 16 << FRACBITS;

	DInterpolation *interp = poly.SetInterpolation();
	ASSERT_NE(interp, nullptr);
	EXPECT_EQ(poly.SetInterpolation(), interp);
	EXPECT_EQ(interp->refCount, 2);
	// Gives back the second hold, so that the single StopInterpolation below brings the count to
	// 0.
	interp->DelRef();

	interpolator.UpdateInterpolations();
	const fixed_t dx = 16 << FRACBITS, dy = -(8 << FRACBITS);
	for (vertex_t &vert : v)
	{
		vert.x += dx;
		vert.y += dy;
	}
	poly.CenterSpot.x += dx;
	poly.CenterSpot.y += dy;

	// A quarter of (16, -8) is (4, -2), added to each start position: v[2] goes from (64, 32) to
	// (68, 30) and the centre from (32, 16) to (36, 14).
	interpolator.DoInterpolations(FRACUNIT / 4);
	EXPECT_EQ(v[0].x, 4 << FRACBITS);
	EXPECT_EQ(v[0].y, -(2 << FRACBITS));
	EXPECT_EQ(v[2].x, 68 << FRACBITS);
	EXPECT_EQ(v[2].y, 30 << FRACBITS);
	EXPECT_EQ(poly.CenterSpot.x, 36 << FRACBITS);
	EXPECT_EQ(poly.CenterSpot.y, 14 << FRACBITS);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(v[1].x, 80 << FRACBITS);
	EXPECT_EQ(v[1].y, -(8 << FRACBITS));
	EXPECT_EQ(poly.CenterSpot.x, 48 << FRACBITS);

	poly.StopInterpolation();
	// Reading interp is still valid here, because the object goes only in the frame that follows.
	EXPECT_EQ(interp->refCount, 0);
	interpolator.UpdateInterpolations();
	interpolator.DoInterpolations(FRACUNIT / 2);
	interpolator.RestoreInterpolations();
	EXPECT_EQ(interpolator.CountInterpolations(), 0);
	EXPECT_EQ(poly.Interpolation, nullptr);
	EXPECT_EQ(v[1].x, 80 << FRACBITS);
}


// The level's sectors and sides as the archive sees them.
sector_t ArcSectors[2];
side_t ArcSides[2];
// Gives the base address, the element count and the element size. The arrays must stay in place
// between saving and loading for the pointer checks below to hold.
const FArchiveLevelArray ArcSectorArray = { [] { return (void *)ArcSectors; }, [] { return 2u; }, sizeof(sector_t) };
const FArchiveLevelArray ArcSideArray = { [] { return (void *)ArcSides; }, [] { return 2u; }, sizeof(side_t) };

// Saved and loaded back, the interpolator holds exactly the archived interpolations with their
// counts and start-of-tic values, newest loaded first.
TEST(InterpolationArchive, RoundTrip)
{
	// There is no fixture here, so the test does its own set-up and cleanup.
	PClass::StaticInit();
	SetArchiveLevelArray(ALA_Sectors, &ArcSectorArray);
	SetArchiveLevelArray(ALA_Sides, &ArcSideArray);
	memset(ArcSectors, 0, sizeof(ArcSectors));
	memset(ArcSides, 0, sizeof(ArcSides));
	ArcSectors[1].floorplane.set(0, 0, FRACUNIT, -(8 << FRACBITS));
	ArcSides[0].SetTextureXOffset(side_t::top, 5 << FRACBITS);

	DInterpolation *plane = ArcSectors[1].SetInterpolation(sector_t::FloorMove, false);
	// A second hold on the same slot, so that the saved count is 2 and differs from the wall's 1.
	ArcSectors[1].SetInterpolation(sector_t::FloorMove, false);
	DInterpolation *scroll = ArcSides[0].SetInterpolation(side_t::top);

	FCompressedMemFile file;
	file.Open();
	{
		// The inner scope ends the archive's life before the file is reopened for reading.
		FArchive arc(file);
		arc << plane << scroll;
	}
	// Empties the interpolator so that whatever is counted after loading came from the file. From
	// here plane and scroll are stale and only the loaded pointers are used.
	interpolator.ClearInterpolations();
	EXPECT_EQ(interpolator.CountInterpolations(), 0);
	ASSERT_TRUE(file.Reopen());

	DInterpolation *rplane = nullptr, *rscroll = nullptr;
	{
		FArchive arc(file);
		arc << rplane << rscroll;
	}
	ASSERT_NE(rplane, nullptr);
	ASSERT_NE(rscroll, nullptr);
	EXPECT_EQ(interpolator.CountInterpolations(), 2);
	// The wall scroll was read last and stands at the head, so loading links each interpolation in
	// at the front.
	EXPECT_EQ(interpolator.head, rscroll);
	EXPECT_EQ(rplane->refCount, 2);
	EXPECT_EQ(rscroll->refCount, 1);
	// The cast is unchecked and relies on a FloorMove slot having produced this type.
	auto *p = static_cast<DSectorPlaneInterpolation *>(rplane);
	EXPECT_EQ(p->sector, &ArcSectors[1]);
	EXPECT_FALSE(p->isCeiling);
	// The saved start value is the plane's raw d, not its height, so a floor at 8 appears as -8.
	EXPECT_EQ(p->prevHeight, -(8 << FRACBITS));
	auto *w = static_cast<DWallScrollInterpolation *>(rscroll);
	EXPECT_EQ(w->side, &ArcSides[0]);
	EXPECT_EQ(w->texturePart, int(side_t::top));
	EXPECT_EQ(w->prevX, 5 << FRACBITS);

	// Releases the interpolations while the level arrays are still registered, then unregisters
	// them so that no later test archives against these sectors and sides.
	interpolator.ClearInterpolations();
	GC::FullGC();
	SetArchiveLevelArray(ALA_Sectors, nullptr);
	SetArchiveLevelArray(ALA_Sides, nullptr);
}

}

// Fast projectiles: the sub-steps of a tic and the trail spawned along them, vertical flight
// without a trail, walls, floors and sky, and frozen time.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_fastprojectile.h"
#include "dthinker.h"
#include "g_level.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"

using namespace testsupport;

namespace
{

const char *const ShotDefs =
	"actor Spark { radius 1 height 1 +NOGRAVITY +NOBLOCKMAP }\n"
	"actor Zip : FastProjectile { radius 5 height 8 speed 40 damage 1 missiletype Spark missileheight 2\n"
	"  states {\n Spawn:\n  ZIPP A -1\n  stop\n Death:\n  ZIPP B 4\n  stop\n }\n}\n"
	"actor Dot : Zip { radius 0 }\n"
	"actor Bare : Zip { missiletype None }\n";

class FastShots : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ ShotDefs });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(1, 1, 1024));
		ASSERT_TRUE(room->ok);
		level.flags2 = 0;
	}
	void TearDown() override
	{
		level.flags2 = 0;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	AActor *Shot(const char *cls, int x, int y, int z, fixed_t vx, fixed_t vy, fixed_t vz)
	{
		AActor *a = AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, z * FRACUNIT, NO_REPLACE);
		a->velx = vx;
		a->vely = vy;
		a->velz = vz;
		return a;
	}
	static std::vector<AActor *> Sparks()
	{
		std::vector<AActor *> v;
		TThinkerIterator<AActor> it(Class("Spark"));
		while (AActor *a = it.Next()) v.push_back(a);
		return v;
	}
	std::unique_ptr<PlayLevel> room;
};

// Each row: the class, the speed along x, and the steps a tic needs (the trail comes after every
// eighth of them, so always 8 sparks a tic of sideways flight).
struct StepCase { const char *cls; int speed; int steps; };
const StepCase stepCases[] = {
	{ "Zip", 40, 8 }, { "Zip", 41, 16 }, { "Zip", 160, 32 }, { "Dot", 300, 8 },
};

TEST_F(FastShots, StepsAndTrail)
{
	for (const StepCase &c : stepCases)
	{
		AActor *shot = Shot(c.cls, 100, 512, 40, c.speed * FRACUNIT, 0, 0);
		shot->Tick();
		std::vector<AActor *> sparks = Sparks();
		ASSERT_EQ(sparks.size(), 8u) << c.cls << " " << c.speed;
		EXPECT_EQ(shot->X(), (100 + c.speed) * FRACUNIT);
		// Evenly along the path, the last at the end of the tic's move, 8 units down plus 2.
		const fixed_t stride = c.speed * FRACUNIT / 8;
		for (size_t i = 0; i < sparks.size(); ++i)
		{
			EXPECT_EQ(sparks[i]->X(), 100 * FRACUNIT + stride * fixed_t(i + 1)) << c.cls << " " << i;
			EXPECT_EQ(sparks[i]->Z(), 34 * FRACUNIT);
		}
		for (AActor *s : sparks) s->Destroy();
		shot->Destroy();
	}
}

// Each row: radius and velocity (16.16) and the shift of the tic's steps (count = 1 << shift). A
// near-zero radius at a huge speed is held at the most steps a tic may take.
struct ShiftCase { fixed_t radius, velx, vely; int shift; };
const ShiftCase shiftCases[] = {
	{ 5 * FRACUNIT, 40 * FRACUNIT, 0, 3 },
	{ 5 * FRACUNIT, 41 * FRACUNIT, 0, 4 },
	{ 5 * FRACUNIT, 0, -41 * FRACUNIT, 4 },
	{ 1 * FRACUNIT, 100 * FRACUNIT, 0, 7 },
	{ 0, 30000 * FRACUNIT, 0, 3 },
	{ 6, 30000 * FRACUNIT, 0, MaxFastProjectileShift },
	{ 1 * FRACUNIT, INT32_MIN, 0, MaxFastProjectileShift },
};

TEST(FastProjectileSteps, ShiftFollowsRadiusAndSpeedWithinTheLimit)
{
	EXPECT_EQ(MaxFastProjectileSteps, 1 << MaxFastProjectileShift);
	for (const ShiftCase &c : shiftCases)
	{
		EXPECT_EQ(FastProjectileShift(c.radius, c.velx, c.vely), c.shift)
			<< c.radius << " " << c.velx << " " << c.vely;
	}
}

TEST_F(FastShots, VerticalFlightLeavesNoTrailAndNoneAtAll)
{
	AActor *up = Shot("Zip", 512, 512, 20, 0, 0, 8 * FRACUNIT);
	up->Tick();
	EXPECT_EQ(up->Z(), 28 * FRACUNIT);
	EXPECT_TRUE(Sparks().empty());
	AActor *bare = Shot("Bare", 300, 300, 40, 40 * FRACUNIT, 0, 0);
	bare->Tick();
	EXPECT_TRUE(Sparks().empty());
	EXPECT_EQ(bare->X(), 340 * FRACUNIT);
}

// A wall stops it in its death state; the floor too, unless the floor is sky, which loses it.
TEST_F(FastShots, WallsFloorsAndSky)
{
	// The test map's flats are no sky.
	FTextureID savedsky = skyflatnum;
	skyflatnum = FTextureID(FNullTextureID()) + 55;
	AActor *wall = Shot("Zip", 1000, 512, 40, 40 * FRACUNIT, 0, 0);
	FState *death = wall->FindState(NAME_Death);
	wall->Tick();
	EXPECT_EQ(wall->state, death);
	EXPECT_LT(wall->X(), 1024 * FRACUNIT);

	AActor *down = Shot("Zip", 512, 512, 4, 0, 0, -16 * FRACUNIT);
	down->Tick();
	EXPECT_EQ(down->state, death);
	EXPECT_EQ(down->Z(), 0);

	AActor *lost = Shot("Zip", 512, 512, 4, 0, 0, -16 * FRACUNIT);
	lost->floorTex = skyflatnum;
	lost->Tick();
	EXPECT_TRUE(lost->ObjectFlags & OF_EuthanizeMe);
	skyflatnum = savedsky;
}

// A line that removes projectiles crossing it ends the flight there: no trail beyond it.
TEST_F(FastShots, RemovedOnTheWayItStopsThere)
{
	room.reset();
	room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 1024));
	ASSERT_TRUE(room->ok);
	line_t *line = GridRemoverLine(0, 1, SPAC_PCross);
	ASSERT_NE(line, nullptr);
	AActor *shot = Shot("Zip", 1000, 512, 40, 40 * FRACUNIT, 0, 0);
	shot->Tick();
	EXPECT_TRUE(shot->ObjectFlags & OF_EuthanizeMe);
	std::vector<AActor *> sparks = Sparks();
	EXPECT_EQ(sparks.size(), 4u);
	for (AActor *s : sparks) EXPECT_LT(s->X(), 1024 * FRACUNIT);
}

TEST_F(FastShots, FrozenTimeHoldsIt)
{
	AActor *shot = Shot("Zip", 100, 512, 40, 40 * FRACUNIT, 0, 0);
	level.flags2 |= LEVEL2_FROZEN;
	shot->Tick();
	EXPECT_EQ(shot->X(), 100 * FRACUNIT);
	EXPECT_TRUE(Sparks().empty());
	level.flags2 = 0;
	shot->Tick();
	EXPECT_EQ(shot->X(), 140 * FRACUNIT);
}

}

// Small special actors: bridge balls and their orbit, hate targets, map markers, secret triggers,
// particle fountains and water zones.

#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <vector>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "a_specialactors.h"
#include "d_player.h"
#include "mapdata.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_interaction.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"

using namespace testsupport;

namespace
{

class SpecialActors : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ "actor Dummy { radius 8 height 8 }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 512));
		ASSERT_TRUE(room->ok);
		FRandom::StaticClearRandom();
	}
	void TearDown() override
	{
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	// Spawned with its map args already in place, as a map thing is.
	AActor *Thing(const char *cls, int x, int y, std::vector<int> args = {}, angle_t angle = 0)
	{
		AActor *def = Defaults(cls);
		int saved[5];
		for (int i = 0; i < 5; ++i)
		{
			saved[i] = def->args[i];
			def->args[i] = i < int(args.size()) ? args[i] : 0;
		}
		angle_t savedangle = def->angle;
		def->angle = angle;
		AActor *a = AActor::StaticSpawn(Class(cls), x * FRACUNIT, y * FRACUNIT, 0, NO_REPLACE);
		for (int i = 0; i < 5; ++i) def->args[i] = saved[i];
		def->angle = savedangle;
		return a;
	}
	static std::vector<AActor *> Balls(AActor *bridge)
	{
		std::vector<AActor *> v;
		TThinkerIterator<AActor> it(Class("BridgeBall"));
		while (AActor *a = it.Next())
		{
			if (a->target == bridge) v.push_back(a);
		}
		return v;
	}
	std::unique_ptr<PlayLevel> room;
};

TEST_F(SpecialActors, BridgeBallsAndTheirOrbit)
{
	AActor *bridge = Thing("CustomBridge", 200, 200, { 0, 0, 4 });
	EXPECT_EQ(bridge->radius, 32 * FRACUNIT);
	EXPECT_EQ(bridge->state, bridge->FindState(NAME_See));
	bridge->Tick();
	bridge->Tick();
	std::vector<AActor *> balls = Balls(bridge);
	ASSERT_EQ(balls.size(), 4u);
	// Each started on its circle, 15 units out.
	fixed_t dx = balls[0]->X() - bridge->X(), dy = balls[0]->Y() - bridge->Y();
	EXPECT_NEAR(sqrt(double(dx) * dx + double(dy) * dy) / 65536.0, 15.0, 0.01);

	// Orbit speeds: the default, args[3] 35 (a 256th of a turn a tic) and 221 (the other way).
	struct Speed { int arg; int step; };
	const Speed speeds[] = { { 0, 0x999999 }, { 35, 1 << 24 }, { 221, -(1 << 24) } };
	for (const Speed &s : speeds)
	{
		bridge->args[3] = s.arg;
		angle_t before = balls[0]->angle;
		balls[0]->Tick();
		balls[0]->Tick();
		EXPECT_EQ(int(balls[0]->angle - before), s.step) << s.arg;
	}

	// A bridge without balls is the wider, plain kind.
	AActor *plain = Thing("CustomBridge", 400, 200, { 0, 0, 0 });
	EXPECT_EQ(plain->radius, 36 * FRACUNIT);
}

// Each row: the bridge's args[2] when its balls are made, how many there are and the turn between
// neighbours. A count past 256 (a text map's) puts its balls on one spot, so no more than 256 are
// made of them.
struct BallCountCase { int count; unsigned balls; angle_t spacing; };

TEST_F(SpecialActors, BridgeBallCountsAndSpacing)
{
	const BallCountCase cases[] = {
		{ 4, 4, angle_t(64) << 24 },
		{ 0, 3, angle_t(85) << 24 },
		{ 3, 3, angle_t(85) << 24 },
		{ 1, 1, 0 },
		{ 256, 256, angle_t(1) << 24 },
		{ 2000000000, 256, 0 },
	};
	for (const BallCountCase &c : cases)
	{
		// The See state makes the balls of the count it finds.
		AActor *bridge = Thing("CustomBridge", 600, 200);
		bridge->args[2] = c.count;
		bridge->SetState(bridge->FindState(NAME_See));
		std::vector<AActor *> balls = Balls(bridge);
		ASSERT_EQ(balls.size(), c.balls) << c.count;
		for (size_t i = 1; i < balls.size(); ++i)
		{
			EXPECT_EQ(angle_t(balls[i]->angle - balls[i - 1]->angle), c.spacing) << c.count << " ball " << i;
		}
		// The bridge takes its balls with it.
		bridge->Destroy();
		for (AActor *b : balls) EXPECT_TRUE(b->ObjectFlags & OF_EuthanizeMe) << c.count;
		DThinker::DestroyAllThinkers();
	}
}

TEST_F(SpecialActors, HateTargets)
{
	AActor *east = Thing("HateTarget", 100, 100);
	EXPECT_EQ(east->health, 1000001);
	EXPECT_EQ(east->TakeSpecialDamage(nullptr, nullptr, 50, NAME_None), 0);
	AActor *ne = Thing("HateTarget", 150, 100, {}, ANGLE_45);
	EXPECT_EQ(ne->health, 450);
	EXPECT_EQ(ne->TakeSpecialDamage(nullptr, nullptr, 50, NAME_None), 50);
}

TEST_F(SpecialActors, MarkersSecretsFountainsAndWater)
{
	AActor *marker = Thing("MapMarker", 100, 100);
	EXPECT_TRUE(marker->IsKindOf(RUNTIME_CLASS(AMapMarker)));
	TThinkerIterator<AActor> markers(STAT_MAPMARKER);
	EXPECT_EQ(markers.Next(), marker);
	marker->Activate(nullptr);
	EXPECT_TRUE(marker->flags2 & MF2_DORMANT) << "activated, it hides";
	marker->Deactivate(nullptr);
	EXPECT_FALSE(marker->flags2 & MF2_DORMANT);

	level.total_secrets = level.found_secrets = 0;
	AActor *secret = Thing("SecretTrigger", 100, 100, { 3 });
	secret->PostBeginPlay();
	EXPECT_EQ(level.total_secrets, 1);
	AActor *finder = Thing("Dummy", 120, 100);
	std::string printed = CaptureConsole([&] { secret->Activate(finder); });
	EXPECT_TRUE(secret->ObjectFlags & OF_EuthanizeMe);
	EXPECT_EQ(printed, "") << "args[0] 3 is silent";

	AActor *fountain = Thing("GreenParticleFountain", 100, 100);
	fountain->SpawnFlags = MTF_DORMANT;
	fountain->PostBeginPlay();
	EXPECT_EQ(fountain->effects & 0x70000, 0u) << "dormant until activated";
	fountain->Activate(nullptr);
	EXPECT_EQ(fountain->effects & 0x70000, 2u << 16);
	fountain->Deactivate(nullptr);
	EXPECT_EQ(fountain->effects & 0x70000, 0u);

	AActor *water = Thing("WaterZone", 300, 100);
	water->PostBeginPlay();
	EXPECT_TRUE(sectors[water->Sector - sectors].MoreFlags & SECF_UNDERWATER);
	EXPECT_TRUE(water->ObjectFlags & OF_EuthanizeMe);
}

}

// Earthquakes: starting them, the intensities a viewer feels (radius, ramps, overlapping quakes),
// damage and shoves to players on the ground, their end, and a shaken frame that leaves the
// simulation's random streams alone.

#include <gtest/gtest.h>

#include <memory>
#include <string.h>
#include <vector>

#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/renderfixture.h"

#include "a_quake.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "r_main.h"

using namespace testsupport;

namespace
{

class Quakes : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{
			"actor Body : PlayerPawn { health 100 radius 16 height 56 }\n"
			"actor Center { radius 8 height 8 }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 512));
		ASSERT_TRUE(room->ok);
		FRandom::StaticClearRandom();
		for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = false;
		gamestate = GS_LEVEL;
		center = room->Place("Center", 256, 256);
		ASSERT_NE(center, nullptr);
	}
	void TearDown() override
	{
		for (int i = 0; i < MAXPLAYERS; ++i) playeringame[i] = false;
		players[0].mo = nullptr;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	// A player's body at the point, in the game.
	AActor *Player(double x, double y, double z = 0)
	{
		AActor *body = room->Place("Body", x, y, z);
		players[0] = player_t();
		players[0].mo = static_cast<APlayerPawn *>(body);
		players[0].health = body->health;
		body->player = &players[0];
		playeringame[0] = true;
		return body;
	}
	static std::vector<DEarthquake *> All()
	{
		std::vector<DEarthquake *> v;
		TThinkerIterator<DEarthquake> it(STAT_EARTHQUAKE);
		while (DEarthquake *q = it.Next()) v.push_back(q);
		return v;
	}
	AActor *center = nullptr;
	std::unique_ptr<PlayLevel> room;
};

TEST_F(Quakes, StartingClampsIntensitiesAndNeedsACentre)
{
	EXPECT_FALSE(P_StartQuake(nullptr, 0, 3, 10, 0, 100, 0));
	EXPECT_TRUE(All().empty());
	EXPECT_FALSE(P_StartQuake(nullptr, 4321, 3, 10, 0, 100, 0)) << "nobody has the tid";

	EXPECT_TRUE(P_StartQuakeXYZ(center, 0, 12, 0, -3, 35, 1, 200, 0, 0, 0, 0, 0));
	ASSERT_EQ(All().size(), 1u);
	DEarthquake *q = All()[0];
	EXPECT_EQ(q->m_IntensityX, 9 * FRACUNIT);
	EXPECT_EQ(q->m_IntensityY, 0);
	EXPECT_EQ(q->m_IntensityZ, FRACUNIT);
	EXPECT_EQ(q->m_TremorRadius, 200 * FRACUNIT);
	EXPECT_EQ(q->m_Countdown, 35);
	EXPECT_EQ(q->m_CountdownStart, 35);

	center->tid = 77;
	center->AddToHash();
	AActor *other = room->Place("Center", 100, 100);
	other->tid = 77;
	other->AddToHash();
	EXPECT_TRUE(P_StartQuake(nullptr, 77, 2, 10, 0, 100, 0));
	EXPECT_EQ(All().size(), 3u);
}

// Within the tremor radius the viewer feels twice the intensity; outside, nothing. Two quakes give
// each axis the larger shake, not the sum.
TEST_F(Quakes, ViewersFeelTheLargerShakeWithinTheRadius)
{
	AActor *near = room->Place("Center", 300, 256);
	AActor *far = room->Place("Center", 700, 256);
	P_StartQuakeXYZ(center, 0, 2, 3, 0, 70, 0, 100, 0, 0, 0, 0, 0);
	P_StartQuakeXYZ(center, 0, 4, 1, 0, 70, 0, 100, 0, QF_RELATIVE, 0, 0, 0);
	P_StartQuakeXYZ(center, 0, 1, 5, 0, 70, 0, 100, 0, 0, 0, 0, 0);
	FQuakeJiggers j = {};
	EXPECT_EQ(DEarthquake::StaticGetQuakeIntensities(near, j), 3);
	EXPECT_EQ(j.IntensityX, 4 * FRACUNIT);
	EXPECT_EQ(j.IntensityY, 10 * FRACUNIT);
	EXPECT_EQ(j.RelIntensityX, 8 * FRACUNIT);
	EXPECT_EQ(j.RelIntensityY, 2 * FRACUNIT);
	FQuakeJiggers none = {};
	EXPECT_EQ(DEarthquake::StaticGetQuakeIntensities(far, none), 0);
	EXPECT_EQ(none.IntensityX, 0);
}

// Scaled down over 70 tics: twice the base at the start, falling linearly to nothing; scaled up
// the other way; both with the max flag: the larger of the two.
TEST_F(Quakes, RampsOverTheDuration)
{
	P_StartQuakeXYZ(center, 0, 4, 0, 0, 70, 0, 100, 0, QF_SCALEDOWN, 0, 0, 0);
	P_StartQuakeXYZ(center, 0, 4, 0, 0, 70, 0, 100, 0, QF_SCALEUP, 0, 0, 0);
	P_StartQuakeXYZ(center, 0, 4, 0, 0, 70, 0, 100, 0, QF_SCALEUP | QF_SCALEDOWN | QF_MAX, 0, 0, 0);
	std::vector<DEarthquake *> q = All();
	ASSERT_EQ(q.size(), 3u);
	struct Row { int countdown; fixed_t down, up, max; };
	const Row rows[] = {
		{ 70, 8 * FRACUNIT, 0, 8 * FRACUNIT },
		{ 35, 4 * FRACUNIT, 4 * FRACUNIT, 4 * FRACUNIT },
		{ 7, fixed_t(int64_t(8 * FRACUNIT) * 7 / 70), fixed_t(int64_t(8 * FRACUNIT) * 63 / 70),
			fixed_t(int64_t(8 * FRACUNIT) * 63 / 70) },
		{ 0, 0, 8 * FRACUNIT, 8 * FRACUNIT },
	};
	for (const Row &r : rows)
	{
		for (DEarthquake *e : q) e->m_Countdown = r.countdown;
		EXPECT_EQ(q[0]->GetModIntensity(q[0]->m_IntensityX), r.down) << r.countdown;
		EXPECT_EQ(q[1]->GetModIntensity(q[1]->m_IntensityX), r.up) << r.countdown;
		EXPECT_EQ(q[2]->GetModIntensity(q[2]->m_IntensityX), r.max) << r.countdown;
	}
}

// On the ground inside the damage radius a player is shoved and now and then hurt; exactly at the
// radius, or in the air, not at all. The quake ends after its duration.
TEST_F(Quakes, DamageAndShovesOnTheGround)
{
	AActor *body = Player(256 + 40, 256);
	P_StartQuake(center, 0, 4, 100, 64, 200, 0);
	DEarthquake *q = All()[0];
	int shoved = 0;
	for (int t = 0; t < 99; ++t)
	{
		body->velx = body->vely = 0;
		q->Tick();
		shoved += body->velx != 0 || body->vely != 0;
	}
	EXPECT_EQ(shoved, 99);
	EXPECT_LT(body->health, 100) << "about one tic in five hurts";
	EXPECT_GE(body->health, 100 - 99 * 8);
	q->Tick();
	EXPECT_TRUE(All().empty()) << "the quake outlived its duration";

	// Exactly at the radius, and in the air inside it: untouched.
	for (double z : { 0.0, 20.0 })
	{
		AActor *edge = Player(z == 0 ? 256 + 64 : 256 + 10, 256, z);
		P_StartQuake(center, 0, 4, 50, 64, 200, 0);
		DEarthquake *e = All()[0];
		int health = edge->health;
		for (int t = 0; t < 40; ++t)
		{
			edge->velx = edge->vely = 0;
			e->Tick();
			EXPECT_EQ(edge->velx, 0);
			EXPECT_EQ(edge->vely, 0);
		}
		EXPECT_EQ(edge->health, health);
		FQuakeJiggers j = {};
		EXPECT_EQ(DEarthquake::StaticGetQuakeIntensities(edge, j), 1) << "the shake is still felt";
		e->Destroy();
	}
}

TEST_F(Quakes, EndsWhenItsCentreGoes)
{
	P_StartQuake(center, 0, 4, 100, 0, 200, 0);
	DEarthquake *q = All()[0];
	center->Destroy();
	q->Tick();
	EXPECT_TRUE(All().empty());
}

// The states of the named streams, one line each.
std::string NamedSeeds()
{
	std::string all = FRandom::StaticSeedsText().GetChars(), named;
	size_t pos = 0;
	while (pos < all.size())
	{
		size_t end = all.find('\n', pos);
		std::string line = all.substr(pos, end - pos);
		if (line.compare(0, 6, "(null)") != 0) named += line + "\n";
		pos = end == std::string::npos ? all.size() : end + 1;
	}
	return named;
}

// Drawing a shaken view draws its jitter from the view's own stream: the saved streams come out
// of a frame as they went in.
TEST(QuakeFrame, TheShakeLeavesSavedStreamsAlone)
{
	FRenderGrid grid(1, 1, 256, 32);
	FTestCamera cam;
	cam.x = 128;
	cam.y = 128;
	FTestCanvas canvas(160, 100);

	FRandom::StaticClearRandom();
	// The frame's camera set-up gathers the quakes that reach the eye; the test frame takes them
	// as gathered: one quake of intensity 5 on every axis.
	ViewCamera.quakes = 1;
	const fixed_t values[12] = { 10 * FRACUNIT, 10 * FRACUNIT, 10 * FRACUNIT };
	memcpy(ViewCamera.quake, values, sizeof(values));
	ASSERT_TRUE(RenderTestFrame(*canvas, cam));
	ViewCamera.quakes = 0;
	std::string after = NamedSeeds();
	FRandom::StaticClearRandom();
	EXPECT_EQ(after, NamedSeeds());
	DThinker::DestroyAllThinkers();
}

}

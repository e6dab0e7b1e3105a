// Particle effects of actors with an exhausted particle pool: every effect stops (or skips) at the
// first particle it cannot get, and actors in sectors the viewer's sector cannot see emit nothing.
// The effects draw only from M_Random, so the draws they made show how far each one went.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_actoreffects.h"
#include "p_blockmap.h"
#include "r_defs.h"
#include "r_state.h"

using namespace testsupport;

class ActorEffects : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadedDefinitions loaded = LoadDefinitions(std::vector<std::string>{ "actor Trailer { radius 8 height 8 }\n" });
		ASSERT_TRUE(loaded.ok) << loaded.error << loaded.printed;
		room = std::make_unique<PlayLevel>(RoomGrid(2, 1, 128));
		ASSERT_TRUE(room->ok);
		savedreject = rejectmatrix;
	}
	void TearDown() override
	{
		rejectmatrix = savedreject;
		players[consoleplayer].camera = nullptr;
		RunConsole("cl_rockettrails 1");
		level.time = 0;
		DThinker::DestroyAllThinkers();
		room.reset();
	}
	// The number of M_Random draws f makes (up to 16).
	int Draws(const std::function<void()> &f)
	{
		M_Random.Init(1234);
		int expect[17];
		for (int &e : expect) e = M_Random();
		M_Random.Init(1234);
		f();
		int next = M_Random();
		for (int i = 0; i < 17; i++)
		{
			if (expect[i] == next)
			{
				return i;
			}
		}
		return -1;
	}

	std::unique_ptr<PlayLevel> room;
	BYTE *savedreject = nullptr;
};

TEST_F(ActorEffects, EachEffectStopsAtAnExhaustedPool)
{
	struct Case { const char *what; int effects; const char *trails; int time; int draws; };
	const Case cases[] = {
		// The spark's lifetime, then the first smoke's: the smoke loop stops there.
		{ "rocket trail", FX_ROCKETTRAIL, "1", 0, 2 },
		{ "rocket trail, sprite trails only", FX_ROCKETTRAIL, "2", 0, 0 },
		{ "rocket trail, no trails", FX_ROCKETTRAIL, "0", 0, 0 },
		{ "grenade trail", FX_GRENADETRAIL, "1", 0, 0 },
		{ "fountain, odd tic", 3 << FX_FOUNTAINSHIFT, "1", 1, 0 },
		{ "respawn sparkle", FX_RESPAWNSHIMMER, "1", 0, 0 },
	};
	AActor *trailer = room->Place("Trailer", 64, 64);
	for (const Case &c : cases)
	{
		RunConsole(std::string("cl_rockettrails ") + c.trails);
		level.time = c.time;
		EXPECT_EQ(Draws([&] { P_RunEffect(trailer, c.effects); }), c.draws) << c.what;
	}
	EXPECT_EQ(Draws([&] { P_DrawSplash(10, 0, 0, 0, 0, 1); }), 0);
	EXPECT_EQ(Draws([&] { P_DrawSplash(10, 0, 0, 0, 0, 0); }), 0);
	EXPECT_EQ(Draws([&] { P_DisconnectEffect(trailer); }), 0);
	EXPECT_EQ(Draws([&] { P_DisconnectEffect(nullptr); }), 0);
}

TEST_F(ActorEffects, RejectedSectorsShowNoEffects)
{
	AActor *camera = room->Place("Trailer", 64, 64);
	AActor *rocket = room->Place("Trailer", 192, 64);
	ASSERT_EQ(camera->Sector, &sectors[0]);
	ASSERT_EQ(rocket->Sector, &sectors[1]);
	rocket->effects = FX_ROCKETTRAIL;

	// Without a camera nothing runs.
	EXPECT_EQ(Draws([] { P_RunEffects(); }), 0);
	players[consoleplayer].camera = camera;
	BYTE reject[1] = { 0 };
	rejectmatrix = reject;
	EXPECT_EQ(Draws([] { P_RunEffects(); }), 2);
	reject[0] = 1 << 1;			// sector 0 cannot see sector 1
	EXPECT_EQ(Draws([] { P_RunEffects(); }), 0);
	rejectmatrix = nullptr;		// no reject table: everything shows
	EXPECT_EQ(Draws([] { P_RunEffects(); }), 2);
}

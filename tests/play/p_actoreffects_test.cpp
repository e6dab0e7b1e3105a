// Particle effects of actors. With an exhausted particle pool every effect stops (or skips) at the
// first particle it cannot get, and actors in sectors the viewer's sector cannot see emit nothing;
// the effects draw only from M_Random, so the draws they made show how far each one went. With a
// live pool each effect makes its own count of particles, and a trail lies behind the rocket's
// movement, or behind its facing when it barely moves.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/consolecapture.h"
#include "support/definitions.h"
#include "support/playlevel.h"
#include "support/playmaps.h"

#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "dthinker.h"
#include "g_level.h"
#include "m_random.h"
#include "p_actoreffects.h"
#include "p_blockmap.h"
#include "p_effect.h"
#include "r_defs.h"
#include "r_state.h"
#include "tables.h"

using namespace testsupport;

EXTERN_CVAR(Int, r_maxparticles);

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
		P_DeinitParticles();
		gamestate_t saved = gamestate;
		gamestate = GS_STARTUP;
		r_maxparticles = 4000;
		gamestate = saved;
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

// A pool of 100 particles, empty.
static void LivePool()
{
	R_InitTables();
	gamestate_t saved = gamestate;
	gamestate = GS_STARTUP;
	r_maxparticles = 100;
	gamestate = saved;
	P_InitParticles();
	ASSERT_EQ(NumParticles, 100);
}

static int ActiveCount()
{
	int n = 0;
	for (WORD i = ActiveParticles; i != NO_PARTICLE; i = Particles[i].tnext) n++;
	return n;
}

TEST_F(ActorEffects, EachEffectMakesItsParticles)
{
	struct Case { const char *what; int effects; const char *trails; int time; int particles; };
	const Case cases[] = {
		{ "rocket trail: a spark and 6 smoke", FX_ROCKETTRAIL, "1", 0, 7 },
		{ "rocket trail, sprite trails only", FX_ROCKETTRAIL, "2", 0, 0 },
		{ "grenade trail", FX_GRENADETRAIL, "1", 0, 6 },
		{ "grenade trail, no trails", FX_GRENADETRAIL, "0", 0, 0 },
		{ "fountain, odd tic", 3 << FX_FOUNTAINSHIFT, "1", 1, 1 },
		{ "fountain, even tic", 3 << FX_FOUNTAINSHIFT, "1", 2, 0 },
		{ "respawn sparkle", FX_RESPAWNSHIMMER, "1", 0, 3 },
		{ "visibility pulse", FX_VISIBILITYPULSE, "1", 0, 0 },
	};
	LivePool();
	AActor *trailer = room->Place("Trailer", 64, 64);
	for (const Case &c : cases)
	{
		P_ClearParticles();
		RunConsole(std::string("cl_rockettrails ") + c.trails);
		level.time = c.time;
		P_RunEffect(trailer, c.effects);
		EXPECT_EQ(ActiveCount(), c.particles) << c.what;
	}
	// Only kind 1 of the spark burst draws.
	const int kinds[][2] = { { 0, 0 }, { 1, 10 }, { 2, 0 } };
	for (const auto &k : kinds)
	{
		P_ClearParticles();
		P_DrawSplash(10, 0, 0, 0, 0, k[0]);
		EXPECT_EQ(ActiveCount(), k[1]) << "splash kind " << k[0];
	}
	// The leave-the-game sparkle stops at the pool's end.
	P_ClearParticles();
	P_DisconnectEffect(trailer);
	P_DisconnectEffect(trailer);
	EXPECT_EQ(ActiveCount(), 100);
}

TEST_F(ActorEffects, RocketTrailFollowsMovementOrFacing)
{
	// Each row: the rocket's velocity and facing, and the direction its trail lies behind it in.
	struct Case { fixed_t velx, vely; angle_t facing; int backx, backy; };
	const Case cases[] = {
		{ 0, 0, ANGLE_90, 0, -1 },				// still: behind its facing
		{ 512, -512, ANGLE_90, 0, -1 },			// not faster than 1/128 unit per tic
		{ 513, 0, ANGLE_90, -1, 0 },			// faster in x: behind its movement
		{ 0, -513, 0, 0, 1 },
	};
	LivePool();
	AActor *rocket = room->Place("Trailer", 64, 64);
	for (const Case &c : cases)
	{
		P_ClearParticles();
		rocket->velx = c.velx;
		rocket->vely = c.vely;
		rocket->angle = c.facing;
		P_RunEffect(rocket, FX_ROCKETTRAIL);
		ASSERT_EQ(ActiveCount(), 7);
		for (WORD i = ActiveParticles; i != NO_PARTICLE; i = Particles[i].tnext)
		{
			// Twice the radius back, less at most one tic of the rocket's own movement.
			const particle_t &p = Particles[i];
			EXPECT_NEAR(double(p.x - rocket->x) / FRACUNIT, 16. * c.backx, 1.01) << c.velx << " " << c.vely;
			EXPECT_NEAR(double(p.y - rocket->y) / FRACUNIT, 16. * c.backy, 1.01) << c.velx << " " << c.vely;
		}
	}
}

// The particle pool: sizing, spawning, lifetimes, free-list reuse, the per-subsector lists, the
// colour table and the splash; particles never draw from the play simulation's streams.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/playlevel.h"
#include "support/playmaps.h"
#include "support/startedconsole.h"

#include "c_cvars.h"
#include "c_dispatch.h"
#include "gamestat.h"
#include "m_argv.h"
#include "m_random.h"
#include "p_effect.h"
#include "r_state.h"
#include "tables.h"
#include "v_palette.h"
#include "v_video.h"

using namespace testsupport;

EXTERN_CVAR(Int, r_maxparticles);
EXTERN_CVAR(Bool, r_particles);

class ParticlePool : public ::testing::Test
{
protected:
	void SetUp() override
	{
		R_InitTables();
		SetPool(100);
	}
	void TearDown() override
	{
		r_particles = true;
		P_DeinitParticles();
	}
	static void SetPool(int count)
	{
		gamestate_t saved = gamestate;
		gamestate = GS_STARTUP;
		r_maxparticles = count;
		gamestate = saved;
		P_InitParticles();
	}
	static int CountList(WORD head)
	{
		int n = 0;
		for (WORD i = head; i != NO_PARTICLE; i = Particles[i].tnext) n++;
		return n;
	}
};

TEST_F(ParticlePool, ThePoolRunsOutQuietly)
{
	EXPECT_EQ(NumParticles, 100);
	for (int i = 0; i < 100; i++)
	{
		ASSERT_NE(NewParticle(), nullptr) << i;
	}
	EXPECT_EQ(NewParticle(), nullptr);
	EXPECT_EQ(JitterParticle(10), nullptr);
	EXPECT_EQ(P_SpawnParticle(0, 0, 0, 0, 0, 0, 0xFF0000, false, 255, 10, 1, -1, 0, 0, 0), nullptr);
	P_DrawSplash2(40, 0, 0, 0, 0, 0, 1);			// stops early without error
	EXPECT_EQ(CountList(ActiveParticles), 100);
	P_ClearParticles();
	EXPECT_EQ(CountList(ActiveParticles), 0);
	EXPECT_EQ(CountList(InactiveParticles), 100);
}

TEST_F(ParticlePool, PoolSizeSetting)
{
	// Each row: the value set and the pool size that results.
	struct Case { int set; int size; };
	const Case cases[] = { { 0, 4000 }, { 70000, 65535 }, { 50, 100 }, { -5, 100 }, { 1234, 1234 } };
	ScopedStartedConsole started;
	for (const Case &c : cases)
	{
		C_DoCommand(("r_maxparticles " + std::to_string(c.set)).c_str());
		EXPECT_EQ(int(r_maxparticles), c.size) << c.set;
		// Outside start-up the pool is rebuilt at once.
		EXPECT_EQ(NumParticles, c.size) << c.set;
	}
	// The command line count keeps its low 16 bits and is at least 100.
	DArgs *saved = Args;
	struct ArgCase { const char *value; int size; };
	const ArgCase argcases[] = { { "70000", 4464 }, { "20", 100 }, { "65536", 100 } };
	for (const ArgCase &a : argcases)
	{
		const char *argv[] = { "tarvel", "-numparticles", a.value };
		DArgs args(3, const_cast<char **>(argv));
		Args = &args;
		P_InitParticles();
		EXPECT_EQ(NumParticles, a.size) << a.value;
	}
	Args = saved;
	C_DoCommand("r_maxparticles 4000");
}

TEST_F(ParticlePool, LifetimesAndFades)
{
	// Each row: ttl, trans, fade, the tics the particle is seen alive after the tic it was made.
	struct Case { int ttl; int trans; int fade; int lives; };
	const Case cases[] = {
		{ 10, 255, 255, 1 },		// 255 - 255 = 0 survives the first tic, the second wraps
		{ 5, 255, 0, 4 },			// no fade: lives exactly ttl tics
		{ 1, 255, 0, 0 },
		{ 100, 10, 3, 3 },			// 10, 7, 4, 1 then wraps
	};
	for (const Case &c : cases)
	{
		P_ClearParticles();
		particle_t *p = NewParticle();
		p->ttl = BYTE(c.ttl);
		p->trans = BYTE(c.trans);
		p->fade = BYTE(c.fade);
		int lives = 0;
		for (;;)
		{
			P_ThinkParticles();
			if (ActiveParticles == NO_PARTICLE) break;
			lives++;
		}
		EXPECT_EQ(lives, c.lives) << c.ttl << " " << c.trans << " " << c.fade;
	}
	// A lifetime of 0 is one tic, not 255.
	P_ClearParticles();
	particle_t *p = JitterParticle(0);
	EXPECT_EQ(p->ttl, 1);
	EXPECT_EQ(p->fade, 255);
	P_ThinkParticles();
	EXPECT_EQ(ActiveParticles, NO_PARTICLE);
	p = P_SpawnParticle(0, 0, 0, 0, 0, 0, 0xFFFFFF, true, 200, 0, 2, -1, 0, 0, 0);
	EXPECT_EQ(p->ttl, 1);
	p = P_SpawnParticle(0, 0, 0, 0, 0, 0, 0xFFFFFF, true, 200, 1000, 2, -1, 0, 0, 0);
	EXPECT_EQ(p->ttl, 255);
	EXPECT_EQ(p->fade, 1);
}

TEST_F(ParticlePool, MovementAndFreeListReuse)
{
	particle_t *a = NewParticle();
	particle_t *b = NewParticle();
	particle_t *c = NewParticle();
	EXPECT_EQ(ActiveParticles, WORD(c - Particles));	// pushed at the head
	a->ttl = b->ttl = c->ttl = 10;
	b->ttl = 1;
	a->x = 0;
	a->velx = 2 * FRACUNIT;
	a->accx = FRACUNIT;
	P_ThinkParticles();
	// Position first with the old velocity, then the velocity grows.
	EXPECT_EQ(a->x, 2 * FRACUNIT);
	EXPECT_EQ(a->velx, 3 * FRACUNIT);
	// b died: it was cleared and is the next one handed out.
	EXPECT_EQ(CountList(ActiveParticles), 2);
	EXPECT_EQ(InactiveParticles, WORD(b - Particles));
	particle_t *d = NewParticle();
	EXPECT_EQ(d, b);
	EXPECT_EQ(d->ttl, 0);
	EXPECT_EQ(d->x, 0);
	EXPECT_EQ(CountList(ActiveParticles) + CountList(InactiveParticles), 100);
}

TEST_F(ParticlePool, SubsectorListsAndTheDrawSwitch)
{
	PlayLevel level(RoomGrid(2, 1, 256));
	ASSERT_TRUE(level.ok);
	for (int i = 0; i < 4; i++)
	{
		particle_t *p = NewParticle();
		p->ttl = 10;
		p->x = (i < 3 ? 64 : 320) * FRACUNIT;
		p->y = 64 * FRACUNIT;
	}
	P_FindParticleSubsectors();
	ASSERT_GE(ParticlesInSubsec.Size(), unsigned(numsubsectors));
	int total = 0;
	for (int s = 0; s < numsubsectors; s++)
	{
		for (WORD i = ParticlesInSubsec[s]; i != NO_PARTICLE; i = Particles[i].snext)
		{
			EXPECT_EQ(Particles[i].subsector, &subsectors[s]);
			total++;
		}
	}
	EXPECT_EQ(total, 4);
	// Switched off: every list is empty, yet the particles still live.
	r_particles = false;
	P_FindParticleSubsectors();
	for (int s = 0; s < numsubsectors; s++)
	{
		EXPECT_EQ(ParticlesInSubsec[s], NO_PARTICLE);
	}
	P_ThinkParticles();
	EXPECT_EQ(CountList(ActiveParticles), 4);
}

TEST_F(ParticlePool, JitterAndSplashNeverTouchThePlayStreams)
{
	FRandom::StaticClearRandom();
	uint32_t before = FRandom::StaticSumSeeds();
	for (int i = 0; i < 20; i++)
	{
		particle_t *p = JitterParticle(20);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(p->trans, 255);
		EXPECT_EQ(p->fade, 255 / 20);
		EXPECT_LE(abs(p->velx), 128 * 16);
		EXPECT_LE(abs(p->accz), 128 * 4);
	}
	P_ClearParticles();
	P_DrawSplash2(30, 0, 0, 0, 0, 2, 0);
	for (WORD i = ActiveParticles; i != NO_PARTICLE; i = Particles[i].tnext)
	{
		// Blood gets no horizontal speed; up-down 2 sends everything up.
		EXPECT_EQ(Particles[i].velx, 0);
		EXPECT_EQ(Particles[i].vely, 0);
		EXPECT_GE(Particles[i].z, 0);
		EXPECT_EQ(Particles[i].ttl, 12);
		EXPECT_EQ(Particles[i].fade, 21);
	}
	for (int t = 0; t < 30; t++) P_ThinkParticles();
	EXPECT_EQ(FRandom::StaticSumSeeds(), before);
}

TEST_F(ParticlePool, ColoursArePackedWithTheirPaletteIndex)
{
	for (int i = 0; i < 256; i++)
	{
		GPalette.Entries[i] = PalEntry(i, i, i);
	}
	ColorMatcher.SetPalette(GPalette.Entries);
	uint32_t c = ParticleColor(0x404040);
	EXPECT_EQ(c & 0xFFFFFF, 0x404040u);
	EXPECT_EQ(c >> 24, 0x40u);
	EXPECT_EQ(ParticleColor(64, 64, 64), c);
	// The cache answers for the whole run, even after the palette changed.
	ColorMatcher.SetPalette((const PalEntry *)nullptr);
	EXPECT_EQ(ParticleColor(0x404040), c);
	ColorMatcher.SetPalette(GPalette.Entries);
	P_InitEffects();
	EXPECT_EQ(grey4, 0xD2D2D2u | (210u << 24));
	EXPECT_EQ(grey5 & 0xFFFFFF, 0x808080u);
	EXPECT_EQ(yorange & 0xFFFFFF, 0xFFAA00u);
}

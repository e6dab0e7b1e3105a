// Speed of the particle pool: one tic of thinking over a full pool of 4000 and 65535 particles,
// and a splash of 40 spawned and freed again.

#include <benchmark/benchmark.h>

#include "c_cvars.h"
#include "gamestat.h"
#include "p_effect.h"
#include "tables.h"

EXTERN_CVAR(Int, r_maxparticles);

static void FillPool(int count)
{
	gamestate = GS_STARTUP;
	r_maxparticles = count;
	P_InitParticles();
	for (int i = 0; i < count; i++)
	{
		particle_t *p = JitterParticle(255);
		p->fade = 0;
	}
}

static void BM_ThinkParticles(benchmark::State &state)
{
	FillPool(int(state.range(0)));
	for (auto _ : state)
	{
		// A fade of 0 and a lifetime refreshed every tic keep the whole pool alive.
		for (WORD i = ActiveParticles; i != NO_PARTICLE; i = Particles[i].tnext) Particles[i].ttl = 255;
		P_ThinkParticles();
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
	P_DeinitParticles();
}
BENCHMARK(BM_ThinkParticles)->Arg(4000)->Arg(65535);

static void BM_Splash(benchmark::State &state)
{
	R_InitTables();
	gamestate = GS_STARTUP;
	r_maxparticles = 4000;
	P_InitParticles();
	for (auto _ : state)
	{
		P_DrawSplash2(40, 0, 0, 0, 0, 0, 2);
		// Back to the free list through a think of the 40 alone.
		for (WORD i = ActiveParticles; i != NO_PARTICLE; i = Particles[i].tnext) Particles[i].ttl = 1;
		P_ThinkParticles();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 40);
	P_DeinitParticles();
}
BENCHMARK(BM_Splash);

BENCHMARK_MAIN();

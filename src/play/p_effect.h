// Particles: the engine's cheap visual effects, tiny coloured squares that fly, fall, fade and
// vanish. They live in one fixed pool linked by 16-bit indices (0xFFFF ends a list), take no part
// in the play simulation, are not saved, and draw their randomness only from M_Random, never from
// a named play stream.
#ifndef __P_EFFECT_H__
#define __P_EFFECT_H__

#include <stdint.h>

#include "basictypes.h"
#include "tarray.h"

struct subsector_t;

// The end of a particle list.
enum { NO_PARTICLE = 0xFFFF };

struct particle_t
{
	fixed_t x, y, z;
	fixed_t velx, vely, velz;
	fixed_t accx, accy, accz;
	BYTE ttl;					// tics left to live
	BYTE trans;					// opacity, 255 opaque
	WORD size;					// drawing size, interpreted by the renderer
	BYTE bright : 1;			// drawn at full brightness
	BYTE fade;					// opacity lost per tic
	uint32_t color;				// the nearest palette index in bits 24..31 over the 24-bit RGB value
	WORD tnext;					// next in the active or the free list
	WORD snext;					// next in the same subsector's list
	subsector_t *subsector;		// the subsector found for the particle this frame
};

extern WORD NumParticles;
extern particle_t *Particles;
extern WORD ActiveParticles;
extern WORD InactiveParticles;
// One list head per subsector of the current map, rebuilt for every rendered view.
extern TArray<WORD> ParticlesInSubsec;

// The named particle colours, filled at start-up.
extern uint32_t grey1, grey2, grey3, grey4, grey5, red, green, blue, yellow, black, red1, green1, blue1,
	yellow1, purple, purple1, white, rblue1, rblue2, rblue3, rblue4, orange, yorange, dred, maroon1, maroon2,
	blood1, blood2;

// Once at engine start: the pool and the named colours.
void P_InitEffects();
// Sizes (the -numparticles count, else r_maxparticles, at least 100) and allocates an empty pool.
void P_InitParticles();
void P_DeinitParticles();
// Empties the pool; called at every map set-up.
void P_ClearParticles();

// A particle from the free list pushed at the head of the active list, all zero; null when the
// pool is exhausted.
particle_t *NewParticle();
// A new particle with random velocity and acceleration, full opacity, and a fade that empties it
// over its lifetime (at least 1 tic); null when the pool is exhausted.
particle_t *JitterParticle(int lifetime, float drift = 1.f);
// The packed colour of an RGB value, matched to the palette once and cached.
uint32_t ParticleColor(uint32_t rgb);
uint32_t ParticleColor(int red, int green, int blue);
// One particle for scripts. A negative fade step empties it over its lifetime; the lifetime is
// held to 1..255 tics. Null when the pool is exhausted.
particle_t *P_SpawnParticle(fixed_t x, fixed_t y, fixed_t z, fixed_t velx, fixed_t vely, fixed_t velz,
	uint32_t color, bool fullbright, BYTE startalpha, int lifetime, WORD size, int fadestep, fixed_t accelx,
	fixed_t accely, fixed_t accelz);

// Once a tic: fades, ages, frees and moves every particle.
void P_ThinkParticles();
// Once for every rendered view: sorts the active particles into their subsectors' lists.
void P_FindParticleSubsectors();

// A splash of puffs, blood and crushing: count particles spreading along the angle. updown 0
// spreads up and down, 2 only up, any other value mirrored; kind 0 blood colours, 1 and 2 greys,
// anything else an RGB colour.
void P_DrawSplash2(int count, fixed_t x, fixed_t y, fixed_t z, angle_t angle, int updown, int kind);

#endif

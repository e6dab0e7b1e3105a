// The particle pool: one block of records, a free list and an active list of 16-bit indices,
// the per-subsector lists the renderer walks, the particle colours, and the splash of puffs,
// blood and crushing.

#include "p_effect.h"

#include <stdlib.h>
#include <string.h>

#include "c_cvars.h"
#include "gamestat.h"
#include "gi.h"
#include "m_argv.h"
#include "m_random.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_state.h"
#include "tmap.h"
#include "v_video.h"
#include "colormatcher.h"
#include "errorexits.h"
#include "tables.h"
#include "m_clampint.h"

// Keeps the particles in one allocated array whose records are linked by index, so spawning and
// freeing need no allocation. NewParticle moves a record from the free list to the active one,
// P_ThinkParticles ages the active records and returns the dead, and P_FindParticleSubsectors
// threads the same records through a second link into per-subsector lists. A record on the free
// list is zero apart from tnext, which spawners rely on. P_InitEffects must run before the named
// colours are used.
CUSTOM_CVAR(Int, r_maxparticles, 4000, CVF_ARCHIVE)
{
	// Zero asks for the default; other values are held to 100..65535, as many slots as 16-bit
	// indices can number beside the end marker.
	if (self == 0)
	{
		self = 4000;
	}
	else if (self > 65535)
	{
		self = 65535;
	}
	else if (self < 100)
	{
		self = 100;
	}
	// After start-up a change rebuilds the pool at once, which drops the particles then alive.
	if (gamestate != GS_STARTUP)
	{
		P_InitParticles();
	}
}

CVAR(Bool, r_particles, true, 0);

WORD NumParticles;
particle_t *Particles;
WORD ActiveParticles = NO_PARTICLE;
WORD InactiveParticles = NO_PARTICLE;
TArray<WORD> ParticlesInSubsec;

uint32_t grey1, grey2, grey3, grey4, grey5, red, green, blue, yellow, black, red1, green1, blue1, yellow1, purple,
	purple1, white, rblue1, rblue2, rblue3, rblue4, orange, yorange, dred, maroon1, maroon2, blood1, blood2;

// Colour values already matched to the palette; kept for the whole run.
static TMap<uint32_t, uint32_t> ColorSaver;

static const struct ColorList
{
	uint32_t *color;
	BYTE r, g, b;
} Colors[] = {
	{ &grey1, 85, 85, 85 }, { &grey2, 171, 171, 171 }, { &grey3, 50, 50, 50 }, { &grey4, 210, 210, 210 },
	{ &grey5, 128, 128, 128 }, { &red, 255, 0, 0 }, { &green, 0, 200, 0 }, { &blue, 0, 0, 255 },
	{ &yellow, 255, 255, 0 }, { &black, 0, 0, 0 }, { &red1, 255, 127, 127 }, { &green1, 127, 255, 127 },
	{ &blue1, 127, 127, 255 }, { &yellow1, 255, 255, 180 }, { &purple, 120, 0, 160 }, { &purple1, 200, 30, 255 },
	{ &white, 255, 255, 255 }, { &rblue1, 81, 81, 255 }, { &rblue2, 0, 0, 227 }, { &rblue3, 0, 0, 130 },
	{ &rblue4, 0, 0, 80 }, { &orange, 255, 120, 0 }, { &yorange, 255, 170, 0 }, { &dred, 80, 0, 0 },
	{ &maroon1, 154, 49, 49 }, { &maroon2, 125, 24, 24 },
};

uint32_t ParticleColor(uint32_t rgb)
{
	uint32_t *cached = ColorSaver.CheckKey(rgb);
	if (cached != nullptr)
	{
		return *cached;
	}
	// The RGB value stays in the low 24 bits and the palette index goes on top: 0xFF0000 matched
	// to index 176 gives 0xB0FF0000.
	uint32_t packed = (rgb & 0xFFFFFF) | (uint32_t(ColorMatcher.Pick((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255)) << 24);
	ColorSaver[rgb] = packed;
	return packed;
}

uint32_t ParticleColor(int red, int green, int blue)
{
	return ParticleColor(uint32_t((red & 255) << 16 | (green & 255) << 8 | (blue & 255)));
}

void P_InitEffects()
{
	P_InitParticles();
	for (const ColorList &c : Colors)
	{
		*c.color = ParticleColor(c.r, c.g, c.b);
	}
	uint32_t blood = gameinfo.DefaultBloodParticleColor;
	blood1 = ParticleColor(blood);
	blood2 = ParticleColor(((blood >> 16) & 255) / 3, ((blood >> 8) & 255) / 3, (blood & 255) / 3);
}

void P_DeinitParticles()
{
	if (Particles != nullptr)
	{
		free(Particles);
		Particles = nullptr;
	}
	NumParticles = 0;
	ActiveParticles = InactiveParticles = NO_PARTICLE;
}

void P_InitParticles()
{
	const char *given = Args != nullptr ? Args->CheckValue("-numparticles") : nullptr;
	int count = given != nullptr ? ClampedDigits(given) : int(r_maxparticles);
	// The count is held in 16 bits; 0xFFFF itself is the end marker, so at most 65535 slots.
	WORD num = WORD(count);
	// A count from the command line does not pass through the cvar's limits, so the floor is
	// applied again here.
	if (num < 100)
	{
		num = 100;
	}
	// This must come before NumParticles is set, because it resets the count to zero.
	P_DeinitParticles();
	NumParticles = num;
	Particles = (particle_t *)calloc(num, sizeof(particle_t));
	if (Particles == nullptr)
	{
		I_FatalError("Could not allocate %u particles", unsigned(num));
	}
	P_ClearParticles();
	addterm(P_DeinitParticles, "P_DeinitParticles");
}

void P_ClearParticles()
{
	ActiveParticles = NO_PARTICLE;
	if (Particles == nullptr || NumParticles == 0)
	{
		InactiveParticles = NO_PARTICLE;
		return;
	}
	memset(Particles, 0, sizeof(particle_t) * NumParticles);
	// The slots are chained in order: with 100 of them, slot 98 links to 99 and slot 99 ends the
	// list.
	InactiveParticles = 0;
	for (unsigned i = 0; i + 1 < NumParticles; i++)
	{
		Particles[i].tnext = WORD(i + 1);
	}
	Particles[NumParticles - 1].tnext = NO_PARTICLE;
}

particle_t *NewParticle()
{
	if (InactiveParticles == NO_PARTICLE)
	{
		return nullptr;
	}
	particle_t *p = &Particles[InactiveParticles];
	WORD index = InactiveParticles;
	// The free list must advance before tnext is reused for the active list, or the remaining free
	// slots would be lost.
	InactiveParticles = p->tnext;
	p->tnext = ActiveParticles;
	ActiveParticles = index;
	return p;
}

// A lifetime the byte-wide counters can hold; 0 would wrap to 255 tics, so it is one tic.
static int ParticleLifetime(int lifetime)
{
	return lifetime < 1 ? 1 : lifetime > 255 ? 255 : lifetime;
}

particle_t *JitterParticle(int lifetime, float drift)
{
	particle_t *p = NewParticle();
	if (p == nullptr)
	{
		return nullptr;
	}
	// Walks velx, vely and velz as neighbours, so their order in particle_t must stay. At drift 1
	// a component runs from -2048 to 2032.
	fixed_t *vel = &p->velx;
	for (int i = 0; i < 3; i++)
	{
		vel[i] = fixed_t(float((M_Random() - 128) * 16) * drift);
	}
	fixed_t *acc = &p->accx;
	for (int i = 0; i < 3; i++)
	{
		acc[i] = fixed_t(float((M_Random() - 128) * 4) * drift);
	}
	lifetime = ParticleLifetime(lifetime);
	p->trans = 255;
	p->ttl = BYTE(lifetime);
	// Whole division: 70 tics give a fade of 3, so the opacity is still 255 - 210 = 45 when the
	// life runs out.
	p->fade = BYTE(255 / lifetime);
	return p;
}

particle_t *P_SpawnParticle(fixed_t x, fixed_t y, fixed_t z, fixed_t velx, fixed_t vely, fixed_t velz,
	uint32_t color, bool fullbright, BYTE startalpha, int lifetime, WORD size, int fadestep, fixed_t accelx,
	fixed_t accely, fixed_t accelz)
{
	particle_t *p = NewParticle();
	if (p == nullptr)
	{
		return nullptr;
	}
	lifetime = ParticleLifetime(lifetime);
	p->x = x;
	p->y = y;
	p->z = z;
	p->velx = velx;
	p->vely = vely;
	p->velz = velz;
	p->color = ParticleColor(color);
	p->trans = startalpha;
	p->fade = BYTE(fadestep < 0 ? 255 / lifetime : fadestep);
	p->ttl = BYTE(lifetime);
	p->accx = accelx;
	p->accy = accely;
	p->accz = accelz;
	p->bright = fullbright;
	p->size = size;
	return p;
}

void P_ThinkParticles()
{
	WORD prev = NO_PARTICLE;
	WORD i = ActiveParticles;
	while (i != NO_PARTICLE)
	{
		particle_t *p = &Particles[i];
		WORD next = p->tnext;
		BYTE oldtrans = p->trans;
		p->trans = BYTE(p->trans - p->fade);
		// The test uses the old opacity because the subtraction above wraps in a byte: 5 - 21
		// gives 240. Without it a spent particle would flash up again.
		if (oldtrans < p->fade || --p->ttl == 0)
		{
			// Dead: cleared, unlinked and pushed onto the free list.
			memset(p, 0, sizeof(*p));
			if (prev == NO_PARTICLE)
			{
				ActiveParticles = next;
			}
			else
			{
				Particles[prev].tnext = next;
			}
			p->tnext = InactiveParticles;
			InactiveParticles = i;
		}
		else
		{
			p->x += p->velx;
			p->y += p->vely;
			p->z += p->velz;
			p->velx += p->accx;
			p->vely += p->accy;
			p->velz += p->accz;
			// Advances only past survivors, so prev names the record to relink when the next one
			// dies.
			prev = i;
		}
		i = next;
	}
}

void P_FindParticleSubsectors()
{
	if (ParticlesInSubsec.Size() < unsigned(numsubsectors))
	{
		ParticlesInSubsec.Resize(numsubsectors);
	}
	for (int i = 0; i < numsubsectors; i++)
	{
		ParticlesInSubsec[i] = NO_PARTICLE;
	}
	// The heads are emptied before this test, so switching particles off leaves no lists from an
	// earlier view.
	if (!r_particles)
	{
		return;
	}
	for (WORD i = ActiveParticles; i != NO_PARTICLE; i = Particles[i].tnext)
	{
		particle_t *p = &Particles[i];
		subsector_t *ss = R_PointInSubsector(p->x, p->y);
		int ssnum = int(ss - subsectors);
		p->subsector = ss;
		p->snext = ParticlesInSubsec[ssnum];
		ParticlesInSubsec[ssnum] = i;
	}
}

void P_DrawSplash2(int count, fixed_t x, fixed_t y, fixed_t z, angle_t angle, int updown, int kind)
{
	uint32_t color1, color2;
	switch (kind)
	{
	case 0: color1 = blood1; color2 = blood2; break;
	case 1: color1 = grey3; color2 = grey5; break;
	case 2: color1 = grey3; color2 = grey1; break;
	default:
		color1 = ParticleColor(uint32_t(kind));
		color2 = ParticleColor(((kind >> 16) & 255) / 3, ((kind >> 8) & 255) / 3, (kind & 255) / 3);
		break;
	}
	// With updown 2 the z factor is -256 to -1, which times -6000 lands 0.09 to 23.4 units above
	// z; with 0 the range is about -11.7 to 11.6 units.
	int zvel = -128;
	int zspread = updown ? -6000 : 6000;
	int zadd = updown == 2 ? -128 : 0;
	for (; count > 0; count--)
	{
		particle_t *p = NewParticle();
		if (p == nullptr)
		{
			break;
		}
		p->ttl = 12;
		p->fade = 21;
		p->trans = 255;
		p->size = 4;
		p->color = (M_Random() & 128) ? color1 : color2;
		p->velz = M_Random() * zvel;
		p->accz = -FRACUNIT / 22;
		if (kind != 0)
		{
			// The unsigned product wraps, so draws below 128 turn the angle the other way: up to
			// 90 degrees to either side here, and 45 for the position below.
			unsigned an = (angle + angle_t(M_Random() - 128) * (1u << 23)) >> ANGLETOFINESHIFT;
			p->velx = (M_Random() * finecosine[an]) >> 11;
			p->vely = (M_Random() * finesine[an]) >> 11;
			p->accx = p->velx >> 4;
			p->accy = p->vely >> 4;
		}
		p->z = z + (M_Random() + zadd - 128) * zspread;
		unsigned an = (angle + angle_t(M_Random() - 128) * (1u << 22)) >> ANGLETOFINESHIFT;
		p->x = x + ((M_Random() & 31) - 15) * finecosine[an];
		p->y = y + ((M_Random() & 31) - 15) * finesine[an];
	}
}

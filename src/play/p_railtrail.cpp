// Rail trails. The geometry is done in doubles: a vector at right angles to the beam is turned
// about it step by step for the spiral. Particles only show, so they draw from M_Random; spawned
// actors are part of the simulation and draw from their own play stream.

#include "p_railtrail.h"

#include <math.h>
#include <stdlib.h>

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"
#include "a_pickups.h"
#include "m_random.h"
#include <stdint.h>
#include "basictypes.h"
#include "c_cvars.h"
#include "p_effect.h"
#include "r_main.h"
#include "s_sound.h"
#include "templates.h"
#include "xs_Float.h"
#include "dobject.h"
#include "dobjtype.h"

CVAR(Bool, r_rail_smartspiral, false, CVF_ARCHIVE);
CVAR(Int, r_rail_spiralsparsity, 1, CVF_ARCHIVE);
CVAR(Int, r_rail_trailsparsity, 1, CVF_ARCHIVE);

static FRandom pr_railtrail("RailTrail");

// No pool holds more particles than this, so a longer count could never be drawn: capping it keeps
// a zero or tiny sparsity from a definition from overflowing the count.
static const double MAX_TRAIL_COUNT = 65535;

static int TrailCount(double count)
{
	if (!(count > 0))
	{
		return 0;
	}
	return count > MAX_TRAIL_COUNT ? int(MAX_TRAIL_COUNT) : int(count);
}

static fixed_t ToFixed(double v)
{
	return xs_RoundToInt(v * 65536.0);
}

// One step of the core's (or the spawned actors') wander off the line, each moved component kept
// within maxdiff.
static void Wander(DVector3 &diff, int rnd, double maxdiff)
{
	if (rnd & 1) diff.X = clamp<double>(diff.X + ((rnd & 8) ? 1 : -1), -maxdiff, maxdiff);
	if (rnd & 2) diff.Y = clamp<double>(diff.Y + ((rnd & 16) ? 1 : -1), -maxdiff, maxdiff);
	if (rnd & 4) diff.Z = clamp<double>(diff.Z + ((rnd & 32) ? 1 : -1), -maxdiff, maxdiff);
}

// The firing sound, played where the beam passes nearest to the listener.
static void PlayRailSound(AActor *source, const DVector3 &start, const DVector3 &dir, double lengthsquared)
{
	int sound = 0;
	if (source->player != nullptr)
	{
		if (source->player->heldWeapon != nullptr)
		{
			sound = source->player->heldWeapon->AttackSound;
		}
	}
	else
	{
		sound = source->AttackSound;
	}
	if (sound == 0)
	{
		sound = FSoundID("weapons/railgf");
	}

	AActor *mo = consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? players[consoleplayer].camera.Get() : nullptr;
	if (mo == nullptr)
	{
		return;
	}
	fixed_t sx = ToFixed(start.X), sy = ToFixed(start.Y);
	if (abs(mo->X() - sx) < 20 * FRACUNIT && abs(mo->Y() - sy) < 20 * FRACUNIT)
	{
		// The shooter hears it as its own.
		S_Sound(mo, CHAN_WEAPON, sound, 1, ATTN_NORM);
		return;
	}
	double r = ((mo->X() / 65536.0 - start.X) * dir.X + (mo->Y() / 65536.0 - start.Y) * dir.Y) / lengthsquared;
	r = clamp<double>(r, 0, 1);
	DVector3 point = start + r * DVector3(dir.X, dir.Y, 0);
	S_Sound(ToFixed(point.X), ToFixed(point.Y), viewz, CHAN_WEAPON, sound, 1, ATTN_NORM);
}

void P_DrawRailTrail(AActor *source, const DVector3 &start, const DVector3 &end, int color1, int color2,
	double maxdiff, int flags, const PClass *spawnclass, angle_t angle, int duration, double sparsity, double drift,
	int SpiralOffset)
{
	DVector3 dir = end - start;
	double lengthsquared = dir | dir;
	double length = sqrt(lengthsquared);
	int steps = int(floor(length / 3));
	if (steps <= 0)
	{
		return;
	}

	if (!(flags & 1) && source != nullptr)
	{
		PlayRailSound(source, start, dir, lengthsquared);
	}

	dir *= 1 / length;

	// A vector at right angles to the beam, from the axis the beam runs least along.
	double minelem = 1;
	int epos = 0;
	const double comps[3] = { fabs(dir.X), fabs(dir.Y), fabs(dir.Z) };
	for (int i = 0; i < 3; i++)
	{
		if (comps[i] < minelem)
		{
			minelem = comps[i];
			epos = i;
		}
	}
	DVector3 tempvec(epos == 0, epos == 1, epos == 2);
	DVector3 extend = (tempvec - (dir | tempvec) * dir) * 3;
	DVector3 step = dir * 3;

	// The spiral.
	if (color1 != -1 && (!r_rail_smartspiral || color2 == -1) && r_rail_spiralsparsity > 0 && spawnclass == nullptr)
	{
		DVector3 spiral_step = step * double(r_rail_spiralsparsity) * sparsity;
		int spiral_steps = TrailCount(steps * double(r_rail_spiralsparsity) / sparsity);
		color1 = color1 == 0 ? -1 : ParticleColor(color1);
		DVector3 pos = start;
		double deg = SpiralOffset;
		int lifetime = duration == 0 ? 35 : duration;
		for (int i = spiral_steps; i > 0; i--)
		{
			particle_t *p = NewParticle();
			if (p == nullptr)
			{
				return;
			}
			p->trans = 255;
			p->ttl = BYTE(lifetime);
			p->fade = BYTE(255 / lifetime);
			p->size = 3;
			p->bright = !!(flags & 8);

			DMatrix3x3 rotater(dir, DAngle(deg));
			DVector3 rot = rotater * extend;
			p->velx = ToFixed(rot.X * drift) >> 4;
			p->vely = ToFixed(rot.Y * drift) >> 4;
			p->velz = ToFixed(rot.Z * drift) >> 4;
			rot += pos;
			p->x = ToFixed(rot.X);
			p->y = ToFixed(rot.Y);
			p->z = ToFixed(rot.Z);
			pos += spiral_step;
			deg += r_rail_spiralsparsity * 14;

			if (color1 == -1)
			{
				int rnd = M_Random();
				p->color = rnd < 155 ? rblue2 : rnd < 188 ? rblue1 : rnd < 222 ? rblue3 : rblue4;
			}
			else
			{
				p->color = color1;
			}
		}
	}

	// The core.
	if (color2 != -1 && r_rail_trailsparsity > 0 && spawnclass == nullptr)
	{
		DVector3 trail_step = step * double(r_rail_trailsparsity) * sparsity;
		int trail_steps = TrailCount(floor(steps * double(r_rail_trailsparsity) / sparsity));
		color2 = color2 == 0 ? -1 : ParticleColor(color2);
		DVector3 diff(0, 0, 0);
		DVector3 pos = start;
		int lifetime = duration == 0 ? 33 : duration;
		for (int i = trail_steps; i > 0; i--)
		{
			particle_t *p = JitterParticle(lifetime, drift);
			if (p == nullptr)
			{
				return;
			}
			if (maxdiff > 0)
			{
				Wander(diff, M_Random(), maxdiff);
			}
			DVector3 postmp = pos + diff;
			p->size = 2;
			p->x = ToFixed(postmp.X);
			p->y = ToFixed(postmp.Y);
			p->z = ToFixed(postmp.Z);
			if (color1 != -1)
			{
				p->accz -= 16;
			}
			pos += trail_step;
			p->bright = !!(flags & 8);
			if (color2 == -1)
			{
				int rnd = M_Random();
				p->color = rnd < 85 ? grey4 : rnd < 170 ? grey2 : grey1;
			}
			else
			{
				p->color = color2;
			}
		}
	}

	// Actors in place of particles.
	if (spawnclass != nullptr)
	{
		if (!(sparsity >= 1))
		{
			sparsity = 32;
		}
		DVector3 trail_step = dir * sparsity;
		int trail_steps = int(steps * 3 / sparsity);
		DVector3 diff(0, 0, 0);
		DVector3 pos = start;
		for (int i = trail_steps; i > 0; i--)
		{
			if (maxdiff > 0)
			{
				Wander(diff, pr_railtrail(), maxdiff);
			}
			DVector3 postmp = pos + diff;
			AActor *thing = Spawn(spawnclass, ToFixed(postmp.X), ToFixed(postmp.Y), ToFixed(postmp.Z), ALLOW_REPLACE);
			if (thing != nullptr)
			{
				thing->angle = angle;
			}
			pos += trail_step;
		}
	}
}

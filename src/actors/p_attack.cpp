// Attacks that reach out from an actor: explosions (radius attacks).

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "actor.h"
#include "m_clampint.h"
#include "c_cvars.h"
#include "d_player.h"
#include "info.h"
#include "m_bbox.h"
#include "p_attack.h"
#include "basictypes.h"
#include "name.h"
#include "p_interaction.h"
#include "p_hitscan.h"
#include "p_maputl.h"
#include "p_sight.h"
#include "tables.h"
#include "templates.h"
#include "dobjtype.h"
#include "m_fixed.h"
#include "tflags.h"

// 1 / splashfactor: an actor's own explosions push it harder as they hurt it less.
static float selfthrustscale = 1.f;

CUSTOM_CVAR(Float, splashfactor, 1.f, CVF_SERVERINFO | CVF_NOSAVE)
{
	if (self <= 0.f)
	{
		self = 1.f;
	}
	else
	{
		selfthrustscale = 1.f / self;
	}
}

// Gathers candidates from a square box, drops the exempt ones, then measures the rest with one of
// two distance models. The model is chosen for each victim separately, so one blast can use both.
void P_RadiusAttack(AActor *bombspot, AActor *bombsource, int bombdamage, int bombdistance, FName bombmod,
	int flags, int fulldamagedistance)
{
	if (bombdistance <= 0)
	{
		return;
	}
	// Kept below bombdistance so the divisor on the next line is at least 1: a request of 200 in a
	// blast of 128 becomes 127.
	fulldamagedistance = clamp(fulldamagedistance, 0, bombdistance - 1);
	double bombdistancefloat = 1.0 / double(bombdistance - fulldamagedistance);
	double bombdamagefloat = double(bombdamage);

	if (flags & RADF_SOURCEISSPOT)
	{
		bombsource = bombspot;
	}

	// A distance past 32767 units does not fit 16.16; saturated, the box covers the whole map
	// instead of wrapping round to an empty one that hurts nobody.
	int64_t boxradius = int64_t(bombdistance) << FRACBITS;
	FBoundingBox box(bombspot->X(), bombspot->Y(), SaturateInt32(boxradius));
	FBlockThingsIterator it(box);
	while (AActor *thing = it.Next())
	{
		if (!(thing->flags & MF_SHOOTABLE) && !(thing->flags6 & MF6_VULNERABLE))
		{
			continue;
		}
		if ((thing->flags3 & MF3_NORADIUSDMG) && !(bombspot->flags4 & MF4_FORCERADIUSDMG))
		{
			continue;
		}
		if (!(flags & RADF_HURTSOURCE) && (thing == bombsource || thing == bombspot))
		{
			continue;
		}
		if (bombsource != nullptr && !IsPlayerBody(thing))
		{
			if ((bombsource->flags4 & MF4_DONTHARMCLASS) && thing->GetClass() == bombsource->GetClass())
			{
				continue;
			}
			if ((bombsource->flags6 & MF6_DONTHARMSPECIES) && thing->GetSpecies() == bombsource->GetSpecies())
			{
				continue;
			}
		}

		fixed_t rdfactor = thing->GetClass()->Meta.GetMetaFixed(AMETA_RDFactor, FRACUNIT);
		// Either actor can ask for the old model, but a push-only attack stays here, because the
		// other branch deals damage and sets no velocity itself.
		if ((flags & RADF_NODAMAGE) || !((bombspot->flags5 | thing->flags5) & MF5_OLDRADIUSDMG))
		{
			fixedvec2 vec = bombspot->Vec2To(thing);
			double dx = fabs(double(vec.x)), dy = fabs(double(vec.y));
			double boxradius = double(thing->radius);
			double len = dx > dy ? dx : dy;
			// With the spot level with the body, height is ignored and only the horizontal gap to
			// its edge counts. Otherwise the vertical gap to its nearer end counts too.
			if (thing->Z() <= bombspot->Z() && bombspot->Z() < thing->Top())
			{
				len -= boxradius;
				if (len < 0.0) len = 0.0;
			}
			else
			{
				double dz = bombspot->Z() > thing->Z() ? double(bombspot->Z() - thing->Top())
					: double(thing->Z() - bombspot->Z());
				// Directly above or below the body only the vertical gap matters. Outside its
				// radius, a horizontal gap of 30 and a vertical gap of 40 combine to 50.
				if (len <= boxradius)
				{
					len = dz;
				}
				else
				{
					len -= boxradius;
					len = sqrt(len * len + dz * dz);
				}
			}
			len /= FRACUNIT;
			len = clamp<double>(len - double(fulldamagedistance), 0, len);
			// For damage 100, distance 128 and full damage up to 32, a gap of 80 uses up 48 of the
			// 96 falloff units, so points is 50. Beyond bombdistance the sign flips.
			double points = bombdamagefloat * (1.0 - len * bombdistancefloat);
			if (thing == bombsource)
			{
				points = points * splashfactor;
			}
			points *= rdfactor / double(FRACUNIT);

			// The product is positive only while points has the sign of bombdamage, which rejects
			// victims out of range yet lets negative damage through. Such damage hurts by its
			// absolute amount but pulls instead of pushing, since the thrust uses the signed
			// points.
			if (!(points * bombdamage > 0) || !P_CheckSight(thing, bombspot, SIGHT_IGNOREINVISIBILITY | SIGHT_IGNOREWATER))
			{
				continue;
			}
			// A big damage times a big radius damage factor saturates instead of wrapping negative.
			int amount = int(clamp<double>(fabs(points), 0, INT_MAX));
			int damage;
			if (!(flags & RADF_NODAMAGE))
			{
				damage = P_DamageMobj(thing, bombspot, bombsource, amount, bombmod, 0);
			}
			else
			{
				damage = amount;
				if (!IsPlayerBody(thing) && !(flags & RADF_NOBLAST) && !(thing->flags7 & MF7_DONTTHRUST))
				{
					thing->flags2 |= MF2_BLASTED;
				}
			}
			if (thing->flags & MF_ICECORPSE)
			{
				continue;
			}
			if (!(flags & RADF_NODAMAGE) && !(bombspot->flags3 & MF3_BLOODLESSIMPACT))
			{
				P_TraceBleed(damage > 0 ? damage : amount, thing, bombspot);
			}
			if (((flags & RADF_NODAMAGE) || !(bombspot->flags2 & MF2_NODAMAGETHRUST))
				&& (bombsource == nullptr || !(bombsource->flags2 & MF2_NODAMAGETHRUST))
				&& !(thing->flags7 & MF7_DONTTHRUST))
			{
				// An actor without mass cannot be given a speed from a force: it is not pushed.
				if (thing->Mass <= 0)
				{
					continue;
				}
				double thrust = points * 0.5 / double(thing->Mass);
				if (thing == bombsource)
				{
					// The value of points already includes splashfactor, and this cancels it: at
					// 0.5 the damage is halved while the push stays as strong as at 1.
					thrust *= selfthrustscale;
				}
				double velz = double(thing->Z() + (thing->height >> 1) - bombspot->Z()) * thrust;
				velz *= thing != bombsource ? 0.5 : double(0.8f);
				angle_t ang = bombspot->AngleTo(thing) >> ANGLETOFINESHIFT;
				// Huge thrusts are limited to the range of a velocity instead of overflowing.
				thing->velx += fixed_t(clamp<double>(finecosine[ang] * thrust, -FIXED_MAX, FIXED_MAX));
				thing->vely += fixed_t(clamp<double>(finesine[ang] * thrust, -FIXED_MAX, FIXED_MAX));
				if (!(flags & RADF_NODAMAGE))
				{
					thing->velz += fixed_t(clamp<double>(velz, -FIXED_MAX, FIXED_MAX));
				}
			}
		}
		else
		{
			fixedvec2 vec = bombspot->Vec2To(thing);
			fixed_t dx = abs(vec.x), dy = abs(vec.y);
			fixed_t dist = ((dx > dy ? dx : dy) - thing->radius) >> FRACBITS;
			if (dist < 0)
			{
				dist = 0;
			}
			if (dist >= bombdistance)
			{
				continue;
			}
			if (!P_CheckSight(thing, bombspot, SIGHT_IGNOREINVISIBILITY | SIGHT_IGNOREWATER))
			{
				continue;
			}
			dist = clamp<int>(dist - fulldamagedistance, 0, dist);
			// The divisor is the whole bombdistance, not just the falloff zone. Damage 128,
			// distance 128 and full damage up to 32 give 128 * 33 / 128 = 33 at a gap of 127, so
			// the edge still hurts.
			int damage = Scale(bombdamage, bombdistance - dist, bombdistance);
			// A setting controller may make the factor huge: the damage saturates.
			damage = ClampToInt(damage * splashfactor);
			damage = Scale(damage, rdfactor, FRACUNIT);
			if (damage > 0)
			{
				int newdam = P_DamageMobj(thing, bombspot, bombsource, damage, bombmod, 0);
				P_TraceBleed(newdam > 0 ? newdam : damage, thing, bombspot);
			}
		}
	}
}

// Earthquakes.
#include "a_quake.h"

#include <math.h>

#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "name.h"
#include "g_save.h"
#include <stdint.h>
#include "basictypes.h"
#include "m_fixed.h"
#include "m_random.h"
#include "p_interaction.h"
#include "p_maputl.h"
#include "p_xymove.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"
#include "templates.h"

// Runs earthquakes as timed thinkers centred on an actor. P_StartQuakeXYZ limits the numbers it is
// given and makes one DEarthquake for each centre. From then on Tick keeps the rumble sounding,
// hurts and shoves nearby players, counts down and destroys the quake. The view shake is not
// pushed to anyone: StaticGetQuakeIntensities walks the live quakes when asked and derives their
// strength from the countdown that Tick lowers.
static FRandom pr_quake("Quake");

// The rumble loops on the body channel.
enum { QUAKE_CHANNEL = CHAN_BODY, QUAKE_LOOP = 256 };

IMPLEMENT_POINTY_CLASS(DEarthquake)
	DECLARE_POINTER(m_Spot)
END_POINTERS

DEarthquake::DEarthquake() : DThinker(STAT_EARTHQUAKE)
{
}

DEarthquake::DEarthquake(AActor *center, int intensityX, int intensityY, int intensityZ, int duration, int damrad,
	int tremrad, FSoundID quakesound, int flags, double waveSpeedX, double waveSpeedY, double waveSpeedZ)
	: DThinker(STAT_EARTHQUAKE)
{
	m_QuakeSFX = quakesound;
	m_Spot = center;
	// The shifts to 16.16 need radii from 0 to 32767, which P_StartQuakeXYZ ensures: 32767 << 16
	// is 2147418112 and just fits an int.
	m_TremorRadius = tremrad << FRACBITS;
	m_DamageRadius = damrad << FRACBITS;
	m_IntensityX = intensityX << FRACBITS;
	m_IntensityY = intensityY << FRACBITS;
	m_IntensityZ = intensityZ << FRACBITS;
	m_CountdownStart = duration;
	m_Countdown = duration;
	m_Flags = flags;
	m_WaveSpeedX = float(waveSpeedX);
	m_WaveSpeedY = float(waveSpeedY);
	m_WaveSpeedZ = float(waveSpeedZ);
}

void DEarthquake::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	// Fields are read back in the order they were written, so newer ones follow in blocks of their
	// own, each behind a version test.
	arc << m_Spot << m_IntensityX << m_Countdown << m_TremorRadius << m_DamageRadius << m_QuakeSFX;
	if (SaveVersion < 4519)
	{
		m_IntensityY = m_IntensityX;
		m_IntensityZ = 0;
		m_Flags = 0;
	}
	else
	{
		arc << m_IntensityY << m_IntensityZ << m_Flags;
	}
	if (SaveVersion < 4520)
	{
		// A start of 0 makes GetModIntensity skip the ramp, since the full length of such a quake
		// is not known.
		m_CountdownStart = 0;
	}
	else
	{
		arc << m_CountdownStart;
	}
	if (SaveVersion < 4521)
	{
		m_WaveSpeedX = m_WaveSpeedY = m_WaveSpeedZ = 0;
		// These saves hold whole units, so 4 becomes 4 << 16. Y was copied from X before this
		// shift and needs its own.
		m_IntensityX <<= FRACBITS;
		m_IntensityY <<= FRACBITS;
		m_IntensityZ <<= FRACBITS;
	}
	else
	{
		arc << m_WaveSpeedX << m_WaveSpeedY << m_WaveSpeedZ;
	}
	if (arc.IsLoading())
	{
		// A damaged savegame may not make a quake that never ends or shakes without bound.
		if (m_Countdown < 0) m_Countdown = 0;
		if (m_CountdownStart < 0) m_CountdownStart = 0;
		const fixed_t most = 9 << FRACBITS;
		m_IntensityX = clamp(m_IntensityX, -most, most);
		m_IntensityY = clamp(m_IntensityY, -most, most);
		m_IntensityZ = clamp(m_IntensityZ, -most, most);
		// The sine of an infinity or a NaN is NaN, which lround in GetModWave could not turn into
		// a usable number.
		if (!isfinite(m_WaveSpeedX)) m_WaveSpeedX = 0;
		if (!isfinite(m_WaveSpeedY)) m_WaveSpeedY = 0;
		if (!isfinite(m_WaveSpeedZ)) m_WaveSpeedZ = 0;
	}
}

void DEarthquake::Tick()
{
	if (m_Spot == nullptr)
	{
		Destroy();
		return;
	}
	// Starting the loop only when it is not already playing keeps it from beginning again every
	// tic.
	if (!S_IsActorPlayingSomething(m_Spot, CHAN_BODY, m_QuakeSFX))
	{
		S_Sound(m_Spot, QUAKE_CHANNEL | QUAKE_LOOP, m_QuakeSFX, 1, ATTN_NORM);
	}
	if (m_DamageRadius > 0)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i] || (players[i].cheatFlags & CF_NOCLIP))
			{
				continue;
			}
			AActor *victim = players[i].mo;
			if (victim == nullptr)
			{
				continue;
			}
			// The distance is horizontal only; height counts just through the test that the player
			// stands on the floor.
			fixed_t dist = P_AproxDistance(victim->X() - m_Spot->X(), victim->Y() - m_Spot->Y());
			if (dist < m_DamageRadius && victim->Z() <= victim->floorz)
			{
				if (pr_quake() < 50)
				{
					P_DamageMobj(victim, nullptr, nullptr, pr_quake.HitDice(1), NAME_None);
				}
				// Thrust the player around.
				angle_t an = victim->angle + ANGLE_1 * pr_quake();
				// The shove does not depend on the damage roll above. Equal axes take one thrust
				// of half the intensity, so 4 gives a push of 2.0; unequal axes need each velocity
				// component scaled by its own half.
				if (m_IntensityX == m_IntensityY)
				{
					P_ThrustMobj(victim, an, m_IntensityX >> 1);
				}
				else
				{
					victim->velx += FixedMul(m_IntensityX >> 1, finecosine[an >> ANGLETOFINESHIFT]);
					victim->vely += FixedMul(m_IntensityY >> 1, finesine[an >> ANGLETOFINESHIFT]);
				}
			}
		}
	}
	// The countdown drops before the test, so a duration of 1, 0 or less still gets one tic of
	// effects.
	if (--m_Countdown <= 0)
	{
		// Another sound may have taken over the body channel by now, and that one must play on.
		if (S_IsActorPlayingSomething(m_Spot, CHAN_BODY, m_QuakeSFX))
		{
			S_StopSound(m_Spot, CHAN_BODY);
		}
		Destroy();
	}
}

fixed_t DEarthquake::GetModWave(double waveMultiplier) const
{
	// Taking off the fraction of the current tic lets the wave glide between tics: a countdown of
	// 10 halfway through a tic counts as 9.5. At a multiplier of 1 the sine completes a cycle in
	// 35 tics.
	double time = m_Countdown - r_TicFrac / 65536.0;
	return fixed_t(lround(sin(waveMultiplier * time * 0.17951958020513104) * 65536.0));
}

fixed_t DEarthquake::GetModIntensity(fixed_t intensity) const
{
	int scalar = 0;
	fixed_t ret = intensity * 2;
	if ((m_Flags & (QF_SCALEDOWN | QF_SCALEUP)) && m_CountdownStart > 0)
	{
		if ((m_Flags & (QF_SCALEDOWN | QF_SCALEUP)) == (QF_SCALEDOWN | QF_SCALEUP))
		{
			// With a length of 100 and 75 tics left, MIN gives 25 and MAX gives 75. MIN rises from
			// 0 to 50 at the middle and falls again; MAX does the reverse, from 100 down to 50 and
			// back.
			scalar = (m_Flags & QF_MAX) ? MAX(m_Countdown, m_CountdownStart - m_Countdown)
				: MIN(m_Countdown, m_CountdownStart - m_Countdown);
			if (m_Flags & QF_FULLINTENSITY)
			{
				// Doubling lifts the middle of the MIN ramp from half strength to full. This flag
				// is read only when both scale flags are set.
				scalar *= 2;
			}
		}
		else if (m_Flags & QF_SCALEDOWN)
		{
			scalar = m_Countdown;
		}
		else
		{
			scalar = m_CountdownStart - m_Countdown;
		}
		// The product needs 64 bits: a doubled intensity of 18.0 times a scalar above 1820 exceeds
		// an int.
		ret = fixed_t(int64_t(ret) * scalar / m_CountdownStart);
	}
	return ret;
}

int DEarthquake::StaticGetQuakeIntensities(AActor *victim, FQuakeJiggers &jiggers)
{
	if (victim->player != nullptr && (victim->player->cheatFlags & CF_NOCLIP))
	{
		return 0;
	}
	TThinkerIterator<DEarthquake> iterator(STAT_EARTHQUAKE);
	DEarthquake *quake;
	int count = 0;
	while ((quake = iterator.Next()) != nullptr)
	{
		// A quake that has lost its centre stays in the list until its next Tick destroys it.
		if (quake->m_Spot == nullptr)
		{
			continue;
		}
		fixed_t dist = P_AproxDistance(victim->X() - quake->m_Spot->X(), victim->Y() - quake->m_Spot->Y());
		if (dist >= quake->m_TremorRadius)
		{
			continue;
		}
		++count;
		fixed_t x = quake->GetModIntensity(quake->m_IntensityX);
		fixed_t y = quake->GetModIntensity(quake->m_IntensityY);
		fixed_t z = quake->GetModIntensity(quake->m_IntensityZ);
		if (quake->m_Flags & QF_WAVE)
		{
			fixed_t ox = FixedMul(x, quake->GetModWave(quake->m_WaveSpeedX));
			fixed_t oy = FixedMul(y, quake->GetModWave(quake->m_WaveSpeedY));
			fixed_t oz = FixedMul(z, quake->GetModWave(quake->m_WaveSpeedZ));
			if (quake->m_Flags & QF_RELATIVE)
			{
				jiggers.RelOffsetX = ox;
				jiggers.RelOffsetY = oy;
				jiggers.RelOffsetZ = oz;
			}
			else
			{
				jiggers.OffsetX = ox;
				jiggers.OffsetY = oy;
				jiggers.OffsetZ = oz;
			}
		}
		else if (quake->m_Flags & QF_RELATIVE)
		{
			// Overlapping jitter does not add up: on each axis the strongest quake counts, so 8.0
			// and 12.0 leave 12.0.
			jiggers.RelIntensityX = MAX(x, jiggers.RelIntensityX);
			jiggers.RelIntensityY = MAX(y, jiggers.RelIntensityY);
			jiggers.RelIntensityZ = MAX(z, jiggers.RelIntensityZ);
		}
		else
		{
			jiggers.IntensityX = MAX(x, jiggers.IntensityX);
			jiggers.IntensityY = MAX(y, jiggers.IntensityY);
			jiggers.IntensityZ = MAX(z, jiggers.IntensityZ);
		}
	}
	return count;
}

bool P_StartQuakeXYZ(AActor *activator, int tid, int intensityX, int intensityY, int intensityZ, int duration,
	int damrad, int tremrad, int quakesfx, int flags, double waveSpeedX, double waveSpeedY, double waveSpeedZ)
{
	bool res = false;
	// Zero is let through so that an axis can stay still; otherwise -3 becomes 1 and 20 becomes 9.
	if (intensityX) intensityX = clamp(intensityX, 1, 9);
	if (intensityY) intensityY = clamp(intensityY, 1, 9);
	if (intensityZ) intensityZ = clamp(intensityZ, 1, 9);
	// Radii beyond the map's range would overflow 16.16.
	damrad = clamp(damrad, 0, 32767);
	tremrad = clamp(tremrad, 0, 32767);

	if (tid == 0)
	{
		if (activator != nullptr)
		{
			new DEarthquake(activator, intensityX, intensityY, intensityZ, duration, damrad, tremrad, quakesfx, flags,
				waveSpeedX, waveSpeedY, waveSpeedZ);
			return true;
		}
	}
	else
	{
		FActorIterator iterator(tid);
		AActor *center;
		while ((center = iterator.Next()) != nullptr)
		{
			res = true;
			new DEarthquake(center, intensityX, intensityY, intensityZ, duration, damrad, tremrad, quakesfx, flags,
				waveSpeedX, waveSpeedY, waveSpeedZ);
		}
	}
	return res;
}

bool P_StartQuake(AActor *activator, int tid, int intensity, int duration, int damrad, int tremrad, int quakesfx)
{
	return P_StartQuakeXYZ(activator, tid, intensity, intensity, 0, duration, damrad, tremrad, quakesfx, 0, 0, 0, 0);
}

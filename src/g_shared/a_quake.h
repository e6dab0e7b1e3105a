// Earthquakes: a thinker centred on an actor that shakes the view of players within its tremor
// radius, may hurt and shove players on the ground within its damage radius, and rumbles. The
// view shake is read by the renderer every frame through StaticGetQuakeIntensities.
#ifndef __A_QUAKE_H__
#define __A_QUAKE_H__

#include "actor.h"
#include "dthinker.h"

// The summed intensities and offsets (16.16) of the quakes that reach one viewer. The caller
// clears it first.
struct FQuakeJiggers
{
	fixed_t IntensityX, IntensityY, IntensityZ;
	fixed_t RelIntensityX, RelIntensityY, RelIntensityZ;
	fixed_t OffsetX, OffsetY, OffsetZ;
	fixed_t RelOffsetX, RelOffsetY, RelOffsetZ;
};

// Quake flags.
enum
{
	QF_RELATIVE = 1,		// the shake follows the viewer's facing
	QF_SCALEDOWN = 2,		// fades out over the duration
	QF_SCALEUP = 4,			// fades in
	QF_MAX = 8,				// with both scales: the larger ramp
	QF_FULLINTENSITY = 16,	// with a scale: twice the ramp
	QF_WAVE = 32,			// a sine wave instead of jitter
};

class DEarthquake : public DThinker
{
	DECLARE_CLASS(DEarthquake, DThinker)
	HAS_OBJECT_POINTERS
public:
	DEarthquake(AActor *center, int intensityX, int intensityY, int intensityZ, int duration, int damrad,
		int tremrad, FSoundID quakesfx, int flags, double waveSpeedX, double waveSpeedY, double waveSpeedZ);

	void Serialize(FArchive &arc) override;
	void Tick() override;

	// The intensity as the quake's ramp has it now: twice the base, scaled by the flags.
	fixed_t GetModIntensity(fixed_t intensity) const;
	// The wave's value now for a wave speed, between -1 and 1 in 16.16.
	fixed_t GetModWave(double waveMultiplier) const;

	// Adds every quake that reaches the viewer to the jiggers; how many did.
	static int StaticGetQuakeIntensities(AActor *viewer, FQuakeJiggers &jiggers);

	TObjPtr<AActor> m_Spot;
	fixed_t m_IntensityX = 0;
	int m_Countdown = 0;
	fixed_t m_TremorRadius = 0, m_DamageRadius = 0;
	FSoundID m_QuakeSFX;
	fixed_t m_IntensityY = 0, m_IntensityZ = 0;
	int m_Flags = 0;
	int m_CountdownStart = 0;
	float m_WaveSpeedX = 0, m_WaveSpeedY = 0, m_WaveSpeedZ = 0;

private:
	DEarthquake();
};

// Starts a quake at every actor of the tid, or at the activator for tid 0. Intensities in whole
// units (a non-zero one clamped to 1..9), duration in tics, radii in map units. True when at
// least one started.
bool P_StartQuakeXYZ(AActor *activator, int tid, int intensityX, int intensityY, int intensityZ, int duration,
	int damrad, int tremrad, int quakesfx, int flags, double waveSpeedX, double waveSpeedY, double waveSpeedZ);
bool P_StartQuake(AActor *activator, int tid, int intensity, int duration, int damrad, int tremrad, int quakesfx);

#endif

// Small special-purpose thinkers and things: the screen fader that blends one player's screen over
// time, the security and aiming cameras that serve as viewpoints, and the sound environment thing.
#ifndef __A_SHAREDGLOBAL_H__
#define __A_SHAREDGLOBAL_H__

#include "actor.h"
#include "dthinker.h"

// Blends the screen of the player behind an actor from one colour to another over time. Always
// leaves the end colour when it goes.
class DFlashFader : public DThinker
{
	DECLARE_CLASS(DFlashFader, DThinker)
	HAS_OBJECT_POINTERS
public:
	DFlashFader(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2, float time,
		AActor *who);
	void Destroy() override;
	void Serialize(FArchive &arc) override;
	void Tick() override;
	AActor *WhoFor() const { return ForWho; }
	// Ends on the next tic with no blend.
	void Cancel();

	float Blends[2][4];			// start and end: red, green, blue, alpha
	int TotalTics = 0;
	int StartTic = 0;
	TObjPtr<AActor> ForWho;

protected:
	DFlashFader();
	void SetBlend(float time);
};

// Starts a fader for the actor's player (the actor's own when it has none: the fader then ends).
void P_StartFlashFader(AActor *viewer, float r1, float g1, float b1, float a1, float r2, float g2, float b2,
	float a2, float time);

// A camera that sweeps back and forth across a range, or turns round continuously.
class ASecurityCamera : public AActor
{
	DECLARE_CLASS(ASecurityCamera, AActor)
public:
	void PostBeginPlay() override;
	void Tick() override;
	void Serialize(FArchive &arc) override;

	angle_t Center = 0, Acc = 0, Delta = 0, Range = 0;
};

// A camera that turns and tilts toward a target at limited speeds.
class AAimingCamera : public ASecurityCamera
{
	DECLARE_CLASS(AAimingCamera, ASecurityCamera)
public:
	void PostBeginPlay() override;
	void Tick() override;
	void Serialize(FArchive &arc) override;

	int MaxPitchChange = 0;
};

// Sets the reverb environment of its sector's sound zone.
class ASoundEnvironment : public AActor
{
	DECLARE_CLASS(ASoundEnvironment, AActor)
public:
	void PostBeginPlay() override;
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;
};

#endif

// Paths of interpolation points and the things that travel them: a plain path follower, an actor
// mover that carries another actor along, and a moving camera that may look at a thing. Points
// link by thing ids at the first follower's set-up; followers move only once activated.
#ifndef __A_MOVINGCAMERA_H__
#define __A_MOVINGCAMERA_H__

#include "actor.h"

class AInterpolationPoint : public AActor
{
	DECLARE_CLASS(AInterpolationPoint, AActor)
	HAS_OBJECT_POINTERS
public:
	void BeginPlay() override;
	void HandleSpawnFlags() override;
	void Tick() override;
	void Serialize(FArchive &arc) override;

	// Links this point to its next (args 3 and 4 as a tid) and so on down the chain, once.
	void FormChain();
	// The node whose next point is this one when the chain comes back here; null otherwise.
	AInterpolationPoint *ScanForLoop();
	AInterpolationPoint *Next() const { return Nextpoint; }

	TObjPtr<AInterpolationPoint> Nextpoint;
};

// Carries a line special that runs when a follower reaches a point of the same tid.
class AInterpolationSpecial : public AActor
{
	DECLARE_CLASS(AInterpolationSpecial, AActor)
public:
	void Tick() override;
};

class APathFollower : public AActor
{
	DECLARE_CLASS(APathFollower, AActor)
	HAS_OBJECT_POINTERS
public:
	void BeginPlay() override;
	void PostBeginPlay() override;
	void Tick() override;
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;
	void Serialize(FArchive &arc) override;

	// Places the follower for the current time; false when it may not go on.
	virtual bool Interpolate();
	// Runs the specials of the node just reached.
	virtual void NewNode();

	bool bActive = false, bJustStepped = false;
	TObjPtr<AInterpolationPoint> PrevNode, CurrNode;
	float Time = 0.f;
	int HoldTime = 0;

protected:
	// Stops the follower when its current node is gone; true then.
	bool NodeLost();
	float Splerp(float p1, float p2, float p3, float p4) const;
	float Lerp(float p1, float p2) const;
};

class AActorMover : public APathFollower
{
	DECLARE_CLASS(AActorMover, APathFollower)
public:
	void BeginPlay() override;
	void PostBeginPlay() override;
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;
protected:
	bool Interpolate() override;
};

class AMovingCamera : public APathFollower
{
	DECLARE_CLASS(AMovingCamera, APathFollower)
	HAS_OBJECT_POINTERS
public:
	void PostBeginPlay() override;
	void Serialize(FArchive &arc) override;
protected:
	bool Interpolate() override;
	TObjPtr<AActor> Activator;
};

#endif

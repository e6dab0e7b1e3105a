// Fast projectiles: missiles that move each tic in sub-steps no longer than their radius, so that
// they cannot pass through thin things, and leave a trail at regular points along the way.
#ifndef __A_FASTPROJECTILE_H__
#define __A_FASTPROJECTILE_H__

#include "actor.h"

// The sub-steps of a tic: the smallest shift of 3 or more (count = 1 << shift) whose step along x
// and y is at most the radius; radius 0 always gives 8. A near-zero radius at a huge speed is
// held at MaxFastProjectileSteps, so that one definition cannot stall the game.
enum { MaxFastProjectileShift = 13, MaxFastProjectileSteps = 1 << MaxFastProjectileShift };
int FastProjectileShift(fixed_t radius, fixed_t velx, fixed_t vely);

class AFastProjectile : public AActor
{
	DECLARE_CLASS(AFastProjectile, AActor)
public:
	void Tick() override;
	// Spawns the trail ("missiletype" at "missileheight"); runs 8 times a tic of sideways movement.
	virtual void Effect();
};

#endif

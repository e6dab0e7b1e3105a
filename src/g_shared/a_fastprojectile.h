// Fast projectiles: missiles that move each tic in sub-steps no longer than their radius, so that
// they cannot pass through thin things, and leave a trail at regular points along the way.
#ifndef __A_FASTPROJECTILE_H__
#define __A_FASTPROJECTILE_H__

#include "actor.h"

class AFastProjectile : public AActor
{
	DECLARE_CLASS(AFastProjectile, AActor)
public:
	void Tick() override;
	// Spawns the trail ("missiletype" at "missileheight"); runs 8 times a tic of sideways movement.
	virtual void Effect();
};

#endif

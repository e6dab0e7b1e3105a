// Random spawners: a map thing that picks one class from its drop list by weight and turns into
// it. Chains of spawners stop at MAX_RANDOMSPAWNERS_RECURSION with an "Unknown" marker.
#ifndef __A_RANDOMSPAWNER_H__
#define __A_RANDOMSPAWNER_H__

#include "actor.h"

enum { MAX_RANDOMSPAWNERS_RECURSION = 32 };

class ARandomSpawner : public AActor
{
	DECLARE_CLASS(ARandomSpawner, AActor)
public:
	// Chooses: the chosen class's name is kept in Species until PostBeginPlay.
	void BeginPlay() override;
	// Spawns the chosen actor and dresses it as the spawner was; goes unless it made a boss.
	void PostBeginPlay() override;
	// A spawner waiting for its boss runs the boss-death action when the boss dies.
	void Tick() override;
};

#endif

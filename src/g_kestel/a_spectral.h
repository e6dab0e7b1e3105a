// The fourth game's spectral family: ghosts that only spectral attacks harm and that hurt what
// they touch, and the sub-missile launcher their lightning and the game's weapons share.
#ifndef __A_SPECTRAL_H__
#define __A_SPECTRAL_H__

#include "actor.h"

class ASpectralMonster : public AActor
{
	DECLARE_CLASS(ASpectralMonster, AActor)
public:
	void Touch(AActor *toucher) override;
};

// Launches a missile of the class from the source along the source's own angle, pitched by an aim
// over 1024 units; the missile hunts target. Null when the spawn failed or the missile burst at
// once. A spectral missile fired by a spectral missile keeps its shooter's friend player, any
// other takes the target's player.
AActor *P_SpawnSubMissile(AActor *source, const PClass *type, AActor *target);

// Fires one spectral missile of the named class at self's target, 32 units up, steering toward
// it (its tracer is the target).
void A_SpectralMissile(AActor *self, const char *name);

// The entity's picks among the spectres' attacks: a spot that rains bolts on the target, and the
// fan of twenty balls with a bolt falling on the shooter's target.
void A_SpotLightning(AActor *self);
void A_Spectre3Attack(AActor *self);

// The fourth game's story helpers: the first living player in the game (null for none), and the
// class a name must have, with the engine's spawn error when no definition provides it.
player_t *KestelFirstLivingPlayer(int minhealth);
const PClass *KestelNeedClass(const char *name);

// Enter a state or a labelled state when the definition has it; a missing one changes nothing
// (false also when the actor was destroyed by its new state).
bool KestelEnterState(AActor *self, FState *state);
bool KestelEnterLabel(AActor *self, FName label);

#endif

// The chicken a morphed player of the second game becomes: its idle think (head turns, hops and
// clucks every sixteenth tic of the morph) and the beak that dips while it pecks.
#ifndef __A_CHICKEN_H__
#define __A_CHICKEN_H__

#include "d_player.h"

class FState;
class PClass;

class AChickenPlayer : public APlayerPawn
{
	DECLARE_CLASS(AChickenPlayer, APlayerPawn)
public:
	void MorphPlayerThink() override;
};

// The raised height of the beak layer, and how far one tic of pecking dips it.
enum : fixed_t
{
	BEAKTOP = 0x206000,
	BEAKDIP = 0x8000,
};

// Sets the beak layer of the body's player to its raised height plus the dip of the peck counter.
void P_UpdateBeak(AActor *body);
// The peck sound of the body.
void P_PlayPeck(AActor *body);

// The state offset places after base in the class's own states, or base itself when that
// place lies outside the states the class owns (a definition with fewer states than expected).
FState *P_StateAtOffset(const PClass *cls, FState *base, int offset);

#endif

// The Sigil: the fourth game's last weapon, found in five pieces. The player holds one Sigil whose
// piece count picks its look and which of five attacks it fires; every attack costs health.
#ifndef __A_SIGIL_H__
#define __A_SIGIL_H__

#include "a_pickups.h"

class ASigil : public AWeapon
{
	DECLARE_CLASS(ASigil, AWeapon)
public:
	void Serialize(FArchive &arc) override;
	void BeginPlay() override;
	bool SpecialDropAction(AActor *dropper) override;
	AInventory *CreateCopy(AActor *other) override;
	bool HandlePickup(AInventory *item) override;

	// Gives receiver one more piece: the new piece count less one, 0 for a first Sigil, 5 when the
	// receiver already has all five.
	static int GiveSigilPiece(AActor *receiver);

	int PieceCount = 0;			// 1 to 5
	int LowerPieceCount = 0;	// the pieces shown while lowering after a merge; 0: PieceCount
};

#endif

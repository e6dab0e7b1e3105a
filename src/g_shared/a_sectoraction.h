// Sector actions: map things that run their special when something happens in their sector (an
// actor enters, leaves, lands, hits the ceiling, uses; a player's eyes cross a fake water surface
// or ceiling). Each sector keeps a chain of its actions through their tracer fields, newest first;
// every action of the chain sees every trigger.
#ifndef __A_SECTORACTION_H__
#define __A_SECTORACTION_H__

#include "actor.h"

class ASectorAction : public AActor
{
	DECLARE_CLASS(ASectorAction, AActor)
public:
	ASectorAction(bool activatedbyuse = false) : activatedByUse(activatedbyuse) {}

	void Destroy() override;
	void BeginPlay() override;
	void Activate(AActor *source) override;
	void Deactivate(AActor *source) override;
	// Runs the chain from this action for the activation kind; a STANDSTILL action that fired is
	// removed. Always false, so no caller stops on the chain's account.
	bool TriggerAction(AActor *triggerer, int activationType);
	// Whether the triggerer may set this action off.
	bool CanTrigger(AActor *triggerer) const;
	// Runs the special when the triggerer may; true when the special reported success.
	bool CheckTrigger(AActor *triggerer) const;
	bool IsActivatedByUse() const { return activatedByUse; }
	// The next action of the chain, or null. The link is an ordinary actor pointer that scripts
	// and savegames can set, so anything but a sector action ends the chain.
	ASectorAction *NextAction() const;
	// Cuts the link that brings the chain from the head back onto itself, if one does, so that
	// every walk of it ends.
	static void CutChainLoop(ASectorAction *head);

protected:
	// Passes the trigger on along the chain; the subclasses first see whether it is theirs.
	virtual bool DoTriggerAction(AActor *triggerer, int activationType);
	// The subclasses' rule: fire on their own bit, then pass the trigger on in any case.
	bool TriggerOwnKind(AActor *triggerer, int activationType, int kind);

private:
	bool activatedByUse;
};

#define SECTOR_ACTION_CLASS(cls, kind, byuse) \
	class cls : public ASectorAction \
	{ \
		DECLARE_CLASS(cls, ASectorAction) \
	public: \
		cls() : ASectorAction(byuse) {} \
	protected: \
		bool DoTriggerAction(AActor *triggerer, int activationType) override \
		{ \
			return TriggerOwnKind(triggerer, activationType, kind); \
		} \
	};

SECTOR_ACTION_CLASS(ASecActEnter, 1, false)
SECTOR_ACTION_CLASS(ASecActExit, 2, false)
SECTOR_ACTION_CLASS(ASecActHitFloor, 4, false)
SECTOR_ACTION_CLASS(ASecActHitCeil, 8, false)
SECTOR_ACTION_CLASS(ASecActUse, 16, true)
SECTOR_ACTION_CLASS(ASecActUseWall, 32, true)
SECTOR_ACTION_CLASS(ASecActEyesDive, 64, false)
SECTOR_ACTION_CLASS(ASecActEyesSurface, 128, false)
SECTOR_ACTION_CLASS(ASecActEyesBelowC, 256, false)
SECTOR_ACTION_CLASS(ASecActEyesAboveC, 512, false)
SECTOR_ACTION_CLASS(ASecActHitFakeFloor, 1024, false)

#undef SECTOR_ACTION_CLASS

// The activation kinds, as bits.
enum
{
	SECSPAC_Enter = 1,
	SECSPAC_Exit = 2,
	SECSPAC_HitFloor = 4,
	SECSPAC_HitCeiling = 8,
	SECSPAC_Use = 16,
	SECSPAC_UseWall = 32,
	SECSPAC_EyesDive = 64,
	SECSPAC_EyesSurface = 128,
	SECSPAC_EyesBelowC = 256,
	SECSPAC_EyesAboveC = 512,
	SECSPAC_HitFakeFloor = 1024,
};

// Triggers the sector's chain, when it has one; false in every case, as TriggerAction.
bool P_TriggerSectorActions(sector_t *sector, AActor *activator, int activationType);

#endif

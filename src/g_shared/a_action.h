// The dying, freezing and flag-switching actions that every game's definitions share, the
// decorations that switch on and off, and the corpse queue that bounds how many bodies a level
// keeps. A_Unblock and FaceMovementDirection are also the building blocks of the games' own actions.
#ifndef __A_ACTION_H__
#define __A_ACTION_H__

#include "actor.h"
#include "dthinker.h"

// The dying actor stops blocking. A speaker whose dialogue page names an item drops that item and
// nothing else; otherwise, with drop and unless it is a player's body, it drops the items of its
// class's drop list (names without a class are skipped).
void A_Unblock(AActor *self, bool drop);

// Turns the actor to face its walking direction (0..7, east then counter-clockwise in eighths of
// a turn); no direction leaves the angle alone.
void FaceMovementDirection(AActor *actor);

// The native forms of the freeze actions, for other actions and the tests.
void A_FreezeDeath(AActor *self);
void A_IceSetTics(AActor *self);
void A_FreezeDeathChunks(AActor *self);
void A_QueueCorpse(AActor *self);
void A_DeQueueCorpse(AActor *self);

// A decoration that enters its "Active" state when activated and its "Inactive" state when
// deactivated.
class ASwitchableDecoration : public AActor
{
	DECLARE_CLASS(ASwitchableDecoration, AActor)
public:
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;
};

// A decoration that can only be switched on.
class ASwitchingDecoration : public ASwitchableDecoration
{
	DECLARE_CLASS(ASwitchingDecoration, ASwitchableDecoration)
public:
	void Deactivate(AActor *activator) override;
};

// One queued corpse. The entries live in list STAT_CORPSEPOINTER, oldest first; only the oldest
// (the head) keeps a meaningful Count: how many corpses are queued. Destroying an entry destroys
// its corpse, when that still exists.
class DCorpsePointer : public DThinker
{
	DECLARE_CLASS(DCorpsePointer, DThinker)
	HAS_OBJECT_POINTERS
public:
	explicit DCorpsePointer(AActor *corpse);
	void Serialize(FArchive &arc) override;
	void Destroy() override;

	TObjPtr<AActor> Corpse;
	DWORD Count = 0;

private:
	DCorpsePointer() = default;
};

#endif

#pragma once
// Map things that play environment sound sequences: one at its own position, or, for sequences
// that name a shared slot, one slot actor whose single sequence picks among every thing's choice.

#include "actor.h"
#include "s_sndseq.h"

// The holder of a slot's sequence. It stays at the origin; its sequence plays the slot's sound.
class ASoundSequenceSlot : public AActor
{
	DECLARE_CLASS(ASoundSequenceSlot, AActor)
	HAS_OBJECT_POINTERS
public:
	void Serialize(FArchive &arc) override;

	TObjPtr<DSeqNode> Sequence;
};

// args[0]: the environment sequence; args[1]: the mode it starts in when activated.
class ASoundSequence : public AActor
{
	DECLARE_CLASS(ASoundSequence, AActor)
public:
	void Destroy() override;
	void PostBeginPlay() override;
	void MarkPrecacheSounds() const override;
	void Activate(AActor *activator) override;
	void Deactivate(AActor *activator) override;
};

// Sound sequence things: the environment sequence of a map thing, started when the thing is
// activated, or joined into the one sequence of a shared slot.

#include "a_soundsequence.h"
#include "dthinker.h"
#include "farchive.h"
#include "name.h"

IMPLEMENT_POINTY_CLASS(ASoundSequenceSlot)
	DECLARE_POINTER(Sequence)
END_POINTERS

void ASoundSequenceSlot::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << Sequence;
}

IMPLEMENT_CLASS(ASoundSequence)

void ASoundSequence::Destroy()
{
	SN_StopSequence(this);
	Super::Destroy();
}

void ASoundSequence::PostBeginPlay()
{
	Super::PostBeginPlay();
	FName slot = SN_GetSequenceSlot(args[0], SEQ_ENVIRONMENT);
	if (slot == NAME_None)
	{
		// Plays when activated.
		return;
	}
	// One slot actor per slot name carries the one sequence all its things choose from.
	TThinkerIterator<ASoundSequenceSlot> it;
	ASoundSequenceSlot *holder;
	while ((holder = it.Next()) != nullptr)
	{
		if (holder->Sequence != nullptr && holder->Sequence->GetSequenceName() == slot)
		{
			break;
		}
	}
	if (holder == nullptr)
	{
		holder = Spawn<ASoundSequenceSlot>(0, 0, 0, NO_REPLACE);
		holder->Sequence = SN_StartSequence(holder, slot, 0);
		GC::WriteBarrier(holder, holder->Sequence);
	}
	if (holder->Sequence != nullptr)
	{
		holder->Sequence->AddChoice(args[0], SEQ_ENVIRONMENT);
	}
	Destroy();
}

void ASoundSequence::MarkPrecacheSounds() const
{
	Super::MarkPrecacheSounds();
	SN_MarkPrecacheSounds(args[0], SEQ_ENVIRONMENT);
}

void ASoundSequence::Activate(AActor *)
{
	SN_StartSequence(this, args[0], SEQ_ENVIRONMENT, args[1]);
}

void ASoundSequence::Deactivate(AActor *)
{
	SN_StopSequence(this);
}

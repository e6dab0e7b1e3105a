// Sector actions.

#include "a_sectoraction.h"
#include "p_lnspec.h"
#include "r_defs.h"
#include "tflags.h"

// Runs specials in answer to events in a sector. BeginPlay links an action into its sector's chain
// and Destroy takes it out. A trigger enters at the head through P_TriggerSectorActions and is
// handed on by recursion, and an action whose bit matches checks the triggerer before running its
// special. Both the recursion and the walk in Destroy need a chain that ends, so CutChainLoop runs
// before each.
IMPLEMENT_CLASS(ASectorAction)
IMPLEMENT_CLASS(ASecActEnter)
IMPLEMENT_CLASS(ASecActExit)
IMPLEMENT_CLASS(ASecActHitFloor)
IMPLEMENT_CLASS(ASecActHitCeil)
IMPLEMENT_CLASS(ASecActUse)
IMPLEMENT_CLASS(ASecActUseWall)
IMPLEMENT_CLASS(ASecActEyesDive)
IMPLEMENT_CLASS(ASecActEyesSurface)
IMPLEMENT_CLASS(ASecActEyesBelowC)
IMPLEMENT_CLASS(ASecActEyesAboveC)
IMPLEMENT_CLASS(ASecActHitFakeFloor)

ASectorAction *ASectorAction::NextAction() const
{
	AActor *next = tracer;
	return next != nullptr && next->IsKindOf(RUNTIME_CLASS(ASectorAction)) ? static_cast<ASectorAction *>(next) : nullptr;
}

void ASectorAction::CutChainLoop(ASectorAction *head)
{
	// A script or a damaged savegame can point a link back into the chain. Two walkers, one
	// twice as fast, meet only inside such a loop.
	ASectorAction *slow = head, *fast = head;
	// For A, B, C, D with D linked back to B, the walkers meet at D. Stepping on from A and D
	// together they meet at B, and the link out of D is cut.
	do
	{
		if (fast == nullptr || (fast = fast->NextAction()) == nullptr)
		{
			return;
		}
		fast = fast->NextAction();
		slow = slow->NextAction();
	} while (fast != slow);
	// A walker from the head and one from the meeting place meet where the loop begins.
	for (slow = head; slow != fast; slow = slow->NextAction(), fast = fast->NextAction())
	{
	}
	ASectorAction *last = slow;
	while (last->NextAction() != slow)
	{
		last = last->NextAction();
	}
	last->tracer = nullptr;
}

void ASectorAction::Destroy()
{
	if (Sector != nullptr)
	{
		CutChainLoop(Sector->SecActTarget);
		ASectorAction *prev = nullptr;
		for (ASectorAction *a = Sector->SecActTarget; a != nullptr; prev = a, a = a->NextAction())
		{
			if (a == this)
			{
				if (prev == nullptr)
				{
					Sector->SecActTarget = NextAction();
				}
				else
				{
					prev->tracer = tracer;
				}
				break;
			}
		}
	}
	Super::Destroy();
}

void ASectorAction::BeginPlay()
{
	Super::BeginPlay();
	// The newest action heads the chain.
	tracer = Sector->SecActTarget.Get();
	Sector->SecActTarget = this;
}

void ASectorAction::Activate(AActor *)
{
	flags2 &= ~MF2_DORMANT;
}

void ASectorAction::Deactivate(AActor *)
{
	flags2 |= MF2_DORMANT;
}

bool ASectorAction::TriggerAction(AActor *triggerer, int activationType)
{
	CutChainLoop(this);
	if (DoTriggerAction(triggerer, activationType) && (flags4 & MF4_STANDSTILL))
	{
		Destroy();
	}
	return false;
}

bool ASectorAction::DoTriggerAction(AActor *triggerer, int activationType)
{
	ASectorAction *next = NextAction();
	return next != nullptr && next->DoTriggerAction(triggerer, activationType);
}

bool ASectorAction::TriggerOwnKind(AActor *triggerer, int activationType, int kind)
{
	// Both calls run before the results are joined; a short-circuit would keep the trigger from
	// later actions once this one fired.
	bool fired = (activationType & kind) && CheckTrigger(triggerer);
	// Naming the base class avoids the virtual override, which would call back into this method.
	bool passed = ASectorAction::DoTriggerAction(triggerer, activationType);
	return fired || passed;
}

bool ASectorAction::CanTrigger(AActor *triggerer) const
{
	if (special == 0 || triggerer == nullptr)
	{
		return false;
	}
	// The flags here select who may trigger: FRIENDLY shuts players out, AMBUSH admits actors with
	// ACTIVATEMCROSS and DORMANT those with ACTIVATEPCROSS. Deactivate therefore widens the set
	// instead of switching the action off.
	return (triggerer->player != nullptr && !(flags & MF_FRIENDLY))
		|| ((flags & MF_AMBUSH) && (triggerer->flags2 & MF2_ACTIVATEMCROSS))
		|| ((flags2 & MF2_DORMANT) && (triggerer->flags2 & MF2_ACTIVATEPCROSS));
}

bool ASectorAction::CheckTrigger(AActor *triggerer) const
{
	if (!CanTrigger(triggerer))
	{
		return false;
	}
	return P_ExecuteSpecial(special, nullptr, triggerer, false, args[0], args[1], args[2], args[3], args[4]) != 0;
}

bool P_TriggerSectorActions(sector_t *sector, AActor *activator, int activationType)
{
	if (sector == nullptr || sector->SecActTarget == nullptr)
	{
		return false;
	}
	return sector->SecActTarget->TriggerAction(activator, activationType);
}

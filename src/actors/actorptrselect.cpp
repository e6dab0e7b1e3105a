// Actor pointer selectors: the actor related to a caller that an integer selector names, and the
// safe store into one of the caller's actor pointers.

#include "actor.h"
#include "d_player.h"
#include "gamestat.h"

AActor *(*AAPTR_AimTarget)(AActor *source);
AActor *(*AAPTR_ConversationPartner)(player_t *player);

static AActor *PlayerBody(int playernum)
{
	return playeringame[playernum] ? players[playernum].mo : nullptr;
}

AActor *COPY_AAPTR(AActor *origin, int selector)
{
	if (selector == AAPTR_DEFAULT)
	{
		return origin;
	}

	if (origin != nullptr)
	{
		// Only a player's own body aims and talks for the player: a voodoo doll has no player group.
		if (IsPlayerBody(origin))
		{
			switch (selector & AAPTR_PLAYER_SELECTORS)
			{
			case AAPTR_PLAYER_GETTARGET:
				return AAPTR_AimTarget != nullptr ? AAPTR_AimTarget(origin) : nullptr;
			case AAPTR_PLAYER_GETCONVERSATION:
				return AAPTR_ConversationPartner != nullptr ? AAPTR_ConversationPartner(origin->player) : nullptr;
			}
		}

		switch (selector & AAPTR_GENERAL_SELECTORS)
		{
		case AAPTR_TARGET:
			return origin->target;
		case AAPTR_MASTER:
			return origin->master;
		case AAPTR_TRACER:
			return origin->tracer;
		case AAPTR_FRIENDPLAYER:
			return origin->FriendPlayer != 0 ? PlayerBody(origin->FriendPlayer - 1) : nullptr;
		case AAPTR_GET_LINETARGET:
			return AAPTR_AimTarget != nullptr ? AAPTR_AimTarget(origin) : nullptr;
		}
	}

	switch (selector & AAPTR_STATIC_SELECTORS)
	{
	case AAPTR_PLAYER1: return PlayerBody(0);
	case AAPTR_PLAYER2: return PlayerBody(1);
	case AAPTR_PLAYER3: return PlayerBody(2);
	case AAPTR_PLAYER4: return PlayerBody(3);
	case AAPTR_PLAYER5: return PlayerBody(4);
	case AAPTR_PLAYER6: return PlayerBody(5);
	case AAPTR_PLAYER7: return PlayerBody(6);
	case AAPTR_PLAYER8: return PlayerBody(7);
	case AAPTR_NULL: return nullptr;
	}

	return origin;
}

void ASSIGN_AAPTR(AActor *toActor, int toSlot, AActor *ptr, int flags)
{
	switch (toSlot)
	{
	case AAPTR_TARGET:
		toActor->target = ptr;
		if (!(flags & PTROP_UNSAFETARGET))
		{
			VerifyTargetChain(toActor);
		}
		break;

	case AAPTR_MASTER:
		toActor->master = ptr;
		if (!(flags & PTROP_UNSAFEMASTER))
		{
			VerifyMasterChain(toActor);
		}
		break;

	case AAPTR_TRACER:
		toActor->tracer = ptr;
		break;
	}
}

// A missile whose chain of targets comes back to itself would chase itself; the loop is cut at
// the start.
void VerifyTargetChain(AActor *self, bool preciseMissileCheck)
{
	if (self == nullptr || !self->isMissile(preciseMissileCheck))
	{
		return;
	}

	AActor *origin = self;
	AActor *next = origin->target;

	while (next != nullptr && next->isMissile(preciseMissileCheck))
	{
		AActor *compare = self;
		for (;;)
		{
			if (compare == next)
			{
				self->target = nullptr;
				return;
			}
			if (compare == origin)
			{
				break;
			}
			compare = compare->target;
		}
		origin = next;
		next = next->target;
	}
}

void VerifyMasterChain(AActor *self)
{
	if (self == nullptr)
	{
		return;
	}

	AActor *origin = self;
	AActor *next = origin->master;

	while (next != nullptr)
	{
		AActor *compare = self;
		for (;;)
		{
			if (compare == next)
			{
				self->master = nullptr;
				return;
			}
			if (compare == origin)
			{
				break;
			}
			compare = compare->master;
		}
		origin = next;
		next = next->master;
	}
}

// Least bodies of the calls listed in p_mapawaiting.h. Each does what can be done before its
// subsystem exists; nothing here pretends to do that subsystem's work.

#include "p_mapawaiting.h"
#include "actor.h"

// Without friendship rules, sight checks or players, only the asker and the candidate themselves
// can be judged: a seeking missile or a summoned monster may go for a live, shootable monster
// that is not itself, its owner or dormant.
bool AActor::IsOkayToAttack(AActor *link)
{
	if (!(flags5 & MF5_SUMMONEDMONSTER) && !(flags2 & MF2_SEEKERMISSILE) && player == nullptr)
	{
		return false;
	}
	if (link == this || !(link->flags3 & MF3_ISMONSTER) || !(link->flags & MF_SHOOTABLE)
		|| (link->flags2 & MF2_DORMANT))
	{
		return false;
	}
	AActor *friendref = player != nullptr ? this : (flags5 & MF5_SUMMONEDMONSTER) ? tracer.Get() : target.Get();
	return friendref != nullptr && link != friendref;
}

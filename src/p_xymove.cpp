// Horizontal movement of actors and what happens when a missile hits something.

#include "actor.h"
#include "r_data/renderstyle.h"

bool AActor::CanSeek(AActor *target) const
{
	if (target->flags5 & MF5_CANTSEEK)
	{
		return false;
	}
	if ((flags2 & MF2_DONTSEEKINVISIBLE) && ((target->flags & MF_SHADOW)
		|| (target->renderflags & RF_INVISIBLE) || !target->RenderStyle.IsVisible(target->alpha)))
	{
		return false;
	}
	return true;
}

// Puzzle items: quest objects the player uses on the world. A use that nothing in front of the
// player accepts fails with a sound and, for the player who tried, a message.

#include "a_pickups.h"
#include "c_console.h"
#include "d_net.h"
#include "gamestat.h"
#include "farchive.h"
#include "gstrings.h"
#include <stdint.h>
#include "name.h"
#include "c_cvars.h"
#include "s_sound.h"
#include "s_playersound.h"
#include "p_use.h"
#include "thingdef.h"
#include "v_font.h"
#include "actor.h"
#include "dobject.h"
#include "dobjtype.h"
#include "stringtable.h"

IMPLEMENT_CLASS(APuzzleItem)

EXTERN_CVAR(Int, deathmatch);

void APuzzleItem::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << PuzzleItemNumber;
}

bool APuzzleItem::HandlePickup(AInventory *item)
{
	// A cooperative game gives each player one of each puzzle item.
	if (multiplayer && !*deathmatch && item->GetClass() == GetClass())
	{
		return true;
	}
	return Super::HandlePickup(item);
}

bool APuzzleItem::ShouldStay()
{
	return !!multiplayer;
}

bool APuzzleItem::Use(bool)
{
	if (P_UsePuzzleItem(Owner, PuzzleItemNumber))
	{
		return true;
	}
	S_Sound(Owner, 2, S_FindSkinnedSound(Owner, FName("*puzzfail")), 1, 1.001f);
	if (Owner != nullptr && Owner->CheckLocalView(consoleplayer))
	{
		const char *message = GetClass()->Meta.GetMetaString(AIMETA_PuzzFailMessage);
		if (message != nullptr && message[0] == '$')
		{
			message = GStrings[message + 1];
		}
		if (message == nullptr)
		{
			message = GStrings("TXT_USEPUZZLEFAILED");
		}
		C_MidPrintBold(SmallFont, message);
	}
	return false;
}

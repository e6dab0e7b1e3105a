// Puzzle items: quest objects the player uses on the world. A use that nothing in front of the
// player accepts fails with a sound and, for the player who tried, a message.

#include "a_pickups.h"
#include "c_console.h"
#include "d_net.h"
#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "gstrings.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "textures.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_hitscan.h"
#include "p_xymove.h"
#include "p_movers.h"
#include "m_fixed.h"
#include "a_keys.h"
#include "p_portals.h"
#include "p_linkedsectors.h"
#include "p_3dmidtex.h"
#include "g_levelexit.h"
#include "p_conversation.h"
#include "s_sndseq.h"
#include "a_lightning.h"
#include "a_action.h"
#include "p_blood.h"
#include "p_interaction.h"
#include "a_decals.h"
#include "p_user.h"
#include "p_spec.h"
#include "b_bot.h"
#include "p_3dfloors.h"
#include "p_water.h"
#include "p_terrain.h"
#include "s_sound.h"
#include "a_sectoraction.h"
#include "p_acs.h"
#include "p_teleport.h"
#include "p_actoreffects.h"
#include "p_effect.h"
#include "p_trace.h"
#include "p_enemy.h"
#include "a_quake.h"
#include "a_specialspot.h"
#include "a_sharedglobal.h"
#include "a_kestelweapons.h"
#include "announcer.h"
#include "sbar.h"
#include "s_playersound.h"
#include "p_use.h"
#include "thingdef.h"
#include "v_font.h"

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

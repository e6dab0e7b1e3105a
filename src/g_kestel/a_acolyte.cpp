// The fourth game's acolytes: the guard that shuts the doors behind an alarm, the blue acolytes
// whose last death is a step of the story, and the shadowy variants the map's flags ask for.

#include "a_spectral.h"

#include "d_player.h"
#include "dthinker.h"
#include "info.h"
#include "p_enemy.h"
#include "p_movers.h"
#include "renderstyle.h"
#include "s_sound.h"
#include "thingdef.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "name.h"
#include "tflags.h"

// Map-thing flags the acolytes read: a translucent hostile one, and one not drawn at all.
enum
{
	ACOLYTE_SHADOWY = 0x800,
	ACOLYTE_INVISIBLE = 0x1000,
};

DEFINE_ACTION_FUNCTION(AActor, A_HideDecepticon)
{
	EV_DoDoor(DDoor::CloseDoor, nullptr, self, 999, 8 * FRACUNIT, 0, 0, 0);
	if (self->target != nullptr && self->target->player != nullptr)
	{
		P_NoiseAlert(self->target, self);
	}
}

DEFINE_ACTION_FUNCTION(AActor, A_AcolyteDie)
{
	self->RenderStyle = STYLE_Normal;
	if (self->GetClass()->TypeName != FName("AcolyteBlue"))
	{
		return;
	}
	player_t *player = KestelFirstLivingPlayer(1);
	if (player == nullptr)
	{
		return;
	}
	// Only the last blue acolyte to die moves the story on.
	TThinkerIterator<AActor> it(self->GetClass());
	AActor *other;
	while ((other = it.Next()) != nullptr)
	{
		if (other != self && other->health > 0)
		{
			return;
		}
	}
	if (QuestItemClasses[6] != nullptr)
	{
		player->mo->GiveInventoryType(QuestItemClasses[6]);
	}
	player->SetLogNumber(14);
	S_StopSound(CHAN_VOICE);
	S_Sound(CHAN_VOICE, "kvox/voc14", 1, ATTN_NORM);
}

static void BeShadowyFoe(AActor *self)
{
	self->RenderStyle = STYLE_Translucent;
	self->alpha = 0x6800;
	self->flags &= ~MF_FRIENDLY;
}

DEFINE_ACTION_FUNCTION(AActor, A_BeShadowyFoe)
{
	BeShadowyFoe(self);
}

DEFINE_ACTION_FUNCTION(AActor, A_AcolyteBits)
{
	if (self->SpawnFlags & ACOLYTE_SHADOWY)
	{
		BeShadowyFoe(self);
	}
	if ((self->SpawnFlags & ACOLYTE_INVISIBLE) && !(self->flags & MF_SHADOW))
	{
		self->RenderStyle.BlendOp = STYLEOP_None;
	}
}

// The tome of power and the time bomb.

#include "a_umbraneartifacts.h"

#include "thingdef.h"

#include "a_morph.h"
#include "actor.h"
#include "d_player.h"
#include "p_attack.h"
#include "p_interaction.h"
#include "p_water.h"
#include "renderstyle.h"
#include "s_sound.h"
#include "tables.h"

IMPLEMENT_CLASS(AArtiTomeOfPower)
IMPLEMENT_CLASS(AArtiTimeBomb)

bool AArtiTomeOfPower::Use(bool pickup)
{
	player_t *player = Owner != nullptr ? Owner->player : nullptr;
	if (player != nullptr && player->morphTimer != 0 && (player->morphStyle & MORPH_UNDOBYTOMEOFPOWER))
	{
		// A morphed player reads the tome to turn back; the tome is spent either way.
		int style = player->morphStyle;
		AActor *reader = Owner;
		if (P_UndoPlayerMorph(player, player, MORPH_UNDOBYTOMEOFPOWER, false))
		{
			AActor *body = player->mo != nullptr ? static_cast<AActor *>(player->mo) : reader;
			S_Sound(body, CHAN_VOICE, "*evillaugh", 1, ATTN_IDLE);
		}
		else if (!(style & MORPH_FAILNOTELEFRAG))
		{
			P_DamageMobj(reader, nullptr, nullptr, TELEFRAG_DAMAGE, NAME_Telefrag);
		}
		return true;
	}
	return Super::Use(pickup);
}

bool AArtiTimeBomb::Use(bool)
{
	if (Owner == nullptr)
	{
		return true;
	}
	const PClass *type = PClass::FindClass("ActivatedTimeBomb");
	if (type == nullptr)
	{
		return true;
	}
	unsigned an = Owner->angle >> ANGLETOFINESHIFT;
	AActor *bomb = AActor::StaticSpawn(type, Owner->x + 24 * finecosine[an], Owner->y + 24 * finesine[an],
		Owner->z - Owner->floorclip, ALLOW_REPLACE);
	if (bomb != nullptr)
	{
		bomb->target = Owner;
	}
	return true;
}

DEFINE_ACTION_FUNCTION(AActor, A_TimeBomb)
{
	// The burst appears where it rises to: no sprite sliding up over the tic.
	self->z += 32 * FRACUNIT;
	self->TicStartZ = self->z;
	self->RenderStyle = STYLE_Add;
	self->alpha = FRACUNIT;
	P_RadiusAttack(self, self->target, 128, 128, self->DamageType, RADF_HURTSOURCE);
	P_CheckSplash(self, 128);
}

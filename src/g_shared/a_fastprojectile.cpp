// Fast projectiles.
#include "a_fastprojectile.h"

#include "d_player.h"
#include "g_level.h"
#include "info.h"
#include <stdint.h>
#include "basictypes.h"
#include "name.h"
#include "c_cvars.h"
#include "textures.h"
#include "p_maputl.h"
#include "p_hitscan.h"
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
#include "p_map.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_sky.h"

IMPLEMENT_CLASS(AFastProjectile)

namespace
{

// The line special that makes a wall a horizon.
enum { Line_Horizon = 9 };
// The seventh flag word's bit of an actor whose first state's action waits for its first tic.
enum { MF7_NODELAYPENDING = 0x8 };

// A blocked move into a sky ceiling (or through a horizon line) loses the projectile silently.
bool HitSkyOrHorizon(AActor *mo, const FCheckPosition &tm)
{
	line_t *line = tm.ceilingLimitLine;
	if (line != nullptr && line->backsector != nullptr
		&& line->backsector->GetTexture(sector_t::ceiling) == skyflatnum
		&& mo->Z() >= line->backsector->ceilingplane.ZatPoint(mo->X(), mo->Y()))
	{
		return true;
	}
	return mo->BlockedByLine != nullptr && mo->BlockedByLine->special == Line_Horizon;
}

}

void AFastProjectile::Tick()
{
	if (state == nullptr)
	{
		Destroy();
		return;
	}
	TicStartX = X();
	TicStartY = Y();
	TicStartZ = Z();
	TicStartAngle = angle;
	fixed_t oldz = Z();

	if (!(flags5 & MF5_NOTIMEFREEZE))
	{
		if (bglobal.freezeBots || (level.flags2 & LEVEL2_FROZEN))
		{
			return;
		}
	}

	// The record is made once and reused by every step.
	FCheckPosition tm(!!(flags2 & MF2_RIPPER));

	int shift = 3;
	int count = 8;
	if (radius > 0)
	{
		while (abs(velx) >> shift > radius || abs(vely) >> shift > radius)
		{
			shift++;
			count <<= 1;
		}
	}

	if (velx != 0 || vely != 0 || velz != 0 || Z() != floorz)
	{
		const fixed_t xfrac = velx >> shift;
		const fixed_t yfrac = vely >> shift;
		const fixed_t zfrac = velz >> shift;
		const bool sideways = xfrac != 0 || yfrac != 0;
		int ripcount = count >> 3;
		for (int i = 0; i < count; i++)
		{
			if (sideways)
			{
				if (--ripcount <= 0)
				{
					tm.rippedActors.Clear();
				}
				if (!P_TryMove(this, X() + xfrac, Y() + yfrac, true, nullptr, tm))
				{
					if (!(flags3 & MF3_SKYEXPLODE) && HitSkyOrHorizon(this, tm))
					{
						Destroy();
						return;
					}
					P_ExplodeMissile(this, BlockedByLine, BlockedByActor);
					return;
				}
			}
			SetZ(Z() + zfrac);
			UpdateWaterLevel(oldz);
			oldz = Z();
			if (Z() <= floorz)
			{
				if (FTextureID(floorTex) == skyflatnum && !(flags3 & MF3_SKYEXPLODE))
				{
					Destroy();
					return;
				}
				SetZ(floorz);
				P_HitFloor(this);
				P_ExplodeMissile(this, nullptr, nullptr);
				return;
			}
			if (Z() + height > ceilingz)
			{
				if (FTextureID(ceilingTex) == skyflatnum && !(flags3 & MF3_SKYEXPLODE))
				{
					Destroy();
					return;
				}
				SetZ(ceilingz - height);
				P_ExplodeMissile(this, nullptr, nullptr);
				return;
			}
			if (sideways && ripcount <= 0)
			{
				ripcount = count >> 3;
				Effect();
			}
		}
	}

	if ((flags7 & ActorFlags7::FromInt(MF7_NODELAYPENDING)) && !(flags2 & MF2_DORMANT))
	{
		flags7 &= ~ActorFlags7::FromInt(MF7_NODELAYPENDING);
		if (state->GetNoDelay() && state->CallAction(this, this) && (ObjectFlags & OF_EuthanizeMe))
		{
			return;
		}
	}

	if (tics != -1)
	{
		if (tics > 0)
		{
			tics--;
		}
		while (tics == 0)
		{
			if (!SetState(state->GetNextState()))
			{
				return;
			}
		}
	}
}

void AFastProjectile::Effect()
{
	FName name = ENamedName(GetClass()->Meta.GetMetaInt(ACMETA_MissileName, NAME_None));
	if (name == NAME_None)
	{
		return;
	}
	fixed_t hitz = Z() - 8 * FRACUNIT;
	if (hitz < floorz)
	{
		hitz = floorz;
	}
	hitz += GetClass()->Meta.GetMetaFixed(ACMETA_MissileHeight);
	const PClass *trail = PClass::FindClass(name);
	if (trail != nullptr && trail->Defaults != nullptr)
	{
		AActor *act = Spawn(trail, X(), Y(), hitz, ALLOW_REPLACE);
		if (act != nullptr)
		{
			act->angle = angle;
		}
	}
}

// Water levels of actors and the clip of feet sunk into liquid floors.

#include "p_water.h"
#include "actor.h"
#include "d_player.h"
#include "m_random.h"
#include "p_3dfloors.h"
#include <stdint.h>
#include "basictypes.h"
#include "p_user.h"
#include "s_sound.h"
#include "a_sectoraction.h"
#include "p_enemy.h"
#include "p_terrain.h"
#include "r_defs.h"
#include "dobject.h"
#include "tarray.h"
#include "tflags.h"

static FRandom pr_chunk("Chunk");

// Slow walkers do not splash: monsters and players falling slower than this.
static const fixed_t SPLASH_MINFALL = -6 * FRACUNIT;
// The splash sound's attenuation: a shade above normal.
static const float SPLASH_ATTENUATION = 1.001f;
// The largest shift of a chunk's random speed: a random byte shifted further would no longer fit
// a fixed-point speed (and a shift of 32 or more has no meaning for a 32-bit value).
enum { MAX_CHUNK_SHIFT = 23 };

// The water level of an actor whose feet are below the surface fh: 1 the feet, 2 the waist, 3 the
// eyes of a player's body or the top of any actor.
static int LevelBelowSurface(const AActor *mo, fixed_t fh)
{
	if (mo->z + mo->height / 2 >= fh)
	{
		return 1;
	}
	if ((mo->player != nullptr && mo->z + mo->player->viewHeight <= fh) || mo->z + mo->height <= fh)
	{
		return 3;
	}
	return 2;
}

bool AActor::UpdateWaterLevel(fixed_t, bool splash)
{
	int lastlevel = waterlevel;
	fixed_t fh = fixed_t(0x80000000);
	bool reset = false;

	waterlevel = 0;
	if (Sector == nullptr)
	{
		return false;
	}
	if (Sector->MoreFlags & SECF_UNDERWATER)
	{
		waterlevel = 3;
	}
	else if (sector_t *hs = Sector->heightsec)
	{
		fh = hs->floorplane.ZatPoint(x, y);
		if (z < fh)
		{
			waterlevel = LevelBelowSurface(this, fh);
		}
		else if (!(hs->MoreFlags & SECF_FAKEFLOORONLY) && Top() > hs->ceilingplane.ZatPoint(x, y))
		{
			waterlevel = 3;
		}
		else
		{
			waterlevel = 0;
		}
		// A plain height transfer is not water: its level only decides the splash below.
		reset = !(hs->MoreFlags & (SECF_UNDERWATER | SECF_FORCEDUNDERWATER));
	}
	else if (Sector->e != nullptr)
	{
		// The first swimmable 3D floor whose water reaches the actor.
		for (F3DFloor *rover : Sector->e->XFloor.ffloors)
		{
			if ((rover->flags & (FF_EXISTS | FF_SWIMMABLE | FF_SOLID)) != (FF_EXISTS | FF_SWIMMABLE))
			{
				continue;
			}
			fixed_t top = rover->top.plane->ZatPoint(x, y);
			fixed_t bottom = rover->bottom.plane->ZatPoint(x, y);
			if (top > z && bottom <= z + (height >> 1))
			{
				fh = top;
				waterlevel = LevelBelowSurface(this, fh);
				break;
			}
		}
	}

	if (splashWaterLevel == 0 && waterlevel != 0 && splash)
	{
		P_HitWater(this, Sector, x, y, fh, true, true, false);
	}
	splashWaterLevel = BYTE(waterlevel);
	if (reset)
	{
		waterlevel = lastlevel;
	}
	return false;
}

void AActor::AdjustFloorClip()
{
	if (flags3 & MF3_SPECIALFLOORCLIP)
	{
		return;
	}
	fixed_t oldclip = floorclip;
	fixed_t shallowest = FIXED_MAX;
	for (msecnode_t *m = touchingSectors; m != nullptr; m = m->m_tnext)
	{
		sector_t *sec = m->m_sector;
		if (sec->heightsec == nullptr && sec->floorplane.ZatPoint(x, y) == z)
		{
			fixed_t clip = P_TerrainFootClip(sec->GetTerrain(sector_t::floor));
			if (clip < shallowest)
			{
				shallowest = clip;
			}
		}
	}
	// Across a deep and a shallow liquid the shallow one holds.
	floorclip = shallowest == FIXED_MAX ? 0 : shallowest;
	// The player's view height follows the change of the clip.
	if (player != nullptr && player->mo == this && floorclip != oldclip)
	{
		player->viewHeight += floorclip - oldclip;
		player->viewHeightDelta = player->GetDeltaViewHeight();
	}
}

int P_GetThingFloorType(AActor *thing)
{
	if (thing->floorterrain >= 0)
	{
		return thing->floorterrain;
	}
	return thing->Sector->GetTerrain(sector_t::floor);
}

// A random speed part shifted left, with the shift clamped (see MAX_CHUNK_SHIFT); done on the
// unsigned value so that a negative part shifts like a positive one.
static fixed_t ShiftedSpeed(int value, int shift)
{
	if (shift > MAX_CHUNK_SHIFT)
	{
		shift = MAX_CHUNK_SHIFT;
	}
	return fixed_t(unsigned(value) << shift);
}

bool P_HitWater(AActor *thing, sector_t *sec, fixed_t x, fixed_t y, fixed_t z, bool checkabove, bool alert,
	bool force)
{
	if ((thing->flags3 & MF3_DONTSPLASH) || (thing->player != nullptr && P_PlayerIsPredicting(thing->player)))
	{
		return false;
	}
	if (x == HITWATER_OWN) x = thing->x;
	if (y == HITWATER_OWN) y = thing->y;
	if (z == HITWATER_OWN) z = thing->z;

	if (checkabove)
	{
		fixed_t compare = thing->z + (thing->height >> 1);
		if (thing->flags & MF_MISSILE)
		{
			compare -= thing->velz;
		}
		if (z > compare)
		{
			return false;	// the surface is above the thing's middle
		}
	}

	int terrainnum = -1;
	sector_t *hs = sec->heightsec;
	if (!force && sec->e != nullptr)
	{
		for (F3DFloor *rover : sec->e->XFloor.ffloors)
		{
			if (!(rover->flags & FF_EXISTS))
			{
				continue;
			}
			fixed_t planez = rover->top.plane->ZatPoint(x, y);
			if (z > planez - FRACUNIT / 2 && z < planez + FRACUNIT / 2 && (rover->flags & (FF_SWIMMABLE | FF_SOLID)))
			{
				terrainnum = rover->model->GetTerrain(rover->top.isceiling);
				break;
			}
			planez = rover->bottom.plane->ZatPoint(x, y);
			if (planez < z && planez >= thing->floorz)
			{
				return false;	// under a 3D floor
			}
		}
	}
	if (terrainnum < 0)
	{
		terrainnum = !force && hs != nullptr && (hs->MoreFlags & SECF_CLIPFAKEPLANES) ?
			hs->GetTerrain(sector_t::floor) : sec->GetTerrain(sector_t::floor);
	}
	if (terrainnum < 0 || unsigned(terrainnum) >= Terrains.Size())
	{
		return false;
	}
	const FTerrainDef &terrain = Terrains[terrainnum];
	int splashnum = terrain.splash;
	if (splashnum < 0 || unsigned(splashnum) >= Splashes.Size())
	{
		return terrain.liquid;
	}
	if (thing->waterlevel >= 1 && z <= thing->floorz)
	{
		return terrain.liquid;
	}
	if (((thing->flags3 & MF3_ISMONSTER) || IsPlayerBody(thing)) && thing->velz >= SPLASH_MINFALL && !force)
	{
		return terrain.liquid;
	}

	const FSplashDef &splash = Splashes[splashnum];
	const secplane_t *plane = hs != nullptr ? &hs->floorplane : &sec->floorplane;
	bool small = thing->Mass < 10;
	AActor *mo = nullptr;

	if (small && splash.smallClass != nullptr)
	{
		mo = Spawn(splash.smallClass, x, y, z, ALLOW_REPLACE);
		mo->floorclip += splash.smallClip;
	}
	else
	{
		if (splash.chunkClass != nullptr)
		{
			mo = Spawn(splash.chunkClass, x, y, z, ALLOW_REPLACE);
			mo->target = thing;
			if (splash.chunkXVelShift != 255)
			{
				mo->velx = ShiftedSpeed(pr_chunk.Random2(), splash.chunkXVelShift);
			}
			if (splash.chunkYVelShift != 255)
			{
				mo->vely = ShiftedSpeed(pr_chunk.Random2(), splash.chunkYVelShift);
			}
			// 255 takes the random part out of the rise as it does on the other axes; the byte is
			// drawn all the same.
			int zpart = pr_chunk();
			mo->velz = splash.chunkBaseZVel + (splash.chunkZVelShift != 255 ? ShiftedSpeed(zpart, splash.chunkZVelShift) : 0);
		}
		if (splash.baseClass != nullptr)
		{
			mo = Spawn(splash.baseClass, x, y, z, ALLOW_REPLACE);
		}
		if (thing->player != nullptr && thing->player->mo == thing && !splash.noAlert && alert)
		{
			P_NoiseAlert(thing, thing, true, 0);
		}
	}

	int sound = small ? int(splash.smallSound) : int(splash.sound);
	if (mo != nullptr)
	{
		S_Sound(mo, CHAN_ITEM, sound, 1.f, SPLASH_ATTENUATION);
	}
	else
	{
		S_Sound(x, y, z, CHAN_ITEM, sound, 1.f, SPLASH_ATTENUATION);
	}
	return plane == &sec->floorplane ? terrain.liquid : false;
}

void P_CheckSplash(AActor *self, int distance)
{
	if (self->z <= self->floorz + fixed_t(unsigned(distance) << FRACBITS) && self->floorSourceSector == self->Sector &&
		self->Sector->heightsec == nullptr)
	{
		// Explosion splashes never alert monsters; that is the job of the explosion itself.
		P_HitWater(self, self->Sector, self->x, self->y, self->floorz, false, false, false);
	}
}

void AActor::CheckSectorTransition(sector_t *oldsec)
{
	if (oldsec == Sector)
	{
		return;
	}
	if (oldsec != nullptr)
	{
		P_TriggerSectorActions(oldsec, this, SECSPAC_Exit);
	}
	if (Sector->SecActTarget != nullptr)
	{
		int act = SECSPAC_Enter;
		if (z <= Sector->floorplane.ZatPoint(x, y))
		{
			act |= SECSPAC_HitFloor;
		}
		if (Top() >= Sector->ceilingplane.ZatPoint(x, y))
		{
			act |= SECSPAC_HitCeiling;
		}
		if (Sector->heightsec != nullptr && z == Sector->heightsec->floorplane.ZatPoint(x, y))
		{
			act |= SECSPAC_HitFakeFloor;
		}
		P_TriggerSectorActions(Sector, this, act);
	}
	if (z == floorz)
	{
		P_CheckFor3DFloorHit(this);
	}
	if (Top() == ceilingz)
	{
		P_CheckFor3DCeilingHit(this);
	}
}

void P_CheckFakeFloorTriggers(AActor *mo, fixed_t oldz, bool oldz_has_viewheight)
{
	if (mo->player != nullptr && P_PlayerIsPredicting(mo->player))
	{
		return;
	}
	sector_t *sec = mo->Sector;
	sector_t *hs = sec->heightsec;
	if (hs == nullptr || sec->SecActTarget == nullptr)
	{
		return;
	}
	fixed_t waterz = hs->floorplane.ZatPoint(mo->x, mo->y);
	if (waterz < oldz && waterz >= mo->z)
	{
		P_TriggerSectorActions(sec, mo, SECSPAC_HitFakeFloor);
	}
	fixed_t viewheight = IsPlayerBody(mo) ? mo->player->viewHeight : mo->height / 2;
	fixed_t newz = mo->z + viewheight;
	if (!oldz_has_viewheight)
	{
		oldz += viewheight;
	}
	if (waterz >= oldz && waterz < newz)
	{
		P_TriggerSectorActions(sec, mo, SECSPAC_EyesSurface);
	}
	else if (waterz < oldz && waterz >= newz)
	{
		P_TriggerSectorActions(sec, mo, SECSPAC_EyesDive);
	}
	if (!(hs->MoreFlags & SECF_FAKEFLOORONLY))
	{
		waterz = hs->ceilingplane.ZatPoint(mo->x, mo->y);
		if (waterz >= oldz && waterz < newz)
		{
			P_TriggerSectorActions(sec, mo, SECSPAC_EyesAboveC);
		}
		else if (waterz < oldz && waterz >= newz)
		{
			P_TriggerSectorActions(sec, mo, SECSPAC_EyesBelowC);
		}
	}
}
